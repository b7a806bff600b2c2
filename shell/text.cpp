/*
 * Expands the markers in one pass over the template, so a "$A" inside an inserted text is not
 * expanded again.
 */
#include "shell/text.h"

#include <cstring>

char* text_ExpandTemplate(char* out, size_t outSize, const char* tmpl, const char* a, const char* b,
                          const char* c) {
  if (!out || outSize == 0) return out;
  size_t n = 0;
  auto put = [&](const char* s, size_t len) {
    // One byte stays reserved for the terminator; n never exceeds outSize - 1, so this cannot
    // wrap.
    size_t room = outSize - 1 - n;
    if (len > room) len = room;
    std::memcpy(out + n, s, len);
    n += len;
  };
  for (const char* p = tmpl ? tmpl : ""; *p && n < outSize - 1; ++p) {
    if (p[0] == '$' && (p[1] == 'A' || p[1] == 'B' || p[1] == 'C')) {
      const char* s = p[1] == 'A' ? a : p[1] == 'B' ? b : c;
      if (s) put(s, std::strlen(s));
      ++p;
      continue;
    }
    put(p, 1);
  }
  out[n] = 0;
  return out;
}
