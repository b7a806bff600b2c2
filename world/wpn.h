// The built-in weapon and round tables: 57 player weapons, 39 round kinds,
// 39 weapon choices (what the gear screens offer), the weapons' display
// names and model indexes, and the 44-row range table the round flight
// reads by speed. The design data lives in world/wpn_tables.cpp.
//
// Main thread only.
#pragma once
#include <cstdint>

struct StringTable;

constexpr int WPN_WEAPONS = 57;
constexpr int WPN_ROUND_KINDS = 39;
constexpr int WPN_CHOICES = 39;
constexpr int WPN_RANGE_ROWS = 44;
constexpr int WPN_CHOICE_WEAPONS = 4;
constexpr int WPN_ZERO_STEPS = 16;
constexpr int WPN_DRAG_PAIRS = 5;
constexpr int WPN_TEXT_SIZE = 64;

// PlayerWeapon::weaponClass: the local player's weapon routine.
enum : int32_t {
  WPN_CLASS_NONE = 0,
  WPN_CLASS_MAGAZINE = 1,
  WPN_CLASS_LAUNCHER = 2,
  WPN_CLASS_MELEE = 6,
  WPN_CLASS_THROW = 7,
  WPN_CLASS_DETONATOR = 8,
  WPN_CLASS_PLACE = 9,
  WPN_CLASS_DESIGNATOR = 10,
  WPN_CLASS_GRENADE = 11,
  WPN_CLASS_VIEW = 12,
  WPN_CLASS_CAMERA = 13,
};

// PlayerWeapon::flags
enum : int32_t {
  WPN_F_SCOPE = 0x01,
  WPN_F_HOLD_1HW = 0x04,
  WPN_F_HOLD_2HW = 0x08,
  WPN_F_HOLD_SLW = 0x10,
  WPN_F_AUTOMATIC = 0x40,
  WPN_F_HIDE_WHEN_EMPTY = 0x100,
  WPN_F_HOLD_BIN = 0x200,
};

// WeaponChoice::category: the loadout positions that may take the choice.
enum : int32_t {
  WPN_CAT_NONE = 0,  // not offered
  WPN_CAT_KNIFE = 1,
  WPN_CAT_SIDEARM = 2,
  WPN_CAT_PRIMARY = 3,
  WPN_CAT_SECONDARY = 4,
  WPN_CAT_ACCESSORY = 5,  // second secondary position only
  WPN_CAT_GRENADE = 6,
};

struct PlayerWeapon {
  int32_t index;
  int32_t gunItem;    // item id of the first-person gun model, 0 for none
  int32_t worldItem;  // item id of the model in the world
  int32_t weaponClass;
  int32_t choice;     // WeaponChoice the weapon belongs to
  int32_t roundKind;  // RoundKind fired, whose ammunition counters it uses
  int32_t gunX, gunY, gunZ;
  int32_t gunYaw, gunPitch, gunRoll;
  int32_t muzzlePoint;
  int32_t fireDelay;  // ticks between shots
  int32_t scopePower;
  int32_t flags;      // WPN_F_*
  int32_t reticleArm, reticleGap;
  int32_t moveSpread1, moveSpread2, moveSpread3;
  int32_t recoilLimit, recoilStep;
};

struct DragPair {
  int32_t limit;   // speed limit; per second in the data, per tick (16.16) once converted
  int32_t factor;  // f in the data, 2^32 / f once converted (0 stays 0)
};

struct RoundKind {
  int32_t index;
  int32_t magazines;
  int32_t magazineSize;
  int32_t extraMagazines;
  int32_t speed;  // units per second
  int32_t roundValueA, roundValueB;
  int32_t life;
  int32_t tracerEvery;
  int32_t fireSound, boltSound, reloadSound, extraSound;
  int32_t flags;
  DragPair drag[WPN_DRAG_PAIRS];  // four bands, then the underwater pair
  int32_t mass;  // grains in the data, converted at start-up
};

struct WeaponChoice {
  int32_t index;
  char name[WPN_TEXT_SIZE];
  char longName[WPN_TEXT_SIZE];
  int32_t weapons[WPN_CHOICE_WEAPONS];  // player weapon numbers, 0 = none
  int32_t category;                     // WPN_CAT_*
  int32_t zeroElevations[WPN_ZERO_STEPS];
};

struct PlayerWeaponInfo {
  char name[WPN_TEXT_SIZE];
  char shortName[WPN_TEXT_SIZE];
  int32_t gunModel;    // item index of gunItem
  int32_t worldModel;  // item index of worldItem
  int32_t reserved;
};

struct RangeRow {
  int32_t x, y, slope;
};

// Restores every table to the built-in data (names empty, nothing converted).
void wpn_Reset();
// Start-up, after the item definitions: restores the built-in data, fills
// the names from the game string table (groups "Player Weapons",
// "WeaponNames2", "WeaponNames2L"; a missing text leaves the name empty),
// resolves the model item ids to item indexes, and converts the drag pairs,
// the masses and the range table to per-tick fixed point.
void wpn_InitNames(const StringTable* gameTable);

// Records by number; null outside the table.
PlayerWeapon* wpn_Weapon(int32_t n);
RoundKind* wpn_Round(int32_t kind);
WeaponChoice* wpn_Choice(int32_t choice);
PlayerWeaponInfo* wpn_Info(int32_t n);
RangeRow* wpn_Range(int32_t row);

// The conversions of wpn_InitNames, for one value.
int32_t wpn_ConvertMass(int32_t grains);
int32_t wpn_ConvertDragFactor(int32_t factor);

// The built-in rows (before conversion), for the tables' own checks.
const PlayerWeapon* wpn_BuiltinWeapons();
const RoundKind* wpn_BuiltinRounds();
const WeaponChoice* wpn_BuiltinChoices();
const RangeRow* wpn_BuiltinRange();
