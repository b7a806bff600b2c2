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
