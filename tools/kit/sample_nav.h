// What the sample mission puts on the way to the extraction for the HUD's
// navigation and carry read-outs: a documents case lying on the straight
// line from the spawn to the extraction zone, which the player picks up by
// walking over it, and two insertion points of the player's group (a rally
// point on the same way and a point in the extraction zone), which become
// the player's navigation list at the start of the co-operative mission.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/strtbl.h"

constexpr int32_t KIT_SAMPLE_CASE_ID = 4034;       // a carried thing: picked up on touch, its own carry icon
constexpr int32_t KIT_SAMPLE_INSERTION_ID = 6088;  // an insertion point (marker)
constexpr uint32_t KIT_SAMPLE_CASE_SERIAL = 500;
// Places in 16.16 units on the sample terrain's plain.
constexpr int32_t KIT_SAMPLE_CASE_X = 0x580000, KIT_SAMPLE_CASE_Y = 0x514000;     // (88, 81.25)
constexpr int32_t KIT_SAMPLE_RALLY_X = 0x4B0000, KIT_SAMPLE_RALLY_Y = 0x48A000;   // (75, 72.625)
// In the extraction zone, on the line on from the rally point, a little
// beyond where the HUD script's run ends.
constexpr int32_t KIT_SAMPLE_EXTRACTION_POINT_X = 0x2C0000, KIT_SAMPLE_EXTRACTION_POINT_Y = 0x33E800;  // (44, 51.90625)
// The insertion numbers, which name the points ("WPNames" STRWPNAMEnnn).
constexpr int8_t KIT_SAMPLE_RALLY_NUMBER = 11, KIT_SAMPLE_EXTRACTION_NUMBER = 12;
constexpr const char* KIT_SAMPLE_RALLY_NAME = "Rally point";
constexpr const char* KIT_SAMPLE_EXTRACTION_NAME = "Extraction";

std::vector<KitItem> kit_SampleNavItems();
// Adds the case to the mission's items and the insertion points after its
// markers (the slots of the path waypoints stay as they are).
void kit_SampleNavMission(KitBmsMission* mission);
// The insertion points' names for the mission's "WPNames".
std::vector<KitStrItem> kit_SampleNavNames();
