// The operative-profiles reader over arbitrary file images: every record it
// keeps has its texts terminated and its picture, campaign and gear numbers
// in range, and what it read writes out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "frontend/cs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cs_Reset();
  cs_ReadProfilesImage(data, size);
  for (const auto& p : cs_state.profiles) {
    if (!std::memchr(p + CS_OFS_NAME, 0, 16)) std::abort();
    for (int i = 0; i < 10; ++i)
      if (!std::memchr(p + CS_OFS_CHAT + 40 * i, 0, 40)) std::abort();
    const int32_t face = cs_Get(p, CS_OFS_FACE), flag = cs_Get(p, CS_OFS_FLAG), campaign = cs_Get(p, CS_OFS_CAMPAIGN);
    if (face < 0 || face >= CS_FACES || flag < 0 || flag >= CS_FLAGS || campaign < 0 || campaign > 15) std::abort();
    for (int i = 0; i < 5; ++i) {
      const int32_t g = cs_Get(p, CS_OFS_GEAR + 4 * i);
      if (g < 0 || g >= CS_GEAR_CHOICES) std::abort();
    }
  }
  static uint8_t image[CS_FILE_SIZE], again[CS_FILE_SIZE];
  cs_BuildProfilesImage(image);
  if (cs_ReadProfilesImage(image, sizeof image) != CS_READ_OK) std::abort();
  cs_BuildProfilesImage(again);
  if (std::memcmp(image, again, sizeof image) != 0) std::abort();
  return 0;
}
