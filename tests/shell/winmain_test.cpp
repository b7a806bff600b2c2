/*
 * Runs sys_WinMain on the headless platform with small configure and main callbacks, then checks
 * its return value and the order in which callbacks and hooks ran. These append words to one
 * shared log, which the fixture clears before each test along with the platform and shell state.
 * Two further tests leave sys_WinMain out: one ends child processes through sys_FatalExit, the
 * other reads the mouse relative to the window.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/plat.h"
#include "shell/input.h"
#include "shell/sys.h"

namespace {

std::string g_log;
std::string g_seenCmd;

class WinMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    sys_ResetForTests();
    g_log.clear();
    g_seenCmd.clear();
  }
  void TearDown() override { sys_ResetForTests(); }
};

int configureStop() {
  g_log += "configure ";
  return 0;
}

int configureGo() {
  g_log += "configure ";
  sys_config.title = "T";
  sys_config.version = "V";
  sys_config.timerPeriod = 50;
  sys_config.destroyHook = [] { g_log += "destroy "; };
  sys_config.exitHook = [] { g_log += "exit "; };
  return 1;
}

int mainReturns(char* cmd) {
  g_seenCmd = cmd;
  g_log += "main ";
  // The word is added only when window, timer and CPU class are already set up, so finding it in
  // the log proves that start-up comes before main.
  if (sys_config.window && plat_WindowExists() && sys_timer.running && sys_config.cpuClass == 0x586)
    g_log += "ready ";
  return 0;
}

// A fatal error posts the quit with code 1 and the screens leave; the pump
// that takes the quit must not lose its code.
int mainFatal(char*) {
  g_log += "main ";
  plat_PostQuitMessage(1);
  sys_PumpMessages();
  return 0;
}

// The user closes the window while the game runs; the screens see quit.
int mainClosed(char*) {
  g_log += "main ";
  plat_HeadlessClose();
  // The bound turns a quit that never arrives into "no-quit " in the log instead of a hang.
  for (int i = 0; i < 100 && !sys_config.quit; ++i) sys_PumpMessages();
  g_log += sys_config.quit ? "quit " : "no-quit ";
  return 0;
}

TEST_F(WinMainTest, ConfigureResultZeroEndsBeforeTheWindow) {
  EXPECT_EQ(sys_WinMain("br2 /?", configureStop, mainReturns), 0);
  EXPECT_EQ(g_log, "configure ");
  EXPECT_FALSE(plat_WindowExists());
}

TEST_F(WinMainTest, NormalRunClosesTheWindowAndEndsWithZero) {
  EXPECT_EQ(sys_WinMain("br2 /d", configureGo, mainReturns), 0);
  EXPECT_EQ(g_log, "configure main ready exit destroy ");
  EXPECT_EQ(g_seenCmd, "br2 /d");
  EXPECT_FALSE(plat_WindowExists());
  EXPECT_EQ(sys_config.window, 0u);
  EXPECT_EQ(sys_timer.running, 0u);
}

TEST_F(WinMainTest, FatalErrorExitCodeSurvivesThePump) {
  // mainFatal itself returns 0, so the 1 has to come from the posted quit.
  EXPECT_EQ(sys_WinMain("br2", configureGo, mainFatal), 1);
  EXPECT_EQ(g_log, "configure main exit destroy ");
}

TEST_F(WinMainTest, WindowClosedDuringTheGameEndsWithZero) {
  EXPECT_EQ(sys_WinMain("br2", configureGo, mainClosed), 0);
  // The destroy hook runs once, from the close; the final loop has nothing
  // left to close.
  EXPECT_EQ(g_log, "configure main destroy quit exit ");
}

TEST_F(WinMainTest, FatalExitDestroysTheWindowAndEndsWithMinusOne) {
  // sys_FatalExit ends the process, so it runs in a child. An exit status keeps only eight bits,
  // so -1 arrives as 255; 79 marks a window that could not be created.
  pid_t pid = fork();
  if (pid == 0) {
    if (!sys_CreateWindow()) _exit(79);
    sys_FatalExit();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);

  pid = fork();
  if (pid == 0) {
    if (!sys_CreateWindow()) _exit(79);
    sys_config.destroyHook = [] { _exit(66); };  // proves the destroy handling runs
    sys_FatalExit();
  }
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 66);
}

TEST_F(WinMainTest, RelativeMouseMeasuresFromTheClientCentre) {
  ASSERT_TRUE(sys_CreateWindow());
  plat_HeadlessMouseMove(100, 100);
  // The two moves differ by 300 and 100, so a dx of 80 and a dy of -40 show that the centre at
  // (320, 240) is the reference.
  plat_HeadlessMouseMove(400, 200);
  input_ReadRelativeMouse();
  EXPECT_EQ(input_mouse.x, 400);
  EXPECT_EQ(input_mouse.dx, 400 - 320);
  EXPECT_EQ(input_mouse.dy, 200 - 240);
  sys_DestroyWindow();
}

}  // namespace
