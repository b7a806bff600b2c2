// "items.def" through the item reader (plain or keyed, as the file says),
// then the lookups and the kind binding over whatever was read.
#include <cstring>

#include "world/item.h"
#include "world/obj.h"
#include "world_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  worldfuzz::with_entry("items.def", data, size, [] {
    item_LoadDefs("items.def", UTIL_DEF_KEY);
    obj_BindItems();
    for (int32_t i = 0; i < item_Count(); ++i) {
      const ItemDef* d = item_Get(i);
      if (std::strlen(d->name) > 31 || std::strlen(d->graphic) > 15 || std::strlen(d->ai_function) > 7 ||
          std::strlen(d->ambient[3]) > 11)
        __builtin_trap();
      item_FindById(d->id);
      item_PhraseSound(d, i % 12);
    }
    item_FreeDefs();
  });
  return 0;
}
