// The sample mission "sample.bms" on the sample terrain: the player's spawn
// point, a squad mate walking its round, enemy patrols, guards and a reserve
// about a supply depot, and an extraction zone. Its numbers (items, groups,
// paths, markers, texts) are in one table here, for every part of the game
// and its tests.
//
// The story: walk straight to the extraction and the mission is won unseen;
// stand still and the one-way patrol reaches the depot in about a minute and
// the mission is lost; go near the depot and its guards open fire.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/pcx.h"
#include "tools/kit/strtbl.h"

namespace kit_mission {
// Files.
constexpr const char* FILE = "sample.bms";
constexpr const char* MENU_FILE = "K06M01.BMS";  // where the menus store it
constexpr const char* DIALOGUE = "sample.dbf";
constexpr const char* TEXTS = "sample.bin";      // the mission's string table
constexpr const char* WAIT_PICTURE = "br2_wait.pcx";
constexpr int WAIT_W = 64, WAIT_H = 48;

// Header.
constexpr uint32_t FLAGS = 1u << 3;  // precipitation from the header
constexpr int32_t WEATHER = 1;       // rain
constexpr int32_t WIND_DIRECTION = 90, WIND_SPEED = 20;
constexpr int32_t FIRE_MISSIONS = 2;

// Item ids.
constexpr int32_t PLAYER_ITEM = 5300;     // the day body of the player's pair (also the soldiers')
constexpr int32_t PLAYER_ITEM_B = 5302;   // the pair's second body
constexpr int32_t AI_SOLDIER = 5301;      // computer soldiers ("org1"): the enemies and the squad mate
constexpr int32_t SPAWN_MARKER = 6094;    // co-operative spawn point
constexpr int32_t AREA_MARKER = 6013;     // one corner of an area (two make a box)
constexpr int32_t WAYPOINT = 6005;
constexpr int32_t CRATE = 2000, MAST = 2010;

// Teams and groups.
constexpr int8_t PLAYER_TEAM = 1, ENEMY_TEAM = 2;
constexpr int8_t PLAYER_GROUP = 1;        // the player and the squad mate
constexpr int8_t LOOP_PATROL_GROUP = 3;
constexpr int8_t ONE_WAY_PATROL_GROUP = 4;
constexpr int8_t GUARD_GROUP = 5;
constexpr int8_t RESERVE_GROUP = 6;
constexpr int8_t ENEMY_WEAPON = 1;        // AI weapon 1

// Paths (marker slots of their waypoints are in the mission's markers).
constexpr int8_t MATE_PATH = 1, LOOP_PATH = 2, ONE_WAY_PATH = 3, GUARD_PATH_A = 4, GUARD_PATH_B = 5,
                 RESERVE_PATH = 6;

// Area marker numbers (marker parameter C of the 6013 pairs).
constexpr int8_t DEPOT_AREA = 1, EXTRACTION_AREA = 2;
// Where things are (whole metres on the sample terrain's plain).
constexpr int32_t SPAWN_X = 104, SPAWN_Y = 92;
constexpr int32_t DEPOT_X0 = 115, DEPOT_Y0 = 135, DEPOT_X1 = 155, DEPOT_Y1 = 155;
constexpr int32_t EXTRACTION_X0 = 40, EXTRACTION_Y0 = 40, EXTRACTION_X1 = 60, EXTRACTION_Y1 = 60;

// Texts of "sample.bin".
constexpr int32_t START_TEXT = 1;  // "Triggered Text" ID001
// Objective bit set on a win.
constexpr int32_t OBJECTIVE_BIT = 0;
}  // namespace kit_mission

KitBmsMission kit_SampleMissionFull();
// The player weapons the mission's computer soldiers carry.
std::vector<int32_t> kit_SampleMissionWeapons();
// The groups of the mission's string table ("Triggered Text", "PeopleNames", "WPNames").
std::vector<KitStrGroup> kit_SampleMissionTexts();
// The game table's groups the Game Loop reads ("Loading Text", "Overlays").
std::vector<KitStrGroup> kit_SampleLoopTexts();
// The wait picture: a dark frame with a lighter band.
KitImage8 kit_SampleWaitPicture();
