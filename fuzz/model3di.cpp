// Fuzz target: the model file loader, then every path a loaded model's data
// can reach: the arrays through their indices and ranges, texel reads through
// the materials' masks, and the colour and driver set-up.
#include <cstdint>
#include <cstring>

#include "core/mem.h"
#include "gfx2d/color.h"
#include "render/modelbin.h"

namespace {
// Loads the input as a model twice under two names, and reads through each loaded sub-model's
// arrays by the indices and ranges stored in it. The sums have no meaning; they exist so that an
// index is followed to a real memory read. After the loads, the store-wide passes run over
// whatever was loaded, and the models are freed before the next input.
bool heaps_Ready() {
  static const bool ready = [] {
    mem_SetHeapSizes(64 << 20, 64 << 10, 64 << 10);
    color_Reset();
    return mem_Init() == 0;
  }();
  return ready;
}

// Volatile, so the sum must be stored and the reads behind it cannot be dropped.
volatile uint32_t g_sink;

void walk(const SubModelHeader* s) {
  uint32_t sum = 0;
  for (int i = 0; i < s->faceCount; ++i) {
    const ModelFace& f = s->faces[i];
    sum += uint32_t(s->materials[f.material].flags);
    // A first vertex of -1 marks a face whose vertex and normal indices are not to be followed;
    // its material is still read above.
    if (f.vertex[0] == -1) continue;
    sum += uint32_t(s->normals[f.normal].x);
    for (int k = 0; k < 3; ++k) sum += uint32_t(s->vertices[f.vertex[k]].x + s->normals[f.vertexNormal[k]].y);
  }
  for (int g = 0; g < s->groupCount; ++g) {
    const ModelGroup& gr = s->groups[g];
    for (int v = gr.firstVertex; v < gr.firstVertex + gr.vertexCount; ++v) sum += uint32_t(s->vertices[v].z);
    // A face's indices count within its group's own vertices and normals.
    for (int f = gr.firstFace; f < gr.firstFace + gr.faceCount; ++f) {
      const ModelFace& face = s->faces[f];
      sum += face.flags;
      if (face.vertex[0] == -1) continue;
      sum += uint32_t(s->normals[gr.firstNormal + face.normal].y);
      for (int k = 0; k < 3; ++k)
        sum += uint32_t(s->vertices[gr.firstVertex + face.vertex[k]].y +
                        s->normals[gr.firstNormal + face.vertexNormal[k]].x);
    }
    for (int n = gr.firstNormal; n < gr.firstNormal + gr.normalCount; ++n) sum += uint32_t(s->normals[n].z);
    for (int r = gr.firstRec80; r < gr.firstRec80 + gr.rec80Count; ++r) {
      const ModelRec80& rec = s->rec80[r];
      for (int k = rec.firstRec8; k < rec.firstRec8 + rec.rec8Count; ++k) sum += s->rec8[k].raw[0];
    }
    if (gr.parent >= 0) sum += uint32_t(s->groups[gr.parent].pivot[0]);
  }
  for (int m = 0; m < s->materialCount; ++m) {
    const ModelMaterial& mat = s->materials[m];
    // An animated material's frames are consecutive materials starting at m, so m + frames must
    // stay within the array.
    if (mat.flags & MATF_ANIMATED)
      for (int k = 0; k < mat.frames; ++k) sum += s->materials[m + k].flags;
    if (mat.animIndex == MODELBIN_ANIM_BACKSIDE) sum += s->materials[m + 1].flags;
    const uint8_t* texels = mat.texels ? mat.texels : mat.alphaMap;
    if (!texels || (mat.flags & MATF_NO_TEXTURE)) continue;
    // The highest texel index the masks allow: uMask 7, vMask 3 and uShift 3 give (3 << 3) | 7 =
    // 31.
    uint32_t last = (uint32_t(mat.vMask) << mat.uShift) | mat.uMask;
    // Textured materials with alpha take two bytes a texel, so texel 31 ends at byte 31 * 2 + 1 =
    // 63.
    uint32_t step = (mat.flags & MATF_TEXTURED) && (mat.flags & MATF_ALPHA) ? 2 : 1;
    sum += texels[last * step + step - 1] + mat.palette[texels[0]];
  }
  g_sink = sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!heaps_Ready()) return 0;
  modelbin_Reset();
  modelbin_SetShareTextures(1);
  // Taken from the length, so no byte of the file is spent on it: 100 bytes give variant 1.
  modelbin_SetWorldVariant(size % 3);
  for (int pass = 0; pass < 2; ++pass) {  // the second load shares the first one's textures
    ModelEntry* e = modelbin_LoadMemory(data, size, pass ? "fuzz2.3di" : "fuzz.3di", 1);
    if (!e) break;
    for (int l = 0; l < MODELBIN_MAX_LODS; ++l)
      if (e->subModels[l]) walk(e->subModels[l]);
  }
  modelbin_IntegrityCheck();
  modelbin_AverageColours();
  modelbin_AdjustPalettes();
  modelbin_PrepareHwTextures();
  modelbin_FreeAll();
  return 0;
}
