// Golden frames of the renderer scenes: each scene is drawn at 160x120 and
// compared exactly with its committed frame. On a mismatch the actual frame
// and a difference image are written beside the build for a person to see.
#include "tools/kit/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rend.h"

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

// What a scene drew, group by group: the sub-model's name and the screen box
// (whole pixels) of the group's vertices in front of the camera.
struct DrawnGroup {
  std::string name;
  int group;
  int x0, y0, x1, y1;  // empty (x0 > x1) when no vertex was in front
  int64_t area() const { return x0 > x1 || y0 > y1 ? 0 : int64_t(x1 - x0 + 1) * (y1 - y0 + 1); }
};

std::vector<DrawnGroup>& drawn() {
  static std::vector<DrawnGroup> v;
  return v;
}

void recordDraw(const SubModelHeader* sub, int group, const ModelPose* poses, int poseCount, uint32_t,
                int matrixIndex) {
  DrawnGroup d{std::string(sub->name, strnlen(sub->name, sizeof sub->name)), group, 1 << 30, 1 << 30, -(1 << 30),
               -(1 << 30)};
  drawn().push_back(d);
  const ViewRecord* current = rend_View();
  if (!current || group < 0 || group >= sub->groupCount) return;
  ViewRecord view = *current;
  const ModelGroup& g = sub->groups[group];
  if (g.firstVertex < 0 || g.vertexCount < 0 || int64_t(g.firstVertex) + g.vertexCount > sub->vertexCount) return;
  for (int32_t i = 0; i < g.vertexCount; ++i) {
    const ModelVertex& v = sub->vertices[g.firstVertex + i];
    const int pose = (g.flags & 1u) ? v.group : matrixIndex;
    if (pose < 0 || pose >= poseCount) continue;
    const Point3 model{v.x * 256, v.y * 256, v.z * 256};
    Point3 p;
    mat_TransformPoint(&poses[pose].m, &model, &p);
    const int32_t flags = view_ProjectPoint(&view, &p, 0);
    if (flags == VIEW_OUTSIDE || flags == VIEW_TOO_NEAR) continue;
    d.x0 = std::min(d.x0, p.x >> 16), d.x1 = std::max(d.x1, p.x >> 16);
    d.y0 = std::min(d.y0, p.y >> 16), d.y1 = std::max(d.y1, p.y >> 16);
  }
  drawn().back() = d;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Pixels inside the box (clipped to the frame) that pass the test.
template <typename Fn>
int pixelsIn(const std::vector<uint32_t>& rgb, int width, int height, const DrawnGroup& d, Fn test) {
  int n = 0;
  for (int y = std::max(d.y0, 0); y <= std::min(d.y1, height - 1); ++y)
    for (int x = std::max(d.x0, 0); x <= std::min(d.x1, width - 1); ++x) n += test(rgb[size_t(y) * width + x]);
  return n;
}

// The rifle's gunmetal lit: a dark, even grey. The flag's cloth: red, with
// green and blue alike.
bool gunmetal(uint32_t c) {
  const uint32_t r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  return r == g && g == b && r >= 16 && r < 64;
}
bool cloth(uint32_t c) {
  const uint32_t r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  return g == b && r >= g + 64;
}

// The scenes' soldiers hold their rifles and one carries the flag, through the
// scene's item table and the soldier's class hook: each rifle is drawn right
// after a soldier's body (the flag between the body and the rifle), and the
// nearest rifles and the flag show their colours where they were drawn.
TEST(SceneGolden, SoldiersHoldTheirRiflesAndOneCarriesTheFlag) {
  struct Case {
    const char* scene;
    int rifles;      // rifles drawn, one for each armed soldier
    int riflesSeen;  // of them, the largest on the screen show their gunmetal
    int flags;
  };
  const Case cases[] = {{"models", 3, 2, 1}, {"soldier", 4, 4, 0}};
  constexpr int kW = 640, kH = 480;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    drawn().clear();
    rend_SetDrawTestHook(recordDraw);
    std::vector<uint32_t> rgb;
    const bool rendered = kit_RenderScene(c.scene, kW, kH, &rgb);
    rend_SetDrawTestHook(nullptr);
    ASSERT_TRUE(rendered);
    std::vector<DrawnGroup> rifles, flags;
    for (size_t i = 0; i < drawn().size(); ++i) {
      const DrawnGroup& d = drawn()[i];
      const bool rifle = startsWith(d.name, "rifle"), flag = startsWith(d.name, "flag");
      if (!rifle && !flag) continue;
      SCOPED_TRACE(i);
      EXPECT_EQ(0, d.group) << d.name;  // not firing: no flash
      ASSERT_GT(i, 0u);
      const std::string& before = drawn()[i - 1].name;
      // A flag follows its bearer's body; a rifle his body or the flag he carries.
      EXPECT_TRUE(startsWith(before, "soldier") || (rifle && startsWith(before, "flag")))
          << d.name << " after " << before;
      (rifle ? rifles : flags).push_back(d);
    }
    ASSERT_EQ(size_t(c.rifles), rifles.size());
    ASSERT_EQ(size_t(c.flags), flags.size());
    std::stable_sort(rifles.begin(), rifles.end(),
                     [](const DrawnGroup& a, const DrawnGroup& b) { return a.area() > b.area(); });
    for (int i = 0; i < c.riflesSeen; ++i) EXPECT_GE(pixelsIn(rgb, kW, kH, rifles[i], gunmetal), 40) << "rifle " << i;
    for (const DrawnGroup& f : flags) EXPECT_GE(pixelsIn(rgb, kW, kH, f, cloth), 40);
  }
}

}  // namespace
