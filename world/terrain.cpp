// Terrain loading: the definition, the maps with their size tests and sums,
// the level pyramids, the detail tiles, the shadow map, and freeing.
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "gfx2d/color.h"
#include "gfx2d/jpg/jpg.h"
#include "gfx2d/tex.h"
#include "platform/plat.h"
#include "world/terrain.h"
#include "world/terrain_internal.h"

// The sums cover 32-bit pixels as their bytes in memory, which peers expect in
// little-endian order.
static_assert(std::endian::native == std::endian::little, "terrain sums assume a little-endian host");

// The single terrain that all functions below work on. It starts zeroed, so terr_Load can call
// terr_Free on it before anything has been loaded.
TerrainState g_terrain;

namespace {

// Kept outside g_terrain, so the memset in terr_Free does not drop the installed hook.
TerrFatalFn g_fatalHook = nullptr;

constexpr int kCells = TERR_SIZE * TERR_SIZE;
constexpr int kTileCells = TERR_TILE_SIZE * TERR_TILE_SIZE;

// Entries of one type over the seven detail levels: 1 + 4 + ... + 4096.
constexpr int kDetailEntriesPerType = (1 << (2 * TERR_DETAIL_LEVELS)) / 3;

// Takes a format with at most one %s and cuts the text to 159 characters. Callers join it to
// STEP_FAILED with a comma operator, so the message and the failing return stay in one statement.
void fatal(const char* format, const char* name) {
  char text[160];
  std::snprintf(text, sizeof text, format, name ? name : "");
  if (g_fatalHook) g_fatalHook(text);
  else plat_MessageBox("Program Error", text, MB_OK);
}

// Replaces the top byte with (r + 2g + b) / 4, whatever it held before. For example 0x00204060
// gives (32 + 128 + 96) / 4 = 64, so the result is 0x40204060.
uint32_t withLuminance(uint32_t c) {
  uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  return (r + 2 * g + b) / 4 << 24 | (c & 0xFFFFFF);
}

// Rounds up to a multiple of 32: 32 stays 32 and 33 becomes 64.
size_t align32(size_t n) { return (n + 31) & ~size_t(31); }

// One block for a pyramid of `levels` square levels, level k of (size >> k)^2
// elements of elemSize bytes, each level 32-byte aligned.
void* allocPyramid(int size, int levels, size_t elemSize, const char* tag, void** out) {
  size_t total = 0;
  for (int k = 0; k < levels; k++) total += align32(size_t(size >> k) * size_t(size >> k) * elemSize);
  uint8_t* block = static_cast<uint8_t*>(mem_GetMemEx(total, 32, 0, tag));
  if (!block) return nullptr;
  std::memset(block, 0, total);
  size_t off = 0;
  // Must use the same rounded sizes as the sum above, or the last levels would run past the block.
  // The out pointers are not separate allocations; only the returned block may be freed.
  for (int k = 0; k < levels; k++) {
    out[k] = block + off;
    off += align32(size_t(size >> k) * size_t(size >> k) * elemSize);
  }
  return block;
}

// Takes the address of the pointer so that it can clear it, which makes a second call on the same
// block harmless.
void freeBlock(void** block) {
  if (*block) mem_FreeMem(*block);
  *block = nullptr;
}

// Makes the archive that holds the name current (the main one first); 1 when found.
int selectFile(const char* name) {
  // An empty name counts as not found. A successful call changes the current archive, so it has to
  // come directly before the load of that name.
  if (!name || !*name) return 0;
  return pff_SelectForFile(name);
}

// Copies a top-down image of size x size elements into a map with its rows reversed.
template <class T>
void copyReversed(T* dst, const T* src, int size) {
  for (int y = 0; y < size; y++)
    std::memcpy(dst + size_t(y) * size, src + size_t(size - 1 - y) * size, sizeof(T) * size);
}

// Swaps only the upper half with the lower half; going over all rows would swap each pair back.
void reverseRowsInPlace(uint32_t* px, int size) {
  for (int y = 0; y < size / 2; y++) {
    uint32_t* a = px + size_t(y) * size;
    uint32_t* b = px + size_t(size - 1 - y) * size;
    for (int x = 0; x < size; x++) {
      uint32_t t = a[x];
      a[x] = b[x];
      b[x] = t;
    }
  }
}

// Outcome of one load step.
enum Step : int { STEP_OK = 0, STEP_FAILED = 1 };

// Frees the image on every return path of a load step. The constructor has to clear it, because
// the destructor also runs when the loader was never called, as in loadWater when no archive holds
// the name. Copying is barred since two owners would free the same pixels.
struct Pcx {
  TexImage8 img;
  Pcx() { tex_ClearPcx(&img); }
  ~Pcx() { tex_FreePcx(&img); }
  Pcx(const Pcx&) = delete;
  Pcx& operator=(const Pcx&) = delete;
};
struct Tga {
  TexImage32 img;
  Tga() { tex_ClearTga(&img); }
  ~Tga() { tex_FreeTga(&img); }
  Tga(const Tga&) = delete;
  Tga& operator=(const Tga&) = delete;
};

// The CRC of an image as the loader hands it over: PCX index bytes (width x
// height, rows top-down, no row pad, no palette); TGA pixels as 4 bytes each,
// B, G, R, A (A is 255 for 24-bit files), rows in the loader's order.
uint32_t crcOf(const TexImage8& img) { return util_Crc32(img.pixels, size_t(img.pixelCount)); }
uint32_t crcOf(const TexImage32& img) { return util_Crc32(img.pixels, size_t(img.pixelCount) * 4); }

// ---------------------------------------------------------------- maps

Step loadElevation(TerrainState& t) {
  const char* name = t.def.elev_map;
  if (!selectFile(name)) return fatal("!Unable to find height map (%s)", name), STEP_FAILED;
  Pcx pcx;
  int r = tex_LoadPcx(&pcx.img, name);
  // Running out of memory fails the load without a message; the other failures here report the
  // file name first.
  if (r == TEX_NO_MEMORY) return STEP_FAILED;
  if (r != TEX_OK) return fatal("!Unable to open height map (%s)", name), STEP_FAILED;
  if (pcx.img.width != TERR_SIZE || pcx.img.height != TERR_SIZE)
    return fatal("!Height map is incorrect size (%s)", name), STEP_FAILED;
  t.crc[TERR_CRC_HEIGHT] = crcOf(pcx.img);
  const uint8_t* src = pcx.img.pixels;
  // Map cell (x, y) is image row 1023 - y.
  auto e = [src](int x, int y) -> int64_t {
    return src[size_t(TERR_MASK - (y & TERR_MASK)) * TERR_SIZE + size_t(x & TERR_MASK)];
  };
  uint16_t* h = t.height[0];
  for (int y = 0; y < TERR_SIZE; y++) {
    for (int x = 0; x < TERR_SIZE; x++) {
      // A 3 x 3 blur that wraps at the map edges through the mask in e. Corners weigh 512, edges
      // 768 and the centre 2304, 7424 in all, and 7424 * 2259 / 65536 is about 255.9. A flat area
      // of value 100 therefore becomes 25590, which spreads the 8-bit image over the 16-bit sample
      // range.
      int64_t corners = e(x - 1, y - 1) + e(x + 1, y - 1) + e(x - 1, y + 1) + e(x + 1, y + 1);
      int64_t edges = e(x, y - 1) + e(x - 1, y) + e(x + 1, y) + e(x, y + 1);
      // The product reaches 4.28e9: 64-bit.
      int64_t v = ((corners * 512 + (edges + 3 * e(x, y)) * 768) * 2259) >> 16;
      h[size_t(y) * TERR_SIZE + x] = uint16_t(v > 65535 ? 65535 : v);
    }
  }
  return STEP_OK;
}

// The JPEG form of the colour map; 1 when it filled colour level 0.
int loadColorJpeg(TerrainState& t) {
  // Works on a copy of the name, so the definition keeps the TGA name for the fallback in
  // loadColor. Every failure here returns 0 without a message for the same reason.
  char name[TERR_NAME_SIZE];
  std::memcpy(name, t.def.color_map, sizeof name);
  if (!name[0] || !util_SetExtension(name, sizeof name, "jpg") || !selectFile(name)) return 0;
  int64_t size = file_FileSizeEx(name);
  if (size <= 0 || size > INT32_MAX) return 0;
  uint8_t* data = static_cast<uint8_t*>(file_LoadFileEx(name));
  if (!data) return 0;
  size = int64_t(file_LoadedSize());
  int32_t w = 0, h = 0;
  int ok = 0;
  // The size is tested before decoding because the decoder writes straight into colour level 0,
  // which has room for exactly 1024 x 1024 pixels.
  if (jpg_GetDimensions(data, int32_t(size), &w, &h) && w == TERR_SIZE && h == TERR_SIZE) {
    uint32_t* px = t.color[0];
    ok = jpg_JPGToRGB(data, int32_t(size), &w, &h, &px, 0);
  }
  mem_FreeMem(data);
  if (!ok) return 0;
  // The sum is taken before the rows are reversed, so it covers the pixels in the decoder's order,
  // as the TGA path does with its loader's order.
  t.crc[TERR_CRC_COLOR] = util_Crc32(t.color[0], size_t(kCells) * 4);
  reverseRowsInPlace(t.color[0], TERR_SIZE);
  return 1;
}

Step loadColor(TerrainState& t) {
  if (!loadColorJpeg(t)) {
    const char* name = t.def.color_map;
    if (!selectFile(name)) return fatal("!Unable to find color map", name), STEP_FAILED;
    Tga tga;
    int r = tex_LoadTga(&tga.img, name);
    if (r == TEX_NO_MEMORY) return STEP_FAILED;
    if (r != TEX_OK) return fatal("!Unable to load color map", name), STEP_FAILED;
    if (tga.img.width != TERR_SIZE || tga.img.height != TERR_SIZE)
      return fatal("!Color map is incorrect size", name), STEP_FAILED;
    t.crc[TERR_CRC_COLOR] = crcOf(tga.img);
    copyReversed(t.color[0], tga.img.pixels, TERR_SIZE);
  }
  // Under the water the ground darkens with depth.
  uint32_t* c = t.color[0];
  // Needs loadElevation to have run. These heights do not yet include the ground cover that
  // addCoverDepth adds later, so depth is measured down to the bare ground.
  const uint16_t* h = t.height[0];
  // Brings the 16.16 water height to the scale of the height samples, where 1.0 is 512: a surface
  // at 10.0 is 655360 and gives level 5120.
  const int64_t level = int64_t(t.def.water_height) / 128;
  if (t.def.water_height != 0) {
    for (int i = 0; i < kCells; i++) {
      if (h[i] >= level) continue;
      // The factor falls with depth and stops at 25. With level 5120 and a sample of 4096, 1024 *
      // 6 / 256 = 24 and the factor is 231, so a channel of 200 becomes 180.
      int64_t f = ((level - h[i]) * 6) >> 8;
      f = f > 230 ? 25 : 255 - f;
      uint32_t p = c[i];
      uint32_t r = uint32_t(((p >> 16 & 0xFF) * f) >> 8), g = uint32_t(((p >> 8 & 0xFF) * f) >> 8),
               b = uint32_t(((p & 0xFF) * f) >> 8);
      c[i] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
    }
  }
  // Comes after the darkening, because the luminance byte has to match the final colour. It also
  // overwrites any alpha from the file.
  for (int i = 0; i < kCells; i++) c[i] = withLuminance(c[i]);
  return STEP_OK;
}

// The character map; fills typeOf (compact index of each file type number,
// -1 for types that do not occur) and allocates the detail pyramids.
Step loadCharacters(TerrainState& t, int* typeOf, int* fileTypeOfCompact) {
  const char* name = t.def.detail_map;
  if (!selectFile(name)) return fatal("!Unable to find character map", name), STEP_FAILED;
  Pcx pcx;
  int r = tex_LoadPcx(&pcx.img, name);
  if (r == TEX_NO_MEMORY) return STEP_FAILED;
  if (r != TEX_OK) return fatal("!Unable to open character map", name), STEP_FAILED;
  if (pcx.img.width != TERR_SIZE || pcx.img.height != TERR_SIZE)
    return fatal("!Character map is incorrect size (%s)", name), STEP_FAILED;
  t.crc[TERR_CRC_CHAR] = crcOf(pcx.img);
  copyReversed(t.detailMap, pcx.img.pixels, TERR_SIZE);
  bool present[TERR_TYPES] = {};
  for (int i = 0; i < kCells; i++) present[t.detailMap[i]] = true;
  int n = 0;
  // Numbers the types that occur from 0 upwards in ascending file order. If only types 3 and 7
  // occur, they become 0 and 1, and fileTypeOfCompact holds 3, 7. tilesFit relies on this order
  // when it takes the last entry as the highest.
  for (int k = 0; k < TERR_TYPES; k++) {
    typeOf[k] = present[k] ? n : -1;
    if (present[k]) fileTypeOfCompact[n++] = k;
  }
  // The -1 entries are never read here, since every value in the map was marked present above.
  for (int i = 0; i < kCells; i++) t.detailMap[i] = uint8_t(typeOf[t.detailMap[i]]);
  t.typeCount = n;

  const size_t entries = size_t(n) * kDetailEntriesPerType;
  t.detailCBlock = mem_GetMemEx(entries * 4, 32, 0, "Detail CMap");
  t.detailABlock = mem_GetMemEx(entries, 32, 0, "Detail AMap");
  t.detailDBlock = mem_GetMemEx(entries, 32, 0, "Detail DMap");
  // Blocks that did succeed are left in the state; terr_Load frees them through terr_Free when the
  // load fails.
  if (!t.detailCBlock || !t.detailABlock || !t.detailDBlock) return STEP_FAILED;
  std::memset(t.detailCBlock, 0, entries * 4);
  std::memset(t.detailABlock, 0, entries);
  std::memset(t.detailDBlock, 0, entries);
  size_t off = 0;
  // The offset counts elements, not bytes, so one value serves both the 4-byte and the 1-byte
  // blocks. With two types, level 0 starts at 0, level 1 at 2 and level 2 at 10.
  for (int k = 0; k < TERR_DETAIL_LEVELS; k++) {
    t.detailC[k] = static_cast<uint32_t*>(t.detailCBlock) + off;
    t.detailA[k] = static_cast<uint8_t*>(t.detailABlock) + off;
    t.detailD[k] = static_cast<uint8_t*>(t.detailDBlock) + off;
    off += size_t(n) << (2 * k);
  }
  return STEP_OK;
}

// Detail tiles are stacked 64 x 64 tiles, one per file type number; every
// type that occurs needs its tile.
bool tilesFit(int width, int height, const int* fileTypeOfCompact, int n) {
  // Tiles are addressed by file number, so unused types below the highest still take up room in
  // the image: with 7 as the highest, it needs 8 * 64 = 512 rows.
  int highest = n > 0 ? fileTypeOfCompact[n - 1] : 0;
  return width == TERR_TILE_SIZE && height >= TERR_TILE_SIZE * (highest + 1);
}

Step loadDetailTiles(TerrainState& t, const int* fileTypeOfCompact) {
  const int n = t.typeCount;
  {
    // The inner scope frees this image before the elevation image is loaded.
    const char* name = t.def.detail_color;
    Tga tga;
    int r = selectFile(name) ? tex_LoadTga(&tga.img, name) : TEX_NOT_FOUND;
    if (r == TEX_NO_MEMORY) return STEP_FAILED;
    if (r != TEX_OK) return fatal("!Unable to open detail color map", name), STEP_FAILED;
    if (!tilesFit(tga.img.width, tga.img.height, fileTypeOfCompact, n))
      return fatal("Detail color map is incorrect size", name), STEP_FAILED;
    t.crc[TERR_CRC_DETAIL_COLOR] = crcOf(tga.img);
    for (int c = 0; c < n; c++) {
      const uint32_t* tile = tga.img.pixels + size_t(fileTypeOfCompact[c]) * kTileCells;
      uint32_t* outC = t.detailC[6] + size_t(c) * kTileCells;
      uint8_t* outA = t.detailA[6] + size_t(c) * kTileCells;
      for (int y = 0; y < TERR_TILE_SIZE; y++) {
        for (int x = 0; x < TERR_TILE_SIZE; x++) {
          // Rows are reversed inside each tile and not over the whole stack, which would also
          // reverse the order of the types.
          uint32_t p = tile[(TERR_TILE_SIZE - 1 - y) * TERR_TILE_SIZE + x];
          uint32_t a = p >> 24;
          // Luminance is taken from the full colour, before the channels are scaled by the amount.
          // The scaling is done here once: an amount of 128 turns a channel of 200 into 100, and
          // blendDetail later adds the result without multiplying again.
          p = withLuminance(p);
          uint32_t r8 = ((p >> 16 & 0xFF) * a) >> 8, g8 = ((p >> 8 & 0xFF) * a) >> 8, b8 = ((p & 0xFF) * a) >> 8;
          outA[y * TERR_TILE_SIZE + x] = uint8_t(a);
          outC[y * TERR_TILE_SIZE + x] = (p & 0xFF000000u) | r8 << 16 | g8 << 8 | b8;
        }
      }
    }
  }
  {
    const char* name = t.def.detail_elev;
    Pcx pcx;
    int r = selectFile(name) ? tex_LoadPcx(&pcx.img, name) : TEX_NOT_FOUND;
    if (r == TEX_NO_MEMORY) return STEP_FAILED;
    if (r != TEX_OK) return fatal("Unable to open detail elevation map", name), STEP_FAILED;
    if (!tilesFit(pcx.img.width, pcx.img.height, fileTypeOfCompact, n))
      return fatal("Detail elevation map is incorrect size", name), STEP_FAILED;
    t.crc[TERR_CRC_DETAIL_ELEV] = crcOf(pcx.img);
    for (int c = 0; c < n; c++) {
      const uint8_t* tile = pcx.img.pixels + size_t(fileTypeOfCompact[c]) * kTileCells;
      uint8_t* outD = t.detailD[6] + size_t(c) * kTileCells;
      for (int y = 0; y < TERR_TILE_SIZE; y++)
        std::memcpy(outD + y * TERR_TILE_SIZE, tile + (TERR_TILE_SIZE - 1 - y) * TERR_TILE_SIZE,
                    TERR_TILE_SIZE);
    }
  }
  return STEP_OK;
}

Step loadSkyGradient(TerrainState& t) {
  const char* name = t.def.sky_palette;
  if (!selectFile(name)) return fatal("!Unable to find sky gradient", name), STEP_FAILED;
  Tga tga;
  int r = tex_LoadTga(&tga.img, name);
  if (r == TEX_NO_MEMORY) return STEP_FAILED;
  if (r != TEX_OK) return fatal("Unable to open sky gradient", name), STEP_FAILED;
  // Any width of at least one will do, because only the first pixel of each row is read.
  if (tga.img.width < 1 || tga.img.height < TERR_GRADIENT_ROWS)
    return fatal("Sky gradient is incorrect size", name), STEP_FAILED;
  t.crc[TERR_CRC_GRADIENT] = crcOf(tga.img);
  // Rows in the loader's order: row 0 the zenith, row 256 the horizon (entry 0).
  auto row = [&](int y) { return tga.img.pixels[size_t(y) * size_t(tga.img.width)]; };
  // Entry 0 comes from row 256 and entry 255 from row 1. Row 0 has no entry in the table and is
  // kept only as zenithColor.
  for (int i = 0; i < 256; i++) t.skyGradient[i] = withLuminance(row(256 - i));
  t.horizonColor = withLuminance(row(256));
  t.zenithColor = withLuminance(row(0));
  return STEP_OK;
}

Step loadSky(TerrainState& t) {
  const char* name = t.def.sky_map;
  if (!selectFile(name)) return fatal("!Unable to find sky map", name), STEP_FAILED;
  Pcx pcx;
  int r = tex_LoadPcx(&pcx.img, name);
  if (r == TEX_NO_MEMORY) return STEP_FAILED;
  // The sky flag stays clear here, so loadSteps skips the smaller sky levels and the block keeps
  // its zeroes.
  if (r != TEX_OK) return STEP_OK;  // drawn without a sky map
  if (pcx.img.width != TERR_SKY_SIZE || pcx.img.height != TERR_SKY_SIZE)
    return fatal("!Sky map is incorrect size", name), STEP_FAILED;
  t.crc[TERR_CRC_SKY] = crcOf(pcx.img);
  copyReversed(t.sky[0], pcx.img.pixels, TERR_SKY_SIZE);
  t.flags |= TERR_HAS_SKY;
  return STEP_OK;
}

void dropWater(TerrainState& t) {
  t.def.water_height = 0;
  freeBlock(&t.waterBlock);
  // The level pointers point into the block just freed, so they must be cleared with it.
  for (auto& w : t.water) w = nullptr;
  t.crc[TERR_CRC_WATER] = 0;
}

// Expects loadSteps to have allocated the water pyramid. A map that is absent or unreadable turns
// the water off and the load goes on, while one of the wrong size fails it.
Step loadWater(TerrainState& t) {
  const char* name = t.def.water_map;
  Pcx pcx;
  int r = selectFile(name) ? tex_LoadPcx(&pcx.img, name) : TEX_NOT_FOUND;
  if (r == TEX_NO_MEMORY) return STEP_FAILED;
  if (r != TEX_OK) {
    dropWater(t);
    return STEP_OK;
  }
  if (pcx.img.width != TERR_WATER_SIZE || pcx.img.height != TERR_WATER_SIZE)
    return fatal("Water map is incorrect size", name), STEP_FAILED;
  t.crc[TERR_CRC_WATER] = crcOf(pcx.img);
  copyReversed(t.water[0], pcx.img.pixels, TERR_WATER_SIZE);
  std::memcpy(t.waterPalette, pcx.img.palette, sizeof t.waterPalette);
  t.flags |= TERR_HAS_WATER;
  return STEP_OK;
}

// Picks the records of the types that occur into compact order, so that a detailMap value indexes
// types directly. The static table keeps its contents between loads and has to be cleared each
// time.
void loadGroundTypes(TerrainState& t, const int* fileTypeOfCompact) {
  static GroundType fileTable[TERR_TYPES];
  std::memset(fileTable, 0, sizeof fileTable);
  const char* name = t.def.char_data;
  uint8_t* data = selectFile(name) ? static_cast<uint8_t*>(file_LoadFileEx(name)) : nullptr;
  terr_ParseGroundTypes(data, data ? size_t(file_LoadedSize()) : 0, fileTable);
  if (data) mem_FreeMem(data);
  std::memset(t.types, 0, sizeof t.types);
  for (int c = 0; c < t.typeCount; c++) t.types[c] = fileTable[fileTypeOfCompact[c]];
}

// ---------------------------------------------------------------- pyramids

uint32_t avg4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // Averages each of the four bytes on its own, the top one included, and rounds to nearest: 1, 2,
  // 2, 2 gives (7 + 2) >> 2 = 2.
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t v = ((a >> s & 0xFF) + (b >> s & 0xFF) + (c >> s & 0xFF) + (d >> s & 0xFF) + 2) >> 2;
    out |= (v > 255 ? 255 : v) << s;
  }
  return out;
}

void buildDetailPyramids(TerrainState& t) {
  // Runs from fine to coarse, as each level is made from the one above it in index;
  // loadDetailTiles must have filled level 6.
  for (int k = TERR_DETAIL_LEVELS - 2; k >= 0; k--) {
    const int s = 1 << k, S = s * 2;
    for (int c = 0; c < t.typeCount; c++) {
      const uint32_t* srcC = t.detailC[k + 1] + size_t(c) * S * S;
      const uint8_t* srcA = t.detailA[k + 1] + size_t(c) * S * S;
      const uint8_t* srcD = t.detailD[k + 1] + size_t(c) * S * S;
      uint32_t* dC = t.detailC[k] + size_t(c) * s * s;
      uint8_t* dA = t.detailA[k] + size_t(c) * s * s;
      uint8_t* dD = t.detailD[k] + size_t(c) * s * s;
      for (int y = 0; y < s; y++) {
        for (int x = 0; x < s; x++) {
          const int i0 = 2 * y * S + 2 * x, i1 = i0 + 1, i2 = i0 + S, i3 = i2 + 1;
          dC[y * s + x] = avg4(srcC[i0], srcC[i1], srcC[i2], srcC[i3]);
          dA[y * s + x] = uint8_t((srcA[i0] + srcA[i1] + srcA[i2] + srcA[i3] + 2) >> 2);
          // Depth takes the maximum of the four samples, not their average, so level 0 ends up
          // holding the deepest point of the whole tile.
          uint8_t m = srcD[i0];
          for (int i : {i1, i2, i3}) m = srcD[i] > m ? srcD[i] : m;
          dD[y * s + x] = m;
        }
      }
    }
  }
  // Turns the level 0 amount from the share of the cover into the share of the ground, which
  // blendDetail multiplies by: an amount of 55 becomes 200. The finer levels keep the plain
  // amount.
  for (int c = 0; c < t.typeCount; c++) t.detailA[0][c] = uint8_t(255 - t.detailA[0][c]);
}

void addCoverDepth(TerrainState& t) {
  uint16_t* h = t.height[0];
  for (int i = 0; i < kCells; i++) {
    // Raises each cell by twice the greatest depth of its type's tile, so a depth of 40 adds 80.
    // The sum is an int, since a 16-bit one could wrap before the cap.
    int v = h[i] + 2 * t.detailD[0][t.detailMap[i]];
    h[i] = uint16_t(v > 65535 ? 65535 : v);  // a deep cover on a high cell stays in range
  }
}

void buildShadow(TerrainState& t) {
  const uint16_t* h = t.height[0];
  for (int y = 0; y < TERR_SIZE; y++) {
    const uint16_t* row = h + size_t(y) * TERR_SIZE;
    // Each row is swept once around from its highest cell. No other cell in the row can shade that
    // one, so a single wrapped lap is enough and needs no earlier shadow height.
    int top = 0;
    for (int x = 1; x < TERR_SIZE; x++)
      if (row[x] > row[top]) top = x;
    // The shadow height drops by 256 a cell until higher ground lifts it again. From a top of 5120
    // the next cell sees 4864: ground at 4000 lies below it, and 4864 >> 8 = 19 is stored. Being
    // at least the ground height when stored, it is never negative.
    int32_t s = row[top];
    for (int i = 0; i < TERR_SIZE; i++) {
      const int x = (top + i) & TERR_MASK;
      if (row[x] > s) s = row[x];
      t.shadow[size_t(y) * TERR_SIZE + x] = uint8_t(s >> 8);
      s -= 256;
    }
  }
}

void blendDetail(TerrainState& t) {
  uint32_t* c = t.color[0];
  for (int i = 0; i < kCells; i++) {
    const int type = t.detailMap[i];
    // Reads the inverted amount, so buildDetailPyramids must have finished. With a ground channel
    // of 200, a weight of 200 and a detail channel of 30, the result is 156 + 30 = 186.
    const uint32_t a = t.detailA[0][type], d = t.detailC[0][type];
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
      uint32_t v = (((c[i] >> s & 0xFF) * a) >> 8) + (d >> s & 0xFF);
      out |= (v > 255 ? 255 : v) << s;
    }
    c[i] = withLuminance(out);
  }
}

void buildLevels(TerrainState& t) {
  const uint8_t* up = color_GammaUp();
  const uint8_t* down = color_GammaDown();
  // Either table may be missing; the static one then stands in for it alone.
  if (!up) up = color_gammaUpStatic;
  if (!down) down = color_gammaDownStatic;
  for (int k = 1; k < TERR_HEIGHT_LEVELS; k++) {
    // S and s are the source and target widths. S is a power of two, so masking with m wraps the
    // samples at the map edges.
    const int S = TERR_SIZE >> (k - 1), s = S / 2, m = S - 1;
    const uint16_t* sh = t.height[k - 1];
    const uint32_t* sc = t.color[k - 1];
    uint16_t* dh = t.height[k];
    uint32_t* dc = t.color[k];
    for (int y = 0; y < s; y++) {
      for (int x = 0; x < s; x++) {
        uint16_t hv[9];
        uint32_t cv[9];
        int n = 0;
        for (int dy = -1; dy <= 1; dy++) {
          for (int dx = -1; dx <= 1; dx++) {
            const size_t i = size_t((2 * y + dy) & m) * S + size_t((2 * x + dx) & m);
            hv[n] = sh[i];
            cv[n++] = sc[i];
          }
        }
        // The three highest samples, highest first (the first of equals wins).
        for (int p = 0; p < 3; p++) {
          // A partial selection sort: only the first three places are ordered. Colours are swapped
          // along with heights so that each keeps its own sample's weight.
          int best = p;
          for (int j = p + 1; j < 9; j++)
            if (hv[j] > hv[best]) best = j;
          std::swap(hv[p], hv[best]);
          std::swap(cv[p], cv[best]);
        }
        // The weights add up to 16, which the shift by 4 divides out. Colour leans towards the
        // highest samples, whose tallest also gives the target height.
        static constexpr uint32_t kWeight[9] = {4, 3, 3, 1, 1, 1, 1, 1, 1};
        uint32_t out = 0;
        for (int sh8 = 0; sh8 < 24; sh8 += 8) {
          uint32_t sum = 0;
          for (int j = 0; j < 9; j++) sum += kWeight[j] * up[cv[j] >> sh8 & 0xFF];
          out |= uint32_t(down[(sum >> 4) & 0xFF]) << sh8;
        }
        const uint32_t r = out >> 16 & 0xFF, g = out >> 8 & 0xFF, b = out & 0xFF;
        // Keeping the highest of the nine samples means that no peak disappears in the coarser
        // levels.
        dh[size_t(y) * s + x] = hv[0];
        dc[size_t(y) * s + x] = ((b + 2 * g + r + 2) / 4) << 24 | out;
      }
    }
  }
}

void halveLevels(uint8_t* const* levels, int size, int count) {
  for (int k = 1; k < count; k++) {
    const int S = size >> (k - 1), s = S / 2;
    const uint8_t* src = levels[k - 1];
    uint8_t* dst = levels[k];
    for (int y = 0; y < s; y++) {
      for (int x = 0; x < s; x++) {
        const int i = 2 * y * S + 2 * x;
        // Each level is the rounded average less one, so a flat 100 becomes 99 and then 98. The
        // test for 0 keeps a black pixel from wrapping to 255.
        int v = (src[i] + src[i + 1] + src[i + S] + src[i + S + 1] + 2) >> 2;
        dst[y * s + x] = uint8_t(v ? v - 1 : 0);
      }
    }
  }
}

// Fields the sky override may set.
void applySkyOverride(TerrainDef& d, const TerrSkyOverride* sky) {
  if (!sky) return;
  char map[TERR_NAME_SIZE + 1] = {}, pal[TERR_NAME_SIZE + 1] = {};
  std::memcpy(map, sky->skyMap, TERR_NAME_SIZE);  // bounded even without a terminator
  std::memcpy(pal, sky->skyPalette, TERR_NAME_SIZE);
  if (!map[0] || !pal[0]) return;
  // Both names are checked in temporaries first, so the override applies as a whole or not at all.
  char newMap[TERR_NAME_SIZE], newPal[TERR_NAME_SIZE];
  if (!terr_SetMapName(newMap, sizeof newMap, map, "pcx") ||
      !terr_SetMapName(newPal, sizeof newPal, pal, "tga"))
    return;
  std::memcpy(d.sky_map, newMap, sizeof newMap);
  std::memcpy(d.sky_palette, newPal, sizeof newPal);
  d.sky_height = sky->skyHeight;
  d.horizon = sky->horizon;
  d.gamma = sky->gamma;
  d.saturation = sky->saturation;
  d.filter[0] = sky->filterRed;
  d.filter[1] = sky->filterGreen;
  d.filter[2] = sky->filterBlue;
}

int loadSteps(TerrainState& t, const char* name, uint32_t waterOverride, const TerrSkyOverride* sky) {
  // 1. The fixed-size maps.
  t.heightBlock = allocPyramid(TERR_SIZE, TERR_HEIGHT_LEVELS, 2, "VHeight", reinterpret_cast<void**>(t.height));
  t.colorBlock = allocPyramid(TERR_SIZE, TERR_HEIGHT_LEVELS, 4, "VColor", reinterpret_cast<void**>(t.color));
  t.detailMap = static_cast<uint8_t*>(mem_GetMemEx(kCells, 32, 0, "Detail Map"));
  t.skyBlock = allocPyramid(TERR_SKY_SIZE, TERR_SKY_LEVELS, 1, "Sky Map", reinterpret_cast<void**>(t.sky));
  t.shadow = static_cast<uint8_t*>(mem_GetMemEx(kCells, 32, 0, "Shadow Map"));
  // The allocations are tested together; whatever succeeded stays in the state for terr_Load to
  // free.
  if (!t.heightBlock || !t.colorBlock || !t.detailMap || !t.skyBlock || !t.shadow) return 0;

  // 2. The definition (the defaults stand when no archive holds it).
  terr_DefaultDef(&t.def);
  char trn[64];
  // The length limit leaves room for the extension in trn. A null or overlong name is not an error
  // at this point and leaves the defaults in force.
  if (name && std::strlen(name) < 48 && terr_SetMapName(trn, sizeof trn, name, "trn") && selectFile(trn)) {
    uint8_t* data = static_cast<uint8_t*>(file_LoadFileEx(trn));
    if (data) {
      terr_ParseDef(data, size_t(file_LoadedSize()), &t.def);
      mem_FreeMem(data);
    }
  }

  // 3. Overrides and the colour adjustment.
  if (waterOverride & 0x80000000u) t.def.water_height = int32_t(waterOverride & 0x7FFFFFFFu);
  // Has to follow the parsing, which would overwrite it, and precede color_SetAdjust, which uses
  // the gamma, saturation and filter it may replace.
  applySkyOverride(t.def, sky);
  // The values pass as they stand: the table builder works in 64 bits and
  // caps each entry at 255.
  color_SetAdjust(t.def.gamma, t.def.saturation, t.def.filter[0], t.def.filter[1], t.def.filter[2]);

  // 4. The maps.
  if (t.def.water_height != 0) {
    // Must be in place before loadWater copies into it. A water override of 0x80000000 sets the
    // height to 0, so neither the block nor the map is then loaded.
    t.waterBlock = allocPyramid(TERR_WATER_SIZE, TERR_WATER_LEVELS, 1, "Water Map", reinterpret_cast<void**>(t.water));
    if (!t.waterBlock) return 0;
  }
  int typeOf[TERR_TYPES], fileTypeOfCompact[TERR_TYPES];
  // The steps return nonzero on failure, so the chain stops at the first one. The order matters:
  // loadColor reads the heights, and loadDetailTiles needs the type numbers and blocks from
  // loadCharacters.
  if (loadElevation(t) || loadColor(t) || loadCharacters(t, typeOf, fileTypeOfCompact) ||
      loadDetailTiles(t, fileTypeOfCompact) || loadSkyGradient(t) || loadSky(t))
    return 0;
  if (t.def.water_height != 0 && loadWater(t)) return 0;
  loadGroundTypes(t, fileTypeOfCompact);
  pff_SelectMain();

  // 5. - 7. Derived maps.
  buildDetailPyramids(t);
  // Runs before the shadow and the levels so that both include the ground cover.
  addCoverDepth(t);
  buildShadow(t);
  // The blended colours serve only as the source of the coarser levels; level 0 is then put back,
  // since its detail is held apart in the detail maps. If the copy cannot be allocated, the load
  // still succeeds and level 0 stays blended.
  uint32_t* copy = static_cast<uint32_t*>(mem_GetMemEx(size_t(kCells) * 4, 32, 0, "VColor Copy"));
  if (copy) std::memcpy(copy, t.color[0], size_t(kCells) * 4);
  blendDetail(t);
  buildLevels(t);
  if (copy) {
    std::memcpy(t.color[0], copy, size_t(kCells) * 4);
    mem_FreeMem(copy);
  }
  if (t.flags & TERR_HAS_SKY) halveLevels(t.sky, TERR_SKY_SIZE, TERR_SKY_LEVELS);
  if (t.flags & TERR_HAS_WATER) halveLevels(t.water, TERR_WATER_SIZE, TERR_WATER_LEVELS);
  return 1;
}

}  // namespace

const TerrainState* terr_State() { return &g_terrain; }

void terr_SetFatalHook(TerrFatalFn fn) { g_fatalHook = fn; }

void terr_Free() {
  TerrainState& t = g_terrain;
  freeBlock(&t.heightBlock);
  freeBlock(&t.colorBlock);
  freeBlock(&t.skyBlock);
  freeBlock(&t.waterBlock);
  freeBlock(&t.detailCBlock);
  freeBlock(&t.detailABlock);
  freeBlock(&t.detailDBlock);
  if (t.detailMap) mem_FreeMem(t.detailMap);
  if (t.shadow) mem_FreeMem(t.shadow);
  // Also clears the level pointers, the flags and the definition, so a second call finds nothing
  // to free.
  std::memset(&t, 0, sizeof t);
}

int terr_Load(const char* name, uint32_t waterOverride, int night, const TerrSkyOverride* sky) {
  // The old terrain goes first, so a failed load leaves none, and map pointers obtained earlier
  // are no longer valid.
  terr_Free();
  TerrainState& t = g_terrain;
  int ok = loadSteps(t, name, waterOverride, sky);
  // A failed step returns with whichever archive it had selected, so the main one is restored here
  // for both outcomes.
  pff_SelectMain();
  if (!ok) {
    terr_Free();
    return 0;
  }
  t.night = night;
  // Set last, so terr_ColourMaps hands out maps only from a complete load.
  t.loaded = 1;
  return 1;
}

// The fog lives in the definition, which terr_Load resets, so a mission's fog has to be set after
// the load.
void terr_SetFogLevel(int32_t level) { g_terrain.def.fog_level = level; }
void terr_SetFogColour(uint32_t color) { g_terrain.def.fog_color = color; }
// The pointers lead into the live maps and hold until the next terr_Free or terr_Load. The palette
// pointer is set even when there is no water.
int terr_ColourMaps(TerrColourMaps* maps) {
  std::memset(maps, 0, sizeof *maps);
  TerrainState& t = g_terrain;
  if (!t.loaded) return 0;
  for (int k = 0; k < TERR_HEIGHT_LEVELS; k++) maps->color[k] = t.color[k];
  for (int k = 0; k < TERR_DETAIL_LEVELS; k++) maps->detailC[k] = t.detailC[k];
  maps->typeCount = t.typeCount;
  maps->waterPalette = t.waterPalette;
  return 1;
}

// Either pointer may be null when only one value is wanted.
void terr_GetFog(int32_t* level, uint32_t* color) {
  if (level) *level = g_terrain.def.fog_level;
  if (color) *color = g_terrain.def.fog_color;
}
