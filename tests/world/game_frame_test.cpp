// The game frame's helpers: depth buffer, view rows, fog blend, mode texts,
// the reticle's spread and the screenshot; and the start's settling.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/bytes.h"
#include "core/math.h"
#include "core/session.h"
#include "render/modelbin.h"
#include "gfx2d/surf.h"
#include "shell/app.h"
#include "tests/common/test_heaps.h"
#include "tests/world/world_fixture.h"
#include "tools/kit/terrain.h"
#include "world/ai.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/player.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

TEST(GameDepth, BufferFollowsTheResolutionIndexOnly) {
  // Four bytes a pixel: index 2 is 400 x 300 x 4 = 480000 and index 4 is 640 x 480 x 4 = 1228800.
  // Index 0 needs no buffer, and an index past the table gives 0 as well.
  const int32_t bytes[8] = {0, 307200, 480000, 786432, 1228800, 1920000, 3145728, 4915200};
  for (int32_t r = 0; r < 8; r++) EXPECT_EQ(game_DepthBytes(r), bytes[r]) << r;
  EXPECT_EQ(game_DepthBytes(8), 0);
  // A buffer left at index 4 would turn the first request into a no-op. The allocation counter is
  // a running total, so only its growth is compared.
  game_FreeDepth();
  const int32_t before = game_DepthAllocations();
  ASSERT_EQ(game_ReallocDepth(4), 1);
  EXPECT_EQ(game_DepthAllocations(), before + 1);
  EXPECT_EQ(game_DepthResolution(), 4);
  ASSERT_EQ(game_ReallocDepth(4), 1);
  EXPECT_EQ(game_DepthAllocations(), before + 1);  // the same index allocates nothing
  // A smaller size also allocates anew; the larger buffer is not reused.
  ASSERT_EQ(game_ReallocDepth(2), 1);
  EXPECT_EQ(game_DepthAllocations(), before + 2);
  EXPECT_EQ(game_ReallocDepth(9), 0);  // refused: the buffer stays
  EXPECT_EQ(game_DepthResolution(), 2);
  game_FreeDepth();
}

TEST(GameViewRows, ScaledToSevenSixtyEightLines) {
  const AppDisplay saved = app_display;
  app_display.height = 480;
  game_SetViewRows(0, 0);
  EXPECT_EQ(game_ViewRows()->top, 0);
  EXPECT_EQ(game_ViewRows()->bottom, 480);
  EXPECT_EQ(game_ViewRows()->bottom768, 768);
  // The arguments are the rows cut off at the top and at the bottom: 480 - 60 = 420. Scaled by 768
  // / 480, row 30 becomes 48 and row 420 becomes 672.
  game_SetViewRows(30, 60);
  EXPECT_EQ(game_ViewRows()->top, 30);
  EXPECT_EQ(game_ViewRows()->bottom, 420);
  EXPECT_EQ(game_ViewRows()->top768, 48);
  EXPECT_EQ(game_ViewRows()->bottom768, 672);
  // The display comes back first, because the view rows are worked out from its height.
  app_display = saved;
  game_SetViewRows(0, 0);
}

TEST(GameFog, BlendClampsFarPixelsAtTheFogColour) {
  struct Case {
    uint32_t colour;
    int32_t depth, level;
    uint32_t fog, out;
  };
  // At level 8 the factor f is depth >> 16, held to 255, and each channel moves f / 256 of the way
  // to the fog. From 0 to 255 at f = 128 that is 255 * 128 / 256 = 127, or 0x7f.
  const Case cases[] = {
      {0x00102030, 0, 8, 0x00ffffff, 0x00102030},                // at the eye: no fog
      {0x00000000, 128 << 16, 8, 0x00ffffff, 0x007f7f7f},        // f = 128
      {0x00ffffff, 255 << 16, 8, 0x00000000, 0x00010101},        // f = 255
      {0x00102030, 0x7fffffff, 8, 0x00a0b0c0, 0},  // far: clamped, not wrapped
      {0x80102030, 64 << 16, 8, 0x00102030, 0x80102030},         // same colour, top byte kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const uint32_t got = game_FogPixel(c.colour, c.depth, c.level, c.fog);
    // The far row is checked against the fog colour itself, so its out field is not compared.
    if (c.depth == 0x7fffffff) {
      // f = 255 of 256: one step short of the fog colour on each channel.
      for (int s = 0; s < 24; s += 8) EXPECT_NEAR(int((got >> s) & 0xff), int((c.fog >> s) & 0xff), 1);
    } else {
      EXPECT_EQ(got, c.out);
    }
  }
  // Rows outside [first, last) are left alone.
  const uint32_t src[4] = {0, 0, 0, 0};
  const int32_t depth[4] = {255 << 16, 255 << 16, 255 << 16, 255 << 16};
  uint32_t dst[4] = {7, 7, 7, 7};
  // The rows are two pixels wide and only row 1 is blended, which is dst[2] and dst[3]. The 7s put
  // in beforehand show that row 0 was not written; the blended value is 255 * 255 / 256 = 254, or
  // 0xfe.
  game_FogRows(src, depth, dst, 2, 1, 2, 8, 0x00ffffff);
  EXPECT_EQ(dst[0], 7u);
  EXPECT_EQ(dst[2], 0x00fefefeu);
  EXPECT_EQ(dst[3], 0x00fefefeu);
}

TEST(GameVideo, ModeTextsByRendererAndEmulation) {
  char t[64];
  game_VideoModeText(t, sizeof t, 0, 640, 480, 640);
  EXPECT_STREQ(t, "Windowed, 640x480");
  game_VideoModeText(t, sizeof t, 1, 800, 600, 800);
  EXPECT_STREQ(t, "DirectX, 800x600");
  // The last argument is the width really shown. Here it is 640 against the 320 asked for, so the
  // text speaks of emulating.
  game_VideoModeText(t, sizeof t, 2, 320, 240, 640);
  EXPECT_STREQ(t, "D3D, emulating 320x240");
}

// The reticle keeps its spread from one update to the next, and session and weapons are shared
// too, so each test starts by resetting them. Terrain is freed in every teardown, even when the
// test loaded none, and before the base class cleans up.
class GameFrameWorld : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    session_Reset();
    wpn_Reset();
    game_ResetReticle();
  }
  void TearDown() override {
    terr_Free();
    session_Reset();
    WorldTest::TearDown();
  }
};

TEST_F(GameFrameWorld, ReticleWithoutSpreadIsTheFixedCross) {
  game_UpdateSpread(640, 2, 100);
  // The default arm and gap are parts of 65536 of the frame width: 640 * 640 / 65536 is 6 pixels
  // and 640 * 320 / 65536 is 3. Moving changes nothing while the spread option is off.
  EXPECT_EQ(game_Reticle()->arm, 640 * 640 / 65536);
  EXPECT_EQ(game_Reticle()->gap, 640 * 320 / 65536);
  EXPECT_EQ(game_Reticle()->move, 0);
  EXPECT_EQ(game_Reticle()->recoil, 0);
}

TEST_F(GameFrameWorld, ReticleSpreadGrowsWhileMovingAndShrinksAtRest) {
  g_session.gameOptions = 0x1000;  // the spread option in single player
  PlayerState* ps = player_State();
  *ps = PlayerState{};
  ps->weapon = 1;
  PlayerWeapon* w = wpn_Weapon(1);
  ASSERT_NE(w, nullptr);
  // In the same scale these give 10 pixels of arm and 5 of gap at width 640. The recoil limit of
  // 4096 is 40 pixels, well above the recoil used below.
  w->reticleArm = 1024;
  w->reticleGap = 512;
  w->moveSpread1 = 2048;  // 20 pixels at 640
  w->recoilLimit = 4096;
  game_UpdateSpread(640, 1, 100);  // the base starts now
  EXPECT_EQ(game_Reticle()->move, 0);
  game_UpdateSpread(640, 1, 108);  // 8 ticks walking: +2
  EXPECT_EQ(game_Reticle()->move, 2);
  // One pixel for every 4 ticks would make 73 from the 292 ticks passed, so the limit of 20 is
  // what holds it.
  game_UpdateSpread(640, 1, 400);  // held at the walk's limit
  EXPECT_EQ(game_Reticle()->move, 20);
  // Without this call at the moment of stopping, the 80 ticks of rest would not be counted from
  // 400. At rest one pixel goes every 16 ticks, so 80 / 16 = 5.
  game_UpdateSpread(640, 0, 400);  // stopping restarts the base
  game_UpdateSpread(640, 0, 480);  // 80 ticks still: -5
  EXPECT_EQ(game_Reticle()->move, 15);
  EXPECT_EQ(game_Reticle()->arm, 10);
  EXPECT_EQ(game_Reticle()->gap, 5);
  // Recoil: taken first, then it falls by 65536 / width each 32 ticks.
  ps->recoil = 1024;
  ps->recoilBase = 480;
  // 64 ticks since the base make k = 2 steps of 65536 / 640 = 102 each. The reticle shows 1024 *
  // 640 / 65536 = 10, the value before the drop; the remaining 820 would show as 8.
  game_UpdateSpread(640, 0, 544);
  EXPECT_EQ(game_Reticle()->recoil, 10);
  EXPECT_EQ(ps->recoil, 1024 - 2 * 102);
  EXPECT_EQ(ps->recoilBase, 482);  // the base moves on by k
}

TEST_F(GameFrameWorld, ScreenshotWritesTheFrame) {
  ASSERT_NO_FATAL_FAILURE(test_StartHeaps(4u << 20, 1u << 20, 1u << 20));
  uint32_t pixels[16 * 8] = {};
  DrawSurface* s = surf_Frame();
  // The pitch is in bytes: 16 pixels of 4 bytes make 64.
  ASSERT_TRUE(surf_Bind(s, DrawSurfaceDesc{16, 8, 64, pixels, nullptr}));
  EXPECT_EQ(game_SaveScreenshot(), 0);
  // The name is relative, so the file is looked for in the current directory.
  EXPECT_TRUE(std::filesystem::exists("SS0000.pcx"));
  surf_Clear(s);
}

TEST_F(GameFrameWorld, SettlingPutsObjectsOnTheGroundAndKeepsHighOnesHigh) {
  KitTerrain t;
  t.name = "flat";
  t.shape = KitTerrainShape::Flat;
  ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
  ASSERT_TRUE(kit_WriteTerrain(dir_.string(), t));
  ASSERT_EQ(terr_Load("flat", 0, 0, nullptr), 1);
  const int32_t ground = terr_GroundHeight(100 << 16, 100 << 16);
  struct Case {
    int32_t stored, z;
    bool high;
  };
  // A soldier is set one unit (0x10000) above the ground plus its stored height. A stored 100
  // units also raises flag 0x20, and the last row would overflow a plain 32-bit sum.
  const Case cases[] = {{0, ground + 0x10000, false},
                        {0x640000, ground + 0x640000 + 0x10000, true},
                        {INT32_MAX - 5, INT32_MAX, true}};  // saturates
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The reset also clears flag 0x20, which would otherwise carry over from a high row.
    dcb_ResetWorld();
    DCB* d = dcb_At(DCB_ORGANICS, 0);
    ASSERT_NE(d, nullptr);
    d->itemIndex = 1;
    dcb_RaiseCount(DCB_ORGANICS, 1);
    d->x = d->y = 100 << 16;
    d->z = c.stored;
    game_SettleObjects();
    EXPECT_EQ(d->z, c.z);
    EXPECT_EQ((d->flags & 0x20u) != 0, c.high);
  }
  dcb_ResetWorld();
  DCB* item = dcb_At(DCB_ITEMS, 0);
  item->itemIndex = 1;
  dcb_RaiseCount(DCB_ITEMS, 1);
  item->x = item->y = 100 << 16;
  item->z = 3 << 16;
  game_SettleObjects();
  EXPECT_EQ(item->z, ground + (3 << 16));  // items sit at their height, no lift
  dcb_ResetWorld();
}

}  // namespace

namespace {

// The record holds x, y and z as little-endian 32-bit words at bytes 0, 4 and 8; the casts keep
// the bit pattern of negative values.
void setPoint(ModelRec12* r, int32_t x, int32_t y, int32_t z) {
  wr_u32le(r->raw, uint32_t(x));
  wr_u32le(r->raw + 4, uint32_t(y));
  wr_u32le(r->raw + 8, uint32_t(z));
}

TEST_F(GameFrameWorld, SnappingTakesTheNearestModelPointWithinSixteen) {
  math_InitSinTable();
  ModelRec12 points[3];
  setPoint(&points[0], 3 << 16, 0, 0);         // 3.0 from the decoration's origin
  setPoint(&points[1], 1 << 16, 0, 0);         // nearer to the object
  setPoint(&points[2], 0x7fff0000, 0, 0);      // far: its difference needs 64 bits
  SubModelHeader sub{};
  // The count has to match the array, as it is the only length stored with the pointer.
  sub.rec12Count = 3;
  sub.rec12 = points;
  ModelEntry model{};
  model.subModels[0] = &sub;
  DCB* deco = dcb_At(DCB_DECORATIONS, 0);
  deco->itemIndex = 1;
  deco->model = &model;
  deco->x = 100 << 16;
  deco->y = 50 << 16;
  dcb_RaiseCount(DCB_DECORATIONS, 1);
  DCB* obj = dcb_At(DCB_ITEMS, 0);
  obj->itemIndex = 1;
  dcb_RaiseCount(DCB_ITEMS, 1);
  obj->x = (100 << 16) + (1 << 15);  // between the two near points, nearer to the second
  obj->y = 50 << 16;
  // In the world the near points lie at x = 103 and x = 101, which is 2.5 and 0.5 units from the
  // object at 100.5, so it moves to 101.
  game_SnapObject(obj);
  EXPECT_NEAR(obj->x, 101 << 16, 4);
  EXPECT_NEAR(obj->y, 50 << 16, 4);
  // Out of range of every point: it stays.
  obj->x = 130 << 16;
  // The closest point is now 27 units away, beyond the reach of sixteen, and x must stay exactly
  // as it was.
  game_SnapObject(obj);
  EXPECT_EQ(obj->x, 130 << 16);
  // The decoration points at a model on this function's stack, so it must be gone from the world
  // before the test returns.
  dcb_ResetWorld();
}

}  // namespace
