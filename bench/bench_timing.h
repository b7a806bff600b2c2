// Per-sample timing shared by the tick benchmarks: each sample is timed on
// its own and the counters give percentiles in microseconds.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchtiming {

// The p-th fraction of the samples (1.0 gives the maximum); sorts them.
inline double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

// Microseconds one call of fn takes.
template <typename Fn>
double Micros(Fn&& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

inline void ReportPercentiles(benchmark::State& state, std::vector<double>& us) {
  state.counters["p50_us"] = Percentile(us, 0.50);
  state.counters["p99_us"] = Percentile(us, 0.99);
}

// The p99 as a share of the 16 ms tick, in per cent.
inline void ReportBudget(benchmark::State& state, std::vector<double>& us) {
  state.counters["budget_16ms_pct"] = Percentile(us, 0.99) / 160.0;
}

// One sample per iteration: `before` runs untimed, `fn` timed. Leaves the
// samples in `us` and reports p50 and p99.
template <typename Before, typename Fn>
void Sample(benchmark::State& state, std::vector<double>& us, Before&& before, Fn&& fn) {
  for (auto _ : state) {
    before();
    us.push_back(Micros(fn));
  }
  ReportPercentiles(state, us);
}

}  // namespace benchtiming
