// Stand-in until the view set-up, the view composition and the cameras land:
// the camera sits in eye mode on what it follows and draws nothing. Weak, so
// the real definitions replace them.
#include "render/cam.h"
#include "render/view.h"
#include "world/dcb.h"

namespace {
DCB* g_target = nullptr;
int32_t g_mode = CAM_EYE;
CamView g_view;
}  // namespace

__attribute__((weak)) void cam_Follow(DCB* target, int32_t mode, uint32_t) {
  g_target = target;
  g_mode = mode;
}
__attribute__((weak)) DCB* cam_Target() { return g_target; }
__attribute__((weak)) int32_t cam_Mode() { return g_mode; }
__attribute__((weak)) void cam_Smooth() {}
__attribute__((weak)) void cam_Update() {
  if (!g_target) return;
  g_view = CamView{g_target->x, g_target->y, g_target->z, g_target->heading, g_target->pitch, 0};
}
__attribute__((weak)) const CamView* cam_Current() { return &g_view; }

__attribute__((weak)) void view_Setup(ViewParams*) {}
__attribute__((weak)) void view_Render(int32_t, int32_t, int32_t, int32_t, ViewParams*, int) {}
__attribute__((weak)) void view_RenderHw(int32_t, int32_t, int32_t, int32_t, ViewParams*, int) {}
__attribute__((weak)) void view_DebugLists() {}
__attribute__((weak)) void view_DrawNameTags() {}
__attribute__((weak)) void view_DrawMarkerLabels() {}
__attribute__((weak)) void view_BrightenScopeCircle() {}
__attribute__((weak)) void view_DrawScopeMask() {}
__attribute__((weak)) void view_TintRows(int32_t, int32_t, uint32_t) {}

#include "render/tview.h"
__attribute__((weak)) void tview_InvalidateTiles() {}
__attribute__((weak)) void tview_AdjustPalette() {}
__attribute__((weak)) void tview_SetupWater() {}

#include "render/rast.h"
#include "render/rend.h"
__attribute__((weak)) void rast_DrawWorldLine(const ViewParams*, const int32_t*, const int32_t*, uint32_t) {}
__attribute__((weak)) void rend_SetMmx(int) {}
__attribute__((weak)) void rend_DrawSprite(ViewParams*, ModelEntry*, int32_t, int32_t, int32_t, int32_t) {}
