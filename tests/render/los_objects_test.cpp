// Line of sight against the models of decorations and items: kit-built
// models placed in the tables, seen through the object pass the model side
// installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "render/losfaces.h"
#include "render/modelbin.h"
#include "tools/kit/model3di.h"
#include "tools/kit/terrain.h"
#include "world/dcb.h"
#include "world/los.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace {

constexpr int32_t kOne = 0x10000;
void ignoreFatal(const char*) {}

struct LosObjects : ::testing::Test {
  TestDir tmp_{"br2_losobj_"};
  std::filesystem::path dir;
  int32_t eyeZ = 0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    color_Reset();
    terr_Free();
    terr_SetFatalHook(ignoreFatal);
    dcb_ResetWorld();
    modelbin_Reset();
    losfaces_Install();
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir = tmp_.path();
    loadTerrain(KitTerrainShape::Flat);
  }
  void TearDown() override {
    los_SetObjectTest(nullptr);
    dcb_ResetWorld();
    modelbin_FreeAll();
    terr_Free();
    terr_SetFatalHook(nullptr);
    file_Reset();
    tmp_.remove();
    mem_ResetAll();
  }
  void loadTerrain(KitTerrainShape shape) {
    KitTerrain t;
    t.name = "losobj";
    t.shape = shape;
    ASSERT_TRUE(kit_WriteTerrain(dir.string(), t));
    ASSERT_EQ(terr_Load("losobj", 0, 0, nullptr), 1);
    eyeZ = terr_SurfaceHeight(200 * kOne, 100 * kOne) + 2 * kOne;
  }
  static ModelEntry* load(const KitModel& m, const char* file) {
    std::vector<uint8_t> image;
    std::string err;
    EXPECT_TRUE(kit_Model3diBuild(m, &image, &err)) << err;
    ModelEntry* e = modelbin_LoadMemory(image.data(), image.size(), file, 0);
    EXPECT_NE(e, nullptr) << modelbin_LastError();
    return e;
  }
  // A box of half-size 1.0 in a material with the given flags.
  static ModelEntry* box(uint32_t materialFlags = 0, const char* file = "crate.3di") {
    KitModel m = kit_Model3diBox("crate", kOne);
    m.subModels[0].materials[0].flags = materialFlags;
    return load(m, file);
  }
  DCB* place(DcbTable table, int32_t slot, ModelEntry* model, int32_t x, int32_t y) {
    DCB* d = dcb_At(table, slot);
    d->itemIndex = 1;
    d->model = model;
    d->x = x;
    d->y = y;
    d->z = eyeZ;
    dcb_RaiseCount(table, slot + 1);
    return d;
  }
  Point3 at(int32_t x, int32_t y, int32_t dz = 0) const { return {x, y, eyeZ + dz}; }
  // The segment after both object passes, the way los_Between runs them.
  LosSegment objectPass(const Point3& a, const Point3& b, int32_t* result) {
    LosSegment s;
    EXPECT_EQ(los_BuildSegment(&a, &b, &s), 1);
    const int32_t da = losfaces_ObjectTest(LOS_DECORATIONS, &s);
    const int32_t db = losfaces_ObjectTest(LOS_ITEMS, &s);
    *result = da == 0 || db == 0 ? 0 : da + db - 1;
    return s;
  }
};

TEST_F(LosObjects, ABoxBlocksAtItsNearFaceAndASegmentBesideItPasses) {
  ModelEntry* crate = box();
  ASSERT_NE(crate, nullptr);
  const DCB* d = place(DCB_DECORATIONS, 3, crate, 200 * kOne, 100 * kOne);
  const Point3 from = at(190 * kOne, 100 * kOne), to = at(210 * kOne, 100 * kOne);
  // The near face is at x = 199: 9.0 along (the fraction is truncated).
  EXPECT_NEAR(los_Between(nullptr, &from, nullptr, &to), -9 * kOne, 2);
  EXPECT_NEAR(los_BetweenPoints(nullptr, &from, nullptr, &to), -9 * kOne, 2);
  EXPECT_NEAR(los_Between(nullptr, &to, nullptr, &from), -9 * kOne, 2);  // from the other side

  int32_t r = 1;
  const LosSegment s = objectPass(from, to, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.hit, 1);
  EXPECT_EQ(s.slot, 3);
  EXPECT_EQ(s.part, 0);
  EXPECT_EQ(s.object, d);
  EXPECT_EQ(s.material, 0u);

  struct Case {
    Point3 a, b;
    int32_t expect;
  } cases[] = {
      {at(190 * kOne, 103 * kOne), at(210 * kOne, 103 * kOne), 1},          // beside
      {at(190 * kOne, 100 * kOne, 3 * kOne), at(210 * kOne, 100 * kOne, 3 * kOne), 1},  // above
      {at(190 * kOne, 100 * kOne), at(198 * kOne, 100 * kOne), 1},          // stops short
      {at(190 * kOne, 100 * kOne + kOne / 2), at(210 * kOne, 100 * kOne - kOne / 2), 0},  // slanting through
  };
  for (const Case& c : cases) {
    const int32_t v = los_Between(nullptr, &c.a, nullptr, &c.b);
    if (c.expect == 0)
      EXPECT_LT(v, 0);
    else
      EXPECT_EQ(v, c.expect);
  }
  // The viewer or the target itself is never in the way.
  EXPECT_EQ(los_Between(d, &from, nullptr, &to), 1);
  EXPECT_EQ(los_Between(nullptr, &from, d, &to), 1);
}

TEST_F(LosObjects, ItemsBlockLikeDecorationsAndFreedObjectsNoLonger) {
  ModelEntry* crate = box();
  ASSERT_NE(crate, nullptr);
  DCB* item = place(DCB_ITEMS, 5, crate, 200 * kOne, 100 * kOne);
  const Point3 from = at(190 * kOne, 100 * kOne), to = at(210 * kOne, 100 * kOne);
  int32_t r = 1;
  const LosSegment s = objectPass(from, to, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.slot, 5);
  EXPECT_EQ(s.object, item);
  EXPECT_NEAR(los_Between(nullptr, &from, nullptr, &to), -9 * kOne, 2);

  item->flags |= DCB_F_OUT_OF_WORLD;  // picked up: not where it was
  EXPECT_EQ(los_Between(nullptr, &from, nullptr, &to), 1);
  item->flags &= ~DCB_F_OUT_OF_WORLD;
  dcb_Free(item);
  EXPECT_EQ(los_Between(nullptr, &from, nullptr, &to), 1);

  DCB* deco = place(DCB_DECORATIONS, 0, crate, 200 * kOne, 100 * kOne);
  EXPECT_LT(los_Between(nullptr, &from, nullptr, &to), 0);
  dcb_Free(deco);
  EXPECT_EQ(los_Between(nullptr, &from, nullptr, &to), 1);
}

TEST_F(LosObjects, ABlockingDecorationHidesTheItemsBehindItButNotBefore) {
  ModelEntry* crate = box();
  ASSERT_NE(crate, nullptr);
  const DCB* deco = place(DCB_DECORATIONS, 0, crate, 200 * kOne, 100 * kOne);
  const DCB* behind = place(DCB_ITEMS, 0, crate, 205 * kOne, 100 * kOne);
  const Point3 from = at(190 * kOne, 100 * kOne), to = at(210 * kOne, 100 * kOne);
  int32_t r = 1;
  LosSegment s = objectPass(from, to, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.object, deco);
  EXPECT_NEAR(s.distance, 9 * kOne, 2);

  // An item in front of the decoration is the nearer hit.
  const DCB* front = place(DCB_ITEMS, 1, crate, 195 * kOne, 100 * kOne);
  s = objectPass(from, to, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.object, front);
  EXPECT_EQ(s.slot, 1);
  EXPECT_NEAR(los_Between(nullptr, &from, nullptr, &to), -4 * kOne, 2);
  (void)behind;
}

TEST_F(LosObjects, SeeThroughAndIgnoredMaterials) {
  struct Case {
    uint32_t flags;
    int32_t expect;
  } cases[] = {
      {0x80, 2},    // blended: the near face is crossed
      {0x82, 3},    // blended and two-sided: the far face too
      {0x08, 2},    // another see-through bit
      {0x01, 1},    // textured, but its texture is missing: not there for sight
      {0x02, 0},    // opaque two-sided
  };
  int n = 0;
  for (const Case& c : cases) {
    dcb_ResetWorld();
    const std::string file = "glass" + std::to_string(n++) + ".3di";
    ModelEntry* glass = box(c.flags, file.c_str());
    ASSERT_NE(glass, nullptr);
    place(DCB_DECORATIONS, 0, glass, 200 * kOne, 100 * kOne);
    const Point3 from = at(190 * kOne, 100 * kOne), to = at(210 * kOne, 100 * kOne);
    const int32_t v = los_Between(nullptr, &from, nullptr, &to);
    if (c.expect == 0)
      EXPECT_LT(v, 0) << std::hex << c.flags;
    else
      EXPECT_EQ(v, c.expect) << std::hex << c.flags;
  }
}

TEST_F(LosObjects, TheStruckPartAndPartsTheBuildingPoseHides) {
  // Root box of half-size 0.5 around the origin, child box of half-size
  // 0.25 around its pivot one unit up.
  ModelEntry* hut = load(kit_Model3diJointed("hut"), "hut.3di");
  ASSERT_NE(hut, nullptr);
  DCB* d = place(DCB_DECORATIONS, 2, hut, 200 * kOne, 100 * kOne);
  const Point3 low = at(190 * kOne, 100 * kOne), lowEnd = at(210 * kOne, 100 * kOne);
  const Point3 high = at(190 * kOne, 100 * kOne, kOne), highEnd = at(210 * kOne, 100 * kOne, kOne);
  int32_t r = 1;
  LosSegment s = objectPass(low, lowEnd, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.part, 0);
  EXPECT_NEAR(s.distance, 9 * kOne + kOne / 2, 2);
  s = objectPass(high, highEnd, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.part, 1);
  EXPECT_NEAR(s.distance, 9 * kOne + 3 * kOne / 4, 2);

  d->brokenParts = 1u << 1;  // the upper part is gone
  EXPECT_EQ(los_Between(nullptr, &high, nullptr, &highEnd), 1);
  EXPECT_LT(los_Between(nullptr, &low, nullptr, &lowEnd), 0);
}

// The second part's faces index its own vertices from 0: the sight test
// sees them where the part stands (around its pivot one unit up), not at the
// first part's vertices.
TEST_F(LosObjects, ASecondPartsFacesUseItsOwnVertices) {
  const KitModel m = kit_Model3diJointed("hut");
  ModelEntry* hut = load(m, "hut2.3di");
  ASSERT_NE(hut, nullptr);
  const DCB* d = place(DCB_DECORATIONS, 0, hut, 200 * kOne, 100 * kOne);
  const LosGeometry* g = losfaces_Geometry();
  ASSERT_EQ(g->faceCount(d, 1), 12);
  const KitSubModel& sub = m.subModels[0];
  for (int32_t i = 0; i < 12; ++i) {
    LosFace f;
    ASSERT_EQ(g->face(d, 1, i, &f), 1) << i;
    const KitFace& kf = sub.faces[size_t(12 + i)];
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(kf.vertex[k], 0);
      ASSERT_LT(kf.vertex[k], 8);
      const KitVertex& v = sub.vertices[size_t(8 + kf.vertex[k])];  // the group's slice
      EXPECT_EQ(f.v[k].x, v.x * 256) << i;
      EXPECT_EQ(f.v[k].y, v.y * 256) << i;
      EXPECT_EQ(f.v[k].z, v.z * 256) << i;
      // The child box: half-size 0.25 around (0, 0, 1).
      EXPECT_TRUE(f.v[k].z == kOne - kOne / 4 || f.v[k].z == kOne + kOne / 4) << i;
    }
  }
}

// A quad wound anticlockwise seen from above, its stored normal pointing
// down: the sight test takes the stored normal's side as the front, so the
// one-sided face blocks a view from below and lets one from above through.
TEST_F(LosObjects, TheStoredNormalDecidesTheFrontOverTheWinding) {
  const Point3 above = at(200 * kOne, 100 * kOne, 3 * kOne), below = at(200 * kOne, 100 * kOne, -kOne);
  struct Case {
    int16_t normalZ;
    int32_t fromAbove, fromBelow;  // 1 clear, 0 blocked
  } cases[] = {
      {0x4000, 0, 1},   // stored normal agrees with the winding: the front is up
      {-0x4000, 1, 0},  // disagrees: the front is down
  };
  int n = 0;
  for (const Case& c : cases) {
    dcb_ResetWorld();
    KitModel m = kit_Model3diQuad("lid", 8);
    m.subModels[0].normals[0].z = c.normalZ;
    const std::string file = "lid" + std::to_string(n++) + ".3di";
    ModelEntry* lid = load(m, file.c_str());
    ASSERT_NE(lid, nullptr);
    const DCB* d = place(DCB_DECORATIONS, 0, lid, 200 * kOne, 100 * kOne);
    LosFace f;
    ASSERT_EQ(losfaces_Geometry()->face(d, 0, 0, &f), 1);
    EXPECT_EQ(f.normal[2], c.normalZ);
    EXPECT_EQ(f.projection, 0);  // (x, y): the quad lies flat
    const int32_t down = los_Between(nullptr, &above, nullptr, &below);
    const int32_t up = los_Between(nullptr, &below, nullptr, &above);
    if (c.fromAbove) EXPECT_EQ(down, 1) << c.normalZ; else EXPECT_LE(down, 0) << c.normalZ;
    if (c.fromBelow) EXPECT_EQ(up, 1) << c.normalZ; else EXPECT_LE(up, 0) << c.normalZ;
  }
}

TEST_F(LosObjects, TheObjectTurnsWithItsHeading) {
  // A slab 1.0 thick and 8.0 wide: across the segment it blocks; turned a
  // quarter it lies along the segment's side and lets it pass.
  KitModel m = kit_Model3diBox("slab", kOne);
  for (KitVertex& v : m.subModels[0].vertices) v.y = int16_t(v.y * 4);
  m.subModels[0].radius = 5 * kOne;
  ModelEntry* slab = load(m, "slab.3di");
  ASSERT_NE(slab, nullptr);
  DCB* d = place(DCB_DECORATIONS, 0, slab, 200 * kOne, 102 * kOne);
  const Point3 from = at(190 * kOne, 100 * kOne), to = at(210 * kOne, 100 * kOne);
  EXPECT_NEAR(los_Between(nullptr, &from, nullptr, &to), -9 * kOne, 2);
  d->heading = ANGLE_QUARTER;
  EXPECT_EQ(los_Between(nullptr, &from, nullptr, &to), 1);
}

TEST_F(LosObjects, TheTerrainStillBlocksFirst) {
  loadTerrain(KitTerrainShape::Cliff);
  ModelEntry* crate = box();
  ASSERT_NE(crate, nullptr);
  const int32_t z = terr_SurfaceHeight(480 * kOne, 100 * kOne) + 2 * kOne;
  const Point3 a{480 * kOne, 100 * kOne + kOne / 2, z}, b{560 * kOne, 100 * kOne + kOne / 2, z};
  DCB* d = place(DCB_DECORATIONS, 0, crate, 540 * kOne, 100 * kOne);
  d->z = z;
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &b), -(30 * kOne + kOne / 8));
  // The wall's answer stands even with the box in front of it; short of
  // the wall the box blocks.
  d->x = 500 * kOne;
  EXPECT_EQ(los_Between(nullptr, &a, nullptr, &b), -(30 * kOne + kOne / 8));
  const Point3 shortOfWall{505 * kOne, b.y, z};
  EXPECT_NEAR(los_Between(nullptr, &a, nullptr, &shortOfWall), -19 * kOne, 2);
}

}  // namespace

namespace {

// Which of six groups each class shows for sight, by its state words.
TEST_F(LosObjects, ClassesShowTheGroupsOfTheirPose) {
  struct Case {
    const char* cls;
    int32_t k0;
    uint32_t broken;
    unsigned shownMask;  // bit p: group p shows
  } cases[] = {
      {"gnrc", 0, 0, 0x3F},         {"bldg", 0, 0x6, 0x39},      {"bld2", 0, 0x1, 0x3E},
      {"helo", 0, 0, 0x17},         {"helo", 0xC000000, 0, 0x2B}, {"lamp", 0, 0, 0x3B},
      {"fish", 0, 0, 0x03},         {"peng", 0, 0, 0x01},        {"tire", 0, 0, 0x3D},
      {"palm", 0, 0, 0x07},         {"palm", 1, 0, 0x09},        {"palm", 2, 0, 0x23},
      {"palm", 9, 0, 0x00},         {"efct", 0, 0, 0x00},        {"zzzz", 0, 0, 0x00},
  };
  int n = 0;
  for (const Case& c : cases) {
    KitModel m = kit_Model3diBox("six", kOne);
    m.classCodes[0] = kit_ClassCode(c.cls);
    for (int g = 1; g < 6; g++) m.subModels[0].groups.push_back(KitGroup{});
    m.subModels[0].rec12Count = 5;  // the pivots the classes turn their parts about
    const std::string file = "six" + std::to_string(n++) + ".3di";
    ModelEntry* e = load(m, file.c_str());
    ASSERT_NE(e, nullptr);
    DCB* d = place(DCB_DECORATIONS, 0, e, 200 * kOne, 100 * kOne);
    d->k[0] = c.k0;
    d->brokenParts = c.broken;
    const LosGeometry* g = losfaces_Geometry();
    int32_t h = 0, parts = 0;
    const int has = g->model(d, &h, &parts);
    unsigned mask = 0;
    Matrix34 mat;
    for (int32_t p = 0; has && p < parts; p++)
      if (g->part(d, p, &mat)) mask |= 1u << p;
    EXPECT_EQ(mask, c.shownMask) << c.cls << " " << c.k0;
  }
}

}  // namespace

namespace {

// The object pass poses only the objects near the segment: its answers are
// those of the full geometry, which poses every object it looks at, on a
// field of models of every kind (some with no pose, some with hidden parts,
// see-through ones) crossed by many segments.
TEST_F(LosObjects, ThePassGivesTheFullGeometrysAnswers) {
  const char* classes[] = {"gnrc", "efct", "bldg", "zzzz", "palm", "helo", "lamp", "tree"};
  std::vector<ModelEntry*> models;
  int n = 0;
  for (const char* cls : classes) {
    KitModel m = kit_Model3diBox("kind", kOne);
    m.classCodes[0] = kit_ClassCode(cls);
    for (int g = 1; g < 6; g++) m.subModels[0].groups.push_back(KitGroup{});
    m.subModels[0].rec12Count = 5;
    m.subModels[0].materials[0].flags = n % 3 == 2 ? 0x80u : 0u;
    const std::string file = "kind" + std::to_string(n++) + ".3di";
    models.push_back(load(m, file.c_str()));
    ASSERT_NE(models.back(), nullptr);
  }
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int32_t i = 0; i < 64; i++) {
    DCB* d = place(DCB_DECORATIONS, i, models[size_t(i) % models.size()], (180 + int32_t(next(40))) * kOne,
                   (80 + int32_t(next(40))) * kOne);
    d->k[0] = int32_t(next(3));
    d->brokenParts = next(8);
    d->heading = next(1u << 16) << 16;
  }
  const LosGeometry* full = losfaces_Geometry();
  int blocked = 0;
  for (int k = 0; k < 400; k++) {
    const Point3 a{(175 + int32_t(next(50))) * kOne, (75 + int32_t(next(50))) * kOne, eyeZ - int32_t(next(3)) * kOne};
    const Point3 b{(175 + int32_t(next(50))) * kOne, (75 + int32_t(next(50))) * kOne, eyeZ - int32_t(next(3)) * kOne};
    LosSegment fast, slow;
    if (los_BuildSegment(&a, &b, &fast) != 1) continue;
    slow = fast;
    const int32_t r1 = losfaces_ObjectTest(LOS_DECORATIONS, &fast);
    const int32_t r2 = los_TestObjects(dcb_Table(DCB_DECORATIONS), dcb_Count(DCB_DECORATIONS), &slow, full);
    ASSERT_EQ(r1, r2) << k;
    ASSERT_EQ(fast.hit, slow.hit) << k;
    ASSERT_EQ(fast.distance, slow.distance) << k;
    ASSERT_EQ(fast.material, slow.material) << k;
    ASSERT_EQ(fast.slot, slow.slot) << k;
    ASSERT_EQ(fast.part, slow.part) << k;
    ASSERT_EQ(fast.object, slow.object) << k;
    blocked += r1 == 0;
  }
  EXPECT_GT(blocked, 20);
}

}  // namespace
