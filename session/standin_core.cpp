// STAND-IN until core/util.h and core/session.h land: the error log keeps
// nothing (the message layer counts its own lines), and the session record
// holds only the routing flags.
#include "session/standin_core.h"

int util_ErrorLog(const char*) { return 0; }

StandinSession& standin_Session() {
  static StandinSession s{};
  return s;
}
