// Colour adjustment tables.
#include "gfx2d/color.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// The settings and tables are module-wide and outlast a test. color_Reset puts them back to
// neutral, which the tests that set nothing themselves, such as the pixel one, depend on.
struct Color : ::testing::Test {
  void SetUp() override { color_Reset(); }
};

TEST_F(Color, CurveRisesToSixtyFourAndFallsBack) {
  EXPECT_EQ(color_Curve(0), 0);
  EXPECT_EQ(color_Curve(64), 64);
  // The checked points fit round(sqrt(255 * i) - i): 127.75 - 64 = 63.75 gives 64, and 255 - 255
  // gives 0.
  EXPECT_EQ(color_Curve(255), 0);
  int peak = 0;
  for (int i = 0; i < 256; i++) peak = std::max(peak, color_Curve(i));
  EXPECT_EQ(peak, 64);
  EXPECT_EQ(color_Curve(1), 15);  // round(15.97 - 1)
}

// The factor step halves and then doubles: (128 * 201) >> 8 is 100, times 2 is 200, so the lowest
// bit is lost.
TEST_F(Color, NeutralSettingsRoundDownToEven) {
  uint8_t r = 201, g = 100, b = 51;
  color_AdjustRGB(&r, &g, &b);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 50);
}

TEST_F(Color, BrightnessExtremes) {
  color_BuildTables(255, 128, 128, 128);
  EXPECT_EQ(color_Channel(0, 64), 126);  // e = 127, rounded down to even by the factor step
  color_BuildTables(255, 256, 256, 256);
  EXPECT_EQ(color_Channel(1, 64), 254);  // factor 2: 127 * 2
  color_BuildTables(0, 128, 128, 128);
  EXPECT_EQ(color_Channel(2, 64), 0);    // e = 1, (128 * 1) >> 8 = 0
  color_BuildTables(0, 512, 512, 512);
  EXPECT_EQ(color_Channel(2, 64), 4);    // e = 1: ((512 * 1) >> 8) * 2
  // At neutral brightness entry 200 keeps e = 200: ((1000 * 200) >> 8) * 2 = 1562, which has to
  // stop at 255.
  color_BuildTables(128, 1000, 128, 0);
  EXPECT_EQ(color_Channel(0, 200), 255); // capped
  EXPECT_EQ(color_Channel(2, 200), 0);
}

TEST_F(Color, BrightnessFromAnyIntActsAsItsNearestExtreme) {
  // A terrain or settings file may hold any int; far below zero darkens as
  // much as 0 does.
  uint8_t darkest[256];
  color_BuildTables(0, 128, 128, 128);
  for (int i = 0; i < 256; i++) darkest[i] = color_Channel(0, i);
  color_BuildTables(INT32_MIN, 128, 128, 128);
  for (int i = 0; i < 256; i++) EXPECT_EQ(color_Channel(0, i), darkest[i]) << i;
  // Entry 64 saturates here, above the 126 that brightness 255 gives, while entry 0 stays black.
  color_BuildTables(INT32_MAX, 128, 128, 128);
  EXPECT_EQ(color_Channel(0, 0), 0);
  EXPECT_EQ(color_Channel(0, 64), 255);
}

TEST_F(Color, SaturationZeroGivesLuminanceGrey) {
  color_SetAdjust(128, 0, 128, 128, 128);
  uint8_t r = 200, g = 40, b = 0;
  color_AdjustRGB(&r, &g, &b);
  // Green counts twice; the mask below repeats the rounding to even that the neutral table adds.
  const int lum = (0 + 2 * 40 + 200) >> 2;  // 70
  EXPECT_EQ(r, lum & ~1);
  EXPECT_EQ(g, lum & ~1);
  EXPECT_EQ(b, lum & ~1);
}

TEST_F(Color, SaturationAboveNeutralClamps) {
  color_SetAdjust(128, 512, 128, 128, 128);
  uint8_t r = 250, g = 10, b = 10;
  color_AdjustRGB(&r, &g, &b);
  EXPECT_EQ(r, 254);  // 255 from the clamp, then the table
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST_F(Color, PixelsKeepOrReplaceTheTopByte) {
  uint32_t p = 0xFFC0C0C0u;
  color_AdjustPixels(&p, 1);
  EXPECT_EQ(p, 0xC0C0C0C0u);
  // The odd bytes 0x11 and 0x33 drop to 0x10 and 0x32; 0xAB is kept.
  uint32_t q = 0xAB112233u;
  color_AdjustPixel(&q);
  EXPECT_EQ(q, 0xAB102232u);
  color_AdjustPixels(nullptr, 5);  // nothing
}

TEST_F(Color, GammaTablesAreRecordedCopies) {
  uint8_t* up = color_GammaUp();
  uint8_t* down = color_GammaDown();
  ASSERT_NE(up, nullptr);
  ASSERT_NE(up, color_gammaUpStatic);
  EXPECT_EQ(up[0], 0);
  EXPECT_EQ(up[255], 255);
  EXPECT_EQ(down[255], 255);
  EXPECT_EQ(up[128], 108);   // round(255 * (128/255)^1.25)
  EXPECT_EQ(down[128], 147); // round(255 * (128/255)^0.8)
  // An exponent above 1 darkens and one below 1 brightens; rounding cannot carry a value across
  // the whole number i.
  for (int i = 1; i < 256; i++) {
    EXPECT_LE(up[i], i);
    EXPECT_GE(down[i], i);
  }
}

}  // namespace
