// Stand-ins until the transports and the client's result record land: the
// loop-back is the only service and always starts; no session is listed;
// the result record holds only the mission result the client reports.
#include <cstring>

#include "core/bytes.h"
#include "session/client.h"
#include "session/net.h"
#include "session/server.h"

__attribute__((weak)) int server_StartNetworkMode(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 1;
}
__attribute__((weak)) int32_t net_SessionUserValue(int32_t, int) { return 0; }
__attribute__((weak)) const uint8_t* client_ResultRecord() {
  static uint8_t record[2920];
  std::memset(record, 0, sizeof record);
  wr_s32le(record + 4, client_MissionResult());
  return record;
}
