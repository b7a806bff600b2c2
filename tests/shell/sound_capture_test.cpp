// The game's sound through the real program: the kit's sample data, the
// program headless with an input script, and its output captured as a 16-bit
// stereo WAV (BR2_AUDIO_CAPTURE). Each recording of the sample bank is a tone
// of its own frequency, so the capture shows which sound played when, how
// loud and on which side: tone levels are measured here (one frequency over
// a time window), channel levels by /usr/bin/sox. Damaged sound data in the
// data folder is refused with an error-log line while the mission runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/util.h"
#include "tests/common/test_dir.h"
#include "tools/kit/pwf.h"
#include "tools/kit/sample_sound.h"
#include "tools/kit/sample_sound_blast.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
constexpr double kTick = 1.0 / 62;  // one world tick, in seconds

// A captured stereo WAV: 16-bit PCM at 22050 Hz, read after its header checks.
struct Capture {
  std::vector<int16_t> left, right;
  bool ok() const { return !left.empty(); }
  double seconds() const { return double(left.size()) / kRate; }
};

Capture readWav(const fs::path& p) {
  const std::vector<uint8_t> b = test_ReadBytes(p);
  Capture c;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return c;
  bool format = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    const uint64_t size = rd_u32le(b.data() + at + 4);
    if (size > b.size() - at - 8) return Capture{};
    const uint8_t* d = b.data() + at + 8;
    if (id == "fmt " && size >= 16)
      format = rd_u16le(d) == 1 && rd_u16le(d + 2) == 2 && rd_u32le(d + 4) == uint32_t(kRate) && rd_u16le(d + 14) == 16;
    if (id == "data" && format) {
      for (uint64_t i = 0; i + 4 <= size; i += 4) {
        c.left.push_back(int16_t(rd_u16le(d + i)));
        c.right.push_back(int16_t(rd_u16le(d + i + 2)));
      }
      return c;
    }
    at += 8 + size + (size & 1);
  }
  return c;
}

// The amplitude of one frequency in a channel over [t0, t1) seconds (the
// single-bin Fourier sum, scaled so a full-scale sine reads 32767).
double tone(const std::vector<int16_t>& s, double hz, double t0, double t1) {
  const size_t a = size_t(std::max(0.0, t0) * kRate), b = std::min(s.size(), size_t(t1 * kRate));
  if (b <= a) return 0;
  double re = 0, im = 0;
  for (size_t i = a; i < b; ++i) {
    const double w = 2 * M_PI * hz * double(i - a) / kRate;
    re += s[i] * std::cos(w);
    im += s[i] * std::sin(w);
  }
  return 2 * std::hypot(re, im) / double(b - a);
}
double both(const Capture& c, double hz, double t0, double t1) {
  return tone(c.left, hz, t0, t1) + tone(c.right, hz, t0, t1);
}

// When a sound of that frequency starts within [t0, t1): a 22 ms window
// slides in 1 ms steps, and the onset is the first window reaching half the
// loudest one. Every onset measured so carries the same lag, so differences
// of onsets are exact to about a millisecond.
double onset(const Capture& c, double hz, double t0, double t1) {
  std::vector<double> level;
  for (double t = t0; t < t1; t += 0.001) level.push_back(both(c, hz, t, t + 0.022));
  if (level.empty()) return -1;
  const double peak = *std::max_element(level.begin(), level.end());
  for (size_t i = 0; i < level.size(); ++i)
    if (level[i] >= peak / 2) return t0 + 0.001 * double(i);
  return -1;
}

// sox's RMS level of one channel (1 left, 2 right) over [t0, t1), taken
// through a band-pass around the loop's 441 Hz.
double soxLoopLevel(const fs::path& wav, int channel, double t0, double t1) {
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd, "/usr/bin/sox '%s' -n trim %.3f =%.3f remix %d sinc 300-600 stat 2>&1",
                wav.c_str(), t0, t1, channel);
  FILE* p = popen(cmd, "r");
  if (!p) return -1;
  double rms = -1;
  char line[256];
  while (std::fgets(line, sizeof line, p)) std::sscanf(line, "RMS amplitude: %lf", &rms);
  pclose(p);
  return rms;
}

class SoundCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    const std::string kit = std::string(BR2_BINARY_DIR "/br2kit sample ") + tmp_.str() + " >/dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
  }
  void TearDown() override { tmp_.remove(); }

  // Runs a mission straight from start-up on a script (a file of
  // tests/shell/scripts/ or one written into the folder), capturing the
  // sound into capture.wav and the ticks into hash.txt; the exit status.
  int run(const char* mission, const std::string& script, const char* args = "") {
    const std::string cmd = "cd " + tmp_.str() + " && rm -f capture.wav hash.txt " + UTIL_ERRORLOG_NAME +
                            " && BR2_PLATFORM=headless BR2_MISSION=" + mission +
                            " BR2_AUDIO_CAPTURE=capture.wav BR2_HASH_LOG=hash.txt BR2_INPUT_SCRIPT=" + script +
                            " " BR2_BINARY_DIR "/br2 " + args + " 2>stderr.txt";
    return std::system(cmd.c_str());
  }
  static std::string script(const char* name) { return BR2_SOURCE_DIR "/tests/shell/scripts/" + std::string(name); }
  fs::path file(const char* name) const { return tmp_.path() / name; }
  int ticks() const {
    const std::string log = test_ReadFile(file("hash.txt"));
    return int(std::count(log.begin(), log.end(), '\n'));
  }
  TestDir tmp_{"br2_sound_capture_"};
};

// sound_walk.txt in the sample mission, window by window (seconds of the
// script's clock): facing east at the spawn [0.5, 1.9), facing the marker
// [2.7, 3.4), walking to it [3.7, 5.4), facing it nearer [5.8, 6.4), the
// marker on his right [7.6, 7.95), the two shots from 9.0 and 9.6.
TEST_F(SoundCapture, FootstepsShotsAndTheMarkerLoopFollowTheSoldier) {
  ASSERT_EQ(run("sample.bms", script("sound_walk.txt")), 0) << test_ReadFile(file("stderr.txt"));
  const Capture c = readWav(file("capture.wav"));
  ASSERT_TRUE(c.ok());
  ASSERT_GT(c.seconds(), 10.0);

  // His own footsteps while he walks, from where he stands (not off to a
  // side), and none while he stands.
  constexpr double kOtherFootHz = 180;  // the sample's footsteps alternate 150 and 180 Hz
  const double steps = both(c, KIT_SAMPLE_STEP_HZ, 3.7, 5.4) + both(c, kOtherFootHz, 3.7, 5.4);
  const double still = both(c, KIT_SAMPLE_STEP_HZ, 2.7, 3.4) + both(c, KIT_SAMPLE_STEP_HZ, 5.8, 6.4);
  EXPECT_GT(steps, 2000);
  EXPECT_GT(steps, 50 * still);
  const double stepL = tone(c.left, KIT_SAMPLE_STEP_HZ, 3.7, 5.4), stepR = tone(c.right, KIT_SAMPLE_STEP_HZ, 3.7, 5.4);
  EXPECT_NEAR(stepL / stepR, 1.0, 0.1) << stepL << " " << stepR;

  // The marker's loop at its frequency throughout; nearer it is louder.
  const double at = both(c, KIT_SAMPLE_LOOP_HZ, 2.7, 3.4), nearer = both(c, KIT_SAMPLE_LOOP_HZ, 5.8, 6.4);
  EXPECT_GT(at, 500);
  EXPECT_GT(nearer, 1.2 * at) << at << " " << nearer;
  // The loop is a steady tone: off its frequency by 20 Hz there is little.
  EXPECT_LT(both(c, KIT_SAMPLE_LOOP_HZ + 20, 2.7, 3.4), at / 10);

  // Panned by his heading: ahead-left at the start, centred facing it, on
  // the right once he has turned away to the left (sox's channel levels).
  const fs::path wav = file("capture.wav");
  const double startL = soxLoopLevel(wav, 1, 0.5, 1.9), startR = soxLoopLevel(wav, 2, 0.5, 1.9);
  const double facingL = soxLoopLevel(wav, 1, 2.7, 3.4), facingR = soxLoopLevel(wav, 2, 2.7, 3.4);
  const double turnedL = soxLoopLevel(wav, 1, 7.6, 7.95), turnedR = soxLoopLevel(wav, 2, 7.6, 7.95);
  ASSERT_GT(startR, 0);
  ASSERT_GT(turnedL, 0);
  EXPECT_GT(startL, 2 * startR) << startL << " " << startR;
  EXPECT_NEAR(facingL / facingR, 1.0, 0.1) << facingL << " " << facingR;
  EXPECT_GT(turnedR, 2 * turnedL) << turnedL << " " << turnedR;

  // The shots, fire key and mouse: the near and the far layer of the
  // rifle's set at once, at the soldier himself.
  const double before = both(c, KIT_SAMPLE_SHOT_HZ, 8.5, 8.95);
  for (double t : {9.0, 9.6}) {
    const double shot = both(c, KIT_SAMPLE_SHOT_HZ, t - 0.05, t + 0.2);
    EXPECT_GT(shot, 4000) << t;
    EXPECT_GT(shot, 20 * before) << t;
    EXPECT_GT(both(c, KIT_SAMPLE_SHOT_FAR_HZ, t - 0.05, t + 0.2), 4000) << t;
  }
}

// blasts.bms with sound_blasts.txt: both mines go off on the same tick, 70
// and 525 units straight ahead of the soldier at his spawn. The far one's
// sound meets him (525 - 70) / 350 s after the near one's, the near one's
// 70 / 350 s after its fragments strike the ground beside it (impacts are
// heard at once).
TEST_F(SoundCapture, AFarBlastArrivesLateByItsDistanceAtTheSpeedOfSound) {
  ASSERT_EQ(run(KIT_SAMPLE_BLAST_MISSION, script("sound_blasts.txt")), 0) << test_ReadFile(file("stderr.txt"));
  const Capture c = readWav(file("capture.wav"));
  ASSERT_TRUE(c.ok());
  ASSERT_GT(c.seconds(), 2.5);
  constexpr double kFarLayerHz = KIT_SAMPLE_BLAST_HZ * 0.75;  // the blasts' far layer plays at 0xC000
  const double nearDistance = KIT_SAMPLE_NEAR_MINE_X - KIT_SAMPLE_SPAWN_X;
  const double farDistance = KIT_SAMPLE_FAR_MINE_X - KIT_SAMPLE_SPAWN_X;

  // The near blast is the loudest sound; the far one comes after it has died
  // away (its far layer, at 3/4 pitch, lasts 1.07 s).
  const double nearAt = onset(c, kFarLayerHz, 0.0, 2.5);
  ASSERT_GT(nearAt, 0.1);
  const double farAt = onset(c, kFarLayerHz, nearAt + 1.1, std::min(c.seconds(), nearAt + 2.0));
  ASSERT_GT(farAt, 0);
  // Each delay is whole ticks (rounded down), so the difference is within two.
  EXPECT_NEAR(farAt - nearAt, (farDistance - nearDistance) / 350.0, 2 * kTick) << nearAt << " " << farAt;

  // The near one from straight ahead; the far one meets him as he stands
  // when it arrives: turned left since, he hears it on his right.
  EXPECT_NEAR(tone(c.left, kFarLayerHz, nearAt, nearAt + 0.3) / tone(c.right, kFarLayerHz, nearAt, nearAt + 0.3), 1.0,
              0.1);
  const double farL = tone(c.left, kFarLayerHz, farAt, farAt + 0.3), farR = tone(c.right, kFarLayerHz, farAt, farAt + 0.3);
  EXPECT_GT(farR, 1.4 * farL) << farL << " " << farR;  // a quiet sound: the mixer's gains are coarse

  // Beyond the near layer's 300 units only the far layer sounds.
  EXPECT_GT(both(c, KIT_SAMPLE_BLAST_HZ, nearAt, nearAt + 0.4), 0.15 * both(c, kFarLayerHz, nearAt, nearAt + 0.4));
  EXPECT_LT(both(c, KIT_SAMPLE_BLAST_HZ, farAt, farAt + 0.4), 0.1 * both(c, kFarLayerHz, farAt, farAt + 0.4));

  // The fragments' first strikes, heard at once, mark the tick the mines
  // went off (give a tick for their flight).
  double impactAt = -1;
  for (int hz : {KIT_SAMPLE_IMPACT_HZ * 7 / 8, KIT_SAMPLE_IMPACT_HZ, KIT_SAMPLE_IMPACT_HZ * 9 / 8}) {
    const double t = onset(c, hz, nearAt - 0.5, nearAt);
    if (t > 0 && both(c, hz, t, t + 0.03) > 500 && (impactAt < 0 || t < impactAt)) impactAt = t;
  }
  ASSERT_GT(impactAt, 0);
  EXPECT_NEAR(nearAt - impactAt, nearDistance / 350.0, 3 * kTick) << impactAt << " " << nearAt;
}

// sound_restart.txt: restarted in place while both blasts are on their way.
// The restart drops them (and the old run's far blast never arrives); the
// restarted mission's mines give their own two blasts as on a fresh start,
// and the marker's loop sounds again.
TEST_F(SoundCapture, ARestartDropsTheFarSoundsOfTheRunBefore) {
  ASSERT_EQ(run(KIT_SAMPLE_BLAST_MISSION, script("sound_restart.txt")), 0) << test_ReadFile(file("stderr.txt"));
  const Capture c = readWav(file("capture.wav"));
  ASSERT_TRUE(c.ok());
  constexpr double kFarLayerHz = KIT_SAMPLE_BLAST_HZ * 0.75;
  const double nearDelay = (KIT_SAMPLE_NEAR_MINE_X - KIT_SAMPLE_SPAWN_X) / 350.0;
  const double farDelay = (KIT_SAMPLE_FAR_MINE_X - KIT_SAMPLE_SPAWN_X) / 350.0;
  // The fragments' strikes of each run mark when its mines went off.
  const double first = onset(c, KIT_SAMPLE_IMPACT_HZ, 0.0, 1.0);
  ASSERT_GT(first, 0.1);
  const double second = onset(c, KIT_SAMPLE_IMPACT_HZ, first + 0.1, first + 1.2);  // past the first 60 ms click
  ASSERT_GT(second, first + 0.1);
  ASSERT_GT(c.seconds(), second + farDelay + 0.5);

  // Nothing of the first run's blasts: the near one would have come before
  // the restarted run's, the far one in the quiet between its two.
  EXPECT_LT(both(c, kFarLayerHz, first, second), 300);
  // (The near blast's far layer, at 3/4 pitch, lasts 1.07 s.)
  EXPECT_LT(both(c, kFarLayerHz, second + nearDelay + 1.1, second + farDelay - 0.05), 100);
  // The restarted run's own, on time.
  const double nearAt = onset(c, kFarLayerHz, second, second + 0.6);
  const double farAt = onset(c, kFarLayerHz, second + farDelay - 0.2, second + farDelay + 0.4);
  EXPECT_NEAR(nearAt - second, nearDelay, 3 * kTick);
  EXPECT_NEAR(farAt - second, farDelay, 3 * kTick);
  EXPECT_GT(both(c, kFarLayerHz, farAt, farAt + 0.2), 1000);
  // The loop again.
  EXPECT_GT(both(c, KIT_SAMPLE_LOOP_HZ, second + 0.1, second + 1.0), 500);
}

// A damaged bank or loop table in the data folder (read before the archive
// with /d) is refused with a line in the error log (/l); the mission runs
// on without those sounds.
TEST_F(SoundCapture, DamagedSoundDataIsRefusedAndTheMissionRuns) {
  std::vector<uint8_t> bank;
  std::string error;
  ASSERT_TRUE(kit_PwfBuild(kit_SampleBank(), &bank, &error)) << error;
  ASSERT_GT(bank.size(), 200u);
  struct Case {
    const char* what;
    size_t at;  // the 32-bit field damaged (or the length cut to, for "short")
    uint32_t value;
  };
  const Case cases[] = {
      {"header size past the end", 0, 0xFFFFFFF0u},
      {"sound count too large", 8, 0x7FFFFFFFu},
      {"set section past the end", 16, 0xFFFFFF00u},
      {"short", 30, 0},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bad = bank;
    if (std::string(k.what) == "short")
      bad.resize(k.at);
    else
      wr_u32le(bad.data() + k.at, k.value);
    ASSERT_TRUE(test_WriteFile(file(KIT_SAMPLE_BANK), bad));
    std::ofstream(file("still.txt")) << "1500 key down UP\n2500 key up UP\n3000 close\n";
    EXPECT_EQ(run("sample.bms", "still.txt", "/d /l"), 0) << k.what << test_ReadFile(file("stderr.txt"));
    EXPECT_GT(ticks(), 100) << k.what;
    const std::string log = test_ReadFile(file(UTIL_ERRORLOG_NAME));
    EXPECT_NE(log.find("Sound bank br2.pwf refused"), std::string::npos) << k.what << ": " << log;
    const std::string err = test_ReadFile(file("stderr.txt"));
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << k.what << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << k.what << err;
    // No bank: no footsteps as he walks; the loop (from "loop.def") still sounds.
    const Capture c = readWav(file("capture.wav"));
    ASSERT_TRUE(c.ok()) << k.what;
    EXPECT_LT(both(c, KIT_SAMPLE_STEP_HZ, 1.6, 2.5), 50) << k.what;
    EXPECT_GT(both(c, KIT_SAMPLE_LOOP_HZ, 1.6, 2.5), 500) << k.what;
  }
  fs::remove(file(KIT_SAMPLE_BANK));

  // A loop table with a name too long for its field, a wave name that is a
  // path, numbers out of range and a line of noise.
  ASSERT_TRUE(test_WriteFile(file(KIT_SAMPLE_LOOPS),
                             "version 1\n"
                             "averyveryverylongloopname antloop 255 255 80 0 0\n"
                             "sneaky ../../../etc/passwd 255 255 80 0 0\n"
                             "antloop1 antloop 99999 300 2147483647 0 0\n"
                             "\x01\x7f\xff\xfe garbage \x80\x81 9 9 9\n"));
  std::ofstream(file("still.txt")) << "1500 close\n";
  EXPECT_EQ(run("sample.bms", "still.txt", "/d /l"), 0) << test_ReadFile(file("stderr.txt"));
  EXPECT_GT(ticks(), 50);
  const std::string log = test_ReadFile(file(UTIL_ERRORLOG_NAME));
  EXPECT_NE(log.find("loop.def line 2 skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("loop.def line 3 skipped"), std::string::npos) << log;
  const std::string err = test_ReadFile(file("stderr.txt"));
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  // The kept line's loop plays, its values held to their ranges.
  const Capture c = readWav(file("capture.wav"));
  ASSERT_TRUE(c.ok());
  EXPECT_GT(both(c, KIT_SAMPLE_LOOP_HZ, 0.5, 1.4), 500);
}

}  // namespace
