// Mission events, triggers and actions.
#pragma once
#include <cstdint>

// Loads the mission's events and runs its start events (server side).
void evt_RunStart();
// Runs the mission's end events (server side).
void evt_RunEnd();
// One step of the staggered mission events (the server frame runs it).
void evt_TickStaggered();

// The mission's objective words: win bits and lose bits.
void evt_GetObjectiveBits(uint32_t* first, uint32_t* second);
