// What the session calls in the world and sound modules.
#pragma once
#include <cstdint>

#include "audio/sdef.h"
#include "world/msglog.h"
#include "world/player.h"
#include "world/round.h"

#include "world/evt.h"
