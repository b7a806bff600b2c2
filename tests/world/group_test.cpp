// Group actions: counting, regrouping, paths, AI parameter changes, area
// tests, destroying, insertion, dropping and putting back.
#include "world/group.h"

#include "world/ai.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/terrain.h"
#include "world/wpn.h"
#include "script_fixture.h"

namespace worldtest {
namespace {

using Groups = ScriptTest;

// Speeds are kept as 16.16 metres per second: 36 km/h / 3.6 is 10, stored as 10 << 16. A result
// too large for int32 is held at 0x7FFFFFFF instead of wrapping.
TEST_F(Groups, SpeedFromKmhAndOnlyForTheTable) {
  mission_SetGroupSpeed(5, 36);
  EXPECT_EQ(10 << 16, mission_Group(5)->speed);
  mission_SetGroupSpeed(64, 36);  // ignored
  mission_SetGroupSpeed(-1, 36);
  EXPECT_EQ(0x7FFFFFFF, mission_GroupSpeedFor(0x1FFFFF));
}

TEST_F(Groups, CountsAndRegroupMoveTheLivingCount) {
  KitBmsMission m;
  // Group 5 holds two soldiers and one decoration, so its counts span two object lists. The third
  // soldier is in group 0, which is left uncounted.
  m.organics = {rec(5300, 0, 0, 5, 2), rec(5300, 1, 0, 5, 2), rec(5300, 2, 0, 0, 2)};
  m.decorations = {rec(2000, 5, 5, 5)};
  ASSERT_TRUE(load(m));
  mission_InitGroups();
  EXPECT_EQ(3, mission_Group(5)->members);
  EXPECT_EQ(3, mission_Group(5)->living);
  EXPECT_EQ(0, mission_Group(0)->members);
  // The dead soldier is left out of the living count of group 7: one soldier and the decoration
  // give 2.
  dcb_At(DCB_ORGANICS, 1)->flags |= DCB_F_DESTROYED;
  mission_RegroupObjects(5, 7);
  EXPECT_EQ(0, mission_Group(5)->living);
  EXPECT_EQ(2, mission_Group(7)->living);
  EXPECT_EQ(1, mission_Group(7)->recounts);
  mission_RegroupObjects(0, 7);  // group 0 is never moved
  EXPECT_EQ(0, dcb_At(DCB_ORGANICS, 2)->group);
  mission_SetGroupTeam(7, 3);
  EXPECT_EQ(3, dcb_At(DCB_ORGANICS, 0)->team);
  EXPECT_EQ(3, dcb_At(DCB_DECORATIONS, 0)->team);
  EXPECT_EQ(2, dcb_At(DCB_ORGANICS, 2)->team);
}

TEST_F(Groups, PathsGoToGroupsFromThreeAtTheNearestPoint) {
  KitBmsMission m;
  m.markers = {rec(6005, 0, 0), rec(6005, 50, 0), rec(6005, 100, 0)};
  KitBmsPath p;
  p.points = {0, 1, 2};
  m.paths.resize(4);
  m.paths[3] = p;
  m.organics = {rec(5300, 60, 0, 2, 2), rec(5300, 90, 3, 3, 2)};
  ASSERT_TRUE(load(m));
  // Group 2 is below the first group that takes a path, so its soldier's mode stays 0 although
  // path 3 is good.
  mission_AssignPath(2, 3);
  EXPECT_EQ(0, dcb_At(DCB_ORGANICS, 0)->brain->pathMode);
  mission_AssignPath(3, 3);
  const AIBrain* b = dcb_At(DCB_ORGANICS, 1)->brain;
  EXPECT_EQ(1, b->pathMode);
  EXPECT_EQ(3, b->path);
  // The soldier at x 90 is 40 from the point at 50 but about 10 from the one at 100, so he starts
  // at index 2.
  EXPECT_EQ(2, b->pathPoint);
  // A tie goes to the later point.
  dcb_At(DCB_ORGANICS, 1)->x = 25 << 16;
  // At x 25 he is equally far from the points at 0 and 50; the later one is index 1.
  EXPECT_EQ(1, ai_NearestPathPoint(dcb_At(DCB_ORGANICS, 1), 3));
}

TEST_F(Groups, BehaviourValuesReachTheBrain) {
  KitBmsMission m;
  m.organics = {rec(5300, 0, 0, 4, 2)};
  ASSERT_TRUE(load(m));
  DCB* d = dcb_At(DCB_ORGANICS, 0);
  AIBrain* b = d->brain;
  struct Case {
    int32_t type, value;
    int32_t AIBrain::*field;
    int32_t expected;
  };
  // The conversion depends on the type. A view angle of 90 becomes 90 x 65536 / 360 = 0x4000,
  // while a dodge angle of 45 uses 256 steps to the turn, giving 32, and is limited to 128 either
  // way. Aim is an inverse percentage, 100 / 50 = 2.0 or 0x20000; engage is a direct one, 0.5 or
  // 0x8000. Times are multiplied by 62, so 3 gives 186.
  const Case cases[] = {
      {1, 2, &AIBrain::weapon, 35},
      {1, 10, &AIBrain::weapon, 4},
      {7, 90, &AIBrain::viewAngle, 0x4000},
      {8, 50, &AIBrain::aimScale, 0x20000},
      {9, 50, &AIBrain::engage, 0x8000},
      {10, 3, &AIBrain::timerA, 186},
      {11, 2, &AIBrain::timerB, 124},
      {12, 100, &AIBrain::forgetTime, 6200},
      {13, 45, &AIBrain::dodgeAngle, 32},
      {13, 100000, &AIBrain::dodgeAngle, 128},
      {13, -100000, &AIBrain::dodgeAngle, -128},
      {10, 0x7FFFFFFF, &AIBrain::timerA, 0x7FFFFFFF},  // held in int32
      {7, -0x7FFFFFFF, &AIBrain::viewAngle, INT32_MIN},
  };
  for (const Case& c : cases) {
    EvtAction a{3, c.type, 4, c.value, 0, 0, 0};
    ai_ApplyBehaviour(&a, d);
    EXPECT_EQ(c.expected, b->*c.field) << c.type << " " << c.value;
  }
  // Aim is an inverse percentage, so 0 has no usable result and must leave the field as it was.
  const int32_t before = b->aimScale;
  EvtAction zero{3, 8, 4, 0, 0, 0, 0};
  ai_ApplyBehaviour(&zero, d);
  EXPECT_EQ(before, b->aimScale);
  struct Flag {
    int32_t type;
    uint32_t flag;
  };
  const Flag flags[] = {{2, AI_F_HOLD_GROUND},     {3, AI_F_STAND_WHEN_ALERTED}, {4, AI_F_PRONE_WHEN_ALERTED},
                        {14, AI_F_SILENT},         {15, AI_F_NO_TARGET_SEARCH},  {16, AI_F_ATTACKS_ALL},
                        {17, AI_F_MAY_CLIMB},      {18, AI_F_AVOIDS_WATER},      {19, AI_F_IGNORES_ALARMS}};
  for (const Flag& f : flags) {
    EvtAction on{3, f.type, 4, 1, 0, 0, 0}, off{3, f.type, 4, 0, 0, 0, 0};
    ai_ApplyBehaviour(&on, d);
    EXPECT_NE(0u, b->flags & f.flag) << f.type;
    ai_ApplyBehaviour(&off, d);
    EXPECT_EQ(0u, b->flags & f.flag) << f.type;
  }
  // Types 5 and 6 go through the group call because two places must agree: the member's brain and
  // the group's own alarm state. The value is 0 in both, so the type alone picks 2 or 0.
  EvtAction alert{3, 5, 4, 0, 0, 0, 0};
  mission_SetGroupBehaviour(&alert);
  EXPECT_EQ(2, b->alertState);
  EXPECT_EQ(2, mission_Group(4)->alarmState);
  EvtAction calm{3, 6, 4, 0, 0, 0, 0};
  mission_SetGroupBehaviour(&calm);
  EXPECT_EQ(0, b->alertState);
  EXPECT_EQ(0, mission_Group(4)->alarmState);
}

TEST_F(Groups, AreaBehaviourTakesTheTeamInsideTheBox) {
  KitBmsMission m;
  m.markers = {area(2, -10, -10), area(2, 10, 10)};
  // All four share group 4, so only position and team can tell them apart: one inside, one on the
  // corner, one a unit too far along x, and one inside but on team 1.
  m.organics = {rec(5300, 0, 0, 4, 2), rec(5300, 10, 10, 4, 2), rec(5300, 11, 0, 4, 2), rec(5300, 0, 0, 4, 1)};
  addEvent(m, {}, {act(12, 2, 1, 19)}, EVT_F_START);
  ASSERT_TRUE(load(m));
  evt_RunStart();
  EXPECT_NE(0u, dcb_At(DCB_ORGANICS, 0)->brain->flags & AI_F_IGNORES_ALARMS);
  EXPECT_NE(0u, dcb_At(DCB_ORGANICS, 1)->brain->flags & AI_F_IGNORES_ALARMS);  // inclusive
  EXPECT_EQ(0u, dcb_At(DCB_ORGANICS, 2)->brain->flags & AI_F_IGNORES_ALARMS);
  EXPECT_EQ(0u, dcb_At(DCB_ORGANICS, 3)->brain->flags & AI_F_IGNORES_ALARMS);  // team 1
}

TEST_F(Groups, BoxTestsWantTwoCornersApart) {
  KitBmsMission m;
  m.markers = {rec(6013, 0, 0), rec(6013, 0, 10), rec(6013, 10, 10)};
  m.organics = {rec(5300, 0, 5, 3, 2)};
  ASSERT_TRUE(load(m));
  // The last two numbers name the corner markers. Markers 0 and 1 share x 0, so they span no area
  // and nobody can be inside.
  EvtTrigger sameX{0, 1, 10, 3, 0, 1};
  EXPECT_EQ(0, mission_GroupInBox(&sameX));
  // Markers 0 and 2 span 0 to 10 on both axes. The soldier at (0, 5) stands on the edge, which
  // counts as inside.
  EvtTrigger box{0, 1, 10, 3, 0, 2};
  EXPECT_EQ(1, mission_GroupInBox(&box));
  EvtTrigger group0{0, 1, 10, 0, 0, 2};
  EXPECT_EQ(0, mission_GroupInBox(&group0));
  EvtTrigger freeMarker{0, 1, 10, 3, 0, 7};
  EXPECT_EQ(0, mission_GroupInBox(&freeMarker));
  dcb_At(DCB_ORGANICS, 0)->z = 5 << 16;
  box.flags = EVT_T_AREA_HEIGHT;  // both corners at z 0: the soldier is above the box
  EXPECT_EQ(0, mission_GroupInBox(&box));
}

TEST_F(Groups, DestroyingSetsHealthToMinusFiftyAndThinks) {
  KitBmsMission m;
  m.organics = {rec(5300, 0, 0, 3, 2), rec(5300, 0, 0, 4, 2)};
  ASSERT_TRUE(load(m));
  // The health before does not matter: even 30000 ends at -50.
  dcb_At(DCB_ORGANICS, 0)->health = 30000;
  dcb_DestroyGroup(3);
  EXPECT_EQ(-50, dcb_At(DCB_ORGANICS, 0)->health);
  EXPECT_EQ(40, dcb_At(DCB_ORGANICS, 1)->health);
  dcb_DestroyGroup(0);
  dcb_DestroyGroup(64);
  EXPECT_EQ(40, dcb_At(DCB_ORGANICS, 1)->health);
}

TEST_F(Groups, RemovingFreesWithoutTheServer) {
  KitBmsMission m;
  m.organics = {rec(5300, 0, 0, 3, 2)};
  m.decorations = {rec(2000, 0, 0, 3)};
  ASSERT_TRUE(load(m));
  // Removal covers both object lists, and an itemIndex of 0 shows that the entry is free.
  mission_RemoveGroup(3);
  EXPECT_EQ(0, dcb_At(DCB_ORGANICS, 0)->itemIndex);
  EXPECT_EQ(0, dcb_At(DCB_DECORATIONS, 0)->itemIndex);
}

TEST_F(Groups, InsertionMovesTheMarkersGroup) {
  KitBmsMission m;
  KitBmsRecord ins = rec(6088, 40, 50, 3);
  ins.pathPoint = 2;
  ins.heading = 90;
  // Both markers belong to group 3, but only the second is given path point 2, so the number
  // passed with the group decides which one is used.
  m.markers = {rec(6088, 1, 1, 3), ins};
  m.organics = {rec(5300, 0, 0, 3, 2), rec(5300, 0, 0, 4, 2)};
  ASSERT_TRUE(load(m));
  mission_MoveGroupToInsertion(3, 2);
  EXPECT_EQ(40 << 16, dcb_At(DCB_ORGANICS, 0)->x);
  EXPECT_EQ(50 << 16, dcb_At(DCB_ORGANICS, 0)->y);
  EXPECT_EQ(dcb_At(DCB_MARKERS, 1)->heading, dcb_At(DCB_ORGANICS, 0)->heading);
  EXPECT_EQ(0, dcb_At(DCB_ORGANICS, 1)->x);
}

TEST_F(Groups, CarryingDroppingAndReturning) {
  KitBmsMission m;
  m.organics = {rec(5300, 10, 20, 3, 2)};
  m.items = {rec(2000, 0, 0, 6)};
  ASSERT_TRUE(load(m));
  DCB* s = dcb_At(DCB_ORGANICS, 0);
  DCB* box = dcb_At(DCB_ITEMS, 0);
  dcb_PickUp(s, box);
  EXPECT_NE(0u, box->flags & DCB_F_OUT_OF_WORLD);
  EXPECT_EQ(1, mission_GroupCarries(3, 6));
  EXPECT_EQ(0, mission_GroupCarries(0, 6));
  EXPECT_EQ(0, mission_GroupCarries(3, 0));
  // A dead carrier leaves it where it fell, on the ground.
  s->flags |= DCB_F_DESTROYED;
  // The quarter turn would show up if the box were put down in front of the carrier; it must land
  // exactly at his x and y.
  s->heading = 0x40000000;
  dcb_DropCarried(s);
  EXPECT_EQ(0u, box->flags & DCB_F_OUT_OF_WORLD);
  EXPECT_EQ(s->x, box->x);
  EXPECT_EQ(s->y, box->y);
  EXPECT_EQ(terr_GroundHeight(s->x, s->y), box->z);
  EXPECT_EQ(0, mission_GroupCarries(3, 6));
  // Put back at its start.
  EXPECT_EQ(0, dcb_ReturnToStart(s));
  // One 65536th of a unit already counts as moved, while at the exact start the call above
  // returned 0. The hook hands back the position he left, (10 << 16) + 1.
  s->x += 1;
  int32_t ox = 0, oy = 0, oz = 0;
  EXPECT_EQ(1, group_ReturnToStartHook(s, &ox, &oy, &oz));
  EXPECT_EQ((10 << 16) + 1, ox);
  EXPECT_EQ(10 << 16, s->x);
  EXPECT_NE(0u, s->flags & DCB_F_PLACED);
  EXPECT_EQ(0, dcb_ReturnToStart(box));  // no AI record
}

// The local player's ray runs below its view by the sight's zero: weapon 6
// (choice 9) at setting 10 lowers it by 175 steps of 65536, about 1.68 below
// the eye at 100. A mate 100 ahead is found where the ray passes him.
TEST_F(Groups, TheLocalPlayersRayIsLoweredByItsZero) {
  KitBmsMission m;
  m.organics = {rec(5300, 0, 0, 1, 1), rec(5300, 100, 0, 1, 1)};
  ASSERT_TRUE(load(m));
  wpn_Reset();
  player_Reset();
  DCB* me = dcb_At(DCB_ORGANICS, 0);
  DCB* mate = dcb_At(DCB_ORGANICS, 1);
  me->heading = me->pitch = 0;
  constexpr int32_t kEye = 0xC000, kDrop = 0x1AD8E;  // 0.75; 100 x tan(175 / 65536 of a turn)
  struct Row {
    bool local;
    int32_t slot, zero, mateBelowEye;
    bool found;
  };
  const Row rows[] = {
      {true, 3, 0, 0, true},        // setting 0 lowers nothing
      {true, 3, 10, 0, false},      // passes under him
      {true, 3, 10, kDrop, true},   // and finds him lower down
      {true, 6, 10, 0, true},       // slot 6 keeps no zero
      {false, 3, 10, 0, true},      // another soldier's ray is its view
      {false, 3, 10, kDrop, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.slot << " zero " << r.zero << " below " << r.mateBelowEye);
    // With no local soldier set, the same record stands for another soldier, whose ray must follow
    // the plain view.
    obj_SetLocalSoldier(r.local ? me : nullptr);
    PlayerState* ps = player_State();
    ps->slots[3] = ps->slots[6] = 6;
    ps->currentSlot = r.slot;
    for (int32_t& z : ps->zeroSetting) z = r.zero;
    // The mate is placed relative to the eye: 0 puts him level with it, kDrop about 1.68 lower.
    // The heights are far enough apart that a ray finding him at one misses him at the other.
    mate->z = me->z + kEye - r.mateBelowEye;
    EXPECT_EQ(r.found ? mate : nullptr, dcb_FindAlongRay(me, 200 << 16, 0x8000));
    // This overload is given the eye height, where the first works it out from the soldier. Both
    // must apply the same lowering.
    if (r.local) {  // the camera's form, from the eye
      EXPECT_EQ(r.found ? mate : nullptr, dcb_FindAlongRay(me->x, me->y, me->z + kEye, 0, 0, 200 << 16, 0x8000));
    }
  }
  // The local soldier is shared state and would otherwise still point at this test's object.
  obj_SetLocalSoldier(nullptr);
  player_Reset();
}

}  // namespace
}  // namespace worldtest
