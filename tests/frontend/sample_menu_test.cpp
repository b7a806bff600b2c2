// The sample menus loaded and run through the menu system.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/mnu.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/sample_menus.h"

namespace {

// Runs the kit's sample menus through whole starts and shutdowns, from files to drawn pixels. A
// test calls openSample() to set up the sample, then MNU_INITIALIZE, selects a menu and looks at
// buttons, pixels or heap counts. openSample() sits in ASSERT_NO_FATAL_FAILURE because a fatal
// check inside a helper leaves only the helper, and the test would otherwise run on.
class SampleMenuTest : public MenuEnv {};

TEST_F(SampleMenuTest, LoadsEveryNameTheScreensUse) {
  ASSERT_NO_FATAL_FAILURE(openSample());
  // A failed start may have put up a message box; its text is printed when there is one.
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
  // A point just inside the button's top left corner has to show the first frame's colour exactly.
  EXPECT_EQ(at(q->x + 4, q->y + 3), KIT_BUTTON_FRAME[0]);
}

}  // namespace

namespace {

struct HeapState {
  uint32_t blocks, used, gaps, sysBlocks, sysUsed, live;
  // The defaulted comparison covers all the fields, so a field added above joins the check by
  // itself.
  bool operator==(const HeapState&) const = default;
};

HeapState heaps() {
  HeapState h{};
  mem_GetStats(&h.blocks, &h.used, &h.gaps);
  uint32_t sysGaps = 0;
  mem_GetSysMemStats(&h.sysBlocks, &h.sysUsed, &sysGaps);
  h.live = VMM_GETSTATS().livePointers;
  return h;
}

TEST_F(SampleMenuTest, TenStartsAndShutdownsLeaveTheHeapsAsTheFirst) {
  ASSERT_NO_FATAL_FAILURE(openSample());
  ASSERT_EQ(MNU_INITIALIZE(), 1);
  EXPECT_EQ(MNU_INITIALIZE(), 0);  // already started: nothing changes
  MNU_SETMENU(MNU_FINDMENUS("Main"));
  MNU_DRAW();
  ASSERT_EQ(MNU_SHUTDOWN(), 1);
  EXPECT_EQ(MNU_SHUTDOWN(), 0);
  // The baseline is taken after one full round, so whatever the first start keeps for good is not
  // counted as growth.
  const HeapState first = heaps();
  for (int i = 0; i < 9; i++) {
    ASSERT_EQ(MNU_INITIALIZE(), 1);
    // Switches between two menus, so the rounds are not all alike.
    MNU_SETMENU(MNU_FINDMENUS(i % 2 ? "Campaign" : "Main"));
    MNU_DRAW();
    ASSERT_EQ(MNU_SHUTDOWN(), 1);
  }
  EXPECT_TRUE(heaps() == first);
  EXPECT_EQ(input_mouse.handler, nullptr);
}

TEST_F(SampleMenuTest, EverySampleMenuShowsItsSignature) {
  ASSERT_NO_FATAL_FAILURE(openSample());
  ASSERT_EQ(MNU_INITIALIZE(), 1);
  for (const char* name : {"ChooseSoldier", "Main", "Campaign", "QuickMission", "MissionBriefing", "ChangeGear",
                           "TeamGear"}) {
    SCOPED_TRACE(name);
    MnuMenu* m = MNU_FINDMENUS(name);
    ASSERT_NE(m, nullptr);
    MNU_SETMENU(m);
    ASSERT_TRUE(mnu_BackgroundFits(m->background));
    const uint32_t want = kit_MenuSignature(name), got = at(KIT_MENU_SIG_X + 12, KIT_MENU_SIG_Y + 12);
    // Compares the three low bytes one by one and allows a difference of 6 in each; the top byte
    // is ignored.
    for (int s = 0; s < 24; s += 8) EXPECT_LE(std::abs(int((want >> s) & 0xFF) - int((got >> s) & 0xFF)), 6);
  }
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
}

}  // namespace
