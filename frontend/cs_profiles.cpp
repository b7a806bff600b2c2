// Operative profiles: the default profile and bindings, the picture tables,
// reading and writing "br2plyrs.sav", and recording a finished mission.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/session.h"
#include "core/util.h"
#include "frontend/cs.h"
#include "frontend/mnu.h"
#include "platform/plat.h"

// Keeps five operative records in memory as raw file bytes, so loading and saving copy whole
// records and fields are reached by offset through cs_Get and cs_Set. cs_LoadProfiles fills them
// from the file or with defaults and picks the current slot; cs_SaveProfiles writes them back, and
// does nothing before a load. Loading does not make a profile current for callers: until
// cs_state.chosen is set, cs_CurrentProfile returns null. A finished mission is added to the
// current record and saved at once.
CsState cs_state;
int32_t cs_campaignMission = -1;

// Position is the file format: entry i fills binding i of a record, so reordering would give saved
// keys to other commands. Just key and mouse are stored, not the command names. Entries from 48,
// "PrintScreen", onward are also what cs_ReadProfilesImage puts into images older than version 12.
const CsBinding cs_defaultBindings[CS_BINDINGS] = {
    {"slide_left", nullptr, 37, 0},   {"slide_right", nullptr, 39, 0},   {"move_forward", nullptr, 38, 0},
    {"move_back", nullptr, 40, 0},    {"Prone", nullptr, 34, 3},         {"Crouch", nullptr, 35, 0},
    {"Stand", nullptr, 46, 0},        {"move_jump", nullptr, 32, 0},     {"attack_1", "attack_2", 17, 1},
    {"scope", nullptr, 83, 2},        {"NoRun", nullptr, 16, 0},         {"cycle", nullptr, 8, 0},
    {"Binoculars", nullptr, 66, 0},   {"weapon1", nullptr, 49, 0},       {"weapon2", nullptr, 50, 0},
    {"weapon3", nullptr, 51, 0},      {"weapon4", nullptr, 52, 0},       {"weapon5", nullptr, 53, 0},
    {"weapon6", nullptr, 54, 0},      {"weapon7", nullptr, 55, 0},       {"weapon8", nullptr, 56, 0},
    {"weapon9", nullptr, 57, 0},      {"weapon0", nullptr, 48, 0},       {"zoomin", nullptr, 187, 0},
    {"zoomout", nullptr, 189, 0},     {"talk", nullptr, 84, 0},          {"stalk", nullptr, 89, 0},
    {"NextWaypoint", nullptr, 87, 0}, {"AudioMacros", nullptr, 65, 0},   {"resolution", nullptr, 86, 0},
    {"Drop", nullptr, 68, 0},         {"magazine", nullptr, 77, 0},      {"look_up", nullptr, 80, 0},
    {"look_down", nullptr, 190, 0},   {"turn_right", nullptr, 186, 0},   {"turn_left", nullptr, 76, 0},
    {"tab", nullptr, 9, 0},           {"briefing", nullptr, 79, 0},      {"OldMessages", nullptr, 82, 0},
    {"ShowFriendly", nullptr, 70, 0}, {"MissionGoals", nullptr, 71, 0},  {"BigMap", nullptr, 67, 0},
    {"Turbo", nullptr, 72, 0},        {"NextFlag", nullptr, 81, 0},      {"PrevWaypoint", nullptr, 36, 0},
    {"scopeinc", nullptr, 88, 0},     {"scopedec", nullptr, 90, 0},      {"NVG", nullptr, 78, 0},
    {"PrintScreen", nullptr, 73, 0},  {"VonSLT", nullptr, 111, 0},       {"VonDLT", nullptr, 106, 0},
    {"VonDisplay", nullptr, 109, 0},  {"VonUSP", nullptr, 107, 0},       {"VonRVU", nullptr, 97, 0},
    {"VonRVD", nullptr, 99, 0},       {"VonMCT", nullptr, 96, 0},        {"VonBT", nullptr, 110, 0},
    {"VonSBX", nullptr, 220, 0},
};

// A profile stores the position in this table, not the number field. The two differ: position 0
// has number 1, and the last, position 14, has number 0.
const CsPicture cs_faces[CS_FACES] = {
    {"IMAGEFACE01", "face01.tga", 1},   {"IMAGEFACE02", "face02.tga", 2},   {"IMAGEFACE03", "face03.tga", 3},
    {"IMAGEFACE04", "face04.tga", 4},   {"IMAGEFACE05", "face05.tga", 5},   {"IMAGEFACE06", "face06.tga", 6},
    {"IMAGEFACE07", "face07.tga", 7},   {"IMAGEFACE08", "face08.tga", 8},   {"IMAGEFACE09", "face09.tga", 9},
    {"IMAGEFACE10", "face10.tga", 10},  {"IMAGEFACE11", "female01.tga", 11}, {"IMAGEFACE12", "female02.tga", 12},
    {"IMAGEFACE13", "female03.tga", 13}, {"IMAGEFACE14", "female04.tga", 14}, {"IMAGEFACE15", "female05.tga", 0},
};

// Stored by position like the faces; position 28 has number 0.
const CsPicture cs_flags[CS_FLAGS] = {
    {"IMAGEFLAG01", "austral.tga", 1},   {"IMAGEFLAG02", "austria.tga", 2},   {"IMAGEFLAG03", "brazil.tga", 3},
    {"IMAGEFLAG04", "canada.tga", 4},    {"IMAGEFLAG05", "china.tga", 5},     {"IMAGEFLAG06", "cuba.tga", 6},
    {"IMAGEFLAG07", "denmark.tga", 7},   {"IMAGEFLAG08", "egypt.tga", 8},     {"IMAGEFLAG09", "finland.tga", 9},
    {"IMAGEFLAG10", "france.tga", 10},   {"IMAGEFLAG11", "germany.tga", 11},  {"IMAGEFLAG12", "ireland.tga", 12},
    {"IMAGEFLAG13", "israel.tga", 13},   {"IMAGEFLAG14", "italy.tga", 14},    {"IMAGEFLAG15", "japan.tga", 15},
    {"IMAGEFLAG16", "kenya.tga", 16},    {"IMAGEFLAG17", "mexico.tga", 17},   {"IMAGEFLAG18", "newzeal.tga", 18},
    {"IMAGEFLAG19", "norway.tga", 19},   {"IMAGEFLAG20", "philippi.tga", 20}, {"IMAGEFLAG21", "russianf.tga", 21},
    {"IMAGEFLAG22", "safrica.tga", 22},  {"IMAGEFLAG23", "skorea.tga", 23},   {"IMAGEFLAG24", "spain.tga", 24},
    {"IMAGEFLAG25", "sweden.tga", 25},   {"IMAGEFLAG26", "taiwan.tga", 26},   {"IMAGEFLAG27", "uk.tga", 27},
    {"IMAGEFLAG28", "un.tga", 28},       {"IMAGEFLAG29", "us.tga", 0},
};

namespace {

// In slot order: sidearm, primary, secondary, accessory, grenade. Used for new profiles and as the
// replacement for a gear index out of range.
constexpr int32_t kDefaultGear[5] = {5, 10, 21, 1, 26};

void setBinding(uint8_t* p, int i) {
  // Twelve bytes each: key, mouse, and a third value set to 0. Binding 8, "attack_1", starts at
  // 736 + 96 = 832.
  uint8_t* b = p + CS_OFS_BINDINGS + 12 * i;
  wr_s32le(b, cs_defaultBindings[i].key);
  wr_s32le(b + 4, cs_defaultBindings[i].mouse);
  wr_s32le(b + 8, 0);
}

// A text field without a terminator is cut at its last byte.
void terminate(uint8_t* field, int size) {
  if (!std::memchr(field, 0, size_t(size))) field[size - 1] = 0;
}

// Both bounds are inclusive.
void mendField(uint8_t* p, int offset, int lo, int hi, int32_t fallback) {
  const int32_t v = cs_Get(p, offset);
  if (v < lo || v > hi) cs_Set(p, offset, fallback);
}

// Makes a record read from disk usable as an index source: face and flag select table rows, the
// campaign one of 16 progress masks, gear one of 39 choices. Texts are terminated first so that
// string functions stop inside their fields.
void mendProfile(uint8_t* p) {
  terminate(p + CS_OFS_NAME, 16);
  for (int i = 0; i < 10; ++i) terminate(p + CS_OFS_CHAT + 40 * i, 40);
  mendField(p, CS_OFS_FACE, 0, CS_FACES - 1, 0);
  mendField(p, CS_OFS_FLAG, 0, CS_FLAGS - 1, 0);
  mendField(p, CS_OFS_CAMPAIGN, 0, 15, 0);
  for (int i = 0; i < 5; ++i) mendField(p, CS_OFS_GEAR + 4 * i, 0, CS_GEAR_CHOICES - 1, kDefaultGear[i]);
}

bool resolve(const char* name, char* out, size_t size) { return plat_ResolvePath(name, out, size); }

}  // namespace

int32_t cs_Get(const uint8_t* p, int offset) { return rd_s32le(p + offset); }
void cs_Set(uint8_t* p, int offset, int32_t value) { wr_s32le(p + offset, value); }

// With chosen and loaded zeroed, no profile is current and cs_SaveProfiles writes nothing until
// the next load.
void cs_Reset() {
  std::memset(&cs_state, 0, sizeof cs_state);
  cs_campaignMission = -1;
}

void cs_DefaultProfile(uint8_t* p) {
  // The zeroed name marks the slot as unused for cs_LoadProfiles. Missions done, progress and
  // statistics start at 0 as well.
  std::memset(p, 0, CS_PROFILE_SIZE);
  for (int i = 0; i < CS_BINDINGS; ++i) setBinding(p, i);
  cs_Set(p, CS_OFS_MOUSE_SENS, 128);
  cs_Set(p, CS_OFS_MOUSE_AXIS, 0);
  cs_Set(p, CS_OFS_EFFECTS_VOL, 255);
  cs_Set(p, CS_OFS_MUSIC_LEVEL, 255);
  cs_Set(p, CS_OFS_DIALOGUE_VOL, 200);
  cs_Set(p, CS_OFS_VOICE_DUPLEX, 1);
  cs_Set(p, CS_OFS_VOICE_GAIN, 127);
  for (int i = 0; i < 5; ++i) cs_Set(p, CS_OFS_GEAR + 4 * i, kDefaultGear[i]);
}

CsReadResult cs_ReadProfilesImage(const uint8_t* data, size_t size) {
  // The size test comes first, so the magic and version are not read from a shorter buffer.
  const bool header = data && size >= 8 && std::memcmp(data, "FPBC", 4) == 0;
  const uint32_t version = header ? rd_u32le(data + 4) : 0;
  // Rejection is all or nothing: one short record at the end resets all five profiles.
  if (!header || version < 10 || version > 12 || size < size_t(CS_FILE_SIZE)) {
    for (auto& p : cs_state.profiles) cs_DefaultProfile(p);
    return CS_READ_BAD;
  }
  for (int s = 0; s < CS_PROFILES; ++s) {
    uint8_t* p = cs_state.profiles[s];
    std::memcpy(p, data + 8 + size_t(s) * CS_PROFILE_SIZE, CS_PROFILE_SIZE);
    // Upgrades add up: version 10 gets the voice settings and the bindings from 48 on, version 11
    // just the bindings, version 12 neither.
    if (version == 10) {
      cs_Set(p, CS_OFS_VOICE_DUPLEX, 1);
      cs_Set(p, CS_OFS_VOICE_GAIN, 127);
    }
    if (version < 12)
      for (int i = 48; i < CS_BINDINGS; ++i) setBinding(p, i);
    // Runs after the upgrade, on records of every accepted version.
    mendProfile(p);
  }
  return CS_READ_OK;
}

// The caller provides CS_FILE_SIZE bytes. After the 8-byte header, slot s starts at 8 + s * 1768,
// so slot 1 is at 1776. The version written is the current one, whatever was read.
void cs_BuildProfilesImage(uint8_t* out) {
  std::memcpy(out, "FPBC", 4);
  wr_u32le(out + 4, CS_FILE_VERSION);
  for (int s = 0; s < CS_PROFILES; ++s)
    std::memcpy(out + 8 + size_t(s) * CS_PROFILE_SIZE, cs_state.profiles[s], CS_PROFILE_SIZE);
}

void cs_LoadProfiles() {
  char path[1024];
  CsReadResult r = CS_READ_MISSING;
  if (resolve(CS_FILE_NAME, path, sizeof path)) {
    if (std::FILE* f = plat_OpenRegularFile(path, "rb")) {
      // One byte more than a full file tells a longer file from an exact one.
      static uint8_t buf[CS_FILE_SIZE + 1];
      const size_t n = std::fread(buf, 1, sizeof buf, f);
      std::fclose(f);
      r = cs_ReadProfilesImage(buf, n);
    }
  }
  if (r == CS_READ_MISSING)
    for (auto& p : cs_state.profiles) cs_DefaultProfile(p);
  if (r == CS_READ_BAD) {
    // Remembered for cs_SaveProfiles, which moves the unreadable file away before writing a new
    // one.
    cs_state.keepAside = 1;
    if (!cs_state.toldBad) {
      cs_state.toldBad = 1;
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s could not be read; the operatives start afresh and the old file is kept as %s.",
                    CS_FILE_NAME, CS_BAD_FILE_NAME);
      plat_MessageBox("Operatives", text, 0);
    }
  }
  cs_state.loaded = 1;
  cs_state.current = 0;
  for (int s = 0; s < CS_PROFILES; ++s)
    if (cs_state.profiles[s][CS_OFS_NAME]) {
      cs_state.current = s;
      return;
    }
  // Reached when no slot has a name. Slot 0 is reset completely, and since at most 15 characters
  // are copied into a zeroed 16-byte field, the name stays terminated.
  uint8_t* p = cs_state.profiles[0];
  cs_DefaultProfile(p);
  const char* name = MNU_GETTEXT(mnu_MenuTable(), "Menu", "CS_DEFAULTNAME");
  std::strncpy(reinterpret_cast<char*>(p + CS_OFS_NAME), name, CS_NAME_MAX);
}

int cs_SaveProfiles() {
  if (!cs_state.loaded) return 1;  // nothing read, nothing to write over
  char path[1024];
  if (!resolve(CS_FILE_NAME, path, sizeof path)) {
    util_ReportSaveFailure(CS_FILE_NAME, "path too long");
    return 0;
  }
  if (cs_state.keepAside) {
    char bad[1024];
    // ENOENT means there is no old file to keep, so saving goes on. On another rename error
    // nothing is written and keepAside stays set, so the next save tries again.
    if (resolve(CS_BAD_FILE_NAME, bad, sizeof bad) && std::rename(path, bad) != 0 && errno != ENOENT) {
      util_ReportSaveFailure(CS_FILE_NAME, "the unreadable file could not be kept aside");
      return 0;
    }
    // Cleared so that later saves do not move the newly written file over the one kept aside.
    cs_state.keepAside = 0;
  }
  static uint8_t image[CS_FILE_SIZE];
  cs_BuildProfilesImage(image);
  // Mode 0600 lets only the file's owner read and write it.
  if (plat_WriteFileAtomic(path, image, sizeof image, 0600) != 0) {
    util_ReportSaveFailure(CS_FILE_NAME, std::strerror(errno));
    return 0;
  }
  return 1;
}

const uint8_t* cs_CurrentProfile() { return cs_CurrentProfileMutable(); }

uint8_t* cs_CurrentProfileMutable() {
  if (!cs_state.chosen || cs_state.current < 0 || cs_state.current >= CS_PROFILES) return nullptr;
  return cs_state.profiles[cs_state.current];
}

int cs_FaceNumber(int picture) { return picture >= 0 && picture < CS_FACES ? cs_faces[picture].number : 0; }

void settings_RecordMissionResult(const uint8_t* r, size_t size) {
  uint8_t* p = cs_CurrentProfileMutable();
  if (!p || !r || size < CS_RESULT_SIZE) return;
  const int32_t v0 = rd_s32le(r), v1 = rd_s32le(r + 4), entry = rd_s32le(r + 16);
  // Entries of 40 bytes from offset 48; one outside the record is skipped.
  const bool entryOk = entry >= 0 && 48 + int64_t(entry) * 40 + 12 <= int64_t(CS_RESULT_SIZE);
  int32_t kills = 0, deaths = 0;
  int32_t shots = 0;
  if (entryOk) {
    const uint8_t* e = r + 48 + size_t(entry) * 40;
    kills = rd_s32le(e);
    deaths = rd_s32le(e + 4);
    // The third value is a 16.16 fixed-point factor per kill: 229376 is 3.5, and with 4 kills
    // gives 917504 >> 16 = 14. No kills means no shots are added. The product is formed in 64 bits
    // to avoid overflow.
    shots = int32_t((int64_t(rd_s32le(e + 8)) * kills) >> 16);
  }
  // Adds as unsigned, so a full counter wraps instead of overflowing a signed value, which is
  // undefined.
  auto add = [&](int offset, int32_t v) { cs_Set(p, offset, int32_t(uint32_t(cs_Get(p, offset)) + uint32_t(v))); };
  if (g_session.multiplayer) {
    if (entryOk) {
      add(CS_OFS_MP_KILLS, kills);
      add(CS_OFS_MP_DEATHS, deaths);
      add(CS_OFS_MP_SHOTS, shots);
    }
    const int32_t t = g_session.gameType;
    // Counted even when the entry was skipped, since it rests on the two leading values alone.
    if ((t == 2 || t == 4 || t == 5) && v0 == v1) add(CS_OFS_MP_TEAMWINS, 1);
  } else if (v1 == 1) {
    const int32_t campaign = cs_Get(p, CS_OFS_CAMPAIGN);
    // The default of -1 fails this test, so a mission not started from the campaign screen sets no
    // done flag; its statistics still count.
    if (cs_campaignMission >= 0 && cs_campaignMission < CS_CAMPAIGN_MISSIONS) {
      cs_Set(p, CS_OFS_DONE + 4 * cs_campaignMission, 1);
      if (campaign >= 0 && campaign < 16) cs_Set(p, CS_OFS_PROGRESS + 4 * campaign, int32_t(g_session.campaignProgress));
    }
    if (entryOk) {
      add(CS_OFS_CA_KILLS, kills);
      add(CS_OFS_CA_DEATHS, deaths);
      add(CS_OFS_CA_SHOTS, shots);
    }
  }
  // From here on the steps apply to multiplayer and single missions alike, whatever v1 was.
  cs_Set(p, CS_OFS_PLAYER_VALUE, g_session.playerValue);
  const int32_t campaign = cs_Get(p, CS_OFS_CAMPAIGN);
  // The range test keeps the write inside the 16 masks: campaign 15 ends at 168 + 64 = 232, where
  // the chat texts begin.
  if (campaign >= 0 && campaign < 16) cs_Set(p, CS_OFS_PROGRESS + 4 * campaign, int32_t(g_session.campaignProgress));
  cs_SaveProfiles();
}
