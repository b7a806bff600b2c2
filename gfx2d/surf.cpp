// The game screen's 2D draw surface.
#include "gfx2d/surf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytes.h"
#include "core/mem.h"
#include "core/util.h"
#include "platform/plat.h"

namespace {

// The one surface surf_Frame hands out. A width of 0 means unbound, and the drawing functions test
// for that before they touch any row.
DrawSurface g_frame;
// Indexed by the text mode: 0 left, 1 right, 2 centred. A null entry makes that mode draw nothing.
SurfTextFn g_text[3] = {nullptr, nullptr, nullptr};

using i128 = __int128;

// All four edges are inclusive, so l == r is still one column wide and only l > r or t > b is
// empty.
struct Rect {
  int l, t, r, b;
  bool empty() const { return l > r || t > b; }
};

// The pixel clip: the clip rectangle inside the bound surface.
Rect pixelClip(const DrawSurface* s) {
  // The stored clip may reach past the surface, so it is cut down on each use: right 1023 on an
  // 800-wide surface becomes 799. Row and column indexes rely on this cut, as the pixel writes
  // have no check of their own.
  Rect c{s->clipLeft, s->clipTop, s->clipRight, s->clipBottom};
  if (c.l < 0) c.l = 0;
  if (c.t < 0) c.t = 0;
  if (c.r > s->width - 1) c.r = s->width - 1;
  if (c.b > s->height - 1) c.b = s->height - 1;
  return c;
}

// The virtual clip: the clip rectangle inside the virtual screen.
Rect virtualClip(const DrawSurface* s) {
  Rect c{s->clipLeft, s->clipTop, s->clipRight, s->clipBottom};
  if (c.l < 0) c.l = 0;
  if (c.t < 0) c.t = 0;
  if (c.r > 1023) c.r = 1023;
  if (c.b > 767) c.b = 767;
  return c;
}

// Returns a + da × num / den, truncated toward zero: a 0, da 10, num 3, den 4 gives 7. Both
// factors can need 33 bits, so the product is formed in 128. The caller must ensure den is not 0.
int64_t moveAlong(int64_t a, int64_t da, int64_t num, int64_t den) {
  return a + int64_t(i128(num) * da / den);
}

// Outcode clipping: left, right, then top and bottom; divisions truncate.
bool clipSegment(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, const Rect& c) {
  if (c.empty()) return false;
  auto code = [&](int64_t x, int64_t y) {
    return (x < c.l ? 8 : 0) | (x > c.r ? 4 : 0) | (y < c.t ? 2 : 0) | (y > c.b ? 1 : 0);
  };
  const int c0 = code(x0, y0), c1 = code(x1, y1);
  // Both ends lie beyond the same edge, so no part of the segment can be visible.
  if (c0 & c1) return false;
  if (!(c0 | c1)) return true;
  // The test above guarantees the other end is not left of the clip too, so the divisor is never
  // 0. With l = 0, (-10,0)-(30,20) moves its start to (0,5), as 10 × 20 / 40 = 5.
  if (x0 < c.l) { y0 = moveAlong(y0, y1 - y0, c.l - x0, x1 - x0); x0 = c.l; }
  if (x1 < c.l) { y1 = moveAlong(y1, y0 - y1, c.l - x1, x0 - x1); x1 = c.l; }
  if (x0 > c.r) { y0 = moveAlong(y0, y1 - y0, c.r - x0, x1 - x0); x0 = c.r; }
  if (x1 > c.r) { y1 = moveAlong(y1, y0 - y1, c.r - x1, x0 - x1); x1 = c.r; }
  // A segment passing a corner survives the outcode test and is only caught here: in a clip
  // starting at 0,0, (-10,5)-(5,-10) becomes (0,-5)-(5,-10), wholly above.
  if ((y0 < c.t && y1 < c.t) || (y0 > c.b && y1 > c.b)) return false;
  // Moving an end along y keeps its x between the two ends, which are already within l..r, so the
  // sides need no second pass.
  if (y0 < c.t) { x0 = moveAlong(x0, x1 - x0, c.t - y0, y1 - y0); y0 = c.t; }
  if (y1 < c.t) { x1 = moveAlong(x1, x0 - x1, c.t - y1, y0 - y1); y1 = c.t; }
  if (y0 > c.b) { x0 = moveAlong(x0, x1 - x0, c.b - y0, y1 - y0); y0 = c.b; }
  if (y1 > c.b) { x1 = moveAlong(x1, x0 - x1, c.b - y1, y0 - y1); y1 = c.b; }
  return true;
}

// Solid overwrites the pixel; Blend stores the average of the colour and the pixel.
enum class Paint { Solid, Blend };

// Halves all four bytes at once. The mask removes the bit each byte receives from its upper
// neighbour: 0x00FF00FF becomes 0x007F007F. Two halves add up to at most 254 a byte, so the sum
// never carries.
uint32_t half(uint32_t v) { return (v >> 1) & 0x7F7F7F7Fu; }

// Steps a clipped line (ends inside the surface) in 16.16 fixed point.
void stepLine(DrawSurface* s, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour,
              Paint paint, bool writeDepth) {
  const int dx = x1 - x0, dy = y1 - y0;
  // A line of zero length draws nothing, not even one pixel; this also keeps extent from being 0
  // in the divisions below.
  if (!dx && !dy) return;
  const bool xMajor = (dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx);
  // Always walks toward the larger major coordinate, so extent is positive and a line covers the
  // same pixels whichever end is given first. The depths must swap with their ends.
  if ((xMajor && x0 > x1) || (!xMajor && y0 > y1)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(z0, z1);
  }
  const int extent = xMajor ? x1 - x0 : y1 - y0;
  const int64_t minorDelta = xMajor ? int64_t(y1) - y0 : int64_t(x1) - x0;
  // Truncation means the accumulated steps never pass the far end, so the minor coordinate stays
  // between the two ends and needs no bounds check.
  const int64_t step = minorDelta * 65536 / extent;
  // The added half rounds to the nearest pixel. For (0,0)-(4,2) the step is 32768 and the rows
  // come out as 0, 1, 1, 2, 2.
  int64_t minor = (int64_t(xMajor ? y0 : x0) << 16) + 0x8000;
  const bool depth = writeDepth && s->depth;
  const int64_t zstep = (int64_t(z1) - z0) * 65536 / extent;
  int64_t z = int64_t(z0) * 65536 + 0x8000;
  // Both ends are drawn: an extent of 4 gives 5 pixels.
  for (int i = 0; i <= extent; i++, minor += step, z += zstep) {
    const int px = xMajor ? x0 + i : int(minor >> 16);
    const int py = xMajor ? int(minor >> 16) : y0 + i;
    uint32_t* p = s->rows[py] + px;
    *p = paint == Paint::Solid ? colour : half(colour) + half(*p);
    // Depth is stored without being compared, so a line covers whatever was there before.
    if (depth) s->depthRows[py][px] = int32_t(z >> 16);
  }
}

// Common path for lines given in surface pixels: clip to the surface, then step. Clipping in 64
// bits keeps differences of extreme coordinates from overflowing.
void line(DrawSurface* s, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour, Paint paint,
          bool writeDepth) {
  if (!s || s->width <= 0) return;
  int64_t a = x0, b = y0, c = x1, d = y1;
  if (!clipSegment(a, b, c, d, pixelClip(s))) return;
  stepLine(s, int(a), int(b), z0, int(c), int(d), z1, colour, paint, writeDepth);
}

// Fills xa..xb inclusive on one row. A span wholly beside the clip ends up with xa > xb and the
// loop does not run.
void span(DrawSurface* s, const Rect& c, int64_t y, int64_t xa, int64_t xb, uint32_t colour) {
  if (y < c.t || y > c.b) return;
  if (xa < c.l) xa = c.l;
  if (xb > c.r) xb = c.r;
  uint32_t* row = s->rows[y];
  for (int64_t x = xa; x <= xb; x++) row[x] = colour;
}

void point(DrawSurface* s, const Rect& c, int64_t x, int64_t y, uint32_t colour) {
  if (x >= c.l && x <= c.r && y >= c.t && y <= c.b) s->rows[y][x] = colour;
}

// Only the low byte of each argument counts, so callers may pass a shifted pixel without masking
// it. 0xF0 + 0x20 = 272 is stored as 255.
uint8_t satAdd(uint32_t a, uint32_t b) {
  uint32_t v = (a & 0xFF) + (b & 0xFF);
  return uint8_t(v > 255 ? 255 : v);
}

}  // namespace

DrawSurface* surf_Frame() {
  // Unbound until the first mode is set; the clip starts on the virtual screen.
  static const bool ready = [] {
    // Runs on the first call only; later calls must not clear the frame, or they would undo its
    // binding.
    surf_Clear(&g_frame);
    return true;
  }();
  (void)ready;
  return &g_frame;
}

void surf_Clear(DrawSurface* s) {
  if (!s) return;
  std::memset(s, 0, sizeof *s);
  // The zeroed clip would be the single pixel 0,0, not an open clip, so it has to be set again.
  surf_ResetClip(s);
}

// On refusal the surface is left unbound, with its old binding gone but its clip kept.
bool surf_Bind(DrawSurface* s, const DrawSurfaceDesc& d) {
  if (!s) return false;
  // An unchanged binding keeps its row tables. The width test stops an empty description from
  // matching a cleared surface and being reported as bound.
  if (s->width == d.width && s->height == d.height && s->pitch == d.pitch && s->pixels == d.pixels &&
      s->depth == d.depth && s->width > 0)
    return true;
  // The clip outlives a change of mode, so it is carried across the memset.
  const int cl = s->clipLeft, ct = s->clipTop, cr = s->clipRight, cb = s->clipBottom;
  std::memset(s, 0, sizeof *s);
  s->clipLeft = cl;
  s->clipTop = ct;
  s->clipRight = cr;
  s->clipBottom = cb;
  // Rows are addressed as 32-bit pixels, so the pitch must be a multiple of 4 and hold a full row.
  // Comparing in 64 bits avoids overflow in width × 4, and a negative pitch fails here too.
  if (!d.pixels || d.width <= 0 || d.height <= 0 || d.height > SURF_MAX_ROWS || d.pitch % 4 ||
      int64_t(d.pitch) < int64_t(d.width) * 4)
    return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(d.pixels);
  uint8_t* dbase = reinterpret_cast<uint8_t*>(d.depth);
  for (int y = 0; y < d.height; y++) {
    s->rows[y] = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(d.pitch));
    // The depth buffer shares the pixel buffer's pitch. Without one, the entries stay null.
    if (dbase) s->depthRows[y] = reinterpret_cast<int32_t*>(dbase + size_t(y) * size_t(d.pitch & ~3));
  }
  s->pixels = d.pixels;
  s->depth = d.depth;
  s->width = d.width;
  s->height = d.height;
  s->pitch = d.pitch;
  return true;
}

// Scales from the 1024 × 768 virtual screen, truncating. On an 800-wide surface 512 becomes 400
// and 1023 becomes 799, so a point on the virtual screen always lands inside the surface.
void surf_ToSurface(const DrawSurface* s, int* x, int* y) {
  *x = int(int64_t(*x) * s->width / 1024);
  *y = int(int64_t(*y) * s->height / 768);
}

// Not an exact inverse of surf_ToSurface: at width 800, pixel 1 becomes virtual 1, which maps back
// to pixel 0. An unbound surface leaves the values unchanged instead of dividing by 0.
void surf_ToVirtual(const DrawSurface* s, int* x, int* y) {
  if (s->width > 0) *x = int(int64_t(*x) * 1024 / s->width);
  if (s->height > 0) *y = int(int64_t(*y) * 768 / s->height);
}

// Pixel drawing uses these limits as well, so on a surface wider than 1024 it stops at column 1023
// until surf_SetClip widens the clip.
void surf_ResetClip(DrawSurface* s) { surf_SetClip(s, 0, 0, 1023, 767); }

// Stored as given, edges inclusive; the drawing functions cut it to the screen or surface when
// they use it.
void surf_SetClip(DrawSurface* s, int left, int top, int right, int bottom) {
  s->clipLeft = left;
  s->clipTop = top;
  s->clipRight = right;
  s->clipBottom = bottom;
}

void surf_DrawLineVirtual(DrawSurface* s, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour) {
  if (!s || s->width <= 0) return;
  int64_t a = x0, b = y0, c = x1, d = y1;
  // Clipping happens before scaling. Ends within 0..1023 and 0..767 scale to valid pixels, which
  // is what stepLine requires.
  if (!clipSegment(a, b, c, d, virtualClip(s))) return;
  int px0 = int(a), py0 = int(b), px1 = int(c), py1 = int(d);
  surf_ToSurface(s, &px0, &py0);
  surf_ToSurface(s, &px1, &py1);
  stepLine(s, px0, py0, z0, px1, py1, z1, colour, Paint::Solid, true);
}

void surf_DrawLine(DrawSurface* s, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour) {
  line(s, x0, y0, z0, x1, y1, z1, colour, Paint::Solid, true);
}

// Leaves the depth buffer untouched, unlike the solid lines.
void surf_DrawLineBlend(DrawSurface* s, int x0, int y0, int x1, int y1, uint32_t colour) {
  line(s, x0, y0, 0, x1, y1, 0, colour, Paint::Blend, false);
}

void surf_DrawRect(DrawSurface* s, int x0, int y0, int x1, int y1, int depth, uint32_t colour) {
  surf_DrawLine(s, x0, y0, depth, x1, y0, depth, colour);
  surf_DrawLine(s, x1, y0, depth, x1, y1, depth, colour);
  surf_DrawLine(s, x1, y1, depth, x0, y1, depth, colour);
  surf_DrawLine(s, x0, y1, depth, x0, y0, depth, colour);
}

void surf_FillRect(DrawSurface* s, int x0, int y0, int x1, int y1, int depth, uint32_t frame, uint32_t fill) {
  if (!s || s->width <= 0) return;
  // Rows outside the clip draw nothing, so only the visible ones are visited.
  const Rect c = pixelClip(s);
  // Only the rows strictly between the edges are filled: y0 10 and y1 13 give rows 11 and 12. 64
  // bits keep the + 1 and - 1 from overflowing.
  int64_t first = int64_t(y0) + 1, last = int64_t(y1) - 1;
  if (first < c.t) first = c.t;
  if (last > c.b) last = c.b;
  for (int64_t r = first; r <= last; r++) surf_DrawLine(s, x0, int(r), depth, x1, int(r), depth, fill);
  // Drawn last, because the fill rows run the full width from x0 to x1 and cover the side edges.
  surf_DrawRect(s, x0, y0, x1, y1, depth, frame);
}

void surf_DrawCircle(DrawSurface* s, const SurfCircle& k) {
  if (!s || s->width <= 0) return;
  const Rect c = pixelClip(s);
  if (c.empty()) return;
  const int64_t x = k.x, y = k.y, r = k.radius;
  // Larger circles than any screen are not drawn (the stepping is linear in r).
  if (r > 65536) return;
  if (x + r < c.l || x - r > c.r || y + r < c.t || y - r > c.b) return;
  // The fill goes first so that the outline stays on top. Colour 0 means skip that pass, so pure 0
  // cannot be drawn.
  for (int pass = 0; pass < 2; pass++) {
    const uint32_t colour = pass == 0 ? k.fill : k.outline;
    if (!colour) continue;
    // Midpoint stepping of one eighth of the circle, mirrored into the rest. For r = 3 the (a, b)
    // pairs are (0,3), (1,3), (2,2). A negative radius never enters the loop.
    int64_t d = 1 - r, a = 0, b = r;
    while (b >= a) {
      if (pass == 0) {
        // The spans join mirrored outline points. Some rows are painted more than once, which is
        // harmless with a solid colour.
        span(s, c, y - b, x - a, x + a, colour);
        span(s, c, y + b, x - a, x + a, colour);
        span(s, c, y - a, x - b, x + b, colour);
        span(s, c, y + a, x - b, x + b, colour);
      } else {
        point(s, c, x + a, y + b, colour);
        point(s, c, x - a, y + b, colour);
        point(s, c, x + a, y - b, colour);
        point(s, c, x - a, y - b, colour);
        point(s, c, x + b, y + a, colour);
        point(s, c, x - b, y + a, colour);
        point(s, c, x + b, y - a, colour);
        point(s, c, x - b, y - a, colour);
      }
      // A negative d means the midpoint is inside the circle, so b stays; otherwise b moves in by
      // one.
      if (d < 0) {
        d += 2 * a + 3;
      } else {
        d += 2 * a + 5 - 2 * b;
        b--;
      }
      a++;
    }
  }
}

void surf_DrawDiamond(DrawSurface* s, int x, int y, int z, int n, uint32_t colour) {
  surf_DrawLine(s, x - n, y, z, x, y + n, z, colour);
  surf_DrawLine(s, x, y + n, z, x + n, y, z, colour);
  surf_DrawLine(s, x + n, y, z, x, y - n, z, colour);
  surf_DrawLine(s, x, y - n, z, x - n, y, z, colour);
}

// The tip points right, at (x + n, y); the upright side is at x - n.
void surf_DrawTriangle(DrawSurface* s, int x, int y, int z, int n, uint32_t colour) {
  surf_DrawLine(s, x - n, y - n, z, x + n, y, z, colour);
  surf_DrawLine(s, x + n, y, z, x - n, y + n, z, colour);
  surf_DrawLine(s, x - n, y + n, z, x - n, y - n, z, colour);
}

void surf_DrawPlus(DrawSurface* s, int x, int y, int z, int n, uint32_t colour) {
  surf_DrawLine(s, x - n, y, z, x + n, y, z, colour);
  surf_DrawLine(s, x, y + n, z, x, y - n, z, colour);
}

void surf_DrawCross(DrawSurface* s, int x, int y, int z, int n, uint32_t colour) {
  surf_DrawLine(s, x - n, y - n, z, x + n, y + n, z, colour);
  surf_DrawLine(s, x - n, y + n, z, x + n, y - n, z, colour);
}

void surf_SetTextHooks(SurfTextFn left, SurfTextFn right, SurfTextFn centred) {
  g_text[0] = left;
  g_text[1] = right;
  g_text[2] = centred;
}

void surf_DrawText(DrawSurface* s, int x, int y, int depth, const char* text, const HudFont* font,
                   uint32_t colour, int mode) {
  if (!s || s->width <= 0 || mode < 0 || mode > 2 || !g_text[mode]) return;
  // The font treats right and bottom as the first column and row it may not
  // touch, so the surface's size is the outermost bound.
  int clip[4] = {s->clipLeft < 0 ? 0 : s->clipLeft, s->clipTop < 0 ? 0 : s->clipTop,
                 s->clipRight > s->width ? s->width : s->clipRight,
                 s->clipBottom > s->height ? s->height : s->clipBottom};
  // The hook gets the row tables rather than the surface, and a null depth table when no depth
  // buffer is bound.
  g_text[mode](font, x, y, depth, text, s->rows, s->depth ? s->depthRows : nullptr, clip, colour);
}

void surf_PrintText(DrawSurface* s, int x, int y, int depth, const char* text, const HudFont* font,
                    uint32_t colour, int mode) {
  if (!s) return;
  // Only the position is scaled; the font is passed on as it is.
  surf_ToSurface(s, &x, &y);
  surf_DrawText(s, x, y, depth, text, font, colour, mode);
}

// Adds the palette colour to each pixel, every byte saturating on its own, top byte included. The
// palette must have an entry for every index in src.
void surf_AddRow8Scalar(uint32_t* dst, const uint8_t* src, int n, const uint32_t* palette) {
  for (int i = 0; i < n; i++) {
    const uint32_t a = dst[i], b = palette[src[i]];
    dst[i] = uint32_t(satAdd(a, b)) | uint32_t(satAdd(a >> 8, b >> 8)) << 8 |
             uint32_t(satAdd(a >> 16, b >> 16)) << 16 | uint32_t(satAdd(a >> 24, b >> 24)) << 24;
  }
}

void surf_AddRow8(uint32_t* dst, const uint8_t* src, int n, const uint32_t* palette) {
#if defined(__SSE2__)
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // The arguments run from the highest lane down, so src[i] lands in the lowest lane, over
    // dst[i].
    const __m128i add = _mm_set_epi32(int(palette[src[i + 3]]), int(palette[src[i + 2]]),
                                      int(palette[src[i + 1]]), int(palette[src[i]]));
    __m128i* p = reinterpret_cast<__m128i*>(dst + i);
    // The saturating byte add matches satAdd, so both paths give equal pixels. Unaligned access is
    // needed because a clipped row can start at any pixel.
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
  }
  // The last 0 to 3 pixels: for n = 10 the loop stops at i = 8 and two are left.
  surf_AddRow8Scalar(dst + i, src + i, n - i, palette);
#else
  surf_AddRow8Scalar(dst, src, n, palette);
#endif
}

void surf_AddBlit8(DrawSurface* s, int x, int y, const uint8_t* image, int width, int height,
                   const uint32_t* palette) {
  if (!s || s->width <= 0 || !image || !palette || width <= 0 || height <= 0) return;
  const Rect c = pixelClip(s);
  int64_t x0 = x, y0 = y, x1 = int64_t(x) + width - 1, y1 = int64_t(y) + height - 1;
  if (x0 < c.l) x0 = c.l;
  if (y0 < c.t) y0 = c.t;
  if (x1 > c.r) x1 = c.r;
  if (y1 > c.b) y1 = c.b;
  if (x0 > x1 || y0 > y1) return;
  // Source rows are width bytes apart with no padding, and the clipped part is skipped in the
  // source as well: x = -3 with width 10 starts at source byte 3 and adds 7 pixels.
  for (int64_t r = y0; r <= y1; r++)
    surf_AddRow8(s->rows[r] + x0, image + size_t(r - y) * size_t(width) + size_t(x0 - x), int(x1 - x0 + 1),
                 palette);
}

// ---------------------------------------------------------------- screenshot

namespace {

// Run-length codes one row's three planes as one stream.
size_t encodeRow(const uint8_t* in, size_t n, uint8_t* out) {
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t v = in[i];
    size_t run = 1;
    while (run < 63 && i + run < n && in[i + run] == v) run++;
    // A byte with its top two bits set is a count, with the run in the low six bits, hence the
    // limit of 63. A lone value from 0xC0 up needs a count of 1 so it isn't read as one: 5, 5, 5,
    // 200 becomes C3 05 C1 C8.
    if (run > 1 || v >= 0xC0) out[o++] = uint8_t(0xC0 | run);
    out[o++] = v;
    i += run;
  }
  return o;
}

}  // namespace

// Returns the number used in the file name, 0 to 9998, or -1 on failure. The width limit keeps the
// rounded-up bytes per line within the header's 16-bit field.
int surf_SaveScreenshotIn(const DrawSurface* s, const char* folder) {
  if (!s || s->width <= 0 || s->height <= 0 || s->width > 65534) return -1;
  char path[1024];
  const char* sep = folder && *folder ? "/" : "";
  if (!folder) folder = "";
  std::FILE* f = nullptr;
  int n = 0;
  for (; n <= 9998; n++) {
    std::snprintf(path, sizeof path, "%s%sSS%04d.pcx", folder, sep, n);
    // One exclusive create: a name taken meanwhile is never overwritten.
    f = plat_OpenRegularFile(path, "wbx");
    if (f) break;
    // Only a name already in use moves on to the next number; any other error would repeat for
    // every name, so it ends the search.
    if (errno != EEXIST) {
      util_ReportSaveFailure(path, std::strerror(errno));
      return -1;
    }
  }
  if (!f) {
    util_ReportSaveFailure(path, "every screenshot name is taken");
    return -1;
  }

  const int w = s->width, h = s->height;
  // PCX wants an even number of bytes per plane line: 801 pixels give 802.
  const unsigned bpl = unsigned(w + 1) & ~1u;
  uint8_t hdr[128] = {};
  hdr[0] = 10;
  hdr[1] = 5;
  hdr[2] = 1;
  hdr[3] = 8;
  // The header stores the last column and row, not the size: 800 is written as 799.
  wr_u16le(hdr + 8, uint16_t(w - 1));
  wr_u16le(hdr + 10, uint16_t(h - 1));
  wr_u16le(hdr + 12, 75);
  wr_u16le(hdr + 14, 75);
  hdr[65] = 3;
  wr_u16le(hdr + 66, uint16_t(bpl));
  wr_u16le(hdr + 68, 1);
  bool ok = std::fwrite(hdr, 1, sizeof hdr, f) == sizeof hdr;
  // errno is kept at the point of failure, before later calls can change it.
  int why = ok ? 0 : errno;

  // The line buffer holds one row's planes, then their encoding (at most two
  // bytes per byte).
  const size_t lineBytes = size_t(bpl) * 3;
  // One third for the planes and two for the worst-case encoding: at width 800 that is 2400 + 4800
  // bytes.
  uint8_t* line = ok ? static_cast<uint8_t*>(mem_GetTempMem(uint32_t(lineBytes * 3))) : nullptr;
  if (ok && !line) {
    ok = false;
    why = ENOMEM;
  }
  for (int r = 0; ok && r < h; r++) {
    const uint32_t* px = s->rows[r];
    uint8_t* red = line;
    uint8_t* green = line + bpl;
    uint8_t* blue = line + 2 * size_t(bpl);
    for (int x = 0; x < w; x++) {
      red[x] = uint8_t(px[x] >> 16);
      green[x] = uint8_t(px[x] >> 8);
      blue[x] = uint8_t(px[x]);
    }
    // An odd width leaves one pad byte in each plane, which would otherwise hold leftover buffer
    // contents.
    if (bpl != unsigned(w)) red[w] = green[w] = blue[w] = 0;
    const size_t len = encodeRow(line, lineBytes, line + lineBytes);
    ok = std::fwrite(line + lineBytes, 1, len, f) == len;
    if (!ok) why = errno;
  }
  if (line) mem_FreeTempMem(line);
  // Closing flushes buffered data, so a full disk may only show up here. An earlier error keeps
  // its own reason.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    // Removes the partial file, so no broken picture stays behind under that number.
    std::remove(path);
    util_ReportSaveFailure(path, std::strerror(why ? why : EIO));
    return -1;
  }
  return n;
}

int surf_SaveScreenshot(const DrawSurface* s) { return surf_SaveScreenshotIn(s, ""); }
