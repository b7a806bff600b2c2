// A dedicated server through the program itself: headless on the real clock,
// no local player, ended by SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/common/test_dir.h"
#include "tools/kit/sample.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int lineCount(const fs::path& p) {
  const std::string s = slurp(p);
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// The settings of a dedicated host: every key the program writes, with the
// dedicated flag on and a team game.
const char kConfig[] =
    "// MULTIPLAYER\n"
    "mp_service       = 4\n"
    "mp_gametype      = 1\n"
    "maxplayers       = 16\n"
    "dedicated        = 1\n";

struct DedicatedProgram : ::testing::Test {
  TestDir tmp{"br2_dedicated_"};
  void SetUp() override {
    ASSERT_TRUE(tmp.ok());
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp.str(), &error)) << error;
    std::ofstream(tmp.path() / "br2.cfg") << kConfig;
  }
  void TearDown() override { tmp.remove(); }
};

TEST_F(DedicatedProgram, RunsServerFramesAndEndsOnSigterm) {
  const fs::path hash = tmp.path() / "hash.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(tmp.str().c_str()) != 0) _exit(127);
    setenv("BR2_PLATFORM", "headless", 1);
    setenv("BR2_CLOCK", "real", 1);
    setenv("BR2_MISSION", "sample.bms", 1);
    setenv("BR2_HASH_LOG", "hash.txt", 1);
    unsetenv("BR2_INPUT_SCRIPT");
    unsetenv("BR2_CAPTURE_DIR");
    if (!freopen("/dev/null", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(127);
    execl(BR2_BINARY_DIR "/br2", "br2", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait (generously, for slow sanitizer builds) until the server has run a
  // good number of game ticks; the program must still be running then.
  bool ran = false, exited = false;
  int status = 0;
  for (int i = 0; i < 1200 && !ran && !exited; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    exited = waitpid(pid, &status, WNOHANG) == pid;
    ran = lineCount(hash) >= 40;
  }
  if (!exited) {
    kill(pid, SIGTERM);
    exited = waitpid(pid, &status, 0) == pid;
  }
  ASSERT_TRUE(exited);
  EXPECT_TRUE(ran) << slurp(tmp.path() / "err.txt");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(tmp.path() / "err.txt");
  // The settings written at the end keep the dedicated host's own.
  const std::string cfg = slurp(tmp.path() / "br2.cfg");
  EXPECT_NE(cfg.find("dedicated        = 1"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("mp_gametype      = 1"), std::string::npos) << cfg;
}

}  // namespace
