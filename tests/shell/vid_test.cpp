/*
 * Checks the video layer from the frame buffer to what the headless platform shows. A test sets a
 * depth and then a mode, writes pixels through vid_GetFrameBuffer in rows of vid_state.pitch
 * bytes, presents, and compares the platform's last frame with the expected pixels. The depth
 * comes before the mode because the row length depends on it. One fixture uses the platform's
 * usual display modes; the other restarts the platform with a mode list of the test's choosing, to
 * reach the fallback, centring and doubling paths. The row conversion to 24 bits is tested by
 * itself, without a platform.
 */
#include "shell/vid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx2d/surf.h"
#include "platform/plat.h"
#include "shell/sys.h"
#include "tests/shell/shell_env.h"

namespace {

// The window must exist before the video layer starts, and the tear-down goes the other way round:
// video, window, system state.
class VidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion inside a helper only leaves that helper; this wrapper makes its failure
    // end the set-up too.
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    sys_config.title = "t";
    sys_config.version = "v";
    ASSERT_TRUE(sys_CreateWindow());
    sys_InitState();
    vid_Init();
    vid_SetDepth(32);
  }
  void TearDown() override {
    vid_Shutdown();
    sys_DestroyWindow();
    sys_ResetForTests();
  }
};

// Fills the picture area of the frame buffer with a pattern that names each
// pixel's position.
void fillPicture() {
  auto* fb = static_cast<uint8_t*>(vid_GetFrameBuffer());
  for (int y = 0; y < vid_state.pictureHeight; ++y) {
    // The pitch counts bytes, so the row offset is added to a byte pointer before the cast to
    // pixels.
    auto* row = reinterpret_cast<uint32_t*>(fb + size_t(y) * size_t(vid_state.pitch));
    // The column takes the low 12 bits, enough for widths up to 4096, and the row sits above them:
    // row 10, column 399 gives 10 << 12 | 399 = 41359.
    for (int x = 0; x < vid_state.pictureWidth; ++x) row[x] = uint32_t(y << 12 | x);
  }
}

TEST_F(VidTest, WindowedModeHasByteThePitchAndPresentsTheWholePicture) {
  ASSERT_EQ(vid_SetMode(640, 480, true), 0);
  EXPECT_EQ(vid_state.pitch, 640 * 4);
  EXPECT_EQ(vid_state.modeSet, 1);
  EXPECT_EQ(vid_state.windowed, 1);
  fillPicture();
  int before = plat_HeadlessFrameCount();
  // The band runs from its first row up to, but not including, its last; 5000 lies past the
  // picture and is cut to its height, 480.
  vid_Present(100, 5000);
  EXPECT_EQ(vid_state.firstRow, 100);
  EXPECT_EQ(vid_state.lastRow, 480);
  EXPECT_EQ(plat_HeadlessFrameCount(), before + 1);
  int w = 0, h = 0;
  const uint32_t* frame = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  EXPECT_EQ(frame[0], 0u);
  EXPECT_EQ(frame[479 * 640 + 639], uint32_t(479 << 12 | 639));
}

TEST_F(VidTest, NoPresentWhileInactiveBeforeAModeOrForAnEmptyBand) {
  int before = plat_HeadlessFrameCount();
  vid_Repaint();  // no mode yet
  EXPECT_EQ(plat_HeadlessFrameCount(), before);
  ASSERT_EQ(vid_SetMode(640, 480, true), 0);
  // Both bands are empty: the first ends where it starts, and the second becomes 480 to 480 once
  // its end is cut to the picture.
  vid_Present(300, 300);
  vid_Present(480, 600);
  EXPECT_EQ(plat_HeadlessFrameCount(), before);
  sys_WndProc(WM_KILLFOCUS, 0, 0);
  vid_Repaint();
  EXPECT_EQ(plat_HeadlessFrameCount(), before);
  sys_WndProc(WM_SETFOCUS, 0, 0);
  sys_WndProc(WM_PAINT, 0, 0);
  // Gaining the focus and the paint message together add exactly one frame.
  EXPECT_EQ(plat_HeadlessFrameCount(), before + 1);
}

TEST_F(VidTest, FullScreenCentresTheBandAndClearsBorders) {
  ASSERT_EQ(vid_SetMode(640, 480, false), 0);
  // A smaller picture centred in the mode, as the fallbacks set it.
  ASSERT_EQ(vid_SetModeRaw(640, 480, 400, 300), 0);
  EXPECT_EQ(vid_state.pitch, 400 * 4);  // the picture's rows, packed
  fillPicture();
  int sw = 0, sh = 0, sp = 0;
  // The const is cast away so that the test can colour the surface beforehand and see later which
  // pixels were written.
  auto* surface = const_cast<uint32_t*>(vid_Surface(&sw, &sh, &sp));
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(sw, 640);
  ASSERT_EQ(sh, 480);
  // A colour that fillPicture does not produce in the places checked marks the pixels left
  // untouched.
  for (int i = 0; i < sw * sh; ++i) surface[i] = 0xABCDEF;
  vid_Present(10, 20);
  // The picture's place in the mode: (640 - 400) / 2 = 120 and (480 - 300) / 2 = 90.
  const int xo = 120, yo = 90;
  EXPECT_EQ(surface[(yo + 10) * 640 + xo], uint32_t(10 << 12 | 0));
  EXPECT_EQ(surface[(yo + 19) * 640 + xo + 399], uint32_t(19 << 12 | 399));
  EXPECT_EQ(surface[(yo + 20) * 640 + xo], 0xABCDEFu);  // outside the band
  // Only pixels outside columns 120 to 519 and rows 90 to 389 may turn black. The checks stand
  // just beside those edges, at columns 119 and 520 and row 390, while picture row 20, never
  // presented, must keep its marker colour.
  vid_ClearBorders();
  EXPECT_EQ(surface[0], 0u);
  EXPECT_EQ(surface[(yo + 10) * 640 + xo - 1], 0u);
  EXPECT_EQ(surface[(yo + 10) * 640 + xo + 400], 0u);
  EXPECT_EQ(surface[(yo + 300) * 640 + 320], 0u);
  EXPECT_EQ(surface[(yo + 10) * 640 + xo], uint32_t(10 << 12));  // the picture stays
  EXPECT_EQ(surface[(yo + 20) * 640 + xo], 0xABCDEFu);
  // Full screen holds the mouse capture; going back to a window gives it up, as the next test
  // checks.
  EXPECT_EQ(sys_config.captured, 1u);
}

TEST_F(VidTest, BackToAWindowRestoresTheCreatedRectangle) {
  PlatRect created{};
  plat_GetWindowRect(&created);
  // The detour goes through a size different from the window's, so a rectangle left over from full
  // screen would show in the comparison.
  ASSERT_EQ(vid_SetMode(800, 600, false), 0);
  EXPECT_TRUE(plat_IsFullscreen());
  ASSERT_EQ(vid_SetMode(640, 480, true), 0);
  EXPECT_FALSE(plat_IsFullscreen());
  PlatRect now{};
  plat_GetWindowRect(&now);
  EXPECT_EQ(now.left, created.left);
  EXPECT_EQ(now.top, created.top);
  EXPECT_EQ(now.right, created.right);
  EXPECT_EQ(now.bottom, created.bottom);
  EXPECT_EQ(sys_config.captured, 0u);
}

TEST_F(VidTest, ImpossibleModeChangesNothing) {
  ASSERT_EQ(vid_SetMode(640, 480, true), 0);
  void* fb = vid_GetFrameBuffer();
  // The refusal has to come before anything is given up: the same buffer and picture size must
  // still be in force afterwards.
  EXPECT_EQ(vid_SetMode(777, 555, false), -1);
  EXPECT_EQ(vid_GetFrameBuffer(), fb);
  EXPECT_EQ(vid_state.pictureWidth, 640);
  EXPECT_EQ(vid_SetModeRaw(320, 240, 640, 480), -1);  // picture larger than the mode
}

TEST_F(VidTest, EightBitFramesGoThroughThePalette) {
  vid_SetDepth(8);
  ASSERT_EQ(vid_SetMode(320, 240, true), 0);
  EXPECT_EQ(vid_state.pitch, 320);
  uint8_t pal[768] = {};
  // An entry is three bytes, red first: entry 7 occupies bytes 21 to 23 and shows as 0x123456.
  pal[3 * 7] = 0x12;
  pal[3 * 7 + 1] = 0x34;
  pal[3 * 7 + 2] = 0x56;
  pal[0] = pal[1] = pal[2] = 0x99;  // entry 0 stays black
  vid_LoadPalette(pal);
  auto* fb = static_cast<uint8_t*>(vid_GetFrameBuffer());
  fb[0] = 0;
  fb[1] = 7;
  fb[2] = 255;
  vid_Repaint();
  int w = 0, h = 0;
  const uint32_t* frame = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[0], 0u);
  EXPECT_EQ(frame[1], 0x123456u);
  // Entry 255 shows white although the loaded palette holds zeros there; like entry 0, it is not
  // taken from the palette.
  EXPECT_EQ(frame[2], 0xFFFFFFu);
}

TEST_F(VidTest, EnumeratesTheDisplayModes) {
  // The callback captures nothing, so the list is static to be within its reach, and is cleared in
  // case the test runs more than once in a process.
  static std::vector<VidMode> modes;
  modes.clear();
  vid_EnumModes([](const VidMode& m, void*) { modes.push_back(m); }, nullptr);
  ASSERT_FALSE(modes.empty());
  bool has640 = false;
  for (const VidMode& m : modes) {
    // Modes of 24 bits per pixel must not be reported.
    EXPECT_NE(m.bpp, 24);
    has640 |= m.width == 640 && m.height == 480 && m.bpp == 32;
  }
  EXPECT_TRUE(has640);
}

// Displays that lack the small modes: the picture is centred in the next
// mode that exists.
class VidFallbackTest : public ::testing::Test {
 protected:
  void TearDown() override {
    vid_Shutdown();
    sys_DestroyWindow();
    sys_ResetForTests();
    // The mode list is removed before the platform is started again, so that later tests in this
    // process get the usual modes back.
    unsetenv("BR2_HEADLESS_MODES");
    plat_Shutdown();
    plat_Init();
  }
  // Restarts everything with the given list of display modes, such as "640x480,800x600". The list
  // is set while the platform is about to be shut down and started anew, so that the new start
  // works with it. It may be called repeatedly within one test, once for each case.
  void startWith(const char* modes) {
    setenv("BR2_PLATFORM", "headless", 1);
    setenv("BR2_HEADLESS_MODES", modes, 1);
    plat_Shutdown();
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    sys_ResetForTests();
    ASSERT_TRUE(sys_CreateWindow());
    sys_InitState();
    vid_Init();
    vid_SetDepth(32);
  }
};

TEST_F(VidFallbackTest, SmallModesFallBackCentred) {
  struct Case {
    const char* modes;
    int width, height;
    bool windowed;
    int result, modeW, modeH;
  };
  // A size missing from the list goes to a larger listed mode: 400x300 takes 512x384 where that
  // exists and otherwise 640x480. Not every larger mode will do, since 400x300 fails when 800x600
  // is the only one. With nothing large enough, as for 1024x768, the call fails as well.
  const Case cases[] = {
      {"640x480,800x600", 400, 300, false, 0, 640, 480},
      {"512x384,640x480", 400, 300, false, 0, 512, 384},
      {"640x480,800x600", 512, 384, false, 0, 640, 480},
      {"640x480,800x600", 1024, 768, false, -1, 0, 0},
      {"640x480,800x600", 400, 300, true, 0, 400, 300},  // a window takes any size
      {"800x600", 400, 300, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modes) + " " + std::to_string(c.width));
    startWith(c.modes);
    EXPECT_EQ(vid_SetMode(c.width, c.height, c.windowed), c.result);
    // A failed call must leave no mode set, and the sizes below then have nothing to be compared
    // with.
    if (c.result != 0) {
      EXPECT_EQ(vid_state.modeSet, 0);
      continue;
    }
    EXPECT_EQ(vid_state.modeWidth, c.modeW);
    EXPECT_EQ(vid_state.modeHeight, c.modeH);
    EXPECT_EQ(vid_state.pictureWidth, c.width);
    EXPECT_EQ(vid_state.pictureHeight, c.height);
    EXPECT_EQ(vid_state.pitch, c.width * 4);  // the picture's rows, packed
  }
}

TEST_F(VidFallbackTest, CentredPictureHasBlackBorders) {
  startWith("640x480");
  ASSERT_EQ(vid_SetMode(400, 300, false), 0);
  auto* fb = static_cast<uint8_t*>(vid_GetFrameBuffer());
  for (int y = 0; y < 300; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(fb + size_t(y) * size_t(vid_state.pitch));
    for (int x = 0; x < 400; ++x) row[x] = 0x808080;
  }
  vid_ClearBorders();
  vid_Repaint();
  int w = 0, h = 0;
  const uint32_t* frame = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The picture covers columns 120 to 519 and rows 90 to 389, from (640 - 400) / 2 and (480 -
      // 300) / 2.
      bool inside = x >= 120 && x < 520 && y >= 90 && y < 390;
      ASSERT_EQ(frame[y * 640 + x], inside ? 0x808080u : 0u) << x << "," << y;
    }
}

TEST_F(VidFallbackTest, EightBit320FallsBackToADoubledPicture) {
  startWith("640x480");
  vid_SetDepth(8);
  ASSERT_EQ(vid_SetMode(640, 480, false), 0);
  // The list has no 320x240, so the picture is doubled to fill 640x480. The doubling happens on
  // presenting: the frame buffer keeps its 320-byte rows, as the pitch below shows.
  ASSERT_EQ(vid_SetModeOrDouble(320, 240), 0);
  EXPECT_EQ(vid_state.pictureWidth, 320);
  EXPECT_EQ(vid_state.pitch, 320);
  auto* fb = static_cast<uint8_t*>(vid_GetFrameBuffer());
  fb[0] = 255;                // white
  fb[239 * 320 + 319] = 255;  // the last pixel
  vid_Repaint();
  int w = 0, h = 0;
  const uint32_t* frame = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Picture pixel (0,0) covers a block of two by two: columns 0 and 1 of rows 0 and 1.
  for (int i : {0, 1, 640, 641}) EXPECT_EQ(frame[i], 0xFFFFFFu) << i;
  // Column 2 belongs to picture pixel 1 and row 2 to picture row 1. Neither was written, so black
  // here also means that the buffer was zero after the mode was set.
  EXPECT_EQ(frame[2], 0u);
  EXPECT_EQ(frame[2 * 640], 0u);
  // The last pixel (319,239) lands at columns 638 and 639 of rows 478 and 479, which shows that
  // the doubling reaches the far corner.
  for (int i : {478 * 640 + 638, 478 * 640 + 639, 479 * 640 + 638, 479 * 640 + 639})
    EXPECT_EQ(frame[i], 0xFFFFFFu) << i;
}

// Every present path against a pixel-by-pixel reference: the picture's
// pixels (through the palette for 8 bits, widened from 5:5:5 for 16) at the
// picture's place in what the platform shows, black around it, for odd sizes,
// centred pictures with odd offsets, windows and the doubled 320x240 picture.
TEST_F(VidFallbackTest, EveryPresentPathShowsThePictureAsTheSimpleCopy) {
  // Which call sets the mode: vid_SetMode, vid_SetModeRaw with a separate picture size, or
  // vid_SetModeOrDouble.
  enum How { kMode, kRaw, kDouble };
  struct Case {
    const char* modes;
    bool windowed;
    int bpp;
    How how;
    // For a window, modeW and modeH are the size asked for, which need not be in the mode list.
    int modeW, modeH, picW, picH;
  };
  // In the odd-offset case 643 - 640 leaves 3 columns, so the offset is 1 with one black column on
  // the left and two on the right; the rows, 481 against 478, split the same way.
  const Case cases[] = {
      {"641x479", false, 32, kMode, 641, 479, 641, 479},  // the frame buffer presented as it stands
      {"1024x768", false, 32, kMode, 1024, 768, 1024, 768},
      {"640x480", false, 32, kRaw, 640, 480, 400, 300},   // centred
      {"643x481", false, 32, kRaw, 643, 481, 640, 478},   // odd offsets
      {"643x481", false, 8, kMode, 643, 481, 643, 481},
      {"643x481", false, 16, kRaw, 643, 481, 401, 299},
      {"640x480", true, 32, kMode, 401, 301, 401, 301},
      {"640x480", true, 8, kMode, 401, 301, 401, 301},
      {"640x480", true, 16, kMode, 401, 301, 401, 301},
      {"640x480", false, 8, kDouble, 640, 480, 320, 240},
      {"640x480", false, 32, kDouble, 640, 480, 320, 240},  // 32 bits: centred, not doubled
  };
  uint8_t pal[768];
  // Entries 0 and 255 get colours of their own, bytes 3, 10, 17 and 238, 245, 252, so a path that
  // looked them up instead of showing black and white would be caught.
  for (int i = 0; i < 768; ++i) pal[i] = uint8_t(i * 7 + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modes) + " bpp " + std::to_string(c.bpp) + " " + std::to_string(c.picW) + "x" +
                 std::to_string(c.picH) + (c.windowed ? " window" : ""));
    startWith(c.modes);
    vid_SetDepth(c.bpp);
    vid_LoadPalette(pal);
    int rc = -1;
    if (c.how == kMode) rc = vid_SetMode(c.modeW, c.modeH, c.windowed);
    if (c.how == kRaw) rc = vid_SetModeRaw(c.modeW, c.modeH, c.picW, c.picH);
    if (c.how == kDouble) rc = vid_SetModeOrDouble(320, 240);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(vid_state.pictureWidth, c.picW);
    ASSERT_EQ(vid_state.pictureHeight, c.picH);
    // Rows are packed at each depth: 401 pixels of 16 bits make 802 bytes.
    ASSERT_EQ(vid_state.pitch, c.picW * c.bpp / 8);
    // A pattern that differs at every pixel, and the colour each shows as.
    auto* fb = static_cast<uint8_t*>(vid_GetFrameBuffer());
    // The expected colour of each picture pixel, worked out while the pattern is written and
    // without using the code under test.
    std::vector<uint32_t> want(size_t(c.picW) * size_t(c.picH));
    for (int y = 0; y < c.picH; ++y) {
      uint8_t* row = fb + size_t(y) * size_t(vid_state.pitch);
      for (int x = 0; x < c.picW; ++x) {
        // The multiplications spread column and row over many bits, so a shifted or swapped row is
        // unlikely to match by chance.
        const uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
        uint32_t& w = want[size_t(y) * size_t(c.picW) + size_t(x)];
        if (c.bpp == 32) {
          std::memcpy(row + 4 * x, &v, 4);
          w = v;  // shown as stored
        } else if (c.bpp == 16) {
          // The top bit is unused in 5:5:5, and clearing it lets p >> 10 below give the first
          // colour without a mask. The two bytes are stored low one first.
          const uint32_t p = v & 0x7FFF;
          row[2 * x] = uint8_t(p);
          row[2 * x + 1] = uint8_t(p >> 8);
          // Five bits widen to eight by repeating their top bits: 31 -> 255.
          auto wide = [](uint32_t f) { return (f << 3) | (f >> 2); };
          w = wide(p >> 10) << 16 | wide((p >> 5) & 31) << 8 | wide(p & 31);
        } else {
          const uint8_t i = uint8_t(v >> 8);
          row[x] = i;
          // Index 0 is black and 255 white whatever the palette says; the others are looked up,
          // three bytes to an entry.
          w = i == 0 ? 0u : i == 255 ? 0xFFFFFFu : uint32_t(pal[3 * i]) << 16 | uint32_t(pal[3 * i + 1]) << 8 | pal[3 * i + 2];
        }
      }
    }
    vid_Repaint();
    int w = 0, h = 0;
    const uint32_t* shown = plat_HeadlessLastFrame(&w, &h);
    ASSERT_NE(shown, nullptr);
    // Only 8-bit pictures are doubled. The 32-bit case keeps its size and sits at 160,120 in the
    // 640x480 mode.
    const bool doubled = c.how == kDouble && c.bpp == 8;
    ASSERT_EQ(w, c.windowed ? c.picW : c.modeW);
    ASSERT_EQ(h, c.windowed ? c.picH : c.modeH);
    const int xo = (w - (doubled ? 2 : 1) * c.picW) / 2, yo = (h - (doubled ? 2 : 1) * c.picH) / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int px = doubled ? (x - xo) / 2 : x - xo, py = doubled ? (y - yo) / 2 : y - yo;
        // The left and top edges are tested on x and y, not on px and py: when doubled, a pixel
        // one left of the picture gives -1 / 2, which rounds to 0 and would count as inside.
        const bool inside = x >= xo && y >= yo && px < c.picW && py < c.picH;
        // The top byte is masked off because the 32-bit pattern fills it, while only the lower
        // three bytes are colour.
        ASSERT_EQ(shown[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu,
                  inside ? want[size_t(py) * size_t(c.picW) + size_t(px)] & 0xFFFFFFu : 0u)
            << x << "," << y;
      }
    if (!c.windowed) {
      // The full-screen surface holds what was shown.
      int sw = 0, sh = 0, sp = 0;
      const uint32_t* surface = vid_Surface(&sw, &sh, &sp);
      ASSERT_NE(surface, nullptr);
      ASSERT_EQ(sw, w);
      ASSERT_EQ(sh, h);
      // The surface has its own row length sp in bytes, while the platform's frame is packed at w
      // pixels, so the rows are compared one at a time.
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(surface) + size_t(y) * size_t(sp),
                              shown + size_t(y) * size_t(w), size_t(w) * 4),
                  0)
            << y;
    }
  }
}

// The game draws its picture as packed rows of its own width over the frame
// buffer (the frame start binds the draw surface so); in the fallback modes
// that picture is shown centred and whole, not sheared across mode-wide rows.
TEST_F(VidFallbackTest, AFallbackPictureDrawnAsTheGameDrawsItShowsCentred) {
  struct Case {
    int width, height, modeW, modeH;
  };
  const Case cases[] = {{400, 300, 640, 480}, {512, 384, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    startWith("640x480,800x600");
    ASSERT_EQ(vid_SetMode(c.width, c.height, false), 0);
    ASSERT_EQ(vid_state.modeWidth, c.modeW);
    DrawSurface s{};
    // The draw surface gets rows of the picture's width, 400 * 4 = 1600 bytes, and not the mode's
    // 640 * 4; this only works while the video layer reads the buffer with the same packed pitch.
    ASSERT_TRUE(surf_Bind(&s, DrawSurfaceDesc{c.width, c.height, c.width * 4,
                                              static_cast<uint32_t*>(vid_GetFrameBuffer()), nullptr}));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) s.rows[y][x] = uint32_t(y << 12 | x);
    vid_Repaint();
    int w = 0, h = 0;
    const uint32_t* shown = plat_HeadlessLastFrame(&w, &h);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(w, c.modeW);
    ASSERT_EQ(h, c.modeH);
    // The offsets are 120,90 for 400x300 and 64,48 for 512x384.
    const int xo = (c.modeW - c.width) / 2, yo = (c.modeH - c.height) / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= xo && x < xo + c.width && y >= yo && y < yo + c.height;
        // Each shown pixel must carry its own picture position, so a row displaced by even one
        // pixel fails.
        ASSERT_EQ(shown[y * w + x], inside ? uint32_t((y - yo) << 12 | (x - xo)) : 0u) << x << "," << y;
      }
  }
}

// A 32-bit picture that fills the full-screen mode is shown from the frame
// buffer itself: the locked surface is the frame buffer, a band shows the
// whole picture, and a later centred mode still has black borders.
TEST_F(VidFallbackTest, AFilledModeShowsTheFrameBufferItself) {
  startWith("640x480");
  ASSERT_EQ(vid_SetMode(640, 480, false), 0);
  int pitch = 0;
  // Equal pointers mean that no copy lies between drawing and showing in this mode.
  EXPECT_EQ(vid_LockSurface(&pitch), vid_GetFrameBuffer());
  EXPECT_EQ(pitch, 640 * 4);
  auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  for (int i = 0; i < 640 * 480; ++i) fb[i] = 0xFFFFFF;
  vid_ClearBorders();  // there are none
  // Only rows 10 to 19 are asked for, yet all 480 are expected white, as no band is copied out.
  vid_Present(10, 20);
  int w = 0, h = 0;
  const uint32_t* shown = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(w * h, 640 * 480);
  for (int i = 0; i < 640 * 480; ++i) ASSERT_EQ(shown[i], 0xFFFFFFu) << i;

  // The smaller picture needs borders around it, so the locked surface must now be separate from
  // the frame buffer.
  ASSERT_EQ(vid_SetModeRaw(640, 480, 400, 300), 0);
  EXPECT_NE(vid_LockSurface(&pitch), vid_GetFrameBuffer());
  // The pointer is fetched again after the mode change, and rows are now 400 pixels long instead
  // of 640.
  fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) fb[y * 400 + x] = 0x808080;
  vid_Repaint();
  shown = plat_HeadlessLastFrame(&w, &h);
  ASSERT_NE(shown, nullptr);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 120 && x < 520 && y >= 90 && y < 390;
      // The last frame shown was white all over, so anything left of it in the borders would fail
      // here.
      ASSERT_EQ(shown[y * 640 + x], inside ? 0x808080u : 0u) << x << "," << y;
    }
}

TEST(VidConvert, Row32To24) {
  struct Case {
    std::vector<uint32_t> src;
    std::vector<uint8_t> dst;
  };
  // Each pixel becomes three bytes, lowest first, and its top byte is dropped: 0xAB000001 gives 01
  // 00 00. An empty row must write nothing.
  const Case cases[] = {
      {{}, {}},
      {{0x00112233}, {0x33, 0x22, 0x11}},
      {{0xFF0000, 0x00FF00, 0x0000FF, 0xAB000001}, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0x01, 0, 0}},
  };
  for (const Case& c : cases) {
    // One extra byte of 0xEE behind the row serves as a guard that must survive.
    std::vector<uint8_t> out(c.dst.size() + 1, 0xEE);
    vid_ConvertRow32To24(c.src.data(), out.data(), static_cast<int>(c.src.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.dst);
    EXPECT_EQ(out.back(), 0xEE);  // nothing written beyond
  }
  // A long odd-length row against a per-pixel reference.
  std::vector<uint32_t> src(1001);
  // With 1001 pixels, a conversion that takes an even number at a time still has a remainder to
  // finish.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  std::vector<uint8_t> out(src.size() * 3);
  vid_ConvertRow32To24(src.data(), out.data(), int(src.size()));
  for (size_t i = 0; i < src.size(); ++i) {
    ASSERT_EQ(out[3 * i], uint8_t(src[i]));
    ASSERT_EQ(out[3 * i + 1], uint8_t(src[i] >> 8));
    ASSERT_EQ(out[3 * i + 2], uint8_t(src[i] >> 16));
  }
}

}  // namespace
