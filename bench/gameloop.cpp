// One Game Loop tick of the sample mission, headless and without drawing,
// against the world tick alone on the same world in the same run: the loop's
// own cost (tick order, client and server frames, weather, camera, end
// handling, message pump). The goal is at most 3 times the world tick.
//
// The program runs the game's own start-up over a kit-built sample data set
// in a temporary folder, enters the Game Loop, runs the benchmarks from
// inside the game main and leaves through the loop's exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/math.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "bench/bench_game.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/game.h"
#include "world/move.h"

namespace {

// The world tick alone: what every game tick must run anyway.
void BM_WorldTickOnly(benchmark::State& state) {
  int32_t tick = g_game.tick;
  for (auto _ : state) {
    tick = math_WrapAdd(tick, 1);
    move_WorldTick(tick);
  }
  g_game.tick = tick;
}
BENCHMARK(BM_WorldTickOnly)->Unit(benchmark::kMicrosecond);

// The whole game tick (it runs the world tick inside).
void BM_GameTick(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(game_Tick());
  state.counters["endCode"] = g_game.endCode;
}
BENCHMARK(BM_GameTick)->Unit(benchmark::kMicrosecond);

int benchMain(char*) {
  app_Init();
  if (!game_PrepareSinglePlayer(kit_mission::FILE)) return 1;
  game_Enter();
  benchmark::RunSpecifiedBenchmarks();
  game_LoopExit();
  app_Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_RunInSample("loop", benchMain, argc, argv); }
