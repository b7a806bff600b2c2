// WAV chunk walk, format checks, Microsoft ADPCM decoding and PCM conversion.
#include "audio/wav.h"

#include <cstring>

namespace {

// WAV fields are little-endian and may sit at odd addresses, so the value is put together from
// bytes: 0x22 0x56 gives 0x5622.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t rds16(const uint8_t* p) { return int16_t(rd16(p)); }
uint32_t rd32(const uint8_t* p) { return samp_RdU32(p); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Each nibble scales the step size for the next one (in 256ths).
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

// Also the length of the decoder's per-channel state array, so layoutValid must turn down larger
// counts before a block is read.
constexpr int kMaxChannels = 8;

struct ChannelState {
  int32_t coef1, coef2;
  int32_t delta;
  int32_t sample1, sample2;
};

// One nibble of one channel. The step size is kept as a 16-bit value, as the
// encoders that made the files expect; the predictor sum wraps in 32 bits.
// Every other sum stays well inside 32 bits.
inline int16_t decodeNibble(ChannelState& c, int nibble) {
  // Unsigned operands make the wrap well defined; the same overflow on signed values would be
  // undefined behaviour.
  uint32_t sum = uint32_t(c.sample1) * uint32_t(c.coef1) + uint32_t(c.sample2) * uint32_t(c.coef2);
  // The coefficients are in 256ths, hence the shift. (nibble ^ 8) - 8 sign-extends four bits: 7
  // stays 7, 8 becomes -8 and 15 becomes -1.
  int32_t v = (int32_t(sum) >> 8) + ((nibble ^ 8) - 8) * c.delta;
  int16_t s = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  c.sample2 = c.sample1;
  c.sample1 = s;
  // The table is indexed by the raw nibble, not the signed one, and the sample above must have
  // used the old step first. From a step of 16, nibble 8 gives 768 * 16 >> 8 = 48, while nibble 0
  // gives 14, which the next line lifts back to 16.
  int32_t delta = int16_t(uint16_t(uint32_t(kAdaptation[nibble] * c.delta) >> 8));
  c.delta = delta < 16 ? 16 : delta;
  return s;
}

// A block opens with 7 bytes per channel: a predictor index, a 16-bit step and two 16-bit samples.
// Each later byte holds two nibbles, and the stored samples add two frames: a stereo block of 20
// bytes gives (20 - 14) * 2 / 2 + 2 = 8. samplesPerBlock caps the result, so it can also be 0 or
// 1.
size_t framesInBlock(const WavFormat& f, size_t bytes) {
  const size_t head = 7u * f.channels;
  if (bytes < head) return 0;
  size_t frames = (bytes - head) * 2 / f.channels + 2;
  return frames < f.samplesPerBlock ? frames : f.samplesPerBlock;
}

// Every block's predictor indices must name a coefficient pair.
bool layoutValid(const WavFormat& f) {
  // The blockAlign minimum also keeps it above zero, which the block loops need to advance and
  // wav_AdpcmSampleCount needs to divide.
  return f.channels >= 1 && f.channels <= kMaxChannels && f.blockAlign >= 7u * f.channels;
}

// Walks the blocks just as decodeAdpcm does, reading only the predictor bytes, so that a bad index
// is found before memory is allocated.
bool predictorsValid(const uint8_t* file, const WavFormat& f) {
  if (!layoutValid(f)) return false;
  const uint8_t* data = file + f.dataOffset;
  for (size_t at = 0; at < f.dataSize; at += f.blockAlign) {
    size_t bytes = f.dataSize - at < f.blockAlign ? f.dataSize - at : f.blockAlign;
    if (framesInBlock(f, bytes) == 0) break;
    for (size_t c = 0; c < f.channels; ++c)
      if (data[at + c] >= f.coefCount) return false;
  }
  return true;
}

// Shared by the 8-bit and 16-bit decoders. put receives a running index and a 16-bit sample, with
// the channels interleaved; it has no way to refuse one, so the output must be large enough
// beforehand.
template <class Sink>
WavStatus decodeAdpcm(const uint8_t* file, const WavFormat& f, Sink put, size_t* count) {
  if (!layoutValid(f)) {
    *count = 0;
    return WAV_BAD_FORMAT;
  }
  const uint8_t* data = file + f.dataOffset;
  const size_t ch = f.channels;
  size_t written = 0;
  for (size_t at = 0; at < f.dataSize; at += f.blockAlign) {
    // The last block may be cut short; a tail too small for its header gives zero frames and ends
    // the walk.
    size_t bytes = f.dataSize - at < f.blockAlign ? f.dataSize - at : f.blockAlign;
    size_t frames = framesInBlock(f, bytes);
    if (frames == 0) break;
    const uint8_t* b = data + at;
    ChannelState st[kMaxChannels];
    for (size_t c = 0; c < ch; ++c) {
      unsigned predictor = b[c];
      // Blocks before this one have already gone to put, and *count tells how many samples that
      // was.
      if (predictor >= f.coefCount) {
        *count = written;
        return WAV_BAD_FORMAT;
      }
      const uint8_t* coef = file + f.coefOffset + 4 * predictor;
      // The block header is grouped by field, not by channel. In stereo the predictors are at
      // bytes 0-1, the steps at 2-5, the newer samples at 6-9 and the older ones at 10-13.
      st[c].coef1 = rds16(coef);
      st[c].coef2 = rds16(coef + 2);
      st[c].delta = rds16(b + ch + 2 * c);
      st[c].sample1 = rds16(b + 3 * ch + 2 * c);
      st[c].sample2 = rds16(b + 5 * ch + 2 * c);
    }
    // The block starts with its two stored samples, the older first.
    for (size_t c = 0; c < ch; ++c) put(written++, int16_t(st[c].sample2));
    if (frames >= 2)
      for (size_t c = 0; c < ch; ++c) put(written++, int16_t(st[c].sample1));
    const uint8_t* nib = b + 7 * ch;
    // Counted from the capped frame number, so padding after the last frame of a block is not
    // decoded.
    const size_t nibbles = frames >= 2 ? (frames - 2) * ch : 0;
    // High nibble first; the nibbles take the channels in turn.
    size_t c = 0;
    const size_t whole = nibbles / 2;
    if (ch == 1) {
      ChannelState m = st[0];  // held in registers
      for (size_t k = 0; k < whole; ++k) {
        const uint8_t byte = nib[k];
        put(written++, decodeNibble(m, byte >> 4));
        put(written++, decodeNibble(m, byte & 15));
      }
      if (nibbles & 1) put(written++, decodeNibble(m, nib[whole] >> 4));
      continue;
    }
    for (size_t k = 0; k < whole; ++k) {
      const uint8_t byte = nib[k];
      // c carries over from byte to byte. With three channels the first byte feeds channels 0 and
      // 1, the second 2 and 0.
      put(written++, decodeNibble(st[c], byte >> 4));
      if (++c == ch) c = 0;
      put(written++, decodeNibble(st[c], byte & 15));
      if (++c == ch) c = 0;
    }
    if (nibbles & 1) put(written++, decodeNibble(st[c], nib[whole] >> 4));
  }
  *count = written;
  return WAV_OK;
}

}  // namespace

const uint8_t* wav_FindChunk(const uint8_t* block, size_t size, const char id[4], int maxChunks) {
  if (!block || size < 12 || std::memcmp(block, "RIFF", 4) != 0 || std::memcmp(block + 8, "WAVE", 4) != 0)
    return nullptr;
  size_t at = 12;
  for (int n = 0; n < maxChunks; ++n) {
    // Testing at > size first keeps the subtraction from wrapping when a chunk's stated size leads
    // past the end.
    if (at > size || size - at < 8) return nullptr;
    const uint8_t* c = block + at;
    bool same = true, sameLower = true;
    for (int i = 0; i < 4; ++i) {
      same = same && char(c[i]) == id[i];
      sameLower = sameLower && char(c[i]) == lower(id[i]);
    }
    if (same || sameLower) return c;
    at += 8 + size_t(rd32(c + 4));
  }
  return nullptr;
}

WavStatus wav_ReadFormat(const uint8_t* block, size_t size, WavFormat* fmt) {
  *fmt = WavFormat{};
  // wav_FindChunk gives null both for a wrong header and for a missing chunk; testing the header
  // here tells the two apart.
  if (!block || size < 12 || std::memcmp(block, "RIFF", 4) != 0 || std::memcmp(block + 8, "WAVE", 4) != 0)
    return WAV_NOT_RIFF;
  const uint8_t* fc = wav_FindChunk(block, size, "fmt ", WAV_MAX_CHUNKS);
  if (!fc) return WAV_NO_FORMAT;
  const size_t fmtAt = size_t(fc - block) + 8;
  const uint32_t fmtSize = rd32(fc + 4);
  // The chunk's 8-byte header is known to fit, so size - fmtAt cannot wrap.
  if (fmtSize < 16 || fmtSize > size - fmtAt) return WAV_NO_FORMAT;
  const uint8_t* p = block + fmtAt;
  fmt->tag = rd16(p);
  fmt->channels = rd16(p + 2);
  fmt->rate = rd32(p + 4);
  fmt->avgBytes = rd32(p + 8);
  fmt->blockAlign = rd16(p + 12);
  fmt->bits = rd16(p + 14);
  if (fmt->channels == 0 || fmt->rate == 0) return WAV_BAD_FORMAT;

  if (fmt->tag == WAV_FORMAT_ADPCM) {
    // 16 bytes of common fields, then the extra size, the samples per block and the coefficient
    // count, two bytes each.
    if (fmtSize < 22) return WAV_BAD_FORMAT;
    const uint16_t extra = rd16(p + 16);
    fmt->samplesPerBlock = rd16(p + 18);
    fmt->coefCount = rd16(p + 20);
    fmt->coefOffset = fmtAt + 22;
    const size_t coefBytes = 4u * fmt->coefCount;
    // extra counts the bytes after its own field. Seven pairs take 28 bytes, so extra must be at
    // least 32 and the chunk at least 50.
    if (fmt->coefCount == 0 || extra < 4 + coefBytes || fmtSize < 22 + coefBytes) return WAV_BAD_FORMAT;
    if (fmt->bits != 4 || fmt->channels > kMaxChannels) return WAV_UNSUPPORTED;
    const size_t head = 7u * fmt->channels;
    if (fmt->blockAlign < head) return WAV_BAD_FORMAT;
    const size_t most = (fmt->blockAlign - head) * 2 / fmt->channels + 2;
    if (fmt->samplesPerBlock > most) return WAV_BAD_FORMAT;
  }

  const uint8_t* dc = wav_FindChunk(block, size, "DATA", WAV_MAX_CHUNKS);
  if (!dc) return WAV_NO_DATA;
  fmt->dataOffset = size_t(dc - block) + 8;
  if (fmt->dataOffset > size) return WAV_NO_DATA;
  const size_t room = size - fmt->dataOffset;
  const size_t dataSize = rd32(dc + 4);
  fmt->dataSize = dataSize < room ? dataSize : room;  // a cut-off file plays what it holds
  return WAV_OK;
}

// Follows the decoder's block walk, short last block included, so a buffer of this many samples
// holds all it writes.
size_t wav_AdpcmSampleCount(const WavFormat& f) {
  if (f.tag != WAV_FORMAT_ADPCM || !layoutValid(f)) return 0;
  size_t full = f.dataSize / f.blockAlign;
  size_t rest = f.dataSize % f.blockAlign;
  return (full * framesInBlock(f, f.blockAlign) + framesInBlock(f, rest)) * f.channels;
}

WavStatus wav_AdpcmDecode16(const uint8_t* block, const WavFormat& fmt, int16_t* out, size_t* count) {
  return decodeAdpcm(block, fmt, [out](size_t i, int16_t s) { out[i] = s; }, count);
}

WavStatus wav_AdpcmDecode8(const uint8_t* block, const WavFormat& fmt, uint8_t* out, size_t* count) {
  // Only the output is rounded; the predictor goes on from the 16-bit samples, so the rounding
  // error does not build up.
  return decodeAdpcm(block, fmt, [out](size_t i, int16_t s) { out[i] = wav_To8(s); }, count);
}

SampHeader* wav_DecodeAdpcm(const uint8_t* block, size_t size, WavAllocFn alloc, size_t* outSize,
                            WavStatus* status) {
  WavStatus dummy;
  if (!status) status = &dummy;
  if (outSize) *outSize = 0;
  WavFormat fmt;
  *status = wav_ReadFormat(block, size, &fmt);
  if (*status != WAV_OK) return nullptr;
  if (fmt.tag != WAV_FORMAT_ADPCM) {
    *status = WAV_UNSUPPORTED;
    return nullptr;
  }
  const size_t count = wav_AdpcmSampleCount(fmt);
  // The sample header takes a 32-bit count, and the whole block is held to 32 bits too.
  if (count == 0 || count > 0xFFFFFFFFu - SAMP_HEADER_SIZE) {
    *status = WAV_EMPTY;
    return nullptr;
  }
  if (!predictorsValid(block, fmt)) {
    *status = WAV_BAD_FORMAT;
    return nullptr;
  }
  uint8_t* out = static_cast<uint8_t*>(alloc ? alloc(SAMP_HEADER_SIZE + count, "AUDIO ADPCM BUFFER") : nullptr);
  if (!out) {
    *status = WAV_NO_MEMORY;
    return nullptr;
  }
  size_t written = 0;
  *status = wav_AdpcmDecode8(block, fmt, out + SAMP_HEADER_SIZE, &written);  // checked above: cannot fail
  samp_WriteHeader(out, uint32_t(written), fmt.rate);
  if (outSize) *outSize = SAMP_HEADER_SIZE + written;
  return reinterpret_cast<SampHeader*>(out);
}

SampHeader* wav_ConvertPcm(uint8_t* block, size_t size, size_t* outSize, WavStatus* status) {
  WavStatus dummy;
  if (!status) status = &dummy;
  if (outSize) *outSize = 0;
  WavFormat fmt;
  *status = wav_ReadFormat(block, size, &fmt);
  if (*status != WAV_OK) return nullptr;
  if (fmt.tag != WAV_FORMAT_PCM || (fmt.bits != 8 && fmt.bits != 16)) {
    *status = WAV_UNSUPPORTED;
    return nullptr;
  }
  // The data always lies after the 16-byte header's room (the format chunk
  // alone takes 24 bytes after the RIFF header), so the samples move down
  // and forward in place.
  const uint8_t* src = block + fmt.dataOffset;
  uint8_t* dst = block + SAMP_HEADER_SIZE;
  size_t count;
  if (fmt.bits == 16) {
    count = fmt.dataSize / 2;
    uint32_t peak = 0;
    // The first pass only finds the peak. Widening to 32 bits lets -32768 be negated.
    for (size_t i = 0; i < count; ++i) {
      int32_t s = rds16(src + 2 * i);
      uint32_t a = uint32_t(s < 0 ? -s : s);
      if (a > peak) peak = a;
    }
    if (peak == 0) {
      std::memset(dst, 128, count);  // a silent recording stays silent
    } else {
      // Scales the peak to just under 127 in 24-bit fixed point. With a peak of 1000 the factor is
      // 2130640: 1000 becomes 127 and is stored as 255, -1000 becomes -127 and is stored as 1, and
      // 0 is stored as 128.
      const int64_t factor = int64_t(0x7EFF0000u / peak);
      // Each step reads two bytes and writes one lower down, so no sample is overwritten before it
      // is read.
      for (size_t i = 0; i < count; ++i) {
        int64_t s = rds16(src + 2 * i);
        int32_t v = int32_t((s * factor + 0x800000) >> 24);
        dst[i] = uint8_t((v & 255) ^ 0x80);
      }
    }
  } else {
    count = fmt.dataSize;
    // 8-bit WAV samples are already unsigned. Source and target can overlap, which memcpy does not
    // allow.
    std::memmove(dst, src, count);
  }
  if (count > 0xFFFFFFFFu) count = 0xFFFFFFFFu;
  // Written last because it replaces the RIFF header; fmt holds copies of the fields still needed.
  samp_WriteHeader(block, uint32_t(count), fmt.rate);
  if (outSize) *outSize = SAMP_HEADER_SIZE + count;
  return reinterpret_cast<SampHeader*>(block);
}
