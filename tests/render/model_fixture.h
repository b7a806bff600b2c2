// A sub-model built in memory for the renderer and class hook tests, and a
// recorder of the polygons handed to drawing (through the hardware path).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/modelbin.h"
#include "render/rast.h"
#include "render/rend.h"
#include "render/view.h"

namespace mtest {

// The lists own the data and the header only points into them. Add everything first and call Build
// last, since a list that grows afterwards may move its storage.
struct Model {
  std::vector<ModelVertex> vertices;
  std::vector<ModelNormal> normals;
  std::vector<ModelFace> faces;
  std::vector<ModelGroup> groups;
  std::vector<ModelMaterial> materials;
  std::vector<ModelRec12> pivots;
  SubModelHeader sub{};

  // Puts an opaque grey at index 0, the material that F uses by default.
  Model() {
    ModelMaterial m{};
    m.colour = 0x00808080;
    m.alpha = 255;
    materials.push_back(m);
  }
  // Starts a group (its vertices, normals and faces follow until the next).
  int Group(int32_t parent = -1, uint32_t flags = 0) {
    ModelGroup g{};
    g.flags = flags;
    g.parent = parent;
    // The ranges begin at the current list sizes, so a group's items must be added before the next
    // group starts.
    g.firstVertex = static_cast<int32_t>(vertices.size());
    g.firstFace = static_cast<int32_t>(faces.size());
    g.firstNormal = static_cast<int32_t>(normals.size());
    groups.push_back(g);
    return static_cast<int>(groups.size()) - 1;
  }
  // A vertex in whole 1/256 units, local index within the current group.
  int16_t V(int x, int y, int z, int16_t group = 0) {
    // The group argument is only stored in the vertex; the count always goes to the last group. At
    // least one Group call must come first.
    ModelVertex v{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), group};
    vertices.push_back(v);
    return static_cast<int16_t>(groups.back().vertexCount++);
  }
  int16_t N(int x, int y, int z) {
    normals.push_back(ModelNormal{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), 0});
    return static_cast<int16_t>(groups.back().normalCount++);
  }
  // One normal serves the face and its three corners. The reference returned holds until the next
  // face is added.
  ModelFace& F(int16_t a, int16_t b, int16_t c, int32_t material = 0, int16_t normal = -1) {
    ModelFace f{};
    f.vertex[0] = a, f.vertex[1] = b, f.vertex[2] = c;
    f.normal = normal;
    f.vertexNormal[0] = f.vertexNormal[1] = f.vertexNormal[2] = normal;
    f.material = material;
    // Lays the texture once over the face: the corners get (0, 0), (1, 0) and (0, 1) in 16.16.
    f.u[1] = 0x10000;
    f.v[2] = 0x10000;
    faces.push_back(f);
    ++groups.back().faceCount;
    return faces.back();
  }
  void Pivot(int32_t x, int32_t y, int32_t z) {
    ModelRec12 r{};
    int32_t p[3] = {x, y, z};
    // The record keeps raw bytes, so the three coordinates are copied in as 12 bytes in the
    // machine's own order.
    std::memcpy(r.raw, p, 12);
    pivots.push_back(r);
  }
  SubModelHeader* Build() {
    // Starts from zero, so Build can be called again after more has been added.
    std::memset(&sub, 0, sizeof sub);
    std::strcpy(sub.name, "test-H");
    sub.vertexCount = static_cast<int32_t>(vertices.size());
    sub.vertices = vertices.data();
    sub.normalCount = static_cast<int32_t>(normals.size());
    sub.normals = normals.data();
    sub.faceCount = static_cast<int32_t>(faces.size());
    sub.faces = faces.data();
    sub.groupCount = static_cast<int32_t>(groups.size());
    sub.groups = groups.data();
    sub.materialCount = static_cast<int32_t>(materials.size());
    sub.materials = materials.data();
    sub.rec12Count = static_cast<int32_t>(pivots.size());
    sub.rec12 = pivots.data();
    return &sub;
  }
};

// Records every polygon rast_DrawPolygon receives.
struct Recorder {
  struct Poly {
    int32_t flags;
    PolyVertex v[3];
    // Not a copy: the material must outlive the record.
    const ModelMaterial* material;
    uint32_t argb;
  };
  static std::vector<Poly>& List() {
    static std::vector<Poly> list;
    return list;
  }
  static int Draw(int32_t flags, PolyVertex* v, const ModelMaterial* m, uint32_t argb) {
    Poly p{flags, {v[0], v[1], v[2]}, m, argb};
    List().push_back(p);
    return 0;
  }
  Recorder() {
    List().clear();
    // The function is set before the hardware path is switched on, and the destructor goes the
    // other way round, so the path is not left on with a null function.
    rast_hardwareDraw = &Recorder::Draw;
    rast_SetHardware(1);
  }
  ~Recorder() {
    rast_SetHardware(0);
    rast_hardwareDraw = nullptr;
  }
};

// The main view on a 320x240 frame at the origin looking along +x.
struct MainView {
  // The view gets raw pointers to both buffers, so the MainView has to live as long as anything
  // draws into it.
  std::vector<uint32_t> colour;
  std::vector<int32_t> depth;
  explicit MainView(int32_t yaw = 0) : colour(320 * 240), depth(320 * 240) {
    ViewParams p{};
    p.yaw = static_cast<uint32_t>(yaw);
    p.pixels = colour.data();
    p.depth = depth.data();
    p.width = 320;
    p.rows = 240;
    // The pitch is in bytes, 1280 for 320 pixels of four bytes, while the clip limits are the last
    // pixels inside.
    p.rowPitch = 320 * 4;
    p.clipX0 = 0, p.clipY0 = 0, p.clipX1 = 319, p.clipY1 = 239;
    p.fov = 90;
    view_Setup(view_Main(), &p);
    rast_SetTarget(view_Main(), 0x10000, 0, 0, 0);
    Point3 light{REND_LIGHT_X, REND_LIGHT_Y, REND_LIGHT_Z};
    rend_BeginFrame(&light, REND_AMBIENT, REND_DIFFUSE, 0x10000, 0, 0);
    // Counters and modes outlast a view, so values from an earlier test are cleared here.
    rend_ClearAnimCounters();
    rend_SetListMode(0);
    rend_SetCountOnly(0);
  }
};

// Fields other than the matrix stay zero, so the group is not hidden.
inline ModelPose Identity() {
  ModelPose p{};
  mat_Identity(&p.m);
  return p;
}

}  // namespace mtest
