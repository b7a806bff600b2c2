// Stand-ins until the demos and the message logs land: what the Game Loop
// calls, doing the least that keeps a mission running. Weak, so the real
// definitions replace them.
#include "world/demo.h"
#include "world/msglog.h"

__attribute__((weak)) int demo_OpenPlayback(const char*) { return 0; }
__attribute__((weak)) uint32_t demo_PlaybackFlags() { return 0; }
__attribute__((weak)) int demo_Playing() { return 0; }
__attribute__((weak)) void demo_ClosePlayback() {}
__attribute__((weak)) int demo_OpenRecording() { return 0; }
__attribute__((weak)) int demo_Recording() { return 0; }
__attribute__((weak)) void demo_CloseRecording() {}

__attribute__((weak)) void msglog_Clear() {}
