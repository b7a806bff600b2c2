// Fresh game heaps and file module for a test: every heap released, the three
// made again at the given sizes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "core/file.h"
#include "core/mem.h"

inline void test_StartHeaps(uint32_t mainSize, uint32_t tempSize, uint32_t sysSize) {
  mem_ResetAll();
  mem_SetHeapSizes(mainSize, tempSize, sysSize);
  ASSERT_EQ(mem_Init(), 0);
  ASSERT_EQ(mem_InitTempMem(), 0);
  ASSERT_EQ(mem_InitSysMem(), 0);
  file_Reset();
}
