#include "core/settings.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/util.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
    settings_Defaults();
  }
  void parse(const std::string& text) { settings_ParseText(text.data(), text.size()); }
  void writeCfg(const std::string& text) { std::ofstream(dir_ / "br2.cfg", std::ios::binary) << text; }

  TestDir tmp_{"br2_settings_"};
  fs::path dir_;
};

const std::string kGolden = BR2_SOURCE_DIR "/tests/core/data/br2_default.cfg";

TEST_F(SettingsTest, DefaultsWriteTheGoldenFile) {
  ASSERT_EQ(settings_Save(), 1);
  EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg"), test_ReadFile(kGolden));
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "br2.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, GoldenFileReadsAsTheDefaults) {
  Settings defaults = g_settings;
  fs::copy_file(kGolden, dir_ / "BR2.CFG");  // the name is found without regard to case
  g_settings.gamma = 7;
  settings_Load();
  EXPECT_EQ(std::memcmp(&g_settings, &defaults, sizeof defaults), 0);
  EXPECT_STREQ(g_settings.internet_address, "0.0.0.0");
  EXPECT_EQ(g_settings.highestResolution, 6);
}

TEST_F(SettingsTest, MissingFileLeavesTheDefaults) {
  g_settings.video_type = 0;
  settings_Load();
  EXPECT_EQ(g_settings.video_type, 1);
  EXPECT_EQ(g_settings.maxplayers, 16);
}

TEST_F(SettingsTest, FifoOrFolderNamedBr2CfgLeavesTheDefaults) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "fifo" : "folder");
    fs::remove_all(dir_ / "br2.cfg");
    if (fifo)
      ASSERT_EQ(mkfifo((dir_ / "br2.cfg").c_str(), 0600), 0);
    else
      fs::create_directory(dir_ / "br2.cfg");
    g_settings.video_type = 0;
    settings_Load();  // returns at once: nothing waits for a writer
    EXPECT_EQ(g_settings.video_type, 1);
  }
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndSaysWhy) {
  struct Case {
    const char* what;
    bool folder;      // br2.cfg is a folder holding a file: the rename fails
    bool sizeLimit;   // files may not grow past 1 KB: the write fails, as on a full disk
    const char* reason;
  };
  const Case cases[] = {
      {"folder", true, false, "Is a directory"},
      {"full", false, true, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "br2.cfg");
    fs::remove(dir_ / "errorlog.txt");
    if (c.folder) {
      fs::create_directory(dir_ / "br2.cfg");
      std::ofstream(dir_ / "br2.cfg" / "keep") << "old";
    } else {
      writeCfg("gamma = 7\n");
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!std::freopen("err.txt", "w", stderr)) _exit(90);
      util_ErrorLogEnable(1);
      if (c.sizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {1024, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(91);
      }
      _exit(settings_Save());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // not saved
    const std::string line = std::string("Cannot save br2.cfg: ") + c.reason;
    EXPECT_EQ(test_ReadFile(dir_ / "err.txt"), line + "\n");
    EXPECT_EQ(test_ReadFile(dir_ / "errorlog.txt").rfind(line + " - ", 0), 0u) << test_ReadFile(dir_ / "errorlog.txt");
    if (c.folder)
      EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg" / "keep"), "old");
    else
      EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg"), "gamma = 7\n");
  }
  fs::remove_all(dir_ / "br2.cfg");
}

TEST_F(SettingsTest, EverySettingSurvivesASaveAndALoad) {
  g_settings.video_type = 0;
  g_settings.game_res = 7;
  g_settings.gamma = 200;
  g_settings.maxplayers = 3;
  g_settings.mp_numteams = 4;
  g_settings.attributes = -5;
  g_settings.map_AWAC = 0;
  std::strcpy(g_settings.login_password, "se cret,\"x\"");  // blank, comma and quotes
  std::strcpy(g_settings.game_password, "");
  std::strcpy(g_settings.squad_password, "123456789012345");
  std::strcpy(g_settings.game_name, "The \"best\" game, 100%");
  std::strcpy(g_settings.phone_number, "555 1234");
  std::strcpy(g_settings.country, "NZL");
  std::strcpy(g_settings.violet_password, "%41#");
  Settings saved = g_settings;
  ASSERT_EQ(settings_Save(), 1);
  const std::string text = test_ReadFile(dir_ / "br2.cfg");
  // No password appears as it was typed.
  EXPECT_EQ(text.find("se cret"), std::string::npos);
  EXPECT_EQ(text.find("123456789012345"), std::string::npos);
  EXPECT_NE(text.find("game_password    = \"\"\n"), std::string::npos);
  EXPECT_NE(text.find("phone_number     = \"555 1234\"\n"), std::string::npos);
  settings_Load();
  EXPECT_EQ(std::memcmp(&g_settings, &saved, sizeof saved), 0);
  EXPECT_STREQ(g_settings.game_name, "The \"best\" game, 100%");
  EXPECT_STREQ(g_settings.login_password, "se cret,\"x\"");
}

TEST_F(SettingsTest, QuoteInANameDoesNotSpoilTheNextLine) {
  std::strcpy(g_settings.game_name, "a\"b");
  std::strcpy(g_settings.phone_number, "12");
  const std::string text = settings_BuildText();
  settings_Defaults();
  parse(text);
  EXPECT_STREQ(g_settings.game_name, "a\"b");
  EXPECT_STREQ(g_settings.phone_number, "12");
}

TEST_F(SettingsTest, LinesOfAnOlderFile) {
  struct Case {
    const char* line;
    int32_t Settings::*field;
    int32_t expected;
  };
  const Case cases[] = {
      {"maxplayers       = 40", &Settings::maxplayers, 16},
      {"maxplayers       = -3", &Settings::maxplayers, 16},
      {"maxplayers       = 5", &Settings::maxplayers, 5},
      {"video_type 2", &Settings::video_type, 0},  // no "=": the value is the missing third token
      {"video_type       = 2", &Settings::video_type, 2},
      {"video_type       = 3", &Settings::video_type, 1},
      {"video_type       = -1", &Settings::video_type, 1},
      {"game_res         = 0", &Settings::game_res, 4},
      {"game_res         = 8", &Settings::game_res, 4},
      {"game_res         = 7", &Settings::game_res, 7},
      {"game_res         =", &Settings::game_res, 4},  // no value
      {"mp_gametype      = 9", &Settings::mp_gametype, 0},
      {"mp_gametype      = 8", &Settings::mp_gametype, 8},
      {"mp_numteams      = 3", &Settings::mp_numteams, 2},
      {"mp_numteams      = 4", &Settings::mp_numteams, 4},
      {"mp_service       = 5", &Settings::mp_service, 4},
      {"replay           = 3", &Settings::replay, 0},
      {"replay           = 2", &Settings::replay, 2},
      {"MAP_AWAC         = 0", &Settings::map_AWAC, 0},
      {"Map_Iff=0", &Settings::map_iff, 1},  // "=" is no separator: not a key
      {"map_iff = 0", &Settings::map_iff, 0},
      {"gamma            = bright", &Settings::gamma, 0},
      {"gamma            = 12abc", &Settings::gamma, 12},
      {"gamma            = 99999999999", &Settings::gamma, INT32_MAX},
      {"gamma            = -99999999999", &Settings::gamma, INT32_MIN},
      {"// gamma         = 3", &Settings::gamma, 128},
      {"dual_cpu         = 0", &Settings::dual_cpu, 0},
      {"unknown_key      = 3", &Settings::gamma, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    settings_Defaults();
    parse(std::string(c.line) + "\r\n");
    EXPECT_EQ(g_settings.*c.field, c.expected);
  }
}

TEST_F(SettingsTest, TextsAreCutToTheirFields) {
  parse("game_name        = \"" + std::string(100, 'g') + "\"\n"
        "country          = \"ABCDEF\"\n"
        "squad_password   = \"" + std::string(40, 's') + "\"\n"
        "phone_number     = " + std::string(80, 'p') + "\n");
  EXPECT_EQ(std::string(g_settings.game_name), std::string(31, 'g'));
  EXPECT_STREQ(g_settings.country, "ABC");
  EXPECT_EQ(std::string(g_settings.squad_password), std::string(15, 's'));
  EXPECT_EQ(std::string(g_settings.phone_number), std::string(31, 'p'));
}

TEST_F(SettingsTest, PlainPasswordOfAnOlderFileIsThePassword) {
  writeCfg("// MULTIPLAYER\r\nlogin_password   = \"open sesame\"\r\nred_password     = \"\"\r\n"
           "blue_password    = \"#12\"\r\n");
  settings_Load();
  EXPECT_STREQ(g_settings.login_password, "open sesame");
  EXPECT_STREQ(g_settings.red_password, "");
  EXPECT_STREQ(g_settings.blue_password, "#12");  // quoted: plain, whatever it looks like
}

TEST_F(SettingsTest, PasswordFormIsReversibleAndChecked) {
  char out[16];
  const std::string p = settings_ProtectPassword("pw\"1");
  ASSERT_EQ(p[0], '#');
  ASSERT_TRUE(settings_UnprotectPassword(p.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "pw\"1");
  EXPECT_FALSE(settings_UnprotectPassword("#abc", out, sizeof out));      // odd digits
  EXPECT_FALSE(settings_UnprotectPassword("#", out, sizeof out));         // no digits
  EXPECT_FALSE(settings_UnprotectPassword("#zz", out, sizeof out));       // not hex
  EXPECT_FALSE(settings_UnprotectPassword("plain", out, sizeof out));     // no mark
  EXPECT_FALSE(settings_UnprotectPassword(settings_ProtectPassword(std::string(16, 'x').c_str()).c_str(), out,
                                          sizeof out));  // does not fit
}

TEST_F(SettingsTest, BrokenFilesNeverReadPastTheirLines) {
  const std::string cases[] = {
      std::string("game_name = \"unterminated\n"),
      std::string("login_password = #"),
      std::string("country = %4"),
      std::string("game_name\0= \"x\"\n", 16),
      std::string(5000, 'x'),
      std::string("\"\"\"\"\n,,,,\n=\n"),
  };
  for (const std::string& c : cases) {
    settings_Defaults();
    parse(c);
    EXPECT_LT(std::strlen(g_settings.game_name), sizeof g_settings.game_name);
    EXPECT_LT(std::strlen(g_settings.country), sizeof g_settings.country);
    EXPECT_EQ(g_settings.video_type, 1);
  }
}

}  // namespace
