// Stand-in until the client and the server land: single player over nothing.
// The server has no slots and creates no soldiers, the client counts its
// ticks and receives nothing. Weak, so the real definitions replace them.
#include "session/client.h"
#include "session/server.h"

namespace {
ClientTickCounts g_ticks;
}

__attribute__((weak)) void server_SetInMission(int) {}
__attribute__((weak)) int server_Poll() { return 0; }
__attribute__((weak)) void server_SetHostInfo(const char*, int32_t, int32_t, const uint8_t*) {}
__attribute__((weak)) void server_CreatePlayerSoldiers() {}
__attribute__((weak)) void server_Frame() {}
__attribute__((weak)) void server_ResetRound() {}
__attribute__((weak)) void server_CountSpawnPoints() {}
__attribute__((weak)) void server_DrawStatus() {}
__attribute__((weak)) void server_ClearRoundOver() {}
__attribute__((weak)) void server_ClearReceivedScores() {}
__attribute__((weak)) int server_CountdownRunning() { return 0; }
__attribute__((weak)) void server_StartVoice() {}

__attribute__((weak)) int client_Join() { return 0; }
__attribute__((weak)) int client_WaitReady() { return 0; }
__attribute__((weak)) void client_SendPlayerInfo() {}
__attribute__((weak)) void client_CountFrames(int paused, int menuOverlay) {
  ++g_ticks.all;
  if (!paused) ++g_ticks.notPaused;
  if (!paused && !menuOverlay) ++g_ticks.playing;
}
__attribute__((weak)) const ClientTickCounts* client_Ticks() { return &g_ticks; }
__attribute__((weak)) void client_Frame() {}
__attribute__((weak)) int32_t client_TakeBytesReceived() { return 0; }
__attribute__((weak)) void client_ClearLocalFlags() {}
__attribute__((weak)) void client_ClearResult() {}
__attribute__((weak)) int32_t client_MissionResult() { return 0; }
__attribute__((weak)) void client_RegisterVoice() {}
__attribute__((weak)) uint64_t client_SessionDigest() { return 0; }
