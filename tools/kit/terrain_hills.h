// The "hills" terrain: rolling hills around a lake with its water map, a
// cliff to the east, grass, dirt, sand and rock with cover detail, and a
// clouded sky over a blue gradient. Written beside the sample terrain.
#pragma once
#include <string>
#include <vector>

#include "tools/kit/terrain.h"

// Elevation of a map cell, in half-metre steps.
int kit_HillsElevation(int x, int y);
// The lake's water level in half-metre steps (20 m).
constexpr int KIT_HILLS_WATER_LEVEL = 40;

// Every file of the terrain, the definition first. Base name "hills"; with
// another name the definition is written under that name with that fog level
// and names the same maps (a fogged variant shares the hills' maps).
std::vector<KitTerrainFile> kit_HillsTerrainFiles(const std::string& name = "hills", int fogLevel = 0);
bool kit_WriteHillsTerrain(const std::string& folder, const std::string& name = "hills", int fogLevel = 0);
