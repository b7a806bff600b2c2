// Line of sight: range and fog limits, the terrain test, the water rule, the
// object pass hook, and the face geometry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench/bench_world.h"
#include "core/file.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "tools/kit/terrain.h"
#include "world/dcb.h"
#include "world/los.h"
#include "world/objgrid.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace {

constexpr int32_t kOne = 0x10000;
void ignoreFatal(const char*) {}

struct LosTest : ::testing::Test {
  TestDir tmp_{"br2_los_"};
  std::filesystem::path dir;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    color_Reset();
    terr_Free();
    terr_SetFatalHook(ignoreFatal);
    los_SetObjectTest(nullptr);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir = tmp_.path();
  }
  void TearDown() override {
    terr_Free();
    terr_SetFatalHook(nullptr);
    los_SetObjectTest(nullptr);
    file_Reset();
    tmp_.remove();
    mem_ResetAll();
  }
  void loadTerrain(KitTerrainShape shape, int fog) {
    KitTerrain t;
    t.name = "los";
    t.shape = shape;
    t.fogLevel = fog;
    ASSERT_TRUE(kit_WriteTerrain(dir.string(), t));
    ASSERT_EQ(terr_Load("los", 0, 0, nullptr), 1);
  }
  static int32_t eye(int32_t x, int32_t y) { return terr_SurfaceHeight(x, y) + 2 * kOne; }
};

TEST_F(LosTest, RangeAndFogLimitTheView) {
  loadTerrain(KitTerrainShape::Flat, 0);
  const int32_t z = eye(100 * kOne, 100 * kOne);
  struct Case {
    int32_t dx;
    int32_t expect;
  } cases[] = {{799 * kOne, 1}, {800 * kOne, 0}, {10 * kOne, 1}, {0, 1}};
  for (const Case& c : cases) {
    const Point3 a{100 * kOne, 100 * kOne, z}, b{100 * kOne + c.dx, 100 * kOne, z};
    EXPECT_EQ(los_Between(nullptr, &a, nullptr, &b), c.expect) << c.dx / kOne;
    EXPECT_EQ(los_BetweenPoints(nullptr, &a, nullptr, &b), c.expect) << c.dx / kOne;
  }

  loadTerrain(KitTerrainShape::Flat, 6);  // 64 metres
  const Point3 a{100 * kOne, 100 * kOne, z};
  const Point3 at60{160 * kOne, 100 * kOne, z}, at70{170 * kOne, 100 * kOne, z};
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &at60), 1);
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &at70), 0);
  EXPECT_EQ(los_BetweenPoints(nullptr, &a, nullptr, &at70), 1);  // no fog limit
}

TEST_F(LosTest, TheTerrainBlocksWithTheHitDistance) {
  loadTerrain(KitTerrainShape::Cliff, 0);
  const int32_t z = eye(480 * kOne, 100 * kOne);
  const Point3 a{480 * kOne, 100 * kOne + kOne / 2, z}, b{560 * kOne, 100 * kOne + kOne / 2, z};
  const int32_t r = los_Between(nullptr, &a, nullptr, &b);
  // The ground rises from 10 m at column 510 to 37.7 m at 511 (the smoothed
  // foot of the wall): the eye at 12 m meets it 2/16 past 510, 30.125 m out.
  EXPECT_EQ(r, -(30 * kOne + kOne / 8));
  EXPECT_EQ(los_Between(nullptr, &b, nullptr, &a) < 0, true);
  terr_Free();
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &b), 0);
}

TEST_F(LosTest, ViewsAcrossTheWaterSurfaceCountOneMore) {
  loadTerrain(KitTerrainShape::Water, 0);
  const int32_t water = terr_State()->def.water_height;
  ASSERT_NE(water, 0);
  // Over the basin: viewer at the surface, target under water; then both above.
  const Point3 atSurface{450 * kOne, 450 * kOne, water}, under{470 * kOne, 450 * kOne, water - 3 * kOne};
  const Point3 above{450 * kOne, 450 * kOne, water + 3 * kOne}, alsoAbove{470 * kOne, 450 * kOne, water + 1};
  EXPECT_EQ(los_Between(nullptr, &atSurface, nullptr, &under), 2);
  EXPECT_EQ(los_Between(nullptr, &above, nullptr, &alsoAbove), 1);
}

// Stand-in object passes: one see-through face among the decorations, or an
// opaque face among the items 10 m along.
int32_t seeThrough(int table, LosSegment*) { return table == LOS_DECORATIONS ? 2 : 1; }
int32_t opaqueItem(int table, LosSegment* s) {
  if (table != LOS_ITEMS) return 1;
  s->hit = 1;
  s->distance = 10 * kOne;
  return 0;
}

TEST_F(LosTest, TheObjectPassCountsSeeThroughFacesAndStopsAtOpaqueOnes) {
  loadTerrain(KitTerrainShape::Flat, 0);
  const int32_t z = eye(100 * kOne, 100 * kOne);
  const Point3 a{100 * kOne, 100 * kOne, z}, b{150 * kOne, 100 * kOne, z};
  los_SetObjectTest(seeThrough);
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &b), 2);
  los_SetObjectTest(opaqueItem);
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &b), -10 * kOne);
}

TEST(LosGeometryTest, SegmentsHaveLengthDirectionAndBox) {
  LosSegment s;
  const Point3 a{0, 0, 0}, b{3 * kOne, -4 * kOne, 0};
  ASSERT_EQ(los_BuildSegment(&a, &b, &s), 1);
  EXPECT_EQ(s.length, 5 * kOne);
  EXPECT_EQ(s.direction.x, 3 * kOne / 5);
  EXPECT_EQ(s.direction.y, -4 * kOne / 5);
  EXPECT_EQ(s.boxMin.y, -4 * kOne);
  EXPECT_EQ(s.boxMax.x, 3 * kOne);
  EXPECT_EQ(los_BuildSegment(&a, &a, &s), 0);
  // Ends at opposite corners of the number range: refused, no overflow.
  const Point3 lo{INT32_MIN, INT32_MIN, INT32_MIN}, hi{INT32_MAX, INT32_MAX, INT32_MAX};
  EXPECT_EQ(los_BuildSegment(&lo, &hi, &s), -1);
}

TEST(LosGeometryTest, InPolygonUsesTheProjection) {
  const Point3 v0{0, 0, 0}, v1{10 * kOne, 0, 10 * kOne}, v2{0, 10 * kOne, 10 * kOne};
  struct Case {
    Point3 p;
    int projection, inside;
  } cases[] = {
      {{2 * kOne, 2 * kOne, 99 * kOne}, 0, 1},  // (x, y)
      {{8 * kOne, 8 * kOne, 0}, 0, 0},
      {{-1, 1 * kOne, 0}, 0, 0},
      {{2 * kOne, 0, 5 * kOne}, 1, 1},  // (x, z): the triangle (0,0) (10,10) (0,10)
      {{5 * kOne, 0, 2 * kOne}, 1, 0},
      {{0, 2 * kOne, 5 * kOne}, 2, 1},  // (y, z)
      {{0, 9 * kOne, 1 * kOne}, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(los_InPolygon(&c.p, &v0, &v1, &v2, c.projection), c.inside) << c.p.x << "," << c.p.y;
}

TEST(LosGeometryTest, CrossFractions) {
  int32_t t = 0;
  EXPECT_EQ(los_CrossFraction(3, -1, 0, &t), 1);
  EXPECT_EQ(t, 0x30000000);
  EXPECT_EQ(los_CrossFraction(5, 0, 0, &t), 1);
  EXPECT_EQ(t, 0x40000000);
  EXPECT_EQ(los_CrossFraction(-1, 3, 0, &t), 0);  // from behind a one-sided face
  EXPECT_EQ(los_CrossFraction(-1, 3, 1, &t), 1);
  EXPECT_EQ(t, 0x10000000);
  EXPECT_EQ(los_CrossFraction(2, 1, 1, &t), 0);   // same side
  // |u| + |v| wraps 32 bits: guarded.
  EXPECT_EQ(los_CrossFraction(INT32_MIN, 1, 1, &t), 1);
  EXPECT_EQ(los_CrossFraction(INT32_MAX, INT32_MIN, 0, &t), 1);
  EXPECT_EQ(t, 0x40000000);
}

// A stand-in geometry: every object is a wall across x (a square of side
// 2.0 at x = 0 in part space, two faces) as part 0, and a second copy 1.0
// further on as part 1. Part 1 shows only when the object's k[0] is set; the
// material comes from k[1].
int wallModel(const DCB*, int32_t* h, int32_t* parts) {
  *h = 3 * kOne;
  *parts = 2;
  return 1;
}
int wallPart(const DCB* o, int32_t p, Matrix34* m) {
  if (p == 1 && !o->k[0]) return 0;
  mat_Translation(m, o->x + p * kOne, o->y, o->z);
  return 1;
}
int32_t wallFaces(const DCB*, int32_t) { return 2; }
int wallFace(const DCB* o, int32_t, int32_t i, LosFace* f) {
  const Point3 c[4] = {{0, -kOne, -kOne}, {0, kOne, -kOne}, {0, kOne, kOne}, {0, -kOne, kOne}};
  f->v[0] = c[0];
  f->v[1] = c[i == 0 ? 1 : 2];
  f->v[2] = c[i == 0 ? 2 : 3];
  f->normal[0] = -0x4000;  // facing -x
  f->normal[1] = f->normal[2] = 0;
  f->distance = 0;
  f->boxMin = {0, -kOne, -kOne};
  f->boxMax = {0, kOne, kOne};
  f->projection = 2;
  f->material = uint32_t(o->k[1]);
  return 1;
}
const LosGeometry kWalls = {wallModel, wallPart, wallFaces, wallFace};

struct LosObjectTest : ::testing::Test {
  void SetUp() override { dcb_ResetWorld(); }
  void TearDown() override { dcb_ResetWorld(); }
  static DCB* wall(int32_t slot, int32_t x) {
    DCB* d = dcb_At(DCB_DECORATIONS, slot);
    d->itemIndex = 1;
    d->x = x;
    d->y = 0;
    d->z = 0;
    return d;
  }
  static LosSegment segment(int32_t x0, int32_t x1) {
    LosSegment s;
    const Point3 a{x0, kOne / 4, kOne / 4}, b{x1, kOne / 4, kOne / 4};
    EXPECT_EQ(los_BuildSegment(&a, &b, &s), 1);
    return s;
  }
  static int32_t run(LosSegment* s) { return los_TestObjects(dcb_Table(DCB_DECORATIONS), 8, s, &kWalls); }
};

TEST_F(LosObjectTest, TheNearestOpaqueFaceWinsWithItsSlotAndPart) {
  wall(4, 30 * kOne);
  DCB* nearer = wall(6, 20 * kOne);
  nearer->k[0] = 1;  // both parts shown
  LosSegment s = segment(0, 40 * kOne);
  EXPECT_EQ(run(&s), 0);
  EXPECT_EQ(s.hit, 1);
  EXPECT_EQ(s.slot, 6);
  EXPECT_EQ(s.part, 0);
  EXPECT_EQ(s.object, nearer);
  EXPECT_NEAR(s.distance, 20 * kOne, 2);

  // Seen from the far side the walls face away: one-sided faces let it pass;
  // a two-sided wall blocks, the nearest being part 1 of the wall at 20.
  s = segment(40 * kOne, 0);
  EXPECT_EQ(run(&s), 1);
  nearer->k[1] = LOS_MAT_TWO_SIDED;
  dcb_At(DCB_DECORATIONS, 4)->flags |= DCB_F_OUT_OF_WORLD;
  s = segment(40 * kOne, 0);
  EXPECT_EQ(run(&s), 0);
  EXPECT_EQ(s.part, 1);
  EXPECT_NEAR(s.distance, 19 * kOne, 2);
}

TEST_F(LosObjectTest, SeeThroughFacesCountAndExcludedObjectsArePassedOver) {
  DCB* glass = wall(0, 10 * kOne);
  glass->k[0] = 1;
  glass->k[1] = 0x80;
  DCB* other = wall(1, 20 * kOne);
  other->k[1] = 0x4;
  LosSegment s = segment(0, 40 * kOne);
  EXPECT_EQ(run(&s), 4);  // three see-through faces crossed
  s = segment(0, 40 * kOne);
  s.exclude[0] = glass;
  s.exclude[1] = other;
  EXPECT_EQ(run(&s), 1);
  other->k[1] = int32_t(LOS_MAT_IGNORED);
  s = segment(0, 40 * kOne);
  EXPECT_EQ(run(&s), 3);
  // Out of reach of the segment: the box and closest-approach tests.
  s = segment(0, 5 * kOne);
  EXPECT_EQ(run(&s), 1);
  glass->y = 4 * kOne;
  other->y = -4 * kOne;
  s = segment(0, 40 * kOne);
  EXPECT_EQ(run(&s), 1);
}

TEST_F(LosObjectTest, ABlockedSegmentTakesOnlyNearerHitsAndStaysBlocked) {
  wall(0, 30 * kOne);
  LosSegment s = segment(0, 40 * kOne);
  ASSERT_EQ(run(&s), 0);
  const LosSegment first = s;
  dcb_Free(dcb_At(DCB_DECORATIONS, 0));
  EXPECT_EQ(run(&s), 0);  // nothing left, but the earlier hit stands
  EXPECT_EQ(s.distance, first.distance);
  wall(2, 10 * kOne);
  EXPECT_EQ(run(&s), 0);
  EXPECT_EQ(s.slot, 2);
  EXPECT_NEAR(s.distance, 10 * kOne, 2);
  // No geometry, no table: nothing is in the way.
  LosSegment clear = segment(0, 40 * kOne);
  EXPECT_EQ(los_TestObjects(dcb_Table(DCB_DECORATIONS), 8, &clear, nullptr), 1);
  EXPECT_EQ(los_TestObjects(nullptr, 8, &clear, &kWalls), 1);
}

// The decoration pass against the slot-order scan over a populated field.
// Models: the first part a cube about the position, turned by the heading;
// the second a smaller cube beside it, shown when k[0] is set. The first
// part's material comes from k[1]. The husk is larger than the model, so wrecking grows the
// half-size. Positions and sizes sit on a quarter-unit lattice, so that many
// faces of different objects lie in one plane and hits tie.
struct FieldShape {
  int32_t h, cube;
};
const FieldShape kFieldShapes[4] = {{kOne, kOne / 2}, {2 * kOne, kOne}, {kOne / 2, kOne / 4}, {8 * kOne, 4 * kOne}};
const FieldShape* fieldShape(const DCB* o) {
  const ModelEntry* m = (o->flags & DCB_F_WRECKED) && o->husk ? o->husk : o->model;
  return reinterpret_cast<const FieldShape*>(m);
}
int fieldModel(const DCB* o, int32_t* h, int32_t* parts) {
  if (!fieldShape(o)) return 0;
  *h = fieldShape(o)->h;
  *parts = 2;
  return 1;
}
int fieldPart(const DCB* o, int32_t p, Matrix34* m) {
  if (p == 1 && !o->k[0]) return 0;
  const int32_t c = fieldShape(o)->cube;
  const PosAngles pa{p == 0 ? o->x : o->x + c / 2, o->y, o->z, o->heading, 0, 0};
  mat_FromOrientation(m, &pa);
  return 1;
}
int32_t fieldFaces(const DCB*, int32_t) { return 12; }
int fieldFace(const DCB* o, int32_t p, int32_t index, LosFace* f) {
  benchworld::CubeFace(p == 0 ? fieldShape(o)->cube : fieldShape(o)->cube / 2, index, f);
  f->material = p == 0 ? uint32_t(o->k[1]) : 0;
  return 1;
}
const LosGeometry kField = {fieldModel, fieldPart, fieldFaces, fieldFace};

struct LosDecorationPassTest : ::testing::Test {
  uint32_t seed = 12345;
  void SetUp() override { dcb_ResetWorld(); }
  void TearDown() override { dcb_ResetWorld(); }
  int32_t next(int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % uint32_t(n));
  }
  int32_t quarters(int32_t n) { return next(n) * (kOne / 4); }
  ModelEntry* shapeModel(int i) {
    return reinterpret_cast<ModelEntry*>(const_cast<FieldShape*>(&kFieldShapes[i]));
  }
  void place(int32_t slot) {
    DCB* d = dcb_At(DCB_DECORATIONS, slot);
    dcb_ClearSlot(d);
    d->itemIndex = 1;
    // The small or the large model, the middle one as husk; now and then one
    // too wide for the grid's cells.
    const int shape = next(40) == 0 ? 3 : next(2) * 2;
    d->model = shapeModel(shape);
    d->husk = next(3) == 0 ? shapeModel(1) : nullptr;
    d->x = 100 * kOne + quarters(240);
    d->y = 100 * kOne + quarters(240);
    d->z = quarters(8);
    d->heading = next(4) == 0 ? uint32_t(next(1 << 16)) << 16 : 0;
    d->k[0] = next(3) == 0;
    const int32_t materials[4] = {0, 0, 0x80, int32_t(LOS_MAT_TWO_SIDED)};
    d->k[1] = materials[next(4)];
    if (next(10) == 0) d->flags |= DCB_F_OUT_OF_WORLD;
    if (slot > 0 && next(8) == 0) {  // the twin of the slot before: equal hits
      const DCB* before = dcb_At(DCB_DECORATIONS, slot - 1);
      d->x = before->x;
      d->y = before->y;
      d->z = before->z;
      d->model = before->model;
      d->heading = before->heading;
    }
  }
  LosSegment randomSegment() {
    for (;;) {
      const Point3 a{100 * kOne + quarters(240), 100 * kOne + quarters(240), quarters(12)};
      Point3 b{100 * kOne + quarters(240), 100 * kOne + quarters(240), quarters(12)};
      if (next(3) == 0) b.y = a.y;  // along x, where faces line up
      LosSegment s;
      if (los_BuildSegment(&a, &b, &s) != 1) continue;
      if (next(6) == 0) {  // arriving blocked
        s.hit = 1;
        s.distance = next(s.length);
        s.slot = -1;
      }
      for (const DCB*& e : s.exclude)
        if (next(4) == 0) e = dcb_At(DCB_DECORATIONS, next(dcb_Count(DCB_DECORATIONS)));
      return s;
    }
  }
};

TEST_F(LosDecorationPassTest, GivesTheSlotOrderScansAnswerWhileTheFieldChanges) {
  for (int32_t i = 0; i < 700; i++) place(i);
  dcb_RaiseCount(DCB_DECORATIONS, 700);
  int blocked = 0, clear = 0, seeThrough = 0;
  for (int round = 0; round < 16; round++) {
    for (int q = 0; q < 150; q++) {
      const LosSegment s = randomSegment();
      LosSegment fast = s, scan = s;
      const int32_t r = los_TestDecorations(&fast, &kField);
      ASSERT_EQ(r, los_TestObjects(dcb_Table(DCB_DECORATIONS), dcb_Count(DCB_DECORATIONS), &scan, &kField))
          << round << " " << q;
      ASSERT_EQ(fast.hit, scan.hit);
      ASSERT_EQ(fast.distance, scan.distance) << round << " " << q;
      ASSERT_EQ(fast.slot, scan.slot) << round << " " << q;
      ASSERT_EQ(fast.part, scan.part);
      ASSERT_EQ(fast.material, scan.material);
      ASSERT_EQ(fast.object, scan.object);
      (r == 0 ? blocked : r == 1 ? clear : seeThrough)++;
    }
    // Between rounds, as within a tick: on odd rounds decorations wrecked
    // (the husk is larger) and parts and materials changed, which leave the
    // grid as built; on even rounds decorations freed, made in freed slots
    // and past the count, and moved (with the call movers make).
    if (round % 2) {
      for (int k = 0; k < 60; k++) dcb_At(DCB_DECORATIONS, next(700))->flags ^= DCB_F_WRECKED;
      for (int k = 0; k < 30; k++) {
        DCB* d = dcb_At(DCB_DECORATIONS, next(700));
        d->k[0] ^= 1;
        d->k[1] ^= 0x80;
      }
      continue;
    }
    for (int k = 0; k < 20; k++) dcb_Free(dcb_At(DCB_DECORATIONS, next(700)));
    for (int k = 0; k < 15; k++) place(next(700));
    place(dcb_Count(DCB_DECORATIONS));
    dcb_RaiseCount(DCB_DECORATIONS, dcb_Count(DCB_DECORATIONS) + 1);
    for (int k = 0; k < 10; k++) {
      DCB* d = dcb_At(DCB_DECORATIONS, next(700));
      d->x += quarters(40) - 5 * kOne;
      d->y += quarters(40) - 5 * kOne;
      d->z = quarters(8);
    }
    objgrid_Invalidate();
  }
  // The field gives all three answers.
  EXPECT_GT(blocked, 300);
  EXPECT_GT(clear, 300);
  EXPECT_GT(seeThrough, 50);
}

TEST_F(LosDecorationPassTest, TiesGoToTheLowerSlotWhicheverObjectIsNearer) {
  // The large cube's front face and the small one's line up at x = 19; the
  // large one's extent begins first, the small one has the lower slot.
  DCB* small = dcb_At(DCB_DECORATIONS, 3);
  DCB* large = dcb_At(DCB_DECORATIONS, 5);
  for (DCB* d : {small, large}) {
    d->itemIndex = 1;
    d->y = 0;
    d->z = 0;
  }
  small->model = shapeModel(0);  // cube 0.5
  small->x = 19 * kOne + kOne / 2;
  large->model = shapeModel(1);  // cube 1.0
  large->x = 20 * kOne;
  dcb_RaiseCount(DCB_DECORATIONS, 8);
  const Point3 a{0, kOne / 8, kOne / 8}, b{40 * kOne, kOne / 8, kOne / 8};
  LosSegment fast, scan;
  ASSERT_EQ(los_BuildSegment(&a, &b, &fast), 1);
  scan = fast;
  EXPECT_EQ(los_TestDecorations(&fast, &kField), 0);
  EXPECT_EQ(los_TestObjects(dcb_Table(DCB_DECORATIONS), 8, &scan, &kField), 0);
  EXPECT_EQ(fast.slot, 3);
  EXPECT_EQ(scan.slot, 3);
  EXPECT_EQ(fast.distance, scan.distance);
}

TEST_F(LosDecorationPassTest, AHitPastThePiecesGatheredWaitsForTheNextPiece) {
  // A segment of 40.0 goes in pieces of 40/6. The large cube's extent
  // begins inside the first piece, its face (7.2) lies past it; the small
  // cube's extent begins past the first piece, its face (7.15) is nearer.
  DCB* large = dcb_At(DCB_DECORATIONS, 1);
  DCB* small = dcb_At(DCB_DECORATIONS, 2);
  for (DCB* d : {small, large}) {
    d->itemIndex = 1;
    d->y = 0;
    d->z = 0;
  }
  large->model = shapeModel(1);
  large->x = 8 * kOne + kOne / 5;
  small->model = shapeModel(2);
  small->x = 7 * kOne + 2 * kOne / 5;
  dcb_RaiseCount(DCB_DECORATIONS, 4);
  const Point3 a{0, kOne / 8, kOne / 8}, b{40 * kOne, kOne / 8, kOne / 8};
  LosSegment fast, scan;
  ASSERT_EQ(los_BuildSegment(&a, &b, &fast), 1);
  scan = fast;
  EXPECT_EQ(los_TestDecorations(&fast, &kField), 0);
  EXPECT_EQ(los_TestObjects(dcb_Table(DCB_DECORATIONS), 4, &scan, &kField), 0);
  EXPECT_EQ(scan.slot, 2);
  EXPECT_EQ(fast.slot, 2);
  EXPECT_EQ(fast.distance, scan.distance);
}

}  // namespace
