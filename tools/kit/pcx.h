// Writer of 8-bit run-length PCX images (one plane, 256-colour palette at the
// end), the format the game's image, font and menu loaders read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/kitio.h"  // kit_WriteBytes

// An 8-bit image: width * height palette indices, rows top-down, and 256
// colours 0x00RRGGBB.
struct KitImage8 {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint32_t palette[256] = {};
};

// The PCX file bytes. Rows are padded to an even byte count; runs never cross
// a row.
std::vector<uint8_t> kit_EncodePcx8(const KitImage8& image);
