// Terrain view inner loops: the near and far column marchers of one distance
// band over every column pair, and the row routines of the sky and water.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/tview.h"
#include "render/tview_internal.h"
#include "render/viewlist.h"

namespace {

inline void store2(uint32_t* p, uint32_t a) {
  const uint64_t v = uint64_t(a) | uint64_t(a) << 32;
  std::memcpy(p, &v, 8);
}

// Colour and depth into the pair (or the odd last column alone).
inline void writeHit(uint32_t* colourRow0, int32_t* depthRow0, int32_t off, bool pair, uint32_t colour, int32_t depth) {
  if (pair) {
    store2(colourRow0 + off, colour);
    store2(reinterpret_cast<uint32_t*>(depthRow0 + off), uint32_t(depth));
  } else {
    colourRow0[off] = colour;
    depthRow0[off] = depth;
  }
}

inline uint32_t farBlend(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const uint32_t v = ((((a >> s) & 0xFF) * 257) >> 9) + ((((b >> s) & 0xFF) * 257) >> 9);
    out |= std::min<uint32_t>(v, 255) << s;
  }
  return out;
}

// The fine steps from dist0 until the distance passes limit: the smallest k
// with dist0 + k * step > limit (a band always takes at least one step; a
// step that does not advance ends the band after it).
inline int64_t stepsToEnd(int64_t dist0, int64_t limit, int64_t step) {
  if (step <= 0) return 0;
  return limit >= dist0 ? (limit - dist0) / step + 1 : 0;
}

// The ray of one column in a band. The distance and the row accumulators
// are not stepped: after k steps (a skip of 2^m steps counting 2^m) they are
// their values at the band's start plus k times the band's step and per-row
// change, which is what adding them step by step gives.
struct Ray {
  uint32_t x, y;
  int64_t h, sx, sy, sh;
  int64_t k;
};

// One skip of 2^m steps over a coarse map whose cells are 1 << cellShift
// (10.22) wide in a grid of 1 << gridShift per side: taken only when the
// whole skip stays above the map's cell at its lower corner, widened by the
// margin. The caller keeps each skip within one coarse cell per axis.
inline bool trySkip(Ray& r, const uint16_t* map, int cellShift, int gridShift, int64_t margin, int m) {
  const int64_t bx = r.sx * (int64_t(1) << m), by = r.sy * (int64_t(1) << m), bh = r.sh * (int64_t(1) << m);
  const uint32_t nx = r.x + uint32_t(bx), ny = r.y + uint32_t(by);
  const uint32_t mx = bx >= 0 ? r.x : nx, my = by >= 0 ? r.y : ny;
  const uint32_t gmask = (1u << gridShift) - 1;
  const uint32_t gx = cellShift >= 32 ? 0 : (mx >> cellShift) & gmask;
  const uint32_t gy = cellShift >= 32 ? 0 : (my >> cellShift) & gmask;
  const int64_t top = (int64_t(map[(size_t(gy) << gridShift) + gx]) << 13) + margin;
  if (std::min(r.h, r.h + bh) <= top) return false;
  r.x = nx;
  r.y = ny;
  r.h += bh;
  r.k += int64_t(1) << m;
  return true;
}

// The largest m (at most cap) for which 2^m steps stay within a cell of
// 1 << cellShift per axis; -1 when not even one step does.
inline int skipExponent(const Ray& r, int cellShift, int cap) {
  const int64_t a = std::max(std::llabs(r.sx), std::llabs(r.sy));
  const int64_t cell = int64_t(1) << std::min(cellShift, 40);
  int m = cap;
  while (m >= 0 && a * (int64_t(1) << m) > cell) m--;
  return m;
}

inline void finishColumn(TerrainColumnParams* p, TerrainColumn& c, const Ray& r, int64_t dist0, int32_t off,
                         uint32_t prev) {
  const uint64_t k = uint64_t(r.k);
  c.distance = int32_t(std::min<int64_t>(int64_t(uint64_t(dist0) + k * uint64_t(int64_t(p->step))), 0x7FFFFFFF));
  c.x = r.x;
  c.y = r.y;
  c.height = r.h;
  c.accX = int64_t(uint64_t(c.accX) + k * uint64_t(p->rowX));
  c.accY = int64_t(uint64_t(c.accY) + k * uint64_t(p->rowY));
  c.accH = int64_t(uint64_t(c.accH) + k * uint64_t(p->rowH));
  c.offset = off;
  c.prevColour = prev;
  c.stepX = (r.sx * p->ratio) >> 16;
  c.stepY = (r.sy * p->ratio) >> 16;
  c.stepH = (r.sh * p->ratio) >> 16;
}

inline void finishBand(TerrainColumnParams* p) {
  p->rowX = (p->rowX * p->ratio) >> 16;
  p->rowY = (p->rowY * p->ratio) >> 16;
  p->rowH = (p->rowH * p->ratio) >> 16;
}

// The constants of a near band and the ray of one column in it.
struct NearBand {
  const uint64_t* tiles;
  uint32_t* colourRow0;
  int32_t* depthRow0;
  int32_t pitch, top;
  const uint16_t* coarse;  // null: no coarse skip
  const uint16_t* fine;    // null: no skips within a cell
  int s, cs, cellShift;
  int64_t margin, step, rX, rY, rH;
};

struct NearRay {
  Ray r;
  int64_t kEnd, dist0;
  int64_t accX, accY, accH;  // the row sums at the band's start
  int32_t off;
  bool pair;
  int misses;
  int gap;  // misses before the next skips: doubles while they fail
};

constexpr int kMinFine = 3;  // shorter skips within a cell cost more than the steps
constexpr int kRetry = 2;
constexpr int kMaxGap = 64;

// Skips while they provably pass no hit: over the two-cell coarse map, then
// within one cell at up to three sizes.
inline void nearSkips(const NearBand& b, NearRay& q) {
  Ray& r = q.r;
  if (b.coarse && skipExponent(r, b.cellShift, b.s) >= b.s)
    while (r.k + (int64_t(1) << b.s) < q.kEnd && trySkip(r, b.coarse, b.cellShift, b.cs, b.margin, b.s)) {
    }
  if (b.fine) {
    const int top = skipExponent(r, 22, b.s);
    for (int m = top; m >= kMinFine && m >= top - 2; m--)
      while (r.k + (int64_t(1) << m) < q.kEnd && trySkip(r, b.fine, 22, 10, b.margin, m)) {
      }
  }
}

// Whether a column takes part in the band: not finished, and not a ray above
// every height that climbs on (it is finished now). Any that does keeps the
// band's "all done" clear.
inline bool columnGoesOn(TerrainColumnParams* p, TerrainColumn& c) {
  if (c.done) return false;
  p->allDone = 0;
  if (c.height > 0x20000000 && c.stepH >= 0) {
    c.done = 1;
    return false;
  }
  return true;
}

enum NearStop { kNearBuild, kNearEnd, kNearDone };

// Samples the ray's current position and goes on: a hit writes this
// distance's colour and moves to the next row up at the same distance, a
// miss takes the next step (or ends the band after its last). Stops, with
// the ray in place, when the entry there is not built: the loop holds no
// call, so its state stays in registers.
template <int a, int t>
[[gnu::noinline]] NearStop nearRun(const NearBand& b, NearRay& q) {
  constexpr int ps = 22 - a, ts = 22 + t - a;
  constexpr uint32_t mask = (1u << t) - 1;
  Ray r = q.r;
  int32_t off = q.off;
  int misses = q.misses;
  NearStop stop;
  for (;;) {
    const size_t idx = (size_t((r.y >> ps) & mask) << t) | ((r.x >> ps) & mask);
    const uint64_t e = tview_LoadEntry(b.tiles + idx);
    const uint32_t tag = ((r.y >> ts) << 8) + (r.x >> ts);
    // A cleared entry (all ones) is never taken as built, whatever its tag.
    if (((uint32_t(e) ^ tag) & 0xFFFF) != 0 || uint32_t(e) == 0xFFFFFFFFu) {
      stop = kNearBuild;
      break;
    }
    if (r.h >= int64_t(int32_t(uint32_t(e)))) {
      if (r.k >= q.kEnd) {
        stop = kNearEnd;
        break;
      }
      if (++misses >= q.gap) {
        misses = 0;
        const int64_t k0 = r.k;
        q.r = r;
        nearSkips(b, q);
        r = q.r;
        q.gap = r.k != k0 ? kRetry : std::min(q.gap * 2, kMaxGap);
      }
      r.k++;
      r.x += uint32_t(r.sx);
      r.y += uint32_t(r.sy);
      r.h += r.sh;
      continue;
    }
    const uint64_t k = uint64_t(r.k);
    const int32_t depth = int32_t(std::min<int64_t>(int64_t(uint64_t(q.dist0) + k * uint64_t(b.step)), 0x7FFFFFFF));
    writeHit(b.colourRow0, b.depthRow0, off, q.pair, uint32_t(e >> 32), depth);
    off -= b.pitch;
    if (off < b.top) {
      stop = kNearDone;
      break;
    }
    r.x += uint32_t(uint64_t(q.accX) + k * uint64_t(b.rX));
    r.y += uint32_t(uint64_t(q.accY) + k * uint64_t(b.rY));
    r.h += int64_t(uint64_t(q.accH) + k * uint64_t(b.rH));
    r.sx += b.rX;
    r.sy += b.rY;
    r.sh += b.rH;
    misses = 0;
  }
  q.r = r;
  q.off = off;
  q.misses = misses;
  return stop;
}

// Near bands: samples from the tile cache. Whether a step hits depends only
// on the ray's position and height, so every skip that provably passes no hit
// leaves the frame as taking each step would: the coarse skip over two-cell
// maps, and skips within one cell over the level 0 map.
template <int a, int t>
void marchNear(TerrainColumnParams* p) {
  p->allDone = 1;
  NearBand b{};
  b.tiles = p->tiles;
  b.colourRow0 = p->colourRow0;
  b.depthRow0 = p->depthRow0;
  b.pitch = p->pitch;
  b.top = p->topOffset;
  b.coarse = p->retry > 0 ? p->coarse : nullptr;
  b.fine = p->fineCoarse;
  b.s = p->sampleShift;
  b.cs = p->coarseShift;
  b.cellShift = 32 - b.cs;
  b.margin = p->margin;
  b.step = p->step;
  b.rX = p->rowX;
  b.rY = p->rowY;
  b.rH = p->rowH;
  for (int j = 0; j < p->count; j++) {
    TerrainColumn& c = p->columns[j];
    if (!columnGoesOn(p, c)) continue;
    const int64_t limit = (int64_t(p->endDistance) * c.cosine) >> 16;
    NearRay q{};
    q.r = Ray{c.x, c.y, c.height, c.stepX, c.stepY, c.stepH, 0};
    q.dist0 = c.distance;
    q.kEnd = stepsToEnd(q.dist0, limit, b.step);
    q.accX = c.accX;
    q.accY = c.accY;
    q.accH = c.accH;
    q.off = c.offset;
    q.pair = q.off % b.pitch + 1 <= p->lastX;
    q.gap = kRetry;
    // The band starts with the skips and one step.
    nearSkips(b, q);
    q.r.k++;
    q.r.x += uint32_t(q.r.sx);
    q.r.y += uint32_t(q.r.sy);
    q.r.h += q.r.sh;
    NearStop stop;
    // Another thread may rebuild the slot for another cell before the ray
    // reads it again: the run then stops here once more.
    while ((stop = nearRun<a, t>(b, q)) == kNearBuild) tview_BuildTileCounted(a, q.r.x, q.r.y, p->built);
    if (stop == kNearDone) c.done = 1;
    finishColumn(p, c, q.r, q.dist0, q.off, c.prevColour);
  }
  finishBand(p);
}

// Far bands: samples straight from the pyramids, each hit blending with the
// colour of the sample before it, so the steps sampled (and the coarse skips)
// are exactly those of the plain march.
template <int L>
void marchFar(TerrainColumnParams* p) {
  p->allDone = 1;
  constexpr int shift = 22 + L;
  constexpr size_t size = size_t(1024) >> L;
  uint32_t* const colourRow0 = p->colourRow0;
  int32_t* const depthRow0 = p->depthRow0;
  const int32_t lastX = p->lastX;
  const uint16_t* const heights = p->farHeight;
  const uint32_t* const colours = p->farColour;
  const int s = p->sampleShift, cs = p->coarseShift;
  const int cellShift = 32 - cs;
  const int64_t cell = int64_t(1) << cellShift;
  const bool coarse = p->retry > 0 && p->coarse;
  const int64_t margin = p->margin, step = p->step;
  const int64_t rX = p->rowX, rY = p->rowY, rH = p->rowH;
  const int32_t pitch = p->pitch, top = p->topOffset, retry = p->retry;
  auto at = [&](uint32_t x, uint32_t y) { return size_t(y >> shift) * size + (x >> shift); };

  for (int j = 0; j < p->count; j++) {
    TerrainColumn& c = p->columns[j];
    if (!columnGoesOn(p, c)) continue;
    const int64_t limit = (int64_t(p->endDistance) * c.cosine) >> 16;
    const int64_t dist0 = c.distance;
    const int64_t kEnd = stepsToEnd(dist0, limit, step);
    Ray r{c.x, c.y, c.height, c.stepX, c.stepY, c.stepH, 0};
    int32_t off = c.offset;
    const bool pair = off % pitch + 1 <= lastX;
    // The colour before the next hit: prev, or when set the map sample the
    // last miss passed over, read only if a hit or the band's end needs it.
    uint32_t prev = c.prevColour;
    const uint32_t* passed = nullptr;
    int misses = 0;
    auto coarseSkip = [&]() {
      if (!coarse) return;
      for (;;) {
        if (std::llabs(r.sx * (int64_t(1) << s)) > cell || std::llabs(r.sy * (int64_t(1) << s)) > cell) return;
        if (r.k + (int64_t(1) << s) >= kEnd) return;
        if (!trySkip(r, p->coarse, cellShift, cs, margin, s)) return;
      }
    };
    coarseSkip();
    for (;;) {
      r.k++;
      r.x += uint32_t(r.sx);
      r.y += uint32_t(r.sy);
      r.h += r.sh;
      size_t i = at(r.x, r.y);
      if (r.h >= int64_t(heights[i]) << 13) {
        passed = colours + i;
      } else {
        if (passed) prev = *passed;
        passed = nullptr;
        const uint64_t k = uint64_t(r.k);
        const uint32_t ax = uint32_t(uint64_t(c.accX) + k * uint64_t(rX));
        const uint32_t ay = uint32_t(uint64_t(c.accY) + k * uint64_t(rY));
        const int64_t ah = int64_t(uint64_t(c.accH) + k * uint64_t(rH));
        const int32_t depth = int32_t(std::min<int64_t>(int64_t(uint64_t(dist0) + k * uint64_t(step)), 0x7FFFFFFF));
        for (;;) {
          prev = farBlend(prev, colours[i]);
          writeHit(colourRow0, depthRow0, off, pair, prev, depth);
          off -= pitch;
          if (off < top) {
            c.done = 1;
            break;
          }
          r.x += ax;
          r.y += ay;
          r.h += ah;
          r.sx += rX;
          r.sy += rY;
          r.sh += rH;
          i = at(r.x, r.y);
          if (r.h >= int64_t(heights[i]) << 13) {
            passed = colours + i;
            break;
          }
        }
        if (c.done) break;
        misses = 0;
      }
      if (r.k >= kEnd) break;
      if (retry > 0 && ++misses >= retry) {
        misses = 0;
        coarseSkip();
      }
    }
    finishColumn(p, c, r, dist0, off, passed ? *passed : prev);
  }
  finishBand(p);
}

using March = void (*)(TerrainColumnParams*);
template <int t>
constexpr March kNear[7] = {nullptr,           marchNear<1, t>, marchNear<2, t>, marchNear<3, t>,
                            marchNear<4, t>, marchNear<5, t>, marchNear<6, t>};
constexpr March kFar[9] = {marchFar<0>, marchFar<1>, marchFar<2>, marchFar<3>, marchFar<4>,
                           marchFar<5>, marchFar<6>, marchFar<7>, marchFar<8>};

}  // namespace

void tview_NearColumns(TerrainColumnParams* p) {
  if (p->level < 1 || p->level > 6 || (p->tileShift != 8 && p->tileShift != 9)) return;
  (p->tileShift == 8 ? kNear<8> : kNear<9>)[p->level](p);
}
void tview_FarColumns(TerrainColumnParams* p) {
  if (p->level >= 0 && p->level <= 8) kFar[p->level](p);
}

namespace {

// The ramp of the last sky row call on this thread (sky rows are drawn by
// several threads at once).
struct SkyRamp {
  uint64_t entry[256];
  uint32_t a = 0, b = 0;
  bool valid = false;
};
thread_local SkyRamp t_ramp;

}  // namespace

uint32_t tview_RampEntry(uint32_t a, uint32_t b, int t) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const int32_t ca = int32_t((a >> s) & 0xFF), cb = int32_t((b >> s) & 0xFF);
    // 9.7: (A << 7) + (B - A) * t / 2, floored once; the byte is its top.
    const int32_t v = (ca << 7) + (((cb - ca) * t) >> 1);
    out |= uint32_t(std::clamp(v >> 7, 0, 255)) << s;
  }
  return out;
}

void tview_SkyRow(const uint8_t* texels, uint32_t* dst, uint32_t colourA, uint32_t colourB, uint32_t u, uint32_t v,
                  int32_t du, int32_t dv, int shift, int count) {
  SkyRamp& ramp = t_ramp;
  if (!ramp.valid || colourA != ramp.a || colourB != ramp.b) {
    for (int t = 0; t < 256; t++) {
      const uint32_t e = tview_RampEntry(colourA, colourB, t);
      ramp.entry[t] = uint64_t(e) | uint64_t(e) << 32;
    }
    ramp.a = colourA;
    ramp.b = colourB;
    ramp.valid = true;
  }
  const uint64_t* entries = ramp.entry;
  const uint32_t mask = (1u << shift) - 1;
  int i = 0;
  for (; i + 1 < count; i += 2) {
    const uint32_t idx = ((u >> 16) & mask) + (((v >> 16) & mask) << shift);
    std::memcpy(dst + i, &entries[texels[idx]], 8);
    u += uint32_t(du);
    v += uint32_t(dv);
  }
  if (i < count) {
    const uint32_t idx = ((u >> 16) & mask) + (((v >> 16) & mask) << shift);
    dst[i] = uint32_t(entries[texels[idx]]);
  }
}

void tview_WaterRowScalar(uint32_t* colour, int32_t* depth, const uint8_t* texels, const uint32_t* palette, uint32_t u,
                          uint32_t v, int32_t du, int32_t dv, int32_t waterDepth, int count, int shift) {
  const uint32_t mask = (1u << shift) - 1;
  const uint32_t wd = uint32_t(waterDepth);
  for (int i = 0; i < count; i += 2) {
    const uint32_t idx = ((u >> 16) & mask) + (((v >> 16) & mask) << shift);
    const uint32_t w = (palette[texels[idx]] & 0xFEFEFEFEu) >> 1;
    for (int k = i; k < i + 2 && k < count; k++) {
      if (wd < uint32_t(depth[k])) {
        colour[k] = w + ((colour[k] & 0xFEFEFEFEu) >> 1);
        depth[k] = waterDepth;
      }
    }
    u += 2 * uint32_t(du);
    v += 2 * uint32_t(dv);
  }
}

void tview_WaterPairs(const uint32_t* palette, uint64_t* pairs) {
  for (int i = 0; i < 256; i++) {
    const uint64_t w = (palette[i] & 0xFEFEFEFEu) >> 1;
    pairs[i] = w | w << 32;
  }
}

namespace {

// The water's half colour of a texel, from the palette itself or from the
// table of halved pairs (tview_WaterPairs): the same values either way.
struct HalfFromPalette {
  const uint32_t* palette;
  uint32_t one(uint8_t t) const { return (palette[t] & 0xFEFEFEFEu) >> 1; }
#if defined(__SSE2__)
  __m128i two(uint8_t t0, uint8_t t1) const {
    const int32_t w0 = int32_t(one(t0)), w1 = int32_t(one(t1));
    return _mm_set_epi32(w1, w1, w0, w0);
  }
#endif
};
struct HalfFromPairs {
  const uint64_t* pairs;
  uint32_t one(uint8_t t) const { return uint32_t(pairs[t]); }
#if defined(__SSE2__)
  __m128i two(uint8_t t0, uint8_t t1) const {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + t0)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + t1)));
  }
#endif
};

template <class Half>
inline void waterTail(uint32_t* colour, int32_t* depth, const uint8_t* texels, Half half, uint32_t u, uint32_t v,
                      uint32_t su, uint32_t sv, uint32_t mask, uint32_t wd, int count, int shift) {
  for (int i = 0; i < count; i += 2) {
    const uint32_t w = half.one(texels[((u >> 16) & mask) + (((v >> 16) & mask) << shift)]);
    for (int k = i; k < i + 2 && k < count; k++) {
      if (wd < uint32_t(depth[k])) {
        colour[k] = w + ((colour[k] & 0xFEFEFEFEu) >> 1);
        depth[k] = int32_t(wd);
      }
    }
    u += su;
    v += sv;
  }
}

#if defined(__SSE2__)
// Four pixels (two texel pairs) at a time. The depth test comes first: where
// all four lie nearer than the water, as where the shore hides it, only their
// depths are read and the texel steps run on.
template <class Half>
inline void waterPixelsSse2(uint32_t* colour, int32_t* depth, const uint8_t* texels, Half half, uint32_t u, uint32_t v,
                            int32_t du, int32_t dv, int32_t waterDepth, int count, int shift) {
  const uint32_t mask = (1u << shift) - 1;
  const uint32_t su = 2 * uint32_t(du), sv = 2 * uint32_t(dv);
  const uint32_t su2 = 2 * su, sv2 = 2 * sv;
  const __m128i bias = _mm_set1_epi32(int32_t(0x80000000u));
  const __m128i wd = _mm_set1_epi32(waterDepth);
  const __m128i wdBiased = _mm_xor_si128(wd, bias);
  const __m128i even = _mm_set1_epi32(int32_t(0xFEFEFEFEu));
  int i = 0;
  for (; i + 4 <= count; i += 4, u += su2, v += sv2) {
    __m128i* dp = reinterpret_cast<__m128i*>(depth + i);
    const __m128i d = _mm_loadu_si128(dp);
    const __m128i in = _mm_cmpgt_epi32(_mm_xor_si128(d, bias), wdBiased);  // depth beyond the water, unsigned
    const int m = _mm_movemask_epi8(in);
    if (m == 0) continue;
    const uint32_t i0 = ((u >> 16) & mask) + (((v >> 16) & mask) << shift);
    const uint32_t u1 = u + su, v1 = v + sv;
    const uint32_t i1 = ((u1 >> 16) & mask) + (((v1 >> 16) & mask) << shift);
    const __m128i w = half.two(texels[i0], texels[i1]);
    __m128i* cp = reinterpret_cast<__m128i*>(colour + i);
    const __m128i c = _mm_loadu_si128(cp);
    const __m128i blend = _mm_add_epi32(w, _mm_srli_epi32(_mm_and_si128(c, even), 1));
    if (m == 0xFFFF) {
      _mm_storeu_si128(cp, blend);
      _mm_storeu_si128(dp, wd);
    } else {
      _mm_storeu_si128(cp, _mm_or_si128(_mm_and_si128(in, blend), _mm_andnot_si128(in, c)));
      _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(in, wd), _mm_andnot_si128(in, d)));
    }
  }
  if (i < count)
    waterTail(colour + i, depth + i, texels, half, u, v, su, sv, mask, uint32_t(waterDepth), count - i, shift);
}
#endif

}  // namespace

#if defined(__SSE2__)
void tview_WaterRowSse2(uint32_t* colour, int32_t* depth, const uint8_t* texels, const uint32_t* palette, uint32_t u,
                        uint32_t v, int32_t du, int32_t dv, int32_t waterDepth, int count, int shift) {
  waterPixelsSse2(colour, depth, texels, HalfFromPalette{palette}, u, v, du, dv, waterDepth, count, shift);
}
#endif

void tview_WaterRow(uint32_t* colour, int32_t* depth, const uint8_t* texels, const uint32_t* palette, uint32_t u,
                    uint32_t v, int32_t du, int32_t dv, int32_t waterDepth, int count, int shift) {
#if defined(__SSE2__)
  if (view_Sse2()) return tview_WaterRowSse2(colour, depth, texels, palette, u, v, du, dv, waterDepth, count, shift);
#endif
  tview_WaterRowScalar(colour, depth, texels, palette, u, v, du, dv, waterDepth, count, shift);
}

namespace {

// The rippled texel position (16.16 of the line's level) at pixel k.
inline void waterAt(const TViewWaterLine& l, int64_t k, uint32_t* ou, uint32_t* ov) {
  const int32_t* sinT = l.ripple;
  const int32_t* cosT = l.ripple + 256;
  const uint32_t u0 = l.u + uint32_t(l.du * k), v0 = l.v + uint32_t(l.dv * k);
  *ou = (u0 + uint32_t(cosT[((v0 << 8) + l.phase) >> 22])) >> l.level;
  *ov = (v0 + uint32_t(sinT[((u0 << 8) + l.phase) >> 22])) >> l.level;
}

}  // namespace

void tview_WaterLineScalar(uint32_t* colour, int32_t* depth, const TViewWaterLine& l, int count) {
  for (int x = 0; x < count; x += 32) {
    const int n = std::min(32, count - x);
    uint32_t su, sv, eu, ev;
    waterAt(l, x, &su, &sv);
    waterAt(l, x + 32, &eu, &ev);
    tview_WaterRowScalar(colour + x, depth + x, l.texels, l.palette, su, sv, int32_t(eu - su) >> 5,
                         int32_t(ev - sv) >> 5, l.depth, n, 8 - l.level);
  }
}

#if defined(__SSE2__)
namespace {

// Whether any of 32 depths lies beyond the water's (unsigned).
inline bool waterShowsIn32(const int32_t* depth, __m128i wdBiased) {
  const __m128i bias = _mm_set1_epi32(int32_t(0x80000000u));
  __m128i any = _mm_setzero_si128();
  for (int k = 0; k < 32; k += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + k));
    any = _mm_or_si128(any, _mm_cmpgt_epi32(_mm_xor_si128(d, bias), wdBiased));
  }
  return _mm_movemask_epi8(any) != 0;
}

}  // namespace
#endif

void tview_WaterLine(uint32_t* colour, int32_t* depth, const TViewWaterLine& l, int count) {
#if defined(__SSE2__)
  if (view_Sse2()) {
    // A whole piece nearer than the water is passed over without its
    // rippled ends; where one piece is drawn after another, the end of the
    // first is the start of the next.
    const __m128i wdBiased = _mm_set1_epi32(int32_t(uint32_t(l.depth) ^ 0x80000000u));
    uint32_t su = 0, sv = 0;
    bool haveStart = false;
    for (int x = 0; x < count; x += 32) {
      const int n = std::min(32, count - x);
      if (n == 32 && !waterShowsIn32(depth + x, wdBiased)) {
        haveStart = false;
        continue;
      }
      if (!haveStart) waterAt(l, x, &su, &sv);
      uint32_t eu, ev;
      waterAt(l, x + 32, &eu, &ev);
      waterPixelsSse2(colour + x, depth + x, l.texels, HalfFromPairs{l.pairs}, su, sv, int32_t(eu - su) >> 5,
                      int32_t(ev - sv) >> 5, l.depth, n, 8 - l.level);
      su = eu;
      sv = ev;
      haveStart = true;
    }
    return;
  }
#endif
  tview_WaterLineScalar(colour, depth, l, count);
}
