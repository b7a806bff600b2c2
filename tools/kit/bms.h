// Writer of mission world files ("BMS" version 15) in exactly the layout the
// mission reader takes (world/mission.h, whose header offset table it uses),
// and a small sample mission.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitBmsRecord {
  uint32_t itemId = 0, nameNumber = 0, serial = 0, flags = 0;
  int32_t x = 0, y = 0, z = 0;  // 16.16
  int32_t paramA = 0, aimAccuracy = 0, engageChance = 0, factor3 = 0, closeRange = 0, sightRange = 0;
  int16_t heading = 0, pitch = 0, viewAngle = 0, timerA = 0, timerB = 0, timerC = 0, forgetTime = 0;
  uint8_t alertState = 0;
  int8_t team = 0, maxPlayers = 0, minPlayers = 0, weapon = 0, spare = 0, group = 0, path = 0,
         pathPoint = 0, dodgeAngle = 0, mapIcon = 0;
  int32_t fireMemory = 0;
  uint32_t paramB = 0;
};

struct KitBmsPath {
  uint32_t flags = 0;
  std::vector<int32_t> points;  // at most 32 written; the count is their number
};

struct KitBmsGroup {
  uint32_t word0 = 0;
  int32_t word8 = 0, word12 = 0;
};

struct KitBmsEvent {
  uint8_t flags = 0;
  int32_t firstTrigger = 0, firstAction = 0;
  int16_t rearmDelay = 0, delay = 0;
  uint8_t triggerCount = 0;
  int8_t actionCount = 0;
};
struct KitBmsTrigger {
  uint32_t flags = 0;
  int32_t type = 0, subtype = 0, a = 0, b = 0, c = 0;
};
struct KitBmsAction {
  int32_t type = 0, valueType = 0, a = 0, b = 0;
  int32_t more[3] = {0, 0, 0};
};

struct KitBmsMission {
  uint8_t version = 15;
  std::string name, terrain, dialogue;
  int32_t worldVariant = 0;
  uint32_t flags = 0;
  uint32_t unlockMask = 0, gameTypeMask = 0;
  int32_t fireMissions = 0, terrainParam = 0, fogLevel = 0, fogColour = 0, debugBound = 0, weather = 0;
  uint8_t win[4] = {0, 0, 0, 0}, lose[4] = {0, 0, 0, 0};
  std::string appearance[2];
  int32_t appearanceValue[2] = {0, 0};
  uint8_t appearanceBytes[5] = {0, 0, 0, 0, 0};
  int32_t windDirection = 0, windSpeed = 0;
  uint8_t defaultGear[4] = {0, 0, 0, 0};
  std::string mapPicture, briefing;
  std::vector<KitBmsRecord> items, decorations, markers, organics;
  std::vector<KitBmsPath> paths;      // path i at index i (at most 128)
  std::vector<KitBmsGroup> groups;    // at most 64
  std::vector<std::string> names;     // at most 32, up to 16 bytes each
  std::vector<KitBmsEvent> events;
  std::vector<KitBmsTrigger> triggers;
  std::vector<KitBmsAction> actions;
};

// Offsets inside a built file, so tests can damage exact fields.
struct KitBmsLayout {
  size_t records[4];  // first record of items, decorations, markers, organics
  size_t paths, groups, names, events;
};

// Builds the image. False (with a reason) when a text does not fit its field
// (texts are written with their terminator) or a section has too many entries.
bool kit_BmsBuild(const KitBmsMission& mission, std::vector<uint8_t>* out, std::string* error,
                  KitBmsLayout* layout = nullptr);
bool kit_BmsWrite(const std::string& path, const KitBmsMission& mission, std::string* error);

// A small mission on terrain `terrain`: two soldiers of group 2 walking a
// three-point path of waypoint markers, a decoration, a start event.
KitBmsMission kit_BmsSample(const std::string& terrain);
