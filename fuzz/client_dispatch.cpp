// The client's dispatcher on blocks from the server: as a network client
// (option bit 0 clear) or on the machine that runs the server (set), with a
// client frame after each block.
#include "fuzz/session_fuzz.h"
#include "session/client.h"
#include "session/reliable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sessfuzz::init_once();
  sessfuzz::reset_world();
  g_session.multiplayer = 1;
  g_session.serverHere = (data[0] & 1) ? 1 : 0;
  g_session.sendInterval = 1;
  g_session.gameType = (data[0] >> 1) & 7;
  rel_SetDelay(0);
  client_Reset();
  sessfuzz::for_blocks(data, size, [](const uint8_t* b, int32_t n) {
    client_ParseIncomingMessage(b, n);
    client_Frame();
  });
  client_Reset();
  dcb_ResetWorld();
  rel_SetDelay(0);
  return 0;
}
