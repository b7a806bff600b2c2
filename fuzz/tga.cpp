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
  TexImage32 img;
  tex_ClearTga(&img);
  tex_DecodeTga(&img, data, size, "fuzz.tga");
  tex_FreeTga(&img);
  return 0;
}
