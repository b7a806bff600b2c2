// "Pre Menu" and "Post Menu": the hand-over screens between the menus and a
// mission, the network side they start and close, and the player data a
// hosting or joining machine hands to the transport.
#pragma once
#include <cstdint>

struct ScreenRecord;

// Pre Menu states.
enum : int32_t { PRE_START = 0, PRE_HOST = 1, PRE_JOIN = 2, PRE_LOGIN = 4, PRE_READY = 5 };

const ScreenRecord* pre_MenuScreen();      // "Pre Menu"
const ScreenRecord* pre_PostMenuScreen();  // "Post Menu", the screen the Game Loop leaves to
void pre_Init();
int32_t pre_Update();
int32_t MNU_POST();
int32_t pre_State();
// Test aid: the screen Pre Menu hands a mission to (NULL: the Game Loop).
void pre_SetGameLoop(const ScreenRecord* screen);

// Adds the mission's statistics to the operative's profile and saves it
// (the Game Loop's end calls it).
void pre_RecordMissionResult();

// 0 hosted; 1 the network side did not start, 2 the session could not be
// hosted, 3 the host's player could not be created.
int pre_Host();
// 1 joined, 0 not (the reason has been shown).
int pre_Join();
void pre_SetSession(int32_t index);
void pre_ResetSession();
int pre_InitProvider();

// The 32-byte player data of this machine's player.
constexpr int PRE_JOIN_DATA = 32;
void pre_BuildJoinData(uint8_t out[PRE_JOIN_DATA]);

// The operative's key bindings into the command table.
int pre_FindCommand(const char* name);
void pre_SetCommandKeys(int index, const uint8_t* binding);
void pre_ApplyKeyBindings();

// Runs a program (an absolute path, its arguments; no shell), its standard
// output in a private temporary file; with wait, pumps window messages until
// it ends (0 at once on a quit). 0, or -1 when it cannot start.
int pre_RunProcess(const char* const* argv, int wait, int* exitCode);

// The texts of the login reply codes (group "MP Errors"), "" for 0 and 1.
const char* pre_LoginErrorKey(int32_t code);

// Where the front end goes after a single-player mission: set by the screen
// that started it (1 campaign, 0 quick mission).
extern int32_t pre_fromCampaign;
