// Arbitrary polygons through the rasteriser and the scan converter, into a
// buffer of any size with a view rectangle anywhere (clamped by the set-up),
// checking that nothing outside the view rectangle is ever written.
//
// Input: 12 header bytes (width, rows, pitch padding, the rectangle's corner
// and size, field of view, debug outline), then polygons of 81 bytes: flags
// (4), three vertices of sx, sy, depth, u, v, light (6 x 4 each), argb (4) and
// a routing byte (bit 0: through the scan converter; bits 1-3 and 4-6: the
// material's texture shifts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/scan.h"
#include "render/view.h"

namespace {

constexpr uint32_t kGuardColour = 0xA5A5A5A5u;
constexpr int32_t kGuardDepth = 0x5A5A5A5A;
constexpr int kGuardCells = 64;

uint32_t Rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Materials as the model store makes them: texels of 2^us x 2^vs (two bytes
// a texel for index and alpha), an alpha map of the same size, a palette.
struct Material {
  ModelMaterial m{};
  std::vector<uint8_t> texels, alphaMap;
  std::vector<uint32_t> palette;
  Material(int us, int vs, bool twoByte, uint32_t colour, uint8_t alpha) {
    size_t n = size_t(1) << (us + vs);
    texels.resize(twoByte ? 2 * n : n);
    alphaMap.resize(n);
    palette.resize(256);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 77 + (i >> 3));
    for (size_t i = 0; i < n; ++i) alphaMap[i] = static_cast<uint8_t>(i * 31);
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x010305u;
    m.colour = colour;
    m.alpha = alpha;
    m.uShift = static_cast<uint16_t>(us);
    m.vShift = static_cast<uint16_t>(vs);
    m.uMask = static_cast<uint16_t>((1 << us) - 1);
    m.vMask = static_cast<uint16_t>((1 << vs) - 1);
    m.texels = texels.data();
    m.alphaMap = alphaMap.data();
    m.palette = palette.data();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    math_InitSinTable();
    rast_InitSpanReciprocals();
    rast_BuildSpanTable();
    return true;
  }();
  (void)ready;
  if (size < 12) return 0;
  int width = 1 + data[0] % 200, rows = 1 + data[1] % 150, pad = data[2] % 8;
  int pitch = width + pad;
  int32_t cx0 = int8_t(data[3]) * 2, cy0 = int8_t(data[4]) * 2;
  int32_t cx1 = cx0 + int8_t(data[5]) * 2, cy1 = cy0 + int8_t(data[6]) * 2;
  int fov = data[7] % 184;
  uint8_t debug = data[8] & 1;
  data += 12;
  size -= 12;
  // The frame with guard cells before and after it.
  size_t cells = size_t(pitch) * rows;
  std::vector<uint32_t> colour(cells + 2 * kGuardCells, kGuardColour);
  std::vector<int32_t> depth(cells + 2 * kGuardCells, kGuardDepth);
  ViewParams p{};
  p.pixels = colour.data() + kGuardCells;
  p.depth = depth.data() + kGuardCells;
  p.width = width;
  p.rows = rows;
  p.rowPitch = pitch * 4;
  p.clipX0 = cx0, p.clipY0 = cy0, p.clipX1 = cx1, p.clipY1 = cy1;
  p.fov = fov;
  static ViewRecord view;
  view_Reset(&view);
  view_Setup(&view, &p);
  auto inside = [&](size_t cell) {
    if (!view.usable || cell < size_t(kGuardCells) || cell >= size_t(kGuardCells) + cells) return false;
    size_t k = cell - kGuardCells;
    int x = int(k % size_t(pitch)), y = int(k / size_t(pitch));
    return x >= view.clipX0 && x <= view.clipX1 && y >= view.clipY0 && y <= view.clipY1;
  };
  // Inside the view the cells start cleared.
  for (size_t i = 0; i < colour.size(); ++i)
    if (inside(i)) colour[i] = 0, depth[i] = -1;
  rast_SetTarget(&view, 0x10000, debug, 0, 0);
  scan_BeginScene(&view, 0x10000, debug, 0, 0);
  std::vector<Material*> keep;
  bool scanned = false;
  while (size >= 81) {
    int32_t flags = static_cast<int32_t>(Rd32(data));
    PolyVertex v[3];
    for (int i = 0; i < 3; ++i) {
      const uint8_t* q = data + 4 + 24 * i;
      v[i] = PolyVertex{};
      v[i].sx = static_cast<int32_t>(Rd32(q));
      v[i].sy = static_cast<int32_t>(Rd32(q + 4));
      v[i].depth = static_cast<int32_t>(Rd32(q + 8));
      v[i].u = static_cast<int32_t>(Rd32(q + 12));
      v[i].v = static_cast<int32_t>(Rd32(q + 16));
      v[i].light = Rd32(q + 20);
    }
    uint32_t argb = Rd32(data + 76);
    uint8_t route = data[80];
    data += 81;
    size -= 81;
    // The renderer sets texture and alpha-map flags from the material, so a
    // textured polygon with 0x10 always has two-byte texels.
    bool twoByte = (flags & 0x50) == 0x50;
    int us = (route >> 1) & 7, vs = (route >> 4) & 7;
    keep.push_back(new Material(us, vs, twoByte, Rd32(data - 81 + 8), static_cast<uint8_t>(route ^ 0x5A)));
    if (route & 1) {
      scan_AddPolygon(flags & ~0x10, v, &keep.back()->m);  // opaque polygons only reach the scan converter
      scanned = true;
    } else {
      rast_DrawPolygon(flags, v, &keep.back()->m, argb);
    }
  }
  if (scanned) {
    scan_SortSpans();
    scan_DrawSpans();
  }
  for (size_t i = 0; i < colour.size(); ++i)
    if (!inside(i) && (colour[i] != kGuardColour || depth[i] != kGuardDepth)) std::abort();
  for (Material* m : keep) delete m;
  return 0;
}
