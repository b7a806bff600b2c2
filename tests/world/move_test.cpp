// Movement and collision: scripted scenes on flat ground and kit-built
// terrains, fall damage, collision against boxes and hulls, the animation
// choice, the local player's turning step and the touch rules.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "move_scene.h"
#include "world/ai.h"

namespace {

using movetest::kOne;
using movetest::kRun;
using movetest::kWalk;
using movetest::MoveScene;

// The think callback is a plain function pointer and can't capture the test, so what it sees is
// left in these globals.
int32_t g_thinkDamage = 0;
int32_t g_thinkVz = 0;
int32_t g_thinkCalls = 0;
// Keeps the speed as it is when the damage event arrives. Landing sets vz to 0 afterwards, so the
// test could not read it later.
void recordDamage(DCB* d, int32_t event) {
  if (event != OBJ_EV_DAMAGE) return;
  ++g_thinkCalls;
  g_thinkDamage = obj_DamageAmount;
  g_thinkVz = d->vz;
}

struct MoveTest : MoveScene {
  void SetUp() override {
    MoveScene::SetUp();
    g_thinkDamage = g_thinkVz = g_thinkCalls = 0;
  }
};

// Forty walking ticks cover 40 * 3277 = 131080, about two units. The tolerance of 40 allows an
// error of one fixed-point step per tick.
TEST_F(MoveTest, WalksOnFlatGroundAtTheSlotSpeedAlongItsDirection) {
  DCB* p = person(0, 10 * kOne, 10 * kOne, 0);
  walk(p, 0, 1);
  move_GatherAll();
  run(1, 40);
  EXPECT_EQ(p->sequence, 20);
  // 40 ticks at the walking speed; the first tick is odd, so the motion
  // computed there is used from the first tick on.
  EXPECT_NEAR(p->x, 10 * kOne + 40 * kWalk, 40);
  EXPECT_NEAR(p->y, 10 * kOne, 40);
  EXPECT_EQ(p->z, 0);
  EXPECT_EQ(p->flags & (DCB_F_AIRBORNE | DCB_F_SLIDING | DCB_F_STEEP | DCB_F_SWIMMING), 0u);

  // Direction 2 is a quarter turn to the left of the heading: along +y.
  const int32_t x0 = p->x, y0 = p->y;
  // The next tick is 41, an odd one, so the new direction and gait count from the first tick of
  // this run. Slot 62 is run base 60 plus direction 2.
  walk(p, 2, 2);
  run(41, 20);
  EXPECT_EQ(p->sequence, 62);
  EXPECT_NEAR(p->x, x0, 40);
  EXPECT_NEAR(p->y, y0 + 20 * kRun, 40);
}

// If one tick moves the person by a, tick 2 repeats it for 2a in spite of the stop. Tick 3 then
// computes no motion, tick 4 reuses that, and x stays at 2a.
TEST_F(MoveTest, EvenTicksReuseTheMotionOfTheOddTick) {
  DCB* p = person(0, 0, 0, 0);
  walk(p, 0, 1);
  move_WorldTick(1);
  const int32_t afterOdd = p->x;
  walk(p, 0, 0);  // stopping only takes effect on the next odd tick
  move_WorldTick(2);
  EXPECT_EQ(p->x - afterOdd, afterOdd);
  move_WorldTick(3);
  move_WorldTick(4);
  EXPECT_EQ(p->x, 2 * afterOdd);
}

// On level ground 800 running ticks would cover about 80 units, from x = 40 to 120. The check for
// 110 leaves room for some loss on the slope.
TEST_F(MoveTest, WalksUpARampOnTheGround) {
  loadTerrain(KitTerrainShape::Ramp, "ramp");
  DCB* p = person(0, 40 * kOne, 300 * kOne, terr_GroundHeight(40 * kOne, 300 * kOne));
  walk(p, 0, 2);
  move_GatherAll();
  int32_t lastZ = p->z;
  for (int32_t t = 1; t <= 800; ++t) {
    move_WorldTick(t);
    // The ground is read again at the new place each tick, so the feet are held to a narrow band
    // over the slope all the way, not just at the end.
    const int32_t ground = terr_GroundHeight(p->x, p->y);
    ASSERT_GE(p->z, ground - 1) << "tick " << t;
    ASSERT_LE(p->z, ground + MOVE_AIR_GAP) << "tick " << t;
    ASSERT_GE(p->z, lastZ - 1) << "tick " << t;
    lastZ = p->z;
  }
  EXPECT_GT(p->x, 110 * kOne);
  EXPECT_GT(p->z, 40 * kOne);
  EXPECT_EQ(p->flags & (DCB_F_AIRBORNE | DCB_F_SLIDING), 0u);
}

// Running for 600 ticks could cover 60 units and the limit is 12 away, so it is the slope that
// holds the person back.
TEST_F(MoveTest, CannotWalkUpACliff) {
  loadTerrain(KitTerrainShape::Cliff, "cliff");
  DCB* p = person(0, 500 * kOne, 300 * kOne, terr_GroundHeight(500 * kOne, 300 * kOne));
  walk(p, 0, 2);
  move_GatherAll();
  bool slid = false;
  for (int32_t t = 1; t <= 600; ++t) {
    move_WorldTick(t);
    // Sliding may come and go between ticks, so the flag is collected over the whole run.
    slid = slid || (p->flags & DCB_F_SLIDING);
    ASSERT_LT(p->x, 512 * kOne) << "tick " << t;
  }
  EXPECT_TRUE(slid);
  EXPECT_LT(p->z, 20 * kOne);
}

TEST_F(MoveTest, WadesIntoWaterAndSwims) {
  loadTerrain(KitTerrainShape::Water, "lake");
  const int32_t water = move_WaterLevel();
  // The kit gives the level in half units: 32768 is half of kOne.
  ASSERT_EQ(water, KIT_TERRAIN_WATER_LEVEL * 32768);
  DCB* p = person(0, 500 * kOne, 500 * kOne, water + 2 * kOne);  // above the basin floor
  walk(p, 0, 1);
  move_GatherAll();
  bool swam = false;
  for (int32_t t = 1; t <= 400; ++t) {
    move_WorldTick(t);
    swam = swam || (p->flags & DCB_F_SWIMMING);
  }
  EXPECT_TRUE(swam);
  // Checked again after the loop, since swimming has to last and not just occur once. The depth
  // checks then place the person between the floor and the surface.
  EXPECT_TRUE(p->flags & DCB_F_SWIMMING);
  EXPECT_LT(p->z, water);
  EXPECT_GT(p->z, terr_GroundHeight(p->x, p->y));
  EXPECT_EQ(p->sequence, 141);  // swimming straight ahead
  // Choosing the slot afresh from the final state must agree with the sequence being played.
  EXPECT_EQ(move_SelectAnim(p), 141);
}

TEST_F(MoveTest, FallsFromAHeightAndTakesTheDamageOfItsLandingSpeed) {
  DCB* p = person(0, 0, 0, 30 * kOne);
  p->think = recordDamage;
  move_GatherAll();
  bool airborne = false;
  // Stops in the tick that reports damage, so the later checks see the person just after landing.
  for (int32_t t = 1; t <= 400 && !g_thinkCalls; ++t) {
    move_WorldTick(t);
    airborne = airborne || (p->flags & DCB_F_AIRBORNE);
  }
  EXPECT_TRUE(airborne);
  ASSERT_EQ(g_thinkCalls, 1);
  // Both values are negative, so n is positive and rounds down. The damage doubles with each full
  // step: n = 4 costs 2^4 - 1 = 15.
  const int32_t n = g_thinkVz / -MOVE_FALL_STEP;
  EXPECT_GE(n, 1);
  EXPECT_EQ(g_thinkDamage, (1 << n) - 1);
  EXPECT_EQ(p->health, 100 - g_thinkDamage);
  EXPECT_TRUE(p->flags & DCB_F_FALL_HURT);
  EXPECT_EQ(p->z, 0);
  EXPECT_EQ(p->vz, 0);
  EXPECT_FALSE(p->flags & DCB_F_AIRBORNE);
}

// Calls move_FallDamage directly with chosen speeds, so the formula and its limits are tested
// apart from the falling itself.
TEST_F(MoveTest, FallDamageByLandingSpeedKindAndGame) {
  struct Case {
    int32_t vz;
    bool player;
    int32_t multiplayer;
    int16_t health;
    int32_t damage;
    int16_t healthAfter;
  };
  // These cases fit a step of 10354. A speed of -41416 is four steps, so a player loses 15, while
  // an AI counts one step fewer and loses 2^3 - 1 = 7. At -10353 the first step is just missed.
  // The largest speeds are capped at 32767 before the health is reduced.
  const Case cases[] = {
      {-41416, true, 0, 100, 15, 85},
      {-41416, false, 0, 100, 7, 93},
      {-41416, true, 1, 100, 0, 100},           // none in a network game
      {-10353, true, 0, 100, 0, 100},           // n = 0
      {-20708, false, 0, 100, 1, 99},           // n = 2 - 1
      {5000, true, 0, 100, 0, 100},             // rising
      {-10354 * 16, true, 0, 100, 32767, -32667},  // 2^16 - 1 would wrap the health
      {INT32_MIN, true, 0, -32000, 32767, -32768},  // kept in the health range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vz);
    g_session.multiplayer = c.multiplayer;
    // Placing the person anew clears DCB_F_FALL_HURT, so each case shows whether its own fall set
    // it.
    DCB* p = person(0, 0, 0, 0, c.player);
    p->think = recordDamage;
    p->vz = c.vz;
    p->health = c.health;
    g_thinkCalls = 0;
    EXPECT_EQ(move_FallDamage(p), c.damage);
    EXPECT_EQ(p->health, c.healthAfter);
    // The think callback gets one event for a harmful landing and none when the damage is 0.
    EXPECT_EQ(g_thinkCalls, c.damage ? 1 : 0);
    EXPECT_EQ(static_cast<bool>(p->flags & DCB_F_FALL_HURT), c.damage != 0);
  }
}

TEST_F(MoveTest, StopsAtABoxInItsWay) {
  DCB* p = person(0, 10 * kOne, 20 * kOne, 0);
  DCB* crate = box(0, 14 * kOne, 20 * kOne, kOne, kOne);
  walk(p, 0, 2);
  move_GatherAll();
  // Collision works from the gathered list, so this makes sure the crate is on it before the run
  // relies on it.
  ASSERT_EQ(p->nearCount, 1);
  // Unhindered, 200 running ticks would carry the person 20 units, well past the crate.
  run(1, 200);
  // The spheres (radius 0.5) may sink at most 0.1 into the box's side.
  EXPECT_LE(p->x, crate->x - kOne - MOVE_SPHERE_RADIUS + MOVE_PUSH_LIMIT + kRun);
  // The near side is at 13 and the sphere radius is 0.5, so contact is at x = 12.5. The person
  // must end between 11.5 and about 12.7, which shows that it reached the box and was not stopped
  // early.
  EXPECT_GT(p->x, crate->x - kOne - MOVE_SPHERE_RADIUS - kOne);
  EXPECT_NEAR(p->y, 20 * kOne, 64);
  EXPECT_EQ(p->z, 0);
  // Contact with the side must not make the crate a support.
  EXPECT_FALSE(dcb_Deref(p->support));
}

// The 0.02 sink comes with every reported push: a soldier falling past a
// wall, pushed sideways only, drops 0.02 further in that tick than one
// falling in the open.
TEST_F(MoveTest, AHorizontalPushAlsoSinksThePerson) {
  // The box centre is at 20.4 with half-size 10, so its side is at 10.4 while the sphere reaches
  // 10.5. The box spans heights -5 to 15, far beyond the person at 5, which keeps the push
  // sideways.
  DCB* beside = person(0, 10 * kOne, 20 * kOne, 5 * kOne);
  DCB* open = person(1, 60 * kOne, 20 * kOne, 5 * kOne);
  box(0, 10 * kOne + 10 * kOne + kOne * 4 / 10, 20 * kOne, 5 * kOne, 10 * kOne);  // its side 0.1 into the spheres
  // Both are marked airborne by hand, so they fall alike from the first tick and the box is the
  // sole difference between them.
  for (DCB* d : {beside, open}) d->flags |= DCB_F_AIRBORNE;
  move_GatherAll();
  ASSERT_EQ(beside->nearCount, 1);
  ASSERT_EQ(open->nearCount, 0);
  // One tick is enough, and it has to be compared at once: a longer run would add further sinks.
  run(1, 1);
  EXPECT_NEAR(beside->x, 10 * kOne, 2);  // a push of 0.1 is taken (almost) as it is
  EXPECT_EQ(open->z - beside->z, MOVE_REST_SINK);
  EXPECT_FALSE(dcb_Deref(beside->support));
}

TEST_F(MoveTest, StandsOnADecorationAndIsCarriedWithIt) {
  DCB* crate = box(0, 50 * kOne, 50 * kOne, kOne, kOne);  // top at 2.0
  // Starts a quarter unit above the top, so the person has to land on the crate and is not simply
  // placed there.
  DCB* p = person(0, 50 * kOne, 50 * kOne, 2 * kOne + kOne / 4);
  move_GatherAll();
  run(1, 60);
  EXPECT_EQ(dcb_Deref(p->support), crate);
  // The resting height is just under the top. That small overlap keeps the spheres in contact, so
  // the support is found again on later ticks.
  EXPECT_NEAR(p->z, 2 * kOne - MOVE_REST_SINK, 2);
  EXPECT_EQ(p->vz, 0);
  EXPECT_FALSE(p->flags & DCB_F_AIRBORNE);
  const int32_t restZ = p->z;
  run(61, 60);
  // Exact equality shows that the sink does not add up while the person stands still.
  EXPECT_EQ(p->z, restZ);

  // A moving support carries the person along.
  crate->vx = kOne / 16;
  // Sixteen ticks at 1/16 make one whole unit, from x = 50 to 51, though the person itself is not
  // walking.
  run(121, 16);
  EXPECT_NEAR(p->x, 51 * kOne, 64);

  // Walking off the edge ends the support and the person drops to the ground.
  crate->vx = 0;
  walk(p, 0, 2);
  // Twenty units of running lead far past the crate's edge, and the rest of the time is enough for
  // the two-unit drop.
  run(137, 200);
  EXPECT_FALSE(dcb_Deref(p->support));
  EXPECT_EQ(p->z, 0);
}

TEST_F(MoveTest, AFrameHeightPlacesTheFeetRelativeToTheOrigin) {
  // Every frame of the skeleton puts the feet 0.9 below the origin.
  constexpr int16_t kFeet = -230;  // 1/256 metre
  // Frame heights are in 1/256 and positions in 1/65536, hence the factor 256: 230 * 256 = 58880,
  // about 0.9.
  constexpr int32_t kLift = -kFeet * 256;
  // The height lies at byte 68 of each 88-byte frame. All four frames are patched so that the feet
  // stay level whichever frame is showing.
  for (int f = 0; f < 4; ++f) wr_s16le(block_.data() + KSA_SEQUENCE_SIZE + f * 88 + 68, kFeet);

  // Dropped onto flat ground, it lands with its feet on the ground.
  DCB* p = person(0, 10 * kOne, 10 * kOne, 3 * kOne);
  move_GatherAll();
  run(1, 120);
  EXPECT_FALSE(p->flags & DCB_F_AIRBORNE);
  EXPECT_EQ(p->vz, 0);
  EXPECT_EQ(p->z, kLift);

  // On a crate the lower sphere rests on the top: the feet, not the origin,
  // stand there.
  DCB* crate = box(0, 50 * kOne, 50 * kOne, kOne, kOne);  // top at 2.0
  DCB* q = person(1, 50 * kOne, 50 * kOne, 2 * kOne + kLift + kOne / 4);
  // Gathered again because the crate and the second person were placed after the first call.
  move_GatherAll();
  run(121, 60);
  EXPECT_EQ(dcb_Deref(q->support), crate);
  EXPECT_NEAR(q->z, 2 * kOne + kLift - MOVE_REST_SINK, 2);
}

// The function returns the height of the top it finds and stores that box as the person's support.
// With none in reach it returns 0 and clears the support, so the reference tells an empty result
// from a top at height 0.
TEST_F(MoveTest, SupportBelowTakesTheHighestTopWithinTheDepth) {
  DCB* p = person(0, 30 * kOne, 30 * kOne, 5 * kOne);
  DCB* low = box(0, 30 * kOne, 30 * kOne, kOne, kOne);           // top 2
  DCB* high = box(1, 30 * kOne, 30 * kOne, 3 * kOne, kOne / 2);  // top 3.5
  box(2, 60 * kOne, 30 * kOne, 3 * kOne, kOne);                 // elsewhere
  move_GatherAll();
  const MovePoint at{30 * kOne, 30 * kOne, 4 * kOne};
  // From height 4 with depth 4 both tops, 2 and 3.5, are in reach and the higher one wins.
  EXPECT_EQ(move_SupportBelow(p, &at, 4 * kOne), 3 * kOne + kOne / 2);
  EXPECT_EQ(dcb_Deref(p->support), high);
  // A depth of 0.25 reaches down to 3.75, just short of the top at 3.5.
  EXPECT_EQ(move_SupportBelow(p, &at, kOne / 4), 0);  // neither top that close below
  EXPECT_FALSE(dcb_Deref(p->support));
  const MovePoint under{30 * kOne, 30 * kOne, 3 * kOne};
  // From height 3 the top at 3.5 is above the point and no longer counts, so the lower box takes
  // over.
  EXPECT_EQ(move_SupportBelow(p, &under, 4 * kOne), 2 * kOne);
  EXPECT_EQ(dcb_Deref(p->support), low);
}

// A unit cube hull (faces at +-1) with a surface type.
const MoveHullPlane kCube[6] = {{16384, 0, 0, -256}, {-16384, 0, 0, -256}, {0, 16384, 0, -256},
                                {0, -16384, 0, -256}, {0, 0, 16384, -256}, {0, 0, -16384, -256}};

TEST_F(MoveTest, HullsPushAlongTheNearestFaceTurnedByTheHeading) {
  // Normals are scaled so that 16384 is 1 and offsets so that 256 is 1. A point at x = 1 therefore
  // gives 0 on the first plane, and points inside give negative values.
  const MoveHull solid = {0, 6, kCube};
  // The half-size of 2 is larger than the cube, which leaves a margin where the broad test passes
  // but the hull itself is missed.
  DCB* crate = box(0, 0, 0, 0, 2 * kOne, &solid, 1);
  const int32_t r = kOne / 2;
  MovePoint push;
  uint32_t surface = 99;
  // 0.25 inside the +x face.
  const MovePoint p1{kOne + r - kOne / 4, 0, 0};
  ASSERT_EQ(move_CollideModel(&p1, &r, 1, crate, &push, &surface), 1);
  EXPECT_NEAR(push.x, -kOne / 4, 2);
  EXPECT_NEAR(push.y, 0, 2);
  EXPECT_NEAR(push.z, 0, 2);
  // The value 99 set beforehand is overwritten by the hull's surface type, so a hit really does
  // fill it in.
  EXPECT_EQ(surface, 0u);
  // Inside the broad box but outside the hull: no hit.
  const MovePoint p2{kOne + r + kOne / 4, 0, 0};
  EXPECT_EQ(move_CollideModel(&p2, &r, 1, crate, &push, &surface), 0);
  // A miss also resets the push, so the value from the hit before does not linger.
  EXPECT_EQ(push.x, 0);
  // A quarter turn: the object's +x face now faces +y.
  crate->heading = ANGLE_QUARTER;
  const MovePoint p3{0, kOne + r - kOne / 4, 0};
  ASSERT_EQ(move_CollideModel(&p3, &r, 1, crate, &push, &surface), 1);
  EXPECT_NEAR(push.y, -kOne / 4, 8);
  EXPECT_NEAR(push.x, 0, 8);
  // Wrecked with a husk of no hull: the husk decides.
  crate->flags |= DCB_F_WRECKED;
  // There is no husk here at all, and the hit at p3 is still reported although the crate is
  // wrecked.
  crate->husk = nullptr;
  EXPECT_EQ(move_CollideModel(&p3, &r, 1, crate, &push, &surface), 1);
}

TEST_F(MoveTest, LadderHullsLetPlayersAndClimbingAIClimb) {
  // Surface type 4 is what turns this cube into a ladder; the planes are the same as for the solid
  // one.
  const MoveHull ladder = {4, 6, kCube};
  box(0, 10 * kOne, 0, kOne, 2 * kOne, &ladder, 1);
  // The hull spans x = 9 to 11, so both persons, at 9.5 and 10.5, start within it and differ just
  // in being player or AI.
  DCB* player = person(0, 10 * kOne - kOne / 2, 0, 0, true);
  DCB* ai = person(1, 10 * kOne + kOne / 2, 0, 0, false);
  ASSERT_NE(ai_AllocBrain(ai), nullptr);
  move_GatherAll();
  move_WorldTick(1);
  EXPECT_TRUE(player->flags & DCB_F_CLIMBING);
  EXPECT_FALSE(ai->flags & DCB_F_CLIMBING);
  // The flag takes effect on tick 2, so the climbing state is renewed on even ticks too, unlike
  // the walking motion.
  ai->brain->flags |= AI_F_MAY_CLIMB;
  move_WorldTick(2);
  EXPECT_TRUE(ai->flags & DCB_F_CLIMBING);
  // A climber walking forward goes up the ladder.
  walk(player, 0, 1);
  const int32_t z0 = player->z;
  // For a climber, choosing the slot also moves the person: z rises by 2048, or 1/32 of a unit.
  // That is why z0 is read first and why an extra call would lift it again.
  EXPECT_EQ(move_SelectAnim(player), 16);
  EXPECT_EQ(player->z, z0 + 2048);
}

// Moving slots are a base chosen by gait, hold and designating, plus the direction: walking with
// WPN_F_HOLD_2HW is 36 + 1 = 37, and the same direction while designating starts from 44. A
// parachute overrides the gait, and gait 3 falls through to slot 0.
TEST_F(MoveTest, ChoosesTheAnimationSlot) {
  struct Case {
    uint32_t control;
    uint32_t flags;
    int32_t weaponFlags;
    int32_t slot;
  };
  const uint32_t walk1 = 1u << DCB_C_GAIT_SHIFT, run2 = 2u << DCB_C_GAIT_SHIFT;
  const Case cases[] = {
      {0, 0, 0, 7},
      {0, 0, WPN_F_HOLD_1HW, 1},
      {0, 0, WPN_F_HOLD_2HW, 2},
      {DCB_C_SCOPE, 0, WPN_F_HOLD_2HW, 4},
      {0, 0, WPN_F_HOLD_SLW, 3},
      {0, 0, WPN_F_HOLD_BIN, 5},
      {0, DCB_F_DESIGNATING, 0, 14},
      {0, DCB_F_DESIGNATING, WPN_F_HOLD_SLW, 12},
      {DCB_C_CROUCH, 0, 0, 106},
      {DCB_C_CROUCH, 0, WPN_F_HOLD_1HW, 100},
      {DCB_C_CROUCH | walk1 | 3, 0, 0, 23},
      {DCB_C_PRONE, 0, WPN_F_HOLD_2HW, 111},
      {DCB_C_PRONE | walk1 | 5, 0, 0, 125},
      {walk1 | 1, 0, WPN_F_HOLD_2HW, 37},
      {walk1 | 1, DCB_F_DESIGNATING, WPN_F_HOLD_1HW, 45},
      {run2 | 7, 0, 0, 67},
      {run2, 0, WPN_F_HOLD_SLW, 76},
      {run2, DCB_F_DESIGNATING, WPN_F_HOLD_2HW, 92},
      {run2, DCB_F_PARACHUTE, 0, 150},
      {3u << DCB_C_GAIT_SHIFT, 0, 0, 0},
  };
  DCB* p = person(0, 0, 0, 0);
  p->weapon = 1;
  // This is the weapon that p->weapon refers to, so changing its flags in the loop changes the
  // hold style that move_SelectAnim sees.
  PlayerWeapon* w = wpn_Weapon(1);
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    p->control = c.control;
    p->flags = c.flags;
    w->flags = c.weaponFlags;
    EXPECT_EQ(move_SelectAnim(p), c.slot);
  }
  // While dying, the slot is taken from the speed field. The control word left by the last case
  // would give slot 0, so dying is seen to come first.
  p->flags = DCB_F_DYING;
  p->speed = 171;
  EXPECT_EQ(move_SelectAnim(p), 171);
}

TEST_F(MoveTest, TurningStepTurnsClampsPitchAndJumps) {
  DCB* p = person(0, 0, 0, 0);
  p->control = DCB_C_TURN_LEFT | DCB_C_LOOK_UP;
  move_TurnStep(p);
  EXPECT_EQ(p->heading, MOVE_TURN_STEP);
  EXPECT_EQ(p->pitch, MOVE_TURN_STEP);
  // Sixteen below a quarter turn, so another step would go past the limit; the pitch must stop at
  // it and not run on.
  p->pitch = 0x3FFFFFF0u;
  move_TurnStep(p);
  EXPECT_EQ(math_AngleSigned(p->pitch), MOVE_PITCH_MAX);
  p->control = DCB_C_TURN_RIGHT | DCB_C_LOOK_DOWN | DCB_C_SLOW_TURN;
  // Pitch is stored as an unsigned angle, so negative limits need converting both when set and
  // when compared.
  p->pitch = math_AngleFromSigned(MOVE_PITCH_MIN + 10);
  move_TurnStep(p);
  EXPECT_EQ(math_AngleSigned(p->pitch), MOVE_PITCH_MIN);
  // Two full steps left came before, as the second call turned too while the pitch was being
  // limited. One slow step right is then taken off.
  EXPECT_EQ(p->heading, MOVE_TURN_STEP * 2 - MOVE_TURN_STEP_SLOW);

  p->control = DCB_C_JUMP;
  move_TurnStep(p);
  // A jump raises z at once as well as setting the upward speed.
  EXPECT_EQ(p->z, MOVE_JUMP_LIFT);
  EXPECT_EQ(p->vz, MOVE_JUMP_SPEED);
  p->flags |= DCB_F_AIRBORNE;  // no second jump in the air
  move_TurnStep(p);
  EXPECT_EQ(p->z, MOVE_JUMP_LIFT);
  p->flags = 0;
  // The height stays as it was: this press spends itself on standing up and gives no lift.
  p->control = DCB_C_JUMP | DCB_C_PRONE;  // a jump from prone stands up
  move_TurnStep(p);
  EXPECT_EQ(p->control & DCB_C_PRONE, 0u);
  EXPECT_EQ(p->z, MOVE_JUMP_LIFT);
  // With this bit set the turning step leaves the heading alone even though a turn key is held.
  move_SetDebugWord(0x2);
  p->control = DCB_C_TURN_LEFT;
  const uint32_t h = p->heading;
  move_TurnStep(p);
  EXPECT_EQ(p->heading, h);
}

// ---------------------------------------------------------------- parachutes, footsteps

int32_t g_dropped = 0;
// The hooks below are plain functions, so they write what they receive to globals that EventTest
// clears before each test.
void onDrop(DCB*) { ++g_dropped; }
struct Heard {
  int32_t id, z;
};
std::vector<Heard> g_sounds;
std::vector<int32_t> g_effects, g_noise;
// Keeps the height next to the id, because water sounds have to come from the surface and not from
// the feet.
void onSound(int32_t id, int32_t, int32_t, int32_t z) { g_sounds.push_back({id, z}); }
void onEffect(int32_t kind, int32_t, int32_t, int32_t) { g_effects.push_back(kind); }
void onNoise(int32_t, int32_t, int32_t, int32_t, int32_t half) { g_noise.push_back(half); }

// Adds recording hooks to the movement fixture. They are put into a copy of the current set, since
// starting from an empty one would lose the model-shape hook.
struct EventTest : MoveTest {
  void SetUp() override {
    MoveTest::SetUp();
    g_dropped = 0;
    g_sounds.clear();
    g_effects.clear();
    g_noise.clear();
    MoveHooks h = move_Hooks();
    h.dropParachute = onDrop;
    h.sound = onSound;
    h.effect = onEffect;
    h.noise = onNoise;
    move_SetHooks(&h);
  }
};

TEST_F(EventTest, ParachutistsSinkGlideWithAFoilAndLandWithoutHarm) {
  person_.attrib = ITEM_ATTR_PFOIL;
  // The person points to person_, so the foil attribute set above applies to it.
  DCB* p = person(0, 0, 0, 2 * kOne);
  p->flags |= DCB_F_PARACHUTE;
  p->think = recordDamage;
  move_GatherAll();
  move_WorldTick(1);
  EXPECT_EQ(p->sequence, 150);
  // The sink rate holds from the first tick in place of a speed that builds up, which is why the
  // landing does no harm.
  EXPECT_EQ(p->vz, MOVE_PARACHUTE_SINK);
  int32_t cos0;
  math_SinCos(0, nullptr, &cos0);
  // The foil glides along the heading, and heading 0 is +x, so the whole cosine goes into x.
  EXPECT_EQ(p->x, cos0 >> 8);  // (cos 0) >> 8 a tick
  // Landing takes the parachute away and calls the drop hook once, even though ticks go on after
  // touchdown.
  run(2, 40);
  EXPECT_FALSE(p->flags & DCB_F_PARACHUTE);
  EXPECT_EQ(g_dropped, 1);
  EXPECT_EQ(g_thinkCalls, 0);
  run(42, 10);
  EXPECT_EQ(p->z, 0);
  EXPECT_EQ(p->vz, 0);
}

// The ground type under the feet picks a pair of sounds and the second argument picks one of the
// two: on grass 1 gives 139 and 0 gives 140.
TEST_F(EventTest, FootstepsSoundByTheGroundTypeOrSplashInWater) {
  loadTerrain(KitTerrainShape::Ramp, "steps");
  struct Case {
    int32_t x, y, second;
    int32_t sound, noise;
  };
  const Case cases[] = {
      {100, 300, 1, 139, 5},  // grass
      {100, 300, 0, 140, 5},
      {100, 700, 1, 134, 5},  // swamp
      {30, 300, 0, 131, 5},   // rock: the default pair
  };
  DCB* p = person(0, 0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    g_sounds.clear();
    g_noise.clear();
    // The half unit puts the person in the middle of a ground cell and not on its border.
    p->x = c.x * kOne + kOne / 2;
    p->y = c.y * kOne + kOne / 2;
    p->z = terr_GroundHeight(p->x, p->y);
    dcb_Footstep(1, c.second, p);
    ASSERT_EQ(g_sounds.size(), 1u);
    EXPECT_EQ(g_sounds[0].id, c.sound);
    EXPECT_EQ(g_noise, std::vector<int32_t>{c.noise * kOne});
  }
  terr_Free();
  loadTerrain(KitTerrainShape::Water, "pond");
  g_sounds.clear();
  g_noise.clear();
  p->z = move_WaterLevel() - kOne / 2;  // wading: the water above z - 0.8
  dcb_Footstep(0, 1, p);
  // The effects were not cleared after the steps on land, so a single entry also shows that those
  // raised none.
  EXPECT_EQ(g_effects, std::vector<int32_t>{MOVE_FX_WADE});
  ASSERT_EQ(g_sounds.size(), 1u);
  EXPECT_EQ(g_sounds[0].id, MOVE_SND_WADE_A);
  EXPECT_EQ(g_sounds[0].z, move_WaterLevel());
  // Wading is heard twice as far as the steps on land, which gave 5.
  EXPECT_EQ(g_noise, std::vector<int32_t>{10 * kOne});
}

TEST_F(EventTest, FrameEventsPlayTheirSounds) {
  // Frame 1 carries footstep event 65 and frame 2 sound event 16.
  block_[KSA_SEQUENCE_SIZE + 1 * KSA_FRAME_SIZE + 78] = 65;
  // The event is byte 78 of a frame. It is patched in place, so the skeleton built in SetUp picks
  // it up.
  block_[KSA_SEQUENCE_SIZE + 2 * KSA_FRAME_SIZE + 78] = 16;
  loadTerrain(KitTerrainShape::Flat, "plain");
  DCB* p = person(0, 600 * kOne, 300 * kOne, terr_GroundHeight(600 * kOne, 300 * kOne));
  walk(p, 0, 1);
  move_GatherAll();
  run(1, 4);  // odd ticks 1 and 3 step the animation to frames 1 and 2
  // Four ticks give two sounds, so an even tick does not repeat the event of the frame still
  // showing.
  ASSERT_EQ(g_sounds.size(), 2u);
  EXPECT_EQ(g_sounds[0].id, 140);  // grass, second option 0
  EXPECT_EQ(g_sounds[1].id, 400);
}

TEST_F(EventTest, FallingIntoWaterSplashesAndSwims) {
  loadTerrain(KitTerrainShape::Water, "dive");
  const int32_t water = move_WaterLevel();
  // A drop of six units reaches the water with speed, where the lake test above starts closer and
  // is walking.
  DCB* p = person(0, 500 * kOne, 500 * kOne, water + 6 * kOne);
  p->think = recordDamage;
  move_GatherAll();
  run(1, 120);
  EXPECT_TRUE(p->flags & DCB_F_SWIMMING);
  EXPECT_FALSE(p->flags & DCB_F_AIRBORNE);
  // Exactly one entry: the splash marks the moment of entry and is not repeated while the person
  // stays in the water.
  EXPECT_EQ(g_effects, std::vector<int32_t>{MOVE_FX_SPLASH});
  ASSERT_FALSE(g_sounds.empty());
  EXPECT_EQ(g_sounds[0].id, MOVE_SND_SPLASH);
  EXPECT_EQ(g_sounds[0].z, water);
  EXPECT_EQ(g_thinkCalls, 0);  // water takes the fall
  EXPECT_LT(p->z, water);
  // With no walking control the swimmer stays in slot 140; moving ahead would give 141.
  EXPECT_EQ(p->sequence, 140);
}

// ---------------------------------------------------------------- touch rules

std::vector<int32_t> g_calls;
// Each hook appends its own number, so g_calls shows which rules ran and in what order.
void onActivated(DCB*) { g_calls.push_back(1); }
void onHeal(DCB*) { g_calls.push_back(2); }
void onPickUp(DCB*, DCB*) { g_calls.push_back(3); }
// These tests use k[0] of the flag as the mark for having left its start. A result of 0 means
// there is nothing to return.
int onReturn(DCB* flag, int32_t* x, int32_t* y, int32_t* z) {
  if (flag->k[0] == 0) return 0;  // at its start
  *x = flag->x;
  *y = flag->y;
  *z = flag->z;
  return 1;
}
DCB* g_returner = nullptr;
void onReturned(DCB*, DCB* returner, int32_t, int32_t, int32_t) {
  g_calls.push_back(4);
  g_returner = returner;
}
void onCaptured(DCB*, DCB*, DCB*) { g_calls.push_back(5); }

// Adds numbered hooks for the touch rules and item(), which makes the things to be touched. Most
// tests call move_Touch directly, so no ticks or neighbour lists are involved.
struct TouchTest : MoveTest {
  void SetUp() override {
    MoveTest::SetUp();
    g_calls.clear();
    MoveHooks h = move_Hooks();
    h.broadcastActivated = onActivated;
    h.healPlayer = onHeal;
    h.pickUp = onPickUp;
    h.returnToStart = onReturn;
    h.flagReturned = onReturned;
    h.flagCaptured = onCaptured;
    move_SetHooks(&h);
  }
  // The items differ just in their id, so it is the id that selects the rule. Each has its own
  // heap-allocated definition, whose address stays good when defs_ grows.
  DCB* item(int32_t slot, int32_t id) {
    defs_.push_back(std::make_unique<ItemDef>());
    ItemDef* def = defs_.back().get();
    def->id = id;
    def->type = ITEM_TYPE_OBJECT;
    def->attrib = ITEM_ATTR_MOVECB;
    return box(slot, 0, 0, 0, kOne, nullptr, 0, def, DCB_ITEMS);
  }
  std::vector<std::unique_ptr<ItemDef>> defs_;
};

TEST_F(TouchTest, HazardHurtsOnlyRunnersAndJumpers) {
  DCB* hazard = item(0, 1066);
  DCB* p = person(0, 0, 0, 0);
  p->think = recordDamage;
  move_Touch(p, hazard);  // standing: nothing
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(p->health, 100);
  // Gait 2 is what makes the hazard act; the same touch while standing had no effect.
  walk(p, 0, 2);
  move_Touch(p, hazard);
  EXPECT_EQ(g_calls, std::vector<int32_t>{1});
  EXPECT_EQ(p->health, 98);
  EXPECT_TRUE(p->flags & DCB_F_HIT);
  // The hazard is recorded as the owner, which tells later code where the harm came from.
  EXPECT_EQ(dcb_Deref(p->owner), hazard);
  EXPECT_EQ(g_thinkDamage, 2);
  p->control |= DCB_C_PRONE;  // crawling over it is safe
  move_Touch(p, hazard);
  EXPECT_EQ(p->health, 98);
  // The health stays at 98 on a client even with the airborne flag set.
  move_SetHost(false);  // clients leave touches to the server
  p->flags |= DCB_F_AIRBORNE;
  move_Touch(p, hazard);
  EXPECT_EQ(p->health, 98);
}

TEST_F(TouchTest, HealthPackHealsPlayersAndIsUsedUp) {
  DCB* pack = item(0, 4045);
  DCB* ai = person(1, 0, 0, 0, false);
  // The AI touches first, while the pack is still unused, so the refusal can't be put down to an
  // empty pack.
  move_Touch(ai, pack);
  EXPECT_NE(pack->itemIndex, 0);
  DCB* p = person(0, 0, 0, 0);
  move_Touch(p, pack);
  EXPECT_EQ(g_calls, std::vector<int32_t>{2});
  // An itemIndex of 0 marks the record as used up.
  EXPECT_EQ(pack->itemIndex, 0);
}

TEST_F(TouchTest, FlagsReturnForTheirTeamAndArePickedUpByTheOther) {
  DCB* flag = item(0, 4036);  // the flag of team 1
  DCB* own = person(0, 0, 0, 0);
  own->team = 1;
  // The rule asks the returnToStart hook first, and its 0 ends the touch without a report.
  move_Touch(own, flag);  // at its start: nothing
  EXPECT_TRUE(g_calls.empty());
  flag->k[0] = 1;  // moved away
  move_Touch(own, flag);
  EXPECT_EQ(g_calls, std::vector<int32_t>{4});
  EXPECT_EQ(g_returner, own);
  DCB* enemy = person(1, 0, 0, 0);
  enemy->team = 2;
  // While the delay runs, the enemy's touch adds no call; with the delay at 0 the same touch picks
  // up the flag.
  enemy->pickupDelay = 5;
  move_Touch(enemy, flag);
  EXPECT_EQ(g_calls.size(), 1u);
  enemy->pickupDelay = 0;
  move_Touch(enemy, flag);
  EXPECT_EQ(g_calls.back(), 3);

  // Team 2 brings the flag home to its base.
  DCB* base = item(1, 4044);
  // The test sets the carried reference itself, because the recording pick-up hook does not.
  enemy->carried = dcb_Ref(flag);
  move_Touch(enemy, base);
  EXPECT_EQ(g_calls.back(), 5);
  // The capture also empties the carrier's hands, so another touch of the base finds no flag to
  // score.
  EXPECT_FALSE(dcb_Deref(enemy->carried));
}

TEST_F(TouchTest, WalkingIntoATouchItemTouchesInsteadOfPushing) {
  DCB* mine = item(0, 4054);
  // The mine spans x = 2 to 4 and 60 running ticks cover about six units, so the path leads right
  // through it.
  mine->x = 3 * kOne;
  DCB* p = person(0, 0, 0, 0);
  walk(p, 0, 2);
  move_GatherAll();
  run(1, 60);
  // The touch comes from the movement step here, not from a direct call, so it also shows that
  // collision hands such items to the touch rules.
  EXPECT_TRUE(mine->flags & DCB_F_DESTROYED);
  EXPECT_EQ(mine->health, 0);
  EXPECT_GT(p->x, 3 * kOne);  // not held back
}

}  // namespace
