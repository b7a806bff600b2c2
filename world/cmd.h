// The command pipeline and the command table.
//
// Every player action in a mission is a numbered command (0..511). Keys,
// mouse buttons, the wheel, mouse movement and typed lines become commands,
// queued with the tick they were made at and run once per tick by
// cmd_Execute. The table names every command and gives its default key,
// mouse and joystick buttons and the conditions it may run under; the
// key-binding screens write the player's keys into it by name.
//
// What the world sees changes only inside the tick: key presses wait in the
// ring until cmd_Tick, and cmd_IsHeld answers from the held set sampled once
// per tick.
//
// Main thread only.
#pragma once
#include <cstdint>

constexpr int CMD_COUNT = 512;
constexpr int CMD_QUEUE_SIZE = 32;
constexpr int CMD_NAME_SIZE = 32;
constexpr uint32_t CMD_REVERSE = 0x80000000u;  // set on a queued command made with Shift
constexpr int CMD_PROMPT_MAX = 60;

// CommandDef::flags
enum : int16_t {
  CMDF_ALIVE = 0x0001,       // refused while dead, paused, or on the round's scoreboard
  CMDF_HELD = 0x0004,        // queued every tick while its key or button is down
  CMDF_SP_ONLY = 0x0010,     // refused in multiplayer
  CMDF_SHIFT = 0x0040,       // the key queues it only with Shift
  CMDF_ALT = 0x0080,         // a held command queued only with Alt
  CMDF_CTRL = 0x0100,        // the key queues it only with Ctrl
  CMDF_ANY_MOD = 0x0200,     // the key queues it with Shift or Ctrl down too
  CMDF_NO_COUNTDOWN = 0x0400,  // refused during the pre-game countdown
};

// Command ids the code names.
enum : int32_t {
  CMD_COMMAND = 1,
  CMD_PRINTSCREEN = 2,
  CMD_EXIT = 3,
  CMD_QUIT = 4,
  CMD_SCOPE = 6,
  CMD_RESTART = 13,
  CMD_GAMMA = 18,
  CMD_MOUSESCALE = 20,
  CMD_ESCAPE = 21,
  CMD_PUNT = 44,
  CMD_BOZO = 45,
  CMD_GIMME = 50,
  CMD_TURRET_LEFT = 53,
  CMD_TURRET_RIGHT = 54,
  CMD_TURRET_UP = 55,
  CMD_TURRET_DOWN = 56,
  CMD_NETDELAY = 103,
  CMD_RESETGAMES = 106,
  CMD_BAN = 107,
  CMD_VONTALK = 109,
  CMD_ATTACK_1 = 140,
  CMD_ATTACK_2 = 141,
  CMD_MOVE_BACK = 142,
  CMD_MOVE_FORWARD = 143,
  CMD_JUMP = 144,
  CMD_LOOK_DOWN = 145,
  CMD_LOOK_UP = 146,
  CMD_SLIDE_LEFT = 147,
  CMD_SLIDE_RIGHT = 148,
  CMD_TURN_LEFT = 149,
  CMD_TURN_RIGHT = 150,
  CMD_LOOK_UP_ABS = 155,
  CMD_LOOK_DN_ABS = 156,
  CMD_TURN_LEFT_ABS = 157,
  CMD_TURN_RIGHT_ABS = 158,
  CMD_NORUN = 159,
  CMD_CROUCH = 161,
  CMD_PRONE = 162,
  CMD_STAND = 164,
  CMD_WEAPON0 = 180,
  CMD_MAGAZINE = 190,
  CMD_CYCLE = 191,
  CMD_SCOPEINC = 192,
  CMD_SCOPEDEC = 193,
};

// The movement word the movement commands set (cleared every tick).
enum : uint32_t {
  CMD_MV_NORUN = 0x01,
  CMD_MV_FORWARD = 0x02,
  CMD_MV_BACK = 0x04,
  CMD_MV_LEFT = 0x08,
  CMD_MV_RIGHT = 0x10,
  CMD_MV_LOOK_UP = 0x20,
  CMD_MV_LOOK_DOWN = 0x40,
  CMD_MV_TURN_LEFT = 0x100,
  CMD_MV_TURN_RIGHT = 0x200,
  CMD_MV_JUMP = 0x1000,
};

struct CommandDef {
  int32_t id;
  char name[CMD_NAME_SIZE];
  int16_t key;       // virtual key, 0 for none
  int16_t mouse;     // 1 left, 2 right, 16 middle
  int16_t joystick;  // joystick button mask
  int16_t flags;     // CMDF_*
};

struct CmdQueued {
  uint32_t command;  // id, CMD_REVERSE when made with Shift
  int32_t tick;
  int32_t p1, p2, p3;
};

// The switches the commands flip that the view and the menus read. The
// HUD's boxes and pages (Escape box, old messages, audio macros, goals, the
// big map) and its colour are the HUD's own flags (hud_Flags, hud_Colours):
// the commands switch those through the HUD's calls.
struct CmdOptions {
  int32_t crosshairs, showGun, picInPic, turbo;
  int32_t serverBox, statusPanel;
  int32_t objectView, mateView;
  int32_t hudDetail;   // 0..2
  int32_t nameTags;    // 0..2
  int32_t flipMouse;
  int32_t verbose, saveScores;
  int32_t debugHud;
  int32_t bigMap;
  int32_t promptOpen;  // the text prompt is open (keys go to it)
};
extern CmdOptions g_cmdOpt;

// Services above the world the commands reach. Every entry may be null: an
// unset service is skipped.
struct CmdHooks {
  // The client's sends.
  void (*sendRespawn)();
  void (*sendLoadout)(const int32_t choices[3]);
  void (*sendVoicePhrase)(int32_t phrase);
  void (*sendTyped)(int32_t wordId, const char* rest);
  // The id of a server's typed-command word, -1 for none.
  int32_t (*serverWord)(const char* word);
  // Host acts (only where the server runs here), on a player slot.
  void (*kick)(int32_t slot);
  void (*ban)(int32_t slot);
  void (*mute)(int32_t slot);  // for this machine only
  void (*netDelay)(int32_t value);
  void (*resetGames)();
  int (*toggleLock)();         // 1 locked
  int (*slotInUse)(int32_t slot);
  // The score page of the end-of-round scoreboard, the scoreboard mode.
  void (*scorePage)(int32_t page);
  void (*nextScoreboardMode)();
  // Demo: record one executed command; fetch the next due playback record
  // (1 and the record while one with tick <= the tick waits).
  void (*record)(int32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3);
  int (*playback)(int32_t tick, int32_t out[5]);
  // The end-of-round scoreboard is shown; the pre-game countdown runs.
  int (*roundOver)();
  int (*countdown)();
};
void cmd_SetHooks(const CmdHooks* hooks);  // copied; null clears
const CmdHooks& cmd_Hooks();

// The table, sorted: index n holds command n.
CommandDef* cmd_Table();
CommandDef* cmd_Def(int32_t id);  // null outside 0..511
// Puts each entry at the index of its id (start-up).
void cmd_SortTable();
// Back to the built-in keys, sorted (tests, and before bindings are applied).
void cmd_ResetTable();
// The id of a command by name, without regard to case; -1 for none.
int32_t cmd_FindByName(const char* name);

// Mission start: the mouse handler, the message logs, the input state and
// queue, the held commands, the yes and no letters.
void cmd_StartMission();
// Mission end: mouse look off, the mouse handler removed.
void cmd_EndMission();
// Clears the input state and the command queue.
void cmd_ResetInput();
// With mouse look on: puts the pointer back at the window's centre and drops
// the movement measured to it. After a display mode change the centre has
// moved while the pointer stayed at the old one; that gap is not a turn.
void cmd_DrainMouse();
// Appends while fewer than 32 are queued.
void cmd_Queue(uint32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3);
int32_t cmd_QueueCount();
const CmdQueued* cmd_QueueEntry(int32_t i);
// One game tick of the pipeline at the Game Loop's tick; cmd_TickAt at a given one.
void cmd_Tick();
void cmd_TickAt(int32_t tick);
// Step 2 alone (keys, mouse, held commands, the held set), for tests.
void cmd_Poll(int32_t tick);
// Runs one command (ids outside 0..511 do nothing).
void cmd_Execute(int32_t command, int32_t p1, int32_t p2, int32_t p3, int reverse);
// True while the command's key, mouse or joystick buttons were down when
// this tick sampled them.
bool cmd_IsHeld(int32_t command);
// The mouse handler the pipeline installs at mission start.
void cmd_OnMouse(uint32_t events, uint32_t buttons);
// A finished typed line (the prompt's callback).
void cmd_RunLine(const char* line);
// The movement word of this tick so far.
uint32_t cmd_MovementWord();
// The soldier's direction and gait bits for a movement word (no posture bits).
uint32_t cmd_ControlBits(uint32_t word);
// Parses a number as the typed line does: an optional sign, digits,
// saturated to 32 bits; 0 without digits.
int32_t cmd_ParseNumber(const char* s);
// MoveHooks::stance: applies the waiting posture request (crouch and prone
// toggle, stand clears both); the request waiting, 0 for none.
struct DCB;
void cmd_StanceHook(DCB* soldier);
int32_t cmd_StanceRequest();
// The debug word the commands toggle (0x4 sky, 0x100 unlimited rounds, 0x800
// still life); 0x20 turns the movement keys into the gun-model placement.
// Mission start clears it; the setter is for the debug tools.
constexpr uint32_t CMD_DEBUG_GUN_EDIT = 0x20;
uint32_t cmd_DebugWord();
void cmd_SetDebugWord(uint32_t word);
// The dialogue keys' yes and no letters.
char cmd_YesLetter();
char cmd_NoLetter();

// Runs one command line through the pipeline.
void cmd_RunLine(const char* line);
// The command table by name, for the operative's key bindings: the index of
// the entry with that name (case-blind), -1 for none; and an entry's key
// (0 none) and mouse mask (1 left, 2 right, 16 middle).
int cmd_FindCommand(const char* name);
void cmd_SetCommandKeys(int index, int key, unsigned mouseMask);
