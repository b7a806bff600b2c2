// Our MS ADPCM decoder against libsox decoding the same file (about 32 s of
// 22050 Hz mono, built from the test fixture's blocks), both to 16 bits.
#include <benchmark/benchmark.h>
#include <sox.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/wav.h"

namespace {

std::vector<uint8_t> BenchFile() {
  std::ifstream in(std::filesystem::path(BR2_SOURCE_DIR) / "tests/audio/fixtures/mono22k.wav", std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixture: chunks up to the data chunk's header at 0x52, then 3584
  // bytes of data. Repeat the data a hundred times.
  const size_t dataAt = 0x5A;
  // An empty result makes wav_ReadFormat fail, so the decoder benchmark reports an error instead
  // of timing nothing.
  if (f.size() < dataAt) return {};
  std::vector<uint8_t> data(f.begin() + long(dataAt), f.end());
  std::vector<uint8_t> out(f.begin(), f.begin() + long(dataAt));
  // This works only if the data is a whole number of ADPCM blocks; otherwise the later copies
  // would be read out of step.
  for (int i = 0; i < 100; ++i) out.insert(out.end(), data.begin(), data.end());
  auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  // Both sizes must grow with the data, or a reader would stop after the first copy. With 3584
  // bytes repeated, the data size becomes 358400 and the RIFF size, which leaves out its first 8
  // bytes, 358482.
  put32(4, uint32_t(out.size() - 8));
  put32(dataAt - 4, uint32_t(out.size() - dataAt));
  return out;
}

const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> f = BenchFile();
  return f;
}

// samples is the count for one pass; the rate counter multiplies it by the iterations. Decoding 32
// s of audio in 1 ms shows as 32000.
void SetCounters(benchmark::State& state, size_t samples) {
  state.counters["samples"] = double(samples);
  state.counters["x_realtime"] =
      benchmark::Counter(double(samples) / 22050.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OurAdpcmDecode16(benchmark::State& state) {
  const auto& f = File();
  WavFormat fmt;
  if (wav_ReadFormat(f.data(), f.size(), &fmt) != WAV_OK) {
    state.SkipWithError("bad bench file");
    return;
  }
  std::vector<int16_t> out(wav_AdpcmSampleCount(fmt));
  size_t n = 0;
  for (auto _ : state) {
    WavFormat fm;
    // Read again inside the timed loop because the libsox run also parses the header on each open.
    wav_ReadFormat(f.data(), f.size(), &fm);
    wav_AdpcmDecode16(f.data(), fm, out.data(), &n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, n);
}
BENCHMARK(BM_OurAdpcmDecode16);

void BM_BaselineLibsoxDecode(benchmark::State& state) {
  const auto& f = File();
  sox_init();
  std::vector<sox_sample_t> buf(1 << 16);
  size_t total = 0;
  for (auto _ : state) {
    sox_format_t* ft = sox_open_mem_read(const_cast<uint8_t*>(f.data()), f.size(), nullptr, nullptr, "wav");
    if (!ft) {
      state.SkipWithError("libsox cannot open the file");
      // Leaves by break, not return, so that sox_quit still runs.
      break;
    }
    // Reset on each pass, since SetCounters expects the samples of a single pass.
    total = 0;
    size_t got;
    while ((got = sox_read(ft, buf.data(), buf.size())) > 0) total += got;
    sox_close(ft);
    benchmark::DoNotOptimize(buf.data());
  }
  sox_quit();
  SetCounters(state, total);
}
BENCHMARK(BM_BaselineLibsoxDecode);

}  // namespace
