/*
 * Copies a frame row by row, skipping the padding that either pitch may add after the pixels. The
 * entry point checks its arguments, packs them into a CopyJob on its stack and runs copyRows over
 * the row range, directly or through the installed runner. The job may live on the stack because
 * the runner returns only when all pieces are done.
 */
#include "platform/blit.h"

#include <cstddef>
#include <cstring>

namespace {

PlatRowRunner g_runner = nullptr;

// Below this a copy stays on the calling thread: waking others costs more.
constexpr size_t kSpreadBytes = size_t(64) * 1024;

struct CopyJob {
  unsigned char* dst;
  const unsigned char* src;
  size_t dstPitch, srcPitch, rowBytes;
};

void copyRows(void* ctx, int begin, int end) {
  const CopyJob& j = *static_cast<const CopyJob*>(ctx);
  unsigned char* d = j.dst + j.dstPitch * size_t(begin);
  const unsigned char* s = j.src + j.srcPitch * size_t(begin);
  if (j.dstPitch == j.srcPitch && j.dstPitch == j.rowBytes) {
    std::memcpy(d, s, j.rowBytes * size_t(end - begin));  // both packed: one block
    return;
  }
  for (int y = begin; y < end; ++y) {
    std::memcpy(d, s, j.rowBytes);
    d += j.dstPitch;
    s += j.srcPitch;
  }
}

}  // namespace

void plat_SetRowRunner(PlatRowRunner runner) { g_runner = runner; }

void plat_CopyFrame32(void* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (static_cast<size_t>(dstPitch) < rowBytes || static_cast<size_t>(srcPitch) < rowBytes) return;
  CopyJob job{static_cast<unsigned char*>(dst), reinterpret_cast<const unsigned char*>(src), size_t(dstPitch),
              size_t(srcPitch), rowBytes};
  // A 160x100 frame is 64000 bytes, below 65536, and stays here; 160x103 is 65920 and is spread.
  if (g_runner && rowBytes * size_t(height) >= kSpreadBytes) g_runner(height, copyRows, &job);
  else copyRows(&job, 0, height);
}
