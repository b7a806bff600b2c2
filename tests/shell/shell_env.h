// Shared start of the shell tests: a fresh headless platform and shell state.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/plat.h"
#include "shell/sys.h"

inline void shell_StartHeadless() {
  setenv("BR2_PLATFORM", "headless", 1);
  ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
  plat_HeadlessReset();
  sys_ResetForTests();
}
