// Sample content of the game session: the texts the server and the client
// show, and a network mission with more items than a player's reliable
// slots hold, so that the world stream has to pace itself.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/strtbl.h"

constexpr int32_t KIT_SAMPLE_COOP_START_ID = 6094;  // co-operative start marker
constexpr const char* KIT_SAMPLE_NET_MISSION = "netgame.bms";

// The groups "Server", "Client", "Canned Msg" and "Fire Missions" of the
// game table.
std::vector<KitStrGroup> kit_SessionTextGroups();
// 80 items, 20 organics, 25 markers (co-operative starts among them) and 30
// decorations on the sample terrain.
KitBmsMission kit_SessionMission();
