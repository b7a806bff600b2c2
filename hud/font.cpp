// The in-game font.
#include "hud/font.h"

#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "gfx2d/surf.h"
#include "gfx2d/tex.h"

namespace {

const char kTagEntry[] = "font->entry";
constexpr int kBands = 16;
constexpr int kPerBand = 16;

HudFont g_small, g_large;

uint8_t& pix(HudFont* f, int x, int y) { return f->pixels[size_t(y) * size_t(f->width) + size_t(x)]; }

void scanBand(HudFont* f, int top, int height, int band) {
  if (height <= 0) return;
  int found = 0, runStart = -1;
  for (int col = 0; col < f->width; col++) {
    bool ink = false;
    for (int r = 0; r < height; r++) {
      uint8_t& v = pix(f, col, top + r);
      if (v == 2) {
        f->markerRow = int16_t(r);
        v = 0;
      } else if (v == 3) {
        v = 0;
        ink = true;
      } else if (v == 4 || v >= 8) {
        ink = true;
      }
    }
    if (ink) {
      if (runStart < 0) runStart = col;
      continue;
    }
    if (runStart >= 0 && found < kPerBand) {
      GlyphEntry& g = f->glyphs[band * kPerBand + found];
      g.x = int16_t(runStart);
      g.width = int16_t(col - runStart);
      g.height = uint8_t(height > 255 ? 255 : height);
      g.present = 1;
      g.y = int16_t(top);
      found++;
      if (f->glyphCount < 255) f->glyphCount++;
    }
    runStart = -1;  // a glyph reaching the image's last column is never closed
  }
}

void scanBands(HudFont* f) {
  int top = 0;
  for (int band = 0; band < kBands; band++) {
    int end = top;
    while (end < f->height && pix(f, 0, end) != 1) end++;
    const bool last = end >= f->height;
    scanBand(f, top, (last ? f->height : end) - top, band);
    if (last) break;
    top = end + 2;  // the separator row and the row below it
  }
}

const GlyphEntry& glyphFor(const HudFont* f, unsigned char c) {
  return f->glyphs[c].present ? f->glyphs[c] : f->glyphs[0];
}

uint32_t blend(uint32_t old, uint32_t colour, int a) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const int o = int(old >> sh) & 0xFF, c = int(colour >> sh) & 0xFF;
    int v = o + (((c - o) * a) >> 7);
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= uint32_t(v) << sh;
  }
  return out;
}

void drawGlyph(const HudFont* f, const GlyphEntry& g, int x, int y, int depth, uint32_t* const* rows,
               int32_t* const* depthRows, const int* clip, uint32_t colour) {
  const bool blended = f->flags & FONT_BLENDED;
  for (int i = 0; i < g.height; i++) {
    const int64_t yy = int64_t(y) + i;
    if (yy < clip[1] || yy >= clip[3]) continue;
    const uint8_t* src = f->pixels + size_t(g.y + i) * size_t(f->width) + size_t(g.x);
    uint32_t* dst = rows[yy] + x;
    for (int k = 0; k < g.width; k++) {
      const uint8_t v = src[k];
      if (!v) continue;
      if (blended) {
        dst[k] = blend(dst[k], colour, int(f->palette[v] & 0xFF) >> 1);
      } else {
        dst[k] = colour;
        if (depthRows) depthRows[yy][x + k] = depth;
      }
    }
  }
}

}  // namespace

void font_Clear(HudFont* font) {
  if (font) std::memset(font, 0, sizeof *font);
}

void font_Free(HudFont* font) {
  if (!font) return;
  if (font->pixels) mem_FreeMem(font->pixels);
  if (font->glyphs) mem_FreeMem(font->glyphs);
  font_Clear(font);
}

void font_SetBlended(HudFont* font) {
  if (font) font->flags |= FONT_BLENDED;
}

void font_BuildGlyphs(HudFont* font) {
  if (!font) return;
  font->flags |= FONT_HAS_GLYPHS;
  if (font->glyphs) mem_FreeMem(font->glyphs);
  font->glyphs = static_cast<GlyphEntry*>(mem_GetMemEx(256 * sizeof(GlyphEntry), 16, 0, kTagEntry));
  font->glyphCount = 0;
  if (!font->glyphs) return;
  std::memset(font->glyphs, 0, 256 * sizeof(GlyphEntry));
  if (font->pixels && font->width > 0 && font->height > 0) scanBands(font);
}

int font_Adopt(HudFont* font, TexImage8* image, int flags) {
  if (!font || !image || !image->pixels) return 0;
  font_Free(font);
  font->pixels = image->pixels;
  font->palette = image->palette;
  font->width = image->width;
  font->height = image->height;
  image->pixels = nullptr;
  image->palette = nullptr;
  tex_ClearPcx(image);
  font->flags = 0;
  if (flags & FONT_HAS_GLYPHS) font_BuildGlyphs(font);
  if (flags & FONT_BLENDED) font_SetBlended(font);
  surf_SetTextHooks(font_DrawText, font_DrawTextRight, font_DrawTextCentred);
  return 1;
}

int font_Load(HudFont* font, const char* fileName, int flags, int) {
  if (!font) return 0;
  font_Free(font);
  TexImage8 image;
  tex_ClearPcx(&image);
  if (tex_LoadPcx(&image, fileName) != TEX_OK) {
    tex_FreePcx(&image);
    return 0;
  }
  return font_Adopt(font, &image, flags);
}

int font_TextWidth(const HudFont* font, const char* text) {
  if (!font || !font->glyphs || !text) return 0;
  int64_t w = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
    w += glyphFor(font, *p).width + 1;
  return int(w > INT32_MAX ? INT32_MAX : w);
}

void font_DrawText(const HudFont* font, int x, int y, int depth, const char* text, uint32_t* const* rows,
                   int32_t* const* depthRows, const int* clip, uint32_t colour) {
  if (!font || !rows || !font->pixels || !font->glyphs || !text) return;
  int c[4];
  if (clip) {
    std::memcpy(c, clip, sizeof c);
  } else {
    const DrawSurface* s = surf_Frame();
    c[0] = -100;
    c[1] = -100;
    c[2] = s->width < 2048 ? s->width : 2048;
    c[3] = s->height < 2048 ? s->height : 2048;
  }
  // Rows and columns before the first of the table do not exist.
  if (c[0] < 0) c[0] = 0;
  if (c[1] < 0) c[1] = 0;
  if (y >= c[3] || x >= c[2]) return;
  int64_t pen = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    const GlyphEntry& g = glyphFor(font, *p);
    if (pen >= c[0]) {
      if (pen + g.width >= c[2]) return;
      drawGlyph(font, g, int(pen), y, depth, rows, depthRows, c, colour);
    }
    pen += g.width + 1;
  }
}

void font_DrawTextRight(const HudFont* font, int x, int y, int depth, const char* text, uint32_t* const* rows,
                        int32_t* const* depthRows, const int* clip, uint32_t colour) {
  const int64_t left = int64_t(x) - font_TextWidth(font, text);
  if (left < INT32_MIN) return;
  font_DrawText(font, int(left), y, depth, text, rows, depthRows, clip, colour);
}

void font_DrawTextCentred(const HudFont* font, int x, int y, int depth, const char* text,
                          uint32_t* const* rows, int32_t* const* depthRows, const int* clip, uint32_t colour) {
  const int64_t left = int64_t(x) - (font_TextWidth(font, text) >> 1);
  if (left < INT32_MIN) return;
  font_DrawText(font, int(left), y, depth, text, rows, depthRows, clip, colour);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int font_CountWrappedLines(const HudFont* font, char* text, int width, int x) {
  if (!font || !font->glyphs || !text) return 1;
  int lines = 0;
  int64_t pos = x;
  for (;;) {
    lines++;
    if (font_TextWidth(font, text) < int64_t(width) + pos) return lines;
    char* blank = nullptr;
    char* q = text;
    for (; *q; q++) {
      if (isBlank(*q)) blank = q;
      pos += font->glyphs[static_cast<unsigned char>(*q)].width + 1;
      if (pos > width) break;
    }
    if (!*q || !blank) return lines;
    // Continuation lines carry an indent of two blanks.
    *blank = '\0';
    text = blank + 1;
    pos = 2 * int64_t(font->glyphs[32].width);
  }
}

HudFont* hud_FontSmall() { return &g_small; }
HudFont* hud_FontLarge() { return &g_large; }

void hud_FreeFonts() {
  font_Free(&g_small);
  font_Free(&g_large);
}

int hud_LoadFonts(int screenWidth) {
  hud_FreeFonts();
  const int n = screenWidth < 800 ? screenWidth : 800;
  char name[32];
  int loaded = 0;
  std::snprintf(name, sizeof name, "f_sml%i.pcx", n);
  loaded += font_Load(&g_small, name, FONT_HAS_GLYPHS, 0);
  std::snprintf(name, sizeof name, "f_LG%i.pcx", n);
  loaded += font_Load(&g_large, name, FONT_HAS_GLYPHS | FONT_BLENDED, 0);
  return loaded;
}
