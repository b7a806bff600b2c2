// The host screen (built later): its map cycle.
#pragma once

// Selects the next mission of the host's map cycle.
void hm_NextCycleMission();
