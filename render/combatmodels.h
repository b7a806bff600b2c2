// The model side of combat: the posed parts of persons (at rest at the
// person's place and heading until the person pose lands), the posed boxes
// and flags of model parts, weapon muzzle points, and loading item models
// for the effects module. Integers only, nothing from a drawn frame.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/combat.h"
#include "world/effects.h"

// Installs the geometry (with the sight faces) and the model loader.
void combatmodels_Install();
const CombatGeometry* combatmodels_Geometry();
const EffectsLoader* combatmodels_Loader();
