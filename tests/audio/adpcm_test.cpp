// Our MS ADPCM decoder against sox: the committed decodings in
// tests/audio/fixtures (made by make.sh there), and sox itself when present.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "tests/common/test_dir.h"

namespace {

namespace fs = std::filesystem;

// Base names: the tests below add .wav, .s16 and .u8, so a new entry needs all three files.
const char* const kFixtures[] = {"mono22k",   "stereo11k", "noise8k", "square", "cutmono",
                                 "cuthead",   "wrapdelta", "spb1000", "cutstereo"};

fs::path Fixture(const std::string& name) {
  return fs::path(BR2_SOURCE_DIR) / "tests/audio/fixtures" / name;
}

// Joins byte pairs low byte first, so FF FF becomes -1; an odd last byte is dropped by the halved
// size.
std::vector<int16_t> AsS16(const std::vector<uint8_t>& b) {
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(b[2 * i] | b[2 * i + 1] << 8);
  return s;
}

// Sizes the output from the parsed format before decoding, then checks that the decoder reports
// exactly that many samples. The checks are EXPECT because gtest's ASSERT macros need a function
// returning void.
std::vector<int16_t> Decode16(const std::vector<uint8_t>& file) {
  WavFormat fmt;
  EXPECT_EQ(wav_ReadFormat(file.data(), file.size(), &fmt), WAV_OK);
  std::vector<int16_t> out(wav_AdpcmSampleCount(fmt));
  size_t n = 0;
  EXPECT_EQ(wav_AdpcmDecode16(file.data(), fmt, out.data(), &n), WAV_OK);
  EXPECT_EQ(n, out.size());
  return out;
}

// The decoder takes its sample memory through this callback, which is why the tests release it
// with std::free.
void* TestAlloc(size_t bytes, const char*) { return std::malloc(bytes); }

TEST(Adpcm, SixteenBitStageEqualsTheCommittedSoxDecodings) {
  for (const char* name : kFixtures) {
    auto file = test_ReadBytes(Fixture(std::string(name) + ".wav"));
    auto expect = AsS16(test_ReadBytes(Fixture(std::string(name) + ".s16")));
    ASSERT_FALSE(file.empty()) << name;
    EXPECT_EQ(Decode16(file), expect) << name;
  }
}

TEST(Adpcm, SixteenBitStageEqualsSoxRunNow) {
  if (access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "/usr/bin/sox not installed";
  TestDir dir("br2_adpcm_");
  ASSERT_TRUE(dir.ok());
  for (const char* name : kFixtures) {
    fs::path out = dir.path() / (std::string(name) + ".s16");
    // Asks for headerless signed 16-bit output, the layout AsS16 reads; the quotes keep paths with
    // spaces whole.
    std::string cmd = "/usr/bin/sox '" + Fixture(std::string(name) + ".wav").string() +
                      "' -t raw -e signed -b 16 '" + out.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(Decode16(test_ReadBytes(Fixture(std::string(name) + ".wav"))), AsS16(test_ReadBytes(out))) << name;
  }
}

TEST(Adpcm, EightBitSampleIsWithinOneStepOfSoxWithoutDither) {
  for (const char* name : kFixtures) {
    auto file = test_ReadBytes(Fixture(std::string(name) + ".wav"));
    auto expect = test_ReadBytes(Fixture(std::string(name) + ".u8"));
    size_t size = 0;
    WavStatus st;
    SampHeader* s = wav_DecodeAdpcm(file.data(), file.size(), TestAlloc, &size, &st);
    ASSERT_NE(s, nullptr) << name << " status " << st;
    // Must stop here on a mismatch, since the loop below indexes both buffers up to expect.size().
    ASSERT_EQ(samp_Count(s), expect.size()) << name;
    EXPECT_EQ(size, SAMP_HEADER_SIZE + expect.size());
    int worst = 0;
    for (size_t i = 0; i < expect.size(); ++i) {
      int d = std::abs(int(samp_Data(s)[i]) - int(expect[i]));
      if (d > worst) worst = d;
    }
    EXPECT_LE(worst, 1) << name;
    std::free(s);
  }
}

TEST(Adpcm, MonoFileBecomesASampleAtItsRate) {
  auto file = test_ReadBytes(Fixture("mono22k.wav"));
  SampHeader* s = wav_DecodeAdpcm(file.data(), file.size(), TestAlloc, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(samp_IsSamp(s, 16));
  EXPECT_EQ(samp_Step(s), 16u << 24);
  EXPECT_EQ(samp_Shift(s), 0);
  EXPECT_EQ(s->head[13], 1);  // version
  EXPECT_EQ(samp_Count(s), 7084u);  // seven blocks of 1012, one byte each
  std::free(s);

  file = test_ReadBytes(Fixture("stereo11k.wav"));
  s = wav_DecodeAdpcm(file.data(), file.size(), TestAlloc, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  // Half the mono file's step: it follows the frame rate and is not doubled for the second
  // channel.
  EXPECT_EQ(samp_Step(s), 8u << 24);
  EXPECT_EQ(samp_Count(s), 5000u);  // 2500 frames, channels interleaved
  std::free(s);
}

// Byte offsets in the sox-made mono file: the format chunk's data starts at
// 20, the data chunk's header at 0x52 (after a 12-byte "fact" chunk).
constexpr size_t kFmt = 20;
// 20 + 50 bytes of format data + the 12-byte fact chunk = 0x52; the 8-byte data chunk header then
// leads to the first block at 0x5A.
constexpr size_t kData = 0x5A;

// One corruption: bytes overwrites a good file from offset on, and the decoder must then report
// status.
struct BadCase {
  const char* what;
  size_t offset;
  std::vector<uint8_t> bytes;
  WavStatus status;
};

TEST(Adpcm, FilesThatCannotBeDecodedGiveNoSample) {
  // Several values sit just past a limit. The file has seven coefficient pairs, so predictor 7 is
  // the first invalid one; nine pairs need 22 + 36 = 58 bytes of a 50-byte format chunk; 0x3F5 is
  // 1013 samples where a 512-byte block holds 1012; a 6-byte block cannot hold the 7-byte mono
  // header.
  const BadCase cases[] = {
      {"predictor past the coefficients", kData + 512, {7}, WAV_BAD_FORMAT},
      {"no coefficients", kFmt + 20, {0, 0}, WAV_BAD_FORMAT},
      {"coefficients past the format chunk", kFmt + 20, {9, 0}, WAV_BAD_FORMAT},
      {"format chunk past the file", 16, {0xFF, 0xFF, 0, 0}, WAV_NO_FORMAT},
      {"format chunk too short for its table", 16, {20, 0, 0, 0}, WAV_BAD_FORMAT},
      {"no channels", kFmt + 2, {0, 0}, WAV_BAD_FORMAT},
      {"8-bit ADPCM", kFmt + 14, {8, 0}, WAV_UNSUPPORTED},
      {"more samples per block than it holds", kFmt + 18, {0xF5, 3}, WAV_BAD_FORMAT},
      {"block smaller than its header", kFmt + 12, {6, 0}, WAV_BAD_FORMAT},
      {"no samples per block", kFmt + 18, {0, 0}, WAV_EMPTY},
      {"no data chunk", kData - 8, {'x', 'y', 'z', 'w'}, WAV_NO_DATA},
      {"not WAVE", 8, {'A', 'V', 'I', ' '}, WAV_NOT_RIFF},
  };
  const auto good = test_ReadBytes(Fixture("mono22k.wav"));
  for (const auto& c : cases) {
    auto file = good;
    for (size_t i = 0; i < c.bytes.size(); ++i) file[c.offset + i] = c.bytes[i];
    WavStatus st = WAV_OK;
    SampHeader* s = wav_DecodeAdpcm(file.data(), file.size(), TestAlloc, nullptr, &st);
    EXPECT_EQ(s, nullptr) << c.what;
    EXPECT_EQ(st, c.status) << c.what;
    // Null in the expected case, which free accepts; a sample returned by mistake is still
    // released.
    std::free(s);
  }
}

TEST(Adpcm, DataChunkLongerThanTheFilePlaysWhatTheFileHolds) {
  auto file = test_ReadBytes(Fixture("mono22k.wav"));
  file.resize(kData + 512 + 100);  // the size field still says 3584
  SampHeader* s = wav_DecodeAdpcm(file.data(), file.size(), TestAlloc, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  // One whole block, then a cut one of 100 bytes: its 7-byte header carries two samples and each
  // later byte two more, so 1012 + 186 + 2 = 1200.
  EXPECT_EQ(samp_Count(s), 1012u + (100 - 7) * 2 + 2);
  std::free(s);
}

TEST(Adpcm, EveryTruncationOfAFileIsSafe) {
  // Under the sanitizers: no cut of the file reads outside it.
  const auto good = test_ReadBytes(Fixture("stereo11k.wav"));
  // Each cut is a vector of its own with n bytes, so a sanitizer can see a read past its end; null
  // and a sample are both accepted.
  for (size_t n = 0; n <= 200; ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    SampHeader* s = wav_DecodeAdpcm(cut.data(), cut.size(), TestAlloc, nullptr, nullptr);
    std::free(s);
  }
}

}  // namespace
