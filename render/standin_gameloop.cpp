// Stand-in until the view composition, the terrain renderer's tile cache and
// water, and the model renderer's sprites land: nothing is drawn. Weak, so
// the real definitions replace them.
#include "render/rend.h"
#include "render/tview.h"
#include "render/view.h"

__attribute__((weak)) void view_Render(int32_t, int32_t, int32_t, int32_t, ViewRecord*, int) {}
__attribute__((weak)) void view_RenderHw(int32_t, int32_t, int32_t, int32_t, ViewRecord*, int) {}
__attribute__((weak)) void view_DebugLists() {}
__attribute__((weak)) void view_DrawNameTags() {}
__attribute__((weak)) void view_DrawMarkerLabels() {}
__attribute__((weak)) void view_BrightenScopeCircle() {}
__attribute__((weak)) void view_DrawScopeMask() {}
__attribute__((weak)) void view_TintRows(int32_t, int32_t, uint32_t) {}

__attribute__((weak)) void tview_InvalidateTiles() {}
__attribute__((weak)) void tview_AdjustPalette() {}
__attribute__((weak)) void tview_SetupWater() {}

__attribute__((weak)) void rend_DrawSprite(ViewRecord*, ModelEntry*, int32_t, int32_t, int32_t, int32_t) {}
