// Writer of TGA images of the types the game reads: 1 (colour-mapped, 24-bit
// map), 2 (true colour, 24 or 32 bits), 3 (grey, 8 bits), 10 (run-length true
// colour, 24 or 32 bits).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitTga {
  int type = 2;
  int depth = 32;              // pixel depth (types 2, 10); 8 for types 1 and 3
  int width = 0, height = 0;
  bool topDown = false;        // descriptor bit 5; stored bottom-up otherwise
  std::string id;              // image-id field
  std::vector<uint32_t> pixels;  // 0xAARRGGBB top-down (types 2, 10; grey = low byte for 3)
  std::vector<uint8_t> indices;  // type 1, top-down
  std::vector<uint32_t> colourMap;  // type 1: 0x00RRGGBB entries
};

std::vector<uint8_t> kit_EncodeTga(const KitTga& tga);
