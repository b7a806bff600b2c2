/*
 * Checks fixed-point math against pinned values, reference tables and results recomputed in double
 * precision. Sines and rotation elements are Q22 (4194304 is 1.0), scale factors are 16.16,
 * translations are whole units, and an angle is a 32-bit fraction of a full turn that wraps by
 * itself. The sine table feeds the sine, cosine and orientation checks, and only the first test
 * calls math_InitSinTable. Exact comparisons pin the rounding as well as the value, while
 * tolerances mark where fixed-point products lose low bits. The random generator keeps its state
 * between calls, so its test seeds it before drawing.
 */
#include "core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/util.h"

namespace {
#include "tests/core/math_ref.inc"

// Floating-point reference of a Q22 matrix applied to a point; tests only.
void ref_orientation(const PosAngles& p, double r[3][3]) {
  // 2^32 angle units make one turn, so 0x40000000 becomes pi/2.
  auto ang = [](uint32_t a) { return a * (2.0 * M_PI / 4294967296.0); };
  double cz = std::cos(ang(p.angleZ)), sz = std::sin(ang(p.angleZ));
  double cy = std::cos(ang(p.angleY)), sy = std::sin(ang(p.angleY));
  double cx = std::cos(ang(p.angleX)), sx = std::sin(ang(p.angleX));
  double Rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  // With the minus sign in the upper right corner, a positive Y angle turns +x towards +z.
  double Ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
  double Rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  double t[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += Ry[i][k] * Rx[k][j];
  // The product is Rz * Ry * Rx, so a point is turned about X first, then Y, then Z. Another order
  // gives a different matrix as soon as two angles are nonzero.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k) r[i][j] += Rz[i][k] * t[k][j];
    }
}

Matrix34 sample_matrix() {
  // The fourth to sixth values are the Z, Y and X angles. All three are nonzero, so no rotation
  // drops out.
  PosAngles p{1000, -2000, 300, 0x12345678u, 0x0F0F0F0Fu, 0xC0000123u};
  Matrix34 m;
  mat_FromOrientation(&m, &p);
  return m;
}

}  // namespace

// ---------------------------------------------------------------- sine table

TEST(SinTable, PinnedContents) {
  math_InitSinTable();
  const int32_t* s = math_SinTable();
  // The checksum covers the raw bytes of the table, so one changed entry or another byte order
  // alters it. The pinned entries below then help to show where.
  EXPECT_EQ(0xE4891D0Fu, util_Crc32(s, MATH_SIN_ENTRIES * sizeof(int32_t)));  // little-endian machines
  struct Entry {
    int i;
    int32_t v;
  } pinned[] = {{0, 0},         {1, 12867},    {256, 2965820}, {512, 4194303}, {1024, 0},
                {1536, -4194303}, {2048, 0},   {2560, 4194303}, {100, 1266704}};
  for (const auto& e : pinned) EXPECT_EQ(e.v, s[e.i]) << e.i;
  // The cosine is the sine a quarter turn later, 2048 / 4 = 512 entries on. Sharing the storage
  // means the table has to extend beyond one full turn.
  EXPECT_EQ(s + 512, math_CosTable());
}

TEST(SinTable, CloseToTheTrueSine) {
  // Entry i is the sine of i steps of 0.00306796162109375 (the game's 2*pi/2048),
  // truncated toward zero.
  const int32_t* s = math_SinTable();
  for (int i = 0; i < MATH_SIN_ENTRIES; ++i) {
    double v = std::sin(i * 0.00306796162109375) * 4194304.0;
    EXPECT_LT(std::fabs(v - s[i]), 1.0) << i;
    // Truncation toward zero never makes a magnitude larger than the true one. The small margin
    // allows for rounding in the double calculation.
    EXPECT_LE(std::fabs(static_cast<double>(s[i])), std::fabs(v) + 1e-6) << i;
  }
}

TEST(SinCos, AxesAndInterpolation) {
  int32_t s, c;
  math_SinCos(0, &s, &c);
  EXPECT_EQ(0, s);
  // The peak entries fall just short of 1.0: the step is a little over
  // 2*pi/2048, and the sine is truncated.
  EXPECT_EQ(MATH_ONE - 1, c);
  math_SinCos(ANGLE_QUARTER, &s, &c);
  EXPECT_EQ(MATH_ONE - 1, s);
  EXPECT_LE(std::abs(c), 1);
  math_SinCos(ANGLE_HALF, &s, &c);
  EXPECT_LE(std::abs(s), 1);
  EXPECT_EQ(-(MATH_ONE - 1), c);

  // Between table entries the result follows the sine closely.
  for (uint32_t a = 0x00012345u; a < 0xFFF00000u; a += 0x00F12345u) {
    math_SinCos(a, &s, &c);
    double rad = a * (2.0 * M_PI / 4294967296.0);
    // A straight line between entries lies up to about 5 units below the curve (step squared / 8 *
    // 2^22). Truncation and the slightly long step add a little more, so 12 leaves room.
    EXPECT_NEAR(std::sin(rad) * 4194304.0, s, 12.0) << a;
    EXPECT_NEAR(std::cos(rad) * 4194304.0, c, 12.0) << a;
  }
  // Half-way between entries 3 and 4.
  const int32_t* t = math_SinTable();
  // The top 11 bits select the entry and the lower 21 are the fraction, so 0x100000 is exactly one
  // half. The null pointer shows that the cosine may be left out.
  math_SinCos((3u << 21) + 0x100000u, &s, nullptr);
  EXPECT_EQ(t[3] + (t[4] - t[3]) / 2, s);
}

TEST(SinCos, FastIsTheTableEntry) {
  const int32_t* t = math_SinTable();
  int32_t s, c;
  // The fraction is all ones, just short of entry 701, yet entry 700 is expected: the fast version
  // drops the fraction. The cosine comes from 700 + 512 = 1212.
  math_SinCosFast((700u << 21) | 0x1FFFFFu, &s, &c);
  EXPECT_EQ(t[700], s);
  EXPECT_EQ(t[1212], c);
  math_SinCosFast(0xFFFFFFFFu, &s, &c);  // last index reads the extra entries
  EXPECT_EQ(t[2047], s);
  EXPECT_EQ(t[2559], c);
}

// ---------------------------------------------------------------- arctangent

TEST(Atan2, MatchesExactReference) {
  for (const auto& r : kAtanRef) EXPECT_EQ(r.angle, math_Atan2(r.x, r.y)) << r.x << ", " << r.y;
}

TEST(Atan2, EdgeCases) {
  // Exact results matter here: (0, 2048) gives a full quarter turn, but (0, 5) is one unit short.
  // The origin gives 0, and INT32_MIN, whose magnitude does not fit in 32 bits, must still land on
  // its axis.
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {0, 2048, 0x40000000u}, {0, -2048, 0xC0000000u}, {0, 5, 0x3FFFFFFFu}, {-5, 0, 0x80000000u},
      {1, 1, 0x1FFFFFFFu},    {0, 0, 0u},              {INT32_MIN, 0, 0x80000000u},
      {0, INT32_MIN, 0xC0000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, math_Atan2(c.x, c.y)) << c.x << ", " << c.y;
}

TEST(Atan2, InvertsSinCos) {
  // The angle of (cos a, sin a) comes back within the precision of the Q22
  // sine (one unit of it is about 160 angle units).
  for (uint32_t a = 0x00100000u; a < 0xFFF00000u; a += 0x01234567u) {
    int32_t s, c;
    math_SinCos(a, &s, &c);
    if (std::abs(s) < MATH_ONE / 1000 || std::abs(c) < MATH_ONE / 1000) continue;  // axis shortcut
    // The wrapped difference keeps angles on either side of zero close together, where a plain
    // subtraction would give almost a full turn.
    int32_t back = math_AngleDiff(math_Atan2(c, s), a);
    EXPECT_LE(std::abs(back), 0x1000) << a;  // a few sine units
  }
}

// ---------------------------------------------------------------- roots, distance, random

TEST(ISqrt, MatchesReference) {
  for (const auto& r : kSqrtRef) EXPECT_EQ(r.r, math_ISqrt(r.v)) << r.v;
}

// The estimate is the largest component plus 11/32 of the middle one plus a quarter of the
// smallest; three tens give 10 + 3 + 2 = 15. For three times INT32_MAX the terms are 2147483647,
// 738197503 and 536870911. Only their sum wraps: 3422552061 - 2^32 = -872415235.
TEST(Distance3, Estimates) {
  EXPECT_EQ(10, math_Distance3(10, 0, 0));
  EXPECT_EQ(15, math_Distance3(10, 10, 10));
  // Order of the components does not matter.
  const int32_t v[3] = {300, 1000, 64};
  int32_t want = 1000 + (11 * 300 >> 5) + (64 >> 2);
  int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (auto& p : perms) EXPECT_EQ(want, math_Distance3(v[p[0]], v[p[1]], v[p[2]]));
  // Huge components wrap instead of overflowing.
  EXPECT_EQ(-872415235, math_Distance3(INT32_MAX, INT32_MAX, INT32_MAX));
}

TEST(Rand, SequenceFromTheMissionSeed) {
  math_SetSeed(MATH_RAND_SEED);
  for (uint32_t want : kRandRef) EXPECT_EQ(want, math_Rand());
  math_SetSeed(0xDEADBEEFu);
  uint32_t a[8], b[8];
  for (auto& v : a) v = math_Rand();
  // Setting the same seed again restarts the sequence, so the two runs of eight must match.
  math_SetSeed(0xDEADBEEFu);
  for (auto& v : b) v = math_Rand();
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  math_SetSeed2(123);  // never read: does not disturb the sequence
  math_SetSeed(MATH_RAND_SEED);
  EXPECT_EQ(kRandRef[0], math_Rand());
}

// ---------------------------------------------------------------- wrap helpers

TEST(Wrap, ArithmeticModulo32Bits) {
  EXPECT_EQ(INT32_MIN, math_WrapAdd(INT32_MAX, 1));
  EXPECT_EQ(INT32_MAX, math_WrapSub(INT32_MIN, 1));
  EXPECT_EQ(0, math_WrapMul(0x10000, 0x10000));
  EXPECT_EQ(-2, math_WrapMul(INT32_MAX, 2));
  EXPECT_EQ(INT32_MIN, math_WrapNeg(INT32_MIN));
  EXPECT_EQ(-64, math_WrapShl(-1, 6));
  // 0xFFFFFFF6 is 10 units before zero, so the short way to 10 is +20 across the wrap.
  EXPECT_EQ(20, math_AngleDiff(10u, 0xFFFFFFF6u));
  EXPECT_EQ(-20, math_AngleDiff(0xFFFFFFF6u, 10u));
  // Half a turn is equally far both ways, and the signed result is the negative extreme.
  EXPECT_EQ(INT32_MIN, math_AngleDiff(0u, ANGLE_HALF));
  EXPECT_EQ(5u, math_AngleAdd(0xFFFFFFFBu, 10));
  EXPECT_EQ(0xFFFFFFFBu, math_AngleAdd(5u, -10));
  EXPECT_EQ(-MATH_ONE, math_MulQ22(-MATH_ONE, MATH_ONE));
  EXPECT_EQ(-1, math_MulQ22(-1, 1));  // arithmetic shift rounds down
}

// ---------------------------------------------------------------- matrices

TEST(Matrix, MultiplyMayAliasItsInputs) {
  Matrix34 a = sample_matrix(), b, want, out;
  PosAngles pb{-7, 8, 9, 0x40000000u, 0x2000u, 0x7FFF0000u};
  // 0x18000 is 1.5 in 16.16.
  mat_FromOrientationScaled(&b, &pb, 0x18000);
  mat_Multiply(&a, &b, &want);
  // Each input in turn doubles as the output. The product must be finished before it is stored, or
  // later elements would be computed from overwritten ones.
  out = a;
  mat_Multiply(&out, &b, &out);
  EXPECT_EQ(0, std::memcmp(&want, &out, sizeof want));
  out = b;
  mat_Multiply(&a, &out, &out);
  EXPECT_EQ(0, std::memcmp(&want, &out, sizeof want));
}

TEST(Matrix, OrientationMatchesRotationOrder) {
  PosAngles p{1000, -2000, 300, 0x12345678u, 0x0F0F0F0Fu, 0xC0000123u};
  Matrix34 m;
  mat_FromOrientation(&m, &p);
  double r[3][3];
  ref_orientation(p, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i][j] * MATH_ONE, m.m[i][j], 16.0) << i << j;
  // Translations stay plain integers in the fourth column, unlike the Q22 rotation part.
  EXPECT_EQ(1000, m.m[0][3]);
  EXPECT_EQ(-2000, m.m[1][3]);
  EXPECT_EQ(300, m.m[2][3]);

  // A quarter turn about Z takes +x to +y.
  PosAngles q{0, 0, 0, ANGLE_QUARTER, 0, 0};
  mat_FromOrientation(&m, &q);
  Point3 v{100000, 0, 0}, out;
  mat_TransformPoint(&m, &v, &out);
  // The table's sine peaks at MATH_ONE - 1, so 100000 may come out as 99999; hence the margin of
  // 1.
  EXPECT_LE(std::abs(out.x), 1);
  EXPECT_NEAR(100000, out.y, 1);
  EXPECT_EQ(0, out.z);
}

TEST(Matrix, ZeroAnglesGiveIdentityAndTranslation) {
  PosAngles p{5, 6, 7, 0, 0, 0};
  Matrix34 m, id;
  mat_FromOrientation(&m, &p);
  mat_Translation(&id, 5, 6, 7);
  // Byte equality needs exactly 1.0 on the diagonal, although math_SinCos(0) gives a cosine of
  // MATH_ONE - 1. Zero angles therefore must not pick up that small loss.
  EXPECT_EQ(0, std::memcmp(&m, &id, sizeof m));
}

TEST(Matrix, PivotKeepsThePivotFixed) {
  PosAngles p{1234, -567, 89, 0x30000000u, 0x10000000u, 0x50000000u};
  Matrix34 m;
  mat_FromOrientationPivot(&m, &p);
  // The pivot is the negated position: the position is added, the sum is rotated and the position
  // is taken off again. At the pivot the sum is zero, so rotation cannot move it.
  Point3 pivot{-1234, 567, -89}, out;
  mat_TransformPoint(&m, &pivot, &out);
  // Exact up to the rounding of the Q22 products.
  EXPECT_NEAR(pivot.x, out.x, 8);
  EXPECT_NEAR(pivot.y, out.y, 8);
  EXPECT_NEAR(pivot.z, out.z, 8);
  // Any other point turns about it.
  Point3 v{-1234 + 1000, 567, -89};
  mat_TransformPoint(&m, &v, &out);
  EXPECT_NEAR(1000.0, std::hypot(std::hypot(out.x - pivot.x, out.y - pivot.y), out.z - pivot.z), 8.0);
}

TEST(Matrix, ScaledOrientationScalesPoints) {
  PosAngles p{0, 0, 0, 0, 0, 0};
  Matrix34 m;
  mat_FromOrientationScaled(&m, &p, 0x20000);  // 2.0
  Point3 v{300, -400, 500}, out;
  mat_TransformPoint(&m, &v, &out);
  EXPECT_EQ(600, out.x);
  EXPECT_EQ(-800, out.y);
  EXPECT_EQ(1000, out.z);
  // Doubling three axes multiplies the volume by 2 * 2 * 2 = 8.
  EXPECT_EQ(8 * MATH_ONE, mat_Determinant(&m));
}

TEST(Matrix, PointTransforms) {
  Matrix34 m;
  mat_Rotation(&m, MAT_AXIS_X, 0, MATH_ONE);  // a quarter turn about X: y goes to z
  m.m[0][3] = 10, m.m[1][3] = 20, m.m[2][3] = 30;
  Point3 p{1, 2, 3}, out;
  // The turn maps (x, y, z) to (x, -z, y), so (1, 2, 3) becomes (1, -3, 2). Adding the translation
  // afterwards gives (11, 17, 32).
  mat_RotatePoint(&m, &p, &out);
  EXPECT_EQ(1, out.x);
  EXPECT_EQ(-3, out.y);
  EXPECT_EQ(2, out.z);
  mat_TransformPoint(&m, &p, &out);  // R*p + t
  EXPECT_EQ(11, out.x);
  EXPECT_EQ(17, out.y);
  EXPECT_EQ(32, out.z);
  out = p;
  // Adding first gives (11, 22, 33), and the turn makes that (11, -33, 22). Input and output are
  // the same object, so all components must be read before one is written.
  mat_TransformPointPre(&m, &out, &out);  // R*(p + t), in place
  EXPECT_EQ(11, out.x);
  EXPECT_EQ(-33, out.y);
  EXPECT_EQ(22, out.z);
}

TEST(Matrix, RigidInverseUndoesTransform) {
  Matrix34 m = sample_matrix(), inv;
  mat_RigidInverse(&m, &inv);
  Point3 p{4000, -300, 1200}, w, back;
  mat_TransformPoint(&m, &p, &w);
  // The inverse has to be applied with the variant that adds its translation before rotating. That
  // undoes R*p + t in reverse order; mat_TransformPoint would leave the offset unrotated.
  mat_TransformPointPre(&inv, &w, &back);
  EXPECT_NEAR(p.x, back.x, 6);
  EXPECT_NEAR(p.y, back.y, 6);
  EXPECT_NEAR(p.z, back.z, 6);
  Matrix34 self = m;
  mat_RigidInverse(&self, &self);
  EXPECT_EQ(0, std::memcmp(&self, &inv, sizeof inv));
}

TEST(Matrix, Determinant) {
  Matrix34 m;
  mat_Identity(&m);
  EXPECT_EQ(MATH_ONE, mat_Determinant(&m));
  mat_Scale(&m, 0x8000, 0x8000, 0x8000);  // 0.5
  EXPECT_EQ(MATH_ONE / 8, mat_Determinant(&m));
  m = sample_matrix();
  EXPECT_NEAR(MATH_ONE, mat_Determinant(&m), 64);  // three composed rotations
}

TEST(Matrix, InverseOfRotationIsTranspose) {
  Matrix34 m;
  mat_Rotation(&m, MAT_AXIS_Z, 0x2D413C, 0x2D413C);  // about 45 degrees
  // INT32_MIN has no positive counterpart in 32 bits; its wrapped negation is INT32_MIN again, as
  // expected further down.
  m.m[0][3] = 7, m.m[1][3] = INT32_MIN, m.m[2][3] = -9;
  int32_t det = mat_Determinant(&m);
  // 2^44 / det is 1/det in Q22, because det is itself Q22. The expected elements are the
  // transposed ones times k, shifted back by 22.
  int32_t k = static_cast<int32_t>((int64_t{1} << 44) / det);
  int32_t out[4][4];
  // The filler makes any element the function fails to write stand out.
  std::memset(out, 0x77, sizeof out);
  EXPECT_EQ(1, mat_Inverse4x4(&m, out));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(static_cast<int32_t>((static_cast<int64_t>(m.m[j][i]) * k) >> 22), out[i][j]);
  EXPECT_EQ(-7, out[0][3]);
  EXPECT_EQ(INT32_MIN, out[1][3]);
  EXPECT_EQ(9, out[2][3]);
  // The corner is 1.0 in 16.16, not in Q22 like the rotation part.
  EXPECT_EQ(0x10000, out[3][3]);
  EXPECT_EQ(0, out[3][0]);
}

TEST(Matrix, InverseOfSingularMatrices) {
  // Uniform 16.16 scales: the determinant is (scale << 6)^3 in Q22.
  struct Case {
    int32_t scale;
    int want;
  } cases[] = {
      {0, 0},          // zero matrix: no division by zero
      {0x100, 0},      // 1/256: det 1, k would be 2^44
      {0x1000, 0},     // 1/16: det 0x400
      {0x2000, 0},     // 1/8: det exactly 2^13, k = 2^31 does not fit
      {0x2001, 1},     // just above
      {0x4000, 1},     // 1/4
      {-0x10000, 1},   // mirror in all axes: negative determinant
  };
  // At 0x2000 the shifted scale is 2^19, its cube 2^57 and the determinant 2^57 / 2^44 = 2^13.
  // Then k = 2^44 / 2^13 = 2^31, one more than int32_t holds. At 0x4000 the determinant is 2^16
  // and k = 2^28 fits.
  for (const auto& c : cases) {
    Matrix34 m;
    mat_Scale(&m, c.scale, c.scale, c.scale);
    int32_t out[4][4];
    std::memset(out, 0x77, sizeof out);
    EXPECT_EQ(c.want, mat_Inverse4x4(&m, out)) << c.scale;
    EXPECT_EQ(0x10000, out[3][3]);
    // A refused matrix still yields defined output: the 3x3 part is zeroed and the corner is set
    // as usual.
    if (!c.want) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(0, out[i][j]);
    }
  }
  // One mirrored axis: det = -1.0, k = -2^22.
  Matrix34 mirror;
  mat_Scale(&mirror, -0x10000, 0x10000, 0x10000);
  int32_t out[4][4];
  EXPECT_EQ(1, mat_Inverse4x4(&mirror, out));
  // Each element is the transposed one times k / 2^22, so -1.0 becomes +1.0 and both +1.0 become
  // -1.0.
  EXPECT_EQ(MATH_ONE, out[0][0]);
  EXPECT_EQ(-MATH_ONE, out[1][1]);
  EXPECT_EQ(-MATH_ONE, out[2][2]);
}
