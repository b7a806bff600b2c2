// Span routines: the per-byte arithmetic exhaustively, each member on small
// hand-worked spans, the additive members against pixman's ADD.
#include "render/span.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <vector>

#include "tests/render/render_fixture.h"

using namespace rtest;

namespace {

// The formulas, written once here.
uint32_t E(uint32_t x) { return (x * 257) / 16; }
// Worked in 12-bit steps: E(128) = 2056, so M(128, 128) = 2056 * 2056 / 65536 = 64. A factor of
// 255 is not an exact identity, since M(15, 255) = 240 * 4095 / 65536 = 14; the tests therefore
// pass even fully lit colours through M instead of expecting them unchanged.
uint32_t M(uint32_t c, uint32_t f) { return std::min<uint32_t>(255, (E(c) * E(f)) / 65536); }
// The floor rounds towards minus infinity, which integer division would not do for c < d. So a
// full blend upwards falls one short, B(255, 0, 255) = 0 + floor(254.9) = 254, while downwards it
// arrives, B(0, 255, 255) = 255 - 255 = 0. With a = 0 the result is d.
uint32_t B(uint32_t c, uint32_t d, uint32_t a) {
  double x = double(d) + std::floor((double(int(c) - int(d)) * 16.0 * double(E(a))) / 65536.0);
  return static_cast<uint32_t>(std::clamp(x, 0.0, 255.0));
}
// Applies fn to the four byte lanes separately, the top byte included, with p's byte as first
// argument and q's as second. fn must return 0 to 255, or its excess bits are ORed into the next
// lane.
template <class Fn>
uint32_t PerByte(uint32_t p, uint32_t q, Fn fn) {
  uint32_t r = 0;
  for (int b = 0; b < 4; ++b) r |= fn((p >> (8 * b)) & 255, (q >> (8 * b)) & 255) << (8 * b);
  return r;
}

// The inputs are bytes, so the whole domain can be walked: 65536 pairs for the modulate and about
// 16.8 million triples for the blend. ASSERT stops at the first mismatch instead of printing
// millions.
TEST(SpanMath, ExpandModulateBlendExhaustively) {
  for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(span_E(x), E(x));
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t f = 0; f < 256; ++f) ASSERT_EQ(span_M(c, f), M(c, f)) << c << " " << f;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c)
      for (uint32_t d = 0; d < 256; ++d) ASSERT_EQ(span_B(c, d, a), B(c, d, a)) << c << " " << d << " " << a;
  // Literal results, so that a mistake shared by the formulas above and the span routines would
  // still show.
  EXPECT_EQ(span_M(128, 128), 64u);
  EXPECT_EQ(span_M(255, 255), 255u);
  EXPECT_EQ(span_M(200, 0), 0u);
  EXPECT_EQ(span_B(255, 0, 255), 254u);
}

// A one-row frame of n pixels with a context for it.
struct Row {
  Frame f;
  // Holds raw pointers into f's buffers. Copying a context from one Row to another leaves it
  // drawing into the first, so the row pointers must be set again after such a copy.
  SpanContext c{};
  explicit Row(int n) : f(n, 1, 0, 0, n - 1, 0, 0) {
    c.colourRow0 = f.colour.data();
    c.depthRow0 = f.depth.data();
  }
  // Looks the pair up and sets it up anew on each call, so a change to c or to the SIMD switch
  // between two runs takes effect. Tests of several spans under one set-up call span_GetPair
  // themselves.
  void Run(SpanPair pair, const SpanRecord& s) {
    SpanSetupFn setup;
    SpanFn span;
    span_GetPair(pair, &setup, &span);
    setup(&c);
    span(&s, 1);
  }
};

// A span starting offset pixels from the row pointers. Texture coordinates, light and their steps
// stay zero unless the caller fills them in, so by default a textured span samples texel 0
// throughout.
SpanRecord Span(int32_t offset, int32_t count, int32_t depth = 0x10000, int32_t ddepth = 0) {
  SpanRecord s{};
  s.offset = offset;
  s.count = count;
  s.depth = depth;
  s.ddepth = ddepth;
  return s;
}

// Runs each case twice, the parameter being the value given to span_SetSimd: 0 for the scalar
// routines, 1 for the SSE2 ones.
class SpanTest : public ::testing::TestWithParam<int> {
 protected:
  // The switch and the caches are global and outlive a test. A table built from an earlier test's
  // palette could otherwise be reused if a new vector lands at the same address.
  void SetUp() override { span_SetSimd(GetParam()); span_DropCaches(); }
  // Back to scalar, so a later test that sets nothing does not inherit the SSE2 form.
  void TearDown() override { span_SetSimd(0); }
};

// The span's depths run 0x10000, 0x10100, 0x10200, 0x10300, 0x10400. Pixel 2 ties with the stored
// depth and pixel 3 lies behind it, so both must keep their old colour.
TEST_P(SpanTest, FlatModulatesDepthTestsStrictlyAndWritesDepth) {
  Row r(5);
  r.c.colour = 0x80FF4000;
  r.c.light = 0x8000;  // level 128
  r.f.DepthAt(2, 0) = 0x10000 + 2 * 0x100;  // equal to the span's depth there: kept
  r.f.DepthAt(3, 0) = 0x10000;              // nearer: kept
  r.Run(SPAN_FLAT, Span(0, 5, 0x10000, 0x100));
  // The light level is modulated into all four bytes: 0x80 gives 0x40, 0xFF gives 0x80, 0x40 gives
  // 0x20, so lit is 0x40802000.
  uint32_t lit = PerByte(0x80FF4000, 0x80808080, M);
  EXPECT_EQ(r.f.At(0, 0), lit);
  EXPECT_EQ(r.f.At(1, 0), lit);
  EXPECT_EQ(r.f.At(2, 0), 0u);
  EXPECT_EQ(r.f.At(3, 0), 0u);
  EXPECT_EQ(r.f.At(4, 0), lit);
  EXPECT_EQ(r.f.DepthAt(4, 0), 0x10400);
  EXPECT_EQ(r.f.DepthAt(1, 0), 0x10100);
  // Light 0 draws black.
  r.c.light = 0x00FF;
  // Depth 0x100 is nearer than the 0x10000 the first run left at pixel 0. At the default depth the
  // span would tie, be rejected, and leave the lit colour in place.
  r.Run(SPAN_FLAT, Span(0, 1, 0x100));
  EXPECT_EQ(r.f.At(0, 0), 0u);
}

// Starts at SPAN_NONE, so even the empty pair must hand back a set-up and a span routine that can
// be called. The context is filled completely because set-up runs whatever the count is.
TEST_P(SpanTest, CountZeroOrNegativeLeavesBuffers) {
  Mat m(0x00FFFFFF, 200, 2, 2, true);
  for (int p = SPAN_NONE; p < SPAN_PAIRS; ++p) {
    Row r(4);
    r.c.colour = 0x00FFFFFF;
    r.c.alpha = 200;
    r.c.light = 0xFF00;
    r.c.uShift = r.c.vShift = 2;
    r.c.texels = m.m.texels;
    r.c.alphaMap = m.m.alphaMap;
    r.c.palette = m.m.palette;
    std::vector<uint32_t> before = r.f.colour;
    std::vector<int32_t> dbefore = r.f.depth;
    r.Run(SpanPair(p), Span(0, 0));
    r.Run(SpanPair(p), Span(0, -3));
    EXPECT_EQ(r.f.colour, before) << p;
    EXPECT_EQ(r.f.depth, dbefore) << p;
  }
}

// SPAN_TEX_ALPHA is left out on purpose: it blends too, but writes depth where the texel's alpha
// is above 127.
TEST_P(SpanTest, BlendedMembersNeverWriteDepth) {
  Mat m(0x00FFFFFF, 200, 2, 2);
  for (SpanPair p : {SPAN_BLEND, SPAN_ALPHA, SPAN_BLEND_ALPHA, SPAN_ADD_TEX, SPAN_ADD_ALPHA}) {
    Row r(4);
    r.c.colour = 0x00C08040;
    r.c.alpha = 200;
    r.c.uShift = r.c.vShift = 2;
    r.c.texels = m.m.texels;
    r.c.alphaMap = m.m.alphaMap;
    r.c.palette = m.m.palette;
    // A background other than black, so that a pixel the member skipped can be told from one it
    // blended.
    r.f.Clear(0x00102030, kFar);
    r.Run(p, Span(0, 4, 0x2000));
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(r.f.DepthAt(x, 0), kFar) << p;
      EXPECT_NE(r.f.At(x, 0), 0x00102030u) << p << " " << x;
    }
    // A later opaque polygon behind them still draws.
    r.c.light = 0xFF00;
    // 0x3000 is behind the blended span's 0x2000. It passes the depth test because the stored
    // depth is still kFar; had the blend written its depth, this polygon would vanish.
    r.Run(SPAN_FLAT, Span(0, 4, 0x3000));
    EXPECT_EQ(r.f.At(0, 0), PerByte(0x00C08040, 0xFFFFFFFF, M));
  }
}

TEST_P(SpanTest, BlendedColourAndAlphaMaps) {
  Row r(3);
  r.c.colour = 0x00FF0000;
  r.c.alpha = 0x80;
  r.f.Clear(0x000000FF, kFar);
  r.Run(SPAN_BLEND, Span(0, 3));
  // Red rises to B(255, 0, 128) = 127 and blue falls to B(0, 255, 128) = 255 - 128 = 127, giving
  // 0x007F007F.
  EXPECT_EQ(r.f.At(1, 0), PerByte(0x00FF0000, 0x000000FF, [](uint32_t c, uint32_t d) { return B(c, d, 0x80); }));
  // Alpha map 2x1 texels: coverage 0 and 255 alternating.
  std::vector<uint8_t> map = {0, 255};
  r.c.alphaMap = map.data();
  // Shifts are log2 of the map's size: 2 texels wide, 1 high. The third pixel's u of 0x28000 is
  // texel 2, which the mask wraps to 0.
  r.c.uShift = 1, r.c.vShift = 0;
  r.f.Clear(0x00000000, kFar);
  SpanRecord s = Span(0, 3);
  s.u = 0x8000, s.du = 0x10000;  // texel 0, 1, 0
  r.Run(SPAN_ALPHA, s);
  EXPECT_EQ(r.f.At(0, 0), 0u);
  // Full coverage still gives 254 and not 255, because of the floor in B.
  EXPECT_EQ(r.f.At(1, 0), PerByte(0x00FF0000, 0, [](uint32_t c, uint32_t d) { return B(c, d, 255); }));
  EXPECT_EQ(r.f.At(2, 0), 0u);
  // Blended alpha map: coverage (E(255) E(128)) >> 16 = 128.
  r.f.Clear(0x00000000, kFar);
  r.c.alpha = 128;
  r.Run(SPAN_BLEND_ALPHA, s);
  EXPECT_EQ(r.f.At(1, 0), PerByte(0x00FF0000, 0, [](uint32_t c, uint32_t d) { return B(c, d, 128); }));
}

TEST_P(SpanTest, TexturedFlatLightWrapsAtTheTextureSize) {
  // 4x4 texture, palette entry i = i * 0x010101.
  std::vector<uint8_t> tex(16);
  // Texel values 16 apart, so each of the 16 texels lights a different grey and a wrong index
  // shows up as a wrong colour.
  for (int i = 0; i < 16; ++i) tex[i] = static_cast<uint8_t>(i * 16);
  std::vector<uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) * 0x010101u;
  Row r(4);
  r.c.texels = tex.data();
  r.c.palette = pal.data();
  r.c.uShift = 2, r.c.vShift = 2;
  r.c.light = 0xFF00;
  SpanRecord s = Span(0, 4);
  // u = 1.5 textures (6 texels at 4 wide): texel 2 of row 1.
  s.u = 6 << 16, s.v = 1 << 16, s.du = 1 << 16;
  r.Run(SPAN_TEX, s);
  // u = 6 masks to 2 and v = 1 picks the second row, so the index is 2 + (1 << 2) = 6, texel value
  // 96, colour 0x00606060. Two pixels on, u = 8 wraps to 0 and stays in row 1.
  EXPECT_EQ(r.f.At(0, 0), PerByte(pal[tex[4 + 2]], 0xFFFFFFFF, M));
  EXPECT_EQ(r.f.At(1, 0), PerByte(pal[tex[4 + 3]], 0xFFFFFFFF, M));
  EXPECT_EQ(r.f.At(2, 0), PerByte(pal[tex[4 + 0]], 0xFFFFFFFF, M));
  // Light 0: black. The pre-lit member gives the same pixels as 0x40.
  for (uint32_t light : {0x0000u, 0x7F00u, 0xFF00u}) {
    Row a(5), b(5);
    for (Row* x : {&a, &b}) {
      x->c.texels = tex.data();
      x->c.palette = pal.data();
      x->c.uShift = 2, x->c.vShift = 2;
      x->c.light = light;
    }
    // With a depth step of 3 the third pixel is at 0x10006, behind the 0x10000 stored there below.
    // The texture steps are under one texel, so neighbours sometimes share a texel.
    SpanRecord t = Span(0, 5, 0x10000, 3);
    t.u = 0x12345, t.v = 0x23456, t.du = 0x9000, t.dv = 0x5000;
    a.f.DepthAt(2, 0) = 0x10000;  // hides one pixel in both
    b.f.DepthAt(2, 0) = 0x10000;
    a.Run(SPAN_TEX, t);
    // The caches are not dropped as the loop changes the light, so a pre-lit palette kept from the
    // previous level must not be reused here.
    b.Run(SPAN_TEX_PRELIT, t);
    EXPECT_EQ(a.f.colour, b.f.colour) << light;
    EXPECT_EQ(a.f.depth, b.f.depth) << light;
    if (light == 0) {
      EXPECT_EQ(a.f.At(0, 0), 0u);
    }
  }
}

TEST_P(SpanTest, PrelitDrawsExactlyCountPixelsAndDropsItsCache) {
  std::vector<uint8_t> tex(4, 1);
  std::vector<uint32_t> pal(256, 0x00FFFFFF);
  Row r(6);
  r.c.texels = tex.data();
  r.c.palette = pal.data();
  r.c.uShift = 1, r.c.vShift = 1;
  r.c.light = 0xFF00;
  // Starts at pixel 1 with an odd count, so pixels 1 to 3 are drawn and both neighbours are
  // checked for stray writes.
  r.Run(SPAN_TEX_PRELIT, Span(1, 3));
  EXPECT_EQ(r.f.At(0, 0), 0u);
  EXPECT_EQ(r.f.At(3, 0), 0x00FFFFFFu);
  EXPECT_EQ(r.f.At(4, 0), 0u);  // an odd count draws no fourth pixel
  // The palette changed in place: stale until the cache is dropped.
  pal[1] = 0x00102030;
  // The context is unchanged, with the same palette address and light, so set-up has nothing to
  // show it that an entry was edited. Whoever changes a palette in place has to make this call.
  span_DropCaches();
  r.f.Clear(0, kFar);
  r.Run(SPAN_TEX_PRELIT, Span(0, 2));
  EXPECT_EQ(r.f.At(0, 0), PerByte(0x00102030, 0xFFFFFFFF, M));
}

TEST_P(SpanTest, InterpolatedLightStepsAsSixteenBits) {
  std::vector<uint8_t> tex(1, 7);
  std::vector<uint32_t> pal(256, 0x00FFFFFF);
  Row r(4);
  // The shifts stay 0, a 1x1 texture: any u and v land on the single texel, and the light alone
  // varies.
  r.c.texels = tex.data();
  r.c.palette = pal.data();
  SpanRecord s = Span(0, 4);
  // The light is taken from the span and not from the context. Its low 4 bits are dropped, so
  // 0x7FF0 gives k = 0x7FF and the step 0x8000 gives 0x800.
  s.light = 0x7FF0;  // k = 0x7FF: (4095 * 2047) >> 16 = 127
  s.dlight = 0x8000; // k steps by 0x800
  r.Run(SPAN_TEX_LERP, s);
  EXPECT_EQ(r.f.At(0, 0), 0x007F7F7Fu);
  EXPECT_EQ(r.f.At(1, 0), 0x00FFFFFFu);  // k = 0xFFF: 255
  EXPECT_EQ(r.f.At(2, 0), 0x00FFFFFFu);  // k = 0x17FF saturates
  // k wraps as a 16-bit value: 0xFFFF + 1 is 0, black.
  Row w(2);
  w.c = r.c;
  // The copied context still points at r's buffers; aim it at w's own.
  w.c.colourRow0 = w.f.colour.data(), w.c.depthRow0 = w.f.depth.data();
  SpanRecord t = Span(0, 2);
  t.light = 0xFFFF0, t.dlight = 0x10;
  w.Run(SPAN_TEX_LERP, t);
  EXPECT_EQ(w.f.At(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(w.f.At(1, 0), 0u);
  // The written depth proves that the wrapped pixel was drawn black, and not merely skipped over a
  // black background.
  EXPECT_EQ(w.f.DepthAt(1, 0), 0x10000);
}

TEST_P(SpanTest, PerTexelAlphaWritesDepthAbove127) {
  // Two two-byte texels: (index 5, alpha 127), (index 9, alpha 128).
  std::vector<uint8_t> tex = {5, 127, 9, 128};
  std::vector<uint32_t> pal(256);
  pal[5] = 0x00FF0000, pal[9] = 0x0000FF00;
  Row r(2);
  r.c.texels = tex.data();
  r.c.palette = pal.data();
  // Two texels wide and one high. The shift counts texels, not bytes; the routine doubles the
  // index to reach the (index, alpha) pair.
  r.c.uShift = 1;
  r.c.light = 0xFF00;
  r.f.Clear(0x000000FF, kFar);
  SpanRecord s = Span(0, 2, 0x4000);
  s.du = 0x10000;
  r.Run(SPAN_TEX_ALPHA, s);
  // The palette colour is lit first and blended after. Here red becomes B(255, 0, 127) = 126 and
  // blue B(0, 255, 127) = 128, so 0x007E0080.
  EXPECT_EQ(r.f.At(0, 0), PerByte(PerByte(0x00FF0000, 0xFFFFFFFF, M), 0x000000FF,
                                  [](uint32_t c, uint32_t d) { return B(c, d, 127); }));
  EXPECT_EQ(r.f.At(1, 0), PerByte(PerByte(0x0000FF00, 0xFFFFFFFF, M), 0x000000FF,
                                  [](uint32_t c, uint32_t d) { return B(c, d, 128); }));
  // Alpha 127 blends its colour but leaves the depth alone; 128 is the first value that also
  // writes it.
  EXPECT_EQ(r.f.DepthAt(0, 0), kFar);
  EXPECT_EQ(r.f.DepthAt(1, 0), 0x4000);
}

// pixman ADD of src onto dst, both a8r8g8b8, n pixels.
std::vector<uint32_t> PixmanAdd(std::vector<uint32_t> dst, std::vector<uint32_t> src) {
  // dst is taken by value, so pixman adds into this function's copy and the caller's pixels
  // survive. src must hold at least as many pixels as dst.
  int n = static_cast<int>(dst.size());
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, dst.data(), n * 4);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, src.data(), n * 4);
  pixman_image_composite32(PIXMAN_OP_ADD, s, nullptr, d, 0, 0, 0, 0, 0, 0, n, 1);
  // The images wrap the vectors' memory without owning it, so releasing them leaves dst valid to
  // return.
  pixman_image_unref(s);
  pixman_image_unref(d);
  return dst;
}

TEST_P(SpanTest, AdditiveMembersAgreeWithPixmanAdd) {
  Rng rng(21);
  constexpr int N = 640;
  std::vector<uint8_t> tex(64 * 64), map(64 * 64);
  std::vector<uint32_t> pal(256);
  for (auto& t : tex) t = static_cast<uint8_t>(rng.Next());
  for (auto& t : map) t = static_cast<uint8_t>(rng.Next());
  for (auto& p : pal) p = rng.Next();
  for (int trial = 0; trial < 20; ++trial) {
    Row r(N);
    for (uint32_t& c : r.f.colour) c = rng.Next();
    std::vector<uint32_t> before = r.f.colour;
    r.c.texels = tex.data();
    r.c.alphaMap = map.data();
    r.c.palette = pal.data();
    r.c.uShift = 6, r.c.vShift = 6;
    r.c.colour = rng.Next();
    r.c.alpha = static_cast<int32_t>(rng.Next() & 255);
    SpanRecord s = Span(0, N);
    s.u = static_cast<int32_t>(rng.Next()), s.v = static_cast<int32_t>(rng.Next());
    // Steps from -2 to just under 2 texels a pixel, so the 640 pixels wrap the 64x64 texture in
    // either direction.
    s.du = static_cast<int32_t>(rng.Next() & 0x3FFFF) - 0x20000, s.dv = static_cast<int32_t>(rng.Next() & 0x3FFFF) - 0x20000;
    std::vector<uint32_t> src(N);
    bool textured = trial & 1;
    for (int i = 0; i < N; ++i) {
      // Unsigned arithmetic makes overflow wrap by definition; multiplying by i then gives the
      // same coordinate as adding the step i times.
      uint32_t u = uint32_t(s.u) + uint32_t(i) * uint32_t(s.du), v = uint32_t(s.v) + uint32_t(i) * uint32_t(s.dv);
      uint32_t idx = ((u >> 16) & 63) + (((v >> 16) & 63) << 6);
      if (textured) {
        src[i] = pal[tex[idx]];
      } else {
        // k is at most (4095 * 4095) >> 16 = 255, so the multiplication copies it into all four
        // bytes without a carry.
        uint32_t k = (E(map[idx]) * E(uint32_t(r.c.alpha))) >> 16;
        src[i] = PerByte(r.c.colour, k * 0x01010101u, M);
      }
    }
    // src was worked out for all N pixels with no depth test, so the comparison holds because the
    // whole span passes against a fresh Row's depths.
    r.Run(textured ? SPAN_ADD_TEX : SPAN_ADD_ALPHA, s);
    EXPECT_EQ(r.f.colour, PixmanAdd(before, src)) << trial;
  }
}


// A plain per-pixel model of every member, written from the formulas above:
// the oracle of both the scalar and the SSE2 routines on random spans.
void Model(SpanPair pair, const SpanContext& c, const SpanRecord& s, std::vector<uint32_t>* col,
           std::vector<int32_t>* dep) {
  uint32_t L = (c.light >> 8) & 255;
  int us = c.uShift, vs = c.vShift;
  // Kept unsigned so that random starts and steps may wrap past 32 bits, which would be undefined
  // for signed values.
  uint32_t u = uint32_t(s.u), v = uint32_t(s.v), z = uint32_t(s.depth);
  uint32_t k = (uint32_t(s.light) >> 4) & 0xFFFF;
  for (int i = 0; i < s.count; ++i) {
    uint32_t idx = ((u >> 16) & ((1u << us) - 1)) + (((v >> 16) & ((1u << vs) - 1)) << us);
    uint32_t& px = (*col)[size_t(s.offset + i)];
    int32_t& d = (*dep)[size_t(s.offset + i)];
    // Strict and unsigned: equal depths lose, and a stored depth with its top bit set, negative as
    // an int32_t, counts as far away. The random depths reach both halves of the range.
    if (z < uint32_t(d)) {
      // Shaped for PerByte, whose second operand is ignored here; the callers pass 0 for it.
      auto byL = [&](uint32_t x, uint32_t) { return M(x, L); };
      uint32_t a = 0, src = 0;
      // This switch finds coverage and source colour for the four blending members, and the next
      // one writes the pixel. The others keep a and src at 0 and never read them.
      switch (pair) {
        case SPAN_BLEND: a = uint32_t(c.alpha), src = c.colour; break;
        case SPAN_ALPHA: a = c.alphaMap[idx], src = c.colour; break;
        case SPAN_BLEND_ALPHA: a = (E(c.alphaMap[idx]) * E(uint32_t(c.alpha))) >> 16, src = c.colour; break;
        case SPAN_TEX_ALPHA: a = c.texels[2 * idx + 1], src = PerByte(c.palette[c.texels[2 * idx]], 0, byL); break;
        default: break;
      }
      uint32_t old = px;
      switch (pair) {
        case SPAN_BLEND:
        case SPAN_ALPHA:
        case SPAN_BLEND_ALPHA:
        case SPAN_TEX_ALPHA:
          px = 0;
          for (int b = 0; b < 4; ++b) px |= B((src >> (8 * b)) & 255, (old >> (8 * b)) & 255, a) << (8 * b);
          if (pair == SPAN_TEX_ALPHA && a > 127) d = int32_t(z);
          break;
        case SPAN_FLAT: px = PerByte(c.colour, 0, byL), d = int32_t(z); break;
        case SPAN_TEX: px = PerByte(c.palette[c.texels[idx]], 0, byL), d = int32_t(z); break;
        // Same formula as SPAN_TEX: pre-lighting the palette may change the speed but not a pixel.
        case SPAN_TEX_PRELIT: px = PerByte(c.palette[c.texels[idx]], 0, byL), d = int32_t(z); break;
        case SPAN_TEX_LERP: {
          uint32_t p = c.palette[c.texels[idx]];
          px = 0;
          // k can be as large as 0xFFFF, far above the 4095 of full light, hence the clamp: k =
          // 0x17FF on a 255 byte gives 383, cut to 255. The product still fits in 32 bits.
          for (int b = 0; b < 4; ++b) px |= std::min<uint32_t>(255, (E((p >> (8 * b)) & 255) * k) >> 16) << (8 * b);
          d = int32_t(z);
          break;
        }
        case SPAN_ADD_TEX:
          // Additive members saturate per byte, ignore the light and leave the depth as it was.
          px = PerByte(old, c.palette[c.texels[idx]], [](uint32_t x, uint32_t y) { return std::min(255u, x + y); });
          break;
        case SPAN_ADD_ALPHA: {
          uint32_t f = (E(c.alphaMap[idx]) * E(uint32_t(c.alpha))) >> 16;
          uint32_t add = 0;
          for (int b = 0; b < 4; ++b) add |= M((c.colour >> (8 * b)) & 255, f) << (8 * b);
          px = PerByte(old, add, [](uint32_t x, uint32_t y) { return std::min(255u, x + y); });
          break;
        }
        default: break;
      }
    }
    // Stepped outside the depth test, so a hidden pixel still advances texture, depth and light
    // for those after it.
    u += uint32_t(s.du), v += uint32_t(s.dv), z += uint32_t(s.ddepth);
    // A negative step works through the 16-bit wrap: dlight = -0x10 becomes 0xFFFF, and adding
    // that lowers k by one.
    k = (k + ((uint32_t(s.dlight >> 4)) & 0xFFFF)) & 0xFFFF;
  }
}

TEST_P(SpanTest, EveryMemberAgainstAPerPixelModel) {
  Rng rng(123 + GetParam());
  // Twice 128 * 64 bytes because SPAN_TEX_ALPHA reads two bytes a texel; the other textured
  // members use the first half.
  std::vector<uint8_t> tex(2 * 128 * 64), map(128 * 64);
  std::vector<uint32_t> pal(256);
  for (auto& t : tex) t = static_cast<uint8_t>(rng.Next());
  for (auto& t : map) t = static_cast<uint8_t>(rng.Next());
  for (auto& p : pal) p = rng.Next();
  for (int p = SPAN_FLAT; p < SPAN_PAIRS; ++p)
    for (int trial = 0; trial < 30; ++trial) {
      int n = rng.Range(1, 300);
      // Eight cells more than the span. With a random offset they fall before or after it, and
      // since whole buffers are compared, a write outside the span fails the test.
      Row r(n + 8);
      for (size_t i = 0; i < r.f.colour.size(); ++i) r.f.colour[i] = rng.Next(), r.f.depth[i] = int32_t(rng.Next());
      r.c.colour = rng.Next();
      r.c.light = rng.Next();
      r.c.alpha = int32_t(rng.Next() & 255);
      r.c.uShift = 7, r.c.vShift = 6;
      r.c.texels = tex.data(), r.c.alphaMap = map.data(), r.c.palette = pal.data();
      SpanRecord s = Span(rng.Range(0, 8), n, int32_t(rng.Next()), int32_t(rng.Next() % 4001) - 2000);
      s.u = int32_t(rng.Next()), s.v = int32_t(rng.Next());
      s.du = int32_t(rng.Next() >> 12) - 0x80000, s.dv = int32_t(rng.Next() >> 12) - 0x80000;
      s.light = int32_t(rng.Next()), s.dlight = int32_t(rng.Next() >> 16) - 0x8000;
      // Copied before anything is drawn: the model works on the copies and the routine on the row,
      // both from the same starting pixels.
      std::vector<uint32_t> col = r.f.colour;
      std::vector<int32_t> dep = r.f.depth;
      Model(SpanPair(p), r.c, s, &col, &dep);
      span_DropCaches();
      r.Run(SpanPair(p), s);
      ASSERT_EQ(r.f.colour, col) << "pair " << p << " trial " << trial;
      ASSERT_EQ(r.f.depth, dep) << "pair " << p << " trial " << trial;
    }
}

// The parameter also goes into the model test's seed, so the two forms are tried on different
// random spans.
INSTANTIATE_TEST_SUITE_P(ScalarAndSimd, SpanTest, ::testing::Values(0, 1));

// Each member against a plain per-pixel version on random spans, in both
// the scalar and SSE2 forms.
TEST(SpanDifferential, SimdMatchesScalarOnRandomSpans) {
  Rng rng(99);
  std::vector<uint8_t> tex(2 * 128 * 64), map(128 * 64);
  std::vector<uint32_t> pal(256);
  for (auto& t : tex) t = static_cast<uint8_t>(rng.Next());
  for (auto& t : map) t = static_cast<uint8_t>(rng.Next());
  for (auto& p : pal) p = rng.Next();
  for (int p = SPAN_FLAT; p < SPAN_PAIRS; ++p)
    for (int trial = 0; trial < 50; ++trial) {
      int n = rng.Range(1, 700);
      Row a(n), b(n);
      for (int i = 0; i < n; ++i) {
        // Both rows must start alike, since hidden pixels keep, and blended ones mix in, what was
        // there before.
        a.f.colour[i] = b.f.colour[i] = rng.Next();
        a.f.depth[i] = b.f.depth[i] = static_cast<int32_t>(rng.Next());
      }
      SpanContext c{};
      c.colour = rng.Next();
      c.light = rng.Next();
      c.alpha = static_cast<int32_t>(rng.Next() & 255);
      c.uShift = 7, c.vShift = 6;
      c.texels = tex.data();
      c.alphaMap = map.data();
      c.palette = pal.data();
      SpanRecord s = Span(0, n, static_cast<int32_t>(rng.Next()), static_cast<int32_t>(rng.Next() % 2001) - 1000);
      s.u = static_cast<int32_t>(rng.Next()), s.v = static_cast<int32_t>(rng.Next());
      s.du = static_cast<int32_t>(rng.Next() >> 12) - 0x80000, s.dv = static_cast<int32_t>(rng.Next() >> 12) - 0x80000;
      s.light = static_cast<int32_t>(rng.Next()), s.dlight = static_cast<int32_t>(rng.Next() >> 16);
      // The row pointers go in before the copy, because a.c = c replaces the ones Row's
      // constructor had set.
      c.colourRow0 = a.f.colour.data(), c.depthRow0 = a.f.depth.data();
      a.c = c;
      span_SetSimd(0);
      span_DropCaches();
      a.Run(SpanPair(p), s);
      c.colourRow0 = b.f.colour.data(), c.depthRow0 = b.f.depth.data();
      b.c = c;
      span_SetSimd(1);
      span_DropCaches();
      b.Run(SpanPair(p), s);
      // Restored ahead of the assertions: a failing ASSERT returns from the test at once, and a
      // plain TEST has no TearDown to switch back to scalar.
      span_SetSimd(0);
      ASSERT_EQ(a.f.colour, b.f.colour) << "pair " << p << " trial " << trial;
      ASSERT_EQ(a.f.depth, b.f.depth) << "pair " << p << " trial " << trial;
    }
}

}  // namespace

namespace {

// The SSE2 members keep tables keyed by the set-up's colour, alpha, light
// and palette: a run of polygons whose keys change, repeat, or whose palette
// changes in place before the caches are dropped must draw what the scalar
// members draw, guard cells included.
TEST(SpanDifferential, SimdTablesFollowEachSetUp) {
  const SpanPair pairs[] = {SPAN_ALPHA, SPAN_BLEND_ALPHA, SPAN_TEX_ALPHA, SPAN_TEX_PRELIT, SPAN_ADD_ALPHA, SPAN_ADD_TEX};
  for (SpanPair p : pairs) {
    auto pass = [p](int simd) {
      // A fixed seed per pair makes both passes draw the same polygons. Any use of rng that
      // depended on simd would put them out of step.
      Rng rng(7 + p);
      std::vector<uint8_t> tex(2 * 32 * 32), map(32 * 32);
      std::vector<uint32_t> pal(256);
      for (auto& t : tex) t = static_cast<uint8_t>(rng.Next());
      for (auto& t : map) t = static_cast<uint8_t>(rng.Next());
      for (auto& q : pal) q = rng.Next();
      Row r(64);
      std::vector<uint32_t> out;
      // A few colours, alphas and lights, so over 60 polygons the same keys come back after others
      // have replaced them. Alphas 127 and 128 lie on either side of the middle.
      const uint32_t colours[] = {0x00C08040, 0xFFFFFFFF, 0x01020304};
      const int32_t alphas[] = {0, 127, 128, 255};
      span_SetSimd(simd);
      span_DropCaches();
      for (int poly = 0; poly < 60; ++poly) {
        if (rng.Next() % 5 == 0) {
          pal[rng.Next() & 255] = rng.Next();  // changed in place, then the caches dropped
          span_DropCaches();
        }
        for (size_t i = 0; i < r.f.colour.size(); ++i) r.f.colour[i] = rng.Next(), r.f.depth[i] = int32_t(rng.Next());
        r.c.colour = colours[rng.Next() % 3];
        r.c.alpha = alphas[rng.Next() % 4];
        // Gives 0, 0x4000 or 0x8000, which are light levels 0, 64 and 128.
        r.c.light = (rng.Next() % 3) << 14;
        r.c.uShift = 5, r.c.vShift = 5;
        r.c.texels = tex.data(), r.c.palette = pal.data();
        // SPAN_ADD_ALPHA alone is also tried with no map. The && draws the extra random number for
        // that pair only, which is harmless as both passes run the same pair.
        r.c.alphaMap = (p == SPAN_ADD_ALPHA && rng.Next() % 3 == 0) ? nullptr : map.data();
        SpanSetupFn setup;
        SpanFn span;
        span_GetPair(p, &setup, &span);
        // One set-up serves the three spans below, so the tables it prepares must stay right from
        // one span call to the next.
        setup(&r.c);
        for (int k = 0; k < 3; ++k) {
          int n = rng.Range(1, 40);
          SpanRecord s = Span(rng.Range(0, 64 - n), n, int32_t(rng.Next()), int32_t(rng.Next() % 4001) - 2000);
          s.u = int32_t(rng.Next()), s.v = int32_t(rng.Next());
          s.du = int32_t(rng.Next() >> 10) - 0x200000, s.dv = int32_t(rng.Next() >> 10) - 0x200000;
          span(&s, 1);
        }
        // Each polygon's pixels kept, then a fresh row for the next.
        out.insert(out.end(), r.f.colour.begin(), r.f.colour.end());
        // Depths are kept as well, since SPAN_TEX_ALPHA and SPAN_TEX_PRELIT write them.
        out.insert(out.end(), r.f.depth.begin(), r.f.depth.end());
      }
      span_SetSimd(0);
      return out;
    };
    // The two calls may be evaluated in either order; each seeds its own data, sets the switch and
    // drops the caches, so the order does not matter.
    EXPECT_EQ(pass(0), pass(1)) << "pair " << p;
  }
}

// Spans of 1 to 11 pixels (the four-pixel steps and the per-pixel rest),
// every shift from 0 to 16 on either axis, and steps that wrap the texture
// several times a pixel.
TEST(SpanDifferential, SimdMatchesScalarOnShortSpansAndEveryShift) {
  Rng rng(41);
  // Room for 65536 texels of two bytes. The two shifts below always add up to 16, so the largest
  // index fits whatever the split.
  std::vector<uint8_t> tex(2 << 16), map(1 << 16);
  std::vector<uint32_t> pal(256);
  for (auto& t : tex) t = static_cast<uint8_t>(rng.Next());
  for (auto& t : map) t = static_cast<uint8_t>(rng.Next());
  for (auto& q : pal) q = rng.Next();
  for (int p = SPAN_FLAT; p < SPAN_PAIRS; ++p)
    for (int shift = 0; shift <= 16; ++shift)
      for (int n = 1; n <= 11; ++n) {
        SpanContext c{};
        c.colour = rng.Next();
        c.light = rng.Next();
        c.alpha = static_cast<int32_t>(rng.Next() & 255);
        c.uShift = shift, c.vShift = 16 - shift;
        c.texels = tex.data(), c.alphaMap = map.data(), c.palette = pal.data();
        // Offsets 0 to 3 start the span at each position within a group of four pixels. The
        // furthest pixel is 3 + 11 - 1 = 13, leaving spare cells in the row of 16 to catch an
        // overrun.
        SpanRecord s = Span(rng.Range(0, 3), n, static_cast<int32_t>(rng.Next()), static_cast<int32_t>(rng.Next() % 2001) - 1000);
        s.u = static_cast<int32_t>(rng.Next()), s.v = static_cast<int32_t>(rng.Next());
        s.du = static_cast<int32_t>(rng.Next()), s.dv = static_cast<int32_t>(rng.Next());
        s.light = static_cast<int32_t>(rng.Next()), s.dlight = static_cast<int32_t>(rng.Next() >> 16);
        Row a(16), b(16);
        for (size_t i = 0; i < a.f.colour.size(); ++i) {
          a.f.colour[i] = b.f.colour[i] = rng.Next();
          a.f.depth[i] = b.f.depth[i] = static_cast<int32_t>(rng.Next());
        }
        c.colourRow0 = a.f.colour.data(), c.depthRow0 = a.f.depth.data();
        a.c = c;
        span_SetSimd(0);
        span_DropCaches();
        a.Run(SpanPair(p), s);
        c.colourRow0 = b.f.colour.data(), c.depthRow0 = b.f.depth.data();
        b.c = c;
        span_SetSimd(1);
        span_DropCaches();
        b.Run(SpanPair(p), s);
        span_SetSimd(0);
        ASSERT_EQ(a.f.colour, b.f.colour) << "pair " << p << " shift " << shift << " count " << n;
        ASSERT_EQ(a.f.depth, b.f.depth) << "pair " << p << " shift " << shift << " count " << n;
      }
}

}  // namespace

namespace {

// A batch of overlapping spans drawn in one call gives what the same spans
// give one call each, for every pair in both arithmetic forms (later spans
// see the depths earlier ones wrote).
TEST(SpanDifferential, BatchMatchesSpansOneByOne) {
  Rng rng(67);
  std::vector<uint8_t> tex(2 << 10), map(1 << 10);
  std::vector<uint32_t> pal(256);
  for (auto& t : tex) t = static_cast<uint8_t>(rng.Next());
  for (auto& t : map) t = static_cast<uint8_t>(rng.Next());
  for (auto& q : pal) q = rng.Next();
  for (int simd = 0; simd <= 1; ++simd)
    for (int p = SPAN_FLAT; p < SPAN_PAIRS; ++p)
      for (int batch = 0; batch < 20; ++batch) {
        // Set again for each batch, because the end of the loop body puts the switch back to
        // scalar.
        span_SetSimd(simd);
        SpanContext c{};
        c.colour = rng.Next();
        c.light = rng.Next();
        c.alpha = static_cast<int32_t>(rng.Next() & 255);
        c.uShift = 5, c.vShift = 5;
        c.texels = tex.data(), c.palette = pal.data();
        c.alphaMap = (p == SPAN_ADD_ALPHA && batch % 3 == 0) ? nullptr : map.data();
        std::vector<SpanRecord> spans(size_t(rng.Range(1, 12)));
        for (SpanRecord& s : spans) {
          // Rows of 48 pixels, four of them: spans overlap on a row.
          const int n = rng.Range(-1, 30);
          // The start within a row is at most 17 and the count at most 30, so a span ends by pixel
          // 46 and stays in its row. Counts of 0 and -1 also occur, and must be passed over
          // without stopping the batch.
          s = Span(rng.Range(0, 3) * 48 + rng.Range(0, 17), n, int32_t(rng.Next() >> 1), int32_t(rng.Next() % 4001) - 2000);
          s.u = int32_t(rng.Next()), s.v = int32_t(rng.Next());
          s.du = int32_t(rng.Next() >> 10) - 0x200000, s.dv = int32_t(rng.Next() >> 10) - 0x200000;
          s.light = int32_t(rng.Next()), s.dlight = int32_t(rng.Next() >> 16);
        }
        // One long Row stands for the four rows, as a span is placed by its offset alone.
        Row a(4 * 48), b(4 * 48);
        for (size_t i = 0; i < a.f.colour.size(); ++i) {
          a.f.colour[i] = b.f.colour[i] = rng.Next();
          a.f.depth[i] = b.f.depth[i] = static_cast<int32_t>(rng.Next());
        }
        SpanSetupFn setup;
        SpanFn span;
        // Fetched after the switch is set, so that the routines belong to the form under test.
        span_GetPair(SpanPair(p), &setup, &span);
        c.colourRow0 = a.f.colour.data(), c.depthRow0 = a.f.depth.data();
        span_DropCaches();
        setup(&c);
        span(spans.data(), int32_t(spans.size()));
        c.colourRow0 = b.f.colour.data(), c.depthRow0 = b.f.depth.data();
        span_DropCaches();
        // Set up again because the context now points at b's buffers. The loop below then repeats
        // the spans in the batch's order, which matters where they overlap.
        setup(&c);
        for (const SpanRecord& s : spans) span(&s, 1);
        span_SetSimd(0);
        ASSERT_EQ(a.f.colour, b.f.colour) << "pair " << p << " simd " << simd << " batch " << batch;
        ASSERT_EQ(a.f.depth, b.f.depth) << "pair " << p << " simd " << simd << " batch " << batch;
      }
}

}  // namespace
