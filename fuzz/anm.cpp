// Animation tables through the table loader; every slot is then started on
// a small skeleton to reach the sequence checks.
#include "tools/kit/ksa.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/panim.h"
#include "world_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and shared by all inputs: one entry with two frames, one with a single frame.
  static const std::vector<uint8_t> skel =
      kit_KsaBuild({{{KitKsaFrame{}, KitKsaFrame{}}, 1, 0}, {{KitKsaFrame{}}, 0, 0}});
  worldfuzz::with_entry(
      "fuzz.anm", data, size,
      [] {
        ksa_InitCache();
        PanimTable* t = panim_Get("fuzz", UTIL_DEF_KEY);
        KsaFile* k = ksa_Get("skel");
        if (t && k) {
          ItemDef def{};
          def.animTable = t;
          def.skeleton = k;
          DCB obj{};
          obj.def = &def;
          obj.anim = ksa_NewPlayer(k);
          // Goes one past each end of the slot range, to -1 and PANIM_SLOTS. The mask keeps the
          // last argument in 0..3; slot -1 gives 3.
          for (int slot = -1; slot <= PANIM_SLOTS; ++slot) {
            ksa_StartSequence(&obj, slot, slot & 3);
            // Whatever the table holds for this slot, the player must still have a frame.
            if (!ksa_PlayerFrame(obj.anim)) __builtin_trap();
            ksa_Step(&obj);
          }
        }
        // Outside the check, so the cache is freed after a failed load too.
        ksa_FreeCache();
      },
      {{"skel.ksa", skel, false}});
  return 0;
}
