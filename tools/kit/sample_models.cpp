// The kit's class models and the soldier's frames.
#include "tools/kit/sample_models.h"

#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/sample.h"

#include <cmath>
#include <string>

namespace {

// Builds the sample models in code, along with the soldier's poses and the items and placements
// that put three of the models on the terrain. A model function starts with Model(), fills a Level
// with groups, vertices and faces, appends the materials and hands the level to Finish(), which
// copies it into the model. Faces name materials by position, so the order of the material pushes
// must match the numbers used in the geometry. Vertices are in 1/256 unit, while pivots, offsets,
// radii and thresholds are 16.16, hence the factors of 256.
constexpr int32_t kOne = 0x10000;

// Splits 0x00RRGGBB into bytes and writes the same colour to all three flat entries; 0xC89070
// becomes 200, 144, 112. The result is opaque until the caller lowers alpha.
KitMaterial Flat(const char* name, uint32_t rgb, uint32_t flags = 0) {
  KitMaterial m;
  m.name = name;
  m.flags = flags;
  for (int v = 0; v < 3; ++v) {
    m.flat[v][0] = uint8_t(rgb >> 16);
    m.flat[v][1] = uint8_t(rgb >> 8);
    m.flat[v][2] = uint8_t(rgb);
  }
  m.alpha = 255;
  return m;
}

// Builds one level group by group; face indices count within the group.
struct Level {
  KitSubModel s;
  // Points into s.groups, whose storage may move when a group is added, so Group() renews it each
  // time. Don't keep a copy of it across a Group() call.
  KitGroup* g = nullptr;
  // Has to come before the first V, N or F, which write through g. The lists in s are shared by
  // all groups and split only by the counts, so a group must be complete before the next one
  // starts.
  void Group(int32_t parent = -1, const int32_t pivot[3] = nullptr, uint32_t flags = 0) {
    KitGroup k;
    k.parent = parent;
    k.flags = flags;
    if (pivot)
      for (int i = 0; i < 3; ++i) k.pivot[i] = pivot[i];
    s.groups.push_back(k);
    g = &s.groups.back();
  }
  // bone -1: the group being built.
  int16_t V(int x, int y, int z, int16_t bone = -1) {
    if (bone < 0) bone = int16_t(s.groups.size() - 1);
    s.vertices.push_back({int16_t(x), int16_t(y), int16_t(z), bone});
    // Returns the index within the group, not within s.vertices: the first vertex of each group is
    // 0.
    return int16_t(g->vertexCount++);
  }
  int16_t N(int x, int y, int z) {
    s.normals.push_back({int16_t(x), int16_t(y), int16_t(z)});
    return int16_t(g->normalCount++);
  }
  // One normal serves the face and its three corners, which gives flat shading. Without u and v
  // the face keeps its default texture coordinates.
  void F(int16_t a, int16_t b, int16_t c, int16_t n, int32_t mat, const int32_t* u = nullptr,
         const int32_t* v = nullptr) {
    KitFace f;
    f.normal = n;
    f.material = mat;
    f.vertex[0] = a, f.vertex[1] = b, f.vertex[2] = c;
    for (int k = 0; k < 3; ++k) {
      f.vertexNormal[k] = n;
      if (u) f.u[k] = u[k];
      if (v) f.v[k] = v[k];
    }
    s.faces.push_back(f);
    ++g->faceCount;
  }
  // Quad a b c d (the corners in order) with uv over the whole texture.
  void Q(int16_t a, int16_t b, int16_t c, int16_t d, int16_t n, int32_t mat) {
    // Splits the quad along the diagonal a-c. The corners get a (0,0), b (1,0), c (1,1) and d
    // (0,1), so both triangles agree along the shared edge.
    const int32_t u1[3] = {0, kOne, kOne}, v1[3] = {0, 0, kOne};
    const int32_t u2[3] = {0, kOne, 0}, v2[3] = {0, kOne, kOne};
    F(a, b, c, n, mat, u1, v1);
    F(a, c, d, n, mat, u2, v2);
  }
  // A box about (cx, cy, cz) with half sizes; bones gives each corner's bone
  // (bottom four, top four) for skinned groups.
  void Box(int cx, int cy, int cz, int hx, int hy, int hz, int32_t mat, int16_t bottomBone = -1,
           int16_t topBone = -1, int topDz = 0) {
    // Where this box's vertices begin, so that several boxes can share a group.
    const int16_t base = int16_t(g->vertexCount);
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the corner: 1 for +x, 2 for +y, 4 for the top. Corner 5 is therefore
      // +x, -y, top.
      const bool top = (i & 4) != 0;
      V(cx + (i & 1 ? hx : -hx), cy + (i & 2 ? hy : -hy), cz + (top ? hz + topDz : -hz), top ? topBone : bottomBone);
    }
    const int16_t nb = int16_t(g->normalCount);
    N(0x4000, 0, 0), N(-0x4000, 0, 0), N(0, 0x4000, 0), N(0, -0x4000, 0), N(0, 0, 0x4000), N(0, 0, -0x4000);
    auto v = [base](int i) { return int16_t(base + i); };
    auto n = [nb](int i) { return int16_t(nb + i); };
    // Each quad lists its corners counter-clockwise as seen from outside, in the order of the
    // normals: +x, -x, +y, -y, +z, -z.
    Q(v(1), v(3), v(7), v(5), n(0), mat);
    Q(v(0), v(4), v(6), v(2), n(1), mat);
    Q(v(2), v(6), v(7), v(3), n(2), mat);
    Q(v(0), v(1), v(5), v(4), n(3), mat);
    Q(v(4), v(5), v(7), v(6), n(4), mat);
    Q(v(0), v(2), v(3), v(1), n(5), mat);
  }
  // A quad in the plane x = cx facing -x (toward a viewer looking along +x).
  void FacingQuad(int cx, int cy, int cz, int hy, int hz, int32_t mat) {
    // a, b, c and d are top +y, top -y, bottom -y and bottom +y. Passed to Q as a, d, c, b, they
    // make the texture's u run down the plate and its v toward -y.
    const int16_t a = V(cx, cy + hy, cz + hz), b = V(cx, cy - hy, cz + hz), c = V(cx, cy - hy, cz - hz),
                  d = V(cx, cy + hy, cz - hz);
    Q(a, d, c, b, N(-0x4000, 0, 0), mat);
  }
};

// levels must equal the number of Finish() calls that follow, since the class code is set for that
// many levels only. Thresholds are left to the caller.
KitModel Model(const char* name, const char* cls, int levels) {
  KitModel m;
  m.name = name;
  for (int i = 0; i < levels; ++i) m.classCodes[i] = kit_ClassCode(cls);
  return m;
}

void Finish(KitModel* m, Level& l, int32_t radius, const std::string& suffix) {
  // Cutting the model name to 14 characters leaves room for the one-letter suffix, 15 in all, so
  // the "l" of the second level is never lost.
  l.s.name = m->name.substr(0, 14) + suffix;
  l.s.radius = radius;
  // Stores a copy, so anything added to the Level after this call does not reach the model.
  m->subModels.push_back(l.s);
}

// ---------------------------------------------------------------- soldier

struct Bone {
  // Index into kBones, -1 for the root. Each parent stands before its children, so its group
  // already exists when a child is built.
  int parent;
  // Measured from the model's origin, not from the parent; SoldierLevel subtracts the parent's
  // pivot to get the offset.
  int px, py, pz;        // pivot, 1/256 unit
  int cx, cy, cz;        // box centre about the pivot
  // Half sizes. The torso row's box is not read, as SoldierLevel builds that group by hand.
  int hx, hy, hz;
  int material;
};
// Materials: 0 skin, 1 face (4 frames: 1-4), 5 uniform (4 team frames: 5-8), 9 boots, 10 gear.
constexpr Bone kBones[15] = {
    {-1, 0, 0, 256, 0, 0, 0, 28, 44, 24, 5},    // 0 pelvis
    {0, 0, 0, 280, 0, 0, 0, 26, 42, 0, 5},      // 1 torso (skinned, pelvis to chest)
    {1, 0, 0, 350, 0, 0, 35, 30, 52, 35, 5},    // 2 chest
    {2, 0, 0, 425, 0, 0, 30, 26, 22, 28, 1},    // 3 head
    {2, 0, 68, 410, 0, 0, -35, 14, 14, 35, 5},  // 4 left upper arm
    {4, 0, 68, 340, 0, 0, -33, 12, 12, 33, 0},  // 5 left forearm
    {2, 0, -68, 410, 0, 0, -35, 14, 14, 35, 5}, // 6 right upper arm
    {6, 0, -68, 340, 0, 0, -33, 12, 12, 33, 0}, // 7 right forearm and hand
    {0, 0, 24, 240, 0, 0, -55, 19, 19, 55, 5},  // 8 left thigh
    {8, 0, 24, 130, 0, 0, -52, 16, 16, 52, 5},  // 9 left shin
    {9, 0, 24, 24, 12, 0, -12, 28, 15, 12, 9},  // 10 left foot
    {0, 0, -24, 240, 0, 0, -55, 19, 19, 55, 5}, // 11 right thigh
    {11, 0, -24, 130, 0, 0, -52, 16, 16, 52, 5},// 12 right shin
    {12, 0, -24, 24, 12, 0, -12, 28, 15, 12, 9},// 13 right foot
    {2, -40, 0, 360, -12, 0, 0, 14, 36, 32, 10},// 14 pack
};

void SoldierLevel(KitModel* m, const std::string& suffix) {
  Level l;
  for (int i = 0; i < 15; ++i) {
    const Bone& b = kBones[i];
    const int32_t pivot[3] = {b.px * 256, b.py * 256, b.pz * 256};
    // Group i is bone i, which is what lets vertices and poses use the table's row numbers. Flag 1
    // is set on the skinned torso alone.
    l.Group(b.parent, pivot, i == 1 ? 1u : 0u);
    if (b.parent >= 0) {
      const Bone& p = kBones[b.parent];
      // The step from the parent's pivot: for the chest, z is (350 - 280) * 256 = 17920.
      l.g->offset[0] = (b.px - p.px) * 256;
      l.g->offset[1] = (b.py - p.py) * 256;
      l.g->offset[2] = (b.pz - p.pz) * 256;
    } else {
      for (int k = 0; k < 3; ++k) l.g->offset[k] = pivot[k];
    }
    if (i == 1) {
      // Skinned: the bottom corners ride on the pelvis, the top ones on the chest.
      const int pelvisDz = kBones[1].pz - kBones[0].pz;  // torso bottom about the pelvis
      const int16_t base = int16_t(l.g->vertexCount);
      for (int c = 0; c < 8; ++c) {
        const bool top = (c & 4) != 0;
        // Each corner is given in the space of the bone it rides on: z = 24 about the pelvis pivot
        // at 256 is height 280, and z = 0 about the chest pivot is 350. The torso so fills the gap
        // between the pelvis box, which ends at 280, and the chest box, which begins at 350.
        l.V(c & 1 ? 24 : -24, c & 2 ? 40 : -40, top ? 0 : pelvisDz, int16_t(top ? 2 : 0));
      }
      const int16_t nb = int16_t(l.g->normalCount);
      // Only the four sides are built; the open ends meet the pelvis and chest boxes.
      l.N(0x4000, 0, 0), l.N(-0x4000, 0, 0), l.N(0, 0x4000, 0), l.N(0, -0x4000, 0);
      auto v = [base](int k) { return int16_t(base + k); };
      l.Q(v(1), v(3), v(7), v(5), int16_t(nb + 0), 5);
      l.Q(v(0), v(4), v(6), v(2), int16_t(nb + 1), 5);
      l.Q(v(2), v(6), v(7), v(3), int16_t(nb + 2), 5);
      l.Q(v(0), v(1), v(5), v(4), int16_t(nb + 3), 5);
      continue;
    }
    l.Box(b.cx, b.cy, b.cz, b.hx, b.hy, b.hz, b.material, int16_t(i), int16_t(i));
    // The plate stands at x = 27, one step in front of the head box, whose front is at 26, so the
    // two surfaces don't coincide.
    if (i == 3) {
      // The face: a plate in front of the head with the face frames.
      const int16_t a = l.V(27, 16, 52, 3), c1 = l.V(27, -16, 52, 3), c2 = l.V(27, -16, 14, 3),
                    d = l.V(27, 16, 14, 3);
      l.Q(a, d, c2, c1, l.N(0x4000, 0, 0), 1);
    }
  }
  KitMaterial skin = Flat("skin", 0xC89070);
  l.s.materials.push_back(skin);
  const uint32_t faces[4] = {0xD8A080, 0xE0B090, 0xB07050, 0x905030};
  for (int i = 0; i < 4; ++i) {
    KitMaterial f = Flat(("face" + std::to_string(i)).c_str(), faces[i]);
    // Only the first material of a set carries the animation data; the other three follow it
    // directly, and the geometry names just the first.
    if (i == 0) {
      f.flags = 0x4000;
      f.animIndex = 1;
      f.frames = 4;
      f.period = 10;
    }
    l.s.materials.push_back(f);
  }
  const uint32_t teams[4] = {0x506838, 0x3050B0, 0xC0B030, 0x8040A0};
  for (int i = 0; i < 4; ++i) {
    KitMaterial u = Flat(("uniform" + std::to_string(i)).c_str(), teams[i]);
    if (i == 0) {
      u.flags = 0x4000;
      // The team set has its own animIndex, 3 against the face's 1, though both run over four
      // frames.
      u.animIndex = 3;
      u.frames = 4;
      u.period = 10;
    }
    l.s.materials.push_back(u);
  }
  l.s.materials.push_back(Flat("boots", 0x302820));
  l.s.materials.push_back(Flat("gear", 0x605030));
  Finish(m, l, 2 * kOne, suffix);
}

// Maps a circle onto 256 steps of about 1.4 degrees. The mask wraps negative angles: 20 gives 14,
// and -25 rounds to -18 and becomes 238.
uint8_t Deg(double degrees) { return uint8_t(int(std::lround(degrees * 256.0 / 360.0)) & 255); }

}  // namespace

KitModel kit_ModelSoldier(const char* name) {
  KitModel m = Model(name, "org0", 2);
  // The two levels have the same geometry and differ only in name, so the switch at 12 units
  // changes nothing in the shape.
  m.thresholds[0] = 12 * kOne;
  m.thresholds[1] = 0;
  SoldierLevel(&m, "");
  SoldierLevel(&m, "l");
  return m;
}

std::vector<uint8_t> kit_SoldierStandPose() {
  // Four bytes for each of the 15 bones, in the order of kBones; byte 1 of each is the angle about
  // Y.
  std::vector<uint8_t> p(60, 0);
  // Arms a little forward, as when holding a rifle.
  p[4 * 6 + 1] = Deg(20);
  p[4 * 7 + 1] = Deg(60);
  return p;
}

std::vector<uint8_t> kit_SoldierWalkPose(int frame) {
  std::vector<uint8_t> p(60, 0);
  // Eight frames make a cycle, 45 degrees of phase each, and the mask makes frame 8 equal frame 0.
  // The swing is 25 degrees at frame 2, -25 at frame 6 and about 0 at frames 0 and 4.
  const double phase = (frame & 7) * 3.14159265358979 / 4.0;
  const double swing = 25.0 * std::sin(phase);
  // About Y a positive angle swings a hanging limb forwards.
  auto leg = [&](int thigh, double a) {
    const double knee = a < 0 ? -a * 1.2 : a * 0.3;  // the trailing leg bends most
    // Writes three rows in a run, so thigh, shin and foot must stay consecutive in kBones. With a
    // = -25 the knee is 30, giving shin -55 and foot -40; with a = 25 it is 7.5, giving 17.5 and
    // 21.25.
    p[4 * thigh + 1] = Deg(a);
    p[4 * (thigh + 1) + 1] = Deg(a - knee);
    p[4 * (thigh + 2) + 1] = Deg(a - knee * 0.5);
  };
  leg(8, swing);
  leg(11, -swing);
  // The left arm swings against the left leg, at 0.6 of its angle: -15 degrees at frame 2. The
  // right arm keeps the angles of the standing pose.
  p[4 * 4 + 1] = Deg(-0.6 * swing);
  p[4 * 5 + 1] = Deg(-0.6 * swing + 15);
  p[4 * 6 + 1] = Deg(20);
  p[4 * 7 + 1] = Deg(60);
  return p;
}

// ---------------------------------------------------------------- helicopter

KitModel kit_ModelHelicopter(const char* name) {
  KitModel m = Model(name, "helo", 2);
  m.thresholds[0] = 20 * kOne;
  m.thresholds[1] = 0;
  for (int lod = 0; lod < 2; ++lod) {
    Level l;
    // Entries 0, 2 and 4 are the centres of the main blades, tail blades and turret, groups 1, 3
    // and 5 below; the discs' entries stay zero. A part that is moved needs its pivot moved too.
    l.s.pivots = {{0, 0, 410 * 256}, {0, 0, 0}, {-1050 * 256, 40 * 256, 300 * 256}, {0, 0, 0},
                  {380 * 256, 0, 60 * 256}};
    l.Group();  // 0 body
    l.Box(60, 0, 200, 250, 110, 110, 0);
    l.Box(-600, 0, 280, 400, 30, 30, 0);
    // The tail fin is the only difference in shape between the two levels.
    if (lod == 0) l.Box(-980, 0, 360, 50, 8, 80, 0);
    l.Group();  // 1 main blades
    l.Box(0, 0, 410, 700, 18, 4, 1);
    l.Box(0, 0, 410, 18, 700, 4, 1);
    l.Group();  // 2 main disc
    {
      // A fan of eight triangles about a centre vertex, as wide as the blades (700). 0.785398 is
      // 45 degrees in radians, and the modulo joins the last triangle to the first corner.
      const int16_t c = l.V(0, 0, 412);
      const int16_t n = l.N(0, 0, 0x4000);
      int16_t ring[8];
      for (int i = 0; i < 8; ++i)
        ring[i] = l.V(int(700 * std::cos(i * 0.785398)), int(700 * std::sin(i * 0.785398)), 412);
      for (int i = 0; i < 8; ++i) l.F(c, ring[(i + 1) % 8], ring[i], n, 2);
    }
    l.Group();  // 3 tail blades
    l.Box(-1050, 40, 300, 10, 4, 140, 1);
    l.Group();  // 4 tail disc
    {
      // The same fan stood upright in the x-z plane, with the tail blades' half length of 140 as
      // its radius.
      const int16_t c = l.V(-1050, 42, 300);
      const int16_t n = l.N(0, 0x4000, 0);
      int16_t ring[8];
      for (int i = 0; i < 8; ++i)
        ring[i] = l.V(-1050 + int(140 * std::cos(i * 0.785398)), 42, 300 + int(140 * std::sin(i * 0.785398)));
      for (int i = 0; i < 8; ++i) l.F(c, ring[i], ring[(i + 1) % 8], n, 2);
    }
    l.Group();  // 5 turret
    l.Box(380, 0, 60, 40, 40, 30, 3);
    l.Group();  // 6 skids
    l.Box(40, 120, 20, 260, 10, 10, 3);
    l.Box(40, -120, 20, 260, 10, 10, 3);
    l.s.materials.push_back(Flat("hull", 0x4A5A3A));
    l.s.materials.push_back(Flat("blade", 0x202020));
    KitMaterial disc = Flat("disc", 0x303030, 0x80 | 0x02);
    // Flag 0x80 goes with an alpha below 255, here and on the window's glass.
    disc.alpha = 90;
    l.s.materials.push_back(disc);
    l.s.materials.push_back(Flat("metal", 0x606060));
    Finish(&m, l, 8 * kOne, lod == 0 ? "" : "l");
  }
  return m;
}

// ---------------------------------------------------------------- building

KitModel kit_ModelBuilding(const char* name) {
  KitModel m = Model(name, "bldg", 2);
  m.thresholds[0] = 16 * kOne;
  m.thresholds[1] = 0;
  for (int lod = 0; lod < 2; ++lod) {
    Level l;
    l.Group();  // 0 the house
    // The house is 4 by 5 by 3 units and stands on z = 0. The porch and annex begin exactly at its
    // walls, and the chimney starts at 760, a little below the roof at 768.
    l.Box(0, 0, 384, 512, 640, 384, 0);
    l.Group();  // 1 chimney
    l.Box(-200, 300, 860, 60, 60, 100, 1);
    l.Group();  // 2 porch
    l.Box(600, 0, 128, 88, 200, 128, 1);
    l.Group();  // 3 annex
    l.Box(0, -800, 200, 300, 160, 200, 0);
    l.Group();  // 4 the sign over the door, animated
    // Four steps in front of the wall at x = -512, so the sign is not in the wall's own plane.
    l.FacingQuad(-516, 0, 600, 200, 60, 2);
    // The level repeats the frame count and period of the sign's first material; change them
    // together.
    l.s.frames = 3;
    l.s.period = 20;
    l.s.materials.push_back(Flat("wall", 0xB8A890));
    l.s.materials.push_back(Flat("brick", 0x904030));
    const uint32_t sign[3] = {0xF0F020, 0xF02020, 0x20C0F0};
    for (int i = 0; i < 3; ++i) {
      KitMaterial s = Flat(("sign" + std::to_string(i)).c_str(), sign[i], 0x20);
      s.light = 0xFFFF;
      if (i == 0) {
        s.flags |= 0x4000;
        s.animIndex = 1;
        s.frames = 3;
        s.period = 20;
      }
      l.s.materials.push_back(s);
    }
    Finish(&m, l, 9 * kOne, lod == 0 ? "" : "l");
  }
  return m;
}

// ---------------------------------------------------------------- tree

namespace {

KitTexture Leaves(uint16_t id) {
  KitTexture t;
  t.name = "leaves";
  t.id = id;
  t.width = t.height = 16;
  // Two bytes for each texel: the palette index, then the alpha.
  t.texels.resize(2 * 16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = x - 8, dy = y - 8;
      const int d2 = dx * dx + dy * dy;
      const size_t i = size_t(y) * 16 + x;
      t.texels[2 * i] = uint8_t(1 + ((x * 5 + y * 3) & 3));
      // Opaque within 6 texels of the centre, then fading: a squared distance of 36 still gives
      // 255, 63 gives 12, and 64 or more gives 0. The result always fits a byte.
      t.texels[2 * i + 1] = d2 < 36 ? 255 : d2 < 64 ? uint8_t(255 - (d2 - 36) * 9) : 0;
    }
  t.palette[1] = 0x207020;
  t.palette[2] = 0x308030;
  t.palette[3] = 0x186018;
  t.palette[4] = 0x40A040;
  return t;
}

}  // namespace

KitModel kit_ModelTree(const char* name) {
  KitModel m = Model(name, "tree", 2);
  m.thresholds[0] = 10 * kOne;
  m.thresholds[1] = 0;
  m.textures.push_back(Leaves(1));
  for (int lod = 0; lod < 2; ++lod) {
    Level l;
    l.Group();  // 0 trunk
    l.Box(0, 0, 200, 24, 24, 200, 0);
    // The nearer level has two crowns, the farther one only the larger.
    const int crowns = lod == 0 ? 2 : 1;
    for (int k = 0; k < crowns; ++k) {
      l.Group();
      // The second crown is higher, shifted 60 along y and smaller: z = 600 and half size 160
      // against 480 and 200.
      const int z = 480 + 120 * k, y = k == 0 ? 0 : 60;
      l.s.pivots.push_back({0, y * 256, z * 256});
      l.FacingQuad(-10 * k, y, z, 200 - 40 * k, 200 - 40 * k, 1);
    }
    l.s.materials.push_back(Flat("bark", 0x604020));
    KitMaterial leaf = Flat("leaf", 0x308030, 0x01 | 0x02 | 0x8000);
    // Refers to the texture by its id, the 1 given to Leaves() above, not by its position in the
    // list.
    leaf.textureId[0] = leaf.textureId[1] = leaf.textureId[2] = 1;
    l.s.materials.push_back(leaf);
    Finish(&m, l, 5 * kOne, lod == 0 ? "" : "l");
  }
  return m;
}

// ---------------------------------------------------------------- scene-only models

KitModel kit_ModelRifle(const char* name) {
  KitModel m = Model(name, "gnrc", 1);
  Level l;
  l.Group();
  l.Box(60, 0, 0, 110, 6, 12, 0);
  l.Group();  // flash A
  // The box ends at x = 170, so both flash plates stand just beyond it, at 190 and 200. They share
  // material 1, the first of three frames.
  l.FacingQuad(190, 0, 0, 30, 30, 1);
  l.Group();  // flash B
  l.FacingQuad(200, 0, 0, 20, 20, 1);
  l.s.materials.push_back(Flat("gunmetal", 0x303030));
  for (int i = 0; i < 3; ++i) {
    KitMaterial f = Flat(("flash" + std::to_string(i)).c_str(), i == 1 ? 0xFFE040 : 0xFFA020, 0x20 | 0x02);
    f.light = 0xFFFF;
    if (i == 0) {
      f.flags |= 0x4000;
      f.animIndex = 1;
      f.frames = 3;
      f.period = 1;
    }
    l.s.materials.push_back(f);
  }
  Finish(&m, l, kOne, "");
  return m;
}

KitModel kit_ModelFlag(const char* name) {
  KitModel m = Model(name, "gnrc", 1);
  Level l;
  l.Group();
  l.Box(0, 0, 200, 4, 4, 200, 0);
  l.FacingQuad(0, 60, 340, 60, 40, 1);
  l.s.materials.push_back(Flat("pole", 0x808080));
  // Flag 0x02 is on the plates and discs that hang free, such as this cloth; the sign and the
  // bomb's digits, which sit against a box, go without it.
  l.s.materials.push_back(Flat("cloth", 0xD02020, 0x02));
  Finish(&m, l, 2 * kOne, "");
  return m;
}

KitModel kit_ModelCanopy(const char* name, bool gliding) {
  KitModel m = Model(name, "gnrc", 1);
  Level l;
  l.Group();
  // The canopy above the harness (units of 1/256): a wide, flat wing for the
  // gliding kind, a square dome for the round one, and the four lines.
  if (gliding) {
    l.Box(0, 0, 620, 90, 300, 20, 0);
  } else {
    l.Box(0, 0, 600, 220, 220, 60, 0);
  }
  // The two signs place one line in each quarter, set wider along y for the gliding kind.
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) l.Box(sx * 40, sy * (gliding ? 160 : 110), 400, 2, 2, 160, 1);
  l.s.materials.push_back(Flat("silk", gliding ? 0x3060C0 : 0xD0C8A0));
  l.s.materials.push_back(Flat("line", 0x202020));
  Finish(&m, l, 3 * kOne, "");
  return m;
}

KitModel kit_ModelBomb(const char* name) {
  KitModel m = Model(name, "bmb0", 1);
  Level l;
  l.Group();
  l.Box(0, 0, 40, 40, 120, 40, 0);
  // Four digit plates, each an animated material of ten frames.
  for (int d = 0; d < 4; ++d) {
    l.Group();
    // The plates sit at y = 90, 30, -30 and -90, two steps in front of the case. Plate d names the
    // first of its ten frames: material 1, 11, 21 or 31.
    l.FacingQuad(-42, 90 - 60 * d, 40, 24, 30, 1 + 10 * d);
  }
  l.s.materials.push_back(Flat("case", 0x404048));
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 10; ++f) {
      // Frame f shows digit (10 - f) mod 10 as a shade from dark to bright.
      const int digit = (10 - f) % 10;
      // Frame 0 is digit 0 with 40, frame 1 is digit 9 with 247, frame 9 is digit 1 with 63. The
      // top value of 247 still fits the red byte.
      const uint32_t v = uint32_t(40 + digit * 23);
      KitMaterial k = Flat(("d" + std::to_string(d) + std::to_string(f)).c_str(), (v << 16) | (v / 4 << 8), 0x20);
      k.light = 0xFFFF;
      if (f == 0) {
        k.flags |= 0x4000;
        // Each plate has its own animIndex, 1 to 4, so the four digits are separate sets.
        k.animIndex = uint8_t(1 + d);
        k.frames = 10;
        k.period = 1;
      }
      l.s.materials.push_back(k);
    }
  Finish(&m, l, kOne, "");
  return m;
}

KitModel kit_ModelBillboard(const char* name) {
  KitModel m = Model(name, "efct", 1);
  Level l;
  l.Group();
  l.FacingQuad(0, 0, 0, 256, 256, 0);
  KitMaterial glow = Flat("glow", 0x804010, 0x20 | 0x02);
  glow.light = 0xFFFF;
  l.s.materials.push_back(glow);
  Finish(&m, l, kOne, "");
  return m;
}

KitModel kit_ModelWindow(const char* name) {
  KitModel m = Model(name, "gnrc", 1);
  Level l;
  l.Group();
  l.FacingQuad(0, 0, 0, 256, 180, 0);
  KitMaterial glass = Flat("glass", 0x80C0F0, 0x80 | 0x02);
  glass.alpha = 110;
  l.s.materials.push_back(glass);
  Finish(&m, l, kOne, "");
  return m;
}

KitModel kit_ModelFence(const char* name) {
  KitModel m = Model(name, "gnrc", 1);
  KitTexture mesh;
  mesh.name = "mesh";
  mesh.id = 2;
  mesh.width = mesh.height = 16;
  // One byte for each texel here, an alpha value alone; the colour comes from the wire material.
  mesh.texels.resize(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) mesh.texels[size_t(y) * 16 + x] = ((x + y) % 8 == 0 || (x - y + 16) % 8 == 0) ? 255 : 0;
  m.textures.push_back(mesh);
  Level l;
  l.Group();
  l.FacingQuad(0, 0, 0, 384, 200, 0);
  KitMaterial wire = Flat("wire", 0xC0C0C0, 0x8000 | 0x02);
  // Matches the id of the mesh texture above, not its position.
  wire.alphaMapId = 2;
  l.s.materials.push_back(wire);
  Finish(&m, l, 2 * kOne, "");
  return m;
}

// ---------------------------------------------------------------- sample data

std::vector<KitItem> kit_SampleClassItems() {
  // The graphic names must match the file names in kit_SampleClassModels, and the ids are those
  // placed by kit_SampleClassDecorations.
  KitItem house;
  house.name = "house";
  house.id = KIT_SAMPLE_HOUSE_ID;
  house.type = "building";
  house.graphic = "house.3di";
  house.hp = {800, 400};
  KitItem tree;
  tree.name = "tree";
  tree.id = KIT_SAMPLE_TREE_ID;
  tree.type = "building";
  tree.graphic = "tree.3di";
  tree.hp = {300, 100};
  KitItem helo;
  helo.name = "helicopter";
  helo.id = KIT_SAMPLE_HELO_ID;
  helo.type = "building";
  helo.graphic = "helo.3di";
  helo.hp = {600, 300};
  return {house, tree, helo};
}

std::vector<KitSampleModel> kit_SampleClassModels() {
  return {{"house.3di", kit_ModelBuilding("house")},
          {"tree.3di", kit_ModelTree("tree")},
          {"helo.3di", kit_ModelHelicopter("helo")}};
}

void kit_SampleClassDecorations(std::vector<KitBmsRecord>* decorations) {
  constexpr int32_t kGround = 20 << 16;  // the plain of the sample terrain
  const struct { int32_t id; int x, y, heading; uint32_t serial; } placed[] = {
      {KIT_SAMPLE_HOUSE_ID, 110, 84, 0, 314},
      {KIT_SAMPLE_TREE_ID, 92, 106, 0, 311},
      {KIT_SAMPLE_TREE_ID, 96, 110, 40, 312},
      {KIT_SAMPLE_HELO_ID, 114, 112, 200, 313},
  };
  // Appends to what the caller already has. Positions are whole metres shifted to 16.16, so x =
  // 110 becomes 7208960.
  for (const auto& p : placed) {
    KitBmsRecord r;
    r.itemId = uint32_t(p.id);
    r.serial = p.serial;
    r.x = p.x << 16;
    r.y = p.y << 16;
    r.z = kGround;
    r.heading = int16_t(p.heading);
    decorations->push_back(r);
  }
}
