// Sound definitions on the null sink: the table, loop definitions, bank
// binding, pan and distance, delayed sounds and the ambient voices.
#include "audio/sdef.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/dlg.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/util.h"
#include "platform/plat.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/deffile.h"
#include "tools/kit/loopdef.h"
#include "tools/kit/pwf.h"
#include "tools/kit/wav.h"
#include "world/dcb.h"
#include "world/listener.h"
#include "world/move.h"
#include "shell/app.h"

namespace {

constexpr int32_t U = 65536;  // one world unit

std::vector<uint8_t> Wav(uint8_t value, size_t n = 4410) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> s(n, 128);
  for (size_t i = 0; i < n; ++i) s[i] = (i & 1) ? value : uint8_t(256 - value);
  EXPECT_TRUE(kit_WavBuild8(s, 1, 22050, &out, nullptr));
  return out;
}

KitPwfLayer Layer(uint32_t sound, uint32_t range = 0, uint32_t flags = 0x7) {
  KitPwfLayer l;
  l.flags = flags;
  l.range = range;
  KitPwfMember m;
  m.sound = sound;
  l.members.push_back(m);
  return l;
}

struct Request {
  int voice, pan, volume;
  const SampHeader* sample;
};

class SdefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    plat_HeadlessAudioAutoPull(false);
    snd_ResetForTests();
    mix_Init();
    test_StartHeaps(8 << 20, 1 << 20, 1 << 20);
    util_SetDefFileKey(UTIL_DEF_KEY);
    ASSERT_EQ(snd_Init(1), 1);
    sndtrig_ResetState();
    sdef_Reset();
    dcb_ResetWorld();
    listener_Reset();
    std::memset(&g_session, 0, sizeof g_session);

    // Main bank: a near and a far shot layer, a blast, a footstep; the second
    // bank has its own footstep.
    KitPwfBank main;
    main.sounds = {{"near", Wav(200)}, {"far", Wav(150)}, {"blast", Wav(250)}, {"step", Wav(180)}};
    main.sets.push_back({"GS_M16_SHOT", 0x10000, 0, 200, 0, {Layer(0, 50), Layer(1, 200)}});
    main.sets.push_back({"EXPLO_LAW", 0x10000, 0, 1000, 0, {Layer(2)}});
    main.sets.push_back({"FS_DIRT_R", 0x10000, 0, 60, 0, {Layer(3)}});
    main.sets.push_back({"BULLET_BY", 0x10000, 0, 40000, 0, {Layer(3)}});
    main.sets.push_back({"AIVPU1_DEATH", 0x10000, 0, 1000, 0, {Layer(1)}});
    Write("br2.pwf", main);
    KitPwfBank second;
    second.sounds = {{"newstep", Wav(90)}};
    second.sets.push_back({"FS_DIRT_R", 0x10000, 0, 60, 0, {Layer(0)}});
    Write("new.pwf", second);
    ASSERT_TRUE(test_WriteFile(dir_.path() / "hum.wav", Wav(170)));
    std::vector<KitLoopDef> loops = {
        {"antloop1", "hum", 200, 255, 100},
        {"antloop2", "HUM", 100, 150, 50, 3, 4, true, true},
        {"zaireloop1", "nofile", 255, 255, 100},
        {"averyverylongname", "hum", 255, 255, 100},
        {"iranloop1", "../hum", 255, 255, 100},
        {"kazloop1", "hum", 999, -3, 99999},
    };
    ASSERT_TRUE(kit_DefFileWrite((dir_.path() / "loop.def").string(), kit_LoopDefLines(loops, 3), true,
                                 UTIL_DEF_KEY, nullptr));
    sdef_Init("loop.def");
  }
  void TearDown() override {
    sdef_Shutdown();
    sdef_Reset();
    dcb_ResetWorld();
    snd_ResetForTests();
    plat_AudioClose();
    plat_HeadlessAudioAutoPull(true);
    file_Reset();
    mem_ResetAll();
  }
  void Write(const char* name, const KitPwfBank& b) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(kit_PwfBuild(b, &image, nullptr));
    ASSERT_TRUE(test_WriteFile(dir_.path() / name, image));
  }
  // Start requests waiting for the mixer, then cleared.
  static std::vector<Request> Taken() {
    std::vector<Request> out;
    for (int v = 0; v < MIX_VOICES; ++v) {
      const MixVoice* r = mix_StartRequest(v);
      if (r->active) out.push_back({v, r->s.pan, r->s.volume, r->s.sample});
    }
    snd_StopAll();
    return out;
  }
  static void Pull(int frames = MIX_CALL_FRAMES) {
    std::vector<int16_t> out(size_t(frames) * 2);
    plat_HeadlessAudioPull(out.data(), frames);
  }
  static void Ambient() {
    for (int i = 0; i < 8; ++i) sdef_UpdateAmbient();
    Pull();
  }
  // An object in the item table at a place.
  DCB* Object(int slot, int32_t x, int32_t y, int32_t z = 0) {
    DCB* d = dcb_At(DCB_ITEMS, slot);
    d->itemIndex = 1;
    d->serial = uint32_t(1000 + slot);
    d->x = x;
    d->y = y;
    d->z = z;
    return d;
  }
  // The ambient voice playing an emitter slot, -1 for none.
  static int VoiceOf(int32_t emitter) {
    const uint32_t serial = emitter ? sdef_EmitterSerial(emitter - 1) : 0;
    for (int k = 0; k < SDEF_AMBIENT_VOICES; ++k)
      if (serial && sdef_AmbientVoiceSerial(k) == serial) return k;
    return -1;
  }
  TestDir dir_{"br2_sdef_", TestDir::Enter};
};

TEST_F(SdefTest, TableHoldsEveryIdAtItsIndexAndFindsNamesCaseBlind) {
  int present = 0;
  for (int32_t id = 0; id < SDEF_IDS; ++id) {
    const SoundDef* e = sdef_Entry(id);
    if (!e->flags) continue;
    ++present;
    EXPECT_EQ(e->id, id);
  }
  EXPECT_EQ(present, 469);
  struct Case {
    const char* name;
    int32_t id;
  };
  const Case cases[] = {{"fire1", 501},    {"FIRE1", 501},      {"BULLET_GRASS", 64}, {"GS_M16_SHOT", 82},
                        {"antloop1", 605}, {"Gazelle", 502},    {"", 0},              {"nothing", 0},
                        {"FS_WATER_L", 136}, {"GS_UDPISTOL", 810}};
  for (const Case& c : cases) EXPECT_EQ(sdef_FindSound(c.name), c.id) << c.name;
  EXPECT_EQ(sdef_FindSound(nullptr), 0);
  EXPECT_EQ(sdef_Entry(1024), nullptr);
  EXPECT_EQ(sdef_Entry(504)->flags, uint32_t(SDEF_KIND_AMBIENT));
  EXPECT_STREQ(sdef_Name(66), "BULLET_GRASS");  // duplicates stay
}

TEST_F(SdefTest, LoopDefinitionsAreReadBoundedAndHeld) {
  EXPECT_EQ(sdef_LoopVersion(), 3);
  ASSERT_EQ(sdef_LoopCount(), 4);  // the long name and the path are skipped
  const AmbientDef* a = sdef_Loop(0);
  EXPECT_STREQ(a->name, "antloop1");
  EXPECT_STREQ(a->wave, "hum");
  EXPECT_EQ(a->volume, 200);
  EXPECT_EQ(a->range, 100 * U);
  const AmbientDef* b = sdef_Loop(1);
  EXPECT_EQ(b->flags, SDEF_LOOP_USE_RPM | SDEF_LOOP_USE_DOPPLER);
  EXPECT_EQ(b->value6, 3);
  EXPECT_EQ(b->value7, 4);
  const AmbientDef* k = sdef_Loop(3);
  EXPECT_STREQ(k->name, "kazloop1");
  EXPECT_EQ(k->volume, 255);
  EXPECT_EQ(k->maximum, 0);
  EXPECT_EQ(k->range, 32767 * U);

  // The same text stored plain reads the same.
  ASSERT_TRUE(kit_DefFileWrite("plain.def", {"antloop1 hum 10 20 30"}, false, 0, nullptr));
  sdef_Init("plain.def");
  ASSERT_EQ(sdef_LoopCount(), 1);
  EXPECT_EQ(sdef_Loop(0)->maximum, 20);
  sdef_Init("missing.def");
  EXPECT_EQ(sdef_LoopCount(), 0);
}

TEST_F(SdefTest, SecondBankSetsComeFirstAndBanksBindWithSoundOff) {
  snd_Shutdown();  // sound off: binding is the same
  sdef_LoadBanks("br2.pwf", "new.pwf");
  EXPECT_TRUE(sdef_Entry(130)->flags & SDEF_FROM_SECOND);
  EXPECT_FALSE(sdef_Entry(82)->flags & SDEF_FROM_SECOND);
  EXPECT_EQ(sdef_GetRange(82), 200 * U);
  EXPECT_EQ(sdef_GetRange(65), INT32_MAX);  // 40000 units do not fit: saturated
  EXPECT_EQ(sdef_GetRange(81), 0);          // no set of that name
  EXPECT_EQ(sdef_GetRange(605), 0);         // ambient
  EXPECT_EQ(sdef_GetRange(-1), 0);
  EXPECT_EQ(sdef_Entry(605)->binding, 0);
  EXPECT_EQ(sdef_Entry(606)->binding, 1);
  EXPECT_EQ(sdef_Entry(635)->binding, -1);  // its line was skipped

  ASSERT_EQ(snd_Init(1), 1);
  sdef_Play(130);
  const std::vector<Request> r = Taken();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sample, sdef_Bank(1)->sounds[0].sample);
  // Without "new.pwf" the main bank's set binds.
  sdef_Shutdown();
  sdef_LoadBanks("br2.pwf", "absent.pwf");
  EXPECT_FALSE(sdef_Entry(130)->flags & SDEF_FROM_SECOND);
  EXPECT_EQ(sdef_GetRange(130), 60 * U);
}

TEST_F(SdefTest, PanFollowsTheDirectionFromTheListener) {
  sdef_LoadBanks("br2.pwf", nullptr);
  struct Case {
    uint32_t heading;
    int32_t dx, dy;
    int pan;
  };
  const Case cases[] = {
      {0, 100, 0, 255},           // ahead
      {0, 0, 100, 63},            // to the left (+y)
      {0, -100, 0, 127},          // behind
      {0, 0, -100, 191},          // to the right
      {0x40000000, 0, 100, 255},  // facing +y: ahead
      {0x40000000, 100, 0, 191},  // facing +y: +x is on the right
      {0x40000000, 0, 0, 255},    // at the listener's own spot: ahead, whatever he faces
      {0xA0000000, 0, 0, 255},
  };
  for (const Case& c : cases) {
    sdef_SetListener(50 * U, 60 * U, 0, c.heading, 0);
    EXPECT_EQ(sdef_PanTo(50 * U + c.dx * U, 60 * U + c.dy * U), c.pan) << c.heading << " " << c.dx << " " << c.dy;
    sdef_PlayAt2D(308, 50 * U + c.dx * U, 60 * U + c.dy * U);
    const std::vector<Request> r = Taken();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].pan, c.pan);
  }
  EXPECT_EQ(listener_Get().x, 50 * U);
  EXPECT_EQ(listener_Get().y, 60 * U);
}

TEST_F(SdefTest, DistanceSetsTheLayerVolumesAndTheRangeCutsOff) {
  sdef_LoadBanks("br2.pwf", nullptr);
  sdef_SetListener(100 * U, 100 * U, 10 * U, 0, 0);
  struct Case {
    int32_t dx;
    size_t sounds;
    int nearVolume, farVolume;
  };
  const Case cases[] = {
      {0, 2, 254, 254},
      {25, 2, 16, 80},   // half the near range (curve 17), an eighth of the far one (81)
      {50, 2, 0, 43},
      {200, 2, 0, 0},    // at the set's range: still plays
      {201, 0, 0, 0},    // one unit beyond: nothing
  };
  for (const Case& c : cases) {
    sdef_PlayAt(82, (100 + c.dx) * U, 100 * U, 10 * U);
    const std::vector<Request> r = Taken();
    ASSERT_EQ(r.size(), c.sounds) << c.dx;
    if (!c.sounds) continue;
    EXPECT_EQ(r[0].volume, c.nearVolume) << c.dx;
    EXPECT_EQ(r[1].volume, c.farVolume) << c.dx;
  }
  // Ids that are not bound to a set play nothing: unbound, ambient, outside.
  for (int32_t id : {81, 605, 1024, -5, 4000}) {
    sdef_Play(id);
    sdef_PlayAt(id, 100 * U, 100 * U, 10 * U);
    sdef_PlayAtDelayed(id, 100 * U, 100 * U, 10 * U);
    EXPECT_TRUE(Taken().empty()) << id;
  }
  // Far from the world's middle, offsets saturate instead of wrapping.
  sdef_SetListener(INT32_MAX, INT32_MAX, INT32_MAX, 0, 0);
  sdef_PlayAt(65, INT32_MIN, INT32_MIN, INT32_MIN);
  EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(SdefTest, FarSoundsWaitForTheSpeedOfSound) {
  sdef_LoadBanks("br2.pwf", nullptr);
  sdef_SetListener(0, 0, 0, 0, 0);
  sdef_PlayAtDelayed(308, 29 * U, 0, 0);
  EXPECT_EQ(Taken().size(), 1u);  // near: at once
  EXPECT_EQ(sdef_DelayedCount(), 0);
  sdef_PlayAtDelayed(308, 350 * U, 0, 0);
  EXPECT_TRUE(Taken().empty());
  int heardAt = 0;
  for (int tick = 1; tick <= 70 && !heardAt; ++tick) {
    sdef_TickDelayed();
    if (!Taken().empty()) heardAt = tick;
  }
  EXPECT_EQ(heardAt, 62);
  EXPECT_EQ(sdef_DelayedCount(), 0);
  // The listener walks away before the sound arrives: tested again, silent.
  sdef_PlayAtDelayed(308, 700 * U, 0, 0);
  sdef_SetListener(-800 * U, 0, 0, 0, 0);
  for (int tick = 0; tick < 200; ++tick) sdef_TickDelayed();
  EXPECT_TRUE(Taken().empty());
  // Beyond the range: never queued. A full table drops the rest.
  sdef_SetListener(0, 0, 0, 0, 0);
  sdef_PlayAtDelayed(308, 1001 * U, 0, 0);
  EXPECT_EQ(sdef_DelayedCount(), 0);
  for (int i = 0; i < SDEF_DELAY_SLOTS + 5; ++i) sdef_PlayAtDelayed(308, 500 * U, 0, 0);
  EXPECT_EQ(sdef_DelayedCount(), SDEF_DELAY_SLOTS);
  // A restart (and a new mission) forgets them.
  sdef_RestartMission();
  EXPECT_EQ(sdef_DelayedCount(), 0);
  for (int v = SDEF_FIRST_AMBIENT_VOICE; v < SDEF_FIRST_AMBIENT_VOICE + SDEF_AMBIENT_VOICES; ++v)
    EXPECT_TRUE(mix_PlayingVoice(v)->reserved) << v;
}

// The world's hooks as start-up installs them: a person's phrase comes from
// one unit above it at the speed of sound; place sounds play at once.
TEST_F(SdefTest, WorldHooksPlayPhrasesLateAndPlaceSoundsAtOnce) {
  sdef_LoadBanks("br2.pwf", nullptr);
  app_InstallWorldHooks();
  const MoveHooks& h = move_Hooks();
  ASSERT_NE(h.phraseSound, nullptr);
  ASSERT_NE(h.sound, nullptr);
  sdef_SetListener(0, 0, 0, 0, 0);
  ItemDef def{};
  def.phrase_set = 1;  // death phrase: sound 156
  DCB* person = Object(0, 350 * U, 0, -U);
  person->def = &def;
  h.phraseSound(person, 7);
  EXPECT_EQ(sdef_DelayedCount(), 1);
  for (int tick = 1; tick < 62; ++tick) sdef_TickDelayed();
  EXPECT_TRUE(Taken().empty());
  sdef_TickDelayed();
  EXPECT_EQ(Taken().size(), 1u);
  h.sound(308, 500 * U, 0, 0);
  EXPECT_EQ(Taken().size(), 1u);
  move_SetHooks(nullptr);
}

TEST_F(SdefTest, SixLoudestEmittersHaveTheAmbientVoices) {
  sdef_LoadBanks("br2.pwf", nullptr);
  sdef_SetListener(0, 0, 0, 0, 0);
  int32_t slots[7];
  for (int i = 0; i < 7; ++i) {
    slots[i] = sdef_AttachEmitter(Object(i, (10 + 10 * i) * U, 0), 605, 0, 0);
    ASSERT_NE(slots[i], 0);
    EXPECT_EQ(dcb_At(DCB_ITEMS, i)->emitter, slots[i]);
  }
  EXPECT_EQ(sdef_AttachEmitter(dcb_At(DCB_ITEMS, 0), 605, 1, 0), slots[0]);  // already there
  Ambient();
  for (int i = 0; i < 6; ++i) EXPECT_GE(VoiceOf(slots[i]), 0) << i;
  EXPECT_EQ(VoiceOf(slots[6]), -1);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NE(sdef_AmbientVoiceHandle(k), 0);
    EXPECT_NE(mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE + k)->s.sample, nullptr);
  }
  // The nearest walks out of range: its voice goes to the seventh at once.
  const int freed = VoiceOf(slots[0]);
  dcb_At(DCB_ITEMS, 0)->x = 500 * U;
  Ambient();
  EXPECT_EQ(VoiceOf(slots[0]), -1);
  EXPECT_EQ(VoiceOf(slots[6]), freed);
  // Nothing happens between every eighth call.
  dcb_At(DCB_ITEMS, 0)->x = 10 * U;
  sdef_UpdateAmbient();
  EXPECT_EQ(VoiceOf(slots[0]), -1);
}

TEST_F(SdefTest, MovingEmitterIsPannedAndFreedOrReusedObjectsFallSilent) {
  sdef_LoadBanks("br2.pwf", nullptr);
  sdef_SetListener(0, 0, 0, 0, 0);
  DCB* a = Object(0, 0, 20 * U);
  DCB* b = Object(1, 0, -20 * U);
  const int32_t ea = sdef_AttachEmitter(a, 605, 0, 0);
  const int32_t eb = sdef_AttachEmitter(b, 606, 0, 0);
  ASSERT_TRUE(ea && eb);
  Ambient();
  const int va = VoiceOf(ea), vb = VoiceOf(eb);
  ASSERT_GE(va, 0);
  ASSERT_GE(vb, 0);
  EXPECT_EQ(mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE + va)->s.pan, 63);   // left
  EXPECT_EQ(mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE + vb)->s.pan, 191);  // right
  a->y = -20 * U;
  a->soundRate = 0x18000;
  Ambient();
  EXPECT_EQ(VoiceOf(ea), va);
  EXPECT_EQ(mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE + va)->s.pan, 191);
  // Freed: its slot is cleared by the free itself.
  dcb_Free(a);
  EXPECT_EQ(sdef_EmitterCount(), 1);
  // Reused: the slot's old reference no longer holds.
  dcb_ClearSlot(b);
  Object(1, 0, -20 * U);
  Ambient();
  EXPECT_EQ(sdef_EmitterCount(), 0);
  EXPECT_EQ(VoiceOf(ea), -1);
  for (int k = 0; k < SDEF_AMBIENT_VOICES; ++k) EXPECT_EQ(sdef_AmbientVoiceHandle(k), 0) << k;
}

TEST_F(SdefTest, LoopSamplesAreSharedAndAFailedWaveStaysFailedUntilStopped) {
  sdef_LoadBanks("br2.pwf", nullptr);
  DCB* a = Object(0, 0, 0);
  DCB* b = Object(1, 0, 0);
  ASSERT_NE(sdef_AttachEmitter(a, 605, 0, 0), 0);
  ASSERT_NE(sdef_AttachEmitter(b, 606, 0, 0), 0);
  EXPECT_EQ(sdef_Loop(0)->sample, sdef_Loop(1)->sample);
  EXPECT_TRUE(sdef_Loop(0)->flags & SDEF_LOOP_OWNS_SAMPLE);
  EXPECT_FALSE(sdef_Loop(1)->flags & SDEF_LOOP_OWNS_SAMPLE);
  EXPECT_EQ(sdef_AttachEmitter(a, 615, 0, 0), 0);  // "nofile.wav" is missing
  EXPECT_TRUE(sdef_Loop(2)->failed);
  EXPECT_EQ(sdef_AttachEmitter(a, 82, 0, 0), 0);   // a bank sound has no loop
  uint32_t blocks = 0;
  mem_GetStats(&blocks, nullptr, nullptr);
  sdef_StopAmbient();
  uint32_t after = 0;
  mem_GetStats(&after, nullptr, nullptr);
  EXPECT_EQ(after, blocks - 1);  // the one shared sample, freed once
  EXPECT_FALSE(sdef_Loop(2)->failed);
  EXPECT_EQ(sdef_EmitterCount(), 0);
  EXPECT_EQ(a->emitter, 0);
  // Detaching by key leaves the other keys.
  ASSERT_NE(sdef_AttachEmitter(a, 605, 1, 0), 0);
  ASSERT_NE(sdef_AttachEmitter(a, 606, 2, 0), 0);
  sdef_DetachEmitter(a, 1);
  EXPECT_EQ(sdef_EmitterCount(), 1);
}

TEST_F(SdefTest, MarkerLoopsAttachAndComeBackAfterARestart) {
  sdef_LoadBanks("br2.pwf", nullptr);
  ItemDef marker{};
  marker.id = 6045;
  DCB* m = dcb_At(DCB_MARKERS, 3);
  m->itemIndex = 4;
  m->def = &marker;
  m->serial = 77;
  EXPECT_EQ(sdef_MarkerSound(6045), 605);
  EXPECT_EQ(sdef_MarkerSound(6046), 0);
  sdef_AttachMarkerSounds();
  EXPECT_EQ(sdef_EmitterCount(), 1);
  Ambient();
  EXPECT_GE(VoiceOf(m->emitter), 0);
  sdef_RestartMission();
  EXPECT_EQ(sdef_EmitterCount(), 0);
  for (int v = SDEF_FIRST_AMBIENT_VOICE; v < SDEF_FIRST_AMBIENT_VOICE + SDEF_AMBIENT_VOICES; ++v)
    EXPECT_TRUE(mix_PlayingVoice(v)->reserved) << v;
  sdef_AttachMarkerSounds();
  Ambient();
  EXPECT_GE(VoiceOf(m->emitter), 0);
  sdef_Shutdown();
  EXPECT_FALSE(mix_PlayingVoice(SDEF_FIRST_AMBIENT_VOICE)->reserved);
  EXPECT_EQ(sdef_Bank(0)->loaded, 0);
}

TEST_F(SdefTest, DialogueLinesTakeTheDialogueVolume) {
  DialogueLineParams p{};
  g_session.dialogueVolume = 0;
  EXPECT_EQ(sdef_DialogueParams(&p), 0);
  g_session.dialogueVolume = 256;
  p.pan = 9;
  ASSERT_EQ(sdef_DialogueParams(&p), 1);
  EXPECT_EQ(p.volume, 255);
  EXPECT_EQ(p.pan, 0);
  EXPECT_EQ(p.pitch, 0x10000);
  g_session.dialogueVolume = 128;
  sdef_DialogueParams(&p);
  EXPECT_EQ(p.volume, 127);
}

// The mixer's output through sox: a sound on the listener's left is louder
// in the left channel.
TEST_F(SdefTest, SoxHearsASoundOnTheLeftLouderLeft) {
  if (access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "/usr/bin/sox not installed";
  sdef_LoadBanks("br2.pwf", nullptr);
  sdef_SetListener(0, 0, 0, 0, 0);
  sdef_PlayAt2D(308, 0, 40 * U);
  std::vector<int16_t> out(size_t(MIX_CALL_FRAMES) * 2);
  plat_HeadlessAudioPull(out.data(), MIX_CALL_FRAMES);
  std::vector<uint8_t> wav;
  ASSERT_TRUE(kit_WavBuild16(out, 2, MIX_RATE, &wav, nullptr));
  ASSERT_TRUE(test_WriteFile(dir_.path() / "out.wav", wav));
  auto rms = [&](int channel) {
    const std::string cmd = "/usr/bin/sox out.wav -n remix " + std::to_string(channel) + " stat 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    double v = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "RMS     amplitude:", 18) == 0) v = std::atof(line + 18);
    if (f) pclose(f);
    return v;
  };
  const double left = rms(1), right = rms(2);
  EXPECT_GT(left, 0.0);
  EXPECT_GT(left, 2 * right);
}

}  // namespace

namespace {

// The fuzz target's seed is the kit's keyed "loop.def".
TEST(SdefSeed, FuzzSeedIsTheKitsLoopDef) {
  std::vector<KitLoopDef> loops = {{"antloop1", "hum", 200, 255, 100}, {"FIRE1", "fire", 255, 200, 40, 1, 2, true, false}};
  const std::vector<uint8_t> image = kit_DefFileBuild(kit_DefFileText(kit_LoopDefLines(loops)), true, UTIL_DEF_KEY);
  EXPECT_EQ(test_SeedFile("loopdef", "loop.def", image), image);
}

}  // namespace
