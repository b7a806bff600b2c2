// View set-up and the view composition: one 3D view into the frame.
#pragma once
#include <cstdint>

struct ViewParams {
  int32_t x, y, z;  // camera position, 16.16
  uint32_t yaw, pitch, roll;
  uint32_t* pixels;
  int32_t* depth;
  int32_t width, height, pitchBytes;
  int32_t clipLeft, clipRight, clipTop, clipBottom;  // inclusive
  int32_t fovDegrees;
};

void view_Setup(ViewParams* view);
// Renders the view; detail values are 16.16.
void view_Render(int32_t mode, int32_t detailA, int32_t detailB, int32_t scale, ViewParams* view, int drawGun);
void view_RenderHw(int32_t mode, int32_t detailA, int32_t detailB, int32_t scale, ViewParams* view, int drawGun);
void view_DebugLists();
void view_DrawNameTags();
void view_DrawMarkerLabels();
void view_BrightenScopeCircle();
void view_DrawScopeMask();
// Tints rows [top, bottom) toward a colour (damage flash).
void view_TintRows(int32_t top, int32_t bottom, uint32_t colour);
