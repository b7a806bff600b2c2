// Stand-in until the radio dialogue lands: no mission has dialogue, so
// nothing loads, starts or plays.
#include "audio/dlg.h"

__attribute__((weak)) int dlg_Load(const char*) { return 0; }
__attribute__((weak)) void dlg_Free() {}
__attribute__((weak)) int dlg_Start(const char*) { return 0; }
__attribute__((weak)) void dlg_Tick(int) {}
__attribute__((weak)) void dlg_PlayLine(const char*, int32_t) {}
__attribute__((weak)) void dlg_StopAll() {}
__attribute__((weak)) void dlg_Reap() {}
__attribute__((weak)) void dlg_SetTickRate(int32_t) {}
__attribute__((weak)) void dlg_SetParamsCallback(DlgParamsFn) {}
__attribute__((weak)) void dlg_SetSubtitleCallback(DlgSubtitleFn) {}
