// Writer of sound banks (".pwf"): a 28-byte header, the sound table, an empty
// trigger table, the set section with its set table, then the layer and
// member records and the recordings, in the layout the game's bank reader
// reads (audio/sbank.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitPwfMember {
  uint32_t sound = 0;  // index into the bank's sounds (written as it is)
  int32_t pitchBase = 0x10000;
  int32_t pitchRange = 0;
  int32_t volume = 255;
  int32_t maximum = 255;
};

struct KitPwfLayer {
  uint32_t flags = 0x7;  // positional, both mask bits
  uint32_t range = 0;    // whole units, 0 = not ranged
  std::vector<KitPwfMember> members;
};

struct KitPwfSet {
  std::string name;  // at most 23 characters
  int32_t pitchBase = 0x10000;
  int32_t pitchRange = 0;
  uint32_t range = 1000;  // audible range, whole units
  uint32_t flags = 0;
  std::vector<KitPwfLayer> layers;  // more than 8 are written; the reader uses 8
};

struct KitPwfSound {
  std::string name;            // at most 23 characters
  std::vector<uint8_t> file;   // the recording (a WAV file); empty = no recording
};

struct KitPwfBank {
  std::vector<KitPwfSound> sounds;
  std::vector<KitPwfSet> sets;
};

// Builds the file image; false (with a reason) for a name that does not fit.
bool kit_PwfBuild(const KitPwfBank& bank, std::vector<uint8_t>* out, std::string* error);
// Index of the sound of that name, or -1.
int kit_PwfSoundIndex(const KitPwfBank& bank, const std::string& name);
