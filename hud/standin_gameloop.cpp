// Stand-in until the commander's map and the map view land: nothing is
// drawn, the map is never open. Weak, so the real definitions
// replace them.
#include "hud/cmap.h"
#include "hud/mapv.h"

__attribute__((weak)) int cmap_IsOpen() { return 0; }
__attribute__((weak)) void cmap_Close() {}
__attribute__((weak)) void cmap_DrawFrame() {}
__attribute__((weak)) void mapv_ClearItems() {}
__attribute__((weak)) void mapv_BuildColourRamp() {}

#include "hud/scope.h"
__attribute__((weak)) int scope_IsShown() { return 0; }
__attribute__((weak)) void scope_RenderView(DrawSurface*, int32_t) {}
__attribute__((weak)) void scope_DrawOverlay(DrawSurface*) {}
__attribute__((weak)) int scope_PlayerPipOn() { return 0; }
__attribute__((weak)) int scope_ObjectPipOpen() { return 0; }
__attribute__((weak)) int scope_MatePipOpen() { return 0; }
__attribute__((weak)) void scope_RenderPlayerPip(DrawSurface*, int32_t) {}
__attribute__((weak)) void scope_RenderObjectPip(DrawSurface*, int32_t) {}
__attribute__((weak)) void scope_RenderMatePip(DrawSurface*, int32_t) {}
__attribute__((weak)) void scope_DrawPip(DrawSurface*, int32_t) {}
