// The in-game bitmap font: one 8-bit PCX image with up to 16 bands of 16
// glyphs whose boxes are found by scanning marker colours. Texts are measured,
// drawn left-aligned, right-aligned or centred, solid or blended, and counted
// in word-wrapped lines. Two faces exist: small (most texts) and large (the
// commander's map titles and countdown).
#pragma once
#include <cstdint>

struct TexImage8;

enum : uint8_t {
  FONT_BLENDED = 1,
  FONT_HAS_GLYPHS = 2,
};

struct GlyphEntry {
  int16_t x;       // left column in the image
  int16_t width;
  uint8_t height;  // the band's height
  uint8_t present;
  int16_t y;       // top row of the band
};

struct HudFont {
  uint8_t* pixels;     // width * height palette indexes (the loaded image's block)
  uint32_t* palette;   // 256 entries 0x00RRGGBB in the same block
  GlyphEntry* glyphs;  // 256 entries, or none
  struct GlyphRuns* runs;  // each solid glyph's runs of ink, or none
  int width, height;
  uint8_t flags;
  uint8_t glyphCount;
  int16_t markerRow;
};

// {left, top, right, bottom}: columns left..right-1 and rows top..bottom-1.
using FontClip = int[4];

void font_Clear(HudFont* font);
void font_Free(HudFont* font);
// 1, or 0 when the image cannot be loaded (the font then stays empty).
int font_Load(HudFont* font, const char* fileName, int flags, int unused);
// Takes over a loaded image's block (the record is left without it).
int font_Adopt(HudFont* font, TexImage8* image, int flags);
void font_BuildGlyphs(HudFont* font);
void font_SetBlended(HudFont* font);

int font_TextWidth(const HudFont* font, const char* text);
// clip may be null: then -100..2048 on both axes, kept inside the frame surface.
void font_DrawText(const HudFont* font, int x, int y, int depth, const char* text, uint32_t* const* rows,
                   int32_t* const* depthRows, const int* clip, uint32_t colour);
void font_DrawTextRight(const HudFont* font, int x, int y, int depth, const char* text, uint32_t* const* rows,
                        int32_t* const* depthRows, const int* clip, uint32_t colour);
void font_DrawTextCentred(const HudFont* font, int x, int y, int depth, const char* text,
                          uint32_t* const* rows, int32_t* const* depthRows, const int* clip, uint32_t colour);
// Number of lines; writes a terminator over each blank where a line breaks.
int font_CountWrappedLines(const HudFont* font, char* text, int width, int x);

// The two faces.
HudFont* hud_FontSmall();
HudFont* hud_FontLarge();
// Loads "f_sml%i.pcx" (solid) and "f_LG%i.pcx" (blended) for the screen width
// (at most 800). Returns how many faces loaded.
int hud_LoadFonts(int screenWidth);
void hud_FreeFonts();
