// The menu runtime: start-up and shutdown of the menu system, the enter and
// leave phases, animations, keys, the mouse, push buttons, sliders and the
// one-line text edit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/strtbl.h"
#include "frontend/ibrowse.h"
#include "frontend/mnu.h"
#include "platform/plat.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "shell/vms.h"

// Holds the state shared by the whole menu runtime: the current menu and its stage, the hovered
// and dragged buttons, the running text edit, the cursor and the sounds. After start-up, setting a
// menu begins its entering phase, and the update call made for each frame moves it through active,
// leaving and left. Mouse events and keys both end in the callback of a button. Such a callback
// may switch the menu or start an edit, so code that runs after one reads this state again.
MnuRuntime mnu_rt;

namespace {

StringTable* g_menuTable = nullptr;
StringTable* g_misTable = nullptr;
StringTable* g_briefTable = nullptr;

const char* const kIconFiles[4] = {"red_icon.pcx", "grn_icon.pcx", "blu_icon.pcx", "yel_icon.pcx"};

// Returns null when the file does not exist. Error boxes are switched off around the attempt and
// the former setting is put back, so an absent table raises no message.
StringTable* loadTable(const char* name) {
  const int boxes = file_SetErrorBoxes(0);
  StringTable* t = file_Exists(name) ? strtbl_Load(name) : nullptr;
  file_SetErrorBoxes(boxes);
  return t;
}

// Clearing the caller's pointer makes a second call harmless and lets MNU_INITIALIZE load the
// table again.
void freeTable(StringTable** t) {
  if (*t) strtbl_Free(*t);
  *t = nullptr;
}

// Only the event bits are passed on; the position is read from input_mouse when the event is
// handled.
void mouseHandler(uint32_t events, uint32_t) { MNU_MOUSEEVENT(events); }

int pointerX() { return input_mouse.reportedX; }
int pointerY() { return input_mouse.reportedY; }

// A missing button or callback gives 0, so callers need no test of their own.
int32_t send(MnuButton* b, int32_t message) { return b && b->callback ? b->callback(b, message) : 0; }

// The loader is chosen by an upper-case extension found in the file name; a name with none of the
// three returns false without loading.
bool loadBackground(MnuImage* im) {
  const char* f = im->file;
  const int boxes = file_SetErrorBoxes(0);
  int ok = 0;
  if (std::strstr(f, ".PCX"))
    ok = (im->flags & MNUF_C) ? VBLIT_LOADPCX32(im->name, f, &im->picture) : VBLIT_LOADPCX(im->name, f, &im->picture);
  else if (std::strstr(f, ".TGA"))
    ok = VBLIT_LOADTGA(im->name, f, &im->picture);
  else if (std::strstr(f, ".JPG"))
    ok = VBLIT_LOADJPG(im->name, f, &im->picture);
  file_SetErrorBoxes(boxes);
  return ok != 0;
}

// Shared by both slider directions. p1 is the largest value, p2 the current one, and x2 the step
// for a press away from the thumb, or 5 when it is zero.
void sliderEvent(uint32_t event, MnuButton* b, int pointer, bool vertical) {
  if (b->state == MNU_INACTIVE || b->state == MNU_DISABLED) return;
  b->changed = 1;
  const BMImage* thumb = b->image ? &b->image->picture : nullptr;
  const int half = thumb ? (vertical ? thumb->height : thumb->width) / 2 : 0;
  // Worked out in 64 bits so that adding the anchor and the offset cannot overflow.
  const int64_t start = b->ap ? int64_t(vertical ? b->ap->curY : b->ap->curX) + (vertical ? b->y : b->x)
                              : int64_t(vertical ? b->y : b->x);
  const int64_t length = vertical ? b->height : b->width;
  const int32_t step = b->x2 ? b->x2 : 5;
  // Value units for each pixel of track: p1 100 on a track of 200 gives 0.5. An empty track gives
  // 0 instead of dividing by zero.
  const double ratio = length > 0 ? double(b->p1) / double(length) : 0.0;
  // The inner max keeps the upper bound at zero or above, because std::clamp requires that its
  // bounds are in order.
  auto clampValue = [b]() { b->p2 = std::clamp(b->p2, 0, std::max(b->p1, 0)); };
  if (event & MOUSEEV_LDOWN) {
    mnu_rt.dragged = nullptr;
    b->state = MNU_PRESSED;
    if (pointer > start) {
      // The unsigned difference can be huge; it is compared before it
      // becomes an integer.
      const double target = double(uint32_t(int64_t(pointer) - half - start)) * ratio;
      if (target < 10000.0) {
        const int64_t t = int64_t(target);
        // With start 100, half 8 and ratio 0.5, a press at 208 gives target 50. From p2 20 the gap
        // of 30 exceeds 8, so p2 steps to 25; from p2 45 the gap is 5, so the press takes hold of
        // the thumb and starts a drag.
        if (std::llabs(t - b->p2) > half) {
          const int64_t v = t > b->p2 ? int64_t(b->p2) + step : int64_t(b->p2) - step;
          b->p2 = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        } else {
          mnu_rt.dragged = b;
        }
      }
    } else {
      // A press at or before the start of the track goes straight to the lowest value.
      b->p2 = 0;
    }
    clampValue();
    send(b, MNUMSG_SLIDER);
  } else if (event & MOUSEEV_LUP) {
    if (b->state == MNU_PRESSED) send(b, MNUMSG_SLIDER);
    b->state = MNU_NORMAL;
  } else if ((event & MOUSEEV_MOVE) && mnu_rt.dragged == b) {
    b->state = MNU_PRESSED;
    int64_t v = 0;
    // The centre of the thumb follows the pointer: with start 100, half 8, length 200 and p1 100,
    // a pointer at 148 gives 40 * 100 / 200 = 20.
    if (pointer > start + half && length > 0) v = (int64_t(pointer) - (start + half)) * b->p1 / length;
    b->p2 = int32_t(std::clamp<int64_t>(v, 0, std::max(b->p1, 0)));
    send(b, MNUMSG_SLIDER);
  }
}

// Accepts the printable Latin-1 codes. Each fits in one byte, which the text edit relies on when
// it stores the character as a char.
bool printable(uint32_t ch) { return (ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF); }

}  // namespace

StringTable* mnu_MenuTable() { return g_menuTable; }
StringTable* mnu_MissionTable() { return g_misTable; }
StringTable* mnu_BriefTable() { return g_briefTable; }

// Stores the pointers without freeing the tables they replace. Tables set before MNU_INITIALIZE
// are kept, since it loads only those that are null.
void mnu_SetTables(StringTable* menu, StringTable* mission, StringTable* brief) {
  g_menuTable = menu;
  g_misTable = mission;
  g_briefTable = brief;
}

std::mutex& MNU_BROWSERMUTEX() {
  static std::mutex m;
  return m;
}

// Returns 1 once the menus are ready, and 0 on failure or when they are already loaded.
int MNU_INITIALIZE() {
  if (mnu_rt.loaded) return 0;
  VMM_RESETSTATS();
  if (!g_menuTable) g_menuTable = loadTable("br2.bin");
  if (!g_misTable) g_misTable = loadTable("br2mis.bin");
  if (!g_briefTable) g_briefTable = loadTable("br2brief.bin");
  mnu_ResetTextMisses();
  VSND_INIT();
  if (!MNU_LOADMNUFILE()) return 0;
  char why[160];
  // Must come before the lookups below and before any screen opens, because those use the required
  // names without testing them.
  if (!mnu_CheckRequired(why, sizeof why)) {
    MNU_FREEALL();
    vms_FatalError(why);
    return 0;
  }
  mnu_rt.sndTran = MNU_FINDSOUND("mnu_tran");
  mnu_rt.sndSlct = MNU_FINDSOUND("btn_slct");
  mnu_rt.sndRoll = MNU_FINDSOUND("btn_roll");
  mnu_BindScreen();
  // Set before the cursor test because MNU_SHUTDOWN frees the menu data only when this flag is
  // set.
  mnu_rt.loaded = 1;
  MnuImage* cur = MNU_FINDIMAGES("ImageCurTarg");
  MNU_SETCURSOR(cur && cur->picture.pixels ? &cur->picture : nullptr, 12, 12);
  MNU_INITMOUSEBACK();
  if (!mnu_rt.cursor) {
    MNU_SHUTDOWN();
    return 0;
  }
  // Installed only after the cursor and menu data are ready, so no event arrives half way through
  // start-up.
  input_SetMouseHandler(mouseHandler);
  const int boxes = file_SetErrorBoxes(0);
  // The results are ignored, so a missing icon does not stop start-up.
  for (int i = 0; i < 4; i++) VBLIT_LOADPCX("{VMS}TeamIcon", kIconFiles[i], &mnu_rt.teamIcons[i]);
  file_SetErrorBoxes(boxes);
  // The call creates the function's static mutex now instead of at its first real use.
  MNU_BROWSERMUTEX();
  return 1;
}

int MNU_SHUTDOWN() {
  // A handler installed by someone else is left in place.
  if (input_mouse.handler == mouseHandler) input_SetMouseHandler(nullptr);
  mnu_ClearScreen();
  // Done before the loaded test, since a start-up that failed early may have loaded tables without
  // setting the flag.
  freeTable(&g_menuTable);
  freeTable(&g_misTable);
  if (!mnu_rt.loaded) return 0;
  mnu_rt.loaded = 0;
  MNU_FREEALL();
  VMM_FREEMEM(&mnu_rt.editSaved);
  MNU_FREEMOUSEBACK();
  // With no current menu, MNU_UPDATE and MNU_MOUSEEVENT return before they touch the freed
  // buttons.
  mnu_rt.current = nullptr;
  mnu_rt.hovered = nullptr;
  VSND_SHUTDOWN();
  for (BMImage& icon : mnu_rt.teamIcons) VBLIT_FREEIMAGE(&icon);
  mnu_rt.cursor = nullptr;
  input_SetMouseOffset(0, 0);
  return 1;
}

void MNU_SETMENU(MnuMenu* menu) {
  if (!menu) return;
  MnuMenu* old = mnu_rt.current;
  // Only a background not marked preload is released, and not when the same menu is set again,
  // which can then reuse its pixels.
  if (old && old->background && !old->background->preload && old != menu) VBLIT_FREEIMAGE(&old->background->picture);
  mnu_rt.current = menu;
  for (int i = 0; i < menu->filled; i++) menu->buttons[i]->flash = 0;
  mnu_rt.stage = MNU_ENTERING;
  mnu_rt.frame = 0;
  MnuImage* bg = menu->background;
  // The result is not needed: the pixels are tested below, and a menu whose picture did not load
  // simply goes without a background.
  if (bg && !bg->picture.pixels) loadBackground(bg);
  if (bg && bg->picture.pixels && !mnu_BackgroundFits(bg)) {
    char why[160];
    std::snprintf(why, sizeof why, "br2.mnu: background %s of menu %s is not 640x480 32-bit", bg->name, menu->name);
    VBLIT_FREEIMAGE(&bg->picture);
    vms_FatalError(why);
    return;
  }
  mnu_BindScreen();
  if (bg && bg->picture.pixels) {
    VBLIT_FULLSCREENBLITIMAGE(&bg->picture);
    mnu_ForgetMouseBack();  // the saved pixels belong to the screen just replaced
  }
}

// Only starts the leaving phase. The menu stays current, and MNU_UPDATE reports MNU_LEFT once the
// phase has run.
int MNU_LEAVEMENU() {
  mnu_rt.frame = 0;
  mnu_rt.stage = MNU_LEAVING;
  return 1;
}

// Advances one frame and returns the stage, or MNU_LEFT when no menu is set.
int32_t MNU_UPDATE() {
  const uint32_t now = plat_GetTickCount();
  mnu_rt.tick++;
  sys_PumpMessages();
  MnuMenu* m = mnu_rt.current;
  if (!m) return MNU_LEFT;
  mnu_rt.frame++;
  if (mnu_rt.stage == MNU_ENTERING) {
    // Frames 1 to MNU_PHASE_FRAMES belong to the phase; the next one makes the menu active and
    // goes on to read keys in the same call.
    if (mnu_rt.frame <= MNU_PHASE_FRAMES) {
      input_FlushKeys();  // keys typed while a menu enters are discarded
      return MNU_ENTERING;
    }
    mnu_rt.stage = MNU_ACTIVE;
    mnu_rt.frame = 0;
  } else if (mnu_rt.stage == MNU_LEAVING) {
    if (mnu_rt.frame <= MNU_PHASE_FRAMES) {
      input_FlushKeys();
      return MNU_LEAVING;
    }
    mnu_rt.stage = MNU_LEFT;
    mnu_rt.frame = 0;
  }
  for (int i = 0; i < m->filled; i++) {
    MnuButton* b = m->buttons[i];
    if (b->kind != MNU_ANIM || !b->image || b->state == MNU_DISABLED) continue;
    // For an animation p1 is the delay in milliseconds, p2 the frame and p3 the time of the last
    // change. Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5
    // is 10.
    if (now - uint32_t(b->p3) > uint32_t(b->p1)) {
      b->p3 = int32_t(now);
      const int frames = b->image->frames > 0 ? b->image->frames : 1;
      // Wraps after the last frame: with 4 frames, 3 is followed by 0. A negative frame also
      // restarts at 0.
      b->p2 = b->p2 + 1 >= frames || b->p2 < 0 ? 0 : b->p2 + 1;
    }
  }
  MnuButton* h = mnu_rt.hovered;
  // A held button with this flag repeats: the release sends its click, and the new press restarts
  // pressTime for the next interval.
  if (h && (h->flags & MNUF_I) && h->kind == MNU_PUSH && h->state == MNU_PRESSED && now - mnu_rt.pressTime > MNU_REPEAT_MS) {
    MNU_MOUSEEVENT(MOUSEEV_LUP);
    MNU_MOUSEEVENT(MOUSEEV_LDOWN);
  }
  // Tested again because a callback run by the repeat above may have begun to leave the menu.
  if (mnu_rt.stage != MNU_ACTIVE) {
    input_FlushKeys();
    return mnu_rt.stage;
  }
  for (;;) {
    const VmsKey* k = vms_GetKey();
    uint32_t ch = k->character, vk = k->virtualKey;
    // Backspace arrives as both a character and a key. Dropping the character sends it down the
    // key path, so an open page gets a key press and not the character 8.
    if (ch == 8 && vk == 8) ch = 0;
    // While a page is open it takes all keys, and neither the text edit nor the menu buttons see
    // them.
    if (hn_PageActive()) {
      if (ch == 0 && vk == 0) return mnu_rt.stage;
      if (vk == 27) {
        hn_RequestLeave();
      } else if (ch == 0 || ch == 9 || ch == 13) {
        ibrowse_KeyDown(vk);
        ibrowse_KeyUp(vk);
      } else {
        ibrowse_Char(ch);
      }
      continue;
    }
    MnuButton* e = mnu_rt.edit;
    if (e && e->text) {
      // The blinking caret is written into the text itself, 15 ticks on and 15 off. It needs two
      // bytes past the typed length, which MNU_STARTEDIT allows for.
      e->text[mnu_rt.editLength] = mnu_rt.tick % 30 < 15 ? '_' : ' ';
      e->text[mnu_rt.editLength + 1] = '\0';
    }
    // Placed after the caret, so the last pass with no key left puts it behind whatever this call
    // typed or erased.
    if (ch == 0 && vk == 0) return mnu_rt.stage;
    if (e && e->text) {
      if (vk == 8 || vk == 46) {
        if (mnu_rt.editLength > 0) mnu_rt.editLength--;
      } else if (vk == 13) {
        MNU_EDITACCEPT();
      } else if (vk == 27) {
        MNU_EDITCANCEL();
      } else if (ch != 0 && printable(ch) && mnu_rt.editLength < mnu_rt.editMax &&
                 (!mnu_rt.editDigits || (ch >= '0' && ch <= '9'))) {
        e->text[mnu_rt.editLength++] = char(ch);
      }
      continue;
    }
    // A match on the virtual key wins; the character is tried only when there is none.
    MnuButton* b = MNU_FINDKEY(int32_t(vk));
    if (!b && ch) b = MNU_FINDHOTKEY(int32_t(ch));
    if (b && b->state != MNU_INACTIVE && b->state != MNU_DISABLED && b->callback) {
      b->flash = 3;
      MNU_PLAYSOUND(mnu_rt.sndSlct, 0);
      // A key sends the same pair of messages as a mouse press and release, but leaves the
      // button's state alone.
      send(b, MNUMSG_PRESS);
      send(b, MNUMSG_CLICK);
    }
  }
}

// Returns the first button in menu order that contains the point, so earlier buttons win where two
// overlap. State is not looked at: a disabled button still covers those after it.
MnuButton* MNU_HITTEST(MnuMenu* menu, int x, int y) {
  if (!menu) return nullptr;
  for (int i = 0; i < menu->filled; i++) {
    MnuButton* b = menu->buttons[i];
    if (b->flags & MNUF_J) continue;
    int64_t left = int64_t(b->ap ? b->ap->curX : 0) + b->x;
    const int64_t top = int64_t(b->ap ? b->ap->curY : 0) + b->y;
    int64_t h = b->height;
    // Text buttons get a taller area than their stated height: 20 becomes 32.
    if (!b->image && !(b->flags & MNUF_G)) h = int64_t(double(h) * 1.6);
    // Here x marks the right edge: x 300 with width 80 covers 220 to 299.
    if ((b->flags & MNUF_E) && !(b->flags & MNUF_D)) left -= b->width;
    if (x >= left && x < left + b->width && y >= top && y < top + h) return b;
  }
  return nullptr;
}

// Finds the button under the pointer, closes off the one it left, then delivers the event. Nothing
// is handled while a menu enters or leaves.
void MNU_MOUSEEVENT(uint32_t event) {
  MnuMenu* m = mnu_rt.current;
  if (!m || mnu_rt.stage == MNU_ENTERING || mnu_rt.stage == MNU_LEAVING) return;
  const int x = pointerX(), y = pointerY();
  MnuButton* hit = MNU_HITTEST(m, x, y);
  if (event & MOUSEEV_MOVE) {
    if (mnu_rt.edit) return;
    // A drag keeps its slider even when the pointer strays outside it, so this comes before
    // hovering is worked out.
    if (mnu_rt.dragged) {
      MNU_BUTTONEVENT(event, mnu_rt.dragged, x, y);
      return;
    }
  }
  if (event & (MOUSEEV_LDOWN | MOUSEEV_RDOWN)) mnu_rt.pressTime = plat_GetTickCount();
  if (event & MOUSEEV_LUP) mnu_rt.dragged = nullptr;
  if (!hit || hit != mnu_rt.hovered) {
    if (MnuButton* h = mnu_rt.hovered) {
      // The button left behind gets releases so that it returns to normal; a hovered push button
      // sends MNUMSG_LEAVE for it.
      MNU_BUTTONEVENT(MOUSEEV_LUP, h, x, y);
      MNU_BUTTONEVENT(MOUSEEV_RUP, h, x, y);
    }
    if (mnu_rt.edit) MNU_EDITACCEPT();
    // The hit button belongs to the old menu and must not receive the event.
    if (mnu_rt.current != m) return;  // a handler changed the menu
  }
  if (hit) MNU_BUTTONEVENT(event, hit, x, y);
  // The event itself may have changed the menu, and hovered must not keep a button of the former
  // one.
  mnu_rt.hovered = mnu_rt.current == m ? hit : nullptr;
}

void MNU_BUTTONEVENT(uint32_t event, MnuButton* button, int x, int y) {
  if (!button) return;
  switch (button->kind) {
    case MNU_PUSH: MNU_PUSHBUTTONEVENT(event, button, x, y); break;
    case MNU_HSLIDER: MNU_HSLIDEREVENT(event, button, x, y); break;
    case MNU_VSLIDER: MNU_VSLIDEREVENT(event, button, x, y); break;
    default: break;
  }
}

void MNU_PUSHBUTTONEVENT(uint32_t event, MnuButton* b, int x, int y) {
  if (!b || b->state == MNU_INACTIVE || b->state == MNU_DISABLED) return;
  b->changed = 1;
  // With this flag the callback is asked to make the sounds, and the standard ones stay silent.
  const bool own = b->flags & MNUF_M;
  if (event & MOUSEEV_LDOWN) {
    b->state = MNU_PRESSED;
    if (own) {
      if (!b->callback) return;
      send(b, MNUMSG_PRESSSOUND);
    } else {
      MNU_PLAYSOUND(mnu_rt.sndSlct, 0);
    }
    send(b, MNUMSG_PRESS);
  } else if (event & MOUSEEV_LUP) {
    if (own) send(b, MNUMSG_RELEASE);
    // Read after MNUMSG_RELEASE, so a state set by that callback decides which message follows.
    const int32_t was = b->state;
    if (was == MNU_PRESSED) send(b, MNUMSG_CLICK);
    else if (was == MNU_HOVER) send(b, MNUMSG_LEAVE);
    b->state = MNU_NORMAL;
    // Tested against the menu current now, since the click may have opened another. If the pointer
    // is still on the button, it goes back to hovering.
    if (mnu_rt.current && MNU_HITTEST(mnu_rt.current, x, y) == b) {
      send(b, MNUMSG_ENTER);
      b->state = MNU_HOVER;
    }
  } else if (event & MOUSEEV_MOVE) {
    // Only the change from normal counts, so the roll sound and MNUMSG_ENTER come once for each
    // visit and not with each move.
    if (b->state == MNU_NORMAL) {
      if (own) send(b, MNUMSG_HOVERSOUND);
      else MNU_PLAYSOUND(mnu_rt.sndRoll, 0);
      send(b, MNUMSG_ENTER);
      b->state = MNU_HOVER;
    }
  }
}

void MNU_HSLIDEREVENT(uint32_t event, MnuButton* b, int x, int) {
  if (b) sliderEvent(event, b, x, false);
}

void MNU_VSLIDEREVENT(uint32_t event, MnuButton* b, int, int y) {
  if (b) sliderEvent(event, b, y, true);
}

// Replaces the button's text with a buffer large enough for editing and keeps a copy of the old
// text for MNU_EDITCANCEL.
void MNU_STARTEDIT(MnuButton* b, int maximum, int digitsOnly, int startEmpty) {
  if (!b || maximum < 0) return;
  VMM_FREEMEM(&mnu_rt.editSaved);
  mnu_rt.editSaved = MNU_STRDUP(b->text ? b->text : "");
  char* buf = nullptr;
  // The extra bytes hold the caret and the terminator. If memory runs out, the button keeps its
  // old text and no edit starts.
  if (!VMM_GETMEM(&buf, uint64_t(maximum) + 4, "{VMS}ButtonText")) return;
  if (!startEmpty && mnu_rt.editSaved) {
    // A starting text longer than the maximum is cut to it.
    const size_t n = std::min(std::strlen(mnu_rt.editSaved), size_t(maximum));
    std::memcpy(buf, mnu_rt.editSaved, n);
    buf[n] = '\0';
  }
  VMM_FREEMEM(&b->text);
  b->text = buf;
  mnu_rt.edit = b;
  mnu_rt.editMax = maximum;
  mnu_rt.editDigits = digitsOnly;
  mnu_rt.editLength = int32_t(std::strlen(buf));
}

void MNU_EDITACCEPT() {
  MnuButton* b = mnu_rt.edit;
  if (!b) return;
  if (b->text) b->text[mnu_rt.editLength] = '\0';
  // Cleared before the callback, so the callback may start a new edit and the mouse move below is
  // not ignored.
  mnu_rt.edit = nullptr;
  send(b, MNUMSG_EDITOK);
  // Moves were ignored during the edit; this one brings hovering up to date.
  MNU_MOUSEEVENT(MOUSEEV_MOVE);
}

void MNU_EDITCANCEL() {
  MnuButton* b = mnu_rt.edit;
  if (!b) return;
  // The button gets its own copy, because it frees its text separately from editSaved.
  char* copy = MNU_STRDUP(mnu_rt.editSaved ? mnu_rt.editSaved : "");
  VMM_FREEMEM(&b->text);
  b->text = copy;
  mnu_rt.edit = nullptr;
  send(b, MNUMSG_EDITCANCEL);
  MNU_MOUSEEVENT(MOUSEEV_MOVE);
}

// Only the pointer is kept, so the image must outlive its use as the cursor.
void MNU_SETCURSOR(const BMImage* image, int hotX, int hotY) {
  mnu_rt.cursor = image;
  mnu_rt.hotX = hotX;
  mnu_rt.hotY = hotY;
  input_SetMouseOffset(hotX, hotY);
}

void MNU_PLAYSOUND(MnuSound* sound, int) {
  if (sound) VSND_PLAYSOUND(&sound->slot, sound->volume);
}
