#include "platform/blit.h"

#include <cstddef>
#include <cstring>

void plat_CopyFrame32(void* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (static_cast<size_t>(dstPitch) < rowBytes || static_cast<size_t>(srcPitch) < rowBytes) return;
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  if (dstPitch == srcPitch && static_cast<size_t>(dstPitch) == rowBytes) {
    std::memcpy(d, s, rowBytes * static_cast<size_t>(height));  // both packed: one block
    return;
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(d, s, rowBytes);
    d += dstPitch;
    s += srcPitch;
  }
}
