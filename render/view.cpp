// View set-up, projection and segment clipping.
#include "render/view.h"

#include <cmath>
#include <cstring>

namespace {

// Turns a caller's view parameters into one cached record, then projects points and clips segments
// with it. view_Setup writes the row pointers, focal length, planes, sines and camera matrix;
// view_ProjectPoint and view_ClipSegment read the planes back, so an accepted set-up has to come
// first. Both measure distances through PlaneDistance and expect points already in camera space.
// The record also remembers what it was built from, which is how view_Setup decides what to
// rebuild.
ViewRecord g_view;

// tan(k * 0.01745329), k = 0..89 (generated once; the test pins the sum).
const double kTan[90] = {
    0x0.0p+0, 0x1.1dfbd68c26fc6p-6, 0x1.1e1226a7dc7fbp-5,
    0x1.ad531030957adp-5, 0x1.1e6b90ee82cdap-4, 0x1.665a7fe15c316p-4,
    0x1.ae81c337b3a41p-4, 0x1.f6ececca0c426p-4, 0x1.1fd3dcc40944ep-3,
    0x1.445f0c9c4db7dp-3, 0x1.691e1b3f989bdp-3, 0x1.8e173f997233dp-3,
    0x1.b350d6896cee4p-3, 0x1.d8d16772f935bp-3, 0x1.fe9fa909f7f5cp-3,
    0x1.12614331eabfep-2, 0x1.25a0922ad2411p-2, 0x1.391173943be6cp-2,
    0x1.4cb7bc570e64ap-2, 0x1.60976760adb77p-2, 0x1.74b4991f03d22p-2,
    0x1.8913a33f3fea5p-2, 0x1.9db908b6d9c50p-2, 0x1.b2a9821f40a12p-2,
    0x1.c7ea026d965f1p-2, 0x1.dd7fbc10f3f22p-2, 0x1.f3702682f9735p-2,
    0x1.04e0822bf05dcp-1, 0x1.103c34ee7a6a7p-1, 0x1.1bce622b1ddc6p-1,
    0x1.279a70f72aa5dp-1, 0x1.33a3fd370f70dp-1, 0x1.3feedc6a4e5e0p-1,
    0x1.4c7f22f58a563p-1, 0x1.595929fa9ddccp-1, 0x1.668195d0fae38p-1,
    0x1.73fd5d33445fep-1, 0x1.81d1d13a38d6fp-1, 0x1.9004a640b75b1p-1,
    0x1.9e9bfdd101db1p-1, 0x1.ad9e71c081a80p-1, 0x1.bd1320a56697dp-1,
    0x1.cd01bbd8b0792p-1, 0x1.dd72973fcbc7ap-1, 0x1.ee6ebb2332894p-1,
    0x1.fffff863d8cdfp-1, 0x1.09187fb804802p+0, 0x1.1286bd3526afdp+0,
    0x1.1c5115856ba16p+0, 0x1.267e866f39443p+0, 0x1.3116be5357579p+0,
    0x1.3c2232e3842d3p+0, 0x1.47aa3b6e40588p+0, 0x1.53b92f6d62bcbp+0,
    0x1.605a8a2b97e1ep+0, 0x1.6d9b14856be41p+0, 0x1.7b891607d05b2p+0,
    0x1.8a348efc1b040p+0, 0x1.99af7d5578941p+0, 0x1.aa0e2ef4d5a22p+0,
    0x1.bb67a45ffb4bep+0, 0x1.cdd607e4670f4p+0, 0x1.e1773e40d4a75p+0,
    0x1.f66d9773afd21p+0, 0x1.0670542af784ap+1, 0x1.127f2c3766d9bp+1,
    0x1.1f7e199dd6f82p+1, 0x1.2d8c88b9d7877p+1, 0x1.3ccf9b22d082cp+1,
    0x1.4d73839c9211ep+1, 0x1.5fad4a693e2b0p+1, 0x1.73bd20714305ep+1,
    0x1.89f178cd8a258p+1, 0x1.a2ab3a63d2c9fp+1, 0x1.be63841d27a3ep+1,
    0x1.ddb3bf97ec9ebp+1, 0x1.00b094c9a1191p+2, 0x1.1536d680a3420p+2,
    0x1.2d1895d0ab001p+2, 0x1.4940488dac433p+2, 0x1.6af62bfad0d6bp+2,
    0x1.94145e3fbad0dp+2, 0x1.c7620af1322bap+2, 0x1.049e5eddf4c78p+3,
    0x1.307583d0c3448p+3, 0x1.6dc2c1e95d3b2p+3, 0x1.c99eb170f2149p+3,
    0x1.314c020e27c42p+4, 0x1.ca2d5902c4538p+4, 0x1.ca50555c8ddf4p+5,
};

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The comparison happens at full width before narrowing, so a huge value ends at the limit instead
// of wrapping to the other sign.
int32_t Sat32(__int128 v, int64_t lo, int64_t hi) {
  if (v < lo) return static_cast<int32_t>(lo);
  if (v > hi) return static_cast<int32_t>(hi);
  return static_cast<int32_t>(v);
}

// value * 2^22 truncated toward zero.
int32_t Q22Term(double value) { return static_cast<int32_t>(std::trunc(value * 4194304.0)); }

// Signed distance of a camera-space point from plane i (16.16).
int64_t PlaneDistance(const ViewRecord* v, int i, const Point3* p) {
  // Measured straight from x because the sum below ignores a plane's fourth term, which is zero
  // for the side planes but not for this one.
  if (i == VIEW_PLANE_NEAR) return static_cast<int64_t>(p->x) - VIEW_NEAR;
  const int32_t* pl = v->planes[i];
  int64_t s = static_cast<int64_t>(p->x) * pl[0] + static_cast<int64_t>(p->y) * pl[1] +
              static_cast<int64_t>(p->z) * pl[2];
  // The shift rounds down, so a point a fraction outside gives -1, not 0, and counts as outside in
  // view_ClipSegment.
  return s >> 22;
}

// The fourth term is zero because the side planes pass through the camera, the origin of camera
// space.
void SetPlane(int32_t* pl, double a, double b, double c) {
  pl[0] = Q22Term(a);
  pl[1] = Q22Term(b);
  pl[2] = Q22Term(c);
  pl[3] = 0;
}

// Focal length and the four side planes. 0 when the field of view cannot
// make a view.
int BuildFocal(ViewRecord* v, int32_t viewWidth, int32_t viewHeight, int32_t fov) {
  if (fov < 1 || fov > 178) return 0;
  // The half angle is rounded up to a whole degree: 75 and 76 both use entry 38. The range check
  // above keeps the index within 1..89, so t is never zero.
  double t = kTan[(fov + 1) >> 1];
  // Half the width over the tangent, rounded to a whole pixel: 640 pixels at 90 degrees give 320.
  double focal = std::trunc(viewWidth * 0.5 / t + 0.5);
  // A narrow view with a wide angle fails here: 57 pixels at 178 degrees round down to 0. The
  // record's focal length is still untouched at this point.
  if (!(focal >= 1.0) || focal > 1e9) return 0;
  v->focal = static_cast<int32_t>(focal);
  // Sine and cosine of the half angle from its tangent.
  double ra = std::sqrt(1.0 + t * t);
  double sa = t / ra, ca = 1.0 / ra;
  // Vertical half angle b = atan(h / focal).
  double h = static_cast<double>((viewHeight + 1) >> 1);
  // Uses the rounded focal length, so the top and bottom planes agree with the scale
  // view_ProjectPoint applies.
  double f = static_cast<double>(v->focal);
  double rb = std::sqrt(h * h + f * f);
  double sb = h / rb, cb = f / rb;
  int32_t* near = v->planes[VIEW_PLANE_NEAR];
  near[0] = MATH_ONE, near[1] = 0, near[2] = 0, near[3] = VIEW_NEAR;
  // The normals point into the view, so inside is positive. For the left plane, x * sa - y * ca >=
  // 0 means y <= x * t, with y growing to the left.
  SetPlane(v->planes[VIEW_PLANE_LEFT], sa, -ca, 0.0);
  SetPlane(v->planes[VIEW_PLANE_RIGHT], sa, ca, 0.0);
  SetPlane(v->planes[VIEW_PLANE_TOP], sb, 0.0, -cb);
  SetPlane(v->planes[VIEW_PLANE_BOTTOM], sb, 0.0, cb);
  return 1;
}

}  // namespace

const double* view_TanTable() { return kTan; }

ViewRecord* view_Main() { return &g_view; }

void view_Reset(ViewRecord* view) { std::memset(view, 0, sizeof *view); }

// Compares the parameters with the record's old contents, so a new record must be zeroed
// (view_Reset) before its first set-up.
void view_Setup(ViewRecord* v, const ViewParams* p) {
  v->usable = 0;
  // The buffer: rows within the row tables, a pitch that holds a row, and
  // offsets of every cell within 32 bits.
  bool buffer = p->pixels && p->depth && p->width > 0 && p->rows > 0 && p->rows <= VIEW_MAX_ROWS &&
                static_cast<int64_t>(p->rowPitch) >= static_cast<int64_t>(p->width) * 4 &&
                static_cast<int64_t>(p->rowPitch) * p->rows <= 0x7FFFFFFF;
  // 1. Row tables.
  if (buffer) {
    if (p->pixels != v->pixels || p->rows != v->rows || p->rowPitch != v->rowPitch || p->depth != v->depth) {
      int32_t step = p->rowPitch >> 2;
      for (int r = 0; r < VIEW_MAX_ROWS; ++r) {
        // Both buffers share one step in cells. Entries past the last row become null, so no
        // pointer from a taller earlier buffer survives.
        v->colourRows[r] = r < p->rows ? p->pixels + static_cast<int64_t>(r) * step : nullptr;
        v->depthRows[r] = r < p->rows ? p->depth + static_cast<int64_t>(r) * step : nullptr;
      }
      v->rowBuilds++;
    }
    v->pixels = p->pixels;
    v->depth = p->depth;
    v->rows = p->rows;
    v->rowPitch = p->rowPitch;
    v->pitchPixels = p->rowPitch >> 2;
  } else {
    // Drops the old pointers on a refused buffer. The null pixels also make the next good buffer
    // differ, which forces the row tables to be rebuilt.
    std::memset(v->colourRows, 0, sizeof v->colourRows);
    std::memset(v->depthRows, 0, sizeof v->depthRows);
    v->pixels = nullptr;
    v->depth = nullptr;
    v->rows = v->rowPitch = v->pitchPixels = 0;
  }
  v->width = p->width;
  // The rectangle, clamped into the buffer.
  int32_t x0 = p->clipX0, y0 = p->clipY0, x1 = p->clipX1, y1 = p->clipY1;
  if (buffer) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > p->width - 1) x1 = p->width - 1;
    if (y1 > p->rows - 1) y1 = p->rows - 1;
  }
  bool rect = buffer && x0 <= x1 && y0 <= y1;
  // An empty rectangle is stored as 0..-1, so its width and height come out as 0 and inclusive
  // loops over it run no times.
  if (!rect) x0 = y0 = 0, x1 = y1 = -1;
  int32_t viewWidth = x1 - x0 + 1, viewHeight = y1 - y0 + 1;
  // 2. Focal length and planes.
  bool lens = true;
  // The focal test retries after an earlier failure even when size and angle are unchanged. When
  // nothing here differs, lens stays true because the stored focal length was already accepted.
  if (viewWidth != v->viewWidth || viewHeight != v->viewHeight || p->fov != v->fov || v->focal < 1) {
    lens = rect && BuildFocal(v, viewWidth, viewHeight, p->fov);
    if (lens) {
      v->focalBuilds++;
      v->fov = p->fov;
    } else {
      v->focal = 0;
      v->fov = 0;
      std::memset(v->planes, 0, sizeof v->planes);
    }
  }
  // 3. Sizes, centre and copies.
  v->clipX0 = x0, v->clipY0 = y0, v->clipX1 = x1, v->clipY1 = y1;
  v->viewWidth = viewWidth;
  v->viewHeight = viewHeight;
  v->centreX = x0 + (viewWidth >> 1);
  v->centreY = y0 + (viewHeight >> 1);
  v->centreX16 = math_WrapShl(v->centreX, 16);
  v->centreY16 = math_WrapShl(v->centreY, 16);
  v->x = p->x, v->y = p->y, v->z = p->z;
  v->yaw = p->yaw, v->pitch = p->pitch, v->roll = p->roll;
  // 4. Sines and cosines.
  math_SinCos(p->yaw, &v->sinYaw, &v->cosYaw);
  math_SinCos(p->pitch, &v->sinPitch, &v->cosPitch);
  math_SinCos(p->roll, &v->sinRoll, &v->cosRoll);
  // 5. camera = Rx(-roll) Ry(-pitch) Rz(-yaw) T(-position).
  Matrix34 rx, ry, rz, t, m;
  // Negating only the sine turns the rotation the other way, since the cosine is the same for both
  // signs.
  mat_Rotation(&rx, MAT_AXIS_X, v->cosRoll, math_WrapNeg(v->sinRoll));
  mat_Rotation(&ry, MAT_AXIS_Y, v->cosPitch, math_WrapNeg(v->sinPitch));
  mat_Rotation(&rz, MAT_AXIS_Z, v->cosYaw, math_WrapNeg(v->sinYaw));
  mat_Translation(&t, math_WrapNeg(p->x), math_WrapNeg(p->y), math_WrapNeg(p->z));
  // The product is built from the right, so a point is first moved by the camera position, then
  // turned by yaw, pitch and roll.
  mat_Multiply(&rz, &t, &m);
  mat_Multiply(&ry, &m, &m);
  mat_Multiply(&rx, &m, &v->camera);
  v->lastFlags = VIEW_OUTSIDE;
  v->lastRadius = 0;
  v->usable = rect && lens ? 1 : 0;
}

int32_t view_ProjectPoint(ViewRecord* v, Point3* pt, int32_t radius) {
  // Set first so that each early return for a point outside leaves it behind. lastRadius is not
  // touched on those paths and still holds an earlier point's value.
  v->lastFlags = VIEW_OUTSIDE;
  int64_t r = radius;
  int64_t x = pt->x;
  // Near plane, and the far limit of 4080 units.
  int64_t d = x - VIEW_NEAR;
  if (d < -r) return VIEW_OUTSIDE;
  int32_t flags = d <= r ? VIEW_CLIP_NEAR : 0;
  // Tests the far edge of the sphere, so one that merely reaches past the limit is dropped too.
  if (d + r > 0xff00000) return VIEW_OUTSIDE;
  static const int32_t kFlag[5] = {0, VIEW_CLIP_LEFT, VIEW_CLIP_RIGHT, VIEW_CLIP_TOP, VIEW_CLIP_BOTTOM};
  for (int i = VIEW_PLANE_LEFT; i <= VIEW_PLANE_BOTTOM; ++i) {
    d = PlaneDistance(v, i, pt);
    if (d < -r) return VIEW_OUTSIDE;
    if (d <= r) flags |= kFlag[i];
  }
  // Comes after the side planes, so a close object wholly off to one side is still reported as
  // outside. The radius stored here is 1024 pixels.
  if (x < r) {
    v->lastRadius = 0x4000000;
    v->lastFlags = VIEW_TOO_NEAR;
    return VIEW_TOO_NEAR;
  }
  // x > 0 here: x >= r and x >= 0x1000 - r.
  int64_t s = (static_cast<int64_t>(1) << 32) / x * v->focal;
  v->lastFlags = flags;
  // s is focal / depth in 16.16. With focal 320 and depth 10 units, s is 2096960, so a radius of
  // one unit gives just under 32 pixels. The product is 128 bits wide because s grows very large
  // at small depths.
  v->lastRadius = Sat32((static_cast<__int128>(s) * r) >> 16, INT32_MIN, INT32_MAX);
  // Subtracted because camera y grows to the left and z upwards, while screen x grows to the right
  // and y downwards.
  __int128 sx = static_cast<__int128>(v->centreX16) - ((static_cast<__int128>(pt->y) * s) >> 16);
  __int128 sy = static_cast<__int128>(v->centreY16) - ((static_cast<__int128>(pt->z) * s) >> 16);
  pt->x = Sat32(sx, -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD);
  pt->y = Sat32(sy, -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD);
  pt->z = static_cast<int32_t>(x);
  return flags;
}

namespace {

void LerpWide(Point3* p, const Point3* q, int64_t dp, int64_t dq) {
  int64_t ap = Abs64(dp), aq = Abs64(dq);
  int64_t sum = ap + aq;
  // The fraction in 16.16: distances -1 and 3 give 0x4000, a quarter of the way. If both are zero,
  // p moves all the way to q.
  int64_t t = sum ? (ap << 16) / sum : 0x10000;
  if (t > 0x10000) t = 0x10000;
  p->x = math_Wrap32(p->x + ((static_cast<int64_t>(q->x) - p->x) * t >> 16));
  p->y = math_Wrap32(p->y + ((static_cast<int64_t>(q->y) - p->y) * t >> 16));
  p->z = math_Wrap32(p->z + ((static_cast<int64_t>(q->z) - p->z) * t >> 16));
}

}  // namespace

void view_LerpToPlane(Point3* p, const Point3* q, int32_t dp, int32_t dq) { LerpWide(p, q, dp, dq); }

// The planes are taken in turn, each working on the ends left by the one before, so distances are
// measured again every time. When it returns 0 the ends may already have been moved.
int view_ClipSegment(const ViewRecord* v, Point3* a, Point3* b) {
  for (int i = VIEW_PLANE_NEAR; i <= VIEW_PLANE_BOTTOM; ++i) {
    int64_t da = PlaneDistance(v, i, a), db = PlaneDistance(v, i, b);
    // The near plane asks for 1/4096 unit of clearance, so an end lying exactly on it counts as
    // outside and is moved toward the other end.
    int64_t limit = i == VIEW_PLANE_NEAR ? 16 : 0;
    bool outA = da < limit, outB = db < limit;
    if (outA && outB) return 0;
    if (outA && !outB) LerpWide(a, b, da, db);
    else if (outB && !outA) LerpWide(b, a, db, da);
  }
  return 1;
}
