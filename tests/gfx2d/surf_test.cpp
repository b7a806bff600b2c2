// The game screen's draw surface: binding, clipping, lines, circles, the
// additive blit and screenshots.
#include "gfx2d/surf.h"

#include <memory>
#include <random>

#include "core/bytes.h"
#include "gfx2d/tex.h"
#include "tests/gfx2d/gfx2d_env.h"

namespace {

// Adds to the heaps and temporary folder of GfxEnv a draw surface over memory the test owns. A
// test calls bind first, since at, dat and count take pitch and size from the bound surface, and
// it may bind again with another size.
struct Surf : GfxEnv {
  std::unique_ptr<DrawSurface> s = std::make_unique<DrawSurface>();
  std::vector<uint32_t> px;
  std::vector<int32_t> depth;

  // The whole buffer, with padding and 64 pixels of tail, gets a marker value, and then the
  // visible pixels are set to 0. A stray write thus shows up in expectOutsideUntouched. Depth
  // starts at -7 so that untouched cells can be told from a drawn 0. The vectors may move when
  // they are refilled, so pointers from an earlier bind are no longer valid.
  void bind(int w, int h, bool withDepth = false, int pad = 0) {
    const int pitchPx = w + pad;
    px.assign(size_t(pitchPx) * size_t(h) + 64, 0xDEADBEEF);
    depth.assign(withDepth ? px.size() : 0, -7);
    surf_Clear(s.get());
    // The pitch is given in bytes, four for each pixel, with the padding included.
    ASSERT_TRUE(surf_Bind(s.get(), DrawSurfaceDesc{w, h, pitchPx * 4, px.data(), withDepth ? depth.data() : nullptr}));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) at(x, y) = 0;
  }
  uint32_t& at(int x, int y) { return px[size_t(y) * size_t(s->pitch / 4) + size_t(x)]; }
  int32_t& dat(int x, int y) { return depth[size_t(y) * size_t(s->pitch / 4) + size_t(x)]; }
  int count(uint32_t colour) {
    int n = 0;
    for (int y = 0; y < s->height; y++)
      for (int x = 0; x < s->width; x++) n += at(x, y) == colour;
    return n;
  }
  // Nothing outside the bound surface was touched (rows padding and the tail).
  void expectOutsideUntouched() {
    const int pitchPx = s->pitch / 4;
    for (size_t i = 0; i < px.size(); i++) {
      const int x = int(i % size_t(pitchPx)), y = int(i / size_t(pitchPx));
      if (x >= s->width || y >= s->height) {
        ASSERT_EQ(px[i], 0xDEADBEEFu) << "index " << i;
      }
    }
  }
};

TEST_F(Surf, VirtualAndPixelCoordinates) {
  bind(640, 480);
  int x = 1023, y = 767;
  surf_ToSurface(s.get(), &x, &y);
  // 1023 * 640 / 1024 is 639.375 and rounds down; on the way back 639 * 1024 / 640 is 1022.4. The
  // round trip therefore ends one below where it began.
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  surf_ToVirtual(s.get(), &x, &y);
  EXPECT_EQ(x, 1022);
  EXPECT_EQ(y, 766);
}

TEST_F(Surf, BindBuildsRowsAndRefusesBadDescriptions) {
  bind(100, 960, true, 3);
  // Rows are 103 pixels apart: 100 visible and 3 of padding.
  EXPECT_EQ(s->rows[959], px.data() + 959 * 103);
  EXPECT_EQ(s->depthRows[959], depth.data() + 959 * 103);
  uint32_t one = 0;
  const DrawSurfaceDesc bad[] = {
      {0, 10, 40, &one, nullptr},
      {10, -1, 40, &one, nullptr},
      {10, SURF_MAX_ROWS + 1, 40, &one, nullptr},
      {10, 10, 36, &one, nullptr},   // pitch below the width
      {10, 10, 42, &one, nullptr},   // pitch not whole pixels
      {10, 10, 40, nullptr, nullptr},
  };
  for (const DrawSurfaceDesc& d : bad) {
    EXPECT_FALSE(surf_Bind(s.get(), d));
    // A refused bind also drops the good binding made above, leaving an empty surface.
    EXPECT_EQ(s->width, 0);
    surf_DrawLine(s.get(), 0, 0, 0, 9, 9, 0, 1);  // draws nothing, touches nothing
  }
}

TEST_F(Surf, LineMajorAxesAndEnds) {
  bind(64, 64);
  surf_SetClip(s.get(), 0, 0, 63, 63);
  surf_DrawLine(s.get(), 5, 5, 0, 5, 5, 0, 0x11);
  EXPECT_EQ(count(0x11), 0);
  surf_DrawLine(s.get(), 0, 0, 0, 10, 10, 0, 0x22);  // 45 degrees: y-major
  // Both ends are drawn, so 0..10 makes 11 pixels; a line whose ends coincide, as above, draws
  // none.
  EXPECT_EQ(count(0x22), 11);
  for (int i = 0; i <= 10; i++) EXPECT_EQ(at(i, i), 0x22u);
  surf_DrawLine(s.get(), 40, 3, 0, 20, 8, 0, 0x33);  // x-major, drawn from the left end
  // One pixel for each column from 20 to 40, whichever end is given first.
  EXPECT_EQ(count(0x33), 21);
  EXPECT_EQ(at(20, 8), 0x33u);
  EXPECT_EQ(at(40, 3), 0x33u);
}

TEST_F(Surf, DepthRisesEvenlyAndKeepsEndDepthsWhenClipped) {
  bind(32, 128, true);
  surf_SetClip(s.get(), 0, 0, 31, 127);
  surf_DrawLine(s.get(), 3, 0, 100, 3, 100, 200, 0xFF);
  for (int y = 0; y <= 100; y++) ASSERT_EQ(dat(3, y), 100 + y) << y;
  // Clipped to rows 10..20: the depth still runs 0..1000 over what remains.
  surf_SetClip(s.get(), 0, 10, 31, 20);
  // The line is cut first and the depth spread afterwards, so row 10 gets 0 and not the 100 it
  // would have on the full line.
  surf_DrawLine(s.get(), 7, 0, 0, 7, 100, 1000, 0xEE);
  EXPECT_EQ(dat(7, 10), 0);
  EXPECT_EQ(dat(7, 20), 1000);
  EXPECT_EQ(dat(7, 9), -7);
  EXPECT_EQ(count(0xEE), 11);
}

TEST_F(Surf, PrimitivesKeepToSmallSurfaces) {
  // The overlays draw with the clip on the whole virtual screen; a 320x240
  // surface with padded rows must never be written outside.
  bind(320, 240, true, 5);
  surf_ResetClip(s.get());
  surf_DrawLine(s.get(), -500, 100, 0, 1023, 700, 0, 1);
  surf_DrawLineBlend(s.get(), 0, 767, 1023, 0, 0xFFFFFF);
  surf_DrawLineVirtual(s.get(), 0, 0, 0, 5000, 767, 9, 2);
  surf_FillRect(s.get(), 300, 200, 1023, 767, 0, 3, 4);
  surf_DrawRect(s.get(), -10, -10, 2000, 2000, 0, 5);
  surf_DrawCircle(s.get(), SurfCircle{318, 238, 0, 60, 6, 7});
  surf_DrawCross(s.get(), 319, 239, 0, 100, 8);
  surf_DrawDiamond(s.get(), 0, 0, 0, 400, 9);
  surf_DrawTriangle(s.get(), 1000, 700, 0, 800, 10);
  surf_DrawPlus(s.get(), -1, -1, 0, 2000000000, 11);
  std::vector<uint8_t> img(999 * 77, 0x40);
  uint32_t pal[256];
  for (uint32_t& p : pal) p = 0x01010101;
  // This copy covers the lower right corner from (250, 200); the next one starts off the surface
  // and reaches rows 0 to 46. Both have to skip source pixels as well as limit the target.
  surf_AddBlit8(s.get(), 250, 200, img.data(), 999, 77, pal);
  surf_AddBlit8(s.get(), -500, -30, img.data(), 999, 77, pal);
  expectOutsideUntouched();
  EXPECT_GT(count(0x01010108), 0);  // the circle fill 7 with the blit added
}

TEST_F(Surf, LineDrawnWhereTheVirtualEndsMap) {
  bind(512, 384);
  surf_ResetClip(s.get());
  // The virtual screen is 1024 x 768, so y = 100 lands on 100 * 384 / 768 = 50 and x = 1023 on
  // 511.
  surf_DrawLineVirtual(s.get(), 0, 100, 0, 1023, 100, 0, 0x77);
  EXPECT_EQ(count(0x77), 512);
  EXPECT_EQ(at(0, 50), 0x77u);
  EXPECT_EQ(at(511, 50), 0x77u);
}

TEST_F(Surf, BlendLineHalvesEveryByte) {
  bind(8, 8);
  surf_SetClip(s.get(), 0, 0, 7, 7);
  at(1, 1) = at(2, 1) = 0xFF00FF10;
  surf_DrawLineBlend(s.get(), 0, 1, 7, 1, 0x01FF2031);
  // Byte by byte: 0 + 7F, 7F + 0, 10 + 7F and 18 + 08. A shift of the whole word has to mask the
  // low bits, or they would drop into the byte below.
  EXPECT_EQ(at(1, 1), 0x7F7F8F20u);  // (c >> 1) + (old >> 1) per byte
  EXPECT_EQ(at(5, 1), 0x007F1018u);
}

TEST_F(Surf, CircleFillAndOutline) {
  bind(40, 40);
  surf_SetClip(s.get(), 0, 0, 39, 39);
  // Outline colour 0 draws no outline, so the rim at distance 5 keeps the fill colour.
  surf_DrawCircle(s.get(), SurfCircle{20, 20, 0, 5, 0, 0xA});
  const int disc = count(0xA);
  EXPECT_GT(disc, 60);
  EXPECT_EQ(at(20, 15), 0xAu);
  EXPECT_EQ(at(20, 14), 0u);
  surf_DrawCircle(s.get(), SurfCircle{20, 20, 0, 5, 0xB, 0xA});
  EXPECT_EQ(at(20, 15), 0xBu);  // the outline goes over the fill
  EXPECT_EQ(at(25, 20), 0xBu);
  EXPECT_EQ(at(20, 20), 0xAu);
  // The outline recolours rim pixels and does not widen the disc.
  EXPECT_EQ(count(0xA) + count(0xB), disc);
  // Wholly outside: nothing; crossing an edge: clipped per pixel.
  surf_DrawCircle(s.get(), SurfCircle{-10, 20, 0, 5, 0xC, 0xC});
  EXPECT_EQ(count(0xC), 0);
  surf_DrawCircle(s.get(), SurfCircle{0, 0, 0, 3, 0, 0xD});
  EXPECT_EQ(at(0, 0), 0xDu);
}

TEST_F(Surf, FillRectFillsInsideThenFrames) {
  bind(20, 20);
  surf_SetClip(s.get(), 0, 0, 19, 19);
  surf_FillRect(s.get(), 2, 2, 10, 8, 0, 0x1, 0x2);
  EXPECT_EQ(at(2, 2), 0x1u);
  EXPECT_EQ(at(10, 8), 0x1u);
  EXPECT_EQ(at(5, 5), 0x2u);
  // Both corners are included, so the box is 9 x 7 = 63 pixels: 28 in the frame and 35 inside.
  EXPECT_EQ(count(0x1), 2 * 9 + 2 * 5);
  EXPECT_EQ(count(0x2), 7 * 5);
}

TEST_F(Surf, AddBlitSaturatesEachByteAndHandlesOddWidths) {
  bind(9, 3);
  surf_SetClip(s.get(), 0, 0, 8, 2);
  for (int x = 0; x < 9; x++) at(x, 1) = 0x80F00102;
  uint32_t pal[256] = {};
  pal[1] = 0x80200304;
  const uint8_t img[7] = {1, 1, 1, 0, 1, 1, 1};
  surf_AddBlit8(s.get(), 1, 1, img, 7, 1, pal);
  EXPECT_EQ(at(0, 1), 0x80F00102u);
  // 80 + 80 and F0 + 20 pass 0xFF and stop there without a carry; 01 + 03 and 02 + 04 add
  // normally.
  EXPECT_EQ(at(1, 1), 0xFFFF0406u);
  EXPECT_EQ(at(4, 1), 0x80F00102u);  // entry 0 adds nothing
  EXPECT_EQ(at(7, 1), 0xFFFF0406u);
  EXPECT_EQ(at(8, 1), 0x80F00102u);
}

TEST_F(Surf, FastAddRowMatchesScalar) {
  std::mt19937 rng(7);
  uint32_t pal[256];
  for (uint32_t& p : pal) p = rng();
  // Lengths 0 to 8 try the leftovers of a row worked in groups, and 1281 tries a long row with one
  // left over.
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 63, 640, 1281}) {
    // One element more than n: the comparison takes it in, so a write past the row is noticed.
    std::vector<uint8_t> src(size_t(n) + 1);
    std::vector<uint32_t> a(size_t(n) + 1), b;
    for (auto& v : src) v = uint8_t(rng());
    for (auto& v : a) v = rng();
    b = a;
    surf_AddRow8Scalar(a.data(), src.data(), n, pal);
    surf_AddRow8(b.data(), src.data(), n, pal);
    ASSERT_EQ(a, b) << n;
  }
}

// ---------------------------------------------------------------- screenshots

std::vector<uint8_t> decodeRle(const std::vector<uint8_t>& f, size_t need) {
  std::vector<uint8_t> out;
  for (size_t i = 128; i < f.size() && out.size() < need;) {
    uint8_t b = f[i++];
    size_t n = 1;
    // A byte with both top bits set is a run: the low six bits count and the next byte is the
    // value, so C1 C5 is a single C5.
    if (b >= 0xC0) {
      n = b & 0x3F;
      b = f[i++];
    }
    out.insert(out.end(), n, b);
  }
  return out;
}

TEST_F(Surf, ScreenshotHeaderPlanesAndPadding) {
  // An odd width, since each plane row is stored with an even number of bytes: 641 becomes 642
  // with a zero at the end.
  bind(641, 2);
  for (int x = 0; x < 641; x++) {
    at(x, 0) = 0x00112233u + uint32_t(x % 3);
    at(x, 1) = 0xFF000000u | uint32_t(x);
  }
  ASSERT_EQ(surf_SaveScreenshot(s.get()), 0);
  std::vector<uint8_t> f = readFile("SS0000.pcx");
  ASSERT_GE(f.size(), 128u);
  const uint8_t want[] = {10, 5, 1, 8};
  EXPECT_TRUE(std::equal(want, want + 4, f.begin()));
  EXPECT_EQ(rd_u16le(&f[8]), 640);
  EXPECT_EQ(rd_u16le(&f[10]), 1);
  EXPECT_EQ(rd_u16le(&f[12]), 75);
  EXPECT_EQ(f[65], 3);
  EXPECT_EQ(rd_u16le(&f[66]), 642);
  EXPECT_EQ(rd_u16le(&f[68]), 1);
  std::vector<uint8_t> planes = decodeRle(f, 2 * 3 * 642);
  ASSERT_EQ(planes.size(), 2u * 3 * 642);
  for (int p = 0; p < 3; p++) {
    EXPECT_EQ(planes[size_t(p) * 642 + 641], 0) << "pad of plane " << p;
    // At x = 1 the pixel is 0x112234, so the planes hold 0x11, 0x22 and 0x34.
    EXPECT_EQ(planes[size_t(p) * 642 + 1], uint8_t(0x11 * (p + 1) + (p == 2 ? 1 : 0))) << p;
  }
  EXPECT_EQ(planes[3 * 642 + 642 * 2 + 200], 200);  // row 1, blue plane
}

TEST_F(Surf, ScreenshotRunCoding) {
  // A row of 100 bytes 0x80 in every plane (width 100): runs cross planes,
  // 300 equal bytes give four 63-runs and one of 48.
  bind(100, 1);
  for (int x = 0; x < 100; x++) at(x, 0) = 0x808080;
  ASSERT_EQ(surf_SaveScreenshot(s.get()), 0);
  std::vector<uint8_t> f = readFile("SS0000.pcx");
  const std::vector<uint8_t> body(f.begin() + 128, f.end());
  EXPECT_EQ(body, (std::vector<uint8_t>{0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xF0, 0x80}));
  // A single 0xC5 is escaped, a single byte below 0xC0 stands alone.
  bind(2, 1);
  at(0, 0) = 0xC5C5C5;
  at(1, 0) = 0x101010;
  // The return value is the number in the file name; SS0000.pcx still exists from above.
  ASSERT_EQ(surf_SaveScreenshot(s.get()), 1);
  f = readFile("SS0001.pcx");
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.end()),
            (std::vector<uint8_t>{0xC1, 0xC5, 0x10, 0xC1, 0xC5, 0x10, 0xC1, 0xC5, 0x10}));
}

TEST_F(Surf, FailedScreenshotSaysWhichFileAndWhy) {
  bind(4, 4);
  // The capture has to begin before the call, as the reason is written to stderr and the return
  // value is just -1.
  testing::internal::CaptureStderr();
  EXPECT_EQ(surf_SaveScreenshotIn(s.get(), "no_such_folder"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot save no_such_folder/SS0000.pcx: No such file or directory\n");
}

TEST_F(Surf, ScreenshotsTakeTheNextFreeNameWithoutOverwriting) {
  bind(4, 4);
  // Occupies the first name with three bytes that must still be there at the end.
  writeFile("SS0000.pcx", {1, 2, 3});
  EXPECT_EQ(surf_SaveScreenshot(s.get()), 1);
  EXPECT_EQ(surf_SaveScreenshot(s.get()), 2);
  EXPECT_EQ(readFile("SS0000.pcx"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::exists("SS0002.pcx"));
  EXPECT_EQ(surf_SaveScreenshotIn(s.get(), "no/such/folder"), -1);
}

TEST_F(Surf, ScreenshotReadsBackInImageMagick) {
  if (!haveConvert()) GTEST_SKIP() << "/usr/bin/convert not installed";
  // The size keeps the channels within a byte: 36 * 7 = 252, 10 * 23 = 230 and at most 46 * 5 =
  // 230. Its odd width also makes the reader drop the pad byte.
  bind(37, 11);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 37; x++) at(x, y) = uint32_t(x * 7) << 16 | uint32_t(y * 23) << 8 | uint32_t((x ^ y) * 5);
  ASSERT_EQ(surf_SaveScreenshot(s.get()), 0);
  ASSERT_TRUE(run("/usr/bin/convert SS0000.pcx -depth 8 rgb:out.rgb"));
  std::vector<uint8_t> rgb = readFile("out.rgb");
  ASSERT_EQ(rgb.size(), 37u * 11 * 3);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 37; x++) {
      const uint8_t* p = &rgb[size_t(y * 37 + x) * 3];
      ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], at(x, y)) << x << "," << y;
    }
  // Our own 8-bit loader refuses the three-plane file.
  TexImage8 img;
  tex_ClearPcx(&img);
  EXPECT_EQ(tex_LoadPcx(&img, "SS0000.pcx"), TEX_NOT_8BIT);
  tex_FreePcx(&img);
}

struct SurfNoTemp : Surf {
  void SetUp() override {
    // Must come before Surf::SetUp, which reads the flag when it decides whether to create the
    // temporary heap.
    tempHeap = false;
    Surf::SetUp();
  }
};

TEST_F(SurfNoTemp, ScreenshotWithoutLineBufferLeavesNoFile) {
  bind(4, 4);
  // Without the temporary heap the save fails, and the name must stay free.
  EXPECT_EQ(surf_SaveScreenshot(s.get()), -1);
  EXPECT_FALSE(std::filesystem::exists("SS0000.pcx"));
}

}  // namespace
