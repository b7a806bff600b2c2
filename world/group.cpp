// Group actions over the mission's group table, and the pick-up, drop and
// return services of objects.
#include "world/group.h"

#include <initializer_list>

#include "core/math.h"
#include "world/ai.h"
#include "world/announce.h"
#include "world/dcb.h"
#include "world/evt.h"
#include "world/mission.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// Changes the mission's objects a group at a time and moves single objects in and out of a
// carrier's hands. Most actions check their arguments, then walk the object tables through
// eachObject or eachIn and touch the objects whose group field matches. That field on the object
// is what decides membership; the group table only holds counts and an alarm state derived from or
// set beside it. The counts go stale when objects change, until mission_CountGroups runs. The ray
// searches at the end share alongRay and differ in the start point and in how the pitch is
// lowered.
constexpr int32_t kAiWeapons[GROUP_AI_WEAPONS] = {0, 8, 35, 36, 32, 23, 23, 20, 26, 5, 4};

// An itemIndex of 0 marks a free slot, so a non-null pointer from a table is not yet an object.
bool inUse(const DCB* d) { return d && d->itemIndex != 0; }
int32_t idOf(const DCB* d) { return d && d->def ? d->def->id : -1; }
// Saturates instead of wrapping, so callers can compute in 64 bits and store the result without a
// sign flip.
int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Visits the objects of the tables in the order given, in slot order.
template <typename Fn>
void eachIn(DcbTable t, Fn fn) {
  // The count is read once, so slots added past it during the walk are not visited. The in-use
  // test runs when a slot is reached, so one emptied by an earlier callback is skipped.
  const int32_t n = dcb_Count(t);
  for (int32_t i = 0; i < n; ++i) {
    DCB* d = dcb_At(t, i);
    if (inUse(d)) fn(d);
  }
}
// Decorations, organics, items.
template <typename Fn>
void eachObject(Fn fn) {
  eachIn(DCB_DECORATIONS, fn);
  eachIn(DCB_ORGANICS, fn);
  eachIn(DCB_ITEMS, fn);
}

// Group 0 passes this test; callers that must not act on it exclude it themselves.
bool validGroup(int32_t g) { return g >= 0 && g < MISSION_GROUPS; }

void setFlag(AIBrain* b, uint32_t flag, int32_t v) {
  if (v)
    b->flags |= flag;
  else
    b->flags &= ~flag;
}

// The vertical test of a box: unbounded without height.
bool insideBox(const DCB* d, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool height, int32_t z0, int32_t z1) {
  // All edges are inclusive: an object exactly on a border counts as inside.
  if (d->x < x0 || d->x > x1 || d->y < y0 || d->y > y1) return false;
  return !height || (d->z >= z0 && d->z <= z1);
}

}  // namespace

// Value 2 gives 35 and value 11 gives 0. Value 0 also gives 0, so the result does not tell a bad
// value from the first entry.
int32_t group_AiWeapon(int32_t v) { return v >= 0 && v < GROUP_AI_WEAPONS ? kAiWeapons[v] : 0; }

// Sets both counts from the tables as they stand. Destroyed objects are counted here, unlike in
// mission_CountGroups, so members and living start out equal.
void mission_InitGroups() {
  for (int32_t g = 0; g < MISSION_GROUPS; ++g) {
    mission_Group(g)->members = 0;
    mission_Group(g)->recounts = 0;
  }
  eachObject([](DCB* d) {
    if (MissionGroup* g = mission_Group(d->group)) ++g->members;
  });
  // The walk counted ungrouped objects under group 0. They are cleared before the copy below so
  // that its living count becomes 0 too.
  mission_Group(0)->members = 0;
  for (int32_t g = 0; g < MISSION_GROUPS; ++g) mission_Group(g)->living = mission_Group(g)->members;
}

// Refreshes living only; members keeps the figure from mission_InitGroups. The recounts number
// rises for every group, changed or not, and hash_World digests it, so an extra call alters the
// hash.
void mission_CountGroups() {
  for (int32_t g = 0; g < MISSION_GROUPS; ++g) {
    mission_Group(g)->living = 0;
    ++mission_Group(g)->recounts;
  }
  eachObject([](DCB* d) {
    if (d->flags & DCB_F_DESTROYED) return;
    if (MissionGroup* g = mission_Group(d->group)) ++g->living;
  });
  mission_Group(0)->living = 0;
}

// Changes the table entry alone; the alert state of the members' AI records is set separately by
// ai_ApplyBehaviour.
void mission_SetGroupAlert(int32_t group) {
  if (MissionGroup* g = mission_Group(group)) g->alarmState = 2;
}
void mission_ClearGroupAlert(int32_t group) {
  if (MissionGroup* g = mission_Group(group)) g->alarmState = 0;
}

// Moving into group 0 is allowed and takes objects out of all groups, but group 0 cannot be the
// source. With 4 living in group 5 and 3 in group 7, moving 5 to 7 leaves living at 0 and 7, while
// members stays as it was for both.
void mission_RegroupObjects(int32_t from, int32_t to) {
  if (from == 0 || !validGroup(from) || !validGroup(to)) return;
  eachObject([&](DCB* d) {
    // The narrowing cannot lose anything, since validGroup has already bounded the target.
    if (d->group == from) d->group = int16_t(to);
  });
  mission_CountGroups();
}

// Needs no recount, because the group counts do not depend on the team.
void mission_SetGroupTeam(int32_t group, int32_t team) {
  if (group == 0 || !validGroup(group) || team < 0 || team > MISSION_TEAMS) return;
  eachObject([&](DCB* d) {
    if (d->group == group) d->team = int16_t(team);
  });
}

// Groups 0 to 2 are refused. The starting point is looked up for each object by itself, so members
// standing apart may join the path at different points.
void mission_AssignPath(int32_t group, int32_t path) {
  if (group < 3 || !validGroup(group) || path < 0 || path >= MISSION_PATHS) return;
  auto assign = [&](DCB* d) {
    if (d->group != group || !d->brain) return;
    d->brain->pathMode = 1;
    d->brain->path = path;
    d->brain->pathPoint = ai_NearestPathPoint(d, path);
  };
  eachIn(DCB_ORGANICS, assign);
  eachIn(DCB_ITEMS, assign);
}

// Takes the parameter from valueType and its new value from b. Products are formed in 64 bits and
// clamped, so large script values saturate. An unknown valueType changes nothing.
void ai_ApplyBehaviour(const EvtAction* a, DCB* d) {
  if (!a || !d || !d->brain) return;
  AIBrain* b = d->brain;
  const int64_t v = a->b;
  switch (a->valueType) {
    case 1: b->weapon = group_AiWeapon(a->b); break;
    case 2: setFlag(b, AI_F_HOLD_GROUND, a->b); break;
    case 3: setFlag(b, AI_F_STAND_WHEN_ALERTED, a->b); break;
    case 4: setFlag(b, AI_F_PRONE_WHEN_ALERTED, a->b); break;
    // Types 5 and 6 ignore the value; the type alone selects the state.
    case 5: b->alertState = 2; break;
    case 6: b->alertState = 0; break;
    // Degrees to 65536 units a turn: 90 gives 16384.
    case 7: b->viewAngle = clamp32(v * 65536 / 360); break;
    case 8:
      // A percentage turned into an inverse 16.16 factor: 200 gives 32768 (0.5) and 50 gives
      // 131072 (2.0). Zero keeps the old scale, as it would divide by zero.
      if (v != 0) b->aimScale = clamp32((int64_t(100) << 16) / v);
      break;
    // A percentage as 16.16: 50 gives 32768.
    case 9: b->engage = clamp32(v * 65536 / 100); break;
    case 10: b->timerA = clamp32(v * 62); break;
    case 11: b->timerB = clamp32(v * 62); break;
    case 12: b->forgetTime = clamp32(v * 62); break;
    case 13: {
      // Degrees to 256 units a turn, held to half a turn either way: 90 gives 64, while 270 gives
      // 192 and is cut to 128.
      int64_t w = v * 256 / 360;
      b->dodgeAngle = int32_t(w > 128 ? 128 : w < -128 ? -128 : w);
      break;
    }
    case 14: setFlag(b, AI_F_SILENT, a->b); break;
    case 15: setFlag(b, AI_F_NO_TARGET_SEARCH, a->b); break;
    case 16: setFlag(b, AI_F_ATTACKS_ALL, a->b); break;
    case 17: setFlag(b, AI_F_MAY_CLIMB, a->b); break;
    case 18: setFlag(b, AI_F_AVOIDS_WATER, a->b); break;
    case 19: setFlag(b, AI_F_IGNORES_ALARMS, a->b); break;
    default: break;
  }
}

void mission_SetGroupBehaviour(const EvtAction* a) {
  if (!a || a->type != 3 || a->valueType == 0 || !validGroup(a->a)) return;
  eachObject([&](DCB* d) {
    if (d->group == a->a) ai_ApplyBehaviour(a, d);
  });
  // The members' records were changed in the walk; these two types must also reach the group's own
  // alarm state.
  if (a->valueType == 5) mission_SetGroupAlert(a->a);
  if (a->valueType == 6) mission_ClearGroupAlert(a->a);
}

// Action type 12 selects team 2 and type 13 team 1. The bounds are x from a to w20 and y from w24
// to w28, inclusive and not sorted, so a reversed pair matches nothing. Height plays no part, and
// no group's alarm state changes.
void mission_SetAreaBehaviour(const EvtAction* a) {
  if (!a || (a->type != 12 && a->type != 13) || a->valueType == 0) return;
  const int32_t team = a->type == 12 ? 2 : 1;
  eachIn(DCB_ORGANICS, [&](DCB* d) {
    if (d->team != team) return;
    if (d->x < a->a || d->x > a->w20 || d->y < a->w24 || d->y > a->w28) return;
    ai_ApplyBehaviour(a, d);
  });
}

// The two markers are opposite corners in either order, sorted per axis below. A box without width
// or depth is refused, but equal heights are not: with the height flag such a box matches a single
// z.
int mission_GroupInBox(const EvtTrigger* t) {
  if (!t || t->a <= 0 || !validGroup(t->a)) return 0;
  const DCB* m1 = dcb_At(DCB_MARKERS, t->b);
  const DCB* m2 = dcb_At(DCB_MARKERS, t->c);
  if (!inUse(m1) || !inUse(m2)) return 0;
  if (m1->x == m2->x || m1->y == m2->y) return 0;
  const int32_t x0 = m1->x < m2->x ? m1->x : m2->x, x1 = m1->x < m2->x ? m2->x : m1->x;
  const int32_t y0 = m1->y < m2->y ? m1->y : m2->y, y1 = m1->y < m2->y ? m2->y : m1->y;
  const int32_t z0 = m1->z < m2->z ? m1->z : m2->z, z1 = m1->z < m2->z ? m2->z : m1->z;
  const bool height = (t->flags & EVT_T_AREA_HEIGHT) != 0;
  const int32_t group = t->a;
  // Plain loops instead of eachIn, which has no way to stop at the first hit.
  for (DcbTable table : {DCB_ORGANICS, DCB_ITEMS}) {
    const int32_t n = dcb_Count(table);
    for (int32_t i = 0; i < n; ++i) {
      const DCB* d = dcb_At(table, i);
      if (inUse(d) && d->group == group && insideBox(d, x0, x1, y0, y1, height, z0, z1)) return 1;
    }
  }
  return 0;
}

// One carrier is enough. A carried reference that no longer resolves is passed over.
int mission_GroupCarries(int32_t group, int32_t carriedGroup) {
  if (group <= 0 || carriedGroup <= 0 || !validGroup(group) || !validGroup(carriedGroup)) return 0;
  const int32_t n = dcb_Count(DCB_ORGANICS);
  for (int32_t i = 0; i < n; ++i) {
    const DCB* d = dcb_At(DCB_ORGANICS, i);
    if (!inUse(d) || d->group != group) continue;
    const DCB* c = dcb_Deref(d->carried);
    if (c && c->group == carriedGroup) return 1;
  }
  return 0;
}

// Each object is put through its own damage handling instead of being freed. Health drops first,
// so the announcement and the think handler both see -50, and the old value goes along as an
// argument.
void dcb_DestroyGroup(int32_t group) {
  if (group <= 0 || !validGroup(group)) return;
  eachObject([&](DCB* d) {
    if (d->group != group) return;
    const int32_t before = d->health;
    d->health = -50;
    announce_Damaged(d, before, nullptr);
    // Shared by all damage handling, so it is set again before each think call.
    obj_DamageAmount = 0;
    if (d->think) d->think(d, OBJ_EV_DAMAGE);
  });
}

// The marker must belong to the same group and hold the number in its speed field; the first match
// in slot order wins. All organics of the group land on that one point with its orientation.
void mission_MoveGroupToInsertion(int32_t group, int32_t number) {
  if (!validGroup(group)) return;
  const int32_t n = dcb_Count(DCB_MARKERS);
  const DCB* marker = nullptr;
  for (int32_t i = 0; i < n && !marker; ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, i);
    if (inUse(m) && idOf(m) == GROUP_ITEM_INSERTION && m->group == group && m->speed == number) marker = m;
  }
  if (!marker) return;
  const int32_t g = marker->group;
  eachIn(DCB_ORGANICS, [&](DCB* d) {
    if (d->group != g) return;
    d->x = marker->x;
    d->y = marker->y;
    d->z = marker->z;
    d->heading = marker->heading;
    d->pitch = marker->pitch;
    d->roll = marker->roll;
    // The flag is only ever added: a marker without it leaves a soldier's own flag alone.
    if (marker->flags & DCB_F_PARACHUTE) d->flags |= DCB_F_PARACHUTE;
    d->flags |= DCB_F_CHANGED;
  });
}

// When the hook is set, the removal is left to it and dcb_Free is not called here.
void group_RemoveObject(DCB* d) {
  if (!inUse(d)) return;
  if (evt_Hooks().objectRemoved)
    evt_Hooks().objectRemoved(d);
  else
    dcb_Free(d);
}

// Does not recount by itself; living keeps its value until mission_CountGroups runs.
void mission_RemoveGroup(int32_t group) {
  if (group <= 0 || !validGroup(group)) return;
  eachObject([&](DCB* d) {
    if (d->group == group) group_RemoveObject(d);
  });
}

// The object stays in its table, only flagged out of the world; the soldier holds a checked
// reference to it. The hook runs last, so it sees the finished state.
void dcb_PickUp(DCB* soldier, DCB* object) {
  if (!inUse(soldier) || !inUse(object) || !object->def) return;
  soldier->carried = dcb_Ref(object);
  object->flags |= DCB_F_OUT_OF_WORLD | DCB_F_CHANGED | DCB_F_PLACED;
  const int32_t id = idOf(object);
  if ((id == 4035 || id == 4036 || id == 4128) && evt_Hooks().flagTaken) evt_Hooks().flagTaken(soldier, object);
}

void dcb_DropCarried(DCB* dcb) {
  if (!dcb) return;
  DCB* carried = dcb_Deref(dcb->carried);
  // Cleared before the test below, so a reference that no longer resolves disappears as well.
  dcb->carried = OBJREF_NONE;
  if (!carried) return;
  carried->flags &= ~DCB_F_OUT_OF_WORLD;
  carried->flags |= DCB_F_CHANGED;
  int32_t x = dcb->x, y = dcb->y;
  if (!(dcb->flags & DCB_F_DESTROYED)) {
    int32_t s, c;
    math_SinCos(dcb->heading, &s, &c);
    // 2 << 16 is 2.0 in 16.16, scaled by a Q22 cosine. At heading 0 the object lands 131072
    // further along x with y unchanged.
    x = clamp32(int64_t(x) + math_MulQ22(2 << 16, c));
    y = clamp32(int64_t(y) + math_MulQ22(2 << 16, s));
  }
  carried->x = x;
  carried->y = y;
  // Taken at the new x and y, not from the carrier's height, so the object does not hang in the
  // air on a slope.
  carried->z = terr_GroundHeight(x, y);
}

// The comparison is exact and includes the heading, so an object only turned away from its start
// also gives 1. Pitch, roll and velocity are left as they are.
int dcb_ReturnToStart(DCB* d) {
  if (!inUse(d) || !d->brain) return 0;
  const AIBrain* b = d->brain;
  if (d->x == b->start[0] && d->y == b->start[1] && d->z == b->start[2] && d->heading == b->startHeading) return 0;
  d->x = b->start[0];
  d->y = b->start[1];
  d->z = b->start[2];
  d->heading = b->startHeading;
  d->flags |= DCB_F_PLACED | DCB_F_CHANGED;
  return 1;
}

int group_ReturnToStartHook(DCB* d, int32_t* oldX, int32_t* oldY, int32_t* oldZ) {
  if (!d) return 0;
  // Saved first, because the call below overwrites the position. The outputs are written only when
  // it moved, and each may be null.
  const int32_t x = d->x, y = d->y, z = d->z;
  if (!dcb_ReturnToStart(d)) return 0;
  if (oldX) *oldX = x;
  if (oldY) *oldY = y;
  if (oldZ) *oldZ = z;
  return 1;
}

void dcb_RemovePlacedItems(DCB* soldier) {
  if (!inUse(soldier)) return;
  eachIn(DCB_ITEMS, [&](DCB* d) {
    if (idOf(d) == GROUP_ITEM_PLACEABLE && dcb_RefersTo(d->owner, soldier)) group_RemoveObject(d);
  });
}

namespace {

// Projects each organic's offset onto the ray and measures how far it lies off it. Returns the
// first hit in slot order, which need not be the nearest.
DCB* alongRay(const DCB* self, int32_t team, int64_t ex, int64_t ey, int64_t ez, uint32_t heading, uint32_t pitch,
              int32_t range, int32_t radius) {
  int32_t sh, ch, sp, cp;
  math_SinCos(heading, &sh, &ch);
  math_SinCos(pitch, &sp, &cp);
  // Q22 direction.
  const int64_t dx = (int64_t(ch) * cp) >> 22, dy = (int64_t(sh) * cp) >> 22, dz = sp;
  auto mag = [](int64_t v) { return clamp32(v < 0 ? -v : v); };
  const int32_t n = dcb_Count(DCB_ORGANICS);
  for (int32_t i = 0; i < n; ++i) {
    DCB* o = dcb_At(DCB_ORGANICS, i);
    // Carried objects are flagged out of the world by dcb_PickUp and cannot be hit.
    if (!inUse(o) || o == self || (o->flags & DCB_F_OUT_OF_WORLD)) continue;
    if (o->team != team && o->team != 0) continue;
    const int64_t ox = o->x - ex, oy = o->y - ey, oz = o->z - ez;
    const int64_t along = (ox * dx + oy * dy + oz * dz) >> 22;
    // 256 is 1/256 of a unit in 16.16; it drops what lies behind the start or right at it.
    if (along < 256 || along > range) continue;
    // What remains after taking out the part along the ray is the sideways offset. At heading and
    // pitch 0, an offset of 10.0 in x and 3.0 in y leaves 3.0 and hits from a radius of 3.0.
    const int64_t px = ox - ((along * dx) >> 22), py = oy - ((along * dy) >> 22), pz = oz - ((along * dz) >> 22);
    if (math_Distance3(mag(px), mag(py), mag(pz)) <= radius) return o;
  }
  return nullptr;
}

// How far the local player's aim runs below its view: the sight's elevation
// for the zero setting of the current slot (slots 3 to 5 keep one), from the
// current weapon's choice, in steps of 65536 binary-angle units.
uint32_t zeroDrop() {
  const PlayerState* ps = player_State();
  const int32_t slot = ps->currentSlot;
  if (slot < 3 || slot > 5) return 0;
  // Slots 3 to 5 map to entries 0 to 2.
  const int32_t z = ps->zeroSetting[slot - 3];
  const PlayerWeapon* w = wpn_Weapon(ps->slots[slot]);
  const WeaponChoice* c = w ? wpn_Choice(w->choice) : nullptr;
  if (!c || z < 0 || z >= WPN_ZERO_STEPS) return 0;
  return uint32_t(c->zeroElevations[z]) << 16;
}

}  // namespace

DCB* dcb_FindAlongRay(DCB* dcb, int32_t range, int32_t radius) {
  if (!inUse(dcb)) return nullptr;
  const uint32_t pitch = dcb == obj_LocalSoldier() ? dcb->pitch - zeroDrop() : dcb->pitch;
  // 0xC000 is 0.75 in 16.16, raising the start above the object's origin.
  return alongRay(dcb, dcb->team, dcb->x, dcb->y, int64_t(dcb->z) + 0xC000, dcb->heading, pitch, range, radius);
}

DCB* dcb_FindAlongRay(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, int32_t range,
                      int32_t radius) {
  const DCB* me = obj_LocalSoldier();
  if (!inUse(me)) return nullptr;
  // The point is used as given, without the 0.75 raise of the other form. The soldier supplies the
  // team and is itself skipped.
  return alongRay(me, me->team, x, y, z, heading, pitch - zeroDrop(), range, radius);
}
