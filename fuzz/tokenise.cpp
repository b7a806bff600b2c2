// The line tokeniser over arbitrary bytes, terminated and not.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  for (TokenList l : {util_Tokenise(line.c_str()), util_TokeniseN(line.data(), line.size())}) {
    if (l.count < 0 || l.count > UTIL_MAX_TOKENS) std::abort();
    for (int i = 0; i < l.count; ++i)
      if (std::strlen(l.tokens[i]) > static_cast<size_t>(UTIL_MAX_LINE)) std::abort();
  }
  // The bounded form must not read past its length.
  if (size > 0) {
    char* copy = static_cast<char*>(std::malloc(size));
    std::memcpy(copy, data, size);
    util_TokeniseN(copy, size);
    std::free(copy);
  }
  return 0;
}
