// The sound driver on the headless null sink (and, in its own CTest, on the
// SDL back end with SDL's disk audio driver).
#include "audio/snd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/plat.h"
#include "tests/audio/audio_util.h"
#include "tools/kit/wav.h"
#include "tests/common/test_dir.h"

namespace {

namespace fs = std::filesystem;

// A sample byte is unsigned with its middle at 128, so 228 is +100. Played with 64 and 255 as in
// these tests, it reaches the left channel as 12600, which is 126 times that.
constexpr uint8_t kPlus100 = 228;

// Each test starts with the driver off on the headless device and calls snd_Init itself to choose
// a path. The device takes frames only when Pull asks for them, so a test decides exactly which
// frame a request lands on.
class SndTest : public ::testing::Test {
 protected:
  // The driver is reset before mix_Init so that the mixer starts with no driver running from an
  // earlier test. The heap comes last because loaded and converted samples are allocated from it.
  void SetUp() override {
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    snd_ResetForTests();
    mix_Init();
    file_Reset();
    mem_ResetAll();
    ASSERT_EQ(mem_Init(), 0);
  }
  // The driver is stopped before the device is closed, and the heaps go last, since a playing
  // voice may still point at a sample that lives in them.
  void TearDown() override {
    snd_ResetForTests();
    plat_AudioClose();
    file_Reset();
    mem_ResetAll();
  }
  // Plays the given number of frames and returns them as left and right pairs, so frame i is at
  // out[2 * i] and out[2 * i + 1]. The piece is the size of one device request. Pull(300, 100)
  // asks three times for 100 frames, and a last piece that doesn't fit is shortened. A piece of 0
  // takes everything in one request.
  static std::vector<int16_t> Pull(int frames, int piece = 0) {
    std::vector<int16_t> out(size_t(frames) * 2);
    if (piece <= 0) piece = frames;
    for (int at = 0; at < frames; at += piece) {
      int n = std::min(piece, frames - at);
      plat_HeadlessAudioPull(out.data() + 2 * at, n);
    }
    return out;
  }
  // Hands every MM_WOM_DONE waiting in the queue to the driver.
  static int PumpDone() {
    // Equal lower and upper bounds take only done messages and leave others in the queue. The sum
    // counts those the driver acted on. On the buffer path no played buffer is filled again until
    // this runs.
    int n = 0;
    PlatMsg m;
    while (plat_PeekMessageRange(&m, MM_WOM_DONE, MM_WOM_DONE, true)) n += snd_OnWaveOutDone(m.message);
    return n;
  }
};

// No snd_Init is called here, so each entry point must turn the call away before it touches the
// mixer.
TEST_F(SndTest, EveryGateReturnsZeroWhileSoundIsOff) {
  auto s = MakeSample(1000, kPlus100);
  uint8_t block[8] = {};
  EXPECT_EQ(snd_IsOn(), 0);
  EXPECT_EQ(snd_PlaySample(AsSamp(s), 0, 255, 0), 0);
  EXPECT_EQ(snd_PlayOnVoice(3, AsSamp(s), 0, 255, 0), 0);
  EXPECT_EQ(snd_QueueNext(AsSamp(s), 0, 255, 0, 3), 0);
  EXPECT_EQ(snd_IsPlaying(1), 0);
  EXPECT_EQ(snd_SetSoundParams(1, 0, 0, 0), 0);
  EXPECT_EQ(snd_CountSampleUses(AsSamp(s)), 0);
  EXPECT_EQ(snd_StopSound(1), 0);
  EXPECT_EQ(snd_StopAll(), 0);
  EXPECT_EQ(snd_SetEffect(3, 1), 0);
  EXPECT_EQ(snd_ReserveVoice(10, 1), 0);
  EXPECT_EQ(snd_QueueStreamBlock(block, sizeof block), 0);
  EXPECT_EQ(snd_SetStreamVolume(100), 0);
  EXPECT_EQ(snd_SetBufferVolume(100), 0);
  EXPECT_EQ(snd_SetWaveOutLength(1), 0);
  EXPECT_EQ(snd_OnWaveOutDone(MM_WOM_DONE), 0);
  // A gate that returned 0 but still passed its request on would leave this slot active, and the
  // sound would start once the driver came on.
  EXPECT_EQ(mix_StartRequest(0)->active, 0);  // nothing reached the mixer
}

TEST_F(SndTest, StreamPathPlaysThroughTheNullSink) {
  ASSERT_EQ(snd_Init(1), 1);
  EXPECT_EQ(snd_Path(), SND_STREAM);
  auto s = MakeSample(5000, kPlus100);
  SoundHandle h = snd_PlaySample(AsSamp(s), 64, 255, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(snd_IsPlaying(h), h);
  EXPECT_EQ(snd_PlaySample(nullptr, 64, 255, 0), 0);
  // Requests of 512 frames don't divide a mixing call evenly, so the driver must keep the rest of
  // a call between requests.
  auto out = Pull(MIX_CALL_FRAMES, 512);
  EXPECT_EQ(out[0], 12600);
  EXPECT_EQ(out[1], 0);
}

TEST_F(SndTest, MixingCallsStay2205FramesWhateverTheDeviceAsks) {
  ASSERT_EQ(snd_Init(1), 1);
  auto s = MakeSample(20000, kPlus100);
  // The first 100-frame request mixes a whole call of 2205 frames. 300 are taken here, so a sound
  // started after this can't be heard in the 1905 that remain.
  auto quiet = Pull(300, 100);  // the first call is mixed: 1905 frames wait
  SoundHandle h = snd_PlaySample(AsSamp(s), 64, 255, 0);
  ASSERT_NE(h, 0);
  auto out = Pull(3000, 100);
  // The request is adopted at the next mixing call, 2205 frames after the
  // first one started, not at the next device block.
  EXPECT_EQ(FirstNonZero(out, 0), 2205 - 300);
  (void)quiet;
}

// A pitch change is spread over mixing calls. If its progress were tied to device requests,
// 64-frame pieces would finish the glide at another point and the two runs would differ.
TEST_F(SndTest, PitchGlideFollowsTheCallsNotTheDeviceBlocks) {
  // The same sound and pitch change give the same frames whether the device
  // takes 2205 frames at a time or 64.
  auto run = [](int piece) {
    // Each run needs a fresh driver and mixer, because frames left over from the run before would
    // shift everything that follows.
    snd_ResetForTests();
    mix_Init();
    EXPECT_EQ(snd_Init(1), 1);
    auto s = MakeSample(6001, kPlus100);
    SoundHandle h = snd_PlaySample(AsSamp(s), 64, 255, 0);
    auto a = Pull(2205, piece);
    // The new pitch is set exactly on a call boundary, after 2205 frames, so both runs adopt it in
    // the same call.
    snd_SetSoundParams(h, -1, -1, 131072);
    auto b = Pull(2 * 2205, piece);
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto whole = run(2205);
  EXPECT_EQ(run(64), whole);
  // The 6001 samples are used up in 4792 frames, so with the raised pitch the voice reads more
  // than one sample per frame on average.
  EXPECT_EQ(CountAtLeast(whole, 0, 12600), 2205 + 2205 + 382);
}

TEST_F(SndTest, DeviceThatGoesAwayIsReportedAsOff) {
  ASSERT_EQ(snd_Init(1), 1);
  auto s = MakeSample(5000, kPlus100);
  SoundHandle h = snd_PlaySample(AsSamp(s), 64, 255, 0);
  ASSERT_EQ(snd_IsPlaying(h), h);
  // The device is closed behind the driver's back, without snd_Shutdown. The driver has to notice
  // by itself at the next query.
  plat_AudioClose();  // the device fails
  EXPECT_EQ(snd_IsPlaying(h), 0);
  EXPECT_EQ(snd_IsOn(), 0);
  EXPECT_EQ(snd_PlaySample(AsSamp(s), 64, 255, 0), 0);
  EXPECT_EQ(mix_IsPlaying(h), 0);  // its request was dropped, not left pending
}

TEST_F(SndTest, BufferPathRefillsOnDoneMessagesWithoutALongStartSilence) {
  ASSERT_EQ(snd_Init(2), 1);
  EXPECT_EQ(snd_Path(), SND_BUFFERS);
  auto s = MakeSample(20000, kPlus100);
  ASSERT_NE(snd_PlaySample(AsSamp(s), 64, 255, 0), 0);
  // Three buffers of 100 ms silence, each posting MM_WOM_DONE when played.
  std::vector<int16_t> all;
  // A buffer lasts 2205 frames and the queue is pumped every 1000, so a played buffer is refilled
  // and queued again while the other two still wait. The first refill therefore follows the three
  // silent buffers directly, at frame 6615.
  for (int i = 0; i < 8; ++i) {
    auto part = Pull(1000, 250);
    all.insert(all.end(), part.begin(), part.end());
    PumpDone();
  }
  EXPECT_EQ(FirstNonZero(all, 0), 3 * 2205);
  EXPECT_EQ(all[2 * 3 * 2205], 12600);
  // A stray done message does not rewrite a buffer still waiting.
  EXPECT_EQ(snd_OnWaveOutDone(MM_WOM_DONE), 0);
  // A message other than MM_WOM_DONE must not be taken for a finished buffer.
  EXPECT_EQ(snd_OnWaveOutDone(WM_PAINT), 0);
}

TEST_F(SndTest, WaveOutLengthIsCappedAndOnlyForTheBufferPath) {
  ASSERT_EQ(snd_Init(1), 1);
  EXPECT_EQ(snd_SetWaveOutLength(1), 0);
  // The path is chosen in snd_Init, so the driver is shut down before it is started again on the
  // other one.
  snd_Shutdown();
  ASSERT_EQ(snd_Init(2), 1);
  EXPECT_EQ(snd_SetWaveOutLength(15), 1);  // 10 tenths: 22050-frame calls
  EXPECT_EQ(snd_SetBufferVolume(100), 0);  // no such control here
  auto s = MakeSample(30000, kPlus100);
  // This plays out the three silent starting buffers. The new length applies only when a buffer is
  // mixed again, which happens in the pump that follows.
  Pull(3 * 2205);
  PumpDone();  // the three buffers come back and are mixed at the new length
  // By now three buffers of 22050 frames are mixed and queued without the sound. All 66150 frames
  // pulled next must be silent, and -1 means that no non-zero frame was found.
  snd_PlaySample(AsSamp(s), 64, 255, 0);
  auto out = Pull(3 * 22050);
  // The sound waits for the first call after the three 1 s calls.
  EXPECT_EQ(FirstNonZero(out, 0), -1);
}

TEST_F(SndTest, BufferVolumeIsAGainInHundredthsOfADecibel) {
  ASSERT_EQ(snd_Init(1), 1);
  // The expected values are linear in the volume: (volume - 255) * 10000 / 255, cut toward zero.
  // For 236 that is -190000 / 255 = -745, for 128 it is -4980, and 300 is first limited to 255.
  struct Case {
    int volume, centibels;
  } cases[] = {{255, 0}, {300, 0}, {236, -745}, {0, -10000}, {128, -4980}};
  for (const auto& c : cases) {
    EXPECT_EQ(snd_SetBufferVolume(c.volume), 1);
    EXPECT_EQ(snd_GetBufferVolumeCentibels(), c.centibels) << c.volume;
  }
  snd_SetBufferVolume(236);
  auto s = MakeSample(20000, kPlus100);
  snd_PlaySample(AsSamp(s), 64, 255, 0);
  auto out = Pull(10);
  // Hundredths of a decibel are divided by 100 and then by 20 to get an amplitude factor. -745
  // gives about 0.424, so 12600 comes out near 5344.
  const double gain = std::pow(10.0, -745 / 2000.0);
  EXPECT_NEAR(out[0], 12600 * gain, 1.0);
  snd_SetBufferVolume(255);
  out = Pull(MIX_CALL_FRAMES);
  // Pull(10) already mixed a full call of 2205 frames, and this is frame 2010 of that call. It is
  // back at full level, so the gain is applied as frames are handed out and not when they are
  // mixed.
  EXPECT_GE(out[2 * 2000], 12600);
}

TEST_F(SndTest, StopAllSilencesButKeepsTheReservedVoices) {
  ASSERT_EQ(snd_Init(1), 1);
  EXPECT_EQ(snd_SetEffect(3, 1), 1);
  // Voices 10 to 15 are reserved before anything plays. A stop must clear sounds, stream, effect
  // and lock, but a lost reservation would let ordinary sounds take these voices.
  for (int v = 10; v < 16; ++v) snd_ReserveVoice(v, 1);
  auto s = MakeSample(20000, kPlus100);
  SoundHandle h = snd_PlaySample(AsSamp(s), 64, 255, 0);
  std::vector<uint8_t> block(4000, 200);
  snd_QueueStreamBlock(block.data(), uint32_t(block.size()));
  // One request runs a mixing call, so the stop meets a sound that is really playing and not just
  // a waiting request.
  Pull(100);
  EXPECT_EQ(snd_StopAll(), 1);
  EXPECT_EQ(snd_IsPlaying(h), 0);
  EXPECT_EQ(snd_StreamQueued(), 0);
  EXPECT_EQ(mix_GetEffect(), 0);
  EXPECT_EQ(mix_GetLock(), 0);
  for (int v = 10; v < 16; ++v) EXPECT_EQ(mix_PlayingVoice(v)->reserved, 1) << v;
  // Voice 0 was never reserved, which shows that the stop does not simply mark every voice.
  EXPECT_EQ(mix_PlayingVoice(0)->reserved, 0);
}

TEST_F(SndTest, StreamVolumeOf256OrMoreMeans255) {
  ASSERT_EQ(snd_Init(1), 1);
  snd_SetStreamVolume(300);
  EXPECT_EQ(snd_GetStreamVolume(), 255);
  snd_SetStreamVolume(100);
  EXPECT_EQ(snd_GetStreamVolume(), 100);
}

// A block that is already a sample comes back as the same pointer, so the caller still owns just
// one block.
TEST_F(SndTest, ConvertKeepsReadySamplesAndCutsTheirCount) {
  auto s = MakeSample(100, kPlus100);
  size_t size = 0;
  EXPECT_EQ(snd_ConvertSample(s.data(), s.size(), &size), reinterpret_cast<SampHeader*>(s.data()));
  EXPECT_EQ(size, s.size());
  // The count is at byte 4 of the header. Left at 100000, it would let the mixer read far past the
  // block, so it is cut to the 100 bytes that follow the header.
  samp_WrU32(s.data() + 4, 100000);  // claims more than the block holds
  EXPECT_NE(snd_ConvertSample(s.data(), s.size()), nullptr);
  EXPECT_EQ(samp_Count(AsSamp(s)), 100u);
  // Ten bytes can't hold even the 16-byte sample header, so there is nothing to check or cut.
  EXPECT_EQ(snd_ConvertSample(s.data(), 10), nullptr);
  EXPECT_EQ(snd_ConvertSample(nullptr, 100), nullptr);
}

TEST_F(SndTest, ConvertTurnsPcmInPlaceAndAdpcmIntoANewBlock) {
  std::vector<uint8_t> pcm;
  ASSERT_TRUE(kit_WavBuild16(kit_WavTone(300, 100, 8000, 12000), 1, 8000, &pcm, nullptr));
  SampHeader* s = snd_ConvertSample(pcm.data(), pcm.size());
  ASSERT_EQ(s, reinterpret_cast<SampHeader*>(pcm.data()));
  // 8000 * 16 / 22050 is 5.8 and is cut to 5. Five sixteenths of 22050 Hz is about 6891 Hz.
  EXPECT_EQ(samp_Step(s), 5u << 24);  // 8000 Hz plays about 14 % low

  std::ifstream in(fs::path(BR2_SOURCE_DIR) / "tests/audio/fixtures/mono22k.wav", std::ios::binary);
  std::vector<uint8_t> adpcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(adpcm.empty());
  s = snd_ConvertSample(adpcm.data(), adpcm.size());
  ASSERT_NE(s, nullptr);
  EXPECT_NE(static_cast<void*>(s), static_cast<void*>(adpcm.data()));
  EXPECT_EQ(samp_Count(s), 7084u);
  EXPECT_EQ(samp_Step(s), 16u << 24);
  // The decoded sample has a heap block of its own and must be freed here, while the PCM result
  // above lies inside the vector and must not be.
  mem_FreeMem(s);

  adpcm[0x5A + 512] = 9;  // a predictor the file has no coefficients for
  // One bad byte refuses the whole conversion, so no half-decoded sample is handed out.
  EXPECT_EQ(snd_ConvertSample(adpcm.data(), adpcm.size()), nullptr);
}

TEST_F(SndTest, LoadSampleReadsFilesAndGivesNullForWhatItCannotPlay) {
  TestDir tmp("br2_snd_");
  ASSERT_TRUE(tmp.ok());
  const fs::path dir = tmp.path();
  std::vector<uint8_t> pcm;
  ASSERT_TRUE(kit_WavBuild8({128, 200, 50, 128}, 1, 11025, &pcm, nullptr));
  ASSERT_TRUE(kit_WavWrite((dir / "beep.wav").string(), pcm, nullptr));
  fs::copy_file(fs::path(BR2_SOURCE_DIR) / "tests/audio/fixtures/stereo11k.wav", dir / "stereo.wav");
  std::ofstream(dir / "junk.wav") << "not a wave file at all, just text";

  SampHeader* s = snd_LoadSample((dir / "beep.wav").string().c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(samp_Count(s), 4u);
  EXPECT_EQ(samp_Step(s), 8u << 24);
  EXPECT_EQ(samp_Data(s)[1], 200);
  snd_FreeSample(s);

  uint32_t blocksBefore = 0;
  // The count is taken after the first sample is freed, so it is the level to which the later
  // loads must return.
  mem_GetStats(&blocksBefore, nullptr, nullptr);
  s = snd_LoadSample((dir / "stereo.wav").string().c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(samp_Count(s), 5000u);
  uint32_t blocks = 0;
  mem_GetStats(&blocks, nullptr, nullptr);
  EXPECT_EQ(blocks, blocksBefore + 1);  // the loaded file was freed
  snd_FreeSample(s);

  // The junk file is read into memory before it is found to be no wave, so its block must be freed
  // on the way out. The block count below checks that.
  EXPECT_EQ(snd_LoadSample((dir / "junk.wav").string().c_str()), nullptr);
  EXPECT_EQ(snd_LoadSample((dir / "missing.wav").string().c_str()), nullptr);
  mem_GetStats(&blocks, nullptr, nullptr);
  EXPECT_EQ(blocks, blocksBefore);
}

TEST_F(SndTest, FreedSampleIsFirstLetGoByTheMixer) {
  ASSERT_EQ(snd_Init(1), 1);
  std::vector<uint8_t> pcm;
  ASSERT_TRUE(kit_WavBuild8(std::vector<uint8_t>(30000, kPlus100), 1, 22050, &pcm, nullptr));
  // snd_FreeSample gives the block back to the game heap, so the sample has to be built in heap
  // memory and not in the vector.
  void* block = mem_GetMemEx(pcm.size(), 16, 0, "TEST");
  std::memcpy(block, pcm.data(), pcm.size());
  SampHeader* s = snd_ConvertSample(block, pcm.size());
  ASSERT_NE(s, nullptr);
  SoundHandle h = snd_PlaySample(s, 64, 255, 0);
  // A second use on voice 12 makes sure the free lets go of all users of the sample, not only the
  // one behind the handle.
  snd_QueueNext(s, 0, 255, 0, 12);
  Pull(500);
  snd_FreeSample(s);
  EXPECT_EQ(snd_IsPlaying(h), 0);
  auto out = Pull(3000);
  // Only the last frame is checked. 2205 - 500 = 1705 frames were mixed before the free and may
  // still carry the sound, while frame 2999 comes from a later call.
  EXPECT_EQ(out[2 * 2999], 0);
}

int g_doneCalls = 0;
// Adds the number behind its argument, so the total also shows that the record's own pointer was
// passed through.
void CountDone(void* arg) { g_doneCalls += *static_cast<int*>(arg); }

TEST_F(SndTest, DoneRecordWaitsUntilItsSampleNoLongerPlays) {
  ASSERT_EQ(snd_Init(1), 1);
  std::vector<uint8_t> pcm;
  ASSERT_TRUE(kit_WavBuild8(std::vector<uint8_t>(3000, kPlus100), 1, 22050, &pcm, nullptr));
  void* block = mem_GetMemEx(pcm.size(), 16, 0, "TEST");
  std::memcpy(block, pcm.data(), pcm.size());
  SampHeader* s = snd_ConvertSample(block, pcm.size());
  int weight = 1;
  SndDoneRecord rec{1, s, CountDone, &weight};
  g_doneCalls = 0;
  snd_PlaySample(s, 0, 255, 0);
  // The sound is requested but not yet mixed, so the sample counts as in use. The callback waits
  // and the record stays busy for another try.
  snd_OnSampleDone(reinterpret_cast<intptr_t>(&rec));
  EXPECT_EQ(g_doneCalls, 0);
  EXPECT_EQ(rec.busy, 1);
  // 4410 frames are more than the 3000 samples, so the voice has ended before the next try.
  Pull(2 * 2205);  // the sound ends
  snd_OnSampleDone(reinterpret_cast<intptr_t>(&rec));
  // The first call cleared busy and the sample pointer. The repeated one must find nothing to do,
  // or the callback would run twice.
  snd_OnSampleDone(reinterpret_cast<intptr_t>(&rec));
  EXPECT_EQ(g_doneCalls, 1);
  EXPECT_EQ(rec.busy, 0);
  EXPECT_EQ(rec.sample, nullptr);
}

// The real SDL back end with SDL's disk audio driver: what the device was fed
// lands in a file, which sox reads back. Run by its own CTest (extra.cmake).
TEST(SndSdlDisk, DeviceGetsTheMixThroughSdl) {
#if !BR2_HAVE_SDL
  GTEST_SKIP() << "built without SDL";
#else
  if (!std::getenv("BR2_TEST_SND_SDL_DISK")) GTEST_SKIP() << "run by the SDL disk-audio test";
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a string literal.
  char tmpl[] = "/tmp/br2_snddisk_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  const fs::path raw = dir / "audio.raw";
  // SDL and the platform layer read these when they start, so they are set before plat_Init. The
  // shutdown first drops any back end an earlier test left running.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  setenv("BR2_PLATFORM", "sdl", 1);
  plat_Shutdown();
  ASSERT_EQ(plat_Init(), PLAT_SDL);
  mix_Init();
  snd_ResetForTests();
  ASSERT_EQ(snd_Init(0), 1);
  EXPECT_EQ(snd_Path(), SND_STREAM);
  // A 441 Hz square wave, full left, looping for ever.
  std::vector<uint8_t> tone(SAMP_HEADER_SIZE + 50);
  samp_WriteHeader(tone.data(), 50, 22050);
  // 25 samples at +100 and 25 at -100 make one period of 50, and 22050 / 50 is 441 Hz.
  for (int i = 0; i < 50; ++i) tone[SAMP_HEADER_SIZE + i] = i < 25 ? 228 : 28;
  ASSERT_NE(snd_QueueNext(AsSamp(tone), 64, 255, 0, 3), 0);
  // SDL pulls audio on its own in real time, so the test has to wait here instead of calling Pull.
  plat_Sleep(600);
  snd_Shutdown();
  plat_Shutdown();
  // A frame is 4 bytes, so this asks for more than 4410 frames, or 200 ms. Both shutdowns come
  // first so that the file is complete.
  ASSERT_GT(fs::file_size(raw), 4u * 4410);
  if (access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "/usr/bin/sox not installed";
  // sox reads the device's bytes as 16-bit stereo at 22050 Hz and measures
  // each channel: sound on the left, silence on the right.
  auto level = [&](const char* remix) {
    // sox prints its statistics on the error stream, which is why that stream is redirected. The
    // number starts after the 18 characters of the label.
    fs::path stats = dir / "stats.txt";
    std::string cmd = "/usr/bin/sox -t raw -r 22050 -e signed -b 16 -c 2 '" + raw.string() +
                      "' -n remix " + remix + " stat 2> '" + stats.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(stats);
    std::string line;
    double amp = -1;
    while (std::getline(in, line))
      if (line.rfind("Maximum amplitude:", 0) == 0) amp = std::atof(line.c_str() + 18);
    return amp;
  };
  // The left peak should be near 12600 / 32768 = 0.38.
  EXPECT_GT(level("1"), 0.3);
  EXPECT_LT(level("2"), 0.01);
  fs::remove_all(dir);
#endif
}

}  // namespace

namespace {

// The clock plays the null sink (22050 frames a second), so sounds end as on
// a device, and BR2_AUDIO_CAPTURE keeps what was played.
TEST(SndCapture, ClockPlaysTheSinkIntoTheCaptureFile) {
  const char* path = std::getenv("BR2_AUDIO_CAPTURE");
  if (!std::getenv("BR2_TEST_SND_CAPTURE") || !path) GTEST_SKIP() << "run by the capture test";
  ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
  plat_HeadlessReset();
  snd_ResetForTests();
  mix_Init();
  mem_ResetAll();
  ASSERT_EQ(mem_Init(), 0);
  const std::vector<uint8_t> before = test_ReadBytes(path);
  // The capture file exists from plat_Init on with just its 44-byte header, before the driver is
  // started.
  ASSERT_EQ(before.size(), 44u);  // nothing played yet
  ASSERT_EQ(snd_Init(1), 1);
  auto s = MakeSample(4410, kPlus100);
  const SoundHandle h = snd_PlaySample(AsSamp(s), 64, 255, 0);  // on the left
  ASSERT_NE(h, 0);
  // 100 ms is 2205 frames, half of the 4410-sample sound, so it must still be playing.
  plat_HeadlessAdvance(100);
  EXPECT_EQ(snd_IsPlaying(h), h);
  plat_HeadlessAdvance(400);
  EXPECT_EQ(snd_IsPlaying(h), 0);  // 200 ms of sound, over
  const std::vector<uint8_t> wav = test_ReadBytes(path);
  ASSERT_EQ(wav.size(), 44u + 4u * 11025u);  // half a second of 16-bit stereo
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  EXPECT_EQ(wav[22], 2);
  // The data size is stored low byte first. It has to match while the capture is still open, so
  // the header is kept up to date as sound is played.
  EXPECT_EQ(uint32_t(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24), 4u * 11025u);
  if (access("/usr/bin/sox", X_OK) == 0) {
    auto rms = [&](int channel) {
      const std::string cmd = std::string("/usr/bin/sox ") + path + " -n remix " + std::to_string(channel) + " stat 2>&1";
      FILE* f = popen(cmd.c_str(), "r");
      double v = -1;
      char line[256];
      // The whole output is read even after the match, so sox can finish writing before pclose
      // waits for it.
      while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "RMS     amplitude:", 18) == 0) v = std::atof(line + 18);
      if (f) pclose(f);
      return v;
    };
    EXPECT_GT(rms(1), 0.01);
    EXPECT_GT(rms(1), 2 * rms(2));
  }
  snd_ResetForTests();
  plat_AudioClose();
  mem_ResetAll();
}

}  // namespace
