// The sample data set, read back through the game's own readers.
#include "tools/kit/sample.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/strtbl.h"
#include "shell/app.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/br2_sample_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    mem_ResetAll();
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysMem(), 0);
    file_Reset();
  }
  void TearDown() override {
    file_Reset();
    mem_ResetAll();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

TEST_F(SampleTest, ArchivesAndTablesReadBack) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "data").string(), &error)) << error;
  fs::current_path(dir_ / "data");
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", "BR2SETUP"), 0);
  struct Case {
    const char* file;
    const char* group;
    const char* item;
    const char* text;
  };
  const Case cases[] = {
      {"br2error.bin", "Errors", "STRERR001", "A file the game needs could not be read."},
      {"br2game.bin", "Server", "STRSRV19", "Server"},
      {"br2game.bin", "team names", "team004", "Violet"},  // names without regard to case
      {"br2wpn.bin", "Weapons", "STRWPN002", "Pistol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    StringTable* t = strtbl_Load(c.file);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(strtbl_Text(t, c.group, c.item), c.text);
    strtbl_Free(t);
  }
  EXPECT_EQ(pff_SelectForFile("terrains.txt"), 1);  // found in the terrain archive
}

TEST_F(SampleTest, EarlyErrorLinesAreTheOnesTheStartUpShows) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  const auto& lines = kit_SampleEarlyErrors();
  ASSERT_EQ(lines.size(), 5u);
  for (int n : {0, 2, 3, 4}) {
    char buf[1024];
    app_ReadEarlyError("earlyerr.txt", n, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), lines[size_t(n)] + "\n");
    EXPECT_FALSE(lines[size_t(n)].empty());
  }
  char buf[64];
  app_ReadEarlyError("earlyerr.txt", 5, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(SampleTest, OptionsLeaveFilesOut) {
  KitSampleOptions o;
  o.errorTable = false;
  o.earlyErrors = false;
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / "earlyerr.txt"));
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  EXPECT_EQ(file_Exists("br2error.bin"), 0);
  EXPECT_EQ(file_Exists("br2game.bin"), 1);
}

TEST_F(SampleTest, CommandWritesTheSameSet) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "direct").string(), &error)) << error;
  const std::string cmd = std::string(BR2_BINARY_DIR "/br2kit sample ") + (dir_ / "cmd").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"earlyerr.txt", "br2.pff", "terrains.pff"})
    EXPECT_EQ(readFile(dir_ / "cmd" / f), readFile(dir_ / "direct" / f)) << f;
  EXPECT_NE(std::system(BR2_BINARY_DIR "/br2kit sample 2>/dev/null"), 0);  // no folder given
}

}  // namespace
