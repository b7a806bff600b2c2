// The kit's mission world writer.
#include "tools/kit/bms.h"

#include <cstring>

#include "core/bytes.h"
#include "world/mission.h"
#include "tools/kit/kitio.h"

namespace {

namespace H = mission_hdr;

// Copies s without its zero terminator and relies on the field being zeroed already, as
// kit_BmsBuild does for the whole image. A text as long as the field is refused, so at least one
// zero byte always follows it: a 17-byte field takes 16 bytes of text.
bool put_Text(uint8_t* field, size_t size, const std::string& s, const char* what, std::string* error) {
  if (s.size() >= size) {
    *error = std::string(what) + " does not fit its field: " + s;
    return false;
  }
  std::memcpy(field, s.data(), s.size());
  return true;
}

// Writes one record at fixed little-endian offsets. p must point at a zeroed slot, because the
// seven bytes from 0x4D to 0x53 are skipped and keep what the buffer held.
void put_Record(uint8_t* p, const KitBmsRecord& r) {
  wr_u32le(p + 0x00, r.itemId);
  wr_u32le(p + 0x04, r.nameNumber);
  wr_u32le(p + 0x08, r.serial);
  wr_u32le(p + 0x0C, r.flags);
  wr_s32le(p + 0x10, r.x);
  wr_s32le(p + 0x14, r.y);
  wr_s32le(p + 0x18, r.z);
  wr_s32le(p + 0x1C, r.paramA);
  wr_s32le(p + 0x20, r.aimAccuracy);
  wr_s32le(p + 0x24, r.engageChance);
  wr_s32le(p + 0x28, r.factor3);
  wr_s32le(p + 0x2C, r.closeRange);
  wr_s32le(p + 0x30, r.sightRange);
  wr_s16le(p + 0x34, r.heading);
  wr_s16le(p + 0x36, r.pitch);
  wr_s16le(p + 0x38, r.viewAngle);
  wr_s16le(p + 0x3A, r.timerA);
  wr_s16le(p + 0x3C, r.timerB);
  wr_s16le(p + 0x3E, r.timerC);
  wr_s16le(p + 0x40, r.forgetTime);
  p[0x42] = r.alertState;
  // The order of this array is the file order, from team at 0x43 to mapIcon at 0x4C. A new entry
  // needs the loop bound raised too, and the cast keeps negative values as two's complement, so -1
  // is stored as 0xFF.
  const int8_t bytes[] = {r.team, r.maxPlayers, r.minPlayers, r.weapon, r.spare,
                          r.group, r.path, r.pathPoint, r.dodgeAngle, r.mapIcon};
  for (int i = 0; i < 10; ++i) p[0x43 + i] = uint8_t(bytes[i]);
  wr_s32le(p + 0x54, r.fireMemory);
  wr_u32le(p + 0x58, r.paramB);
}

}  // namespace

bool kit_BmsBuild(const KitBmsMission& m, std::vector<uint8_t>* out, std::string* error, KitBmsLayout* layout) {
  std::string scratch;
  // A caller may pass no error string. Pointing at a local one lets the code below and put_Text
  // write their reason without testing for null.
  if (!error) error = &scratch;
  // These three sections are tables of fixed capacity, so one entry too many would be written over
  // the section that follows. The other lists are stored with a count and take as much room as
  // they need.
  if (m.paths.size() > size_t(MISSION_PATHS) || m.groups.size() > size_t(MISSION_GROUPS) ||
      m.names.size() > size_t(MISSION_NAMES)) {
    *error = "too many paths, groups or names";
    return false;
  }
  // This order decides both where each record set lies in the file and which slot of
  // KitBmsLayout::records it gets.
  const std::vector<KitBmsRecord>* sets[4] = {&m.items, &m.decorations, &m.markers, &m.organics};
  size_t records = 0;
  for (auto* s : sets) records += s->size();
  // Paths, groups and names count at full capacity however few are used, and the 12 bytes are the
  // three counts ahead of the events. Each advance of the write position below has to match a term
  // here, or the writes leave the buffer.
  size_t size = MISSION_HEADER_SIZE + records * MISSION_RECORD_SIZE + MISSION_PATHS * MISSION_PATH_SIZE +
                MISSION_GROUPS * MISSION_GROUP_SIZE + MISSION_NAMES * MISSION_NAME_RECORD_SIZE + 12 +
                m.events.size() * MISSION_EVENT_SIZE + m.triggers.size() * MISSION_TRIGGER_SIZE +
                m.actions.size() * MISSION_ACTION_SIZE;
  // The zero fill supplies text terminators, unused table slots and the gaps between fields. The
  // vector is not resized after this, which keeps the pointer h valid.
  out->assign(size, 0);
  uint8_t* h = out->data();
  std::memcpy(h + H::MAGIC, "BMS", 3);
  h[H::VERSION] = m.version;
  // The first text that does not fit ends the chain and leaves its own message in error. By then
  // out is already sized and partly filled, so its content means nothing after a false return.
  if (!put_Text(h + H::NAME, H::NAME_SIZE, m.name, "mission name", error) ||
      !put_Text(h + H::TERRAIN, H::TERRAIN_SIZE, m.terrain, "terrain name", error) ||
      !put_Text(h + H::DIALOGUE, H::DIALOGUE_SIZE, m.dialogue, "dialogue name", error) ||
      !put_Text(h + H::APPEARANCE_A, H::APPEARANCE_SIZE, m.appearance[0], "appearance name", error) ||
      !put_Text(h + H::APPEARANCE_B, H::APPEARANCE_SIZE, m.appearance[1], "appearance name", error) ||
      !put_Text(h + H::MAP_PICTURE, H::MAP_PICTURE_SIZE, m.mapPicture, "map picture name", error) ||
      !put_Text(h + H::BRIEFING, H::BRIEFING_SIZE, m.briefing, "briefing", error))
    return false;
  wr_s32le(h + H::WORLD_VARIANT, m.worldVariant);
  wr_u32le(h + H::FLAGS, m.flags);
  wr_u32le(h + H::UNLOCK_MASK, m.unlockMask);
  wr_u32le(h + H::GAME_TYPE_MASK, m.gameTypeMask);
  wr_s32le(h + H::FIRE_MISSIONS, m.fireMissions);
  wr_s32le(h + H::TERRAIN_PARAM, m.terrainParam);
  wr_s32le(h + H::FOG_LEVEL, m.fogLevel);
  wr_s32le(h + H::FOG_COLOUR, m.fogColour);
  // The counts come from the same vectors that are written below, so they cannot disagree with the
  // records that follow the header.
  wr_s32le(h + H::ITEM_COUNT, int32_t(m.items.size()));
  wr_s32le(h + H::DECORATION_COUNT, int32_t(m.decorations.size()));
  wr_s32le(h + H::MARKER_COUNT, int32_t(m.markers.size()));
  wr_s32le(h + H::ORGANIC_COUNT, int32_t(m.organics.size()));
  wr_s32le(h + H::DEBUG_BOUND, m.debugBound);
  wr_s32le(h + H::WEATHER, m.weather);
  std::memcpy(h + H::WIN, m.win, 4);
  std::memcpy(h + H::LOSE, m.lose, 4);
  wr_s32le(h + H::APPEARANCE_VALUE_A, m.appearanceValue[0]);
  wr_s32le(h + H::APPEARANCE_VALUE_B, m.appearanceValue[1]);
  std::memcpy(h + H::APPEARANCE_BYTES, m.appearanceBytes, 5);
  wr_s32le(h + H::WIND_DIRECTION, m.windDirection);
  wr_s32le(h + H::WIND_SPEED, m.windSpeed);
  std::memcpy(h + H::DEFAULT_GEAR, m.defaultGear, 4);

  size_t at = MISSION_HEADER_SIZE;
  KitBmsLayout L{};
  for (int t = 0; t < 4; ++t) {
    L.records[t] = at;
    for (const KitBmsRecord& r : *sets[t]) {
      put_Record(out->data() + at, r);
      at += MISSION_RECORD_SIZE;
    }
  }
  L.paths = at;
  for (size_t p = 0; p < m.paths.size(); ++p) {
    uint8_t* q = out->data() + at + p * MISSION_PATH_SIZE;
    const KitBmsPath& path = m.paths[p];
    // Stored points are capped at the slot's capacity, but the count written is the full number.
    // With 40 points and room for 32, the count says 40 and the first 32 are stored.
    size_t n = path.points.size() < size_t(MISSION_PATH_POINTS) ? path.points.size() : MISSION_PATH_POINTS;
    wr_u32le(q, path.flags);
    wr_s32le(q + 4, int32_t(path.points.size()));
    for (size_t i = 0; i < n; ++i) wr_s32le(q + 8 + 4 * i, path.points[i]);
  }
  // Steps over the whole table and not just the used slots, so the groups start at the same
  // distance from the paths in every file.
  at += MISSION_PATHS * MISSION_PATH_SIZE;
  L.groups = at;
  for (size_t g = 0; g < m.groups.size(); ++g) {
    uint8_t* q = out->data() + at + g * MISSION_GROUP_SIZE;
    // Bytes 4 to 7 of a group have no field in KitBmsGroup and stay zero.
    wr_u32le(q, m.groups[g].word0);
    wr_s32le(q + 8, m.groups[g].word8);
    wr_s32le(q + 12, m.groups[g].word12);
  }
  at += MISSION_GROUPS * MISSION_GROUP_SIZE;
  L.names = at;
  // The text starts 4 bytes into its record, and those leading bytes stay zero. A name that is too
  // long fails the build here, after the earlier sections have been written.
  for (size_t n = 0; n < m.names.size(); ++n)
    if (!put_Text(out->data() + at + n * MISSION_NAME_RECORD_SIZE + 4, 17, m.names[n], "name", error)) return false;
  at += MISSION_NAMES * MISSION_NAME_RECORD_SIZE;
  L.events = at;
  // The three counts stand together ahead of all three lists, so a reader can work out where
  // triggers and actions begin.
  wr_s32le(out->data() + at, int32_t(m.events.size()));
  wr_s32le(out->data() + at + 4, int32_t(m.triggers.size()));
  wr_s32le(out->data() + at + 8, int32_t(m.actions.size()));
  at += 12;
  // The trigger and action positions and counts go out as the caller set them, so they have to be
  // kept in step with the two lists by hand. Bytes between the listed offsets stay zero.
  for (const KitBmsEvent& e : m.events) {
    uint8_t* q = out->data() + at;
    q[0] = e.flags;
    wr_s32le(q + 4, e.firstTrigger);
    wr_s32le(q + 8, e.firstAction);
    wr_s16le(q + 14, e.rearmDelay);
    wr_s16le(q + 18, e.delay);
    q[21] = e.triggerCount;
    q[22] = uint8_t(e.actionCount);
    at += MISSION_EVENT_SIZE;
  }
  for (const KitBmsTrigger& t : m.triggers) {
    uint8_t* q = out->data() + at;
    wr_u32le(q, t.flags);
    wr_s32le(q + 4, t.type);
    wr_s32le(q + 8, t.subtype);
    wr_s32le(q + 12, t.a);
    wr_s32le(q + 16, t.b);
    wr_s32le(q + 20, t.c);
    at += MISSION_TRIGGER_SIZE;
  }
  // An action's fields begin at offset 4, unlike a trigger's, and its first four bytes stay zero.
  for (const KitBmsAction& a : m.actions) {
    uint8_t* q = out->data() + at;
    wr_s32le(q + 4, a.type);
    wr_s32le(q + 8, a.valueType);
    wr_s32le(q + 12, a.a);
    wr_s32le(q + 16, a.b);
    for (int i = 0; i < 3; ++i) wr_s32le(q + 20 + 4 * i, a.more[i]);
    at += MISSION_ACTION_SIZE;
  }
  // The layout is handed over only on success; after a failure the caller's copy is unchanged.
  if (layout) *layout = L;
  return true;
}

// The image is built completely in memory first, so a mission that is refused never touches the
// file at path.
bool kit_BmsWrite(const std::string& path, const KitBmsMission& mission, std::string* error) {
  std::vector<uint8_t> image;
  if (!kit_BmsBuild(mission, &image, error)) return false;
  return kit_WriteBytes(path, image, error);
}

KitBmsMission kit_BmsSample(const std::string& terrain) {
  KitBmsMission m;
  m.name = "Sample Patrol";
  m.terrain = terrain;
  m.dialogue = "sample.dlg";
  m.gameTypeMask = 0;
  m.win[0] = 1;
  m.lose[0] = 1;
  m.mapPicture = "sample";
  m.briefing = "Walk the patrol route and keep the hill.";
  m.defaultGear[0] = 5;
  m.defaultGear[1] = 10;
  // Positions are 16.16 fixed point, so the three waypoints stand at x 0, 20 and 40 and y 10, with
  // paramB numbering them from 1.
  for (int i = 0; i < 3; ++i) {
    KitBmsRecord w;
    w.itemId = 6005;
    w.x = (i * 20) << 16;
    w.y = 10 << 16;
    w.paramB = uint32_t(i + 1);
    m.markers.push_back(w);
  }
  // Added after the waypoints so that they keep marker positions 0 to 2, the numbers used in the
  // path's points.
  KitBmsRecord special;
  special.itemId = 6038;
  m.markers.push_back(special);
  for (int i = 0; i < 2; ++i) {
    KitBmsRecord s;
    s.itemId = 5300;
    s.serial = uint32_t(100 + i);
    s.x = (i * 4) << 16;
    s.heading = 90;
    s.team = 2;
    s.group = 2;
    s.path = 1;
    s.mapIcon = 5;
    m.organics.push_back(s);
  }
  KitBmsRecord crate;
  crate.itemId = 2000;
  crate.x = 8 << 16;
  crate.y = 8 << 16;
  m.decorations.push_back(crate);
  // The soldiers name path 1 and group 2, so the lists must reach those indices. The lower entries
  // are left at their defaults.
  m.paths.resize(2);
  m.paths[1].points = {0, 1, 2};
  m.groups.resize(3);
  m.names = {"patrol"};
  // firstTrigger and firstAction stay 0, which together with counts of 1 selects the single
  // default trigger and action added below.
  KitBmsEvent start;
  start.flags = 0x02;
  start.triggerCount = 1;
  start.actionCount = 1;
  m.events.push_back(start);
  m.triggers.push_back({});
  m.actions.push_back({});
  return m;
}
