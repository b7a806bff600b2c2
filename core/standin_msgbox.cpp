// Stand-in until the platform module's message boxes land: boxes are written
// to standard error as "CAPTION: TEXT" and kept for tests, as the headless
// back end does. Weak, so the real ones replace these when both are linked.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat.h"

namespace {
std::vector<std::string>& boxes() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

__attribute__((weak)) int plat_MessageBox(const char* caption, const char* text, uint32_t style) {
  std::string line = std::string(caption ? caption : "") + ": " + (text ? text : "");
  std::fprintf(stderr, "%s\n", line.c_str());
  boxes().push_back(line);
  switch (style & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

__attribute__((weak)) int plat_HeadlessBoxCount() { return static_cast<int>(boxes().size()); }

__attribute__((weak)) const char* plat_HeadlessBox(int index) {
  if (index < 0 || index >= static_cast<int>(boxes().size())) return nullptr;
  return boxes()[index].c_str();
}

__attribute__((weak)) void plat_HeadlessClearBoxes() { boxes().clear(); }
