// The definition-file line loop over a file image, read plain and with the
// key (the first byte chooses), and the whole reader through the file module.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/util.h"

namespace {
// Token lengths summed as a sink; unsigned so that it wraps, reset per input.
uint32_t g_lines = 0;
int on_line(TokenList* list, int line) {
  if (list == nullptr) return 0;
  if (list->count < 1 || list->count > UTIL_MAX_TOKENS || line < 1) std::abort();
  for (int i = 0; i < list->count; ++i) g_lines += static_cast<uint32_t>(std::strlen(list->tokens[i]) & 1);
  return (list->count == 7) ? 7 : 0;  // some inputs stop early
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_lines = 0;
  if (size == 0) return 0;
  uint32_t key = (data[0] & 1) ? UTIL_DEF_KEY : 0;
  // An exact-size heap copy so that any read past the end is caught.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size - 1 ? size - 1 : 1));
  if (size > 1) std::memcpy(copy, data + 1, size - 1);
  util_ParseDefBuffer(copy, size - 1, on_line, key);
  std::free(copy);
  return 0;
}
