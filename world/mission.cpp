// The mission world file: checking a whole image, then filling the world
// tables from it; the header and preview readers of the menus.
#include "world/mission.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/session.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "platform/plat.h"
#include "platform/winmsg.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/evt.h"
#include "world/item.h"
#include "world/obj.h"
#include "world/textnum.h"

namespace {

namespace H = mission_hdr;

// Largest mission file we read: the records and fixed sections take under
// 300 KB; the events section gets the rest.
constexpr int64_t kMaxFileSize = 16 << 20;

// Everything the accessors further down point into. mission_ClearWorld wipes it with one memset,
// so members must stay plain data; the variable-sized events section lives in g_eventSection for
// that reason. A name takes 17 bytes: 16 of text and the closing zero.
struct MissionState {
  MissionHeader header;
  MissionPath paths[MISSION_PATHS];
  MissionGroup groups[MISSION_GROUPS];
  char names[MISSION_NAMES][17];
  int32_t events, triggers, actions;
};
MissionState g_mission;
// The checked events section of the loaded world, for the mission events.
std::vector<uint8_t> g_eventSection;
// Kept outside g_mission, so clearing the world leaves the installed hook in place.
MissionVariantHook g_variantHook = nullptr;

// The four tables are in the order of the record blocks in the file: items, decorations, markers,
// organics. kTables, kTooMany, kSetNames and MissionLayout share this index, so a change of order
// must be made in all of them; the preview reader also tests t == 2 for markers.
const int32_t kTableSizes[4] = {DCB_MAX_ITEMS, DCB_MAX_DECORATIONS, DCB_MAX_MARKERS, DCB_MAX_ORGANICS};
const DcbTable kTables[4] = {DCB_ITEMS, DCB_DECORATIONS, DCB_MARKERS, DCB_ORGANICS};
// mission_LoadWorldMemory recognises these messages by their first words, "Too many", and then
// shows them without its own prefix.
const char* const kTooMany[4] = {"Too many items %i (max is %i)", "Too many decorations %i (max is %i)",
                                 "Too many markers %i (max is %i)", "Too many organics %i (max is %i)"};

// Writes the reason of a fault, cut to the buffer. A caller that wants no text passes a null
// buffer, and on success the buffer is never written, so read it only after a fault.
bool say(char* why, size_t whySize, const char* fmt, ...) {
  if (why && whySize) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(why, whySize, fmt, ap);
    va_end(ap);
  }
  return false;
}

// Copies a text field of n bytes; false when no zero byte ends it inside the field.
bool copy_Text(char* out, const uint8_t* field, size_t n) {
  size_t len = 0;
  while (len < n && field[len] != 0) ++len;
  // out needs n + 1 bytes: a field with no zero byte is copied whole and the closing zero lands at
  // out[n].
  std::memcpy(out, field, len);
  out[len] = 0;
  return len < n;
}

// The four-byte condition lists end at their first 0, and after four entries.
int32_t condition_List(const uint8_t* p, uint8_t* out) {
  // A later entry behind a 0 is dropped: 3, 0, 5, 0 gives a count of 1 and the list 3, 0, 0, 0.
  int32_t n = 0;
  while (n < MISSION_CONDITIONS && p[n] != 0) {
    out[n] = p[n];
    ++n;
  }
  for (int32_t i = n; i < MISSION_CONDITIONS; ++i) out[i] = 0;
  return n;
}

// WrongFile means the data is not a mission of an accepted version, and loading then fails without
// a message. Bad means it is one but its contents break a rule, and the user is told.
enum class Fault { None, WrongFile, Bad };

// Decodes the header alone. With exact set only MISSION_VERSION itself is accepted, otherwise
// newer versions pass too. The output is zeroed first, so a refused file leaves a zero header. The
// object counts are copied as they stand; parse_World is what checks them.
Fault parse_Header(const uint8_t* d, size_t size, bool exact, MissionHeader* h, char* why, size_t whySize) {
  std::memset(h, 0, sizeof *h);
  if (!d || size < size_t(MISSION_HEADER_SIZE)) {
    say(why, whySize, "file shorter than a mission header");
    return Fault::WrongFile;
  }
  // The version is a signed byte: 0x80 and above read as negative numbers.
  int8_t version = static_cast<int8_t>(d[H::VERSION]);
  if (std::memcmp(d + H::MAGIC, "BMS", 3) != 0 || (exact ? version != MISSION_VERSION : version < MISSION_VERSION)) {
    say(why, whySize, "not a mission file of version %d", MISSION_VERSION);
    return Fault::WrongFile;
  }
  h->version = version;
  // Texts are cut to their fields. None of them is made into a path here:
  // the mission name is display text, and where another name becomes a file
  // name, that place checks it.
  struct Text {
    char* out;
    int offset, size;
  };
  // copy_Text may write one byte past the field size, so each out buffer must be at least one byte
  // longer than the size listed beside it.
  const Text texts[] = {
      {h->name, H::NAME, H::NAME_SIZE},
      {h->terrain, H::TERRAIN, H::TERRAIN_SIZE},
      {h->dialogue, H::DIALOGUE, H::DIALOGUE_SIZE},
      {h->appearance[0], H::APPEARANCE_A, H::APPEARANCE_SIZE},
      {h->appearance[1], H::APPEARANCE_B, H::APPEARANCE_SIZE},
      {h->mapPicture, H::MAP_PICTURE, H::MAP_PICTURE_SIZE},
      {h->briefing, H::BRIEFING, H::BRIEFING_SIZE},
  };
  // The result is ignored on purpose of the rule above: an unterminated text is cut, and does not
  // make the file bad.
  for (const Text& t : texts) copy_Text(t.out, d + t.offset, size_t(t.size));
  // A variant outside the three sets takes the first.
  h->worldVariant = rd_s32le(d + H::WORLD_VARIANT);
  if (h->worldVariant < 0 || h->worldVariant > 2) h->worldVariant = 0;
  h->flags = rd_u32le(d + H::FLAGS);
  h->unlockMask = rd_u32le(d + H::UNLOCK_MASK);
  h->gameTypeMask = rd_u32le(d + H::GAME_TYPE_MASK);
  h->fireMissions = rd_s32le(d + H::FIRE_MISSIONS);
  h->terrainParam = rd_s32le(d + H::TERRAIN_PARAM);
  h->fogLevel = rd_s32le(d + H::FOG_LEVEL);
  h->fogColour = rd_s32le(d + H::FOG_COLOUR);
  h->itemCount = rd_s32le(d + H::ITEM_COUNT);
  h->decorationCount = rd_s32le(d + H::DECORATION_COUNT);
  h->markerCount = rd_s32le(d + H::MARKER_COUNT);
  h->organicCount = rd_s32le(d + H::ORGANIC_COUNT);
  h->debugBound = rd_s32le(d + H::DEBUG_BOUND);
  h->weather = rd_s32le(d + H::WEATHER);
  h->winCount = condition_List(d + H::WIN, h->win);
  h->loseCount = condition_List(d + H::LOSE, h->lose);
  h->appearanceValue[0] = rd_s32le(d + H::APPEARANCE_VALUE_A);
  h->appearanceValue[1] = rd_s32le(d + H::APPEARANCE_VALUE_B);
  std::memcpy(h->appearanceBytes, d + H::APPEARANCE_BYTES, 5);
  h->windDirection = rd_s32le(d + H::WIND_DIRECTION);
  h->windSpeed = rd_s32le(d + H::WIND_SPEED);
  for (int i = 0; i < MISSION_GEAR; ++i) {
    // A gear byte outside the choice table means none.
    h->defaultGear[i] = d[H::DEFAULT_GEAR + i];
    if (h->defaultGear[i] >= MISSION_GEAR_CHOICES) h->defaultGear[i] = 0;
  }
  return Fault::None;
}

// These two items use the first-path-point byte as a parameter of their own, which
// obj_InitFromRecord stores in speed. clean_Record must therefore not judge that byte as a path
// point.
bool is_ParamC(uint32_t itemId) { return itemId == MISSION_ITEM_PARAM_C1 || itemId == MISSION_ITEM_PARAM_C2; }

const char* const kSetNames[4] = {"item", "decoration", "marker", "organic"};

// One line in the error log (written as text, never as a format).
void log_Line(const char* fmt, ...) {
  char line[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  util_ErrorLog(line);
}

// A path point that names no marker ends the path before it.
void clean_Path(MissionPath* path, int32_t index, int32_t markerCount, bool log) {
  // With 9 markers the valid points are 0 to 8, so a path 4, 9, 2 is cut at its second point and
  // keeps a count of 1; the valid 2 behind it is lost as well. The count must already be at most
  // MISSION_PATH_POINTS, which parse_World checks and mission_SetPath enforces.
  for (int32_t i = 0; i < path->count; ++i) {
    if (path->points[i] >= 0 && path->points[i] < markerCount) continue;
    if (log) log_Line("Mission path %d: point %d is not a marker, the path ends before it", index, i);
    path->count = i;
    return;
  }
}

// A reference outside its table is cleared: the object is kept, out of the
// group, off the path, with weapon 0, neutral, without a map icon. Paths may
// be NULL (the first path point is then not looked at). One error-log line
// names the record and what was cleared.
void clean_Record(MissionRecord* r, int set, int32_t index, const MissionPath* paths, bool log) {
  // Collects the cleared field names, separated by commas. The longest list, "group, first path
  // point, weapon, team, map icon", takes 47 characters and fits; a new field must still leave
  // room.
  char what[96] = "";
  auto cleared = [&](const char* field) {
    size_t n = std::strlen(what);
    std::snprintf(what + n, sizeof what - n, "%s%s", n ? ", " : "", field);
  };
  if (r->group < 0 || r->group >= MISSION_GROUPS) {
    r->group = 0;
    cleared("group");
  }
  if (r->path < 0) {
    r->path = 0;
    cleared("path");
  } else if (paths && r->path != 0 && !is_ParamC(r->itemId) &&
             (r->pathPoint < 0 || r->pathPoint >= paths[int(r->path)].count)) {
    r->path = 0;
    cleared("first path point");
  }
  if (r->weapon < 0 || r->weapon >= MISSION_WEAPONS) {
    r->weapon = 0;
    cleared("weapon");
  }
  // The upper bound is inclusive, unlike the others here: 0 is neutral and the teams run from 1 to
  // MISSION_TEAMS.
  if (r->team < 0 || r->team > MISSION_TEAMS) {
    r->team = 0;
    cleared("team");
  }
  if (r->mapIcon < 0 || r->mapIcon >= MISSION_MAP_ICONS) {
    r->mapIcon = 0;
    cleared("map icon");
  }
  if (log && what[0]) log_Line("Mission %s record %d (object %u): bad %s cleared", kSetNames[set], index, r->serial, what);
}

// Checks the whole image and works out where each section starts, without touching the world.
// load_Image and the preview reader index the data by this layout with no further range checks, so
// a new section must be checked here. The layout is complete only when the result is Fault::None.
Fault parse_World(const uint8_t* d, size_t size, MissionHeader* h, MissionLayout* L, char* why, size_t whySize) {
  std::memset(L, 0, sizeof *L);
  Fault f = parse_Header(d, size, false, h, why, whySize);
  if (f != Fault::None) return f;
  const int32_t counts[4] = {h->itemCount, h->decorationCount, h->markerCount, h->organicCount};
  // Offsets are added up in 64 bits before the file size is looked at. Nothing behind the header
  // is read until the range check at the events section, which covers all the sections before it
  // too.
  uint64_t at = MISSION_HEADER_SIZE;
  for (int t = 0; t < 4; ++t) {
    if (counts[t] < 0) {
      say(why, whySize, "negative object count %d", counts[t]);
      return Fault::Bad;
    }
    // The limit is tested before the count is multiplied into an offset, and it also keeps
    // load_Image within the slots of the table.
    if (counts[t] > kTableSizes[t]) {
      say(why, whySize, kTooMany[t], counts[t], kTableSizes[t]);
      return Fault::Bad;
    }
    L->counts[t] = counts[t];
    L->records[t] = size_t(at);
    at += uint64_t(counts[t]) * MISSION_RECORD_SIZE;
  }
  L->paths = size_t(at);
  at += uint64_t(MISSION_PATHS) * MISSION_PATH_SIZE;
  L->groups = size_t(at);
  at += uint64_t(MISSION_GROUPS) * MISSION_GROUP_SIZE;
  L->names = size_t(at);
  at += uint64_t(MISSION_NAMES) * MISSION_NAME_RECORD_SIZE;
  L->events = size_t(at);
  if (!bytes_InRange(at, 12, size)) {
    say(why, whySize, "file ends before its events section");
    return Fault::Bad;
  }
  // The events section opens with three counts, then come all events, all triggers and all
  // actions, each block directly behind the one before.
  int32_t E = rd_s32le(d + at), T = rd_s32le(d + at + 4), A = rd_s32le(d + at + 8);
  if (E < 0 || T < 0 || A < 0) {
    say(why, whySize, "negative event, trigger or action count");
    return Fault::Bad;
  }
  at += 12;
  L->eventRecords = size_t(at);
  // Each count may be as large as an int32 allows, so the products are taken in 64 bits; in 32
  // bits a huge count could wrap to a small size and pass the range check.
  uint64_t need = uint64_t(E) * MISSION_EVENT_SIZE + uint64_t(T) * MISSION_TRIGGER_SIZE +
                  uint64_t(A) * MISSION_ACTION_SIZE;
  if (!bytes_InRange(at, need, size)) {
    say(why, whySize, "file ends inside its events section");
    return Fault::Bad;
  }
  L->eventCount = E;
  L->triggerCount = T;
  L->actionCount = A;
  L->triggerRecords = size_t(at + uint64_t(E) * MISSION_EVENT_SIZE);
  L->actionRecords = size_t(L->triggerRecords + uint64_t(T) * MISSION_TRIGGER_SIZE);
  L->end = size_t(at + need);

  // The point count drives the loop of clean_Path over a fixed array, so a count outside 0 to
  // MISSION_PATH_POINTS refuses the file instead of being cut.
  for (int p = 0; p < MISSION_PATHS; ++p) {
    int32_t count = rd_s32le(d + L->paths + size_t(p) * MISSION_PATH_SIZE + 4);
    if (count < 0 || count > MISSION_PATH_POINTS) {
      say(why, whySize, "path %d has %d points", p, count);
      return Fault::Bad;
    }
  }
  for (int32_t e = 0; e < E; ++e) {
    MissionEvent ev;
    mission_DecodeEvent(d + L->eventRecords + size_t(e) * MISSION_EVENT_SIZE, &ev);
    // The sums are 64-bit so that a first index near the int32 limit cannot wrap. With 10
    // triggers, first 8 and count 2 just fits, while count 3 reaches 11 and is refused. The
    // trigger count is decoded from an unsigned byte and needs no test for negative values; the
    // action count is signed and does.
    if (ev.firstTrigger < 0 || int64_t(ev.firstTrigger) + ev.triggerCount > T || ev.actionCount < 0 ||
        ev.firstAction < 0 || int64_t(ev.firstAction) + ev.actionCount > A) {
      say(why, whySize, "event %d has bad trigger or action ranges", e);
      return Fault::Bad;
    }
  }
  return Fault::None;
}

// 16.16 helpers that hold their results within int32.
int32_t clamp32(int64_t v) { return textnum_Clamp32(v); }
// A percentage as 16.16: 50 gives 0x8000 and 150 gives 0x18000. A 0 in the record means unset and
// takes the default, so a true zero per cent cannot be expressed.
int32_t percent16(int32_t v, int32_t dflt) { return v ? clamp32(int64_t(v) * 65536 / 100) : dflt; }
// A full circle is 2 to the 32nd: 90 degrees gives 0x40000000 and -90 gives 0xC0000000. The shift
// is done unsigned so that negative angles wrap cleanly.
uint32_t degrees_ToAngle(int64_t d) {
  // (d × 65536 ÷ 360) × 65536 as a 32-bit binary angle (wrapping).
  int64_t q = d * 65536 / 360;
  return static_cast<uint32_t>(static_cast<uint64_t>(q) << 16);
}

// True when the object has no place in this kind of session. The player tests use the session's
// limit, not the number of players present. A minimum also removes the object from single player,
// whereas a maximum has no effect there.
bool filtered_Out(const MissionRecord& r, const ItemDef* def) {
  const GameSession& s = g_session;
  bool multi = s.multiplayer != 0;
  // The session's limit already holds a dedicated server's own slot.
  int32_t limit = s.maxPlayers;
  if ((r.flags & MREC_MIN_PLAYERS) && (!multi || limit < r.minPlayers)) return true;
  if ((r.flags & MREC_MAX_PLAYERS) && multi && limit > r.maxPlayers) return true;
  if ((r.flags & MREC_SINGLE_ONLY) && multi) return true;
  if ((r.flags & MREC_MULTI_ONLY) && !multi) return true;
  // An item with the four-team attribute is decided by the next test alone and never reaches the
  // rule for teams 3 and 4. Other objects of those two teams are dropped unless the session has
  // four teams.
  bool fourTeams = s.numTeams == 4;
  if (def->attrib & ITEM_ATTR_4TEAM)
    return !(multi && (s.gameType == 2 || s.gameType == 4 || s.gameType == 8) && fourTeams);
  if ((r.team == 3 || r.team == 4) && !fourTeams) return true;
  return false;
}

// Turns the record's units into those of the AI. In most number fields a 0 means unset and picks a
// default. The object must already have its position and heading, since they are copied as its
// start, and the mission paths must be loaded.
void fill_Brain(AIBrain* b, const MissionRecord& r, const DCB* d, bool night) {
  struct FlagMap {
    uint32_t record, ai;
  };
  static const FlagMap kFlags[] = {
      {MREC_NO_TARGET_SEARCH, AI_F_NO_TARGET_SEARCH}, {MREC_HOLD_GROUND, AI_F_HOLD_GROUND},
      {MREC_DODGE_LEFT, AI_F_DODGE_LEFT},             {MREC_DODGE_RIGHT, AI_F_DODGE_RIGHT},
      {MREC_STAND_WHEN_ALERTED, AI_F_STAND_WHEN_ALERTED}, {MREC_PRONE_WHEN_ALERTED, AI_F_PRONE_WHEN_ALERTED},
      {MREC_SILENT, AI_F_SILENT},                     {MREC_ATTACKS_ALL, AI_F_ATTACKS_ALL},
      {MREC_MAY_CLIMB, AI_F_MAY_CLIMB},               {MREC_AVOIDS_WATER, AI_F_AVOIDS_WATER},
      {MREC_IGNORES_ALARMS, AI_F_IGNORES_ALARMS},
  };
  for (const FlagMap& f : kFlags)
    if (r.flags & f.record) b->flags |= f.ai;
  // The scale is the inverse of the accuracy: 50 gives 2.0, 100 gives 1.0 and 200 gives 0.5.
  b->aimScale = r.aimAccuracy ? clamp32((int64_t(100) << 16) / r.aimAccuracy) : 0x10000;
  b->engage = percent16(r.engageChance, 0x10000);
  // At night 0.15 is taken off a chance above 0.3, so 0.5 becomes 0.35 and the default 1.0 becomes
  // 0.85. Chances of 0.3 or less stay as they are, which keeps the result positive.
  if (night && b->engage > 0x4CCC) b->engage -= 0x2666;
  b->factor3 = percent16(r.factor3, 0x10000);
  b->closeRange = r.closeRange ? clamp32(int64_t(r.closeRange) * 65536) : 16 << 16;
  b->sightRange = r.sightRange ? clamp32(int64_t(r.sightRange) * 65536) : 1024 << 16;
  // Here a full circle is 65536: 90 degrees gives 16384, and the default is 180 degrees.
  b->viewAngle = r.viewAngle ? int32_t(int64_t(r.viewAngle) * 65536 / 360) : 0x8000;
  // The defaults equal record values of 5 for the three timers, 300 for forgetTime and 60 for
  // fireMemory, each times 62. The 16-bit fields cannot overflow in this product; fireMemory is
  // read as 32 bits and so is clamped.
  b->timerA = r.timerA ? r.timerA * 62 : 310;
  b->timerB = r.timerB ? r.timerB * 62 : 310;
  b->timerC = r.timerC ? r.timerC * 62 : 310;
  b->forgetTime = r.forgetTime ? r.forgetTime * 62 : 18600;
  b->fireMemory = r.fireMemory ? clamp32(int64_t(r.fireMemory) * 62) : 3720;
  b->alertState = r.alertState;
  b->weapon = r.weapon;
  b->spare = r.spare;
  // This angle has 256 steps to the circle; the default 32 is 45 degrees.
  b->dodgeAngle = r.dodgeAngle ? r.dodgeAngle * 256 / 360 : 32;
  // Marker parameter C shares the first point's byte: a point outside the
  // path leaves the object off the path.
  const MissionPath* path = mission_Path(r.path);
  if (r.path > 0 && path && r.pathPoint >= 0 && r.pathPoint < path->count) {
    b->pathMode = 1;
    b->path = r.path;
    b->pathPoint = r.pathPoint;
  }
  b->start[0] = d->x;
  b->start[1] = d->y;
  b->start[2] = d->z;
  b->startHeading = d->heading;
}

void set_Name(DCB* d, const char* text) { textnum_CopyField(d->name, DCB_NAME_SIZE, text); }

// Parses first and changes the world only when the whole image has passed. The header must be
// stored before the objects are made, because obj_InitFromRecord reads the night flag from it.
Fault load_Image(const uint8_t* data, size_t size, const StringTable* table, char* why, size_t whySize) {
  MissionHeader h;
  MissionLayout L;
  Fault f = parse_World(data, size, &h, &L, why, whySize);
  if (f != Fault::None) return f;
  g_mission.header = h;
  if (g_variantHook) g_variantHook(h.worldVariant);
  obj_SetSpawnLook(h.worldVariant, (h.flags & MISSION_F_NIGHT) ? 1 : 0);
  // Paths first: the AI records check their first path point against them.
  for (int p = 0; p < MISSION_PATHS; ++p) {
    mission_DecodePath(data + L.paths + size_t(p) * MISSION_PATH_SIZE, &g_mission.paths[p]);
    // The bound comes from the header because the marker table is not filled yet at this point.
    clean_Path(&g_mission.paths[p], p, h.markerCount, true);
    // Tested after the cleaning, since that may have cut a longer path down to one point.
    if (g_mission.paths[p].count == 1) g_mission.paths[p].flags |= MISSION_PATH_ONE_WAY;
  }
  for (int t = 0; t < 4; ++t) {
    for (int32_t i = 0; i < L.counts[t]; ++i) {
      MissionRecord r;
      mission_DecodeRecord(data + L.records[t] + size_t(i) * MISSION_RECORD_SIZE, &r);
      clean_Record(&r, t, i, g_mission.paths, true);
      // The record number is also the slot number. A record that is filtered out leaves its slot
      // empty instead of moving the later ones up, so path points, which name markers by number,
      // still match.
      obj_InitFromRecord(dcb_At(kTables[t], i), r, table);
    }
    dcb_RaiseCount(kTables[t], L.counts[t]);
  }
  for (int g = 0; g < MISSION_GROUPS; ++g) {
    const uint8_t* q = data + L.groups + size_t(g) * MISSION_GROUP_SIZE;
    // The word at offset 4 is not taken over, and the group's speed keeps the zero left by
    // mission_ClearWorld until mission_SetGroupSpeed sets it.
    MissionGroup& gr = g_mission.groups[g];
    gr.fileWord0 = rd_u32le(q);
    gr.fileWord8 = rd_s32le(q + 8);
    gr.fileWord12 = rd_s32le(q + 12);
  }
  for (int n = 0; n < MISSION_NAMES; ++n)
    copy_Text(g_mission.names[n], data + L.names + size_t(n) * MISSION_NAME_RECORD_SIZE + 4, 16);
  // The copy starts at the three counts, not at the first event record, and ends with the last
  // action; bytes behind that are dropped.
  g_eventSection.assign(data + L.events, data + L.end);
  g_mission.events = L.eventCount;
  g_mission.triggers = L.triggerCount;
  g_mission.actions = L.actionCount;
  return Fault::None;
}

// Reads a whole file: through the file layer, or as a loose file.
bool read_File(const char* path, bool plain, std::vector<uint8_t>* out) {
  if (!path || !path[0]) return false;
  if (plain) {
    if (file_OpenOnDisk(path) < 0) return false;
    int64_t size = file_SeekOnDisk(0, SEEK_END);
    // The size is checked before the buffer is allocated, and the position must go back to the
    // start because finding the size moved it to the end.
    bool ok = size >= 0 && size <= kMaxFileSize && file_SeekOnDisk(0, SEEK_SET) == 0;
    if (ok) {
      out->resize(size_t(size));
      ok = file_ReadOnDisk(out->data(), size) == size;
    }
    file_CloseOnDisk();
    return ok;
  }
  if (!file_Exists(path)) return false;
  int64_t size = file_FileSizeEx(path);
  if (size < 0 || size > kMaxFileSize || file_OpenEx(path) == -1) return false;
  out->resize(size_t(size));
  // A short read counts as failure, but the file is still closed. The buffer may then hold partial
  // data, so callers must go by the result.
  bool ok = file_Read(out->data(), size) == size;
  file_Close();
  return ok;
}

bool read_HeaderBytes(const char* path, bool plain, uint8_t* out) {
  if (!path || !path[0]) return false;
  if (plain) {
    if (file_OpenOnDisk(path) < 0) return false;
    bool ok = file_ReadOnDisk(out, MISSION_HEADER_SIZE) == MISSION_HEADER_SIZE;
    file_CloseOnDisk();
    return ok;
  }
  // Disk-first lookup is switched off for this read only and restored whether or not the file was
  // found. read_File leaves the setting as it is.
  int old = file_SetDiskFirst(0);
  bool ok = false;
  if (file_Exists(path) && file_OpenEx(path) != -1) {
    ok = file_Read(out, MISSION_HEADER_SIZE) == MISSION_HEADER_SIZE;
    file_Close();
  }
  file_SetDiskFirst(old);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- the pure layer

bool mission_ParseHeader(const uint8_t* data, size_t size, bool exact, MissionHeader* out, char* why,
                         size_t whySize) {
  MissionHeader scratch;
  return parse_Header(data, size, exact, out ? out : &scratch, why, whySize) == Fault::None;
}

// Checks an image without loading it; header and layout may each be null when the caller only
// wants the verdict.
bool mission_Parse(const uint8_t* data, size_t size, MissionHeader* header, MissionLayout* layout, char* why,
                   size_t whySize) {
  MissionHeader h;
  MissionLayout l;
  return parse_World(data, size, header ? header : &h, layout ? layout : &l, why, whySize) == Fault::None;
}

// Plain decoding of MISSION_RECORD_SIZE bytes with no checks; clean_Record has to follow before
// group, team, weapon or map icon is used.
void mission_DecodeRecord(const uint8_t* p, MissionRecord* r) {
  r->itemId = rd_u32le(p + 0x00);
  r->nameNumber = rd_u32le(p + 0x04);
  r->serial = rd_u32le(p + 0x08);
  r->flags = rd_u32le(p + 0x0C);
  r->x = rd_s32le(p + 0x10);
  r->y = rd_s32le(p + 0x14);
  r->z = rd_s32le(p + 0x18);
  r->paramA = rd_s32le(p + 0x1C);
  r->aimAccuracy = rd_s32le(p + 0x20);
  r->engageChance = rd_s32le(p + 0x24);
  r->factor3 = rd_s32le(p + 0x28);
  r->closeRange = rd_s32le(p + 0x2C);
  r->sightRange = rd_s32le(p + 0x30);
  r->heading = rd_s16le(p + 0x34);
  r->pitch = rd_s16le(p + 0x36);
  r->viewAngle = rd_s16le(p + 0x38);
  r->timerA = rd_s16le(p + 0x3A);
  r->timerB = rd_s16le(p + 0x3C);
  r->timerC = rd_s16le(p + 0x3E);
  r->forgetTime = rd_s16le(p + 0x40);
  r->alertState = p[0x42];
  // The small fields are signed, so a byte of 0xFF becomes -1 and is caught by the tests for
  // negative values in clean_Record.
  r->team = int8_t(p[0x43]);
  r->maxPlayers = int8_t(p[0x44]);
  r->minPlayers = int8_t(p[0x45]);
  r->weapon = int8_t(p[0x46]);
  r->spare = int8_t(p[0x47]);
  r->group = int8_t(p[0x48]);
  r->path = int8_t(p[0x49]);
  r->pathPoint = int8_t(p[0x4A]);
  r->dodgeAngle = int8_t(p[0x4B]);
  r->mapIcon = int8_t(p[0x4C]);
  r->fireMemory = rd_s32le(p + 0x54);
  r->paramB = rd_u32le(p + 0x58);
}

// Copies all point slots, including those behind the count; only the first count entries have a
// meaning.
void mission_DecodePath(const uint8_t* p, MissionPath* out) {
  out->flags = rd_u32le(p);
  out->count = rd_s32le(p + 4);
  for (int i = 0; i < MISSION_PATH_POINTS; ++i) out->points[i] = rd_s32le(p + 8 + 4 * i);
}

void mission_DecodeEvent(const uint8_t* p, MissionEvent* e) {
  e->flags = p[0];
  e->firstTrigger = rd_s32le(p + 4);
  e->firstAction = rd_s32le(p + 8);
  e->rearmDelay = rd_s16le(p + 14);
  e->delay = rd_s16le(p + 18);
  e->triggerCount = p[21];
  e->actionCount = int8_t(p[22]);
}

void mission_DecodeTrigger(const uint8_t* p, MissionTrigger* t) {
  t->flags = rd_u32le(p);
  t->type = rd_s32le(p + 4);
  t->subtype = rd_s32le(p + 8);
  t->a = rd_s32le(p + 12);
  t->b = rd_s32le(p + 16);
  t->c = rd_s32le(p + 20);
}

void mission_DecodeAction(const uint8_t* p, MissionAction* a) {
  a->type = rd_s32le(p + 4);
  a->valueType = rd_s32le(p + 8);
  a->a = rd_s32le(p + 12);
  a->b = rd_s32le(p + 16);
  for (int i = 0; i < 3; ++i) a->more[i] = rd_s32le(p + 20 + 4 * i);
}

// ---------------------------------------------------------------- the world

void mission_SetVariantHook(MissionVariantHook hook) { g_variantHook = hook; }

void mission_ClearWorld() {
  dcb_ResetWorld();
  evt_Clear();
  std::memset(&g_mission, 0, sizeof g_mission);
  g_eventSection.clear();
  std::snprintf(g_mission.header.name, sizeof g_mission.header.name, "%s", "No Name Loaded");
}

// Fills one slot from a cleaned record. The slot is cleared before anything is decided, so a null
// result for an unknown or filtered item leaves it free. Without a string table the object simply
// gets no name.
DCB* obj_InitFromRecord(DCB* d, const MissionRecord& r, const StringTable* table) {
  if (!d) return nullptr;
  dcb_ClearSlot(d);
  int32_t index = item_FindById(int32_t(r.itemId));
  ItemDef* def = item_Get(index);
  // Item index 0 would read as a free slot; an id without a definition is left out.
  if (!def || index == 0) return nullptr;
  if (filtered_Out(r, def)) return nullptr;
  d->x = r.x;
  d->y = r.y;
  d->z = r.z;
  // File headings run the other way round from world angles and start a quarter turn off: heading
  // 0 becomes 90 degrees and heading 90 becomes 0.
  d->heading = degrees_ToAngle(90 - int64_t(r.heading));
  d->pitch = degrees_ToAngle(r.pitch);
  d->team = r.team;
  d->group = r.group;
  d->serial = r.serial;
  d->mapIcon = r.mapIcon;
  d->itemIndex = index;
  d->def = def;
  d->model = def->model;
  d->heldItem = -1;
  d->leader = d->carried = d->trainLink = d->owner = d->support = OBJREF_NONE;
  d->think = def->think;
  d->move = def->move;
  // Hit points are held to the 16-bit range of health: 40000 becomes 32767 instead of wrapping to
  // a negative value.
  d->health = int16_t(def->hp[0] > INT16_MAX ? INT16_MAX : def->hp[0] < INT16_MIN ? INT16_MIN : def->hp[0]);
  d->countdown = dcb_NextFirstThink();
  if (r.nameNumber && table) {
    char key[24];
    std::snprintf(key, sizeof key, "STRNAME%03u", r.nameNumber);
    set_Name(d, strtbl_Text(table, "PeopleNames", key));
  }
  if (def->attrib & ITEM_ATTR_AIDATA) {
    AIBrain* b = ai_AllocBrain(d);  // none left: the object goes without AI
    if (b) fill_Brain(b, r, d, (g_mission.header.flags & MISSION_F_NIGHT) != 0);
  }
  if (r.itemId == MISSION_ITEM_WAYPOINT || r.itemId == MISSION_ITEM_HILL) {
    int32_t dflt = r.itemId == MISSION_ITEM_WAYPOINT ? 0x8000 : 0x10000;
    // For these two items speed carries parameter A as 16.16, so 3 gives 3.0; unset gives 0.5 for
    // a waypoint and 1.0 for a hill. Parameter B is the sequence number and, for a waypoint, also
    // picks its name, which replaces one set from nameNumber.
    d->speed = r.paramA ? clamp32(int64_t(r.paramA) * 65536) : dflt;
    d->sequence = int32_t(r.paramB);
    if (r.itemId == MISSION_ITEM_WAYPOINT && table) {
      char key[24];
      std::snprintf(key, sizeof key, "STRWPNAME%03u", r.paramB);
      set_Name(d, strtbl_Text(table, "WPNames", key));
    }
  } else if (is_ParamC(r.itemId)) {
    // Stored as the plain number, not scaled to 16.16 as parameter A is.
    d->speed = r.pathPoint;
  }
  return d;
}

// The old world is gone even when the new one is refused: the result is then 0 and an empty world
// named "No Name Loaded".
int mission_LoadWorldMemory(const uint8_t* data, size_t size, const StringTable* table) {
  mission_ClearWorld();
  char why[160];
  Fault f = load_Image(data, size, table, why, sizeof why);
  if (f == Fault::None) {
    evt_Load();  // over the checked section, with the markers in place
    return 1;
  }
  if (f == Fault::Bad) {
    char text[200];
    if (std::strncmp(why, "Too many", 8) == 0)
      std::snprintf(text, sizeof text, "%s", why);
    else
      std::snprintf(text, sizeof text, "Bad mission file: %s", why);
    plat_MessageBox("Error", text, MB_OK | MB_ICONERROR);
  }
  mission_ClearWorld();
  return 0;
}

int mission_LoadWorld(const char* path, const StringTable* table, int plain) {
  std::vector<uint8_t> image;
  if (!read_File(path, plain != 0, &image)) {
    mission_ClearWorld();
    return 0;
  }
  return mission_LoadWorldMemory(image.data(), image.size(), table);
}

// Replaces one path at run time under the rules of loading. The count is limited before clean_Path
// loops over it, and points are checked against the marker table as it is now. A bad index is
// ignored.
void mission_SetPath(int32_t index, const MissionPath& path) {
  if (index < 0 || index >= MISSION_PATHS) return;
  MissionPath p = path;
  if (p.count < 0) p.count = 0;
  if (p.count > MISSION_PATH_POINTS) p.count = MISSION_PATH_POINTS;
  clean_Path(&p, index, dcb_TableSize(DCB_MARKERS), false);
  if (p.count == 1) p.flags |= MISSION_PATH_ONE_WAY;
  g_mission.paths[index] = p;
}

void mission_ResetGroups() { std::memset(g_mission.groups, 0, sizeof g_mission.groups); }

const MissionHeader* mission_Header() { return &g_mission.header; }
const MissionPath* mission_Path(int32_t i) { return i >= 0 && i < MISSION_PATHS ? &g_mission.paths[i] : nullptr; }
MissionGroup* mission_Group(int32_t i) { return i >= 0 && i < MISSION_GROUPS ? &g_mission.groups[i] : nullptr; }
const char* mission_Name(int32_t i) { return i >= 0 && i < MISSION_NAMES ? g_mission.names[i] : ""; }

void mission_EventCounts(int32_t* events, int32_t* triggers, int32_t* actions) {
  if (events) *events = g_mission.events;
  if (triggers) *triggers = g_mission.triggers;
  if (actions) *actions = g_mission.actions;
}

// Null when no events section is held. The pointer lasts only until the next load or clear, which
// changes the vector.
const uint8_t* mission_EventSection(size_t* size) {
  if (size) *size = g_eventSection.size();
  return g_eventSection.empty() ? nullptr : g_eventSection.data();
}

// Multiplies by 1000/3600 in 16.16, the factor from km/h to m/s: 60 gives 1092266, about 16.67.
// Only the low 21 bits of the value count, so a negative input is read as a large positive one,
// and results too big for int32 are clamped.
int32_t mission_GroupSpeedFor(int32_t value) {
  int64_t v = int64_t(uint32_t(value) & 0x1FFFFFu);
  return clamp32(((v * 256000 / 60) * 256) / 60);
}

void mission_SetGroupSpeed(int32_t group, int32_t value) {
  MissionGroup* g = mission_Group(group);
  if (g) g->speed = mission_GroupSpeedFor(value);
}

// ---------------------------------------------------------------- the menus

namespace {

// Unlike loading a world, this accepts only the exact version, so the menus may refuse a newer
// file that would load. On failure the output is zeroed here, because a failed read never reaches
// the parser.
int readHeader(const char* path, bool plain, MissionHeader* out) {
  uint8_t bytes[MISSION_HEADER_SIZE];
  MissionHeader scratch;
  if (!out) out = &scratch;
  if (!read_HeaderBytes(path, plain, bytes) || !mission_ParseHeader(bytes, sizeof bytes, true, out, nullptr, 0)) {
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  return 1;
}

}  // namespace

int mission_ReadHeader(const char* path, MissionHeader* out) { return readHeader(path, false, out); }

int mission_ReadHeaderPlain(const char* path, MissionHeader* out) { return readHeader(path, true, out); }

// Runs the full check, so a file with a damaged events section gives no points at all. specialX
// and specialY are written only when a special point is found; the caller must set them
// beforehand.
int mission_PreviewPointsMemory(const uint8_t* data, size_t size, MissionPreviewPoint* points, int max,
                                int32_t* specialX, int32_t* specialY) {
  MissionHeader h;
  MissionLayout L;
  if (parse_World(data, size, &h, &L, nullptr, 0) != Fault::None) return 0;
  int n = 0;
  bool special = false;
  for (int t = 0; t < 4; ++t) {
    for (int32_t i = 0; i < L.counts[t]; ++i) {
      MissionRecord r;
      mission_DecodeRecord(data + L.records[t] + size_t(i) * MISSION_RECORD_SIZE, &r);
      clean_Record(&r, t, i, nullptr, false);
      // One map cell is 4.0 world units with the origin at 512, 512, and rows count against y: x =
      // 100.0 gives column 537 and y = 100.0 gives row 487. The results are not limited to the
      // picture.
      int32_t col = (r.x >> 18) + 512, row = 512 - (r.y >> 18);
      if (t == 2 && r.itemId == MISSION_ITEM_SPECIAL_POINT && !special) {
        special = true;
        if (specialX) *specialX = col;
        if (specialY) *specialY = row;
      }
      if (r.mapIcon == 0 || (r.flags & (MREC_MIN_PLAYERS | MREC_SINGLE_ONLY))) continue;
      // The loop goes on when the array is full or null, because the special point may still come
      // in a later record.
      if (!points || n >= max) continue;
      points[n++] = {r.mapIcon, col, row, r.team};
    }
  }
  return n;
}

int mission_ReadPreviewPoints(const char* path, MissionPreviewPoint* points, int max, int32_t* specialX,
                              int32_t* specialY) {
  std::vector<uint8_t> image;
  if (!read_File(path, false, &image)) return 0;
  return mission_PreviewPointsMemory(image.data(), image.size(), points, max, specialX, specialY);
}
