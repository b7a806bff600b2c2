// Rounds in flight.
#pragma once

// Empties the round ring (mission start).
void round_InitAll();
