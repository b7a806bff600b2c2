// The whole game frame of the sample mission at 1024x768 (3D view, HUD,
// present into the frame buffer) against writing the frame and the depth
// buffer once, in the same run. The goal is at most 25 times the clear. The
// HUD and the present are also timed alone, as shares of the frame.
//
// The same process reports its peak resident size (VmHWM) after the mission
// ran and drew, against the three heaps' total: the goal is at most 1.5 times.
//
// The program runs the game's own start-up over a kit-built sample data set
// in a temporary folder, enters the Game Loop, runs the benchmarks from
// inside the game main and leaves through the loop's exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "gfx2d/surf.h"
#include "hud/hud.h"
#include "platform/plat.h"
#include "render/workers.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "bench/bench_game.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/game.h"
#include "world/game_frame.h"

namespace {

constexpr int32_t kRes1024 = 6;  // the resolution index of 1024x768

void setCounters(benchmark::State& state) {
  const DrawSurface* s = surf_Frame();
  state.counters["width"] = s ? s->width : 0;
  state.counters["height"] = s ? s->height : 0;
}

// The baseline: the frame and its depth buffer written once.
void BM_ClearFrameAndDepth(benchmark::State& state) {
  DrawSurface* s = game_BeginFrame(surf_Frame());
  if (!s || !s->pixels || !game_DepthBuffer()) {
    state.SkipWithError("no frame buffer");
    return;
  }
  const size_t colour = size_t(s->pitch) * size_t(s->height);  // pitch in bytes
  const size_t depth = size_t(game_DepthBytes(game_DepthResolution()));
  for (auto _ : state) {
    std::memset(s->pixels, 0, colour);
    std::memset(game_DepthBuffer(), 0, depth);
    benchmark::ClobberMemory();
  }
  setCounters(state);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(colour + depth));
}
BENCHMARK(BM_ClearFrameAndDepth)->Unit(benchmark::kMicrosecond);

// One drawn game frame as the Game Loop draws it.
void BM_GameFrame(benchmark::State& state) {
  for (auto _ : state) {
    game_Draw();
    benchmark::ClobberMemory();
  }
  setCounters(state);
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

// The game frame's parts outside the 3D view, each alone on the drawn frame:
// the HUD over the view, and the present of the finished frame, the drawing
// threads held awake as the frame holds them.
void BM_HudOnly(benchmark::State& state) {
  const WorkersHold hold;  // as inside a frame
  for (auto _ : state) {
    hud_Draw();
    benchmark::ClobberMemory();
  }
  setCounters(state);
}
BENCHMARK(BM_HudOnly)->Unit(benchmark::kMicrosecond);

void BM_PresentOnly(benchmark::State& state) {
  const WorkersHold hold;
  for (auto _ : state) {
    app_PresentFrame();
    benchmark::ClobberMemory();
  }
  setCounters(state);
}
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMicrosecond);

// kB of a "Name:   N kB" line of /proc/self/status; -1 when missing.
long statusKb(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(name);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, name, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Peak resident size so far (the mission loaded, ticked and drawn) against
// the three heaps' total; the loop only keeps the benchmark library content.
void BM_PeakMemory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(game_Tick());
  const double heaps =
      double(sys_config.mainHeapSize) + double(sys_config.tempHeapSize) + double(sys_config.sysHeapSize);
  const double peak = double(statusKb("VmHWM")) * 1024.0;
  state.counters["peakMB"] = peak / 1048576.0;
  state.counters["heapsMB"] = heaps / 1048576.0;
  state.counters["ratio"] = peak / heaps;
}
BENCHMARK(BM_PeakMemory)->Iterations(60)->Unit(benchmark::kMicrosecond);

int benchMain(char*) {
  app_Init();
  g_settings.video_type = 1;
  g_settings.game_res = kRes1024;
  if (!game_PrepareSinglePlayer(kit_mission::FILE)) return 1;
  game_Enter();
  // A second of play first, so the view holds what a running mission holds.
  for (int i = 0; i < 60; ++i) game_Tick();
  game_Draw();
  benchmark::RunSpecifiedBenchmarks();
  game_LoopExit();
  app_Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_RunInSample("frame", benchMain, argc, argv); }
