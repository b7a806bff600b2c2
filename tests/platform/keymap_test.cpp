/*
 * Checks how a scancode, with modifier and NumLock state, becomes a window-message key, and how
 * such a key is packed into an lParam or looked up by name or character. A single table drives the
 * main test, which passes its rows to plat_TranslateKey and compares the fields of the result. The
 * later tests cover scancodes without a key, the lParam bits and the two lookups. No back end is
 * started here, so the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include "platform/keymap.h"
#include "platform/winmsg.h"

namespace {

// These are bit flags and can be joined: C | S stands for Ctrl and Shift held together.
constexpr uint32_t S = PLAT_KMOD_SHIFT, C = PLAT_KMOD_CTRL, A = PLAT_KMOD_ALT;

// The scancode, mods and numLock fields are the input to plat_TranslateKey; vk, extended, sys and
// ch are what must come out. The what text serves only to name the row in a failure.
struct KeyCase {
  const char* what;
  uint32_t scancode;
  uint32_t mods;
  // Decides the numpad digit and period rows: PLAT_SC_KP_1 + 4 gives VK_NUMPAD5 with the character
  // '5' when it is on, but VK_CLEAR and no character when it is off.
  bool numLock;
  uint32_t vk;
  bool extended;
  // An Alt key expects this even with mods 0, because on release Alt has already left the modifier
  // state.
  bool sys;
  // The character that comes with the key itself, 0 for none. Ctrl with a letter gives the
  // letter's place in the alphabet, so ctrl z expects 26, while ctrl 1 expects 0.
  uint32_t ch;
};

// Letters, function keys and numpad digits are reached by an offset from the first of their run:
// PLAT_SC_A + 25 is Z, PLAT_SC_F1 + 9 is F10 and PLAT_SC_KP_1 + 8 is numpad 9. A new row can use
// the same arithmetic.
const KeyCase kCases[] = {
    // Letters and digits: upper-case ASCII codes, no character of our own
    // (text input supplies it).
    {"a", PLAT_SC_A, 0, true, 'A', false, false, 0},
    {"shift z", PLAT_SC_A + 25, S, true, 'Z', false, false, 0},
    {"1", PLAT_SC_1, 0, true, '1', false, false, 0},
    {"0", PLAT_SC_0, 0, true, '0', false, false, 0},
    // Control characters.
    {"backspace", PLAT_SC_BACKSPACE, 0, true, VK_BACK, false, false, 8},
    {"tab", PLAT_SC_TAB, 0, true, VK_TAB, false, false, 9},
    {"enter", PLAT_SC_RETURN, 0, true, VK_RETURN, false, false, 13},
    {"escape", PLAT_SC_ESCAPE, 0, true, VK_ESCAPE, false, false, 27},
    {"ctrl a", PLAT_SC_A, C, true, 'A', false, false, 1},
    {"ctrl z", PLAT_SC_A + 25, C | S, true, 'Z', false, false, 26},
    {"ctrl 1", PLAT_SC_1, C, true, '1', false, false, 0},
    // Extended keys.
    {"right ctrl", PLAT_SC_RCTRL, C, true, VK_CONTROL, true, false, 0},
    {"left ctrl", PLAT_SC_LCTRL, C, true, VK_CONTROL, false, false, 0},
    {"right alt", PLAT_SC_RALT, A, true, VK_MENU, true, true, 0},
    {"left alt", PLAT_SC_LALT, A, true, VK_MENU, false, true, 0},
    {"alt released", PLAT_SC_LALT, 0, true, VK_MENU, false, true, 0},
    {"left shift", PLAT_SC_LSHIFT, S, true, VK_SHIFT, false, false, 0},
    {"right shift", PLAT_SC_RSHIFT, S, true, VK_SHIFT, false, false, 0},
    {"up", PLAT_SC_UP, 0, true, VK_UP, true, false, 0},
    {"left", PLAT_SC_LEFT, 0, false, VK_LEFT, true, false, 0},
    {"insert", PLAT_SC_INSERT, 0, true, VK_INSERT, true, false, 0},
    {"delete", PLAT_SC_DELETE, 0, true, VK_DELETE, true, false, 0},
    {"home", PLAT_SC_HOME, 0, true, VK_HOME, true, false, 0},
    {"end", PLAT_SC_END, 0, true, VK_END, true, false, 0},
    {"page up", PLAT_SC_PAGEUP, 0, true, VK_PRIOR, true, false, 0},
    {"page down", PLAT_SC_PAGEDOWN, 0, true, VK_NEXT, true, false, 0},
    {"numpad enter", PLAT_SC_KP_ENTER, 0, true, VK_RETURN, true, false, 13},
    {"numpad divide", PLAT_SC_KP_DIVIDE, 0, true, VK_DIVIDE, true, false, 0},
    {"numpad multiply", PLAT_SC_KP_MULTIPLY, 0, true, VK_MULTIPLY, false, false, 0},
    {"numpad minus", PLAT_SC_KP_MINUS, 0, false, VK_SUBTRACT, false, false, 0},
    {"numpad plus", PLAT_SC_KP_PLUS, 0, true, VK_ADD, false, false, 0},
    // The numpad with NumLock on: digits and their characters.
    {"kp0 on", PLAT_SC_KP_0, 0, true, VK_NUMPAD0, false, false, '0'},
    {"kp1 on", PLAT_SC_KP_1, 0, true, VK_NUMPAD1, false, false, '1'},
    {"kp5 on", PLAT_SC_KP_1 + 4, 0, true, VK_NUMPAD5, false, false, '5'},
    {"kp9 on", PLAT_SC_KP_1 + 8, 0, true, VK_NUMPAD9, false, false, '9'},
    {"kp. on", PLAT_SC_KP_PERIOD, 0, true, VK_DECIMAL, false, false, '.'},
    // ... and off: navigation keys without the extended bit.
    {"kp0 off", PLAT_SC_KP_0, 0, false, VK_INSERT, false, false, 0},
    {"kp1 off", PLAT_SC_KP_1, 0, false, VK_END, false, false, 0},
    {"kp2 off", PLAT_SC_KP_1 + 1, 0, false, VK_DOWN, false, false, 0},
    {"kp3 off", PLAT_SC_KP_1 + 2, 0, false, VK_NEXT, false, false, 0},
    {"kp4 off", PLAT_SC_KP_1 + 3, 0, false, VK_LEFT, false, false, 0},
    {"kp5 off", PLAT_SC_KP_1 + 4, 0, false, VK_CLEAR, false, false, 0},
    {"kp6 off", PLAT_SC_KP_1 + 5, 0, false, VK_RIGHT, false, false, 0},
    {"kp7 off", PLAT_SC_KP_1 + 6, 0, false, VK_HOME, false, false, 0},
    {"kp8 off", PLAT_SC_KP_1 + 7, 0, false, VK_UP, false, false, 0},
    {"kp9 off", PLAT_SC_KP_1 + 8, 0, false, VK_PRIOR, false, false, 0},
    {"kp. off", PLAT_SC_KP_PERIOD, 0, false, VK_DELETE, false, false, 0},
    // OEM keys by US position.
    {"minus", PLAT_SC_MINUS, 0, true, VK_OEM_MINUS, false, false, 0},
    {"equals", PLAT_SC_EQUALS, 0, true, VK_OEM_PLUS, false, false, 0},
    {"[", PLAT_SC_LEFTBRACKET, 0, true, VK_OEM_4, false, false, 0},
    {"]", PLAT_SC_RIGHTBRACKET, 0, true, VK_OEM_6, false, false, 0},
    {"backslash", PLAT_SC_BACKSLASH, 0, true, VK_OEM_5, false, false, 0},
    {";", PLAT_SC_SEMICOLON, 0, true, VK_OEM_1, false, false, 0},
    {"'", PLAT_SC_APOSTROPHE, 0, true, VK_OEM_7, false, false, 0},
    {"`", PLAT_SC_GRAVE, 0, true, VK_OEM_3, false, false, 0},
    {",", PLAT_SC_COMMA, 0, true, VK_OEM_COMMA, false, false, 0},
    {".", PLAT_SC_PERIOD, 0, true, VK_OEM_PERIOD, false, false, 0},
    {"/", PLAT_SC_SLASH, 0, true, VK_OEM_2, false, false, 0},
    {"iso extra key", PLAT_SC_NONUSBACKSLASH, 0, true, VK_OEM_102, false, false, 0},
    // System keys: Alt held (not with Ctrl) and F10.
    {"alt x", PLAT_SC_A + 23, A, true, 'X', false, true, 0},
    {"ctrl alt x", PLAT_SC_A + 23, A | C, true, 'X', false, false, 0},
    {"alt enter", PLAT_SC_RETURN, A, true, VK_RETURN, false, true, 0},
    {"f10", PLAT_SC_F1 + 9, 0, true, VK_F10, false, true, 0},
    {"f9", PLAT_SC_F1 + 8, 0, true, VK_F9, false, false, 0},
    {"f12", PLAT_SC_F1 + 11, 0, true, VK_F12, false, false, 0},
};

}  // namespace

TEST(KeyTranslate, Table) {
  // The checks do not stop at the first mismatch, so one run reports all the wrong rows, each by
  // its label.
  for (const KeyCase& c : kCases) {
    const PlatKey k = plat_TranslateKey(c.scancode, c.mods, c.numLock);
    EXPECT_EQ(k.vk, c.vk) << c.what;
    EXPECT_EQ(k.extended, c.extended) << c.what;
    EXPECT_EQ(k.sys, c.sys) << c.what;
    EXPECT_EQ(k.ch, c.ch) << c.what;
    // The table lists no scan codes, so a row only has to have one. The exact values for Up and A
    // are checked through the lParam in LParamBits.
    EXPECT_NE(k.scan, 0u) << c.what;
  }
}

// A vk of 0 is the answer for "no key". The value 0xFFFFFFFF would slip past an upper bound tested
// on a signed number, where it reads as -1.
TEST(KeyTranslate, UnknownPositionsGiveNoKey) {
  EXPECT_EQ(plat_TranslateKey(0, 0, true).vk, 0u);
  EXPECT_EQ(plat_TranslateKey(200, 0, true).vk, 0u);
  EXPECT_EQ(plat_TranslateKey(PLAT_SC_COUNT, 0, true).vk, 0u);
  EXPECT_EQ(plat_TranslateKey(0xFFFFFFFFu, 0, true).vk, 0u);
}

TEST(KeyTranslate, LParamBits) {
  const PlatKey up = plat_TranslateKey(PLAT_SC_UP, 0, true);
  // Reads as repeat count 1 in the low 16 bits, scan code 0x48 in bits 16 to 23 and the extended
  // flag in bit 24.
  EXPECT_EQ(plat_KeyLParam(up, false, false, false), 0x01480001u);
  EXPECT_EQ(plat_KeyLParam(up, false, true, false), 0x41480001u);
  // A release sets bit 31 and bit 30 together, even though the flag that sets bit 30 alone in the
  // check above is false here.
  EXPECT_EQ(plat_KeyLParam(up, true, false, false), 0xC1480001u);
  const PlatKey a = plat_TranslateKey(PLAT_SC_A, A, true);
  // Scan code 0x1E without the extended flag; the last argument adds bit 29, which is 0x20000000.
  EXPECT_EQ(plat_KeyLParam(a, false, false, true), 0x201E0001u);
}

// Names are matched without regard to case and carry no VK_ prefix; a single letter or digit names
// its own key. An unknown or empty name gives 0, the same "no key" value as in translation.
TEST(KeyTranslate, NamesAndCharacters) {
  EXPECT_EQ(plat_VkFromName("ESCAPE"), static_cast<uint32_t>(VK_ESCAPE));
  EXPECT_EQ(plat_VkFromName("escape"), static_cast<uint32_t>(VK_ESCAPE));
  EXPECT_EQ(plat_VkFromName("F11"), static_cast<uint32_t>(VK_F11));
  EXPECT_EQ(plat_VkFromName("oem_plus"), static_cast<uint32_t>(VK_OEM_PLUS));
  EXPECT_EQ(plat_VkFromName("x"), static_cast<uint32_t>('X'));
  EXPECT_EQ(plat_VkFromName("7"), static_cast<uint32_t>('7'));
  EXPECT_EQ(plat_VkFromName("VK_ESCAPE"), 0u);
  EXPECT_EQ(plat_VkFromName("?"), 0u);
  EXPECT_EQ(plat_VkFromName(""), 0u);
  EXPECT_EQ(plat_VkForChar('q'), static_cast<uint32_t>('Q'));
  // The lookup goes by the US layout and returns the key alone: '@' gives the 2 key, and nothing
  // in the result says that Shift is needed.
  EXPECT_EQ(plat_VkForChar('@'), static_cast<uint32_t>('2'));
  EXPECT_EQ(plat_VkForChar('?'), static_cast<uint32_t>(VK_OEM_2));
  EXPECT_EQ(plat_VkForChar(' '), static_cast<uint32_t>(VK_SPACE));
  EXPECT_EQ(plat_VkForChar('\x01'), 0u);
}
