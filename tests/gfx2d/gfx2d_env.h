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

struct GfxEnv : ::testing::Test {
  std::filesystem::path dir, old;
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
    old = std::filesystem::current_path();
    char tmpl[] = "/tmp/br2_gfx2d_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    file_Reset();
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    mem_ResetAll();
  }

  static void writeFile(const std::string& name, const std::vector<uint8_t>& data) {
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  static std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static bool haveConvert() { return access("/usr/bin/convert", X_OK) == 0; }
  // Runs a command; true when it exits with 0.
  static bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
};
