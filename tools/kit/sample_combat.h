// The sample data set's combat content: the round models, the effect items
// the effects table enables (with small models where they show), the body
// and canopy items, and a barrier decoration whose top is blown off by
// blasts.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/sample.h"

constexpr int32_t KIT_SAMPLE_BARRIER_ID = 2020;

std::vector<KitItem> kit_CombatItems();
std::vector<KitSampleModel> kit_CombatModels();
// Adds the barrier to the mission.
void kit_CombatMission(KitBmsMission* mission);
