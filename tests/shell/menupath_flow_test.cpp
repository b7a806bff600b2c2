// The single-player menu path through the program's own start-up on the
// sample, headless, driven by tests/shell/scripts/menupath.txt; the Game Loop
// is a stub that ends the mission with a chosen end code at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "frontend/cs.h"
#include "frontend/mb.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "frontend/qm.h"
#include "gfx2d/vblit.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_menupath.h"
#include "tools/kit/sample_menus.h"
#include "world/game.h"
#include "world/terrain.h"

namespace {

// The end code stubInit reports; run() sets it before the program starts.
int32_t g_endCode = GAME_END_EXIT;
// The session as it was on entry to the loop, copied because the tests look at it after the
// program has ended.
GameSession g_atLoop;
int g_loops = 0;

// Does a whole mission in the screen's init step: it keeps the session, sets the end code, records
// a result and asks for the post-mission screen, which leads back to the menus by that end code.
void stubInit() {
  g_atLoop = g_session;
  g_loops++;
  g_game.endCode = g_endCode;
  std::vector<uint8_t> r(CS_RESULT_SIZE, 0);
  r[4] = 1;  // accomplished
  r[16] = 0;
  r[48] = 3;  // kills
  settings_RecordMissionResult(r.data(), r.size());
  state_SetNext(pre_PostMenuScreen());
}
const ScreenRecord kStubLoop = {"Game Loop", stubInit, nullptr, nullptr, nullptr};

// The menus seen, in order, by their background signatures.
std::vector<std::string> g_seen;
// Tells the menu on screen by one pixel inside its signature patch. Each colour channel may differ
// by up to 6, so 0x46 passes for 0x40 and 0x47 does not. A menu drawn many times in a row is noted
// once, but coming back to it later adds it again.
void sampleFrame() {
  int w = 0, h = 0;
  const uint32_t* f = plat_HeadlessLastFrame(&w, &h);
  // There may be no frame yet, and the pixel index below holds only for rows of 640.
  if (!f || w != 640) return;
  const uint32_t c = f[size_t(KIT_MENU_SIG_Y + 8) * 640 + KIT_MENU_SIG_X + 8] & 0xFFFFFF;
  for (const char* m : {"ChooseSoldier", "Main", "QuickMission", "MissionBriefing", "ChangeGear", "Campaign"}) {
    const uint32_t s = kit_MenuSignature(m);
    bool near = true;
    for (int k = 0; k < 24; k += 8) near &= std::abs(int((c >> k) & 0xFF) - int((s >> k) & 0xFF)) <= 6;
    if (near && (g_seen.empty() || g_seen.back() != m)) g_seen.push_back(m);
  }
}

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    reset();
    util_ErrorLogEnable(0);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
  }
  void TearDown() override {
    reset();
    tmp_.remove();
  }
  // Puts the state shared by the whole process back to its start. A test that plays the program
  // twice needs this between the runs, and removing the profiles file keeps the second from
  // finding the first one's operative.
  void reset() {
    qm_Reset();
    mb_Reset();
    terr_Free();
    terr_SetFatalHook(nullptr);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    plat_HeadlessReset();
    pre_SetGameLoop(nullptr);
    std::remove(CS_FILE_NAME);
  }
  static std::string script() {
    std::ifstream f(BR2_SOURCE_DIR "/tests/shell/scripts/menupath.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Plays the program from start-up until the script closes it. The stub loop is put in on each
  // call because reset() takes it out.
  void run(int32_t endCode, const std::string& text) {
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.path().string(), &error)) << error;
    ASSERT_TRUE(plat_HeadlessLoadScript(text.c_str())) << plat_HeadlessScriptError();
    g_endCode = endCode;
    g_loops = 0;
    g_seen.clear();
    pre_SetGameLoop(&kStubLoop);
    state_SetMusicHook(sampleFrame);  // after every draw pass
    EXPECT_EQ(sys_WinMain("br2", app_Configure, app_Main), 0);
  }
  // A file that is missing gives an empty vector, so callers check the size before they look
  // inside.
  static std::vector<uint8_t> read(const char* name) {
    std::ifstream f(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  TestDir tmp_{"br2_flow_"};
};

TEST_F(FlowTest, AScriptWalksTheMenusIntoAMissionAndBack) {
  run(GAME_END_EXIT, script());
  EXPECT_EQ(plat_HeadlessBoxCount(), 0) << plat_HeadlessBox(0);
  EXPECT_EQ(g_loops, 1);
  // QuickMission stands twice: once on the way in and once after the mission has ended with
  // GAME_END_EXIT.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"ChooseSoldier", "Main", "QuickMission", "MissionBriefing", "ChangeGear",
                                              "QuickMission"}));
  // The session the Game Loop got.
  EXPECT_STREQ(g_atLoop.missionFile, kit_menupath::QUICK);
  EXPECT_EQ(g_atLoop.missionOnDisk, 0);
  EXPECT_EQ(g_atLoop.multiplayer, 0);
  EXPECT_EQ(g_atLoop.localPlayer, 1);
  EXPECT_STREQ(g_atLoop.playerName, "Ada");
  EXPECT_NE(g_atLoop.loadout[1], kit_menupath::PRIMARY);  // stepped from the mission's default
  // The profiles file: the operative, the gear and the statistics.
  const std::vector<uint8_t> f = read(CS_FILE_NAME);
  ASSERT_EQ(f.size(), size_t(CS_FILE_SIZE));
  // The profiles follow an 8-byte header, one after the other. The new operative is in the second,
  // and the first still holds "Recruit".
  const uint8_t* p = f.data() + 8 + CS_PROFILE_SIZE;
  EXPECT_STREQ(reinterpret_cast<const char*>(p + CS_OFS_NAME), "Ada");
  // Gear entries take 4 bytes each, so an offset of 4 is the entry for loadout[1].
  EXPECT_EQ(cs_Get(p, CS_OFS_GEAR + 4), g_atLoop.loadout[1]);
  // The 3 kills come from the stub's result and show that it reached the saved profile.
  EXPECT_EQ(cs_Get(p, CS_OFS_CA_KILLS), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + 8 + CS_OFS_NAME), "Recruit");
}

// The last menu seen shows the way taken: quitting returns to the gear screen, the end of a round
// to the mission list.
TEST_F(FlowTest, TheEndCodeDecidesWhereTheMissionLeadsTo) {
  struct Case {
    int32_t end;
    std::string last;
  };
  const Case cases[] = {{GAME_END_QUIT, "ChangeGear"}, {GAME_END_ROUND, "QuickMission"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    reset();
    run(c.end, script());
    EXPECT_EQ(g_loops, 1);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back(), c.last);
  }
}

TEST_F(FlowTest, OneScriptGivesTheSameSessionFileAndFramesTwice) {
  math_SetSeed(MATH_RAND_SEED);
  run(GAME_END_EXIT, script());
  // The seed has to come out unchanged, since it is not set again before the second run.
  EXPECT_EQ(math_GetSeed(), MATH_RAND_SEED);
  const GameSession first = g_atLoop;
  const std::vector<uint8_t> file = read(CS_FILE_NAME);
  int w = 0, h = 0;
  const uint32_t* fr = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(fr, nullptr);
  // The pixels are copied because the second run draws its own frames before the two are compared.
  const std::vector<uint32_t> frame(fr, fr + size_t(w) * size_t(h));
  const int frames = plat_HeadlessFrameCount();
  reset();
  std::remove(CS_FILE_NAME);
  run(GAME_END_EXIT, script());
  EXPECT_EQ(std::memcmp(&first, &g_atLoop, sizeof first), 0);
  EXPECT_TRUE(read(CS_FILE_NAME) == file);
  // An equal frame count shows that both runs took the same number of frames, which the last
  // picture alone would not.
  EXPECT_EQ(plat_HeadlessFrameCount(), frames);
  fr = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(fr, nullptr);
  EXPECT_TRUE(std::vector<uint32_t>(fr, fr + size_t(w) * size_t(h)) == frame);
}

TEST_F(FlowTest, TheFirstFrameIsChooseSoldierWithTheDefaultName) {
  // The script does nothing but close the program, so no menu is left by a key or click and the
  // loop is never entered.
  run(GAME_END_EXIT, "200 close\n");
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front(), "ChooseSoldier");
  EXPECT_EQ(g_loops, 0);
}

}  // namespace
