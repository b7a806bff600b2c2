// Stand-ins until the client's result record and local flags, the voice
// chat, the received scores and the status panel
// land: nothing is kept or drawn. Weak, so the real definitions replace them.
#include "session/client.h"
#include "session/server.h"

__attribute__((weak)) void client_ClearLocalFlags() {}
__attribute__((weak)) void client_ClearResult() {}
__attribute__((weak)) int32_t client_MissionResult() { return 0; }
__attribute__((weak)) void client_RegisterVoice() {}
__attribute__((weak)) void server_DrawStatus() {}
__attribute__((weak)) void server_ClearReceivedScores() {}
__attribute__((weak)) void server_StartVoice() {}
