// The weapon and round tables as design data, before the start-up
// conversions of wpn_InitNames.
//
// Player weapons by number: 0 none; 1, 2 knives; 4 silenced and 5 plain
// .45 pistols; 6/7 carbine automatic and single of the carbine with grenade
// launcher (23/24 the same carbine on its own; 8/9 the second carbine);
// 10 grenade launcher; 11 under-barrel shotgun with 51/52 its carbine;
// 12/13 squad automatic weapon (14 its mounted form, no player routine);
// 15 heavy sniper rifle; 20/21/22 sub-machine gun automatic, burst and
// single; 27 target designator; 28 light anti-tank rocket; 29 satchel
// charge with 30 its detonator; 32 bolt-action rifle; 33/34 impact
// fragmentation grenades, 49/50 delayed ones; 35/36 the opposing forces'
// rifles; 37/38 claymores; 39/40/41 underwater pistol and rifle; 43 body
// armour, 44 ghillie suit, 45 rebreather; 47 binoculars; 48 camera;
// 53..56 vehicle and mounted guns. 3, 16, 25, 26, 31, 42 and 46 are kept
// free (no routine, no rounds); 17..19 are the same empty rows, listed by
// the choice 14 that no gear screen offers. Every weapon a choice lists
// names that choice, and every weapon's choice lists it.
#include "world/wpn.h"

namespace {

#define R_NONE 0, 0, 0, 0, 0, 0, 0
#define R_KNIFE 448, 512, 64, 128, 192, 0, 0
#define R_PISTOL 448, 512, 128, 256, 320, 960, 192
#define R_LAUNCH 384, 576, 256, 448, 576, 1280, 256
#define R_SNIPER 768, 192, 320, 640, 960, 1600, 320
#define R_DESIG 576, 384, 192, 320, 448, 0, 0
#define R_THROW 384, 576, 128, 256, 320, 0, 0
#define R_RIFLE 512, 384, 192, 384, 512, 1088, 160
#define R_SMG 448, 448, 160, 320, 448, 1024, 128
#define R_SAW 576, 512, 320, 576, 768, 1408, 192
#define R_BOLT 640, 256, 320, 640, 896, 1472, 384
#define R_SHOT 448, 640, 224, 384, 512, 1344, 384
#define R_ROCKET 512, 576, 256, 448, 576, 0, 0
#define FREE(n) {n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, R_NONE}
#define PLACEHOLDER(n, choice) {n, 0, 0, 0, choice, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, R_NONE}

// index, gunItem, worldItem, class, choice, roundKind, gun x y z, gun yaw
// pitch roll, muzzle point, fire delay, scope power, flags, reticle arm gap,
// move spreads 1..3, recoil limit, recoil step
const PlayerWeapon kWeapons[WPN_WEAPONS] = {
    FREE(0),
    {1, 4005, 4004, 6, 2, 0, 41, -65, -148, 0, 0, 0, 0, 70, 0, 130, R_KNIFE},
    {2, 4007, 4006, 6, 3, 0, 41, -65, -148, 0, 0, 0, 0, 70, 0, 130, R_KNIFE},
    FREE(3),
    {4, 4086, 4085, 1, 5, 17, 141, -57, -54, 0, 0, 0, 0, 10, 0, 6, R_PISTOL},
    {5, 4003, 4002, 1, 6, 18, 141, -57, -54, 0, 0, 0, 0, 10, 0, 6, R_PISTOL},
    {6, 4059, 4058, 1, 9, 7, 72, -44, -75, 0, 0, 0, 0, 5, 2, 0x49, R_RIFLE},
    {7, 4059, 4058, 1, 9, 7, 72, -44, -75, 0, 0, 0, 0, 8, 2, 0x09, R_RIFLE},
    {8, 4061, 4060, 1, 7, 7, 70, -44, -72, 0, 0, 0, 0, 5, 2, 0x49, R_RIFLE},
    {9, 4061, 4060, 1, 7, 7, 70, -44, -72, 0, 0, 0, 0, 8, 2, 0x09, R_RIFLE},
    {10, 4057, 4056, 2, 9, 13, 72, -44, -75, 0, 0, 0, 1, 150, 4, 41, R_LAUNCH},
    {11, 4063, 4062, 1, 10, 19, 72, -44, -75, 0, 0, 0, 0, 60, 0, 0x28, R_SHOT},
    {12, 4023, 4022, 1, 11, 14, 80, -50, -70, 0, 0, 0, 0, 4, 0, 0x48, R_SAW},
    {13, 4023, 4022, 1, 11, 14, 80, -50, -70, 0, 0, 0, 0, 8, 0, 0x08, R_SAW},
    {14, 0, 4022, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, R_NONE},
    {15, 4028, 4027, 1, 12, 15, 45, -20, -42, 0, 0, 0, 0, 55, 10, 9, R_SNIPER},
    FREE(16), PLACEHOLDER(17, 14), PLACEHOLDER(18, 14), PLACEHOLDER(19, 14),
    {20, 4025, 4024, 1, 15, 4, 60, -40, -60, 0, 0, 0, 0, 4, 0, 0x48, R_SMG},
    {21, 4025, 4024, 1, 15, 4, 60, -40, -60, 0, 0, 0, 0, 12, 0, 0x08, R_SMG},
    {22, 4025, 4024, 1, 15, 4, 60, -40, -60, 0, 0, 0, 0, 7, 0, 0x08, R_SMG},
    {23, 4059, 4058, 1, 8, 7, 72, -44, -75, 0, 0, 0, 0, 5, 2, 0x49, R_RIFLE},
    {24, 4059, 4058, 1, 8, 7, 72, -44, -75, 0, 0, 0, 0, 8, 2, 0x09, R_RIFLE},
    FREE(25), FREE(26),
    {27, 4073, 4074, 10, 19, 0, 66, -45, -33, 0, 0, 0, 0, 180, 2, 1, R_DESIG},
    {28, 4030, 4029, 2, 20, 27, 50, -40, -30, 0, 0, 0, 0, 120, 0, 0x110, R_ROCKET},
    {29, 4020, 0, 9, 21, 2, 87, -67, -77, 0, 0, 0, 0, 90, 0, 256, R_NONE},
    {30, 4031, 0, 8, 21, 0, 87, -67, -77, 0, 0, 0, 0, 30, 0, 0x02, R_NONE},
    FREE(31),
    {32, 4012, 4011, 1, 23, 22, 50, -25, -45, 0, 0, 0, 0, 75, 8, 0x09, R_BOLT},
    {33, 4037, 4033, 11, 26, 12, 36, -57, -107, 0, 0, 0, 0, 90, 0, 258, R_THROW},
    {34, 4037, 4033, 11, 27, 12, 36, -57, -107, 0, 0, 0, 0, 90, 0, 258, R_THROW},
    {35, 4091, 4090, 1, 0, 23, 72, -44, -75, 0, 0, 0, 0, 6, 0, 0x48, R_RIFLE},
    {36, 4093, 4092, 1, 0, 25, 72, -44, -75, 0, 0, 0, 0, 6, 0, 0x48, R_RIFLE},
    {37, 4013, 4014, 7, 24, 10, 60, -50, -90, 0, 0, 0, 0, 90, 0, 258, R_THROW},
    {38, 4041, 4040, 7, 24, 10, 60, -50, -90, 0, 0, 0, 0, 90, 0, 258, R_THROW},
    {39, 4098, 4097, 1, 28, 28, 141, -57, -54, 0, 0, 0, 0, 20, 0, 6, R_PISTOL},
    {40, 4100, 4099, 1, 29, 29, 72, -44, -75, 0, 0, 0, 0, 8, 0, 0x48, R_SMG},
    {41, 4100, 4099, 1, 29, 29, 72, -44, -75, 0, 0, 0, 0, 12, 0, 0x08, R_SMG},
    FREE(42),
    {43, 0, 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, R_NONE},
    {44, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, R_NONE},
    {45, 0, 0, 0, 33, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, R_NONE},
    FREE(46),
    {47, 4101, 0, 12, 35, 0, 40, -30, -30, 0, 0, 0, 0, 30, 4, 0x201, R_NONE},
    {48, 4138, 4138, 13, 36, 38, 85, -43, -73, 0, 0, 0, 0, 6, 0, 256, R_NONE},
    {49, 4037, 4033, 11, 37, 33, 36, -57, -107, 0, 0, 0, 0, 90, 0, 258, R_THROW},
    {50, 4037, 4033, 11, 38, 12, 36, -57, -107, 0, 0, 0, 0, 90, 0, 258, R_THROW},
    {51, 4063, 4062, 1, 10, 7, 72, -44, -75, 0, 0, 0, 0, 5, 2, 0x49, R_RIFLE},
    {52, 4063, 4062, 1, 10, 7, 72, -44, -75, 0, 0, 0, 0, 8, 2, 0x09, R_RIFLE},
    {53, 0, 0, 1, 0, 34, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0x40, R_NONE},
    {54, 0, 0, 1, 0, 35, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0x40, R_NONE},
    {55, 0, 0, 1, 0, 36, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0x40, R_NONE},
    {56, 0, 0, 1, 0, 37, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0x40, R_NONE},
};

#define D_BULLET {{15980298, 2197}, {19975373, 2317}, {23970447, 2147}, {87891640, 1868}, {87891640, 50}}
#define D_NONE {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}
#define UNUSED(n) {n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, D_NONE, 0}

// index, magazines, magazine size, extra magazines, speed, round values A
// and B, life, tracer spacing, fire, bolt, reload and extra sounds, flags,
// drag pairs, mass (grains)
const RoundKind kRounds[WPN_ROUND_KINDS] = {
    UNUSED(0),
    UNUSED(1),
    {2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 121, 0, 0, 0, D_NONE, 0},  // satchel charges
    {3, 12, 30, 6, 295, 0, 10, 600, 5, 0, 0, 0, 0, 0x20000, D_BULLET, 95},
    {4, 6, 30, 3, 400, 0, 10, 300, 5, 98, 97, 96, 95, 0x20000, D_BULLET, 115},  // 9 mm
    {5, 6, 30, 3, 400, 0, 10, 300, 1, 94, 97, 96, 95, 0x20000, D_BULLET, 115},  // 9 mm burst, first
    {6, 6, 30, 3, 400, 0, 10, 300, 5, 0, 97, 96, 95, 0x20000, D_BULLET, 115},   // 9 mm burst, rest
    {7, 12, 30, 6, 915, 1, 30, 600, 1, 82, 84, 83, 85, 0x20000, D_BULLET, 62},  // 5.56 mm
    {8, 12, 30, 6, 915, 1, 30, 600, 1, 81, 84, 83, 85, 0x20000, D_BULLET, 62},  // 5.56 mm burst, first
    {9, 12, 30, 6, 915, 1, 30, 600, 5, 0, 84, 83, 85, 0x20000, D_BULLET, 62},   // 5.56 mm burst, rest
    {10, 2, 1, 1, 0, 0, 0, 0, 0, 0, 120, 0, 0, 0, D_NONE, 0},  // claymores
    UNUSED(11),
    {12, 6, 1, 3, 20, 0, 0, 444, 6, 123, 0, 0, 0, 0x100000, D_NONE, 6000},  // impact grenade
    {13, 12, 1, 6, 72, 0, 0, 600, 1, 80, 113, 0, 114, 0x50000, D_NONE, 3500},  // 40 mm grenade
    {14, 2, 200, 1, 915, 1, 30, 600, 4, 99, 102, 101, 100, 0x20000, D_BULLET, 62},  // belt
    {15, 4, 8, 2, 853, 1, 40, 600, 1, 90, 93, 92, 91, 0x40000, D_BULLET, 660},  // .50
    UNUSED(16),
    {17, 4, 10, 2, 260, 0, 10, 200, 1, 109, 112, 111, 110, 0x820000, D_BULLET, 230},  // .45 silenced
    {18, 4, 10, 2, 260, 0, 10, 200, 1, 86, 89, 88, 87, 0x20000, D_BULLET, 230},  // .45
    {19, 6, 6, 3, 365, 1, 5, 200, 1, 122, 0, 0, 0, 0x4040000, D_BULLET, 54},  // buckshot
    UNUSED(20),
    UNUSED(21),
    {22, 6, 5, 3, 777, 1, 30, 600, 1, 103, 106, 105, 104, 0x20000, D_BULLET, 168},  // 7.62 mm match
    {23, 8, 30, 4, 715, 1, 30, 600, 1, 107, 0, 0, 0, 0x20000, D_BULLET, 123},  // 7.62 mm short, first
    {24, 8, 30, 4, 715, 1, 30, 600, 5, 0, 0, 0, 0, 0x20000, D_BULLET, 123},
    {25, 8, 30, 4, 900, 1, 30, 600, 1, 108, 0, 0, 0, 0x20000, D_BULLET, 53},  // 5.45 mm, first
    {26, 8, 30, 4, 900, 1, 30, 600, 5, 0, 0, 0, 0, 0x20000, D_BULLET, 53},
    {27, 2, 1, 1, 72, 3, 1000, 600, 1, 115, 117, 0, 116, 0x420000, D_NONE, 15000},  // rocket
    {28, 4, 5, 2, 60, 0, 10, 120, 1, 0, 0, 0, 0, 0x20000, D_BULLET, 200},  // underwater dart
    {29, 4, 26, 2, 90, 0, 10, 160, 1, 0, 0, 0, 0, 0x20000, D_BULLET, 200},
    UNUSED(30),
    {31, 0, 0, 0, 0, 64, 1, 400, 0, 0, 0, 0, 0, 0x200000, D_BULLET, 150},  // fragment
    UNUSED(32),
    {33, 6, 1, 3, 20, 0, 0, 444, 6, 123, 0, 0, 0, 0x10000000, D_NONE, 6000},  // delayed grenade
    {34, 20, 100, 0, 890, 1, 40, 600, 1, 119, 0, 0, 0, 0x40000, D_BULLET, 660},  // mounted .50
    {35, 10, 32, 0, 72, 0, 0, 600, 1, 126, 0, 0, 0, 0x10000, D_NONE, 3500},  // automatic grenade
    {36, 10, 100, 0, 1000, 3, 100, 600, 1, 128, 0, 0, 0, 0x100000, D_NONE, 1500},  // 20 mm
    {37, 10, 200, 0, 840, 1, 30, 600, 4, 118, 0, 0, 0, 0x20000, D_BULLET, 150},  // mounted 7.62 mm
    {38, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, D_NONE, 0},  // cameras
};

#define Z_NONE {0}
#define Z_CARBINE {0, 6, 14, 23, 34, 48, 64, 85, 110, 139, 175}
#define Z_HEAVY {0, 5, 13, 21, 29, 37, 46, 55, 65, 75, 86, 97, 109, 122, 135, 149}
#define Z_BOLT {0, 7, 17, 28, 40, 53, 68, 85, 105, 127, 152}
#define CHOICE(n, w0, w1, w2, cat, zero) {n, "", "", {w0, w1, w2, 0}, cat, zero}

const WeaponChoice kChoices[WPN_CHOICES] = {
    CHOICE(0, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(1, 0, 0, 0, WPN_CAT_SECONDARY, Z_NONE),  // extra ammunition
    CHOICE(2, 1, 0, 0, WPN_CAT_KNIFE, Z_NONE),
    CHOICE(3, 2, 0, 0, WPN_CAT_KNIFE, Z_NONE),
    CHOICE(4, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(5, 4, 0, 0, WPN_CAT_SIDEARM, Z_NONE),
    CHOICE(6, 5, 0, 0, WPN_CAT_SIDEARM, Z_NONE),
    CHOICE(7, 8, 0, 9, WPN_CAT_PRIMARY, Z_CARBINE),
    CHOICE(8, 23, 0, 24, WPN_CAT_PRIMARY, Z_CARBINE),
    CHOICE(9, 6, 10, 7, WPN_CAT_PRIMARY, Z_CARBINE),
    CHOICE(10, 51, 11, 52, WPN_CAT_PRIMARY, Z_CARBINE),
    CHOICE(11, 12, 0, 13, WPN_CAT_PRIMARY, Z_NONE),
    CHOICE(12, 15, 0, 0, WPN_CAT_PRIMARY, Z_HEAVY),
    CHOICE(13, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(14, 17, 18, 19, WPN_CAT_NONE, Z_NONE),
    CHOICE(15, 20, 21, 22, WPN_CAT_PRIMARY, Z_NONE),
    CHOICE(16, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(17, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(18, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(19, 27, 0, 0, WPN_CAT_NONE, Z_NONE),  // designator, carried in slot 0
    CHOICE(20, 28, 0, 0, WPN_CAT_SECONDARY, Z_NONE),
    CHOICE(21, 29, 30, 0, WPN_CAT_SECONDARY, Z_NONE),
    CHOICE(22, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(23, 32, 0, 0, WPN_CAT_PRIMARY, Z_BOLT),
    CHOICE(24, 37, 38, 0, WPN_CAT_SECONDARY, Z_NONE),
    CHOICE(25, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(26, 33, 0, 0, WPN_CAT_GRENADE, Z_NONE),
    CHOICE(27, 34, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(28, 39, 0, 0, WPN_CAT_SIDEARM, Z_NONE),
    CHOICE(29, 40, 0, 41, WPN_CAT_PRIMARY, Z_NONE),
    CHOICE(30, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(31, 43, 0, 0, WPN_CAT_ACCESSORY, Z_NONE),
    CHOICE(32, 44, 0, 0, WPN_CAT_ACCESSORY, Z_NONE),
    CHOICE(33, 45, 0, 0, WPN_CAT_ACCESSORY, Z_NONE),
    CHOICE(34, 0, 0, 0, WPN_CAT_NONE, Z_NONE),
    CHOICE(35, 47, 0, 0, WPN_CAT_NONE, Z_NONE),  // binoculars, carried in slot 10
    CHOICE(36, 48, 0, 0, WPN_CAT_ACCESSORY, Z_NONE),
    CHOICE(37, 49, 0, 0, WPN_CAT_GRENADE, Z_NONE),
    CHOICE(38, 50, 0, 0, WPN_CAT_NONE, Z_NONE),
};

// Drag growth by speed (x in units per second, y the drag value); the last
// row's slope stays as given: no growth beyond the table.
constexpr int32_t kRangeY[WPN_RANGE_ROWS] = {
    352,  363,  397,  453,  532,  634,  758,  904,  1073, 1265, 1479, 1582, 1861, 2272, 2771,
    3314, 3858, 4357, 4768, 5047, 5150, 5946, 6276, 6529, 6743, 6931, 7101, 7257, 7402, 7539,
    7668, 7791, 7909, 8021, 8130, 8234, 8335, 8433, 8528, 8621, 8711, 8799, 8885, 8969};

struct RangeTable {
  RangeRow rows[WPN_RANGE_ROWS];
  constexpr RangeTable() : rows() {
    for (int i = 0; i < WPN_RANGE_ROWS; ++i) rows[i] = RangeRow{31 * i, kRangeY[i], 0};
  }
};
constexpr RangeTable kRange;

}  // namespace

const PlayerWeapon* wpn_BuiltinWeapons() { return kWeapons; }
const RoundKind* wpn_BuiltinRounds() { return kRounds; }
const WeaponChoice* wpn_BuiltinChoices() { return kChoices; }
const RangeRow* wpn_BuiltinRange() { return kRange.rows; }
