// A display mode change in the middle of a mission, in the real program run
// headless in this process on the kit's sample mission: the pointer is held
// at the window's centre for mouse look, and the centre moves with the mode.
// Neither the change nor the new centre may turn the soldier or tilt his
// view; real mouse movement afterwards turns him by what it measures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/shell/inprocess_play.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/obj.h"

namespace {

// The local soldier's heading and pitch, each time either changed.
struct Look {
  int32_t tick;
  uint32_t heading, pitch;
};
std::vector<Look> g_looks;

void watch(int32_t tick) {
  const DCB* me = obj_LocalSoldier();
  if (!me) return;
  if (g_looks.empty() || g_looks.back().heading != me->heading || g_looks.back().pitch != me->pitch)
    g_looks.push_back({tick, me->heading, me->pitch});
}

class ModePath : public progrun::InProcessPlay {
 protected:
  ModePath() : InProcessPlay("br2_mode_path_") {}
};

// One mouse pixel turns the soldier by the default sensitivity, 128 x 16384
// (a 32-bit angle).
constexpr uint32_t kPerPixel = 128u * 16384u;

// V, Shift+V and V again with the mouse still: the mission's frames go 640,
// 800, 640, 800 wide, and the soldier's heading and pitch change only twice: by the
// 40 pixels to the right at 640x480 (a turn right) and by the 20 pixels down
// at 800x600 (the sample operative's vertical axis setting 0 inverts it: the
// pitch grows), each measured from the centre of the mode shown then.
TEST_F(ModePath, AModeChangeNeitherTurnsNorTiltsTheSoldier) {
  g_looks.clear();
  ASSERT_NO_FATAL_FAILURE(playWatchingTicks("mode_still.txt", 8, watch));

  std::vector<int> widths;
  for (const auto& [number, f] : frames()) {
    ASSERT_TRUE(f.ok()) << number;
    if (widths.empty() || widths.back() != f.w) widths.push_back(f.w);
  }
  EXPECT_EQ(widths, (std::vector<int>{640, 800, 640, 800, 640}));  // then the menus

  ASSERT_EQ(g_looks.size(), 3u) << "the soldier's look changed other than by the two movements";
  const Look& start = g_looks[0];
  EXPECT_EQ(g_looks[1].heading, start.heading - 40 * kPerPixel);
  EXPECT_EQ(g_looks[1].pitch, start.pitch);
  EXPECT_EQ(g_looks[2].heading, start.heading - 40 * kPerPixel);
  EXPECT_EQ(g_looks[2].pitch, start.pitch + 20 * kPerPixel);
  // The turn comes after the first two changes (about tick 187 at 16 ms a
  // tick), the look down after the third.
  EXPECT_GT(g_looks[1].tick, 2090 / 16);
  EXPECT_LT(g_looks[1].tick, 3500 / 16);
  EXPECT_GT(g_looks[2].tick, 3550 / 16);
}

}  // namespace
