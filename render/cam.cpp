// The follow camera.
#include "render/cam.h"

#include "core/math.h"
#include "world/item.h"
#include "world/player.h"
#include "world/terrain.h"

namespace {

// Holds the single camera state and derives the view from it. cam_Follow picks the target and
// mode, cam_Smooth lets a smoothed copy trail the target, and cam_Update places the camera and
// aims it at that copy. Eye mode bypasses the smoothing and reads the target directly. Positions
// are 16.16 fixed point, and angles are 32-bit fractions of a turn that wrap.
CameraState g_cam;

// Widened before negating, so the lowest int32_t gives 2147483648 instead of overflowing.
int64_t Abs32(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

void ResetOrbit() {
  g_cam.orbitAngle = 0;
  g_cam.orbitPitch = CAM_ORBIT_PITCH_START;
  g_cam.distance = CAM_DISTANCE_START;
}

// The fly-by point: 4 units out to the side at 67.5 degrees from the
// target's heading, 8 ticks of motion ahead, 1.5 units above the ground.
void PlaceFlyBy(const DCB* t) {
  int32_t s, c;
  math_SinCosFast(t->heading + 0x30000000u, &s, &c);
  // Sine and cosine have 22 fraction bits, so 1.0 is 0x400000 and >> 4 gives 0x40000, 4 units in
  // 16.16.
  g_cam.flyByX = math_WrapAdd(math_WrapAdd(g_cam.smoothX, c >> 4), math_WrapMul(g_cam.deltaX, 8));
  g_cam.flyByY = math_WrapAdd(math_WrapAdd(g_cam.smoothY, s >> 4), math_WrapMul(g_cam.deltaY, 8));
  g_cam.flyByZ = math_WrapAdd(terr_GroundHeight(g_cam.flyByX, g_cam.flyByY), 0x18000);
}

// Chase camera at `angleZ` about the smoothed position; returns the aim z.
int32_t Chase(uint32_t angleZ, bool speedTerm) {
  PosAngles pa = {g_cam.smoothX, g_cam.smoothY, g_cam.smoothZ, angleZ, g_cam.orbitPitch, 0};
  Matrix34 m;
  mat_FromOrientation(&m, &pa);
  // In the camera's own frame: the chase distance behind and half a unit up.
  Point3 p = {math_WrapNeg(g_cam.distance), 0, 0x8000}, o;
  mat_TransformPoint(&m, &p, &o);
  int32_t floor = math_WrapAdd(terr_GroundHeight(o.x, o.y), 0x10000);
  int32_t aimZ = g_cam.smoothZ;
  if (speedTerm) {
    int64_t s = Abs32(g_cam.deltaX) + Abs32(g_cam.deltaY);
    // When the target is nearly still, the floor and aim sink. With s = 0, low is 0x8000: the
    // floor drops half a unit and the aim a quarter.
    if (s < 0x8000) {
      int32_t low = static_cast<int32_t>(0x8000 - s);
      floor = math_WrapSub(floor, low);
      aimZ = math_WrapSub(aimZ, low >> 1);
    }
  }
  if (o.z < floor) o.z = floor;
  g_cam.out.x = o.x, g_cam.out.y = o.y, g_cam.out.z = o.z;
  return aimZ;
}

}  // namespace

CameraState* cam_State() { return &g_cam; }

DCB* cam_Target() { return dcb_Deref(g_cam.target); }

void cam_Reset() {
  g_cam = CameraState{};
  ResetOrbit();
}

void cam_Follow(DCB* object, int32_t mode) {
  // The target changes even if the mode is then rejected. The smoothed copy jumps to the new
  // object so the view does not glide across the world.
  if (object != cam_Target()) {
    g_cam.target = dcb_Ref(object);
    ResetOrbit();
    if (object) {
      g_cam.smoothX = object->x, g_cam.smoothY = object->y, g_cam.smoothZ = object->z;
      g_cam.smoothHeading = object->heading;
    }
    g_cam.deltaX = g_cam.deltaY = g_cam.deltaZ = 0;
  }
  if (mode < CAM_EYE || mode > CAM_FLYBY) return;
  // Choosing fly-by again picks a fresh point, while repeating another mode keeps the orbit.
  if (mode == CAM_FLYBY) {
    g_cam.mode = CAM_FLYBY;
    if (DCB* t = cam_Target()) PlaceFlyBy(t);
  } else if (mode != g_cam.mode) {
    g_cam.mode = mode;
    ResetOrbit();
  }
}

void cam_Smooth() {
  DCB* t = cam_Target();
  if (!t) return;
  // At a steady speed the gap settles near 16 ticks of movement, as each step closes a sixteenth
  // of it.
  g_cam.deltaX = math_WrapSub(t->x, g_cam.smoothX);
  g_cam.deltaY = math_WrapSub(t->y, g_cam.smoothY);
  g_cam.deltaZ = math_WrapSub(t->z, g_cam.smoothZ);
  // Adding 8 rounds to nearest: a gap of 8 moves 1, a gap of 7 moves 0.
  g_cam.smoothX = math_WrapAdd(g_cam.smoothX, static_cast<int32_t>((static_cast<int64_t>(g_cam.deltaX) + 8) >> 4));
  g_cam.smoothY = math_WrapAdd(g_cam.smoothY, static_cast<int32_t>((static_cast<int64_t>(g_cam.deltaY) + 8) >> 4));
  g_cam.smoothZ = math_WrapAdd(g_cam.smoothZ, static_cast<int32_t>((static_cast<int64_t>(g_cam.deltaZ) + 8) >> 4));
  // Heading closes a thirty-second per step, so it turns more slowly than the position follows.
  int64_t dh = math_AngleDiff(t->heading, g_cam.smoothHeading);
  g_cam.smoothHeading += static_cast<uint32_t>(static_cast<int32_t>((dh + 16) >> 5));
}

void cam_Update() {
  DCB* t = cam_Target();
  if (!t) {
    g_cam.out = CameraOut{};
    return;
  }
  int32_t aimZ = g_cam.smoothZ;
  switch (g_cam.mode) {
    case CAM_EYE: {
      g_cam.out = {t->x, t->y, t->z, t->heading, t->pitch, t->roll};
      bool person = t->def && t->def->type == ITEM_TYPE_PERSON;
      g_cam.out.z = math_WrapAdd(g_cam.out.z, person ? player_EyeHeight() : 0x10000);
      return;
    }
    case CAM_CHASE:
      aimZ = Chase(g_cam.smoothHeading + g_cam.orbitAngle, true);
      break;
    case CAM_FIXED:
      aimZ = Chase(g_cam.orbitAngle, false);
      break;
    default: {
      g_cam.out.x = g_cam.flyByX, g_cam.out.y = g_cam.flyByY, g_cam.out.z = g_cam.flyByZ;
      int64_t m = Abs32(math_WrapSub(g_cam.smoothX, g_cam.flyByX)) +
                  Abs32(math_WrapSub(g_cam.smoothY, g_cam.flyByY)) +
                  Abs32(math_WrapSub(g_cam.smoothZ, g_cam.flyByZ));
      // Beyond 30 units, summed over the axes, a new point is chosen; out already holds the old
      // one, so it shows from the next update.
      if (m > 0x1e0000) PlaceFlyBy(t);
      break;
    }
  }
  // Aim at the target.
  int32_t dx = math_WrapSub(g_cam.smoothX, g_cam.out.x);
  int32_t dy = math_WrapSub(g_cam.smoothY, g_cam.out.y);
  // Aims half a unit above the aim height.
  int32_t dz = math_WrapAdd(math_WrapSub(aimZ, g_cam.out.z), 0x8000);
  g_cam.out.yaw = math_Atan2(dx, dy);
  int32_t s, c;
  math_SinCos(g_cam.out.yaw, &s, &c);
  // Projecting onto the yaw direction gives the horizontal distance without a square root: dx 3,
  // dy 4 gives 3 * 0.6 + 4 * 0.8 = 5.
  int32_t h = math_WrapAdd(math_MulQ22(dx, c), math_MulQ22(dy, s));
  g_cam.out.pitch = math_Atan2(h, dz);
  g_cam.out.roll = 0;
}
