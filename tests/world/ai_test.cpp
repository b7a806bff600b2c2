// Soldier AI: search intervals, the view cone and score, team orders,
// holding ground, paths, squad alarms, dodging, and a two-squad scene that
// runs the same on every run.
#include <cfenv>

#include "tools/kit/bms.h"
#include "world/evt.h"
#include "world/group.h"
#include "world/hash.h"
#include "world/los.h"
#include "world/mission.h"
#include "world/obj.h"
#include "world/terrain.h"
#include "combat_scene.h"

namespace combattest {
namespace {

// The hooks are plain functions with no access to the fixture, so what they record sits in
// function-local statics. SetUp empties them, or one test would see another's lines.
std::vector<std::string>& lines() {
  static std::vector<std::string> v;
  return v;
}
std::vector<int32_t>& eventSounds() {
  static std::vector<int32_t> v;
  return v;
}
void recLine(uint32_t colour, const char* text) {
  lines().push_back(std::to_string(colour) + " " + text);
}
// Only one key gets a text, longer than the label can hold. For the rest the null makes the key
// itself appear as the text, which the order test relies on.
const char* longText(const char* group, const char* key) {
  if (std::string(group) == "TeamOrders" && std::string(key) == "L_HPCM")
    return "A label far longer than the thirty-one characters the record holds";
  return nullptr;
}
void recEventSound(DCB*, int32_t id) { eventSounds().push_back(id); }

class Ai : public CombatScene {
 protected:
  void SetUp() override {
    CombatScene::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so its failure has to be
    // checked here before anything is built on it.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(loadTerrain(KitTerrainShape::Flat, "flat"));
    ground_ = terr_GroundHeight(0, 0);
    for (PanimSlot& s : table_.slots) s.speedFactor1 = kOne;  // every stance fully exposed
    lines().clear();
    eventSounds().clear();
    ScriptHooks h{};
    h.systemMessage = recLine;
    h.gameText = longText;
    h.eventSound = recEventSound;
    evt_SetHooks(&h);
    std::memset(&marker_, 0, sizeof marker_);
    std::strcpy(marker_.name, "marker");
    marker_.id = 6005;
    marker_.type = ITEM_TYPE_MARKER;
  }
  void TearDown() override {
    evt_SetHooks(nullptr);
    mission_ClearWorld();
    CombatScene::TearDown();
  }

  // A computer soldier with the mission loader's defaults.
  DCB* soldier(int32_t slot, int32_t x, int32_t y, int16_t team, int16_t group, uint32_t heading = 0) {
    DCB* d = person(slot, x, y, ground_, false);
    d->team = team;
    d->group = group;
    d->heading = heading;
    d->think = obj_ThinkOrg1;
    // Staggers the countdowns by slot: slot 6 starts at 6, slot 7 at 0 again.
    d->countdown = slot % 7;
    AIBrain* b = ai_AllocBrain(d);
    b->aimScale = kOne;
    b->engage = kOne;
    b->factor3 = kOne;
    b->closeRange = 16 * kOne;
    b->sightRange = 1024 * kOne;
    b->viewAngle = 0x8000;
    b->timerA = b->timerB = b->timerC = 310;
    b->forgetTime = 18600;
    b->fireMemory = 3720;
    b->dodgeAngle = 32;
    b->weapon = 8;
    b->start[0] = x;
    b->start[1] = y;
    b->start[2] = ground_;
    return d;
  }
  DCB* marker(int32_t slot, int32_t x, int32_t y, int32_t radius = 0) {
    DCB* m = dcb_At(DCB_MARKERS, slot);
    std::memset(m, 0, sizeof *m);
    m->itemIndex = 1;
    m->def = &marker_;
    m->serial = uint32_t(9000 + slot);
    m->x = x;
    m->y = y;
    m->z = ground_;
    // A marker keeps its path radius in the speed field. With 0 here, ai_PathTarget reports
    // 0x8000, half a metre in 16.16.
    m->speed = radius;
    dcb_RaiseCount(DCB_MARKERS, slot + 1);
    return m;
  }
  int32_t ground_ = 0;
  ItemDef marker_{};
};

// ---------------------------------------------------------------- searches

TEST_F(Ai, SearchIntervalsFollowTheNearestThreat) {
  struct Case {
    uint8_t alert;
    int32_t threatMetres, interval;
  };
  // Alert changes the interval only for the far threat: at 200 metres a calm soldier waits 372
  // ticks and an alerted one 248, while 40 and 20 metres give 124 and 62 either way.
  const Case cases[] = {{0, 40, 124}, {2, 40, 124}, {0, 20, 62}, {2, 20, 62}, {0, 200, 372}, {2, 200, 248}};
  for (const Case& c : cases) {
    dcb_ResetWorld();
    DCB* d = soldier(0, 0, 0, 2, 3);
    AIBrain* b = d->brain;
    b->alertState = c.alert;
    b->lastThreat = c.threatMetres * kOne;
    b->alarmTicks = -1000;  // no squad alarm in the way
    // Just short of the interval no search is made and the think adds 64, so with an interval of
    // 124 the count goes from 123 to 187. At 124 the search first sets it to 0, and the same 64
    // leaves 64.
    b->searchTicks = c.interval - 1;
    obj_ThinkOrg1(d, OBJ_EV_TICK);
    EXPECT_EQ(c.interval - 1 + 64, b->searchTicks) << int(c.alert) << " " << c.threatMetres;
    b->searchTicks = c.interval;
    obj_ThinkOrg1(d, OBJ_EV_TICK);
    EXPECT_EQ(64, b->searchTicks) << int(c.alert) << " " << c.threatMetres;  // searched, then 64 more
  }
}

TEST_F(Ai, TheHalfConeOfAHalfTurnIs65Of256) {
  struct Case {
    int32_t bearing256;  // of the candidate, in 1/256 turns off the heading
    bool found;
  };
  // At the cone's edge the angle factor is 0: inside, but it scores nothing.
  const Case cases[] = {{0, true}, {64, true}, {65, false}, {66, false}, {-64, true}, {-66, false}, {128, false}};
  for (const Case& c : cases) {
    dcb_ResetWorld();
    DCB* d = soldier(0, 0, 0, 2, 3);
    d->brain->alertState = 2;
    int32_t s, co;
    // One step of 1/256 turn is 1 << 24. The extra 0x100000 is a sixteenth of a step, away from
    // zero on either side, so rounding in the placed position cannot drop the bearing into the
    // step below: 64 is placed at 64.0625 and still counts as 64.
    const uint32_t angle = uint32_t(int64_t(c.bearing256) << 24) + (c.bearing256 >= 0 ? 0x100000u : 0u - 0x100000u);
    math_SinCos(angle, &s, &co);
    person(1, int32_t((int64_t(co) * 10) >> 6), int32_t((int64_t(s) * 10) >> 6), ground_, true)->team = 1;
    // Nearest starts at 0, so the 1024 metres expected outside the cone show that a search that
    // finds nobody still writes it.
    int32_t chance = 0, nearest = 0;
    EXPECT_EQ(c.found, ai_FindTarget(d, &chance, &nearest) != nullptr) << c.bearing256;
    // Inside the cone the player's soldier counts as the nearest threat.
    EXPECT_EQ(c.bearing256 >= -65 && c.bearing256 <= 65 ? 10 * kOne : 1024 * kOne, nearest) << c.bearing256;
  }
}

TEST_F(Ai, ScoresOfDistanceAngleAndCalm) {
  struct Case {
    int32_t x;  // 16.16
    uint8_t alert;
    int32_t chance;
  };
  // Straight ahead: angle factor 1.0; distance factor 100 / D in whole
  // metres (100 at 0).
  const Case cases[] = {
      {10 * kOne, 2, 10 * kOne}, {kOne / 2, 2, 100 * kOne}, {50 * kOne, 2, 2 * kOne}, {10 * kOne, 0, 10 * kOne / 4}};
  for (const Case& c : cases) {
    dcb_ResetWorld();
    DCB* d = soldier(0, 0, 0, 2, 3);
    d->brain->alertState = c.alert;
    DCB* t = person(1, c.x, 0, ground_, true);
    t->team = 1;
    int32_t chance = 0, nearest = 0;
    EXPECT_EQ(t, ai_FindTarget(d, &chance, &nearest)) << c.x;
    // At 10 metres 100 / 10 gives a chance of 10.0, and a calm soldier gets a quarter of that,
    // 2.5. Half a metre is 0 whole metres and takes the full 100.
    EXPECT_EQ(c.chance, chance) << c.x << " " << int(c.alert);
  }
}

TEST_F(Ai, NoSearchWithoutATeamOrWithTheFlag) {
  DCB* d = soldier(0, 0, 0, 0, 3);
  person(1, 10 * kOne, 0, ground_, true)->team = 1;
  int32_t chance = 0, nearest = 0;
  EXPECT_EQ(nullptr, ai_FindTarget(d, &chance, &nearest));
  d->team = 2;
  d->brain->flags |= AI_F_NO_TARGET_SEARCH;
  EXPECT_EQ(nullptr, ai_FindTarget(d, &chance, &nearest));
  d->brain->flags &= ~AI_F_NO_TARGET_SEARCH;
  // The same candidate is found once team and flag allow it, so the two nulls above come from
  // those conditions and not from where the soldiers stand.
  EXPECT_NE(nullptr, ai_FindTarget(d, &chance, &nearest));
}

// ---------------------------------------------------------------- orders

TEST_F(Ai, TeamOrdersChangeOnceWithALineAndABoundedLabel) {
  DCB* d = soldier(0, 0, 0, 1, 3);
  ai_SetTeamOrder(d, 0);  // unchanged: nothing
  EXPECT_TRUE(lines().empty());
  ai_SetTeamOrder(d, 2);
  ASSERT_EQ(1u, lines().size());
  EXPECT_EQ(std::to_string(0xFF00FF00u) + " STRMISC36", lines()[0]);
  // The text from longText is cut to 31 characters. Order 1 below has no text, so its label is the
  // key.
  EXPECT_EQ(31u, std::strlen(d->brain->orderLabel));
  ai_SetTeamOrder(d, 2);
  EXPECT_EQ(1u, lines().size());
  ai_SetTeamOrder(d, 1);
  EXPECT_STREQ("L_HPHF", d->brain->orderLabel);
  ai_SetTeamOrder(d, 4);  // out of range: ignored
  EXPECT_EQ(1, d->brain->teamOrder);
  // Orders are taken only by team 1's computer soldiers: this one is on team 2, and the flag set
  // further down turns the first into a player's soldier. Both keep the order they had.
  DCB* enemy = soldier(1, 0, 0, 2, 4);
  ai_SetTeamOrder(enemy, 3);
  EXPECT_EQ(0, enemy->brain->teamOrder);
  d->flags |= DCB_F_PLAYER_SOLDIER;
  ai_SetTeamOrder(d, 3);
  EXPECT_EQ(1, d->brain->teamOrder);
}

TEST_F(Ai, HoldingGroundNeverClosesIn) {
  DCB* d = soldier(0, 0, 0, 2, 3);
  d->brain->flags |= AI_F_HOLD_GROUND;
  d->brain->alertState = 2;
  DCB* t = person(1, 60 * kOne, 0, ground_, true);
  t->team = 1;
  d->brain->target = dcb_Ref(t);
  // The mode is checked after every tick because a short advance followed by a halt would not show
  // in the final state.
  for (int32_t tick = 0; tick < 3000; ++tick) {
    move_WorldTick(tick);
    ASSERT_NE(1, d->brain->mode) << tick;
  }
  EXPECT_EQ(2, d->brain->mode);
  EXPECT_EQ(0, d->brain->inRange);
}

// ---------------------------------------------------------------- paths

TEST_F(Ai, PathTargetsAreCheckedAndRadiiDefault) {
  marker(0, 10 * kOne, 0, 0);
  marker(1, 10 * kOne, 10 * kOne, 3 * kOne);
  MissionPath p{};
  p.count = 2;
  p.points[0] = 0;
  p.points[1] = 1;
  mission_SetPath(5, p);
  DCB* d = soldier(0, 0, 0, 2, 3);
  AIBrain* b = d->brain;
  struct Case {
    int32_t path, point, ok, radius;
  };
  // Path 5 has two points, so point 2 is already past the end and -1 lies before the start. Paths
  // 0, 128 and -3 are refused as well, and path 6 was never set.
  const Case cases[] = {{5, 0, 1, 0x8000}, {5, 1, 1, 3 * kOne}, {5, 2, 0, 0}, {5, -1, 0, 0},
                        {0, 0, 0, 0},      {128, 0, 0, 0},     {-3, 0, 0, 0}, {6, 0, 0, 0}};
  for (const Case& c : cases) {
    b->pathMode = 1;
    b->path = c.path;
    b->pathPoint = c.point;
    uint32_t heading = 0, ph = 0;
    int32_t dist = 0, radius = 0;
    EXPECT_EQ(c.ok, ai_PathTarget(d, &heading, &dist, &radius, &ph)) << c.path << " " << c.point;
    if (c.ok) {
      EXPECT_EQ(c.radius, radius);
    }
  }
  b->path = 5;
  b->pathPoint = 1;
  uint32_t heading = 0;
  int32_t dist = 0;
  // The radius and the last output are optional and may be null.
  ASSERT_EQ(1, ai_PathTarget(d, &heading, &dist, nullptr, nullptr));
  EXPECT_EQ(15 * kOne, dist);  // octagonal: 10 + 10 / 2
}

TEST_F(Ai, APatrolWalksItsLoopAndAOneWayPathEnds) {
  marker(0, 10 * kOne, 0, 2 * kOne);
  marker(1, 10 * kOne, 10 * kOne, 2 * kOne);
  MissionPath loop{};
  loop.count = 2;
  // Point 0 needs no line of its own: the value-initialised path already holds marker 0 there. The
  // one-way path copies both points, so only the flag sets the two walks apart.
  loop.points[1] = 1;
  mission_SetPath(3, loop);
  MissionPath oneWay = loop;
  oneWay.flags = MISSION_PATH_ONE_WAY;
  mission_SetPath(4, oneWay);
  DCB* a = soldier(0, 0, 0, 2, 5);
  a->brain->pathMode = 1;
  a->brain->path = 3;
  DCB* b = soldier(1, 0, 2 * kOne, 2, 6);
  b->brain->pathMode = 1;
  b->brain->path = 4;
  for (int32_t tick = 0; tick < 2400; ++tick) move_WorldTick(tick);
  // Visits are recorded by group, path and point. The soldiers are in different groups and on
  // different paths, so neither can set a bit that is expected of the other.
  EXPECT_TRUE(evt_GroupBitD(5, 3, 0));
  EXPECT_TRUE(evt_GroupBitD(5, 3, 1));
  EXPECT_EQ(1, a->brain->pathMode);  // still on its loop
  EXPECT_TRUE(evt_GroupBitD(6, 4, 1));
  EXPECT_EQ(0, b->brain->pathMode);  // arrived at the end
  EXPECT_EQ(0, b->brain->path);
}

// ---------------------------------------------------------------- alarms

TEST_F(Ai, AlarmsReachMatesWithin50MetresInSlotOrder) {
  DCB* caller = soldier(0, 0, 0, 2, 3);
  // At (30, 30) this mate is 42.4 metres from the caller, inside the limit. The one that ignores
  // alarms stands only 5 metres away, so distance cannot be what spares him.
  DCB* near = soldier(1, 30 * kOne, 30 * kOne, 2, 3);
  DCB* far = soldier(2, 40 * kOne, 40 * kOne, 2, 4);  // 56.6 m
  DCB* deaf = soldier(3, 5 * kOne, 0, 2, 4);
  deaf->brain->flags |= AI_F_IGNORES_ALARMS;
  DCB* enemy = person(10, 100 * kOne, 0, ground_, true);
  enemy->team = 1;
  EXPECT_EQ(0, ai_SpreadAlert(caller));  // calm: nothing
  caller->brain->alertState = 2;
  caller->brain->target = dcb_Ref(enemy);
  caller->brain->lastSeen[0] = 99 * kOne;
  caller->brain->unseenTicks = 10;
  EXPECT_EQ(1, ai_SpreadAlert(caller));
  EXPECT_EQ(2, near->brain->alertState);
  EXPECT_EQ(enemy, dcb_Deref(near->brain->target));
  EXPECT_EQ(99 * kOne, near->brain->lastSeen[0]);
  EXPECT_EQ(2, mission_Group(3)->alarmState);
  EXPECT_EQ(0, far->brain->alertState);
  EXPECT_EQ(0, deaf->brain->alertState);
  // Fresher news passed on: 3 when the mate's was 497 ticks older.
  near->brain->unseenTicks = 600;
  // A new position makes the second spread visible, since the mate already holds 99 from the
  // first. His sighting is 600 - 10 = 590 ticks older than the caller's, enough to be replaced.
  caller->brain->lastSeen[0] = 98 * kOne;
  EXPECT_EQ(3, ai_SpreadAlert(caller));
  EXPECT_EQ(10, near->brain->unseenTicks);
  EXPECT_EQ(98 * kOne, near->brain->lastSeen[0]);
  caller->brain->flags |= AI_F_TARGET_DEAD;
  EXPECT_EQ(2, ai_SpreadAlert(caller));
  EXPECT_NE(0u, near->brain->flags & AI_F_TARGET_DEAD);
}

TEST_F(Ai, ADodgeTakesAtMost128DegreesAndKeepsOnFlatGround) {
  DCB* d = soldier(0, 0, 0, 2, 3, 0x10000000);
  d->brain->dodgeAngle = 1000;  // held to 128
  d->brain->flags |= AI_F_DODGE_LEFT;
  // The angle is in 1/256 turns, so the capped 128 is half a turn, 0x80000000, and the heading
  // becomes 0x90000000.
  EXPECT_EQ(0x10000000u + (128u << 24), ai_DodgeHeading(d));
  d->brain->dodgeAngle = 32;
  // Plain assignment drops the left flag, leaving right as the only direction. The heading then
  // wraps below zero, from 0x10000000 to 0xF0000000.
  d->brain->flags = AI_F_DODGE_RIGHT;
  EXPECT_EQ(0x10000000u - (32u << 24), ai_DodgeHeading(d));
}

TEST_F(Ai, TheDeadGetTheirDeathSlotAndTheClientOnlyWaits) {
  DCB* d = soldier(0, 0, 0, 2, 3);
  d->health = 0;
  obj_ThinkOrg1(d, OBJ_EV_DAMAGE);
  EXPECT_NE(0u, d->flags & DCB_F_DESTROYED);
  EXPECT_NE(0u, d->flags & DCB_F_DYING);
  EXPECT_NE(0, d->speed);
  EXPECT_EQ(64, d->countdown);
  DCB* c = soldier(1, 0, 0, 2, 3);
  // Multiplayer without the server here makes this a client, whose think only sets a long
  // countdown. The session is global, so the test sets multiplayer back to 0 at its end.
  g_session.multiplayer = 1;
  g_session.serverHere = 0;
  obj_ThinkOrg1(c, OBJ_EV_TICK);
  EXPECT_EQ(1024, c->countdown);
  g_session.multiplayer = 0;
}

TEST_F(Ai, APlayersSoldierMarksThePathPointsItStandsOn) {
  marker(0, 0, 0, 2 * kOne);
  marker(1, 50 * kOne, 0, 2 * kOne);
  MissionPath p{};
  p.count = 2;
  p.points[1] = 1;
  mission_SetPath(7, p);
  // One metre from point 0 is inside its radius of 2 metres, while point 1 is 49 metres off and
  // must stay unmarked.
  DCB* d = person(0, kOne, 0, ground_, true);
  d->team = 2;
  ai_AllocBrain(d)->path = 7;
  d->flags |= DCB_F_STUN_HIT | DCB_F_MINOR_HIT;
  obj_ThinkPlyr(d, OBJ_EV_TICK);
  EXPECT_TRUE(evt_GroupBitD(2, 7, 0));
  EXPECT_FALSE(evt_GroupBitD(2, 7, 1));
  EXPECT_EQ(0u, d->flags & (DCB_F_STUN_HIT | DCB_F_MINOR_HIT));
  EXPECT_EQ(64, d->countdown);
}

// ---------------------------------------------------------------- determinism

// Two squads of eight, a wall between them, a patrol path, and an event that
// sends the second squad along a path when the first is alarmed.
class AiScene : public Ai {
 protected:
  std::vector<uint8_t> eventSection() {
    KitBmsMission m;
    KitBmsEvent e;
    // The event claims one trigger and two actions, and the pushes below supply just those: the
    // alarm of group 3, then group 4 sent along path 2, then goal 1.
    e.triggerCount = 1;
    e.actionCount = 2;
    m.events.push_back(e);
    KitBmsTrigger alarmed;
    alarmed.type = 1;
    alarmed.subtype = 3;
    alarmed.a = 3;
    m.triggers.push_back(alarmed);
    KitBmsAction send;
    send.type = 1;
    send.a = 4;
    send.b = 2;
    m.actions.push_back(send);
    KitBmsAction goal;
    goal.type = 14;
    goal.a = 1;
    m.actions.push_back(goal);
    std::vector<uint8_t> image;
    std::string err;
    KitBmsLayout layout;
    // ASSERT needs a void function, so a failed build is reported with EXPECT and execution goes
    // on.
    EXPECT_TRUE(kit_BmsBuild(m, &image, &err, &layout)) << err;
    // evt_LoadSection takes the event section alone, so everything before its offset in the image
    // is cut off.
    return std::vector<uint8_t>(image.begin() + long(layout.events), image.end());
  }

  void build(uint32_t seed) {
    // Everything a former run may have left is reset before the seed is set and the scene is
    // placed. State that survived here would make equal seeds give different hashes.
    dcb_ResetWorld();
    obj_Reset();
    round_InitAll();
    move_Reset();
    evt_ResetToggle();
    math_SetSeed(seed);
    for (int i = 0; i < 8; ++i) {
      // The first squad fills slots 0 to 7 and faces the second, in slots 8 to 15, across 120
      // metres. Later loops pick out a squad by these slots.
      soldier(i, -60 * kOne, (i - 4) * 3 * kOne, 1, 3, 0);
      soldier(8 + i, 60 * kOne, (i - 4) * 3 * kOne, 2, 4, 0x80000000u);
    }
    ItemDef& wall = wall_;
    wall = deco_;
    wall.hp[1] = -1;
    box(0, 0, 10 * kOne, ground_ + kOne, 4 * kOne, nullptr, 0, &wall);
    marker(0, -40 * kOne, -20 * kOne, kOne);
    marker(1, -20 * kOne, 0, kOne);
    marker(2, -40 * kOne, 20 * kOne, kOne);
    marker(3, 30 * kOne, 0, kOne);
    marker(4, 0, 0, kOne);
    MissionPath patrol{};
    patrol.count = 3;
    patrol.points[0] = 0;
    patrol.points[1] = 1;
    patrol.points[2] = 2;
    mission_SetPath(1, patrol);
    MissionPath advance{};
    advance.count = 2;
    advance.flags = MISSION_PATH_ONE_WAY;
    advance.points[0] = 3;
    advance.points[1] = 4;
    mission_SetPath(2, advance);
    // Only the first squad starts on a path; the second has none until the event sends it along
    // path 2.
    for (int i = 0; i < 8; ++i) {
      AIBrain* b = dcb_At(DCB_ORGANICS, i)->brain;
      b->pathMode = 1;
      b->path = 1;
    }
    const std::vector<uint8_t> section = eventSection();
    evt_LoadSection(section.data(), section.size());
    mission_InitGroups();
    move_InitNearLists();
  }

  std::vector<uint64_t> run(uint32_t seed, bool touchView) {
    build(seed);
    std::vector<uint64_t> hashes;
    hashes.reserve(3000);
    for (int32_t tick = 0; tick < 3000; ++tick) {
      move_WorldTick(tick);
      evt_TickStaggered();
      if (tick % 63 == 62) mission_CountGroups();
      hashes.push_back(hash_World());
      // Written after the hash is taken, so these headings are what the next tick starts from. If
      // a value left there could reach the world's state or its hash, this run would part from the
      // untouched one.
      if (touchView)
        for (int i = 0; i < 16; ++i) dcb_At(DCB_ORGANICS, i)->targetHeading = uint32_t(tick * 7919 + i);
    }
    return hashes;
  }
  ItemDef wall_{};
};

TEST_F(AiScene, RunsTheSameEveryTickFromAReset) {
  const std::vector<uint64_t> a = run(MATH_RAND_SEED, false);
  // The scene did something: the squads met and the event ran.
  uint32_t goals = 0;
  evt_GetObjectiveBits(&goals, nullptr);
  // Goal 1 is bit 1, hence 2. It is the event's second action, so the bit shows that the alarm
  // trigger fired.
  EXPECT_EQ(2u, goals);
  EXPECT_EQ(2, mission_Group(3)->alarmState);
  const std::vector<uint64_t> b = run(MATH_RAND_SEED, true);
  // The third run rounds floating point upward, so a result that depends on the rounding mode
  // would change its hashes. The old mode returns before the comparisons, because a failing ASSERT
  // leaves the test at once.
  const int mode = std::fegetround();
  std::fesetround(FE_UPWARD);
  const std::vector<uint64_t> c = run(MATH_RAND_SEED, false);
  std::fesetround(mode);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << "tick " << i;
    ASSERT_EQ(a[i], c[i]) << "tick " << i;
  }
  // Another seed has to give other hashes; otherwise the equal runs above would prove little.
  EXPECT_NE(a, run(MATH_RAND_SEED + 1, false));
}


// Sight during a battle among boxes: every soldier's sight test asks both
// the decoration grid and the slot-order scan and compares the answers,
// while the squads walk, fire and raise the alarm; and the world runs tick
// for tick the same with the grid as with the scan.
int g_sightMode = 0;  // 0 the scan, 1 the grid checked against the scan
// The counts of compared and blocked tests keep the sight test from passing on a scene where
// hardly anything was looked at or hidden.
int g_sightCompared = 0, g_sightBlocked = 0, g_sightDiffering = 0;
int32_t sceneSight(int table, LosSegment* s) {
  if (table != LOS_DECORATIONS) return los_TestObjects(dcb_Table(DCB_ITEMS), dcb_Count(DCB_ITEMS), s, &kFakeFaces);
  // The scan works on a copy because a test writes its hit into the segment, and the grid has to
  // start from the same untouched input.
  LosSegment scan = *s;
  const int32_t slow = los_TestObjects(dcb_Table(DCB_DECORATIONS), dcb_Count(DCB_DECORATIONS), &scan, &kFakeFaces);
  if (g_sightMode == 0) {
    *s = scan;
    return slow;
  }
  // In this mode the caller's segment receives the grid's answer, so the world runs on it and its
  // hashes can be held against those of the scan. A return of 0 means blocked.
  const int32_t fast = los_TestDecorations(s, &kFakeFaces);
  g_sightCompared++;
  g_sightBlocked += fast == 0;
  if (fast != slow || s->hit != scan.hit || s->distance != scan.distance || s->slot != scan.slot ||
      s->part != scan.part || s->material != scan.material || s->object != scan.object)
    g_sightDiffering++;
  return fast;
}

TEST_F(AiScene, SightThroughTheDecorationGridChangesNothing) {
  auto field = [this](int mode) {
    build(MATH_RAND_SEED);
    // Slot 0 holds the wall, so the boxes start at slot 1. They form ten rows of fifteen, 7 metres
    // apart along x and 5 along y, with odd rows shifted by 3: box 16 is column 1 of row 1, at
    // (-40, -20) metres.
    for (int32_t i = 0; i < 150; ++i)
      box(1 + i, -50 * kOne + (i % 15) * 7 * kOne + (i / 15 % 2) * 3 * kOne, -25 * kOne + (i / 15) * 5 * kOne,
          ground_ + kOne / 2, kOne / 2 + (i % 3) * kOne / 4);
    g_sightMode = mode;
    los_SetObjectTest(sceneSight);
    std::vector<uint64_t> hashes;
    for (int32_t tick = 0; tick < 3000; ++tick) {
      move_WorldTick(tick);
      evt_TickStaggered();
      hashes.push_back(hash_World());
    }
    // The sight hook is global and would otherwise stay in place for later tests.
    los_SetObjectTest(nullptr);
    return hashes;
  };
  const std::vector<uint64_t> scan = field(0);
  const std::vector<uint64_t> grid = field(1);
  EXPECT_EQ(g_sightDiffering, 0);
  EXPECT_GT(g_sightCompared, 500);
  EXPECT_GT(g_sightBlocked, 100);
  ASSERT_EQ(scan.size(), grid.size());
  for (size_t i = 0; i < scan.size(); ++i) ASSERT_EQ(scan[i], grid[i]) << "tick " << i;
}

// The bearing against the full arctangent: directions of every size and
// quadrant, headings at random and headings that put the angle within a few
// units of a bearing's edge, where the first steps of the rotation cannot
// tell and the full one must.
TEST(AiBearing, EqualsTheFullArctangentsBearing) {
  auto reference = [](int32_t x, int32_t y, uint32_t heading) {
    const int32_t diff = math_AngleDiff(math_Atan2(x, y), heading);
    // Widened before negation, since the half turn INT32_MIN has no positive int32_t. Here it
    // gives 2147483648 >> 24 = 128, the largest bearing.
    return int32_t((diff < 0 ? -int64_t(diff) : int64_t(diff)) >> 24);
  };
  // A fixed nonzero seed repeats the same directions on each run; zero would stay zero through the
  // shifts and exclusive-ors.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  const int32_t fixed[][2] = {{0, 0},          {1, 0},       {0, -1},       {INT32_MIN, 1}, {INT32_MAX, INT32_MIN},
                              {-1024, 1},      {1025, -1},   {3, 4},        {-65536, 65535}, {65536, 65536}};
  for (const auto& f : fixed)
    for (uint32_t heading : {0u, 0x40000000u, 0x80000000u, 0xFF000000u, 0x00FFFFFFu})
      EXPECT_EQ(ai_Bearing(f[0], f[1], heading), reference(f[0], f[1], heading)) << f[0] << " " << f[1];
  for (int i = 0; i < 200000; i++) {
    // The top five bits of r shift x right by 0 to 31 places, so small values turn up as often as
    // large ones. A shift of 31 leaves only 0 or 1.
    const uint64_t r = next();
    // Sizes from a unit to the whole range, either sign.
    const int32_t x = int32_t(uint32_t(r) >> (r >> 59)), y = int32_t(uint32_t(r >> 32) >> ((r >> 54) & 31));
    const uint32_t toward = math_Atan2(x, y);
    // The last two headings lie a whole number of steps, 0 to 128, from the direction itself, plus
    // a few units either way. With 64 steps the bearing thus falls just under or just over the
    // edge between 63 and 64. Unsigned arithmetic lets them wrap round the turn.
    const uint32_t headings[] = {uint32_t(next()), toward - (uint32_t(next() % 129) << 24) + uint32_t(next() % 9) - 4u,
                                 toward + (uint32_t(next() % 129) << 24) + uint32_t(next() % 65) - 32u};
    for (uint32_t heading : headings) ASSERT_EQ(ai_Bearing(x, y, heading), reference(x, y, heading)) << x << " " << y << " " << heading;
  }
}

}  // namespace
}  // namespace combattest
