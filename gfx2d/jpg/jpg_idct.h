// Inner pieces of the JPEG decoder that tests and benchmarks reach directly:
// the inverse DCT and the tables it shares with the colour conversion.
#pragma once
#include <cstdint>

struct JpgTables {
  // IDCT output limit, indexed by the low 10 bits of a level-shifted sample
  // (a signed 10-bit value): saturated to 0..255 after adding 128.
  uint8_t idctLimit[1024];
  // Colour range limit: entry colourLimit[256 + v] is v saturated to 0..255,
  // for v in -256 … 511.
  uint8_t colourLimit[768];
  // Colour conversion terms indexed by the chroma byte (c = byte - 128),
  // 16.16 fixed point.
  int32_t crR[256];  // (c × 1.402 + 0.5) >> 16
  int32_t cbB[256];  // (c × 1.772 + 0.5) >> 16
  int32_t crG[256];  // c × -0.71414, unshifted
  int32_t cbG[256];  // 0.5 - c × 0.34414, unshifted
  // Zig-zag position k → natural index.
  uint8_t natural[64];
};

// Built once, on first use (thread-safe).
const JpgTables& jpg_Tables();

// Accurate integer inverse DCT of one 8×8 block of dequantised coefficients
// (natural order) into samples; out rows are stride bytes apart. Any input
// is safe: the arithmetic wraps in 32 bits and the limit table clips.
void jpg_IdctBlock(const int32_t* coef, uint8_t* out, int stride);

// The same for a block whose only non-zero coefficient is the DC term.
void jpg_IdctDcOnly(int32_t dc, uint8_t* out, int stride);
