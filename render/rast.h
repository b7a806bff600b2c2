// Software rasteriser: draws one screen-space polygon (three vertices) into
// the colour and depth buffers of the current view, as a line, a pixel, three
// pixels or a filled triangle cut into horizontal spans. Each span is filled
// by the routine pair that the polygon's flag byte selects (render/span.h).
//
// Pixel rules of a triangle: a row is drawn when its centre lies below the
// top vertex and above the bottom vertex; a pixel when its centre lies right
// of the left edge and at or left of the right edge. Triangles sharing an
// edge thus cover each pixel once, with one exception kept on purpose: when
// two triangles share a horizontal edge (or a middle vertex) exactly on a
// row centre, that row of the lower triangle's upper part is stepped from the
// row below and can leave a one-row crack.
#pragma once
#include <cstdint>

#include "render/view.h"

struct ModelMaterial;

// Polygon flags (the low byte indexes the span tables).
enum : int32_t {
  POLY_LIGHT_LERP = 0x01,  // the light word varies across the polygon
  POLY_BLEND = 0x08,       // blended with the material's alpha
  POLY_ALPHA_MAP = 0x10,   // the material's alpha map modulates coverage
  POLY_FLAT = 0x20,        // flat material colour
  POLY_TEXTURED = 0x40,    // 8-bit texels through the material palette
  POLY_LARGE = 0x80,       // large on screen: textured polygons take the pre-lit palette
  POLY_TWO_SIDED = 0x100,
  POLY_LINE = 0x200,       // a line from vertex 0 to vertex 1
  POLY_CARRIED = 0x400,
  POLY_ADDITIVE = 0x800,   // saturating add
};

// One vertex in screen space.
struct PolyVertex {
  int32_t sx, sy;    // 16.16 pixels
  int32_t depth;     // camera-space depth, 16.16; smaller is nearer
  int32_t u, v;      // 16.16, 1.0 = the whole texture; become 16.16 texels when drawn
  int32_t ix, iy;    // whole pixels, filled by the rasteriser
  uint32_t light;    // bits 8-15 flat light level; low 16 bits interpolated light
  uint32_t light2;   // second colour word (hardware path only)
};

// A polygon held in a draw list.
struct PolyRecord {
  int32_t flags;
  PolyVertex v[3];
  const ModelMaterial* material;
  uint32_t argb;     // 0 none; low 24 bits replace the colour; a top byte the alpha
};

// What a span set-up routine receives, once per polygon.
struct SpanContext {
  uint32_t colour;   // material colour, or the override's low 24 bits
  uint32_t light;    // vertex 0's light word
  int32_t alpha;     // 0..255
  int32_t uMask, vMask;
  int32_t uShift, vShift;
  int32_t* depthRow0;
  uint32_t* colourRow0;
  const uint8_t* texels;
  const uint8_t* alphaMap;
  const uint32_t* palette;
};

// One span.
struct SpanRecord {
  int32_t offset;    // first pixel from the start of the buffer
  int32_t count;     // pixels; nothing when <= 0
  int32_t u, v;      // 16.16 texels at the first pixel
  int32_t depth;     // 16.16
  int32_t light;
  int32_t du, dv, ddepth, dlight;  // steps per pixel
};

using SpanSetupFn = void (*)(const SpanContext* context);
// A span routine draws a batch of spans (those of one polygon, or one
// piece): each in turn, in the order given, as if drawn one by one.
using SpanFn = void (*)(const SpanRecord* spans, int32_t count);

// The hardware path that rast_SetHardware routes polygons to (installed by
// the hardware driver; none yet).
using RastHardwareFn = int (*)(int32_t flags, PolyVertex* vertices, const ModelMaterial* material,
                               uint32_t argb);
extern RastHardwareFn rast_hardwareDraw;

// Fills the span reciprocal table and clears the scene-ready flag.
void rast_InitSpanReciprocals();

// Fills the two 256-entry tables of routine pairs.
void rast_BuildSpanTable();
// The routine pair for a flag word (the additive pairs for 0x800).
void rast_GetSpanFuncs(int32_t flags, SpanSetupFn* setup, SpanFn* span);
// Replaces one table entry (tests install counting routines); the next
// rast_BuildSpanTable restores it.
void rast_SetSpanFuncs(int index, SpanSetupFn setup, SpanFn span);

// Selects the view all drawing uses, stores the debug flags (bit 0: outline
// spans) and resets the counters; scale, a and b are kept and not used. An
// unusable view (or none) draws nothing. Drops the span routines' caches.
void rast_SetTarget(const ViewRecord* view, int32_t scale, int32_t debugFlags, int32_t a, int32_t b);
const ViewRecord* rast_Target();
void rast_SetHardware(int on);

// Draws a polygon; the vertices are modified in place (texture coordinates
// scaled to texels, integer positions). 0 when something was handed to
// drawing, 1 when it lies wholly outside the clip rectangle (or cannot be
// drawn: no view, no material, the hardware path missing).
int rast_DrawPolygon(int32_t flags, PolyVertex* vertices, const ModelMaterial* material, uint32_t argb);
// A line from a to b in the material's colour and alpha; never writes depth.
void rast_DrawLine(const PolyVertex* a, const PolyVertex* b, const ModelMaterial* material);

// Pixel blend of points: alpha 255 stores colour and depth; otherwise each
// byte blends with E-expanded factors and the depth is kept.
void rast_BlendPixel(int32_t depth, int32_t* depthCell, uint32_t colour, int32_t alpha, uint32_t* colourCell);

// Triangles and spans drawn since the last rast_SetTarget.
uint32_t rast_TriangleCount();
uint32_t rast_SpanCount();

// The reciprocal table 0x10000 / n (n = 1..128; entry 0 is 0x10000).
const int32_t* rast_SpanReciprocals();
