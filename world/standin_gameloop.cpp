// Stand-ins until the mission events, the demos, the message logs and the
// group actions land: what the Game Loop calls, doing the least that keeps a mission running. Weak, so the real
// definitions replace them.
#include "world/demo.h"
#include "world/evt.h"
#include "world/group.h"
#include "world/msglog.h"
#include "world/obj.h"

__attribute__((weak)) void evt_RunStart() {}
__attribute__((weak)) void evt_RunEnd() {}
__attribute__((weak)) void evt_TickStaggered() {}

__attribute__((weak)) int demo_OpenPlayback(const char*) { return 0; }
__attribute__((weak)) uint32_t demo_PlaybackFlags() { return 0; }
__attribute__((weak)) int demo_Playing() { return 0; }
__attribute__((weak)) void demo_ClosePlayback() {}
__attribute__((weak)) int demo_OpenRecording() { return 0; }
__attribute__((weak)) int demo_Recording() { return 0; }
__attribute__((weak)) void demo_CloseRecording() {}

__attribute__((weak)) void msglog_Clear() {}

__attribute__((weak)) void mission_InitGroups() {}
__attribute__((weak)) DCB* dcb_FindAlongRay(int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t) {
  return nullptr;
}
