// The command pipeline in the program: a scripted mission, headless, with
// its per-tick hash log. The same script gives the same log; a changed key
// changes it from the tick the key is read on, never before.
#include <gtest/gtest.h>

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
    "3000 key down UP\n3400 key down SHIFT\n3600 key up SHIFT\n3800 key up UP\n"
    "3900 key down LEFT\n4000 key up LEFT\n4100 key down L\n4200 key up L\n4300 key down OEM_1\n4350 key up OEM_1\n"
    "4400 key down END\n4450 key up END\n4500 key down NEXT\n4550 key up NEXT\n4600 key down SPACE\n4650 key up SPACE\n"
    "4700 key down 2\n4750 key up 2\n4800 key down 3\n4850 key up 3\n"
    "4900 key down CONTROL\n5400 key up CONTROL\n5500 key down M\n5550 key up M\n"
    "5600 key down S\n5650 key up S\n5700 key down X\n5750 key up X\n5800 key down W\n5850 key up W\n"
    "5900 key down OEM_3\n5950 key up OEM_3\n6000 type gamma 200\n6100 key down RETURN\n6150 key up RETURN\n"
    "6200 key down OEM_3\n6250 key up OEM_3\n6300 type Punt 99999\n6400 key down RETURN\n6450 key up RETURN\n"
    "7000 close\n";

TEST_F(CmdProgram, TheSameScriptGivesTheSameHashLog) {
  const std::vector<std::string> a = run("a", kScript);
  const std::vector<std::string> b = run("b", kScript);
  ASSERT_GT(a.size(), 100u);
  EXPECT_EQ(a, b);
}

TEST_F(CmdProgram, AKeyChangesTheLogFromItsTickOn) {
  const std::vector<std::string> still = run("still", "6000 close\n");
  const std::vector<std::string> moved = run("moved", "4000 key down UP\n5000 key up UP\n6000 close\n");
  ASSERT_GT(still.size(), 100u);
  ASSERT_EQ(still.size(), moved.size());
  size_t first = 0;
  while (first < still.size() && still[first] == moved[first]) first++;
  ASSERT_LT(first, still.size());  // holding Up changed the world
  EXPECT_GT(first, 10u);           // and not before the key was down
  for (size_t i = first; i < still.size(); i++) EXPECT_NE(still[i], moved[i]) << i;
}

}  // namespace
