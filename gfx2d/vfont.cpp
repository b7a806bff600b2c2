// Menu fonts.
#include "gfx2d/vfont.h"

#include <cstring>

#include "core/file.h"
#include "core/mem.h"

namespace {

const char kTagFont[] = "Font";
const char kTagTemp[] = "font temp pcx";
const char kTagPixels[] = "{VMS}FontPixels";

uint32_t g_rand = 1;

// Index 3 counts as ink while glyphs are measured, but the last pass of scanGlyphs clears it, so
// it can enlarge a glyph's box without being drawn.
bool isInk(uint8_t v) { return v == 3 || v > 7; }

// Splits the image into bands, each closed by a row whose column 0 holds index 1, and stores
// glyphs left to right, band by band. That storage order is the character code glyphOf looks up,
// so one extra or missing glyph shifts all later characters.
void scanGlyphs(VFont* f) {
  const int w = f->width, h = f->height;
  const uint8_t* px = f->pixels;
  auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
  int t = 0;
  while (t < h) {
    int e = t;
    while (e < h && at(0, e) != 1) e++;
    if (e >= h) break;  // the last rows have no separator below them
    int start = -1;
    for (int x = 0; x < w && start < 0; x++)
      for (int y = t; y < e; y++)
        if (at(x, y) == 2) {
          start = x;
          break;
        }
    // A band without a marker 2 ends the whole scan, so bands below it are not read. Two separator
    // rows in a row do the same, as the band between them is empty.
    if (start < 0) break;
    auto inkRows = [&](int x, int* top, int* bottom) {
      bool any = false;
      for (int y = t; y < e; y++)
        if (isInk(at(x, y))) {
          if (!any || y < *top) *top = y;
          if (!any || y > *bottom) *bottom = y;
          any = true;
        }
      return any;
    };
    for (int x = start; x < w;) {
      int top = 0, bottom = 0;
      if (!inkRows(x, &top, &bottom)) {
        x++;
        continue;
      }
      // Adjacent ink columns form one glyph and a single column without ink ends it.
      const int x0 = x;
      for (x++; x < w; x++) {
        int ct = 0, cb = 0;
        if (!inkRows(x, &ct, &cb)) break;
        if (ct < top) top = ct;
        if (cb > bottom) bottom = cb;
      }
      if (f->glyphCount < VFONT_MAX_GLYPHS) {
        VFontGlyph& g = f->glyphs[f->glyphCount++];
        g.x0 = x0;
        g.x1 = x - 1;
        g.y0 = top;
        g.y1 = bottom;
        // With the band top at row 20 and the first ink at row 25 the offset is 2; ink starting
        // above row 23 gives a negative offset.
        g.yOffset = top - t - 3;
        g.width = g.x1 - g.x0 + 1;
        g.height = g.y1 - g.y0 + 1;
      }
    }
    t = e + 1;
  }
  // Must follow the scan, which still needs markers 1, 2 and 3. Afterwards they are index 0, which
  // the row blend skips.
  for (size_t i = 0, n = size_t(w) * size_t(h); i < n; i++)
    if (f->pixels[i] <= 7) f->pixels[i] = 0;
}

const VFontGlyph* glyphOf(const VFont* f, unsigned char c) { return &f->glyphs[c]; }

void drawText(const VFont* f, const char* text, int x, int y, uint32_t colour, bool jitter, int jx, int jy) {
  if (!f || !f->pixels || !text) return;
  int64_t pen = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    const VFontGlyph* g = glyphOf(f, *p);
    int64_t cx = pen, cy = y;
    if (jitter) {
      // The offset runs from -jx to jx - 1, so 3 gives -3 to 2. Zero is skipped because it would
      // be a modulo by zero. Only cx moves, so the pen keeps its normal spacing.
      if (jx) cx += vfont_Rand() % (2 * int64_t(jx)) - jx;
      if (jy) cy += vfont_Rand() % (2 * int64_t(jy)) - jy;
    }
    cy += g->yOffset;
    // Everything past the right of the screen is invisible.
    if (cx >= VBLIT_W && !jitter) break;
    for (int r = 0; r < g->height; r++) {
      const int64_t sy = cy + r;
      if (sy < 0 || sy >= VBLIT_H) continue;
      const uint8_t* src = f->pixels + size_t(g->y0 + r) * size_t(f->width) + size_t(g->x0);
      VBLIT_BLENDINDEXROW(cx, int(sy), src, g->width, f->palette, colour);
    }
    pen += g->width + 2;
    // Bounds the pen for very long strings; jittered text has no other early stop.
    if (pen > (int64_t(1) << 30)) break;
  }
}

}  // namespace

void vfont_SeedRand(uint32_t seed) { g_rand = seed; }

// Unsigned wrap-around is part of the sequence. From seed 1 the state becomes 2745024 and the
// first result is 41.
int vfont_Rand() {
  g_rand = g_rand * 214013u + 2531011u;
  return int((g_rand >> 16) & 0x7FFF);
}

VFont* VFONT_PARSEFONT(const uint8_t* data, size_t size) {
  VFont* f = nullptr;
  if (!VMM_GETMEM(&f, sizeof(VFont), kTagFont)) return nullptr;
  BMImage im{};
  if (!VBLIT_PCXPALETTE(data, size, f->palette) || !VBLIT_DECODEPCX(data, size, kTagPixels, &im)) {
    VBLIT_FREEIMAGE(&im);
    VMM_FREEMEM(&f);
    return nullptr;
  }
  // The font keeps the indexes; the menu palette block is not needed.
  VMM_FREEMEM(&im.palette);
  // The pixel buffer now belongs to the font, so im is not freed here; VFONT_FREEFONT releases it.
  f->pixels = static_cast<uint8_t*>(im.pixels);
  f->width = im.width;
  f->height = im.height;
  scanGlyphs(f);
  return f;
}

VFont* VFONT_LOADFONT(const char* fileName) {
  if (!fileName || !file_Exists(fileName)) return nullptr;
  const int64_t n = file_RawLoaderEx(fileName, nullptr);
  if (n <= 0) return nullptr;
  uint8_t* buf = nullptr;
  if (!VMM_GETMEM(&buf, uint64_t(n), kTagTemp)) return nullptr;
  VFont* f = nullptr;
  // The first call, without a buffer, gave the size; a read returning a different count leaves the
  // result null.
  if (file_RawLoaderEx(fileName, buf) == n) f = VFONT_PARSEFONT(buf, size_t(n));
  VMM_FREEMEM(&buf);
  return f;
}

void VFONT_FREEFONT(VFont* font) {
  if (!font) return;
  // Goes first, because the pointer is stored inside the block freed next.
  VMM_FREEMEM(&font->pixels);
  VMM_FREEMEM(&font);
}

void FONT_BLITTEXT(const VFont* font, const char* text, int x, int y, uint32_t colour) {
  drawText(font, text, x, y, colour, false, 0, 0);
}

// Uses the same advance as drawText, so the gap after the last character is included: glyphs 5 and
// 7 wide measure 16. A null font or text measures 0 by 0.
void VFONT_GETMETRIX(const VFont* font, const char* text, int* width, int* height) {
  int64_t w = 0;
  int h = 0;
  if (font && text)
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
      const VFontGlyph* g = glyphOf(font, *p);
      w += g->width + 2;
      if (g->height > h) h = g->height;
    }
  if (width) *width = int(w > INT32_MAX ? INT32_MAX : w);
  if (height) *height = h;
}

int VFONT_TEXTWIDTH(const VFont* font, const char* text) {
  int w = 0;
  VFONT_GETMETRIX(font, text, &w, nullptr);
  return w;
}

void VFONT_BLITTEXTALIGN(const VFont* font, const char* text, int x, int y, uint32_t colour, int mode) {
  const int w = VFONT_TEXTWIDTH(font, text);
  if (mode == 2) x -= w;
  else if (mode == 4) x -= w / 2;
  FONT_BLITTEXT(font, text, x, y, colour);
}

void VFONT_BLITTEXTALIGNBOX(const VFont* font, const char* text, const VRect& box, uint32_t colour, int mode) {
  int w = 0, h = 0;
  VFONT_GETMETRIX(font, text, &w, &h);
  int x = box.left;
  if (mode == 2) x = box.right - w;
  else if (mode == 4) x = box.left + (box.right - box.left - w) / 2;
  // The shift rounds down where the division above rounds toward zero: text 3 rows taller than the
  // box starts 2 rows above it.
  const int y = box.top + ((box.bottom - box.top - h) >> 1);
  FONT_BLITTEXT(font, text, x, y, colour);
}

void VFONT_BLITTEXTJITTER(const VFont* font, const char* text, int x, int y, uint32_t colour, uint32_t seed,
                          int jitterX, int jitterY) {
  // Reseeding on each call repeats the same offsets for the same text and seed, and also restarts
  // the sequence for other users of vfont_Rand.
  vfont_SeedRand(seed);
  drawText(font, text, x, y, colour, true, jitterX, jitterY);
}
