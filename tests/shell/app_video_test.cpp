// The display availability list, the renderer and resolution switch and the
// frame copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "shell/vid.h"
#include "tests/shell/shell_env.h"

namespace {

// The order matters: the window exists before the video layer starts, and the depth is set before
// a test picks a mode. TearDown goes the other way, closing the video layer before the system
// state is reset.
class AppVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    std::memset(&app_display, 0, sizeof app_display);
    ASSERT_EQ(sys_CreateWindow(), 1);
    sys_InitState();  // active: presents are shown
    vid_Init();
    vid_SetDepth(32);
  }
  void TearDown() override {
    vid_Shutdown();
    sys_ResetForTests();
  }
};

// A reported mode fills only the full-screen row, and may serve smaller resolutions too: 640x480
// marks 2, 3 and 4, while 800x600 marks only 5. Modes of another depth, such as 16 bits, or of a
// size outside the table mark nothing.
TEST_F(AppVideoTest, EachDisplayModeMarksItsResolutions) {
  struct Case {
    int w, h, bpp;
    std::vector<int> marked;  // resolution indexes of the full-screen row
  };
  const Case cases[] = {
      {320, 240, 32, {1}},       {400, 300, 32, {2}},   {512, 384, 32, {2, 3}}, {640, 480, 32, {2, 3, 4}},
      {800, 600, 32, {5}},       {1024, 768, 32, {6}},  {1280, 960, 32, {7}},   {640, 480, 16, {}},
      {1600, 1200, 32, {}},      {640, 400, 32, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
    // Cleared for each row, so that marks left by an earlier mode are not taken for this one's.
    std::memset(&app_display, 0, sizeof app_display);
    app_ModeEnumCallback(VidMode{c.w, c.h, c.bpp}, nullptr);
    for (int r = 0; r < APP_RESOLUTIONS; ++r) {
      bool want = std::find(c.marked.begin(), c.marked.end(), r) != c.marked.end();
      EXPECT_EQ(app_display.resAvailable[1][r], want ? 1 : 0) << "resolution " << r;
      EXPECT_EQ(app_display.resAvailable[0][r], 0);
      EXPECT_EQ(app_display.resAvailable[2][r], 0);
    }
  }
}

TEST_F(AppVideoTest, DetectedListOffersWindowAndFullScreenButNoHardware) {
  // A stale mark is planted to show that detection rebuilds the table and doesn't just add to it.
  app_display.resAvailable[2][4] = 1;  // cleared by the detection
  app_DetectDisplayModes();
  EXPECT_EQ(app_display.rendererAvailable[0], 1);
  EXPECT_EQ(app_display.rendererAvailable[1], 1);
  EXPECT_EQ(app_display.rendererAvailable[2], 0);
  // The window is offered resolutions 1 to 6 only; index 7 is left to full screen.
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(app_display.resAvailable[0][r], 1) << r;
  EXPECT_EQ(app_display.resAvailable[0][7], 0);
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(app_display.resAvailable[1][r], 1) << r;  // the headless modes
  for (int r = 0; r < APP_RESOLUTIONS; ++r) EXPECT_EQ(app_display.resAvailable[2][r], 0);
}

// The rows run in order and build on each other: a refused switch must leave the mode of the last
// successful one. After the forced 1280x960, 800x600 and 400x300 follow, and the refusals at the
// end all still find 400x300. Force does not help a renderer or resolution index that is out of
// range, resolution 0, or the missing hardware driver.
TEST_F(AppVideoTest, SwitchesRefusalsAndResults) {
  app_DetectDisplayModes();
  struct Case {
    int renderer, resolution, force;
    int result;
    int width, height;  // the current size afterwards
    bool fullScreen;
  };
  const Case cases[] = {
      {0, 4, 0, 1, 640, 480, false},    // the menus' window
      {0, 4, 0, 1, 640, 480, false},    // nothing changes
      {0, 0, 1, 0, 640, 480, false},    // resolution 0
      {2, 4, 1, 0, 640, 480, false},    // no hardware driver, even forced
      {0, 7, 0, 0, 640, 480, false},    // 1280x960 is not in the list
      {1, 7, 0, 0, 640, 480, false},
      {1, 7, 1, 1, 1280, 960, true},    // forced: the table is not consulted
      {1, 5, 0, 1, 800, 600, true},
      {0, 2, 0, 1, 400, 300, false},
      {3, 4, 1, 0, 400, 300, false},    // no such renderer
      {-1, 4, 1, 0, 400, 300, false},
      {0, 8, 1, 0, 400, 300, false},    // no such resolution
      {0, -2, 1, 0, 400, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.renderer << ", " << c.resolution << ", " << c.force);
    EXPECT_EQ(app_SetVideoMode(c.renderer, c.resolution, c.force), c.result);
    EXPECT_EQ(app_display.width, c.width);
    EXPECT_EQ(app_display.height, c.height);
    // The video layer's picture has to agree with app_display after refusals as well as after
    // switches.
    EXPECT_EQ(vid_state.pictureWidth, c.width);
    EXPECT_EQ(plat_IsFullscreen(), c.fullScreen);
  }
}

// Video type 2 falls back to renderer 1, full screen; 0 and 1 are used as they are. The resolution
// is 4 in each case, and the returned pointer is the current frame buffer.
TEST_F(AppVideoTest, MenuVideoModeTakesTheSoftwareRendererOfTheSetting) {
  app_DetectDisplayModes();
  settings_Defaults();
  struct Case {
    int videoType;
    int renderer;
    bool fullScreen;
  };
  const Case cases[] = {{2, 1, true}, {0, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.videoType);
    g_settings.video_type = c.videoType;
    void* fb = settings_SetMenuVideoMode();
    EXPECT_EQ(fb, vid_GetFrameBuffer());
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(app_display.renderer, c.renderer);
    EXPECT_EQ(app_display.resolution, 4);
    EXPECT_EQ(plat_IsFullscreen(), c.fullScreen);
    EXPECT_EQ(vid_state.pictureWidth, 640);
    // 640 pixels of 4 bytes each.
    EXPECT_EQ(vid_state.pitch, 2560);
  }
}

// The target rows are 10 pixels wide and the source rows 8, so the last two pixels of each row
// must keep the filler 0xEEEEEEEE. The end row is exclusive: with 1 and 3, rows 1 and 2 are
// copied.
TEST_F(AppVideoTest, FrameRowsCopyIntoAPitchedBuffer) {
  app_display.width = 8;
  std::vector<uint32_t> src(8 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i + 1);
  const int pitch = 10 * 4;
  std::vector<uint32_t> dst(10 * 4, 0xEEEEEEEE);
  app_CopyFrameRows(src.data(), dst.data(), pitch, 1, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      // Source pixels count up from 1, so the first pixel of row 1 is 1 * 8 + 0 + 1 = 9, and a
      // shifted row or column would show.
      uint32_t want = (y >= 1 && y < 3 && x < 8) ? uint32_t(y * 8 + x + 1) : 0xEEEEEEEE;
      EXPECT_EQ(dst[size_t(y) * 10 + size_t(x)], want) << x << "," << y;
    }
  // Nothing for NULL buffers or an empty range.
  std::vector<uint32_t> before = dst;
  app_CopyFrameRows(nullptr, dst.data(), pitch, 0, 4);
  app_CopyFrameRows(src.data(), nullptr, pitch, 0, 4);
  app_CopyFrameRows(src.data(), dst.data(), pitch, 3, 3);
  app_CopyFrameRows(src.data(), dst.data(), pitch, 3, 1);
  EXPECT_EQ(dst, before);
  // A pitch the driver reports shorter than a row (or negative) would lay the
  // rows over each other or before the buffer: nothing is copied.
  for (int bad : {4, 0, -40, 8 * 4 - 1}) {
    SCOPED_TRACE(bad);
    // The target starts at row 2, so that even if rows were written with the pitch of -40, they
    // would land inside the vector, where the comparison sees them.
    app_CopyFrameRows(src.data(), dst.data() + 20, bad, 1, 3);
    EXPECT_EQ(dst, before);
  }
}

TEST_F(AppVideoTest, PresentShowsTheFrame) {
  app_DetectDisplayModes();
  ASSERT_EQ(app_SetVideoMode(0, 4, 0), 1);
  auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  ASSERT_NE(fb, nullptr);
  fb[0] = 0x123456;
  // The last pixel of the picture; together with the first it shows that the frame arrives at full
  // size and in place.
  fb[640 * 479 + 639] = 0xABCDEF;
  // Frames may have been presented before this point, so only the increase is checked.
  const int before = plat_HeadlessFrameCount();
  app_PresentFrame();
  EXPECT_EQ(plat_HeadlessFrameCount(), before + 1);
  int w = 0, h = 0;
  const uint32_t* frame = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  EXPECT_EQ(frame[0], 0x123456u);
  EXPECT_EQ(frame[640 * 479 + 639], 0xABCDEFu);
}

}  // namespace
