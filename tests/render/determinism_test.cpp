// Drawing and the per-frame camera never change the world or the game's
// random generator.
#include <gtest/gtest.h>

#include "core/math.h"
#include "render/cam.h"
#include "render/rast.h"
#include "render/scan.h"
#include "render/view.h"
#include "tests/render/render_fixture.h"
#include "tools/kit/scene.h"
#include "world/hash.h"
#include "world/item.h"

using namespace rtest;

namespace {

// Records the random seed and a hash of the world, then runs forty frames of camera and drawing
// work and renders every kit scene, and expects both values unchanged. Each frame smooths and
// updates the camera, feeds its output to a view, and draws through both the direct polygon path
// and the span path.
TEST(RenderDeterminism, DrawingAndCameraLeaveWorldAndRandomUnchanged) {
  math_InitSinTable();
  dcb_ResetWorld();
  cam_Reset();
  // Static because the world table still points at these after the test returns.
  static ItemDef person{}, crate{};
  person.type = ITEM_TYPE_PERSON;
  crate.type = ITEM_TYPE_OBJECT;
  for (int i = 0; i < 3; ++i) {
    DCB* d = dcb_At(DCB_ORGANICS, i);
    d->itemIndex = i + 1;
    d->def = i ? &crate : &person;
    d->serial = 10 + i;
    d->x = (100 + 7 * i) << 16, d->y = (50 - 3 * i) << 16, d->z = i << 16;
    d->heading = 0x10000000u * i;
    dcb_RaiseCount(DCB_ORGANICS, i + 1);
  }
  math_SetSeed(0x1234567u);
  // Moves the generator past its starting seed, so code that merely set that seed again would also
  // be caught.
  for (int i = 0; i < 5; ++i) math_Rand();
  const uint32_t seed = math_GetSeed();
  const uint64_t hash = hash_World();
  DCB* target = dcb_At(DCB_ORGANICS, 0);
  // The tick-side calls change only the camera.
  cam_Follow(target, CAM_CHASE);
  for (int frame = 0; frame < 40; ++frame) {
    // Each of the four camera modes gets ten frames.
    if (frame == 10) cam_Follow(target, CAM_FLYBY);
    if (frame == 20) cam_Follow(target, CAM_EYE);
    if (frame == 30) cam_Follow(target, CAM_FIXED);
    cam_Smooth();
    cam_Update();
    Frame f(64, 48, 0, 0, 63, 47);
    const CameraOut& o = cam_State()->out;
    ViewParams p{};
    p.x = o.x, p.y = o.y, p.z = o.z, p.yaw = o.yaw, p.pitch = o.pitch, p.roll = o.roll;
    p.pixels = f.colour.data(), p.depth = f.depth.data(), p.width = 64, p.rows = 48, p.rowPitch = f.pitchPixels * 4;
    p.clipX1 = 63, p.clipY1 = 47, p.fov = 90;
    view_Setup(&f.view, &p);
    rast_SetTarget(&f.view, 0x10000, 0, 0, 0);
    scan_BeginScene(&f.view, 0x10000, 0, 0, 0);
    Mat m(0x00FFFFFF, 128, 3, 3);
    PolyVertex a[3] = {Vtx(1.1, 1.2), Vtx(2.3, 40.1), Vtx(50.7, 3.3)};
    // A separate copy, so nothing the first draw does to its vertices can reach the span path.
    PolyVertex b[3] = {Vtx(1.1, 1.2), Vtx(2.3, 40.1), Vtx(50.7, 3.3)};
    rast_DrawPolygon(0x40 | (frame & 1 ? 0x800 : 0), a, &m.m, 0);
    scan_AddPolygon(0x40, b, &m.m);
    // Spans are collected first, then sorted, and only then drawn.
    scan_SortSpans();
    scan_DrawSpans();
  }
  std::vector<uint32_t> rgb;
  for (const KitScene& s : kit_Scenes()) ASSERT_TRUE(kit_RenderScene(s.name, 80, 60, &rgb));
  EXPECT_EQ(math_GetSeed(), seed);
  EXPECT_EQ(hash_World(), hash);
}

}  // namespace
