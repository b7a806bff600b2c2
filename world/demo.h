// Demo recording and playback. A demo is an 88-byte header with what starts
// the same mission with the same player, then one 20-byte record for every
// command the pipeline ran, with its tick; all little-endian.
//
// Two record kinds use command ids the table leaves empty, so a reader that
// does not know them runs nothing for them:
// - DEMO_ID_SETTINGS, first, at tick 0: the values the world reads that the
//   header lacks (p1 single-player wind mode, p2 game options, p3 the
//   session's player value); applied at open for the played mission only.
// - DEMO_ID_HELD: the pipeline's held set changed (p1 command id, p2 1 held,
//   0 released); during playback the held set comes only from these.
// The reverse (Shift) bit travels in bit 31 of the command word.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int DEMO_HEADER_SIZE = 88;
constexpr int DEMO_RECORD_SIZE = 20;
constexpr int DEMO_NAME_SIZE = 16;
constexpr int DEMO_MISSION_SIZE = 36;
constexpr int DEMO_MISSION_MAX = 31;  // characters of a mission name
constexpr int DEMO_COMMANDS = 512;
constexpr int DEMO_MAX_FILES = 1000;
constexpr int32_t DEMO_ID_SETTINGS = 500;
constexpr int32_t DEMO_ID_HELD = 501;
constexpr uint32_t DEMO_REVERSE = 0x80000000u;
constexpr int DEMO_LOADOUT_CHOICES = 39;
constexpr int DEMO_BODY_MAX = 127;
constexpr int DEMO_MAP_ICON_MAX = 2;

struct DemoHeader {
  char playerName[DEMO_NAME_SIZE];
  int32_t faceNumber;  // the session's body type
  int32_t faceBank;    // the session's second body set
  char mission[DEMO_MISSION_SIZE];
  int32_t loadout[5];  // in the session's order
  uint32_t flags;      // carried mission flags
  int32_t mapIcon;
};

struct DemoRecord {
  uint32_t command;  // id, DEMO_REVERSE when made with Shift
  int32_t tick;
  int32_t p1, p2, p3;
};

// Field by field; the texts are written up to their terminators, the rest zero.
void demo_EncodeHeader(const DemoHeader& h, uint8_t out[DEMO_HEADER_SIZE]);
// Null when the header can start a mission, else the name of the first bad
// field ("size", "player name", "mission", "face number", "face bank",
// "loadout", "map icon"). The header is filled either way.
const char* demo_DecodeHeader(const uint8_t* data, size_t size, DemoHeader* h);
void demo_EncodeRecord(const DemoRecord& r, uint8_t out[DEMO_RECORD_SIZE]);
DemoRecord demo_DecodeRecord(const uint8_t in[DEMO_RECORD_SIZE]);
// True for a record whose id (bit 31 apart) is a command of the table.
bool demo_RecordValid(const DemoRecord& r);
// The name of demo number n, "brrec%0.3i.brr".
void demo_FileName(int n, char out[16]);

// Opens the playback file and reads its header and the first record; puts the
// header into the session (the session's own values come back at close).
// 1, or 0 with no playback (missing file, or a bad header: one line naming
// the file and the field on standard error and in the error log).
int demo_OpenPlayback(const char* name);
// The carried mission flags the playback's header records.
uint32_t demo_PlaybackFlags();
int demo_Playing();
// Closes the playback file when open and ends the mission with code 2;
// clears the playback request; puts the session's own values back.
void demo_ClosePlayback();
// The next free "brrec%0.3i.brr" by one exclusive create per number; writes
// the header from the session and the settings record. 1, or 0.
int demo_OpenRecording();
int demo_Recording();
void demo_CloseRecording();

// While recording: one record per executed command (with bit 31 for reverse).
void demo_Record(uint32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3);
// While recording: the held set at this tick; writes a held record for each
// command whose state changed since the last call.
void demo_RecordHeld(int32_t tick, const bool held[DEMO_COMMANDS]);
// During playback: 1 and the next command record whose tick is at most the
// given one, else 0 (held records on the way update the held set; records of
// unknown ids are skipped; a short last record ends the playback).
int demo_NextCommand(int32_t tick, DemoRecord* out);
// During playback: applies the held records due at the tick (the pipeline
// calls it before it reads the held set).
void demo_PollHeld(int32_t tick);
// During playback: the recorded held state of a command.
bool demo_Held(int32_t command);
// The same two as plain hooks for the command pipeline: a record of the
// command word, and the next due record as {word, tick, p1, p2, p3}.
void demo_RecordHook(int32_t command, int32_t tick, int32_t p1, int32_t p2, int32_t p3);
int demo_PlaybackHook(int32_t tick, int32_t out[5]);
// True for the commands live input may still queue during a playback: they
// leave the world alone (leaving the mission, screenshots, display, HUD).
bool demo_LiveCommandAllowed(int32_t command);
