// Drawing helpers the menu screens share.
#include "frontend/fe_draw.h"

#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/tbox.h"
#include "gfx2d/vblit.h"

// Draws a button's parts from its current state, with the colour lookup shared by rows and brief
// boxes. Positions are relative to the button's ap when it has one, otherwise to the screen. A
// missing font or colour entry gives white, so callers need no test of their own.
uint32_t fe_StateColour(const MnuButton* b) {
  const MnuFont* f = b->font;
  if (!f) return 0x00FFFFFFu;
  const MnuArgb* a = b->state == MNU_HOVER || b->state == MNU_PRESSED ? f->hover
                     : b->state == MNU_DISABLED                       ? f->disabled
                                                                      : f->normal;
  return a ? a->colour : 0x00FFFFFFu;
}

void fe_DrawRow(MnuButton* b) {
  const int x = (b->ap ? b->ap->curX : 0) + b->x, y = (b->ap ? b->ap->curY : 0) + b->y;
  if (b->image && b->image->picture.pixels && (b->image->flags & MNUF_A)) {
    // Selection wins over state. An unselected row in state 3 also shows frame 2, and state 0
    // falls back to frame 0.
    const int frame = b->selected ? 2 : (b->state > 0 ? b->state - 1 : 0);
    VBLIT_BLITIMAGEFRAME(x, y, 4, frame, &b->image->picture);
  }
  if (b->text && b->text[0])
    text_DrawBox(x + 5, y + 5, b->width - 5, b->height - 5, b->text, b->font, fe_StateColour(b), 0);
  MNU_ADDDIRTYRECT(x, y, x + b->width, y + b->height);
}

void fe_DrawBrief(MnuButton* b, int dx, int dy, int dw, int dh, int firstLine) {
  if (b->state == MNU_INACTIVE) return;
  mm_Rect(b, MNUMSG_DRAW);
  const int ax = b->ap ? b->ap->curX : 0, ay = b->ap ? b->ap->curY : 0;
  if (b->text && b->text[0])
    text_DrawBox(ax + b->x + dx, ay + b->y + dy, b->x2 - b->x + dw, b->y2 - b->y + dh, b->text, b->font,
                 fe_StateColour(b), firstLine);
}
