// Little-endian reads and writes of wire fields. Callers check the bounds.
#pragma once
#include <cstdint>

inline uint8_t wire_RdU8(const uint8_t* p) { return p[0]; }
// The low byte comes first: 0x34, 0x12 reads as 0x1234.
inline uint16_t wire_RdU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
// The same 16 bits taken as signed: 0xFFFF gives -1.
inline int16_t wire_RdI16(const uint8_t* p) { return (int16_t)wire_RdU16(p); }
inline uint32_t wire_RdU32(const uint8_t* p) {
  // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline int32_t wire_RdI32(const uint8_t* p) { return (int32_t)wire_RdU32(p); }

// Only the low 8 bits are kept: 300 is written as 44.
inline void wire_WrU8(uint8_t* p, uint32_t v) { p[0] = (uint8_t)v; }
inline void wire_WrU16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void wire_WrU32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
