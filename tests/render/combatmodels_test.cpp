// The model side of combat on the sample data: loading the effect and round
// models, rounds striking model faces, blasts blowing off a marked part, and
// the parts of a person at rest.
#include "render/combatmodels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/util.h"
#include "render/cam.h"
#include "render/losfaces.h"
#include "render/mdl.h"
#include "render/rend.h"
#include "render/view.h"
#include "render/modelbin.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "tools/kit/sample_combat.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/fire.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/round.h"
#include "world/terrain.h"
#include "world/wpn.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace {

// Runs combat against models loaded from the sample data, which SetUp writes to a temporary
// directory. It loads the item definitions, installs the model side of sight and combat, and then
// loads the mission and its terrain, so that rounds, blasts and poses work on real faces and
// parts. The tests act on objects found in the world tables and check health, broken parts,
// spawned effects, sounds and draw calls. Sounds and draws are collected in static vectors because
// the hooks are plain functions; those vectors outlive a test and must be cleared before use.
constexpr int32_t kOne = 0x10000;

std::vector<int32_t>& heard() {
  static std::vector<int32_t> v;
  return v;
}
// Serves as both the immediate and the delayed sound hook, so the two kinds land in one list in
// call order. Only the id is kept.
void hear(int32_t id, int32_t, int32_t, int32_t) { heard().push_back(id); }

class CombatModels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    // A failed ASSERT inside a helper returns only from that helper; this wrapper makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    // Logging has to be on before the items load, since a test searches the log for complaints
    // made during loading.
    util_ErrorLogEnable(1);
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.path().string(), &error)) << error;
    session_Reset();
    ksa_InitCache();
    modelbin_Reset();
    dcb_ResetWorld();
    obj_Reset();
    move_Reset();
    move_SetHooks(nullptr);
    math_SetSeed(MATH_RAND_SEED);
    // The archives are opened by bare name, which works because the temporary directory was
    // entered and filled first.
    ASSERT_EQ(0, pff_OpenPair("br2.pff", "terrains.pff", ""));
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
    obj_BindItems();
    wpn_InitNames(nullptr);
    losfaces_Install();
    combatmodels_Install();
    heard().clear();
    CombatHooks h{};
    h.soundAt = hear;
    h.soundDelayed = hear;
    combat_SetHooks(&h);
    dcb_PrepareEffects();
    round_InitAll();
    dcb_ClearDangerZones();
    // Starts at 1 because an itemIndex of 0 marks an empty slot.
    for (int32_t i = 1; i < item_Count(); i++) dcb_EnableItemType(i);
    ASSERT_TRUE(mission_LoadWorld(KIT_SAMPLE_MISSION, nullptr, 0));
    // The terrain's name comes from the mission header, so the mission must be loaded first.
    ASSERT_EQ(1, terr_Load(mission_Header()->terrain, 0, 0, nullptr));
    // The mission's heights are above the ground; boxes stand on it.
    for (DcbTable t : {DCB_ITEMS, DCB_DECORATIONS})
      for (int32_t i = 0; i < dcb_Count(t); i++) {
        DCB* d = dcb_At(t, i);
        // A mission height of 0 over ground at 3 units becomes 3.5. This needs the terrain loaded,
        // and must run just once per object, since it adds to the stored height.
        if (d->itemIndex) d->z = math_WrapAdd(d->z, terr_GroundHeight(d->x, d->y) + kOne / 2);
      }
  }
  // googletest calls this even when an assertion in SetUp failed, so the world may be only partly
  // started. The hooks are removed before the models and items they work on are freed, and the
  // heaps are reset after those frees.
  void TearDown() override {
    combat_SetHooks(nullptr);
    combat_SetGeometry(nullptr, nullptr);
    fx_SetLoader(nullptr);
    los_SetObjectTest(nullptr);
    mission_ClearWorld();
    ksa_FreeCache();
    modelbin_FreeAll();
    item_FreeDefs();
    terr_Free();
    util_ErrorLogEnable(0);
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  // Converts the id used in the definitions to an index in the loaded table, which is what
  // item_Get takes.
  static ItemDef* def(int32_t id) { return item_Get(item_FindById(id)); }
  // Returns the object in the lowest slot with this item id, or null if there is none. Empty slots
  // and objects without a definition are skipped before the id is read.
  static DCB* first(DcbTable t, int32_t id) {
    for (int32_t i = 0; i < dcb_Count(t); i++) {
      DCB* d = dcb_At(t, i);
      if (d->itemIndex && d->def && d->def->id == id) return d;
    }
    return nullptr;
  }
  // A log file that does not exist reads as an empty string, which the caller takes as no
  // complaints.
  static std::string errorLog() {
    std::ifstream in(UTIL_ERRORLOG_NAME, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  TestDir tmp_{"br2_combatmodels_"};
};

TEST_F(CombatModels, TheSampleItemsLoadTheirModelsWithoutComplaint) {
  EXPECT_EQ(std::string::npos, errorLog().find("Illegal Item Type"));
  for (int32_t id : {4001, 4033, 4042, 7001, 7013, 7030, 7047, 7051, KIT_SAMPLE_BARRIER_ID})
    EXPECT_NE(nullptr, def(id)->model) << id;
  EXPECT_EQ(6 * 8, def(7013)->effectLife);  // six frames of eight ticks
  EXPECT_EQ(60, def(7002)->effectLife);     // no model
  EXPECT_NE(nullptr, def(5310)->skeleton);
  EXPECT_NE(0, def(4042)->ambient[0][0]);
  // fx_KindItem gives a table index, not an id, hence the conversion of 7013.
  EXPECT_EQ(item_FindById(7013), fx_KindItem(FX_EXPLOSION));
}

TEST_F(CombatModels, ARifleRoundStrikesTheCrateFace) {
  DCB* crate = first(DCB_ITEMS, KIT_SAMPLE_CRATE_ID);
  ASSERT_NE(nullptr, crate);
  const int16_t health = crate->health;
  // Ten units from the crate on the -x side and slightly above its origin; zero angles point the
  // shot along +x.
  const CombatShot s{crate->x - 10 * kOne, crate->y, crate->z + kOne / 8, 0, 0};
  round_Fire(&s, nullptr, 3);  // 0x20000: effect 10, sound 54
  // Drops whatever firing itself played, leaving only the impact sounds to compare.
  heard().clear();
  // Three ticks cover 14.4 units. The first crate's near face is 9.5 units away and the second
  // crate stands three units further on, so both are reached.
  for (int t = 0; t < 3; t++) round_UpdateAll();  // 4.8 a tick
  EXPECT_LT(crate->health, health);
  EXPECT_NE(nullptr, first(DCB_EFFECTS, 7006));
  // Through the crate and on into the second one three metres behind it.
  EXPECT_EQ((std::vector<int32_t>{54, 54}), heard());
  // The face struck faces the shooter.
  RoundHit h;
  const Point3 from{s.x, s.y, s.z}, dir{kOne, 0, 0};
  ASSERT_EQ(1, round_NearestHit(&from, &dir, 20 * kOne, nullptr, nullptr, &h));
  EXPECT_EQ(crate, h.object);
  EXPECT_EQ(ROUND_HIT_OBJECT, h.kind);
  // The normal points back along the shot, within 64/65536 of a full -1 in x.
  EXPECT_LT(h.normal.x, -kOne + 64);
  EXPECT_NEAR(10 * kOne - kOne / 2, h.distance, 64);
}

TEST_F(CombatModels, ABlastBlowsTheBarriersTopOff) {
  DCB* barrier = first(DCB_DECORATIONS, KIT_SAMPLE_BARRIER_ID);
  ASSERT_NE(nullptr, barrier);
  Point3 mn, mx;
  uint32_t flags = 0;
  const CombatGeometry* g = combatmodels_Geometry();
  ASSERT_EQ(1, g->partBox(barrier, 1, &mn, &mx, &flags));
  EXPECT_TRUE(flags & COMBAT_PART_BREAKABLE);
  ASSERT_EQ(1, g->partBox(barrier, 0, &mn, &mx, &flags));
  EXPECT_FALSE(flags & COMBAT_PART_BREAKABLE);
  // Queuing only records the blast; the damage is done by round_ApplyBlasts.
  round_QueueBlast(BLAST_SMALL, barrier->x + 2 * kOne, barrier->y, barrier->z + kOne, nullptr);
  round_ApplyBlasts();
  // Bit p stands for part p, so 2 means that part 1 broke and part 0, which is not breakable,
  // stayed.
  EXPECT_EQ(2u, barrier->brokenParts);
  // Any one of the three effect items will do; the chain yields null only if none of them was
  // spawned.
  EXPECT_NE(nullptr, first(DCB_EFFECTS, 7047) ? first(DCB_EFFECTS, 7047)
                     : first(DCB_EFFECTS, 7048) ? first(DCB_EFFECTS, 7048)
                                                : first(DCB_EFFECTS, 7049));
  EXPECT_EQ(1, std::count(heard().begin(), heard().end(), 800));
}

TEST_F(CombatModels, APersonAtRestHasItsPartsAtItsPlace) {
  DCB* soldier = first(DCB_ORGANICS, kit_mission::AI_SOLDIER);  // the squad mate: the sample soldier's body
  ASSERT_NE(nullptr, soldier);
  CombatPart parts[COMBAT_POSE_PARTS];
  const int32_t n = combatmodels_Geometry()->personParts(soldier, parts, COMBAT_POSE_PARTS);
  ASSERT_EQ(15, n);  // the sample soldier's fifteen bones
  // At rest every part stands within the soldier's reach of its place, the
  // hand among them.
  for (int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    // Part centres are world positions, not offsets from the body, so they are compared with the
    // soldier's own coordinates.
    EXPECT_NEAR(soldier->x, parts[i].centre.x, 2 * kOne);
    EXPECT_NEAR(soldier->y, parts[i].centre.y, 2 * kOne);
    EXPECT_NEAR(soldier->z, parts[i].centre.z, 3 * kOne);
    EXPECT_GT(parts[i].radius, 0);
  }
}

// What a soldier of the sample draws besides his body: the held weapon's world
// model (its flash while he fires), or the canopy of the sample's round
// parachute while he hangs under one, never both.
std::vector<const SubModelHeader*>& drawn() {
  static std::vector<const SubModelHeader*> v;
  return v;
}
// Keeps only the submodel pointer, so the list shows what was drawn and in which order.
void recordDraw(const SubModelHeader* sub, int, const ModelPose*, int, uint32_t, int) { drawn().push_back(sub); }

TEST_F(CombatModels, ASoldierDrawsHisWeaponOrHisCanopy) {
  DCB* soldier = first(DCB_ORGANICS, kit_mission::AI_SOLDIER);
  ASSERT_NE(nullptr, soldier);
  ASSERT_NE(nullptr, soldier->model);
  ModelEntry* canopy = def(7038)->model;  // the soldier's item has no "PFoil"
  ASSERT_NE(nullptr, canopy);
  ASSERT_EQ(canopy, dcb_CanopyModel(soldier));
  int32_t held = -1;
  // Stops at the first weapon whose world item has a loaded model. wpn_Weapon is tested before
  // wpn_Info is used, and held stays -1 if nothing fits.
  for (int32_t n = 0; n < WPN_WEAPONS && held < 0; ++n) {
    const ItemDef* w = wpn_Weapon(n) ? item_Get(wpn_Info(n)->worldModel) : nullptr;
    if (w && w->model) held = wpn_Info(n)->worldModel;
  }
  ASSERT_GE(held, 0) << "no weapon of the sample has a world model";
  const SubModelHeader* weapon = item_Get(held)->model->subModels[0];
  SubModelHeader* body = soldier->model->subModels[0];

  std::vector<uint32_t> colour(320 * 240);
  std::vector<int32_t> depth(320 * 240);
  ViewParams p{};
  p.pixels = colour.data();
  p.depth = depth.data();
  // The row pitch is in bytes, 320 pixels of 4 bytes each, while the clip edges below are
  // inclusive, hence 319 and 239.
  p.width = 320, p.rows = 240, p.rowPitch = 320 * 4;
  p.clipX1 = 319, p.clipY1 = 239;
  p.fov = 90;
  // With all view angles zero the view looks along +x, so standing ten units to the -x side puts
  // the soldier in front of it.
  p.x = soldier->x - 10 * kOne, p.y = soldier->y, p.z = soldier->z;
  view_Setup(view_Main(), &p);
  rast_SetTarget(view_Main(), 0x10000, 0, 0, 0);
  cam_Reset();
  rend_SetDrawTestHook(recordDraw);
  struct Case {
    uint32_t flags;
    std::vector<const SubModelHeader*> extra;  // drawn after the body, in order
  };
  // Firing adds a second draw of the weapon's submodel. Under the parachute the fired flag adds
  // nothing, which the last case checks.
  const Case cases[] = {{0, {weapon}},
                        {DCB_F_FIRED_A, {weapon, weapon}},
                        {DCB_F_PARACHUTE, {canopy->subModels[0]}},
                        {DCB_F_PARACHUTE | DCB_F_FIRED_A, {canopy->subModels[0]}}};
  const uint32_t saved = soldier->flags;
  soldier->heldItem = held;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Clears both tested bits before setting the case's own, so no case inherits them from the one
    // before or from the mission.
    soldier->flags = (saved & ~(DCB_F_FIRED_A | DCB_F_PARACHUTE)) | c.flags;
    drawn().clear();
    mdl_DrawOrganic(body, 0, soldier, 0);
    // Has to stop the test here: with fewer draws than expected, the tail below would start before
    // the beginning of the list.
    ASSERT_GE(drawn().size(), c.extra.size());
    const std::vector<const SubModelHeader*> tail(drawn().end() - std::ptrdiff_t(c.extra.size()), drawn().end());
    EXPECT_EQ(c.extra, tail);
    // Everything ahead of the tail must be the body. With 17 draws and 2 extras, that is indices 0
    // to 14. Adding on the left avoids an unsigned subtraction that could wrap.
    for (size_t i = 0; i + c.extra.size() < drawn().size(); ++i) EXPECT_EQ(body, drawn()[i]);
  }
  soldier->flags = saved;
  rend_SetDrawTestHook(nullptr);
}

}  // namespace
