// Near lists, collision, the person step and the world tick.
#include "world/move.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/session.h"
#include "world/ai.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// Advances the world one tick at a time and resolves contact between people and objects.
// move_WorldTick drives it: near lists are rebuilt at intervals, the local soldier turns on odd
// ticks, then people go through move_StepPerson, and items, effects, decorations and markers get
// their own passes. A near list is a slice (nearFirst, nearCount) of one shared pool, so collision
// and support queries see only what the last gathering put there. Models, sounds and game rules
// are reached through g_hooks, whose entries may be empty and are tested before a call. Callbacks
// can free the object being stepped, which is why inUse is asked again after them.
MoveHooks g_hooks;
// The pool holds plain pointers to slots. An object freed after a gathering stays listed until the
// next one, so users of an entry must test inUse first.
DCB* g_pool[DCB_NEAR_POOL];
int32_t g_poolFill = 0;
// Set by consider when the pool runs out and cleared only by move_GatherAll and move_Reset. While
// it is set, each further gathering gives an empty list.
bool g_poolFull = false;
int32_t g_counter = 0;
// Displacement per organic slot, computed on odd ticks and applied on odd and even ones. An
// airborne person's entry is left unwritten, which is how momentum carries on through a jump or
// fall.
MovePoint g_disp[DCB_MAX_ORGANICS];
bool g_paused = false;
bool g_freeze = false;
bool g_host = true;
uint32_t g_debug = 0;

// Callers form the sum in 64 bits and narrow it here, so a coordinate near the int32 limit sticks
// at the limit instead of wrapping to the far side.
int32_t clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
int16_t clamp16(int64_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Item index 0 marks a free slot.
bool inUse(const DCB* d) { return d && d->itemIndex != 0; }

int32_t gait(const DCB* d) { return static_cast<int32_t>((d->control & DCB_C_GAIT_MASK) >> DCB_C_GAIT_SHIFT); }

bool live(const DCB* d) { return d->health > 0 && !(d->flags & (DCB_F_DYING | DCB_F_DESTROYED)); }

// The -1 for a missing definition matches no case in move_Touch, so such an object has no touch
// rule.
int32_t itemId(const DCB* d) { return d && d->def ? d->def->id : -1; }

const PanimSlot* animSlot(const DCB* d, int32_t slot) {
  if (!d->def || !d->def->animTable || slot < 0 || slot >= PANIM_SLOTS) return nullptr;
  return &d->def->animTable->slots[slot];
}

// The current frame's height value as 16.16 above the feet.
int32_t frameHeight(const DCB* d) {
  const uint8_t* f = ksa_PlayerFrame(d->anim);
  if (!f) return 0;
  // The value is a little-endian int16 in 1/256 units. The cast keeps its sign: a stored -230
  // becomes -58880, about -0.9 in 16.16.
  const int16_t h = static_cast<int16_t>(static_cast<uint16_t>(f[68] | (f[69] << 8)));
  return h * 256;
}

void sound(int32_t id, int32_t x, int32_t y, int32_t z) {
  if (g_hooks.sound) g_hooks.sound(id, x, y, z);
}

void think(DCB* d, int32_t event) {
  if (d->think) d->think(d, event);
}

bool runsMove(ObjMoveFn fn) { return fn && fn != obj_Nothing; }

// The health change of a hurt, kept inside the int16 health range.
void hurt(DCB* d, int32_t amount) {
  // Only health and the damage globals change here. The caller still has to set the owner, report
  // the death cause and send OBJ_EV_DAMAGE, in that order, so the think function runs with all of
  // it in place.
  d->health = clamp16(static_cast<int64_t>(d->health) - amount);
  obj_DamageAmount = clamp16(amount);
  obj_DamagePart = -1;
}

void frameEvent(DCB* d, int32_t event) {
  // The numbers come from ksa_Step as the animation reaches a marked frame. Events 18 to 22 become
  // phrases 7 to 11; 64 to 67 are footsteps, where the middle argument picks one of the two sounds
  // of a surface.
  switch (event) {
    case 16: sound(400, d->x, d->y, d->z); break;
    case 17: sound(804, d->x, d->y, d->z); break;
    case 23: sound(805, d->x, d->y, d->z); break;
    case 18: case 19: case 20: case 21: case 22:
      if (g_hooks.phraseSound) g_hooks.phraseSound(d, event - 11);
      break;
    case 64: dcb_Footstep(1, 1, d); break;
    case 65: dcb_Footstep(1, 0, d); break;
    case 66: dcb_Footstep(0, 1, d); break;
    case 67: dcb_Footstep(0, 0, d); break;
    default: break;
  }
}

bool shapeOf(const DCB* obj, MoveShape* shape) {
  if (!g_hooks.modelShape || !obj) return false;
  // A wrecked object collides with its husk when it has one, otherwise still with its intact
  // model. A false result means that there is no shape, and callers then treat the object as not
  // there.
  const ModelEntry* model = ((obj->flags & DCB_F_WRECKED) && obj->husk) ? obj->husk : obj->model;
  if (!model) return false;
  std::memset(shape, 0, sizeof *shape);
  return g_hooks.modelShape(model, shape) != 0;
}

// Penetration of a point into the broad box on the axis where it is least,
// pointing into the object.
MovePoint boxPush(int64_t dx, int64_t dy, int64_t dz, int64_t extent) {
  // Example: extent 10 and offset (7, 2, 1) leave depths 3, 8 and 9, so the result is x = -3. The
  // caller subtracts it, which moves the point outward by 3. Ties go to z first and then x, so an
  // even corner contact lifts rather than shoves.
  const int64_t px = extent - abs64(dx), py = extent - abs64(dy), pz = extent - abs64(dz);
  MovePoint p{0, 0, 0};
  if (pz <= px && pz <= py) {
    p.z = clamp32(dz >= 0 ? -pz : pz);
  } else if (px <= py) {
    p.x = clamp32(dx >= 0 ? -px : px);
  } else {
    p.y = clamp32(dy >= 0 ? -py : py);
  }
  return p;
}

// Sums the pushes that several hulls or parts give the same point. Pushes of different points go
// through mergePush instead.
void addPush(MovePoint* sum, const MovePoint& p) {
  sum->x = clamp32(static_cast<int64_t>(sum->x) + p.x);
  sum->y = clamp32(static_cast<int64_t>(sum->y) + p.y);
  sum->z = clamp32(static_cast<int64_t>(sum->z) + p.z);
}

// Two points inside the same object push once: on each axis the deeper one.
int32_t deeper(int32_t a, int32_t b) { return abs64(b) > abs64(a) ? b : a; }
// Axes are merged independently, so the result may take x from one point and z from another.
// Pushes of -3 and -5 give -5, not -8, which would throw a person touching with both spheres too
// far.
void mergePush(MovePoint* total, const MovePoint& p) {
  total->x = deeper(total->x, p.x);
  total->y = deeper(total->y, p.y);
  total->z = deeper(total->z, p.z);
}

// Movement comes before thinking, and the countdown drops after it. A think function that sets the
// countdown to 4 is therefore called again exactly 4 ticks later.
void stepOrganic(int32_t slot, DCB* d, int32_t tick) {
  move_StepPerson(slot, d, tick);
  if (!inUse(d)) return;
  if (d->countdown <= 0) think(d, OBJ_EV_TICK);
  if (!inUse(d)) return;
  d->countdown = clamp32(static_cast<int64_t>(d->countdown) - 1);
  // Counts toward zero from either sign; move_Touch allows the delayed pickups only at exactly 0.
  if (d->pickupDelay > 0) --d->pickupDelay;
  else if (d->pickupDelay < 0) ++d->pickupDelay;
}

}  // namespace

void move_SetHooks(const MoveHooks* hooks) {
  // The table is copied, so the caller's need not stay alive. NULL removes all hooks.
  if (hooks) g_hooks = *hooks;
  else g_hooks = MoveHooks{};
}
const MoveHooks& move_Hooks() { return g_hooks; }

void move_Reset() {
  // Installed hooks survive a reset. With the fill at 0, a list range still stored in an object
  // reads as NULL through move_NearEntry.
  std::memset(g_pool, 0, sizeof g_pool);
  g_poolFill = 0;
  g_poolFull = false;
  g_counter = 0;
  std::memset(g_disp, 0, sizeof g_disp);
  g_paused = false;
  g_freeze = false;
  g_host = true;
  g_debug = 0;
}

void move_SetPaused(bool paused) { g_paused = paused; }
bool move_Paused() { return g_paused; }
void move_SetFreeze(bool freeze) { g_freeze = freeze; }
bool move_Freeze() { return g_freeze; }
void move_SetHost(bool host) { g_host = host; }
void move_SetDebugWord(uint32_t word) { g_debug = word; }

int32_t move_NearPoolFill() { return g_poolFill; }
int32_t move_GatherCounter() { return g_counter; }
DCB* move_PoolEntry(int32_t i) { return (i >= 0 && i < g_poolFill) ? g_pool[i] : nullptr; }
DCB* move_NearEntry(const DCB* dcb, int32_t i) {
  // The index is relative to the object's own slice and is checked twice, against its count here
  // and against the pool fill in move_PoolEntry.
  if (!dcb || i < 0 || i >= dcb->nearCount) return nullptr;
  return move_PoolEntry(dcb->nearFirst + i);
}
MovePoint move_StoredDisplacement(int32_t organic) {
  if (organic < 0 || organic >= DCB_MAX_ORGANICS) return MovePoint{0, 0, 0};
  return g_disp[organic];
}

int32_t move_WaterLevel() {
  const TerrainState* t = terr_State();
  // INT32_MIN stands for no water, and a stored height of 0 counts as none too. Callers test for
  // it before using the level as a position.
  if (!t || !t->loaded || t->def.water_height == 0) return INT32_MIN;
  return t->def.water_height;
}

// ---------------------------------------------------------------- near lists

namespace {

// The candidates of one rebuild: every decoration and then every item in
// use, in the world, with a model and a shape, in that order, with a bucket
// index by 16-metre cell (64 x 64 buckets, wrapping) so a gathering only
// looks at the cells its reach covers. The index changes the cost, never the
// lists: each list holds its candidates in candidate order.
constexpr int32_t kCandidates = DCB_MAX_DECORATIONS + DCB_MAX_ITEMS;
// In 16.16 coordinates a shift of 20 drops the 16 fraction bits and 4 more, giving cells 16 units
// wide.
constexpr int kCellShift = 20;
// Must stay a power of two, because bucketOf wraps cells by masking with side - 1.
constexpr int32_t kBucketSide = 64;
constexpr int32_t kBuckets = kBucketSide * kBucketSide;

// Positions are copied when the index is built, so the buckets and the distance tests of one
// rebuild agree. The reach limits horizontal distance and halfSize the vertical one.
struct Candidate {
  DCB* dcb;
  int32_t x, y, z;
  int32_t reach, halfSize;
};
Candidate g_cand[kCandidates];
int32_t g_candCount = 0;
int32_t g_candMaxReach = 0;
// Bucket b owns entries g_bucketStart[b] up to, but not including, g_bucketStart[b + 1]; the extra
// last entry closes the final bucket.
int32_t g_bucketStart[kBuckets + 1];
int32_t g_bucketList[kCandidates];

int32_t bucketOf(int64_t cx, int64_t cy) {
  // Masking also wraps negative cells: -1 goes to 63, and 64 shares bucket 0 with cell 0. Far
  // objects can therefore land in the same bucket, and consider still has to check the real
  // distance.
  return static_cast<int32_t>((cy & (kBucketSide - 1)) * kBucketSide + (cx & (kBucketSide - 1)));
}

void buildCandidates() {
  g_candCount = 0;
  g_candMaxReach = 0;
  static const DcbTable kTables[] = {DCB_DECORATIONS, DCB_ITEMS};
  for (DcbTable table : kTables) {
    const int32_t count = dcb_Count(table);
    for (int32_t i = 0; i < count; ++i) {
      DCB* c = dcb_At(table, i);
      if (!inUse(c) || (c->flags & DCB_F_OUT_OF_WORLD) || !c->model) continue;
      MoveShape shape;
      if (!shapeOf(c, &shape)) continue;
      const int32_t reach = shape.reach < 0 ? 0 : shape.reach;
      g_cand[g_candCount++] = Candidate{c, c->x, c->y, c->z, reach, shape.halfSize};
      // The largest reach widens the cell search later, since an object is filed only under the
      // cell of its centre.
      if (reach > g_candMaxReach) g_candMaxReach = reach;
    }
  }
  // A counting sort: sizes per bucket, running starts, then placement. Bucket sizes 2, 0, 3 give
  // starts 0, 2, 2, 5. Placing in index order keeps each bucket ascending.
  int32_t counts[kBuckets] = {};
  for (int32_t i = 0; i < g_candCount; ++i)
    ++counts[bucketOf(g_cand[i].x >> kCellShift, g_cand[i].y >> kCellShift)];
  g_bucketStart[0] = 0;
  for (int32_t b = 0; b < kBuckets; ++b) g_bucketStart[b + 1] = g_bucketStart[b] + counts[b];
  int32_t fill[kBuckets];
  std::memcpy(fill, g_bucketStart, sizeof fill);
  for (int32_t i = 0; i < g_candCount; ++i)
    g_bucketList[fill[bucketOf(g_cand[i].x >> kCellShift, g_cand[i].y >> kCellShift)]++] = i;
}

// Adds candidate i to dcb's list when it is within reach; false once the
// pool is full.
bool consider(DCB* dcb, int32_t i, int32_t reach) {
  const Candidate& c = g_cand[i];
  // An item is also a candidate, so it would otherwise find itself. True here means only that the
  // search goes on.
  if (c.dcb == dcb) return true;
  // The test is a box around the object, not a sphere: both horizontal offsets are held to the
  // summed reaches and the height to halfSize plus reach.
  const int64_t h = static_cast<int64_t>(c.reach) + reach;
  const int64_t v = static_cast<int64_t>(c.halfSize) + reach;
  if (abs64(static_cast<int64_t>(c.x) - dcb->x) > h || abs64(static_cast<int64_t>(c.y) - dcb->y) > h ||
      abs64(static_cast<int64_t>(c.z) - dcb->z) > v)
    return true;
  if (g_poolFill >= DCB_NEAR_POOL) {
    g_poolFull = true;
    return false;
  }
  g_pool[g_poolFill++] = c.dcb;
  ++dcb->nearCount;
  return true;
}

void gatherFromCandidates(DCB* dcb) {
  // The slice is started before the early returns, so an object that gathers nothing still gets a
  // valid empty list. Slices are contiguous, so one gathering must finish before the next begins.
  dcb->nearFirst = g_poolFill;
  dcb->nearCount = 0;
  if (g_poolFull || !dcb->def) return;
  int32_t reach;
  switch (dcb->def->type) {
    case ITEM_TYPE_VEHICLE: reach = MOVE_REACH_VEHICLE; break;
    case ITEM_TYPE_PERSON:
    case ITEM_TYPE_OBJECT: reach = MOVE_REACH_PERSON; break;
    default: return;
  }
  // Without the largest candidate reach, a big object centred outside the searched cells but
  // extending into them would be missed.
  const int64_t span = static_cast<int64_t>(reach) + g_candMaxReach;
  const int64_t cx0 = (dcb->x - span) >> kCellShift, cx1 = (dcb->x + span) >> kCellShift;
  const int64_t cy0 = (dcb->y - span) >> kCellShift, cy1 = (dcb->y + span) >> kCellShift;
  // A difference of 63 covers 64 distinct buckets. From 64 on the range wraps and would visit a
  // bucket twice, listing its objects twice, so all candidates are scanned directly instead.
  if (cx1 - cx0 >= kBucketSide || cy1 - cy0 >= kBucketSide) {
    for (int32_t i = 0; i < g_candCount; ++i)
      if (!consider(dcb, i, reach)) return;
    return;
  }
  // The covered buckets are distinct; their lists are merged in candidate order.
  static int32_t picked[kCandidates];
  int32_t n = 0;
  for (int64_t cy = cy0; cy <= cy1; ++cy)
    for (int64_t cx = cx0; cx <= cx1; ++cx) {
      const int32_t b = bucketOf(cx, cy);
      for (int32_t k = g_bucketStart[b]; k < g_bucketStart[b + 1]; ++k) picked[n++] = g_bucketList[k];
    }
  // Buckets are visited in cell order. Sorting the indices puts decorations before items again and
  // fixes which objects are kept when the pool runs out.
  std::sort(picked, picked + n);
  for (int32_t k = 0; k < n; ++k)
    if (!consider(dcb, picked[k], reach)) return;
}

}  // namespace

// Appends a fresh slice at the end of the pool; the space of the object's old slice comes back
// only with move_GatherAll. The whole candidate index is rebuilt for this one object, so it is
// costly to call in a loop.
void move_GatherNear(DCB* dcb) {
  if (!dcb) return;
  buildCandidates();
  gatherFromCandidates(dcb);
}

void move_GatherAll() {
  g_poolFill = 0;
  g_poolFull = false;
  g_counter = 0;
  static const DcbTable kTables[] = {DCB_ORGANICS, DCB_ITEMS};
  for (DcbTable table : kTables) {
    // Clears over the full table size, not just the current count, so slots beyond the count keep
    // no range into the pool that is about to be refilled.
    for (int32_t i = 0; i < dcb_TableSize(table); ++i) {
      DCB* d = dcb_At(table, i);
      d->nearFirst = 0;
      d->nearCount = 0;
    }
  }
  buildCandidates();
  // Organics gather before items, so when the pool fills up it is the later items that go without
  // a list.
  for (DcbTable table : kTables) {
    const int32_t count = dcb_Count(table);
    for (int32_t i = 0; i < count; ++i) {
      DCB* d = dcb_At(table, i);
      if (inUse(d) && !(d->flags & DCB_F_OUT_OF_WORLD)) gatherFromCandidates(d);
    }
  }
}

void move_InitNearLists() { move_GatherAll(); }

// ---------------------------------------------------------------- collision

namespace {

// A point of radius r (in the hulls' space) against convex hulls; the
// pushes of the solid ones, turned into the world by toWorld, add to *push.
bool hullsPush(const MoveHull* hulls, int32_t hullCount, const Point3& local, int32_t r, const Matrix34& toWorld,
               MovePoint* push, uint32_t* bits) {
  bool hit = false;
  for (int32_t k = 0; k < hullCount; ++k) {
    const MoveHull& hull = hulls[k];
    // A hull without planes would count as containing every point, as nothing could rule the point
    // out.
    if (hull.planeCount <= 0 || !hull.planes) continue;
    bool inside = true;
    // Inside, each plane value is negative, and the one nearest 0 belongs to the face with the
    // shortest way out.
    int64_t best = INT64_MIN;
    int32_t bestPlane = 0;
    for (int32_t p = 0; p < hull.planeCount && inside; ++p) {
      const MoveHullPlane& pl = hull.planes[p];
      // Normals hold 1.0 as 16384 and plane distances as 256, so the factors 4 and 256 bring both
      // to 16.16. Example: nz 16384, d -256, z 0.75 and r 0.5 give 0.75 - 1.0 - 0.5 = -0.75, a
      // point 0.75 deep below a top face at height 1.
      const int64_t dot = (static_cast<int64_t>(pl.nx) * 4 * local.x + static_cast<int64_t>(pl.ny) * 4 * local.y +
                           static_cast<int64_t>(pl.nz) * 4 * local.z) >> 16;
      const int64_t value = dot + static_cast<int64_t>(pl.d) * 256 - r;
      if (value >= 0) inside = false;
      else if (value > best) {
        best = value;
        bestPlane = p;
      }
    }
    if (!inside) continue;
    hit = true;
    // Surfaces 4 and 6 report a hit and their bit but add no push, so a person can stand within
    // them.
    if (hull.surface == 4) {
      *bits |= MOVE_SURF_LADDER;
      continue;
    }
    if (hull.surface == 6) {
      *bits |= MOVE_SURF_6;
      continue;
    }
    // best < 0: the push runs against the plane's outward normal.
    const MoveHullPlane& pl = hull.planes[bestPlane];
    const Point3 localPush{clamp32((static_cast<int64_t>(pl.nx) * 4 * best) >> 16),
                           clamp32((static_cast<int64_t>(pl.ny) * 4 * best) >> 16),
                           clamp32((static_cast<int64_t>(pl.nz) * 4 * best) >> 16)};
    Point3 worldPush;
    // Only the rotation applies, since a push is a direction and length, not a position.
    mat_RotatePoint(&toWorld, &localPush, &worldPush);
    addPush(push, MovePoint{worldPush.x, worldPush.y, worldPush.z});
  }
  return hit;
}

// A point of radius r against one posed part: outside its box grown by r
// it misses; inside, the part's hulls decide, or without hulls the box
// itself (pushed out along its shallowest axis).
bool partPush(const MovePart& part, const MovePoint& point, int32_t r, MovePoint* push, uint32_t* bits) {
  Matrix34 toLocal;
  mat_RigidInverse(&part.toWorld, &toLocal);
  const Point3 world{point.x, point.y, point.z};
  Point3 local;
  mat_TransformPointPre(&toLocal, &world, &local);
  const int64_t lo[3] = {part.boxMin.x, part.boxMin.y, part.boxMin.z};
  const int64_t hi[3] = {part.boxMax.x, part.boxMax.y, part.boxMax.z};
  const int64_t at[3] = {local.x, local.y, local.z};
  int64_t depth[3], offset[3];
  for (int k = 0; k < 3; ++k) {
    if (at[k] < lo[k] - r || at[k] > hi[k] + r) return false;
    // Working with doubled values avoids rounding an odd centre. Box 0 to 5, point 4, r 1: doubled
    // centre 5, offset 3, depth (5 + 2 - 3) / 2 = 2, the distance from 4 to the grown edge at 6.
    const int64_t centre2 = lo[k] + hi[k];  // twice the centre
    offset[k] = 2 * at[k] - centre2;        // twice the offset from it
    depth[k] = (hi[k] - lo[k] + 2 * int64_t(r) - abs64(offset[k])) / 2;
  }
  // With hulls present the box is only a quick rejection; a point inside it can still miss.
  if (part.hullCount > 0 && part.hulls) return hullsPush(part.hulls, part.hullCount, local, r, part.toWorld, push, bits);
  Point3 localPush{0, 0, 0};
  const int axis = depth[2] <= depth[0] && depth[2] <= depth[1] ? 2 : depth[0] <= depth[1] ? 0 : 1;
  const int32_t into = clamp32(offset[axis] >= 0 ? -depth[axis] : depth[axis]);
  if (axis == 0) localPush.x = into;
  else if (axis == 1) localPush.y = into;
  else localPush.z = into;
  Point3 worldPush;
  mat_RotatePoint(&part.toWorld, &localPush, &worldPush);
  addPush(push, MovePoint{worldPush.x, worldPush.y, worldPush.z});
  return true;
}

bool partsInUse(const MoveShape& shape) { return shape.partCount > 0 && g_hooks.modelPart; }

}  // namespace

// Tests each point against the object's posed parts, else its hulls, else its broad box. The push
// points into the object and is meant to be subtracted. Both outputs, where given, are written
// even on a miss, as zeros. A return of 1 with a zero push is possible, for a ladder hull for
// example.
int move_CollideModel(const MovePoint* points, const int32_t* radii, int32_t count, const DCB* object,
                      MovePoint* push, uint32_t* surface) {
  MovePoint sum{0, 0, 0};
  uint32_t bits = 0;
  int hit = 0;
  MoveShape shape;
  if (points && radii && count > 0 && shapeOf(object, &shape)) {
    Matrix34 toLocal{};
    Matrix34 toWorld{};
    const bool parts = partsInUse(shape);
    const bool hulls = !parts && shape.hullCount > 0 && shape.hulls;
    if (hulls) {
      // The hull transforms are the same for all points, so they are built once per call. Posed
      // parts bring their own matrices.
      const PosAngles pa{object->x, object->y, object->z, object->heading, object->pitch, object->roll};
      mat_FromOrientation(&toWorld, &pa);
      mat_RigidInverse(&toWorld, &toLocal);
    }
    for (int32_t i = 0; i < count; ++i) {
      const int64_t dx = static_cast<int64_t>(points[i].x) - object->x;
      const int64_t dy = static_cast<int64_t>(points[i].y) - object->y;
      const int64_t dz = static_cast<int64_t>(points[i].z) - object->z;
      // halfSize bounds the parts and hulls too: a point outside this box is not tested any
      // further.
      const int64_t extent = static_cast<int64_t>(shape.halfSize) + radii[i];
      if (abs64(dx) > extent || abs64(dy) > extent || abs64(dz) > extent) continue;
      MovePoint pointPush{0, 0, 0};
      if (parts) {
        for (int32_t p = 0; p < shape.partCount; ++p) {
          MovePart part{};
          if (!g_hooks.modelPart(object, p, &part)) continue;  // hidden
          if (partPush(part, points[i], radii[i], &pointPush, &bits)) hit = 1;
        }
        mergePush(&sum, pointPush);
        continue;
      }
      if (!hulls) {
        hit = 1;
        mergePush(&sum, boxPush(dx, dy, dz, extent));
        continue;
      }
      const Point3 world{points[i].x, points[i].y, points[i].z};
      Point3 local;
      mat_TransformPointPre(&toLocal, &world, &local);
      if (hullsPush(shape.hulls, shape.hullCount, local, radii[i], toWorld, &pointPush, &bits)) hit = 1;
      mergePush(&sum, pointPush);
    }
  }
  if (push) *push = sum;
  if (surface) *surface = bits;
  return hit;
}

namespace {

// The top of the object under a point: of the shown part under it (the
// highest), or of the broad box; false when nothing of it is under the point.
bool topUnder(const DCB* obj, const MoveShape& shape, const MovePoint* point, int64_t* top) {
  // Only the horizontal footprint is tested; whether the top lies at a useful height is left to
  // move_SupportBelow.
  if (abs64(static_cast<int64_t>(point->x) - obj->x) > shape.halfSize ||
      abs64(static_cast<int64_t>(point->y) - obj->y) > shape.halfSize)
    return false;
  if (!partsInUse(shape)) {
    *top = static_cast<int64_t>(obj->z) + shape.halfSize;
    return true;
  }
  bool found = false;
  for (int32_t p = 0; p < shape.partCount; ++p) {
    MovePart part{};
    if (!g_hooks.modelPart(obj, p, &part)) continue;
    Matrix34 toLocal;
    mat_RigidInverse(&part.toWorld, &toLocal);
    const Point3 world{point->x, point->y, point->z};
    Point3 local;
    mat_TransformPointPre(&toLocal, &world, &local);
    if (local.x < part.boxMin.x || local.x > part.boxMax.x || local.y < part.boxMin.y || local.y > part.boxMax.y)
      continue;
    // The point is moved to the top face in the part's own frame and then turned back into the
    // world, so a tilted part gives the height of its slope near that spot.
    const Point3 onTop{local.x, local.y, part.boxMax.z};
    Point3 up;
    mat_TransformPoint(&part.toWorld, &onTop, &up);
    if (!found || up.z > *top) *top = up.z;
    found = true;
  }
  return found;
}

}  // namespace

// Finds the highest surface at or below the point, starting from the ground and using the near
// list only. With ground 0, point height 10 and depth 3, tops at 8, 5 and 12 give 8: 5 is too deep
// and 12 is above. It also rewrites dcb->support, clearing it when the ground wins.
int32_t move_SupportBelow(DCB* dcb, const MovePoint* point, int32_t depth) {
  if (!point) return 0;
  int32_t height = terr_GroundHeight(point->x, point->y);
  if (!dcb) return height;
  DCB* found = nullptr;
  for (int32_t i = 0; i < dcb->nearCount; ++i) {
    DCB* obj = move_NearEntry(dcb, i);
    MoveShape shape;
    int64_t top = 0;
    if (!inUse(obj) || !shapeOf(obj, &shape) || !topUnder(obj, shape, point, &top)) continue;
    if (top > point->z || top < static_cast<int64_t>(point->z) - depth || top <= height) continue;
    height = static_cast<int32_t>(top);
    found = obj;
  }
  dcb->support = dcb_Ref(found);
  return height;
}

// ---------------------------------------------------------------- touch rules

void move_Touch(DCB* t, DCB* touched) {
  // Touch rules change health, carried objects and items, so they run on the host only. Some of
  // them free the touched object, and its pointer must not be used after the call.
  if (!g_host || !inUse(t) || !inUse(touched)) return;
  const bool player = (t->flags & DCB_F_PLAYER_SOLDIER) != 0;
  const bool livePlayer = player && live(t);
  DCB* carried = dcb_Deref(t->carried);
  const int32_t id = itemId(touched);
  switch (id) {
    case 1066: {  // hazard
      const bool destroyed = (t->flags & DCB_F_DESTROYED) != 0;
      const bool runs = gait(t) == 2 && !(t->control & DCB_C_PRONE);
      // Walking or crawling over a hazard is harmless; being airborne or running upright sets it
      // off. A destroyed body still triggers the broadcast but takes no damage.
      if (!((t->flags & DCB_F_AIRBORNE) || runs || destroyed)) return;
      if (g_hooks.broadcastActivated) g_hooks.broadcastActivated(touched);
      if (destroyed) return;
      hurt(t, 2);
      t->owner = dcb_Ref(touched);
      if (g_hooks.deathSlot) g_hooks.deathSlot(t, MOVE_DEATH_CAUSE_FALL);
      t->flags |= DCB_F_HIT;
      think(t, OBJ_EV_DAMAGE);
      if (t == obj_LocalSoldier() && g_hooks.hurtFeedback) g_hooks.hurtFeedback(t);
      return;
    }
    case 4045:
      if (!player) return;
      if (g_hooks.healPlayer) g_hooks.healPlayer(t);
      // Freed only after the hook, because the refill hooks below get the object as an argument.
      // With the hook absent it is still used up.
      dcb_Free(touched);
      return;
    case 4010: case 4055: case 4082: case 4089:
      if (!player) return;
      if (g_hooks.ammoRefill) g_hooks.ammoRefill(t, touched);
      dcb_Free(touched);
      return;
    case 4118:
      if (!player) return;
      if (g_hooks.itemRefill) g_hooks.itemRefill(t, touched);
      dcb_Free(touched);
      return;
    case 4054:  // mine
      // Health 0 marks a mine that has gone off, so a second touch does nothing. Anyone can set it
      // off, not only players.
      if (touched->health <= 0) return;
      if (g_hooks.mineExplosion) g_hooks.mineExplosion(touched, t);
      touched->health = 0;
      touched->flags |= DCB_F_DESTROYED;
      touched->mapIcon = 0;
      return;
    case 4008: case 4018: case 4021: case 4034: case 4038: case 4077:
      if (!livePlayer || carried) return;
      if (g_hooks.pickUp) g_hooks.pickUp(t, touched);
      sound(358, t->x, t->y, t->z);
      return;
    case 4128:
      // Unlike the group above, this one also waits for pickupDelay to reach 0.
      if (!livePlayer || carried || t->pickupDelay != 0) return;
      if (g_hooks.pickUp) g_hooks.pickUp(t, touched);
      return;
    case 4035: case 4036: {
      if (!livePlayer) return;
      // Item 4035 belongs to team 2 and 4036 to team 1. Touching one's own flag sends it back and
      // reports that only if the hook says it was returned; anyone else picks it up when
      // free-handed and past the delay.
      const int32_t flagTeam = id == 4035 ? 2 : 1;
      if (t->team == flagTeam) {
        int32_t ox = 0, oy = 0, oz = 0;
        if (g_hooks.returnToStart && g_hooks.returnToStart(touched, &ox, &oy, &oz) && g_hooks.flagReturned)
          g_hooks.flagReturned(touched, t, ox, oy, oz);
      } else if (!carried && t->pickupDelay == 0 && g_hooks.pickUp) {
        g_hooks.pickUp(t, touched);
      }
      return;
    }
    case 4043: case 4044: case 4137: case 4136: {
      const int32_t baseTeam = id == 4043 ? 1 : id == 4044 ? 2 : id == 4137 ? 3 : 4;
      if (!livePlayer || t->team != baseTeam || !carried) return;
      if (!carried->def) {
        dcb_DropCarried(t);
        return;
      }
      const int32_t c = carried->def->id;
      // Only bases 1 and 2 take an enemy flag: team 1 brings 4035 to 4043, team 2 brings 4036 to
      // 4044. Object 4128 counts at all four.
      const bool enemyFlag = (baseTeam == 1 && c == 4035) || (baseTeam == 2 && c == 4036);
      if (!enemyFlag && c != 4128) return;
      if (g_hooks.flagCaptured) g_hooks.flagCaptured(t, touched, carried);
      // Cleared after the hook, so the carrier is still linked to the object while the capture is
      // handled.
      t->carried = OBJREF_NONE;
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------- fall damage

int32_t move_FallDamage(DCB* d) {
  // Must run before the landing zeroes vz, which it reads as the impact speed. It returns 0 in
  // multiplayer and for anyone not moving down.
  if (!d || g_session.multiplayer != 0 || d->vz >= 0) return 0;
  // Damage is 2^n - 1 for n whole steps of speed, one step fewer for non-players. Three steps cost
  // a player 7 and others 3; a single step costs 1 and 0.
  int32_t n = d->vz / -MOVE_FALL_STEP;
  if (!(d->flags & DCB_F_PLAYER_SOLDIER)) --n;
  if (n < 0) n = 0;
  // 2^n - 1 grows past any health from n = 15 on.
  const int32_t damage = n >= 15 ? INT16_MAX : (1 << n) - 1;
  if (damage == 0) return 0;
  hurt(d, damage);
  d->flags |= DCB_F_FALL_HURT;
  d->owner = OBJREF_NONE;
  if (g_hooks.deathSlot) g_hooks.deathSlot(d, MOVE_DEATH_CAUSE_FALL);
  think(d, OBJ_EV_DAMAGE);
  if (d == obj_LocalSoldier() && g_hooks.hurtFeedback) g_hooks.hurtFeedback(d);
  return damage;
}

// ---------------------------------------------------------------- animation

int32_t move_SelectAnim(DCB* d) {
  if (!d) return 0;
  // The order of the tests is the priority: parachute, dying, water, ladder, prone, standing or
  // crouched, walk, run. While dying, the speed field holds the animation slot.
  if (d->flags & DCB_F_PARACHUTE) return 150;
  if (d->flags & DCB_F_DYING) return d->speed;
  const int32_t dir = static_cast<int32_t>(d->control & DCB_C_DIRECTION_MASK);
  const int32_t g = gait(d);
  const int32_t water = move_WaterLevel();
  if (water != INT32_MIN && d->z < water) return (g != 0 && dir == 0) ? 141 : 140;
  const PlayerWeapon* w = wpn_Weapon(d->weapon);
  const int32_t wf = w ? w->flags : 0;
  const bool b2 = wf & WPN_F_HOLD_1HW, b3 = wf & WPN_F_HOLD_2HW, b4 = wf & WPN_F_HOLD_SLW,
             b9 = wf & WPN_F_HOLD_BIN;
  const bool designating = (d->flags & DCB_F_DESIGNATING) != 0;
  if (d->flags & DCB_F_CLIMBING) {
    // Ladder steps: z change per direction for a walk; a run doubles them.
    static const int32_t kStep[8] = {2048, 1024, 0, -1024, -2048, -1024, 0, 1024};
    static const int32_t kSlot[8] = {16, 18, 18, 18, 17, 19, 19, 19};
    if (g != 1 && g != 2) return 0;
    // Choosing the slot also moves the climber, so a second call in the same tick would climb
    // twice. Direction 0 at a run adds 4096, 1/16 of a unit; directions 2 and 6 change no height.
    d->z = math_WrapAdd(d->z, kStep[dir] * g);
    return kSlot[dir];
  }
  if (d->control & DCB_C_PRONE) {
    if (g != 0) return 120 + dir;
    return b9 ? 114 : b4 ? 112 : b3 ? 111 : 110;
  }
  if (g == 0) {
    if (d->control & DCB_C_CROUCH) return b9 ? 104 : b4 ? 102 : b3 ? 101 : b2 ? 100 : 106;
    const bool scope = (d->control & DCB_C_SCOPE) != 0;
    if (!designating) return b9 ? 5 : b4 ? 3 : scope ? 4 : b3 ? 2 : b2 ? 1 : 7;
    return b9 ? 5 : b4 ? 12 : scope ? 13 : b3 ? 11 : b2 ? 10 : 14;
  }
  if (g == 1) {
    // Moving animations come in runs of eight slots, one per direction. A designating two-handed
    // walk in direction 3 is 52 + 3 = 55.
    if (b3 || b4) return (designating ? 52 : 36) + dir;
    if (b2) return (designating ? 44 : 28) + dir;
    return 20 + dir;
  }
  if (g == 2) {
    if (b3 || b4) return (designating ? 92 : 76) + dir;
    if (b2) return (designating ? 84 : 68) + dir;
    return 60 + dir;
  }
  return 0;
}

void dcb_Footstep(int32_t /*firstOption*/, int32_t secondOption, DCB* d) {
  if (!d) return;
  const int32_t water = move_WaterLevel();
  // 52429 is 0.8 in 16.16, so steps sound wet once the water stands above a level 0.8 below the
  // person's origin. Effect and sound are placed at the surface, the noise at the person.
  if (water != INT32_MIN && static_cast<int64_t>(water) > static_cast<int64_t>(d->z) - 52429) {
    if (g_hooks.effect) g_hooks.effect(MOVE_FX_WADE, d->x, d->y, water);
    sound(secondOption ? MOVE_SND_WADE_A : MOVE_SND_WADE_B, d->x, d->y, water);
    if (g_hooks.noise) g_hooks.noise(d->team, d->x, d->y, d->z, 10 * MOVE_ONE);
    return;
  }
  const TerrainState* t = terr_State();
  if (!t || !t->loaded || !t->detailMap) return;
  // Masking wraps the position onto the terrain map, so coordinates outside it repeat the map
  // instead of reading past the array.
  const int32_t cell = (((d->y >> 16) & TERR_MASK) * TERR_SIZE) + ((d->x >> 16) & TERR_MASK);
  const int32_t type = t->types[t->detailMap[cell]].cls;
  if (type < 1 || type > 11) return;
  int32_t a = 130, b = 131;
  if (type == 2) a = 139, b = 140;
  else if (type == 3 || type == 10) a = 134, b = 135;
  else if (type == 7) a = 136, b = 137;
  sound(secondOption ? a : b, d->x, d->y, d->z);
  // Surface type 5 is the quiet one, at 2 instead of 5.
  if (g_hooks.noise) g_hooks.noise(d->team, d->x, d->y, d->z, (type == 5 ? 2 : 5) * MOVE_ONE);
}

// ---------------------------------------------------------------- person step

void move_StepPerson(int32_t organic, DCB* d, int32_t tick) {
  // Animation and intended displacement are worked out on odd ticks; moving, collision and the
  // ground, water and air states run on each tick. The organic index must be the person's own
  // slot, as it selects the stored displacement.
  if (!inUse(d) || !d->anim || organic < 0 || organic >= DCB_MAX_ORGANICS) return;
  MovePoint& disp = g_disp[organic];
  const int32_t water = move_WaterLevel();

  if (tick & 1) {
    const int32_t slot = move_SelectAnim(d);
    // A sequence starts only on a change; otherwise it would begin at frame 0 on each odd tick and
    // never play through.
    if (slot != d->sequence) {
      ksa_StartSequence(d, slot, 0);
      d->sequence = slot;
      const PanimSlot* ps = animSlot(d, slot);
      if (ps && (ps->holdKind & 1) && g_hooks.attachedEffect) g_hooks.attachedEffect(d, slot);
    }
    const PanimSlot* ps = animSlot(d, slot);
    // The slot adds its own direction to the heading, so a sideways animation moves the person
    // sideways without turning them. Unsigned angles wrap around the full circle.
    const uint32_t direction = d->heading + (ps ? ps->direction : 0u);
    frameEvent(d, ksa_Step(d));
    // The frame event runs hooks, which may have freed the person or taken the animation away.
    if (!inUse(d) || !d->anim) return;

    int32_t s, c;
    math_SinCos(direction, &s, &c);
    MovePoint next{0, 0, 0};
    // Root motion from the animation replaces the slot's speed. It is turned to the heading and
    // halved, because the stored displacement is applied on two ticks for each animation step.
    if (ps && ps->override) {
      int32_t hs, hc;
      math_SinCos(d->heading, &hs, &hc);
      const int64_t rx = d->anim->rootX, ry = d->anim->rootY;
      next.x = clamp32(((rx * hc - ry * hs) >> MATH_Q) / 2);
      next.y = clamp32(((rx * hs + ry * hc) >> MATH_Q) / 2);
      next.z = d->anim->rootZ / 2;
    } else {
      const int32_t speed = ps ? ps->speed : 0;
      if (d->flags & DCB_F_SWIMMING) {
        int32_t ps2, pc;
        // Pitch splits the speed into a level and a vertical share, so looking down swims down.
        // Upward motion is cut once the head would rise above the surface.
        math_SinCos(d->pitch, &ps2, &pc);
        const int32_t level = math_MulQ22(speed, pc);
        next.x = math_MulQ22(level, c);
        next.y = math_MulQ22(level, s);
        next.z = math_MulQ22(speed, ps2);
        if (next.z > 0 && water != INT32_MIN && static_cast<int64_t>(d->z) + MOVE_SWIM_HEAD > water) next.z = 0;
      } else {
        next.x = math_MulQ22(speed, c);
        next.y = math_MulQ22(speed, s);
      }
    }
    if (d->flags & DCB_F_PARACHUTE) {
      const bool foil = d->def && (d->def->attrib & ITEM_ATTR_PFOIL);
      // A chute replaces any walking motion: with ITEM_ATTR_PFOIL it glides in the direction of
      // travel, without it the drop has no sideways motion.
      next = foil ? MovePoint{c >> 8, s >> 8, 0} : MovePoint{0, 0, 0};
    }

    const bool onObject = dcb_Deref(d->support) != nullptr;
    if (d->flags & DCB_F_AIRBORNE) {
      // keeps its momentum
    } else if ((d->flags & (DCB_F_SWIMMING | DCB_F_CLIMBING | DCB_F_PARACHUTE)) || onObject) {
      // The slope rules apply to terrain only; on an object, in water, on a ladder or under a
      // chute they are skipped.
      disp = next;
    } else {
      int32_t sx, sy;
      terr_Slope(d->x, d->y, &sx, &sy);
      d->flags &= ~DCB_F_STEEP;
      const bool steepNow = sx > MOVE_SLOPE_STEEP || sx < -MOVE_SLOPE_STEEP || sy > MOVE_SLOPE_STEEP ||
                            sy < -MOVE_SLOPE_STEEP;
      if (d->flags & DCB_F_SLIDING) {
        if (steepNow) {
          // Sliding replaces the walk with motion against the slope, that is downhill, and faster
          // the steeper it is. It starts beyond MOVE_SLOPE_SLIDE but ends only once both axes are
          // within MOVE_SLOPE_STEEP, so it does not flicker on and off.
          next.x = math_MulShift(sx, -MOVE_SLIDE_FACTOR, 16);
          next.y = math_MulShift(sy, -MOVE_SLIDE_FACTOR, 16);
          next.z = 0;
        } else {
          d->flags &= ~(DCB_F_SLIDING | DCB_F_STEEP);
        }
      } else if (sx > MOVE_SLOPE_SLIDE || sx < -MOVE_SLOPE_SLIDE || sy > MOVE_SLOPE_SLIDE ||
                 sy < -MOVE_SLOPE_SLIDE) {
        d->flags |= DCB_F_SLIDING;
      } else if (steepNow) {
        // The slope along the direction of travel: positive when going up. Crossing or descending
        // a steep face does not set the flag.
        const int64_t uphill = (static_cast<int64_t>(c) * sx + static_cast<int64_t>(s) * sy) >> MATH_Q;
        if (uphill > MOVE_SLOPE_UPHILL) d->flags |= DCB_F_STEEP;
      }
      disp = next;
    }
  }

  // Work on a copy: adding the support's velocity to the stored value would build it up from tick
  // to tick.
  MovePoint step = disp;
  DCB* support = dcb_Deref(d->support);
  if (support) {
    step.x = math_WrapAdd(step.x, support->vx);
    step.y = math_WrapAdd(step.y, support->vy);
    // A turning support carries its rider around its centre and turns them with it. An offset of
    // (10, 0) under a quarter turn becomes (0, 10).
    if (support->headingChange != 0) {
      int32_t s, c;
      math_SinCos(static_cast<uint32_t>(support->headingChange), &s, &c);
      const int64_t rx = static_cast<int64_t>(d->x) - support->x, ry = static_cast<int64_t>(d->y) - support->y;
      d->x = clamp32(support->x + ((rx * c - ry * s) >> MATH_Q));
      d->y = clamp32(support->y + ((rx * s + ry * c) >> MATH_Q));
      d->heading += static_cast<uint32_t>(support->headingChange);
    }
  }
  d->x = math_WrapAdd(d->x, step.x);
  d->y = math_WrapAdd(d->y, step.y);
  d->z = clamp32(static_cast<int64_t>(d->z) + step.z + d->vz);
  // Both flags are rebuilt from the contacts below. Until this point they describe the previous
  // tick, which is what the animation choice relied on.
  d->flags &= ~(DCB_F_CLIMBING | DCB_F_SURFACE6);

  // Collision with the near list: one sphere standing on the origin and one
  // standing on the feet (z + frame height).
  const int32_t height = frameHeight(d);
  // Cleared only after the old support has moved its rider; a contact below sets it again if the
  // person is still standing there.
  d->support = OBJREF_NONE;
  for (int32_t i = 0; i < d->nearCount; ++i) {
    DCB* obj = move_NearEntry(d, i);
    if (!inUse(obj)) continue;
    // The spheres are placed anew for each object, since the pushes of earlier objects have
    // already moved the person.
    const MovePoint pts[2] = {{d->x, d->y, clamp32(static_cast<int64_t>(d->z) + MOVE_SPHERE_RADIUS)},
                              {d->x, d->y, clamp32(static_cast<int64_t>(d->z) + height + MOVE_SPHERE_RADIUS)}};
    static const int32_t kRadii[2] = {MOVE_SPHERE_RADIUS, MOVE_SPHERE_RADIUS};
    MovePoint push;
    uint32_t surface;
    if (!move_CollideModel(pts, kRadii, 2, obj, &push, &surface)) continue;
    // Objects with a touch rule do not block. The touch may free the person, hence the test before
    // going on.
    if (obj->def && (obj->def->attrib & ITEM_ATTR_MOVECB)) {
      move_Touch(d, obj);
      if (!inUse(d)) return;
      continue;
    }
    // A negative vertical push means the object is underneath, as subtracting it raises the
    // person.
    if (push.z < 0) d->support = dcb_Ref(obj);
    // Only the part beyond the limit is applied: a push of the limit plus 3 moves the person by 3,
    // leaving a small overlap.
    if (push.x > MOVE_PUSH_LIMIT) d->x = math_WrapSub(d->x, push.x - MOVE_PUSH_LIMIT);
    else if (push.x < -MOVE_PUSH_LIMIT) d->x = math_WrapSub(d->x, push.x + MOVE_PUSH_LIMIT);
    if (push.y > MOVE_PUSH_LIMIT) d->y = math_WrapSub(d->y, push.y - MOVE_PUSH_LIMIT);
    else if (push.y < -MOVE_PUSH_LIMIT) d->y = math_WrapSub(d->y, push.y + MOVE_PUSH_LIMIT);
    {
      // Every reported push, horizontal ones too, leaves the person 0.02
      // lower than its vertical part alone would, so a resting contact
      // holds from tick to tick.
      int64_t pz = push.z;
      if (pz < MOVE_REST_SINK) pz += MOVE_REST_SINK;
      d->z = clamp32(static_cast<int64_t>(d->z) - pz);
    }
    if (surface & MOVE_SURF_LADDER) {
      // Players can climb any ladder; others need a brain with AI_F_MAY_CLIMB.
      const bool mayClimb = (d->flags & DCB_F_PLAYER_SOLDIER) || (d->brain && (d->brain->flags & AI_F_MAY_CLIMB));
      if (mayClimb) {
        d->flags |= DCB_F_CLIMBING;
        d->flags &= ~DCB_F_AIRBORNE;
      }
    }
    if (surface & MOVE_SURF_6) d->flags |= DCB_F_SURFACE6;
  }

  // Height above the ground (0 on a support).
  const bool supported = dcb_Deref(d->support) != nullptr;
  int64_t m = 0;
  // z is the model origin; the frame height is the feet's height relative to it (negative below).
  if (!supported) m = static_cast<int64_t>(d->z) + height - terr_GroundHeight(d->x, d->y);
  const bool inAir = m > 0;
  const bool belowWater = water != INT32_MIN && d->z < water;
  const auto fall = [d] { d->vz = clamp32(static_cast<int64_t>(d->vz) - MOVE_GRAVITY); };
  // Ends vertical motion and puts the feet exactly on the ground. With the feet 0.5 below it, m is
  // -0.5 and z rises by 0.5; on a support m is 0 and z stays.
  const auto settle = [d, m] {
    d->vz = 0;
    d->z = clamp32(static_cast<int64_t>(d->z) - m);
  };

  // One branch runs per tick, so a state entered here takes full effect on the next one. The chute
  // sinks at a constant speed and is dropped on reaching ground, a support or water.
  if (d->flags & DCB_F_PARACHUTE) {
    if (inAir && !belowWater) {
      d->vz = MOVE_PARACHUTE_SINK;
    } else {
      d->flags &= ~DCB_F_PARACHUTE;
      if (g_hooks.dropParachute) g_hooks.dropParachute(d);
    }
  } else if (d->flags & DCB_F_AIRBORNE) {
    if (inAir && belowWater) {
      d->flags &= ~DCB_F_AIRBORNE;
      d->flags |= DCB_F_SWIMMING;
      if (g_hooks.effect) g_hooks.effect(MOVE_FX_SPLASH, d->x, d->y, water);
      sound(MOVE_SND_SPLASH, d->x, d->y, water);
    } else if (inAir) {
      fall();
    } else {
      d->flags &= ~DCB_F_AIRBORNE;
      // Damage comes before settle, which zeroes the speed it is computed from.
      move_FallDamage(d);
      if (!inUse(d)) return;
      settle();
    }
  } else if (d->flags & DCB_F_SWIMMING) {
    // Leaving the water only clears the flag; falling or standing is decided on the next tick.
    // While afloat, vertical speed fades by a fixed factor, so a dive slows down gradually.
    if (!belowWater) d->flags &= ~DCB_F_SWIMMING;
    else if (!inAir) settle();
    else d->vz = math_MulShift(d->vz, MOVE_SWIM_DAMP, 16);
  } else if (d->flags & DCB_F_SLIDING) {
    if (m < 0) d->z = clamp32(static_cast<int64_t>(d->z) - m);
    fall();
  } else {
    if (inAir && belowWater) {
      d->flags |= DCB_F_SWIMMING;
      // Small gaps are handled in steps: up to MOVE_AIR_GAP nothing changes, beyond it gravity
      // acts, and only past MOVE_AIRBORNE_HEIGHT, or while still rising, does the person become
      // airborne and lose control of direction. Walking down a kerb thus stays a walk.
      fall();
    } else if (inAir && m > MOVE_AIR_GAP && !(d->flags & DCB_F_CLIMBING)) {
      fall();
      if (m > MOVE_AIRBORNE_HEIGHT || d->vz > 0) d->flags |= DCB_F_AIRBORNE;
    } else if (!inAir) {
      settle();
    }
  }

  DCB* carried = dcb_Deref(d->carried);
  if (carried) {
    // Carried objects take the carrier's final position, after all pushes and settling.
    carried->x = d->x;
    carried->y = d->y;
    carried->z = d->z;
  }
}

// ---------------------------------------------------------------- local player

void move_TurnStep(DCB* s) {
  // Debug bit 0x2 turns off the whole step, jumping and stance included, not just turning.
  if (!inUse(s) || (g_debug & 0x2)) return;
  if ((s->control & DCB_C_JUMP) &&
      !(s->flags & (DCB_F_AIRBORNE | DCB_F_SWIMMING | DCB_F_PARACHUTE | DCB_F_SLIDING))) {
    if (s->control & DCB_C_PRONE) {
      s->control &= ~DCB_C_PRONE;  // a jump from prone stands up
    } else {
      // Runs before move_StepPerson in the same tick, which then finds a gap under the feet and an
      // upward speed and sets the airborne flag.
      s->z = clamp32(static_cast<int64_t>(s->z) + MOVE_JUMP_LIFT);
      s->vz = MOVE_JUMP_SPEED;
    }
  }
  if (g_hooks.stance) g_hooks.stance(s);
  const uint32_t turn = (s->control & DCB_C_SLOW_TURN) ? MOVE_TURN_STEP_SLOW : MOVE_TURN_STEP;
  if (s->control & DCB_C_TURN_LEFT) s->heading += turn;
  if (s->control & DCB_C_TURN_RIGHT) s->heading -= turn;
  // Pitch is stored as an unsigned circle, where a slight downward look is almost a full turn.
  // Signed form is needed for the limits to work.
  int64_t pitch = math_AngleSigned(s->pitch);
  if (s->control & DCB_C_LOOK_UP) pitch += turn;
  if (s->control & DCB_C_LOOK_DOWN) pitch -= turn;
  if (pitch < MOVE_PITCH_MIN) pitch = MOVE_PITCH_MIN;
  if (pitch > MOVE_PITCH_MAX) pitch = MOVE_PITCH_MAX;
  s->pitch = math_AngleFromSigned(static_cast<int32_t>(pitch));
}

// ---------------------------------------------------------------- the tick

void move_WorldTick(int32_t tick) {
  // This counts during pause as well. After a rebuild the counter climbs from 0 to
  // MOVE_GATHER_PERIOD, and the following tick rebuilds.
  if (g_counter >= MOVE_GATHER_PERIOD) move_GatherAll();
  else ++g_counter;
  if (g_paused) return;

  const bool odd = (tick & 1) != 0;
  DCB* local = obj_LocalSoldier();
  const int32_t localSlot = local ? dcb_WorldSlot(local) : -1;
  const bool localOrganic = inUse(local) && localSlot >= 0 && localSlot < DCB_MAX_ORGANICS;
  if (odd) {
    if (localOrganic) move_TurnStep(local);
    if (g_hooks.updateListener) g_hooks.updateListener();
  }
  // Under freeze only the local soldier moves; items, effects, rounds and the rest stand still.
  if (g_freeze) {
    if (localOrganic && local->anim) stepOrganic(localSlot, local, tick);
    return;
  }

  const int32_t organics = dcb_Count(DCB_ORGANICS);
  for (int32_t i = 0; i < organics; ++i) {
    DCB* d = dcb_At(DCB_ORGANICS, i);
    if (inUse(d) && d->anim) stepOrganic(i, d, tick);
  }

  const int32_t items = dcb_Count(DCB_ITEMS);
  for (int32_t i = 0; i < items; ++i) {
    DCB* d = dcb_At(DCB_ITEMS, i);
    if (!inUse(d)) continue;
    // Items think before they move, the reverse of people, so a new decision takes effect in the
    // same tick.
    if (d->countdown <= 0) think(d, OBJ_EV_TICK);
    if (!inUse(d)) continue;
    if (runsMove(d->move)) d->move(d);
    if (!inUse(d)) continue;
    d->countdown = clamp32(static_cast<int64_t>(d->countdown) - 1);
  }

  for (int32_t i = 0; i < DCB_MAX_EFFECTS; ++i) {
    DCB* d = dcb_At(DCB_EFFECTS, i);
    if (!inUse(d)) continue;
    // Effects count up to their life: with life 3 they move at counts 1 and 2 and are cleared at
    // 3. The full table is scanned, not a count.
    d->countdown = clamp32(static_cast<int64_t>(d->countdown) + 1);
    if (d->countdown >= d->life) dcb_ClearSlot(d);
    else if (runsMove(d->move)) d->move(d);
  }

  if (g_hooks.rounds) g_hooks.rounds(tick);
  if (g_hooks.blasts) g_hooks.blasts();

  const int32_t decorations = dcb_Count(DCB_DECORATIONS);
  // An eighth of the decorations per tick: tick 10 visits slots 2, 10, 18 and so on. Each is seen
  // every 8 ticks, so its countdown drops by 8. Times round up to visits: 12 goes to 4, then -4,
  // and it thinks after 16 ticks.
  for (int32_t i = tick & 7; i < decorations; i += 8) {
    DCB* d = dcb_At(DCB_DECORATIONS, i);
    if (!inUse(d)) continue;
    if (d->countdown <= 0) think(d, OBJ_EV_TICK);
    else d->countdown -= 8;
  }
  const int32_t markers = dcb_Count(DCB_MARKERS);
  // The same scheme with 64 groups: tick 70 visits slots 6, 70, 134. A countdown left at 0 or
  // below makes the marker think on each visit.
  for (int32_t i = tick & 63; i < markers; i += 64) {
    DCB* d = dcb_At(DCB_MARKERS, i);
    if (!inUse(d)) continue;
    if (d->countdown <= 0) think(d, OBJ_EV_TICK);
    else d->countdown -= 64;
  }
}
