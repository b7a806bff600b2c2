// The world's copy of the sound listener's position.
#include "world/listener.h"

namespace {
WorldListener g_listener{0, 0, 0};
}  // namespace

void listener_Set(int32_t x, int32_t y, int32_t z) { g_listener = WorldListener{x, y, z}; }
const WorldListener& listener_Get() { return g_listener; }
void listener_Reset() { g_listener = WorldListener{0, 0, 0}; }
