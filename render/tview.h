// Terrain view: the voxel terrain drawn front to back in columns two pixels
// wide from the height and colour pyramids and a cache of detailed tiles,
// and the sky and water planes drawn row by row.
//
// Units: map positions and ray heights 10.22 (a map cell is 1 << 22; a 16.16
// world value is shifted left by 6), distances and depths 16.16. Positions
// wrap as unsigned 32-bit values: the world repeats every 1024 cells.
#pragma once
#include <cstdint>

#include "render/view.h"

constexpr int TVIEW_MAX_BANDS = 32;
constexpr int TVIEW_FAR_BANDS = 9;
constexpr int TVIEW_MAX_PAIRS = VIEW_MAX_WIDTH / 2 + 1;
constexpr int32_t TVIEW_FAR_DEFAULT = 0x7D00000;  // 2000 units
constexpr int32_t TVIEW_SKY_DEPTH = 0x7FFFFFFF;

// Debug switches of tview_BeginView (the game passes 0).
enum : int32_t {
  TVIEW_DEBUG_STOPS = 2,     // white pixels at each column's stop after each band
  TVIEW_DEBUG_FLAT_SKY = 4,  // sky rows in their flat gradient colour
  TVIEW_DEBUG_NO_TERRAIN = 0x10,
};

struct TerrainBand {
  int32_t nearFlag;     // 1: tile cache; 0: pyramids
  int32_t level;        // near: N..1; far: 0..8
  int32_t endDistance;  // 16.16 along the view axis
  int32_t step;         // 16.16
  int32_t ratio;        // 16.16: next band's step over this one's; 0 for the last
  int32_t completeRow;  // rows at and below it are finished after the band
};

struct TerrainColumn {
  int32_t distance;     // 16.16
  uint32_t prevColour;  // far bands
  int32_t done;
  int32_t offset;       // row * pitch + x of the lowest undrawn pixel
  int32_t cosine;       // 16.16 cosine correction
  uint32_t x, y;        // 10.22, wrapping
  int64_t height;       // 10.22
  int64_t stepX, stepY, stepH;  // per distance step
  // Sums of the per-row change of every step taken (a coarse step counting
  // 2^s): adding them moves the ray to the next row up at the same distance.
  int64_t accX, accY, accH;
};

struct TerrainColumnParams {
  int32_t level;
  int32_t tileShift;           // t
  const uint64_t* tiles;       // near: the level's tile buffer
  const uint16_t* farHeight;   // far: the band's height level
  const uint32_t* farColour;   // far: the band's colour level
  uint32_t* colourRow0;
  int32_t* depthRow0;
  int32_t pitch;               // pixels
  int32_t topOffset;           // clipY0 * pitch
  int32_t lastX;               // clipX1: the odd last column is written alone
  const uint16_t* coarse;      // coarse height level
  int32_t sampleShift;         // s
  int32_t coarseShift;         // log2 of the coarse grid width
  TerrainColumn* columns;
  int32_t count;               // column pairs
  int32_t allDone;             // result
  int32_t step;                // 16.16
  int32_t endDistance;         // 16.16
  int64_t rowX, rowY, rowH;    // per-row change of the ray step
  int32_t ratio;               // 16.16
  // Fine steps without a hit before the coarse skip is tried again; 0 turns
  // the coarse skip off (tests compare the two).
  int32_t retry;
  int64_t margin;              // widening of the coarse comparison (10.22)
  // Near bands: level 0 of the height pyramid widened to the highest of 3 x 3
  // cells, for skips within one cell per axis; null: none. The fast marcher
  // skips over it whatever the retry count (skips there never pass a hit).
  const uint16_t* fineCoarse;
  // Tiles built per level (1..6) by this march; null: the view's counters.
  uint32_t* built;
};

// Tile cache: grids of 2^t x 2^t entries (t = 8 or 9), one set or two. 1,
// or 0 when memory runs out; frees any previous buffers first.
int tview_AllocTiles(int t, int twoSets);
void tview_FreeTiles();
// Marks every cached tile stale (mission start, video mode change).
void tview_InvalidateTiles();
// Applies the colour adjustment to the terrain's palette.
void tview_AdjustPalette();
// Sets the water up for the loaded terrain.
void tview_SetupWater();
// Marks every entry not built (tag 0xFFFF, height below every ray).
void tview_ClearTiles();
// The first set's buffer of a level (1..6), null without tiles; t.
uint64_t* tview_Tiles(int level);
int tview_TileShift();
// Tiles built per level (1..6) since the last tview_BeginView.
uint32_t tview_TilesBuilt(int level);

// Adjusts the colour pyramid, detail colours and water palette through the
// game's colour adjustment; the underwater tint colour becomes the adjusted
// palette's entry 255. Then run tview_ClearTiles.
void tview_GammaMaps();
uint32_t tview_UnderwaterColour();

// Starts a view: debug flags, detail factors (d is ignored), the view, the
// tick count (sky drift, ripple) and N, the number of near bands (6, or 4
// with the fast-terrain setting).
void tview_BeginView(int32_t flags, int32_t nearDetail, int32_t farDetail, int32_t d, const ViewRecord* view,
                     uint32_t tick, int32_t nearBands);
// The column pairs are split into ranges that the drawing threads
// (render/workers.h) march at once; the frame is the same for any count.
void tview_DrawTerrain();
// Builds the samples of the map cell under (x, y) (10.22) at level 1..6.
void tview_BuildTile(int level, uint32_t x, uint32_t y);
void tview_SetupColumns();
void tview_FillFarZ();

// The band table and how many were drawn; per-row far depths (16.16).
const TerrainBand* tview_Bands();
int tview_BandCount();
int tview_BandsDrawn();
const int32_t* tview_FarDepth();
int32_t tview_BandSetups();  // times tview_SetupBands rebuilt the table
// Fine steps between coarse skips (0: no coarse skip); tests only.
void tview_SetCoarseRetry(int32_t retry);

// Sky and water.
int32_t tview_Horizon();
int32_t tview_HorizonRow();  // from the last tview_DrawSky; -1 no sky
void tview_DrawSky();
void tview_DrawWater(int pass);
void tview_DrawWaterHw(int pass);
void tview_InitWater();

// Column and row routines.
void tview_NearColumns(TerrainColumnParams* p);
void tview_FarColumns(TerrainColumnParams* p);
// The same marches taking every step one at a time: the frames they give are
// the ones the fast marchers must reproduce byte for byte. tview_DrawTerrain
// uses them, on one thread, after tview_SetPlainColumns(1) (tests and
// benchmarks).
void tview_NearColumnsPlain(TerrainColumnParams* p);
void tview_FarColumnsPlain(TerrainColumnParams* p);
void tview_SetPlainColumns(int on);
// Draws count pixels of one sky row from dst; u, v and their steps per pixel
// pair are 16.16 texels of the level's texture (width 1 << shift).
void tview_SkyRow(const uint8_t* texels, uint32_t* dst, uint32_t colourA, uint32_t colourB, uint32_t u, uint32_t v,
                  int32_t du, int32_t dv, int shift, int count);
// Entry t of the sky ramp from A to B.
uint32_t tview_RampEntry(uint32_t a, uint32_t b, int t);
// One piece of a water row: steps per pixel, 16.16 texels of the level.
void tview_WaterRow(uint32_t* colour, int32_t* depth, const uint8_t* texels, const uint32_t* palette, uint32_t u,
                    uint32_t v, int32_t du, int32_t dv, int32_t waterDepth, int count, int shift);
// The same row one pixel at a time; tview_WaterRow takes SSE2 unless
// view_SetSse2(0), and gives these bytes.
void tview_WaterRowScalar(uint32_t* colour, int32_t* depth, const uint8_t* texels, const uint32_t* palette, uint32_t u,
                          uint32_t v, int32_t du, int32_t dv, int32_t waterDepth, int count, int shift);
// The water's halved colours, each twice in 64 bits: the table a water line
// blends from.
void tview_WaterPairs(const uint32_t* palette, uint64_t* pairs);
// One whole water row at texture level `level`: pixel k lies at (u + du k,
// v + dv k) in 16.16 texels of level 0 before the ripple, which moves it by
// the cosine and sine tables at the other coordinate plus `phase`; the row
// is drawn in pieces of 32 pixels stepping evenly between the rippled
// positions at their ends.
struct TViewWaterLine {
  const uint8_t* texels;   // the level's texture
  const uint32_t* palette;
  const uint64_t* pairs;   // tview_WaterPairs of the palette
  const int32_t* ripple;   // tview_RippleTable()
  uint32_t u, v, phase;
  int64_t du, dv;
  int level;
  int32_t depth;
};
void tview_WaterLine(uint32_t* colour, int32_t* depth, const TViewWaterLine& line, int count);
// The same row through tview_WaterRowScalar piece by piece: the bytes
// tview_WaterLine gives.
void tview_WaterLineScalar(uint32_t* colour, int32_t* depth, const TViewWaterLine& line, int count);
// The ripple table (1280 entries, sine of 2 pi i / 1024 times 2^(22 - s)).
const int32_t* tview_RippleTable();
