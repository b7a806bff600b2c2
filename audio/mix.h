// The software mixer: sixteen voices of 8-bit samples and one stream of 8-bit
// stereo blocks, mixed into 16-bit signed stereo frames at 22050 Hz.
//
// Callers never touch a playing voice directly: a start goes into the start
// request bank and a follow-up into the follow-up request bank, and the mixing
// call adopts pending requests at its start. Every operation other than
// mix_Mix takes the guard installed with mix_SetGuard (the driver installs the
// audio device's lock), so the main thread and the audio thread never touch
// the banks at the same time; mix_Mix itself runs inside the device callback,
// which already holds that lock. Without a guard (tests, a single thread) the
// operations run unguarded.
//
// All arithmetic is integer; the same calls give the same frames everywhere.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/samp.h"

// Names one started sound; 0 when it did not start. Never reused in a run.
using SoundHandle = int32_t;

constexpr int MIX_VOICES = 16;
constexpr int MIX_STREAM_RING = 16;
constexpr int MIX_RATE = 22050;
// The length of one mixing call as the driver makes it (100 ms).
constexpr int MIX_CALL_FRAMES = 2205;

// The fifteen words of a record: everything but the three flag bytes. The
// follow-up bank holds these alone.
struct MixSound {
  const uint8_t* end;       // one past the last sample byte
  uint32_t length;          // sample count
  int32_t step;             // current step, 22.10 source samples per frame
  int32_t position;         // distance back from the end in 1/1024 samples (< 0)
  SoundHandle handle;
  uint32_t sampleStep;      // the header's 4.28 step, kept for pitch changes
  int32_t pan;              // 0..255 binary angle: 0 ahead, 64 left, 128 behind
  int32_t volume;           // 0..255
  int32_t shift;            // attenuation shift (stream: left in bits 0-7, right in 8-15)
  int32_t leftGain, rightGain;
  intptr_t user;            // argument of the done callback (0: none)
  int32_t randomStart;      // start at a random offset of 0..255 samples
  int32_t targetStep;       // the step a pitch change glides to
  int32_t stepChange;       // added to the step after each quarter of a call
  const SampHeader* sample; // the sample played (null for silence and stream blocks)
};

struct MixVoice {
  MixSound s;
  uint8_t active;
  uint8_t reserved;
  uint8_t updatePending;
};

// Called from inside a mix when a sound whose user value is not 0 ends.
using MixDoneFn = void (*)(intptr_t user, const SampHeader* sample);
using MixGuardFn = void (*)();

// Everything back to the state at program start, handle counter, generator,
// volumes and callbacks included (tests call it first).
void mix_Init();
// Every bank to silence, all flags (reservations too) cleared, the stream ring
// emptied, effect 0. The handle counter, generator and volumes stay.
void mix_Reset();
// All ring records inactive, the current stream record silence, head = tail = 0.
void mix_ResetStream();

// Writes frames stereo frames (left, right) to out. Adopts pending requests
// first, even while the lock word is set (then the output is silence).
void mix_Mix(int16_t* out, int frames);

// The lock word: while set, mixing outputs silence.
void mix_SetLock(int locked);
int mix_GetLock();

// Installs the functions every operation takes and releases around its work
// (null for none).
void mix_SetGuard(MixGuardFn lock, MixGuardFn unlock);

// Effect 0 none, 1 long echo, 2 short echo, 3 running sum; strength 0..3.
void mix_SetEffect(int effect, int strength);
int mix_GetEffect();
void mix_ReserveVoice(int voice, int flag);

SoundHandle mix_Play(const SampHeader* sample, int pan, int volume, int pitch);
SoundHandle mix_PlayOnVoice(int voice, const SampHeader* sample, int pan, int volume, int pitch);
SoundHandle mix_QueueNext(int voice, const SampHeader* sample, int pan, int volume, int pitch);
// -1 keeps a value; pitch 0 means 1.0.
SoundHandle mix_SetSoundParams(SoundHandle handle, int pan, int volume, int pitch);
SoundHandle mix_IsPlaying(SoundHandle handle);
int mix_CountSampleUses(const SampHeader* sample);
void mix_Stop(SoundHandle handle);

// Replaces by silence every record (playing, requested, follow-up) that plays
// the sample, so that its memory may be freed at once. Returns how many
// records let go of it.
int mix_ReleaseSample(const SampHeader* sample);

// Stream blocks: interleaved unsigned 8-bit stereo at 22050 Hz; the data must
// stay valid until played. 1 when queued, 0 when the ring is full.
int mix_QueueStream(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift);
int mix_StreamQueued();
// Sets the stream volume (0..255) and recomputes the gains of the ring records;
// the record already playing keeps its gains.
void mix_SetStreamVolume(int volume);
// The master volume (255 at start) that every voice gain includes.
void mix_SetMasterVolume(int volume);

void mix_SetDoneCallback(MixDoneFn fn);

// Operations on a voice's follow-up, master-volume recomputation, whole-sample
// streams and voice inspection.
SoundHandle mix_SetFollowUpParams(int voice, int pan, int volume, int pitch);
void mix_StopFollowUp(int voice);
void mix_RecomputeAll();
int mix_QueueSampleStream(const SampHeader* sample);
int mix_VoiceActive(int voice);
// One line "%2ld:  REQUEST %01ld - %8X    PLAYING %01ld - %8X".
void mix_DescribeVoice(int voice, char* text, size_t size);

// Read-only views for tests and tools.
const MixVoice* mix_PlayingVoice(int voice);
const MixVoice* mix_StartRequest(int voice);
const MixSound* mix_FollowUp(int voice);

// The pan gains (left, right) of a pan byte.
void mix_PanGains(int pan, int* left, int* right);
