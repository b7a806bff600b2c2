// End-to-end runs of the built program on the headless back end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/kit/sample.h"
#include "tools/kit/sample_menus.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own temporary folder, which is also the child's working directory, so
// relative names such as br2.cfg and SYSDUMP.TXT land there. A test calls start, often
// waitRunning, and then wait to collect the exit status. A child can be reaped only once, so when
// waitRunning sees it end, the status is kept in ended_ and status_ for wait to return.
class Br2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    fs::create_directory(dir_ / "frames");
    // The program starts on the kit's sample data.
    std::string error;
    ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  }
  void TearDown() override { tmp_.remove(); }

  // Starts br2 in the temporary directory with the given arguments and extra
  // environment; standard error goes to a file.
  pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // The child leaves through execv or _exit. _exit skips the exit handlers and stream buffers
    // copied from the test process. The codes 120 and 121 tell a failed chdir or exec from the
    // program's own exit codes.
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int err = open((dir_ / "stderr.txt").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      if (err >= 0) dup2(err, 2);
      int nul = open("/dev/null", O_WRONLY);
      if (nul >= 0) dup2(nul, 1);
      setenv("BR2_PLATFORM", "headless", 1);
      setenv("BR2_CAPTURE_DIR", (dir_ / "frames").c_str(), 1);
      // The interval keeps the folder nearly empty, but waitRunning still depends on at least one
      // frame file appearing.
      setenv("BR2_CAPTURE_EVERY", "1000000", 1);
      // putenv keeps the pointer it is given, so each entry needs a copy that stays valid until
      // execv. These entries come after the defaults and replace them: BR2_CAPTURE_EVERY=1
      // overrides the 1000000 above.
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> argv;
      std::string path = BR2_BINARY_DIR "/br2";
      argv.push_back(path.data());
      // execv wants writable char pointers while args is const. The copies own those characters
      // and must stay alive until the call.
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(121);
    }
    return pid;
  }

  // Waits until the program has presented a frame (its window is up and the
  // screen machine runs), or the child ended. Not a timing check: the limit
  // only keeps a broken program from hanging the suite.
  bool waitRunning(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
      // The frame check comes before waitpid, so a program that presented a frame and then ended
      // still counts as having run, and its status is left for wait to collect.
      if (!fs::is_empty(dir_ / "frames")) return true;
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended_ = true;
        status_ = status;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Polls 3000 times with 10 ms pauses, so about 30 seconds, then kills the child. The blocking
  // waitpid after SIGKILL reaps it so that no process outlives the test, and the returned status
  // is then normally that of the kill.
  int wait(pid_t pid) {
    if (ended_) return status_;
    int status = 0;
    for (int i = 0; i < 3000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "br2 did not end";
    return status;
  }

  TestDir tmp_{"br2_run_"};
  fs::path dir_;
  // Set only by waitRunning. A test that starts several children must clear it before each one, or
  // wait would hand back the status of an earlier child.
  bool ended_ = false;
  int status_ = 0;
};

TEST_F(Br2Test, UsageAndSystemBoxesEndBeforeAWindowOpens) {
  struct Case {
    const char* arg;
    const char* boxStart;
  };
  const Case cases[] = {
      {"/?", "Command Line Parameters: /d             - Read resources form directory instead of pff. /r "},
      {"/sys", "System Information: "},
      {"/SYS", "System Information: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    int status = wait(start({c.arg}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test; the
    // system details that follow are free to differ.
    EXPECT_EQ(test_ReadFile(dir_ / "stderr.txt").rfind(c.boxStart, 0), 0u) << test_ReadFile(dir_ / "stderr.txt");
    EXPECT_TRUE(fs::is_empty(dir_ / "frames"));  // nothing was ever presented
  }
}

// SIGTERM is sent only after the first frame, so it reaches a program that is already running. An
// exit status, not death by the signal, shows that the program handled it.
TEST_F(Br2Test, TerminateSignalEndsCleanly) {
  pid_t pid = start({"/d"});
  ASSERT_TRUE(waitRunning(pid)) << test_ReadFile(dir_ / "stderr.txt");
  kill(pid, SIGTERM);
  int status = wait(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(dir_ / "SYSDUMP.TXT"));
  // The shutdown ran and the settings were written.
  EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg"), test_ReadFile(BR2_SOURCE_DIR "/tests/core/data/br2_default.cfg"));
}

TEST_F(Br2Test, EmptyFolderShowsTheArchiveErrorAndEnds) {
  fs::remove(dir_ / "br2.pff");
  fs::remove(dir_ / "terrains.pff");
  fs::remove(dir_ / "earlyerr.txt");
  int status = wait(start({}));
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status keeps only the low eight bits, so a return of -1 would also read as 255 here.
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(test_ReadFile(dir_ / "stderr.txt"), ": Error: Unable to open EARLYERR.TXT\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "frames"));
  EXPECT_FALSE(fs::exists(dir_ / "br2.cfg"));
}

// The signal comes from outside through kill, with no bad memory access behind it. The program has
// to write its report and still die of SIGSEGV, so that its parent sees a crash and not a normal
// exit.
TEST_F(Br2Test, FaultWritesTheReportAndDiesOfTheSignal) {
  pid_t pid = start({});
  ASSERT_TRUE(waitRunning(pid)) << test_ReadFile(dir_ / "stderr.txt");
  kill(pid, SIGSEGV);
  int status = wait(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string dump = test_ReadFile(dir_ / "SYSDUMP.TXT");
  EXPECT_EQ(dump.rfind("Context dump of Brisalt 2,  (V1.03.01) on ", 0), 0u) << dump;
  EXPECT_NE(dump.find("\nRIP: 0"), std::string::npos);
  EXPECT_NE(dump.find("\nStack:\n"), std::string::npos);
}

TEST_F(Br2Test, FaultNeverWritesThroughALinkPlantedAsTheReport) {
  {
    std::ofstream(dir_ / "victim.txt") << "keep me\n";
  }
  // The mode is set outright because the one the stream gives depends on the umask. 0644 also
  // differs from the 0600 a report gets, so a mode change made through the link would show up
  // below.
  ASSERT_EQ(chmod((dir_ / "victim.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink((dir_ / "victim.txt").c_str(), (dir_ / "SYSDUMP.TXT").c_str()), 0);
  pid_t pid = start({});
  ASSERT_TRUE(waitRunning(pid)) << test_ReadFile(dir_ / "stderr.txt");
  kill(pid, SIGSEGV);
  int status = wait(pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(test_ReadFile(dir_ / "victim.txt"), "keep me\n");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "victim.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const std::string err = test_ReadFile(dir_ / "stderr.txt");
  EXPECT_NE(err.find("SysMgr sys_DumpException: System Dump file could not be opened.\n"), std::string::npos) << err;
  // The failure message alone is not enough: the program must not also claim that the report was
  // saved.
  EXPECT_EQ(err.find("SYSDUMP.TXT saved"), std::string::npos) << err;
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
// start-up that waited for one would run into the limit in wait and fail there.
TEST_F(Br2Test, FifosNamedAsTheArchivesOrSettingsNeverHoldStartUp) {
  struct Case {
    const char* name;
    bool starts;  // else line 3 of "earlyerr.txt" and the fatal exit
  };
  const Case cases[] = {{"br2.pff", false}, {"terrains.pff", false}, {"br2.cfg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round may have set this in waitRunning, and wait would then return that old
    // status without waiting for the new child.
    ended_ = false;
    std::string error;
    // Written afresh each round because the round before replaced one of the files with a FIFO and
    // then removed it.
    ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
    fs::remove(dir_ / "br2.cfg");
    // mkfifo fails if the name already exists.
    fs::remove(dir_ / c.name);
    ASSERT_EQ(mkfifo((dir_ / c.name).c_str(), 0600), 0);
    pid_t pid = start({});
    if (c.starts) {
      ASSERT_TRUE(waitRunning(pid)) << test_ReadFile(dir_ / "stderr.txt");
      kill(pid, SIGTERM);
    }
    int status = wait(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.starts ? 0 : 255);
    if (!c.starts) {
      EXPECT_EQ(test_ReadFile(dir_ / "stderr.txt"), ": " + kit_SampleEarlyErrors()[3] + "\n");
    }
    // The FIFO has to go before the next round writes the sample, since opening it for writing
    // with no reader could block the test itself.
    fs::remove(dir_ / c.name);
    // waitRunning takes any file in this folder as a sign of life, so a frame from this round
    // would make the next child look started.
    for (const auto& e : fs::directory_iterator(dir_ / "frames")) fs::remove(e.path());
  }
}

TEST_F(Br2Test, FailedSettingsSaveIsReported) {
  fs::create_directory(dir_ / "br2.cfg");
  // A file inside makes the directory non-empty, so a rename cannot replace it. Its text is read
  // back at the end to show that the failed save left it alone.
  std::ofstream(dir_ / "br2.cfg" / "keep") << "old";
  pid_t pid = start({"/l"});
  ASSERT_TRUE(waitRunning(pid)) << test_ReadFile(dir_ / "stderr.txt");
  kill(pid, SIGTERM);
  int status = wait(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test_ReadFile(dir_ / "stderr.txt"), "Cannot save br2.cfg: Is a directory\n");
  EXPECT_NE(test_ReadFile(dir_ / "errorlog.txt").find("Cannot save br2.cfg: Is a directory - "), std::string::npos);
  EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg" / "keep"), "old");
}

// The script has no close line and no signal is sent, so only the Escape key can end the program
// before wait gives up.
TEST_F(Br2Test, EscapeFromAnInputScriptEndsTheProgram) {
  {
    std::ofstream script(dir_ / "input.txt");
    script << "500 key down ESCAPE\n510 key up ESCAPE\n";
  }
  int status = wait(start({}, {"BR2_INPUT_SCRIPT=" + (dir_ / "input.txt").string()}));
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Br2Test, RefusedInputScriptsEndTheProgramWithCodeOne) {
  const fs::path folder = dir_ / "script_folder";
  fs::create_directory(folder);
  const fs::path fifo = dir_ / "script_fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir_ / "script_big";
  {
    // The content starts as a valid script, which leaves the size as the reason for refusal.
    std::ofstream(big) << "0 close\n";
  }
  fs::resize_file(big, (16u << 20) + 1);  // sparse: one byte over the limit
  const fs::path nul = dir_ / "script_nul";
  {
    std::ofstream f(nul, std::ios::binary);
    f << "100 key down A\n200 key up A";
    f.put('\0');
    f << "\n300 close\n";
  }
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {folder.string(), "input script " + folder.string() + ": not a regular file\n"},
      {fifo.string(), "input script " + fifo.string() + ": not a regular file\n"},
      {"/dev/zero", "input script /dev/zero: not a regular file\n"},
      {"/dev/urandom", "input script /dev/urandom: not a regular file\n"},
      {big.string(), "input script " + big.string() + ": larger than 16777216 bytes\n"},
      {nul.string(), nul.string() + ": input script line 2: NUL byte in line\n"},
      {(dir_ / "missing").string(),
       "input script " + (dir_ / "missing").string() + ": cannot open (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ended_ = false;
    int status = wait(start({}, {"BR2_INPUT_SCRIPT=" + c.path}));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Compares the whole of standard error, so any extra output fails the case too.
    EXPECT_EQ(test_ReadFile(dir_ / "stderr.txt"), c.message);
    EXPECT_TRUE(fs::is_empty(dir_ / "frames"));  // no window, no run
    EXPECT_FALSE(fs::exists(dir_ / "br2.cfg"));
  }
}

// Reads the pixel (x, y) of a captured binary PPM frame (0x00RRGGBB).
uint32_t ppmPixel(const fs::path& file, int x, int y) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Skips the single whitespace byte after the header, so that the seek below counts from the
  // first pixel byte.
  in.get();
  // 0xFFFFFFFF cannot be a pixel, since real ones use only the low 24 bits.
  if (magic != "P6" || x >= w || y >= h) return 0xFFFFFFFF;
  // Rows are stored top to bottom with three bytes a pixel: in a frame 640 wide, pixel (2, 1)
  // starts at (640 + 2) * 3 = 1926.
  in.seekg(std::streamoff(size_t(y) * size_t(w) * 3 + size_t(x) * 3), std::ios::cur);
  unsigned char px[3] = {};
  in.read(reinterpret_cast<char*>(px), 3);
  return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

TEST_F(Br2Test, AScriptHoversAndPressesAMainMenuButton) {
  const KitMnuButton* b = kit_SampleMnuButton("but_mm_qmb");
  ASSERT_NE(b, nullptr);
  const int px = b->x + 40 - 12, py = b->y + 10 - 12;  // the cursor's top-left; it hits 12, 12 further
  const KitMnuButton* cs = kit_SampleMnuButton("but_cs_mmtxt");
  ASSERT_NE(cs, nullptr);
  const int cx = cs->x + 20 - 12, cy = cs->y + 8 - 12;
  {
    // ChooseSoldier comes first; its main-menu button leads on.
    std::ofstream script(dir_ / "input.txt");
    // The first button is pressed and released to change the screen. The second is pressed and
    // never released, so the run closes with it held and the last frame shows the pressed look.
    script << "250 mouse move " << cx << " " << cy << "\n"
           << "300 mouse down left " << cx << " " << cy << "\n"
           << "320 mouse up left " << cx << " " << cy << "\n"
           << "1000 mouse move " << px << " " << py << "\n"
           << "1300 mouse down left " << px << " " << py << "\n"
           << "1600 close\n";
  }
  int status = wait(start({}, {"BR2_INPUT_SCRIPT=" + (dir_ / "input.txt").string(), "BR2_CAPTURE_EVERY=1"}));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(dir_ / "frames")) frames.push_back(e.path());
  // Directory order is unspecified. The frame numbers in the names are zero-padded, so sorting by
  // name gives frame order.
  std::sort(frames.begin(), frames.end());
  ASSERT_GT(frames.size(), 30u);
  // The button's look, frame by frame: normal, then hover, then pressed, with
  // the cursor over it from the move on.
  std::vector<uint32_t> looks;
  for (const fs::path& f : frames) {
    // The last frame is taken to show the main menu, and its signature pixel picks out the other
    // frames of that screen.
    if (ppmPixel(f, KIT_MENU_SIG_X + 8, KIT_MENU_SIG_Y + 8) != ppmPixel(frames.back(), KIT_MENU_SIG_X + 8, KIT_MENU_SIG_Y + 8))
      continue;  // not the main menu yet
    // This point stays clear of the cursor, whose left edge is at b->x + 28 once it has moved over
    // the button.
    const uint32_t c = ppmPixel(f, b->x + 4, b->y + 4);
    // Only changes are kept, so normal, normal, hover, pressed, pressed becomes three entries. A
    // flicker back to an earlier look would add a fourth and fail the comparison.
    if (looks.empty() || looks.back() != c) looks.push_back(c);
  }
  EXPECT_EQ(looks, (std::vector<uint32_t>{KIT_BUTTON_FRAME[0], KIT_BUTTON_FRAME[1], KIT_BUTTON_FRAME[2]}));
  EXPECT_EQ(ppmPixel(frames.back(), b->x + 40, b->y + 10), KIT_CURSOR_COLOUR);
}

}  // namespace
