// The newcomer's whole path through the real program, headless, on the kit's
// sample data: ChooseSoldier, the menus, the sample quick mission through
// the local server and client, its end, Post Menu and out of the menus. An
// input script beside the test plays it; everything is checked from outside:
// the exit code, the captured frames, the files left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/cs.h"
#include "tests/common/test_dir.h"
#include "tests/shell/captured_frames.h"
#include "tools/kit/sample_menus.h"

namespace fs = std::filesystem;

namespace {

// The 3D view fills the rows between the top bar and the HUD strip.
constexpr int kViewTop = 40, kViewBottom = 384, kCentreX = 320, kCentreY = 212;

bool sky(uint32_t c) { return blue(c) >= 150 && blue(c) >= red(c); }
bool terrain(uint32_t c) { return green(c) >= blue(c) + 15 || red(c) >= blue(c) + 15; }
bool orange(uint32_t c) { return red(c) > 180 && green(c) > 60 && green(c) < 190 && blue(c) < 90; }

// The share of a grid of points in rows y0..y1 of the view that pass.
template <class F>
double share(const Frame& f, int y0, int y1, F pass) {
  int n = 0, hit = 0;
  for (int y = y0; y < y1; y += 7)
    for (int x = 4; x < f.w - 4; x += 9) {
      ++n;
      hit += pass(f.at(x, y)) ? 1 : 0;
    }
  return n ? double(hit) / n : 0.0;
}

bool endBox(const Frame& f) {
  // The end box's grey panel over the sky.
  int hit = 0;
  for (int x = 100; x < 540; x += 40) hit += near(f.at(x, 60), 0x595E63) ? 1 : 0;
  return hit >= 10;
}

// The width of the end box's green title: "Mission accomplished" is six
// letters longer than "Mission failed".
int titleWidth(const Frame& f) {
  int x0 = f.w, x1 = -1;
  for (int y = 58; y < 82; ++y)
    for (int x = 90; x < 550; ++x) {
      const uint32_t c = f.at(x, y);
      if (green(c) > 180 && red(c) < 120 && blue(c) < 120) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    }
  return x1 - x0;
}
constexpr int kTitleSplit = 118;  // between the two titles' widths at 640

bool missionView(const Frame& f) {
  return share(f, kViewTop + 20, kCentreY - 20, sky) > 0.9 && share(f, kCentreY + 30, kViewBottom - 10, terrain) > 0.9;
}

bool reticle(const Frame& f) {
  // Its arms above and left of the centre; they spread while the soldier
  // moves, so any point of each arm will do.
  bool up = false, left = false;
  for (int d = 4; d < 40; ++d) {
    up = up || orange(f.at(kCentreX, kCentreY - d));
    left = left || orange(f.at(kCentreX - d, kCentreY));
  }
  return up && left;
}

// What a frame shows: a menu by its background signature, the mission's
// view, its end box, or "" (the wait picture, the loading texts, a fade).
std::string screenOf(const Frame& f) {
  if (!f.ok() || f.w != 640 || f.h != 480) return "";
  const uint32_t c = f.at(KIT_MENU_SIG_X + 8, KIT_MENU_SIG_Y + 8);
  for (const char* m : {"ChooseSoldier", "Main", "QuickMission", "MissionBriefing", "ChangeGear", "Campaign"})
    if (near(c, kit_MenuSignature(m))) return m;
  if (endBox(f)) return "EndBox";
  if (missionView(f)) return "Mission";
  return "";
}

class MissionPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    fs::create_directory(tmp_.path() / "frames");
    const std::string kit = std::string(BR2_BINARY_DIR "/br2kit sample ") + tmp_.str() + " >/dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
  }
  void TearDown() override { tmp_.remove(); }

  // Runs the program on a script of tests/shell/scripts/ and gathers the
  // captured frames in order.
  int run(const std::string& script) {
    const std::string cmd = "cd " + tmp_.str() +
                            " && BR2_PLATFORM=headless BR2_CAPTURE_DIR=frames BR2_CAPTURE_EVERY=20"
                            " BR2_HASH_LOG=hash.txt BR2_INPUT_SCRIPT=" BR2_SOURCE_DIR "/tests/shell/scripts/" +
                            script + " " BR2_BINARY_DIR "/br2 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    for (const fs::path& p : capturedFiles(tmp_.path() / "frames")) {
      Frame f = readPpm(p);
      f.number = frameNumber(p);
      const std::string s = screenOf(f);
      if (s.empty()) continue;
      if (s == "Mission") mission_.push_back(f);
      if (s == "EndBox" && endTitle_ < 0) endTitle_ = titleWidth(f);
      if (seen_.empty() || seen_.back() != s) {
        seen_.push_back(s);
        lastNumber_.push_back(f.number);
      }
      lastFrame_ = f.number;
    }
    return status;
  }
  std::vector<uint8_t> read(const char* name) const {
    std::ifstream f(tmp_.path() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  TestDir tmp_{"br2_mission_path_"};
  std::vector<std::string> seen_;  // screens in order, each run of frames once
  std::vector<int> lastNumber_;
  std::vector<Frame> mission_;     // the mission's view frames
  int lastFrame_ = 0;
  int endTitle_ = -1;  // the first end box's title width

  // What both scripts share: the screens in order, the menus ending the
  // program before the script's safety close, the mission's view mid-way,
  // its ticks, and the files written.
  void checkPath(int frameLimit, int minTicks) {
    EXPECT_EQ(seen_, (std::vector<std::string>{"ChooseSoldier", "Main", "QuickMission", "MissionBriefing",
                                               "ChangeGear", "Mission", "EndBox", "QuickMission", "Main"}));
    EXPECT_LT(lastFrame_, frameLimit);

    // Mid-mission: sky above, terrain below, the reticle in the centre.
    ASSERT_GT(mission_.size(), 20u);
    const Frame& mid = mission_[mission_.size() / 2];
    EXPECT_GT(share(mid, kViewTop + 20, kCentreY - 20, sky), 0.9) << mid.number;
    EXPECT_GT(share(mid, kCentreY + 30, kViewBottom - 10, terrain), 0.9) << mid.number;
    EXPECT_TRUE(reticle(mid)) << mid.number;

    // The world ticked through the local server and client to the end.
    std::ifstream hash(tmp_.path() / "hash.txt");
    int ticks = 0;
    for (std::string line; std::getline(hash, line);) ++ticks;
    EXPECT_GT(ticks, minTicks);

    // The settings and the profiles were written; the operative is there
    // with the mission's statistics (no shot, no kill, no death).
    EXPECT_TRUE(fs::is_regular_file(tmp_.path() / "br2.cfg"));
    const std::vector<uint8_t> f = read(CS_FILE_NAME);
    ASSERT_EQ(f.size(), size_t(CS_FILE_SIZE));
    const uint8_t* p = f.data() + 8 + CS_PROFILE_SIZE;
    EXPECT_STREQ(reinterpret_cast<const char*>(p + CS_OFS_NAME), "Ada");
    EXPECT_EQ(cs_Get(p, CS_OFS_CA_KILLS), 0);
    EXPECT_EQ(cs_Get(p, CS_OFS_CA_DEATHS), 0);
    EXPECT_EQ(cs_Get(p, CS_OFS_CA_SHOTS), 0);
  }
};

// About 62 frames a second: the win script's safety close at 45 s is
// beyond frame 2700, the loss script's at 65 s beyond frame 4000.
TEST_F(MissionPath, WalkingToTheExtractionWinsAndTheMenusEndTheProgram) {
  EXPECT_EQ(run("mission_win.txt"), 0);
  checkPath(2400, 60 * 15);
  EXPECT_GT(endTitle_, kTitleSplit);  // "Mission accomplished"
}

TEST_F(MissionPath, StandingStillLosesWhenThePatrolReachesTheDepot) {
  EXPECT_EQ(run("mission_loss.txt"), 0);
  checkPath(3600, 60 * 25);
  EXPECT_GE(endTitle_, 0);
  EXPECT_LT(endTitle_, kTitleSplit);  // "Mission failed"
}

}  // namespace
