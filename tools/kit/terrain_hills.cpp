// The hills terrain, from formulas.
#include "tools/kit/terrain_hills.h"

#include <algorithm>
#include <cmath>

#include "tools/kit/deffile.h"
#include "tools/kit/kitio.h"
#include "tools/kit/pcx.h"
#include "tools/kit/tga.h"

namespace {

constexpr int kSize = 1024, kSky = 512, kWater = 256, kTile = 64;
constexpr int kTypes = 5;  // null, GS1 grass, DT1 dirt, SD1 sand, RK1 rock
constexpr double kTau = 6.283185307179586;

// Clamps each channel, so a sum pushed out of range by added noise saturates instead of wrapping
// into a wrong colour: 300 becomes 255.
uint32_t rgb(int r, int g, int b) {
  return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
}

// Lake: a bowl around (512, 560).
double lakeDistance(int x, int y) { return std::hypot(x - 512.0, (y - 560.0) * 1.3); }

// The first match wins, so the cliff columns are rock at any height and dirt patches appear only
// between the beach and the bare tops. Coordinates are not wrapped here; callers pass 0..1023.
int typeOf(int x, int y) {
  const int e = kit_HillsElevation(x, y);
  if (x >= 700 && x < 712) return 4;               // the cliff face
  if (e >= 150) return 4;                          // bare tops
  if (e <= KIT_HILLS_WATER_LEVEL + 3) return 3;    // beach and lake bed
  // Gives one answer per block of 37 x 29 cells. Block (0, 0) yields 0 and is dirt, while block
  // (1, 0) yields 1 and stays grass.
  if (((x / 37) ^ (y / 29)) % 5 == 0) return 2;    // patches of dirt
  return 1;
}

template <class F>
KitImage8 map8(int size, F f) {
  KitImage8 im;
  im.width = im.height = size;
  im.pixels.resize(size_t(size) * size);
  for (int r = 0; r < size; r++)
    for (int x = 0; x < size; x++) im.pixels[size_t(r) * size + x] = uint8_t(f(x, size - 1 - r));
  for (int i = 0; i < 256; i++) im.palette[i] = rgb(i, i, i);
  return im;
}

std::vector<uint8_t> colourMap() {
  KitTga tga;
  tga.type = 10;
  tga.depth = 24;
  tga.width = tga.height = kSize;
  tga.pixels.resize(size_t(kSize) * kSize);
  for (int r = 0; r < kSize; r++) {
    const int y = kSize - 1 - r;
    for (int x = 0; x < kSize; x++) {
      const int e = kit_HillsElevation(x, y);
      // A ripple of -12..12 added equally to all three channels, so it changes brightness and
      // leaves the hue nearly alone.
      const int n = int(12 * std::sin(x * 0.21) * std::cos(y * 0.17));
      uint32_t c;
      // Uses the same typeOf as the detail map, so the base colour of a cell always agrees with
      // its ground type.
      switch (typeOf(x, y)) {
        case 4: c = rgb(120 + e / 8 + n, 115 + e / 8 + n, 105 + n); break;
        case 3: c = rgb(190 + n, 175 + n, 120 + n); break;
        case 2: c = rgb(120 + n, 90 + n, 55 + n); break;
        default: c = rgb(50 + e / 4 + n, 110 + e / 3 + n, 35 + n); break;
      }
      tga.pixels[size_t(r) * kSize + x] = 0xFF000000u | c;
    }
  }
  return kit_EncodeTga(tga);
}

uint8_t tileDepth(int t, int x, int y) {
  // The first term gives 0..8 and the second 0..3, so grass is at most 11 deep: x = 2, y = 1 gives
  // 17 % 9 = 8 plus 3.
  if (t == 1) return uint8_t(((x * 7 + y * 3) % 9) + ((x ^ y) & 3));  // grass blades
  if (t == 4) return uint8_t(((x / 8 + y / 8) & 1) * 4);               // rock blocks
  return 0;
}

std::vector<uint8_t> detailColour() {
  KitTga tga;
  tga.type = 2;
  tga.depth = 32;
  tga.width = kTile;
  tga.height = kTile * kTypes;
  tga.pixels.resize(size_t(tga.width) * tga.height);
  for (int r = 0; r < tga.height; r++) {
    const int t = r / kTile, ty = kTile - 1 - r % kTile;
    for (int x = 0; x < kTile; x++) {
      // A speckle of 0..22 that varies the shade inside a tile. Alpha is fixed per type, and type
      // 0 stays fully zero.
      const int v = (x * 13 + ty * 7) % 23;
      uint32_t c;
      switch (t) {
        case 1: c = 0x60000000u | rgb(30 + v, 90 + 2 * v, 20); break;
        case 2: c = 0x50000000u | rgb(100 + v, 70 + v, 40); break;
        case 3: c = 0x30000000u | rgb(200 + v, 190 + v, 150); break;
        case 4: c = 0x70000000u | rgb(110 + 2 * v, 110 + 2 * v, 110 + 2 * v); break;
        default: c = 0; break;
      }
      tga.pixels[size_t(r) * kTile + x] = c;
    }
  }
  return kit_EncodeTga(tga);
}

std::vector<uint8_t> detailElevation() { return kit_TerrainDetailElevation(kTypes, tileDepth); }

// 2 x 257: row 0 the colour the sky texture blends towards (the clouds'
// white), rows 1..256 from deep blue overhead to pale at the horizon.
std::vector<uint8_t> skyGradient() {
  KitTga tga;
  tga.type = 2;
  tga.depth = 24;
  tga.width = 2;
  tga.height = 257;
  for (int r = 0; r < tga.height; r++) {
    // At row 1 the integer divisions still give 0, so the gradient starts at exactly 40, 80, 170;
    // row 256 ends at 190, 210, 230.
    uint32_t c = r == 0 ? 0xFFF0F0F4u : 0xFF000000u | rgb(40 + r * 150 / 256, 80 + r * 130 / 256, 170 + r * 60 / 256);
    tga.pixels.push_back(c);
    tga.pixels.push_back(c);
  }
  return kit_EncodeTga(tga);
}

// Clouds: high texels blend towards the cloud colour, low ones keep the row's
// gradient colour.
uint8_t skyTexel(int x, int y) {
  const double a = std::sin(x * kTau / 128) * std::cos(y * kTau / 96) + 0.6 * std::sin((x + 2 * y) * kTau / 70) +
                   0.3 * std::cos((3 * x - y) * kTau / 40);
  // The three waves sum to between -1.9 and 1.9. Anything up to 0.2 becomes clear sky (0),
  // anything from 1.6 on becomes full cloud (220), with a linear blend between.
  const double cloud = std::clamp((a - 0.2) / 1.4, 0.0, 1.0);
  return uint8_t(int(cloud * 220));
}

// The name only reaches terrain_name. Map names are fixed strings that must match those in
// kit_HillsTerrainFiles, which is how variants share one set of maps.
std::string trnText(const std::string& name, int fogLevel) {
  std::vector<std::string> lines = {
      "// Terrain written by the kit",
      "terrain_name \"Kit " + name + "\"",
      "terrain_creator kit",
      "color_map hillsc.tga",
      "elev_map hillse.pcx",
      "detail_map hillst.pcx",
      "detail_color hillsdc.tga",
      "detail_elev hillsde.pcx",
      "sky_map hillss.pcx",
      "sky_palette hillsg.tga",
      "water_map hillsw.pcx",
      "char_data hills.cal",
      "gamma 128",
      "saturation 128",
      "filter 128, 128, 128",
      "sky_height 300",
      "sun_slope 45",
      "horizon 0.3",
      "turbidity 20 8 4",
      "fog_level " + std::to_string(fogLevel),
      "fog_color 170 180 190",
      "height_scale 4",
      "water_height " + std::to_string(KIT_HILLS_WATER_LEVEL),
      "water_opacity 0.5",
  };
  return kit_DefFileText(lines);
}

}  // namespace

int kit_HillsElevation(int x, int y) {
  // Wrap before anything else: most of the waves do not repeat in 1024 cells, and the lake and
  // cliff tests need coordinates in 0..1023.
  x &= kSize - 1;
  y &= kSize - 1;
  double e = 70 + 28 * std::sin(x * kTau / 256) * std::cos(y * kTau / 200) + 16 * std::sin((x + y) * kTau / 130) +
             8 * std::cos((x - 2 * y) * kTau / 90);
  const double d = lakeDistance(x, y);
  // Blends from the full hill height at the rim to 14 at the centre, so there is no step at
  // distance 160. Halfway in, a hill height of 70 becomes 35 + 7 = 42.
  if (d < 160) e = e * (d / 160) + 14 * (1 - d / 160);  // the bowl of the lake
  // Climbs 70 steps over six columns: 0 at x = 700, 35 at 703, 70 from 706. The plateau then drops
  // off in a single cell at x = 900. The bowl reaches only to x = 672, so the two never overlap.
  if (x >= 700 && x < 900) e += 70 * std::clamp((x - 700) / 6.0, 0.0, 1.0);  // the cliff and its plateau
  return std::clamp(int(e), 0, 255);
}

std::vector<KitTerrainFile> kit_HillsTerrainFiles(const std::string& name, int fogLevel) {
  std::vector<KitTerrainFile> files;
  const std::string trn = trnText(name, fogLevel);
  files.push_back({name + ".trn", std::vector<uint8_t>(trn.begin(), trn.end())});
  // The order follows the type numbers returned by typeOf: 1 grass, 2 dirt, 3 sand, 4 rock.
  const std::string cal = kit_DefFileText({"null 0", "GS1 10", "DT1 20", "SD1 30", "RK1 40"});
  files.push_back({"hills.cal", std::vector<uint8_t>(cal.begin(), cal.end())});
  files.push_back({"hillsc.tga", colourMap()});
  files.push_back({"hillse.pcx", kit_EncodePcx8(map8(kSize, kit_HillsElevation))});
  files.push_back({"hillst.pcx", kit_EncodePcx8(map8(kSize, typeOf))});
  files.push_back({"hillsdc.tga", detailColour()});
  files.push_back({"hillsde.pcx", detailElevation()});
  files.push_back({"hillsg.tga", skyGradient()});
  KitImage8 sky = map8(kSky, skyTexel);
  files.push_back({"hillss.pcx", kit_EncodePcx8(sky)});
  // Waves of -20..20 and a ripple of 0..7 around 96 keep texels within 76..123. No texel therefore
  // uses palette entry 255, which is free to hold the tint set below.
  KitImage8 water = map8(kWater, [](int x, int y) {
    return 96 + int(20 * std::sin(x * kTau / 32) * std::cos(y * kTau / 24)) + ((x * 5 + y * 3) & 7);
  });
  for (int i = 0; i < 256; i++) water.palette[i] = rgb(20 + i / 8, 70 + i / 4, 110 + i / 3);
  water.palette[255] = rgb(30, 80, 100);  // the underwater tint
  files.push_back({"hillsw.pcx", kit_EncodePcx8(water)});
  return files;
}

bool kit_WriteHillsTerrain(const std::string& folder, const std::string& name, int fogLevel) {
  // A variant under another name writes the shared maps again with the same bytes; only the
  // definition differs. Stops at the first failure and leaves earlier files in place.
  for (const KitTerrainFile& f : kit_HillsTerrainFiles(name, fogLevel))
    if (!kit_WriteBytes(folder + "/" + f.name, f.data)) return false;
  return true;
}
