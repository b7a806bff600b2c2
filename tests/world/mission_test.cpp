// The mission world file: the checks of the whole file, the world fill, the
// record conversions and filters, the header and preview readers.
#include "world/mission.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/bytes.h"
#include "core/session.h"
#include "core/strtbl.h"
#include "platform/plat.h"
#include "render/modelbin.h"
#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/strtbl.h"
#include "world/ai.h"
#include "world_fixture.h"
#include "tests/common/test_dir.h"

namespace worldtest {
namespace {

// Builds the file image through the kit. A failed build is only a non-fatal expectation, so the
// test carries on with whatever bytes came back. The optional layout receives the section offsets,
// which the damage and probe tests below use to patch single fields of a good file.
std::vector<uint8_t> build(const KitBmsMission& m, KitBmsLayout* layout = nullptr) {
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(kit_BmsBuild(m, &out, &err, layout)) << err;
  return out;
}

// Each test gets a fresh session, item list and text table, then runs a kit-built mission through
// load() and reads the world tables back. The order in SetUp matters: the definitions are written
// to items.def, loaded with the same key, and only then bound by obj_BindItems.
struct Missions : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    session_Reset();
    modelbin_Reset();
    modelbin_SetWorldVariant(0);
    plat_HeadlessClearBoxes();
    auto item = [](const char* name, int32_t id, const char* type, std::vector<std::string> attrib = {}) {
      KitItem it;
      it.name = name;
      it.id = id;
      it.type = type;
      it.attrib = std::move(attrib);
      return it;
    };
    // Records in the tests refer to these ids. 5300 carries aidata, so its records get a brain;
    // 4001 carries 4Team for the team filter; 2000 is the plain entry used as the unfiltered
    // neighbour. 9999 is left out on purpose of this list, so a record naming it has no
    // definition.
    std::vector<KitItem> items = {
        item("placeholder", 1, ""),          item("soldier", 5300, "person", {"aidata"}),
        item("waypoint", 6005, "marker"),    item("hill", 6006, "marker"),
        item("speed marker", 6013, "marker"), item("map centre", 6038, "marker"),
        item("crate", 2000, "decoration"),   item("flag", 4001, "object", {"4Team"}),
    };
    // Entry 1 is the soldier. Its hp of 40 is the health the sample test expects on the loaded
    // organic.
    items[1].aiFunction = "org0";
    items[1].hp = {40};
    std::string err;
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, true, UTIL_DEF_KEY, &err)) << err;
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
    obj_BindItems();
    // The number in a key is what a record refers to: name number 7 finds STRNAME007 and waypoint
    // name 2 finds STRWPNAME002. Other numbers have no text, which gives an empty name.
    std::vector<uint8_t> image;
    ASSERT_TRUE(kit_StrtblBuild({{"PeopleNames", {{"STRNAME007", "Sergeant Longname Junior"}}},
                                 {"WPNames", {{"STRWPNAME002", "Alpha point"}}}},
                                &image, &err))
        << err;
    // The image vector ends with SetUp, but the table is used by every load in the test, so it is
    // copied into a block of its own that TearDown hands to strtbl_Free. Relocation then works on
    // that copy in place.
    void* block = mem_GetMemEx(image.size(), 4, 0, "mission texts");
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    table_ = static_cast<StringTable*>(block);
    ASSERT_EQ(0, strtbl_Relocate(table_, image.size()));
  }
  // Takes things down in reverse: the world that was filled with the table's help goes first, then
  // the table, and the base fixture last.
  void TearDown() override {
    mission_ClearWorld();
    strtbl_Free(table_);
    WorldTest::TearDown();
  }
  // Returns the loader's own result, 1 for a file taken and 0 for one refused. The image only has
  // to live for the call, as the tests pass temporaries.
  int load(const std::vector<uint8_t>& image) {
    return mission_LoadWorldMemory(image.data(), image.size(), table_);
  }
  StringTable* table_ = nullptr;
};

TEST_F(Missions, LoadsTheSampleIntoTheWorldTables) {
  KitBmsMission m = kit_BmsSample("island");
  m.worldVariant = 2;
  m.unlockMask = 0x30;
  m.gameTypeMask = 0x01000000;
  ASSERT_EQ(1, load(build(m)));
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
  const MissionHeader* h = mission_Header();
  EXPECT_STREQ(h->name, "Sample Patrol");
  EXPECT_STREQ(h->terrain, "island");
  EXPECT_STREQ(h->dialogue, "sample.dlg");
  EXPECT_STREQ(h->mapPicture, "sample");
  EXPECT_STREQ(h->briefing, "Walk the patrol route and keep the hill.");
  EXPECT_EQ(h->unlockMask, 0x30u);
  EXPECT_EQ(h->gameTypeMask, 0x01000000u);
  EXPECT_EQ(h->defaultGear[0], 5);
  EXPECT_EQ(h->defaultGear[1], 10);
  // The variant is not just kept in the header: the load also hands it to the model code, which
  // SetUp had put at 0.
  EXPECT_EQ(modelbin_WorldVariant(), 2);

  EXPECT_EQ(dcb_Count(DCB_ORGANICS), 2);
  EXPECT_EQ(dcb_Count(DCB_MARKERS), 4);
  EXPECT_EQ(dcb_Count(DCB_DECORATIONS), 1);
  const DCB* s = dcb_At(DCB_ORGANICS, 1);
  ASSERT_NE(s->itemIndex, 0);
  EXPECT_EQ(s->def->id, 5300);
  EXPECT_EQ(s->serial, 101u);
  EXPECT_EQ(s->x, 4 << 16);
  EXPECT_EQ(s->heading, 0u);
  EXPECT_EQ(s->team, 2);
  EXPECT_EQ(s->group, 2);
  EXPECT_EQ(s->mapIcon, 5);
  EXPECT_EQ(s->health, 40);
  // First thinks spread by 11 a record: the decoration 0, the markers 11..44, then 55 and 66 % 60.
  EXPECT_EQ(dcb_At(DCB_ORGANICS, 0)->countdown, 55);
  EXPECT_EQ(s->countdown, 6);
  ASSERT_NE(s->brain, nullptr);
  const AIBrain* b = s->brain;
  EXPECT_EQ(b->pathMode, 1);
  EXPECT_EQ(b->path, 1);
  EXPECT_EQ(b->pathPoint, 0);
  // Factors are 16.16, so 0x10000 is 1.0, and ranges are whole units shifted by 16. Times come out
  // at 62 to the second: 310 is 5 * 62, 18600 is 300 * 62 and 3720 is 60 * 62. The view angle
  // counts 65536 to a full turn and the dodge angle 256, so 0x8000 is 180 degrees and 32 is 45.
  EXPECT_EQ(b->aimScale, 0x10000);
  EXPECT_EQ(b->engage, 0x10000);
  EXPECT_EQ(b->closeRange, 16 << 16);
  EXPECT_EQ(b->sightRange, 1024 << 16);
  EXPECT_EQ(b->viewAngle, 0x8000);
  EXPECT_EQ(b->timerA, 310);
  EXPECT_EQ(b->forgetTime, 18600);
  EXPECT_EQ(b->fireMemory, 3720);
  EXPECT_EQ(b->dodgeAngle, 32);
  // The brain keeps the record's position as its start, the same 4.0 that the object's x holds.
  EXPECT_EQ(b->start[0], 4 << 16);

  const DCB* wp = dcb_At(DCB_MARKERS, 1);
  EXPECT_STREQ(wp->name, "Alpha point");
  EXPECT_EQ(wp->sequence, 2);
  EXPECT_EQ(wp->speed, 0x8000);
  EXPECT_EQ(dcb_At(DCB_MARKERS, 0)->name[0], 0);  // no text for its number
  ASSERT_NE(mission_Path(1), nullptr);
  EXPECT_EQ(mission_Path(1)->count, 3);
  EXPECT_EQ(mission_Path(1)->points[2], 2);
  // Path numbers run from 0 to 127; the first one past the end gives null, not a neighbouring
  // path.
  EXPECT_EQ(mission_Path(128), nullptr);
  EXPECT_STREQ(mission_Name(0), "patrol");
  int32_t e, t, a;
  mission_EventCounts(&e, &t, &a);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(a, 1);
  size_t sectionSize = 0;
  const uint8_t* section = mission_EventSection(&sectionSize);
  ASSERT_NE(section, nullptr);
  // The section begins with three 32-bit counts (12 bytes), then holds one event of 24 bytes, one
  // trigger of 32 and one action of 32, 100 bytes in all. The second count is therefore at offset
  // 4 and the first event at offset 12.
  EXPECT_EQ(sectionSize, 12u + 24 + 32 + 32);
  EXPECT_EQ(rd_s32le(section + 4), 1);
  MissionEvent ev;
  mission_DecodeEvent(section + 12, &ev);
  EXPECT_EQ(ev.flags, 0x02);
  EXPECT_EQ(ev.actionCount, 1);

  // A second load starts the first-think spread again.
  ASSERT_EQ(1, load(build(m)));
  EXPECT_EQ(dcb_At(DCB_ORGANICS, 1)->countdown, 6);
}

TEST_F(Missions, RecordValuesBecomeAnglesTimesAndFactors) {
  struct Case {
    int16_t heading, pitch, view;
    uint32_t wantHeading, wantPitch;
    int32_t wantView;
  };
  // Headings turn the other way and start a quarter turn off: the result is 90 minus the file's
  // degrees, with the full turn spread over 32 bits. So 90 gives 0, 0 gives 0x40000000, and 180
  // gives -90, which wraps to 0xC0000000. Pitch keeps its sign: -30 * 65536 / 360 is -5461.3, cut
  // to -5461 and shifted up by 16. The view angle is in 65536ths of a turn, so 1 degree is 182.
  const Case cases[] = {
      {90, 0, 90, 0u, 0u, 16384},
      {0, 45, 180, 0x40000000u, 0x20000000u, 32768},
      {180, -30, 1, 0xC0000000u, uint32_t(-5461) << 16, 182},
      {-90, 90, 360, 0x80000000u, 0x40000000u, 65536},
  };
  for (const Case& c : cases) {
    KitBmsMission m;
    m.terrain = "t";
    KitBmsRecord r;
    r.itemId = 5300;
    r.heading = c.heading;
    r.pitch = c.pitch;
    r.viewAngle = c.view;
    // Three percentages, converted in two ways. Accuracy is inverted into a scale, 100 / 50 = 2.0
    // or 0x20000, so a better shot gets a smaller value. The other two are plain fractions: 30 is
    // 0.3 * 65536 = 19660.8, cut to 0x4CCC, and 250 is 2.5 or 0x28000.
    r.aimAccuracy = 50;
    r.engageChance = 30;
    r.factor3 = 250;
    r.closeRange = 3;
    r.sightRange = 200;
    // Seconds become ticks by a factor of 62: 2 gives 124, 10 gives 620 and 4 gives 248. A
    // negative time is kept as such, -1 giving -62. This record does not set timerB, which is
    // expected at 310, or 5 seconds.
    r.timerA = 2;
    r.timerC = -1;
    r.forgetTime = 10;
    r.fireMemory = 4;
    // 90 degrees in 256ths of a turn is 64.
    r.dodgeAngle = 90;
    r.weapon = 10;
    r.alertState = 2;
    r.flags = MREC_DODGE_LEFT | MREC_SILENT | MREC_IGNORES_ALARMS;
    m.organics.push_back(r);
    ASSERT_EQ(1, load(build(m))) << c.heading;
    const DCB* d = dcb_At(DCB_ORGANICS, 0);
    EXPECT_EQ(d->heading, c.wantHeading) << c.heading;
    EXPECT_EQ(d->pitch, c.wantPitch) << c.pitch;
    const AIBrain* b = d->brain;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->viewAngle, c.wantView) << c.view;
    EXPECT_EQ(b->aimScale, 0x20000);
    EXPECT_EQ(b->engage, 0x4CCC);
    EXPECT_EQ(b->factor3, 0x28000);
    EXPECT_EQ(b->closeRange, 3 << 16);
    EXPECT_EQ(b->sightRange, 200 << 16);
    EXPECT_EQ(b->timerA, 124);
    EXPECT_EQ(b->timerB, 310);
    EXPECT_EQ(b->timerC, -62);
    EXPECT_EQ(b->forgetTime, 620);
    EXPECT_EQ(b->fireMemory, 248);
    EXPECT_EQ(b->dodgeAngle, 64);
    EXPECT_EQ(b->weapon, 10);
    EXPECT_EQ(b->alertState, 2);
    // Compared for equality, so a flag that the record did not ask for would fail here as well as
    // a missing one.
    EXPECT_EQ(b->flags, AI_F_DODGE_LEFT | AI_F_SILENT | AI_F_IGNORES_ALARMS);
    EXPECT_EQ(b->pathMode, 0);
  }
}

TEST_F(Missions, NightMissionsLowerHighEngageFactors) {
  KitBmsMission m;
  m.terrain = "t";
  m.flags = MISSION_F_NIGHT;
  // One organic for each side of the 0.3 limit, and one at the top. The night cut is 0x2666, about
  // 0.15, and is taken from values above the limit without a floor: 31 percent is 0x4F5C and drops
  // to about 0.16, below the 0.3 that the 30 percent record keeps.
  for (int32_t chance : {30, 31, 100}) {
    KitBmsRecord r;
    r.itemId = 5300;
    r.engageChance = chance;
    m.organics.push_back(r);
  }
  ASSERT_EQ(1, load(build(m)));
  EXPECT_EQ(dcb_At(DCB_ORGANICS, 0)->brain->engage, 0x4CCC);           // not above 0.3
  EXPECT_EQ(dcb_At(DCB_ORGANICS, 1)->brain->engage, 0x4F5C - 0x2666);
  EXPECT_EQ(dcb_At(DCB_ORGANICS, 2)->brain->engage, 0x10000 - 0x2666);
}

TEST_F(Missions, MarkerParametersAndNames) {
  KitBmsMission m;
  m.terrain = "t";
  KitBmsRecord wp;
  wp.itemId = 6005;
  wp.nameNumber = 7;  // replaced by the waypoint name
  // For a waypoint parameter A is a speed in whole units, 3 giving 3 << 16, and parameter B picks
  // the name from WPNames. That name wins over name number 7, which would have given the
  // sergeant's.
  wp.paramA = 3;
  wp.paramB = 2;
  KitBmsRecord hill;
  hill.itemId = 6006;
  // Parameter B becomes the sequence number. Parameter A is not set, and the speed is then
  // expected at 1.0.
  hill.paramB = 9;
  KitBmsRecord fast;
  fast.itemId = 6013;
  // This marker takes its speed from the field that holds the first path point in other records,
  // and takes it unshifted: 120 stays 120, not 120 << 16.
  fast.pathPoint = 120;  // marker parameter C
  KitBmsRecord named;
  named.itemId = 6038;
  named.nameNumber = 7;
  m.markers = {wp, hill, fast, named};
  ASSERT_EQ(1, load(build(m)));
  EXPECT_STREQ(dcb_At(DCB_MARKERS, 0)->name, "Alpha point");
  EXPECT_EQ(dcb_At(DCB_MARKERS, 0)->speed, 3 << 16);
  EXPECT_EQ(dcb_At(DCB_MARKERS, 1)->speed, 0x10000);
  EXPECT_EQ(dcb_At(DCB_MARKERS, 1)->sequence, 9);
  EXPECT_EQ(dcb_At(DCB_MARKERS, 2)->speed, 120);
  EXPECT_STREQ(dcb_At(DCB_MARKERS, 3)->name, "Sergeant Longna");  // cut to 15
}

// A record that the session rules out must leave its slot empty while the count still covers it.
// Were later records moved down, slot numbers would no longer match record numbers, and paths
// refer to markers by number.
TEST_F(Missions, FiltersLeaveSlotsFreeAndCountsWhole) {
  struct Case {
    const char* what;
    uint32_t flags;
    int8_t team, minPlayers, maxPlayers;
    uint32_t item;
    int32_t multiplayer, maxPlayersSetting, gameType, numTeams;
    bool dedicated, kept;
  };
  // Both player bounds are inclusive, so a limit of 4 passes "at least 4". In single player a
  // minimum drops the record while a maximum has no effect. The dedicated rows pin the session's
  // limit from both sides: a setting of 16 becomes 17, since at most 17 is kept and at most 16
  // dropped, and at least 17 is kept and at least 18 dropped. In co-op, game type 0, a setting of
  // 8 stays 8.
  const Case cases[] = {
      {"single only, multiplayer", MREC_SINGLE_ONLY, 0, 0, 0, 5300, 1, 8, 1, 2, false, false},
      {"single only, single", MREC_SINGLE_ONLY, 0, 0, 0, 5300, 0, 8, 0, 2, false, true},
      {"multi only, single", MREC_MULTI_ONLY, 0, 0, 0, 5300, 0, 8, 0, 2, false, false},
      {"at least 4, limit 3", MREC_MIN_PLAYERS, 0, 4, 0, 5300, 1, 3, 1, 2, false, false},
      {"at least 4, limit 4", MREC_MIN_PLAYERS, 0, 4, 0, 5300, 1, 4, 1, 2, false, true},
      {"at least 4, single", MREC_MIN_PLAYERS, 0, 4, 0, 5300, 0, 8, 0, 2, false, false},
      {"at most 4, limit 5", MREC_MAX_PLAYERS, 0, 0, 4, 5300, 1, 5, 1, 2, false, false},
      {"at most 4, single", MREC_MAX_PLAYERS, 0, 0, 4, 5300, 0, 8, 0, 2, false, true},
      {"team 3, two teams", 0, 3, 0, 0, 5300, 1, 8, 2, 2, false, false},
      {"team 4, four teams", 0, 4, 0, 0, 5300, 1, 8, 2, 4, false, true},
      {"4team, type 2 of four", 0, 0, 0, 0, 4001, 1, 8, 2, 4, false, true},
      {"4team, type 1 of four", 0, 0, 0, 0, 4001, 1, 8, 1, 4, false, false},
      {"4team, single", 0, 0, 0, 0, 4001, 0, 8, 2, 4, false, false},
      {"no item definition", 0, 0, 0, 0, 9999, 0, 8, 0, 2, false, false},
      {"dedicated, at most 17, setting 16", MREC_MAX_PLAYERS, 0, 0, 17, 5300, 1, 16, 1, 2, true, true},
      {"dedicated, at most 16, setting 16", MREC_MAX_PLAYERS, 0, 0, 16, 5300, 1, 16, 1, 2, true, false},
      {"dedicated, at least 17, setting 16", MREC_MIN_PLAYERS, 0, 17, 0, 5300, 1, 16, 1, 2, true, true},
      {"dedicated, at least 18, setting 16", MREC_MIN_PLAYERS, 0, 18, 0, 5300, 1, 16, 1, 2, true, false},
      {"dedicated co-op, at most 8, setting 8", MREC_MAX_PLAYERS, 0, 0, 8, 5300, 1, 8, 0, 2, true, true},
  };
  for (const Case& c : cases) {
    // Cases differ in several session fields, so each starts from a reset session and nothing
    // carries over from the row before.
    session_Reset();
    g_session.multiplayer = c.multiplayer;
    // The session holds the limit the settings give it: a dedicated
    // server's own slot is already in it.
    g_session.maxPlayers = session_PlayerLimit(c.maxPlayersSetting, c.dedicated, c.gameType);
    g_session.gameType = c.gameType;
    g_session.numTeams = c.numTeams;
    g_session.serverHere = 1;
    g_session.localPlayer = c.dedicated ? 0 : 1;
    KitBmsMission m;
    m.terrain = "t";
    KitBmsRecord r;
    r.itemId = c.item;
    r.flags = c.flags;
    r.team = c.team;
    r.minPlayers = c.minPlayers;
    r.maxPlayers = c.maxPlayers;
    // The second copy is stripped of its flags and team and made a crate, which passes in every
    // case. It shows that dropping record 0 neither moves nor loses record 1.
    m.items = {r, r};
    m.items[1].flags = 0;
    m.items[1].team = 0;
    m.items[1].itemId = 2000;
    ASSERT_EQ(1, load(build(m))) << c.what;
    EXPECT_EQ(dcb_At(DCB_ITEMS, 0)->itemIndex != 0, c.kept) << c.what;
    EXPECT_NE(dcb_At(DCB_ITEMS, 1)->itemIndex, 0) << c.what;
    EXPECT_EQ(dcb_Count(DCB_ITEMS), 2) << c.what;
  }
}

TEST_F(Missions, WinAndLoseListsStopAtFour) {
  KitBmsMission m;
  m.terrain = "t";
  // A zero ends a list. The win list fills all four places with no zero to stop at, so the count
  // must stop by itself. The lose list ends after 7, and the two 9s behind the zero must not reach
  // the header.
  const uint8_t win[4] = {1, 2, 3, 4}, lose[4] = {7, 0, 9, 9};
  std::memcpy(m.win, win, 4);
  std::memcpy(m.lose, lose, 4);
  ASSERT_EQ(1, load(build(m)));
  const MissionHeader* h = mission_Header();
  EXPECT_EQ(h->winCount, 4);
  EXPECT_EQ(h->win[3], 4);
  EXPECT_EQ(h->loseCount, 1);
  EXPECT_EQ(h->lose[1], 0);
  EXPECT_EQ(h->lose[2], 0);
}

TEST_F(Missions, OnePointPathsBecomeOneWay) {
  KitBmsMission m;
  m.terrain = "t";
  KitBmsRecord wp;
  wp.itemId = 6005;
  m.markers.resize(2, wp);
  // Path 0 stays empty, path 1 has one point and path 2 has two. The points name markers 0 and 1,
  // which is why two markers are added first: a point that is not a marker would cut the path
  // short.
  m.paths.resize(3);
  m.paths[1].points = {1};
  m.paths[2].points = {0, 1};
  ASSERT_EQ(1, load(build(m)));
  EXPECT_EQ(mission_Path(1)->flags & MISSION_PATH_ONE_WAY, MISSION_PATH_ONE_WAY);
  EXPECT_EQ(mission_Path(2)->flags & MISSION_PATH_ONE_WAY, 0u);
}

TEST_F(Missions, RecordsPastTheBrainPoolGoWithoutAI) {
  KitBmsMission m;
  m.terrain = "t";
  KitBmsRecord soldier;
  soldier.itemId = 5300;
  // Fills the item and organic tables completely and adds a decoration, all with the AI item, so
  // more brains are asked for than the pool has. Running out is not an error: the load succeeds,
  // and the last organic keeps its slot with a null brain. Code that uses a brain must allow for
  // that.
  m.items.assign(DCB_MAX_ITEMS, soldier);
  m.organics.assign(DCB_MAX_ORGANICS, soldier);
  m.decorations = {soldier};
  ASSERT_EQ(1, load(build(m)));
  EXPECT_EQ(ai_BrainsInUse(), AI_POOL_SIZE);
  const DCB* last = dcb_At(DCB_ORGANICS, DCB_MAX_ORGANICS - 1);
  EXPECT_NE(last->itemIndex, 0);
  EXPECT_EQ(last->brain, nullptr);
}

TEST_F(Missions, GroupSpeedIn64Bits) {
  // The input converts at 36 to 10.0, the ratio of km/h to m/s. 100000 << 16 no longer fits 32
  // bits although the result does, so the step between needs 64. Only the low 21 bits count: -1
  // becomes 0x1FFFFF, the largest input, whose result is held at INT32_MAX, and 0x200000 + 36
  // reads as plain 36.
  EXPECT_EQ(mission_GroupSpeedFor(36), 10 << 16);
  EXPECT_EQ(mission_GroupSpeedFor(100000), 1820444441);
  EXPECT_EQ(mission_GroupSpeedFor(0x1FFFFF), INT32_MAX);       // held at the largest speed
  EXPECT_EQ(mission_GroupSpeedFor(-1), INT32_MAX);             // the mask keeps 21 bits
  EXPECT_EQ(mission_GroupSpeedFor(0x200000 + 36), 10 << 16);
  mission_ClearWorld();
  // Group numbers run from 0 to 63. The last one is stored; 64 and -1 must be dropped without
  // touching memory beside the table.
  mission_SetGroupSpeed(63, 36);
  EXPECT_EQ(mission_Group(63)->speed, 10 << 16);
  mission_SetGroupSpeed(64, 36);  // ignored
  mission_SetGroupSpeed(-1, 36);
  EXPECT_EQ(mission_Group(64), nullptr);
  // This name marks a cleared header, and the tests of refused files look for it.
  EXPECT_STREQ(mission_Header()->name, "No Name Loaded");
}

// Damage to a good file: every case is refused with the error box and leaves
// the world cleared.
TEST_F(Missions, BadFilesAreRefusedWithTheErrorBox) {
  KitBmsMission good = kit_BmsSample("island");
  KitBmsLayout L;
  const std::vector<uint8_t> base = build(good, &L);
  // Shows that the undamaged file loads, so each refusal below comes from its patch alone. It also
  // leaves a full world for the first bad file to clear.
  ASSERT_EQ(1, load(base));
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // The patch makers capture offset and value by copy, because the patch runs later, in the loop,
  // on a fresh copy of the file.
  auto s32 = [](size_t off, int32_t v) -> Patch { return [=](std::vector<uint8_t>& f) { wr_s32le(f.data() + off, v); }; };
  auto u8 = [](size_t off, uint8_t v) -> Patch { return [=](std::vector<uint8_t>& f) { f[off] = v; }; };
  struct Case {
    const char* what;
    Patch patch;
    const char* box;  // the whole box line, or its start
  };
  // The counts are checked against their maximum before the file size: 1025 items would also run
  // past the end, but the box names the limit, while 900 is allowed and fails on size. Paths take
  // 136 bytes with the count at 4, so L.paths + 136 + 4 is the count of path 1. Past the three
  // event counts, 12 + 4 moves the first trigger of event 0 beyond the only one there is, and the
  // byte at 12 + 22 is its action count, where 0xFF reads as -1.
  const Case cases[] = {
      {"too many items", s32(mission_hdr::ITEM_COUNT, 1025), "Error: Too many items 1025 (max is 1024)"},
      {"too many organics", s32(mission_hdr::ORGANIC_COUNT, 300), "Error: Too many organics 300 (max is 256)"},
      {"negative markers", s32(mission_hdr::MARKER_COUNT, -1), "Error: Bad mission file: negative"},
      {"more records than the file", s32(mission_hdr::ITEM_COUNT, 900), "Error: Bad mission file: file ends"},
      {"cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }, "Error: Bad mission file: file ends"},
      {"path of 33", s32(L.paths + 136 + 4, 33), "Error: Bad mission file: path 1 has 33"},
      {"negative event count", s32(L.events, -1), "Error: Bad mission file: negative event"},
      {"events past the end", s32(L.events + 4, 100), "Error: Bad mission file: file ends inside"},
      {"trigger range", s32(L.events + 12 + 4, 1), "Error: Bad mission file: event 0"},
      {"negative action count", u8(L.events + 12 + 22, 0xFF), "Error: Bad mission file: event 0"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = base;
    c.patch(f);
    plat_HeadlessClearBoxes();
    EXPECT_EQ(0, load(f)) << c.what;
    ASSERT_EQ(plat_HeadlessBoxCount(), 1) << c.what;
    // rfind from position 0 matches only at the start, so this is a prefix test and the table may
    // give just the beginning of a message.
    EXPECT_EQ(std::string(plat_HeadlessBox(0)).rfind(c.box, 0), 0u) << c.what << ": " << plat_HeadlessBox(0);
    // A refused file must leave nothing half loaded: no objects, no brains, the cleared header and
    // no event section.
    EXPECT_EQ(dcb_Count(DCB_ORGANICS), 0) << c.what;
    EXPECT_EQ(dcb_At(DCB_ORGANICS, 0)->itemIndex, 0) << c.what;
    EXPECT_EQ(ai_BrainsInUse(), 0) << c.what;
    EXPECT_STREQ(mission_Header()->name, "No Name Loaded") << c.what;
    EXPECT_EQ(mission_EventSection(nullptr), nullptr) << c.what;
  }
  // Not a mission file at all: refused without a box.
  for (auto patch : {u8(0, 'X'), u8(3, 14), u8(3, 0x80)}) {
    // Byte 0 belongs to the file's mark and byte 3 is the version. Version 14 is too old, and 0x80
    // is refused too, although the world loader takes 16.
    std::vector<uint8_t> f = base;
    patch(f);
    plat_HeadlessClearBoxes();
    EXPECT_EQ(0, load(f));
    EXPECT_EQ(plat_HeadlessBoxCount(), 0);
  }
  // An empty image has no header to read at all, and its data pointer may be null.
  EXPECT_EQ(0, load({}));
}

// Bytes a good mission may hold: each file loads whole. Header fields are
// cleaned where they are used; one record's bad reference is cleared, the
// error log names the record, and every other record loads as it stands.
TEST_F(Missions, ProbesOfGoodMissionsLoad) {
  KitBmsMission good = kit_BmsSample("island");
  KitBmsLayout L;
  const std::vector<uint8_t> base = build(good, &L);
  // Records are 96 bytes and stored in the order items, decorations, markers, organics. So
  // records[3] + 96 is the second organic, and mk is the first marker.
  const size_t soldier = L.records[3] + 96, mk = L.records[2];
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  auto s32 = [](size_t off, int32_t v) -> Patch { return [=](std::vector<uint8_t>& f) { wr_s32le(f.data() + off, v); }; };
  auto u8 = [](size_t off, uint8_t v) -> Patch { return [=](std::vector<uint8_t>& f) { f[off] = v; }; };
  // Fills a text field to its last byte, leaving no terminator. The checks then expect the full
  // length, 64, 16 or 260, so the header in memory needs room for one more byte than the file has.
  auto fill = [](size_t off, size_t n, char c) -> Patch {
    return [=](std::vector<uint8_t>& f) { std::memset(f.data() + off, c, n); };
  };
  // Copies the terminator too; what the field held behind it stays, and must not show in the name.
  auto text = [](size_t off, const char* s) -> Patch {
    return [=](std::vector<uint8_t>& f) { std::memcpy(f.data() + off, s, std::strlen(s) + 1); };
  };
  using Check = std::function<void(const char*)>;
  // Taken before the first load of this test. It points at a slot of the table, not at a loaded
  // object, so it stays good while each case fills that slot anew, and the checks can share it.
  const DCB* s = dcb_At(DCB_ORGANICS, 1);  // the patrolling soldier, group 2, path 1, team 2, icon 5
  struct Case {
    const char* what;
    Patch patch;
    const char* log;  // what the error log holds, "" for nothing
    Check check;
  };
  // Each clearing is narrow. A bad group leaves the path alone and a bad path leaves the group; a
  // first point of 3 on a path of three points (0 to 2) takes the soldier off the path. Two bad
  // fields in one record share one log line. In the last case point 2 of path 1 is set to 4, while
  // the markers are 0 to 3: the path keeps two points, and the soldier, who starts at point 0,
  // still follows it.
  const Case cases[] = {
      {"title with a colon", text(mission_hdr::NAME, "Op: Ice"), "",
       [&](const char* w) { EXPECT_STREQ(mission_Header()->name, "Op: Ice") << w; }},
      {"title without a terminator", fill(mission_hdr::NAME, 64, 'n'), "",
       [&](const char* w) { EXPECT_EQ(std::strlen(mission_Header()->name), 64u) << w; }},
      {"map picture without a terminator", fill(mission_hdr::MAP_PICTURE, 16, 'p'), "",
       [&](const char* w) { EXPECT_STREQ(mission_Header()->mapPicture, "pppppppppppppppp") << w; }},
      {"briefing without a terminator", fill(mission_hdr::BRIEFING, 260, 'b'), "",
       [&](const char* w) { EXPECT_EQ(std::strlen(mission_Header()->briefing), 260u) << w; }},
      {"terrain name with a path", text(mission_hdr::TERRAIN, "../x"), "",
       [&](const char* w) { EXPECT_STREQ(mission_Header()->terrain, "../x") << w; }},
      {"default gear 39", u8(mission_hdr::DEFAULT_GEAR + 3, 39), "",
       [&](const char* w) {
         EXPECT_EQ(mission_Header()->defaultGear[3], 0) << w;
         EXPECT_EQ(mission_Header()->defaultGear[0], 5) << w;
       }},
      {"world variant 3", s32(mission_hdr::WORLD_VARIANT, 3), "",
       [&](const char* w) {
         EXPECT_EQ(mission_Header()->worldVariant, 0) << w;
         EXPECT_EQ(modelbin_WorldVariant(), 0) << w;
       }},
      {"group 64", u8(soldier + 0x48, 64), "Mission organic record 1 (object 101): bad group cleared",
       [&](const char* w) {
         EXPECT_EQ(s->group, 0) << w;
         EXPECT_EQ(s->brain->pathMode, 1) << w;
       }},
      {"group -1", u8(soldier + 0x48, 0xFF), "Mission organic record 1 (object 101): bad group cleared",
       [&](const char* w) { EXPECT_EQ(s->group, 0) << w; }},
      {"path -1", u8(soldier + 0x49, 0xFF), "Mission organic record 1 (object 101): bad path cleared",
       [&](const char* w) {
         EXPECT_EQ(s->brain->pathMode, 0) << w;
         EXPECT_EQ(s->group, 2) << w;
       }},
      {"first point past the path", u8(soldier + 0x4A, 3),
       "Mission organic record 1 (object 101): bad first path point cleared",
       [&](const char* w) { EXPECT_EQ(s->brain->pathMode, 0) << w; }},
      {"weapon 11", u8(soldier + 0x46, 11), "Mission organic record 1 (object 101): bad weapon cleared",
       [&](const char* w) { EXPECT_EQ(s->brain->weapon, 0) << w; }},
      {"team 5 and map icon 9", [=](std::vector<uint8_t>& f) { f[soldier + 0x43] = 5; f[soldier + 0x4C] = 9; },
       "Mission organic record 1 (object 101): bad team, map icon cleared",
       [&](const char* w) {
         EXPECT_EQ(s->team, 0) << w;
         EXPECT_EQ(s->mapIcon, 0) << w;
         EXPECT_EQ(s->group, 2) << w;
       }},
      {"marker map icon 9", u8(mk + 96 + 0x4C, 9), "Mission marker record 1",
       [&](const char* w) { EXPECT_EQ(dcb_At(DCB_MARKERS, 1)->mapIcon, 0) << w; }},
      {"path point past the markers", s32(L.paths + 136 + 8 + 8, 4),
       "Mission path 1: point 2 is not a marker, the path ends before it",
       [&](const char* w) {
         EXPECT_EQ(mission_Path(1)->count, 2) << w;
         EXPECT_EQ(s->brain->pathMode, 1) << w;  // its first point is still on the path
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = base;
    c.patch(f);
    plat_HeadlessClearBoxes();
    util_ErrorLogEnable(1);  // a fresh log
    ASSERT_EQ(1, load(f)) << c.what;
    EXPECT_EQ(plat_HeadlessBoxCount(), 0) << c.what;
    const std::string log = errorLog();
    if (c.log[0] == 0) {
      EXPECT_EQ(log, "") << c.what;
    } else {
      // The message has to open the log and be its only line, so one bad field cannot bring
      // further complaints about the same or other records.
      EXPECT_EQ(log.find(c.log), 0u) << c.what << ": " << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
    }
    // Everything else loads as in the good file.
    EXPECT_EQ(dcb_Count(DCB_ORGANICS), 2) << c.what;
    EXPECT_EQ(dcb_Count(DCB_MARKERS), 4) << c.what;
    ASSERT_NE(s->itemIndex, 0) << c.what;
    ASSERT_NE(s->brain, nullptr) << c.what;
    EXPECT_EQ(s->serial, 101u) << c.what;
    EXPECT_EQ(dcb_At(DCB_ORGANICS, 0)->itemIndex != 0, true) << c.what;
    EXPECT_STREQ(dcb_At(DCB_MARKERS, 1)->name, "Alpha point") << c.what;
    c.check(c.what);
  }
  // The header readers and the preview take the same probes.
  std::vector<uint8_t> f = base;
  std::memcpy(f.data() + mission_hdr::NAME, "Op: Ice", 8);
  f[mission_hdr::DEFAULT_GEAR] = 200;
  std::memset(f.data() + mission_hdr::MAP_PICTURE, 'p', 16);
  // An icon of 9 is out of range and counts as none, so this soldier drops out of the preview: the
  // file gives one point fewer than the unpatched image.
  f[soldier + 0x4C] = 9;
  writeBytes("probe.bms", f);
  MissionHeader h;
  ASSERT_EQ(1, mission_ReadHeader("probe.bms", &h));
  EXPECT_STREQ(h.name, "Op: Ice");
  EXPECT_EQ(h.defaultGear[0], 0);
  ASSERT_EQ(1, mission_ReadHeaderPlain("probe.bms", &h));
  MissionPreviewPoint points[16];
  int32_t sx = 0, sy = 0;
  const int withIcon = mission_PreviewPointsMemory(base.data(), base.size(), points, 16, &sx, &sy);
  EXPECT_EQ(mission_ReadPreviewPoints("probe.bms", points, 16, &sx, &sy), withIcon - 1);
}

TEST_F(Missions, HeaderReadersTakeOnlyVersion15) {
  KitBmsMission m = kit_BmsSample("island");
  std::string err;
  ASSERT_TRUE(kit_BmsWrite("v15.bms", m, &err)) << err;
  m.version = 16;
  ASSERT_TRUE(kit_BmsWrite("v16.bms", m, &err)) << err;
  MissionHeader h;
  // Asks for the name in capitals although the file was written in small letters; the lookup must
  // not depend on case.
  EXPECT_EQ(1, mission_ReadHeader("V15.BMS", &h));
  EXPECT_STREQ(h.briefing, "Walk the patrol route and keep the hill.");
  EXPECT_EQ(1, mission_ReadHeaderPlain("v15.bms", &h));
  EXPECT_EQ(0, mission_ReadHeader("v16.bms", &h));
  // The header still held the texts of the version 15 file from the reads before; a refused read
  // has to blank it, not leave the old mission's name.
  EXPECT_EQ(h.name[0], 0);
  EXPECT_EQ(0, mission_ReadHeaderPlain("v16.bms", &h));
  EXPECT_EQ(0, mission_ReadHeaderPlain("missing.bms", &h));
  EXPECT_EQ(1, mission_LoadWorld("v16.bms", table_, 0));  // the world loader takes 16
  EXPECT_EQ(1, mission_LoadWorld("v15.bms", table_, 1));
  EXPECT_EQ(0, mission_LoadWorld("missing.bms", table_, 0));
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
  // The disk-first switch is back as it was.
  file_SetDiskFirst(1);
  EXPECT_EQ(1, mission_ReadHeader("v15.bms", &h));
  // file_SetDiskFirst returns the setting it replaces. A 1 here means that reading the header left
  // the switch as the test had set it; the call also puts it back to 0.
  EXPECT_EQ(1, file_SetDiskFirst(0));
}

TEST_F(Missions, PreviewPointsAndTheSpecialPoint) {
  KitBmsMission m = kit_BmsSample("island");
  m.markers[3].x = 40 << 16;   // the map centre marker
  m.markers[3].y = -(8 << 16);
  // The copy is for single player only and must give no point, so the preview still holds 2.
  KitBmsRecord hidden = m.organics[0];
  hidden.flags = MREC_SINGLE_ONLY;
  m.organics.push_back(hidden);
  std::vector<uint8_t> image = build(m);
  MissionPreviewPoint pts[8];
  int32_t sx = -1, sy = -1;
  ASSERT_EQ(2, mission_PreviewPointsMemory(image.data(), image.size(), pts, 8, &sx, &sy));
  EXPECT_EQ(pts[1].icon, 5);
  EXPECT_EQ(pts[1].x, 513);  // (4 << 16) >> 18 = 1
  EXPECT_EQ(pts[1].y, 512);
  EXPECT_EQ(pts[1].team, 2);
  // The map centre marker gives the special point. Positions are shifted right by 18 and taken
  // from the middle of the map at 512, with y turned over: x is 512 + 10 = 522, and y is 512 -
  // (-2) = 514.
  EXPECT_EQ(sx, 522);
  EXPECT_EQ(sy, 514);
  // Stops at the room given, here one point, and accepts null for the special point when the
  // caller does not want it.
  EXPECT_EQ(1, mission_PreviewPointsMemory(image.data(), image.size(), pts, 1, nullptr, nullptr));
  std::string err;
  ASSERT_TRUE(kit_BmsWrite("prev.bms", m, &err));
  EXPECT_EQ(2, mission_ReadPreviewPoints("prev.bms", pts, 8, &sx, &sy));
  EXPECT_EQ(0, mission_ReadPreviewPoints("none.bms", pts, 8, &sx, &sy));
  wr_s32le(image.data() + mission_hdr::ITEM_COUNT, -1);  // a bad file gives no points
  EXPECT_EQ(0, mission_PreviewPointsMemory(image.data(), image.size(), pts, 8, &sx, &sy));
}

// An outside reader of the layout: Python's struct at the documented offsets.
TEST_F(Missions, KitFilesReadBackWithPythonStruct) {
  std::string err;
  ASSERT_TRUE(kit_BmsWrite("sample.bms", kit_BmsSample("island"), &err)) << err;
  // Works out each offset without the project's own code, so an error shared by the kit and the
  // loader would still show. The header is 520 bytes and each record 96; the four counts at 0x98
  // place the first organic and the path table. After the paths and two more tables come the event
  // counts, and the 88 bytes left behind them are 24 + 32 + 32.
  const char* script =
      "import struct,sys\n"
      "d=open('sample.bms','rb').read()\n"
      "n=lambda o,l:d[o:o+l].split(b'\\0')[0].decode()\n"
      "i,de,m,o=struct.unpack_from('<4i',d,0x98)\n"
      "r=520+(i+de+m)*96\n"
      "p=520+(i+de+m+o)*96\n"
      "e=p+128*136+64*32+32*20\n"
      "print(d[0:3].decode(),d[3],n(4,64),n(0x44,16),i,de,m,o,struct.unpack_from('<I',d,r)[0],"
      "d[r+0x43],d[r+0x48],d[r+0x49],struct.unpack_from('<i',d,p+136+4)[0],"
      "*struct.unpack_from('<3i',d,e),len(d)-e-12,n(0x104,260)[:4],d[0xF0],d[0xF1])\n";
  // The stream is a temporary that closes at the end of the statement, so the script is fully on
  // disk before python3 runs it.
  std::ofstream("layout.py") << script;
  ASSERT_EQ(0, std::system("/usr/bin/python3 layout.py > layout.txt"));
  std::ifstream in("layout.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "BMS 15 Sample Patrol island 0 1 4 2 5300 2 2 1 3 1 1 1 88 Walk 5 10");
}

// Guards the stored seed files against changes in the kit: each mission is built again and must
// match, byte for byte, what test_SeedFile gives for its name. It needs no world, so it runs
// without the fixture.
TEST(MissionSeeds, MatchTheKit) {
  KitBmsMission small;
  small.terrain = "t";
  KitBmsMission events = kit_BmsSample("island");
  KitBmsEvent repeat;
  repeat.flags = 1;
  repeat.delay = 500;
  repeat.triggerCount = 1;
  repeat.actionCount = 1;
  events.events.push_back(repeat);
  // Mission scripts: area markers, every trigger and action type, and
  // arguments outside what they index (loaded as type 0).
  KitBmsMission scripts = kit_BmsSample("island");
  for (int i = 0; i < 2; ++i) {
    KitBmsRecord corner;
    corner.itemId = 6013;
    // The two corners lie at (90, 90) and (150, 130) and carry the same value, 3, in the field
    // that 6013 markers use as a parameter.
    corner.x = (90 + 60 * i) << 16;
    corner.y = (90 + 40 * i) << 16;
    corner.pathPoint = 3;
    scripts.markers.push_back(corner);
  }
  scripts.events.clear();
  scripts.triggers.clear();
  scripts.actions.clear();
  for (int32_t type = 0; type <= 19; ++type) {
    KitBmsEvent e;
    e.flags = uint8_t(type % 3 == 0 ? 2 : type % 3 == 1 ? 1 : 0);
    // Taken before this event's entries are added, so the ranges follow each other without
    // overlap: event n owns triggers 2n and 2n + 1 and action n. The sample's own lists were
    // emptied above so that this count starts at 0.
    e.firstTrigger = int32_t(scripts.triggers.size());
    e.firstAction = int32_t(scripts.actions.size());
    e.triggerCount = 2;
    e.actionCount = 1;
    // Cycles through a positive, a negative and two zero delays, out of step with the flags, which
    // repeat every three types.
    e.delay = int16_t(type % 4 == 0 ? 300 : type % 4 == 1 ? -5 : 0);
    scripts.events.push_back(e);
    KitBmsTrigger t1, t2;
    t1.type = 1;
    // Subtypes run from 0 to 13, so types 14 to 19 go through 0 to 5 again with other arguments.
    // At type 7 the first argument is 99 instead of 2.
    t1.subtype = type % 14;
    t1.a = type == 7 ? 99 : 2;
    t1.b = t1.subtype == 10 ? 3 : type * 5;
    t1.c = type;
    t1.flags = uint32_t(type % 8);
    // The second trigger covers types 1 to 6, with an argument that climbs from -10 to 47 and so
    // starts below zero.
    t2.type = 1 + type % 6;
    t2.a = type * 3 - 10;
    scripts.triggers.push_back(t1);
    scripts.triggers.push_back(t2);
    KitBmsAction a;
    a.type = type;
    a.valueType = type;
    // The argument is 70 for types 0, 5, 10 and 15 and 3 for the rest; the second one runs from
    // -20 to 113.
    a.a = type == 12 || type == 13 ? 3 : type % 5 == 0 ? 70 : 3;
    a.b = type * 7 - 20;
    scripts.actions.push_back(a);
  }
  const std::pair<const char*, KitBmsMission> seeds[] = {
      {"sample.bms", kit_BmsSample("island")},
      {"empty.bms", small},
      {"events.bms", events},
      {"scripts.bms", scripts},
  };
  for (const auto& [name, mission] : seeds) {
    std::vector<uint8_t> image = build(mission);
    EXPECT_EQ(test_SeedFile("bms", name, image), image) << name;
  }
}

}  // namespace
}  // namespace worldtest
