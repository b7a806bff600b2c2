// The kit's JPEG writer, checked against an outside decoder and our own.
#include "tools/kit/jpgenc.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gfx2d/jpg/jpg.h"
#include "tools/kit/pcx.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

// Pixels are stored row by row from the top as 0xRRGGBB with the top byte zero; the test picture
// and the djpeg result share this form so they can be compared value by value.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A smooth colour field with a sharp-edged block, so both low and high
// frequencies are coded.
Picture testPicture(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Runs from 0 at the left edge to 255 at the right; a picture one pixel wide divides by 1
      // instead of 0.
      uint32_t r = uint32_t(x * 255 / (w > 1 ? w - 1 : 1));
      uint32_t g = uint32_t(y * 255 / (h > 1 ? h - 1 : 1));
      // Wraps to 0 where x + y reaches 128, which among the sizes used here happens only in the
      // 9x130 picture and adds a sharp diagonal edge there.
      uint32_t b = uint32_t((x + y) * 2) & 255;
      // For 16x16 this covers x 5 to 7 and y 4 to 7; for 1x1 both ranges are empty and no block is
      // drawn.
      if (x >= w / 3 && x < w / 2 && y >= h / 4 && y < h / 2) r = g = b = 250;
      p.pixels.push_back(r << 16 | g << 8 | b);
    }
  return p;
}

// Decodes with /usr/bin/djpeg (the integer DCT, no fancy upsampling) into a
// binary PPM and reads it back.
bool djpeg(const std::vector<uint8_t>& jpeg, Picture* out) {
  TestDir tmp("br2_jpgenc_");
  if (!tmp.ok()) return false;
  const fs::path dir = tmp.path();
  bool ok = kit_WriteBytes((dir / "in.jpg").string(), jpeg);
  const std::string cmd = "/usr/bin/djpeg -dct int -nosmooth -pnm -outfile " + (dir / "out.ppm").string() + " " +
                          (dir / "in.jpg").string() + " 2>" + (dir / "err.txt").string();
  // The && skips the decoder if the input file could not be written.
  ok = ok && std::system(cmd.c_str()) == 0;
  std::ifstream err(dir / "err.txt");
  std::stringstream ss;
  ss << err.rdbuf();
  ok = ok && ss.str().empty();  // no warnings either
  std::ifstream f(dir / "out.ppm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> out->width >> out->height >> maxval;
  // Exactly one whitespace byte separates the header from the raw pixels. Skipping whitespace with
  // >> instead could swallow pixel bytes that happen to equal a space or newline.
  f.get();
  ok = ok && f && magic == "P6" && maxval == 255;
  out->pixels.clear();
  for (int i = 0; ok && i < out->width * out->height; i++) {
    unsigned char rgb[3];
    f.read(reinterpret_cast<char*>(rgb), 3);
    out->pixels.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
  }
  // A file that ends early puts the stream in a failed state, so one check after the loop covers
  // every read.
  ok = ok && bool(f);
  return ok;
}

// Mean absolute difference per colour channel, on the 0 to 255 scale: 0x102030 against 0x112033
// gives (1 + 0 + 3) / 3, about 1.33. Both pictures must have the same size, because b is indexed
// by a's length.
double meanError(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); i++)
    for (int s = 0; s < 24; s += 8) sum += std::abs(int((a.pixels[i] >> s) & 255) - int((b.pixels[i] >> s) & 255));
  return sum / double(a.pixels.size() * 3);
}

TEST(KitJpeg, HuffmanTablesCodeEverySymbolOnce) {
  struct Case {
    const KitJpegHuffman* table;
    bool ac;
  };
  const Case cases[] = {{&kit_JpegDcLuma(), false},
                        {&kit_JpegDcChroma(), false},
                        {&kit_JpegAcLuma(), true},
                        {&kit_JpegAcChroma(), true}};
  for (const Case& c : cases) {
    int total = 0;
    for (uint8_t n : c.table->counts) total += n;
    // counts[n - 1] is the number of codes of length n, so together the counts must account for
    // the whole symbol list.
    ASSERT_EQ(size_t(total), c.table->symbols.size());
    std::vector<int> seen(256, 0);
    for (uint8_t s : c.table->symbols) seen[s]++;
    // DC: sizes 0..11. AC: end of block, a run of 16 zeros, every run 0..15 with sizes 1..10.
    for (int s = 0; s < 256; s++) {
      const int run = s >> 4, size = s & 15;
      // An AC symbol holds the run in its high four bits and the size in the low four: 0x5A (run
      // 5, size 10) must appear once, 0x5B and 0x50 not at all. That makes 162 AC symbols against
      // 12 for DC.
      const bool wanted = c.ac ? (s == 0x00 || s == 0xF0 || (size >= 1 && size <= 10)) : s <= 11;
      EXPECT_EQ(seen[size_t(s)], wanted ? 1 : 0) << "symbol " << s << " run " << run;
    }
    // The codes fit in 16 bits and leave the all-ones code unused.
    uint32_t code = 0;
    // Walks the canonical code assignment: add the codes of this length, then shift for the next.
    for (int len = 1; len <= 16; len++) code = (code + c.table->counts[len - 1]) << 1;
    // The shift undoes the loop's last one, leaving the value just past the last 16-bit code.
    // Below 65536 means that the last code is at most 0xFFFE.
    EXPECT_LT(code >> 1, 1u << 16);
  }
}

TEST(KitJpeg, QuantTablesScaleTheExampleTables) {
  uint16_t q[64];
  // Quality 50 leaves the base tables unscaled, so their own corner values show through.
  kit_JpegQuantTable(0, 50, q);
  EXPECT_EQ(q[0], 16);
  EXPECT_EQ(q[63], 99);
  kit_JpegQuantTable(1, 50, q);
  EXPECT_EQ(q[0], 17);
  // The top quality drives every divisor down to the floor of 1; a divisor of 0 could not be used
  // to quantize.
  kit_JpegQuantTable(0, 100, q);
  for (uint16_t v : q) EXPECT_EQ(v, 1);
  kit_JpegQuantTable(0, -5, q);  // clamped to 1: every value at its limit
  for (uint16_t v : q) EXPECT_EQ(v, 255);
}

TEST(KitJpeg, OutsideDecoderAndOursAgree) {
  struct Case {
    int w, h, quality;
    // Limit for meanError against the source picture; it is looser for quality 50 (8.0) than for
    // 100 (2.0), since coarser divisors lose more.
    double maxError;
  };
  // Sizes that fill whole blocks, and ones that leave partial edge blocks.
  const Case cases[] = {{16, 16, 90, 4.0}, {37, 21, 90, 4.0}, {64, 48, 50, 8.0}, {1, 1, 75, 3.0}, {9, 130, 100, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.quality));
    const Picture src = testPicture(c.w, c.h);
    const std::vector<uint8_t> jpeg = kit_EncodeJpeg(src.pixels.data(), c.w, c.h, c.quality);
    ASSERT_GT(jpeg.size(), 100u);
    Picture theirs;
    ASSERT_TRUE(djpeg(jpeg, &theirs));
    // The sizes must match before meanError runs, as it reads both pixel lists by the source's
    // length.
    ASSERT_EQ(theirs.width, c.w);
    ASSERT_EQ(theirs.height, c.h);
    EXPECT_LT(meanError(src, theirs), c.maxError);

    int32_t w = 0, h = 0;
    ASSERT_EQ(jpg_GetDimensions(jpeg.data(), int32_t(jpeg.size()), &w, &h), 1);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    uint32_t* ours = nullptr;
    ASSERT_EQ(jpg_JPGToRGB(jpeg.data(), int32_t(jpeg.size()), &w, &h, &ours, 1), 1);
    ASSERT_NE(ours, nullptr);
    int differ = 0;
    // Unlike the source comparison this one allows no tolerance: both decoders must produce
    // identical integers. It depends on the djpeg options above, since another DCT or smooth
    // upsampling would change the values. The mask drops our top byte, which djpeg's pixels leave
    // zero.
    for (size_t i = 0; i < theirs.pixels.size(); i++) differ += (ours[i] & 0xFFFFFF) != theirs.pixels[i];
    EXPECT_EQ(differ, 0);
    // The decoder hands over a buffer that the caller has to free.
    std::free(ours);
  }
}

TEST(KitJpeg, RefusesSizesItCannotStore) {
  const uint32_t px[4] = {};
  EXPECT_TRUE(kit_EncodeJpeg(px, 0, 1).empty());
  EXPECT_TRUE(kit_EncodeJpeg(px, 1, -1).empty());
  // JPEG stores each side in 16 bits, so 65535 is the limit. The array has just four pixels, so
  // the size has to be refused before any are read.
  EXPECT_TRUE(kit_EncodeJpeg(px, 65536, 1).empty());
  EXPECT_TRUE(kit_EncodeJpeg(nullptr, 2, 2).empty());
}

}  // namespace
