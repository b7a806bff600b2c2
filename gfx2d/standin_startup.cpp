// Stand-in until the 2D graphics modules (colour tables, draw surface, menu
// screen) land: nothing is recorded or drawn. Weak, so the real definitions
// replace them.
#include <cstdint>

#include "shell/standin_decls.h"

__attribute__((weak)) void color_SetGammaTables(uint8_t*, uint8_t*) {}
__attribute__((weak)) DrawSurface* surf_Frame() { return nullptr; }
__attribute__((weak)) bool surf_Bind(DrawSurface*, const DrawSurfaceDesc&) { return false; }
__attribute__((weak)) void VBLIT_SETSURFACE(uint32_t*) {}
