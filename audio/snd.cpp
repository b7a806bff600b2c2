// The sound driver on the platform's audio device.
#include "audio/snd.h"

#include <cmath>
#include <cstring>

#include "audio/wav.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/plat.h"

namespace {

constexpr int kRate = 22050;
constexpr int kMaxBufferFrames = 22050;  // ten tenths of a second
constexpr int kBufferCount = 3;

int g_on = 0;
SndPath g_path = SND_OFF;
int g_streamVolume = 255;
int g_bufferCentibels = 0;
bool g_doneInstalled = false;

// Read by the device callback; written under the device lock.
int32_t g_gainQ16 = 65536;

// Stream path: the block the mixer last filled and how much of it was played.
int16_t g_block[2 * MIX_CALL_FRAMES];
int g_blockPos = MIX_CALL_FRAMES;

// Buffer path: three buffers played in the order written.
struct OutBuffer {
  int16_t data[2 * kMaxBufferFrames];
  int frames;
};
OutBuffer g_buffers[kBufferCount];
int g_queue[kBufferCount];  // buffer indices waiting to be played, oldest first
int g_queued = 0;
int g_playPos = 0;          // frames of the oldest one already played
int g_rotation = 1;         // the buffer (1..3) the next done message refills
int g_bufferBytes = 8820;
int g_frameCount = MIX_CALL_FRAMES;

void copyOut(int16_t* dst, const int16_t* src, int frames) {
  const size_t n = size_t(frames) * 2;
  if (g_gainQ16 >= 65536) {
    std::memcpy(dst, src, n * sizeof(int16_t));
    return;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = int16_t((int32_t(src[i]) * g_gainQ16) >> 16);
}

// Device callback of the stream path (device lock held): whole 100 ms mixing
// calls, handed out in the pieces the device asks for.
void streamCallback(void*, int16_t* out, int frames) {
  while (frames > 0) {
    if (g_blockPos >= MIX_CALL_FRAMES) {
      mix_Mix(g_block, MIX_CALL_FRAMES);
      g_blockPos = 0;
    }
    int n = MIX_CALL_FRAMES - g_blockPos;
    if (n > frames) n = frames;
    copyOut(out, g_block + 2 * g_blockPos, n);
    out += 2 * n;
    frames -= n;
    g_blockPos += n;
  }
}

// Device callback of the buffer path (device lock held): plays the written
// buffers in turn and posts MM_WOM_DONE for each one finished; silence when
// none is waiting. It never mixes, allocates or does I/O.
void bufferCallback(void*, int16_t* out, int frames) {
  while (frames > 0) {
    if (g_queued == 0) {
      std::memset(out, 0, size_t(frames) * 4);
      return;
    }
    const int index = g_queue[0];
    OutBuffer& b = g_buffers[index];
    int n = b.frames - g_playPos;
    if (n > frames) n = frames;
    if (n > 0) {
      copyOut(out, b.data + 2 * g_playPos, n);
      out += 2 * n;
      frames -= n;
      g_playPos += n;
    }
    if (g_playPos >= b.frames) {
      for (int i = 1; i < g_queued; ++i) g_queue[i - 1] = g_queue[i];
      --g_queued;
      g_playPos = 0;
      plat_PostMessage(MM_WOM_DONE, 0, index + 1);
    }
  }
}

void prepareBuffers() {
  g_bufferBytes = 8820;
  g_frameCount = g_bufferBytes / 4;
  g_rotation = 1;
  g_queued = 0;
  g_playPos = 0;
  // The three first writes are silence of the current length (100 ms each).
  for (int i = 0; i < kBufferCount; ++i) {
    std::memset(g_buffers[i].data, 0, sizeof g_buffers[i].data);
    g_buffers[i].frames = g_frameCount;
    g_queue[g_queued++] = i;
  }
}

void deviceLost() {
  g_on = 0;
  g_path = SND_OFF;
  mix_SetGuard(nullptr, nullptr);
  mix_Reset();
}

void* heapAlloc(size_t bytes, const char* tag) { return mem_GetMemEx(bytes, 16, 0, tag); }

void doneRelay(intptr_t user, const SampHeader*) {
  plat_PostMessage(WM_USER, reinterpret_cast<uintptr_t>(&snd_OnSampleDone), user);
}

}  // namespace

int snd_Init(int mode) {
  if (g_path != SND_OFF) snd_Shutdown();
  g_on = 0;
  g_path = SND_OFF;
  g_streamVolume = 255;
  g_bufferCentibels = 0;
  g_gainQ16 = 65536;
  mix_SetGuard(nullptr, nullptr);
  mix_SetMasterVolume(255);
  mix_SetStreamVolume(255);
  if (mode == 0 || mode == 1) {
    mix_Reset();
    g_blockPos = MIX_CALL_FRAMES;
    if (plat_AudioOpen(kRate, SND_DEVICE_FRAMES, streamCallback, nullptr)) g_path = SND_STREAM;
  }
  if (g_path == SND_OFF && (mode == 0 || mode == 2)) {
    mix_Reset();
    prepareBuffers();
    if (plat_AudioOpen(kRate, SND_DEVICE_FRAMES, bufferCallback, nullptr)) g_path = SND_BUFFERS;
  }
  if (g_path == SND_OFF) return 0;  // no device: sound stays off
  mix_SetGuard(plat_AudioLock, plat_AudioUnlock);
  g_on = 1;
  return 1;
}

int snd_InitDefault() { return snd_Init(0); }

void snd_Shutdown() {
  if (g_path != SND_OFF) plat_AudioClose();
  mix_SetGuard(nullptr, nullptr);
  g_on = 0;
  g_path = SND_OFF;
}

int snd_IsOn() {
  if (!g_on) return 0;
  if (!plat_AudioIsOpen()) {
    deviceLost();
    return 0;
  }
  return 1;
}

SndPath snd_Path() { return snd_IsOn() ? g_path : SND_OFF; }

int snd_SetEffect(int effect, int strength) {
  if (!snd_IsOn()) return 0;
  mix_SetEffect(effect, strength);
  return 1;
}

int snd_StopAll() {
  if (!snd_IsOn()) return 0;
  plat_AudioLock();
  uint8_t reserved[MIX_VOICES];
  for (int v = 0; v < MIX_VOICES; ++v) reserved[v] = mix_PlayingVoice(v)->reserved;
  mix_SetLock(1);
  mix_Reset();
  mix_SetLock(0);
  for (int v = 0; v < MIX_VOICES; ++v)
    if (reserved[v]) mix_ReserveVoice(v, reserved[v]);
  plat_AudioUnlock();
  return 1;
}

SoundHandle snd_PlaySample(const SampHeader* sample, int pan, int volume, int pitch) {
  if (!snd_IsOn() || !sample) return 0;
  return mix_Play(sample, pan, volume, pitch);
}

SoundHandle snd_PlayOnVoice(int voice, const SampHeader* sample, int pan, int volume, int pitch) {
  if (!snd_IsOn()) return 0;
  return mix_PlayOnVoice(voice, sample, pan, volume, pitch);
}

SoundHandle snd_QueueNext(const SampHeader* sample, int pan, int volume, int pitch, int voice) {
  if (!snd_IsOn()) return 0;
  return mix_QueueNext(voice, sample, pan, volume, pitch);
}

SoundHandle snd_SetSoundParams(SoundHandle handle, int pan, int volume, int pitch) {
  if (!snd_IsOn()) return 0;
  return mix_SetSoundParams(handle, pan, volume, pitch);
}

SoundHandle snd_IsPlaying(SoundHandle handle) {
  if (!snd_IsOn()) return 0;
  return mix_IsPlaying(handle);
}

int snd_CountSampleUses(const SampHeader* sample) {
  if (!snd_IsOn()) return 0;
  return mix_CountSampleUses(sample);
}

int snd_StopSound(SoundHandle handle) {
  if (!snd_IsOn()) return 0;
  mix_Stop(handle);
  return 1;
}

int snd_ReserveVoice(int voice, int flag) {
  if (!snd_IsOn()) return 0;
  mix_ReserveVoice(voice, flag);
  return 1;
}

int snd_QueueStreamBlock(const uint8_t* data, uint32_t bytes) {
  if (!snd_IsOn()) return 0;
  return mix_QueueStream(data, bytes, 0, 0);
}

int snd_QueueStream(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift) {
  if (!snd_IsOn()) return 0;
  return mix_QueueStream(data, bytes, leftShift, rightShift);
}

int snd_StreamQueued() {
  if (!snd_IsOn()) return 0;
  return mix_StreamQueued();
}

int snd_ResetStream() {
  if (!snd_IsOn()) return 0;
  mix_ResetStream();
  return 1;
}

int snd_SetDoneCallback(MixDoneFn fn) {
  if (!snd_IsOn()) return 0;
  mix_SetDoneCallback(fn);
  return 1;
}

int snd_SetStreamVolume(int volume) {
  if (!snd_IsOn()) return 0;
  g_streamVolume = volume >= 256 ? 255 : volume < 0 ? 0 : volume;
  mix_SetStreamVolume(g_streamVolume);
  return 1;
}

int snd_GetStreamVolume() { return g_streamVolume; }

int snd_SetBufferVolume(int volume) {
  if (!snd_IsOn() || g_path != SND_STREAM) return 0;
  int v = volume > 255 ? 255 : volume < 0 ? 0 : volume;
  g_bufferCentibels = (v * 5 - 1275) * 2000 / 255;
  // Hundredths of a decibel as a gain on the output, 65536 = unchanged.
  const int32_t gain = int32_t(std::lround(65536.0 * std::pow(10.0, g_bufferCentibels / 2000.0)));
  plat_AudioLock();
  g_gainQ16 = gain;
  plat_AudioUnlock();
  return 1;
}

int snd_GetBufferVolumeCentibels() { return g_bufferCentibels; }

int snd_SetWaveOutLength(int tenths) {
  if (!snd_IsOn() || g_path != SND_BUFFERS) return 0;
  int n = tenths > 10 ? 10 : tenths < 1 ? 1 : tenths;
  g_bufferBytes = n * 8820;
  g_frameCount = g_bufferBytes / 4;
  return 1;
}

int snd_OnWaveOutDone(uint32_t message) {
  if (message != MM_WOM_DONE || !snd_IsOn() || g_path != SND_BUFFERS) return 0;
  plat_AudioLock();
  const int index = g_rotation - 1;
  // The buffer due for refilling must have come back; a stray message never
  // rewrites one still waiting to be played.
  bool waiting = false;
  for (int i = 0; i < g_queued; ++i) waiting = waiting || g_queue[i] == index;
  if (!waiting) {
    mix_Mix(g_buffers[index].data, g_frameCount);
    g_buffers[index].frames = g_frameCount;
    g_queue[g_queued++] = index;
    g_rotation = g_rotation % kBufferCount + 1;
  }
  plat_AudioUnlock();
  return waiting ? 0 : 1;
}

SampHeader* snd_ConvertSample(void* block, size_t size, size_t* outSize) {
  if (outSize) *outSize = 0;
  if (!block) return nullptr;
  uint8_t* b = static_cast<uint8_t*>(block);
  if (size >= 4 && std::memcmp(b, "SAMP", 4) == 0) {
    if (size < SAMP_HEADER_SIZE) return nullptr;
    // A ready sample: its count may not claim more bytes than the block has.
    if (samp_RdU32(b + 4) > size - SAMP_HEADER_SIZE) samp_WrU32(b + 4, uint32_t(size - SAMP_HEADER_SIZE));
    if (outSize) *outSize = SAMP_HEADER_SIZE + samp_RdU32(b + 4);
    return reinterpret_cast<SampHeader*>(b);
  }
  WavFormat fmt;
  if (wav_ReadFormat(b, size, &fmt) != WAV_OK) return nullptr;
  WavStatus st;
  if (fmt.tag == WAV_FORMAT_ADPCM) return wav_DecodeAdpcm(b, size, heapAlloc, outSize, &st);
  return wav_ConvertPcm(b, size, outSize, &st);
}

SampHeader* snd_LoadSample(const char* name) {
  if (!name) return nullptr;
  void* block = file_LoadFileEx(name);
  if (!block) return nullptr;
  const uint64_t size = file_LoadedSize();
  SampHeader* s = snd_ConvertSample(block, size_t(size));
  if (static_cast<void*>(s) != block) mem_FreeMem(block);
  return s;
}

void snd_FreeSample(SampHeader* sample) {
  if (!sample) return;
  mix_ReleaseSample(sample);
  mem_FreeMem(sample);
}

void snd_InstallDoneCallback() {
  if (g_doneInstalled) return;
  g_doneInstalled = true;
  mix_SetDoneCallback(doneRelay);
}

void snd_OnSampleDone(intptr_t record) {
  auto* r = reinterpret_cast<SndDoneRecord*>(record);
  if (!r) return;
  if (r->sample && snd_CountSampleUses(r->sample) != 0) return;
  if (r->callback) {
    auto cb = r->callback;
    r->callback = nullptr;
    cb(r->arg);
  }
  r->busy = 0;
  if (r->sample) {
    snd_FreeSample(r->sample);
    r->sample = nullptr;
  }
}

void snd_WavStreamUpdate() {}

void snd_ResetForTests() {
  snd_Shutdown();
  g_streamVolume = 255;
  g_bufferCentibels = 0;
  g_gainQ16 = 65536;
  g_doneInstalled = false;
  g_blockPos = MIX_CALL_FRAMES;
}
