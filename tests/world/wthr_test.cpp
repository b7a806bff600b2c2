// Weather: the wind vector, the particles' births, fall and end.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "render/rast.h"
#include "render/view.h"
#include "tests/common/test_heaps.h"
#include "tests/world/world_fixture.h"
#include "tools/kit/terrain.h"
#include "world/terrain.h"
#include "world/wthr.h"

namespace {

class WthrTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    math_InitSinTable();
    math_SetSeed(0x10101010u);
    wthr_Clear();
  }
  void TearDown() override {
    wthr_Clear();
    terr_Free();
    WorldTest::TearDown();
  }
  int alive() const {
    int n = 0;
    for (const WthrParticle& p : wthr_State()->particles) n += p.alive ? 1 : 0;
    return n;
  }
};

TEST_F(WthrTest, WindVectorPointsAwayFromItsDirection) {
  struct Case {
    int32_t degrees, speed, x, y;
  };
  // Speed 234 is 1.0 a tick; 90 degrees blows from +x toward -x, 0 from +y.
  const Case cases[] = {{90, 234, -65536, 0}, {0, 234, 0, -65536}, {270, 234, 65536, 0}, {180, 117, 0, 32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    wthr_SetWind(c.degrees, c.speed);
    int32_t x = 0, y = 0;
    wthr_Wind(&x, &y);
    EXPECT_NEAR(x, c.x, 64);
    EXPECT_NEAR(y, c.y, 64);
    EXPECT_EQ(wthr_State()->halfX, x / 2);
  }
}

TEST_F(WthrTest, WindSpeedIsComputedInSixtyFourBits) {
  // speed × 65536000 leaves 32 bits from speed 33 on.
  wthr_SetWind(90, 40);
  EXPECT_EQ(wthr_State()->perTick, int32_t(int64_t(40) * 65536000 / 234000));
  wthr_SetWind(90, 1000000);
  EXPECT_EQ(wthr_State()->perTick, int32_t(int64_t(1000000) * 65536000 / 234000));
}

TEST_F(WthrTest, RandomWindStaysInItsRanges) {
  for (int i = 0; i < 50; i++) {
    wthr_SetRandomWind();
    EXPECT_GE(wthr_State()->degrees, 0);
    EXPECT_LT(wthr_State()->degrees, 360);
    EXPECT_GE(wthr_State()->speed, 0);
    EXPECT_LE(wthr_State()->speed, 31);
  }
}

TEST_F(WthrTest, BirthsPerTickAndFallByKind) {
  wthr_SetKind(WTHR_SNOW);
  wthr_Update(0, 0, 100 << 16);
  EXPECT_EQ(alive(), 1);  // one flake a tick: a full field takes 1024 ticks
  wthr_Update(0, 0, 100 << 16);
  EXPECT_EQ(alive(), 2);
  const WthrParticle first = wthr_State()->particles[0];
  EXPECT_EQ(first.z, (116 << 16) - WTHR_SNOW_FALL);
  wthr_Clear();
  wthr_SetKind(WTHR_RAIN);
  wthr_SetWind(90, 234);
  wthr_Update(0, 0, 100 << 16);
  EXPECT_EQ(alive(), 5);
  const WthrParticle born = wthr_State()->particles[0];
  // Born within 64.0 of the viewer, 16.0 above it.
  EXPECT_EQ(born.z, 116 << 16);
  EXPECT_LE(int64_t(born.x) * born.x + int64_t(born.y) * born.y, int64_t(64 << 16) * (64 << 16) + (1ll << 40));
  wthr_Update(0, 0, 100 << 16);
  EXPECT_EQ(alive(), 10);
  const WthrParticle moved = wthr_State()->particles[0];
  EXPECT_EQ(moved.z, born.z - WTHR_RAIN_FALL);
  EXPECT_EQ(moved.x, born.x + wthr_State()->windX);
  wthr_SetKind(WTHR_NONE);
  wthr_Update(5, 6, 7);
  EXPECT_EQ(alive(), 10);  // no kind: nothing moves or is born
  EXPECT_EQ(wthr_State()->viewX, 5);
}

TEST_F(WthrTest, ParticlesEndAtTheWaterSurfaceAlsoOverDryLand) {
  EXPECT_EQ(wthr_FloorHeight(), 1024);  // no terrain: no water
  KitTerrain t;
  t.name = "wet";
  t.shape = KitTerrainShape::Water;
  ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
  ASSERT_TRUE(kit_WriteTerrain(dir_.string(), t));
  ASSERT_EQ(terr_Load("wet", 0, 0, nullptr), 1);
  const int32_t water = terr_State()->def.water_height;
  ASSERT_GT(water, 0);
  EXPECT_EQ(wthr_FloorHeight(), water + 1024);
  wthr_SetKind(WTHR_RAIN);
  // Born 16.0 above a viewer standing just above the water (on dry land, the
  // plain is higher than the surface): each falls until it reaches the surface.
  wthr_Update(0, 0, water);
  ASSERT_EQ(alive(), 5);
  int ticks = 0;
  while (wthr_State()->particles[0].alive && ticks < 200) {
    wthr_Update(0, 0, water);
    ticks++;
  }
  EXPECT_EQ(ticks, ((16 << 16) - 1024 + WTHR_RAIN_FALL - 1) / WTHR_RAIN_FALL + 1);
}

TEST_F(WthrTest, ClearEndsEverything) {
  wthr_SetKind(WTHR_RAIN);
  wthr_SetWind(45, 20);
  wthr_Update(0, 0, 0);
  wthr_Clear();
  EXPECT_EQ(alive(), 0);
  EXPECT_EQ(wthr_State()->kind, 0);
  EXPECT_EQ(wthr_State()->windX, 0);
}

}  // namespace

namespace {

TEST_F(WthrTest, RainDrawsTranslucentStreaksIntoTheView) {
  std::vector<uint32_t> colour(160 * 120, 0);
  std::vector<int32_t> depth(160 * 120, -1);  // everything far
  ViewRecord view{};
  ViewParams p{};
  p.x = 0;
  p.y = 0;
  p.z = 12 << 16;
  p.pixels = colour.data();
  p.depth = depth.data();
  p.width = 160;
  p.rows = 120;
  p.rowPitch = 160 * 4;
  p.clipX1 = 159;
  p.clipY1 = 119;
  p.fov = 90;
  view_Setup(&view, &p);
  ASSERT_TRUE(view.usable);
  rast_SetTarget(&view, 0x10000, 0, 0, 0);
  auto touched = [&] {
    int n = 0;
    for (uint32_t c : colour) n += c != 0;
    return n;
  };
  wthr_SetKind(WTHR_NONE);
  wthr_Draw(&view);
  EXPECT_EQ(touched(), 0);
  wthr_SetKind(WTHR_RAIN);
  for (int t = 0; t < 60; t++) wthr_Update(0, 0, 0);
  wthr_Draw(&view);
  const int n = touched();
  EXPECT_GT(n, 0);
  // Half the rain colour over black, never the full colour.
  for (uint32_t c : colour)
    if (c) {
      EXPECT_LE((c >> 16) & 0xff, 0x6au);
      EXPECT_LE(c & 0xff, 0x9au);
    }
  // The depth buffer is left as it was.
  for (int32_t d : depth) ASSERT_EQ(d, -1);
  rast_SetTarget(nullptr, 0x10000, 0, 0, 0);
}

}  // namespace
