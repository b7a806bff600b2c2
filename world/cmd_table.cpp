// The built-in command table: every command's name, default key, mouse and
// joystick buttons and flags. cmd_SortTable puts each entry at the index of
// its id at start-up.
#include <cstdio>
#include <cstring>

#include "platform/winmsg.h"
#include "world/cmd.h"

namespace {

// The rows below use these names where one of the two bits stands alone, and hexadecimal where
// bits are joined. 0x405, for example, is 0x400 + 0x4 + 0x1: CMDF_NO_COUNTDOWN, CMDF_HELD and
// CMDF_ALIVE.
constexpr int16_t F_ALIVE = CMDF_ALIVE;
constexpr int16_t F_HELD = CMDF_HELD;

// A built-in command before it becomes a CommandDef. The name is still a pointer to a literal and
// the key is still 32 bits wide; put copies the text and narrows the key.
struct Row {
  int32_t id;
  const char* name;
  int32_t key;
  int16_t mouse, joystick, flags;
};

// Listed out of order on purpose only where ranges share a shape; the sort
// makes the order irrelevant.
constexpr Row kRows[] = {
    {0, "null", 0, 0, 0, 0},
    {1, "command", VK_OEM_3, 0, 0, 0},
    {2, "PrintScreen", 'I', 0, 0, 0},
    {3, "exit", 0, 0, 0, 0},
    {4, "quit", 0, 0, 0, 0},
    {5, "sky", 0, 0, 0, 0},
    {6, "scope", 'S', 2, 0, F_ALIVE},
    {7, "fullScreen", VK_SCROLL, 0, 0, 0},
    {8, "resolution", 'V', 0, 0, 0x200},
    {9, "help", VK_F1, 0, 0, 0},
    {10, "flipmouse", 0, 0, 0, 0},
    {11, "hudcolor", 0, 0, 0, 0},
    {12, "server", VK_HOME, 0, 0, 0},
    {13, "restart", 0, 0, 0, 0},
    {14, "crosshairs", VK_F3, 0, 0, 0},
    {15, "lbsize", 0, 0, 0, 0},
    {17, "showgun", VK_F4, 0, 0, 0},
    {18, "gamma", 0, 0, 0, 0},
    {19, "saturation", 0, 0, 0, 0},
    {20, "mousescale", 0, 0, 0, 0},
    {21, "escape", VK_ESCAPE, 0, 0, 0},
    {27, "huddetail", 0, 0, 0, 0},
    {28, "tracers", 0, 0, 0, 0},
    {29, "pinp", VK_F8, 0, 0, 0},
    {30, "fo", VK_F11, 0, 0, 0},
    {31, "tab", VK_TAB, 0, 0, 0x200},
    {32, "NextWaypoint", 'W', 0, 0, 0x200},
    {33, "Drop", 'D', 0, 0, 0},
    {34, "Pause", VK_PAUSE, 0, 0, 0},
    {35, "Binoculars", 'B', 0, 0, F_ALIVE},
    {36, "Turbo", 'H', 0, 0, 0},
    {37, "briefing", 0, 0, 0, 0},
    {38, "BigMap", 'C', 0, 0, 0},
    {39, "OldMessages", 'R', 0, 0, 0},
    {40, "ShowFriendly", 'F', 0, 0, 0},
    {41, "MissionGoals", 'G', 0, 0, 0},
    {42, "NextFlag", 'Q', 0, 0, 0x200},
    {43, "AudioMacros", 'A', 0, 0, F_ALIVE},
    {44, "Punt", 0, 0, 0, 0},
    {45, "Bozo", 0, 0, 0, 0},
    {46, "", 0, 0, 0, 0},
    {47, "Verbose", 0, 0, 0, 0},
    {48, "savescores", 0, 0, 0, 0},
    {49, "dualcpu", 0, 0, 0, 0},
    {50, "Gimme", 0, 0, 0, 0},
    {51, "NVG", 'N', 0, 0, 0},
    {52, "VCam", VK_F12, 0, 0, 0},
    {53, "", 0, 0, 0, F_ALIVE},
    {54, "", 0, 0, 0, F_ALIVE},
    {55, "", 0, 0, 0, F_ALIVE},
    {56, "", 0, 0, 0, F_ALIVE},
    {100, "stalk", 'Y', 0, 0, 0},
    {101, "talk", 'T', 0, 0, 0},
    {102, "killlist", 'K', 0, 0, 0},
    {103, "netdelay", 0, 0, 0, 0},
    {104, "talkred", 0, 0, 0, 0},
    {105, "talkblue", 0, 0, 0, 0},
    {106, "resetgames", 0, 0, 0, 0},
    {107, "Ban", 0, 0, 0, 0},
    {108, "LastGame", 0, 0, 0, 0},
    {109, "VonTalk", VK_RETURN, 0, 0, F_HELD},
    {110, "VonSLT", VK_DIVIDE, 0, 0, 0},
    {111, "VonDLT", VK_MULTIPLY, 0, 0, 0},
    {112, "VonDisplay", VK_SUBTRACT, 0, 0, 0},
    {113, "VonUSP", VK_ADD, 0, 0, 0},
    {114, "VonRVU", VK_NUMPAD3, 0, 0, 0},
    {115, "VonRVD", VK_NUMPAD1, 0, 0, 0},
    {116, "VonMCT", VK_NUMPAD0, 0, 0, 0},
    {117, "VonBT", VK_DECIMAL, 0, 0, 0},
    {118, "VonSBX", VK_OEM_5, 0, 0, 0},
    {120, "SunAndSteel", 0, 0, 0, 0x10},
    {121, "DieWithYourBootsOn", 0, 0, 0, 0x10},
    {122, "TheTrooper", 0, 0, 0, 0x10},
    {123, "StillLife", 0, 0, 0, 0x10},
    {124, "Revelations", 0, 0, 0, 0x10},
    {140, "attack_1", VK_CONTROL, 1, 1, 0x401},
    {141, "attack_2", VK_CONTROL, 0, 0, 0x401},
    {142, "move_back", VK_DOWN, 0, 0, 0x405},
    {143, "move_forward", VK_UP, 0, 0, 0x405},
    {144, "move_jump", VK_SPACE, 0, 0, 0x405},
    {145, "look_down", VK_OEM_PERIOD, 0, 0, 0x405},
    {146, "look_up", 'P', 0, 0, 0x405},
    {147, "slide_left", VK_LEFT, 0, 0, 0x405},
    {148, "slide_right", VK_RIGHT, 0, 0, 0x405},
    {149, "turn_left", 'L', 0, 0, 0x405},
    {150, "turn_right", VK_OEM_1, 0, 0, 0x405},
    {151, "fly_down", 0, 0, 0, 0x5},
    {152, "center_view", 0, 0, 0, F_ALIVE},
    {153, "fly_up", 0, 0, 0, 0x405},
    {154, "toggle_item", 0, 0, 0, 0},
    {155, "look_up_abs", 0, 0, 0, 0x405},
    {156, "look_dn_abs", 0, 0, 0, 0x405},
    {157, "turn_left_abs", 0, 0, 0, 0x405},
    {158, "turn_right_abs", 0, 0, 0, 0x405},
    {159, "NoRun", VK_SHIFT, 0, 0, F_HELD},
    {160, "Slide", VK_MENU, 0, 0, F_HELD},
    {161, "Crouch", VK_END, 0, 0, 0x401},
    {162, "Prone", VK_NEXT, 16, 0, 0x401},
    {163, "", 0, 0, 0, 0},
    {164, "Stand", VK_DELETE, 0, 0, 0x401},
    {165, "", 0, 0, 0, 0},
    {190, "magazine", 'M', 0, 0, F_ALIVE},
    {191, "cycle", VK_BACK, 0, 0, 0x201},
    {192, "scopeinc", 'X', 0, 0, F_ALIVE},
    {193, "scopedec", 'Z', 0, 0, F_ALIVE},
    {360, "zoomin", VK_OEM_PLUS, 0, 0, F_HELD},
    {361, "zoomout", VK_OEM_MINUS, 0, 0, F_HELD},
    {362, "mapterrain", VK_F9, 0, 0, 0},
    {363, "mapelevation", VK_F10, 0, 0, 0},
    {380, "debug_hud", VK_F12, 0, 0, 0x40},
    {381, "d_down", VK_NUMPAD2, 0, 0, 0},
    {382, "d_up", VK_NUMPAD8, 0, 0, 0},
    {383, "d_pgdn", VK_NUMPAD3, 0, 0, 0},
    {384, "d_pgup", VK_NUMPAD9, 0, 0, 0},
    {385, "d_left", VK_NUMPAD4, 0, 0, 0},
    {386, "d_right", VK_NUMPAD6, 0, 0, 0},
    {387, "d_home", VK_NUMPAD7, 0, 0, 0},
    {388, "d_end", VK_NUMPAD1, 0, 0, 0},
    {400, "1stPerson", VK_F2, 0, 0, F_ALIVE},
    {401, "3rdPersonp", VK_F5, 0, 0, F_ALIVE},
    {402, "3rdPersonw", VK_F6, 0, 0, F_ALIVE},
    {403, "3rdPersonl", VK_F7, 0, 0, 0x11},
    {410, "CameraLeft", VK_NUMPAD4, 0, 0, 0x5},
    {411, "CameraRight", VK_NUMPAD6, 0, 0, 0x5},
    {412, "CameraUp", VK_NUMPAD8, 0, 0, 0x5},
    {413, "CameraDown", VK_NUMPAD2, 0, 0, 0x5},
    {414, "CameraZoomIn", VK_NUMPAD7, 0, 0, 0x15},
    {415, "CameraZoomOut", VK_NUMPAD9, 0, 0, 0x15},
};

// In build order until cmd_SortTable has run; only then does index n mean command n. cmd_Table and
// cmd_Def hand out pointers into this array, so a kept pointer sees later bindings and resets.
CommandDef g_table[CMD_COUNT];

// The slot is a position in build order and need not equal the id. It is not range-checked here,
// so callers must keep it below CMD_COUNT.
void put(int slot, int32_t id, const char* name, int32_t key, int16_t mouse, int16_t joy, int16_t flags) {
  CommandDef& c = g_table[slot];
  c = CommandDef{};
  c.id = id;
  // Cuts a long name to 31 characters and still ends it with a zero, so name can be read as a C
  // string.
  std::snprintf(c.name, sizeof c.name, "%s", name);
  c.key = static_cast<int16_t>(key);
  c.mouse = mouse;
  c.joystick = joy;
  c.flags = flags;
}

// Fills the table in the built-in order: the listed rows first, then the
// numbered families, the rest empty.
void fillBuiltIn() {
  for (CommandDef& c : g_table) c = CommandDef{};
  int n = 0;
  // Rows take consecutive slots whatever their ids. No row has id 16, so showgun, id 17, lands in
  // slot 16 until the sort moves it. Rows added here must leave room for the 30 family entries
  // that follow.
  for (const Row& r : kRows) put(n++, r.id, r.name, r.key, r.mouse, r.joystick, r.flags);
  char name[32];
  for (int i = 0; i < 10; i++) {
    std::snprintf(name, sizeof name, "weapon%d", i);
    // Ids 180 to 189 on the digit keys: i = 3 gives weapon3, id 183, key '3'.
    put(n++, 180 + i, name, '0' + i, 0, 0, F_ALIVE);
  }
  for (int i = 0; i < 10; i++) {
    std::snprintf(name, sizeof name, "setasslot%d", i);
    // The digit keys again, told apart from the weapons by 0x40, CMDF_SHIFT. Here i = 3 gives id
    // 203.
    put(n++, 200 + i, name, '0' + i, 0, 0, 0x40);
  }
  for (int i = 0; i < 10; i++) {
    std::snprintf(name, sizeof name, "settoslot%d", i);
    // A third use of the digits, marked 0x80, CMDF_ALT. Ids 210 to 219 follow directly on the
    // family before.
    put(n++, 210 + i, name, '0' + i, 0, 0, 0x80);
  }
}

// Fills the table during static initialisation but does not sort it, so lookups by id are right
// only after cmd_SortTable or cmd_ResetTable.
struct Init {
  Init() { fillBuiltIn(); }
} g_init;

}  // namespace

CommandDef* cmd_Table() { return g_table; }

// An id in range with no command still gives a pointer, to an empty entry whose id is 0. Callers
// that need a real command must compare the entry's id with the one they asked for.
CommandDef* cmd_Def(int32_t id) {
  if (id < 0 || id >= CMD_COUNT) return nullptr;
  return &g_table[id];
}

// Rebuilds every entry, so keys written by cmd_SetCommandKeys are lost and bindings have to be
// applied again afterwards.
void cmd_ResetTable() {
  fillBuiltIn();
  cmd_SortTable();
}

void cmd_SortTable() {
  // Swap each entry to the index of its id; a second entry with the same id
  // or an empty entry (id 0 past index 0) settles where it falls.
  for (int i = 0; i < CMD_COUNT; i++) {
    // Each swap puts one entry in its final place and brings another to index i, which is then
    // tried in turn. With showgun (17) in slot 16 and gamma (18) in slot 17, the first swap
    // settles showgun and leaves gamma in slot 16 to be moved next. The guard bounds the chain.
    for (int guard = 0; guard < CMD_COUNT; guard++) {
      const int32_t id = g_table[i].id;
      if (id == i || id <= 0 || id >= CMD_COUNT) break;
      // The home index already has its command, so this one is a duplicate. Without the test, two
      // entries of equal id would be swapped back and forth until the guard ran out. The duplicate
      // is emptied by the pass below.
      if (g_table[id].id == id) break;
      const CommandDef t = g_table[id];
      g_table[id] = g_table[i];
      g_table[i] = t;
    }
  }
  // Indexes without their command hold empty entries of id 0.
  for (int i = 1; i < CMD_COUNT; i++)
    if (g_table[i].id != i) g_table[i] = CommandDef{};
  // Id 0 belongs both to the null command and to empty entries, so the name is needed to tell them
  // apart.
  if (g_table[0].id != 0 || std::strcmp(g_table[0].name, "null") != 0) put(0, 0, "null", 0, 0, 0, 0);
}

namespace {
// Folds only a to z, by hand, so the result does not depend on the locale; 'a' (97) becomes 'A'
// (65). Other bytes must match exactly.
bool sameNameBlind(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    // Also ends the loop when one string is shorter, because its zero differs from the other's
    // next character. Neither pointer runs past its end.
    if (x != y) return false;
    if (!x) return true;
  }
}
}  // namespace

int32_t cmd_FindByName(const char* name) {
  // An empty name is refused because several commands have none and it could not pick one of them.
  if (!name || !*name) return -1;
  for (int i = 0; i < CMD_COUNT; i++) {
    const CommandDef& c = g_table[i];
    // If a name occurs twice, the lowest index wins. In an unsorted table the match may sit away
    // from its id, and then the answer is -1 rather than an index that means another command.
    if (c.name[0] && sameNameBlind(c.name, name)) return c.id == i ? i : -1;
  }
  return -1;
}

int cmd_FindCommand(const char* name) { return cmd_FindByName(name); }

// Replaces the key and the mouse mask together, so passing 0 for either removes that default. The
// joystick mask and flags stay as they were, and a key already used by another command is
// accepted.
void cmd_SetCommandKeys(int index, int key, unsigned mouseMask) {
  CommandDef* c = cmd_Def(index);
  // Besides a bad index, this refuses the null command and indexes without a command, so the -1
  // from a failed cmd_FindCommand can be passed straight in.
  if (!c || index == 0 || c->id != index) return;
  c->key = static_cast<int16_t>(key > 0 && key < 256 ? key : 0);
  // Keeps only left (1), right (2) and middle (16): a mask of 7 is stored as 3.
  c->mouse = static_cast<int16_t>(mouseMask & 0x13u);
}
