// Sorted-span scan converter: visibility against a brute-force nearest-plane
// oracle, perspective texture coordinates, pools, clipping and depth clamps.
#include "render/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "render/span.h"
#include "tests/render/render_fixture.h"

using namespace rtest;

namespace {

double Area(const PolyVertex* v) {
  double x0 = v[0].sx / 65536.0, y0 = v[0].sy / 65536.0;
  return (v[1].sx / 65536.0 - x0) * (v[2].sy / 65536.0 - y0) - (v[1].sy / 65536.0 - y0) * (v[2].sx / 65536.0 - x0);
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSinTable();
    rast_BuildSpanTable();
    rast_InitSpanReciprocals();
  }
  void Run(Frame& f, std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>>& polys, int32_t flags) {
    f.Target();
    scan_BeginScene(&f.view, 0x10000, 0, 0, 0);
    for (auto& p : polys) scan_AddPolygon(flags, p.first.data(), p.second);
    scan_SortSpans();
    scan_DrawSpans();
  }
};

struct Oracle {
  // Barycentric weights of (x, y); false when outside or within `band` pixels
  // of an edge.
  static bool Inside(const std::array<PolyVertex, 3>& v, double x, double y, double band, double w[3]) {
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) px[i] = v[i].sx / 65536.0, py[i] = v[i].sy / 65536.0;
    double area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
    if (std::fabs(area) < 1.0) return false;
    for (int i = 0; i < 3; ++i) {
      int j = (i + 1) % 3, k = (i + 2) % 3;
      double e = (px[k] - px[j]) * (y - py[j]) - (py[k] - py[j]) * (x - px[j]);
      w[i] = e / area;
      double len = std::hypot(px[k] - px[j], py[k] - py[j]);
      if (e / (area > 0 ? 1 : -1) / len < band) return false;
    }
    return true;
  }
};

TEST_F(ScanTest, IdColouredPolygonsAgainstTheNearestPlane) {
  Rng rng(17);
  int checked = 0;
  for (int scene = 0; scene < 30; ++scene) {
    Frame f(120, 90, 0, 0, 119, 89);
    std::vector<Mat> mats;
    mats.reserve(24);
    std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> polys;
    std::map<uint32_t, int> idOfColour;
    int n = rng.Range(2, 20);
    // Depth bands that do not overlap, in a shuffled order: the polygons
    // overlap on screen but never pass through each other (the stack is
    // ordered at edges only).
    std::vector<int> band(n);
    for (int i = 0; i < n; ++i) band[i] = i;
    for (int i = n - 1; i > 0; --i) std::swap(band[i], band[rng.Range(0, i)]);
    for (int i = 0; i < n; ++i) {
      uint32_t colour = (uint32_t(40 + i * 9) << 16) | (uint32_t(200 - i * 7) << 8) | uint32_t(30 + i * 11);
      mats.emplace_back(colour, 255);
      std::array<PolyVertex, 3> v;
      for (PolyVertex& p : v)
        p = Vtx(rng.Range(-30 * 64, 150 * 64) / 64.0 + 0.003, rng.Range(-30 * 64, 120 * 64) / 64.0 + 0.007,
                static_cast<int32_t>(0x8000 * std::pow(1.3, band[i]) * (1.0 + rng.Range(0, 1000) / 10000.0)));
      if (Area(v.data()) > 0) std::swap(v[1], v[2]);
      polys.push_back({v, &mats.back().m});
      uint32_t lit = 0;
      for (int b = 0; b < 3; ++b) lit |= span_M((colour >> (8 * b)) & 255, 255) << (8 * b);
      idOfColour[lit] = i;
    }
    ASSERT_EQ(idOfColour.size(), size_t(n));
    auto copy = polys;
    Run(f, copy, 0x20);
    ASSERT_TRUE(f.GuardIntact());
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        double best = -1, second = -1;
        int bestId = -1;
        bool nearEdge = false;
        for (int i = 0; i < n; ++i) {
          double w[3];
          double cx = x + 0.5, cy = y + 0.5;
          if (!Oracle::Inside(polys[i].first, cx, cy, 0.05, w)) {
            double w2[3];
            if (Oracle::Inside(polys[i].first, cx, cy, -0.6, w2)) nearEdge = true;
            continue;
          }
          double inv = 0;
          for (int k = 0; k < 3; ++k) inv += w[k] * (65536.0 / polys[i].first[k].depth);
          if (inv > best) second = best, best = inv, bestId = i;
          else if (inv > second) second = inv;
        }
        if (nearEdge) continue;
        if (bestId >= 0 && second > 0 && (best - second) < best * 0.02) continue;  // near a tie
        uint32_t got = f.At(x, y);
        ++checked;
        if (bestId < 0) {
          ASSERT_EQ(got, 0u) << scene << " " << x << "," << y;
        } else {
          ASSERT_TRUE(idOfColour.count(got)) << scene << " " << x << "," << y;
          ASSERT_EQ(idOfColour[got], bestId) << scene << " " << x << "," << y;
        }
      }
  }
  EXPECT_GT(checked, 50000);
}

TEST_F(ScanTest, MatchesTheImmediateRasteriserCoverageForOnePolygon) {
  Rng rng(4);
  Mat m(0x00FFFFFF, 255);
  for (int t = 0; t < 100; ++t) {
    std::array<PolyVertex, 3> v;
    for (PolyVertex& p : v) p = Vtx(rng.Range(-600, 7000) / 64.0 + 0.01, rng.Range(-600, 5000) / 64.0 + 0.02, 0x40000);
    if (Area(v.data()) > 0) std::swap(v[1], v[2]);
    Frame a(100, 70, 0, 0, 99, 69), b(100, 70, 0, 0, 99, 69);
    std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> one = {{v, &m.m}};
    Run(a, one, 0x20);
    b.Target();
    std::array<PolyVertex, 3> w = v;
    rast_DrawPolygon(0x20, w.data(), &m.m, 0);
    int differ = 0, covered = 0;
    for (int i = 0; i < 100 * 70; ++i) {
      int x = i % 100, y = i / 100;
      differ += (a.At(x, y) != 0) != (b.At(x, y) != 0);
      covered += b.At(x, y) != 0;
    }
    // Both sample pixel centres; only pixels on an edge may differ.
    EXPECT_LE(differ, 2 + covered / 20) << t;
  }
}

TEST_F(ScanTest, TextureCoordinatesFollowExactPerspective) {
  // A 256x256 texture whose texel index is its u coordinate.
  Mat m(0, 255, 8, 8);
  for (int i = 0; i < 256 * 256; ++i) m.texels[i] = static_cast<uint8_t>(i & 255);
  for (int i = 0; i < 256; ++i) m.palette[i] = uint32_t(i);
  Frame f(160, 40, 0, 0, 159, 39);
  // A strip receding from depth 2 (left) to depth 40 (right), u from 0 to 1.
  std::array<PolyVertex, 3> t1 = {Vtx(0, 0, 2 << 16, 0, 0), Vtx(0, 40, 2 << 16, 0, 0x10000),
                                  Vtx(160, 0, 40 << 16, 0x10000, 0)};
  if (Area(t1.data()) > 0) std::swap(t1[1], t1[2]);
  std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> polys = {{t1, &m.m}};
  Run(f, polys, 0x40);
  // Exact at pixel centres: 1/d and u/d are linear in x.
  auto exact = [](double x) {
    double s = x / 160.0;
    return 256.0 * (s / 40.0) / ((1 - s) / 2.0 + s / 40.0);
  };
  // Texel index back from the lit colour (flat light 255 darkens small bytes
  // by one).
  int texelOf[256];
  for (int i = 0; i < 256; ++i) texelOf[span_M(uint32_t(i), 255)] = i;
  auto got = [&](int x) { return double(texelOf[f.At(x, 20) & 255]); };
  // Row 20 runs from x = 0 to 77 (the long edge crosses it at 78): exact at
  // the ends of each 32-pixel piece, linear in between.
  for (int x = 0; x < 77; ++x) {
    int a = x / 32 * 32, len = std::min(32, 78 - a);
    double want = exact(a + 0.5) + (exact(a + len + 0.5) - exact(a + 0.5)) * (x - a) / len;
    EXPECT_NEAR(got(x), want, 1.5) << x;
  }
  // And the pieces stay close to the exact curve itself.
  for (int x = 0; x < 77; ++x) EXPECT_NEAR(got(x), exact(x + 0.5), 6.0) << x;
}

TEST_F(ScanTest, PoolsDropWholePolygonsAndDegeneratesUseAnEntry) {
  Frame f(64, 48, 0, 0, 63, 47);
  Mat m(0x00FFFFFF, 255);
  f.Target();
  scan_BeginScene(&f.view, 0x10000, 0, 0, 0);
  PolyVertex degenerate[3] = {Vtx(1, 1), Vtx(5, 5), Vtx(9, 9)};
  scan_AddPolygon(0x20, degenerate, &m.m);
  EXPECT_EQ(scan_Counts().polys, 1);
  EXPECT_EQ(scan_Counts().edges, 0);
  for (int i = 0; i < SCAN_MAX_POLYS + 10; ++i) {
    double x = (i * 7) % 60, y = (i * 13) % 44;
    PolyVertex v[3] = {Vtx(x + 0.1, y + 0.2), Vtx(x + 0.3, y + 3.1), Vtx(x + 3.7, y + 1.6)};
    scan_AddPolygon(0x20, v, &m.m);
  }
  ScanCounts c = scan_Counts();
  EXPECT_EQ(c.polys, SCAN_MAX_POLYS);  // the degenerate one and 1,999 more; the rest dropped
  EXPECT_LE(c.edges, SCAN_MAX_EDGES);
  EXPECT_EQ(c.edges % 3, 0);  // no polygon half in the pool
  scan_SortSpans();
  scan_DrawSpans();
  EXPECT_TRUE(f.GuardIntact());
  EXPECT_LE(scan_Counts().spans, SCAN_MAX_SPANS);
}

TEST_F(ScanTest, TheSpanPoolStopsRecordingWhenFull) {
  // 25 strips of two triangles over 960 rows: about 48,000 runs.
  Frame f(100, 960, 0, 0, 99, 959);
  Mat m(0x00FFFFFF, 255);
  f.Target();
  scan_BeginScene(&f.view, 0x10000, 0, 0, 0);
  for (int k = 0; k < 25; ++k) {
    double x = k * 4 + 0.1;
    PolyVertex a = Vtx(x, -1.3), b = Vtx(x + 4, -1.3), c = Vtx(x + 4, 961.3), d = Vtx(x, 961.3);
    PolyVertex t1[3] = {a, d, c}, t2[3] = {a, c, b};
    if (Area(t1) > 0) std::swap(t1[1], t1[2]);
    if (Area(t2) > 0) std::swap(t2[1], t2[2]);
    scan_AddPolygon(0x20, t1, &m.m);
    scan_AddPolygon(0x20, t2, &m.m);
  }
  scan_SortSpans();
  EXPECT_EQ(scan_Counts().spans, SCAN_MAX_SPANS);
  scan_DrawSpans();
  EXPECT_TRUE(f.GuardIntact());
}

TEST_F(ScanTest, SpansCutAtBothClipEdgesAndFarDepthClamps) {
  Frame f(80, 40, 10, 5, 69, 34);
  Mat m(0x00FFFFFF, 255);
  std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> polys;
  std::array<PolyVertex, 3> big = {Vtx(-500, -300, 600 << 16), Vtx(-400, 800, 600 << 16), Vtx(900, -200, 600 << 16)};
  if (Area(big.data()) > 0) std::swap(big[1], big[2]);
  polys.push_back({big, &m.m});
  Run(f, polys, 0x20);
  EXPECT_TRUE(f.GuardIntact());
  EXPECT_EQ(f.At(10, 5), 0x00FFFFFFu);
  EXPECT_EQ(f.At(69, 34), 0x00FFFFFFu);
  // Farther than about 512 units: the depth is clamped to 512 units.
  EXPECT_EQ(f.DepthAt(30, 20), 0x2000000);
  // Depth <= 0 drops the polygon.
  Frame g(40, 30, 0, 0, 39, 29);
  std::array<PolyVertex, 3> bad = {Vtx(1, 1, 0), Vtx(2, 28, 0x10000), Vtx(38, 2, 0x10000)};
  if (Area(bad.data()) > 0) std::swap(bad[1], bad[2]);
  std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> one = {{bad, &m.m}};
  Run(g, one, 0x20);
  EXPECT_EQ(scan_Counts().polys, 0);
}

TEST_F(ScanTest, NearlyEqualWAtASharedEdgeResolvesByGradient) {
  // Two polygons start at the same edge x = 10. There B is a hair farther
  // (0.2%), but it comes nearer to the right while A recedes: B is in front
  // to the right. A plain w test would put A in front.
  Frame f(60, 20, 0, 0, 59, 19);
  Mat a(0x00FF0000, 255), b(0x000000FF, 255);
  std::array<PolyVertex, 3> pa = {Vtx(10, -5, 0x40000), Vtx(10, 25, 0x40000), Vtx(58, 10, 0x60000)};
  std::array<PolyVertex, 3> pb = {Vtx(10, -5, 0x40083), Vtx(10, 25, 0x40083), Vtx(58, 10, 0x30000)};
  for (auto* p : {&pa, &pb})
    if (Area(p->data()) > 0) std::swap((*p)[1], (*p)[2]);
  std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> polys = {{pb, &b.m}, {pa, &a.m}};
  Run(f, polys, 0x20);
  EXPECT_EQ(f.At(12, 10), span_M(255, 255));
  EXPECT_EQ(f.At(40, 10), span_M(255, 255));
  // Each pixel is written once: a polygon wholly behind gets no span.
  EXPECT_EQ(scan_Counts().spansDrawn, 20);
}

TEST_F(ScanTest, UnusableViewDrawsNothing) {
  std::vector<uint32_t> c(32 * 32, 7);
  std::vector<int32_t> d(32 * 32, -1);
  ViewRecord view{};
  ViewParams p{};
  p.pixels = c.data(), p.depth = d.data(), p.width = 32, p.rows = 32, p.rowPitch = 128;
  p.clipX1 = 31, p.clipY1 = 31, p.fov = 0;
  view_Setup(&view, &p);
  scan_BeginScene(&view, 0x10000, 0, 0, 0);
  Mat m(0x00FFFFFF, 255);
  PolyVertex v[3] = {Vtx(1.1, 1.2), Vtx(2.3, 22.1), Vtx(21.7, 3.3)};
  scan_AddPolygon(0x20, v, &m.m);
  scan_SortSpans();
  scan_DrawSpans();
  for (uint32_t x : c) ASSERT_EQ(x, 7u);
}

}  // namespace

namespace {

SpanFn g_inner;
int64_t g_piecePixels;
int32_t g_largestBatch;
void OneByOne(const SpanRecord* s, int32_t n) {
  g_largestBatch = std::max(g_largestBatch, n);
  for (int32_t i = 0; i < n; ++i) {
    g_piecePixels += s[i].count;
    g_inner(s + i, 1);
  }
}

// A scene's pieces go to the span routine in batches (a polygon across the
// view makes more pieces than one batch holds): every piece arrives (their
// pixels add up to the pixels drawn), and the pixels are those of the same
// pieces drawn one call each.
TEST_F(ScanTest, EveryPieceReachesTheSpanRoutineInBatches) {
  Rng rng(29);
  Mat m(0x00C08040, 255, 6, 5);
  for (int32_t flags : {0x20, 0x40, 0x41}) {
    std::vector<std::pair<std::array<PolyVertex, 3>, const ModelMaterial*>> polys;
    for (int t = 0; t < 6; ++t) {
      std::array<PolyVertex, 3> v;
      for (PolyVertex& p : v)
        p = Vtx(rng.Range(-100, 420), rng.Range(-80, 320), int32_t(0x20000 + (rng.Next() & 0xFFFFF)),
                int32_t(rng.Next() & 0x3FFFF), int32_t(rng.Next() & 0x3FFFF), rng.Next() & 0xFFFF);
      if (Area(v.data()) > 0) std::swap(v[1], v[2]);
      polys.push_back({v, &m.m});
    }
    Frame a(320, 240, 0, 0, 319, 239), b(320, 240, 0, 0, 319, 239);
    auto again = polys;  // drawing changes the vertices
    rast_BuildSpanTable();
    Run(a, polys, flags);
    SpanSetupFn setup;
    rast_GetSpanFuncs(flags, &setup, &g_inner);
    rast_SetSpanFuncs(flags, setup, OneByOne);
    g_piecePixels = 0;
    g_largestBatch = 0;
    Run(b, again, flags);
    rast_BuildSpanTable();
    const ScanCounts drawn = scan_Counts();
    EXPECT_GT(drawn.spansDrawn, 300) << flags;
    EXPECT_EQ(g_piecePixels, drawn.pixelsDrawn) << flags;
    EXPECT_GT(g_largestBatch, 1) << flags;
    EXPECT_EQ(a.colour, b.colour) << flags;
    EXPECT_EQ(a.depth, b.depth) << flags;
  }
}

}  // namespace
