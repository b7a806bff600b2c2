// Stand-ins until the voice chat, the received scores and the status panel
// land: nothing is kept or drawn. Weak, so the real definitions replace them.
#include "session/client.h"
#include "session/server.h"

__attribute__((weak)) void client_RegisterVoice() {}
__attribute__((weak)) void server_DrawStatus() {}
__attribute__((weak)) void server_ClearReceivedScores() {}
__attribute__((weak)) void server_StartVoice() {}
