// PCX readers: the game's 8-bit image loader, the in-game font scan over the
// loaded image, and the menu screen's PCX reader.
#include <cstddef>
#include <cstdint>

#include "core/mem.h"
#include "gfx2d/tex.h"
#include "gfx2d/vblit.h"
#include "hud/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    mem_SetHeapSizes(64u << 20, 1u << 20, 1u << 20);
    return mem_Init() == 0;
  }();
  if (!ready) return 0;
  // Huge declared sizes only cost time here (the size checks have unit tests).
  if (size >= 128) {
    const int64_t w = int64_t(int16_t(data[8] | data[9] << 8)) - int16_t(data[4] | data[5] << 8) + 1;
    const int64_t h = int64_t(int16_t(data[10] | data[11] << 8)) - int16_t(data[6] | data[7] << 8) + 1;
    const int64_t bpl = data[66] | data[67] << 8;
    if (w * h > (1 << 20) || bpl * h > (1 << 20)) return 0;
  }
  TexImage8 img;
  tex_ClearPcx(&img);
  if (tex_DecodePcx(&img, data, size, "fuzz.pcx") == TEX_OK) {
    HudFont font;
    font_Clear(&font);
    font_Adopt(&font, &img, FONT_HAS_GLYPHS);
    static uint32_t px[32 * 32];
    uint32_t* rows[32];
    for (int y = 0; y < 32; y++) rows[y] = px + y * 32;
    const int clip[4] = {0, 0, 32, 32};
    font_DrawText(&font, 0, 0, 0, "\x01\x02 Az\x80\xff", rows, nullptr, clip, 0xFFFFFF);
    char text[] = "a b c d e f g h";
    font_CountWrappedLines(&font, text, 8, 0);
    font_Free(&font);
  }
  tex_FreePcx(&img);
  BMImage im{};
  VBLIT_DECODEPCX(data, size, "fuzz", &im);
  VBLIT_FREEIMAGE(&im);
  return 0;
}
