// Declarations of what the session calls in modules being written now on
// their own branches: rounds and blasts, the message logs, positional sound
// and the local player. Each block takes the module's real header as soon as
// it is in the tree; until then session/standin_world.cpp serves these with
// weak stand-ins.
#pragma once
#include <cstdint>

struct DCB;

#if __has_include("world/round.h")
#include "world/round.h"
#else
// Fires a round of a kind from a shooter at a place along heading and pitch.
void round_Fire(DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch,
                int32_t kind);
// Queues a blast of a kind at a place, credited to an object.
void round_QueueBlast(int32_t x, int32_t y, int32_t z, int32_t kind, DCB* credit);
#endif

#if __has_include("world/msglog.h")
#include "world/msglog.h"
#else
void msglog_AddChat(const char* text, uint32_t colour);
void msglog_AddSystem(const char* text, uint32_t colour);
#endif

void sdef_PlayAt(int32_t id, int32_t x, int32_t y, int32_t z);

#if __has_include("world/evt.h")
#include "world/evt.h"
#else
void evt_TickStaggered();  // one step of the staggered mission events
#endif

#if __has_include("world/player.h")
#include "world/player.h"
#else
void player_Tick();  // the local player's tick
#endif
