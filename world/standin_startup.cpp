// Stand-in until the command pipeline lands: the command table's start-up
// ordering, doing nothing. Compiled only while its module's header is
// missing, so it can never shadow the real function (a weak definition alone
// could: the linker takes the first archive member that defines a symbol).
#include "shell/standin_decls.h"

#if !__has_include("world/cmd.h")
__attribute__((weak)) void cmd_SortTable() {}
#endif
