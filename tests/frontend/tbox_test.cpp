// Word wrap, text boxes, marked texts and the teletype box.
#include "frontend/tbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/math.h"
#include "frontend/mnu.h"
#include "gfx2d/vfont.h"
#include "tests/frontend/frontend_env.h"
#include "tools/kit/kitio.h"

namespace {

std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class TboxTest : public MenuEnv {
 protected:
  void SetUp() override {
    MenuEnv::SetUp();
    ASSERT_TRUE(kit_WriteBytes("font.pcx", kit_SampleMenuFontFile()));
    std::string text = "[ARGBS]\nARGB = N, 255, 255, 255, 255\n[FONTS]\nFONT = F1, font.pcx, N, 0, N, 0, N, 0\n[SOUNDS]\n";
    for (int i = 1; i <= 9; i++) text += "SOUND = TTY_CLK" + std::to_string(i) + ", clk" + std::to_string(i) + ".wav, 0, 90\n";
    text = crlf(text);
    char error[160];
    ASSERT_EQ(MNU_LOADMNUMEMORY(text.data(), text.size(), error, sizeof error), 1) << error;
    font_ = MNU_FINDFONT("F1");
    ASSERT_NE(font_, nullptr);
    ASSERT_NE(font_->font, nullptr);
    VFONT_GETMETRIX(font_->font, "A", &letter_, &ha_);
  }
  int w(const char* s) const { return VFONT_TEXTWIDTH(font_->font, s); }
  // Columns of ink in the rows [y0, y1).
  int inkWidth(int y0, int y1) const {
    int right = -1;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < 640; x++)
        if (at(x, y) && x > right) right = x;
    return right + 1;
  }
  const MnuFont* font_ = nullptr;
  int letter_ = 0, ha_ = 0;
};

TEST_F(TboxTest, Layout) {
  ASSERT_EQ(w("AB"), 2 * letter_);
  struct Case {
    const char* text;
    int width;
    int lines;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ", 2 * letter_ + 4, 4},  // no blank: three letters a line, one more than fits
      {"AB\n\nCD", 400, 3},                 // two line feeds: an empty line
      {"AB\r\nCD", 400, 2},
      {"AB\rCD", 400, 2},
      {"AB\n", 400, 1},
      {"A\tB", 400, 1},
      {"AB CD EF", w("AB CD"), 2},          // breaks at the blank
      {"AB    CD", w("AB"), 2},             // blanks at a line start are skipped
      {"", 400, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(text_CountLines(c.width, c.text, font_->font), c.lines) << c.text;
  EXPECT_EQ(text_CountLines(100, nullptr, font_->font), 0);
  EXPECT_EQ(text_CountLines(100, "AB", nullptr), 0);
}

TEST_F(TboxTest, ALongWordSpillsByOneCharacter) {
  text_DrawBox(0, 0, 2 * letter_ + 4, 200, "ABCDEFGHIJ", font_, 0xFFFFFF, 0);
  const int lh = ha_ + 4;
  // Each full line holds three letters, one past the box's right edge.
  EXPECT_GE(inkWidth(0, lh), 2 * letter_ + 4);
  EXPECT_LE(inkWidth(0, lh), 3 * letter_);
  EXPECT_LE(inkWidth(3 * lh, 4 * lh), letter_);  // "J"
}

TEST_F(TboxTest, FirstLineSkipsLinesAndCountsThem) {
  EXPECT_EQ(text_DrawBox(0, 100, 600, 300, "A\nB\nCCCCCCCC\nD", font_, 0xFFFFFF, 2), 4);
  EXPECT_GE(inkWidth(100, 100 + ha_ + 4), 7 * letter_);  // the third line at the top
  EXPECT_EQ(inkWidth(0, 96), 0);  // the font draws from 3 rows above its y
}

TEST_F(TboxTest, TheBoxBottomStopsTheLayout) {
  const int lh = ha_ + 4;
  for (int first : {0, 2}) EXPECT_EQ(text_DrawBox(0, 0, 600, ha_ + 2, "A\nB\nC\nD", font_, 0xFFFFFF, first), 0);
  EXPECT_EQ(inkWidth(0, 480), 0);
  EXPECT_EQ(text_DrawBox(0, 0, 600, 2 * lh + ha_ + 3, "A\nB\nC\nD", font_, 0xFFFFFF, 0), 3);
  EXPECT_EQ(text_DrawBox(0, 0, 600, 2 * lh + ha_ + 2, "A\nB\nC\nD", font_, 0xFFFFFF, 0), 2);
}

TEST_F(TboxTest, TheMarkSitsUnderItsCharacter) {
  text_DrawEditLeft(100, 100, "AB", font_->font, 1, 0xFFFFFF);
  // The underscore lies one row lower than the letters, from the B's column.
  int markLeft = 640;
  for (int x = 0; x < 640; x++)
    if (at(x, 100 + ha_) && x < markLeft) markLeft = x;
  EXPECT_GE(markLeft, 100 + letter_);
  std::fill(screen_.begin(), screen_.end(), 0);
  text_DrawEditRight(300, 100, "AB", font_->font, 0, 0xFFFFFF);
  EXPECT_LE(inkWidth(90, 120), 300);
  text_DrawEditCentred(300, 100, "", font_->font, 0, 0xFFFFFF);  // nothing for an empty text
}

TEST_F(TboxTest, TeletypeRates) {
  TeletypeBox box;
  for (int rate : {1, 3}) {
    tty_Start("HELLO", 0, 0, 600, 100, font_, rate, 0xFFFFFF, &box, 0);
    int frames = 0;
    while (!box.done && frames < 100) {
      tty_Step(&box);
      frames++;
      if (frames % rate == 0) {
        EXPECT_EQ(box.shownLength, std::min(frames / rate, 5)) << rate;
      }
    }
    EXPECT_EQ(frames, 6 * rate);  // one step past the whole text marks it done
    EXPECT_STREQ(box.shown, "HELLO");
  }
}

TEST_F(TboxTest, TeletypeClicksOnEveryDrawnFrameUntilDone) {
  TeletypeBox box;
  const uint32_t seed = math_GetSeed();
  tty_Start("ABC", 0, 0, 600, 100, font_, 1, 0, &box, 0);
  int drawn = 0;
  for (int i = 0; i < 10; i++) {
    tty_Step(&box);
    drawn += tty_Draw(&box);
  }
  EXPECT_EQ(drawn, 10);
  EXPECT_EQ(vsnd_StandinRecord().played.size(), 3u);  // frames 1-3; the fourth step finished it
  for (const std::string& f : vsnd_StandinRecord().played) EXPECT_EQ(f.rfind("clk", 0), 0u) << f;
  EXPECT_EQ(math_GetSeed(), seed);
  // Hidden: typing and clicking go on, nothing is drawn.
  tty_Start("ABC", 0, 0, 600, 100, font_, 1, 0, &box, 1);
  tty_Step(&box);
  EXPECT_EQ(tty_Draw(&box), 0);
  EXPECT_EQ(vsnd_StandinRecord().played.size(), 4u);
}

TEST_F(TboxTest, LongTextsAreCut) {
  TeletypeBox box;
  const std::string text(2000, 'A');
  tty_Start(text.c_str(), 0, 0, 600, 100, font_, 1, 0, &box, 0);
  EXPECT_EQ(std::strlen(box.text), 1023u);
  int frames = 0;
  while (!box.done && frames < 5000) {
    tty_Step(&box);
    frames++;
  }
  EXPECT_EQ(box.shownLength, 1022);
  EXPECT_EQ(frames, 1022);
  tty_Start(nullptr, 0, 0, 0, 0, font_, 1, 0, &box, 0);
  EXPECT_EQ(box.active, 0);
  tty_Step(&box);
  EXPECT_EQ(tty_Draw(&box), 0);
}

}  // namespace
