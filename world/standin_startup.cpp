// Stand-in until the world modules (animation cache, command table, item
// definitions and their binding, weapon tables) land: no items are defined.
// Each one is compiled only while its module's header is missing, so it can
// never shadow the real function (a weak definition alone could: the linker
// takes the first archive member that defines a symbol).
#include <cstdint>

#include "shell/standin_decls.h"

#if !__has_include("world/ksa.h")
__attribute__((weak)) void ksa_InitCache() {}
#endif
#if !__has_include("world/cmd.h")
__attribute__((weak)) void cmd_SortTable() {}
#endif
#if !__has_include("world/item.h")
__attribute__((weak)) int item_LoadDefs(const char*, uint32_t) { return 1; }
__attribute__((weak)) void item_LoadNames(const StringTable*) {}
#endif
#if !__has_include("world/wpn.h")
__attribute__((weak)) void wpn_InitNames(const StringTable*) {}
#endif
#if !__has_include("world/obj.h")
__attribute__((weak)) void obj_BindItems() {}
#endif
