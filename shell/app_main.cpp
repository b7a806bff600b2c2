// TEMPORARY: the "MainMenu" screen until the menus exist. A test pattern that
// shows the window, timer, input and display paths working, and the 2D
// modules drawing real data: the menu picture (JPEG), a line in the menu font
// and a line in the in-game font. It switches to the menus' video mode as the
// main menu does. The menus replace this file's screen.
#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/settings.h"
#include "core/state.h"
#include "gfx2d/surf.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"
#include "hud/font.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "shell/vid.h"

namespace {

// What the screen shows and where (menu screen pixels).
const char kPictureFile[] = "mainmenu.jpg";
const char kMenuFontFile[] = "menufont.pcx";
const char kHudFontFile[] = "f_sml640.pcx";
constexpr int kPictureX = 456, kPictureY = 24;
constexpr int kPanelX = 16, kPanelY = 400, kPanelW = 608, kPanelH = 64;
constexpr int kMenuTextX = 24, kMenuTextY = 412;  // the menu font draws 3 rows above y
constexpr int kHudTextX = 24, kHudTextY = 436;
const char kMenuText[] = "Brisalt 2 - main menu";
const char kHudText[] = "Press Escape to leave";

uint32_t g_frameNo = 0;
KeyEvent g_lastKey = 0;

// The menu screen the frame is drawn on, copied to the frame buffer after.
std::vector<uint32_t> g_screen;
DrawSurface g_surface;
BMImage g_picture;
VFont* g_menuFont = nullptr;
HudFont g_hudFont;

// 3x5 digits 0-F, one row per 3-bit group, top row in the high bits.
const uint16_t kHexFont[16] = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249,
    0x7BEF, 0x7BCF, 0x7BED, 0x6BAE, 0x7927, 0x6B6E, 0x79E7, 0x79E4,
};

void fillRect(int x0, int y0, int w, int h, uint32_t c) {
  VBLIT_FILLRECT(x0, y0, x0 + w, y0 + h, c);  // right and bottom edges excluded
}

void drawHex(int x, int y, uint32_t value, int digits, uint32_t c) {
  for (int d = 0; d < digits; ++d) {
    uint16_t glyph = kHexFont[(value >> (4 * (digits - 1 - d))) & 0xF];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyph & (1u << (14 - row * 3 - col))) fillRect(x + d * 32 + col * 8, y + row * 8, 8, 8, c);
  }
}

void freeData() {
  VBLIT_FREEIMAGE(&g_picture);
  if (g_menuFont) VFONT_FREEFONT(g_menuFont);
  g_menuFont = nullptr;
  font_Free(&g_hudFont);
}

// Each piece that fails to load is left out; the screen runs without it.
void loadData() {
  freeData();
  const int boxes = file_SetErrorBoxes(0);
  VBLIT_LOADJPG("MainMenu", kPictureFile, &g_picture);
  if (file_Exists(kMenuFontFile)) g_menuFont = VFONT_LOADFONT(kMenuFontFile);
  if (file_Exists(kHudFontFile)) font_Load(&g_hudFont, kHudFontFile, FONT_HAS_GLYPHS, 0);
  file_SetErrorBoxes(boxes);
}

void testInit() {
  g_frameNo = 0;
  g_lastKey = 0;
  settings_SetMenuVideoMode();
  g_screen.assign(size_t(VBLIT_W) * VBLIT_H, 0);
  surf_Clear(&g_surface);
  surf_Bind(&g_surface, DrawSurfaceDesc{VBLIT_W, VBLIT_H, VBLIT_W * 4, g_screen.data(), nullptr});
  loadData();
}

void testExit() {
  freeData();
  VBLIT_CLEARSCREEN();
  surf_Clear(&g_surface);
  g_screen = {};
}

int32_t testUpdate() {
  sys_PumpMessages();
  for (KeyEvent ev; (ev = input_GetKey()) != 0;) {
    g_lastKey = ev;
    if ((ev & 0xFF) == VK_ESCAPE) return 1;
  }
  if (sys_config.quit || sys_QuitSeen(nullptr) || app_gameEnded) return 1;
  ++g_frameNo;
  return 0;
}

void testDraw() {
  auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  if (!fb || g_screen.empty()) return;
  const int pitchPx = vid_state.pitch / 4;
  const int w = vid_state.pictureWidth < VBLIT_W ? vid_state.pictureWidth : VBLIT_W;
  const int h = vid_state.pictureHeight < VBLIT_H ? vid_state.pictureHeight : VBLIT_H;
  if (w <= 0 || h <= 0 || pitchPx < w) return;
  VBLIT_SETSCREEN(g_screen.data());
  // Moving diagonal bands (never black, so the text panel stands out).
  for (int y = 0; y < VBLIT_H; ++y)
    for (int x = 0; x < VBLIT_W; ++x) {
      uint32_t v = uint32_t(x + y + int(g_frameNo) * 2) & 0xFF;
      g_screen[size_t(y) * VBLIT_W + size_t(x)] = (v << 16) | ((255 - v) << 8) | uint32_t((x ^ y) & 0x3F);
    }
  if (g_picture.pixels) VBLIT_BLITIMAGE(kPictureX, kPictureY, &g_picture);
  fillRect(kPanelX, kPanelY, kPanelW, kPanelH, 0);
  if (g_menuFont) FONT_BLITTEXT(g_menuFont, kMenuText, kMenuTextX, kMenuTextY, 0xFFFFFF);
  if (g_hudFont.glyphs) surf_DrawText(&g_surface, kHudTextX, kHudTextY, 0, kHudText, &g_hudFont, 0xFFFF80, 0);
  // The last key event (eight hex digits) and the pointer.
  fillRect(16, 16, 8 * 32 + 16, 56, 0);
  drawHex(24, 24, g_lastKey, 8, 0xFFFFFF);
  uint32_t c = input_mouse.buttons & MK_LBUTTON ? 0xFF0000 : 0xFFFF00;
  fillRect(input_mouse.x - 4, input_mouse.y - 4, 9, 9, c);

  for (int y = 0; y < h; ++y)
    std::memcpy(fb + size_t(y) * size_t(pitchPx), g_screen.data() + size_t(y) * VBLIT_W, size_t(w) * 4);
  VBLIT_PRESENT();
}

}  // namespace

const ScreenRecord app_mainMenuScreen = {"MainMenu", testInit, testUpdate, testDraw, testExit};
