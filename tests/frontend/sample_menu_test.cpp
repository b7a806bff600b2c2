// The sample menus loaded and run through the menu system.
#include <gtest/gtest.h>

#include "frontend/mnu.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/sample_menus.h"

namespace {

class SampleMenuTest : public MenuEnv {};

TEST_F(SampleMenuTest, LoadsEveryNameTheScreensUse) {
  ASSERT_NO_FATAL_FAILURE(openSample());
  ASSERT_EQ(MNU_INITIALIZE(), 1) << (plat_HeadlessBoxCount() ? plat_HeadlessBox(0) : "");
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
  char why[160] = "";
  EXPECT_EQ(mnu_CheckRequired(why, sizeof why), 1) << why;
  EXPECT_EQ(mnu_GetTextMisses(), 0);
  MnuButton* b = MNU_FINDBUTTONS("but_mm_qmb");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->image, nullptr);
  EXPECT_NE(b->image->picture.pixels, nullptr);
  EXPECT_EQ(b->width, 200);
  EXPECT_EQ(b->height, 24);
  EXPECT_STREQ(b->text, "Quick mission");
  EXPECT_EQ(b->hotKey, 'Q');
}

}  // namespace

namespace {

TEST_F(SampleMenuTest, DrawsMainWithItsButtons) {
  ASSERT_NO_FATAL_FAILURE(openSample());
  ASSERT_EQ(MNU_INITIALIZE(), 1);
  MNU_SETMENU(MNU_FINDMENUS("Main"));
  MNU_DRAW();
  const KitMnuButton* q = kit_SampleMnuButton("but_mm_qmb");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(at(q->x + 4, q->y + 3), KIT_BUTTON_FRAME[0]);
}

}  // namespace
