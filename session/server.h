// The server: player slots, ban list and team names used at start-up and
// shutdown.
#pragma once

void server_Init();
void server_SaveBans();       // writes "banned.txt" when the list changed
void server_LoadTeamNames();  // from the game string table

// ---------------------------------------------------------------- the mission
#include <cstdint>

// The in-mission flag: incoming blocks are parsed only while it is set.
void server_SetInMission(int on);
// Receives and parses pending blocks on a network server, pumps the queues
// and the window messages; the number of blocks.
int server_Poll();
// Fills slot 0 for the local player: name, body type, second-body flag and
// the five loadout bytes; team 1.
void server_SetHostInfo(const char* name, int32_t bodyType, int32_t secondBody, const uint8_t* loadout);
// Creates a soldier for every slot in use, placed at a spawn point.
void server_CreatePlayerSoldiers();
// Once per game tick after the world tick: parse, rules, replication.
void server_Frame();
// Back to the state before a round (scores, round flags).
void server_ResetRound();
// Counts the mission's spawn points for the game type.
void server_CountSpawnPoints();
// The status panel drawn instead of the view on a server.
void server_DrawStatus();
// The end-of-round scoreboard flag and the scores received from the server.
void server_ClearRoundOver();
void server_ClearReceivedScores();
// Non-zero while the pre-game countdown runs.
int server_CountdownRunning();
// The voice server of a hosted game.
void server_StartVoice();
