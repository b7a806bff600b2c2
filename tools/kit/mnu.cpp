/*
 * Builds the text of a menu definition file section by section through a small line writer. Errors
 * are collected in the writer while building goes on, and are looked at once at the end.
 */
#include "tools/kit/mnu.h"

#include <string>

namespace {

// Assembles one record at a time: begin() starts the line, field() and its variants add to it, and
// end() moves it into text. A record without end() would be lost at the next begin().
class Writer {
 public:
  explicit Writer(std::string* error) : error_(error) {}
  bool ok() const { return ok_; }
  std::string text;

  void label(const char* l) { text += std::string("[") + l + "]\r\n"; }
  void begin(const char* key) { line_ = std::string(key) + " = "; first_ = true; }
  void name(const std::string& n) {
    if (n.size() > 31) fail("name over 31 characters: " + n);
    field(n);
  }
  void field(const std::string& f) {
    // An empty field is refused as well, so a button's font, which is empty by default, has to be
    // set.
    if (f.empty() || f.find_first_of(" ,;\t\r\n") != std::string::npos) fail("field cannot be written: \"" + f + "\"");
    if (!first_) line_ += ", ";
    line_ += f;
    first_ = false;
  }
  void flags(const std::string& f) { field(f.empty() ? "0" : f); }
  void num(int v) { field(std::to_string(v)); }
  void end() { text += line_ + "\r\n"; }

 private:
  void fail(const std::string& why) {
    // Keeps the first reason, the one nearest the cause; later failures change nothing.
    if (ok_ && error_) *error_ = why;
    ok_ = false;
  }
  std::string* error_;
  std::string line_;
  bool first_ = true;
  bool ok_ = true;
};

}  // namespace

bool kit_MnuBuild(const KitMnu& m, std::string* out, std::string* error) {
  Writer w(error);
  w.text = "; Menu definitions\r\n";
  w.label("SOUNDS");
  for (const auto& s : m.sounds) {
    // Gives, for example, "SOUND = click, click.wav, 0, 255".
    w.begin("SOUND"); w.name(s.name); w.name(s.file); w.flags(s.flags); w.num(s.volume); w.end();
  }
  w.label("ARGBS");
  for (const auto& a : m.argbs) {
    w.begin("ARGB"); w.name(a.name); w.num(a.alpha); w.num(a.red); w.num(a.green); w.num(a.blue); w.end();
  }
  w.label("FONTS");
  for (const auto& f : m.fonts) {
    w.begin("FONT"); w.name(f.name); w.name(f.file);
    // Each of the three names is followed by a fixed 0.
    w.name(f.normal); w.num(0); w.name(f.hover); w.num(0); w.name(f.disabled); w.num(0);
    w.end();
  }
  w.label("IMAGES");
  for (const auto& i : m.images) {
    w.begin("IMAGE"); w.name(i.name); w.name(i.file); w.flags(i.flags); w.num(i.frames); w.num(i.preload); w.end();
  }
  w.label("MENUS");
  for (const auto& mm : m.menus) {
    w.begin("MENU"); w.name(mm.name); w.flags(mm.flags); w.name(mm.background);
    for (int v : mm.values) w.num(v);
    w.end();
  }
  w.label("APS");
  for (const auto& a : m.aps) {
    w.begin("AP"); w.name(a.name); w.num(a.x); w.num(a.y); w.end();
  }
  w.label("BUTTONS");
  for (const auto& b : m.buttons) {
    w.begin("BUTTON");
    // Fields are identified by position alone, so this order is the file format.
    w.name(b.name); w.name(b.menu); w.name(b.ap); w.num(b.kind); w.flags(b.flags); w.name(b.text);
    w.name(b.callback); w.num(b.x); w.num(b.y); w.name(b.font); w.name(b.image); w.num(b.p1); w.num(b.p2);
    w.num(b.p3); w.num(b.state); w.num(b.key1); w.num(b.key2); w.num(b.priority); w.num(b.x2); w.num(b.y2);
    w.end();
  }
  // On failure *out is left as it was.
  if (!w.ok()) return false;
  *out = std::move(w.text);
  return true;
}
