// The "Game Loop" screen: the one screen that runs a mission. Its init runs
// the mission start, its update is one 16 ms game tick in a fixed order, its
// draw one frame, its exit frees the mission. It also owns the mission's end
// codes, the in-place restart and the three text look-ups every in-game
// module uses.
//
// The same screen serves single player (server and client over the
// loop-back), a host, a network client and a dedicated server; the session's
// multiplayer, server-here and local-player flags tell them apart.
//
// Main thread only.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct DCB;

// End codes.
enum : int32_t {
  GAME_END_NONE = 0,     // running
  GAME_END_EXIT = 1,     // leave to "Post Menu"
  GAME_END_QUIT = 2,     // "Post Menu" then ends the program
  GAME_END_ROUND = 3,    // a network round is over
  GAME_END_RESTART = 4,  // restart in place (single player)
};

// debugFlags bits.
enum : uint32_t {
  GAME_DEBUG_DRAW_LISTS = 0x1000,
  GAME_DEBUG_TEXT_IDS = 0x2000,
};

constexpr int32_t GAME_TICKS_PER_SECOND = 62;
constexpr int GAME_LOADING_X = 50;
constexpr int GAME_LOADING_Y = 150;
constexpr int GAME_LOADING_STEP = 20;
constexpr uint32_t GAME_LOADING_COLOUR = 0xff8000;
constexpr uint32_t GAME_RANDOM_SEED = 0x10101010u;

struct GameLoopState {
  int32_t tick;        // game ticks since the players' soldiers were made
  int32_t endCode;     // GAME_END_*
  int32_t timeLeft;    // ticks; -1 without a limit
  int32_t frameDrawn;  // 1 after a draw, handed to the dialogue timer
  uint32_t debugFlags;
  uint32_t savedGameFlags;  // the session's game-option word at mission start
  uint32_t missionFlags;    // the flags mission triggers test and actions set
  int32_t menuOverlay;      // the in-game menu overlay is open
  int32_t nameTags;         // team-mates' name tags are shown
  // Statistics over the last 62 ticks.
  int32_t statTicks, framesCounted, framesPerSecond;
  uint32_t timerMark, timerTicksPerSecond;
  int32_t bytesPerSecond;
  int32_t started;          // a mission is loaded (the exit frees it once)
  int32_t loadingY;         // where the next loading text goes
  int32_t restarts;         // in-place restarts since the screen was entered
};
extern GameLoopState g_game;

// The screen record "Game Loop".
const ScreenRecord* game_LoopScreen();

// What the Game Loop reaches above the world at run time, installed at
// start-up: the screen that follows a mission ("Post Menu") and the record
// of a mission's result in the operative profile.
struct GameHooks {
  const ScreenRecord* postMenu;
  void (*recordMissionResult)();
  // The current operative's key bindings into the command table (the mission
  // started without the menus takes them too).
  void (*applyKeyBindings)();
};
void game_SetHooks(const GameHooks* hooks);  // copied; null clears
const GameHooks& game_Hooks();

// The four screen operations.
void game_Enter();
void game_StartMission(int restart);
int32_t game_Tick();
void game_Draw();
void game_LoopExit();

// Item `id` of group `group` of the game ("br2game.bin"), mission or weapon
// ("br2wpn.bin") string table; "" when the table or item is missing, "&"
// while a table is loaded and debugFlags has GAME_DEBUG_TEXT_IDS.
const char* game_Text(const char* group, const char* id);
const char* game_MissionText(const char* group, const char* id);
const char* game_WeaponText(const char* group, const char* id);
// Item "ID%03i" of group "Triggered Text" of the mission's table, added to
// the system message log when not empty.
void game_ShowTriggeredText(int32_t n);
void game_SystemMessage(const char* text, uint32_t colour);

// The mission's string table name for a dialogue name: its last path
// component with the extension replaced by "bin"; false when nothing plain
// is left.
bool game_MissionTableName(const char* dialogue, char* out, int size);
// Prints a loading text (group "Loading Text") at the next row and presents it.
void game_PrintLoading(const char* id);

// ---------------------------------------------------------------- mission data

// Enables the models of the climate's player items, the loadout, the effect
// items and every placed item type; binds models, hit points and animation
// players; removes the single-player-only soldiers where they do not belong;
// gives path followers their path's starting speed.
void game_LoadMissionModels();
// Mission weapon numbers 0..10 to player weapon numbers.
int32_t game_SoldierWeapon(int32_t missionWeapon);
void game_TranslateWeapons();
void game_NameSpecialObjects();
// Heights above ground become heights; flagged objects snap to model points.
void game_SettleObjects();
void game_SnapObject(DCB* object);
// Saturating helpers the start uses (exposed for tests).
int32_t game_AddSaturated(int32_t a, int32_t b);
int32_t game_TimeLimitTicks(int32_t minutes);

// ---------------------------------------------------------------- test aids

// BR2_HASH_LOG: one line per game tick "tick hash digest" (hexadecimal).
void game_OpenHashLog(const char* path);
void game_CloseHashLog();
// BR2_MISSION: the session filled for single player on that mission, as the
// menus would (with the dedicated setting on: for a dedicated host, which
// starts at the Pre Menu); true when the name is a plain mission file name.
bool game_PrepareSinglePlayer(const char* missionName);
