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

// Triangles made by hand or drawn at random from fixed seeds go through rast_DrawPolygon, and the
// pixels, depths and spans that come out are checked. Some tests read the colours and depths of a
// Frame; others put their own routines into the span table to count or record the spans handed
// over. The scalar namespace holds a second, plain triangle walk whose spans must equal the
// rasteriser's. The span table, the hardware flag and the current target are global, so the
// fixture sets the first two before each test, and a test must set its target before it draws.
class RastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSinTable();
    rast_BuildSpanTable();
    rast_SetHardware(0);
  }
  // Several tests replace table entries with routines that write through globals such as g_counts,
  // which points at a local vector. Rebuilding the table keeps later polygons from calling them.
  void TearDown() override { rast_BuildSpanTable(); }
};

// Signed doubled area with the rasteriser's sign: negative draws.
double Area(const PolyVertex* v) {
  double x0 = v[0].sx / 65536.0, y0 = v[0].sy / 65536.0;
  // Positions are 16.16 fixed point, hence the division. For (2.3, 1.2), (5.2, 10.6), (15.7, 4.1)
  // this gives 2.9 * 2.9 - 9.4 * 13.4 = -117.55, a triangle that draws.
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
    // The cross product over the edge length is the signed distance from the edge in pixels, so it
    // can be compared directly with the tolerance.
    double d = ((cx - px) * ey - (cy - py) * ex) / len;
    // Edge slopes are kept to 1/1024 pixel a row: the band widens with the
    // rows from the edge's upper end.
    double tol = band + std::fabs(cy - std::min(py, qy)) * 0.0011;
    // With a band of 0.02, a centre 80 rows from the edge's upper end is left undecided within
    // 0.02 + 80 * 0.0011 = 0.108 pixels.
    if (std::fabs(d) < tol) return -1;
    (d > 0 ? pos : neg)++;
  }
  // A point inside lies on the same side of all three edges. Accepting either sign makes the test
  // independent of winding.
  int inside = pos == 3 || neg == 3;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(cy - v[i].sy / 65536.0) < 0.01) return -1;
  return inside;
}

TEST_F(RastTest, BoundsOutsideReturnOneTouchingReturnsZero) {
  Frame f(40, 30, 5, 5, 34, 24);
  f.Target();
  Mat m(0x00FF0000, 255);
  // The largest x is 4.9, in pixel 4, one short of the clip rectangle's left column 5.
  PolyVertex left[3] = {Vtx(0.5, 6), Vtx(4.9, 20), Vtx(1, 10)};
  EXPECT_EQ(rast_DrawPolygon(0x20, left, &m.m, 0), 1);
  PolyVertex below[3] = {Vtx(10, 25.2), Vtx(20, 29), Vtx(30, 26)};
  EXPECT_EQ(rast_DrawPolygon(0x20, below, &m.m, 0), 1);
  PolyVertex touch[3] = {Vtx(0.5, 6), Vtx(5.2, 20), Vtx(1, 10)};
  // The 0 says only that the bounds overlap the view. This triangle's doubled area is about +11.8,
  // the winding that draws nothing.
  EXPECT_EQ(rast_DrawPolygon(0x20, touch, &m.m, 0), 0);
  EXPECT_TRUE(f.GuardIntact());
}

TEST_F(RastTest, OnePixelTwoPixelAndBorderPoints) {
  Frame f(40, 30, 5, 5, 34, 24);
  f.Target();
  Mat m(0x00123456, 255);
  // All three vertices fall in pixel (10, 10), so the polygon is drawn as a single point, with the
  // depth of the first vertex.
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
  // Only the vertices are plotted, so the corner of the two by two box that holds no vertex stays
  // blank.
  EXPECT_EQ(f.At(21, 21), 0u);
  // Column 34 is the last one in view. The vertex at 35.5 must be dropped without losing the other
  // two.
  PolyVertex edge[3] = {Vtx(34.5, 8.5), Vtx(35.5, 8.5), Vtx(34.5, 9.5)};
  rast_DrawPolygon(0x20, edge, &m.m, 0);
  EXPECT_EQ(f.At(34, 8), 0x00123456u);
  EXPECT_TRUE(f.GuardIntact());
  // A point behind the stored depth is not drawn; an equal depth is.
  f.DepthAt(12, 12) = 0x4000;
  // Only the first vertex carries the tested depth, one step beyond the stored 0x4000.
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
  // A blended point is tested against the depth buffer but leaves it alone, so it cannot hide
  // something drawn later behind it.
  EXPECT_EQ(f.DepthAt(3, 3), kFar);
  PolyVertex q[3] = {Vtx(4.5, 4.5, 0x100), Vtx(4.5, 4.5), Vtx(4.5, 4.5)};
  rast_DrawPolygon(0x30, q, &m.m, 0);  // alpha map: 127
  // The two products are shifted down separately before they are added. Shifting their sum once
  // could give a value one higher.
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
  // The wrong winding still returns 0, since its bounds are in view, so the span count is what
  // shows that nothing was drawn.
  EXPECT_EQ(rast_SpanCount(), 0u);
  for (uint32_t c : f.colour) EXPECT_TRUE(c == 0 || c == kGuardColour);
  // The same three points with the last two swapped, which flips the sign of the area.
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
  // The height is 32 of the 65536 steps in a pixel. In the arithmetic of scalar::ComputeGradients
  // 32 >> 8 is 0, so the area comes out as 0 and the triangle is dropped.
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
  // Two different pixels are needed, or the depth comparison below would say nothing about the
  // gradient.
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
    // Positions are multiples of 1/256 pixel plus a smaller offset, so no vertex can lie exactly
    // on a pixel centre's row or column. The range runs about 20 pixels past the buffer on each
    // side to exercise clipping.
    for (PolyVertex& p : v) p = Vtx(rng.Range(-20 * 256, 115 * 256) / 256.0 + 1.0 / 4096,
                                    rng.Range(-20 * 256, 99 * 256) / 256.0 + 1.0 / 8192);
    // Swapping two vertices turns a positive area negative, so every triangle with some area has
    // the winding that draws.
    if (Area(v) > 0) std::swap(v[1], v[2]);
    PolyVertex copy[3] = {v[0], v[1], v[2]};
    rast_DrawPolygon(0x20, copy, &m.m, 0);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 96; ++x) {
        int want = CentreTest(v, x + 0.5, y + 0.5, 0.02);
        // Centres too close to an edge or a vertex row to call are left out, as slope rounding may
        // decide them either way.
        if (want < 0) continue;
        ++checked;
        ASSERT_EQ(f.At(x, y) != 0, want == 1) << "triangle " << t << " pixel " << x << "," << y;
      }
    ASSERT_TRUE(f.GuardIntact());
  }
  // Guards against a tolerance so wide that nearly every pixel is skipped and the test passes
  // without checking anything.
  EXPECT_GT(checked, 100000);
}

// Counts every pixel each span touches.
std::vector<uint8_t>* g_counts;
void CountSetup(const SpanContext*) {}
// Offsets are row * pitchPixels + x, so the count vector must be as large as the colour buffer. No
// depth is tested or written here, so a pixel covered twice is counted twice instead of being
// hidden.
void CountSpan(const SpanRecord* spans, int32_t n) {
  for (const SpanRecord* s = spans; s != spans + n; ++s)
    for (int32_t i = 0; i < s->count; ++i) (*g_counts)[size_t(s->offset + i)]++;
}

TEST_F(RastTest, WatertightMeshesCoverEachPixelOnce) {
  Frame f(128, 96, 0, 0, 127, 95);
  f.Target();
  Mat m(0x00FFFFFF, 255);
  std::vector<uint8_t> counts(f.colour.size());
  g_counts = &counts;
  // Only the entry for 0x20 is replaced, so the polygons below must be drawn with that flag to be
  // counted.
  rast_SetSpanFuncs(0x20, CountSetup, CountSpan);
  Rng rng(11);
  for (int mesh = 0; mesh < 20; ++mesh) {
    std::fill(counts.begin(), counts.end(), 0);
    constexpr int N = 9;
    PolyVertex grid[N + 1][N + 1];
    for (int j = 0; j <= N; ++j)
      for (int i = 0; i <= N; ++i) {
        // Vertices on the outer edges may slide along the outline but not leave it. The mesh
        // therefore spans x from about -10 to 136.7 and y from about -8 to 106.3, more than the
        // 128 by 96 view.
        double jx = (i == 0 || i == N) ? 0 : rng.Range(-300, 300) / 100.0;
        double jy = (j == 0 || j == N) ? 0 : rng.Range(-300, 300) / 100.0;
        // Vertices never exactly on a row centre (the documented crack).
        grid[j][i] = Vtx(-10 + i * 16.3 + jx + 0.013, -8 + j * 12.7 + jy + 0.0371);
      }
    for (int j = 0; j < N; ++j)
      for (int i = 0; i < N; ++i) {
        PolyVertex a = grid[j][i], b = grid[j][i + 1], c = grid[j + 1][i + 1], d = grid[j + 1][i];
        // Both triangles list their corners in the drawing winding and share the diagonal from a
        // to c. A rounding difference along it would show as a gap or a double hit.
        PolyVertex t1[3] = {a, d, c}, t2[3] = {a, c, b};
        // Odd meshes are split along the other diagonal, from b to d, so shared edges leaning both
        // ways are covered.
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
  // Row 10 has its centre at 10.5. The first triangle takes centres strictly above its lower end
  // at 10.5, and the second starts with the first centre strictly below its top at 10.5, which is
  // row 11.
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
      // Each draw gets its own copy, because triangle set-up may shift u and v in place, as
      // scalar::Triangle does. A second draw from the same array would shift them twice.
      PolyVertex c1[3] = {v[0], v[1], v[2]};
      rast_DrawPolygon(flags, c1, &m.m, 0);
      // The view is now columns 37 to 90 and rows 21 to 70. A span that began at column 30 must
      // start at 37 with its attributes advanced by seven pixel steps.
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
  // One frame serves all the triangles and is not cleared between them, since only the guard
  // pixels around the view matter here.
  Frame f(90, 70, 11, 9, 77, 58);
  for (int t = 0; t < 300; ++t) {
    f.Target();
    PolyVertex v[3];
    // Positions reach about 16000 pixels either way, so the difference between two of them still
    // fits in 32 bits. Depth, texture coordinates and light take any 32-bit value.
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
  // Each call draws into a fresh frame with the same background, so results can be compared whole.
  // The material is captured by reference, so a later change to it affects later calls.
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
  // The override brings its own alpha of 0x80 while 0x28 uses the material's. The two agreed above
  // only because the material's alpha was also 0x80.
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
  // At least one pixel must lie between the two ends, so that the plain fill colour can be checked
  // there.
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
    // The line runs between the first two vertices; the third only fills the array.
    PolyVertex v[3] = {Vtx(rng.Range(-3000, 3000) / 16.0, rng.Range(-3000, 3000) / 16.0, 0x10000),
                       Vtx(rng.Range(-3000, 3000) / 16.0, rng.Range(-3000, 3000) / 16.0, 0x30000), Vtx(0, 0)};
    // Every fiftieth line ends up to 16000 pixels away, to stress clipping over long distances.
    if (t % 50 == 0) v[1] = Vtx(rng.Range(-16000, 16000), rng.Range(-16000, 16000), 0x20000);
    rast_DrawPolygon(0x200, v, &m.m, 0);
    ASSERT_TRUE(f.GuardIntact()) << t;
  }
  for (int y = 4; y <= 35; ++y)
    for (int x = 6; x <= 43; ++x) EXPECT_EQ(f.DepthAt(x, y), kFar);
  // A horizontal line in view: its pixels blend to the colour, both ends drawn.
  Frame g(20, 10, 0, 0, 19, 9);
  g.Target();
  // Both end pixels belong to the line, so x from 2.5 to 12.5 covers columns 2 to 12.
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
    // The buffer holds 7 everywhere, so a single write of another colour through the unusable view
    // would be noticed.
    std::vector<uint32_t> c(32 * 32, 7);
    std::vector<int32_t> d(32 * 32, -1);
    ViewRecord view{};
    ViewParams p{};
    // The row pitch is in bytes: 32 pixels of 4 bytes are 128.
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
  // The flag is global, so it is put back for whatever draws next.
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
  // The routines differ here although FlagSelectionOfRoutines expects the same pixels from 0x40
  // and 0xc0.
  EXPECT_NE(f0, f1);
  SpanSetupFn sp;
  SpanFn fp;
  span_GetPair(SPAN_TEX_PRELIT, &sp, &fp);
  EXPECT_EQ(f1, fp);
  // 0x840 and 0x820 share their low bytes with 0x40 and 0x20, so bit 0x800 must choose the
  // additive routines.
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
  // Entry n is 65536 / n rounded down: 65536 / 3 is 21845, or 0x5555. Entry 0 has no quotient and
  // holds 1.0 like entry 1.
  EXPECT_EQ(r[3], 0x5555);
  EXPECT_EQ(r[128], 0x200);
}

}  // namespace

// ------------------------------------------------------------------------
// The triangle set-up and row walk against the plain scalar form they were
// first written in: every span handed to the span routine must be the same.
namespace scalar {

enum { A_U = 0, A_V, A_DEPTH, A_LIGHT, A_COUNT };

// One side of the triangle at the current row: x and slope in 16.16, with the attributes at that
// point and their change per row. When usable is false the other fields are not set and must not
// be read.
struct Edge {
  int32_t x, slope;
  int32_t attr[A_COUNT], step[A_COUNT];
  bool usable;
};
// Change of each attribute per pixel to the right and per row down. Attributes the polygon does
// not need stay at 0.
struct Gradients {
  int32_t ddx[A_COUNT], ddy[A_COUNT];
};

int32_t W32(int64_t v) { return math_Wrap32(v); }
// Adds k steps at once modulo 2^32, the same result as k single additions. Unsigned arithmetic is
// used because signed overflow is undefined in C++.
int32_t Advance(int32_t a, int32_t b, int64_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) * static_cast<uint32_t>(k));
}
int32_t AttrOf(const PolyVertex& p, int a) {
  switch (a) {
    case A_U: return p.u;
    case A_V: return p.v;
    case A_DEPTH: return p.depth;
    default: return static_cast<int32_t>(p.light);
  }
}

// Solves the plane through the three vertices for each wanted attribute. For (1, 1), (1, 11), (11,
// 1) with depth 10.0 higher at the last, D is -100, nx is 100, inv is -42949672, and ddx comes out
// as 0x10000, or 1.0 per pixel. Returns 0 when the area rounds to zero.
int ComputeGradients(const PolyVertex* v, const bool want[A_COUNT], Gradients* g) {
  int64_t dx1 = (static_cast<int64_t>(v[1].sx) - v[0].sx) >> 8;
  int64_t dy1 = (static_cast<int64_t>(v[1].sy) - v[0].sy) >> 8;
  int64_t dx2 = (static_cast<int64_t>(v[2].sx) - v[0].sx) >> 8;
  int64_t dy2 = (static_cast<int64_t>(v[2].sy) - v[0].sy) >> 8;
  int64_t D = ((dx1 * dy2) >> 16) - ((dy1 * dx2) >> 16);
  if (D == 0) return 0;
  int64_t inv;
  // For an area of 2 the true quotient would be 2^31, more than a signed 32-bit value holds. Such
  // small areas get a fixed 2^30 with the sign of D, so gradients keep their direction.
  if (D > 2 || D < -2) inv = (static_cast<int64_t>(1) << 32) / D;
  else inv = D > 0 ? 0x40000000 : -0x40000000;
  for (int a = 0; a < A_COUNT; ++a) {
    g->ddx[a] = g->ddy[a] = 0;
    if (!want[a]) continue;
    const int32_t a0 = AttrOf(v[0], a), a1 = AttrOf(v[1], a), a2 = AttrOf(v[2], a);
    int64_t da1 = (static_cast<int64_t>(a1) - a0) >> 8;
    int64_t da2 = (static_cast<int64_t>(a2) - a0) >> 8;
    // A difference of these products can need more than 32 bits, and multiplying it by inv could
    // then overflow 64 bits.
    __int128 nx = ((dy1 * da2) >> 16) - ((da1 * dy2) >> 16);
    __int128 ny = ((da1 * dx2) >> 16) - ((dx1 * da2) >> 16);
    g->ddx[a] = W32(static_cast<int64_t>(-((nx * inv) >> 16)));
    g->ddy[a] = W32(static_cast<int64_t>(-((ny * inv) >> 16)));
  }
  return 1;
}

// The point p must be the upper end and q the lower, as in the order Triangle passes them.
void SetupEdge(Edge* e, const PolyVertex& p, const PolyVertex& q, const Gradients& g) {
  e->usable = false;
  // The height in 1/1024 pixel. An edge shorter than one such unit has no usable slope.
  int64_t dy = (static_cast<int64_t>(q.sy) - p.sy) >> 6;
  if (dy == 0) return;
  // The quotient is in 1/1024 pixel per row. For 10 pixels across and 10 down it is 10485760 /
  // 10240 = 1024, and the factor of 64 below turns that into 65536, or 1.0.
  int64_t slope = (((static_cast<int64_t>(q.sx) - p.sx) * 16) & ~static_cast<int64_t>(0x3ff)) / dy;
  // The limit is 2048 pixels per row; a flatter edge is treated as having no rows of its own.
  if (slope > 0x200000 || slope < -0x200000) return;
  slope *= 64;
  // Moves the start up to the row centre before the first one to be drawn. For p.sy at 10.2 this
  // is 10 - 10.2 - 0.5 = -0.7, so the edge starts at 9.5 and the first StepEdge brings it to 10.5.
  int64_t pre = ((static_cast<int64_t>(p.sy) + 0x8000) & ~static_cast<int64_t>(0xFFFF)) - p.sy - 0x8000;
  int64_t xpre = (slope * pre) >> 16;
  e->x = W32(p.sx + xpre);
  e->slope = static_cast<int32_t>(slope);
  for (int a = 0; a < A_COUNT; ++a) {
    // Moving along the edge changes both row and column, so the attribute is corrected by both
    // gradients.
    e->attr[a] = W32(static_cast<int64_t>(AttrOf(p, a)) + ((static_cast<int64_t>(g.ddy[a]) * pre) >> 16) +
                     ((static_cast<int64_t>(g.ddx[a]) * xpre) >> 16));
    e->step[a] = W32(static_cast<int64_t>(g.ddy[a]) + ((slope * g.ddx[a]) >> 16));
  }
  e->usable = true;
}

void StepEdge(Edge* e, int64_t rows) {
  e->x = Advance(e->x, e->slope, rows);
  for (int a = 0; a < A_COUNT; ++a) e->attr[a] = Advance(e->attr[a], e->step[a], rows);
}

// The edges are borrowed from Triangle. The long edge stays in use across both halves and keeps
// its position between the two WalkRows calls.
struct Walk {
  const ViewRecord* view;
  Edge *left, *right;
  const Gradients* g;
  std::vector<SpanRecord>* out;
  bool done;
};

void WalkRows(Walk* w, int64_t first, int64_t n) {
  if (n <= 0 || w->done) return;
  const ViewRecord* v = w->view;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t row = first + i;
    // Rows only increase, so the first one below the view ends the triangle. The done flag also
    // makes Triangle skip the lower half.
    if (row > v->clipY1) {
      w->done = true;
      return;
    }
    // Edges are stepped before the clip test, so rows above the view still advance them.
    StepEdge(w->left, 1);
    StepEdge(w->right, 1);
    // Edges in the wrong order give no span. This is how the other winding ends up drawing
    // nothing.
    if (row < v->clipY0 || w->left->x >= w->right->x) continue;
    // Keeps the pixels whose centres lie between the edges: 3.2 to 7.4 gives pixels 3 to 6. A
    // centre exactly on the left edge is left out and one on the right edge kept, so triangles
    // sharing an edge do not both draw it.
    int32_t x0 = static_cast<int32_t>((static_cast<int64_t>(w->left->x) + 0x8000) >> 16);
    int32_t x1 = static_cast<int32_t>((static_cast<int64_t>(w->right->x) - 0x8000) >> 16);
    if (x1 < v->clipX0 || x0 > v->clipX1) continue;
    int32_t attr[A_COUNT];
    // Taken as they stand at the edge, with no correction to the first pixel's centre. They are
    // copied because clipping must not disturb the edge's own values for later rows.
    for (int k = 0; k < A_COUNT; ++k) attr[k] = w->left->attr[k];
    if (x0 < v->clipX0) {
      for (int k = 0; k < A_COUNT; ++k) attr[k] = Advance(attr[k], w->g->ddx[k], int64_t{v->clipX0} - x0);
      x0 = v->clipX0;
    }
    if (x1 > v->clipX1) x1 = v->clipX1;
    // A gap holding no pixel centre yields nothing: 3.6 to 4.4 gives x0 = 4 and x1 = 3.
    if (x1 - x0 + 1 <= 0) continue;
    SpanRecord s{static_cast<int32_t>(row) * v->pitchPixels + x0, x1 - x0 + 1, attr[A_U], attr[A_V], attr[A_DEPTH],
                 attr[A_LIGHT], w->g->ddx[A_U], w->g->ddx[A_V], w->g->ddx[A_DEPTH], w->g->ddx[A_LIGHT]};
    w->out->push_back(s);
  }
}

// C++ does not define a 32-bit shift by 32 or more, so such shifts give 0 explicitly.
int32_t ShiftTex(int32_t value, uint32_t shift) { return shift >= 32 ? 0 : math_WrapShl(value, int(shift)); }

// Sorts indices by insertion and leaves equal keys in vertex order: keys 5, 2, 2 give 1, 2, 0.
void Order3(const int32_t key[3], int out[3]) {
  out[0] = 0, out[1] = 1, out[2] = 2;
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && key[out[j - 1]] > key[out[j]]; --j) std::swap(out[j], out[j - 1]);
}

// The spans of one triangle (nothing for points and for what lies outside).
std::vector<SpanRecord> Triangle(const ViewRecord* v, int32_t flags, PolyVertex* vx, const ModelMaterial* m) {
  std::vector<SpanRecord> out;
  // The shift changes the caller's vertices, so each call needs its own copy.
  for (int i = 0; i < 3; ++i) {
    vx[i].u = ShiftTex(vx[i].u, m->uShift);
    vx[i].v = ShiftTex(vx[i].v, m->vShift);
  }
  int32_t kx[3] = {vx[0].sx, vx[1].sx, vx[2].sx}, ky[3] = {vx[0].sy, vx[1].sy, vx[2].sy};
  int ox[3], oy[3];
  Order3(kx, ox);
  Order3(ky, oy);
  const int32_t minX = vx[ox[0]].sx >> 16, maxX = vx[ox[2]].sx >> 16;
  const int32_t minY = vx[oy[0]].sy >> 16, maxY = vx[oy[2]].sy >> 16;
  if (maxX < v->clipX0 || minX > v->clipX1 || maxY < v->clipY0 || minY > v->clipY1) return out;
  const int64_t w = int64_t{maxX} - minX + 1, h = int64_t{maxY} - minY + 1;
  // A box of at most two pixels each way is drawn as points, which produce no spans.
  if ((w > h ? w : h) <= 2) return out;
  const bool tex = (flags & (POLY_TEXTURED | POLY_ALPHA_MAP)) != 0;
  const bool want[A_COUNT] = {tex, tex, true, (flags & POLY_LIGHT_LERP) != 0};
  Gradients g;
  if (!ComputeGradients(vx, want, &g)) return out;
  const PolyVertex &top = vx[oy[0]], &mid = vx[oy[1]], &bot = vx[oy[2]];
  Edge longEdge, upper, lower;
  SetupEdge(&longEdge, top, bot, g);
  if (!longEdge.usable) return out;
  SetupEdge(&upper, top, mid, g);
  SetupEdge(&lower, mid, bot, g);
  // The long edge is on the left when the bottom vertex directly follows the top one in vertex
  // order. For the opposite winding the sides come out swapped, and WalkRows rejects every row.
  const bool longIsLeft = (oy[0] + 1) % 3 == oy[2];
  Walk walk{v, nullptr, nullptr, &g, &out, false};
  int64_t row = (int64_t{top.sy} + 0x8000) >> 16;
  int64_t f = row * 65536 + 0x8000;
  // Counts the row centres above the middle vertex. With the top at 1.2 and the middle at 4.1, row
  // is 1, f is 1.5, and 2.6 rounded up gives rows 1, 2 and 3.
  const int64_t n1 = f < mid.sy ? (int64_t{mid.sy} - f + 0xFFFF) >> 16 : 0;
  if (upper.usable) {
    walk.left = longIsLeft ? &longEdge : &upper;
    walk.right = longIsLeft ? &upper : &longEdge;
    WalkRows(&walk, row, n1);
  } else if (n1 > 0) {
    // The upper edge is too flat or too short to walk, yet the long edge must still pass these
    // rows to line up with the lower half.
    StepEdge(&longEdge, n1);
  }
  row += n1;
  f += n1 * 65536;
  const int64_t n2 = f < bot.sy ? (int64_t{bot.sy} - f + 0xFFFF) >> 16 : 0;
  if (lower.usable && !walk.done) {
    walk.left = longIsLeft ? &longEdge : &lower;
    walk.right = longIsLeft ? &lower : &longEdge;
    WalkRows(&walk, row, n2);
  }
  return out;
}

}  // namespace scalar

std::vector<SpanRecord> g_recorded;
void RecordSetup(const SpanContext*) {}
// Appends, because one polygon's spans may arrive in several calls. The caller must therefore
// clear g_recorded before each polygon.
void RecordSpan(const SpanRecord* s, int32_t n) { g_recorded.insert(g_recorded.end(), s, s + n); }

bool SameSpan(const SpanRecord& a, const SpanRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(RastTest, SpansMatchTheScalarWalkOnRandomTriangles) {
  // Every entry records, so whichever one the flags select, the spans are captured and no pixels
  // are written.
  for (int i = 0; i < 256; ++i) rast_SetSpanFuncs(i, RecordSetup, RecordSpan);
  // Views cut at every side, and one with rows and columns off its buffer's
  // origin; triangles small, large, thin, crossing the guard band, of both
  // windings, with each kind of span's attributes.
  struct ViewCase {
    int w, h, x0, y0, x1, y1;
  } views[] = {{160, 120, 0, 0, 159, 119}, {160, 120, 23, 17, 131, 88}};
  struct SizeCase {
    int32_t lo, hi;  // 1/64 pixel
  } sizes[] = {{-800, 11000}, {-200000, 200000}, {2000, 2600}};
  Mat m(0x00808080, 255, 6, 5, true);
  Rng rng(91);
  int drawn = 0;
  for (const ViewCase& vc : views) {
    Frame f(vc.w, vc.h, vc.x0, vc.y0, vc.x1, vc.y1);
    f.Target();
    for (const SizeCase& sc : sizes)
      for (int t = 0; t < 300; ++t) {
        PolyVertex v[3];
        for (PolyVertex& p : v)
          p = Vtx(rng.Range(sc.lo, sc.hi) / 64.0, rng.Range(sc.lo, sc.hi) / 64.0 * 0.75,
                  static_cast<int32_t>(rng.Next() & 0x7FFFFFF), static_cast<int32_t>(rng.Next() & 0x3FFFF),
                  static_cast<int32_t>(rng.Next() & 0x3FFFF), rng.Next() & 0xFFFF);
        for (int32_t flags : {0x20, 0x21, 0x40, 0x41, 0x50, 0x30, 0xc0}) {
          // scalar::Triangle shifts u and v in its own array, so the rasteriser must start from an
          // untouched copy.
          PolyVertex a[3] = {v[0], v[1], v[2]}, b[3] = {v[0], v[1], v[2]};
          const std::vector<SpanRecord> want = scalar::Triangle(&f.view, flags, a, &m.m);
          g_recorded.clear();
          rast_DrawPolygon(flags, b, &m.m, 0);
          // Must stop the test on a mismatch, since the loop below indexes both vectors by the
          // size of one.
          ASSERT_EQ(g_recorded.size(), want.size()) << "triangle " << t << " flags " << flags;
          for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(SameSpan(g_recorded[i], want[i])) << "triangle " << t << " flags " << flags << " span " << i;
          drawn += want.empty() ? 0 : 1;
        }
      }
  }
  EXPECT_GT(drawn, 1000);  // the cases reach the row walk
}

// The span routine of the polygon being drawn, handed its spans one by one.
SpanFn g_inner;
// g_inner must be set to the real routine for the polygon before it is drawn.
void OneByOne(const SpanRecord* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) g_inner(s + i, 1);
}

// A polygon's spans drawn in one batch give the same pixels and depths as the
// same spans drawn one at a time: random overlapping triangles of every span
// kind of the table (with the alpha override that turns on blending), over
// views cut at every side and one filling its buffer.
TEST_F(RastTest, BatchedSpansDrawAsSpansOneByOne) {
  struct ViewCase {
    int w, h, x0, y0, x1, y1;
  } views[] = {{96, 72, 0, 0, 95, 71}, {96, 72, 13, 9, 80, 60}};
  const int32_t kinds[] = {0x20, 0x21, 0x28, 0x29, 0x30, 0x31, 0x38, 0x40, 0x41, 0x50, 0x51, 0xc0, 0xa0, 0xe1};
  Mat m(0x00C08040, 150, 6, 5, true);
  rast_BuildSpanTable();
  SpanSetupFn setups[256];
  SpanFn spans[256];
  // The built-in pairs are saved before the loop below starts replacing them.
  for (int i = 0; i < 256; ++i) rast_GetSpanFuncs(i, &setups[i], &spans[i]);
  Rng rng(57);
  uint32_t batched = 0;
  for (const ViewCase& vc : views) {
    Frame a(vc.w, vc.h, vc.x0, vc.y0, vc.x1, vc.y1), b(vc.w, vc.h, vc.x0, vc.y0, vc.x1, vc.y1);
    for (size_t i = 0; i < a.colour.size(); ++i) {
      // Guard pixels keep their pattern, so GuardIntact still works at the end.
      if (!a.Inside(int(i % size_t(a.pitchPixels)), int(i / size_t(a.pitchPixels)))) continue;
      // Both frames start from the same random colours and depths, so blending and depth tests
      // meet the same mixed background in each.
      a.colour[i] = b.colour[i] = rng.Next();
      a.depth[i] = b.depth[i] = int32_t(rng.Next() & 0x7FFFFFFF);
    }
    for (int t = 0; t < 400; ++t) {
      PolyVertex v[3];
      // Every third triangle spreads up to 160 pixels from its centre, the rest up to 30, which
      // gives both long spans and short ones.
      const double span = (t % 3 == 0) ? 160 : 30;
      const double cx = rng.Range(-20, vc.w + 20), cy = rng.Range(-20, vc.h + 20);
      for (PolyVertex& p : v)
        p = Vtx(cx + rng.Range(-1000, 1000) / 1000.0 * span, cy + rng.Range(-1000, 1000) / 1000.0 * span,
                int32_t(rng.Next() & 0x7FFFFFFF), int32_t(rng.Next() & 0x3FFFF), int32_t(rng.Next() & 0x3FFFF),
                rng.Next() & 0xFFFF);
      const int32_t flags = kinds[rng.Next() % (sizeof kinds / sizeof kinds[0])];
      const uint32_t argb = (rng.Next() % 4 == 0) ? (0x80000000u | (rng.Next() & 0xFFFFFF)) : 0;
      // Works out the table entry the rasteriser will use: an override with a non-zero alpha adds
      // the blend bit, so 0x20 becomes 0x28. A wrong entry here would run a different routine for
      // frame b.
      const int lookup = (flags | (argb > 0xFFFFFF ? 0x08 : 0)) & 0xFF;
      PolyVertex va[3] = {v[0], v[1], v[2]}, vb[3] = {v[0], v[1], v[2]};
      // The previous pass left OneByOne in every entry, so the table is rebuilt before the batched
      // draw.
      rast_BuildSpanTable();
      a.Target();
      rast_DrawPolygon(flags, va, &m.m, argb);
      batched += rast_SpanCount();
      g_inner = spans[lookup];
      // The built-in set-up routines stay in place, so the span routine gets its context as usual
      // and only the batching differs.
      for (int i = 0; i < 256; ++i) rast_SetSpanFuncs(i, setups[i], OneByOne);
      b.Target();
      rast_DrawPolygon(flags, vb, &m.m, argb);
      // The frames are not cleared between triangles, so each polygon is drawn over the results of
      // the earlier ones. Comparing after each one names the first triangle that differs.
      ASSERT_EQ(a.colour, b.colour) << "triangle " << t << " flags " << flags;
      ASSERT_EQ(a.depth, b.depth) << "triangle " << t << " flags " << flags;
    }
    EXPECT_TRUE(a.GuardIntact());
  }
  EXPECT_GT(batched, 5000u);  // the triangles reach the span routines
}
