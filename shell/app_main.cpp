// TEMPORARY game main: until the start-up sequence exists, the program runs
// one test screen on the screen machine so that the window, timer, input and
// display paths can be seen working. The start-up work replaces this file.
#include <cstring>

#include "core/state.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "shell/vid.h"

namespace {

uint32_t g_frameNo = 0;
KeyEvent g_lastKey = 0;

// 3x5 digits 0-F, one row per 3-bit group, top row in the high bits.
const uint16_t kHexFont[16] = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249,
    0x7BEF, 0x7BCF, 0x7BED, 0x6BAE, 0x7927, 0x6B6E, 0x79E7, 0x79E4,
};

void fillRect(uint32_t* fb, int pitchPx, int x0, int y0, int w, int h, uint32_t c) {
  for (int y = y0 < 0 ? 0 : y0; y < y0 + h && y < 480; ++y)
    for (int x = x0 < 0 ? 0 : x0; x < x0 + w && x < 640; ++x) fb[y * pitchPx + x] = c;
}

void drawHex(uint32_t* fb, int pitchPx, int x, int y, uint32_t value, int digits, uint32_t c) {
  for (int d = 0; d < digits; ++d) {
    uint16_t glyph = kHexFont[(value >> (4 * (digits - 1 - d))) & 0xF];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyph & (1u << (14 - row * 3 - col))) fillRect(fb, pitchPx, x + d * 32 + col * 8, y + row * 8, 8, 8, c);
  }
}

void testInit() {
  g_frameNo = 0;
  g_lastKey = 0;
}

int32_t testUpdate() {
  sys_PumpMessages();
  for (KeyEvent ev; (ev = input_GetKey()) != 0;) {
    g_lastKey = ev;
    if ((ev & 0xFF) == VK_ESCAPE) return 1;
  }
  if (sys_config.quit) return 1;
  ++g_frameNo;
  return 0;
}

void testDraw() {
  auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  if (!fb) return;
  const int pitchPx = vid_state.pitch / 4;
  // Moving diagonal bands.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t v = uint32_t(x + y + int(g_frameNo) * 2) & 0xFF;
      fb[y * pitchPx + x] = (v << 16) | ((255 - v) << 8) | uint32_t((x ^ y) & 0x3F);
    }
  // The last key event (eight hex digits) and the pointer.
  fillRect(fb, pitchPx, 16, 16, 8 * 32 + 16, 56, 0);
  drawHex(fb, pitchPx, 24, 24, g_lastKey, 8, 0xFFFFFF);
  uint32_t c = input_mouse.buttons & MK_LBUTTON ? 0xFF0000 : 0xFFFF00;
  fillRect(fb, pitchPx, input_mouse.x - 4, input_mouse.y - 4, 9, 9, c);
  vid_Repaint();
}

const ScreenRecord kTestScreen = {"Test Pattern", testInit, testUpdate, testDraw, nullptr};

}  // namespace

int app_Main(char*) {
  input_ClearAll();
  vid_Init();
  vid_SetDepth(32);
  vid_SetMode(640, 480, true);
  state_Run(&kTestScreen);
  vid_Shutdown();
  return 0;
}
