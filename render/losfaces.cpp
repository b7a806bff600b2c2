// The model side of line of sight: poses and faces of the models for the
// world's object test.
#include "render/losfaces.h"

#include "core/math.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "world/dcb.h"

namespace {

// The yaw that facing parts (trees, faces) turn to: the direction of the
// segment being tested.
uint32_t g_segmentYaw;

const ModelEntry* modelOf(const DCB* o) {
  if (!o) return nullptr;
  if ((o->flags & DCB_F_WRECKED) && o->husk) return o->husk;
  return o->model;
}

const SubModelHeader* subOf(const DCB* o) {
  const ModelEntry* m = modelOf(o);
  if (!m || m->lodCount < 1) return nullptr;
  const SubModelHeader* s = m->subModels[0];
  return s && s->groupCount > 0 && s->groups ? s : nullptr;
}

int model(const DCB* o, int32_t* halfSize, int32_t* partCount) {
  const ModelEntry* m = modelOf(o);
  const SubModelHeader* s = subOf(o);
  int poses = 0;
  if (!s || m->radius <= 0 || !mdl_PoseOf(o, g_segmentYaw, &poses) || poses <= 0) return 0;
  *halfSize = m->radius;
  *partCount = s->groupCount;
  return 1;
}

// The sight pass's first look: the half-size alone, without posing the
// object. An object whose class gives no pose has every part hidden (part
// answers 0 for each), so it still adds nothing; only the objects near the
// segment get posed, instead of every object of the table at every test.
int sightModel(const DCB* o, int32_t* halfSize, int32_t* partCount) {
  const ModelEntry* m = modelOf(o);
  const SubModelHeader* s = subOf(o);
  if (!s || m->radius <= 0) return 0;
  *halfSize = m->radius;
  *partCount = s->groupCount;
  return 1;
}

int part(const DCB* o, int32_t p, Matrix34* toWorld) {
  const SubModelHeader* s = subOf(o);
  if (!s || p < 0 || p >= s->groupCount) return 0;
  // The class's pose: the matrix takes the positions vertexAt gives.
  return mdl_PartToWorld(o, p, g_segmentYaw, toWorld);
}

int32_t faceCount(const DCB* o, int32_t p) {
  const SubModelHeader* s = subOf(o);
  if (!s || p < 0 || p >= s->groupCount) return 0;
  return s->groups[p].faceCount;
}

// A vertex in the model's own space, 16.16. Vertices stored relative to
// their group's pivot get it back.
bool vertexAt(const SubModelHeader* s, int64_t index, int64_t out[3]) {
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
    if (out[k] > INT32_MAX || out[k] < INT32_MIN) return false;
  return true;
}

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Shifts the three values right together until each lies below 2^29.
void narrow(int64_t c[3]) {
  while (abs64(c[0]) >= (int64_t(1) << 29) || abs64(c[1]) >= (int64_t(1) << 29) || abs64(c[2]) >= (int64_t(1) << 29))
    for (int k = 0; k < 3; k++) c[k] >>= 1;
}

int face(const DCB* o, int32_t p, int32_t index, LosFace* out) {
  const SubModelHeader* s = subOf(o);
  if (!s || p < 0 || p >= s->groupCount) return 0;
  const ModelGroup& g = s->groups[p];
  if (index < 0 || index >= g.faceCount) return 0;
  const int64_t at = int64_t(g.firstFace) + index;
  if (at < 0 || at >= s->faceCount) return 0;
  const ModelFace& f = s->faces[at];
  if (f.vertex[0] == -1) return 0;
  if (f.material < 0 || f.material >= s->materialCount) return 0;
  // The face's indices count within its group's own vertices.
  int64_t v[3][3];
  for (int i = 0; i < 3; i++)
    if (f.vertex[i] < 0 || f.vertex[i] >= g.vertexCount || !vertexAt(s, int64_t(g.firstVertex) + f.vertex[i], v[i]))
      return 0;
  // The plane's normal is the face's own, from its index into the group's
  // normals (the one the renderer lights it with): it decides which side is
  // the front. The file has no place for the rest, so the distance comes
  // from the first vertex, and the projection code from the vertices'
  // winding (the axis the triangle is widest across).
  if (f.normal < 0 || f.normal >= g.normalCount) return 0;
  const int64_t normalAt = int64_t(g.firstNormal) + f.normal;
  if (normalAt < 0 || normalAt >= s->normalCount) return 0;
  const ModelNormal& stored = s->normals[normalAt];
  int64_t e1[3], e2[3];
  for (int k = 0; k < 3; k++) {
    e1[k] = v[1][k] - v[0][k];
    e2[k] = v[2][k] - v[0][k];
  }
  narrow(e1);
  narrow(e2);
  const int64_t n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) return 0;  // no area
  out->normal[0] = stored.x;
  out->normal[1] = stored.y;
  out->normal[2] = stored.z;
  int64_t dot = 0;
  for (int k = 0; k < 3; k++) dot += int64_t(out->normal[k]) * v[0][k];
  // n . v0 is 16.16 times 2^14; the distance is in 1/256 unit, rounded.
  const int64_t half = int64_t(1) << 21;
  const int64_t distance = -(dot >= 0 ? (dot + half) >> 22 : -((-dot + half) >> 22));
  if (distance > INT32_MAX || distance < INT32_MIN) return 0;
  out->distance = int32_t(distance);
  const int64_t an[3] = {abs64(n[0]), abs64(n[1]), abs64(n[2])};
  out->projection = an[2] >= an[0] && an[2] >= an[1] ? 0 : an[1] >= an[0] ? 1 : 2;
  for (int i = 0; i < 3; i++) out->v[i] = {int32_t(v[i][0]), int32_t(v[i][1]), int32_t(v[i][2])};
  out->boxMin = out->boxMax = out->v[0];
  for (int i = 1; i < 3; i++) {
    const Point3& q = out->v[i];
    if (q.x < out->boxMin.x) out->boxMin.x = q.x;
    if (q.y < out->boxMin.y) out->boxMin.y = q.y;
    if (q.z < out->boxMin.z) out->boxMin.z = q.z;
    if (q.x > out->boxMax.x) out->boxMax.x = q.x;
    if (q.y > out->boxMax.y) out->boxMax.y = q.y;
    if (q.z > out->boxMax.z) out->boxMax.z = q.z;
  }
  out->material = s->materials[f.material].flags;
  return 1;
}

constexpr LosGeometry kGeometry = {model, part, faceCount, face};
constexpr LosGeometry kSightGeometry = {sightModel, part, faceCount, face};

}  // namespace

const LosGeometry* losfaces_Geometry() { return &kGeometry; }

int losfaces_PartShown(const DCB* object, int32_t p) {
  const SubModelHeader* s = subOf(object);
  if (!s || p < 0 || p >= s->groupCount) return 0;
  Matrix34 m;
  return mdl_PartToWorld(object, p, object->heading, &m);
}

int32_t losfaces_ObjectTest(int table, LosSegment* segment) {
  if (table != LOS_DECORATIONS && table != LOS_ITEMS) return segment && segment->hit ? 0 : 1;
  const DcbTable t = table == LOS_DECORATIONS ? DCB_DECORATIONS : DCB_ITEMS;
  g_segmentYaw = segment ? math_Atan2(segment->direction.x, segment->direction.y) : 0;
  if (t == DCB_DECORATIONS) return los_TestDecorations(segment, &kSightGeometry);
  return los_TestObjects(dcb_Table(t), dcb_Count(t), segment, &kSightGeometry);
}

void losfaces_Install() { los_SetObjectTest(losfaces_ObjectTest); }
