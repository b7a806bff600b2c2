// Shared set-up for the platform tests: a fresh headless back end.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/plat.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A headless back end that is already running is reused and only reset, so a test that
    // switches to the real clock has to shut down again before tests on this fixture run.
    if (plat_Backend() != PLAT_HEADLESS) {
      plat_Shutdown();
      setenv("BR2_PLATFORM", "headless", 1);
      unsetenv("BR2_CLOCK");
      ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    }
    plat_HeadlessReset();
  }

  static std::vector<PlatMsg> Drain() {
    std::vector<PlatMsg> out;
    PlatMsg m;
    while (plat_PeekMessage(&m, true)) out.push_back(m);
    return out;
  }
};
