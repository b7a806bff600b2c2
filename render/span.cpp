// Span routines. Each span loop is written once, over a per-pixel arithmetic
// policy: the portable scalar one (the reference) and an SSE2 one that works
// on the four bytes of a pixel at once and gives the same bits (a
// differential test checks every member on random spans).
#include "render/span.h"

#include <cstring>

#include "render/span_internal.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
// A 64-bit target is required as well as SSE2, because Split moves two texel indices at a time
// through _mm_cvtsi128_si64, which exists only there. Without this macro span_GetPair hands out
// the scalar routines.
#define BR2_SPAN_SSE2 1
#endif

namespace {

// The context of the last set-up call of each pair, with what it prepared.
struct PairState {
  SpanContext c;
  int uShift, vShift;      // clamped to 0..16
  uint32_t uMask, vMask;   // texel masks of those shifts
  bool ok;                 // the pointers the pair reads are present
};

// Each pair owns its state, so setting up one pair leaves the others as they were. A span routine
// works from the last set-up of its own pair, which must therefore run again whenever the colour,
// light, texture or target changes. The scalar and SSE2 members of a pair share the same state.
PairState g_flat, g_blend, g_alpha, g_blendAlpha, g_tex, g_texLerp, g_texAlpha, g_prelit, g_addTex, g_addAlpha;
PairState g_none;

// A span routine's work on one span; the batch routines run it on each span
// of a batch in turn.
using SpanOne = void (*)(const SpanRecord* span);
// The routine is a template argument, so the compiler can inline it into the loop instead of
// calling through a pointer for each span.
template <SpanOne One>
void Batch(const SpanRecord* spans, int32_t count) {
  for (int32_t i = 0; i < count; ++i) One(spans + i);
}

// Constants prepared by the set-up routines.
uint32_t g_flatColour;
// These are levels already passed through span_E, which turns a byte into a 12-bit factor: 255
// becomes 4095 and 128 becomes 2056. The product of two such factors shifted down by 16 is a byte
// again.
uint32_t g_blendEa, g_blendAlphaEa, g_addEa;
uint32_t g_texLevel, g_texAlphaLevel;
// The pre-lit palette and its key.
uint32_t g_prelitPalette[256];
// The key is the palette's address and the light level, not the palette's contents, so colours
// changed in place are noticed only after span_DropCaches.
const uint32_t* g_prelitKeyPalette;
uint32_t g_prelitKeyLight;
bool g_prelitValid;

// Texel bits are read from bit 16 upwards of a 32-bit coordinate, so no more than 16 of them
// exist.
int ClampShift(int32_t s) { return s < 0 ? 0 : s > 16 ? 16 : s; }

void Keep(PairState* st, const SpanContext* c) {
  st->c = *c;
  st->uShift = ClampShift(c->uShift);
  st->vShift = ClampShift(c->vShift);
  // A shift of 0 gives a mask of 0, so that coordinate always selects texel 0.
  st->uMask = (1u << st->uShift) - 1;
  st->vMask = (1u << st->vShift) - 1;
  // The set-up routines that need a texture, palette or alpha map narrow this flag further. Span
  // routines test it first, so a context with a missing pointer draws nothing.
  st->ok = c->colourRow0 && c->depthRow0;
}

// Takes bits 8 to 15 of the light: 0xFFFF gives 255 and 0x8000 gives 128.
uint32_t LightLevel(const SpanContext* c) { return (c->light >> 8) & 0xFF; }

// The texel index of span_TexelIndex, with the shifts' masks prepared: for a
// shift s of 1..16, (u << (16 - s)) >> (32 - s) is bits 16 .. 15 + s of u.
struct Texel {
  uint32_t um, vm;
  int us;
  // The masks make the texture repeat and keep the index inside it. With both shifts 6, u = 70 <<
  // 16 wraps to texel 6, and together with v = 3 << 16 the index is 3 * 64 + 6 = 198.
  uint32_t operator()(uint32_t u, uint32_t v) const { return ((u >> 16) & um) | (((v >> 16) & vm) << us); }
};
Texel TexelOf(const PairState& st) { return Texel{st.uMask, st.vMask, st.uShift}; }

// ---------------------------------------------------------- arithmetic

struct ScalarOps {
  // M(c, level) per byte; e = E(level).
  static uint32_t Mod(uint32_t c, uint32_t e) {
    uint32_t r = 0;
    for (int b = 0; b < 4; ++b) {
      // For a byte of 200 and level 128 this is 3212 * 2056 >> 16 = 100. Full byte and full level
      // give 4095 * 4095 >> 16 = 255, so white stays white.
      uint32_t m = (span_E((c >> (8 * b)) & 0xFF) * e) >> 16;
      r |= (m > 255 ? 255 : m) << (8 * b);
    }
    return r;
  }
  static uint32_t Blend(uint32_t c, uint32_t d, uint32_t ea) { return span_Blend4E(c, d, ea); }
  static uint32_t Scale(uint32_t c, uint32_t k) { return span_ScaleE4(c, k); }
  static uint32_t Add(uint32_t a, uint32_t b) { return span_AddSat4(a, b); }
};

#if BR2_SPAN_SSE2
struct Sse2Ops {
  static __m128i Bytes(uint32_t c) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_setzero_si128()); }
  // E(x) = (x * 257) >> 4 in 16-bit lanes: x * 257 is the byte in both halves.
  static __m128i Expand(uint32_t c) {
    __m128i x = _mm_cvtsi32_si128(static_cast<int>(c));
    // Pairing the byte with itself makes x * 257 without a multiplication: 0x80 becomes 0x8080,
    // and the shift leaves 0x808, which is 2056.
    return _mm_srli_epi16(_mm_unpacklo_epi8(x, x), 4);
  }
  // Packing saturates each lane to 0..255, which does the work of the clamp in the scalar version.
  static uint32_t Pack(__m128i w) { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w))); }
  static uint32_t Mod(uint32_t c, uint32_t e) {
    return Pack(_mm_mulhi_epu16(Expand(c), _mm_set1_epi16(static_cast<int16_t>(e))));
  }
  static uint32_t Blend(uint32_t c, uint32_t d, uint32_t ea) {
    __m128i dw = Bytes(d);
    // The result is d + (c - d) * ea / 4096, rounded down. The shift by 4 lets the high half of
    // the 16-bit product do the division, and the largest difference, 255 * 16 = 4080, still fits
    // a signed lane. For c = 200, d = 100 and ea = 2056 it gives 100 + 50 = 150.
    __m128i diff = _mm_slli_epi16(_mm_sub_epi16(Bytes(c), dw), 4);
    return Pack(_mm_add_epi16(dw, _mm_mulhi_epi16(diff, _mm_set1_epi16(static_cast<int16_t>(ea)))));
  }
  static uint32_t Scale(uint32_t c, uint32_t k) {
    return Pack(_mm_mulhi_epu16(Expand(c), _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(k)))));
  }
  static uint32_t Add(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)))));
  }
};
#endif

// Walks a span: for each pixel that passes the depth test, fn(i, u, v, k,
// z) with the pixel index and the stepped values; u, v, depth and light step
// for every pixel, drawn or not.
struct Walk {
  uint32_t u, v, z, l;
  uint32_t du, dv, dz, dl;
  explicit Walk(const SpanRecord* s)
      : u(static_cast<uint32_t>(s->u)), v(static_cast<uint32_t>(s->v)), z(static_cast<uint32_t>(s->depth)),
        l(static_cast<uint32_t>(s->light)), du(static_cast<uint32_t>(s->du)), dv(static_cast<uint32_t>(s->dv)),
        dz(static_cast<uint32_t>(s->ddepth)), dl(static_cast<uint32_t>(s->dlight)) {}
  // The values are unsigned so that stepping wraps modulo 2^32; a negative step stored in a signed
  // record field works the same way.
  void Next() { u += du, v += dv, z += dz, l += dl; }
};

// ------------------------------------------------------------- set-ups

void SetupFlat(const SpanContext* c) {
  Keep(&g_flat, c);
  // Colour and light are constant over the span, so the lighting is done once here and the loop
  // only stores the result.
  g_flatColour = span_Modulate4(c->colour, LightLevel(c));
}
void SetupBlend(const SpanContext* c) {
  Keep(&g_blend, c);
  g_blendEa = span_E(static_cast<uint32_t>(c->alpha) & 0xFF);
}
void SetupAlpha(const SpanContext* c) {
  Keep(&g_alpha, c);
  // The loop reads the map for every pixel that passes the depth test, so a context without one
  // must disable the pair.
  g_alpha.ok = g_alpha.ok && c->alphaMap;
}
void SetupBlendAlpha(const SpanContext* c) {
  Keep(&g_blendAlpha, c);
  g_blendAlpha.ok = g_blendAlpha.ok && c->alphaMap;
  g_blendAlphaEa = span_E(static_cast<uint32_t>(c->alpha) & 0xFF);
}
void SetupTex(const SpanContext* c) {
  Keep(&g_tex, c);
  g_tex.ok = g_tex.ok && c->texels && c->palette;
  g_texLevel = span_E(LightLevel(c));
}
void SetupPrelit(const SpanContext* c) {
  Keep(&g_prelit, c);
  g_prelit.ok = g_prelit.ok && c->texels && c->palette;
  // Returning here keeps the cached palette and its key untouched when the context cannot be
  // drawn.
  if (!g_prelit.ok) return;
  uint32_t level = LightLevel(c);
  // Lighting the 256 palette entries once replaces a modulation per pixel. Consecutive set-ups
  // with the same palette and level reuse the table.
  if (!g_prelitValid || g_prelitKeyPalette != c->palette || g_prelitKeyLight != level) {
    for (int i = 0; i < 256; ++i) g_prelitPalette[i] = span_Modulate4(c->palette[i], level);
    g_prelitKeyPalette = c->palette;
    g_prelitKeyLight = level;
    g_prelitValid = true;
  }
}
void SetupTexLerp(const SpanContext* c) {
  Keep(&g_texLerp, c);
  g_texLerp.ok = g_texLerp.ok && c->texels && c->palette;
}
void SetupTexAlpha(const SpanContext* c) {
  Keep(&g_texAlpha, c);
  g_texAlpha.ok = g_texAlpha.ok && c->texels && c->palette;
  g_texAlphaLevel = span_E(LightLevel(c));
}
void SetupAddTex(const SpanContext* c) {
  Keep(&g_addTex, c);
  g_addTex.ok = g_addTex.ok && c->texels && c->palette;
}
void SetupAddAlpha(const SpanContext* c) {
  Keep(&g_addAlpha, c);
  // No alpha map is demanded here, unlike in the other alpha-mapped pairs, because the loop treats
  // a missing map as full coverage.
  g_addEa = span_E(static_cast<uint32_t>(c->alpha) & 0xFF);
}
void SetupNone(const SpanContext* c) { Keep(&g_none, c); }
// Stands in for pairs outside the table, so callers can run the returned pointers without testing
// them.
void SpanNone(const SpanRecord*, int32_t) {}

// ------------------------------------------------------------- span loops

template <class Ops>
void SpanFlat(const SpanRecord* s) {
  if (s->count <= 0 || !g_flat.ok) return;
  uint32_t* col = g_flat.c.colourRow0 + s->offset;
  int32_t* dep = g_flat.c.depthRow0 + s->offset;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  const uint32_t lit = g_flatColour;
  for (int32_t i = 0; i < s->count; ++i, z += dz) {
    // A smaller depth is nearer, and the comparison is strict, so at equal depth the pixel drawn
    // first stays. It is unsigned, so depths with the top bit set count as far and not as
    // negative.
    if (z < static_cast<uint32_t>(dep[i])) {
      col[i] = lit;
      dep[i] = static_cast<int32_t>(z);
    }
  }
}

#if BR2_SPAN_SSE2
// Flat colour four pixels a step: an unsigned compare by flipping the top bit.
template <>
void SpanFlat<Sse2Ops>(const SpanRecord* s) {
  if (s->count <= 0 || !g_flat.ok) return;
  uint32_t* col = g_flat.c.colourRow0 + s->offset;
  int32_t* dep = g_flat.c.depthRow0 + s->offset;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  // SSE2 compares 32-bit lanes only as signed numbers. Flipping the top bit of both sides keeps
  // the unsigned order: 1 against 0x80000000 becomes 0x80000001 against 0, which is less, as it
  // should be.
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i lit = _mm_set1_epi32(static_cast<int>(g_flatColour));
  __m128i zv = _mm_setr_epi32(static_cast<int>(z), static_cast<int>(z + dz), static_cast<int>(z + 2 * dz),
                              static_cast<int>(z + 3 * dz));
  const __m128i step = _mm_set1_epi32(static_cast<int>(4 * dz));
  int32_t i = 0;
  for (; i + 4 <= s->count; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dep + i));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + i));
    __m128i pass = _mm_cmplt_epi32(_mm_xor_si128(zv, flip), _mm_xor_si128(d, flip));
    // There is no masked store, so all four pixels are written and those that failed the test get
    // their old value back.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i), _mm_or_si128(_mm_and_si128(pass, lit), _mm_andnot_si128(pass, c)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dep + i), _mm_or_si128(_mm_and_si128(pass, zv), _mm_andnot_si128(pass, d)));
    zv = _mm_add_epi32(zv, step);
  }
  // z still holds the depth of the first pixel here, so it is moved to the first of the up to
  // three pixels left over.
  z += static_cast<uint32_t>(i) * dz;
  for (; i < s->count; ++i, z += dz) {
    if (z < static_cast<uint32_t>(dep[i])) {
      col[i] = g_flatColour;
      dep[i] = static_cast<int32_t>(z);
    }
  }
}
#endif

template <class Ops>
void SpanBlend(const SpanRecord* s) {
  if (s->count <= 0 || !g_blend.ok) return;
  uint32_t* col = g_blend.c.colourRow0 + s->offset;
  const int32_t* dep = g_blend.c.depthRow0 + s->offset;
  const uint32_t colour = g_blend.c.colour, ea = g_blendEa;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  // Depth is tested but not written, so a translucent span hides nothing drawn after it.
  for (int32_t i = 0; i < s->count; ++i, z += dz)
    if (z < static_cast<uint32_t>(dep[i])) col[i] = Ops::Blend(colour, col[i], ea);
}

template <class Ops>
void SpanAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_alpha.ok) return;
  uint32_t* col = g_alpha.c.colourRow0 + s->offset;
  const int32_t* dep = g_alpha.c.depthRow0 + s->offset;
  const uint8_t* map = g_alpha.c.alphaMap;
  const Texel texel = TexelOf(g_alpha);
  const uint32_t colour = g_alpha.c.colour;
  Walk w(s);
  // The walk steps on every pixel, including hidden ones; stepping only on drawn pixels would
  // shift the map after each hidden one.
  for (int32_t i = 0; i < s->count; ++i, w.Next())
    if (w.z < static_cast<uint32_t>(dep[i])) col[i] = Ops::Blend(colour, col[i], span_E(map[texel(w.u, w.v)]));
}

template <class Ops>
void SpanBlendAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_blendAlpha.ok) return;
  uint32_t* col = g_blendAlpha.c.colourRow0 + s->offset;
  const int32_t* dep = g_blendAlpha.c.depthRow0 + s->offset;
  const uint8_t* map = g_blendAlpha.c.alphaMap;
  const Texel texel = TexelOf(g_blendAlpha);
  const uint32_t colour = g_blendAlpha.c.colour, ea = g_blendAlphaEa;
  Walk w(s);
  for (int32_t i = 0; i < s->count; ++i, w.Next()) {
    if (w.z < static_cast<uint32_t>(dep[i])) {
      // The coverage of the map and the alpha of the whole span are multiplied first and then
      // expanded again. With both at 128, a = 2056 * 2056 >> 16 = 64 and the blend factor is 1028,
      // about a quarter.
      uint32_t a = (span_E(map[texel(w.u, w.v)]) * ea) >> 16;
      col[i] = Ops::Blend(colour, col[i], span_E(a));
    }
  }
}

template <class Ops>
void SpanTex(const SpanRecord* s) {
  if (s->count <= 0 || !g_tex.ok) return;
  uint32_t* col = g_tex.c.colourRow0 + s->offset;
  int32_t* dep = g_tex.c.depthRow0 + s->offset;
  const uint8_t* tex = g_tex.c.texels;
  const uint32_t* pal = g_tex.c.palette;
  const Texel texel = TexelOf(g_tex);
  const uint32_t e = g_texLevel;
  Walk w(s);
  for (int32_t i = 0; i < s->count; ++i, w.Next()) {
    if (w.z < static_cast<uint32_t>(dep[i])) {
      // The texel is a palette index, and the light is applied to the colour it selects, not to
      // the index.
      col[i] = Ops::Mod(pal[tex[texel(w.u, w.v)]], e);
      dep[i] = static_cast<int32_t>(w.z);
    }
  }
}

// Two pixels a step, each with its own depth test; an odd last pixel alone.
template <class Ops>
void SpanPrelit(const SpanRecord* s) {
  if (s->count <= 0 || !g_prelit.ok) return;
  uint32_t* col = g_prelit.c.colourRow0 + s->offset;
  int32_t* dep = g_prelit.c.depthRow0 + s->offset;
  const uint8_t* tex = g_prelit.c.texels;
  const Texel texel = TexelOf(g_prelit);
  const uint32_t* lit = g_prelitPalette;
  Walk w(s);
  int32_t i = 0;
  // Both texels are fetched before the depth tests, so hidden pixels read the texture as well; the
  // masks keep those reads in range.
  for (; i + 1 < s->count; i += 2) {
    uint32_t t0 = lit[tex[texel(w.u, w.v)]];
    uint32_t z0 = w.z;
    w.Next();
    uint32_t t1 = lit[tex[texel(w.u, w.v)]];
    uint32_t z1 = w.z;
    w.Next();
    if (z0 < static_cast<uint32_t>(dep[i])) col[i] = t0, dep[i] = static_cast<int32_t>(z0);
    if (z1 < static_cast<uint32_t>(dep[i + 1])) col[i + 1] = t1, dep[i + 1] = static_cast<int32_t>(z1);
  }
  if (i < s->count && w.z < static_cast<uint32_t>(dep[i])) {
    col[i] = lit[tex[texel(w.u, w.v)]];
    dep[i] = static_cast<int32_t>(w.z);
  }
}

template <class Ops>
void SpanTexLerp(const SpanRecord* s) {
  if (s->count <= 0 || !g_texLerp.ok) return;
  uint32_t* col = g_texLerp.c.colourRow0 + s->offset;
  int32_t* dep = g_texLerp.c.depthRow0 + s->offset;
  const uint8_t* tex = g_texLerp.c.texels;
  const uint32_t* pal = g_texLerp.c.palette;
  const Texel texel = TexelOf(g_texLerp);
  Walk w(s);
  // The light factor steps as a 16-bit value.
  uint32_t k = (static_cast<uint32_t>(s->light) >> 4) & 0xFFFF;
  // A negative step works through the 16-bit wrap: dlight = -160 becomes 0xFFF6, and a factor of
  // 100 then steps to 90. Light 0xFFFF shifted by 4 is 4095, the same factor that span_E gives for
  // 255.
  const uint32_t dk = static_cast<uint32_t>(s->dlight >> 4) & 0xFFFF;
  for (int32_t i = 0; i < s->count; ++i, w.Next(), k = (k + dk) & 0xFFFF) {
    if (w.z < static_cast<uint32_t>(dep[i])) {
      col[i] = Ops::Scale(pal[tex[texel(w.u, w.v)]], k);
      dep[i] = static_cast<int32_t>(w.z);
    }
  }
}

template <class Ops>
void SpanTexAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_texAlpha.ok) return;
  uint32_t* col = g_texAlpha.c.colourRow0 + s->offset;
  int32_t* dep = g_texAlpha.c.depthRow0 + s->offset;
  const uint8_t* tex = g_texAlpha.c.texels;
  const uint32_t* pal = g_texAlpha.c.palette;
  const Texel texel = TexelOf(g_texAlpha);
  const uint32_t e = g_texAlphaLevel;
  Walk w(s);
  for (int32_t i = 0; i < s->count; ++i, w.Next()) {
    if (w.z < static_cast<uint32_t>(dep[i])) {
      // Texels of this pair take two bytes, the palette index and then the alpha, so the texel
      // number is doubled.
      uint32_t idx = 2 * texel(w.u, w.v);
      uint32_t a = tex[idx + 1];
      col[i] = Ops::Blend(Ops::Mod(pal[tex[idx]], e), col[i], span_E(a));
      // Only pixels that are at least about half opaque enter the depth buffer. Fainter ones are
      // blended but leave the old depth, so they do not hide what is drawn behind them later.
      if (a > 127) dep[i] = static_cast<int32_t>(w.z);
    }
  }
}

template <class Ops>
void SpanAddTex(const SpanRecord* s) {
  if (s->count <= 0 || !g_addTex.ok) return;
  uint32_t* col = g_addTex.c.colourRow0 + s->offset;
  const int32_t* dep = g_addTex.c.depthRow0 + s->offset;
  const uint8_t* tex = g_addTex.c.texels;
  const uint32_t* pal = g_addTex.c.palette;
  const Texel texel = TexelOf(g_addTex);
  Walk w(s);
  // The palette colour is added as it is, without the context's light, and depth is left alone.
  // Adding saturates, so overlapping spans go towards white instead of wrapping round.
  for (int32_t i = 0; i < s->count; ++i, w.Next())
    if (w.z < static_cast<uint32_t>(dep[i])) col[i] = Ops::Add(col[i], pal[tex[texel(w.u, w.v)]]);
}

template <class Ops>
void SpanAddAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_addAlpha.ok) return;
  uint32_t* col = g_addAlpha.c.colourRow0 + s->offset;
  const int32_t* dep = g_addAlpha.c.depthRow0 + s->offset;
  // Without an alpha map the coverage is full.
  const uint8_t* map = g_addAlpha.c.alphaMap;
  const Texel texel = TexelOf(g_addAlpha);
  const uint32_t colour = g_addAlpha.c.colour, ea = g_addEa;
  Walk w(s);
  for (int32_t i = 0; i < s->count; ++i, w.Next()) {
    if (w.z < static_cast<uint32_t>(dep[i])) {
      uint32_t a = map ? map[texel(w.u, w.v)] : 255;
      // Map coverage and span alpha are combined into one byte that dims the colour before it is
      // added. With both at 255, k is 255 and the colour is added in full.
      uint32_t k = (span_E(a) * ea) >> 16;
      col[i] = Ops::Add(col[i], Ops::Mod(colour, span_E(k)));
    }
  }
}

#if BR2_SPAN_SSE2
// Four pixels a step: the texels are fetched one by one, the depth test,
// the arithmetic and the stores work on all four. A last part of fewer than
// four pixels goes through the per-pixel loop (the same arithmetic), started
// where the four-pixel loop stopped.
namespace sse2 {

const __m128i kZero = _mm_setzero_si128();
const __m128i kFlip = _mm_set1_epi32(static_cast<int>(0x80000000u));

// Bytes are widened to 16-bit lanes because the arithmetic needs more than 8 bits. Lo takes pixels
// 0 and 1 of a vector and Hi takes pixels 2 and 3, so the results must be packed in that order.
inline __m128i Lo(__m128i p) { return _mm_unpacklo_epi8(p, kZero); }
inline __m128i Hi(__m128i p) { return _mm_unpackhi_epi8(p, kZero); }
// E() of each byte in 16-bit lanes.
inline __m128i ExpandLo(__m128i p) { return _mm_srli_epi16(_mm_unpacklo_epi8(p, p), 4); }
inline __m128i ExpandHi(__m128i p) { return _mm_srli_epi16(_mm_unpackhi_epi8(p, p), 4); }
// B(c, d, a) on two pixels in 16-bit lanes.
inline __m128i Blend(__m128i c, __m128i d, __m128i ea) {
  return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, d), 4), ea));
}

// Holds the depths of four neighbouring pixels; one Next moves all of them on by four pixels. It
// must be called once per group of four, or the depth test drifts away from the pixels.
struct Step {
  __m128i zv, step;
  Step(uint32_t z, uint32_t dz)
      : zv(_mm_setr_epi32(static_cast<int>(z), static_cast<int>(z + dz), static_cast<int>(z + 2 * dz),
                          static_cast<int>(z + 3 * dz))),
        step(_mm_set1_epi32(static_cast<int>(4 * dz))) {}
  __m128i Pass(const int32_t* dep) const {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dep));
    return _mm_cmplt_epi32(_mm_xor_si128(zv, kFlip), _mm_xor_si128(d, kFlip));
  }
  void Next() { zv = _mm_add_epi32(zv, step); }
};

inline __m128i Load(const void* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  // The mask must be all ones or all zeros in each lane, as the comparisons produce it, since the
  // choice is made bit by bit.
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The rest of a span from pixel i, through the per-pixel loop.
inline void Rest(SpanOne fn, const SpanRecord* s, int32_t i) {
  if (i >= s->count) return;
  SpanRecord r = *s;
  // Multiplying by k modulo 2^32 gives the same value as k single steps, so the scalar loop
  // carries on with the values it would have had at pixel i.
  uint32_t k = static_cast<uint32_t>(i);
  r.offset = s->offset + i;
  r.count = s->count - i;
  r.u = static_cast<int32_t>(static_cast<uint32_t>(s->u) + k * static_cast<uint32_t>(s->du));
  r.v = static_cast<int32_t>(static_cast<uint32_t>(s->v) + k * static_cast<uint32_t>(s->dv));
  r.depth = static_cast<int32_t>(static_cast<uint32_t>(s->depth) + k * static_cast<uint32_t>(s->ddepth));
  r.light = static_cast<int32_t>(static_cast<uint32_t>(s->light) + k * static_cast<uint32_t>(s->dlight));
  fn(&r);
}

}  // namespace sse2

template <>
void SpanBlend<Sse2Ops>(const SpanRecord* s) {
  using namespace sse2;
  if (s->count <= 0 || !g_blend.ok) return;
  uint32_t* col = g_blend.c.colourRow0 + s->offset;
  const int32_t* dep = g_blend.c.depthRow0 + s->offset;
  const __m128i c4 = _mm_set1_epi32(static_cast<int>(g_blend.c.colour));
  const __m128i clo = Lo(c4);
  const __m128i ea = _mm_set1_epi16(static_cast<int16_t>(g_blendEa));
  Step z(static_cast<uint32_t>(s->depth), static_cast<uint32_t>(s->ddepth));
  int32_t i = 0;
  for (; i + 4 <= s->count; i += 4, z.Next()) {
    // The old colours serve twice: as the background of the blend and as the value put back where
    // the depth test fails.
    __m128i old = Load(col + i);
    __m128i out = _mm_packus_epi16(Blend(clo, Lo(old), ea), Blend(clo, Hi(old), ea));
    Store(col + i, Select(z.Pass(dep + i), out, old));
  }
  // The scalar member must be named here. Passing the SSE2 one would bring the same short span
  // back to this point without end.
  Rest(SpanBlend<ScalarOps>, s, i);
}

// Members whose texel fetch is per pixel: the four texel indices are made
// as a vector and moved out two by two; body(indices, old, &depthMask) gives
// the new colours of four pixels from the fetched texels and the old colours.
struct Idx4 {
  uint32_t i0, i1, i2, i3;
};
inline Idx4 Split(__m128i v) {
  // Each 64-bit move carries two indices, the lower one in the low half, so four indices need two
  // moves from the vector to integer registers.
  uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
  uint64_t b = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
  return {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(b),
          static_cast<uint32_t>(b >> 32)};
}
inline __m128i Gather4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // The arguments land in pixel order, a in the lowest lane, which matches the order of pixels in
  // memory.
  __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
  __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_cvtsi32_si128(static_cast<int>(d)));
  return _mm_unpacklo_epi64(ab, cd);
}

const __m128i kAll = _mm_set1_epi32(-1);

// IndexScale: the indices are shifted left by it (texels of two bytes).
template <bool WriteDepth, int IndexScale = 0, class Body>
void Loop4(const SpanRecord* s, uint32_t* col, int32_t* dep, const Texel& texel, Body body, SpanOne rest) {
  using namespace sse2;
  Step z(static_cast<uint32_t>(s->depth), static_cast<uint32_t>(s->ddepth));
  const uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  __m128i uv = _mm_setr_epi32(static_cast<int>(u), static_cast<int>(u + du), static_cast<int>(u + 2 * du),
                              static_cast<int>(u + 3 * du));
  __m128i vv = _mm_setr_epi32(static_cast<int>(v), static_cast<int>(v + dv), static_cast<int>(v + 2 * dv),
                              static_cast<int>(v + 3 * dv));
  const __m128i ustep = _mm_set1_epi32(static_cast<int>(4 * du)), vstep = _mm_set1_epi32(static_cast<int>(4 * dv));
  // The index calculation is that of Texel, done on four pixels at once, so both must change
  // together or the scalar remainder would pick different texels.
  const __m128i um = _mm_set1_epi32(static_cast<int>(texel.um)), vm = _mm_set1_epi32(static_cast<int>(texel.vm));
  const __m128i us = _mm_cvtsi32_si128(texel.us);
  const int32_t n = s->count;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, z.Next()) {
    __m128i iu = _mm_and_si128(_mm_srli_epi32(uv, 16), um);
    __m128i iv = _mm_sll_epi32(_mm_and_si128(_mm_srli_epi32(vv, 16), vm), us);
    __m128i ix = _mm_or_si128(iu, iv);
    // IndexScale is a template constant, so the shift costs nothing in the members with one-byte
    // texels.
    if (IndexScale) ix = _mm_slli_epi32(ix, IndexScale);
    const Idx4 idx = Split(ix);
    uv = _mm_add_epi32(uv, ustep);
    vv = _mm_add_epi32(vv, vstep);
    const __m128i old = Load(col + i);
    const __m128i d = Load(dep + i);
    // A body may clear lanes of this mask to keep a pixel's colour but not its depth. Bodies that
    // leave it alone write depth for every pixel that passes the test.
    __m128i dmask = kAll;
    // The body runs before the depth test takes effect, so texels are fetched for hidden pixels
    // too.
    const __m128i out = body(idx, old, &dmask);
    const __m128i pass = _mm_cmplt_epi32(_mm_xor_si128(z.zv, kFlip), _mm_xor_si128(d, kFlip));
    Store(col + i, Select(pass, out, old));
    if (WriteDepth) Store(dep + i, Select(_mm_and_si128(pass, dmask), z.zv, d));
  }
  // The routine passed in must be the scalar member of the same pair, since it reads that pair's
  // state and finishes the last one to three pixels.
  sse2::Rest(rest, s, i);
}


// Per-pixel factors (< 2^16) of four pixels as 16-bit lanes, pixels 0-1 and 2-3.
inline __m128i FactorsLo(__m128i fv) {
  // Each factor is first doubled into two neighbouring 32-bit lanes and then copied into the upper
  // halves, which gives four equal 16-bit lanes per pixel, one for each colour byte. A factor of
  // 2^16 or more would spill into its copy, which is why the limit matters.
  __m128i x = _mm_unpacklo_epi32(fv, fv);
  return _mm_or_si128(x, _mm_slli_epi32(x, 16));
}
inline __m128i FactorsHi(__m128i fv) {
  __m128i x = _mm_unpackhi_epi32(fv, fv);
  return _mm_or_si128(x, _mm_slli_epi32(x, 16));
}

// E(a) of each alpha byte in the four 16-bit lanes of a pixel.
struct FactorTable {
  uint64_t f[256];
};
constexpr FactorTable MakeFactors() {
  FactorTable t{};
  // The multiplication copies the factor into all four lanes without carries, as it stays below
  // 2^16: for 255 the entry is 0x0FFF0FFF0FFF0FFF.
  for (uint32_t a = 0; a < 256; ++a) t.f[a] = span_E(a) * 0x0001000100010001ull;
  return t;
}
constexpr FactorTable kFactor = MakeFactors();
// The factors of two pixels, the first in the low half.
inline __m128i Factors2(const uint64_t* t, uint32_t a, uint32_t b) {
  // _mm_set_epi64x takes the high half first, hence b before a.
  return _mm_set_epi64x(static_cast<long long>(t[b]), static_cast<long long>(t[a]));
}

// Tables the SSE2 members build on first use and keep while their key holds:
// the blended alpha-mapped factors by E(alpha), the additive alpha-mapped
// colours by colour and E(alpha), the lit palette of per-texel alpha by
// palette and light (a pointer key: dropped with the other caches).
uint64_t g_blendAlphaFactor[256];
uint32_t g_blendAlphaFactorKey;
bool g_blendAlphaFactorValid;
uint32_t g_addAlphaColour[256];
uint32_t g_addAlphaKeyColour, g_addAlphaKeyEa;
bool g_addAlphaValid;
uint32_t g_texAlphaPalette[256];
const uint32_t* g_texAlphaKeyPalette;
uint32_t g_texAlphaKeyLevel;
bool g_texAlphaValid;

template <>
void SpanPrelit<Sse2Ops>(const SpanRecord* s) {
  if (s->count <= 0 || !g_prelit.ok) return;
  const uint8_t* tex = g_prelit.c.texels;
  const uint32_t* lit = g_prelitPalette;
  Loop4<true>(
      s, g_prelit.c.colourRow0 + s->offset, g_prelit.c.depthRow0 + s->offset, TexelOf(g_prelit),
      [&](const Idx4& x, __m128i, __m128i*) {
        // The table already holds lit colours, so the body has no arithmetic, only four lookups.
        return Gather4(lit[tex[x.i0]], lit[tex[x.i1]], lit[tex[x.i2]], lit[tex[x.i3]]);
      },
      SpanPrelit<ScalarOps>);
}

template <>
void SpanTex<Sse2Ops>(const SpanRecord* s) {
  if (s->count <= 0 || !g_tex.ok) return;
  const uint8_t* tex = g_tex.c.texels;
  const uint32_t* pal = g_tex.c.palette;
  const __m128i e = _mm_set1_epi16(static_cast<int16_t>(g_texLevel));
  Loop4<true>(
      s, g_tex.c.colourRow0 + s->offset, g_tex.c.depthRow0 + s->offset, TexelOf(g_tex),
      [&](const Idx4& x, __m128i, __m128i*) {
        // The four palette colours are gathered first and lit together, which gives each the same
        // result as ScalarOps::Mod.
        __m128i p = Gather4(pal[tex[x.i0]], pal[tex[x.i1]], pal[tex[x.i2]], pal[tex[x.i3]]);
        return _mm_packus_epi16(_mm_mulhi_epu16(sse2::ExpandLo(p), e), _mm_mulhi_epu16(sse2::ExpandHi(p), e));
      },
      SpanTex<ScalarOps>);
}

template <>
void SpanAlpha<Sse2Ops>(const SpanRecord* s) {
  using namespace sse2;
  if (s->count <= 0 || !g_alpha.ok) return;
  const uint8_t* map = g_alpha.c.alphaMap;
  const __m128i clo = Lo(_mm_set1_epi32(static_cast<int>(g_alpha.c.colour)));
  const uint64_t* f = kFactor.f;
  Loop4<false>(
      s, g_alpha.c.colourRow0 + s->offset, g_alpha.c.depthRow0 + s->offset, TexelOf(g_alpha),
      [&](const Idx4& x, __m128i old, __m128i*) {
        // Each pixel has its own blend factor, looked up from its alpha byte; the colour is the
        // same for all of them and was widened once outside the loop.
        return _mm_packus_epi16(Blend(clo, Lo(old), Factors2(f, map[x.i0], map[x.i1])),
                                Blend(clo, Hi(old), Factors2(f, map[x.i2], map[x.i3])));
      },
      SpanAlpha<ScalarOps>);
}

template <>
void SpanBlendAlpha<Sse2Ops>(const SpanRecord* s) {
  using namespace sse2;
  if (s->count <= 0 || !g_blendAlpha.ok) return;
  const uint32_t ea = g_blendAlphaEa;
  // The key is the expanded alpha alone, because the colour is applied in the loop and does not
  // enter the table. The index into kFactor stays in range: at most 4095 * 4095 >> 16 = 255.
  if (!g_blendAlphaFactorValid || g_blendAlphaFactorKey != ea) {
    // a = (E(map) E(alpha)) >> 16, then its E.
    for (uint32_t m = 0; m < 256; ++m) g_blendAlphaFactor[m] = kFactor.f[(span_E(m) * ea) >> 16];
    g_blendAlphaFactorKey = ea;
    g_blendAlphaFactorValid = true;
  }
  const uint8_t* map = g_blendAlpha.c.alphaMap;
  const __m128i clo = Lo(_mm_set1_epi32(static_cast<int>(g_blendAlpha.c.colour)));
  const uint64_t* f = g_blendAlphaFactor;
  Loop4<false>(
      s, g_blendAlpha.c.colourRow0 + s->offset, g_blendAlpha.c.depthRow0 + s->offset, TexelOf(g_blendAlpha),
      [&](const Idx4& x, __m128i old, __m128i*) {
        return _mm_packus_epi16(Blend(clo, Lo(old), Factors2(f, map[x.i0], map[x.i1])),
                                Blend(clo, Hi(old), Factors2(f, map[x.i2], map[x.i3])));
      },
      SpanBlendAlpha<ScalarOps>);
}

template <>
void SpanTexAlpha<Sse2Ops>(const SpanRecord* s) {
  using namespace sse2;
  if (s->count <= 0 || !g_texAlpha.ok) return;
  const uint32_t* pal = g_texAlpha.c.palette;
  const uint32_t e = g_texAlphaLevel;
  // The palette is lit once per palette and level, which turns the modulation per pixel into a
  // lookup. The scalar remainder still modulates each pixel and reaches the same colours.
  if (!g_texAlphaValid || g_texAlphaKeyPalette != pal || g_texAlphaKeyLevel != e) {
    for (int t = 0; t < 256; ++t) g_texAlphaPalette[t] = Sse2Ops::Mod(pal[t], e);
    g_texAlphaKeyPalette = pal;
    g_texAlphaKeyLevel = e;
    g_texAlphaValid = true;
  }
  const uint8_t* tex = g_texAlpha.c.texels;
  const uint32_t* lit = g_texAlphaPalette;
  const uint64_t* f = kFactor.f;
  // Alpha above 127 writes depth: E(127) = 2040, E(128) = 2056.
  const __m128i opaque = _mm_set1_epi16(2040);
  Loop4<true, 1>(
      s, g_texAlpha.c.colourRow0 + s->offset, g_texAlpha.c.depthRow0 + s->offset, TexelOf(g_texAlpha),
      [&](const Idx4& x, __m128i old, __m128i* dm) {
        // The indices were already doubled by Loop4, so byte 0 at each address is the palette
        // index and byte 1 the alpha.
        const uint8_t *t0 = tex + x.i0, *t1 = tex + x.i1, *t2 = tex + x.i2, *t3 = tex + x.i3;
        __m128i p = Gather4(lit[t0[0]], lit[t1[0]], lit[t2[0]], lit[t3[0]]);
        // These factors do two jobs: they blend the colours, and compared with the threshold they
        // make the depth mask. Each comparison yields four equal 16-bit lanes per pixel, and
        // packing them gives four equal bytes, a full 32-bit mask in pixel order.
        __m128i flo = Factors2(f, t0[1], t1[1]), fhi = Factors2(f, t2[1], t3[1]);
        *dm = _mm_packs_epi16(_mm_cmpgt_epi16(flo, opaque), _mm_cmpgt_epi16(fhi, opaque));
        return _mm_packus_epi16(Blend(Lo(p), Lo(old), flo), Blend(Hi(p), Hi(old), fhi));
      },
      SpanTexAlpha<ScalarOps>);
}

// Interpolated light: the 16-bit light factors of four pixels step as a
// vector; the rest of the span starts from the factor reached.
template <>
void SpanTexLerp<Sse2Ops>(const SpanRecord* s) {
  using namespace sse2;
  if (s->count <= 0 || !g_texLerp.ok) return;
  uint32_t* col = g_texLerp.c.colourRow0 + s->offset;
  int32_t* dep = g_texLerp.c.depthRow0 + s->offset;
  const uint8_t* tex = g_texLerp.c.texels;
  const uint32_t* pal = g_texLerp.c.palette;
  const Texel texel = TexelOf(g_texLerp);
  Step z(static_cast<uint32_t>(s->depth), static_cast<uint32_t>(s->ddepth));
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  uint32_t k = (static_cast<uint32_t>(s->light) >> 4) & 0xFFFF;
  const uint32_t dk = static_cast<uint32_t>(s->dlight >> 4) & 0xFFFF;
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  // Factors are cut to 16 bits after every step, as in the scalar loop. Without the cut a negative
  // step, held as a large 16-bit number, would carry into the upper half and spoil FactorsLo and
  // FactorsHi.
  __m128i kv = _mm_and_si128(_mm_setr_epi32(static_cast<int>(k), static_cast<int>(k + dk), static_cast<int>(k + 2 * dk),
                                            static_cast<int>(k + 3 * dk)),
                             low16);
  const __m128i kstep = _mm_set1_epi32(static_cast<int>(4 * dk));
  int32_t i = 0;
  for (; i + 4 <= s->count; i += 4, z.Next()) {
    // This member has its own loop, since Loop4 gives its body no stepped light; the texel indices
    // are therefore computed one by one.
    uint32_t t0 = pal[tex[texel(u, v)]];
    uint32_t t1 = pal[tex[texel(u + du, v + dv)]];
    uint32_t t2 = pal[tex[texel(u + 2 * du, v + 2 * dv)]];
    uint32_t t3 = pal[tex[texel(u + 3 * du, v + 3 * dv)]];
    u += 4 * du, v += 4 * dv;
    __m128i p = _mm_setr_epi32(static_cast<int>(t0), static_cast<int>(t1), static_cast<int>(t2), static_cast<int>(t3));
    __m128i out = _mm_packus_epi16(_mm_mulhi_epu16(ExpandLo(p), FactorsLo(kv)), _mm_mulhi_epu16(ExpandHi(p), FactorsHi(kv)));
    __m128i pass = z.Pass(dep + i);
    Store(col + i, Select(pass, out, Load(col + i)));
    Store(dep + i, Select(pass, z.zv, Load(dep + i)));
    kv = _mm_and_si128(_mm_add_epi32(kv, kstep), low16);
  }
  // The general Rest cannot be used here, because it steps the light before the shift by 4 while
  // the loop steps the shifted factor. With dlight = 15 the loop's factor never moves, whereas 16
  // steps of the unshifted light would raise it by 15.
  if (i >= s->count) return;
  SpanRecord r = *s;
  uint32_t n = static_cast<uint32_t>(i);
  r.offset = s->offset + i;
  r.count = s->count - i;
  r.u = static_cast<int32_t>(u);
  r.v = static_cast<int32_t>(v);
  r.depth = static_cast<int32_t>(static_cast<uint32_t>(s->depth) + n * static_cast<uint32_t>(s->ddepth));
  // Shifting the factor back up by 4 cancels the shift down at the start of the scalar loop, which
  // so resumes with exactly the factor reached.
  r.light = static_cast<int32_t>(((k + n * dk) & 0xFFFF) << 4);
  SpanTexLerp<ScalarOps>(&r);
}

template <>
void SpanAddTex<Sse2Ops>(const SpanRecord* s) {
  if (s->count <= 0 || !g_addTex.ok) return;
  const uint8_t* tex = g_addTex.c.texels;
  const uint32_t* pal = g_addTex.c.palette;
  Loop4<false>(
      s, g_addTex.c.colourRow0 + s->offset, g_addTex.c.depthRow0 + s->offset, TexelOf(g_addTex),
      [&](const Idx4& x, __m128i old, __m128i*) {
        // The byte-wise saturating add needs no widening to 16 bits: 200 + 100 gives 255.
        return _mm_adds_epu8(old, Gather4(pal[tex[x.i0]], pal[tex[x.i1]], pal[tex[x.i2]], pal[tex[x.i3]]));
      },
      SpanAddTex<ScalarOps>);
}

// The added colour depends only on the alpha byte: M(colour, E(k)) with
// k = (E(a) E(alpha)) >> 16, a table of 256 colours.
template <>
void SpanAddAlpha<Sse2Ops>(const SpanRecord* s) {
  if (s->count <= 0 || !g_addAlpha.ok) return;
  const uint32_t colour = g_addAlpha.c.colour, ea = g_addEa;
  // Colour and alpha are both compared by value, so this table cannot hold colours of another
  // set-up. A change of either one rebuilds all 256 entries.
  if (!g_addAlphaValid || g_addAlphaKeyColour != colour || g_addAlphaKeyEa != ea) {
    for (uint32_t a = 0; a < 256; ++a) g_addAlphaColour[a] = Sse2Ops::Mod(colour, span_E((span_E(a) * ea) >> 16));
    g_addAlphaKeyColour = colour;
    g_addAlphaKeyEa = ea;
    g_addAlphaValid = true;
  }
  const uint8_t* map = g_addAlpha.c.alphaMap;
  const uint32_t* add = g_addAlphaColour;
  uint32_t* col = g_addAlpha.c.colourRow0 + s->offset;
  int32_t* dep = g_addAlpha.c.depthRow0 + s->offset;
  // The vector loop would read through the map pointer, so this case gets a body that ignores the
  // indices. The scalar remainder makes the same test itself.
  if (!map) {
    // Without an alpha map the coverage is full.
    const __m128i full = _mm_set1_epi32(static_cast<int>(add[255]));
    Loop4<false>(
        s, col, dep, TexelOf(g_addAlpha), [&](const Idx4&, __m128i old, __m128i*) { return _mm_adds_epu8(old, full); },
        SpanAddAlpha<ScalarOps>);
    return;
  }
  Loop4<false>(
      s, col, dep, TexelOf(g_addAlpha),
      [&](const Idx4& x, __m128i old, __m128i*) {
        return _mm_adds_epu8(old, Gather4(add[map[x.i0]], add[map[x.i1]], add[map[x.i2]], add[map[x.i3]]));
      },
      SpanAddAlpha<ScalarOps>);
}
#endif

struct Pair {
  SpanSetupFn setup;
  SpanFn span;
};

// The entries are picked by the numeric value of a SpanPair, so their order must follow that
// enumeration. A new pair needs its entry at the matching place, and its SSE2 specialisation has
// to be declared above this table, before the table's use would instantiate the general template.
template <class Ops>
constexpr Pair kPairs[SPAN_PAIRS] = {
    {SetupNone, SpanNone},
    {SetupFlat, Batch<SpanFlat<Ops>>},
    {SetupBlend, Batch<SpanBlend<Ops>>},
    {SetupAlpha, Batch<SpanAlpha<Ops>>},
    {SetupBlendAlpha, Batch<SpanBlendAlpha<Ops>>},
    {SetupTex, Batch<SpanTex<Ops>>},
    {SetupTexLerp, Batch<SpanTexLerp<Ops>>},
    {SetupTexAlpha, Batch<SpanTexAlpha<Ops>>},
    {SetupPrelit, Batch<SpanPrelit<Ops>>},
    {SetupAddTex, Batch<SpanAddTex<Ops>>},
    {SetupAddAlpha, Batch<SpanAddAlpha<Ops>>},
};

#if BR2_SPAN_SSE2
int g_simd = 1;
#else
int g_simd = 0;
#endif

}  // namespace

void span_GetPair(SpanPair pair, SpanSetupFn* setup, SpanFn* span) {
  // A value outside the table falls back to the pair that draws nothing, so the lookup never
  // leaves the array.
  if (pair < 0 || pair >= SPAN_PAIRS) pair = SPAN_NONE;
#if BR2_SPAN_SSE2
  // The choice is made at lookup. Pointers fetched earlier keep their version after span_SetSimd,
  // and mixing the two is harmless to the state because both use the same set-up routine.
  const Pair& p = g_simd ? kPairs<Sse2Ops>[pair] : kPairs<ScalarOps>[pair];
#else
  const Pair& p = kPairs<ScalarOps>[pair];
#endif
  *setup = p.setup;
  *span = p.span;
}

void span_DropCaches() {
  // Needed whenever palette contents may have changed at an unchanged address, which the pointer
  // keys of the lit palettes cannot notice. The next use of each table then rebuilds it.
  g_prelitValid = false;
  g_prelitKeyPalette = nullptr;
#if BR2_SPAN_SSE2
  g_texAlphaValid = false;
  g_texAlphaKeyPalette = nullptr;
  g_blendAlphaFactorValid = false;
  g_addAlphaValid = false;
#endif
}

int span_SetSimd(int on) {
  // The former setting is returned so a caller can restore it afterwards. In a build without the
  // SSE2 members the request has no effect and the result is 0.
  int old = g_simd;
#if BR2_SPAN_SSE2
  g_simd = on ? 1 : 0;
#else
  (void)on;
#endif
  return old;
}
