// First-fit heaps and memory slots (see core/mem.h).
#include "core/mem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BR2_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BR2_ASAN 1
#endif
#endif

#if defined(BR2_ASAN)
#include <sanitizer/asan_interface.h>
// Header words live in poisoned memory; only these accessors touch them.
#define BR2_NO_ASAN __attribute__((no_sanitize_address))
#define BR2_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define BR2_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define BR2_NO_ASAN
#define BR2_POISON(p, n) ((void)(p), (void)(n))
#define BR2_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if defined(BR2_HEAP_MALLOC) && BR2_HEAP_MALLOC
static constexpr bool kMallocHeaps = true;
#else
static constexpr bool kMallocHeaps = false;
#endif

namespace {

// ---------------------------------------------------------------- tags

// Tags are caller texts; a header has room for a 32-bit value only, so each
// distinct tag pointer gets a slot here and the header keeps slot + 1 (0 for
// no tag). When the table is full a new tag is dropped (the block is untagged).
constexpr uint32_t kTagSlots = 4096;
const char* g_tags[kTagSlots];

uint32_t tag_Index(const char* tag) {
  if (!tag) return 0;
  uintptr_t v = reinterpret_cast<uintptr_t>(tag);
  uint32_t h = static_cast<uint32_t>((v >> 3) ^ (v >> 17)) * 0x9E3779B1u;
  for (uint32_t i = 0; i < kTagSlots; ++i) {
    uint32_t slot = (h + i) & (kTagSlots - 1);
    if (g_tags[slot] == tag) return slot + 1;
    if (!g_tags[slot]) {
      g_tags[slot] = tag;
      return slot + 1;
    }
  }
  return 0;
}

const char* tag_Text(uint32_t index) {
  return (index >= 1 && index <= kTagSlots) ? g_tags[index - 1] : nullptr;
}

// ---------------------------------------------------------------- headers

// Header words: 0 size, 1 serial/owner, 2 tag index, 3 next (offset of the
// next header from the region base; 0 = none, since the base block is never
// anyone's successor). Host byte order: headers never leave memory.
enum : int { W_SIZE = 0, W_SERIAL = 1, W_TAG = 2, W_NEXT = 3 };

#if defined(BR2_ASAN)
// Byte by byte through volatile, so no intercepted memcpy touches the
// poisoned header.
BR2_NO_ASAN uint32_t hdr_Get(const uint8_t* base, uint32_t off, int word) {
  const volatile uint8_t* p = base + off + word * 4;
  uint8_t b[4] = {p[0], p[1], p[2], p[3]};
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

BR2_NO_ASAN void hdr_Set(uint8_t* base, uint32_t off, int word, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  volatile uint8_t* p = base + off + word * 4;
  p[0] = b[0];
  p[1] = b[1];
  p[2] = b[2];
  p[3] = b[3];
}
#else
inline uint32_t hdr_Get(const uint8_t* base, uint32_t off, int word) {
  uint32_t v;
  std::memcpy(&v, base + off + word * 4, 4);
  return v;
}

inline void hdr_Set(uint8_t* base, uint32_t off, int word, uint32_t v) {
  std::memcpy(base + off + word * 4, &v, 4);
}
#endif

uint64_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Offset of the header of a data pointer, or 0 when it cannot be a block of
// the heap (outside the region, or the base block). Nothing is read.
uint32_t heap_HeaderOffset(const MemHeap* heap, const void* block) {
  if (!heap->base || !block) return 0;
  uint64_t a = addr(block), b = addr(heap->base);
  if (a < b + 2 * MEM_HEADER_SIZE || a > b + heap->size) return 0;
  return static_cast<uint32_t>(a - MEM_HEADER_SIZE - b);
}

// ---------------------------------------------------------------- gap index
//
// A treap of the blocks keyed by header offset. Each node holds the gap that
// follows its block, [from, to): from its data end to the next header (or the
// region end). For each alignment class c (alignment 16 << c, 16 ... 4096) a
// node's room is the largest size + 1 that fits in its own gap at that
// alignment (0: not even an empty block), and its subtree keeps the maximum.
// So the lowest gap where a block fits is found by one descent: left when the
// left subtree has room, else this node when it fits, else right. Larger
// alignments use the 4096 class as a bound and test each gap exactly.

constexpr int kFitClasses = 9;
constexpr uint32_t kFitMaxClassAlign = 16u << (kFitClasses - 1);
constexpr uint32_t kRegionAlign = 4096;

struct FitNode {
  uint32_t key;   // header offset
  uint32_t from;  // data end
  uint32_t to;    // next header offset, or the region size for the last block
  uint32_t left, right;  // node indices, 0 = none
  uint32_t prio;
  uint32_t own[kFitClasses];   // this node's gap alone
  uint32_t room[kFitClasses];  // the best of the subtree
};

}  // namespace

struct MemFitIndex {
  std::vector<FitNode> nodes;  // nodes[0] stands for "no node" (all rooms 0)
  uint32_t root = 0;
  uint32_t freeList = 0;  // unused nodes, chained through left
  uint32_t seed = 0x2545F491u;
  uint32_t blocks = 0;  // the base block included
  uint64_t used = 0;
  uint64_t base = 0;  // region address
};

namespace {

// The data offset of a block placed in the gap [from, to) at alignment a.
inline uint64_t fit_Place(uint64_t base, uint32_t from, uint32_t a) {
  return ((base + from + MEM_HEADER_SIZE + a - 1) & ~static_cast<uint64_t>(a - 1)) - base;
}

inline bool fit_Fits(const MemFitIndex& x, const FitNode& n, uint64_t size, uint32_t a) {
  uint64_t p = fit_Place(x.base, n.from, a);
  return p <= n.to && size <= n.to - p;
}

inline void fit_OwnRoom(const MemFitIndex& x, const FitNode& n, uint32_t* room) {
  for (int c = 0; c < kFitClasses; ++c) {
    uint64_t p = fit_Place(x.base, n.from, 16u << c);
    room[c] = p <= n.to ? static_cast<uint32_t>(n.to - p + 1) : 0;
  }
}

// Recomputes a subtree's rooms from its node and children; true when they
// changed (the ancestors then need the same).
bool fit_Pull(MemFitIndex& x, uint32_t t) {
  FitNode* nd = x.nodes.data();
  FitNode& n = nd[t];
  const FitNode& l = nd[n.left];
  const FitNode& r = nd[n.right];
  uint32_t diff = 0;
  for (int c = 0; c < kFitClasses; ++c) {
    uint32_t v = std::max(n.own[c], std::max(l.room[c], r.room[c]));
    diff |= v ^ n.room[c];
    n.room[c] = v;
  }
  return diff != 0;
}

bool fit_SameRooms(const uint32_t* a, const uint32_t* b) {
  uint32_t diff = 0;
  for (int c = 0; c < kFitClasses; ++c) diff |= a[c] ^ b[c];
  return diff == 0;
}

uint32_t fit_NewNode(MemFitIndex& x, uint32_t key, uint32_t from, uint32_t to) {
  uint32_t t = x.freeList;
  if (t) {
    x.freeList = x.nodes[t].left;
  } else {
    t = static_cast<uint32_t>(x.nodes.size());
    x.nodes.emplace_back();
  }
  x.seed ^= x.seed << 13;  // xorshift32: the tree shape never affects placement
  x.seed ^= x.seed >> 17;
  x.seed ^= x.seed << 5;
  FitNode& n = x.nodes[t];
  n = FitNode{};
  n.key = key;
  n.from = from;
  n.to = to;
  n.prio = x.seed;
  fit_OwnRoom(x, n, n.own);
  fit_Pull(x, t);
  return t;
}

void fit_FreeNode(MemFitIndex& x, uint32_t t) {
  x.nodes[t].left = x.freeList;
  x.freeList = t;
}

// Splits t into keys below key (l) and the rest (r).
void fit_Split(MemFitIndex& x, uint32_t t, uint32_t key, uint32_t* l, uint32_t* r) {
  if (!t) {
    *l = *r = 0;
    return;
  }
  FitNode* nd = x.nodes.data();
  if (nd[t].key < key) {
    fit_Split(x, nd[t].right, key, &nd[t].right, r);
    *l = t;
  } else {
    fit_Split(x, nd[t].left, key, l, &nd[t].left);
    *r = t;
  }
  fit_Pull(x, t);
}

// Joins two treaps whose keys are all in order (every key of a below b's).
uint32_t fit_Merge(MemFitIndex& x, uint32_t a, uint32_t b) {
  if (!a) return b;
  if (!b) return a;
  FitNode* nd = x.nodes.data();
  if (nd[a].prio > nd[b].prio) {
    nd[a].right = fit_Merge(x, nd[a].right, b);
    fit_Pull(x, a);
    return a;
  }
  nd[b].left = fit_Merge(x, a, nd[b].left);
  fit_Pull(x, b);
  return b;
}

// Sets the gap end of the node with key (which must exist) in subtree t;
// true when the subtree's rooms changed.
bool fit_SetTo(MemFitIndex& x, uint32_t t, uint32_t key, uint32_t to) {
  FitNode* nd = x.nodes.data();
  FitNode& n = nd[t];
  if (n.key == key) {
    n.to = to;
    fit_OwnRoom(x, n, n.own);
    return fit_Pull(x, t);
  }
  return fit_SetTo(x, key < n.key ? n.left : n.right, key, to) && fit_Pull(x, t);
}

// Inserts node n into subtree *t and sets the gap end of the node before it
// (predKey) to n's key, in one descent; true when the subtree's rooms changed.
// The node before n is either an ancestor where the descent turned right, or
// the last node of the part split off to n's left.
bool fit_Add(MemFitIndex& x, uint32_t* t, uint32_t n, uint32_t predKey) {
  FitNode* nd = x.nodes.data();
  const uint32_t key = nd[n].key;
  if (!*t || nd[n].prio > nd[*t].prio) {
    uint32_t old[kFitClasses];
    std::copy(nd[*t].room, nd[*t].room + kFitClasses, old);
    fit_Split(x, *t, key, &nd[n].left, &nd[n].right);
    if (nd[n].left) fit_SetTo(x, nd[n].left, predKey, key);
    fit_Pull(x, n);
    *t = n;
    return !fit_SameRooms(old, nd[n].room);
  }
  FitNode& tn = nd[*t];
  bool changed = fit_Add(x, key < tn.key ? &tn.left : &tn.right, n, predKey);
  if (tn.key == predKey) {
    tn.to = key;
    fit_OwnRoom(x, tn, tn.own);
    changed = true;
  }
  return changed && fit_Pull(x, *t);
}

// One removal: the key to remove and the gap end its predecessor takes over;
// found and predKey come back.
struct FitRemoval {
  uint32_t key;
  uint32_t to;
  bool found;
  uint32_t predKey;
};

// Removes e.key from subtree *t (lastRight: the last ancestor where the
// descent turned right) and hands its gap to the node before it, in one
// descent. Nothing changes when the key is absent. True when the subtree's
// rooms changed.
bool fit_Remove(MemFitIndex& x, uint32_t* t, FitRemoval& e, uint32_t lastRight) {
  if (!*t) return false;
  FitNode* nd = x.nodes.data();
  FitNode& n = nd[*t];
  if (n.key == e.key) {
    if (!n.left && !lastRight) return false;  // the first block: never removed
    const uint32_t gone = *t;
    e.found = true;
    if (n.left) {
      uint32_t p = n.left;
      while (nd[p].right) p = nd[p].right;
      e.predKey = nd[p].key;
      fit_SetTo(x, n.left, e.predKey, e.to);
    } else {
      e.predKey = nd[lastRight].key;
    }
    *t = fit_Merge(x, n.left, n.right);
    const bool changed = !fit_SameRooms(nd[gone].room, nd[*t].room);
    fit_FreeNode(x, gone);
    return changed;
  }
  const bool right = e.key > n.key;
  bool changed = fit_Remove(x, right ? &n.right : &n.left, e, right ? *t : lastRight);
  if (!e.found) return false;
  if (n.key == e.predKey) {
    n.to = e.to;
    fit_OwnRoom(x, n, n.own);
    changed = true;
  }
  return changed && fit_Pull(x, *t);
}

uint32_t fit_Find(const MemFitIndex& x, uint32_t key) {
  const FitNode* nd = x.nodes.data();
  uint32_t t = x.root;
  while (t && nd[t].key != key) t = key < nd[t].key ? nd[t].left : nd[t].right;
  return t;
}

uint32_t fit_Last(const MemFitIndex& x) {
  const FitNode* nd = x.nodes.data();
  uint32_t t = x.root;
  while (t && nd[t].right) t = nd[t].right;
  return t;
}

// The lowest-addressed node of subtree t in whose gap size bytes fit at
// alignment a, or 0. need is size + 1 against the rooms of class c.
uint32_t fit_First(const MemFitIndex& x, uint32_t t, uint64_t size, uint32_t a, int c) {
  const FitNode* nd = x.nodes.data();
  while (t && nd[t].room[c] > size) {
    if (nd[nd[t].left].room[c] > size) {
      if (a <= kFitMaxClassAlign) {
        t = nd[t].left;  // exact rooms: the fit is in there
        continue;
      }
      if (uint32_t f = fit_First(x, nd[t].left, size, a, c)) return f;
    }
    if (fit_Fits(x, nd[t], size, a)) return t;
    t = nd[t].right;
  }
  return 0;
}

int fit_Class(uint32_t a) {
  int c = 0;
  while (c < kFitClasses - 1 && (16u << c) < a) ++c;
  return c;
}

// Where the gap after the block at off ends: the next header, or the region end.
uint32_t heap_GapEnd(const MemHeap* heap, uint32_t off) {
  uint32_t next = hdr_Get(heap->base, off, W_NEXT);
  return next ? next : heap->size;
}

// The walk: finds the block whose next is off; returns its offset, or -1.
int64_t heap_WalkPredecessor(const MemHeap* heap, uint32_t off) {
  uint32_t cur = 0;
  for (;;) {
    uint32_t next = hdr_Get(heap->base, cur, W_NEXT);
    if (next == 0) return -1;
    if (next == off) return cur;
    cur = next;
  }
}

// The walk's first fit for size bytes at alignment: the block to link after
// and the data offset of the new block. Each block's candidate is the lowest
// aligned address whose header starts at or after that block's data end; it
// fits when its data end does not pass the next block's header (or the
// region end). The first block whose candidate fits gives the lowest
// aligned address that touches no block.
bool heap_WalkFit(const MemHeap* heap, uint64_t size, uint32_t alignment, uint32_t* after,
                  uint64_t* dataOff) {
  const uint64_t base = addr(heap->base);
  const uint64_t end = base + heap->size;
  uint32_t cur = 0;
  for (;;) {
    uint64_t dataEnd = base + cur + MEM_HEADER_SIZE + hdr_Get(heap->base, cur, W_SIZE);
    uint64_t p = (dataEnd + MEM_HEADER_SIZE + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
    uint32_t next = hdr_Get(heap->base, cur, W_NEXT);
    uint64_t limit = next ? base + next : end;
    if (p <= limit && size <= limit - p) {
      *after = cur;
      *dataOff = p - base;
      return true;
    }
    if (!next) return false;
    cur = next;
  }
}

// The same fit from the gap index.
bool heap_FindFit(const MemHeap* heap, uint64_t size, uint32_t alignment, uint32_t* after,
                  uint64_t* dataOff) {
  if (heap->linearFit) return heap_WalkFit(heap, size, alignment, after, dataOff);
  const MemFitIndex& x = *heap->index;
  uint32_t t = fit_First(x, x.root, size, alignment, fit_Class(alignment));
  if (!t) return false;
  *after = x.nodes[t].key;
  *dataOff = fit_Place(x.base, x.nodes[t].from, alignment);
  return true;
}

// Writes a new header at dataOff - 16 and links it after the block at after.
void heap_Link(MemHeap* heap, uint32_t after, uint64_t dataOff, uint64_t size, uint32_t serial,
               uint32_t tagIndex) {
  MemFitIndex& x = *heap->index;
  const uint32_t off = static_cast<uint32_t>(dataOff - MEM_HEADER_SIZE);
  const uint32_t t = fit_NewNode(x, off, static_cast<uint32_t>(dataOff + size),
                                 heap_GapEnd(heap, after));
  hdr_Set(heap->base, off, W_SIZE, static_cast<uint32_t>(size));
  hdr_Set(heap->base, off, W_SERIAL, serial);
  hdr_Set(heap->base, off, W_TAG, tagIndex);
  hdr_Set(heap->base, off, W_NEXT, hdr_Get(heap->base, after, W_NEXT));
  hdr_Set(heap->base, after, W_NEXT, off);
  fit_Add(x, &x.root, t, after);
  x.blocks++;
  x.used += size;
}

// Unlinks the live block at off; its header stays as it was. Returns the
// offset of the block before it, or -1 when off is not a live block of the
// heap (nothing changes then).
int64_t heap_Unlink(MemHeap* heap, uint32_t off) {
  if (heap->linearFit && heap_WalkPredecessor(heap, off) < 0) return -1;
  MemFitIndex& x = *heap->index;
  // The header at off is only trusted once the index has found the block.
  FitRemoval e{off, heap_GapEnd(heap, off), false, 0};
  fit_Remove(x, &x.root, e, 0);
  if (!e.found) return -1;
  hdr_Set(heap->base, e.predKey, W_NEXT, hdr_Get(heap->base, off, W_NEXT));
  x.blocks--;
  x.used -= hdr_Get(heap->base, off, W_SIZE);
  return e.predKey;
}

// Links an unlinked block back after pred, where it was.
void heap_Relink(MemHeap* heap, uint32_t pred, uint32_t off) {
  MemFitIndex& x = *heap->index;
  const uint32_t size = hdr_Get(heap->base, off, W_SIZE);
  const uint32_t t = fit_NewNode(x, off, off + MEM_HEADER_SIZE + size, heap_GapEnd(heap, off));
  hdr_Set(heap->base, pred, W_NEXT, off);
  fit_Add(x, &x.root, t, pred);
  x.blocks++;
  x.used += size;
}

bool align_Valid(uint32_t* alignment) {
  uint32_t a = *alignment;
  if (a == 0) a = MEM_MIN_ALIGN;
  if (a & (a - 1)) return false;
  if (a < MEM_MIN_ALIGN) a = MEM_MIN_ALIGN;
  *alignment = a;
  return true;
}

// In-order nodes of subtree t, and a check of every room against its
// children; false on the first wrong room.
bool fit_Collect(const MemFitIndex& x, uint32_t t, std::vector<const FitNode*>* out) {
  if (!t) return true;
  const FitNode& n = x.nodes[t];
  if (!fit_Collect(x, n.left, out)) return false;
  out->push_back(&n);
  if (!fit_Collect(x, n.right, out)) return false;
  uint32_t own[kFitClasses];
  fit_OwnRoom(x, n, own);
  if (!fit_SameRooms(own, n.own)) return false;
  for (int c = 0; c < kFitClasses; ++c) {
    uint32_t want = std::max(own[c], std::max(x.nodes[n.left].room[c], x.nodes[n.right].room[c]));
    if (n.room[c] != want) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- direct heap

int mem_HeapInit(MemHeap* heap, const char* name, uint64_t size) {
  mem_HeapRelease(heap);
  heap->name = name;
  heap->nextSerial = MEM_FIRST_SERIAL;
  if (size < MEM_HEADER_SIZE || size > 0xFFFFFFF0u) return -1;
  auto* region = static_cast<uint8_t*>(
      ::operator new(static_cast<size_t>(size), std::align_val_t(kRegionAlign), std::nothrow));
  if (!region) return -1;
  auto* index = new (std::nothrow) MemFitIndex();
  if (!index) {
    ::operator delete(region, std::align_val_t(kRegionAlign));
    return -1;
  }
  heap->base = region;
  heap->size = static_cast<uint32_t>(size);
  heap->index = index;
  index->base = addr(region);
  index->nodes.reserve(256);
  index->nodes.emplace_back();  // "no node"
  index->root = fit_NewNode(*index, 0, MEM_HEADER_SIZE, heap->size);
  index->blocks = 1;
  BR2_POISON(region, size);
  hdr_Set(region, 0, W_SIZE, 0);
  hdr_Set(region, 0, W_SERIAL, heap->nextSerial++);
  hdr_Set(region, 0, W_TAG, tag_Index("MemMgr Base"));
  hdr_Set(region, 0, W_NEXT, 0);
  return 0;
}

void mem_HeapRelease(MemHeap* heap) {
  if (heap->base) {
    BR2_UNPOISON(heap->base, heap->size);
    ::operator delete(heap->base, std::align_val_t(kRegionAlign));
  }
  delete heap->index;
  heap->index = nullptr;
  heap->base = nullptr;
  heap->size = 0;
}

void* mem_HeapAlloc(MemHeap* heap, uint64_t size, uint32_t alignment, const char* tag) {
  if (!heap->base || !align_Valid(&alignment) || size > 0xFFFFFFFFu) return nullptr;
  uint32_t after;
  uint64_t dataOff;
  if (!heap_FindFit(heap, size, alignment, &after, &dataOff)) return nullptr;
  heap_Link(heap, after, dataOff, size, heap->nextSerial++, tag_Index(tag));
  uint8_t* p = heap->base + dataOff;
  BR2_UNPOISON(p, size);
  return p;
}

int mem_HeapFree(MemHeap* heap, void* block) {
  uint32_t off = heap_HeaderOffset(heap, block);
  if (!off || heap_Unlink(heap, off) < 0) return -1;
  BR2_POISON(block, hdr_Get(heap->base, off, W_SIZE));
  return 0;
}

void* mem_HeapReAlloc(MemHeap* heap, void* block, uint64_t size, uint32_t alignment) {
  if (!block) return mem_HeapAlloc(heap, size, alignment, nullptr);
  uint32_t off = heap_HeaderOffset(heap, block);
  if (!off || !align_Valid(&alignment) || size > 0xFFFFFFFFu) return nullptr;
  // Unlink, so the block's own space counts as free for the new fit.
  const int64_t pred = heap_Unlink(heap, off);
  if (pred < 0) return nullptr;
  const uint32_t oldSize = hdr_Get(heap->base, off, W_SIZE);
  const uint32_t owner = hdr_Get(heap->base, off, W_SERIAL);
  const uint32_t tagIndex = hdr_Get(heap->base, off, W_TAG);
  uint32_t after;
  uint64_t dataOff;
  if (!heap_FindFit(heap, size, alignment, &after, &dataOff)) {
    // Nothing was written since the unlink, so the old header and its data
    // are intact and its place is still free: link it back.
    heap_Relink(heap, static_cast<uint32_t>(pred), off);
    return nullptr;
  }
  uint8_t* p = heap->base + dataOff;
  // Move the data before writing the new header: with a larger alignment the
  // new header can land inside the old data.
  BR2_UNPOISON(p, size);
  if (p != block) std::memmove(p, block, std::min<uint64_t>(oldSize, size));
  heap->nextSerial++;
  heap_Link(heap, after, dataOff, size, owner, tagIndex);
  BR2_POISON(block, oldSize);
  BR2_UNPOISON(p, size);
  return p;
}

bool mem_HeapOwns(const MemHeap* heap, const void* block) {
  uint32_t off = heap_HeaderOffset(heap, block);
  if (!off) return false;
  if (heap->linearFit) return heap_WalkPredecessor(heap, off) >= 0;
  return fit_Find(*heap->index, off) != 0;
}

void mem_HeapStats(const MemHeap* heap, uint32_t* blocks, uint32_t* used, uint32_t* gaps) {
  uint32_t n = 0, u = 0, g = 0;
  if (heap->base && heap->linearFit) {
    uint32_t cur = 0;
    for (;;) {
      ++n;
      uint32_t size = hdr_Get(heap->base, cur, W_SIZE);
      u += size;
      uint32_t next = hdr_Get(heap->base, cur, W_NEXT);
      if (!next) break;
      g += next - (cur + MEM_HEADER_SIZE + size);
      cur = next;
    }
  } else if (heap->base) {
    // Everything up to the last block's data end is headers, data or gaps.
    const MemFitIndex& x = *heap->index;
    n = x.blocks;
    u = static_cast<uint32_t>(x.used);
    g = static_cast<uint32_t>(x.nodes[fit_Last(x)].from - uint64_t{MEM_HEADER_SIZE} * n - x.used);
  }
  if (blocks) *blocks = n;
  if (used) *used = u;
  if (gaps) *gaps = g;
}

void mem_HeapWalk(const MemHeap* heap, MemWalkFn fn, void* user) {
  if (!heap->base) return;
  uint32_t cur = 0;
  for (;;) {
    uint32_t next = hdr_Get(heap->base, cur, W_NEXT);
    MemBlockInfo info;
    info.header = heap->base + cur;
    info.data = heap->base + cur + MEM_HEADER_SIZE;
    info.size = hdr_Get(heap->base, cur, W_SIZE);
    info.serial = hdr_Get(heap->base, cur, W_SERIAL);
    info.tag = tag_Text(hdr_Get(heap->base, cur, W_TAG));
    info.next = next ? heap->base + next : nullptr;
    fn(info, user);
    if (!next) break;
    cur = next;
  }
}

bool mem_HeapSetOwner(MemHeap* heap, void* block, uint32_t owner) {
  if (owner >= MEM_FIRST_SERIAL || !mem_HeapOwns(heap, block)) return false;
  hdr_Set(heap->base, heap_HeaderOffset(heap, block), W_SERIAL, owner);
  return true;
}

uint32_t mem_HeapGetOwner(const MemHeap* heap, const void* block) {
  if (!mem_HeapOwns(heap, block)) return 0;
  return hdr_Get(heap->base, heap_HeaderOffset(heap, block), W_SERIAL);
}

void mem_HeapSetLinearFit(MemHeap* heap, bool on) { heap->linearFit = on; }

bool mem_HeapCheckIndex(const MemHeap* heap) {
  if (!heap->base) return true;
  const MemFitIndex& x = *heap->index;
  std::vector<const FitNode*> nodes;
  nodes.reserve(x.blocks);
  if (!fit_Collect(x, x.root, &nodes)) return false;
  uint32_t cur = 0;
  uint64_t used = 0;
  size_t i = 0;
  for (;; ++i) {
    uint32_t size = hdr_Get(heap->base, cur, W_SIZE);
    if (i >= nodes.size()) return false;
    const FitNode& n = *nodes[i];
    if (n.key != cur || n.from != cur + MEM_HEADER_SIZE + size || n.to != heap_GapEnd(heap, cur))
      return false;
    used += size;
    uint32_t next = hdr_Get(heap->base, cur, W_NEXT);
    if (!next) break;
    cur = next;
  }
  return i + 1 == nodes.size() && x.blocks == nodes.size() && x.used == used;
}

// ---------------------------------------------------------------- game heaps

namespace {

// The malloc build's record of one block.
struct MallocBlock {
  uint64_t size;
  uint32_t serial;
  uint32_t alignment;
  const char* tag;
};

struct GameHeap {
  MemHeap heap;
  bool ready;
  uint64_t capacity;  // malloc build: the heap's size, to refuse as a full heap would
  uint64_t charged;   // malloc build: bytes charged so far (size + header)
  uint32_t nextSerial;
  std::unordered_map<const void*, MallocBlock>* book;
};

const char* const kHeapNames[3] = {"Mem", "TempMem", "SysMem"};
const uint32_t kDefaultSizes[3] = {MEM_DEFAULT_MAIN_SIZE, MEM_DEFAULT_TEMP_SIZE,
                                   MEM_DEFAULT_SYS_SIZE};
GameHeap g_heaps[3];
uint32_t g_sizes[3];
int g_current = MEM_HEAP_MAIN;
VmmStats g_vmm;
bool g_linearFit = false;

int heap_Init(int id) {
  GameHeap& g = g_heaps[id];
  uint64_t size = g_sizes[id] ? g_sizes[id] : kDefaultSizes[id];
  g.ready = false;
  if (kMallocHeaps) {
    if (!g.book) g.book = new std::unordered_map<const void*, MallocBlock>();
    g.capacity = size;
    g.charged = 0;
    g.nextSerial = MEM_FIRST_SERIAL + 1;  // the base block has the first serial
    g.ready = true;
    return 0;
  }
  if (mem_HeapInit(&g.heap, kHeapNames[id], size) != 0) return -1;
  mem_HeapSetLinearFit(&g.heap, g_linearFit);
  g.ready = true;
  return 0;
}

void* malloc_Alloc(GameHeap& g, uint64_t size, uint32_t alignment, const char* tag,
                   uint32_t serial) {
  if (!align_Valid(&alignment) || size > 0xFFFFFFFFu) return nullptr;
  uint64_t charge = size + MEM_HEADER_SIZE + alignment;
  if (charge > g.capacity - g.charged) return nullptr;
  void* p = ::operator new(size ? static_cast<size_t>(size) : 1, std::align_val_t(alignment),
                           std::nothrow);
  if (!p) return nullptr;
  g.charged += charge;
  (*g.book)[p] = MallocBlock{size, serial, alignment, tag};
  return p;
}

int malloc_Free(GameHeap& g, void* block) {
  auto it = g.book->find(block);
  if (it == g.book->end()) return -1;
  g.charged -= it->second.size + MEM_HEADER_SIZE + it->second.alignment;
  ::operator delete(block, std::align_val_t(it->second.alignment));
  g.book->erase(it);
  return 0;
}

void* heap_Get(int id, uint64_t size, uint32_t alignment, const char* tag) {
  GameHeap& g = g_heaps[id];
  if (!g.ready) return nullptr;
  if (kMallocHeaps) {
    uint32_t serial = g.nextSerial;
    void* p = malloc_Alloc(g, size, alignment, tag, serial);
    if (p) g.nextSerial++;
    return p;
  }
  return mem_HeapAlloc(&g.heap, size, alignment, tag);
}

int heap_Free(int id, void* block) {
  GameHeap& g = g_heaps[id];
  if (!g.ready || !block) return -1;
  if (kMallocHeaps) return malloc_Free(g, block);
  return mem_HeapFree(&g.heap, block);
}

void heap_Stats(int id, uint32_t* blocks, uint32_t* used, uint32_t* gaps) {
  GameHeap& g = g_heaps[id];
  if (kMallocHeaps) {
    uint32_t n = 0, u = 0;
    if (g.ready) {
      n = 1 + static_cast<uint32_t>(g.book->size());
      for (const auto& kv : *g.book) u += static_cast<uint32_t>(kv.second.size);
    }
    if (blocks) *blocks = n;
    if (used) *used = u;
    if (gaps) *gaps = 0;
    return;
  }
  mem_HeapStats(&g.heap, blocks, used, gaps);
}

}  // namespace

void mem_SetHeapSizes(uint32_t mainSize, uint32_t tempSize, uint32_t sysSize) {
  g_sizes[MEM_HEAP_MAIN] = mainSize;
  g_sizes[MEM_HEAP_TEMP] = tempSize;
  g_sizes[MEM_HEAP_SYS] = sysSize;
}

int mem_Init() { return heap_Init(MEM_HEAP_MAIN); }
int mem_InitTempMem() { return heap_Init(MEM_HEAP_TEMP); }
int mem_InitSysMem() { return heap_Init(MEM_HEAP_SYS); }

void* mem_GetMemEx(uint64_t size, uint32_t alignment, uint32_t /*reserved*/, const char* tag) {
  return heap_Get(g_current, size, alignment, tag);
}

void* mem_GetMem(uint64_t size, uint32_t alignment, uint32_t reserved) {
  return mem_GetMemEx(size, alignment, reserved, nullptr);
}

void* mem_GetMemOwned(uint64_t size, uint32_t alignment, uint32_t reserved, const char* tag,
                      uint32_t owner) {
  void* p = mem_GetMemEx(size, alignment, reserved, tag);
  if (p) mem_SetOwner(p, owner);
  return p;
}

void mem_SetOwner(void* block, uint32_t owner) {
  if (!block || owner >= MEM_FIRST_SERIAL) return;
  for (GameHeap& g : g_heaps) {
    if (!g.ready) continue;
    if (kMallocHeaps) {
      auto it = g.book->find(block);
      if (it != g.book->end()) {
        it->second.serial = owner;
        return;
      }
    } else if (mem_HeapSetOwner(&g.heap, block, owner)) {
      return;
    }
  }
}

uint32_t mem_GetOwner(const void* block) {
  if (!block) return 0;
  for (GameHeap& g : g_heaps) {
    if (!g.ready) continue;
    if (kMallocHeaps) {
      auto it = g.book->find(block);
      if (it != g.book->end()) return it->second.serial;
    } else if (uint32_t w = mem_HeapGetOwner(&g.heap, block)) {
      return w;
    }
  }
  return 0;
}

int mem_FreeMem(void* block) { return heap_Free(g_current, block); }

void* mem_ReAlloc(void* block, uint64_t size, uint32_t alignment) {
  GameHeap& g = g_heaps[g_current];
  if (!g.ready) return nullptr;
  if (!kMallocHeaps) return mem_HeapReAlloc(&g.heap, block, size, alignment);
  if (!block) return heap_Get(g_current, size, alignment, nullptr);
  auto it = g.book->find(block);
  if (it == g.book->end()) return nullptr;
  MallocBlock old = it->second;
  void* p = malloc_Alloc(g, size, alignment, old.tag, old.serial);
  if (!p) return nullptr;
  std::memcpy(p, block, std::min<uint64_t>(old.size, size));
  malloc_Free(g, block);
  return p;
}

void mem_GetStats(uint32_t* blocks, uint32_t* used, uint32_t* gaps) {
  heap_Stats(g_current, blocks, used, gaps);
}

// TempMem and SysMem switch the current heap for one call and set it back
// to "Mem".
void* mem_GetTempMem(uint64_t size) {
  if (!g_heaps[MEM_HEAP_TEMP].ready) return nullptr;
  g_current = MEM_HEAP_TEMP;
  void* p = mem_GetMemEx(size, 32, 0, nullptr);
  g_current = MEM_HEAP_MAIN;
  return p;
}

int mem_FreeTempMem(void* block) {
  g_current = MEM_HEAP_TEMP;
  int r = mem_FreeMem(block);
  g_current = MEM_HEAP_MAIN;
  return r;
}

void mem_GetTempMemStats(uint32_t* blocks, uint32_t* used, uint32_t* gaps) {
  heap_Stats(MEM_HEAP_TEMP, blocks, used, gaps);
}

void* mem_GetSysMemEx(uint64_t size, const char* tag) {
  if (!g_heaps[MEM_HEAP_SYS].ready) return nullptr;
  g_current = MEM_HEAP_SYS;
  void* p = mem_GetMemEx(size, 32, 0, tag);
  g_current = MEM_HEAP_MAIN;
  return p;
}

void* mem_GetSysMem(uint64_t size) { return mem_GetSysMemEx(size, nullptr); }

int mem_FreeSysMem(void* block) {
  g_current = MEM_HEAP_SYS;
  int r = mem_FreeMem(block);
  g_current = MEM_HEAP_MAIN;
  return r;
}

void mem_GetSysMemStats(uint32_t* blocks, uint32_t* used, uint32_t* gaps) {
  heap_Stats(MEM_HEAP_SYS, blocks, used, gaps);
}

bool mem_HeapReady(MemHeapId id) { return id >= 0 && id < 3 && g_heaps[id].ready; }

void mem_WalkHeap(MemHeapId id, MemWalkFn fn, void* user) {
  if (!mem_HeapReady(id)) return;
  GameHeap& g = g_heaps[id];
  if (!kMallocHeaps) {
    mem_HeapWalk(&g.heap, fn, user);
    return;
  }
  std::vector<std::pair<const void*, MallocBlock>> blocks(g.book->begin(), g.book->end());
  std::sort(blocks.begin(), blocks.end(),
            [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
  MemBlockInfo base{nullptr, nullptr, 0, MEM_FIRST_SERIAL, "MemMgr Base", nullptr};
  fn(base, user);
  for (const auto& [p, b] : blocks) {
    MemBlockInfo info{nullptr, p, static_cast<uint32_t>(b.size), b.serial, b.tag, nullptr};
    fn(info, user);
  }
}

bool mem_UsesMalloc() { return kMallocHeaps; }

void mem_SetLinearFit(bool on) {
  g_linearFit = on;
  for (GameHeap& g : g_heaps) mem_HeapSetLinearFit(&g.heap, on);
}

void mem_ResetAll() {
  for (GameHeap& g : g_heaps) {
    mem_HeapRelease(&g.heap);
    if (g.book) {
      for (auto& kv : *g.book)
        ::operator delete(const_cast<void*>(kv.first), std::align_val_t(kv.second.alignment));
      delete g.book;
    }
    g = GameHeap{};
  }
  std::fill(std::begin(g_sizes), std::end(g_sizes), 0u);
  std::fill(std::begin(g_tags), std::end(g_tags), nullptr);
  g_current = MEM_HEAP_MAIN;
  g_vmm = VmmStats{};
  g_linearFit = false;
}

// ---------------------------------------------------------------- memory slots

int VMM_GETMEM(void** slot, uint64_t size, const char* tag) {
  void* p = mem_GetMemEx(size, 4, 0, tag);
  *slot = p;
  if (!p) return 0;
  std::memset(p, 0, static_cast<size_t>(size));
  g_vmm.allocations++;
  g_vmm.livePointers++;
  return 1;
}

int VMM_FREEMEM(void** slot) {
  if (!*slot) return 0;
  g_vmm.frees++;
  g_vmm.livePointers--;
  mem_FreeMem(*slot);
  *slot = nullptr;
  return 1;
}

void VMM_RESETSTATS() {
  g_vmm.allocations = 0;
  g_vmm.frees = 0;
}

VmmStats VMM_GETSTATS() { return g_vmm; }
