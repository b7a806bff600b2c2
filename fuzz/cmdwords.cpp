// The server's typed-command words: records as message 63 brings them into
// this machine's table, then the rest of the input as a message 64 from a
// player whose command level is byte 0 (0..3), acted on by the server with a
// second player in game.
#include <cstring>

#include "fuzz/session_fuzz.h"
#include "session/cmdwords.h"
#include "session/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  sessfuzz::init_once();
  sessfuzz::reset_world();
  g_session.multiplayer = 1;
  g_session.serverHere = data[0] & 0x10 ? 0 : 1;
  g_session.maxPlayers = 8;
  g_session.sendInterval = 1;
  server_Init();
  server_SetInMission(1);
  uint8_t join[32] = {};
  server_PlayerAdded(100, "fuzz", join, sizeof join);
  server_PlayerAdded(101, "other", join, sizeof join);
  const int slot = server_FindSlotByNetId(100);
  if (slot < 0) return 0;
  server_Slot(slot)->commandLevel = uint8_t(data[0] & 3);
  cmdwords_Clear();
  const size_t records = data[1] & 15;
  size_t at = 2;
  for (size_t k = 0; k < records && at < size; ++k, at += CMDWORDS_RECORD) {
    const size_t n = size - at < CMDWORDS_RECORD ? size - at : CMDWORDS_RECORD;
    cmdwords_Store(data + at, int32_t(n));
  }
  if (cmdwords_Count() > CMDWORDS_TABLE) __builtin_trap();
  if (at < size) {
    // The first word of the rest as a line would match, and the rest itself.
    char word[16] = {};
    std::memcpy(word, data + at, size - at < 15 ? size - at : 15);
    (void)cmdwords_Find(word);
    cmdwords_ServerAct(slot, data + at, int32_t(size - at));
  }
  server_Init();
  dcb_ResetWorld();
  return 0;
}
