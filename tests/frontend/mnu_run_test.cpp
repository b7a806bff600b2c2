// The menu runtime against a recording callback: phases, push buttons,
// keys, auto-repeat, sliders and the text edit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/mnu.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/kitio.h"
#include "tools/kit/tga.h"

namespace {

// Drives the running menu with made-up mouse, key and clock input and checks what the buttons are
// told. SetUp loads one menu of five buttons, replaces their callbacks with record() and skips the
// entering phase; record() appends a name and message number to this log, and messages() reads it
// back for one button. Mouse events act at once, while typed keys wait until MNU_UPDATE takes
// them, so key tests call it before they look. The log outlives a test, which is why SetUp empties
// it.
std::vector<std::pair<std::string, int32_t>> g_log;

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

class MnuRunTest : public MenuEnv {
 protected:
  void SetUp() override {
    MenuEnv::SetUp();
    KitTga thumb;
    thumb.width = thumb.height = 16;
    thumb.pixels.assign(256, 0xFFFFFFFF);
    ASSERT_TRUE(kit_WriteBytes("thumb.tga", kit_EncodeTga(thumb)));
    const std::string text = crlf(
        "[SOUNDS]\nSOUND = btn_slct, slct.wav, 0, 200\nSOUND = btn_roll, roll.wav, 0, 100\n"
        "[IMAGES]\nIMAGE = Thumb, thumb.tga, A, 1, 1\n"
        "[MENUS]\nMENU = M, 0, NULL, 0, 0, 0, 0, 0\n"
        "[APS]\nAP = Zero, 0, 0\n"
        "[BUTTONS]\n"
        "BUTTON = P, M, Zero, 1, 0, NULL, NULL, 100, 100, F1, NULL, 50, 20, 0, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = Q, M, Zero, 1, 0, NULL, NULL, 100, 200, F1, NULL, 50, 20, 0, 1, 65, 0, 0, 0, 0\n"
        "BUTTON = R, M, Zero, 1, I, NULL, NULL, 300, 100, F1, NULL, 50, 20, 0, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = S, M, Zero, 2, 0, NULL, NULL, 100, 300, F1, NULL, 100, 50, 200, 1, 0, 0, 0, 0, 0\n"
        "BUTTON = T, M, Zero, 2, 0, NULL, NULL, 100, 400, F1, Thumb, 100, 50, 200, 1, 0, 0, 0, 0, 0\n");
    char error[160];
    ASSERT_EQ(MNU_LOADMNUMEMORY(text.data(), text.size(), error, sizeof error), 1) << error;
    // The file gives NULL as callback for all five, so the recorder is attached here, after the
    // load.
    for (int i = 0; i < mnu_lists.buttonCount; i++) mnu_lists.buttons[i].callback = record;
    mnu_rt.sndSlct = MNU_FINDSOUND("btn_slct");
    mnu_rt.sndRoll = MNU_FINDSOUND("btn_roll");
    MNU_SETMENU(MNU_FINDMENUS("M"));
    // MNU_SETMENU starts the entering phase, in which input is ignored. Setting the stage by hand
    // spares the tests those frames; the log is emptied last so that only the test's own messages
    // count.
    mnu_rt.stage = MNU_ACTIVE;
    g_log.clear();
  }
  MnuButton* button(const char* name) { return MNU_FINDBUTTONS(name); }
  // The event carries no position, so the reported pointer has to be in place before
  // MNU_MOUSEEVENT runs.
  void mouse(uint32_t event, int x, int y) {
    input_mouse.reportedX = x;
    input_mouse.reportedY = y;
    MNU_MOUSEEVENT(event);
  }
  // ch 0 sends the key without a character. Nothing reacts until the next MNU_UPDATE.
  void key(uint32_t vk, uint32_t ch) {
    input_KeyDown(vk, 0);
    if (ch) input_OnChar(ch);
    input_KeyUp(vk, 0);
  }
  // Keeps the order of arrival, so a test can compare a whole sequence.
  std::vector<int32_t> messages(const char* name) const {
    std::vector<int32_t> out;
    for (const auto& [n, m] : g_log)
      if (n == name) out.push_back(m);
    return out;
  }
};

using Msgs = std::vector<int32_t>;

TEST_F(MnuRunTest, EnterAndLeavePhasesLastTwelveFrames) {
  MNU_SETMENU(MNU_FINDMENUS("M"));
  // The first twelve updates report the phase and the thirteenth reports the next stage; leaving
  // counts the same way.
  for (int i = 0; i < 12; i++) ASSERT_EQ(MNU_UPDATE(), MNU_ENTERING) << i;
  EXPECT_EQ(MNU_UPDATE(), MNU_ACTIVE);
  EXPECT_EQ(MNU_LEAVEMENU(), 1);
  for (int i = 0; i < 12; i++) ASSERT_EQ(MNU_UPDATE(), MNU_LEAVING) << i;
  EXPECT_EQ(MNU_UPDATE(), MNU_LEFT);
  // Without a current menu the update has nothing to run and reports MNU_LEFT.
  mnu_rt.current = nullptr;
  EXPECT_EQ(MNU_UPDATE(), MNU_LEFT);
}

TEST_F(MnuRunTest, ClickAndReleaseOnAPushButton) {
  mouse(MOUSEEV_MOVE, 110, 105);
  mouse(MOUSEEV_LDOWN, 110, 105);
  EXPECT_EQ(button("P")->state, MNU_PRESSED);
  mouse(MOUSEEV_LUP, 110, 105);
  // The pointer is still over P after the release, so the button goes back to hover and a second 1
  // ends the sequence. When the pointer leaves while pressed, as in the next test, that last 1 is
  // missing.
  EXPECT_EQ(messages("P"), (Msgs{1, 3, 4, 1}));
  EXPECT_EQ(button("P")->state, MNU_HOVER);
  EXPECT_EQ(vsnd_StandinRecord().played, (std::vector<std::string>{"roll.wav", "slct.wav"}));
}

TEST_F(MnuRunTest, LeavingAPressedButtonClicksIt) {
  mouse(MOUSEEV_MOVE, 110, 105);
  mouse(MOUSEEV_LDOWN, 110, 105);
  mouse(MOUSEEV_MOVE, 20, 20);
  EXPECT_EQ(messages("P"), (Msgs{1, 3, 4}));
  EXPECT_EQ(button("P")->state, MNU_NORMAL);
  // The release outside comes after the click has been dealt with, so it must add no message.
  mouse(MOUSEEV_LUP, 20, 20);
  EXPECT_EQ(messages("P"), (Msgs{1, 3, 4}));
}

TEST_F(MnuRunTest, TheHitTestTakesTextlessHeightsTimesOnePointSix) {
  // Height 20 without an image or owner draw tests as 32.
  EXPECT_EQ(MNU_HITTEST(mnu_rt.current, 100, 131), button("P"));
  EXPECT_EQ(MNU_HITTEST(mnu_rt.current, 100, 132), nullptr);
  EXPECT_EQ(MNU_HITTEST(mnu_rt.current, 150, 110), nullptr);  // right edge excluded
  // With this flag the button is passed over even at a point that would otherwise hit.
  button("P")->flags |= MNUF_J;
  EXPECT_EQ(MNU_HITTEST(mnu_rt.current, 100, 110), nullptr);
}

TEST_F(MnuRunTest, HeldAutoRepeatButtonClicksEvery250ms) {
  mouse(MOUSEEV_MOVE, 310, 105);
  mouse(MOUSEEV_LDOWN, 310, 105);
  g_log.clear();
  // The clock stands at 200, 251, 351, 502 and 753 ms after the steps. A click is due once 250 ms
  // have gone by since the press or the last click, which gives 0, 1, 1, 2 and 3.
  const int steps[] = {200, 51, 100, 151, 251};
  const size_t clicksAfter[] = {0, 1, 1, 2, 3};
  for (int i = 0; i < 5; i++) {
    plat_HeadlessAdvance(uint32_t(steps[i]));
    MNU_UPDATE();
    size_t clicks = 0;
    for (int32_t m : messages("R")) clicks += m == MNUMSG_CLICK;
    EXPECT_EQ(clicks, clicksAfter[i]) << i;
  }
  EXPECT_EQ(button("R")->state, MNU_PRESSED);
}

TEST_F(MnuRunTest, AKeyCodeWinsOverAHotKey) {
  // Now 65, 'A', matches both P's hot key and Q's key code; only Q may answer.
  MNU_SETBUTTONTEXT(button("P"), "&All");
  key(65, 'a');
  MNU_UPDATE();
  EXPECT_EQ(messages("Q"), (Msgs{3, 4}));
  EXPECT_TRUE(messages("P").empty());
  EXPECT_EQ(button("Q")->flash, 3);
  // The key is typed before P gets its new text. It still triggers P, since keys are matched
  // against the buttons in MNU_UPDATE and not when they arrive.
  key('B', 'b');
  MNU_SETBUTTONTEXT(button("P"), "&Back");
  MNU_UPDATE();
  EXPECT_EQ(messages("P"), (Msgs{3, 4}));
  // A disabled button is not triggered.
  button("Q")->state = MNU_DISABLED;
  key(65, 'a');
  MNU_UPDATE();
  EXPECT_EQ(messages("Q"), (Msgs{3, 4}));
}

TEST_F(MnuRunTest, TypingDuringTheEnterFramesIsDiscarded) {
  MNU_SETMENU(MNU_FINDMENUS("M"));
  key(65, 'a');
  EXPECT_EQ(MNU_UPDATE(), MNU_ENTERING);
  EXPECT_EQ(input_KeyCount(), 0);
  // With the update above these make fourteen, enough to pass the twelve entering frames and run
  // while active. A key that had been kept would reach Q here.
  for (int i = 0; i < 13; i++) MNU_UPDATE();
  EXPECT_TRUE(messages("Q").empty());
}

TEST_F(MnuRunTest, DigitsOnlyEdit) {
  MNU_STARTEDIT(button("P"), 3, 1, 1);
  // 'a' is no digit and is dropped; 1, 2 and 3 fill the maximum of 3, so 4 is dropped as well.
  // Taking 32 from a small letter gives its upper-case key code.
  for (char c : std::string("1a234")) key(uint32_t(c >= 'a' ? c - 32 : c), uint32_t(c));
  key(13, 13);
  MNU_UPDATE();
  EXPECT_STREQ(button("P")->text, "123");
  // Enter ends the edit with message 8; Escape in the next test gives 9 instead.
  EXPECT_EQ(messages("P"), (Msgs{8}));
  EXPECT_EQ(mnu_rt.edit, nullptr);
}

TEST_F(MnuRunTest, EditTakesPrintableCharactersAndCancelRestores) {
  MNU_SETBUTTONTEXT(button("P"), "Old");
  MNU_STARTEDIT(button("P"), 10, 0, 0);
  key(9, 9);            // Tab arrives as a character
  key('A', 1);          // so does Ctrl+A
  key('X', 'x');
  key(8, 8);            // backspace
  key('Y', 'y');
  MNU_UPDATE();
  // "Old" plus x, less the backspace, plus y is four characters. Tab and character 1 are below the
  // printable range and add nothing.
  EXPECT_EQ(mnu_rt.editLength, 4);
  EXPECT_EQ(std::string(button("P")->text).substr(0, 4), "Oldy");
  key(27, 27);
  MNU_UPDATE();
  EXPECT_STREQ(button("P")->text, "Old");
  EXPECT_EQ(messages("P"), (Msgs{9}));
}

TEST_F(MnuRunTest, ALongStartingTextIsCutToTheEditMaximum) {
  const std::string longName(40, 'n');
  MNU_SETBUTTONTEXT(button("P"), longName.c_str());
  MNU_STARTEDIT(button("P"), 15, 0, 0);
  // The cut happens when the edit starts, before a key is typed, and accepting keeps the 15
  // characters.
  EXPECT_EQ(mnu_rt.editLength, 15);
  EXPECT_EQ(std::strlen(button("P")->text), 15u);
  MNU_EDITACCEPT();
  EXPECT_EQ(std::strlen(button("P")->text), 15u);
}

TEST_F(MnuRunTest, ClickingTheTrackStepsByThePage) {
  MnuButton* s = button("S");
  // Far right of the value: up by 5 (x2 is 0) per click.
  for (int i = 0; i < 5; i++) {
    mouse(MOUSEEV_LDOWN, 100 + 190, 305);
    mouse(MOUSEEV_LUP, 100 + 190, 305);
  }
  // Five clicks of 5 take the value from 50 to 75, whose place on the track is 100 + 150 = 250,
  // still left of the clicks at 290.
  EXPECT_EQ(s->p2, 75);
  // Never past p1 or 0, with a page step of 7 too.
  bool top = false, bottom = false;
  for (int i = 0; i < 20; i++) {
    mouse(MOUSEEV_LDOWN, 100 + 199, 305);
    mouse(MOUSEEV_LUP, 100 + 199, 305);
    ASSERT_LE(s->p2, 100);
    // Only remembers that the end was reached: a later click may step the value back, so its final
    // position is not checked.
    top |= s->p2 == 100;
  }
  s->x2 = 7;
  // From 100, fourteen steps of 7 lead to 2, and the next would give -5 but has to stop at 0.
  for (int i = 0; i < 30; i++) {
    mouse(MOUSEEV_LDOWN, 100 + 2, 305);
    mouse(MOUSEEV_LUP, 100 + 2, 305);
    ASSERT_GE(s->p2, 0);
    bottom |= s->p2 == 0;
  }
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
  mouse(MOUSEEV_LDOWN, 99, 305);  // before the start: 0
  EXPECT_EQ(s->p2, 0);
  int tens = 0;
  for (int32_t m : messages("S")) tens += m == MNUMSG_SLIDER;
  // The presses add up to 5 + 20 + 30 + 1 = 56, so more than 50 slider messages are expected.
  EXPECT_GT(tens, 50);
}

TEST_F(MnuRunTest, DraggingTheThumbFollowsThePointer) {
  MnuButton* t = button("T");
  // The thumb sits at 50 (of 100) over 200 pixels: 100 + 100; half is 8.
  mouse(MOUSEEV_LDOWN, 100 + 8 + 100, 405);
  EXPECT_EQ(mnu_rt.dragged, t);
  // 258 - 8 - 100 = 150 of 200 pixels, so 75 of 100. While the button is held the slider follows
  // even far outside its track, and the value stops at 100 and 0.
  mouse(MOUSEEV_MOVE, 100 + 8 + 150, 405);
  EXPECT_EQ(t->p2, 75);
  mouse(MOUSEEV_MOVE, 700, 405);
  EXPECT_EQ(t->p2, 100);
  mouse(MOUSEEV_MOVE, 0, 0);
  EXPECT_EQ(t->p2, 0);
  mouse(MOUSEEV_LUP, 0, 0);
  EXPECT_EQ(mnu_rt.dragged, nullptr);
}

TEST_F(MnuRunTest, APointerJustPastTheTrackStartLeavesTheValue) {
  // pointer - half - start wraps as an unsigned number: far beyond 10000.
  MnuButton* t = button("T");
  // 103 - 8 - 100 is -5 before the wrap. The slider still sends its message, but the value stays
  // at 50 and no drag begins.
  mouse(MOUSEEV_LDOWN, 100 + 3, 405);
  EXPECT_EQ(t->p2, 50);
  EXPECT_EQ(mnu_rt.dragged, nullptr);
  EXPECT_EQ(messages("T"), (Msgs{10}));
}

TEST_F(MnuRunTest, NothingHappensWhileEnteringOrLeaving) {
  // The stage is set by hand and MNU_UPDATE is not called, so it cannot move on between the
  // events.
  mnu_rt.stage = MNU_ENTERING;
  mouse(MOUSEEV_MOVE, 110, 105);
  mnu_rt.stage = MNU_LEAVING;
  mouse(MOUSEEV_LDOWN, 110, 105);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(button("P")->state, MNU_NORMAL);
}

}  // namespace
