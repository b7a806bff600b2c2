// Demo files: the header, the command records, recording and playback.
#include "world/demo.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/session.h"
#include "core/util.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "world/game.h"

namespace {

// A null handle means that side is off. Recording and playback are independent and can both be
// open: applyHeld then copies the played held records into the new file.
std::FILE* g_record = nullptr;
std::FILE* g_play = nullptr;
// One record of lookahead: a record has to be read before its tick is known, so it waits here
// until that tick comes. Valid only while g_haveNext is true.
DemoRecord g_next{};
bool g_haveNext = false;
// True also when the records run out, while g_play stays open until demo_ClosePlayback.
bool g_end = true;
uint32_t g_flags = 0;
// Held state by command id: g_heldPlay as the played records give it, g_heldRec as last written,
// so that only changes are recorded.
bool g_heldPlay[DEMO_COMMANDS];
bool g_heldRec[DEMO_COMMANDS];

// The session values a playback replaces, put back when it closes so that
// the settings file and the profile keep the user's own.
struct SavedSession {
  char playerName[SESSION_NAME_LEN];
  int32_t bodyType, secondBody;
  char missionFile[SESSION_MISSION_LEN];
  int32_t missionOnDisk;
  int32_t loadout[SESSION_LOADOUT];
  uint32_t campaignProgress;
  int32_t gpsIcon, spWindMode;
  uint32_t gameOptions;
  int32_t playerValue;
};
SavedSession g_saved{};
bool g_haveSaved = false;

// Copies each session field that demo_OpenPlayback overwrites. A field newly overwritten there
// must be added here and in restoreSession, or the demo's value stays in the session.
void saveSession() {
  SavedSession& s = g_saved;
  std::memcpy(s.playerName, g_session.playerName, sizeof s.playerName);
  s.bodyType = g_session.bodyType;
  s.secondBody = g_session.secondBody;
  std::memcpy(s.missionFile, g_session.missionFile, sizeof s.missionFile);
  s.missionOnDisk = g_session.missionOnDisk;
  std::memcpy(s.loadout, g_session.loadout, sizeof s.loadout);
  s.campaignProgress = g_session.campaignProgress;
  s.gpsIcon = g_session.gpsIcon;
  s.spWindMode = g_session.spWindMode;
  s.gameOptions = g_session.gameOptions;
  s.playerValue = g_session.playerValue;
  g_haveSaved = true;
}

// Acts once per save: the flag is cleared at the end, so closing without a playback, or closing
// twice, leaves the session alone.
void restoreSession() {
  if (!g_haveSaved) return;
  const SavedSession& s = g_saved;
  std::memcpy(g_session.playerName, s.playerName, sizeof s.playerName);
  g_session.bodyType = s.bodyType;
  g_session.secondBody = s.secondBody;
  std::memcpy(g_session.missionFile, s.missionFile, sizeof s.missionFile);
  g_session.missionOnDisk = s.missionOnDisk;
  std::memcpy(g_session.loadout, s.loadout, sizeof s.loadout);
  g_session.campaignProgress = s.campaignProgress;
  g_session.gpsIcon = s.gpsIcon;
  g_session.spWindMode = s.spWindMode;
  g_session.gameOptions = s.gameOptions;
  g_session.playerValue = s.playerValue;
  g_haveSaved = false;
}

// Terminated inside the field: the length, or -1.
int fieldLength(const uint8_t* p, int size) {
  // A field holding "Bob" and a zero gives 3, an empty one 0, and one filled to its last byte -1.
  for (int i = 0; i < size; i++)
    if (p[i] == 0) return i;
  return -1;
}

// Accepts a bare file name of 1 to 31 characters, with no separators, drive colon or "..". strstr
// needs a terminated text, which demo_DecodeHeader ensures by leaving the last byte of the field
// zero.
bool plainMissionName(const char* s, int len) {
  if (len <= 0 || len > DEMO_MISSION_MAX) return false;
  if (std::strstr(s, "..")) return false;
  for (int i = 0; i < len; i++) {
    // Unsigned, so that bytes from 128 up do not turn negative and fail the c < 32 test.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '/' || c == '\\' || c == ':' || c < 32 || c == 127) return false;
  }
  return true;
}

// Reads one whole record; false at the end or a short last record.
bool readRecord(DemoRecord* out) {
  uint8_t buf[DEMO_RECORD_SIZE];
  if (!g_play || std::fread(buf, 1, sizeof buf, g_play) != sizeof buf) return false;
  *out = demo_DecodeRecord(buf);
  return true;
}

// Refills the lookahead. When no whole record is left it marks the end but leaves the file open.
void advance() {
  g_haveNext = readRecord(&g_next);
  if (!g_haveNext) g_end = true;
}

// Every record goes out through here. It does nothing when no recording is open, so callers need
// not check first.
void writeRecord(uint32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3) {
  if (!g_record) return;
  uint8_t buf[DEMO_RECORD_SIZE];
  demo_EncodeRecord(DemoRecord{command, tick, p1, p2, p3}, buf);
  // Whole records only: a file cut by a crash plays to its last whole one.
  if (std::fwrite(buf, 1, sizeof buf, g_record) == sizeof buf) std::fflush(g_record);
}

void applyHeld(const DemoRecord& r) {
  // An id outside the table is not applied, as it would index past g_heldPlay, but the record is
  // still copied below.
  if (r.p1 >= 0 && r.p1 < DEMO_COMMANDS) g_heldPlay[r.p1] = r.p2 != 0;
  // Recording while playing keeps the held records as they were.
  writeRecord(r.command, r.tick, r.p1, r.p2, r.p3);
}

void reportBad(const char* name, const char* field) {
  // With the name cut at 300 characters the longest line is 6 + 300 + 18 + 11 = 335 characters, so
  // the field's name is not cut off.
  char line[400];
  std::snprintf(line, sizeof line, "Demo \"%.300s\" not played: bad %s", name, field);
  std::fprintf(stderr, "%s\n", line);
  util_ErrorLog(line);
}

// A command added here must leave the world alone, or the playback would drift from what was
// recorded.
constexpr int32_t kLiveCommands[] = {
    2,   // screenshot
    3,   // exit
    4,   // quit
    7,   // full screen
    8,   // resolution
    11,  // HUD colour
    14,  // crosshairs
    21,  // escape (its box's letters are the dialogue keys)
    27,  // HUD detail
};

}  // namespace

// Byte layout: name 0, face number 16, face bank 20, mission 24, loadout 60, flags 80, map icon
// 84, end 88. demo_DecodeHeader reads the same offsets, so the two must change together.
void demo_EncodeHeader(const DemoHeader& h, uint8_t out[DEMO_HEADER_SIZE]) {
  // The loops below stop one byte short of each text field, so this zero fill also supplies the
  // terminators.
  std::memset(out, 0, DEMO_HEADER_SIZE);
  for (int i = 0; i < DEMO_NAME_SIZE - 1 && h.playerName[i]; i++) out[i] = uint8_t(h.playerName[i]);
  wr_u32le(out + 16, uint32_t(h.faceNumber));
  wr_u32le(out + 20, uint32_t(h.faceBank));
  for (int i = 0; i < DEMO_MISSION_SIZE - 1 && h.mission[i]; i++) out[24 + i] = uint8_t(h.mission[i]);
  for (int i = 0; i < 5; i++) wr_u32le(out + 60 + 4 * i, uint32_t(h.loadout[i]));
  wr_u32le(out + 80, h.flags);
  wr_u32le(out + 84, uint32_t(h.mapIcon));
}

// Decodes everything first and judges it afterwards, so only a size error leaves the header
// zeroed. The text returned is a literal and needs no freeing.
const char* demo_DecodeHeader(const uint8_t* data, size_t size, DemoHeader* h) {
  std::memset(h, 0, sizeof *h);
  if (!data || size < size_t(DEMO_HEADER_SIZE)) return "size";
  const int nameLen = fieldLength(data, DEMO_NAME_SIZE);
  // The last byte is left out and stays zero, so the copy is terminated even when the field in the
  // file is not.
  std::memcpy(h->playerName, data, DEMO_NAME_SIZE - 1);
  h->faceNumber = rd_s32le(data + 16);
  h->faceBank = rd_s32le(data + 20);
  const int missionLen = fieldLength(data + 24, DEMO_MISSION_SIZE);
  std::memcpy(h->mission, data + 24, DEMO_MISSION_SIZE - 1);
  for (int i = 0; i < 5; i++) h->loadout[i] = rd_s32le(data + 60 + 4 * i);
  h->flags = rd_u32le(data + 80);
  h->mapIcon = rd_s32le(data + 84);
  if (nameLen < 0) return "player name";
  // Printable ASCII only. An empty name passes, whereas an empty mission is refused below.
  for (int i = 0; i < nameLen; i++)
    if (data[i] < 32 || data[i] > 126) return "player name";
  if (missionLen < 0 || !plainMissionName(h->mission, missionLen)) return "mission";
  if (h->faceNumber < 0 || h->faceNumber > DEMO_BODY_MAX) return "face number";
  if (h->faceBank < 0 || h->faceBank > 1) return "face bank";
  for (int i = 0; i < 5; i++)
    if (h->loadout[i] < 0 || h->loadout[i] >= DEMO_LOADOUT_CHOICES) return "loadout";
  if (h->mapIcon < 0 || h->mapIcon > DEMO_MAP_ICON_MAX) return "map icon";
  return nullptr;
}

// The casts keep the bits of negative values, and demo_DecodeRecord brings them back unchanged.
void demo_EncodeRecord(const DemoRecord& r, uint8_t out[DEMO_RECORD_SIZE]) {
  wr_u32le(out, r.command);
  wr_u32le(out + 4, uint32_t(r.tick));
  wr_u32le(out + 8, uint32_t(r.p1));
  wr_u32le(out + 12, uint32_t(r.p2));
  wr_u32le(out + 16, uint32_t(r.p3));
}

DemoRecord demo_DecodeRecord(const uint8_t in[DEMO_RECORD_SIZE]) {
  return DemoRecord{rd_u32le(in), rd_s32le(in + 4), rd_s32le(in + 8), rd_s32le(in + 12), rd_s32le(in + 16)};
}

// 0x80000003 is command 3 with Shift and passes; 512 is the first id refused.
bool demo_RecordValid(const DemoRecord& r) { return (r.command & ~DEMO_REVERSE) < uint32_t(DEMO_COMMANDS); }

void demo_FileName(int n, char out[16]) { std::snprintf(out, 16, "brrec%03d.brr", n % DEMO_MAX_FILES); }

// The state is set to "ended" before anything can fail, and the session is touched only after the
// header has passed, so a failed open changes no session value.
int demo_OpenPlayback(const char* name) {
  if (g_play) {
    std::fclose(g_play);
    g_play = nullptr;
  }
  g_end = true;
  g_haveNext = false;
  if (!name || !*name) return 0;
  char path[512];
  if (!plat_ResolvePath(name, path, sizeof path)) return 0;
  std::FILE* f = plat_OpenRegularFile(path, "rb");
  if (!f) return 0;
  uint8_t buf[DEMO_HEADER_SIZE];
  const size_t got = std::fread(buf, 1, sizeof buf, f);
  DemoHeader h;
  // A short file needs no check of its own: the byte count is passed on and comes back as "size"
  // before the buffer is read.
  if (const char* bad = demo_DecodeHeader(buf, got, &h)) {
    std::fclose(f);
    reportBad(name, bad);
    return 0;
  }
  g_play = f;
  // Has to come before the assignments below, which replace these very values.
  saveSession();
  std::memcpy(g_session.playerName, h.playerName, SESSION_NAME_LEN);
  g_session.playerName[SESSION_NAME_LEN - 1] = 0;
  g_session.bodyType = h.faceNumber;
  g_session.secondBody = h.faceBank;
  // Cleared first, because a mission name of full length brings no terminator with its 31
  // characters.
  std::memset(g_session.missionFile, 0, sizeof g_session.missionFile);
  std::memcpy(g_session.missionFile, h.mission, DEMO_MISSION_MAX);
  // The header does not say where the mission lives: looked up as any is.
  g_session.missionOnDisk = 0;
  for (int i = 0; i < 5; i++) g_session.loadout[i] = h.loadout[i];
  g_session.campaignProgress = h.flags;
  g_session.gpsIcon = h.mapIcon;
  g_flags = h.flags;
  std::memset(g_heldPlay, 0, sizeof g_heldPlay);
  // Must precede advance, which sets it back to true when the file holds no record.
  g_end = false;
  advance();
  // The settings record belongs to the start: applied now, for this mission.
  if (g_haveNext && g_next.command == uint32_t(DEMO_ID_SETTINGS) && g_next.tick == 0) {
    // A wind mode outside 0..2 is ignored, while the other two values still apply.
    if (g_next.p1 >= 0 && g_next.p1 <= 2) g_session.spWindMode = g_next.p1;
    g_session.gameOptions = uint32_t(g_next.p2);
    g_session.playerValue = g_next.p3;
    // Steps past the settings record. Left in place it would hold up demo_PollHeld, which stops at
    // the first record that is not a held one.
    advance();
  }
  return 1;
}

uint32_t demo_PlaybackFlags() { return g_flags; }
// Stays 1 after the last record, until the playback is closed.
int demo_Playing() { return g_play ? 1 : 0; }

void demo_ClosePlayback() {
  if (g_play) {
    std::fclose(g_play);
    g_play = nullptr;
    // Only when a file was really open, so a stray close does not end a running mission.
    g_game.endCode = GAME_END_QUIT;
  }
  g_end = true;
  g_haveNext = false;
  app_switches.demoPlayback = 0;
  restoreSession();
}

// Ends a running recording first, then tries the numbers from 0 upward and takes the first name it
// can create.
int demo_OpenRecording() {
  demo_CloseRecording();
  for (int n = 0; n < DEMO_MAX_FILES; n++) {
    char name[16];
    demo_FileName(n, name);
    // One exclusive create per number: an existing file or link is never
    // opened, and two programs never share a number.
    std::FILE* f = plat_OpenRegularFile(name, "wxb");
    if (!f) continue;
    DemoHeader h{};
    std::memcpy(h.playerName, g_session.playerName, SESSION_NAME_LEN - 1);
    h.faceNumber = g_session.bodyType;
    h.faceBank = g_session.secondBody;
    std::memcpy(h.mission, g_session.missionFile, SESSION_MISSION_LEN - 1);
    for (int i = 0; i < 5; i++) h.loadout[i] = g_session.loadout[i];
    // Playback puts this value into the session's campaignProgress.
    h.flags = g_game.missionFlags;
    h.mapIcon = g_session.gpsIcon;
    uint8_t buf[DEMO_HEADER_SIZE];
    demo_EncodeHeader(h, buf);
    // A failed header write ends the attempt without trying the next number; g_record stays null,
    // so nothing is recorded.
    if (std::fwrite(buf, 1, sizeof buf, f) != sizeof buf) {
      std::fclose(f);
      return 0;
    }
    g_record = f;
    // Starting from "nothing held" makes the first demo_RecordHeld write a record for each command
    // already down.
    std::memset(g_heldRec, 0, sizeof g_heldRec);
    // Must be the first record and at tick 0, the only place where demo_OpenPlayback applies it.
    writeRecord(uint32_t(DEMO_ID_SETTINGS), 0, g_session.spWindMode, int32_t(g_game.savedGameFlags),
                g_session.playerValue);
    return 1;
  }
  util_ErrorLog("Demo not recorded: brrec000.brr to brrec999.brr are all taken");
  return 0;
}

int demo_Recording() { return g_record ? 1 : 0; }

void demo_CloseRecording() {
  if (g_record) std::fclose(g_record);
  g_record = nullptr;
}

void demo_Record(uint32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3) {
  writeRecord(command, tick, p1, p2, p3);
}

// Command 5 pressed at tick 100 and let go at 130 gives two records: 501, 100, 5, 1, 0 and 501,
// 130, 5, 0, 0.
void demo_RecordHeld(int32_t tick, const bool held[DEMO_COMMANDS]) {
  if (!g_record || g_play) return;  // in playback the held records are copied as read
  for (int i = 0; i < DEMO_COMMANDS; i++) {
    if (held[i] == g_heldRec[i]) continue;
    g_heldRec[i] = held[i];
    writeRecord(uint32_t(DEMO_ID_HELD), tick, i, held[i] ? 1 : 0, 0);
  }
}

// Stops at the first command record, even when held records behind it are due. demo_NextCommand
// applies those once it has passed the command, which keeps the file's order.
void demo_PollHeld(int32_t tick) {
  while (g_play && !g_end && g_haveNext && g_next.tick <= tick && g_next.command == uint32_t(DEMO_ID_HELD)) {
    applyHeld(g_next);
    advance();
  }
}

// Gives one command per call, so the caller repeats until it gets 0. At tick 40, with a held
// record at 38 and commands at 40 and 41, the first call applies the held record and returns the
// command at 40; the second returns 0.
int demo_NextCommand(int32_t tick, DemoRecord* out) {
  while (g_play && !g_end && g_haveNext && g_next.tick <= tick) {
    // Copied before advance, which overwrites g_next.
    const DemoRecord r = g_next;
    advance();
    if (r.command == uint32_t(DEMO_ID_HELD)) {
      applyHeld(r);
      continue;
    }
    if (r.command == uint32_t(DEMO_ID_SETTINGS) || !demo_RecordValid(r)) continue;
    *out = r;
    return 1;
  }
  return 0;
}

void demo_RecordHook(int32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3) {
  writeRecord(uint32_t(command), tick, p1, p2, p3);
}

// Bit 31 survives the cast, so a command made with Shift arrives as a negative word.
int demo_PlaybackHook(int32_t tick, int32_t out[5]) {
  DemoRecord r;
  if (!demo_NextCommand(tick, &r)) return 0;
  out[0] = int32_t(r.command);
  out[1] = r.tick;
  out[2] = r.p1;
  out[3] = r.p2;
  out[4] = r.p3;
  return 1;
}

// The range test must come before the array is read. g_heldPlay keeps its contents after a close,
// so g_play is tested as well.
bool demo_Held(int32_t command) { return command >= 0 && command < DEMO_COMMANDS && g_play && g_heldPlay[command]; }

bool demo_LiveCommandAllowed(int32_t command) {
  for (const int32_t id : kLiveCommands)
    if (id == command) return true;
  return false;
}
