// Little-endian field access for file and network records. Every record the
// game reads or writes goes through these, byte by byte, so the layout on disk
// never depends on the host's struct packing or byte order.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint8_t rd_u8(const uint8_t* p) { return p[0]; }

inline uint16_t rd_u16le(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t rd_u32le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t rd_u64le(const uint8_t* p) {
  return static_cast<uint64_t>(rd_u32le(p)) | (static_cast<uint64_t>(rd_u32le(p + 4)) << 32);
}

inline int16_t rd_s16le(const uint8_t* p) { return static_cast<int16_t>(rd_u16le(p)); }
inline int32_t rd_s32le(const uint8_t* p) { return static_cast<int32_t>(rd_u32le(p)); }
inline int64_t rd_s64le(const uint8_t* p) { return static_cast<int64_t>(rd_u64le(p)); }

inline void wr_u8(uint8_t* p, uint8_t v) { p[0] = v; }

inline void wr_u16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void wr_u32le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void wr_u64le(uint8_t* p, uint64_t v) {
  wr_u32le(p, static_cast<uint32_t>(v));
  wr_u32le(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void wr_s16le(uint8_t* p, int16_t v) { wr_u16le(p, static_cast<uint16_t>(v)); }
inline void wr_s32le(uint8_t* p, int32_t v) { wr_u32le(p, static_cast<uint32_t>(v)); }
inline void wr_s64le(uint8_t* p, int64_t v) { wr_u64le(p, static_cast<uint64_t>(v)); }

// True when [off, off + len) lies inside a buffer of size bytes, without any
// wrap-around in the sum.
inline bool bytes_InRange(uint64_t off, uint64_t len, uint64_t size) {
  return off <= size && len <= size - off;
}
