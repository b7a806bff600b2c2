// Weapon tables: names, model indexes and the start-up conversions.
#include "world/wpn.h"

#include <cstdio>
#include <cstring>

#include "core/strtbl.h"
#include "world/item.h"
#include "world/textnum.h"

namespace {

// Working copies of the built-in tables, all zero until wpn_Reset runs. The accessors below return
// pointers into them, so a later reset changes the records behind pointers already held.
PlayerWeapon g_weapons[WPN_WEAPONS];
RoundKind g_rounds[WPN_ROUND_KINDS];
WeaponChoice g_choices[WPN_CHOICES];
PlayerWeaponInfo g_info[WPN_WEAPONS];
RangeRow g_range[WPN_RANGE_ROWS];

// field must be WPN_TEXT_SIZE bytes long, as that size is assumed here. Without a table the field
// becomes empty.
void copy_text(char* field, const StringTable* table, const char* group, const char* item) {
  textnum_CopyField(field, WPN_TEXT_SIZE, table ? strtbl_Text(table, group, item) : "");
}

// a / b with both as 16.16 values.
int64_t div16(int64_t a, int64_t b) { return b ? (a * 65536) / b : 0; }

}  // namespace

void wpn_Reset() {
  std::memcpy(g_weapons, wpn_BuiltinWeapons(), sizeof g_weapons);
  std::memcpy(g_rounds, wpn_BuiltinRounds(), sizeof g_rounds);
  std::memcpy(g_choices, wpn_BuiltinChoices(), sizeof g_choices);
  std::memcpy(g_range, wpn_BuiltinRange(), sizeof g_range);
  std::memset(g_info, 0, sizeof g_info);
}

// For 62 grains, kg is 263 (62 / 15432 in 16.16) and the result is 263 * 65536 / 167 = 103209.
int32_t wpn_ConvertMass(int32_t grains) {
  // grains -> kilograms (15432 grains a kilogram) -> per gravity step of 167
  const int64_t kg = div16(static_cast<int64_t>(grains) * 65536, 0x3c480000);
  return textnum_Clamp32(div16(kg, 167));
}

// A factor of 2197 gives 1954923. Factors 1 and 2 would exceed int32 and are held at INT32_MAX.
int32_t wpn_ConvertDragFactor(int32_t factor) {
  if (factor <= 0) return 0;
  return textnum_Clamp32((int64_t{1} << 32) / factor);
}

void wpn_InitNames(const StringTable* gameTable) {
  // The conversions below work in place, so starting from the built-in data keeps a second call
  // from converting values twice.
  wpn_Reset();
  char key[32];
  for (int n = 0; n < WPN_WEAPONS; ++n) {
    std::snprintf(key, sizeof key, "STR_PWNAME%02i", n);
    copy_text(g_info[n].name, gameTable, "Player Weapons", key);
    std::snprintf(key, sizeof key, "STR_SPWNAME%02i", n);
    copy_text(g_info[n].shortName, gameTable, "Player Weapons", key);
    g_info[n].gunModel = item_FindById(g_weapons[n].gunItem);
    g_info[n].worldModel = item_FindById(g_weapons[n].worldItem);
  }
  for (int c = 0; c < WPN_CHOICES; ++c) {
    std::snprintf(key, sizeof key, "STRWEAP2_%02i", c);
    copy_text(g_choices[c].name, gameTable, "WeaponNames2", key);
    std::snprintf(key, sizeof key, "STRWEAP2L_%02i", c);
    copy_text(g_choices[c].longName, gameTable, "WeaponNames2L", key);
  }
  for (RoundKind& r : g_rounds) {
    for (DragPair& d : r.drag) {
      // Truncating division: 15980298 becomes 257746.
      d.limit /= 62;
      d.factor = wpn_ConvertDragFactor(d.factor);
    }
    r.mass = wpn_ConvertMass(r.mass);
  }
  for (RangeRow& row : g_range) {
    // Widened before scaling to keep the product exact; an x of 31 becomes 32768, which is 0.5 in
    // 16.16.
    row.x = textnum_Clamp32(static_cast<int64_t>(row.x) * 65536 / 62);
    row.y /= 62;
  }
  // Runs after all rows are converted because each slope needs the next row's final values.
  // Between rows 1 and 2, y goes from 5 to 6 over an x distance of 32768, so the slope is 2. The
  // last row has no successor and keeps its built-in slope.
  for (int i = 0; i + 1 < WPN_RANGE_ROWS; ++i) {
    const int64_t dx = static_cast<int64_t>(g_range[i + 1].x) - g_range[i].x;
    const int64_t dy = static_cast<int64_t>(g_range[i + 1].y) - g_range[i].y;
    g_range[i].slope = dx ? textnum_Clamp32(dy * 65536 / dx) : 0;
  }
}

PlayerWeapon* wpn_Weapon(int32_t n) { return (n >= 0 && n < WPN_WEAPONS) ? &g_weapons[n] : nullptr; }
RoundKind* wpn_Round(int32_t k) { return (k >= 0 && k < WPN_ROUND_KINDS) ? &g_rounds[k] : nullptr; }
WeaponChoice* wpn_Choice(int32_t c) { return (c >= 0 && c < WPN_CHOICES) ? &g_choices[c] : nullptr; }
PlayerWeaponInfo* wpn_Info(int32_t n) { return (n >= 0 && n < WPN_WEAPONS) ? &g_info[n] : nullptr; }
RangeRow* wpn_Range(int32_t r) { return (r >= 0 && r < WPN_RANGE_ROWS) ? &g_range[r] : nullptr; }
