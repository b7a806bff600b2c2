// Stand-in for the menu sounds until their module lands: nothing is played;
// each call is recorded so that the menus' sound requests can be followed.
// Compiled only while the real module's source is missing.
#include "audio/standin_vsnd.h"

#include <cstring>

#include "audio/vsnd.h"

VsndRecord& vsnd_StandinRecord() {
  static VsndRecord record;
  return record;
}

#if !__has_include("audio/vsnd.cpp")
__attribute__((weak)) void VSND_INIT() { vsnd_StandinRecord().inits++; }
__attribute__((weak)) void VSND_SHUTDOWN() { vsnd_StandinRecord().shutdowns++; }
__attribute__((weak)) void VSND_LOADSOUND(VsndSound* slot, const char* fileName) {
  if (!slot || !fileName) return;
  vsnd_StandinRecord().loads++;
  slot->sample = nullptr;
  std::strncpy(slot->file, fileName, sizeof slot->file - 1);
  slot->file[sizeof slot->file - 1] = '\0';
}
__attribute__((weak)) void VSND_NUKESOUND(VsndSound* slot) {
  if (!slot) return;
  vsnd_StandinRecord().nukes++;
}
__attribute__((weak)) uint32_t VSND_PLAYSOUND(VsndSound* slot, int) {
  if (!slot) return 0;
  vsnd_StandinRecord().played.emplace_back(slot->file);
  return 0;
}
#endif
