// Hot 2D blits and blends against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gfx2d/surf.h"
#include "gfx2d/vblit.h"

namespace {

constexpr int W = 640, H = 480;

// The pixel buffers of one benchmark, filled from a fixed seed so that each run works on the same
// data. The masks keep a first sum of dst and palette within its byte: at most 127 + 63 = 190.
// Nothing refills dst between iterations, so a blit that reads it works on what the pass before
// left there.
struct Frame {
  std::vector<uint32_t> dst = std::vector<uint32_t>(W * H);
  std::vector<uint32_t> src = std::vector<uint32_t>(W * H);
  std::vector<uint8_t> idx = std::vector<uint8_t>(W * H);
  uint32_t pal[256];
  Frame() {
    std::mt19937 rng(1);
    for (auto& v : dst) v = rng() & 0x7F7F7F7F;
    for (auto& v : src) v = rng();
    for (auto& v : idx) v = uint8_t(rng());
    for (auto& v : pal) v = rng() & 0x3F3F3F3F;
  }
};

void BM_Memcpy32(benchmark::State& st) {
  Frame f;
  for (auto _ : st) {
    std::memcpy(f.dst.data(), f.src.data(), f.dst.size() * 4);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_Memcpy32);

// The radar and icon blit over a full 640x480 frame.
void BM_AddBlit8(benchmark::State& st) {
  Frame f;
  auto s = std::make_unique<DrawSurface>();
  surf_Clear(s.get());
  // The surface only borrows f.dst, so f must outlive its use. The pitch here is in bytes, 640 * 4
  // = 2560.
  surf_Bind(s.get(), DrawSurfaceDesc{W, H, W * 4, f.dst.data(), nullptr});
  // The corners are the last column and row, 639 and 479, not a width and height.
  surf_SetClip(s.get(), 0, 0, W - 1, H - 1);
  for (auto _ : st) {
    surf_AddBlit8(s.get(), 0, 0, f.idx.data(), W, H, f.pal);
    benchmark::ClobberMemory();
  }
  // Counts the 4 bytes of each destination pixel, not the 1-byte index read for it, so the rate
  // compares directly with BM_Memcpy32.
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_AddBlit8);

void BM_AddRow8Scalar(benchmark::State& st) {
  Frame f;
  for (auto _ : st) {
    // Works row by row on bare pointers, with no surface or clip. The offsets are in elements, so
    // y * W suits both the 32-bit and the 8-bit buffer.
    for (int y = 0; y < H; y++) surf_AddRow8Scalar(f.dst.data() + y * W, f.idx.data() + y * W, W, f.pal);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_AddRow8Scalar);

// Makes a Frame the current VBLIT screen for as long as the object lives. The images point into
// f's buffers, so a copied Screen would still refer to the first one's pixels.
struct Screen {
  Frame f;
  BMImage im32{W, H, nullptr, 32, nullptr};
  BMImage im8{W, H, nullptr, 8, nullptr};
  Screen() {
    VBLIT_SETSCREEN(f.dst.data());
    im32.pixels = f.src.data();
    im8.pixels = f.idx.data();
    im8.palette = f.pal;
  }
  // The body runs before f is destroyed, so the screen is given up while its pixels still exist.
  ~Screen() { VBLIT_CLEARSCREEN(); }
};

void BM_BlitImage32(benchmark::State& st) {
  Screen s;
  for (auto _ : st) {
    VBLIT_BLITIMAGE(0, 0, &s.im32);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_BlitImage32);

void BM_BlitImageKey8(benchmark::State& st) {
  Screen s;
  for (auto _ : st) {
    // The indices are random, so any one value covers about 1 pixel in 256, some 1200 of the
    // 307,200.
    VBLIT_BLITIMAGEKEY(0, 0, &s.im8);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_BlitImageKey8);

void BM_BlitImageAB(benchmark::State& st) {
  Screen s;
  for (auto _ : st) {
    VBLIT_BLITIMAGEAB(0, 0, &s.im32, 128);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_BlitImageAB);

void BM_BlendRowScalar(benchmark::State& st) {
  Frame f;
  for (auto _ : st) {
    for (int y = 0; y < H; y++) VBLIT_BLENDROWSCALAR(f.dst.data() + y * W, f.src.data() + y * W, W, 64);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_BlendRowScalar);

void BM_TintRect(benchmark::State& st) {
  Screen s;
  for (auto _ : st) {
    VBLIT_TINTRECT(0, 0, W, H, 0x00204060);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_TintRect);

void BM_RestoreRect(benchmark::State& st) {
  Screen s;
  for (auto _ : st) {
    // The call gets a pointer without a length, so src has to hold the full 640x480 rectangle.
    VBLIT_RESTORERECT(0, 0, W, H, s.f.src.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
BENCHMARK(BM_RestoreRect);

}  // namespace
