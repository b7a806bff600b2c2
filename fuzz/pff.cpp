// Fuzz target: the PFF directory reader and entry reads, from an archive
// image in memory (the same checks a file on disk goes through).
#include <cstdint>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"

namespace {
bool heaps_Ready() {
  static const bool ready = [] {
    mem_SetHeapSizes(16 << 20, 64 << 10, 8 << 20);
    return mem_Init() == 0 && mem_InitSysMem() == 0;
  }();
  return ready;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!heaps_Ready()) return 0;
  PffArchive* a = pff_OpenMemory(data, size, "fuzz.pff");
  if (!a) return 0;
  a->reportErrors = 0;
  file_SetCurrentArchive(a);
  uint8_t buf[256];
  for (uint32_t i = 0; i < a->count && i < 512; ++i) {
    char name[PFF_NAME_SIZE];
    std::memcpy(name, a->entries[i].name, sizeof name);
    const PffEntry* e = pff_FindEntry(name, a);
    if (!e || std::strcmp(e->name, name) != 0) __builtin_trap();  // every entry is found
    if (file_OpenEx(name) != 1) __builtin_trap();
    uint64_t total = 0;
    for (int64_t n; (n = file_Read(buf, sizeof buf)) > 0;) total += static_cast<uint64_t>(n);
    if (total != e->size) __builtin_trap();  // reads stop at the entry's end
    file_Seek(-1, 2);
    file_Read(buf, 8);
    if (void* p = file_LoadFileEx(name)) mem_FreeMem(p);
  }
  pff_FindEntry("NO SUCH ENTRY", a);
  pff_Close(a);
  return 0;
}
