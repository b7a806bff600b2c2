// Effects: the kind table, item loading, spawns, smoke and debris, the
// explosion recipes, danger zones and the move handlers.
#include <array>
#include <fstream>
#include <iterator>

#include "combat_scene.h"

namespace combattest {
namespace {

using ::KitTerrainShape;

// Well above the ground, which is at 0 when no terrain is loaded.
constexpr int32_t kZ = 40 * kOne;

struct Effects : CombatScene {};

// The fragments in the ring: heading, pitch and velocity of each.
std::vector<std::array<int64_t, 5>> fragments() {
  std::vector<std::array<int64_t, 5>> v;
  for (int32_t i = 0; i < ROUND_RING; i++) {
    const DCB* r = round_At(i);
    // An item index of 0 marks a free slot. The values are copied out in slot order, so a result
    // stays valid after the ring is cleared.
    if (r->itemIndex != 0) v.push_back({r->heading, r->pitch, r->vx, r->vy, r->vz});
  }
  return v;
}

TEST_F(Effects, TwoMachinesFireTheSameShrapnelForTheSameExplosion) {
  const CombatShot s = shotAt(10 * kOne, 10 * kOne, kZ, 0x12340000u);
  // The two runs start from different generator states. Equal fragments and an equal final seed
  // then show that the explosion seeds the generator from the shot and not from what the machine
  // had before.
  math_SetSeed(99);
  obj_Explode(nullptr, &s, 20);
  const auto a = fragments();
  const uint32_t after = math_GetSeed();
  // Empties the ring and also the blast list, which is why one blast is counted below after two
  // explosions.
  round_InitAll();
  math_SetSeed(12345);
  obj_Explode(nullptr, &s, 20);
  EXPECT_EQ(20u, a.size());
  EXPECT_EQ(a, fragments());
  EXPECT_EQ(after, math_GetSeed());
  ASSERT_EQ(1, round_BlastCount());
  EXPECT_EQ(BLAST_SMALL, round_Blast(0)->kind);
  EXPECT_EQ(std::vector<int32_t>{50}, std::vector<int32_t>{sounds().back().id});
  EXPECT_TRUE(sounds().back().delayed);
}

TEST_F(Effects, FewerThanTwoShrapnelFireNone) {
  const CombatShot s = shotAt(0, 0, kZ);
  obj_Explode(nullptr, &s, 1);
  EXPECT_TRUE(fragments().empty());
  // The visible effect is spawned even when no fragment is fired.
  EXPECT_EQ(std::vector<int32_t>{7013}, effectIds());
}

TEST_F(Effects, TheGrenadeFanHasOneHundredSixtyRounds) {
  const CombatShot s = shotAt(0, 0, kZ, 0);
  dcb_GrenadeExplosion(nullptr, &s);
  const auto f = fragments();
  ASSERT_EQ(160u, f.size());
  // Angles are 32-bit fractions of a full circle of 2^32. The products need 64 bits, and the cast
  // to uint32_t wraps negative angles: -300 tenths of a degree becomes 330 degrees.
  const int64_t turn = int64_t(1) << 32;
  // k = 0: -30 degrees at -2; k = 39 at 13: -30 + 39 * 1.8 = 40.2 degrees.
  EXPECT_EQ(uint32_t(-300 * turn / 3600), uint32_t(f[0][0]));
  EXPECT_EQ(uint32_t(-2 * turn / 360), uint32_t(f[0][1]));
  EXPECT_EQ(uint32_t(402 * turn / 3600), uint32_t(f[159][0]));
  EXPECT_EQ(uint32_t(13 * turn / 360), uint32_t(f[159][1]));
  // The rounds start a fifth of a unit above the shot.
  EXPECT_EQ(kZ + kOne / 5, round_At(0)->z);
}

TEST_F(Effects, ABroadcastShrapnelCountIsHeldToTheRing) {
  const CombatShot s = shotAt(0, 0, kZ);
  // The count is far larger than the ring and must be cut to ROUND_RING before the firing loop
  // uses it.
  fx_Explosion(0, nullptr, &s, 1 << 30);
  EXPECT_EQ(ROUND_RING, int32_t(fragments().size()));
  fx_Explosion(7, nullptr, &s, 2);  // no such kind
  // The single blast is from the first call; the unknown kind added none.
  EXPECT_EQ(1, round_BlastCount());
}

TEST_F(Effects, TheBigAndSmallExplosions) {
  const CombatShot s = shotAt(0, 0, kZ);
  dcb_BigExplosion(nullptr, &s, 30);
  EXPECT_EQ(30u, fragments().size());
  EXPECT_EQ(BLAST_BIG, round_Blast(0)->kind);
  EXPECT_EQ(std::vector<int32_t>{7030}, effectIds());
  // Drops the sounds of the big explosion, so that the check below speaks for the small one alone.
  sounds().clear();
  dcb_SmallExplosion(nullptr, &s, 3 * 16384);
  EXPECT_TRUE(sounds().empty());
  // The big explosion's effect took slot 0, so the small one's is in slot 1 and carries the size
  // that was passed in.
  EXPECT_EQ(3 * 16384, dcb_At(DCB_EFFECTS, 1)->size);
  // Each of the two explosions has added one danger zone.
  EXPECT_EQ(2, fx_ZoneCount());
  EXPECT_EQ(200 * kOne, fx_Zone(1)->xmax);
}

TEST_F(Effects, KindsOutsideTheTableSpawnNothing) {
  // Kind 0 is refused like a negative one, and FX_KINDS is the first number past the end.
  for (int32_t kind : {-1, 0, FX_KINDS, 1000}) EXPECT_EQ(nullptr, dcb_SpawnEffect(kind, 0, 0, kZ)) << kind;
  DCB* e = dcb_SpawnEffect(FX_PUFF, kOne, 2 * kOne, kZ);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(7001, e->def->id);
  EXPECT_EQ(kOne, e->x);
  EXPECT_GE(e->size, 0x8000);
  EXPECT_LT(e->size, 0x18000);
}

TEST_F(Effects, TheRingKeepsWorkingPastAThousandEffects) {
  // The loop index is stored as x, so a slot later tells which spawn filled it last.
  for (int i = 0; i < DCB_MAX_EFFECTS + 76; i++) ASSERT_NE(nullptr, dcb_SpawnEffect(FX_PUFF, i, 0, kZ));
  EXPECT_EQ(DCB_MAX_EFFECTS, dcb_Count(DCB_EFFECTS));
  // The 76 spawns beyond the limit wrapped round and replaced slots 0 to 75, so slot 75 holds the
  // very last one.
  EXPECT_EQ(76, dcb_EffectRingPos());
  EXPECT_EQ(DCB_MAX_EFFECTS + 75, dcb_At(DCB_EFFECTS, 75)->x);
}

TEST_F(Effects, AnIllegalItemTypeIsLoggedAndLoadsNothing) {
  // The loader takes plain function pointers. A lambda converts to one only without captures, so
  // the counter has to be static, and it is reset by hand for repeated runs.
  static int finds;
  finds = 0;
  const EffectsLoader loader = {[](const char*, int32_t, int*) -> ModelEntry* {
                                  finds++;
                                  return nullptr;
                                },
                                nullptr, nullptr};
  fx_SetLoader(&loader);
  util_ErrorLogEnable(1);
  // The item count is the first index past the table.
  dcb_EnableItemType(item_Count());
  EXPECT_EQ(0, finds);
  std::ifstream in(UTIL_ERRORLOG_NAME);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, log.find("Illegal Item Type, dcb_EnableItemType"));
}

TEST_F(Effects, AModelIsLoadedOnceAndAnEffectTakesItsLength) {
  static int finds, binds;
  static int32_t length;
  finds = binds = 0;
  // Only a distinct, non-null address is needed. The pointer is compared and stored but never read
  // through in these callbacks.
  static ModelEntry* const kModel = reinterpret_cast<ModelEntry*>(&finds);
  const EffectsLoader loader = {[](const char*, int32_t cls, int* isNew) -> ModelEntry* {
                                  EXPECT_EQ(0, cls);  // effects have model class 0
                                  *isNew = finds++ == 0;
                                  return kModel;
                                },
                                [](ModelEntry*) { binds++; }, [](const ModelEntry*) { return length; }};
  fx_SetLoader(&loader);
  ItemDef* fx = item_Get(item_FindById(7001));
  std::strcpy(fx->graphic, "puff.3di");
  length = 48;
  dcb_EnableItemType(item_FindById(7001));
  // The item already has its model, so the second call neither searches nor binds again.
  dcb_EnableItemType(item_FindById(7001));
  EXPECT_EQ(1, finds);
  EXPECT_EQ(1, binds);
  EXPECT_EQ(kModel, fx->model);
  EXPECT_EQ(48, fx->effectLife);
  // Without a model the item counts as not loaded, so the next call goes through the loader once
  // more.
  fx->model = nullptr;
  length = 0;  // no parts
  dcb_EnableItemType(item_FindById(7001));
  // A model of length 0 gives no usable life, and the effect gets 60 instead.
  EXPECT_EQ(60, fx->effectLife);
  // Takes the made-up pointer out of the item definition again.
  fx->model = nullptr;
  EXPECT_EQ(1, fx_ModelClass(ITEM_TYPE_VEHICLE));
  EXPECT_EQ(4, fx_ModelClass(ITEM_TYPE_BUILDING));
  EXPECT_EQ(5, fx_ModelClass(ITEM_TYPE_OBJECT));
  EXPECT_EQ(0, fx_ModelClass(ITEM_TYPE_MARKER));
}

TEST_F(Effects, SmokeAndDebrisBelowTheWaterAreNotCreated) {
  ASSERT_NO_FATAL_FAILURE(loadTerrain(KitTerrainShape::Water, "pond"));
  const int32_t w = move_WaterLevel();
  // The water level itself counts as below the water; one step higher is enough for smoke.
  EXPECT_EQ(nullptr, dcb_SpawnSmoke(0, 0, w, 0));
  EXPECT_EQ(nullptr, dcb_SpawnDebris(0, 0, w - kOne, 1, 0));
  DCB* s = dcb_SpawnSmoke(0, 0, w + 1, 0);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(7051, s->def->id);
  EXPECT_EQ(1, s->vx);
  EXPECT_EQ(0x1900000, s->k[1]);
  // Darkness 0: (115, 88, 57) with bit 0 set, plus up to 0x0F0F0F.
  const uint32_t base = (115u << 16 | 88u << 8 | 57u) | 1u;
  // The random part only adds to the base colour, so the base is the lower bound.
  EXPECT_GE(s->colour, base);
  EXPECT_LE(s->colour, base + 0x0F0F0Fu);
  DCB* d = dcb_SpawnDebrisToward(0, 0, w + kOne, 2, 255, 3 * kOne, 4 * kOne);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(7052, d->def->id);
  // The target is 3 across and 4 along, at distance 5. The direction is therefore 3/5 and 4/5 of a
  // unit, and the speed is a sixteenth of that.
  EXPECT_EQ(3 * kOne / 5 / 16, d->vx);
  EXPECT_EQ(4 * kOne / 5 / 16, d->vy);
}

TEST_F(Effects, DangerZonesAreTheHostsAndStopAtTwoHundred) {
  for (int i = 0; i < FX_ZONES + 5; i++) dcb_AddDangerZone(i, 0, 0, kOne, 1, 0);
  EXPECT_EQ(FX_ZONES, fx_ZoneCount());
  // The last zone kept is the one added with i = FX_ZONES - 1; the five after it were dropped and
  // replaced nothing.
  EXPECT_EQ(FX_ZONES - 1 - kOne, fx_Zone(FX_ZONES - 1)->xmin);
  dcb_ClearDangerZones();
  g_session.multiplayer = 1;
  // A client in a multiplayer game adds no zone; with serverHere set the same call does.
  dcb_AddDangerZone(0, 0, 0, kOne, 1, 0);
  EXPECT_EQ(0, fx_ZoneCount());
  g_session.serverHere = 1;
  dcb_AddDangerZone(0, 0, 0, kOne, 1, 0);
  EXPECT_EQ(1, fx_ZoneCount());
  // The session is global, so its flags are put back by hand.
  g_session.multiplayer = g_session.serverHere = 0;
}

TEST_F(Effects, SmokeFadesAndIsFreed) {
  DCB* s = dcb_SpawnSmoke(0, 0, kZ, 0);
  ASSERT_NE(nullptr, s);
  s->k[2] = -0x800000;  // four ticks to go
  int ticks = 0;
  // The handler frees the smoke by clearing its item index. The limit of 100 keeps a handler that
  // never does so from hanging the test.
  while (s->itemIndex != 0 && ticks < 100) {
    fx_SetTick(ticks);
    obj_MoveSmk2(s);
    ticks++;
  }
  EXPECT_EQ(4, ticks);
}

TEST_F(Effects, BurningDebrisCoolsByAgeAndGoesOut) {
  DCB* d = dcb_SpawnDebris(0, 0, kZ, 1, 0);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(obj_ParticleUpdate, d->move);
  fx_SetTick(4);
  struct Row {
    int32_t age;
    uint32_t colour;
  };
  // h 0, 258, 516, 762: each band blends toward its next colour.
  const Row rows[] = {{0, 0xFFFFC0}, {43, 0xFEBF3F}, {86, 0xBD3F00}, {127, 0x040100}};
  // Here countdown holds the age, and h is six times it: 43 gives 258 and 127 gives 762. At 128 h
  // reaches 768, past the last band, and the debris is freed.
  for (const Row& r : rows) {
    d->countdown = r.age;
    obj_ParticleUpdate(d);
    EXPECT_EQ(r.colour, d->colour & 0xFFFFFFu) << r.age;
    EXPECT_EQ(255, d->alpha);
  }
  d->countdown = 128;  // h 768
  obj_ParticleUpdate(d);
  EXPECT_EQ(0, d->itemIndex);
}

TEST_F(Effects, ShockWavesAndThrownDebrisEnd) {
  DCB* e = dcb_SpawnEffect(FX_PUFF, 0, 0, kZ);
  e->size = 60 * kOne;
  int ticks = 0;
  while (e->itemIndex != 0 && ticks < 100) {
    // Each tick grows the size by 1/64. Four ticks give about 63.8 and the fifth about 64.8, which
    // passes the limit.
    obj_MoveShck(e);
    ticks++;
  }
  EXPECT_EQ(5, ticks);  // 60 * (65/64)^5 > 64
  DCB* g = dcb_SpawnEffect(FX_PUFF, 0, 0, kOne);  // no terrain: the ground is at 0
  g->vz = 0;
  ticks = 0;
  while (g->itemIndex != 0 && ticks < 100) {
    obj_MoveGdeb(g);
    ticks++;
  }
  // It starts one unit up with no vertical speed, so it has to fall for some ticks before it ends.
  EXPECT_GT(ticks, 1);
  EXPECT_LT(ticks, 100);
}

TEST_F(Effects, TheCanopyOfAFinishedDescent) {
  DCB* p = person(0, kOne, 0, kZ);
  p->heading = 0x20000000u;
  dcb_DropCanopy(p);
  const DCB* c = dcb_At(DCB_EFFECTS, 0);
  EXPECT_EQ(7038, c->def->id);
  // The canopy takes over the heading of the person who dropped it.
  EXPECT_EQ(0x20000000u, c->heading);
  EXPECT_EQ(kOne, c->size);
  EXPECT_EQ(1800, c->life);
}

}  // namespace
}  // namespace combattest
