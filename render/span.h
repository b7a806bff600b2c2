// Span routines: pairs of a set-up routine (once per polygon, prepares lit
// colours, factors, texel addressing and palettes) and a span routine (once
// per batch of spans, walks each span's pixels left to right with a strict
// unsigned depth test). Per byte of a pixel, all four bytes:
//   E(x) = (x * 257) >> 4                         (12.4 expansion)
//   M(c, f) = min(255, (E(c) * E(f)) >> 16)        (modulate)
//   B(c, d, a) = clamp(d + (((c - d) * 16 * E(a)) >> 16))   (blend, floor)
// A span routine only follows a set-up call of its own pair.
#pragma once
#include <cstdint>

#include "render/rast.h"

// Per-byte arithmetic, shared with the rasteriser and the tests.
constexpr uint32_t span_E(uint32_t x) { return (x * 257) >> 4; }
constexpr uint32_t span_M(uint32_t c, uint32_t f) {
  uint32_t m = (span_E(c) * span_E(f)) >> 16;
  return m > 255 ? 255 : m;
}
constexpr uint32_t span_B(uint32_t c, uint32_t d, uint32_t a) {
  int32_t r = static_cast<int32_t>(d) +
              ((((static_cast<int32_t>(c) - static_cast<int32_t>(d)) * 16) * static_cast<int32_t>(span_E(a))) >> 16);
  return r < 0 ? 0 : r > 255 ? 255 : static_cast<uint32_t>(r);
}

// The pairs, by the flag bytes that select them.
enum SpanPair : int {
  SPAN_NONE = 0,      // keeps the context, draws nothing
  SPAN_FLAT,          // 0x20, 0x21
  SPAN_BLEND,         // 0x28, 0x29
  SPAN_ALPHA,         // 0x30, 0x31
  SPAN_BLEND_ALPHA,   // 0x38
  SPAN_TEX,           // 0x40
  SPAN_TEX_LERP,      // 0x41
  SPAN_TEX_ALPHA,     // 0x50, 0x51
  SPAN_TEX_PRELIT,    // 0xc0
  SPAN_ADD_TEX,       // 0x800 with 0x40
  SPAN_ADD_ALPHA,     // 0x800 without 0x40
  SPAN_PAIRS
};

void span_GetPair(SpanPair pair, SpanSetupFn* setup, SpanFn* span);

// Forgets every set-up cache keyed by pointers (shifts, palettes, the
// pre-lit palette): called at every rast_SetTarget and scan_BeginScene, so a
// palette changed in place or a texture at a reused address never draws
// stale colours.
void span_DropCaches();

// Texel index of 16.16 texel coordinates for shifts 0..16 (a shift of 0 gives
// index 0 along that axis): the coordinates wrap at the texture size.
inline uint32_t span_TexelIndex(uint32_t u, uint32_t v, int uShift, int vShift) {
  uint32_t iu = uShift ? (u << (16 - uShift)) >> (32 - uShift) : 0;
  uint32_t iv = vShift ? (v << (16 - vShift)) >> (32 - vShift) : 0;
  return iu + (iv << uShift);
}

// Selects the scalar routines (0) or the SSE2 versions (1, the default where
// the processor has SSE2); both give the same bits. The span table takes the
// routines when rast_BuildSpanTable runs. Returns the previous setting.
int span_SetSimd(int on);
