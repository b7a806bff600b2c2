// JPEG decoder: pictures against djpeg's decodes (accurate integer IDCT,
// replicated chroma), header and stream refusals, restart markers, and the
// argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "gfx2d/jpg/jpg.h"
#include "gfx2d/jpg/jpg_idct.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// The hook is a plain function without a context argument, so its texts have to land in a global.
// SetUp empties it, and a test that provokes several refusals clears it in between so that the
// count of one message holds for each.
std::vector<std::string> g_messages;
void takeMessage(const char* text) { g_messages.emplace_back(text); }

// The hook is set for the length of one test and taken out again in TearDown, so decoder messages
// from outside this fixture do not reach g_messages. Tests use the list both ways: a refusal must
// leave its exact text, and a quiet refusal must leave the list empty.
class Jpg : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    jpg_SetMessageHook(takeMessage);
  }
  void TearDown() override { jpg_SetMessageHook(nullptr); }
};

// Builds from BR2_SOURCE_DIR, which the build has to define as a string, instead of from the
// current folder.
std::string fixturePath(const std::string& name) {
  return std::string(BR2_SOURCE_DIR) + "/tests/gfx2d/fixtures/jpg/" + name;
}

// A file that cannot be opened gives an empty vector and no error, so a test that depends on the
// contents has to check for that itself, as the parity test does.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pixels are stored row by row from the top as 0x00RRGGBB, the same layout the decoder returns, so
// the two vectors can be compared directly.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Binary PPM (P6) or PGM (P5, grey into all three channels), maxval 255.
Picture readPnm(const Bytes& b) {
  Picture p;
  std::string head;
  size_t i = 0;
  // Slot 0 stays unused because the magic goes into kind; slots 1 to 3 take width, height and
  // maxval.
  int fields[4] = {};
  int got = 0;
  char kind = 0;
  while (got < 4 && i < b.size()) {
    // A comment runs to the end of its line; the line feed itself is then passed over as a blank
    // on the next turn.
    if (b[i] == '#') {
      while (i < b.size() && b[i] != '\n') ++i;
    } else if (std::isspace(b[i])) {
      ++i;
    } else {
      std::string tok;
      while (i < b.size() && !std::isspace(b[i])) tok += char(b[i++]);
      // The second character of "P6" or "P5" tells colour from grey and steers the pixel loop
      // below.
      if (got == 0) kind = tok[1];
      else fields[got] = std::atoi(tok.c_str());
      ++got;
    }
  }
  // Exactly one byte is skipped: a sample may have the value of a blank, so skipping a run of
  // blanks here could eat pixels.
  ++i;  // the single blank after maxval
  p.width = fields[1];
  p.height = fields[2];
  const size_t n = size_t(p.width) * size_t(p.height);
  p.pixels.resize(n);
  for (size_t k = 0; k < n; ++k) {
    if (kind == '6') {
      p.pixels[k] = uint32_t(b[i] << 16 | b[i + 1] << 8 | b[i + 2]);
      i += 3;
    } else {
      // The multiplication copies the grey byte into three channels: 0x7F becomes 0x7F7F7F.
      p.pixels[k] = uint32_t(b[i]) * 0x010101u;
      i += 1;
    }
  }
  return p;
}

// What one decode returned; pixels stays empty after a refusal, while width and height hold
// whatever the decoder wrote.
struct Decoded {
  int result = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Decodes with the last argument 1, which makes the decoder allocate the picture. The caller owns
// that memory and releases it with std::free, so the pixels are copied out first. On a refusal the
// decoder must set the pointer to null, which is checked here for every test that comes through
// this helper.
Decoded decodeAlloc(const Bytes& b) {
  Decoded d;
  // The -1 start values let a test see that a refusal wrote 0 into the sizes and did not just
  // leave them alone.
  int32_t w = -1, h = -1;
  uint32_t* px = reinterpret_cast<uint32_t*>(&d);  // must be replaced
  d.result = jpg_JPGToRGB(b.data(), int32_t(b.size()), &w, &h, &px, 1);
  d.width = w;
  d.height = h;
  if (d.result) {
    d.pixels.assign(px, px + size_t(w) * size_t(h));
    std::free(px);
  } else {
    EXPECT_EQ(px, nullptr);
  }
  return d;
}

// Offset of the first segment with this marker (at its 0xFF), or npos.
size_t findSegment(const Bytes& b, uint8_t marker) {
  // Starts behind the two bytes of the start-of-image marker. The length field counts itself but
  // not the marker, hence the extra 2 in each step: an APP0 of length 16 at offset 2 leads to
  // offset 20. The loop condition keeps the two length bytes inside the file.
  size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    if (b[i + 1] == marker) return i;
    // After the scan header comes entropy-coded data without lengths, so the walk cannot go on.
    // The comparison above comes first, so the scan header itself can still be found.
    if (b[i + 1] == 0xDA) break;
    i += 2 + size_t(b[i + 2] << 8 | b[i + 3]);
  }
  return std::string::npos;
}

// ---------------------------------------------------------------- djpeg parity

const char* const kFixtures[] = {
    "s444_grad",     "s444_noise_rst", "s444_q100",      "s422_edge", "s422_mixed_rst3",
    "s420_noise",    "s420_edge_rst4", "s420_mixed_opt", "s420_dot",  "s440_mixed",
    "s411_mixed",    "grey_mixed",     "grey_edge_rst2",
};

// Takes the message hook from Jpg and the fixture name from WithParamInterface, so each name in
// kFixtures runs as its own test.
class JpgFixture : public Jpg, public ::testing::WithParamInterface<const char*> {};

TEST_P(JpgFixture, MatchesDjpegPixelForPixel) {
  const Bytes jpg = readFile(fixturePath(std::string(GetParam()) + ".jpg"));
  const Picture ref = readPnm(readFile(fixturePath(std::string(GetParam()) + ".pnm")));
  // A missing reference file would parse to a picture of width 0, and the pixel loop would then
  // compare nothing.
  ASSERT_FALSE(jpg.empty());
  ASSERT_GT(ref.width, 0);

  int32_t w = 0, h = 0;
  ASSERT_EQ(jpg_GetDimensions(jpg.data(), int32_t(jpg.size()), &w, &h), 1);
  EXPECT_EQ(w, ref.width);
  EXPECT_EQ(h, ref.height);

  const Decoded d = decodeAlloc(jpg);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.width, ref.width);
  ASSERT_EQ(d.height, ref.height);
  for (size_t i = 0; i < ref.pixels.size(); ++i) {
    ASSERT_EQ(d.pixels[i], ref.pixels[i])
        << "pixel (" << i % size_t(ref.width) << ", " << i / size_t(ref.width) << ")";
  }

  // Into the caller's buffer (as the terrain loads its maps): the same picture.
  std::vector<uint32_t> mine(ref.pixels.size(), 0xDEADBEEF);
  uint32_t* px = mine.data();
  // With the last argument 0 the sizes are inputs too: they state how large the caller's buffer
  // is, and a picture of another size is refused, as CallerBufferOfAnotherSizeIsRefused shows.
  w = ref.width;
  h = ref.height;
  ASSERT_EQ(jpg_JPGToRGB(jpg.data(), int32_t(jpg.size()), &w, &h, &px, 0), 1);
  // The decoder must write through the given pointer and not swap in a buffer of its own.
  EXPECT_EQ(px, mine.data());
  EXPECT_EQ(mine, ref.pixels);
  EXPECT_TRUE(g_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpgFixture, ::testing::ValuesIn(kFixtures));

// Fresh pictures through cjpeg and djpeg, when they are installed: sizes,
// sampling and restart intervals that the committed fixtures do not cover.
TEST_F(Jpg, RandomPicturesMatchDjpeg) {
  if (!std::filesystem::exists("/usr/bin/cjpeg") || !std::filesystem::exists("/usr/bin/djpeg"))
    GTEST_SKIP() << "cjpeg/djpeg not installed";
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("br2_jpg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    int w, h;
    const char* opts;
  };
  const Case cases[] = {
      {129, 67, "-sample 2x2 -quality 85"},        {64, 64, "-sample 2x1 -restart 5B"},
      {23, 71, "-sample 1x1 -quality 98 -restart 1"}, {200, 9, "-sample 2x2 -restart 7B -optimize"},
      {31, 47, "-grayscale -quality 40"},          {96, 33, "-sample 2x2 -quality 30"},
  };
  // A fixed start value makes the pictures the same on every run, so a mismatch can be repeated.
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opts);
    std::string ppm = "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n";
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Shifting by 26 keeps the top six bits, so the noise lies in 0..63.
        const int n = int(seed >> 26);  // a little noise over smooth ramps
        ppm += char((x * 7 + n) & 255);
        ppm += char((y * 5 + 2 * n) & 255);
        ppm += char(((x ^ y) * 3) & 255);
      }
    }
    const fs::path in = dir / "in.ppm", jpgPath = dir / "out.jpg", refPath = dir / "ref.pnm";
    std::ofstream(in, std::ios::binary).write(ppm.data(), std::streamsize(ppm.size()));
    const std::string enc = std::string("/usr/bin/cjpeg ") + c.opts + " -outfile " +
                            jpgPath.string() + " " + in.string();
    // The two switches make djpeg work as this decoder does: -dct int picks the accurate integer
    // transform and -nosmooth repeats chroma samples instead of interpolating them. Without
    // either, an exact comparison would fail. With -pnm a greyscale file comes out as PGM, which
    // readPnm also takes.
    const std::string dec = "/usr/bin/djpeg -dct int -nosmooth -pnm -outfile " +
                            refPath.string() + " " + jpgPath.string();
    ASSERT_EQ(std::system(enc.c_str()), 0);
    ASSERT_EQ(std::system(dec.c_str()), 0);
    const Picture ref = readPnm(readFile(refPath.string()));
    const Decoded d = decodeAlloc(readFile(jpgPath.string()));
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.width, ref.width);
    ASSERT_EQ(d.height, ref.height);
    EXPECT_EQ(d.pixels, ref.pixels);
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- refusals

TEST_F(Jpg, OtherCodingProcessesAreRefusedQuietly) {
  // Both sizes must come back as 0, not as the -1 that decodeAlloc put in.
  for (const char* name : {"refuse_progressive", "refuse_arithmetic"}) {
    SCOPED_TRACE(name);
    const Decoded d = decodeAlloc(readFile(fixturePath(std::string(name) + ".jpg")));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
  }
  // Extended (SOF1) and 12-bit baseline frames.
  Bytes b = readFile(fixturePath("s444_grad.jpg"));
  const size_t sof = findSegment(b, 0xC0);
  ASSERT_NE(sof, std::string::npos);
  Bytes ext = b;
  // The frame header starts FF C0, then two length bytes, then the precision. Offset 1 therefore
  // changes the marker to SOF1, and offset 4 below changes the sample precision from 8 to 12 bits.
  ext[sof + 1] = 0xC1;
  EXPECT_EQ(decodeAlloc(ext).result, 0);
  Bytes twelve = b;
  twelve[sof + 4] = 12;
  EXPECT_EQ(decodeAlloc(twelve).result, 0);
  EXPECT_TRUE(g_messages.empty());
}

// Here the components come in scans of their own. The decoder wants them together in one scan and
// reports the first scan header, once, with the same text it uses for a wrong component order.
TEST_F(Jpg, ScansWithoutEveryComponentAreRefused) {
  const Decoded d = decodeAlloc(readFile(fixturePath("refuse_separate_scans.jpg")));
  EXPECT_EQ(d.result, 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Got out-of-order AC/DC Table Number in JFIF SOS");
}

// Header corruptions, each made by changing bytes of a good 4:2:0 file.
struct HeaderCase {
  const char* what;
  uint8_t marker;  // segment to change
  // Counted with the marker and length included, so the payload starts at 4. In SOF0 the height is
  // at 5, the width at 7, the component count at 9, and the first component's id, sampling and
  // quant table at 10, 11 and 12; the second component's id follows at 13.
  size_t offset;   // from the segment's 0xFF
  // Written over the existing bytes, so the file keeps its size and the later segments stay where
  // they are.
  std::vector<uint8_t> bytes;
  const char* message;  // nullptr: refused without a message
};

// Googletest finds this overload by the argument's namespace and prints the case by its
// description, where it would otherwise dump the struct's raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class JpgHeader : public Jpg, public ::testing::WithParamInterface<HeaderCase> {};

// The base file has to contain each marker named in the table, or the search fails before anything
// is decoded. The limits behind some cases: two counts of 255 make 510 codes, over 256; twelve
// codes of length 2 do not fit, since two bits give 4; three components sampled 2 x 2 need 12
// blocks, over 10.
TEST_P(JpgHeader, IsRefusedCleanly) {
  const HeaderCase& c = GetParam();
  Bytes b = readFile(fixturePath("s420_edge_rst4.jpg"));
  const size_t at = findSegment(b, c.marker);
  ASSERT_NE(at, std::string::npos);
  std::memcpy(b.data() + at + c.offset, c.bytes.data(), c.bytes.size());
  const Decoded d = decodeAlloc(b);
  EXPECT_EQ(d.result, 0);
  if (c.message) {
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], c.message);
  } else {
    EXPECT_TRUE(g_messages.empty());
  }
}

// Segment layouts: FF xx, length (2), payload. SOF0 payload: precision,
// height (2), width (2), count, then id, HV, quant per component. SOS payload:
// count, then id, tables per component, then 3 bytes. DHT payload: class/id,
// 16 counts, values.
const HeaderCase kHeaderCases[] = {
    {"APP0 not JFIF", 0xE0, 4, {'E', 'x', 'i', 'f'}, "Could not find \"JFIF\" marker in JFIF M_APP0"},
    {"JFIF version 2", 0xE0, 9, {2}, "Got invalid version number in JFIF M_APP0"},
    {"quant table id 4", 0xDB, 4, {0x04}, "Got invalid Quantization Table count in JFIF M_DQT"},
    {"huffman id 4", 0xC4, 4, {0x04}, "Got bad Huffman Table index in JFIF DHT segment"},
    {"huffman class 2", 0xC4, 4, {0x20}, "Got bad Huffman Table index in JFIF DHT segment"},
    {"more than 256 codes", 0xC4, 5, {255, 255}, "Got invalid Huffman Table bit count in JFIF M_DHT"},
    {"codes overflow their length", 0xC4, 5, {0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Got invalid Huffman Table bit count in JFIF M_DHT"},
    {"zero height", 0xC0, 5, {0, 0}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"zero width", 0xC0, 7, {0, 0}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"zero components", 0xC0, 9, {0}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"five components", 0xC0, 9, {5}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"too big a picture", 0xC0, 5, {0xFF, 0xFF, 0xFF, 0xFF}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"duplicate component id", 0xC0, 13, {1}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"quant id above 3", 0xC0, 12, {4}, "Invalid or insufficient information in JFIF M_SOF0"},
    {"sampling factor 0", 0xC0, 11, {0x20}, "Got invalid H/V Sample Factor in JFIF M_SOF0"},
    {"sampling factor 5", 0xC0, 11, {0x52}, "Got invalid H/V Sample Factor in JFIF M_SOF0"},
    {"more than 10 blocks", 0xC0, 11, {0x22, 0, 2, 0x22, 1, 3, 0x22}, "Got invalid H/V Sample Factor in JFIF M_SOF0"},
    {"fractional chroma", 0xC0, 11, {0x32, 0, 2, 0x22}, "Got invalid H/V Sample Factor in JFIF M_SOF0"},
    {"DRI length 5", 0xDD, 3, {5}, "Got bad M_DRI length in JFIF header"},
    {"scan of one component", 0xDA, 4, {1}, "Got out-of-order AC/DC Table Number in JFIF SOS"},
    {"scan count 5", 0xDA, 4, {5}, "Got invalid scan component count in JFIF M_SOS"},
    {"scan out of order", 0xDA, 5, {2}, "Got out-of-order AC/DC Table Number in JFIF SOS"},
    {"scan table id 4", 0xDA, 6, {0x40}, "Got out-of-order AC/DC Table Number in JFIF SOS"},
    {"undefined table", 0xDA, 6, {0x02}, "Got out-of-order AC/DC Table Number in JFIF SOS"},
    {"segment length 1", 0xDB, 3, {1}, nullptr},
    {"segment length 0", 0xC4, 2, {0, 0}, nullptr},
    {"segment past the end", 0xC0, 2, {0xFF, 0xF0}, nullptr},
};

// Test names may hold letters, digits and underscores, so other characters are replaced: "APP0 not
// JFIF" becomes APP0_not_JFIF. Two descriptions must not become equal by this, since the names
// have to be unique.
INSTANTIATE_TEST_SUITE_P(Headers, JpgHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) {
                           std::string s = i.param.what;
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

// ---------------------------------------------------------------- restarts and ends

TEST_F(Jpg, RestartMarkersNeedTheirInterval) {
  const Bytes b = readFile(fixturePath("s420_edge_rst4.jpg"));
  const size_t dri = findSegment(b, 0xDD);
  ASSERT_NE(dri, std::string::npos);

  // Without DRI the first RST is a stray marker.
  Bytes noDri(b.begin(), b.begin() + long(dri));
  // The DRI segment is 6 bytes long: marker, length and a two-byte interval. Leaving out exactly
  // these keeps the segment chain whole.
  noDri.insert(noDri.end(), b.begin() + long(dri) + 6, b.end());
  EXPECT_EQ(decodeAlloc(noDri).result, 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Got M_RST in non-DRI image?");

  // A longer interval than the file was made with meets RST0 early.
  g_messages.clear();
  Bytes longer = b;
  // Offset 5 is the low byte of the interval. The data still carries its markers at the old
  // spacing, so RST0 arrives while the decoder is counting down.
  longer[dri + 5] = 8;
  EXPECT_EQ(decodeAlloc(longer).result, 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Got M_RST with MCUs left");

  // A marker other than RST or EOI inside the data.
  g_messages.clear();
  Bytes other = b;
  const size_t sos = findSegment(b, 0xDA);
  // The search for FF D0 can be a plain byte search: in entropy-coded data a real 0xFF is followed
  // by a stuffed 0x00, so the pair can only be a marker. The loop has no end test and relies on
  // the file having an RST0.
  size_t rst = sos + 2;
  while (!(other[rst] == 0xFF && other[rst + 1] == 0xD0)) ++rst;
  // 0xC4 marks a Huffman table, which is legal between segments but not within the coded data.
  other[rst + 1] = 0xC4;
  EXPECT_EQ(decodeAlloc(other).result, 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Unhandled marker in JPG data stream");
}

TEST_F(Jpg, EndOfImageBeforeAnyScanIsAFailure) {
  const Bytes b = readFile(fixturePath("s444_grad.jpg"));
  const size_t sos = findSegment(b, 0xDA);
  // Keeps the tables and the frame header, so the sizes are known; what is lacking is a scan, and
  // the reported width must still be 0.
  Bytes headerOnly(b.begin(), b.begin() + long(sos));
  headerOnly.push_back(0xFF);
  headerOnly.push_back(0xD9);
  const Decoded d = decodeAlloc(headerOnly);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.width, 0);
}

TEST_F(Jpg, TruncatedDataFailsQuietlyAndEarlyEndKeepsTheTop) {
  const Bytes b = readFile(fixturePath("s420_mixed_opt.jpg"));
  const Picture ref = readPnm(readFile(fixturePath("s420_mixed_opt.pnm")));
  // Half way between the scan header and the end of the file, which lies inside the coded data.
  const size_t cut = findSegment(b, 0xDA) + (b.size() - findSegment(b, 0xDA)) / 2;

  Bytes truncated(b.begin(), b.begin() + long(cut));
  // Running out of bytes is a failure, while the same bytes closed with an end-of-image marker
  // count as a picture below. The two checks together pin down that difference.
  EXPECT_EQ(decodeAlloc(truncated).result, 0);
  EXPECT_TRUE(g_messages.empty());

  // EOI inside the data ends the picture there: the rows decoded before the
  // cut are right (the last MCU row may be partial; compare the first one).
  truncated.push_back(0xFF);
  truncated.push_back(0xD9);
  const Decoded d = decodeAlloc(truncated);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.width, ref.width);
  // With 2 x 2 luma sampling an MCU is 16 rows high, so width * 16 pixels are the first MCU row.
  for (int i = 0; i < ref.width * 16; ++i) ASSERT_EQ(d.pixels[size_t(i)], ref.pixels[size_t(i)]);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(Jpg, CallerBufferOfAnotherSizeIsRefused) {
  const Bytes b = readFile(fixturePath("s444_grad.jpg"));  // 37 × 29
  std::vector<uint32_t> buf(40 * 29, 0x12345678);
  uint32_t* px = buf.data();
  // The height agrees and the width does not, so one differing side is enough for the refusal. The
  // caller's width and the buffer must come through unchanged, which means the check comes before
  // any pixel is written.
  int32_t w = 40, h = 29;
  EXPECT_EQ(jpg_JPGToRGB(b.data(), int32_t(b.size()), &w, &h, &px, 0), 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Invalid or insufficient information in JFIF M_SOF0");
  EXPECT_EQ(w, 40);
  EXPECT_EQ(buf[0], 0x12345678u);
}

// ---------------------------------------------------------------- hand-made streams

// A greyscale 8 × 8 baseline file with one-code DC table {cat 0} and an AC
// table of codes 00 = (run 15, size 1), 01 = end of block, all quant 1.
Bytes tinyGrey(const Bytes& scan) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // The lengths include their own two bytes: 67 is 2 + 1 table id + 64 entries. The same sum gives
  // 20 for the DC table (2 + 1 + 16 counts + 1 value) and 21 for the AC table, which has two
  // values. A change to a table has to change its length as well.
  b.insert(b.end(), {0xFF, 0xDB, 0, 67, 0x00});
  b.insert(b.end(), 64, 1);
  b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  b.insert(b.end(), {0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // No code of length 1 and two of length 2, so the codes are 00 for 0xF1 and 01 for 0x00.
  b.insert(b.end(), {0xFF, 0xC4, 0, 21, 0x10, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF1, 0x00});
  b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
  b.insert(b.end(), scan.begin(), scan.end());
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// Each (15,1) skips fifteen zeros and then sets one coefficient, so three of them write indices
// 16, 32 and 48. The last index of a block is 63. In the bit strings 001 is the code 00 followed
// by the value bit 1, which stands for +1.
TEST_F(Jpg, CoefficientRunsPastTheBlockAreRefused) {
  // DC 0, then (15,1) +1 three times reaches index 49: an end of block is fine.
  // bits 0 001 001 001 01 -> 0001 0010 0101 1111 (padded with ones)
  EXPECT_EQ(decodeAlloc(tinyGrey({0x12, 0x5F})).result, 1);
  // A fourth (15,1) would put a coefficient at index 65.
  // bits 0 001 001 001 001 -> 0001 0010 0100 1111
  EXPECT_EQ(decodeAlloc(tinyGrey({0x12, 0x4F})).result, 0);
  // An all-ones prefix is no code of the DC table.
  EXPECT_EQ(decodeAlloc(tinyGrey({0xFE, 0x00})).result, 0);
  EXPECT_TRUE(g_messages.empty());
}

// ---------------------------------------------------------------- arguments

TEST_F(Jpg, NullArgumentsAreRefusedWithTheirMessages) {
  const Bytes b = readFile(fixturePath("s444_grad.jpg"));
  const uint8_t* p = b.data();
  const int32_t n = int32_t(b.size());
  int32_t w = 0, h = 0;
  uint32_t* px = nullptr;
  struct Case {
    int result;
    const char* message;
  };
  // The calls run while the array is being filled. A braced list is evaluated from left to right,
  // so message i belongs to case i; reordering rows is fine, but a call that adds no message would
  // shift the ones after it. A null address of the pointer and a null buffer with the last
  // argument 0 share one text.
  const Case cases[] = {
      {jpg_JPGToRGB(nullptr, n, &w, &h, &px, 1), "Cannot pass NULL source buffer to jpg_JPGToRGB"},
      {jpg_JPGToRGB(p, 0, &w, &h, &px, 1), "Cannot pass <= 0 source buflen to jpg_JPGToRGB"},
      {jpg_JPGToRGB(p, n, nullptr, &h, &px, 1), "Cannot pass NULL source width  to jpg_JPGToRGB"},
      {jpg_JPGToRGB(p, n, &w, nullptr, &px, 1), "Cannot pass NULL source height to jpg_JPGToRGB"},
      {jpg_JPGToRGB(p, n, &w, &h, nullptr, 1), "Cannot pass NULL dest   buffer to jpg_JPGToRGB"},
      {jpg_JPGToRGB(p, n, &w, &h, &px, 0), "Cannot pass NULL dest   buffer to jpg_JPGToRGB"},
      {jpg_GetDimensions(nullptr, n, &w, &h), "Cannot pass NULL source buffer to jpg_GetDimensions"},
      {jpg_GetDimensions(p, -1, &w, &h), "Cannot pass <= 0 source buflen to jpg_GetDimensions"},
      {jpg_GetDimensions(p, n, nullptr, &h), "Cannot pass NULL source width  to jpg_GetDimensions"},
      {jpg_GetDimensions(p, n, &w, nullptr), "Cannot pass NULL source height to jpg_GetDimensions"},
  };
  ASSERT_EQ(g_messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, 0);
    EXPECT_EQ(g_messages[i], cases[i].message);
  }
}

TEST_F(Jpg, DimensionsNeedJfifBeforeTheFrame) {
  const Bytes b = readFile(fixturePath("s420_noise.jpg"));  // 33 × 35
  int32_t w = 0, h = 0;
  ASSERT_EQ(jpg_GetDimensions(b.data(), int32_t(b.size()), &w, &h), 1);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 35);

  Bytes exif = b;
  // Offset 4 is the start of the APP0 payload, where the identifier stands. The sizes read just
  // before must be reset to 0.
  std::memcpy(exif.data() + findSegment(b, 0xE0) + 4, "Exif", 4);
  EXPECT_EQ(jpg_GetDimensions(exif.data(), int32_t(exif.size()), &w, &h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // A frame before the JFIF segment is passed over; the one after it counts.
  const size_t sof = findSegment(b, 0xC0);
  const size_t sofLen = 2 + size_t(b[sof + 2] << 8 | b[sof + 3]);
  // The two bytes of the start-of-image marker stay in front; the altered frame goes between them
  // and the APP0 segment.
  Bytes early(b.begin(), b.begin() + 2);
  Bytes small(b.begin() + long(sof), b.begin() + long(sof + sofLen));
  small[6] = 5;  // width 5
  early.insert(early.end(), small.begin(), small.end());
  early.insert(early.end(), b.begin() + 2, b.end());
  ASSERT_EQ(jpg_GetDimensions(early.data(), int32_t(early.size()), &w, &h), 1);
  EXPECT_EQ(w, 33);

  // Cut inside the frame header.
  EXPECT_EQ(jpg_GetDimensions(b.data(), int32_t(sof + 6), &w, &h), 0);
  EXPECT_TRUE(g_messages.empty());
}

// ---------------------------------------------------------------- IDCT

// The integer IDCT stays within one step of the exact transform on blocks of
// the size real pictures carry.
TEST(JpgIdct, FollowsTheExactTransform) {
  uint32_t seed = 99;
  for (int trial = 0; trial < 200; ++trial) {
    int32_t coef[64];
    for (int i = 0; i < 64; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The first coefficient spans -1024..1024. The others shrink with every two rows of the
      // block: 256, 128, 64, then 32, much as high frequencies do in pictures.
      const int range = i == 0 ? 1024 : 256 >> (i / 16);
      // The modulus is 2 * range + 1, so both ends of -range..range can occur.
      coef[i] = int32_t(seed >> 8) % (2 * range + 1) - range;
    }
    uint8_t out[64];
    jpg_IdctBlock(coef, out, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double s = 0;
        for (int v = 0; v < 8; ++v) {
          for (int u = 0; u < 8; ++u) {
            const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
            // Coefficients are addressed row by row as v * 8 + u, so jpg_IdctBlock takes them
            // already out of zigzag order.
            s += cu * cv * coef[v * 8 + u] * std::cos((2 * x + 1) * u * kPi / 16) *
                 std::cos((2 * y + 1) * v * kPi / 16);
          }
        }
        // The 128 undoes the level shift of the format. For a block with just coef[0] = 80, s is
        // 80 * 0.5 = 40, so each sample is 40 / 4 + 128 = 138.
        const double want = std::min(255.0, std::max(0.0, s / 4 + 128));
        ASSERT_NEAR(out[y * 8 + x], want, 1.0) << trial << " (" << x << "," << y << ")";
      }
    }
  }
  // Garbage coefficients are safe and still give samples.
  int32_t huge[64];
  // These values lie just inside int32_t, so the sum of two of one sign no longer fits 32 bits.
  // The samples are not checked; the call has to return.
  for (int i = 0; i < 64; ++i) huge[i] = (i & 1) ? 2147000000 : -2147000000;
  uint8_t out[64];
  jpg_IdctBlock(huge, out, 8);
}

}  // namespace
