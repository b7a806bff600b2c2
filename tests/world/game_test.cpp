// The Game Loop run through the program's own start-up on the sample data
// set, headless: the hash log at different frame pacings and resolutions,
// the in-place restart, the end codes and the exit; and the loop's own
// helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "render/cam.h"
#include "render/tview.h"
#include "render/viewlist.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/shell_env.h"
#include "tools/kit/hud.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/msglog.h"
#include "world/mission.h"
#include "world/terrain.h"
#include "world/wthr.h"

namespace fs = std::filesystem;

namespace {

// What a run does beyond the plain mission start.
struct RunPlan {
  int ticksPerFrame = 1;
  int resolution = 4;
  int32_t endAtTick = 0;  // 0: none
  int32_t endCode = 0;
  uint32_t optionsInPlay = 0;  // or'ed into the game-option word at tick 10
  bool host = false;           // a host of a network game (server and local player)
  int32_t gameType = 0, timeLimit = 0;
  int32_t modeAtTick = 0;      // a video-mode change to resolution 2 at that tick
  const char* mission = kit_mission::FILE;
  bool draw = true;            // false: the frames are not drawn at all
  bool chase = false;          // the camera follows the soldier from behind
  int32_t turbo = 0;           // the "turbo" setting of "br2.cfg"
};
RunPlan g_plan;
int g_ended = 0;
int g_postMenus = 0;

const void* g_terrainAtStart = nullptr;
const void* g_terrainAfterRestart = nullptr;
int32_t g_timeLeftAt20 = 0;
int g_widthAfterMode = 0;
int32_t g_depthAfterMode = 0;
std::string g_modeLine;
std::string g_mateAt20, g_startTextAt20;  // the squad mate's name, the mission's first triggered text
int32_t pacedTick() {
  if (g_game.tick == 20) {
    g_timeLeftAt20 = g_game.timeLeft;
    const DCB* mate = dcb_At(DCB_ORGANICS, 0);
    g_mateAt20 = mate && mate->itemIndex ? mate->name : "";
    g_startTextAt20 = game_MissionText("Triggered Text", "ID001");
  }
  if (g_plan.modeAtTick && g_game.tick == g_plan.modeAtTick) {
    game_SetVideoMode(0, 2, 0);
    g_widthAfterMode = app_display.width;
    g_depthAfterMode = game_DepthResolution();
    uint32_t colour = 0;
    const char* line = msglog_Line(1, 0, &colour);
    g_modeLine = line ? line : "";
  }
  if (g_game.tick == 1) (g_game.restarts ? g_terrainAfterRestart : g_terrainAtStart) = terr_State()->height[0];
  if (g_plan.optionsInPlay && g_game.tick == 10) g_session.gameOptions |= g_plan.optionsInPlay;
  if (g_plan.endAtTick && !g_ended && g_game.tick == g_plan.endAtTick - 1) {  // the tick that becomes endAtTick ends
    g_game.endCode = g_plan.endCode;
    g_ended = 1;
  }
  return game_Tick();
}
int g_draws = 0;
int g_drawWidth = 0;
ViewFrameState g_lastView{};
int g_lastBands = 0;
void pacedDraw() {
  if (!g_plan.draw) {
    plat_HeadlessAdvance(16);
    return;
  }
  if (g_plan.chase && cam_State()->mode != CAM_CHASE && cam_Target()) cam_Follow(cam_Target(), CAM_CHASE);
  game_Draw();
  g_lastView = *view_FrameState();
  g_lastBands = tview_BandCount();
  g_draws++;
  g_drawWidth = app_display.width;
  // The frame took longer: more game ticks fall due before the next one.
  if (g_plan.ticksPerFrame > 1) plat_HeadlessAdvance(uint32_t(16 * g_plan.ticksPerFrame));
}
void countPostMenu() {
  g_postMenus++;
  state_SetNext(nullptr);
}
const ScreenRecord kPostMenu = {"Post Menu", countPostMenu, nullptr, nullptr, nullptr};
ScreenRecord g_loop;

int pacedMain(char*) {
  app_Init();
  g_settings.game_res = g_plan.resolution;
  g_settings.turbo = g_plan.turbo;
  EXPECT_TRUE(game_PrepareSinglePlayer(g_plan.mission));
  if (g_plan.host) {
    g_session.multiplayer = 1;
    g_session.gameType = g_plan.gameType;
    g_settings.time_limit = g_plan.timeLimit;
  }
  GameHooks hooks = game_Hooks();
  hooks.postMenu = &kPostMenu;
  game_SetHooks(&hooks);
  g_loop = *game_LoopScreen();
  g_loop.update = pacedTick;
  g_loop.draw = pacedDraw;
  game_OpenHashLog("hash.txt");
  state_Run(&g_loop);
  game_CloseHashLog();
  app_Shutdown();
  return 0;
}

class GameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
    g_plan = RunPlan{};
  }
  void TearDown() override {
    reset();
    tmp_.remove();
  }
  void reset() {
    util_ErrorLogEnable(0);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
  }
  // One run of the program; the hash log's lines.
  std::vector<std::string> run(const RunPlan& plan, const char* script = "12000 close\n") {
    reset();
    shell_StartHeadless();
    app_ResetForTests();
    state_Reset();
    g_plan = plan;
    g_ended = 0;
    g_postMenus = 0;
    g_draws = 0;
    EXPECT_TRUE(plat_HeadlessLoadScript(script)) << plat_HeadlessScriptError();
    exitCode_ = sys_WinMain("br2", app_Configure, pacedMain);
    std::vector<std::string> lines;
    std::ifstream f("hash.txt");
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (int i = 0; i < plat_HeadlessBoxCount(); ++i) out.emplace_back(plat_HeadlessBox(i));
    return out;
  }

  TestDir tmp_{"br2_gameloop_"};
  int exitCode_ = -1;
};

TEST_F(GameLoopTest, HashLogIsTheSameAtEveryFramePacingAndResolution) {
  const std::vector<std::string> base = run(RunPlan{});
  EXPECT_EQ(exitCode_, 0);  // the close mid-mission ran the exit after the shutdown
  EXPECT_TRUE(boxes().empty()) << boxes()[0];
  ASSERT_GT(base.size(), 300u);
  EXPECT_EQ(g_drawWidth, 640);
  EXPECT_EQ(base[0].rfind("1 ", 0), 0u);
  EXPECT_NE(base.front().substr(2, 16), base.back().substr(2, 16));  // the world moves
  RunPlan three;
  three.ticksPerFrame = 3;
  RunPlan small;
  small.resolution = 2;
  for (const RunPlan& p : {three, small}) {
    SCOPED_TRACE(p.ticksPerFrame * 10 + p.resolution);
    const std::vector<std::string> other = run(p);
    EXPECT_EQ(exitCode_, 0);
    // The runs differ as planned: frames per tick, and the frame size.
    if (p.ticksPerFrame == 3) {
      EXPECT_LE(g_draws, int(other.size()) / 3 + 2);
    } else {
      EXPECT_GE(g_draws, int(other.size()) - 2);
      EXPECT_EQ(g_drawWidth, 400);
    }
    const size_t n = std::min(base.size(), other.size());
    ASSERT_GT(n, base.size() - 4);
    for (size_t i = 0; i < n; i++) ASSERT_EQ(base[i], other[i]) << "line " << i;
  }
}

// The simulation never reads what the view writes: the sample mission's
// ticks hash the same without drawing, drawing every tick at 640x480, and
// drawing every third tick at 1024x768 from the chase camera (the hash holds
// the random seed too).
TEST_F(GameLoopTest, DrawingNeverChangesTheWorldOrTheRandomSequence) {
  RunPlan none;
  none.draw = false;
  const std::vector<std::string> base = run(none);
  ASSERT_GT(base.size(), 300u);
  RunPlan every;
  RunPlan big;
  big.resolution = 6;
  big.ticksPerFrame = 3;
  big.chase = true;
  for (const RunPlan& p : {every, big}) {
    SCOPED_TRACE(p.resolution);
    const std::vector<std::string> other = run(p);
    EXPECT_GT(g_draws, 50);
    const size_t n = std::min(base.size(), other.size());
    ASSERT_GT(n, base.size() - 4);
    for (size_t i = 0; i < n; i++) ASSERT_EQ(base[i], other[i]) << "line " << i;
  }
}

// The view takes the "turbo" setting as fast terrain (four near bands, not
// six) and the game-option word, whose bit 0x400 turns name tags off.
TEST_F(GameLoopTest, TurboAndTheGameOptionsReachTheView) {
  struct Case {
    int32_t turbo;
    uint32_t options;
    int fast, bands;
  };
  const Case cases[] = {{0, 0, 0, 6 + TVIEW_FAR_BANDS}, {1, 0x400, 1, 4 + TVIEW_FAR_BANDS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turbo);
    RunPlan plan;
    plan.turbo = c.turbo;
    plan.optionsInPlay = c.options;
    plan.endAtTick = 20;
    plan.endCode = GAME_END_EXIT;
    run(plan);
    ASSERT_GT(g_draws, 10);
    EXPECT_EQ(g_lastView.fastTerrain, c.fast);
    EXPECT_EQ(g_lastBands, c.bands);
    EXPECT_EQ(g_lastView.settingsFlags & 0x400u, c.options);
  }
}

TEST_F(GameLoopTest, RestartInPlaceStartsTheWorldAsAFreshStart) {
  RunPlan plan;
  plan.endAtTick = 150;
  plan.endCode = GAME_END_RESTART;
  plan.optionsInPlay = 0x20000;  // a mission's change to the live option word
  const std::vector<std::string> lines = run(plan);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(g_postMenus, 0);  // the same screen went on
  EXPECT_EQ(g_game.restarts, 1);
  // The terrain stayed loaded through the restart: the same maps.
  ASSERT_NE(g_terrainAtStart, nullptr);
  EXPECT_EQ(g_terrainAfterRestart, g_terrainAtStart);
  // Ticks 1 .. 150, then 1 .. again with the same hashes.
  ASSERT_GT(lines.size(), 300u);
  ASSERT_EQ(lines[150].rfind("1 ", 0), 0u) << lines[150];
  // The world's hashes (the session's sequence counters go on, so its
  // digests may differ).
  auto world = [](const std::string& line) { return line.substr(0, line.find(' ', line.find(' ') + 1)); };
  for (size_t i = 0; i < 150; i++) ASSERT_EQ(world(lines[150 + i]), world(lines[i])) << "tick " << i + 1;
  // The option word saved at the start is the one the settings keep.
  EXPECT_EQ(g_settings.attributes & 0x20000, 0);
}

TEST_F(GameLoopTest, EndCodeLeavesToPostMenuAndTheExitFreesTheMission) {
  RunPlan plan;
  plan.endAtTick = 40;
  plan.endCode = GAME_END_EXIT;
  plan.optionsInPlay = 0x20000;
  const std::vector<std::string> lines = run(plan);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(g_postMenus, 1);
  EXPECT_EQ(lines.size(), 40u);
  // The last frame is the darkened copy of the running frame: the reticle's
  // orange at half, at the middle of the rows the HUD strips leave.
  int w = 0, h = 0;
  const uint32_t* last = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(last, nullptr);
  ASSERT_EQ(w, 640);
  const int cy = (kit_HudTopHeight(w) + h - kit_HudBottomHeight(w)) / 2;
  EXPECT_EQ(last[size_t(cy) * size_t(w) + size_t(w / 2) + 5] & 0xffffff, (0xff8000u & 0xfefefeu) >> 1);
  EXPECT_EQ(g_game.endCode, GAME_END_EXIT);
  EXPECT_EQ(g_game.started, 0);
  EXPECT_EQ(terr_State()->loaded, 0);
  EXPECT_EQ(dcb_Count(DCB_ORGANICS), 0);
  EXPECT_EQ(wthr_State()->kind, 0);
  EXPECT_EQ(g_session.gameOptions & 0x20000, 0u);
}

TEST_F(GameLoopTest, AHostLeavesOnEndCodeFourAndCountsItsTimeDown) {
  RunPlan plan;
  plan.host = true;
  plan.gameType = 1;
  plan.timeLimit = 1;  // minutes
  plan.endAtTick = 60;
  plan.endCode = GAME_END_RESTART;
  const std::vector<std::string> lines = run(plan);
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(g_postMenus, 1);  // never a restart in place
  EXPECT_EQ(g_game.restarts, 0);
  EXPECT_EQ(lines.size(), 60u);
  EXPECT_EQ(g_timeLeftAt20, 60000 / 16 - 20);
}

TEST_F(GameLoopTest, SinglePlayerHasNoTimeLimitAndTextsShowTheirIds) {
  RunPlan plan;
  plan.endAtTick = 30;
  plan.endCode = GAME_END_EXIT;
  run(plan);
  EXPECT_EQ(g_timeLeftAt20, -1);
  EXPECT_STREQ(game_Text("Loading Text", "STRLTEXT1"), "Loading mission");
  g_game.debugFlags = GAME_DEBUG_TEXT_IDS;
  EXPECT_STREQ(game_Text("Loading Text", "STRLTEXT1"), "&");
  EXPECT_STREQ(game_Text("No Such Group", "X"), "&");
  g_game.debugFlags = 0;
  EXPECT_STREQ(game_Text("No Such Group", "X"), "");
}

// The mission's own string table is named in the header of the mission
// being started, so even the first mission of a run has its names and texts.
TEST_F(GameLoopTest, TheFirstMissionOfARunHasItsOwnTexts) {
  RunPlan plan;
  plan.endAtTick = 30;
  plan.endCode = GAME_END_EXIT;
  run(plan);
  EXPECT_EQ(g_mateAt20, "Corporal Hale");
  EXPECT_EQ(g_startTextAt20, "Reach the extraction point. The depot is guarded.");
}

TEST_F(GameLoopTest, VideoModeChangeInPlayResizesTheFrameAndTheDepthBuffer) {
  RunPlan plan;
  plan.modeAtTick = 30;
  plan.endAtTick = 60;
  plan.endCode = GAME_END_EXIT;
  const std::vector<std::string> lines = run(plan);
  const std::vector<std::string> plain = run(RunPlan{});
  EXPECT_EQ(g_widthAfterMode, 400);
  EXPECT_EQ(g_depthAfterMode, 2);
  char text[64];
  game_VideoModeText(text, sizeof text, app_display.renderer, 400, 300, 400);
  EXPECT_EQ(g_modeLine, text);  // the system log holds the mode text
  ASSERT_EQ(lines.size(), 60u);
  for (size_t i = 0; i < lines.size(); i++) ASSERT_EQ(lines[i], plain[i]) << "tick " << i + 1;  // the world never saw it
}

TEST_F(GameLoopTest, AMissionThatCannotBeLoadedIsFatal) {
  RunPlan plan;
  plan.mission = "nosuch.bms";
  const std::vector<std::string> lines = run(plan);
  EXPECT_EQ(exitCode_, 1);
  EXPECT_TRUE(lines.empty());
  const std::vector<std::string> b = boxes();
  ASSERT_FALSE(b.empty());
  EXPECT_NE(b.back().find("Unable to load mission file!"), std::string::npos) << b.back();
  EXPECT_EQ(g_postMenus, 0);
}

// ---------------------------------------------------------------- helpers

TEST(GameText, MissionTableNameIsThePlainNameWithBin) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"sample.dbf", "sample.bin"},   {"dir\\sub\\k06.dbf", "k06.bin"},
                        {"a/b/noext", "noext.bin"},     {"c:name.x.dbf", "name.x.bin"},
                        {"", nullptr},                  {"dir/", nullptr},
                        {"..", nullptr}};
  for (const Case& c : cases) {
    char out[32];
    const bool ok = game_MissionTableName(c.in, out, sizeof out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_STREQ(out, c.out);
    }
  }
  char tiny[6];
  EXPECT_FALSE(game_MissionTableName("sample.dbf", tiny, sizeof tiny));
}

TEST(GameText, MissingTablesGiveEmptyTexts) {
  EXPECT_STREQ(game_MissionText("Triggered Text", "ID001"), "");
  g_game.debugFlags = GAME_DEBUG_TEXT_IDS;
  EXPECT_STREQ(game_MissionText("Triggered Text", "ID001"), "");  // no table: still nothing
  g_game.debugFlags = 0;
}

TEST(GameLimits, TimeLimitAndHeightsSaturate) {
  EXPECT_EQ(game_TimeLimitTicks(10), 37500);
  EXPECT_EQ(game_TimeLimitTicks(1000000), INT32_MAX);
  EXPECT_EQ(game_AddSaturated(INT32_MAX, 5), INT32_MAX);
  EXPECT_EQ(game_AddSaturated(INT32_MIN, -5), INT32_MIN);
  EXPECT_EQ(game_AddSaturated(3, 4), 7);
}

TEST(GameWeapons, MissionWeaponsBecomePlayerWeapons) {
  const int32_t expected[11] = {0, 8, 35, 36, 32, 23, 23, 20, 26, 5, 4};
  for (int32_t i = 0; i < 11; i++) EXPECT_EQ(game_SoldierWeapon(i), expected[i]);
  EXPECT_EQ(game_SoldierWeapon(11), 0);
  EXPECT_EQ(game_SoldierWeapon(-1), 0);
}

}  // namespace

namespace {

// A captured frame ("P6", width, height, 255, then RGB bytes).
struct Ppm {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};
Ppm readPpm(const fs::path& p) {
  Ppm out;
  std::ifstream f(p, std::ios::binary);
  std::string magic;
  int max = 0;
  f >> magic >> out.w >> out.h >> max;
  f.get();
  if (magic != "P6" || out.w <= 0 || out.h <= 0) return Ppm{};
  out.rgb.resize(size_t(out.w) * size_t(out.h) * 3);
  f.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
  return out;
}

// The program itself, as a tester starts it.
TEST(GameLoopProgram, MissionFromStartUpShowsWaitPictureLoadingTextsAndTheReticle) {
  TestDir tmp("br2_gameprog_");
  ASSERT_TRUE(tmp.ok());
  std::string error;
  ASSERT_TRUE(kit_WriteSample(tmp.str(), &error)) << error;
  fs::create_directory(tmp.path() / "cap");
  const std::string cmd = "cd " + tmp.str() +
                          " && printf '3000 close\\n' > close.txt && BR2_PLATFORM=headless BR2_MISSION=sample.bms"
                          " BR2_HASH_LOG=hash.txt BR2_CAPTURE_DIR=cap BR2_INPUT_SCRIPT=close.txt " BR2_BINARY_DIR
                          "/br2 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(tmp.path() / "cap")) frames.push_back(e.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_GT(frames.size(), 20u);
  // The wait picture over the whole frame: its light border at the corners.
  const Ppm wait = readPpm(frames[0]);
  ASSERT_EQ(wait.w, 640);
  EXPECT_EQ(wait.at(0, 0), 0xc0c8d0u);
  EXPECT_EQ(wait.at(639, 479), 0xc0c8d0u);
  // The loading texts go down from virtual y 150 in orange: each new frame
  // adds one further down.
  int lastRow = 0, texts = 0;
  for (size_t i = 1; i < frames.size() && texts < 7; i++) {
    const Ppm f = readPpm(frames[i]);
    int lowest = -1;
    for (int y = 0; y < f.h / 2; y++)
      for (int x = 0; x < 200; x++)
        if (f.at(x, y) == 0xff8000u) lowest = y;
    if (lowest <= lastRow) break;
    lastRow = lowest;
    texts++;
  }
  EXPECT_EQ(texts, 7);  // texts 1 and 4 … 9 of single player
  EXPECT_GT(lastRow, 150 * 480 / 768);
  // Then the running frames up to the close: the reticle at the centre (the
  // shutdown's mode change presents one cleared frame after them; the exit
  // then finds no display to darken).
  // The reticle sits at the middle of the rows the HUD strips leave.
  const int cy = (kit_HudTopHeight(640) + 480 - kit_HudBottomHeight(640)) / 2;
  const Ppm running = readPpm(frames[frames.size() - 2]);
  EXPECT_EQ(running.at(325, cy), 0xff8000u);
  // Off the reticle the 3D view shows (the terrain drawn from the camera).
  EXPECT_NE(running.at(240, cy), 0xff8000u);
  EXPECT_NE(running.at(240, cy), 0u);
  const Ppm middle = readPpm(frames[frames.size() / 2]);
  EXPECT_EQ(middle.at(325, cy), 0xff8000u);
  std::ifstream log(tmp.path() / "hash.txt");
  std::string first;
  std::getline(log, first);
  EXPECT_EQ(first.rfind("1 ", 0), 0u);
  tmp.remove();
}

}  // namespace

namespace {

// SIGTERM in the middle of a mission closes the window: the shutdown runs,
// then the loop's exit, and the program ends with code 0.
TEST(GameLoopProgram, TerminationMidMissionExitsCleanly) {
  TestDir tmp("br2_gameterm_");
  ASSERT_TRUE(tmp.ok());
  std::string error;
  ASSERT_TRUE(kit_WriteSample(tmp.str(), &error)) << error;
  const std::string cmd = "cd " + tmp.str() +
                          " && (BR2_PLATFORM=headless BR2_MISSION=sample.bms BR2_HASH_LOG=hash.txt " BR2_BINARY_DIR
                          "/br2 2>/dev/null & pid=$!; i=0; while [ ! -s hash.txt ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;"
                          " sleep 0.2;"
                          " kill -TERM $pid; wait $pid)";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_GT(fs::file_size(tmp.path() / "hash.txt"), 0u);       // it was running the mission
  EXPECT_TRUE(fs::exists(tmp.path() / "br2.cfg"));  // the settings were written at the end
  tmp.remove();
}

}  // namespace
