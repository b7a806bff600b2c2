// The worst AI tick: 128 computer soldiers, two teams of 64 facing each
// other across a flat field among 1024 box decorations (12 faces each, which
// the line-of-sight tests cross), all alerted with a target in sight, over
// 2,000 ticks. Every tick is timed on its own: p50, p99 and the maximum in
// microseconds. Baseline in the same run: the same ticks with the soldiers
// bound to "org0" (no thinking). Target: p99 at most 4x the baseline's,
// maximum under the 16 ms tick. Beside it, the decoration pass of sight on
// its own over the same field, against the slot-order scan.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/bench_world.h"
#include "core/math.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/evt.h"
#include "world/group.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/los.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int32_t kHalf = kOne / 2;

struct FakeModel {
  MoveShape shape;
};
int shapeOf(const ModelEntry* model, MoveShape* out) {
  *out = reinterpret_cast<const FakeModel*>(model)->shape;
  return 1;
}

// Box faces of half-size kHalf about the object's position.
int boxModel(const DCB* o, int32_t* radius, int32_t* parts) {
  if (!o->model) return 0;
  *radius = 2 * kHalf;
  *parts = 1;
  return 1;
}
int boxPart(const DCB* o, int32_t part, Matrix34* m) {
  if (part != 0) return 0;
  const PosAngles pa{o->x, o->y, o->z, 0, 0, 0};
  mat_FromOrientation(m, &pa);
  return 1;
}
int32_t boxFaceCount(const DCB*, int32_t part) { return part == 0 ? 12 : 0; }
int boxFace(const DCB*, int32_t, int32_t index, LosFace* f) {
  benchworld::CubeFace(kHalf, index, f);
  return 1;
}
const LosGeometry kBoxes = {boxModel, boxPart, boxFaceCount, boxFace};
int32_t objectTest(int table, LosSegment* segment) {
  if (table != LOS_DECORATIONS) return 1;
  return los_TestDecorations(segment, &kBoxes);
}

struct World {
  benchworld::Walker walk;
  ItemDef person{}, crate{};
  FakeModel model{};
  int32_t tick = 1;

  World() {
    benchworld::Start("br2_bench_ai", KitTerrainShape::Flat, true);
    KitKsaSequence seq;
    seq.frames.resize(8);
    walk.build(seq);
    for (PanimSlot& s : walk.table.slots) s.speedFactor1 = kOne;
    person.type = ITEM_TYPE_PERSON;
    person.animTable = &walk.table;
    crate.type = ITEM_TYPE_DECORATION;
    crate.id = 2000;
    model.shape = MoveShape{kHalf, kHalf, 0, nullptr, 0};
  }

  void reset(bool thinking) {
    dcb_ResetWorld();
    move_Reset();
    obj_Reset();
    math_SetSeed(MATH_RAND_SEED);
    MoveHooks hooks{};
    hooks.modelShape = shapeOf;
    move_SetHooks(&hooks);
    los_SetObjectTest(objectTest);
    const int32_t ground = terr_GroundHeight(300 * kOne, 300 * kOne);
    for (int32_t i = 0; i < 128; ++i) {
      DCB* d = dcb_At(DCB_ORGANICS, i);
      const int32_t team = 1 + i / 64, row = i % 64;
      benchworld::Place(d, &person, (team == 1 ? 260 : 340) * kOne + (row % 8) * 2 * kOne,
                        260 * kOne + (row / 8) * 10 * kOne, ground, 1 + uint32_t(i));
      d->heading = team == 1 ? 0 : 0x80000000u;
      d->health = 30000;
      d->team = int16_t(team);
      d->group = int16_t(2 + team);
      d->weapon = 8;
      d->anim = ksa_NewPlayer(&walk.skeleton);
      d->countdown = i % 16;
      d->think = thinking ? obj_ThinkOrg1 : obj_NothingThink;
      AIBrain* b = ai_AllocBrain(d);
      b->aimScale = b->engage = b->factor3 = kOne;
      b->closeRange = 16 * kOne;
      b->sightRange = 1024 * kOne;
      b->viewAngle = 0x8000;
      b->timerA = b->timerB = b->timerC = 310;
      b->forgetTime = 18600;
      b->fireMemory = 3720;
      b->dodgeAngle = 32;
      b->weapon = 8;
      b->alertState = 2;
      b->lookTicks = 187;
      b->searchTicks = 62;
    }
    // Each soldier targets its opposite number.
    for (int32_t i = 0; i < 128; ++i)
      dcb_At(DCB_ORGANICS, i)->brain->target = dcb_Ref(dcb_At(DCB_ORGANICS, (i + 64) % 128));
    for (int32_t i = 0; i < DCB_MAX_DECORATIONS; ++i) {
      DCB* d = dcb_At(DCB_DECORATIONS, i);
      // A loose grid over the field between and around the squads.
      benchworld::Place(d, &crate, 240 * kOne + (i % 32) * 5 * kOne + (i / 32 % 2) * 2 * kOne,
                        240 * kOne + (i / 32) * 4 * kOne, ground + kHalf, 5000 + uint32_t(i));
      d->health = 100;
      d->countdown = OBJ_COUNTDOWN_NEVER;
      d->model = reinterpret_cast<ModelEntry*>(&model);
    }
    dcb_RaiseCount(DCB_ORGANICS, 128);
    dcb_RaiseCount(DCB_DECORATIONS, DCB_MAX_DECORATIONS);
    mission_InitGroups();
    move_InitNearLists();
    tick = 1;
  }
};

World& world() {
  static World w;
  return w;
}

void run(benchmark::State& state, bool thinking) {
  World& w = world();
  w.reset(thinking);
  std::vector<double> us;
  us.reserve(4096);
  benchtiming::Sample(state, us, [] {}, [&w] {
    move_WorldTick(w.tick++);
    evt_TickStaggered();
  });
  state.counters["max_us"] = benchtiming::Percentile(us, 1.0);
  los_SetObjectTest(nullptr);
}

void BM_AiTickBaselineOrg0(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_AiTickBaselineOrg0)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_AiTickOrg1(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AiTickOrg1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The decoration pass alone over the same field: 256 sight segments from a
// soldier's eye to a soldier of the other team, through the grid and
// against the slot-order scan of all 1024 decorations (the baseline).
void sightPasses(benchmark::State& state, bool grid) {
  World& w = world();
  w.reset(true);
  std::vector<LosSegment> segments;
  for (int32_t i = 0; i < 256; ++i) {
    const DCB* a = dcb_At(DCB_ORGANICS, (i * 37) % 64);
    const DCB* b = dcb_At(DCB_ORGANICS, 64 + (i * 53) % 64);
    const Point3 from{a->x, a->y, a->z + kOne}, to{b->x, b->y, b->z};
    LosSegment s;
    if (los_BuildSegment(&from, &to, &s) == 1) segments.push_back(s);
  }
  int32_t blocked = 0;
  for (auto _ : state)
    for (const LosSegment& s : segments) {
      LosSegment t = s;
      const int32_t r = grid ? los_TestDecorations(&t, &kBoxes)
                             : los_TestObjects(dcb_Table(DCB_DECORATIONS), dcb_Count(DCB_DECORATIONS), &t, &kBoxes);
      blocked += r == 0;
    }
  benchmark::DoNotOptimize(blocked);
  state.counters["segments"] = double(segments.size());
  los_SetObjectTest(nullptr);
}

void BM_SightLinearScan(benchmark::State& state) { sightPasses(state, false); }
BENCHMARK(BM_SightLinearScan)->Unit(benchmark::kMicrosecond);

void BM_SightDecorationGrid(benchmark::State& state) { sightPasses(state, true); }
BENCHMARK(BM_SightDecorationGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
