// The accurate integer inverse DCT (the Loeffler-Ligtenberg-Moschytz
// factorisation with 13-bit fixed-point constants) and the decoder's tables.
//
// Columns first: results keep 2 extra fraction bits (scaled by 2^11 before the
// descale). Then rows, with a final shift of 13 + 2 + 3 = 18 bits. The sums
// are done in unsigned 32-bit arithmetic so a corrupt block wraps instead of
// overflowing; the arithmetic shifts go through int32_t.
#include "gfx2d/jpg/jpg_idct.h"

namespace {

using u32 = uint32_t;

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// round(x × 2^13)
constexpr u32 F0_298631336 = 2446;
constexpr u32 F0_390180644 = 3196;
constexpr u32 F0_541196100 = 4433;
constexpr u32 F0_765366865 = 6270;
constexpr u32 F0_899976223 = 7373;
constexpr u32 F1_175875602 = 9633;
constexpr u32 F1_501321110 = 12299;
constexpr u32 F1_847759065 = 15137;
constexpr u32 F1_961570560 = 16069;
constexpr u32 F2_053119869 = 16819;
constexpr u32 F2_562915447 = 20995;
constexpr u32 F3_072711026 = 25172;

inline int32_t asr(u32 v, int shift) { return static_cast<int32_t>(v) >> shift; }

// One 8-point pass over x[0], x[step], … x[7 × step]: the eight unscaled sums
// (before the descale) go to out(0..7, value).
template <typename T, typename Out>
inline void butterfly(const T* x, int step, Out out) {
  // Even part: rotation of inputs 2 and 6 by sqrt(2) × c6.
  u32 z2 = u32(x[2 * step]), z3 = u32(x[6 * step]);
  u32 z1 = (z2 + z3) * F0_541196100;
  u32 tmp2 = z1 - z3 * F1_847759065;
  u32 tmp3 = z1 + z2 * F0_765366865;
  z2 = u32(x[0]);
  z3 = u32(x[4 * step]);
  u32 tmp0 = (z2 + z3) << kConstBits;
  u32 tmp1 = (z2 - z3) << kConstBits;
  const u32 t10 = tmp0 + tmp3, t13 = tmp0 - tmp3;
  const u32 t11 = tmp1 + tmp2, t12 = tmp1 - tmp2;

  // Odd part: inputs 7, 5, 3, 1.
  tmp0 = u32(x[7 * step]);
  tmp1 = u32(x[5 * step]);
  tmp2 = u32(x[3 * step]);
  tmp3 = u32(x[1 * step]);
  z1 = tmp0 + tmp3;
  z2 = tmp1 + tmp2;
  z3 = tmp0 + tmp2;
  u32 z4 = tmp1 + tmp3;
  const u32 z5 = (z3 + z4) * F1_175875602;
  tmp0 *= F0_298631336;
  tmp1 *= F2_053119869;
  tmp2 *= F3_072711026;
  tmp3 *= F1_501321110;
  z1 *= 0u - F0_899976223;
  z2 *= 0u - F2_562915447;
  z3 = z3 * (0u - F1_961570560) + z5;
  z4 = z4 * (0u - F0_390180644) + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;

  out(0, t10 + tmp3);
  out(7, t10 - tmp3);
  out(1, t11 + tmp2);
  out(6, t11 - tmp2);
  out(2, t12 + tmp1);
  out(5, t12 - tmp1);
  out(3, t13 + tmp0);
  out(4, t13 - tmp0);
}

JpgTables buildTables() {
  JpgTables t{};
  for (int i = 0; i < 1024; ++i) {
    const int v = (i < 512 ? i : i - 1024) + 128;
    t.idctLimit[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  for (int i = 0; i < 768; ++i) {
    const int v = i - 256;
    t.colourLimit[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  for (int i = 0; i < 256; ++i) {
    const int32_t c = i - 128;
    t.crR[i] = (c * 91881 + 0x8000) >> 16;
    t.cbB[i] = (c * 116130 + 0x8000) >> 16;
    t.crG[i] = c * -46802;
    t.cbG[i] = 0x8000 - c * 22554;
  }
  // Zig-zag: walk the anti-diagonals, alternating direction.
  int k = 0;
  for (int s = 0; s < 15; ++s) {
    for (int i = 0; i <= s; ++i) {
      const int row = (s & 1) ? i : s - i;
      const int col = s - row;
      if (row < 8 && col < 8) t.natural[k++] = uint8_t(row * 8 + col);
    }
  }
  return t;
}

}  // namespace

const JpgTables& jpg_Tables() {
  static const JpgTables tables = buildTables();
  return tables;
}

void jpg_IdctBlock(const int32_t* coef, uint8_t* out, int stride) {
  const uint8_t* limit = jpg_Tables().idctLimit;
  int32_t ws[64];

  // Columns.
  for (int c = 0; c < 8; ++c) {
    const int32_t* x = coef + c;
    int32_t* w = ws + c;
    if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
      // Only the DC term: the column is flat (the full sum gives the same).
      const int32_t dc = static_cast<int32_t>(u32(x[0]) << kPass1Bits);
      for (int r = 0; r < 8; ++r) w[r * 8] = dc;
      continue;
    }
    constexpr int shift = kConstBits - kPass1Bits;
    constexpr u32 round = 1u << (shift - 1);
    butterfly(x, 8, [w](int r, u32 v) { w[r * 8] = asr(v + round, shift); });
  }

  // Rows.
  for (int r = 0; r < 8; ++r, out += stride) {
    const int32_t* x = ws + r * 8;
    if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
      const uint8_t v = limit[asr(u32(x[0]) + (1u << (kPass1Bits + 2)), kPass1Bits + 3) & 1023];
      for (int i = 0; i < 8; ++i) out[i] = v;
      continue;
    }
    constexpr int shift = kConstBits + kPass1Bits + 3;
    constexpr u32 round = 1u << (shift - 1);
    butterfly(x, 1, [out, limit](int i, u32 v) { out[i] = limit[asr(v + round, shift) & 1023]; });
  }
}

void jpg_IdctDcOnly(int32_t dc, uint8_t* out, int stride) {
  // Both passes of a block with only its DC term: one flat value.
  const u32 ws = u32(dc) << kPass1Bits;
  const uint8_t v = jpg_Tables().idctLimit[asr(ws + (1u << (kPass1Bits + 2)), kPass1Bits + 3) & 1023];
  for (int r = 0; r < 8; ++r, out += stride)
    for (int i = 0; i < 8; ++i) out[i] = v;
}
