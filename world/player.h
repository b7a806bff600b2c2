// The local player: the soldier that the person at this machine controls.
#pragma once
#include <cstdint>

// The player's current eye height above its position, 16.16.
int32_t player_EyeHeight();
// The local player's tick (the client frame calls it).
void player_Tick();
