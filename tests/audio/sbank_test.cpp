// Sound banks: the checking reader, member choice, pitch, distance volume.
#include "audio/sbank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/snd.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "platform/plat.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/pwf.h"
#include "tools/kit/wav.h"

namespace {

// A recording of n samples of one value, so a sample tells which it was.
std::vector<uint8_t> Wav(uint8_t value, size_t n = 64) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(kit_WavBuild8(std::vector<uint8_t>(n, value), 1, 22050, &out, nullptr));
  return out;
}

// Sound i is named "snd" plus i and holds the constant sample value 100 + i, so a loaded recording
// can be told by its first byte: snd2 reads back as 102.
KitPwfBank Bank(int sounds) {
  KitPwfBank b;
  for (int i = 0; i < sounds; ++i) b.sounds.push_back({"snd" + std::to_string(i), Wav(uint8_t(100 + i))});
  return b;
}

// The tests below show what single flag bits change: 0x1 keeps the caller's pan, 0x10 takes
// members in turn, 0x80 plays a random run and 0x40 loads the recordings at open. A range of 0
// leaves the volume to the caller.
KitPwfLayer Layer(std::vector<uint32_t> members, uint32_t flags = 0x7, uint32_t range = 0) {
  KitPwfLayer l;
  l.flags = flags;
  l.range = range;
  for (uint32_t m : members) {
    // Only the sound index is set; everything else keeps the kit's defaults, and a test that needs
    // another volume, maximum or pitch changes the member afterwards.
    KitPwfMember mem;
    mem.sound = m;
    l.members.push_back(mem);
  }
  return l;
}

// Each test describes a bank with the kit's structs, builds it into image_, opens that as bank_
// and looks at the play list or the mixer's start requests. image_ is a member so that the bytes
// stay in place until TearDown has closed the bank.
class SbankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    snd_ResetForTests();
    mix_Init();
    test_StartHeaps(8 << 20, 1 << 20, 1 << 20);
    ASSERT_EQ(snd_Init(1), 1);
    // Puts the bank's random generator back to its seed, so the picks of one test don't depend on
    // the tests run before it.
    sndtrig_ResetState();
    // The bank must start as zeros: sndtrig_OpenImage takes a bank that is already open as done
    // and reads nothing, and TearDown closes bank_ even when the test never opened it.
    std::memset(&bank_, 0, sizeof bank_);
  }
  void TearDown() override {
    // The bank is closed first, while the heap its samples were taken from still exists;
    // mem_ResetAll has to stay last.
    sndtrig_Close(&bank_);
    snd_ResetForTests();
    plat_AudioClose();
    file_Reset();
    mem_ResetAll();
  }
  // Returns a bool because gtest's ASSERT macros can't be used in a function that returns a value;
  // callers wrap it in ASSERT_TRUE. Tests that damage the image first call kit_PwfBuild and
  // sndtrig_OpenImage themselves.
  bool Open(const KitPwfBank& b) {
    std::string error;
    EXPECT_TRUE(kit_PwfBuild(b, &image_, &error)) << error;
    return sndtrig_OpenImage(image_.data(), image_.size(), "test.pwf", &bank_, -1) == 1;
  }
  // The sound index the play-list entry plays (-1 for none).
  int SoundOf(const SndPlayEntry& e) const {
    // Sounds are told apart by their sample pointer. The test for a null e.sample matters: an
    // entry that failed to load would otherwise match the first unloaded sound, whose pointer is
    // null too.
    for (uint32_t i = 0; i < bank_.soundCount; ++i)
      if (e.sample && bank_.sounds[i].sample == e.sample) return int(i);
    return -1;
  }
  // For sets that start exactly one layer, as it reads only entry 0 of the play list. The default
  // parameters are pitch 0 (no change), pan 0, volume 255, voice -1 (the mixer chooses) and
  // distance 0.
  int PlayOne(int32_t set, SoundPlayParams p = {0, 0, 255, -1, 0, 0}) {
    EXPECT_EQ(sndtrig_PlaySet(set, p, &bank_), 1);
    return SoundOf(sndtrig_PlayList()[0]);
  }
  SndBank bank_;
  std::vector<uint8_t> image_;
};

TEST_F(SbankTest, EachLayerPlaysOneSoundAndOnlyEightLayersAreUsed) {
  KitPwfBank b = Bank(9);
  KitPwfSet three{"three", 0x10000, 0, 1000, 0, {}};
  for (uint32_t i = 0; i < 3; ++i) three.layers.push_back(Layer({i}));
  KitPwfSet nine{"nine", 0x10000, 0, 1000, 0, {}};
  for (uint32_t i = 0; i < 9; ++i) nine.layers.push_back(Layer({i}));
  b.sets = {three, nine};
  ASSERT_TRUE(Open(b));
  const SoundPlayParams p{0, 40, 200, -1, 0, 0};
  EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet("three", &bank_), p, &bank_), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SoundOf(sndtrig_PlayList()[i]), i);
    EXPECT_NE(sndtrig_PlayList()[i].handle, 0);
    EXPECT_EQ(sndtrig_PlayList()[i].pan, 40);
    EXPECT_EQ(sndtrig_PlayList()[i].volume, 200);
  }
  EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet("nine", &bank_), p, &bank_), 8);
  // The stored count itself is held to 8, not just the number of sounds started.
  EXPECT_EQ(sndtrig_Set(&bank_, 1)->layerCount, 8);
  // -1 is what sndtrig_FindSet returns for an unknown name, so the result of a failed lookup can
  // be passed straight on and plays nothing.
  EXPECT_EQ(sndtrig_PlaySet(-1, p, &bank_), 0);
  EXPECT_EQ(sndtrig_FindSet("Three", &bank_), -1);  // names match exactly
}

TEST_F(SbankTest, MemberChoiceInTurnAtRandomAndAsARandomRun) {
  KitPwfBank b = Bank(4);
  b.sets.push_back({"seq", 0x10000, 0, 1000, 0, {Layer({0, 1, 2}, 0x17)}});
  b.sets.push_back({"rnd", 0x10000, 0, 1000, 0, {Layer({0, 1, 2, 3}, 0x7)}});
  b.sets.push_back({"run", 0x10000, 0, 1000, 0, {Layer({0, 1, 2, 3}, 0x87)}});
  ASSERT_TRUE(Open(b));
  const int32_t seq = sndtrig_FindSet("seq", &bank_);
  std::vector<int> order;
  // Seven plays of three members wrap round twice, which shows that the position is kept from one
  // call to the next.
  for (int i = 0; i < 7; ++i) order.push_back(PlayOne(seq));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));

  // The bank's own generator, replayed here: each pick draws once, and the
  // pitch draws twice more per entry.
  uint32_t r = SNDBANK_RANDOM_SEED;
  // The seven plays above have already drawn from the generator, so it is set back to the seed
  // that r starts from. From here on every play must be matched by the same number of draws.
  sndtrig_ResetState();
  // Rotates the state left by 11, adds the old state and rotates the sum left by 3. The low byte
  // then scales to 0..n-1: with n = 4 a byte of 200 gives 800 >> 8 = 3.
  auto next = [&r](int32_t n) {
    const uint32_t a = (r << 11) | (r >> 21);
    const uint32_t s = a + r;
    r = (s << 3) | (s >> 29);
    return int32_t((int64_t(r & 255) * n) >> 8);
  };
  const int32_t rnd = sndtrig_FindSet("rnd", &bank_);
  for (int i = 0; i < 6; ++i) {
    const int want = next(4);
    // The range is 0 as these sets have no pitch variation, but the two draws still advance the
    // state; without them the next pick would be predicted wrongly.
    next(0);
    next(0);
    EXPECT_EQ(PlayOne(rnd), want);
  }
  // A random run: a random member, then members from the sequence position
  // until the position reaches the picked one, then a new pick.
  const int32_t run = sndtrig_FindSet("run", &bank_);
  // Lives outside the loop because the sequence position carries over from one run to the next.
  int position = 0;
  for (int round = 0; round < 3; ++round) {
    const int picked = next(4);
    next(0);
    next(0);
    EXPECT_EQ(PlayOne(run), picked);
    // At least one member is played in sequence before the test. With position 0 a pick of 2 gives
    // 2, 0, 1 and then a new pick; a pick of 0 gives 0 and then the full round 0, 1, 2, 3. These
    // plays draw only for the pitch, not for a member.
    do {
      EXPECT_EQ(PlayOne(run), position);
      next(0);
      next(0);
      position = (position + 1) % 4;
    } while (position != picked);
  }
}

TEST_F(SbankTest, PitchOfOneStaysExactlyOneAndProductsCombine) {
  KitPwfBank b = Bank(1);
  b.sets.push_back({"one", 0x10000, 0, 1000, 0, {Layer({0})}});
  KitPwfSet half{"half", 0x8000, 0, 1000, 0, {Layer({0})}};
  half.layers[0].members[0].pitchBase = 0x30000;
  b.sets.push_back(half);
  ASSERT_TRUE(Open(b));
  PlayOne(0);
  EXPECT_EQ(sndtrig_PlayList()[0].pitch, 0x10000);
  // Pitches are 16.16 fixed point: 0x8000 x 0x30000 is 0x18000 (1.5), and the caller's 0x20000
  // doubles it to 0x30000.
  PlayOne(1, {0x20000, 0, 255, -1, 0, 0});
  EXPECT_EQ(sndtrig_PlayList()[0].pitch, 0x30000);  // 0.5 x 3.0 x 2.0
  // Pitches far out of any sense saturate instead of overflowing.
  bank_.sets[1].pitchBase = bank_.sets[1].pitchRange = INT32_MAX;
  // The layers of all sets share one array, and firstLayer is the index at which this set's layers
  // begin.
  bank_.layers[bank_.sets[1].firstLayer].members[0].pitchRange = INT32_MAX;
  PlayOne(1, {INT32_MAX, 0, 255, -1, 0, 0});
  EXPECT_EQ(sndtrig_PlayList()[0].pitch, INT32_MAX);
}

TEST_F(SbankTest, RangedLayersTakeTheirVolumeFromTheDistance) {
  KitPwfBank b = Bank(2);
  KitPwfSet s{"shot", 0x10000, 0, 1000, 0, {Layer({0}, 0x7, 100), Layer({1}, 0x6, 0)}};
  s.layers[0].members[0].volume = 200;
  s.layers[0].members[0].maximum = 150;
  b.sets.push_back(s);
  ASSERT_TRUE(Open(b));
  struct Case {
    int32_t distance;
    int32_t near;
  };
  // Distances are 16.16 and the curve index is distance x 256 / range. The second case is 384000,
  // or about 5.86 units of 100, which gives index 15 exactly; the volume is then 200 x 127 >> 8 =
  // 99.
  const Case cases[] = {
      {0, 150},                      // 200 x 255 >> 8 = 199, held to the maximum 150
      {15 * 100 * 65536 / 256, 99},  // curve entry 15 = 127
      {100 << 16, 0},                // at the exact range: 0, and still started
      {101 << 16, 0},
  };
  for (const Case& c : cases) {
    // The caller's volume of 77 must show up only in the layer without a range; the ranged one
    // works from its member's volume and the distance.
    EXPECT_EQ(sndtrig_PlaySet(0, {0, 30, 77, -1, 0, c.distance}, &bank_), 2) << c.distance;
    EXPECT_EQ(sndtrig_PlayList()[0].volume, c.near) << c.distance;
    EXPECT_NE(sndtrig_PlayList()[0].handle, 0) << c.distance;
    EXPECT_EQ(sndtrig_PlayList()[0].pan, 30);  // positional layer
    EXPECT_EQ(sndtrig_PlayList()[1].volume, 77) << c.distance;  // not ranged: the caller's volume
    EXPECT_EQ(sndtrig_PlayList()[1].pan, 0);  // centred
  }
}

TEST_F(SbankTest, DistanceVolumeFollowsTheCurveAndNeverDividesByZero) {
  const int32_t* c = sndtrig_Curve();
  const int points[][2] = {{0, 255}, {1, 238}, {2, 223}, {4, 199}, {8, 164}, {15, 127}, {32, 81}, {64, 44},
                           {96, 27}, {128, 17}, {160, 10}, {192, 6}, {224, 3}, {240, 2}, {254, 1}, {255, 0}};
  for (const auto& p : points) EXPECT_EQ(c[p[0]], p[1]) << p[0];
  // The curve may stay level but must not rise, or a sound would get louder as it moves away.
  for (int i = 1; i < 256; ++i) EXPECT_LE(c[i], c[i - 1]);
  const int64_t range = int64_t(32767) << 16;
  // The volume is scaled by curve / 256 and the curve starts at 255, so even at the source 255 x
  // 255 >> 8 gives 254.
  EXPECT_EQ(sndtrig_DistanceVolume(0, range, 255, 255), 254);
  EXPECT_EQ(sndtrig_DistanceVolume(-5 << 16, range, 255, 255), 254);  // behind counts as 0
  EXPECT_EQ(sndtrig_DistanceVolume(range, range, 255, 255), 0);
  EXPECT_EQ(sndtrig_DistanceVolume(range + 1, range, 255, 255), 0);
  EXPECT_EQ(sndtrig_DistanceVolume(0, 0, 200, 255), 199);  // range 0: full value at the source
  EXPECT_EQ(sndtrig_DistanceVolume(1, 0, 200, 255), 0);
  // Half way is curve entry 128, which is 17, so the scaled volume is 17 x 255 >> 8 = 16 before
  // the maximum of 10 holds it down.
  EXPECT_EQ(sndtrig_DistanceVolume(range / 2, range, 255, 10), 10);
  EXPECT_EQ(sndtrig_DistanceVolume(INT32_MAX, int64_t(UINT32_MAX) << 16, 255, 255), 254);
  // This distance times 256 does not fit in 64 bits, so a plain multiply before the divide would
  // fail here.
  EXPECT_EQ(sndtrig_DistanceVolume(INT64_MAX / 2, INT64_MAX, 255, 255), 17 * 255 >> 8);  // half way: entry 128
}

TEST_F(SbankTest, LayersMustMeetTheMask) {
  KitPwfBank b = Bank(4);
  // One bit per layer: those with 0x2 or 0x4 play, those with only 0x1 or 0x8 do not. Skipped
  // layers leave no gap, so sounds 1 and 2 are entries 0 and 1 of the play list.
  b.sets.push_back({"mask", 0x10000, 0, 1000, 0, {Layer({0}, 0x1), Layer({1}, 0x2), Layer({2}, 0x4), Layer({3}, 0x8)}});
  // Here the set's fifth field is 1 instead of 0, and the layer that also carries 0x20 is left
  // out.
  b.sets.push_back({"filter", 0x10000, 0, 1000, 1, {Layer({0}, 0x26), Layer({1}, 0x06)}});
  ASSERT_TRUE(Open(b));
  ASSERT_EQ(sndtrig_PlaySet(0, {0, 0, 255, -1, 0, 0}, &bank_), 2);
  EXPECT_EQ(SoundOf(sndtrig_PlayList()[0]), 1);
  EXPECT_EQ(SoundOf(sndtrig_PlayList()[1]), 2);
  ASSERT_EQ(sndtrig_PlaySet(1, {0, 0, 255, -1, 0, 0}, &bank_), 1);
  EXPECT_EQ(SoundOf(sndtrig_PlayList()[0]), 1);
}

TEST_F(SbankTest, VoiceGivenPlaysOnThatVoice) {
  KitPwfBank b = Bank(1);
  b.sets.push_back({"v", 0x10000, 0, 1000, 0, {Layer({0})}});
  ASSERT_TRUE(Open(b));
  EXPECT_EQ(sndtrig_PlaySet(0, {0, 0, 255, 9, 0, 0}, &bank_), 1);
  // No mixing call has run yet, so the sound is still a pending request on voice 9.
  EXPECT_TRUE(mix_StartRequest(9)->active);
  EXPECT_EQ(mix_StartRequest(9)->s.handle, sndtrig_PlayList()[0].handle);
}

TEST_F(SbankTest, RecordingsLoadOnFirstPlayOrAtOpenWhenPreloaded) {
  KitPwfBank b = Bank(3);
  b.sets.push_back({"lazy", 0x10000, 0, 1000, 0, {Layer({0})}});
  b.sets.push_back({"pre", 0x10000, 0, 1000, 0, {Layer({1}, 0x47)}});
  ASSERT_TRUE(Open(b));
  EXPECT_EQ(bank_.sounds[0].state, SNDSOUND_UNLOADED);
  EXPECT_EQ(bank_.sounds[1].state, SNDSOUND_LOADED);
  // No layer uses sound 2, so it stays unloaded until sndtrig_GetSample asks for it by name below.
  EXPECT_EQ(bank_.sounds[2].state, SNDSOUND_UNLOADED);
  PlayOne(0);
  EXPECT_EQ(bank_.sounds[0].state, SNDSOUND_LOADED);
  ASSERT_NE(sndtrig_GetSample("snd2", &bank_), nullptr);
  EXPECT_EQ(samp_Data(bank_.sounds[2].sample)[0], 102);
  EXPECT_EQ(sndtrig_GetSample("missing", &bank_), nullptr);
  sndtrig_UnloadSound(&bank_, 2);
  EXPECT_EQ(bank_.sounds[2].state, SNDSOUND_UNLOADED);
  EXPECT_EQ(bank_.sounds[2].sample, nullptr);
  // Opening an open bank reads nothing.
  EXPECT_EQ(sndtrig_OpenImage(nullptr, 0, "other", &bank_, -1), 1);
  EXPECT_STREQ(bank_.fileName, "test.pwf");
}

TEST_F(SbankTest, ARecordingThatIsNoSoundFailsAloneAndLaterLayersStillStart) {
  KitPwfBank b = Bank(3);
  b.sounds[1].file.assign(100, 'x');  // not a wave file
  b.sets.push_back({"mixed", 0x10000, 0, 1000, 0, {Layer({0}), Layer({1}), Layer({2})}});
  ASSERT_TRUE(Open(b));
  uint32_t blocks = 0;
  mem_GetStats(&blocks, nullptr, nullptr);
  // The count includes the layer whose recording failed: it keeps its place in the play list with
  // handle 0.
  ASSERT_EQ(sndtrig_PlaySet(0, {0, 0, 255, -1, 0, 0}, &bank_), 3);
  EXPECT_EQ(bank_.sounds[1].state, SNDSOUND_FAILED);
  EXPECT_EQ(bank_.sounds[1].sample, nullptr);
  EXPECT_EQ(sndtrig_PlayList()[1].handle, 0);
  EXPECT_NE(sndtrig_PlayList()[2].handle, 0);
  uint32_t after = 0;
  mem_GetStats(&after, nullptr, nullptr);
  EXPECT_EQ(after, blocks + 2);  // the two good samples; the bad block was freed
  sndtrig_PlaySet(0, {0, 0, 255, -1, 0, 0}, &bank_);
  mem_GetStats(&after, nullptr, nullptr);
  EXPECT_EQ(after, blocks + 2);  // not read again
}

TEST_F(SbankTest, NamesAreBoundedAndRecordingsOutsideTheFileAreDropped) {
  KitPwfBank b = Bank(2);
  b.sets.push_back({"s", 0x10000, 0, 1000, 0, {Layer({0})}});
  ASSERT_TRUE(kit_PwfBuild(b, &image_, nullptr));
  // In the built file the 52-byte sound records start at 28, each with a 24-byte name first. After
  // two of them comes the set section's 20-byte header and then the 80-byte set records, whose
  // name is at +4.
  std::memset(&image_[28], 'A', 24);                     // sound 0's name without a terminator
  wr_u32le(&image_[28 + 52 + 24], uint32_t(image_.size() - 10));  // sound 1 runs past the end
  std::memset(&image_[28 + 2 * 52 + 20 + 4], 'B', 24);    // set 0's name likewise
  ASSERT_EQ(sndtrig_OpenImage(image_.data(), image_.size(), "t", &bank_, -1), 1);
  // The field is 24 bytes, so a name that fills it is cut to 23 characters and a terminator.
  EXPECT_EQ(std::string(bank_.sounds[0].name), std::string(23, 'A'));
  EXPECT_EQ(std::string(bank_.sets[0].name), std::string(23, 'B'));
  EXPECT_EQ(bank_.sounds[1].size, 0u);
  // The bank still opens, but the dropped recording can't be found by name any more.
  EXPECT_EQ(sndtrig_FindSound("snd1", &bank_), nullptr);
}

TEST_F(SbankTest, BadSetsAreRejectedAloneAndVolumesHeld) {
  KitPwfBank b = Bank(2);
  b.sets.push_back({"good", 0x10000, 0, 500, 0, {Layer({0})}});
  // Sound 7 does not exist in a bank of two, and this one bad member costs the whole set.
  b.sets.push_back({"badindex", 0x10000, 0, 500, 0, {Layer({0, 7})}});
  b.sets.push_back({"badlayer", 0x10000, 0, 500, 0, {Layer({1})}});
  b.sets.push_back({"badmember", 0x10000, 0, 500, 0, {Layer({1})}});
  KitPwfSet loud{"loud", 0x10000, 0, 500, 0, {Layer({1}, 0x7, 10)}};
  loud.layers[0].members[0].volume = 9999;
  loud.layers[0].members[0].maximum = -4;
  b.sets.push_back(loud);
  ASSERT_TRUE(kit_PwfBuild(b, &image_, nullptr));
  // The set table starts at 28 + 104 + 20 = 152. Each 80-byte record has its layer offset at +40,
  // and a layer has its member offset at +16.
  const uint32_t setTable = 28 + 2 * 52 + 20;
  wr_u32le(&image_[setTable + 2 * 80 + 40], 0xFFFFFFF0u);  // badlayer's layer offset
  const uint32_t layer3 = rd_u32le(&image_[setTable + 3 * 80 + 40]);
  wr_u32le(&image_[layer3 + 16], uint32_t(image_.size() - 4));  // badmember's member record
  ASSERT_EQ(sndtrig_OpenImage(image_.data(), image_.size(), "t", &bank_, -1), 1);
  for (const char* name : {"badindex", "badlayer", "badmember"}) {
    const int32_t s = sndtrig_FindSet(name, &bank_);
    ASSERT_GE(s, 0) << name;
    EXPECT_TRUE(bank_.sets[s].rejected) << name;
    EXPECT_EQ(bank_.sets[s].range, 0u) << name;
    EXPECT_EQ(sndtrig_PlaySet(s, {0, 0, 255, -1, 0, 0}, &bank_), 0) << name;
  }
  EXPECT_EQ(sndtrig_PlaySet(sndtrig_FindSet("good", &bank_), {0, 0, 255, -1, 0, 0}, &bank_), 1);
  // Rejected sets keep their slots, so "loud" is still set 4. Its volume 9999 and maximum -4 are
  // held to 0..255.
  const SndLayer* l = sndtrig_Layer(&bank_, &bank_.sets[4], 0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->members[0].volume, 255);
  EXPECT_EQ(l->members[0].maximum, 0);
}

TEST_F(SbankTest, BadHeadersAndTablesRefuseTheBank) {
  KitPwfBank b = Bank(2);
  b.sets.push_back({"s", 0x10000, 0, 500, 0, {Layer({0})}});
  std::vector<uint8_t> good;
  ASSERT_TRUE(kit_PwfBuild(b, &good, nullptr));
  struct Case {
    const char* what;
    uint32_t at, value;
  };
  const Case cases[] = {
      {"header below 20", 0, 19},
      {"header past the end", 0, uint32_t(good.size() + 1)},
      {"sound table past the end", 8, 0x10000000},
      {"trigger table past the end", 12, 0x10000000},
      {"set section past the end", 16, uint32_t(good.size() - 2)},
      {"set section too small", 28 + 2 * 52, 8},
      {"set table past the end", 28 + 2 * 52 + 4, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    // Each case starts from the good image, so the one patched field is the only reason to refuse
    // it.
    image_ = good;
    wr_u32le(&image_[c.at], c.value);
    SndBank bank{};
    EXPECT_EQ(sndtrig_OpenImage(image_.data(), image_.size(), "t", &bank, -1), 0) << c.what;
    EXPECT_EQ(bank.loaded, 0) << c.what;
    EXPECT_EQ(bank.sounds, nullptr) << c.what;
  }
  // One bank serves the remaining attempts; that works only because a refused open leaves it
  // closed, since an open bank would return 1.
  SndBank bank{};
  EXPECT_EQ(sndtrig_OpenImage(good.data(), 3, "t", &bank, -1), 0);
  EXPECT_EQ(sndtrig_Open("no_such_bank.pwf", &bank, -1), 0);

  // A refused bank leaves a line in the error log.
  TestDir dir("br2_sbank_log_", TestDir::Enter);
  // The test enters the directory, so the bank is found by its bare name and errorlog.txt is read
  // back from the same place.
  ASSERT_TRUE(dir.ok());
  util_ErrorLogEnable(1);
  image_ = good;
  wr_u32le(&image_[0], 7);
  ASSERT_TRUE(test_WriteFile(dir.path() / "bad.pwf", image_));
  EXPECT_EQ(sndtrig_Open("bad.pwf", &bank, -1), 0);
  const std::string log = test_ReadFile(dir.path() / "errorlog.txt");
  util_ErrorLogEnable(0);
  EXPECT_NE(log.find("Sound bank bad.pwf refused: bad header size"), std::string::npos) << log;
}

TEST_F(SbankTest, BanksOpenFromFilesAndLoadTheirRecordingsLater) {
  TestDir dir("br2_sbank_", TestDir::Enter);
  ASSERT_TRUE(dir.ok());
  KitPwfBank b = Bank(2);
  b.sets.push_back({"s", 0x10000, 0, 500, 0, {Layer({1})}});
  ASSERT_TRUE(kit_PwfBuild(b, &image_, nullptr));
  ASSERT_TRUE(test_WriteFile(dir.path() / "disk.pwf", image_));
  ASSERT_EQ(sndtrig_OpenDefault("disk.pwf", &bank_), 1);
  EXPECT_EQ(bank_.owner, -1);
  // The recording is read from disk only now, on first play; the open did not load it.
  EXPECT_EQ(PlayOne(0), 1);
  EXPECT_EQ(samp_Data(bank_.sounds[1].sample)[0], 101);
}

// An independent writer (Python's struct module) makes a bank; our reader
// must find the sets it describes.
TEST_F(SbankTest, ReadsTheBankAnIndependentWriterMakes) {
  // Without the interpreter the test is skipped rather than failed.
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 not installed";
  TestDir dir("br2_sbank_py_");
  ASSERT_TRUE(dir.ok());
  const std::string out = (dir.path() / "py.pwf").string();
  const std::string cmd = "/usr/bin/python3 " BR2_SOURCE_DIR "/tests/audio/make_pwf.py " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  image_ = test_ReadBytes(out);
  ASSERT_FALSE(image_.empty());
  ASSERT_EQ(sndtrig_OpenImage(image_.data(), image_.size(), "py.pwf", &bank_, -1), 1);
  ASSERT_EQ(bank_.soundCount, 3u);
  EXPECT_STREQ(bank_.sounds[0].name, "tap");
  EXPECT_STREQ(bank_.sounds[2].name, "hum");
  ASSERT_EQ(bank_.setCount, 2u);
  const SndSet& shot = bank_.sets[sndtrig_FindSet("GS_TEST_SHOT", &bank_)];
  EXPECT_EQ(shot.range, 300u);
  EXPECT_EQ(shot.pitchBase, 0x10000);
  EXPECT_EQ(shot.pitchRange, 0x1000);
  ASSERT_EQ(shot.layerCount, 2);
  const SndLayer* near = sndtrig_Layer(&bank_, &shot, 0);
  const SndLayer* far = sndtrig_Layer(&bank_, &shot, 1);
  EXPECT_EQ(near->flags, 0x7u);
  EXPECT_EQ(near->range, 100u);
  ASSERT_EQ(near->memberCount, 1);
  EXPECT_EQ(near->members[0].sound, 0u);
  EXPECT_EQ(near->members[0].volume, 255);
  EXPECT_EQ(far->range, 300u);
  EXPECT_EQ(far->members[0].sound, 1u);
  EXPECT_EQ(far->members[0].volume, 180);
  EXPECT_EQ(far->members[0].maximum, 200);
  const SndSet& steps = bank_.sets[sndtrig_FindSet("FS_TEST", &bank_)];
  ASSERT_EQ(steps.layerCount, 1);
  const SndLayer* l = sndtrig_Layer(&bank_, &steps, 0);
  EXPECT_EQ(l->flags, 0x17u);
  ASSERT_EQ(l->memberCount, 3);
  EXPECT_EQ(l->members[2].sound, 2u);
  EXPECT_EQ(l->members[1].pitchBase, 0x18000);
  // The layer takes its members in turn (0x17), so the first play after the state reset is member
  // 0.
  EXPECT_EQ(PlayOne(sndtrig_FindSet("FS_TEST", &bank_)), 0);
  EXPECT_EQ(samp_Count(bank_.sounds[0].sample), 8u);
}

}  // namespace

namespace {

// The fuzz target's seed bank is what the kit writes now.
TEST(SbankSeed, FuzzSeedIsTheKitsBank) {
  // The images are compared byte for byte, so a change to the kit's writer, to the helpers above
  // or to these three sets shows up here. The sets cover ranged layers, members in turn, a layer
  // with 0x20 and a random run.
  KitPwfBank b = Bank(3);
  b.sets.push_back({"GS_M16_SHOT", 0x10000, 0x800, 300, 0, {Layer({0}, 0x7, 100), Layer({1}, 0x7, 300)}});
  b.sets.push_back({"FS_DIRT_R", 0x10000, 0, 60, 1, {Layer({0, 1, 2}, 0x17), Layer({2}, 0x26)}});
  b.sets.push_back({"BULLET_DIRT", 0x10000, 0, 150, 0, {Layer({0, 1, 2}, 0x87, 150)}});
  std::vector<uint8_t> image;
  ASSERT_TRUE(kit_PwfBuild(b, &image, nullptr));
  EXPECT_EQ(test_SeedFile("banks", "kit.pwf", image), image);
}

}  // namespace
