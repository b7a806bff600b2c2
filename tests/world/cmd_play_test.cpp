// The keys of a mission seen where they land: the program's own start-up on
// the sample data, headless, the sample mission played through the local
// server and client. Each run presses keys at given ticks and reads the local
// soldier, the player record, the session and the display after every tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/keymap.h"
#include "platform/plat.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/shell_env.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/cmd.h"
#include "world/dcb.h"
#include "gfx2d/surf.h"
#include "hud/font.h"
#include "session/client.h"
#include "world/game.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/round.h"
#include "world/wpn.h"

namespace {

// What one tick left behind.
struct Seen {
  int32_t x = 0, y = 0, z = 0;
  uint32_t heading = 0, control = 0;
  PlayerState player{};
  int32_t brightness = 0;
  bool fullscreen = false;
  int renderer = -1, resolution = -1;
  int32_t ring = 0;  // the ring index of the last round fired
  bool promptOpen = false;
  std::string promptTitle, titleWanted;  // the prompt's title, "STRMISC06"'s text
  std::string systemLine;                // the newest line of the system log
  int16_t health = 0;
  int32_t result = 0;                    // the client's mission result
};

using Actions = std::multimap<int32_t, std::function<void()>>;
Actions g_actions;
std::vector<Seen> g_seen;  // index: the tick that ran
std::vector<int32_t> g_ticksRun;  // every tick in the order it ran (a restart starts again)
int32_t g_lastTick = 0;

void key(uint32_t vk, bool down) {
  plat_HeadlessKey(vk, down, false);
  sys_PumpMessages();
}
void tap(uint32_t vk) {
  key(vk, true);
  key(vk, false);
}
void typeText(const char* text) {
  // As a keyboard types: key down, the character, key up.
  for (const char* c = text; *c; ++c) {
    const uint32_t vk = plat_VkForChar(*c);
    if (vk) plat_HeadlessKey(vk, true, false);
    plat_HeadlessChar(uint8_t(*c));
    if (vk) plat_HeadlessKey(vk, false, false);
  }
  sys_PumpMessages();
}

int playTick() {
  const int32_t t = g_game.tick;
  for (auto [it, end] = g_actions.equal_range(t); it != end; ++it) it->second();
  const int r = game_Tick();
  Seen s;
  if (const DCB* d = obj_LocalSoldier()) {
    s.x = d->x;
    s.y = d->y;
    s.z = d->z;
    s.heading = d->heading;
    s.control = d->control;
    s.health = d->health;
  }
  s.result = client_MissionResult();
  g_ticksRun.push_back(t);
  s.player = *player_State();
  s.brightness = g_session.brightness;
  s.fullscreen = plat_IsFullscreen();
  s.renderer = app_display.renderer;
  s.resolution = app_display.resolution;
  s.ring = round_RingIndex();
  s.promptOpen = msglog_PromptOpen() != 0;
  s.promptTitle = msglog_PromptTitle() ? msglog_PromptTitle() : "";
  s.titleWanted = game_Text("Misc", "STRMISC06");
  uint32_t colour = 0;
  const char* line = msglog_Line(1, 0, &colour);
  s.systemLine = line ? line : "";
  if (g_seen.size() <= size_t(t)) g_seen.resize(size_t(t) + 1);
  g_seen[size_t(t)] = s;
  if (t >= g_lastTick) g_game.endCode = GAME_END_EXIT;
  return r;
}
// The texts the program's own drawing wrote, with the tick (while a test
// asks for frames to be drawn).
bool g_drawFrames = false;
std::vector<std::pair<int32_t, std::string>> g_texts;
void recordText(const HudFont*, int, int, int, const char* text, uint32_t* const*, int32_t* const*, const int*,
                uint32_t) {
  g_texts.emplace_back(g_game.tick, text ? text : "");
}
void playDraw() {
  if (g_drawFrames && game_LoopScreen()->draw) game_LoopScreen()->draw();
  plat_HeadlessAdvance(16);
}
void quitToMenus() { state_SetNext(nullptr); }
const ScreenRecord kPostMenu = {"Post Menu", quitToMenus, nullptr, nullptr, nullptr};
ScreenRecord g_loop;

int playMain(char*) {
  app_Init();
  EXPECT_TRUE(game_PrepareSinglePlayer(kit_mission::FILE));
  GameHooks hooks = game_Hooks();
  hooks.postMenu = &kPostMenu;
  game_SetHooks(&hooks);
  g_loop = *game_LoopScreen();
  g_loop.update = playTick;
  g_loop.draw = playDraw;
  state_Run(&g_loop);
  app_Shutdown();
  return 0;
}

class CmdPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
  }
  void TearDown() override {
    reset();
    g_actions.clear();
    tmp_.remove();
  }
  static void reset() {
    util_ErrorLogEnable(0);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
  }
  // Plays the actions up to the last tick; what each tick left.
  const std::vector<Seen>& play(int32_t lastTick) {
    reset();
    shell_StartHeadless();
    app_ResetForTests();
    state_Reset();
    g_seen.clear();
    g_ticksRun.clear();
    g_lastTick = lastTick;
    EXPECT_TRUE(plat_HeadlessLoadScript("60000 close\n")) << plat_HeadlessScriptError();
    sys_WinMain("br2", app_Configure, playMain);
    EXPECT_GE(g_seen.size(), size_t(lastTick)) << "the mission ended early";
    if (g_seen.size() <= size_t(lastTick)) g_seen.resize(size_t(lastTick) + 1);
    return g_seen;
  }
  void at(int32_t tick, std::function<void()> f) { g_actions.emplace(tick, std::move(f)); }
  void hold(uint32_t vk, int32_t from, int32_t to) {
    at(from, [vk] { key(vk, true); });
    at(to, [vk] { key(vk, false); });
  }

  TestDir tmp_{"br2_cmdplay_"};
};

double dist(const Seen& a, const Seen& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }
// The movement from a to b along and across the heading a had.
double along(const Seen& a, const Seen& b) {
  const double h = double(a.heading) / 4294967296.0 * 2 * M_PI;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return std::fabs(dx * std::cos(h) + dy * std::sin(h));
}
double across(const Seen& a, const Seen& b) {
  const double h = double(a.heading) / 4294967296.0 * 2 * M_PI;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return std::fabs(-dx * std::sin(h) + dy * std::cos(h));
}

TEST_F(CmdPlay, MovementKeysMoveTurnAndPoseTheSoldier) {
  hold(VK_UP, 20, 60);                      // run
  at(80, [] { key(VK_SHIFT, true); });      // walk
  hold(VK_UP, 80, 120);
  at(120, [] { key(VK_SHIFT, false); });
  hold(VK_LEFT, 140, 170);                  // slide
  hold('L', 190, 200);                      // turn left
  hold(VK_OEM_1, 210, 220);                 // turn right
  at(240, [] { plat_HeadlessMouseMove(420, 240); });
  at(260, [] { tap(VK_END); });             // crouch
  at(290, [] { tap(VK_NEXT); });            // prone
  at(320, [] { tap(VK_DELETE); });          // stand
  hold(VK_SPACE, 350, 354);                 // jump
  const std::vector<Seen>& s = play(400);

  const double run = dist(s[30], s[60]), walk = dist(s[90], s[120]);
  EXPECT_GT(run, 0.0);
  EXPECT_GT(walk, 0.0);
  EXPECT_LT(walk, run * 0.8) << "Shift walks slower";
  EXPECT_GT(along(s[30], s[60]), 4 * across(s[30], s[60])) << "Up goes forward";
  EXPECT_EQ(s[140].heading, s[170].heading);
  EXPECT_GT(across(s[145], s[170]), 4 * along(s[145], s[170])) << "the arrow slides";
  const int32_t left = int32_t(s[200].heading - s[189].heading);
  const int32_t right = int32_t(s[220].heading - s[209].heading);
  EXPECT_NE(0, left);
  EXPECT_NE(0, right);
  EXPECT_TRUE((left > 0) != (right > 0)) << "L and ; turn opposite ways";
  EXPECT_NE(s[238].heading, s[245].heading) << "the mouse turns";
  auto posedWithin = [&](int32_t from, int32_t to, uint32_t bit) {
    for (int32_t t = from; t < to; ++t)
      if (s[size_t(t)].control & bit) return true;
    return false;
  };
  EXPECT_FALSE(s[258].control & (DCB_C_CROUCH | DCB_C_PRONE));
  EXPECT_TRUE(posedWithin(261, 285, DCB_C_CROUCH)) << "End crouches";
  EXPECT_TRUE(posedWithin(291, 315, DCB_C_PRONE)) << "Page Down goes prone";
  EXPECT_FALSE(s[345].control & (DCB_C_CROUCH | DCB_C_PRONE)) << "Delete stands";
  int32_t top = s[349].z;
  for (int32_t t = 351; t < 390; ++t) top = std::max(top, s[size_t(t)].z);
  EXPECT_GT(top, s[349].z) << "Space jumps";
}

TEST_F(CmdPlay, WeaponKeysSelectFireReloadAndSetTheScope) {
  at(20, [] { tap('2'); });
  at(40, [] { tap('3'); });
  hold(VK_CONTROL, 60, 61);    // one shot
  hold(VK_CONTROL, 100, 130);  // a burst, until the release
  at(160, [] { tap('M'); });
  hold(VK_CONTROL, 300, 650);  // until the magazine is empty, then the reload
  at(700, [] { tap('S'); });
  for (int i = 0; i < 12; ++i) at(710 + 2 * i, [] { tap('X'); });
  for (int i = 0; i < 12; ++i) at(740 + 2 * i, [] { tap('Z'); });
  const std::vector<Seen>& s = play(780);

  EXPECT_EQ(3, s[10].player.currentSlot);  // the primary at attach
  EXPECT_EQ(2, s[25].player.currentSlot);
  EXPECT_EQ(3, s[45].player.currentSlot);
  const PlayerWeapon* w = wpn_Weapon(s[45].player.weapon);
  ASSERT_NE(nullptr, w);
  const int32_t k = w->roundKind;
  ASSERT_GE(k, 0);
  auto loaded = [&](size_t t) { return s[t].player.magazine[k] + s[t].player.chambered[k]; };
  auto fired = [&](size_t from, size_t to) { return (s[to].ring - s[from].ring) & (ROUND_RING - 1); };
  EXPECT_EQ(loaded(58) - 1, loaded(80)) << "one press, one round";
  EXPECT_EQ(1, fired(58, 80)) << "the round is fired into the world";
  // The burst stops at the release.
  EXPECT_GT(fired(99, 132), 1);
  EXPECT_EQ(fired(99, 132), loaded(99) - loaded(132));
  EXPECT_EQ(loaded(135), loaded(159));
  // M: a reload of 120 ticks, the magazine filled at its end.
  int32_t start = 0, end = 0;
  for (int32_t t = 150; t < 300 && !end; ++t) {
    if (!start && s[size_t(t)].player.reloadTimer > 0) start = t;
    if (start && s[size_t(t)].player.reloadTimer == 0) end = t;
  }
  ASSERT_NE(0, start) << "M reloads";
  EXPECT_EQ(PLAYER_RELOAD_TICKS, end - start + 1);  // the tick of M is the first
  EXPECT_GT(loaded(size_t(end)), loaded(size_t(start) - 1));
  EXPECT_GT(loaded(size_t(end)), loaded(size_t(end) - 1)) << "the magazine is filled in the last tick";
  // Held to the end of the magazine: then the reload starts by itself.
  bool emptied = false, reloaded = false;
  for (size_t t = 300; t < 650; ++t) {
    emptied = emptied || s[t].player.magazine[k] == 0;
    reloaded = reloaded || (emptied && s[t].player.reloadTimer > 0);
  }
  EXPECT_TRUE(emptied);
  EXPECT_TRUE(reloaded);
  EXPECT_GE(fired(299, 650), loaded(299) - 1);
  // S, then X twelve times and Z twelve times: the zero stays in 0..10.
  EXPECT_EQ(0, s[699].player.scopeOn);
  EXPECT_EQ(1, s[705].player.scopeOn);
  EXPECT_EQ(10, s[736].player.zeroSetting[0]);
  EXPECT_EQ(0, s[770].player.zeroSetting[0]);
}

TEST_F(CmdPlay, TheTypedLineSetsTheBrightnessAndHostileLinesChangeNothing) {
  at(20, [] { tap(VK_OEM_3); });
  at(30, [] { typeText("gamma 200"); });
  at(40, [] { tap(VK_RETURN); });
  const char* hostile[] = {"Punt 99999", "gamma -5", "Gimme 77 0 0", "kick 0",
                           "\x7f\x01%s%n%x~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~%"};
  for (int i = 0; i < 5; ++i) {
    const char* line = hostile[i];
    at(60 + 20 * i, [] { tap(VK_OEM_3); });
    at(65 + 20 * i, [line] { typeText(line); });
    at(70 + 20 * i, [] { tap(VK_RETURN); });
  }
  // A rebound key drives its command; the old one no longer does.
  at(200, [] { cmd_Def(CMD_SCOPE)->key = 'J'; });
  at(210, [] { tap('S'); });
  at(230, [] { tap('J'); });
  at(260, [] { tap(VK_SCROLL); });
  at(280, [] { tap(VK_SCROLL); });
  const std::vector<Seen>& s = play(300);

  EXPECT_FALSE(s[18].promptOpen);
  EXPECT_TRUE(s[25].promptOpen);
  EXPECT_FALSE(s[25].titleWanted.empty());
  EXPECT_EQ(s[25].titleWanted, s[25].promptTitle);
  EXPECT_FALSE(s[45].promptOpen);
  EXPECT_NE(200, s[18].brightness);
  EXPECT_EQ(200, s[45].brightness);
  EXPECT_NE(s[18].systemLine, s[45].systemLine);
  EXPECT_NE(std::string::npos, s[45].systemLine.find("200")) << s[45].systemLine;
  // The hostile lines leave the brightness, the loadout and the slots as they were.
  for (size_t t = 50; t < 200; ++t) {
    ASSERT_EQ(200, s[t].brightness) << t;
    ASSERT_EQ(0, std::memcmp(s[45].player.slots, s[t].player.slots, sizeof s[t].player.slots)) << t;
  }
  EXPECT_EQ(0, s[225].player.scopeOn) << "S is no longer the scope's key";
  EXPECT_EQ(1, s[235].player.scopeOn) << "J is";
  // Scroll Lock: the other of the windowed and the full-screen renderer at the
  // same resolution, and back; the display follows.
  const int first = s[255].renderer;
  ASSERT_TRUE(first == SESSION_RENDER_WINDOWED || first == SESSION_RENDER_FULLSCREEN);
  for (size_t t : {255, 265, 285}) EXPECT_EQ(s[t].renderer == SESSION_RENDER_FULLSCREEN, s[t].fullscreen) << t;
  EXPECT_EQ(SESSION_RENDER_WINDOWED + SESSION_RENDER_FULLSCREEN - first, s[265].renderer);
  EXPECT_EQ(s[255].resolution, s[265].resolution);
  EXPECT_EQ(first, s[285].renderer);
}

// The soldier starts at his group's spawn marker; once he is dead (a test
// setting his health to 0) the HUD shows the dead text until the round ends
// with team 2 as the winner and its end box takes over, and
// "restart" (Space once the round is over) starts the mission again in place,
// him back at the marker.
TEST_F(CmdPlay, DeathEndsTheRoundForTeamTwoAndRestartStartsAgain) {
  static bool killed, typed;
  static int32_t deadResult;
  killed = typed = false;
  deadResult = 0;
  // Draw every frame and keep the HUD's texts (the hooks set once the
  // program has started).
  g_drawFrames = true;
  g_texts.clear();
  at(1, [] { surf_SetTextHooks(recordText, recordText, recordText); });
  at(40, [] {
    if (DCB* me = obj_LocalSoldier(); me && !killed) me->health = 0, killed = true;
  });
  hold(VK_UP, 10, 30);  // away from the marker first
  at(200, [] {
    if (typed) return;
    deadResult = client_MissionResult();
    typed = true;
    tap(VK_SPACE);
  });
  play(260);
  surf_SetTextHooks(font_DrawText, font_DrawTextRight, font_DrawTextCentred);
  g_drawFrames = false;
  ASSERT_GE(g_seen.size(), 2u);
  // The dead text follows the death, then the end box replaces it.
  const std::string down = game_Text("Misc", "STRMISC11");
  int32_t firstDown = -1, lastDown = -1;
  for (const auto& [tick, text] : g_texts)
    if (text == down && tick <= 200) {
      if (firstDown < 0) firstDown = tick;
      lastDown = tick;
    }
  EXPECT_FALSE(down.empty());
  EXPECT_GE(firstDown, 40);
  EXPECT_LE(firstDown, 42);
  EXPECT_LT(lastDown, 200);
  const Seen& first = g_seen[1];
  EXPECT_EQ(kit_mission::SPAWN_X << 16, first.x);
  EXPECT_EQ(kit_mission::SPAWN_Y << 16, first.y);
  // The ticks ran up past the death and the typed line, then again from the start.
  size_t restartAt = 0;
  for (size_t i = 1; i < g_ticksRun.size() && !restartAt; ++i)
    if (g_ticksRun[i] < g_ticksRun[i - 1]) restartAt = i;
  ASSERT_NE(0u, restartAt) << "the mission never restarted";
  EXPECT_GE(g_ticksRun[restartAt - 1], 200);
  EXPECT_LE(g_ticksRun[restartAt], 1);
  EXPECT_TRUE(killed && typed);
  // After the restart (the log keeps the newest run of each tick) he stands at
  // the marker again with his health back, and the round is on.
  const Seen& again = g_seen[1];
  EXPECT_EQ(kit_mission::SPAWN_X << 16, again.x);
  EXPECT_GT(again.health, 0);
  EXPECT_EQ(0, g_seen[100].result);
  EXPECT_EQ(2, deadResult);
}

}  // namespace
