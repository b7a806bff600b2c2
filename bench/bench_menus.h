// Set-up shared by the menu benchmarks: the sample data written to a
// directory under the temp folder, the headless platform and the menus
// started on a 640x480 screen; and the memcpy-a-frame baseline.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "frontend/mnu.h"
#include "gfx2d/vblit.h"
#include "platform/plat.h"
#include "tools/kit/sample.h"

namespace benchmenus {

constexpr int W = 640, H = 480;
inline std::vector<uint32_t> g_screen(size_t(W) * H);

// Starts the headless platform and the heaps, writes the sample data set to
// the temp folder's `dirName`, enters it, opens its archives and starts the
// menus drawing to g_screen. False on any failure.
inline bool StartSampleMenus(const char* dirName) {
  setenv("BR2_PLATFORM", "headless", 1);
  if (plat_Init() != PLAT_HEADLESS) return false;
  mem_SetHeapSizes(96u << 20, 8u << 20, 8u << 20);
  if (mem_Init() || mem_InitTempMem() || mem_InitSysMem()) return false;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / dirName;
  std::string error;
  if (!kit_WriteSample(dir.string(), &error)) return false;
  std::filesystem::current_path(dir);
  if (pff_OpenPair("br2.pff", "terrains.pff", "BR2SETUP") != 0) return false;
  VBLIT_SETSCREEN(g_screen.data());
  return MNU_INITIALIZE() == 1;
}

// Baseline: memcpy of a whole frame into the screen.
inline void MemcpyFrame(benchmark::State& st) {
  std::vector<uint32_t> src(size_t(W) * H, 0x123456);
  for (auto _ : st) {
    std::memcpy(g_screen.data(), src.data(), src.size() * 4);
    benchmark::ClobberMemory();
  }
}

}  // namespace benchmenus
