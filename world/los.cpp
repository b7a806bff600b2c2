// Line of sight and segment tests.
#include "world/los.h"

#include <cstdio>
#include <cstring>

#include "core/util.h"
#include "world/dcb.h"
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
  // Decorations first. The items are looked at even behind a blocking
  // decoration, but only for a nearer hit: the view stays blocked, and the
  // distance is the nearest one.
  const int32_t a = objects(LOS_DECORATIONS, &s);
  const int32_t b = objects(LOS_ITEMS, &s);
  if (a == 0 || b == 0) return s.distance > 0 ? -s.distance : 0;
  const int32_t water = terr_State()->def.water_height;
  if (water != 0 && (water >= from->z || water >= to->z)) return a + b;
  return a + b - 1;
}

bool boxesOverlap(const Point3& aMin, const Point3& aMax, const Point3& bMin, const Point3& bMax) {
  return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
         bMin.z <= aMax.z;
}

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// The objects' first rejection: the model's half-size around its position
// against the segment's box, then the segment's nearest point to the
// position within the half-size.
bool nearSegment(const DCB& o, int32_t h, const LosSegment& s) {
  const int64_t x = o.x, y = o.y, z = o.z;
  if (x + h < s.boxMin.x || x - h > s.boxMax.x || y + h < s.boxMin.y || y - h > s.boxMax.y ||
      z + h < s.boxMin.z || z - h > s.boxMax.z)
    return false;
  const int64_t rx = x - s.start.x, ry = y - s.start.y, rz = z - s.start.z;
  int64_t along = (rx * s.direction.x + ry * s.direction.y + rz * s.direction.z) >> 16;
  if (along < 0) along = 0;
  if (along > s.length) along = s.length;
  const int64_t dx = abs64(rx - ((s.direction.x * along) >> 16));
  const int64_t dy = abs64(ry - ((s.direction.y * along) >> 16));
  const int64_t dz = abs64(rz - ((s.direction.z * along) >> 16));
  auto cap = [](int64_t v) { return int32_t(v > 0x3FFFFFFF ? 0x3FFFFFFF : v); };
  const int64_t d = math_Distance3(cap(dx), cap(dy), cap(dz));
  // The estimate can run up to 6% over the true distance: a sixteenth more
  // keeps a segment that grazes the model's edge for the faces to decide.
  return d <= int64_t(h) + (h >> 4);
}

Point3 toPart(const Matrix34& inverse, const Point3& p) {
  Point3 out;
  mat_TransformPointPre(&inverse, &p, &out);
  return out;
}

}  // namespace

int32_t los_PlaneValue(const LosFace* f, const Point3* p) {
  const int64_t v = ((int64_t(f->normal[0]) * 4 * p->x + int64_t(f->normal[1]) * 4 * p->y +
                      int64_t(f->normal[2]) * 4 * p->z) >> 16) +
                    int64_t(f->distance) * 256;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

int32_t los_TestObjects(const DCB* first, int32_t count, LosSegment* s, const LosGeometry* g) {
  if (!s) return 1;
  if (!first || count <= 0 || !g || !g->model || !g->part || !g->faceCount || !g->face) return s->hit ? 0 : 1;
  int32_t crossings = 0;
  for (int32_t i = 0; i < count; i++) {
    const DCB& o = first[i];
    if (o.itemIndex == 0 || &o == s->exclude[0] || &o == s->exclude[1]) continue;
    if (o.flags & DCB_F_OUT_OF_WORLD) continue;
    int32_t h = 0, parts = 0;
    if (!g->model(&o, &h, &parts) || h <= 0 || parts <= 0) continue;
    if (!nearSegment(o, h, *s)) continue;
    for (int32_t p = 0; p < parts; p++) {
      Matrix34 m, inv;
      if (!g->part(&o, p, &m)) continue;
      mat_RigidInverse(&m, &inv);
      const Point3 a = toPart(inv, s->start), b = toPart(inv, s->end);
      const Point3 boxMin{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
      const Point3 boxMax{a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
      const int32_t faces = g->faceCount(&o, p);
      for (int32_t f = 0; f < faces; f++) {
        LosFace face;
        if (!g->face(&o, p, f, &face)) continue;
        if (face.material & LOS_MAT_IGNORED) continue;
        if (!boxesOverlap(face.boxMin, face.boxMax, boxMin, boxMax)) continue;
        int32_t t = 0;
        if (!los_CrossFraction(los_PlaneValue(&face, &a), los_PlaneValue(&face, &b),
                               (face.material & LOS_MAT_TWO_SIDED) != 0, &t))
          continue;
        // Once blocked, the crossings no longer count and only a nearer
        // opaque face changes the hit: a face at or past the hit needs no
        // inside test.
        const int32_t distance = int32_t((int64_t(t) * s->length) >> 30);
        if (s->hit && distance >= s->distance) continue;
        // The crossing point, interpolated between the ends in part space.
        const Point3 at{int32_t(a.x + ((int64_t(b.x) - a.x) * t >> 30)),
                        int32_t(a.y + ((int64_t(b.y) - a.y) * t >> 30)),
                        int32_t(a.z + ((int64_t(b.z) - a.z) * t >> 30))};
        if (!los_InPolygon(&at, &face.v[0], &face.v[1], &face.v[2], face.projection)) continue;
        if (face.material & LOS_MAT_SEE_THROUGH) {
          crossings++;
          continue;
        }
        s->hit = 1;
        s->material = face.material;
        s->distance = distance;
        s->slot = i;
        s->part = p;
        s->object = &o;
      }
    }
  }
  return s->hit ? 0 : crossings + 1;
}

void los_SetObjectTest(LosObjectTestFn fn) { g_objectTest = fn; }

int los_BuildSegment(const Point3* a, const Point3* b, LosSegment* s) {
  std::memset(s, 0, sizeof *s);
  s->start = *a;
  s->end = *b;
  const int64_t d[3] = {int64_t(b->x) - a->x, int64_t(b->y) - a->y, int64_t(b->z) - a->z};
  // Each square at 1/2048 of the unit; a sum past 32 bits is far beyond range.
  uint64_t sum = 0;
  for (int64_t c : d) {
    const uint64_t m = uint64_t(c < 0 ? -c : c);  // below 2^32, so the square fits
    sum += (m * m) >> 22;
  }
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
