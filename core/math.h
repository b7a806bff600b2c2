// Fixed-point math: the number formats, the sine table with interpolated
// lookups, an integer arctangent in the same angle unit, the integer square
// root, a 3D distance estimate, the game's random generator, the 3x4 matrices,
// and the wrap helpers every module uses instead of signed overflow.
//
// Everything here is integer arithmetic with results that are the same bits
// on every machine: the network replication, demo playback and the AI rely on
// it. World code never uses floating point.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------- formats

constexpr int32_t MATH_ONE = 0x400000;  // 1.0 in Q22 (sines, cosines, matrix terms)
constexpr int MATH_Q = 22;

// Angles are unsigned 32-bit binary angles: 2^32 is a full turn, measured from
// +x towards +y.
constexpr uint32_t ANGLE_QUARTER = 0x40000000u;
constexpr uint32_t ANGLE_HALF = 0x80000000u;
constexpr uint32_t ANGLE_THREE_QUARTERS = 0xC0000000u;

// ---------------------------------------------------------------- wrap helpers

// 32-bit arithmetic modulo 2^32, without signed overflow.
constexpr int32_t math_Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
constexpr int32_t math_WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t math_WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t math_WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t math_WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// a << n modulo 2^32 (n 0..31), also for negative a.
constexpr int32_t math_WrapShl(int32_t a, int n) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31));
}

// Angle arithmetic: angles wrap at a full turn.
constexpr uint32_t math_AngleAdd(uint32_t angle, int32_t delta) { return angle + static_cast<uint32_t>(delta); }
// The signed difference a - b in the range -half turn … +half turn - 1:
// how far to turn from b to reach a by the short way.
constexpr int32_t math_AngleDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// An angle taken as a signed value (-half turn … +half turn - 1), and back.
constexpr int32_t math_AngleSigned(uint32_t angle) { return static_cast<int32_t>(angle); }
constexpr uint32_t math_AngleFromSigned(int32_t angle) { return static_cast<uint32_t>(angle); }

// Q22 product: the full signed 64-bit product shifted right arithmetically by
// 22, kept as 32 bits.
constexpr int32_t math_MulQ22(int32_t a, int32_t b) {
  return math_Wrap32((static_cast<int64_t>(a) * b) >> MATH_Q);
}
// Any shift: (a * b) >> shift (shift 0..63) with a 64-bit product, kept as 32 bits.
constexpr int32_t math_MulShift(int32_t a, int32_t b, int shift) {
  return math_Wrap32((static_cast<int64_t>(a) * b) >> shift);
}

// ---------------------------------------------------------------- sine table

constexpr int MATH_SIN_ENTRIES = 2561;  // 2048 a turn, 512 for the cosine, 1 to interpolate

// The table is built into the program; this only makes it current (start-up).
void math_InitSinTable();
// The sine table (2561 Q22 entries) and the cosine table (the same array from
// entry 512, 2049 entries).
const int32_t* math_SinTable();
const int32_t* math_CosTable();

// Interpolated Q22 sine and cosine of a binary angle (either pointer may be NULL).
void math_SinCos(uint32_t angle, int32_t* sine, int32_t* cosine);
// Table values without interpolation.
void math_SinCosFast(uint32_t angle, int32_t* sine, int32_t* cosine);

// ---------------------------------------------------------------- other functions

// The binary angle of the vector (x, y). When one component is more than 1024
// times the other the result is the nearest axis; otherwise it is
// atan(y / x) in units of 683565275.3497802 a radian (a hair under 2^31 / pi,
// so a quarter turn is 0x3FFFFFFF), truncated toward zero, with half a
// turn subtracted when x < 0. The arctangent is our own integer rotation
// (no floating point), exact except within about 1e-7 unit of a whole unit.
// math_Atan2(0, 0) is 0.
uint32_t math_Atan2(int32_t x, int32_t y);
// The unsigned first-quadrant part: floor(atan(y / x) * 683565275.3497802)
// for x, y >= 0 (0 for 0, 0); 0 … 0x3FFFFFFF.
uint32_t math_AtanUnits(uint32_t x, uint32_t y);

// Integer square root built two bits at a time, rounded up when
// v - r*r >= r - 1: math_ISqrt(2) = 2, (5) = 3, (4) = 2.
uint32_t math_ISqrt(uint32_t value);

// Distance estimate of three non-negative components: largest + 11/32 of the
// middle + 1/4 of the smallest.
int32_t math_Distance3(int32_t a, int32_t b, int32_t c);

// The game's random generator: x = rol(x,11) + x, then x = rol(x,4) xor 1;
// the result is the low 16 bits. The state starts as MATH_RAND_SEED, and the
// game loop seeds it with that value at every mission start so that demos
// replay identically. Only world code calls it.
constexpr uint32_t MATH_RAND_SEED = 0x10101010u;
void math_SetSeed(uint32_t seed);
uint32_t math_GetSeed();
uint32_t math_Rand();
// Stores a second word that nothing reads.
void math_SetSeed2(uint32_t value);

// ---------------------------------------------------------------- matrices

// 3x4 fixed-point matrix: rows m[r][0..2] are the Q22 rotation part, m[r][3]
// the translation in world units.
struct Matrix34 {
  int32_t m[3][4];
};

// x, y, z in world units, then the angles about Z, Y and X.
struct PosAngles {
  int32_t x, y, z;
  uint32_t angleZ, angleY, angleX;
};

struct Point3 {
  int32_t x, y, z;
};

enum : int { MAT_AXIS_X = 0, MAT_AXIS_Y = 1, MAT_AXIS_Z = 2 };

// Builders (each writes all 12 terms).
void mat_Identity(Matrix34* m);
// Axis 0 X, 1 Y, anything else Z; c and s are the Q22 cosine and sine.
void mat_Rotation(Matrix34* m, int axis, int32_t c, int32_t s);
// 16.16 factors on the diagonal.
void mat_Scale(Matrix34* m, int32_t sx, int32_t sy, int32_t sz);
void mat_Translation(Matrix34* m, int32_t x, int32_t y, int32_t z);

// out = A x B (rotation A.R*B.R, translation A.R*B.t + A.t); out may be A or B.
void mat_Multiply(const Matrix34* a, const Matrix34* b, Matrix34* out);
// R*p + t, R*(p + t), R*p; out may be p.
void mat_TransformPoint(const Matrix34* m, const Point3* p, Point3* out);
void mat_TransformPointPre(const Matrix34* m, const Point3* p, Point3* out);
void mat_RotatePoint(const Matrix34* m, const Point3* p, Point3* out);
// Determinant of the rotation part (Q22).
int32_t mat_Determinant(const Matrix34* m);

// 4x4 inverse used by the model renderer: k = 2^44 / det; the 3x3 part is the
// transpose of m's scaled by k (Q22 products), the last column -tx, -ty, -tz,
// out[3][3] = 0x10000 and out[3][0..2] = 0. When the rotation part is
// singular or so nearly singular that k does not fit 32 bits (|det| <= 2^13),
// the 3x3 part is zero and the result is 0; otherwise 1.
int mat_Inverse4x4(const Matrix34* m, int32_t out[4][4]);
// Transposed rotation, negated translation (for mat_TransformPointPre);
// dst may be src.
void mat_RigidInverse(const Matrix34* src, Matrix34* dst);

// R = Rz*Ry*Rx (each rotation only when its angle is non-zero), translation
// (x, y, z).
void mat_FromOrientation(Matrix34* out, const PosAngles* p);
// The same with a uniform 16.16 scale first: R = Rz*Ry*Rx*S.
void mat_FromOrientationScaled(Matrix34* out, const PosAngles* p, int32_t scale);
// Rotation about the point -p: v maps to R*(v + p) - p.
void mat_FromOrientationPivot(Matrix34* out, const PosAngles* p);
