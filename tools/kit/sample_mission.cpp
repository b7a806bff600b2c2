/*
 * Builds the sample mission in memory by laying markers, enemy routes, soldiers, groups and events
 * over the base mission, and supplies the string groups and the wait picture that go with it. The
 * small helpers append to the mission's vectors and keep positions in them: paths hold marker
 * slots, events hold the start and count of their triggers and actions. New entries therefore go
 * at the end, since an insertion further up would shift what those numbers point at.
 * kit_SampleNavMission receives the mission last, once all this is in place.
 */
#include "tools/kit/sample_mission.h"

#include "tools/kit/sample.h"
#include "tools/kit/sample_nav.h"
#include "world/group.h"
#include "world/mission.h"

namespace km = kit_mission;

namespace {

// Whole metres to 16.16 fixed point: 170 becomes 170 * 65536 = 11141120. Values from 32768 up
// would not fit the 32-bit result.
constexpr int32_t m(int32_t metres) { return metres << 16; }

KitBmsRecord marker(int32_t id, int32_t x, int32_t y) {
  KitBmsRecord r;
  r.itemId = uint32_t(id);
  r.x = m(x);
  r.y = m(y);
  return r;
}

KitBmsRecord enemy(uint32_t serial, int32_t x, int32_t y, int8_t group, int8_t path, int16_t heading) {
  KitBmsRecord r;
  r.itemId = uint32_t(km::AI_SOLDIER);
  r.serial = serial;
  r.x = m(x);
  r.y = m(y);
  r.heading = heading;
  r.team = km::ENEMY_TEAM;
  r.group = group;
  r.path = path;
  r.weapon = km::ENEMY_WEAPON;
  r.aimAccuracy = 40;
  r.engageChance = 60;
  r.sightRange = 60;
  r.closeRange = 15;
  r.viewAngle = 120;
  r.mapIcon = 6;
  return r;
}

// Adds waypoints and returns their marker slots.
std::vector<int32_t> route(KitBmsMission* mission, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  std::vector<int32_t> slots;
  for (const auto& p : points) {
    // The slot is read before the push, so it is the index the new marker is about to get.
    slots.push_back(int32_t(mission->markers.size()));
    mission->markers.push_back(marker(km::WAYPOINT, p.first, p.second));
  }
  return slots;
}

// An area is two markers at opposite corners that share one number; the depot gives (115, 135) and
// (155, 155). Triggers refer to the area by that number, not by marker slot.
void area(KitBmsMission* mission, int8_t number, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (const auto& c : {std::pair<int32_t, int32_t>{x0, y0}, {x1, y1}}) {
    KitBmsRecord r = marker(km::AREA_MARKER, c.first, c.second);
    r.pathPoint = number;  // the marker number (parameter C)
    mission->markers.push_back(r);
  }
}

// What b holds depends on the subtype: the calls with subtype 10 pass an area number, those with 3
// and 4 pass 0.
KitBmsTrigger groupTrigger(int32_t subtype, int32_t group, int32_t b, uint32_t flags) {
  KitBmsTrigger t;
  t.flags = flags;
  t.type = 1;
  t.subtype = subtype;
  t.a = group;
  t.b = b;
  return t;
}

KitBmsAction action(int32_t type, int32_t a, int32_t b) {
  KitBmsAction x;
  x.type = type;
  x.a = a;
  x.b = b;
  return x;
}

void addEvent(KitBmsMission* mission, uint8_t flags, std::vector<KitBmsTrigger> triggers,
              std::vector<KitBmsAction> actions) {
  KitBmsEvent e;
  e.flags = flags;
  // Both start positions are taken before the lists are appended. In the sample the start event
  // takes action 0, the win event triggers 0-4 and actions 1-2, the loss trigger 5 and action 3,
  // the reserve triggers 6-7 and action 4.
  e.firstTrigger = int32_t(mission->triggers.size());
  e.firstAction = int32_t(mission->actions.size());
  // The counts are narrowed to 8 bits, so an event can hold at most 255 triggers and 127 actions.
  e.triggerCount = uint8_t(triggers.size());
  e.actionCount = int8_t(actions.size());
  mission->events.push_back(e);
  mission->triggers.insert(mission->triggers.end(), triggers.begin(), triggers.end());
  mission->actions.insert(mission->actions.end(), actions.begin(), actions.end());
}

// Goes on the trigger just before the alternative: in the win event the fourth of five carries it,
// which gives "all four groups dead, or the fifth trigger".
constexpr uint32_t kOr = 1u << 1;
constexpr uint8_t kStartEvent = 0x02;

}  // namespace

KitBmsMission kit_SampleMission() {
  KitBmsMission mission = kit_SampleMissionBase();
  mission.dialogue = km::DIALOGUE;
  mission.flags = km::FLAGS;
  mission.weather = km::WEATHER;
  mission.windDirection = km::WIND_DIRECTION;
  mission.windSpeed = km::WIND_SPEED;
  mission.fireMissions = km::FIRE_MISSIONS;
  mission.worldVariant = 0;

  // The squad mate's waypoints (path 1) are the first markers; two of them
  // are named navigation points of team 1.
  for (size_t i = 0; i < mission.markers.size() && i < 2; i++) mission.markers[i].team = km::PLAYER_TEAM;
  // Needs the base mission to hold at least one organic, and the squad mate to be its first.
  mission.organics[0].nameNumber = 1;
  mission.organics[0].itemId = uint32_t(km::AI_SOLDIER);  // the squad mate thinks for itself

  // The player's co-operative spawn point (the base mission's start marker).
  for (KitBmsRecord& r : mission.markers)
    if (r.itemId == uint32_t(km::SPAWN_MARKER)) {
      r.team = km::PLAYER_TEAM;
      r.group = km::PLAYER_GROUP;
    }

  // The depot and the extraction zone.
  area(&mission, km::DEPOT_AREA, km::DEPOT_X0, km::DEPOT_Y0, km::DEPOT_X1, km::DEPOT_Y1);
  area(&mission, km::EXTRACTION_AREA, km::EXTRACTION_X0, km::EXTRACTION_Y0, km::EXTRACTION_X1, km::EXTRACTION_Y1);

  // Enemy routes.
  mission.paths.resize(km::RESERVE_PATH + 1);
  // The resize makes slots 0 to 6, keeping the squad mate's path 1 from the base mission. This
  // path's flags are left alone, unlike the one-way paths below, so its four corners form a round.
  mission.paths[km::LOOP_PATH].points = route(&mission, {{170, 110}, {200, 110}, {200, 170}, {170, 170}});
  // The one-way patrol walks about a minute before it enters the depot.
  mission.paths[km::ONE_WAY_PATH].points = route(&mission, {{282, 282}, {180, 180}, {140, 150}});
  // The last leg, from (180, 180) to (140, 150), crosses the depot's edge y = 155 near x = 147,
  // about 186 m of walking from the start.
  mission.paths[km::ONE_WAY_PATH].flags = 1;  // one way: it stays in the depot
  // A four-metre beat along y = 132, just outside the depot's edge at y = 135. Guard path B does
  // the same along x = 156, beside the edge at x = 155.
  mission.paths[km::GUARD_PATH_A].points = route(&mission, {{118, 132}, {122, 132}});
  mission.paths[km::GUARD_PATH_A].flags = 1;
  mission.paths[km::GUARD_PATH_B].points = route(&mission, {{156, 152}, {156, 148}});
  mission.paths[km::GUARD_PATH_B].flags = 1;
  // Ends at (140, 140), inside the depot.
  mission.paths[km::RESERVE_PATH].points = route(&mission, {{210, 70}, {170, 120}, {140, 140}});
  mission.paths[km::RESERVE_PATH].flags = 1;

  // Enemy soldiers.
  mission.organics.push_back(enemy(400, 170, 110, km::LOOP_PATROL_GROUP, km::LOOP_PATH, 90));
  mission.organics.push_back(enemy(401, 168, 108, km::LOOP_PATROL_GROUP, km::LOOP_PATH, 90));
  // The one-way patrol keeps its walk to the depot whatever it sees or hears.
  KitBmsRecord courier = enemy(410, 282, 282, km::ONE_WAY_PATROL_GROUP, km::ONE_WAY_PATH, 225);
  // The loss depends on this soldier arriving, so a distraction on the way would change how the
  // mission ends. The flags are set before the push because the vector stores a copy.
  courier.flags = MREC_NO_TARGET_SEARCH | MREC_IGNORES_ALARMS;
  mission.organics.push_back(courier);
  mission.organics.push_back(enemy(420, 116, 132, km::GUARD_GROUP, km::GUARD_PATH_A, 0));
  mission.organics.push_back(enemy(421, 156, 154, km::GUARD_GROUP, km::GUARD_PATH_B, 180));
  // The reserve starts on path 0 and gets its real route only from the last event, whose action
  // names the group and RESERVE_PATH.
  mission.organics.push_back(enemy(430, 212, 68, km::RESERVE_GROUP, 0, 270));
  mission.organics.push_back(enemy(431, 214, 70, km::RESERVE_GROUP, 0, 270));

  mission.groups.resize(km::RESERVE_GROUP + 1);
  // Relies on the enemy groups being numbered without gaps, 3 to 6.
  for (int g = km::LOOP_PATROL_GROUP; g <= km::RESERVE_GROUP; g++) mission.groups[size_t(g)].word0 = 2;
  mission.names.push_back("extraction");

  // Events: the start text; the win for team 1 (every enemy group without
  // living members, or the player's group in the extraction); the loss when
  // the one-way patrol reaches the depot; the reserve sent out on an alarm.
  mission.events.clear();
  // Events index into the trigger and action lists, so the three are emptied together; the ranges
  // of the new events then count from 0.
  mission.triggers.clear();
  mission.actions.clear();
  addEvent(&mission, kStartEvent, {}, {action(6, km::START_TEXT, 0)});
  addEvent(&mission, 0,
           {groupTrigger(4, km::LOOP_PATROL_GROUP, 0, 0), groupTrigger(4, km::ONE_WAY_PATROL_GROUP, 0, 0),
            groupTrigger(4, km::GUARD_GROUP, 0, 0), groupTrigger(4, km::RESERVE_GROUP, 0, kOr),
            groupTrigger(10, km::PLAYER_GROUP, km::EXTRACTION_AREA, 0)},
           {action(14, km::OBJECTIVE_BIT, 0), action(8, 0, 0)});
  addEvent(&mission, 0, {groupTrigger(10, km::ONE_WAY_PATROL_GROUP, km::DEPOT_AREA, 0)}, {action(9, 0, 0)});
  addEvent(&mission, 0,
           {groupTrigger(3, km::LOOP_PATROL_GROUP, 0, kOr), groupTrigger(3, km::ONE_WAY_PATROL_GROUP, 0, 0)},
           {action(1, km::RESERVE_GROUP, km::RESERVE_PATH)});
  kit_SampleNavMission(&mission);
  return mission;
}

// Turns the AI weapon number into a player weapon. One entry is enough for the enemies because
// enemy() gives them all the same weapon.
std::vector<int32_t> kit_SampleMissionWeapons() { return {group_AiWeapon(km::ENEMY_WEAPON)}; }

std::vector<KitStrGroup> kit_SampleMissionTexts() {
  std::vector<KitStrItem> names = {{"STRWPNAME001", "Depot road"}, {"STRWPNAME002", "Mast"}};
  for (const KitStrItem& n : kit_SampleNavNames()) names.push_back(n);
  return {
      {"Triggered Text",
       {{"ID001", "Reach the extraction point. The depot is guarded."},
        {"ID002", "The patrol has reached the depot."}}},
      {"PeopleNames", {{"STRNAME001", "Corporal Hale"}}},
      {"WPNames", names},
  };
}

std::vector<KitStrGroup> kit_SampleLoopTexts() {
  std::vector<KitStrItem> loading;
  static const char* const kLoading[9] = {
      "Loading mission",    "Joining the game",   "Receiving the world", "Preparing objects",
      "Loading terrain",    "Adjusting colours",  "Setting up the view", "Setting up the HUD",
      "Opening sound banks",
  };
  // Keys count from 1: i = 0 gives STRLTEXT1 and i = 8 gives STRLTEXT9. The 9 here must match the
  // array size, and each entry must be filled, as a null pointer cannot become a string.
  for (int i = 0; i < 9; i++) loading.push_back({"STRLTEXT" + std::to_string(i + 1), kLoading[i]});
  std::vector<KitStrItem> overlays;
  static const char* const kOverlays[][2] = {
      {"STROVER19", "Radio"},       {"STROVER20", "Laptop"},     {"STROVER21", "Documents"},
      {"STROVER22", "Map case"},    {"STROVER23", "Red flag"},   {"STROVER24", "Blue flag"},
      {"STROVER25", "Yellow flag"}, {"STROVER60", "Detonator"},  {"STROVER66", "Hostage"},
      {"STROVER67", "Codebook"},    {"STROVER68", "Keycard"},    {"STROVER69", "Beacon"},
      {"STROVER70", "Violet flag"},
  };
  for (const auto& o : kOverlays) overlays.push_back({o[0], o[1]});
  return {{"Loading Text", loading}, {"Overlays", overlays}};
}

KitImage8 kit_SampleWaitPicture() {
  KitImage8 image;
  image.width = km::WAIT_W;
  image.height = km::WAIT_H;
  image.palette[0] = 0x101820;
  image.palette[1] = 0x304860;
  image.palette[2] = 0xc0c8d0;
  image.pixels.assign(size_t(image.width) * size_t(image.height), 0);
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      uint8_t c = 0;
      // With a height of 48 the band covers rows 20 to 27. The two-pixel frame is tested
      // afterwards, so it wins where the band meets the sides.
      if (y >= image.height / 2 - 4 && y < image.height / 2 + 4) c = 1;
      if (x < 2 || y < 2 || x >= image.width - 2 || y >= image.height - 2) c = 2;
      image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = c;
    }
  return image;
}
