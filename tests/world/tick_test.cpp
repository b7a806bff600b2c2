// The world tick: the rates of every table, the near lists and their pool,
// pause and freeze, the hooks, and the per-tick world hash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "move_scene.h"
#include "world/hash.h"

namespace {

using movetest::kOne;
using movetest::MoveScene;

std::vector<int32_t> g_visits;  // tick of each think call
int32_t g_tick = 0;
void recordThink(DCB*, int32_t event) {
  if (event == OBJ_EV_TICK) g_visits.push_back(g_tick);
}
int32_t g_moves = 0;
void countMove(DCB*) { ++g_moves; }
std::vector<int32_t> g_order;
void roundsHook(int32_t) { g_order.push_back(1); }
void blastsHook() { g_order.push_back(2); }
void decoThink(DCB*, int32_t) { g_order.push_back(3); }

struct TickTest : MoveScene {
  void SetUp() override {
    MoveScene::SetUp();
    g_visits.clear();
    g_moves = 0;
    g_order.clear();
  }
  void runCounting(int32_t from, int32_t ticks) {
    for (g_tick = from; g_tick < from + ticks; ++g_tick) move_WorldTick(g_tick);
  }
};

TEST_F(TickTest, DecorationsAreVisitedEveryEighthTickByTheirSlot) {
  box(7, 0, 0, 0, kOne);  // raises the count past slot 5
  DCB* d = box(5, 0, 0, 0, kOne);
  d->think = recordThink;
  d->countdown = 16;
  runCounting(0, 40);
  // Visits on 5 and 13 count down 16 -> 8 -> 0; 21 thinks (and leaves the
  // countdown to the handler, which keeps it at 0); so do 29 and 37.
  EXPECT_EQ(g_visits, (std::vector<int32_t>{21, 29, 37}));
  EXPECT_EQ(d->countdown, 0);
}

TEST_F(TickTest, MarkersAreVisitedEverySixtyFourthTick) {
  DCB* m = dcb_At(DCB_MARKERS, 3);
  m->itemIndex = 1;
  m->think = recordThink;
  m->countdown = 64;
  dcb_RaiseCount(DCB_MARKERS, 4);
  runCounting(0, 200);
  EXPECT_EQ(g_visits, (std::vector<int32_t>{67, 131, 195}));
}

TEST_F(TickTest, EffectsAgeAndAreClearedWhenTheyReachTheirLife) {
  DCB* e = dcb_At(DCB_EFFECTS, 900);
  e->itemIndex = 1;
  e->life = 60;
  e->move = countMove;
  runCounting(1, 59);
  EXPECT_EQ(e->countdown, 59);
  EXPECT_EQ(g_moves, 59);
  move_WorldTick(60);
  EXPECT_EQ(e->itemIndex, 0);
  EXPECT_EQ(g_moves, 59);
}

TEST_F(TickTest, ItemsThinkWhenTheirCountdownRunsOutAndMoveEveryTick) {
  DCB* it = box(2, 0, 0, 0, kOne, nullptr, 0, nullptr, DCB_ITEMS);
  it->think = recordThink;
  it->move = countMove;
  it->countdown = 3;
  runCounting(0, 6);
  // Countdown 3, 2, 1, 0: think on the fourth tick; the handler set none, so
  // it thinks again on every later tick.
  EXPECT_EQ(g_visits, (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(g_moves, 6);
  it->move = obj_Nothing;  // the empty handler is not called
  runCounting(6, 2);
  EXPECT_EQ(g_moves, 6);
}

TEST_F(TickTest, RoundsAndBlastsRunAfterTheEffectsAndBeforeTheDecorations) {
  MoveHooks h = move_Hooks();
  h.rounds = roundsHook;
  h.blasts = blastsHook;
  move_SetHooks(&h);
  DCB* d = box(0, 0, 0, 0, kOne);
  d->think = decoThink;
  d->countdown = 0;
  move_WorldTick(0);
  EXPECT_EQ(g_order, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(TickTest, NearListsAreRebuiltEverySixtyFifthTick) {
  DCB* p = person(0, 0, 0, 0);
  move_GatherAll();
  EXPECT_EQ(p->nearCount, 0);
  box(0, 5 * kOne, 0, 0, kOne);  // arrives after the gathering
  run(1, 64);
  EXPECT_EQ(move_GatherCounter(), 64);
  EXPECT_EQ(p->nearCount, 0);
  move_WorldTick(65);
  EXPECT_EQ(move_GatherCounter(), 0);
  EXPECT_EQ(p->nearCount, 1);
}

TEST_F(TickTest, NearListsTakeObjectsWithinReachOfTheKind) {
  DCB* p = person(0, 100 * kOne, 100 * kOne, 0);
  box(0, 110 * kOne + kOne, 100 * kOne, 0, kOne);  // 11 away, reach 1 + 10: in
  box(1, 112 * kOne + kOne, 100 * kOne, 0, kOne);  // 13 away: out
  box(2, 100 * kOne, 100 * kOne, 12 * kOne, kOne);  // 12 above, half 1 + 10: out
  DCB* off = box(3, 101 * kOne, 100 * kOne, 0, kOne);
  off->flags |= DCB_F_OUT_OF_WORLD;
  DCB* noModel = box(4, 101 * kOne, 100 * kOne, 0, kOne);
  noModel->model = nullptr;
  DCB* other = person(1, 101 * kOne, 100 * kOne, 0);  // organics are never candidates
  move_GatherAll();
  ASSERT_EQ(p->nearCount, 1);
  EXPECT_EQ(move_NearEntry(p, 0), dcb_At(DCB_DECORATIONS, 0));
  EXPECT_EQ(move_NearEntry(p, 1), nullptr);
  EXPECT_EQ(other->nearCount, 1);
  // Kinds without a reach get no list.
  DCB* deco = dcb_At(DCB_DECORATIONS, 0);
  move_GatherNear(deco);
  EXPECT_EQ(deco->nearCount, 0);
}

TEST_F(TickTest, AFullPoolLeavesLaterObjectsWithoutLists) {
  for (int32_t i = 0; i < DCB_MAX_DECORATIONS; ++i) box(i, 0, 0, 0, kOne);
  DCB* a = person(0, 0, 0, 0);
  DCB* b = person(1, 0, 0, 0);
  DCB* c = person(2, 0, 0, 0);
  move_GatherAll();
  EXPECT_EQ(a->nearCount, DCB_MAX_DECORATIONS);
  EXPECT_EQ(b->nearCount, DCB_NEAR_POOL - DCB_MAX_DECORATIONS);
  EXPECT_EQ(c->nearCount, 0);
  EXPECT_EQ(move_NearPoolFill(), DCB_NEAR_POOL);
  // The next rebuild starts from an empty pool.
  dcb_ClearSlot(a);
  move_GatherAll();
  EXPECT_EQ(b->nearCount, DCB_MAX_DECORATIONS);
  EXPECT_EQ(c->nearCount, DCB_NEAR_POOL - DCB_MAX_DECORATIONS);
}

TEST_F(TickTest, PauseStopsEverythingButTheNearListCounter) {
  DCB* p = person(0, 0, 0, 0);
  walk(p, 0, 1);
  DCB* d = box(0, 0, 0, 0, kOne);
  d->think = recordThink;
  d->countdown = 0;
  move_SetPaused(true);
  runCounting(1, 20);
  EXPECT_EQ(p->x, 0);
  EXPECT_TRUE(g_visits.empty());
  EXPECT_EQ(move_GatherCounter(), 20);
  move_SetPaused(false);
  runCounting(21, 8);
  EXPECT_GT(p->x, 0);
  EXPECT_FALSE(g_visits.empty());
}

TEST_F(TickTest, FreezeStepsOnlyTheLocalSoldier) {
  DCB* me = person(0, 0, 0, 0);
  DCB* other = person(1, 0, 10 * kOne, 0);
  walk(me, 0, 1);
  walk(other, 0, 1);
  me->control |= DCB_C_TURN_LEFT;
  DCB* it = box(0, 0, 0, 0, kOne, nullptr, 0, nullptr, DCB_ITEMS);
  it->move = countMove;
  obj_SetLocalSoldier(me);
  move_SetFreeze(true);
  run(1, 10);
  EXPECT_NE(me->x, 0);
  EXPECT_NE(me->heading, 0u);
  EXPECT_EQ(me->countdown, 990);
  EXPECT_EQ(other->x, 0);
  EXPECT_EQ(other->countdown, 1000);
  EXPECT_EQ(g_moves, 0);
}

TEST_F(TickTest, OrganicsCountDownAndLetThePickupDelayRunOut) {
  DCB* p = person(0, 0, 0, 0);
  p->countdown = 2;
  p->pickupDelay = 3;
  p->think = recordThink;
  runCounting(0, 5);
  EXPECT_EQ(p->pickupDelay, 0);
  EXPECT_EQ(g_visits, (std::vector<int32_t>{2, 3, 4}));
  // A person without an animation player is not stepped at all.
  ksa_FreePlayer(p->anim);
  p->anim = nullptr;
  g_visits.clear();
  runCounting(5, 3);
  EXPECT_TRUE(g_visits.empty());
}

// A skeleton file that could not be read leaves an empty record: the
// soldier gets a player without frames, and still walks and thinks.
TEST_F(TickTest, ASoldierOfAnEmptySkeletonMovesAndThinks) {
  KsaFile* empty = ksa_Get("missing");
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->data, nullptr);
  DCB* p = person(0, 0, 0, 0);
  ksa_FreePlayer(p->anim);
  p->anim = ksa_NewPlayer(empty);
  ASSERT_NE(p->anim, nullptr);
  p->countdown = 2;
  p->think = recordThink;
  walk(p);
  runCounting(0, 6);
  EXPECT_EQ(g_visits, (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_GT(p->x, 0);  // the walk slot's speed along the heading
  EXPECT_EQ(p->y, 0);
}

TEST_F(TickTest, IndexedGatheringMatchesTheFullScanInOrder) {
  // Objects scattered over several terrain repeats (cells of the index that
  // share buckets), some far below zero, clusters near the probes.
  uint32_t lcg = 12345;
  const auto next = [&lcg](int32_t range) {
    lcg = lcg * 1103515245u + 12345u;
    return static_cast<int32_t>((lcg >> 8) % static_cast<uint32_t>(range)) - range / 2;
  };
  ItemDef vehicle{}, thing{};
  vehicle.type = ITEM_TYPE_VEHICLE;
  thing.type = ITEM_TYPE_OBJECT;
  std::vector<DCB*> probes;
  for (int32_t i = 0; i < 600; ++i) {
    const int32_t cluster = (i % 3) * 1024;
    box(i, (cluster + next(60)) * kOne + next(kOne), (next(60) - cluster) * kOne, next(8) * kOne,
        kOne / 2 + (i % 5) * kOne);
  }
  for (int32_t i = 0; i < 300; ++i)
    box(i, (next(4000)) * kOne, (next(4000)) * kOne, 0, kOne, nullptr, 0, i % 7 ? &thing : &vehicle, DCB_ITEMS);
  for (int32_t i = 0; i < 12; ++i)
    probes.push_back(person(i, ((i % 3) * 1024 + next(40)) * kOne, (next(40) - (i % 3) * 1024) * kOne, 0));
  move_GatherAll();
  const auto brute = [](const DCB* d) {
    std::vector<const DCB*> out;
    const int32_t reach = d->def->type == ITEM_TYPE_VEHICLE ? MOVE_REACH_VEHICLE : MOVE_REACH_PERSON;
    for (DcbTable t : {DCB_DECORATIONS, DCB_ITEMS})
      for (int32_t i = 0; i < dcb_Count(t); ++i) {
        const DCB* c = dcb_At(t, i);
        if (c == d || !c->itemIndex) continue;
        const MoveShape& s = reinterpret_cast<const movetest::FakeModel*>(c->model)->shape;
        if (std::llabs(int64_t(c->x) - d->x) <= int64_t(s.reach) + reach &&
            std::llabs(int64_t(c->y) - d->y) <= int64_t(s.reach) + reach &&
            std::llabs(int64_t(c->z) - d->z) <= int64_t(s.halfSize) + reach)
          out.push_back(c);
      }
    return out;
  };
  int32_t total = 0;
  std::vector<const DCB*> checked(probes.begin(), probes.end());
  for (int32_t i = 0; i < 300; ++i) checked.push_back(dcb_At(DCB_ITEMS, i));
  for (const DCB* d : checked) {
    const std::vector<const DCB*> want = brute(d);
    ASSERT_EQ(d->nearCount, static_cast<int32_t>(want.size()));
    for (int32_t k = 0; k < d->nearCount; ++k) ASSERT_EQ(move_NearEntry(d, k), want[static_cast<size_t>(k)]);
    total += d->nearCount;
  }
  EXPECT_GT(total, 100);
  ASSERT_LT(move_NearPoolFill(), DCB_NEAR_POOL);
}

// ---------------------------------------------------------------- hash

// One scripted scene: soldiers walking about on a ramp among crates, a fall
// and a jump, with a think handler that draws random numbers. Returns the
// hash after every tick.
struct Script {
  uint32_t turnAt = 40;         // tick at which the local soldier starts turning
  uint32_t viewHeading = 0;     // what a view would write each tick
};

void randomThink(DCB* d, int32_t) {
  d->countdown = static_cast<int32_t>(math_Rand() & 15);
  d->k[0] = math_WrapAdd(d->k[0], static_cast<int32_t>(math_Rand()));
}

struct HashTest : MoveScene {
  std::vector<uint64_t> play(const Script& s, int32_t ticks) {
    dcb_ResetWorld();
    move_Reset();
    math_SetSeed(0x10101010);
    DCB* a = person(0, 40 * kOne, 300 * kOne, terr_GroundHeight(40 * kOne, 300 * kOne));
    DCB* b = person(1, 60 * kOne, 310 * kOne, 20 * kOne, false);
    DCB* c = person(2, 80 * kOne, 305 * kOne, terr_GroundHeight(80 * kOne, 305 * kOne));
    a->think = b->think = c->think = randomThink;
    walk(a, 0, 2);
    walk(b, 1, 1);
    walk(c, 3, 2);
    for (int32_t i = 0; i < 8; ++i) {
      DCB* crate = box(i, (50 + 6 * i) * kOne, 302 * kOne, 30 * kOne, kOne);
      crate->think = randomThink;
      crate->z = terr_GroundHeight(crate->x, crate->y) + kOne;
    }
    obj_SetLocalSoldier(a);
    move_InitNearLists();
    std::vector<uint64_t> hashes;
    for (int32_t t = 0; t < ticks; ++t) {
      if (static_cast<uint32_t>(t) == s.turnAt) a->control |= DCB_C_TURN_LEFT;
      if (t == 50) a->control |= DCB_C_JUMP;
      if (t == 52) a->control &= ~DCB_C_JUMP;
      a->targetHeading = s.viewHeading * static_cast<uint32_t>(t);
      b->targetHeading = a->targetHeading;
      move_WorldTick(t);
      hashes.push_back(hash_World());
    }
    return hashes;
  }
};

TEST_F(HashTest, TheSameSceneFromAResetGivesTheSameHashEveryTick) {
  loadTerrain(KitTerrainShape::Ramp, "ramp");
  const std::vector<uint64_t> first = play(Script{}, 200);
  const std::vector<uint64_t> second = play(Script{}, 200);
  ASSERT_EQ(first.size(), second.size());
  for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
  // The world does change from tick to tick.
  EXPECT_NE(first[10], first[11]);
}

TEST_F(HashTest, ADifferentInputChangesTheHashFromItsTickOn) {
  const std::vector<uint64_t> base = play(Script{}, 120);
  Script other;
  other.turnAt = 80;
  const std::vector<uint64_t> changed = play(other, 120);
  for (size_t t = 0; t < 40; ++t) ASSERT_EQ(base[t], changed[t]) << "tick " << t;
  EXPECT_NE(base[40], changed[40]);
  EXPECT_NE(base.back(), changed.back());
}

TEST_F(HashTest, WhatTheViewWritesDoesNotReachTheWorld) {
  const std::vector<uint64_t> base = play(Script{}, 120);
  Script view;
  view.viewHeading = 0x1234567;
  EXPECT_EQ(play(view, 120), base);
}

TEST_F(HashTest, TheRandomStateIsPartOfTheHash) {
  const uint64_t h = hash_World();
  math_Rand();
  EXPECT_NE(hash_World(), h);
  math_SetSeed(MATH_RAND_SEED);
  EXPECT_EQ(hash_World(), h);
}

}  // namespace
