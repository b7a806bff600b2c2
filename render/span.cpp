// Span routines, portable scalar versions (the reference).
#include "render/span.h"

#include <cstring>

#include "render/span_internal.h"

namespace {

// The context of the last set-up call of each pair, with what it prepared.
struct PairState {
  SpanContext c;
  int uShift, vShift;      // clamped to 0..16
  bool ok;                 // the pointers the pair reads are present
};

PairState g_flat, g_blend, g_alpha, g_blendAlpha, g_tex, g_texLerp, g_texAlpha, g_prelit, g_addTex, g_addAlpha;
PairState g_none;

// Constants prepared by the set-up routines.
uint32_t g_flatColour;
uint32_t g_blendColour, g_blendEa;
uint32_t g_alphaColour;
uint32_t g_blendAlphaColour, g_blendAlphaEa;
uint8_t g_texLit[256];      // M(x, L) for the light level of the last 0x40 set-up
uint8_t g_texAlphaLit[256];
uint32_t g_addColourE[4], g_addEa;
// The pre-lit palette and its key.
uint32_t g_prelitPalette[256];
const uint32_t* g_prelitKeyPalette;
uint32_t g_prelitKeyLight;
bool g_prelitValid;

int ClampShift(int32_t s) { return s < 0 ? 0 : s > 16 ? 16 : s; }

void Keep(PairState* st, const SpanContext* c) {
  st->c = *c;
  st->uShift = ClampShift(c->uShift);
  st->vShift = ClampShift(c->vShift);
  st->ok = c->colourRow0 && c->depthRow0;
}

uint32_t LightLevel(const SpanContext* c) { return (c->light >> 8) & 0xFF; }

void BuildLitTable(uint8_t* table, uint32_t level) {
  for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(span_M(i, level));
}

// ------------------------------------------------------------- flat colour

void SetupFlat(const SpanContext* c) {
  Keep(&g_flat, c);
  g_flatColour = span_Modulate4(c->colour, LightLevel(c));
}

void SpanFlat(const SpanRecord* s) {
  if (s->count <= 0 || !g_flat.ok) return;
  uint32_t* col = g_flat.c.colourRow0 + s->offset;
  int32_t* dep = g_flat.c.depthRow0 + s->offset;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  const uint32_t lit = g_flatColour;
  for (int32_t i = 0; i < s->count; ++i, z += dz) {
    if (z < static_cast<uint32_t>(dep[i])) {
      col[i] = lit;
      dep[i] = static_cast<int32_t>(z);
    }
  }
}

// ---------------------------------------------------------- blended colour

void SetupBlend(const SpanContext* c) {
  Keep(&g_blend, c);
  g_blendColour = c->colour;
  g_blendEa = span_E(static_cast<uint32_t>(c->alpha) & 0xFF);
}

void SpanBlend(const SpanRecord* s) {
  if (s->count <= 0 || !g_blend.ok) return;
  uint32_t* col = g_blend.c.colourRow0 + s->offset;
  const int32_t* dep = g_blend.c.depthRow0 + s->offset;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  for (int32_t i = 0; i < s->count; ++i, z += dz)
    if (z < static_cast<uint32_t>(dep[i])) col[i] = span_Blend4E(g_blendColour, col[i], g_blendEa);
}

// ------------------------------------------------------ alpha-mapped colour

void SetupAlpha(const SpanContext* c) {
  Keep(&g_alpha, c);
  g_alpha.ok = g_alpha.ok && c->alphaMap;
  g_alphaColour = c->colour;
}

void SpanAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_alpha.ok) return;
  uint32_t* col = g_alpha.c.colourRow0 + s->offset;
  const int32_t* dep = g_alpha.c.depthRow0 + s->offset;
  const uint8_t* map = g_alpha.c.alphaMap;
  const int us = g_alpha.uShift, vs = g_alpha.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv) {
    if (z < static_cast<uint32_t>(dep[i])) {
      uint32_t a = map[span_TexelIndex(u, v, us, vs)];
      col[i] = span_Blend4E(g_alphaColour, col[i], span_E(a));
    }
  }
}

// ---------------------------------------------- blended alpha-mapped colour

void SetupBlendAlpha(const SpanContext* c) {
  Keep(&g_blendAlpha, c);
  g_blendAlpha.ok = g_blendAlpha.ok && c->alphaMap;
  g_blendAlphaColour = c->colour;
  g_blendAlphaEa = span_E(static_cast<uint32_t>(c->alpha) & 0xFF);
}

void SpanBlendAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_blendAlpha.ok) return;
  uint32_t* col = g_blendAlpha.c.colourRow0 + s->offset;
  const int32_t* dep = g_blendAlpha.c.depthRow0 + s->offset;
  const uint8_t* map = g_blendAlpha.c.alphaMap;
  const int us = g_blendAlpha.uShift, vs = g_blendAlpha.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv) {
    if (z < static_cast<uint32_t>(dep[i])) {
      uint32_t a = (span_E(map[span_TexelIndex(u, v, us, vs)]) * g_blendAlphaEa) >> 16;
      col[i] = span_Blend4E(g_blendAlphaColour, col[i], span_E(a));
    }
  }
}

// --------------------------------------------------- textured, flat light

void SetupTex(const SpanContext* c) {
  Keep(&g_tex, c);
  g_tex.ok = g_tex.ok && c->texels && c->palette;
  BuildLitTable(g_texLit, LightLevel(c));
}

void SpanTex(const SpanRecord* s) {
  if (s->count <= 0 || !g_tex.ok) return;
  uint32_t* col = g_tex.c.colourRow0 + s->offset;
  int32_t* dep = g_tex.c.depthRow0 + s->offset;
  const uint8_t* tex = g_tex.c.texels;
  const uint32_t* pal = g_tex.c.palette;
  const int us = g_tex.uShift, vs = g_tex.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv) {
    if (z < static_cast<uint32_t>(dep[i])) {
      col[i] = span_Table4(pal[tex[span_TexelIndex(u, v, us, vs)]], g_texLit);
      dep[i] = static_cast<int32_t>(z);
    }
  }
}

// ------------------------------------------ textured, pre-lit palette (0xc0)

void SetupPrelit(const SpanContext* c) {
  Keep(&g_prelit, c);
  g_prelit.ok = g_prelit.ok && c->texels && c->palette;
  if (!g_prelit.ok) return;
  uint32_t level = LightLevel(c);
  if (!g_prelitValid || g_prelitKeyPalette != c->palette || g_prelitKeyLight != level) {
    for (int i = 0; i < 256; ++i) g_prelitPalette[i] = span_Modulate4(c->palette[i], level);
    g_prelitKeyPalette = c->palette;
    g_prelitKeyLight = level;
    g_prelitValid = true;
  }
}

void SpanPrelit(const SpanRecord* s) {
  if (s->count <= 0 || !g_prelit.ok) return;
  uint32_t* col = g_prelit.c.colourRow0 + s->offset;
  int32_t* dep = g_prelit.c.depthRow0 + s->offset;
  const uint8_t* tex = g_prelit.c.texels;
  const int us = g_prelit.uShift, vs = g_prelit.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  // Two pixels a step, each with its own depth test; an odd last pixel alone.
  int32_t i = 0;
  for (; i + 1 < s->count; i += 2) {
    uint32_t t0 = g_prelitPalette[tex[span_TexelIndex(u, v, us, vs)]];
    uint32_t t1 = g_prelitPalette[tex[span_TexelIndex(u + du, v + dv, us, vs)]];
    if (z < static_cast<uint32_t>(dep[i])) col[i] = t0, dep[i] = static_cast<int32_t>(z);
    if (z + dz < static_cast<uint32_t>(dep[i + 1])) col[i + 1] = t1, dep[i + 1] = static_cast<int32_t>(z + dz);
    u += 2 * du, v += 2 * dv, z += 2 * dz;
  }
  if (i < s->count && z < static_cast<uint32_t>(dep[i])) {
    col[i] = g_prelitPalette[tex[span_TexelIndex(u, v, us, vs)]];
    dep[i] = static_cast<int32_t>(z);
  }
}

// ------------------------------------------- textured, interpolated light

void SetupTexLerp(const SpanContext* c) {
  Keep(&g_texLerp, c);
  g_texLerp.ok = g_texLerp.ok && c->texels && c->palette;
}

void SpanTexLerp(const SpanRecord* s) {
  if (s->count <= 0 || !g_texLerp.ok) return;
  uint32_t* col = g_texLerp.c.colourRow0 + s->offset;
  int32_t* dep = g_texLerp.c.depthRow0 + s->offset;
  const uint8_t* tex = g_texLerp.c.texels;
  const uint32_t* pal = g_texLerp.c.palette;
  const int us = g_texLerp.uShift, vs = g_texLerp.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  uint32_t k = (static_cast<uint32_t>(s->light) >> 4) & 0xFFFF;
  const uint32_t dk = static_cast<uint32_t>(s->dlight >> 4) & 0xFFFF;
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv, k = (k + dk) & 0xFFFF) {
    if (z < static_cast<uint32_t>(dep[i])) {
      col[i] = span_ScaleE4(pal[tex[span_TexelIndex(u, v, us, vs)]], k);
      dep[i] = static_cast<int32_t>(z);
    }
  }
}

// ------------------------------------------- textured with per-texel alpha

void SetupTexAlpha(const SpanContext* c) {
  Keep(&g_texAlpha, c);
  g_texAlpha.ok = g_texAlpha.ok && c->texels && c->palette;
  BuildLitTable(g_texAlphaLit, LightLevel(c));
}

void SpanTexAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_texAlpha.ok) return;
  uint32_t* col = g_texAlpha.c.colourRow0 + s->offset;
  int32_t* dep = g_texAlpha.c.depthRow0 + s->offset;
  const uint8_t* tex = g_texAlpha.c.texels;
  const uint32_t* pal = g_texAlpha.c.palette;
  const int us = g_texAlpha.uShift, vs = g_texAlpha.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv) {
    if (z < static_cast<uint32_t>(dep[i])) {
      uint32_t idx = 2 * span_TexelIndex(u, v, us, vs);
      uint32_t a = tex[idx + 1];
      uint32_t c = span_Table4(pal[tex[idx]], g_texAlphaLit);
      col[i] = span_Blend4E(c, col[i], span_E(a));
      if (a > 127) dep[i] = static_cast<int32_t>(z);
    }
  }
}

// ------------------------------------------------------ additive textured

void SetupAddTex(const SpanContext* c) {
  Keep(&g_addTex, c);
  g_addTex.ok = g_addTex.ok && c->texels && c->palette;
}

void SpanAddTex(const SpanRecord* s) {
  if (s->count <= 0 || !g_addTex.ok) return;
  uint32_t* col = g_addTex.c.colourRow0 + s->offset;
  const int32_t* dep = g_addTex.c.depthRow0 + s->offset;
  const uint8_t* tex = g_addTex.c.texels;
  const uint32_t* pal = g_addTex.c.palette;
  const int us = g_addTex.uShift, vs = g_addTex.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv)
    if (z < static_cast<uint32_t>(dep[i])) col[i] = span_AddSat4(col[i], pal[tex[span_TexelIndex(u, v, us, vs)]]);
}

// ------------------------------------------------ additive alpha-mapped colour

void SetupAddAlpha(const SpanContext* c) {
  Keep(&g_addAlpha, c);
  for (int b = 0; b < 4; ++b) g_addColourE[b] = span_E((c->colour >> (8 * b)) & 0xFF);
  g_addEa = span_E(static_cast<uint32_t>(c->alpha) & 0xFF);
}

void SpanAddAlpha(const SpanRecord* s) {
  if (s->count <= 0 || !g_addAlpha.ok) return;
  uint32_t* col = g_addAlpha.c.colourRow0 + s->offset;
  const int32_t* dep = g_addAlpha.c.depthRow0 + s->offset;
  // Without an alpha map the coverage is full.
  const uint8_t* map = g_addAlpha.c.alphaMap;
  const int us = g_addAlpha.uShift, vs = g_addAlpha.vShift;
  uint32_t z = static_cast<uint32_t>(s->depth), dz = static_cast<uint32_t>(s->ddepth);
  uint32_t u = static_cast<uint32_t>(s->u), v = static_cast<uint32_t>(s->v);
  const uint32_t du = static_cast<uint32_t>(s->du), dv = static_cast<uint32_t>(s->dv);
  for (int32_t i = 0; i < s->count; ++i, z += dz, u += du, v += dv) {
    if (z < static_cast<uint32_t>(dep[i])) {
      uint32_t a = map ? map[span_TexelIndex(u, v, us, vs)] : 255;
      uint32_t k = span_E((span_E(a) * g_addEa) >> 16);
      uint32_t add = 0;
      for (int b = 0; b < 4; ++b) {
        uint32_t m = (g_addColourE[b] * k) >> 16;
        add |= (m > 255 ? 255 : m) << (8 * b);
      }
      col[i] = span_AddSat4(col[i], add);
    }
  }
}

// ---------------------------------------------------------------- default

void SetupNone(const SpanContext* c) { Keep(&g_none, c); }
void SpanNone(const SpanRecord*) {}

struct Pair {
  SpanSetupFn setup;
  SpanFn span;
};

const Pair kScalar[SPAN_PAIRS] = {
    {SetupNone, SpanNone},           {SetupFlat, SpanFlat},     {SetupBlend, SpanBlend},
    {SetupAlpha, SpanAlpha},         {SetupBlendAlpha, SpanBlendAlpha},
    {SetupTex, SpanTex},             {SetupTexLerp, SpanTexLerp}, {SetupTexAlpha, SpanTexAlpha},
    {SetupPrelit, SpanPrelit},       {SetupAddTex, SpanAddTex}, {SetupAddAlpha, SpanAddAlpha},
};

int g_simd = 0;

}  // namespace

void span_GetPair(SpanPair pair, SpanSetupFn* setup, SpanFn* span) {
  if (pair < 0 || pair >= SPAN_PAIRS) pair = SPAN_NONE;
  *setup = kScalar[pair].setup;
  *span = kScalar[pair].span;
  if (g_simd) span_SimdOverride(pair, setup, span);
}

void span_DropCaches() {
  g_prelitValid = false;
  g_prelitKeyPalette = nullptr;
}

int span_SetSimd(int on) {
  int old = g_simd;
  g_simd = on ? 1 : 0;
  return old;
}
