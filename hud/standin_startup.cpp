// Stand-in until the commander's map lands; compiled only while its source
// is missing, so it can never shadow the real function.
#include "hud/cmap.h"

#if !__has_include("hud/cmap.cpp")
__attribute__((weak)) void cmap_Init() {}
#endif
