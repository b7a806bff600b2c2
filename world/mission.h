// The mission world file ("BMS", version 15): its objects, paths, groups,
// names and the counts of its events section.
//
// Layout, little-endian, sections back to back:
//   header           520 bytes (offsets below)
//   items            item count × 96-byte object records
//   decorations      decoration count × 96
//   markers          marker count × 96
//   organics         organic count × 96
//   paths            128 × 136 bytes
//   groups           64 × 32 bytes
//   names            32 × 20 bytes
//   events section   int32 E, T, A, then E × 24, T × 32, A × 32 bytes
//
// The reader works in two layers. mission_Parse checks what keeps the reads
// inside a whole file image (magic, version, counts and sizes; see the checks
// listed with it) and decodes nothing into the world; mission_LoadWorld then
// fills the world tables from a checked image only, so a refused file never
// changes the world beyond the clearing. Fields are cleaned where they are
// used. The header readers of the menus use the same header reader.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct DCB;
struct StringTable;

constexpr int MISSION_VERSION = 15;
constexpr int MISSION_HEADER_SIZE = 520;
constexpr int MISSION_RECORD_SIZE = 96;
constexpr int MISSION_PATHS = 128;
constexpr int MISSION_PATH_SIZE = 136;
constexpr int MISSION_PATH_POINTS = 32;
constexpr int MISSION_GROUPS = 64;
constexpr int MISSION_GROUP_SIZE = 32;
constexpr int MISSION_NAMES = 32;
constexpr int MISSION_NAME_RECORD_SIZE = 20;
constexpr int MISSION_EVENT_SIZE = 24;
constexpr int MISSION_TRIGGER_SIZE = 32;
constexpr int MISSION_ACTION_SIZE = 32;
constexpr int MISSION_CONDITIONS = 4;
constexpr int MISSION_WEAPONS = 11;     // AI weapon indices 0..10
constexpr int MISSION_TEAMS = 4;        // teams 1..4, 0 neutral
constexpr int MISSION_MAP_ICONS = 9;    // map icon kinds 0..8 (0: not shown)
constexpr int MISSION_GEAR = 4;         // default gear: sidearm, primary, secondary, accessory
constexpr int MISSION_GEAR_CHOICES = 39;

// Header field offsets: the one table for the reader and the kit's writer.
// The unlock mask, game-type mask, default gear, map picture and briefing
// text are read by the menus; they sit in bytes the world loader does not use.
namespace mission_hdr {
constexpr int MAGIC = 0x00;           // "BMS"
constexpr int VERSION = 0x03;         // int8
constexpr int NAME = 0x04;            // char[64]
constexpr int NAME_SIZE = 64;
constexpr int TERRAIN = 0x44;         // char[16]
constexpr int TERRAIN_SIZE = 16;
constexpr int DIALOGUE = 0x54;        // char[32]
constexpr int DIALOGUE_SIZE = 32;
constexpr int WORLD_VARIANT = 0x74;   // int32 0..2
constexpr int FLAGS = 0x78;           // uint32
constexpr int UNLOCK_MASK = 0x7C;     // uint32: campaign progress bits that unlock the mission
constexpr int GAME_TYPE_MASK = 0x80;  // uint32: one bit per game type
constexpr int FIRE_MISSIONS = 0x84;   // int32
constexpr int TERRAIN_PARAM = 0x88;   // int32
constexpr int FOG_LEVEL = 0x8C;       // int32
constexpr int FOG_COLOUR = 0x90;      // int32
constexpr int ITEM_COUNT = 0x98;      // int32
constexpr int DECORATION_COUNT = 0x9C;
constexpr int MARKER_COUNT = 0xA0;
constexpr int ORGANIC_COUNT = 0xA4;
constexpr int DEBUG_BOUND = 0xA8;     // int32
constexpr int WEATHER = 0xAC;         // int32
constexpr int WIN = 0xB0;             // uint8[4]
constexpr int LOSE = 0xB4;            // uint8[4]
constexpr int APPEARANCE_A = 0xB8;    // char[16]
constexpr int APPEARANCE_B = 0xC8;    // char[16]
constexpr int APPEARANCE_SIZE = 16;
constexpr int APPEARANCE_VALUE_A = 0xD8;  // int32
constexpr int APPEARANCE_VALUE_B = 0xDC;  // int32
constexpr int APPEARANCE_BYTES = 0xE0;    // uint8[5]
constexpr int WIND_DIRECTION = 0xE8;  // int32 degrees
constexpr int WIND_SPEED = 0xEC;      // int32
constexpr int DEFAULT_GEAR = 0xF0;    // uint8[4]: sidearm, primary, secondary, accessory (0: none)
constexpr int MAP_PICTURE = 0xF4;     // char[16]: picture file name without ".JPG"
constexpr int MAP_PICTURE_SIZE = 16;
constexpr int BRIEFING = 0x104;       // char[260]: brief text for missions on disk
constexpr int BRIEFING_SIZE = 260;    // 0x104 + 260 = 520
}  // namespace mission_hdr

// Mission flags (header 0x78).
enum : uint32_t {
  MISSION_F_TERRAIN_PARAM = 1u << 0,
  MISSION_F_FOG_LEVEL = 1u << 1,
  MISSION_F_FOG_COLOUR = 1u << 2,
  MISSION_F_WEATHER = 1u << 3,
  MISSION_F_NIGHT = 1u << 20,
};

// Object record flags (record 0x0C).
enum : uint32_t {
  MREC_NO_TARGET_SEARCH = 1u << 0,
  MREC_HOLD_GROUND = 1u << 1,
  MREC_DODGE_LEFT = 1u << 2,
  MREC_DODGE_RIGHT = 1u << 3,
  MREC_MIN_PLAYERS = 1u << 4,
  MREC_MAX_PLAYERS = 1u << 5,
  MREC_SINGLE_ONLY = 1u << 6,
  MREC_MULTI_ONLY = 1u << 7,
  MREC_STAND_WHEN_ALERTED = 1u << 8,
  MREC_PRONE_WHEN_ALERTED = 1u << 9,
  MREC_SILENT = 1u << 10,
  MREC_ATTACKS_ALL = 1u << 11,
  MREC_MAY_CLIMB = 1u << 12,
  MREC_AVOIDS_WATER = 1u << 13,
  MREC_IGNORES_ALARMS = 1u << 14,
};

// Marker items whose records carry marker parameters.
constexpr uint32_t MISSION_ITEM_WAYPOINT = 6005;
constexpr uint32_t MISSION_ITEM_HILL = 6006;
constexpr uint32_t MISSION_ITEM_PARAM_C1 = 6013;
constexpr uint32_t MISSION_ITEM_PARAM_C2 = 6088;
constexpr uint32_t MISSION_ITEM_SPECIAL_POINT = 6038;

// The header as the game uses it; every text is terminated inside its field.
struct MissionHeader {
  int32_t version;
  char name[mission_hdr::NAME_SIZE + 1];
  char terrain[mission_hdr::TERRAIN_SIZE + 1];
  char dialogue[mission_hdr::DIALOGUE_SIZE + 1];
  int32_t worldVariant;
  uint32_t flags;
  uint32_t unlockMask;
  uint32_t gameTypeMask;
  int32_t fireMissions;
  int32_t terrainParam;
  int32_t fogLevel;
  int32_t fogColour;
  int32_t itemCount, decorationCount, markerCount, organicCount;
  int32_t debugBound;
  int32_t weather;
  uint8_t win[MISSION_CONDITIONS];   // the list up to its first 0, at most four
  int32_t winCount;
  uint8_t lose[MISSION_CONDITIONS];
  int32_t loseCount;
  char appearance[2][mission_hdr::APPEARANCE_SIZE + 1];
  int32_t appearanceValue[2];
  uint8_t appearanceBytes[5];
  int32_t windDirection;
  int32_t windSpeed;
  uint8_t defaultGear[MISSION_GEAR];
  char mapPicture[mission_hdr::MAP_PICTURE_SIZE + 1];
  char briefing[mission_hdr::BRIEFING_SIZE + 1];
};

// One object record (the same layout for items, decorations, markers and organics).
struct MissionRecord {
  uint32_t itemId;
  uint32_t nameNumber;
  uint32_t serial;
  uint32_t flags;          // MREC_*
  int32_t x, y, z;         // 16.16
  int32_t paramA;          // marker parameter A, whole metres
  int32_t aimAccuracy;     // percent
  int32_t engageChance;    // percent
  int32_t factor3;         // percent
  int32_t closeRange;      // metres
  int32_t sightRange;      // metres
  int16_t heading;         // degrees, 0 north, clockwise
  int16_t pitch;           // degrees
  int16_t viewAngle;       // degrees
  int16_t timerA, timerB, timerC, forgetTime;  // seconds
  uint8_t alertState;
  int8_t team;
  int8_t maxPlayers;
  int8_t minPlayers;
  int8_t weapon;
  int8_t spare;
  int8_t group;
  int8_t path;
  int8_t pathPoint;        // also marker parameter C
  int8_t dodgeAngle;       // degrees
  int8_t mapIcon;
  int32_t fireMemory;      // seconds
  uint32_t paramB;         // marker parameter B
};

struct MissionPath {
  uint32_t flags;          // bit 0 one-way
  int32_t count;           // 0..32
  int32_t points[MISSION_PATH_POINTS];  // marker slots, below the marker count
};
constexpr uint32_t MISSION_PATH_ONE_WAY = 1u;

// The group table (the file's words and the run-time state of the groups).
struct MissionGroup {
  uint32_t fileWord0;
  int32_t alarmState;
  int32_t members;
  int32_t living;
  int32_t fileWord8, fileWord12;
  int32_t recounts;
  int32_t speed;           // 16.16 metres per second
};

struct MissionEvent {
  uint8_t flags;           // bit 0 repeatable, bit 1 start event, bit 2 end event
  int32_t firstTrigger;
  int32_t firstAction;
  int16_t rearmDelay;      // milliseconds
  int16_t delay;           // milliseconds
  uint8_t triggerCount;
  int8_t actionCount;      // checked to be 0 or more
};
struct MissionTrigger {
  uint32_t flags;
  int32_t type, subtype, a, b, c;
};
struct MissionAction {
  int32_t type, valueType, a, b;
  int32_t more[3];         // record words at 20, 24, 28
};

// Where the sections of a checked image are.
struct MissionLayout {
  size_t records[4];       // items, decorations, markers, organics
  int32_t counts[4];
  size_t paths, groups, names, events;
  int32_t eventCount, triggerCount, actionCount;
  size_t eventRecords, triggerRecords, actionRecords;
  size_t end;              // first byte after the events section
};

// ---------------------------------------------------------------- the pure layer

// Decodes the header: refused (false with a reason; why may be NULL) only
// when it is short, or not "BMS" of the version (exactly 15 when exact, else
// 15 or more). Every text is cut to its field and none is checked as a file
// name (the name is display text; where a name becomes a path, that place
// checks it); a world variant outside 0..2 reads as 0, a default-gear byte of
// 39 or more as 0 (none).
bool mission_ParseHeader(const uint8_t* data, size_t size, bool exact, MissionHeader* out,
                         char* why, size_t whySize);
// Checks what keeps a world image's reads inside it: the header as above
// (version 15 or more), the four counts 0 .. their table sizes, every section
// inside the image, each path's count 0..32, the events section's counts and
// sizes, and each event's trigger and action ranges inside T and A. A count
// above its table's size gives the "Too many ..." text in why.
// Indices are not refused: the world loader clears a record's bad group,
// path, first path point, weapon, team or map icon (one error-log line names
// the record) and ends a path before a point that names no marker.
bool mission_Parse(const uint8_t* data, size_t size, MissionHeader* header, MissionLayout* layout,
                   char* why, size_t whySize);
void mission_DecodeRecord(const uint8_t* p, MissionRecord* out);
void mission_DecodePath(const uint8_t* p, MissionPath* out);
void mission_DecodeEvent(const uint8_t* p, MissionEvent* out);
void mission_DecodeTrigger(const uint8_t* p, MissionTrigger* out);
void mission_DecodeAction(const uint8_t* p, MissionAction* out);

// ---------------------------------------------------------------- the world

// The model store's world-variant switch: the world loader selects the
// mission's variant through it (the model store installs it; none: nothing).
using MissionVariantHook = void (*)(int variant);
void mission_SetVariantHook(MissionVariantHook hook);

// Clears the world tables (dcb_ResetWorld), the header (name "No Name
// Loaded"), the paths, groups and names.
void mission_ClearWorld();
// Loads a mission world: plain 0 through the file layer (archive or loose
// file), 1 as a loose file only. 1, or 0 for a missing or bad file; a bad
// file is reported in the box titled "Error" and leaves the world cleared.
int mission_LoadWorld(const char* path, const StringTable* missionTable, int plain);
// The same over a file image in memory.
int mission_LoadWorldMemory(const uint8_t* data, size_t size, const StringTable* missionTable);
// Fills one slot from a record (the slot is cleared first). Returns the slot,
// or NULL when a filter leaves the record out or its item id has no item
// definition (the slot then stays free).
DCB* obj_InitFromRecord(DCB* slot, const MissionRecord& record, const StringTable* missionTable);

// Replaces path i (0..127) as a loaded mission would have it, the points
// checked against the marker table (tests and tools).
void mission_SetPath(int32_t index, const MissionPath& path);
// Zeroes the group table (the world reset calls it with the tables).
void mission_ResetGroups();

const MissionHeader* mission_Header();
const MissionPath* mission_Path(int32_t index);      // NULL outside 0..127
MissionGroup* mission_Group(int32_t index);          // NULL outside 0..63
const char* mission_Name(int32_t index);             // "" outside 0..31
// Counts of the events section of the loaded world, and the section itself
// (its 12-byte head and records, checked: every count, size and event range
// fits), kept until the world is cleared; NULL with size 0 when none.
void mission_EventCounts(int32_t* events, int32_t* triggers, int32_t* actions);
const uint8_t* mission_EventSection(size_t* size);

// Group speed from km/h: (((value & 0x1FFFFF) × 256000 ÷ 60) × 256) ÷ 60 in
// 64 bits, held at the int32 maximum. Groups outside 0..63 are ignored.
void mission_SetGroupSpeed(int32_t group, int32_t value);
int32_t mission_GroupSpeedFor(int32_t value);

// ---------------------------------------------------------------- the menus

// Reads and checks the header only (exactly version 15): through the file
// layer with the disk-first flag off for the read, or as a loose file.
// 1, or 0 with *out zeroed.
int mission_ReadHeader(const char* path, MissionHeader* out);
int mission_ReadHeaderPlain(const char* path, MissionHeader* out);

struct MissionPreviewPoint {
  int32_t icon, x, y, team;   // x, y in map pixels (1024 × 1024)
};
// Reads a whole mission (version 15 or more, checked as the loader does) and collects up
// to max preview points and the special point. The number of points, 0 for
// a missing or bad file.
int mission_ReadPreviewPoints(const char* path, MissionPreviewPoint* points, int max,
                              int32_t* specialX, int32_t* specialY);
int mission_PreviewPointsMemory(const uint8_t* data, size_t size, MissionPreviewPoint* points,
                                int max, int32_t* specialX, int32_t* specialY);
