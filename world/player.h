// The local player: the soldier that the person at this machine controls.
#pragma once
#include <cstdint>

// The player's current eye height above its position, 16.16.
int32_t player_EyeHeight();
// The local player's tick (the client frame calls it).
void player_Tick();

struct DCB;

// Zoom view modes.
constexpr int32_t PLAYER_VIEW_ZOOM_A = 5;
constexpr int32_t PLAYER_VIEW_ZOOM_B = 104;
constexpr int32_t PLAYER_VIEW_ZOOM_C = 114;

// What the frame reads of the local player.
struct PlayerState {
  int32_t viewMode;
  uint32_t aimOffsetYaw, aimOffsetPitch;
  int32_t damageFlash;  // 0..255
  int32_t nightVision;
  int32_t weapon;       // current player weapon number
  // The reticle's recoil term: a fraction of the width (1/65536) and its time base.
  int32_t recoil;
  int32_t recoilBase;
};

// Enables the item types of the local player's loadout (mission start).
void player_EnableLoadout();
// Attaches the local player to its soldier (mission start).
void player_Attach();
// The local soldier, or null.
DCB* player_Soldier();
PlayerState* player_State();
// New aim offsets from an angle (a binary angle the caller draws).
void player_SetAimOffset(uint32_t angle);
int player_ScopeActive();
// Draws the gun in the player's hands into the current view.
void player_DrawGun();
