// Fuzz target: "loop.def" through the loop-definition reader (plain or keyed,
// as the file says), then every ambient id bound and attached.
#include <cstring>

#include "audio/sdef.h"
#include "world/dcb.h"
#include "world_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  worldfuzz::with_entry("loop.def", data, size, [] {
    util_SetDefFileKey(UTIL_DEF_KEY);
    sdef_Reset();
    sdef_Init("loop.def");
    for (int32_t i = 0; i < sdef_LoopCount(); ++i) {
      const AmbientDef* a = sdef_Loop(i);
      if (std::strlen(a->name) >= SDEF_LOOP_NAME_SIZE || std::strlen(a->wave) >= SDEF_LOOP_NAME_SIZE ||
          std::strchr(a->wave, '/') || std::strchr(a->wave, '\\') || a->range < 0 ||
          a->range > (SDEF_MAX_LOOP_RANGE << 16))
        __builtin_trap();
    }
    sdef_LoadBanks(nullptr, nullptr);
    dcb_ResetWorld();
    DCB* d = dcb_At(DCB_ITEMS, 0);
    d->itemIndex = 1;
    for (int32_t id = 500; id < 670; ++id) sdef_AttachEmitter(d, id, 0, 0);
    for (int i = 0; i < 8; ++i) sdef_UpdateAmbient();
    sdef_StopAmbient();
    sdef_Init(nullptr);
  });
  return 0;
}
