// The plain column marchers the fast ones in tview_col.cpp replace: every
// step taken one at a time, the coarse skip tried after a run of misses.
// Tests draw with both and compare the frames byte for byte.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/tview.h"
#include "render/tview_internal.h"

namespace {

inline void store2(uint32_t* p, uint32_t a) {
  const uint64_t v = uint64_t(a) | uint64_t(a) << 32;
  std::memcpy(p, &v, 8);
}

// Colour and depth into the pair (or the odd last column alone).
inline void writeHit(const TerrainColumnParams* p, int32_t off, bool pair, uint32_t colour, int32_t depth) {
  if (pair) {
    store2(p->colourRow0 + off, colour);
    store2(reinterpret_cast<uint32_t*>(p->depthRow0 + off), uint32_t(depth));
  } else {
    p->colourRow0[off] = colour;
    p->depthRow0[off] = depth;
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

struct Sample {
  int64_t height;
  uint32_t colour;
};

template <bool Near>
inline Sample sampleAt(const TerrainColumnParams* p, uint32_t x, uint32_t y) {
  if constexpr (Near) {
    const int a = p->level, t = p->tileShift;
    const uint32_t mask = (1u << t) - 1;
    const size_t idx = (size_t((y >> (22 - a)) & mask) << t) | ((x >> (22 - a)) & mask);
    uint64_t e = tview_LoadEntry(p->tiles + idx);
    const uint32_t tag = ((y >> (22 + t - a)) << 8) + (x >> (22 + t - a));
    // A cleared entry (all ones) is never taken as built, whatever its tag.
    if ((uint32_t(e) & 0xFFFF) != tag || uint32_t(e) == 0xFFFFFFFFu) {
      // The plain march runs on one thread: the slot holds this cell now.
      tview_BuildTileCounted(a, x, y, p->built);
      e = tview_LoadEntry(p->tiles + idx);
    }
    return {int64_t(int32_t(uint32_t(e))), uint32_t(e >> 32)};
  } else {
    const int L = p->level;
    const size_t size = size_t(1024) >> L;
    const size_t idx = size_t(y >> (22 + L)) * size + (x >> (22 + L));
    return {int64_t(p->farHeight[idx]) << 13, p->farColour[idx]};
  }
}

template <bool Near>
void march(TerrainColumnParams* p) {
  p->allDone = 1;
  const int s = p->sampleShift, cs = p->coarseShift;
  const int cellShift = 32 - cs;
  const int64_t cell = int64_t(1) << cellShift;
  const uint32_t gridMask = (1u << cs) - 1;
  const int64_t step = p->step;
  for (int j = 0; j < p->count; j++) {
    TerrainColumn& c = p->columns[j];
    if (c.done) continue;
    p->allDone = 0;
    if (c.height > 0x20000000 && c.stepH >= 0) {
      c.done = 1;
      continue;
    }
    const int64_t limit = (int64_t(p->endDistance) * c.cosine) >> 16;
    int64_t dist = c.distance;
    uint32_t x = c.x, y = c.y;
    int64_t h = c.height, sx = c.stepX, sy = c.stepY, sh = c.stepH;
    int64_t ax = c.accX, ay = c.accY, ah = c.accH;
    int32_t off = c.offset;
    const bool pair = off % p->pitch + 1 <= p->lastX;
    uint32_t prev = c.prevColour;
    int misses = 0;

    // Advances by 2^s fine steps at a time while the whole step stays above
    // the widened coarse map and within the band; the failing step is not taken.
    auto coarseSkip = [&]() {
      if (p->retry <= 0 || !p->coarse) return;
      for (;;) {
        const int64_t bx = sx * (int64_t(1) << s), by = sy * (int64_t(1) << s), bh = sh * (int64_t(1) << s);
        if (std::llabs(bx) > cell || std::llabs(by) > cell) return;
        const int64_t nd = dist + (step << s);
        if (nd > limit) return;
        const uint32_t nx = x + uint32_t(bx), ny = y + uint32_t(by);
        const uint32_t mx = (bx >= 0 ? x : nx), my = (by >= 0 ? y : ny);
        const uint32_t gx = cellShift >= 32 ? 0 : (mx >> cellShift) & gridMask;
        const uint32_t gy = cellShift >= 32 ? 0 : (my >> cellShift) & gridMask;
        const int64_t top = (int64_t(p->coarse[(size_t(gy) << cs) + gx]) << 13) + p->margin;
        if (std::min(h, h + bh) <= top) return;
        dist = nd;
        x = nx;
        y = ny;
        h += bh;
        ax += p->rowX << s;
        ay += p->rowY << s;
        ah += p->rowH << s;
      }
    };

    coarseSkip();
    for (;;) {
      dist += step;
      x += uint32_t(sx);
      y += uint32_t(sy);
      h += sh;
      ax += p->rowX;
      ay += p->rowY;
      ah += p->rowH;
      bool miss = true;
      for (;;) {
        const Sample smp = sampleAt<Near>(p, x, y);
        if (h >= smp.height) {
          if constexpr (!Near) prev = smp.colour;
          break;
        }
        uint32_t colour = smp.colour;
        if constexpr (!Near) {
          colour = farBlend(prev, smp.colour);
          prev = colour;
        }
        writeHit(p, off, pair, colour, int32_t(std::min<int64_t>(dist, 0x7FFFFFFF)));
        miss = false;
        off -= p->pitch;
        if (off < p->topOffset) {
          c.done = 1;
          break;
        }
        // The next row up, at the same distance.
        x += uint32_t(ax);
        y += uint32_t(ay);
        h += ah;
        sx += p->rowX;
        sy += p->rowY;
        sh += p->rowH;
      }
      if (c.done) break;
      if (!miss) misses = 0;
      if (dist > limit) break;
      if (p->retry > 0 && ++misses >= p->retry) {
        misses = 0;
        coarseSkip();
      }
    }
    c.distance = int32_t(std::min<int64_t>(dist, 0x7FFFFFFF));
    c.x = x;
    c.y = y;
    c.height = h;
    c.accX = ax;
    c.accY = ay;
    c.accH = ah;
    c.offset = off;
    c.prevColour = prev;
    c.stepX = (sx * p->ratio) >> 16;
    c.stepY = (sy * p->ratio) >> 16;
    c.stepH = (sh * p->ratio) >> 16;
  }
  p->rowX = (p->rowX * p->ratio) >> 16;
  p->rowY = (p->rowY * p->ratio) >> 16;
  p->rowH = (p->rowH * p->ratio) >> 16;
}

}  // namespace

void tview_NearColumnsPlain(TerrainColumnParams* p) { march<true>(p); }
void tview_FarColumnsPlain(TerrainColumnParams* p) { march<false>(p); }
