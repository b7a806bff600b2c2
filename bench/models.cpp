// The model pass (transform, clip, light, emit into the rasteriser with no-op
// span routines, called once per polygon with its batch of spans) over the
// class models of the "models" scene, per vertex, against a bare
// mat_TransformPoint loop over the same vertices.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/math.h"
#include "core/mem.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "render/view.h"
#include "tools/kit/sample_models.h"
#include "world/dcb.h"

namespace {

// One unit in 16.16 fixed point: At(tree, 12, -2, 0) stores x = 12 * 65536 = 786432.
constexpr int32_t kOne = 0x10000;

void NoSetup(const SpanContext*) {}
void NoSpan(const SpanRecord*, int32_t) {}

struct Scene {
  std::vector<uint32_t> colour = std::vector<uint32_t>(640 * 480);
  std::vector<int32_t> depth = std::vector<int32_t>(640 * 480);
  std::vector<DCB> objects;
  int64_t vertices = 0;
  int64_t groups = 0;             // rend_DrawModel calls of one pass
  std::vector<Point3> points;     // every vertex drawn, in 16.16
  std::vector<Matrix34> matrices; // the matrix each was drawn with

  // The draw hook is a plain function with no context argument, so Count reaches the scene through
  // this static. It must be set before the hook is installed.
  static Scene*& Current() {
    static Scene* s = nullptr;
    return s;
  }
  // Appends one point and one matrix per vertex, so both vectors stay parallel and index i in one
  // belongs to index i in the other. A group drawn twice in the pass is recorded twice.
  static void Count(const SubModelHeader* sub, int group, const ModelPose* poses, int, uint32_t, int index) {
    Scene* s = Current();
    const ModelGroup& g = sub->groups[group];
    for (int i = 0; i < g.vertexCount; ++i) {
      const ModelVertex& v = sub->vertices[g.firstVertex + i];
      // Multiplying by 256 turns 8 fraction bits into 16: a coordinate of 256 becomes 65536, which
      // is 1.0.
      s->points.push_back(Point3{v.x * 256, v.y * 256, v.z * 256});
      s->matrices.push_back(poses[index].m);
    }
    s->vertices += g.vertexCount;
    ++s->groups;
  }

  ModelEntry* Load(const KitModel& m, const char* file) {
    std::vector<uint8_t> image;
    std::string error;
    kit_Model3diBuild(m, &image, &error);
    ModelEntry* e = modelbin_LoadMemory(image.data(), image.size(), file, 0);
    if (e) mdl_BindHooks(e);
    return e;
  }
  // Takes whole-unit coordinates and scales them to 16.16. The height stays 0 from the value
  // initialisation.
  DCB At(ModelEntry* model, double x, double y, uint32_t heading) {
    DCB d{};
    d.model = model;
    d.x = int32_t(x * kOne);
    d.y = int32_t(y * kOne);
    d.heading = heading;
    d.heldItem = -1;
    return d;
  }

  Scene() {
    mem_SetHeapSizes(32 << 20, 64 << 10, 256 << 10);
    mem_Init();
    mem_InitSysMem();
    math_InitSinTable();
    rast_InitSpanReciprocals();
    rast_BuildSpanTable();
    for (int i = 0; i < 256; ++i) rast_SetSpanFuncs(i, NoSetup, NoSpan);
    modelbin_Reset();
    ModelEntry* helo = Load(kit_ModelHelicopter("helo"), "helo");
    ModelEntry* house = Load(kit_ModelBuilding("house"), "house");
    ModelEntry* tree = Load(kit_ModelTree("tree"), "tree");
    ModelEntry* soldier = Load(kit_ModelSoldier("soldier"), "soldier");
    ModelEntry* bomb = Load(kit_ModelBomb("bomb"), "bomb");
    modelbin_AverageColours();
    DCB h = At(helo, 20, 5, 0x50000000);
    h.k[0] = 0xD000000;
    objects.push_back(h);
    objects.push_back(At(house, 25, -6, 0x18000000));
    objects.push_back(At(tree, 12, -2, 0));
    objects.push_back(At(soldier, 8, 1, 0xC0000000));
    objects.push_back(At(bomb, 5, 0, 0));
    ViewParams p{};
    p.z = 2 * kOne;
    p.pixels = colour.data();
    p.depth = depth.data();
    p.width = 640;
    p.rows = 480;
    // The pitch is in bytes: 640 pixels of 4 bytes make 2560. The size, pitch and inclusive clip
    // limits must agree with the 640 * 480 buffers above.
    p.rowPitch = 640 * 4;
    p.clipX1 = 639, p.clipY1 = 479;
    p.fov = 70;
    view_Setup(view_Main(), &p);
    rast_SetTarget(view_Main(), 0x10000, 0, 0, 0);
    rend_SetView(nullptr);
    Current() = this;
    rend_SetDrawTestHook(Count);
    // One untimed pass records the vertices. The hook is removed straight after it, since
    // otherwise each timed pass would grow the vectors and raise the vertex count that the rates
    // are based on.
    Pass();
    rend_SetDrawTestHook(nullptr);
  }

  void Pass() {
    const Point3 light{REND_LIGHT_X, REND_LIGHT_Y, REND_LIGHT_Z};
    rend_BeginFrame(&light, REND_AMBIENT, REND_DIFFUSE, 0x10000, 0, 0);
    rend_ClearAnimCounters();
    const ViewRecord* view = view_Main();
    for (DCB& d : objects) {
      const Point3 world{d.x, d.y, d.z};
      Point3 c;
      // The object's origin goes to camera space and is then tested with the model's radius, so an
      // object outside the view is skipped before any of its vertices is touched.
      mat_TransformPoint(&view->camera, &world, &c);
      const int32_t flags = view_ProjectPoint(view_Main(), &c, d.model->radius);
      if (flags == VIEW_OUTSIDE) continue;
      // The view pointer is the same record just projected into, so lastRadius is read after this
      // object's projection. A too-near object gets the fixed mask 0x3E, bits 1 to 5, in place of
      // its return value.
      rend_SelectLod(&d, view->lastRadius, flags == VIEW_TOO_NEAR ? 0x3Eu : uint32_t(flags));
    }
    rend_DrawTranslucent();
  }
};

// Built on the first call, then shared by the three benchmarks, so the set-up falls outside their
// timed loops.
Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_ModelPass(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    s.Pass();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * s.vertices);
  rast_SetTarget(view_Main(), 0x10000, 0, 0, 0);
  s.Pass();
  const RendCounts c = rend_Counts();
  state.counters["vertices"] = double(s.vertices);
  state.counters["groups"] = double(s.groups);
  state.counters["faces"] = c.faces;
  state.counters["triangles"] = rast_TriangleCount();
  state.counters["spans"] = rast_SpanCount();
}
BENCHMARK(BM_ModelPass);

// The same pass without the rasteriser (polygons counted, not drawn).
void BM_ModelPassCountOnly(benchmark::State& state) {
  Scene& s = TheScene();
  // Set after TheScene(), so that the recording pass in the constructor still runs in the normal
  // mode when this benchmark is the first to run.
  rend_SetCountOnly(1);
  for (auto _ : state) {
    s.Pass();
    benchmark::ClobberMemory();
  }
  rend_SetCountOnly(0);
  state.SetItemsProcessed(state.iterations() * s.vertices);
}
BENCHMARK(BM_ModelPassCountOnly);

void BM_BareTransform(benchmark::State& state) {
  Scene& s = TheScene();
  // Sized before the loop, so that no allocation is timed.
  std::vector<Point3> out(s.points.size());
  for (auto _ : state) {
    for (size_t i = 0; i < s.points.size(); ++i) mat_TransformPoint(&s.matrices[i], &s.points[i], &out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // The point count equals the vertex count of the model pass, so the per-item rates compare
  // directly.
  state.SetItemsProcessed(state.iterations() * int64_t(s.points.size()));
}
BENCHMARK(BM_BareTransform);

}  // namespace
