// Stand-in until the mission events land: no staggered event step runs.
#include "session/standin_decls.h"

#if !__has_include("world/evt.h")
__attribute__((weak)) void evt_TickStaggered() {}
#endif
