// The worst AI tick: 128 computer soldiers, two teams of 64 facing each
// other across a flat field among 1024 box decorations (12 faces each, which
// the line-of-sight tests cross), all alerted with a target in sight, over
// 2,000 ticks. Every tick is timed on its own: p50, p99 and the maximum in
// microseconds. Baseline in the same run: the same ticks with the soldiers
// bound to "org0" (no thinking). Target: p99 at most 4x the baseline's,
// maximum under the 16 ms tick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "gfx2d/color.h"
#include "tools/kit/ksa.h"
#include "tools/kit/terrain.h"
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
#include "world/terrain.h"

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
  const int32_t h = kHalf;
  const int axis = index / 4, sign = (index / 2) % 2 ? -1 : 1, tri = index % 2;
  const int32_t c[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  for (int i = 0; i < 3; i++) {
    int32_t p[3];
    p[axis] = sign * h;
    const int k = order[tri][sign > 0 ? i : 2 - i];
    p[u] = c[k][0];
    p[v] = c[k][1];
    f->v[i] = {p[0], p[1], p[2]};
  }
  f->normal[0] = f->normal[1] = f->normal[2] = 0;
  f->normal[axis] = int16_t(sign * 0x4000);
  f->distance = -h / 256;
  f->boxMin = f->boxMax = f->v[0];
  for (int i = 1; i < 3; i++) {
    f->boxMin = {std::min(f->boxMin.x, f->v[i].x), std::min(f->boxMin.y, f->v[i].y), std::min(f->boxMin.z, f->v[i].z)};
    f->boxMax = {std::max(f->boxMax.x, f->v[i].x), std::max(f->boxMax.y, f->v[i].y), std::max(f->boxMax.z, f->v[i].z)};
  }
  f->projection = axis == 2 ? 0 : axis == 1 ? 1 : 2;
  f->material = 0;
  return 1;
}
const LosGeometry kBoxes = {boxModel, boxPart, boxFaceCount, boxFace};
int32_t objectTest(int table, LosSegment* segment) {
  if (table != LOS_DECORATIONS) return 1;
  return los_TestObjects(dcb_At(DCB_DECORATIONS, 0), dcb_Count(DCB_DECORATIONS), segment, &kBoxes);
}

struct World {
  std::vector<uint8_t> block;
  KsaFile skeleton{};
  PanimTable table{};
  ItemDef person{}, crate{};
  FakeModel model{};
  int32_t tick = 1;

  World() {
    mem_SetHeapSizes(96u << 20, 8u << 20, 1u << 20);
    mem_Init();
    mem_InitTempMem();
    mem_InitSysMem();
    file_Reset();
    color_Reset();
    session_Reset();
    ksa_InitCache();
    char tmpl[] = "/tmp/br2_bench_ai_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    const std::filesystem::path dir = tmpl;
    KitTerrain t;
    t.name = "bench";
    t.shape = KitTerrainShape::Flat;
    if (!kit_WriteTerrain(dir.string(), t)) std::abort();
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    if (terr_Load("bench", 0, 0, nullptr) != 1) std::abort();
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    KitKsaSequence seq;
    seq.frames.resize(8);
    const std::vector<uint8_t> image = kit_KsaBuild({seq});
    block.assign(image.begin() + KSA_HEADER_SIZE, image.end());
    wr_s32le(block.data() + 4, KSA_SEQUENCE_SIZE);
    std::strcpy(skeleton.name, "bench.ksa");
    skeleton.version = 1;
    skeleton.size = static_cast<int32_t>(block.size());
    skeleton.sequenceCount = 1;
    skeleton.data = block.data();
    for (PanimSlot& s : table.slots) s.speedFactor1 = kOne;
    for (int d = 0; d < 8; ++d)
      for (int base : {20, 28, 36, 44, 52, 60, 68, 76, 84, 92}) {
        table.slots[base + d].direction = static_cast<uint32_t>(d) << 29;
        table.slots[base + d].speed = base >= 60 ? 6554 : 3277;
      }
    person.type = ITEM_TYPE_PERSON;
    person.animTable = &table;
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
      std::memset(d, 0, sizeof *d);
      const int32_t team = 1 + i / 64, row = i % 64;
      d->itemIndex = 1;
      d->def = &person;
      d->serial = 1 + uint32_t(i);
      d->x = (team == 1 ? 260 : 340) * kOne + (row % 8) * 2 * kOne;
      d->y = 260 * kOne + (row / 8) * 10 * kOne;
      d->z = ground;
      d->heading = team == 1 ? 0 : 0x80000000u;
      d->health = 30000;
      d->team = int16_t(team);
      d->group = int16_t(2 + team);
      d->weapon = 8;
      d->anim = ksa_NewPlayer(&skeleton);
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
      std::memset(d, 0, sizeof *d);
      d->itemIndex = 1;
      d->def = &crate;
      d->serial = 5000 + uint32_t(i);
      // A loose grid over the field between and around the squads.
      d->x = 240 * kOne + (i % 32) * 5 * kOne + (i / 32 % 2) * 2 * kOne;
      d->y = 240 * kOne + (i / 32) * 4 * kOne;
      d->z = ground + kHalf;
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

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

void run(benchmark::State& state, bool thinking) {
  World& w = world();
  w.reset(thinking);
  std::vector<double> us;
  us.reserve(4096);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    move_WorldTick(w.tick++);
    evt_TickStaggered();
    const auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  state.counters["p50_us"] = percentile(us, 0.50);
  state.counters["p99_us"] = percentile(us, 0.99);
  state.counters["max_us"] = percentile(us, 1.0);
  los_SetObjectTest(nullptr);
}

void BM_AiTickBaselineOrg0(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_AiTickBaselineOrg0)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_AiTickOrg1(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AiTickOrg1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
