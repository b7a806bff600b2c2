// Scenes of the model renderer and the model classes: "models" (the class
// models in set states, lit, with translucent parts), "soldier" (walk frames
// side by side) and "lod" (one model at four distances). The soldiers hold
// their rifles and one carries a flag through the scene's own item table.
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "tools/kit/items.h"
#include "tools/kit/pff.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_models.h"
#include "tools/kit/scene.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/wpn.h"

namespace {

constexpr int32_t kOne = 0x10000;

ModelEntry* Load(const KitModel& model, const char* file) {
  std::vector<uint8_t> image;
  std::string error;
  if (!kit_Model3diBuild(model, &image, &error)) return nullptr;
  ModelEntry* e = modelbin_LoadMemory(image.data(), image.size(), file, 0);
  if (e) mdl_BindHooks(e);
  return e;
}

void Begin(KitSceneFrame* f) {
  // A heap of its own for the models and items of the scene.
  item_FreeDefs();
  mem_ResetAll();
  mem_SetHeapSizes(24 << 20, 64 << 10, 256 << 10);
  mem_Init();
  mem_InitSysMem();
  modelbin_Reset();
  rast_SetTarget(f->view, 0x10000, 0, 0, 0);
  rend_SetView(f->view);
  const Point3 light{REND_LIGHT_X, REND_LIGHT_Y, REND_LIGHT_Z};
  rend_BeginFrame(&light, REND_AMBIENT, REND_DIFFUSE, 0x10000, 0, 0);
  rend_ClearAnimCounters();
  rend_SetListMode(0);
  // How a hand holds a weapon and a back carries a flag, as at start-up.
  mdl_InitWeaponMatrix();
  mdl_InitFlagMatrix();
}

void End() {
  rend_DrawTranslucent();
  rend_SetView(nullptr);
  mdl_SetTickCount(-1);
  wpn_Reset();
  item_FreeDefs();
  modelbin_FreeAll();
}

DCB Object(ModelEntry* model, double x, double y, double z, uint32_t heading = 0) {
  DCB d{};
  d.model = model;
  d.x = int32_t(x * kOne);
  d.y = int32_t(y * kOne);
  d.z = int32_t(z * kOne);
  d.heading = heading;
  d.heldItem = -1;
  return d;
}

// Projects the object's centre and draws it at the level its size picks.
void DrawObject(const ViewRecord* view, DCB* d) {
  if (!d->model) return;
  const Point3 world{d->x, d->y, d->z};
  Point3 p;
  mat_TransformPoint(&view->camera, &world, &p);
  const int32_t flags = view_ProjectPoint(const_cast<ViewRecord*>(view), &p, d->model->radius);
  if (flags == VIEW_OUTSIDE) return;
  // Nearer than its radius: it may cross every plane.
  const uint32_t clip = flags == VIEW_TOO_NEAR ? 0x3Eu : uint32_t(flags);
  rend_SelectLod(d, view->lastRadius, clip);
}

// The weapon the scenes' soldiers carry: a rifle, whose world item the
// table below gives the kit's rifle model.
constexpr int32_t kRifleWeapon = 6;

// The scenes' item table, read by the game's item reader from an archive in
// memory: the empty record at index 0 (an object holding it is a free slot),
// the soldier, the rifle's world item, the team-one flag and the flag any
// team may take (so a flag bearer shows his flag whatever game type the
// session record names). The weapon table's world models then resolve to these records, as
// at start-up. (Should the table not read, the soldiers and their rifles are
// missing from the scene, which the scene tests see.)
void LoadItems() {
  KitItem none, soldier, rifle, flag, ball;
  none.name = "none";
  none.type = "marker";
  soldier.name = "soldier";
  soldier.id = KIT_SAMPLE_SOLDIER_ID;
  soldier.type = "person";
  soldier.graphic = "soldier.3di";
  rifle.name = "rifle";
  rifle.id = wpn_BuiltinWeapons()[kRifleWeapon].worldItem;
  rifle.type = "object";
  rifle.graphic = "rifle.3di";
  flag.name = "flag";
  flag.id = MDL_FLAG_TEAM1;
  flag.type = "object";
  flag.graphic = "flag.3di";
  ball = flag;
  ball.name = "ball";
  ball.id = MDL_FLAG_ANY;
  std::string text;
  for (const std::string& line : kit_ItemsLines({none, soldier, rifle, flag, ball})) text += line + "\r\n";
  std::vector<uint8_t> image;
  std::string error;
  if (!kit_PffBuild({{"items.def", std::vector<uint8_t>(text.begin(), text.end())}}, &image, &error)) return;
  PffArchive* archive = pff_OpenMemory(image.data(), image.size(), "scene.pff");
  if (!archive) return;
  PffArchive* previous = file_SetCurrentArchive(archive);
  const int diskFirst = file_SetDiskFirst(0);  // never a loose items.def beside the kit
  item_LoadDefs("items.def", 0);
  file_SetDiskFirst(diskFirst);
  file_SetCurrentArchive(previous);
  pff_Close(archive);
  wpn_InitNames(nullptr);
}

// Loads the model of the table's item with that id as its model, the way a
// mission enables an item type; null when the table has no such item.
ModelEntry* LoadItemModel(int32_t id, const KitModel& model) {
  ItemDef* def = item_Get(item_FindById(id));
  if (!def) return nullptr;
  def->model = Load(model, def->graphic);
  return def->model;
}

// A soldier of the table holding the scene's rifle: his weapon number, and
// the item in his hand as the view sets it for every person it gathers.
void Arm(DCB* d) {
  d->itemIndex = item_FindById(KIT_SAMPLE_SOLDIER_ID);
  d->def = item_Get(d->itemIndex);
  d->weapon = kRifleWeapon;
  const PlayerWeaponInfo* w = wpn_Weapon(d->weapon) ? wpn_Info(d->weapon) : nullptr;
  d->heldItem = w && w->worldModel > 0 ? w->worldModel : -1;
}

// A skeleton of one sequence in memory: the sample's walk cycle, or its
// standing frame.
struct SceneSkeleton {
  std::vector<uint8_t> data;
  KsaFile file{};
  explicit SceneSkeleton(bool walk) {
    const int frames = walk ? 8 : 1;
    data.assign(KSA_SEQUENCE_SIZE + size_t(frames) * KSA_FRAME_SIZE, 0);
    wr_u32le(data.data(), uint32_t(frames));
    wr_u32le(data.data() + 4, KSA_SEQUENCE_SIZE);
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> pose = walk ? kit_SoldierWalkPose(i) : kit_SoldierStandPose();
      std::memcpy(data.data() + KSA_SEQUENCE_SIZE + i * KSA_FRAME_SIZE, pose.data(), pose.size());
    }
    std::strcpy(file.name, walk ? "walk.ksa" : "stand.ksa");
    file.version = 1;
    file.size = int32_t(data.size());
    file.sequenceCount = 1;
    file.data = data.data();
  }
};

void SceneModels(KitSceneFrame* f) {
  f->SetCamera(0, 0, 2 * kOne, 0, 0x4000000, 0, 70);
  Begin(f);
  ModelEntry* helo = Load(kit_ModelHelicopter("helo"), "helo");
  ModelEntry* house = Load(kit_ModelBuilding("house"), "house");
  ModelEntry* tree = Load(kit_ModelTree("tree"), "tree");
  ModelEntry* bomb = Load(kit_ModelBomb("bomb"), "bomb");
  ModelEntry* glow = Load(kit_ModelBillboard("glow"), "glow");
  ModelEntry* window = Load(kit_ModelWindow("window"), "window");
  ModelEntry* fence = Load(kit_ModelFence("fence"), "fence");
  LoadItems();
  ModelEntry* soldier = LoadItemModel(KIT_SAMPLE_SOLDIER_ID, kit_ModelSoldier("soldier"));
  LoadItemModel(wpn_BuiltinWeapons()[kRifleWeapon].worldItem, kit_ModelRifle("rifle"));
  ModelEntry* flag = LoadItemModel(MDL_FLAG_TEAM1, kit_ModelFlag("flag"));
  if (ItemDef* ball = item_Get(item_FindById(MDL_FLAG_ANY))) ball->model = flag;
  modelbin_AverageColours();
  mdl_SetTickCount(40);

  // The soldiers stand with their rifles raised.
  static SceneSkeleton stand(false);
  AnimPlayer standing[3] = {};
  for (AnimPlayer& p : standing) p.skeleton = &stand.file;

  std::vector<DCB> objects;
  DCB h = Object(helo, 26, 7, 1.5, 0x50000000);
  h.k[0] = 0xD000000;  // main rotor at speed: the disc
  h.k[1] = 0x12000000;
  h.k[2] = 0x1000000;  // tail rotor slow: its blades
  h.k[3] = 0x30000000;
  objects.push_back(h);
  DCB b = Object(house, 30, -9, 0, 0x18000000);
  b.brokenParts = 0b110;  // chimney and porch blown off
  objects.push_back(b);
  objects.push_back(Object(tree, 16, -2.5, 0, 0x40000000));
  objects.push_back(Object(tree, 20, 2.5, 0, 0xA0000000));
  DCB bm = Object(bomb, 7, 0.8, 1.2);
  bm.countdown = 754;
  objects.push_back(bm);
  DCB far = Object(soldier, 12, -1.2, 0, 0xC0000000);
  Arm(&far);
  far.anim = &standing[0];
  objects.push_back(far);
  DCB rifleman = Object(soldier, 5.2, -2.4, 0, 0x40000000);
  Arm(&rifleman);
  rifleman.anim = &standing[1];
  objects.push_back(rifleman);
  objects.push_back(Object(window, 6, -1.6, 1.6));
  objects.push_back(Object(fence, 9, 2.2, 1.0));
  DCB g = Object(glow, 11, 0.5, 3.2);
  g.size = kOne / 3;
  g.colour = 0xFF8020;
  g.alpha = 255;
  g.move = obj_ParticleUpdate;  // a particle: drawn additive
  objects.push_back(g);
  // The flag carrier as a client sees him: the server sends the flag bit
  // for a soldier who carries a flag, and his team's flag comes from the
  // item table. (A carried reference would need an object in the world's
  // tables, which drawing leaves alone.)
  DCB bearer = Object(soldier, 6, 3.2, 0, 0x40000000);
  Arm(&bearer);
  bearer.anim = &standing[2];
  bearer.team = 1;
  bearer.flags |= DCB_F_CARRIES_FLAG;
  objects.push_back(bearer);
  for (DCB& d : objects) DrawObject(f->view, &d);
  End();
}

void SceneSoldier(KitSceneFrame* f) {
  f->SetCamera(0, 0, kOne, 0, 0, 0, 60);
  Begin(f);
  LoadItems();
  ModelEntry* soldier = LoadItemModel(KIT_SAMPLE_SOLDIER_ID, kit_ModelSoldier("soldier"));
  LoadItemModel(wpn_BuiltinWeapons()[kRifleWeapon].worldItem, kit_ModelRifle("rifle"));
  modelbin_AverageColours();
  static SceneSkeleton skeleton(true);
  AnimPlayer players[4] = {};
  for (int i = 0; i < 4; ++i) {
    players[i].skeleton = &skeleton.file;
    players[i].frame = i * 2;
    // Side on: walking to the left of the view.
    DCB d = Object(soldier, 5, 1.8 - 1.2 * i, 0, 0x40000000);
    d.anim = &players[i];
    Arm(&d);
    DrawObject(f->view, &d);
  }
  End();
}

void SceneLod(KitSceneFrame* f) {
  f->SetCamera(0, 0, 2 * kOne, 0, 0x2000000, 0, 60);
  Begin(f);
  ModelEntry* helo = Load(kit_ModelHelicopter("helo"), "helo");
  modelbin_AverageColours();
  const double at[4][2] = {{14, 4}, {30, 3}, {60, -6}, {200, -20}};
  for (const auto& a : at) {
    DCB d = Object(helo, a[0], a[1], 1.0, 0x30000000);
    d.k[1] = 0x8000000;
    DrawObject(f->view, &d);
  }
  End();
}

}  // namespace

void kit_SceneModels(KitSceneFrame* frame) { SceneModels(frame); }
void kit_SceneSoldier(KitSceneFrame* frame) { SceneSoldier(frame); }
void kit_SceneLod(KitSceneFrame* frame) { SceneLod(frame); }
