// Stand-in for the transports until they land: only the loop-back exists. A
// host holds only its own player, which the server serves as slot 0; no
// session can be found or joined.
#include "session/net.h"

__attribute__((weak)) void net_Shutdown() {}
__attribute__((weak)) int net_HostSession(const char*, const char*, int32_t, const char*,
                                          const int32_t*) {
  return 0;
}
// Only the host's own player: no remote player is ever added.
__attribute__((weak)) int net_CreatePlayer(const char*, int serverFlag, const uint8_t*, int32_t) {
  return serverFlag ? 0 : 1;
}
__attribute__((weak)) int net_JoinSession(int32_t, const char*) { return -1; }
__attribute__((weak)) int net_WaitServerId(int32_t) { return -2; }
__attribute__((weak)) void net_CloseSession() {}
__attribute__((weak)) void net_ResetSessionList() {}
__attribute__((weak)) int net_EnumSessions() { return 0; }
__attribute__((weak)) int32_t net_SessionCount() { return 0; }
