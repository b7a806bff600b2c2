// Scenes of the rasteriser and the scan converter: "polys" (a 3D fan with a
// triangle per span member, lines and points) and "scan" (two boxes passing
// through each other, drawn through the sorted-span scan converter).
#include <array>
#include <cstdint>
#include <vector>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/scan.h"
#include "tools/kit/model3di.h"
#include "tools/kit/scene.h"

namespace {

constexpr int32_t kOne = 0x10000;

// A material over a kit texture (8-bit texels, or index and alpha per texel)
// and an alpha map of the same size.
struct SceneMaterial {
  KitTexture tex;
  std::vector<uint8_t> alphaMap;
  ModelMaterial m{};
  void Bind(int shift) {
    m.uShift = m.vShift = static_cast<uint16_t>(shift);
    m.uMask = m.vMask = static_cast<uint16_t>((1 << shift) - 1);
    m.texels = tex.texels.empty() ? nullptr : tex.texels.data();
    m.alphaMap = alphaMap.empty() ? nullptr : alphaMap.data();
    m.palette = tex.palette.data();
  }
};

// Bricks: mortar lines every 8 rows and staggered every 16 columns.
KitTexture Bricks(const char* name, int size, uint32_t brick, uint32_t mortar) {
  KitTexture t;
  t.name = name;
  t.width = t.height = static_cast<uint16_t>(size);
  t.texels.resize(size_t(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool line = (y % 8) == 0 || ((x + ((y / 8) & 1) * 8) % 16) == 0;
      t.texels[size_t(y) * size + x] = static_cast<uint8_t>(line ? 0 : 1 + ((x * 7 + y * 13) % 15));
    }
  t.palette[0] = mortar;
  for (int i = 1; i < 16; ++i) {
    uint32_t r = ((brick >> 16) & 255) * (200 + i * 3) / 245, g = ((brick >> 8) & 255) * (200 + i * 3) / 245,
             b = (brick & 255) * (200 + i * 3) / 245;
    t.palette[i] = (std::min<uint32_t>(r, 255) << 16) | (std::min<uint32_t>(g, 255) << 8) | std::min<uint32_t>(b, 255);
  }
  return t;
}

// A round spot: 255 in the middle falling to 0 at the rim.
std::vector<uint8_t> Spot(int size) {
  std::vector<uint8_t> a(size_t(size) * size);
  int c = size / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int d2 = (x - c) * (x - c) + (y - c) * (y - c);
      int v = 255 - d2 * 255 / (c * c);
      a[size_t(y) * size + x] = static_cast<uint8_t>(v < 0 ? 0 : v);
    }
  return a;
}

// Screen vertex of a camera-space point; false when it does not project.
bool Project(ViewRecord* v, Point3 world, PolyVertex* out) {
  Point3 c;
  mat_TransformPoint(&v->camera, &world, &c);
  int32_t f = view_ProjectPoint(v, &c, 0);
  if (f == VIEW_OUTSIDE || f == VIEW_TOO_NEAR || c.z < VIEW_NEAR) return false;
  out->sx = c.x;
  out->sy = c.y;
  out->depth = c.z;
  return true;
}

double ScreenArea(const PolyVertex* v) {
  double x0 = v[0].sx / 65536.0, y0 = v[0].sy / 65536.0;
  return (v[1].sx / 65536.0 - x0) * (v[2].sy / 65536.0 - y0) - (v[1].sy / 65536.0 - y0) * (v[2].sx / 65536.0 - x0);
}

// Turns a triangle to the winding the rasteriser draws.
void FaceTheScreen(PolyVertex* v) {
  if (ScreenArea(v) > 0) std::swap(v[1], v[2]);
}

PolyVertex Uv(PolyVertex p, int32_t u, int32_t v, uint32_t light) {
  p.u = u;
  p.v = v;
  p.light = light;
  return p;
}

}  // namespace

void kit_ScenePolys(KitSceneFrame* frame) {
  ViewRecord* view = frame->view;
  frame->SetCamera(0, 0, 0, 0, 0, 0, 90);
  rast_SetTarget(view, 0x10000, 0, 0, 0);

  SceneMaterial wall, bricks, glass, spot, haze, stripes, glow, flame, flat;
  wall.tex = Bricks("wall", 64, 0x806040, 0x303030);
  wall.Bind(6);
  wall.m.colour = 0x806040;
  bricks.tex = Bricks("bricks", 64, 0xC04030, 0xD0D0C0);
  bricks.Bind(6);
  flat.m.colour = 0x00E0A020;
  flat.m.alpha = 255;
  glass.m.colour = 0x0020E060;
  glass.m.alpha = 128;
  spot.alphaMap = Spot(32);
  spot.Bind(5);
  spot.m.colour = 0x00FFFF40;
  spot.m.alpha = 255;
  haze.alphaMap = Spot(32);
  haze.Bind(5);
  haze.m.colour = 0x0040C0FF;
  haze.m.alpha = 160;
  // Index and alpha per texel: vertical stripes of opaque and faint texels.
  stripes.tex = Bricks("stripes", 32, 0x30A0F0, 0xFFFFFF);
  {
    std::vector<uint8_t> two(size_t(32) * 32 * 2);
    for (int i = 0; i < 32 * 32; ++i) {
      two[2 * i] = stripes.tex.texels[i];
      two[2 * i + 1] = static_cast<uint8_t>(((i % 32) / 4) & 1 ? 255 : 60);
    }
    stripes.tex.texels = two;
  }
  stripes.Bind(5);
  glow.tex = Bricks("glow", 32, 0x402000, 0x000000);
  glow.Bind(5);
  flame.alphaMap = Spot(32);
  flame.Bind(5);
  flame.m.colour = 0x00FF8020;
  flame.m.alpha = 220;

  // The far wall: two textured triangles at 20 units.
  {
    Point3 c[4] = {{20 * kOne, 16 * kOne, 12 * kOne}, {20 * kOne, -16 * kOne, 12 * kOne},
                   {20 * kOne, -16 * kOne, -12 * kOne}, {20 * kOne, 16 * kOne, -12 * kOne}};
    PolyVertex p[4];
    for (int i = 0; i < 4; ++i) Project(view, c[i], &p[i]);
    PolyVertex t1[3] = {Uv(p[0], 0, 0, 0xC000), Uv(p[1], 4 * kOne, 0, 0xC000), Uv(p[2], 4 * kOne, 3 * kOne, 0xC000)};
    PolyVertex t2[3] = {Uv(p[0], 0, 0, 0xC000), Uv(p[2], 4 * kOne, 3 * kOne, 0xC000), Uv(p[3], 0, 3 * kOne, 0xC000)};
    FaceTheScreen(t1);
    FaceTheScreen(t2);
    rast_DrawPolygon(0x40, t1, &wall.m, 0);
    rast_DrawPolygon(0x40, t2, &wall.m, 0);
  }
  // The fan: a cone with its tip towards the camera, one member a triangle.
  struct Member {
    int32_t flags;
    const ModelMaterial* m;
    uint32_t argb;
  } members[] = {
      {0x20, &flat.m, 0},     {0x21, &flat.m, 0x00C02080}, {0x28, &glass.m, 0}, {0x30, &spot.m, 0},
      {0x38, &haze.m, 0},     {0x40, &bricks.m, 0},        {0x41, &bricks.m, 0}, {0x50, &stripes.m, 0},
      {0xc0, &bricks.m, 0},   {0x840, &glow.m, 0},         {0x820, &flame.m, 0}, {0x20, &flat.m, 0x80FF00FF},
  };
  constexpr int N = sizeof members / sizeof members[0];
  Point3 tip = {10 * kOne, 0, 0};
  PolyVertex ptip;
  Project(view, tip, &ptip);
  for (int i = 0; i < N; ++i) {
    PolyVertex rim[2];
    int32_t uv[2][2];
    for (int k = 0; k < 2; ++k) {
      uint32_t a = static_cast<uint32_t>((i + k) % N) * (0xFFFFFFFFu / N + 1);
      int32_t s, c;
      math_SinCos(a, &s, &c);
      Point3 p = {13 * kOne, math_MulQ22(7 * kOne, c), math_MulQ22(5 * kOne, s)};
      Project(view, p, &rim[k]);
      uv[k][0] = kOne / 2 + math_MulQ22(kOne / 2, c);
      uv[k][1] = kOne / 2 + math_MulQ22(kOne / 2, s);
    }
    uint32_t l0 = 0xFF00, l1 = 0x3000 + 0x1000u * static_cast<uint32_t>(i % 8), l2 = 0x8000;
    PolyVertex t[3] = {Uv(ptip, kOne / 2, kOne / 2, l0), Uv(rim[0], uv[0][0], uv[0][1], l1),
                       Uv(rim[1], uv[1][0], uv[1][1], l2)};
    FaceTheScreen(t);
    rast_DrawPolygon(members[i].flags, t, members[i].m, members[i].argb);
  }
  // Lines across the fan (no depth written) and a row of points.
  SceneMaterial white, yellow;
  white.m.colour = 0x00FFFFFF;
  white.m.alpha = 255;
  yellow.m.colour = 0x00FFE000;
  yellow.m.alpha = 160;
  Point3 ends[3][2] = {{{9 * kOne, 8 * kOne, -6 * kOne}, {9 * kOne, -8 * kOne, 6 * kOne}},
                       {{9 * kOne, -8 * kOne, -5 * kOne}, {9 * kOne, 8 * kOne, -5 * kOne}},
                       {{15 * kOne, 9 * kOne, 7 * kOne}, {15 * kOne, -9 * kOne, 6 * kOne}}};
  for (int i = 0; i < 3; ++i) {
    PolyVertex l[3]{};
    if (Project(view, ends[i][0], &l[0]) && Project(view, ends[i][1], &l[1]))
      rast_DrawPolygon(0x200, l, i == 1 ? &yellow.m : &white.m, 0);
  }
  for (int i = 0; i < 16; ++i) {
    Point3 p = {8 * kOne, (7 - i) * kOne / 2, 7 * kOne / 2 + (i & 1) * kOne / 4};
    PolyVertex v{};
    if (!Project(view, p, &v)) continue;
    PolyVertex t[3] = {v, v, v};
    if (i & 2) {  // a two-pixel box: three pixels
      t[1].sx += kOne, t[2].sy += kOne;
    }
    rast_DrawPolygon(i & 4 ? 0x28 : 0x20, t, i & 4 ? &glass.m : &white.m, 0);
  }
}

void kit_SceneScan(KitSceneFrame* frame) {
  ViewRecord* view = frame->view;
  // From above and in front, looking down onto the boxes.
  frame->SetCamera(0, 0, 5 * kOne, 0, 0xF4000000u, 0, 70);
  rast_SetTarget(view, 0x10000, 0, 0, 0);
  scan_BeginScene(view, 0x10000, 0, 0, 0);
  SceneMaterial red, blue;
  red.tex = Bricks("redbox", 64, 0xD04030, 0xF0E0C0);
  red.Bind(6);
  blue.tex = Bricks("bluebox", 64, 0x3060D0, 0xC0E0F0);
  blue.Bind(6);
  struct Box {
    PosAngles at;
    int32_t half;
    const ModelMaterial* m;
  } boxes[2] = {{{12 * kOne, -kOne * 6 / 5, 0, 0x0E000000u, 0, 0}, kOne * 5 / 2, &red.m},
                {{13 * kOne, kOne * 3 / 4, kOne, 0xE7000000u, 0x07000000u, 0}, kOne * 9 / 4, &blue.m}};
  // Each side is cut into 8 x 8 quads, so where the boxes pass through each
  // other the surfaces are ordered at many edges.
  constexpr int K = 8;
  static const int8_t kSides[6][3][3] = {
      // origin corner, u axis, v axis (each in half-sizes)
      {{1, -1, -1}, {0, 2, 0}, {0, 0, 2}},  {{-1, 1, -1}, {0, -2, 0}, {0, 0, 2}},
      {{-1, -1, -1}, {2, 0, 0}, {0, 0, 2}}, {{1, 1, -1}, {-2, 0, 0}, {0, 0, 2}},
      {{-1, -1, 1}, {2, 0, 0}, {0, 2, 0}},  {{-1, 1, -1}, {2, 0, 0}, {0, -2, 0}},
  };
  for (const Box& b : boxes) {
    Matrix34 m;
    mat_FromOrientation(&m, &b.at);
    for (int s = 0; s < 6; ++s) {
      // Outward normal from the side's axes; only sides facing the camera.
      const int8_t(*d)[3] = kSides[s];
      int32_t nx = d[1][1] * d[2][2] - d[1][2] * d[2][1], ny = d[1][2] * d[2][0] - d[1][0] * d[2][2],
              nz = d[1][0] * d[2][1] - d[1][1] * d[2][0];
      Point3 n = {nx * kOne, ny * kOne, nz * kOne}, wn;
      mat_RotatePoint(&m, &n, &wn);
      Point3 centre0 = {(d[0][0] + d[1][0] / 2 + d[2][0] / 2) * b.half, (d[0][1] + d[1][1] / 2 + d[2][1] / 2) * b.half,
                       (d[0][2] + d[1][2] / 2 + d[2][2] / 2) * b.half},
             wc;
      mat_TransformPoint(&m, &centre0, &wc);
      // Facing the camera: the normal points from the side towards the eye.
      int64_t facing = int64_t(wn.x) * (int64_t(view->x) - wc.x) + int64_t(wn.y) * (int64_t(view->y) - wc.y) +
                       int64_t(wn.z) * (int64_t(view->z) - wc.z);
      if (facing <= 0) continue;
      // Flat light from above and the left.
      int64_t dot = (int64_t(wn.z) * 3 + int64_t(wn.y) * 2 - int64_t(wn.x)) / 4;
      int32_t level = static_cast<int32_t>(150 + dot * 100 / (kOne * 4));
      level = level < 40 ? 40 : level > 255 ? 255 : level;
      uint32_t light = static_cast<uint32_t>(level) << 8;
      PolyVertex grid[K + 1][K + 1];
      bool ok = true;
      for (int j = 0; j <= K; ++j)
        for (int i = 0; i <= K; ++i) {
          Point3 p = {(d[0][0] * K + d[1][0] * i + d[2][0] * j) * b.half / K,
                      (d[0][1] * K + d[1][1] * i + d[2][1] * j) * b.half / K,
                      (d[0][2] * K + d[1][2] * i + d[2][2] * j) * b.half / K},
                 w;
          mat_TransformPoint(&m, &p, &w);
          ok = ok && Project(view, w, &grid[j][i]);
          grid[j][i] = Uv(grid[j][i], i * kOne / K, j * kOne / K, light);
        }
      if (!ok) continue;
      for (int j = 0; j < K; ++j)
        for (int i = 0; i < K; ++i) {
          PolyVertex t1[3] = {grid[j][i], grid[j][i + 1], grid[j + 1][i + 1]};
          PolyVertex t2[3] = {grid[j][i], grid[j + 1][i + 1], grid[j + 1][i]};
          FaceTheScreen(t1);
          FaceTheScreen(t2);
          scan_AddPolygon(0x40, t1, b.m);
          scan_AddPolygon(0x40, t2, b.m);
        }
    }
  }
  scan_SortSpans();
  scan_DrawSpans();
}
