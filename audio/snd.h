// The sound driver: owns the audio device, keeps it fed from the mixer, turns
// loaded WAV files into samples, and is the gate through which the rest of
// the game starts, changes and stops sounds. Every gate does nothing and
// returns 0 while sound output is off, so the game runs the same without a
// sound device.
//
// Output: 22050 frames a second, 16-bit stereo. Two ways to feed the device:
//  - the stream path (mode 1): the device's callback takes frames from a
//    100 ms block that the mixer fills whenever the last one has been played;
//  - the buffer path (mode 2): three 100 ms buffers played in turn; each one
//    that finishes posts MM_WOM_DONE, and the window procedure's call to
//    snd_OnWaveOutDone mixes it anew on the main thread.
// Either way every mixing call is 2205 frames long, whatever block size the
// device asks for. Mode 0 tries the stream path, then the buffer path.
//
// Main thread only, except what the device callback runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/mix.h"

enum SndPath : int { SND_OFF = 0, SND_STREAM = 1, SND_BUFFERS = 2 };

// Frames per device callback the driver asks the device for.
constexpr int SND_DEVICE_FRAMES = 1024;

// Opens the device (mode 0 either path, 1 stream path only, 2 buffer path
// only). No device means sound off, never an error. Returns sound-on.
int snd_Init(int mode);
// snd_Init(0); start-up then selects the output effect (snd_SetEffect(3, 1)).
int snd_InitDefault();
// Stops output and closes the device; sound is off afterwards.
void snd_Shutdown();
// Sound on and the device still open. A device that has gone away turns
// sound off here (its pending sounds are dropped).
int snd_IsOn();
SndPath snd_Path();

// Gates into the mixer.
int snd_SetEffect(int effect, int strength);
// Silences everything: the banks, the stream ring and the effect are reset;
// the voice reservations are kept (the mission's reserved voices stay
// reserved across an in-place restart).
int snd_StopAll();
SoundHandle snd_PlaySample(const SampHeader* sample, int pan, int volume, int pitch);
SoundHandle snd_PlayOnVoice(int voice, const SampHeader* sample, int pan, int volume, int pitch);
SoundHandle snd_QueueNext(const SampHeader* sample, int pan, int volume, int pitch, int voice);
SoundHandle snd_SetSoundParams(SoundHandle handle, int pan, int volume, int pitch);
SoundHandle snd_IsPlaying(SoundHandle handle);
int snd_CountSampleUses(const SampHeader* sample);
int snd_StopSound(SoundHandle handle);
int snd_ReserveVoice(int voice, int flag);
// Interleaved unsigned 8-bit stereo at 22050 Hz; 1 when queued.
int snd_QueueStreamBlock(const uint8_t* data, uint32_t bytes);
// The stream operations the music and the video player use, with shifts.
int snd_QueueStream(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift);
int snd_StreamQueued();
int snd_ResetStream();
int snd_SetDoneCallback(MixDoneFn fn);

// Stream volume 0..255 (256 or more means 255).
int snd_SetStreamVolume(int volume);
int snd_GetStreamVolume();
// Output volume of the stream path: v 0..255 maps to hundredths of a decibel
// ((min(v, 255) * 5 - 1275) * 2000 / 255), applied as a gain to the output.
// The buffer path has no such control.
int snd_SetBufferVolume(int volume);
int snd_GetBufferVolumeCentibels();

// Buffer path: buffer length n tenths of a second (1..10).
int snd_SetWaveOutLength(int tenths);
// Buffer path: the window procedure passes every message; acts on MM_WOM_DONE.
int snd_OnWaveOutDone(uint32_t message);

// Loads a WAV file (or a ready sample) through the file module and turns it
// into a sample in a block of the current heap; null when the file is missing
// or cannot be made into a sample.
SampHeader* snd_LoadSample(const char* name);
// Turns a loaded block of size bytes into a sample: in place for PCM and for a
// block that already is a sample (its count is cut to what the block holds),
// a new heap block for MS ADPCM (the caller frees the old one when the result
// differs). Null when it cannot be made into a sample. *outSize (optional) is
// the sample block's size.
SampHeader* snd_ConvertSample(void* block, size_t size, size_t* outSize = nullptr);
// Frees a heap sample once the mixer has let go of it: every voice, request
// and follow-up that plays it is silenced first, under the device lock.
void snd_FreeSample(SampHeader* sample);

// A finished-sample record: when its sample no longer plays, the callback runs
// once with its argument and the sample is freed.
struct SndDoneRecord {
  uint8_t busy;
  SampHeader* sample;
  void (*callback)(void* arg);
  void* arg;
};
// Installs the relay (once per run) that posts a finished sound's user value
// to the main thread as WM_USER with snd_OnSampleDone as its function.
void snd_InstallDoneCallback();
// Runs on the main thread with the record's address.
void snd_OnSampleDone(intptr_t record);

// The music-file stream of the driver: nothing opens one, so this does nothing.
void snd_WavStreamUpdate();

// For tests: forget every driver setting (sound off, volumes at start values).
void snd_ResetForTests();
