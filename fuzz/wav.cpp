// Fuzz target: the WAV chunk walk, the format reader and the PCM conversion.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: the conversion works in place, and any read past the
  // end is caught.
  std::vector<uint8_t> block(data, data + size);
  const char* ids[] = {"fmt ", "DATA", "LIST", "fact"};
  for (const char* id : ids) {
    const uint8_t* c = wav_FindChunk(block.data(), block.size(), id, WAV_MAX_CHUNKS);
    if (c && (c < block.data() || c + 8 > block.data() + block.size())) __builtin_trap();
  }
  WavFormat fmt;
  if (wav_ReadFormat(block.data(), block.size(), &fmt) == WAV_OK) {
    if (fmt.dataOffset > block.size() || fmt.dataSize > block.size() - fmt.dataOffset) __builtin_trap();
  }
  size_t out = 0;
  SampHeader* s = wav_ConvertPcm(block.data(), block.size(), &out, nullptr);
  if (s && (out > block.size() || samp_Count(s) != out - SAMP_HEADER_SIZE)) __builtin_trap();
  return 0;
}
