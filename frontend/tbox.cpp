// Word wrap, text boxes, hot-key marks and the teletype box.
#include "frontend/tbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/mnu.h"
#include "gfx2d/vfont.h"

namespace {

// Wraps and draws text within a pixel width, and types text out one character at a time.
// text_CountLines and text_DrawBox take their lines from the same nextLine, so both break a text
// at the same places; the height of "A" sets the line spacing. The three edit routines differ only
// in how they derive the left edge for drawMarked. A teletype box is filled by tty_Start, advanced
// by tty_Step, and drawn by tty_Draw, which passes the part shown so far to text_DrawBox.
int glyphAHeight(const VFont* f) {
  int h = 0;
  VFONT_GETMETRIX(f, "A", nullptr, &h);
  return h;
}

// Lays out the next line from *pos: its text in line, true when a line was
// produced (false at the end of the text).
bool nextLine(const char* text, size_t len, size_t* pos, const VFont* font, int width, std::string* line) {
  size_t p = *pos;
  if (p >= len) return false;
  line->clear();
  // The last space seen on this line, as a length of the line and a place in the text. With
  // characters 10 wide and a width of 50, "abc defg" overflows at "e", goes back to the space,
  // yields "abc" and resumes at "d".
  size_t breakLen = std::string::npos, breakPos = 0;
  int64_t lineWidth = 0;  // the font measures a text as the sum of its characters
  while (p < len) {
    const char c = text[p];
    if (c == '\t') {
      p++;
      continue;
    }
    if (c == '\n') {
      p++;
      break;
    }
    // "\r\n" counts as one line end, as do a lone "\r" and a lone "\n"; two in a row yield an
    // empty line that still counts.
    if (c == '\r') {
      p++;
      if (p < len && text[p] == '\n') p++;
      break;
    }
    if (c == ' ') {
      breakLen = line->size();
      breakPos = p;
    }
    line->push_back(c);
    p++;
    const char one[2] = {c, '\0'};
    lineWidth += VFONT_TEXTWIDTH(font, one);
    if (lineWidth > width) {
      // Without a space to go back to, the word is cut after the character that overflowed.
      // Keeping that character means each call moves forward, even in a width too small for one.
      if (breakLen != std::string::npos) {
        line->resize(breakLen);
        p = breakPos + 1;
      }
      break;
    }
  }
  while (p < len && text[p] == ' ') p++;
  *pos = p;
  return true;
}

void drawMarked(int x, int y, const char* text, const VFont* font, int index, uint32_t colour) {
  FONT_BLITTEXT(font, text, x, y, colour);
  // An index past the end puts the mark after the last character. Index 2 in "Quit" measures "Qu"
  // and so marks the "i".
  const int n = std::clamp(index, 0, int(std::strlen(text)));
  const std::string head(text, size_t(n));
  FONT_BLITTEXT(font, "_", x + VFONT_TEXTWIDTH(font, head.c_str()), y + 1, colour);
}

}  // namespace

int text_CountLines(int width, const char* text, const VFont* font) {
  if (!text || !*text || !font) return 0;
  const size_t len = std::strlen(text);
  size_t pos = 0;
  std::string line;
  int n = 0;
  while (nextLine(text, len, &pos, font, width, &line)) n++;
  return n;
}

// Lines before firstLine are laid out but not drawn. The result counts them too, and it stops at
// the last line that fitted, so it can be less than text_CountLines gives.
int text_DrawBox(int x, int y, int width, int height, const char* text, const MnuFont* mf, uint32_t colour,
                 int firstLine) {
  const VFont* font = mf ? mf->font : nullptr;
  if (!text || !*text || !font) return 0;
  const size_t len = strnlen(text, TEXT_BOX_MAX);
  const int ha = glyphAHeight(font);
  const int64_t lineHeight = int64_t(ha) + 4;
  const int64_t bottom = int64_t(y) + height;
  size_t pos = 0;
  std::string line;
  int count = 0;
  int64_t drawn = 0;
  while (pos < len) {
    const int64_t top = int64_t(y) + drawn * lineHeight;
    // With an "A" 10 high, y 100 and height 40, lines start at 100 and 114; a third at 128 would
    // need to reach 141, past the bottom at 140.
    if (top + ha + 3 > bottom) break;
    if (!nextLine(text, len, &pos, font, width, &line)) break;
    if (count >= firstLine) {
      FONT_BLITTEXT(font, line.c_str(), x, int(top), colour);
      drawn++;
    }
    count++;
  }
  return count;
}

void text_DrawEditLeft(int x, int y, const char* text, const VFont* font, int index, uint32_t colour) {
  if (!text || !*text) return;
  drawMarked(x, y, text, font, index, colour);
}

void text_DrawEditCentred(int x, int y, const char* text, const VFont* font, int index, uint32_t colour) {
  if (!text || !*text) return;
  const int w = VFONT_TEXTWIDTH(font, text);
  drawMarked(x - (w >> 1), y, text, font, index, colour);
}

void text_DrawEditRight(int x, int y, const char* text, const VFont* font, int index, uint32_t colour) {
  if (!text || !*text) return;
  drawMarked(x - VFONT_TEXTWIDTH(font, text), y, text, font, index, colour);
}

void tty_Clear(TeletypeBox* box) {
  if (box) std::memset(static_cast<void*>(box), 0, sizeof *box);
}

// Clears the box before anything else, so a null text leaves it inactive and tty_Step and tty_Draw
// pass it by.
void tty_Start(const char* text, int x, int y, int width, int height, const MnuFont* font, int framesPerChar,
               uint32_t colour, TeletypeBox* box, int flags) {
  if (!box) return;
  tty_Clear(box);
  box->cursor = box->shown;
  if (!text) return;
  box->active = 1;
  const size_t n = strnlen(text, sizeof box->text - 1);  // longer texts are cut
  std::memcpy(box->text, text, n);
  box->text[n] = '\0';
  box->x = x;
  box->y = y;
  box->width = width;
  box->height = height;
  box->font = font;
  box->framesPerChar = framesPerChar;
  box->countdown = framesPerChar;
  box->colour = colour;
  box->flags = flags;
}

void tty_Step(TeletypeBox* box) {
  if (!box || !box->active || box->done) return;
  // Tests the value before the decrement: with framesPerChar 3 every third call shows a character,
  // with 1 or less every call does.
  const int32_t was = box->countdown--;
  if (was > 1) return;
  box->countdown = box->framesPerChar;
  const int32_t len = int32_t(std::strlen(box->text));
  box->shownLength++;
  // Done is set one step after the last character appeared, when the length would pass the end.
  if (box->shownLength > len) {
    box->shownLength = len;
    box->done = 1;
  }
  if (box->shownLength >= 1022) {
    box->shownLength = 1022;
    box->done = 1;
  }
  std::memcpy(box->shown, box->text, size_t(box->shownLength));
  box->shown[box->shownLength] = '\0';
  box->cursor = box->shown + box->shownLength;
}

// Clicks on each draw until the text is done, even when bit 0 of flags suppresses the drawing.
// Returns 1 only if the text was handed on to be drawn.
int tty_Draw(TeletypeBox* box) {
  if (!box || !box->active) return 0;
  if (!box->done) tty_Click();
  if (box->flags & 1) return 0;
  const uint32_t colour = box->font && box->font->normal ? box->font->normal->colour : 0;
  text_DrawBox(box->x, box->y, box->width, box->height, box->shown, box->font, colour, 0);
  return 1;
}

void tty_Click() {
  char name[16];
  // Picks one of nine sounds: a random 13 gives 13 % 9 + 1 = 5, so "TTY_CLK5".
  std::snprintf(name, sizeof name, "TTY_CLK%d", vfont_Rand() % 9 + 1);
  MNU_PLAYSOUND(MNU_FINDSOUND(name), 0);
}
