// Sound definitions: the built-in table of 1024 sound ids, positional,
// delayed and ambient sound.
//
// Every sound the game makes has a fixed id. At start-up sdef_Init reads the
// ambient loop definitions ("loop.def"); at mission start sdef_LoadBanks
// binds each bank sound id by its name to a set of "new.pwf" (first) or
// "br2.pwf", and each ambient id to its loop definition. The world then plays
// ids at points: the pan comes from the direction seen from the listener,
// the distance sets each ranged layer's volume, and a set's range cuts off
// what is too far. Far sounds may wait for the speed of sound (350 units a
// second). Looping ambient sounds follow world objects on the six reserved
// mixer voices 10..15, the six loudest in range at a time.
//
// Nothing here writes the world or calls math_Rand: sound on, off or on the
// null sink gives the same world. The banks open and bind alike with sound
// off, so sdef_GetRange (which the rounds' danger zones read) never depends
// on the sound device.
//
// The Game Loop's calls, in mission order:
//   sdef_LoadBanks("br2.pwf", "new.pwf")   mission start (after the world loads)
//   sdef_AttachMarkerSounds()              the markers' loops, after the world loads
//   sdef_UpdateAmbient()                   every tick (works on every 8th call)
//   sdef_TickDelayed()                     every tick
//   sdef_RestartMission()                  an in-place restart, then the markers again
//   sdef_Shutdown()                        mission end
//
// Main thread only.
#pragma once
#include <cstdint>

#include "audio/sbank.h"
#include "world/dcb.h"

constexpr int SDEF_IDS = 1024;
constexpr int SDEF_NAME_SIZE = 22;
constexpr int SDEF_DELAY_SLOTS = 128;
constexpr int SDEF_EMITTERS = 1024;
constexpr int SDEF_AMBIENT_VOICES = 6;
constexpr int SDEF_FIRST_AMBIENT_VOICE = 10;
constexpr int SDEF_CANDIDATES = 64;
constexpr int SDEF_LOOP_NAME_SIZE = 12;  // a name of at most 11 characters and its terminator
constexpr int32_t SDEF_SPEED_OF_SOUND = 350;
constexpr int32_t SDEF_TICKS_PER_SECOND = 62;
constexpr int32_t SDEF_NEAR_UNITS = 30;     // nearer delayed sounds play at once
constexpr int32_t SDEF_MAX_LOOP_RANGE = 32767;

// SoundDef::flags
enum : uint32_t {
  SDEF_KIND_BANK = 1,
  SDEF_KIND_AMBIENT = 2,
  SDEF_FROM_SECOND = 4,  // bound to a set of the second bank
};

struct SoundDef {
  int32_t id;
  int32_t binding;  // set index in its bank, or loop definition index; -1 unbound
  char name[SDEF_NAME_SIZE];
  uint32_t flags;   // 0: unused entry
};

// AmbientDef::flags
enum : uint8_t {
  SDEF_LOOP_USE_RPM = 1,
  SDEF_LOOP_USE_DOPPLER = 2,
  SDEF_LOOP_OWNS_SAMPLE = 4,
};

struct AmbientDef {
  char name[SDEF_LOOP_NAME_SIZE];
  char wave[SDEF_LOOP_NAME_SIZE];
  SampHeader* sample;
  int32_t range;    // 16.16
  uint8_t flags;
  uint8_t volume;
  uint8_t maximum;
  uint8_t failed;   // its WAV did not load; tried again after sdef_StopAmbient
  int32_t value6, value7;  // the two numbers after the range (stored, not read)
};

struct AmbientEmitter {
  int32_t def;      // loop definition index
  ObjRef object;    // the object it sounds from; none for a free slot
  uint32_t serial;  // from a counter that only grows
  uint8_t key, extra;
};

// ---------------------------------------------------------------- start-up

// Reads the loop definitions (twice through the definition-file reader, plain
// or keyed) and builds the sound table. A line whose name or wave name does
// not fit its 12 bytes, or whose wave name is not a plain file name, is
// skipped with an error-log line. Volume and maximum are held to 0..255, the
// range to 0..32767 units.
void sdef_Init(const char* loopDefName);
// The whole module back to its start (tables, banks closed, slots free); for
// tests. Does not touch the mixer.
void sdef_Reset();

// ---------------------------------------------------------------- the table

// The entry of an id, null outside 0..1023.
const SoundDef* sdef_Entry(int32_t id);
// The name of an id ("" for an unused one).
const char* sdef_Name(int32_t id);
// Id of the first entry whose name matches without regard to case; 0 for an
// empty name or no match.
int32_t sdef_FindSound(const char* name);
// The loop definitions read by sdef_Init.
int32_t sdef_LoopCount();
const AmbientDef* sdef_Loop(int32_t index);
int32_t sdef_LoopVersion();

// ---------------------------------------------------------------- missions

// Mission start: speed of sound 350, delay slots cleared, the main bank
// opened, the second only when its file exists, every id bound, voices 10..15
// reserved, and the mission's dialogue (its file name with "dbf") loaded
// when it exists.
void sdef_LoadBanks(const char* mainBank, const char* secondBank);
// The main (0) and second (1) bank records.
SndBank* sdef_Bank(int which);
// An in-place restart: every sound and ambient stopped, the delay slots
// cleared, voices 10..15 reserved again. The Game Loop then attaches the
// marker sounds again.
void sdef_RestartMission();
// Mission end: the dialogue stopped and freed, all sound and ambient stopped,
// voices 10..15 released, both banks closed.
void sdef_Shutdown();

// Attaches the loop of every marker whose item has one (key 0, extra 0).
void sdef_AttachMarkerSounds();
// The ambient id a marker item id sounds, 0 for none.
int32_t sdef_MarkerSound(int32_t itemId);

// ---------------------------------------------------------------- playing

// Only ids 0..1023 bound to a set play; an unbound id does nothing.
void sdef_Play(int32_t id);
void sdef_PlayAt2D(int32_t id, int32_t x, int32_t y);
// Plays when the distance in whole units is not greater than the set's range.
void sdef_PlayAt(int32_t id, int32_t x, int32_t y, int32_t z);
// Under 30 units: at once; else distance / 350 seconds later, tested again
// against the listener as it is then. Dropped when all 128 slots are taken.
void sdef_PlayAtDelayed(int32_t id, int32_t x, int32_t y, int32_t z);
void sdef_TickDelayed();
// Delay slots in use (tests).
int32_t sdef_DelayedCount();
// The bound set's range as 16.16 (saturated), 0 when unbound.
int32_t sdef_GetRange(int32_t id);

// The listener; also copied to the world's listener (world/listener.h).
void sdef_SetListener(int32_t x, int32_t y, int32_t z, uint32_t heading, int32_t extra);
// The pan of a point as seen from the listener: 0 ahead, 64 left, 128
// behind, 192 right. A point straight above or below the listener counts as
// ahead.
int32_t sdef_PanTo(int32_t x, int32_t y);

// ---------------------------------------------------------------- ambient

// Attaches an ambient id's loop to an object; returns the emitter slot + 1
// (also stored in the object's emitter field), 0 when the id has no loop,
// its WAV does not load, or all 1024 slots are taken.
int32_t sdef_AttachEmitter(DCB* object, int32_t id, uint8_t key, uint8_t extra);
// Clears the object's slots with that key.
void sdef_DetachEmitter(DCB* object, uint8_t key);
// Clears every slot of the object's world slot (dcb_Free calls it after
// clearing the record).
void sdef_DetachAll(DCB* object);
// Once per tick; every 8th call gives voices 10..15 to the six loudest
// emitters in range.
void sdef_UpdateAmbient();
// Stops the ambient voices, frees the loops' samples and clears every slot.
void sdef_StopAmbient();
// Emitter slots in use; the emitter serial a voice plays (0 for none) and
// its handle (tests).
int32_t sdef_EmitterCount();
uint32_t sdef_AmbientVoiceSerial(int k);
SoundHandle sdef_AmbientVoiceHandle(int k);
uint32_t sdef_EmitterSerial(int32_t slot);

// ---------------------------------------------------------------- dialogue

struct DialogueLineParams;
// Starts dialogue "dlg%03i"; 0 does nothing.
void sdef_PlayDialogue(int32_t n);
// The dialogue's play-parameter callback: 0 (not played) at dialogue volume
// 0, else pan 0, pitch 1.0, volume = dialogue volume * 255 >> 8.
int sdef_DialogueParams(DialogueLineParams* params);
// The dialogue's subtitle callback: a non-empty text goes to the chat log.
void sdef_ShowSubtitle(const char* text);
