// The terrain view and the view composition over kit terrains: tile building
// against hand-worked cells, terrain depth against an exact ray, the coarse
// skip never changing a frame, band stops, the sky and water edge cases, fog,
// tint and culling, a camera sweep with guard bands, and drawing leaving the
// world untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/tview.h"
#include "render/tview_internal.h"
#include "render/viewlist.h"
#include "render/workers.h"
#include "tools/kit/model3di.h"
#include "tools/kit/terrain.h"
#include "tools/kit/terrain_hills.h"
#include "world/dcb.h"
#include "world/hash.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace {

constexpr int32_t kOne = 0x10000;
uint32_t deg(double d) { return uint32_t(int64_t(std::llround(d * 4294967296.0 / 360.0))); }
void ignoreFatal(const char*) {}

// A frame with guard bands: the view's rectangle sits inside a larger buffer
// whose cells outside it must never change.
struct Frame {
  int bw = 0, bh = 0;
  std::vector<uint32_t> colour;
  std::vector<int32_t> depth;
  ViewRecord view{};
  ViewParams p{};
  static constexpr uint32_t kGuardColour = 0xA5A5A5A5u;
  static constexpr int32_t kGuardDepth = 0x5A5A5A5A;

  void Make(int w, int h, int pad) {
    bw = w + 2 * pad + 1;
    bh = h + 2 * pad;
    colour.assign(size_t(bw) * bh, kGuardColour);
    depth.assign(size_t(bw) * bh, kGuardDepth);
    p = ViewParams{};
    p.pixels = colour.data();
    p.depth = depth.data();
    p.width = bw;
    p.rows = bh;
    p.rowPitch = bw * 4;
    p.clipX0 = pad, p.clipY0 = pad, p.clipX1 = pad + w - 1, p.clipY1 = pad + h - 1;
    for (int r = p.clipY0; r <= p.clipY1; r++)
      for (int x = p.clipX0; x <= p.clipX1; x++) colour[size_t(r) * bw + x] = 0, depth[size_t(r) * bw + x] = 0x7FFFFFFF;
    view_Reset(&view);
  }
  void Camera(int32_t x, int32_t y, int32_t z, uint32_t yaw, uint32_t pitch, uint32_t roll, int fov) {
    p.x = x, p.y = y, p.z = z, p.yaw = yaw, p.pitch = pitch, p.roll = roll, p.fov = fov;
    view_Setup(&view, &p);
  }
  bool GuardsIntact() const {
    for (int r = 0; r < bh; r++)
      for (int x = 0; x < bw; x++) {
        if (x >= p.clipX0 && x <= p.clipX1 && r >= p.clipY0 && r <= p.clipY1) continue;
        if (colour[size_t(r) * bw + x] != kGuardColour || depth[size_t(r) * bw + x] != kGuardDepth) return false;
      }
    return true;
  }
  uint32_t C(int x, int y) const { return colour[size_t(y + p.clipY0) * bw + x + p.clipX0]; }
  int32_t D(int x, int y) const { return depth[size_t(y + p.clipY0) * bw + x + p.clipX0]; }
};

struct TView : ::testing::Test {
  TestDir tmp_{"br2_tview_"};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    color_Reset();
    terr_Free();
    terr_SetFatalHook(ignoreFatal);
    dcb_ResetWorld();
    math_InitSinTable();
    rast_InitSpanReciprocals();
    rast_BuildSpanTable();
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    ASSERT_EQ(tview_AllocTiles(8, 0), 1);
    *view_FrameState() = ViewFrameState{};
    tview_SetCoarseRetry(8);
  }
  void TearDown() override {
    workers_SetCount(0);
    tview_SetPlainColumns(0);
    tview_SetCoarseRetry(8);
    tview_FreeTiles();
    dcb_ResetWorld();
    terr_Free();
    terr_SetFatalHook(nullptr);
    file_Reset();
    tmp_.remove();
    mem_ResetAll();
  }
  void LoadHills(int fog = 0) {
    const std::string name = fog ? "hillsfog" : "hills";
    ASSERT_TRUE(kit_WriteHillsTerrain(tmp_.path().string(), name, fog));
    ASSERT_EQ(terr_Load(name.c_str(), 0, 0, nullptr), 1);
    tview_GammaMaps();
    tview_InitWater();
    tview_ClearTiles();
  }
  void LoadKit(KitTerrainShape shape, int fog = 0) {
    KitTerrain t;
    t.name = "kitt";
    t.shape = shape;
    t.fogLevel = fog;
    ASSERT_TRUE(kit_WriteTerrain(tmp_.path().string(), t));
    ASSERT_EQ(terr_Load("kitt", 0, 0, nullptr), 1);
    tview_ClearTiles();
  }
  static void Render(Frame& f, uint32_t tick = 40) {
    view_FrameState()->tick = tick;
    view_Render(0, 0x20000, 0x20000, kOne, &f.view, 0);
  }
  static void TerrainOnly(Frame& f, int32_t flags = 0, int nearBands = 6) {
    tview_BeginView(flags, 0x20000, 0x20000, kOne, &f.view, 40, nearBands);
    tview_DrawSky();
    tview_DrawTerrain();
  }
};

// ---------------------------------------------------------------- tiles

TEST_F(TView, BuildTileMatchesHandWorkedCells) {
  LoadHills();
  const TerrainState* t = terr_State();
  for (int a : {1, 3}) {
    const int cx = 300, cy = 200, n = 1 << a;
    const uint32_t built = tview_TilesBuilt(a);
    tview_BuildTile(a, uint32_t(cx) << 22, uint32_t(cy) << 22);
    const uint64_t* grid = tview_Tiles(a);
    const int sh = tview_TileShift();
    auto corner = [&](int x, int y) {
      const size_t i = size_t(y & 1023) * 1024 + (x & 1023);
      return (int32_t(t->height[0][i]) - 2 * t->detailD[0][t->detailMap[i]]) * 8192;
    };
    const int32_t h00 = corner(cx, cy), h10 = corner(cx + 1, cy), h01 = corner(cx, cy + 1), h11 = corner(cx + 1, cy + 1);
    const int type = t->detailMap[size_t(cy) * 1024 + cx];
    const uint32_t tag = ((uint32_t(cy) >> (sh - a)) << 8) + (uint32_t(cx) >> (sh - a));
    for (int r : {0, n - 1})
      for (int k : {0, n - 1}) {
        // Edges at sample centres, then across the row.
        const int32_t sl = (h01 - h00) >> a, sr = (h11 - h10) >> a;
        const int32_t left = h00 + sl / 2 + r * sl, right = h10 + sr / 2 + r * sr;
        const int32_t s = (right - left) >> a;
        int32_t h = left + s / 2 + k * s;
        h += int32_t(t->detailD[a][(size_t(type) << (2 * a)) + r * n + k]) * 0x4000;
        const size_t row = ((size_t(cy) << a) + r) & ((1u << sh) - 1), col = ((size_t(cx) << a) + k) & ((1u << sh) - 1);
        const uint64_t e = grid[(row << sh) + col];
        EXPECT_EQ(uint32_t(e), (uint32_t(h) & 0xFFFF0000u) | tag) << "level " << a << " r " << r << " k " << k;
        EXPECT_EQ(uint32_t(e >> 32) >> 24, 0u);
      }
    EXPECT_EQ(tview_TilesBuilt(a), built + 1);
  }
}

TEST_F(TView, BuildTileColoursStartAtTheCornerAndTakeTheDetail) {
  LoadHills();
  const TerrainState* t = terr_State();
  const int cx = 100, cy = 100, a = 2;
  tview_BuildTile(a, uint32_t(cx) << 22, uint32_t(cy) << 22);
  const int sh = tview_TileShift();
  const uint64_t e = tview_Tiles(a)[((size_t(cy) << a) & ((1u << sh) - 1)) << sh | ((size_t(cx) << a) & ((1u << sh) - 1))];
  // Sample (0, 0) is the corner's colour, then the detail blend.
  const size_t i = size_t(cy) * 1024 + cx;
  const uint32_t c = t->color[0][i];
  const int type = t->detailMap[i];
  const uint32_t A = t->detailA[a][size_t(type) << (2 * a)], D = t->detailC[a][size_t(type) << (2 * a)];
  uint32_t want = 0;
  for (int b = 16; b >= 0; b -= 8) {
    const uint32_t byte = (((((c >> b) & 255) * 257) >> 2) >> 6);
    const uint32_t o = ((((byte * 257) >> 4) * (((255 - A) * 257) >> 4)) >> 16) + ((D >> b) & 255);
    want |= std::min<uint32_t>(o, 255) << b;
  }
  EXPECT_EQ(uint32_t(e >> 32), want);
}

TEST_F(TView, StaleAndClearedEntriesAreRebuilt) {
  LoadHills();
  Frame f;
  f.Make(64, 48, 2);
  f.Camera(512 * kOne, 468 * kOne, terr_SurfaceHeight(512 * kOne, 468 * kOne) + 2 * kOne, deg(90), deg(-20), 0, 90);
  TerrainOnly(f);
  const std::vector<uint32_t> first = f.colour;
  EXPECT_GT(tview_TilesBuilt(6), 0u);
  // Poison every level-6 entry with a wrong tag but a height above any ray:
  // each must be rebuilt before use, and the frame comes out the same.
  uint64_t* g = tview_Tiles(6);
  const size_t n = size_t(1) << (2 * tview_TileShift());
  for (size_t i = 0; i < n; i++) g[i] = (uint64_t(0xFF00FF) << 32) | ((uint32_t(g[i]) & 0xFFFF0000u) | ((uint32_t(g[i]) + 1) & 0xFFFF));
  f.Make(64, 48, 2);
  f.Camera(512 * kOne, 468 * kOne, terr_SurfaceHeight(512 * kOne, 468 * kOne) + 2 * kOne, deg(90), deg(-20), 0, 90);
  TerrainOnly(f);
  EXPECT_GT(tview_TilesBuilt(6), 0u);
  EXPECT_EQ(f.colour, first);
}

TEST_F(TView, ClearedWindowOfTheLastCornerCountsAsNotBuilt) {
  LoadHills();
  // Window (255, 255) of level 6 with t = 8 has the tag 0xFFFF of a cleared entry.
  const uint32_t x = 1022u << 22, y = 1022u << 22;
  uint64_t* g = tview_Tiles(6);
  const size_t i = (size_t((y >> 16) & 255) << 8) | ((x >> 16) & 255);
  EXPECT_EQ(uint32_t(g[i]), 0xFFFFFFFFu);
  Frame f;
  f.Make(32, 24, 1);
  f.Camera(int32_t(1022.5 * kOne), int32_t(1022.5 * kOne), terr_SurfaceHeight(int32_t(1022.5 * kOne), int32_t(1022.5 * kOne)) + kOne / 2,
           deg(0), deg(-89), 0, 60);
  TerrainOnly(f);
  EXPECT_NE(uint32_t(g[i]), 0xFFFFFFFFu);
  EXPECT_EQ(uint32_t(g[i]) & 0xFFFF, 0xFFFFu);
}

TEST_F(TView, ABuiltSampleNeverReadsAsCleared) {
  LoadHills();
  // Ground just below zero in the last corner's window of level 6 (tag
  // 0xFFFF): every built height there has the top bits 0xFFFF too.
  const TerrainState* t = terr_State();
  const size_t base = size_t(1022) * 1024 + 1022;
  const int type = t->detailMap[base] < t->typeCount ? t->detailMap[base] : 0;
  for (size_t i : {base, base + 1, base + 1024, base + 1025}) t->height[0][i] = 0;
  t->detailD[0][type] = 2;
  std::memset(t->detailD[6] + (size_t(type) << 12), 0, size_t(1) << 12);
  tview_ClearTiles();
  tview_BuildTile(6, 1022u << 22, 1022u << 22);
  const uint64_t* g = tview_Tiles(6);
  const int sh = tview_TileShift();
  for (int r = 0; r < 64; r++)
    for (int k = 0; k < 64; k++) {
      const size_t row = ((size_t(1022) << 6) + r) & ((1u << sh) - 1), col = ((size_t(1022) << 6) + k) & ((1u << sh) - 1);
      const uint32_t e = uint32_t(g[(row << sh) + col]);
      ASSERT_EQ(e, 0xFFFEFFFFu) << "r " << r << " k " << k;
    }
  // And the fast marchers draw over it (they rebuilt it for ever before) as
  // the plain ones do.
  Frame fast, plain;
  for (Frame* f : {&fast, &plain}) {
    tview_SetPlainColumns(f == &plain);
    tview_ClearTiles();
    f->Make(32, 24, 1);
    f->Camera(int32_t(1022.5 * kOne), int32_t(1022.5 * kOne), kOne / 2, deg(0), deg(-89), 0, 60);
    TerrainOnly(*f);
  }
  EXPECT_EQ(fast.colour, plain.colour);
  EXPECT_EQ(fast.depth, plain.depth);
}

// ---------------------------------------------------------------- terrain

TEST_F(TView, FlatTerrainDepthMatchesAnExactRayWithinOneBandStep) {
  LoadKit(KitTerrainShape::Flat);
  Frame f;
  f.Make(160, 120, 0);
  const int32_t ground = terr_GroundHeight(300 * kOne, 200 * kOne);
  const int32_t eye = ground + 5 * kOne;
  f.Camera(300 * kOne, 200 * kOne, eye, deg(30), 0, 0, 90);
  TerrainOnly(f);
  const ViewRecord& v = f.view;
  int checked = 0;
  for (int row = v.centreY + 2; row <= v.clipY1; row += 7)
    for (int x = 0; x < 160; x += 2) {
      // Distance along the view axis to the plane for this pixel's ray.
      const double b = (v.centreY - row) / double(v.focal);
      const double want = (eye - ground) / 65536.0 / -b;
      const double got = f.D(x, row) / 65536.0;
      // The band holding that distance: its step along the axis.
      double step = 1.0 / 64;
      for (int k = 0; k < tview_BandCount(); k++)
        if (tview_Bands()[k].endDistance / 65536.0 >= want * 0.7) {
          step = tview_Bands()[k].step / 65536.0;
          break;
        }
      EXPECT_NEAR(got, want, step * 2 + want * 0.01) << "row " << row << " x " << x;
      checked++;
    }
  EXPECT_GT(checked, 100);
}

TEST_F(TView, CoarseSkipNeverChangesTheFrame) {
  LoadHills();
  struct Cam { double x, y, up, yaw, pitch; int fov; };
  const Cam cams[] = {{512, 468, 1.8, 90, -4, 90}, {690, 560, 3, 0, 5, 60}, {100, 900, 40, 200, -15, 90},
                      {512, 300, 600, 90, -30, 90}, {720, 300, 1, 180, 0, 120}};
  for (const Cam& c : cams) {
    std::vector<uint32_t> frames[3];
    const int32_t retries[3] = {0, 3, 8};
    for (int k = 0; k < 3; k++) {
      tview_SetCoarseRetry(retries[k]);
      tview_ClearTiles();
      Frame f;
      f.Make(97, 61, 1);
      f.Camera(int32_t(c.x * kOne), int32_t(c.y * kOne),
               c.up > 100 ? int32_t(c.up * kOne) : terr_SurfaceHeight(int32_t(c.x * kOne), int32_t(c.y * kOne)) + int32_t(c.up * kOne),
               deg(c.yaw), deg(c.pitch), 0, c.fov);
      TerrainOnly(f);
      frames[k] = f.colour;
      for (size_t i = 0; i < f.depth.size(); i++) frames[k].push_back(uint32_t(f.depth[i]));
    }
    EXPECT_EQ(frames[0], frames[1]) << c.x << "," << c.y;
    EXPECT_EQ(frames[0], frames[2]) << c.x << "," << c.y;
  }
}

// The fast and threaded marchers' camera sweep: the lake view, far up,
// steep, the world's corners, wide and narrow fields of view, roll.
struct SweepCam {
  double x, y, up, yaw, pitch, roll;
  int fov;
};
const SweepCam kSweepCams[] = {{512, 468, 1.8, 90, -4, 0, 90},   {100, 900, 40, 200, -15, 0, 90},
                               {512, 300, 600, 90, -30, 0, 90},  {705, 420, 0.5, 0, -60, 0, 90},
                               {0.5, 1023.5, 8, 225, 2, 0, 178}, {300, 300, 0.2, 45, 30, 20, 45},
                               {512, 560, 0.1, 271, -89, 0, 90}, {1023.9, 2, 12, 315, -2, 170, 1}};

// The fast column marchers give the plain marchers' colour and depth bytes
// over a sweep of cameras, sizes, band counts and coarse retry counts.
TEST_F(TView, FastColumnsMatchThePlainColumns) {
  const auto& cams = kSweepCams;
  struct Size { int w, h, bands; int32_t retry; };
  const Size sizes[] = {{97, 61, 6, 8}, {97, 61, 6, 0}, {97, 61, 4, 3}, {32, 24, 6, 8}, {32, 24, 4, 8}};
  auto frame = [&](const SweepCam& c, const Size& size) {
    Frame f;
    f.Make(size.w, size.h, 2);
    const int32_t x = int32_t(c.x * kOne), y = int32_t(c.y * kOne);
    f.Camera(x, y, c.up > 100 ? int32_t(c.up * kOne) : terr_SurfaceHeight(x, y) + int32_t(c.up * kOne), deg(c.yaw),
             deg(c.pitch), deg(c.roll), c.fov);
    if (f.view.usable) TerrainOnly(f, 0, size.bands);
    std::vector<uint32_t> bytes = f.colour;
    for (int32_t d : f.depth) bytes.push_back(uint32_t(d));
    return bytes;
  };
  for (int terrain = 0; terrain < 2; terrain++) {
    if (terrain == 0) LoadHills();
    if (terrain == 1) LoadKit(KitTerrainShape::Cliff);
    for (const SweepCam& c : cams)
      for (const Size& size : sizes) {
        tview_SetCoarseRetry(size.retry);
        tview_SetPlainColumns(1);
        if (&c == cams) tview_ClearTiles();
        const std::vector<uint32_t> plain = frame(c, size);
        tview_SetPlainColumns(0);
        const std::vector<uint32_t> fast = frame(c, size);
        ASSERT_EQ(plain, fast) << "terrain " << terrain << " at " << c.x << "," << c.y << " " << size.w << "x" << size.h
                               << " bands " << size.bands << " retry " << size.retry;
      }
  }
  tview_SetPlainColumns(0);
}

// The terrain pass split between drawing threads: colour, depth, per-row far
// depths and band rows the same bytes as the plain marchers on one thread,
// for 1, 2, 3 and 8 threads. At each camera's first size the tiles are
// cleared before the plain frame and again before the frame on 8 threads, so
// that those threads build them side by side.
TEST_F(TView, ThreadedTerrainMatchesThePlainColumnsOnOneThread) {
  const auto& cams = kSweepCams;
  struct Size { int w, h, bands; int32_t flags; };
  const Size sizes[] = {{97, 61, 6, 0}, {32, 24, 4, 0}, {161, 121, 6, TVIEW_DEBUG_STOPS}, {1, 1, 6, 0}};
  auto frame = [&](const SweepCam& c, const Size& size, bool clear) {
    Frame f;
    f.Make(size.w, size.h, 2);
    const int32_t x = int32_t(c.x * kOne), y = int32_t(c.y * kOne);
    f.Camera(x, y, c.up > 100 ? int32_t(c.up * kOne) : terr_SurfaceHeight(x, y) + int32_t(c.up * kOne), deg(c.yaw),
             deg(c.pitch), deg(c.roll), c.fov);
    if (clear) tview_ClearTiles();
    if (f.view.usable) TerrainOnly(f, size.flags, size.bands);
    std::vector<uint32_t> bytes = f.colour;
    for (int32_t d : f.depth) bytes.push_back(uint32_t(d));
    for (int r = 0; r < f.bh; r++) bytes.push_back(uint32_t(tview_FarDepth()[r]));
    bytes.push_back(uint32_t(tview_BandsDrawn()));
    for (int b = 0; b < tview_BandCount(); b++) bytes.push_back(uint32_t(tview_Bands()[b].completeRow));
    return bytes;
  };
  for (int terrain = 0; terrain < 2; terrain++) {
    if (terrain == 0) LoadHills();
    if (terrain == 1) LoadHills(6);  // the fog ends the bands with columns still open
    for (const SweepCam& c : cams)
      for (const Size& size : sizes) {
        const bool first = &size == sizes;
        workers_SetCount(1);
        tview_SetPlainColumns(1);
        const std::vector<uint32_t> plain = frame(c, size, first);
        tview_SetPlainColumns(0);
        for (int threads : {8, 3, 2, 1}) {
          workers_SetCount(threads);
          ASSERT_EQ(workers_Count(), threads);
          ASSERT_EQ(plain, frame(c, size, first && threads == 8)) << "terrain " << terrain << " at " << c.x << "," << c.y << " " << size.w
                                           << "x" << size.h << " bands " << size.bands << " threads " << threads;
        }
      }
    terr_Free();
  }
}

// The game's own sizes on the larger tile cache it takes with enough memory
// (windows of 2^(9 - a) cells): the fast marchers on 8 threads against the
// plain ones, from the tile build of the first frame to the steady frame.
// Rows of 1024 or 48 pixels (the buffer holds a guard column) are whole
// cache lines, so the threads' ranges move onto line starts (at 48, some are
// left empty); rows of 642 are not.
TEST_F(TView, FullSizeFramesOnTheLargerTileCacheMatchThePlainColumns) {
  ASSERT_EQ(tview_AllocTiles(9, 0), 1);
  LoadHills();
  struct Cam { double x, y, up, yaw, pitch; };
  struct Size { int w, h; };
  auto frame = [&](const Cam& c, const Size& size, bool plain, int threads) {
    tview_SetPlainColumns(plain);
    workers_SetCount(threads);
    Frame f;
    f.Make(size.w, size.h, 0);
    const int32_t x = int32_t(c.x * kOne), y = int32_t(c.y * kOne);
    f.Camera(x, y, terr_SurfaceHeight(x, y) + int32_t(c.up * kOne), deg(c.yaw), deg(c.pitch), 0, 90);
    TerrainOnly(f);
    std::vector<uint32_t> bytes = f.colour;
    for (int32_t d : f.depth) bytes.push_back(uint32_t(d));
    bytes.push_back(uint32_t(tview_BandsDrawn()));
    for (int b = 0; b < tview_BandCount(); b++) bytes.push_back(uint32_t(tview_Bands()[b].completeRow));
    return bytes;
  };
  const Cam cams[] = {{512, 468, 1.8, 90, -4}, {690, 560, 3, 0, 5}, {100, 900, 40, 200, -15}};
  const Size sizes[] = {{1024, 768}, {1023, 767}, {641, 479}, {47, 35}};
  for (const Cam& c : cams)
    for (const Size& size : sizes) {
      tview_ClearTiles();
      const std::vector<uint32_t> plain = frame(c, size, true, 1);
      tview_ClearTiles();
      ASSERT_EQ(plain, frame(c, size, false, 8)) << c.x << "," << c.y << " " << size.w << "x" << size.h << " first frame";
      ASSERT_EQ(plain, frame(c, size, false, 8)) << c.x << "," << c.y << " " << size.w << "x" << size.h << " steady frame";
      for (int threads : {3, 1})
        ASSERT_EQ(plain, frame(c, size, false, threads)) << c.x << "," << c.y << " " << size.w << "x" << size.h << " threads " << threads;
    }
  // A range left empty draws no band, whatever a range of that number drew
  // in the frame before (here every band, far out from a hill top).
  frame({512, 300, 60, 90, 5}, {641, 479}, false, 8);
  const Cam down{512, 468, 1.8, 90, -89};
  const std::vector<uint32_t> plain = frame(down, {47, 35}, true, 1);
  frame({512, 300, 60, 90, 5}, {641, 479}, false, 8);
  EXPECT_EQ(plain, frame(down, {47, 35}, false, 8));
}

// The whole view with its row passes (sky, water from above and below, fog,
// the underwater tint) split between drawing threads: the same bytes as on
// one thread.
TEST_F(TView, ThreadedViewMatchesOneThread) {
  // z: above the ground in units, or (up to 0) against the water level.
  struct Cam { double x, y, z, yaw, pitch; };
  const Cam cams[] = {{512, 468, 0.5, 90, -4}, {512, 560, -3, 90, -60}, {512, 560, 0, 90, 30}, {512, 300, 60, 90, 5}};
  for (const int fog : {0, 6}) {
    LoadHills(fog);
    const int32_t level = terr_State()->def.water_height;
    for (const Cam& c : cams)
      for (const int size : {0, 1}) {
        const int w = size ? 161 : 96, h = size ? 121 : 72;
        auto frame = [&](int threads) {
          workers_SetCount(threads);
          Frame f;
          f.Make(w, h, 1);
          const int32_t x = int32_t(c.x * kOne), y = int32_t(c.y * kOne);
          const int32_t z = c.z > 0 ? terr_SurfaceHeight(x, y) + int32_t(c.z * kOne) : level + int32_t(c.z * kOne);
          f.Camera(x, y, z, deg(c.yaw), deg(c.pitch), 0, 90);
          Render(f);
          std::vector<uint32_t> bytes = f.colour;
          for (int32_t d : f.depth) bytes.push_back(uint32_t(d));
          return bytes;
        };
        const std::vector<uint32_t> one = frame(1);
        for (int threads : {2, 3, 8})
          ASSERT_EQ(one, frame(threads)) << c.x << "," << c.y << "," << c.z << " fog " << fog << " " << w << "x" << h
                                         << " threads " << threads;
      }
    terr_Free();
  }
}

TEST_F(TView, NoTerrainFlagClearsBelowTheHorizon) {
  LoadHills();
  Frame f;
  f.Make(40, 30, 2);
  f.Camera(512 * kOne, 468 * kOne, 30 * kOne, deg(90), 0, 0, 90);
  TerrainOnly(f, TVIEW_DEBUG_NO_TERRAIN);
  const int32_t h = tview_HorizonRow() - f.p.clipY0;
  ASSERT_GE(h, 0);
  for (int y = std::max(h, 0); y < 30; y++)
    for (int x = 0; x < 40; x++) {
      EXPECT_EQ(f.C(x, y), 0xFFu);
      EXPECT_EQ(f.D(x, y), 0x7FFFFFFF);
    }
  EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(TView, FogStopsTheBandsPastTwoToTheFogLevel) {
  for (int fog : {6, 8}) {
    LoadHills(fog);
    Frame f;
    f.Make(80, 60, 0);
    f.Camera(512 * kOne, 300 * kOne, 60 * kOne, deg(90), 0, 0, 90);
    TerrainOnly(f);
    const int drawn = tview_BandsDrawn();
    ASSERT_GT(drawn, 0);
    EXPECT_GT(tview_Bands()[drawn - 1].endDistance, 1 << (fog + 16));
    if (drawn > 1) {
      EXPECT_LE(tview_Bands()[drawn - 2].endDistance, 1 << (fog + 16));
    }
    // Nothing of the terrain lies beyond the last band.
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 80; x++)
        if (f.D(x, y) != 0x7FFFFFFF) {
          EXPECT_LE(f.D(x, y), tview_Bands()[drawn - 1].endDistance + (1 << 22));
        }
    terr_Free();
  }
}

TEST_F(TView, RowsAboveTheLastBandGetTwoThousandUnits) {
  LoadHills(6);  // the fog ends the bands while the sky's columns are still open
  Frame f;
  f.Make(80, 60, 0);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), deg(5), 0, 90);
  TerrainOnly(f);
  EXPECT_EQ(tview_FarDepth()[0], TVIEW_FAR_DEFAULT);
  EXPECT_NE(tview_FarDepth()[59], TVIEW_FAR_DEFAULT);
}

TEST_F(TView, ChangingTheNearBandCountRebuildsTheBands) {
  LoadHills();
  Frame f;
  f.Make(80, 60, 0);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), 0, 0, 90);
  TerrainOnly(f, 0, 6);
  const int32_t setups = tview_BandSetups();
  EXPECT_EQ(tview_BandCount(), 15);
  TerrainOnly(f, 0, 6);
  EXPECT_EQ(tview_BandSetups(), setups);
  TerrainOnly(f, 0, 4);
  EXPECT_EQ(tview_BandSetups(), setups + 1);
  EXPECT_EQ(tview_BandCount(), 13);
  EXPECT_EQ(tview_Bands()[0].level, 4);
  EXPECT_EQ(tview_Bands()[0].step, 0x1000);
  EXPECT_EQ(tview_Bands()[3].ratio, 104858);  // 0.5 to 0.8
  EXPECT_EQ(tview_Bands()[4].step, 52429);
  EXPECT_EQ(tview_Bands()[12].ratio, 0);
}

TEST_F(TView, RowAccumulatorsGiveTheNextRowsRayAtTheSameDistance) {
  LoadKit(KitTerrainShape::Flat);
  Frame f;
  f.Make(64, 48, 0);
  // High above everything: no column hits, every step is taken.
  f.Camera(300 * kOne, 200 * kOne, 100 * kOne, deg(10), deg(-5), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  tview_SetupColumns();
  TerrainColumnParams p{};
  p.tileShift = tview_TileShift();
  p.colourRow0 = f.view.pixels;
  p.depthRow0 = f.view.depth;
  p.pitch = f.view.pitchPixels;
  p.lastX = f.view.clipX1;
  p.columns = g_tview.columns;
  p.count = 32;
  p.rowX = g_tview.rowX, p.rowY = g_tview.rowY, p.rowH = g_tview.rowH;
  p.retry = 4;
  p.margin = 1 << 20;
  static std::vector<uint16_t> coarse(512 * 512, 0);
  p.coarse = coarse.data();
  for (int band = 0; band < 3; band++) {
    p.level = 6 - band;
    p.tiles = tview_Tiles(p.level);
    p.sampleShift = p.level + 1;
    p.coarseShift = 9;
    p.step = 0x10000 >> p.level;
    p.endDistance = (8 << 16) << band;
    p.ratio = 0x20000;
    tview_NearColumns(&p);
  }
  const ViewRecord& v = f.view;
  for (int j : {0, 9, 31}) {
    const TerrainColumn& c = g_tview.columns[j];
    ASSERT_FALSE(c.done);
    // The ray of the row above at the same distance, in doubles.
    const double D = c.distance / 65536.0;
    const double l = double(v.centreX - 2 * j) / v.focal, u = double(v.centreY - (v.clipY1 - 1)) / v.focal;
    const double cp = std::cos(-5 * M_PI / 180), sp = std::sin(-5 * M_PI / 180);
    const double cy = std::cos(10 * M_PI / 180), sy = std::sin(10 * M_PI / 180);
    const double a = cp - u * sp, z = sp + u * cp;
    const double wx = a * cy - l * sy, wy = a * sy + l * cy;
    const double wantX = 300 + D * wx, wantY = 200 + D * wy, wantH = 100 + D * z;
    const double gotX = uint32_t(c.x + uint32_t(c.accX)) / 4194304.0, gotY = uint32_t(c.y + uint32_t(c.accY)) / 4194304.0;
    const double gotH = double(c.height + c.accH) / 4194304.0;
    EXPECT_NEAR(gotX, wantX, 0.01) << j;
    EXPECT_NEAR(gotY, wantY, 0.01) << j;
    EXPECT_NEAR(gotH, wantH, 0.01) << j;
  }
}

// ---------------------------------------------------------------- sky and water

TEST(TViewRamp, EntriesAreWorkedByHand) {
  EXPECT_EQ(tview_RampEntry(0x000000, 0xFFFFFF, 0), 0x000000u);
  EXPECT_EQ(tview_RampEntry(0x000000, 0xFFFFFF, 128), 0x7F7F7Fu);  // 255 * 128 / 256 = 127.5, floored
  EXPECT_EQ(tview_RampEntry(0x000000, 0xFFFFFF, 255), 0xFEFEFEu);
  EXPECT_EQ(tview_RampEntry(0xFF0000, 0x00FF00, 1), 0xFE0000u);     // 255 - 255/256 floors to 254
  EXPECT_EQ(tview_RampEntry(0x102030, 0x102030, 77), 0x102030u);
  EXPECT_EQ(tview_RampEntry(0x000010, 0x000000, 128), 0x000008u);
}

TEST_F(TView, HorizonLimits) {
  LoadHills();
  Frame f;
  f.Make(80, 60, 0);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), deg(-46), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  EXPECT_EQ(tview_Horizon(), -1);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), deg(-44), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  EXPECT_EQ(tview_Horizon(), -1);  // the horizon lies far above the view
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), deg(89.001), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  EXPECT_EQ(tview_Horizon(), f.view.centreY + 2048);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), deg(88.9), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  EXPECT_NEAR(tview_Horizon(), f.view.centreY + std::tan(88.9 * M_PI / 180) * f.view.focal + 5, 1.5);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), 0, 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  EXPECT_EQ(tview_Horizon(), f.view.centreY + 5);
}

TEST_F(TView, SkyUnderFogOnlySetsDepth) {
  LoadHills(8);
  Frame f;
  f.Make(40, 30, 1);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), deg(30), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  tview_DrawSky();
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) {
      EXPECT_EQ(f.C(x, y), 0u);
      EXPECT_EQ(f.D(x, y), 0x7FFFFFFF);
    }
  EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(TView, FlatSkyRowsAtTheHorizon) {
  LoadHills();
  Frame f;
  f.Make(40, 30, 0);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), 0, 0, 90);
  tview_BeginView(TVIEW_DEBUG_FLAT_SKY, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  tview_DrawSky();
  const TerrainState* t = terr_State();
  const int h = tview_HorizonRow();
  ASSERT_GE(h, 0);
  ASSERT_LE(h, 29);
  EXPECT_EQ(f.C(0, h), t->skyGradient[0]);
  for (int y = 0; y <= h; y++)
    for (int x = 0; x < 40; x++) ASSERT_EQ(f.C(x, y), f.C(0, y)) << y;
  EXPECT_NE(f.C(0, 0), f.C(0, h));
}

TEST_F(TView, RippleMovesAQuarterUnitAtShiftFour) {
  LoadHills();
  Frame f;
  f.Make(8, 8, 0);
  f.Camera(512 * kOne, 468 * kOne, 40 * kOne, deg(90), 0, 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  const int32_t* t = tview_RippleTable();
  int32_t most = 0;
  for (int i = 0; i < 1280; i++) most = std::max(most, std::abs(t[i]));
  EXPECT_EQ(most, 1 << 18);  // four texels of 16 per unit
  EXPECT_EQ(t[256], 1 << 18);
  EXPECT_EQ(t[0], 0);
}

TEST_F(TView, WaterTestsEachPixelAndBlendsHalf) {
  uint32_t colour[4] = {0x00FF00FFu, 0x00FF00FFu, 0x00FF00FFu, 0x11111111u};
  int32_t depth[4] = {100, 10, 100, 100};
  const uint8_t texels[4] = {0, 0, 0, 0};
  uint32_t palette[256] = {};
  palette[0] = 0x00FFFFFFu;
  tview_WaterRow(colour, depth, texels, palette, 0, 0, 0, 0, 50, 3, 1);
  EXPECT_EQ(colour[0], 0x007F7F7Fu + 0x007F007Fu);
  EXPECT_EQ(depth[0], 50);
  EXPECT_EQ(colour[1], 0x00FF00FFu);  // something nearer
  EXPECT_EQ(depth[1], 10);
  EXPECT_EQ(depth[2], 50);
  EXPECT_EQ(colour[3], 0x11111111u);  // past the odd count
  EXPECT_EQ(depth[3], 100);
}

TEST_F(TView, NoWaterDrawsNoWater) {
  LoadKit(KitTerrainShape::Flat);
  Frame f;
  f.Make(40, 30, 0);
  f.Camera(300 * kOne, 200 * kOne, 40 * kOne, deg(90), deg(-30), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  tview_DrawSky();
  tview_DrawTerrain();
  const std::vector<uint32_t> before = f.colour;
  tview_DrawWater(0);
  tview_DrawWater(1);
  EXPECT_EQ(f.colour, before);
}

TEST_F(TView, WaterBeyondTheTerrainIsNotDrawnFromAbove) {
  LoadHills();
  Frame f;
  f.Make(80, 60, 0);
  // Looking away from the lake up a slope: every row's terrain is nearer than
  // the water plane would be.
  f.Camera(512 * kOne, 380 * kOne, terr_SurfaceHeight(512 * kOne, 380 * kOne) + 2 * kOne, deg(270), deg(-10), 0, 90);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  tview_DrawSky();
  tview_DrawTerrain();
  const std::vector<uint32_t> before = f.colour;
  tview_DrawWater(0);
  EXPECT_EQ(f.colour, before);
}

// ---------------------------------------------------------------- composition

TEST_F(TView, UnderwaterEndsHalfWaterColourAlsoExactlyAtTheLevel) {
  LoadHills();
  const int32_t level = terr_State()->def.water_height;
  for (int32_t z : {level - 3 * kOne, level}) {
    Frame f;
    f.Make(40, 30, 1);
    f.Camera(512 * kOne, 560 * kOne, z, deg(90), deg(-60), 0, 90);
    Render(f);
    Frame g;
    g.Make(40, 30, 1);
    g.Camera(512 * kOne, 560 * kOne, z, deg(90), deg(-60), 0, 90);
    tview_BeginView(0, 0x20000, 0x20000, kOne, &g.view, 40, 6);
    tview_DrawSky();
    tview_DrawTerrain();
    tview_DrawWater(0);
    tview_DrawWater(1);
    view_UnderwaterTint(&g.view, tview_UnderwaterColour(), 128);
    EXPECT_EQ(f.colour, g.colour) << z;
    EXPECT_NE(f.colour, std::vector<uint32_t>(f.colour.size(), 0));
    EXPECT_TRUE(f.GuardsIntact());
  }
}

TEST_F(TView, FogReachesTheFogColourAtTwoToTheLevelAndStays) {
  LoadHills(6);
  Frame f;
  f.Make(4, 1, 0);
  f.Camera(0, 0, 0, 0, 0, 0, 90);
  f.depth[0] = 0;
  f.depth[1] = 32 << 16;
  f.depth[2] = 64 << 16;
  f.depth[3] = 0x7FFFFFFF;
  for (int i = 0; i < 4; i++) f.colour[i] = 0;
  view_Fog(&f.view);
  uint32_t F = 0;
  terr_GetFog(nullptr, &F);
  EXPECT_EQ(f.colour[0], 0u);
  const uint32_t g = (F >> 8) & 255;
  EXPECT_NEAR(double((f.colour[1] >> 8) & 255), g / 2.0, 2.0);
  EXPECT_NEAR(double((f.colour[2] >> 8) & 255), double(g), 2.0);
  EXPECT_NEAR(double((f.colour[3] >> 8) & 255), double(g), 2.0);  // the sky: clamped, never wrapped
}

TEST_F(TView, ReachOfTheGathering) {
  EXPECT_EQ(view_Reach(0), 0xff00000);
  EXPECT_EQ(view_Reach(9), 512 * kOne);
  EXPECT_EQ(view_Reach(40), 1 << 30);  // fog levels are bounded
}

// ---------------------------------------------------------------- sweep

TEST_F(TView, CameraSweepStaysInsideTheBuffers) {
  LoadHills();
  const int32_t level = terr_State()->def.water_height;
  struct Cam { double x, y; int32_t z; double yaw, pitch, roll; int fov; };
  const int32_t hill = terr_SurfaceHeight(300 * kOne, 300 * kOne);
  const Cam cams[] = {
      {0, 0, 30 * kOne, 45, -10, 0, 90},          {1023.99, 1023.99, 30 * kOne, 225, 0, 0, 90},
      {0, 1023.9, 25 * kOne, 300, 20, 0, 120},    {512, 560, level - kOne, 90, 30, 0, 90},
      {512, 560, level, 90, -10, 0, 90},          {512, 560, 600 * kOne, 0, -90, 0, 90},
      {300, 300, hill - 2 * kOne, 10, 0, 0, 90},  {300, 300, hill + kOne, 10, 90, 0, 90},
      {400, 400, 40 * kOne, 30, -90, 0, 1},       {400, 400, 40 * kOne, 30, 0, 45, 178},
      {700, 500, 30 * kOne, 0, 5, 170, 178},      {-5, -5, 30 * kOne, 135, 2, 0, 60},
  };
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {7, 5}, {33, 17}, {160, 120}};
  for (const Cam& c : cams)
    for (const auto& s : sizes) {
      Frame f;
      f.Make(s[0], s[1], 3);
      f.Camera(int32_t(c.x * kOne), int32_t(c.y * kOne), c.z, deg(c.yaw), deg(c.pitch), deg(c.roll), c.fov);
      if (!f.view.usable) continue;
      Render(f, 123456789u);
      ASSERT_TRUE(f.GuardsIntact()) << c.x << "," << c.y << " " << s[0] << "x" << s[1] << " fov " << c.fov;
    }
}

// ---------------------------------------------------------------- world untouched

TEST_F(TView, DrawingLeavesTheWorldAndTheRandomSequenceAlone) {
  LoadHills();
  const uint64_t hash = hash_World();
  const uint32_t seed = math_GetSeed();
  Frame f;
  f.Make(160, 120, 0);
  for (int i = 0; i < 3; i++) {
    f.Camera(512 * kOne, 468 * kOne, 30 * kOne, deg(90 + i * 40), deg(-5), 0, 90);
    view_FrameState()->unpausedTicks = 3;
    Render(f, uint32_t(i));
  }
  EXPECT_EQ(hash_World(), hash);
  EXPECT_EQ(math_GetSeed(), seed);
}

}  // namespace

namespace {

// The SSE2 fog and tint rows give the scalar rows' bytes.
TEST(ViewPasses, Sse2RowsMatchTheScalarRows) {
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  for (int n : {1, 3, 4, 7, 64, 161}) {
    std::vector<uint32_t> colour(static_cast<size_t>(n));
    std::vector<int32_t> depth(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      colour[size_t(i)] = next();
      depth[size_t(i)] = int32_t(next() >> (next() & 15));
    }
    depth[0] = -1;  // sky: read unsigned, full fog
    for (int32_t f : {1, 3, 6, 9, 14}) {
      std::vector<uint32_t> a = colour, b = colour;
      view_SetSse2(0);
      view_FogRow(a.data(), depth.data(), n, f, 0xC0B4A0F0u);
      view_SetSse2(1);
      view_FogRow(b.data(), depth.data(), n, f, 0xC0B4A0F0u);
      EXPECT_EQ(a, b) << "fog " << f << " n " << n;
    }
    for (int32_t s : {0, 1, 128, 200, 255}) {
      std::vector<uint32_t> a = colour, b = colour;
      view_SetSse2(0);
      view_TintRow(a.data(), n, 0x80306090u, s);
      view_SetSse2(1);
      view_TintRow(b.data(), n, 0x80306090u, s);
      EXPECT_EQ(a, b) << "tint " << s << " n " << n;
    }
  }
  // Worked by hand: half the pixel and half the colour.
  uint32_t px = 0x00FF0080u;
  view_TintRowScalar(&px, 1, 0x00204000u, 128);
  EXPECT_EQ(px, 0x008F203Fu);  // 127 + 16, 0 + 32, 63 + 0
  view_SetSse2(1);
}


// The SSE2 water row gives the scalar row's colour and depth bytes: depths
// below, at and above the water's (read unsigned), odd lengths, steps that
// wrap the texture, and the smallest and largest texture levels.
TEST(ViewPasses, Sse2WaterRowsMatchTheScalarRow) {
  uint32_t seed = 777;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  std::vector<uint8_t> texels(256 * 256);
  for (uint8_t& t : texels) t = uint8_t(next() >> 24);
  uint32_t palette[256];
  for (uint32_t& p : palette) p = next();
  const int32_t waterDepth = 0x123456;
  struct Case { int count; int32_t du, dv; int shift; };
  const Case cases[] = {{1, 0x10000, 0, 8}, {3, -0x8000, 0x3000, 8}, {4, 0x7FFF, -0x7FFF, 1},
                        {5, 0x100000, 0x10000, 8}, {32, 0x1234, 0x5678, 6}, {31, -0x40000, -0x1, 8}};
  for (const Case& c : cases) {
    std::vector<uint32_t> colour(size_t(c.count));
    std::vector<int32_t> depth(size_t(c.count));
    for (int i = 0; i < c.count; i++) {
      colour[size_t(i)] = next();
      const uint32_t pick = next() % 5;
      depth[size_t(i)] = pick == 0 ? waterDepth : pick == 1 ? waterDepth - 1 : pick == 2 ? -1 : int32_t(next() >> 1);
    }
    for (uint32_t u0 : {0u, 0xFFFF8000u, 0x12345678u}) {
      std::vector<uint32_t> c1 = colour, c2 = colour;
      std::vector<int32_t> d1 = depth, d2 = depth;
      tview_WaterRowScalar(c1.data(), d1.data(), texels.data(), palette, u0, ~u0, c.du, c.dv, waterDepth, c.count, c.shift);
      view_SetSse2(1);
      tview_WaterRow(c2.data(), d2.data(), texels.data(), palette, u0, ~u0, c.du, c.dv, waterDepth, c.count, c.shift);
      EXPECT_EQ(c1, c2) << c.count << " " << u0;
      EXPECT_EQ(d1, d2) << c.count << " " << u0;
    }
  }
  // Worked by hand: half the water and half the pixel, only behind the water.
  uint32_t px[2] = {0x00FF0080u, 0x00FF0080u};
  int32_t dp[2] = {waterDepth + 1, waterDepth};
  const uint8_t one = 0;
  const uint32_t water = 0x00204000u;
  tview_WaterRowScalar(px, dp, &one, &water, 0, 0, 0, 0, waterDepth, 2, 0);
  EXPECT_EQ(px[0], 0x008F2040u);  // 16 + 127, 32 + 0, 0 + 64
  EXPECT_EQ(dp[0], waterDepth);
  EXPECT_EQ(px[1], 0x00FF0080u);
}
}  // namespace

namespace {

// Gathering and culling over objects of a kit box model beside the world.
struct ViewGather : TView {
  ModelEntry* box = nullptr;
  DCB objects[4]{};
  void SetUp() override {
    TView::SetUp();
    modelbin_Reset();
    KitModel m = kit_Model3diBox("crate", kOne);
    std::vector<uint8_t> image;
    std::string err;
    ASSERT_TRUE(kit_Model3diBuild(m, &image, &err)) << err;
    box = modelbin_LoadMemory(image.data(), image.size(), "crate.3di", 0);
    ASSERT_NE(box, nullptr);
  }
  void TearDown() override {
    view_SetExtraObjects(nullptr, 0);
    modelbin_FreeAll();
    TView::TearDown();
  }
  DCB* Put(int i, double x, double y, double z) {
    DCB& d = objects[i];
    d = DCB{};
    d.itemIndex = 1;
    d.model = box;
    d.x = int32_t(x * kOne), d.y = int32_t(y * kOne), d.z = int32_t(z * kOne);
    d.heldItem = -1;
    return &d;
  }
};

TEST_F(ViewGather, ReachIsFourThousandEightyUnitsOrTheFogDistance) {
  LoadKit(KitTerrainShape::Flat);
  Frame f;
  f.Make(64, 48, 0);
  f.Camera(0, 0, 40 * kOne, 0, 0, 0, 90);
  Put(0, 4000, 0, 40);   // within the reach
  Put(1, 4400, 0, 40);   // beyond reach + 256 units in x
  view_SetExtraObjects(objects, 2);
  tview_BeginView(0, 0x20000, 0x20000, kOne, &f.view, 0, 6);
  Render(f);
  ASSERT_EQ(view_FarList()->count, 1);
  EXPECT_EQ(view_FarList()->entries[0].object == nullptr || view_FarList()->entries[0].object == &objects[0], true);
  LoadKit(KitTerrainShape::Flat, 9);
  Put(0, 500, 0, 40);
  Put(1, 530, 0, 40);  // beyond 512 units of depth with fog 9
  Render(f);
  EXPECT_EQ(view_FarList()->count, 1);
}

TEST_F(ViewGather, LargeNearObjectsGoToTheNearList) {
  LoadKit(KitTerrainShape::Flat);
  Frame f;
  f.Make(640, 480, 0);
  f.Camera(0, 0, 60 * kOne, 0, 0, 0, 90);
  // A box of radius about 1.7 units: 400 pixels wide needs it within
  // focal * r / 200 units; scale the model's radius instead.
  box->radius = 40 * kOne;
  Put(0, 50, 0, 60);
  Put(1, 350, 0, 60);
  view_SetExtraObjects(objects, 2);
  Render(f);
  ASSERT_EQ(view_NearList()->count, 1);
  EXPECT_EQ(view_NearList()->entries[0].object, &objects[0]);
  ASSERT_EQ(view_FarList()->count, 1);
}

TEST_F(ViewGather, CulledBehindAHillNeverAtASixteenthOfAUnit) {
  LoadKit(KitTerrainShape::Cliff);  // a wall 125 m high on columns 512..515
  Frame f;
  f.Make(160, 120, 0);
  const int32_t g = terr_SurfaceHeight(400 * kOne, 100 * kOne);
  f.Camera(400 * kOne, 100 * kOne, g + 2 * kOne, 0, 0, 0, 90);
  Put(0, 600, 100, g / 65536.0 + 1);  // behind the wall
  Put(1, 450, 100, g / 65536.0 + 1);  // in front of it
  view_SetExtraObjects(objects, 2);
  Render(f);
  ASSERT_EQ(view_FarList()->count, 2);
  EXPECT_EQ(view_FarList()->entries[0].object, nullptr);
  EXPECT_EQ(view_FarList()->entries[1].object, &objects[1]);
  // An entry at 1/16 unit or nearer is never culled, whatever the depths say.
  DrawList* l = view_FarList();
  l->count = 1;
  l->entries[0] = DrawListEntry{&objects[0], 4 << 16, 0, 80, 60, 4096};
  for (int32_t& d : f.depth) d = 0;
  view_CullBehindTerrain();
  EXPECT_EQ(l->entries[0].object, &objects[0]);
  l->entries[0].depth = 4097;
  view_CullBehindTerrain();
  EXPECT_EQ(l->entries[0].object, nullptr);
}

TEST_F(ViewGather, NameTagsOnlyForTeamMatesAndNotForOnesOwnSoldier) {
  LoadKit(KitTerrainShape::Flat);
  static std::vector<std::string> names;
  names.clear();
  view_nameTagText = [](int32_t, int32_t, uint32_t, const char* text) { names.push_back(text); };
  Frame f;
  f.Make(160, 120, 0);
  const int32_t g = terr_SurfaceHeight(300 * kOne, 200 * kOne);
  f.Camera(300 * kOne, 200 * kOne, g + 2 * kOne, 0, 0, 0, 90);
  Render(f);
  DrawList* l = view_OrganicsList();
  DCB* mate = Put(0, 310, 200, g / 65536.0 + 1);
  DCB* enemy = Put(1, 310, 201, g / 65536.0 + 1);
  DCB* self = Put(2, 310, 199, g / 65536.0 + 1);
  std::strcpy(mate->name, "Mate");
  std::strcpy(enemy->name, "Enemy");
  std::memcpy(self->name, "SelfSelfSelfSelf", DCB_NAME_SIZE);  // no terminator in the field
  mate->team = self->team = 1;
  enemy->team = 2;
  l->count = 3;
  for (int i = 0; i < 3; i++) l->entries[i] = DrawListEntry{&objects[i], 4 << 16, 0, 80, 60, 10 << 16};
  ViewFrameState* fs = view_FrameState();
  fs->viewerTeam = 1;
  fs->nameTagMode = 1;
  fs->cameraTarget = self;
  fs->firstPerson = 1;
  view_DrawNameTags();
  EXPECT_EQ(names, std::vector<std::string>{"Mate"});
  names.clear();
  fs->firstPerson = 0;
  view_DrawNameTags();
  EXPECT_EQ(names, (std::vector<std::string>{"Mate", "SelfSelfSelfSelf"}));
  names.clear();
  fs->settingsFlags = 0x400;
  view_DrawNameTags();
  EXPECT_TRUE(names.empty());
  view_nameTagText = nullptr;
}

}  // namespace

namespace {

// A whole water row (pieces passed over where the shore hides them, ends
// shared between pieces, the halved-pair table) gives the bytes of drawing
// it piece by piece through the scalar row, at every level, for rows wholly
// hidden, wholly shown, broken into runs, speckled, and hidden but for one
// pixel a piece (at each place in it, its depth also negative: read unsigned,
// beyond the water), at lengths that end a piece early or late.
TEST(ViewPasses, WaterLineMatchesThePieceByPieceScalarRow) {
  uint32_t seed = 4242;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  std::vector<uint8_t> levels[8];
  for (int b = 0; b < 8; b++) {
    levels[b].resize(size_t(1) << (2 * (8 - b)));
    for (uint8_t& t : levels[b]) t = uint8_t(next() >> 24);
  }
  uint32_t palette[256];
  for (uint32_t& p : palette) p = next();
  uint64_t pairs[256];
  tview_WaterPairs(palette, pairs);
  const int32_t waterDepth = 0x234567;
  enum Depths { Hidden, Shown, Runs, Speckled, Edges, Lone };
  struct Case { int count; Depths depths; int64_t du, dv; };
  const Case cases[] = {{1, Shown, 0x10000, 0},        {31, Speckled, -0x9000, 0x2000},
                        {32, Hidden, 0x4000, 0x4000},  {33, Runs, 0x7FFF, -0x7FFF},
                        {64, Edges, -0x10000, -0x10},  {100, Runs, 0x123456, 0x10000},
                        {161, Speckled, 0x800, -0x1800}, {640, Runs, -0x3456, 0x6543},
                        {640, Hidden, 0x1000, 0},      {1024, Shown, -0x40000, 0x40000},
                        {1024, Lone, 0x2345, -0x5432}, {47, Lone, -0x100, 0x100}};
  for (const Case& c : cases) {
    std::vector<int32_t> depth(size_t(c.count));
    for (int i = 0; i < c.count; i++) {
      const uint32_t r = next();
      int32_t d = waterDepth - 1 - int32_t(r >> 12);  // nearer than the water
      if (c.depths == Shown || (c.depths == Runs && ((i / 37) & 1)) || (c.depths == Speckled && (r & 7) == 0))
        d = waterDepth + 1 + int32_t(r >> 12);
      if (c.depths == Edges) {
        const int32_t pick[] = {waterDepth, waterDepth - 1, waterDepth + 1, -1, 0, TVIEW_SKY_DEPTH};
        d = pick[r % 6];
      }
      if (c.depths == Lone && i % 32 == (i / 32 * 13 + 31) % 32) {
        const int32_t pick[] = {waterDepth + 1, -1, INT32_MIN, TVIEW_SKY_DEPTH};
        d = pick[(i / 32) % 4];
      }
      depth[size_t(i)] = d;
    }
    std::vector<uint32_t> colour(size_t(c.count));
    for (uint32_t& p : colour) p = next();
    for (int level = 0; level < 8; level++) {
      TViewWaterLine line{};
      line.texels = levels[level].data();
      line.palette = palette;
      line.pairs = pairs;
      line.ripple = tview_RippleTable();
      line.u = next(), line.v = next(), line.phase = next();
      line.du = c.du << (level & 1), line.dv = c.dv;
      line.level = level;
      line.depth = waterDepth;
      std::vector<uint32_t> c1 = colour, c2 = colour;
      std::vector<int32_t> d1 = depth, d2 = depth;
      tview_WaterLineScalar(c1.data(), d1.data(), line, c.count);
      view_SetSse2(1);
      tview_WaterLine(c2.data(), d2.data(), line, c.count);
      EXPECT_EQ(c1, c2) << c.count << " level " << level;
      EXPECT_EQ(d1, d2) << c.count << " level " << level;
      if (c.depths == Hidden) {
        EXPECT_EQ(c1, colour);
      }
      if (c.depths == Shown) {
        EXPECT_NE(c1, colour);
      }
    }
  }
}

}  // namespace

namespace {

// The SSE2 fog row's short cuts (pixels all at full fog, all nearer
// than its first step) give the scalar row's bytes: every byte value against
// fog bytes at 0, 255 and between, depths at each side of both edges, sky
// and negative depths (read unsigned), in runs that fill whole groups and
// runs that break them, at every fog level.
TEST(ViewPasses, Sse2FogShortCutsMatchTheScalarRow) {
  uint32_t seed = 99;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  const uint32_t fogs[] = {0x00000000u, 0xFFFFFFFFu, 0x80FF017Fu, 0xC0B4A0F0u};
  const size_t n = 1024 + 3;
  for (int32_t f = 1; f <= TVIEW_MAX_FOG; f++) {
    const uint32_t step = 1u << (f + 8), full = 255u << (f + 8);
    const uint32_t edges[] = {0, step - 1, step, full - 1, full, uint32_t(TVIEW_SKY_DEPTH), 0xFFFFFFFFu, 0x80000000u};
    std::vector<int32_t> depth(n);
    for (size_t i = 0; i < n; i++) {
      // Runs of twelve pixels alike, in a cycle of 60: whole groups, and
      // groups split at every place.
      const size_t run = (i / 12) % 5;
      const uint32_t r = next();
      const uint32_t atFull = full + r % (0u - full), beforeStep = r % step;
      uint32_t d;
      if (run == 0) d = atFull;
      else if (run == 1) d = beforeStep;
      else if (run == 2) d = edges[r % 8];
      else if (run == 3) d = r >> (r & 15);
      else d = (r >> 16) & 1 ? atFull : beforeStep;
      depth[i] = int32_t(d);
    }
    for (uint32_t F : fogs) {
      std::vector<uint32_t> colour(n);
      for (size_t i = 0; i < n; i++) {
        // Every byte value in each channel, and bytes next to the fog's.
        const uint32_t b = uint32_t(i) & 0xFF;
        colour[i] = i < 512 ? b * 0x01010101u : (F + (next() % 3) * 0x01010101u - 0x01010101u) ^ (next() & 0x01000100u);
      }
      std::vector<uint32_t> a = colour, b = colour;
      view_SetSse2(0);
      view_FogRow(a.data(), depth.data(), int(n), f, F);
      view_SetSse2(1);
      view_FogRow(b.data(), depth.data(), int(n), f, F);
      ASSERT_EQ(a, b) << "fog " << f << " colour " << std::hex << F;
    }
  }
  // Full fog by hand: a byte below the fog's ends one short of it, one at or
  // above it ends on it.
  uint32_t px[4] = {0x00000000u, 0xFFFFFFFFu, 0x7F808180u, 0x80808080u};
  const int32_t sky[4] = {TVIEW_SKY_DEPTH, TVIEW_SKY_DEPTH, TVIEW_SKY_DEPTH, TVIEW_SKY_DEPTH};
  view_FogRow(px, sky, 4, 9, 0x80808080u);
  EXPECT_EQ(px[0], 0x7F7F7F7Fu);
  EXPECT_EQ(px[1], 0x80808080u);
  EXPECT_EQ(px[2], 0x7F808080u);
  EXPECT_EQ(px[3], 0x80808080u);
}

}  // namespace
