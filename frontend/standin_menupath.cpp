// Stand-in until the host screen lands: a replaying host keeps its mission.
#include "frontend/hm.h"

__attribute__((weak)) void hm_NextCycleMission() {}
