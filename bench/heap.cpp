// Heap allocation and release on a trace shaped like a mission load: about
// 10,000 blocks of mixed sizes and tags (object records, model parts, sound
// samples, a few large terrain maps), with work buffers freed in between and
// everything released at mission end. Baseline: glibc malloc/free on the
// same trace. The same heap with its verification walk (every fit and free
// walking the headers from the base block) shows what the gap index saves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/mem.h"

namespace {

struct Op {
  bool alloc;
  uint32_t id;
  uint32_t size;
  uint32_t align;
  const char* tag;
};

const std::vector<Op>& mission_Trace(uint32_t* blockCount) {
  static uint32_t count = 0;
  static const std::vector<Op> trace = [] {
    static const char* const tags[] = {"DCB Table", "Model", "Texture", "Sound Bank",
                                       "LOADED FILE", "PFF LOADED FILE", "Item Defs", nullptr};
    std::mt19937 rng(2026);
    std::vector<Op> ops;
    std::vector<uint32_t> temps;
    uint32_t id = 0;
    for (int i = 0; i < 10000; ++i) {
      uint32_t r = rng() % 1000;
      uint32_t size;
      if (r < 2) size = 256 * 1024 + rng() % (1024 * 1024);   // terrain maps
      else if (r < 90) size = 4096 + rng() % 60000;           // textures, samples
      else size = 16 + rng() % 500;                           // records, names
      uint32_t align = (rng() % 4 == 0) ? 32 : 4;
      ops.push_back({true, id, size, align, tags[rng() % 8]});
      if (rng() % 5 == 0) temps.push_back(id);  // a work buffer, freed soon
      ++id;
      if (temps.size() > 8 || (!temps.empty() && rng() % 7 == 0)) {
        size_t k = rng() % temps.size();
        ops.push_back({false, temps[k], 0, 0, nullptr});
        temps.erase(temps.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    count = id;
    return ops;
  }();
  *blockCount = count;
  return trace;
}

void heap_Run(benchmark::State& state, bool linear) {
  uint32_t n;
  const std::vector<Op>& trace = mission_Trace(&n);
  std::vector<void*> blocks(n);
  MemHeap heap{};
  if (mem_HeapInit(&heap, "Mem", 0x3400000) != 0) {
    state.SkipWithError("no room for the heap");
    return;
  }
  mem_HeapSetLinearFit(&heap, linear);
  for (auto _ : state) {
    std::fill(blocks.begin(), blocks.end(), nullptr);
    for (const Op& op : trace) {
      if (op.alloc) {
        blocks[op.id] = mem_HeapAlloc(&heap, op.size, op.align, op.tag);
        if (!blocks[op.id]) {
          state.SkipWithError("the trace does not fit the heap");
          return;
        }
      } else mem_HeapFree(&heap, blocks[op.id]), blocks[op.id] = nullptr;
    }
    for (void* p : blocks)  // mission end, in allocation order
      if (p) mem_HeapFree(&heap, p);
    benchmark::DoNotOptimize(blocks.data());
  }
  mem_HeapRelease(&heap);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(trace.size()));
}

void BM_FirstFitHeap(benchmark::State& state) { heap_Run(state, false); }
void BM_FirstFitHeapWalk(benchmark::State& state) { heap_Run(state, true); }

void BM_GlibcMalloc(benchmark::State& state) {
  uint32_t n;
  const std::vector<Op>& trace = mission_Trace(&n);
  std::vector<void*> blocks(n);
  for (auto _ : state) {
    std::fill(blocks.begin(), blocks.end(), nullptr);
    for (const Op& op : trace) {
      if (op.alloc) blocks[op.id] = std::malloc(op.size);
      else std::free(blocks[op.id]), blocks[op.id] = nullptr;
    }
    for (void* p : blocks) std::free(p);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(trace.size()));
}

}  // namespace

BENCHMARK(BM_FirstFitHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFitHeapWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlibcMalloc)->Unit(benchmark::kMillisecond);
