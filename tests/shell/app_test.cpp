/*
 * Checks how the command line becomes the program's configuration, and how single lines are read
 * from the early error file. A test stores a command line, runs app_Configure and then looks at
 * the globals it filled: the switches, the system configuration and the error log state. Message
 * boxes are not shown but recorded by the headless back end, so their number and text can be
 * compared. Because those globals and recorded boxes outlast a call, tests that loop over several
 * command lines reset what they check before each one.
 */
#include "shell/app.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/util.h"
#include "platform/plat.h"
#include "shell/sys.h"
#include "tests/shell/shell_env.h"
#include "tests/common/test_dir.h"

// The layers above platform/ reach the window, display and audio device only
// through platform/plat.h: SDL's headers are not on their include path.
#if __has_include(<SDL.h>)
#error "SDL's headers reach the layers above the platform"
#endif

namespace fs = std::filesystem;

namespace {

// Expected texts go through this before they are compared with a recorded box, which holds blanks
// where the text had line ends.
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

// The error log is switched off both before and after each test, because a "/l" in one test would
// otherwise leave it on for whatever runs next.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    app_ResetForTests();
    util_ErrorLogEnable(0);
  }
  void TearDown() override { util_ErrorLogEnable(0); }
  int configure(const std::string& line) {
    // The line has to be stored first: app_Configure takes no argument and works on the stored
    // one.
    sys_SetCommandLine(line.c_str());
    return app_Configure();
  }
};

// Switches are read from left to right in either case. "/p" takes the next token whatever it is,
// and a later "/p" replaces an earlier one. The name is cut at its first dot before ".brr" is
// added, so "My.Demo.Tar" gives "My.brr", but the dots of a folder such as "../demos" stay. "/?"
// and "/sys" return 0 and end the reading, so a "/d" counts before "/?" but not after it.
TEST_F(AppTest, Switches) {
  struct Case {
    const char* line;
    int result;
    int disk, record, playback, scores;
    const char* demo;
  };
  const Case cases[] = {
      {"br2", 1, 0, 0, 0, 0, ""},
      {"br2 /d /r /s", 1, 1, 1, 0, 1, ""},
      {"br2 /D /R /S", 1, 1, 1, 0, 1, ""},
      {"br2 /x what -d d /dd", 1, 0, 0, 0, 0, ""},  // unknown tokens are ignored
      {"/d", 1, 0, 0, 0, 0, ""},                    // the first token is the program
      {"br2 /p run1", 1, 0, 0, 1, 0, "run1.brr"},
      {"br2 /P demo.dat", 1, 0, 0, 1, 0, "demo.brr"},
      {"br2 /p ../demos/run1", 1, 0, 0, 1, 0, "../demos/run1.brr"},
      {"br2 /p My.Demo.Tar", 1, 0, 0, 1, 0, "My.brr"},
      {"br2 /p RUN1", 1, 0, 0, 1, 0, "RUN1.brr"},
      {"br2 /p \"my demo\"", 1, 0, 0, 1, 0, "my demo.brr"},
      {"br2 /p", 1, 0, 0, 0, 0, ""},               // no name follows
      {"br2 /p /d", 1, 1, 0, 1, 0, "/d.brr"},      // the name is a switch too
      {"br2 /p a /p b", 1, 0, 0, 1, 0, "b.brr"},
      {"br2 /d /?", 0, 1, 0, 0, 0, ""},
      {"br2 /? /d", 0, 0, 0, 0, 0, ""},            // ends at once
      {"br2 /SYS", 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this a switch set by one row, such as "/d", would still be set in the next.
    app_ResetForTests();
    EXPECT_EQ(configure(c.line), c.result);
    EXPECT_EQ(app_switches.diskFirst, c.disk);
    EXPECT_EQ(app_switches.demoRecord, c.record);
    EXPECT_EQ(app_switches.demoPlayback, c.playback);
    EXPECT_EQ(app_switches.saveScores, c.scores);
    EXPECT_STREQ(app_switches.demoName, c.demo);
  }
}

// A name of 251 characters plus the 4 of ".brr" just fills the 255; with 252 it would need 256. A
// name that is too long is dropped whole, not cut, and playback stays off.
TEST_F(AppTest, OverLongDemoNameIsRefused) {
  struct Case {
    size_t length;
    bool taken;
  };
  // The field holds 255 characters with the extension.
  const Case cases[] = {{251, true}, {252, false}, {255, false}, {900, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    app_ResetForTests();
    plat_HeadlessClearBoxes();
    std::string name(c.length, 'n');
    // The "/d" behind the name shows that a refused name is still consumed and that reading goes
    // on after it.
    EXPECT_EQ(configure("br2 /p " + name + " /d"), 1);
    EXPECT_EQ(app_switches.diskFirst, 1);
    EXPECT_EQ(app_switches.demoPlayback, c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(std::string(app_switches.demoName), name + ".brr");
      EXPECT_EQ(plat_HeadlessBoxCount(), 0);
    } else {
      EXPECT_STREQ(app_switches.demoName, "");
      ASSERT_EQ(plat_HeadlessBoxCount(), 1);
      EXPECT_EQ(std::string(plat_HeadlessBox(0)), std::string("Error: ") + kAppDemoNameTooLong);
    }
  }
}

TEST_F(AppTest, ConfiguredValues) {
  ASSERT_EQ(configure("br2"), 1);
  // The heaps are 52 MB, 2 MB and 1 MB.
  EXPECT_EQ(sys_config.mainHeapSize, 0x3400000u);
  EXPECT_EQ(sys_config.tempHeapSize, 0x200000u);
  EXPECT_EQ(sys_config.sysHeapSize, 0x100000u);
  EXPECT_EQ(sys_config.timerPeriod, 50u);
  EXPECT_EQ(sys_config.useTimer, 1u);
  EXPECT_EQ(sys_timer.ticksPerEvent, 1u);
  EXPECT_STREQ(sys_config.title, "Brisalt 2, ");
  EXPECT_STREQ(sys_config.version, "V1.03.01");
  // One byte for each part of the version: 01, 03, 01, with a zero byte last.
  EXPECT_EQ(app_versionWord, 0x01030100u);
  EXPECT_EQ(util_GetDefFileKey(), UTIL_DEF_KEY);
  EXPECT_GT(app_physicalMemMB, 0);
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);  // this processor has MMX: no box
}

TEST_F(AppTest, UsageBox) {
  EXPECT_EQ(configure("br2 /?"), 0);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  // The wording is pinned here because the box check below uses the same constant and would pass
  // with any text.
  EXPECT_STREQ(kAppUsageText,
               "/d             - Read resources form directory instead of pff.\n"
               "/r             - Record demo (single player only)\n"
               "/p filename    - Playback demo.\n"
               "/l             - Turn on error log.\n"
               "/s             - Turn on save scores mode.\n"
               "/sys           - Get system information.\n"
               "/?             - Show this list.");
  // The headless record keeps a box on one line: line ends become blanks.
  EXPECT_EQ(std::string(plat_HeadlessBox(0)), "Command Line Parameters: " + oneLine(kAppUsageText));
}

TEST_F(AppTest, SystemInformationBox) {
  EXPECT_EQ(configure("br2 /sys"), 0);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  const std::string box = plat_HeadlessBox(0);
  // The expected text is built from the values of the machine running the test, so it holds on any
  // processor, with known cache sizes or without.
  SystemInfo si;
  util_GetSystemInfo(&si);
  // This system is neither Windows family: the OS line is empty.
  std::string want = "System Information: \nNum CPU's: " + std::to_string(si.cpuCount) +
                     "\nCPU Vendor: " + si.vendor + "\nCPU type/family/model/stepping: " +
                     std::to_string(si.cpuType) + "/" + std::to_string(si.family) + "/" +
                     std::to_string(si.model) + "/" + std::to_string(si.stepping) + "\n";
  if (si.cacheKnown)
    want += "L1 chip cache: " + std::to_string(si.l1CodeKB) + "K/" + std::to_string(si.l1DataKB) +
            "K (code/data)\nL2 chip cache: " + std::to_string(si.l2KB) + "K\n";
  else
    want += "chip cache: unknown\n";
  want += "MMX/3DNow/SIMD: " + std::to_string(si.mmx) + "/" + std::to_string(si.threeDNow) + "/" +
          std::to_string(si.simd) + "\nPhysical Mem: ";
  // Sizes are shown in whole kilobytes, rounded down: 1536 bytes give "1K".
  auto kb = [](uint64_t bytes) { return std::to_string(bytes >> 10) + "K"; };
  want += kb(si.physTotal) + "\n  Available: ";
  // The comparison stops right before the amount of free memory, which can change between this
  // reading and the one made for the box.
  EXPECT_EQ(oneLine(box.substr(0, want.size())), oneLine(want));
  EXPECT_NE(box.find(" Page File Mem: " + kb(si.pageTotal) + "   Available: " + kb(si.pageAvail)),
            std::string::npos)
      << box;
}

TEST_F(AppTest, ErrorLogSwitchDeletesTheOldLogAndTurnsItOn) {
  // The log is opened by a relative name, so the test works inside its own folder and leaves other
  // logs alone.
  TestDir tmp("br2_app_", TestDir::Enter);
  ASSERT_TRUE(tmp.ok());
  { std::ofstream("errorlog.txt") << "old entry\n"; }
  EXPECT_EQ(configure("br2 /L"), 1);
  EXPECT_FALSE(fs::exists("errorlog.txt"));
  EXPECT_EQ(util_ErrorLogIsOn(), 1);
  util_ErrorLogEnable(0);
}

// Lines count from 0, and the last one counts even without a line end. An index past the end or
// below zero gives an empty text, not an error.
TEST_F(AppTest, EarlyErrorLines) {
  TestDir tmp("br2_early_");
  ASSERT_TRUE(tmp.ok());
  std::string file = tmp.str() + "/earlyerr.txt";
  // A line longer than the buffer is still one line (cut at 1023
  // characters); CR LF and LF both end lines and neither reaches the box.
  const std::string longLine(1500, 'x');
  { std::ofstream(file, std::ios::binary) << "No MMX here.\r\n" << longLine << "\nNo memory.\r\nNo archives.\nlast"; }
  struct Case {
    int n;
    std::string want;
  };
  const Case cases[] = {
      {0, "No MMX here."},
      {1, std::string(1023, 'x')},
      {2, "No memory."},
      {3, "No archives."},
      {4, "last"},
      {5, ""},
      {7, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    char buf[2048];
    app_ReadEarlyError(file.c_str(), c.n, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.want) << c.n;
  }
  // Eight bytes hold seven characters and the terminator, so "No memory." is cut to "No memo".
  char small[8];
  app_ReadEarlyError(file.c_str(), 2, small, sizeof small);
  EXPECT_STREQ(small, "No memo");
  char buf[256];
  // If the file can't be opened, the buffer receives this message in place of the line, so there
  // is still something to show.
  app_ReadEarlyError((tmp.str() + "/missing.txt").c_str(), 0, buf, sizeof buf);
  EXPECT_STREQ(buf, "Error: Unable to open EARLYERR.TXT");
}

}  // namespace
