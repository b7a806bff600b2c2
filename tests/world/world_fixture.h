// Shared set-up of the world tests: fresh heaps, file state and world
// tables, working inside a temporary folder that is removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/obj.h"
#include "world/wpn.h"
#include "tests/common/test_dir.h"

namespace worldtest {

namespace fs = std::filesystem;

// Builds a fresh world around each derived test and takes it down again. SetUp enters the
// temporary folder before any file work, so relative names resolve there, and starts the heaps
// before it resets the file, item, skeleton, object and weapon state. TearDown releases the cache
// and definitions while the heaps still exist.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
    mem_ResetAll();
    mem_SetHeapSizes(heapSize(), 64 << 10, 256 << 10);
    ASSERT_EQ(0, mem_Init());
    ASSERT_EQ(0, mem_InitSysMem());
    file_Reset();
    util_ErrorLogEnable(1);
    item_FreeDefs();
    ksa_InitCache();
    dcb_ResetWorld();
    obj_Reset();
    wpn_Reset();
  }
  void TearDown() override {
    ksa_FreeCache();
    item_FreeDefs();
    dcb_ResetWorld();
    util_ErrorLogEnable(0);
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  // Called from SetUp, so an override takes effect before the heap is created; the default is 4
  // MiB.
  virtual uint32_t heapSize() const { return 4u << 20; }

  // Reads the log by its relative name, so it finds this test's log only while the temporary
  // folder is current. A log that cannot be opened gives an empty string.
  static std::string errorLog() {
    std::ifstream in(UTIL_ERRORLOG_NAME, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // Blocks in the main heap besides its base block.
  static uint32_t heapBlocks() {
    uint32_t blocks = 0;
    mem_GetStats(&blocks, nullptr, nullptr);
    return blocks - 1;
  }

  TestDir tmp_{"br2_world_"};
  fs::path dir_;
};

}  // namespace worldtest
