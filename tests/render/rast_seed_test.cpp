// The seed files of the rasteriser fuzz target: a frame header and a few
// polygons of every kind, as the target reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/common/test_dir.h"

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct SeedVertex {
  int32_t sx, sy, depth, u, v;
  uint32_t light;
};

void Polygon(std::vector<uint8_t>* out, uint32_t flags, const SeedVertex (&v)[3], uint32_t argb, uint8_t route) {
  Put32(out, flags);
  for (const SeedVertex& p : v) {
    Put32(out, uint32_t(p.sx));
    Put32(out, uint32_t(p.sy));
    Put32(out, uint32_t(p.depth));
    Put32(out, uint32_t(p.u));
    Put32(out, uint32_t(p.v));
    Put32(out, p.light);
  }
  Put32(out, argb);
  out->push_back(route);
}

std::vector<uint8_t> Seed(bool huge) {
  // 120 x 90 buffer, 3 cells of padding, rectangle (4, 2) to (4 + 100, 2 + 80), 90 degrees.
  std::vector<uint8_t> s = {120, 90, 3, 2, 1, 50, 40, 90, 0, 0, 0, 0};
  constexpr int32_t K = 0x10000;
  uint32_t m = huge ? 8000 : 1;  // huge: positions far outside, wrapping to 32 bits
  const uint32_t flags[] = {0x20, 0x28, 0x30, 0x38, 0x40, 0x41, 0x50, 0xc0, 0x840, 0x820, 0x200, 0x21};
  for (int i = 0; i < 12; ++i) {
    SeedVertex v[3] = {{int32_t(uint32_t(10 + i * 3) * K * m), 5 * K, 0x20000, 0, 0, 0xFF00},
                       {(8 + i * 2) * K, int32_t(uint32_t(70 * K) * m), 0x30000, 0, K, 0x8000},
                       {(90 - i) * K, (20 + i) * K, 0x18000, K, 0, 0x4000}};
    Polygon(&s, flags[i], v, i == 3 ? 0x80000000u : 0, static_cast<uint8_t>((i & 1) | (3 << 1) | (4 << 4)));
  }
  return s;
}

TEST(RastSeeds, MatchWhatTheTestWrites) {
  for (bool huge : {false, true}) {
    std::vector<uint8_t> image = Seed(huge);
    EXPECT_EQ(test_SeedFile("rast", huge ? "huge.bin" : "polys.bin", image), image);
  }
}

}  // namespace
