// The sample's HUD: "hud.def" and the images for every screen width, and
// the texts the HUD reads.
#pragma once
#include <vector>

#include "tools/kit/pff.h"
#include "tools/kit/strtbl.h"

// The seven screen widths the game sets.
const std::vector<int>& kit_SampleHudWidths();
// Adds "hud.def" and the images to an archive's entries.
void kit_SampleHudEntries(std::vector<KitPffEntry>* out);
// Groups of the game table and of the weapon table the HUD reads.
std::vector<KitStrGroup> kit_SampleHudTexts();
std::vector<KitStrGroup> kit_SampleHudWeaponTexts();
// Adds groups to a list, joining groups of the same name.
void kit_MergeTextGroups(std::vector<KitStrGroup>* into, const std::vector<KitStrGroup>& more);
