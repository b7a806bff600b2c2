// The in-game font.
#include "hud/font.h"

#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "gfx2d/surf.h"
#include "gfx2d/tex.h"

// Each solid glyph's ink as runs along its rows, made once from the image.
struct GlyphRun {
  // Offsets are counted from the glyph's own box, not the image. They fit in a byte because
  // buildRuns takes glyphs at most 64 columns wide and a glyph's height is itself a byte.
  uint8_t row, start, length, unused;
};
// Header of a single block: the runs of the whole font follow directly behind it, which is why
// run() points just past the struct. One mem_FreeMem releases both.
struct GlyphRuns {
  GlyphEntry key[256];  // the entry a code's runs were made from (present 0: none)
  uint32_t first[257];  // runs of code c: first[c] .. first[c + 1] - 1
  GlyphRun* run() { return reinterpret_cast<GlyphRun*>(this + 1); }
  const GlyphRun* run() const { return reinterpret_cast<const GlyphRun*>(this + 1); }
};

namespace {

const char kTagEntry[] = "font->entry";
const char kTagRuns[] = "font->runs";
constexpr int kBands = 16;
constexpr int kPerBand = 16;

HudFont g_small, g_large;

// No bounds check: callers keep x below width and y below height.
uint8_t& pix(HudFont* f, int x, int y) { return f->pixels[size_t(y) * size_t(f->width) + size_t(x)]; }

// Finds glyph boxes from left to right. Neighbouring columns with ink form one glyph, and the
// first column without ink closes it, so a glyph must be separated from the next by at least one
// empty column.
void scanBand(HudFont* f, int top, int height, int band) {
  if (height <= 0) return;
  int found = 0, runStart = -1;
  for (int col = 0; col < f->width; col++) {
    bool ink = false;
    for (int r = 0; r < height; r++) {
      uint8_t& v = pix(f, col, top + r);
      // Marker pixels are rewritten to 0 because drawing paints any nonzero index and would show
      // them.
      if (v == 2) {
        f->markerRow = int16_t(r);
        v = 0;
      } else if (v == 3) {
        // Index 3 widens the box but is erased, which gives a glyph blank columns that still count
        // in its width.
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
    // Glyphs beyond the sixteenth in a band are ignored, as their index would run into the next
    // band's codes.
    if (runStart >= 0 && found < kPerBand) {
      // The position in the image is the character code: band 4, second glyph found is 4 * 16 + 1
      // = 65, the letter A.
      GlyphEntry& g = f->glyphs[band * kPerBand + found];
      g.x = int16_t(runStart);
      g.width = int16_t(col - runStart);
      g.height = uint8_t(height > 255 ? 255 : height);
      g.present = 1;
      g.y = int16_t(top);
      found++;
      // The counter is one byte while 256 glyphs are possible, so it stops at 255 instead of
      // wrapping to 0.
      if (f->glyphCount < 255) f->glyphCount++;
    }
    runStart = -1;  // a glyph reaching the image's last column is never closed
  }
}

// Splits the image into bands at rows whose first pixel has index 1. With a separator at row 12,
// band 0 covers rows 0 to 11 and band 1 starts at row 14.
void scanBands(HudFont* f) {
  int top = 0;
  for (int band = 0; band < kBands; band++) {
    int end = top;
    while (end < f->height && pix(f, 0, end) != 1) end++;
    const bool last = end >= f->height;
    // The last band runs to the bottom of the image. If the skip past a separator already left the
    // image, the height is zero or negative and scanBand returns at once.
    scanBand(f, top, (last ? f->height : end) - top, band);
    if (last) break;
    top = end + 2;  // the separator row and the row below it
  }
}

// Characters without a glyph borrow entry 0. If that is absent too, its zeroed width makes the
// character advance one pixel.
const GlyphEntry& glyphFor(const HudFont* f, unsigned char c) {
  return f->glyphs[c].present ? f->glyphs[c] : f->glyphs[0];
}

// Moves each of the four bytes from old towards colour by a/128. The caller passes 0 to 127, so
// full strength falls just short: from 0 towards 255 it gives 255 * 127 >> 7 = 253.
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

// Solid ink over len pixels.
inline void fillSpan(uint32_t* dst, int len, uint32_t colour) {
  if (len >= 4) {
    // Four pixels a store; the last store may overlap the one before.
    typedef uint32_t Quad __attribute__((vector_size(16)));
    const Quad q = {colour, colour, colour, colour};
    int k = 0;
    for (; k + 4 <= len; k += 4) std::memcpy(dst + k, &q, sizeof q);
    // For 6 pixels the loop stores 0 to 3 and this stores 2 to 5. Writing two pixels twice does no
    // harm as the colour is the same, and memcpy needs no alignment.
    if (k < len) std::memcpy(dst + len - 4, &q, sizeof q);
  } else {
    for (int k = 0; k < len; k++) dst[k] = colour;
  }
}

// The first argument is the stored key; its zeroed present flag makes codes without runs fail the
// match.
bool sameEntry(const GlyphEntry& a, const GlyphEntry& b) {
  return a.present && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void drawGlyph(const HudFont* f, int code, const GlyphEntry& g, int x, int y, int depth, uint32_t* const* rows,
               int32_t* const* depthRows, const int* clip, uint32_t colour) {
  const bool blended = f->flags & FONT_BLENDED;
  const int64_t first = int64_t(clip[1]) - y, last = int64_t(clip[3]) - y;
  // Rows are clipped here, columns are not: font_DrawText passes glyphs that fit sideways. With y
  // = -3 and a top of 0, drawing starts at glyph row 3; the 64-bit differences cannot overflow for
  // extreme y.
  const int i0 = first > 0 ? int(first > g.height ? g.height : first) : 0;
  const int i1 = last < g.height ? int(last > 0 ? last : 0) : g.height;
  // Runs hold for the box they were made from, so an entry that differs from its key goes to the
  // pixel loop below.
  if (!blended && f->runs && sameEntry(f->runs->key[code], g)) {
    const GlyphRun* r = f->runs->run() + f->runs->first[code];
    const GlyphRun* end = f->runs->run() + f->runs->first[code + 1];
    for (; r < end; r++) {
      if (r->row < i0 || r->row >= i1) continue;
      const int yy = y + r->row;
      fillSpan(rows[yy] + x + r->start, r->length, colour);
      if (depthRows)
        for (int k = 0; k < r->length; k++) depthRows[yy][x + r->start + k] = depth;
    }
    return;
  }
  for (int i = i0; i < i1; i++) {
    const int yy = y + i;
    uint32_t* dst = rows[yy] + x;
    const uint8_t* src = f->pixels + size_t(g.y + i) * size_t(f->width) + size_t(g.x);
    if (blended) {
      // The low byte of the palette entry is the coverage, halved to 0..127 for blend: 200 becomes
      // 100. Blended text leaves the depth rows untouched.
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

// Runs of every present glyph of at most 64 columns inside the image, for
// solid drawing; none when the block cannot be had (glyphs are then drawn
// pixel by pixel, as is a glyph whose entry changed since).
void buildRuns(HudFont* f) {
  // Old runs go first, so an early return leaves the font without runs instead of with stale ones.
  if (f->runs) mem_FreeMem(f->runs);
  f->runs = nullptr;
  if (!f->pixels || !f->glyphs) return;
  // The box must lie inside the image because the loops below read its pixels unchecked.
  auto usable = [f](const GlyphEntry& g) {
    return g.present && g.width > 0 && g.width <= 64 && g.x >= 0 && g.y >= 0 && g.x + g.width <= f->width &&
           g.y + g.height <= f->height;
  };
  // Runs of one glyph row, handed to `put` as (start, length).
  auto eachRun = [f](const GlyphEntry& g, int i, auto put) {
    const uint8_t* src = f->pixels + size_t(g.y + i) * size_t(f->width) + size_t(g.x);
    for (int k = 0; k < g.width;) {
      if (!src[k]) {
        k++;
        continue;
      }
      int e = k;
      while (e < g.width && src[e]) e++;
      put(k, e - k);
      k = e;
    }
  };
  uint64_t total = 0;
  for (int c = 0; c < 256; c++) {
    const GlyphEntry& g = f->glyphs[c];
    if (!usable(g)) continue;
    for (int i = 0; i < g.height; i++) eachRun(g, i, [&total](int, int) { total++; });
  }
  const uint64_t size = sizeof(GlyphRuns) + total * sizeof(GlyphRun);
  f->runs = static_cast<GlyphRuns*>(mem_GetMemEx(size, 16, 0, kTagRuns));
  if (!f->runs) return;
  // Zeroing leaves present at 0 in the keys of skipped codes, which sends them to the pixel loop.
  std::memset(f->runs, 0, size_t(size));
  uint32_t n = 0;
  GlyphRun* out = f->runs->run();
  for (int c = 0; c < 256; c++) {
    // Set before the usable test, so a skipped code gets an empty range and the previous code
    // still finds its end.
    f->runs->first[c] = n;
    const GlyphEntry& g = f->glyphs[c];
    if (!usable(g)) continue;
    f->runs->key[c] = g;
    for (int i = 0; i < g.height; i++)
      eachRun(g, i, [&](int start, int length) {
        out[n++] = GlyphRun{uint8_t(i), uint8_t(start), uint8_t(length), 0};
      });
  }
  // Closes the range of code 255.
  f->runs->first[256] = n;
}

}  // namespace

void font_Clear(HudFont* font) {
  if (font) std::memset(font, 0, sizeof *font);
}

// The palette needs no release of its own, since it lies in the pixel block. Clearing the record
// afterwards makes a second call harmless.
void font_Free(HudFont* font) {
  if (!font) return;
  if (font->pixels) mem_FreeMem(font->pixels);
  if (font->glyphs) mem_FreeMem(font->glyphs);
  if (font->runs) mem_FreeMem(font->runs);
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
  // Codes for which the scan finds no glyph must read as absent.
  std::memset(font->glyphs, 0, 256 * sizeof(GlyphEntry));
  if (font->pixels && font->width > 0 && font->height > 0) scanBands(font);
  // Must follow the scan, which erases marker pixels that would otherwise be recorded as ink.
  buildRuns(font);
}

int font_Adopt(HudFont* font, TexImage8* image, int flags) {
  if (!font || !image || !image->pixels) return 0;
  font_Free(font);
  font->pixels = image->pixels;
  font->palette = image->palette;
  font->width = image->width;
  font->height = image->height;
  // The font now owns the block, so the image lets go of it before its record is reset.
  image->pixels = nullptr;
  image->palette = nullptr;
  tex_ClearPcx(image);
  font->flags = 0;
  if (flags & FONT_HAS_GLYPHS) font_BuildGlyphs(font);
  if (flags & FONT_BLENDED) font_SetBlended(font);
  // Hands the three drawing routines to the surface code as its text hooks; this happens with each
  // adopted font.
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

// Each character counts its width plus one column of spacing, the last one included: widths 5 and
// 7 give 6 + 8 = 14.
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
    // The resolved code is kept, not just the entry, because drawGlyph looks up the runs by it.
    const int code = font->glyphs[*p].present ? *p : 0;
    const GlyphEntry& g = font->glyphs[code];
    // A glyph starting left of the clip is skipped whole, not cut, yet still moves the pen.
    if (pen >= c[0]) {
      // The first glyph that would reach the right edge ends the text. With right = 640 and width
      // 8, a pen at 631 still draws and 632 stops.
      if (pen + g.width >= c[2]) return;
      drawGlyph(font, code, g, int(pen), y, depth, rows, depthRows, c, colour);
    }
    pen += g.width + 1;
  }
}

void font_DrawTextRight(const HudFont* font, int x, int y, int depth, const char* text, uint32_t* const* rows,
                        int32_t* const* depthRows, const int* clip, uint32_t colour) {
  const int64_t left = int64_t(x) - font_TextWidth(font, text);
  // A left edge that does not fit an int draws nothing, as narrowing it would put the text
  // elsewhere.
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
      // Recorded before the width test, so a blank that itself crosses the limit can be the break.
      if (isBlank(*q)) blank = q;
      pos += font->glyphs[static_cast<unsigned char>(*q)].width + 1;
      if (pos > width) break;
    }
    // Counting ends when the text ran out or the line holds no blank to break at; a long word is
    // not split.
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

// Widths above 800 share the 800 images: 1024 loads f_sml800.pcx and f_LG800.pcx, while 640 loads
// the 640 pair.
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
