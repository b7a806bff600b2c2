// The local player: the soldier that the person at this machine controls,
// its weapon slots and ammunition, the class routine of each weapon, the
// reload, the scope and its zero setting, the smoothed eye height, the
// navigation points and the selected team-mate, the first-person gun
// placement, and what the HUD reads of it.
//
// Everything the world sees changes in the tick (commands and player_Tick);
// the drawn gun placement, the muzzle-flash frame and the aim offsets are
// the frame's own and stay out of the world hash.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "world/dcb.h"

struct CombatShot;

constexpr int32_t PLAYER_SLOTS = 11;
constexpr int32_t PLAYER_ROUND_KINDS = 64;
constexpr int32_t PLAYER_NAV_POINTS = 32;
constexpr int32_t PLAYER_RELOAD_TICKS = 120;
constexpr int32_t PLAYER_EYE_STAND = 0xb333;  // 0.7
constexpr int32_t PLAYER_EYE_PRONE = 0x6666;  // 0.4
constexpr int32_t PLAYER_EYE_SWIM = 0x4ccc;   // 0.3
constexpr int32_t PLAYER_ITEM_WAYPOINT = 6089;
constexpr int32_t PLAYER_PHRASE_SETS = 22;
constexpr int32_t PLAYER_PHRASE_EVENTS = 12;

// Zoom view modes.
constexpr int32_t PLAYER_VIEW_ZOOM_A = 5;
constexpr int32_t PLAYER_VIEW_ZOOM_B = 104;
constexpr int32_t PLAYER_VIEW_ZOOM_C = 114;

struct PlayerState {
  ObjRef object;  // the local soldier
  int32_t slots[PLAYER_SLOTS];  // player weapon numbers
  int32_t currentSlot, returnSlot;
  int32_t chambered[PLAYER_ROUND_KINDS];
  int32_t magazine[PLAYER_ROUND_KINDS];
  int32_t spare[PLAYER_ROUND_KINDS];
  int32_t fireDelay, reloadTimer;
  int32_t kick, swayX, swayY;
  int32_t eyeHeight;  // 16.16
  int32_t scopeOn;
  int32_t zeroSetting[3];  // slots 3, 4, 5
  int32_t lastPrimary;     // the primary choice the zero settings belong to
  int32_t mapZoom, mapTerrain, mapElevation;
  int32_t mateView, objectView, nightVision;
  ObjRef selectedMate, target;
  ObjRef turret;
  int32_t turretPitch, turretTurn;
  int32_t damageFlash;  // 0..255
  int32_t voiceDelay, transmitting;
  int32_t navCount, navCurrent;
  ObjRef nav[PLAYER_NAV_POINTS];
  int32_t trigger;  // the trigger was pressed this tick
  int32_t viewMode;
  int32_t weapon;  // the current slot's player weapon
  // The frame's own (not hashed): aim offsets, the reticle's recoil term,
  // the drawn gun placement and the muzzle-flash frame.
  uint32_t aimOffsetYaw, aimOffsetPitch;
  int32_t recoil, recoilBase;
  int32_t gunX, gunY, gunZ;
  uint32_t gunYaw, gunPitch, gunRoll;
  int32_t muzzleFlash;
};

// What the HUD shows of the current weapon.
struct PlayerWeaponReadout {
  const char* name;
  int32_t weaponClass;
  int32_t spare, magazine, chambered, magazineSize;
  int32_t shown;  // 0: the readout is suppressed
};

// The player's current eye height above its position, 16.16.
int32_t player_EyeHeight();
// Once per client tick.
void player_Tick();

// Clears the record (tests and mission start).
void player_Reset();
// Enables the item types of the local player's loadout (mission start).
void player_EnableLoadout();
// Attaches the local player to its soldier (mission start).
void player_Attach();
// The local soldier, or null.
DCB* player_Soldier();
PlayerState* player_State();
// New aim offsets from an angle (a binary angle the frame draws from its own generator).
void player_SetAimOffset(uint32_t angle);

// Loadout choices (0..38, else none): sidearm, primary, two secondaries, grenade.
void player_SetLoadout(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
void player_ResetAmmo();
void player_RefillItems();
void player_SelectSlot(int32_t slot);
void player_CycleSlot(int32_t d);
void player_ToggleScope();
void player_StepZero(int32_t d);
int32_t player_ScopePower();
int player_ScopeActive();
void player_PullTrigger(int32_t command);
void player_Reload();
void player_ToggleBinoculars();
// The current weapon's record, null for none.
const struct PlayerWeapon* player_Weapon();
// Debug bit 0x100: firing uses up nothing.
void player_SetUnlimited(int on);
int player_Unlimited();

// Places the gun from tick state (position, angles) and gives the gun's
// muzzle point; the drawing keeps its own copy.
void player_GunPlacement(int32_t* x, int32_t* y, int32_t* z, uint32_t* yaw, uint32_t* pitch, uint32_t* roll);
void player_MuzzlePoint(Point3* out);
// Draws the gun in the player's hands into the current view (per frame,
// through the renderer hook).
void player_DrawGun();

PlayerWeaponReadout player_WeaponInfo();

DCB* player_AddWaypoint(int32_t x, int32_t y, const char* name, int32_t sender);
void player_SetNavigation(DCB* const* points, int32_t count);
void player_NextWaypoint(int32_t d);
void player_NextFlag(int32_t d);
void player_NearestBase();
void player_SetTarget(DCB* o);
void player_NextMate();
DCB* player_NavPoint();  // the current navigation point, null for none
void player_DamageFlash();

// Phrase sound table: entry set x 12 + event; 0 for none or out of range.
int32_t player_PhraseSound(int32_t set, int32_t event);
void obj_PlayPhraseSound(DCB* object, int32_t event);

// Eye height smoothing step (exposed for tests).
int32_t player_EyeStep(int32_t old, int32_t target);

// Services above the world the player reaches; every entry may be null.
struct PlayerHooks {
  void (*soundAt)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*soundDelayed)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*sound)(int32_t id);
  void (*placeObject)(int32_t itemId, int32_t x, int32_t y, int32_t z, uint32_t heading);
  void (*removePlaced)();
  void (*fireMissionRequest)();
  void (*chatLine)(const char* text, int32_t colour);
  void (*systemLine)(const char* text, int32_t colour);
  // Draws sub-model `sub` of the gun item's model at the placement, frame `frame`.
  void (*drawGunModel)(int32_t itemIndex, int32_t sub, int32_t frame, int32_t x, int32_t y, int32_t z,
                       uint32_t yaw, uint32_t pitch, uint32_t roll);
  // Voice transmission on and off.
  void (*transmit)(int on);
  // A player's name by slot (null for none).
  const char* (*playerName)(int32_t slot);
};
void player_SetHooks(const PlayerHooks* hooks);
const PlayerHooks& player_Hooks();
