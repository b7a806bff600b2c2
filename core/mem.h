// The game's three heaps ("Mem", "TempMem", "SysMem") and the VMM_ memory
// slots on top of them.
//
// Each heap is one block taken from the C run-time heap at start-up. Its
// blocks form one singly linked list in address order, headed by a base
// block at the region's start; free space is simply the gaps between
// neighbours. Allocation is lowest-address first fit with a power-of-two
// alignment, freeing is an unlink. Every block has a 16-byte header right
// before its first byte: size, serial number (or owner id), tag and the next
// block, the last two as 32-bit values (a tag index and a region offset) so
// the header stays 16 bytes on 64-bit hosts.
//
// Alignments below 16 are raised to 16 (pointers and SSE data need it). The
// region itself starts on a 4096-byte boundary, so a layout (as offsets from
// the region base) depends only on the sequence of calls, for alignments up
// to 4096.
//
// Beside the headers each heap keeps an index of its gaps (on the C++ heap,
// outside the region): a balanced tree of the blocks in address order where
// every subtree knows, for each alignment from 16 to 4096, the largest block
// that fits in one of its gaps. The first fit is then found in logarithmic
// time instead of by a walk over every header, and lands exactly where the
// walk would put it. The walk is kept as a verification switch
// (mem_HeapSetLinearFit), and mem_HeapCheckIndex compares the two.
//
// Built with BR2_HEAP_MALLOC=1 the three global heaps hand every block to
// malloc instead, so AddressSanitizer sees each block on its own; the direct
// heap API (mem_Heap*) below is always the first-fit heap, so its layout can
// be tested in every build. Under AddressSanitizer the first-fit heap poisons
// its headers and gaps.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// Serial numbers start here; smaller values in header word 1 are owner ids.
constexpr uint32_t MEM_FIRST_SERIAL = 0x1000000u;
constexpr uint32_t MEM_MIN_ALIGN = 16;
constexpr uint32_t MEM_HEADER_SIZE = 16;

// Default sizes when none were set (or a size of 0 was set).
constexpr uint32_t MEM_DEFAULT_MAIN_SIZE = 0xF00000u;  // 15 MB
constexpr uint32_t MEM_DEFAULT_TEMP_SIZE = 0x100000u;  // 1 MB
constexpr uint32_t MEM_DEFAULT_SYS_SIZE = 0x100000u;   // 1 MB

// ---------------------------------------------------------------- direct heap

struct MemFitIndex;  // the gap index (core/mem.cpp)

// One first-fit heap over one region. Zero-initialise, then mem_HeapInit.
struct MemHeap {
  uint8_t* base;        // region start, NULL until initialised
  uint32_t size;        // region size in bytes
  uint32_t nextSerial;  // serial of the next block created
  const char* name;
  MemFitIndex* index;   // gap index, NULL until initialised
  bool linearFit;       // find fits, blocks and statistics by walking the headers
};

// Information about one block, for walks and diagnostics.
struct MemBlockInfo {
  const void* header;   // header address
  const void* data;     // first byte of the block
  uint32_t size;        // bytes requested
  uint32_t serial;      // serial number or owner id
  const char* tag;      // NULL when untagged
  const void* next;     // next block's header, NULL for the last
};
using MemWalkFn = void (*)(const MemBlockInfo& block, void* user);

// Takes a region of size bytes from the C run-time heap and writes the base
// block (tag "MemMgr Base"). 0, or -1 when there is no room (or size is below
// one header, or 4 GB or more). A heap that was initialised is released first.
int mem_HeapInit(MemHeap* heap, const char* name, uint64_t size);
// Returns the region to the C run-time heap; the heap is absent afterwards.
void mem_HeapRelease(MemHeap* heap);
// First fit: the lowest aligned address after a block whose header and data
// fit before the next block (or the region end). NULL when nothing fits, the
// alignment is not a power of two, or the heap is absent.
void* mem_HeapAlloc(MemHeap* heap, uint64_t size, uint32_t alignment, const char* tag);
// Unlinks a block. 0, or -1 for NULL, the base block or a pointer that is not
// a block of this heap (the heap is then unchanged).
int mem_HeapFree(MemHeap* heap, void* block);
// Moves a block to a new size (same tag, owner word kept). On failure the old
// block stays where it was with its data, and NULL is returned.
void* mem_HeapReAlloc(MemHeap* heap, void* block, uint64_t size, uint32_t alignment);
// True when block is the data pointer of a live block of the heap (base excluded).
bool mem_HeapOwns(const MemHeap* heap, const void* block);
// Counts every block (base included), sums their sizes, and sums the gaps
// between each block's data end and its successor's header. Any out may be NULL.
void mem_HeapStats(const MemHeap* heap, uint32_t* blocks, uint32_t* used, uint32_t* gaps);
// Calls fn for each block from the base block on, in address order.
void mem_HeapWalk(const MemHeap* heap, MemWalkFn fn, void* user);
// Stores an owner id (< MEM_FIRST_SERIAL) in a block's header; false when the
// block is not the heap's or the id is too large.
bool mem_HeapSetOwner(MemHeap* heap, void* block, uint32_t owner);
// Reads a block's header word 1 (serial or owner); 0 when not a block.
uint32_t mem_HeapGetOwner(const MemHeap* heap, const void* block);
// Verification switch: with on, fits, block lookups and statistics walk the
// headers from the base block (the gap index is still kept up to date, so
// the switch may be flipped at any time). Placement is the same either way.
void mem_HeapSetLinearFit(MemHeap* heap, bool on);
// True when the gap index agrees with the headers: the same blocks, gaps,
// counts and per-subtree fit sizes. True for an absent heap.
bool mem_HeapCheckIndex(const MemHeap* heap);

// ---------------------------------------------------------------- game heaps

enum MemHeapId : int { MEM_HEAP_MAIN = 0, MEM_HEAP_TEMP = 1, MEM_HEAP_SYS = 2 };

// The sizes the inits use (the shell copies them from SysConfig before
// mem_Init). A size of 0 gives the default of that heap.
void mem_SetHeapSizes(uint32_t mainSize, uint32_t tempSize, uint32_t sysSize);

// Initialise "Mem", "TempMem", "SysMem". 0, or -1 when there is no room.
int mem_Init();
int mem_InitTempMem();
int mem_InitSysMem();

// Blocks from the current heap (normally "Mem"). The third argument is unused.
void* mem_GetMemEx(uint64_t size, uint32_t alignment, uint32_t reserved, const char* tag);
void* mem_GetMem(uint64_t size, uint32_t alignment, uint32_t reserved);
void* mem_GetMemOwned(uint64_t size, uint32_t alignment, uint32_t reserved, const char* tag,
                      uint32_t owner);
// Owner ids of MEM_FIRST_SERIAL and above (such as 0xFFFFFFFF) and NULL do nothing.
void mem_SetOwner(void* block, uint32_t owner);
// Header word 1 of a block of any game heap: its serial or owner id; 0 when
// the pointer is not a block.
uint32_t mem_GetOwner(const void* block);
// 0, or -1 for NULL or a pointer that is not a block of the current heap.
int mem_FreeMem(void* block);
// A failed move keeps the old block and its data and returns NULL.
void* mem_ReAlloc(void* block, uint64_t size, uint32_t alignment);
void mem_GetStats(uint32_t* blocks, uint32_t* used, uint32_t* gaps);

// TempMem (32-byte aligned, untagged) and SysMem (32-byte aligned). NULL when
// the heap was never initialised or has no room.
void* mem_GetTempMem(uint64_t size);
int mem_FreeTempMem(void* block);
void mem_GetTempMemStats(uint32_t* blocks, uint32_t* used, uint32_t* gaps);
void* mem_GetSysMem(uint64_t size);
void* mem_GetSysMemEx(uint64_t size, const char* tag);
int mem_FreeSysMem(void* block);
void mem_GetSysMemStats(uint32_t* blocks, uint32_t* used, uint32_t* gaps);

// True once the heap's init has run.
bool mem_HeapReady(MemHeapId id);
// Walks one game heap (for the debug console's memory dump). In the malloc
// build the blocks are listed in allocation order and have no headers.
void mem_WalkHeap(MemHeapId id, MemWalkFn fn, void* user);
// True when built with BR2_HEAP_MALLOC (the game heaps use malloc).
bool mem_UsesMalloc();
// The linear-walk switch of mem_HeapSetLinearFit for the three game heaps,
// now and for later inits (off after mem_ResetAll).
void mem_SetLinearFit(bool on);

// Releases all three heaps and clears every counter, the sizes and the current
// heap: a fresh start for tests. Modules holding heap blocks (open archives,
// loaded tables) must drop them first.
void mem_ResetAll();

// ---------------------------------------------------------------- memory slots

struct VmmStats {
  uint32_t allocations;
  uint32_t frees;
  uint32_t livePointers;  // the "NumPtrs" of the menu debug lines
};

// Allocates size zero-filled bytes (16-byte aligned) from the current heap
// into *slot: 1, or 0 with *slot NULL when there is no room. A slot already
// holding a pointer is overwritten (callers free first).
int VMM_GETMEM(void** slot, uint64_t size, const char* tag);
// Frees the slot's block and clears it: 1, or 0 for an empty slot.
int VMM_FREEMEM(void** slot);
// Clears the allocation and free counters (the live-pointer count stays).
void VMM_RESETSTATS();
VmmStats VMM_GETSTATS();

template <class T>
int VMM_GETMEM(T** slot, uint64_t size, const char* tag) {
  void* p = *slot;
  int r = VMM_GETMEM(&p, size, tag);
  *slot = static_cast<T*>(p);
  return r;
}
template <class T>
int VMM_FREEMEM(T** slot) {
  void* p = *slot;
  int r = VMM_FREEMEM(&p);
  *slot = static_cast<T*>(p);
  return r;
}
