// The ground-type list reader: names terminated inside their field, classes
// in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "world/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  static GroundType table[TERR_TYPES];
  terr_ParseGroundTypes(copy, size, table);
  std::free(copy);
  for (const GroundType& g : table) {
    if (strnlen(g.name, sizeof g.name) == sizeof g.name) std::abort();
    if (g.cls < 0 || g.cls > TERR_CLASS_QUICKSAND) std::abort();
  }
  return 0;
}
