// Stand-in until the local player module lands with the smoothed eye height:
// the standing eye height, 0.7 unit.
#include "world/player.h"

__attribute__((weak)) int32_t player_EyeHeight() { return 0xb333; }
// The local player does not act yet.
__attribute__((weak)) void player_Tick() {}
// No gun is drawn yet.
__attribute__((weak)) void player_DrawGun() {}
