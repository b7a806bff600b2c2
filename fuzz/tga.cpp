// The TGA loader.
#include <cstddef>
#include <cstdint>

#include "core/mem.h"
#include "gfx2d/tex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    mem_SetHeapSizes(80u << 20, 1u << 20, 1u << 20);
    return mem_Init() == 0;
  }();
  if (!ready) return 0;
  // Huge declared sizes only cost time here (the size checks have unit tests).
  if (size >= 18 && int64_t(data[12] | data[13] << 8) * int64_t(data[14] | data[15] << 8) > (1 << 20)) return 0;
  TexImage32 img;
  tex_ClearTga(&img);
  tex_DecodeTga(&img, data, size, "fuzz.tga");
  tex_FreeTga(&img);
  return 0;
}
