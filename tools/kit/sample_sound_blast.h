// The sample's far-blast mission: the sample mission (less the documents
// case near the spawn) with two mines, each under a soldier standing on it
// from the start, straight ahead of the player's spawn at two distances.
// Both go off on the soldiers' first step, so a listener at the spawn hears
// the far blast later than the near one by the difference of their
// distances at the speed of sound. A separate mission, so the sample
// mission itself (spawn, areas, patrols) is unchanged.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/items.h"

constexpr const char* KIT_SAMPLE_BLAST_MISSION = "blasts.bms";
constexpr int32_t KIT_SAMPLE_MINE_ID = 4054;  // a mine that goes off when a person touches it
// The mines, in whole units, on the spawn's row (y = 92) east of it.
constexpr int32_t KIT_SAMPLE_SPAWN_X = 104, KIT_SAMPLE_SPAWN_Y = 92;
constexpr int32_t KIT_SAMPLE_NEAR_MINE_X = 174;  // 70 units ahead
constexpr int32_t KIT_SAMPLE_FAR_MINE_X = 629;   // 525 units ahead

std::vector<KitItem> kit_SampleSoundItems();
KitBmsMission kit_SampleBlastMission();
