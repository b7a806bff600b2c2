// PCX and TGA loaders of the game's image records.
#include "gfx2d/tex.h"

#include "core/bytes.h"
#include "tests/gfx2d/gfx2d_env.h"
#include "tools/kit/pcx.h"
#include "tools/kit/tga.h"

namespace {

// Checks how PCX files become 8-bit palette images and TGA files become 32-bit pixels. Most tests
// encode small pictures with the kit, some then damage header or data bytes, and decode from
// memory or through a written file to compare result codes, pixels, palettes and derived fields.
// Others hold the decoders against stored ImageMagick output. The fixture clears one record of
// each kind before a test and frees both before the base teardown, so a test may decode into the
// same record repeatedly.
struct Tex : GfxEnv {
  TexImage8 img8;
  TexImage32 img32;
  void SetUp() override {
    GfxEnv::SetUp();
    tex_ClearPcx(&img8);
    tex_ClearTga(&img32);
  }
  void TearDown() override {
    tex_FreePcx(&img8);
    tex_FreeTga(&img32);
    GfxEnv::TearDown();
  }
};

// With the default base the values run from 1 to 200, so no pixel is 0 unless a test writes one.
// For example (32, 4) gives 1 + (96 + 20) % 200 = 117.
KitImage8 pattern(int w, int h, uint8_t base = 1) {
  KitImage8 im;
  im.width = w;
  im.height = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) im.pixels.push_back(uint8_t(base + (x * 3 + y * 5) % 200));
  // Red rises while green falls, so a swapped channel or a shifted entry shows up: entry 1 is
  // 0x01FE5B.
  for (int i = 0; i < 256; i++) im.palette[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i ^ 0x5A);
  return im;
}

std::string fixture(const char* name) { return std::string(BR2_SOURCE_DIR) + "/tests/gfx2d/fixtures/" + name; }

TEST_F(Tex, PcxWithPadByteLoadsRowsAndPalette) {
  KitImage8 im = pattern(33, 5);
  std::vector<uint8_t> file = kit_EncodePcx8(im);
  // Offset 66 holds the stored bytes per line, which PCX keeps even, so 33 pixels take 34 bytes.
  // Without that pad byte the test would not exercise its skipping.
  ASSERT_EQ(rd_u16le(&file[66]), 34);
  writeFile("odd.pcx", file);
  ASSERT_EQ(tex_LoadPcx(&img8, "odd.pcx"), TEX_OK);
  EXPECT_EQ(img8.width, 33);
  EXPECT_EQ(img8.height, 5);
  EXPECT_EQ(img8.pixelCount, 165);
  EXPECT_STREQ(img8.name, "odd");
  // A pad byte kept as a pixel would shift row 1 and the rows after it, which comparing the whole
  // block catches.
  EXPECT_EQ(std::vector<uint8_t>(img8.pixels, img8.pixels + 165), im.pixels);
  for (int i = 0; i < 256; i++) ASSERT_EQ(img8.palette[i], im.palette[i]) << i;
}

TEST_F(Tex, PowerOfTwoSizesSetMasksAndFlags) {
  // Each axis has its own log2 and mask: width 48 gets neither, while its height of 32 still gets
  // 5 and 31. The flag needs both axes, and 1x1 does not earn it.
  struct Case { int w, h, flags, lw, lh, xm, ym; } cases[] = {
      {64, 32, TEX_POW2, 6, 5, 63, 31},
      {48, 32, 0, 0, 5, 0, 31},
      {2, 16384 / 64, TEX_POW2, 1, 8, 1, 255},
      {1, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    writeFile("p.pcx", kit_EncodePcx8(pattern(c.w, c.h)));
    // The same record is reused without clearing: no size leaks into the next.
    ASSERT_EQ(tex_LoadPcx(&img8, "p.pcx"), TEX_OK);
    // Compared whole rather than masked, so TEX_HAS_ZERO has to be clear as well; the pattern
    // supplies no zero pixels.
    EXPECT_EQ(img8.flags, c.flags);
    EXPECT_EQ(img8.log2Width, c.lw);
    EXPECT_EQ(img8.log2Height, c.lh);
    EXPECT_EQ(img8.xMask, c.xm);
    EXPECT_EQ(img8.yMask, c.ym);
  }
}

TEST_F(Tex, ZeroPixelFlag) {
  KitImage8 im = pattern(8, 8);
  writeFile("a.pcx", kit_EncodePcx8(im));
  ASSERT_EQ(tex_LoadPcx(&img8, "a.pcx"), TEX_OK);
  EXPECT_EQ(img8.flags & TEX_HAS_ZERO, 0);
  // Index 63 is the last pixel of 8x8, so a search that stops early would miss it.
  im.pixels[63] = 0;
  writeFile("b.pcx", kit_EncodePcx8(im));
  ASSERT_EQ(tex_LoadPcx(&img8, "b.pcx"), TEX_OK);
  EXPECT_EQ(img8.flags & TEX_HAS_ZERO, TEX_HAS_ZERO);
}

TEST_F(Tex, NamesDropFoldersAndExtension) {
  struct Case { const char* path; const char* name; } cases[] = {
      {"data\\hud\\weap640.pcx", "weap640"},
      {"data/hud/weap640.pcx", "weap640"},
      {"abcdefghij.pcx", "abcdefgh"},
      {"noext", "noext"},
      {"a.b.c", "a"},
  };
  for (const Case& c : cases) {
    // Room for eight characters and the terminator, which is why abcdefghij loses its last two
    // letters. In a.b.c the name ends at the first dot, not the last.
    char name[9];
    tex_SetName(name, c.path);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

TEST_F(Tex, PcxRefusals) {
  std::vector<uint8_t> good = kit_EncodePcx8(pattern(4, 4));
  // The offsets are PCX header fields: 3 is bits per pixel, 65 the plane count, 8 and 10 the low
  // bytes of x max and y max.
  struct Case { const char* what; int offset; int value; int result; } cases[] = {
      {"4 bits per pixel", 3, 4, TEX_NOT_8BIT},
      {"three planes", 65, 3, TEX_NOT_8BIT},
      {"x max below x min", 8, 0xFE, TEX_BAD_FILE},   // x max = -2 (0xFFFE)
      {"y max below y min", 10, 0xFE, TEX_BAD_FILE},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    f[size_t(c.offset)] = uint8_t(c.value);
    // The limits are 16-bit little-endian, so the high byte has to change too: FE FF reads as -2,
    // while FE 00 would be a plausible 254.
    if (c.offset == 8 || c.offset == 10) f[size_t(c.offset) + 1] = 0xFF;
    EXPECT_EQ(tex_DecodePcx(&img8, f.data(), f.size(), "x.pcx"), c.result) << c.what;
    EXPECT_EQ(img8.pixels, nullptr) << c.what;
  }
  // Too large: 32767 x 32767 pixels.
  std::vector<uint8_t> big = good;
  // The limits are inclusive, so a maximum of 32766 counted from 0 means 32767. The product,
  // 1073676289, still fits a signed 32-bit int, so a check for int overflow alone would not refuse
  // it.
  wr_u16le(&big[8], 32766);
  wr_u16le(&big[10], 32766);
  EXPECT_EQ(tex_DecodePcx(&img8, big.data(), big.size(), "x.pcx"), TEX_BAD_FILE);
  // Header alone, and a file too short to hold a palette.
  EXPECT_EQ(tex_DecodePcx(&img8, good.data(), 100, "x.pcx"), TEX_BAD_FILE);
  // After the 128-byte header 700 bytes remain, fewer than the 768 a palette takes.
  EXPECT_EQ(tex_DecodePcx(&img8, good.data(), 128 + 700, "x.pcx"), TEX_BAD_FILE);
  EXPECT_EQ(tex_LoadPcx(&img8, "missing.pcx"), TEX_NOT_FOUND);
}

TEST_F(Tex, CorruptRunsStayInsideTheImage) {
  // A header for 16x16, then runs that overshoot rows and a stream that ends
  // early; the palette is the file's last 768 bytes.
  std::vector<uint8_t> f = kit_EncodePcx8(pattern(16, 16));
  f.resize(128);
  // Ten runs claim 630 pixels, but each is cut at its row's end, so they fill ten of the sixteen
  // rows.
  for (int i = 0; i < 10; i++) {
    f.push_back(0xFF);  // 63 copies
    f.push_back(uint8_t(9 + i));
  }
  f.push_back(0xC0);  // zero-length run
  f.push_back(0x55);
  f.push_back(0xFF);  // a run whose value byte is missing would follow the palette
  // One marker byte and 768 palette bytes, all 7, so each colour becomes 0x070707.
  std::vector<uint8_t> pal(769, 7);
  f.insert(f.end(), pal.begin(), pal.end());
  ASSERT_EQ(tex_DecodePcx(&img8, f.data(), f.size(), "c.pcx"), TEX_OK);
  // Row 0 is cut at 16 bytes; the next run starts row 1.
  EXPECT_EQ(img8.pixels[0], 9);
  EXPECT_EQ(img8.pixels[15], 9);
  // If the 47 copies left over from the first run wrapped into the next row, this pixel would
  // still be 9.
  EXPECT_EQ(img8.pixels[16], 10);
  EXPECT_EQ(img8.palette[0], 0x070707u);
}

TEST_F(Tex, PcxMatchesImageMagick) {
  std::vector<uint8_t> pcx = readFile(fixture("pal33.pcx"));
  std::vector<uint8_t> rgba = readFile(fixture("pal33.pcx.rgba"));
  ASSERT_FALSE(pcx.empty());
  ASSERT_EQ(tex_DecodePcx(&img8, pcx.data(), pcx.size(), "pal33.pcx"), TEX_OK);
  ASSERT_EQ(rgba.size(), size_t(img8.pixelCount) * 4);
  std::vector<uint32_t> px(size_t(img8.pixelCount));
  // Scaling to the image's own size makes this a plain palette lookup per pixel, giving 32-bit
  // values to compare.
  tex_ScaleImage8To32(&img8, img8.width, img8.height, px.data());
  for (size_t i = 0; i < px.size(); i++) {
    // The stored alpha byte is left out, because palette colours carry zero in the top byte.
    const uint32_t want = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    ASSERT_EQ(px[i], want) << i;
  }
}

// Type-by-type comparison with the pixels ImageMagick decoded from its own files.
TEST_F(Tex, TgaMatchesImageMagick) {
  const char* files[] = {"t1.tga", "t2_24.tga", "t2_32.tga", "t3.tga", "t10_24.tga", "t10_32.tga"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> tga = readFile(fixture(name));
    std::vector<uint8_t> rgba = readFile(fixture((std::string(name) + ".rgba").c_str()));
    ASSERT_EQ(tex_DecodeTga(&img32, tga.data(), tga.size(), name), TEX_OK);
    ASSERT_EQ(rgba.size(), size_t(img32.pixelCount) * 4);
    // Byte 16 of a TGA header is the pixel depth. At 32 bits the file's own alpha is expected; the
    // other depths must come out opaque.
    const bool alpha = tga[16] == 32;
    for (int i = 0; i < img32.pixelCount; i++) {
      const uint8_t* p = &rgba[size_t(i) * 4];
      const uint32_t want = uint32_t(alpha ? p[3] : 255) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      ASSERT_EQ(img32.pixels[i], want) << i;
    }
  }
}

// The oracle itself, when installed: ImageMagick decodes the committed
// fixtures again and must still agree with the stored pixels.
TEST_F(Tex, FixturesStillDecodeTheSameInImageMagick) {
  if (!haveConvert()) GTEST_SKIP() << "/usr/bin/convert not installed";
  for (const char* name : {"pal33.pcx", "t1.tga", "t2_32.tga", "t10_24.tga", "t3.tga"}) {
    // The output format has to match the stored .rgba files: orientation applied, 8 bits per
    // channel, four raw bytes per pixel.
    ASSERT_TRUE(run("/usr/bin/convert " + fixture(name) + " -auto-orient -depth 8 rgba:out.rgba")) << name;
    EXPECT_EQ(readFile("out.rgba"), readFile(fixture((std::string(name) + ".rgba").c_str()))) << name;
  }
}

TEST_F(Tex, TgaKitTypesAndOrientation) {
  const int w = 5, h = 3;
  std::vector<uint32_t> px;
  // Each channel grows at its own rate without carrying: pixel 14 is 0x800E2A46. The 0x80 alpha
  // tells 32-bit results, which keep it, from the others, which become 0xFF.
  for (int i = 0; i < w * h; i++) px.push_back(0x80000000u | uint32_t(i * 0x010305));
  struct Case { int type, depth; bool topDown; } cases[] = {
      {2, 24, false}, {2, 32, false}, {10, 24, false}, {10, 32, true}, {3, 8, false}, {1, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.depth) + (c.topDown ? " top-down" : ""));
    // A fresh record per case, so indices and colour map from one type do not reach the next.
    KitTga t;
    t.type = c.type;
    t.depth = c.depth;
    t.width = w;
    t.height = h;
    t.topDown = c.topDown;
    t.id = "kit";
    t.pixels = px;
    if (c.type == 1) {
      for (int i = 0; i < w * h; i++) t.indices.push_back(uint8_t(i % 4));
      t.colourMap = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    }
    std::vector<uint8_t> f = kit_EncodeTga(t);
    ASSERT_EQ(tex_DecodeTga(&img32, f.data(), f.size(), "k.tga"), TEX_OK);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // Rows always swap: a top-down file comes out upside down.
        const int sy = c.topDown ? h - 1 - y : y;
        const uint32_t src = px[size_t(sy * w + x)];
        uint32_t want;
        if (c.type == 1) want = 0xFF000000u | t.colourMap[size_t(sy * w + x) % 4];
        else if (c.type == 3) want = 0xFF000000u | (src & 0xFF) * 0x010101u;
        else if (c.depth == 24) want = 0xFF000000u | (src & 0xFFFFFF);
        else want = src;
        ASSERT_EQ(img32.pixels[y * w + x], want) << x << "," << y;
      }
  }
}

TEST_F(Tex, TgaUnhandledDepthsAndBadIndexesGiveBlack) {
  KitTga t;
  t.type = 2;
  t.depth = 24;
  t.width = 4;
  t.height = 2;
  t.pixels.assign(8, 0x123456);
  std::vector<uint8_t> f = kit_EncodeTga(t);
  // Just the header's depth changes. The load still succeeds, but the pixels stay 0, alpha
  // included.
  f[16] = 16;  // a 16-bit file
  ASSERT_EQ(tex_DecodeTga(&img32, f.data(), f.size(), "a.tga"), TEX_OK);
  for (int i = 0; i < 8; i++) EXPECT_EQ(img32.pixels[i], 0u);

  // Colour-mapped indexes past the map's end stay black.
  KitTga m;
  m.type = 1;
  m.width = 3;
  m.height = 1;
  // The map has two entries, so index 200 has no colour and its pixel is 0 rather than opaque
  // black.
  m.indices = {0, 1, 200};
  m.colourMap = {0x0000FF, 0x00FF00};
  f = kit_EncodeTga(m);
  ASSERT_EQ(tex_DecodeTga(&img32, f.data(), f.size(), "m.tga"), TEX_OK);
  EXPECT_EQ(img32.pixels[0], 0xFF0000FFu);
  EXPECT_EQ(img32.pixels[1], 0xFF00FF00u);
  EXPECT_EQ(img32.pixels[2], 0u);

  // Truncated data: what is there loads, the rest is black.
  t.depth = 24;
  f = kit_EncodeTga(t);
  // The 18-byte header and five 3-byte pixels remain. Four fill the bottom row, indexes 4 to 7,
  // and the fifth lands at index 0 of the top row.
  f.resize(18 + 3 * 5);
  ASSERT_EQ(tex_DecodeTga(&img32, f.data(), f.size(), "t.tga"), TEX_OK);
  EXPECT_EQ(img32.pixels[4], 0xFF123456u);  // bottom row first in the file
  EXPECT_EQ(img32.pixels[0], 0xFF123456u);
  EXPECT_EQ(img32.pixels[1], 0u);
}

TEST_F(Tex, TgaRefusals) {
  KitTga t;
  t.width = 2;
  t.height = 2;
  t.pixels.assign(4, 0);
  std::vector<uint8_t> f = kit_EncodeTga(t);
  // The -3 case needs the size read as signed. 32767 x 32767 at four bytes per pixel would take
  // nearly 4 GiB.
  struct Case { int w, h; } cases[] = {{0, 2}, {2, 0}, {-3, 2}, {32767, 32767}};
  for (const Case& c : cases) {
    wr_s16le(&f[12], int16_t(c.w));
    wr_s16le(&f[14], int16_t(c.h));
    EXPECT_EQ(tex_DecodeTga(&img32, f.data(), f.size(), "r.tga"), TEX_BAD_FILE) << c.w << "x" << c.h;
  }
  EXPECT_EQ(tex_DecodeTga(&img32, f.data(), 10, "r.tga"), TEX_BAD_FILE);
  EXPECT_EQ(tex_LoadTga(&img32, "none.tga"), TEX_NOT_FOUND);
}

TEST_F(Tex, ScaleSameSizeAndStretch) {
  writeFile("s.pcx", kit_EncodePcx8(pattern(640, 480)));
  ASSERT_EQ(tex_LoadPcx(&img8, "s.pcx"), TEX_OK);
  std::vector<uint32_t> same(640 * 480), big(800 * 600);
  tex_ScaleImage8To32(&img8, 640, 480, same.data());
  // A stride of 997 is no multiple of 640, so the samples wander over the columns instead of
  // checking one of them.
  for (int i = 0; i < 640 * 480; i += 997) ASSERT_EQ(same[size_t(i)], img8.palette[img8.pixels[i]]);
  tex_ScaleImage8To32(&img8, 800, 600, big.data());
  // Steps of 0.8 (52428 in 16.16): output 799 reads source column 639.
  for (int r : {0, 1, 299, 599})
    for (int c : {0, 1, 5, 798, 799}) {
      // The step is 0.8 * 65536 cut down to 52428, so products fall slightly short: column 5 gives
      // 262140 >> 16 = 3, not 4. Rows use the same step because 480 / 600 is also 0.8.
      const int sr = int((int64_t(r) * 52428) >> 16), sc = int((int64_t(c) * 52428) >> 16);
      ASSERT_EQ(big[size_t(r * 800 + c)], img8.palette[img8.pixels[sr * 640 + sc]]) << r << "," << c;
    }
}

}  // namespace
