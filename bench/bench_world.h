// Set-up shared by the world benchmarks (and the combat tests' box faces):
// heaps and services started, a kit-built terrain loaded, a walking
// skeleton, objects placed, and the 12 faces of a box.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/session.h"
#include "gfx2d/color.h"
#include "tools/kit/ksa.h"
#include "tools/kit/terrain.h"
#include "world/dcb.h"
#include "world/ksa.h"
#include "world/los.h"
#include "world/panim.h"
#include "world/terrain.h"

namespace benchworld {

// Face `index` (0..11) of a cube of half-size h about the origin: two
// one-sided triangles per side, facing out.
inline void CubeFace(int32_t h, int32_t index, LosFace* f) {
  const int axis = index / 4, sign = (index / 2) % 2 ? -1 : 1, tri = index % 2;
  // Corners of the side at axis = sign * h, in the other two coordinates.
  const int32_t c[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  for (int i = 0; i < 3; i++) {
    int32_t p[3];
    p[axis] = sign * h;
    const int k = order[tri][sign > 0 ? i : 2 - i];
    p[u] = c[k][0];
    p[v] = c[k][1];
    f->v[i] = {p[0], p[1], p[2]};
  }
  f->normal[0] = f->normal[1] = f->normal[2] = 0;
  f->normal[axis] = int16_t(sign * 0x4000);
  f->distance = -h / 256;
  f->boxMin = f->boxMax = f->v[0];
  for (int i = 1; i < 3; i++) {
    f->boxMin = {std::min(f->boxMin.x, f->v[i].x), std::min(f->boxMin.y, f->v[i].y), std::min(f->boxMin.z, f->v[i].z)};
    f->boxMax = {std::max(f->boxMax.x, f->v[i].x), std::max(f->boxMax.y, f->v[i].y), std::max(f->boxMax.z, f->v[i].z)};
  }
  f->projection = axis == 2 ? 0 : axis == 1 ? 1 : 2;
  f->material = 0;
}

// Starts the heaps and services the world needs (and the skeleton cache
// when asked), then writes a kit terrain of the shape into a fresh
// directory under /tmp named after `name`, loads it as "bench" and removes
// the directory again. Aborts on any failure.
inline void Start(const char* name, KitTerrainShape shape, bool ksaCache) {
  mem_SetHeapSizes(96u << 20, 8u << 20, 1u << 20);
  mem_Init();
  mem_InitTempMem();
  mem_InitSysMem();
  file_Reset();
  color_Reset();
  session_Reset();
  if (ksaCache) ksa_InitCache();
  std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  const std::filesystem::path dir = tmpl;
  KitTerrain t;
  t.name = "bench";
  t.shape = shape;
  if (!kit_WriteTerrain(dir.string(), t)) std::abort();
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  if (terr_Load("bench", 0, 0, nullptr) != 1) std::abort();
  std::filesystem::current_path(old);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A skeleton of one kit-built sequence and an animation table whose
// walking and running slots carry the eight directions.
struct Walker {
  std::vector<uint8_t> block;
  KsaFile skeleton{};
  PanimTable table{};

  void build(const KitKsaSequence& seq) {
    const std::vector<uint8_t> image = kit_KsaBuild({seq});
    block.assign(image.begin() + KSA_HEADER_SIZE, image.end());
    wr_s32le(block.data() + 4, KSA_SEQUENCE_SIZE);
    std::strcpy(skeleton.name, "bench.ksa");
    skeleton.version = 1;
    skeleton.size = static_cast<int32_t>(block.size());
    skeleton.sequenceCount = 1;
    skeleton.data = block.data();
    for (int d = 0; d < 8; ++d)
      for (int base : {20, 28, 36, 44, 52, 60, 68, 76, 84, 92}) {
        table.slots[base + d].direction = static_cast<uint32_t>(d) << 29;
        table.slots[base + d].speed = base >= 60 ? 6554 : 3277;
      }
  }
};

// Clears the slot and makes it a live object of the item at the position.
inline void Place(DCB* d, ItemDef* def, int32_t x, int32_t y, int32_t z, uint32_t serial) {
  std::memset(d, 0, sizeof *d);
  d->itemIndex = 1;
  d->def = def;
  d->serial = serial;
  d->x = x;
  d->y = y;
  d->z = z;
}

}  // namespace benchworld
