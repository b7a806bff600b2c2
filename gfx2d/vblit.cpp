// The menus' drawing screen and its image blits.
#include "gfx2d/vblit.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "gfx2d/jpg/jpg.h"
#include "gfx2d/tex.h"

namespace {

// Draws the menus into one shared 32-bit screen buffer and loads, converts and tiles the images
// for it. The screen record and the clip rectangle are module-wide state, so a buffer has to be
// set before drawing shows any effect. Loaders fill a BMImage with VMM blocks that VBLIT_FREEIMAGE
// gives back. Blits work out the visible part with place and then copy, key or blend it row by
// row. Whole-image blits are cut to the screen alone, while lines, fills and 32-bit strip frames
// also obey the clip rectangle.
struct Clip {
  int left, right, top, bottom;
};

// The pixel buffer is borrowed: replacing or clearing the screen does not free it.
BMImage g_screen;
Clip g_clip;
void (*g_present)() = nullptr;

// Block tags are kept by pointer, so they are literals, never file names.
const char kTagPixels[] = "{VMS}ImagePixels";
const char kTagPalette[] = "{VMS}ImagePalette";
const char kTagTemp[] = "{VMS}TempPcx";
const char kTag32[] = "{VMS}32BitImage";
const char kTagJpeg[] = "JPEG IMAGE";
const char kTagTga[] = "{VMS}TgaImage";
const char kTagTile[] = "BlahDeBlah";

// Makes no checks, so callers first ensure that a buffer is set and that y lies on the screen.
uint32_t* screenRow(int y) { return static_cast<uint32_t*>(g_screen.pixels) + size_t(y) * VBLIT_W; }

bool onScreen(int x, int y) { return x >= 0 && x < VBLIT_W && y >= 0 && y < VBLIT_H; }

bool inClip(int x, int y) {
  return x >= g_clip.left && x <= g_clip.right && y >= g_clip.top && y <= g_clip.bottom;
}

// The clip rectangle inside the screen.
Clip screenClip() {
  // A clip rectangle lying wholly off the screen comes out with left > right or top > bottom,
  // which place and clipLine reject as empty.
  Clip c = g_clip;
  if (c.left < 0) c.left = 0;
  if (c.top < 0) c.top = 0;
  if (c.right > VBLIT_W - 1) c.right = VBLIT_W - 1;
  if (c.bottom > VBLIT_H - 1) c.bottom = VBLIT_H - 1;
  return c;
}

constexpr Clip kWholeScreen{0, VBLIT_W - 1, 0, VBLIT_H - 1};

// The mask removes the bit that each byte's shift pushes into its lower neighbour: 0x00030100
// becomes 0x00010000. Two halved pixels can be added without a carry, as 127 + 127 is 254.
uint32_t halfPixel(uint32_t v) { return (v >> 1) & 0x7F7F7F7Fu; }

bool validImage(const BMImage* im) {
  return im && im->pixels && im->width > 0 && im->height > 0 &&
         ((im->bpp == 8 && im->palette) || im->bpp == 32);
}

// A source rectangle placed at (x, y) and cut to a clip rectangle.
struct Blit {
  int sx, sy;  // first source column and row
  int dx, dy;  // first screen column and row
  int w, h;
};

// 64-bit sums keep x + w from overflowing. With x = -10, w = 50 and a clip from 0, the result is
// sx = 10, dx = 0, w = 40. On false, b is left unset and must not be used.
bool place(int64_t x, int64_t y, int w, int h, const Clip& c, Blit* b) {
  int64_t x0 = x, y0 = y, x1 = x + w - 1, y1 = y + h - 1;
  if (x0 < c.left) x0 = c.left;
  if (y0 < c.top) y0 = c.top;
  if (x1 > c.right) x1 = c.right;
  if (y1 > c.bottom) y1 = c.bottom;
  if (w <= 0 || h <= 0 || x0 > x1 || y0 > y1) return false;
  b->sx = int(x0 - x);
  b->sy = int(y0 - y);
  b->dx = int(x0);
  b->dy = int(y0);
  b->w = int(x1 - x0 + 1);
  b->h = int(y1 - y0 + 1);
  return true;
}

// Keeps the low 23 bits, so a small negative y becomes a huge one: -1 turns into 8388607. Such an
// image falls below the screen and is not drawn, instead of losing its top rows.
int maskY(int y) { return y & 0x7FFFFF; }

// Opaque copies each pixel, Key skips index 0 or black, Frame32 skips zero alpha, and Half skips
// black and averages the rest with the screen. For 8-bit images the three modes other than Opaque
// act alike: index 0 is skipped.
enum class Mode { Opaque, Key, Frame32, Half };

// Draws rows [row0, row0 + rows) of an image at (x, y) within the clip.
bool blitRows(int x, int y, const BMImage* im, int row0, int rows, const Clip& c, Mode mode) {
  Blit b;
  if (!g_screen.pixels || !place(x, y, im->width, rows, c, &b)) return false;
  for (int r = 0; r < b.h; r++) {
    uint32_t* d = screenRow(b.dy + r) + b.dx;
    // The source row adds the strip frame's first row to the rows cut off at the top; the stride
    // is the full image width.
    const size_t srow = size_t(row0 + b.sy + r) * size_t(im->width) + size_t(b.sx);
    if (im->bpp == 8) {
      const uint8_t* s = static_cast<const uint8_t*>(im->pixels) + srow;
      for (int k = 0; k < b.w; k++)
        if (mode == Mode::Opaque || s[k]) d[k] = im->palette[s[k]];
    } else if (mode == Mode::Opaque) {
      std::memcpy(d, static_cast<const uint32_t*>(im->pixels) + srow, size_t(b.w) * 4);
    } else {
      const uint32_t* s = static_cast<const uint32_t*>(im->pixels) + srow;
      for (int k = 0; k < b.w; k++) {
        const uint32_t v = s[k];
        switch (mode) {
          case Mode::Opaque: break;
          // The alpha byte is ignored, so 0xFF000000 counts as transparent here but is drawn in
          // Frame32 mode.
          case Mode::Key: if (v & 0xFFFFFF) d[k] = v; break;
          case Mode::Frame32: if (v >> 24) d[k] = v; break;
          case Mode::Half:
            // The source half loses its alpha byte: 0xFF804020 contributes 0x00402010. The top
            // byte of the result is therefore just half of the screen's.
            if (v & 0xFFFFFF) d[k] = ((v >> 1) & 0x7F7F7F) + halfPixel(d[k]);
            break;
        }
      }
    }
  }
  return true;
}

// Frame geometry of a strip: false for a bad count or index.
bool frameRows(const BMImage* im, int frame, int count, int* row0, int* rows) {
  // Frame heights round down: 100 rows in 3 frames give 33 each, frame 2 starts at row 66 and row
  // 99 belongs to no frame. More frames than rows gives a height of 0 and thus false.
  if (count <= 0 || frame < 0 || frame >= count) return false;
  *rows = im->height / count;
  *row0 = frame * *rows;
  return *rows > 0;
}

// Only forgets the pointers; blocks an image owns must be freed first or they are lost.
void clearImage(BMImage* im) { std::memset(im, 0, sizeof *im); }

// Outcode clipping of a line to a rectangle, integer intersections.
bool clipLine(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int64_t l, int64_t t, int64_t r,
              int64_t b) {
  if (l > r || t > b) return false;
  auto code = [&](int64_t x, int64_t y) {
    return (x < l ? 1 : 0) | (x > r ? 2 : 0) | (y < t ? 4 : 0) | (y > b ? 8 : 0);
  };
  for (int guard = 0; guard < 8; guard++) {
    int c1 = code(x1, y1), c2 = code(x2, y2);
    if (!(c1 | c2)) return true;
    // Both ends lie beyond the same edge, so no part of the line can be inside.
    if (c1 & c2) return false;
    // The chosen end is outside an edge that the other end is not outside of, so the two differ on
    // that axis and the divisions below cannot be by zero. For (-10,0) to (10,20) and a left edge
    // of 0 the first end moves to (0,10).
    const int c = c1 ? c1 : c2;
    int64_t x, y;
    // Two spans of up to 2^32 each: their product needs more than 64 bits;
    // the quotient is back within the first span.
    using i128 = __int128;
    if (c & 1) { x = l; y = y1 + int64_t(i128(y2 - y1) * (l - x1) / (x2 - x1)); }
    else if (c & 2) { x = r; y = y1 + int64_t(i128(y2 - y1) * (r - x1) / (x2 - x1)); }
    else if (c & 4) { y = t; x = x1 + int64_t(i128(x2 - x1) * (t - y1) / (y2 - y1)); }
    else { y = b; x = x1 + int64_t(i128(x2 - x1) * (b - y1) / (y2 - y1)); }
    if (c == c1) { x1 = x; y1 = y; } else { x2 = x; y2 = y; }
  }
  // The pass count is bounded, so the ends are tested once more rather than assumed to be inside.
  return code(x1, y1) == 0 && code(x2, y2) == 0;
}

template <class Plot>
void stepLine(int x1, int y1, int x2, int y2, Plot plot) {
  const int dx = x2 - x1, dy = y2 - y1;
  // A line without length draws nothing, including one that clipping has shrunk to a single point.
  if (!dx && !dy) return;
  const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx >= ady) {
    // Ordering the ends lets the loop count upward; both coordinates swap together so that the
    // slope is kept.
    if (x1 > x2) { std::swap(x1, x2); std::swap(y1, y2); }
    const int64_t step = (int64_t(y2) - y1) * 65536 / (x2 - x1);
    // Starting half a pixel up makes the 16.16 shift round to nearest. From (0,0) to (4,2) the
    // step is 32768 and the rows are 0, 1, 1, 2, 2.
    int64_t m = int64_t(y1) * 65536 + 0x8000;
    for (int x = x1; x <= x2; x++, m += step) plot(x, int(m >> 16));
  } else {
    if (y1 > y2) { std::swap(x1, x2); std::swap(y1, y2); }
    const int64_t step = (int64_t(x2) - x1) * 65536 / (y2 - y1);
    int64_t m = int64_t(x1) * 65536 + 0x8000;
    for (int y = y1; y <= y2; y++, m += step) plot(int(m >> 16), y);
  }
}

// Corners of a fill clamped into the clip rectangle (right and bottom excluded).
bool fillBox(int x1, int y1, int x2, int y2, int* l, int* t, int* r, int* b) {
  if (!g_screen.pixels) return false;
  const Clip c = screenClip();
  // The upper limit passed in is the inclusive clip edge plus one, since the box excludes its
  // right and bottom; otherwise the last clip column and row could not be filled.
  auto clampTo = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  *l = clampTo(x1, c.left, c.right + 1);
  *r = clampTo(x2, c.left, c.right + 1);
  *t = clampTo(y1, c.top, c.bottom + 1);
  *b = clampTo(y2, c.top, c.bottom + 1);
  return *l < *r && *t < *b;
}

}  // namespace

// ---------------------------------------------------------------- screen

void VBLIT_SETSCREEN(uint32_t* pixels) {
  // Setting the screen also resets the clip rectangle, so a narrower clip has to be set
  // afterwards.
  g_screen = BMImage{VBLIT_W, VBLIT_H, nullptr, 32, pixels};
  g_clip = kWholeScreen;
}

// Swaps the buffer alone; size fields and clip rectangle stay as they were.
void VBLIT_SETSURFACE(uint32_t* pixels) { g_screen.pixels = pixels; }

void VBLIT_CLEARSCREEN() {
  clearImage(&g_screen);
  // Right and bottom below left and top make an empty clip. If VBLIT_SETSURFACE alone supplies a
  // buffer later, clipped drawing stays off until a clip is set, while blits cut to the whole
  // screen work again.
  g_clip = Clip{0, -1, 0, -1};
}

// Stored without checks; users of the clip limit it to the screen themselves. The arguments come
// in a different order from the fields of Clip.
void VBLIT_SETCLIP(int left, int top, int right, int bottom) { g_clip = Clip{left, right, top, bottom}; }

const BMImage* VBLIT_GETSCREEN() { return &g_screen; }

void VBLIT_SETPRESENTHOOK(void (*present)()) { g_present = present; }

void VBLIT_PRESENT() {
  if (g_present) g_present();
}

// ---------------------------------------------------------------- pixels

uint32_t VBLIT_BLEND(uint32_t o, uint32_t n, int a) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const int ob = int(o >> sh) & 0xFF, nb = int(n >> sh) & 0xFF;
    // The weight a counts in 128ths: old 200, new 100 and a = 64 give 200 - 50 = 150, and 128
    // gives the new value exactly. The alpha byte is blended like the colour bytes.
    int v = ob + ((a * (nb - ob)) >> 7);
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= uint32_t(v) << sh;
  }
  return out;
}

void VBLIT_BLENDROWSCALAR(uint32_t* dst, const uint32_t* src, int n, int a) {
  for (int i = 0; i < n; i++) dst[i] = VBLIT_BLEND(dst[i], src[i], a);
}

// The weight must not exceed 128 here: 129 * 255 is 32895, which no longer fits a signed 16-bit
// lane, so the result would differ from the scalar routine.
void VBLIT_BLENDROW(uint32_t* dst, const uint32_t* src, int n, int a) {
#if defined(__SSE2__)
  // 16-bit lanes: a * (new - old) stays within +-32640 and the arithmetic
  // shift rounds toward minus infinity as the scalar code does.
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi16(int16_t(a));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Bytes are widened to 16 bits because the differences can be negative; the pack at the end
    // clamps them to 0..255 again.
    __m128i lo = _mm_unpacklo_epi8(o, zero), hi = _mm_unpackhi_epi8(o, zero);
    const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), lo);
    const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(s, zero), hi);
    lo = _mm_add_epi16(lo, _mm_srai_epi16(_mm_mullo_epi16(dlo, alpha), 7));
    hi = _mm_add_epi16(hi, _mm_srai_epi16(_mm_mullo_epi16(dhi, alpha), 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  // Handles the last 0 to 3 pixels that do not fill a vector.
  VBLIT_BLENDROWSCALAR(dst + i, src + i, n - i, a);
#else
  VBLIT_BLENDROWSCALAR(dst, src, n, a);
#endif
}

void VBLIT_PUTPIXEL(int x, int y, uint32_t colour) {
  // Both tests are needed because the clip rectangle may reach beyond the screen.
  if (g_screen.pixels && onScreen(x, y) && inClip(x, y)) screenRow(y)[x] = colour;
}

// Ignores the clip rectangle; only the screen edges limit it.
void VBLIT_PUTPIXELSCREEN(int x, int y, uint32_t colour) {
  if (g_screen.pixels && onScreen(x, y)) screenRow(y)[x] = colour;
}

void VBLIT_GETPIXEL(int x, int y, uint32_t* out) {
  if (!out) return;
  *out = g_screen.pixels && onScreen(x, y) ? screenRow(y)[x] : 0;
}

void VBLIT_BLENDPIXEL(int x, int y, uint32_t colour, uint32_t alphaWord) {
  if (!g_screen.pixels || !onScreen(x, y) || !inClip(x, y)) return;
  // The weight is the upper seven bits of the third byte of alphaWord, so 0x00FF0000 gives 127.
  // Full strength thus stops just short of the colour: white over black ends at 253.
  uint32_t* p = screenRow(y) + x;
  *p = VBLIT_BLEND(*p, colour, int((alphaWord >> 17) & 0x7F));
}

void VBLIT_BLENDINDEXROW(int64_t x, int y, const uint8_t* indexes, int n, const uint32_t* palette, uint32_t colour) {
  if (!g_screen.pixels || !indexes || n <= 0 || y < 0 || y >= VBLIT_H || y < g_clip.top || y > g_clip.bottom) return;
  const int64_t left = std::max<int64_t>(0, g_clip.left), right = std::min<int64_t>(VBLIT_W - 1, g_clip.right);
  // Inclusive range of the indexes that are visible. With x = -3, n = 10 and the clip starting at
  // 0, indexes 3 to 9 land on columns 0 to 6; if nothing is visible k0 exceeds k1 and the loop
  // does not run.
  const int64_t k0 = std::max<int64_t>(0, left - x), k1 = std::min<int64_t>(n - 1, right - x);
  uint32_t* p = screenRow(y);
#if defined(__SSE2__)
  // The alpha is at most 127, so every byte lands between the old and the
  // new value: the 16-bit lanes never saturate and give VBLIT_BLEND exactly.
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(colour)), zero);
  // Index 0 leaves the screen alone. For other indexes the palette entry supplies only the weight,
  // and the colour comes from the argument.
  for (int64_t k = k0; k <= k1; k++)
    if (const uint8_t i = indexes[k]) {
      uint32_t& d = p[x + k];
      const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(d)), zero);
      const __m128i a = _mm_set1_epi16(int16_t((palette[i] >> 17) & 0x7F));
      const __m128i v = _mm_add_epi16(d16, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c16, d16), a), 7));
      d = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, zero)));
    }
#else
  for (int64_t k = k0; k <= k1; k++)
    if (const uint8_t i = indexes[k]) {
      uint32_t& d = p[x + k];
      d = VBLIT_BLEND(d, colour, int((palette[i] >> 17) & 0x7F));
    }
#endif
}

// Right and bottom are excluded: x1 = 5 and x2 = 8 fill columns 5, 6 and 7.
void VBLIT_FILLRECT(int x1, int y1, int x2, int y2, uint32_t colour) {
  int l, t, r, b;
  if (!fillBox(x1, y1, x2, y2, &l, &t, &r, &b)) return;
  for (int y = t; y < b; y++) {
    uint32_t* row = screenRow(y);
    for (int x = l; x < r; x++) row[x] = colour;
  }
}

void VBLIT_TINTRECT(int x1, int y1, int x2, int y2, uint32_t colour) {
  int l, t, r, b;
  if (!fillBox(x1, y1, x2, y2, &l, &t, &r, &b)) return;
  // The colour is halved once up front; each screen pixel then becomes the average of itself and
  // the colour, rounded down per part.
  const uint32_t hc = halfPixel(colour);
  for (int y = t; y < b; y++) {
    uint32_t* row = screenRow(y);
    for (int x = l; x < r; x++) row[x] = halfPixel(row[x]) + hc;
  }
}

void VBLIT_DRAWLINE(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!g_screen.pixels) return;
  int64_t a = x1, b = y1, c = x2, d = y2;
  const Clip k = screenClip();
  // Only the screen's left and top and the clip's right and bottom cut the line here. The clip's
  // left and top are enforced per pixel by VBLIT_PUTPIXEL.
  if (!clipLine(a, b, c, d, 0, 0, k.right, k.bottom)) return;
  stepLine(int(a), int(b), int(c), int(d), [colour](int x, int y) { VBLIT_PUTPIXEL(x, y, colour); });
}

void VBLIT_DRAWSHADELINE(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!g_screen.pixels) return;
  const Clip k = screenClip();
  int64_t a = x1, b = y1, c = x2, d = y2;
  // The line is cut to all four clip edges first, which is why the plot below can write without
  // testing.
  if (!clipLine(a, b, c, d, k.left, k.top, k.right, k.bottom)) return;
  // The result is half plus a quarter of the old pixel plus a quarter of the colour: old 200 and
  // colour 100 give 100 + 50 + 25 = 175. The parts sum to at most 253, so no byte carries into the
  // next.
  const uint32_t q = (colour >> 2) & 0x3F3F3F3Fu;
  stepLine(int(a), int(b), int(c), int(d), [q](int x, int y) {
    uint32_t* p = screenRow(y) + x;
    *p = halfPixel(*p) + ((*p >> 2) & 0x3F3F3F3Fu) + q;
  });
}

// Both corners are part of the outline, unlike in VBLIT_FILLRECT, where x2 and y2 lie just
// outside.
void VBLIT_DRAWRECT(int x1, int y1, int x2, int y2, uint32_t colour) {
  VBLIT_DRAWLINE(x1, y1, x2, y1, colour);
  VBLIT_DRAWLINE(x1, y2, x2, y2, colour);
  VBLIT_DRAWLINE(x1, y1, x1, y2, colour);
  VBLIT_DRAWLINE(x2, y1, x2, y2, colour);
}

void VBLIT_DRAWSHADERECT(int x1, int y1, int x2, int y2, uint32_t colour) {
  VBLIT_DRAWSHADELINE(x1, y1, x2, y1, colour);
  VBLIT_DRAWSHADELINE(x1, y2, x2, y2, colour);
  VBLIT_DRAWSHADELINE(x1, y1, x1, y2, colour);
  VBLIT_DRAWSHADELINE(x2, y1, x2, y2, colour);
}

// ---------------------------------------------------------------- loaders

bool VBLIT_PCXPALETTE(const uint8_t* data, size_t size, uint32_t out[256]) {
  if (!data || size < 128 + 769) return false;
  const uint8_t* p = data + size - 768;
  for (int i = 0; i < 256; i++) out[i] = uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2];
  return true;
}

int VBLIT_DECODEPCX(const uint8_t* data, size_t size, const char* tag, BMImage* image) {
  if (!image) return 0;
  // The old image goes before the data is checked, so a failed decode leaves an empty record. The
  // record must therefore hold valid or zero pointers on entry.
  VBLIT_FREEIMAGE(image);
  if (!tag || !data || size < 128 + 769) return 0;
  // Only 8-bit single-plane images: other layouts would be read as indexes
  // or as 32-bit words past the decoded bytes.
  if (data[3] != 8 || data[65] != 1) return 0;
  // The width is the stored bytes per line, padding included: 5 pixels padded to 6 give an image 6
  // wide. This lets the rows be decoded as one continuous stream.
  const int w = rd_u16le(data + 66);
  const int h = int(rd_u16le(data + 10)) - int(rd_u16le(data + 6)) + 1;
  if (w <= 0 || h <= 0 || int64_t(w) * h > TEX_MAX_PIXELS) return 0;
  uint32_t pal[256];
  VBLIT_PCXPALETTE(data, size, pal);
  uint8_t* px = nullptr;
  if (!VMM_GETMEM(&px, uint64_t(w) * uint64_t(h), kTagPixels)) return 0;
  uint32_t* palette = nullptr;
  if (!VMM_GETMEM(&palette, 1024, kTagPalette)) {
    // The pixel block is not yet in the record, so it has to be released here or it would leak.
    VMM_FREEMEM(&px);
    return 0;
  }
  // One run-length stream over the whole image; a run never passes its end.
  const size_t n = size_t(w) * size_t(h);
  size_t o = 0;
  for (size_t i = 128; i < size && o < n;) {
    uint8_t b = data[i++];
    size_t run = 1;
    if (b >= 192) {
      run = size_t(b - 192);
      if (i >= size) break;
      b = data[i++];
    }
    for (; run && o < n; run--) px[o++] = b;
  }
  // Entry 0 is fully zero and marks transparent pixels; the others get full alpha, so a black
  // entry stays distinct from transparency.
  palette[0] = 0;
  for (int i = 1; i < 256; i++) palette[i] = 0xFF000000u | pal[i];
  // The record is filled in after the last step that can fail, so it holds either a complete image
  // or nothing.
  image->width = w;
  image->height = h;
  image->bpp = 8;
  image->pixels = px;
  image->palette = palette;
  return 1;
}

namespace {

// The whole file in a slot block; nullptr when missing, short or no memory.
uint8_t* loadFile(const char* fileName, const char* tag, size_t* size) {
  if (!fileName || !file_Exists(fileName)) return nullptr;
  const int64_t n = file_RawLoaderEx(fileName, nullptr);
  // An empty file counts as a failure here. On success the caller owns the block and frees it.
  if (n <= 0) return nullptr;
  uint8_t* buf = nullptr;
  if (!VMM_GETMEM(&buf, uint64_t(n), tag)) return nullptr;
  if (file_RawLoaderEx(fileName, buf) != n) {
    VMM_FREEMEM(&buf);
    return nullptr;
  }
  *size = size_t(n);
  return buf;
}

}  // namespace

int VBLIT_LOADPCX(const char* tag, const char* fileName, BMImage* image) {
  if (!image) return 0;
  // Unlike tex_LoadPcx, this drops the previous image even when the new file turns out to be
  // missing.
  VBLIT_FREEIMAGE(image);
  if (!tag || !fileName) return 0;
  size_t size = 0;
  uint8_t* buf = loadFile(fileName, kTagTemp, &size);
  if (!buf) return 0;
  const int ok = VBLIT_DECODEPCX(buf, size, tag, image);
  VMM_FREEMEM(&buf);
  return ok;
}

int VBLIT_LOADPCX32(const char* tag, const char* fileName, BMImage* image) {
  if (!VBLIT_LOADPCX(tag, fileName, image)) return 0;
  uint32_t* out = nullptr;
  const size_t n = size_t(image->width) * size_t(image->height);
  if (!VMM_GETMEM(&out, uint64_t(n) * 4, kTag32)) {
    VBLIT_FREEIMAGE(image);
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(image->pixels);
  // Index 0 becomes a zero word, so both the black key and the zero-alpha test skip it. A black
  // from another index is 0xFF000000, which only the alpha test draws.
  for (size_t i = 0; i < n; i++) out[i] = in[i] ? image->palette[in[i]] : 0;
  // The index and palette blocks can go only now, as the conversion above reads both.
  VMM_FREEMEM(&image->pixels);
  VMM_FREEMEM(&image->palette);
  image->pixels = out;
  image->bpp = 32;
  return 1;
}

int VBLIT_LOADJPG(const char* tag, const char* fileName, BMImage* image) {
  if (!image) return 0;
  VBLIT_FREEIMAGE(image);
  if (!tag || !fileName || !file_Exists(fileName)) return 0;
  const int64_t n = file_RawLoaderEx(fileName, nullptr);
  // The decoder takes a 32-bit length, so longer files are refused before the cast.
  if (n <= 0 || n > INT32_MAX) return 0;
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(n)));
  if (!buf) return 0;
  int ok = 0;
  int32_t w = 0, h = 0;
  if (file_RawLoaderEx(fileName, buf) == n && jpg_GetDimensions(buf, int32_t(n), &w, &h) && w > 0 && h > 0 &&
      int64_t(w) * h <= TEX_MAX_PIXELS) {
    uint32_t* px = nullptr;
    if (VMM_GETMEM(&px, uint64_t(w) * uint64_t(h) * 4, kTagJpeg)) {
      // The decoder gets copies of the sizes because it may change them. The picture is accepted
      // only when they still match the dimensions the block was allocated for.
      int32_t ww = w, hh = h;
      uint32_t* dst = px;
      if (jpg_JPGToRGB(buf, int32_t(n), &ww, &hh, &dst, 0) && ww == w && hh == h) {
        image->width = w;
        image->height = h;
        image->bpp = 32;
        image->pixels = px;
        ok = 1;
      } else {
        VMM_FREEMEM(&px);
      }
    }
  }
  std::free(buf);
  return ok;
}

int VBLIT_LOADTGA(const char* tag, const char* fileName, BMImage* image) {
  if (!image) return 0;
  VBLIT_FREEIMAGE(image);
  if (!tag || !fileName) return 0;
  TexImage32 tex;
  // Needed before the load: tex_LoadTga frees the record's old pixels, and an unset pointer would
  // be freed as if it were a block.
  tex_ClearTga(&tex);
  int ok = 0;
  if (tex_LoadTga(&tex, fileName) == TEX_OK) {
    uint32_t* px = nullptr;
    const size_t n = size_t(tex.width) * size_t(tex.height);
    if (VMM_GETMEM(&px, uint64_t(n) * 4, kTagTga)) {
      // The TGA loader's block comes from a different allocator, so the pixels are copied into a
      // VMM block that VBLIT_FREEIMAGE can release.
      std::memcpy(px, tex.pixels, n * 4);
      image->width = tex.width;
      image->height = tex.height;
      image->bpp = 32;
      image->pixels = px;
      ok = 1;
    }
  }
  // Runs on success and failure alike, since the pixels were copied and the temporary record still
  // owns its block.
  tex_FreeTga(&tex);
  return ok;
}

void VBLIT_FREEIMAGE(BMImage* image) {
  if (!image) return;
  VMM_FREEMEM(&image->palette);
  VMM_FREEMEM(&image->pixels);
  clearImage(image);
}

int VBLIT_TILEIMAGE(BMImage* image, int n, int flags) {
  if (!image || !image->pixels || n < 2 || n > 16 || !(flags & 0xFF)) return 0;
  const bool across = flags & 1, down = flags & 2;
  // Repeating in either direction is limited to 2 to 4 copies, although n up to 16 passes the
  // first test.
  if (n >= 5 && (across || down)) return 0;
  // Other bits in the low byte of flags count as success and leave the image unchanged.
  if (!across && !down) return 1;
  if (image->width <= 0 || image->height <= 0 || (image->bpp != 8 && image->bpp != 32)) return 0;
  const size_t bpp = image->bpp / 8;
  const int w = image->width, h = image->height;
  // A 64 x 32 image with n = 3 and both direction bits becomes 192 x 96.
  const int nw = across ? w * n : w, nh = down ? h * n : h;
  uint8_t* out = nullptr;
  if (!VMM_GETMEM(&out, uint64_t(nw) * uint64_t(nh) * bpp, kTagTile)) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(image->pixels);
  // The source row wraps with y % h, and each output row is made of nw / w copies of it side by
  // side.
  for (int y = 0; y < nh; y++)
    for (int k = 0; k < nw / w; k++)
      std::memcpy(out + (size_t(y) * nw + size_t(k) * w) * bpp, in + size_t(y % h) * w * bpp, size_t(w) * bpp);
  // The old pixels are freed only after the copy, so an allocation failure leaves the image
  // intact. The palette is kept, since the tiled pixels hold the same indexes.
  VMM_FREEMEM(&image->pixels);
  image->pixels = out;
  image->width = nw;
  image->height = nh;
  return 1;
}

// ---------------------------------------------------------------- blits

int VBLIT_BLITIMAGE(int x, int y, const BMImage* image) {
  // 0 means an unusable image. A usable one returns 1 even if it lies off the screen or no buffer
  // is set.
  if (!validImage(image)) return 0;
  blitRows(x, maskY(y), image, 0, image->height, kWholeScreen, Mode::Opaque);
  return 1;
}

int VBLIT_BLITIMAGEKEY(int x, int y, const BMImage* image) {
  if (!validImage(image)) return 0;
  blitRows(x, maskY(y), image, 0, image->height, kWholeScreen, Mode::Key);
  return 1;
}

// The clip rectangle is not consulted; the image is cut to the screen alone.
int VBLIT_BLITIMAGEKEYCLIP(int x, int y, const BMImage* image) { return VBLIT_BLITIMAGEKEY(x, y, image); }

// Takes the frame before the count, the reverse of VBLIT_BLITIMAGEFRAME. It also returns 0 when no
// part of the frame is visible.
int VBLIT_BLITFRAME8(int x, int y, int frame, int frameCount, const BMImage* image) {
  int row0, rows;
  if (!validImage(image) || image->bpp != 8 || !frameRows(image, frame, frameCount, &row0, &rows)) return 0;
  return blitRows(x, maskY(y), image, row0, rows, kWholeScreen, Mode::Key) ? 1 : 0;
}

namespace {

int frameBlit(int x, int y, int frameCount, int frame, const BMImage* image, Mode mode32) {
  int row0, rows;
  if (!validImage(image) || !frameRows(image, frame, frameCount, &row0, &rows)) return 0;
  // 8-bit strips ignore both the requested mode and the clip rectangle; those apply to 32-bit
  // strips only.
  if (image->bpp == 8) return blitRows(x, maskY(y), image, row0, rows, kWholeScreen, Mode::Key) ? 1 : 0;
  const Clip c = screenClip();
  return blitRows(x, maskY(y), image, row0, rows, c, mode32) ? 1 : 0;
}

}  // namespace

int VBLIT_BLITIMAGEFRAME(int x, int y, int frameCount, int frame, const BMImage* image) {
  return frameBlit(x, y, frameCount, frame, image, Mode::Frame32);
}

int VBLIT_BLITIMAGEFRAMEHALF(int x, int y, int frameCount, int frame, const BMImage* image) {
  return frameBlit(x, y, frameCount, frame, image, Mode::Half);
}

int VBLIT_BLITREGION(int dstX, int dstY, int srcX, int srcY, int width, int height, const BMImage* image) {
  if (!validImage(image) || image->bpp != 32 || !g_screen.pixels) return 0;
  int64_t w = width < image->width ? width : image->width;
  int64_t h = height < image->height ? height : image->height;
  int64_t sx = srcX, sy = srcY, dx = dstX, dy = maskY(dstY);
  // The source rectangle is cut to the image first.
  if (sx < 0) { w += sx; dx -= sx; sx = 0; }
  // Cutting the source at its top moves the target down equally: srcY = -4, h = 20 and dy = 10
  // become sy = 0, h = 16 and dy = 14, so the remaining rows keep their place.
  if (sy < 0) { h += sy; dy -= sy; sy = 0; }
  if (sx + w > image->width) w = image->width - sx;
  if (sy + h > image->height) h = image->height - sy;
  Blit b;
  // A region with nothing visible is reported as success.
  if (w <= 0 || h <= 0 || !place(dx, dy, int(w), int(h), kWholeScreen, &b)) return 1;
  const uint32_t* src = static_cast<const uint32_t*>(image->pixels);
  for (int r = 0; r < b.h; r++)
    std::memcpy(screenRow(b.dy + r) + b.dx,
                src + size_t(sy + b.sy + r) * size_t(image->width) + size_t(sx + b.sx), size_t(b.w) * 4);
  return 1;
}

int VBLIT_BLITIMAGEAB(int x, int y, const BMImage* image, int a) {
  if (!validImage(image) || image->bpp != 32) return 0;
  Blit b;
  if (!g_screen.pixels || !place(x, maskY(y), image->width, image->height, kWholeScreen, &b)) return 1;
  // Maps 0..256 to the blend's 0..128, so 256 replaces the screen and 255 gives 127. The clamp
  // below also keeps the weight within what VBLIT_BLENDROW can multiply in 16 bits.
  int alpha = a >> 1;
  alpha = alpha < 0 ? 0 : alpha > 128 ? 128 : alpha;
  const uint32_t* src = static_cast<const uint32_t*>(image->pixels);
  for (int r = 0; r < b.h; r++) {
    uint32_t* d = screenRow(b.dy + r) + b.dx;
    const uint32_t* s = src + size_t(b.sy + r) * size_t(image->width) + size_t(b.sx);
    VBLIT_BLENDROW(d, s, b.w, alpha);
  }
  return 1;
}

int VBLIT_FULLSCREENBLITIMAGE(const BMImage* image) {
  // The size must match exactly, because one copy moves the whole picture without regard to rows.
  if (!validImage(image) || image->bpp != 32 || image->width != VBLIT_W || image->height != VBLIT_H ||
      !g_screen.pixels)
    return 0;
  std::memcpy(g_screen.pixels, image->pixels, size_t(VBLIT_W) * VBLIT_H * 4);
  return 1;
}

// The backing is a full-screen picture with the screen's row length, read at the same coordinates
// it is written to. The clip rectangle plays no part.
void VBLIT_RESTORERECT(int x1, int y1, int x2, int y2, const uint32_t* backing) {
  if (!g_screen.pixels || !backing) return;
  auto clampTo = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  // Clamping goes to the size itself, not size - 1, because x2 and y2 are excluded; otherwise the
  // last column and row could not be restored.
  x1 = clampTo(x1, VBLIT_W);
  x2 = clampTo(x2, VBLIT_W);
  y1 = clampTo(y1, VBLIT_H);
  y2 = clampTo(y2, VBLIT_H);
  if (x1 >= x2 || y1 >= y2) return;
  for (int y = y1; y < y2; y++)
    std::memcpy(screenRow(y) + x1, backing + size_t(y) * VBLIT_W + size_t(x1), size_t(x2 - x1) * 4);
}

void VBLIT_RESTORERECTFAST(int x1, int y1, int x2, int y2, const uint32_t* backing) {
  // Row copies are already block moves; the result is the same either way.
  VBLIT_RESTORERECT(x1, y1, x2, y2, backing);
}
