// A heavy firefight: 512 rounds in flight among 256 soldiers, 1024 items and
// 1024 box decorations on a flat terrain. Each sample times one tick of the
// flight and the blasts (round_UpdateAll + round_ApplyBlasts); the ring is
// filled with 512 fresh rounds between samples, untimed. Baseline, in the
// same run: a bare loop doing only the box test of the same segments against
// every soldier, item and decoration. The counters give p50 and p99 in
// microseconds; the goal is a p99 within twice the baseline's and under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/bench_world.h"
#include "core/math.h"
#include "world/combat.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/item.h"
#include "world/los.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/round.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int32_t kHalf = kOne / 2;
char g_model;
ModelEntry* const kModel = reinterpret_cast<ModelEntry*>(&g_model);

// Box faces of half-size 0.5, as the sight faces give them.
int model(const DCB* o, int32_t* r, int32_t* parts) {
  if (o->model != kModel) return 0;
  *r = kOne;
  *parts = 1;
  return 1;
}
int part(const DCB* o, int32_t p, Matrix34* m) {
  if (p != 0) return 0;
  const PosAngles pa{o->x, o->y, o->z, o->heading, 0, 0};
  mat_FromOrientation(m, &pa);
  return 1;
}
int32_t faceCount(const DCB*, int32_t p) { return p == 0 ? 12 : 0; }
int face(const DCB*, int32_t, int32_t index, LosFace* f) {
  benchworld::CubeFace(kHalf, index, f);
  return 1;
}
const LosGeometry kFaces = {model, part, faceCount, face};

int32_t personParts(const DCB* p, CombatPart* parts, int32_t max) {
  const int32_t n = std::min<int32_t>(max, COMBAT_POSE_PARTS);
  for (int32_t i = 0; i < n; i++) {
    const PosAngles pa{p->x, p->y, p->z + 6554 + i * 7864, p->heading, 0, 0};
    mat_FromOrientation(&parts[i].toWorld, &pa);
    parts[i].centre = {p->x, p->y, p->z + 6554 + i * 7864};
    parts[i].radius = 6554;
  }
  return n;
}
const CombatGeometry kGeometry = {personParts, nullptr, nullptr, nullptr, nullptr};

struct World {
  ItemDef person{}, crate{}, thing{};
  int32_t ground = 0;
  uint32_t fired = 0;

  World() {
    benchworld::Start("br2_bench_rounds", KitTerrainShape::Flat, false);
    ground = terr_GroundHeight(200 * kOne, 200 * kOne);
    wpn_InitNames(nullptr);
    person.type = ITEM_TYPE_PERSON;
    person.hp[1] = 0;
    crate.type = ITEM_TYPE_DECORATION;
    thing.type = ITEM_TYPE_OBJECT;
    combat_SetGeometry(&kGeometry, &kFaces);
    reset();
  }

  void place(DCB* d, ItemDef* def, int32_t x, int32_t y, int32_t z, uint32_t serial) {
    benchworld::Place(d, def, x, y, z, serial);
    d->health = 30000;
    d->model = kModel;
  }

  void reset() {
    dcb_ResetWorld();
    move_Reset();
    round_InitAll();
    dcb_ClearDangerZones();
    math_SetSeed(MATH_RAND_SEED);
    const int32_t x0 = 200 * kOne, y0 = 200 * kOne;
    for (int32_t i = 0; i < DCB_MAX_ORGANICS; ++i)
      place(dcb_At(DCB_ORGANICS, i), &person, x0 + (i % 16) * 4 * kOne, y0 + (i / 16) * 4 * kOne, ground,
            1 + uint32_t(i));
    for (int32_t i = 0; i < DCB_MAX_ITEMS; ++i)
      place(dcb_At(DCB_ITEMS, i), &thing, x0 + kOne + (i % 32) * 2 * kOne, y0 + kOne + (i / 32) * 2 * kOne,
            ground + kHalf, 1000 + uint32_t(i));
    for (int32_t i = 0; i < DCB_MAX_DECORATIONS; ++i)
      place(dcb_At(DCB_DECORATIONS, i), &crate, x0 + (i % 32) * 2 * kOne, y0 + kOne + (i / 32) * 2 * kOne,
            ground + kHalf, 3000 + uint32_t(i));
    dcb_RaiseCount(DCB_ORGANICS, DCB_MAX_ORGANICS);
    dcb_RaiseCount(DCB_ITEMS, DCB_MAX_ITEMS);
    dcb_RaiseCount(DCB_DECORATIONS, DCB_MAX_DECORATIONS);
  }

  // Fills the whole ring with fresh rounds: rifle rounds mostly, some
  // grenades, from the soldiers in any direction.
  void refill() {
    for (int32_t i = 0; i < ROUND_RING; i++) {
      DCB* s = dcb_At(DCB_ORGANICS, int32_t(fired++ % DCB_MAX_ORGANICS));
      const CombatShot shot{s->x, s->y, s->z + kOne, math_Rand() << 16, (math_Rand() & 0x3FF) << 16};
      round_Fire(&shot, s, fired % 64 == 0 ? 33 : 7);
    }
  }
};

World& world() {
  static World w;
  return w;
}

void BM_RoundsAndBlasts(benchmark::State& state) {
  World& w = world();
  w.reset();
  std::vector<double> us;
  int32_t tick = 0;
  benchtiming::Sample(
      state, us,
      [&] {
        state.PauseTiming();
        w.refill();
        state.ResumeTiming();
      },
      [&tick] {
        round_TickHook(tick++);
        round_ApplyBlasts();
      });
}
BENCHMARK(BM_RoundsAndBlasts)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The bare box test of each live round's segment against every object.
void BM_BareBoxTest(benchmark::State& state) {
  World& w = world();
  w.reset();
  std::vector<double> us;
  uint64_t sink = 0;
  int32_t tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.refill();
    state.ResumeTiming();
    us.push_back(benchtiming::Micros([&sink] {
      for (int32_t i = 0; i < ROUND_RING; i++) {
        const DCB* r = round_At(i);
        if (r->itemIndex == 0) continue;
        const int64_t ex = int64_t(r->x) + r->vx, ey = int64_t(r->y) + r->vy, ez = int64_t(r->z) + r->vz;
        const int64_t mnx = std::min<int64_t>(r->x, ex), mxx = std::max<int64_t>(r->x, ex);
        const int64_t mny = std::min<int64_t>(r->y, ey), mxy = std::max<int64_t>(r->y, ey);
        const int64_t mnz = std::min<int64_t>(r->z, ez), mxz = std::max<int64_t>(r->z, ez);
        for (DcbTable t : {DCB_ORGANICS, DCB_ITEMS, DCB_DECORATIONS}) {
          const int32_t n = dcb_Count(t);
          const int64_t reach = t == DCB_ORGANICS ? 2 * kOne : kOne;
          for (int32_t k = 0; k < n; k++) {
            const DCB* o = dcb_At(t, k);
            if (o->itemIndex == 0) continue;
            sink += int64_t(o->x) + reach >= mnx && int64_t(o->x) - reach <= mxx && int64_t(o->y) + reach >= mny &&
                    int64_t(o->y) - reach <= mxy && int64_t(o->z) + reach >= mnz && int64_t(o->z) - reach <= mxz;
          }
        }
      }
    }));
    // The same world moves on as in the measured run.
    state.PauseTiming();
    round_TickHook(tick++);
    round_ApplyBlasts();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sink);
  benchtiming::ReportPercentiles(state, us);
}
BENCHMARK(BM_BareBoxTest)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
