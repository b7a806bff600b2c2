// Software rasteriser and sorted-span scan converter.
#pragma once

// Fills the span reciprocal table and clears the scene-ready flag.
void rast_InitSpanReciprocals();
