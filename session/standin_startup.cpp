// Stand-in until the server, client and transports land: what
// the start-up and shutdown call, doing nothing. Weak, so the real
// definitions replace them.
#include "session/client.h"
#include "session/net.h"
#include "session/server.h"

__attribute__((weak)) void server_Init() {}
__attribute__((weak)) void server_SaveBans() {}
__attribute__((weak)) void server_LoadTeamNames() {}
__attribute__((weak)) void client_Reset() {}
__attribute__((weak)) void net_Shutdown() {}
