// Software rasteriser: bounds, points, lines, triangle pixel rules, coverage,
// clipping and guard bands.
#include "render/rast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/span.h"
#include "tests/render/render_fixture.h"

using namespace rtest;

namespace {

class RastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSinTable();
    rast_BuildSpanTable();
    rast_SetHardware(0);
  }
  void TearDown() override { rast_BuildSpanTable(); }
};

// Signed doubled area with the rasteriser's sign: negative draws.
double Area(const PolyVertex* v) {
  double x0 = v[0].sx / 65536.0, y0 = v[0].sy / 65536.0;
  return (v[1].sx / 65536.0 - x0) * (v[2].sy / 65536.0 - y0) - (v[1].sy / 65536.0 - y0) * (v[2].sx / 65536.0 - x0);
}

// Exact pixel-centre test: 1 inside, 0 outside, -1 within `band` pixels of an
// edge (or a vertex row), where rounding of slopes may go either way.
int CentreTest(const PolyVertex* v, double cx, double cy, double band) {
  int pos = 0, neg = 0;
  for (int i = 0; i < 3; ++i) {
    const PolyVertex& p = v[i];
    const PolyVertex& q = v[(i + 1) % 3];
    double px = p.sx / 65536.0, py = p.sy / 65536.0, qx = q.sx / 65536.0, qy = q.sy / 65536.0;
    double ex = qx - px, ey = qy - py;
    double len = std::sqrt(ex * ex + ey * ey);
    double d = ((cx - px) * ey - (cy - py) * ex) / len;
    // Edge slopes are kept to 1/1024 pixel a row: the band widens with the
    // rows from the edge's upper end.
    double tol = band + std::fabs(cy - std::min(py, qy)) * 0.0011;
    if (std::fabs(d) < tol) return -1;
    (d > 0 ? pos : neg)++;
  }
  int inside = pos == 3 || neg == 3;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(cy - v[i].sy / 65536.0) < 0.01) return -1;
  return inside;
}

TEST_F(RastTest, BoundsOutsideReturnOneTouchingReturnsZero) {
  Frame f(40, 30, 5, 5, 34, 24);
  f.Target();
  Mat m(0x00FF0000, 255);
  PolyVertex left[3] = {Vtx(0.5, 6), Vtx(4.9, 20), Vtx(1, 10)};
  EXPECT_EQ(rast_DrawPolygon(0x20, left, &m.m, 0), 1);
  PolyVertex below[3] = {Vtx(10, 25.2), Vtx(20, 29), Vtx(30, 26)};
  EXPECT_EQ(rast_DrawPolygon(0x20, below, &m.m, 0), 1);
  PolyVertex touch[3] = {Vtx(0.5, 6), Vtx(5.2, 20), Vtx(1, 10)};
  EXPECT_EQ(rast_DrawPolygon(0x20, touch, &m.m, 0), 0);
  EXPECT_TRUE(f.GuardIntact());
}

TEST_F(RastTest, OnePixelTwoPixelAndBorderPoints) {
  Frame f(40, 30, 5, 5, 34, 24);
  f.Target();
  Mat m(0x00123456, 255);
  PolyVertex one[3] = {Vtx(10.2, 10.1, 0x5000), Vtx(10.7, 10.9), Vtx(10.5, 10.5)};
  EXPECT_EQ(rast_DrawPolygon(0x20, one, &m.m, 0), 0);
  EXPECT_EQ(f.At(10, 10), 0x00123456u);
  EXPECT_EQ(f.DepthAt(10, 10), 0x5000);
  // On the clip border: nothing.
  PolyVertex border[3] = {Vtx(5.2, 12.1), Vtx(5.7, 12.9), Vtx(5.5, 12.5)};
  EXPECT_EQ(rast_DrawPolygon(0x20, border, &m.m, 0), 0);
  EXPECT_EQ(f.At(5, 12), 0u);
  // Two-pixel box: the three vertices, the one outside the view skipped.
  PolyVertex two[3] = {Vtx(20.5, 20.5), Vtx(21.5, 20.5), Vtx(20.5, 21.5)};
  rast_DrawPolygon(0x20, two, &m.m, 0);
  EXPECT_EQ(f.At(20, 20), 0x00123456u);
  EXPECT_EQ(f.At(21, 20), 0x00123456u);
  EXPECT_EQ(f.At(20, 21), 0x00123456u);
  EXPECT_EQ(f.At(21, 21), 0u);
  PolyVertex edge[3] = {Vtx(34.5, 8.5), Vtx(35.5, 8.5), Vtx(34.5, 9.5)};
  rast_DrawPolygon(0x20, edge, &m.m, 0);
  EXPECT_EQ(f.At(34, 8), 0x00123456u);
  EXPECT_TRUE(f.GuardIntact());
  // A point behind the stored depth is not drawn; an equal depth is.
  f.DepthAt(12, 12) = 0x4000;
  PolyVertex behind[3] = {Vtx(12.5, 12.5, 0x4001), Vtx(12.5, 12.5), Vtx(12.5, 12.5)};
  rast_DrawPolygon(0x20, behind, &m.m, 0);
  EXPECT_EQ(f.At(12, 12), 0u);
  PolyVertex equal[3] = {Vtx(12.5, 12.5, 0x4000), Vtx(12.5, 12.5), Vtx(12.5, 12.5)};
  rast_DrawPolygon(0x20, equal, &m.m, 0);
  EXPECT_EQ(f.At(12, 12), 0x00123456u);
}

TEST_F(RastTest, PointAlphaBlendsAndKeepsDepth) {
  Frame f(16, 16, 0, 0, 15, 15);
  f.Target();
  f.Clear(0x00FFFFFF, kFar);
  Mat m(0x00000000, 100);
  PolyVertex p[3] = {Vtx(3.5, 3.5, 0x100), Vtx(3.5, 3.5), Vtx(3.5, 3.5)};
  rast_DrawPolygon(0x28, p, &m.m, 0);
  // Each byte: (E(0) E(100) >> 16) + (E(255) E(155) >> 16) = 155; the top byte 0.
  EXPECT_EQ(f.At(3, 3), 0x009B9B9Bu);
  EXPECT_EQ(f.DepthAt(3, 3), kFar);
  PolyVertex q[3] = {Vtx(4.5, 4.5, 0x100), Vtx(4.5, 4.5), Vtx(4.5, 4.5)};
  rast_DrawPolygon(0x30, q, &m.m, 0);  // alpha map: 127
  uint32_t b = span_E(0) * span_E(127) >> 16;
  b += span_E(255) * span_E(128) >> 16;
  EXPECT_EQ(f.At(4, 4) & 0xFF, b);
}

TEST_F(RastTest, OtherWindingDrawsNothing) {
  Frame f(40, 30, 0, 0, 39, 29);
  f.Target();
  Mat m(0x00FF0000, 255);
  PolyVertex cw[3] = {Vtx(2.3, 1.2), Vtx(15.7, 4.1), Vtx(5.2, 10.6)};
  EXPECT_EQ(rast_DrawPolygon(0x20, cw, &m.m, 0), 0);
  EXPECT_EQ(rast_SpanCount(), 0u);
  for (uint32_t c : f.colour) EXPECT_TRUE(c == 0 || c == kGuardColour);
  PolyVertex ccw[3] = {Vtx(2.3, 1.2), Vtx(5.2, 10.6), Vtx(15.7, 4.1)};
  rast_DrawPolygon(0x20, ccw, &m.m, 0);
  EXPECT_GT(rast_SpanCount(), 0u);
}

TEST_F(RastTest, ThinAndFlatTrianglesDrawNothingOrHalf) {
  Frame f(64, 32, 0, 0, 63, 31);
  f.Target();
  Mat m(0x00FF0000, 255);
  // Less than 1/1024 pixel tall.
  PolyVertex thin[3] = {Vtx(2, 10.5), Vtx(3, 10.5 + 1.0 / 2048), Vtx(40, 10.5)};
  rast_DrawPolygon(0x20, thin, &m.m, 0);
  EXPECT_EQ(rast_SpanCount(), 0u);
  // A zero-area triangle.
  PolyVertex line[3] = {Vtx(2, 2), Vtx(20, 20), Vtx(11, 11)};
  rast_DrawPolygon(0x20, line, &m.m, 0);
  EXPECT_EQ(rast_SpanCount(), 0u);
}

TEST_F(RastTest, TinyAreaGradientsKeepTheirSign) {
  // Less than two square pixels in the gradient arithmetic: the stand-in
  // inverse must keep the sign of the area, so depth still grows to the
  // right where the right-hand vertex is deeper.
  Frame f(16, 8, 0, 0, 15, 7);
  f.Target();
  Mat m(0x00FFFFFF, 255);
  PolyVertex v[3] = {Vtx(0.1, 0.45, 0x10000), Vtx(0.1, 0.62, 0x10000), Vtx(9.9, 0.52, 0x90000)};
  ASSERT_LT(Area(v), 0);
  rast_DrawPolygon(0x20, v, &m.m, 0);
  int first = -1, last = -1;
  for (int x = 0; x < 16; ++x)
    if (f.At(x, 0) != 0) last = x, first = first < 0 ? x : first;
  ASSERT_GE(first, 0);
  ASSERT_GT(last, first);
  EXPECT_GT(uint32_t(f.DepthAt(last, 0)), uint32_t(f.DepthAt(first, 0)));
}

TEST_F(RastTest, TrianglesAgainstExactPixelCentres) {
  Frame f(96, 80, 0, 0, 95, 79);
  Mat m(0x00FFFFFF, 255);
  Rng rng(7);
  int checked = 0;
  for (int t = 0; t < 300; ++t) {
    f.Clear(0, kFar);
    f.Target();
    PolyVertex v[3];
    for (PolyVertex& p : v) p = Vtx(rng.Range(-20 * 256, 115 * 256) / 256.0 + 1.0 / 4096,
                                    rng.Range(-20 * 256, 99 * 256) / 256.0 + 1.0 / 8192);
    if (Area(v) > 0) std::swap(v[1], v[2]);
    PolyVertex copy[3] = {v[0], v[1], v[2]};
    rast_DrawPolygon(0x20, copy, &m.m, 0);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 96; ++x) {
        int want = CentreTest(v, x + 0.5, y + 0.5, 0.02);
        if (want < 0) continue;
        ++checked;
        ASSERT_EQ(f.At(x, y) != 0, want == 1) << "triangle " << t << " pixel " << x << "," << y;
      }
    ASSERT_TRUE(f.GuardIntact());
  }
  EXPECT_GT(checked, 100000);
}

// Counts every pixel each span touches.
std::vector<uint8_t>* g_counts;
void CountSetup(const SpanContext*) {}
void CountSpan(const SpanRecord* s) {
  for (int32_t i = 0; i < s->count; ++i) (*g_counts)[size_t(s->offset + i)]++;
}

TEST_F(RastTest, WatertightMeshesCoverEachPixelOnce) {
  Frame f(128, 96, 0, 0, 127, 95);
  f.Target();
  Mat m(0x00FFFFFF, 255);
  std::vector<uint8_t> counts(f.colour.size());
  g_counts = &counts;
  rast_SetSpanFuncs(0x20, CountSetup, CountSpan);
  Rng rng(11);
  for (int mesh = 0; mesh < 20; ++mesh) {
    std::fill(counts.begin(), counts.end(), 0);
    constexpr int N = 9;
    PolyVertex grid[N + 1][N + 1];
    for (int j = 0; j <= N; ++j)
      for (int i = 0; i <= N; ++i) {
        double jx = (i == 0 || i == N) ? 0 : rng.Range(-300, 300) / 100.0;
        double jy = (j == 0 || j == N) ? 0 : rng.Range(-300, 300) / 100.0;
        // Vertices never exactly on a row centre (the documented crack).
        grid[j][i] = Vtx(-10 + i * 16.3 + jx + 0.013, -8 + j * 12.7 + jy + 0.0371);
      }
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < N; ++i) {
        PolyVertex a = grid[j][i], b = grid[j][i + 1], c = grid[j + 1][i + 1], d = grid[j + 1][i];
        PolyVertex t1[3] = {a, d, c}, t2[3] = {a, c, b};
        if (mesh & 1) t1[0] = a, t1[1] = d, t1[2] = b, t2[0] = b, t2[1] = d, t2[2] = c;
        rast_DrawPolygon(0x20, t1, &m.m, 0);
        rast_DrawPolygon(0x20, t2, &m.m, 0);
      }
    // The mesh covers the whole view: every pixel exactly once.
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 128; ++x) ASSERT_EQ(counts[size_t(y) * f.pitchPixels + x], 1) << mesh << " " << x << "," << y;
  }
}

TEST_F(RastTest, HorizontalEdgeOnARowCentreLeavesTheDocumentedCrack) {
  Frame f(32, 32, 0, 0, 31, 31);
  f.Target();
  Mat m(0x00FFFFFF, 255);
  std::vector<uint8_t> counts(f.colour.size());
  g_counts = &counts;
  rast_SetSpanFuncs(0x20, CountSetup, CountSpan);
  // Two triangles of a quad split along a diagonal, with the middle vertex of
  // each exactly on the centre of row 10.
  PolyVertex a = Vtx(4.3, 2.2), b = Vtx(28.1, 10.5), c = Vtx(20.2, 25.3), d = Vtx(3.1, 10.5);
  PolyVertex t1[3] = {a, d, b}, t2[3] = {d, c, b};
  rast_DrawPolygon(0x20, t1, &m.m, 0);
  rast_DrawPolygon(0x20, t2, &m.m, 0);
  int row10 = 0;
  for (int x = 0; x < 32; ++x) row10 += counts[size_t(10) * f.pitchPixels + x];
  EXPECT_EQ(row10, 0);  // neither triangle draws the shared row
  int row11 = 0;
  for (int x = 0; x < 32; ++x) row11 += counts[size_t(11) * f.pitchPixels + x];
  EXPECT_GT(row11, 0);
}

TEST_F(RastTest, ClippedSpansStartAtTheBorderWithSteppedAttributes) {
  // The same textured, lit triangle drawn into a full view and a view whose
  // rectangle cuts it: pixels inside the smaller rectangle are identical.
  Mat m(0x00808080, 255, 6, 5, true);
  Rng rng(5);
  for (int t = 0; t < 40; ++t) {
    PolyVertex v[3];
    for (PolyVertex& p : v)
      p = Vtx(rng.Range(-4000, 9000) / 64.0, rng.Range(-2000, 6000) / 64.0, rng.Range(0x8000, 0x400000),
              static_cast<int32_t>(rng.Next() & 0x3FFFF), static_cast<int32_t>(rng.Next() & 0x3FFFF),
              rng.Next() & 0xFFFF);
    if (Area(v) > 0) std::swap(v[1], v[2]);
    // (0x41 steps its light as a 16-bit value per pixel, so a span cut at the
    // border rounds its light differently from the whole span.)
    for (int32_t flags : {0x40, 0x20, 0xc0, 0x50}) {
      Frame full(140, 100, 0, 0, 139, 99);
      full.Target();
      PolyVertex c1[3] = {v[0], v[1], v[2]};
      rast_DrawPolygon(flags, c1, &m.m, 0);
      Frame cut(140, 100, 37, 21, 90, 70);
      cut.Target();
      PolyVertex c2[3] = {v[0], v[1], v[2]};
      rast_DrawPolygon(flags, c2, &m.m, 0);
      ASSERT_TRUE(cut.GuardIntact());
      for (int y = 21; y <= 70; ++y)
        for (int x = 37; x <= 90; ++x) {
          ASSERT_EQ(cut.At(x, y), full.At(x, y)) << t << " flags " << flags << " " << x << "," << y;
          ASSERT_EQ(cut.DepthAt(x, y), full.DepthAt(x, y));
        }
    }
  }
}

TEST_F(RastTest, HugePolygonsStayInsideTheGuardBands) {
  Mat m(0x00336699, 200, 4, 4, true);
  Rng rng(3);
  Frame f(90, 70, 11, 9, 77, 58);
  for (int t = 0; t < 300; ++t) {
    f.Target();
    PolyVertex v[3];
    for (PolyVertex& p : v)
      p = Vtx(rng.Range(-16000, 16000) + rng.Range(0, 65535) / 65536.0,
              rng.Range(-16000, 16000) + rng.Range(0, 65535) / 65536.0, static_cast<int32_t>(rng.Next()),
              static_cast<int32_t>(rng.Next()), static_cast<int32_t>(rng.Next()), rng.Next());
    static const int32_t kFlags[] = {0x20, 0x21, 0x28, 0x30, 0x38, 0x40, 0x41, 0xc0, 0x820, 0x840, 0x200, 0x29};
    int32_t flags = kFlags[t % 12];
    rast_DrawPolygon(flags, v, &m.m, rng.Next() & 1 ? 0 : 0x80000000u);
    ASSERT_TRUE(f.GuardIntact()) << t;
  }
}

TEST_F(RastTest, FlagSelectionOfRoutines) {
  Mat m(0x00FF8040, 0x80, 3, 3);
  auto draw = [&](int32_t flags, uint32_t argb) {
    Frame f(24, 24, 0, 0, 23, 23);
    f.Clear(0x00102030, kFar);
    f.Target();
    PolyVertex v[3] = {Vtx(1.1, 1.2, 0x10000, 0, 0), Vtx(2.3, 22.1, 0x10000, 0, 0x10000),
                       Vtx(21.7, 3.3, 0x10000, 0x10000, 0)};
    rast_DrawPolygon(flags, v, &m.m, argb);
    return f.colour;
  };
  std::vector<uint32_t> blank = draw(0x00, 0);
  EXPECT_EQ(draw(0x48, 0), blank);       // texture with blend: nothing
  EXPECT_EQ(draw(0x60, 0), blank);       // colour with texture: nothing
  EXPECT_EQ(draw(0xa0, 0), draw(0x20, 0));
  EXPECT_EQ(draw(0xc0, 0), draw(0x40, 0));  // pre-lit palette: the same pixels
  EXPECT_NE(draw(0x20, 0), blank);
  // An override alpha takes the blended routine with the material colour.
  EXPECT_EQ(draw(0x20, 0x80000000u), draw(0x28, 0));
  m.m.alpha = 0x40;
  EXPECT_NE(draw(0x20, 0x80000000u), draw(0x28, 0));
}

TEST_F(RastTest, DebugOutlineMarksSpanEnds) {
  Frame f(24, 24, 0, 0, 23, 23);
  rast_SetTarget(&f.view, 0x10000, 1, 0, 0);
  Mat m(0x00404040, 255);
  PolyVertex v[3] = {Vtx(1.1, 1.2), Vtx(2.3, 22.1), Vtx(21.7, 3.3)};
  rast_DrawPolygon(0x20, v, &m.m, 0);
  int first = -1, last = -1;
  for (int x = 0; x < 24; ++x)
    if (f.At(x, 5) != 0) last = x, first = first < 0 ? x : first;
  ASSERT_LT(first + 1, last);
  EXPECT_EQ(f.At(first, 5), 0xFFFFFFFFu);
  EXPECT_EQ(f.At(last, 5), 0xFFFFFFFFu);
  EXPECT_EQ(f.At(first + 1, 5), 0x00404040u);
  EXPECT_EQ(rast_TriangleCount(), 1u);
}

TEST_F(RastTest, LinesStayInsideAndNeverWriteDepth) {
  Frame f(50, 40, 6, 4, 43, 35);
  Mat m(0x00FFFFFF, 255);
  Rng rng(9);
  for (int t = 0; t < 2000; ++t) {
    f.Target();
    PolyVertex v[3] = {Vtx(rng.Range(-3000, 3000) / 16.0, rng.Range(-3000, 3000) / 16.0, 0x10000),
                       Vtx(rng.Range(-3000, 3000) / 16.0, rng.Range(-3000, 3000) / 16.0, 0x30000), Vtx(0, 0)};
    if (t % 50 == 0) v[1] = Vtx(rng.Range(-16000, 16000), rng.Range(-16000, 16000), 0x20000);
    rast_DrawPolygon(0x200, v, &m.m, 0);
    ASSERT_TRUE(f.GuardIntact()) << t;
  }
  for (int y = 4; y <= 35; ++y)
    for (int x = 6; x <= 43; ++x) EXPECT_EQ(f.DepthAt(x, y), kFar);
  // A horizontal line in view: its pixels blend to the colour, both ends drawn.
  Frame g(20, 10, 0, 0, 19, 9);
  g.Target();
  PolyVertex h[3] = {Vtx(2.5, 3.5, 0x10000), Vtx(12.5, 3.5, 0x10000), Vtx(0, 0)};
  rast_DrawPolygon(0x200, h, &m.m, 0);
  for (int x = 2; x <= 12; ++x) EXPECT_EQ(g.At(x, 3), 0x00FFFFFFu) << x;
  EXPECT_EQ(g.At(1, 3), 0u);
  EXPECT_EQ(g.At(13, 3), 0u);
  // Lines ignore the override and are depth tested against the stepped depth.
  Frame k(20, 10, 0, 0, 19, 9);
  k.Target();
  k.DepthAt(5, 3) = 0x10000;  // nearer than 1.5 units: hides the line there
  PolyVertex d[3] = {Vtx(2.5, 3.5, 0x10000), Vtx(12.5, 3.5, 0x10000), Vtx(0, 0)};
  rast_DrawPolygon(0x200, d, &m.m, 0x00FF0000);
  EXPECT_EQ(k.At(5, 3), 0u);
  EXPECT_EQ(k.At(6, 3), 0x00FFFFFFu);
}

TEST_F(RastTest, NoViewOrAnUnusableViewDrawsNothing) {
  Mat m(0x00FFFFFF, 255);
  rast_SetTarget(nullptr, 0x10000, 0, 0, 0);
  PolyVertex v[3] = {Vtx(1.1, 1.2), Vtx(2.3, 22.1), Vtx(21.7, 3.3)};
  EXPECT_EQ(rast_DrawPolygon(0x20, v, &m.m, 0), 1);
  for (int fov : {0, 179}) {
    std::vector<uint32_t> c(32 * 32, 7);
    std::vector<int32_t> d(32 * 32, -1);
    ViewRecord view{};
    ViewParams p{};
    p.pixels = c.data(), p.depth = d.data(), p.width = 32, p.rows = 32, p.rowPitch = 128;
    p.clipX1 = 31, p.clipY1 = 31, p.fov = fov;
    view_Setup(&view, &p);
    rast_SetTarget(&view, 0x10000, 0, 0, 0);
    PolyVertex w[3] = {Vtx(1.1, 1.2), Vtx(2.3, 22.1), Vtx(21.7, 3.3)};
    EXPECT_EQ(rast_DrawPolygon(0x20, w, &m.m, 0), 1);
    for (uint32_t x : c) ASSERT_EQ(x, 7u);
  }
  // The hardware path with no driver draws nothing.
  Frame f(24, 24, 0, 0, 23, 23);
  f.Target();
  rast_SetHardware(1);
  PolyVertex h[3] = {Vtx(1.1, 1.2), Vtx(2.3, 22.1), Vtx(21.7, 3.3)};
  EXPECT_EQ(rast_DrawPolygon(0x20, h, &m.m, 0), 1);
  rast_SetHardware(0);
  for (uint32_t x : f.colour) EXPECT_TRUE(x == 0 || x == kGuardColour);
}

TEST_F(RastTest, SpanTableLayout) {
  SpanSetupFn s0, s1;
  SpanFn f0, f1;
  rast_GetSpanFuncs(0x20, &s0, &f0);
  rast_GetSpanFuncs(0xa0, &s1, &f1);
  EXPECT_EQ(f0, f1);
  rast_GetSpanFuncs(0x40, &s0, &f0);
  rast_GetSpanFuncs(0xc0, &s1, &f1);
  EXPECT_NE(f0, f1);
  SpanSetupFn sp;
  SpanFn fp;
  span_GetPair(SPAN_TEX_PRELIT, &sp, &fp);
  EXPECT_EQ(f1, fp);
  rast_GetSpanFuncs(0x840, &s0, &f0);
  span_GetPair(SPAN_ADD_TEX, &sp, &fp);
  EXPECT_EQ(f0, fp);
  rast_GetSpanFuncs(0x820, &s0, &f0);
  span_GetPair(SPAN_ADD_ALPHA, &sp, &fp);
  EXPECT_EQ(f0, fp);
  rast_GetSpanFuncs(0x48, &s0, &f0);
  span_GetPair(SPAN_NONE, &sp, &fp);
  EXPECT_EQ(f0, fp);
}

TEST(RastReciprocals, Table) {
  rast_InitSpanReciprocals();
  const int32_t* r = rast_SpanReciprocals();
  EXPECT_EQ(r[0], 0x10000);
  EXPECT_EQ(r[1], 0x10000);
  EXPECT_EQ(r[3], 0x5555);
  EXPECT_EQ(r[128], 0x200);
}

}  // namespace
