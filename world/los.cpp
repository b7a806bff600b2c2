// Line of sight and segment tests.
#include "world/los.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/util.h"
#include "world/dcb.h"
#include "world/objgrid.h"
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

bool usable(const LosGeometry* g) { return g && g->model && g->part && g->faceCount && g->face; }

// The object's extent for sight: its half-size and a sixteenth, about its
// position, in each axis. Only crossings inside it count.
int64_t extentOf(int32_t h) { return int64_t(h) + (h >> 4); }

// The segment's point at fraction t (1.0 = 0x40000000), in world space.
int64_t pointAt(int32_t from, int32_t to, int32_t t) { return from + ((int64_t(to) - from) * t >> 30); }

bool insideExtent(const DCB& o, int64_t e, const LosSegment& s, int32_t t) {
  const int64_t c[3] = {o.x, o.y, o.z};
  const int64_t p[3] = {pointAt(s.start.x, s.end.x, t), pointAt(s.start.y, s.end.y, t),
                        pointAt(s.start.z, s.end.z, t)};
  for (int k = 0; k < 3; k++)
    if (p[k] < c[k] - e || p[k] > c[k] + e) return false;
  return true;
}

// Per axis of a segment, 2^62 / |end - start| (rounded down), for
// nearestDistance's lower bounds without a division per object.
struct Spans {
  int64_t span[3];
  unsigned __int128 inverse[3];
};
Spans spansOf(const LosSegment& s) {
  Spans out{};
  const int64_t d[3] = {int64_t(s.end.x) - s.start.x, int64_t(s.end.y) - s.start.y, int64_t(s.end.z) - s.start.z};
  for (int k = 0; k < 3; k++) {
    out.span[k] = d[k] < 0 ? -d[k] : d[k];
    out.inverse[k] = out.span[k] ? (unsigned __int128)1 << 62 : 0;
    if (out.span[k]) out.inverse[k] /= uint64_t(out.span[k]);
  }
  return out;
}

// A distance along the segment that no crossing inside the object's extent
// comes before: for each axis the fraction where the point can first be
// inside, rounded down (the largest of the three).
int32_t nearestDistance(const DCB& o, int64_t e, const LosSegment& s, const Spans& spans) {
  const int64_t c[3] = {o.x, o.y, o.z};
  const int64_t a[3] = {s.start.x, s.start.y, s.start.z};
  const int64_t b[3] = {s.end.x, s.end.y, s.end.z};
  int64_t t = 0;
  for (int k = 0; k < 3; k++) {
    // Going up, the point is short of c - e while (d t >> 30) < c - e - a;
    // going down, past c + e while (d t >> 30) > c + e - a.
    int64_t gap = 0;
    if (b[k] > a[k]) gap = c[k] - e - a[k];
    if (b[k] < a[k]) gap = -(c[k] + e - a[k] + 1);
    if (gap <= 0) continue;
    // A gap past the whole span leaves no crossing inside.
    if (gap >= spans.span[k]) return s.length;
    // gap 2^30 / span, rounded down; gap < span < 2^33.
    const int64_t at = int64_t((uint64_t(gap) * spans.inverse[k]) >> 32);
    if (at > t) t = at;
  }
  return int32_t((t * s.length) >> 30);
}

// The pass over one table: the crossings counted, and the slot of the hit
// this pass made (a hit the segment arrived with is not the pass's own).
struct Pass {
  int32_t crossings = 0;
  bool own = false;
  int32_t slot = -1;
};

struct Near {
  int32_t from;  // nearestDistance
  int32_t slot, h, parts;
};

// The tests before any face: free slots, the excluded pair, objects out of
// the world or without a model, and the closest approach.
bool candidate(const DCB& o, const LosSegment& s, const LosGeometry* g, int32_t* h, int32_t* parts) {
  if (o.itemIndex == 0 || &o == s.exclude[0] || &o == s.exclude[1]) return false;
  if (o.flags & DCB_F_OUT_OF_WORLD) return false;
  if (!g->model(&o, h, parts) || *h <= 0 || *parts <= 0) return false;
  return nearSegment(o, *h, s);
}

// The faces of one object. The nearest opaque face wins; of equal ones the
// first in slot, part and face order.
void testFaces(const DCB& o, int32_t slot, int32_t h, int32_t parts, LosSegment* s, const LosGeometry* g, Pass* pass) {
  const int64_t extent = extentOf(h);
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
      // opaque face changes the hit: a face past the hit (or level with it
      // and not before it in order) needs no inside test.
      const int32_t distance = int32_t((int64_t(t) * s->length) >> 30);
      if (s->hit && (distance > s->distance || (distance == s->distance && !(pass->own && slot < pass->slot))))
        continue;
      if (!insideExtent(o, extent, *s, t)) continue;
      // The crossing point, interpolated between the ends in part space.
      const Point3 at{int32_t(a.x + ((int64_t(b.x) - a.x) * t >> 30)),
                      int32_t(a.y + ((int64_t(b.y) - a.y) * t >> 30)),
                      int32_t(a.z + ((int64_t(b.z) - a.z) * t >> 30))};
      if (!los_InPolygon(&at, &face.v[0], &face.v[1], &face.v[2], face.projection)) continue;
      if (face.material & LOS_MAT_SEE_THROUGH) {
        pass->crossings++;
        continue;
      }
      s->hit = 1;
      s->material = face.material;
      s->distance = distance;
      s->slot = slot;
      s->part = p;
      s->object = &o;
      pass->own = true;
      pass->slot = slot;
    }
  }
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
  if (!first || count <= 0 || !usable(g)) return s->hit ? 0 : 1;
  Pass pass;
  for (int32_t i = 0; i < count; i++) {
    const DCB& o = first[i];
    int32_t h = 0, parts = 0;
    if (!candidate(o, *s, g, &h, &parts)) continue;
    testFaces(o, i, h, parts, s, g, &pass);
  }
  return s->hit ? 0 : pass.crossings + 1;
}

int32_t los_TestDecorations(LosSegment* s, const LosGeometry* g) {
  if (!s) return 1;
  if (!usable(g)) return s->hit ? 0 : 1;
  static int32_t gathered[DCB_MAX_DECORATIONS];
  static Near near[DCB_MAX_DECORATIONS];
  const LosSegment incoming = *s;
  const Spans spans = spansOf(*s);
  // Pieces of 8.0 from the start: a hit nearer than the end of the pieces
  // gathered so far ends the pass, since a counted crossing lies inside its
  // object's extent, and a decoration whose extent holds a point of a piece
  // is gathered with it.
  const int64_t length = s->length > 0 ? s->length : 0;
  const int32_t pieces = int32_t(length / (8 << 16) + 1 > 128 ? 128 : length / (8 << 16) + 1);
  for (int attempt = 0; attempt < 2; attempt++) {
    Pass pass;
    int32_t n = 0;  // gathered, not yet tested or passed over
    bool stale = false;
    for (int32_t piece = 0; piece < pieces && !stale; piece++) {
      const int32_t t0 = int32_t((int64_t(piece) << 30) / pieces), t1 = int32_t((int64_t(piece + 1) << 30) / pieces);
      const int32_t found = objgrid_Gather(s, t0, t1, piece == 0, g, gathered);
      for (int32_t k = 0; k < found && !stale; k++) {
        const int32_t slot = gathered[k];
        // A decoration that moved or changed its model since the grid was
        // built means the grid is out of date: build it again, start over.
        if (!objgrid_Matches(slot)) {
          stale = true;
          break;
        }
        const DCB& o = *dcb_At(DCB_DECORATIONS, slot);
        int32_t h = 0, parts = 0;
        if (!candidate(o, *s, g, &h, &parts)) continue;
        near[n++] = Near{nearestDistance(o, extentOf(h), *s, spans), slot, h, parts};
      }
      if (stale) break;
      // Nothing gathered later crosses before the end of this piece.
      const int64_t bound = piece + 1 < pieces ? (int64_t(t1) * s->length) >> 30 : INT64_MAX;
      // Front to back: once the hit is nearer than where an object's extent
      // begins, the object cannot change it. Equal distances go to the
      // lower slot, as in the slot-order scan; a hit the segment arrived
      // with keeps them.
      std::sort(near, near + n, [](const Near& a, const Near& b) {
        return a.from != b.from ? a.from < b.from : a.slot < b.slot;
      });
      int32_t k = 0;
      for (; k < n && near[k].from < bound; k++) {
        const Near& c = near[k];
        if (s->hit && (c.from > s->distance || (c.from == s->distance && !(pass.own && c.slot < pass.slot))))
          continue;
        testFaces(*dcb_At(DCB_DECORATIONS, c.slot), c.slot, c.h, c.parts, s, g, &pass);
      }
      std::memmove(near, near + k, sizeof(Near) * size_t(n - k));
      n -= k;
      if (s->hit && s->distance < bound) return 0;
    }
    if (!stale) return s->hit ? 0 : pass.crossings + 1;
    *s = incoming;
    objgrid_Invalidate();
  }
  return los_TestObjects(dcb_Table(DCB_DECORATIONS), dcb_Count(DCB_DECORATIONS), s, g);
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
