// Shared set-up of the 2D graphics tests: fresh heaps, a fresh file module
// and a temporary working folder that is removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "tests/common/test_dir.h"

struct GfxEnv : ::testing::Test {
  TestDir tmp_{"br2_gfx2d_"};
  std::filesystem::path dir;
  bool tempHeap = true;

  void SetUp() override {
    mem_ResetAll();
    mem_SetHeapSizes(48u << 20, 2u << 20, 256u << 10);
    ASSERT_EQ(mem_Init(), 0);
    if (tempHeap) {
      ASSERT_EQ(mem_InitTempMem(), 0);
    }
    ASSERT_EQ(mem_InitSysMem(), 0);
    file_Reset();
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir = tmp_.path();
  }
  void TearDown() override {
    file_Reset();
    tmp_.remove();
    mem_ResetAll();
  }

  static void writeFile(const std::string& name, const std::vector<uint8_t>& data) { test_WriteFile(name, data); }
  static std::vector<uint8_t> readFile(const std::string& name) { return test_ReadBytes(name); }
  static bool haveConvert() { return access("/usr/bin/convert", X_OK) == 0; }
  // Runs a command; true when it exits with 0.
  static bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
};
