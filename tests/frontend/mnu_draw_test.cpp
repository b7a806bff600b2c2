// Menu drawing: the restore of the dirty rectangle, button looks by state,
// sliders, owner draws, the cursor and the clipped line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/mnu.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/kitio.h"
#include "tools/kit/tga.h"

namespace {

// Checks menu drawing by reading single pixels back from the test's own screen buffer. SetUp
// writes a background, a four-frame strip, a slider thumb and a font, then loads a small menu text
// that places them at known spots. The usual pattern is to show a menu, fill the screen with junk,
// draw a frame and see which pixels are background, picture or still junk. Drawing restores the
// background inside the dirty rectangle first, so surviving junk marks what was not restored.
constexpr uint32_t kBg = 0x102030, kJunk = 0x777777;
// One colour per frame of the strip, from top to bottom, so a single pixel tells which frame was
// drawn.
constexpr uint32_t kFrames[4] = {0x0000C0, 0x00C000, 0xC00000, 0x404040};
constexpr uint32_t kThumb = 0xFFFF00;

std::vector<std::pair<std::string, int32_t>> g_log;
// Stands in as a button callback and notes who got which message, in order.
int32_t record(MnuButton* b, int32_t message) {
  g_log.emplace_back(b->name, message);
  return 0;
}

std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Spreads the colours down the picture in equal bands: with 40 rows and 4 colours row 25 takes 25
// * 4 / 40 = 2, the third. A single colour fills it all.
std::vector<uint8_t> tga(int w, int h, const std::vector<uint32_t>& rowColours) {
  KitTga t;
  t.width = w;
  t.height = h;
  t.pixels.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) t.pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | rowColours[size_t(y) * rowColours.size() / size_t(h)];
  return kit_EncodeTga(t);
}

class MnuDrawTest : public MenuEnv {
 protected:
  // The pictures must be on disk before the text is loaded, because images whose last value is 1
  // are read at once.
  void SetUp() override {
    MenuEnv::SetUp();
    ASSERT_TRUE(kit_WriteBytes("bg.tga", tga(640, 480, {kBg})));
    ASSERT_TRUE(kit_WriteBytes("strip.tga", tga(40, 40, {kFrames[0], kFrames[1], kFrames[2], kFrames[3]})));
    ASSERT_TRUE(kit_WriteBytes("thumb.tga", tga(10, 10, {kThumb})));
    ASSERT_TRUE(kit_WriteBytes("font.pcx", kit_SampleMenuFontFile()));
    // The strip is cut into 4 frames of 40x10. The attach point is at 0, 0, so button positions
    // are screen positions. S and V are a horizontal and a vertical slider with the same 200-pixel
    // track.
    const std::string text = crlf(
        "[ARGBS]\nARGB = N, 255, 200, 200, 200\nARGB = H, 255, 250, 250, 0\nARGB = D, 255, 90, 90, 90\n"
        "[FONTS]\nFONT = F1, font.pcx, N, 0, H, 0, D, 0\n"
        "[IMAGES]\nIMAGE = Bg, bg.tga, 0, 1, 1\nIMAGE = Strip, strip.tga, A, 4, 1\n"
        "IMAGE = Plain, strip.tga, 0, 4, 1\nIMAGE = Thumb, thumb.tga, A, 1, 1\n"
        "[MENUS]\nMENU = M, 0, Bg, 0, 0, 0, 0, 0\nMENU = Empty, 0, Bg, 0, 0, 0, 0, 0\n"
        "[APS]\nAP = Zero, 0, 0\n"
        "[BUTTONS]\n"
        "BUTTON = P, M, Zero, 1, F, NULL, NULL, 100, 100, F1, Strip, 0, 0, 0, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = N, M, Zero, 1, F, NULL, NULL, 200, 100, F1, Plain, 0, 0, 0, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = S, M, Zero, 2, 0, NULL, NULL, 100, 200, F1, Thumb, 100, 0, 200, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = V, M, Zero, 3, 0, NULL, NULL, 400, 100, F1, Thumb, 100, 0, 200, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = G, M, Zero, 0, CG, NULL, NULL, 10, 10, F1, NULL, 5, 5, 0, 1, 0, 0, 0, 0, 0\n");
    char error[160];
    ASSERT_EQ(MNU_LOADMNUMEMORY(text.data(), text.size(), error, sizeof error), 1) << error;
    ASSERT_NE(MNU_FINDIMAGES("Bg")->picture.pixels, nullptr);
    ASSERT_EQ(MNU_FINDIMAGES("Bg")->picture.bpp, 32);
    // The menu text names no callback, so it is attached after loading.
    MNU_FINDBUTTONS("G")->callback = record;
    g_log.clear();
  }
  void fill(uint32_t c) { std::fill(screen_.begin(), screen_.end(), c); }
  // Sets the stage directly to skip the entering phase, and empties the dirty rectangle so that a
  // test sees just what its own frame marks.
  void show(const char* menu) {
    MNU_SETMENU(MNU_FINDMENUS(menu));
    mnu_rt.stage = MNU_ACTIVE;
    MNU_RESETDIRTYRECT();
  }
};

TEST_F(MnuDrawTest, AFrameThatDrawsNothingRestoresOnlyTheResetBlock) {
  show("Empty");
  EXPECT_EQ(at(0, 0), kBg);  // the menu's background went to the whole screen
  fill(kJunk);
  MNU_DRAW();
  // An empty rectangle is the single point (320, 200). The width, 0, is rounded down to a multiple
  // of 8 and 8 is added, which gives columns 320 to 327 of one row.
  for (int x = 320; x < 328; x++) EXPECT_EQ(at(x, 200), kBg) << x;
  EXPECT_EQ(at(328, 200), kJunk);
  EXPECT_EQ(at(319, 200), kJunk);
  EXPECT_EQ(at(320, 201), kJunk);
  EXPECT_EQ(at(320, 199), kJunk);
}

TEST_F(MnuDrawTest, TheRestoreWidthIsAMultipleOfEight) {
  show("Empty");
  fill(kJunk);
  MNU_RESETDIRTYRECT();
  MNU_ADDDIRTYRECT(13, 12, 10, 10);  // reversed corners
  MNU_DRAW();
  EXPECT_EQ(mnu_dirty.minX, 320);  // reset after the frame
  // The rectangle always holds (320, 200): x from 10 to 10 + 310 - 6 + 8.
  EXPECT_EQ(at(10, 10), kBg);
  // The width is 310 - 6 + 8 = 312, so column 321 is the last one restored. The height is not
  // rounded: the rows end at 200.
  EXPECT_EQ(at(321, 200), kBg);
  EXPECT_EQ(at(322, 200), kJunk);
  EXPECT_EQ(at(10, 201), kJunk);
  EXPECT_EQ(at(9, 10), kJunk);
  EXPECT_EQ(at(10, 9), kJunk);
}

TEST_F(MnuDrawTest, PushButtonFramesFollowTheState) {
  show("M");
  MnuButton* p = MNU_FINDBUTTONS("P");
  // The size is that of one frame, 40 / 4 = 10 high, not of the whole strip.
  EXPECT_EQ(p->width, 40);
  EXPECT_EQ(p->height, 10);
  for (int state = 1; state <= 4; state++) {
    p->state = state;
    MNU_DRAW();
    // States 1 to 4 show frames 0 to 3; the pixel lies inside the button at (100, 100).
    EXPECT_EQ(at(105, 105), kFrames[state - 1]) << state;
    p->selected = 1;  // selected: the pressed look in every state but 0
    MNU_DRAW();
    EXPECT_EQ(at(105, 105), kFrames[2]) << state;
    p->selected = 0;
  }
  fill(kJunk);
  p->state = MNU_INACTIVE;
  p->selected = 1;
  MNU_DRAW();
  EXPECT_EQ(at(105, 105), kBg);  // its last rectangle was restored, nothing drawn over it
}

TEST_F(MnuDrawTest, AKeyFlashShowsThePressedFrameForTwoFrames) {
  show("M");
  MnuButton* p = MNU_FINDBUTTONS("P");
  MNU_SETBUTTONTEXT(p, "Go");  // the text's colour takes one more step of the counter
  // The picture and the text each take a step, so 3 falls to 1 in the first draw and to 0 in the
  // second, and the third draw shows the normal frame again.
  p->flash = 3;
  const uint32_t expect[3] = {kFrames[2], kFrames[2], kFrames[0]};
  for (uint32_t e : expect) {
    MNU_DRAW();
    EXPECT_EQ(at(105, 105), e);
  }
  EXPECT_EQ(p->flash, 0);
}

TEST_F(MnuDrawTest, AnImageWithoutFlagAOrBShowsOnlyTheText) {
  show("M");
  MnuButton* n = MNU_FINDBUTTONS("N");
  MNU_SETBUTTONTEXT(n, "OK");
  fill(kJunk);
  // Marking the whole screen clears the junk around the button, so anything in the box that is not
  // background was drawn by this frame.
  MNU_ADDDIRTYRECT(0, 0, 639, 479);
  MNU_DRAW();
  int frame = 0, ink = 0;
  // The box is the 40x10 button at (200, 100) with 4 pixels to spare on each side.
  for (int y = 96; y < 114; y++)
    for (int x = 196; x < 244; x++) {
      frame += at(x, y) == kFrames[0];
      ink += at(x, y) != kBg && at(x, y) != kFrames[0];
    }
  EXPECT_EQ(frame, 0);
  // A count is enough to show that text was drawn, without tying the test to the shape of the
  // letters.
  EXPECT_GT(ink, 10);
}

TEST_F(MnuDrawTest, SliderThumbsStayOnTheTrack) {
  show("M");
  MnuButton* s = MNU_FINDBUTTONS("S");
  MnuButton* v = MNU_FINDBUTTONS("V");
  struct Case {
    int p1, p2;
    int lead;  // thumb's leading edge from the track start
  };
  // The lead is p2 * 200 / p1, so 50 of 100 gives 100. It is capped at 190, the track less the
  // 10-pixel thumb, which is where both 100 and 400 end up. A range of 0 or less puts the thumb at
  // the start and must not be divided by.
  const Case cases[] = {{100, 0, 0}, {100, 50, 100}, {100, 100, 190}, {100, 400, 190}, {0, 0, 0}, {-5, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p1) + " " + std::to_string(c.p2));
    s->p1 = v->p1 = c.p1;
    s->p2 = v->p2 = c.p2;
    // Wipes the previous case's thumbs, which could otherwise be taken for this one's.
    fill(kJunk);
    MNU_DRAW();
    EXPECT_EQ(at(100 + c.lead, 205), kThumb);
    EXPECT_EQ(at(100 + c.lead + 9, 205), kThumb);
    EXPECT_NE(at(100 + c.lead + 10, 205), kThumb);
    if (c.lead > 0) {
      EXPECT_NE(at(100 + c.lead - 1, 205), kThumb);
    }
    EXPECT_EQ(at(405, 100 + c.lead), kThumb);
    EXPECT_NE(at(405, 100 + c.lead + 10), kThumb);
  }
}

TEST_F(MnuDrawTest, AHiddenOwnerDrawnButtonGetsItsDrawMessageEachFrame) {
  show("M");
  MNU_DRAW();
  MNU_DRAW();
  // After the menu is left the button gets a single 12, and the further draw brings no more 7s.
  MNU_LEAVEMENU();
  MNU_DRAW();
  using Log = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(g_log, (Log{{"G", 7}, {"G", 7}, {"G", 12}}));
}

TEST_F(MnuDrawTest, TheCursorIsSavedAndPutBack) {
  show("Empty");
  BMImage cursor = MNU_FINDIMAGES("Thumb")->picture;
  // The hot spot (2, 2) is taken off the mouse position: a mouse at (52, 62) puts the 10x10
  // picture on (50, 60) to (59, 69).
  MNU_SETCURSOR(&cursor, 2, 2);
  MNU_INITMOUSEBACK();
  input_mouse.reportedX = 52;
  input_mouse.reportedY = 62;
  MNU_DRAW();
  EXPECT_EQ(at(50, 60), kThumb);
  EXPECT_EQ(at(59, 69), kThumb);
  EXPECT_EQ(at(60, 70), kBg);
  input_mouse.reportedX = 302;
  MNU_DRAW();
  EXPECT_EQ(at(50, 60), kBg);  // the saved pixels went back
  EXPECT_EQ(at(300, 60), kThumb);
  // Part of it off the screen.
  input_mouse.reportedX = 636;
  input_mouse.reportedY = 476;
  MNU_DRAW();
  // The picture would cover columns 634 to 643 and rows 474 to 483, so both drawing and saving
  // have to stop at the last column and row.
  EXPECT_EQ(at(639, 479), kThumb);
  input_mouse.reportedX = 10;
  MNU_DRAW();
  EXPECT_EQ(at(639, 479), kBg);
  MNU_FREEMOUSEBACK();
  // The cursor picture is a local of this test, so no pointer to it may remain when the test
  // returns.
  mnu_rt.cursor = nullptr;
}

TEST_F(MnuDrawTest, AHotKeyMarkPastTheTextDrawsSafely) {
  show("M");
  MnuButton* p = MNU_FINDBUTTONS("P");
  MNU_SETBUTTONTEXT(p, "&Go");
  // The index is forced far outside the text, first past its end and then before its start. No
  // pixel is compared; the test passes if both draws return.
  p->hotKeyIndex = 1000;
  MNU_DRAW();
  p->hotKeyIndex = -1000;
  MNU_DRAW();
  SUCCEED();
}

TEST_F(MnuDrawTest, TheClippedLine) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> on, off;
  };
  const Case cases[] = {
      {5, 20, 9, 40, {}, {{5, 20}, {9, 40}, {10, 30}}},                          // both ends left
      {0, 30, 100, 30, {{10, 30}, {50, 30}}, {{9, 30}, {51, 30}}},               // cut at both edges
      {30, 0, 30, 100, {{30, 20}, {30, 60}}, {{30, 19}, {30, 61}}},              // cut at top and bottom
      {20, 30, 20, 30, {}, {{20, 30}}},                                          // ends coincide
      {10, 20, 50, 60, {{10, 20}, {30, 40}, {50, 60}}, {{11, 20}}},              // a diagonal, inclusive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1));
    std::fill(screen_.begin(), screen_.end(), 0);
    // The clip box runs from (10, 20) to (50, 60), and its edge pixels belong to it.
    MNU_DRAWLINE(c.x1, c.y1, c.x2, c.y2, 10, 20, 50, 60, 0xFFFFFF);
    for (auto [x, y] : c.on) EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << "," << y;
    for (auto [x, y] : c.off) EXPECT_EQ(at(x, y), 0u) << x << "," << y;
  }
}

}  // namespace

namespace {

TEST_F(MnuDrawTest, ABackgroundOfAnotherSizeIsRefused) {
  // Drops the menu that SetUp loaded, so that the two small texts below stand alone.
  MNU_FREEALL();
  // Loaded late, when its menu is shown: a fatal box naming it.
  std::string text = crlf("[IMAGES]\nIMAGE = Small, thumb.tga, 0, 1, 0\n[MENUS]\nMENU = Bad, 0, Small, 0, 0, 0, 0, 0\n");
  char error[160];
  // Loading succeeds although thumb.tga is 10x10: with a preload value of 0 the picture is not
  // looked at until MNU_SETMENU needs it.
  ASSERT_EQ(MNU_LOADMNUMEMORY(text.data(), text.size(), error, sizeof error), 1) << error;
  fill(kJunk);
  MNU_SETMENU(MNU_FINDMENUS("Bad"));
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "Fatal Error: br2.mnu: background Small of menu Bad is not 640x480 32-bit");
  EXPECT_EQ(MNU_FINDIMAGES("Small")->picture.pixels, nullptr);
  MNU_DRAW();
  EXPECT_EQ(at(5, 5), kJunk);  // nothing restored from it
  MNU_FREEALL();
  // Preloaded: the file is refused.
  text = crlf("[IMAGES]\nIMAGE = Small, thumb.tga, 0, 1, 1\n[MENUS]\nMENU = Bad, 0, Small, 0, 0, 0, 0, 0\n");
  // The same mistake now surfaces while loading: the call returns 0 and hands the message to the
  // caller's buffer, without the "Fatal Error" wording of the box.
  EXPECT_EQ(MNU_LOADMNUMEMORY(text.data(), text.size(), error, sizeof error), 0);
  EXPECT_STREQ(error, "br2.mnu: background Small of menu Bad is not 640x480 32-bit");
}

}  // namespace

namespace {

TEST_F(MnuDrawTest, ImagePixelsAreFreedAndLoadedAgain) {
  show("M");
  // Lets go of the pixels but keeps the image records, so the pointers that buttons and menus hold
  // to them stay valid for the reload.
  MNU_FREEIMAGEDATA();
  for (int i = 0; i < mnu_lists.imageCount; i++) EXPECT_EQ(mnu_lists.images[i].picture.pixels, nullptr);
  fill(kJunk);
  MNU_RELOADIMAGES();
  for (int i = 0; i < mnu_lists.imageCount; i++) EXPECT_NE(mnu_lists.images[i].picture.pixels, nullptr);
  EXPECT_EQ(at(0, 0), kBg);  // the background went back to the screen
  MNU_DRAW();
  EXPECT_EQ(at(105, 105), kFrames[0]);
}

}  // namespace
