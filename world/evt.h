// Mission events, triggers and actions.
#pragma once

// Loads the mission's events and runs its start events (server side).
void evt_RunStart();
// Runs the mission's end events (server side).
void evt_RunEnd();
// One step of the staggered mission events (the server frame runs it).
void evt_TickStaggered();
