// The sample set's sounds read back through the game's readers, and the
// synthesiser's tones checked by sox.
#include "tools/kit/sample_sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sbank.h"
#include "audio/sdef.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "platform/plat.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/sample.h"
#include "tools/kit/wav.h"
#include "world/wpn.h"

namespace {

// Reads the sample's sound bank, loop definitions and waves back through the game's audio readers
// on the headless platform. The fixture writes the set, opens the archives and sets the key for
// definition files; each test then opens the bank or the loop file it needs. The tone test builds
// recordings in memory and hands them to sox through Frequency(), which gives a measure
// independent of the kit's own code.
class SampleSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    setenv("BR2_PLATFORM", "headless", 1);  // also when the binary runs outside CTest
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    test_StartHeaps(32u << 20, 1u << 20, 1u << 20);
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
    ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
    // sdef_Init takes just a file name, so the key for definition files is set beforehand.
    util_SetDefFileKey(UTIL_DEF_KEY);
    sdef_Reset();
  }
  void TearDown() override {
    // This also runs after tests that never open the bank; bank_ is zeroed at the start for that
    // case.
    sndtrig_Close(&bank_);
    sdef_Shutdown();
    sdef_Reset();
    file_Reset();
    mem_ResetAll();
  }
  // sox's rough frequency of a recording's file.
  double Frequency(const std::vector<uint8_t>& wav) {
    const auto path = tmp_.path() / "tone.wav";
    EXPECT_TRUE(test_WriteFile(path, wav));
    // sox prints its statistics on the error stream, hence the redirection into the pipe.
    FILE* f = popen(("/usr/bin/sox " + path.string() + " -n stat 2>&1").c_str(), "r");
    // Stays at -1 when sox does not start or prints no such line, so the caller's comparison fails
    // instead of using a stale value.
    double hz = -1;
    char line[256];
    // The label is 18 characters long, so the number is read from just behind it; atof skips the
    // blanks between.
    while (f && std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Rough   frequency:", 18) == 0) hz = std::atof(line + 18);
    if (f) pclose(f);
    return hz;
  }
  TestDir tmp_{"br2_sample_sound_", TestDir::Enter};
  SndBank bank_{};
};

TEST_F(SampleSoundTest, BankHoldsASetForEverySampleMissionSound) {
  ASSERT_EQ(sndtrig_OpenDefault(KIT_SAMPLE_BANK, &bank_), 1);
  for (uint32_t i = 0; i < bank_.soundCount; ++i)
    EXPECT_NE(sndtrig_GetSample(bank_.sounds[i].name, &bank_), nullptr) << bank_.sounds[i].name;
  for (const KitSampleSoundSet& s : kit_SampleSoundSets()) {
    EXPECT_EQ(s.name, sdef_Name(s.id)) << s.id;  // names from the game's own table
    EXPECT_GE(sndtrig_FindSet(s.name.c_str(), &bank_), 0) << s.name;
  }
  // The loadouts' shots have a near and a far ranged layer.
  const WeaponChoice& rifle = wpn_BuiltinChoices()[kit_SampleMission().defaultGear[1]];
  const int32_t kind = wpn_BuiltinWeapons()[rifle.weapons[0]].roundKind;
  const RoundKind& r = wpn_BuiltinRounds()[kind];
  const SndSet* shot = sndtrig_Set(&bank_, sndtrig_FindSet(sdef_Name(r.fireSound), &bank_));
  ASSERT_NE(shot, nullptr) << r.fireSound;
  ASSERT_EQ(shot->layerCount, 2);
  // The near layer comes first, so its range must be the smaller one.
  EXPECT_LT(sndtrig_Layer(&bank_, shot, 0)->range, sndtrig_Layer(&bank_, shot, 1)->range);
  // A number of 0 means the round has no such sound and is skipped; the others must each have a
  // set in the bank.
  for (int32_t id : {r.boltSound, r.reloadSound, r.extraSound, 65, 130, 139, 57, 308, 356})
    if (id) {
      EXPECT_GE(sndtrig_FindSet(sdef_Name(id), &bank_), 0) << id;
    }
  // Footsteps alternate, impacts run at random.
  EXPECT_TRUE(sndtrig_Layer(&bank_, sndtrig_Set(&bank_, sndtrig_FindSet("FS_GRASS_L", &bank_)), 0)->flags &
              SNDLAYER_SEQUENTIAL);
  EXPECT_TRUE(sndtrig_Layer(&bank_, sndtrig_Set(&bank_, sndtrig_FindSet("BULLET_DIRT", &bank_)), 0)->flags &
              SNDLAYER_RANDOM_RUN);
}

TEST_F(SampleSoundTest, LoopDefNamesTheLoopOfTheMarkerAndItsWave) {
  sdef_Init(KIT_SAMPLE_LOOPS);
  ASSERT_EQ(sdef_LoopCount(), 1);
  // The number 605 ties the parts together: the loop bears its name, and the marker's item id
  // leads to it below.
  EXPECT_STREQ(sdef_Loop(0)->name, sdef_Name(605));
  EXPECT_STREQ(sdef_Loop(0)->wave, KIT_SAMPLE_LOOP_WAVE);
  EXPECT_EQ(sdef_MarkerSound(KIT_SAMPLE_LOOP_MARKER_ID), 605);
  // The definition names the wave without its ending, so it is added for the file look-up.
  SampHeader* s = snd_LoadSample((std::string(KIT_SAMPLE_LOOP_WAVE) + ".wav").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(samp_Count(s), 22050u);  // one second, whole periods: it loops seamlessly
  // Samples 22000 to 22049 are the last fifty of 22050, and the play position jumps from there to
  // sample 0.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(samp_Data(s)[22000 + i], samp_Data(s)[i]) << i;  // the last period is the first
  snd_FreeSample(s);
}

TEST_F(SampleSoundTest, SoxFindsEachToneAtItsStatedFrequency) {
  if (access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "/usr/bin/sox not installed";
  struct Case {
    int hz;
    int ms;
    bool fade;
  };
  const Case cases[] = {{KIT_SAMPLE_LOOP_HZ, 1000, false}, {KIT_SAMPLE_SHOT_HZ, 250, true},
                        {KIT_SAMPLE_IMPACT_HZ, 60, true},  {KIT_SAMPLE_STEP_HZ, 80, true},
                        {KIT_SAMPLE_BLAST_HZ, 800, true},  {KIT_SAMPLE_CLICK_HZ, 60, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> wav;
    // A peak of 20000 stays below the 16-bit limit of 32767, so the waves are not clipped, which
    // would distort the tone.
    ASSERT_TRUE(kit_WavBuild16(kit_SynthTone(c.hz, c.ms, 20000, c.fade), 1, 22050, &wav, nullptr));
    // The estimate is rough and the shortest tones last 60 ms, so 5 percent either way is allowed:
    // a 400 Hz tone may read 380 to 420.
    EXPECT_NEAR(Frequency(wav), c.hz, c.hz * 0.05) << c.hz;
  }
  // The finished loop recording is held to a fixed 5 Hz instead of a share of its tone.
  EXPECT_NEAR(Frequency(kit_SampleLoopWav()), KIT_SAMPLE_LOOP_HZ, 5);
}

}  // namespace
