// The command pipeline: the table, the key search and its modifier rule,
// held commands, the queue, the movement word and the typed line.
#include "world/cmd.h"
#include "world/chat.h"
#include "hud/hud.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "platform/winmsg.h"
#include "shell/input.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/wpn.h"

namespace {

// These tests drive the command pipeline without the program around it. They feed key presses into
// the input layer, or call the poll, execute and typed-line functions directly. They then read the
// queue, the movement word, the player, the session and the soldier's record. A press becomes a
// queue entry, and the entry takes effect when cmd_TickAt runs for its tick, so a test that checks
// an effect must run that tick. All of this state is global, so the fixture resets it before each
// test, and a test that needs a living soldier must create one itself.
class Cmd : public ::testing::Test {
 protected:
  void SetUp() override {
    session_Reset();
    dcb_ResetWorld();
    obj_Reset();
    move_Reset();
    move_SetPaused(false);
    player_Reset();
    cmd_ResetTable();
    cmd_SetHooks(nullptr);
    input_ClearAll();
    cmd_StartMission();
    g_game.endCode = GAME_END_NONE;
  }
  void TearDown() override {
    input_ClearAll();
    cmd_ResetInput();
    cmd_ResetTable();
    dcb_ResetWorld();
    player_Reset();
  }
  // A live local soldier, so the alive-only commands run.
  DCB* soldier() {
    // The soldier is organics slot 0 of the world's own table, not a copy, so a test can change
    // his health through the returned pointer. Both the object module and the player record must
    // refer to him.
    DCB* d = dcb_At(DCB_ORGANICS, 0);
    std::memset(d, 0, sizeof *d);
    d->itemIndex = 1;
    d->health = 100;
    d->flags = DCB_F_PLAYER_SOLDIER;
    dcb_RaiseCount(DCB_ORGANICS, 1);
    obj_SetLocalSoldier(d);
    player_State()->object = dcb_Ref(d);
    return d;
  }
  static void press(uint32_t vk) {
    input_KeyDown(vk, 0);
  }
  static void release(uint32_t vk) { input_KeyUp(vk, 0); }
  // Returns the raw command words in queue order, so a reversed command shows up with CMD_REVERSE
  // still set in its word.
  static std::vector<uint32_t> queued() {
    std::vector<uint32_t> v;
    for (int32_t i = 0; i < cmd_QueueCount(); i++) v.push_back(cmd_QueueEntry(i)->command);
    return v;
  }
};

TEST_F(Cmd, SortedTableHoldsEachCommandAtItsId) {
  struct Row {
    int32_t id;
    const char* name;
    int32_t key;
    int16_t mouse, flags;
  };
  const Row rows[] = {
      {0, "null", 0, 0, 0},
      {1, "command", VK_OEM_3, 0, 0},
      {6, "scope", 'S', 2, 0x1},
      {46, "", 0, 0, 0},
      {109, "VonTalk", VK_RETURN, 0, 0x4},
      {140, "attack_1", VK_CONTROL, 1, 0x401},
      {143, "move_forward", VK_UP, 0, 0x405},
      {162, "Prone", VK_NEXT, 16, 0x401},
      {185, "weapon5", '5', 0, 0x1},
      {203, "setasslot3", '3', 0, 0x40},
      {219, "settoslot9", '9', 0, 0x80},
      {388, "d_end", VK_NUMPAD1, 0, 0},
      {415, "CameraZoomOut", VK_NUMPAD9, 0, 0x15},
      {511, "", 0, 0, 0},
  };
  for (const Row& r : rows) {
    const CommandDef* c = cmd_Def(r.id);
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ(r.name, c->name) << r.id;
    EXPECT_EQ(r.key, static_cast<uint16_t>(c->key)) << r.id;
    EXPECT_EQ(r.mouse, c->mouse) << r.id;
    EXPECT_EQ(r.flags, c->flags) << r.id;
  }
  // Rows without a name, such as 46 and 511, are skipped because no id is promised for them. A
  // named row must carry its own index, since the lookup goes by position.
  for (int32_t i = 1; i < CMD_COUNT; i++) {
    if (cmd_Def(i)->name[0]) {
      EXPECT_EQ(i, cmd_Def(i)->id);
    }
  }
  // Valid ids run from 0 to 511. The first id past the end and a negative one both give null
  // instead of a neighbouring row.
  EXPECT_EQ(nullptr, cmd_Def(512));
  EXPECT_EQ(nullptr, cmd_Def(-1));
}

TEST_F(Cmd, NamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(143, cmd_FindByName("MOVE_FORWARD"));
  EXPECT_EQ(18, cmd_FindByName("Gamma"));
  EXPECT_EQ(44, cmd_FindByName("punt"));
  EXPECT_EQ(-1, cmd_FindByName("nosuch"));
  // The table does hold rows with an empty name, 46 for one, so an empty search must be refused
  // before it can match one of them.
  EXPECT_EQ(-1, cmd_FindByName(""));
  EXPECT_EQ(-1, cmd_FindByName(nullptr));
}

TEST_F(Cmd, DirectionBitsChooseTheDirectionAndTheGait) {
  // F B L R -> direction, or -1 for none.
  const int expected[16] = {
      -1,  // none
      0,   // F
      4,   // B
      -1,  // F B
      2,   // L
      1,   // F L
      3,   // B L
      2,   // F B L
      6,   // R
      7,   // F R
      5,   // B R
      6,   // F B R
      -1,  // L R
      0,   // F L R
      4,   // B L R
      -1,  // all four
  };
  // The bits of m stand for forward, back, left and right, and index the list above. For example,
  // m = 5 is forward and left, direction 1. Opposite keys cancel, so m = 7 leaves only left,
  // direction 2.
  for (int m = 0; m < 16; m++) {
    uint32_t w = 0;
    if (m & 1) w |= CMD_MV_FORWARD;
    if (m & 2) w |= CMD_MV_BACK;
    if (m & 4) w |= CMD_MV_LEFT;
    if (m & 8) w |= CMD_MV_RIGHT;
    const uint32_t run = cmd_ControlBits(w), walk = cmd_ControlBits(w | CMD_MV_NORUN);
    if (expected[m] < 0) {
      EXPECT_EQ(0u, run) << m;
      EXPECT_EQ(0u, walk) << m;
    } else {
      // Gait 2 is the run and gait 1 the walk. The gait is set only together with a direction, so
      // the cancelled cases above expect a word of 0, not a bare gait.
      EXPECT_EQ(uint32_t(expected[m]) | (2u << DCB_C_GAIT_SHIFT), run) << m;
      EXPECT_EQ(uint32_t(expected[m]) | (1u << DCB_C_GAIT_SHIFT), walk) << m;
    }
  }
  // Jump, turn and look bits pass through without any direction key, and they bring no gait with
  // them.
  EXPECT_EQ(DCB_C_JUMP | DCB_C_TURN_LEFT | DCB_C_LOOK_DOWN,
            cmd_ControlBits(CMD_MV_JUMP | CMD_MV_TURN_LEFT | CMD_MV_LOOK_DOWN));
}

TEST_F(Cmd, KeysAndModifiersQueueTheFirstCommandWhoseRulePasses) {
  struct Row {
    uint32_t key;
    bool shift, ctrl;
    uint32_t expected;  // 0 for none
  };
  const Row rows[] = {
      {'3', false, false, 183},                      // the digit selects a weapon
      {'3', true, false, 203 | CMD_REVERSE},          // Shift+digit: setasslot
      {'3', false, true, 0},                          // Ctrl+digit: nothing
      {VK_BACK, false, false, CMD_CYCLE},
      {VK_BACK, true, false, CMD_CYCLE | CMD_REVERSE},  // flag 0x200 passes with Shift
      {'W', false, true, 32},                         // flag 0x200 passes with Ctrl
      {'M', true, false, 0},                          // plain key with Shift: nothing
      {VK_CONTROL, false, true, CMD_ATTACK_1},        // the key is Ctrl itself
      {VK_UP, false, false, 0},                       // held commands are not queued on a press
      {VK_F12, false, false, 52},                     // VCam before debug_hud (Shift only)
      {VK_F12, true, false, 380 | CMD_REVERSE},
      {'J', false, false, 0},                         // no command
  };
  for (const Row& r : rows) {
    // Clears what the row before left behind, as the comparison below takes in the whole queue.
    cmd_ResetInput();
    // Modifiers held down before the key (their own presses are not the case here).
    if (r.shift) press(VK_SHIFT);
    if (r.ctrl && r.key != VK_CONTROL) press(VK_CONTROL);
    // Drops the waiting presses of the modifiers but leaves them held. Otherwise Ctrl's own press
    // would queue attack_1 ahead of the key under test.
    input_FlushKeys();
    press(r.key);
    release(r.key);
    if (r.ctrl) release(VK_CONTROL);
    if (r.shift) release(VK_SHIFT);
    // By now the key and its modifiers are all up again. Shift+3 still gives 203 because the
    // modifiers are judged as they stood at the press, not at the poll.
    cmd_Poll(7);
    std::vector<uint32_t> want;
    if (r.expected) want.push_back(r.expected);
    EXPECT_EQ(want, queued()) << "key " << r.key << " shift " << r.shift << " ctrl " << r.ctrl;
  }
}

TEST_F(Cmd, HeldCommandsQueueEveryTickWhileTheirKeyIsDown) {
  soldier();
  press(VK_UP);
  cmd_TickAt(1);
  EXPECT_EQ(CMD_MV_FORWARD, cmd_MovementWord());
  EXPECT_TRUE(cmd_IsHeld(CMD_MOVE_FORWARD));
  // No new press came in between; the key being down is enough to give the movement again.
  cmd_TickAt(2);
  EXPECT_EQ(CMD_MV_FORWARD, cmd_MovementWord());
  press(VK_SHIFT);
  cmd_TickAt(3);
  EXPECT_EQ(CMD_MV_FORWARD | CMD_MV_NORUN, cmd_MovementWord());
  // Direction 0 is forward and gait 1 is the walk. The soldier's control word already follows the
  // movement word within the same tick.
  EXPECT_EQ(0u | (1u << DCB_C_GAIT_SHIFT), player_Soldier()->control & (DCB_C_DIRECTION_MASK | DCB_C_GAIT_MASK));
  release(VK_UP);
  release(VK_SHIFT);
  cmd_TickAt(4);
  EXPECT_EQ(0u, cmd_MovementWord());
  EXPECT_FALSE(cmd_IsHeld(CMD_MOVE_FORWARD));
}

TEST_F(Cmd, TheHeldSetIsSampledOncePerTick) {
  soldier();
  cmd_TickAt(1);
  press(VK_CONTROL);  // between ticks
  EXPECT_FALSE(cmd_IsHeld(CMD_ATTACK_1));
  cmd_TickAt(2);
  EXPECT_TRUE(cmd_IsHeld(CMD_ATTACK_1));
  release(VK_CONTROL);
  // The release has happened, but the answer stays true until the next tick takes a new sample, so
  // all code within one tick sees the same held set.
  EXPECT_TRUE(cmd_IsHeld(CMD_ATTACK_1));
}

TEST_F(Cmd, AReboundKeyDrivesItsCommandAndTheOldKeyNoLonger) {
  soldier();
  cmd_Def(CMD_MOVE_FORWARD)->key = 'U';
  cmd_StartMission();
  press(VK_UP);
  cmd_TickAt(1);
  EXPECT_EQ(0u, cmd_MovementWord());
  release(VK_UP);
  press('U');
  cmd_TickAt(2);
  EXPECT_EQ(CMD_MV_FORWARD, cmd_MovementWord());
}

TEST_F(Cmd, TheThirtyThirdCommandOfATickIsDropped) {
  for (int i = 0; i < 33; i++) cmd_Queue(CMD_EXIT, 5, i, 0, 0);
  EXPECT_EQ(32, cmd_QueueCount());
  // Each command carries its loop number in p1. Finding 31 in the last entry shows that the first
  // 32 were kept and the late one was dropped, with nothing older overwritten.
  EXPECT_EQ(31, cmd_QueueEntry(31)->p1);
}

TEST_F(Cmd, QueuedCommandsWaitForTheirTick) {
  cmd_Queue(CMD_QUIT, 10, 0, 0, 0);
  cmd_TickAt(9);
  EXPECT_EQ(GAME_END_NONE, g_game.endCode);
  EXPECT_EQ(1, cmd_QueueCount());
  cmd_TickAt(10);
  EXPECT_EQ(GAME_END_QUIT, g_game.endCode);
  EXPECT_EQ(0, cmd_QueueCount());
}

TEST_F(Cmd, FlagRulesRefuseCommands) {
  // Alive-only commands are refused without a living soldier.
  player_Reset();
  cmd_Execute(CMD_SCOPE, 0, 0, 0, 0);
  EXPECT_EQ(0, player_State()->scopeOn);
  DCB* d = soldier();
  cmd_Execute(CMD_SCOPE, 0, 0, 0, 0);
  EXPECT_EQ(1, player_State()->scopeOn);
  move_SetPaused(true);
  // The command toggles the scope, so had it run while paused the value would have gone back to 0.
  cmd_Execute(CMD_SCOPE, 0, 0, 0, 0);
  EXPECT_EQ(1, player_State()->scopeOn);
  move_SetPaused(false);
  // Single-player-only commands in multiplayer.
  d->health = 5;
  g_session.multiplayer = 1;
  cmd_Execute(122, 0, 0, 0, 0);
  EXPECT_EQ(5, d->health);
  g_session.multiplayer = 0;
  cmd_Execute(122, 0, 0, 0, 0);
  EXPECT_EQ(16384, d->health);
}

TEST_F(Cmd, TheGunEditBitTurnsMovementKeysIntoTheGunPlacement) {
  soldier();
  wpn_Reset();
  player_State()->slots[3] = 6;  // a rifle
  player_SelectSlot(3);
  const PlayerWeapon* w = player_Weapon();
  ASSERT_NE(nullptr, w);
  // A copy of the whole weapon record, since the edits below write into the shared weapon table
  // and must be undone at the end.
  const PlayerWeapon before = *w;
  struct Row {
    int32_t command;
    int32_t dx, dy, dz;
  };
  const Row rows[] = {{143, 1, 0, 0}, {142, -1, 0, 0}, {147, 0, 1, 0}, {148, 0, -1, 0},
                      {146, 0, 0, 1}, {145, 0, 0, -1}, {144, 0, 0, 0}};
  cmd_SetDebugWord(CMD_DEBUG_GUN_EDIT);
  for (const Row& r : rows) {
    // Read afresh for each row, because the steps add up. The six moves cancel in pairs, which is
    // why gunX can be compared with its first value further down.
    const int32_t x = w->gunX, y = w->gunY, z = w->gunZ;
    cmd_Execute(r.command, 0, 0, 0, 0);
    EXPECT_EQ(x + r.dx, w->gunX) << r.command;
    EXPECT_EQ(y + r.dy, w->gunY) << r.command;
    EXPECT_EQ(z + r.dz, w->gunZ) << r.command;
  }
  EXPECT_EQ(0u, cmd_MovementWord());
  cmd_SetDebugWord(0);
  cmd_Execute(143, 0, 0, 0, 0);
  EXPECT_EQ(uint32_t(CMD_MV_FORWARD), cmd_MovementWord());
  EXPECT_EQ(before.gunX, w->gunX);
  *wpn_Weapon(w->index) = before;  // the weapon table outlives the test
}

TEST_F(Cmd, NumbersTakeASignAndSaturate) {
  struct Row {
    const char* text;
    int32_t value;
  };
  // Values past the 32-bit range stop at its ends: 2147483648 is one too many and becomes
  // INT32_MAX, while -2147483648 just fits. Reading stops at the first character that is not a
  // digit, so 12abc gives 12 and abc gives 0.
  const Row rows[] = {
      {"200", 200},          {"-5", -5},          {"+7", 7},
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"abc", 0},        {"12abc", 12},
      {"", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value, cmd_ParseNumber(r.text)) << r.text;
}

TEST_F(Cmd, TypedGammaSetsTheBrightness) {
  g_session.brightness = 128;
  // Running a line only queues its command; the brightness changes when the tick below executes
  // it.
  cmd_RunLine("gamma 200");
  ASSERT_EQ(1, cmd_QueueCount());
  EXPECT_EQ(uint32_t(CMD_GAMMA), cmd_QueueEntry(0)->command);
  cmd_TickAt(1);
  EXPECT_EQ(200, g_session.brightness);
}

TEST_F(Cmd, HostileTypedLinesChangeNothing) {
  soldier();
  int kicked = 0;
  // The hooks are plain function pointers, so their lambdas cannot capture the counter and reach
  // it through this static. It points at a local variable, so the hooks must be removed before the
  // test returns.
  static int* s_kicked;
  s_kicked = &kicked;
  CmdHooks h{};
  h.kick = [](int32_t) { ++*s_kicked; };
  h.ban = [](int32_t) { ++*s_kicked; };
  h.netDelay = [](int32_t) { ++*s_kicked; };
  // Every slot claims to be in use, so a kick of 99999 or 0 is turned down for its number and not
  // because nobody is there.
  h.slotInUse = [](int32_t) { return 1; };
  cmd_SetHooks(&h);
  g_session.brightness = 128;
  g_session.serverHere = 1;
  std::string noise;
  // Gives 60 bytes from 1 to 254, starting 1, 38, 75. None is zero, so c_str() passes the whole
  // string.
  for (int i = 0; i < 60; i++) noise += char(1 + (i * 37) % 254);
  const char* lines[] = {"Punt 99999", "Punt 0",       "Punt -1",     "Ban 17",       "gamma -5",
                         "gamma 256",  "gamma 0",      "Gimme 77 0 0", "Gimme 0 0 -1", "netdelay 101",
                         "gamma 1 2 3 4", "",           "   ",          "%s%n%x",       noise.c_str(),
                         "Bozo 99",    "mousescale 0"};
  for (const char* l : lines) {
    cmd_RunLine(l);
    cmd_TickAt(1);
  }
  EXPECT_EQ(0, kicked);
  EXPECT_EQ(128, g_session.brightness);
  cmd_Execute(9999, 0, 0, 0, 0);
  cmd_Execute(-1, 0, 0, 0, 0);
  // A network client never acts for the host.
  g_session.serverHere = 0;
  cmd_RunLine("Punt 3");
  cmd_TickAt(2);
  EXPECT_EQ(0, kicked);
  g_session.serverHere = 1;
  // The same request now succeeds on the host, which proves the hook was live and the zero counts
  // above were real refusals.
  cmd_RunLine("punt 3");
  cmd_TickAt(3);
  EXPECT_EQ(1, kicked);
  cmd_SetHooks(nullptr);
}

TEST_F(Cmd, MouseScaleIsMended) {
  struct Row {
    int32_t set, stored;
  };
  // A negative value falls back to 128, one above 511 is cut to 511, and one in range is kept.
  const Row rows[] = {{-4, 128}, {600, 511}, {512, 511}, {300, 300}};
  for (const Row& r : rows) {
    cmd_Execute(CMD_MOUSESCALE, r.set, 0, 0, 0);
    EXPECT_EQ(r.stored, g_session.mouseSensitivity) << r.set;
  }
}

TEST_F(Cmd, WheelCyclesOrStepsTheZero) {
  cmd_OnMouse(MOUSEEV_WHEELUP, 0);
  cmd_OnMouse(MOUSEEV_WHEELDOWN, 0);
  g_session.wheelMode = 2;
  cmd_OnMouse(MOUSEEV_WHEELUP, 0);
  cmd_OnMouse(MOUSEEV_LDOWN, 0);
  EXPECT_EQ((std::vector<uint32_t>{CMD_CYCLE | CMD_REVERSE, CMD_CYCLE, CMD_SCOPEINC, CMD_ATTACK_1}), queued());
  EXPECT_EQ(0, cmd_QueueEntry(0)->tick);
}

TEST_F(Cmd, PostureRequestsGoThroughTheStanceHook) {
  DCB* d = soldier();
  cmd_Execute(CMD_CROUCH, 0, 0, 0, 0);
  EXPECT_EQ(0u, d->control & DCB_C_CROUCH);  // applied by the movement's step
  cmd_StanceHook(d);
  // Comparing both posture bits at once shows that they exclude each other: going prone below must
  // also clear the crouch.
  EXPECT_EQ(uint32_t(DCB_C_CROUCH), d->control & (DCB_C_CROUCH | DCB_C_PRONE));
  cmd_Execute(CMD_PRONE, 0, 0, 0, 0);
  cmd_StanceHook(d);
  EXPECT_EQ(uint32_t(DCB_C_PRONE), d->control & (DCB_C_CROUCH | DCB_C_PRONE));
  cmd_Execute(CMD_STAND, 0, 0, 0, 0);
  cmd_StanceHook(d);
  EXPECT_EQ(0u, d->control & (DCB_C_CROUCH | DCB_C_PRONE));
}

TEST_F(Cmd, TurningByMouseWrapsTheAngles) {
  DCB* d = soldier();
  // Headings wrap modulo 2^32: 0xFFFFFFF0 plus 0x20 gives 0x10. Turning right by INT32_MIN then
  // takes 0x80000000 from 0x10, which wraps to 0x80000010.
  d->heading = 0xFFFFFFF0u;
  cmd_Execute(CMD_TURN_LEFT_ABS, 0x20, 0, 0, 0);
  EXPECT_EQ(0x10u, d->heading);
  cmd_Execute(CMD_TURN_RIGHT_ABS, INT32_MIN, 0, 0, 0);
  EXPECT_EQ(0x80000010u, d->heading);
}

}  // namespace

namespace {

class CmdPrompt : public Cmd {};

// Keys of a typed line: each press carries its character.
void typeLine(const char* text) {
  for (const char* p = text; *p; p++) {
    const char c = *p;
    // A lower-case letter minus 32 is its upper-case code, which is also its virtual key: g, 103,
    // becomes 71. Digits are their own key codes. Other punctuation has no such match, so lines
    // should keep to lower-case letters, digits and spaces.
    const uint32_t vk = (c >= 'a' && c <= 'z') ? uint32_t(c - 32) : (c == ' ' ? VK_SPACE : uint32_t(c));
    input_KeyDown(vk, 0);
    input_OnChar(uint32_t(uint8_t(c)));
    input_KeyUp(vk, 0);
  }
}

TEST_F(CmdPrompt, BackquoteOpensThePromptAndTheLineRunsInTheTick) {
  soldier();
  g_session.brightness = 128;
  input_KeyDown(VK_OEM_3, 0);
  input_KeyUp(VK_OEM_3, 0);
  cmd_TickAt(1);
  ASSERT_EQ(1, g_cmdOpt.promptOpen);
  typeLine("gamma 200");
  // A held movement key does not move the player while typing (Left: Up
  // would recall the last line into the prompt).
  input_KeyDown(VK_LEFT, 0);
  cmd_TickAt(2);
  EXPECT_EQ(0u, cmd_MovementWord());
  // The text has been typed but not entered, so the tick must leave the brightness alone until
  // Return.
  EXPECT_EQ(128, g_session.brightness);
  input_KeyUp(VK_LEFT, 0);
  input_KeyDown(VK_RETURN, 0);
  input_KeyUp(VK_RETURN, 0);
  cmd_TickAt(3);
  EXPECT_EQ(0, g_cmdOpt.promptOpen);
  EXPECT_EQ(200, g_session.brightness);
}

TEST_F(CmdPrompt, EscapeCancelsTheLine) {
  g_session.brightness = 128;
  cmd_Execute(CMD_COMMAND, 0, 0, 0, 0);
  typeLine("gamma 9");
  input_KeyDown(VK_ESCAPE, 0);
  cmd_TickAt(1);
  EXPECT_EQ(0, g_cmdOpt.promptOpen);
  EXPECT_EQ(128, g_session.brightness);
  EXPECT_EQ(0, hud_Flags()->escapeBox);  // the key went to the prompt
}

// "talk" opens the chat prompt; the line goes out through chat as message 18
// on channel 1, and the same line again soon after stays local.
std::vector<std::pair<int, std::string>> g_sent;
// A clock the test moves by hand, so the chat waits depend on no real time.
int32_t g_chatNow = 100;
void sendChat(int channel, const char* line) { g_sent.emplace_back(channel, line); }
int32_t chatNow() { return g_chatNow; }

TEST_F(CmdPrompt, TalkSendsThroughChatAndItsSpamFilter) {
  g_session.multiplayer = 1;
  std::snprintf(g_session.playerName, sizeof g_session.playerName, "%s", "Ann");
  ChatHooks h{};
  h.send = sendChat;
  h.ticks = chatNow;
  chat_SetHooks(&h);
  chat_ResetSpam();
  g_sent.clear();
  g_chatNow = 100;
  for (int round = 0; round < 2; round++) {
    cmd_Execute(101, 0, 0, 0, 0);
    ASSERT_EQ(1, g_cmdOpt.promptOpen) << round;
    typeLine("hello");
    input_KeyDown(VK_RETURN, 0);
    input_KeyUp(VK_RETURN, 0);
    cmd_TickAt(1 + round);
    EXPECT_EQ(0, g_cmdOpt.promptOpen);
    g_chatNow += 20;  // past the commands' wait, well inside the filter's
  }
  ASSERT_EQ(1u, g_sent.size());
  EXPECT_EQ(1, g_sent[0].first);
  EXPECT_EQ("Ann: hello", g_sent[0].second);
  // Right after a line the chat commands wait.
  chat_ResetSpam();
  // The clock does not move between this line and the command, so the prompt must stay closed.
  chat_SendAll("again");
  cmd_Execute(101, 0, 0, 0, 0);
  EXPECT_EQ(0, g_cmdOpt.promptOpen);
  // The fixture does not reset chat, so without this later tests would still send into g_sent.
  chat_SetHooks(nullptr);
}

}  // namespace
