// The model renderer: transform, clip, project, cull, light and emit.
#include "render/rend.h"

#include <cstring>

#include "render/scan.h"
#include "render/view.h"
#include "world/dcb.h"
#include "world/fire.h"

namespace {

// One static instance holds everything kept between calls. Polygon records are appended to polys
// and the three lists hold pointers into it, so rend_BeginFrame resets polyCount and the list
// counts together; resetting only polyCount would let new records overwrite ones still queued.
struct RendState {
  // Light in camera space (Q22) and the terms of rend_BeginFrame.
  int32_t lightCam[3];
  // In the units of the final light word, 0 to 0xFFFF: ambient is added as it is, diffuse is
  // multiplied by the 16.16 light term first.
  int32_t ambient, diffuse;
  // The current group's light (Q22, in its model space) and terms.
  int32_t lightGroup[3];
  int32_t ambientG, diffuseG;
  PolyRecord polys[REND_MAX_POLYS];
  int32_t polyCount;
  // Each list is as long as polys. Route puts a record on at most one list, so the lists are
  // appended to without a bounds check.
  PolyRecord* translucent[REND_MAX_POLYS];
  PolyRecord* direct[REND_MAX_POLYS];
  PolyRecord* scan[REND_MAX_POLYS];
  int32_t translucentCount, directCount, scanCount;
  int32_t counters[REND_ANIM_COUNTERS];
  uint32_t argb;
  int additive, listMode, mmx, countOnly;
  RendCounts counts;
  RendDrawTestFn testHook;
  // The rotation the group light was last made for (the light depends on
  // nothing else): groups posed alike reuse it until the frame's light changes.
  int32_t lightKey[9];
  bool lightKeyValid;
};

RendState g_rend;
// Null stands for the main view; read it through rend_View, which makes that substitution.
const ViewRecord* g_view;
// Scratch for a single group, overwritten by the next rend_DrawModel call. Nothing may keep a
// pointer into it; polygon records copy what they need.
RendVertex g_vertices[REND_MAX_VERTICES];
// Working copy of a group's faces, used only when clipping has to rewrite them, because the
// model's own faces are shared and read-only.
ModelFace g_faces[REND_MAX_FACES];

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Sat32(int64_t v) { return static_cast<int32_t>(Clamp64(v, INT32_MIN, INT32_MAX)); }

// Turns the camera-space light into the group's model space once, so normals can be used as stored
// instead of being rotated one by one. The two terms are scaled before the early return because
// they are not part of the cached key. The scale is 16.16: 0x10000 leaves them unchanged.
void SetLightMatrix(const Matrix34* m, int32_t scale) {
  g_rend.ambientG = Sat32(static_cast<int64_t>(scale) * g_rend.ambient >> 16);
  g_rend.diffuseG = Sat32(static_cast<int64_t>(scale) * g_rend.diffuse >> 16);
  const int32_t key[9] = {m->m[0][0], m->m[0][1], m->m[0][2], m->m[1][0], m->m[1][1],
                          m->m[1][2], m->m[2][0], m->m[2][1], m->m[2][2]};
  if (g_rend.lightKeyValid && std::memcmp(key, g_rend.lightKey, sizeof key) == 0) return;
  std::memcpy(g_rend.lightKey, key, sizeof key);
  g_rend.lightKeyValid = true;
  int32_t inv[4][4];
  mat_Inverse4x4(m, inv);
  for (int r = 0; r < 3; ++r) {
    int64_t s = 0;
    // Only the 3x3 part is used, since a direction has no position. Q22 times Q22 is summed in 64
    // bits and shifted back by 22 to Q22.
    for (int c = 0; c < 3; ++c) s += static_cast<int64_t>(inv[r][c]) * g_rend.lightCam[c];
    g_rend.lightGroup[r] = Sat32(s >> 22);
  }
}

// Both branches give the same scale with different rounding. With a matrix cell of 1.0 (0x400000)
// and a coordinate of 100, the first computes (0x4000 * 100) >> 6 = 25600 and the second 100 * 256
// = 25600. The first sums before shifting and saturates; the second rounds each product and wraps
// on overflow.
void TransformVertex(const Matrix34* m, const ModelVertex* v, RendVertex* out) {
  if (g_rend.mmx) {
    const int64_t p[3] = {v->x, v->y, v->z};
    auto row = [&](int i) {
      int64_t s = 0;
      for (int j = 0; j < 3; ++j) s += static_cast<int64_t>(m->m[i][j] >> 8) * p[j];
      return Sat32((s >> 6) + m->m[i][3]);
    };
    out->x = row(0);
    out->y = row(1);
    out->z = row(2);
  } else {
    // mat_TransformPoint, written out so it inlines here (each coordinate
    // stored as it is made: the stores must not be merged into wider ones).
    const int32_t px = static_cast<int32_t>(v->x) * 256, py = static_cast<int32_t>(v->y) * 256,
                  pz = static_cast<int32_t>(v->z) * 256;
    auto row = [&](int i) {
      return math_WrapAdd(math_WrapAdd(math_WrapAdd(math_MulQ22(m->m[i][0], px), math_MulQ22(m->m[i][1], py)),
                                       math_MulQ22(m->m[i][2], pz)),
                          m->m[i][3]);
    };
    out->x = row(0);
    out->y = row(1);
    out->z = row(2);
  }
  out->u = out->v = 0;
  out->sx = out->sy = 0;
  // The marker is 0 for the model's own vertices, 1 for points added by clipping and -1 for a
  // vertex with no valid pose.
  out->made = 0;
}

// Signed distance from a plane with a Q22 normal. Negative is outside; exactly 0 counts as inside,
// both here and in rend_ClipFaces.
int32_t PlaneDistance(const RendVertex* p, const int32_t plane[4]) {
  const int64_t s = static_cast<int64_t>(p->x) * plane[0] + static_cast<int64_t>(p->y) * plane[1] +
                    static_cast<int64_t>(p->z) * plane[2];
  return Sat32((s >> 22) - plane[3]);
}

// Camera x is the depth, y grows to the left of the screen and z upwards, hence both subtractions.
// Vertices before the near distance keep screen position 0,0 and must be rejected by their x, as
// rend_DrawModel does. With x = 0x10000, y = 0x8000 and focal 320, y * s >> 16 is 160 * 65536, so
// the point lands 160 pixels left of centre.
__attribute__((always_inline)) inline void Project(const ViewRecord* view, RendVertex* v) {
  if (v->x < VIEW_NEAR) return;
  // 2^32 / x rounded down, by a 32-bit divide: (2^32 - 1) / x is the same
  // but for an x that divides 2^32 (a power of two), where it is one less.
  const uint32_t x = static_cast<uint32_t>(v->x);
  // For x = 0x10000 the divide gives 65535 and the correction makes it the exact 65536; for x =
  // 0x30000 no correction is needed.
  const uint32_t q = 0xFFFFFFFFu / x + ((x & (x - 1)) == 0 ? 1u : 0u);
  const int64_t s = static_cast<int64_t>(q) * view->focal;
  const int64_t sx = static_cast<int64_t>(view->centreX) * 65536 - ((static_cast<int64_t>(v->y) * s) >> 16);
  const int64_t sy = static_cast<int64_t>(view->centreY) * 65536 - ((static_cast<int64_t>(v->z) * s) >> 16);
  // Points close to the near plane can project far off screen; the limit keeps the value within 32
  // bits before the cast.
  v->sx = static_cast<int32_t>(Clamp64(sx, -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD));
  v->sy = static_cast<int32_t>(Clamp64(sy, -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD));
}

// The frame of an animated material: `counter` places on, frame 0 for a
// counter outside its frames.
int32_t AnimatedMaterial(const SubModelHeader* sub, int32_t index) {
  const ModelMaterial* mat = &sub->materials[index];
  // The index must already be a valid material, which rend_DrawModel checks first. Frames are
  // consecutive materials: index 5 with 4 frames and a counter of 2 gives 7, while a counter of 4
  // falls back to 5.
  if (!(mat->flags & MATF_ANIMATED) || mat->animIndex > 10) return index;
  const int32_t c = g_rend.counters[mat->animIndex];
  const int32_t frame = (c >= 0 && c < mat->frames) ? c : 0;
  const int32_t next = index + frame;
  // A frame past the end of the material table falls back to the starting material instead of
  // reading beyond it.
  return next < sub->materialCount ? next : index;
}

// Without list mode, opaque polygons are drawn at once and blended or alpha-mapped ones wait for
// sorting. rast_DrawPolygon scales the texture coordinates in place, so a record must reach it
// only once.
void Route(PolyRecord* rec, const ModelMaterial* mat) {
  const int32_t f = rec->flags;
  if (!g_rend.listMode) {
    if (f & (POLY_BLEND | POLY_ALPHA_MAP)) {
      g_rend.translucent[g_rend.translucentCount++] = rec;
    } else {
      rast_DrawPolygon(rec->flags, rec->v, rec->material, rec->argb);
      ++g_rend.counts.drawn;
    }
    return;
  }
  // Tested before the blend flags, so a blended material marked for the direct list is drawn in
  // submission order and never depth-sorted.
  if (mat->flags & MATF_DIRECT_LIST) {
    g_rend.direct[g_rend.directCount++] = rec;
  } else if (f & (POLY_BLEND | POLY_ALPHA_MAP)) {
    g_rend.translucent[g_rend.translucentCount++] = rec;
  } else {
    g_rend.scan[g_rend.scanCount++] = rec;
  }
}

// Result is ambient plus diffuse times the light term, clamped to 16 bits. For example ambient
// 0x4000, diffuse 0x8000 and a term of 0x10000 give 0xC000. A missing normal leaves the term 0, so
// only ambient remains.
inline int32_t Light(const ModelMaterial* material, const ModelNormal* normal, int back) {
  if (material && (material->flags & MATF_FIXED_LIGHT)) {
    return static_cast<int32_t>(Clamp64(material->light, 0, 0xFFFF));
  }
  int64_t d = 0;
  if (normal) {
    d = ((static_cast<int64_t>(normal->x) * g_rend.lightGroup[0]) >> 22) +
        ((static_cast<int64_t>(normal->y) * g_rend.lightGroup[1]) >> 22) +
        ((static_cast<int64_t>(normal->z) * g_rend.lightGroup[2]) >> 22);
    d *= 4;
  }
  // Negated before the sign test, so a back face is lit as if its normal pointed the other way. A
  // resulting term of -0x8000 then becomes 0x2000.
  if (back) d = -d;
  if (d < 0) d = -d / 4;  // the unlit side still gets a quarter of its term
  const int64_t light = g_rend.ambientG + ((static_cast<int64_t>(g_rend.diffuseG) * d) >> 16);
  return static_cast<int32_t>(Clamp64(light, 0, 0xFFFF));
}

// The index counts from the group's first normal and is checked against both the group and the
// whole sub-model. Null is a valid answer: Light then uses ambient alone.
const ModelNormal* GroupNormal(const SubModelHeader* sub, const ModelGroup* g, int32_t index) {
  if (index < 0 || index >= g->normalCount) return nullptr;
  const int64_t at = static_cast<int64_t>(g->firstNormal) + index;
  if (at < 0 || at >= sub->normalCount) return nullptr;
  return &sub->normals[at];
}

}  // namespace

void rend_SetView(const ViewRecord* view) { g_view = view; }
const ViewRecord* rend_View() { return g_view ? g_view : view_Main(); }

void rend_SetMmx(int on) { g_rend.mmx = on ? 1 : 0; }
int rend_Mmx() { return g_rend.mmx; }

// Call it after rend_SetView, because the light is rotated by the current view's camera here and
// not again until the next frame. List mode, count-only mode, the transform choice, the animation
// counters and the test hook carry over between frames.
void rend_BeginFrame(const Point3* light, int32_t ambient, int32_t diffuse, int32_t, int32_t, int32_t) {
  const ViewRecord* view = rend_View();
  Point3 l = light ? *light : Point3{REND_LIGHT_X, REND_LIGHT_Y, REND_LIGHT_Z};
  Point3 c;
  mat_RotatePoint(&view->camera, &l, &c);
  // From 16.16 to the Q22 that SetLightMatrix expects: 1.0 is 0x10000 and becomes 0x400000.
  g_rend.lightCam[0] = Sat32(static_cast<int64_t>(c.x) * 64);
  g_rend.lightCam[1] = Sat32(static_cast<int64_t>(c.y) * 64);
  g_rend.lightCam[2] = Sat32(static_cast<int64_t>(c.z) * 64);
  g_rend.ambient = ambient;
  g_rend.diffuse = diffuse;
  // The key holds only a group's rotation, so without this a group posed as in the previous frame
  // would keep the old light direction.
  g_rend.lightKeyValid = false;
  g_rend.polyCount = 0;
  g_rend.translucentCount = g_rend.directCount = g_rend.scanCount = 0;
  g_rend.argb = 0;
  g_rend.additive = 0;
  g_rend.counts = RendCounts{};
}

void rend_ClearAnimCounters() { std::memset(g_rend.counters, 0, sizeof g_rend.counters); }
void rend_SetListMode(int on) { g_rend.listMode = on ? 1 : 0; }
void rend_SetCountOnly(int on) { g_rend.countOnly = on ? 1 : 0; }
void rend_SetColourOverride(uint32_t argb) { g_rend.argb = argb; }
void rend_SetAdditive(int on) { g_rend.additive = on ? 1 : 0; }

void rend_SetAnimCounter(int k, int32_t value) {
  if (k >= 0 && k < REND_ANIM_COUNTERS) g_rend.counters[k] = value;
}
int32_t rend_AnimCounter(int k) { return (k >= 0 && k < REND_ANIM_COUNTERS) ? g_rend.counters[k] : 0; }

// The list figures are read live, so they fall to 0 once rend_FlushLists or rend_DrawTranslucent
// has emptied the lists. Read them before those calls.
RendCounts rend_Counts() {
  RendCounts c = g_rend.counts;
  c.polys = g_rend.polyCount;
  c.translucent = g_rend.translucentCount;
  c.direct = g_rend.directCount;
  c.scan = g_rend.scanCount;
  return c;
}
const PolyRecord* rend_Polys() { return g_rend.polys; }
void rend_SetDrawTestHook(RendDrawTestFn fn) { g_rend.testHook = fn; }
uint32_t rend_CameraYaw() { return rend_View()->yaw; }
uint32_t rend_CameraPitch() { return rend_View()->pitch; }

// Null means there is nothing to draw. The husk replaces the normal model for a wrecked object,
// and a player soldier's body model, when there is one, takes precedence over both.
SubModelHeader* rend_SelectLod(DCB* object, int32_t radius, uint32_t clipFlags) {
  if (!object) return nullptr;
  ModelEntry* model = object->model;
  if ((object->flags & DCB_F_WRECKED) && object->husk) model = object->husk;
  if (object->flags & DCB_F_PLAYER_SOLDIER) {
    // A player soldier without a body model of its own kind keeps its model.
    ModelEntry* body = dcb_BodyModel(object);
    if (body) model = body;
  }
  if (!model || radius <= 0x8000) return nullptr;
  const int n = model->lodCount < MODELBIN_MAX_LODS ? model->lodCount : MODELBIN_MAX_LODS;
  for (int i = 0; i < n; ++i) {
    // The first threshold below the radius wins, so thresholds must fall from level to level. With
    // 0x200000 and 0x80000, a radius of 0x100000 picks level 1.
    if (radius > model->thresholds[i]) {
      // An empty slot at the chosen level ends the search with null; no other level is tried. The
      // level's hook runs before the sub-model is returned to the caller.
      SubModelHeader* sub = model->subModels[i];
      if (sub && model->drawHooks[i]) model->drawHooks[i](sub, clipFlags, object, i);
      return sub;
    }
  }
  return nullptr;
}

// Draws one camera-facing model outside the world object path. It does its own projection, level
// choice and pose, then hands every group to rend_DrawModel with a single pose.
void rend_DrawSprite(ViewRecord* view, ModelEntry* model, int32_t x, int32_t y, int32_t z, int32_t scale) {
  if (!view || !view->usable || !model || scale <= 0) return;
  const Point3 world{x, y, z};
  Point3 c;
  mat_TransformPoint(&view->camera, &world, &c);
  // Scaled like the pose below, so that culling and the level choice match the size actually
  // drawn.
  const int32_t radius = Sat32((static_cast<int64_t>(model->radius) * scale) >> 16);
  const int32_t flags = view_ProjectPoint(view, &c, radius);
  if (flags == VIEW_OUTSIDE) return;
  // The level its projected size picks, as for world objects; too small, none.
  const int32_t projected = flags == VIEW_TOO_NEAR ? INT32_MAX : view->lastRadius;
  if (projected <= 0x8000) return;
  SubModelHeader* sub = nullptr;
  const int n = model->lodCount < MODELBIN_MAX_LODS ? model->lodCount : MODELBIN_MAX_LODS;
  for (int i = 0; i < n && !sub; ++i)
    if (projected > model->thresholds[i]) sub = model->subModels[i];
  if (!sub) return;
  // Turned to the camera as the billboard effects are, scaled about its origin.
  const PosAngles pa{x, y, z, view->yaw + 0x7FFFFFFFu, 0u - view->pitch - 0x80000000u, 0};
  ModelPose pose{};
  mat_FromOrientationScaled(&pose.m, &pa, scale);
  // rend_DrawModel expects poses that lead straight to camera space, so the camera is multiplied
  // in here, over the model-to-world matrix.
  mat_Multiply(&view->camera, &pose.m, &pose.m);
  const uint32_t clip = flags == VIEW_TOO_NEAR ? 0x3Eu : static_cast<uint32_t>(flags);
  // rend_DrawModel takes its view from rend_View, not from an argument, so the global is switched
  // for these calls and then put back.
  const ViewRecord* previous = g_view;
  g_view = view;
  for (int g = 0; g < sub->groupCount; ++g) rend_DrawModel(sub, g, &pose, 1, clip, 0);
  g_view = previous;
}

int32_t rend_Light(const ModelMaterial* material, const ModelNormal* normal, int back) { return Light(material, normal, back); }

// Finds where edge a-b crosses a plane, given the two signed distances. The fraction t is Q22 and
// runs from a: da = -256 and db = 768 give 0x100000, a quarter of the way to b. Texture
// coordinates come separately because they belong to face corners, not to the shared vertices.
void rend_ClipVertex(const RendVertex* a, const RendVertex* b, int32_t da, int32_t db, int32_t ua,
                     int32_t va, int32_t ub, int32_t vb, RendVertex* out) {
  const int64_t ada = (da < 0 ? -static_cast<int64_t>(da) : da) * 64;
  const int64_t adb = (db < 0 ? -static_cast<int64_t>(db) : db) * 64;
  // Used when both distances are 0, where the division would be by zero; the result is then b.
  int64_t t = 0x400000;
  if (ada + adb > 0) t = (ada << 22) / (ada + adb);
  if (t > 0x400000) t = 0x400000;
  auto lerp = [t](int32_t p, int32_t q) {
    return Sat32(p + (((static_cast<int64_t>(q) - p) * t) >> 22));
  };
  out->x = lerp(a->x, b->x);
  out->y = lerp(a->y, b->y);
  out->z = lerp(a->z, b->z);
  out->u = lerp(ua, ub);
  out->v = lerp(va, vb);
  // Left unprojected: a later plane may still cut here, so rend_DrawModel projects added points
  // after all clipping.
  out->sx = out->sy = 0;
  out->made = 1;
}

// Clips every face against one plane, in place. A removed face gets vertex[0] = -1 and keeps its
// slot, so readers must skip it. New vertices and faces are appended, which lets the passes for
// successive planes run on the same work record.
void rend_ClipFaces(RendWork* w, const int32_t plane[4]) {
  // Fixed before the loop: faces appended in this pass already lie inside this plane and are left
  // for the next one.
  const int32_t start = w->faceCount;
  // Each vertex's distance once: the faces of this pass only name vertices
  // that were there before it.
  static int32_t distance[REND_MAX_VERTICES];
  const int32_t known = w->vertexCount < REND_MAX_VERTICES ? w->vertexCount : REND_MAX_VERTICES;
  for (int32_t i = 0; i < known; ++i) distance[i] = PlaneDistance(&w->vertices[i], plane);
  for (int32_t fi = 0; fi < start; ++fi) {
    ModelFace* f = &w->faces[fi];
    if (f->vertex[0] < 0) continue;
    int32_t d[3];
    int mask = 0;
    bool bad = false;
    for (int i = 0; i < 3; ++i) {
      const int32_t vi = f->vertex[i];
      // Also keeps the distance lookup in bounds for faces that name a vertex the group does not
      // have.
      if (vi < 0 || vi >= known) { bad = true; break; }
      d[i] = distance[vi];
      if (d[i] < 0) mask |= 1 << i;
    }
    if (bad) { f->vertex[0] = -1; continue; }
    if (mask == 0) continue;
    if (mask == 7) { f->vertex[0] = -1; continue; }
    const bool one = mask == 1 || mask == 2 || mask == 4;
    // One corner outside leaves a four-sided shape, so a second triangle is needed; two corners
    // outside only shrink the triangle.
    if (one) {
      // Outside vertex o, then the two inside ones in winding order.
      const int o = mask == 1 ? 0 : (mask == 2 ? 1 : 2);
      const int i1 = (o + 1) % 3, i2 = (o + 2) % 3;
      // Room for both points and the extra face is checked before anything is written. If it is
      // missing the whole face goes, since half a split would leave a hole with stray vertices.
      if (w->vertexCount + 2 > w->vertexCapacity || w->faceCount + 1 > w->faceCapacity) {
        f->vertex[0] = -1;
        ++w->dropped;
        continue;
      }
      const int32_t na = w->vertexCount++, nb = w->vertexCount++;
      const RendVertex* vo = &w->vertices[f->vertex[o]];
      rend_ClipVertex(vo, &w->vertices[f->vertex[i1]], d[o], d[i1], f->u[o], f->v[o], f->u[i1],
                      f->v[i1], &w->vertices[na]);
      rend_ClipVertex(vo, &w->vertices[f->vertex[i2]], d[o], d[i2], f->u[o], f->v[o], f->u[i2],
                      f->v[i2], &w->vertices[nb]);
      // Copied before the corner is replaced, so the new face inherits material, flags and
      // normals.
      ModelFace nf = *f;
      // This face: na, i1, i2; the new one: na, i2, nb.
      f->vertex[o] = static_cast<int16_t>(na);
      f->u[o] = w->vertices[na].u;
      f->v[o] = w->vertices[na].v;
      nf.vertex[o] = static_cast<int16_t>(na);
      nf.u[o] = w->vertices[na].u;
      nf.v[o] = w->vertices[na].v;
      nf.vertex[i1] = f->vertex[i2];
      nf.u[i1] = f->u[i2];
      nf.v[i1] = f->v[i2];
      nf.vertexNormal[i1] = f->vertexNormal[i2];
      nf.vertex[i2] = static_cast<int16_t>(nb);
      nf.u[i2] = w->vertices[nb].u;
      nf.v[i2] = w->vertices[nb].v;
      // Crossing points take the outside corner's normal unchanged; only position and texture
      // coordinates are interpolated. Corner o already carries that normal in both faces.
      nf.vertexNormal[i2] = f->vertexNormal[o];
      w->faces[w->faceCount++] = nf;
    } else {
      const int in = (mask & 1) == 0 ? 0 : ((mask & 2) == 0 ? 1 : 2);
      if (w->vertexCount + 2 > w->vertexCapacity) {
        f->vertex[0] = -1;
        ++w->dropped;
        continue;
      }
      const RendVertex* vi = &w->vertices[f->vertex[in]];
      // Saved up front because the loop rewrites the face. Only the two outside corners change,
      // each in its own slot, so the winding is kept.
      const int32_t ui = f->u[in], vvi = f->v[in];
      for (int s = 0; s < 3; ++s) {
        if (s == in) continue;
        const int32_t n = w->vertexCount++;
        rend_ClipVertex(&w->vertices[f->vertex[s]], vi, d[s], d[in], f->u[s], f->v[s], ui, vvi,
                        &w->vertices[n]);
        f->vertex[s] = static_cast<int16_t>(n);
        f->u[s] = w->vertices[n].u;
        f->v[s] = w->vertices[n].v;
      }
    }
  }
}

// Takes one group from model space to routed polygons: transform and project, clip if asked, then
// cull, light and emit face by face. Poses must already include the camera. It works in shared
// static buffers, so it must not be entered again while running, for instance from the test hook.
void rend_DrawModel(const SubModelHeader* sub, int group, const ModelPose* poses, int poseCount,
                    uint32_t clipFlags, int matrixIndex) {
  // Called ahead of all checks, so it also sees calls that go on to draw nothing.
  if (g_rend.testHook) g_rend.testHook(sub, group, poses, poseCount, clipFlags, matrixIndex);
  if (!sub || !poses || group < 0 || group >= sub->groupCount) return;
  if (matrixIndex < 0 || matrixIndex >= poseCount) return;
  const ModelGroup* g = &sub->groups[group];
  const ViewRecord* view = rend_View();
  if (!view->usable) return;
  if (g->vertexCount <= 0 || g->faceCount <= 0) return;
  // The sum is made in 64 bits so that a huge first index cannot wrap past the check.
  if (g->firstVertex < 0 || static_cast<int64_t>(g->firstVertex) + g->vertexCount > sub->vertexCount) return;
  if (g->firstFace < 0 || static_cast<int64_t>(g->firstFace) + g->faceCount > sub->faceCount) return;
  if (g->vertexCount > REND_MAX_VERTICES) {
    g_rend.counts.dropped += g->faceCount;
    return;
  }

  const Matrix34* m = &poses[matrixIndex].m;
  // Lighting uses the matrixIndex pose for the whole group, even when its vertices are skinned to
  // other poses.
  SetLightMatrix(m, 0x10000);

  // The clip planes in their order, and for each vertex the planes it lies
  // outside of (bit k for the k-th plane of the order).
  static const struct { uint32_t flag; int plane; } kOrder[5] = {
      {VIEW_CLIP_NEAR, VIEW_PLANE_NEAR},     {VIEW_CLIP_LEFT, VIEW_PLANE_LEFT},
      {VIEW_CLIP_RIGHT, VIEW_PLANE_RIGHT},   {VIEW_CLIP_BOTTOM, VIEW_PLANE_BOTTOM},
      {VIEW_CLIP_TOP, VIEW_PLANE_TOP}};
  // Clipping is skipped when no plane is flagged, and also when bit 0x40 is set.
  const bool clip = clipFlags != 0 && !(clipFlags & 0x40);
  const int32_t* planes[5];
  int planeCount = 0;
  if (clip)
    for (const auto& p : kOrder)
      if (clipFlags & p.flag) planes[planeCount++] = view->planes[p.plane];
  uint32_t outside = 0;

  // Transform and project: skinned groups take each vertex's own pose.
  const bool skinned = (g->flags & 1u) != 0;
  const ModelVertex* src = &sub->vertices[g->firstVertex];
  for (int32_t i = 0; i < g->vertexCount; ++i) {
    const Matrix34* vm = m;
    if (skinned) {
      const int32_t pi = src[i].group;
      if (pi < 0 || pi >= poseCount) {
        // Still tested against the planes, so the outside bits agree with the distances
        // rend_ClipFaces will compute for this zeroed vertex. Faces that still name it later are
        // skipped by its -1 marker.
        std::memset(&g_vertices[i], 0, sizeof g_vertices[i]);
        g_vertices[i].made = -1;
        for (int k = 0; k < planeCount; ++k)
          if (PlaneDistance(&g_vertices[i], planes[k]) < 0) outside |= 1u << k;
        continue;
      }
      vm = &poses[pi].m;
    }
    RendVertex* tv = &g_vertices[i];
    TransformVertex(vm, &src[i], tv);
    Project(view, tv);
    for (int k = 0; k < planeCount; ++k)
      if (PlaneDistance(tv, planes[k]) < 0) outside |= 1u << k;
  }

  RendWork w{g_vertices, g->vertexCount, REND_MAX_VERTICES, nullptr, 0, REND_MAX_FACES, 0};
  // A group with no vertex outside any of its planes is left as it is by
  // clipping (but for faces naming a vertex it does not have, which
  // clipping removes): its own faces are drawn.
  if (clip && outside != 0) {
    const int32_t copy = g->faceCount < REND_MAX_FACES ? g->faceCount : REND_MAX_FACES;
    std::memcpy(g_faces, &sub->faces[g->firstFace], sizeof(ModelFace) * static_cast<size_t>(copy));
    w.faces = g_faces;
    w.faceCount = copy;
    w.dropped = g->faceCount - copy;
    // A plane no vertex lies outside of changes nothing while clipping has
    // added no vertices (the points it adds may round to either side).
    for (int k = 0; k < planeCount; ++k)
      if ((outside >> k) & 1u || w.vertexCount > g->vertexCount) rend_ClipFaces(&w, planes[k]);
    // Crossing points of the near plane round to just before it: put them on it.
    for (int32_t i = g->vertexCount; i < w.vertexCount; ++i) {
      // Without this the near test in the face loop would reject the very faces that near clipping
      // has just cut to fit.
      if (g_vertices[i].x < VIEW_NEAR && g_vertices[i].x >= VIEW_NEAR - 256) g_vertices[i].x = VIEW_NEAR;
    }
  } else {
    w.faces = &sub->faces[g->firstFace];
    w.faceCount = g->faceCount;
    if (clip && w.faceCount > REND_MAX_FACES) {
      // As many as clipping's working copy holds.
      w.faceCount = REND_MAX_FACES;
      w.dropped = g->faceCount - REND_MAX_FACES;
    }
  }
  const bool ownFaces = w.faces != g_faces;
  g_rend.counts.dropped += w.dropped;

  // The crossing points clipping added (the model's own were projected as
  // they were transformed; clipping never moves them).
  for (int32_t i = g->vertexCount; i < w.vertexCount; ++i) Project(view, &g_vertices[i]);

  const uint32_t vertexCount = static_cast<uint32_t>(w.vertexCount);
  const uint32_t materialCount = static_cast<uint32_t>(sub->materialCount);
  for (int32_t fi = 0; fi < w.faceCount; ++fi) {
    const ModelFace* f = &w.faces[fi];
    const int32_t i0 = f->vertex[0], i1 = f->vertex[1], i2 = f->vertex[2];
    // The unsigned comparison rejects negative numbers as well as those past the end.
    const bool inRange = static_cast<uint32_t>(i0) < vertexCount && static_cast<uint32_t>(i1) < vertexCount &&
                         static_cast<uint32_t>(i2) < vertexCount;
    if (i0 == -1) continue;
    // Clipping removes a face naming a vertex the group does not have
    // before it is counted.
    if (ownFaces && planeCount > 0 && i0 >= 0 && !inRange) continue;
    ++g_rend.counts.faces;
    // Checked before the next record is referenced below; a full array ends the whole group.
    if (g_rend.polyCount >= REND_MAX_POLYS) {
      ++g_rend.counts.dropped;
      return;
    }
    if (!inRange || static_cast<uint32_t>(f->material) >= materialCount) continue;
    int32_t matIndex = AnimatedMaterial(sub, f->material);
    const ModelMaterial* mat = &sub->materials[matIndex];
    if (mat->flags & MATF_NO_TEXTURE) continue;

    const RendVertex* v[3] = {&g_vertices[i0], &g_vertices[i1], &g_vertices[i2]};
    // A vertex nearer than the near distance that clipping left (or one
    // with no pose) has no screen position: skip the face.
    if ((v[0]->made | v[1]->made | v[2]->made) < 0) continue;
    if (v[0]->x < VIEW_NEAR || v[1]->x < VIEW_NEAR || v[2]->x < VIEW_NEAR) continue;

    // Back faces first, from the screen positions: most are dropped here.
    const int64_t x10 = (static_cast<int64_t>(v[1]->sx) - v[0]->sx) >> 4;
    const int64_t y10 = (static_cast<int64_t>(v[1]->sy) - v[0]->sy) >> 4;
    const int64_t x20 = (static_cast<int64_t>(v[2]->sx) - v[0]->sx) >> 4;
    const int64_t y20 = (static_cast<int64_t>(v[2]->sy) - v[0]->sy) >> 4;
    const int64_t area = ((x10 * y20) >> 16) - ((y10 * x20) >> 16);
    bool back = false;
    if (area > 0) {
      if (!(mat->flags & MATF_TWO_SIDED)) continue;
      back = true;
      // The material right after this one is then used for the back.
      if (mat->animIndex == MODELBIN_ANIM_BACKSIDE && matIndex + 1 < sub->materialCount) {
        ++matIndex;
        mat = &sub->materials[matIndex];
      }
    }

    // Filled in place in the next free record (claimed only when routed).
    PolyRecord scratch;
    // In count-only mode the record is a throwaway, and nothing is claimed or routed.
    PolyRecord& rec = g_rend.countOnly ? scratch : g_rend.polys[g_rend.polyCount];
    uint32_t light[3];
    int32_t flags = 0;
    // A right triangle with 16-pixel legs gives exactly 65536, so the flag needs more than 128
    // square pixels.
    if (area > 65536 || area < -65536) flags |= POLY_LARGE;
    if (mat->flags & MATF_TWO_SIDED) flags |= POLY_TWO_SIDED;
    flags |= (mat->flags & MATF_TEXTURED) ? POLY_TEXTURED : POLY_FLAT;
    if (mat->flags & MATF_ALPHA) flags |= POLY_ALPHA_MAP;
    if (mat->flags & MATF_BLENDED) flags |= POLY_BLEND;
    if (g_rend.additive) flags |= POLY_ADDITIVE;

    if ((f->flags & FACEF_VERTEX_NORMALS) && !(mat->flags & MATF_FIXED_LIGHT)) {
      int32_t l[3];
      for (int i = 0; i < 3; ++i) l[i] = Light(mat, GroupNormal(sub, g, f->vertexNormal[i]), back);
      const int32_t d01 = l[0] - l[1], d12 = l[1] - l[2];
      // Neighbouring corners less than one 8-bit light level (256) apart are drawn flat with
      // corner 0's light, sparing the interpolation. Lights 0x4010, 0x40F0 and 0x4100 differ by
      // 224 and 16, so all become 0x4010.
      if (d01 > -256 && d01 < 256 && d12 > -256 && d12 < 256) {
        light[0] = light[1] = light[2] = static_cast<uint32_t>(l[0]);
      } else {
        for (int i = 0; i < 3; ++i) light[i] = static_cast<uint32_t>(l[i]);
        flags |= POLY_LIGHT_LERP;
      }
    } else {
      light[0] = light[1] = light[2] = static_cast<uint32_t>(Light(mat, GroupNormal(sub, g, f->normal), back));
    }
    // A back face drawn double-sided is turned to face the screen: its
    // vertices 1 and 2 swap places.
    const int order[3] = {0, back ? 2 : 1, back ? 1 : 2};
    for (int k = 0; k < 3; ++k) {
      // Position, texture and light are all picked by the same i, so the swap moves whole corners
      // together.
      const int i = order[k];
      PolyVertex& pv = rec.v[k];
      pv.sx = v[i]->sx;
      pv.sy = v[i]->sy;
      pv.depth = v[i]->x;
      pv.u = f->u[i];
      pv.v = f->v[i];
      pv.ix = pv.iy = 0;
      pv.light = light[i];
      pv.light2 = 0;
    }
    rec.flags = flags;
    rec.material = mat;
    rec.argb = g_rend.argb;

    if (g_rend.countOnly) {
      ++g_rend.counts.polys;
      continue;
    }
    // Claimed before routing because Route may keep a pointer to the record until the lists are
    // drawn.
    ++g_rend.polyCount;
    Route(&rec, mat);
  }
}

// Direct polygons go straight to the rasteriser, then the scan list is handed over whole, sorted
// and drawn. Translucent records are left alone; call rend_DrawTranslucent afterwards so they
// blend over the finished opaque image.
void rend_FlushLists() {
  for (int32_t i = 0; i < g_rend.directCount; ++i) {
    PolyRecord* r = g_rend.direct[i];
    rast_DrawPolygon(r->flags, r->v, r->material, r->argb);
  }
  for (int32_t i = 0; i < g_rend.scanCount; ++i) {
    PolyRecord* r = g_rend.scan[i];
    scan_AddPolygon(r->flags, r->v, r->material);
  }
  g_rend.directCount = 0;
  g_rend.scanCount = 0;
  scan_SortSpans();
  scan_DrawSpans();
}

// Draws the waiting translucent polygons farthest first, so nearer ones blend over farther ones,
// and returns how many there were. The records' space in polys is not released until
// rend_BeginFrame.
int rend_DrawTranslucent() {
  const int32_t n = g_rend.translucentCount;
  PolyRecord** list = g_rend.translucent;
  static int64_t keys[REND_MAX_POLYS];
  for (int32_t i = 0; i < n; ++i) {
    // The sum orders polygons just as the average depth would, without a division; 64 bits keep
    // three large depths from overflowing.
    keys[i] = static_cast<int64_t>(list[i]->v[0].depth) + list[i]->v[1].depth + list[i]->v[2].depth;
  }
  int32_t h = 1;
  while (h < n) h = 3 * h + 1;
  // A shell sort with gaps 1, 4, 13 and so on: for 10 polygons h climbs to 13, then passes run
  // with gaps 4 and 1. Keys move together with their records. It is not stable, so polygons with
  // equal sums may change order.
  while (h > 1) {
    h /= 3;
    for (int32_t i = h; i < n; ++i) {
      PolyRecord* r = list[i];
      const int64_t k = keys[i];
      int32_t j = i;
      while (j >= h && keys[j - h] < k) {
        list[j] = list[j - h];
        keys[j] = keys[j - h];
        j -= h;
      }
      list[j] = r;
      keys[j] = k;
    }
  }
  for (int32_t i = 0; i < n; ++i) rast_DrawPolygon(list[i]->flags, list[i]->v, list[i]->material, list[i]->argb);
  g_rend.translucentCount = 0;
  return n;
}
