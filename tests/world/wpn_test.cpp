// Weapon, round and choice tables: the rows other parts of the game rely on,
// the agreement between the tables, and the start-up conversions.
#include <set>

#include "core/strtbl.h"
#include "tools/kit/deffile.h"
#include "tools/kit/strtbl.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

// Pins the weapon, round, choice and range tables in two states: as built in, and after
// wpn_InitNames has converted them and filled in names and models. The tables are shared state
// that stays converted, so the table tests begin with wpn_Reset to get raw numbers back. They
// check selected rows first, then follow the links from choice to weapon to round kind. The
// start-up tests run on the world fixture, because they also load item definitions and a string
// table.
TEST(WpnTables, FixedWeaponRows) {
  wpn_Reset();
  // index, gunItem, worldItem, class, choice, roundKind, gun x y z, muzzle,
  // fire delay, scope, flags, reticle arm, gap, move 1..3, recoil limit, step
  const std::vector<std::vector<int32_t>> rows = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 4005, 4004, 6, 2, 0, 41, -65, -148, 0, 70, 0, 130, 448, 512, 64, 128, 192, 0, 0},
      {4, 4086, 4085, 1, 5, 17, 141, -57, -54, 0, 10, 0, 6, 448, 512, 128, 256, 320, 960, 192},
      {10, 4057, 4056, 2, 9, 13, 72, -44, -75, 1, 150, 4, 41, 384, 576, 256, 448, 576, 1280, 256},
      {15, 4028, 4027, 1, 12, 15, 45, -20, -42, 0, 55, 10, 9, 768, 192, 320, 640, 960, 1600, 320},
      {27, 4073, 4074, 10, 19, 0, 66, -45, -33, 0, 180, 2, 1, 576, 384, 192, 320, 448, 0, 0},
      {29, 4020, 0, 9, 21, 2, 87, -67, -77, 0, 90, 0, 256, 0, 0, 0, 0, 0, 0, 0},
      {33, 4037, 4033, 11, 26, 12, 36, -57, -107, 0, 90, 0, 258, 384, 576, 128, 256, 320, 0, 0},
      {48, 4138, 4138, 13, 36, 38, 85, -43, -73, 0, 6, 0, 256, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    // The first column is the table index. The fields below must be gathered in the column order
    // of the rows, since the two vectors are compared whole.
    const PlayerWeapon* w = wpn_Weapon(r[0]);
    const std::vector<int32_t> got = {
        w->index,       w->gunItem,     w->worldItem,   w->weaponClass, w->choice,
        w->roundKind,   w->gunX,        w->gunY,        w->gunZ,        w->muzzlePoint,
        w->fireDelay,   w->scopePower,  w->flags,       w->reticleArm,  w->reticleGap,
        w->moveSpread1, w->moveSpread2, w->moveSpread3, w->recoilLimit, w->recoilStep};
    EXPECT_EQ(r, got) << "weapon " << r[0];
  }
  for (int n = 0; n < WPN_WEAPONS; ++n) {
    const PlayerWeapon* w = wpn_Weapon(n);
    EXPECT_EQ(n, w->index);
    // OR-ing the three angles gives 0 only if each of them is 0, so one check covers the whole
    // rotation.
    EXPECT_EQ(0, w->gunYaw | w->gunPitch | w->gunRoll) << n;
    EXPECT_EQ(n == 10 ? 1 : 0, w->muzzlePoint) << n;
  }
  // Weapon 56 is the last index used in these tests; one past it and a negative index both give
  // null instead of a row.
  EXPECT_EQ(nullptr, wpn_Weapon(57));
  EXPECT_EQ(nullptr, wpn_Weapon(-1));
}

TEST(WpnTables, FixedRoundRows) {
  wpn_Reset();
  // index, magazines, size, extra, speed, A, B, life, tracer, 4 sounds, flags
  const std::vector<std::vector<int32_t>> rows = {
      {3, 12, 30, 6, 295, 0, 10, 600, 5, 0, 0, 0, 0, 0x20000},
      {7, 12, 30, 6, 915, 1, 30, 600, 1, 82, 84, 83, 85, 0x20000},
      {13, 12, 1, 6, 72, 0, 0, 600, 1, 80, 113, 0, 114, 0x50000},
      {19, 6, 6, 3, 365, 1, 5, 200, 1, 122, 0, 0, 0, 0x4040000},
      {27, 2, 1, 1, 72, 3, 1000, 600, 1, 115, 117, 0, 116, 0x420000},
      {33, 6, 1, 3, 20, 0, 0, 444, 6, 123, 0, 0, 0, 0x10000000},
  };
  for (const auto& r : rows) {
    const RoundKind* k = wpn_Round(r[0]);
    const std::vector<int32_t> got = {k->index,     k->magazines,   k->magazineSize, k->extraMagazines,
                                      k->speed,     k->roundValueA, k->roundValueB,  k->life,
                                      k->tracerEvery, k->fireSound, k->boltSound,    k->reloadSound,
                                      k->extraSound, k->flags};
    EXPECT_EQ(r, got) << "round kind " << r[0];
  }
  // These are the raw built-in figures. The conversion test below starts from the same round kind
  // and expects 257746 for this first limit.
  const RoundKind* k3 = wpn_Round(3);
  EXPECT_EQ(15980298, k3->drag[0].limit);
  EXPECT_EQ(2197, k3->drag[0].factor);
  EXPECT_EQ(87891640, k3->drag[4].limit);
  EXPECT_EQ(50, k3->drag[4].factor);
  EXPECT_EQ(95, k3->mass);
  for (int i = 0; i < WPN_ROUND_KINDS; ++i) EXPECT_EQ(i, wpn_Round(i)->index);
  // Kind 38, used by weapon 48, is still valid, so 39 tests the first index past it.
  EXPECT_EQ(nullptr, wpn_Round(39));
}

TEST(WpnTables, FixedChoiceRows) {
  wpn_Reset();
  // A choice has three weapon slots, and unused ones hold 0. Order counts: choice 9 lists 6, 10,
  // 7, and later checks take the first slot as its main weapon.
  struct Row {
    int32_t choice, w0, w1, w2, category;
  } rows[] = {{0, 0, 0, 0, 0},   {1, 0, 0, 0, 4},    {2, 1, 0, 0, 1},   {5, 4, 0, 0, 2},
              {9, 6, 10, 7, 3},  {10, 51, 11, 52, 3}, {14, 17, 18, 19, 0}, {21, 29, 30, 0, 4},
              {26, 33, 0, 0, 6}, {31, 43, 0, 0, 5}};
  for (const Row& r : rows) {
    const WeaponChoice* c = wpn_Choice(r.choice);
    EXPECT_EQ(r.w0, c->weapons[0]) << r.choice;
    EXPECT_EQ(r.w1, c->weapons[1]) << r.choice;
    EXPECT_EQ(r.w2, c->weapons[2]) << r.choice;
    EXPECT_EQ(r.category, c->category) << r.choice;
  }
  // The trailing zeros are part of the expectation: the whole array of WPN_ZERO_STEPS entries is
  // compared, so a stray value after the last used step fails too.
  const std::vector<int32_t> carbine = {0, 6, 14, 23, 34, 48, 64, 85, 110, 139, 175, 0, 0, 0, 0, 0};
  const std::vector<int32_t> heavy = {0, 5, 13, 21, 29, 37, 46, 55, 65, 75, 86, 97, 109, 122, 135, 149};
  const std::vector<int32_t> bolt = {0, 7, 17, 28, 40, 53, 68, 85, 105, 127, 152, 0, 0, 0, 0, 0};
  for (int c = 0; c < WPN_CHOICES; ++c) {
    const WeaponChoice* w = wpn_Choice(c);
    const std::vector<int32_t> z(w->zeroElevations, w->zeroElevations + WPN_ZERO_STEPS);
    // Choices 7 to 10 share one elevation table; a choice not named in these branches must have
    // zeros throughout.
    if (c >= 7 && c <= 10)
      EXPECT_EQ(carbine, z) << c;
    else if (c == 12)
      EXPECT_EQ(heavy, z) << c;
    else if (c == 23)
      EXPECT_EQ(bolt, z) << c;
    else
      EXPECT_EQ(std::vector<int32_t>(WPN_ZERO_STEPS, 0), z) << c;
  }
}

// The rows agree with each other and with the rules that read them.
TEST(WpnTables, TablesAgreeWithEachOther) {
  wpn_Reset();
  for (int c = 0; c < WPN_CHOICES; ++c)
    for (int32_t w : wpn_Choice(c)->weapons) {
      // An assertion, not an expectation, because the value is used as an index just below and a
      // bad one would give a null row.
      ASSERT_TRUE(w >= 0 && w < WPN_WEAPONS) << c;
      // A weapon a choice lists belongs to that choice.
      if (w != 0) {
        // Weapon 0 is skipped because it fills empty slots in many choices and so cannot point
        // back to one. For the rest, choice 9 lists weapon 10, and weapon 10 must name choice 9.
        EXPECT_EQ(c, wpn_Weapon(w)->choice) << "choice " << c << " lists weapon " << w;
      }
    }
  // This is the reverse direction of the loop above. Together they catch a weapon moved to another
  // choice in one table but not in the other.
  for (int n = 1; n < WPN_WEAPONS; ++n) {
    const PlayerWeapon* w = wpn_Weapon(n);
    ASSERT_TRUE(w->roundKind >= 0 && w->roundKind < WPN_ROUND_KINDS) << n;
    ASSERT_TRUE(w->choice >= 0 && w->choice < WPN_CHOICES) << n;
    // A weapon with choice 0 is in no choice's list. The jump also passes over the scope check at
    // the end of the loop, so that rule is tested only for weapons that belong to a choice.
    if (w->choice == 0) continue;
    // A weapon's choice lists it.
    bool listed = false;
    for (int32_t x : wpn_Choice(w->choice)->weapons) listed = listed || x == n;
    EXPECT_TRUE(listed) << "weapon " << n << " in choice " << w->choice;
    // A scope power goes with the scope flag.
    EXPECT_EQ(w->scopePower != 0, (w->flags & WPN_F_SCOPE) != 0) << n;
  }
  // The round kinds the firing code sends count against each weapon's own
  // ammunition kind (5 and 6 as 4, 8 and 9 as 7).
  const std::vector<std::pair<int32_t, int32_t>> ammo = {
      {4, 17}, {6, 7}, {7, 7}, {8, 7}, {9, 7}, {23, 7}, {24, 7}, {10, 13}, {11, 19}, {12, 14}, {13, 14}, {15, 15},
      {20, 4}, {21, 4}, {22, 4}, {28, 27}, {32, 22}, {33, 12}, {35, 23}, {36, 25}, {39, 28},
      {40, 29}, {41, 29}, {49, 33}, {51, 7}, {52, 7}, {53, 34}, {54, 35}, {55, 36}, {56, 37},
      {29, 2}, {37, 10}, {38, 10}, {48, 38}};
  // Each pair is a weapon index and its expected round kind. Weapon 4 gives 17, as in the fixed
  // rows.
  for (const auto& a : ammo) EXPECT_EQ(a.second, wpn_Weapon(a.first)->roundKind) << a.first;
  // Only choices 26 and 37 are grenades; the fixed slots' choices are not offered.
  for (int c = 0; c < WPN_CHOICES; ++c)
    EXPECT_EQ(c == 26 || c == 37, wpn_Choice(c)->category == WPN_CAT_GRENADE) << c;
  EXPECT_EQ(27, wpn_Choice(19)->weapons[0]);   // slot 0 in single player
  EXPECT_EQ(1, wpn_Choice(2)->weapons[0]);     // slot 1
  EXPECT_EQ(30, wpn_Choice(21)->weapons[1]);   // slot 8: the detonator
  EXPECT_EQ(47, wpn_Choice(35)->weapons[0]);   // slot 10: binoculars
  // The gear screens' magazine figures are the first weapon's magazine size.
  const std::vector<std::pair<int32_t, int32_t>> magazines = {
      {5, 10}, {6, 10}, {9, 30}, {10, 30}, {11, 200}, {12, 8}, {15, 30},
      {20, 1}, {23, 5}, {28, 5}, {29, 26}};
  // Follows the whole chain: choice 9 has weapon 6 first, weapon 6 uses round kind 7, and kind 7
  // holds 30 rounds a magazine.
  for (const auto& m : magazines) {
    const int32_t w = wpn_Choice(m.first)->weapons[0];
    EXPECT_EQ(m.second, wpn_Round(wpn_Weapon(w)->roundKind)->magazineSize) << "choice " << m.first;
  }
  // Classes the local player's routines know; weapon 27 is the designator.
  const std::set<int32_t> classes = {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13};
  // Classes 3, 4 and 5 are absent from the set, so a weapon given one of them fails here.
  for (int n = 0; n < WPN_WEAPONS; ++n) EXPECT_TRUE(classes.count(wpn_Weapon(n)->weaponClass)) << n;
  EXPECT_EQ(WPN_CLASS_DESIGNATOR, wpn_Weapon(27)->weaponClass);
}

TEST(WpnTables, RangeTableRows) {
  wpn_Reset();
  EXPECT_EQ(0, wpn_Range(0)->x);
  EXPECT_EQ(352, wpn_Range(0)->y);
  EXPECT_EQ(1479, wpn_Range(10)->y);
  EXPECT_EQ(5150, wpn_Range(20)->y);
  EXPECT_EQ(1333, wpn_Range(43)->x);
  EXPECT_EQ(8969, wpn_Range(43)->y);
  // Rows are 31 apart in x, so row 43 is at 31 x 43 = 1333. The y values must rise strictly, with
  // no two rows equal.
  for (int i = 1; i < WPN_RANGE_ROWS; ++i) {
    EXPECT_EQ(31 * i, wpn_Range(i)->x);
    EXPECT_GT(wpn_Range(i)->y, wpn_Range(i - 1)->y) << i;
  }
  EXPECT_EQ(nullptr, wpn_Range(44));
}

// The fixture resets the weapon tables in SetUp, so these tests need no wpn_Reset of their own.
struct WpnInit : WorldTest {};

TEST_F(WpnInit, ConvertsToPerTickFixedPoint) {
  wpn_InitNames(nullptr);
  const RoundKind* k3 = wpn_Round(3);
  // Limits agree with a division by 62 that drops the fraction: 15980298 / 62 gives 257746.
  EXPECT_EQ(257746, k3->drag[0].limit);
  // Factors agree with 2^32 divided by the raw value: 4294967296 / 2197 gives 1954923, so a
  // smaller raw factor becomes a larger converted one.
  EXPECT_EQ(1954923, k3->drag[0].factor);
  EXPECT_EQ(1417607, k3->drag[4].limit);
  EXPECT_EQ(85899345, k3->drag[4].factor);
  EXPECT_EQ(158149, k3->mass);
  EXPECT_EQ(0, wpn_Round(13)->drag[0].factor);  // zero drag stays zero
  EXPECT_EQ(0, wpn_ConvertDragFactor(0));
  // 2^32 / 1 does not fit in 32 signed bits, so the result is held at the maximum. Zero, tested
  // above, has no quotient and stays zero.
  EXPECT_EQ(INT32_MAX, wpn_ConvertDragFactor(1));
  // The x values become 16.16 fixed point after the division by 62: 31 / 62 is 0.5, or 32768. The
  // y values stay whole numbers: 352 / 62 gives 5.
  EXPECT_EQ(32768, wpn_Range(1)->x);
  EXPECT_EQ(1409024, wpn_Range(43)->x);
  EXPECT_EQ(5, wpn_Range(0)->y);
  EXPECT_EQ(144, wpn_Range(43)->y);
  EXPECT_EQ(4, wpn_Range(10)->slope);  // (25 - 23) x 65536 / 32768
  // A slope is taken from the difference to the next row, which the last row does not have.
  EXPECT_EQ(wpn_BuiltinRange()[43].slope, wpn_Range(43)->slope);  // the last row keeps its slope
  // Converting again starts from the built-in data.
  wpn_InitNames(nullptr);
  // A second pass over already converted numbers would scale the mass twice and miss this value.
  EXPECT_EQ(158149, wpn_Round(3)->mass);
}

TEST_F(WpnInit, NamesAndModelIndexes) {
  std::string err;
  // The ids are the weapon rows' item numbers plus 100000: weapon 4 has gun item 4086 and world
  // item 4085. The gun is written before the world item, so their indexes are 1 and 2, after the
  // zero entry.
  ASSERT_TRUE(kit_DefFileWrite("items.def",
                               {"begin zero", "id 100000", "end", "begin gun", "id 104086", "end",
                                "begin world", "id 104085", "end"},
                               true, UTIL_DEF_KEY, &err));
  ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
  std::vector<uint8_t> image;
  // Only weapon 4 and choice 5 get texts. The number at the end of a key is the weapon index in
  // the first section and the choice index in the other two.
  ASSERT_TRUE(kit_StrtblBuild({{"Player Weapons", {{"STR_PWNAME04", ".45 Silenced"}, {"STR_SPWNAME04", ".45S"}}},
                               {"WeaponNames2", {{"STRWEAP2_05", "Silenced pistol"}}},
                               {"WeaponNames2L", {{"STRWEAP2L_05", "Silenced .45 pistol"}}}},
                              &image, &err))
      << err;
  writeBytes("br2game.bin", image);
  StringTable* t = strtbl_Load("br2game.bin");
  ASSERT_NE(nullptr, t);
  wpn_InitNames(t);
  EXPECT_STREQ(".45 Silenced", wpn_Info(4)->name);
  EXPECT_STREQ(".45S", wpn_Info(4)->shortName);
  EXPECT_EQ(1, wpn_Info(4)->gunModel);
  EXPECT_EQ(2, wpn_Info(4)->worldModel);
  // Weapon 15 has gun item 4028, which the file lacks. With three definitions loaded, the result
  // is 3, one past the last valid index, so it must not be used to index the definitions
  // unchecked.
  EXPECT_EQ(3, wpn_Info(15)->gunModel);  // not defined: the item count
  EXPECT_STREQ("Silenced pistol", wpn_Choice(5)->name);
  EXPECT_STREQ("Silenced .45 pistol", wpn_Choice(5)->longName);
  EXPECT_STREQ("", wpn_Info(5)->name);  // missing text: empty
  EXPECT_STREQ("", wpn_Choice(6)->longName);
  // Freed after the last name check, so the comparisons above run while the table is still loaded.
  strtbl_Free(t);
}

}  // namespace
}  // namespace worldtest
