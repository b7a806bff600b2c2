// Terrain: loading kit-built terrains, the sums against an outside script,
// refusals of bad files, the readers, and the height, sight and ray queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "gfx2d/color.h"
#include "gfx2d/jpg/jpg.h"
#include "platform/plat.h"
#include "tools/kit/pcx.h"
#include "tools/kit/tga.h"
#include "tools/kit/terrain.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace {

std::vector<std::string> g_fatal;
void captureFatal(const char* text) { g_fatal.push_back(text); }

constexpr int32_t kOne = 0x10000;
constexpr int32_t fx(double v) { return int32_t(v * 65536.0); }  // test inputs only

// The smoothed sample of a cell whose 3 x 3 neighbourhood is constant or
// linear: the kernel's weights sum to 7424, scaled by 2259 / 65536.
int64_t smoothed(int64_t e) { return (e * 7424 * 2259) >> 16; }

struct TerrainTest : ::testing::Test {
  TestDir tmp_{"br2_terrain_"};
  std::filesystem::path dir;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    color_Reset();
    terr_Free();
    g_fatal.clear();
    terr_SetFatalHook(captureFatal);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir = tmp_.path();
  }
  void TearDown() override {
    terr_Free();
    terr_SetFatalHook(nullptr);
    file_Reset();
    tmp_.remove();
    mem_ResetAll();
  }

  KitTerrain make(KitTerrainShape shape, const std::string& name = "kt") {
    KitTerrain t;
    t.name = name;
    t.shape = shape;
    return t;
  }
  void write(const KitTerrain& t) { ASSERT_TRUE(kit_WriteTerrain(dir.string(), t)); }
  void writeFile(const std::string& name, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(kit_WriteBytes((dir / name).string(), data));
  }
  std::vector<uint8_t> readFile(const std::string& name) { return test_ReadBytes(dir / name); }
  static KitImage8 grey8(int w, int h, uint8_t v) {
    KitImage8 im;
    im.width = w;
    im.height = h;
    im.pixels.assign(size_t(w) * h, v);
    return im;
  }
  static std::vector<uint8_t> tga24(int w, int h, uint32_t c) {
    KitTga t;
    t.type = 2;
    t.depth = 24;
    t.width = w;
    t.height = h;
    t.pixels.assign(size_t(w) * h, 0xFF000000u | c);
    return kit_EncodeTga(t);
  }
  int load(const KitTerrain& t, uint32_t water = 0, const TerrSkyOverride* sky = nullptr) {
    return terr_Load(t.name.c_str(), water, 0, sky);
  }
};

// ---------------------------------------------------------------- sums

std::string runScript(const std::string& folder, const std::string& name) {
  std::string cmd = "/usr/bin/python3 " BR2_SOURCE_DIR "/tests/world/fixtures/terrain/terrain_crc.py " +
                    folder + " " + name;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string sumsOf(const TerrainState* t) {
  std::string s;
  for (int i = 0; i < TERR_CRC_COUNT; i++) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%08x", i ? " " : "", t->crc[i]);
    s += buf;
  }
  return s;
}

TEST_F(TerrainTest, KitTerrainSumsMatchTheOutsideScript) {
  ASSERT_EQ(access("/usr/bin/python3", X_OK), 0);
  for (KitTerrainShape shape : {KitTerrainShape::Water, KitTerrainShape::Ramp}) {
    KitTerrain t = make(shape, shape == KitTerrainShape::Water ? "wet" : "ramp");
    write(t);
    ASSERT_EQ(load(t), 1);
    const TerrainState* s = terr_State();
    for (int i = 0; i < TERR_CRC_COUNT; i++)
      if (i != TERR_CRC_WATER || shape == KitTerrainShape::Water) {
        EXPECT_NE(s->crc[i], 0u) << i;
      }
    EXPECT_EQ(sumsOf(s), runScript(dir.string(), t.name));
  }
  EXPECT_TRUE(g_fatal.empty());
}

// The sums cover exactly the pixels as the loaders deliver them: PCX index
// bytes without palette or header, TGA pixels as B, G, R, A.
TEST_F(TerrainTest, SumsCoverTheImagePixelBytes) {
  KitTerrain t = make(KitTerrainShape::Step);
  write(t);
  ASSERT_EQ(load(t), 1);
  const TerrainState* s = terr_State();

  std::vector<uint8_t> elev(size_t(1024) * 1024);
  for (int r = 0; r < 1024; r++)
    for (int x = 0; x < 1024; x++) elev[size_t(r) * 1024 + x] = kit_TerrainElevation(t.shape, x, 1023 - r);
  EXPECT_EQ(s->crc[TERR_CRC_HEIGHT], util_Crc32(elev.data(), elev.size()));

  // The gradient: 2 x 257, 24-bit, so A is 255 in every pixel.
  std::vector<uint8_t> grad = readFile("ktg.tga");
  ASSERT_GE(grad.size(), 18u + 2 * 257 * 3);
  std::vector<uint8_t> bytes;
  for (int r = 256; r >= 0; r--)  // stored bottom-up: the last stored row comes first
    for (int x = 0; x < 2; x++) {
      const uint8_t* p = &grad[18 + (size_t(r) * 2 + x) * 3];
      bytes.insert(bytes.end(), {p[0], p[1], p[2], 0xFF});
    }
  EXPECT_EQ(s->crc[TERR_CRC_GRADIENT], util_Crc32(bytes.data(), bytes.size()));
  EXPECT_EQ(s->crc[TERR_CRC_WATER], 0u);
}

// ---------------------------------------------------------------- maps

TEST_F(TerrainTest, GroundTypesAreCompactedAndTheirTablesReordered) {
  KitTerrain t = make(KitTerrainShape::Flat);
  write(t);
  ASSERT_EQ(load(t), 1);
  const TerrainState* s = terr_State();
  // Types 1, 3 and 4 occur: they become 0, 1 and 2.
  ASSERT_EQ(s->typeCount, 3);
  EXPECT_STREQ(s->types[0].name, "GS1");
  EXPECT_EQ(s->types[0].cls, TERR_CLASS_GRASS);
  EXPECT_EQ(s->types[0].value, 10 * 256);
  EXPECT_STREQ(s->types[1].name, "SW1");
  EXPECT_EQ(s->types[1].cls, TERR_CLASS_SWAMP);
  EXPECT_STREQ(s->types[2].name, "RK1");
  EXPECT_EQ(s->types[2].cls, TERR_CLASS_ROCK);
  EXPECT_EQ(s->types[3].name[0], 0);
  EXPECT_EQ(s->detailMap[100 * 1024 + 100], 0);   // type 1
  EXPECT_EQ(s->detailMap[700 * 1024 + 100], 1);   // type 3
  EXPECT_EQ(s->detailMap[700 * 1024 + 10], 2);    // type 4
  // Depth pyramid: the deepest pixel of type 3's tile; amount inverted at level 0.
  EXPECT_EQ(s->detailD[0][1], 6);
  EXPECT_EQ(s->detailD[0][0], 0);
  EXPECT_EQ(s->detailA[6][4096 + 5], kit_TerrainTileAmount(3));
  EXPECT_EQ(s->detailA[0][1], 255 - kit_TerrainTileAmount(3));
  // Detail tile rows are reversed: tile row 0 is the last image row of the tile.
  EXPECT_EQ(s->detailC[6][4096 * 1 + 0] & 0xFF, uint32_t((50 + 3) * kit_TerrainTileAmount(3)) >> 8);
  EXPECT_EQ(s->detailC[6][4096 * 1 + 64] >> 16 & 0xFF, uint32_t((20 + 90 + 1) * kit_TerrainTileAmount(3)) >> 8);
}

TEST_F(TerrainTest, AJpegColourMapIsTakenOnlyAt1024Square) {
  ASSERT_EQ(access("/usr/bin/convert", X_OK), 0);
  KitTerrain t = make(KitTerrainShape::Flat);
  write(t);
  ASSERT_EQ(load(t), 1);
  const uint32_t tgaSum = terr_State()->crc[TERR_CRC_COLOR];

  // Another size: the TGA file is used.
  ASSERT_EQ(std::system("/usr/bin/convert -size 16x16 xc:#336699 ktc.jpg"), 0);
  ASSERT_EQ(load(t), 1);
  EXPECT_EQ(terr_State()->crc[TERR_CRC_COLOR], tgaSum);

  // 1024 x 1024: decoded straight into the colour map, summed as 4-byte pixels.
  ASSERT_EQ(std::system("/usr/bin/convert -size 1024x1024 gradient:#336699-#996633 ktc.jpg"), 0);
  ASSERT_EQ(load(t), 1);
  std::vector<uint8_t> jpg = readFile("ktc.jpg");
  int32_t w = 0, h = 0;
  uint32_t* px = nullptr;
  ASSERT_EQ(jpg_JPGToRGB(jpg.data(), int32_t(jpg.size()), &w, &h, &px, 1), 1);
  EXPECT_EQ(terr_State()->crc[TERR_CRC_COLOR], util_Crc32(px, size_t(w) * h * 4));
  // Map row 0 is the picture's last row.
  EXPECT_EQ(terr_State()->color[0][5] & 0xFFFFFF, px[size_t(1023) * 1024 + 5] & 0xFFFFFF);
  std::free(px);
  EXPECT_TRUE(g_fatal.empty());
}

TEST_F(TerrainTest, DefinitionValuesReachTheRecord) {
  KitTerrain t = make(KitTerrainShape::Water);
  write(t);
  ASSERT_EQ(load(t), 1);
  const TerrainDef& d = terr_State()->def;
  EXPECT_STREQ(d.terrain_name, "Kit kt");
  EXPECT_STREQ(d.elev_map, "kte.pcx");
  EXPECT_EQ(d.water_height, KIT_TERRAIN_WATER_LEVEL * 32768);
  EXPECT_EQ(d.water_opacity, 0x8000);
  EXPECT_EQ(d.horizon, 0xC000);
  EXPECT_EQ(d.sky_height, 1500);
  EXPECT_EQ(d.turbidity[1], 10);
  int32_t level;
  uint32_t colour;
  terr_GetFog(&level, &colour);
  EXPECT_EQ(level, 9);
  EXPECT_EQ(colour, 0xB4BEC8u);
  EXPECT_EQ(terr_State()->flags, TERR_HAS_SKY | TERR_HAS_WATER);
}

// The definition's factors reach the colour tables as they stand: 384 is
// three times neutral, and only each table entry is capped.
TEST_F(TerrainTest, ColourFactorsPassUnclamped) {
  KitTerrain t = make(KitTerrainShape::Flat);
  t.filter[0] = 384;
  t.filter[1] = 64;
  write(t);
  ASSERT_EQ(load(t), 1);
  EXPECT_EQ(terr_State()->def.filter[0], 384);
  EXPECT_EQ(color_Channel(0, 100), 255);
  EXPECT_EQ(color_Channel(1, 100), 50);   // half of neutral
  EXPECT_EQ(color_Channel(2, 100), 100);  // neutral keeps the level
}

TEST_F(TerrainTest, WaterDarkensTheGroundBelowItsLevel) {
  KitTerrain t = make(KitTerrainShape::Water);
  write(t);
  ASSERT_EQ(load(t), 1);
  const TerrainState* s = terr_State();
  // The basin (elevation 8) lies under the water level 24 * 32768 / 128.
  const int64_t d = KIT_TERRAIN_WATER_LEVEL * 256 - smoothed(8);
  const uint32_t f = uint32_t(255 - ((d * 6) >> 8));
  const uint32_t red = 40 + 8 / 2;  // the kit's colour at elevation 8
  EXPECT_EQ(s->color[0][500 * 1024 + 500] >> 16 & 0xFF, red * f >> 8);
  EXPECT_EQ(s->color[0][100 * 1024 + 100] >> 16 & 0xFF, 40u + 40 / 2);
  EXPECT_NE(s->water[8], nullptr);
}

TEST_F(TerrainTest, AbsentOptionalMapsLeaveTheirSumsAtZero) {
  {
    KitTerrain t = make(KitTerrainShape::Flat);
    t.skyMap = false;  // named and found, but not an image
    write(t);
    ASSERT_EQ(load(t), 1);
    EXPECT_EQ(terr_State()->flags & TERR_HAS_SKY, 0u);
    EXPECT_EQ(terr_State()->crc[TERR_CRC_SKY], 0u);
    // No water: the water pyramid is never allocated.
    EXPECT_EQ(terr_State()->water[0], nullptr);
    EXPECT_EQ(terr_State()->crc[TERR_CRC_WATER], 0u);
  }
  {
    KitTerrain t = make(KitTerrainShape::Water, "dry");
    t.waterMap = false;
    write(t);
    ASSERT_EQ(load(t), 1);
    EXPECT_EQ(terr_State()->def.water_height, 0);
    EXPECT_EQ(terr_State()->flags & TERR_HAS_WATER, 0u);
    EXPECT_EQ(terr_State()->water[0], nullptr);
    EXPECT_EQ(terr_State()->crc[TERR_CRC_WATER], 0u);
  }
  EXPECT_TRUE(g_fatal.empty());
}

TEST_F(TerrainTest, OverridesReplaceWaterAndSky) {
  KitTerrain t = make(KitTerrainShape::Water);
  write(t);
  writeFile("other.pcx", kit_EncodePcx8(grey8(512, 512, 7)));
  writeFile("otherg.tga", tga24(1, 257, 0x123456));
  TerrSkyOverride sky{};
  std::memcpy(sky.skyMap, "other", 5);
  std::memcpy(sky.skyPalette, "otherg", 6);
  sky.skyHeight = 900;
  sky.gamma = 140;
  ASSERT_EQ(load(t, 0x80000000u | 0x50000, &sky), 1);
  const TerrainState* s = terr_State();
  EXPECT_EQ(s->def.water_height, 0x50000);
  EXPECT_STREQ(s->def.sky_map, "other.pcx");
  EXPECT_EQ(s->def.sky_height, 900);
  EXPECT_EQ(s->def.gamma, 140);
  EXPECT_EQ(s->sky[0][0], 7);
  EXPECT_EQ(s->zenithColor & 0xFFFFFF, 0x123456u);

  // A name with a folder in it is not taken.
  std::memcpy(sky.skyMap, "../x", 4);
  ASSERT_EQ(load(t, 0, &sky), 1);
  EXPECT_STREQ(terr_State()->def.sky_map, "kts.pcx");
}

TEST_F(TerrainTest, ShadowFallsOffOneStepPerCellFromTheRowTop) {
  KitTerrain t = make(KitTerrainShape::Step);
  write(t);
  ASSERT_EQ(load(t), 1);
  const uint8_t* row = terr_State()->shadow + 300 * 1024;
  const int top = int(smoothed(100) >> 8), low = int(smoothed(50) >> 8);
  EXPECT_EQ(row[700], top);
  // The plateau's last full-height column is 1022 (1023 is smoothed with
  // column 0 across the seam); from there s falls by 256 a cell.
  EXPECT_EQ(row[1023], (smoothed(100) - 256) >> 8);
  EXPECT_EQ(row[0], (smoothed(100) - 2 * 256) >> 8);
  EXPECT_EQ(row[10], (smoothed(100) - 12 * 256) >> 8);
  EXPECT_EQ(row[300], low);
}

TEST_F(TerrainTest, PyramidLevelsTakeTheHighestSample) {
  KitTerrain t = make(KitTerrainShape::Cliff);
  write(t);
  ASSERT_EQ(load(t), 1);
  const TerrainState* s = terr_State();
  // The wall (columns 512..515) survives every level.
  for (int k = 1; k < TERR_HEIGHT_LEVELS; k++) {
    const int size = TERR_SIZE >> k;
    uint16_t best = 0;
    for (int x = 0; x < size; x++) best = std::max(best, s->height[k][x]);
    EXPECT_GE(best, s->height[0][514]) << k;
  }
  EXPECT_EQ(s->height[1][10 * 512 + 100], s->height[0][20 * 1024 + 200]);
  // Flat colours stay flat through the gamma tables, luminance in the top byte.
  const uint32_t c = s->color[2][50 * 256 + 50];
  const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  EXPECT_EQ(c >> 24, (b + 2 * g + r + 2) / 4);
}

// ---------------------------------------------------------------- bad files

struct BadCase {
  const char* what;
  const char* file;                                 // replaced (nullptr: removed)
  std::vector<uint8_t> (*data)(TerrainTest&);       // its new bytes
  const char* message;
};

std::vector<uint8_t> cut100(TerrainTest& t) {
  std::vector<uint8_t> v = t.readFile("kte.pcx");
  v.resize(100);
  return v;
}
std::vector<uint8_t> cutTga(TerrainTest& t) {
  std::vector<uint8_t> v = t.readFile("ktc.tga");
  v.resize(12);
  return v;
}
std::vector<uint8_t> pcx512(TerrainTest&) { return kit_EncodePcx8(TerrainTest::grey8(512, 512, 1)); }
std::vector<uint8_t> pcx1024x512(TerrainTest&) { return kit_EncodePcx8(TerrainTest::grey8(1024, 512, 1)); }
std::vector<uint8_t> pcxTall(TerrainTest&) { return kit_EncodePcx8(TerrainTest::grey8(512, 1024, 1)); }
std::vector<uint8_t> water256x512(TerrainTest&) { return kit_EncodePcx8(TerrainTest::grey8(256, 512, 1)); }
std::vector<uint8_t> tga1024x512(TerrainTest&) { return TerrainTest::tga24(1024, 512, 0x808080); }
std::vector<uint8_t> tilesShort(TerrainTest&) { return TerrainTest::tga24(64, 128, 0x808080); }
std::vector<uint8_t> tilesWide(TerrainTest&) { return kit_EncodePcx8(TerrainTest::grey8(128, 320, 1)); }
std::vector<uint8_t> gradientShort(TerrainTest&) { return TerrainTest::tga24(1, 256, 0x808080); }
std::vector<uint8_t> hugeTga(TerrainTest&) {
  std::vector<uint8_t> v(18, 0);
  v[2] = 2;
  v[12] = v[13] = v[14] = v[15] = 0x7F;  // 32639 x 32639
  v[16] = 24;
  return v;
}

TEST_F(TerrainTest, BadMapsAreRefusedWithTheirMessage) {
  const BadCase cases[] = {
      {"missing height map", "kte.pcx", nullptr, "!Unable to find height map (kte.pcx)"},
      {"truncated height map", "kte.pcx", cut100, "!Unable to open height map (kte.pcx)"},
      {"small height map", "kte.pcx", pcx512, "!Height map is incorrect size (kte.pcx)"},
      {"missing colour map", "ktc.tga", nullptr, "!Unable to find color map"},
      {"truncated colour map", "ktc.tga", cutTga, "!Unable to load color map"},
      {"oversized colour map", "ktc.tga", hugeTga, "!Unable to load color map"},
      {"short colour map", "ktc.tga", tga1024x512, "!Color map is incorrect size"},
      {"missing character map", "ktt.pcx", nullptr, "!Unable to find character map"},
      {"short character map", "ktt.pcx", pcx1024x512, "!Character map is incorrect size (ktt.pcx)"},
      {"missing detail colours", "ktdc.tga", nullptr, "!Unable to open detail color map"},
      {"too few detail tiles", "ktdc.tga", tilesShort, "Detail color map is incorrect size"},
      {"missing detail depths", "ktde.pcx", nullptr, "Unable to open detail elevation map"},
      {"wide detail depths", "ktde.pcx", tilesWide, "Detail elevation map is incorrect size"},
      {"missing gradient", "ktg.tga", nullptr, "!Unable to find sky gradient"},
      {"short gradient", "ktg.tga", gradientShort, "Sky gradient is incorrect size"},
      {"missing sky map", "kts.pcx", nullptr, "!Unable to find sky map"},
      {"tall sky map", "kts.pcx", pcxTall, "!Sky map is incorrect size"},
      {"tall water map", "ktw.pcx", water256x512, "Water map is incorrect size"},
  };
  KitTerrain t = make(KitTerrainShape::Water);
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    write(t);
    if (c.data) writeFile(c.file, c.data(*this));
    else std::filesystem::remove(dir / c.file);
    g_fatal.clear();
    EXPECT_EQ(load(t), 0);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0], c.message);
    EXPECT_EQ(terr_State()->loaded, 0);
    EXPECT_EQ(terr_State()->height[0], nullptr);
    EXPECT_EQ(terr_GroundHeight(0, 0), 0);
  }
}

TEST_F(TerrainTest, FatalMessagesGoToAProgramErrorBoxByDefault) {
  terr_SetFatalHook(nullptr);
  plat_HeadlessClearBoxes();
  EXPECT_EQ(terr_Load("nothing", 0, 0, nullptr), 0);
  ASSERT_GE(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(plat_HeadlessBoxCount() - 1), "Program Error: !Unable to find height map ()");
}

TEST_F(TerrainTest, TerrainNamesMustBePlain) {
  KitTerrain t = make(KitTerrainShape::Flat);
  write(t);
  std::filesystem::create_directory(dir / "sub");
  ASSERT_TRUE(kit_WriteTerrain((dir / "sub").string(), t));
  // Through a folder the definition is not read: the defaults name no maps.
  EXPECT_EQ(terr_Load("sub/kt", 0, 0, nullptr), 0);
  EXPECT_EQ(terr_Load("../kt", 0, 0, nullptr), 0);
  EXPECT_EQ(g_fatal.back(), "!Unable to find height map ()");
  EXPECT_EQ(terr_Load("kt", 0, 0, nullptr), 1);
}

// ---------------------------------------------------------------- readers

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(TerrainDefTest, NamesAreBoundedPlainAndGetTheirExtension) {
  struct Case {
    const char* line;
    const char* expect;  // elev_map afterwards
  } cases[] = {
      {"elev_map hills", "hills.pcx"},
      {"ELEV_MAP Hills.bmp", "Hills.pcx"},
      {"elev_map abcdefghijk", "abcdefghijk.pcx"},
      {"elev_map abcdefghijkl", ""},     // 16 with the extension: no room for the terminator
      {"elev_map ../hills", ""},
      {"elev_map maps/hills", ""},
      {"elev_map c:hills", ""},
      {"elev_map maps\\hills", ""},
      {"elev_map", ""},                  // no value: line ignored
  };
  for (const Case& c : cases) {
    TerrainDef d;
    terr_DefaultDef(&d);
    std::vector<uint8_t> text = bytesOf(std::string(c.line) + "\r\n");
    terr_ParseDef(text.data(), text.size(), &d);
    EXPECT_STREQ(d.elev_map, c.expect) << c.line;
  }
  // Long texts are cut into their fields and stay terminated.
  TerrainDef d;
  terr_DefaultDef(&d);
  std::string longName(300, 'n');
  std::vector<uint8_t> text = bytesOf("terrain_name " + longName + "\r\nterrain_creator " + longName + "\r\n");
  terr_ParseDef(text.data(), text.size(), &d);
  EXPECT_EQ(std::strlen(d.terrain_name), sizeof d.terrain_name - 1);
  EXPECT_EQ(std::strlen(d.terrain_creator), sizeof d.terrain_creator - 1);
}

TEST(TerrainDefTest, NumbersAreConvertedAndSaturated) {
  TerrainDef d;
  terr_DefaultDef(&d);
  EXPECT_EQ(d.sky_height, 1236);
  EXPECT_EQ(d.sun_slope, 60);
  EXPECT_EQ(d.horizon, kOne);
  EXPECT_EQ(d.fog_color, 0xC0C0C0C0u);
  std::vector<uint8_t> text = bytesOf(
      "water_height 3\r\nwater_opacity 0.25\r\nhorizon 1.5\r\nfog_color 300, 2, -1\r\n"
      "filter 100 110 120\r\nturbidity 1 2\r\nsky_height 99999999999999\r\nfog_level -4\r\n"
      "Type ignored\r\nunknown 5\r\n// horizon 9\r\n");
  terr_ParseDef(text.data(), text.size(), &d);
  EXPECT_EQ(d.water_height, 3 * 32768);
  EXPECT_EQ(d.water_opacity, 0x4000);
  EXPECT_EQ(d.horizon, 0x18000);
  EXPECT_EQ(d.fog_color, 0xFF0200u);
  EXPECT_EQ(d.filter[2], 120);
  EXPECT_EQ(d.turbidity[1], 2);
  EXPECT_EQ(d.turbidity[2], 0);
  EXPECT_EQ(d.sky_height, INT32_MAX);
  EXPECT_EQ(d.fog_level, -4);

  text = bytesOf("water_height 99999999\r\n");
  terr_ParseDef(text.data(), text.size(), &d);
  EXPECT_EQ(d.water_height, INT32_MAX);
}

TEST(TerrainDefTest, GroundTypeLinesNeedTwoTokensAndALineNumberUpTo256) {
  std::string text = "null 0\r\nGS1 10\r\nthree tokens here\r\n// comment\r\nrk2 -3\r\n";
  for (int i = 6; i <= 257; i++) text += "SD1 " + std::to_string(i) + "\r\n";
  std::vector<uint8_t> data = bytesOf(text);
  static GroundType table[TERR_TYPES];
  terr_ParseGroundTypes(data.data(), data.size(), table);
  EXPECT_STREQ(table[0].name, "null");
  EXPECT_STREQ(table[1].name, "GS1");
  EXPECT_EQ(table[1].value, 2560);
  EXPECT_EQ(table[1].cls, TERR_CLASS_GRASS);
  EXPECT_EQ(table[2].name[0], 0);  // three tokens
  EXPECT_EQ(table[3].name[0], 0);  // comment line, still counted
  EXPECT_STREQ(table[4].name, "rk2");
  EXPECT_EQ(table[4].value, -768);
  EXPECT_EQ(table[4].cls, TERR_CLASS_ROCK);
  EXPECT_EQ(table[255].value, 256 * 256);  // line 256
  EXPECT_EQ(table[255].cls, TERR_CLASS_SAND);

  struct ClassCase {
    const char* name;
    int32_t cls;
  } classes[] = {
      {"null", 0}, {"DT1", 1}, {"GS3", 2}, {"SW2", 3}, {"RK1", 4}, {"CT3", 4}, {"SD2", 5},
      {"RD1", 8},  {"MD3", 9}, {"IE1", 10}, {"QS2", 11}, {"QS4", 0}, {"GS", 0}, {"GS10", 0},
  };
  std::vector<uint8_t> longLine = bytesOf("averyveryverylongname 1\r\n");
  terr_ParseGroundTypes(longLine.data(), longLine.size(), table);
  EXPECT_STREQ(table[0].name, "averyveryverylo");
  EXPECT_EQ(table[1].name[0], 0);  // cleared first
  for (const ClassCase& c : classes) EXPECT_EQ(terr_ClassOfName(c.name), c.cls) << c.name;
}

// ---------------------------------------------------------------- queries

TEST_F(TerrainTest, HeightsFollowTheShapes) {
  struct Case {
    KitTerrainShape shape;
    int32_t x, y;
    int64_t ground, surface;  // 16.16
  } cases[] = {
      // Flat 64; type 1 has no cover, type 3 (y >= 512) a cover of depth 6.
      {KitTerrainShape::Flat, fx(300.25), fx(100.75), smoothed(64) * 128, smoothed(64) * 128},
      {KitTerrainShape::Flat, fx(300.25), fx(700.75), smoothed(64) * 128, (smoothed(64) + 12) * 128},
      // Wrapping: 1024.5 is 0.5, -0.5 is 1023.5.
      {KitTerrainShape::Flat, fx(1324.5), fx(100.5), smoothed(64) * 128, smoothed(64) * 128},
      // The ramp rises one elevation step per cell: samples at whole cells,
      // linear in between.
      {KitTerrainShape::Ramp, fx(100), fx(50), smoothed(100) * 128, smoothed(100) * 128},
      {KitTerrainShape::Ramp, fx(100.5), fx(50.5),
       (smoothed(100) + smoothed(101)) * 64, (smoothed(100) + smoothed(101)) * 64},
      {KitTerrainShape::Ramp, fx(300), fx(50), smoothed(210) * 128, smoothed(210) * 128},
      {KitTerrainShape::Step, fx(200), fx(50), smoothed(50) * 128, smoothed(50) * 128},
      {KitTerrainShape::Step, fx(800), fx(50), smoothed(100) * 128, smoothed(100) * 128},
  };
  for (const Case& c : cases) {
    KitTerrain t = make(c.shape);
    write(t);
    ASSERT_EQ(load(t), 1);
    EXPECT_EQ(terr_GroundHeight(c.x, c.y), c.ground) << c.x / 65536.0 << "," << c.y / 65536.0;
    EXPECT_EQ(terr_SurfaceHeight(c.x, c.y), c.surface) << c.x / 65536.0 << "," << c.y / 65536.0;
  }
  // The same cell through a negative position.
  EXPECT_EQ(terr_GroundHeight(fx(-223.5), fx(-974)), terr_GroundHeight(fx(800.5), fx(50)));
}

// Height map values are half-metre steps: the Water shape's plain (40) stands
// 20 m, its basin (8) 4 m, each a sliver under (the smoothing's 2259 / 65536
// scale gives 255.9 samples a step, a sample being 1/512 m), and the water
// level 24 lies at 12 m between them. height_scale plays no part.
TEST_F(TerrainTest, ElevationStepsAreHalfAMetre) {
  KitTerrain t = make(KitTerrainShape::Water);
  write(t);
  ASSERT_EQ(load(t), 1);
  EXPECT_EQ(terr_State()->def.height_scale, 4);
  const int32_t plain = 20 * kOne - kOne / 128, basin = 4 * kOne - kOne / 512;
  struct Case {
    int32_t x, y, height;
  } cases[] = {
      {fx(100), fx(100), plain},      // at a sample
      {fx(100.5), fx(100.25), plain}, // between samples of the plain
      {fx(500), fx(450), basin},
      {fx(500.75), fx(450.5), basin},
      // The basin's edge: column 383 (40 beside 8) smooths to 8259, column 384
      // (8 beside 40) to 4023; a quarter of the way from one to the other is
      // (3 x 8259 + 4023) / 4 samples, 14.0625 m.
      {fx(383.25), fx(450), fx(14.0625)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terr_GroundHeight(c.x, c.y), c.height) << c.x / 65536.0 << "," << c.y / 65536.0;
  EXPECT_EQ(terr_State()->def.water_height, 12 * kOne);
  EXPECT_LT(basin, terr_State()->def.water_height);
  EXPECT_GT(plain, terr_State()->def.water_height);
}

TEST_F(TerrainTest, SlopeSpansFourCells) {
  KitTerrain t = make(KitTerrainShape::Ramp);
  write(t);
  ASSERT_EQ(load(t), 1);
  int32_t dx = 1, dy = 1;
  terr_Slope(fx(100.7), fx(50.2), &dx, &dy);
  EXPECT_EQ(dx, (smoothed(102) - smoothed(98)) * 32);
  EXPECT_EQ(dy, 0);
  terr_Slope(fx(400), fx(50), &dx, &dy);
  EXPECT_EQ(dx, (smoothed(108) - smoothed(112)) * 32);
}

TEST_F(TerrainTest, LineOfSightOverTheCliff) {
  KitTerrain t = make(KitTerrainShape::Cliff);
  write(t);
  ASSERT_EQ(load(t), 1);
  const int32_t eye = int32_t(smoothed(20) * 128) + 2 * kOne;
  struct Case {
    Point3 a, b;
    int clear;
  } cases[] = {
      {{fx(480.5), fx(100.5), eye}, {fx(540.5), fx(130.5), eye}, 0},    // across the wall
      {{fx(540.5), fx(130.5), eye}, {fx(480.5), fx(100.5), eye}, 0},    // either way
      {{fx(100.5), fx(100.5), eye}, {fx(480.5), fx(300.5), eye}, 1},    // in front of it
      {{fx(100.5), fx(100.5), eye}, {fx(100.5), fx(600.5), eye}, 1},    // along y
      {{fx(480.5), fx(100.5), 200 * kOne}, {fx(540.5), fx(100.5), 200 * kOne}, 1},  // above it
      {{fx(100.5), fx(100.5), 0}, {fx(300.5), fx(100.5), 0}, 0},        // under the ground
      {{fx(511.5), fx(100.5), 0}, {fx(512.5), fx(101.5), 0}, 1},        // neighbouring cells
  };
  for (const Case& c : cases) EXPECT_EQ(terr_LineOfSight(&c.a, &c.b), c.clear) << c.a.x / 65536.0;
  terr_Free();
  EXPECT_EQ(terr_LineOfSight(&cases[2].a, &cases[2].b), 0);
}

TEST_F(TerrainTest, RaysStopAtTheStepAndTheCover) {
  KitTerrain t = make(KitTerrainShape::Step);
  write(t);
  ASSERT_EQ(load(t), 1);
  const Point3 east{kOne, 0, 0};
  // A level ray at 30 m from x = 400 meets the rise between columns 510
  // (25.0 m) and 511 (31.0 m): the first sixteenth at or above 30 m is
  // 510 + 14/16, that is 110 + 14/16 m from the start.
  const Point3 start{fx(400), fx(100.5), 30 * kOne};
  EXPECT_EQ(terr_RayHitGround(&start, &east, 200 * kOne), -4096 * (110 * 16 + 14));
  EXPECT_EQ(terr_RaySurface(&start, &east, 200 * kOne), -4096 * (110 * 16 + 14));
  EXPECT_EQ(terr_RayHitGround(&start, &east, 100 * kOne), 1);
  const Point3 under{fx(400), fx(100.5), kOne};
  EXPECT_EQ(terr_RayHitGround(&under, &east, 100 * kOne), 0);

  // Straight down onto the cover of type 3 (depth 6 = 12 samples).
  KitTerrain flat = make(KitTerrainShape::Flat, "fl");
  write(flat);
  ASSERT_EQ(load(flat), 1);
  const Point3 down{0, 0, -kOne};
  const Point3 high{fx(700.5), fx(700.5), 40 * kOne};
  const int64_t top = (smoothed(64) + 12) * 128, ground = smoothed(64) * 128;
  const int64_t toTop = (40 * kOne - top + 4095) / 4096, toGround = (40 * kOne - ground + 4095) / 4096;
  EXPECT_EQ(terr_RaySurface(&high, &down, 100 * kOne), -4096 * toTop);
  EXPECT_EQ(terr_RayHitGround(&high, &down, 100 * kOne), -4096 * toGround);
  terr_Free();
  EXPECT_EQ(terr_RaySurface(&high, &down, 100 * kOne), 0);
}

}  // namespace
