// Stand-in until the sound definitions and the radio dialogue land: no bank
// is opened, no emitter is made, nothing plays. Weak, so the real definitions
// replace them.
#include "audio/dlg.h"
#include "audio/sdef.h"

__attribute__((weak)) int sdef_LoadBanks(const char*, const char*) { return 0; }
__attribute__((weak)) void sdef_UpdateAmbient() {}
__attribute__((weak)) void sdef_TickDelayed() {}
__attribute__((weak)) void sdef_StopAmbient() {}
__attribute__((weak)) void sdef_Shutdown() {}
__attribute__((weak)) int32_t sdef_AttachEmitter(DCB*, int32_t, int32_t, int32_t) { return 0; }
__attribute__((weak)) void dlg_Tick(int) {}
