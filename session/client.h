// The client: connection, login, the set-up and world streams at mission
// start, the per-tick client frame, the senders of the game's client
// messages, the queries the HUD reads, and the dispatcher of the server's
// messages (client_ParseIncomingMessage).
//
// Only blocks from the server are parsed. On the machine that runs the
// server the handlers that change the world do nothing: the world there is
// the server's own.
//
// Main thread only.
#pragma once
#include <cstdint>

struct DCB;

void client_Reset();  // clears the client state

// Connection and login.
int client_Connect(int service, const char* phone, int comport, const char* address, int port);
void client_SendLogin(int32_t reserved);
int32_t client_PollLogin();  // the login reply code, 0 while none
// Mission start on a network client: set-up stream (until 13), world
// stream (until 25). 0 done, 1 round over, 2 the server fell silent for
// 30 s, 3 escape or quit.
int client_Join();
int client_WaitReady();
void client_SendPlayerInfo();

// Every tick.
void client_Frame();
void client_ParseIncomingMessage(const uint8_t* block, int32_t length);

// Senders.
void client_SendRound(const DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading,
                      uint32_t pitch, int32_t kind);
void client_SendAimPoint(int32_t x, int32_t y, int32_t z);
void client_SendPlaceObject(int32_t itemId, int32_t x, int32_t y, int32_t z, uint32_t heading);
void client_SendRemovePlacedObjects();
void client_SendFireMissionRequest();
void client_SendDesignatedPoint(int32_t x, int32_t y);
void client_SendVoicePhrase(int32_t phrase);
void client_SendMute(int32_t playerId);
void client_SendMuteObject(int32_t playerId);
void client_SendPlanName(const char* name);
void client_SendWaypoint(int32_t recipient, const char* name, int32_t x, int32_t y, int32_t z);
void client_SendLoadout(const uint8_t loadout[5]);
void client_SendChat(int channel, const char* text);
void client_SendRespawnRequest();
void client_SendMsg70(const uint8_t probe[8]);
// Three WeaponChoice indices: each valid one of categories 2 to 6 fills its
// loadout byte, the rest keep the soldier's choice; then message 85.
void client_SelectLoadout(const uint8_t choices[3]);
// The point the designator marks (the scope sets it while the designator is
// held); client_Frame sends it as message 47 while it is valid.
void client_SetDesignatedPoint(int32_t x, int32_t y, int valid);

// Queries.
int32_t client_GetBreathTicks();
int32_t client_GetRespawnSeconds();
int32_t client_GetStartCountdown();
int32_t client_GetSilenceSeconds();
const char* client_GetGameName();
const char* client_GetMissionFile();
int32_t client_TakeBytesReceived();
int client_GetMuted(int playerId);
int client_GetReceive(int playerId);  // shared waypoints accepted from that player
void client_SetReceive(int playerId, int on);
int client_CycleScoreboardMode();     // 0, 1, 2, 0 ...
void client_ClearScores();
// Insertion points of the start position (message 11): count, object
// indices and name numbers.
int client_InsertionPoints(int16_t points[16], int16_t names[16]);
int client_SetupDone();
int client_WorldDone();
int client_RoundOver();
// The game has ended (the end box and its keys): a remote client learns it
// from the scoreboard (message 30), the server's own machine from the
// server's round-over flag.
int client_GameEnded();
// The end-of-game scores last received (message 30).
const struct MsgScoreboard* client_Scoreboard();
void client_SetRoundOver(int flag);
int32_t client_LoginCode();
int32_t client_FireMissionsLeft();
int32_t client_CampaignMission();  // -1 none
void client_CountFrames();
uint32_t client_FrameCount(int which);  // 0 all, 1 not paused, 2 neither paused nor in menu
// Objects queried with message 23 and not yet answered.
int client_QueriesOutstanding();
// Error-log lines the client wrote (rate-limited).
int client_ErrorLines();
uint64_t client_Digest();

// The fire routine's hooks: the world reaches the client's round and aim
// point senders through them (installed at start-up).
void client_InstallFireHooks();

// ---------------------------------------------------------------- mission start
// The client's local flags, cleared at mission start.
void client_ClearLocalFlags();
// The mission's result record (2,920 bytes) that the client fills in play:
// cleared at mission start, filled from the end-of-round scoreboard
// (message 30). Little-endian int32 values: 0 the own soldier's team, 1 the
// winning team (the mission result: 1 accomplished in single player), 2 the
// game type, 3 the number of teams, 4 the own team again (the entry index);
// from offset 48 one 40-byte entry per team 0..69: kills, deaths, shots per
// kill (16.16, -1 without kills), score, captures, the rest zero. Teams 0..4
// come from the scoreboard's team values; a team of its own (deathmatch)
// from the own soldier's row, without shots.
constexpr int32_t CLIENT_RESULT_SIZE = 2920;
constexpr int32_t CLIENT_RESULT_ENTRIES = 48, CLIENT_RESULT_ENTRY_SIZE = 40, CLIENT_RESULT_TEAMS = 70;
void client_ClearResult();
int32_t client_MissionResult();
// The record itself.
const uint8_t* client_ResultRecord();
// Voice chat for the local player's team (multiplayer).
void client_RegisterVoice();
