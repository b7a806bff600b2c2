// Sound banks (".pwf" files) and their sound sets.
//
// A bank holds a mission's recordings (WAV files, PCM or MS ADPCM) and the
// sound sets that say which recordings to play for one sound: in up to eight
// layers at once, each layer choosing one of up to eight members (in turn, at
// random, or at random followed by a run), at what pitch and how loud at a
// given distance. Recordings load on first play, or when the bank opens for
// layers that ask for it, and become mixer samples (audio/samp.h).
//
// Bank file, little-endian, every offset absolute:
//   header    +0 header size H (20..file size)  +8 sound count  +12 trigger
//             count  +16 offset of the set section (0: none)
//   sounds    at H, 52 bytes each: +0 name[24]  +24 recording offset
//             +28 recording size (0: no recording, never found by name)
//   triggers  12 bytes each after the sounds (never read)
//   sets      at the set-section offset: u32 section size S (>= 12), then
//             +4 set count, +8 offset of the set table; 80 bytes a set:
//             +4 name[24]  +28 pitch base 16.16  +32 pitch random range
//             +36 layer count  +40 eight layer offsets  +72 range (units)
//             +76 flags (bit 0: layers also filtered by layer flag 0x20)
//   layer     48 bytes: +0 u16 member count  +4 range (units, 0: not ranged)
//             +8 flags  +16 eight member offsets
//   member    28 bytes: +0 sound index  +4 pitch base  +8 pitch range
//             +12 volume  +16 maximum volume
//
// The whole structure is checked once when the bank opens: a bad header or
// table refuses the bank like a missing file (with an error-log line); a
// recording outside the file leaves its sound without one; a set whose layer
// or member record lies outside the file, or whose member names a sound past
// the table, is rejected (kept by name, with no layers and range 0, so its
// sounds stay silent) while the rest of the bank opens. Loaded tables keep
// indices, never pointers into the file.
//
// The module's operations keep the names sndtrig_*. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/mix.h"

constexpr int SNDBANK_NAME_SIZE = 24;
constexpr int SNDBANK_FILE_NAME_SIZE = 132;
constexpr int SNDBANK_MAX_LAYERS = 8;
constexpr int SNDBANK_MAX_MEMBERS = 8;
constexpr int SNDBANK_PLAY_LIST = 8;
constexpr uint32_t SNDBANK_HEADER_MIN = 20;
constexpr uint32_t SNDBANK_SOUND_RECORD = 52;
constexpr uint32_t SNDBANK_TRIGGER_RECORD = 12;
constexpr uint32_t SNDBANK_SET_RECORD = 80;
constexpr uint32_t SNDBANK_LAYER_RECORD = 48;
constexpr uint32_t SNDBANK_MEMBER_RECORD = 28;
constexpr uint32_t SNDBANK_SECTION_MIN = 12;

// The layer mask every set is played with; nothing changes it.
constexpr uint32_t SNDBANK_LAYER_MASK = 6;
// The bank generator's starting state.
constexpr uint32_t SNDBANK_RANDOM_SEED = 0x2B0749C1u;

// Layer flags.
enum : uint32_t {
  SNDLAYER_POSITIONAL = 0x1,    // the caller's pan is used, else centred
  SNDLAYER_MASK_BITS = 0x6,     // must meet the layer mask
  SNDLAYER_SEQUENTIAL = 0x10,   // members in turn
  SNDLAYER_FILTER = 0x20,       // compared with the mask in sets with SNDSET_FILTER
  SNDLAYER_PRELOAD = 0x40,      // members' recordings load when the bank opens
  SNDLAYER_RANDOM_RUN = 0x80,   // a random member, then a run up to it
  SNDLAYER_IN_RUN = 0x100,      // run-time state of SNDLAYER_RANDOM_RUN
};
enum : uint32_t { SNDSET_FILTER = 0x1 };

enum SndSoundState : uint8_t {
  SNDSOUND_UNLOADED = 0,
  SNDSOUND_LOADED = 1,
  SNDSOUND_FAILED = 2,  // could not be made into a sample; tried again only after reopening
};

struct SndSound {
  char name[SNDBANK_NAME_SIZE];  // always terminated
  uint32_t offset;               // recording in the file
  uint32_t size;                 // 0: no recording
  uint8_t preload;
  uint8_t state;                 // SndSoundState
  SampHeader* sample;            // while loaded
};

struct SndMember {
  uint32_t sound;  // index into the bank's sounds (checked at open)
  int32_t pitchBase, pitchRange;
  int32_t volume, maximum;  // 0..255
};

struct SndLayer {
  uint16_t memberCount;  // 0..8; 0 = silent
  uint16_t position;     // sequence position (run time)
  uint32_t range;        // whole units; 0 = not ranged
  uint32_t flags;
  uint16_t remembered;   // member picked by a random run (run time)
  SndMember members[SNDBANK_MAX_MEMBERS];
};

struct SndSet {
  char name[SNDBANK_NAME_SIZE];  // always terminated
  int32_t pitchBase, pitchRange;
  int32_t layerCount;  // 0..8
  int32_t firstLayer;  // index of its first layer in the bank's layer table
  uint32_t range;      // audible range in whole units (its callers test it)
  uint32_t flags;
  uint8_t rejected;    // failed the open-time checks: no layers, range 0
};

struct SndBank {
  uint32_t header[7];   // the known header words
  SndSound* sounds;
  uint32_t soundCount;
  uint32_t triggerCount;
  uint32_t section[5];  // the known set-section header words
  SndSet* sets;
  uint32_t setCount;
  SndLayer* layers;
  uint32_t layerCount;
  char fileName[SNDBANK_FILE_NAME_SIZE];
  uint32_t minVolume;   // 0: every chosen member starts
  int32_t owner;        // memory owner id of its blocks (-1 for the game banks)
  int32_t loaded;
  uint64_t fileSize;
  const uint8_t* image; // a bank opened from memory reads its recordings here
};

// The caller's part of playing a set.
struct SoundPlayParams {
  int32_t pitch;     // 16.16, 0 = 1.0
  int32_t pan;       // 0..255
  int32_t volume;    // 0..255 (used by layers without a range)
  int32_t voice;     // -1 any free voice
  int32_t unused;
  int32_t distance;  // 16.16 from the listener
};

// One started sound of the last sndtrig_PlaySet.
struct SndPlayEntry {
  SoundHandle handle;
  const SampHeader* sample;
  int32_t pitch, volume, pan;
  uint8_t used;
};

// Opens a bank through the file module (loose files, then the archive): 1
// when open (also when it was open already: nothing is read again), 0 when
// the file is missing or refused.
int sndtrig_Open(const char* fileName, SndBank* bank, int32_t owner);
int sndtrig_OpenDefault(const char* fileName, SndBank* bank);
// The same for a bank image in memory, which must outlive the bank (tests,
// fuzzing, tools).
int sndtrig_OpenImage(const uint8_t* data, size_t size, const char* name, SndBank* bank, int32_t owner);
// Frees every sample and table and clears the record.
void sndtrig_Close(SndBank* bank);

// The sound whose name equals name exactly and that has a recording; null
// otherwise. Its index through sndtrig_FindSoundIndex (-1 for none).
SndSound* sndtrig_FindSound(const char* name, SndBank* bank);
int32_t sndtrig_FindSoundIndex(const char* name, const SndBank* bank);
// The sample of that sound, loaded on demand; null when there is none.
SampHeader* sndtrig_GetSample(const char* name, SndBank* bank);
// Frees a sound's sample (once the mixer has let go of it) and marks it
// unloaded, so it loads again when needed (the dialogue's finished lines).
void sndtrig_UnloadSound(SndBank* bank, int32_t sound);
// Loads one sound's recording when it is not loaded (nothing for a failed one).
void sndtrig_LoadSound(SndBank* bank, int32_t sound);

// Index of the set named exactly name, -1 for none; the set of an index,
// null outside the table.
int32_t sndtrig_FindSet(const char* name, const SndBank* bank);
SndSet* sndtrig_Set(SndBank* bank, int32_t set);
const SndLayer* sndtrig_Layer(const SndBank* bank, const SndSet* set, int32_t layer);

// Plays a set: chooses a member of each layer that the mask lets through,
// computes pitch and volume, and starts the chosen samples (an entry without
// a sample is skipped). Returns the number of play-list entries processed
// (0..8); a null set or a bank that is not open gives 0.
int sndtrig_PlaySet(int32_t set, const SoundPlayParams& params, SndBank* bank);
// The play list of the last sndtrig_PlaySet (8 entries).
const SndPlayEntry* sndtrig_PlayList();

// The bank generator: r = rol(rol(r, 11) + r, 3), then ((r & 255) * n) >> 8.
int32_t sndtrig_Random(int32_t n);
// Volume at a distance (both 16.16, 64-bit): curve[distance * 65536 / range
// >> 8] * volume >> 8, at most maximum; 0 beyond the range. A negative
// distance counts as 0; a range of 0 gives the full value at distance 0 only.
int32_t sndtrig_DistanceVolume(int64_t distance, int64_t range, int32_t volume, int32_t maximum);
// The 256-entry volume curve (255 at the source down to 0).
const int32_t* sndtrig_Curve();

// Module state back to the start (generator, play list); tests call it first.
void sndtrig_ResetState();
