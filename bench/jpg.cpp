// JPEG decoding of a 1024 × 1024 terrain-sized picture: our decoder against
// libjpeg-turbo doing the same job (accurate integer IDCT, plain chroma
// upsampling, 32-bit pixels). Run once as is and once with JSIMD_FORCENONE=1
// to compare with its scalar code.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx2d/jpg/jpg.h"

namespace {

constexpr int kSize = 1024;

// A terrain-like colour map: smooth ramps, ridges and some grain, compressed
// by libjpeg-turbo with the given chroma subsampling.
const std::vector<uint8_t>& picture(int subsamp) {
  static std::vector<uint8_t> cache[TJ_NUMSAMP];
  std::vector<uint8_t>& out = cache[subsamp];
  if (!out.empty()) return out;
  std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3);
  uint32_t seed = 1;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28);
      uint8_t* p = &rgb[(size_t(y) * kSize + size_t(x)) * 3];
      const int ridge = ((x * 3 + y * 5) >> 4) & 31;
      p[0] = uint8_t((x >> 2) + ridge + grain);
      p[1] = uint8_t(96 + ((y >> 3) & 63) + grain);
      p[2] = uint8_t(((x ^ y) >> 3) + grain * 2);
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, rgb.data(), kSize, 0, kSize, TJPF_RGB, &jpg, &size, subsamp, 85,
                  TJFLAG_ACCURATEDCT) != 0) {
    std::fprintf(stderr, "tjCompress2: %s\n", tjGetErrorStr2(tj));
    std::abort();
  }
  out.assign(jpg, jpg + size);
  tjFree(jpg);
  tjDestroy(tj);
  return out;
}

// Both decoders must give the same picture, or the timings compare nothing.
bool sameAsTurbo(const std::vector<uint8_t>& jpg, const std::vector<uint32_t>& ours) {
  std::vector<uint32_t> theirs(ours.size());
  tjhandle tj = tjInitDecompress();
  const int rc = tjDecompress2(tj, jpg.data(), jpg.size(), reinterpret_cast<unsigned char*>(theirs.data()),
                               kSize, 0, kSize, TJPF_BGRX, TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE);
  tjDestroy(tj);
  if (rc != 0) return false;
  for (size_t i = 0; i < ours.size(); ++i)
    if ((theirs[i] & 0xFFFFFFu) != ours[i]) return false;
  return true;
}

void BM_JpgOurs(benchmark::State& state) {
  const std::vector<uint8_t>& jpg = picture(int(state.range(0)));
  std::vector<uint32_t> pixels(size_t(kSize) * kSize);
  {
    int32_t w = kSize, h = kSize;
    uint32_t* p = pixels.data();
    if (!jpg_JPGToRGB(jpg.data(), int32_t(jpg.size()), &w, &h, &p, 0) || !sameAsTurbo(jpg, pixels)) {
      state.SkipWithError("our picture differs from libjpeg-turbo's");
      return;
    }
  }
  for (auto _ : state) {
    int32_t w = kSize, h = kSize;
    uint32_t* p = pixels.data();
    if (!jpg_JPGToRGB(jpg.data(), int32_t(jpg.size()), &w, &h, &p, 0)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_JpgTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& jpg = picture(int(state.range(0)));
  std::vector<uint32_t> pixels(size_t(kSize) * kSize);
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    if (tjDecompress2(tj, jpg.data(), jpg.size(), reinterpret_cast<unsigned char*>(pixels.data()),
                      kSize, 0, kSize, TJPF_BGRX, TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) != 0) {
      state.SkipWithError(tjGetErrorStr2(tj));
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

}  // namespace

// Arguments: TJSAMP_444 = 0, TJSAMP_422 = 1, TJSAMP_420 = 2.
BENCHMARK(BM_JpgOurs)->Arg(TJSAMP_420)->Arg(TJSAMP_444)->Arg(TJSAMP_422)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpgTurbo)->Arg(TJSAMP_420)->Arg(TJSAMP_444)->Arg(TJSAMP_422)->Unit(benchmark::kMillisecond);
