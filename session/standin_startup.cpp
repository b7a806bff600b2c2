// Stand-in until the server, client and transports land: what the start-up
// and shutdown call, doing nothing. Each one is compiled only while its
// module's source is missing, so it can never shadow the real function.
#include "session/client.h"
#include "session/net.h"
#include "session/server.h"

#if !__has_include("session/server.cpp")
__attribute__((weak)) void server_Init() {}
__attribute__((weak)) void server_SaveBans() {}
__attribute__((weak)) void server_LoadTeamNames() {}
#endif
#if !__has_include("session/client.cpp")
__attribute__((weak)) void client_Reset() {}
#endif
#if !__has_include("session/net.cpp")
__attribute__((weak)) void net_Shutdown() {}
#endif
