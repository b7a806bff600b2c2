// The sectioned reader over arbitrary file images, then label and key lookups.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cfg.h"
#include "core/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The heaps are set up on the first input and serve the whole process.
  static bool ready = [] {
    mem_SetHeapSizes(1 << 20, 64 << 10, 1 << 20);
    return mem_Init() == 0 && mem_InitSysMem() == 0;
  }();
  if (!ready) std::abort();
  if (!cfg_LoadMemory(data, size)) return 0;
  const char* labels[] = {"MAIN", "m", "OPTIONS", "", "A_1"};
  const char* keys[] = {"x", "title", "", "volume"};
  for (const char* l : labels) {
    cfg_FindLabel(l);
    for (const char* k : keys) {
      char text[16];
      int32_t v;
      // text starts uninitialised, so its length is taken only after a successful lookup; 16 or
      // more would mean the terminator did not fit.
      if (cfg_GetKey(k, text, sizeof text, &v) && std::strlen(text) >= sizeof text) std::abort();
    }
  }
  char line[32];
  // A returned line may hold at most 31 characters plus its terminator.
  while (cfg_NextLine(line, sizeof line))
    if (std::strlen(line) >= sizeof line) std::abort();
  cfg_Unload();
  return 0;
}
