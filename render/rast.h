// Software rasteriser and sorted-span scan converter.
#pragma once
#include <cstdint>

// Fills the span reciprocal table and clears the scene-ready flag.
void rast_InitSpanReciprocals();

struct ViewParams;
// A translucent line between two world points (16.16), clipped to the view.
void rast_DrawWorldLine(const ViewParams* view, const int32_t a[3], const int32_t b[3], uint32_t colour);
