// The server: player slots, login, the set-up and world streams, the
// dispatcher of the players' messages and the per-tick server frame
// (replication, soldier updates, relayed rounds, the queues).
//
// Slot 0 is the player on the server's own machine (or the server itself on
// a dedicated server). Every message is checked against the sender's slot
// and state before it changes anything; the sender is whoever the transport
// names, never a value in the payload.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "session/reliable.h"

struct DCB;

constexpr int kServerSlots = 17;
constexpr int kServerBudget = 215;       // bytes of updates and rounds per player and interval
constexpr int kServerRoundList = 100;    // rounds kept for one interval
constexpr int kServerMaxPendingLogins = 4;
constexpr int kServerLoginTicks = 620;   // a player not logged in by then is dropped
constexpr int kServerBans = 512;
constexpr int kServerPlayerAmmo = 48;

// Session states of a slot.
enum : int16_t {
  SLOT_LOGGED_IN = 0,
  SLOT_CONNECTED = 1,  // waiting for the login
  SLOT_WAITING = 2,    // between rounds
  SLOT_SETUP = 3,      // set-up stream
  SLOT_WORLD = 4,      // world stream
  SLOT_IN_GAME = 6,
};

// Login results (message 35).
enum : int32_t {
  LOGIN_ACCEPTED = 1,
  LOGIN_OLD_VERSION = 2,
  LOGIN_NEW_VERSION = 5,
  LOGIN_REFUSED_BUILD = 6,
  LOGIN_NO_TEAM = 7,
  LOGIN_BANNED = 8,
  LOGIN_LOCKED = 9,
};

constexpr int32_t kProtocolVersion = 33;

struct PlayerSlot {
  int32_t netId;
  DCB* soldier;
  char name[16];
  char joinText2[32], joinText1[32];
  char planName[32];
  int32_t bytesSent, bytesReceived, bytesSentSec, bytesReceivedSec;
  int32_t flushes, blocksReceived, flushesSec, blocksReceivedSec;
  int32_t respawnSeconds, voiceCooldown, idleTicks, silenceSeconds;
  int32_t team, bodyType, secondBody, teamAssigned;
  int32_t breathTicks;
  int32_t loadoutItems[10];
  int32_t ammo[kServerPlayerAmmo];
  int32_t loadout[5];
  int32_t positionCounter;
  uint8_t inUse, excluded, queuedCount, commandLevel;
  int32_t hillTime, deadSeconds, onHill, points, shots, deaths, kills, teamKills, suicides;
  int32_t captures, returns, targets;
  int16_t state, setupStep, worldStep, worldIndex;
  uint16_t voicePort;
  uint8_t mute[kServerSlots];
  int8_t priority[kServerSlots];
  ReliableTable rel;  // its counter is the slot's sequence counter
  SeqHistory history;
  // Kept beside the slot's own fields: what the state gates need.
  int32_t teamRequest;     // from the join data, -1 none
  int32_t loginTicks;      // ticks spent waiting for the login
  uint8_t loginSeen;       // a login message was handled
  uint8_t setupDone;       // this round's set-up stream has ended
  uint8_t worldDone;       // this round's world stream has ended
  uint8_t joinSeen;        // this round's join info was handled
  int32_t logBudget;       // error-log lines this sender may still cause
  int32_t fullFlushes;     // flushes in a row with every reliable slot taken
};

// ---------------------------------------------------------------- life cycle

// Clears all slots and the server's state; slot 0 is the server's own
// player (logged in, excluded). The Delay stays as it is set.
void server_Init();
// Starts the host side of a connection service (0 LAN, 1 TCP/IP, 2 modem,
// 3 serial, 4 online service) with its address or line parameters; 1 when
// it runs, 0 when it cannot start.
int server_StartNetworkMode(int32_t service, const char* address, int32_t p1, int32_t p2, int32_t p3,
                            int32_t p4, int32_t p5);
void server_SaveBans();       // the ban file comes later: nothing to write yet
void server_LoadTeamNames();  // team names from the game string table (with the rules)
// Fills slot 0 for the local player: net id, name, body, loadout, team 1.
void server_SetHostInfo(const char* name, int32_t bodyType, int32_t secondBody,
                        const uint8_t loadout[5]);
// Enables parsing and soldier creation while a mission runs.
void server_SetInMission(int flag);
int server_InMission();
// Mission start (server only): a soldier for every slot in use.
void server_CreatePlayerSoldiers();
// Before the mission is played again: slot states, soldiers and round
// counters go back; the sequence counters stay.
void server_ResetRound();

// ---------------------------------------------------------------- transport calls

// A player joined the session: its transport id, name and join data.
void server_PlayerAdded(int32_t netId, const char* name, const uint8_t* joinData, int32_t length);
void server_PlayerRemoved(int32_t netId);
void server_HostLeft();
void server_SessionLost();
int server_HostLeftFlag();

// ---------------------------------------------------------------- per tick

void server_Frame();
// On a network server between missions: receive (parse only in a mission),
// pump the queues; returns the blocks received.
int server_Poll();
// One received block from the current block's sender.
void server_ParseIncomingMessage(const uint8_t* block, int32_t length, int32_t sender);
void server_PumpQueues();

// ---------------------------------------------------------------- sending

void server_QueueToSlot(int slot, int id, const void* payload, int length);
void server_SendToAll(int id, const void* payload, int length);     // slot 0 and in game
void server_SendToActive(int id, const void* payload, int length);  // 1..16 in game, not excluded
void server_SendToTeam(int team, int id, const void* payload, int length);
void server_SendToNetId(int32_t netId, int id, const void* payload, int length);

// Sees each service message (40, 42, 44, 47, 67, 69, 76, 78, 85, 88, 89)
// as the dispatcher hands it to the rules, after its checks and with the
// server's own fields filled in. Null: none.
using ServerServiceObserver = void (*)(int slot, int id, const uint8_t* payload, int32_t length);
void server_SetServiceObserver(ServerServiceObserver fn);

// ---------------------------------------------------------------- players

PlayerSlot* server_Slot(int slot);  // null outside 0..16
int server_FindSlotByObject(const DCB* soldier);  // -1 none
int server_FindSlotByNetId(int32_t netId);        // -1 none
// Kicks a remote player (message 68, then the one drop path).
void server_KickPlayer(int slot);
// The one drop path: flush, drop at the transport, the removal steps. Once
// per player; never slot 0.
void server_DropSlot(int slot);
int server_ToggleLocked();
int server_Locked();

// ---------------------------------------------------------------- rounds

struct ServerRound {
  int16_t shooter;  // organic index
  int32_t x, y, z;
  uint32_t heading, pitch;
  uint8_t kind;
};
// Adds a round to this interval's list (at most 100); false when full.
bool server_AddRound(DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading,
                     uint32_t pitch, int32_t kind);
int server_RoundCount();
const ServerRound* server_Round(int i);

// Send budget for A players in game and R new rounds.
void server_ComputeSendBudget(int players, int rounds, int* updates, int* roundsOut);
// Relevance of a round for a receiving soldier (-1 its own).
int32_t server_RoundRelevance(const ServerRound& r, const DCB* receiver);
void server_UpdatePriorities(int slot);

// ---------------------------------------------------------------- bans

// Bans held in memory; a name that is empty or "?" matches by address only.
void server_AddBan(uint32_t address, const char* name);
void server_ClearBans();
int server_BanCount();
bool server_IsBanned(uint32_t address, const char* name);

// ---------------------------------------------------------------- state for the game loop

int server_RoundOver();
void server_SetRoundOver(int flag);
int32_t server_Countdown();  // pre-game countdown seconds
void server_SetCountdown(int32_t seconds);
int32_t server_TimeLeft();   // ticks, -1 without a time limit
void server_SetTimeLeft(int32_t ticks);
int32_t server_NextGameState();  // set when the next-round counter ran out (0 none)
void server_SetNextGameState(int32_t state);
// Periodic counters (phases pinned by the determinism tests).
struct ServerCounters {
  int32_t clearFlags;  // 497 ticks
  int32_t events;      // negative while a late start runs out
  int32_t second;      // 63 ticks
  int32_t scores;      // 311 ticks
  int32_t danger;      // 435 ticks
  int32_t listing;     // 1861 ticks
  int32_t sendInterval;
};
const ServerCounters& server_Counters();
// Starts the staggered mission events late (co-operative network games).
void server_SetEventCounter(int32_t value);
// Error-log lines the server wrote; those a sender caused are rate-limited.
int server_ErrorLines();
// A digest of the session state for the determinism tests: slot counters,
// ammunition, periodic counters and this interval's rounds.
uint64_t server_Digest();
// The game session's digest beside hash_World: the server's and this
// machine's client's.
uint64_t server_SessionDigest();

// ---------------------------------------------------------------- mission start
// Counts the mission's spawn points for the game type.
void server_CountSpawnPoints();
// The status panel drawn instead of the view on a server.
void server_DrawStatus();
// The scores received from the server, cleared at mission start.
void server_ClearReceivedScores();
// The voice server of a hosted game.
void server_StartVoice();
