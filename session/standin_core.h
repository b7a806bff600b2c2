// STAND-IN until the error log (core/util.h) and the game session record
// (core/session.h) land from the core modules. Only what the message layer
// needs: the error-log line and the session record's routing flags.
#pragma once
#include <cstdint>

// Same signature as the error log's: appends one line when the log is on.
int util_ErrorLog(const char* text);

// The session record's routing fields used by the message layer.
struct StandinSession {
  int32_t multiplayer;  // 1 in a network game
  int32_t serverHere;   // 1 when this machine runs the server
  int32_t localPlayer;  // 1 when this machine has a local player
};
StandinSession& standin_Session();
