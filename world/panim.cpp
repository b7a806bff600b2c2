// Animation tables and the built-in animation slot entries.
#include "world/panim.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/util.h"
#include "world/textnum.h"

namespace {

// Keeps a fixed pool of animation tables read from definition files and finds them again by name.
// panim_Get returns a table that is already loaded or hands over to panim_Load, which claims a
// free one and has util_ReadDefFile pass the lines to anm_line. That reader takes its target from
// g_loading, so the pointer must be set around the read. The built-in list gives each animation
// name its slot and default factors. A table with an empty name counts as free.
PanimTable g_tables[PANIM_MAX_TABLES];
PanimTable* g_loading = nullptr;  // table the line reader fills

// Factors in 16.16.
constexpr int32_t F1 = 0x10000;

// The constructor adds 195 entries and add() checks no bound, so PANIM_BUILTIN_COUNT must grow
// with the list.
struct Builtins {
  PanimBuiltin e[PANIM_BUILTIN_COUNT];
  int32_t n = 0;
  void add(const char* name, int32_t slot, int32_t dir, int32_t f1, int32_t f2, int32_t hold) {
    PanimBuiltin& b = e[n++];
    textnum_CopyField(b.name, sizeof b.name, name);
    b.slot = slot;
    b.direction = dir;
    b.factor1 = f1;
    b.factor2 = f2;
    b.holdKind = hold;
  }
  Builtins() {
    char s[24];
    add("Null", 0, 0, F1, F1, 0);
    // The order fixes the slots, here and for the crouched and prone sets below: "2HW" is slot 2,
    // 101 and 111.
    static const char* const kHold[] = {"1HW", "2HW", "SLW", "SCW", "BIN", "SWTCH", "KNIFE"};
    for (int i = 0; i < 7; ++i) {
      std::snprintf(s, sizeof s, "Standing_%s", kHold[i]);
      add(s, 1 + i, 0, F1, F1, 0);
    }
    static const char* const kHoldS[] = {"1HW", "2HW", "SLW", "SCW", "KNIFE"};
    for (int i = 0; i < 5; ++i) {
      std::snprintf(s, sizeof s, "Standing_S_%s", kHoldS[i]);
      add(s, 10 + i, 0, F1, F1, i < 4 ? 2 : 0);
    }
    static const char* const kLadder[] = {"Stand", "Up", "Down", "Left", "Right"};
    for (int i = 0; i < 5; ++i) {
      std::snprintf(s, sizeof s, "Ladder_%s", kLadder[i]);
      add(s, 15 + i, 0, F1, F1, 0);
    }
    static const char* const kGait[] = {"", "_1HW", "_2HW", "_S_1HW", "_S_2HW"};
    for (int g = 0; g < 5; ++g)
      for (int d = 0; d < 8; ++d) {
        std::snprintf(s, sizeof s, "Walking%d%s", d, kGait[g]);
        // Eight directions per gait fill slots 20 to 59: "Walking3_2HW" has g = 2 and d = 3, so
        // slot 20 + 16 + 3 = 39.
        add(s, 20 + 8 * g + d, d, 2 * F1, 2 * F1, 0);
      }
    for (int g = 0; g < 5; ++g)
      for (int d = 0; d < 8; ++d) {
        std::snprintf(s, sizeof s, "Running%d%s", d, kGait[g]);
        add(s, 60 + 8 * g + d, d, 4 * F1, 4 * F1, 0);
      }
    for (int i = 0; i < 7; ++i) {
      std::snprintf(s, sizeof s, "Crouched_%s", kHold[i]);
      add(s, 100 + i, 0, F1 / 2, F1, 0);
    }
    for (int i = 0; i < 7; ++i) {
      std::snprintf(s, sizeof s, "Prone_%s", kHold[i]);
      add(s, 110 + i, 0, 5242, F1, 0);  // 0.08
    }
    for (int d = 0; d < 8; ++d) {
      std::snprintf(s, sizeof s, "Crawling_CR%d", d);
      add(s, 120 + d, 0, 13107, 78643, 0);  // 0.2, 1.2
    }
    static const char* const kJump[] = {"1HW", "2HW", "S_1HW", "S_2HW"};
    for (int i = 0; i < 4; ++i) {
      std::snprintf(s, sizeof s, "Jumping_%s", kJump[i]);
      add(s, 130 + i, 0, 4 * F1, 4 * F1, 0);
    }
    add("Floating", 140, 0, 13107, 2 * F1, 0);
    add("Swimming", 141, 0, 13107, 2 * F1, 0);
    add("Parachute", 150, 0, F1, F1, 0);
    static const char kDir[] = {'F', 'L', 'B', 'R'};
    for (int part = 1; part <= 15; ++part)
      for (int d = 0; d < 4; ++d) {
        std::snprintf(s, sizeof s, "Death_B_P%02dD%c", part, kDir[d]);
        // Parts count from 1, hence the part - 1: part 3 with 'B' (d = 2) gets slot 170 + 8 + 2 =
        // 180. The last one is 229, just below the next group.
        add(s, 170 + 4 * (part - 1) + d, 0, F1, F1, 0);
      }
    for (int d = 0; d < 4; ++d) {
      std::snprintf(s, sizeof s, "Death_G_D%c", kDir[d]);
      add(s, 230 + d, 0, F1, F1, 1);
    }
    add("Death_Water", 234, 0, F1, F1, 0);
    add("Death_Fire", 235, 0, F1, F1, 1);
    add("Death_Parachute", 236, 0, F1, F1, 0);
    add("Death_Splat", 237, 0, F1, F1, 0);
  }
};

const Builtins& builtins() {
  static const Builtins b;
  return b;
}

void error_line(int line) {
  char text[64];
  std::snprintf(text, sizeof text, "PlayAnim.Def - Error on line %i", line);
  util_ErrorLog(text);
}

// Reads a name, a sequence number and optionally a speed and "override". Returns 0 for a bad line
// too, after logging it.
int anm_line(TokenList* list, int line) {
  if (!list || !g_loading || list->count < 1) return 0;
  const int32_t b = panim_FindBuiltin(list->tokens[0]);
  // The count is tested before the second token is touched. The sequence must start with a digit,
  // so a negative number is rejected.
  if (b < 0 || list->count < 2 || list->tokens[1][0] < '0' || list->tokens[1][0] > '9') {
    error_line(line);
    return 0;
  }
  const PanimBuiltin& e = builtins().e[b];
  if (e.slot < 0 || e.slot >= PANIM_SLOTS) return 0;
  PanimSlot& slot = g_loading->slots[e.slot];
  slot.direction = static_cast<uint32_t>(e.direction);
  slot.speedFactor1 = e.factor1;
  slot.speedFactor2 = e.factor2;
  slot.holdKind = e.holdKind;
  // If a slot is named twice, the later sequence wins, but an earlier speed or override stays
  // unless the later line sets it.
  slot.sequence = textnum_Int(list->tokens[1]);
  if (list->count > 2 && list->tokens[2][0] != '/') slot.speed = textnum_Fixed16(list->tokens[2]);
  if (list->count > 3 && list->tokens[3][0] != '/' && strcasecmp(list->tokens[3], "override") == 0)
    slot.override = 1;
  return 0;
}

// The file name before its first '.'.
void base_name(char* out, size_t size, const char* name) {
  // The copy may cut a long name without notice, so callers measure the original name themselves.
  textnum_CopyField(out, size, name);
  char* dot = std::strchr(out, '.');
  if (dot) std::memset(dot, 0, size - static_cast<size_t>(dot - out));
}

}  // namespace

// Pointers handed out earlier still point into the pool, but at cleared tables that the next load
// may reuse.
void panim_Reset() {
  std::memset(g_tables, 0, sizeof g_tables);
  g_loading = nullptr;
}

const PanimBuiltin* panim_Builtin(int32_t index) {
  const Builtins& b = builtins();
  return (index >= 0 && index < b.n) ? &b.e[index] : nullptr;
}

int32_t panim_FindBuiltin(const char* name) {
  if (!name) return -1;
  const Builtins& b = builtins();
  for (int32_t i = 0; i < b.n; ++i)
    if (strcasecmp(b.e[i].name, name) == 0) return i;
  return -1;
}

// Does not look for an already loaded table of the same name; panim_Get does that first. A full
// pool gives null without a log entry.
PanimTable* panim_Load(const char* fileName, uint32_t key) {
  if (!fileName) return nullptr;
  PanimTable* t = nullptr;
  for (PanimTable& c : g_tables)
    if (!c.name[0]) {
      t = &c;
      break;
    }
  if (!t) return nullptr;
  char text[96];
  // The table is named by its file; the name must be a plain one that fits.
  char base[PANIM_NAME_SIZE];
  base_name(base, sizeof base, fileName);
  if (!textnum_IsPlainName(fileName, 64) || std::strcspn(fileName, ".") >= PANIM_NAME_SIZE) {
    std::snprintf(text, sizeof text, "Unable to load %.64s", fileName);
    util_ErrorLog(text);
    return nullptr;
  }
  // Slots the file leaves out stay zero.
  std::memset(t, 0, sizeof *t);
  g_loading = t;
  const int r = util_ReadDefFile(fileName, anm_line, key);
  g_loading = nullptr;
  if (r == 1 || r == 2) {
    std::memset(t, 0, sizeof *t);
    std::snprintf(text, sizeof text, r == 1 ? "Unable to load %.64s" : "Out of Memory loading %.64s",
                  fileName);
    util_ErrorLog(text);
    return nullptr;
  }
  for (PanimSlot& s : t->slots) {
    // Runs once per load, after all lines are in: a speed of 65536 becomes 2184, and direction 3
    // becomes 0x60000000, three eighths of the 32-bit range.
    s.speed /= 30;
    s.direction <<= 29;
  }
  // The name goes in last, so a failed load leaves the table free.
  std::memcpy(t->name, base, sizeof base);
  if (!t->name[0]) t->name[0] = '_';  // a table named "" would read as free
  return t;
}

PanimTable* panim_Get(const char* name, uint32_t key) {
  if (!name) return nullptr;
  char base[PANIM_NAME_SIZE];
  base_name(base, sizeof base, name);
  // A base name that was cut could match another table with the same beginning, so the search is
  // skipped for it.
  if (std::strcspn(name, ".") < PANIM_NAME_SIZE)
    for (PanimTable& t : g_tables)
      if (t.name[0] && strcasecmp(t.name, base) == 0) return &t;
  char fileName[PANIM_NAME_SIZE + 8];
  if (std::strlen(name) >= sizeof fileName) return nullptr;
  textnum_CopyField(fileName, sizeof fileName, name);
  if (!util_SetExtension(fileName, sizeof fileName, "anm")) return nullptr;
  return panim_Load(fileName, key);
}

int32_t panim_LoadedCount() {
  int32_t n = 0;
  for (const PanimTable& t : g_tables) n += t.name[0] ? 1 : 0;
  return n;
}
