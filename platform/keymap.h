// Key translation: a keyboard position (USB HID usage number, which is also
// SDL's scancode number) and the modifier and NumLock state become the
// virtual key, the extended-key flag, a PC scan code and any character the
// game expects to be synthesised for the press. OEM keys are mapped by their
// US-layout position, so the game's key bindings don't move with the layout.
#pragma once
#include <cstdint>

// Keyboard positions (USB HID usages).
enum : uint32_t {
  PLAT_SC_A = 4,  // ... PLAT_SC_A + 25 is Z
  PLAT_SC_1 = 30,  // ... 9 at 38
  PLAT_SC_0 = 39,
  PLAT_SC_RETURN = 40,
  PLAT_SC_ESCAPE = 41,
  PLAT_SC_BACKSPACE = 42,
  PLAT_SC_TAB = 43,
  PLAT_SC_SPACE = 44,
  PLAT_SC_MINUS = 45,
  PLAT_SC_EQUALS = 46,
  PLAT_SC_LEFTBRACKET = 47,
  PLAT_SC_RIGHTBRACKET = 48,
  PLAT_SC_BACKSLASH = 49,
  PLAT_SC_NONUSHASH = 50,
  PLAT_SC_SEMICOLON = 51,
  PLAT_SC_APOSTROPHE = 52,
  PLAT_SC_GRAVE = 53,
  PLAT_SC_COMMA = 54,
  PLAT_SC_PERIOD = 55,
  PLAT_SC_SLASH = 56,
  PLAT_SC_CAPSLOCK = 57,
  PLAT_SC_F1 = 58,  // ... F12 at 69
  PLAT_SC_PRINTSCREEN = 70,
  PLAT_SC_SCROLLLOCK = 71,
  PLAT_SC_PAUSE = 72,
  PLAT_SC_INSERT = 73,
  PLAT_SC_HOME = 74,
  PLAT_SC_PAGEUP = 75,
  PLAT_SC_DELETE = 76,
  PLAT_SC_END = 77,
  PLAT_SC_PAGEDOWN = 78,
  PLAT_SC_RIGHT = 79,
  PLAT_SC_LEFT = 80,
  PLAT_SC_DOWN = 81,
  PLAT_SC_UP = 82,
  PLAT_SC_NUMLOCK = 83,
  PLAT_SC_KP_DIVIDE = 84,
  PLAT_SC_KP_MULTIPLY = 85,
  PLAT_SC_KP_MINUS = 86,
  PLAT_SC_KP_PLUS = 87,
  PLAT_SC_KP_ENTER = 88,
  PLAT_SC_KP_1 = 89,  // ... KP_9 at 97
  PLAT_SC_KP_0 = 98,
  PLAT_SC_KP_PERIOD = 99,
  PLAT_SC_NONUSBACKSLASH = 100,
  PLAT_SC_APPLICATION = 101,
  PLAT_SC_LCTRL = 224,
  PLAT_SC_LSHIFT = 225,
  PLAT_SC_LALT = 226,
  PLAT_SC_LGUI = 227,
  PLAT_SC_RCTRL = 228,
  PLAT_SC_RSHIFT = 229,
  PLAT_SC_RALT = 230,
  PLAT_SC_RGUI = 231,
  PLAT_SC_COUNT = 232,
};

// Modifier state at the time of the key event.
enum : uint32_t { PLAT_KMOD_SHIFT = 1, PLAT_KMOD_CTRL = 2, PLAT_KMOD_ALT = 4 };

struct PlatKey {
  uint32_t vk;     // 0: a key the game has no code for (ignored)
  uint32_t scan;   // PC scan code (set 1, without the E0 prefix)
  bool extended;   // lParam bit 24
  bool sys;        // WM_SYSKEYDOWN/UP rather than WM_KEYDOWN/UP
  uint32_t ch;     // character to queue after the key down (0: none; the
                   // printable ones otherwise come from text input)
};

PlatKey plat_TranslateKey(uint32_t scancode, uint32_t mods, bool numLock);

// Whether a key goes out as WM_SYSKEYDOWN/UP: while Alt is held (but not
// with Ctrl, which makes AltGr combinations ordinary keys), the Alt key
// itself, and F10.
bool plat_IsSysKey(uint32_t vk, bool altHeld, bool ctrlHeld);

// The lParam of a key message: repeat count 1, scan code, extended bit,
// Alt-held bit, previous state (repeats and key ups) and the key-up bit.
uint32_t plat_KeyLParam(const PlatKey& key, bool up, bool repeat, bool altHeld);

// Virtual key of a printable ASCII character on a US keyboard (the shifted
// symbols give their key's code); 0 when none.
uint32_t plat_VkForChar(char c);
// PC scan code of a virtual key (0 when unknown).
uint32_t plat_ScanForVk(uint32_t vk);
// Virtual key by its name without the VK_ prefix ("ESCAPE", "F1",
// "NUMPAD5", "OEM_PLUS"; any letter case), a single letter or digit, or 0.
uint32_t plat_VkFromName(const char* name);
