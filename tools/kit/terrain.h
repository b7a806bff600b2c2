// Writer of complete terrains: the definition (".trn"), the ground-type list
// (".cal") and every map they name, in the real formats, from formulas.
//
// Map coordinates: the game stores maps with their image rows reversed, so
// map cell (x, y) is image row (size - 1 - y). The formulas below are in map
// coordinates; the writer turns them into image rows.
//
// Elevations are the 8-bit values of the height map file, in steps of half a
// metre: the game smooths each value into a sample of about 256 per step and
// reads a sample as 1/512 metre, so elevation 40 stands about 20 m high (a
// hair under: the smoothing's scale falls just short of 256). The water level
// is in the same half-metre steps. height_scale is only for the renderer and
// does not change ground heights.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class KitTerrainShape {
  Flat,   // elevation 64 (32 m) everywhere
  Ramp,   // elevation x for x < 256, 510 - x up to 510, else 0: a ridge along y,
          // rising half a metre a cell to 127.5 m
  Step,   // elevation 50 (25 m) for x < 512, 100 (50 m) from 512 on
  Cliff,  // elevation 20 (10 m), with a wall of 250 (125 m) on columns 512..515
  Water,  // elevation 40 (20 m) with a basin of 8 (4 m) over x, y in 384..639,
          // water level 24 (12 m)
};

struct KitTerrain {
  std::string name = "flat";   // base of every file name, at most 8 characters
  KitTerrainShape shape = KitTerrainShape::Flat;
  bool skyMap = true;          // false: the sky map file is not an image
  bool waterMap = true;        // with the Water shape: false leaves the water map out
  int fogLevel = 9;            // the definition's fog_level (0 = no fog)
  int filter[3] = {128, 128, 128};  // the definition's red, green and blue factors
};

struct KitTerrainFile {
  std::string name;            // file name, e.g. "flate.pcx"
  std::vector<uint8_t> data;
};

// The formulas (map coordinates). Elevation in half-metre steps.
uint8_t kit_TerrainElevation(KitTerrainShape shape, int x, int y);
// File type number of a cell: 4 on columns 0..63, else 1 below row 512 and 3 from it.
uint8_t kit_TerrainType(int x, int y);
// Cover depth of each pixel of a type's 64 x 64 tile: type 3 has (x + y) % 7
// (deepest 6), the others 0.
uint8_t kit_TerrainTileDepth(int type, int x, int y);
// The detail elevation image: 64 rows per ground type, each pixel the
// depth the function gives (x, y from the tile's bottom row), grey palette.
std::vector<uint8_t> kit_TerrainDetailElevation(int types, uint8_t (*depth)(int type, int x, int y));
// Amount (alpha) of the detail colour of every pixel of a type's tile.
uint8_t kit_TerrainTileAmount(int type);
// The water level of the Water shape as written in the definition's
// water_height, in half-metre steps like the elevations (24: 12 m).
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
