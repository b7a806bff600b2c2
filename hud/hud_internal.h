// What the HUD's own files share, and the test and fuzz entry points.
#pragma once
#include <cstddef>
#include <cstdint>

struct HudImageSize {
  int width, height;
};
// 0 top strip, 1 bottom strip.
const HudImageSize* hud_StripSize(int bottom);
void hud_ClearImages();

// PCX images in memory, in the order top strip, bottom strip, guns, stances,
// carried items, radar overlay; a null entry leaves its buffer empty.
struct HudImageData {
  const uint8_t* data[6];
  size_t size[6];
};
void hud_LoadImagesFromMemory(const HudImageData* images);
