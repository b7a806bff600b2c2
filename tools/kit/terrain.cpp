// Terrain writer: definition, ground types and maps from formulas.
#include "tools/kit/terrain.h"

#include "tools/kit/deffile.h"
#include "tools/kit/kitio.h"
#include "tools/kit/pcx.h"
#include "tools/kit/tga.h"

namespace {

// kSize must stay a power of two: the formulas wrap coordinates with & (kSize - 1).
constexpr int kSize = 1024, kSky = 512, kWater = 256, kTile = 64;
constexpr int kCalTypes = 5;  // null, GS1, DT1, SW1, RK1: file types 0..4

// Channels are masked, not clamped, so 256 would wrap to 0; callers keep their sums within 0..255.
uint32_t rgb(int r, int g, int b) { return uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255); }

// An 8-bit map of size x size from a formula in map coordinates.
template <class F>
KitImage8 map8(int size, F f) {
  KitImage8 im;
  im.width = im.height = size;
  im.pixels.resize(size_t(size) * size);
  // The formula sees map coordinates while pixels are stored in image order, so image row 0 is
  // filled from y = size - 1.
  for (int r = 0; r < size; r++)
    for (int x = 0; x < size; x++) im.pixels[size_t(r) * size + x] = f(x, size - 1 - r);
  for (int i = 0; i < 256; i++) im.palette[i] = rgb(i, i, i);
  return im;
}

std::vector<uint8_t> colourMap(KitTerrainShape shape) {
  KitTga tga;
  tga.type = 10;
  tga.depth = 24;
  tga.width = tga.height = kSize;
  tga.pixels.resize(size_t(kSize) * kSize);
  for (int r = 0; r < kSize; r++) {
    const int y = kSize - 1 - r;
    for (int x = 0; x < kSize; x++) {
      int e = kit_TerrainElevation(shape, x, y);
      // Brightness follows elevation: the ramp's peak of 255 gives red 167 and green 187, still
      // within the 8 bits rgb() keeps. Blue rises by 10 every 128 columns, from 30 to 100, which
      // marks the position along x.
      tga.pixels[size_t(r) * kSize + x] = 0xFF000000u | rgb(40 + e / 2, 60 + e / 2, 30 + (x >> 7) * 10);
    }
  }
  return kit_EncodeTga(tga);
}

// Tiles stacked by file type number; tile row ty is image row 64 t + 63 - ty.
std::vector<uint8_t> detailColour() {
  KitTga tga;
  tga.type = 2;
  tga.depth = 32;
  tga.width = kTile;
  tga.height = kTile * kCalTypes;
  tga.pixels.resize(size_t(tga.width) * tga.height);
  for (int r = 0; r < tga.height; r++) {
    const int t = r / kTile, ty = kTile - 1 - r % kTile;
    for (int x = 0; x < kTile; x++) {
      uint32_t a = kit_TerrainTileAmount(t);
      // Each type has its own red range, 30 apart with a pattern of 0..7 on top, so tiles cannot
      // be confused: type 1 spans 50..57 and type 4 spans 140..147. Alpha is the same over a whole
      // tile.
      tga.pixels[size_t(r) * kTile + x] = a << 24 | rgb(20 + 30 * t + ((x ^ ty) & 7), 100, 50 + t);
    }
  }
  return kit_EncodeTga(tga);
}

std::vector<uint8_t> detailElevation() { return kit_TerrainDetailElevation(kCalTypes, kit_TerrainTileDepth); }

// 2 x 257: row 0 the zenith, row 256 the horizon.
std::vector<uint8_t> skyGradient() {
  KitTga tga;
  tga.type = 2;
  tga.depth = 24;
  tga.width = 2;
  tga.height = 257;
  for (int r = 0; r < tga.height; r++) {
    uint32_t c = 0xFF000000u | rgb(20 + r * 180 / 256, 40 + r * 170 / 256, 120 + r * 110 / 256);
    tga.pixels.push_back(c);
    // The second column flips the lowest bit of each channel, so the two pixels of a row always
    // differ: 20, 40, 120 on row 0 becomes 21, 41, 121.
    tga.pixels.push_back(c ^ 0x010101);
  }
  return kit_EncodeTga(tga);
}

// File names go through kit_TerrainFileName with the same suffixes as in kit_TerrainFiles. A
// suffix changed in one place must change in the other, or the definition names a file that is not
// written.
std::string trnText(const KitTerrain& t) {
  auto f = [&](const char* suffix, const char* ext) { return kit_TerrainFileName(t, suffix, ext); };
  std::vector<std::string> lines = {
      "// Terrain written by the kit",
      "terrain_name \"Kit " + t.name + "\"",
      "terrain_creator kit",
      "color_map " + f("c", "tga"),
      "elev_map " + f("e", "pcx"),
      "detail_map " + f("t", "pcx"),
      "detail_color " + f("dc", "tga"),
      "detail_elev " + f("de", "pcx"),
      "detail_shade ignored",
      "sky_map " + f("s", "pcx"),
      "sky_palette " + f("g", "tga"),
      "char_data " + f("", "cal"),
      "gamma 128",
      "saturation 128",
      "filter " + std::to_string(t.filter[0]) + ", " + std::to_string(t.filter[1]) + ", " +
          std::to_string(t.filter[2]),
      "sky_height 1500",
      "sun_slope 45",
      "horizon 0.75",
      "turbidity 20 10 5",
      "fog_level " + std::to_string(t.fogLevel),
      "fog_color 180 190 200",
      "height_scale 4",
  };
  // Depends on the shape alone. With waterMap false the definition still names the water map
  // although kit_TerrainFiles leaves the file out.
  if (t.shape == KitTerrainShape::Water) {
    lines.push_back("water_height " + std::to_string(KIT_TERRAIN_WATER_LEVEL));
    lines.push_back("water_opacity 0.5");
    lines.push_back("water_map " + f("w", "pcx"));
  }
  return kit_DefFileText(lines);
}

}  // namespace

uint8_t kit_TerrainElevation(KitTerrainShape shape, int x, int y) {
  // Masking makes the terrain repeat every 1024 cells and also handles negative coordinates: x =
  // -1 reads column 1023.
  x &= kSize - 1;
  y &= kSize - 1;
  switch (shape) {
    case KitTerrainShape::Flat: return 64;
    // The rise ends at 255 on column 255 and the descent starts at 254 on column 256, so the peak
    // is one cell wide and no neighbouring cells differ by more than 1. Column 510 reaches 0.
    case KitTerrainShape::Ramp: return uint8_t(x < 256 ? x : x < 511 ? 510 - x : 0);
    case KitTerrainShape::Step: return x < 512 ? 50 : 100;
    case KitTerrainShape::Cliff: return x >= 512 && x < 516 ? 250 : 20;
    case KitTerrainShape::Water: return x >= 384 && x < 640 && y >= 384 && y < 640 ? 8 : 40;
  }
  return 0;
}

uint8_t kit_TerrainType(int x, int y) {
  x &= kSize - 1;
  y &= kSize - 1;
  // The column test comes first, so the type 4 strip runs through both halves of the map. Types 0
  // and 2 have detail tiles but never appear here.
  if (x < 64) return 4;
  return y < 512 ? 1 : 3;
}

std::vector<uint8_t> kit_TerrainDetailElevation(int types, uint8_t (*depth)(int type, int x, int y)) {
  KitImage8 im;
  im.width = kTile;
  im.height = kTile * types;
  im.pixels.resize(size_t(im.width) * im.height);
  for (int r = 0; r < im.height; r++) {
    // Splits the image row into a tile number and a row counted from the tile's bottom. Row 70
    // lies in tile 1, 6 rows below its top, so ty = 63 - 6 = 57.
    const int t = r / kTile, ty = kTile - 1 - r % kTile;
    for (int x = 0; x < kTile; x++) im.pixels[size_t(r) * kTile + x] = depth(t, x, ty);
  }
  for (int i = 0; i < 256; i++) im.palette[i] = rgb(i, i, i);
  return kit_EncodePcx8(im);
}

uint8_t kit_TerrainTileDepth(int type, int x, int y) { return type == 3 ? uint8_t((x + y) % 7) : 0; }

uint8_t kit_TerrainTileAmount(int type) { return uint8_t(128 + 16 * type); }

std::string kit_TerrainFileName(const KitTerrain& t, const char* suffix, const char* extension) {
  return t.name + suffix + "." + extension;
}

std::vector<KitTerrainFile> kit_TerrainFiles(const KitTerrain& t) {
  std::vector<KitTerrainFile> files;
  auto add = [&](const char* suffix, const char* ext, std::vector<uint8_t> data) {
    files.push_back({kit_TerrainFileName(t, suffix, ext), std::move(data)});
  };
  const std::string trn = trnText(t);
  add("", "trn", std::vector<uint8_t>(trn.begin(), trn.end()));
  // Line order follows the type numbers used by kit_TerrainType, from null as 0 to RK1 as 4. The
  // number of entries must match kCalTypes, which sets how many detail tiles are stacked.
  const std::string cal = kit_DefFileText({"null 0", "GS1 10", "DT1 20", "SW1 30", "RK1 40"});
  add("", "cal", std::vector<uint8_t>(cal.begin(), cal.end()));
  add("c", "tga", colourMap(t.shape));
  add("e", "pcx", kit_EncodePcx8(map8(kSize, [&](int x, int y) { return kit_TerrainElevation(t.shape, x, y); })));
  add("t", "pcx", kit_EncodePcx8(map8(kSize, [](int x, int y) { return kit_TerrainType(x, y); })));
  add("dc", "tga", detailColour());
  add("de", "pcx", detailElevation());
  add("g", "tga", skyGradient());
  if (!t.skyMap) {
    add("s", "pcx", {'N', 'O', 'T', ' ', 'P', 'C', 'X'});  // found, but does not open
  } else {
    // Diagonal bands 8 pixels wide with values 64..127. They repeat after 64 bands, which is 512
    // pixels, so opposite edges of the sky join without a seam.
    KitImage8 sky = map8(kSky, [](int x, int y) { return uint8_t(64 + ((x / 8 + y / 8) & 63)); });
    for (int i = 0; i < 256; i++) sky.palette[i] = rgb(i / 2, i / 2 + 40, 200);
    add("s", "pcx", kit_EncodePcx8(sky));
  }
  if (t.shape == KitTerrainShape::Water && t.waterMap) {
    // Values stay within 100..115 and the pattern repeats every 16 pixels, so this map also tiles
    // evenly at 256.
    KitImage8 water = map8(kWater, [](int x, int y) { return uint8_t(100 + ((x ^ y) & 15)); });
    for (int i = 0; i < 256; i++) water.palette[i] = rgb(10, i / 2, 100 + i / 4);
    add("w", "pcx", kit_EncodePcx8(water));
  }
  return files;
}

bool kit_WriteTerrain(const std::string& folder, const KitTerrain& t) {
  // All files are built in memory before the first write. The loop stops at the first failure, and
  // files written before it stay in the folder.
  for (const KitTerrainFile& f : kit_TerrainFiles(t))
    if (!kit_WriteBytes(folder + "/" + f.name, f.data)) return false;
  return true;
}

KitTerrain kit_SampleTerrain() {
  KitTerrain t;
  t.name = "sample";
  t.shape = KitTerrainShape::Water;
  return t;
}

bool kit_WriteSampleTerrain(const std::string& folder) { return kit_WriteTerrain(folder, kit_SampleTerrain()); }
