// Writer of complete terrains: the definition (".trn"), the ground-type list
// (".cal") and every map they name, in the real formats, from formulas.
//
// Map coordinates: the game stores maps with their image rows reversed, so
// map cell (x, y) is image row (size - 1 - y). The formulas below are in map
// coordinates; the writer turns them into image rows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class KitTerrainShape {
  Flat,   // elevation 64 everywhere
  Ramp,   // elevation x for x < 256, 510 - x up to 510, else 0 (a ridge along y)
  Step,   // elevation 50 for x < 512, 100 from 512 on
  Cliff,  // elevation 20, with a wall of 250 on columns 512..515
  Water,  // elevation 40 with a basin of 8 over x, y in 384..639, water level 24
};

struct KitTerrain {
  std::string name = "flat";   // base of every file name, at most 8 characters
  KitTerrainShape shape = KitTerrainShape::Flat;
  bool skyMap = true;          // false: the sky map file is not an image
  bool waterMap = true;        // with the Water shape: false leaves the water map out
  int fogLevel = 9;            // the definition's fog_level (0 = no fog)
};

struct KitTerrainFile {
  std::string name;            // file name, e.g. "flate.pcx"
  std::vector<uint8_t> data;
};

// The formulas (map coordinates).
uint8_t kit_TerrainElevation(KitTerrainShape shape, int x, int y);
// File type number of a cell: 4 on columns 0..63, else 1 below row 512 and 3 from it.
uint8_t kit_TerrainType(int x, int y);
// Cover depth of each pixel of a type's 64 x 64 tile: type 3 has (x + y) % 7
// (deepest 6), the others 0.
uint8_t kit_TerrainTileDepth(int type, int x, int y);
// Amount (alpha) of the detail colour of every pixel of a type's tile.
uint8_t kit_TerrainTileAmount(int type);
// The water level file value of the Water shape (the definition's water_height).
constexpr int KIT_TERRAIN_WATER_LEVEL = 24;

// Names of the files of a terrain.
std::string kit_TerrainFileName(const KitTerrain& t, const char* suffix, const char* extension);

// Every file of the terrain, the definition first.
std::vector<KitTerrainFile> kit_TerrainFiles(const KitTerrain& t);
// Writes them into a host folder (which must exist); false on failure.
bool kit_WriteTerrain(const std::string& folder, const KitTerrain& t);
// The sample data set's terrain: "sample.trn" and its maps, the Water shape.
KitTerrain kit_SampleTerrain();
// Writes the sample terrain into a host folder.
bool kit_WriteSampleTerrain(const std::string& folder);
