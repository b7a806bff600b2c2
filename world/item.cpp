// "items.def": the item definitions.
#include "world/item.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/mem.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "world/textnum.h"

namespace {

// Reads the item definition file into one array and answers lookups on it. item_LoadDefs reads the
// file twice: count_line finds the number of records, then fill_line writes the fields into an
// array of that size. The line reader passes no user argument, so both passes keep their state in
// these globals, which rules out two loads at once. Pointers from item_Get point into the array
// and end with item_FreeDefs, which every load calls first. item_LoadNames needs a loaded table,
// since it replaces names already there.
ItemDef* g_items = nullptr;
// Number of records in g_items, and 0 whenever there is no table, so the loops and item_Get need
// no null test.
int32_t g_count = 0;

// Reading state of the two passes (the line reader's callback has no user
// argument).
int32_t g_pass1Count = 0;
// Record that fill_line is writing. It moves on at "end", not at "begin", so keys between two
// records go to the next one.
int32_t g_current = 0;

// A word of the "attrib:" line and the bit it sets, compared without regard to case.
struct AttribWord {
  const char* word;
  uint32_t bit;
};
constexpr AttribWord kAttribWords[] = {
    {"good", ITEM_ATTR_GOOD},       {"evil", ITEM_ATTR_EVIL},       {"aidata", ITEM_ATTR_AIDATA},
    {"fo", ITEM_ATTR_FO},           {"movecb", ITEM_ATTR_MOVECB},   {"powerup", ITEM_ATTR_POWERUP},
    {"flesh", ITEM_ATTR_FLESH},     {"NoAK", ITEM_ATTR_NOAK},       {"NoTool", ITEM_ATTR_NOTOOL},
    {"Snap", ITEM_ATTR_SNAP},       {"PFoil", ITEM_ATTR_PFOIL},     {"Train", ITEM_ATTR_TRAIN},
    {"S&D", ITEM_ATTR_SD},          {"NoCTool", ITEM_ATTR_NOCTOOL}, {"4Team", ITEM_ATTR_4TEAM},
};

struct TypeWord {
  const char* word;
  int32_t type;
};
constexpr TypeWord kTypeWords[] = {
    {"person", ITEM_TYPE_PERSON},   {"vehicle", ITEM_TYPE_VEHICLE}, {"building", ITEM_TYPE_BUILDING},
    {"decoration", ITEM_TYPE_DECORATION}, {"marker", ITEM_TYPE_MARKER},
    {"object", ITEM_TYPE_OBJECT},   {"effect", ITEM_TYPE_EFFECT},
};

// Counts records by their "begin" lines. Unlike fill_line it does not stop at an unknown key, so
// the table may have more records than the second pass fills.
int count_line(TokenList* list, int /*line*/) {
  if (list && list->count > 0 && strcasecmp(list->tokens[0], "begin") == 0) ++g_pass1Count;
  return 0;
}

// A file-name field takes the token only when it is a plain name that fits.
void set_file_field(char* field, size_t size, const char* token) {
  // Clearing first means a refused name leaves the field empty rather than holding an older one.
  // It also supplies the terminator, which the copy leaves out.
  std::memset(field, 0, size);
  if (textnum_IsPlainName(token, size)) std::memcpy(field, token, std::strlen(token));
}

int fill_line(TokenList* list, int /*line*/) {
  if (!list) return 0;
  if (list->count < 1) return 0;
  const char* key = list->tokens[0];
  const char* a1 = list->count > 1 ? list->tokens[1] : "";

  // Keys the reader knows; anything else stops the file here.
  static const char* const kKeys[] = {"begin",        "end",           "id",
                                      "graphic",      "husk",          "chr_file",
                                      "anim_def",     "ai_function",   "move_function",
                                      "acceleration", "turn_rate",     "axle_dist",
                                      "phrase_set",   "face_set",      "interrupt_sound_id",
                                      "hp",           "type",          "attrib:",
                                      "ambient"};
  bool known = false;
  for (const char* k : kKeys) known = known || strcasecmp(key, k) == 0;
  // A nonzero return stops the reading; the records not yet filled stay zeroed but still count in
  // item_Count.
  if (!known) return 1;

  if (strcasecmp(key, "end") == 0) {
    // Never goes past g_count, so surplus "end" lines cannot run the index away.
    if (g_current < g_count) ++g_current;
    return 0;
  }
  // Lines after the last record (more "end" lines than "begin" lines) have
  // no record to go to and are dropped.
  if (g_current >= g_count) return 0;
  ItemDef& d = g_items[g_current];

  if (strcasecmp(key, "begin") == 0) {
    textnum_CopyField(d.name, ITEM_BEGIN_NAME_MAX + 1, a1);
  } else if (strcasecmp(key, "id") == 0) {
    // The file's ids are 100000 higher than those used in the program: 104138 becomes 4138. The
    // subtraction is done in 64 bits and cannot overflow.
    d.id = textnum_Clamp32(static_cast<int64_t>(textnum_Int(a1)) - 100000);
  } else if (strcasecmp(key, "graphic") == 0) {
    set_file_field(d.graphic, sizeof d.graphic, a1);
  } else if (strcasecmp(key, "husk") == 0) {
    set_file_field(d.husk, sizeof d.husk, a1);
  } else if (strcasecmp(key, "chr_file") == 0) {
    set_file_field(d.chr_file, sizeof d.chr_file, a1);
  } else if (strcasecmp(key, "anim_def") == 0) {
    set_file_field(d.anim_def, sizeof d.anim_def, a1);
  } else if (strcasecmp(key, "ai_function") == 0) {
    textnum_CopyField(d.ai_function, sizeof d.ai_function, a1);
  } else if (strcasecmp(key, "move_function") == 0) {
    textnum_CopyField(d.move_function, sizeof d.move_function, a1);
  } else if (strcasecmp(key, "acceleration") == 0) {
    // Stored in 1024ths: 5 becomes 5120. The 64-bit product is clamped on the way back.
    d.acceleration = textnum_Clamp32(static_cast<int64_t>(textnum_Int(a1)) * 1024);
  } else if (strcasecmp(key, "turn_rate") == 0) {
    const int64_t v = textnum_Int(a1);
    // Degrees become units of 65536 a turn, then are divided by 64: 90 gives 16384 and is stored
    // as 256.
    d.turn_rate = textnum_Clamp32(((v * 65536) / 360) >> 6);
  } else if (strcasecmp(key, "axle_dist") == 0) {
    d.axle_dist = textnum_Fixed16(a1);
  } else if (strcasecmp(key, "phrase_set") == 0) {
    d.phrase_set = textnum_Int(a1);
  } else if (strcasecmp(key, "face_set") == 0) {
    d.face_set = textnum_Int(a1);
  } else if (strcasecmp(key, "interrupt_sound_id") == 0) {
    d.interrupt_sound_id = textnum_Int(a1);
  } else if (strcasecmp(key, "hp") == 0) {
    // Only the values given are written: a line with two numbers leaves hp[2] as it was, which is
    // 0 for a new record.
    if (list->count >= 2) d.hp[0] = textnum_Int(list->tokens[1]);
    if (list->count >= 3) d.hp[1] = textnum_Int(list->tokens[2]);
    if (list->count >= 4) d.hp[2] = textnum_Int(list->tokens[3]);
  } else if (strcasecmp(key, "type") == 0) {
    // A word not in the list keeps the type the record already has.
    for (const TypeWord& t : kTypeWords)
      if (strcasecmp(a1, t.word) == 0) d.type = t.type;
  } else if (strcasecmp(key, "attrib:") == 0) {
    // Bits are added, so several words or several lines combine; unknown words are ignored.
    for (int i = 1; i < list->count; ++i)
      for (const AttribWord& w : kAttribWords)
        if (strcasecmp(list->tokens[i], w.word) == 0) d.attrib |= w.bit;
  } else if (strcasecmp(key, "ambient") == 0) {
    for (int s = 0; s < ITEM_AMBIENTS; ++s) {
      // Each "ambient" line takes the first slot whose text is still empty. Once all are filled,
      // further lines are dropped.
      if (d.ambient[s][0] != '\0') continue;
      textnum_CopyField(d.ambient[s], ITEM_AMBIENT_SIZE, a1);
      if (list->count > 2) d.ambientValue[s] = textnum_Int(list->tokens[2]);
      break;
    }
  }
  return 0;
}

}  // namespace

// Returns 0 only when the memory runs out. A file that cannot be read or has no records gives 1
// with an empty table, so callers have to check item_Count for that.
int item_LoadDefs(const char* fileName, uint32_t key) {
  item_FreeDefs();
  g_pass1Count = 0;
  if (util_ReadDefFile(fileName, count_line, key) != 0 || g_pass1Count == 0) return 1;

  const uint64_t bytes = static_cast<uint64_t>(g_pass1Count) * sizeof(ItemDef);
  g_items = static_cast<ItemDef*>(mem_GetMemEx(bytes, 16, 0, "Item Defs"));
  if (!g_items) {
    util_ErrorLog("Item Defs - Out of Memory!");
    return 0;
  }
  // fill_line relies on zeroed records: attribute bits are added to what is there, and ambient
  // slots are free only while their text is empty.
  std::memset(g_items, 0, bytes);
  // Must be set before the second pass, because fill_line drops every line once g_current reaches
  // g_count.
  g_count = g_pass1Count;
  g_current = 0;
  util_ReadDefFile(fileName, fill_line, key);
  return 1;
}

// May be called repeatedly or before any load, since the pointer is cleared after the release.
void item_FreeDefs() {
  if (g_items) mem_FreeMem(g_items);
  g_items = nullptr;
  g_count = 0;
}

// A missing id gives g_count, not -1; item_Get turns that into null. With duplicate ids the first
// record wins.
int32_t item_FindById(int32_t id) {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_items[i].id == id) return i;
  return g_count;
}

// Only forgets the pointers and frees nothing; the memory behind them has to be released
// elsewhere.
void item_ClearModels() {
  for (int32_t i = 0; i < g_count; ++i) {
    g_items[i].model = nullptr;
    g_items[i].huskModel = nullptr;
    g_items[i].skeleton = nullptr;
    g_items[i].animTable = nullptr;
  }
}

void item_LoadNames(const StringTable* table) {
  if (!table) return;
  for (int32_t i = 0; i < g_count; ++i) {
    char itemName[32];
    // The id is padded to four digits: 35 looks up STR_ITM0035 and 4138 looks up STR_ITM4138.
    std::snprintf(itemName, sizeof itemName, "STR_ITM%04i", g_items[i].id);
    const StrItem* s = strtbl_Find(table, "Item Names", itemName);
    // Without an entry the name from the "begin" line stays.
    if (s) textnum_CopyField(g_items[i].name, ITEM_NAME_SIZE, strtbl_ItemText(table, s));
  }
}

int32_t item_Count() { return g_count; }

ItemDef* item_Get(int32_t index) {
  return (index >= 0 && index < g_count) ? &g_items[index] : nullptr;
}

// Maps a phrase set and an event from 1 to 11 to a sound number; 0 means no sound. Set 0 and event
// 0 have none.
int32_t item_PhraseSound(const ItemDef* def, int32_t event) {
  if (!def || event < 0 || event > 11) return 0;
  // Computed in 64 bits because phrase_set comes straight from the file. The limit of 264 is 22
  // sets of 12, so sets 0 to 21 pass and negative ones do not.
  const int64_t entry = static_cast<int64_t>(def->phrase_set) * 12 + event;
  if (entry < 0 || entry >= 264) return 0;
  const int32_t set = static_cast<int32_t>(entry / 12);
  if (event == 0 || set == 0) return 0;
  // Eleven sounds a set: set 2 with event 3 gives 150 + 11 + 2 = 163.
  if (set >= 1 && set <= 12) return 150 + 11 * (set - 1) + (event - 1);
  // These sets have sounds only for events 7 to 11 yet are spaced 10 apart: set 14 with event 8
  // gives 401 + 10 + 1 = 412.
  if (set >= 13 && set <= 15) return event <= 6 ? 0 : 401 + 10 * (set - 13) + (event - 7);
  if (set >= 16 && set <= 18) return 700 + 11 * (set - 16) + (event - 1);
  // Set 20 with event 2 gives 740 + 11 + 1 = 752. The range test above leaves no higher set than
  // 21.
  return 740 + 11 * (set - 19) + (event - 1);  // sets 19..21
}
