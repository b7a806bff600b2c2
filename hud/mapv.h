// The map view.
#pragma once

void mapv_ClearItems();
void mapv_BuildColourRamp();
