// Sorted-span scan converter: a second path for the opaque polygons of large
// near models. It collects a batch of polygons, sorts their edges row by row,
// keeps per row a depth-ordered stack of surfaces, and draws for each polygon
// only the spans where it is in front, with perspective-correct texture
// coordinates, light and depth, through the rasteriser's span routines.
#pragma once
#include <cstdint>

#include "render/rast.h"

constexpr int SCAN_MAX_POLYS = 2000;
constexpr int SCAN_MAX_EDGES = 6000;
constexpr int SCAN_MAX_SPANS = 20000;

// Clears the scene-ready flag (start-up, through rast_InitSpanReciprocals).
void scan_ClearReady();
// Takes the view's clip rectangle, clears the row tables over it, empties the
// pools and counters and marks the scene ready. The same arguments as
// rast_SetTarget.
void scan_BeginScene(const ViewRecord* view, int32_t scale, int32_t debugFlags, int32_t a, int32_t b);
// Adds one polygon (the vertices are modified in place).
void scan_AddPolygon(int32_t flags, PolyVertex* vertices, const ModelMaterial* material);
// Builds the span lists of all polygons.
void scan_SortSpans();
// Draws them.
void scan_DrawSpans();

struct ScanCounts {
  int32_t polys, edges, spans;          // pool entries in use
  int32_t polysDrawn, spansDrawn, pixelsDrawn;
};
ScanCounts scan_Counts();
