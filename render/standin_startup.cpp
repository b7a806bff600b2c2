// Stand-in until the renderer modules (terrain renderer, model store, model
// hooks, rasteriser, hardware driver interface) land: what the start-up and
// shutdown call, doing nothing. Weak, so the real definitions replace them.
#include <cstdint>

#include "render/hw3d.h"
#include "render/rast.h"
#include "render/tview.h"
#include "shell/standin_decls.h"

__attribute__((weak)) int tview_AllocTiles(int, int) { return 1; }
__attribute__((weak)) void tview_FreeTiles() {}
__attribute__((weak)) void mdl_InitWeaponMatrix() {}
__attribute__((weak)) void mdl_InitFlagMatrix() {}
__attribute__((weak)) void modelbin_Reset() {}
__attribute__((weak)) void modelbin_SetShareTextures(int) {}
__attribute__((weak)) void rast_InitSpanReciprocals() {}
__attribute__((weak)) void rend_SetMmx(int) {}
// No hardware driver exists: the library is "not available".
__attribute__((weak)) int hw3d_Load(uintptr_t, int, const char*) { return -2; }
__attribute__((weak)) int hw3d_Activate() { return -1; }
__attribute__((weak)) void hw3d_Deactivate() {}
__attribute__((weak)) Hw3dDescriptor* hw3d_Driver() { return nullptr; }
