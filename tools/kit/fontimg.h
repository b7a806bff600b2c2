// Font images in the two layouts the game scans: the menu fonts (bands closed
// by a separator row with index 1 in column 0, a 2 marking where a band's
// glyphs start, ink 3 or above 7) and the in-game font bands (up to 16 bands
// of 16 glyphs, separator row plus one spare row between bands, a 2 as the
// baseline marker, ink 4 or above 7, 3 widening a box).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/pcx.h"

struct KitGlyph {
  int width = 0, height = 0;
  int top = 0;               // first row inside the band
  std::vector<uint8_t> ink;  // width * height palette indices, 0 = none
};

// A glyph filled with one index.
KitGlyph kit_SolidGlyph(int width, int height, uint8_t index, int top = 0);

// Palette: 0 black, 1..7 marker colours, 8..255 grey levels rising to white.
void kit_FontPalette(uint32_t palette[256]);

// The menu-font image: bands in order, each closed by a separator row. Band
// b's glyphs get the next character codes. Widths are padded to even.
KitImage8 kit_MenuFontImage(const std::vector<std::vector<KitGlyph>>& bands);

// The in-game font image: band b holds codes 16b.. in order; every band is
// bandHeight rows; the marker 2 sits in column 0 of markerRow of each band.
KitImage8 kit_HudFontImage(const std::vector<std::vector<KitGlyph>>& bands, int bandHeight,
                           int markerRow);
