// Small services of the start-up: the program-error boxes, the box in a
// window, the intensity curves, the in-game font reset and the C heap.
#include <cmath>
#include <cstdlib>

#include "gfx2d/color.h"
#include "hud/font.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/vid.h"
#include "world/obj.h"

namespace {
uint8_t g_gammaUp[256];
uint8_t g_gammaDown[256];
}  // namespace

void app_SysdumpSavedBox() { plat_MessageBox("Program Error", "SYSDUMP.TXT saved", MB_OK | MB_ICONERROR); }

void app_FatalMessage(const char* text) {
  plat_MessageBox("Program Error", text ? text : "", MB_OK | MB_ICONERROR);
  app_Shutdown();
  // The program ends after a fatal error with exit code 1: the shell keeps
  // the first quit it sees.
  plat_PostQuitMessage(1);
}

void app_FatalMessage2(const char* text) { app_FatalMessage(text); }

void app_MessageBoxWindowed(const char* caption, const char* text) {
  const int w = vid_state.pictureWidth, h = vid_state.pictureHeight;
  const bool fullScreen = vid_state.modeSet && !vid_state.windowed && w > 0 && h > 0;
  if (fullScreen) vid_SetMode(w, h, true);
  plat_MessageBox(caption ? caption : "", text ? text : "", MB_OK);
  if (fullScreen) vid_SetMode(w, h, false);
}

// The world module binds its own records: think and move handlers by their
// tags ("Null" for none) and the ambient sound ids by their names.
void app_BindItemHandlers() { obj_BindItems(); }

void app_ClearHudFonts() {
  font_Clear(hud_FontSmall());
  font_Clear(hud_FontLarge());
}

void app_InitColorCurves() {
  color_SetGammaTables(g_gammaUp, g_gammaDown);
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    g_gammaUp[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(x, 1.25)));
    g_gammaDown[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(x, 0.8)));
  }
}

const uint8_t* app_GammaUp() { return g_gammaUp; }
const uint8_t* app_GammaDown() { return g_gammaDown; }

void* app_Malloc(size_t size) { return std::malloc(size); }
void app_Free(void* block) { std::free(block); }
