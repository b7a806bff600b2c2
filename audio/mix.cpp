// The software mixer. See mix.h for the threading rule; everything here is
// integer arithmetic on fixed tables.
#include "audio/mix.h"

#include <cstdio>
#include <cstring>

namespace {

// The silence record plays 1024 samples of 128 from a block of 1025; at its
// step of 4.0 it lasts 256 frames, the grain at which a dry stream looks for
// its next block and a stopped voice returns to its follow-up.
constexpr uint32_t kSilenceLength = 1024;
constexpr int32_t kSilenceStep = 4096;
// Positions count up to zero from -(length - 1) * 1024 in 32 bits, so a record
// holds at most 2^21 samples (95 s at 22050 Hz); longer samples play their
// first 2^21.
constexpr uint32_t kMaxLength = 1u << 21;
// Steps above 2^20 samples a frame mean nothing; the bound keeps every
// position sum inside 32 bits.
constexpr int64_t kMaxStep = 1 << 30;

// Long echo: lines of 4096 and 3585 words; short echo: 2048 and 1793.
constexpr int kLineBOffset = 8192;
// The running sum covers 32 frames. Its ring is the first 32 words of the delay memory that the
// echoes use too, with indexA as its position.
constexpr int kSumRing = 32;

// Line A starts at word 0 of the delay memory and line B at kLineBOffset, so neither length may
// exceed 8192 words.
struct EchoShape {
  int lengthA, lengthB;
};
// Indexed by the effect number; entry 0 keeps the two echoes at 1 and 2 and is not read.
constexpr EchoShape kEcho[3] = {{0, 0}, {4096, 3585}, {2048, 1793}};

// Left gains of pans 0..64; the right gain there is 127 minus it.
constexpr int8_t kPanQ[65] = {
    63,  64,  65,  66,  67,  67,  68,  69,  70,  71,  71,  72,  73,  74,  75,  75,  76,
    77,  78,  79,  79,  80,  81,  82,  83,  84,  84,  85,  86,  87,  88,  89,  90,  91,
    92,  93,  94,  94,  95,  96,  97,  98,  99,  101, 102, 103, 104, 105, 106, 107, 108,
    109, 111, 112, 113, 114, 116, 117, 118, 120, 121, 122, 124, 125, 127};

// Signed gains for each of the 256 pan bytes, worked out at compile time. Pan 0 gives 63/64, pan
// 64 gives 127/0, pan 128 gives 64/-63 and pan 192, the mirror of 64, gives 0/127.
struct PanTable {
  int8_t left[256];
  int8_t right[256];
  constexpr PanTable() : left(), right() {
    for (int p = 0; p <= 64; ++p) {
      left[p] = kPanQ[p];
      right[p] = int8_t(127 - kPanQ[p]);
    }
    // Behind: the right channel in inverted phase.
    for (int p = 65; p <= 127; ++p) {
      left[p] = kPanQ[128 - p];
      right[p] = int8_t(-(127 - kPanQ[128 - p]));
    }
    // Neither loop reaches 128, so it is set by hand. The values match pan 127, while pan 129 is
    // -63/64: the inverted channel changes sides here, which is the jump that recompute smooths.
    left[128] = 64;
    right[128] = -63;
    // The other half swaps the channels of pan 256 - p, so entries 1..127 must be filled before
    // this loop runs.
    for (int p = 129; p <= 255; ++p) {
      left[p] = right[256 - p];
      right[p] = left[256 - p];
    }
  }
};
constexpr PanTable kPan;

// Samples of 128 come out as 0 once the mixer subtracts its midpoint. The stream reader rounds its
// index down to an even one and so may reach 1024 bytes back from the end, which the block covers.
struct SilenceBlock {
  uint8_t b[kSilenceLength + 1];
  constexpr SilenceBlock() : b() {
    for (auto& x : b) x = 128;
  }
};
constexpr SilenceBlock kSilence;
// Besides ending the data, this address marks a record as silent: mix_QueueNext and
// mix_RecomputeAll compare a record's end with it.
const uint8_t* const kSilenceEnd = kSilence.b + sizeof kSilence.b;

// Stands in when no callback is set, so that voiceEnded can call g.done without a test.
void noDone(intptr_t, const SampHeader*) {}

struct MixState {
  // Here active means the first pass of a started sound. It is cleared when the voice moves on to
  // its follow-up, so a looping voice counts as free for mix_Play.
  MixVoice play[MIX_VOICES];
  MixVoice request[MIX_VOICES];
  MixSound follow[MIX_VOICES];
  MixVoice followRequest[MIX_VOICES];

  MixSound stream;
  MixVoice ring[MIX_STREAM_RING];
  // The next ring record to play and the next to fill. A record's active flag, not these two,
  // tells whether it holds a waiting block.
  int head, tail;

  int effect;
  int echoShift, sumShift;
  // Shared by the echoes and the running sum, whose contents mean different things; hence it is
  // cleared whenever the effect changes.
  int32_t delay[16384];
  int indexA, indexB;
  int32_t sum;

  int lock;
  int master, streamVolume;
  uint32_t random;
  uint32_t counter;
  MixDoneFn done;
  // The last frame put out, after clipping. It is kept between calls so that the feedback in
  // mixFrames runs on across their borders.
  int32_t prevLeft, prevRight;
};

MixState g;
// The guard functions lie outside MixState, and mix_Init leaves them installed.
MixGuardFn g_guardLock = nullptr;
MixGuardFn g_guardUnlock = nullptr;

// Holds the guard for a scope and lets go on every return path. The helpers in this namespace do
// not take it, so an operation can call them while holding it without locking twice.
struct Guard {
  Guard() {
    if (g_guardLock) g_guardLock();
  }
  ~Guard() {
    if (g_guardUnlock) g_guardUnlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

bool validVoice(int v) { return v >= 0 && v < MIX_VOICES; }
int clampVolume(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

MixSound silence() {
  MixSound s{};
  s.end = kSilenceEnd;
  s.length = kSilenceLength;
  s.step = kSilenceStep;
  s.targetStep = kSilenceStep;
  // -1047552 in units of 1/1024 sample; 255 steps of 4096 leave it below zero and the 256th
  // reaches 1024, which ends the record.
  s.position = -int32_t(kSilenceLength - 1) * 1024;
  s.sampleStep = SAMP_ONE_STEP;
  return s;
}

// A record with nothing to play: it reads silence for at most one frame and
// ends at the next.
void makeEmpty(MixSound* r) {
  r->end = kSilenceEnd;
  r->length = 0;
  r->position = -1;
}

// Handles run from 1 to 0x7FFFFFFF and then start again at 1, so 0 stays free to mean "no sound".
SoundHandle nextHandle() {
  SoundHandle h = SoundHandle(g.counter);
  g.counter = g.counter >= 0x7FFFFFFFu ? 1 : g.counter + 1;
  return h;
}

// A 16.16 pitch times a 4.28 step has 44 fraction bits; shifting by 34 leaves the 10 of a
// position. Pitch 65536 with SAMP_ONE_STEP gives 1024, one sample a frame; a header step of half
// that gives 512. A negative pitch ends up as step 0.
int32_t stepFor(int pitch, uint32_t sampleStep) {
  int64_t p = pitch == 0 ? 65536 : pitch;
  int64_t v = (p * int64_t(sampleStep)) >> 34;
  if (v < 0) v = 0;
  if (v > kMaxStep) v = kMaxStep;
  return int32_t(v);
}

// Gain is pan * volume * master >> (16 + shift). At pan 64 with volume and master 255 and shift 0,
// the left gain is 127 * 65025 >> 16 = 126 and the right is 0.
void gainsFor(int pan, int volume, int shift, int32_t* left, int32_t* right) {
  int sh = 16 + shift;
  // The shift byte of a sample can be as large as 255, and shifting a 64-bit value by 64 or more
  // is undefined.
  if (sh > 62) sh = 62;
  int64_t scale = int64_t(volume) * g.master;
  *left = int32_t((kPan.left[pan & 255] * scale) >> sh);
  *right = int32_t((kPan.right[pan & 255] * scale) >> sh);
}

void fillFromSample(MixSound* r, const SampHeader* sample, int pan, int volume, int pitch) {
  *r = MixSound{};
  uint32_t count = samp_Count(sample);
  if (count > kMaxLength) count = kMaxLength;
  r->shift = samp_Shift(sample);
  r->pan = pan;
  r->volume = clampVolume(volume);
  gainsFor(r->pan, r->volume, r->shift, &r->leftGain, &r->rightGain);
  // One sample would start at position 0, which already counts as ended, so it is handled like an
  // empty sample. The record still gets a handle below.
  if (count <= 1) {
    makeEmpty(r);
  } else {
    r->end = samp_Data(sample) + count;
    r->length = count;
    r->position = -int32_t(count - 1) * 1024;
  }
  r->sampleStep = samp_Step(sample);
  // Step and target start equal, so a new sound begins at its pitch without a glide.
  r->step = r->targetStep = stepFor(pitch, r->sampleStep);
  r->stepChange = 0;
  r->handle = nextHandle();
  r->user = 0;
  // Kept so that mix_CountSampleUses and mix_ReleaseSample can find the records that read this
  // memory.
  r->sample = sample;
}

// Volume 255 gives a gain of 127, or 63 with shift 1. The shift is held to 31 because the value
// has 32 bits.
int32_t streamGain(int shift) {
  int sh = shift > 31 ? 31 : shift;
  return (g.streamVolume >> 1) >> sh;
}

void fillStream(MixSound* r, const uint8_t* data, uint32_t bytes, int leftShift, int rightShift) {
  *r = MixSound{};
  // Held to a byte each, because both shifts are packed into the one shift word below and
  // mix_SetStreamVolume unpacks them from there.
  int ls = leftShift < 0 ? 0 : leftShift > 255 ? 255 : leftShift;
  int rs = rightShift < 0 ? 0 : rightShift > 255 ? 255 : rightShift;
  if (bytes > kMaxLength) bytes = kMaxLength;
  if (!data || bytes <= 1) {
    makeEmpty(r);
  } else {
    r->end = data + bytes;
    r->length = bytes;
    r->position = -int32_t(bytes - 1) * 1024;
  }
  r->step = r->targetStep = 2048;  // one stereo byte pair per frame
  r->sampleStep = SAMP_ONE_STEP;
  r->shift = ls | rs << 8;
  r->leftGain = streamGain(ls);
  r->rightGain = streamGain(rs);
  r->volume = g.streamVolume;
}

// The size of the jump when a gain changes sign, 0 when it does not; a gain of 0 counts as
// positive.
uint32_t signCost(int32_t oldGain, int32_t gain) {
  if ((oldGain ^ gain) >= 0) return 0;
  int64_t d = int64_t(oldGain) - gain;
  return uint32_t(d < 0 ? -d : d);
}

// New pan, volume and pitch on a record; the gains keep the sign pattern that
// is closer to the old one, so a sound moving across "behind" does not click.
void recompute(MixSound* r, int pan, int volume, int pitch) {
  if (pan != -1) r->pan = pan;
  if (volume != -1) r->volume = clampVolume(volume);
  int32_t nl, nr;
  gainsFor(r->pan, r->volume, r->shift, &nl, &nr);
  // Only the target changes here. The step itself moves in adopt and mix_Mix, so a playing sound
  // glides to the new pitch.
  if (pitch != -1) r->targetStep = stepFor(pitch, r->sampleStep);
  // Going from pan 128 to 129, gains near 64/-63 would become -63/64, a cost of 127 on each side.
  // Negated they are 63/-64, which costs 0, so the inverted pair is taken. Both channels flip
  // together, which keeps their phase relation.
  uint32_t asIs = signCost(r->leftGain, nl) + signCost(r->rightGain, nr);
  uint32_t inverted = signCost(r->leftGain, -nl) + signCost(r->rightGain, -nr);
  if (asIs > inverted) {
    nl = -nl;
    nr = -nr;
  }
  r->leftGain = nl;
  r->rightGain = nr;
}

// The sum must equal the total of its ring words, so the two are cleared together.
void clearEffect() {
  std::memset(g.delay, 0, sizeof g.delay);
  g.indexA = 0;
  g.indexB = 0;
  g.sum = 0;
}

void resetStream() {
  for (auto& r : g.ring) {
    r.s = silence();
    r.active = 0;
  }
  g.stream = silence();
  g.head = 0;
  g.tail = 0;
}

// Also drops reservations, since whole voice records are overwritten. The lock word and the echo
// and sum shifts keep their values.
void resetBanks() {
  for (int v = 0; v < MIX_VOICES; ++v) {
    g.play[v] = MixVoice{silence(), 0, 0, 0};
    g.request[v] = MixVoice{silence(), 0, 0, 0};
    g.follow[v] = silence();
    g.followRequest[v] = MixVoice{silence(), 0, 0, 0};
  }
  resetStream();
  g.effect = 0;
  clearEffect();
}

// Runs at the start of each mixing call. Glides are set up first and requests taken second, so a
// sound that starts now is not given the glide of the one it replaces.
void adopt() {
  for (auto& v : g.play) {
    if (v.updatePending) {
      // A quarter of the way, added after each of the four parts of the call. From 1024 to 2048
      // the change is 256, giving 1280, 1536, 1792 and 2048. The shift rounds down, so the end may
      // lie up to 3 units below the target.
      v.s.stepChange = int32_t((int64_t(v.s.targetStep) - v.s.step) >> 2);
      v.updatePending = 0;
    } else {
      // A glide lasts for one call; without this the step would go on moving.
      v.s.stepChange = 0;
    }
  }
  for (int v = 0; v < MIX_VOICES; ++v) {
    if (g.request[v].active) {
      g.play[v].s = g.request[v].s;
      g.play[v].active = 1;
      // A pending change belonged to the sound just replaced.
      g.play[v].updatePending = 0;
      g.request[v].active = 0;
    }
  }
  for (int v = 0; v < MIX_VOICES; ++v) {
    if (g.followRequest[v].active) {
      // Replacing the follow-up leaves the current sound alone; the new one is heard when that
      // sound ends.
      g.follow[v] = g.followRequest[v].s;
      g.followRequest[v].active = 0;
    }
  }
}

void nextStreamRecord() {
  MixVoice& r = g.ring[g.head];
  if (r.active) {
    g.stream = r.s;
    // The slot is free again as soon as the record is copied, while the block's data is still
    // being read through g.stream.
    r.active = 0;
    g.head = (g.head + 1) % MIX_STREAM_RING;
  } else {
    g.stream = silence();
  }
}

// A voice's sound has ended: it goes on with its follow-up, which stays in
// the follow-up bank and so loops until replaced.
void voiceEnded(int v) {
  MixSound& s = g.play[v].s;
  // Called before the record is overwritten, as it needs the ended sound's user value and sample.
  // It runs in the middle of a frame, within mix_Mix.
  if (s.user != 0) g.done(s.user, s.sample);
  s = g.follow[v];
  g.play[v].active = 0;
  // The voice has its own copy of the flag by now, so only the first pass of a loop starts at a
  // random offset and later passes play in full.
  g.follow[v].randomStart = 0;
  if (s.randomStart) {
    g.random = ((g.random << 11) | (g.random >> 21)) + g.random + 1;
    // Eight bits of the generator give an offset of 0..255 whole samples, scaled to 1/1024 sample.
    int64_t p = int64_t(s.position) + int64_t((g.random >> 10) & 255) * 1024;
    // A loop shorter than its random offset starts at its last sample
    // instead of past its end.
    if (p > -1) p = -1;
    s.position = int32_t(p);
  }
}

// Changes the frame in place, before clipping. The echoes cross over: right feeds line B, which
// returns on the left, and left feeds line A, which returns on the right.
inline void effect(int32_t& left, int32_t& right) {
  switch (g.effect) {
    case 1:
    case 2: {
      const EchoShape& e = kEcho[g.effect];
      int32_t* a = g.delay;
      int32_t* b = g.delay + kLineBOffset;
      int k = g.echoShift;
      // The old word is read before it is overwritten. As the index goes once round the line, what
      // is written now is heard lengthB frames later.
      int32_t bv = b[g.indexB];
      left += bv;
      b[g.indexB] = (bv + right) >> k;
      int32_t av = a[g.indexA];
      right += av;
      // The left value already includes line B's output, so echoes pass from one line to the
      // other. The shift by k sets the decay: 5 keeps 1/32, 2 keeps 1/4.
      a[g.indexA] = (av + left) >> k;
      g.indexA = g.indexA == 0 ? e.lengthA - 1 : g.indexA - 1;
      g.indexB = g.indexB == 0 ? e.lengthB - 1 : g.indexB - 1;
      break;
    }
    case 3: {
      int32_t m = left + right;
      // Takes out the frame from 32 frames ago and puts in the new one, so the sum never has to be
      // added up afresh. With a steady m it is 32 * m; shift 9 then adds m / 16 to each side,
      // shift 6 adds m / 2.
      g.sum = g.sum - g.delay[g.indexA] + m;
      g.delay[g.indexA] = m;
      g.indexA = (g.indexA + 1) % kSumRing;
      left += g.sum >> g.sumShift;
      right += g.sum >> g.sumShift;
      break;
    }
    default:
      break;
  }
}

void mixFrames(int16_t* out, int frames) {
  int32_t prevLeft = g.prevLeft, prevRight = g.prevRight;
  for (int f = 0; f < frames; ++f) {
    // A quarter of the previous output is fed into each frame, which smooths the sound. A steady
    // input x settles at 4/3 of x, clipping aside.
    int32_t left = prevLeft >> 2;
    int32_t right = prevRight >> 2;

    {
      int64_t p = int64_t(g.stream.position) + g.stream.step;
      if (p >= 0)
        nextStreamRecord();
      else
        g.stream.position = int32_t(p);
      // Left bytes sit at even distances from the end, so the index is rounded down to an even
      // one. An 8-byte block visits -7, -5, -3 and -1, which become the pairs at -8, -6, -4 and
      // -2. This needs an even byte count.
      const uint8_t* pair = g.stream.end + ((g.stream.position >> 10) & ~1);
      left += (int32_t(pair[0]) - 128) * g.stream.leftGain;
      right += (int32_t(pair[1]) - 128) * g.stream.rightGain;
    }

    for (int v = 0; v < MIX_VOICES; ++v) {
      MixSound& s = g.play[v].s;
      int64_t p = int64_t(s.position) + s.step;
      if (p >= 0)
        voiceEnded(v);
      else
        s.position = int32_t(p);
      // s refers to the voice's record, which voiceEnded may just have replaced; the follow-up's
      // first sample then sounds in this same frame, without a gap.
      int32_t smp = int32_t(s.end[s.position >> 10]) - 128;
      left += smp * s.leftGain;
      right += smp * s.rightGain;
    }

    effect(left, right);

    // Clipped evenly to 32767 on both sides. The clipped value is also what feeds back into the
    // next frame.
    if (left > 32767) left = 32767;
    if (left < -32767) left = -32767;
    if (right > 32767) right = 32767;
    if (right < -32767) right = -32767;
    out[0] = int16_t(left);
    out[1] = int16_t(right);
    out += 2;
    prevLeft = left;
    prevRight = right;
  }
  g.prevLeft = prevLeft;
  g.prevRight = prevRight;
}

void stopHandle(SoundHandle h) {
  if (h == 0) return;  // 0 names no sound; every silent record carries it
  for (int v = 0; v < MIX_VOICES; ++v) {
    if (g.play[v].s.handle == h) {
      // A stop is a start request for silence, taken up by the next mixing call. It replaces any
      // request still waiting on the voice. After the 256 silent frames the voice goes to its
      // follow-up.
      g.request[v].s = silence();
      g.request[v].active = 1;
    }
  }
  for (int v = 0; v < MIX_VOICES; ++v) {
    if (g.follow[v].handle == h) {
      g.request[v].s = silence();
      g.request[v].active = 1;
      // When the handle names the follow-up, that slot needs silence as well, or the voice would
      // return to the loop after the silent record.
      g.followRequest[v].s = silence();
      g.followRequest[v].active = 1;
      g.follow[v].position = -1;
      g.play[v].s.position = -1;
    }
  }
}

// Looks for the handle among the playing records first. A sound that is still only a waiting
// follow-up is not found there and gives 0.
SoundHandle setParams(SoundHandle h, int pan, int volume, int pitch) {
  if (h == 0) return 0;
  int found = -1;
  for (int v = 0; v < MIX_VOICES && found < 0; ++v)
    if (g.play[v].s.handle == h) found = v;
  if (found < 0) {
    for (const auto& r : g.request)
      if (r.s.handle == h) return h;  // not yet adopted: nothing changes
    return 0;
  }
  MixVoice& voice = g.play[found];
  voice.updatePending = 1;
  recompute(&voice.s, pan, volume, pitch);
  MixSound& f = g.follow[found];
  // The voice is looping this very sound, so the bank's copy must change too, or the next pass
  // would fall back to the old values. Its step jumps to the target because the playing copy does
  // the gliding.
  if (f.handle == h) {
    recompute(&f, pan, volume, pitch);
    f.step = f.targetStep;
  }
  return h;
}

}  // namespace

void mix_Init() {
  Guard guard;
  g.master = 255;
  g.streamVolume = 255;
  g.random = 0xD1CFACE0u;
  g.counter = 1;
  g.done = noDone;
  g.prevLeft = g.prevRight = 0;
  g.lock = 0;
  // These two are the shifts that mix_SetEffect gives for strength 0.
  g.echoShift = 5;
  g.sumShift = 9;
  resetBanks();
}

void mix_Reset() {
  Guard guard;
  resetBanks();
}

void mix_ResetStream() {
  Guard guard;
  resetStream();
}

// Takes no guard itself; the caller must already hold the lock that the other operations take.
void mix_Mix(int16_t* out, int frames) {
  adopt();
  if (!out || frames <= 0) return;
  // Nothing advances while the lock is set, so the sounds later go on from where they were. A
  // frame is 4 bytes.
  if (g.lock) {
    std::memset(out, 0, size_t(frames) * 4);
    return;
  }
  // Steps change between quarters. A call of 2205 frames is split into 552, 552, 552 and 549. With
  // very few frames there are fewer parts: 2 frames make two parts of 1, and a glide then covers
  // only half its way.
  const int quarter = (frames + 4) >> 2;
  int left = frames;
  for (int q = 0; q < 4 && left > 0; ++q) {
    int n = q < 3 ? (quarter < left ? quarter : left) : left;
    mixFrames(out, n);
    out += 2 * n;
    left -= n;
    for (auto& v : g.play) {
      int64_t s = int64_t(v.s.step) + v.s.stepChange;
      v.s.step = int32_t(s < 0 ? 0 : s > kMaxStep ? kMaxStep : s);
    }
  }
}

void mix_SetLock(int locked) {
  Guard guard;
  g.lock = locked;
}

int mix_GetLock() {
  Guard guard;
  return g.lock;
}

// Takes no guard, being the call that replaces it, so it must not run while another thread uses
// the mixer.
void mix_SetGuard(MixGuardFn lock, MixGuardFn unlock) {
  g_guardLock = lock;
  g_guardUnlock = unlock;
}

void mix_SetEffect(int effect, int strength) {
  Guard guard;
  if (effect < 0 || effect > 3) return;
  // Setting the same effect again changes just its strength and lets the echoes already in the
  // delay lines ring on.
  if (effect != g.effect) {
    clearEffect();
    g.effect = effect;
  }
  if (strength > 3) strength = 3;
  if (strength < 0) strength = 0;
  // More strength means a smaller shift and a louder effect: strength 3 gives shifts 2 and 6.
  g.echoShift = 5 - strength;
  g.sumShift = 9 - strength;
}

int mix_GetEffect() {
  Guard guard;
  return g.effect;
}

// A reservation keeps mix_Play away from the voice; mix_PlayOnVoice and mix_QueueNext do not look
// at it.
void mix_ReserveVoice(int voice, int flag) {
  Guard guard;
  if (validVoice(voice)) g.play[voice].reserved = uint8_t(flag);
}

// Takes the first free voice, else the first whose sound is quieter than the new one, not the
// quietest. At volume 100, with voice 3 at 90 and voice 5 at 20, voice 3 is taken. Voices with a
// waiting request are passed over, so two starts before one mix do not overwrite each other.
SoundHandle mix_Play(const SampHeader* sample, int pan, int volume, int pitch) {
  Guard guard;
  if (!sample) return 0;
  const int vol = clampVolume(volume);
  int chosen = -1;
  for (int v = 0; v < MIX_VOICES && chosen < 0; ++v)
    if (!g.play[v].reserved && !g.play[v].active && !g.request[v].active) chosen = v;
  for (int v = 0; v < MIX_VOICES && chosen < 0; ++v)
    if (!g.play[v].reserved && !g.request[v].active && g.play[v].s.volume < vol) chosen = v;
  if (chosen < 0) return 0;
  MixVoice& r = g.request[chosen];
  fillFromSample(&r.s, sample, pan, vol, pitch);
  r.active = 1;
  return r.s.handle;
}

SoundHandle mix_PlayOnVoice(int voice, const SampHeader* sample, int pan, int volume, int pitch) {
  Guard guard;
  if (!validVoice(voice) || !sample) return 0;
  MixVoice& r = g.request[voice];
  // Whatever is playing will be cut off, but a start that still waits for the next mix is not
  // replaced.
  if (r.active) return 0;
  fillFromSample(&r.s, sample, pan, volume, pitch);
  r.active = 1;
  return r.s.handle;
}

// Replaces a follow-up request that is still waiting. The sound will loop on the voice until it is
// stopped or replaced.
SoundHandle mix_QueueNext(int voice, const SampHeader* sample, int pan, int volume, int pitch) {
  Guard guard;
  if (!validVoice(voice) || !sample) return 0;
  MixVoice& r = g.followRequest[voice];
  fillFromSample(&r.s, sample, pan, volume, pitch);
  r.s.randomStart = 1;
  r.active = 1;
  // Ends a silent record at the next frame, so the loop starts at once instead of up to 256 frames
  // later. The next mixing call adopts the follow-up request before that frame.
  if (g.play[voice].s.end == kSilenceEnd) g.play[voice].s.position = -1;
  return r.s.handle;
}

SoundHandle mix_SetSoundParams(SoundHandle handle, int pan, int volume, int pitch) {
  Guard guard;
  return setParams(handle, pan, volume, pitch);
}

// A follow-up waiting behind another sound is not reported.
SoundHandle mix_IsPlaying(SoundHandle handle) {
  Guard guard;
  if (handle == 0) return 0;
  for (int v = 0; v < MIX_VOICES; ++v)
    if (g.play[v].s.handle == handle || (g.request[v].active && g.request[v].s.handle == handle))
      return handle;
  return 0;
}

// Counts first passes and waiting starts. Follow-ups, looping or waiting, and stream records are
// left out, so 0 does not mean that the memory may be freed; mix_ReleaseSample covers those
// records.
int mix_CountSampleUses(const SampHeader* sample) {
  Guard guard;
  if (!sample) return 0;
  int n = 0;
  for (int v = 0; v < MIX_VOICES; ++v) {
    if (g.play[v].active && g.play[v].s.sample == sample) ++n;
    if (g.request[v].active && g.request[v].s.sample == sample) ++n;
  }
  return n;
}

void mix_Stop(SoundHandle handle) {
  Guard guard;
  stopHandle(handle);
}

int mix_ReleaseSample(const SampHeader* sample) {
  Guard guard;
  if (!sample) return 0;
  int n = 0;
  // Tests the sample pointer and not the active flag, because looping voices and waiting
  // follow-ups read the sample with no flag set. The record is overwritten directly rather than by
  // request, so the memory is let go before the call returns.
  auto release = [&](MixSound& s, uint8_t* active) {
    if (s.sample != sample) return;
    s = silence();
    if (active) *active = 0;
    ++n;
  };
  for (int v = 0; v < MIX_VOICES; ++v) {
    release(g.play[v].s, &g.play[v].active);
    release(g.request[v].s, &g.request[v].active);
    release(g.follow[v], nullptr);
    release(g.followRequest[v].s, &g.followRequest[v].active);
  }
  release(g.stream, nullptr);
  for (auto& r : g.ring) release(r.s, &r.active);
  return n;
}

int mix_QueueStream(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift) {
  Guard guard;
  // Asks for three free records in a row, so this call lets at most 14 blocks wait and tail does
  // not catch up with head.
  for (int k = 0; k < 3; ++k)
    if (g.ring[(g.tail + k) % MIX_STREAM_RING].active) return 0;
  MixVoice& r = g.ring[g.tail];
  fillStream(&r.s, data, bytes, leftShift, rightShift);
  r.active = 1;
  g.tail = (g.tail + 1) % MIX_STREAM_RING;
  return 1;
}

int mix_StreamQueued() {
  Guard guard;
  // Blocks still waiting, without the one being played. Head 14 and tail 2 give (2 - 14 + 16) % 16
  // = 4.
  return (g.tail - g.head + MIX_STREAM_RING) % MIX_STREAM_RING;
}

void mix_SetStreamVolume(int volume) {
  Guard guard;
  g.streamVolume = clampVolume(volume);
  for (auto& r : g.ring) {
    r.s.leftGain = streamGain(r.s.shift & 255);
    r.s.rightGain = streamGain((r.s.shift >> 8) & 255);
    r.s.volume = g.streamVolume;
  }
}

// Only stores the value. Sounds already started keep their gains until mix_RecomputeAll or a
// parameter change works them out again.
void mix_SetMasterVolume(int volume) {
  Guard guard;
  g.master = clampVolume(volume);
}

void mix_SetDoneCallback(MixDoneFn fn) {
  Guard guard;
  g.done = fn ? fn : noDone;
}

// Takes effect once the follow-up is the sound the voice is playing; before that setParams does
// not find its handle and returns 0.
SoundHandle mix_SetFollowUpParams(int voice, int pan, int volume, int pitch) {
  Guard guard;
  if (!validVoice(voice)) return 0;
  return setParams(g.follow[voice].handle, pan, volume, pitch);
}

void mix_StopFollowUp(int voice) {
  Guard guard;
  if (validVoice(voice)) stopHandle(g.follow[voice].handle);
}

void mix_RecomputeAll() {
  Guard guard;
  auto redo = [](MixSound& s) { gainsFor(s.pan, s.volume, s.shift, &s.leftGain, &s.rightGain); };
  for (int v = 0; v < MIX_VOICES; ++v) {
    if (g.play[v].active) redo(g.play[v].s);
    if (g.request[v].active) redo(g.request[v].s);
    // A looping voice is not active, so its current pass keeps the old gains and the next one,
    // copied from this bank, has the new.
    if (g.follow[v].end != kSilenceEnd) redo(g.follow[v]);
  }
}

int mix_QueueSampleStream(const SampHeader* sample) {
  Guard guard;
  if (!sample) return 0;
  MixVoice& r = g.ring[g.tail];
  if (r.active) return 0;
  int shift = samp_Shift(sample);
  // The sample's bytes are read as left/right pairs, one pair a frame, whatever step its header
  // gives.
  fillStream(&r.s, samp_Data(sample), samp_Count(sample), shift, shift);
  // Lets mix_ReleaseSample find this record, in the ring or while it plays.
  r.s.sample = sample;
  r.active = 1;
  g.tail = (g.tail + 1) % MIX_STREAM_RING;
  return 1;
}

int mix_VoiceActive(int voice) {
  Guard guard;
  return validVoice(voice) ? g.play[voice].active : 0;
}

void mix_DescribeVoice(int voice, char* text, size_t size) {
  if (!text || size == 0) return;
  Guard guard;
  if (!validVoice(voice)) {
    text[0] = 0;
    return;
  }
  std::snprintf(text, size, "%2ld:  REQUEST %01ld - %8X    PLAYING %01ld - %8X", long(voice),
                long(g.request[voice].active), unsigned(uintptr_t(g.request[voice].s.end)),
                long(g.play[voice].active), unsigned(uintptr_t(g.play[voice].s.end)));
}

// These three views point into the live banks and take no guard, so what they show can change with
// the next mixing call.
const MixVoice* mix_PlayingVoice(int voice) { return validVoice(voice) ? &g.play[voice] : nullptr; }
const MixVoice* mix_StartRequest(int voice) { return validVoice(voice) ? &g.request[voice] : nullptr; }
const MixSound* mix_FollowUp(int voice) { return validVoice(voice) ? &g.follow[voice] : nullptr; }

// Either pointer may be null. The pan wraps at 256, so -64 reads entry 192.
void mix_PanGains(int pan, int* left, int* right) {
  if (left) *left = kPan.left[pan & 255];
  if (right) *right = kPan.right[pan & 255];
}

namespace {
// The mixer is usable from program start, before anyone resets it.
struct MixStartup {
  MixStartup() { mix_Init(); }
} g_startup;
}  // namespace
