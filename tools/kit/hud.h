// Writer of the HUD's files: "hud.def" blocks per screen width and the
// strips and icon images per width.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/pcx.h"

// One block of "hud.def": the width and its key lines (without begin/end).
struct KitHudBlock {
  int width = 0;
  std::vector<std::string> lines;
};

// The lines of "hud.def" for the blocks, each framed by "begin W" and "end".
std::vector<std::string> kit_HudDefLines(const std::vector<KitHudBlock>& blocks);
// The sample block for a screen width: places scaled from a 640 layout and "draw 1".
KitHudBlock kit_HudSampleBlock(int width);
// Heights of the sample strips for a screen width (top, bottom).
int kit_HudTopHeight(int width);
int kit_HudBottomHeight(int width);

// Sample images for a width: the two strips (a flat colour per area) and the
// four icon images (icon row k filled with index kit_HudIconIndex(k)).
KitImage8 kit_HudTopStrip(int width);
KitImage8 kit_HudBottomStrip(int width);
KitImage8 kit_HudIcons(int width, int height, int rows);
// The radar overlay: a ring and a cross of one index in a square.
constexpr uint8_t KIT_HUD_RADAR_INDEX = 160;
// The palette index filling icon row `row` of the kit's icon strips: a step
// of 7 a row tells the rows apart, from 40 up so that even the first shows
// through the amber ramp, at most 187 (row 21) so that none saturates over
// the bottom strip's colour.
constexpr uint8_t kit_HudIconIndex(int row) { return uint8_t(40 + 7 * row); }
KitImage8 kit_HudRadar(int size);

// The flat colours of the sample strips: top strip, bottom strip, the map area.
constexpr uint32_t KIT_HUD_TOP_COLOUR = 0x203040;
constexpr uint32_t KIT_HUD_BOTTOM_COLOUR = 0x302010;
constexpr uint32_t KIT_HUD_MAP_COLOUR = 0x104010;

// "hud.def" and every image for the widths: file names and bytes.
struct KitHudFile {
  std::string name;
  std::vector<uint8_t> data;
};
std::vector<KitHudFile> kit_HudFiles(const std::vector<int>& widths);
