// Proportional bitmap fonts of the menus, drawn from PCX font images whose
// glyph boxes are found by scanning marker colours. Text is blended over the
// menu screen with each glyph pixel's opacity taken from the image palette.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx2d/vblit.h"

constexpr int VFONT_MAX_GLYPHS = 512;

struct VFontGlyph {
  int32_t x0, x1;     // first and last column in the image
  int32_t y0, y1;     // first and last row
  int32_t yOffset;    // y0 - band top - 3
  int32_t width, height;
};

struct VFont {
  VFontGlyph glyphs[VFONT_MAX_GLYPHS];
  int32_t glyphCount;
  uint8_t* pixels;    // palette indexes; 0..7 cleared after loading
  int32_t width, height;
  uint32_t palette[256];  // 0x00RRGGBB
};

VFont* VFONT_LOADFONT(const char* fileName);
// The same from a PCX file image in memory.
VFont* VFONT_PARSEFONT(const uint8_t* data, size_t size);
void VFONT_FREEFONT(VFont* font);

void FONT_BLITTEXT(const VFont* font, const char* text, int x, int y, uint32_t colour);
// mode 2 right-aligned (ends at x), 4 centred on x, others left-aligned.
void VFONT_BLITTEXTALIGN(const VFont* font, const char* text, int x, int y, uint32_t colour, int mode);
void VFONT_BLITTEXTALIGNBOX(const VFont* font, const char* text, const VRect& box, uint32_t colour, int mode);
void VFONT_GETMETRIX(const VFont* font, const char* text, int* width, int* height);
int VFONT_TEXTWIDTH(const VFont* font, const char* text);
void VFONT_BLITTEXTJITTER(const VFont* font, const char* text, int x, int y, uint32_t colour, uint32_t seed,
                          int jitterX, int jitterY);

// The menus' own random generator (the classic run-time LCG: multiplier
// 214013, increment 2531011, result bits 16..30).
void vfont_SeedRand(uint32_t seed);
int vfont_Rand();
