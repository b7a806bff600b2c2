// The whole start-up, the stand-in main menu and the shutdown, run in this
// process on the headless back end over a kit-built data folder.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/snd.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "shell/vid.h"
#include "tools/kit/sample.h"
#include "world/item.h"
#include "tests/audio/audio_util.h"
#include "tests/shell/shell_env.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_steps;
bool g_fullScreenAtShutdown = false;
int g_rendererAtShutdown = -1;

void trace(const char* step) {
  if (std::strcmp(step, "cs_SaveProfiles") == 0) {
    g_fullScreenAtShutdown = plat_IsFullscreen();
    g_rendererAtShutdown = app_display.renderer;
  }
  g_steps.emplace_back(step);
}

const std::vector<std::string> kShutdown = {"cs_SaveProfiles", "cda_Stop",        "snd_StopAll",
                                            "snd_Shutdown",    "vid_SetMode",     "vid_Shutdown",
                                            "net_Shutdown",    "server_SaveBans", "tview_FreeTiles",
                                            "done"};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    app_ResetForTests();
    state_Reset();
    util_ErrorLogEnable(0);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
    g_steps.clear();
    app_SetStepTrace(trace);
  }
  void TearDown() override {
    app_SetStepTrace(nullptr);
    util_ErrorLogEnable(0);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    tmp_.remove();
  }

  void writeSample(const KitSampleOptions& o = {}) {
    std::string error;
    ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
  }

  // Runs the program with the user closing the window after a while.
  int run(const std::string& cmd, const char* script = "3000 close\n") {
    EXPECT_TRUE(plat_HeadlessLoadScript(script)) << plat_HeadlessScriptError();
    return sys_WinMain(cmd.c_str(), app_Configure, app_Main);
  }

  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (int i = 0; i < plat_HeadlessBoxCount(); ++i) out.emplace_back(plat_HeadlessBox(i));
    return out;
  }

  int count(const std::string& step) {
    int n = 0;
    for (const std::string& s : g_steps) n += s == step;
    return n;
  }

  std::vector<std::string> shutdownSteps() {
    auto it = std::find(g_steps.begin(), g_steps.end(), "cs_SaveProfiles");
    return {it, g_steps.end()};
  }

  TestDir tmp_{"br2_startup_"};
  fs::path dir_;
};

TEST_F(StartupTest, StartsShowsTheMenuScreenAndShutsDownOnClose) {
  writeSample();
  EXPECT_EQ(run("br2"), 0);
  // Every step, in order, ending with the menus' window.
  const std::vector<std::string> init = {
      "mem_Init",          "mem_InitTempMem", "tview_AllocTiles",      "math_InitSinTable",
      "vid_Init",          "ksa_InitCache",   "com_InitMessageTable",  "server_Init",
      "app_InitColorCurves", "snd_InitDefault", "cmd_SortTable",       "pff_OpenPair",
      "settings_Load",     "strtbl_Load",     "sdef_Init",             "item_LoadDefs",
      "app_ClearHudFonts", "rast_InitSpanReciprocals", "app_DetectDisplayModes", "app_SetVideoMode",
      "ready"};
  ASSERT_GE(g_steps.size(), init.size());
  EXPECT_EQ(std::vector<std::string>(g_steps.begin(), g_steps.begin() + long(init.size())), init);
  EXPECT_TRUE(boxes().empty()) << boxes()[0];
  EXPECT_GT(plat_HeadlessFrameCount(), 0);
  int w = 0, h = 0;
  ASSERT_NE(plat_HeadlessLastFrame(&w, &h), nullptr);
  EXPECT_EQ(w, 640);  // the menus' 640x480
  EXPECT_EQ(h, 480);
  EXPECT_NE(app_ErrorTable(), nullptr);
  EXPECT_NE(app_GameTable(), nullptr);
  EXPECT_NE(app_WeaponTable(), nullptr);
  // The sample's item types, named from the game table.
  ASSERT_EQ(item_Count(), int32_t(kit_SampleItems().size()));
  const ItemDef* soldier = item_Get(item_FindById(KIT_SAMPLE_SOLDIER_ID));
  const ItemDef* crate = item_Get(item_FindById(KIT_SAMPLE_CRATE_ID));
  ASSERT_TRUE(soldier && crate);
  EXPECT_STREQ(soldier->name, "Operative");
  EXPECT_STREQ(crate->name, "Supply crate");
  EXPECT_NE(crate->think, nullptr);  // bound ("Null")
  // The close ran the shutdown once (the destroy hook); the end of the game
  // main found it done.
  EXPECT_EQ(shutdownSteps(), kShutdown);
  EXPECT_EQ(count("cs_SaveProfiles"), 1);
  EXPECT_EQ(app_gameEnded, 1);
  EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg"), test_ReadFile(BR2_SOURCE_DIR "/tests/core/data/br2_default.cfg"));
  EXPECT_EQ(sys_config.blockScreenSaver, 1u);
  EXPECT_EQ(sys_config.destroyHook, app_Shutdown);
  EXPECT_EQ(sys_config.crashHook, app_SysdumpSavedBox);
}

TEST_F(StartupTest, EscapeLeavesTheMenuAndTheGameMainShutsDown) {
  writeSample();
  EXPECT_EQ(run("br2", "1000 key down ESCAPE\n1010 key up ESCAPE\n"), 0);
  EXPECT_EQ(shutdownSteps(), kShutdown);
  EXPECT_TRUE(fs::exists(dir_ / "br2.cfg"));
}

void postFatalQuit(const char* step) {
  trace(step);
  // As a fatal error in the menus does: a quit with exit code 1.
  if (std::strcmp(step, "ready") == 0) plat_PostQuitMessage(1);
}

TEST_F(StartupTest, QuitDuringTheMenusEndsWithItsExitCode) {
  writeSample();
  app_SetStepTrace(postFatalQuit);
  EXPECT_EQ(run("br2", "60000 close\n"), 1);
  EXPECT_EQ(shutdownSteps(), kShutdown);
  EXPECT_TRUE(fs::exists(dir_ / "br2.cfg"));
}

TEST_F(StartupTest, SecondShutdownLeavesTheSameState) {
  writeSample();
  EXPECT_EQ(run("br2"), 0);
  const AppDisplay display = app_display;
  const VidState vid = vid_state;
  const size_t steps = g_steps.size();
  app_Shutdown();
  EXPECT_EQ(std::memcmp(&display, &app_display, sizeof display), 0);
  EXPECT_EQ(std::memcmp(&vid, &vid_state, sizeof vid), 0);
  EXPECT_EQ(g_steps.size(), steps);
  EXPECT_EQ(app_gameEnded, 1);
  EXPECT_EQ(app_ShutdownDone(), 1);
}

TEST_F(StartupTest, SecondStartReadsWhatTheFirstWrote) {
  writeSample();
  // An older file: plain password, keys in another case.
  std::ofstream(dir_ / "br2.cfg") << "GAMMA = 77\nlogin_password = \"hunter2\"\ngame_name = \"Night raid\"\n";
  EXPECT_EQ(run("br2"), 0);
  const std::string first = test_ReadFile(dir_ / "br2.cfg");
  EXPECT_EQ(first.find("hunter2"), std::string::npos);
  EXPECT_NE(first.find("gamma            = 77\n"), std::string::npos);

  g_steps.clear();
  settings_Defaults();
  plat_HeadlessReset();
  EXPECT_EQ(run("br2"), 0);
  EXPECT_EQ(g_settings.gamma, 77);
  EXPECT_STREQ(g_settings.game_name, "Night raid");
  EXPECT_STREQ(g_settings.login_password, "hunter2");
  EXPECT_EQ(test_ReadFile(dir_ / "br2.cfg"), first);
  EXPECT_EQ(shutdownSteps(), kShutdown);
}

TEST_F(StartupTest, DamagedSettingsStartAndShutDownCleanly) {
  writeSample();
  std::ofstream(dir_ / "br2.cfg", std::ios::binary)
      << "// DISPLAY\r\nvideo_type = 9\r\ngame_res = -4\r\ngamma\r\nmaxplayers = -1\r\n"
      << "mp_gametype = 4000000000\r\nmp_numteams = 0\r\ngame_name = \"" << std::string(300, 'n') << "\"\r\n"
      << "country = \"" << std::string(50, 'c') << "\r\nsquad_password =\r\n" << std::string(2000, '=') << "\r\n";
  EXPECT_EQ(run("br2"), 0);
  EXPECT_EQ(shutdownSteps(), kShutdown);
  EXPECT_EQ(g_settings.video_type, 1);
  EXPECT_EQ(g_settings.game_res, 4);
  EXPECT_EQ(g_settings.gamma, 0);
  EXPECT_EQ(g_settings.maxplayers, 16);
  EXPECT_EQ(g_settings.mp_gametype, 0);
  EXPECT_EQ(g_settings.mp_numteams, 2);
  EXPECT_EQ(std::string(g_settings.game_name), std::string(31, 'n'));
  EXPECT_EQ(std::string(g_settings.country), "ccc");
  const std::string written = test_ReadFile(dir_ / "br2.cfg");
  EXPECT_NE(written.find("video_type       = 1\n"), std::string::npos);
  EXPECT_NE(written.find("game_name        = \"" + std::string(31, 'n') + "\"\n"), std::string::npos);
}

TEST_F(StartupTest, HardwareVideoTypeShowsTheMenusFullScreenInSoftware) {
  writeSample();
  std::ofstream(dir_ / "br2.cfg") << "video_type       = 2\n";
  EXPECT_EQ(run("br2"), 0);
  EXPECT_TRUE(g_fullScreenAtShutdown);
  EXPECT_EQ(g_rendererAtShutdown, 1);
  EXPECT_EQ(app_display.rendererAvailable[2], 0);  // no hardware driver
  EXPECT_FALSE(plat_IsFullscreen());               // the shutdown went back to the window
}

TEST_F(StartupTest, MissingErrorTableShowsLineFourAndGoesOn) {
  KitSampleOptions o;
  o.errorTable = false;
  writeSample(o);
  EXPECT_EQ(run("br2"), 0);
  const std::vector<std::string> b = boxes();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], ": " + kit_SampleEarlyErrors()[4]);  // the line without its end
  EXPECT_EQ(app_ErrorTable(), nullptr);
  EXPECT_EQ(count("ready"), 1);
  EXPECT_EQ(shutdownSteps(), kShutdown);
}

TEST_F(StartupTest, ErrorLogSwitchRecordsDatedLines) {
  KitSampleOptions o;
  o.errorTable = false;
  o.gameTable = false;
  writeSample(o);
  std::ofstream(dir_ / "errorlog.txt") << "from an earlier run\n";
  EXPECT_EQ(run("br2 /l"), 0);
  const std::string log = test_ReadFile(dir_ / "errorlog.txt");
  EXPECT_EQ(log.find("from an earlier run"), std::string::npos);  // "/l" starts a new log
  std::istringstream lines(log);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << log;
  const std::string expected[] = {"String table br2error.bin missing", "String table br2game.bin missing",
                                  kit_SampleEarlyErrors()[4]};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(got[i]);
    EXPECT_EQ(got[i].rfind(expected[i] + " - ", 0), 0u);
    // " - month/day/year, h:mm:ss"
    const std::string stamp = got[i].substr(expected[i].size() + 3);
    int m, d, y, h, mi, s;
    EXPECT_EQ(std::sscanf(stamp.c_str(), "%d/%d/%d, %d:%d:%d", &m, &d, &y, &h, &mi, &s), 6) << stamp;
  }
}

TEST_F(StartupTest, TerrainArchiveIsFoundUnderTheInstallPath) {
  writeSample();
  fs::create_directories(dir_ / "cd" / "br2setup");
  fs::rename(dir_ / "terrains.pff", dir_ / "cd" / "br2setup" / "TERRAINS.PFF");
  setenv("BR2_INSTALL_PATH", (dir_ / "cd").c_str(), 1);
  EXPECT_EQ(run("br2"), 0);
  unsetenv("BR2_INSTALL_PATH");
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(count("ready"), 1);
}

// The buffer path in the running program: once start-up is done the driver
// is moved to the buffer path and a long sample starts; a timer plays what
// the device would (its callback posts MM_WOM_DONE for each buffer played),
// and the screens' own message pump is all that hands those back to the
// driver for mixing.
namespace bufferpath {
std::vector<uint8_t> g_sample;
int g_timer = 0;
int g_nonSilent = 0;
int g_played = 0;

void playDevice(void*) {
  int16_t out[2 * 441];
  plat_HeadlessAudioPull(out, 441);
  for (int i = 0; i < 441; ++i) g_nonSilent += out[2 * i] != 0 || out[2 * i + 1] != 0;
  g_played += 441;
}

void onStep(const char* step) {
  trace(step);
  if (std::strcmp(step, "ready") == 0) {
    snd_Shutdown();
    plat_HeadlessAudioAutoPull(false);  // this test's timer is the device
    if (snd_Init(2) != 1 || snd_Path() != SND_BUFFERS) return;
    if (snd_PlaySample(AsSamp(g_sample), 64, 255, 0) == 0) return;
    g_timer = plat_TimerStart(20, playDevice, nullptr);
  } else if (std::strcmp(step, "cs_SaveProfiles") == 0 && g_timer) {
    plat_TimerStop(g_timer);
    g_timer = 0;
  }
}
}  // namespace bufferpath

TEST_F(StartupTest, BufferSoundPathPlaysThroughTheProgramsMessagePump) {
  writeSample();
  bufferpath::g_sample = MakeSample(22050, 228);  // a second of +100
  bufferpath::g_nonSilent = bufferpath::g_played = 0;
  app_SetStepTrace(bufferpath::onStep);
  EXPECT_EQ(run("br2"), 0);
  EXPECT_EQ(count("ready"), 1);
  // The device ran for most of the run and the whole sample was mixed into
  // what it played (the first three buffers go out silent).
  EXPECT_GT(bufferpath::g_played, 2 * 22050);
  EXPECT_GE(bufferpath::g_nonSilent, 22050);
  EXPECT_LT(bufferpath::g_nonSilent, 22050 + 2205);
}

// Start-up failures that end the program run in a child process.
class StartupFatalTest : public StartupTest {
 protected:
  // Runs the program in a child; its boxes go to the file "stderr.txt".
  int runChild() {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      FILE* err = std::freopen((dir_ / "stderr.txt").c_str(), "w", stderr);
      if (!err) _exit(120);
      plat_HeadlessLoadScript("3000 close\n");
      _exit(sys_WinMain("br2", app_Configure, app_Main));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(StartupFatalTest, EmptyFolderShowsTheArchiveErrorAndEnds) {
  struct Case {
    bool earlyErrors;
    std::string box;
  };
  const Case cases[] = {
      {false, ": Error: Unable to open EARLYERR.TXT\n"},
      {true, ": " + kit_SampleEarlyErrors()[3] + "\n"},  // the line without its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    fs::remove(dir_ / "earlyerr.txt");
    if (c.earlyErrors) {
      KitSampleOptions o;
      writeSample(o);
      fs::remove(dir_ / "br2.pff");
      fs::remove(dir_ / "terrains.pff");
    }
    const int status = runChild();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);  // the fatal exit's -1
    EXPECT_EQ(test_ReadFile(dir_ / "stderr.txt"), c.box);
    EXPECT_FALSE(fs::exists(dir_ / "br2.cfg"));
  }
}

}  // namespace
