// WAV files: the RIFF chunk walk, the format block, our own Microsoft ADPCM
// decoder, and the turning of a PCM file into a sample.
//
// A loaded file is "RIFF" at 0, "WAVE" at 8 and chunks from 12, each a
// 4-character id, a u32 size and the data. Every offset and size is checked
// against the block before it is used; nothing here reads outside it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/samp.h"

enum WavStatus : int {
  WAV_OK = 0,
  WAV_NOT_RIFF,     // no "RIFF"/"WAVE" header
  WAV_NO_FORMAT,    // no format chunk, or one that does not fit the file
  WAV_BAD_FORMAT,   // a format block that makes no sense (sizes, counts)
  WAV_NO_DATA,      // no data chunk among the first eight
  WAV_UNSUPPORTED,  // a format we do not play
  WAV_NO_MEMORY,
  WAV_EMPTY,        // decodes to no samples
};

constexpr uint16_t WAV_FORMAT_PCM = 1;
constexpr uint16_t WAV_FORMAT_ADPCM = 2;

// The chunks the readers look among.
constexpr int WAV_MAX_CHUNKS = 8;

struct WavFormat {
  uint16_t tag;
  uint16_t channels;
  uint32_t rate;
  uint32_t avgBytes;
  uint16_t blockAlign;
  uint16_t bits;
  // Microsoft ADPCM only:
  uint16_t samplesPerBlock;
  uint16_t coefCount;
  size_t coefOffset;  // offset of the coefficient pairs in the file
  // The data chunk (its size cut to what the file holds):
  size_t dataOffset;
  size_t dataSize;
};

// The address of the chunk (its id) among the first maxChunks chunks whose id
// is id or id in lower case; null when the block is not "RIFF"/"WAVE" or no
// chunk matches. The next chunk starts 8 + size bytes after a chunk; the walk
// stops at a chunk whose header does not fit the block.
const uint8_t* wav_FindChunk(const uint8_t* block, size_t size, const char id[4], int maxChunks);

// Reads and checks the format chunk ("fmt ") and finds the data chunk
// ("DATA" or "data"). For ADPCM the coefficient table, block layout and
// sample size are checked too.
WavStatus wav_ReadFormat(const uint8_t* block, size_t size, WavFormat* fmt);

// Samples (frames × channels) the ADPCM data decodes to.
size_t wav_AdpcmSampleCount(const WavFormat& fmt);
// Decodes the ADPCM data of a checked file into interleaved 16-bit samples;
// returns the count written (wav_AdpcmSampleCount). WAV_BAD_FORMAT (and
// nothing trustworthy in out) when a block names a predictor that the
// coefficient table does not have.
WavStatus wav_AdpcmDecode16(const uint8_t* block, const WavFormat& fmt, int16_t* out, size_t* count);
// The same into unsigned 8-bit samples (each rounded from its 16-bit value).
WavStatus wav_AdpcmDecode8(const uint8_t* block, const WavFormat& fmt, uint8_t* out, size_t* count);

// A 16-bit sample as unsigned 8 bits: rounded to the nearest step.
inline uint8_t wav_To8(int16_t s) {
  int v = (int(s) + 128) >> 8;
  if (v > 127) v = 127;
  return uint8_t((v + 128) & 255);
}

using WavAllocFn = void* (*)(size_t bytes, const char* tag);

// An ADPCM file as a new sample block from alloc (a 16-byte header, then one
// unsigned byte per sample; a stereo file's channels stay interleaved). Null
// with the reason in *status when the file is not ADPCM or cannot be decoded:
// a file we cannot decode gives no sample. *outSize is the block's size.
SampHeader* wav_DecodeAdpcm(const uint8_t* block, size_t size, WavAllocFn alloc, size_t* outSize,
                            WavStatus* status);

// A PCM file (8 or 16 bits) turned into a sample in place: the header is
// written at the block's start and the samples follow it. 16-bit samples are
// normalised so that the loudest reaches 1 or 255 (a silent file stays
// silent); 8-bit ones are moved down unchanged. Channels are not mixed: a
// stereo file gives a sample of twice the length. Null (block untouched)
// when the file is not PCM of 8 or 16 bits or is malformed.
SampHeader* wav_ConvertPcm(uint8_t* block, size_t size, size_t* outSize, WavStatus* status);
