// Fuzz target for the JPEG decoder: the size probe, a decode into a buffer we
// allocate (allocate = 1), and a decode into a caller buffer of the probed
// size (allocate = 0).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx2d/jpg/jpg.h"

namespace {
void quiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jpg_SetMessageHook(quiet);
  if (!data || size == 0 || size > 0x7FFFFFFF) return 0;
  const int32_t n = int32_t(size);

  int32_t w = 0, h = 0;
  const int probed = jpg_GetDimensions(data, n, &w, &h);

  int32_t aw = 0, ah = 0;
  uint32_t* px = nullptr;
  if (jpg_JPGToRGB(data, n, &aw, &ah, &px, 1)) {
    // Touch the whole picture so a short allocation shows.
    uint32_t sum = 0;
    for (size_t i = 0; i < size_t(aw) * size_t(ah); ++i) sum += px[i];
    std::free(px);
    if (sum == 0xFFFFFFFFu) return 1;
  }

  if (probed && int64_t(w) * h <= 1 << 22) {
    std::vector<uint32_t> buf(size_t(w) * size_t(h));
    uint32_t* p = buf.data();
    jpg_JPGToRGB(data, n, &w, &h, &p, 0);
  }
  return 0;
}
