// Stand-in until the world modules (animation cache, command table, item
// definitions and their binding, weapon tables) land: no items are defined. Weak, so the real
// definitions replace them.
#include <cstdint>

#include "shell/standin_decls.h"

__attribute__((weak)) void ksa_InitCache() {}
__attribute__((weak)) void cmd_SortTable() {}
__attribute__((weak)) int item_LoadDefs(const char*, uint32_t) { return 1; }
__attribute__((weak)) void item_LoadNames(const StringTable*) {}
__attribute__((weak)) void wpn_InitNames(const StringTable*) {}
__attribute__((weak)) void obj_BindItems() {}
