/*
 * Turns text tokens into bounded integers, 16.16 numbers and fixed-size fields without floating
 * point. Both number parsers take the sign and whole digits from one shared scanner, work in 64
 * bits and narrow through the same clamp at the end. The functions keep no state, and each that
 * takes text accepts null.
 */
#include "world/textnum.h"

#include <cstring>

int32_t textnum_Clamp32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {
// Sign and whole digits; *end is the first character after them.
int64_t leading_int(const char* text, bool* negative, const char** end) {
  const char* p = text ? text : "";
  *negative = false;
  if (*p == '-' || *p == '+') *negative = (*p++ == '-');
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Once v reaches 2^40 it stops growing, but the digits are still consumed so that *end lands
    // after them and a following '.' is found.
    if (v < (int64_t{1} << 40)) v = v * 10 + (*p - '0');
    ++p;
  }
  *end = p;
  return v;
}
}  // namespace

int32_t textnum_Int(const char* text) {
  bool neg = false;
  const char* end = nullptr;
  const int64_t v = leading_int(text, &neg, &end);
  return textnum_Clamp32(neg ? -v : v);
}

int32_t textnum_Fixed16(const char* text) {
  bool neg = false;
  const char* p = nullptr;
  int64_t whole = leading_int(text, &neg, &p);
  int64_t frac = 0, scale = 1;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      if (scale < 1000000000) {
        frac = frac * 10 + (*p - '0');
        scale *= 10;
      }
      ++p;
    }
  }
  // 2^20 times 65536 is already beyond int32, so this cap does not change the clamped result.
  if (whole > (int64_t{1} << 20)) whole = int64_t{1} << 20;
  const int64_t v = whole * 65536 + (frac * 65536) / scale;
  return textnum_Clamp32(neg ? -v : v);
}

void textnum_CopyField(char* field, size_t size, const char* text) {
  if (!field || size == 0) return;
  std::memset(field, 0, size);
  if (!text) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text, n);
}

bool textnum_IsPlainName(const char* text, size_t size) {
  if (!text || !*text) return false;
  const size_t n = std::strlen(text);
  // The extra byte is the terminator: a 7-character name needs a size of at least 8.
  if (n + 1 > size) return false;
  if (std::strpbrk(text, "/\\:")) return false;
  return std::strstr(text, "..") == nullptr;
}
