// Effects, explosions and debris: the item types a mission needs and the
// danger zones.
#pragma once

#include <cstdint>

struct ItemDef;

// Makes an item type's model, husk, skeleton and animation table available.
void dcb_EnableItemType(ItemDef* def);
// The fixed effect items every mission uses.
void dcb_EnableEffectItems();
void dcb_ClearDangerZones();
// An effect of a kind at a place.
void dcb_SpawnEffect(int32_t kind, int32_t x, int32_t y, int32_t z);
