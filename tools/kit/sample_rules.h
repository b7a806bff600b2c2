// Sample content of the game types: a multiplayer mission on the sample
// terrain listed for all nine types, with spawn markers of every kind and
// their fall-backs, flags, bases, a hill, supply boxes, targets of both
// teams and two fire missions; the item definitions it needs; the team
// names and the texts of the scoring and services.
#pragma once
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/strtbl.h"

constexpr const char* KIT_SAMPLE_RULES_MISSION = "mpgame.bms";

KitBmsMission kit_RulesMission();
// The items of the mission that the other sample items do not define.
std::vector<KitItem> kit_RulesItems();
// "Team Names" (TEAM000 to TEAM069) and the "Misc" items of the services.
std::vector<KitStrItem> kit_RulesTeamNames();
std::vector<KitStrItem> kit_RulesMiscTexts();
