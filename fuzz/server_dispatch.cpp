// The server's dispatcher on blocks from one player: a player that has just
// connected (option bit 0 clear) or one logged in and in game (set), then a
// server frame after each block.
#include "fuzz/session_fuzz.h"
#include "session/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sessfuzz::init_once();
  sessfuzz::reset_world();
  g_session.multiplayer = 1;
  g_session.serverHere = 1;
  g_session.maxPlayers = 8;
  g_session.sendInterval = 1;
  server_Init();
  server_SetInMission(1);
  uint8_t join[32] = {};
  server_PlayerAdded(100, "fuzz", join, sizeof join);
  int slot = server_FindSlotByNetId(100);
  if (slot < 0) return 0;
  if (data[0] & 1) {
    PlayerSlot* s = server_Slot(slot);
    s->state = SLOT_LOGGED_IN;
    s->loginSeen = 1;
    server_CreatePlayerSoldiers();
    s->state = SLOT_IN_GAME;
    s->joinSeen = 1;
    if (s->soldier) s->soldier->flags &= ~DCB_F_OUT_OF_WORLD;
    for (int k = 0; k < kServerPlayerAmmo; ++k) s->ammo[k] = 3;
  }
  sessfuzz::for_blocks(data, size, [](const uint8_t* b, int32_t n) {
    server_ParseIncomingMessage(b, n, 100);
    server_Frame();
  });
  server_Init();
  dcb_ResetWorld();
  return 0;
}
