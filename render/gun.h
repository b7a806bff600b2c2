// The first-person gun: draws one sub-model of a gun item's model at the
// placement the local player gives (world position and angles), through the
// model renderer into the current view. The local player's drawing hook.
#pragma once
#include <cstdint>

void gun_Draw(int32_t itemIndex, int32_t subModel, int32_t frame, int32_t x, int32_t y, int32_t z, uint32_t yaw,
              uint32_t pitch, uint32_t roll);
