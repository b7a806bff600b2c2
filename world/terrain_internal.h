// The terrain state shared by the terrain's own source files.
#pragma once
#include "world/terrain.h"

extern TerrainState g_terrain;
