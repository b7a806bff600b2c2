// The sample mission's carried case and insertion points.
#include "tools/kit/sample_nav.h"

#include <string>

#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"

namespace km = kit_mission;

// The case's id and the marker's id are the ones kit_SampleNavMission puts in its records, so an
// id changed in one place only would leave records that name no item. The marker gets no graphic.
std::vector<KitItem> kit_SampleNavItems() {
  KitItem carried;
  carried.name = "documents case";
  carried.id = KIT_SAMPLE_CASE_ID;
  carried.type = "object";
  carried.graphic = "crate.3di";
  carried.attrib = {"movecb"};  // touched, not pushed against
  KitItem insertion;
  insertion.name = "insertion point";
  insertion.id = KIT_SAMPLE_INSERTION_ID;
  insertion.type = "marker";
  return {carried, insertion};
}

// Appends only, so records already in the mission keep their indices. The case's position is in
// 16.16 units already and isn't shifted.
void kit_SampleNavMission(KitBmsMission* mission) {
  KitBmsRecord carried;
  carried.itemId = uint32_t(KIT_SAMPLE_CASE_ID);
  carried.serial = KIT_SAMPLE_CASE_SERIAL;
  carried.x = KIT_SAMPLE_CASE_X;
  carried.y = KIT_SAMPLE_CASE_Y;
  mission->items.push_back(carried);
  const struct {
    int32_t x, y;
    int8_t number;
  } points[] = {{KIT_SAMPLE_RALLY_X, KIT_SAMPLE_RALLY_Y, KIT_SAMPLE_RALLY_NUMBER},
                {KIT_SAMPLE_EXTRACTION_POINT_X, KIT_SAMPLE_EXTRACTION_POINT_Y, KIT_SAMPLE_EXTRACTION_NUMBER}};
  // The rally point goes in before the extraction point, so the markers stand in the order of the
  // way.
  for (const auto& p : points) {
    KitBmsRecord r;
    r.itemId = uint32_t(KIT_SAMPLE_INSERTION_ID);
    r.x = p.x;
    r.y = p.y;
    r.team = km::PLAYER_TEAM;
    r.group = km::PLAYER_GROUP;
    r.pathPoint = p.number;  // the insertion number (parameter C)
    mission->markers.push_back(r);
  }
}

std::vector<KitStrItem> kit_SampleNavNames() {
  // Pads the number to three digits, so 11 gives "STRWPNAME011". A number of more than three
  // characters would wrap the unsigned subtraction.
  auto key = [](int n) {
    std::string k = std::to_string(n);
    return "STRWPNAME" + std::string(3 - k.size(), '0') + k;
  };
  return {{key(KIT_SAMPLE_RALLY_NUMBER), KIT_SAMPLE_RALLY_NAME},
          {key(KIT_SAMPLE_EXTRACTION_NUMBER), KIT_SAMPLE_EXTRACTION_NAME}};
}
