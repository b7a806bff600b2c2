// Line of sight and segment tests.
#include "world/los.h"

#include <cstdio>
#include <cstring>

#include "core/util.h"
#include "world/terrain.h"

namespace {

LosObjectTestFn g_objectTest = nullptr;

int32_t objects(int table, LosSegment* s) { return g_objectTest ? g_objectTest(table, s) : 1; }

int32_t absU(int32_t v) { return v < 0 ? math_WrapNeg(v) : v; }

int32_t between(const DCB* viewer, const Point3* from, const DCB* target, const Point3* to, bool fog) {
  if (!from || !to) return 0;
  LosSegment s;
  int built = los_BuildSegment(from, to, &s);
  if (built == 0) return 1;
  if (built < 0) return 0;
  if (fog) {
    int32_t level = 0;
    terr_GetFog(&level, nullptr);
    // 2^level metres; levels of 15 and more reach past any segment.
    if (level != 0 && (level < 0 || (level < 15 && (int64_t(1) << (level + 16)) < s.length))) return 0;
  }
  const int32_t r = fog ? terr_RaySurface(from, &s.direction, s.length)
                        : terr_RayHitGround(from, &s.direction, s.length);
  if (r != 1) return r;
  s.exclude[0] = viewer;
  s.exclude[1] = target;
  const int32_t a = objects(LOS_DECORATIONS, &s);
  const int32_t b = a ? objects(LOS_ITEMS, &s) : 0;
  if (a == 0 || b == 0) return s.distance > 0 ? -s.distance : 0;
  const int32_t water = terr_State()->def.water_height;
  if (water != 0 && (water >= from->z || water >= to->z)) return a + b;
  return a + b - 1;
}

}  // namespace

void los_SetObjectTest(LosObjectTestFn fn) { g_objectTest = fn; }

int los_BuildSegment(const Point3* a, const Point3* b, LosSegment* s) {
  std::memset(s, 0, sizeof *s);
  s->start = *a;
  s->end = *b;
  const int64_t d[3] = {int64_t(b->x) - a->x, int64_t(b->y) - a->y, int64_t(b->z) - a->z};
  // Each square at 1/2048 of the unit; a sum past 32 bits is far beyond range.
  uint64_t sum = 0;
  for (int64_t c : d) sum += uint64_t((c * c) >> 22);
  if (sum > 0xFFFFFFFFu) return -1;
  const int64_t length = int64_t(math_ISqrt(uint32_t(sum))) << 11;
  if (length == 0) return 0;
  if (length >= LOS_MAX_RANGE) return -1;
  s->length = int32_t(length);
  s->direction = {int32_t(d[0] * 65536 / length), int32_t(d[1] * 65536 / length), int32_t(d[2] * 65536 / length)};
  s->boxMin = {a->x < b->x ? a->x : b->x, a->y < b->y ? a->y : b->y, a->z < b->z ? a->z : b->z};
  s->boxMax = {a->x > b->x ? a->x : b->x, a->y > b->y ? a->y : b->y, a->z > b->z ? a->z : b->z};
  s->distance = s->length;
  s->slot = -1;
  s->part = -1;
  return 1;
}

int32_t los_Between(const DCB* viewer, const Point3* from, const DCB* target, const Point3* to) {
  return between(viewer, from, target, to, true);
}

int32_t los_BetweenPoints(const DCB* viewer, const Point3* from, const DCB* target, const Point3* to) {
  return between(viewer, from, target, to, false);
}

int los_InPolygon(const Point3* p, const Point3* v0, const Point3* v1, const Point3* v2, int projection) {
  if (!p || !v0 || !v1 || !v2) return 0;
  auto uOf = [projection](const Point3* q) { return int64_t(projection == 2 ? q->y : q->x); };
  auto vOf = [projection](const Point3* q) { return int64_t(projection == 0 ? q->y : q->z); };
  const Point3* v[3] = {v0, v1, v2};
  const int64_t pu = uOf(p), pv = vOf(p);
  int inside = 0;
  for (int i = 0; i < 3; i++) {
    const Point3* a = v[i];
    const Point3* b = v[(i + 1) % 3];
    const int64_t au = uOf(a), av = vOf(a), bu = uOf(b), bv = vOf(b);
    if ((av > pv) == (bv > pv)) continue;
    // The edge crosses the line v = pv right of the point when
    // pu < au + (bu - au) (pv - av) / (bv - av); compared without dividing.
    __int128 lhs = __int128(pu - au) * (bv - av);
    __int128 rhs = __int128(bu - au) * (pv - av);
    if (bv > av ? lhs < rhs : lhs > rhs) inside ^= 1;
  }
  return inside;
}

int los_CrossFraction(int32_t u, int32_t v, int twoSided, int32_t* t) {
  const bool crossed = (u > 0 && v <= 0) || (twoSided && (u > 0) != (v > 0));
  if (!crossed) return 0;
  const uint32_t au = uint32_t(absU(u)), av = uint32_t(absU(v));
  // The sum is kept as a signed 32-bit value: one that does not fit is the
  // overflow case, reported with its wrapped value.
  const uint64_t sum = uint64_t(au) + av;
  int32_t frac;
  if (sum > uint64_t(INT32_MAX) || sum == 0) {
    char text[80];
    std::snprintf(text, sizeof text, "Check Divide Error: %i / %i", int32_t(au), math_Wrap32(int64_t(sum)));
    util_ErrorLog(text);
    frac = 0x40000000;
  } else {
    frac = int32_t((uint64_t(au) << 30) / sum);
  }
  if (t) *t = frac;
  return 1;
}
