// Model class hooks: the fixed matrices built at start-up.
#pragma once

void mdl_InitWeaponMatrix();  // the held-weapon matrix
void mdl_InitFlagMatrix();    // the carried-flag matrix
