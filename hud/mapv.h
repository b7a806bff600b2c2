// The map view.
#pragma once
#include <cstdint>

void mapv_ClearItems();
void mapv_BuildColourRamp();

struct DrawSurface;
// Draws the surroundings of the local player into a virtual rectangle at a
// zoom, optionally with the grid and the labels.
void mapv_Draw(DrawSurface* s, int x0, int y0, int x1, int y1, int32_t zoom, int grid, int labels);
