// Shared set-up of the menu tests: heaps, a screen of the test's own, and
// the kit's sample data opened as the game opens it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/standin_vsnd.h"
#include "core/file.h"
#include "core/mem.h"
#include "frontend/mnu.h"
#include "gfx2d/vblit.h"
#include "platform/plat.h"
#include "shell/input.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/sample.h"

class MenuEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BR2_PLATFORM", "headless", 1);
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(64u << 20, 4u << 20, 4u << 20));
    screen_.assign(size_t(VBLIT_W) * VBLIT_H, 0);
    VBLIT_SETSCREEN(screen_.data());
    input_ResetMouse();
    input_ClearAll();
    vsnd_StandinRecord() = VsndRecord{};
  }
  void TearDown() override {
    MNU_SHUTDOWN();
    MNU_FREEALL();
    mnu_SetTables(nullptr, nullptr, nullptr);
    MNU_RESETDIRTYRECT();
    mnu_rt = MnuRuntime{};
    VBLIT_CLEARSCREEN();
    input_SetMouseHandler(nullptr);
    input_SetMouseOffset(0, 0);
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  // Writes the sample and opens its archives.
  void openSample() {
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.path().string(), &error)) << error;
    ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", "BR2SETUP"), 0);
  }
  uint32_t at(int x, int y) const { return screen_[size_t(y) * VBLIT_W + size_t(x)] & 0xFFFFFF; }

  TestDir tmp_{"br2_menu_"};
  std::vector<uint32_t> screen_;
};
