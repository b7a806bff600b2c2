// Skeleton files through the cache loader, then a player stepped through
// every frame of the skeleton (and a little more). A file that does not load
// leaves an empty record, whose player has no frames.
#include "world/ksa.h"
#include "world_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  worldfuzz::with_entry("fuzz.ksa", data, size, [] {
    ksa_InitCache();
    KsaFile* k = ksa_Get("fuzz");
    if (k) {
      AnimPlayer* p = ksa_NewPlayer(k);
      for (int i = 0; i < 600 && p; ++i) {
        ksa_StepPlayer(p);
        // A loaded skeleton always has the frame; an empty record never.
        if ((ksa_PlayerFrame(p) != nullptr) != (k->data != nullptr)) __builtin_trap();
      }
    }
    ksa_FreeCache();
  });
  return 0;
}
