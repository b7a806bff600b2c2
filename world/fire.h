// Weapon fire: every shot of a person, turret or gun turns the shooter's
// weapon into rounds (sent through the client's fire hooks when installed,
// world/netfire.h; else fired here), and
// the small services the damage path and the drawing of persons share: the
// death animation slot, the body model of two-variant soldiers and the
// parachute canopy model.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/combat.h"
#include "world/dcb.h"

// Death causes.
enum : int32_t { FIRE_CAUSE_BULLET = 1, FIRE_CAUSE_BLAST = 2, FIRE_CAUSE_FIRE = 3, FIRE_CAUSE_FALL = 4, FIRE_CAUSE_DROWN = 5 };

// Fires the shooter's weapon (`weapon`, 0..56; any other fires nothing).
void dcb_FireWeapon(DCB* dcb, const CombatShot* shot);
// Fires from the muzzle of the weapon in the person's hand.
void dcb_FireFromMuzzle(DCB* dcb);
// The animation slot of a death.
int32_t dcb_DeathAnim(const DCB* dcb, int32_t part, int32_t direction, int32_t cause);
ModelEntry* dcb_BodyModel(const DCB* dcb);
ModelEntry* dcb_CanopyModel(const DCB* dcb);

// MoveHooks::deathSlot: keeps the death slot of a cause in `speed`.
void fire_DeathSlotHook(DCB* person, int32_t cause);
