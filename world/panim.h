// Animation tables (".anm", the PlayAnim tables): for one item, which
// skeleton sequence plays in each of the 256 animation slots, with speeds.
// A table is a keyed definition file; each line names a built-in slot entry
// ("Walking3_2HW 14 1.5 override").
//
// Main thread only.
#pragma once
#include <cstdint>

constexpr int PANIM_SLOTS = 256;
constexpr int PANIM_MAX_TABLES = 32;
constexpr int PANIM_NAME_SIZE = 17;  // the file name before the '.', 16 characters
constexpr int PANIM_BUILTIN_COUNT = 195;

// A built-in animation slot entry.
struct PanimBuiltin {
  char name[20];
  int32_t slot;
  int32_t direction;  // 0..7
  int32_t factor1, factor2;  // 16.16
  int32_t holdKind;
};

struct PanimSlot {
  uint32_t direction;  // 0..7 in the top three bits
  int32_t sequence;    // skeleton sequence number (checked when started)
  int32_t speed;       // 16.16, the file value divided by 30
  int32_t override;    // 1 for "override"
  int32_t speedFactor1, speedFactor2;  // 16.16
  int32_t holdKind;
};

struct PanimTable {
  char name[PANIM_NAME_SIZE];  // empty: free table
  PanimSlot slots[PANIM_SLOTS];
};

// Clears every table (ksa_InitCache and ksa_FreeCache call it).
void panim_Reset();
// A loaded table of that name (extension ignored, without regard to case),
// else panim_Load of the name with the extension "anm".
PanimTable* panim_Get(const char* name, uint32_t key);
// Reads the file into the next free table; null when 32 are loaded, the name
// is not a plain file name, the file is missing ("Unable to load %s") or the
// file image finds no heap room ("Out of Memory loading %s"). Lines whose
// first word is no built-in entry, or whose sequence number is missing or
// negative, write "PlayAnim.Def - Error on line %i" to the error log and are
// ignored.
PanimTable* panim_Load(const char* fileName, uint32_t key);
int32_t panim_LoadedCount();

// The built-in entries, in table order; null outside 0..194.
const PanimBuiltin* panim_Builtin(int32_t index);
// Index of the entry of that name (without regard to case), or -1.
int32_t panim_FindBuiltin(const char* name);
