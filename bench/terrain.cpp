// Terrain load and queries, each beside a baseline doing the bare job:
// - load against reading the same files and summing their bytes;
// - ground height against one raw sample read per query;
// - line of sight against walking the same cells without the height test.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "gfx2d/color.h"
#include "tools/kit/terrain.h"
#include "world/terrain.h"

namespace {

// Times loading and querying one generated cliff terrain. The first call to setup() sizes and
// starts the heaps, writes the terrain files to a temporary directory, makes that the current
// directory and loads them; later calls return the same object. The directory stays current
// because BM_TerrainLoad loads again by bare name. Queries and their baselines draw on the same
// fixed position sequence, and the destructor frees the terrain and deletes the files at exit.
struct Setup {
  std::filesystem::path dir;
  std::vector<std::string> files;
  Setup() {
    mem_SetHeapSizes(96u << 20, 8u << 20, 1u << 20);
    mem_Init();
    mem_InitTempMem();
    mem_InitSysMem();
    file_Reset();
    color_Reset();
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/br2_bench_terrain_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    KitTerrain t;
    t.name = "bench";
    t.shape = KitTerrainShape::Cliff;
    for (const KitTerrainFile& f : kit_TerrainFiles(t)) {
      std::FILE* out = std::fopen((dir / f.name).c_str(), "wb");
      std::fwrite(f.data.data(), 1, f.data.size(), out);
      std::fclose(out);
      // Full paths let the baseline open the files whatever the current directory is.
      files.push_back((dir / f.name).string());
    }
    std::filesystem::current_path(dir);
    if (!terr_Load("bench", 0, 0, nullptr)) std::abort();
  }
  ~Setup() {
    terr_Free();
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_TerrainLoad(benchmark::State& state) {
  setup();
  for (auto _ : state) benchmark::DoNotOptimize(terr_Load("bench", 0, 0, nullptr));
}
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond);

// Runs a CRC over each whole file and XORs the results, so every byte is read and used. The buffer
// lives outside the loop and keeps its capacity between files.
void BM_Baseline_ReadAndSumFiles(benchmark::State& state) {
  Setup& s = setup();
  std::vector<uint8_t> buf;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string& name : s.files) {
      std::FILE* f = std::fopen(name.c_str(), "rb");
      std::fseek(f, 0, SEEK_END);
      buf.resize(size_t(std::ftell(f)));
      std::fseek(f, 0, SEEK_SET);
      if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) std::abort();
      std::fclose(f);
      sum ^= util_Crc32(buf.data(), buf.size());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Baseline_ReadAndSumFiles)->Unit(benchmark::kMillisecond);

// Positions from a fixed pseudo-random sequence.
std::vector<int32_t> positions(size_t n) {
  std::vector<int32_t> v(n);
  uint32_t x = 12345;
  for (auto& p : v) {
    // Unsigned arithmetic wraps modulo 2^32. The first step gives x = 87628868, so p = 1369201,
    // which is about cell 20.9.
    x = x * 1664525u + 1013904223u;
    p = int32_t(x >> 6);  // 0 .. 1024 cells in 16.16
  }
  return v;
}

void BM_GroundHeight(benchmark::State& state) {
  setup();
  const std::vector<int32_t> p = positions(4096);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terr_GroundHeight(p[i], p[i + 1]));
    // Steps through x, y pairs; the mask works because 4096 is a power of two, taking 4094 back to
    // 0.
    i = (i + 2) & 4095;
  }
}
BENCHMARK(BM_GroundHeight);

void BM_Baseline_SampleRead(benchmark::State& state) {
  setup();
  const std::vector<int32_t> p = positions(4096);
  // Fetched after setup() in each benchmark, since BM_TerrainLoad may have loaded the terrain
  // again.
  const uint16_t* h = terr_State()->height[0];
  size_t i = 0;
  for (auto _ : state) {
    // Drops the fraction and wraps both coordinates, then indexes by row: y * TERR_SIZE + x.
    benchmark::DoNotOptimize(h[size_t((p[i + 1] >> 16) & TERR_MASK) * TERR_SIZE + size_t((p[i] >> 16) & TERR_MASK)]);
    i = (i + 2) & 4095;
  }
}
BENCHMARK(BM_Baseline_SampleRead);

// Pairs about 60 m apart at eye height over the flat part (all clear).
std::vector<Point3> sightPairs() {
  std::vector<Point3> v;
  const std::vector<int32_t> p = positions(2048);
  for (size_t i = 0; i + 1 < p.size(); i += 2) {
    // Folds x into cells 40 to 439, so the far end, 60 cells east, stays at or below 499. Cell 20
    // becomes 60, for example.
    int32_t x = int32_t((p[i] >> 16) % 400 + 40) << 16, y = p[i + 1];
    // Both ends share this height, two units above the surface at the near end, so the ray is
    // level.
    int32_t z = terr_SurfaceHeight(x, y) + 0x20000;
    v.push_back({x, y, z});
    v.push_back({x + (60 << 16), y + (17 << 16), z});
  }
  return v;
}

void BM_LineOfSight(benchmark::State& state) {
  setup();
  const std::vector<Point3> v = sightPairs();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terr_LineOfSight(&v[i], &v[i + 1]));
    i = (i + 2) % v.size();
  }
}
BENCHMARK(BM_LineOfSight);

void BM_Baseline_CellWalk(benchmark::State& state) {
  setup();
  const std::vector<Point3> v = sightPairs();
  const uint16_t* h = terr_State()->height[0];
  size_t i = 0;
  for (auto _ : state) {
    const Point3& a = v[i];
    uint32_t sum = 0;
    int64_t y = a.y;
    // Visits the 59 columns between the ends, one sample each. y advances by 1114112 / 60 = 18568
    // a step, about 0.28 of a cell.
    for (int c = 1; c < 60; c++) {
      y += (17 << 16) / 60;
      sum += h[size_t((y >> 16) & TERR_MASK) * TERR_SIZE + size_t(((a.x >> 16) + c) & TERR_MASK)];
    }
    benchmark::DoNotOptimize(sum);
    i = (i + 2) % v.size();
  }
}
BENCHMARK(BM_Baseline_CellWalk);

}  // namespace
