// The multiplayer sample mission and its items and texts.
#include "tools/kit/sample_rules.h"

#include <cstdio>
#include <string>

#include "tools/kit/sample.h"

namespace {

// The height of 20 whole units as 16.16 fixed point (0x140000), used for each record of the
// mission.
constexpr int32_t kGround = 20 << 16;

// Takes x and y in whole units and shifts them to 16.16, so 60 becomes 0x3C0000. Passing values
// that are already fixed point would overflow. Team 0, the default, is the entry "None" of
// kit_RulesTeamNames.
KitBmsRecord record(int32_t id, int32_t x, int32_t y, uint32_t serial, int8_t team = 0) {
  KitBmsRecord r;
  r.itemId = (uint32_t)id;
  r.serial = serial;
  r.x = x << 16;
  r.y = y << 16;
  r.z = kGround;
  r.team = team;
  return r;
}

struct Def {
  int32_t id;
  const char* name;
  const char* type;
};

// The mission also places marker 6094 and the masts (KIT_SAMPLE_MAST_ID). Neither is listed here,
// because their definitions belong to the other sample items, and a second entry would define 6094
// twice.
const Def kDefs[] = {
    {6095, "deathmatch start", "marker"}, {6096, "red start", "marker"},
    {6097, "blue start", "marker"},       {6098, "yellow start", "marker"},
    {6099, "violet start", "marker"},     {6001, "coop fall-back", "marker"},
    {6002, "deathmatch fall-back", "marker"}, {6003, "red fall-back", "marker"},
    {6004, "blue fall-back", "marker"},   {6090, "yellow fall-back", "marker"},
    {6091, "violet fall-back", "marker"}, {6006, "hill", "marker"},
    {4035, "red flag", "object"},         {4036, "blue flag", "object"},
    {4128, "ball", "object"},             {4043, "red base", "object"},
    {4044, "blue base", "object"},        {4136, "violet base", "object"},
    {4137, "yellow base", "object"},      {4010, "ammunition box", "object"},
    {4118, "item box", "object"},         {4045, "health box", "object"},
    {4014, "charge", "object"},           {4020, "mine", "object"},
    {4040, "satchel", "object"},          {4138, "beacon", "object"},
};

}  // namespace

// One counter numbers the records from 5000 in the order they are made, whichever list they go to,
// so serials don't repeat within the mission. The spawns take 5000 to 5011, the fall-backs 5012 to
// 5017 and the hill 5018. A record inserted midway renumbers those after it.
KitBmsMission kit_RulesMission() {
  KitBmsMission m;
  m.name = "Sample Arena";
  m.terrain = KIT_SAMPLE_TERRAIN;
  m.gameTypeMask = 0x1FF;  // listed for all nine game types
  m.fireMissions = 2;
  m.mapPicture = "sample";
  m.briefing = "Take the field.";
  m.defaultGear[0] = 5;
  m.defaultGear[1] = 7;
  uint32_t serial = 5000;
  // Two markers of every spawn kind, one of each fall-back.
  const int32_t spawns[] = {6094, 6095, 6096, 6097, 6098, 6099};
  // Each kind gets its own column and heading, with its two markers 6 units apart. For k = 3
  // (6097, blue) they stand at (96, 60) and (96, 66) with heading 180.
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 2; ++i) {
      KitBmsRecord r = record(spawns[k], 60 + 12 * k, 60 + 6 * i, serial++);
      r.heading = int16_t(60 * k);
      m.markers.push_back(r);
    }
  // Listed in the same order of sides as spawns, so index k puts a fall-back in the column of its
  // start markers: 6004 (blue) lands at (96, 80), above 6097.
  const int32_t fallbacks[] = {6001, 6002, 6003, 6004, 6090, 6091};
  for (int k = 0; k < 6; ++k) m.markers.push_back(record(fallbacks[k], 60 + 12 * k, 80, serial++));
  KitBmsRecord hill = record(6006, 120, 120, serial++);
  hill.paramA = 6;  // zone radius in whole units
  m.markers.push_back(hill);
  // Flags near their bases, the ball in the middle.
  m.items.push_back(record(4035, 70, 150, serial++));
  // The flags carry no team in their records and are told apart by item id alone, while the bases
  // below do carry one. Each flag lies 4 units from its base: 70 against 66, and 170 against 174.
  m.items.push_back(record(4036, 170, 150, serial++));
  m.items.push_back(record(4128, 120, 150, serial++));
  m.items.push_back(record(4043, 66, 150, serial++, 1));
  m.items.push_back(record(4044, 174, 150, serial++, 2));
  // The team numbers follow kit_RulesTeamNames, where 3 is Yellow and 4 is Violet, and not the
  // order of the item ids.
  m.items.push_back(record(4136, 120, 180, serial++, 4));
  m.items.push_back(record(4137, 120, 100, serial++, 3));
  // Supplies.
  m.items.push_back(record(4010, 100, 130, serial++));
  m.items.push_back(record(4118, 140, 130, serial++));
  m.items.push_back(record(4045, 120, 130, serial++));
  // Targets: a mast for each team.
  m.decorations.push_back(record(KIT_SAMPLE_MAST_ID, 80, 170, serial++, 1));
  m.decorations.push_back(record(KIT_SAMPLE_MAST_ID, 160, 170, serial++, 2));
  // The masts go in as items as well as decorations, so both lists hold a target of each team. The
  // pairs mirror each other about x = 120.
  m.items.push_back(record(KIT_SAMPLE_MAST_ID, 90, 175, serial++, 1));
  m.items.push_back(record(KIT_SAMPLE_MAST_ID, 150, 175, serial++, 2));
  return m;
}

std::vector<KitItem> kit_RulesItems() {
  std::vector<KitItem> out;
  for (const Def& d : kDefs) {
    KitItem k;
    k.name = d.name;
    k.id = d.id;
    k.type = d.type;
    out.push_back(k);
  }
  return out;
}

// Indices 0 to 4 are the team numbers used in the mission's records. The rest count players from
// 1, so TEAM005 is "Player 1" and TEAM069 is "Player 65".
std::vector<KitStrItem> kit_RulesTeamNames() {
  static const char* const kNames[] = {"None", "Red", "Blue", "Yellow", "Violet"};
  std::vector<KitStrItem> out;
  for (int i = 0; i < 70; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "TEAM%03i", i);
    out.push_back({key, i < 5 ? kNames[i] : "Player " + std::to_string(i - 4)});
  }
  return out;
}

std::vector<KitStrItem> kit_RulesMiscTexts() {
  return {{"STRMSIC17", "Supplies taken."}};
}
