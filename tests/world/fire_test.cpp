// Weapon fire: bursts, spread, water, the muzzle, the death slot, body and
// canopy models.
#include "combat_scene.h"

namespace combattest {
namespace {

using ::KitTerrainShape;

constexpr int32_t kZ = 40 * kOne;

// Rounds go through the recorder hook, so sent() lists them in firing order; with the hooks
// removed they go to the local round ring instead. The hook struct starts zeroed, so a test that
// needs another hook must add it itself.
struct Fire : CombatScene {
  void SetUp() override {
    CombatScene::SetUp();
    // An ASSERT in the base SetUp returns from that function only, so the failure has to be
    // checked again before the scene is used.
    if (HasFatalFailure()) return;
    NetFireHooks h{};
    h.sendRound = recSend;
    netfire_SetHooks(&h);
  }
  // Always takes slot 0, so a test gets one gunner per world. The brain holds what a burst needs
  // to advance from shot to shot. Its check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  DCB* gunner(int32_t weapon, bool brain = true) {
    DCB* d = person(0, 0, 0, kZ, false);
    d->weapon = weapon;
    if (brain) {
      EXPECT_NE(nullptr, ai_AllocBrain(d));
    }
    return d;
  }
  std::vector<int32_t> kinds() const {
    std::vector<int32_t> v;
    for (const SentRound& r : sent()) v.push_back(r.kind);
    return v;
  }
};

TEST_F(Fire, BurstWeaponsAlternateTheirRoundKinds) {
  struct Row {
    int32_t weapon;
    std::vector<int32_t> kinds;
  };
  // Four shots are enough to see the first kind come back after two of the second, as in 8, 9, 9,
  // 8. An empty list means the weapon sends no round, which also covers the invalid index -1.
  const Row rows[] = {
      {6, {8, 9, 9, 8}},   {51, {8, 9, 9, 8}},  {8, {8, 9, 9, 8}},  {7, {7, 7, 7, 7}},
      {21, {5, 6, 6, 5}},  {35, {23, 24, 24, 23}}, {36, {25, 26, 26, 25}}, {20, {4, 4, 4, 4}},
      {12, {14, 14, 14, 14}}, {39, {28, 28, 28, 28}}, {41, {29, 29, 29, 29}}, {55, {36, 36, 36, 36}},
      {2, {}}, {57, {}}, {-1, {}},
  };
  for (const Row& r : rows) {
    // Each row needs a new world and an empty record, or the burst would carry on from the last
    // weapon and its rounds would be counted again.
    dcb_ResetWorld();
    sent().clear();
    DCB* d = gunner(r.weapon);
    const CombatShot s = shotAt(0, 0, kZ);
    for (int i = 0; i < 4; i++) dcb_FireWeapon(d, &s);
    EXPECT_EQ(r.kinds, kinds()) << "weapon " << r.weapon;
  }
}

TEST_F(Fire, AShooterWithoutAnAiRecordKeepsCounterZero) {
  DCB* d = gunner(6, false);
  const CombatShot s = shotAt(0, 0, kZ);
  for (int i = 0; i < 3; i++) dcb_FireWeapon(d, &s);
  // The same weapon with a brain gives 8, 9, 9 for these three shots.
  EXPECT_EQ((std::vector<int32_t>{8, 8, 8}), kinds());
}

TEST_F(Fire, WithoutAClientTheRoundIsFiredHere) {
  // Removing the hooks also removes the recorder, so the round must be looked for in the ring: the
  // first one lands at index 0, with the kind 4 that weapon 20 also sends through the hook.
  netfire_SetHooks(nullptr);
  DCB* d = gunner(20);
  const CombatShot s = shotAt(0, 0, kZ);
  dcb_FireWeapon(d, &s);
  EXPECT_EQ(0, round_RingIndex());
  EXPECT_EQ(4, round_At(0)->k[ROUND_K_KIND]);
}

TEST_F(Fire, ASpreadKindMovesTheAimWithinItsCount) {
  DCB* d = gunner(6);
  const CombatShot s = shotAt(0, 0, kZ, 0x10000000u, 0);
  for (int i = 0; i < 3; i++) dcb_FireWeapon(d, &s);
  ASSERT_EQ(3u, sent().size());
  // Kind 8 has count 1: no spread; kind 9 has 5: at most 4 * 0x8000 * 30.
  EXPECT_EQ(0x10000000u, sent()[0].shot.heading);
  for (int i = 1; i < 3; i++) {
    // The bound is 3932160, about a third of a degree when the full circle is 2^32. Both angles
    // are compared as signed values, because a pitch just below level is a huge unsigned number.
    EXPECT_LE(std::abs(math_AngleDiff(sent()[i].shot.heading, 0x10000000u)), 4 * 0x8000 * 30);
    EXPECT_LE(std::abs(math_AngleSigned(sent()[i].shot.pitch)), 4 * 0x8000 * 30);
  }
}

TEST_F(Fire, TheDesignatorSendsItsAimPoint) {
  // A lambda without captures can become a plain function pointer, and it can still reach a
  // static. The static outlives the test, so it is set back to zero for a repeated run.
  static int aims;
  aims = 0;
  // Starting from the current hooks keeps the round recorder in place; without it the empty sent()
  // below would prove nothing.
  NetFireHooks h = netfire_Hooks();
  h.sendAimPoint = [](int32_t, int32_t, int32_t) { aims++; };
  netfire_SetHooks(&h);
  DCB* d = gunner(1);
  const CombatShot s = shotAt(0, 0, kZ);
  dcb_FireWeapon(d, &s);
  EXPECT_EQ(1, aims);
  EXPECT_TRUE(d->flags & DCB_F_DESIGNATING);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Fire, UnderWaterOnlyTheWaterWeaponsFire) {
  ASSERT_NO_FATAL_FAILURE(loadTerrain(KitTerrainShape::Water, "pond"));
  const int32_t below = move_WaterLevel() - 2 * kOne;
  DCB* d = gunner(20);
  const CombatShot s = shotAt(500 * kOne, 500 * kOne, below);
  dcb_FireWeapon(d, &s);
  EXPECT_TRUE(sent().empty());
  // The refused shot is still heard: weapon 20 fires kind 4, so that round's fire sound is played
  // although nothing is sent. Weapon 39 then fires from the same underwater shot.
  EXPECT_EQ(std::vector<int32_t>{wpn_Round(4)->fireSound}, soundIds());
  d->weapon = 39;
  dcb_FireWeapon(d, &s);
  EXPECT_EQ(std::vector<int32_t>{28}, kinds());
}

TEST_F(Fire, DeathSlots) {
  struct Row {
    int32_t part, direction, cause, slot;
  };
  const Row rows[] = {{2, 3, FIRE_CAUSE_BULLET, 181}, {0, 0, FIRE_CAUSE_BULLET, 170}, {1, 2, FIRE_CAUSE_BLAST, 232},
                      {0, 0, FIRE_CAUSE_FIRE, 235},   {0, 0, FIRE_CAUSE_FALL, 210},   {0, 0, FIRE_CAUSE_DROWN, 234},
                      {0, 3, 9, 3}};
  DCB* d = person(0, 0, 0, kZ);
  for (const Row& r : rows) EXPECT_EQ(r.slot, dcb_DeathAnim(d, r.part, r.direction, r.cause)) << r.cause;
}

TEST_F(Fire, AnObjectBelowTheWaterAlwaysGets234) {
  ASSERT_NO_FATAL_FAILURE(loadTerrain(KitTerrainShape::Water, "pond"));
  // Exactly at the water level counts as under water. One fixed-point step higher, the same bullet
  // hit gets its usual slot 181.
  DCB* d = person(0, 500 * kOne, 500 * kOne, move_WaterLevel());
  EXPECT_EQ(234, dcb_DeathAnim(d, 2, 3, FIRE_CAUSE_BULLET));
  d->z = move_WaterLevel() + 1;
  EXPECT_EQ(181, dcb_DeathAnim(d, 2, 3, FIRE_CAUSE_BULLET));
}

TEST_F(Fire, BodyAndCanopyModels) {
  ModelEntry* fake[4];
  const int32_t ids[4] = {5310, 5311, 7037, 7038};
  for (int i = 0; i < 4; i++) {
    fake[i] = reinterpret_cast<ModelEntry*>(&models_);  // any distinct address will do
    // The offsets of 1 to 4 bytes make four different pointers that may be compared but never read
    // through.
    fake[i] = reinterpret_cast<ModelEntry*>(reinterpret_cast<char*>(fake[i]) + i + 1);
    item_Get(item_FindById(ids[i]))->model = fake[i];
  }
  DCB* d = gunner(7);
  d->brain->loadout[2] = 32;
  EXPECT_EQ(fake[0], dcb_BodyModel(d));
  d->flags |= DCB_F_ALT_BODY;
  EXPECT_EQ(fake[1], dcb_BodyModel(d));
  // The alternate-body flag is still set here, so this shows that the flag alone does not replace
  // the soldier's own model: loadout entry 2 must be 32 as well.
  d->brain->loadout[2] = 5;
  EXPECT_EQ(d->model, dcb_BodyModel(d));
  DCB* plain = person(1, 0, 0, kZ);
  EXPECT_EQ(nullptr, dcb_BodyModel(plain));
  EXPECT_EQ(fake[3], dcb_CanopyModel(plain));  // the soldier has no "PFoil"
  plain->def = nullptr;
  EXPECT_EQ(fake[2], dcb_CanopyModel(plain));
  // The item table is shared, so the fake pointers must not stay in it for later users.
  for (int32_t id : ids) item_Get(item_FindById(id))->model = nullptr;
}

TEST_F(Fire, TheMuzzleIsTheHandTimesTheGunsPoint) {
  CombatGeometry g = kFakeGeometry;
  // The gun's point lies one unit along its own x axis. With the shooter turned a quarter circle
  // to +y, that offset has to show up in y and leave x alone.
  g.muzzlePoint = [](int32_t, int32_t, Point3* out) {
    *out = {kOne, 0, 0};
    return 1;
  };
  combat_SetGeometry(&g, &kFakeFaces);
  DCB* d = gunner(7);
  d->model = reinterpret_cast<ModelEntry*>(&models_);
  d->heading = 0x40000000u;  // along +y
  d->pitch = 0x8000000u;
  ItemDef* gun = item_Get(item_FindById(wpn_Weapon(7)->worldItem));
  ASSERT_NE(nullptr, gun);
  gun->model = d->model;
  dcb_FireFromMuzzle(d);
  ASSERT_EQ(1u, sent().size());
  EXPECT_NEAR(d->x, sent()[0].shot.x, 2);
  EXPECT_NEAR(d->y + kOne, sent()[0].shot.y, 2);
  // The pitch of 11.25 degrees reaches the shot but does not lift the muzzle, so the height is
  // exactly that of the hand.
  EXPECT_EQ(d->z + partHeight(COMBAT_HAND_PART), sent()[0].shot.z);
  EXPECT_EQ(d->pitch, sent()[0].shot.pitch);
  // A falling shooter fires along its hand's x axis: the pose's heading,
  // level (the pose is taken with pitch 0).
  d->flags |= DCB_F_DESTROYED;
  dcb_FireFromMuzzle(d);
  ASSERT_EQ(2u, sent().size());
  // The tolerance is under a tenth of a degree, while the shooter's own pitch is still 11.25
  // degrees, so a shot that kept that pitch would fail.
  EXPECT_LE(std::abs(math_AngleDiff(sent()[1].shot.heading, d->heading)), 0x100000);
  EXPECT_LE(std::abs(math_AngleSigned(sent()[1].shot.pitch)), 0x100000);
  gun->model = nullptr;
}

// A computer soldier's gun may never have been drawn: its world model is
// loaded when it first fires, so the shot does not depend on the view.
TEST_F(Fire, TheGunsWorldModelLoadsWhenItFirstFires) {
  CombatGeometry g = kFakeGeometry;
  g.muzzlePoint = [](int32_t, int32_t, Point3* out) {
    *out = {kOne, 0, 0};
    return 1;
  };
  combat_SetGeometry(&g, &kFakeFaces);
  // Both are static so that the loader's captureless lambda can use them.
  static ModelEntry* s_model = nullptr;
  static std::string s_asked;
  s_model = reinterpret_cast<ModelEntry*>(&models_);
  s_asked.clear();
  EffectsLoader loader{};
  loader.find = [](const char* name, int32_t, int* isNew) {
    s_asked = name;
    *isNew = 1;
    return s_model;
  };
  fx_SetLoader(&loader);
  DCB* d = gunner(7);
  d->model = s_model;
  ItemDef* gun = item_Get(item_FindById(wpn_Weapon(7)->worldItem));
  ASSERT_NE(nullptr, gun);
  // The load happens only for a gun without a model, so a pointer left behind by another test
  // would make this one meaningless.
  ASSERT_EQ(nullptr, gun->model);
  std::snprintf(gun->graphic, sizeof gun->graphic, "gunworld.3di");
  dcb_FireFromMuzzle(d);
  EXPECT_EQ("gunworld.3di", s_asked);
  EXPECT_EQ(s_model, gun->model);
  EXPECT_EQ(1u, sent().size());
  // Both fields go back to empty, since the next user of the item table expects a gun with no
  // model and no file name.
  gun->model = nullptr;
  gun->graphic[0] = 0;
}

}  // namespace
}  // namespace combattest
