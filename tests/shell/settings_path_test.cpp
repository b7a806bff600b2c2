// The display settings in "br2.cfg" through the real program: the renderer
// and resolution the player chose come back out at exit as they went in,
// whatever mode the display could give the mission, unless the player
// changed the mode during play. Each case runs headless on a fresh sample.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/common/test_dir.h"
#include "tests/shell/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Display {
  int videoType, gameRes;
  bool operator==(const Display& o) const { return videoType == o.videoType && gameRes == o.gameRes; }
};

std::ostream& operator<<(std::ostream& os, const Display& d) {
  return os << "video_type " << d.videoType << ", game_res " << d.gameRes;
}

// The two keys as the file holds them; -1 for a key that is not there.
Display readDisplay(const fs::path& cfg) {
  Display d{-1, -1};
  std::istringstream in(test_ReadFile(cfg));
  for (std::string l; std::getline(in, l);) {
    const size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = l.substr(0, l.find_first_of(" =")), value = l.substr(eq + 1);
    if (key == "video_type") d.videoType = std::stoi(value);
    if (key == "game_res") d.gameRes = std::stoi(value);
  }
  return d;
}

struct Case {
  Display given;     // written into "br2.cfg" before the run
  Display expected;  // what the program leaves there
};

// One sample written for all the cases; each run gets a copy of it.
class SettingsPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_ = new TestDir{"br2_settings_sample_"};
    sampleOk_ = sample_->ok() && progrun::writeSample(sample_->path());
  }
  static void TearDownTestSuite() {
    sample_->remove();
    delete sample_;
    sample_ = nullptr;
  }

  // Runs the program once per case on a fresh copy of the sample with the
  // given display settings and compares the file it leaves behind.
  static void runCases(const char* what, const std::string& env, const std::string& script,
                       std::initializer_list<Case> cases) {
    ASSERT_TRUE(sampleOk_);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(what) + " from " + std::to_string(c.given.videoType) + "/" +
                   std::to_string(c.given.gameRes));
      TestDir tmp{"br2_settings_path_"};
      ASSERT_TRUE(tmp.ok());
      fs::copy(sample_->path(), tmp.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      ASSERT_TRUE(test_WriteFile(tmp.path() / "br2.cfg", "video_type = " + std::to_string(c.given.videoType) +
                                                             "\ngame_res = " + std::to_string(c.given.gameRes) +
                                                             "\n"));
      ASSERT_EQ(progrun::runProgram(tmp.path(), env + " BR2_INPUT_SCRIPT=" + progrun::scriptPath(script), ""), 0)
          << test_ReadFile(tmp.path() / "stderr.txt");
      EXPECT_EQ(readDisplay(tmp.path() / "br2.cfg"), c.expected);
      tmp.remove();
    }
  }

  static TestDir* sample_;
  static bool sampleOk_;
};

TestDir* SettingsPath::sample_ = nullptr;
bool SettingsPath::sampleOk_ = false;

// The headless display offers full-screen modes from 320x240 to 1280x960
// but no hardware renderer, and 1280x960 only on request: renderer 2 and
// resolution 7 fall back to the mode already shown, which for these cases
// is the 640x480 of the menus (a window, or full screen after the menus).
TEST_F(SettingsPath, TheChosenDisplayOutlivesTheFallbackOfAMissionLeftWithQuit) {
  runCases("quit", "BR2_MISSION=sample.bms", "settings_mission.txt",
           {
               {{1, 2}, {1, 2}},
               {{0, 7}, {0, 7}},
               {{1, 7}, {1, 7}},
               {{2, 2}, {2, 2}},
           });
}

// Closing the window mid-mission puts up the shutdown's 640x480 window
// before the mission ends: that is not a mode anyone chose.
TEST_F(SettingsPath, ClosingTheWindowMidMissionKeepsTheChosenDisplay) {
  runCases("close", "BR2_MISSION=sample.bms", "settings_close.txt",
           {
               {{1, 2}, {1, 2}},
               {{2, 5}, {2, 5}},
           });
}

// The resolution key during play is the player's own choice and is kept:
// one step up from the mode shown. On the hardware renderer the key does
// nothing, so the setting stays.
TEST_F(SettingsPath, TheResolutionKeyDuringPlayIsSaved) {
  runCases("V", "BR2_MISSION=sample.bms", "settings_resolution.txt",
           {
               {{1, 2}, {1, 3}},
               {{1, 7}, {1, 5}},
               {{2, 2}, {2, 2}},
           });
}

// A display offering only 640x480 refuses the key's step from its fallback
// (640x480) to 800x600: the player's setting stays as it was. A smaller
// picture still steps, centred in the 640x480 mode.
TEST_F(SettingsPath, AResolutionKeyTheDisplayRefusesKeepsTheSetting) {
  runCases("V refused", "BR2_MISSION=sample.bms BR2_HEADLESS_MODES=640x480", "settings_resolution.txt",
           {
               {{1, 7}, {1, 7}},
               {{1, 2}, {1, 3}},
           });
}

// The ordinary way: the menus (in their own 640x480 mode), a quick mission
// left with "exit", back through Post Menu and out of the main menu.
TEST_F(SettingsPath, MenusQuickMissionAndBackKeepTheChosenDisplay) {
  runCases("menus", "", "settings_menus.txt",
           {
               {{1, 2}, {1, 2}},
               {{1, 7}, {1, 7}},
               {{2, 7}, {2, 7}},
           });
}

}  // namespace
