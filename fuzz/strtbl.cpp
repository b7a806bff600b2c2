// Fuzz target: string-table checks and every lookup path over a table image.
#include <cstdint>
#include <cstring>

#include "core/mem.h"
#include "core/strtbl.h"

namespace {
bool heaps_Ready() {
  // The static local runs the heap set-up once per process and keeps its result, so a failed
  // mem_Init makes every later input return at once.
  static const bool ready = [] {
    mem_SetHeapSizes(32 << 20, 64 << 10, 64 << 10);
    return mem_Init() == 0;
  }();
  return ready;
}

void touch(const char* s) {
  // The volatile store keeps the strlen from being optimised away, so the text really is read up
  // to its terminator.
  volatile size_t n = std::strlen(s);
  (void)n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!heaps_Ready()) return 0;
  void* block = mem_GetMemEx(size, 4, 0, "fuzz table");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  auto* t = static_cast<StringTable*>(block);
  if (strtbl_Relocate(t, size) == 0) {
    uint32_t n = strtbl_ItemCount(t);
    // The cap bounds the time spent when an image declares a huge item count.
    for (uint32_t i = 0; i < n && i < 4096; ++i) touch(strtbl_ItemText(t, strtbl_GetItem(t, i)));
    uint32_t g = strtbl_GroupCount(t);
    for (uint32_t i = 0; i < g && i < 256; ++i) {
      const char* name = strtbl_GroupName(t, i);
      if (!name) break;
      touch(name);
      strtbl_GroupItemCount(t, i);
      touch(strtbl_Text(t, name, name));
      // A name that is not found must still yield a readable string, since touch runs strlen on
      // the result.
      touch(strtbl_Text(t, name, "no such item name"));
      strtbl_FindInGroup(t, i, "x", 0);
    }
    strtbl_Find(t, "no such group", "x");
  }
  mem_FreeMem(block);
  return 0;
}
