// Drawing helpers the menu screens share: the colour of a button's state,
// the list rows and the brief boxes.
#pragma once
#include <cstdint>

struct MnuButton;

// The button font's colour for its state (hover, disabled or normal).
uint32_t fe_StateColour(const MnuButton* b);
// A list row: its four-frame picture (frame 2 when selected, else state - 1,
// only for a colour-keyed image), then its text word-wrapped in the row.
void fe_DrawRow(MnuButton* b);
// For a state other than 0: the rectangle outline and the button's text
// word-wrapped in (x + dx, y + dy, x2 - x + dw, y2 - y + dh) from firstLine.
void fe_DrawBrief(MnuButton* b, int dx, int dy, int dw, int dh, int firstLine);
