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
