// The view over the hills terrain: the lake frame at 640x480 and 1024x768
// against writing the colour and depth buffers once (memset of the same
// bytes); the terrain pass alone; the first frame after a teleport (every
// tile in view rebuilt) against the steady frame, and the frame after every
// tile and coarse map was cleared; fog, tint and water against a
// memcpy of the view, each alone and under a hold of the drawing threads.
// Each view measurement runs with one drawing thread
// (the single-thread figure) and with 4 and 8 (wall time, the last argument).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "render/rast.h"
#include "render/tview.h"
#include "render/viewlist.h"
#include "render/workers.h"
#include "tools/kit/terrain_hills.h"
#include "world/terrain.h"

namespace {

constexpr int32_t kOne = 0x10000;

// The hills, or their fogged variant; reloaded only when the fog changes.
bool LoadOnce(int fog = 0) {
  static int state = 0, loadedFog = -1;
  if (state && loadedFog == fog) return state > 0;
  if (!state) {
    mem_SetHeapSizes(96u << 20, 8u << 20, 1u << 20);
    if (mem_Init() != 0 || mem_InitTempMem() != 0 || mem_InitSysMem() != 0) return false;
    math_InitSinTable();
    rast_InitSpanReciprocals();
    rast_BuildSpanTable();
  }
  state = -1;
  loadedFog = fog;
  terr_Free();
  file_Reset();
  color_Reset();
  const std::string name = fog ? "hillsfog" : "hills";
  char dir[] = "/tmp/br2bench_XXXXXX";
  if (!mkdtemp(dir) || !kit_WriteHillsTerrain(dir, name, fog)) return false;
  const std::filesystem::path back = std::filesystem::current_path();
  if (chdir(dir) != 0) return false;
  const int ok = terr_Load(name.c_str(), 0, 0, nullptr);
  if (chdir(back.c_str()) != 0) return false;
  std::filesystem::remove_all(dir);
  if (!ok || !tview_AllocTiles(9, 0)) return false;
  tview_GammaMaps();
  tview_InitWater();
  tview_ClearTiles();
  state = 1;
  return true;
}

struct BenchFrame {
  int w, h;
  std::vector<uint32_t> colour;
  std::vector<int32_t> depth;
  ViewRecord view{};
  // dx: cells east of the lake view's place (the world wraps at 1024).
  BenchFrame(int width, int height, int32_t dx = 0)
      : w(width), h(height), colour(size_t(width) * height), depth(size_t(width) * height) {
    ViewParams p{};
    p.x = int32_t(uint32_t(512 + dx) % 1024u) * kOne, p.y = 468 * kOne;
    p.z = terr_SurfaceHeight(p.x, p.y) + int32_t(1.8 * kOne);
    p.yaw = 0x40000000u;
    p.pitch = uint32_t(-int32_t(0x02D82D82));  // about -4 degrees
    p.pixels = colour.data();
    p.depth = depth.data();
    p.width = width, p.rows = height, p.rowPitch = width * 4;
    p.clipX0 = 0, p.clipY0 = 0, p.clipX1 = width - 1, p.clipY1 = height - 1;
    p.fov = 90;
    view_Reset(&view);
    view_Setup(&view, &p);
  }
};

void Lake(benchmark::State& state) {
  if (!LoadOnce()) return state.SkipWithError("no terrain");
  workers_SetCount(int(state.range(2)));
  BenchFrame f(int(state.range(0)), int(state.range(1)));
  view_Render(0, 0x20000, 0x20000, kOne, &f.view, 0);
  for (auto _ : state) {
    view_Render(0, 0x20000, 0x20000, kOne, &f.view, 0);
    benchmark::DoNotOptimize(f.colour.data());
  }
}
BENCHMARK(Lake)
    ->ArgsProduct({{640}, {480}, {1, 4, 8}})
    ->ArgsProduct({{1024}, {768}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Baseline: one write of the colour and depth bytes.
void MemsetFrame(benchmark::State& state) {
  const size_t n = size_t(state.range(0)) * size_t(state.range(1));
  std::vector<uint32_t> c(n);
  std::vector<int32_t> d(n);
  for (auto _ : state) {
    std::memset(c.data(), int(state.iterations() & 0x7F), n * 4);
    std::memset(d.data(), 0x7F, n * 4);
    benchmark::DoNotOptimize(c.data());
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MemsetFrame)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

// The terrain pass alone; range 2 set: with the plain marchers the fast ones
// replace (every step taken one at a time, on one thread), for the gain in
// the same run.
void TerrainPass(benchmark::State& state) {
  if (!LoadOnce()) return state.SkipWithError("no terrain");
  tview_SetPlainColumns(int(state.range(2)));
  workers_SetCount(int(state.range(3)));
  BenchFrame f(int(state.range(0)), int(state.range(1)));
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 40, 6);
  tview_DrawTerrain();
  const WorkersHold hold;  // the threads awake, as inside a view
  for (auto _ : state) {
    tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 40, 6);
    tview_DrawTerrain();
    benchmark::DoNotOptimize(f.colour.data());
  }
  state.counters["columns"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  tview_SetPlainColumns(0);
}
BENCHMARK(TerrainPass)
    ->ArgsProduct({{640}, {480}, {0}, {1, 4, 8}})
    ->ArgsProduct({{1024}, {768}, {0}, {1, 4, 8}})
    ->Args({1024, 768, 1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

uint32_t TilesBuilt() {
  uint32_t n = 0;
  for (int level = 1; level <= 6; level++) n += tview_TilesBuilt(level);
  return n;
}

// The frame after a teleport: each frame from the other of two places half
// the world apart, so every tile in view is another cell's and is rebuilt
// (the widest window, level 1's, spans 256 cells). Against Lake at 1024x768.
void FirstFrameAfterTeleport(benchmark::State& state) {
  if (!LoadOnce()) return state.SkipWithError("no terrain");
  workers_SetCount(int(state.range(0)));
  BenchFrame a(1024, 768), b(1024, 768, 512);
  view_Render(0, 0x20000, 0x20000, kOne, &a.view, 0);
  view_Render(0, 0x20000, 0x20000, kOne, &b.view, 0);
  uint64_t tiles = 0;
  bool there = false;
  for (auto _ : state) {
    there = !there;
    BenchFrame& f = there ? b : a;
    view_Render(0, 0x20000, 0x20000, kOne, &f.view, 0);
    tiles += TilesBuilt();
    benchmark::DoNotOptimize(f.colour.data());
  }
  state.counters["tiles"] = double(tiles) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(FirstFrameAfterTeleport)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Every tile and the coarse maps cleared (a terrain or colour change), for
// comparison; tiles: built per frame (the steady lake frame builds few).
void EveryTileCleared(benchmark::State& state) {
  if (!LoadOnce()) return state.SkipWithError("no terrain");
  workers_SetCount(int(state.range(0)));
  BenchFrame f(1024, 768);
  uint64_t tiles = 0;
  for (auto _ : state) {
    tview_ClearTiles();
    view_Render(0, 0x20000, 0x20000, kOne, &f.view, 0);
    tiles += TilesBuilt();
    benchmark::DoNotOptimize(f.colour.data());
  }
  state.counters["tiles"] = double(tiles) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(EveryTileCleared)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Passes over a drawn lake view, against copying the view once.
void Pass(benchmark::State& state) {
  if (!LoadOnce(state.range(0) == 2 ? 9 : 0)) return state.SkipWithError("no terrain");
  workers_SetCount(int(state.range(1)));
  BenchFrame f(640, 480);
  view_Render(0, 0x20000, 0x20000, kOne, &f.view, 0);
  const std::vector<uint32_t> colour = f.colour;
  const std::vector<int32_t> depth = f.depth;
  // Range 2 set: under a hold, as in the view (the threads spin between
  // passes instead of sleeping).
  if (state.range(2)) workers_Hold();
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: std::memcpy(f.colour.data(), colour.data(), colour.size() * 4); break;
      case 1: view_UnderwaterTint(&f.view, 0x204060, 128); break;
      case 2: view_Fog(&f.view); break;
      case 3: {
        // The water pass writes its depth: the drawn depth is put back
        // untimed, so the figure is the pass alone.
        state.PauseTiming();
        std::memcpy(f.depth.data(), depth.data(), depth.size() * 4);
        state.ResumeTiming();
        tview_DrawWater(0);
        break;
      }
    }
    benchmark::DoNotOptimize(f.colour.data());
    benchmark::ClobberMemory();
  }
  if (state.range(2)) workers_Release();
}
BENCHMARK(Pass)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4, 8}, {0}})
    ->ArgsProduct({{1, 2, 3}, {4, 8}, {1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
