/*
 * Keeps the one g_session record, clears it by assigning a zeroed value, and maps a connection
 * service to its send interval.
 */
#include "core/session.h"

GameSession g_session{};

void session_Reset() { g_session = GameSession{}; }

int32_t session_SendIntervalFor(int32_t service) {
  switch (service) {
    case SESSION_SERVICE_LAN: return 6;
    case SESSION_SERVICE_SERIAL: return 8;
    case SESSION_SERVICE_TCPIP:
    case SESSION_SERVICE_MODEM:
    case SESSION_SERVICE_ONLINE: return 13;
    default: return 1;
  }
}
