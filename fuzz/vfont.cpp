// The menu-font image parser, then every glyph drawn on the menu screen.
#include <cstddef>
#include <cstdint>

#include "core/mem.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint32_t screen[640 * 480];
  static bool ready = [] {
    mem_SetHeapSizes(64u << 20, 1u << 20, 1u << 20);
    return mem_Init() == 0;
  }();
  if (!ready) return 0;
  // Huge declared sizes only cost time here (the size checks have unit tests).
  if (size >= 128 && int64_t(data[66] | data[67] << 8) * int64_t(data[10] | data[11] << 8) > (1 << 20)) return 0;
  VBLIT_SETSCREEN(screen);
  VFont* font = VFONT_PARSEFONT(data, size);
  if (font) {
    char text[256];
    for (int i = 0; i < 255; i++) text[i] = char(i + 1);
    text[255] = 0;
    FONT_BLITTEXT(font, text, -20, 470, 0xFFFFFF);
    VFONT_BLITTEXTJITTER(font, text, 600, -3, 0x808080, 7, 5, 5);
    VFONT_BLITTEXTALIGNBOX(font, text, VRect{0, 639, 0, 479}, 0x123456, 4);
    VFONT_FREEFONT(font);
  }
  return 0;
}
