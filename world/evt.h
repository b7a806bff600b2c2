// Mission events: each event holds a run of triggers (combined strictly left
// to right with AND, OR or XOR, each optionally negated) and a run of
// actions, run at once or after a delay, once or again after a re-arm delay.
// The records come from the checked events section of the mission world;
// events, triggers and actions refer to each other by index only.
//
// Every argument is checked at load against what it indexes or shifts: a
// record that fails becomes type 0 (never true, does nothing) with one
// error-log line naming it, and the mission still loads.
//
// Delays count in milliseconds, 128 per evaluation (an ordinary event is
// evaluated once every 8 calls of evt_TickStaggered). A delay or re-arm
// delay of 0 or less counts as none.
//
// Host only; main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct DCB;

constexpr int32_t EVT_GROUPS = 64;
constexpr int32_t EVT_WORDS = 128;
constexpr int32_t EVT_MS_PER_EVALUATION = 128;

// Event flags.
enum : uint8_t {
  EVT_F_REPEATABLE = 1u << 0,
  EVT_F_START = 1u << 1,
  EVT_F_END = 1u << 2,
};
// Trigger flags.
enum : uint32_t {
  EVT_T_NEGATE = 1u << 0,
  EVT_T_OR = 1u << 1,
  EVT_T_XOR = 1u << 2,
  EVT_T_AREA_HEIGHT = 1u << 3,
};

struct EvtEvent {
  uint8_t flags;
  int32_t firstTrigger, firstAction;
  int32_t rearmTimer, rearmDelay;  // milliseconds
  int32_t countdown, delay;
  uint8_t fired;
  int32_t triggerCount, actionCount;
};
struct EvtTrigger {
  uint32_t flags;
  int32_t type, subtype, a, b, c;
};
struct EvtAction {
  int32_t type, valueType, a, b;
  int32_t w20, w24, w28;  // area actions: max x, min y, max y (a holds min x)
};

// The services above the world the actions and the AI reach. All may be
// null; an unset one is skipped unless its entry says otherwise.
struct ScriptHooks {
  void (*endRound)(int32_t winner);           // actions 8, 9, 10
  void (*triggeredText)(int32_t number);      // action 6
  void (*radioDialogue)(int32_t number);      // action 7
  void (*objectKilled)(DCB* dcb);             // an AI soldier dies
  void (*playerKilled)(DCB* dcb);             // a human player's soldier dies
  void (*eventSound)(DCB* dcb, int32_t sound);  // AI event sounds 1..5
  void (*flagTaken)(DCB* soldier, DCB* flag);
  void (*objectRemoved)(DCB* dcb);            // unset: dcb_Free here
  // Green system line of a team order; the text of a key in a group of the
  // game's string table (unset or missing: the key itself).
  void (*systemMessage)(uint32_t colour, const char* text);
  const char* (*gameText)(const char* group, const char* key);
  uint32_t (*debugBits)();                    // unset: 0
  uint32_t (*gameAttributes)();               // unset: 0
};
void evt_SetHooks(const ScriptHooks* hooks);  // copied; null clears
const ScriptHooks& evt_Hooks();

// Frees the old records, reads the loaded world's events section (checked
// by the mission reader), checks every argument, prepares the area triggers
// and actions over the markers, and inverts the load toggle.
void evt_Load();
// The same over a section image (its 12-byte head and records); a section
// whose counts do not fit its size loads no records.
void evt_LoadSection(const uint8_t* data, size_t size);
// Frees the records and clears the bit sets, the objective words and the
// phase (the mission flag word and the toggle stay).
void evt_Clear();
// One staggered step: every 8th ordinary event from the phase, then the
// phase advances (mod 8).
void evt_TickStaggered();
// Every start event, then every end event, once.
void evt_RunStart();
void evt_RunEnd();
// One evaluation of event i (tests and tools); ignored outside.
void evt_Evaluate(int32_t index);
// The value of event i's triggers (false outside).
bool evt_TriggersHold(int32_t index);

// Group bit sets (ignored outside their ranges).
void evt_SetGroupBitA(int32_t group, int32_t bit);
void evt_SetGroupBitB(int32_t group, int32_t bit);
void evt_SetGroupBitC(int32_t group, int32_t bit);
void evt_SetGroupBitD(int32_t group, int32_t word, int32_t bit);
bool evt_GroupBitA(int32_t group, int32_t bit);
bool evt_GroupBitB(int32_t group, int32_t bit);
bool evt_GroupBitC(int32_t group, int32_t bit);
bool evt_GroupBitD(int32_t group, int32_t word, int32_t bit);

// The mission flag word (the Game Loop starts it from the carried flags and
// reads it at the end).
void evt_SetMissionFlag(int32_t bit, int on);
uint32_t evt_MissionFlags();
void evt_SetMissionFlags(uint32_t flags);
void evt_GetObjectiveBits(uint32_t* first, uint32_t* second);

// The load toggle: 1 after a reset, inverted by every load, so it reads 1
// only after a restart in place. A fresh mission start resets it.
void evt_ResetToggle();
int32_t evt_Toggle();
void evt_SetToggle(int32_t on);

// The records (tests, the hash); null outside.
int32_t evt_EventCount();
int32_t evt_TriggerCount();
int32_t evt_ActionCount();
const EvtEvent* evt_Event(int32_t index);
const EvtTrigger* evt_Trigger(int32_t index);
const EvtAction* evt_Action(int32_t index);
int32_t evt_Phase();

// Feeds the runtime state to a hash (word at a time).
void evt_HashState(void (*word)(uint32_t v, void* user), void* user);
