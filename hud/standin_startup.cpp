// Stand-in until the commander's map lands. Weak, so the real definition
// replaces it.
#include "hud/cmap.h"

__attribute__((weak)) void cmap_Init() {}
