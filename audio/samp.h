// The in-memory sample every sound path plays: a 16-byte header directly
// followed by unsigned 8-bit mono samples (128 = silence).
//   0  tag "SAMP"
//   4  u32 sample count
//   8  u32 step, 4.28 fixed point: source rate / 22050
//  12  u8  attenuation shift (each gain is shifted right by it)
//  13  u8  version (1)
//  14  two bytes not used
// The header is read and written byte by byte, little-endian, so a block is
// the same on every host.
#pragma once
#include <cstddef>
#include <cstdint>

struct SampHeader {
  uint8_t head[16];
};

constexpr size_t SAMP_HEADER_SIZE = 16;
constexpr uint32_t SAMP_ONE_STEP = 1u << 28;  // 4.28: one source sample per output frame

inline uint32_t samp_RdU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void samp_WrU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint32_t samp_Count(const SampHeader* s) { return samp_RdU32(s->head + 4); }
inline uint32_t samp_Step(const SampHeader* s) { return samp_RdU32(s->head + 8); }
inline uint8_t samp_Shift(const SampHeader* s) { return s->head[12]; }
inline const uint8_t* samp_Data(const SampHeader* s) {
  return reinterpret_cast<const uint8_t*>(s) + SAMP_HEADER_SIZE;
}

// True when the block is at least a header long and starts with "SAMP".
inline bool samp_IsSamp(const void* block, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  return block && size >= SAMP_HEADER_SIZE && p[0] == 'S' && p[1] == 'A' && p[2] == 'M' && p[3] == 'P';
}

// The header step for a source rate: trunc(rate * 16 / 22050) << 24, so rates
// play rounded down to a multiple of 22050/16 Hz. The multiple is kept within
// 1..255: a rate under 1378 Hz would otherwise never advance, and one of
// 352800 Hz or more would not fit the field.
inline uint32_t samp_StepForRate(uint32_t rate) {
  uint64_t m = uint64_t(rate) * 16 / 22050;
  if (m < 1) m = 1;
  if (m > 255) m = 255;
  return uint32_t(m) << 24;
}

// Writes a header: tag, count, step for the rate, shift 0, version 1.
inline void samp_WriteHeader(uint8_t* block, uint32_t count, uint32_t rate) {
  block[0] = 'S';
  block[1] = 'A';
  block[2] = 'M';
  block[3] = 'P';
  samp_WrU32(block + 4, count);
  samp_WrU32(block + 8, samp_StepForRate(rate));
  block[12] = 0;
  block[13] = 1;
  block[14] = 0;
  block[15] = 0;
}
