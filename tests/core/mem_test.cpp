// Heaps and memory slots.
#include "core/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BR2_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BR2_TEST_ASAN 1
#endif
#endif
#if defined(BR2_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct DirectHeap : ::testing::Test {
  MemHeap heap{};
  void TearDown() override { mem_HeapRelease(&heap); }
  uint8_t* base() const { return heap.base; }
};

struct GameHeaps : ::testing::Test {
  void SetUp() override {
    mem_ResetAll();
    mem_SetHeapSizes(1 << 20, 64 << 10, 64 << 10);
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitTempMem(), 0);
    ASSERT_EQ(mem_InitSysMem(), 0);
  }
  void TearDown() override { mem_ResetAll(); }
};

TEST_F(DirectHeap, FreshHeapHasOnlyTheBaseBlock) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  uint32_t blocks = 9, used = 9, gaps = 9;
  mem_HeapStats(&heap, &blocks, &used, &gaps);
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(gaps, 0u);
  std::vector<MemBlockInfo> seen;
  mem_HeapWalk(&heap, [](const MemBlockInfo& b, void* u) {
    static_cast<std::vector<MemBlockInfo>*>(u)->push_back(b);
  }, &seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_STREQ(seen[0].tag, "MemMgr Base");
  EXPECT_EQ(seen[0].serial, MEM_FIRST_SERIAL);
}

TEST_F(DirectHeap, FirstBlockStartsThirtyTwoBytesAfterTheBase) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  for (uint32_t align : {0u, 4u, 16u}) {
    void* p = mem_HeapAlloc(&heap, 10, align, "first");
    EXPECT_EQ(p, base() + 32) << align;
    EXPECT_EQ(mem_HeapFree(&heap, p), 0);
  }
  // Larger alignments round the candidate up.
  auto* p = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 10, 128, nullptr));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
  EXPECT_GE(p, base() + 32);
  EXPECT_LT(p, base() + 32 + 128);
  EXPECT_EQ(mem_HeapAlloc(&heap, 10, 48, nullptr), nullptr);  // not a power of two
}

TEST_F(DirectHeap, BlocksFollowEachOtherAndGapsAreReused) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  auto* a = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 100, 16, "a"));
  auto* b = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 100, 16, "b"));
  auto* c = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 100, 16, "c"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(b, a + 112 + 16);  // 100 rounded to 16, then the header
  EXPECT_EQ(c, b + 112 + 16);
  uint32_t blocks, used, gaps;
  mem_HeapStats(&heap, &blocks, &used, &gaps);
  EXPECT_EQ(blocks, 4u);
  EXPECT_EQ(used, 300u);
  EXPECT_EQ(gaps, 24u);  // 12 alignment bytes after a and after b; none after the base

  ASSERT_EQ(mem_HeapFree(&heap, b), 0);
  mem_HeapStats(&heap, &blocks, &used, &gaps);
  EXPECT_EQ(gaps, 12u + 128u);
  EXPECT_EQ(mem_HeapAlloc(&heap, 200, 16, nullptr), c + 112 + 16);  // too big for the gap
  EXPECT_EQ(mem_HeapAlloc(&heap, 112, 16, nullptr), b);             // fits exactly
}

TEST_F(DirectHeap, AllocationMayEndExactlyAtTheRegionEnd) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 1024), 0);
  EXPECT_EQ(mem_HeapAlloc(&heap, 1024 - 32 + 1, 4, nullptr), nullptr);
  void* p = mem_HeapAlloc(&heap, 1024 - 32, 4, nullptr);
  EXPECT_EQ(p, base() + 32);
  EXPECT_EQ(mem_HeapAlloc(&heap, 0, 4, nullptr), nullptr);  // no room even for a header
}

TEST_F(DirectHeap, FreeRefusesWhatIsNotALiveBlock) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  void* a = mem_HeapAlloc(&heap, 64, 16, nullptr);
  void* b = mem_HeapAlloc(&heap, 64, 16, nullptr);
  int local = 0;
  EXPECT_EQ(mem_HeapFree(&heap, nullptr), -1);
  EXPECT_EQ(mem_HeapFree(&heap, &local), -1);
  EXPECT_EQ(mem_HeapFree(&heap, base() + 16), -1);  // the base block
  EXPECT_EQ(mem_HeapFree(&heap, static_cast<uint8_t*>(a) + 16), -1);  // inside a block
  EXPECT_EQ(mem_HeapFree(&heap, a), 0);
  EXPECT_EQ(mem_HeapFree(&heap, a), -1);  // twice
  EXPECT_TRUE(mem_HeapOwns(&heap, b));
  EXPECT_FALSE(mem_HeapOwns(&heap, a));
}

TEST_F(DirectHeap, ReAllocKeepsTagOwnerAndData) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  auto* a = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 40, 16, "grow"));
  void* fence = mem_HeapAlloc(&heap, 8, 16, nullptr);
  ASSERT_TRUE(mem_HeapSetOwner(&heap, a, 77));
  EXPECT_FALSE(mem_HeapSetOwner(&heap, a, MEM_FIRST_SERIAL));
  for (int i = 0; i < 40; ++i) a[i] = static_cast<uint8_t>(i + 1);

  // Shrinking stays in place; growing past the fence moves the data.
  EXPECT_EQ(mem_HeapReAlloc(&heap, a, 20, 16), a);
  auto* b = static_cast<uint8_t*>(mem_HeapReAlloc(&heap, a, 400, 16));
  ASSERT_NE(b, nullptr);
  EXPECT_GT(b, static_cast<uint8_t*>(fence));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(b[i], i + 1);
  EXPECT_EQ(mem_HeapGetOwner(&heap, b), 77u);
  const char* tag = nullptr;
  mem_HeapWalk(&heap, [](const MemBlockInfo& blk, void* u) {
    if (blk.size == 400) *static_cast<const char**>(u) = blk.tag;
  }, &tag);
  EXPECT_STREQ(tag, "grow");
}

TEST_F(DirectHeap, ReAllocToALargerAlignmentInsideItsOwnGap) {
  // The new header lands inside the old data; the data must still arrive.
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  auto* a = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 200, 16, nullptr));
  ASSERT_EQ(a, base() + 32);
  for (int i = 0; i < 200; ++i) a[i] = static_cast<uint8_t>(0xA0 ^ i);
  auto* b = static_cast<uint8_t*>(mem_HeapReAlloc(&heap, a, 150, 64));
  ASSERT_EQ(b, base() + 64);
  for (int i = 0; i < 150; ++i) ASSERT_EQ(b[i], static_cast<uint8_t>(0xA0 ^ i)) << i;
}

TEST_F(DirectHeap, FailedReAllocKeepsTheOldBlockInPlace) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 1024), 0);
  auto* a = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 100, 16, "keep"));
  std::memset(a, 0x5C, 100);
  uint32_t before[3], after[3];
  mem_HeapStats(&heap, &before[0], &before[1], &before[2]);
  EXPECT_EQ(mem_HeapReAlloc(&heap, a, 5000, 16), nullptr);
  mem_HeapStats(&heap, &after[0], &after[1], &after[2]);
  EXPECT_TRUE(std::equal(before, before + 3, after));
  EXPECT_TRUE(mem_HeapOwns(&heap, a));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0x5C);
  // Its space is really taken: the next block goes after it.
  EXPECT_GT(static_cast<uint8_t*>(mem_HeapAlloc(&heap, 16, 16, nullptr)), a + 100);
}

#if defined(BR2_TEST_ASAN)
TEST_F(DirectHeap, HeadersAndGapsArePoisoned) {
  ASSERT_EQ(mem_HeapInit(&heap, "T", 4096), 0);
  auto* a = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 20, 16, nullptr));
  auto* b = static_cast<uint8_t*>(mem_HeapAlloc(&heap, 20, 16, nullptr));
  EXPECT_TRUE(__asan_address_is_poisoned(base()));   // base header
  EXPECT_TRUE(__asan_address_is_poisoned(a - 16));   // a's header
  EXPECT_FALSE(__asan_address_is_poisoned(a));
  EXPECT_FALSE(__asan_address_is_poisoned(a + 19));
  EXPECT_TRUE(__asan_address_is_poisoned(a + 20));   // the gap after a
  EXPECT_TRUE(__asan_address_is_poisoned(b + 100));  // tail space
  ASSERT_EQ(mem_HeapFree(&heap, a), 0);
  EXPECT_TRUE(__asan_address_is_poisoned(a));
  auto* c = static_cast<uint8_t*>(mem_HeapReAlloc(&heap, b, 200, 16));
  EXPECT_FALSE(__asan_address_is_poisoned(c + 199));
  EXPECT_TRUE(__asan_address_is_poisoned(c + 200));
}
#endif

// Brute-force reference: the lowest aligned address whose header and data
// touch no live block's header or data, inside the region.
struct Model {
  uint8_t* base;
  uint32_t size;
  struct Blk { uint64_t hdr, end; uint8_t* data; uint32_t len; uint8_t fill; };
  std::vector<Blk> live;

  uint8_t* fit(uint64_t len, uint32_t align) const {
    if (align < 16) align = 16;
    std::vector<uint32_t> used(size + 1, 0);  // prefix count of occupied bytes
    std::vector<uint8_t> occ(size, 0);
    std::fill(occ.begin(), occ.begin() + 16, 1);
    for (const Blk& b : live)
      for (uint64_t a = b.hdr; a < b.end; ++a) occ[a - reinterpret_cast<uintptr_t>(base)] = 1;
    for (uint32_t i = 0; i < size; ++i) used[i + 1] = used[i] + occ[i];
    uint64_t b0 = reinterpret_cast<uintptr_t>(base);
    uint64_t p = (b0 + 32 + align - 1) & ~uint64_t(align - 1);
    for (; p + len <= b0 + size; p += align) {
      uint64_t from = p - 16 - b0, to = p + len - b0;
      if (used[to] == used[from]) return base + (p - b0);
    }
    return nullptr;
  }
};

TEST_F(DirectHeap, MatchesLowestAlignedFitOnRandomSequences) {
  const uint32_t kSize = 12 * 1024;
  const uint32_t aligns[] = {4, 16, 32, 64, 256, 1024};
  for (uint32_t seed : {1u, 2u, 3u}) {
    ASSERT_EQ(mem_HeapInit(&heap, "P", kSize), 0);
    Model m{heap.base, kSize, {}};
    std::mt19937 rng(seed);
    uint8_t nextFill = 1;
    for (int step = 0; step < 1200; ++step) {
      uint32_t op = rng() % 10;
      if (op < 5 || m.live.empty()) {
        uint32_t len = (rng() % 4 == 0) ? rng() % 8 : rng() % 900;
        uint32_t align = aligns[rng() % 6];
        uint8_t* want = m.fit(len, align);
        auto* got = static_cast<uint8_t*>(mem_HeapAlloc(&heap, len, align, nullptr));
        ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
        if (got) {
          std::memset(got, nextFill, len);
          m.live.push_back({reinterpret_cast<uintptr_t>(got) - 16,
                            reinterpret_cast<uintptr_t>(got) + len, got, len, nextFill++});
        }
      } else if (op < 8) {
        size_t i = rng() % m.live.size();
        ASSERT_EQ(mem_HeapFree(&heap, m.live[i].data), 0);
        m.live.erase(m.live.begin() + i);
      } else {
        size_t i = rng() % m.live.size();
        Model::Blk old = m.live[i];
        uint32_t len = rng() % 1200;
        uint32_t align = aligns[rng() % 6];
        m.live.erase(m.live.begin() + i);
        uint8_t* want = m.fit(len, align);
        auto* got = static_cast<uint8_t*>(mem_HeapReAlloc(&heap, old.data, len, align));
        ASSERT_EQ(got, want) << "realloc seed " << seed << " step " << step;
        Model::Blk now = old;
        if (got) {
          for (uint32_t k = 0; k < std::min(len, old.len); ++k) ASSERT_EQ(got[k], old.fill);
          std::memset(got, old.fill, len);
          now = {reinterpret_cast<uintptr_t>(got) - 16, reinterpret_cast<uintptr_t>(got) + len,
                 got, len, old.fill};
        }
        m.live.push_back(now);
      }
      // Every live block keeps its bytes, and the statistics agree.
      for (const Model::Blk& b : m.live)
        for (uint32_t k = 0; k < b.len; ++k) ASSERT_EQ(b.data[k], b.fill) << "step " << step;
      std::vector<Model::Blk> sorted = m.live;
      std::sort(sorted.begin(), sorted.end(), [](auto& x, auto& y) { return x.hdr < y.hdr; });
      uint64_t prevEnd = reinterpret_cast<uintptr_t>(heap.base) + 16, gaps = 0, used = 0;
      for (const auto& b : sorted) { gaps += b.hdr - prevEnd; prevEnd = b.end; used += b.len; }
      uint32_t sb, su, sg;
      mem_HeapStats(&heap, &sb, &su, &sg);
      ASSERT_EQ(sb, m.live.size() + 1);
      ASSERT_EQ(su, used);
      ASSERT_EQ(sg, gaps);
    }
    mem_HeapRelease(&heap);
  }
}

// ---------------------------------------------------------------- gap index

// One block as the layout sees it: offsets from the region base.
struct LayoutEntry {
  uint64_t header, size;
  uint32_t serial;
  const char* tag;
  bool operator==(const LayoutEntry&) const = default;
};

std::vector<LayoutEntry> layout_Of(const MemHeap& h) {
  struct Ctx { const MemHeap* h; std::vector<LayoutEntry> out; } ctx{&h, {}};
  mem_HeapWalk(&h, [](const MemBlockInfo& b, void* u) {
    auto* c = static_cast<Ctx*>(u);
    c->out.push_back({static_cast<uint64_t>(static_cast<const uint8_t*>(b.header) - c->h->base),
                      b.size, b.serial, b.tag});
  }, &ctx);
  return ctx.out;
}

int64_t offset_Of(const MemHeap& h, const void* p) {
  return p ? static_cast<const uint8_t*>(p) - h.base : -1;
}

// The indexed heap and the header walk run the same long random sequence;
// every result, every statistic and the final layout must be identical.
struct FitConfig {
  const char* name;
  uint32_t size;
  std::vector<uint32_t> aligns;
  uint32_t allocPercent;  // of the steps; the rest free, reallocate or probe
};

void RunAgainstTheWalk(const FitConfig& cfg, uint32_t seed, int steps) {
  MemHeap walk{}, fast{};
  ASSERT_EQ(mem_HeapInit(&walk, cfg.name, cfg.size), 0);
  ASSERT_EQ(mem_HeapInit(&fast, cfg.name, cfg.size), 0);
  mem_HeapSetLinearFit(&walk, true);
  static const char* const tags[] = {"Model", "Sound Bank", nullptr, "Texture"};
  std::mt19937 rng(seed);
  std::vector<std::pair<void*, void*>> live;  // (walk block, fast block)
  std::vector<int64_t> dead;                  // offsets of freed blocks
  auto size_Pick = [&]() -> uint64_t {
    uint32_t r = rng() % 100;
    if (r < 10) return rng() % 17;                   // empty and tiny
    if (r < 70) return 16 + rng() % 500;             // records
    if (r < 95) return 512 + rng() % 16000;          // buffers
    return rng() % (cfg.size / 6);                   // big maps
  };
  int failures = 0;
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << cfg.name << " seed " << seed << " step " << step);
    uint32_t op = rng() % 100;
    uint32_t align = cfg.aligns[rng() % cfg.aligns.size()];
    if (op < cfg.allocPercent || live.empty()) {
      uint64_t len = size_Pick();
      const char* tag = tags[rng() % 4];
      void* a = mem_HeapAlloc(&walk, len, align, tag);
      void* b = mem_HeapAlloc(&fast, len, align, tag);
      ASSERT_EQ(offset_Of(walk, a), offset_Of(fast, b)) << len << " at " << align;
      if (a) live.emplace_back(a, b);
      else ++failures;
    } else if (op < cfg.allocPercent + 20) {
      size_t i = rng() % live.size();
      dead.push_back(offset_Of(walk, live[i].first));
      ASSERT_EQ(mem_HeapFree(&walk, live[i].first), 0);
      ASSERT_EQ(mem_HeapFree(&fast, live[i].second), 0);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op < cfg.allocPercent + 30) {
      size_t i = rng() % live.size();
      uint64_t len = size_Pick();
      void* a = mem_HeapReAlloc(&walk, live[i].first, len, align);
      void* b = mem_HeapReAlloc(&fast, live[i].second, len, align);
      ASSERT_EQ(offset_Of(walk, a), offset_Of(fast, b)) << "realloc " << len << " at " << align;
      if (a) live[i] = {a, b};
      else ++failures;
    } else {
      // Pointers that are not live blocks: freed ones, interiors, the base.
      int64_t off = dead.empty() ? 16 : dead[rng() % dead.size()];
      if (rng() % 3 == 0) off += 16 * (1 + rng() % 4);
      if (static_cast<uint64_t>(off) < cfg.size) {
        int rw = mem_HeapFree(&walk, walk.base + off);
        int rf = mem_HeapFree(&fast, fast.base + off);
        ASSERT_EQ(rw, rf);
        if (rw == 0) {  // the offset had been reused by a live block
          auto it = std::find_if(live.begin(), live.end(), [&](const auto& lb) {
            return offset_Of(walk, lb.first) == off;
          });
          ASSERT_NE(it, live.end());
          live.erase(it);
        }
      }
    }
    uint32_t w[3], f[3];
    mem_HeapStats(&walk, &w[0], &w[1], &w[2]);
    mem_HeapStats(&fast, &f[0], &f[1], &f[2]);
    ASSERT_EQ(w[0], f[0]);
    ASSERT_EQ(w[1], f[1]);
    ASSERT_EQ(w[2], f[2]);
    if (step % 97 == 0) {
      ASSERT_TRUE(mem_HeapCheckIndex(&fast));
    }
  }
  EXPECT_GT(failures, 0) << "the sequence never filled the heap";
  EXPECT_TRUE(mem_HeapCheckIndex(&fast));
  EXPECT_EQ(layout_Of(walk), layout_Of(fast));
  for (auto& [a, b] : live) {
    EXPECT_TRUE(mem_HeapOwns(&fast, b));
    EXPECT_EQ(mem_HeapGetOwner(&walk, a), mem_HeapGetOwner(&fast, b));
  }
  mem_HeapRelease(&walk);
  mem_HeapRelease(&fast);
}

TEST(GapIndex, PlacesEveryBlockWhereTheWalkDoes) {
  const FitConfig configs[] = {
      {"Mem", 4u << 20, {0, 4, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}, 55},
      {"TempMem", 2u << 20, {32}, 55},
      {"SysMem", 1u << 20, {32, 32, 32, 4096}, 60},
      {"Small", 64u << 10, {16, 64, 4096}, 50},  // always nearly full
  };
  for (const FitConfig& cfg : configs)
    for (uint32_t seed : {11u, 12u}) RunAgainstTheWalk(cfg, seed, 6000);
}

// Regions start on a 4096-byte boundary only, so larger alignments are
// compared on one heap: the walk places the block, it is freed, and the
// index must place it at the same address.
TEST(GapIndex, AlignmentsAboveAPageMatchTheWalkOnTheSameHeap) {
  MemHeap h{};
  ASSERT_EQ(mem_HeapInit(&h, "T", 512u << 10), 0);
  std::mt19937 rng(21);
  std::vector<void*> live;
  int failures = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (rng() % 5 < 3 || live.empty()) {
      uint32_t len = rng() % 4 == 0 ? rng() % 40000 : rng() % 700;
      uint32_t align = 16u << (rng() % 12);  // 16 ... 32768
      mem_HeapSetLinearFit(&h, true);
      void* want = mem_HeapAlloc(&h, len, align, nullptr);
      if (want) {
        ASSERT_EQ(mem_HeapFree(&h, want), 0);
      }
      mem_HeapSetLinearFit(&h, false);
      void* got = mem_HeapAlloc(&h, len, align, nullptr);
      ASSERT_EQ(got, want) << len << " at " << align;
      if (got) live.push_back(got);
      else ++failures;
    } else {
      size_t i = rng() % live.size();
      ASSERT_EQ(mem_HeapFree(&h, live[i]), 0);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(mem_HeapCheckIndex(&h));
  mem_HeapRelease(&h);
}

TEST(GapIndex, SwitchingToTheWalkMidwayKeepsTheIndexExact) {
  MemHeap h{};
  ASSERT_EQ(mem_HeapInit(&h, "T", 256u << 10), 0);
  std::mt19937 rng(5);
  std::vector<void*> live;
  for (int step = 0; step < 3000; ++step) {
    mem_HeapSetLinearFit(&h, (step / 500) % 2 == 1);
    if (rng() % 3 != 0 || live.empty()) {
      if (void* p = mem_HeapAlloc(&h, rng() % 3000, 16u << (rng() % 4), nullptr)) live.push_back(p);
    } else {
      size_t i = rng() % live.size();
      ASSERT_EQ(mem_HeapFree(&h, live[i]), 0);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  EXPECT_TRUE(mem_HeapCheckIndex(&h));
  mem_HeapRelease(&h);
}

// ---------------------------------------------------------------- game heaps

TEST_F(GameHeaps, AllocateAndFreeFromEachHeap) {
  void* m = mem_GetMemEx(100, 4, 0, "main");
  void* t = mem_GetTempMem(100);
  void* s = mem_GetSysMemEx(100, "sys");
  ASSERT_TRUE(m && t && s);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 32, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 32, 0u);
  uint32_t blocks, used;
  mem_GetTempMemStats(&blocks, &used, nullptr);
  EXPECT_EQ(blocks, 2u);
  EXPECT_EQ(used, 100u);
  // Each free works on its own heap only.
  EXPECT_EQ(mem_FreeMem(t), -1);
  EXPECT_EQ(mem_FreeSysMem(m), -1);
  EXPECT_EQ(mem_FreeTempMem(t), 0);
  EXPECT_EQ(mem_FreeSysMem(s), 0);
  EXPECT_EQ(mem_FreeMem(m), 0);
  EXPECT_EQ(mem_FreeMem(m), -1);
  EXPECT_EQ(mem_FreeMem(nullptr), -1);
  mem_GetStats(&blocks, &used, nullptr);
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(used, 0u);
}

TEST_F(GameHeaps, HeapsThatWereNeverInitialisedGiveNothing) {
  mem_ResetAll();
  EXPECT_EQ(mem_GetTempMem(16), nullptr);
  EXPECT_EQ(mem_GetSysMem(16), nullptr);
  EXPECT_EQ(mem_GetMemEx(16, 16, 0, nullptr), nullptr);
  EXPECT_FALSE(mem_HeapReady(MEM_HEAP_MAIN));
}

TEST_F(GameHeaps, FullHeapRefuses) {
  EXPECT_EQ(mem_GetTempMem(64 << 10), nullptr);
  void* a = mem_GetTempMem(32 << 10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(mem_GetTempMem(32 << 10), nullptr);
  EXPECT_EQ(mem_FreeTempMem(a), 0);
  EXPECT_NE(mem_GetTempMem(32 << 10), nullptr);
}

TEST_F(GameHeaps, OwnersAndSerials) {
  void* a = mem_GetMemEx(8, 16, 0, nullptr);
  void* b = mem_GetMemOwned(8, 16, 0, "owned", 0x42);
  void* c = mem_GetMemOwned(8, 16, 0, "big id", 0xFFFFFFFFu);
  EXPECT_GE(mem_GetOwner(a), MEM_FIRST_SERIAL);
  EXPECT_EQ(mem_GetOwner(c), mem_GetOwner(a) + 2);  // serials count up
  EXPECT_EQ(mem_GetOwner(b), 0x42u);
  mem_SetOwner(a, 7);
  mem_SetOwner(a, MEM_FIRST_SERIAL);  // ignored
  mem_SetOwner(nullptr, 7);
  EXPECT_EQ(mem_GetOwner(a), 7u);
  void* s = mem_GetSysMem(8);
  mem_SetOwner(s, 9);
  EXPECT_EQ(mem_GetOwner(s), 9u);
}

TEST_F(GameHeaps, ReAllocMovesDataAndFailureKeepsTheBlock) {
  auto* a = static_cast<uint8_t*>(mem_GetMemOwned(64, 16, 0, "r", 0x33));
  for (int i = 0; i < 64; ++i) a[i] = static_cast<uint8_t>(i);
  void* fence = mem_GetMemEx(16, 16, 0, nullptr);
  auto* b = static_cast<uint8_t*>(mem_ReAlloc(a, 4096, 16));
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], i);
  EXPECT_EQ(mem_GetOwner(b), 0x33u);
  EXPECT_EQ(mem_ReAlloc(b, 2u << 20, 16), nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], i);
  EXPECT_EQ(mem_FreeMem(b), 0);
  EXPECT_EQ(mem_FreeMem(fence), 0);
}

TEST_F(GameHeaps, TheWalkSwitchGivesTheSameLayouts) {
  if (mem_UsesMalloc()) GTEST_SKIP() << "the game heaps use malloc in this build";
  auto run = [](bool linear) {
    mem_ResetAll();
    mem_SetHeapSizes(1 << 20, 64 << 10, 64 << 10);
    mem_SetLinearFit(linear);
    EXPECT_EQ(mem_Init(), 0);
    EXPECT_EQ(mem_InitTempMem(), 0);
    EXPECT_EQ(mem_InitSysMem(), 0);
    std::vector<void*> live[3];
    std::vector<int64_t> offsets;
    std::mt19937 rng(77);
    for (int step = 0; step < 4000; ++step) {
      int h = static_cast<int>(rng() % 3);
      uint32_t len = rng() % 5000;
      if (rng() % 3 != 0 || live[h].empty()) {
        void* p = h == 0 ? mem_GetMemEx(len, 16u << (rng() % 5), 0, "g")
                  : h == 1 ? mem_GetTempMem(len)
                           : mem_GetSysMem(len);
        if (p) live[h].push_back(p);
        const uint8_t* base = nullptr;
        mem_WalkHeap(static_cast<MemHeapId>(h), [](const MemBlockInfo& b, void* u) {
          auto** bp = static_cast<const uint8_t**>(u);
          if (!*bp) *bp = static_cast<const uint8_t*>(b.header);
        }, &base);
        offsets.push_back(p ? static_cast<uint8_t*>(p) - base : -1);
      } else {
        size_t i = rng() % live[h].size();
        int r = h == 0 ? mem_FreeMem(live[h][i]) : h == 1 ? mem_FreeTempMem(live[h][i])
                                                          : mem_FreeSysMem(live[h][i]);
        EXPECT_EQ(r, 0);
        live[h].erase(live[h].begin() + static_cast<std::ptrdiff_t>(i));
      }
      uint32_t s[3];
      h == 0 ? mem_GetStats(&s[0], &s[1], &s[2])
             : h == 1 ? mem_GetTempMemStats(&s[0], &s[1], &s[2]) : mem_GetSysMemStats(&s[0], &s[1], &s[2]);
      offsets.insert(offsets.end(), {s[0], s[1], s[2]});
    }
    return offsets;
  };
  std::vector<int64_t> walked = run(true);
  std::vector<int64_t> indexed = run(false);
  EXPECT_EQ(walked, indexed);
  EXPECT_GT(std::count(walked.begin(), walked.end(), -1), 0);  // the heaps filled up
}

TEST_F(GameHeaps, MemorySlots) {
  VMM_RESETSTATS();
  uint32_t* slot = nullptr;
  ASSERT_EQ(VMM_GETMEM(&slot, 256, "slot"), 1);
  ASSERT_NE(slot, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(slot[i], 0u);
  char* other = nullptr;
  ASSERT_EQ(VMM_GETMEM(&other, 10, nullptr), 1);
  VmmStats s = VMM_GETSTATS();
  EXPECT_EQ(s.allocations, 2u);
  EXPECT_EQ(s.livePointers, 2u);
  EXPECT_EQ(VMM_FREEMEM(&slot), 1);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(VMM_FREEMEM(&slot), 0);
  VMM_RESETSTATS();
  s = VMM_GETSTATS();
  EXPECT_EQ(s.allocations, 0u);
  EXPECT_EQ(s.frees, 0u);
  EXPECT_EQ(s.livePointers, 1u);
  // No room: the slot is cleared and the counters stay.
  void* big = &s;
  EXPECT_EQ(VMM_GETMEM(&big, 8u << 20, nullptr), 0);
  EXPECT_EQ(big, nullptr);
  EXPECT_EQ(VMM_GETSTATS().allocations, 0u);
}

}  // namespace
