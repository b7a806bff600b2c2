/*
 * Moves the g_settings record to and from its text form, driven by one table, kKeys. Each row ties
 * a key name to a member's offset, its default and its check, and the defaults, the line reader
 * and the writer all work from these rows. settings_Load sets the defaults first and then passes
 * the file's bytes to settings_ParseText, which cuts them into lines for settings_ReadLine.
 * settings_Save goes the other way and has settings_BuildText make the whole text in memory before
 * anything is written.
 */
#include "core/settings.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/util.h"
#include "platform/plat.h"

Settings g_settings;

namespace {

enum Kind : uint8_t { K_INT, K_TEXT, K_PASSWORD };
enum Check : uint8_t { C_NONE, C_RANGE, C_MAXPLAYERS, C_TEAMS };

// One row per key. The offset lets the same code reach any member of Settings, so kind must agree
// with the member's real type: intField and textField cast without checking.
struct KeyDef {
  const char* name;
  int section;  // index into kSections; -1: read only, never written
  Kind kind;
  size_t offset;
  size_t width;  // text fields: bytes including the terminator
  int32_t def;
  const char* defText;
  Check check;
  int32_t lo, hi;
};

// KeyDef::section indexes this list. settings_BuildText loops over a fixed 5 sections, so a longer
// list needs that bound raised too.
const char* const kSections[] = {"DISPLAY", "CONTROLS", "MULTIPLAYER", "MAP", "SYSTEM"};

// The member's name is also the key in the file. Renaming a member therefore makes existing files'
// lines for it unknown, and they are skipped.
#define INT_KEY(field, sec, dflt) \
  {#field, sec, K_INT, offsetof(Settings, field), 0, dflt, nullptr, C_NONE, 0, 0}
#define RANGE_KEY(field, sec, dflt, lo, hi) \
  {#field, sec, K_INT, offsetof(Settings, field), 0, dflt, nullptr, C_RANGE, lo, hi}
#define TEXT_KEY(field, sec, dflt) \
  {#field, sec, K_TEXT, offsetof(Settings, field), sizeof(Settings::field), 0, dflt, C_NONE, 0, 0}
#define PASS_KEY(field, sec) \
  {#field, sec, K_PASSWORD, offsetof(Settings, field), sizeof(Settings::field), 0, "", C_NONE, 0, 0}

// In the order of the written file.
const KeyDef kKeys[] = {
    RANGE_KEY(video_type, 0, 1, 0, 2),
    RANGE_KEY(game_res, 0, 4, 1, 7),
    INT_KEY(no_anim, 0, 0),
    INT_KEY(window_size, 0, 1),
    INT_KEY(music_volume, 0, 255),
    INT_KEY(gamma, 0, 128),
    INT_KEY(turbo, 0, 0),
    INT_KEY(crosshairs, 1, 1),
    INT_KEY(showgun, 1, 1),
    INT_KEY(picinpic, 1, 0),
    PASS_KEY(login_password, 2),
    PASS_KEY(game_password, 2),
    PASS_KEY(squad_password, 2),
    TEXT_KEY(game_name, 2, ""),
    TEXT_KEY(phone_number, 2, ""),
    TEXT_KEY(internet_address, 2, "0.0.0.0"),
    RANGE_KEY(mp_service, 2, 4, 0, 4),
    RANGE_KEY(mp_gametype, 2, 0, 0, 8),
    {"maxplayers", 2, K_INT, offsetof(Settings, maxplayers), 0, 16, nullptr, C_MAXPLAYERS, 0, 16},
    INT_KEY(dedicated, 2, 0),
    INT_KEY(com_port, 2, 0),
    INT_KEY(baud_rate, 2, 0),
    INT_KEY(max_team_lives, 2, 100),
    INT_KEY(max_kills, 2, 20),
    INT_KEY(team_req, 2, 1),
    INT_KEY(attributes, 2, 2),
    INT_KEY(startdelay, 2, 0),
    INT_KEY(destroybuild, 2, 0),
    INT_KEY(deathmes, 2, 1),
    RANGE_KEY(replay, 2, 0, 0, 2),  // the map page shows the text at this index
    INT_KEY(time_limit, 2, 30),
    INT_KEY(koth_limit, 2, 5),
    INT_KEY(timeout, 2, 0),
    {"mp_numteams", 2, K_INT, offsetof(Settings, mp_numteams), 0, 2, nullptr, C_TEAMS, 0, 0},
    INT_KEY(gpsicon, 2, 1),
    INT_KEY(sp_wind, 2, 0),
    INT_KEY(showtags, 2, 0),
    INT_KEY(contest, 2, 0),
    INT_KEY(map_infrared, 3, 1),
    INT_KEY(map_iff, 3, 1),
    INT_KEY(map_AWAC, 3, 1),
    INT_KEY(preempt_pff, 4, 0),
    INT_KEY(whichbrowser, 4, 0),
    TEXT_KEY(country, 4, ""),
    PASS_KEY(red_password, 4),
    PASS_KEY(blue_password, 4),
    PASS_KEY(yellow_password, 4),
    PASS_KEY(violet_password, 4),
    INT_KEY(mp_verbose, 4, 1),
    INT_KEY(dual_cpu, -1, 1),
};

#undef INT_KEY
#undef RANGE_KEY
#undef TEXT_KEY
#undef PASS_KEY

int32_t* intField(const KeyDef& k) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&g_settings) + k.offset);
}
char* textField(const KeyDef& k) { return reinterpret_cast<char*>(&g_settings) + k.offset; }

// Cuts to width - 1 bytes so that the last byte stays the terminator: country is 4 wide and keeps
// 3 characters.
void setText(const KeyDef& k, const char* s, size_t n) {
  char* f = textField(k);
  if (n > k.width - 1) n = k.width - 1;
  // The whole field is rewritten: nothing of an earlier, longer value stays.
  std::memset(f, 0, k.width);
  std::memcpy(f, s, n);
}

// The C run-time's decimal reading: blanks, a sign, digits, anything after
// them ignored; no digits read as 0. Held to the 32-bit range.
int32_t readInt(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    // Capping at 2^31 on each digit keeps the product far inside 64 bits however long the number
    // is. It also leaves room for the lowest value: "-2147483648" comes out exact, while
    // "4294967296" is capped here and then lowered to 2147483647 below.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// A value outside C_RANGE becomes the key's default, not the nearest limit: game_res 9 reads as 4.
// For maxplayers only a negative value takes the default, and 40 is lowered to 16. A team count of
// 3 becomes 2.
int32_t checked(const KeyDef& k, int32_t v) {
  switch (k.check) {
    case C_RANGE: return (v < k.lo || v > k.hi) ? k.def : v;
    case C_MAXPLAYERS: return v < 0 ? k.def : (v > 16 ? 16 : v);
    case C_TEAMS: return (v == 2 || v == 4) ? v : k.def;
    case C_NONE: break;
  }
  return v;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes back to bytes; a '%' not followed by two hex digits is kept.
std::string unescape(const char* s) {
  std::string out;
  for (size_t i = 0; s[i]; ++i) {
    // hexDigit gives -1 for the terminator, and the tests stop at the first failure, so a '%' at
    // the end of the text never leads to a read past it.
    if (s[i] == '%' && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      // Skips the two digits; the loop's own step passes the '%'. "%41" thus adds a single 'A'.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool needsEscape(const char* s) {
  for (; *s; ++s) {
    // Unsigned, so that bytes from 0x80 up are not mistaken for control characters; they stay in
    // the quoted form.
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == '"' || c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string escape(const char* s) {
  std::string out;
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    // Wider than the test in needsEscape: once the quotes are gone, a blank or comma must not
    // appear in the value either, and a bare '%' could be read back as an escape. The text a "b"
    // becomes a%20%22b%22.
    if (c == '"' || c == '%' || c == ' ' || c == ',' || c < 0x20 || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The password keystream: a linear congruential sequence seeded with the key.
void xorStream(uint8_t* data, size_t n) {
  // The sequence restarts from the key on each call, so a second pass over the same bytes restores
  // them. Both password functions rely on this, and changing the key or the constants makes stored
  // passwords unreadable.
  uint32_t x = SETTINGS_PASSWORD_KEY;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    data[i] ^= static_cast<uint8_t>(x >> 24);
  }
}

const KeyDef* findKey(const char* name) {
  for (const KeyDef& k : kKeys)
    if (strcasecmp(k.name, name) == 0) return &k;
  return nullptr;
}

}  // namespace

// Gives '#' and two digits per byte, so 3 characters become 7. An empty password would give a lone
// "#", which settings_UnprotectPassword refuses; settings_BuildText writes it as an empty quoted
// text instead.
std::string settings_ProtectPassword(const char* plain) {
  std::vector<uint8_t> b(plain, plain + std::strlen(plain));
  xorStream(b.data(), b.size());
  std::string out = "#";
  for (uint8_t c : b) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

bool settings_UnprotectPassword(const char* text, char* out, size_t outSize) {
  if (!text || text[0] != '#' || !out || outSize == 0) return false;
  size_t digits = std::strlen(text + 1);
  // Using >= keeps one byte for the terminator: a 64-byte out takes at most 63 characters.
  if (digits == 0 || digits % 2 || digits / 2 >= outSize) return false;
  std::vector<uint8_t> b(digits / 2);
  for (size_t i = 0; i < b.size(); ++i) {
    int hi = hexDigit(text[1 + 2 * i]), lo = hexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    b[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  xorStream(b.data(), b.size());
  // Copied only after each digit pair has passed, so a false result leaves out untouched.
  std::memcpy(out, b.data(), b.size());
  out[b.size()] = 0;
  return true;
}

void settings_Defaults() {
  std::memset(&g_settings, 0, sizeof g_settings);
  for (const KeyDef& k : kKeys) {
    if (k.kind == K_INT)
      *intField(k) = k.def;
    else
      setText(k, k.defText, std::strlen(k.defText));
  }
  // Has no row in kKeys, so the loop above cannot set it. The other members without a row stay
  // zero.
  g_settings.highestResolution = 6;
}

void settings_ReadLine(const char* line, size_t len) {
  TokenList tl = util_TokeniseN(line, len);
  if (tl.count < 1 || tl.tokens[0][0] == '/') return;
  const KeyDef* k = findKey(tl.tokens[0]);
  if (!k) return;
  // A line without a third token has an empty value.
  const char* value = tl.count >= 3 ? tl.tokens[2] : "";
  // Replaces whatever an earlier line for the same key stored. An empty value reads as 0 and is
  // then checked: game_res falls back to 4, but gamma has no check and becomes 0, not its default
  // 128.
  if (k->kind == K_INT) {
    *intField(*k) = checked(*k, readInt(value));
    return;
  }
  // Files in the plain format always quote their texts; a value without
  // quotes on its line is in our escaped (or protected) form.
  size_t scan = len < static_cast<size_t>(UTIL_MAX_LINE) ? len : static_cast<size_t>(UTIL_MAX_LINE);
  const void* nul = std::memchr(line, 0, scan);
  if (nul) scan = static_cast<size_t>(static_cast<const char*>(nul) - line);
  bool quoted = std::memchr(line, '"', scan) != nullptr;
  if (quoted) {
    // Quoted text is stored as it stands: a quoted "%41" remains three characters.
    setText(*k, value, std::strlen(value));
    return;
  }
  if (k->kind == K_PASSWORD) {
    char plain[64];
    // An unquoted password that is not in the '#' form falls through and is read as escaped text.
    if (settings_UnprotectPassword(value, plain, sizeof plain)) {
      setText(*k, plain, std::strlen(plain));
      return;
    }
  }
  std::string text = unescape(value);
  // The length is measured again because "%00" can put a zero byte in the string; the value ends
  // there.
  setText(*k, text.c_str(), std::strlen(text.c_str()));
}

void settings_ParseText(const char* data, size_t size) {
  if (!data) return;
  // Lines of up to 699 characters, as the text-file reader takes them.
  constexpr size_t kPiece = 699;
  size_t i = 0;
  while (i < size) {
    size_t start = i;
    while (i < size && data[i] != '\n' && i - start < kPiece) ++i;
    size_t len = i - start;
    // A piece that ended at the 699 limit has no newline to skip, and the next piece starts at the
    // very next byte. A line of 1000 characters is thus handled as two lines, of 699 and 301.
    if (i < size && data[i] == '\n') {
      ++i;
      if (len > 0 && data[start + len - 1] == '\r') --len;
    }
    settings_ReadLine(data + start, len);
  }
}

void settings_Load() {
  // Comes first so that each early return below, and each key the file lacks, leaves a usable
  // value.
  settings_Defaults();
  char path[1024];
  if (!plat_ResolvePath(SETTINGS_FILE_NAME, path, sizeof path)) return;
  FILE* f = plat_OpenRegularFile(path, "rb");
  if (!f) return;
  std::string text;
  char buf[4096];
  size_t n;
  // A settings file is small; anything past 1 MB is not one of ours.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
  std::fclose(f);
  settings_ParseText(text.data(), text.size());
}

std::string settings_BuildText() {
  std::string out;
  char line[256];
  for (int s = 0; s < 5; ++s) {
    out += "// ";
    out += kSections[s];
    out += "\n";
    for (const KeyDef& k : kKeys) {
      // Within a section the keys keep their table order. A section of -1 matches no pass, which
      // is how dual_cpu stays out of the file.
      if (k.section != s) continue;
      if (k.kind == K_INT) {
        // Pads the name to the column: gamma gets 12 blanks before "= 128".
        std::snprintf(line, sizeof line, "%-*s= %i\n", SETTINGS_KEY_COLUMN, k.name, *intField(k));
        out += line;
        continue;
      }
      const char* v = textField(k);
      std::string value;
      if (k.kind == K_PASSWORD && v[0])
        value = settings_ProtectPassword(v);
      else if (needsEscape(v))
        value = escape(v);
      else
        value = std::string("\"") + v + "\"";
      // Only the padded key goes through the fixed buffer; the value is appended directly, so its
      // length does not matter here.
      std::snprintf(line, sizeof line, "%-*s= ", SETTINGS_KEY_COLUMN, k.name);
      out += line;
      out += value;
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

// Both ways to fail are reported through util_ReportSaveFailure before 0 is returned.
int settings_Save() {
  std::string text = settings_BuildText();
  char path[1024];
  if (!plat_ResolvePath(SETTINGS_FILE_NAME, path, sizeof path)) {
    util_ReportSaveFailure(SETTINGS_FILE_NAME, "path too long");
    return 0;
  }
  // A failed write keeps the old file; say so.
  if (plat_WriteFileAtomic(path, text.data(), text.size(), 0600) != 0) {
    util_ReportSaveFailure(SETTINGS_FILE_NAME, std::strerror(errno));
    return 0;
  }
  return 1;
}
