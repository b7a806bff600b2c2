// The sample's single-player menu path: the quick missions (the sample
// mission as "K06M01.BMS" with its map, picture and spoken briefing, a K06
// deathmatch mission, a loose mission on disk), the campaign missions, their
// briefing texts and the network error texts.
#pragma once
#include <string>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/pff.h"
#include "tools/kit/strtbl.h"

namespace kit_menupath {
constexpr const char* QUICK = "K06M01.BMS";
constexpr const char* QUICK_DM = "K06M02.BMS";      // allows deathmatch: never listed
constexpr const char* LOOSE = "loose.bms";          // on disk, brief in its header, no picture
constexpr const char* MAP = "K06M01";               // + ".JPG"
constexpr const char* PICTURE = "K06M01.TGA";
constexpr const char* SPEECH[2] = {"K06M0101.WAV", "K06M0102.WAV"};
constexpr int MAP_W = 128, MAP_H = 128;              // tiled 4 x 4 by the briefing
constexpr int PRIMARY = 12;                          // the quick mission's default primary weapon
constexpr const char* LOOSE_BRIEF = "A loose mission: cross the river at dawn.";
constexpr const char* QUICK_TITLE = "Depot Patrol";
constexpr const char* QUICK_BRIEF = "Walk the route past the depot and back before the patrol finds you.";
constexpr uint32_t DM_TYPES = 0x00800000u;
constexpr uint32_t LOCKED = 0x2u;                    // unlock mask of K03M02
}  // namespace kit_menupath

// The mission as the quick-mission screen shows it.
KitBmsMission kit_SampleQuickMission();
// Adds the archive entries; false with a reason.
bool kit_SampleMenupathEntries(std::vector<KitPffEntry>* entries, std::string* error);
// Writes the loose mission into the data folder.
bool kit_SampleMenupathLoose(const std::string& dir, std::string* error);
// Items of "br2brief.bin" by group ("TITLE", "MBBRIEF", "QMBRIEF", "CABRIEF").
std::vector<KitStrItem> kit_SampleBriefItems(const std::string& group);
// The groups "Generic Error Strings" and "MP Errors" of the error table.
std::vector<KitStrGroup> kit_SampleNetErrorGroups();
