// Fuzz target: a sound bank read from a file image in memory, then every set
// played at a few distances (recordings load and convert on the way).
#include <cstdint>
#include <vector>

#include "audio/sbank.h"
#include "core/file.h"
#include "core/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    mem_SetHeapSizes(16u << 20, 64u << 10, 1u << 20);
    mem_Init();
    mem_InitSysMem();
    file_Reset();
  }
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> image(data, data + size);
  SndBank bank{};
  sndtrig_ResetState();
  if (sndtrig_OpenImage(image.data(), image.size(), "fuzz.pwf", &bank, -1)) {
    for (uint32_t s = 0; s < bank.setCount && s < 64; ++s) {
      const SndSet* set = sndtrig_Set(&bank, int32_t(s));
      if (!set || set->layerCount < 0 || set->layerCount > SNDBANK_MAX_LAYERS) __builtin_trap();
      for (int32_t d : {0, 10 << 16, 1000 << 16, -1})
        if (sndtrig_PlaySet(int32_t(s), {0, 64, 255, -1, 0, d}, &bank) > SNDBANK_PLAY_LIST) __builtin_trap();
    }
    for (uint32_t i = 0; i < bank.soundCount && i < 64; ++i)
      if (bank.sounds[i].name[SNDBANK_NAME_SIZE - 1] != 0) __builtin_trap();
  }
  sndtrig_Close(&bank);
  return 0;
}
