// Terrain queries: heights, slope, line of sight and ray tests. They read
// level 0 of the height pyramid with 10-bit wrapping masks; every product
// that can pass 32 bits is taken in 64 bits.
#include <cstdlib>
#include <utility>

#include "world/terrain.h"
#include "world/terrain_internal.h"

namespace {

inline size_t cellIndex(int64_t cx, int64_t cy) {
  return size_t(cy & TERR_MASK) * TERR_SIZE + size_t(cx & TERR_MASK);
}

// The level-0 sample of a cell, without (ground) or with (surface) the cover depth.
inline int64_t sampleAt(int64_t cx, int64_t cy, bool ground) {
  const size_t i = cellIndex(cx, cy);
  int64_t v = g_terrain.height[0][i];
  if (ground) v -= 2 * int64_t(g_terrain.detailD[0][g_terrain.detailMap[i]]);
  return v;
}

int32_t heightAt(int32_t x, int32_t y, bool ground) {
  if (!g_terrain.loaded) return 0;
  const int64_t cx = x >> 16, cy = y >> 16, fx = x & 0xFFFF, fy = y & 0xFFFF;
  const int64_t a = 2 * sampleAt(cx, cy, ground), b = 2 * sampleAt(cx, cy + 1, ground);
  const int64_t c = 2 * sampleAt(cx + 1, cy, ground), d = 2 * sampleAt(cx + 1, cy + 1, ground);
  const int64_t left = a + (((b - a) * fy) >> 16);
  const int64_t right = c + (((d - c) * fy) >> 16);
  return int32_t((left + (((right - left) * fx) >> 16)) * 64);
}

int32_t ray(const Point3* start, const Point3* step, int32_t length, bool ground) {
  if (!g_terrain.loaded || !start || !step) return 0;
  const int64_t limit = length >> 12;  // in sixteenths of a step
  int64_t x = 0, y = 0, z = 0;
  auto at = [&](int64_t count) {
    x = start->x + ((int64_t(step->x) * count) >> 4);
    y = start->y + ((int64_t(step->y) * count) >> 4);
    z = start->z + ((int64_t(step->z) * count) >> 4);
  };
  int64_t count = 0;
  for (;;) {
    // Whole steps against the cell samples.
    for (;;) {
      if (count > limit) return 1;
      at(count);
      if (int64_t(g_terrain.height[0][cellIndex(x >> 16, y >> 16)]) * 128 >= z) break;
      count += 16;
    }
    // One step back, then sixteenths against the exact height. Each round ends
    // at least three sixteenths further on, so the walk always finishes.
    count = count >= 16 ? count - 16 : 0;
    for (int j = 0; j < 19; j++) {
      if (count > limit) return 1;
      at(count);
      if (heightAt(int32_t(uint32_t(x)), int32_t(uint32_t(y)), ground) >= z) return int32_t(-4096 * count);
      count++;
    }
  }
}

}  // namespace

int32_t terr_GroundHeight(int32_t x, int32_t y) { return heightAt(x, y, true); }
int32_t terr_SurfaceHeight(int32_t x, int32_t y) { return heightAt(x, y, false); }

void terr_Slope(int32_t x, int32_t y, int32_t* dx, int32_t* dy) {
  int32_t sx = 0, sy = 0;
  if (g_terrain.loaded) {
    const int64_t cx = x >> 16, cy = y >> 16;
    const uint16_t* h = g_terrain.height[0];
    sx = int32_t((int64_t(h[cellIndex(cx + 2, cy)]) - h[cellIndex(cx - 2, cy)]) * 32);
    sy = int32_t((int64_t(h[cellIndex(cx, cy + 2)]) - h[cellIndex(cx, cy - 2)]) * 32);
  }
  if (dx) *dx = sx;
  if (dy) *dy = sy;
}

int terr_LineOfSight(const Point3* a, const Point3* b) {
  if (!g_terrain.loaded || !a || !b) return 0;
  const int64_t acx = a->x >> 16, acy = a->y >> 16, bcx = b->x >> 16, bcy = b->y >> 16;
  if (std::llabs(acx - bcx) <= 1 && std::llabs(acy - bcy) <= 1) return 1;
  const bool alongX = std::llabs(int64_t(b->x) - a->x) >= std::llabs(int64_t(b->y) - a->y);
  // Main and cross coordinates, from the lower main end to the higher.
  int64_t m0 = alongX ? a->x : a->y, c0 = alongX ? a->y : a->x, z0 = a->z;
  int64_t m1 = alongX ? b->x : b->y, c1 = alongX ? b->y : b->x, z1 = b->z;
  if (m0 > m1) {
    std::swap(m0, m1);
    std::swap(c0, c1);
    std::swap(z0, z1);
  }
  const int64_t dm = m1 - m0;
  if (dm <= 0) return 1;
  const int64_t crossStep = ((c1 - c0) * 65536) / dm;  // per cell, 16.16
  const int64_t zStep = ((z1 - z0) * 65536) / dm;
  const int64_t mainCell = m0 >> 16, n = (m1 >> 16) - mainCell;
  const int64_t crossStart = (c0 >> 16) * 65536 + 0x8000;  // the centre of the start cell
  for (int64_t i = 1; i < n; i++) {
    const int64_t cm = mainCell + i, cc = (crossStart + i * crossStep) >> 16;
    const size_t idx = alongX ? cellIndex(cm, cc) : cellIndex(cc, cm);
    if (int64_t(g_terrain.height[0][idx]) * 128 >= z0 + i * zStep) return 0;
  }
  return 1;
}

int32_t terr_RayHitGround(const Point3* start, const Point3* step, int32_t length) {
  return ray(start, step, length, true);
}
int32_t terr_RaySurface(const Point3* start, const Point3* step, int32_t length) {
  return ray(start, step, length, false);
}
