// The SDL2 back end: one non-resizable window with a renderer and a streaming
// texture the size of the picture, SDL events translated into window
// messages, the cursor, the mouse capture, relative mouse mode, message
// boxes and the audio device.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/blit.h"
#include "platform/common/internal.h"
#include "platform/keymap.h"
#include "platform/plat.h"

using namespace platint;

// Turns SDL input into posted window messages and shows finished 32-bit frames, with its state
// held in file-level globals. SdlPump drains the SDL queue into OnEvent, whose handlers update the
// mouse and focus state before they post. SdlPresent copies a frame into the streaming texture and
// lets the renderer scale it. SdlInit has to succeed first, and mode changes and presenting need
// the window from SdlCreateWindow. Audio stands apart from the window, and its callback runs on an
// SDL thread.
constexpr bool SameCode(uint32_t ours, SDL_Scancode sdl) { return ours == static_cast<uint32_t>(sdl); }
// OnKey passes SDL scancodes on with a plain cast and no table, so a few positions across the
// range are checked at compile time.
static_assert(SameCode(PLAT_SC_A, SDL_SCANCODE_A) && SameCode(PLAT_SC_0, SDL_SCANCODE_0) &&
                  SameCode(PLAT_SC_KP_PERIOD, SDL_SCANCODE_KP_PERIOD) && SameCode(PLAT_SC_RGUI, SDL_SCANCODE_RGUI) &&
                  SameCode(PLAT_SC_NONUSBACKSLASH, SDL_SCANCODE_NONUSBACKSLASH),
              "keyboard positions are SDL scancodes");

namespace {

SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
// Size of g_tex; SdlPresent compares it with each frame to decide whether the texture must be
// rebuilt.
int g_texW = 0, g_texH = 0;
std::string g_title;
int g_clientW = 0, g_clientH = 0;  // as created (windowed)
int g_winX = 0, g_winY = 0;        // client origin before going full screen
// Picture size of the last mode set, reported as the client size while full screen.
int g_modeW = 0, g_modeH = 0;
bool g_fullscreen = false;
bool g_focused = false;
bool g_captured = false;
bool g_relative = false;
// Last reported pointer position. Wheel messages reuse it, and relative mode keeps adding to it.
int g_mouseX = 0, g_mouseY = 0;
uint32_t g_buttons = 0;
uint32_t g_suppressChar = 0;  // a synthesised character text input repeats

SDL_AudioDeviceID g_audio = 0;
PlatAudioFn g_audioFn = nullptr;
void* g_audioUser = nullptr;

uint32_t KeyMods(SDL_Keymod m) {
  uint32_t r = 0;
  if (m & KMOD_SHIFT) r |= PLAT_KMOD_SHIFT;
  if (m & KMOD_CTRL) r |= PLAT_KMOD_CTRL;
  if (m & KMOD_ALT) r |= PLAT_KMOD_ALT;
  return r;
}

// Shift and Ctrl are read when the message is built, not taken from the mouse event. Both held
// with no button down give 0x0004 | 0x0008 = 0x000C.
uint32_t MkFlags() {
  const SDL_Keymod m = SDL_GetModState();
  uint32_t mk = g_buttons;
  if (m & KMOD_SHIFT) mk |= MK_SHIFT;
  if (m & KMOD_CTRL) mk |= MK_CONTROL;
  return mk;
}

// The new texture is created before the old one is released, so a failure leaves g_tex and its
// recorded size usable.
bool MakeTexture(int w, int h) {
  if (!g_ren) return false;
  SDL_Texture* t = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!t) return false;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);  // the top byte is not alpha
  if (g_tex) SDL_DestroyTexture(g_tex);
  g_tex = t;
  g_texW = w;
  g_texH = h;
  return true;
}

// Repeated reports of the same state are dropped, so the focus gain SDL reports after
// SdlCreateWindow posts nothing a second time.
void SetFocus(bool focused) {
  if (focused == g_focused) return;
  g_focused = focused;
  // The second argument says that a held capture is being lost, so it must be worked out before
  // g_captured is cleared below.
  PostFocus(focused, g_captured && !focused);
  if (!focused) g_captured = false;
}

void OnKey(const SDL_KeyboardEvent& e) {
  const bool down = e.type == SDL_KEYDOWN;
  const uint32_t mods = KeyMods(static_cast<SDL_Keymod>(e.keysym.mod));
  const bool numLock = (e.keysym.mod & KMOD_NUM) != 0;
  const PlatKey k = plat_TranslateKey(static_cast<uint32_t>(e.keysym.scancode), mods, numLock);
  // A key without a virtual-key code posts nothing and leaves g_suppressChar alone.
  if (!k.vk) return;
  const bool alt = (mods & PLAT_KMOD_ALT) != 0;
  const uint32_t lp = plat_KeyLParam(k, !down, down && e.repeat, alt);
  const uint32_t msg = down ? (k.sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (k.sys ? WM_SYSKEYUP : WM_KEYUP);
  plat_PostMessage(msg, k.vk, static_cast<intptr_t>(lp));
  if (!down) return;
  // Each translated key press forgets the previous character, so a stale one cannot swallow later
  // text.
  g_suppressChar = 0;
  if (k.ch) {
    plat_PostMessage(WM_CHAR, k.ch, static_cast<intptr_t>(lp));
    // Control characters are not remembered because OnText drops them anyway: 0x0D stores 0, while
    // 0x2E is stored and the matching text input is skipped once.
    g_suppressChar = k.ch >= 0x20 ? k.ch : 0;
  }
}

void OnText(const char* s) {
  const SDL_Keymod m = SDL_GetModState();
  // Ctrl together with Alt still passes, since AltGr can be reported as both.
  const bool ctrlOnly = (m & KMOD_CTRL) && !(m & KMOD_ALT);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    uint32_t cp;
    int extra;
    // Decodes UTF-8 by the lead byte. For C3 A9, the lead gives cp = 3 and extra = 1, then (3 <<
    // 6) | 0x29 = 0xE9, which is posted.
    if (*p < 0x80) { cp = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
    else { ++p; continue; }
    ++p;
    bool bad = false;
    // The terminating zero fails the continuation test too, so a sequence cut short cannot carry
    // the loop past the end of the string.
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    // p still points at the byte that broke the sequence, which is then decoded as a new start.
    if (bad) continue;
    // Latin-1 printable characters only; control characters are synthesised
    // from their keys, and Ctrl+letter is a control character.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0xFF || ctrlOnly) continue;
    // The match is used up at once, so the same character typed again without a key message gets
    // through.
    if (cp == g_suppressChar) {
      g_suppressChar = 0;
      continue;
    }
    // lParam 1 is a repeat count of one with no scan code, as text input does not name a key.
    plat_PostMessage(WM_CHAR, cp, 1);
  }
}

// idx selects matching entries in the flag, down and up tables; other buttons are ignored.
void OnMouseButton(const SDL_MouseButtonEvent& e) {
  int idx;
  switch (e.button) {
    case SDL_BUTTON_LEFT: idx = 0; break;
    case SDL_BUTTON_RIGHT: idx = 1; break;
    case SDL_BUTTON_MIDDLE: idx = 2; break;
    default: return;
  }
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // The flag changes before the message is built, so a press reports its own button as held and a
  // release does not.
  if (down) g_buttons |= kButtonFlag[idx];
  else g_buttons &= ~kButtonFlag[idx];
  // In relative mode the accumulated position stands; the event's own coordinates would make it
  // jump.
  if (!g_relative) {
    g_mouseX = e.x;
    g_mouseY = e.y;
  }
  plat_PostMessage(down ? kButtonDown[idx] : kButtonUp[idx], MkFlags(), MouseLParam(g_mouseX, g_mouseY));
}

void OnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(e.key); break;
    case SDL_TEXTINPUT: OnText(e.text.text); break;
    case SDL_MOUSEMOTION:
      // Relative deltas are added without clamping, so the position may run outside the client
      // area.
      if (g_relative) {
        g_mouseX += e.motion.xrel;
        g_mouseY += e.motion.yrel;
      } else {
        g_mouseX = e.motion.x;
        g_mouseY = e.motion.y;
      }
      plat_PostMessage(WM_MOUSEMOVE, MkFlags(), MouseLParam(g_mouseX, g_mouseY));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnMouseButton(e.button); break;
    // One notch is 120 units, limited to a signed 16-bit value: 274 notches would be 32880 and
    // become 32767. Purely horizontal scrolling has y = 0 and posts nothing.
    case SDL_MOUSEWHEEL: {
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (!notches) break;
      const int delta = std::clamp(notches * 120, -32768, 32767);
      plat_PostMessage(WM_MOUSEWHEEL, WheelWParam(delta, MkFlags()), MouseLParam(g_mouseX, g_mouseY));
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SetFocus(false); break;
        case SDL_WINDOWEVENT_EXPOSED: plat_PostMessage(WM_PAINT, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: plat_PostMessage(WM_CLOSE, 0, 0); break;
        default: break;
      }
      break;
    default: break;  // SDL_QUIT follows the window's close event: nothing more
  }
}

// Runs on SDL's audio thread. A stereo frame of 16-bit samples takes 4 bytes, so len 4096 asks for
// 1024 frames. Without a client function the buffer is filled with silence.
void SDLCALL AudioCallback(void*, Uint8* stream, int len) {
  if (g_audioFn) g_audioFn(g_audioUser, reinterpret_cast<int16_t*>(stream), len / 4);
  else std::memset(stream, 0, static_cast<size_t>(len));
}

}  // namespace

namespace platint {

bool SdlInit() {
  // Must precede SDL_Init, which is where SDL would install its handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT/SIGTERM are ours
  SignalBlock block;                              // threads SDL starts inherit it
  // Audio is left to SdlAudioOpen, so a machine without sound can still show the window.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    SDL_Quit();
    return false;
  }
  if (SDL_GetNumVideoDisplays() < 1) {
    SDL_Quit();
    return false;
  }
  return true;
}

// Audio goes first so that the callback has stopped before the rest is torn down; the window and
// renderer must go before SDL_Quit.
void SdlShutdown() {
  SdlAudioClose();
  SdlDestroyWindow();
  SDL_Quit();
  g_modeW = g_modeH = 0;
  g_fullscreen = false;
}

// Returns as soon as the queue is empty; it does not wait for events.
void SdlPump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) OnEvent(e);
}

// Allows one window at a time, with sides from 1 to 8192. On failure no window is left behind, so
// the call can be repeated.
bool SdlCreateWindow(const char* title, int x, int y, int w, int h) {
  if (g_win || w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  SignalBlock block;
  g_win = SDL_CreateWindow(title ? title : "", x, y, w, h, SDL_WINDOW_SHOWN);
  if (!g_win) {
    std::fprintf(stderr, "cannot create the window: %s\n", SDL_GetError());
    return false;
  }
  g_ren = SDL_CreateRenderer(g_win, -1, 0);
  if (!g_ren) {
    std::fprintf(stderr, "cannot create a renderer: %s\n", SDL_GetError());
    SDL_DestroyWindow(g_win);
    g_win = nullptr;
    return false;
  }
  g_title = title ? title : "";
  g_clientW = w;
  g_clientH = h;
  g_fullscreen = false;
  // SDL sends the text events that OnText handles only while text input is on.
  SDL_StartTextInput();
  SDL_ShowCursor(CursorCounter() >= 0 ? SDL_ENABLE : SDL_DISABLE);
  // Cleared first, or SetFocus(true) could take the activation for a repeat and post nothing.
  g_focused = false;
  SetFocus(true);  // the desktop activates a new window
  return true;
}

// Releases in reverse order of creation, as the texture belongs to the renderer and the renderer
// to the window. Calling it with nothing open is harmless.
void SdlDestroyWindow() {
  if (g_tex) SDL_DestroyTexture(g_tex);
  if (g_ren) SDL_DestroyRenderer(g_ren);
  if (g_win) SDL_DestroyWindow(g_win);
  g_tex = nullptr;
  g_ren = nullptr;
  g_win = nullptr;
  g_texW = g_texH = 0;
  g_focused = false;
  g_captured = false;
  g_relative = false;
}

bool SdlWindowExists() { return g_win != nullptr; }

void SdlSetWindowTitle(const char* title) {
  g_title = title ? title : "";
  if (g_win) SDL_SetWindowTitle(g_win, g_title.c_str());
}

// The pointer is into g_title, so it holds only until the title is next changed.
const char* SdlGetWindowTitle() { return g_title.c_str(); }

void SdlGetDesktopSize(int* w, int* h) {
  SDL_DisplayMode dm;
  // SDL returns a negative index on failure, which falls back to display 0.
  const int display = g_win ? std::max(0, SDL_GetWindowDisplayIndex(g_win)) : 0;
  if (SDL_GetDesktopDisplayMode(display, &dm) != 0) dm.w = dm.h = 0;
  if (w) *w = dm.w;
  if (h) *h = dm.h;
}

// Right and bottom are exclusive: x = 100 with a width of 640 gives right = 740. Without a window
// the rectangle is all zeros.
void SdlGetWindowRect(PlatRect* r) {
  if (!r) return;
  *r = {0, 0, 0, 0};
  if (!g_win) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(g_win, &x, &y);
  SDL_GetWindowSize(g_win, &w, &h);
  *r = {x, y, x + w, y + h};
}

void SdlGetClientSize(int* w, int* h) {
  int cw = 0, ch = 0;
  // Full screen reports the picture size, not the desktop's, to agree with the mouse coordinates.
  if (g_fullscreen) {
    cw = g_modeW;
    ch = g_modeH;
  } else if (g_win) {
    SDL_GetWindowSize(g_win, &cw, &ch);
  }
  if (w) *w = cw;
  if (h) *h = ch;
}

// Ignored in full screen, and for sizes SdlCreateWindow would refuse.
void SdlMoveWindow(const PlatRect& r) {
  if (!g_win || g_fullscreen) return;
  // Subtracting in 64 bits keeps extreme coordinates from overflowing before the range check.
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
  SDL_SetWindowPosition(g_win, r.left, r.top);
  SDL_SetWindowSize(g_win, static_cast<int>(w), static_cast<int>(h));
  // Remembered so that leaving full screen returns to this size.
  g_clientW = static_cast<int>(w);
  g_clientH = static_cast<int>(h);
}

void SdlMinimizeWindow() {
  if (g_win) SDL_MinimizeWindow(g_win);
}

void SdlRestoreWindow() {
  if (g_win) SDL_RestoreWindow(g_win);
}

// Returns the number of entries written, at most max. When the list is cut short, the smallest
// sizes are the ones kept.
int SdlEnumDisplayModes(PlatMode* modes, int max) {
  // The picture is stretched to the display, so every standard size can be
  // shown; the display's own modes are offered as well.
  std::vector<PlatMode> list(std::begin(kStandardModes), std::end(kStandardModes));
  // A negative result on error skips the loop and leaves just the standard modes.
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode dm;
    if (SDL_GetDisplayMode(0, i, &dm) != 0 || dm.w <= 0 || dm.h <= 0) continue;
    int bpp = static_cast<int>(SDL_BITSPERPIXEL(dm.format));
    // SDL counts only the colour bits of formats such as XRGB8888, giving 24 for a 32-bit pixel.
    if (bpp == 24) bpp = 32;
    list.push_back({dm.w, dm.h, bpp});
  }
  // Sorting puts equal modes side by side, which std::unique needs; modes that differ only in
  // refresh rate merge into one. At equal size the deeper mode comes first.
  std::sort(list.begin(), list.end(), [](const PlatMode& a, const PlatMode& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.bpp > b.bpp;
  });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const PlatMode& a, const PlatMode& b) {
                           return a.width == b.width && a.height == b.height && a.bpp == b.bpp;
                         }),
             list.end());
  int out = 0;
  for (const PlatMode& m : list) {
    if (out >= max) break;
    modes[out++] = m;
  }
  return out;
}

// Returns 0, or -1 with the previous texture and mode still in force.
int SdlSetDisplayMode(int w, int h, bool fullscreen) {
  if (!g_win) return -1;
  SDL_Texture* old = g_tex;
  const int oldW = g_texW, oldH = g_texH;
  // Hides the old texture from MakeTexture, which would otherwise destroy it and leave nothing to
  // go back to.
  g_tex = nullptr;
  if (!MakeTexture(w, h)) {
    g_tex = old;
    g_texW = oldW;
    g_texH = oldH;
    return -1;
  }
  if (fullscreen) {
    // Saved only when coming from the window; between two full-screen modes this would record the
    // full-screen position instead.
    if (!g_fullscreen) SDL_GetWindowPosition(g_win, &g_winX, &g_winY);
    if (SDL_SetWindowFullscreen(g_win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      SDL_DestroyTexture(g_tex);
      g_tex = old;
      g_texW = oldW;
      g_texH = oldH;
      return -1;
    }
    // Mouse events arrive in picture pixels through the logical size.
    SDL_RenderSetLogicalSize(g_ren, w, h);
  } else {
    // Full screen is left first, so that the size and position apply to the ordinary window.
    if (g_fullscreen) {
      SDL_SetWindowFullscreen(g_win, 0);
      SDL_SetWindowSize(g_win, g_clientW, g_clientH);
      SDL_SetWindowPosition(g_win, g_winX, g_winY);
    }
    SDL_RenderSetLogicalSize(g_ren, 0, 0);  // stretched to the client area
  }
  // The old texture is let go only once the switch can no longer fail.
  if (old) SDL_DestroyTexture(old);
  g_modeW = w;
  g_modeH = h;
  g_fullscreen = fullscreen;
  return 0;
}

bool SdlIsFullscreen() { return g_fullscreen; }

void SdlPresent(const uint32_t* pixels, int w, int h, int pitch) {
  if (!g_ren) return;
  // The texture is built on demand, so a frame of a new size needs no mode change first.
  if ((!g_tex || g_texW != w || g_texH != h) && !MakeTexture(w, h)) return;
  void* dst = nullptr;
  int dstPitch = 0;
  if (SDL_LockTexture(g_tex, nullptr, &dst, &dstPitch) != 0) return;
  // Both pitches are passed because rows of the locked texture may be longer than w * 4 bytes.
  plat_CopyFrame32(dst, dstPitch, pixels, pitch, w, h);
  SDL_UnlockTexture(g_tex);
  // Black fills the bars left by the logical size: 640x480 on a 1920x1080 display scales by 2.25
  // to 1440x1080, leaving 240 pixels on each side.
  SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
  SDL_RenderClear(g_ren);
  SDL_RenderCopy(g_ren, g_tex, nullptr, nullptr);
  SDL_RenderPresent(g_ren);
}

void SdlApplyCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlSetCursorPos(int x, int y) {
  g_mouseX = x;
  g_mouseY = y;
  if (!g_win || g_relative) return;  // relative mode: only the reported position moves
  int wx = x, wy = y;
  // Converts picture pixels to window pixels. With 640x480 shown on 1920x1080, (320, 240) becomes
  // (960, 540).
  if (g_fullscreen && g_ren) SDL_RenderLogicalToWindow(g_ren, static_cast<float>(x), static_cast<float>(y), &wx, &wy);
  SDL_WarpMouseInWindow(g_win, wx, wy);
}

void SdlSetCapture(bool on) {
  SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
  g_captured = on;
}

// If switching on fails, the old state stays; switching off always returns to absolute
// coordinates.
void SdlSetRelativeMouse(bool on) {
  if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 || !on) g_relative = on;
}

int SdlMessageBox(const char* caption, const char* text, uint32_t style) {
  SDL_MessageBoxButtonData buttons[3];
  int n = 0;
  auto add = [&](int id, const char* label) {
    buttons[n].flags = 0;
    buttons[n].buttonid = id;
    buttons[n].text = label;
    ++n;
  };
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: add(IDOK, "OK"); add(IDCANCEL, "Cancel"); break;
    case MB_YESNO: add(IDYES, "Yes"); add(IDNO, "No"); break;
    case MB_YESNOCANCEL: add(IDYES, "Yes"); add(IDNO, "No"); add(IDCANCEL, "Cancel"); break;
    default: add(IDOK, "OK"); break;
  }
  // Return picks the first button and Escape the last. With a lone OK both flags land on the same
  // button, hence the |=.
  buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  buttons[n - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData data;
  std::memset(&data, 0, sizeof data);
  // The high four bits choose the icon, the low four the buttons: 0x34 is a warning with Yes and
  // No. Other icons show as information.
  const uint32_t icon = style & 0xF0;
  data.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
               : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                        : SDL_MESSAGEBOX_INFORMATION;
  data.window = g_win;
  data.title = caption ? caption : "";
  data.message = text ? text : "";
  data.numbuttons = n;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return BoxFallback(caption, text, style);
  if (pressed < 0) return buttons[n - 1].buttonid;  // closed: as Escape
  return pressed;
}

// Any open device is closed first, so a call also serves to change the rate or callback.
bool SdlAudioOpen(int rate, int frames, PlatAudioFn fn, void* user) {
  SdlAudioClose();
  SignalBlock block;  // the audio thread inherits the mask
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "no audio: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want, have;
  std::memset(&want, 0, sizeof want);
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // The field is 16 bits wide: 70000 frames would wrap to 4464, so the count is capped at 32768.
  want.samples = static_cast<Uint16>(std::min(frames, 32768));
  want.callback = AudioCallback;
  // Set before the device is opened, so the callback finds them in place from its first run.
  g_audioFn = fn;
  g_audioUser = user;
  // No allowed changes: SDL converts our format to the device's.
  g_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_audio) {
    std::fprintf(stderr, "no audio device: %s\n", SDL_GetError());
    g_audioFn = nullptr;
    g_audioUser = nullptr;
    return false;
  }
  // SDL opens devices paused; the callback starts here.
  SDL_PauseAudioDevice(g_audio, 0);
  return true;
}

// SDL_CloseAudioDevice waits for a running callback, so the function and its user pointer are
// cleared only after their last use.
void SdlAudioClose() {
  if (g_audio) SDL_CloseAudioDevice(g_audio);
  g_audio = 0;
  g_audioFn = nullptr;
  g_audioUser = nullptr;
}

bool SdlAudioIsOpen() { return g_audio != 0; }
// Holds the callback off while shared sound data changes. Each lock needs its unlock, or the sound
// stays stopped.
void SdlAudioLock() {
  if (g_audio) SDL_LockAudioDevice(g_audio);
}
void SdlAudioUnlock() {
  if (g_audio) SDL_UnlockAudioDevice(g_audio);
}
void SdlAudioPause(bool paused) {
  if (g_audio) SDL_PauseAudioDevice(g_audio, paused ? 1 : 0);
}

}  // namespace platint
