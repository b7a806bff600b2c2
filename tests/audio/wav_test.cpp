// The WAV chunk walk, PCM conversion to samples, and the kit's WAV writer.
#include "audio/wav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/kit/wav.h"
#include "tests/common/test_dir.h"

namespace {

namespace fs = std::filesystem;

// A build that fails is reported with the kit's own error text, and the test goes on with whatever
// the vector holds.
std::vector<uint8_t> Build16(const std::vector<int16_t>& s, int channels = 1, int rate = 22050) {
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(kit_WavBuild16(s, channels, rate, &out, &err)) << err;
  return out;
}

std::vector<uint8_t> Build8(const std::vector<uint8_t>& s, int channels = 1, int rate = 22050) {
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(kit_WavBuild8(s, channels, rate, &out, &err)) << err;
  return out;
}

// Writes the value low byte first, as RIFF stores its sizes. The four bytes must already exist.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Inserts a chunk before the data chunk (at 36) and fixes the RIFF size.
std::vector<uint8_t> WithChunkBeforeData(std::vector<uint8_t> f, const char* id, size_t size) {
  std::vector<uint8_t> c(id, id + 4);
  // The size field is filled with 'z' here too and then overwritten below. No padding byte is
  // added, so callers should pass an even size.
  c.resize(8 + size, 'z');
  for (int i = 0; i < 4; ++i) c[4 + i] = uint8_t(size >> (8 * i));
  // 36 is the 12-byte RIFF header plus the format chunk with its 8-byte header and 16 bytes of
  // content. Data then starts at 36 + 8 + size.
  f.insert(f.begin() + 36, c.begin(), c.end());
  Put32(f, 4, uint32_t(f.size() - 8));
  return f;
}

TEST(WavChunks, FindsChunksByIdOrItsLowerCase) {
  auto f = Build16({1, 2, 3});
  // The kit writes the id as "data", so this hit depends on the lower-case match. The pointer
  // returned is to the chunk's header, not to its contents.
  const uint8_t* d = wav_FindChunk(f.data(), f.size(), "DATA", 8);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d - f.data(), 36);
  EXPECT_EQ(wav_FindChunk(f.data(), f.size(), "fmt ", 8) - f.data(), 12);
  EXPECT_EQ(wav_FindChunk(f.data(), f.size(), "LIST", 8), nullptr);
  // Only the first n chunks are looked at.
  EXPECT_EQ(wav_FindChunk(f.data(), f.size(), "DATA", 1), nullptr);
  // Not a RIFF/WAVE file.
  auto g = f;
  g[0] = 'X';
  EXPECT_EQ(wav_FindChunk(g.data(), g.size(), "DATA", 8), nullptr);
  // The RIFF header takes 12 bytes, so 11 must be refused before any chunk is read.
  EXPECT_EQ(wav_FindChunk(f.data(), 11, "fmt ", 8), nullptr);
}

TEST(WavChunks, WalkStopsAtAChunkThatLeavesTheFile) {
  auto f = Build16({1, 2, 3});
  // In 32-bit arithmetic 20 + 0xFFFFFFF0 wraps to 4, which would send a careless walk back to the
  // start of the file. The format chunk itself is refused too, since its contents don't fit.
  Put32(f, 16, 0xFFFFFFF0u);  // the format chunk claims 4 GB
  EXPECT_EQ(wav_FindChunk(f.data(), f.size(), "DATA", 8), nullptr);
  WavFormat fmt;
  EXPECT_EQ(wav_ReadFormat(f.data(), f.size(), &fmt), WAV_NO_FORMAT);
}

// Samples are scaled so that the peak becomes 127 and are then moved up by 128. With a peak of
// 2000, -2000 gives -127 + 128 = 1, and 500 gives 31.75, which rounds to 32.
TEST(WavPcm, SixteenBitSamplesAreNormalisedToTheirPeak) {
  auto f = Build16({0, 1000, -2000, 500, 2000});
  size_t size = 0;
  SampHeader* s = wav_ConvertPcm(f.data(), f.size(), &size, nullptr);
  ASSERT_EQ(s, reinterpret_cast<SampHeader*>(f.data()));  // in place
  // The result is a 16-byte header and one byte per sample, smaller than the WAV it overwrites.
  EXPECT_EQ(size, 16u + 5);
  EXPECT_EQ(samp_Count(s), 5u);
  EXPECT_EQ(samp_Step(s), 16u << 24);
  const uint8_t* d = samp_Data(s);
  EXPECT_EQ(d[0], 128);
  EXPECT_EQ(d[1], 128 + 63);  // half the peak: 63.5 rounds down
  EXPECT_EQ(d[2], 1);    // the loudest reaches 1 ...
  EXPECT_EQ(d[3], 128 + 32);
  EXPECT_EQ(d[4], 255);  // ... or 255
}

// The peak is 0, so there is nothing to scale by. The conversion must not divide by it, and each
// sample has to come out at the middle, 128.
TEST(WavPcm, SilentSixteenBitRecordingStaysSilent) {
  auto f = Build16(std::vector<int16_t>(300, 0));
  SampHeader* s = wav_ConvertPcm(f.data(), f.size(), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(samp_Count(s), 300u);
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(samp_Data(s)[i], 128);
}

// The step keeps the number of sixteenths in its top byte, so 16u << 24 is the normal speed of
// 22050 Hz.
struct RateCase {
  int rate;
  uint32_t step;
};

TEST(WavPcm, StepIsTheRateInSixteenthsOf22050) {
  // The fraction is dropped: 16000 * 16 / 22050 = 11.6 gives 11. For 1000 Hz the result would be
  // 0, and a voice with step 0 would never move on, so it is raised to 1.
  const RateCase cases[] = {{22050, 16u << 24}, {11025, 8u << 24}, {8000, 5u << 24},
                            {44100, 32u << 24}, {16000, 11u << 24}, {1000, 1u << 24}};
  for (const auto& c : cases) {
    auto f = Build8({128, 129}, 1, c.rate);
    SampHeader* s = wav_ConvertPcm(f.data(), f.size(), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(samp_Step(s), c.step) << c.rate;
  }
}

// The left and right bytes stay interleaved and are not averaged, so three stereo frames count as
// six samples.
TEST(WavPcm, StereoEightBitBecomesAMonoSampleOfTwiceTheLength) {
  auto f = Build8({10, 20, 30, 40, 50, 60}, 2);
  SampHeader* s = wav_ConvertPcm(f.data(), f.size(), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(samp_Count(s), 6u);
  EXPECT_EQ(std::vector<uint8_t>(samp_Data(s), samp_Data(s) + 6),
            (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
}

TEST(WavPcm, DataAfterOtherChunksIsFound) {
  // The extra chunk moves the data header from 36 to 70, so a converter that relied on the fixed
  // 44-byte layout would read the filler.
  auto f = WithChunkBeforeData(Build8({1, 2, 3, 4}), "LIST", 26);
  SampHeader* s = wav_ConvertPcm(f.data(), f.size(), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(samp_Count(s), 4u);
  EXPECT_EQ(samp_Data(s)[3], 4);
}

TEST(WavPcm, MalformedOrUnplayableFilesAreLeftAlone) {
  auto good = Build16({100, -100, 50, 7});
  // Each case changes one thing in a good file. The first three write back the 'R' that is already
  // there, so only their size matters. With 30 bytes the format chunk, which ends at 36, is cut
  // off.
  struct Case {
    const char* what;
    size_t size;  // the block size handed over
    size_t at;
    uint8_t value;
    WavStatus status;
  } cases[] = {
      {"shorter than the header", 30, 0, 'R', WAV_NO_FORMAT},
      {"only the RIFF header", 12, 0, 'R', WAV_NO_FORMAT},
      {"nothing", 0, 0, 'R', WAV_NOT_RIFF},
      {"24-bit", good.size(), 34, 24, WAV_UNSUPPORTED},
      {"not PCM", good.size(), 20, 3, WAV_UNSUPPORTED},
      {"no data chunk", good.size(), 36, 'x', WAV_NO_DATA},
      {"zero rate", good.size(), 24, 0, WAV_BAD_FORMAT},
  };
  for (const auto& c : cases) {
    auto f = good;
    f[c.at] = c.value;
    // The rate takes four bytes, and all of them must be 0 for the rate to be 0.
    if (c.at == 24) f[25] = f[26] = f[27] = 0;
    // The block ends exactly at the size handed over, so nothing valid lies behind it.
    std::vector<uint8_t> block(f.begin(), f.begin() + long(c.size));
    auto before = block;
    WavStatus st = WAV_OK;
    EXPECT_EQ(wav_ConvertPcm(block.data(), block.size(), nullptr, &st), nullptr) << c.what;
    EXPECT_EQ(st, c.status) << c.what;
    // Conversion is done in place, so each check has to come before the first write. A refused
    // file must keep its bytes.
    EXPECT_EQ(block, before) << c.what;
  }
}

TEST(WavPcm, DataChunkCutShortConvertsWhatIsThere) {
  auto f = Build16({1000, 2000, 3000, 4000});
  // The data chunk still claims 8 bytes but only 5 are left. They hold two whole samples, and the
  // odd byte is dropped.
  f.resize(f.size() - 3);  // the last sample and a half are gone
  SampHeader* s = wav_ConvertPcm(f.data(), f.size(), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(samp_Count(s), 2u);
}

TEST(KitWav, RefusesWhatAWavCannotHold) {
  std::vector<uint8_t> out;
  std::string err;
  // Three values can't be split into pairs for two channels.
  EXPECT_FALSE(kit_WavBuild16({1, 2, 3}, 2, 22050, &out, &err));  // half a frame
  EXPECT_FALSE(kit_WavBuild16({1, 2}, 3, 22050, &out, &err));
  EXPECT_FALSE(kit_WavBuild8({1, 2}, 1, 0, &out, &err));
  EXPECT_FALSE(err.empty());
}

// sox reads what the kit writes: the same samples come back.
TEST(KitWav, SoxReadsTheKitsFiles) {
  if (access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "/usr/bin/sox not installed";
  TestDir tmp("br2_kitwav_");
  ASSERT_TRUE(tmp.ok());
  const fs::path dir = tmp.path();
  struct Case {
    int bits, channels, rate;
  } cases[] = {{16, 1, 22050}, {16, 2, 44100}, {8, 1, 11025}, {8, 2, 8000}};
  for (const auto& c : cases) {
    auto tone = kit_WavTone(440, 50, c.rate, 20000);
    if (c.channels == 2) {
      std::vector<int16_t> st;
      for (int16_t s : tone) {
        st.push_back(s);
        // The right channel is the left one inverted and halved, so swapped or merged channels
        // would show in the comparison.
        st.push_back(int16_t(-s / 2));
      }
      tone = st;
    }
    std::vector<uint8_t> file;
    std::vector<uint8_t> expect;
    if (c.bits == 16) {
      ASSERT_TRUE(kit_WavBuild16(tone, c.channels, c.rate, &file, nullptr));
      // Behind the 44-byte header lie the raw samples, which sox should return unchanged.
      expect.assign(file.begin() + 44, file.end());
    } else {
      std::vector<uint8_t> b;
      // The 8-bit samples come from the game's own conversion, so the expected bytes are unsigned
      // with their middle at 128, as sox is told to write them.
      for (int16_t s : tone) b.push_back(wav_To8(s));
      ASSERT_TRUE(kit_WavBuild8(b, c.channels, c.rate, &file, nullptr));
      expect = b;
    }
    fs::path wav = dir / "t.wav", raw = dir / "t.raw";
    ASSERT_TRUE(kit_WavWrite(wav.string(), file, nullptr));
    std::string cmd = "/usr/bin/sox '" + wav.string() + "' -t raw -e " +
                      (c.bits == 16 ? "signed -b 16 '" : "unsigned -b 8 '") + raw.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The raw output has no header, so a wrong rate would go unnoticed there. It is asked for
    // separately.
    std::string info = "/usr/bin/sox --i -r '" + wav.string() + "' > '" + (dir / "rate").string() + "'";
    ASSERT_EQ(std::system(info.c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expect) << c.bits << " bits, " << c.channels << " channels";
    std::ifstream r(dir / "rate");
    int rate = 0;
    r >> rate;
    EXPECT_EQ(rate, c.rate);
  }
}

}  // namespace
