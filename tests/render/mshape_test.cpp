// Collision against the kit's models through the movement hooks that
// start-up installs: each model's reach and half-size copied at mission
// preparation, the parts in the object's pose, a part's box as its solid,
// hidden parts left out, and the support on the top of the part stood on.
#include "render/mshape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/modelbin.h"
#include "shell/app.h"
#include "tools/kit/model3di.h"
#include "world/los.h"
#include "tests/world/move_scene.h"

namespace {

using movetest::kOne;
using movetest::kRun;

struct ModelShapes : movetest::MoveScene {
  void SetUp() override {
    MoveScene::SetUp();
    modelbin_Reset();
    app_InstallWorldHooks();  // what start-up installs
  }
  void TearDown() override {
    los_SetObjectTest(nullptr);
    modelbin_FreeAll();
    MoveScene::TearDown();
  }
  static ModelEntry* load(const KitModel& m, const char* file) {
    std::vector<uint8_t> image;
    std::string err;
    EXPECT_TRUE(kit_Model3diBuild(m, &image, &err)) << err;
    ModelEntry* e = modelbin_LoadMemory(image.data(), image.size(), file, 0);
    EXPECT_NE(e, nullptr) << modelbin_LastError();
    return e;
  }
  // An object of the model in a table slot, at (x, y, z).
  DCB* place(DcbTable table, int32_t slot, ModelEntry* model, int32_t x, int32_t y, int32_t z) {
    DCB* d = dcb_At(table, slot);
    std::memset(d, 0, sizeof *d);
    d->itemIndex = 1;
    d->def = &deco_;
    d->serial = static_cast<uint32_t>(7000 + slot);
    d->model = model;
    d->x = x;
    d->y = y;
    d->z = z;
    d->health = 10;
    d->countdown = 1000;
    dcb_RaiseCount(table, slot + 1);
    return d;
  }
};

// The kit crate is a box of half-size 0.5 with a bounding radius of 1.0;
// the jointed model's first part is a box of half-size 0.5.
TEST_F(ModelShapes, MissionPreparationCopiesReachAndHalfSize) {
  ModelEntry* crate = load(kit_Model3diBox("crate", kOne / 2), "crate.3di");
  ModelEntry* mast = load(kit_Model3diJointed("mast"), "mast.3di");
  ASSERT_TRUE(crate && mast);
  MoveShape shape{};
  EXPECT_EQ(mshape_Shape(crate, &shape), 0);  // not prepared yet: no shape
  EXPECT_EQ(crate->reach, 0);
  modelbin_PrepareCollision();
  EXPECT_EQ(crate->reach, kOne / 2);
  EXPECT_EQ(crate->halfSize, kOne);
  EXPECT_EQ(mast->reach, kOne / 2);
  EXPECT_EQ(mast->halfSize, 2 * kOne);
  ASSERT_EQ(mshape_Shape(mast, &shape), 1);
  EXPECT_EQ(shape.reach, kOne / 2);
  EXPECT_EQ(shape.halfSize, 2 * kOne);
  EXPECT_EQ(shape.partCount, 2);
  EXPECT_EQ(shape.hullCount, 0);
  // The child part's box stands around its pivot one unit up.
  const DCB* d = place(DCB_DECORATIONS, 0, mast, 10 * kOne, 20 * kOne, 0);
  MovePart part{};
  ASSERT_EQ(mshape_Part(d, 1, &part), 1);
  EXPECT_EQ(part.boxMin.z, kOne - kOne / 4);
  EXPECT_EQ(part.boxMax.z, kOne + kOne / 4);
  EXPECT_EQ(part.boxMax.x, kOne / 4);
  EXPECT_EQ(part.toWorld.m[0][3], 10 * kOne);
  EXPECT_EQ(mshape_Part(d, 2, &part), 0);  // no such part
}

TEST_F(ModelShapes, ASoldierWalkingIntoTheCrateStopsAtIt) {
  ModelEntry* model = load(kit_Model3diBox("crate", kOne / 2), "crate.3di");
  ASSERT_NE(model, nullptr);
  modelbin_PrepareCollision();
  DCB* crate = place(DCB_ITEMS, 0, model, 14 * kOne, 20 * kOne, 0);
  DCB* p = person(0, 10 * kOne, 20 * kOne, 0);
  walk(p, 0, 2);
  move_GatherAll();
  ASSERT_EQ(p->nearCount, 1);
  run(1, 200);
  // The spheres (radius 0.5) sink at most 0.1 into the crate's side (0.5).
  EXPECT_LE(p->x, crate->x - kOne / 2 - MOVE_SPHERE_RADIUS + MOVE_PUSH_LIMIT + kRun);
  EXPECT_GT(p->x, crate->x - kOne / 2 - MOVE_SPHERE_RADIUS - kOne / 2);
  EXPECT_NEAR(p->y, 20 * kOne, 64);
  EXPECT_EQ(p->z, 0);
  EXPECT_FALSE(dcb_Deref(p->support));
}

TEST_F(ModelShapes, ASoldierStandingOnTheCrateIsCarriedByIt) {
  ModelEntry* model = load(kit_Model3diBox("crate", kOne / 2), "crate.3di");
  ASSERT_NE(model, nullptr);
  modelbin_PrepareCollision();
  DCB* crate = place(DCB_ITEMS, 0, model, 50 * kOne, 50 * kOne, 0);  // top at 0.5
  DCB* p = person(0, 50 * kOne, 50 * kOne, kOne / 2 + kOne / 4);
  move_GatherAll();
  run(1, 60);
  EXPECT_EQ(dcb_Deref(p->support), crate);
  EXPECT_NEAR(p->z, kOne / 2 - MOVE_REST_SINK, 2);
  EXPECT_FALSE(p->flags & DCB_F_AIRBORNE);
  crate->vx = kOne / 16;
  crate->move = [](DCB* d) { d->x += d->vx; };
  run(61, 16);
  EXPECT_EQ(crate->x, 51 * kOne);
  EXPECT_NEAR(p->x, 51 * kOne, 64);
  EXPECT_EQ(dcb_Deref(p->support), crate);
  EXPECT_NEAR(p->z, kOne / 2 - MOVE_REST_SINK, 2);
}

// The support is the top of the part under the feet: on the child part
// (top 1.25) above the centre, on the first part (top 0.5) beside it, and
// on the first part once the building's upper part is broken off (hidden).
// A stepping soldier's spheres (radius 0.5) rest on whatever part they
// reach: 0.4 beside the centre they still reach the child part's top.
TEST_F(ModelShapes, TheSupportIsTheTopOfThePartStoodOn) {
  ModelEntry* model = load(kit_Model3diJointed("mast"), "mast.3di");
  ASSERT_NE(model, nullptr);
  modelbin_PrepareCollision();
  DCB* mast = place(DCB_DECORATIONS, 0, model, 50 * kOne, 50 * kOne, 0);
  struct Case {
    int32_t dx;
    uint32_t broken;
    int32_t top;      // move_SupportBelow at the point
    int32_t restTop;  // where the stepping soldier comes to rest
  } cases[] = {
      {0, 0, kOne + kOne / 4, kOne + kOne / 4},
      {kOne * 4 / 10, 0, kOne / 2, kOne + kOne / 4},
      {kOne * 8 / 10, 0, 0, kOne / 2},  // beside both boxes: the ground, yet the sphere reaches the first part
      {0, 1u << 1, kOne / 2, kOne / 2},
  };
  for (const Case& c : cases) {
    mast->brokenParts = c.broken;
    DCB* p = person(0, 50 * kOne + c.dx, 50 * kOne, kOne + kOne / 2);
    move_GatherAll();
    const MovePoint feet{p->x, p->y, p->z};
    EXPECT_EQ(move_SupportBelow(p, &feet, 2 * kOne), c.top) << c.dx << " " << c.broken;
    EXPECT_EQ(dcb_Deref(p->support) == mast, c.top != 0) << c.dx << " " << c.broken;
    run(1, 60);
    EXPECT_EQ(dcb_Deref(p->support), mast) << c.dx << " " << c.broken;
    EXPECT_NEAR(p->z, c.restTop - MOVE_REST_SINK, 2) << c.dx << " " << c.broken;
  }
}

// Each part stands in the object's pose: a slab across the way blocks, and
// turned a quarter it lies along the way and lets the soldier pass.
TEST_F(ModelShapes, ThePartTurnsWithTheObject) {
  KitModel m = kit_Model3diBox("slab", kOne / 2);
  for (KitVertex& v : m.subModels[0].vertices) v.y = int16_t(v.y * 8);  // 0.5 thick, 8.0 wide
  m.subModels[0].radius = 5 * kOne;
  ModelEntry* model = load(m, "slab.3di");
  ASSERT_NE(model, nullptr);
  modelbin_PrepareCollision();
  DCB* slab = place(DCB_DECORATIONS, 0, model, 14 * kOne, 22 * kOne, 0);
  DCB* p = person(0, 10 * kOne, 20 * kOne, 0);
  walk(p, 0, 2);
  move_GatherAll();
  run(1, 120);
  EXPECT_LT(p->x, 13 * kOne + kOne / 4);  // stopped at the slab's face (13.75 less the sphere)
  slab->heading = ANGLE_QUARTER;
  p->x = 10 * kOne;
  move_GatherAll();
  run(121, 120);
  EXPECT_GT(p->x, 16 * kOne);  // walked past it
}

}  // namespace
