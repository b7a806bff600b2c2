/*
 * Does trigonometry, roots, distances, random numbers and 3x4 matrix work in integer arithmetic.
 * An angle is a uint32_t whose full range is one turn, so sums of angles wrap by themselves. The
 * left three matrix columns are Q22 factors, and the fourth is a translation in plain position
 * units. The orientation builders look up sines and cosines, turn them into single-axis matrices
 * and multiply those together, so the matrix applied last stands leftmost. The only mutable state
 * is in the random seeds.
 */
#include "core/math.h"

#include <cstring>

namespace {
#include "core/sintable.inc"
#include "core/atantable.inc"

constexpr int kAtanSteps_n = static_cast<int>(sizeof kAtanSteps / sizeof kAtanSteps[0]);
static_assert(sizeof kSinTable / sizeof kSinTable[0] == MATH_SIN_ENTRIES);

uint32_t g_seed = MATH_RAND_SEED;
uint32_t g_seed2 = 0;

// n must be 1 to 31; 0 would shift by 32, which is undefined.
constexpr uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

// ---------------------------------------------------------------- sine table

void math_InitSinTable() {}
const int32_t* math_SinTable() { return kSinTable; }
// Cosine is sine a quarter turn ahead: 512 of the 2048 steps in a turn. One table serves both.
const int32_t* math_CosTable() { return kSinTable + 512; }

// The top 11 bits pick a table step and the low 21 bits interpolate to the next: 0x00300000 gives
// i = 1 and f = 0x100000, half way between entries 1 and 2. For the last step the cosine reads up
// to index 2560. Either output may be NULL.
void math_SinCos(uint32_t angle, int32_t* sine, int32_t* cosine) {
  uint32_t i = angle >> 21;
  int64_t f = angle & 0x1FFFFF;
  const int32_t* s = kSinTable + i;
  const int32_t* c = kSinTable + 512 + i;
  if (sine) *sine = math_Wrap32(s[0] + ((f * (static_cast<int64_t>(s[1]) - s[0])) >> 21));
  if (cosine) *cosine = math_Wrap32(c[0] + ((f * (static_cast<int64_t>(c[1]) - c[0])) >> 21));
}

// Drops the low 21 bits instead of interpolating, so the result stands still within each table
// step.
void math_SinCosFast(uint32_t angle, int32_t* sine, int32_t* cosine) {
  uint32_t i = angle >> 21;
  if (sine) *sine = kSinTable[i];
  if (cosine) *cosine = kSinTable[512 + i];
}

// ---------------------------------------------------------------- arctangent

// Vectoring rotation: the vector (x, y) is turned towards the x axis by
// atan(2^-i) at step i, the turned angles summed in units << 30. The inputs
// are first scaled so the larger component lies in [2^60, 2^61); the vector
// then grows to at most 1.65 * 2^61.5 < 2^63.
uint32_t math_AtanUnits(uint32_t ux, uint32_t uy) {
  // Also keeps big above 0 for the next steps, since __builtin_clzll is undefined for 0.
  if (uy == 0) return 0;
  uint64_t big = ux > uy ? ux : uy;
  // The smallest shift that brings big to 2^60 or more (big < 2^32).
  const int shift = __builtin_clzll(big) - 3;
  int64_t x = static_cast<int64_t>(static_cast<uint64_t>(ux) << shift);
  int64_t y = static_cast<int64_t>(static_cast<uint64_t>(uy) << shift);
  int64_t acc = 0;
  // The rotation's direction follows the sign of y at every step, which no
  // branch predictor guesses: both ways are formed and one is picked.
  for (int i = 0; i < kAtanSteps_n && y != 0; ++i) {
    // Both changes are taken from the old x and y before either is updated; using the new x for dy
    // would spoil the rotation. For ux = uy = 1 the shift is 60, step 0 brings y to exactly 0 and
    // acc is the first table angle alone.
    const int64_t dx = y >> i, dy = x >> i;
    const bool up = y > 0;
    x = up ? x + dx : x - dx;
    y = up ? y - dy : y + dy;
    acc = up ? acc + kAtanSteps[i] : acc - kAtanSteps[i];
  }
  // Rounding can leave a tiny angle at or below 0, which would become huge as unsigned. The upper
  // clamp keeps the result just short of a quarter turn, inside the quadrant math_Atan2 expects.
  if (acc <= 0) return 0;
  uint64_t units = static_cast<uint64_t>(acc) >> 30;
  return units > 0x3FFFFFFFu ? 0x3FFFFFFFu : static_cast<uint32_t>(units);
}

uint32_t math_Atan2(int32_t x, int32_t y) {
  // Negating as unsigned makes INT32_MIN come out as 2^31 instead of overflowing.
  uint32_t ax = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  uint32_t ay = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
  // Directions very close to an axis snap to it: x = 1, y = 2048 gives 2 > 1 and so exactly a
  // quarter turn.
  if ((ay >> 10) > ax) return y >= 0 ? ANGLE_QUARTER : ANGLE_THREE_QUARTERS;
  if ((ax >> 10) > ay) return x >= 0 ? 0u : ANGLE_HALF;
  if (ax == 0 && ay == 0) return 0;  // no direction
  uint32_t t = math_AtanUnits(ax, ay);
  // atan(y / x) is negative when the signs differ (x = 0 counts as positive).
  uint32_t r = ((x < 0) != (y < 0)) ? 0u - t : t;
  // Half a turn moves the result to the left side. For x = -1, y = 1, t is an eighth of a turn, r
  // is minus an eighth, and taking off a half wraps to three eighths.
  if (x < 0) r -= ANGLE_HALF;
  return r;
}

// ---------------------------------------------------------------- roots, distance, random

uint32_t math_ISqrt(uint32_t v) {
  // The rounding at the end would turn 1 into 2, so 0 and 1 are answered here.
  if (v < 2) return v;
  uint32_t root = 0, rem = 0;
  for (int i = 0; i < 16; ++i) {
    // Each round brings down the next two bits of v and settles one bit of the root, as in long
    // division.
    rem = (rem << 2) | ((v >> (30 - 2 * i)) & 3);
    uint32_t trial = (root << 2) | 1;
    if (rem >= trial) {
      rem -= trial;
      root = (root << 1) | 1;
    } else {
      root <<= 1;
    }
  }
  // The result is not the floor: it goes up once the remainder reaches root - 1. 10 leaves 1 over
  // 3 * 3 and gives 3, while 11 leaves 2 and gives 4. Perfect squares stay exact.
  if (v - root * root >= root - 1) return root + 1;
  return root;
}

// Approximates the length without a root: the largest value plus 11/32 of the middle and 1/4 of
// the smallest, so 3, 4, 0 gives 4 + 1 + 0 = 5. No absolute values are taken, so callers pass
// magnitudes.
int32_t math_Distance3(int32_t a, int32_t b, int32_t c) {
  int32_t big = a, mid = b, small = c, t;
  if (mid > big) t = big, big = mid, mid = t;
  if (small > big) t = big, big = small, small = t;
  if (small > mid) t = mid, mid = small, small = t;
  return math_Wrap32(static_cast<int64_t>(big) + ((static_cast<int64_t>(mid) * 11) >> 5) + (small >> 2));
}

void math_SetSeed(uint32_t seed) { g_seed = seed; }
uint32_t math_GetSeed() { return g_seed; }
void math_SetSeed2(uint32_t value) { g_seed2 = value; }

// The whole 32-bit state is kept but only its low 16 bits are returned. The same seed replays the
// same numbers: seed 0 gives 1, then 32785.
uint32_t math_Rand() {
  uint32_t x = g_seed;
  x = rol(x, 11) + x;
  x = rol(x, 4) ^ 1u;
  g_seed = x;
  return x & 0xFFFF;
}

// ---------------------------------------------------------------- matrices

void mat_Identity(Matrix34* m) {
  std::memset(m, 0, sizeof *m);
  m->m[0][0] = m->m[1][1] = m->m[2][2] = MATH_ONE;
}

void mat_Rotation(Matrix34* m, int axis, int32_t c, int32_t s) {
  std::memset(m, 0, sizeof *m);
  // The negated sine sits above the diagonal for all three axes, so the y rotation turns the
  // opposite way to the usual right-handed one.
  int32_t ns = math_WrapNeg(s);
  switch (axis) {
    case MAT_AXIS_X:
      m->m[0][0] = MATH_ONE;
      m->m[1][1] = c, m->m[1][2] = ns;
      m->m[2][1] = s, m->m[2][2] = c;
      break;
    case MAT_AXIS_Y:
      m->m[0][0] = c, m->m[0][2] = ns;
      m->m[1][1] = MATH_ONE;
      m->m[2][0] = s, m->m[2][2] = c;
      break;
    default:
      m->m[0][0] = c, m->m[0][1] = ns;
      m->m[1][0] = s, m->m[1][1] = c;
      m->m[2][2] = MATH_ONE;
      break;
  }
}

void mat_Scale(Matrix34* m, int32_t sx, int32_t sy, int32_t sz) {
  std::memset(m, 0, sizeof *m);
  // Scales come in as Q16 and shifting by 6 makes them Q22: 0x10000 becomes 0x400000, which is
  // 1.0.
  m->m[0][0] = math_WrapShl(sx, 6);
  m->m[1][1] = math_WrapShl(sy, 6);
  m->m[2][2] = math_WrapShl(sz, 6);
}

void mat_Translation(Matrix34* m, int32_t x, int32_t y, int32_t z) {
  mat_Identity(m);
  m->m[0][3] = x;
  m->m[1][3] = y;
  m->m[2][3] = z;
}

void mat_Multiply(const Matrix34* a, const Matrix34* b, Matrix34* out) {
  // Built in a local so out may be the same matrix as a or b; apply_rotations depends on that.
  Matrix34 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The missing fourth row counts as 0 0 0 1, so a's translation is added once, in the last
      // column only.
      int32_t sum = j == 3 ? a->m[i][3] : 0;
      for (int k = 0; k < 3; ++k) sum = math_WrapAdd(sum, math_MulQ22(a->m[i][k], b->m[k][j]));
      r.m[i][j] = sum;
    }
  }
  *out = r;
}

namespace {
Point3 rotate(const Matrix34* m, int32_t x, int32_t y, int32_t z) {
  int32_t v[3];
  for (int i = 0; i < 3; ++i)
    v[i] = math_WrapAdd(math_WrapAdd(math_MulQ22(m->m[i][0], x), math_MulQ22(m->m[i][1], y)),
                        math_MulQ22(m->m[i][2], z));
  return Point3{v[0], v[1], v[2]};
}
}  // namespace

void mat_TransformPoint(const Matrix34* m, const Point3* p, Point3* out) {
  Point3 r = rotate(m, p->x, p->y, p->z);
  out->x = math_WrapAdd(r.x, m->m[0][3]);
  out->y = math_WrapAdd(r.y, m->m[1][3]);
  out->z = math_WrapAdd(r.z, m->m[2][3]);
}

// Adds the translation before rotating, which is the order needed for a matrix from
// mat_RigidInverse.
void mat_TransformPointPre(const Matrix34* m, const Point3* p, Point3* out) {
  *out = rotate(m, math_WrapAdd(p->x, m->m[0][3]), math_WrapAdd(p->y, m->m[1][3]), math_WrapAdd(p->z, m->m[2][3]));
}

void mat_RotatePoint(const Matrix34* m, const Point3* p, Point3* out) { *out = rotate(m, p->x, p->y, p->z); }

int32_t mat_Determinant(const Matrix34* mm) {
  const auto& m = mm->m;
  auto q = math_MulQ22;
  int32_t c0 = math_WrapSub(q(m[1][1], m[2][2]), q(m[1][2], m[2][1]));
  int32_t c1 = math_WrapSub(q(m[1][0], m[2][2]), q(m[1][2], m[2][0]));
  int32_t c2 = math_WrapSub(q(m[1][0], m[2][1]), q(m[1][1], m[2][0]));
  return math_WrapAdd(math_WrapSub(q(m[0][0], c0), q(m[0][1], c1)), q(m[0][2], c2));
}

int mat_Inverse4x4(const Matrix34* m, int32_t out[4][4]) {
  int64_t det = mat_Determinant(m);
  // k must fit 32 bits to be a Q22 factor: |det| > 2^13. Anything smaller
  // (zero included) is treated as singular.
  bool singular = det >= -8192 && det <= 8192;
  // k is 1/det in Q22: a determinant of 2^22 (1.0) gives 2^22, and 8193 gives just under 2^31,
  // whereas 8192 would give 2^31 and not fit. When singular, the 3x3 part comes out zero and the
  // result is 0.
  int32_t k = singular ? 0 : static_cast<int32_t>((int64_t{1} << 44) / det);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = math_MulQ22(m->m[j][i], k);
    out[i][3] = math_WrapNeg(m->m[i][3]);
  }
  out[3][0] = out[3][1] = out[3][2] = 0;
  out[3][3] = 0x10000;
  return singular ? 0 : 1;
}

// Transposing inverts a pure rotation, not a scaled one. The position is negated but not rotated,
// so apply the result with mat_TransformPointPre; mat_TransformPoint would give a wrong place.
void mat_RigidInverse(const Matrix34* src, Matrix34* dst) {
  Matrix34 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = src->m[j][i];
    r.m[i][3] = math_WrapNeg(src->m[i][3]);
  }
  *dst = r;
}

namespace {
void apply_rotations(Matrix34* m, const PosAngles* p) {
  const uint32_t angles[3] = {p->angleX, p->angleY, p->angleZ};
  const int axes[3] = {MAT_AXIS_X, MAT_AXIS_Y, MAT_AXIS_Z};
  for (int i = 0; i < 3; ++i) {
    if (angles[i] == 0) continue;
    int32_t s, c;
    math_SinCos(angles[i], &s, &c);
    Matrix34 r;
    mat_Rotation(&r, axes[i], c, s);
    // Multiplying from the left applies x first, then y, then z; swapping the operands would
    // reverse that order.
    mat_Multiply(&r, m, m);
  }
}
}  // namespace

void mat_FromOrientation(Matrix34* out, const PosAngles* p) {
  Matrix34 m, t;
  mat_Identity(&m);
  apply_rotations(&m, p);
  mat_Translation(&t, p->x, p->y, p->z);
  mat_Multiply(&t, &m, out);
}

void mat_FromOrientationScaled(Matrix34* out, const PosAngles* p, int32_t scale) {
  Matrix34 m, t;
  // The scale goes in first, so it acts on the model's points and leaves the position p unscaled.
  mat_Scale(&m, scale, scale, scale);
  apply_rotations(&m, p);
  mat_Translation(&t, p->x, p->y, p->z);
  mat_Multiply(&t, &m, out);
}

void mat_FromOrientationPivot(Matrix34* out, const PosAngles* p) {
  Matrix34 m, t;
  // Points are moved by +p, rotated, then moved back by -p, so the point at -p is the pivot and
  // stays where it is.
  mat_Translation(&m, p->x, p->y, p->z);
  apply_rotations(&m, p);
  mat_Translation(&t, math_WrapNeg(p->x), math_WrapNeg(p->y), math_WrapNeg(p->z));
  mat_Multiply(&t, &m, out);
}
