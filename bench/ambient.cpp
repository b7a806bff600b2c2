// One working call of sdef_UpdateAmbient with all 1024 emitter slots in use
// (64 of them in range, all audible, so the six voices are chosen among
// them), on the null sink; the baseline makes the same 1024 distance
// estimates of the objects from the listener and nothing else.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sdef.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "platform/plat.h"
#include "tools/kit/wav.h"
#include "world/dcb.h"

namespace {

constexpr int32_t U = 65536;

// The place of emitter i: the first 64 within the loop's range of 100 units
// around the listener at the origin, the rest spread far outside it.
void placeOf(int i, int32_t* x, int32_t* y, int32_t* z) {
  if (i < 64) {
    *x = (i % 8) * 9 * U - 30 * U;
    *y = (i / 8) * 9 * U - 30 * U;
    *z = (i % 3) * U;
  } else {
    *x = (200 + (i % 32) * 37) * U;
    *y = (-600 + (i / 32) * 41) * U;
    *z = (i % 5) * U;
  }
}

// The folder of the loop's files, removed when the program ends.
struct TempFolder {
  std::string path;
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
TempFolder g_folder;

bool setUp() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  setenv("BR2_PLATFORM", "headless", 1);
  plat_Init();
  char dir[] = "/tmp/br2_bench_ambientXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return false;
  g_folder.path = dir;
  std::FILE* f = std::fopen("loop.def", "wb");
  if (!f) return false;
  std::fputs("antloop1 hum 255 255 100 0 0\r\n", f);
  std::fclose(f);
  std::vector<uint8_t> wav;
  std::vector<uint8_t> s(22050, 128);
  for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(128 + ((i / 25) % 2 ? 60 : -60));
  kit_WavBuild8(s, 1, 22050, &wav, nullptr);
  f = std::fopen("hum.wav", "wb");
  if (!f) return false;
  std::fwrite(wav.data(), 1, wav.size(), f);
  std::fclose(f);
  mem_SetHeapSizes(16u << 20, 1u << 20, 1u << 20);
  mem_Init();
  mem_InitTempMem();
  mem_InitSysMem();
  file_Reset();
  plat_HeadlessAudioAutoPull(false);
  snd_Init(1);
  sdef_Reset();
  sdef_Init("loop.def");
  sdef_LoadBanks(nullptr, nullptr);
  dcb_ResetWorld();
  sdef_SetListener(0, 0, 0, 0, 0);
  for (int i = 0; i < SDEF_EMITTERS; ++i) {
    DCB* d = dcb_At(DCB_ITEMS, i);
    d->itemIndex = 1;
    d->serial = uint32_t(i + 1);
    placeOf(i, &d->x, &d->y, &d->z);
    if (!sdef_AttachEmitter(d, 605, 0, 0)) return false;
  }
  ok = sdef_EmitterCount() == SDEF_EMITTERS;
  return ok;
}

void BM_UpdateAmbient(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<int16_t> out(2 * 64);
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) sdef_UpdateAmbient();  // the eighth does the work
    state.PauseTiming();
    plat_HeadlessAudioPull(out.data(), 64);  // the mixer takes the requests
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UpdateAmbient);

void BM_BaselineDistances(benchmark::State& state) {
  std::vector<int32_t> dx(SDEF_EMITTERS), dy(SDEF_EMITTERS), dz(SDEF_EMITTERS);
  for (int i = 0; i < SDEF_EMITTERS; ++i) {
    int32_t x, y, z;
    placeOf(i, &x, &y, &z);
    dx[i] = x < 0 ? -x : x;
    dy[i] = y < 0 ? -y : y;
    dz[i] = z < 0 ? -z : z;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < SDEF_EMITTERS; ++i) sum += math_Distance3(dx[i], dy[i], dz[i]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BaselineDistances);

}  // namespace
