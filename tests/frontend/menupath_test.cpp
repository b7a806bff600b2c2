// The single-player menu path on the sample: the quick-mission list, the
// briefing, the gear screen, Pre Menu and Post Menu.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/standin_menumusic.h"
#include "audio/mix.h"
#include "audio/snd.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "frontend/ca.h"
#include "frontend/cg.h"
#include "frontend/cs.h"
#include "frontend/mb.h"
#include "frontend/mm.h"
#include "frontend/pre.h"
#include "frontend/qm.h"
#include "session/server.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/sample_menupath.h"
#include "world/game.h"
#include "world/cmd.h"
#include "world/wpn.h"

namespace km = kit_menupath;

namespace {

// Drives the menu screens from picking a mission to coming back from it, calling their Init, Exit
// and click functions directly. A choice made on one screen reaches the next through globals:
// mb_SetMission names the mission, the current operative's profile carries gear and campaign
// progress, and g_session and g_game.endCode steer Pre Menu and Post Menu. A screen change is seen
// as the record returned by state_GetNext; the next screen is not run. Because that state outlives
// a test, SetUp resets it and leaves one named operative behind.
class PathTest : public MenuEnv {
 protected:
  // The order matters: the archives are opened before the menus load, and the operative is made
  // after that because cs_Init fills menu buttons. Later calls such as gear() rely on this current
  // profile.
  void SetUp() override {
    MenuEnv::SetUp();
    cs_Reset();
    qm_Reset();
    mb_Reset();
    cg_Reset();
    session_Reset();
    settings_Defaults();
    state_Reset();
    wpn_Reset();
    msnd_StandinRecord() = MenuMusicRecord{};
    openSample();
    ASSERT_EQ(MNU_INITIALIZE(), 1);
    cs_Init();  // the first operative, "Recruit"
    cs_Exit();
    plat_HeadlessClearBoxes();
  }
  // Runs after every test, so mb_Exit and qm_Exit must cope with screens that were never entered.
  // They come before MenuEnv::TearDown because that resets the heaps.
  void TearDown() override {
    mb_Exit();
    qm_Exit();
    pre_SetGameLoop(nullptr);
    state_Reset();
    cs_Reset();
    MenuEnv::TearDown();
  }
  static MnuButton* button(const char* n) { return MNU_FINDBUTTONS(n); }
  // Gear is one 32-bit choice per slot, so slot 1, the primary weapon, lies 4 bytes in.
  static int gear(int slot) { return cs_Get(cs_CurrentProfile(), CS_OFS_GEAR + 4 * slot); }
};

TEST_F(PathTest, TheQuickListHoldsOnlySinglePlayerMissions) {
  qm_Init();
  // Of the sample's missions two qualify: the loose file on disk comes first, then the one in the
  // archive. The row shows a title for the archive mission and the file name for the loose one.
  ASSERT_EQ(qm_state.count, 2);
  EXPECT_STREQ(qm_state.list[0].file, km::LOOSE);
  EXPECT_EQ(qm_state.list[0].onDisk, 1);
  EXPECT_STREQ(qm_state.list[1].file, km::QUICK);
  EXPECT_EQ(qm_state.list[1].onDisk, 0);
  EXPECT_EQ(qm_state.selected, 0);
  EXPECT_STREQ(button("but_qm_1")->text, km::LOOSE);
  EXPECT_STREQ(button("but_qm_2")->text, km::QUICK_TITLE);
  EXPECT_STREQ(button("but_qm_3")->text, "");
  EXPECT_EQ(button("but_qm_1")->selected, 1);
  EXPECT_STREQ(button("but_qm_brtxt")->text, km::LOOSE_BRIEF);
  EXPECT_EQ(button("but_qm_map")->image, MNU_FINDIMAGES("ImageMap1"));  // no picture of its own
  // A slider range of 0 means there is nothing to scroll.
  EXPECT_EQ(button("but_qm_vsl")->p1, 0);
  // The archive mission has its picture and the brief of its key.
  qm_SelMis(button("but_qm_2"), MNUMSG_CLICK);
  EXPECT_EQ(qm_state.selected, 1);
  EXPECT_NE(button("but_qm_map")->image, MNU_FINDIMAGES("ImageMap1"));
  EXPECT_EQ(button("but_qm_map")->image->picture.width, 96);
  EXPECT_STREQ(button("but_qm_brtxt")->text, km::QUICK_BRIEF);
  // Rows past the end ignore clicks.
  qm_SelMis(button("but_qm_5"), MNUMSG_CLICK);
  // Row 5 would be index 4 in a list of two, so the selection has to stay at 1.
  EXPECT_EQ(qm_state.selected, 1);
  // The selection is kept for the next visit.
  qm_Exit();
  qm_Init();
  EXPECT_EQ(qm_state.selected, 1);
}

// Missions come from loose files and from the archives, so both sources are taken away before the
// list is built.
TEST_F(PathTest, AnEmptyQuickListSelectsNothing) {
  std::remove(km::LOOSE);
  pff_ClosePair();  // no archive: no K06 missions
  qm_Init();
  EXPECT_EQ(qm_state.count, 0);
  EXPECT_EQ(qm_state.selected, -1);
  EXPECT_EQ(button("but_qm_mbtxt")->state, MNU_DISABLED);
  // The handler is called although its button is disabled; with -1 selected it must not index the
  // list or leave the screen.
  qm_MissionBriefing(nullptr, MNUMSG_CLICK);
  EXPECT_EQ(mnu_rt.stage, MNU_ENTERING);  // stays
}

TEST_F(PathTest, TheBriefingTakesTheMissionsGearMapAndSpeech) {
  // The second argument says whether the mission lies on disk, here 0 for the archive. The third
  // is the screen to go back to.
  mb_SetMission(km::QUICK, 0, qm_Screen());
  // The started mark is what stops a repeat, so it is cleared to make this the first visit.
  mb_ClearSpeechStarted();
  mb_Init();
  EXPECT_EQ(mb_state.defaults[1], km::PRIMARY);
  // The mission's default is written into the operative's own profile, which is where the gear
  // screen finds it.
  EXPECT_EQ(gear(1), km::PRIMARY);
  EXPECT_EQ(gear(0), 5);  // no default: unchanged
  EXPECT_STREQ(button("but_mb_mbrct")->text, km::QUICK_BRIEF);
  ASSERT_NE(mb_state.map.pixels, nullptr);
  EXPECT_EQ(mb_state.map.width, km::MAP_W * 4);
  EXPECT_EQ(mb_state.map.height, km::MAP_H * 4);
  MnuButton* view = button("but_mb_mpimg");
  // The range is the part of the map that does not fit: its width at four times scale less the
  // width of the view.
  EXPECT_EQ(button("but_mb_mphsl")->p1, km::MAP_W * 4 - (view->x2 - view->x));
  EXPECT_GT(mb_state.pointCount, 3);
  EXPECT_EQ(mb_state.found, 2);
  EXPECT_STREQ(mb_state.slots[0], km::SPEECH[0]);
  EXPECT_STREQ(mb_state.slots[1], km::SPEECH[1]);
  EXPECT_EQ(mb_state.speaking, 1);
  EXPECT_STREQ(button("but_mb_rbbtn")->text, "Stop briefing");
  // The fade: 60 frames from 255 down to 70.
  EXPECT_EQ(mb_state.fadeStep, (70 - 255) / 60);
  // Back from the gear screen it does not speak again.
  mb_Exit();
  // The mark is not cleared this time, so the second visit stays silent.
  mb_Init();
  EXPECT_EQ(mb_state.speaking, 0);
}

TEST_F(PathTest, AMissionOnDiskBriefsFromItsHeaderWithoutAMap) {
  mb_SetMission(km::LOOSE, 1, qm_Screen());
  mb_Init();
  EXPECT_STREQ(button("but_mb_mbrct")->text, km::LOOSE_BRIEF);
  EXPECT_EQ(mb_state.map.pixels, nullptr);
  // With no map there is nothing to scroll, so the range is 0 and the view has no image.
  EXPECT_EQ(button("but_mb_mphsl")->p1, 0);
  EXPECT_EQ(button("but_mb_mpimg")->image, nullptr);
}

TEST_F(PathTest, GearStepsWrapWithinTheirCategory) {
  // The first and last choices of the primary category.
  int first = -1, last = -1;
  for (int i = 0; i < CS_GEAR_CHOICES; ++i)
    if (wpn_Choice(i) && wpn_Choice(i)->category == WPN_CAT_PRIMARY) {
      if (first < 0) first = i;
      last = i;
    }
  ASSERT_GE(first, 0);
  // The arguments are the current choice, the gear slot and the direction. Stepping past either
  // end comes back at the other end of the same category, not at a neighbouring choice of another
  // one.
  EXPECT_EQ(cg_StepGear(last, 1, 1), first);
  EXPECT_EQ(cg_StepGear(first, 1, -1), last);
  cg_SetReturnTo(mb_Screen());
  cg_Init();
  EXPECT_EQ(button("but_cg_smtxt")->state, MNU_NORMAL);
  // Starting from the last choice makes the click below wrap through the handler as well.
  cs_Set(cs_CurrentProfileMutable(), CS_OFS_GEAR + 4, last);
  cg_PWRight(nullptr, MNUMSG_CLICK);
  EXPECT_EQ(gear(1), first);
  cg_GNRight(nullptr, MNUMSG_CLICK);
  // Slot 4's default is 26 and the next choice of its category is 37: a category's choices need
  // not be adjacent, so stepping is more than adding 1.
  EXPECT_EQ(gear(4), 37);
  EXPECT_STREQ(button("but_cg_gntxt")->text, "Delayed fragmentation");
  cg_DefaultGear(nullptr, MNUMSG_CLICK);
  EXPECT_EQ(gear(4), 26);
  EXPECT_EQ(gear(1), 10);
  // A weapon with magazine and range shows both; the satchel (21) neither.
  EXPECT_STREQ(button("but_cg_pwrnd")->text, "Magazine: 30 rounds");
  EXPECT_STREQ(button("but_cg_pwrng")->text, "Range: 500 meters");
  EXPECT_STREQ(button("but_cg_swrnd")->text, "");
  // Opened from elsewhere, there is no start button.
  cg_SetReturnTo(qm_Screen());
  // The start button depends on the screen to return to: present when that is the briefing,
  // inactive for the quick list.
  cg_Init();
  EXPECT_EQ(button("but_cg_smtxt")->state, MNU_INACTIVE);
}

// Stands in for the game loop. The test compares its address and never runs it, so it needs no
// handlers.
const ScreenRecord kStubLoop = {"Game Loop", nullptr, nullptr, nullptr, nullptr};

TEST_F(PathTest, PreMenuPassesASinglePlayerMissionInOneFrame) {
  pre_SetGameLoop(&kStubLoop);
  g_session.multiplayer = 0;
  g_session.localPlayer = 1;
  // Set to something other than 0 so that the clearing checked below can be seen.
  g_session.replay = 2;
  // The bound commands start without keys, so the bindings must write them.
  cmd_ResetTable();
  for (const char* name : {"attack_1", "attack_2", "Prone"}) {
    cmd_Def(cmd_FindByName(name))->key = 0;
    cmd_Def(cmd_FindByName(name))->mouse = 0;
  }
  pre_Init();
  // pre_Init already queues the game loop and leaves no menus loaded; the single pre_Update then
  // reports that it is done.
  EXPECT_EQ(state_GetNext(), &kStubLoop);
  EXPECT_EQ(mnu_rt.loaded, 0);
  EXPECT_EQ(g_session.replay, 0);
  EXPECT_EQ(pre_Update(), 1);
  // The bindings went into the command table by name.
  struct Bound {
    const char* name;
    int key, mouse;
  };
  for (const Bound& b : {Bound{"attack_1", 17, 1}, Bound{"attack_2", 17, 1}, Bound{"Prone", 34, 16}}) {
    const CommandDef* c = cmd_Def(cmd_FindByName(b.name));
    // An unknown command name has to stop here, because the lines below read through the pointer.
    ASSERT_NE(nullptr, c) << b.name;
    EXPECT_EQ(b.key, c->key) << b.name;
    EXPECT_EQ(b.mouse, c->mouse) << b.name;
  }
  // The command table is global, so the operative's bindings are taken out again for later tests.
  cmd_ResetTable();
  EXPECT_EQ(msnd_StandinRecord().calls.front(), "stop");
}

TEST_F(PathTest, PostMenuFollowsTheEndCode) {
  struct Case {
    const char* what;
    int32_t end, multiplayer, serverHere, replay, fromCampaign;
    const ScreenRecord* next;
    bool menus;
  };
  // A host goes back to Pre Menu only while replay is 1 or 2 and the round ended by itself;
  // GAME_END_EXIT takes even a replaying host to the main menu. In single player fromCampaign
  // picks between the campaign screen and the quick list, and quitting queues no screen at all.
  const Case cases[] = {
      {"quit", GAME_END_QUIT, 0, 1, 0, 0, nullptr, false},
      {"quick mission done", GAME_END_EXIT, 0, 1, 0, 0, qm_Screen(), true},
      {"campaign mission done", GAME_END_EXIT, 0, 1, 0, 1, ca_Screen(), true},
      {"restart code", GAME_END_RESTART, 0, 1, 0, 0, qm_Screen(), true},
      {"host without replay", GAME_END_ROUND, 1, 1, 0, 0, mm_Screen(), true},
      {"host with replay 4", GAME_END_RESTART, 1, 1, 0, 0, mm_Screen(), true},
      {"replaying host", GAME_END_ROUND, 1, 1, 1, 0, pre_MenuScreen(), false},
      {"cycling host", GAME_END_ROUND, 1, 1, 2, 0, pre_MenuScreen(), false},
      {"replaying host left", GAME_END_EXIT, 1, 1, 1, 0, mm_Screen(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left menus loaded and a screen queued, either of which would pass
    // for this case's result.
    MNU_SHUTDOWN();
    state_Reset();
    g_game.endCode = c.end;
    g_session.multiplayer = c.multiplayer;
    g_session.serverHere = c.serverHere;
    g_session.replay = c.replay;
    pre_fromCampaign = c.fromCampaign;
    msnd_StandinRecord() = MenuMusicRecord{};
    EXPECT_EQ(MNU_POST(), 1);
    EXPECT_EQ(state_GetNext(), c.next);
    EXPECT_EQ(mnu_rt.loaded != 0, c.menus);
    if (c.menus) {
      EXPECT_EQ(g_session.multiplayer, 0);  // the session is reset
    }
  }
  // Single player: music variable 0 becomes 1, variable 2 2 after a done mission.
  MNU_SHUTDOWN();
  state_Reset();
  g_game.endCode = GAME_END_EXIT;
  // Cleared so that the list below holds this one call's music commands. Comparing the whole
  // vector checks their order and that no others were sent.
  msnd_StandinRecord() = MenuMusicRecord{};
  MNU_POST();
  EXPECT_EQ(msnd_StandinRecord().calls, (std::vector<std::string>{"start", "var 0 1", "var 2 0", "var 2 2"}));
}

TEST_F(PathTest, TenRoundTripsLeaveTheHeapsAsAfterTheFirst) {
  pre_SetGameLoop(&kStubLoop);
  // Holds the bytes in use in both heaps after each trip. The first trip is the baseline, since it
  // may leave allocations that stay for good; after it even one byte kept per trip makes a later
  // comparison fail.
  std::vector<uint32_t> used;
  for (int i = 0; i < 10; ++i) {
    qm_Init();
    pre_Init();
    g_game.endCode = GAME_END_EXIT;
    MNU_POST();
    qm_Exit();
    uint32_t blocks = 0, bytes = 0, gaps = 0, sysBlocks = 0, sysBytes = 0;
    mem_GetStats(&blocks, &bytes, &gaps);
    // The gap count is overwritten here and not compared; how the free space is split up is
    // allowed to change.
    mem_GetSysMemStats(&sysBlocks, &sysBytes, &gaps);
    used.push_back(bytes + sysBytes);
  }
  for (int i = 1; i < 10; ++i) EXPECT_EQ(used[size_t(i)], used[0]) << i;
}

TEST_F(PathTest, HostingMakesASessionOfThisMachinesPlayer) {
  // The inputs are set here so that the result does not hang on what settings_Defaults chooses.
  g_settings.mp_service = 0;
  g_settings.dedicated = 0;
  g_settings.maxplayers = 8;
  EXPECT_EQ(pre_Host(), 0);
  EXPECT_EQ(g_session.sendInterval, 6);
  // Joining finds no session.
  pre_SetSession(0);
  EXPECT_EQ(pre_Join(), 0);
}

TEST_F(PathTest, EachLoginCodeHasItsText) {
  // Codes 0 and 1 carry no error text. Code 10, past the last known one, falls back to the same
  // key as code 4.
  const std::pair<int, const char*> cases[] = {{0, ""},
                                               {1, ""},
                                               {2, "CVOLDVERSION"},
                                               {3, "CVTIMEOUT"},
                                               {4, "CVUNKNOWN"},
                                               {5, "CVNEWVERSION"},
                                               {6, "CVBADBUILD"},
                                               {7, "CVBADSPASS"},
                                               {8, "CVBANNED"},
                                               {9, "CVCLOSED"},
                                               {10, "CVUNKNOWN"}};
  for (const auto& [code, key] : cases) EXPECT_STREQ(pre_LoginErrorKey(code), key) << code;
}

// Builds the join data for two sessions and compares it with what a Python script packs from the
// same values. The first case has an empty squad text and the second an 11-character one with
// other numbers throughout, so swapped fields show up.
TEST_F(PathTest, PlayerJoinDataMatchesTheStructLayout) {
  struct Case {
    const char* squad;
    int body, second, sa, pw, sw, ag, gn, team;
  };
  const Case cases[] = {{"", 3, 0, 5, 10, 21, 1, 26, 0}, {"ABCDEFGHIJK", 14, 1, 6, 12, 24, 31, 37, 2}};
  std::string args;
  std::vector<uint8_t> ours;
  for (const Case& c : cases) {
    session_Reset();
    std::snprintf(g_session.squadPassword, sizeof g_session.squadPassword, "%s", c.squad);
    g_session.bodyType = c.body;
    g_session.secondBody = c.second;
    // The loadout order differs from the script's: here sa comes first, while the command line
    // below passes pw, sw and ag before it. Keep both orders when adding a field.
    const int gearv[5] = {c.sa, c.pw, c.sw, c.ag, c.gn};
    for (int i = 0; i < 5; ++i) g_session.loadout[i] = gearv[i];
    g_session.teamRequest = c.team;
    // Left unset on purpose of the comparison: pre_BuildJoinData has to write all PRE_JOIN_DATA
    // bytes, gaps included, to match the script.
    uint8_t d[PRE_JOIN_DATA];
    pre_BuildJoinData(d);
    ours.insert(ours.end(), d, d + PRE_JOIN_DATA);
    char line[128];
    // The quotes keep each case one shell argument, even when the squad text is empty.
    std::snprintf(line, sizeof line, " '%s,%d,%d,%d,%d,%d,%d,%d,%d'", c.squad, c.body, c.second, c.pw, c.sw, c.ag,
                  c.sa, c.gn, c.team);
    args += line;
  }
  const std::string cmd = "/usr/bin/python3 " BR2_SOURCE_DIR "/tests/frontend/fixtures/joindata.py join.bin" + args;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f("join.bin", std::ios::binary);
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(f)), {});
  EXPECT_TRUE(want == ours);
}

}  // namespace

namespace {

TEST_F(PathTest, ANewOperativeSeesOnlyTheUnlockedMissions) {
  // SetUp does not reset the campaign screen, whose mission and region tables are global.
  ca_Reset();
  ca_Init();
  EXPECT_EQ(cs_Get(cs_CurrentProfile(), CS_OFS_CAMPAIGN), 1);
  EXPECT_EQ(ca_missions[0].available, 1);  // K03M01, unlock mask 0
  EXPECT_EQ(ca_missions[1].available, 0);  // K03M02, locked
  EXPECT_EQ(ca_missions[2].available, 0);  // no such file: not offered
  EXPECT_EQ(ca_regions[0].available, 1);
  EXPECT_EQ(ca_regions[1].available, 0);
  // The region is remembered per campaign, with the array indexed by campaign number: element 1
  // here, element 2 after the switch below.
  EXPECT_EQ(ca_state.region[1], 0);
  EXPECT_EQ(button("but_ca_0301")->state, MNU_NORMAL);
  EXPECT_EQ(button("but_ca_0302")->state, MNU_INACTIVE);
  // The briefing button stays disabled until a mission is chosen, as nothing is selected on entry.
  EXPECT_EQ(button("but_ca_mbtxt")->state, MNU_DISABLED);
  ca_ChooseMission(button("but_ca_0301"), MNUMSG_CLICK);
  EXPECT_EQ(ca_state.selected, 0);
  EXPECT_EQ(button("but_ca_mbtxt")->state, MNU_NORMAL);
  // The second campaign: K05M01 is open.
  ca_ChooseCampaign(button("but_ca_c2btn"), MNUMSG_CLICK);
  // Changing the campaign drops the selection, because the chosen mission belongs to the other
  // one.
  EXPECT_EQ(ca_state.selected, -1);
  EXPECT_EQ(ca_state.region[2], 3);
  EXPECT_EQ(button("but_ca_0501")->state, MNU_NORMAL);
}

TEST_F(PathTest, CompletingAMissionUnlocksByTheProgressMask) {
  // The mission was started from the campaign screen as entry 0 and won.
  uint8_t* p = cs_CurrentProfileMutable();
  cs_Set(p, CS_OFS_CAMPAIGN, 1);
  cs_campaignMission = 0;
  g_session.multiplayer = 0;
  // The session's progress holds the bits that the second mission's unlock mask asks for.
  // Recording the result copies them into the profile, and ca_Init then finds the mission open.
  g_session.campaignProgress = km::LOCKED;
  std::vector<uint8_t> r(CS_RESULT_SIZE, 0);
  // This is the low byte of the little-endian value at offset 4, so the value reads as 1. The
  // other fields stay 0, which adds no kills or shots.
  r[4] = 1;  // accomplished
  settings_RecordMissionResult(r.data(), r.size());
  EXPECT_EQ(cs_Get(p, CS_OFS_DONE), 1);
  // Availability is worked out on entry, so the screen is entered afresh after the profile has
  // changed.
  ca_Reset();
  ca_Init();
  EXPECT_EQ(ca_missions[1].available, 1);
  // A finished mission's button changes to another image.
  EXPECT_EQ(button("but_ca_0301")->image, MNU_FINDIMAGES("ImageBtn37"));
  EXPECT_EQ(button("but_ca_0302")->state, MNU_NORMAL);
}

}  // namespace

namespace {

TEST_F(PathTest, TheSpokenBriefingPlaysItsFilesInTurn) {
  // The test pulls the sound itself, one mixer call per menu frame, so speech and frames advance
  // in a fixed ratio.
  plat_HeadlessAudioAutoPull(false);
  snd_ResetForTests();
  mix_Init();
  ASSERT_EQ(snd_Init(1), 1);
  mb_SetMission(km::QUICK, 0, qm_Screen());
  mb_ClearSpeechStarted();
  mb_Init();
  std::vector<int> order;  // the slot being played, as it changes
  // Indexed by slot number, which counts from 1; element 0 stands for no slot and is not used.
  int heard[MB_SPEECH_SLOTS + 1] = {0};
  std::vector<int16_t> out(size_t(MIX_CALL_FRAMES) * 2);
  // Runs at least 61 frames, one more than the 60-frame fade, then until the speech ends. The
  // limit of 400 turns a briefing that never ends into a failed check instead of a hang.
  for (int f = 0; f < 400 && (f < 61 || mb_state.speaking); ++f) {
    mb_Update();
    plat_HeadlessAudioPull(out.data(), MIX_CALL_FRAMES);
    bool loud = false;
    // A sample beyond 1000 in either direction counts as sound, so silence and faint residue do
    // not mark a slot as heard.
    for (int16_t s : out) loud |= s > 1000 || s < -1000;
    const int slot = mb_state.next;
    if (loud && slot >= 1 && slot <= MB_SPEECH_SLOTS) heard[slot]++;
    if (order.empty() || order.back() != slot) order.push_back(slot);
  }
  EXPECT_EQ(mb_state.speaking, 0);
  EXPECT_GT(heard[1], 0);  // K06M0101.WAV
  EXPECT_GT(heard[2], 0);  // K06M0102.WAV
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));  // the stop resets the slot
  mb_Exit();
  snd_ResetForTests();
  plat_AudioClose();
  // The setting belongs to the platform layer and not to this fixture, so it is switched back for
  // later tests.
  plat_HeadlessAudioAutoPull(true);
}

}  // namespace

namespace {

TEST_F(PathTest, TheUpdaterRunsOnlyFromAnAbsolutePath) {
  mm_Reset();
  struct Case {
    const char* updater;
    int runs;
  };
  // "true" would be found on the search path, so its 0 comes from the rule that the path must be
  // absolute. The counter counts attempts: an absolute path to a missing program adds 1 too.
  const Case cases[] = {{nullptr, 0}, {"true", 0}, {"/bin/true", 1}, {"/nonexistent/update", 1}};
  int total = 0;
  for (const Case& c : cases) {
    if (c.updater) setenv("BR2_UPDATER", c.updater, 1);
    else unsetenv("BR2_UPDATER");
    mm_Update(nullptr, MNUMSG_CLICK);
    total += c.runs;
    EXPECT_EQ(mm_UpdatesRun(), total) << (c.updater ? c.updater : "unset");
  }
  // The environment is shared by the whole process.
  unsetenv("BR2_UPDATER");
  const char* argv[] = {"/bin/sh", "-c", "exit 3", nullptr};
  int code = 0;
  // With waiting asked for, the return value 0 says the process was run, and its own exit status,
  // 3, arrives in code.
  EXPECT_EQ(pre_RunProcess(argv, 1, &code), 0);
  EXPECT_EQ(code, 3);
  const char* relative[] = {"sh", nullptr};
  EXPECT_EQ(pre_RunProcess(relative, 1, &code), -1);
}

}  // namespace
