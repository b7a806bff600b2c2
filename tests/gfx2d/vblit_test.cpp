// The menus' drawing screen: primitives, blends, loaders and blits.
#include "gfx2d/vblit.h"

#include "core/bytes.h"
#include "gfx2d/jpg/jpg.h"
#include "tests/gfx2d/gfx2d_env.h"
#include "tools/kit/pcx.h"
#include "tools/kit/tga.h"

namespace {

// Draws into a 640x480 block of 32-bit pixels and checks the results pixel by pixel or by counting
// a colour. The fixture blackens the block, hands it to the drawing code before each test, and
// afterwards verifies the guard words on both sides, so a stray write just outside fails even a
// test that looks elsewhere. Images come from a generator function or from files encoded by the
// kit, and their memory belongs to the VMM allocator, whose live-pointer count reveals leaks. A
// last test without the fixture compares two ways of blending a row.
constexpr size_t kGuard = 4096;

struct VBlit : GfxEnv {
  // The screen with guard words before and after it.
  std::vector<uint32_t> mem = std::vector<uint32_t>(640 * 480 + 2 * kGuard, 0xDEADBEEF);
  // Relies on mem being declared first, and on mem never being resized, which would leave this
  // pointer dangling.
  uint32_t* screen = mem.data() + kGuard;
  std::vector<BMImage> images;

  void SetUp() override {
    GfxEnv::SetUp();
    // Counts and untouched-pixel checks take 0 to mean that nothing was drawn.
    std::fill(screen, screen + 640 * 480, 0u);
    VBLIT_SETSCREEN(screen);
  }
  void TearDown() override {
    // The guards are 4096 words each, a little over six rows. A write to (0, 480) would land in
    // the first word of the rear one.
    for (size_t i = 0; i < kGuard; i++) {
      ASSERT_EQ(mem[i], 0xDEADBEEFu);
      ASSERT_EQ(mem[kGuard + 640 * 480 + i], 0xDEADBEEFu);
    }
    // The drawing code holds a pointer into mem, which dies with the fixture, so it has to be
    // dropped here.
    VBLIT_CLEARSCREEN();
    GfxEnv::TearDown();
  }
  // There is no bounds check: x = 640 silently means the start of the next row.
  uint32_t& at(int x, int y) { return screen[y * 640 + x]; }
  int count(uint32_t c) { return int(std::count(screen, screen + 640 * 480, c)); }

  // A 32-bit image whose pixels are given by f(x, y).
  template <class F>
  BMImage image32(int w, int h, F f) {
    BMImage im{w, h, nullptr, 32, nullptr};
    uint32_t* p = nullptr;
    // The pixels come from VMM_GETMEM so that VBLIT_FREEIMAGE can release them; the caller has to
    // do that. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_EQ(VMM_GETMEM(&p, uint64_t(w) * h * 4, "test"), 1);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) p[y * w + x] = f(x, y);
    im.pixels = p;
    return im;
  }
};

TEST_F(VBlit, PixelsOutsideTheScreenAreNotTouched) {
  // Unchecked, (640, 0) would hit (0, 1) and (-1, 3) would hit (639, 2). Both lie inside the
  // screen, so the count has to catch them, not the guards.
  VBLIT_PUTPIXELSCREEN(640, 0, 5);
  VBLIT_PUTPIXELSCREEN(-1, 3, 5);
  VBLIT_PUTPIXEL(0, 480, 5);
  EXPECT_EQ(count(5), 0);
  uint32_t out = 77;
  VBLIT_GETPIXEL(0, 480, &out);
  // An off-screen read stores 0 instead of leaving the 77 in place.
  EXPECT_EQ(out, 0u);
  VBLIT_PUTPIXELSCREEN(639, 479, 6);
  VBLIT_GETPIXEL(639, 479, &out);
  EXPECT_EQ(out, 6u);
  // The clip bounds PUTPIXEL but not PUTPIXELSCREEN.
  VBLIT_SETCLIP(10, 10, 20, 20);
  VBLIT_PUTPIXEL(5, 5, 7);
  VBLIT_PUTPIXELSCREEN(5, 5, 8);
  EXPECT_EQ(at(5, 5), 8u);
}

TEST_F(VBlit, BlendPixelMovesEachByteOnItsOwn) {
  at(1, 1) = 0x10FF8000;
  // The weight is the top seven bits of the red byte, so 127 is passed shifted left by 17.
  VBLIT_BLENDPIXEL(1, 1, 0x90000080, 127u << 17);
  // 127/128 of the way, per byte, no byte borrowing from its neighbour.
  EXPECT_EQ(at(1, 1), 0x8F01017Fu);
  at(2, 2) = 0x00102030;
  VBLIT_BLENDPIXEL(2, 2, 0xFFFFFFFF, 0);  // alpha 0: unchanged
  EXPECT_EQ(at(2, 2), 0x00102030u);
  VBLIT_BLENDPIXEL(2, 2, 0xFFFFFFFF, 0x00FE0000);  // red 0xFE: alpha 127
  EXPECT_EQ(at(2, 2), 0xFDFDFDFDu);
  // VBLIT_BLEND takes the weight directly, and 128 means fully the second colour, which a weight
  // of 127 cannot reach.
  EXPECT_EQ(VBLIT_BLEND(0x00000000, 0xFFFFFFFF, 128), 0xFFFFFFFFu);
}

TEST_F(VBlit, FastBlendRowMatchesScalar) {
  std::vector<uint32_t> src(1283), a(1283), b;
  uint32_t x = 12345;
  // The seed is fixed, so a failing case repeats with the same values.
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int alpha : {0, 1, 63, 64, 127, 128}) {
    for (auto& v : src) v = next();
    for (auto& v : a) v = next();
    b = a;
    // The lengths lie on both sides of four, and 1283 = 4 * 320 + 3 leaves a tail of three.
    for (int n : {0, 1, 3, 4, 5, 1283}) {
      VBLIT_BLENDROWSCALAR(a.data(), src.data(), n, alpha);
      VBLIT_BLENDROW(b.data(), src.data(), n, alpha);
      // Whole buffers are compared, so a write past n also fails. Results carry over from one
      // length to the next, and both buffers start equal for each alpha.
      ASSERT_EQ(a, b) << alpha << " " << n;
    }
  }
}

TEST_F(VBlit, FillExcludesRightAndBottomEdges) {
  VBLIT_FILLRECT(0, 0, 640, 480, 1);
  EXPECT_EQ(count(1), 640 * 480);
  // Equal or reversed edges make an empty rectangle.
  VBLIT_FILLRECT(10, 10, 10, 50, 2);
  VBLIT_FILLRECT(30, 30, 20, 40, 2);
  EXPECT_EQ(count(2), 0);
  // Clipping leaves columns 0 to 2 and rows 470 to 479, hence 30 pixels.
  VBLIT_FILLRECT(-100, 470, 3, 100000, 3);
  EXPECT_EQ(count(3), 3 * 10);
  VBLIT_TINTRECT(0, 0, 2, 1, 0x02040608);
  EXPECT_EQ(at(0, 0), 0x01020304u);  // (1 >> 1) + (colour >> 1) per byte
}

TEST_F(VBlit, LinesAndShadeLines) {
  // A line whose ends coincide draws nothing, although longer lines include both ends, as the ten
  // pixels of the next diagonal show.
  VBLIT_DRAWLINE(5, 5, 5, 5, 1);
  EXPECT_EQ(count(1), 0);
  VBLIT_DRAWLINE(-100, 10, 2000, 10, 2);
  EXPECT_EQ(count(2), 640);
  VBLIT_DRAWLINE(0, 0, 9, 9, 3);
  EXPECT_EQ(count(3), 10);
  VBLIT_DRAWRECT(100, 100, 110, 105, 4);
  // The horizontal sides have 11 pixels each, corners included, so the vertical sides add just
  // rows 101 to 104: 30 in total.
  EXPECT_EQ(count(4), 2 * 11 + 2 * 4);
  at(300, 300) = 0xFFFFFFFF;
  VBLIT_DRAWSHADELINE(290, 300, 310, 300, 0);
  // A shade line keeps half plus a quarter of the old byte and adds a quarter of the colour: 127 +
  // 63 + 0 = 190.
  EXPECT_EQ(at(300, 300), 0x7F7F7F7Fu + 0x3F3F3F3Fu);
  VBLIT_SETCLIP(-50, -50, 5000, 5000);  // forced inside the screen
  VBLIT_DRAWSHADELINE(-1000, 479, 1000, 479, 0x40404040);
  // Over black, the colour's quarter is what remains: 0x40 >> 2 = 0x10.
  EXPECT_EQ(at(639, 479), 0x10101010u);
}

TEST_F(VBlit, LinesFromTheFarEndsOfTheIntRangeClipExactly) {
  // A diagonal across the whole int range still lands on the diagonal of a
  // clip that does not start at the screen's corner.
  VBLIT_SETCLIP(10, 20, 639, 479);
  // The span is 2^32 - 1 on each axis, too wide for a 32-bit signed difference.
  VBLIT_DRAWSHADELINE(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0x40404040);
  // The clip's top at 20 is stricter than its left edge at 10, so 460 pixels remain. Shading one
  // twice would give 0x1C, not 0x10.
  EXPECT_EQ(count(0x10101010u), 479 - 20 + 1);
  for (int i = 20; i <= 479; i++) EXPECT_EQ(at(i, i), 0x10101010u) << i;
  // The narrower clip would cut off the ends (0, 479) and (479, 0) of the next line.
  VBLIT_SETCLIP(0, 0, 639, 479);
  // x + y = 479 from far outside on both sides.
  VBLIT_DRAWLINE(INT32_MAX, 479 - INT32_MAX, 479 - INT32_MAX, INT32_MAX, 7);
  EXPECT_EQ(count(7), 480);
  EXPECT_EQ(at(0, 479), 7u);
  EXPECT_EQ(at(479, 0), 7u);
}

TEST_F(VBlit, FrameBlitsAreClippedAndChecked) {
  // Two frames of ten rows. The value is x + y under an opaque top byte, so a pixel tells which
  // column and row it came from.
  BMImage wide = image32(700, 20, [](int x, int y) { return x == 5 ? 0u : 0xFF000000u | uint32_t(x + y); });
  VBLIT_SETCLIP(0, 0, 639, 479);
  EXPECT_EQ(VBLIT_BLITIMAGEFRAME(-10, 100, 2, 1, &wide), 1);
  // Frame 1 is rows 10..19; source column 10 lands at x = 0, 649 at x = 639.
  EXPECT_EQ(at(0, 100), 0xFF000000u + 10 + 10);
  EXPECT_EQ(at(639, 109), 0xFF000000u + 649 + 19);
  EXPECT_EQ(at(0, 110), 0u);
  EXPECT_EQ(VBLIT_BLITIMAGEFRAME(700, 100, 2, 1, &wide), 0);   // nothing left
  EXPECT_EQ(VBLIT_BLITIMAGEFRAME(0, 100, 0, 0, &wide), 0);     // no frames
  EXPECT_EQ(VBLIT_BLITIMAGEFRAME(0, 100, 2, 2, &wide), 0);     // index past the strip
  EXPECT_EQ(VBLIT_BLITIMAGEFRAME(0, 100, 2, -1, &wide), 0);
  EXPECT_EQ(VBLIT_BLITFRAME8(0, 0, 0, 0, &wide), 0);
  // The half blend skips pixels without colour.
  at(300, 300) = 0xFFFFFFFF;
  BMImage small = image32(2, 1, [](int x, int) { return x ? 0x80000000u : 0xFF204060u; });
  EXPECT_EQ(VBLIT_BLITIMAGEFRAMEHALF(300, 300, 1, 0, &small), 1);
  // The source's colour bytes are halved and added to the halved screen: 0x7F + 0x10 = 0x8F. The
  // top byte gets nothing from the source and stays at 0x7F.
  EXPECT_EQ(at(300, 300), 0x7F8F9FAFu);
  // This source pixel has a top byte of 0x80 but no colour, so it counts as empty.
  EXPECT_EQ(at(301, 300), 0u);
  VBLIT_FREEIMAGE(&wide);
  VBLIT_FREEIMAGE(&small);
}

TEST_F(VBlit, EveryBlitKeepsToTheScreen) {
  BMImage im = image32(300, 300, [](int, int) { return 0xFF123456u; });
  // The first position leaves one image pixel on screen, at (0, 0). The others overhang an edge or
  // miss the screen entirely, and the teardown's guard check judges the result.
  const int pos[][2] = {{-299, -299}, {600, 450}, {639, 0}, {-150, 400}, {0, -1}, {100000, 5}, {-100000, 5}};
  for (const auto& p : pos) {
    VBLIT_BLITIMAGE(p[0], p[1], &im);
    VBLIT_BLITIMAGEKEY(p[0], p[1], &im);
    VBLIT_BLITIMAGEKEYCLIP(p[0], p[1], &im);
    VBLIT_BLITIMAGEFRAME(p[0], p[1], 3, 2, &im);
    VBLIT_BLITIMAGEAB(p[0], p[1], &im, 255);
    VBLIT_BLITREGION(p[0], p[1], -50, 250, 640, 480, &im);
  }
  EXPECT_GT(count(0xFF123456u), 0);
  VBLIT_FREEIMAGE(&im);
}

TEST_F(VBlit, RegionSourceIsCutToTheImage) {
  // Values run from 1 to 100 without a zero, so 0 on the screen means untouched.
  BMImage im = image32(10, 10, [](int x, int y) { return uint32_t(1 + y * 10 + x); });
  // From source (6, 7) a 10x10 image has 4 columns and 3 rows left, however much is asked for.
  EXPECT_EQ(VBLIT_BLITREGION(100, 100, 6, 7, 50, 50, &im), 1);
  EXPECT_EQ(at(100, 100), 1u + 7 * 10 + 6);
  EXPECT_EQ(at(103, 102), 1u + 9 * 10 + 9);
  EXPECT_EQ(at(104, 100), 0u);
  EXPECT_EQ(at(100, 103), 0u);
  EXPECT_EQ(count(0), 640 * 480 - 4 * 3);
  VBLIT_FREEIMAGE(&im);
}

TEST_F(VBlit, AlphaBlitAndFullScreen) {
  BMImage im = image32(1, 1, [](int, int) { return 0x80808080u; });
  EXPECT_EQ(VBLIT_BLITIMAGEAB(0, 0, &im, 128), 1);  // alpha 64 of 128
  EXPECT_EQ(at(0, 0), 0x40404040u);
  // A 1x1 image is refused here, while the 640x480 one below is accepted.
  EXPECT_EQ(VBLIT_FULLSCREENBLITIMAGE(&im), 0);
  VBLIT_FREEIMAGE(&im);
  BMImage full = image32(640, 480, [](int x, int y) { return uint32_t(x ^ y); });
  EXPECT_EQ(VBLIT_FULLSCREENBLITIMAGE(&full), 1);
  EXPECT_EQ(at(639, 479), uint32_t(639 ^ 479));
  std::vector<uint32_t> back(640 * 480, 9);
  // The rectangle overhangs the corner and is cut to the screen; column 629, just left of it, must
  // keep its old value.
  VBLIT_RESTORERECT(630, 470, 700, 500, back.data());
  EXPECT_EQ(at(639, 479), 9u);
  EXPECT_EQ(at(629, 479), uint32_t(629 ^ 479));
  VBLIT_RESTORERECTFAST(0, 0, 8, 1, back.data());
  EXPECT_EQ(at(7, 0), 9u);
  VBLIT_RESTORERECT(50, 50, 40, 60, back.data());  // reversed: nothing
  EXPECT_EQ(at(45, 55), uint32_t(45 ^ 55));
  VBLIT_FREEIMAGE(&full);
}

KitImage8 indexImage(int w, int h) {
  KitImage8 im;
  im.width = w;
  im.height = h;
  // The index runs on across rows instead of restarting: in a 6-wide image, pixel 7 is column 1 of
  // row 1 and has index 1.
  for (int i = 0; i < w * h; i++) im.pixels.push_back(uint8_t(i % 3));
  for (int i = 0; i < 256; i++) im.palette[i] = 0x010203u * uint32_t(i);
  return im;
}

TEST_F(VBlit, PcxLoadsWithTransparentEntryZero) {
  writeFile("m.pcx", kit_EncodePcx8(indexImage(6, 2)));
  BMImage im{};
  ASSERT_EQ(VBLIT_LOADPCX("menu", "m.pcx", &im), 1);
  EXPECT_EQ(im.bpp, 8);
  EXPECT_EQ(im.width, 6);
  EXPECT_EQ(im.height, 2);
  // Entry 0 becomes fully zero, while the others get an opaque top byte. Keyed blits depend on
  // that difference.
  EXPECT_EQ(im.palette[0], 0u);
  EXPECT_EQ(im.palette[2], 0xFF020406u);
  at(0, 0) = at(1, 0) = 0x55;
  VBLIT_BLITIMAGEKEY(0, 0, &im);
  EXPECT_EQ(at(0, 0), 0x55u);  // index 0 skipped
  EXPECT_EQ(at(1, 0), 0xFF010203u);
  VBLIT_BLITIMAGE(0, 0, &im);
  EXPECT_EQ(at(0, 0), 0u);  // black in the opaque blit
  // The frame index comes before the count here, the reverse of VBLIT_BLITIMAGEFRAME: this is
  // frame 1 of 2, the second row.
  EXPECT_EQ(VBLIT_BLITFRAME8(10, 10, 1, 2, &im), 1);
  EXPECT_EQ(at(11, 10), im.palette[((6 + 1) % 3)]);

  // The record still holds the 8-bit image. One free at the end brings the live count to zero, so
  // this load has to release the earlier memory.
  ASSERT_EQ(VBLIT_LOADPCX32("menu", "m.pcx", &im), 1);
  EXPECT_EQ(im.bpp, 32);
  EXPECT_EQ(im.palette, nullptr);
  EXPECT_EQ(static_cast<uint32_t*>(im.pixels)[0], 0u);
  EXPECT_EQ(static_cast<uint32_t*>(im.pixels)[2], 0xFF020406u);
  VBLIT_FREEIMAGE(&im);
  EXPECT_EQ(VMM_GETSTATS().livePointers, 0u);
}

TEST_F(VBlit, LoaderFailuresLeaveTheImageEmpty) {
  BMImage im{};
  EXPECT_EQ(VBLIT_LOADPCX("t", "missing.pcx", &im), 0);
  EXPECT_EQ(VBLIT_LOADPCX(nullptr, "m.pcx", &im), 0);
  std::vector<uint8_t> f = kit_EncodePcx8(indexImage(4, 4));
  f[65] = 3;  // a three-plane file
  writeFile("p3.pcx", f);
  EXPECT_EQ(VBLIT_LOADPCX("t", "p3.pcx", &im), 0);
  f = kit_EncodePcx8(indexImage(4, 4));
  // Offset 6 is y min. Four rows put y max at 3, so 9 would give a negative height.
  wr_u16le(&f[6], 9);  // y min above y max
  writeFile("neg.pcx", f);
  EXPECT_EQ(VBLIT_LOADPCX("t", "neg.pcx", &im), 0);
  writeFile("short.pcx", std::vector<uint8_t>(f.begin(), f.begin() + 200));
  EXPECT_EQ(VBLIT_LOADPCX("t", "short.pcx", &im), 0);
  EXPECT_EQ(im.pixels, nullptr);
  EXPECT_EQ(im.width, 0);
  EXPECT_EQ(VBLIT_LOADJPG("t", "missing.jpg", &im), 0);
  EXPECT_EQ(VBLIT_LOADTGA("t", "missing.tga", &im), 0);
  // Loads that fail partway have to release whatever they allocated.
  EXPECT_EQ(VMM_GETSTATS().livePointers, 0u);
}

TEST_F(VBlit, TgaLoadsUpright) {
  KitTga t;
  t.width = 2;
  t.height = 2;
  // Four different values, so swapped rows would put 3 first and mirrored columns would put 2
  // first.
  t.pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  writeFile("a.tga", kit_EncodeTga(t));
  BMImage im{};
  ASSERT_EQ(VBLIT_LOADTGA("t", "a.tga", &im), 1);
  EXPECT_EQ(im.bpp, 32);
  EXPECT_EQ(static_cast<uint32_t*>(im.pixels)[0], 0xFF000001u);
  EXPECT_EQ(static_cast<uint32_t*>(im.pixels)[3], 0xFF000004u);
  VBLIT_FREEIMAGE(&im);
}

TEST_F(VBlit, JpegLoadsAs32BitWithZeroTopBytes) {
  const std::string fx = std::string(BR2_SOURCE_DIR) + "/tests/gfx2d/fixtures/jpg/";
  writeFile("pic.jpg", readFile(fx + "s444_grad.jpg"));
  const std::vector<uint8_t> pnm = readFile(fx + "s444_grad.pnm");  // "P6\n37 29\n255\n"
  BMImage im{};
  ASSERT_EQ(VBLIT_LOADJPG("menu", "pic.jpg", &im), 1);
  EXPECT_EQ(im.width, 37);
  EXPECT_EQ(im.height, 29);
  EXPECT_EQ(im.bpp, 32);
  // Counting 37 * 29 * 3 = 3219 bytes back from the end skips the text header without parsing it.
  const size_t start = pnm.size() - size_t(37 * 29 * 3);
  const uint32_t* p = static_cast<uint32_t*>(im.pixels);
  for (int i = 0; i < 37 * 29; i++) {
    const uint8_t* c = &pnm[start + size_t(i) * 3];
    ASSERT_EQ(p[i], uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]) << i;
  }
  // A file the decoder refuses leaves the image empty and nothing allocated.
  std::vector<uint8_t> bad = readFile(fx + "s444_grad.jpg");
  bad.resize(bad.size() / 2);
  writeFile("half.jpg", bad);
  // The hook outlives this test, so it is reset right after the call. EXPECT in between lets that
  // happen even on a failure.
  jpg_SetMessageHook([](const char*) {});
  EXPECT_EQ(VBLIT_LOADJPG("menu", "half.jpg", &im), 0);
  jpg_SetMessageHook(nullptr);
  EXPECT_EQ(im.pixels, nullptr);
  // Nothing here frees the first picture, so the refused load must have released it too.
  EXPECT_EQ(VMM_GETSTATS().livePointers, 0u);
}

TEST_F(VBlit, TileImage) {
  BMImage im = image32(2, 3, [](int x, int y) { return uint32_t(y * 2 + x); });
  EXPECT_EQ(VBLIT_TILEIMAGE(&im, 1, 1), 0);
  EXPECT_EQ(VBLIT_TILEIMAGE(&im, 17, 1), 0);
  EXPECT_EQ(VBLIT_TILEIMAGE(&im, 5, 1), 0);
  EXPECT_EQ(VBLIT_TILEIMAGE(&im, 3, 0x100), 0);
  // The refusals above left the image at 2x3, which is why this tiling gives 6x9.
  ASSERT_EQ(VBLIT_TILEIMAGE(&im, 3, 3), 1);
  EXPECT_EQ(im.width, 6);
  EXPECT_EQ(im.height, 9);
  const uint32_t* p = static_cast<uint32_t*>(im.pixels);
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[5], 1u);           // column 5 = source column 1
  // Column 4 repeats source column 0, so the value is 2 * 2 + 0 = 4.
  EXPECT_EQ(p[8 * 6 + 4], 4u);   // row 8 = source row 2
  ASSERT_EQ(VBLIT_TILEIMAGE(&im, 2, 2), 1);
  EXPECT_EQ(im.width, 6);
  EXPECT_EQ(im.height, 18);
  VBLIT_FREEIMAGE(&im);
  EXPECT_EQ(VBLIT_TILEIMAGE(&im, 2, 1), 0);  // no pixels
}

TEST_F(VBlit, NullScreenAndImagesDoNothing) {
  EXPECT_EQ(VBLIT_BLITIMAGE(0, 0, nullptr), 0);
  BMImage none{};
  EXPECT_EQ(VBLIT_BLITIMAGEKEY(0, 0, &none), 0);
  VBLIT_CLEARSCREEN();
  VBLIT_FILLRECT(0, 0, 640, 480, 1);
  VBLIT_DRAWLINE(0, 0, 100, 100, 1);
  VBLIT_PUTPIXEL(1, 1, 1);
  VBLIT_RESTORERECT(0, 0, 10, 10, screen);
  VBLIT_SETSCREEN(screen);
  // The count reads the block directly, so a draw through the old pointer would show.
  EXPECT_EQ(count(1), 0);
}

}  // namespace

namespace {

// The font's row blend gives what the pixel blend gives, pixel for pixel,
// whatever the clip and the row's place.
TEST(VblitIndexRow, EqualsThePixelBlend) {
  std::vector<uint32_t> a(640 * 480), b(640 * 480);
  uint32_t seed = 7;
  // The comma returns seed >> 8, dropping the low bits, which vary least in this kind of
  // generator, and leaving 24 bits.
  auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (size_t i = 0; i < a.size(); i++) a[i] = b[i] = rnd();
  uint32_t palette[256];
  // Shifted up so that the red byte, which the pixel blend uses as its weight, is random.
  for (uint32_t& p : palette) p = rnd() << 8;
  uint8_t row[64];
  for (int t = 0; t < 2000; t++) {
    // At least about a quarter of the entries are 0, the index that the pixel loop below skips.
    for (uint8_t& r : row) r = uint8_t(rnd() % 4 ? rnd() : 0);
    // x runs from -60 to 699, y from -10 to 489 and n from 0 to 63, so rows cross the edges, miss
    // the screen or are empty.
    const int x = int(rnd() % 760) - 60, y = int(rnd() % 500) - 10, n = int(rnd() % 64);
    const uint32_t colour = rnd();
    const int cl = int(rnd() % 200), ct = int(rnd() % 200);
    VBLIT_SETSCREEN(a.data());
    // The left edge is at most 199 and the right at least 540, so the clip is never empty. It is
    // set again after each screen change to give both sides the same bounds.
    VBLIT_SETCLIP(cl, ct, 639 - cl / 2, 479 - ct / 2);
    VBLIT_BLENDINDEXROW(x, y, row, n, palette, colour);
    VBLIT_SETSCREEN(b.data());
    VBLIT_SETCLIP(cl, ct, 639 - cl / 2, 479 - ct / 2);
    for (int k = 0; k < n; k++)
      if (row[k]) VBLIT_BLENDPIXEL(x + k, y, colour, palette[row[k]]);
  }
  // Blends pile up on both buffers over 2000 rounds. Comparing with == avoids printing 307200
  // values on failure.
  EXPECT_TRUE(a == b);
  // Both buffers are local and end with this test, so the drawing code must let go of them.
  VBLIT_CLEARSCREEN();
}

}  // namespace
