// Soldier AI: the computer soldier's think ("org1"), the human player's
// soldier's think ("plyr") and the routines they share: searches with a
// view cone and a score, squad alarms, danger zones, closing in, holding,
// dodging, aimed fire and mission paths.
//
// Integers only: a uniform r in 0..1 is math_Rand() / 65536, chances are
// 16.16 compared against math_Rand(), products and squared distances are
// 64-bit and angles wrap as 32-bit binary angles. The number and order of
// math_Rand draws is part of the world.
#include "world/ai.h"

#include <algorithm>
#include <cstring>

#include "core/math.h"
#include "world/combat.h"
#include "world/effects.h"
#include "world/evt.h"
#include "world/fire.h"
#include "world/group.h"
#include "world/ksa.h"
#include "world/los.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

#include "core/atantable.inc"

// The arctangent's rotation steps that ai_Bearing takes before it looks
// whether the rest can still change the answer, and the most the rest can
// move the angle (in the steps' units).
constexpr int kBearingSteps = 16;
// Each later step adds or subtracts its table entry, so the sum of entries 16 to the end bounds
// how far they can move the angle either way.
int64_t restOfSteps() {
  int64_t sum = 0;
  for (size_t i = kBearingSteps; i < sizeof kAtanSteps / sizeof kAtanSteps[0]; i++) sum += kAtanSteps[i];
  return sum;
}
const int64_t kRestOfSteps = restOfSteps();

// Folds a signed angle difference to 0..128 in 1/256 turns: a quarter turn, 0x40000000, gives 64.
// Widening before the negation matters for INT32_MIN, the exact half turn, whose positive value
// does not fit 32 bits and which gives 128 here.
int64_t bearingOfDiff(int32_t diff) { return (diff < 0 ? -int64_t(diff) : int64_t(diff)) >> 24; }

constexpr int32_t ONE = 0x10000;
constexpr uint32_t kTurn256 = 1u << 24;  // 1/256 turn
constexpr uint32_t kTurn64 = 1u << 26;   // 1/64 turn
constexpr uint32_t kTurn16 = 1u << 28;   // 1/16 turn

// A slot with itemIndex 0 is free, and null is treated the same way, so callers can pass a dcb_At
// or dcb_Deref result straight in.
bool inUse(const DCB* d) { return d && d->itemIndex != 0; }
// Differences of two 32-bit coordinates can need 33 bits. They are clamped here, because a wrapped
// difference would turn a far object into a near one or reverse its direction.
int32_t sat32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }
int32_t abs32(int64_t v) { return sat32(v < 0 ? -v : v); }
// Takes one random draw. Where it stands inside an && chain, the tests before it decide whether
// the draw happens at all, so reordering such a chain changes the random sequence.
bool coin() { return math_Rand() < 0x8000u; }

// Null when the object has no animation table or its sequence lies outside the table; callers then
// fall back to a neutral factor.
const PanimSlot* slotOf(const DCB* d) {
  if (!d || !d->def || !d->def->animTable || d->sequence < 0 || d->sequence >= PANIM_SLOTS) return nullptr;
  return &d->def->animTable->slots[d->sequence];
}

uint32_t headingTo(const DCB* d, int32_t x, int32_t y) {
  return math_Atan2(sat32(int64_t(x) - d->x), sat32(int64_t(y) - d->y));
}

int32_t distance3(const DCB* d, const int32_t p[3]) {
  return math_Distance3(abs32(int64_t(p[0]) - d->x), abs32(int64_t(p[1]) - d->y), abs32(int64_t(p[2]) - d->z));
}

// Octagonal distance: the larger axis plus half the smaller.
int32_t octagonal(int64_t dx, int64_t dy) {
  // Cheap and slightly long: for 3 and 4 it gives 4 + 3/2 = 5.5 where the true distance is 5.
  // Arrival tests built on it therefore trigger a little later on diagonals than along an axis.
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  return sat32(ax > ay ? ax + ay / 2 : ay + ax / 2);
}

void sound(DCB* d, int32_t id) {
  if (d->brain && (d->brain->flags & AI_F_SILENT)) return;
  if (evt_Hooks().eventSound) evt_Hooks().eventSound(d, id);
}

// The hooks are optional; an unset one reads as no bits set.
uint32_t debugBits() { return evt_Hooks().debugBits ? evt_Hooks().debugBits() : 0; }
uint32_t gameAttributes() { return evt_Hooks().gameAttributes ? evt_Hooks().gameAttributes() : 0; }
// Works for team 2 only: it doubles the scores in ai_FindTarget and quarters the aiming spread in
// ai_AimAndFire.
bool attributeBit4(const DCB* d) { return (gameAttributes() & 0x10u) && d->team == 2; }

// Alerts the soldier and its whole group. The brain must exist, since it is not tested here.
void alert(DCB* d) {
  d->brain->alertState = 2;
  mission_SetGroupAlert(d->group);
}

// The last sight test of the current think: the visibility test and the
// search that follows it at once often ask the same question of a world that
// has not changed in between.
struct SightMemo {
  const DCB* viewer;
  const DCB* target;
  int32_t result;
};
// Filled only by thinkWithTarget just before it calls ai_FindTarget and emptied right after. Left
// standing longer, it would answer for positions that have since changed.
SightMemo g_sight = {nullptr, nullptr, 0};

// Line of sight from the soldier's position raised by 1.0 to the other's.
int32_t sightTo(const DCB* d, const DCB* t) {
  if (g_sight.viewer == d && g_sight.target == t) return g_sight.result;
  const Point3 from{d->x, d->y, sat32(int64_t(d->z) + ONE)};
  const Point3 to{t->x, t->y, t->z};
  return los_Between(d, &from, t, &to);
}

void startDeath(DCB* d) {
  // For a dying soldier the speed field carries the death sequence. One that is already set is
  // kept, and only a zero asks dcb_DeathAnim for a choice.
  if (d->speed == 0) d->speed = dcb_DeathAnim(d, 0, 0, FIRE_CAUSE_BULLET);
  if (d->anim) {
    ksa_StartSequence(d, d->speed, 0);
    d->sequence = d->speed;
  }
}

void face(DCB* d, const int32_t p[3]) { d->heading = headingTo(d, p[0], p[1]); }

// Faces the last seen position first, because ai_DodgeHeading measures its sidestep from the
// current heading.
void closeIn(DCB* d) {
  AIBrain* b = d->brain;
  d->control = uint32_t(ai_PathGait(d));
  face(d, b->lastSeen);
  d->heading = ai_DodgeHeading(d);
  ai_EndThink(d, 64);
}

// Entering mode 2 restarts modeTicks, so the timerB wait before the next advance counts from here.
void holdAndFace(DCB* d) {
  AIBrain* b = d->brain;
  b->mode = 2;
  b->modeTicks = 0;
  d->control = uint32_t(ai_AlertStance(d));
  face(d, b->lastSeen);
  ai_EndThink(d, 64);
}

void alarm(DCB* d) {
  AIBrain* b = d->brain;
  // Restarts the timer at a random value from -63 to 0, which staggers the next alarms of soldiers
  // that raised one together. The draw is taken even if ai_SpreadAlert then finds nobody to tell.
  b->alarmTicks = -int32_t(math_Rand() % 64u);
  const int32_t r = ai_SpreadAlert(d);
  if (r == 1 || r == 3) sound(d, 4);
  else if (r == 2) sound(d, 5);
}

// The closer the nearest player's soldier was at the last search that found a target, the sooner
// the next search: 62 ticks under 32 m, 124 under 100 m, otherwise the caller's own interval.
int32_t searchInterval(const AIBrain* b, int32_t far) {
  if (b->lastThreat < (32 << 16)) return 62;
  if (b->lastThreat < (100 << 16)) return 124;
  return far;
}

bool zoneHolds(const DangerZone* z, const DCB* d) {
  return d->x >= z->xmin && d->x <= z->xmax && d->y >= z->ymin && d->y <= z->ymax && d->z >= z->zmin &&
         d->z <= z->zmax;
}

void faceZone(DCB* d, const DangerZone* z) {
  // The sum is taken in 64 bits, since two large bounds of the same sign would overflow 32.
  const int32_t cx = int32_t((int64_t(z->xmin) + z->xmax) / 2), cy = int32_t((int64_t(z->ymin) + z->ymax) / 2);
  d->heading = headingTo(d, cx, cy);
}

// Steps 5: no target, or a dead one.
void thinkWithoutTarget(DCB* d) {
  // An alerted soldier passes on alarms, searches, follows its path or turns to gunfire; a calm
  // one checks danger zones first and searches less often. Each way out ends the think exactly
  // once, and ai_FollowPath does so itself, hence the plain returns after it.
  AIBrain* b = d->brain;
  b->inRange = 0;
  if (b->alertState == 2) {
    // ai_SpreadAlert gives up without a target, so from here it can only spread the news of a dead
    // one. The timer restarts in either case.
    if (b->alarmTicks > 496 && !(b->flags & AI_F_SILENT)) alarm(d);
    if (b->searchTicks >= searchInterval(b, 248)) {
      // Reset before the outcome is known, so a search that finds nobody or loses the roll also
      // waits the full interval.
      b->searchTicks = 0;
      int32_t chance = 0, nearest = 0;
      DCB* t = ai_FindTarget(d, &chance, &nearest);
      if (t) {
        b->lastThreat = nearest;
        // The draw lies in 0..65535, so a chance of 0 never succeeds and one of 65536 or more
        // always does. No draw is taken when nothing was found.
        if (int64_t(math_Rand()) < chance) {
          evt_SetGroupBitA(d->group, t->group);
          b->target = dcb_Ref(t);
          // The flag may remain from the previous target. ai_FindTarget skips destroyed soldiers,
          // so the new one starts as living.
          b->flags &= ~AI_F_TARGET_DEAD;
          b->mode = 2;
          b->modeTicks = 0;
          ai_EndThink(d, 8);
          return;
        }
      }
    }
    if (b->pathMode) {
      ai_FollowPath(d);
      return;
    }
    // The result is not needed: the soldier is alerted already, and the useful effect is the turn
    // towards the zone.
    ai_CheckGunfireZones(d);
    d->control = uint32_t(ai_AlertStance(d));
  } else {
    // A zone outranks the search. It alerts the soldier, and the short delay of 16 brings the
    // alerted branch on soon.
    if (ai_CheckDangerZones(d)) {
      sound(d, 2);
      ai_EndThink(d, 16);
      return;
    }
    if (b->searchTicks >= searchInterval(b, 372)) {
      b->searchTicks = 0;
      int32_t chance = 0, nearest = 0;
      DCB* t = ai_FindTarget(d, &chance, &nearest);
      if (t) {
        b->lastThreat = nearest;
        if (int64_t(math_Rand()) < chance) {
          sound(d, 3);
          evt_SetGroupBitA(d->group, t->group);
          evt_SetGroupBitC(d->group, t->group);
          b->target = dcb_Ref(t);
          b->flags &= ~AI_F_TARGET_DEAD;
          // Noticing someone while calm also alerts the group; the alerted branch above has no
          // need to.
          alert(d);
          b->mode = 2;
          b->modeTicks = 0;
          ai_EndThink(d, 16);
          return;
        }
      }
    }
    if (b->pathMode) {
      ai_FollowPath(d);
      return;
    }
    d->control = uint32_t(ai_AlertStance(d));
  }
  ai_EndThink(d, 64);
}

// Refreshes visibility, may switch target, then moves between mode 2 (stand and fire) and mode 1
// (close in). Distances and facing use lastSeen, so the soldier acts on what it knows and not on
// where a hidden target really is.
void thinkWithTarget(DCB* d, DCB* t) {
  AIBrain* b = d->brain;
  evt_SetGroupBitC(d->group, t->group);
  // Sight is tested at most once per 187 ticks: with thinks 64 apart, at every third one, since 3
  // * 64 = 192. Between tests the visible flag keeps its last value.
  if (b->lookTicks >= 187) {
    b->lookTicks = 0;
    const int32_t seen = sightTo(d, t);
    // ai_FindTarget will often put the same question about t, so it gets this answer instead of a
    // second line of sight test.
    g_sight = {d, t, seen};
    if (seen > 0) {
      b->flags |= AI_F_TARGET_VISIBLE;
      evt_SetGroupBitA(d->group, t->group);
    } else {
      b->flags &= ~AI_F_TARGET_VISIBLE;
    }
    int32_t chance = 0, nearest = 0;
    DCB* other = ai_FindTarget(d, &chance, &nearest);
    g_sight = {nullptr, nullptr, 0};
    // Switching takes no draw: the other soldier must merely reach a chance above a quarter.
    // ai_FindTarget returns only soldiers in sight, so the visible flag can be set without another
    // test.
    if (other && other != t && chance > 0x4000) {
      t = other;
      b->target = dcb_Ref(t);
      evt_SetGroupBitA(d->group, t->group);
      b->flags |= AI_F_TARGET_VISIBLE;
    }
  }
  // 7.
  if (b->flags & AI_F_TARGET_VISIBLE) {
    if ((t->flags & DCB_F_DESTROYED) && !(b->flags & AI_F_TARGET_DEAD)) {
      // Set once, so the sound plays once, and only for the soldier that t's owner field refers
      // to. From the next think on, obj_ThinkOrg1 takes the branch without a target.
      b->flags |= AI_F_TARGET_DEAD;
      if (dcb_RefersTo(t->owner, d)) sound(d, 5);
    }
    // Updated only while visible. Once sight is lost it keeps the last position, which the rest of
    // this think and ai_SpreadAlert rely on.
    b->lastSeen[0] = t->x;
    b->lastSeen[1] = t->y;
    b->lastSeen[2] = t->z;
  } else if (b->unseenTicks > b->forgetTime) {
    // Out of sight for longer than forgetTime: the target is dropped, but alertState stays as it
    // is.
    b->target = OBJREF_NONE;
    ai_EndThink(d, 16);
    return;
  }
  // 8.
  const int32_t dist = distance3(d, b->lastSeen);
  if (b->alarmTicks > 496 && !(b->flags & AI_F_SILENT)) alarm(d);
  // A soldier on a path fights only while this is 1; a distant target, or the hold ground flag,
  // keeps it walking.
  b->inRange = (dist <= b->sightRange && !(b->flags & AI_F_HOLD_GROUND)) ? 1 : 0;
  if (b->pathMode && !b->inRange) {
    ai_FollowPath(d);
    return;
  }
  // 9.
  if (b->teamOrder || b->mode == 0) {
    b->mode = 2;
    b->modeTicks = 0;
  }
  const bool visible = (b->flags & AI_F_TARGET_VISIBLE) != 0;
  // 10.
  if (b->mode == 1 && b->modeTicks > b->timerA && coin() && ai_IsSpotClear(d)) {
    holdAndFace(d);
    return;
  }
  // 11.
  if (b->mode == 2 && !(b->flags & AI_F_HOLD_GROUND) && b->modeTicks > b->timerB) {
    // Close and in sight: stay and restart the wait. Otherwise a coin decides on the advance, and
    // a lost coin leaves modeTicks running, so it is tossed again at the next think.
    if (dist <= b->closeRange && visible) {
      b->modeTicks = 0;
    } else if (coin()) {
      b->mode = 1;
      b->modeTicks = 0;
      closeIn(d);
      return;
    }
  }
  // 12.
  if (b->mode == 2) {
    d->control = uint32_t(ai_AlertStance(d));
    // Must come before the firing test, because ai_FriendInLine looks along the current heading.
    face(d, b->lastSeen);
    const bool night = (mission_Header()->flags & MISSION_F_NIGHT) != 0;
    const int32_t reach = night ? (128 << 16) : (350 << 16);
    // The coin is drawn only within reach. seenTicks must pass 64, and ai_EndThink zeroes it while
    // the target is hidden, so a target that has just appeared is not fired at immediately. Team
    // order 1 withholds fire altogether.
    if (dist < reach && coin() && b->unseenTicks <= b->fireMemory && !(d->flags & DCB_F_PARACHUTE) &&
        !ai_FriendInLine(d, dist, ONE) && b->teamOrder != 1 && b->seenTicks > 64)
      ai_AimAndFire(d);
    // The nearer the enemy, the sooner the next think.
    ai_EndThink(d, dist < (30 << 16) ? 16 : dist < (70 << 16) ? 32 : 64);
    return;
  }
  // 13.
  if (dist > b->closeRange || !visible) {
    closeIn(d);
    return;
  }
  holdAndFace(d);
}

}  // namespace

// Credits the counters in advance with the delay about to pass. Call it once per think and after
// the visible flag is settled, since that flag decides which of seenTicks and unseenTicks grows
// and which falls back to zero. Wrapping addition keeps an overflow defined.
void ai_EndThink(DCB* d, int32_t n) {
  if (!d) return;
  d->countdown = n;
  d->flags |= DCB_F_CHANGED;
  AIBrain* b = d->brain;
  if (!b) return;
  b->modeTicks = math_WrapAdd(b->modeTicks, n);
  b->searchTicks = math_WrapAdd(b->searchTicks, n);
  b->alarmTicks = math_WrapAdd(b->alarmTicks, n);
  b->lookTicks = math_WrapAdd(b->lookTicks, n);
  if (b->flags & AI_F_TARGET_VISIBLE) {
    b->seenTicks = math_WrapAdd(b->seenTicks, n);
    b->unseenTicks = 0;
  } else {
    b->seenTicks = 0;
    b->unseenTicks = math_WrapAdd(b->unseenTicks, n);
  }
}

int32_t ai_AlertStance(const DCB* d) {
  if (!d || !d->brain || d->brain->alertState != 2) return 0;
  // Prone is tested first, so it wins when both stance flags are set.
  if (d->brain->flags & AI_F_PRONE_WHEN_ALERTED) return int32_t(DCB_C_PRONE);
  if (d->brain->flags & AI_F_STAND_WHEN_ALERTED) return 0;
  return int32_t(DCB_C_CROUCH);
}

int32_t ai_PathGait(const DCB* d) { return d && d->brain && d->brain->alertState == 2 ? 16 : 8; }

// Outputs are written only on success and each may be null, so a caller can keep its old values on
// failure.
int ai_PathTarget(const DCB* d, uint32_t* heading, int32_t* distance, int32_t* radius, uint32_t* pointHeading) {
  if (!d || !d->brain) return 0;
  const AIBrain* b = d->brain;
  const DCB* goal = nullptr;
  int32_t dist = 0, rad = 0;
  uint32_t ph = 0;
  if (b->pathMode == 1) {
    if (b->path < 1 || b->path >= MISSION_PATHS) return 0;
    const MissionPath* p = mission_Path(b->path);
    if (!p || b->pathPoint < 0 || b->pathPoint >= p->count) return 0;
    goal = dcb_At(DCB_MARKERS, p->points[b->pathPoint]);
    if (!inUse(goal)) return 0;
    // Path points are measured in the plane, so a marker above or below the soldier still counts
    // as reached; a followed object is measured in three dimensions.
    dist = octagonal(int64_t(goal->x) - d->x, int64_t(goal->y) - d->y);
    // A marker's speed field holds its arrival radius.
    rad = goal->speed > 0 ? goal->speed : 0x8000;
    ph = goal->heading;
  } else if (b->pathMode == 3) {
    goal = dcb_Deref(b->follow);
    if (!inUse(goal)) return 0;
    const int32_t p[3] = {goal->x, goal->y, goal->z};
    dist = distance3(d, p);
    rad = 16 << 16;
    ph = goal->heading;
  } else {
    return 0;
  }
  if (heading) *heading = headingTo(d, goal->x, goal->y);
  if (distance) *distance = dist;
  if (radius) *radius = rad;
  if (pointHeading) *pointHeading = ph;
  return 1;
}

int32_t ai_NearestPathPoint(const DCB* d, int32_t path) {
  if (!d || !d->brain) return 0;
  const MissionPath* p = mission_Path(path);
  if (!p) return 0;
  int32_t best = 0;
  int64_t bestD = INT64_MAX;
  for (int32_t i = 0; i < p->count; ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, p->points[i]);
    if (!m) continue;
    // Fractions are dropped before subtracting, so points within the same whole metre tie: 1.1 and
    // 1.9 both count as 1.
    const int64_t dx = (int64_t(m->x) >> 16) - (d->x >> 16), dy = (int64_t(m->y) >> 16) - (d->y >> 16);
    const int64_t sq = dx * dx + dy * dy;
    if (sq <= bestD) {
      bestD = sq;
      best = i;
    }
  }
  return best;
}

// Every branch with a brain ends the think, so callers must return directly afterwards.
void ai_FollowPath(DCB* d) {
  AIBrain* b = d->brain;
  if (!b) return;
  // An order suspends the path without clearing it; the walk resumes from the same point when the
  // order returns to 0.
  if (b->teamOrder) {
    d->control = uint32_t(ai_AlertStance(d));
    ai_EndThink(d, 16);
    return;
  }
  uint32_t heading = 0, pointHeading = 0;
  int32_t dist = 0, radius = 0;
  if (!ai_PathTarget(d, &heading, &dist, &radius, &pointHeading)) {
    b->pathMode = 0;
    ai_EndThink(d, 16);
    return;
  }
  if (dist > radius) {
    d->control = uint32_t(ai_PathGait(d));
    d->heading = heading;
    // Short steps near the goal prevent walking past it: at 8.0 the shift gives 64, matching the
    // far case, at 4.0 it gives 32 and at 1.0 it gives 8. The floor of 1 keeps the countdown from
    // becoming 0.
    int32_t n = dist <= (8 << 16) ? dist >> 13 : 64;
    ai_EndThink(d, n < 1 ? 1 : n);
    return;
  }
  if (b->pathMode != 1) {
    // Beside the followed object: wait there.
    d->control = uint32_t(ai_AlertStance(d));
    ai_EndThink(d, 16);
    return;
  }
  // Reports the point just reached, so it must run before pathPoint moves on.
  evt_SetGroupBitD(d->group, b->path, b->pathPoint);
  const MissionPath* p = mission_Path(b->path);
  int32_t next = b->pathPoint + 1;
  const bool wrapped = next >= p->count;
  if (wrapped) next = 0;
  // With 3 points, reaching point 2 makes next 3, which wraps to 0. A one-way path ends there with
  // the soldier facing the marker's heading; other paths start over.
  if (wrapped && (p->flags & MISSION_PATH_ONE_WAY)) {
    d->control = uint32_t(ai_AlertStance(d));
    b->pathMode = 0;
    b->path = 0;
    d->heading = pointHeading;
    ai_EndThink(d, 16);
    return;
  }
  b->pathPoint = next;
  if (ai_PathTarget(d, &heading, nullptr, nullptr, nullptr)) d->heading = heading;
  ai_EndThink(d, 8);
}

// Collects every eligible soldier within the view cone, scores them by distance, angle and
// exposure, then tests sight from the best score down. It also has a side effect: a calm soldier
// that sees a fallen team mate becomes alerted.
DCB* ai_FindTarget(DCB* d, int32_t* chanceOut, int32_t* nearestOut) {
  if (chanceOut) *chanceOut = 0;
  if (nearestOut) *nearestOut = 1024 << 16;
  if (!d || !d->brain) return nullptr;
  AIBrain* b = d->brain;
  const bool all = (b->flags & AI_F_ATTACKS_ALL) != 0;
  if ((d->team == 0 && !all) || (b->flags & AI_F_NO_TARGET_SEARCH)) return nullptr;
  // Half the cone in 1/256 turns, the unit of ai_Bearing. Setting bit 9 before the shift makes h
  // at least 1, which the division by h below depends on. A viewAngle of 0x8000 gives 65.
  const int32_t h = int32_t((uint32_t(b->viewAngle) | 0x200u) >> 9);
  const DCB* local = obj_LocalSoldier();
  const bool stillLife = (debugBits() & 0x800u) != 0;
  int32_t nearest = 1024;
  int64_t bestScore = 0;
  DCB* best = nullptr;
  struct Ranked {
    int64_t score;
    int32_t slot;
  };
  Ranked ranked[DCB_MAX_ORGANICS];
  int32_t rankedCount = 0;
  for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i) {
    DCB* c = dcb_At(DCB_ORGANICS, i);
    if (!inUse(c) || c == d) continue;
    const int64_t dx = int64_t(c->x) - d->x, dy = int64_t(c->y) - d->y, dz = int64_t(c->z) - d->z;
    if (c->team == d->team && !all) {
      // The 50 m square is checked before the costly sight test, and once alerted the soldier
      // skips further bodies. An alert raised here already counts for the chance at the end of
      // this same search.
      if ((c->flags & DCB_F_DESTROYED) && b->alertState != 2 && dx <= (50 << 16) && dx >= -(50 << 16) &&
          dy <= (50 << 16) && dy >= -(50 << 16)) {
        const int32_t s = sightTo(d, c);
        if (s == 1 || s == 2) {
          alert(d);
          sound(d, 1);
        }
      }
      continue;
    }
    if (c->team == 0 && !all) continue;
    if (c->flags & DCB_F_DESTROYED) continue;
    if (stillLife && c == local) continue;
    const int64_t bearing = ai_Bearing(sat32(dx), sat32(dy), d->heading);  // 0..128
    if (bearing > h) continue;
    const int32_t D = math_Distance3(abs32(dx), abs32(dy), abs32(dz)) >> 16;
    // Taken before the range and sight tests, so a hidden player within the cone still shortens
    // the search interval.
    if ((c->flags & DCB_F_PLAYER_SOLDIER) && D < nearest) nearest = D;
    if (D >= 1000) continue;
    const PanimSlot* ps = slotOf(c);
    int64_t exposure = ps ? ps->speedFactor1 : ONE;
    // Such a soldier is ignored beyond 50 m and counts half within it, unless it is prominent or
    // its exposure factor is above one half.
    if (c->brain && c->brain->loadout[2] == 32 && !(c->flags & DCB_F_PROMINENT) && exposure <= 0x8000) {
      if (D > 50) continue;
      exposure /= 2;
    }
    // 100 m counts 1.0 and 50 m counts 2.0; distance 0 is treated as 1 to avoid dividing by zero.
    const int64_t distF = D ? (int64_t(100) << 16) / D : int64_t(100) << 16;
    // Falls from 1.0 straight ahead to 0 at the cone's edge. With h = 65 and a bearing of 13 it is
    // 52/65 = 0.8, so at 50 m and exposure 1.0 the score is 1.6.
    const int64_t angleF = ((int64_t(h) - bearing) << 16) / h;
    int64_t score = ((distF * angleF) >> 16) * exposure >> 16;
    if (c->flags & DCB_F_PROMINENT) score *= 6;
    if (b->teamOrder == 2 && c->brain && local && dcb_RefersTo(c->brain->target, local)) score *= 2;
    if (attributeBit4(d)) score *= 2;
    // Each slot adds at most one entry, so the array of DCB_MAX_ORGANICS cannot overflow. A
    // soldier exactly on the cone's edge scores 0 and is left out.
    if (score > 0) ranked[rankedCount++] = Ranked{score, i};
  }
  // Sight is the costly test: the best score in sight wins (the first in
  // slot order on a tie), so candidates are tried best first and the first
  // in sight ends the search.
  std::sort(ranked, ranked + rankedCount, [](const Ranked& a, const Ranked& b) {
    return a.score != b.score ? a.score > b.score : a.slot < b.slot;
  });
  for (int32_t r = 0; r < rankedCount; ++r) {
    DCB* c = dcb_At(DCB_ORGANICS, ranked[r].slot);
    const int32_t seen = sightTo(d, c);
    if (seen != 1 && seen != 2) continue;
    bestScore = ranked[r].score;
    best = c;
    break;
  }
  // Written even when no target is in sight.
  if (nearestOut) *nearestOut = nearest << 16;
  if (!best) return nullptr;
  // A score of 1.6 with engage 0.5 gives a chance of 0.8 for an alerted soldier and 0.2 for a calm
  // one.
  int64_t chance = (bestScore * b->engage) >> 16;
  if (b->alertState != 2) chance /= 4;
  if (chanceOut) *chanceOut = sat32(chance);
  return best;
}

// Walks the living team mates nearby. Those with the same target get fresher news, those without
// one get this target, and those busy with a different target are left alone.
int32_t ai_SpreadAlert(DCB* d) {
  if (!d || !d->brain || d->brain->alertState != 2) return 0;
  AIBrain* b = d->brain;
  DCB* target = dcb_Deref(b->target);
  if (!target) return 0;
  const bool dead = (b->flags & AI_F_TARGET_DEAD) != 0;
  int32_t result = 0;
  for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i) {
    DCB* m = dcb_At(DCB_ORGANICS, i);
    if (!inUse(m) || m == d || m->team != d->team || (m->flags & DCB_F_DESTROYED) || !m->brain) continue;
    AIBrain* mb = m->brain;
    if (mb->flags & AI_F_IGNORES_ALARMS) continue;
    const int64_t dx = int64_t(m->x) - d->x, dy = int64_t(m->y) - d->y;
    const int64_t lim = int64_t(50) << 16;
    if (dx > lim || dx < -lim || dy > lim || dy < -lim) continue;
    // The product of two 16.16 values has 32 fraction bits, so 50 squared is shifted by 32. The
    // square test before it discards distant mates cheaply.
    if (dx * dx + dy * dy > (int64_t(2500) << 32)) continue;
    DCB* mt = dcb_Deref(mb->target);
    if (mt == target) {
      if (dead) {
        if (!(mb->flags & AI_F_TARGET_DEAD)) result = 2;
        mb->flags |= AI_F_TARGET_DEAD;
      } else if (b->unseenTicks < mb->unseenTicks) {
        // Any fresher sighting is passed on, but only a gain of at least 497 ticks is reported as
        // 3. A mate that sees the target has unseenTicks 0 and is never overwritten.
        if (int64_t(mb->unseenTicks) - b->unseenTicks >= 497) result = 3;
        mb->unseenTicks = b->unseenTicks;
        std::memcpy(mb->lastSeen, b->lastSeen, sizeof mb->lastSeen);
      }
    } else if (!mt) {
      bool copy = false;
      if (dead) {
        alert(m);
        mb->flags |= AI_F_TARGET_DEAD;
        result = 2;
        copy = true;
      } else if (b->unseenTicks < mb->forgetTime) {
        // News older than the mate's own forgetTime is not passed on.
        alert(m);
        result = 1;
        copy = true;
      }
      if (copy) {
        mb->target = b->target;
        std::memcpy(mb->lastSeen, b->lastSeen, sizeof mb->lastSeen);
      }
    }
  }
  return result;
}

int ai_CheckDangerZones(DCB* d) {
  if (!d || !d->brain || (d->brain->flags & AI_F_IGNORES_ALARMS)) return 0;
  for (int32_t i = 0; i < fx_ZoneCount(); ++i) {
    const DangerZone* z = fx_Zone(i);
    // A soldier's own side's footsteps and shots do not alarm it.
    if (!z || z->team == d->team || !zoneHolds(z, d)) continue;
    alert(d);
    faceZone(d, z);
    return 1;
  }
  return 0;
}

// Unlike ai_CheckDangerZones, this takes only zones with flag bit 0x2, disregards
// AI_F_IGNORES_ALARMS and alerts the soldier alone, not its group.
int ai_CheckGunfireZones(DCB* d) {
  if (!d || !d->brain) return 0;
  for (int32_t i = 0; i < fx_ZoneCount(); ++i) {
    const DangerZone* z = fx_Zone(i);
    if (!z || !(z->flags & 0x2u) || z->team == d->team || !zoneHolds(z, d)) continue;
    d->brain->alertState = 2;
    faceZone(d, z);
    return 1;
  }
  return 0;
}

// Any other organic in use within 2.0 on all three axes blocks the spot, destroyed ones included.
int ai_IsSpotClear(const DCB* d) {
  if (!d) return 0;
  for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i) {
    const DCB* o = dcb_At(DCB_ORGANICS, i);
    if (!inUse(o) || o == d) continue;
    if (abs32(int64_t(o->x) - d->x) < 2 * ONE && abs32(int64_t(o->y) - d->y) < 2 * ONE &&
        abs32(int64_t(o->z) - d->z) < 2 * ONE)
      return 0;
  }
  return 1;
}

// Splits each friend's offset into a part along the aim and a part across it; a friend within
// radius of the line and no farther than range blocks the shot. It returns the first in slot
// order, not necessarily the nearest.
DCB* ai_FriendInLine(DCB* d, int32_t range, int32_t radius) {
  if (!d) return nullptr;
  int32_t sh, ch, sp, cp;
  math_SinCos(d->heading, &sh, &ch);
  math_SinCos(d->pitch, &sp, &cp);
  // Sines and cosines are scaled by 2^22, so each product is shifted back to that scale and (ux,
  // uy, uz) is a unit vector with 22 fraction bits. The projection below thus comes out in 16.16.
  const int64_t ux = (int64_t(ch) * cp) >> 22, uy = (int64_t(sh) * cp) >> 22, uz = sp;
  for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i) {
    DCB* o = dcb_At(DCB_ORGANICS, i);
    if (!inUse(o) || o == d || o->team != d->team || (o->flags & (DCB_F_DESTROYED | DCB_F_OUT_OF_WORLD))) continue;
    const int64_t ox = int64_t(o->x) - d->x, oy = int64_t(o->y) - d->y, oz = int64_t(o->z) - 0xC000 - d->z;
    const int64_t along = (ox * ux + oy * uy + oz * uz) >> 22;
    // Below 1/256 the friend is beside or behind the soldier; beyond range it stands past the
    // target.
    if (along < 256 || along > range) continue;
    const int64_t px = ox - ((along * ux) >> 22), py = oy - ((along * uy) >> 22), pz = oz - ((along * uz) >> 22);
    if (math_Distance3(abs32(px), abs32(py), abs32(pz)) <= radius) return o;
  }
  return nullptr;
}

// Picks a passable heading to one side of the current one. It starts dodgeAngle/256 of a turn off
// and sweeps further away in steps of 1/64 turn, then tries a second sweep with looser limits.
uint32_t ai_DodgeHeading(DCB* d) {
  if (!d || !d->brain) return d ? d->heading : 0;
  AIBrain* b = d->brain;
  int32_t w = b->dodgeAngle;
  if (w > 128) w = 128;
  if (w < -128) w = -128;
  const uint32_t wAngle = uint32_t(int64_t(w) * kTurn256);
  uint32_t start;
  uint32_t step;
  if (b->flags & AI_F_DODGE_RIGHT) {
    start = d->heading - wAngle;
    step = 0u - kTurn64;
  } else if (b->flags & AI_F_DODGE_LEFT) {
    start = d->heading + wAngle;
    step = kTurn64;
  } else if (coin()) {
    // The chosen side is stored, so later calls keep it and take no draw.
    b->flags |= AI_F_DODGE_LEFT;
    start = d->heading + wAngle;
    step = kTurn64;
  } else {
    b->flags |= AI_F_DODGE_RIGHT;
    start = d->heading - wAngle;
    step = 0u - kTurn64;
  }
  const int32_t water = move_WaterLevel();
  const int64_t z = d->z;
  // Ground height the given number of metres ahead; shifting by 6 turns the 2^22 scale of the sine
  // into 16.16.
  auto ahead = [&](uint32_t hd, int32_t metres) {
    int32_t s, c;
    math_SinCos(hd, &s, &c);
    const int32_t x = sat32(int64_t(d->x) + ((int64_t(metres) * c) >> 6));
    const int32_t y = sat32(int64_t(d->y) + ((int64_t(metres) * s) >> 6));
    return int64_t(terr_GroundHeight(x, y));
  };
  // A dodgeAngle of 64 starts a quarter turn off and gives 24 tries. At -32 or below there are
  // none, and the second sweep decides.
  const int32_t tries = w / 4 + 8;
  for (int32_t i = 0; i < tries; ++i) {
    const uint32_t hd = start + uint32_t(i) * step;
    const int64_t c = ahead(hd, 8), e = ahead(hd, 16);
    // Near ground may rise by 0.5 or drop by 1.0, ground at 16 m may rise by 3.0 or drop by 4.0;
    // anything steeper is skipped.
    if (c - z > ONE / 2 || e - z > 3 * ONE || z - c > ONE || z - e > 4 * ONE) continue;
    if ((b->flags & AI_F_AVOIDS_WATER) && water != INT32_MIN && int64_t(water) - c > ONE / 4) continue;
    return hd;
  }
  const uint32_t second = d->heading + kTurn16;
  for (int32_t i = 0; i < 128; ++i) {
    const uint32_t hd = second + uint32_t(i) * step;
    const int64_t c = ahead(hd, 8);
    if (c - z > 2 * ONE || z - c > 4 * ONE) continue;
    // INT32_MIN stands for no water level. In this sweep depth above 0.75 rules a heading out for
    // every soldier, not only those that avoid water.
    if (water != INT32_MIN && int64_t(water) - c > 3 * ONE / 4) continue;
    return hd;
  }
  return d->heading;
}

void ai_AimAndFire(DCB* d) {
  if (!d || !d->brain) return;
  AIBrain* b = d->brain;
  DCB* t = dcb_Deref(b->target);
  if (!t || !t->def) return;
  int32_t aim[3];
  int64_t k;
  if (b->flags & AI_F_TARGET_VISIBLE) {
    aim[0] = t->x;
    aim[1] = t->y;
    aim[2] = t->z;
    const PanimSlot* ps = slotOf(t);
    // Longer sight lowers k by 1 per 62 ticks: 310 ticks give 11, and 992 would give 0. The cap
    // raises the minimum by the whole part of the target's speedFactor2, so with a factor of 1.0
    // seenTicks stops at 930 and k at 1.
    const int32_t cap = 992 - 62 * ((ps ? ps->speedFactor2 : 0) >> 16);
    if (b->seenTicks > cap) b->seenTicks = cap;
    k = 16 - b->seenTicks / 62;
  } else {
    std::memcpy(aim, b->lastSeen, sizeof aim);
    // A target out of sight gets a fixed spread at its last known position.
    k = 5;
  }
  const int32_t dx = sat32(int64_t(aim[0]) - d->x), dy = sat32(int64_t(aim[1]) - d->y);
  const int32_t dz = sat32(int64_t(aim[2]) - d->z);
  const uint32_t aimHeading = math_Atan2(dx, dy);
  const int32_t level = (math_Distance3(abs32(dx), abs32(dy), 0) >> 16) << 16;
  const uint32_t aimPitch = math_Atan2(level, dz);
  int64_t s = int64_t(30) * b->aimScale;  // 16.16
  if (attributeBit4(d)) s /= 4;
  // Later shots of a burst do not aim again: they scatter slightly around the present direction,
  // which is restored after the shot so the deviations do not add up.
  if (b->burst != 0) {
    const uint32_t heading = d->heading, pitch = d->pitch;
    const int64_t r1 = 2 * int64_t(math_Rand()) - 65536;
    const int64_t r2 = 2 * int64_t(math_Rand()) - 65536;
    d->heading = heading + uint32_t(math_Wrap32(r1 / 8));
    d->pitch = pitch + uint32_t(math_Wrap32(r2 / 32));
    dcb_FireFromMuzzle(d);
    d->heading = heading;
    d->pitch = pitch;
    return;
  }
  const int64_t r1 = 2 * int64_t(math_Rand()) - 65536;
  const int64_t r2 = 2 * int64_t(math_Rand()) - 65536;
  // k × s × (2r − 1) × 65536 and × 16384, s and 2r − 1 both 16.16.
  const int64_t ks = k * s;
  // With k = 16 and aimScale 1.0, ks is 31457280, so the heading strays by up to about 2.6 degrees
  // and the pitch by a quarter of that. At k = 0 the shot goes exactly at the aim point. This
  // direction stays after the shot and becomes the centre for the rest of a burst.
  d->heading = aimHeading + uint32_t(math_Wrap32(ks * r1 / 65536));
  d->pitch = aimPitch + uint32_t(math_Wrap32(ks * r2 / (65536 * 4)));
  dcb_FireFromMuzzle(d);
}

void ai_SetTeamOrder(DCB* d, int32_t order) {
  if (!inUse(d) || dcb_WorldSlot(d) < 0 || dcb_WorldSlot(d) >= DCB_MAX_ORGANICS) return;
  if ((d->flags & DCB_F_PLAYER_SOLDIER) || d->team != 1 || !d->brain) return;
  if (order < 0 || order > 3) return;
  AIBrain* b = d->brain;
  // Stands before the message, so repeating an order stays silent.
  if (b->teamOrder == order) return;
  b->teamOrder = uint8_t(order);
  static const char* const kMessage[4] = {"STRMISC34", "STRMISC35", "STRMISC36", "STRMISC37"};
  static const char* const kLabel[4] = {"L_NONE", "L_HPHF", "L_HPCM", "L_HP"};
  const ScriptHooks& h = evt_Hooks();
  auto text = [&](const char* group, const char* key) {
    const char* s = h.gameText ? h.gameText(group, key) : nullptr;
    // Without a text hook or a translation the key itself is shown.
    return s ? s : key;
  };
  if (h.systemMessage) h.systemMessage(0xFF00FF00u, text("Misc", kMessage[order]));
  const char* label = text("TeamOrders", kLabel[order]);
  std::memset(b->orderLabel, 0, sizeof b->orderLabel);
  // One byte less than the buffer is copied after clearing it, so a long label is cut but still
  // ends in a zero.
  std::strncpy(b->orderLabel, label, sizeof b->orderLabel - 1);
}

void obj_ThinkOrg1(DCB* d, int32_t event) {
  if (!d) return;
  if (!combat_IsHost()) {
    d->countdown = 1024;
    return;
  }
  AIBrain* b = d->brain;
  if (!b) {
    d->countdown = 1024;
    return;
  }
  // Must precede the burst branch, which looks up the fire delay by d->weapon.
  d->weapon = b->weapon;
  if (d->flags & DCB_F_DESTROYED) {
    ai_EndThink(d, 1024);
    return;
  }
  // Checked before the event filter, so damage kills at once instead of at the next tick. The
  // destroyed flag set here sends later calls into the branch above, so objectKilled runs once.
  if (d->health <= 0) {
    startDeath(d);
    d->flags |= DCB_F_DESTROYED | DCB_F_DYING | DCB_F_CHANGED;
    ai_EndThink(d, 64);
    if (evt_Hooks().objectKilled) evt_Hooks().objectKilled(d);
    return;
  }
  // Damage and blasts only count here; the soldier thinks on its own time.
  if (event != OBJ_EV_TICK) return;
  if (b->burst != 0) {
    ai_AimAndFire(d);
    const PlayerWeapon* w = wpn_Weapon(d->weapon);
    const int32_t interval = w && w->fireDelay > 0 ? w->fireDelay : 16;
    // burst is read again after the shot: while it lasts the next think follows the weapon's fire
    // delay, afterwards 16 ticks.
    ai_EndThink(d, b->burst != 0 ? interval : 16);
    return;
  }
  DCB* t = dcb_Deref(b->target);
  // A dead target counts as none, but its reference is kept so alarm can still report the death.
  if (!t || (b->flags & AI_F_TARGET_DEAD)) {
    thinkWithoutTarget(d);
    return;
  }
  thinkWithTarget(d, t);
}

void obj_ThinkPlyr(DCB* d, int32_t /*event*/) {
  if (!d || (d->flags & DCB_F_DESTROYED)) return;
  if (combat_IsHost()) {
    if (d->health <= 0) {
      startDeath(d);
      d->flags |= DCB_F_DESTROYED | DCB_F_DYING | DCB_F_KILLED | DCB_F_CHANGED;
      if (evt_Hooks().playerKilled) evt_Hooks().playerKilled(d);
      dcb_DropCarried(d);
    }
    // Cleared at each think on the host, so these hit marks last no longer than until the next
    // one.
    d->flags &= ~(DCB_F_HIT_PART2 | DCB_F_STUN_HIT | DCB_F_MINOR_HIT | DCB_F_FALL_HURT);
    const AIBrain* b = d->brain;
    // The player is not steered along the path; each point within whose radius the soldier stands
    // is reported, in any order, under the team number and not the group.
    if (b && b->path > 0 && (d->team == 1 || d->team == 2)) {
      const MissionPath* p = mission_Path(b->path);
      for (int32_t i = 0; p && i < p->count; ++i) {
        const DCB* m = dcb_At(DCB_MARKERS, p->points[i]);
        if (!inUse(m)) continue;
        const int32_t radius = m->speed > 0 ? m->speed : 0x8000;
        if (octagonal(int64_t(m->x) - d->x, int64_t(m->y) - d->y) <= radius)
          evt_SetGroupBitD(d->team, b->path, i);
      }
    }
  }
  ai_EndThink(d, 64);
}

// Gives the same answer as the full formula with less work: 16 rotation steps narrow the angle to
// a small range, and only when that range leaves the 1/256 turn undecided is the full arctangent
// computed.
int32_t ai_Bearing(int32_t x, int32_t y, uint32_t heading) {
  auto full = [&] { return int32_t(bearingOfDiff(math_AngleDiff(math_Atan2(x, y), heading))); };
  // Negating as unsigned also handles INT32_MIN, whose magnitude has no signed 32-bit form.
  const uint32_t ax = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
  const uint32_t ay = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
  // The axis directions and the null vector take no rotation.
  if ((ay >> 10) > ax || (ax >> 10) > ay || ay == 0) return full();
  // The first steps of math_AtanUnits' rotation, as it takes them.
  const uint64_t big = ax > ay ? ax : ay;
  // Puts the larger value's top bit at bit 60, leaving room for the growth during rotation. ay is
  // nonzero here, so big is too; the bit count is undefined for 0.
  const int shift = __builtin_clzll(big) - 3;
  int64_t rx = int64_t(uint64_t(ax) << shift), ry = int64_t(uint64_t(ay) << shift);
  int64_t acc = 0;
  for (int i = 0; i < kBearingSteps; ++i) {
    if (ry == 0) return full();
    // Both shifts use the values from before this step, so they are taken before rx or ry changes.
    const int64_t dx = ry >> i, dy = rx >> i;
    const bool up = ry > 0;
    rx = up ? rx + dx : rx - dx;
    ry = up ? ry - dy : ry + dy;
    acc = up ? acc + kAtanSteps[i] : acc - kAtanSteps[i];
  }
  // The finished rotation ends within the rest of the steps of acc: the
  // bearing is known when both ends of that range give the same one and the
  // angle between them neither passes the heading nor turns half round.
  auto units = [](int64_t a) -> uint32_t {
    if (a <= 0) return 0;
    const uint64_t u = uint64_t(a) >> 30;
    return u > 0x3FFFFFFFu ? 0x3FFFFFFFu : uint32_t(u);
  };
  const bool flip = (x < 0) != (y < 0);
  // Turns the first quadrant angle into the true one: for x < 0 and y > 0, 1/8 turn becomes -1/8 -
  // 1/2, which wraps to 3/8.
  auto angle = [&](uint32_t t) {
    uint32_t r = flip ? 0u - t : t;
    if (x < 0) r -= ANGLE_HALF;
    return r;
  };
  const uint32_t tLo = units(acc - kRestOfSteps), tHi = units(acc + kRestOfSteps);
  const int32_t dLo = math_AngleDiff(angle(tLo), heading), dHi = math_AngleDiff(angle(tHi), heading);
  const int64_t width = int64_t(tHi) - tLo;
  // With flip the angle falls as t grows, hence the negative width. A mismatch means the
  // difference wrapped at the half turn between the two ends.
  if (int64_t(dHi) - dLo != (flip ? -width : width)) return full();
  if ((dLo < 0) != (dHi < 0)) return full();
  const int64_t lo = bearingOfDiff(dLo), hi = bearingOfDiff(dHi);
  return lo == hi ? int32_t(lo) : full();
}
