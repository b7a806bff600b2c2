// The terrain definition reader: every name field must come out terminated,
// plain and with its extension, or empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "world/terrain.h"

namespace {
void checkName(const char* field, const char* extension) {
  const size_t n = strnlen(field, TERR_NAME_SIZE);
  if (n == TERR_NAME_SIZE) std::abort();
  if (n == 0) return;
  const char* dot = std::strchr(field, '.');
  if (!terr_IsPlainName(field) || !dot || std::strcmp(dot + 1, extension) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy so that any read past the end is caught.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  TerrainDef def;
  terr_DefaultDef(&def);
  terr_ParseDef(copy, size, &def);
  std::free(copy);
  if (strnlen(def.terrain_name, sizeof def.terrain_name) == sizeof def.terrain_name) std::abort();
  if (strnlen(def.terrain_creator, sizeof def.terrain_creator) == sizeof def.terrain_creator) std::abort();
  checkName(def.color_map, "tga");
  checkName(def.elev_map, "pcx");
  checkName(def.detail_map, "pcx");
  checkName(def.detail_color, "tga");
  checkName(def.detail_elev, "pcx");
  checkName(def.sky_map, "pcx");
  checkName(def.sky_palette, "tga");
  checkName(def.water_map, "pcx");
  checkName(def.char_data, "cal");
  return 0;
}
