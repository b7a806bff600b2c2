// Golden frames of the renderer scenes: each scene is drawn at 160x120 and
// compared exactly with its committed frame. On a mismatch the actual frame
// and a difference image are written beside the build for a person to see.
#include "tools/kit/scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SceneGolden, EveryScene) {
  ASSERT_FALSE(kit_Scenes().empty());
  for (const KitScene& s : kit_Scenes()) {
    std::vector<uint32_t> got;
    ASSERT_TRUE(kit_RenderScene(s.name, 160, 120, &got)) << s.name;
    std::string golden = std::string(BR2_SOURCE_DIR) + "/tests/render/golden/" + s.name + ".ppm";
    int w = 0, h = 0;
    std::vector<uint32_t> want;
    ASSERT_TRUE(kit_ReadPpm(golden, &w, &h, &want)) << "no golden frame " << golden;
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    if (got == want) continue;
    std::string actual = std::string(BR2_BINARY_DIR) + "/scene_" + s.name + "_actual.ppm";
    std::string diff = std::string(BR2_BINARY_DIR) + "/scene_" + s.name + "_diff.png";
    kit_WritePpm(actual, 160, 120, got);
    std::string cmd = "/usr/bin/compare '" + golden + "' '" + actual + "' '" + diff + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    (void)rc;
    int differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    ADD_FAILURE() << "scene " << s.name << ": " << differ << " pixels differ from " << golden << "; actual frame "
                  << actual << ", difference " << diff;
  }
}

TEST(SceneGolden, RendersAtAnySizeAndRefusesUnknownScenes) {
  std::vector<uint32_t> rgb;
  EXPECT_TRUE(kit_RenderScene("polys", 640, 480, &rgb));
  EXPECT_EQ(rgb.size(), size_t(640 * 480));
  EXPECT_TRUE(kit_RenderScene("scan", 33, 17, &rgb));
  EXPECT_FALSE(kit_RenderScene("nosuch", 160, 120, &rgb));
  EXPECT_FALSE(kit_RenderScene("polys", 0, 120, &rgb));
  EXPECT_FALSE(kit_RenderScene("polys", 1281, 120, &rgb));
  EXPECT_TRUE(kit_RenderScene("polys", 1280, 960, &rgb));
}

}  // namespace
