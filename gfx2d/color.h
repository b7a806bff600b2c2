// Colour adjustment: per-terrain brightness, saturation and channel factors
// applied to model, terrain and particle colours when they are loaded, and the
// two gamma tables read by the terrain mip builder and the map colour ramp.
#pragma once
#include <cstdint>

// Neutral settings, cleared tables, gamma working arrays copied from the
// static tables and recorded.
void color_Reset();

void color_SetAdjust(int brightness, int saturation, int red, int green, int blue);
void color_BuildTables(int brightness, int red, int green, int blue);
void color_AdjustRGB(uint8_t* red, uint8_t* green, uint8_t* blue);
void color_AdjustPixel(uint32_t* pixel);        // top byte kept
void color_AdjustPixels(uint32_t* pixels, int count);  // top byte = new luminance
void color_SetGammaTables(uint8_t* up, uint8_t* down);

// The brightness curve: round(sqrt(255 i) - i).
int color_Curve(int i);
// Channel table entry (channel 0 red, 1 green, 2 blue).
uint8_t color_Channel(int channel, int level);

// The static gamma tables and the recorded working arrays.
extern const uint8_t color_gammaUpStatic[256];
extern const uint8_t color_gammaDownStatic[256];
uint8_t* color_GammaUp();
uint8_t* color_GammaDown();
