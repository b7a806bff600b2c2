// Rounds: the ring, firing, the flight and its reactions, damage, the blast
// queue and the tracers.
#include "world/round.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/math.h"
#include "core/session.h"
#include "core/util.h"
#include "world/ai.h"
#include "world/announce.h"
#include "world/effects.h"
#include "world/evt.h"
#include "world/fire.h"
#include "world/item.h"
#include "world/listener.h"
#include "world/los.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/terrain.h"
#include "world/wpn.h"
#include "world/wthr.h"

namespace {

// Simulates projectiles in a ring of DCB_ROUNDS slots: firing places a round and round_UpdateAll
// advances every slot by one tick. A tick's travel is cut into segments; the nearest terrain,
// object, soldier or water hit on each one picks a reaction that stops the round, bounces it or
// lets it pass. Explosions are only queued during the flight, and round_ApplyBlasts later spreads
// their damage to soldiers, items and decorations. Damage runs think handlers that may free
// objects or rounds, so pointers needed afterwards are looked up again through an ObjRef.
// Positions, distances and per-tick velocities are 16.16 fixed point.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kTracerMin = 3;

// Starts on the last slot so that the first round lands in slot 0. The index advances with a mask,
// which needs ROUND_RING to be a power of two.
int32_t g_ringIndex = ROUND_RING - 1;
uint32_t g_serial = 0;
RoundBlast g_blasts[ROUND_BLASTS];
int32_t g_blastCount = 0;
RoundTracer g_tracers[ROUND_TRACERS];
int32_t g_tracerIndex = ROUND_TRACERS - 1;

// Sounds and effects the flight raises.
enum : int32_t {
  SND_BLAST = 50,
  SND_WATER_BLAST = 53,
  SND_SPLASH = 59,
  SND_FLESH = 57,
  SND_FLY_BY = 65,
  FX_SPLASH_SMALL = 2,
  FX_FLESH = 16,
};

// Square root rounded down, found one result bit at a time from the largest power of four not
// above v. For 10, bit 4 leaves v = 6 and r = 4, then bit 1 leaves v = 1 and r = 3. Zero shifts
// the bit out entirely and returns 0.
uint64_t isqrt64(uint64_t v) {
  uint64_t r = 0, bit = uint64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

int32_t sat32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }
int16_t sat16(int64_t v) { return v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : int16_t(v); }
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// |v| (16.16) of a velocity.
int32_t speedOf(const DCB& r) {
  // Each square is at most 2^62, so the sum of three fits in 64 unsigned bits. The squares are
  // 32.32, which makes their root 16.16 again; a root beyond int32 is saturated.
  const uint64_t s = uint64_t(int64_t(r.vx) * r.vx) + uint64_t(int64_t(r.vy) * r.vy) + uint64_t(int64_t(r.vz) * r.vz);
  return sat32(int64_t(isqrt64(s)));
}

// The squares are formed in 64 bits, so a component must stay below about 3.0e9 in magnitude;
// applyBlast rejects distant objects before calling this. A sum too large for 64 bits returns
// INT64_MAX, which lies beyond every reach it is compared with.
int64_t length3(int64_t x, int64_t y, int64_t z) {
  const unsigned __int128 s = (unsigned __int128)(x * x) + (unsigned __int128)(y * y) + (unsigned __int128)(z * z);
  if (s >> 64) return INT64_MAX;
  return int64_t(isqrt64(uint64_t(s)));
}

// The Q22 direction of the upper 16 bits of yaw and pitch.
Point3 direction(uint32_t yaw, uint32_t pitch) {
  int32_t sy, cy, sp, cp;
  math_SinCos(yaw & 0xFFFF0000u, &sy, &cy);
  math_SinCos(pitch & 0xFFFF0000u, &sp, &cp);
  return {math_MulQ22(cy, cp), math_MulQ22(sy, cp), sp};
}

bool inUse(const DCB* d) { return d && d->itemIndex != 0; }

bool isHost() { return combat_IsHost(); }

int32_t waterLevel() { return move_WaterLevel(); }
// INT32_MIN as the water level means there is no water. A point exactly on the surface counts as
// above it.
bool underWater(int32_t z) {
  const int32_t w = waterLevel();
  return w != INT32_MIN && z < w;
}

void effect(int32_t kind, int32_t x, int32_t y, int32_t z) { dcb_SpawnEffect(kind, x, y, z); }
void noise(int32_t team, const Point3& p, int32_t half) { dcb_AddDangerZone(p.x, p.y, p.z, half, team, 0); }

uint32_t tracerColour(const DCB* owner) {
  if (!owner) return 0;
  switch (owner->team) {
    case 1: return 0xb9a0a0ffu;
    case 2: return 0xb9ffa0a0u;
    case 3: return 0xb9ffff00u;
    case 4: return 0xb9ff027fu;
    default: return 0xFFFFFFFFu;
  }
}

// No owner at all is allowed and gives an ownerless round. A given owner must sit in a world slot
// and be in use, since the round keeps a reference to it.
bool validOwner(const DCB* owner) { return !owner || (dcb_WorldSlot(owner) >= 0 && owner->itemIndex != 0); }

// Item index of an item id, or -1.
int32_t itemOf(int32_t id) {
  const int32_t i = item_FindById(id);
  return i < item_Count() ? i : -1;
}

// Fills a fresh ring slot with one round; returns the slot.
int32_t placeRound(const CombatShot& s, DCB* owner, const RoundKind& rk, int32_t kindIndex) {
  // The ring advances without checking whether the slot is free, so when it has gone round once
  // the oldest round is overwritten even if it is still flying.
  g_ringIndex = (g_ringIndex + 1) & (ROUND_RING - 1);
  DCB* r = dcb_At(DCB_ROUNDS, g_ringIndex);
  dcb_ClearSlot(r);
  const Point3 dir = direction(s.heading, s.pitch);
  // Turns the kind's speed into a 16.16 distance per tick: a speed of 620 gives 620 * 65536 / 62 =
  // 655360, or 10.0. The 64-bit product keeps high speeds from overflowing before the division.
  int64_t perTick = int64_t(rk.speed) * kOne / 62;
  if (kindIndex == ROUND_KIND_SPEAR && underWater(s.z)) perTick /= 8;
  r->vx = sat32((int64_t(dir.x) * perTick) >> MATH_Q);
  r->vy = sat32((int64_t(dir.y) * perTick) >> MATH_Q);
  r->vz = sat32((int64_t(dir.z) * perTick) >> MATH_Q);
  r->flags = uint32_t(rk.flags);
  r->x = s.x;
  r->y = s.y;
  r->z = s.z;
  r->heading = s.heading;
  r->pitch = s.pitch;
  r->owner = dcb_Ref(owner);
  r->life = rk.life;
  r->k[ROUND_K_LIFE0] = rk.life;
  r->k[ROUND_K_KIND] = kindIndex;
  r->k[ROUND_K_MASS] = rk.mass;
  r->k[ROUND_K_VALUE_A] = rk.roundValueA;
  r->k[ROUND_K_VALUE_B] = rk.roundValueB;
  r->colour = tracerColour(owner);
  r->serial = ++g_serial;
  r->itemIndex = -1;  // in use, no model
  int32_t model = -1;
  // The tests run in order, so a round with several of these flags takes the model of the first
  // one that matches.
  if (r->flags & ROUND_F_ROCKET) {
    model = itemOf(ROUND_ITEM_ROCKET);
    r->colour = 0xFFFFFFFFu;
  } else if (r->flags & ROUND_F_SHELL) {
    model = itemOf(ROUND_ITEM_GRENADE);
  } else if (r->flags & ROUND_F_GRENADE) {
    model = itemOf(ROUND_ITEM_GRENADE);
    // Bits 16 to 22 of the heading shorten a grenade's life by 0 to 127 ticks. A heading of
    // 0x00250000 takes off 37, and the same heading gives the same fuse again, with no random
    // number drawn.
    r->life -= int32_t((s.heading >> 16) & 0x7f);
  } else if (r->flags & ROUND_F_MISSILE) {
    model = itemOf(ROUND_ITEM_MISSILE);
    r->colour = 0xFFFFFFFFu;
  }
  // Index 0 marks a free slot in inUse, so only a positive model index may replace the -1 set
  // above. A missing item leaves the round flying without a model.
  if (model > 0) {
    r->itemIndex = model;
    r->def = item_Get(model);
    r->model = r->def ? r->def->model : nullptr;
    if ((r->flags & ROUND_F_MISSILE) && r->def && combat_Hooks().attachAmbient && r->def->ambientSound[0])
      combat_Hooks().attachAmbient(r, r->def->ambientSound[0]);
  }
  if (r->life <= 0) r->life = 0;
  // A round whose life is already used up frees its slot at once, yet the index is still returned.
  // A caller that goes on to edit the slot must test inUse first, as the pellet loop in round_Fire
  // does.
  if (r->life == 0) dcb_ClearSlot(r);
  return g_ringIndex;
}

// The fire sound, its gunfire zone and the owner's flags of one shot.
void afterFiring(const CombatShot& s, DCB* owner, const RoundKind& rk) {
  const CombatHooks& h = combat_Hooks();
  const uint32_t debug = h.debugBits ? h.debugBits() : 0;
  // Debug bit 0x200 mutes the shot and also drops its gunfire zone, because the zone is sized from
  // the sound's range.
  if (!(debug & 0x200) && rk.fireSound) {
    // The local soldier's own shot goes to the soundOwn hook without a position. With the external
    // camera on it is placed in the world like any other shot.
    const bool own = owner && owner == obj_LocalSoldier() && !(h.externalCamera && h.externalCamera());
    if (own) {
      if (h.soundOwn) h.soundOwn(rk.fireSound);
    } else {
      combat_Sound(rk.fireSound, s.x, s.y, s.z);
    }
    const int32_t range = h.soundRange ? h.soundRange(rk.fireSound) : 0;
    if (range > 0) dcb_AddDangerZone(s.x, s.y, s.z, range / 2, owner ? owner->team : 0, FX_ZONE_GUNFIRE);
  }
  if (!owner) return;
  const uint32_t f = uint32_t(rk.flags);
  if (f & ROUND_F_RIFLE) owner->flags |= DCB_F_FIRED_A;
  if (f & ROUND_F_SHOT) owner->flags |= DCB_F_FIRED_B;
  if (!(f & ROUND_F_QUIET)) owner->flags |= DCB_F_PROMINENT;
  owner->flags |= 0x8000000u;  // fired this tick
}

// ---------------------------------------------------------------- flight

enum HitKind { HIT_NONE, HIT_TERRAIN, HIT_OBJECT, HIT_SOLDIER, HIT_WATER };

// The best hit found so far on one segment. dist begins at the segment's length and only shrinks,
// and object stays null for terrain and water.
struct Hit {
  HitKind kind;
  int32_t dist;  // 16.16 along the segment
  DCB* object;
  int32_t part;
  Point3 normal;  // 16.16 unit, objects only
};

// One straight piece of a round's travel. The box spans both end points and serves the cheap
// rejection tests and the grid lookup.
struct Seg {
  Point3 start, end;
  Point3 dir;  // 16.16 unit
  int32_t len;
  Point3 boxMin, boxMax;
};

Point3 along(const Point3& p, const Point3& dir, int32_t d) {
  return {sat32(p.x + ((int64_t(dir.x) * d) >> 16)), sat32(p.y + ((int64_t(dir.y) * d) >> 16)),
          sat32(p.z + ((int64_t(dir.z) * d) >> 16))};
}

// The direction is taken as a unit vector and is not normalised here; a longer one would put the
// end point and the measured distances out of step with len.
void buildSeg(Seg* s, const Point3& start, const Point3& dir, int32_t len) {
  s->start = start;
  s->dir = dir;
  s->len = len;
  s->end = along(start, dir, len);
  s->boxMin = {s->start.x < s->end.x ? s->start.x : s->end.x, s->start.y < s->end.y ? s->start.y : s->end.y,
               s->start.z < s->end.z ? s->start.z : s->end.z};
  s->boxMax = {s->start.x > s->end.x ? s->start.x : s->end.x, s->start.y > s->end.y ? s->start.y : s->end.y,
               s->start.z > s->end.z ? s->start.z : s->end.z};
}

// Position along the segment of the point nearest c, held to 0..len.
int32_t closestAlong(const Seg& s, const Point3& c) {
  // The dot product with the unit direction is the distance along the segment. With the start at x
  // = 0, direction +x and length 3.0, a centre at x = 2.0 gives 2.0, one at x = -1.0 gives 0 and
  // one at x = 5.0 gives 3.0.
  const int64_t t = ((int64_t(c.x) - s.start.x) * s.dir.x + (int64_t(c.y) - s.start.y) * s.dir.y +
                     (int64_t(c.z) - s.start.z) * s.dir.z) >> 16;
  return t < 0 ? 0 : t > s.len ? s.len : int32_t(t);
}

// Tests a sphere against the segment by measuring from the centre to the nearest point on it. A
// touch counts as a meeting, and a negative radius is met by nothing.
bool withinOf(const Seg& s, const Point3& c, int32_t radius) {
  if (radius < 0) return false;
  const Point3 p = along(s.start, s.dir, closestAlong(s, c));
  const int64_t dx = int64_t(c.x) - p.x, dy = int64_t(c.y) - p.y, dz = int64_t(c.z) - p.z;
  // The length within the radius: isqrt(d2) <= r exactly when d2 < (r + 1)^2.
  const unsigned __int128 d2 = (unsigned __int128)(dx * dx) + (unsigned __int128)(dy * dy) +
                               (unsigned __int128)(dz * dz);
  const unsigned __int128 r1 = (unsigned __int128)(int64_t(radius) + 1);
  return d2 < r1 * r1;
}

// A cheap test that comes before withinOf. The grid relies on it too: gather collects only objects
// whose box can meet the segment's box, so the reach used in gridInsert may not be smaller than
// the radius tested here.
bool boxMeets(const Seg& s, const Point3& c, int64_t r) {
  return int64_t(c.x) + r >= s.boxMin.x && int64_t(c.x) - r <= s.boxMax.x && int64_t(c.y) + r >= s.boxMin.y &&
         int64_t(c.y) - r <= s.boxMax.y && int64_t(c.z) + r >= s.boxMin.z && int64_t(c.z) - r <= s.boxMax.z;
}

Point3 toPart(const Matrix34& inv, const Point3& p) {
  Point3 out;
  mat_TransformPointPre(&inv, &p, &out);
  return out;
}

// The face test of one object: the nearest face crossed within best.
void testObject(DCB* o, const Seg& s, const LosGeometry* g, Hit* best) {
  int32_t radius = 0, parts = 0;
  // The radius bounds the whole model, so the box and sphere tests below can skip its faces. A
  // model without a radius or parts cannot be hit.
  if (!g->model(o, &radius, &parts) || radius <= 0 || parts <= 0) return;
  const Point3 c{o->x, o->y, o->z};
  if (!boxMeets(s, c, radius) || !withinOf(s, c, radius)) return;
  for (int32_t p = 0; p < parts; p++) {
    Matrix34 m, inv;
    if (!g->part(o, p, &m)) continue;
    // Both end points are moved into the part's own space once, which lets the stored faces be
    // tested without transforming each of them. A rigid move keeps lengths, so distances along the
    // segment stay valid.
    mat_RigidInverse(&m, &inv);
    const Point3 a = toPart(inv, s.start), b = toPart(inv, s.end);
    const Point3 bmin{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    const Point3 bmax{a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
    const int32_t faces = g->faceCount(o, p);
    for (int32_t f = 0; f < faces; f++) {
      LosFace face;
      if (!g->face(o, p, f, &face)) continue;
      if (face.boxMax.x < bmin.x || face.boxMin.x > bmax.x || face.boxMax.y < bmin.y || face.boxMin.y > bmax.y ||
          face.boxMax.z < bmin.z || face.boxMin.z > bmax.z)
        continue;
      // The plane value is positive on the front side. A one-sided face is struck only from front
      // to back; a two-sided one in either direction. With u = 300 and v = -100 the crossing lies
      // at 300 / 400, so a segment of 2.0 is hit at 1.5.
      const int64_t u = los_PlaneValue(&face, &a), v = los_PlaneValue(&face, &b);
      const bool twoSided = (face.material & LOS_MAT_TWO_SIDED) != 0;
      const bool crossed = (u > 0 && v <= 0) || (twoSided && (u > 0) != (v > 0));
      if (!crossed) continue;
      const int64_t den = u - v;
      if (den == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Rounds Divide Error: %i / %i", int32_t(u), int32_t(den));
        util_ErrorLog(text);
        continue;
      }
      const Point3 at{int32_t(a.x + (int64_t(b.x) - a.x) * u / den), int32_t(a.y + (int64_t(b.y) - a.y) * u / den),
                      int32_t(a.z + (int64_t(b.z) - a.z) * u / den)};
      if (!los_InPolygon(&at, &face.v[0], &face.v[1], &face.v[2], face.projection)) continue;
      const int32_t dist = int32_t(int64_t(s.len) * u / den);
      // A face at the same distance does not replace the earlier hit. Ties therefore depend on the
      // order of testing, which is why the grid has to keep the order of the linear scan.
      if (dist >= best->dist) continue;
      best->kind = HIT_OBJECT;
      best->dist = dist;
      best->object = o;
      best->part = p;
      // The face's normal in world space (0x4000 = 1.0 in the face record).
      const Point3 n{face.normal[0] * 4, face.normal[1] * 4, face.normal[2] * 4};
      mat_RotatePoint(&m, &n, &best->normal);
    }
  }
}

void testObjects(DcbTable table, const Seg& s, const DCB* ignoreA, const DCB* ignoreB, Hit* best) {
  const LosGeometry* g = combat_Faces();
  // All four geometry callbacks are needed for a face test; without them no object in the table
  // can be struck.
  if (!g || !g->model || !g->part || !g->faceCount || !g->face) return;
  const int32_t n = dcb_Count(table);
  for (int32_t i = 0; i < n; i++) {
    DCB* o = dcb_At(table, i);
    // The flight passes the round's owner and the object it has just gone through as the two
    // ignored ones, and either may be null.
    if (!inUse(o) || o == ignoreA || o == ignoreB || (o->flags & DCB_F_OUT_OF_WORLD)) continue;
    testObject(o, s, g, best);
  }
}

void testSoldier(DCB* o, const Seg& s, const CombatGeometry& geo, Hit* best) {
  // Soldiers already marked destroyed no longer stop rounds.
  if (o->flags & (DCB_F_DESTROYED | DCB_F_OUT_OF_WORLD)) return;
  const Point3 c{o->x, o->y, o->z};
  // Parts are looked at only when the segment passes within 1.5 of the soldier's position. The 2.0
  // of the box test is also the reach gridBuild gives soldiers, so the two values belong together.
  if (!boxMeets(s, c, 2 * kOne) || !withinOf(s, c, 3 * kOne / 2)) return;
  CombatPart parts[COMBAT_POSE_PARTS];
  int32_t count = geo.personParts(o, parts, COMBAT_POSE_PARTS);
  if (count > COMBAT_POSE_PARTS) count = COMBAT_POSE_PARTS;
  // The first part in pose order that the segment meets wins, even if a later one lies nearer to
  // the start. The distance recorded is that of the point closest to the part's centre, not where
  // the segment enters it.
  for (int32_t p = 0; p < count; p++) {
    const int32_t t = closestAlong(s, parts[p].centre);
    if (t >= best->dist) continue;
    if (!withinOf(s, parts[p].centre, parts[p].radius)) continue;
    best->kind = HIT_SOLDIER;
    best->dist = t;
    best->object = o;
    best->part = p;
    break;
  }
}

void testSoldiers(const Seg& s, const DCB* ignoreA, const DCB* ignoreB, Hit* best) {
  const CombatGeometry& geo = combat_Geometry();
  if (!geo.personParts) return;
  const int32_t n = dcb_Count(DCB_ORGANICS);
  for (int32_t i = 0; i < n; i++) {
    DCB* o = dcb_At(DCB_ORGANICS, i);
    if (!inUse(o) || o == ignoreA || o == ignoreB) continue;
    testSoldier(o, s, geo, best);
  }
}


// ---------------------------------------------------------------- index

// A grid over the decorations, items and soldiers, built at the start of
// each flight and again after a think handler grew a table or moved the
// object it was called for. Cells of 4.0 in x and y, hashed into 128 x 128
// buckets (objects far apart may share one; the exact tests sort them out).
// A query gathers the objects of the cells its segment's box covers and
// tests them in the linear scan's order (decorations, items, soldiers, each
// by slot), so it gives exactly the scan's answer. Segments spanning more
// than 64 cells, and objects reaching over more than 16, go the linear way.
constexpr int kCellShift = 18;  // 4.0
// Must stay a power of two, because bucket wraps cell numbers with a mask.
constexpr int kBuckets = 128;
constexpr int kMaxCellsPerObject = 16;
constexpr int kMaxSpan = 64;
constexpr int32_t kKeys = DCB_MAX_DECORATIONS + DCB_MAX_ITEMS + DCB_MAX_ORGANICS;
// Room for every object at its largest allowed number of cells, so each key can have its entries
// without any allocation.
constexpr int32_t kEntries = kKeys * kMaxCellsPerObject;

// Each bucket is a linked list: head holds its first entry, next leads on to the following one and
// -1 ends it. Objects too large for the cells go into always and are offered to every query. stamp
// holds the number of the last query that took a key, so an object lying in several cells is
// listed once without clearing a table for every query.
struct Grid {
  int32_t head[kBuckets * kBuckets];
  int32_t next[kEntries];
  int32_t key[kEntries];
  int32_t used;
  int32_t always[kKeys];
  int32_t alwaysCount;
  uint32_t stamp[kKeys];
  uint32_t query;
  uint32_t builds;  // grows with every build
  int32_t counts[3];
  bool valid;
};
Grid g_grid;
// While this is false, nearestHit scans the tables linearly instead of asking the grid.
bool g_indexed = true;

// Key order: decorations, items, soldiers (the order of the linear scan).
int32_t keyOf(DcbTable t, int32_t slot) {
  // Gives each slot of the three tables its own number, one table after the other, and objectOfKey
  // undoes it. Sorting these numbers is what restores the scan order.
  return t == DCB_DECORATIONS ? slot : t == DCB_ITEMS ? DCB_MAX_DECORATIONS + slot
                                                      : DCB_MAX_DECORATIONS + DCB_MAX_ITEMS + slot;
}
DCB* objectOfKey(int32_t k) {
  if (k < DCB_MAX_DECORATIONS) return dcb_At(DCB_DECORATIONS, k);
  if (k < DCB_MAX_DECORATIONS + DCB_MAX_ITEMS) return dcb_At(DCB_ITEMS, k - DCB_MAX_DECORATIONS);
  return dcb_At(DCB_ORGANICS, k - DCB_MAX_DECORATIONS - DCB_MAX_ITEMS);
}
// The shift rounds down for negative values as well: 5.0 falls in cell 1 and a coordinate just
// below zero in cell -1, so cells on both sides of the origin have the same size.
int32_t cellOf(int64_t v) { return int32_t(v >> kCellShift); }
// Only the low seven bits of each cell number count, so cells 128 apart share a bucket. Negative
// cell numbers wrap into range as well.
int32_t bucket(int32_t cx, int32_t cy) { return (cy & (kBuckets - 1)) * kBuckets + (cx & (kBuckets - 1)); }

void gridInsert(int32_t k, const DCB& o, int64_t reach) {
  const int32_t x0 = cellOf(int64_t(o.x) - reach), x1 = cellOf(int64_t(o.x) + reach);
  const int32_t y0 = cellOf(int64_t(o.y) - reach), y1 = cellOf(int64_t(o.y) + reach);
  // A reach of 2.0 around (4.0, 4.0) covers 2.0 to 6.0, cells 0 and 1 each way, and takes four
  // entries. An object over the limit, or one that arrives when the entry pool might run out, goes
  // into the always list, so it is still found.
  if (int64_t(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerObject || g_grid.used + kMaxCellsPerObject > kEntries) {
    g_grid.always[g_grid.alwaysCount++] = k;
    return;
  }
  for (int32_t cy = y0; cy <= y1; cy++)
    for (int32_t cx = x0; cx <= x1; cx++) {
      const int32_t b = bucket(cx, cy);
      g_grid.key[g_grid.used] = k;
      g_grid.next[g_grid.used] = g_grid.head[b];
      g_grid.head[b] = g_grid.used++;
    }
}

void gridBuild() {
  // Filling with 0xFF bytes makes every head -1, the end mark that gather's loop stops at.
  std::memset(g_grid.head, 0xFF, sizeof g_grid.head);
  g_grid.used = 0;
  g_grid.alwaysCount = 0;
  const LosGeometry* g = combat_Faces();
  const bool faces = g && g->model && g->part && g->faceCount && g->face;
  const DcbTable tables[3] = {DCB_DECORATIONS, DCB_ITEMS, DCB_ORGANICS};
  for (int t = 0; t < 3; t++) {
    const int32_t n = dcb_Count(tables[t]);
    g_grid.counts[t] = n;
    for (int32_t i = 0; i < n; i++) {
      const DCB* o = dcb_At(tables[t], i);
      if (!inUse(o)) continue;
      // Soldiers use a fixed reach, while items and decorations use their model's radius. Those
      // without a usable radius are left out, since testObject would reject them anyway.
      int64_t reach = 2 * kOne;
      if (tables[t] != DCB_ORGANICS) {
        int32_t r = 0, parts = 0;
        if (!faces || !g->model(o, &r, &parts) || r <= 0 || parts <= 0) continue;
        reach = r;
      }
      gridInsert(keyOf(tables[t], i), *o, reach);
    }
  }
  g_grid.valid = true;
  // The new build number makes the cached candidate list stale, even when the next query covers
  // the same cells.
  g_grid.builds++;
}

// Whether a think handler changed what the grid was built from.
struct ThinkWatch {
  const DCB* o;
  int32_t x, y, z;
  const ModelEntry* model;
  const ModelEntry* husk;
  int32_t counts[3];
  explicit ThinkWatch(const DCB* d)
      : o(d), x(d->x), y(d->y), z(d->z), model(d->model), husk(d->husk),
        counts{dcb_Count(DCB_DECORATIONS), dcb_Count(DCB_ITEMS), dcb_Count(DCB_ORGANICS)} {}
  ~ThinkWatch() {
    // An object the handler freed does not force a rebuild by itself. Its key stays in the grid,
    // and nearestHit skips the slot because it is no longer in use.
    if (counts[0] != dcb_Count(DCB_DECORATIONS) || counts[1] != dcb_Count(DCB_ITEMS) ||
        counts[2] != dcb_Count(DCB_ORGANICS) ||
        (inUse(o) && (o->x != x || o->y != y || o->z != z || o->model != model || o->husk != husk)))
      g_grid.valid = false;
  }
};

// The candidates of a segment in key order; false when the segment is too
// long for the grid (the caller scans linearly).
int32_t g_candidates[kKeys];
// The cell range and build number for which g_candidates was gathered. The list may be reused only
// while both still fit.
struct Cached {
  bool ok;
  uint32_t builds;
  int32_t x0, x1, y0, y1, n;
};
Cached g_cached;
bool gather(const Seg& s, int32_t* count) {
  const int32_t x0 = cellOf(s.boxMin.x), x1 = cellOf(s.boxMax.x);
  const int32_t y0 = cellOf(s.boxMin.y), y1 = cellOf(s.boxMax.y);
  // The span is checked before the grid is built, so a long segment costs no rebuild. The limit
  // also stays below the 128 buckets, so one query does not visit a bucket twice.
  if (x1 - x0 >= kMaxSpan || y1 - y0 >= kMaxSpan) return false;
  if (!g_grid.valid) gridBuild();
  // The candidates depend only on the cells covered: a query inside the
  // last one's cells (the rest of a segment after a pass-through) keeps its
  // list, a superset in the same order.
  Cached& c = g_cached;
  if (c.ok && c.builds == g_grid.builds && x0 >= c.x0 && x1 <= c.x1 && y0 >= c.y0 && y1 <= c.y1) {
    *count = c.n;
    return true;
  }
  // When the counter wraps to 0, old stamps could match new queries, so all are cleared. Counting
  // restarts at 1 because a cleared stamp of 0 must not look as if it had been taken.
  if (++g_grid.query == 0) {
    std::memset(g_grid.stamp, 0, sizeof g_grid.stamp);
    g_grid.query = 1;
  }
  int32_t n = 0;
  auto take = [&n](int32_t k) {
    if (g_grid.stamp[k] == g_grid.query) return;
    g_grid.stamp[k] = g_grid.query;
    g_candidates[n++] = k;
  };
  for (int32_t i = 0; i < g_grid.alwaysCount; i++) take(g_grid.always[i]);
  // An object is in every cell its box touches, and the tests need that box
  // to meet the segment's: such an object is in a cell of the segment's box.
  for (int32_t cy = y0; cy <= y1; cy++)
    for (int32_t cx = x0; cx <= x1; cx++)
      for (int32_t e = g_grid.head[bucket(cx, cy)]; e >= 0; e = g_grid.next[e]) take(g_grid.key[e]);
  // The chains give keys in no useful order. Sorting makes equal distances resolve as in the
  // linear scan: decorations first, then items, then soldiers.
  std::sort(g_candidates, g_candidates + n);
  *count = n;
  c = Cached{true, g_grid.builds, x0, x1, y0, y1, n};
  return true;
}

// Runs all tests against one shared best hit that starts at the full length. Each test accepts
// only a strictly smaller distance, so at equal distances terrain wins over objects, and both win
// over water.
void nearestHit(const Seg& s, const DCB* ignoreA, const DCB* ignoreB, Hit* best) {
  best->kind = HIT_NONE;
  best->dist = s.len;
  best->object = nullptr;
  best->part = -1;
  best->normal = {0, 0, kOne};
  const TerrainState* t = terr_State();
  if (t && t->loaded) {
    // A result of zero or less is a ground hit at the negated distance; a positive one counts as
    // no hit. The negation is done in 64 bits so that the lowest int32 value cannot overflow.
    const int32_t r = terr_RayHitGround(&s.start, &s.dir, s.len);
    if (r <= 0 && -int64_t(r) < best->dist) {
      best->kind = HIT_TERRAIN;
      best->dist = -r;
    }
  }
  int32_t n = 0;
  if (g_indexed && gather(s, &n)) {
    const LosGeometry* g = combat_Faces();
    const bool faces = g && g->model && g->part && g->faceCount && g->face;
    const CombatGeometry& geo = combat_Geometry();
    for (int32_t i = 0; i < n; i++) {
      const int32_t k = g_candidates[i];
      DCB* o = objectOfKey(k);
      // The grid may be older than the last think handler, so each candidate is checked again for
      // being in use and, below, for still lying within its table's count.
      if (!inUse(o) || o == ignoreA || o == ignoreB) continue;
      if (k < DCB_MAX_DECORATIONS + DCB_MAX_ITEMS) {
        if (k < DCB_MAX_DECORATIONS ? k >= dcb_Count(DCB_DECORATIONS)
                                    : k - DCB_MAX_DECORATIONS >= dcb_Count(DCB_ITEMS))
          continue;
        if (faces && !(o->flags & DCB_F_OUT_OF_WORLD)) testObject(o, s, g, best);
      } else if (geo.personParts && k - DCB_MAX_DECORATIONS - DCB_MAX_ITEMS < dcb_Count(DCB_ORGANICS)) {
        testSoldier(o, s, geo, best);
      }
    }
  } else {
    testObjects(DCB_DECORATIONS, s, ignoreA, ignoreB, best);
    testObjects(DCB_ITEMS, s, ignoreA, ignoreB, best);
    testSoldiers(s, ignoreA, ignoreB, best);
  }
  const int32_t w = waterLevel();
  // A crossing in either direction counts, so leaving the water is a hit too. From z = 3.0 to z =
  // -1.0 with water at 1.0 and a length of 4.0, the surface is met at 4.0 * 2.0 / 4.0 = 2.0.
  if (w != INT32_MIN && (s.start.z > w) != (s.end.z > w) && s.start.z != s.end.z) {
    const int64_t d = int64_t(s.len) * (int64_t(s.start.z) - w) / (int64_t(s.start.z) - s.end.z);
    if (d >= 0 && d < best->dist) {
      best->kind = HIT_WATER;
      best->dist = int32_t(d);
      best->object = nullptr;
      best->part = -1;
    }
  }
}

// The terrain normal at a point (16.16 unit).
Point3 groundNormal(int32_t x, int32_t y) {
  int32_t dx = 0, dy = 0;
  terr_Slope(x, y, &dx, &dy);
  // The vector (-dx, -dy, 1.0) stands upright on a surface with these slopes, and dividing by its
  // length makes it a unit vector. A slope of 1.0 in x gives about -0.71, 0 and 0.71.
  const int64_t nx = -int64_t(dx), ny = -int64_t(dy), nz = kOne;
  const int64_t l = length3(nx, ny, nz);
  if (l == 0) return {0, 0, kOne};
  return {int32_t(nx * kOne / l), int32_t(ny * kOne / l), int32_t(nz * kOne / l)};
}

// v -= n * (v.n) * 70123 / 65536, then v * 0.85.
void ricochet(DCB* r, const Point3& n) {
  // The factor 70123 / 65536 is about 1.07, so the speed into the surface is cancelled and about
  // 7% of it turned back. A fall of 10.0 onto flat ground leaves at about 0.7, then 0.6 after the
  // 0.85 factor, while the speed along the ground keeps 85%.
  const int64_t s = (int64_t(r->vx) * n.x + int64_t(r->vy) * n.y + int64_t(r->vz) * n.z) >> 16;
  const int64_t k = s * 70123 / 65536;
  const int64_t v[3] = {r->vx - ((int64_t(n.x) * k) >> 16), r->vy - ((int64_t(n.y) * k) >> 16),
                        r->vz - ((int64_t(n.z) * k) >> 16)};
  r->vx = sat32(v[0] * 55705 / 65536);
  r->vy = sat32(v[1] * 55705 / 65536);
  r->vz = sat32(v[2] * 55705 / 65536);
}

// Life 0 is only a mark here. The slot itself is freed at the end of flySlot, so callers can still
// read the round after this.
void stop(DCB* r) {
  r->vx = r->vy = r->vz = 0;
  r->life = 0;
}

// True once more than 8 ticks of the starting life are used. With a starting life of 100 it turns
// true at 91. A rocket that strikes before that does not explode.
bool oldEnough(const DCB* r) { return int64_t(r->k[ROUND_K_LIFE0]) - r->life > 8; }
bool both(uint32_t f, uint32_t bits) { return (f & bits) == bits; }

// A blast on impact: the queue, effect 19, sound 50 and a zone.
void impactBlast(DCB* r, int32_t kind, const Point3& at) {
  round_QueueBlast(kind, at.x, at.y, at.z, dcb_Deref(r->owner));
  effect(FX_BIG_EXPLOSION, at.x, at.y, at.z);
  combat_Sound(SND_BLAST, at.x, at.y, at.z);
  noise(0, at, 200 * kOne);
  r->life = 0;
}

void explodeAt(DCB* r, int32_t kind, const Point3& at, bool delayed) {
  round_QueueBlast(kind, at.x, at.y, at.z, dcb_Deref(r->owner));
  effect(FX_BLAST, at.x, at.y, at.z);
  if (delayed)
    combat_SoundDelayed(SND_BLAST, at.x, at.y, at.z);
  else
    combat_Sound(SND_BLAST, at.x, at.y, at.z);
  r->life = 0;
}

enum Outcome { STOPPED, GOES_ON, BOUNCED };

// The pair of BLAST3 and MISSILE is tested first and gives the heavy blast. A shell explodes at
// any age but a rocket only when old enough, and an ordinary round just leaves an impact effect.
Outcome reactTerrain(DCB* r, const Point3& at) {
  const uint32_t f = r->flags;
  if (both(f, ROUND_F_BLAST3 | ROUND_F_MISSILE)) {
    impactBlast(r, BLAST_HEAVY, at);
  } else if (f & (ROUND_F_ROCKET | ROUND_F_SHELL)) {
    if (!oldEnough(r) && !(f & ROUND_F_SHELL)) {
      dcb_ImpactEffect(at.x, at.y, at.z);
      r->life = 0;
    } else {
      impactBlast(r, BLAST_SMALL, at);
    }
  } else if (f & ROUND_F_GRENADE) {
    // Flight time above 10 ticks means a bounce. The same limit is used in flySlot, which sets off
    // a grenade with 10 or fewer ticks left even in mid-air.
    if (r->life > 10) {
      ricochet(r, groundNormal(at.x, at.y));
      return BOUNCED;
    }
    impactBlast(r, BLAST_SMALL, at);
  } else {
    dcb_ImpactEffect(at.x, at.y, at.z);
    r->life = 0;
  }
  return STOPPED;
}

Outcome reactWater(DCB* r, const Point3& at) {
  const uint32_t f = r->flags;
  // Rounds with any of these flags end at the surface. Missiles and shells explode there at any
  // age; the others need to be old enough and otherwise only splash.
  if (f & (ROUND_F_BLAST3 | ROUND_F_MISSILE | ROUND_F_SHELL | ROUND_F_ROCKET)) {
    if (oldEnough(r) || (f & (ROUND_F_MISSILE | ROUND_F_SHELL))) {
      round_QueueBlast(BLAST_SMALL, at.x, at.y, at.z, dcb_Deref(r->owner));
      effect(FX_SPLASH, at.x, at.y, at.z);
      combat_Sound(SND_WATER_BLAST, at.x, at.y, at.z);
    } else {
      effect(FX_SPLASH_SMALL, at.x, at.y, at.z);
      combat_Sound(SND_SPLASH, at.x, at.y, at.z);
      noise(0, at, 10 * kOne);
    }
    r->life = 0;
    return STOPPED;
  }
  effect(FX_SPLASH_SMALL, at.x, at.y, at.z);
  combat_Sound(SND_SPLASH, at.x, at.y, at.z);
  noise(0, at, 10 * kOne);
  if (f & ROUND_F_GRENADE) {
    // A grenade keeps an eighth of its velocity and goes on sinking. flySlot has already fixed
    // this tick's direction and distance, so the lower speed shows from the next tick.
    r->vx /= 8;
    r->vy /= 8;
    r->vz /= 8;
  }
  return GOES_ON;
}

int32_t ownerTeam(const DCB* r) {
  const DCB* o = dcb_Deref(r->owner);
  return o ? o->team : 0;
}

// Looks the round up again after a think handler ran: null when it is gone.
DCB* again(const ObjRef& ref) { return dcb_Deref(ref); }

// The round is passed by reference because the soldier's handler may free it. The caller then sees
// a null pointer and must leave the round alone.
Outcome reactSoldier(DCB*& r, DCB* s, int32_t part, const Point3& at) {
  const ObjRef self = dcb_Ref(r);
  // Read before the soldier's think handler may free it.
  const bool person = s->def != nullptr;
  const int32_t value = person ? s->def->hp[1] : 0;
  // Here the round first pays energy for parts 0 and 1, before any damage is worked out. If that
  // stops it, its life is 0 and the damage step below is skipped.
  if ((part == 0 || part == 1) && s->brain && s->brain->loadout[2] == 31 && person)
    round_Penetrate(r, 75 * kOne, value);
  if (r->life > 0) {
    round_DamageObject(s, r, part);
    r = again(self);
    if (!r) return STOPPED;
  }
  const uint32_t f = r->flags;
  const int32_t team = ownerTeam(r);
  if (both(f, ROUND_F_BLAST3 | ROUND_F_MISSILE)) {
    effect(FX_BLAST, at.x, at.y, at.z);
    round_QueueBlast(BLAST_HEAVY, at.x, at.y, at.z, dcb_Deref(r->owner));
    combat_SoundDelayed(SND_BLAST, at.x, at.y, at.z);
    noise(team, at, 200 * kOne);
    r->life = 0;
    return STOPPED;
  }
  if (f & (ROUND_F_ROCKET | ROUND_F_SHELL)) {
    if (oldEnough(r) || (f & ROUND_F_SHELL)) {
      explodeAt(r, BLAST_SMALL, at, false);
    } else {
      effect(FX_FLESH, at.x, at.y, at.z);
      combat_Sound(SND_FLESH, at.x, at.y, at.z);
      noise(team, at, 5 * kOne);
      r->life = 0;
    }
    return STOPPED;
  }
  // A grenade drops at the soldier's feet: it loses its velocity but keeps its life, then falls by
  // gravity and explodes when its time is up.
  if (f & ROUND_F_GRENADE) {
    r->vx = r->vy = r->vz = 0;
    return STOPPED;
  }
  // Going through a body costs energy after the damage was dealt, so the soldier takes the full
  // hit and whatever is behind takes a weaker one.
  if (person) round_Penetrate(r, 100 * kOne, value);
  effect(FX_FLESH, at.x, at.y, at.z);
  combat_Sound(SND_FLESH, at.x, at.y, at.z);
  noise(team, at, 5 * kOne);
  return r->life > 0 && (r->vx | r->vy | r->vz) ? GOES_ON : STOPPED;
}

// The effect, sound and noise of an ordinary round striking an object.
void objectStrike(DCB* r, const Point3& at) {
  const uint32_t f = r->flags;
  const int32_t team = ownerTeam(r);
  const bool ownerHit = (f & ROUND_F_OWNER_HIT) != 0;
  struct Row {
    uint32_t bit;
    int32_t fx, snd, sndOwner, noise;  // noise in 1/10 units
  };
  static constexpr Row kRows[] = {
      {ROUND_F_ROCKET, 11, 55, 55, 150}, {ROUND_F_RIFLE, 10, 54, 54, 50},  {ROUND_F_SHOT, 13, 61, 78, 150},
      {ROUND_F_LIGHT, 15, 56, 56, 30},   {ROUND_F_HEAVY, 12, 62, 77, 150}, {ROUND_F_BLAST3, 14, 63, 63, 30},
  };
  // The first row whose bit is set decides, so the order of the table matters for rounds with
  // several flags. Noise is in tenths: 150 becomes 15.0. A round that matches no row gets a puff
  // and a noise of 5.0.
  for (const Row& row : kRows) {
    if (!(f & row.bit)) continue;
    effect(row.fx, at.x, at.y, at.z);
    combat_Sound(ownerHit ? row.sndOwner : row.snd, at.x, at.y, at.z);
    noise(team, at, int32_t(int64_t(row.noise) * kOne / 10));
    return;
  }
  effect(FX_PUFF, at.x, at.y, at.z);
  noise(team, at, 5 * kOne);
}

Outcome reactObject(DCB*& r, DCB* o, int32_t part, const Point3& at, const Point3& normal) {
  const ObjRef self = dcb_Ref(r);
  // What the object is made of, read before its think handler may free it.
  const bool flesh = o->def && (o->def->attrib & ITEM_ATTR_FLESH);
  const int32_t value = o->def ? o->def->hp[1] : 0;
  // A nonzero result means the object has a negative hp[1] and has already stopped the round.
  // Nothing more is done then: no blast, effect or bounce.
  const int stopped = round_DamageObject(o, r, part);
  r = again(self);
  if (!r) return STOPPED;
  if (stopped) return STOPPED;
  const uint32_t f = r->flags;
  if (both(f, ROUND_F_BLAST3 | ROUND_F_MISSILE)) {
    round_QueueBlast(BLAST_HEAVY, at.x, at.y, at.z, dcb_Deref(r->owner));
    effect(FX_BLAST, at.x, at.y, at.z);
    combat_Sound(SND_BLAST, at.x, at.y, at.z);
    r->life = 0;
    return STOPPED;
  }
  if (f & (ROUND_F_ROCKET | ROUND_F_SHELL)) {
    if (oldEnough(r) || (f & ROUND_F_SHELL)) {
      round_QueueBlast(BLAST_SMALL, at.x, at.y, at.z, dcb_Deref(r->owner));
      effect(FX_BLAST, at.x, at.y, at.z);
      combat_Sound(SND_BLAST, at.x, at.y, at.z);
    } else {
      effect(FX_PUFF, at.x, at.y, at.z);
    }
    r->life = 0;
    return STOPPED;
  }
  if (f & ROUND_F_GRENADE) {
    if (r->life <= 10) {
      explodeAt(r, BLAST_SMALL, at, false);
      return STOPPED;
    }
    ricochet(r, normal);
    return BOUNCED;
  }
  // Flesh takes energy from the round, in the same way as a soldier. Other objects cost it no
  // speed, so it flies on through unless round_DamageObject has stopped it.
  if (flesh) {
    round_Penetrate(r, 100 * kOne, value);
    effect(FX_FLESH, at.x, at.y, at.z);
    combat_Sound(SND_FLESH, at.x, at.y, at.z);
    noise(ownerTeam(r), at, 5 * kOne);
  } else {
    objectStrike(r, at);
  }
  return r->life > 0 && (r->vx | r->vy | r->vz) ? GOES_ON : STOPPED;
}

bool tracerWanted(const DCB& r, bool below) {
  // Under water every round leaves a trace, whatever the options say. Above it, the option bit,
  // which differs between single and multiplayer, limits tracers to owner-hit rounds and missiles.
  if (below) return true;
  const uint32_t bit = g_session.multiplayer ? 0x01u : 0x80u;
  if (g_session.gameOptions & bit) return (r.flags & (ROUND_F_OWNER_HIT | ROUND_F_MISSILE)) != 0;
  return (r.flags & (ROUND_F_SHELL | ROUND_F_QUIET | ROUND_F_HEAVY | ROUND_F_BLAST3 | ROUND_F_GRENADE)) == 0;
}

void flyBy(const DCB& r, const Seg& s) {
  if (r.flags & (ROUND_F_SHELL | ROUND_F_GRENADE)) return;
  const WorldListener& l = listener_Get();
  const int64_t reach = 40 * kOne;
  // The reach of 40.0 is checked in x and y only; height does not limit the sound.
  if (int64_t(l.x) < s.boxMin.x - reach || int64_t(l.x) > s.boxMax.x + reach || int64_t(l.y) < s.boxMin.y - reach ||
      int64_t(l.y) > s.boxMax.y + reach)
    return;
  const int64_t t = ((int64_t(l.x) - s.start.x) * s.dir.x + (int64_t(l.y) - s.start.y) * s.dir.y +
                     (int64_t(l.z) - s.start.z) * s.dir.z) >> 16;
  // The sound is played only when the point nearest the listener lies strictly inside this
  // segment, which is where the round draws level. Segments that are still approaching or already
  // moving away stay silent.
  if (t <= 0 || t >= s.len) return;
  const Point3 p = along(s.start, s.dir, int32_t(t));
  combat_Sound(SND_FLY_BY, p.x, p.y, p.z);
}

void drag(DCB* r, int32_t speed) {
  const RoundKind* rk = wpn_Round(r->k[ROUND_K_KIND]);
  if (!rk) return;
  const bool below = underWater(r->z);
  int32_t d = 0;
  if (below) {
    d = rk->drag[4].factor;
  } else {
    // Takes the first row whose limit is above the speed. A speed at or above all four limits
    // leaves the factor at 0, so there is no air drag.
    for (int i = 0; i < 4; i++)
      if (speed < rk->drag[i].limit) {
        d = rk->drag[i].factor;
        break;
      }
  }
  // The table has one row per 0.5 of speed: 10.25 falls in row 20. Faster rounds use the last row,
  // and its slope carries the value on from there.
  int32_t row = speed >> 15;
  if (row > WPN_RANGE_ROWS - 1) row = WPN_RANGE_ROWS - 1;
  if (row < 0) row = 0;
  const RangeRow* rr = wpn_Range(row);
  const int64_t rv = int64_t(rr->y) + ((int64_t(speed) - rr->x) * rr->slope >> 16);
  int64_t a = (rv * d) >> 16;
  // Water drag grows with depth: at 10.0 below the surface it is twice what it is just under it.
  if (below) a += a * (int64_t(waterLevel()) - r->z) / (10 * kOne);
  if (a < 0) a = 0;
  // At most half of the velocity goes in one tick, so drag can slow a round but not turn it back.
  if (a > kOne / 2) a = kOne / 2;
  if (below) {
    r->vx = sat32(r->vx - ((int64_t(r->vx) * a) >> 16));
    r->vy = sat32(r->vy - ((int64_t(r->vy) * a) >> 16));
    r->vz = sat32(r->vz - ((int64_t(r->vz) * a) >> 16));
  } else {
    int32_t wx = 0, wy = 0;
    wthr_Wind(&wx, &wy);
    // In the air the horizontal velocity is drawn towards the wind instead of towards zero, so a
    // slow round begins to drift with it.
    r->vx = sat32(r->vx - (((int64_t(r->vx) - wx) * a) >> 16));
    r->vy = sat32(r->vy - (((int64_t(r->vy) - wy) * a) >> 16));
    r->vz = sat32(r->vz - ((int64_t(r->vz) * a) >> 16));
  }
}

// Advances one round by a tick: early removal, up to ROUND_PASSES segments with their hits, then
// gravity, drag and ageing. Velocity changed by a reaction is kept for the next tick, because
// direction and distance are fixed at the start.
void flySlot(int32_t slot) {
  DCB* r = dcb_At(DCB_ROUNDS, slot);
  if (!inUse(r)) return;
  if (r->life <= 0 || r->z < -kOne) {
    dcb_ClearSlot(r);
    return;
  }
  const bool grenade = (r->flags & ROUND_F_GRENADE) != 0;
  int32_t speed = speedOf(*r);
  if (underWater(r->z) && !grenade && speed < kOne / 4) {
    dcb_ClearSlot(r);
    return;
  }
  // Without speed there is no direction, and the division below would be by zero. Gravity alone
  // gives the round a velocity for the next tick, and its life still runs down.
  if (speed == 0) {
    r->vz = sat32(int64_t(r->vz) - MOVE_GRAVITY);
    if (--r->life <= 0) dcb_ClearSlot(r);
    return;
  }
  const ObjRef self = dcb_Ref(r);
  const Point3 dir{int32_t(int64_t(r->vx) * kOne / speed), int32_t(int64_t(r->vy) * kOne / speed),
                   int32_t(int64_t(r->vz) * kOne / speed)};
  // A round passes through its own owner unless OWNER_HIT is set, as it is on fragments.
  const DCB* ignoreOwner = (r->flags & ROUND_F_OWNER_HIT) ? nullptr : dcb_Deref(r->owner);
  const DCB* lastHit = nullptr;
  Point3 start{r->x, r->y, r->z};
  int32_t remaining = speed;
  Point3 final = start;
  bool settled = false;
  for (int pass = 0; pass < ROUND_PASSES && !settled; pass++) {
    Seg s;
    buildSeg(&s, start, dir, remaining);
    Hit hit;
    nearestHit(s, ignoreOwner, lastHit, &hit);
    Point3 at = s.end;
    Outcome out = GOES_ON;
    bool passThrough = false;
    // A hit exactly at the end of the segment is left for the next tick, which starts there.
    if (hit.kind != HIT_NONE && hit.dist < remaining) {
      // The point of impact is drawn back by 0.25, or 0.125 for a grenade, but not past the
      // segment's start. Effects, blasts and a stopped round thus sit in front of the surface and
      // not in it.
      const int32_t back = (r->flags & ROUND_F_GRENADE) ? kOne / 8 : kOne / 4;
      at = along(s.start, s.dir, hit.dist > back ? hit.dist - back : 0);
      switch (hit.kind) {
        case HIT_TERRAIN: out = reactTerrain(r, at); break;
        case HIT_WATER: out = reactWater(r, at); break;
        case HIT_SOLDIER: out = reactSoldier(r, hit.object, hit.part, at); break;
        case HIT_OBJECT: out = reactObject(r, hit.object, hit.part, at, hit.normal); break;
        default: break;
      }
      if (!r) return;  // the round is gone
      passThrough = out == GOES_ON;
    }
    // A grenade at the end of its life explodes where it is.
    if ((r->flags & ROUND_F_GRENADE) && r->life > 0 && r->life <= 10) {
      round_QueueBlast(BLAST_SMALL, at.x, at.y, at.z, dcb_Deref(r->owner));
      effect(FX_BLAST, at.x, at.y, at.z);
      combat_Sound(SND_BLAST, at.x, at.y, at.z);
      r->life = 0;
      passThrough = false;
    }
    if (tracerWanted(*r, underWater(s.start.z))) {
      const int32_t colour = underWater(s.start.z) ? -1 : int32_t(r->colour);
      round_AddTracer(&s.start, &at, colour);
    }
    flyBy(*r, s);
    if (passThrough) {
      // The next segment starts 0.375 past the hit, and the object just struck is ignored there.
      // With 10.0 remaining and a hit at 4.0, it starts at 4.375 along and has 5.625 left.
      const int32_t step = hit.dist + 3 * kOne / 8;
      lastHit = hit.object;
      if (step >= remaining) {
        final = s.end;
        settled = true;
      } else {
        start = along(s.start, s.dir, step);
        remaining -= step;
      }
      if (hit.kind == HIT_OBJECT || hit.kind == HIT_SOLDIER) {
        // A slowed round flies the rest of this tick at its old direction.
      }
    } else {
      // A bounce also ends here: the rest of the tick's distance is given up, and the new
      // direction is used from the next tick.
      final = at;
      settled = true;
    }
  }
  r = again(self);
  if (!r) return;
  if (settled) {
    r->x = final.x;
    r->y = final.y;
    r->z = final.z;
  }
  if (!(r->flags & ROUND_F_MISSILE))
    r->vz = sat32(int64_t(r->vz) - ((grenade && underWater(r->z)) ? 20 : MOVE_GRAVITY));
  // Measured again because gravity and any reaction have changed the velocity, and drag looks its
  // factor up by speed.
  speed = speedOf(*r);
  drag(r, speed);
  r->life--;
  if (r->life <= 0) dcb_ClearSlot(r);
}

// ---------------------------------------------------------------- blasts

bool teamMateSpared(const DCB* o, const DCB* owner) {
  // Option bit 0x200 spares soldiers of the shooter's team. The shooter is not spared from his own
  // blast, and a blast without an owner spares nobody.
  return (g_session.gameOptions & 0x200) && owner && o != owner && o->team == owner->team;
}

void think(DCB* o, int32_t event) {
  if (o->think) o->think(o, event);
}

void hurtLocal(DCB* o) {
  if (o == obj_LocalSoldier() && combat_Hooks().hurtFeedback) combat_Hooks().hurtFeedback(o);
}

bool hidden(const DCB* o, const Point3& bp) {
  Point3 from{o->x, o->y, o->z};
  // A result above zero is a clear line. The target is hidden only if the line from its position
  // and a second one from 0.5 higher are both blocked, so low cover is not enough.
  if (los_BetweenPoints(o, &from, nullptr, &bp) > 0) return false;
  from.z = sat32(int64_t(from.z) + kOne / 2);
  return los_BetweenPoints(o, &from, nullptr, &bp) <= 0;
}

int32_t modelRadius(const DCB* o) {
  // The face geometry's radius is preferred; the movement shape stands in when there is none. Zero
  // means the size is unknown.
  const LosGeometry* g = combat_Faces();
  int32_t r = 0, parts = 0;
  if (g && g->model && g->model(o, &r, &parts)) return r;
  MoveShape shape;
  if (move_Hooks().modelShape && o->model && move_Hooks().modelShape(o->model, &shape)) return shape.halfSize;
  return 0;
}

void personBlast(DCB* o, const RoundBlast& b, int64_t a, const Point3& bp) {
  // Cover stops a small blast completely. For the larger ones it doubles the distance, so a big
  // blast 3.0 away counts as 6.0 and does 16 instead of 32.
  if (hidden(o, bp)) {
    if (b.kind == BLAST_SMALL) return;
    a *= 2;
  }
  const int32_t full = b.kind == BLAST_BIG ? 32 : 8;
  // Angles are 32-bit with a full turn at 2^32. Adding almost an eighth of a turn before taking
  // the top two bits centres the four quarters on the soldier's heading.
  const uint32_t q = (math_Atan2(sat32(int64_t(bp.x) - o->x), sat32(int64_t(bp.y) - o->y)) + 0x1fffffffu - o->heading) >> 30;
  int32_t d, cause = FIRE_CAUSE_BLAST;
  // Full damage below 4.0, half below 8.0 and a quarter beyond: 32, 16 and 8 for a big blast, 8, 4
  // and 2 for the others. Only the middle band can turn the cause into fire.
  if (a < 4 * kOne) {
    d = full;
  } else if (a < 8 * kOne) {
    d = full / 2;
    if (math_Rand() < 0x4000) cause = FIRE_CAUSE_FIRE;
  } else {
    d = full / 4;
  }
  if (d == 0) return;
  o->health = sat16(int64_t(o->health) - d);
  o->speed = dcb_DeathAnim(o, 1, int32_t(q), cause);
  o->flags |= DCB_F_HIT;
  const ObjRef ref = dcb_Ref(o);
  think(o, OBJ_EV_BLAST);
  o = dcb_Deref(ref);
  if (o) hurtLocal(o);
}

void objectBlast(DCB* o, const RoundBlast& b, int64_t a, const Point3& bp, int32_t radius) {
  const CombatGeometry& geo = combat_Geometry();
  if (o->model && geo.partBox && geo.partCount) {
    int32_t parts = geo.partCount(o);
    // Broken parts are kept as one bit each in a 32-bit mask. Part 0 is left out, so the model's
    // first part never breaks here.
    if (parts > 32) parts = 32;
    for (int32_t p = 1; p < parts; p++) {
      Point3 mn, mx;
      uint32_t pf = 0;
      if (!geo.partBox(o, p, &mn, &mx, &pf) || !(pf & COMBAT_PART_BREAKABLE)) continue;
      if ((o->brokenParts >> p) & 1u) continue;
      const Point3 c{int32_t((int64_t(mn.x) + mx.x) / 2), int32_t((int64_t(mn.y) + mx.y) / 2),
                     int32_t((int64_t(mn.z) + mx.z) / 2)};
      if (abs64(int64_t(c.x) - bp.x) > radius || abs64(int64_t(c.y) - bp.y) > radius ||
          abs64(int64_t(c.z) - bp.z) > radius)
        continue;
      const int64_t dx = int64_t(c.x) - bp.x, dy = int64_t(c.y) - bp.y, dz = int64_t(c.z) - bp.z;
      const int64_t l = length3(dx, dy, dz);
      // The push points from the blast to the part's centre. If both are at the same point there
      // is no direction, and it goes straight up.
      const Point3 force = l ? Point3{int32_t(dx * kOne / l), int32_t(dy * kOne / l), int32_t(dz * kOne / l)}
                             : Point3{0, 0, kOne};
      dcb_BreakModelPart(o, p, &force, c.x, c.y, c.z);
      dcb_AddDangerZone(c.x, c.y, c.z, 20 * kOne, 0, 0);
      o->brokenParts |= 1u << p;
    }
  }
  // Breaking parts above happens on every machine, but health changes only on the host.
  if (!isHost() || !o->def) return;
  const DCB* owner = dcb_Deref(b.owner);
  if (o->def->type == ITEM_TYPE_BUILDING) {
    if (g_session.multiplayer && g_session.gameType != 0 && combat_Hooks().destroyBuildings &&
        !combat_Hooks().destroyBuildings())
      return;
    if (owner && owner->team == o->team) return;
  }
  int64_t damage;
  int32_t level;
  if (b.kind == BLAST_HEAVY) {
    // Damage falls with distance. At 4.0 a heavy blast does 128 - 64 = 64, a big one 512 - 64 =
    // 448 and a small one 32 - 16 = 16.
    damage = 128 - (a >> 12);
    level = 2;
  } else if (b.kind == BLAST_BIG) {
    damage = 512 - (a >> 12);
    level = 3;
  } else {
    damage = 32 - (a >> 14);
    level = 0;
  }
  const int32_t half = modelRadius(o);
  if (half > 0) {
    Matrix34 m, inv;
    const PosAngles pa{o->x, o->y, o->z, o->heading, o->pitch, o->roll};
    mat_FromOrientation(&m, &pa);
    mat_RigidInverse(&m, &inv);
    Point3 local;
    mat_TransformPointPre(&inv, &bp, &local);
    // The blast point is turned into the object's own space, so the box follows its orientation. A
    // blast inside the box counts one level higher, which may be enough to pass the hp[2] test
    // below.
    if (abs64(local.x) < half && abs64(local.y) < half && abs64(local.z) < half) level++;
  }
  if (level < o->def->hp[2]) return;
  if (hidden(o, bp)) {
    if (b.kind == BLAST_SMALL) return;
    damage /= 2;
  }
  // Far enough out the formula goes negative, as with a heavy blast at 10.0: 128 - 160. It is held
  // at 0 so that a blast cannot heal, but the owner is still set and the handler still runs.
  if (damage < 0) damage = 0;
  const int32_t before = o->health;
  o->health = sat16(int64_t(o->health) - damage);
  o->owner = b.owner;
  announce_Damaged(o, before, dcb_Deref(b.owner));
  think(o, OBJ_EV_BLAST);
}

void damageHandler(DCB* o, const RoundBlast& b, int64_t a, int32_t radius) {
  // Line-of-sight and direction tests use a point 0.5 above the queued one, while the distance a
  // was measured from the queued point itself.
  const Point3 bp{b.x, sat32(int64_t(b.y)), sat32(int64_t(b.z) + kOne / 2)};
  const bool person = o->def && o->def->type == ITEM_TYPE_PERSON;
  if (person && isHost()) {
    if (!(o->flags & DCB_F_DESTROYED)) personBlast(o, b, a, bp);
    return;
  }
  objectBlast(o, b, a, bp, radius);
}

void stunHandler(DCB* o, const RoundBlast& b) {
  const DCB* owner = dcb_Deref(b.owner);
  const bool person = o->def && o->def->type == ITEM_TYPE_PERSON;
  // A stun blast takes a flat 8 health with no falloff and no test for cover. The owner of the
  // blast is exempt, as are soldiers already destroyed.
  if (person) {
    if ((o->flags & DCB_F_DESTROYED) || o == owner) return;
    o->health = sat16(int64_t(o->health) - 8);
    o->flags |= 0x10400u;
    think(o, OBJ_EV_STUN_BLAST);
  } else if (o->def && o->def->id == 4048) {
    const int32_t before = o->health;
    o->health = sat16(int64_t(o->health) - 8);
    announce_Damaged(o, before, dcb_Deref(b.owner));
    o->flags |= DCB_F_STUN_HIT;
    think(o, OBJ_EV_STUN_BLAST);
  }
}

void minorHandler(DCB* o, const RoundBlast& b) {
  const DCB* owner = dcb_Deref(b.owner);
  // Takes a single point of health, from persons other than the blast's owner. Everything else is
  // left untouched.
  if (!(o->def && o->def->type == ITEM_TYPE_PERSON) || (o->flags & DCB_F_DESTROYED) || o == owner) return;
  o->health = sat16(int64_t(o->health) - 1);
  o->flags |= 0x100400u;
  think(o, OBJ_EV_MINOR_BLAST);
}

void handle(DCB* o, const RoundBlast& b, int64_t a, int32_t radius) {
  switch (b.kind) {
    case BLAST_SMALL:
    case BLAST_HEAVY:
    case BLAST_BIG: damageHandler(o, b, a, radius); break;
    case BLAST_STUN: stunHandler(o, b); break;
    case BLAST_MINOR: minorHandler(o, b); break;
    default: break;
  }
}

void applyBlast(const RoundBlast& b) {
  // The radius depends on the kind: 10.0 for small and heavy, 12.0 for big and 1.0 for stun and
  // minor. An unknown kind does nothing.
  int32_t radius;
  switch (b.kind) {
    case BLAST_SMALL:
    case BLAST_HEAVY: radius = 10 * kOne; break;
    case BLAST_BIG: radius = 12 * kOne; break;
    case BLAST_STUN:
    case BLAST_MINOR: radius = kOne; break;
    default: return;
  }
  const DCB* owner = dcb_Deref(b.owner);
  // Soldiers.
  const int32_t no = dcb_Count(DCB_ORGANICS);
  for (int32_t i = 0; i < no; i++) {
    DCB* o = dcb_At(DCB_ORGANICS, i);
    if (!inUse(o) || o->pickupDelay != 0) continue;
    // Soldiers are reached 1.0 beyond the radius, as an allowance for their body. The per-axis
    // test comes first and keeps the squares in length3 small.
    const int64_t reach = int64_t(radius) + kOne;
    const int64_t dx = int64_t(o->x) - b.x, dy = int64_t(o->y) - b.y, dz = int64_t(o->z) - b.z;
    if (abs64(dx) > reach || abs64(dy) > reach || abs64(dz) > reach) continue;
    const int64_t a = length3(dx, dy, dz);
    if (a > reach || teamMateSpared(o, owner)) continue;
    handle(o, b, a, radius);
  }
  // Items.
  const int32_t ni = dcb_Count(DCB_ITEMS);
  for (int32_t i = 0; i < ni; i++) {
    DCB* o = dcb_At(DCB_ITEMS, i);
    if (!inUse(o) || !o->model) continue;
    // Items are measured to their centre and the model's radius only widens the reach. A large
    // item at the edge is still handled, but with the long distance to its centre.
    const int64_t reach = int64_t(radius) + modelRadius(o);
    const int64_t dx = int64_t(o->x) - b.x, dy = int64_t(o->y) - b.y, dz = int64_t(o->z) - b.z;
    if (abs64(dx) > reach || abs64(dy) > reach || abs64(dz) > reach) continue;
    const int64_t a = length3(dx, dy, dz);
    if (a > reach) continue;
    handle(o, b, a, radius);
  }
  // Decorations, by the distance to their box.
  const int32_t nd = dcb_Count(DCB_DECORATIONS);
  for (int32_t i = 0; i < nd; i++) {
    DCB* o = dcb_At(DCB_DECORATIONS, i);
    if (!inUse(o) || !o->model) continue;
    // The distance goes to an upright box that ignores the decoration's heading. A blast 7.0 away
    // in x from one with a half width of 4.0 counts as 3.0 away, and one inside counts as 0, so
    // large decorations take strong damage at their walls.
    int64_t hh = modelRadius(o), hv = hh;
    MoveShape shape;
    if (move_Hooks().modelShape && move_Hooks().modelShape(o->model, &shape)) {
      hh = shape.reach;
      hv = shape.halfSize;
    }
    auto out = [](int64_t d, int64_t h) {
      const int64_t v = abs64(d) - h;
      return v > 0 ? v : 0;
    };
    const int64_t dx = out(int64_t(b.x) - o->x, hh), dy = out(int64_t(b.y) - o->y, hh),
                  dz = out(int64_t(b.z) - o->z, hv);
    if (dx > radius || dy > radius || dz > radius) continue;
    const int64_t a = length3(dx, dy, dz);
    if (a > radius) continue;
    handle(o, b, a, radius);
  }
}

}  // namespace

// ---------------------------------------------------------------- interface

void round_ResetState() {
  // Resets counters, tracers and queued blasts but leaves the rounds in their slots; round_InitAll
  // clears those as well.
  std::memset(g_tracers, 0, sizeof g_tracers);
  g_tracerIndex = ROUND_TRACERS - 1;
  g_blastCount = 0;
  g_ringIndex = ROUND_RING - 1;
  g_serial = 0;
}

void round_InitAll() {
  round_ResetState();
  for (int32_t i = 0; i < ROUND_RING; i++) dcb_ClearSlot(dcb_At(DCB_ROUNDS, i));
  static constexpr int32_t kModels[] = {ROUND_ITEM_ROCKET, ROUND_ITEM_GRENADE, ROUND_ITEM_MISSILE};
  for (int32_t id : kModels) {
    const int32_t i = item_FindById(id);
    if (i < item_Count()) dcb_EnableItemType(i);
  }
}

int32_t round_Fire(const CombatShot* shot, DCB* owner, int32_t kind) {
  // Returns -1 when the shot is refused. Otherwise the result is a ring slot, which may already be
  // free again if the kind's life was used up.
  if (!shot || kind < 0 || kind >= WPN_ROUND_KINDS || !validOwner(owner)) return -1;
  const RoundKind* rk = wpn_Round(kind);
  if (!rk) return -1;
  if (kind == ROUND_KIND_PELLETS) {
    int32_t last = -1;
    for (int i = 0; i < ROUND_PELLETS; i++) {
      CombatShot p = *shot;
      // Each pellet gets its own spread in both angles. A random value of 0x8000 leaves the angle
      // as it is, and 0 turns it back by 0x4000000, or 5.6 degrees; unsigned wrap-around makes the
      // negative offset work.
      p.heading += uint32_t(math_Rand()) * 2048u - 0x4000000u;
      p.pitch += uint32_t(math_Rand()) * 2048u - 0x4000000u;
      last = placeRound(p, owner, *rk, kind);
      DCB* r = dcb_At(DCB_ROUNDS, last);
      if (inUse(r)) {
        // Pellets fly without a model. The index goes back to -1 and not 0, since 0 would free the
        // slot.
        if (r->itemIndex > 0) {
          r->itemIndex = -1;
          r->def = nullptr;
          r->model = nullptr;
        }
        r->colour = 0;
      }
    }
    // Called once for the whole spread, so the pellets share one sound, one zone and one set of
    // owner flags.
    afterFiring(*shot, owner, *rk);
    return last;
  }
  const int32_t slot = placeRound(*shot, owner, *rk, kind);
  afterFiring(*shot, owner, *rk);
  return slot;
}

int32_t round_FireFragment(const CombatShot* shot, DCB* owner, int32_t speed) {
  if (!shot || !validOwner(owner)) return -1;
  const RoundKind* rk = wpn_Round(ROUND_KIND_FRAGMENT);
  if (!rk) return -1;
  g_ringIndex = (g_ringIndex + 1) & (ROUND_RING - 1);
  DCB* r = dcb_At(DCB_ROUNDS, g_ringIndex);
  dcb_ClearSlot(r);
  const Point3 dir = direction(shot->heading, shot->pitch);
  // The speed is already 16.16 here, unlike the one in a RoundKind, and a tick moves the fragment
  // 1/64 of it: 64.0 gives 1.0.
  const int64_t v = speed >> 6;
  r->vx = sat32((int64_t(dir.x) * v) >> MATH_Q);
  r->vy = sat32((int64_t(dir.y) * v) >> MATH_Q);
  r->vz = sat32((int64_t(dir.z) * v) >> MATH_Q);
  // Set on its own so that a fragment can strike its owner. Nothing calls afterFiring either, so a
  // fragment makes no fire sound and leaves the owner's flags alone.
  r->flags = ROUND_F_OWNER_HIT;
  r->x = shot->x;
  r->y = shot->y;
  r->z = shot->z;
  r->heading = shot->heading;
  r->pitch = shot->pitch;
  r->owner = dcb_Ref(owner);
  r->life = 400;
  r->k[ROUND_K_LIFE0] = 400;
  r->k[ROUND_K_KIND] = ROUND_KIND_FRAGMENT;
  r->k[ROUND_K_MASS] = rk->mass;
  r->k[ROUND_K_VALUE_A] = 64;
  r->k[ROUND_K_VALUE_B] = 1;
  r->colour = 0x1010101u;
  r->serial = ++g_serial;
  r->itemIndex = -1;
  return g_ringIndex;
}

void round_UpdateAll() {
  // Objects may have moved since the last flight. The grid is only marked here and built by the
  // first query that needs it, so a tick without rounds costs no build.
  g_grid.valid = false;
  for (int32_t i = 0; i < ROUND_RING; i++) flySlot(i);
}

void round_QueueBlast(int32_t kind, int32_t x, int32_t y, int32_t z, const DCB* owner) {
  // A full queue drops the blast without notice. The owner is stored as a reference because it may
  // be gone by the time the blast is applied.
  if (g_blastCount >= ROUND_BLASTS) return;
  g_blasts[g_blastCount++] = RoundBlast{x, y, z, kind, dcb_Ref(owner)};
}

void round_ApplyBlasts() {
  // A handler may queue more blasts; those wait for the next tick.
  const int32_t n = g_blastCount;
  // The queue is copied and emptied before any handler runs. Otherwise a blast queued by a handler
  // would be lost when the count was cleared afterwards.
  RoundBlast queued[ROUND_BLASTS];
  std::memcpy(queued, g_blasts, sizeof(RoundBlast) * size_t(n));
  g_blastCount = 0;
  for (int32_t i = 0; i < n; i++) applyBlast(queued[i]);
}

int32_t round_BlastCount() { return g_blastCount; }
const RoundBlast* round_Blast(int32_t i) { return i >= 0 && i < g_blastCount ? &g_blasts[i] : nullptr; }

int64_t round_Energy(const DCB* r) {
  if (!r) return 0;
  const unsigned __int128 v2 = (unsigned __int128)(uint64_t(int64_t(r->vx) * r->vx) +
                                                   uint64_t(int64_t(r->vy) * r->vy) + uint64_t(int64_t(r->vz) * r->vz));
  // The result is mass times speed squared in 16.16, without the usual half. A mass of 0.5 at
  // speed 10.0 gives 50.0. A negative mass counts as 0.
  const int64_t mass = r->k[ROUND_K_MASS] > 0 ? r->k[ROUND_K_MASS] : 0;
  const unsigned __int128 e = ((v2 >> 16) * (unsigned __int128)mass) >> 16;
  return e > (unsigned __int128)INT64_MAX ? INT64_MAX : int64_t(e);
}

int32_t round_EnergyDamage(const DCB* r) {
  const int64_t e = round_Energy(r);
  // One point of damage per 25.0 of energy, but at least 1: 50.0 gives 2 and 10.0 still gives 1.
  // The upper limit matches the 16-bit health.
  if (e <= 25 * int64_t(kOne)) return 1;
  const int64_t d = e / (25 * int64_t(kOne));
  return d > INT16_MAX ? INT16_MAX : int32_t(d);
}

int round_Penetrate(DCB* r, int32_t resistance, int32_t value) {
  if (!r) return 0;
  const int64_t mass = r->k[ROUND_K_MASS];
  // The price is the resistance times value + 1. A round with 400.0 of energy that meets 100.0
  // with a value of 2 pays 300.0, keeps a quarter of its energy and so flies on at half its speed.
  // If the price reaches its energy, it stops.
  const int64_t a = int64_t(resistance) * (int64_t(value) + 1);
  const int64_t e = round_Energy(r);
  if (mass <= 0 || a >= e) {
    stop(r);
    return 0;
  }
  const unsigned __int128 v2 = ((unsigned __int128)(e - a) << 16) / (unsigned __int128)mass;  // 16.16
  const unsigned __int128 sq = v2 << 16;
  const int64_t want = sq >> 64 ? INT64_MAX : int64_t(isqrt64(uint64_t(sq)));
  const uint64_t s2 = uint64_t(int64_t(r->vx) * r->vx) + uint64_t(int64_t(r->vy) * r->vy) +
                      uint64_t(int64_t(r->vz) * r->vz);
  const int64_t now = int64_t(isqrt64(s2));
  if (now == 0) return 1;
  // All three components are scaled by the same ratio, which changes the speed but not the
  // direction. The 128-bit product keeps the multiplication exact.
  auto scale = [want, now](int32_t c) { return sat32(int64_t(__int128(c) * want / now)); };
  r->vx = scale(r->vx);
  r->vy = scale(r->vy);
  r->vz = scale(r->vz);
  return 1;
}

int round_DamageObject(DCB* o, DCB* r, int32_t part) {
  if (!o || !r || !o->def) return 0;
  // A negative hp[1] marks something rounds cannot pass. This is the only case that returns 1; the
  // other results mean the caller decides how the round goes on.
  if (o->def->hp[1] < 0) {
    stop(r);
    return 1;
  }
  DCB* owner = dcb_Deref(r->owner);
  if (owner) evt_SetGroupBitB(owner->group, o->group);
  const uint32_t f = r->flags;
  const int32_t type = o->def->type;
  if (type == ITEM_TYPE_PERSON) {
    if (o->flags & DCB_F_DESTROYED) return 0;
    // Half a turn is added to the flight direction along with the eighth, so q names the side the
    // round came from, counted from the soldier's heading.
    const uint32_t q = (math_Atan2(r->vx, r->vy) + 0x9ffffffeu - o->heading) >> 30;
    if (isHost()) {
      if (teamMateSpared(o, owner)) return 0;
      // A hit soldier who is not a player raises the alert for himself and his whole group, even
      // if the damage is small.
      if (!(o->flags & DCB_F_PLAYER_SOLDIER)) {
        if (o->brain) o->brain->alertState = 2;
        if (MissionGroup* g = mission_Group(o->group)) g->alarmState = 2;
      }
      int64_t damage = round_EnergyDamage(r);
      // Part 2 takes eight times the damage, so a hit worth 2 becomes 16, and it is flagged
      // separately.
      if (part == 2) {
        damage *= 8;
        o->flags |= DCB_F_HIT_PART2;
      }
      o->health = sat16(int64_t(o->health) - damage);
      // These globals describe the current hit and are set before the think call, so that the
      // handler sees the values of this hit.
      obj_DamagePart = part;
      obj_DamageAmount = sat16(damage);
      o->owner = r->owner;
      o->speed = dcb_DeathAnim(o, part, int32_t(q), FIRE_CAUSE_BULLET);
      o->flags |= DCB_F_HIT;
      const ObjRef ref = dcb_Ref(o);
      {
        // The inner block ends the watch directly after the handler, before the soldier is looked
        // up again and may turn out to be gone.
        ThinkWatch watch(o);
        think(o, OBJ_EV_DAMAGE);
      }
      o = dcb_Deref(ref);
    }
    if (o) hurtLocal(o);
    return 0;
  }
  int32_t damage = 0;
  // Buildings take no damage from a direct hit, only from blasts. Vehicles take fixed amounts from
  // missiles, rockets and shells, and nothing from other rounds. With zero damage the handler is
  // not called at all.
  if (type == ITEM_TYPE_BUILDING) {
    damage = 0;
  } else if (type == ITEM_TYPE_VEHICLE) {
    damage = (f & ROUND_F_MISSILE) ? 64 : (f & (ROUND_F_ROCKET | ROUND_F_SHELL)) ? 16 : 0;
  } else {
    if ((f & ROUND_F_NO_AK) && (o->def->attrib & ITEM_ATTR_NOAK)) return 0;
    damage = round_EnergyDamage(r);
  }
  if (damage != 0) {
    obj_DamageAmount = sat16(damage);
    obj_DamagePart = part;
    o->owner = r->owner;
    const int32_t before = o->health;
    o->health = sat16(int64_t(o->health) - damage);
    announce_Damaged(o, before, owner);
    ThinkWatch watch(o);
    think(o, OBJ_EV_DAMAGE);
  }
  return 0;
}

void round_SetIndexed(bool on) { g_indexed = on; }

int round_NearestHit(const Point3* start, const Point3* direction, int32_t length, const DCB* ignoreA,
                     const DCB* ignoreB, RoundHit* out) {
  if (!start || !direction || !out || length < 0) return 0;
  Seg s;
  buildSeg(&s, *start, *direction, length);
  // The caller may have moved objects since the last build, so each call starts from an invalid
  // grid.
  g_grid.valid = false;
  Hit h;
  nearestHit(s, ignoreA, ignoreB, &h);
  const bool hit = h.kind != HIT_NONE && h.dist < length;
  // The internal HitKind goes out as a plain number, so its order must stay in step with the
  // public hit constants. As in the flight, a hit exactly at the full length does not count.
  out->kind = hit ? int32_t(h.kind) : ROUND_HIT_NONE;
  out->distance = hit ? h.dist : length;
  out->object = hit ? h.object : nullptr;
  out->part = hit ? h.part : -1;
  out->normal = h.normal;
  return hit ? 1 : 0;
}

int32_t round_RingIndex() { return g_ringIndex; }
DCB* round_At(int32_t slot) { return dcb_At(DCB_ROUNDS, slot); }

void round_AddTracer(const Point3* a, const Point3* b, int32_t colour) {
  if (!a || !b) return;
  // The oldest tracer is overwritten when the ring is full. The mask needs ROUND_TRACERS to be a
  // power of two.
  g_tracerIndex = (g_tracerIndex + 1) & (ROUND_TRACERS - 1);
  g_tracers[g_tracerIndex] = RoundTracer{a->x, a->y, a->z, b->x, b->y, b->z, ROUND_TRACER_AGE, colour};
}

void round_AgeTracers(int32_t ticks) {
  if (ticks <= 0) return;
  for (RoundTracer& t : g_tracers) {
    if (t.age <= 0) continue;
    // A tracer that would drop to 3 or less ends at once: from an age of 10, six ticks leave 4 but
    // seven leave 0. Age 0 marks an unused entry.
    t.age = t.age - ticks <= kTracerMin ? 0 : t.age - ticks;
  }
}

const RoundTracer* round_Tracer(int32_t i) { return i >= 0 && i < ROUND_TRACERS ? &g_tracers[i] : nullptr; }
int32_t round_TracerIndex() { return g_tracerIndex; }

void round_TickHook(int32_t tick) {
  // The tick number is handed on before the rounds move, because their flight spawns effects.
  fx_SetTick(tick);
  round_UpdateAll();
}
void round_BlastHook() { round_ApplyBlasts(); }
