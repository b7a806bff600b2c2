// Menu drawing: the dirty rectangle restored from the background each
// frame, the cursor with its save-under, the buttons by kind and state, and
// the clipped line of the briefing map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "frontend/mnu.h"
#include "frontend/tbox.h"
#include "gfx2d/vfont.h"
#include "shell/input.h"
#include "shell/vid.h"
#include "shell/vms.h"

// Paints a menu frame so that only what changed has to be restored. MNU_DRAW puts back the pixels
// under the old cursor, copies the dirty rectangle from the background, resets it, draws the
// buttons, and then saves the pixels under the new cursor position and draws the cursor. Code that
// draws reports its area through MNU_ADDDIRTYRECT, which is what erases it a frame later.
// mnu_BindScreen has to supply a screen and MNU_INITMOUSEBACK the cursor buffer; without a screen
// nothing is drawn, and without the buffer no cursor.
MnuDirty mnu_dirty = {320, 320, 200, 200};

namespace {

// The pixels under the cursor. The size is that of the cursor at MNU_INITMOUSEBACK, the position
// may lie partly off the screen, and the pixels count only while saved is 1.
struct MouseBack {
  int32_t x, y, w, h;
  uint32_t* pixels;
  int32_t saved;
};
MouseBack g_back;

// The screen used when the frame buffer does not fit. VBLIT is given a pointer into it, so it must
// not be resized while bound.
std::vector<uint32_t> g_ownScreen;

uint32_t* screenPixels() { return static_cast<uint32_t*>(VBLIT_GETSCREEN()->pixels); }

int glyphHeight(const VFont* f, const char* c) {
  int h = 0;
  VFONT_GETMETRIX(f, c, nullptr, &h);
  return h;
}

uint32_t colourOf(const MnuArgb* a) { return a ? a->colour : 0; }

// Clamps to half the int range, so that callers can add sizes in 64 bits and later small additions
// still do not overflow.
void addDirty(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  auto c = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  MNU_ADDDIRTYRECT(c(x1), c(y1), c(x2), c(y2));
}

// MNUF_A wins when both flags are set; a picture with neither flag is not drawn.
void blitFrame(const MnuImage* im, int x, int y, int frames, int frame) {
  if (im->flags & MNUF_A) VBLIT_BLITIMAGEFRAME(x, y, frames, frame, &im->picture);
  else if (im->flags & MNUF_B) VBLIT_BLITIMAGEFRAMEHALF(x, y, frames, frame, &im->picture);
}

// The picture holds four frames stacked vertically, hence the quarter heights. Text is placed
// after it, inside the picture's width or, without one, at the button's own position.
void drawPush(MnuButton* b, int X, int Y) {
  const MnuImage* im = b->image && b->image->picture.pixels ? b->image : nullptr;
  if (im) {
    int frame;
    if (b->selected || b->flash > 0) {
      frame = 2;
      if (b->flash > 0) b->flash--;
    } else {
      // States 1 to 4 map to frames 0 to 3, so hover (2) shows frame 1. State 0 does not get here,
      // because MNU_DRAWBUTTONS skips inactive buttons.
      frame = b->state - 1;
    }
    blitFrame(im, X, Y, 4, frame);
    addDirty(X, Y, int64_t(X) + im->picture.width, int64_t(Y) + im->picture.height / 4);
  }
  if (!b->text) return;
  const MnuFont* mf = b->font;
  const VFont* f = mf ? mf->font : nullptr;
  uint32_t colour;
  if (b->selected || b->flash > 0) {
    colour = colourOf(mf ? (b->state == MNU_DISABLED ? mf->disabled : mf->hover) : nullptr);
    // A button with both picture and text counts down here as well as above, so a flash of 6 lasts
    // three frames.
    if (b->flash > 0) b->flash--;
  } else {
    colour = colourOf(mf ? (b->state == MNU_HOVER ? mf->hover : b->state == MNU_DISABLED ? mf->disabled : mf->normal)
                         : nullptr);
  }
  int mode = 0;
  int64_t left = X, right = X;
  int64_t top = Y;
  const int64_t bottom = int64_t(Y) + b->height;
  const int64_t w = b->width;
  // The modes are 4 for centred, 2 for right and 0 for left. The tests run in rising precedence:
  // MNUF_D overrides MNUF_E, which overrides MNUF_F and MNUF_H.
  if (b->flags & (MNUF_F | MNUF_H)) {
    mode = 4;
    if (im) {
      left = X - (w >> 1) + 2;  // arithmetic shift: rounds toward minus infinity
      right = X + w - (w >> 1) - 2;
    }
  }
  if (b->flags & MNUF_E) {
    mode = 2;
    if (im) {
      left = X - w + 2;
      right = int64_t(X) - 2;
    }
  }
  if (b->flags & MNUF_D) {
    mode = 0;
    if (im) {
      left = int64_t(X) + 2;
      right = X + w - 2;
    }
  }
  // With a picture the flags decide only the mode; the box is the picture's width less 2 pixels at
  // each side.
  if (im) {
    left = int64_t(X) + 2;
    right = X + w - 2;
    if (b->flags & MNUF_D) left += b->x2;
    // Without a hot key the text is raised by 0.4 of the height of "X": a height of 10 moves it up
    // 4 pixels.
    if (!b->hotKey) top -= int64_t(0.4 * glyphHeight(f, "X"));
  }
  const VRect box{int(left), int(right), int(top), int(bottom)};
  if (!b->hotKey) {
    VFONT_BLITTEXTALIGNBOX(f, b->text, box, colour, mode);
  } else {
    const int len = int(std::strlen(b->text));
    const int index = std::clamp(int(b->hotKeyIndex), 0, len);  // never past the text
    if (mode == 0) {
      text_DrawEditLeft(box.left, box.top, b->text, f, index, colour);
    } else if (mode == 2) {
      text_DrawEditRight(box.left, box.top, b->text, f, index, colour);
    } else {
      const int cx = int(left + (right - left) / 2);
      // Puts a quarter of the spare height above the text: a box 40 high and letters 12 high leave
      // 28, so the text starts 7 below the top.
      const int cy = int(top + (bottom - glyphHeight(f, "A") - top) / 4);
      text_DrawEditCentred(cx, cy, b->text, f, index, colour);
    }
  }
  addDirty(left - 4, top - 4, right + 4, bottom + 4);
}

void drawLabel(MnuButton* b, int X, int Y) {
  if (!b->text) return;
  const MnuFont* mf = b->font;
  const VFont* f = mf ? mf->font : nullptr;
  const uint32_t colour =
      colourOf(mf ? (b->state == MNU_HOVER ? mf->hover : b->state == MNU_DISABLED ? mf->disabled : mf->normal) : nullptr);
  int mode = 0;
  int64_t left = X, right = X;
  const int64_t w = b->width;
  if (b->flags & (MNUF_F | MNUF_H)) {
    mode = 4;
    right = X + w;
  }
  if (b->flags & MNUF_E) {
    mode = 2;
    left = X - w + 2;
    right = int64_t(X) - 2;
  }
  if (b->flags & MNUF_D) {
    mode = 0;
    left = int64_t(X) + 2;
    right = X + w - 2;
  }
  if (b->image) {
    left = int64_t(X) + 2;
    right = X + w - 2;
  }
  // The box takes its height from the font, not from the button's own height.
  const int64_t top = Y, bottom = int64_t(Y) + glyphHeight(f, "A");
  const VRect box{int(left), int(right), int(top), int(bottom)};
  VFONT_BLITTEXTALIGNBOX(f, b->text, box, colour, mode);
  addDirty(left - 4, top - 4, right + 4, bottom + 4);
}

// Here p1 is the maximum and p2 the value; the track length is the size that sizeButton took from
// p3.
void drawSlider(MnuButton* b, int X, int Y, bool vertical) {
  if (b->state == MNU_DISABLED || !b->image || !b->image->picture.pixels) return;
  const BMImage* thumb = &b->image->picture;
  const int64_t start = vertical ? Y : X;
  const int64_t length = vertical ? b->height : b->width;
  const int64_t size = vertical ? thumb->height : thumb->width;
  int64_t offset = 0;
  if (b->p1 > 0 && length > 0) {
    // A maximum of 0 or below puts the thumb at the track's start.
    const double ratio = double(b->p1) / double(length);
    // The value is scaled to the track: p1 100, p2 25 and a length of 200 give a ratio of 0.5 and
    // an offset of 50.
    const double o = double(b->p2) / ratio;
    // Converting a double outside the int64 range is undefined, so it is limited first.
    offset = int64_t(std::clamp(o, -1e12, 1e12));
  }
  int64_t lead = start + offset;
  // Keeps the whole thumb on the track. The start is applied last, so a thumb longer than its
  // track sits at the start.
  lead = std::min(lead, start + length - size);
  lead = std::max(lead, start);
  if (vertical) VBLIT_BLITIMAGEFRAME(X, int(std::clamp<int64_t>(lead, INT32_MIN, INT32_MAX)), 1, 0, thumb);
  else VBLIT_BLITIMAGEFRAME(int(std::clamp<int64_t>(lead, INT32_MIN, INT32_MAX)), Y, 1, 0, thumb);
}

}  // namespace

namespace {
// The drawing code indexes rows as y * VBLIT_W, so the pitch must be exactly that many 32-bit
// pixels, with no padding.
bool frameFits(const uint32_t* fb) {
  return fb && vid_state.bpp == 32 && vid_state.pitch == VBLIT_W * 4 && vid_state.pictureWidth == VBLIT_W &&
         vid_state.pictureHeight == VBLIT_H;
}
}  // namespace

void mnu_ClearScreen() {
  uint32_t* scr = screenPixels();
  uint32_t* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  // Only two buffers are known to have the full size being cleared: the menus' own and a fitting
  // frame buffer. A screen bound by other code is left alone.
  const bool own = !g_ownScreen.empty() && scr == g_ownScreen.data();
  if (scr && (own || (scr == fb && frameFits(fb)))) std::memset(scr, 0, size_t(VBLIT_W) * VBLIT_H * 4);
}

void mnu_BindScreen() {
  uint32_t* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  if (frameFits(fb)) {
    if (screenPixels() != fb || VBLIT_GETSCREEN()->width != VBLIT_W) VBLIT_SETSCREEN(fb);
    return;
  }
  // A screen that is already bound is kept; the own buffer is made only when there is none.
  if (!screenPixels()) {
    g_ownScreen.assign(size_t(VBLIT_W) * VBLIT_H, 0);
    VBLIT_SETSCREEN(g_ownScreen.data());
  }
}

void MNU_ADDDIRTYRECT(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  mnu_dirty.minX = std::min(mnu_dirty.minX, x1);
  mnu_dirty.maxX = std::max(mnu_dirty.maxX, x2);
  mnu_dirty.minY = std::min(mnu_dirty.minY, y1);
  mnu_dirty.maxY = std::max(mnu_dirty.maxY, y2);
}

// The empty state is a single point, not an inverted rectangle, so the area grows outward from
// (320, 200) and always includes it.
void MNU_RESETDIRTYRECT() { mnu_dirty = {320, 320, 200, 200}; }

// Must run again when the cursor changes size, since MNU_DRAWMOUSE saves only as many pixels as
// were sized here.
void MNU_INITMOUSEBACK() {
  MNU_FREEMOUSEBACK();
  const BMImage* c = mnu_rt.cursor;
  if (!c || c->width <= 0 || c->height <= 0) {
    vms_FatalError("Unable to locate mouse image!");
    return;
  }
  if (!VMM_GETMEM(&g_back.pixels, uint64_t(c->width) * uint64_t(c->height) * 4, "{VMS}MouseBackBuf")) return;
  g_back.w = c->width;
  g_back.h = c->height;
}

void MNU_FREEMOUSEBACK() {
  VMM_FREEMEM(&g_back.pixels);
  g_back = MouseBack{};
}

// Otherwise the next MNU_DRAW would stamp pixels of the old screen onto the new one.
void mnu_ForgetMouseBack() { g_back.saved = 0; }

void MNU_DRAWMOUSE() {
  const BMImage* c = mnu_rt.cursor;
  uint32_t* scr = screenPixels();
  if (!c || !g_back.pixels || !scr) return;
  // The hot spot, not the picture's corner, lies on the pointer: a pointer at 100 with hotX 4
  // draws from 96.
  const int x0 = input_mouse.reportedX - mnu_rt.hotX, y0 = input_mouse.reportedY - mnu_rt.hotY;
  g_back.x = x0;
  g_back.y = y0;
  for (int y = 0; y < g_back.h; y++)
    for (int x = 0; x < g_back.w; x++) {
      const int sx = x0 + x, sy = y0 + y;
      const bool in = sx >= 0 && sx < VBLIT_W && sy >= 0 && sy < VBLIT_H;
      // Pixels off the screen are stored as 0 and skipped again when MNU_DRAW puts the rest back.
      g_back.pixels[size_t(y) * size_t(g_back.w) + size_t(x)] = in ? scr[size_t(sy) * VBLIT_W + size_t(sx)] : 0;
    }
  g_back.saved = 1;
  VBLIT_BLITIMAGEKEYCLIP(x0, y0, c);
}

void MNU_DRAWBUTTONS() {
  MnuMenu* m = mnu_rt.current;
  if (!m) return;
  // The list holds the highest priority first, so walking it backwards draws those buttons last,
  // on top.
  for (int i = m->filled - 1; i >= 0; i--) {
    MnuButton* b = m->buttons[i];
    const int X = int(std::clamp<int64_t>(int64_t(b->ap ? b->ap->curX : 0) + b->x, INT32_MIN / 2, INT32_MAX / 2));
    const int Y = int(std::clamp<int64_t>(int64_t(b->ap ? b->ap->curY : 0) + b->y, INT32_MIN / 2, INT32_MAX / 2));
    // MNUF_C and the inactive state suppress only the built-in drawing; a callback with MNUF_G is
    // still called below.
    if (!(b->flags & MNUF_C) && b->state != MNU_INACTIVE) {
      b->changed = 0;
      switch (b->kind) {
        case MNU_PUSH: drawPush(b, X, Y); break;
        case MNU_ANIM:
          if (b->image && b->image->picture.pixels) {
            const int frames = b->image->frames > 0 ? b->image->frames : 1;
            blitFrame(b->image, X, Y, frames, b->p2);
            addDirty(X, Y, int64_t(X) + b->image->picture.width, int64_t(Y) + b->image->picture.height / frames);
          }
          break;
        case MNU_HSLIDER: drawSlider(b, X, Y, false); break;
        case MNU_VSLIDER: drawSlider(b, X, Y, true); break;
        default: drawLabel(b, X, Y); break;
      }
    }
    if ((b->flags & MNUF_G) && b->callback)
      b->callback(b, mnu_rt.stage == MNU_LEAVING ? MNUMSG_DRAWLEAVING : MNUMSG_DRAW);
  }
}

void MNU_DRAW() {
  MnuMenu* m = mnu_rt.current;
  uint32_t* scr = screenPixels();
  if (!m || !scr) return;
  // This goes before the background restore because the saved pixels belong to the previous frame;
  // put back later, they would cover fresh ones.
  if (g_back.saved && g_back.pixels) {
    for (int y = 0; y < g_back.h; y++)
      for (int x = 0; x < g_back.w; x++) {
        const int sx = g_back.x + x, sy = g_back.y + y;
        if (sx >= 0 && sx < VBLIT_W && sy >= 0 && sy < VBLIT_H)
          scr[size_t(sy) * VBLIT_W + size_t(sx)] = g_back.pixels[size_t(y) * size_t(g_back.w) + size_t(x)];
      }
    g_back.saved = 0;
  }
  const MnuImage* bg = m->background;
  if (mnu_BackgroundFits(bg)) {
    const int64_t w = int64_t(mnu_dirty.maxX) - mnu_dirty.minX;
    // Rounds the width up to the next multiple of 8, past the right edge: from 100 to 213 the
    // width 113 becomes 120, and the copy ends at 220.
    const int64_t x2 = mnu_dirty.minX + w - (w % 8) + 8;
    VBLIT_RESTORERECTFAST(mnu_dirty.minX, mnu_dirty.minY, int(std::clamp<int64_t>(x2, INT32_MIN, INT32_MAX)),
                          int(std::clamp<int64_t>(int64_t(mnu_dirty.maxY) + 1, INT32_MIN, INT32_MAX)),
                          static_cast<const uint32_t*>(bg->picture.pixels));
  }
  // Reset before the buttons draw, so that the areas they add are the ones restored next frame.
  MNU_RESETDIRTYRECT();
  if (mnu_rt.stage <= MNU_LEAVING) MNU_DRAWBUTTONS();
  // Last, so that the cursor lies on top and the saved pixels include the finished buttons.
  MNU_DRAWMOUSE();
}

void MNU_DRAWSCREEN() {
  MNU_DRAW();
  VBLIT_PRESENT();
}

// Clips the line to the inclusive bounds, first by x and then by y, and walks the longer axis one
// pixel at a time with the other axis in 16.16 fixed point. Sums are 64-bit so that far-off ends
// do not overflow.
void MNU_DRAWLINE(int x1i, int y1i, int x2i, int y2i, int left, int top, int right, int bottom, uint32_t colour) {
  int64_t x1 = x1i, y1 = y1i, x2 = x2i, y2 = y2i;
  auto code = [&](int64_t x, int64_t y) {
    return (x < left ? 1 : 0) | (x > right ? 2 : 0) | (y < top ? 4 : 0) | (y > bottom ? 8 : 0);
  };
  // A shared bit means that both ends lie beyond the same side, so no part can be visible.
  if (code(x1, y1) & code(x2, y2)) return;
  const int64_t ox1 = x1, ox2 = x2;
  // The end slides along the line to the edge: from (-10, 0) to (10, 20) with left 0, y1 grows by
  // 20 * 10 / 20 and the start becomes (0, 10).
  if (x1 < left) { y1 += (y2 - y1) * (left - x1) / (x2 - x1); x1 = left; }
  if (x2 < left) { y2 += (y1 - y2) * (left - x2) / (x1 - x2); x2 = left; }
  if (ox1 > right) { y1 += (y2 - y1) * (right - x1) / (x2 - x1); x1 = right; }
  if (ox2 > right) { y2 += (y1 - y2) * (right - x2) / (x1 - x2); x2 = right; }
  // Clipping by x has moved the y values, so both ends may now lie above or below.
  if ((y1 < top && y2 < top) || (y1 > bottom && y2 > bottom)) return;
  if (y1 < top) { x1 += (x2 - x1) * (top - y1) / (y2 - y1); y1 = top; }
  if (y2 < top) { x2 += (x1 - x2) * (top - y2) / (y1 - y2); y2 = top; }
  if (y1 > bottom) { x1 += (x2 - x1) * (bottom - y1) / (y2 - y1); y1 = bottom; }
  if (y2 > bottom) { x2 += (x1 - x2) * (bottom - y2) / (y1 - y2); y2 = bottom; }
  const int64_t dx = x2 - x1, dy = y2 - y1;
  // A line clipped to a single point draws nothing, which also keeps the division for step from
  // having a zero divisor.
  if (dx == 0 && dy == 0) return;
  const bool alongX = std::llabs(dy) < std::llabs(dx);
  int64_t a0 = alongX ? x1 : y1, a1 = alongX ? x2 : y2;
  int64_t b0 = alongX ? y1 : x1, b1 = alongX ? y2 : x2;
  if (a0 > a1) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  // The added half makes the shift round to the nearest pixel. From (0, 0) to (4, 2) the step is
  // 32768 and y runs 0, 1, 1, 2, 2.
  int64_t minor = b0 * 65536 + 32768;
  const int64_t step = (b1 - b0) * 65536 / (a1 - a0);
  for (int64_t a = a0; a <= a1; a++, minor += step) {
    const int64_t b = minor >> 16;
    if (alongX) VBLIT_PUTPIXEL(int(a), int(b), colour);
    else VBLIT_PUTPIXEL(int(b), int(a), colour);
  }
}
