// Stand-in until the map view lands: the map strip shows its own pixels.
#include "hud/mapv.h"

__attribute__((weak)) void mapv_Draw(DrawSurface*, int, int, int, int, int32_t, int, int) {}
