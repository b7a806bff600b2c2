// Font image builders.
#include "tools/kit/fontimg.h"

#include <algorithm>

KitGlyph kit_SolidGlyph(int width, int height, uint8_t index, int top) {
  KitGlyph g;
  g.width = width;
  g.height = height;
  g.top = top;
  g.ink.assign(size_t(width) * size_t(height), index);
  return g;
}

void kit_FontPalette(uint32_t palette[256]) {
  static const uint32_t markers[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                      0xFFFFFF, 0xFF00FF, 0x00FFFF, 0xFFFF00};
  for (int i = 0; i < 8; i++) palette[i] = markers[i];
  // Index 8 gives 0 and index 255 gives 247 * 255 / 247 = 255, so the ramp spans the full range.
  // Index 8 is therefore as black as index 0 but still a different index.
  for (int i = 8; i < 256; i++) {
    const uint32_t v = uint32_t((i - 8) * 255 / 247);
    palette[i] = v << 16 | v << 8 | v;
  }
}

namespace {

// Each glyph takes its width plus one blank column, and one more column closes the row. Two glyphs
// of width 5 from column 2 need 2 + 6 + 6 + 1 = 15.
int bandWidth(const std::vector<KitGlyph>& band, int firstColumn) {
  int w = firstColumn;
  for (const KitGlyph& g : band) w += g.width + 1;
  return w + 1;
}

// Does no bounds check, so the image must be sized to cover each glyph and marker first.
void put(KitImage8& im, int x, int y, uint8_t v) {
  im.pixels[size_t(y) * size_t(im.width) + size_t(x)] = v;
}

void placeGlyphs(KitImage8& im, const std::vector<KitGlyph>& band, int top, int firstColumn) {
  int x = firstColumn;
  for (const KitGlyph& g : band) {
    for (int r = 0; r < g.height; r++)
      for (int c = 0; c < g.width; c++) put(im, x + c, top + g.top + r, g.ink[size_t(r) * g.width + c]);
    x += g.width + 1;
  }
}

}  // namespace

KitImage8 kit_MenuFontImage(const std::vector<std::vector<KitGlyph>>& bands) {
  KitImage8 im;
  kit_FontPalette(im.palette);
  // The first pass measures the bands so that the pixels can be allocated once. A width of at
  // least 2 leaves room for the marker columns.
  int width = 2, height = 0;
  std::vector<int> heights;
  for (const auto& band : bands) {
    // An empty band still gets one row, which its start marker needs.
    int h = 1;
    for (const KitGlyph& g : band) h = std::max(h, g.top + g.height);
    heights.push_back(h);
    width = std::max(width, bandWidth(band, 2));
    height += h + 1;
  }
  // Rounds up to even, so 15 becomes 16 and 14 stays.
  im.width = (width + 1) & ~1;
  im.height = height;
  im.pixels.assign(size_t(im.width) * size_t(im.height), 0);
  int top = 0;
  for (size_t b = 0; b < bands.size(); b++) {
    put(im, 1, top, 2);  // glyphs start at column 1 (column 1 itself holds no ink)
    placeGlyphs(im, bands[b], top, 2);
    top += heights[b];
    put(im, 0, top, 1);
    top++;
  }
  return im;
}

// Glyphs are not clipped to the band: top plus height has to stay within bandHeight, or ink runs
// into the separator rows or past the last row.
KitImage8 kit_HudFontImage(const std::vector<std::vector<KitGlyph>>& bands, int bandHeight,
                           int markerRow) {
  KitImage8 im;
  kit_FontPalette(im.palette);
  int width = 2;
  for (const auto& band : bands) width = std::max(width, bandWidth(band, 1));
  const int n = int(bands.size());
  im.width = width;
  // Two rows lie between neighbouring bands and none after the last. Three bands of 12 rows give
  // 36 + 4 = 40.
  im.height = n ? n * bandHeight + (n - 1) * 2 : 0;
  im.pixels.assign(size_t(im.width) * size_t(im.height), 0);
  for (int b = 0; b < n; b++) {
    const int top = b * (bandHeight + 2);
    if (markerRow >= 0 && markerRow < bandHeight) put(im, 0, top + markerRow, 2);
    placeGlyphs(im, bands[size_t(b)], top, 1);
    if (b + 1 < n) put(im, 0, top + bandHeight, 1);
  }
  return im;
}
