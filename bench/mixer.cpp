// One 100 ms mixing call (2205 frames) with all sixteen voices playing, the
// stream running and the long echo on, against real time; the baseline copies
// the same amount of output with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "audio/mix.h"

namespace {

std::vector<uint8_t> Sample(uint32_t count, uint32_t rate, uint32_t seed) {
  std::vector<uint8_t> b(SAMP_HEADER_SIZE + count);
  samp_WriteHeader(b.data(), count, rate);
  for (uint32_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[SAMP_HEADER_SIZE + i] = uint8_t(seed >> 24);
  }
  return b;
}

void BM_MixCall(benchmark::State& state) {
  mix_Init();
  mix_SetEffect(1, 1);
  std::vector<std::vector<uint8_t>> samples;
  for (int v = 0; v < MIX_VOICES; ++v) samples.push_back(Sample(20000 + 997 * v, v % 2 ? 11025 : 22050, v));
  for (int v = 0; v < MIX_VOICES; ++v) {
    const SampHeader* s = reinterpret_cast<const SampHeader*>(samples[v].data());
    mix_PlayOnVoice(v, s, v * 16, 200, 65536 + 1000 * v);
    mix_QueueNext(v, s, v * 16, 200, 65536 + 1000 * v);  // loops for ever
  }
  std::vector<uint8_t> block(2 * MIX_CALL_FRAMES * 2);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  std::vector<int16_t> out(2 * MIX_CALL_FRAMES);
  for (auto _ : state) {
    while (mix_StreamQueued() < 4) mix_QueueStream(block.data(), uint32_t(block.size()), 0, 0);
    mix_Mix(out.data(), MIX_CALL_FRAMES);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Seconds of sound made per second of work.
  state.counters["x_realtime"] =
      benchmark::Counter(double(MIX_CALL_FRAMES) / MIX_RATE, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixCall);

void BM_BaselineMemcpyCallOutput(benchmark::State& state) {
  std::vector<int16_t> src(2 * MIX_CALL_FRAMES, 3), dst(2 * MIX_CALL_FRAMES);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), dst.size() * sizeof(int16_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(MIX_CALL_FRAMES) / MIX_RATE, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BaselineMemcpyCallOutput);

}  // namespace
