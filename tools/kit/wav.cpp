/*
 * Builds PCM WAV files in memory from 8-bit or 16-bit samples, writes them to disk and generates
 * sine tones to fill them. Both builders reduce their samples to bytes and share one routine that
 * checks the format, then emits a 44-byte header followed by the data. The output vector is
 * replaced only on success, so after a refusal it keeps its old contents.
 */
#include "tools/kit/wav.h"

#include <cmath>

#include "tools/kit/kitio.h"

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void putId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

bool build(const uint8_t* data, size_t bytes, size_t samples, int channels, int rate, int bits,
           std::vector<uint8_t>* out, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (channels != 1 && channels != 2) return fail("channels must be 1 or 2");
  if (rate < 1 || rate > 384000) return fail("rate out of range");
  // Must follow the channel check, since a channel count of 0 would divide by zero here.
  if (samples % size_t(channels) != 0) return fail("samples are not whole frames");
  // The RIFF size field counts everything after its own 8 bytes, 36 header bytes plus the data,
  // and has to fit in 32 bits.
  if (bytes > 0xFFFFFFFFu - 36) return fail("file too large");
  // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz a byte rate of 176400.
  const uint32_t blockAlign = uint32_t(channels * bits / 8);
  std::vector<uint8_t> b;
  b.reserve(44 + bytes);
  putId(b, "RIFF");
  put32(b, uint32_t(36 + bytes));
  putId(b, "WAVE");
  putId(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, uint32_t(channels));
  put32(b, uint32_t(rate));
  put32(b, uint32_t(rate) * blockAlign);
  put16(b, blockAlign);
  put16(b, uint32_t(bits));
  putId(b, "data");
  put32(b, uint32_t(bytes));
  b.insert(b.end(), data, data + bytes);
  *out = std::move(b);
  return true;
}

}  // namespace

bool kit_WavBuild16(const std::vector<int16_t>& samples, int channels, int rate,
                    std::vector<uint8_t>* out, std::string* error) {
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  // The cast keeps the two's complement bits, so -2 is stored as FE FF.
  for (int16_t s : samples) put16(bytes, uint16_t(s));
  return build(bytes.data(), bytes.size(), samples.size(), channels, rate, 16, out, error);
}

bool kit_WavBuild8(const std::vector<uint8_t>& samples, int channels, int rate,
                   std::vector<uint8_t>* out, std::string* error) {
  return build(samples.data(), samples.size(), samples.size(), channels, rate, 8, out, error);
}

bool kit_WavWrite(const std::string& path, const std::vector<uint8_t>& file, std::string* error) {
  return kit_WriteBytes(path, file, error);
}

std::vector<int16_t> kit_WavTone(int frequency, int milliseconds, int rate, int amp) {
  std::vector<int16_t> s;
  if (rate <= 0 || milliseconds <= 0) return s;
  // The product is taken in 64 bits because a high rate over a long time passes the int range.
  // Partial samples are dropped: 22050 Hz for 50 ms gives 1102.
  const size_t n = size_t(int64_t(rate) * milliseconds / 1000);
  s.reserve(n);
  const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
  for (size_t i = 0; i < n; ++i) s.push_back(int16_t(std::lround(amp * std::sin(w * double(i)))));
  return s;
}
