// The hardware path's frame copy (app_CopyFrameRows) into a pitched driver
// buffer, against memcpy of the same bytes in one block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/app.h"

namespace {

void BM_CopyFrameRows(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // The pitch is in bytes and leaves 64 spare bytes, 16 pixels, after each row: at width 640 it is
  // 2624 bytes, or 656 pixels. It must stay a multiple of 4, because dst is sized from pitch / 4.
  const int pitch = w * 4 + 64;
  std::vector<uint32_t> src(size_t(w) * size_t(h), 0x123456);
  std::vector<uint32_t> dst(size_t(pitch / 4) * size_t(h));
  // The copy call takes no width, so the frame size has to be in app_display before the loop.
  app_display.width = w;
  app_display.height = h;
  for (auto _ : state) {
    app_CopyFrameRows(src.data(), dst.data(), pitch, 0, h);
    benchmark::ClobberMemory();
  }
  // The row padding is left out, so both benchmarks count 1,228,800 bytes for a 640x480 frame.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

void BM_MemcpyFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> src(size_t(w) * size_t(h), 0x123456), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

}  // namespace

BENCHMARK(BM_CopyFrameRows)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_MemcpyFrame)->Args({640, 480})->Args({1024, 768});
