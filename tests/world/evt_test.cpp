// Mission events: trigger chains, delays and re-arming, the staggered
// phase, start and end events, area preparation, the load toggle and the
// checks of hostile arguments.
#include "world/evt.h"

#include "world/ai.h"
#include "world/group.h"
#include "script_fixture.h"

namespace worldtest {
namespace {

using Events = ScriptTest;

TEST_F(Events, TriggersCombineStrictlyLeftToRight) {
  // group 3 dead (OR), mission flag 2 (AND), event 5 fired: ((dead OR flag) AND fired).
  struct Case {
    bool dead, flag, fired, expected;
  };
  // The row with only the group dead tells the orders apart: (true OR false) AND false is false,
  // while an AND that binds tighter would give true.
  const Case cases[] = {
      {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
      {true, true, false, false},   {false, false, true, false}, {true, false, true, true},
      {false, true, true, true},    {true, true, true, true},
  };
  for (const Case& c : cases) {
    KitBmsMission m;
    m.organics.push_back(rec(5300, 0, 0, 3, 2));
    // The join is stored on the left trigger of a pair: OR on the first links it to the second,
    // and no flag on the second means AND with the third.
    addEvent(m, {trig(1, 4, 3, 0, 0, EVT_T_OR), trig(3, 0, 2), trig(2, 0, 5)}, {});
    // The third trigger refers to event 5. It has to exist, because loading turns a trigger on an
    // unknown event into type 0.
    for (int i = 1; i <= 5; ++i) addEvent(m, {}, {});
    ASSERT_TRUE(load(m));
    mission_InitGroups();
    if (c.dead) {
      dcb_At(DCB_ORGANICS, 0)->flags |= DCB_F_DESTROYED;
      // The group trigger reads the group table, so the members are counted again after one is
      // marked destroyed.
      mission_CountGroups();
    }
    // Mission flag 2 is bit 2 of the word, hence the value 4.
    evt_SetMissionFlags(c.flag ? 4u : 0u);
    // Event 5 has no triggers, and an empty list holds, so one evaluation marks it as fired.
    if (c.fired) evt_Evaluate(5);
    EXPECT_EQ(c.expected, evt_TriggersHold(0)) << c.dead << c.flag << c.fired;
  }
}

TEST_F(Events, NegationAndXorAndAnEmptyList) {
  KitBmsMission m;
  addEvent(m, {}, {});
  addEvent(m, {trig(3, 0, 1, 0, 0, EVT_T_NEGATE)}, {});
  addEvent(m, {trig(3, 0, 0, 0, 0, EVT_T_XOR), trig(3, 0, 1)}, {});
  ASSERT_TRUE(load(m));
  EXPECT_TRUE(evt_TriggersHold(0));
  EXPECT_TRUE(evt_TriggersHold(1));
  EXPECT_FALSE(evt_TriggersHold(2));
  // Flag 0 alone is set, so the exclusive or of flags 0 and 1 becomes true.
  evt_SetMissionFlags(1);
  EXPECT_TRUE(evt_TriggersHold(2));
  // With both flags set the exclusive or is false again, and the negated test of flag 1 fails too.
  evt_SetMissionFlags(3);
  EXPECT_FALSE(evt_TriggersHold(1));
  EXPECT_FALSE(evt_TriggersHold(2));
}

TEST_F(Events, ADelayOf500RunsAtTheFourthEvaluationIfTheTriggersStillHold) {
  for (bool stillHolds : {true, false}) {
    KitBmsMission m;
    // Each evaluation takes 128 off the delay: after three there is 500 - 384 = 116 left, and the
    // fourth brings it below zero.
    addEvent(m, {trig(3, 0, 0)}, {act(14, 3)}, 0, 500);
    ASSERT_TRUE(load(m));
    evt_SetMissionFlags(1);
    evt_Evaluate(0);  // fires: the countdown starts
    // The mark is set when the countdown starts, before the action has run.
    EXPECT_EQ(1, evt_Event(0)->fired);
    for (int i = 1; i <= 3; ++i) {
      evt_Evaluate(0);
      EXPECT_EQ(0u, objective0()) << i;
    }
    // The triggers are tested again when the delay runs out, so clearing the flag now cancels the
    // action.
    if (!stillHolds) evt_SetMissionFlags(0);
    evt_Evaluate(0);
    // Action 14 with argument 3 sets bit 3 of the objective word, which is 8.
    EXPECT_EQ(stillHolds ? 8u : 0u, objective0());
    // A cancelled event loses its mark, so it can fire again later.
    EXPECT_EQ(stillHolds ? 1 : 0, evt_Event(0)->fired);  // not repeatable: stays fired when run
  }
}

TEST_F(Events, RearmZeroRunsAtEveryEvaluationWhileTheTriggersHold) {
  KitBmsMission m;
  addEvent(m, {trig(3, 0, 0)}, {act(6, 9)}, EVT_F_REPEATABLE, 0, 0);
  // Same trigger as the event above, but with a re-arm time of 300 in place of 0.
  addEvent(m, {trig(3, 0, 0)}, {act(6, 7)}, EVT_F_REPEATABLE, 0, 300);
  ASSERT_TRUE(load(m));
  evt_SetMissionFlags(1);
  for (int i = 0; i < 5; ++i) evt_Evaluate(0);
  EXPECT_EQ(std::vector<int32_t>(5, 9), texts());
  evt_SetMissionFlags(0);
  evt_Evaluate(0);
  // With the flag cleared the sixth evaluation adds no text, so re-arming does not bypass the
  // triggers.
  EXPECT_EQ(5u, texts().size());
  // Re-arm 300: runs, then 300 - 3 x 128 < 0 unmarks it at the third evaluation after.
  texts().clear();
  evt_SetMissionFlags(1);
  // The event runs at the first evaluation, is unmarked at the fourth and runs again at the fifth,
  // which makes two texts.
  for (int i = 0; i < 5; ++i) evt_Evaluate(1);
  EXPECT_EQ(std::vector<int32_t>({7, 7}), texts());
}

TEST_F(Events, NegativeDelaysCountAsNone) {
  KitBmsMission m;
  // The delay is -500 and the re-arm time -1. Both are taken as 0, so the event runs at each of
  // the two evaluations and is left unmarked.
  addEvent(m, {}, {act(6, 1)}, EVT_F_REPEATABLE, -500, -1);
  ASSERT_TRUE(load(m));
  evt_Evaluate(0);
  evt_Evaluate(0);
  EXPECT_EQ(std::vector<int32_t>({1, 1}), texts());
  EXPECT_EQ(0, evt_Event(0)->fired);
}

TEST_F(Events, TheStaggeredStepTakesEveryEighthOrdinaryEvent) {
  KitBmsMission m;
  // Each event shows its own index as a text, so the list of texts tells which events ran and in
  // what order.
  for (int i = 0; i < 18; ++i) addEvent(m, {}, {act(6, i)}, i == 8 ? EVT_F_START : 0);
  addEvent(m, {}, {act(6, 100)}, EVT_F_END);
  ASSERT_TRUE(load(m));
  // Phase 0 covers events 0, 8 and 16.
  evt_TickStaggered();
  EXPECT_EQ(std::vector<int32_t>({0, 16}), texts());  // 8 is a start event
  EXPECT_EQ(1, evt_Phase());
  // Seven more steps finish the round of eight, and the phase wraps to 0.
  for (int i = 1; i < 8; ++i) evt_TickStaggered();
  EXPECT_EQ(0, evt_Phase());
  // Events 0 to 17 without the start event 8 make 17. The end event, index 18, is also left out by
  // the staggered step.
  EXPECT_EQ(17u, texts().size());
  texts().clear();
  evt_RunStart();
  EXPECT_EQ(std::vector<int32_t>({8}), texts());
  evt_RunEnd();
  EXPECT_EQ(std::vector<int32_t>({8, 100}), texts());
}

TEST_F(Events, EndRoundActionsNameTheirWinners) {
  KitBmsMission m;
  addEvent(m, {}, {act(8), act(9), act(10)}, EVT_F_START);
  ASSERT_TRUE(load(m));
  evt_RunStart();
  // Action 8 names side 1 as the winner, 9 names side 2 and 10 names 0.
  EXPECT_EQ(std::vector<int32_t>({1, 2, 0}), winners());
}

TEST_F(Events, AreaTriggersNeedTwoMarkers) {
  KitBmsMission m;
  // Area 4 has markers 0 and 2, area 5 just marker 1, and area 6 markers 3 and 4. The markers of
  // an area need not be next to each other.
  m.markers = {area(4, 10, 10), area(5, 0, 0), area(4, 20, 30), area(6, 1, 1, 3), area(6, 9, 9)};
  m.organics.push_back(rec(5300, 15, 15, 3, 2));
  addEvent(m, {trig(1, 10, 3, 4)}, {});
  addEvent(m, {trig(1, 10, 3, 5)}, {});  // one marker: never true
  addEvent(m, {trig(1, 10, 3, 6)}, {});
  ASSERT_TRUE(load(m));
  // Loading replaces the area number in the trigger with the indices of its two markers, here 0
  // and 2.
  EXPECT_EQ(0, evt_Trigger(0)->b);
  EXPECT_EQ(2, evt_Trigger(0)->c);
  EXPECT_EQ(0u, evt_Trigger(0)->flags & EVT_T_AREA_HEIGHT);
  // An area with one marker has no box, so the trigger becomes type 0, which never holds.
  EXPECT_EQ(0, evt_Trigger(1)->type);
  // One marker of area 6 has a height, and that is enough to set the flag on the trigger.
  EXPECT_NE(0u, evt_Trigger(2)->flags & EVT_T_AREA_HEIGHT);
  // The person at (15, 15) is inside the box from (10, 10) to (20, 30).
  EXPECT_TRUE(evt_TriggersHold(0));
  EXPECT_FALSE(evt_TriggersHold(1));
  EXPECT_FALSE(evt_TriggersHold(2));  // outside the box of area 6
  EXPECT_NE(std::string::npos, errorLog().find("Mission trigger 1: area 5 has fewer than two markers"));
}

TEST_F(Events, AreaActionsStoreTheirBox) {
  KitBmsMission m;
  // The box has to span all three markers: x from -20 to 10 and y from -5 to 30. No single pair of
  // them gives all four limits.
  m.markers = {area(7, 10, -5), area(7, -20, 30), area(7, 0, 8)};
  addEvent(m, {}, {act(12, 7, 1, 5), act(13, 9, 1, 5)});
  ASSERT_TRUE(load(m));
  const EvtAction* a = evt_Action(0);
  // The limits are stored as 16.16 fixed point in the order lowest x, highest x, lowest y, highest
  // y.
  EXPECT_EQ(-20 << 16, a->a);
  EXPECT_EQ(10 << 16, a->w20);
  EXPECT_EQ(-5 << 16, a->w24);
  EXPECT_EQ(30 << 16, a->w28);
  // The second argument is kept; only the area number gives way to the box.
  EXPECT_EQ(1, a->b);
  // No marker has area 9, so the second action is turned into type 0.
  EXPECT_EQ(0, evt_Action(1)->type);
}

TEST_F(Events, TheLoadToggleReadsSetOnlyAfterARestartInPlace) {
  KitBmsMission m;
  addEvent(m, {trig(4, 0, 0)}, {});
  ASSERT_TRUE(load(m));
  EXPECT_FALSE(evt_TriggersHold(0));
  // The toggle lives outside the mission data, so a second load without a reset finds it set.
  ASSERT_TRUE(load(m));  // restart in place
  EXPECT_TRUE(evt_TriggersHold(0));
  evt_ResetToggle();  // a fresh mission start
  ASSERT_TRUE(load(m));
  EXPECT_FALSE(evt_TriggersHold(0));
}

TEST_F(Events, HostileArgumentsBecomeTypeZeroWithALogLine) {
  struct TCase {
    KitBmsTrigger t;
    const char* line;
  };
  // Group numbers, bits and words are tried at their first illegal value or below zero. The
  // mission has a single event, so event 1 does not exist.
  const TCase triggers[] = {
      {trig(1, 5, 64), "Mission trigger 0 (type 1.5): bad group"},
      {trig(1, 5, -1), "Mission trigger 0 (type 1.5): bad group"},
      {trig(1, 1, 3, 64), "Mission trigger 0 (type 1.1): bad bit"},
      {trig(1, 13, 3, -1), "Mission trigger 0 (type 1.13): bad bit"},
      {trig(1, 7, 3, 128, 0), "Mission trigger 0 (type 1.7): bad word"},
      {trig(1, 7, 3, 5, 32), "Mission trigger 0 (type 1.7): bad bit"},
      {trig(1, 11, 3, 99), "Mission trigger 0 (type 1.11): bad group"},
      {trig(2, 0, 1), "Mission trigger 0 (type 2.0): bad event"},
      {trig(3, 0, 32), "Mission trigger 0 (type 3.0): bad flag bit"},
      {trig(3, 0, -2147483647 - 1), "Mission trigger 0 (type 3.0): bad flag bit"},
  };
  for (const TCase& c : triggers) {
    // The log is switched off, deleted and opened again, so a line from an earlier case cannot
    // satisfy the search.
    util_ErrorLogEnable(0);
    std::remove(UTIL_ERRORLOG_NAME);
    util_ErrorLogEnable(1);
    KitBmsMission m;
    addEvent(m, {c.t}, {act(6, 1)});
    ASSERT_TRUE(load(m));
    EXPECT_EQ(0, evt_Trigger(0)->type) << c.line;
    EXPECT_NE(std::string::npos, errorLog().find(c.line)) << c.line;
    // A type 0 trigger does not hold, so the event must not show its text.
    evt_Evaluate(0);
    EXPECT_TRUE(texts().empty());
  }
  struct ACase {
    KitBmsAction a;
    const char* line;
  };
  const ACase actions[] = {
      {act(1, 64, 1), "Mission action 0 (type 1): bad group"},
      {act(1, 3, 128), "Mission action 0 (type 1): bad path"},
      {act(1, 3, -1), "Mission action 0 (type 1): bad path"},
      {act(2, -5), "Mission action 0 (type 2): bad group"},
      {act(3, 3, 0, 20), "Mission action 0 (type 3): bad value"},
      {act(3, 3, 11, 1), "Mission action 0 (type 3): bad value"},
      {act(3, 3, -1, 1), "Mission action 0 (type 3): bad value"},
      {act(4, 64), "Mission action 0 (type 4): bad group"},
      {act(5, 32, 1), "Mission action 0 (type 5): bad bit"},
      {act(11, 99, 36), "Mission action 0 (type 11): bad group"},
      {act(12, 1, 0, -1), "Mission action 0 (type 12): bad value"},
      {act(14, 32), "Mission action 0 (type 14): bad bit"},
      {act(15, -1), "Mission action 0 (type 15): bad bit"},
      {act(16, 3, 5), "Mission action 0 (type 16): bad team"},
      {act(17, 3, 64), "Mission action 0 (type 17): bad group"},
      {act(18, 70, 1), "Mission action 0 (type 18): bad group"},
      {act(13, 42, 1, 5), "Mission action 0: area 42 has no marker"},
  };
  for (const ACase& c : actions) {
    util_ErrorLogEnable(0);
    std::remove(UTIL_ERRORLOG_NAME);
    util_ErrorLogEnable(1);
    KitBmsMission m;
    // Group 3 has a member, so the cases that name it are refused for their other argument.
    m.organics.push_back(rec(5300, 0, 0, 3, 2));
    // As a start event the action is reached by evt_RunStart below.
    addEvent(m, {}, {c.a}, EVT_F_START);
    ASSERT_TRUE(load(m));
    EXPECT_EQ(0, evt_Action(0)->type) << c.line;
    EXPECT_NE(std::string::npos, errorLog().find(c.line)) << c.line;
    mission_InitGroups();
    evt_RunStart();  // does nothing
    // Neither the objective word nor the mission flags may change, whichever word the action was
    // aimed at.
    EXPECT_EQ(0u, objective0());
    EXPECT_EQ(0u, evt_MissionFlags());
  }
}

TEST_F(Events, GroupBitsAreCheckedAndClearedWithTheWorld) {
  // Bit 63 and group 63 are the highest legal values; the calls with 64 must be ignored.
  evt_SetGroupBitA(3, 63);
  evt_SetGroupBitB(63, 0);
  evt_SetGroupBitC(64, 0);
  evt_SetGroupBitA(3, 64);
  evt_SetGroupBitD(2, 127, 31);
  evt_SetGroupBitD(2, 128, 0);
  evt_SetGroupBitD(2, 0, 32);
  EXPECT_TRUE(evt_GroupBitA(3, 63));
  EXPECT_TRUE(evt_GroupBitB(63, 0));
  EXPECT_FALSE(evt_GroupBitC(64, 0));
  EXPECT_TRUE(evt_GroupBitD(2, 127, 31));
  // Bit 32 must not wrap round to bit 0 of the same word.
  EXPECT_FALSE(evt_GroupBitD(2, 0, 0));
  evt_SetMissionFlag(5, 1);
  mission_ClearWorld();
  EXPECT_FALSE(evt_GroupBitA(3, 63));
  EXPECT_FALSE(evt_GroupBitD(2, 127, 31));
  // Flag 5 is bit 5, so the word is 32 after the world has been cleared.
  EXPECT_EQ(32u, evt_MissionFlags());  // the flag word outlives the world
  // Out of range and ignored. If the shift wrapped, flag 0 would be set and the word would end as
  // 1, not 0.
  evt_SetMissionFlag(32, 1);
  evt_SetMissionFlag(5, 0);
  EXPECT_EQ(0u, evt_MissionFlags());
}

TEST_F(Events, GroupTriggersReadTheGroupTable) {
  KitBmsMission m;
  // Three members in group 4. The limits of 2 in the triggers then change their answers once two
  // of them are lost.
  m.organics = {rec(5300, 0, 0, 4, 2), rec(5300, 1, 0, 4, 2), rec(5300, 2, 0, 4, 2)};
  addEvent(m, {trig(1, 6, 4, 2)}, {});   // lost at least 2
  addEvent(m, {trig(1, 9, 4)}, {});      // lost none
  addEvent(m, {trig(1, 12, 4, 2)}, {});  // at least 2 living
  addEvent(m, {trig(1, 3, 4)}, {});      // alarmed
  addEvent(m, {trig(1, 5, 4)}, {});      // has living members
  ASSERT_TRUE(load(m));
  mission_InitGroups();
  EXPECT_FALSE(evt_TriggersHold(0));
  EXPECT_TRUE(evt_TriggersHold(1));
  EXPECT_TRUE(evt_TriggersHold(2));
  EXPECT_FALSE(evt_TriggersHold(3));
  mission_SetGroupAlert(4);
  EXPECT_TRUE(evt_TriggersHold(3));
  dcb_At(DCB_ORGANICS, 0)->flags |= DCB_F_DESTROYED;
  // Two of three are now destroyed: two lost, one living. After the recount the first trigger
  // holds, the second and third do not, and the last still does.
  dcb_At(DCB_ORGANICS, 1)->flags |= DCB_F_DESTROYED;
  mission_CountGroups();
  EXPECT_TRUE(evt_TriggersHold(0));
  EXPECT_FALSE(evt_TriggersHold(1));
  EXPECT_FALSE(evt_TriggersHold(2));
  EXPECT_TRUE(evt_TriggersHold(4));
}

}  // namespace
}  // namespace worldtest

namespace worldtest {
namespace {

// An outside writer of the events section: Python's struct with the record
// layouts, byte for byte the kit's.
TEST_F(Events, PythonStructWritesTheKitsEventsSection) {
  KitBmsMission m;
  // Negative numbers, the largest 16-bit value and joined flags are used so that a wrong width,
  // sign or field order shows in the bytes.
  addEvent(m, {trig(1, 10, 3, 4, 5, EVT_T_OR | EVT_T_NEGATE), trig(3, 0, -7)}, {act(12, 7, -1, 19)},
           EVT_F_REPEATABLE | EVT_F_END, -500, 32767);
  addEvent(m, {}, {act(8), act(6, 1)}, EVT_F_START, 0, 0);
  // These three words fill the end of the first action record, which is zero in the other two.
  m.actions[0].more[0] = 11;
  m.actions[0].more[1] = -12;
  m.actions[0].more[2] = 13;
  std::vector<uint8_t> image;
  std::string err;
  KitBmsLayout layout;
  ASSERT_TRUE(kit_BmsBuild(m, &image, &err, &layout)) << err;
  // The events section is the last one in the image, so it runs from its offset to the end.
  const std::vector<uint8_t> kit(image.begin() + long(layout.events), image.end());
  // The < in each format means little-endian with no automatic padding, so each gap is written out
  // as x. The sizes are 24 bytes for an event and 32 for a trigger or an action. The second event
  // points to trigger 2 and action 1, just after those of the first.
  const char* script =
      "import struct,sys\n"
      "ev=[(5,0,0,0,32767,0,-500,0,2,1),(2,2,1,0,0,0,0,0,0,2)]\n"
      "tr=[(3,1,10,3,4,5),(0,3,0,-7,0,0)]\n"
      "ac=[(0,12,19,7,-1),(0,8,0,0,0),(0,6,0,1,0)]\n"
      "out=struct.pack('<3i',len(ev),len(tr),len(ac))\n"
      "out+=b''.join(struct.pack('<B3xiihhhhBBbx',*e) for e in ev)\n"
      "out+=b''.join(struct.pack('<6i8x',*t) for t in tr)\n"
      "a=[struct.pack('<5i12x',*x) for x in ac]\n"
      "a[0]=a[0][:20]+struct.pack('<3i',11,-12,13)\n"
      "out+=b''.join(a)\n"
      "open('events.bin','wb').write(out)\n";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before Python starts.
  std::ofstream("events.py") << script;
  ASSERT_EQ(0, std::system("/usr/bin/python3 events.py"));
  std::ifstream in("events.bin", std::ios::binary);
  const std::vector<uint8_t> py((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kit, py);
}

}  // namespace
}  // namespace worldtest
