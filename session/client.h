// The client.
#pragma once

void client_Reset();  // clears the client state

// ---------------------------------------------------------------- the mission
#include <cstdint>

// The client's three game-tick counters.
struct ClientTickCounts {
  int32_t all;        // every tick
  int32_t notPaused;  // ticks while not paused
  int32_t playing;    // ticks while neither paused nor in the menu overlay
};
// Network client at mission start: join the set-up stream, then wait for
// the world stream. 0 done, 1 retry (enter the Game Loop again), 2 or 3
// failed or cancelled.
int client_Join();
int client_WaitReady();
void client_SendPlayerInfo();
// Advances the tick counters once per game tick.
void client_CountFrames(int paused, int menuOverlay);
const ClientTickCounts* client_Ticks();
// Every tick: receive and parse, run the local player, report, flush.
void client_Frame();
// Bytes received since the last call.
int32_t client_TakeBytesReceived();
void client_ClearLocalFlags();
// The mission's result record (2,920 bytes) that the client fills in play:
// cleared at mission start; the mission result is its second value.
void client_ClearResult();
int32_t client_MissionResult();
// Voice chat for the local player's team.
void client_RegisterVoice();
// A digest of the session state the loop-back carries (0 when none), logged
// beside the world hash by the hash log.
uint64_t client_SessionDigest();
