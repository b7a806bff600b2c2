// The sample mission as the game reads it: its table of numbers, its texts,
// the wait picture and the loading texts.
#include "tools/kit/sample_mission.h"

#include <gtest/gtest.h>

#include "core/file.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "gfx2d/tex.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/sample.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/group.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/obj.h"
#include "world/wpn.h"

namespace km = kit_mission;

namespace {

// Writes the whole sample set into a temporary folder and reads it back through the game's
// loaders. The fixture prepares heaps, files, archives, world tables and item definitions in that
// order, and takes them down with the heaps reset after the loaders have given back their data.
// One test then loads the mission and compares the world's records with the kit's table; the other
// needs no mission and looks up the wait picture and texts in the archive.
class SampleMissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(16u << 20, 4u << 20, 1u << 20));
    ASSERT_TRUE(tmp_.ok());
    // The archives are opened by bare names below, so the temporary folder must be the working
    // directory by then.
    tmp_.enter();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
    ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
    ksa_InitCache();
    dcb_ResetWorld();
    obj_Reset();
    ASSERT_EQ(item_LoadDefs("items.def", UTIL_DEF_KEY), 1);
  }
  void TearDown() override {
    // World records point at item definitions through def, so the world is cleared before the
    // definitions are freed.
    mission_ClearWorld();
    item_FreeDefs();
    ksa_FreeCache();
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  // Counts the markers of one item id. A negative number accepts them all; otherwise it must equal
  // the value held in the record's speed field. An itemIndex of 0 marks a free slot and is tested
  // first, so def is followed only for slots in use.
  int countMarkers(int32_t id, int8_t number) {
    int n = 0;
    for (int32_t s = 0; s < dcb_Count(DCB_MARKERS); s++) {
      const DCB* d = dcb_At(DCB_MARKERS, s);
      if (d->itemIndex && d->def->id == id && (number < 0 || d->speed == number)) n++;
    }
    return n;
  }
  TestDir tmp_{"br2_samplemission_"};
};

TEST_F(SampleMissionTest, TheWorldHoldsWhatTheTableNames) {
  StringTable* texts = strtbl_Load(km::TEXTS);
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(mission_LoadWorld(km::FILE, texts, 0), 1);
  const MissionHeader* h = mission_Header();
  EXPECT_STREQ(h->dialogue, km::DIALOGUE);
  EXPECT_EQ(h->flags & MISSION_F_WEATHER, MISSION_F_WEATHER);
  EXPECT_EQ(h->weather, km::WEATHER);
  EXPECT_EQ(h->windDirection, 90);
  EXPECT_EQ(h->windSpeed, 20);
  EXPECT_EQ(h->fireMissions, 2);
  EXPECT_EQ(h->worldVariant, 0);
  EXPECT_EQ(h->flags & MISSION_F_NIGHT, 0u);
  // The spawn point, and the two areas as pairs of corners.
  EXPECT_EQ(countMarkers(km::SPAWN_MARKER, -1), 1);
  EXPECT_EQ(countMarkers(km::AREA_MARKER, km::DEPOT_AREA), 2);
  EXPECT_EQ(countMarkers(km::AREA_MARKER, km::EXTRACTION_AREA), 2);
  // The squad mate first, named from the table; then the enemies.
  const DCB* mate = dcb_At(DCB_ORGANICS, 0);
  EXPECT_EQ(mate->team, km::PLAYER_TEAM);
  EXPECT_STREQ(mate->name, "Corporal Hale");
  int enemies = 0;
  // Slot 0 is the mate, so the scan starts at 1; from there on each person must be an enemy with
  // an AI record.
  for (int32_t s = 1; s < dcb_Count(DCB_ORGANICS); s++) {
    const DCB* d = dcb_At(DCB_ORGANICS, s);
    ASSERT_NE(d->brain, nullptr);
    EXPECT_EQ(d->team, km::ENEMY_TEAM);
    EXPECT_GE(d->group, km::LOOP_PATROL_GROUP);
    EXPECT_EQ(d->brain->weapon, km::ENEMY_WEAPON);
    // The gun's world model is in the sample: its muzzle is where the
    // soldier's rounds start.
    const int32_t weapon = group_AiWeapon(d->brain->weapon);
    ASSERT_GT(weapon, 0);
    const PlayerWeapon* w = &wpn_BuiltinWeapons()[weapon];
    const ItemDef* gun = item_Get(item_FindById(w->worldItem));
    ASSERT_NE(gun, nullptr) << w->worldItem;
    // Compares the id once more, so that a look-up landing on some other item does not pass for
    // the gun.
    EXPECT_EQ(gun->id, w->worldItem);
    EXPECT_EQ(file_Exists(gun->graphic), 1) << gun->graphic;
    enemies++;
  }
  // The lower bound also stops the loop from passing with no enemy in the world.
  EXPECT_GE(enemies, 5);
  // The mate's path keeps clear of the extraction zone.
  const MissionPath* mp = mission_Path(km::MATE_PATH);
  for (int32_t i = 0; i < mp->count; i++) {
    const DCB* w = dcb_At(DCB_MARKERS, mp->points[i]);
    // World positions are fixed point with 16 fraction bits and the table holds whole units, hence
    // the shifts: 3 in the table is 0x30000 here. Points on the zone's edge count as inside.
    const bool inside = w->x >= (km::EXTRACTION_X0 << 16) && w->x <= (km::EXTRACTION_X1 << 16) &&
                        w->y >= (km::EXTRACTION_Y0 << 16) && w->y <= (km::EXTRACTION_Y1 << 16);
    EXPECT_FALSE(inside) << i;
  }
  // The one-way patrol ends in the depot.
  const MissionPath* one = mission_Path(km::ONE_WAY_PATH);
  // A path without points would make the index count - 1 below negative, so the test stops here.
  ASSERT_GT(one->count, 0);
  EXPECT_EQ(one->flags & MISSION_PATH_ONE_WAY, MISSION_PATH_ONE_WAY);
  const DCB* last = dcb_At(DCB_MARKERS, one->points[one->count - 1]);
  EXPECT_GE(last->x, km::DEPOT_X0 << 16);
  EXPECT_LE(last->x, km::DEPOT_X1 << 16);
  EXPECT_GE(last->y, km::DEPOT_Y0 << 16);
  EXPECT_LE(last->y, km::DEPOT_Y1 << 16);
  // Two named navigation points of team 1.
  EXPECT_STREQ(dcb_At(DCB_MARKERS, 0)->name, "Depot road");
  EXPECT_STREQ(dcb_At(DCB_MARKERS, 1)->name, "Mast");
  EXPECT_EQ(dcb_At(DCB_MARKERS, 1)->team, km::PLAYER_TEAM);
  int32_t events = 0, triggers = 0, actions = 0;
  mission_EventCounts(&events, &triggers, &actions);
  EXPECT_EQ(events, 4);
  EXPECT_EQ(strtbl_Text(texts, "Triggered Text", "ID001")[0] != 0, true);
  // Freed after the last look-up, since the text checked just above is read from this table.
  strtbl_Free(texts);
  // The menus' copy is the same mission.
  EXPECT_EQ(file_Exists(km::MENU_FILE), 1);
}

TEST_F(SampleMissionTest, WaitPictureAndLoopTextsAreInTheArchive) {
  TexImage8 image;
  tex_ClearPcx(&image);
  ASSERT_EQ(tex_LoadPcx(&image, km::WAIT_PICTURE), 0);
  EXPECT_EQ(image.width, km::WAIT_W);
  EXPECT_EQ(image.height, km::WAIT_H);
  tex_FreePcx(&image);
  StringTable* game = strtbl_Load("br2game.bin");
  ASSERT_NE(game, nullptr);
  // The ids run from STRLTEXT1 to STRLTEXT9, and each text must exist and hold at least one
  // character.
  for (int i = 1; i <= 9; i++) {
    const std::string id = "STRLTEXT" + std::to_string(i);
    const char* t = strtbl_Text(game, "Loading Text", id.c_str());
    ASSERT_NE(t, nullptr) << id;
    EXPECT_NE(t[0], 0) << id;
  }
  // For these three, being there is enough: an empty text would pass, unlike the loading texts
  // above.
  for (const char* id : {"STROVER19", "STROVER66", "STROVER70"}) {
    const char* t = strtbl_Text(game, "Overlays", id);
    ASSERT_NE(t, nullptr) << id;
  }
  strtbl_Free(game);
}

}  // namespace
