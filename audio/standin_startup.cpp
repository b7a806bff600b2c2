// Stand-in until the sound driver, sound definitions, CD audio and music
// land: sound stays off. Weak, so the real definitions replace them.
#include "audio/cda.h"
#include "audio/sbf.h"
#include "audio/sdef.h"
#include "shell/standin_decls.h"

__attribute__((weak)) int snd_InitDefault() { return 0; }
__attribute__((weak)) void snd_Shutdown() {}
__attribute__((weak)) int snd_SetEffect(int, int) { return 0; }
__attribute__((weak)) int snd_StopAll() { return 0; }
__attribute__((weak)) void sdef_Init(const char*) {}
__attribute__((weak)) void cda_Stop() {}
__attribute__((weak)) int sbf_Close() { return 0; }
