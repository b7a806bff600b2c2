// String tables: the ".bin" files that hold every text the player sees.
//
// File layout (little-endian 32-bit words):
//   +0  (unused)   +4 offset of the group directory   +8 (unused)
//   +12 item count N
//   +16 N item records of 16 bytes; word 0 = offset of the item's text from
//       the text area, which starts right after the last record
//   directory: group count G, G records {offset of the group's item-name
//       list from directory + 4, item count}, then G zero-terminated group
//       names; each list is its count of zero-terminated item names.
// The items of all groups lie in the item table group after group.
//
// A table is the file loaded whole into one heap block. Offsets stay
// offsets: every access resolves them and checks them against the block, so
// a damaged file can give missing texts but never a read outside the block.
// Loading checks the counts and the directory and refuses a table whose
// structure does not fit; word 0 of the loaded block then holds the length up
// to and including its last zero byte (every text must start before it).
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct StringTable;  // a loaded table (the heap block of the file)
struct StrItem;      // an item record inside a loaded table

// Loads a table through the file module (its search order and error box).
// NULL when the file is missing, the heap has no room or the table is bad.
StringTable* strtbl_Load(const char* fileName);
// Same, and gives the block an owner id (ids of 0x1000000 and above, such as
// -1, leave the block's serial in place).
StringTable* strtbl_LoadEx(const char* fileName, int32_t ownerId);
// Checks a table image of size bytes in place and prepares it for lookups.
// 0, or -1 when its counts or directory do not fit the block.
int strtbl_Relocate(StringTable* table, uint64_t size);
// Returns the table's block to the current heap (mem_FreeMem does the same).
void strtbl_Free(StringTable* table);

uint32_t strtbl_ItemCount(const StringTable* table);
uint32_t strtbl_GroupCount(const StringTable* table);
// A group's name (NULL when it lies outside the block) and item count.
const char* strtbl_GroupName(const StringTable* table, uint32_t group);
uint32_t strtbl_GroupItemCount(const StringTable* table, uint32_t group);

// The record at index; NULL for a NULL table or an index of N or more.
const StrItem* strtbl_GetItem(const StringTable* table, uint32_t index);
// Searches one group's names (without regard to case) for itemName; the
// record at firstIndex + position of the first match, NULL for none or when
// that index is N or more.
const StrItem* strtbl_FindInGroup(const StringTable* table, uint32_t group, const char* itemName,
                                  uint32_t firstIndex);
// The first group of that name decides (without regard to case). NULL for a
// NULL table, no groups, or a missing group or item.
const StrItem* strtbl_Find(const StringTable* table, const char* groupName, const char* itemName);
// The text of a record; "" for NULL or a text outside the block.
const char* strtbl_ItemText(const StringTable* table, const StrItem* item);
// strtbl_Find then strtbl_ItemText: "" when anything is missing.
const char* strtbl_Text(const StringTable* table, const char* groupName, const char* itemName);
