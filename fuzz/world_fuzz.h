// Shared by the world readers' fuzz targets: the input becomes one entry of
// an in-memory archive that the file module reads, so each reader runs
// exactly as at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "tools/kit/pff.h"

namespace worldfuzz {

inline void init_once() {
  static bool done = false;
  if (done) return;
  done = true;
  mem_SetHeapSizes(8u << 20, 64u << 10, 1u << 20);
  mem_Init();
  mem_InitSysMem();
  file_Reset();
}

// Calls fn with the archive holding the entry current; false when the input
// cannot become an archive entry.
// Further entries may be given.
template <typename Fn>
bool with_entry(const std::string& name, const uint8_t* data, size_t size, Fn fn,
                std::vector<KitPffEntry> more = {}) {
  init_once();
  std::vector<uint8_t> image;
  std::string err;
  more.push_back({name, std::vector<uint8_t>(data, data + size), false});
  if (!kit_PffBuild(more, &image, &err)) return false;
  PffArchive* a = pff_OpenMemory(image.data(), image.size(), "fuzz.pff");
  if (!a) return false;
  file_SetCurrentArchive(a);
  fn();
  file_SetCurrentArchive(nullptr);
  pff_Close(a);
  return true;
}

}  // namespace worldfuzz
