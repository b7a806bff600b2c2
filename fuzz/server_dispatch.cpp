// The server's dispatcher on blocks from one player: a player that has just
// connected (option bit 0 clear) or one logged in and in game (set), then a
// server frame after each block. Option bit 5 loads the multiplayer sample
// mission instead of the small world, in game type (option >> 1 & 15) % 9,
// with its rules counted and a round running.
#include "fuzz/session_fuzz.h"
#include "session/rules.h"
#include "session/server.h"
#include "world/mission.h"

namespace {

const std::vector<uint8_t>& arena() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> out;
    std::string error;
    kit_BmsBuild(kit_RulesMission(), &out, &error);
    return out;
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sessfuzz::init_once();
  sessfuzz::reset_world();
  g_session.multiplayer = 1;
  g_session.serverHere = 1;
  g_session.maxPlayers = 8;
  g_session.sendInterval = 1;
  const bool mission = (data[0] & 0x20) != 0;
  if (mission) {
    g_session.gameType = ((data[0] >> 1) & 15) % 9;
    g_session.numTeams = (data[0] & 0x40) ? 4 : 2;
    g_session.maxKills = 3;
    g_session.deathMessages = 1;
    dcb_ResetWorld();
    mission_LoadWorldMemory(arena().data(), arena().size(), nullptr);
  }
  server_Init();
  server_SetInMission(1);
  if (mission) {
    server_CountSpawnPoints();
    server_SetCountdown(0);
    server_SetTimeLeft(data[0] & 0x80 ? 0 : 600);
  }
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
