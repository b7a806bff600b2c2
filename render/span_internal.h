// Per-pixel helpers of the span routines (four bytes at a time).
#pragma once
#include <cstdint>

#include "render/span.h"

// M(c, level) for each byte of c.
inline uint32_t span_Modulate4(uint32_t c, uint32_t level) {
  uint32_t r = 0;
  for (int b = 0; b < 4; ++b) r |= span_M((c >> (8 * b)) & 0xFF, level) << (8 * b);
  return r;
}

// Each byte through a 256-entry table.
inline uint32_t span_Table4(uint32_t c, const uint8_t* t) {
  return static_cast<uint32_t>(t[c & 0xFF]) | static_cast<uint32_t>(t[(c >> 8) & 0xFF]) << 8 |
         static_cast<uint32_t>(t[(c >> 16) & 0xFF]) << 16 | static_cast<uint32_t>(t[c >> 24]) << 24;
}

// B(c, d, a) for each byte, with ea = E(a) already expanded.
inline uint32_t span_Blend4E(uint32_t c, uint32_t d, uint32_t ea) {
  uint32_t r = 0;
  for (int b = 0; b < 4; ++b) {
    int32_t cb = static_cast<int32_t>((c >> (8 * b)) & 0xFF), db = static_cast<int32_t>((d >> (8 * b)) & 0xFF);
    int32_t x = db + ((((cb - db) * 16) * static_cast<int32_t>(ea)) >> 16);
    x = x < 0 ? 0 : x > 255 ? 255 : x;
    r |= static_cast<uint32_t>(x) << (8 * b);
  }
  return r;
}

// min(255, (E(byte) * k) >> 16) for each byte.
inline uint32_t span_ScaleE4(uint32_t c, uint32_t k) {
  uint32_t r = 0;
  for (int b = 0; b < 4; ++b) {
    uint32_t m = (span_E((c >> (8 * b)) & 0xFF) * k) >> 16;
    r |= (m > 255 ? 255 : m) << (8 * b);
  }
  return r;
}

// Per-byte saturating add.
inline uint32_t span_AddSat4(uint32_t a, uint32_t b) {
  uint32_t sum = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
  uint32_t carry = (a & b) | ((a | b) & sum);  // top bit carry of each byte
  carry &= 0x80808080u;
  uint32_t result = sum ^ ((a ^ b) & 0x80808080u);
  uint32_t overflow = carry >> 7;
  return result | (overflow * 0xFF);
}
