// The stand-in main menu screen drawing the sample data through the real 2D
// modules, run headless from the start-up over a kit-built folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "gfx2d/jpg/jpg.h"
#include "gfx2d/vblit.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tools/kit/sample.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

// Where the screen puts things (menu screen pixels).
constexpr int kPictureX = 456, kPictureY = 24;
constexpr int kPanelX = 16, kPanelY = 400, kPanelW = 608, kPanelH = 64;
constexpr int kMenuRows[2] = {405, 425};  // the menu-font line, rows [first, last)
constexpr int kHudRows[2] = {432, 452};   // the in-game font line

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    util_ErrorLogEnable(0);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
  }
  void TearDown() override {
    terr_Free();
    terr_SetFatalHook(nullptr);
    VBLIT_SETPRESENTHOOK(nullptr);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    tmp_.remove();
  }

  // Writes the sample, runs the program with the script and keeps the last frame.
  void run(const KitSampleOptions& o, const char* script) {
    std::string error;
    ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
    ASSERT_TRUE(plat_HeadlessLoadScript(script)) << plat_HeadlessScriptError();
    EXPECT_EQ(sys_WinMain("br2", app_Configure, app_Main), 0);
    int w = 0, h = 0;
    const uint32_t* f = plat_HeadlessLastFrame(&w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    frame_.assign(f, f + size_t(w) * size_t(h));
  }

  uint32_t at(int x, int y) const { return frame_[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; }

  // Pixels of the text panel's rows [first, last) that are not black.
  int inkInRows(int first, int last) const {
    int n = 0;
    for (int y = first; y < last; y++)
      for (int x = kPanelX; x < kPanelX + kPanelW; x++) n += at(x, y) != 0;
    return n;
  }

  int boxCount(const std::string& prefix) const {
    int n = 0;
    for (int i = 0; i < plat_HeadlessBoxCount(); i++) n += std::string(plat_HeadlessBox(i)).rfind(prefix, 0) == 0;
    return n;
  }

  TestDir tmp_{"br2_screen_"};
  fs::path dir_;
  std::vector<uint32_t> frame_;
};

const char kScript[] = "400 mouse move 100 300\n500 key down A\n550 key up A\n1500 close\n";

TEST_F(ScreenTest, ShowsThePictureAndBothFontsOverThePattern) {
  run(KitSampleOptions{}, kScript);
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);

  // The picture, exactly as our decoder makes it, at its place.
  const std::vector<uint8_t> jpeg = kit_SamplePictureFile();
  int32_t w = 0, h = 0;
  uint32_t* pic = nullptr;
  ASSERT_EQ(jpg_JPGToRGB(jpeg.data(), int32_t(jpeg.size()), &w, &h, &pic, 1), 1);
  ASSERT_EQ(w, KIT_SAMPLE_PICTURE_W);
  ASSERT_EQ(h, KIT_SAMPLE_PICTURE_H);
  int differ = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) differ += at(kPictureX + x, kPictureY + y) != (pic[y * w + x] & 0xFFFFFF);
  std::free(pic);
  EXPECT_EQ(differ, 0);
  EXPECT_NE(at(kPictureX - 1, kPictureY + 10), 0u);  // the pattern around it, never black
  EXPECT_NE(at(kPictureX - 1, kPictureY + 10), at(kPictureX, kPictureY + 10));

  // Both lines of text ink their rows of the black panel, and only those.
  EXPECT_GT(inkInRows(kMenuRows[0], kMenuRows[1]), 100);
  EXPECT_GT(inkInRows(kHudRows[0], kHudRows[1]), 100);
  EXPECT_EQ(inkInRows(kPanelY, kMenuRows[0]), 0);
  EXPECT_EQ(inkInRows(kMenuRows[1], kHudRows[0]), 0);
  EXPECT_EQ(inkInRows(kHudRows[1], kPanelY + kPanelH), 0);

  // The pointer box follows the mouse.
  EXPECT_EQ(at(100, 300), 0xFFFF00u);
  EXPECT_EQ(at(104, 304), 0xFFFF00u);
}

TEST_F(ScreenTest, MissingPictureAndFontsLeaveTheRestRunning) {
  KitSampleOptions o;
  o.picture = false;
  o.fonts = false;
  run(o, kScript);
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
  EXPECT_GT(plat_HeadlessFrameCount(), 10);
  // The pattern where the picture would be, an empty panel, the pointer.
  int black = 0;
  for (int y = 0; y < KIT_SAMPLE_PICTURE_H; y++)
    for (int x = 0; x < KIT_SAMPLE_PICTURE_W; x++) black += at(kPictureX + x, kPictureY + y) == 0;
  EXPECT_EQ(black, 0);
  EXPECT_EQ(inkInRows(kPanelY, kPanelY + kPanelH), 0);
  EXPECT_EQ(at(100, 300), 0xFFFF00u);
}

TEST_F(ScreenTest, DamagedPictureIsLeftOutAndTheTextStillShows) {
  KitSampleOptions o;
  o.picture = false;
  // A loose picture cut off inside its entropy-coded data.
  std::vector<uint8_t> cut = kit_SamplePictureFile();
  cut.resize(cut.size() / 2);
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
  FILE* f = std::fopen((dir_ / KIT_SAMPLE_PICTURE).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(cut.data(), 1, cut.size(), f), cut.size());
  std::fclose(f);
  run(o, kScript);
  EXPECT_GT(plat_HeadlessFrameCount(), 10);
  int black = 0;
  for (int y = 0; y < KIT_SAMPLE_PICTURE_H; y++)
    for (int x = 0; x < KIT_SAMPLE_PICTURE_W; x++) black += at(kPictureX + x, kPictureY + y) == 0;
  EXPECT_EQ(black, 0);
  EXPECT_GT(inkInRows(kMenuRows[0], kMenuRows[1]), 100);
  EXPECT_GT(inkInRows(kHudRows[0], kHudRows[1]), 100);
}

TEST_F(ScreenTest, TerrainFailuresGoToTheGamesFatalMessage) {
  run(KitSampleOptions{}, "200 close\n");
  plat_HeadlessClearBoxes();
  // The start-up left its hooks in place: a terrain that cannot load ends
  // in the game's own fatal box.
  EXPECT_EQ(terr_Load("nosuch", 0, 0, nullptr), 0);
  EXPECT_EQ(boxCount("Program Error: "), 1) << (plat_HeadlessBoxCount() ? plat_HeadlessBox(0) : "");
}

}  // namespace
