// The sound listener's position as the world sees it: the sound module
// writes it (sdef_SetListener) and the rounds read it for their fly-by
// sounds, without reaching into the sound module.
//
// Main thread only.
#pragma once
#include <cstdint>

struct WorldListener {
  int32_t x, y, z;  // 16.16
};

void listener_Set(int32_t x, int32_t y, int32_t z);
const WorldListener& listener_Get();
// Back to the origin (tests and mission start).
void listener_Reset();
