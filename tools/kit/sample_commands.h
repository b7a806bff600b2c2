// Sample content of the command pipeline and the local player: the gun and
// world items of the default gear's weapons and the fixed slots, their
// models (the gun, two muzzle-flash sub-models, a muzzle point), the
// waypoint item, and the texts the commands, the reticle and the fire
// missions show.
#pragma once
#include <vector>

#include "tools/kit/items.h"
#include "tools/kit/sample.h"
#include "tools/kit/strtbl.h"

// The weapon choices of the default gear and of the fixed slots.
std::vector<int32_t> kit_SampleGearChoices();
// Those not among the items already listed (ids the other sample content uses stay theirs).
std::vector<KitItem> kit_SampleGunItems(const std::vector<KitItem>& existing);
std::vector<KitSampleModel> kit_SampleGunModels();
// Items of group "Misc" the commands show (appended to the sample's "Misc").
std::vector<KitStrItem> kit_SampleCommandMiscTexts();
// Groups of their own: "Fire Missions".
std::vector<KitStrGroup> kit_SampleCommandTexts();
