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
#include <sstream>
#include <string>
#include <vector>

#include "frontend/cs.h"
#include "tests/common/test_dir.h"
#include "tests/shell/program_run.h"
#include "tools/kit/hud.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_menus.h"

namespace fs = std::filesystem;

namespace {

using progrun::Frame;
using progrun::readPpm;
using progrun::red;
using progrun::green;
using progrun::blue;
using progrun::near;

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

// The weapon readout at its "hud.def" places for 640: the rounds bar (the
// magazine's fill) and the spare-magazine count after the magazine symbol.
struct HudPlaces {
  int barX0 = 0, barY0 = 0, barX1 = 0, barY1 = 0, clipsX = 0, clipsY = 0;
};
HudPlaces hudPlaces() {
  HudPlaces h;
  for (const std::string& line : kit_HudSampleBlock(640).lines) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "weapon_rounds") in >> h.barX0 >> h.barY0 >> h.barX1 >> h.barY1;
    if (key == "weapon_clips") in >> h.clipsX >> h.clipsY;
  }
  return h;
}

struct Readout {
  int bar = -1;     // lit pixels of the rounds bar's middle row
  int spare = -1;   // the number after the magazine symbol, -1 unread
  bool operator==(const Readout&) const = default;
};

// Reads the digits of the sample font (cells of 2 x 2 pixels, glyphs apart
// by blank columns) in a text row starting at y, between x0 and x1; the
// first glyph, the magazine symbol, is passed over.
int readNumber(const Frame& f, int x0, int x1, int y) {
  auto ink = [&](int x, int yy) { return x >= 0 && x < f.w && yy >= 0 && yy < f.h && orange(f.at(x, yy)); };
  std::vector<int> starts;
  bool in = false;
  for (int x = x0; x < x1; ++x) {
    bool col = false;
    for (int r = 0; r < 10; ++r) col = col || ink(x, y + r);
    if (col && !in) starts.push_back(x);
    in = col;
  }
  if (starts.size() < 2) return -1;
  int value = 0;
  for (size_t g = 1; g < starts.size(); ++g) {
    std::string cells;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c) cells += ink(starts[g] + 2 * c, y + 2 * r) ? '1' : '0';
    int digit = -1;
    for (char d = '0'; d <= '9'; ++d)
      if (cells == kit_SampleGlyphShape(d)) digit = d - '0';
    if (digit < 0) return -1;
    value = value * 10 + digit;
  }
  return value;
}

Readout readout(const Frame& f, const HudPlaces& h) {
  Readout r;
  r.bar = 0;
  const int mid = (h.barY0 + h.barY1) / 2;
  for (int x = h.barX0; x <= h.barX1; ++x) r.bar += orange(f.at(x, mid)) ? 1 : 0;
  // The count is centred on its place: its ink starts at the symbol's top row.
  int top = -1;
  for (int y = h.clipsY - 4; y < h.clipsY + 12 && top < 0; ++y)
    for (int x = h.clipsX - 40; x < h.clipsX + 40 && top < 0; ++x)
      if (orange(f.at(x, y))) top = y;
  if (top >= 0) r.spare = readNumber(f, h.clipsX - 40, h.clipsX + 40, top);
  return r;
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
    ASSERT_TRUE(progrun::writeSample(tmp_.path()));
  }
  void TearDown() override { tmp_.remove(); }

  // Runs the program on a script of tests/shell/scripts/ and gathers the
  // captured frames in order.
  int run(const std::string& script) {
    const int status = progrun::runProgram(
        tmp_.path(), "BR2_CAPTURE_DIR=frames BR2_CAPTURE_EVERY=20 BR2_HASH_LOG=hash.txt BR2_INPUT_SCRIPT=" +
                         progrun::scriptPath(script), "");
    for (const fs::path& p : progrun::capturedFrames(tmp_.path() / "frames")) {
      Frame f = readPpm(p);
      f.number = progrun::frameNumber(p);
      const std::string s = screenOf(f);
      if (s.empty()) continue;
      if (s == "Mission") {
        mission_.push_back(f);
        const Readout r = readout(f, hud_);
        if (hudSeen_.empty() || !(hudSeen_.back() == r)) hudSeen_.push_back(r);
      }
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
  HudPlaces hud_ = hudPlaces();
  std::vector<Readout> hudSeen_;   // the weapon readouts in order, each run once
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
    // with the mission's statistics: no kill, no death, and so no shots,
    // which the profile counts as shots per kill times kills.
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
// beyond frame 2700, the loss script's at 92 s beyond frame 5600.
TEST_F(MissionPath, WalkingToTheExtractionWinsAndTheMenusEndTheProgram) {
  EXPECT_EQ(run("mission_win.txt"), 0);
  checkPath(2400, 60 * 15);
  EXPECT_GT(endTitle_, kTitleSplit);  // "Mission accomplished"

  // The weapon readout: a full magazine; one round less after the shot,
  // the spare magazines as they were; empty while the magazine is changed;
  // full again with one spare magazine less.
  ASSERT_GE(hudSeen_.size(), 4u);
  const Readout full = hudSeen_[0], shot = hudSeen_[1], changing = hudSeen_[2], changed = hudSeen_[3];
  EXPECT_EQ(full.bar, hud_.barX1 - hud_.barX0);
  EXPECT_GT(full.spare, 0);
  EXPECT_LT(shot.bar, full.bar);
  EXPECT_GE(shot.bar, full.bar * 9 / 10);
  EXPECT_EQ(shot.spare, full.spare);
  EXPECT_EQ(changing.bar, 0);
  EXPECT_EQ(changed.bar, full.bar);
  EXPECT_EQ(changed.spare, full.spare - 1);
  EXPECT_EQ(hudSeen_.size(), 4u);
}

TEST_F(MissionPath, StandingStillLosesWhenThePatrolReachesTheDepot) {
  EXPECT_EQ(run("mission_loss.txt"), 0);
  checkPath(5200, 60 * 55);  // the patrol walks about a minute
  EXPECT_GE(endTitle_, 0);
  EXPECT_LT(endTitle_, kTitleSplit);  // "Mission failed"
  // Nothing fired: the readout stays a full magazine with its spares.
  ASSERT_EQ(hudSeen_.size(), 1u);
  EXPECT_EQ(hudSeen_[0].bar, hud_.barX1 - hud_.barX0);
  EXPECT_GT(hudSeen_[0].spare, 0);
}

}  // namespace
