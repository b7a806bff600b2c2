// Fuzz target: the model classes and the model renderer. The input's first
// bytes are an object's state words (kind words, weapon, face, countdown,
// size, colour, alpha, broken parts, team, flags, angles) and a camera; then
// either the number of one of the kit's class models or a model file. The
// object is drawn through every level's hook (and posed) from that camera,
// and the file's sub-models' groups go through rend_DrawModel directly.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/math.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "render/view.h"
#include "tools/kit/sample_models.h"
#include "world/dcb.h"

namespace {

// Turns the first 128 input bytes into a camera and one world object, loads a model from the rest,
// and sends it through the drawing code. One-time set-up builds the tables; after that, each input
// resets the model store, sets the view, fills the object, then draws and frees the model. The
// view must be set before drawing, because projection and the pose matrices both use the main
// view's camera.
constexpr size_t kStateSize = 128;

bool Ready() {
  static const bool ready = [] {
    mem_SetHeapSizes(64 << 20, 64 << 10, 64 << 10);
    color_Reset();
    math_InitSinTable();
    rast_InitSpanReciprocals();
    rast_BuildSpanTable();
    mdl_InitWeaponMatrix();
    mdl_InitFlagMatrix();
    return mem_Init() == 0;
  }();
  return ready;
}

// One cell per pixel of the 64 x 48 view. SetCamera passes these pointers with a fixed width, row
// count and pitch, so the sizes must change together.
std::vector<uint32_t> g_colour(64 * 48);
std::vector<int32_t> g_depth(64 * 48);

KitModel ClassModel(int n) {
  switch (n % 10) {
    case 0: return kit_ModelSoldier("soldier");
    case 1: return kit_ModelHelicopter("helo");
    case 2: return kit_ModelBuilding("house");
    case 3: return kit_ModelTree("tree");
    case 4: return kit_ModelRifle("rifle");
    case 5: return kit_ModelFlag("flag");
    case 6: return kit_ModelBomb("bomb");
    case 7: return kit_ModelBillboard("glow");
    case 8: return kit_ModelWindow("window");
    default: return kit_ModelFence("fence");
  }
}

const std::vector<std::vector<uint8_t>>& ClassImages() {
  static const std::vector<std::vector<uint8_t>> images = [] {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 10; ++i) {
      std::vector<uint8_t> image;
      std::string error;
      kit_Model3diBuild(ClassModel(i), &image, &error);
      // Pushed whatever the build returns, so an image's index stays equal to its class number.
      out.push_back(image);
    }
    return out;
  }();
  return images;
}

void SetCamera(const uint8_t* s) {
  ViewParams p{};
  p.x = rd_s32le(s) >> 8;
  p.y = rd_s32le(s + 4) >> 8;
  p.z = rd_s32le(s + 8) >> 8;
  p.yaw = rd_u32le(s + 12);
  p.pitch = rd_u32le(s + 16);
  p.roll = 0;
  p.pixels = g_colour.data();
  p.depth = g_depth.data();
  p.width = 64;
  p.rows = 48;
  p.rowPitch = 64 * 4;
  p.clipX0 = 0, p.clipY0 = 0, p.clipX1 = 63, p.clipY1 = 47;
  // Gives 20 to 139: a byte of 200 becomes 20 + 80 = 100.
  p.fov = 20 + s[20] % 120;
  view_Setup(view_Main(), &p);
  rast_SetTarget(view_Main(), 0x10000, 0, 0, 0);
  rend_SetView(nullptr);
  const Point3 light{REND_LIGHT_X, REND_LIGHT_Y, REND_LIGHT_Z};
  rend_BeginFrame(&light, REND_AMBIENT, REND_DIFFUSE, 0x10000, 0, 0);
  rend_ClearAnimCounters();
  rend_SetListMode(s[21] & 1);
  rend_SetMmx(s[21] & 2);
}

void FillObject(DCB* d, const uint8_t* s) {
  std::memset(d, 0, sizeof *d);
  d->x = rd_s32le(s + 24) >> 4;
  d->y = rd_s32le(s + 28) >> 4;
  d->z = rd_s32le(s + 32) >> 4;
  d->heading = rd_u32le(s + 36);
  d->pitch = rd_u32le(s + 40);
  d->roll = rd_u32le(s + 44);
  // Seventeen words come from eight input words. The XOR makes the reused ones differ: k[8] is the
  // same word as k[0] but with the bits of 0x08080808 flipped.
  for (int k = 0; k < 17; ++k) d->k[k] = rd_s32le(s + 48 + 4 * (k % 8)) ^ (k * 0x01010101);
  d->weapon = rd_s32le(s + 80);
  d->face = rd_s32le(s + 84);
  d->countdown = rd_s32le(s + 88);
  d->size = rd_s32le(s + 92) >> 8;
  d->colour = rd_u32le(s + 96);
  d->alpha = rd_s32le(s + 100);
  d->brokenParts = rd_u32le(s + 104);
  d->team = rd_s16le(s + 108);
  d->flags = rd_u32le(s + 112) & ~DCB_F_PLAYER_SOLDIER;  // no body-model look-up outside a mission
  d->speed = rd_s32le(s + 116);
  d->vx = rd_s32le(s + 120);
  d->heldItem = -1;
}

void DrawEntry(ModelEntry* e, DCB* d, const uint8_t* s) {
  mdl_BindHooks(e);
  d->model = e;
  const Point3 world{d->x, d->y, d->z};
  Point3 c;
  mat_TransformPoint(&view_Main()->camera, &world, &c);
  int32_t flags = view_ProjectPoint(view_Main(), &c, e->radius);
  // A too-near object is still passed to level selection, with 0x3E as its flags; only
  // VIEW_OUTSIDE skips it.
  if (flags == VIEW_TOO_NEAR) flags = 0x3E;
  if (flags != VIEW_OUTSIDE) rend_SelectLod(d, view_Main()->lastRadius, uint32_t(flags));
  // Every level's hook and the pose, whatever the distance.
  for (int l = 0; l < MODELBIN_MAX_LODS; ++l)
    if (e->subModels[l] && e->drawHooks[l]) e->drawHooks[l](e->subModels[l], s[22] & 0x3E, d, l);
  int n = 0;
  const ModelPose* pose = mdl_PoseOf(d, rd_u32le(s + 124), &n);
  // Volatile, so the pose reads cannot be optimised away; the loop does nothing when there is no
  // pose.
  volatile int32_t sink = 0;
  for (int i = 0; pose && i < n; ++i) sink = sink + pose[i].m.m[0][3] + pose[i].hidden;
  // The groups straight through the renderer with an arbitrary matrix.
  ModelPose poses[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Four poses at one place, their headings 0x10000000 apart; the addition is unsigned, so it
    // wraps.
    const PosAngles pa{d->x, d->y, d->z, d->heading + uint32_t(i) * 0x10000000u, d->pitch, d->roll};
    // Masking keeps the scale between 0x8000 and 0x27FFF, so it is never zero or negative: a size
    // of -1 gives 0x27FFF.
    mat_FromOrientationScaled(&poses[i].m, &pa, 0x8000 + (d->size & 0x1FFFF));
    mat_Multiply(&view_Main()->camera, &poses[i].m, &poses[i].m);
  }
  for (int l = 0; l < MODELBIN_MAX_LODS; ++l) {
    SubModelHeader* sub = e->subModels[l];
    if (!sub) continue;
    for (int g = 0; g < sub->groupCount; ++g) rend_DrawModel(sub, g, poses, 4, s[23] & 0x7E, g & 3);
  }
  rend_DrawTranslucent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At least one byte must follow the state, since rest[0] is read below.
  if (!Ready() || size < kStateSize + 1) return 0;
  modelbin_Reset();
  SetCamera(data);
  DCB d;
  FillObject(&d, data);
  const uint8_t* rest = data + kStateSize;
  const size_t restSize = size - kStateSize;
  ModelEntry* e = nullptr;
  // One to three remaining bytes choose a class model: a first byte of 23 gives 3, the tree.
  if (restSize < 4) {
    const std::vector<uint8_t>& image = ClassImages()[rest[0] % 10];
    e = modelbin_LoadMemory(image.data(), image.size(), "class.3di", 0);
  } else {
    e = modelbin_LoadMemory(rest, restSize, "fuzz.3di", 0);
  }
  if (e) {
    modelbin_AverageColours();
    DrawEntry(e, &d, data);
  }
  // Also runs after a failed load. The object's model pointer is stale from here on, so d must not
  // be drawn again.
  modelbin_FreeAll();
  return 0;
}
