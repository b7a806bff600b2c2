// The sound definitions in the sample mission: the world ticks the same with
// sound off and on the null sink, the soldier's footsteps and the marker's
// loop sound, and an in-place restart brings the loop back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sdef.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/util.h"
#include "platform/plat.h"
#include "render/modelbin.h"
#include "shell/app.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_sound.h"
#include "world/dcb.h"
#include "world/evt.h"
#include "world/game.h"
#include "world/hash.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/listener.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

class SdefMissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
  }
  void TearDown() override {
    stop();
    tmp_.remove();
  }
  void stop() {
    sdef_Shutdown();
    sdef_Reset();
    mission_ClearWorld();
    ksa_FreeCache();
    modelbin_FreeAll();
    item_FreeDefs();
    terr_Free();
    move_SetHooks(nullptr);
    snd_ResetForTests();
    plat_AudioClose();
    file_Reset();
    mem_ResetAll();
  }
  // The mission start as the Game Loop makes it, with sound on the null sink
  // or off.
  ::testing::AssertionResult start(bool sound) {
    plat_HeadlessReset();
    snd_ResetForTests();
    mix_Init();
    test_StartHeaps(96u << 20, 8u << 20, 1u << 20);
    if (sound && snd_Init(1) != 1) return ::testing::AssertionFailure() << "null sink";
    session_Reset();
    std::snprintf(g_session.missionFile, sizeof g_session.missionFile, "%s", KIT_SAMPLE_MISSION);
    util_SetDefFileKey(UTIL_DEF_KEY);
    ksa_InitCache();
    modelbin_Reset();
    dcb_ResetWorld();
    evt_ResetToggle();  // a fresh mission start
    obj_Reset();
    wpn_Reset();
    move_Reset();
    listener_Reset();
    sndtrig_ResetState();
    sdef_Reset();
    math_SetSeed(MATH_RAND_SEED);
    if (pff_OpenPair("br2.pff", "terrains.pff", "") != 0) return ::testing::AssertionFailure() << "archives";
    sdef_Init(KIT_SAMPLE_LOOPS);
    if (item_LoadDefs("items.def", UTIL_DEF_KEY) != 1) return ::testing::AssertionFailure() << "items.def";
    obj_BindItems();
    app_InstallWorldHooks();
    for (int32_t i = 1; i < item_Count(); i++) {
      ItemDef* d = item_Get(i);
      if (d->graphic[0] && !(d->model = modelbin_Find(d->graphic, 0, nullptr)))
        return ::testing::AssertionFailure() << d->graphic;
      if (d->chr_file[0] && !(d->skeleton = ksa_Get(d->chr_file))) return ::testing::AssertionFailure() << d->chr_file;
      if (d->anim_def[0] && !(d->animTable = panim_Get(d->anim_def, UTIL_DEF_KEY)))
        return ::testing::AssertionFailure() << d->anim_def;
    }
    if (!mission_LoadWorld(KIT_SAMPLE_MISSION, nullptr, 0)) return ::testing::AssertionFailure() << "mission";
    if (terr_Load(mission_Header()->terrain, 0, 0, nullptr) != 1) return ::testing::AssertionFailure() << "terrain";
    game_SettleObjects();  // the mission's heights are above the ground
    for (int32_t s = 0; s < dcb_Count(DCB_ORGANICS); s++) {
      DCB* d = dcb_At(DCB_ORGANICS, s);
      if (d->itemIndex && d->def->skeleton) d->anim = ksa_NewPlayer(d->def->skeleton);
    }
    sdef_LoadBanks("br2.pwf", "new.pwf");
    sdef_AttachMarkerSounds();
    soldier_ = dcb_At(DCB_ORGANICS, 0);
    soldier_->control = 1u << DCB_C_GAIT_SHIFT;  // walking ahead
    obj_SetLocalSoldier(soldier_);
    move_GatherAll();
    return ::testing::AssertionSuccess();
  }
  // One game tick as the Game Loop runs it, with 16 ms of sound.
  void tick(int32_t t) {
    move_WorldTick(t);
    sdef_UpdateAmbient();
    sdef_TickDelayed();
    plat_HeadlessAdvance(16);
  }
  TestDir tmp_{"br2_sdef_mission_", TestDir::Enter};
  DCB* soldier_ = nullptr;
};

TEST_F(SdefMissionTest, SoundOffAndTheNullSinkTickTheSameWorld) {
  constexpr int32_t kTicks = 201;  // ends on an odd tick: the listener has just moved
  std::vector<uint64_t> off, on;
  ASSERT_TRUE(start(false));
  EXPECT_EQ(sdef_GetRange(82), 600 << 16);  // banks bind with sound off
  for (int32_t t = 1; t <= kTicks; ++t) {
    tick(t);
    off.push_back(hash_World());
  }
  stop();
  ASSERT_TRUE(start(true));
  int started = 0;
  SoundHandle last = 0;
  for (int32_t t = 1; t <= kTicks; ++t) {
    tick(t);
    on.push_back(hash_World());
    const SoundHandle h = sndtrig_PlayList()[0].handle;
    if (h && h != last) ++started;
    last = h;
  }
  EXPECT_EQ(off, on);
  EXPECT_GT(started, 4);  // footsteps, one every four frames of the walk
  // The listener moved to the soldier at the start of the last tick.
  EXPECT_NEAR(listener_Get().x, soldier_->x, 1 << 16);
  EXPECT_NEAR(listener_Get().y, soldier_->y, 1 << 16);
}

TEST_F(SdefMissionTest, MarkerLoopGrowsLouderNearerAndComesBackAfterARestart) {
  ASSERT_TRUE(start(true));
  const DCB* marker = nullptr;
  for (int32_t i = 0; i < dcb_TableSize(DCB_MARKERS); ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, i);
    if (m->itemIndex && m->def && m->def->id == KIT_SAMPLE_LOOP_MARKER_ID) marker = m;
  }
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(marker->emitter, 0);
  int32_t lastDistance = -1, lastVolume = -1, changes = 0;
  for (int32_t t = 1; t <= 400; ++t) {
    // He keeps walking ahead the whole time; his own orders would stop him
    // at a tick that hangs on the think phases the mission's objects get.
    soldier_->control = (soldier_->control & ~DCB_C_GAIT_MASK) | (1u << DCB_C_GAIT_SHIFT);
    tick(t);
    if (t % 8 != 0 || t < 16) continue;  // the mixer takes the loop at its next 100 ms call
    const MixVoice* v = mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE);
    ASSERT_NE(v->s.sample, nullptr) << t;  // the loop plays on voice 10
    const int32_t d = math_Distance3(std::abs(marker->x - soldier_->x), std::abs(marker->y - soldier_->y),
                                     std::abs(marker->z - soldier_->z));
    if (lastDistance >= 0 && d != lastDistance) {
      // Nearer is louder, farther quieter.
      if (d < lastDistance) {
        EXPECT_GE(v->s.volume, lastVolume) << t;
      } else {
        EXPECT_LE(v->s.volume, lastVolume) << t;
      }
      ++changes;
    }
    lastDistance = d;
    lastVolume = v->s.volume;
  }
  EXPECT_GT(changes, 10);

  sdef_RestartMission();
  for (int v = SDEF_FIRST_AMBIENT_VOICE; v < SDEF_FIRST_AMBIENT_VOICE + SDEF_AMBIENT_VOICES; ++v)
    EXPECT_TRUE(mix_PlayingVoice(v)->reserved) << v;
  sdef_AttachMarkerSounds();
  for (int32_t t = 401; t <= 416; ++t) tick(t);
  EXPECT_NE(sdef_AmbientVoiceHandle(0), 0);
  EXPECT_NE(mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE)->s.sample, nullptr);
}

}  // namespace
