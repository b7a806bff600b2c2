// The present's frame copy: whole rows between pitches, the same bytes
// whether it runs on the caller or is spread over row pieces by a runner,
// nothing written outside the rows, and bad pitches refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/blit.h"

namespace {

// A runner that cuts the rows into uneven pieces, last first.
void unevenRunner(int rows, void (*fn)(void*, int, int), void* ctx) {
  const int cuts[] = {rows, rows * 2 / 3, rows / 3, rows > 1 ? 1 : 0, 0};
  for (int k = 0; k + 1 < 5; k++)
    if (cuts[k + 1] < cuts[k]) fn(ctx, cuts[k + 1], cuts[k]);
}

struct Case {
  int width, height, srcPitch, dstPitch;  // pitches in bytes
};

std::vector<uint32_t> copyWith(const Case& c, PlatRowRunner runner) {
  std::vector<uint32_t> src(size_t(c.srcPitch / 4) * size_t(c.height));
  for (size_t i = 0; i < src.size(); i++) src[i] = uint32_t(i * 2654435761u);
  std::vector<uint32_t> dst(size_t(c.dstPitch / 4) * size_t(c.height) + 16, 0xDEADBEEFu);
  plat_SetRowRunner(runner);
  plat_CopyFrame32(dst.data(), c.dstPitch, src.data(), c.srcPitch, c.width, c.height);
  plat_SetRowRunner(nullptr);
  return dst;
}

TEST(Blit, RowsCopiedWholeOnTheCallerOrSpreadAlike) {
  const Case cases[] = {
      {1, 1, 4, 4},           {7, 3, 28, 40},          {640, 480, 2560, 2560},
      {1024, 768, 4096, 4096}, {1024, 768, 4096, 4352}, {800, 600, 3328, 3200},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> alone = copyWith(c, nullptr);
    EXPECT_EQ(copyWith(c, unevenRunner), alone) << c.width << "x" << c.height;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.dstPitch / 4; x++) {
        const uint32_t want = x < c.width ? uint32_t((size_t(y) * size_t(c.srcPitch / 4) + size_t(x)) * 2654435761u)
                                          : 0xDEADBEEFu;
        ASSERT_EQ(alone[size_t(y) * size_t(c.dstPitch / 4) + size_t(x)], want) << c.width << " at " << x << "," << y;
      }
    for (size_t i = size_t(c.dstPitch / 4) * size_t(c.height); i < alone.size(); i++) ASSERT_EQ(alone[i], 0xDEADBEEFu);
  }
}

TEST(Blit, APitchShorterThanARowCopiesNothing) {
  for (const Case& c : {Case{640, 480, 2556, 2560}, Case{640, 480, 2560, 2556}, Case{0, 10, 4, 4}}) {
    const std::vector<uint32_t> dst = copyWith(c, unevenRunner);
    for (uint32_t v : dst) ASSERT_EQ(v, 0xDEADBEEFu);
  }
}

}  // namespace
