// World hash: a 64-bit FNV-style digest of the field values, indices in
// place of pointers.
#include "world/hash.h"

#include <functional>

#include "core/math.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/evt.h"
#include "world/game.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/cmd.h"
#include "world/round.h"
#include "world/wthr.h"

namespace {

// Folds the simulation state into one 64-bit number by feeding it to a Hasher word by word.
// hash_World drives the whole run: slot digests one table slot as a dcb_Walk callback, brain
// digests one AI record, and the rest is read through the modules' accessors. The index helpers
// replace pointers with numbers that do not depend on addresses. The order of the calls is part of
// the result, so moving, adding or dropping a field changes every hash. Variable lists are
// preceded by their counts or by a presence mark.
struct Hasher {
  uint64_t h = 0xCBF29CE484222325ull;
  // FNV-1a taken a 32-bit word at a time, with a final shift-xor in
  // hash_World to spread the high bits.
  void u32(uint32_t v) {
    h ^= v;
    h *= 0x100000001B3ull;
    // Multiplication carries changes only upwards; this folds the high bits back down so later
    // words mix with them.
    h ^= h >> 29;
  }
  void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  // All three parts count, so references with the same id but another serial or generation hash
  // differently.
  void ref(const ObjRef& r) {
    s32(r.id);
    u32(r.serial);
    u32(r.generation);
  }
};

// Gives -1 for null and -2 for a pointer outside the item table, so neither can be mistaken for a
// real index.
int32_t defIndex(const ItemDef* def) {
  if (!def) return -1;
  const ItemDef* first = item_Get(0);
  const int32_t n = item_Count();
  // std::less orders unrelated pointers consistently, which the built-in comparison does not
  // promise.
  std::less<const ItemDef*> before;
  if (!first || before(def, first) || !before(def, first + n)) return -2;
  return static_cast<int32_t>(def - first);
}

// obj_NothingThink is tested before the table and gives 1000 even if an entry holds it. A function
// listed twice gives its lowest index, and an unlisted one gives -2.
int32_t thinkIndex(ObjThinkFn fn) {
  if (!fn) return -1;
  if (fn == obj_NothingThink) return 1000;
  for (int32_t i = 0; i < OBJ_THINK_KINDS; ++i)
    if (obj_ThinkEntry(i)->think == fn) return i;
  return -2;
}

// Here the table comes first and obj_Nothing after it, the reverse of thinkIndex. Swapping the
// order would change hashes if the table held obj_Nothing.
int32_t moveIndex(ObjMoveFn fn) {
  if (!fn) return -1;
  for (int32_t i = 0; i < OBJ_MOVE_KINDS; ++i)
    if (obj_MoveEntry(i)->move == fn) return i;
  if (fn == obj_Nothing) return 1000;
  return -2;
}

void slot(int32_t worldSlot, const DCB& d, void* user) {
  Hasher& x = *static_cast<Hasher*>(user);
  x.s32(worldSlot);
  x.s32(d.itemIndex);
  // A free slot adds just its number and 0, so leftover field values in it cannot make two equal
  // worlds differ.
  if (d.itemIndex == 0) return;
  x.s32(defIndex(d.def));
  x.u32(d.serial);
  x.s32(d.brain ? ai_BrainIndex(d.brain) : -1);
  // Only whether a model is present counts, as its address differs between runs.
  x.u32(d.model ? 1u : 0u);
  x.u32(d.husk ? 1u : 0u);
  x.s32(d.anim ? ksa_PlayerIndex(d.anim) : -1);
  // The -1 above already marks a missing player, so these words can be left out without ambiguity.
  if (d.anim) {
    x.s32(d.anim->sequence);
    x.s32(d.anim->frame);
    x.s32(d.anim->rootX);
    x.s32(d.anim->rootY);
    x.s32(d.anim->rootZ);
    x.s32(d.anim->frameValue);
  }
  x.s32(d.soundRate);
  x.s32(d.x);
  x.s32(d.y);
  x.s32(d.z);
  x.u32(d.heading);
  x.u32(d.pitch);
  x.u32(d.roll);
  x.s32(d.vx);
  x.s32(d.vy);
  x.s32(d.vz);
  // Builds each word from single bytes, so the result does not depend on the machine's byte order.
  // The casts stop sign extension of characters above 127. Four bytes are read per step, so
  // DCB_NAME_SIZE must be a multiple of 4.
  for (int i = 0; i < DCB_NAME_SIZE; i += 4)
    x.u32(static_cast<uint32_t>(static_cast<uint8_t>(d.name[i])) |
          static_cast<uint32_t>(static_cast<uint8_t>(d.name[i + 1])) << 8 |
          static_cast<uint32_t>(static_cast<uint8_t>(d.name[i + 2])) << 16 |
          static_cast<uint32_t>(static_cast<uint8_t>(d.name[i + 3])) << 24);
  x.u32(d.flags);
  x.s32(d.team);
  x.s32(d.group);
  x.s32(d.health);
  x.s32(d.mapIcon);
  x.s32(d.pickupDelay);
  x.u32(d.control);
  x.u32(d.brokenParts);
  x.u32(d.netId);
  x.s32(d.alpha);
  x.u32(d.colour);
  x.s32(d.size);
  x.s32(d.speed);
  x.s32(d.sequence);
  x.s32(d.life);
  x.s32(d.targetSpeed);
  x.ref(d.leader);
  x.ref(d.carried);
  x.s32(d.headingChange);
  x.s32(d.weapon);
  x.ref(d.trainLink);
  x.s32(d.face);
  for (int i = 0; i < DCB_KIND_WORDS; ++i) x.s32(d.k[i]);
  x.s32(d.supportZ);
  x.ref(d.owner);
  x.s32(d.countdown);
  x.ref(d.support);
  x.s32(d.nearFirst);
  x.s32(d.nearCount);
  x.s32(moveIndex(d.move));
  x.s32(thinkIndex(d.think));
}

// The owner enters as its world slot, which ties the record to the object hashed earlier.
void brain(Hasher& x, const AIBrain& b) {
  x.s32(dcb_WorldSlot(b.owner));
  x.u32(b.flags);
  x.s32(b.mode);
  x.s32(b.modeTicks);
  x.s32(b.unseenTicks);
  x.s32(b.seenTicks);
  x.s32(b.searchTicks);
  x.s32(b.alarmTicks);
  x.s32(b.lookTicks);
  x.ref(b.target);
  // The last seen and start coordinates alternate axis by axis; splitting the loop in two would
  // change the hash.
  for (int i = 0; i < 3; ++i) {
    x.s32(b.lastSeen[i]);
    x.s32(b.start[i]);
  }
  x.u32(b.startHeading);
  x.s32(b.weapon);
  x.s32(b.spare);
  x.s32(b.burst);
  x.s32(b.aimScale);
  x.s32(b.engage);
  x.s32(b.factor3);
  x.s32(b.dodgeAngle);
  x.s32(b.closeRange);
  x.s32(b.sightRange);
  x.s32(b.forgetTime);
  x.s32(b.viewAngle);
  x.s32(b.timerA);
  x.s32(b.timerB);
  x.s32(b.timerC);
  x.s32(b.fireMemory);
  x.s32(b.lastThreat);
  x.u32(b.alertState);
  for (int i = 0; i < AI_LOADOUT; ++i) x.u32(b.loadout[i]);
  x.u32(b.teamOrder);
  x.s32(b.inRange);
  x.s32(b.pathMode);
  x.s32(b.path);
  x.s32(b.pathPoint);
  x.ref(b.follow);
}

}  // namespace

// Starts from a fresh Hasher on each call, so nothing carries over from the previous tick.
uint64_t hash_World() {
  Hasher x;
  dcb_Walk(slot, &x);
  x.s32(dcb_EffectRingPos());
  for (int t = 0; t < DCB_TABLE_COUNT; ++t) x.s32(dcb_Count(static_cast<DcbTable>(t)));
  for (int32_t i = 0; i < AI_POOL_SIZE; ++i) {
    const AIBrain* b = ai_Brain(i);
    // Records without an owner are skipped. The index goes in first, so the same content in
    // another record gives a different hash.
    if (b && b->owner) {
      x.s32(i);
      brain(x, *b);
    }
  }
  x.s32(move_GatherCounter());
  x.s32(move_NearPoolFill());
  // The pool holds pointers, so each entry enters as its world slot, in pool order.
  for (int32_t i = 0; i < move_NearPoolFill(); ++i) x.s32(dcb_WorldSlot(move_PoolEntry(i)));
  // Covers every organic slot, in use or not, so a displacement left in a free slot counts too.
  for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i) {
    const MovePoint p = move_StoredDisplacement(i);
    x.s32(p.x);
    x.s32(p.y);
    x.s32(p.z);
  }
  x.u32(move_Paused() ? 1u : 0u);
  x.u32(move_Freeze() ? 1u : 0u);
  // The mission's clock and flags, the weather and the wind.
  x.s32(g_game.timeLeft);
  x.u32(g_game.missionFlags);
  const WthrState* w = wthr_State();
  x.s32(w->kind);
  x.s32(w->degrees);
  x.s32(w->speed);
  x.s32(w->windX);
  x.s32(w->windY);
  for (const WthrParticle& p : w->particles) {
    x.s32(p.alive);
    // The positions of dead particles stay out, but their alive value is hashed, so the place in
    // the array still matters.
    if (!p.alive) continue;
    x.s32(p.x);
    x.s32(p.y);
    x.s32(p.z);
  }
  // Catches runs that drew a different number of random values even when all objects still agree.
  x.u32(math_GetSeed());
  // Combat: the ring index, the blast queue, the danger zones and the two
  // shared damage values (tracers are view state and stay out).
  x.s32(round_RingIndex());
  x.s32(round_BlastCount());
  // The count goes in before the entries, so a longer list cannot read like a shorter one followed
  // by other data.
  for (int32_t i = 0; i < round_BlastCount(); ++i) {
    const RoundBlast* b = round_Blast(i);
    x.s32(b->x);
    x.s32(b->y);
    x.s32(b->z);
    x.s32(b->kind);
    x.ref(b->owner);
  }
  x.s32(fx_ZoneCount());
  for (int32_t i = 0; i < fx_ZoneCount(); ++i) {
    const DangerZone* z = fx_Zone(i);
    x.u32(z->flags);
    x.s32(z->team);
    x.s32(z->xmin);
    x.s32(z->xmax);
    x.s32(z->ymin);
    x.s32(z->ymax);
    x.s32(z->zmin);
    x.s32(z->zmax);
  }
  x.s32(obj_DamageAmount);
  x.s32(obj_DamagePart);
  // The local player and the pipeline's state (the frame's own fields stay out).
  const PlayerState* ps = player_State();
  x.ref(ps->object);
  for (int32_t v : ps->slots) x.s32(v);
  x.s32(ps->currentSlot);
  x.s32(ps->returnSlot);
  for (int32_t k = 0; k < PLAYER_ROUND_KINDS; ++k) {
    x.s32(ps->chambered[k]);
    x.s32(ps->magazine[k]);
    x.s32(ps->spare[k]);
  }
  x.s32(ps->fireDelay);
  x.s32(ps->reloadTimer);
  x.s32(ps->kick);
  x.s32(ps->swayX);
  x.s32(ps->swayY);
  x.s32(ps->eyeHeight);
  x.s32(ps->scopeOn);
  for (int32_t v : ps->zeroSetting) x.s32(v);
  x.ref(ps->turret);
  x.s32(ps->turretPitch);
  x.s32(ps->turretTurn);
  x.s32(ps->damageFlash);
  x.s32(ps->trigger);
  x.s32(ps->navCount);
  x.s32(ps->navCurrent);
  // Bounded by the array size as well as the count, so a count beyond the array cannot read past
  // it. The full count was hashed above.
  for (int32_t i = 0; i < ps->navCount && i < PLAYER_NAV_POINTS; ++i) x.ref(ps->nav[i]);
  x.ref(ps->selectedMate);
  x.u32(cmd_MovementWord());
  x.s32(cmd_StanceRequest());
  x.u32(cmd_DebugWord());
  // Mission scripting: the group table and the events' runtime state.
  for (int32_t g = 0; g < MISSION_GROUPS; ++g) {
    const MissionGroup* gr = mission_Group(g);
    x.u32(gr->fileWord0);
    x.s32(gr->alarmState);
    x.s32(gr->members);
    x.s32(gr->living);
    x.s32(gr->fileWord8);
    x.s32(gr->fileWord12);
    x.s32(gr->recounts);
    x.s32(gr->speed);
  }
  // The lambda captures nothing so that it converts to a plain function pointer; the Hasher
  // travels through the user argument.
  evt_HashState([](uint32_t v, void* user) { static_cast<Hasher*>(user)->u32(v); }, &x);
  // The upper bits are folded into the lower half of the returned value; the Hasher itself is not
  // changed.
  return x.h ^ (x.h >> 33);
}
