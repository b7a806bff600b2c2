// The sample data set, read back through the game's own readers.
#include "tools/kit/sample.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"
#include "hud/font.h"
#include "shell/app.h"
#include "tools/kit/terrain.h"
#include "world/item.h"
#include "world/terrain.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/br2_sample_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    mem_ResetAll();
    mem_SetHeapSizes(96u << 20, 8u << 20, 1u << 20);  // room for a terrain
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitTempMem(), 0);
    ASSERT_EQ(mem_InitSysMem(), 0);
    file_Reset();
  }
  void TearDown() override {
    terr_Free();
    terr_SetFatalHook(nullptr);
    hud_FreeFonts();
    item_FreeDefs();
    file_Reset();
    mem_ResetAll();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

TEST_F(SampleTest, ArchivesAndTablesReadBack) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "data").string(), &error)) << error;
  fs::current_path(dir_ / "data");
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", "BR2SETUP"), 0);
  struct Case {
    const char* file;
    const char* group;
    const char* item;
    const char* text;
  };
  const Case cases[] = {
      {"br2error.bin", "Errors", "STRERR001", "A file the game needs could not be read."},
      {"br2game.bin", "Server", "STRSRV19", "Server"},
      {"br2game.bin", "team names", "team004", "Violet"},  // names without regard to case
      {"br2wpn.bin", "Weapons", "STRWPN002", "Pistol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    StringTable* t = strtbl_Load(c.file);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(strtbl_Text(t, c.group, c.item), c.text);
    strtbl_Free(t);
  }
  EXPECT_EQ(pff_SelectForFile("terrains.txt"), 1);  // found in the terrain archive
}

std::vector<std::string> g_fatal;
void captureFatal(const char* text) { g_fatal.emplace_back(text); }

TEST_F(SampleTest, ItemsPictureAndFontsLoadThroughTheirReaders) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  for (const char* loose : {KIT_SAMPLE_PICTURE, KIT_SAMPLE_MENU_FONT, "f_sml640.pcx"})
    EXPECT_FALSE(fs::exists(dir_ / loose)) << loose;  // all of them come from the archive

  ASSERT_EQ(item_LoadDefs("items.def", UTIL_DEF_KEY), 1);  // the key the start-up sets
  EXPECT_EQ(item_Count(), 2);

  BMImage pic{};
  ASSERT_EQ(VBLIT_LOADJPG("test", KIT_SAMPLE_PICTURE, &pic), 1);
  EXPECT_EQ(pic.width, KIT_SAMPLE_PICTURE_W);
  EXPECT_EQ(pic.height, KIT_SAMPLE_PICTURE_H);
  ASSERT_EQ(pic.bpp, 32);
  // The frame, the four panels and the ramp's ends, each near its colour.
  struct Spot {
    int x, y;
    uint32_t rgb;
  };
  const int w = KIT_SAMPLE_PICTURE_W, h = KIT_SAMPLE_PICTURE_H;
  const Spot spots[] = {{3, 3, 0xE0E0E0},         {w / 4, 30, 0xC02020},   {3 * w / 4, 30, 0x20A040},
                        {w / 4, 70, 0x2040C0},    {3 * w / 4, 70, 0xD0B020}, {12, h - 20, 0x121212},
                        {w - 12, h - 20, 0xEDEDED}};
  for (const Spot& sp : spots) {
    const uint32_t got = static_cast<const uint32_t*>(pic.pixels)[sp.y * w + sp.x];
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_NEAR(int((got >> sh) & 255), int((sp.rgb >> sh) & 255), 8) << sp.x << "," << sp.y;
  }
  VBLIT_FREEIMAGE(&pic);

  VFont* menu = VFONT_LOADFONT(KIT_SAMPLE_MENU_FONT);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->glyphCount, 128);
  EXPECT_EQ(menu->glyphs[int('A')].width, 6);
  EXPECT_EQ(menu->glyphs[int('a')].width, 6);
  EXPECT_EQ(menu->glyphs[int(' ')].width, 4);
  EXPECT_EQ(VFONT_TEXTWIDTH(menu, "AB"), 6 + 2 + 6 + 2);
  VFONT_FREEFONT(menu);

  // The game asks for the screen width, at most 800.
  for (int width : {320, 400, 512, 640, 800, 1024, 1280}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(hud_LoadFonts(width), 2);
    for (HudFont* f : {hud_FontSmall(), hud_FontLarge()}) {
      ASSERT_NE(f->glyphs, nullptr);
      EXPECT_TRUE(f->glyphs[int('Z')].present);
      EXPECT_EQ(f->glyphs[int('Z')].width, 6);
      EXPECT_EQ(f->glyphs[int('Z')].height, 12);
      EXPECT_EQ(f->markerRow, 10);
      EXPECT_EQ(font_TextWidth(f, "HI 1"), 7 + 7 + 5 + 7);
    }
    EXPECT_TRUE(hud_FontLarge()->flags & FONT_BLENDED);
    EXPECT_FALSE(hud_FontSmall()->flags & FONT_BLENDED);
  }
}

TEST_F(SampleTest, TerrainLoadsFromTheTerrainArchive) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "data").string(), &error)) << error;
  // The archive holds exactly what the terrain writer makes.
  fs::create_directory(dir_ / "loose");
  ASSERT_TRUE(kit_WriteSampleTerrain((dir_ / "loose").string()));
  fs::current_path(dir_ / "data");
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "loose")) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    ASSERT_EQ(pff_SelectForFile(name.c_str()), 1);
    auto* data = static_cast<uint8_t*>(file_LoadFileEx(name.c_str()));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), file_LoadedSize()), readFile(e.path()));
    mem_FreeMem(data);
    pff_SelectMain();
    files++;
  }
  EXPECT_GE(files, 9);

  g_fatal.clear();
  terr_SetFatalHook(captureFatal);
  ASSERT_EQ(terr_Load(KIT_SAMPLE_TERRAIN, 0, 0, nullptr), 1) << (g_fatal.empty() ? "" : g_fatal.back());
  EXPECT_TRUE(g_fatal.empty());
  const TerrainState* t = terr_State();
  EXPECT_EQ(t->flags & (TERR_HAS_SKY | TERR_HAS_WATER), TERR_HAS_SKY | TERR_HAS_WATER);
  // The basin lies below the plain around it.
  EXPECT_GT(terr_GroundHeight(100 << 16, 100 << 16), terr_GroundHeight(500 << 16, 500 << 16));
  EXPECT_GT(terr_GroundHeight(500 << 16, 500 << 16), 0);
}

TEST_F(SampleTest, EarlyErrorLinesAreTheOnesTheStartUpShows) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  const auto& lines = kit_SampleEarlyErrors();
  ASSERT_EQ(lines.size(), 5u);
  for (int n : {0, 2, 3, 4}) {
    char buf[1024];
    app_ReadEarlyError("earlyerr.txt", n, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), lines[size_t(n)] + "\n");
    EXPECT_FALSE(lines[size_t(n)].empty());
  }
  char buf[64];
  app_ReadEarlyError("earlyerr.txt", 5, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(SampleTest, OptionsLeaveFilesOut) {
  KitSampleOptions o;
  o.errorTable = false;
  o.earlyErrors = false;
  o.picture = false;
  o.terrain = false;
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / "earlyerr.txt"));
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  EXPECT_EQ(file_Exists("br2error.bin"), 0);
  EXPECT_EQ(file_Exists("br2game.bin"), 1);
  EXPECT_EQ(file_Exists(KIT_SAMPLE_PICTURE), 0);
  EXPECT_EQ(file_Exists(KIT_SAMPLE_MENU_FONT), 1);
  EXPECT_EQ(pff_SelectForFile("sample.trn"), 0);
  pff_SelectMain();
}

TEST_F(SampleTest, CommandWritesTheSameSet) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "direct").string(), &error)) << error;
  const std::string cmd = std::string(BR2_BINARY_DIR "/br2kit sample ") + (dir_ / "cmd").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"earlyerr.txt", "br2.pff", "terrains.pff"})
    EXPECT_EQ(readFile(dir_ / "cmd" / f), readFile(dir_ / "direct" / f)) << f;
  EXPECT_NE(std::system(BR2_BINARY_DIR "/br2kit sample 2>/dev/null"), 0);  // no folder given
}

}  // namespace
