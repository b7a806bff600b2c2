// A worst-case world tick on a kit-built ramp terrain: 256 soldiers running
// about among 1024 items (each with a move handler) and 1024 decorations,
// packed so tightly that the near-list pool fills. Every tick is timed on
// its own; the counters give the median and the 99th percentile in
// microseconds against the 16 ms tick (the goal is a p99 under 2 ms). The
// rebuild of the near lists (every 65th tick) is part of the sample.
// Baseline: one walk over the same tables summing a field of every slot.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/bench_world.h"
#include "core/math.h"
#include "world/dcb.h"
#include "world/hash.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/terrain.h"

namespace {

// Steps a crowded world and times each tick, alone or followed by a hash of the world, beside a
// plain walk over the same slots. All benchmarks share one static World, and each calls reset()
// first, which refills the tables and reseeds the random numbers so that none inherits another's
// state. Within reset() the slots are filled before the counts are raised, and the near lists are
// built last from the finished layout. The tick number lives in World and advances with each timed
// call.
constexpr int32_t kOne = 0x10000;

struct FakeModel {
  MoveShape shape;
};
// Casts back to FakeModel, which holds only because the model pointers that reset() stores all
// point to one.
int shapeOf(const ModelEntry* model, MoveShape* out) {
  *out = reinterpret_cast<const FakeModel*>(model)->shape;
  return 1;
}
void itemMove(DCB* d) { d->k[1] = math_WrapAdd(d->k[1], 1); }
// Thinks again after 30 to 61 ticks; the draw comes from the generator seeded in reset().
void personThink(DCB* d, int32_t) { d->countdown = 30 + static_cast<int32_t>(math_Rand() & 31); }

struct World {
  benchworld::Walker walk;
  ItemDef person{}, crate{}, thing{};
  FakeModel model{};
  int32_t tick = 1;

  World() {
    benchworld::Start("br2_bench_tick", KitTerrainShape::Ramp, true);
    KitKsaSequence seq;
    seq.frames.resize(8);
    seq.frames[2].event = 64;  // footsteps
    seq.frames[6].event = 67;
    walk.build(seq);
    person.type = ITEM_TYPE_PERSON;
    // Points into this object's own walk member, so a World must stay where it was built.
    person.animTable = &walk.table;
    crate.type = ITEM_TYPE_DECORATION;
    crate.id = 2000;
    thing.type = ITEM_TYPE_OBJECT;
    thing.id = 3000;
    model.shape = MoveShape{kOne / 2, kOne / 2, 0, nullptr, 0};
    reset();
  }

  void place(DCB* d, ItemDef* def, int32_t x, int32_t y, uint32_t serial) {
    benchworld::Place(d, def, x, y, terr_GroundHeight(x, y), serial);
    d->health = 100;
    // Staggers the countdowns over 0 to 59, so they don't all run out on one tick: serial 61
    // starts at 1.
    d->countdown = static_cast<int32_t>(serial % 60);
  }

  void reset() {
    dcb_ResetWorld();
    move_Reset();
    math_SetSeed(MATH_RAND_SEED);
    MoveHooks hooks{};
    hooks.modelShape = shapeOf;
    move_SetHooks(&hooks);
    const int32_t x0 = 100 * kOne, y0 = 300 * kOne;
    // Sixteen soldiers to a row, 4 units apart: number 37 is in column 5, row 2, at x = 120, y =
    // 308. Items and decorations go over the same area at 2-unit spacing, which is what crowds it.
    for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i) {
      DCB* d = dcb_At(DCB_ORGANICS, i);
      place(d, &person, x0 + (i % 16) * 4 * kOne, y0 + (i / 16) * 4 * kOne, 1 + static_cast<uint32_t>(i));
      d->anim = ksa_NewPlayer(&walk.skeleton);
      d->think = personThink;
      d->weapon = -1;
      d->flags = i == 0 ? static_cast<uint32_t>(DCB_F_PLAYER_SOLDIER) : 0u;
      // Mixes eight values of the low three bits with gaits 1 and 2: soldier 5 gets low bits 5 and
      // gait 2.
      d->control = static_cast<uint32_t>(i & 7) | ((1u + (i & 1)) << DCB_C_GAIT_SHIFT);
      // The product wraps modulo 2^32, scattering neighbours' headings over the full range.
      d->heading = static_cast<uint32_t>(i) * 0x9E3779B9u;
    }
    for (int32_t i = 0; i < DCB_MAX_ITEMS; ++i) {
      DCB* d = dcb_At(DCB_ITEMS, i);
      place(d, &thing, x0 + 1 * kOne + (i % 32) * 2 * kOne, y0 + 1 * kOne + (i / 32) * 2 * kOne,
            1000 + static_cast<uint32_t>(i));
      d->model = reinterpret_cast<ModelEntry*>(&model);
      d->move = itemMove;
    }
    for (int32_t i = 0; i < DCB_MAX_DECORATIONS; ++i) {
      DCB* d = dcb_At(DCB_DECORATIONS, i);
      place(d, &crate, x0 + (i % 32) * 2 * kOne, y0 + kOne + (i / 32) * 2 * kOne, 3000 + static_cast<uint32_t>(i));
      d->model = reinterpret_cast<ModelEntry*>(&model);
    }
    dcb_RaiseCount(DCB_ORGANICS, DCB_MAX_ORGANICS);
    dcb_RaiseCount(DCB_ITEMS, DCB_MAX_ITEMS);
    dcb_RaiseCount(DCB_DECORATIONS, DCB_MAX_DECORATIONS);
    obj_SetLocalSoldier(dcb_At(DCB_ORGANICS, 0));
    move_InitNearLists();
    tick = 1;
  }
};

World& world() {
  static World w;
  return w;
}

template <typename Fn>
void timed(benchmark::State& state, Fn fn) {
  std::vector<double> us;
  // Room for 65,536 samples, well above the 4,000 iterations used here, to avoid reallocating
  // while sampling.
  us.reserve(1 << 16);
  // The preparation step is empty because nothing needs changing between calls.
  benchtiming::Sample(state, us, [] {}, fn);
  benchtiming::ReportBudget(state, us);
}

void BM_WorldTick(benchmark::State& state) {
  World& w = world();
  w.reset();
  timed(state, [&w] { move_WorldTick(w.tick++); });
  state.counters["near_pool"] = move_NearPoolFill();
}
// With a rebuild every 65 ticks, 4,000 ticks hold about 61, or 1.5% of the samples, enough for
// rebuild cost to reach the 99th percentile.
BENCHMARK(BM_WorldTick)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_WorldTickAndHash(benchmark::State& state) {
  World& w = world();
  w.reset();
  uint64_t sink = 0;
  timed(state, [&w, &sink] {
    move_WorldTick(w.tick++);
    // Folding each hash into sink, which is used after the loop, keeps the hashing from being
    // optimised away.
    sink ^= hash_World();
  });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_WorldTickAndHash)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void sumSlot(int32_t, const DCB& d, void* user) {
  *static_cast<int64_t*>(user) += d.x;
}
void BM_BaselineWalkSum(benchmark::State& state) {
  World& w = world();
  w.reset();
  // Needs 64 bits: 2,304 slots at x = 100 * 65536 or more add up to over 15 billion.
  int64_t sum = 0;
  timed(state, [&sum] { dcb_Walk(sumSlot, &sum); });
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BaselineWalkSum)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// Timed by the library's own loop, so it reports a mean and no percentiles. No tick runs between
// passes.
void BM_GatherAll(benchmark::State& state) {
  World& w = world();
  w.reset();
  for (auto _ : state) move_GatherAll();
}
BENCHMARK(BM_GatherAll)->Unit(benchmark::kMicrosecond);
}  // namespace
