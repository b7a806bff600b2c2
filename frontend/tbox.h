// Word-wrapped text boxes, texts with a mark under one character (hot keys)
// and the teletype box that types a text out with clicks.
#pragma once
#include <cstdint>

struct MnuFont;
struct VFont;

// Lines the layout gives for a box of that width (0 for none, an empty text
// or no font).
int text_CountLines(int width, const char* text, const VFont* font);
// Lays the text out in the box, skips the lines before firstLine and draws
// the rest top-down; the number of lines laid out (skipped ones counted).
// At most 3999 characters are used.
int text_DrawBox(int x, int y, int width, int height, const char* text, const MnuFont* font, uint32_t colour,
                 int firstLine);
constexpr int TEXT_BOX_MAX = 3999;
void text_DrawEditLeft(int x, int y, const char* text, const VFont* font, int index, uint32_t colour);
void text_DrawEditCentred(int x, int y, const char* text, const VFont* font, int index, uint32_t colour);
void text_DrawEditRight(int x, int y, const char* text, const VFont* font, int index, uint32_t colour);

struct TeletypeBox {
  int32_t active;
  char text[1024];
  char shown[1024];
  char* cursor;
  int32_t shownLength;
  int32_t done;
  int32_t x, y, width, height;
  const MnuFont* font;
  int32_t framesPerChar;
  int32_t countdown;
  uint32_t colour;
  int32_t flags;  // bit 0: hidden
};

// Texts longer than 1023 characters are cut.
void tty_Start(const char* text, int x, int y, int width, int height, const MnuFont* font, int framesPerChar,
               uint32_t colour, TeletypeBox* box, int flags);
void tty_Clear(TeletypeBox* box);
void tty_Step(TeletypeBox* box);
int tty_Draw(TeletypeBox* box);
void tty_Click();
