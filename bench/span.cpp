// The span routines on 640-pixel spans against memcpy of the colour and depth
// bytes a span touches, and the scan converter against the immediate
// rasteriser on the same batch of 1,500 overlapping textured triangles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/scan.h"
#include "render/span.h"
#include "render/view.h"

namespace {

// Measures the span routines one row at a time, then whole triangles by two routes. RunPair
// prepares one routine and draws the same row again and again, while Batch builds a fixed random
// triangle list that the immediate rasteriser and the scan converter each draw in full. Buffers
// are built afresh for each benchmark from fixed seeds, so runs compare like with like. The SIMD
// switch is global state, which RunPair sets before fetching a routine and puts back to 0 at the
// end.
constexpr int N = 640;

struct Row {
  std::vector<uint32_t> colour = std::vector<uint32_t>(N), colourSrc = std::vector<uint32_t>(N);
  // -1 sets all bits, the largest depth when read as unsigned; Batch::Clear fills its buffer with
  // the same value.
  std::vector<int32_t> depth = std::vector<int32_t>(N, -1), depthSrc = std::vector<int32_t>(N, -1);
  std::vector<uint8_t> texels = std::vector<uint8_t>(2 * 64 * 64), alphaMap = std::vector<uint8_t>(64 * 64);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  Row() {
    std::mt19937 rng(3);
    for (auto& c : colour) c = rng() & 0x7F7F7F7F;
    for (auto& t : texels) t = uint8_t(rng());
    for (auto& t : alphaMap) t = uint8_t(rng());
    for (auto& p : palette) p = rng() & 0x7F7F7F7F;
  }
};

// One pass copies 640 * 4 bytes twice, 5,120 in all. ClobberMemory makes the compiler treat the
// buffers as read, so the copies can't be dropped.
void BM_MemcpyColourAndDepth(benchmark::State& st) {
  Row r;
  for (auto _ : st) {
    std::memcpy(r.colour.data(), r.colourSrc.data(), N * 4);
    std::memcpy(r.depth.data(), r.depthSrc.data(), N * 4);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * N);
}
BENCHMARK(BM_MemcpyColourAndDepth);

// Fetching the pair and running its setup happen once, ahead of the loop, so only the span call is
// timed. Items processed counts pixels, which makes the rate comparable with the memcpy figure.
void RunPair(benchmark::State& st, SpanPair pair, int simd) {
  Row r;
  span_SetSimd(simd);
  SpanContext c{};
  c.colour = 0x00C08040;
  c.light = 0xC000;
  c.alpha = 160;
  // Shift 6 matches the 64-texel sides of the maps in Row: 1 << 6 = 64.
  c.uShift = 6, c.vShift = 6;
  c.colourRow0 = r.colour.data();
  c.depthRow0 = r.depth.data();
  c.texels = r.texels.data();
  c.alphaMap = r.alphaMap.data();
  c.palette = r.palette.data();
  SpanSetupFn setup;
  SpanFn span;
  span_GetPair(pair, &setup, &span);
  setup(&c);
  SpanRecord s{};
  s.count = N;
  s.u = 0x12345, s.v = 0x6789, s.du = 0x9000, s.dv = 0x3000;
  s.light = 0x8000, s.dlight = 0x20;
  // Starting at 0x40000000 leaves about 1.07 billion passes before the countdown reaches zero.
  uint32_t depth = 0x40000000;
  for (auto _ : st) {
    s.depth = static_cast<int32_t>(depth--);  // nearer every pass: every pixel passes
    span(&s, 1);
    benchmark::ClobberMemory();
  }
  span_SetSimd(0);
  st.SetItemsProcessed(int64_t(st.iterations()) * N);
}

// Defines and registers a plain and a SIMD benchmark: SPAN_BENCH(Flat, SPAN_FLAT) gives
// BM_SpanFlat and BM_SpanFlatSimd. The expansion ends in a semicolon, so its uses need none.
#define SPAN_BENCH(NAME, PAIR)                                              \
  void BM_Span##NAME(benchmark::State& st) { RunPair(st, PAIR, 0); }         \
  BENCHMARK(BM_Span##NAME);                                                 \
  void BM_Span##NAME##Simd(benchmark::State& st) { RunPair(st, PAIR, 1); }  \
  BENCHMARK(BM_Span##NAME##Simd);

SPAN_BENCH(Flat, SPAN_FLAT)
SPAN_BENCH(Blend, SPAN_BLEND)
SPAN_BENCH(Alpha, SPAN_ALPHA)
SPAN_BENCH(BlendAlpha, SPAN_BLEND_ALPHA)
SPAN_BENCH(Tex, SPAN_TEX)
SPAN_BENCH(TexLerp, SPAN_TEX_LERP)
SPAN_BENCH(TexAlpha, SPAN_TEX_ALPHA)
SPAN_BENCH(TexPrelit, SPAN_TEX_PRELIT)
SPAN_BENCH(AddTex, SPAN_ADD_TEX)
SPAN_BENCH(AddAlpha, SPAN_ADD_ALPHA)

// 1,500 overlapping textured triangles over a 640x480 view.
struct Batch {
  std::vector<uint32_t> colour = std::vector<uint32_t>(640 * 480);
  std::vector<int32_t> depth = std::vector<int32_t>(640 * 480);
  std::vector<uint8_t> texels = std::vector<uint8_t>(64 * 64);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  ModelMaterial m{};
  std::vector<PolyVertex> tris;
  ViewRecord view{};
  // Sets up the shared sine, reciprocal and span tables before anything is drawn. The material
  // points into this object's own vectors, so a copied Batch would still refer to the original's
  // texels and palette.
  Batch() {
    math_InitSinTable();
    rast_InitSpanReciprocals();
    rast_BuildSpanTable();
    std::mt19937 rng(5);
    for (auto& t : texels) t = uint8_t(rng());
    for (auto& p : palette) p = rng() & 0xFFFFFF;
    m.uShift = m.vShift = 6;
    m.texels = texels.data();
    m.palette = palette.data();
    ViewParams p{};
    // The pitch is in bytes: 640 pixels * 4 = 2560.
    p.pixels = colour.data(), p.depth = depth.data(), p.width = 640, p.rows = 480, p.rowPitch = 2560;
    p.clipX1 = 639, p.clipY1 = 479, p.fov = 90;
    view_Setup(&view, &p);
    std::uniform_real_distribution<double> x(0, 640), y(0, 480), d(2, 60), o(-40, 40);
    for (int i = 0; i < 1500; ++i) {
      double cx = x(rng), cy = y(rng), depth0 = d(rng);
      PolyVertex v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] = PolyVertex{};
        // Vertices lie up to 40 pixels from their centre, so x runs from -40 to 680 and some
        // triangles cross the view's edge.
        v[k].sx = int32_t((cx + o(rng)) * 65536);
        v[k].sy = int32_t((cy + o(rng)) * 65536);
        // depth0 is at least 2 and the offset at least -40 / 20 = -2, so no depth is negative.
        v[k].depth = int32_t((depth0 + o(rng) / 20) * 65536);
        v[k].u = int32_t(rng() & 0x1FFFF);
        v[k].v = int32_t(rng() & 0x1FFFF);
        v[k].light = 0xC000;
      }
      // Twice the signed area, in double because products of 16.16 differences overflow 32 bits.
      // Swapping two vertices flips the sign, giving the whole batch one winding: (0,0), (10,0),
      // (0,10) yields +100 and is swapped to -100.
      double a = (v[1].sx - double(v[0].sx)) * (v[2].sy - double(v[0].sy)) -
                 (v[1].sy - double(v[0].sy)) * (v[2].sx - double(v[0].sx));
      if (a > 0) std::swap(v[1], v[2]);
      tris.insert(tris.end(), v, v + 3);
    }
  }
  // Both triangle benchmarks call this inside the timed loop, so each figure includes the same
  // clearing cost.
  void Clear() {
    std::memset(colour.data(), 0, colour.size() * 4);
    std::memset(depth.data(), 0xFF, depth.size() * 4);
  }
};

void BM_ImmediateTriangles(benchmark::State& st) {
  Batch b;
  for (auto _ : st) {
    b.Clear();
    rast_SetTarget(&b.view, 0x10000, 0, 0, 0);
    for (size_t i = 0; i < b.tris.size(); i += 3) {
      // Draws from a copy, so the stored batch stays the same for every pass.
      PolyVertex v[3] = {b.tris[i], b.tris[i + 1], b.tris[i + 2]};
      rast_DrawPolygon(0x40, v, &b.m, 0);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImmediateTriangles)->Unit(benchmark::kMicrosecond);

void BM_ScanConverterTriangles(benchmark::State& st) {
  Batch b;
  for (auto _ : st) {
    b.Clear();
    rast_SetTarget(&b.view, 0x10000, 0, 0, 0);
    scan_BeginScene(&b.view, 0x10000, 0, 0, 0);
    for (size_t i = 0; i < b.tris.size(); i += 3) {
      PolyVertex v[3] = {b.tris[i], b.tris[i + 1], b.tris[i + 2]};
      scan_AddPolygon(0x40, v, &b.m);
    }
    // Sorting waits until the last polygon is added and comes before drawing; both steps count in
    // the time.
    scan_SortSpans();
    scan_DrawSpans();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScanConverterTriangles)->Unit(benchmark::kMicrosecond);

}  // namespace
