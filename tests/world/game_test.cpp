// The Game Loop run through the program's own start-up on the sample data
// set, headless: the hash log at different frame pacings and resolutions,
// the in-place restart, the end codes and the exit; and the loop's own
// helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/shell_env.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/mission.h"
#include "world/terrain.h"
#include "world/wthr.h"

namespace fs = std::filesystem;

namespace {

// What a run does beyond the plain mission start.
struct RunPlan {
  int ticksPerFrame = 1;
  int resolution = 4;
  int32_t endAtTick = 0;  // 0: none
  int32_t endCode = 0;
  uint32_t optionsInPlay = 0;  // or'ed into the game-option word at tick 10
};
RunPlan g_plan;
int g_ended = 0;
int g_postMenus = 0;

const void* g_terrainAtStart = nullptr;
const void* g_terrainAfterRestart = nullptr;
int32_t pacedTick() {
  if (g_game.tick == 1) (g_game.restarts ? g_terrainAfterRestart : g_terrainAtStart) = terr_State()->height[0];
  if (g_plan.optionsInPlay && g_game.tick == 10) g_session.gameOptions |= g_plan.optionsInPlay;
  if (g_plan.endAtTick && !g_ended && g_game.tick == g_plan.endAtTick - 1) {  // the tick that becomes endAtTick ends
    g_game.endCode = g_plan.endCode;
    g_ended = 1;
  }
  return game_Tick();
}
int g_draws = 0;
int g_drawWidth = 0;
void pacedDraw() {
  game_Draw();
  g_draws++;
  g_drawWidth = app_display.width;
  // The frame took longer: more game ticks fall due before the next one.
  if (g_plan.ticksPerFrame > 1) plat_HeadlessAdvance(uint32_t(16 * g_plan.ticksPerFrame));
}
void countPostMenu() {
  g_postMenus++;
  state_SetNext(nullptr);
}
const ScreenRecord kPostMenu = {"Post Menu", countPostMenu, nullptr, nullptr, nullptr};
ScreenRecord g_loop;

int pacedMain(char*) {
  app_Init();
  g_settings.game_res = g_plan.resolution;
  EXPECT_TRUE(game_PrepareSinglePlayer(kit_mission::FILE));
  GameHooks hooks = game_Hooks();
  hooks.postMenu = &kPostMenu;
  game_SetHooks(&hooks);
  g_loop = *game_LoopScreen();
  g_loop.update = pacedTick;
  g_loop.draw = pacedDraw;
  game_OpenHashLog("hash.txt");
  state_Run(&g_loop);
  game_CloseHashLog();
  app_Shutdown();
  return 0;
}

class GameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
    g_plan = RunPlan{};
  }
  void TearDown() override {
    reset();
    tmp_.remove();
  }
  void reset() {
    util_ErrorLogEnable(0);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
  }
  // One run of the program; the hash log's lines.
  std::vector<std::string> run(const RunPlan& plan, const char* script = "12000 close\n") {
    reset();
    shell_StartHeadless();
    app_ResetForTests();
    state_Reset();
    g_plan = plan;
    g_ended = 0;
    g_postMenus = 0;
    g_draws = 0;
    EXPECT_TRUE(plat_HeadlessLoadScript(script)) << plat_HeadlessScriptError();
    exitCode_ = sys_WinMain("br2", app_Configure, pacedMain);
    std::vector<std::string> lines;
    std::ifstream f("hash.txt");
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (int i = 0; i < plat_HeadlessBoxCount(); ++i) out.emplace_back(plat_HeadlessBox(i));
    return out;
  }

  TestDir tmp_{"br2_gameloop_"};
  int exitCode_ = -1;
};

TEST_F(GameLoopTest, HashLogIsTheSameAtEveryFramePacingAndResolution) {
  const std::vector<std::string> base = run(RunPlan{});
  EXPECT_EQ(exitCode_, 0);  // the close mid-mission ran the exit after the shutdown
  EXPECT_TRUE(boxes().empty()) << boxes()[0];
  ASSERT_GT(base.size(), 300u);
  EXPECT_EQ(g_drawWidth, 640);
  EXPECT_EQ(base[0].rfind("1 ", 0), 0u);
  EXPECT_NE(base.front().substr(2, 16), base.back().substr(2, 16));  // the world moves
  RunPlan three;
  three.ticksPerFrame = 3;
  RunPlan small;
  small.resolution = 2;
  for (const RunPlan& p : {three, small}) {
    SCOPED_TRACE(p.ticksPerFrame * 10 + p.resolution);
    const std::vector<std::string> other = run(p);
    EXPECT_EQ(exitCode_, 0);
    // The runs differ as planned: frames per tick, and the frame size.
    if (p.ticksPerFrame == 3) {
      EXPECT_LE(g_draws, int(other.size()) / 3 + 2);
    } else {
      EXPECT_GE(g_draws, int(other.size()) - 2);
      EXPECT_EQ(g_drawWidth, 400);
    }
    const size_t n = std::min(base.size(), other.size());
    ASSERT_GT(n, base.size() - 4);
    for (size_t i = 0; i < n; i++) ASSERT_EQ(base[i], other[i]) << "line " << i;
  }
}

TEST_F(GameLoopTest, RestartInPlaceStartsTheWorldAsAFreshStart) {
  RunPlan plan;
  plan.endAtTick = 150;
  plan.endCode = GAME_END_RESTART;
  plan.optionsInPlay = 0x20000;  // a mission's change to the live option word
  const std::vector<std::string> lines = run(plan);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(g_postMenus, 0);  // the same screen went on
  EXPECT_EQ(g_game.restarts, 1);
  // The terrain stayed loaded through the restart: the same maps.
  ASSERT_NE(g_terrainAtStart, nullptr);
  EXPECT_EQ(g_terrainAfterRestart, g_terrainAtStart);
  // Ticks 1 .. 150, then 1 .. again with the same hashes.
  ASSERT_GT(lines.size(), 300u);
  ASSERT_EQ(lines[150].rfind("1 ", 0), 0u) << lines[150];
  for (size_t i = 0; i < 150; i++) ASSERT_EQ(lines[150 + i], lines[i]) << "tick " << i + 1;
  // The option word saved at the start is the one the settings keep.
  EXPECT_EQ(g_settings.attributes & 0x20000, 0);
}

TEST_F(GameLoopTest, EndCodeLeavesToPostMenuAndTheExitFreesTheMission) {
  RunPlan plan;
  plan.endAtTick = 40;
  plan.endCode = GAME_END_EXIT;
  plan.optionsInPlay = 0x20000;
  const std::vector<std::string> lines = run(plan);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(g_postMenus, 1);
  EXPECT_EQ(lines.size(), 40u);
  EXPECT_EQ(g_game.endCode, GAME_END_EXIT);
  EXPECT_EQ(g_game.started, 0);
  EXPECT_EQ(terr_State()->loaded, 0);
  EXPECT_EQ(dcb_Count(DCB_ORGANICS), 0);
  EXPECT_EQ(wthr_State()->kind, 0);
  EXPECT_EQ(g_session.gameOptions & 0x20000, 0u);
}

// ---------------------------------------------------------------- helpers

TEST(GameText, MissionTableNameIsThePlainNameWithBin) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"sample.dbf", "sample.bin"},   {"dir\\sub\\k06.dbf", "k06.bin"},
                        {"a/b/noext", "noext.bin"},     {"c:name.x.dbf", "name.x.bin"},
                        {"", nullptr},                  {"dir/", nullptr},
                        {"..", nullptr}};
  for (const Case& c : cases) {
    char out[32];
    const bool ok = game_MissionTableName(c.in, out, sizeof out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_STREQ(out, c.out);
    }
  }
  char tiny[6];
  EXPECT_FALSE(game_MissionTableName("sample.dbf", tiny, sizeof tiny));
}

TEST(GameText, MissingTablesGiveEmptyTexts) {
  EXPECT_STREQ(game_MissionText("Triggered Text", "ID001"), "");
  g_game.debugFlags = GAME_DEBUG_TEXT_IDS;
  EXPECT_STREQ(game_MissionText("Triggered Text", "ID001"), "");  // no table: still nothing
  g_game.debugFlags = 0;
}

TEST(GameLimits, TimeLimitAndHeightsSaturate) {
  EXPECT_EQ(game_TimeLimitTicks(10), 37500);
  EXPECT_EQ(game_TimeLimitTicks(1000000), INT32_MAX);
  EXPECT_EQ(game_AddSaturated(INT32_MAX, 5), INT32_MAX);
  EXPECT_EQ(game_AddSaturated(INT32_MIN, -5), INT32_MIN);
  EXPECT_EQ(game_AddSaturated(3, 4), 7);
}

TEST(GameWeapons, MissionWeaponsBecomePlayerWeapons) {
  const int32_t expected[11] = {0, 8, 35, 36, 32, 23, 23, 20, 26, 5, 4};
  for (int32_t i = 0; i < 11; i++) EXPECT_EQ(game_SoldierWeapon(i), expected[i]);
  EXPECT_EQ(game_SoldierWeapon(11), 0);
  EXPECT_EQ(game_SoldierWeapon(-1), 0);
}

}  // namespace
