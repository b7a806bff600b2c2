// What the session calls in the world and sound modules. The mission events
// are still being written: session/standin_world.cpp answers evt_TickStaggered
// until world/evt.h lands.
#pragma once
#include <cstdint>

#include "audio/sdef.h"
#include "world/msglog.h"
#include "world/player.h"
#include "world/round.h"

#if __has_include("world/evt.h")
#include "world/evt.h"
#else
void evt_TickStaggered();  // one step of the staggered mission events
#endif
