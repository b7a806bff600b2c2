// The follow camera.
#include "render/cam.h"

#include <gtest/gtest.h>

#include "core/math.h"
#include "world/item.h"
#include "world/player.h"
#include "world/terrain.h"

namespace {

// Drives the follow camera with two hand-placed objects, a person and a crate, and reads the
// camera state after each step. cam_Follow chooses the target and mode, cam_Smooth moves the
// smoothed position and heading toward the target and records the gap, and cam_Update turns that
// state into the output position and angles. Several tests write fields such as deltaX or smoothX
// directly, to reach a case without running many ticks. Lengths are 16.16 fixed point, so kOne is
// one unit.
constexpr int32_t kOne = 0x10000;

class CamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSinTable();
    dcb_ResetWorld();
    cam_Reset();
    person.type = ITEM_TYPE_PERSON;
    crate.type = ITEM_TYPE_OBJECT;
    a = Place(0, &person, 100 * kOne, 200 * kOne, 3 * kOne);
    b = Place(1, &crate, 150 * kOne, 220 * kOne, 0);
  }
  // The index and serial follow the slot, so the two objects differ in both. The count is raised
  // to slot + 1 so that the table's used range covers the slot.
  DCB* Place(int slot, ItemDef* def, int32_t x, int32_t y, int32_t z) {
    DCB* d = dcb_At(DCB_ORGANICS, slot);
    d->itemIndex = slot + 1;
    d->def = def;
    d->serial = 77 + slot;
    d->x = x, d->y = y, d->z = z;
    d->heading = 0x12345678u;
    d->pitch = 0x1000;
    d->roll = 0x2000;
    dcb_RaiseCount(DCB_ORGANICS, slot + 1);
    return d;
  }
  ItemDef person{}, crate{};
  DCB* a = nullptr;
  DCB* b = nullptr;
};

TEST_F(CamTest, EyeModePutsTheCameraAtTheEye) {
  cam_Follow(a, CAM_EYE);
  cam_Update();
  const CameraOut& o = cam_State()->out;
  EXPECT_EQ(o.x, a->x);
  EXPECT_EQ(o.y, a->y);
  EXPECT_EQ(o.z, a->z + player_EyeHeight());
  EXPECT_EQ(o.yaw, a->heading);
  EXPECT_EQ(o.pitch, a->pitch);
  EXPECT_EQ(o.roll, a->roll);
  cam_Follow(b, CAM_EYE);
  cam_Update();
  EXPECT_EQ(cam_State()->out.z, b->z + kOne);  // not a person: one unit
}

TEST_F(CamTest, FollowingTheSameObjectKeepsTheSmoothedState) {
  cam_Follow(a, CAM_CHASE);
  a->x += 16 * kOne;
  cam_Smooth();
  int32_t sx = cam_State()->smoothX;
  // One step closes a sixteenth of the gap: (16 units + 8) >> 4 is exactly one unit.
  EXPECT_EQ(sx, 100 * kOne + kOne);
  cam_Follow(a, CAM_CHASE);
  EXPECT_EQ(cam_State()->smoothX, sx);
  EXPECT_EQ(cam_State()->deltaX, 16 * kOne);
  cam_Follow(b, CAM_CHASE);
  EXPECT_EQ(cam_State()->smoothX, b->x);
  EXPECT_EQ(cam_State()->deltaX, 0);
}

TEST_F(CamTest, ModeChangesResetTheOrbitOnlyForANewMode) {
  cam_Follow(a, CAM_CHASE);
  // Marker values that a reset would overwrite, so finding the distance unchanged shows that
  // repeating the mode did not reset it.
  cam_State()->distance = 10 * kOne;
  cam_State()->orbitAngle = 0x100;
  cam_Follow(a, CAM_CHASE);
  EXPECT_EQ(cam_State()->distance, 10 * kOne);
  cam_Follow(a, CAM_FIXED);
  EXPECT_EQ(cam_State()->distance, CAM_DISTANCE_START);
  EXPECT_EQ(cam_State()->orbitAngle, 0u);
  EXPECT_EQ(cam_State()->orbitPitch, CAM_ORBIT_PITCH_START);
  cam_Follow(a, 7);  // no such mode
  EXPECT_EQ(cam_State()->mode, CAM_FIXED);
}

TEST_F(CamTest, SmoothingClosesAFixedShareOfTheGap) {
  cam_Follow(a, CAM_CHASE);
  a->x -= 17;
  a->heading += 64;
  cam_Smooth();
  // Half the divisor is added before the shift, which rounds to nearest: -17 gives -9 >> 4 = -1,
  // and the heading gap of 64 gives 80 >> 5 = 2.
  EXPECT_EQ(cam_State()->smoothX, 100 * kOne + ((-17 + 8) >> 4));
  EXPECT_EQ(cam_State()->smoothHeading, 0x12345678u + ((64 + 16) >> 5));
  // The heading gap is taken the short way round.
  a->heading = cam_State()->smoothHeading - 0x100;
  cam_Smooth();
  // a->heading + 0x100 is the smoothed heading before this step. The signed gap gives -240 >> 5 =
  // -8, a small turn back instead of almost a whole turn forward.
  EXPECT_EQ(cam_State()->smoothHeading, a->heading + 0x100 + ((-0x100 + 16) >> 5));
}

TEST_F(CamTest, StandingTargetLowersFloorAndAim) {
  // No terrain: the ground is 0, the floor 1 unit. Point the chase camera
  // down so it would go below the floor.
  a->z = 0;
  cam_Follow(a, CAM_CHASE);
  cam_State()->orbitPitch = 0x30000000u;  // looking steeply down: the camera dips
  cam_Update();
  int32_t standing = cam_State()->out.z;
  uint32_t standingPitch = cam_State()->out.pitch;
  // cam_Follow left deltaX at zero, which counts as standing, so the floor drops from one unit to
  // half a unit above the ground.
  EXPECT_EQ(standing, kOne - 0x8000 + (terr_GroundHeight(cam_State()->out.x, cam_State()->out.y)));
  cam_State()->deltaX = 0x8000;  // half a unit a tick
  cam_Update();
  EXPECT_EQ(cam_State()->out.z, kOne + terr_GroundHeight(cam_State()->out.x, cam_State()->out.y));
  EXPECT_NE(cam_State()->out.pitch, standingPitch);
  EXPECT_EQ(cam_State()->out.roll, 0u);
}

TEST_F(CamTest, ChaseSitsBehindAndAimsAtTheTarget) {
  a->heading = 0;
  cam_Follow(a, CAM_CHASE);
  cam_State()->smoothHeading = 0;
  // A moving target keeps the standing adjustment of floor and aim out of this test.
  cam_State()->deltaX = 0x8000;
  cam_Update();
  const CameraOut& o = cam_State()->out;
  EXPECT_LT(o.x, a->x);  // behind along -x
  EXPECT_NEAR(o.x, a->x - 3 * kOne, kOne / 8);
  // The cast makes a yaw just under zero a small negative number; unsigned, it would look almost a
  // full turn away.
  EXPECT_NEAR(static_cast<int32_t>(o.yaw), 0, 0x100000);
}

TEST_F(CamTest, FlyByStaysUntilTheTargetIsThirtyUnitsAway) {
  cam_Follow(a, CAM_FLYBY);
  // The point is read before any update because cam_Follow already picks it.
  int32_t fx = cam_State()->flyByX, fy = cam_State()->flyByY;
  cam_Update();
  EXPECT_EQ(cam_State()->out.x, fx);
  EXPECT_EQ(cam_State()->out.y, fy);
  EXPECT_EQ(cam_State()->out.z, terr_GroundHeight(fx, fy) + 0x18000);
  // Move the smoothed target 20 units: the point stays.
  cam_State()->smoothX += 20 * kOne;
  cam_Update();
  EXPECT_EQ(cam_State()->flyByX, fx);
  // 40 units: this frame still uses the old point, the next one the new.
  cam_State()->smoothX += 20 * kOne;
  // The output is written before the distance check replaces the point, so the new one shows a
  // frame later.
  cam_Update();
  EXPECT_EQ(cam_State()->out.x, fx);
  EXPECT_NE(cam_State()->flyByX, fx);
  int32_t nx = cam_State()->flyByX;
  cam_Update();
  EXPECT_EQ(cam_State()->out.x, nx);
}

TEST_F(CamTest, NoTargetOrAFreedTargetGivesTheOrigin) {
  cam_Update();
  EXPECT_EQ(cam_State()->out.x, 0);
  EXPECT_EQ(cam_State()->out.yaw, 0u);
  cam_Follow(a, CAM_EYE);
  cam_Update();
  EXPECT_NE(cam_State()->out.x, 0);
  // The camera was following this object when its slot was freed, so cam_Target has to notice that
  // and give null.
  dcb_Free(a);
  EXPECT_EQ(cam_Target(), nullptr);
  cam_Smooth();
  cam_Update();
  EXPECT_EQ(cam_State()->out.x, 0);
  EXPECT_EQ(cam_State()->out.z, 0);
}

}  // namespace
