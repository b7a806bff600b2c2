// Scenes of the terrain view over the kit's hills terrain: "lake" (eye height
// across the lake to the hills), "fog", "underwater", "up", "down", "edge"
// (a corner of the world), "high" (600 units up), "zoom" (a narrow field of
// view on the cliff) and "odd" (an odd-sized view inside a larger buffer).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "tools/kit/model3di.h"
#include "tools/kit/sample_models.h"
#include "world/dcb.h"
#include "render/tview.h"
#include "render/viewlist.h"
#include "tools/kit/scene.h"
#include "tools/kit/terrain_hills.h"
#include "world/terrain.h"

namespace {

constexpr int32_t kOne = 0x10000;

uint32_t deg(double d) { return uint32_t(int64_t(d * 4294967296.0 / 360.0)); }

// Loads the hills (or its fogged variant) into fresh game heaps from a
// scratch folder; 0 when that fails.
int loadHills(int fogLevel) {
  terr_Free();
  tview_FreeTiles();
  mem_ResetAll();
  mem_SetHeapSizes(64u << 20, 8u << 20, 1u << 20);
  if (mem_Init() != 0 || mem_InitTempMem() != 0 || mem_InitSysMem() != 0) return 0;
  file_Reset();
  color_Reset();
  char dir[] = "/tmp/br2scene_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string name = fogLevel ? "hillsfog" : "hills";
  int ok = kit_WriteHillsTerrain(dir, name, fogLevel) ? 1 : 0;
  std::error_code ec;
  const std::filesystem::path back = std::filesystem::current_path(ec);
  if (ok && chdir(dir) == 0) {
    ok = terr_Load(name.c_str(), 0, 0, nullptr);
    if (chdir(back.c_str()) != 0) ok = 0;
  } else {
    ok = 0;
  }
  std::filesystem::remove_all(dir, ec);
  if (!ok) return 0;
  modelbin_Reset();
  if (!tview_AllocTiles(8, 0)) return 0;
  tview_GammaMaps();
  tview_InitWater();
  tview_ClearTiles();
  return 1;
}

void unload() {
  view_SetExtraObjects(nullptr, 0);
  rend_SetView(nullptr);
  modelbin_FreeAll();
  tview_FreeTiles();
  terr_Free();
  file_Reset();
  mem_ResetAll();
}

int32_t ground(double x, double y) { return terr_SurfaceHeight(int32_t(x * kOne), int32_t(y * kOne)); }

// The whole view composition over the terrain.
void drawTerrainView(ViewRecord* v, uint32_t tick) {
  view_FrameState()->tick = tick;
  view_Render(0, 0x20000, 0x20000, 0x10000, v, 0);
}


struct Shot {
  double x, y;
  double above;  // units above the ground, or the height itself when absolute
  bool absolute;
  double yaw, pitch, roll;
  int fov;
  uint32_t tick;
};

void drawShot(KitSceneFrame* f, const Shot& s) {
  const int32_t z = s.absolute ? int32_t(s.above * kOne) : ground(s.x, s.y) + int32_t(s.above * kOne);
  f->SetCamera(int32_t(s.x * kOne), int32_t(s.y * kOne), z, deg(s.yaw), deg(s.pitch), deg(s.roll), s.fov);
  drawTerrainView(f->view, s.tick);
}

ModelEntry* loadModel(const KitModel& model, const char* file) {
  std::vector<uint8_t> image;
  std::string error;
  if (!kit_Model3diBuild(model, &image, &error)) return nullptr;
  ModelEntry* e = modelbin_LoadMemory(image.data(), image.size(), file, 0);
  if (e) mdl_BindHooks(e);
  return e;
}

// Decorations on the lake's near shore, a helicopter over the water, a house
// on the far shore and a tree behind the hill to the left of the view.
void placeObjects() {
  ModelEntry* helo = loadModel(kit_ModelHelicopter("helo"), "helo");
  ModelEntry* house = loadModel(kit_ModelBuilding("house"), "house");
  ModelEntry* tree = loadModel(kit_ModelTree("tree"), "tree");
  ModelEntry* soldier = loadModel(kit_ModelSoldier("soldier"), "soldier");
  modelbin_AverageColours();
  mdl_SetTickCount(40);
  struct Place {
    ModelEntry* model;
    double x, y, up;
    uint32_t heading;
  };
  const Place places[] = {
      {soldier, 511, 474, 0, 0xC0000000u}, {soldier, 515.5, 477, 0, 0x20000000u}, {tree, 504, 484, 0, 0},
      {tree, 523, 490, 0, 0x40000000u},    {house, 500, 640, 0, 0x18000000u},     {tree, 470, 520, 0, 0},
      {helo, 522, 540, 9, 0x50000000u},    {tree, 430, 500, 0, 0},
  };
  static DCB objects[8];
  int slot = 0;
  for (const Place& p : places) {
    if (!p.model) continue;
    DCB* d = &objects[slot++];
    *d = DCB{};
    d->itemIndex = 1;
    d->model = p.model;
    d->x = int32_t(p.x * kOne);
    d->y = int32_t(p.y * kOne);
    d->z = p.model == helo ? terr_State()->def.water_height + int32_t(p.up * kOne) : ground(p.x, p.y);
    d->heading = p.heading;
    d->heldItem = -1;
    if (p.model == helo) {
      d->k[0] = 0xD000000;
      d->k[1] = 0x12000000;
      d->k[2] = 0x1000000;
      d->k[3] = 0x30000000;
    }
  }
  view_SetExtraObjects(objects, slot);
}

void scene(KitSceneFrame* f, int fog, const Shot& s) {
  if (!loadHills(fog)) return;
  placeObjects();
  drawShot(f, s);
  unload();
}

}  // namespace

void kit_SceneLake(KitSceneFrame* f) { scene(f, 0, {512, 468, 1.8, false, 90, -4, 0, 90, 40}); }
void kit_SceneFog(KitSceneFrame* f) { scene(f, 8, {512, 468, 1.8, false, 90, -4, 0, 90, 40}); }
void kit_SceneUnderwater(KitSceneFrame* f) {
  scene(f, 0, {512, 560, 20.0 - 1.5, true, 90, 10, 0, 90, 40});
}
void kit_SceneUp(KitSceneFrame* f) { scene(f, 0, {512, 372, 1.8, false, 90, 80, 0, 90, 40}); }
void kit_SceneDown(KitSceneFrame* f) { scene(f, 0, {512, 400, 6.0, false, 90, -80, 0, 90, 40}); }
void kit_SceneEdge(KitSceneFrame* f) { scene(f, 0, {0.25, 0.25, 3.0, false, 225, -5, 0, 90, 40}); }
void kit_SceneHigh(KitSceneFrame* f) { scene(f, 0, {512, 300, 600.0, true, 90, -30, 0, 90, 40}); }
void kit_SceneZoom(KitSceneFrame* f) { scene(f, 0, {560, 560, 30.0, true, 0, 4, 0, 12, 40}); }

void kit_SceneOdd(KitSceneFrame* f) {
  if (!loadHills(0)) return;
  placeObjects();
  // A view of odd size one larger than the frame, inside a buffer with a
  // guard band on every side; the frame shows the view's top left.
  const int vw = f->width | 1, vh = f->height | 1, pad = 3;
  const int bw = vw + 2 * pad + 1, bh = vh + 2 * pad;
  std::vector<uint32_t> colour(size_t(bw) * bh, 0x00FF00FFu);
  std::vector<int32_t> depth(size_t(bw) * bh, -1);
  ViewParams p{};
  p.x = 512 * kOne, p.y = 468 * kOne;
  p.z = ground(512, 468) + int32_t(1.8 * kOne);
  p.yaw = deg(80);
  p.pitch = deg(-3);
  p.pixels = colour.data();
  p.depth = depth.data();
  p.width = bw;
  p.rows = bh;
  p.rowPitch = bw * 4;
  p.clipX0 = pad, p.clipY0 = pad, p.clipX1 = pad + vw - 1, p.clipY1 = pad + vh - 1;
  p.fov = 90;
  view_Setup(f->view, &p);
  for (int r = p.clipY0; r <= p.clipY1; r++)
    for (int x = p.clipX0; x <= p.clipX1; x++) colour[size_t(r) * bw + x] = 0, depth[size_t(r) * bw + x] = -1;
  drawTerrainView(f->view, 40);
  for (int r = 0; r < f->height; r++)
    for (int x = 0; x < f->width; x++) f->colour[size_t(r) * f->width + x] = colour[size_t(r + pad) * bw + x + pad];
  unload();
}
