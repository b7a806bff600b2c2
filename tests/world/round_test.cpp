// Rounds: the ring, firing, the flight's hits and reactions, damage,
// penetration, the blast queue and its handlers, tracers.
#include <cfenv>
#include <cstring>

#include "combat_scene.h"
#include "world/hash.h"
#include "world/mission.h"

namespace combattest {
namespace {

using ::KitTerrainShape;

constexpr int32_t kGround = 32 * kOne;  // the flat terrain's height
constexpr int32_t kZ = 40 * kOne;       // soldiers stand here (above the ground)
// Heading 0 and pitch 0 fly level along +x.
constexpr CombatShot kFast{0, 0, kZ, 0, 0};

// Firing puts a round into a ring slot. `round_TickHook` then moves the live rounds, which may
// damage objects, record sounds and effects, add danger zones and queue blasts, and the blast
// queue is applied as a separate step. The ring, the queue, the zones and the weapon tables are
// global, so tests that loop over rows reset the world and the rounds before each row, and clear
// the recorded sounds where they count them.
struct Rounds : CombatScene {
  void flat() { ASSERT_NO_FATAL_FAILURE(loadTerrain(KitTerrainShape::Flat, "flat")); }
  DCB* soldier(int32_t slot, int32_t x, int32_t y = 0, int32_t z = kZ) {
    DCB* d = person(slot, x, y, z, false);
    d->team = 2;
    return d;
  }
  // The shooter stands 1000 behind the muzzle point at the origin and in a high slot, so it is out
  // of the round's path and does not collide with the low slots used for targets.
  DCB* shooter() {
    DCB* s = person(200, -1000 * kOne, 0, kZ, false);
    s->team = 1;
    s->group = 3;
    return s;
  }
  // Every tick through the world tick's round and blast hooks.
  void ticks(int32_t n) {
    // The flight runs first, so a blast it queues is applied within the same tick. The tick number
    // restarts at 0 with every call, so a loop over ticks(1) passes 0 each time.
    for (int32_t i = 0; i < n; i++) {
      round_TickHook(i);
      round_BlastHook();
    }
  }
  // A firefight: soldiers, a crate, a wall, a shotgun, grenades; every tick's
  // hash.
  std::vector<uint64_t> firefight() {
    // Everything that carries over between runs is reset here, the random seed included. State
    // left over from an earlier run could make the hashes of two equal firefights differ.
    std::vector<uint64_t> hashes;
    dcb_ResetWorld();
    obj_Reset();
    round_InitAll();
    dcb_ClearDangerZones();
    math_SetSeed(MATH_RAND_SEED);
    DCB* shooters[4];
    for (int i = 0; i < 4; i++) {
      // Even shooters stand at x = -20 on team 1 and odd ones at x = 20 on team 2, so the two
      // teams face each other across the crate and the wall.
      shooters[i] = person(i, (i % 2 ? 20 : -20) * kOne, i * 2 * kOne, kZ, false);
      shooters[i]->team = int16_t(1 + i % 2);
      shooters[i]->health = 500;
    }
    DCB* crate = box(0, 0, 0, kZ, kOne / 2);
    crate->health = 300;
    ItemDef wall = deco_;
    // A negative second hit point value makes the wall stop rounds, while the crate lets them
    // through.
    wall.hp[1] = -1;
    box(1, 0, 4 * kOne, kZ, 2 * kOne, nullptr, 0, &wall);
    for (int32_t tick = 0; tick < 200; tick++) {
      DCB* s = shooters[tick % 4];
      const uint32_t heading = s->x < 0 ? 0 : 0x80000000u;
      // The heading takes a random number on every tick, even when no shot follows. Building the
      // shot only on firing ticks would shift the random sequence for the rest of the run.
      const CombatShot shot{s->x, s->y, s->z + kOne, heading + (math_Rand() << 12), 0};
      const int32_t kinds[] = {7, ROUND_KIND_PELLETS, 33, 8};
      // A shot goes off every third tick. Ticks 0, 3, 6 and 9 use shooters 0, 3, 2 and 1 with
      // kinds 7, pellets, 33 and 8, and the pattern repeats after 12 ticks, so a shooter keeps the
      // same kind.
      if (tick % 3 == 0) round_Fire(&shot, s, kinds[(tick / 3) % 4]);
      round_TickHook(tick);
      round_BlastHook();
      hashes.push_back(hash_World());
    }
    return hashes;
  }

};

// ---------------------------------------------------------------- firing

TEST_F(Rounds, TheFiveHundredThirteenthRoundOverwritesTheOldest) {
  // The first shot takes slot 0 and the loop fills the ring up to its last slot, so the next shot
  // wraps to slot 0. The slot number is then the same as before, and only the serial shows that a
  // new round replaced the old one.
  const CombatShot s = shotAt(0, 0, kZ);
  int32_t first = round_Fire(&s, nullptr, 7);
  EXPECT_EQ(0, first);
  const uint32_t oldest = round_At(0)->serial;
  for (int i = 1; i < ROUND_RING; i++) round_Fire(&s, nullptr, 7);
  EXPECT_EQ(ROUND_RING - 1, round_RingIndex());
  EXPECT_EQ(0, round_Fire(&s, nullptr, 7));
  EXPECT_NE(oldest, round_At(0)->serial);
  EXPECT_EQ(ROUND_RING, liveRounds());
}

TEST_F(Rounds, AGrenadeLosesTheLowBitsOfItsYawFromItsLife) {
  // The heading 0x7f0000 shifted right by 16 is 127, so the grenade starts with 444 - 127 = 317
  // ticks. ROUND_K_LIFE0 keeps the full 444.
  const CombatShot s = shotAt(0, 0, kZ, 0x7f0000u);
  const int32_t slot = round_Fire(&s, nullptr, 33);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(444 - 127, round_At(slot)->life);
  EXPECT_EQ(444, round_At(slot)->k[ROUND_K_LIFE0]);
}

TEST_F(Rounds, KindsOutsideTheTableAndDeadOwnersAreRefused) {
  const CombatShot s = shotAt(0, 0, kZ);
  EXPECT_EQ(-1, round_Fire(&s, nullptr, -1));
  EXPECT_EQ(-1, round_Fire(&s, nullptr, WPN_ROUND_KINDS));
  // A null owner is allowed, but a given owner must be a live slot of a table. `stray` has an item
  // index but lies on the stack, and `freed` lies in a table but is not in use. A refused shot
  // takes no ring slot.
  DCB stray{};
  stray.itemIndex = 1;
  EXPECT_EQ(-1, round_Fire(&s, &stray, 7));  // not a slot of any table
  DCB* freed = dcb_At(DCB_ORGANICS, 9);       // a free slot
  EXPECT_EQ(-1, round_Fire(&s, freed, 7));
  EXPECT_EQ(0, liveRounds());
}

TEST_F(Rounds, OwnerFlagsAndTracerColoursFollowTheKindAndTeam) {
  struct Row {
    int32_t kind;
    int16_t team;
    uint32_t flags;
    uint32_t colour;
  };
  // The first five rows change only the team and the last only the kind. Team 0 and the rocket
  // both end up white, whereas a round without an owner gets colour 0.
  const Row rows[] = {
      {7, 1, DCB_F_FIRED_A | DCB_F_PROMINENT | 0x8000000u, 0xb9a0a0ffu},
      {7, 2, DCB_F_FIRED_A | DCB_F_PROMINENT | 0x8000000u, 0xb9ffa0a0u},
      {7, 3, DCB_F_FIRED_A | DCB_F_PROMINENT | 0x8000000u, 0xb9ffff00u},
      {7, 4, DCB_F_FIRED_A | DCB_F_PROMINENT | 0x8000000u, 0xb9ff027fu},
      {7, 0, DCB_F_FIRED_A | DCB_F_PROMINENT | 0x8000000u, 0xFFFFFFFFu},
      {13, 1, DCB_F_FIRED_B | DCB_F_PROMINENT | 0x8000000u, 0xFFFFFFFFu},  // 0x50000: a rocket
  };
  for (const Row& r : rows) {
    DCB* o = person(1, 0, 0, kZ, false);
    o->team = r.team;
    const CombatShot s = shotAt(0, 0, kZ);
    const int32_t slot = round_Fire(&s, o, r.kind);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(r.flags, o->flags) << r.kind << " team " << r.team;
    EXPECT_EQ(r.colour, round_At(slot)->colour) << r.kind << " team " << r.team;
  }
  const CombatShot s = shotAt(0, 0, kZ);
  EXPECT_EQ(0u, round_At(round_Fire(&s, nullptr, 7))->colour);  // no owner
}

TEST_F(Rounds, BuckshotFiresTwelveEvenlySpreadPelletsWithOneSound) {
  DCB* o = person(1, 0, 0, kZ, false);
  const CombatShot s = shotAt(0, 0, kZ, 0x40000000u, 0);
  // One call fires the whole load and returns the slot of the last pellet. The ring is fresh, so
  // the pellets are in slots 0 to ROUND_PELLETS - 1.
  const int32_t last = round_Fire(&s, o, ROUND_KIND_PELLETS);
  EXPECT_EQ(ROUND_PELLETS - 1, last);
  int left = 0, right = 0;
  for (int32_t i = 0; i < ROUND_PELLETS; i++) {
    const DCB* r = round_At(i);
    EXPECT_EQ(0u, r->colour);
    EXPECT_EQ(nullptr, r->model);
    const int32_t dh = math_AngleDiff(r->heading, 0x40000000u);
    // 0x4000000 is 1/64 of a turn, about 5.6 degrees to either side. The pitch is centred on 0 and
    // wraps below it, so it has to be read as a signed angle.
    EXPECT_LE(std::abs(dh), 0x4000000);
    EXPECT_LE(std::abs(math_AngleSigned(r->pitch)), 0x4000000);
    (dh < 0 ? left : right)++;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_EQ((std::vector<int32_t>{122}), soundIds());
  EXPECT_EQ(DCB_F_FIRED_B | DCB_F_PROMINENT | 0x8000000u, o->flags);
}

TEST_F(Rounds, AFragmentTakesItsFixedValues) {
  const CombatShot s = shotAt(0, 0, kZ);
  // The speed of 64 shifted right by 6 is 1.0 a tick, all of it along x because heading and pitch
  // are 0.
  const int32_t slot = round_FireFragment(&s, nullptr, 64 * kOne);
  const DCB* r = round_At(slot);
  EXPECT_EQ(ROUND_F_OWNER_HIT, r->flags);
  EXPECT_EQ(400, r->life);
  EXPECT_EQ(64, r->k[ROUND_K_VALUE_A]);
  EXPECT_EQ(1, r->k[ROUND_K_VALUE_B]);
  EXPECT_EQ(0x1010101u, r->colour);
  EXPECT_NEAR(kOne, r->vx, 1);  // direction x (speed >> 6)
  EXPECT_EQ(wpn_Round(ROUND_KIND_FRAGMENT)->mass, r->k[ROUND_K_MASS]);
}

TEST_F(Rounds, TheGunfireZoneIsTheSoundRangeAsData) {
  CombatHooks h = combat_Hooks();
  // Only sound 82 is given a range, so the size of the zone also shows which sound the shot used.
  // A range of 300 reaches 150 to each side of the muzzle at x = 0.
  h.soundRange = [](int32_t id) { return id == 82 ? 300 * kOne : 0; };
  combat_SetHooks(&h);
  DCB* o = person(1, 0, 0, kZ, false);
  o->team = 2;
  const CombatShot s = shotAt(0, 0, kZ);
  round_Fire(&s, o, 7);
  ASSERT_EQ(1, fx_ZoneCount());
  EXPECT_EQ(FX_ZONE_GUNFIRE, fx_Zone(0)->flags);
  EXPECT_EQ(2, fx_Zone(0)->team);
  EXPECT_EQ(-150 * kOne, fx_Zone(0)->xmin);
  // Debug bit 0x200 silences the shot and its zone.
  h.debugBits = [] { return 0x200u; };
  combat_SetHooks(&h);
  // The first shot's sound is cleared but its zone stays, so a zone count that is still 1 means
  // the silenced shot added none.
  sounds().clear();
  round_Fire(&s, o, 7);
  EXPECT_EQ(1, fx_ZoneCount());
  EXPECT_TRUE(sounds().empty());
}

// ---------------------------------------------------------------- flight

TEST_F(Rounds, ARifleRoundHitsPartNOfASoldierFortyMetresOff) {
  flat();
  for (int32_t part : {0, 2, 5, 11}) {
    dcb_ResetWorld();
    round_InitAll();
    DCB* target = soldier(0, 40 * kOne);
    target->health = 1000;
    // The handler captures nothing, so it reports through a static variable. That outlives the
    // pass and must be set back to -1 for each part.
    static int32_t seenDamage;
    seenDamage = -1;
    target->think = [](DCB*, int32_t event) {
      if (event == OBJ_EV_DAMAGE) seenDamage = obj_DamageAmount;
    };
    DCB* from = shooter();
    const CombatShot s = shotAt(0, 0, kZ + partHeight(part));
    const int32_t slot = round_Fire(&s, from, 7);
    // The damage is the round's energy where it struck.
    int32_t expected = -1;
    for (int t = 0; t < 10 && seenDamage < 0; t++) {
      DCB* r = round_At(slot);
      // The energy has to be read before the tick that strikes, because passing through the
      // soldier slows the round. That tick is the one whose step x + vx reaches the near side of
      // the part, at 40 minus the part radius. Part 2 takes eight times the damage.
      if (r->itemIndex != 0 && r->x + r->vx >= 40 * kOne - kPartRadius) {
        expected = round_EnergyDamage(r) * (part == 2 ? 8 : 1);
      }
      ticks(1);
    }
    ASSERT_GE(seenDamage, 1) << part;
    EXPECT_EQ(expected, seenDamage) << part;
    EXPECT_EQ(1000 - seenDamage, target->health);
    EXPECT_EQ(part, obj_DamagePart);
    // From behind (the round flies along the soldier's heading): q = 2.
    EXPECT_EQ(170 + 4 * part + 2, target->speed) << part;
    EXPECT_TRUE(target->flags & DCB_F_HIT);
    EXPECT_EQ(part == 2, (target->flags & DCB_F_HIT_PART2) != 0);
    EXPECT_TRUE(dcb_RefersTo(target->owner, from));
    EXPECT_EQ(2, target->brain ? target->brain->alertState : 2);
  }
}

TEST_F(Rounds, ABulletPassesThroughTwoSoldiersInOneTick) {
  flat();
  DCB* a = soldier(0, 3 * kOne);
  DCB* b = soldier(1, 6 * kOne);
  a->health = b->health = 1000;
  // The round covers more than 6 units in its first tick, so both soldiers lie on one step and the
  // flight must go on searching after the first hit.
  const CombatShot s = shotAt(0, 0, kZ + partHeight(4));
  round_Fire(&s, shooter(), 7);
  ticks(1);
  EXPECT_LT(a->health, 1000);
  EXPECT_LT(b->health, 1000);
  EXPECT_LT(b->health - 1000, 0);
  // The second took less: the first soldier slowed the round.
  EXPECT_GE(b->health, a->health);
  EXPECT_EQ(2, countSound(57));
}

TEST_F(Rounds, ASoldierPartAboveThePoseIsNeverStruck) {
  flat();
  DCB* a = soldier(0, 3 * kOne);
  a->health = 1000;
  // Part indexes run from 0 to COMBAT_POSE_PARTS - 1, so this aims at the height of the first
  // index past the pose.
  const CombatShot s = shotAt(0, 0, kZ + partHeight(COMBAT_POSE_PARTS));
  round_Fire(&s, shooter(), 7);
  ticks(1);
  EXPECT_EQ(1000, a->health);
}

TEST_F(Rounds, HealthSaturatesInsteadOfWrappingBackToLife) {
  DCB* a = soldier(0, 3 * kOne);
  // Taking 32767 from -32000 gives -64767, which would wrap to 769 in 16 bits and bring a dead
  // soldier back with positive health. The result must stop at INT16_MIN instead.
  a->health = -32000;
  DCB round{};
  round.vx = 0x7FFFFFFF;
  round.k[ROUND_K_MASS] = 0x7FFFFFFF;
  round.flags = 0;
  EXPECT_EQ(INT16_MAX, round_EnergyDamage(&round));
  round_DamageObject(a, &round, 0);
  EXPECT_EQ(INT16_MIN, a->health);
  DCB slow{};
  slow.vx = 100;
  slow.k[ROUND_K_MASS] = kOne;
  EXPECT_EQ(1, round_EnergyDamage(&slow));  // 25.0 or less still hurts 1
}

TEST_F(Rounds, PenetrationKeepsTheEnergyAboveTheResistance) {
  struct Row {
    int32_t vx, mass, resistance, value;
    int keeps;
  };
  // The energy is mass times speed squared, here 1 * 10 * 10 = 100. The second row takes exactly
  // that much and stops the round, so the energy must be strictly above the loss. The row without
  // mass must stop before the division by mass.
  const Row rows[] = {
      {10 * kOne, kOne, 25 * kOne, 1, 1},   // e 100, a 50
      {10 * kOne, kOne, 50 * kOne, 1, 0},   // e 100, a 100
      {10 * kOne, 0, 1, 0, 0},              // no mass stops the round
  };
  for (const Row& r : rows) {
    DCB round{};
    round.vx = r.vx;
    round.life = 10;
    round.k[ROUND_K_MASS] = r.mass;
    EXPECT_EQ(r.keeps, round_Penetrate(&round, r.resistance, r.value));
    if (r.keeps) {
      // sqrt((100 - 50) / 1) = 7.07
      EXPECT_NEAR(463410, round.vx, 2);
      EXPECT_EQ(10, round.life);
    } else {
      // A stopped round loses its life as well as its speed, while one that goes on keeps its
      // life.
      EXPECT_EQ(0, round.vx);
      EXPECT_EQ(0, round.life);
    }
  }
}

TEST_F(Rounds, ARoundFiredStraightUpWithoutDragFallsBackAfterSpeedOverGravity) {
  // With every drag factor at 0, gravity alone changes the speed. The long life and the start at
  // height 100 keep the round flying until it turns.
  RoundKind* rk = wpn_Round(7);
  for (DragPair& d : rk->drag) d.factor = 0;
  rk->speed = 62;  // 1.0 a tick
  rk->life = 10000;
  const CombatShot s = shotAt(0, 0, 100 * kOne, 0, 0x40000000u);
  const int32_t slot = round_Fire(&s, nullptr, 7);
  const int32_t v0 = round_At(slot)->vz;
  int32_t tick = 0;
  while (round_At(slot)->vz > 0 && tick < 1000) {
    ticks(1);
    tick++;
  }
  // This is v0 / MOVE_GRAVITY rounded up, since the loop ends on the first tick that leaves vz at
  // 0 or below. With v0 = 10 and a gravity of 3, vz goes 7, 4, 1, -2, which is 4 ticks and (10 + 3
  // - 1) / 3 = 4.
  EXPECT_EQ((v0 + MOVE_GRAVITY - 1) / MOVE_GRAVITY, tick);
}

// A reaction row: the round's flags against a box decoration, what it
// raises and whether it flies on past.
struct ReactionRow {
  uint32_t flags;
  int32_t effectItem;  // 0: none
  int32_t sound;       // 0: none
  int32_t blast;       // -1: none
  bool goesOn;
};

TEST_F(Rounds, ReactionsAgainstAnObject) {
  flat();
  const ReactionRow rows[] = {
      {0, 7001, 0, -1, true},                      // effect 5
      {ROUND_F_RIFLE, 7006, 54, -1, true},         // effect 10
      {ROUND_F_SHOT, 7009, 61, -1, true},          // effect 13
      {ROUND_F_SHOT | ROUND_F_OWNER_HIT, 7009, 78, -1, true},
      {ROUND_F_LIGHT, 7011, 56, -1, true},         // effect 15
      {ROUND_F_HEAVY, 7008, 62, -1, true},         // effect 12
      {ROUND_F_BLAST3, 7010, 63, -1, true},        // effect 14
      {ROUND_F_SHELL, 7023, 50, BLAST_SMALL, false},
      {ROUND_F_ROCKET, 7001, 0, -1, false},        // too young: effect 5
      {ROUND_F_BLAST3 | ROUND_F_MISSILE, 7023, 50, BLAST_HEAVY, false},
  };
  for (const ReactionRow& row : rows) {
    dcb_ResetWorld();
    round_InitAll();
    sounds().clear();
    DCB* crate = box(0, 5 * kOne, 0, kZ, kOne / 2);
    crate->health = 30000;
    // Kind 38 is overwritten as a scratch kind, so the rows differ in their flags alone. The fire
    // sound is off to leave only the impact's sound in the record. A speed of 915 is almost 15
    // units a tick, enough to strike the crate at 5 and be well past it in one tick.
    RoundKind* rk = wpn_Round(38);
    rk->flags = int32_t(row.flags);
    rk->fireSound = 0;
    rk->speed = 915;
    rk->life = 600;
    rk->mass = wpn_Round(7)->mass;
    const CombatShot s = shotAt(0, 0, kZ);
    const int32_t slot = round_Fire(&s, nullptr, 38);
    round_TickHook(0);
    EXPECT_LT(crate->health, 30000) << std::hex << row.flags;
    const std::vector<int32_t> fx = effectIds();
    if (row.effectItem) {
      EXPECT_EQ(std::vector<int32_t>{row.effectItem}, fx) << std::hex << row.flags;
    }
    const std::vector<int32_t> snd = soundIds();
    if (row.sound) {
      EXPECT_EQ(std::vector<int32_t>{row.sound}, snd) << std::hex << row.flags;
    } else {
      EXPECT_TRUE(snd.empty()) << std::hex << row.flags;
    }
    if (row.blast >= 0) {
      ASSERT_EQ(1, round_BlastCount()) << std::hex << row.flags;
      EXPECT_EQ(row.blast, round_Blast(0)->kind);
    } else {
      EXPECT_EQ(0, round_BlastCount()) << std::hex << row.flags;
    }
    const DCB* r = round_At(slot);
    // A stopped round has its slot freed, so flying on means that the slot is still in use and the
    // round is beyond the crate.
    EXPECT_EQ(row.goesOn, r->itemIndex != 0 && r->x > 5 * kOne) << std::hex << row.flags;
    // The blast queue is emptied here so that the next row counts only its own blast.
    round_ApplyBlasts();
  }
}

TEST_F(Rounds, ReactionsAgainstASoldier) {
  flat();
  struct Row {
    uint32_t flags;
    int32_t effectItem;  // 0: none
    int32_t sound;       // 0: none
    bool delayed;
    int32_t blast;       // -1: none
    int32_t noise;       // half-size of the danger zone, 0: none
    bool goesOn;
  };
  // A soldier answers with other effects than a crate and also raises a danger zone in some rows.
  // The rocket ends in the soldier without exploding, the missile's sound comes delayed, and the
  // grenade does damage and ends without any effect, sound, blast or zone.
  const Row rows[] = {
      {0, 7012, 57, false, -1, 5 * kOne, true},  // effect 16
      {ROUND_F_RIFLE, 7012, 57, false, -1, 5 * kOne, true},
      {ROUND_F_ROCKET, 7012, 57, false, -1, 5 * kOne, false},  // too young to explode
      {ROUND_F_SHELL, 7023, 50, false, BLAST_SMALL, 0, false},
      {ROUND_F_BLAST3 | ROUND_F_MISSILE, 7023, 50, true, BLAST_HEAVY, 200 * kOne, false},
      {ROUND_F_GRENADE, 0, 0, false, -1, 0, false},
  };
  for (const Row& row : rows) {
    dcb_ResetWorld();
    round_InitAll();
    sounds().clear();
    DCB* target = soldier(0, 5 * kOne);
    target->health = 30000;
    RoundKind* rk = wpn_Round(38);
    rk->flags = int32_t(row.flags);
    rk->fireSound = 0;
    rk->speed = 915;
    rk->life = 600;
    rk->mass = wpn_Round(7)->mass;
    const CombatShot s = shotAt(0, 0, kZ + partHeight(3));
    const int32_t slot = round_Fire(&s, nullptr, 38);
    round_TickHook(0);
    SCOPED_TRACE(testing::Message() << std::hex << row.flags);
    EXPECT_LT(target->health, 30000);
    EXPECT_EQ(row.effectItem ? std::vector<int32_t>{row.effectItem} : std::vector<int32_t>{}, effectIds());
    if (row.sound) {
      ASSERT_EQ(1u, sounds().size());
      EXPECT_EQ(row.sound, sounds()[0].id);
      EXPECT_EQ(row.delayed, sounds()[0].delayed);
    } else {
      EXPECT_TRUE(sounds().empty());
    }
    EXPECT_EQ(row.blast >= 0 ? 1 : 0, round_BlastCount());
    if (row.blast >= 0) {
      EXPECT_EQ(row.blast, round_Blast(0)->kind);
    }
    EXPECT_EQ(row.noise ? 1 : 0, fx_ZoneCount());
    if (row.noise) {
      // Half the width of the zone is its reach from the centre, so the missile's 200 stands for a
      // zone 400 wide.
      EXPECT_EQ(row.noise, (fx_Zone(0)->xmax - fx_Zone(0)->xmin) >> 1);
    }
    const DCB* r = round_At(slot);
    EXPECT_EQ(row.goesOn, r->itemIndex != 0 && r->x > 5 * kOne);
    round_ApplyBlasts();
  }
}

TEST_F(Rounds, AnObjectWithNegativeSecondHpStopsTheRound) {
  flat();
  ItemDef wall = deco_;
  // With this value the round ends at the box and the box loses no health, unlike the crates of
  // the reaction rows, which are damaged and let plain bullets through.
  wall.hp[1] = -1;
  DCB* w = box(0, 5 * kOne, 0, kZ, kOne / 2, nullptr, 0, &wall);
  w->health = 100;
  const CombatShot s = shotAt(0, 0, kZ);
  const int32_t slot = round_Fire(&s, nullptr, 7);
  round_TickHook(0);
  EXPECT_EQ(100, w->health);
  EXPECT_EQ(0, round_At(slot)->itemIndex);
}

TEST_F(Rounds, AThinkHandlerMayFreeTheObjectItIsCalledFor) {
  flat();
  DCB* a = soldier(0, 3 * kOne);
  // The handler frees the soldier while the flight is still dealing with the hit. The flight must
  // not depend on the struck object after the call, and the round must still reach the second
  // soldier.
  a->think = [](DCB* d, int32_t) { dcb_Free(d); };
  DCB* b = soldier(1, 6 * kOne);
  b->health = 1000;
  const CombatShot s = shotAt(0, 0, kZ + partHeight(4));
  round_Fire(&s, shooter(), 7);
  ticks(1);
  EXPECT_EQ(0, a->itemIndex);
  EXPECT_LT(b->health, 1000);
}

TEST_F(Rounds, ARoundIntoTheGroundRaisesTheGroundImpact) {
  flat();
  const CombatShot s = shotAt(100 * kOne, 0, kGround + kOne, 0, 0xC0000000u);  // straight down
  const int32_t slot = round_Fire(&s, nullptr, 7);
  // Firing makes a sound of its own, so the record is cleared after the shot to leave only the
  // impact.
  sounds().clear();
  round_TickHook(0);
  EXPECT_EQ(0, round_At(slot)->itemIndex);
  // The kit terrain's ground there is of class 2: effect 7, sound 64.
  const TerrainState* t = terr_State();
  ASSERT_EQ(2, t->types[t->detailMap[100]].cls);
  EXPECT_EQ(std::vector<int32_t>{7003}, effectIds());
  EXPECT_EQ(std::vector<int32_t>{64}, soundIds());
  ASSERT_EQ(1, fx_ZoneCount());
  // The zone reaches 2 units from the impact, which lies at x = 100 because the round falls
  // straight down.
  EXPECT_EQ(2 * kOne, fx_Zone(0)->xmax - 100 * kOne);
}

TEST_F(Rounds, AGrenadeBouncesThenExplodesAtLifeTen) {
  flat();
  const CombatShot s = shotAt(100 * kOne, 100 * kOne, kGround + 2 * kOne, 0, 0xE0000000u);  // down 45 degrees
  const int32_t slot = round_Fire(&s, nullptr, 33);
  const int32_t life = round_At(slot)->life;
  bool rose = false;
  int32_t t = 0;
  while (round_At(slot)->itemIndex != 0 && t < 1000) {
    const int32_t vz = round_At(slot)->vz;
    ticks(1);
    // A bounce shows as a vertical speed that is negative before the tick and positive after it.
    // The slot is checked first, because the values of an exploded grenade's slot mean nothing.
    if (round_At(slot)->itemIndex != 0 && vz < 0 && round_At(slot)->vz > 0) rose = true;
    t++;
  }
  EXPECT_TRUE(rose);
  // The first tick starts with the full life and each later one with 1 less, so tick t starts with
  // life - t + 1, which is 10 at t = life - 9. Heading 0 costs no life, so 444 gives 435 ticks.
  EXPECT_EQ(life - 9, t);  // the tick it starts with life 10
  EXPECT_NE(countSound(50), 0);
}


TEST_F(Rounds, WaterSplashesTheRoundsThatGoOnAndBlowsTheShells) {
  ASSERT_NO_FATAL_FAILURE(loadTerrain(KitTerrainShape::Water, "pond"));
  const int32_t w = move_WaterLevel();
  struct Row {
    int32_t kind;
    int32_t effectItem, sound;
    bool blast, under;
  };
  // Kind 7: splash, on below; 27 (0x420000, a missile): blast 1 and effect 4.
  const Row rows[] = {{7, 7015, 59, false, true}, {27, 7014, 53, true, false}};
  for (const Row& r : rows) {
    dcb_ResetWorld();
    round_InitAll();
    dcb_ClearDangerZones();
    // The start is half a unit above the surface, so one tick takes the bullet through the water
    // and on to the bottom. It raises two effects and the missile just one, and both rounds have
    // ended after that tick.
    const CombatShot s = shotAt(500 * kOne, 500 * kOne, w + kOne / 2, 0, 0xE0000000u);  // 45 degrees down
    const int32_t slot = round_Fire(&s, nullptr, r.kind);
    sounds().clear();
    round_TickHook(0);
    // The splash comes first; a bullet goes on under water to the bottom.
    ASSERT_FALSE(effectIds().empty()) << r.kind;
    EXPECT_EQ(r.effectItem, effectIds().front()) << r.kind;
    EXPECT_EQ(r.sound, sounds().empty() ? 0 : sounds().front().id) << r.kind;
    EXPECT_EQ(r.blast ? 1 : 0, round_BlastCount()) << r.kind;
    EXPECT_EQ(r.under ? 2u : 1u, effectIds().size()) << r.kind;
    EXPECT_EQ(0, round_At(slot)->itemIndex) << r.kind;
    round_ApplyBlasts();
  }
}

TEST_F(Rounds, ARoundPassingTheListenerWhizzes) {
  // The round flies along the x axis and passes the listener at a distance of 3. It covers not
  // quite 15 units a tick, so it comes level with x = 20 in the second tick. The sound must be
  // placed at that nearest point and not at either end of the step.
  listener_Set(20 * kOne, 3 * kOne, kZ);
  const CombatShot s = shotAt(0, 0, kZ);
  round_Fire(&s, nullptr, 7);
  round_TickHook(0);
  round_TickHook(1);
  ASSERT_EQ(1, countSound(65));
  for (const SoundRec& r : sounds()) {
    if (r.id == 65) {
      EXPECT_NEAR(20 * kOne, r.x, kOne / 8);
    }
  }
  // A grenade never does.
  sounds().clear();
  round_Fire(&s, nullptr, 33);
  for (int t = 0; t < 10; t++) round_TickHook(t);
  EXPECT_EQ(0, countSound(65));
}

TEST_F(Rounds, TracersFollowTheGameOption) {
  struct Row {
    uint32_t options;
    int32_t kind;
    bool tracer;
  };
  const Row rows[] = {{0, 7, true},      {0, 33, false},       {0x80, 7, false},
                      {0x80, 27, true},  {0x01, 7, true}};  // bit 0x01 counts in network games only
  for (const Row& r : rows) {
    round_InitAll();
    g_session.gameOptions = r.options;
    // A new tracer moves the index, so comparing it before and after the tick shows whether one
    // was added.
    const int32_t before = round_TracerIndex();
    const CombatShot s = shotAt(0, 0, kZ);
    round_Fire(&s, nullptr, r.kind);
    round_TickHook(0);
    EXPECT_EQ(r.tracer, round_TracerIndex() != before) << r.options << " kind " << r.kind;
  }
  // The options are global and would otherwise carry over into later tests.
  g_session.gameOptions = 0;
}

TEST_F(Rounds, TheWindPullsARoundAboveTheWater) {
  // Both flights start from the same state and return a copy of the round, because the second call
  // clears the ring that holds the first. The heading of 1/16 turn gives the round speed along
  // both x and y.
  auto flown = [](bool wind) {
    wthr_Clear();
    if (wind) wthr_SetWind(30, 40);
    round_InitAll();
    const CombatShot s = shotAt(0, 0, kZ, 0x10000000u);
    const int32_t slot = round_Fire(&s, nullptr, 7);
    round_TickHook(0);
    return *round_At(slot);
  };
  const DCB calm = flown(false), windy = flown(true);
  int32_t wx = 0, wy = 0;
  // The second flight leaves its wind set, so it can still be read here.
  wthr_Wind(&wx, &wy);
  ASSERT_NE(0, wx);
  // With v = 10 and a = 0.1 the calm round drops to 9, and a wind of 2 gives 10 - 8 * 0.1 = 9.2. A
  // positive wind therefore leaves a larger speed and a negative one a smaller speed, whichever
  // way the round flies.
  ASSERT_NE(0, wy);
  // v -= (v - wind) * a: each horizontal part moves toward the wind's.
  EXPECT_EQ(wx > 0, windy.vx > calm.vx);
  EXPECT_EQ(wy > 0, windy.vy > calm.vy);
  EXPECT_NE(calm.vx, windy.vx);
  EXPECT_EQ(calm.vz, windy.vz);  // the wind has no vertical part
  wthr_Clear();
}

TEST_F(Rounds, AFastRoundReadsTheLastRangeRow) {
  wpn_Round(7)->drag[3].limit = INT32_MAX;  // drag at any speed
  DCB* r = round_At(round_Fire(&kFast, nullptr, 7));
  // The speed is set after firing to lie far beyond the range table, so the lookup has to stop at
  // the last row instead of reading past the end.
  r->vx = 100 * kOne;  // row 200 of 44
  r->vz = 0;
  round_TickHook(0);
  const RangeRow* last = wpn_Range(WPN_RANGE_ROWS - 1);
  // The last row is extended along its slope, in 64 bits because the distance times the slope may
  // not fit in 32. The drag is then capped at one half, so a round loses at most half its speed in
  // a tick.
  const int64_t rv = last->y + ((int64_t(100 * kOne) - last->x) * last->slope >> 16);
  const int64_t a = std::min<int64_t>(kOne / 2, (rv * wpn_Round(7)->drag[3].factor) >> 16);
  EXPECT_EQ(100 * kOne - ((int64_t(100 * kOne) * a) >> 16), round_At(0)->vx);
}

// ---------------------------------------------------------------- blasts

TEST_F(Rounds, TheThirtyFirstBlastOfATickIsDropped) {
  // Each blast carries its number as x. The last entry still has ROUND_BLASTS - 1, which shows
  // that the extra blast was dropped and did not replace an earlier one.
  for (int i = 0; i < ROUND_BLASTS + 1; i++) round_QueueBlast(BLAST_SMALL, i, 0, 0, nullptr);
  EXPECT_EQ(ROUND_BLASTS, round_BlastCount());
  EXPECT_EQ(ROUND_BLASTS - 1, round_Blast(ROUND_BLASTS - 1)->x);
  round_ApplyBlasts();
  EXPECT_EQ(0, round_BlastCount());
}

TEST_F(Rounds, BlastDamageByDistance) {
  flat();
  struct Row {
    int32_t kind, distance, health;
  };
  // A small blast takes 8 at 3 units, 4 at 5, 2 at 9 and nothing at 12, while a big one takes 32
  // at 3. The soldier is placed anew with 100 health for every row, so the losses do not add up.
  const Row rows[] = {
      {BLAST_SMALL, 3 * kOne, 92}, {BLAST_SMALL, 5 * kOne, 96}, {BLAST_SMALL, 9 * kOne, 98},
      {BLAST_BIG, 3 * kOne, 68},   {BLAST_SMALL, 12 * kOne, 100},
  };
  for (const Row& r : rows) {
    DCB* a = soldier(0, r.distance, 0, kZ);
    a->health = 100;
    round_QueueBlast(r.kind, 0, 0, kZ, nullptr);
    round_ApplyBlasts();
    EXPECT_EQ(r.health, a->health) << r.kind << " at " << r.distance;
  }
}

TEST_F(Rounds, ASoldierStillRespawningIsNotTouched) {
  flat();
  DCB* a = soldier(0, 2 * kOne);
  // Any value above 0 here spares the soldier. Without it a big blast this close would do damage,
  // as it takes 32 even at 3 units.
  a->pickupDelay = 5;
  round_QueueBlast(BLAST_BIG, 0, 0, kZ, nullptr);
  round_ApplyBlasts();
  EXPECT_EQ(100, a->health);
}

TEST_F(Rounds, HiddenSoldiersTakeNothingFromSmallBlastsAndHalfFromBig) {
  flat();
  // This test reports every line of sight as blocked halfway, so the soldier counts as hidden
  // without any real cover. It is a global setting and is removed at the end of the test.
  los_SetObjectTest([](int, LosSegment* s) {
    s->hit = 1;
    s->distance = s->length / 2;
    return 0;
  });
  DCB* a = soldier(0, 3 * kOne);
  round_QueueBlast(BLAST_SMALL, 0, 0, kZ, nullptr);
  round_ApplyBlasts();
  EXPECT_EQ(100, a->health);
  round_QueueBlast(BLAST_BIG, 0, 0, kZ, nullptr);
  round_ApplyBlasts();
  // In the open a big blast takes 32 at 3 units. Being hidden doubles the distance to 6 and halves
  // the loss to 16.
  EXPECT_EQ(100 - 16, a->health);  // counts as 6.0 away
  los_SetObjectTest(nullptr);
}

TEST_F(Rounds, ABlastBlowsOffABreakablePartOnce) {
  flat();
  DCB* crate = box(0, 3 * kOne, 0, kZ, kOne);
  // The blast sits on the near face of the crate, which is centred at 3 and reaches 1 to each
  // side.
  round_QueueBlast(BLAST_SMALL, 2 * kOne, 0, kZ, nullptr);
  round_ApplyBlasts();
  EXPECT_EQ(2u, crate->brokenParts);
  const int32_t pieces = dcb_Count(DCB_EFFECTS);
  EXPECT_GT(pieces, 0);
  EXPECT_LE(pieces, 100);
  EXPECT_NE(countSound(800), 0);
  for (int32_t i = 0; i < pieces; i++) {
    const int32_t id = effectId(i);
    EXPECT_TRUE(id >= 7047 && id <= 7049) << id;
  }
  // The same blast again must find the part already broken and throw no new pieces, so the count
  // of effects stays the same.
  round_QueueBlast(BLAST_SMALL, 2 * kOne, 0, kZ, nullptr);
  round_ApplyBlasts();
  EXPECT_EQ(pieces, dcb_Count(DCB_EFFECTS));
}

TEST_F(Rounds, StunAndMinorBlastsSpareTheOwner) {
  flat();
  DCB* a = soldier(0, kOne / 2);
  DCB* owner = soldier(1, -kOne / 2);
  round_QueueBlast(BLAST_STUN, 0, 0, kZ, owner);
  round_QueueBlast(BLAST_MINOR, 0, 0, kZ, owner);
  round_ApplyBlasts();
  // Both blasts are queued before either is applied. The stun blast takes 8 and the minor one 1,
  // which leaves 91. The owner is just as far away on the other side and loses nothing.
  EXPECT_EQ(100 - 8 - 1, a->health);
  // The mask covers the marks of both blasts and ignores any other flag the soldier may carry.
  EXPECT_EQ(0x10400u | 0x100400u, a->flags & (0x10400u | 0x100400u));
  EXPECT_EQ(100, owner->health);
}

// ---------------------------------------------------------------- tracers

TEST_F(Rounds, TracersAgeOutAtThreeOrLess) {
  const Point3 a{0, 0, 0}, b{kOne, 0, 0};
  round_AddTracer(&a, &b, 5);
  const int32_t i = round_TracerIndex();
  EXPECT_EQ(ROUND_TRACER_AGE, round_Tracer(i)->age);
  // A new tracer starts at 30, so 26 ticks leave 4 and it still shows. One more would leave 3,
  // which is already low enough to clear it to 0.
  round_AgeTracers(26);
  EXPECT_EQ(4, round_Tracer(i)->age);
  round_AgeTracers(1);
  EXPECT_EQ(0, round_Tracer(i)->age);
}

// ---------------------------------------------------------------- determinism

TEST_F(Rounds, AFirefightGivesTheSameHashEveryTickOnEveryRun) {
  flat();
  const std::vector<uint64_t> a = firefight();
  const std::vector<uint64_t> b = firefight();
  const int mode = std::fegetround();
  // The third run rounds floating-point results upward. If the hashed state depended on the
  // rounding mode, its hashes would differ from the first run's. The mode applies to the whole
  // thread, so it is put back before anything else runs.
  std::fesetround(FE_UPWARD);
  const std::vector<uint64_t> c = firefight();
  std::fesetround(mode);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST_F(Rounds, TheGridGivesExactlyTheLinearScansAnswer) {
  flat();
  const std::vector<uint64_t> indexed = firefight();
  // Both searches must pick the same target for every round, since a single different hit would
  // change the hashes from that tick on.
  round_SetIndexed(false);
  const std::vector<uint64_t> linear = firefight();
  round_SetIndexed(true);
  EXPECT_EQ(indexed, linear);
  // Ties: two soldiers at the same spot; the first slot is struck.
  for (bool on : {true, false}) {
    round_SetIndexed(on);
    dcb_ResetWorld();
    round_InitAll();
    // Both soldiers are at the same distance, so the order of the search decides. The grid has to
    // keep the linear scan's rule that the lower slot wins.
    DCB* a = soldier(0, 3 * kOne);
    DCB* b = soldier(1, 3 * kOne);
    a->health = b->health = 1000;
    const CombatShot s = shotAt(0, 0, kZ + partHeight(4));
    round_Fire(&s, shooter(), 7);
    ticks(1);
    EXPECT_LT(a->health, 1000) << on;
    EXPECT_EQ(1000, b->health) << on;  // the round goes on 0.375 beyond, past the second
  }
  // The indexed search is a global switch, left on for the tests that follow.
  round_SetIndexed(true);
}

TEST_F(Rounds, TheHashDoesNotDependOnSoundBeingOn) {
  flat();
  const std::vector<uint64_t> on = firefight();
  CombatHooks h = combat_Hooks();
  // Null hooks turn the sound off. If playing a sound drew a random number or changed the world,
  // the silent run would drift away from the first one.
  h.soundAt = nullptr;
  h.soundDelayed = nullptr;
  combat_SetHooks(&h);
  EXPECT_EQ(on, firefight());
}

}  // namespace
}  // namespace combattest
