// View set-up, projection and segment clipping.
#include "render/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Checks that view_Setup turns a ViewParams into the focal length, centre, clip rectangle, row
// tables, planes and camera matrix of a ViewRecord, and that projection and segment clipping then
// use that record correctly. Points are 16.16 fixed point in camera space, with x as depth, y to
// the left and z up. The fixtures fill the sine table and reset the record before the first
// view_Setup, and projection works only after a usable set-up. Expected numbers are mostly worked
// out by hand from the field of view and the pixel size.
constexpr int32_t kOne = 0x10000;

struct Buffers {
  std::vector<uint32_t> colour;
  std::vector<int32_t> depth;
  // The width is ignored: storage depends on the pitch, counted here in pixels. A Buffers must
  // outlive the use of a view set up on it, because the row tables point into these vectors.
  Buffers(int, int h, int pitchPixels) : colour(size_t(pitchPixels) * h), depth(size_t(pitchPixels) * h) {}
};

ViewParams Params(Buffers& b, int w, int h, int fov) {
  ViewParams p{};
  p.pixels = b.colour.data();
  p.depth = b.depth.data();
  p.width = w;
  p.rows = h;
  // The pitch is in bytes, four to a pixel. A test whose buffer is wider than the view has to
  // overwrite it.
  p.rowPitch = w * 4;
  // Both corners are inclusive, hence the minus one.
  p.clipX0 = 0, p.clipY0 = 0, p.clipX1 = w - 1, p.clipY1 = h - 1;
  p.fov = fov;
  return p;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSinTable();
    view_Reset(&v);
  }
  ViewRecord v;
};

TEST(ViewTan, TableIsPinnedBySum) {
  double sum = 0;
  for (int k = 0; k < 90; ++k) sum += view_TanTable()[k];
  // The comparison is exact, so the order of addition matters as well as the entries.
  EXPECT_EQ(sum, 0x1.0904253f6aedap+8);
  EXPECT_EQ(view_TanTable()[0], 0.0);
}

TEST_F(ViewTest, FocalCentreAndRebuildsOnlyOnChange) {
  Buffers b(640, 480, 640);
  ViewParams p = Params(b, 640, 480, 90);
  view_Setup(&v, &p);
  ASSERT_EQ(v.usable, 1);
  // Half the width over the tangent of half the angle: 320 / tan(45 degrees) = 320.
  EXPECT_EQ(v.focal, 320);
  EXPECT_EQ(v.centreX, 320);
  EXPECT_EQ(v.centreY, 240);
  EXPECT_EQ(v.centreX16, 320 * kOne);
  EXPECT_EQ(v.colourRows[479], b.colour.data() + 479 * 640);
  EXPECT_EQ(v.depthRows[1], b.depth.data() + 640);
  EXPECT_EQ(v.rowBuilds, 1u);
  EXPECT_EQ(v.focalBuilds, 1u);
  view_Setup(&v, &p);
  EXPECT_EQ(v.rowBuilds, 1u);
  EXPECT_EQ(v.focalBuilds, 1u);
  // Only the focal length depends on the angle, so the row tables must survive a zoom. Half of 22
  // is 11 degrees, and 320 / tan(11 degrees) is about 1646.
  p.fov = 22;  // zoom
  view_Setup(&v, &p);
  EXPECT_EQ(v.rowBuilds, 1u);
  EXPECT_EQ(v.focalBuilds, 2u);
  EXPECT_NEAR(v.focal, 2.57 * 640, 10);
}

TEST_F(ViewTest, PlanesAreQ22TermsOfTheHalfAngles) {
  Buffers b(640, 480, 640);
  ViewParams p = Params(b, 640, 480, 90);
  view_Setup(&v, &p);
  // Half angle 45 degrees (0.01745329 a degree): sin and cos about 0.7071067.
  EXPECT_NEAR(v.planes[VIEW_PLANE_LEFT][0], 2965820, 4);
  EXPECT_EQ(v.planes[VIEW_PLANE_LEFT][1], -v.planes[VIEW_PLANE_RIGHT][1]);
  EXPECT_EQ(v.planes[VIEW_PLANE_NEAR][0], MATH_ONE);
  EXPECT_EQ(v.planes[VIEW_PLANE_NEAR][3], 0x1000);
  // Vertical half angle atan(240 / 320): sin 0.6, cos 0.8.
  EXPECT_EQ(v.planes[VIEW_PLANE_TOP][0], 2516582);
  // Terms are scaled by 2^22 and truncated: 0.8 * 4194304 = 3355443.2. The top plane has a
  // negative z term, so the distance to it shrinks as a point rises.
  EXPECT_EQ(v.planes[VIEW_PLANE_TOP][2], -3355443);
  EXPECT_EQ(v.planes[VIEW_PLANE_BOTTOM][2], 3355443);
}

TEST_F(ViewTest, RefusesBadFieldsOfViewAndBuffers) {
  Buffers b(64, 48, 80);
  struct Case {
    const char* what;
    void (*edit)(ViewParams&);
  } cases[] = {
      {"fov 0", [](ViewParams& p) { p.fov = 0; }},
      {"fov 179", [](ViewParams& p) { p.fov = 179; }},
      {"fov -5", [](ViewParams& p) { p.fov = -5; }},
      {"rows 0", [](ViewParams& p) { p.rows = 0; }},
      {"rows above the tables", [](ViewParams& p) { p.rows = VIEW_MAX_ROWS + 1; }},
      {"pitch below a row", [](ViewParams& p) { p.rowPitch = p.width * 4 - 4; }},
      {"no colour buffer", [](ViewParams& p) { p.pixels = nullptr; }},
      {"rectangle outside", [](ViewParams& p) { p.clipX0 = 100, p.clipX1 = 200; }},
      {"empty rectangle", [](ViewParams& p) { p.clipY0 = 10, p.clipY1 = 9; }},
  };
  for (const Case& c : cases) {
    // Each case starts from an accepted view in the same record, so a final usable of 0 must come
    // from the edit and cannot be left over from the case before.
    ViewParams p = Params(b, 64, 48, 60);
    p.rowPitch = 80 * 4;
    view_Setup(&v, &p);
    ASSERT_EQ(v.usable, 1) << c.what;
    c.edit(p);
    view_Setup(&v, &p);
    EXPECT_EQ(v.usable, 0) << c.what;
  }
  // A focal length below 1: a one-pixel view at 178 degrees.
  ViewParams p = Params(b, 64, 48, 178);
  // Half a pixel over tan(89 degrees), about 57.3, is under 0.01.
  p.clipX1 = 0, p.clipY1 = 0;
  view_Setup(&v, &p);
  EXPECT_EQ(v.usable, 0);
  // A good view after a refused one is rebuilt.
  p = Params(b, 64, 48, 90);
  view_Setup(&v, &p);
  EXPECT_EQ(v.usable, 1);
  EXPECT_EQ(v.focal, 32);
}

TEST_F(ViewTest, RectangleIsClampedIntoTheBuffer) {
  Buffers b(100, 50, 100);
  ViewParams p = Params(b, 100, 50, 90);
  // This rectangle overlaps the buffer and is trimmed, unlike the one wholly outside, which is
  // refused.
  p.clipX0 = -20, p.clipY0 = -3, p.clipX1 = 500, p.clipY1 = 49;
  view_Setup(&v, &p);
  ASSERT_EQ(v.usable, 1);
  EXPECT_EQ(v.clipX0, 0);
  EXPECT_EQ(v.clipY0, 0);
  EXPECT_EQ(v.clipX1, 99);
  EXPECT_EQ(v.clipY1, 49);
  // Inclusive corners 0 and 99 give 99 - 0 + 1 = 100 columns.
  EXPECT_EQ(v.viewWidth, 100);
}

TEST_F(ViewTest, TallestModeFillsEveryRow) {
  Buffers b(1280, 960, 1280);
  ViewParams p = Params(b, 1280, 960, 90);
  view_Setup(&v, &p);
  ASSERT_EQ(v.usable, 1);
  EXPECT_EQ(v.colourRows[959], b.colour.data() + 959 * 1280);
  EXPECT_EQ(v.centreY, 480);
}

class ProjectTest : public ViewTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since it fills the sine table and resets the record that
    // view_Setup then writes.
    ViewTest::SetUp();
    p = Params(b, 640, 480, 90);
    view_Setup(&v, &p);
  }
  Buffers b{640, 480, 640};
  ViewParams p;
};

TEST_F(ProjectTest, ProjectionCases) {
  // At depth 10 the view reaches 10 units sideways and 10 * 240 / 320 = 7.5 units up or down, so
  // those points lie on a plane and their radius straddles it. At y = 20 the distance past the
  // left plane is about 7.07, more than the radius of 1, so the point is outside.
  struct Case {
    Point3 pt;
    int32_t radius;
    int32_t flags;
  } cases[] = {
      {{10 * kOne, 0, 0}, 0, 0},
      {{4081 * kOne, 0, 0}, 0, VIEW_OUTSIDE},
      {{-kOne, 0, 0}, 0, VIEW_OUTSIDE},
      {{kOne / 2, 0, 0}, kOne, VIEW_TOO_NEAR},
      {{10 * kOne, 20 * kOne, 0}, kOne, VIEW_OUTSIDE},          // far left
      {{10 * kOne, 10 * kOne, 0}, kOne, VIEW_CLIP_LEFT},        // on the left plane
      {{10 * kOne, -10 * kOne, 0}, kOne, VIEW_CLIP_RIGHT},
      {{10 * kOne, 10 * kOne, 7 * kOne + kOne / 2}, kOne, VIEW_CLIP_LEFT | VIEW_CLIP_TOP},
      {{10 * kOne, 0, -7 * kOne - kOne / 2}, kOne, VIEW_CLIP_BOTTOM},
      {{kOne / 8, 0, 0}, kOne / 16, VIEW_CLIP_NEAR},
  };
  for (const Case& c : cases) {
    // Projection overwrites its argument, so a copy keeps the original for comparison.
    Point3 pt = c.pt;
    EXPECT_EQ(view_ProjectPoint(&v, &pt, c.radius), c.flags) << c.pt.x << " " << c.pt.y << " " << c.pt.z;
    EXPECT_EQ(v.lastFlags, c.flags);
    if (c.flags == VIEW_OUTSIDE || c.flags == VIEW_TOO_NEAR) {
      EXPECT_EQ(pt.x, c.pt.x);
      EXPECT_EQ(pt.y, c.pt.y);
    }
  }
  Point3 a = {10 * kOne, 0, 0};
  view_ProjectPoint(&v, &a, 0);
  EXPECT_EQ(a.x, 320 * kOne);
  EXPECT_EQ(a.y, 240 * kOne);
  // The depth stays in z after x and y become screen positions.
  EXPECT_EQ(a.z, 10 * kOne);
  Point3 n = {kOne / 2, 0, 0};
  view_ProjectPoint(&v, &n, kOne);
  EXPECT_EQ(v.lastRadius, 0x4000000);
  // One unit left at depth 10 lands 32 pixels left of centre; radius 1 unit
  // is 32 pixels.
  Point3 l = {10 * kOne, kOne, kOne};
  view_ProjectPoint(&v, &l, kOne);
  // s = (2^32 / 655360) * 320 = 6553 * 320, truncated.
  EXPECT_EQ(l.x, 320 * kOne - 6553 * 320);
  EXPECT_EQ(l.y, 240 * kOne - 6553 * 320);
  EXPECT_EQ(v.lastRadius, 6553 * 320);
}

TEST_F(ProjectTest, LongFocalLengthsSaturateInsteadOfWrapping) {
  p.fov = 1;
  view_Setup(&v, &p);
  ASSERT_EQ(v.usable, 1);
  EXPECT_EQ(v.focal, 18333);
  // Near the near plane the scale (2^32 / depth) * focal passes 32 bits and
  // the screen offset passes 31: both saturate.
  Point3 pt = {0x2000, 0x2000, 0};
  // The point is about 0.123 units past the left plane, just under its radius of 0.125, so it is
  // clipped and not outside.
  int32_t f = view_ProjectPoint(&v, &pt, 0x2000);
  EXPECT_EQ(f, VIEW_CLIP_NEAR | VIEW_CLIP_LEFT | VIEW_CLIP_TOP | VIEW_CLIP_BOTTOM);
  EXPECT_EQ(pt.x, -VIEW_SCREEN_GUARD);
  EXPECT_EQ(pt.y, v.centreY16);
  const int64_t scale = (int64_t{1} << 32) / 0x2000 * 18333;
  EXPECT_GT(scale, int64_t{1} << 32);
  // The radius comes from the full 64-bit scale: 524288 * 18333 / 8 = 1201471488, which still fits
  // in 31 bits.
  EXPECT_EQ(v.lastRadius, (scale * 0x2000) >> 16);
  pt = {0x2000, -0x2000, -0x2000};
  view_ProjectPoint(&v, &pt, 0x2000);
  EXPECT_EQ(pt.x, VIEW_SCREEN_GUARD);
  EXPECT_EQ(pt.y, VIEW_SCREEN_GUARD);
}

TEST_F(ProjectTest, SegmentClipping) {
  Point3 a = {-kOne, 0, 0}, b = {-2 * kOne, 0, 0};
  EXPECT_EQ(view_ClipSegment(&v, &a, &b), 0);
  a = {-kOne, 0, 0}, b = {10 * kOne, 0, 0};
  EXPECT_EQ(view_ClipSegment(&v, &a, &b), 1);
  EXPECT_EQ(b.x, 10 * kOne);
  // The end behind the camera is moved along the segment to the near plane at 0x1000, a sixteenth
  // of a unit, while the visible end stays put.
  EXPECT_NEAR(a.x, 0x1000, 16);
  EXPECT_GE(a.x, 0x1000 - 16);
  // Crossing the left plane moves the outside end onto it.
  a = {10 * kOne, 30 * kOne, 0}, b = {10 * kOne, 0, 0};
  EXPECT_EQ(view_ClipSegment(&v, &a, &b), 1);
  EXPECT_NEAR(a.y, 10 * kOne, 64);  // the plane terms are truncated Q22
  // Wholly left.
  a = {10 * kOne, 30 * kOne, 0}, b = {10 * kOne, 20 * kOne, 0};
  EXPECT_EQ(view_ClipSegment(&v, &a, &b), 0);
}

TEST(ViewLerp, MovesByTheFraction) {
  Point3 p = {0, 0, 0}, q = {4 * kOne, -8 * kOne, 100};
  // Distances of -1 and 3 put the crossing 1 / (1 + 3) of the way along, so p moves a quarter of
  // the way to q.
  view_LerpToPlane(&p, &q, -1, 3);
  EXPECT_EQ(p.x, kOne);
  EXPECT_EQ(p.y, -2 * kOne);
  EXPECT_EQ(p.z, 25);
  Point3 r = {0, 0, 0};
  view_LerpToPlane(&r, &q, 0, 0);  // no distances: lands on q
  EXPECT_EQ(r.x, q.x);
}

TEST_F(ViewTest, CameraMatrixTakesWorldToCameraSpace) {
  Buffers b(64, 48, 64);
  ViewParams p = Params(b, 64, 48, 90);
  p.x = 100 * kOne, p.y = 50 * kOne, p.z = 2 * kOne;
  p.yaw = ANGLE_QUARTER;  // looking along +y
  view_Setup(&v, &p);
  Point3 w = {100 * kOne, 60 * kOne, 2 * kOne}, c;
  mat_TransformPoint(&v.camera, &w, &c);
  EXPECT_NEAR(c.x, 10 * kOne, 8);
  EXPECT_NEAR(c.y, 0, 8);
  // Facing +y, the left hand points along -x, so ten units that way becomes +10 in camera y.
  Point3 left = {90 * kOne, 50 * kOne, 2 * kOne};
  mat_TransformPoint(&v.camera, &left, &c);
  EXPECT_NEAR(c.y, 10 * kOne, 8);
  p.pitch = ANGLE_QUARTER;  // pitched: z up becomes depth or height by sign
  view_Setup(&v, &p);
  Point3 up = {100 * kOne, 50 * kOne, 12 * kOne};
  mat_TransformPoint(&v.camera, &up, &c);
  // Only the size is checked, so the test does not fix which way a positive pitch tilts.
  EXPECT_NEAR(std::abs(c.x), 10 * kOne, 8);
}

}  // namespace
