// The terrain's text files: the definition (".trn") and the ground-type list
// (".cal"). Every string is bounded into its field and every number is
// saturated into its type.
#include <strings.h>

#include <cstring>

#include "core/util.h"
#include "world/terrain.h"

namespace {

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A decimal integer ("-12", "+7", "40abc" reads 40), saturated to int32.
int32_t parseInt(const char* s) {
  if (!s) return 0;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int64_t v = 0;
  // Clamping inside the loop keeps v * 10 + 9 well within 64 bits however many digits follow, and
  // 2^40 is still large enough for the final clamp to saturate.
  for (; *s >= '0' && *s <= '9'; s++) v = clamp64(v * 10 + (*s - '0'), 0, int64_t(1) << 40);
  return int32_t(clamp64(neg ? -v : v, INT32_MIN, INT32_MAX));
}

// A decimal number with an optional fraction ("0.75", "-1.5") times 65536,
// truncated toward zero and saturated to int32. No floating point.
int32_t parseFixed16(const char* s) {
  if (!s) return 0;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int64_t whole = 0;
  for (; *s >= '0' && *s <= '9'; s++) whole = clamp64(whole * 10 + (*s - '0'), 0, int64_t(1) << 20);
  int64_t frac = 0, scale = 1;
  if (*s == '.') {
    for (s++; *s >= '0' && *s <= '9'; s++) {
      // Nine fraction digits count, so frac * 65536 stays below 2^46; later digits are consumed
      // but dropped.
      if (scale < 1000000000) {
        frac = frac * 10 + (*s - '0');
        scale *= 10;
      }
    }
  }
  // For "0.75", frac is 75 and scale 100, giving 75 * 65536 / 100 = 49152. The sign is applied
  // after the division, so "-1.5" gives -98304 and "-0.5" stays negative although its whole part
  // is 0.
  int64_t v = whole * 65536 + frac * 65536 / scale;
  return int32_t(clamp64(neg ? -v : v, INT32_MIN, INT32_MAX));
}

int32_t mulSat(int32_t v, int64_t factor) {
  return int32_t(clamp64(int64_t(v) * factor, INT32_MIN, INT32_MAX));
}

// Clearing the whole field first supplies the terminator and leaves no old bytes behind a shorter
// text. size must be at least 1 because size - 1 is unsigned; a null text leaves the field empty.
void copyBounded(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  if (!text) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text, n);
}

// The record the line callbacks fill (the readers take plain function pointers).
TerrainDef* g_def = nullptr;
// Set while terr_ParseGroundTypes runs and null otherwise, so calLine does nothing outside a
// parse. Like g_def it is a single slot, so two parses of the same kind must not overlap.
GroundType* g_table = nullptr;

enum Field : int {
  F_NAME, F_CREATOR, F_SATURATION, F_GAMMA, F_SUN_SLOPE, F_SKY_HEIGHT, F_WATER_HEIGHT,
  F_WATER_OPACITY, F_COLOR_MAP, F_ELEV_MAP, F_DETAIL_MAP, F_DETAIL_COLOR, F_DETAIL_ELEV,
  F_SKY_MAP, F_SKY_PALETTE, F_WATER_MAP, F_CHAR_DATA, F_FILTER, F_FOG_LEVEL, F_FOG_COLOR,
  F_TURBIDITY, F_HORIZON, F_HEIGHT_SCALE, F_IGNORED,
};

struct KeyEntry {
  const char* key;
  Field field;
};

// "detail_shade", "water_palette", "camouflage", "type" and unknown keys are ignored.
const KeyEntry kKeys[] = {
    {"terrain_name", F_NAME},         {"terrain_creator", F_CREATOR},
    {"saturation", F_SATURATION},     {"gamma", F_GAMMA},
    {"sun_slope", F_SUN_SLOPE},       {"sky_height", F_SKY_HEIGHT},
    {"water_height", F_WATER_HEIGHT}, {"water_opacity", F_WATER_OPACITY},
    {"color_map", F_COLOR_MAP},       {"elev_map", F_ELEV_MAP},
    {"detail_map", F_DETAIL_MAP},     {"detail_color", F_DETAIL_COLOR},
    {"detail_elev", F_DETAIL_ELEV},   {"sky_map", F_SKY_MAP},
    {"sky_palette", F_SKY_PALETTE},   {"water_map", F_WATER_MAP},
    {"char_data", F_CHAR_DATA},       {"filter", F_FILTER},
    {"fog_level", F_FOG_LEVEL},       {"fog_color", F_FOG_COLOR},
    {"turbidity", F_TURBIDITY},       {"horizon", F_HORIZON},
    {"height_scale", F_HEIGHT_SCALE},
};

// A repeated key overwrites what an earlier line stored, and an absent key leaves its field as the
// caller set it.
int defLine(TokenList* list, int /*lineNumber*/) {
  if (!list || !g_def || list->count < 2) return 0;
  TerrainDef* d = g_def;
  Field field = F_IGNORED;
  for (const KeyEntry& k : kKeys)
    if (strcasecmp(list->tokens[0], k.key) == 0) field = k.field;
  const char* v = list->tokens[1];
  // Missing trailing values read as 0, so "filter 100" stores 100, 0, 0 and does not keep the
  // defaults.
  auto tok = [&](int i) { return i < list->count ? list->tokens[i] : "0"; };
  switch (field) {
    case F_NAME: copyBounded(d->terrain_name, sizeof d->terrain_name, v); break;
    case F_CREATOR: copyBounded(d->terrain_creator, sizeof d->terrain_creator, v); break;
    case F_SATURATION: d->saturation = parseInt(v); break;
    case F_GAMMA: d->gamma = parseInt(v); break;
    case F_SUN_SLOPE: d->sun_slope = parseInt(v); break;
    case F_SKY_HEIGHT: d->sky_height = parseInt(v); break;
    // A value of 100 is stored as 3276800; from 65536 upwards the product is held at INT32_MAX.
    case F_WATER_HEIGHT: d->water_height = mulSat(parseInt(v), 32768); break;
    case F_WATER_OPACITY: d->water_opacity = parseFixed16(v); break;
    case F_COLOR_MAP: terr_SetMapName(d->color_map, sizeof d->color_map, v, "tga"); break;
    case F_ELEV_MAP: terr_SetMapName(d->elev_map, sizeof d->elev_map, v, "pcx"); break;
    case F_DETAIL_MAP: terr_SetMapName(d->detail_map, sizeof d->detail_map, v, "pcx"); break;
    case F_DETAIL_COLOR: terr_SetMapName(d->detail_color, sizeof d->detail_color, v, "tga"); break;
    case F_DETAIL_ELEV: terr_SetMapName(d->detail_elev, sizeof d->detail_elev, v, "pcx"); break;
    case F_SKY_MAP: terr_SetMapName(d->sky_map, sizeof d->sky_map, v, "pcx"); break;
    case F_SKY_PALETTE: terr_SetMapName(d->sky_palette, sizeof d->sky_palette, v, "tga"); break;
    case F_WATER_MAP: terr_SetMapName(d->water_map, sizeof d->water_map, v, "pcx"); break;
    case F_CHAR_DATA: terr_SetMapName(d->char_data, sizeof d->char_data, v, "cal"); break;
    case F_FILTER:
      for (int i = 0; i < 3; i++) d->filter[i] = parseInt(tok(1 + i));
      break;
    case F_FOG_LEVEL: d->fog_level = parseInt(v); break;
    case F_FOG_COLOR: {
      uint32_t c = 0;
      // Each component is clamped before packing so that it cannot spill into its neighbour: "10
      // 20 30" becomes 0x0A141E, with the top byte 0.
      for (int i = 0; i < 3; i++) c = c << 8 | uint32_t(clamp64(parseInt(tok(1 + i)), 0, 255));
      d->fog_color = c;
      break;
    }
    case F_TURBIDITY:
      for (int i = 0; i < 3; i++) d->turbidity[i] = parseInt(tok(1 + i));
      break;
    case F_HORIZON: d->horizon = parseFixed16(v); break;
    case F_HEIGHT_SCALE: d->height_scale = parseInt(v); break;
    case F_IGNORED: break;
  }
  return 0;
}

int calLine(TokenList* list, int lineNumber) {
  if (!list || !g_table) return 0;
  // The line number, counted from 1, picks the slot, so a skipped line leaves its slot cleared and
  // does not shift the later ones.
  if (list->count != 2 || lineNumber < 1 || lineNumber > TERR_TYPES) return 0;
  GroundType& g = g_table[lineNumber - 1];
  copyBounded(g.name, sizeof g.name, list->tokens[0]);
  // Only a placeholder: terr_ParseGroundTypes derives the class from the name once all lines are
  // read.
  g.cls = 0;
  g.value = mulSat(parseInt(list->tokens[1]), 256);
  g.reserved = 0;
  return 0;
}

}  // namespace

// Call this before terr_ParseDef, which changes only the fields its text names and sets no
// defaults itself.
void terr_DefaultDef(TerrainDef* def) {
  std::memset(def, 0, sizeof *def);
  def->sky_height = 1236;
  def->sun_slope = 60;
  def->horizon = 0x10000;
  def->turbidity[0] = 23;
  def->turbidity[1] = 8;
  def->turbidity[2] = 4;
  def->fog_color = 0xC0C0C0C0u;
  // Neutral colour adjustment unless the file says otherwise.
  def->gamma = 128;
  def->saturation = 128;
  def->filter[0] = def->filter[1] = def->filter[2] = 128;
}

void terr_ParseDef(uint8_t* data, size_t size, TerrainDef* def) {
  if (!def) return;
  g_def = def;
  if (data) util_ParseDefBuffer(data, size, defLine, 0);
  g_def = nullptr;
}

int32_t terr_ClassOfName(const char* name) {
  if (!name) return TERR_CLASS_NONE;
  struct Prefix {
    const char* p;
    int32_t cls;
  };
  static const Prefix kPrefixes[] = {
      {"DT", TERR_CLASS_DIRT}, {"GS", TERR_CLASS_GRASS}, {"SW", TERR_CLASS_SWAMP},
      {"RK", TERR_CLASS_ROCK}, {"CT", TERR_CLASS_ROCK},  {"SD", TERR_CLASS_SAND},
      {"RD", TERR_CLASS_ROAD}, {"MD", TERR_CLASS_MUD},   {"IE", TERR_CLASS_ICE},
      {"QS", TERR_CLASS_QUICKSAND},
  };
  // The length test comes first so that name[2] is known to exist. "gs2" passes and is grass;
  // "GS4" and "GS12" have no class.
  if (std::strlen(name) != 3 || name[2] < '1' || name[2] > '3') return TERR_CLASS_NONE;
  for (const Prefix& p : kPrefixes)
    if (strncasecmp(name, p.p, 2) == 0) return p.cls;
  return TERR_CLASS_NONE;
}

// table must have room for TERR_TYPES entries. They are cleared even when data is null, so no
// earlier list survives.
void terr_ParseGroundTypes(uint8_t* data, size_t size, GroundType* table) {
  if (!table) return;
  std::memset(table, 0, sizeof(GroundType) * TERR_TYPES);
  g_table = table;
  if (data) util_ParseDefBuffer(data, size, calLine, 0);
  g_table = nullptr;
  // This pass also covers slots no line filled: their empty names yield TERR_CLASS_NONE.
  for (int i = 0; i < TERR_TYPES; i++) table[i].cls = terr_ClassOfName(table[i].name);
}

int terr_IsPlainName(const char* name) {
  if (!name || !*name) return 0;
  if (std::strstr(name, "..")) return 0;
  for (const char* p = name; *p; p++) {
    // As a signed char, bytes from 0x80 up would be negative and fail the control-character test;
    // unsigned, they are accepted.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return 0;
  }
  return 1;
}

// Returns 1 with the finished name in field, or 0 with field empty. name must not point into
// field, which is cleared before name is read.
int terr_SetMapName(char* field, size_t size, const char* name, const char* extension) {
  std::memset(field, 0, size);
  // A name that does not fit is refused, not cut, since a shortened name could denote another
  // file.
  if (!terr_IsPlainName(name) || std::strlen(name) >= size) return 0;
  std::memcpy(field, name, std::strlen(name));
  // The name is checked again because setting the extension alters the text that was checked
  // above.
  if (!util_SetExtension(field, size, extension) || !terr_IsPlainName(field)) {
    std::memset(field, 0, size);
    return 0;
  }
  return 1;
}
