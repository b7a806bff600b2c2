#include "core/cfg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

const char kMenu[] =
    "; menu definition\r\n"
    "[MAIN_MENU]\r\n"
    "title = \"Main Menu\"   ; shown at the top\r\n"
    "x=10\r\n"
    "y  =  -20  \r\n"
    "empty=\r\n"
    "name\t=\tTabbed value\t\r\n"
    "not a key line\r\n"
    "x = 99\r\n"
    "[Mixed]\r\n"
    "colour = 0xFF\r\n"
    "[ not a label\r\n"
    "after = 1\r\n"
    "[OPTIONS]\r\n"
    "volume=200\r\n"
    "tail = no line end";

struct Cfg : ::testing::Test {
  void SetUp() override {
    cfg_Unload();
    mem_ResetAll();
    mem_SetHeapSizes(256 << 10, 64 << 10, 128 << 10);
    ASSERT_EQ(0, mem_Init());
    ASSERT_EQ(0, mem_InitSysMem());
    file_Reset();
  }
  void TearDown() override {
    cfg_Unload();
    file_Reset();
    mem_ResetAll();
  }
  static void load(const char* text) { ASSERT_EQ(1, cfg_LoadMemory(text, std::strlen(text))); }
  static uint32_t sys_blocks() {
    uint32_t b = 0;
    mem_GetSysMemStats(&b, nullptr, nullptr);
    return b;
  }
};

std::string get(const char* key, int32_t* v = nullptr, int size = 64) {
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  if (!cfg_GetKey(key, buf, size, v)) return "<none>";
  return buf;
}

}  // namespace

TEST_F(Cfg, KeysInASection) {
  load(kMenu);
  ASSERT_NE(nullptr, cfg_FindLabel("main_menu"));
  int32_t v = -1;
  EXPECT_EQ("\"Main Menu\"", get("TITLE", &v));  // comment cut, trailing blanks removed
  EXPECT_EQ(0, v);
  EXPECT_EQ("10", get("x", &v));
  EXPECT_EQ(10, v);
  EXPECT_EQ("-20", get("y", &v));
  EXPECT_EQ(-20, v);
  EXPECT_EQ("", get("empty", &v));
  EXPECT_EQ(0, v);
  EXPECT_EQ("Tabbed value", get("name"));
  EXPECT_EQ("99", get("x", &v));  // the second x, found by the next search
  EXPECT_EQ("<none>", get("x", &v));  // the section ends at [Mixed]
  EXPECT_EQ(0, v);
}

TEST_F(Cfg, SearchOnlyMovesForward) {
  load(kMenu);
  cfg_FindLabel("MAIN_MENU");
  EXPECT_EQ("10", get("x"));
  EXPECT_EQ("<none>", get("title"));  // behind us
  cfg_FindLabel("MAIN_MENU");
  EXPECT_NE("<none>", get("title"));  // found again after going back to the label
}

TEST_F(Cfg, LabelsAndTheirNames) {
  load(kMenu);
  EXPECT_EQ(3, cfg_LabelCount());  // "[ not a label" is not one
  // "[Mixed]" defines the label "m": a lower-case letter ends the name.
  EXPECT_EQ(nullptr, cfg_FindLabel("mixed"));
  ASSERT_NE(nullptr, cfg_FindLabel("M"));
  EXPECT_EQ("0xFF", get("colour"));
  // A '[' followed by a blank does not end the section.
  EXPECT_EQ("1", get("after"));
  const char* line = cfg_FindLabel("Options");
  ASSERT_NE(nullptr, line);
  EXPECT_STREQ("volume=200", line);
  int32_t v;
  EXPECT_EQ("200", get("volume", &v));
  EXPECT_EQ(200, v);
  // The last line has no line end: it is not seen.
  EXPECT_EQ("<none>", get("tail"));
  // A miss leaves the current line where it was.
  cfg_FindLabel("MAIN_MENU");
  EXPECT_EQ(nullptr, cfg_FindLabel("nowhere"));
  EXPECT_EQ("10", get("x"));
}

TEST_F(Cfg, LongLabelsAndValuesStayInTheirFields) {
  std::string longName(100, 'A');
  std::string text = "[" + longName + "]\r\nkey = " + std::string(300, 'v') + "\r\n[B]\r\nk=1\r\n";
  load(text.c_str());
  ASSERT_NE(nullptr, cfg_FindLabel(longName.c_str()));  // both cut to 63 characters
  char small[8];
  EXPECT_EQ(1, cfg_GetKey("key", small, sizeof small, nullptr));
  EXPECT_STREQ("vvvvvvv", small);
  ASSERT_NE(nullptr, cfg_FindLabel(std::string(63, 'a').c_str()));
  ASSERT_NE(nullptr, cfg_FindLabel("b"));
  int32_t v = 0;
  EXPECT_EQ(1, cfg_GetKey("K", nullptr, 0, &v));
  EXPECT_EQ(1, v);
}

TEST_F(Cfg, DuplicateLabelsFindTheFirst) {
  load("[DUP]\r\nk=first\r\n[OTHER]\r\n[DUP]\r\nk=second\r\n");
  ASSERT_NE(nullptr, cfg_FindLabel("dup"));
  EXPECT_EQ("first", get("k"));
}

TEST_F(Cfg, LoneLineFeedsAndNumbers) {
  load("[N]\nbig=99999999999\nneg=-2147483648\nhex=12abc\n");
  cfg_FindLabel("N");
  int32_t v;
  get("big", &v);
  EXPECT_EQ(INT32_MAX, v);  // saturates
  get("neg", &v);
  EXPECT_EQ(INT32_MIN, v);
  get("hex", &v);
  EXPECT_EQ(12, v);
}

TEST_F(Cfg, NextLineCopiesWithLineFeed) {
  load("one\r\ntwo\r\nthree");
  char buf[16];
  ASSERT_NE(nullptr, cfg_NextLine(buf, sizeof buf));
  EXPECT_STREQ("one\n", buf);
  ASSERT_NE(nullptr, cfg_NextLine(buf, 3));
  EXPECT_STREQ("tw", buf);
  EXPECT_EQ(nullptr, cfg_NextLine(buf, sizeof buf));  // "three" has no line end
  EXPECT_EQ(2, cfg_LineCount());
}

TEST_F(Cfg, ReloadDoesNotLeak) {
  uint32_t before = sys_blocks();
  for (int i = 0; i < 50; ++i) load(kMenu);
  EXPECT_EQ(before + 2, sys_blocks());  // one buffer and one label table
  cfg_Unload();
  EXPECT_EQ(before, sys_blocks());
  EXPECT_EQ(1, cfg_Unload());  // nothing loaded: still fine
  EXPECT_EQ(0u, cfg_FileSize());
}

TEST_F(Cfg, NothingLoadedFindsNothing) {
  EXPECT_EQ(nullptr, cfg_FindLabel("MAIN_MENU"));
  int32_t v = 5;
  EXPECT_EQ(0, cfg_GetKey("x", nullptr, 0, &v));
  EXPECT_EQ(0, v);
  char buf[8];
  EXPECT_EQ(nullptr, cfg_NextLine(buf, sizeof buf));
  load("");
  EXPECT_EQ(0, cfg_LineCount());
  EXPECT_EQ(nullptr, cfg_FindLabel("x"));
}

TEST_F(Cfg, LoadsFilesAndRefusesWhatDoesNotFit) {
  TestDir tmp("br2_cfg_", TestDir::Enter);
  ASSERT_TRUE(tmp.ok());
  std::ofstream("BR2.MNU", std::ios::binary) << kMenu;
  EXPECT_EQ(1, cfg_Load("br2.mnu"));
  EXPECT_EQ(std::strlen(kMenu), cfg_FileSize());
  EXPECT_NE(nullptr, cfg_FindLabel("OPTIONS"));

  EXPECT_EQ(0, cfg_Load("missing.mnu"));
  EXPECT_EQ(nullptr, cfg_FindLabel("OPTIONS"));  // the old file is gone too

  std::ofstream("huge.mnu", std::ios::binary) << std::string(200 << 10, 'x');  // SysMem is 128 KB
  EXPECT_EQ(0, cfg_Load("huge.mnu"));
  EXPECT_EQ(0u, cfg_FileSize());
}
