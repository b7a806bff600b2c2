// Input script for the headless back end.
//
// One event per line; blank lines and lines whose first non-blank character
// is '#' are ignored; a CR before the line end is ignored. Fields are
// separated by blanks (spaces or tabs). Every event line starts with its time
// in milliseconds from the start of the clock (decimal, 0 .. 4294967295);
// times never go backwards from one line to the next. Events are queued, in
// file order, when the clock reaches their time.
//
//   TIME key down|up KEY [ext]   KEY: a virtual-key name without "VK_"
//                                (ESCAPE, RETURN, F1, NUMPAD5, OEM_PLUS, any
//                                case), a letter or digit, or hex 0x01..0xFE;
//                                "ext" sets the extended-key bit
//   TIME char C                  WM_CHAR of C: one printable ASCII character,
//                                "space", or hex 0x01..0xFF
//   TIME type TEXT               for each character of TEXT (printable ASCII,
//                                everything after "type" and one blank): key
//                                down, WM_CHAR, key up (no Shift is pressed)
//   TIME mouse move X Y          client coordinates, -32768 .. 32767
//   TIME mouse down|up left|right|middle X Y
//   TIME wheel DELTA             120 per notch, signed, -32768 .. 32767
//   TIME focus in|out            the window gains or loses the focus
//   TIME close                   the user closes the window (WM_CLOSE)
//
// Example:
//   # leave the intro, then quit
//   100 key down ESCAPE
//   120 key up 0x1B
//   200 mouse move 320 240
//   210 mouse down left 320 240
//   220 mouse up left 320 240
//   300 type Hello world
//   5000 close
//
// A bad line rejects the whole script with "input script line N: reason"; a
// NUL byte is a bad line.
#include "platform/headless/script.h"

#include <cstring>

#include "platform/keymap.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Line {
  const char* p;
  const char* end;
};

// Next blank-separated token; empty when none is left.
std::string NextToken(Line* l) {
  while (l->p < l->end && IsBlank(*l->p)) ++l->p;
  const char* s = l->p;
  while (l->p < l->end && !IsBlank(*l->p)) ++l->p;
  return std::string(s, static_cast<size_t>(l->p - s));
}

bool AtEnd(Line* l) {
  while (l->p < l->end && IsBlank(*l->p)) ++l->p;
  return l->p == l->end;
}

bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

bool ParseSigned16(const std::string& s, int* out) {
  if (s.empty()) return false;
  const bool neg = s[0] == '-';
  const std::string digits = (neg || s[0] == '+') ? s.substr(1) : s;
  uint64_t v = 0;
  if (!ParseUnsigned(digits, neg ? 32768 : 32767, &v)) return false;
  *out = neg ? -static_cast<int>(v) : static_cast<int>(v);
  return true;
}

bool ParseHex(const std::string& s, uint32_t lo, uint32_t hi, uint32_t* out) {
  if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  uint32_t v = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    v = v * 16 + d;
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseButton(const std::string& s, int* out) {
  if (s == "left") *out = 0;
  else if (s == "right") *out = 1;
  else if (s == "middle") *out = 2;
  else return false;
  return true;
}

// Parses one event line (not blank, not a comment). Returns an empty string
// on success, else the reason.
std::string ParseLine(Line l, ScriptEvent* ev) {
  const std::string t = NextToken(&l);
  uint64_t time = 0;
  if (!ParseUnsigned(t, 0xFFFFFFFFull, &time)) return "bad time \"" + t + "\" (want milliseconds)";
  ev->time = static_cast<uint32_t>(time);
  const std::string cmd = NextToken(&l);
  if (cmd.empty()) return "missing event after the time";

  if (cmd == "key") {
    const std::string dir = NextToken(&l);
    if (dir != "down" && dir != "up") return "key wants \"down\" or \"up\", not \"" + dir + "\"";
    const std::string name = NextToken(&l);
    if (name.empty()) return "key wants a key name";
    uint32_t vk = plat_VkFromName(name.c_str());
    if (!vk && !ParseHex(name, 1, 0xFE, &vk)) return "unknown key \"" + name + "\"";
    ev->kind = SCRIPT_KEY;
    ev->down = dir == "down";
    ev->vk = vk;
    const std::string flag = NextToken(&l);
    if (flag == "ext") ev->ext = true;
    else if (!flag.empty()) return "unexpected \"" + flag + "\" after the key";
  } else if (cmd == "char") {
    const std::string c = NextToken(&l);
    uint32_t ch = 0;
    if (c.size() == 1 && c[0] > 0x20 && c[0] < 0x7F) ch = static_cast<unsigned char>(c[0]);
    else if (c == "space") ch = ' ';
    else if (!ParseHex(c, 1, 0xFF, &ch)) return "char wants one printable character, \"space\" or 0x01..0xFF";
    ev->kind = SCRIPT_CHAR;
    ev->ch = ch;
  } else if (cmd == "type") {
    // Everything after "type" and one blank, verbatim.
    if (l.p < l.end && IsBlank(*l.p)) ++l.p;
    if (l.p == l.end) return "type wants text";
    for (const char* q = l.p; q < l.end; ++q)
      if (*q < 0x20 || *q > 0x7E) return "type takes printable ASCII only";
    ev->kind = SCRIPT_TYPE;
    ev->text.assign(l.p, static_cast<size_t>(l.end - l.p));
    return "";
  } else if (cmd == "mouse") {
    const std::string what = NextToken(&l);
    if (what == "move") {
      ev->kind = SCRIPT_MOVE;
    } else if (what == "down" || what == "up") {
      ev->kind = SCRIPT_BUTTON;
      ev->down = what == "down";
      const std::string b = NextToken(&l);
      if (!ParseButton(b, &ev->button)) return "mouse button must be left, right or middle, not \"" + b + "\"";
    } else {
      return "mouse wants move, down or up, not \"" + what + "\"";
    }
    const std::string xs = NextToken(&l), ys = NextToken(&l);
    if (!ParseSigned16(xs, &ev->x) || !ParseSigned16(ys, &ev->y))
      return "mouse wants two coordinates in -32768..32767";
  } else if (cmd == "wheel") {
    const std::string d = NextToken(&l);
    if (!ParseSigned16(d, &ev->delta)) return "wheel wants a delta in -32768..32767";
    ev->kind = SCRIPT_WHEEL;
  } else if (cmd == "focus") {
    const std::string d = NextToken(&l);
    if (d != "in" && d != "out") return "focus wants \"in\" or \"out\"";
    ev->kind = SCRIPT_FOCUS;
    ev->down = d == "in";
  } else if (cmd == "close") {
    ev->kind = SCRIPT_CLOSE;
  } else {
    return "unknown event \"" + cmd + "\"";
  }
  if (!AtEnd(&l)) return "unexpected text at the end of the line";
  return "";
}

}  // namespace

bool script_Parse(const char* text, size_t size, std::vector<ScriptEvent>* out, std::string* error) {
  std::vector<ScriptEvent> events;
  auto fail = [error](int line, const std::string& why) {
    if (error) *error = "input script line " + std::to_string(line) + ": " + why;
    return false;
  };
  if (size > kScriptMaxBytes) return fail(1, "script too large");
  if (!text) size = 0;
  size_t pos = 0;
  int lineNo = 0;
  uint32_t lastTime = 0;
  while (pos < size) {
    ++lineNo;
    const char* s = text + pos;
    const void* nl = std::memchr(s, '\n', size - pos);
    const char* e = nl ? static_cast<const char*>(nl) : text + size;
    pos = static_cast<size_t>(e - text) + (nl ? 1 : 0);
    if (static_cast<size_t>(e - s) > kScriptMaxLine) return fail(lineNo, "line too long");
    if (e > s && e[-1] == '\r') --e;
    if (std::memchr(s, '\0', static_cast<size_t>(e - s))) return fail(lineNo, "NUL byte in line");
    Line l{s, e};
    if (AtEnd(&l) || *l.p == '#') continue;
    ScriptEvent ev;
    ev.line = lineNo;
    const std::string why = ParseLine(l, &ev);
    if (!why.empty()) return fail(lineNo, why);
    if (ev.time < lastTime)
      return fail(lineNo, "time " + std::to_string(ev.time) + " is before the previous event's " +
                              std::to_string(lastTime));
    lastTime = ev.time;
    if (events.size() >= kScriptMaxEvents) return fail(lineNo, "too many events");
    events.push_back(std::move(ev));
  }
  if (out) *out = std::move(events);
  return true;
}
