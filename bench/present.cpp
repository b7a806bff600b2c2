// The present path's frame copy into a locked texture, against memcpy of the
// same bytes. "Packed" has both pitches equal to the row length (one block
// copy); "Padded" gives the texture 64 extra bytes per row, so every row is
// copied on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/blit.h"

namespace {

struct Frame {
  int w, h, dstPitch;
  std::vector<uint32_t> src;
  std::vector<unsigned char> dst;
  Frame(int width, int height, int pad)
      : w(width), h(height), dstPitch(width * 4 + pad),
        src(static_cast<size_t>(width) * static_cast<size_t>(height)),
        dst(static_cast<size_t>(dstPitch) * static_cast<size_t>(height)) {
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  }
};

void BM_CopyFrame32(benchmark::State& state, int pad) {
  Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pad);
  for (auto _ : state) {
    plat_CopyFrame32(f.dst.data(), f.dstPitch, f.src.data(), f.w * 4, f.w, f.h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.w * f.h * 4);
}

void BM_Memcpy(benchmark::State& state) {
  Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
  for (auto _ : state) {
    std::memcpy(f.dst.data(), f.src.data(), f.src.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.w * f.h * 4);
}

void BM_CopyFrame32Packed(benchmark::State& state) { BM_CopyFrame32(state, 0); }
void BM_CopyFrame32Padded(benchmark::State& state) { BM_CopyFrame32(state, 64); }

}  // namespace

BENCHMARK(BM_Memcpy)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_CopyFrame32Packed)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_CopyFrame32Padded)->Args({640, 480})->Args({1024, 768});
