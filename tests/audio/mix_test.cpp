// The software mixer, driven by calling the mixing routine directly.
#include "audio/mix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/audio/audio_util.h"

namespace {

class MixTest : public ::testing::Test {
 protected:
  void SetUp() override { mix_Init(); }

  // One mixing call of the given length.
  static std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
    mix_Mix(out.data(), frames);
    return out;
  }
  // Several calls of callFrames each, output joined.
  static std::vector<int16_t> MixCalls(int calls, int callFrames = MIX_CALL_FRAMES) {
    std::vector<int16_t> all;
    for (int i = 0; i < calls; ++i) {
      auto part = Mix(callFrames);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
};

// +100 around the 128 midpoint.
constexpr uint8_t kPlus100 = 228;

struct PanCase {
  int pan;
  int left, right;  // gains at volume 255
};

TEST_F(MixTest, PanSetsPerChannelLevelsWithInvertedPhaseBehind) {
  const PanCase cases[] = {
      {0, 62, 63},    {64, 126, 0},   {192, 0, 126},  {128, 63, -63},
      {96, 89, -37},  {160, -37, 89}, {32, 89, 36},   {255, 62, 63},
  };
  auto s = MakeSample(1000, kPlus100);
  for (const auto& c : cases) {
    mix_Init();
    ASSERT_NE(mix_Play(AsSamp(s), c.pan, 255, 0), 0);
    auto out = Mix(4);
    // The first frame has no fed-back part: it is the sample times the gain.
    EXPECT_EQ(out[0], 100 * c.left) << "pan " << c.pan;
    EXPECT_EQ(out[1], 100 * c.right) << "pan " << c.pan;
  }
}

TEST_F(MixTest, VolumeAndAttenuationShiftScaleTheGains) {
  auto s = MakeSample(1000, kPlus100);
  s[12] = 1;  // attenuation shift
  mix_Play(AsSamp(s), 64, 128, 0);
  auto out = Mix(1);
  EXPECT_EQ(out[0], 100 * ((127 * 128 * 255) >> 17));
  EXPECT_EQ(out[1], 0);
}

TEST_F(MixTest, QuarterOfTheLastFrameIsFedBack) {
  auto s = MakeSample(3, kPlus100);  // plays for one frame
  mix_Play(AsSamp(s), 64, 255, 0);
  auto out = Mix(4);
  EXPECT_EQ(out[0], 12600);
  EXPECT_EQ(out[2], 12600 >> 2);
  EXPECT_EQ(out[4], 12600 >> 4);
  EXPECT_EQ(out[6], 12600 >> 6);
}

struct PitchCase {
  uint32_t rate;
  int pitch;
  int frames;
};

TEST_F(MixTest, PitchAndRateSetHowLongAToneLasts) {
  // 1001 samples: 1000 steps from the start position to the end.
  const PitchCase cases[] = {
      {22050, 0, 999},        // own rate
      {22050, 65536, 999},    // 1.0 given explicitly
      {11025, 0, 1999},       // each sample held for two frames
      {22050, 131072, 499},   // an octave up
      {22050, 32768, 1999},   // an octave down
      {8000, 0, 3199},        // plays as 6890.625 Hz
  };
  for (const auto& c : cases) {
    mix_Init();
    auto s = MakeSample(1001, kPlus100, c.rate);
    mix_Play(AsSamp(s), 64, 255, c.pitch);
    auto out = Mix(4000);
    EXPECT_EQ(CountAtLeast(out, 0, 12600), c.frames) << c.rate << " " << c.pitch;
  }
}

TEST_F(MixTest, PitchChangeGlidesOverTheQuartersOfTheNextCall) {
  auto s = MakeSample(6001, kPlus100);
  SoundHandle h = mix_Play(AsSamp(s), 64, 255, 0);
  auto first = Mix(MIX_CALL_FRAMES);
  ASSERT_EQ(mix_SetSoundParams(h, -1, -1, 131072), h);
  auto rest = MixCalls(2);
  // Call 2 runs its quarters (552, 552, 552, 549 frames) at steps 1.0, 1.25,
  // 1.5 and 1.75; call 3 at 2.0 until the sample's end 382 frames in.
  EXPECT_EQ(CountAtLeast(first, 0, 12600) + CountAtLeast(rest, 0, 12600), 2205 + 2205 + 382);
  EXPECT_EQ(mix_IsPlaying(h), 0);
}

TEST_F(MixTest, ManyLoudVoicesClipAtPlusAndMinus32767) {
  auto high = MakeSample(2000, 255);
  auto low = MakeSample(2000, 0);
  for (int i = 0; i < 16; ++i) ASSERT_NE(mix_Play(AsSamp(i % 2 ? high : low), i % 2 ? 64 : 192, 255, 0), 0);
  auto out = Mix(100);
  for (int f = 0; f < 100; ++f) {
    EXPECT_EQ(out[2 * f], 32767);
    EXPECT_EQ(out[2 * f + 1], -32767);
  }
}

TEST_F(MixTest, HandleIsPlayingFromTheRequestUntilTheSoundEnds) {
  auto s = MakeSample(101, kPlus100);
  SoundHandle h = mix_Play(AsSamp(s), 0, 200, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(mix_IsPlaying(h), h);          // the pending request carries it
  EXPECT_EQ(mix_CountSampleUses(AsSamp(s)), 1);
  Mix(50);
  EXPECT_EQ(mix_IsPlaying(h), h);
  EXPECT_EQ(mix_CountSampleUses(AsSamp(s)), 1);
  Mix(100);
  EXPECT_EQ(mix_IsPlaying(h), 0);
  EXPECT_EQ(mix_CountSampleUses(AsSamp(s)), 0);
  EXPECT_EQ(mix_IsPlaying(0), 0);
}

TEST_F(MixTest, HandlesCountUpAndAreNeverReused) {
  auto s = MakeSample(10, kPlus100);
  SoundHandle a = mix_Play(AsSamp(s), 0, 10, 0);
  SoundHandle b = mix_Play(AsSamp(s), 0, 10, 0);
  SoundHandle c = mix_QueueNext(3, AsSamp(s), 0, 10, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  mix_Reset();
  EXPECT_EQ(mix_Play(AsSamp(s), 0, 10, 0), 4);
}

TEST_F(MixTest, PlaysBeforeOneCallLandOnDifferentVoices) {
  auto s = MakeSample(5000, kPlus100);
  for (int i = 0; i < 16; ++i) ASSERT_NE(mix_Play(AsSamp(s), 0, 100, 0), 0);
  // Every voice has a pending request: even a louder sound finds none.
  EXPECT_EQ(mix_Play(AsSamp(s), 0, 255, 0), 0);
  Mix(10);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(mix_VoiceActive(v), 1);
}

TEST_F(MixTest, StealingTakesTheLowestNumberedQuieterVoice) {
  auto s = MakeSample(5000, kPlus100);
  const int volumes[16] = {90, 50, 120, 50, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
  SoundHandle handles[16];
  for (int i = 0; i < 16; ++i) handles[i] = mix_Play(AsSamp(s), 0, volumes[i], 0);
  Mix(10);
  // Not louder than any: refused (equal volume does not steal).
  EXPECT_EQ(mix_Play(AsSamp(s), 0, 50, 0), 0);
  // Louder than voices 0, 1 and 3: the lowest-numbered of them.
  SoundHandle h = mix_Play(AsSamp(s), 0, 100, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(mix_StartRequest(0)->s.handle, h);
  Mix(10);
  EXPECT_EQ(mix_IsPlaying(handles[0]), 0);
  // Voice 0 now holds volume 100: the next quieter one is voice 1.
  h = mix_Play(AsSamp(s), 0, 100, 0);
  EXPECT_EQ(mix_StartRequest(1)->s.handle, h);
}

TEST_F(MixTest, ReservedVoicesAreOnlyUsedWhenNamed) {
  auto s = MakeSample(5000, kPlus100);
  for (int v = 10; v < 16; ++v) mix_ReserveVoice(v, 1);
  for (int i = 0; i < 10; ++i) ASSERT_NE(mix_Play(AsSamp(s), 0, 100, 0), 0);
  Mix(10);
  // The eleventh simultaneous sound finds no voice.
  EXPECT_EQ(mix_Play(AsSamp(s), 0, 100, 0), 0);
  SoundHandle h = mix_PlayOnVoice(12, AsSamp(s), 0, 100, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(mix_PlayOnVoice(12, AsSamp(s), 0, 100, 0), 0);  // request still pending
  Mix(10);
  EXPECT_EQ(mix_VoiceActive(12), 1);
  EXPECT_EQ(mix_PlayingVoice(12)->reserved, 1);
  mix_Reset();
  EXPECT_EQ(mix_PlayingVoice(12)->reserved, 0);
}

TEST_F(MixTest, RequestsAreAdoptedAtTheStartOfACall) {
  auto s = MakeSample(20000, kPlus100);
  auto quiet = Mix(100);
  EXPECT_EQ(FirstNonZero(quiet, 0), -1);
  mix_Play(AsSamp(s), 64, 255, 0);
  EXPECT_EQ(mix_VoiceActive(0), 0);
  auto out = Mix(100);
  EXPECT_EQ(out[0], 12600);  // the very first frame of the call
  EXPECT_EQ(mix_VoiceActive(0), 1);
}

TEST_F(MixTest, ParamsOnAnUnadoptedSoundReturnTheHandleAndChangeNothing) {
  auto s = MakeSample(1000, kPlus100);
  SoundHandle h = mix_Play(AsSamp(s), 64, 255, 0);
  EXPECT_EQ(mix_SetSoundParams(h, 192, 255, -1), h);
  auto out = Mix(1);
  EXPECT_EQ(out[0], 12600);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(mix_SetSoundParams(h + 100, 0, 0, 0), 0);
}

TEST_F(MixTest, ParamsChangeTheGainsAtTheNextCall) {
  auto s = MakeSample(10000, kPlus100);
  SoundHandle h = mix_Play(AsSamp(s), 64, 255, 0);
  Mix(100);
  EXPECT_EQ(mix_SetSoundParams(h, 192, -1, -1), h);
  auto out = Mix(400);
  // Left decays from the fed-back quarter; right settles at 4/3 of 12600.
  EXPECT_LT(out[2 * 399], 10);
  EXPECT_GE(out[2 * 399 + 1], 12600);
}

TEST_F(MixTest, MovingBehindKeepsTheSignPatternCloserToTheOld) {
  auto s = MakeSample(10000, kPlus100);
  SoundHandle h = mix_Play(AsSamp(s), 96, 255, 0);  // gains 89, -37
  Mix(10);
  mix_SetSoundParams(h, 160, -1, -1);  // -37, 89 as computed: both signs flip
  auto out = Mix(200);
  // Stored inverted (37, -89): left stays positive, right negative.
  EXPECT_GT(out[2 * 199], 0);
  EXPECT_LT(out[2 * 199 + 1], 0);
  EXPECT_GT(-out[2 * 199 + 1], out[2 * 199]);
}

TEST_F(MixTest, LockedMixIsSilentButStillAdoptsRequests) {
  auto s = MakeSample(10000, kPlus100);
  mix_SetLock(1);
  mix_Play(AsSamp(s), 64, 255, 0);
  auto out = Mix(100);
  EXPECT_EQ(FirstNonZero(out, 0), -1);
  EXPECT_EQ(FirstNonZero(out, 1), -1);
  EXPECT_EQ(mix_VoiceActive(0), 1);
  mix_SetLock(0);
  out = Mix(10);
  EXPECT_EQ(out[0], 12600);
}

TEST_F(MixTest, StopSwitchesToSilenceAtTheNextCallThenToTheFollowUp) {
  auto s = MakeSample(20000, kPlus100);
  auto loop = MakeSample(500, 28);  // -100
  SoundHandle h = mix_PlayOnVoice(5, AsSamp(s), 64, 255, 0);
  mix_QueueNext(5, AsSamp(loop), 64, 255, 0);
  Mix(100);
  mix_Stop(h);
  EXPECT_EQ(mix_IsPlaying(h), h);  // until the call that adopts the stop
  auto out = Mix(600);
  EXPECT_EQ(mix_IsPlaying(h), 0);
  // 256 frames of silence (after the fed-back decay of the last frame), then
  // the looping follow-up.
  EXPECT_LT(out[0], 12600);
  for (int i = 10; i < 255; ++i) ASSERT_EQ(out[2 * i], 0) << i;
  EXPECT_LT(out[2 * 255], -12000);
}

TEST_F(MixTest, StoppingAFollowUpReplacesItWithinAFrame) {
  auto s = MakeSample(20000, kPlus100);
  auto loop = MakeSample(500, 28);
  mix_ReserveVoice(10, 1);
  SoundHandle f = mix_QueueNext(10, AsSamp(loop), 64, 255, 0);
  Mix(100);
  ASSERT_EQ(mix_IsPlaying(f), f);
  mix_Stop(f);
  auto out = Mix(1000);
  EXPECT_EQ(mix_IsPlaying(f), 0);
  // Only the fed-back decay remains (an arithmetic shift leaves -1).
  for (int i = 10; i < 1000; ++i) ASSERT_GE(out[2 * i], -1) << i;
  for (int i = 10; i < 1000; ++i) ASSERT_LE(out[2 * i], 0) << i;
  (void)s;
}

TEST_F(MixTest, LoopingFollowUpOnASilentVoiceStartsAtOnceAtARandomOffset) {
  auto loop = MakeSample(1000, kPlus100);
  mix_ReserveVoice(10, 1);
  SoundHandle h = mix_QueueNext(10, AsSamp(loop), 64, 255, 0);
  ASSERT_NE(h, 0);
  auto out = Mix(1);
  EXPECT_EQ(out[0], 12600);  // within the first frame
  // The first pass starts 0..255 samples in.
  const int32_t start = -999 * 1024;
  const int32_t first = mix_PlayingVoice(10)->s.position;
  ASSERT_EQ((first - start) % 1024, 0);
  const int offset = (first - start) / 1024;
  EXPECT_GE(offset, 0);
  EXPECT_LE(offset, 255);
  // Every later pass starts at the start.
  Mix(999 - offset);
  EXPECT_EQ(mix_PlayingVoice(10)->s.position, start);
  Mix(999);
  EXPECT_EQ(mix_PlayingVoice(10)->s.position, start);
  EXPECT_EQ(mix_IsPlaying(h), h);
  out = Mix(3000);
  EXPECT_EQ(CountAtLeast(out, 0, 12600), 3000);  // it plays on without a gap
}

TEST_F(MixTest, ShortLoopsAndEmptySamplesNeverReadPastTheSample) {
  // Run under the sanitizers: every block is exactly its size.
  auto empty = MakeSample(0, 255);
  auto one = MakeSample(1, 255);
  auto shortLoop = MakeSample(10, kPlus100);
  mix_ReserveVoice(12, 1);
  SoundHandle e = mix_Play(AsSamp(empty), 64, 255, 0);
  ASSERT_NE(e, 0);
  mix_Play(AsSamp(one), 64, 255, 0);
  mix_QueueNext(12, AsSamp(shortLoop), 192, 255, 0);
  auto out = Mix(2000);
  // The empty sounds play silence; the short loop plays on the right.
  EXPECT_EQ(mix_IsPlaying(e), 0);
  EXPECT_EQ(FirstNonZero(out, 0), -1);
  EXPECT_GT(CountAtLeast(out, 1, 12600), 1500);
  mix_QueueNext(12, AsSamp(empty), 0, 255, 0);
  Mix(2000);
}

TEST_F(MixTest, ReleasedSampleIsNoLongerRead) {
  auto s = std::make_unique<std::vector<uint8_t>>(MakeSample(20000, kPlus100));
  const SampHeader* smp = AsSamp(*s);
  mix_Play(smp, 64, 255, 0);
  mix_QueueNext(3, smp, 0, 255, 0);
  Mix(100);
  mix_Play(smp, 0, 255, 0);
  EXPECT_GE(mix_ReleaseSample(smp), 3);
  s.reset();  // freed: a read now would trip the sanitizer
  auto out = Mix(1000);
  EXPECT_EQ(mix_CountSampleUses(smp), 0);
  EXPECT_EQ(out[2 * 999], 0);
}

TEST_F(MixTest, StreamRingHoldsFourteenBlocks) {
  std::vector<uint8_t> block(400, 128);
  int queued = 0;
  while (mix_QueueStream(block.data(), uint32_t(block.size()), 0, 0)) ++queued;
  EXPECT_EQ(queued, 14);
  EXPECT_EQ(mix_StreamQueued(), 14);
  mix_ResetStream();
  EXPECT_EQ(mix_StreamQueued(), 0);
  EXPECT_EQ(mix_QueueStream(block.data(), uint32_t(block.size()), 0, 0), 1);
}

TEST_F(MixTest, DryStreamLooksForBlocksEvery256Frames) {
  std::vector<uint8_t> a(400), b(400);
  for (size_t i = 0; i < a.size(); i += 2) {
    a[i] = kPlus100;  // left +100
    a[i + 1] = 28;    // right -100
    b[i] = kPlus100;
    b[i + 1] = kPlus100;
  }
  ASSERT_EQ(mix_QueueStream(a.data(), 400, 0, 1), 1);
  auto out = Mix(300);
  // The stream starts on silence; its first 256-frame step ends at frame 255.
  EXPECT_EQ(FirstNonZero(out, 0), 255);
  EXPECT_EQ(out[2 * 255], 100 * 127);
  EXPECT_EQ(out[2 * 255 + 1], -100 * 63);
  out = Mix(200);
  // Block a played 200 frames, from 255 to 454; the dry stream went back to
  // silence at frame 455, so a block queued now starts at frame 711.
  ASSERT_EQ(mix_QueueStream(b.data(), 400, 0, 0), 1);
  auto more = Mix(600);
  EXPECT_LT(more[2 * 210 + 1], 1000);
  // (a's negative right channel left a fed-back -1 behind)
  EXPECT_EQ(more[2 * 211 + 1], 12700 - 1);
  EXPECT_EQ(CountAtLeast(more, 1, 12700 - 1), 200);
}

TEST_F(MixTest, StreamVolumeAppliesToQueuedBlocksOnly) {
  std::vector<uint8_t> a(4000, kPlus100);
  std::vector<uint8_t> b(4000, kPlus100);
  mix_QueueStream(a.data(), 4000, 0, 0);
  auto out = Mix(300);
  EXPECT_EQ(out[2 * 255], 12700);
  mix_QueueStream(b.data(), 4000, 0, 0);
  mix_SetStreamVolume(128);
  out = Mix(2000);
  // a keeps 127 until it ends; b plays at 64.
  EXPECT_GE(out[2 * 100], 12700);
  EXPECT_LT(out[2 * 1999], 12700 / 2 + 2200);
  EXPECT_GE(out[2 * 1999], 6400);
}

TEST_F(MixTest, EmptyStreamBlocksPlaySilence) {
  std::vector<uint8_t> one(1, 255);
  ASSERT_EQ(mix_QueueStream(nullptr, 0, 0, 0), 1);
  ASSERT_EQ(mix_QueueStream(one.data(), 1, 0, 0), 1);
  auto out = Mix(1000);
  EXPECT_EQ(FirstNonZero(out, 0), -1);
  EXPECT_EQ(mix_StreamQueued(), 0);
}

struct EchoCase {
  int effect;
  int pan;      // which channel the impulse is on
  int channel;  // where its echo arrives
  int delay;    // frames
};

TEST_F(MixTest, EchoesCrossChannelsAfterTheirLineLengths) {
  const EchoCase cases[] = {
      {1, 64, 1, 4096},
      {1, 192, 0, 3585},
      {2, 64, 1, 2048},
      {2, 192, 0, 1793},
  };
  auto impulse = MakeSample(3, kPlus100);  // one frame
  for (const auto& c : cases) {
    mix_Init();
    mix_SetEffect(c.effect, 1);
    mix_Play(AsSamp(impulse), c.pan, 255, 0);
    auto out = MixCalls(3);
    EXPECT_EQ(FirstNonZero(out, c.channel), c.delay) << c.effect << " " << c.pan;
    // strength 1: the line holds a sixteenth of what fed it
    EXPECT_EQ(out[2 * c.delay + c.channel], 12600 >> 4) << c.effect << " " << c.pan;
  }
}

TEST_F(MixTest, SelectingTheSameEffectKeepsItsDelayLines) {
  auto impulse = MakeSample(3, kPlus100);
  mix_SetEffect(1, 1);
  mix_Play(AsSamp(impulse), 64, 255, 0);
  auto out = Mix(1000);
  mix_SetEffect(1, 3);  // strength only
  auto later = MixCalls(2);
  EXPECT_EQ(FirstNonZero(later, 1), 4096 - 1000);

  mix_Init();
  mix_SetEffect(1, 1);
  mix_Play(AsSamp(impulse), 64, 255, 0);
  Mix(1000);
  mix_SetEffect(2, 1);  // another effect: the lines are cleared
  later = MixCalls(2);
  EXPECT_EQ(FirstNonZero(later, 1), -1);
  EXPECT_EQ(mix_GetEffect(), 2);
  mix_SetEffect(4, 1);  // ignored
  EXPECT_EQ(mix_GetEffect(), 2);
  mix_Reset();
  EXPECT_EQ(mix_GetEffect(), 0);
  (void)out;
}

TEST_F(MixTest, RunningSumAddsTheRecentFramesToBothChannels) {
  auto s = MakeSample(1000, kPlus100);
  mix_SetEffect(3, 1);
  mix_Play(AsSamp(s), 64, 255, 0);
  auto out = Mix(2);
  // m = 12600; sum 12600; each channel gains sum >> 8.
  EXPECT_EQ(out[0], 12600 + (12600 >> 8));
  EXPECT_EQ(out[1], 12600 >> 8);
}

TEST_F(MixTest, FollowUpOperationsActOnTheVoicesFollowUp) {
  auto loop = MakeSample(500, kPlus100);
  SoundHandle f = mix_QueueNext(5, AsSamp(loop), 64, 255, 0);
  Mix(10);
  EXPECT_EQ(mix_SetFollowUpParams(5, 192, -1, -1), f);
  auto out = Mix(400);
  EXPECT_LT(out[2 * 399], 10);
  EXPECT_GE(out[2 * 399 + 1], 12600);
  mix_StopFollowUp(5);
  out = Mix(400);
  EXPECT_EQ(mix_IsPlaying(f), 0);
  EXPECT_LE(out[2 * 399 + 1], 0);
  EXPECT_EQ(mix_SetFollowUpParams(16, 0, 0, 0), 0);
}

TEST_F(MixTest, MasterVolumeTakesEffectOnRecompute) {
  auto s = MakeSample(5000, kPlus100);
  mix_Play(AsSamp(s), 64, 255, 0);
  Mix(1);
  mix_SetMasterVolume(128);
  mix_RecomputeAll();
  EXPECT_EQ(mix_PlayingVoice(0)->s.leftGain, (127 * 255 * 128) >> 16);
}

TEST_F(MixTest, WholeSampleCanBeQueuedAsAStreamRecord) {
  auto s = MakeSample(400, kPlus100);
  s[12] = 1;  // its attenuation shift applies to both channels
  ASSERT_EQ(mix_QueueSampleStream(AsSamp(s)), 1);
  EXPECT_EQ(mix_StreamQueued(), 1);
  auto out = Mix(300);
  EXPECT_EQ(out[2 * 255], 100 * 63);
  EXPECT_EQ(out[2 * 255 + 1], 100 * 63);
}

TEST_F(MixTest, SameCallsGiveTheSameFrames) {
  auto run = [] {
    mix_Init();
    auto a = MakeSample(3000, 200, 11025);
    auto b = MakeSample(700, 40);
    mix_SetEffect(1, 2);
    mix_ReserveVoice(15, 1);
    mix_QueueNext(15, AsSamp(b), 200, 180, 70000);
    SoundHandle h = mix_Play(AsSamp(a), 30, 250, 0);
    std::vector<int16_t> all;
    for (int i = 0; i < 6; ++i) {
      std::vector<int16_t> out(2 * 2205);
      mix_Mix(out.data(), 2205);
      all.insert(all.end(), out.begin(), out.end());
      mix_SetSoundParams(h, 30 + 40 * i, 250 - 20 * i, 50000 + 9000 * i);
    }
    return all;
  };
  EXPECT_EQ(run(), run());
}

TEST_F(MixTest, DescribeVoiceWritesOneLine) {
  char text[128];
  mix_DescribeVoice(3, text, sizeof text);
  std::string line(text);
  EXPECT_EQ(line.rfind(" 3:  REQUEST 0 - ", 0), 0u) << line;
  EXPECT_NE(line.find("    PLAYING 0 - "), std::string::npos) << line;
  mix_DescribeVoice(16, text, sizeof text);
  EXPECT_STREQ(text, "");
}

}  // namespace
