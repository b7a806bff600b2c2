// Colour adjustment tables.
#include "gfx2d/color.h"

#include <cstring>

// gammaUp[i] = round(255 (i/255)^1.25), gammaDown[i] = round(255 (i/255)^0.8),
// kept as data so every machine holds the same bytes.
const uint8_t color_gammaUpStatic[256] = {
      0,   0,   1,   1,   1,   2,   2,   3,   3,   4,   4,   5,   6,   6,   7,   7,
      8,   9,   9,  10,  11,  11,  12,  13,  13,  14,  15,  15,  16,  17,  18,  18,
     19,  20,  21,  21,  22,  23,  24,  24,  25,  26,  27,  28,  28,  29,  30,  31,
     32,  32,  33,  34,  35,  36,  37,  37,  38,  39,  40,  41,  42,  43,  44,  44,
     45,  46,  47,  48,  49,  50,  51,  52,  52,  53,  54,  55,  56,  57,  58,  59,
     60,  61,  62,  63,  64,  65,  66,  66,  67,  68,  69,  70,  71,  72,  73,  74,
     75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,
     91,  92,  93,  94,  95,  96,  97,  98,  99, 100, 101, 103, 104, 105, 106, 107,
    108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 121, 122, 123, 124,
    125, 126, 127, 128, 129, 130, 131, 132, 134, 135, 136, 137, 138, 139, 140, 141,
    142, 144, 145, 146, 147, 148, 149, 150, 151, 152, 154, 155, 156, 157, 158, 159,
    160, 162, 163, 164, 165, 166, 167, 168, 170, 171, 172, 173, 174, 175, 177, 178,
    179, 180, 181, 182, 184, 185, 186, 187, 188, 189, 191, 192, 193, 194, 195, 196,
    198, 199, 200, 201, 202, 204, 205, 206, 207, 208, 210, 211, 212, 213, 214, 216,
    217, 218, 219, 220, 222, 223, 224, 225, 227, 228, 229, 230, 231, 233, 234, 235,
    236, 238, 239, 240, 241, 243, 244, 245, 246, 248, 249, 250, 251, 253, 254, 255,
};
// The exponents 1.25 and 0.8 are reciprocals, so the tables undo each other up to rounding:
// gammaUp[128] is 108 and gammaDown[108] is 128, but gammaUp[2] is 1 and gammaDown[1] is 3.
const uint8_t color_gammaDownStatic[256] = {
      0,   3,   5,   7,   9,  11,  13,  14,  16,  18,  19,  21,  22,  24,  25,  26,
     28,  29,  31,  32,  33,  35,  36,  37,  39,  40,  41,  42,  44,  45,  46,  47,
     48,  50,  51,  52,  53,  54,  56,  57,  58,  59,  60,  61,  63,  64,  65,  66,
     67,  68,  69,  70,  71,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,
     84,  85,  86,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99, 100,
    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
    117, 118, 119, 120, 121, 122, 123, 123, 124, 125, 126, 127, 128, 129, 130, 131,
    132, 133, 134, 135, 136, 137, 138, 139, 140, 140, 141, 142, 143, 144, 145, 146,
    147, 148, 149, 150, 151, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161,
    161, 162, 163, 164, 165, 166, 167, 168, 169, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 177, 178, 179, 180, 181, 182, 183, 183, 184, 185, 186, 187, 188, 189,
    190, 190, 191, 192, 193, 194, 195, 196, 196, 197, 198, 199, 200, 201, 202, 202,
    203, 204, 205, 206, 207, 207, 208, 209, 210, 211, 212, 212, 213, 214, 215, 216,
    217, 217, 218, 219, 220, 221, 222, 222, 223, 224, 225, 226, 227, 227, 228, 229,
    230, 231, 232, 232, 233, 234, 235, 236, 236, 237, 238, 239, 240, 240, 241, 242,
    243, 244, 245, 245, 246, 247, 248, 249, 249, 250, 251, 252, 253, 253, 254, 255,
};

namespace {

// 128 is the neutral value of each setting. The channel table starts as zeros, so until it is
// built every adjusted colour comes out black. up and down are null until color_SetGammaTables
// runs.
struct ColorState {
  int brightness = 128, saturation = 128, red = 128, green = 128, blue = 128;
  uint8_t table[3][256] = {};
  uint8_t workUp[256] = {}, workDown[256] = {};
  uint8_t* up = nullptr;
  uint8_t* down = nullptr;
} g;

// The curve peaks at 64 near level 64 (sqrt(255 * 64) rounds to 128, less 64) and is 0 at both
// ends, so it fits int8_t.
int8_t g_curve[256];
bool g_curveReady = false;

// round(sqrt(n)) in integers: the square root of an integer is never k + 0.5.
int roundSqrt(int n) {
  int k = 0;
  while ((k + 1) * (k + 1) <= n) k++;
  // (k + 0.5)^2 is k*k + k + 0.25, so an integer rounds up from k*k + k + 1: with k = 2, 6 gives 2
  // and 7 gives 3.
  return n >= k * k + k + 1 ? k + 1 : k;
}

void buildCurve() {
  if (g_curveReady) return;
  for (int i = 0; i < 256; i++) g_curve[i] = int8_t(roundSqrt(255 * i) - i);
  g_curveReady = true;
}

int clampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// Moves each channel away from or towards the luminance, then looks it up in its own table.
// Saturation 128 keeps the channel and 0 gives grey; at 64, (200, 100, 100) has luminance 125 and
// becomes (162, 112, 112) before the lookup.
void adjust(uint8_t& r, uint8_t& gr, uint8_t& b) {
  const int lum = (b + 2 * gr + r) >> 2;
  const int64_t sat = g.saturation;
  const int nr = clampByte(lum + ((sat * (r - lum)) >> 7));
  const int ng = clampByte(lum + ((sat * (gr - lum)) >> 7));
  const int nb = clampByte(lum + ((sat * (b - lum)) >> 7));
  r = g.table[0][nr];
  gr = g.table[1][ng];
  b = g.table[2][nb];
}

}  // namespace

int color_Curve(int i) {
  buildCurve();
  return i < 0 || i > 255 ? 0 : g_curve[i];
}

uint8_t color_Channel(int channel, int level) {
  if (channel < 0 || channel > 2 || level < 0 || level > 255) return 0;
  return g.table[channel][level];
}

// Rebuilds only the lookup tables; the settings held in g, saturation among them, stay as they
// were.
void color_BuildTables(int brightness, int red, int green, int blue) {
  buildCurve();
  const int64_t a = int64_t(brightness) - 128;
  const int64_t factor[3] = {red, green, blue};
  for (int i = 0; i < 256; i++) {
    int64_t e;
    if (a >= 0) {
      // Brightness 192 gives a = 64, so level 64 rises by (64 * 128) >> 8 = 32 to 96. At 256 the
      // whole curve is added.
      e = i + ((g_curve[i] * 2 * a) >> 8);
    } else {
      // The cap holds the weight just under one: at brightness 0, level 64 loses 63 and stays at
      // 1. Near black the curve exceeds the level itself, hence the clamp below.
      const int64_t k = -2 * a < 255 ? -2 * a : 255;
      e = i - ((k * g_curve[i]) >> 8);
      if (e < 0) e = 0;
    }
    for (int c = 0; c < 3; c++) {
      // Factor 128 is neutral, but halving before doubling drops the lowest bit, so 255 becomes
      // 254. Entries are therefore even unless capped at 255.
      const int64_t v = ((factor[c] * e) >> 8) * 2;
      g.table[c][i] = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
    }
  }
}

// Saturation is read by adjust on each call, while brightness and the channel factors take effect
// through the rebuilt tables.
void color_SetAdjust(int brightness, int saturation, int red, int green, int blue) {
  g.brightness = brightness;
  g.saturation = saturation;
  g.red = red;
  g.green = green;
  g.blue = blue;
  color_BuildTables(brightness, red, green, blue);
}

void color_Reset() {
  // Copying again from the constant tables discards any edits made to the working arrays through
  // the recorded pointers.
  std::memcpy(g.workUp, color_gammaUpStatic, 256);
  std::memcpy(g.workDown, color_gammaDownStatic, 256);
  color_SetGammaTables(g.workUp, g.workDown);
  color_SetAdjust(128, 128, 128, 128, 128);
}

void color_AdjustRGB(uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!red || !green || !blue) return;
  adjust(*red, *green, *blue);
}

void color_AdjustPixel(uint32_t* pixel) {
  if (!pixel) return;
  uint8_t r = uint8_t(*pixel >> 16), gr = uint8_t(*pixel >> 8), b = uint8_t(*pixel);
  adjust(r, gr, b);
  *pixel = (*pixel & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(gr) << 8 | b;
}

void color_AdjustPixels(uint32_t* pixels, int count) {
  if (!pixels) return;
  for (int i = 0; i < count; i++) {
    uint8_t r = uint8_t(pixels[i] >> 16), gr = uint8_t(pixels[i] >> 8), b = uint8_t(pixels[i]);
    adjust(r, gr, b);
    // Taken from the colour after adjustment; the weights sum to 4, so the result is at most 255
    // and fits the top byte it replaces.
    const uint32_t lum = uint32_t(b + 2 * gr + r) >> 2;
    pixels[i] = lum << 24 | uint32_t(r) << 16 | uint32_t(gr) << 8 | b;
  }
}

// Keeps the pointers without copying, so the caller's arrays must outlive their use here; null is
// stored as given and handed back by the getters.
void color_SetGammaTables(uint8_t* up, uint8_t* down) {
  g.up = up;
  g.down = down;
}

uint8_t* color_GammaUp() { return g.up; }
uint8_t* color_GammaDown() { return g.down; }
