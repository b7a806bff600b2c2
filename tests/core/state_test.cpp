#include "core/state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plat.h"

namespace {

// What the screens of a test did, in order.
std::string g_trace;
std::vector<uint32_t> g_updateTimes;
std::vector<int> g_updatesAtDraw;
int g_updates = 0;
int g_draws = 0;
int g_leaveAt = 0;                   // update number that returns 1
std::vector<uint32_t> g_drawCosts;   // virtual ms each draw takes (cycled)
uint32_t g_initCost = 0;
const ScreenRecord* g_setNextAt = nullptr;
int g_setNextOnUpdate = 0;

void resetTrace() {
  g_trace.clear();
  g_updateTimes.clear();
  g_updatesAtDraw.clear();
  g_updates = g_draws = 0;
  g_leaveAt = 0;
  g_drawCosts.clear();
  g_initCost = 0;
  g_setNextAt = nullptr;
  g_setNextOnUpdate = 0;
}

void aInit() {
  g_trace += "Ai ";
  if (g_initCost) plat_HeadlessAdvance(g_initCost);
}
int32_t aUpdate() {
  ++g_updates;
  g_updateTimes.push_back(plat_GetTickCount());
  g_trace += "Au ";
  if (g_setNextOnUpdate == g_updates) state_SetNext(g_setNextAt);
  return g_updates == g_leaveAt ? 1 : 0;
}
void aDraw() {
  g_updatesAtDraw.push_back(g_updates);
  g_trace += "Ad ";
  if (!g_drawCosts.empty()) plat_HeadlessAdvance(g_drawCosts[size_t(g_draws) % g_drawCosts.size()]);
  ++g_draws;
}
void aExit() { g_trace += "Ax "; }

void bInit() { g_trace += "Bi "; }
int32_t bUpdate() {
  g_trace += "Bu ";
  g_updateTimes.push_back(plat_GetTickCount());
  return 1;
}
void bExit() { g_trace += "Bx "; }

const ScreenRecord kA = {"A", aInit, aUpdate, aDraw, aExit};
const ScreenRecord kB = {"B", bInit, bUpdate, nullptr, bExit};
const ScreenRecord kNoUpdate = {"NoUpdate", aInit, nullptr, aDraw, aExit};

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    plat_HeadlessSetTime(1000);
    state_Reset();
    resetTrace();
  }
};

TEST_F(StateTest, NullFirstScreenReturnsAtOnce) {
  state_Run(nullptr);
  EXPECT_EQ(state_GetCurrent(), nullptr);
}

TEST_F(StateTest, LeavingOnTheFirstUpdateSkipsTheDraw) {
  g_leaveAt = 1;
  state_Run(&kA);
  EXPECT_EQ(g_trace, "Ai Au Ax ");
  EXPECT_EQ(g_updateTimes, std::vector<uint32_t>{1000});  // at once, before any time passed
}

TEST_F(StateTest, ScreenWithoutUpdateHandsOverRightAfterInit) {
  state_SetNext(&kB);  // cleared by state_Run: only a next set while running counts
  state_Run(&kNoUpdate);
  EXPECT_EQ(g_trace, "Ai Ax ");

  resetTrace();
  struct Local {
    static void init() {
      g_trace += "Ni ";
      state_SetNext(&kB);
    }
  };
  const ScreenRecord noUpdateToB = {"N", Local::init, nullptr, aDraw, aExit};
  state_Run(&noUpdateToB);
  EXPECT_EQ(g_trace, "Ni Ax Bi Bu Bx ");
}

TEST_F(StateTest, SettingTheNextScreenAloneDoesNotLeave) {
  g_setNextAt = &kB;
  g_setNextOnUpdate = 1;
  g_leaveAt = 3;
  state_Run(&kA);
  EXPECT_EQ(g_trace, "Ai Au Ad Au Ad Au Ax Bi Bu Bx ");
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_EQ(state_GetCurrent(), nullptr);
}

TEST_F(StateTest, LongDrawRunsSixUpdatesAndKeepsTheRest) {
  // First update at once (the accumulator starts full and is then empty);
  // the first draw takes 100 ms: six updates (96 ms) follow back to back and
  // 4 ms stay, so the next update comes 12 ms after the second draw.
  g_drawCosts = {100, 0};
  g_leaveAt = 8;
  state_Run(&kA);
  EXPECT_EQ(g_updatesAtDraw, (std::vector<int>{1, 7}));
  ASSERT_EQ(g_updateTimes.size(), 8u);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(g_updateTimes[size_t(i)], 1100u);
  EXPECT_EQ(g_updateTimes[7], 1112u);
}

TEST_F(StateTest, InitTimeIsNotCountedAndLeftOverTimeCarriesOver) {
  // A's draw takes 20 ms and its next update leaves: a leaving update takes
  // no step off, so 20 ms carry into B. B's init takes 50 ms, which do not
  // count, and B updates at once after it.
  g_drawCosts = {20};
  g_leaveAt = 2;
  g_setNextOnUpdate = 1;
  struct Slow {
    static void init() {
      g_trace += "Si ";
      plat_HeadlessAdvance(50);
    }
  };
  const ScreenRecord slowB = {"SlowB", Slow::init, bUpdate, nullptr, bExit};
  g_setNextAt = &slowB;
  state_Run(&kA);
  EXPECT_EQ(g_trace, "Ai Au Ad Au Ax Si Bu Bx ");
  ASSERT_EQ(g_updateTimes.size(), 3u);
  EXPECT_EQ(g_updateTimes[0], 1000u);
  EXPECT_EQ(g_updateTimes[1], 1020u);
  EXPECT_EQ(g_updateTimes[2], 1070u);
}

TEST_F(StateTest, TickCountWrapAddsCorrectly) {
  plat_HeadlessSetTime(0xFFFFFFF0u);
  g_leaveAt = 5;
  state_Run(&kA);
  ASSERT_EQ(g_updateTimes.size(), 5u);
  for (size_t i = 1; i < g_updateTimes.size(); ++i)
    EXPECT_EQ(g_updateTimes[i] - g_updateTimes[i - 1], 16u) << i;
}

// The idle sleep changes only how a pass with nothing due waits, never when
// updates and draws happen.
TEST_F(StateTest, IdleSleepKeepsTheUpdateTimesOfPlainPolling) {
  auto run = [](bool idleSleep) {
    plat_HeadlessReset();
    plat_HeadlessSetTime(5000);
    state_Reset();
    resetTrace();
    state_SetIdleSleep(idleSleep);
    g_drawCosts = {0, 5, 23, 3, 40, 1, 15, 16, 17};
    g_leaveAt = 300;
    state_Run(&kA);
    return std::make_pair(g_updateTimes, g_updatesAtDraw);
  };
  auto polled = run(false);
  auto slept = run(true);
  EXPECT_EQ(polled.first.size(), 300u);
  EXPECT_EQ(slept.first, polled.first);
  EXPECT_EQ(slept.second, polled.second);
}

TEST_F(StateTest, DrawTimeIsTakenAndReset) {
  g_drawCosts = {5};
  g_leaveAt = 4;
  state_Run(&kA);
  EXPECT_EQ(g_draws, 3);
  EXPECT_EQ(state_TakeTime(), 15u);
  EXPECT_EQ(state_TakeTime(), 0u);
}

int g_musicCalls = 0;
TEST_F(StateTest, MusicHookRunsOnEveryUpdatingPassIncludingTheLeavingOne) {
  g_musicCalls = 0;
  state_SetMusicHook([] { ++g_musicCalls; });
  g_leaveAt = 3;
  state_Run(&kA);
  EXPECT_EQ(g_draws, 2);
  EXPECT_EQ(g_musicCalls, 3);
}

}  // namespace
