// Stand-ins until the transports land: the loop-back is the only service and
// always starts; no session is listed.
#include "session/net.h"
#include "session/server.h"

__attribute__((weak)) int server_StartNetworkMode(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 1;
}
__attribute__((weak)) int32_t net_SessionUserValue(int32_t, int) { return 0; }
