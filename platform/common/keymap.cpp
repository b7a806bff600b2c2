// Keyboard position → virtual key table and the rules around it (NumLock,
// extended keys, system keys, synthesised control characters).
#include "platform/keymap.h"

#include <cctype>
#include <cstring>

#include "platform/winmsg.h"

namespace {

// What one keyboard position sends: virtual key, hardware scan code and whether lParam carries the
// extended bit. A vk of 0 marks a position without a key; plat_TranslateKey relies on that to
// return an empty PlatKey.
struct Entry {
  uint8_t vk, scan;
  bool ext;
};

// Indexed by keyboard position; letters and digits are filled in by Table().
struct Table {
  // Zeroed first, so a position that the constructor does not set stays unmapped.
  Entry e[PLAT_SC_COUNT] = {};
  Table() {
    static const char kRow1[] = "QWERTYUIOP";
    static const char kRow2[] = "ASDFGHJKL";
    static const char kRow3[] = "ZXCVBNM";
    // A letter's position follows the alphabet, but its scan code follows the row it sits in. E is
    // third in kRow1, so it goes to PLAT_SC_A + 4 with scan 0x10 + 2 = 0x12.
    auto letter = [this](char c, int scan) {
      e[PLAT_SC_A + (c - 'A')] = {static_cast<uint8_t>(c), static_cast<uint8_t>(scan), false};
    };
    for (int i = 0; kRow1[i]; ++i) letter(kRow1[i], 0x10 + i);
    for (int i = 0; kRow2[i]; ++i) letter(kRow2[i], 0x1E + i);
    for (int i = 0; kRow3[i]; ++i) letter(kRow3[i], 0x2C + i);
    // 1 to 9 take scans 0x02 to 0x0A. The 0 key sits after 9 on the keyboard and takes 0x0B, while
    // its character comes before '1', so it cannot be part of the loop.
    for (int i = 0; i < 9; ++i)
      e[PLAT_SC_1 + i] = {static_cast<uint8_t>('1' + i), static_cast<uint8_t>(0x02 + i), false};
    e[PLAT_SC_0] = {'0', 0x0B, false};
    auto set = [this](uint32_t sc, uint32_t vk, int scan, bool ext) {
      e[sc] = {static_cast<uint8_t>(vk), static_cast<uint8_t>(scan), ext};
    };
    set(PLAT_SC_RETURN, VK_RETURN, 0x1C, false);
    set(PLAT_SC_ESCAPE, VK_ESCAPE, 0x01, false);
    set(PLAT_SC_BACKSPACE, VK_BACK, 0x0E, false);
    set(PLAT_SC_TAB, VK_TAB, 0x0F, false);
    set(PLAT_SC_SPACE, VK_SPACE, 0x39, false);
    set(PLAT_SC_MINUS, VK_OEM_MINUS, 0x0C, false);
    set(PLAT_SC_EQUALS, VK_OEM_PLUS, 0x0D, false);
    set(PLAT_SC_LEFTBRACKET, VK_OEM_4, 0x1A, false);
    set(PLAT_SC_RIGHTBRACKET, VK_OEM_6, 0x1B, false);
    set(PLAT_SC_BACKSLASH, VK_OEM_5, 0x2B, false);
    set(PLAT_SC_NONUSHASH, VK_OEM_5, 0x2B, false);
    set(PLAT_SC_SEMICOLON, VK_OEM_1, 0x27, false);
    set(PLAT_SC_APOSTROPHE, VK_OEM_7, 0x28, false);
    set(PLAT_SC_GRAVE, VK_OEM_3, 0x29, false);
    set(PLAT_SC_COMMA, VK_OEM_COMMA, 0x33, false);
    set(PLAT_SC_PERIOD, VK_OEM_PERIOD, 0x34, false);
    set(PLAT_SC_SLASH, VK_OEM_2, 0x35, false);
    set(PLAT_SC_CAPSLOCK, VK_CAPITAL, 0x3A, false);
    // Only F1 to F10 have consecutive scans (0x3B to 0x44); F11 and F12 are set on their own.
    for (int i = 0; i < 10; ++i) set(PLAT_SC_F1 + i, VK_F1 + i, 0x3B + i, false);
    set(PLAT_SC_F1 + 10, VK_F11, 0x57, false);
    set(PLAT_SC_F1 + 11, VK_F12, 0x58, false);
    set(PLAT_SC_PRINTSCREEN, VK_SNAPSHOT, 0x37, true);
    set(PLAT_SC_SCROLLLOCK, VK_SCROLL, 0x46, false);
    set(PLAT_SC_PAUSE, VK_PAUSE, 0x45, false);
    set(PLAT_SC_INSERT, VK_INSERT, 0x52, true);
    set(PLAT_SC_HOME, VK_HOME, 0x47, true);
    set(PLAT_SC_PAGEUP, VK_PRIOR, 0x49, true);
    set(PLAT_SC_DELETE, VK_DELETE, 0x53, true);
    set(PLAT_SC_END, VK_END, 0x4F, true);
    set(PLAT_SC_PAGEDOWN, VK_NEXT, 0x51, true);
    set(PLAT_SC_RIGHT, VK_RIGHT, 0x4D, true);
    set(PLAT_SC_LEFT, VK_LEFT, 0x4B, true);
    set(PLAT_SC_DOWN, VK_DOWN, 0x50, true);
    set(PLAT_SC_UP, VK_UP, 0x48, true);
    set(PLAT_SC_NUMLOCK, VK_NUMLOCK, 0x45, true);
    set(PLAT_SC_KP_DIVIDE, VK_DIVIDE, 0x35, true);
    set(PLAT_SC_KP_MULTIPLY, VK_MULTIPLY, 0x37, false);
    set(PLAT_SC_KP_MINUS, VK_SUBTRACT, 0x4A, false);
    set(PLAT_SC_KP_PLUS, VK_ADD, 0x4E, false);
    set(PLAT_SC_KP_ENTER, VK_RETURN, 0x1C, true);
    // Numpad digits with NumLock on (the NumLock-off keys are in kNavPad).
    static const uint8_t kPadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    // kPadScan is indexed by the digit, the position by the digit minus one: 7 is PLAT_SC_KP_1 + 6
    // with scan 0x47. That is also the scan of the dedicated Home key, which differs only in being
    // extended.
    for (int d = 1; d <= 9; ++d) set(PLAT_SC_KP_1 + d - 1, VK_NUMPAD0 + d, kPadScan[d], false);
    set(PLAT_SC_KP_0, VK_NUMPAD0, kPadScan[0], false);
    set(PLAT_SC_KP_PERIOD, VK_DECIMAL, 0x53, false);
    set(PLAT_SC_NONUSBACKSLASH, VK_OEM_102, 0x56, false);
    set(PLAT_SC_APPLICATION, VK_APPS, 0x5D, true);
    set(PLAT_SC_LCTRL, VK_CONTROL, 0x1D, false);
    set(PLAT_SC_LSHIFT, VK_SHIFT, 0x2A, false);
    set(PLAT_SC_LALT, VK_MENU, 0x38, false);
    set(PLAT_SC_LGUI, VK_LWIN, 0x5B, true);
    set(PLAT_SC_RCTRL, VK_CONTROL, 0x1D, true);
    set(PLAT_SC_RSHIFT, VK_SHIFT, 0x36, false);
    set(PLAT_SC_RALT, VK_MENU, 0x38, true);
    set(PLAT_SC_RGUI, VK_RWIN, 0x5C, true);
  }
};

// Built on the first call and constant from then on; C++ guarantees that the initialisation runs
// once even if threads race to it.
const Table& TheTable() {
  static const Table t;
  return t;
}

// The numpad with NumLock off: the navigation keys, without the extended
// bit (that is how the game tells them from the dedicated keys).
uint32_t NavPadVk(uint32_t sc) {
  switch (sc) {
    case PLAT_SC_KP_0: return VK_INSERT;
    case PLAT_SC_KP_1: return VK_END;
    case PLAT_SC_KP_1 + 1: return VK_DOWN;
    case PLAT_SC_KP_1 + 2: return VK_NEXT;
    case PLAT_SC_KP_1 + 3: return VK_LEFT;
    // The middle key has no dedicated twin, so VK_CLEAR is not in Table and plat_ScanForVk has to
    // list it separately.
    case PLAT_SC_KP_1 + 4: return VK_CLEAR;
    case PLAT_SC_KP_1 + 5: return VK_RIGHT;
    case PLAT_SC_KP_1 + 6: return VK_HOME;
    case PLAT_SC_KP_1 + 7: return VK_UP;
    case PLAT_SC_KP_1 + 8: return VK_PRIOR;
    case PLAT_SC_KP_PERIOD: return VK_DELETE;
    default: return 0;
  }
}

struct Named {
  const char* name;
  uint32_t vk;
};
// The multi-character names plat_VkFromName accepts. Single letters and digits are resolved there
// without this list. The left and right variants of Shift, Control and Menu appear here although
// Table holds only the generic codes.
const Named kNames[] = {
    {"BACK", VK_BACK},         {"TAB", VK_TAB},           {"CLEAR", VK_CLEAR},
    {"RETURN", VK_RETURN},     {"SHIFT", VK_SHIFT},       {"CONTROL", VK_CONTROL},
    {"MENU", VK_MENU},         {"PAUSE", VK_PAUSE},       {"CAPITAL", VK_CAPITAL},
    {"ESCAPE", VK_ESCAPE},     {"SPACE", VK_SPACE},       {"PRIOR", VK_PRIOR},
    {"NEXT", VK_NEXT},         {"END", VK_END},           {"HOME", VK_HOME},
    {"LEFT", VK_LEFT},         {"UP", VK_UP},             {"RIGHT", VK_RIGHT},
    {"DOWN", VK_DOWN},         {"SNAPSHOT", VK_SNAPSHOT}, {"INSERT", VK_INSERT},
    {"DELETE", VK_DELETE},     {"LWIN", VK_LWIN},         {"RWIN", VK_RWIN},
    {"APPS", VK_APPS},         {"NUMPAD0", VK_NUMPAD0},   {"NUMPAD1", VK_NUMPAD1},
    {"NUMPAD2", VK_NUMPAD2},   {"NUMPAD3", VK_NUMPAD3},   {"NUMPAD4", VK_NUMPAD4},
    {"NUMPAD5", VK_NUMPAD5},   {"NUMPAD6", VK_NUMPAD6},   {"NUMPAD7", VK_NUMPAD7},
    {"NUMPAD8", VK_NUMPAD8},   {"NUMPAD9", VK_NUMPAD9},   {"MULTIPLY", VK_MULTIPLY},
    {"ADD", VK_ADD},           {"SEPARATOR", VK_SEPARATOR}, {"SUBTRACT", VK_SUBTRACT},
    {"DECIMAL", VK_DECIMAL},   {"DIVIDE", VK_DIVIDE},     {"F1", VK_F1},
    {"F2", VK_F2},             {"F3", VK_F3},             {"F4", VK_F4},
    {"F5", VK_F5},             {"F6", VK_F6},             {"F7", VK_F7},
    {"F8", VK_F8},             {"F9", VK_F9},             {"F10", VK_F10},
    {"F11", VK_F11},           {"F12", VK_F12},           {"NUMLOCK", VK_NUMLOCK},
    {"SCROLL", VK_SCROLL},     {"LSHIFT", VK_LSHIFT},     {"RSHIFT", VK_RSHIFT},
    {"LCONTROL", VK_LCONTROL}, {"RCONTROL", VK_RCONTROL}, {"LMENU", VK_LMENU},
    {"RMENU", VK_RMENU},       {"OEM_1", VK_OEM_1},       {"OEM_PLUS", VK_OEM_PLUS},
    {"OEM_COMMA", VK_OEM_COMMA}, {"OEM_MINUS", VK_OEM_MINUS}, {"OEM_PERIOD", VK_OEM_PERIOD},
    {"OEM_2", VK_OEM_2},       {"OEM_3", VK_OEM_3},       {"OEM_4", VK_OEM_4},
    {"OEM_5", VK_OEM_5},       {"OEM_6", VK_OEM_6},       {"OEM_7", VK_OEM_7},
    {"OEM_102", VK_OEM_102},
};

// Compares without regard to case. The casts matter because toupper is undefined for negative char
// values.
bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
      return false;
  // The loop ends at the shorter name, so both must have ended here: F1 against F10 compares the
  // terminator with '0' and fails.
  return *a == *b;
}

}  // namespace

// Looks up the position, swaps in the navigation key for a numpad digit when NumLock is off, then
// decides the system-key flag and the character. An unknown or unmapped position gives vk 0.
// Ordinary letters leave ch at 0; only control characters and numpad digits get one here.
PlatKey plat_TranslateKey(uint32_t sc, uint32_t mods, bool numLock) {
  PlatKey k{0, 0, false, false, 0};
  if (sc >= PLAT_SC_COUNT) return k;
  const Entry& e = TheTable().e[sc];
  if (e.vk == 0) return k;
  k.vk = e.vk;
  k.scan = e.scan;
  k.extended = e.ext;

  // The range test needs the numpad positions to run 1 to 9 and then 0, with PLAT_SC_KP_0 last.
  const bool isPadDigit = (sc >= PLAT_SC_KP_1 && sc <= PLAT_SC_KP_0) || sc == PLAT_SC_KP_PERIOD;
  if (isPadDigit) {
    if (numLock) {
      // Numpad 7 is PLAT_SC_KP_1 + 6, giving '1' + 6 = '7'.
      k.ch = (sc == PLAT_SC_KP_PERIOD) ? '.' : (sc == PLAT_SC_KP_0 ? '0' : '1' + (sc - PLAT_SC_KP_1));
    } else {
      // Only the virtual key changes. The scan code and the clear extended bit stay those of the
      // numpad key.
      k.vk = NavPadVk(sc);
    }
  }

  const bool ctrl = (mods & PLAT_KMOD_CTRL) != 0;
  const bool alt = (mods & PLAT_KMOD_ALT) != 0;
  k.sys = plat_IsSysKey(k.vk, alt, ctrl);

  // With Alt held none of these characters is produced, so Alt+Enter carries no 13.
  if (!alt) {
    switch (k.vk) {
      case VK_BACK: k.ch = 8; break;
      case VK_TAB: k.ch = 9; break;
      case VK_RETURN: k.ch = 13; break;
      case VK_ESCAPE: k.ch = 27; break;
      default:
        // Ctrl+A to Ctrl+Z become 1 to 26: for C, 67 - 65 + 1 = 3.
        if (ctrl && k.vk >= 'A' && k.vk <= 'Z') k.ch = k.vk - 'A' + 1;
        break;
    }
  } else if (isPadDigit) {
    k.ch = 0;  // Alt+numpad is not a character here
  }
  return k;
}

// Decides between WM_KEY and WM_SYSKEY messages. Alt alone makes a key a system key, Ctrl+Alt does
// not, and F10 is one whatever is held. VK_MENU has its own term because at its release alt may
// already be false, and the release must still count as a system key.
bool plat_IsSysKey(uint32_t vk, bool alt, bool ctrl) {
  return (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
}

// Builds the Win32 layout: repeat count 1 in the low word, scan code in bits 16 to 23, flags
// above. Scan 0x1C gives 0x1C0001 before the flags.
uint32_t plat_KeyLParam(const PlatKey& key, bool up, bool repeat, bool altHeld) {
  uint32_t l = 1u | ((key.scan & 0xFFu) << 16);
  if (key.extended) l |= KF_EXTENDED_BIT;
  if (altHeld) l |= KF_ALTDOWN_BIT;
  // This bit tells that the key was down before the message, which holds for a release as well as
  // for a repeat.
  if (repeat || up) l |= KF_REPEAT_BIT;
  if (up) l |= KF_UP_BIT;
  return l;
}

// Finds the US-layout key that types a character. The need for Shift is not reported, so 'a' and
// 'A' both give 'A'. A character without a key, such as a newline, gives 0.
uint32_t plat_VkForChar(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint32_t>(c);
  // The index is the digit on the same key: '&' is at 7, so it gives '7'.
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i)
    if (c == kShiftedDigits[i]) return static_cast<uint32_t>('0' + i);
  switch (c) {
    case ' ': return VK_SPACE;
    case '-': case '_': return VK_OEM_MINUS;
    case '=': case '+': return VK_OEM_PLUS;
    case '[': case '{': return VK_OEM_4;
    case ']': case '}': return VK_OEM_6;
    case '\\': case '|': return VK_OEM_5;
    case ';': case ':': return VK_OEM_1;
    case '\'': case '"': return VK_OEM_7;
    case ',': case '<': return VK_OEM_COMMA;
    case '.': case '>': return VK_OEM_PERIOD;
    case '/': case '?': return VK_OEM_2;
    case '`': case '~': return VK_OEM_3;
    default: return 0;
  }
}

// The reverse of the table lookup. The lowest position wins when two share a virtual key; for
// Return, Control, Menu and VK_OEM_5 both have the same scan, but for Shift the result depends on
// which position is lower. The extended flag is not returned, so callers must supply it.
uint32_t plat_ScanForVk(uint32_t vk) {
  if (vk == 0) return 0;
  const Table& t = TheTable();
  for (uint32_t sc = 0; sc < PLAT_SC_COUNT; ++sc)
    if (t.e[sc].vk == vk) return t.e[sc].scan;
  switch (vk) {  // codes that only the NumLock-off numpad produces
    case VK_CLEAR: return 0x4C;
    // Table stores the generic codes for both sides, so the sided ones never match in the search
    // above.
    case VK_LSHIFT: return 0x2A;
    case VK_RSHIFT: return 0x36;
    case VK_LCONTROL: case VK_RCONTROL: return 0x1D;
    case VK_LMENU: case VK_RMENU: return 0x38;
    default: return 0;
  }
}

// Accepts a single letter or digit, or a name from kNames, in either case. Null, empty and unknown
// names give 0.
uint32_t plat_VkFromName(const char* name) {
  if (!name || !*name) return 0;
  // A single character is settled here, so punctuation gives 0 and must be named by its OEM_ name
  // instead.
  if (!name[1]) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint32_t>(c);
    return 0;
  }
  for (const Named& n : kNames)
    if (SameName(n.name, name)) return n.vk;
  return 0;
}
