// The terrain: its definition file (".trn"), its ground-type file (".cal"),
// the maps they name (height, colour, character, detail tiles, sky, sky
// gradient, water), the level pyramids the voxel renderer draws from, the
// shadow map, the CRC-32 sums that network peers compare, and the height,
// slope, line-of-sight and ray queries of the world.
//
// The world is 1024 x 1024 cells and repeats every 1024 cells: positions are
// 16.16 fixed point (one cell = 1.0) and only the low 10 bits of the whole
// part address a cell. All queries are integer arithmetic.
//
// There is one terrain at a time. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

constexpr int TERR_SIZE = 1024;
constexpr int TERR_MASK = TERR_SIZE - 1;
constexpr int TERR_HEIGHT_LEVELS = 10;  // 1024 .. 2
constexpr int TERR_SKY_SIZE = 512;
constexpr int TERR_SKY_LEVELS = 9;      // 512 .. 2
constexpr int TERR_WATER_SIZE = 256;
constexpr int TERR_WATER_LEVELS = 9;    // 256 .. 1
constexpr int TERR_TILE_SIZE = 64;      // detail tiles
constexpr int TERR_DETAIL_LEVELS = 7;   // 1 x 1 .. 64 x 64 per type
constexpr int TERR_TYPES = 256;
constexpr int TERR_NAME_SIZE = 16;      // map and ground-type file names
constexpr int TERR_GRADIENT_ROWS = 257; // rows 0..256 of the sky gradient image

// The terrain definition, filled from the ".trn" file.
struct TerrainDef {
  char terrain_name[80];
  char terrain_creator[36];
  char color_map[TERR_NAME_SIZE];     // "tga" (a "jpg" of the same name is tried first)
  char elev_map[TERR_NAME_SIZE];      // "pcx"
  char detail_map[TERR_NAME_SIZE];    // "pcx", the character (ground-type) map
  char detail_color[TERR_NAME_SIZE];  // "tga"
  char detail_elev[TERR_NAME_SIZE];   // "pcx"
  char sky_map[TERR_NAME_SIZE];       // "pcx"
  char sky_palette[TERR_NAME_SIZE];   // "tga", the sky gradient
  char water_map[TERR_NAME_SIZE];     // "pcx"
  char reserved0[16];
  char char_data[TERR_NAME_SIZE];     // "cal", the ground-type file
  int32_t reserved1;
  int32_t height_scale;
  int32_t sky_height;     // default 1236
  int32_t sun_slope;      // default 60
  int32_t water_height;   // 16.16 height of the water surface; 0 = no water
  int32_t water_opacity;  // 16.16
  int32_t filter[3];      // red, green, blue factors of the colour adjustment
  int32_t saturation;
  int32_t gamma;
  int32_t horizon;        // 16.16, default 1.0
  int32_t turbidity[3];   // defaults 23, 8, 4
  int32_t reserved2[3];
  int32_t fog_level;
  uint32_t fog_color;     // 0x00RRGGBB (default 0xC0C0C0C0)
};

// One record of the ground-type table.
struct GroundType {
  char name[TERR_NAME_SIZE];
  int32_t cls;      // ground class (0 none, 1 dirt, 2 grass, ...)
  int32_t value;    // file value x 256
  int32_t reserved;
};

// Ground classes set from the type names.
enum : int32_t {
  TERR_CLASS_NONE = 0,
  TERR_CLASS_DIRT = 1,
  TERR_CLASS_GRASS = 2,
  TERR_CLASS_SWAMP = 3,
  TERR_CLASS_ROCK = 4,
  TERR_CLASS_SAND = 5,
  TERR_CLASS_ROAD = 8,
  TERR_CLASS_MUD = 9,
  TERR_CLASS_ICE = 10,
  TERR_CLASS_QUICKSAND = 11,
};

// The eight sums, in the order the client sends them.
enum : int {
  TERR_CRC_COLOR = 0,
  TERR_CRC_HEIGHT = 1,
  TERR_CRC_CHAR = 2,
  TERR_CRC_DETAIL_COLOR = 3,
  TERR_CRC_DETAIL_ELEV = 4,
  TERR_CRC_WATER = 5,
  TERR_CRC_SKY = 6,
  TERR_CRC_GRADIENT = 7,
  TERR_CRC_COUNT = 8,
};

// Terrain flags.
enum : uint32_t {
  TERR_HAS_SKY = 0x1,
  TERR_HAS_WATER = 0x2,
};

// The loaded terrain. Every map is stored with its image rows reversed (the
// last row of the image is map row 0); map cell (x, y) is at y * size + x.
struct TerrainState {
  int loaded;
  int night;
  TerrainDef def;
  uint32_t flags;
  uint32_t crc[TERR_CRC_COUNT];

  uint16_t* height[TERR_HEIGHT_LEVELS];  // "VHeight": level k is (1024 >> k)^2 samples
  uint32_t* color[TERR_HEIGHT_LEVELS];   // "VColor": 0xLLRRGGBB, LL = luminance
  uint8_t* detailMap;                    // "Detail Map": compact type numbers
  uint8_t* shadow;                       // "Shadow Map"
  uint8_t* sky[TERR_SKY_LEVELS];         // "Sky Map"
  uint8_t* water[TERR_WATER_LEVELS];     // "Water Map" (only with water)
  uint32_t waterPalette[256];

  // Ground types present, in compact order: level k of each pyramid holds
  // typeCount * 4^k entries, type t's (2^k x 2^k) tile at t * 4^k.
  int typeCount;
  uint32_t* detailC[TERR_DETAIL_LEVELS];  // "Detail CMap": colour
  uint8_t* detailA[TERR_DETAIL_LEVELS];   // "Detail AMap": amount
  uint8_t* detailD[TERR_DETAIL_LEVELS];   // "Detail DMap": depth

  uint32_t skyGradient[256];  // with luminance bytes
  uint32_t zenithColor;
  uint32_t horizonColor;

  GroundType types[TERR_TYPES];  // record k describes compact type k

  // The heap blocks behind the pointers above.
  void* heightBlock;
  void* colorBlock;
  void* skyBlock;
  void* waterBlock;
  void* detailCBlock;
  void* detailABlock;
  void* detailDBlock;
};

// The mission's sky block: replaces the sky fields of the definition when
// both names are non-empty.
struct TerrSkyOverride {
  char skyMap[TERR_NAME_SIZE];
  char skyPalette[TERR_NAME_SIZE];
  int32_t skyHeight;
  int32_t horizon;
  uint8_t gamma, saturation, filterRed, filterGreen, filterBlue;
};

// The current terrain (read-only for other modules).
const TerrainState* terr_State();

// The colour maps that the renderer adjusts in place after the load (the
// network sums were taken from the files, so adjusting leaves them alone):
// the colour pyramid, the detail colour levels and the water palette.
struct TerrColourMaps {
  uint32_t* color[TERR_HEIGHT_LEVELS];
  uint32_t* detailC[TERR_DETAIL_LEVELS];
  int typeCount;
  uint32_t* waterPalette;  // 256 entries
};
// Fills maps; 0 (maps cleared) when no terrain is loaded.
int terr_ColourMaps(TerrColourMaps* maps);

// Where the fatal messages of a load go. The default shows a box captioned
// "Program Error" through the platform; the start-up installs the game's
// fatal message (which also runs the shutdown). NULL restores the default.
using TerrFatalFn = void (*)(const char* text);
void terr_SetFatalHook(TerrFatalFn fn);

// Loads the terrain of that name (definition file name.trn from the archive
// that holds it: the main one, else the terrain one). A water override with
// its top bit set replaces water_height with its low 31 bits; sky may be NULL.
// Returns 1 when loaded; 0 after a fatal message or a failed allocation,
// with no terrain left.
int terr_Load(const char* name, uint32_t waterOverride, int night, const TerrSkyOverride* sky);
// Frees every map and clears the terrain state.
void terr_Free();

void terr_GetFog(int32_t* level, uint32_t* color);
// The mission's fog: replaces the loaded terrain's fog level or colour.
void terr_SetFogLevel(int32_t level);
void terr_SetFogColour(uint32_t color);

// 16.16 heights at any position: under the ground cover, and its top.
int32_t terr_GroundHeight(int32_t x, int32_t y);
int32_t terr_SurfaceHeight(int32_t x, int32_t y);
// Height differences over four cells (samples of level 0) at the cell of (x, y).
void terr_Slope(int32_t x, int32_t y, int32_t* dx, int32_t* dy);
// 1 clear, 0 blocked (or no terrain).
int terr_LineOfSight(const Point3* a, const Point3* b);
// Ray from start in steps of the step vector (a unit vector is one metre a
// step) over length (16.16): 1 when nothing is hit within the length, else
// -(distance of the hit) as 16.16 (0 for a hit at the start); 0 with no terrain.
int32_t terr_RayHitGround(const Point3* start, const Point3* step, int32_t length);
int32_t terr_RaySurface(const Point3* start, const Point3* step, int32_t length);

// ---------------------------------------------------------------- readers

// The definition defaults.
void terr_DefaultDef(TerrainDef* def);
// Reads a ".trn" file image (modified in place) into def, over whatever it
// holds. Names are kept only when they are plain file names that fit their
// field with the extension; other names leave the field empty.
void terr_ParseDef(uint8_t* data, size_t size, TerrainDef* def);
// Reads a ".cal" file image (modified in place) into the 256-record table
// (cleared first) in the file's type numbers, with the classes set.
void terr_ParseGroundTypes(uint8_t* data, size_t size, GroundType* table);
// The class of a ground-type name.
int32_t terr_ClassOfName(const char* name);
// 1 when the name is a plain file name: not empty, no separators, no "..",
// no control characters.
int terr_IsPlainName(const char* name);
// Copies a plain name with the extension forced into a field of size bytes;
// 0 (field empty) when the name is not plain or does not fit.
int terr_SetMapName(char* field, size_t size, const char* name, const char* extension);
