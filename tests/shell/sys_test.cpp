/*
 * Checks the system layer on the headless platform: the timer and its 120 Hz clock, the message
 * pump and window procedure, window creation, the command line and the processor probe. The
 * fixture's tests drive it by hand: they call the timer function or move the virtual clock
 * forward, and they post messages and then pump them. What happened is read back from sys_timer,
 * sys_config and three file-level variables that the posted functions, hooks and services write. A
 * test clears such a variable before relying on it, since it outlives the fixture's reset.
 */
#include "shell/sys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plat.h"
#include "shell/input.h"

namespace {

// The system state is global, so it is reset on both sides of a test; the platform is chosen in
// the environment before plat_Init.
class SysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    sys_ResetForTests();
  }
  void TearDown() override { sys_ResetForTests(); }
};

TEST_F(SysTest, ClockStepPerTimerEvent) {
  struct Case {
    // The expected step as whole units in high and the 32-bit fraction in low. For 16 ms it is
    // 1.92: high is 1, and 0.92 of 2^32 is 0xEB851EB8, whose low eight bits are cut to give
    // 0xEB851E00.
    uint32_t period, high, low;
  };
  // period * 120 / 1000 in 32.32, 24 exact fraction bits.
  const Case cases[] = {
      {50, 6, 0},          {0, 0, 0},           {25, 3, 0},          {100, 12, 0},
      {16, 1, 0xEB851E00}, {1, 0, 0x1EB85100}, {33, 3, 0xF5C28F00},
  };
  for (const Case& c : cases) {
    // Starting from 99 proves that both words are written, also for period 0, where the answer is
    // 0.
    uint32_t high = 99, low = 99;
    sys_ComputeClockStep(c.period, &high, &low);
    EXPECT_EQ(high, c.high) << c.period;
    EXPECT_EQ(low, c.low) << c.period;
  }
}

TEST_F(SysTest, TimerCountsOnlyWhileActiveOrInBackground) {
  sys_InitState();
  // The step is filled in directly and the timer function called by hand, so no platform timer
  // takes part and the number of calls is exact.
  sys_ComputeClockStep(16, &sys_timer.stepHigh, &sys_timer.stepLow);
  for (int i = 0; i < 25; ++i) sys_TimerProc(nullptr);
  EXPECT_EQ(sys_GetTicks(), 25u);
  // 25 x 1.92 = 48.0 less the cut low bits: the carry reaches the high word.
  EXPECT_EQ(sys_Clock120(), 47u);
  // The clock is one 64-bit sum with whole units in its high word; 0x1EB851E00 is the step's high
  // word 1 joined to its low word 0xEB851E00.
  EXPECT_EQ(sys_timer.clock.load(), 25ull * 0x1EB851E00ull);

  sys_config.active.store(0);
  for (int i = 0; i < 10; ++i) sys_TimerProc(nullptr);
  EXPECT_EQ(sys_GetTicks(), 25u);
  EXPECT_EQ(sys_timer.clock.load(), 25ull * 0x1EB851E00ull);

  // The program is still inactive here; the background flag alone lets the count go on.
  sys_config.runInBackground.store(1);
  sys_TimerProc(nullptr);
  EXPECT_EQ(sys_GetTicks(), 26u);
}

TEST_F(SysTest, StartedTimerRunsOnTheVirtualClock) {
  struct Case {
    uint32_t period;
    uint32_t advance;
    uint32_t ticks, clock;
  };
  // Ticks are advance / period: 500 / 50 gives 10 events of 6 units each, so the clock reads 60.
  // Period 0 still gets events, 100 / 25 = 4, but its step is 0.
  const Case cases[] = {
      {50, 500, 10, 60},  // 120 Hz: 60 units in half a second
      {0, 100, 4, 0},     // the 25 ms timer: counts, clock stays at 0
  };
  for (const Case& c : cases) {
    sys_ResetForTests();
    sys_config.timerPeriod = c.period;
    sys_config.useTimer = 1;
    sys_InitState();
    sys_StartTimer();
    ASSERT_GT(sys_timer.timerId, 0);
    plat_HeadlessAdvance(c.advance);
    EXPECT_EQ(sys_GetTicks(), c.ticks) << c.period;
    EXPECT_EQ(sys_Clock120(), c.clock) << c.period;
    // The clock moves on again after the stop, so an event still scheduled would show up as extra
    // ticks.
    sys_StopTimer();
    EXPECT_EQ(sys_timer.running, 0u);
    sys_StopTimer();  // a second stop does nothing
    plat_HeadlessAdvance(c.advance);
    EXPECT_EQ(sys_GetTicks(), c.ticks) << c.period;
  }
}

TEST_F(SysTest, SystemCommandFilter) {
  struct Case {
    uint32_t command;
    bool blockTask, blockMin, blockSaver;
    int swallowed;
  };
  // SC_KEYMENU is swallowed with no flag set, and also with its low four bits filled, so those
  // bits do not take part in the match. Each flag stops just its own commands: the task list
  // passes when only the other two are set, and close and restore pass with all three.
  const Case cases[] = {
      {SC_KEYMENU, false, false, false, 1},     {SC_KEYMENU | 0x000F, false, false, false, 1},
      {SC_MINIMIZE, false, false, false, 0},    {SC_MINIMIZE, false, true, false, 1},
      {SC_NEXTWINDOW, false, false, false, 0},  {SC_NEXTWINDOW, true, false, false, 1},
      {SC_PREVWINDOW, true, false, false, 1},   {SC_TASKLIST, true, false, false, 1},
      {SC_TASKLIST, false, true, true, 0},      {SC_SCREENSAVE, false, false, false, 0},
      {SC_SCREENSAVE, false, false, true, 1},   {SC_CLOSE, true, true, true, 0},
      {SC_RESTORE, true, true, true, 0},
  };
  for (const Case& c : cases) {
    sys_config.blockTaskSwitch = c.blockTask;
    sys_config.blockMinimise = c.blockMin;
    sys_config.blockScreenSaver = c.blockSaver;
    EXPECT_EQ(sys_FilterSysCommand(c.command), c.swallowed) << std::hex << c.command;
  }
}

intptr_t g_userArg = 0;
void userFn(intptr_t arg) { g_userArg = arg; }
int g_destroyCalls = 0;

TEST_F(SysTest, UserMessageRunsItsFunctionOnTheMainThread) {
  g_userArg = 0;
  // Posting only queues the call; the argument must still be 0 until the pump runs the function.
  sys_PostFunction(userFn, 1234);
  EXPECT_EQ(g_userArg, 0);
  sys_PumpMessages();
  EXPECT_EQ(g_userArg, 1234);

  // Without a function the hook is asked; a non-zero answer returns the
  // message number.
  sys_config.userMessageHook = [](uintptr_t wp, intptr_t lp, const PlatMsg* m) {
    return (wp == 0 && lp == 7 && m->message == WM_USER) ? 1 : 0;
  };
  // A wp of 0 means there is no function to call. For lp 7 the hook answers 1, yet the result is
  // WM_USER and not that 1; for lp 8 it answers 0 and so does the window procedure.
  EXPECT_EQ(sys_WndProc(WM_USER, 0, 7), static_cast<intptr_t>(WM_USER));
  EXPECT_EQ(sys_WndProc(WM_USER, 0, 8), 0);
}

TEST_F(SysTest, DestroySetsQuitRunsTheHookAndPostsQuit) {
  g_destroyCalls = 0;
  sys_SetDestroyHook([] { ++g_destroyCalls; });
  sys_config.useTimer = 1;
  sys_config.timerPeriod = 50;
  ASSERT_TRUE(sys_CreateWindow());
  sys_InitState();
  sys_StartTimer();
  EXPECT_NE(sys_config.window, 0u);

  // The close is posted, not handled at once, so one pump has to carry it through the whole chain:
  // window destroyed, hook run once, timer stopped, quit flag set.
  plat_PostMessage(WM_CLOSE, 0, 0);
  sys_PumpMessages();
  EXPECT_EQ(g_destroyCalls, 1);
  EXPECT_EQ(sys_config.quit, 1u);
  EXPECT_EQ(sys_config.window, 0u);
  EXPECT_FALSE(plat_WindowExists());
  EXPECT_EQ(sys_timer.running, 0u);

  // The quit posted by the destroy is taken by the same pump and remembered.
  int code = -5;
  // The -5 can only turn into 0 if sys_QuitSeen writes the exit code.
  EXPECT_TRUE(sys_QuitSeen(&code));
  EXPECT_EQ(code, 0);
}

// Each service appends its own word, so one string comparison checks both which services ran and
// in what order.
std::string g_services;

TEST_F(SysTest, PumpRunsIdleServicesInOrderOnlyWhenTheQueueIsEmpty) {
  g_services.clear();
  // The services are set in the opposite order to the one expected, so the order must come from
  // the slots and not from registration.
  sys_SetService(SYS_IDLE_MIDIWATCHDOG, [] { g_services += "midi "; });
  sys_SetService(SYS_IDLE_CDA, [] { g_services += "cda "; });
  sys_PumpMessages();
  EXPECT_EQ(g_services, "cda midi ");

  // A quit returns at once: no idle services, the rest stays queued.
  g_services.clear();
  // The quit stands ahead of the function message, so the first pump stops before reaching it and
  // the second one runs it, then the idle services.
  plat_PostQuitMessage(3);
  plat_PostMessage(WM_USER, reinterpret_cast<uintptr_t>(&userFn), 1);
  g_userArg = 0;
  sys_PumpMessages();
  EXPECT_EQ(g_services, "");
  EXPECT_EQ(g_userArg, 0);
  int code = 0;
  EXPECT_TRUE(sys_QuitSeen(&code));
  EXPECT_EQ(code, 3);
  sys_SetService(SYS_IDLE_WAVSTREAM, [] { g_services += "wav "; });
  sys_PumpMessages();
  EXPECT_EQ(g_userArg, 1);
  EXPECT_EQ(g_services, "cda wav midi ");
}

TEST_F(SysTest, OsEventPumpLeavesFunctionsAndCloseQueued) {
  ASSERT_TRUE(sys_CreateWindow());
  g_userArg = 0;
  sys_PostFunction(userFn, 9);
  plat_PostMessage(WM_CLOSE, 0, 0);
  // The key is posted behind the function and the close, so the pump has to reach past both of
  // them to deliver it.
  plat_PostMessage(WM_KEYDOWN, 'K', 0);
  plat_PostMessage(MM_WOM_DONE, 0, 0);
  g_services.clear();
  sys_SetService(SYS_WAVEOUT_DONE, [] { g_services += "done "; });
  sys_SetService(SYS_IDLE_CDA, [] { g_services += "cda "; });
  sys_PumpOsEvents();
  EXPECT_EQ(input_GetKey(), uint32_t('K'));
  EXPECT_EQ(g_userArg, 0);
  EXPECT_EQ(sys_config.quit, 0u);
  EXPECT_EQ(g_services, "");
  sys_PumpMessages();
  EXPECT_EQ(g_userArg, 9);
  EXPECT_EQ(sys_config.quit, 1u);
  EXPECT_EQ(g_services, "done ");  // the quit from the close ends that pump
}

TEST_F(SysTest, FocusMessages) {
  std::vector<std::string> calls;
  // A lambda without captures cannot reach the local vector, so the hooks go through this static
  // pointer.
  static std::vector<std::string>* log;
  log = &calls;
  sys_config.focusLostHook = [] { log->push_back("lost"); };
  sys_config.focusGainedHook = [] { log->push_back("gained"); };
  sys_config.captureWanted = 1;
  sys_WndProc(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(sys_config.active.load(), 0u);
  sys_WndProc(WM_SETFOCUS, 0, 0);
  EXPECT_EQ(sys_config.active.load(), 1u);
  EXPECT_EQ(sys_config.captured, 1u);  // the wanted capture is taken again
  sys_WndProc(WM_CAPTURECHANGED, 0, 0);
  EXPECT_EQ(sys_config.captured, 0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"lost", "gained"}));
}

TEST_F(SysTest, WindowTitleAndPosition) {
  sys_config.title = "Brisalt 2, ";
  sys_config.version = "V1.03.01";
  ASSERT_TRUE(sys_CreateWindow());
  // A blank is put between title and version; the title already ends in one, hence the two in the
  // result.
  EXPECT_STREQ(plat_GetWindowTitle(), "Brisalt 2,  V1.03.01");
  int w = 0, h = 0;
  plat_GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_LT(sys_config.windowLeft, sys_config.windowRight);
  EXPECT_LT(sys_config.windowTop, sys_config.windowBottom);
  sys_DestroyWindow();

  // Only the title is set after this reset; with no version the window's title is empty.
  sys_ResetForTests();
  sys_config.title = "only a title";
  ASSERT_TRUE(sys_CreateWindow());
  EXPECT_STREQ(plat_GetWindowTitle(), "");
  sys_DestroyWindow();
}

TEST(SysCommandLine, ArgumentsWithBlanksAreQuoted) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  };
  // An empty argument has to become a pair of quotes or it would vanish from the line; a comma and
  // a tab call for quotes just as a blank does.
  const Case cases[] = {
      {{"br2"}, "br2"},
      {{"./br2", "/p", "run1"}, "./br2 /p run1"},
      {{"br2", "/p", "my demo"}, "br2 /p \"my demo\""},
      {{"br2", "", "/d"}, "br2 \"\" /d"},
      {{"br2", "a,b", "tab\there"}, "br2 \"a,b\" \"tab\there\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sys_BuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.line);
}

TEST(SysCpu, ProbeReportsAPentiumClassWithFpu) {
  uint32_t cls = 0, fpu = 0, mmx = 0;
  cpu_Detect(&cls, &fpu, &mmx);
  EXPECT_EQ(cls, 0x586u);
  EXPECT_EQ(fpu, 1u);
#if defined(__x86_64__)
  // Every x86-64 processor has MMX, so the answer is fixed there; on other targets it is left
  // unchecked.
  EXPECT_EQ(mmx, 1u);
#endif
}

}  // namespace
