// Shared by the tests that run the real program inside the test process on
// the kit's sample mission, headless, on an input script of
// tests/shell/scripts/: a watcher on the start-up steps (and through them on
// the world tick) sees the world as it plays, the frames are captured into
// "frames", the world's hashes into "hash.txt", and the same script can be
// played again by the program on its own to compare the hash logs.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/program_run.h"
#include "tests/shell/shell_env.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/move.h"

namespace progrun {

// The lines of a text file.
inline std::vector<std::string> readLines(const fs::path& p) {
  std::vector<std::string> v;
  std::ifstream f(p);
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

class InProcessPlay : public ::testing::Test {
 protected:
  explicit InProcessPlay(const char* prefix) : tmp_(prefix) {}
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.path().string(), KitSampleOptions{}, &error)) << error;
    fs::create_directory("frames");
  }
  void TearDown() override {
    app_SetStepTrace(nullptr);
    move_SetHooks(nullptr);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    for (const char* v : {"BR2_CAPTURE_DIR", "BR2_CAPTURE_EVERY", "BR2_MISSION", "BR2_HASH_LOG"}) unsetenv(v);
    tmp_.remove();
  }

  // The sample mission straight from start-up with the script, in this
  // process, `atStep` told each start-up step; frames every `every` presents.
  void play(const char* script, int every, void (*atStep)(const char* step)) {
    setenv("BR2_MISSION", kit_mission::FILE, 1);
    setenv("BR2_HASH_LOG", "hash.txt", 1);
    setenv("BR2_CAPTURE_DIR", "frames", 1);
    setenv("BR2_CAPTURE_EVERY", std::to_string(every).c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    app_ResetForTests();
    state_Reset();
    util_ErrorLogEnable(0);
    app_SetStepTrace(atStep);
    std::ifstream in(scriptPath(script));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty()) << script;
    ASSERT_TRUE(plat_HeadlessLoadScript(text.c_str())) << plat_HeadlessScriptError();
    EXPECT_EQ(sys_WinMain("br2", app_Configure, app_Main), 0);
    app_SetStepTrace(nullptr);
  }

  // play() with `onTick` called after the world's rounds each tick, from the
  // "ready" step on (it wraps the movement hook for the rounds).
  void playWatchingTicks(const char* script, int every, void (*onTick)(int32_t tick)) {
    s_onTick = onTick;
    play(script, every, [](const char* step) {
      if (std::string(step) != "ready") return;
      MoveHooks h = move_Hooks();
      s_rounds = h.rounds;
      h.rounds = [](int32_t tick) {
        if (s_rounds) s_rounds(tick);
        s_onTick(tick);
      };
      move_SetHooks(&h);
    });
  }

  // The hash log of the in-process run.
  std::vector<std::string> hashLog() const { return readLines(tmp_.path() / "hash.txt"); }

  // The same script through the program on its own: its hash log.
  std::vector<std::string> replayOutside(const char* script) {
    EXPECT_EQ(runProgram(tmp_.path(),
                         std::string("BR2_MISSION=") + kit_mission::FILE +
                             " BR2_HASH_LOG=again.txt BR2_INPUT_SCRIPT=" + scriptPath(script),
                         "", "/dev/null"),
              0);
    return readLines(tmp_.path() / "again.txt");
  }

  // The captured frames with their numbers, in order.
  std::vector<std::pair<int, Frame>> frames() const {
    std::vector<std::pair<int, Frame>> out;
    for (const fs::path& p : capturedFrames(tmp_.path() / "frames")) out.push_back({frameNumber(p), readPpm(p)});
    return out;
  }

  TestDir tmp_;
  static inline void (*s_rounds)(int32_t) = nullptr;
  static inline void (*s_onTick)(int32_t) = nullptr;
};

}  // namespace progrun
