// Stand-in until the platform module's file-name lookup lands: the same
// contract as plat_ResolvePath in platform/plat.h ('\' becomes '/', each
// component matched without regard to case, missing components kept as
// given). Weak, so the real one replaces it when both are linked.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/plat.h"

namespace {
bool same_blind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

__attribute__((weak)) bool plat_ResolvePath(const char* gameName, char* out, size_t outSize) {
  namespace fs = std::filesystem;
  if (!gameName || !out || outSize == 0) return false;
  std::string name(gameName);
  for (char& c : name)
    if (c == '\\') c = '/';
  std::string result;
  size_t i = 0;
  if (!name.empty() && name[0] == '/') {
    result = "/";
    i = 1;
  }
  bool searching = true;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string comp = name.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string chosen = comp;
    if (searching && comp != "." && comp != "..") {
      fs::path dir = result.empty() ? fs::path(".") : fs::path(result);
      std::error_code ec;
      if (!fs::exists(dir / comp, ec)) {
        bool found = false;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
          std::string entry = it->path().filename().string();
          if (same_blind(entry, comp)) {
            chosen = entry;
            found = true;
            break;
          }
        }
        if (!found) searching = false;
      }
    }
    if (!result.empty() && result.back() != '/') result += '/';
    result += chosen;
  }
  if (result.size() + 1 > outSize) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}
