// The command pipeline in the program: a scripted mission, headless, with
// its per-tick hash log. The same script gives the same log; a changed key
// changes it from the tick the key is read on, never before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/test_dir.h"
#include "tools/kit/sample.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const fs::path& p) {
  std::vector<std::string> v;
  std::ifstream f(p);
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

class CmdProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
  }
  void TearDown() override { tmp_.remove(); }
  std::vector<std::string> run(const std::string& name, const std::string& script) {
    std::ofstream(tmp_.path() / (name + ".txt")) << script;
    const std::string cmd = "cd " + tmp_.str() + " && BR2_PLATFORM=headless BR2_MISSION=sample.bms BR2_HASH_LOG=" +
                            name + ".log BR2_INPUT_SCRIPT=" + name + ".txt " BR2_BINARY_DIR "/br2 2>/dev/null";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    return lines(tmp_.path() / (name + ".log"));
  }
  TestDir tmp_{"br2_cmdprog_"};
};

// Moving, walking, sliding, turning, crouching, prone, a jump, a weapon,
// a burst, a reload, the scope and its zero, a nav point and a typed line.
const char* kScript =
    "1000 key down UP\n1100 key down SHIFT\n1200 key up SHIFT\n1300 key up UP\n"
    "1320 key down LEFT\n1380 key up LEFT\n1400 key down L\n1460 key up L\n1480 key down OEM_1\n1500 key up OEM_1\n"
    "1520 key down END\n1540 key up END\n1560 key down NEXT\n1580 key up NEXT\n1600 key down SPACE\n1620 key up SPACE\n"
    "1640 key down 2\n1660 key up 2\n1680 key down 3\n1700 key up 3\n"
    "1720 key down CONTROL\n2000 key up CONTROL\n2020 key down M\n2040 key up M\n"
    "2060 key down S\n2080 key up S\n2100 key down X\n2120 key up X\n2140 key down W\n2160 key up W\n"
    "2180 mouse move 350 250\n"
    "2200 key down OEM_3\n2220 key up OEM_3\n2240 type gamma 200\n2300 key down RETURN\n2320 key up RETURN\n"
    "2340 key down OEM_3\n2360 key up OEM_3\n2380 type Punt 99999\n2440 key down RETURN\n2460 key up RETURN\n"
    "2700 close\n";

TEST_F(CmdProgram, TheSameScriptGivesTheSameHashLog) {
  const std::vector<std::string> a = run("a", kScript);
  const std::vector<std::string> b = run("b", kScript);
  ASSERT_GT(a.size(), 100u);
  EXPECT_EQ(a, b);
}

TEST_F(CmdProgram, AKeyChangesTheLogFromItsTickOn) {
  const std::vector<std::string> still = run("still", "2000 close\n");
  const std::vector<std::string> moved = run("moved", "1000 key down UP\n1300 key up UP\n2000 close\n");
  ASSERT_GT(still.size(), 60u);
  ASSERT_EQ(still.size(), moved.size());
  size_t first = 0;
  while (first < still.size() && still[first] == moved[first]) first++;
  ASSERT_LT(first, still.size());  // holding Up changed the world
  EXPECT_GT(first, 10u);           // and not before the key was down
  for (size_t i = first; i < still.size(); i++) EXPECT_NE(still[i], moved[i]) << i;
}

}  // namespace

namespace {

// A captured frame's RGB bytes ("P6", width, height, 255, then the bytes).
std::vector<uint8_t> ppmBytes(const fs::path& p, int* w, int* h) {
  std::ifstream f(p, std::ios::binary);
  std::string magic;
  int max = 0;
  f >> magic >> *w >> *h >> max;
  f.get();
  std::vector<uint8_t> rgb;
  if (magic != "P6" || *w <= 0 || *h <= 0) return rgb;
  rgb.resize(size_t(*w) * size_t(*h) * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  return rgb;
}

}  // namespace

// Esc opens the Escape box and its yes letter leaves the mission: the hash
// log stops long before the window closes, the last mission frame is the one
// before it darkened, and the menus follow (a quit would end the program).
// Its no letter keeps the mission running.
TEST_F(CmdProgram, EscapeThenYesLeavesTheMissionForTheMenus) {
  fs::create_directory(tmp_.path() / "cap");
  std::ofstream(tmp_.path() / "esc.txt")
      << "1000 key down ESCAPE\n1050 key up ESCAPE\n1200 key down Y\n1250 key up Y\n3000 close\n";
  const std::string cmd = "cd " + tmp_.str() +
                          " && BR2_PLATFORM=headless BR2_MISSION=sample.bms BR2_HASH_LOG=esc.log BR2_CAPTURE_DIR=cap"
                          " BR2_INPUT_SCRIPT=esc.txt " BR2_BINARY_DIR "/br2 2>/dev/null";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  const auto left = lines(tmp_.path() / "esc.log");
  const auto stayed = run("no", "1000 key down ESCAPE\n1050 key up ESCAPE\n1200 key down N\n1250 key up N\n3000 close\n");
  ASSERT_GT(left.size(), 10u);
  EXPECT_LT(left.size() * 2, stayed.size());  // left at about 1.2 s of 3 s

  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(tmp_.path() / "cap")) frames.push_back(e.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_GT(frames.size(), 3u);
  // The darkened copy: every byte the one before it, halved.
  size_t dark = 0;
  std::vector<uint8_t> prev;
  for (size_t i = 0; i < frames.size(); i++) {
    int w = 0, h = 0;
    std::vector<uint8_t> cur = ppmBytes(frames[i], &w, &h);
    if (!dark && !prev.empty() && prev.size() == cur.size()) {
      bool halved = true, lit = false;
      for (size_t k = 0; k < cur.size() && halved; k++) {
        halved = cur[k] == (prev[k] >> 1);
        lit = lit || prev[k] > 1;
      }
      if (halved && lit) dark = i;
    }
    prev = std::move(cur);
  }
  ASSERT_NE(0u, dark) << "no darkened last frame";
  EXPECT_GT(frames.size(), dark + 10) << "the menus did not follow the mission";
}

// V steps the video mode: the captured frames grow from 640x480 to 800x600
// and the mission runs on at the new size.
TEST_F(CmdProgram, VideoModeKeyChangesTheFrameSize) {
  fs::create_directory(tmp_.path() / "cap");
  std::ofstream(tmp_.path() / "v.txt") << "1000 key down V\n1050 key up V\n1500 close\n";
  const std::string cmd = "cd " + tmp_.str() +
                          " && BR2_PLATFORM=headless BR2_MISSION=sample.bms BR2_CAPTURE_DIR=cap"
                          " BR2_INPUT_SCRIPT=v.txt " BR2_BINARY_DIR "/br2 2>/dev/null";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(tmp_.path() / "cap")) frames.push_back(e.path());
  std::sort(frames.begin(), frames.end());
  int small = 0, large = 0, firstLarge = -1, lastSmallBefore = -1;
  for (size_t i = 0; i < frames.size(); i++) {
    std::ifstream f(frames[i], std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    f >> magic >> w >> h;
    if (w == 640 && h == 480) {
      small++;
      if (firstLarge < 0) lastSmallBefore = int(i);
    } else if (w == 800 && h == 600) {
      large++;
      if (firstLarge < 0) firstLarge = int(i);
    }
  }
  EXPECT_GT(small, 10);
  EXPECT_GT(large, 10);
  EXPECT_GT(firstLarge, lastSmallBefore);
}
