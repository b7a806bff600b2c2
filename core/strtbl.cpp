/*
 * Looks up texts by group and item name directly in a loaded file block, without unpacking it. The
 * block has a 16-byte header, then 16-byte item records, then the text area; a directory elsewhere
 * in it holds the group count, one 8-byte record per group, and the names. strtbl_Relocate has to
 * succeed before any lookup, because it checks these ranges and stores the limit that str_At tests
 * against. The names, items and texts handed out point into the block, so they end with
 * strtbl_Free.
 */
#include "core/strtbl.h"

#include <cctype>
#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"

namespace {

const uint8_t* bytes(const StringTable* t) { return reinterpret_cast<const uint8_t*>(t); }

// Length up to and including the last zero byte (set by relocation).
uint64_t limit(const StringTable* t) { return rd_u32le(bytes(t) + 0); }
uint64_t dirOffset(const StringTable* t) { return rd_u32le(bytes(t) + 4); }
uint32_t count(const StringTable* t) { return rd_u32le(bytes(t) + 12); }
// The text area starts right after the item records: with 3 items, at 16 + 48 = 64.
uint64_t textArea(const StringTable* t) { return 16 + 16ull * count(t); }

// A string starting at off, or NULL when it does not start inside the part
// of the block that ends with a zero byte.
const char* str_At(const StringTable* t, uint64_t off) {
  // The byte before the limit is zero, so a string that starts below it also ends inside the
  // block. This is what lets the callers use strlen and equal_Blind freely.
  if (off >= limit(t)) return nullptr;
  return reinterpret_cast<const char*>(bytes(t) + off);
}

bool equal_Blind(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = std::tolower(static_cast<unsigned char>(*a));
    int y = std::tolower(static_cast<unsigned char>(*b));
    // Tested before the end check, so a string that is only the beginning of the other one is
    // unequal.
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

int strtbl_Relocate(StringTable* table, uint64_t size) {
  // The upper bound on size exists because the limit must fit the 32-bit word 0.
  if (!table || size < 16 || size > 0xFFFFFFFFu) return -1;
  auto* b = reinterpret_cast<uint8_t*>(table);
  uint64_t n = rd_u32le(b + 12);
  uint64_t dir = rd_u32le(b + 4);
  if (!bytes_InRange(16, 16 * n, size)) return -1;
  // The directory may not overlap the header (word 0 is rewritten below).
  if (dir < 16 || !bytes_InRange(dir, 4, size)) return -1;
  uint64_t g = rd_u32le(b + dir);
  if (!bytes_InRange(dir + 4, 8 * g, size)) return -1;
  const void* last = nullptr;
  // Finds the last zero byte from the back. If it is at 97 in a block of 100, the limit is 98;
  // with no zero byte the limit is 0 and str_At refuses every offset.
  for (uint64_t i = size; i-- > 0;)
    if (b[i] == 0) {
      last = b + i;
      break;
    }
  uint64_t lim = last ? static_cast<uint64_t>(static_cast<const uint8_t*>(last) - b) + 1 : 0;
  wr_u32le(b + 0, static_cast<uint32_t>(lim));
  return 0;
}

StringTable* strtbl_LoadEx(const char* fileName, int32_t ownerId) {
  void* block = file_LoadFileEx(fileName);
  if (!block) return nullptr;
  uint64_t size = file_LoadedSize();
  mem_SetOwner(block, static_cast<uint32_t>(ownerId));
  auto* t = static_cast<StringTable*>(block);
  // A block that fails the checks is freed here, so the caller sees the same NULL as for a failed
  // load.
  if (strtbl_Relocate(t, size) != 0) {
    mem_FreeMem(block);
    return nullptr;
  }
  return t;
}

StringTable* strtbl_Load(const char* fileName) { return strtbl_LoadEx(fileName, -1); }

void strtbl_Free(StringTable* table) {
  if (table) mem_FreeMem(table);
}

uint32_t strtbl_ItemCount(const StringTable* t) { return t ? count(t) : 0; }

uint32_t strtbl_GroupCount(const StringTable* t) {
  return t ? rd_u32le(bytes(t) + dirOffset(t)) : 0;
}

uint32_t strtbl_GroupItemCount(const StringTable* t, uint32_t group) {
  // Also covers a NULL table, whose group count is 0.
  if (group >= strtbl_GroupCount(t)) return 0;
  return rd_u32le(bytes(t) + dirOffset(t) + 4 + 8ull * group + 4);
}

const char* strtbl_GroupName(const StringTable* t, uint32_t group) {
  uint32_t g = strtbl_GroupCount(t);
  if (group >= g) return nullptr;
  // The group names lie packed behind the records with no index, so reaching one means stepping
  // over all those before it.
  uint64_t off = dirOffset(t) + 4 + 8ull * g;
  for (uint32_t i = 0;; ++i) {
    const char* name = str_At(t, off);
    if (!name) return nullptr;
    if (i == group) return name;
    off += std::strlen(name) + 1;
  }
}

const StrItem* strtbl_GetItem(const StringTable* t, uint32_t index) {
  if (!t || index >= count(t)) return nullptr;
  return reinterpret_cast<const StrItem*>(bytes(t) + 16 + 16ull * index);
}

// firstIndex must be the number of items in all earlier groups, since names are listed per group
// but items are numbered through the whole table. With firstIndex 5, a match on the third name (k
// = 2) is item 7.
const StrItem* strtbl_FindInGroup(const StringTable* t, uint32_t group, const char* itemName,
                                  uint32_t firstIndex) {
  if (!t || !itemName || group >= strtbl_GroupCount(t)) return nullptr;
  const uint8_t* rec = bytes(t) + dirOffset(t) + 4 + 8ull * group;
  // The name list's offset counts from just after the group count, not from the start of the
  // directory.
  uint64_t off = dirOffset(t) + 4 + rd_u32le(rec);
  uint32_t items = rd_u32le(rec + 4);
  for (uint64_t k = 0; k < items; ++k) {
    const char* name = str_At(t, off);
    if (!name) return nullptr;  // the list runs out of the block
    if (equal_Blind(name, itemName)) {
      uint64_t index = firstIndex + k;
      return index < count(t) ? strtbl_GetItem(t, static_cast<uint32_t>(index)) : nullptr;
    }
    off += std::strlen(name) + 1;
  }
  return nullptr;
}

// Adds up the item counts of the groups it passes: after groups of 4 and 3 items, the next starts
// at item 7. The first group with a matching name decides, so a later one of the same name is not
// searched.
const StrItem* strtbl_Find(const StringTable* t, const char* groupName, const char* itemName) {
  if (!t || !groupName || !itemName) return nullptr;
  uint32_t g = strtbl_GroupCount(t);
  uint64_t first = 0;
  uint64_t off = dirOffset(t) + 4 + 8ull * g;
  for (uint32_t i = 0; i < g; ++i) {
    const char* name = str_At(t, off);
    if (!name) return nullptr;
    if (equal_Blind(name, groupName)) {
      if (first >= count(t)) return nullptr;
      return strtbl_FindInGroup(t, i, itemName, static_cast<uint32_t>(first));
    }
    first += strtbl_GroupItemCount(t, i);
    off += std::strlen(name) + 1;
  }
  return nullptr;
}

const char* strtbl_ItemText(const StringTable* t, const StrItem* item) {
  if (!t || !item) return "";
  auto p = reinterpret_cast<const uint8_t*>(item);
  const uint8_t* first = bytes(t) + 16;
  // Accepts only a pointer to the start of a record in this table; an item from another table
  // gives an empty text.
  if (p < first || p >= first + 16ull * count(t) || (p - first) % 16) return "";
  const char* s = str_At(t, textArea(t) + rd_u32le(p));
  return s ? s : "";
}

// A missing group or item comes back from strtbl_Find as NULL and leaves here as an empty text, so
// the result is never NULL.
const char* strtbl_Text(const StringTable* t, const char* groupName, const char* itemName) {
  return strtbl_ItemText(t, strtbl_Find(t, groupName, itemName));
}
