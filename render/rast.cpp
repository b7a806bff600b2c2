// Software rasteriser: sort and bound, points, lines, triangles and spans.
#include "render/rast.h"

#include <cstddef>
#include <cstring>

#include "render/modelbin.h"
#include "render/scan.h"
#include "render/span.h"
#include "render/span_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

RastHardwareFn rast_hardwareDraw = nullptr;

namespace {

struct Table {
  SpanSetupFn setup[256];
  SpanFn span[256];
};

Table g_table;
bool g_tableBuilt;

struct RastState {
  const ViewRecord* view;
  int32_t debugFlags;
  int32_t scale, a, b;
  int hardware;
  SpanRecord spans[VIEW_MAX_ROWS + 1];  // a row's record may be written past the kept ones
  uint32_t triangles, spanCount;
};

RastState g_rast;

int32_t g_reciprocals[129];

// Attribute indices of an edge and of the gradients.
enum { A_U = 0, A_V, A_DEPTH, A_LIGHT, A_COUNT };

struct Edge {
  int32_t x;             // 16.16
  int32_t slope;         // 16.16 pixels per row
  int32_t attr[A_COUNT]; // at x
  int32_t step[A_COUNT]; // per row
  bool usable;
};

int32_t W32(int64_t v) { return math_Wrap32(v); }

// a + k * b modulo 2^32: k steps of b at once.
int32_t Advance(int32_t a, int32_t b, int64_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) * static_cast<uint32_t>(k));
}

int32_t ShiftTex(int32_t value, uint32_t shift) {
  return shift >= 32 ? 0 : math_WrapShl(value, static_cast<int>(shift));
}

void EnsureTable() {
  if (!g_tableBuilt) rast_BuildSpanTable();
}

inline void SpanFuncs(int32_t flags, SpanSetupFn* setup, SpanFn* span) {
  if (flags & POLY_ADDITIVE) {
    span_GetPair((flags & POLY_TEXTURED) ? SPAN_ADD_TEX : SPAN_ADD_ALPHA, setup, span);
    return;
  }
  EnsureTable();
  *setup = g_table.setup[flags & 0xFF];
  *span = g_table.span[flags & 0xFF];
}

// Colour and alpha of points and of the span context.
uint32_t PolyColour(const ModelMaterial* m, uint32_t argb) {
  return (argb & 0xFFFFFF) ? (argb & 0xFFFFFF) : m->colour;
}

bool InsideClip(const ViewRecord* v, int32_t x, int32_t y) {
  return x >= v->clipX0 && x <= v->clipX1 && y >= v->clipY0 && y <= v->clipY1;
}

void PlotPoint(const ViewRecord* v, const PolyVertex& p, uint32_t colour, int32_t alpha) {
  int32_t* dcell = v->depthRows[p.iy] + p.ix;
  if (static_cast<uint32_t>(*dcell) >= static_cast<uint32_t>(p.depth))
    rast_BlendPixel(p.depth, dcell, colour, alpha, v->colourRows[p.iy] + p.ix);
}

// --------------------------------------------------------------- triangles

struct Gradients {
  int32_t ddx[A_COUNT], ddy[A_COUNT];
  bool tex, lerp;  // u and v, and light, have gradients (the others are zero)
};

// -((n * inv) >> 16) kept as 32 bits; the product in 64 bits when it fits,
// in 128 otherwise (the same value either way).
inline int32_t GradientTerm(int64_t n, int64_t inv) {
  int64_t p;
  if (!__builtin_mul_overflow(n, inv, &p)) return W32(-(p >> 16));
  return W32(static_cast<int64_t>(-((static_cast<__int128>(n) * inv) >> 16)));
}

// The x and y gradients of one attribute from its values at the three vertices.
inline void Gradient(int32_t a0, int32_t a1, int32_t a2, int64_t dx1, int64_t dy1, int64_t dx2, int64_t dy2,
                     int64_t inv, int32_t* ddx, int32_t* ddy) {
  const int64_t da1 = (static_cast<int64_t>(a1) - a0) >> 8;
  const int64_t da2 = (static_cast<int64_t>(a2) - a0) >> 8;
  // Screen differences are below 2^23 and attribute ones below 2^24: the
  // products and their differences fit in 64 bits.
  *ddx = GradientTerm(((dy1 * da2) >> 16) - ((da1 * dy2) >> 16), inv);
  *ddy = GradientTerm(((da1 * dx2) >> 16) - ((dx1 * da2) >> 16), inv);
}

// 0 when the triangle has no area in the gradient arithmetic (D = 0).
// Attributes the span kind does not use get zero gradients.
int ComputeGradients(const PolyVertex* v, bool tex, bool lerp, Gradients* g) {
  const int64_t dx1 = (static_cast<int64_t>(v[1].sx) - v[0].sx) >> 8;
  const int64_t dy1 = (static_cast<int64_t>(v[1].sy) - v[0].sy) >> 8;
  const int64_t dx2 = (static_cast<int64_t>(v[2].sx) - v[0].sx) >> 8;
  const int64_t dy2 = (static_cast<int64_t>(v[2].sy) - v[0].sy) >> 8;
  const int64_t D = ((dx1 * dy2) >> 16) - ((dy1 * dx2) >> 16);
  if (D == 0) return 0;
  int64_t inv;
  if (D > 2 || D < -2) inv = (static_cast<int64_t>(1) << 32) / D;
  else inv = D > 0 ? 0x40000000 : -0x40000000;
  g->tex = tex;
  g->lerp = lerp;
  if (tex) {
    Gradient(v[0].u, v[1].u, v[2].u, dx1, dy1, dx2, dy2, inv, &g->ddx[A_U], &g->ddy[A_U]);
    Gradient(v[0].v, v[1].v, v[2].v, dx1, dy1, dx2, dy2, inv, &g->ddx[A_V], &g->ddy[A_V]);
  } else {
    g->ddx[A_U] = g->ddy[A_U] = g->ddx[A_V] = g->ddy[A_V] = 0;
  }
  Gradient(v[0].depth, v[1].depth, v[2].depth, dx1, dy1, dx2, dy2, inv, &g->ddx[A_DEPTH], &g->ddy[A_DEPTH]);
  if (lerp)
    Gradient(static_cast<int32_t>(v[0].light), static_cast<int32_t>(v[1].light), static_cast<int32_t>(v[2].light),
             dx1, dy1, dx2, dy2, inv, &g->ddx[A_LIGHT], &g->ddy[A_LIGHT]);
  else
    g->ddx[A_LIGHT] = g->ddy[A_LIGHT] = 0;
  return 1;
}

// An attribute the span kind does not use has zero gradients: it stays at
// the upper vertex's value down the edge, with no per-row step. A right
// edge's attributes are never read for a span, so only a left edge
// (withAttributes) carries them.
__attribute__((always_inline)) inline void SetupEdge(Edge* e, const PolyVertex& p, const PolyVertex& q, const Gradients& g, bool withAttributes) {
  e->usable = false;
  const int64_t dy = (static_cast<int64_t>(q.sy) - p.sy) >> 6;
  if (dy == 0) return;
  int64_t slope = (((static_cast<int64_t>(q.sx) - p.sx) * 16) & ~static_cast<int64_t>(0x3ff)) / dy;
  if (slope > 0x200000 || slope < -0x200000) return;
  slope *= 64;  // 16.16 pixels per row
  const int64_t pre = ((static_cast<int64_t>(p.sy) + 0x8000) & ~static_cast<int64_t>(0xFFFF)) - p.sy - 0x8000;
  const int64_t xpre = (slope * pre) >> 16;
  e->x = W32(p.sx + xpre);
  e->slope = static_cast<int32_t>(slope);
  e->usable = true;
  if (!withAttributes) return;
  auto start = [&](int32_t value, int a) {
    e->attr[a] = W32(static_cast<int64_t>(value) + ((static_cast<int64_t>(g.ddy[a]) * pre) >> 16) +
                     ((static_cast<int64_t>(g.ddx[a]) * xpre) >> 16));
    e->step[a] = W32(static_cast<int64_t>(g.ddy[a]) + ((slope * g.ddx[a]) >> 16));
  };
  auto still = [&](int32_t value, int a) {
    e->attr[a] = value;
    e->step[a] = 0;
  };
  if (g.tex) {
    start(p.u, A_U);
    start(p.v, A_V);
  } else {
    still(p.u, A_U);
    still(p.v, A_V);
  }
  start(p.depth, A_DEPTH);
  if (g.lerp) start(static_cast<int32_t>(p.light), A_LIGHT);
  else still(static_cast<int32_t>(p.light), A_LIGHT);
}

void StepEdge(Edge* e, int64_t rows, bool withAttributes) {
  e->x = Advance(e->x, e->slope, rows);
  if (withAttributes)
    for (int a = 0; a < A_COUNT; ++a) e->attr[a] = Advance(e->attr[a], e->step[a], rows);
}

struct Walk {
  const ViewRecord* view;
  Edge* left;
  Edge* right;
  const Gradients* g;
  int spans;
  bool done;  // a row below the clip rectangle was reached
};

// The four attributes of a span side by side (u, v, depth, light), summed
// modulo 2^32 lane by lane.
using Attr4 = uint32_t __attribute__((vector_size(16)));

Attr4 LoadAttr4(const int32_t* p) {
  Attr4 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

// Left pixel of a span from its edge (16.16), right pixel likewise.
inline int64_t LeftPixel(int32_t x) { return (static_cast<int64_t>(x) + 0x8000) >> 16; }
inline int64_t RightPixel(int32_t x) { return (static_cast<int64_t>(x) - 0x8000) >> 16; }

// Whether rows 1..rows of two edges starting at lx and rx (stepped by ls
// and rs) keep every span between columns cx0 and cx1 with no wrap-around
// and with room for the half pixel either way in 32 bits: the edges are
// straight, so their first and last rows bound all others.
inline bool InsideColumns(int32_t lx, int32_t ls, int32_t rx, int32_t rs, int64_t rows, int32_t cx0, int32_t cx1) {
  const int64_t l1 = static_cast<int64_t>(lx) + ls, ln = static_cast<int64_t>(lx) + ls * rows;
  const int64_t r1 = static_cast<int64_t>(rx) + rs, rn = static_cast<int64_t>(rx) + rs * rows;
  const int64_t lo = static_cast<int64_t>(INT32_MIN) + 0x8000, hi = static_cast<int64_t>(INT32_MAX) - 0x8000;
  if (l1 < lo || l1 > hi || ln < lo || ln > hi || r1 < lo || r1 > hi || rn < lo || rn > hi) return false;
  const int64_t left = LeftPixel(static_cast<int32_t>(ls < 0 ? ln : l1));
  const int64_t right = RightPixel(static_cast<int32_t>(rs < 0 ? r1 : rn));
  return left >= cx0 && right <= cx1;
}

// Rows first .. first + n - 1; rows above the clip rectangle are skipped by
// stepping the edges in one go, a row below it ends the walk. The edges are
// stepped row by row in locals; the right edge carries no attributes.
__attribute__((always_inline)) inline void WalkRows(Walk* w, int64_t first, int64_t n) {
  static_assert(offsetof(SpanRecord, count) == offsetof(SpanRecord, offset) + 4 &&
                    offsetof(SpanRecord, v) == offsetof(SpanRecord, u) + 4 &&
                    offsetof(SpanRecord, depth) == offsetof(SpanRecord, u) + 8 &&
                    offsetof(SpanRecord, light) == offsetof(SpanRecord, u) + 12 &&
                    offsetof(SpanRecord, dv) == offsetof(SpanRecord, du) + 4 &&
                    offsetof(SpanRecord, ddepth) == offsetof(SpanRecord, du) + 8 &&
                    offsetof(SpanRecord, dlight) == offsetof(SpanRecord, du) + 12,
                "a span's offset and count, its attributes and their steps lie side by side");
  if (n <= 0 || w->done) return;
  const ViewRecord* v = w->view;
  int64_t above = static_cast<int64_t>(v->clipY0) - first;
  if (above > 0) {
    int64_t skip = above < n ? above : n;
    StepEdge(w->left, skip, true);
    StepEdge(w->right, skip, false);
    first += skip;
    n -= skip;
  }
  if (n <= 0) return;
  // From here on every row is at or below the clip rectangle's top.
  int64_t rows = n;
  const int64_t allowed = static_cast<int64_t>(v->clipY1) - first + 1;
  if (rows > allowed) {
    rows = allowed > 0 ? allowed : 0;
    w->done = true;
  }
  Edge* L = w->left;
  Edge* R = w->right;
  uint32_t lx = static_cast<uint32_t>(L->x), rx = static_cast<uint32_t>(R->x);
  const uint32_t ls = static_cast<uint32_t>(L->slope), rs = static_cast<uint32_t>(R->slope);
  Attr4 a = LoadAttr4(L->attr);
  const Attr4 st = LoadAttr4(L->step);
  const Attr4 ddx = LoadAttr4(w->g->ddx);
  const int32_t cx0 = v->clipX0, cx1 = v->clipX1;
  const int32_t pitch = v->pitchPixels;
  SpanRecord* out = g_rast.spans + w->spans;
  int32_t offset = static_cast<int32_t>(first) * pitch;
  // A few rows (most halves of a model's triangles) go straight through the
  // general loop: it gives the same records, and proving them inside the
  // columns would cost more than clipping them.
  if (rows > 2 && InsideColumns(L->x, L->slope, R->x, R->slope, rows, cx0, cx1)) {
    // Every span lies within the columns: no clipping, and an empty row is
    // one whose count is not positive (the left edge at or right of the
    // right one gives no more). Each row's record is written and kept only
    // when it has pixels; the buffer holds one past the rows of a view.
    int64_t i = 0;
#if defined(__SSE2__)
    // Four rows at a time: their edges, pixels, offsets and counts side by
    // side (every value fits in 32 bits here), then each row's record. Short
    // runs take the per-row loop alone: no vector set-up, one loop end to
    // predict.
    if (rows >= 16) {
      const __m128i half = _mm_set1_epi32(0x8000), one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
      auto lanes = [](uint32_t x, uint32_t step) {
        return _mm_setr_epi32(static_cast<int32_t>(x + step), static_cast<int32_t>(x + 2 * step),
                              static_cast<int32_t>(x + 3 * step), static_cast<int32_t>(x + 4 * step));
      };
      __m128i vl = lanes(lx, ls), vr = lanes(rx, rs);
      __m128i vo = lanes(static_cast<uint32_t>(offset - pitch), static_cast<uint32_t>(pitch));
      const __m128i sl = _mm_set1_epi32(static_cast<int32_t>(4 * ls)), sr = _mm_set1_epi32(static_cast<int32_t>(4 * rs));
      const __m128i so = _mm_set1_epi32(static_cast<int32_t>(4u * static_cast<uint32_t>(pitch)));
      __m128i va, vst, vdx;
      std::memcpy(&va, &a, sizeof va);
      std::memcpy(&vst, &st, sizeof vst);
      std::memcpy(&vdx, &ddx, sizeof vdx);
      for (; i + 4 <= rows; i += 4) {
        const __m128i x0 = _mm_srai_epi32(_mm_add_epi32(vl, half), 16);
        const __m128i x1 = _mm_srai_epi32(_mm_sub_epi32(vr, half), 16);
        const __m128i count = _mm_add_epi32(_mm_sub_epi32(x1, x0), one);
        const __m128i off = _mm_add_epi32(vo, x0);
        const __m128i p01 = _mm_unpacklo_epi32(off, count), p23 = _mm_unpackhi_epi32(off, count);
        const int keep = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(count, zero)));
        auto put = [&](__m128i pair, int kept) {
          va = _mm_add_epi32(va, vst);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(&out->offset), pair);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(&out->u), va);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(&out->du), vdx);
          out += kept;
        };
        put(p01, keep & 1);
        put(_mm_srli_si128(p01, 8), (keep >> 1) & 1);
        put(p23, (keep >> 2) & 1);
        put(_mm_srli_si128(p23, 8), keep >> 3);
        vl = _mm_add_epi32(vl, sl);
        vr = _mm_add_epi32(vr, sr);
        vo = _mm_add_epi32(vo, so);
      }
      std::memcpy(&a, &va, sizeof a);
      lx += ls * static_cast<uint32_t>(i);
      rx += rs * static_cast<uint32_t>(i);
      offset += pitch * static_cast<int32_t>(i);
    }
#endif
    for (; i < rows; ++i, offset += pitch) {
      lx += ls;
      rx += rs;
      a += st;
      const int64_t x0 = LeftPixel(static_cast<int32_t>(lx));
      const int64_t count = RightPixel(static_cast<int32_t>(rx)) - x0 + 1;
      out->offset = offset + static_cast<int32_t>(x0);
      out->count = static_cast<int32_t>(count);
      std::memcpy(&out->u, &a, sizeof a);
      std::memcpy(&out->du, &ddx, sizeof ddx);
      out += count > 0 ? 1 : 0;
    }
  } else {
    for (int64_t i = 0; i < rows; ++i, offset += pitch) {
      lx += ls;
      rx += rs;
      a += st;
      const int32_t sl = static_cast<int32_t>(lx), sr = static_cast<int32_t>(rx);
      if (sl >= sr) continue;
      int32_t x0 = static_cast<int32_t>(LeftPixel(sl));
      int32_t x1 = static_cast<int32_t>(RightPixel(sr));
      if (x1 < cx0 || x0 > cx1) continue;
      Attr4 at = a;
      if (x0 < cx0) {
        at += ddx * static_cast<uint32_t>(cx0 - x0);
        x0 = cx0;
      }
      if (x1 > cx1) x1 = cx1;
      const int32_t count = x1 - x0 + 1;
      if (count <= 0) continue;
      SpanRecord* sp = out++;
      sp->offset = offset + x0;
      sp->count = count;
      std::memcpy(&sp->u, &at, sizeof at);
      std::memcpy(&sp->du, &ddx, sizeof ddx);
    }
  }
  w->spans = static_cast<int>(out - g_rast.spans);
  L->x = static_cast<int32_t>(lx);
  R->x = static_cast<int32_t>(rx);
  std::memcpy(L->attr, &a, sizeof a);
}

// The vertices top to bottom are vx[order[0]], vx[order[1]], vx[order[2]].
void DrawTriangle(int32_t flags, PolyVertex* vx, const int order[3], const ModelMaterial* m, uint32_t argb) {
  const ViewRecord* v = g_rast.view;
  Gradients g;
  if (!ComputeGradients(vx, (flags & (POLY_TEXTURED | POLY_ALPHA_MAP)) != 0, (flags & POLY_LIGHT_LERP) != 0, &g))
    return;
  const PolyVertex& top = vx[order[0]];
  const PolyVertex& mid = vx[order[1]];
  const PolyVertex& bot = vx[order[2]];
  // The long edge is the left one when the vertex after the top one is the
  // bottom one; the short edges are then on the right.
  const bool longIsLeft = order[2] == (order[0] == 2 ? 0 : order[0] + 1);
  Edge longEdge, upper, lower;
  SetupEdge(&longEdge, top, bot, g, longIsLeft);
  if (!longEdge.usable) return;
  SetupEdge(&upper, top, mid, g, !longIsLeft);
  SetupEdge(&lower, mid, bot, g, !longIsLeft);
  Walk w{v, nullptr, nullptr, &g, 0, false};
  int64_t row = (static_cast<int64_t>(top.sy) + 0x8000) >> 16;
  int64_t f = row * 65536 + 0x8000;
  int64_t n1 = f < mid.sy ? (static_cast<int64_t>(mid.sy) - f + 0xFFFF) >> 16 : 0;
  if (upper.usable) {
    w.left = longIsLeft ? &longEdge : &upper;
    w.right = longIsLeft ? &upper : &longEdge;
    WalkRows(&w, row, n1);
  } else if (n1 > 0) {
    StepEdge(&longEdge, n1, longIsLeft);  // the long edge still passes the upper half
  }
  row += n1;
  f += n1 * 65536;
  int64_t n2 = f < bot.sy ? (static_cast<int64_t>(bot.sy) - f + 0xFFFF) >> 16 : 0;
  if (lower.usable && !w.done) {
    w.left = longIsLeft ? &longEdge : &lower;
    w.right = longIsLeft ? &lower : &longEdge;
    WalkRows(&w, row, n2);
  }
  if (w.spans == 0) {
    g_rast.triangles++;
    return;
  }
  SpanContext c;
  c.colour = PolyColour(m, argb);
  c.light = vx[0].light;
  c.alpha = m->alpha;
  int32_t lookup = flags;
  if (argb > 0xFFFFFF) {
    c.alpha = static_cast<int32_t>(argb >> 24);
    lookup |= POLY_BLEND;
  }
  c.uMask = m->uMask, c.vMask = m->vMask;
  c.uShift = m->uShift, c.vShift = m->vShift;
  c.depthRow0 = v->depthRows[0];
  c.colourRow0 = v->colourRows[0];
  c.texels = m->texels;
  c.alphaMap = m->alphaMap;
  c.palette = m->palette;
  SpanSetupFn setup;
  SpanFn span;
  SpanFuncs(lookup, &setup, &span);
  setup(&c);
  span(g_rast.spans, w.spans);
  if (g_rast.debugFlags & 1) {
    for (int i = 0; i < w.spans; ++i) {
      const SpanRecord& s = g_rast.spans[i];
      c.colourRow0[s.offset] = 0xFFFFFFFFu;
      c.colourRow0[s.offset + s.count - 1] = 0xFFFFFFFFu;
    }
  }
  g_rast.triangles++;
  g_rast.spanCount += static_cast<uint32_t>(w.spans);
}

// Stable order of three keys (equal keys keep their index order), with
// selects rather than branches: the order of a model's triangles is random.
inline void Order3(const int32_t key[3], int out[3]) {
  int32_t k0 = key[0], k1 = key[1], k2 = key[2];
  int i0 = 0, i1 = 1, i2 = 2;
  auto sort2 = [](int32_t& ka, int32_t& kb, int& ia, int& ib) {
    const bool swap = ka > kb;
    const int32_t lo = swap ? kb : ka, hi = swap ? ka : kb;
    const int ilo = swap ? ib : ia, ihi = swap ? ia : ib;
    ka = lo, kb = hi, ia = ilo, ib = ihi;
  };
  sort2(k0, k1, i0, i1);
  sort2(k1, k2, i1, i2);
  sort2(k0, k1, i0, i1);
  out[0] = i0, out[1] = i1, out[2] = i2;
}

}  // namespace

void rast_InitSpanReciprocals() {
  g_reciprocals[0] = 0x10000;
  for (int n = 1; n <= 128; ++n) g_reciprocals[n] = 0x10000 / n;
  scan_ClearReady();
}

const int32_t* rast_SpanReciprocals() { return g_reciprocals; }

void rast_BuildSpanTable() {
  SpanSetupFn s;
  SpanFn f;
  span_GetPair(SPAN_NONE, &s, &f);
  for (int i = 0; i < 256; ++i) g_table.setup[i] = s, g_table.span[i] = f;
  struct Entry {
    int index;
    SpanPair pair;
  } entries[] = {{0x20, SPAN_FLAT},  {0x21, SPAN_FLAT},        {0x28, SPAN_BLEND},   {0x29, SPAN_BLEND},
                 {0x30, SPAN_ALPHA}, {0x31, SPAN_ALPHA},       {0x38, SPAN_BLEND_ALPHA}, {0x40, SPAN_TEX},
                 {0x41, SPAN_TEX_LERP}, {0x50, SPAN_TEX_ALPHA}, {0x51, SPAN_TEX_ALPHA}};
  for (const Entry& e : entries) span_GetPair(e.pair, &g_table.setup[e.index], &g_table.span[e.index]);
  for (int i = 0; i < 128; ++i) g_table.setup[128 + i] = g_table.setup[i], g_table.span[128 + i] = g_table.span[i];
  span_GetPair(SPAN_TEX_PRELIT, &g_table.setup[0xc0], &g_table.span[0xc0]);
  g_tableBuilt = true;
}

void rast_GetSpanFuncs(int32_t flags, SpanSetupFn* setup, SpanFn* span) { SpanFuncs(flags, setup, span); }

void rast_SetSpanFuncs(int index, SpanSetupFn setup, SpanFn span) {
  EnsureTable();
  g_table.setup[index & 0xFF] = setup;
  g_table.span[index & 0xFF] = span;
}

void rast_SetTarget(const ViewRecord* view, int32_t scale, int32_t debugFlags, int32_t a, int32_t b) {
  g_rast.view = view;
  g_rast.scale = scale, g_rast.a = a, g_rast.b = b;
  g_rast.debugFlags = debugFlags;
  g_rast.triangles = g_rast.spanCount = 0;
  span_DropCaches();
}

const ViewRecord* rast_Target() { return g_rast.view; }

void rast_SetHardware(int on) { g_rast.hardware = on ? 1 : 0; }

uint32_t rast_TriangleCount() { return g_rast.triangles; }
uint32_t rast_SpanCount() { return g_rast.spanCount; }

void rast_BlendPixel(int32_t depth, int32_t* depthCell, uint32_t colour, int32_t alpha, uint32_t* colourCell) {
  if (alpha == 255) {
    *colourCell = colour;
    *depthCell = depth;
    return;
  }
  uint32_t ea = span_E(static_cast<uint32_t>(alpha) & 0xFF), eb = span_E(static_cast<uint32_t>(255 - alpha) & 0xFF);
  uint32_t d = *colourCell, r = 0;
  for (int b = 0; b < 4; ++b) {
    uint32_t x = ((span_E((colour >> (8 * b)) & 0xFF) * ea) >> 16) + ((span_E((d >> (8 * b)) & 0xFF) * eb) >> 16);
    r |= (x > 255 ? 255 : x) << (8 * b);
  }
  *colourCell = r;
}

void rast_DrawLine(const PolyVertex* pa, const PolyVertex* pb, const ModelMaterial* m) {
  const ViewRecord* v = g_rast.view;
  if (!v || !v->usable || !m) return;
  int64_t x0 = pa->sx >> 16, y0 = pa->sy >> 16, z0 = pa->depth >> 16;
  int64_t x1 = pb->sx >> 16, y1 = pb->sy >> 16, z1 = pb->depth >> 16;
  const int64_t cx0 = v->clipX0, cx1 = v->clipX1, cy0 = v->clipY0, cy1 = v->clipY1;
  auto outcode = [&](int64_t x, int64_t y) {
    return (x < cx0 ? 8 : 0) | (x > cx1 ? 4 : 0) | (y < cy0 ? 2 : 0) | (y > cy1 ? 1 : 0);
  };
  if (outcode(x0, y0) & outcode(x1, y1)) return;
  // Clip against the left and right edges, then the top and bottom.
  auto clipX = [&](int64_t& xa, int64_t& ya, int64_t& za, int64_t xb, int64_t yb, int64_t zb, int64_t edge) {
    if (xb == xa) return;
    ya += (yb - ya) * (edge - xa) / (xb - xa);
    za += (zb - za) * (edge - xa) / (xb - xa);
    xa = edge;
  };
  auto clipY = [&](int64_t& xa, int64_t& ya, int64_t& za, int64_t xb, int64_t yb, int64_t zb, int64_t edge) {
    if (yb == ya) return;
    xa += (xb - xa) * (edge - ya) / (yb - ya);
    za += (zb - za) * (edge - ya) / (yb - ya);
    ya = edge;
  };
  if (x0 < cx0) clipX(x0, y0, z0, x1, y1, z1, cx0);
  else if (x0 > cx1) clipX(x0, y0, z0, x1, y1, z1, cx1);
  if (x1 < cx0) clipX(x1, y1, z1, x0, y0, z0, cx0);
  else if (x1 > cx1) clipX(x1, y1, z1, x0, y0, z0, cx1);
  if (y0 < cy0) clipY(x0, y0, z0, x1, y1, z1, cy0);
  else if (y0 > cy1) clipY(x0, y0, z0, x1, y1, z1, cy1);
  if (y1 < cy0) clipY(x1, y1, z1, x0, y0, z0, cy0);
  else if (y1 > cy1) clipY(x1, y1, z1, x0, y0, z0, cy1);
  if (x0 == x1 && y0 == y1) return;
  int64_t dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool xMajor = adx >= ady;
  int64_t n = xMajor ? adx : ady;
  int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  int64_t minor = (xMajor ? y0 : x0) * 65536 + 0x8000;
  int64_t minorStep = ((xMajor ? dy : dx) * 65536) / n;
  int64_t depth = z0 * 65536 + 0x8000;
  int64_t depthStep = (dz * 65536) / n;
  int64_t major = xMajor ? x0 : y0;
  uint32_t colour = m->colour;
  int32_t alpha = m->alpha;
  uint32_t ea = span_E(static_cast<uint32_t>(alpha)), eb = span_E(static_cast<uint32_t>(255 - alpha));
  for (int64_t i = 0; i <= n; ++i, major += majorStep, minor += minorStep, depth += depthStep) {
    int64_t px = xMajor ? major : minor >> 16;
    int64_t py = xMajor ? minor >> 16 : major;
    // Never outside the clip rectangle, whatever the clip's rounding.
    if (px < cx0 || px > cx1 || py < cy0 || py > cy1) continue;
    int32_t* dcell = v->depthRows[py] + px;
    uint32_t z = static_cast<uint32_t>(math_Wrap32(depth));
    if (static_cast<uint32_t>(*dcell) < z) continue;
    uint32_t* cell = v->colourRows[py] + px;
    uint32_t d = *cell, r = 0;
    for (int b = 0; b < 4; ++b) {
      uint32_t x = ((span_E((colour >> (8 * b)) & 0xFF) * ea) >> 16) + ((span_E((d >> (8 * b)) & 0xFF) * eb) >> 16);
      r |= (x > 255 ? 255 : x) << (8 * b);
    }
    *cell = r;
  }
}

int rast_DrawPolygon(int32_t flags, PolyVertex* vx, const ModelMaterial* m, uint32_t argb) {
  if (g_rast.hardware) return rast_hardwareDraw ? rast_hardwareDraw(flags, vx, m, argb) : 1;
  const ViewRecord* v = g_rast.view;
  if (!v || !v->usable || !m) return 1;
  if (flags & POLY_LINE) {
    rast_DrawLine(&vx[0], &vx[1], m);
    return 0;
  }
  const uint32_t us = static_cast<uint32_t>(m->uShift), vs = static_cast<uint32_t>(m->vShift);
  if (us < 32 && vs < 32) {
    for (int i = 0; i < 3; ++i) {
      vx[i].u = math_WrapShl(vx[i].u, static_cast<int>(us));
      vx[i].v = math_WrapShl(vx[i].v, static_cast<int>(vs));
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      vx[i].u = ShiftTex(vx[i].u, us);
      vx[i].v = ShiftTex(vx[i].v, vs);
    }
  }
  for (int i = 0; i < 3; ++i) {
    vx[i].ix = vx[i].sx >> 16;
    vx[i].iy = vx[i].sy >> 16;
  }
  // Sort and bound: the order by y for the walk; the pixel box (sx >> 16 keeps
  // the order, so the extremes of the order are the box's).
  const int32_t ky[3] = {vx[0].sy, vx[1].sy, vx[2].sy};
  int order[3];
  Order3(ky, order);
  auto min3 = [](int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
  auto max3 = [](int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
  const int32_t minX = min3(vx[0].ix, vx[1].ix, vx[2].ix), maxX = max3(vx[0].ix, vx[1].ix, vx[2].ix);
  const int32_t minY = vx[order[0]].iy, maxY = vx[order[2]].iy;
  if (maxX < v->clipX0 || minX > v->clipX1 || maxY < v->clipY0 || minY > v->clipY1) return 1;
  int64_t w = static_cast<int64_t>(maxX) - minX + 1, h = static_cast<int64_t>(maxY) - minY + 1;
  int64_t size = w > h ? w : h;
  if (size <= 2) {
    // The box reaches (or passes) an edge of the rectangle: each point is
    // tested on its own.
    const bool clipped = minX <= v->clipX0 || maxX >= v->clipX1 || minY <= v->clipY0 || maxY >= v->clipY1;
    uint32_t colour = PolyColour(m, argb);
    int32_t alpha = argb > 0xFFFFFF ? static_cast<int32_t>(argb >> 24)
                    : (flags & POLY_BLEND) ? m->alpha
                    : (flags & POLY_ALPHA_MAP) ? 127
                                               : 255;
    if (size == 1) {
      if (!clipped) PlotPoint(v, vx[0], colour, alpha);
    } else {
      for (int i = 0; i < 3; ++i)
        if (!clipped || InsideClip(v, vx[i].ix, vx[i].iy)) PlotPoint(v, vx[i], colour, alpha);
    }
    return 0;
  }
  DrawTriangle(flags, vx, order, m, argb);
  return 0;
}
