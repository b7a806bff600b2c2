// The in-game font.
#include "hud/font.h"

#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "gfx2d/surf.h"
#include "gfx2d/tex.h"

namespace {

const char kTagEntry[] = "font->entry";
const char kTagInk[] = "font->ink";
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

// The ink of `width` (at most 64) columns from x of an image row, one bit each.
uint64_t inkMask(const HudFont* f, int row, int x, int width) {
  const uint64_t* bits = f->inkBits + size_t(row) * size_t(f->inkWords);
  const int q = x >> 6, off = x & 63;
  uint64_t m = bits[q] >> off;
  if (off && q + 1 < f->inkWords) m |= bits[q + 1] << (64 - off);
  return width >= 64 ? m : m & ((uint64_t(1) << width) - 1);
}

// Solid ink: each run of set pixels of a glyph row is filled at once.
void fillRuns(uint32_t* dst, int32_t* depthDst, uint64_t m, uint32_t colour, int depth) {
  while (m) {
    const int a = __builtin_ctzll(m);
    const uint64_t rest = ~(m >> a);
    const int len = rest ? __builtin_ctzll(rest) : 64 - a;
    if (len >= 4) {
      // Four pixels a store; the last store may overlap the one before.
      typedef uint32_t Quad __attribute__((vector_size(16)));
      const Quad q = {colour, colour, colour, colour};
      int k = a;
      for (; k + 4 <= a + len; k += 4) std::memcpy(dst + k, &q, sizeof q);
      if (k < a + len) std::memcpy(dst + a + len - 4, &q, sizeof q);
    } else {
      for (int k = a; k < a + len; k++) dst[k] = colour;
    }
    if (depthDst)
      for (int k = a; k < a + len; k++) depthDst[k] = depth;
    m = a + len >= 64 ? 0 : m & (~uint64_t(0) << (a + len));
  }
}

void drawGlyph(const HudFont* f, const GlyphEntry& g, int x, int y, int depth, uint32_t* const* rows,
               int32_t* const* depthRows, const int* clip, uint32_t colour) {
  const bool blended = f->flags & FONT_BLENDED;
  const int64_t first = int64_t(clip[1]) - y, last = int64_t(clip[3]) - y;
  const int i0 = first > 0 ? int(first > g.height ? g.height : first) : 0;
  const int i1 = last < g.height ? int(last > 0 ? last : 0) : g.height;
  const bool runs = !blended && f->inkBits && g.width > 0 && g.width <= 64;
  for (int i = i0; i < i1; i++) {
    const int yy = y + i;
    uint32_t* dst = rows[yy] + x;
    if (runs) {
      fillRuns(dst, depthRows ? depthRows[yy] + x : nullptr, inkMask(f, g.y + i, g.x, g.width), colour, depth);
      continue;
    }
    const uint8_t* src = f->pixels + size_t(g.y + i) * size_t(f->width) + size_t(g.x);
    if (blended) {
      for (int k = 0; k < g.width; k++)
        if (src[k]) dst[k] = blend(dst[k], colour, int(f->palette[src[k]] & 0xFF) >> 1);
      continue;
    }
    for (int k = 0; k < g.width; k++) {
      if (!src[k]) continue;
      dst[k] = colour;
      if (depthRows) depthRows[yy][x + k] = depth;
    }
  }
}

// A bit per pixel that is not 0, for drawing solid glyphs by runs; none when
// the block cannot be had (glyphs are then drawn pixel by pixel).
void buildInkBits(HudFont* f) {
  if (f->inkBits) mem_FreeMem(f->inkBits);
  f->inkBits = nullptr;
  f->inkWords = 0;
  if (!f->pixels || f->width <= 0 || f->height <= 0) return;
  const int words = (f->width + 63) >> 6;
  const uint64_t size = uint64_t(words) * uint64_t(f->height) * 8;
  f->inkBits = static_cast<uint64_t*>(mem_GetMemEx(size, 16, 0, kTagInk));
  if (!f->inkBits) return;
  f->inkWords = words;
  std::memset(f->inkBits, 0, size_t(size));
  for (int y = 0; y < f->height; y++) {
    uint64_t* bits = f->inkBits + size_t(y) * size_t(words);
    const uint8_t* src = f->pixels + size_t(y) * size_t(f->width);
    for (int x = 0; x < f->width; x++)
      if (src[x]) bits[x >> 6] |= uint64_t(1) << (x & 63);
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
  if (font->inkBits) mem_FreeMem(font->inkBits);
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
  buildInkBits(font);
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
