// The present path's frame copy into a locked texture, against memcpy of the
// same bytes. "Packed" has both pitches equal to the row length (one block
// copy); "Padded" gives the texture 64 extra bytes per row, so every row is
// copied on its own. "VidPresent" is the display's whole present of a 32-bit
// frame on the headless back end (mode, picture, window or full screen): a
// picture that fills a full-screen mode costs one copy, a centred one two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/blit.h"
#include "platform/plat.h"
#include "shell/sys.h"
#include "shell/vid.h"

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

// Args: mode width, height, picture width, height, windowed.
void BM_VidPresent(benchmark::State& state) {
  const int mw = int(state.range(0)), mh = int(state.range(1)), pw = int(state.range(2)),
            ph = int(state.range(3));
  setenv("BR2_PLATFORM", "headless", 1);
  if (plat_Init() != PLAT_HEADLESS) {
    state.SkipWithError("no headless platform");
    return;
  }
  plat_HeadlessReset();
  sys_ResetForTests();
  sys_config.title = "present";
  sys_config.version = "bench";
  if (!sys_CreateWindow()) {
    state.SkipWithError("no window");
    return;
  }
  sys_InitState();
  vid_Init();
  vid_SetDepth(32);
  vid_state.windowed = state.range(4) ? 1 : 0;
  if (vid_SetModeRaw(mw, mh, pw, ph) != 0) {
    state.SkipWithError("no such mode");
  } else {
    auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
    for (size_t i = 0; i < size_t(mw) * size_t(mh); ++i) fb[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
    for (auto _ : state) {
      vid_Repaint();
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mw * mh * 4);
  }
  vid_Shutdown();
  sys_DestroyWindow();
  sys_ResetForTests();
}

void BM_CopyFrame32Packed(benchmark::State& state) { BM_CopyFrame32(state, 0); }
void BM_CopyFrame32Padded(benchmark::State& state) { BM_CopyFrame32(state, 64); }

}  // namespace

BENCHMARK(BM_Memcpy)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_CopyFrame32Packed)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_CopyFrame32Padded)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_VidPresent)
    ->Args({1024, 768, 1024, 768, 0})
    ->Args({1024, 768, 1024, 768, 1})
    ->Args({1024, 768, 800, 600, 0});
