// Group actions and object lifetime.
#pragma once
#include <cstdint>

struct DCB;

// Counts the groups' members and sets their states (mission start).
void mission_InitGroups();
// The object along a ray from a point (16.16) with a heading and pitch,
// within a range and radius; null when none.
DCB* dcb_FindAlongRay(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, int32_t range,
                      int32_t radius);
