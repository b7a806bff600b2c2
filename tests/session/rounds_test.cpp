// Whole games through the game loop on the sample data: a single-player
// death ends the round with team 2 and a restart request restarts the
// mission in place; a host alone in a deathmatch with a time limit ends at
// time-out and leaves to "Post Menu" 1920 ticks later.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "session/rules.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/shell_env.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "tools/kit/sample_rules.h"
#include "world/dcb.h"
#include "world/game.h"

namespace {

struct Plan {
  bool host = false;
  int32_t killAt = 0;      // the local soldier's health goes to 0 at this tick
  int32_t restartAt = 0;   // a restart request at this tick
  const char* mission = kit_mission::FILE;
};
Plan g_plan;
int g_postMenus = 0;
int32_t g_roundOverAt = 0, g_winner = -1, g_ticks = 0;

int32_t tick() {
  ++g_ticks;
  PlayerSlot* s0 = server_Slot(0);
  // The one-minute limit, shortened: 100 ticks left at the first tick.
  if (g_plan.host && g_ticks == 1) g_game.timeLeft = 100;
  if (g_plan.killAt && g_game.tick == g_plan.killAt && !g_game.restarts && s0->soldier) {
    s0->soldier->health = 0;
    s0->soldier->flags |= DCB_F_DESTROYED;
  }
  if (!g_roundOverAt && server_RoundOver()) {
    g_roundOverAt = g_ticks;
    for (const ReliableSlot& r : s0->rel.slots)
      if (r.inUse && r.id == 30 && r.length > 0) g_winner = r.payload[0];
  }
  if (g_plan.restartAt && g_ticks == g_plan.restartAt) server_Respawn(0);
  return game_Tick();
}
void countPostMenu() {
  g_postMenus++;
  state_SetNext(nullptr);
}
const ScreenRecord kPostMenu = {"Post Menu", countPostMenu, nullptr, nullptr, nullptr};
ScreenRecord g_loop;

int runMain(char*) {
  app_Init();
  EXPECT_TRUE(game_PrepareSinglePlayer(g_plan.mission));
  if (g_plan.host) {
    g_session.multiplayer = 1;
    g_session.gameType = 1;
    g_settings.time_limit = 1;  // minutes
  }
  GameHooks hooks = game_Hooks();
  hooks.postMenu = &kPostMenu;
  game_SetHooks(&hooks);
  g_loop = *game_LoopScreen();
  g_loop.update = tick;
  g_loop.draw = [] {};  // nothing drawn: only the rules are watched
  state_Run(&g_loop);
  app_Shutdown();
  return 0;
}

class Rounds : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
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
  int run(const Plan& plan, const char* script) {
    reset();
    shell_StartHeadless();
    app_ResetForTests();
    state_Reset();
    g_plan = plan;
    g_postMenus = 0;
    g_roundOverAt = 0;
    g_winner = -1;
    g_ticks = 0;
    EXPECT_TRUE(plat_HeadlessLoadScript(script)) << plat_HeadlessScriptError();
    return sys_WinMain("br2", app_Configure, runMain);
  }
  TestDir tmp_{"br2_rounds_"};
};

TEST_F(Rounds, ASinglePlayerDeathEndsWithTeamTwoAndARestartStartsInPlace) {
  Plan p;
  p.killAt = 30;
  p.restartAt = 200;
  EXPECT_EQ(0, run(p, "6000 close\n"));
  EXPECT_GT(g_roundOverAt, 30);
  EXPECT_LE(g_roundOverAt, 30 + 64);
  EXPECT_EQ(2, g_winner);
  EXPECT_EQ(1, g_game.restarts);
  EXPECT_EQ(0, g_postMenus);
}

TEST_F(Rounds, AHostAloneInADeathmatchEndsAtTimeOutAndLeavesAfter1920Ticks) {
  Plan p;
  p.host = true;
  p.mission = KIT_SAMPLE_RULES_MISSION;
  EXPECT_EQ(0, run(p, "200000 close\n"));
  // The time runs out, the check within a second ends the round, then the
  // next-round wait (the round is seen over one tick after it ended).
  EXPECT_GE(g_roundOverAt, 100);
  EXPECT_LE(g_roundOverAt, 100 + 65);
  EXPECT_EQ(0, g_winner);
  EXPECT_EQ(1, g_postMenus);
  EXPECT_GE(g_ticks, g_roundOverAt + 1920 - 3);
  EXPECT_LE(g_ticks, g_roundOverAt + 1920 + 3);
}

}  // namespace
