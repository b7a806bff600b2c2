// The command pipeline: the queue, the per-tick steps, key, button, wheel
// and mouse handling, the held set, cmd_Execute and the typed line.
#include "world/cmd.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/math.h"
#include "core/session.h"
#include "core/util.h"
#include "gfx2d/color.h"
#include "hud/hud.h"
#include "hud/mapv.h"
#include "platform/plat.h"
#include "platform/winmsg.h"
#include "render/cam.h"
#include "render/tview.h"
#include "session/client.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/text.h"
#include "world/chat.h"
#include "world/demo.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/move.h"
#include "world/msglog.h"
#include "world/player.h"
#include "world/prompt.h"
#include "world/wpn.h"

CmdOptions g_cmdOpt;

namespace {

CmdHooks g_hooks;
CmdQueued g_queue[CMD_QUEUE_SIZE];
int32_t g_count = 0;
// Emptied at the start of each cmd_TickAt, filled by the movement commands and turned into control
// bits at its end, so a movement lasts only as long as its command keeps coming.
uint32_t g_moveWord = 0;
bool g_held[CMD_COUNT];
int32_t g_heldList[CMD_COUNT];
int32_t g_heldCount = 0;
char g_yes = 'Y', g_no = 'N';
int32_t g_curTick = 0;
uint32_t g_debug = 0;
// Zero means no request is waiting; cmd_StanceHook uses the value once and puts it back to zero.
int32_t g_stance = 0;
bool g_mouseCaptured = false;  // mouse look: the pointer is held at the centre  // posture request: 1 crouch, 2 prone, 3 stand  // sky 0x4, gun edit 0x20, unlimited 0x100, still life 0x800

bool multiplayer() { return g_session.multiplayer != 0; }
bool hostHere() { return g_session.serverHere != 0; }

bool localDead() {
  const DCB* d = player_Soldier();
  return !d || d->health <= 0 || (d->flags & (DCB_F_DYING | DCB_F_DESTROYED));
}

bool roundOver() { return g_hooks.roundOver ? g_hooks.roundOver() != 0 : client_GameEnded() != 0; }
bool countdown() { return g_hooks.countdown ? g_hooks.countdown() != 0 : server_Countdown() > 0; }

void show(const char* id) { game_SystemMessage(game_Text("Misc", id), static_cast<uint32_t>(-1)); }

void showValue(const char* id, int32_t v) {
  char num[16], line[128];
  std::snprintf(num, sizeof num, "%i", static_cast<int>(v));
  text_ExpandTemplate(line, sizeof line, game_Text("Misc", id), num, nullptr, nullptr);
  game_SystemMessage(line, static_cast<uint32_t>(-1));
}

void promptDone(const char* line) {
  g_cmdOpt.promptOpen = 0;
  if (line) cmd_RunLine(line);
}

void openPrompt(const char* titleId, void (*done)(const char*)) {
  prompt_Start(game_Text("Misc", titleId), "", done, CMD_PROMPT_MAX);
  g_cmdOpt.promptOpen = prompt_IsActive() ? 1 : 0;
}

// The chat prompts hand their line to chat, which filters repeats and sends.
void chatDone(const char* line) {
  g_cmdOpt.promptOpen = 0;
  chat_SendAll(line);
}
void teamChatDone(const char* line) {
  g_cmdOpt.promptOpen = 0;
  chat_SendTeam(line);
}

// A key's letter or digit as the dialogue keys compare it.
char keyLetter(uint32_t vk) {
  // Virtual-key codes of letters and digits equal their upper-case ASCII characters, so a cast is
  // enough. Any other key gives 0, which the tests in dialogueKey reject.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<char>(vk);
  return 0;
}

// Returns true when the key has been used up, and keyEvent then looks for no table command. The
// order of the tests is the priority: a digit picks a voice phrase before the round end or a dead
// soldier can give the key another use.
bool dialogueKey(uint32_t vk) {
  const char c = keyLetter(vk);
  if (hud_Flags()->escapeBox) {
    if (c && c == g_yes) {
      cmd_Execute(CMD_EXIT, 0, 0, 0, 0);
      return true;
    }
    if (c && c == g_no) {
      hud_CloseEscapeBox();
      return true;
    }
  }
  if (hud_Flags()->audioMacros && c >= '0' && c <= '9') {
    // Digit 0 sends phrase 10; 1 to 9 send their own number.
    client_SendVoicePhrase(c == '0' ? 10 : c - '0');
    hud_Flags()->audioMacros = 0;
    return true;
  }
  if (roundOver()) {
    // Only multiplayer games of a non-zero type take the page keys. Type 0 falls to the branches
    // below, where Space and Return act as in single player.
    if (multiplayer() && g_session.gameType != 0) {
      if (vk == VK_PRIOR || vk == VK_NEXT) {
        hud_SetScorePage(vk == VK_PRIOR ? 0 : 1);
        return true;
      }
    } else if (vk == VK_SPACE) {
      cmd_Queue(CMD_RESTART, g_curTick, 0, 0, 0);
      return true;
    } else if (vk == VK_RETURN) {
      g_game.endCode = GAME_END_EXIT;
      return true;
    }
  }
  if (multiplayer() && localDead() && vk == VK_SPACE) {
    cmd_Queue(CMD_RESTART, g_curTick, 0, 0, 0);
    return true;
  }
  if (multiplayer() && vk == VK_RETURN && ((hostHere() && g_cmdOpt.statusPanel) || !g_session.localPlayer)) {
    g_cmdOpt.statusPanel = g_cmdOpt.statusPanel == 2 ? 1 : 2;
    return true;
  }
  return false;
}

void keyEvent(KeyEvent e) {
  // The low byte is the virtual key and the next byte the character: 0x6141 gives vk 0x41 and ch
  // 0x61.
  const uint32_t vk = e & 0xff;
  const uint32_t ch = (e >> 8) & 0xff;
  const bool shift = (e & KEYEV_SHIFT) != 0, ctrl = (e & KEYEV_CONTROL) != 0;
  // An open prompt takes every key, so typing cannot set off commands. The key may have closed it,
  // so promptOpen is read again afterwards.
  if (prompt_IsActive()) {
    prompt_OnKey(ch, vk);
    g_cmdOpt.promptOpen = prompt_IsActive() ? 1 : 0;
    return;
  }
  if (dialogueKey(vk)) return;
  // A demo replays the recorded commands: live keys queue only the commands
  // that leave the world alone.
  const bool playing = demo_Playing() != 0;
  for (int32_t i = 0; i < CMD_COUNT; i++) {
    const CommandDef& c = cmd_Table()[i];
    // Held commands are passed over because poll queues them itself while the key is down;
    // matching them here would queue them twice.
    if (c.key == 0 || static_cast<uint32_t>(static_cast<uint16_t>(c.key)) != vk || (c.flags & CMDF_HELD)) continue;
    bool pass;
    // A command with a modifier flag asks only for that modifier. One without needs Shift and Ctrl
    // up, unless its key is itself one of them or it has CMDF_ANY_MOD.
    if (c.flags & CMDF_SHIFT)
      pass = shift;
    else if (c.flags & CMDF_CTRL)
      pass = ctrl;
    else
      pass = (!shift && !ctrl) || vk == VK_SHIFT || vk == VK_CONTROL || (c.flags & CMDF_ANY_MOD);
    if (!pass) continue;
    // The search ends at the first command that matches key and modifiers, even when playback
    // forbids it, so a later entry for the same key is not tried.
    if (playing && !demo_LiveCommandAllowed(c.id)) return;
    // Shift also sets the reverse bit, which reaches cmd_Execute as its last argument and makes
    // dir -1.
    cmd_Queue(static_cast<uint32_t>(c.id) | (shift ? CMD_REVERSE : 0), g_curTick, 0, 0, 0);
    return;
  }
}

// The movement since the last read; the pointer is back at the centre, so
// without further motion the next read gives none.
void readMouse() {
  // Without a client area (the window is going) there is no centre to measure from.
  int w = 0, h = 0;
  plat_GetClientSize(&w, &h);
  if (w <= 0 || h <= 0) {
    input_mouse.dx = input_mouse.dy = 0;
    return;
  }
  input_ReadRelativeMouse();
  input_mouse.x = math_WrapSub(input_mouse.x, input_mouse.dx);
  input_mouse.y = math_WrapSub(input_mouse.y, input_mouse.dy);
}

// Keeps the setting within 1 to 511 and writes the mended value back to the session: 0 or less
// becomes 128, and 600 becomes 511.
int32_t mendedScale() {
  int32_t s = g_session.mouseSensitivity;
  if (s <= 0) s = 128;
  if (s >= 512) s = 511;
  g_session.mouseSensitivity = s;
  return s;
}

void mouseMovement() {
  if (!g_mouseCaptured || hud_Flags()->bigMap) return;
  readMouse();
  int32_t dx = input_mouse.dx, dy = input_mouse.dy;
  input_mouse.dx = input_mouse.dy = 0;
  if (hud_Flags()->bigMap || (dx == 0 && dy == 0)) return;
  if (!g_cmdOpt.flipMouse) dy = -dy;
  // At sensitivity 128 one count of motion is 128 * 16384 = 2097152 angle units, or 262144 with
  // the scope active.
  int64_t step = static_cast<int64_t>(mendedScale()) * 16384;
  if (player_ScopeActive()) step /= 8;
  // Gives the size only, as the direction lies in the command chosen. The product is made in 64
  // bits and limited to INT32_MAX, which at sensitivity 511 first happens at 257 counts.
  auto mag = [&](int32_t v) {
    int64_t r = static_cast<int64_t>(v) * step;
    if (r < 0) r = -r;
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
  };
  const bool turret = dcb_Deref(player_State()->turret) != nullptr;
  // Tick 0 marks the command as due whenever the queue reaches it.
  if (dx) cmd_Queue(static_cast<uint32_t>(turret ? (dx < 0 ? CMD_TURRET_LEFT : CMD_TURRET_RIGHT)
                                                 : (dx < 0 ? CMD_TURN_LEFT_ABS : CMD_TURN_RIGHT_ABS)),
                    0, mag(dx), 0, 0);
  if (dy) cmd_Queue(static_cast<uint32_t>(turret ? (dy > 0 ? CMD_TURRET_UP : CMD_TURRET_DOWN)
                                                 : (dy > 0 ? CMD_LOOK_UP_ABS : CMD_LOOK_DN_ABS)),
                    0, mag(dy), 0, 0);
}

// Step 2: keys, mouse, held commands, and the held set for cmd_IsHeld.
void poll() {
  const bool playing = demo_Playing() != 0;
  const uint32_t buttons = playing ? 0 : input_mouse.buttons;
  for (int32_t i = 0; i < CMD_COUNT; i++) {
    const CommandDef& c = cmd_Table()[i];
    const bool key = c.key != 0 && !playing && vms_KeyDown(static_cast<uint16_t>(c.key));
    // 0x13 is 1 + 2 + 16, the same three button masks that cmd_OnMouse uses. An open prompt or a
    // missing Alt does not matter to this set, unlike the held commands queued below.
    g_held[i] = key || (c.mouse & static_cast<int32_t>(buttons & 0x13)) != 0;
  }
  // A playback's held set comes only from its held records; a recording
  // writes a record for each change.
  if (playing) {
    demo_PollHeld(g_curTick);
    for (int32_t i = 0; i < CMD_COUNT; i++) g_held[i] = demo_Held(i);
  } else if (demo_Recording()) {
    demo_RecordHeld(g_curTick, g_held);
  }
  for (int n = 0; n < kKeyRingSize && input_KeyCount() > 0; n++) keyEvent(input_GetKey());
  if (!playing) mouseMovement();
  // During playback the commands come from the playback hook in cmd_TickAt, so live held keys must
  // not add their own.
  if (playing) return;
  const bool alt = vms_KeyDown(VK_MENU) != 0;
  for (int32_t n = 0; n < g_heldCount; n++) {
    const CommandDef& c = cmd_Table()[g_heldList[n]];
    bool down = false;
    // An open prompt blocks held keys, so typed letters do not move the soldier, but the mouse
    // buttons tested next still count.
    if (!prompt_IsActive() && c.key && vms_KeyDown(static_cast<uint16_t>(c.key)) && (!(c.flags & CMDF_ALT) || alt))
      down = true;
    if (c.mouse & static_cast<int32_t>(buttons & 0x13)) down = true;
    if (down) cmd_Queue(static_cast<uint32_t>(c.id), g_curTick, 0, 0, 0);
  }
}

// The command word goes to the recording whole: bit 31 is the reverse bit.
void record(uint32_t word, int32_t p1, int32_t p2, int32_t p3) {
  if (g_hooks.record && demo_Recording()) g_hooks.record(static_cast<int32_t>(word), g_curTick, p1, p2, p3);
}

// Under the gun-edit bit the movement keys place the current weapon's gun
// model: forward/back gunX, slide left/right gunY, look up/down gunZ.
void moveGunModel(int32_t command) {
  const PlayerWeapon* cur = player_Weapon();
  PlayerWeapon* w = cur ? wpn_Weapon(cur->index) : nullptr;
  // The weapon is looked up again by index to get a pointer that may be written through; the edit
  // goes on only if both are the same object.
  if (!w || w != cur) return;
  switch (command) {
    case 143: w->gunX = math_WrapAdd(w->gunX, 1); break;
    case 142: w->gunX = math_WrapSub(w->gunX, 1); break;
    case 147: w->gunY = math_WrapAdd(w->gunY, 1); break;
    case 148: w->gunY = math_WrapSub(w->gunY, 1); break;
    case 146: w->gunZ = math_WrapAdd(w->gunZ, 1); break;
    case 145: w->gunZ = math_WrapSub(w->gunZ, 1); break;
    default: break;  // jump does nothing while the bit is set
  }
}

bool validSlot(int32_t p) { return p >= 1 && p <= 16 && (!g_hooks.slotInUse || g_hooks.slotInUse(p)); }

// The session follows the mode the display took, so the next step starts
// from it.
// The player's choice is kept only when the display took it: a refused mode
// falls back to another, which is not one the player chose.
void setVideo(int32_t renderer, int32_t resolution) {
  game_SetVideoMode(renderer, resolution, 0);
  if (app_display.renderer != renderer || app_display.resolution != resolution) return;
  g_session.renderer = app_display.renderer;
  g_session.resolution = app_display.resolution;
}

void selectVideo(int reverse) {
  if (hud_Flags()->bigMap || g_session.renderer == 2) return;
  // From the mode shown now.
  int32_t idx = app_display.resolution + (reverse ? -1 : 1);
  // Past either end the choice becomes 0. With a highest resolution of 3, stepping on from 3 gives
  // 4 and so 0, and stepping back from 0 stays at 0.
  if (idx > g_session.highestResolution || idx < 1) idx = 0;
  setVideo(g_session.renderer, idx);
}

// The windowed renderer and the full-screen software one swap at the same
// resolution; the hardware renderer stays.
void toggleFullScreen() {
  const int32_t r = app_display.renderer;
  if (r != SESSION_RENDER_WINDOWED && r != SESSION_RENDER_FULLSCREEN) return;
  setVideo(r == SESSION_RENDER_WINDOWED ? SESSION_RENDER_FULLSCREEN : SESSION_RENDER_WINDOWED,
           app_display.resolution);
}

void cameraStep(int32_t command) {
  if (g_cmdOpt.debugHud) return;
  CameraState* c = cam_State();
  switch (command) {
    case 410: c->orbitAngle -= CAM_ANGLE_STEP; break;
    case 411: c->orbitAngle += CAM_ANGLE_STEP; break;
    case 412:
    case 413: {
      // Worked out as a signed 64-bit value, so the step cannot overflow and the limits
      // -0x30000000 and 0x40000000 compare correctly before the result becomes an angle again.
      int64_t p = math_AngleSigned(c->orbitPitch) + (command == 412 ? -int64_t(CAM_ANGLE_STEP) : int64_t(CAM_ANGLE_STEP));
      if (p < -0x30000000) p = -0x30000000;
      if (p > 0x40000000) p = 0x40000000;
      c->orbitPitch = math_AngleFromSigned(static_cast<int32_t>(p));
      break;
    }
    case 414: c->distance = c->distance - CAM_DISTANCE_STEP < 0x10000 ? 0x10000 : c->distance - CAM_DISTANCE_STEP; break;
    case 415:
      c->distance = c->distance + CAM_DISTANCE_STEP > 32768000 ? 32768000 : c->distance + CAM_DISTANCE_STEP;
      break;
    default: break;
  }
}

// Each press closes only the first open thing in this order, and opens the escape box when nothing
// is left to close. During a countdown the big map is not closed this way, so the press reaches
// the last branch.
void escape() {
  if (move_Paused() || g_game.menuOverlay) {
    move_SetPaused(false);
    g_game.menuOverlay = 0;
  } else if (hud_Flags()->audioMacros) {
    hud_Flags()->audioMacros = 0;
  } else if (hud_Flags()->oldMessages) {
    hud_Flags()->oldMessages = 0;
  } else if (hud_Flags()->escapeBox) {
    hud_CloseEscapeBox();
  } else if (g_cmdOpt.serverBox) {
    g_cmdOpt.serverBox = 0;
  } else if (player_State()->mapTerrain) {
    player_State()->mapTerrain = 0;
  } else if (hud_Flags()->bigMap && !countdown()) {
    hud_ToggleMapMode();  // back to the resolution before the map
  } else {
    hud_Flags()->escapeBox = 1;
  }
}

}  // namespace

// Takes the waiting posture request once and clears it. Asking for the posture already held stands
// the soldier up: with crouch set, request 1 gives now = 0. Request 3 matches neither test and so
// also leaves 0, which is standing. With no soldier the request stays waiting.
void cmd_StanceHook(DCB* s) {
  if (!s || g_stance == 0) return;
  const uint32_t was = s->control & (DCB_C_PRONE | DCB_C_CROUCH);
  uint32_t now = 0;
  if (g_stance == 1) now = (was & DCB_C_CROUCH) ? 0u : uint32_t(DCB_C_CROUCH);
  if (g_stance == 2) now = (was & DCB_C_PRONE) ? 0u : uint32_t(DCB_C_PRONE);
  g_stance = 0;
  s->control = (s->control & ~(DCB_C_PRONE | DCB_C_CROUCH)) | now;
  // Leaving prone raises z by 0x8000 and leaving a crouch by 0x4000, whatever the new posture. It
  // is done only while the soldier has a support.
  if (dcb_Deref(s->support)) {
    if ((was & DCB_C_PRONE) && !(now & DCB_C_PRONE)) s->z = math_WrapAdd(s->z, 0x8000);
    else if ((was & DCB_C_CROUCH) && !(now & DCB_C_CROUCH)) s->z = math_WrapAdd(s->z, 0x4000);
  }
}

int32_t cmd_StanceRequest() { return g_stance; }
uint32_t cmd_DebugWord() { return g_debug; }
void cmd_SetDebugWord(uint32_t word) { g_debug = word; }

void cmd_SetHooks(const CmdHooks* hooks) { g_hooks = hooks ? *hooks : CmdHooks{}; }
const CmdHooks& cmd_Hooks() { return g_hooks; }
char cmd_YesLetter() { return g_yes; }
char cmd_NoLetter() { return g_no; }
uint32_t cmd_MovementWord() { return g_moveWord; }

void cmd_ResetInput() {
  input_FlushKeys();
  input_ClearKeyMap();
  g_count = 0;
  std::memset(g_held, 0, sizeof g_held);
  // Movement made before the mission runs is not a turn.
  cmd_DrainMouse();
}

void cmd_DrainMouse() {
  if (g_mouseCaptured) readMouse();
  input_mouse.dx = input_mouse.dy = 0;
}

void cmd_EndMission() {
  if (g_mouseCaptured) input_SetRelativeMode(false);
  g_mouseCaptured = false;
  input_SetMouseHandler(nullptr);
}

void cmd_StartMission() {
  input_SetMouseHandler(cmd_OnMouse);
  input_SetRelativeMode(true);
  // Must be set before cmd_ResetInput: cmd_DrainMouse reads the mouse only while this is true, and
  // the old motion would otherwise become a turn.
  g_mouseCaptured = true;
  prompt_Close();
  msglog_Clear();
  cmd_ResetInput();
  g_moveWord = 0;
  g_debug = 0;
  g_stance = 0;
  g_curTick = 0;
  g_heldCount = 0;
  for (int32_t i = 0; i < CMD_COUNT; i++)
    if (cmd_Table()[i].flags & CMDF_HELD) g_heldList[g_heldCount++] = i;
  g_yes = 'Y';
  g_no = 'N';
  const char* y = game_Text("Misc", "STRMISC09");
  const char* n = game_Text("Misc", "STRMISC10");
  // Turned to upper case because keyLetter gives upper-case letters: 'j' (106) becomes 'J' (74). A
  // missing or empty text leaves Y and N.
  if (y && *y) g_yes = y[0] >= 'a' && y[0] <= 'z' ? static_cast<char>(y[0] - 32) : y[0];
  if (n && *n) g_no = n[0] >= 'a' && n[0] <= 'z' ? static_cast<char>(n[0] - 32) : n[0];
  // Of the last mission's options only hudDetail is carried over; the rest start from their
  // defaults or from the session's settings.
  const CmdOptions keep = g_cmdOpt;
  g_cmdOpt = CmdOptions{};
  g_cmdOpt.crosshairs = g_session.crosshairs;
  g_cmdOpt.showGun = g_session.showGun;
  g_cmdOpt.picInPic = g_session.picInPic;
  g_cmdOpt.turbo = g_session.turbo;
  g_cmdOpt.flipMouse = g_session.mouseAxis == 0;
  g_cmdOpt.hudDetail = keep.hudDetail;
  g_cmdOpt.verbose = g_session.verbose;
}

void cmd_Queue(uint32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3) {
  // When the queue is full the new command is dropped and those waiting are kept.
  if (g_count >= CMD_QUEUE_SIZE) return;
  g_queue[g_count++] = CmdQueued{command, tick, p1, p2, p3};
}

int32_t cmd_QueueCount() { return g_count; }
const CmdQueued* cmd_QueueEntry(int32_t i) { return (i >= 0 && i < g_count) ? &g_queue[i] : nullptr; }

// The command number serves directly as the index into g_held, which poll fills in table order.
bool cmd_IsHeld(int32_t command) { return command >= 0 && command < CMD_COUNT && g_held[command]; }

uint32_t cmd_ControlBits(uint32_t w) {
  const bool f = w & CMD_MV_FORWARD, b = w & CMD_MV_BACK, l = w & CMD_MV_LEFT, r = w & CMD_MV_RIGHT;
  int dir = -1;
  // Packs the four keys so that opposite ones cancel: forward, left and right together (13) give
  // plain forward. Directions count in eighths of a circle from forward through left, so forward
  // and right (9) give 7. An opposite pair alone or all four give -1.
  const int key = (f ? 1 : 0) | (b ? 2 : 0) | (l ? 4 : 0) | (r ? 8 : 0);
  switch (key) {
    case 1: case 1 | 4 | 8: dir = 0; break;
    case 2: case 2 | 4 | 8: dir = 4; break;
    case 4: case 4 | 1 | 2: dir = 2; break;
    case 8: case 8 | 1 | 2: dir = 6; break;
    case 1 | 4: dir = 1; break;
    case 2 | 4: dir = 3; break;
    case 2 | 8: dir = 5; break;
    case 1 | 8: dir = 7; break;
    default: dir = -1; break;
  }
  uint32_t out = 0;
  // The shift binds tighter than the or, so only the gait (1 with CMD_MV_NORUN, else 2) moves up
  // and the direction stays in the low bits. With no direction both are 0.
  if (dir >= 0) out = static_cast<uint32_t>(dir) | ((w & CMD_MV_NORUN) ? 1u : 2u) << DCB_C_GAIT_SHIFT;
  if (w & CMD_MV_JUMP) out |= DCB_C_JUMP;
  if (w & CMD_MV_TURN_LEFT) out |= DCB_C_TURN_LEFT;
  if (w & CMD_MV_TURN_RIGHT) out |= DCB_C_TURN_RIGHT;
  if (w & CMD_MV_LOOK_UP) out |= DCB_C_LOOK_UP;
  if (w & CMD_MV_LOOK_DOWN) out |= DCB_C_LOOK_DOWN;
  return out;
}

void cmd_Tick() { cmd_TickAt(g_game.tick); }

void cmd_Poll(int32_t tick) {
  g_curTick = tick;
  poll();
}

// Runs one tick. The order counts: commands from the queue (step 3) and from playback (step 4)
// both fill g_moveWord, so the soldier's control word can be written only after them.
void cmd_TickAt(int32_t tick) {
  g_curTick = tick;
  // 1.
  g_moveWord = 0;
  // 2.
  poll();
  // 3.
  while (g_count > 0 && (tick == 0 || g_queue[0].tick <= tick || g_queue[0].tick == 0)) {
    // Only the front entry is tested, so one stamped for later holds back those behind it. It is
    // copied out and removed before it runs, which leaves the queue in order if the command adds
    // to it.
    const CmdQueued q = g_queue[0];
    std::memmove(g_queue, g_queue + 1, sizeof(CmdQueued) * static_cast<size_t>(g_count - 1));
    g_count--;
    const int32_t id = static_cast<int32_t>(q.command & ~CMD_REVERSE);
    record(q.command, q.p1, q.p2, q.p3);
    cmd_Execute(id, q.p1, q.p2, q.p3, (q.command & CMD_REVERSE) ? 1 : 0);
  }
  // 4.
  if (demo_Playing() && g_hooks.playback) {
    // rec[0] is the command word and rec[2] to rec[4] the parameters; rec[1] is not read here. At
    // most 4096 commands are played in a tick, so the loop ends even if the hook keeps giving
    // more.
    int32_t rec[5];
    for (int n = 0; n < 4096 && g_hooks.playback(tick, rec); n++) {
      const uint32_t word = static_cast<uint32_t>(rec[0]);
      record(word, rec[2], rec[3], rec[4]);
      cmd_Execute(static_cast<int32_t>(word & ~CMD_REVERSE), rec[2], rec[3], rec[4], (word & CMD_REVERSE) ? 1 : 0);
    }
  }
  // 5.
  if (DCB* d = player_Soldier()) {
    const uint32_t posture = d->control & (DCB_C_PRONE | DCB_C_CROUCH);
    // The movement bits are cleared and rebuilt, so a key let go stops acting in the next tick.
    // Posture is put back as it was, since cmd_StanceHook and not g_moveWord decides it.
    d->control = (d->control & ~(DCB_C_DIRECTION_MASK | DCB_C_GAIT_MASK | DCB_C_TURN_LEFT | DCB_C_TURN_RIGHT |
                                 DCB_C_LOOK_UP | DCB_C_LOOK_DOWN | DCB_C_JUMP | DCB_C_PRONE | DCB_C_CROUCH)) |
                 cmd_ControlBits(g_moveWord) | posture;
    if (player_ScopeActive())
      d->control |= DCB_C_SCOPE;
    else
      d->control &= ~DCB_C_SCOPE;
  }
}

void cmd_OnMouse(uint32_t events, uint32_t /*buttons*/) {
  if (demo_Playing()) return;
  auto firstWithMask = [](int16_t mask) -> int32_t {
    for (int32_t i = 0; i < CMD_COUNT; i++) {
      const CommandDef& c = cmd_Table()[i];
      if ((c.mouse & mask) && !(c.flags & CMDF_HELD)) return i;
    }
    return -1;
  };
  if (!hud_Flags()->bigMap) {
    const int16_t masks[3] = {1, 2, 16};
    const uint32_t ev[3] = {MOUSEEV_LDOWN, MOUSEEV_RDOWN, MOUSEEV_MDOWN};
    for (int i = 0; i < 3; i++)
      if (events & ev[i]) {
        const int32_t id = firstWithMask(masks[i]);
        if (id > 0) cmd_Queue(static_cast<uint32_t>(id), 0, 0, 0, 0);
      }
  }
  if (events & (MOUSEEV_WHEELUP | MOUSEEV_WHEELDOWN)) {
    const bool up = (events & MOUSEEV_WHEELUP) != 0;
    const int32_t mode = g_session.wheelMode;
    // Wheel mode 2 always works the scope and mode 1 always cycles; any other mode works the scope
    // only while it is active.
    if (mode == 2 || (mode != 1 && player_ScopeActive()))
      cmd_Queue(static_cast<uint32_t>(up ? CMD_SCOPEINC : CMD_SCOPEDEC), 0, 0, 0, 0);
    else
      cmd_Queue(static_cast<uint32_t>(CMD_CYCLE) | (up ? CMD_REVERSE : 0), 0, 0, 0, 0);
  }
}

// Takes an optional sign and the digits after it, and stops at the first other character: "-12x"
// gives -12 and "x" gives 0.
int32_t cmd_ParseNumber(const char* s) {
  if (!s) return 0;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    // Holding v at 2147483648 keeps the next multiplication within 64 bits, and still lets the
    // negative end reach INT32_MIN.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

void cmd_RunLine(const char* line) {
  if (!line) return;
  const TokenList t = util_Tokenise(line);
  if (t.count <= 0 || t.count > 4) return;
  if (g_hooks.serverWord) {
    // Server words are tried first, so one hides a table command of the same name. The line ends
    // here even if sendTyped is unset.
    const int32_t w = g_hooks.serverWord(t.tokens[0]);
    if (w >= 0) {
      char rest[128] = "";
      for (int i = 1; i < t.count; i++) {
        const size_t n = std::strlen(rest);
        std::snprintf(rest + n, sizeof rest - n, "%s%s", i > 1 ? " " : "", t.tokens[i]);
      }
      if (g_hooks.sendTyped) g_hooks.sendTyped(w, rest);
      return;
    }
  }
  const int32_t id = cmd_FindByName(t.tokens[0]);
  if (id < 0) return;
  // Parameters not typed become 0, which commands 18 and 20 take as no value given.
  cmd_Queue(static_cast<uint32_t>(id), g_curTick, t.count > 1 ? cmd_ParseNumber(t.tokens[1]) : 0,
            t.count > 2 ? cmd_ParseNumber(t.tokens[2]) : 0, t.count > 3 ? cmd_ParseNumber(t.tokens[3]) : 0);
}

void cmd_Execute(int32_t command, int32_t p1, int32_t p2, int32_t p3, int reverse) {
  const CommandDef* def = cmd_Def(command);
  if (!def) return;
  (void)p3;
  const int16_t fl = def->flags;
  // CMDF_ALIVE needs a living soldier, no pause and, in multiplayer only, a round still running.
  if ((fl & CMDF_ALIVE) && (localDead() || move_Paused() || (multiplayer() && roundOver()))) return;
  if ((fl & CMDF_NO_COUNTDOWN) && countdown()) return;
  if ((fl & CMDF_SP_ONLY) && multiplayer()) return;
  PlayerState* ps = player_State();
  DCB* me = player_Soldier();
  const int dir = reverse ? -1 : 1;
  switch (command) {
    case 1: openPrompt("STRMISC06", promptDone); break;
    case 2: game_SaveScreenshot(); break;
    case 3: g_game.endCode = GAME_END_EXIT; break;
    case 4: g_game.endCode = GAME_END_QUIT; break;
    case 5: g_debug ^= 0x4; break;
    case 6: player_ToggleScope(); break;
    case 7: toggleFullScreen(); break;
    case 8: selectVideo(reverse); break;
    case 10: g_cmdOpt.flipMouse = !g_cmdOpt.flipMouse; break;
    case 11: hud_StepColour(); break;
    case 12: g_cmdOpt.statusPanel = !g_cmdOpt.statusPanel; break;
    case 13: client_SendRespawnRequest(); break;
    case 14: g_cmdOpt.crosshairs = !g_cmdOpt.crosshairs; break;
    case 17: g_cmdOpt.showGun = !g_cmdOpt.showGun; break;
    case 29: g_cmdOpt.picInPic = !g_cmdOpt.picInPic; break;
    case 36: g_cmdOpt.turbo = !g_cmdOpt.turbo; break;
    case 39: hud_ToggleOldMessages(); break;
    case 41: hud_ToggleMissionGoals(); break;
    case 43: hud_ToggleAudioMacros(); break;
    case 52: g_cmdOpt.objectView = !g_cmdOpt.objectView; break;
    case 18:
      if (p1 == 0) break;
      if (p1 < 1 || p1 > 255) break;
      g_session.brightness = p1;
      // The colour adjustment as a video-mode change sets it.
      color_SetAdjust(g_session.brightness, 128, 128, 128, 128);
      tview_InvalidateTiles();
      mapv_BuildColourRamp();
      showValue("STRMISC27", p1);
      break;
    case 20:
      if (p1 == 0) break;
      // Stored as typed, then mended by the call on the next line, so 9999 is kept and shown as
      // 511.
      g_session.mouseSensitivity = p1;
      showValue("STRMISC28", mendedScale());
      break;
    case 21: escape(); break;
    case 27: g_cmdOpt.hudDetail = (g_cmdOpt.hudDetail + 1) % 3; break;
    case 30:
      g_cmdOpt.objectView = 0;
      g_cmdOpt.mateView = !g_cmdOpt.mateView;
      break;
    case 31:
      if (!multiplayer() && g_cmdOpt.mateView) player_NextMate();
      break;
    case 32: player_NextWaypoint(dir); break;
    case 42: player_NextFlag(dir); break;
    case 33:
      if (me) dcb_DropCarried(me);
      break;
    case 34:
      if (!multiplayer()) {
        move_SetPaused(!move_Paused());
        hud_CloseEscapeBox();
      }
      break;
    case 35: player_ToggleBinoculars(); break;
    case 38:
      hud_ToggleMapMode();
      break;
    case 40: {
      static const char* const kIds[3] = {"STRMISC04", "STRMISC33", "STRMISC05"};
      g_cmdOpt.nameTags = (g_cmdOpt.nameTags + 1) % 3;
      g_game.nameTags = g_cmdOpt.nameTags;
      show(kIds[g_cmdOpt.nameTags]);
      break;
    }
    case 44:
    case 107:
      if (!hostHere() || !validSlot(p1)) break;
      if (command == 44) {
        if (g_hooks.kick) g_hooks.kick(p1); else server_KickPlayer(p1);
      } else if (g_hooks.ban) {
        g_hooks.ban(p1);
      }
      break;
    case 45:
      if (p1 < 1 || p1 > 16) break;
      if (g_hooks.mute) g_hooks.mute(p1); else client_SendMute(p1);
      break;
    case 47:
      g_cmdOpt.verbose = !g_cmdOpt.verbose;
      // Also kept in the session, from which cmd_StartMission reads it, so the choice lasts into
      // the next mission.
      g_session.verbose = g_cmdOpt.verbose;
      show(g_cmdOpt.verbose ? "STRMISC20" : "STRMISC21");
      break;
    case 48:
      g_cmdOpt.saveScores = !g_cmdOpt.saveScores;
      game_SystemMessage(g_cmdOpt.saveScores ? "Save Scores: On" : "Save Scores: Off", static_cast<uint32_t>(-1));
      break;
    case 50: {
      // One bad value refuses the whole choice. The range is tested before the narrowing to
      // uint8_t, which would turn 256 into 0.
      if (p1 < 0 || p1 >= WPN_CHOICES || p2 < 0 || p2 >= WPN_CHOICES || p3 < 0 || p3 >= WPN_CHOICES) break;
      const uint8_t c[3] = {uint8_t(p1), uint8_t(p2), uint8_t(p3)};
      client_SelectLoadout(c);
      break;
    }
    case 51:
      g_cmdOpt.mateView = 0;
      ps->nightVision = !ps->nightVision;
      break;
    case 53: ps->turretTurn = math_WrapSub(ps->turretTurn, p1); break;
    case 54: ps->turretTurn = math_WrapAdd(ps->turretTurn, p1); break;
    case 55: ps->turretPitch = math_WrapAdd(ps->turretPitch, p1); break;
    case 56: ps->turretPitch = math_WrapSub(ps->turretPitch, p1); break;
    case 100:
    case 101:
      if (multiplayer() && math_WrapSub(chat_Ticks(), chat_SentTick()) >= 9)
        openPrompt(command == 100 ? "STRMISC23" : "STRMISC22", command == 100 ? teamChatDone : chatDone);
      break;
    case 102: client_CycleScoreboardMode(); break;
    case 103:
      if (!hostHere() || p1 < 0 || p1 > 100) break;
      if (g_hooks.netDelay) g_hooks.netDelay(p1);
      break;
    case 106:
      if (hostHere() && g_hooks.resetGames) g_hooks.resetGames();
      break;
    case 108:
      if (multiplayer() && hostHere()) show(server_ToggleLocked() ? "STRMISC18" : "STRMISC19");
      break;
    case 120: player_RefillItems(); player_ResetAmmo(); break;
    case 121:
      g_debug ^= 0x100;
      player_SetUnlimited((g_debug & 0x100) != 0);
      player_ResetAmmo();
      if (g_debug & 0x100) show("STRMISC26");
      break;
    case 122:
      if (me) me->health = 16384;
      break;
    case 123: g_debug ^= 0x800; break;
    case 140:
    case 141: ps->trigger = 1; break;
    case 142:
    case 143:
    case 144:
    case 145:
    case 146:
    case 147:
    case 148: {
      // Entry n belongs to command 142 + n: 146 picks entry 4, CMD_MV_LOOK_UP. The order must
      // follow the case labels.
      static const uint32_t kBits[7] = {CMD_MV_BACK,    CMD_MV_FORWARD, CMD_MV_JUMP, CMD_MV_LOOK_DOWN,
                                        CMD_MV_LOOK_UP, CMD_MV_LEFT,    CMD_MV_RIGHT};
      if (g_debug & CMD_DEBUG_GUN_EDIT)
        moveGunModel(command);
      else
        g_moveWord |= kBits[command - 142];
      break;
    }
    case 149: g_moveWord |= CMD_MV_TURN_LEFT; break;
    case 150: g_moveWord |= CMD_MV_TURN_RIGHT; break;
    case 152:
      if (me) me->pitch = 0;
      break;
    case 154:
      // Called directly rather than queued, so a recording holds command 154 and not a second
      // entry for the restart.
      if (localDead() || roundOver()) cmd_Execute(CMD_RESTART, 0, 0, 0, 0);
      break;
    case 155:
      if (me) me->pitch = math_AngleAdd(me->pitch, p1);
      break;
    case 156:
      if (me) me->pitch = math_AngleAdd(me->pitch, math_WrapNeg(p1));
      break;
    case 157:
      if (me) me->heading = math_AngleAdd(me->heading, p1);
      break;
    case 158:
      if (me) me->heading = math_AngleAdd(me->heading, math_WrapNeg(p1));
      break;
    case 159: g_moveWord |= CMD_MV_NORUN; break;
    case 161:
    case 162:
    case 164:
      g_stance = command == 161 ? 1 : command == 162 ? 2 : 3;
      break;
    case 190: player_Reload(); break;
    case 191: player_CycleSlot(dir); break;
    case 192: player_StepZero(1); break;
    case 193: player_StepZero(-1); break;
    // Each step takes off a tenth, down to 0x4000: 18000 becomes 16200, which is below 16384 and
    // so is set to 16384.
    case 360: ps->mapZoom = ps->mapZoom * 9 / 10 < 0x4000 ? 0x4000 : ps->mapZoom * 9 / 10; break;
    case 361:
      ps->mapZoom = int64_t(ps->mapZoom) * 11 / 10 > 235929 ? 235929 : int32_t(int64_t(ps->mapZoom) * 11 / 10);
      break;
    case 362:
      // mapTerrain says whether the layer is on and mapElevation which of its two forms is chosen.
      // The command for the form already chosen turns the layer on or off; the command for the
      // other form switches to it and turns the layer on.
      if (ps->mapElevation) {
        ps->mapElevation = 0;
        ps->mapTerrain = 1;
      } else {
        ps->mapTerrain = !ps->mapTerrain;
      }
      break;
    case 363:
      if (ps->mapElevation)
        ps->mapTerrain = !ps->mapTerrain;
      else
        ps->mapElevation = ps->mapTerrain = 1;
      break;
    case 380: g_cmdOpt.debugHud = !g_cmdOpt.debugHud; break;
    case 400:
    case 401:
    case 402:
    case 403:
      if (me) cam_Follow(me, command - 400);
      break;
    case 410:
    case 411:
    case 412:
    case 413:
    case 414:
    case 415: cameraStep(command); break;
    default:
      // Commands 180 to 189 choose slots 0 to 9. Any other number without a case does nothing.
      if (command >= 180 && command <= 189) player_SelectSlot(command - 180);
      break;
  }
}
