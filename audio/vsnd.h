// Menu sounds: the slots the menu records keep their sample file names in,
// and the cache that loads each file once on its first play.
#pragma once
#include <cstdint>

struct SampHeader;

// One menu sound slot (100 bytes in the menu records).
struct VsndSound {
  uint8_t unused[32];
  char file[64];        // at most 63 characters
  SampHeader* sample;   // only released here; the cache holds playing samples
};

void VSND_INIT();
void VSND_SHUTDOWN();
void VSND_LOADSOUND(VsndSound* slot, const char* fileName);
void VSND_NUKESOUND(VsndSound* slot);
// The SoundHandle of the started sound, 0 when nothing played.
uint32_t VSND_PLAYSOUND(VsndSound* slot, int volume);
