// Declarations of what the start-up calls in the world modules, which are
// being written now on their own branch. Each block takes the module's real header as
// soon as it is in the tree; until then it declares the few functions the
// start-up needs, and <folder>/standin_startup.cpp serves them with weak
// stand-ins. Temporary: replaced by the real includes once the modules land.
#pragma once
#include <cstdint>

struct StringTable;

// World: skeletal-animation cache, command table, item definitions, weapon
// tables.
#if __has_include("world/ksa.h")
#include "world/ksa.h"
#else
void ksa_InitCache();
#endif
#if __has_include("world/cmd.h")
#include "world/cmd.h"
#else
void cmd_SortTable();
#endif
#if __has_include("world/item.h")
#include "world/item.h"
#else
int item_LoadDefs(const char* fileName, uint32_t key);
void item_LoadNames(const StringTable* table);
#endif
#if __has_include("world/wpn.h")
#include "world/wpn.h"
#else
void wpn_InitNames();
#endif
