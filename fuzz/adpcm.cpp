// Fuzz target: MS ADPCM decoding of whole WAV files.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/wav.h"

namespace {
// Sizes above 64 MiB get null, so a header that claims a huge sample meets the decoder's
// failed-allocation path instead of using up the memory.
void* FuzzAlloc(size_t bytes, const char*) { return bytes <= (64u << 20) ? std::malloc(bytes) : nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + size);
  size_t outSize = 0;
  WavStatus st;
  SampHeader* s = wav_DecodeAdpcm(block.data(), block.size(), FuzzAlloc, &outSize, &st);
  if (s) {
    if (samp_Count(s) + SAMP_HEADER_SIZE != outSize) __builtin_trap();
    std::free(s);
  }
  WavFormat fmt;
  if (wav_ReadFormat(block.data(), block.size(), &fmt) == WAV_OK && fmt.tag == WAV_FORMAT_ADPCM) {
    size_t n = wav_AdpcmSampleCount(fmt);
    // The count comes from the input's own header, so more than 16 Mi samples (32 MiB of output)
    // skips this decode. A decode that reports an error is a normal result.
    if (n <= (16u << 20)) {
      std::vector<int16_t> out(n);
      size_t got = 0;
      if (wav_AdpcmDecode16(block.data(), fmt, out.data(), &got) == WAV_OK && got != n) __builtin_trap();
    }
  }
  return 0;
}
