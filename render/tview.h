// Terrain renderer: the tile caches.
#pragma once

// Allocates the tile buffers: grids of 2^t x 2^t entries (t = 8 or 9), one
// set or two. 1, or 0 when memory runs out; frees any previous buffers first.
int tview_AllocTiles(int t, int twoSets);
void tview_FreeTiles();
// Marks every cached tile stale (mission start, video mode change).
void tview_InvalidateTiles();
// Applies the colour adjustment to the terrain's palette.
void tview_AdjustPalette();
// Sets the water up for the loaded terrain.
void tview_SetupWater();
