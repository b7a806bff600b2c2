// The model side of combat: part poses, boxes, muzzle points and loading.
#include "render/combatmodels.h"

#include "core/math.h"
#include "render/losfaces.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "world/dcb.h"
#include "world/item.h"

namespace {

const SubModelHeader* levelZero(const ModelEntry* m) {
  if (!m || m->lodCount < 1) return nullptr;
  const SubModelHeader* s = m->subModels[0];
  return s && s->groupCount > 0 && s->groups ? s : nullptr;
}

const ModelEntry* modelOf(const DCB* o) {
  if (!o) return nullptr;
  if ((o->flags & DCB_F_WRECKED) && o->husk) return o->husk;
  return o->model;
}

// A vertex in model space (16.16); false when it does not fit.
bool vertexAt(const SubModelHeader* s, int32_t index, int64_t out[3]) {
  if (index < 0 || index >= s->vertexCount) return false;
  const ModelVertex& v = s->vertices[index];
  out[0] = int64_t(v.x) * 256;
  out[1] = int64_t(v.y) * 256;
  out[2] = int64_t(v.z) * 256;
  if (s->flags & SUBF_MODEL_SPACE) {
    if (v.group < 0 || v.group >= s->groupCount) return false;
    for (int k = 0; k < 3; k++) out[k] += s->groups[v.group].pivot[k];
  }
  for (int k = 0; k < 3; k++)
    if (out[k] > INT32_MAX / 2 || out[k] < INT32_MIN / 2) return false;
  return true;
}

// The model-space box of a group's vertices; false for an empty group.
bool groupBox(const SubModelHeader* s, int32_t g, int64_t mn[3], int64_t mx[3]) {
  const ModelGroup& grp = s->groups[g];
  bool any = false;
  for (int32_t i = 0; i < grp.vertexCount; i++) {
    int64_t v[3];
    if (!vertexAt(s, grp.firstVertex + i, v)) continue;
    for (int k = 0; k < 3; k++) {
      if (!any || v[k] < mn[k]) mn[k] = v[k];
      if (!any || v[k] > mx[k]) mx[k] = v[k];
    }
    any = true;
  }
  return any;
}

void objectMatrix(const DCB* o, Matrix34* m) {
  const PosAngles pa{o->x, o->y, o->z, o->heading, o->pitch, o->roll};
  mat_FromOrientation(m, &pa);
}

uint64_t isqrt64(uint64_t v) {
  uint64_t r = 0, bit = uint64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

int32_t personParts(const DCB* p, CombatPart* parts, int32_t max) {
  const SubModelHeader* s = levelZero(modelOf(p));
  if (!s || !parts || max <= 0) return 0;
  Matrix34 rest;
  objectMatrix(p, &rest);
  // Soldiers stand in their bone poses; the bones place pivot-relative
  // positions, so a bone's pose is its part-to-world matrix.
  int poses = 0;
  const ModelPose* pose = mdl_PoseOf(p, p->heading, &poses);
  const bool organic = pose && modelOf(p)->classCodes[0] == mdl_Code("org0");
  int32_t n = s->groupCount < max ? s->groupCount : max;
  for (int32_t g = 0; g < n; g++) {
    const ModelGroup& grp = s->groups[g];
    // m takes the positions groupBox gives to the world; a part the pose
    // leaves out stays at rest at the person's place.
    Matrix34 m;
    if (!mdl_PartToWorld(p, g, p->heading, &m)) m = rest;
    if (organic && g < poses) {
      parts[g].toWorld = pose[g].m;
    } else {
      Matrix34 t;
      mat_Translation(&t, grp.pivot[0], grp.pivot[1], grp.pivot[2]);
      mat_Multiply(&m, &t, &parts[g].toWorld);
    }
    int64_t mn[3], mx[3];
    if (!groupBox(s, g, mn, mx)) {
      for (int k = 0; k < 3; k++) mn[k] = mx[k] = grp.pivot[k];
    }
    const Point3 c{int32_t((mn[0] + mx[0]) / 2), int32_t((mn[1] + mx[1]) / 2), int32_t((mn[2] + mx[2]) / 2)};
    mat_TransformPoint(&m, &c, &parts[g].centre);
    const int64_t hx = (mx[0] - mn[0]) / 2, hy = (mx[1] - mn[1]) / 2, hz = (mx[2] - mn[2]) / 2;
    const uint64_t r = isqrt64(uint64_t(hx * hx) + uint64_t(hy * hy) + uint64_t(hz * hz));
    parts[g].radius = r > INT32_MAX ? INT32_MAX : int32_t(r);
  }
  return n;
}

int partBox(const DCB* o, int32_t part, Point3* boxMin, Point3* boxMax, uint32_t* flags) {
  const SubModelHeader* s = levelZero(modelOf(o));
  if (!s || part < 0 || part >= s->groupCount) return 0;
  int64_t mn[3], mx[3];
  if (!groupBox(s, part, mn, mx)) return 0;
  Matrix34 m;
  if (!mdl_PartToWorld(o, part, o->heading, &m)) objectMatrix(o, &m);
  for (int c = 0; c < 8; c++) {
    const Point3 q{int32_t((c & 1) ? mx[0] : mn[0]), int32_t((c & 2) ? mx[1] : mn[1]), int32_t((c & 4) ? mx[2] : mn[2])};
    Point3 w;
    mat_TransformPoint(&m, &q, &w);
    if (c == 0 || w.x < boxMin->x) boxMin->x = w.x;
    if (c == 0 || w.y < boxMin->y) boxMin->y = w.y;
    if (c == 0 || w.z < boxMin->z) boxMin->z = w.z;
    if (c == 0 || w.x > boxMax->x) boxMax->x = w.x;
    if (c == 0 || w.y > boxMax->y) boxMax->y = w.y;
    if (c == 0 || w.z > boxMax->z) boxMax->z = w.z;
  }
  *flags = s->groups[part].flags;
  return 1;
}

int32_t partCount(const DCB* o) {
  const SubModelHeader* s = levelZero(modelOf(o));
  return s ? s->groupCount : 0;
}

// The muzzle point: a vertex of the weapon model's first level.
int muzzlePoint(int32_t itemIndex, int32_t point, Point3* out) {
  const ItemDef* def = item_Get(itemIndex);
  const SubModelHeader* s = def ? levelZero(def->model) : nullptr;
  int64_t v[3];
  if (!s || !vertexAt(s, point, v)) return 0;
  *out = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2])};
  return 1;
}

// The weapon-hold matrix: the gun sits in the hand as modelled.
void weaponHold(Matrix34* out) { mat_Identity(out); }

constexpr CombatGeometry kGeometry = {personParts, partBox, partCount, muzzlePoint, weaponHold};

ModelEntry* find(const char* name, int32_t modelClass, int* isNew) {
  return modelbin_Find(name, uint8_t(modelClass), isNew);
}

// A model loaded for the first time gets its classes' draw and pose hooks.
void bindHooks(ModelEntry* model) { mdl_BindHooks(model); }

int32_t firstPartLength(const ModelEntry* m) {
  const SubModelHeader* s = levelZero(m);
  if (!s) return 0;
  return int32_t(modelbin_SubFrames(s)) * int32_t(modelbin_SubPeriod(s));
}

constexpr EffectsLoader kLoader = {find, bindHooks, firstPartLength};

}  // namespace

const CombatGeometry* combatmodels_Geometry() { return &kGeometry; }
const EffectsLoader* combatmodels_Loader() { return &kLoader; }

void combatmodels_Install() {
  combat_SetGeometry(&kGeometry, losfaces_Geometry());
  fx_SetLoader(&kLoader);
}
