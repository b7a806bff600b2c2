// The small services of the start-up: the template expander, the program-error
// boxes, the box in a window and the intensity curves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx2d/color.h"
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "shell/text.h"
#include "shell/vid.h"
#include "tests/shell/shell_env.h"

namespace {

// A marker is a '$' followed by a capital A, B or C, replaced by the text of that letter.
TEST(TextExpand, Markers) {
  struct Case {
    const char* tmpl;
    const char *a, *b, *c;
    const char* out;
  };
  // In "$$A" the first '$' is followed by no letter and stays, while the second begins a marker,
  // so "Z" gives "$Z". A marker may appear repeatedly and in any order.
  const Case cases[] = {
      {"$A killed $B", "Ann", "Bob", nullptr, "Ann killed Bob"},
      {"$A killed $B with $C", "Ann", nullptr, "a knife", "Ann killed  with a knife"},  // NULL drops the marker
      {"$C$B$A", "1", "2", "3", "321"},
      {"$A and $A", "x", nullptr, nullptr, "x and x"},
      {"cost $5, $a, $$A, $", "Z", nullptr, nullptr, "cost $5, $a, $Z, $"},  // other '$' as they are
      {"", "x", "y", "z", ""},
      {"$A", "$B", "never", nullptr, "$B"},  // inserted texts are not expanded again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    char out[64];
    EXPECT_EQ(text_ExpandTemplate(out, sizeof out, c.tmpl, c.a, c.b, c.c), out);
    EXPECT_STREQ(out, c.out);
  }
}

TEST(TextExpand, OutputIsCutToTheBuffer) {
  const std::string longName(500, 'n');
  char out[16];
  std::memset(out, 'X', sizeof out);
  text_ExpandTemplate(out, sizeof out, "$A joined the game", longName.c_str(), nullptr, nullptr);
  EXPECT_EQ(std::string(out), std::string(15, 'n'));
  // The full text "Player ab joined" has 16 characters; the buffer holds 15 and the terminator, so
  // the final 'd' is lost. The cut can thus fall in the template's own text as well as in an
  // inserted name.
  text_ExpandTemplate(out, sizeof out, "Player $A joined", "ab", nullptr, nullptr);
  EXPECT_STREQ(out, "Player ab joine");
  char one[1] = {'X'};
  // A buffer of one byte has room for the terminator alone. With size 0 not even that is written,
  // and the byte stays as it was.
  text_ExpandTemplate(one, sizeof one, "$A", "abc", nullptr, nullptr);
  EXPECT_EQ(one[0], 0);
  char untouched = 'X';
  text_ExpandTemplate(&untouched, 0, "$A", "abc", nullptr, nullptr);
  EXPECT_EQ(untouched, 'X');
}

TEST(ColorCurves, IntensityCurves) {
  // This fills the working arrays and so has to come before their contents are read.
  app_InitColorCurves();
  const uint8_t* up = app_GammaUp();
  const uint8_t* down = app_GammaDown();
  // Values and sums from /usr/bin/python3: round(255 * (i / 255) ** 1.25)
  // and round(255 * (i / 255) ** 0.8).
  struct Case {
    int i, up, down;
  };
  // Despite its name, the up curve lowers the middle values, 128 to 108, and the down curve raises
  // them to 147. Both keep 0 and 255 fixed.
  const Case cases[] = {{0, 0, 0},     {1, 0, 3},       {2, 1, 5},       {10, 4, 19},    {64, 45, 84},
                        {128, 108, 147}, {200, 188, 210}, {254, 254, 254}, {255, 255, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(up[c.i], c.up) << c.i;
    EXPECT_EQ(down[c.i], c.down) << c.i;
  }
  // The sums cover all 256 entries, so a wrong value between the sampled ones shows up too.
  int sumUp = 0, sumDown = 0;
  for (int i = 0; i < 256; ++i) {
    sumUp += up[i];
    sumDown += down[i];
  }
  EXPECT_EQ(sumUp, 29023);
  EXPECT_EQ(sumDown, 36257);
  // The colour module reads the start-up's working arrays, which match its
  // own static tables.
  EXPECT_EQ(color_GammaUp(), up);
  // This compares addresses, not contents: the colour module must hand out the very same array.
  // The contents are compared with the static tables below.
  EXPECT_EQ(color_GammaDown(), down);
  EXPECT_EQ(std::memcmp(up, color_gammaUpStatic, 256), 0);
  EXPECT_EQ(std::memcmp(down, color_gammaDownStatic, 256), 0);
}

class AppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper would end only the helper; the wrapper stops SetUp as
    // well, before a window is created on a platform that did not start.
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    app_ResetForTests();
    ASSERT_EQ(sys_CreateWindow(), 1);
    sys_InitState();
    vid_Init();
    vid_SetDepth(32);
  }
  void TearDown() override {
    // The video layer is shut down before the window state beneath it is reset, the reverse of the
    // order in SetUp.
    vid_Shutdown();
    sys_ResetForTests();
    app_ResetForTests();
  }
};

TEST_F(AppServicesTest, FatalMessageShowsItsBoxShutsDownAndEndsWithOne) {
  // The third argument asks for a window, so false starts in full screen. The message must leave
  // that mode, and the picture returns to 640 wide.
  ASSERT_EQ(vid_SetMode(800, 600, false), 0);
  app_FatalMessage("The terrain could not be loaded.");
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "Program Error: The terrain could not be loaded.");
  EXPECT_EQ(app_gameEnded, 1);
  EXPECT_EQ(app_ShutdownDone(), 1);
  EXPECT_FALSE(plat_IsFullscreen());
  EXPECT_EQ(vid_state.pictureWidth, 640);
  // The quit that ends the program carries exit code 1, and the pump keeps it.
  sys_PumpMessages();
  // The start value differs from any code expected here, so a quit that leaves it unset is
  // noticed.
  int code = -5;
  ASSERT_TRUE(sys_QuitSeen(&code));
  EXPECT_EQ(code, 1);
}

TEST_F(AppServicesTest, CrashHookBox) {
  app_SysdumpSavedBox();
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "Program Error: SYSDUMP.TXT saved");
}

TEST_F(AppServicesTest, WindowedBoxReturnsToTheDisplayItInterrupted) {
  struct Case {
    bool fullScreen;
    int w, h;
  };
  const Case cases[] = {{true, 800, 600}, {false, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullScreen);
    // The rows share one platform, so the boxes are cleared for the count of 1 to hold in each.
    plat_HeadlessClearBoxes();
    ASSERT_EQ(vid_SetMode(c.w, c.h, !c.fullScreen), 0);
    // The box needs a window, so a full-screen display is left for it and entered again afterwards
    // at its old size. The second row starts in a window and must not end up in full screen.
    app_MessageBoxWindowed("Mission", "The mission file is damaged.");
    ASSERT_EQ(plat_HeadlessBoxCount(), 1);
    EXPECT_STREQ(plat_HeadlessBox(0), "Mission: The mission file is damaged.");
    EXPECT_EQ(plat_IsFullscreen(), c.fullScreen);
    EXPECT_EQ(vid_state.pictureWidth, c.w);
    EXPECT_EQ(vid_state.pictureHeight, c.h);
  }
}

}  // namespace
