// Helpers shared by the audio tests: sample blocks and output analysis.
#pragma once
#include <cstdint>
#include <vector>

#include "audio/samp.h"

// A sample block of count bytes of value, recorded at rate. The vector is
// exactly the block's size, so a read past the end trips the sanitizer.
inline std::vector<uint8_t> MakeSample(uint32_t count, uint8_t value, uint32_t rate = 22050) {
  std::vector<uint8_t> b(SAMP_HEADER_SIZE + count, value);
  samp_WriteHeader(b.data(), count, rate);
  return b;
}

inline const SampHeader* AsSamp(const std::vector<uint8_t>& b) {
  return reinterpret_cast<const SampHeader*>(b.data());
}

// Number of frames whose left (channel 0) or right (channel 1) value is at
// least level.
inline int CountAtLeast(const std::vector<int16_t>& frames, int channel, int level) {
  int n = 0;
  for (size_t i = channel; i < frames.size(); i += 2)
    if (frames[i] >= level) ++n;
  return n;
}

// Index of the first frame whose channel value is not 0, or -1.
inline int FirstNonZero(const std::vector<int16_t>& frames, int channel, int from = 0) {
  for (size_t i = 2 * size_t(from) + channel; i < frames.size(); i += 2)
    if (frames[i] != 0) return int(i / 2);
  return -1;
}
