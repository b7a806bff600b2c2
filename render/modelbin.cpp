// The model store: loading and checking "3di" files, the three tables, and
// the colour set-up of the loaded models.
#include "render/modelbin.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "gfx2d/color.h"
#include "world/mission.h"

namespace {

// Holds the loaded models, textures and sub-models in fixed tables, so a pointer to an entry stays
// put while the tables grow. Loading fills the slot just past a count and raises the count once
// the slot may be seen; a refused load is undone by lowering the texture and sub-model counts
// again. Models name their textures by index range and their sub-models by pointer, and materials
// hold raw pointers into texture blocks, so these live and die together. The colour set-up and the
// driver set-up then work over the filled tables.
struct Store {
  ModelEntry models[MODELBIN_MAX_MODELS];
  int modelCount;
  TextureEntry textures[MODELBIN_MAX_TEXTURES];
  int textureCount;
  SubModelHeader subs[MODELBIN_MAX_SUBMODELS];
  int subCount;
  int variant;
  int share;
  char integrity[160];   // the first integrity fault a load found
  char lastError[160];
  ModelHwUploadFn upload;
  // Whether the mission's colour set-up has run on the table: models loaded
  // later get the same treatment at load, else their flat faces stay black.
  bool averaged, adjusted;
};

Store g_store;

// Declared ahead because modelbin_LoadMemory applies both to a model that arrives after the colour
// set-up.
void average_Range(int firstTexture, int firstSub);
void adjust_Range(int firstTexture, int firstSub);

// Two letters and the terminator make three bytes, so copying three bytes of a row also ends the
// sub-model's name.
const char kLodSuffix[MODELBIN_MAX_LODS][3] = {"-H", "-M", "-L", "-T"};

// Sub-model data block offsets and the values kept from its header.
constexpr int SUB_VALUES = 28;
// These offsets count from the start of the file's sub-model header, while the kept bytes begin at
// 28. A reader therefore subtracts SUB_VALUES: the radius sits at 36 - 28 = 8 in the kept bytes,
// the frames at 38, the period at 62.
constexpr int SUB_RADIUS = 36;
constexpr int SUB_FRAMES = 66;
constexpr int SUB_PERIOD = 90;

// Returns false so that a check can end its function with "return fail(...)". The text is copied,
// since load_Model passes a message from its own stack, and goes through "%s" because it may
// contain names from the file.
bool fail(const char* why) {
  std::snprintf(g_store.lastError, sizeof g_store.lastError, "%s", why);
  return false;
}

// Copies a name field of n bytes into out (n + 1 bytes), stopping at the
// first zero byte. Returns true when the field held a zero byte.
bool copy_Name(char* out, const uint8_t* field, size_t n) {
  // A field filled to the last byte has no terminator of its own; all n bytes are kept and the
  // result is false, which decode_Material records as nameTooLong.
  size_t len = 0;
  while (len < n && field[len] != 0) ++len;
  std::memcpy(out, field, len);
  out[len] = 0;
  return len < n;
}

// Zero is ruled out first because 0 & (0 - 1) is also 0. For 16 the test gives 16 & 15 = 0, for 12
// it gives 12 & 11 = 8.
bool is_Pow2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The base-two logarithm rounded down: 64 gives 6, 100 also gives 6, and both 0 and 1 give 0.
uint16_t high_Bit(uint32_t v) {
  uint16_t b = 0;
  while (v > 1) {
    v >>= 1;
    ++b;
  }
  return b;
}

// Rounds up to a multiple of 16: 17 becomes 32, while 16 and 0 stay as they are.
size_t align16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

// A bounds-checked walk over the file image.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
  // Hands out the next n bytes and steps past them, or returns null and leaves the position alone.
  // The count is 64 bits wide so a computed length reaches the range check uncut. The pointer
  // leads into the caller's image, so whatever must outlast the load has to be copied.
  const uint8_t* take(uint64_t n) {
    if (!bytes_InRange(pos, n, size)) return nullptr;
    const uint8_t* p = data + pos;
    pos += static_cast<size_t>(n);
    return p;
  }
};

// ---------------------------------------------------------------- rollback

void free_Texture(TextureEntry* t) {
  // A null block marks an entry that borrows its texels from an earlier one, so the memory is
  // freed once, through its owner. roll_Back goes from the newest entry down, which drops
  // borrowers before their owners.
  if (t->block) mem_FreeMem(t->block);
  std::memset(t, 0, sizeof *t);
}

// A slot whose block was never allocated has null data; clearing the slot afterwards also removes
// the array pointers that led into the freed block.
void free_Sub(SubModelHeader* s) {
  if (s->data) mem_FreeMem(s->data);
  std::memset(s, 0, sizeof *s);
}

// Drops every entry added since the marks (a refused load).
void roll_Back(int textureMark, int subMark) {
  while (g_store.subCount > subMark) free_Sub(&g_store.subs[--g_store.subCount]);
  while (g_store.textureCount > textureMark) free_Texture(&g_store.textures[--g_store.textureCount]);
}

// ---------------------------------------------------------------- textures

bool names_Equal(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// An earlier entry this one can take its texels from: same size and shape,
// same two names, same first 64 palette entries.
int find_SharedTexture(const TextureEntry* t) {
  // The candidate is not counted yet, so it can't match itself. The search covers textures of
  // earlier models too and ignores the id, which stays the candidate's own. A match that is itself
  // shared works as well, since its pointers already lead to the owner's block.
  for (int i = 0; i < g_store.textureCount; ++i) {
    const TextureEntry* o = &g_store.textures[i];
    if (o->size != t->size || o->width != t->width || o->height != t->height) continue;
    if (!names_Equal(o->name, t->name) || !names_Equal(o->name2, t->name2)) continue;
    if (std::memcmp(o->palette, t->palette, 64 * sizeof(uint32_t)) != 0) continue;
    return i;
  }
  return -1;
}

// Reads one texture record and adds it to the table. True doesn't mean an entry was added: a
// texture for another world variant is read past and left out, so a model's table range can be
// shorter than the count in its file.
bool load_Texture(Reader* r, uint8_t tag) {
  const uint8_t* h = r->take(MODELBIN_TEXTURE_HEADER_SIZE);
  if (!h) return fail("texture header past the end of the file");
  uint32_t size = rd_u32le(h + 28);
  uint16_t width = rd_u16le(h + 36), height = rd_u16le(h + 38);
  uint8_t flags = h[34];
  if (width > MODELBIN_MAX_TEXTURE_SIDE || height > MODELBIN_MAX_TEXTURE_SIDE)
    return fail("texture larger than 2048 texels a side");
  // The data is one index byte per texel, or two planes of that size when alpha bytes follow: a 64
  // by 32 texture must have 2048 or 4096 bytes. A zero side with size 0 passes.
  uint64_t area = static_cast<uint64_t>(width) * height;
  if (size != area && size != 2 * area) return fail("texture size does not match its width and height");
  // Both blocks are taken before the variant test, so the reader stands at the next record even
  // when this one is skipped.
  const uint8_t* texels = r->take(size);
  const uint8_t* pal = r->take(MODELBIN_PALETTE_SIZE);
  if (!texels || !pal) return fail("texture past the end of the file");

  int v = g_store.variant;
  if (!(flags & (1u << v)) && !(flags & TEXF_ALL_VARIANTS)) return true;  // not for this world
  if (g_store.textureCount >= MODELBIN_MAX_TEXTURES) return fail("texture table full");

  // The slot is still outside the table here. A failure before the count goes up needs no undoing,
  // and the next load clears the slot again.
  TextureEntry* t = &g_store.textures[g_store.textureCount];
  std::memset(t, 0, sizeof *t);
  copy_Name(t->name, h, 12);
  copy_Name(t->name2, h + 12, 12);
  t->size = size;
  t->id = rd_u16le(h + 32);
  // Sharing is decided below for this run, so a bit set in the file must not pass for it;
  // adjust_Range would otherwise skip a palette that has no other owner.
  t->flags = static_cast<uint8_t>(flags & ~TEXF_SHARED);
  t->tag = tag;
  t->width = width;
  t->height = height;
  // The palette is read as 32-bit words, so it starts on a 16-byte boundary: 100 bytes of texels
  // put it at offset 112. The driver's byte palette follows in the same block.
  size_t palOff = align16(size);
  uint8_t* block = static_cast<uint8_t*>(
      mem_GetMemEx(palOff + MODELBIN_TEXTURE_EXTRA, 16, 0, t->name[0] ? t->name : "texture"));
  if (!block) return fail("no memory for a texture");
  if (size) std::memcpy(block, texels, size);
  auto* palette = reinterpret_cast<uint32_t*>(block + palOff);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = pal + 4 * i;
    // Packs the bytes as 0xRRGGBB with a zero top byte, dropping the fourth: the bytes 10, 20, 30
    // (hex) become 0x302010. find_SharedTexture compares palettes in this form.
    palette[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
  }
  t->block = block;
  t->texels = block;
  t->palette = palette;
  t->hwPalette = block + palOff + MODELBIN_PALETTE_SIZE;
  // Stays zero until modelbin_PrepareHwTextures fills it from the palette.
  std::memset(t->hwPalette, 0, 768);

  // The block is built in full before the search because the comparison needs the converted
  // palette. On a match the new block is given back and the entry borrows all three pointers,
  // keeping its own name, id and flags.
  if (g_store.share) {
    int other = find_SharedTexture(t);
    if (other >= 0) {
      const TextureEntry* o = &g_store.textures[other];
      mem_FreeMem(t->block);
      t->block = nullptr;
      t->texels = o->texels;
      t->palette = o->palette;
      t->hwPalette = o->hwPalette;
      t->flags |= TEXF_SHARED;
    }
  }
  ++g_store.textureCount;
  return true;
}

// ---------------------------------------------------------------- sub-models

struct Counts {
  int32_t vertices, normals, faces, groups, rec12, materials, rec8, rec80;
};

// Links a material to the texture of this model whose id matches; -1 when none.
int find_ModelTexture(int first, int id) {
  // Starting at the model's first texture keeps an equal id in another model from matching. With
  // duplicate ids inside the model the first one wins.
  for (int i = first; i < g_store.textureCount; ++i)
    if (g_store.textures[i].id == id) return i;
  return -1;
}

// Copies the palette pointers, not the colours, so later changes made in place to the palette
// reach the material by themselves.
void link_Texture(ModelMaterial* m, int index) {
  const TextureEntry* t = &g_store.textures[index];
  m->texture = static_cast<int16_t>(index);
  m->palette = t->palette;
  m->hwPalette = t->hwPalette;
  if (t->flags & TEXF_MAT_FLAG) m->flags |= MATF_FROM_TEXTURE;
  // Shift and mask fit sides that are powers of two: a width of 64 gives shift 6 and mask 63. A
  // width of 100 would give the same pair, and check_Model refuses a model whose material is
  // linked to such a texture.
  m->uShift = high_Bit(t->width);
  m->vShift = high_Bit(t->height);
  m->uMask = static_cast<uint16_t>((1u << m->uShift) - 1);
  m->vMask = static_cast<uint16_t>((1u << m->vShift) - 1);
}

// Turns one file record into a material and links it to a texture of its own model. The model's
// textures must be loaded already, and the world variant in force now decides which one is linked.
// A texture that isn't found is no error: the material is flagged instead.
bool decode_Material(ModelMaterial* m, const uint8_t* p, int index, int count, int firstTexture) {
  std::memset(m, 0, sizeof *m);
  m->nameTooLong = !copy_Name(m->name, p, 12);
  // These two bits are results of the linking below, so whatever the file holds in them is
  // dropped.
  m->flags = rd_u32le(p + 16) & ~static_cast<uint32_t>(MATF_NO_TEXTURE | MATF_FROM_TEXTURE);
  m->texture = -1;
  m->period = rd_s16le(p + 28);
  m->frames = p[30];
  m->animIndex = p[31];
  for (int v = 0; v < MODELBIN_VARIANTS; ++v) {
    for (int c = 0; c < 3; ++c) m->flat[v][c] = p[40 + 3 * v + c];
    m->textureId[v] = static_cast<int8_t>(p[52 + v]);
  }
  m->alphaMapId = p[55];
  m->light = rd_s32le(p + 60);
  m->alpha = p[65];

  if (m->animIndex >= MODELBIN_ANIM_COUNTERS && m->animIndex != MODELBIN_ANIM_BACKSIDE)
    return fail("material animation index outside 0..10");
  // A back-side material refers to the one after it, so it can't be the last in the list.
  if (m->animIndex == MODELBIN_ANIM_BACKSIDE && index + 1 >= count)
    return fail("back-side material without a next material");
  if (m->flags & MATF_ANIMATED) {
    if (m->frames == 0 || m->period <= 0) return fail("animated material with no frames or period");
    // Hundredths of a second into ticks (62 a second), at least one tick.
    int32_t ticks = static_cast<int32_t>(m->period) * 62 / 100;
    // A period of 50 becomes 31 ticks; 1 becomes 0 and is raised to 1. The largest input, 32767,
    // gives 20315, so the result still fits 16 bits. A material without the animated flag keeps
    // its file value unconverted.
    m->period = static_cast<int16_t>(ticks < 1 ? 1 : ticks);
  }

  if (m->flags & MATF_TEXTURED) {
    int t = find_ModelTexture(firstTexture, m->textureId[g_store.variant]);
    // An alpha texture needs its alpha bytes beside the indices.
    if (t >= 0 && (m->flags & MATF_ALPHA)) {
      const TextureEntry* e = &g_store.textures[t];
      // A texture with indices alone has no second plane, so alpha reads would run past its
      // texels. It is treated as not found.
      if (e->size != 2u * e->width * e->height) t = -1;
    }
    if (t >= 0) {
      link_Texture(m, t);
      m->texels = g_store.textures[t].texels;
    } else {
      m->flags |= MATF_NO_TEXTURE;
    }
  } else if (m->flags & MATF_ALPHA) {
    // An alpha material without a colour texture takes its map from a separate id, the same for
    // every world variant. The link also sets the texture index, which is why average_Range tests
    // the alpha flag before it looks at the index.
    int t = find_ModelTexture(firstTexture, m->alphaMapId);
    if (t >= 0) {
      link_Texture(m, t);
      m->alphaMap = g_store.textures[t].texels;
    } else {
      m->flags |= MATF_NO_TEXTURE;
    }
  }
  return true;
}

// Parent links must end at a root within groupCount steps.
bool groups_Acyclic(const ModelGroup* groups, int count) {
  // Follows the parents up from each group. A chain without a repeat takes at most count - 1
  // steps, so going over count proves a loop. Parent indices must have been range-checked before,
  // as they are used here unchecked.
  for (int i = 0; i < count; ++i) {
    int g = i, steps = 0;
    while (groups[g].parent >= 0) {
      g = groups[g].parent;
      if (++steps > count) return false;
    }
  }
  return true;
}

bool fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Reads one detail level: counts, then one data block, decoded into a single heap block that holds
// all arrays. The checks build on each other, so their order matters: group indices before pivot
// look-ups, parents before offsets, materials before group marks. The output pointer is set on
// success alone; after a failure the caller's roll_Back frees what was counted.
bool load_SubModel(Reader* r, int level, const char* baseName, int firstTexture,
                   SubModelHeader** out) {
  if (g_store.subCount >= MODELBIN_MAX_SUBMODELS) return fail("sub-model table full");
  const uint8_t* h = r->take(MODELBIN_SUBMODEL_HEADER_SIZE);
  if (!h) return fail("sub-model header past the end of the file");
  uint32_t dataSize = rd_u32le(h + 20);
  Counts c;
  c.vertices = rd_s32le(h + 128);
  c.normals = rd_s32le(h + 136);
  c.faces = rd_s32le(h + 144);
  c.groups = rd_s32le(h + 152);
  c.rec12 = rd_s32le(h + 160);
  c.materials = rd_s32le(h + 168);
  c.rec8 = rd_s32le(h + 176);
  c.rec80 = rd_s32le(h + 184);
  // A negative count turned into an unsigned 64-bit number would be enormous, so the sign is
  // tested before the offsets are computed.
  const int32_t all[] = {c.vertices, c.normals, c.faces, c.groups, c.rec12, c.materials, c.rec8, c.rec80};
  for (int32_t n : all)
    if (n < 0) return fail("negative count in a sub-model");
  // File offsets of the arrays, in the data order.
  uint64_t nOff = uint64_t(c.vertices) * MODELBIN_VERTEX_SIZE;
  // The offsets are 64 bits wide, so a 31-bit count times a record size can't wrap. In the file
  // the 8-byte and 80-byte records come before the materials, unlike in the memory block below.
  uint64_t fOff = nOff + uint64_t(c.normals) * MODELBIN_NORMAL_SIZE;
  uint64_t gOff = fOff + uint64_t(c.faces) * MODELBIN_FACE_SIZE;
  uint64_t aOff = gOff + uint64_t(c.groups) * MODELBIN_GROUP_SIZE;
  uint64_t bOff = aOff + uint64_t(c.rec12) * MODELBIN_REC12_SIZE;
  uint64_t cOff = bOff + uint64_t(c.rec8) * MODELBIN_REC8_SIZE;
  uint64_t mOff = cOff + uint64_t(c.rec80) * MODELBIN_REC80_SIZE;
  uint64_t end = mOff + uint64_t(c.materials) * MODELBIN_MATERIAL_SIZE;
  // Exact equality puts every array inside the data taken next, so the decoding loops index it
  // without further range checks.
  if (end != dataSize) return fail("sub-model data size does not match its counts");
  const uint8_t* d = r->take(dataSize);
  if (!d) return fail("sub-model data past the end of the file");

  int16_t frames = rd_s16le(h + SUB_FRAMES), period = rd_s16le(h + SUB_PERIOD);
  if (frames <= 0 || period <= 0) return fail("sub-model with no animation frames or period");

  SubModelHeader* s = &g_store.subs[g_store.subCount];
  std::memset(s, 0, sizeof *s);
  // At most 13 characters of the file name, then the level's two letters.
  size_t n = std::strlen(baseName);
  // 13 characters, two for the level and the terminator make 16 bytes.
  if (n > 13) n = 13;
  std::memcpy(s->name, baseName, n);
  std::memcpy(s->name + n, kLodSuffix[level], 3);
  s->flags = rd_u32le(h + 16);
  s->dataSize = dataSize;
  // Kept as raw file bytes; modelbin_SubRadius, modelbin_SubFrames and modelbin_SubPeriod decode
  // them on demand.
  std::memcpy(s->values, h + SUB_VALUES, sizeof s->values);

  // The decoded arrays, one heap block.
  size_t sizes[8] = {
      align16(sizeof(ModelVertex) * size_t(c.vertices)),  align16(sizeof(ModelNormal) * size_t(c.normals)),
      align16(sizeof(ModelFace) * size_t(c.faces)),        align16(sizeof(ModelGroup) * size_t(c.groups)),
      align16(sizeof(ModelRec12) * size_t(c.rec12)),       align16(sizeof(ModelMaterial) * size_t(c.materials)),
      align16(sizeof(ModelRec8) * size_t(c.rec8)),         align16(sizeof(ModelRec80) * size_t(c.rec80)),
  };
  size_t total = 0;
  for (size_t n : sizes) total += n;
  // A sub-model with no elements still gets 16 bytes, so its data pointer is never null after a
  // successful load.
  uint8_t* block = static_cast<uint8_t*>(mem_GetMemEx(total ? total : 16, 32, 0, s->name));
  if (!block) return fail("no memory for a sub-model");
  std::memset(block, 0, total ? total : 16);
  s->data = block;
  ++g_store.subCount;  // counted now so a failure below frees the block
  size_t at = 0;
  // The pointers are cut from the block in the order of the sizes array; changing one order
  // without the other makes arrays overlap.
  s->vertexCount = c.vertices;   s->vertices = reinterpret_cast<ModelVertex*>(block + at);     at += sizes[0];
  s->normalCount = c.normals;    s->normals = reinterpret_cast<ModelNormal*>(block + at);      at += sizes[1];
  s->faceCount = c.faces;        s->faces = reinterpret_cast<ModelFace*>(block + at);          at += sizes[2];
  s->groupCount = c.groups;      s->groups = reinterpret_cast<ModelGroup*>(block + at);        at += sizes[3];
  s->rec12Count = c.rec12;       s->rec12 = reinterpret_cast<ModelRec12*>(block + at);         at += sizes[4];
  s->materialCount = c.materials; s->materials = reinterpret_cast<ModelMaterial*>(block + at); at += sizes[5];
  s->rec8Count = c.rec8;         s->rec8 = reinterpret_cast<ModelRec8*>(block + at);           at += sizes[6];
  s->rec80Count = c.rec80;       s->rec80 = reinterpret_cast<ModelRec80*>(block + at);

  for (int i = 0; i < c.vertices; ++i) {
    const uint8_t* p = d + size_t(i) * MODELBIN_VERTEX_SIZE;
    ModelVertex* v = &s->vertices[i];
    v->x = rd_s16le(p);
    v->y = rd_s16le(p + 2);
    v->z = rd_s16le(p + 4);
    v->group = rd_s16le(p + 6);
    // The pivot look-ups further down use this index directly, so a bad one has to be stopped
    // here.
    if (v->group < 0 || v->group >= c.groups) return fail("vertex with a bad group index");
  }
  for (int i = 0; i < c.normals; ++i) {
    const uint8_t* p = d + nOff + size_t(i) * MODELBIN_NORMAL_SIZE;
    ModelNormal* n = &s->normals[i];
    n->x = rd_s16le(p);
    n->y = rd_s16le(p + 2);
    n->z = rd_s16le(p + 4);
    n->spare = rd_s16le(p + 6);
  }
  for (int i = 0; i < c.faces; ++i) {
    const uint8_t* p = d + fOff + size_t(i) * MODELBIN_FACE_SIZE;
    ModelFace* f = &s->faces[i];
    f->flags = p[0];
    f->normal = rd_s16le(p + 2);
    for (int k = 0; k < 3; ++k) {
      f->u[k] = rd_s32le(p + 4 + 4 * k);
      f->v[k] = rd_s32le(p + 16 + 4 * k);
      f->vertex[k] = rd_s16le(p + 28 + 2 * k);
      f->vertexNormal[k] = rd_s16le(p + 34 + 2 * k);
    }
    std::memcpy(f->extra, p + 40, sizeof f->extra);
    f->material = rd_s32le(p + 68);  // checked with the integrity faults
  }
  // The groups' slices lie back to back, so each start is the running total of the counts before
  // it: vertex counts 10 and 4 give starts 0 and 10. Totals are 64 bits wide and tested after
  // every addition, which keeps the next group's cast to 32 bits exact.
  int64_t sumV = 0, sumF = 0, sumN = 0, sumR = 0;
  for (int i = 0; i < c.groups; ++i) {
    const uint8_t* p = d + gOff + size_t(i) * MODELBIN_GROUP_SIZE;
    ModelGroup* g = &s->groups[i];
    // The mark is worked out from the materials at the end of this function, so the file's bit is
    // cleared first.
    g->flags = rd_u32le(p) & ~GROUPF_MARKED;
    g->vertexCount = rd_s32le(p + 4);
    g->faceCount = rd_s32le(p + 12);
    g->normalCount = rd_s32le(p + 20);
    g->rec80Count = rd_s32le(p + 28);
    if (g->vertexCount < 0 || g->faceCount < 0 || g->normalCount < 0 || g->rec80Count < 0)
      return fail("group with a negative count");
    g->firstVertex = static_cast<int32_t>(sumV);
    g->firstFace = static_cast<int32_t>(sumF);
    g->firstNormal = static_cast<int32_t>(sumN);
    g->firstRec80 = static_cast<int32_t>(sumR);
    sumV += g->vertexCount;
    sumF += g->faceCount;
    sumN += g->normalCount;
    sumR += g->rec80Count;
    if (sumV > c.vertices || sumF > c.faces || sumN > c.normals || sumR > c.rec80)
      return fail("group ranges run past the sub-model's arrays");
    g->parent = rd_s32le(p + 36);
    // -1 means a root. A group that is its own parent is refused here; longer loops need the whole
    // list and are found by groups_Acyclic.
    if (g->parent != -1 && (g->parent < 0 || g->parent >= c.groups || g->parent == i))
      return fail("group with a bad parent index");
    for (int k = 0; k < 3; ++k) {
      g->offset[k] = rd_s32le(p + 40 + 4 * k);
      g->pivot[k] = rd_s32le(p + 52 + 4 * k);
    }
    for (int k = 0; k < 12; ++k) g->values[k] = rd_s32le(p + 64 + 4 * k);
  }
  if (!groups_Acyclic(s->groups, c.groups)) return fail("group parents form a loop");
  // A face's vertex, face-normal and vertex-normal indices count within its
  // group's own slices of the vertices and normals. Faces past the last
  // group's belong to none and are never drawn or tested; they are held to
  // the level's lists.
  for (int i = 0; i <= c.groups; ++i) {
    // The extra round, with i equal to the group count, covers the faces left over. With 10 faces
    // of which the groups claim 8, it starts at face 8 and checks 2.
    const bool inGroup = i < c.groups;
    const int32_t first = inGroup ? s->groups[i].firstFace : static_cast<int32_t>(sumF);
    const int32_t count = inGroup ? s->groups[i].faceCount : c.faces - static_cast<int32_t>(sumF);
    const int32_t vertices = inGroup ? s->groups[i].vertexCount : c.vertices;
    const int32_t normals = inGroup ? s->groups[i].normalCount : c.normals;
    for (int32_t at = first; at < first + count; ++at) {
      const ModelFace* f = &s->faces[at];
      // The other indices of a removed face go unchecked, so code that walks the faces has to make
      // the same test before using them.
      if (f->vertex[0] == -1) continue;  // removed face
      if (f->normal < 0 || f->normal >= normals) return fail("face with a bad normal index");
      for (int k = 0; k < 3; ++k) {
        if (f->vertex[k] < 0 || f->vertex[k] >= vertices) return fail("face with a bad vertex index");
        if (f->vertexNormal[k] < 0 || f->vertexNormal[k] >= normals)
          return fail("face with a bad vertex normal index");
      }
    }
  }
  for (int i = 0; i < c.rec12; ++i) std::memcpy(s->rec12[i].raw, d + aOff + size_t(i) * 12, 12);
  for (int i = 0; i < c.rec8; ++i) std::memcpy(s->rec8[i].raw, d + bOff + size_t(i) * 8, 8);
  int64_t sum8 = 0;
  for (int i = 0; i < c.rec80; ++i) {
    const uint8_t* p = d + cOff + size_t(i) * MODELBIN_REC80_SIZE;
    ModelRec80* e = &s->rec80[i];
    std::memcpy(e->raw, p, sizeof e->raw);
    // The 80-byte records split the 8-byte records among themselves the way groups split vertices:
    // a count in the file, a start from the running total.
    e->rec8Count = rd_s32le(p + 72);
    if (e->rec8Count < 0) return fail("record with a negative count");
    e->firstRec8 = static_cast<int32_t>(sum8);
    sum8 += e->rec8Count;
    if (sum8 > c.rec8) return fail("record ranges run past the sub-model's arrays");
  }
  for (int i = 0; i < c.materials; ++i)
    if (!decode_Material(&s->materials[i], d + mOff + size_t(i) * MODELBIN_MATERIAL_SIZE, i,
                         c.materials, firstTexture))
      return false;

  if (s->flags & SUBF_MODEL_SPACE) {
    for (int i = 0; i < c.vertices; ++i) {
      ModelVertex* v = &s->vertices[i];
      // Pivots are 16.16 and vertices have 8 fraction bits, hence the shift by 8. A vertex at 300
      // with a pivot of 32768 (0.5) becomes 300 - 128 = 172. The result goes back into 16 bits, so
      // an overflow is refused rather than wrapped.
      const int32_t* pv = s->groups[v->group].pivot;
      int32_t x = v->x - (pv[0] >> 8), y = v->y - (pv[1] >> 8), z = v->z - (pv[2] >> 8);
      if (!fits16(x) || !fits16(y) || !fits16(z)) return fail("vertex too far from its pivot");
      v->x = static_cast<int16_t>(x);
      v->y = static_cast<int16_t>(y);
      v->z = static_cast<int16_t>(z);
    }
    for (int i = 0; i < c.groups; ++i) {
      ModelGroup* g = &s->groups[i];
      for (int k = 0; k < 3; ++k) {
        // Replaces the file's offset by the distance between the two pivots: 5.0 under a parent at
        // 2.0 gives 3.0. A root keeps its own pivot as offset.
        int64_t o = int64_t(g->pivot[k]) - (g->parent >= 0 ? s->groups[g->parent].pivot[k] : 0);
        if (!fits32(o)) return fail("group too far from its parent");
        g->offset[k] = static_cast<int32_t>(o);
      }
    }
  }
  // Each group's box over its own vertices, in model space.
  for (int i = 0; i < c.groups; ++i) {
    ModelGroup* g = &s->groups[i];
    // A group without vertices keeps this zero box. Otherwise the first vertex overwrites both
    // corners, so the zeros don't stretch a box that lies away from the origin.
    for (int k = 0; k < 3; ++k) g->boxMin[k] = g->boxMax[k] = 0;
    for (int v = g->firstVertex; v < g->firstVertex + g->vertexCount; ++v) {
      const ModelVertex& mv = s->vertices[v];
      const int16_t q[3] = {mv.x, mv.y, mv.z};
      for (int k = 0; k < 3; ++k) {
        // Goes back to 16.16 and adds the pivot taken off above: 172 * 256 + 32768 = 76800, the
        // same as 300 * 256. The pivot is that of the vertex's own group index, as in the
        // subtraction, even if the vertex lies in another group's slice.
        int64_t at = int64_t(q[k]) * 256 + ((s->flags & SUBF_MODEL_SPACE) ? s->groups[mv.group].pivot[k] : 0);
        if (!fits32(at)) return fail("vertex outside the model's range");
        if (v == g->firstVertex || at < g->boxMin[k]) g->boxMin[k] = static_cast<int32_t>(at);
        if (v == g->firstVertex || at > g->boxMax[k]) g->boxMax[k] = static_cast<int32_t>(at);
      }
    }
  }
  for (int i = 0; i < c.groups; ++i) {
    ModelGroup* g = &s->groups[i];
    for (int f = g->firstFace; f < g->firstFace + g->faceCount; ++f) {
      int32_t m = s->faces[f].material;
      // The material index is tested here because an index out of range is refused later, in
      // check_Model, and must not be followed before that.
      if (m >= 0 && m < c.materials && (s->materials[m].flags & MATF_MARK_GROUP)) {
        g->flags |= GROUPF_MARKED;
        break;
      }
    }
  }
  *out = s;
  return true;
}

// ---------------------------------------------------------------- integrity

// The checks that stop a mission start, over one model; false with the message.
bool check_Model(const ModelEntry* e, char* msg, size_t msgSize) {
  // Widths of all the model's textures are tested before any height, and that order decides which
  // fault is reported. A texture with an odd size is refused only when a material is linked to it;
  // an unused one passes.
  for (int axis = 0; axis < 2; ++axis) {
    for (int t = e->firstTexture; t < e->endTexture; ++t) {
      const TextureEntry* tex = &g_store.textures[t];
      if (is_Pow2(axis == 0 ? tex->width : tex->height)) continue;
      for (int l = 0; l < MODELBIN_MAX_LODS; ++l) {
        const SubModelHeader* s = e->subModels[l];
        if (!s) continue;
        for (int m = 0; m < s->materialCount; ++m) {
          if (s->materials[m].texture != t) continue;
          std::snprintf(msg, msgSize, "modelbin_IntegrityCheck(): %s, bad texture size_%c: %.11s", s->name,
                        axis == 0 ? 'x' : 'y', tex->name);
          return false;
        }
      }
    }
  }
  for (int l = 0; l < MODELBIN_MAX_LODS; ++l) {
    const SubModelHeader* s = e->subModels[l];
    if (!s) continue;
    for (int m = 0; m < s->materialCount; ++m) {
      const ModelMaterial* mat = &s->materials[m];
      if (mat->nameTooLong) {
        std::snprintf(msg, msgSize, "modelbin_IntegrityCheck(): Bad material name in model %s", s->name);
        return false;
      }
      // An animation runs through consecutive materials starting at its own. Of 10 materials,
      // number 8 may have 2 frames (8 + 2 = 10) but not 3.
      if ((mat->flags & MATF_ANIMATED) && m + int(mat->frames) > s->materialCount) {
        std::snprintf(msg, msgSize, "modelbin_IntegrityCheck(): Animation overrun in model %s", s->name);
        return false;
      }
    }
  }
  for (int l = 0; l < MODELBIN_MAX_LODS; ++l) {
    const SubModelHeader* s = e->subModels[l];
    if (!s) continue;
    for (int f = 0; f < s->faceCount; ++f) {
      // Covers all faces of the level, including those that belong to no group and those marked as
      // removed.
      int32_t m = s->faces[f].material;
      if (m < 0 || m >= s->materialCount) {
        std::snprintf(msg, msgSize, "modelbin_IntegrityCheck(): Bad face->mat ptr in model %s", s->name);
        return false;
      }
    }
  }
  return true;
}

// The file name without its extension (from the first '.').
void base_Name(char* out, size_t outSize, const char* fileName) {
  // Cuts at the first dot, so "a.b.3di" gives "a". A name too long for the buffer is shortened and
  // still terminated.
  size_t n = 0;
  while (fileName[n] && fileName[n] != '.' && n + 1 < outSize) {
    out[n] = fileName[n];
    ++n;
  }
  out[n] = 0;
}

// Parses a whole file: header, textures, then the detail levels, in file order because materials
// link to textures already in the table. The model count goes up last, so a refused model is never
// visible. Textures and sub-models added on the way stay counted after a failure, and the caller
// has to roll them back.
bool load_Model(const uint8_t* data, size_t size, const char* fileName, uint8_t tag, ModelEntry** out) {
  if (g_store.modelCount >= MODELBIN_MAX_MODELS) return fail("model table full");
  Reader r{data, size, 0};
  const uint8_t* h = r.take(MODELBIN_HEADER_SIZE);
  if (!h) return fail("file shorter than the model header");
  if (std::memcmp(h, "3DI", 3) != 0) return fail("not a model file");
  if (h[3] < MODELBIN_MIN_VERSION) return fail("model file version below 8");
  int32_t lods = rd_s32le(h + 20);
  if (lods < 1 || lods > MODELBIN_MAX_LODS) return fail("level count outside 1..4");

  ModelEntry* e = &g_store.models[g_store.modelCount];
  std::memset(e, 0, sizeof *e);
  copy_Name(e->name, h + 4, 16);
  std::snprintf(e->fileName, sizeof e->fileName, "%s", fileName);
  e->version = h[3];
  e->lodCount = lods;
  for (int i = 0; i < MODELBIN_MAX_LODS; ++i) {
    e->thresholds[i] = rd_s32le(h + 24 + 4 * i);
    e->classCodes[i] = rd_u32le(h + 40 + 4 * i);
  }

  const uint8_t* tc = r.take(4);
  if (!tc) return fail("file ends before the texture count");
  int32_t textures = rd_s32le(tc);
  if (textures < 0 || textures > MODELBIN_MAX_TEXTURES) return fail("texture count outside 0..2500");
  // The range runs from this index up to, but not including, the end index, and is empty when no
  // texture suits the world variant.
  e->firstTexture = static_cast<int16_t>(g_store.textureCount);
  for (int i = 0; i < textures; ++i)
    if (!load_Texture(&r, tag)) return false;
  e->endTexture = static_cast<int16_t>(g_store.textureCount);

  char base[MODELBIN_MAX_FILE_NAME + 1];
  base_Name(base, sizeof base, fileName);
  for (int l = 0; l < lods; ++l)
    if (!load_SubModel(&r, l, base, e->firstTexture, &e->subModels[l])) return false;

  char msg[sizeof g_store.integrity];
  if (!check_Model(e, msg, sizeof msg)) {
    // The first fault is kept apart from the last error because the faulty model is about to be
    // dropped: modelbin_IntegrityCheck could no longer find it in the table.
    if (!g_store.integrity[0]) std::memcpy(g_store.integrity, msg, sizeof msg);
    return fail(msg);
  }

  const SubModelHeader* s0 = e->subModels[0];
  e->radius = modelbin_SubRadius(s0);
  for (int m = 0; m < s0->materialCount; ++m) {
    const ModelMaterial* mat = &s0->materials[m];
    // Only animation indices 1 to 7 count towards the longest run, which is frames times period: 8
    // frames of 31 ticks give 248. The frame count is used whether or not the animated flag is
    // set.
    if (mat->animIndex < 1 || mat->animIndex > 7) continue;
    int32_t len = int32_t(mat->frames) * (mat->period > 0 ? mat->period : 0);
    if (len > e->longestAnimation) e->longestAnimation = len;
  }
  ++g_store.modelCount;
  *out = e;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- tables

void modelbin_Reset() {
  mission_SetVariantHook(modelbin_SetWorldVariant);  // missions select our variant
  // The settings (variant, sharing, driver hook) stay as they were set.
  ModelHwUploadFn upload = g_store.upload;
  int share = g_store.share, variant = g_store.variant;
  // Clears the table without freeing anything. A store that holds models has to go through
  // modelbin_FreeAll, or its blocks are lost.
  std::memset(&g_store, 0, sizeof g_store);
  g_store.upload = upload;
  g_store.share = share;
  g_store.variant = variant;
}

// Frees the blocks in any order, since shared textures have none, and clears the store. Every
// model, texture and sub-model pointer handed out before is dead afterwards.
void modelbin_FreeAll() {
  for (int i = 0; i < g_store.textureCount; ++i)
    if (g_store.textures[i].block) mem_FreeMem(g_store.textures[i].block);
  for (int i = 0; i < g_store.subCount; ++i)
    if (g_store.subs[i].data) mem_FreeMem(g_store.subs[i].data);
  modelbin_Reset();
}

int modelbin_ModelCount() { return g_store.modelCount; }
int modelbin_TextureCount() { return g_store.textureCount; }
int modelbin_SubModelCount() { return g_store.subCount; }

// An index outside the loaded entries gives null, and so do the two look-ups below.
ModelEntry* modelbin_Model(int index) {
  return index >= 0 && index < g_store.modelCount ? &g_store.models[index] : nullptr;
}
TextureEntry* modelbin_Texture(int index) {
  return index >= 0 && index < g_store.textureCount ? &g_store.textures[index] : nullptr;
}
SubModelHeader* modelbin_SubModel(int index) {
  return index >= 0 && index < g_store.subCount ? &g_store.subs[index] : nullptr;
}

// The three readers take the value at its header offset less the 28 bytes that weren't kept. They
// need a real sub-model; null isn't checked.
int32_t modelbin_SubRadius(const SubModelHeader* sub) { return rd_s32le(sub->values + SUB_RADIUS - SUB_VALUES); }
int16_t modelbin_SubFrames(const SubModelHeader* sub) { return rd_s16le(sub->values + SUB_FRAMES - SUB_VALUES); }
int16_t modelbin_SubPeriod(const SubModelHeader* sub) { return rd_s16le(sub->values + SUB_PERIOD - SUB_VALUES); }

// ---------------------------------------------------------------- loading

bool modelbin_IsPlainName(const char* name) {
  if (!name || !name[0]) return false;
  size_t n = std::strlen(name);
  if (n > MODELBIN_MAX_FILE_NAME) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Separators, the drive colon and control characters would let a name be more than a single
    // file in the current place.
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  }
  // Two dots in a row are refused anywhere, so "a..b" fails too.
  return std::strstr(name, "..") == nullptr;
}

// Loads a model completely or leaves the tables as they were. Texels, palettes and arrays are
// copied, so the caller may release the data at once. Null data counts as an empty file and is
// refused for its missing header.
ModelEntry* modelbin_LoadMemory(const uint8_t* data, size_t size, const char* fileName, uint8_t tag) {
  g_store.lastError[0] = 0;
  if (!data) size = 0;
  if (!fileName || !modelbin_IsPlainName(fileName)) {
    fail("model name is not a plain file name");
    return nullptr;
  }
  // The marks serve twice: as the point to roll back to on failure, and as the start of the new
  // entries for the colour set-up.
  int textureMark = g_store.textureCount, subMark = g_store.subCount;
  ModelEntry* e = nullptr;
  if (!load_Model(data ? data : reinterpret_cast<const uint8_t*>(""), size, fileName, tag, &e)) {
    roll_Back(textureMark, subMark);
    return nullptr;
  }
  // A model loaded after the colour set-up (an item type enabled in the
  // mission) gets it now, in the set-up's order, for its own entries only.
  if (g_store.adjusted) adjust_Range(textureMark, subMark);
  // Averages are computed from palettes and flat colours, so they must follow the adjustment to
  // reflect it.
  if (g_store.averaged) average_Range(textureMark, subMark);
  return e;
}

// Returns a loaded model or loads it from its file. isNew becomes 1 only when this call loaded it,
// and the tag is used only then: a model already present keeps the tag it has.
ModelEntry* modelbin_Find(const char* name, uint8_t tag, int* isNew) {
  if (isNew) *isNew = 0;
  g_store.lastError[0] = 0;
  if (!modelbin_IsPlainName(name)) {
    fail("model name is not a plain file name");
    return nullptr;
  }
  for (int i = 0; i < g_store.modelCount; ++i) {
    ModelEntry* e = &g_store.models[i];
    // Either the name stored inside the model or the file name it was loaded under will do, in any
    // letter case.
    if (strcasecmp(e->name, name) == 0 || strcasecmp(e->fileName, name) == 0) return e;
  }
  // Tested after the search, so models already loaded can still be found when the table is full,
  // and no file is read for nothing.
  if (g_store.modelCount >= MODELBIN_MAX_MODELS) {
    fail("model table full");
    return nullptr;
  }
  char path[MODELBIN_MAX_FILE_NAME + 8];
  std::snprintf(path, sizeof path, "%s", name);
  if (!util_SetExtension(path, sizeof path, "3di")) {
    fail("model name too long");
    return nullptr;
  }
  pff_SelectForFile(path);
  std::vector<uint8_t> image;
  bool read = false;
  if (file_Exists(path)) {
    int64_t size = file_FileSizeEx(path);
    // A size above 1 GiB or a negative one is not opened; read then stays false and gives the same
    // error as a missing file.
    if (size >= 0 && size <= (int64_t(1) << 30) && file_OpenEx(path) != -1) {
      image.resize(static_cast<size_t>(size));
      // A short read counts as a failure, so a partly filled image never reaches the parser.
      read = file_Read(image.data(), size) == size;
      file_Close();
    }
  }
  // Reached on every path after the file selection above, before any return, so a failed read
  // doesn't leave the other selection in force.
  pff_SelectMain();
  if (!read) {
    fail("model file missing or unreadable");
    return nullptr;
  }
  ModelEntry* e = modelbin_LoadMemory(image.data(), image.size(), name, tag);
  if (e && isNew) *isNew = 1;
  return e;
}

// Points at the store's own buffer: the next load empties it and the next failure overwrites it,
// so copy the text to keep it. It is empty after a success.
const char* modelbin_LastError() { return g_store.lastError; }

// A variant out of range selects 0. Textures and material links already loaded keep the variant
// they were loaded with, so set it before loading; the colour set-up reads the flat colours of the
// variant current at that time.
void modelbin_SetWorldVariant(int variant) {
  g_store.variant = variant >= 0 && variant < MODELBIN_VARIANTS ? variant : 0;
}
int modelbin_WorldVariant() { return g_store.variant; }
// Affects later loads; entries already shared or separate stay so.
void modelbin_SetShareTextures(int on) { g_store.share = on ? 1 : 0; }

// ---------------------------------------------------------------- mission start

const char* modelbin_IntegrityCheck() {
  // A recorded fault stays until the store is reset, even if the model that caused it was never
  // added.
  if (g_store.integrity[0]) return g_store.integrity;
  for (int i = 0; i < g_store.modelCount; ++i)
    if (!check_Model(&g_store.models[i], g_store.integrity, sizeof g_store.integrity))
      return g_store.integrity;
  g_store.integrity[0] = 0;
  return nullptr;
}

void modelbin_PrepareCollision() {
  // Uses the first group of level 0 alone. Its reach is the largest distance from the origin along
  // x or y, height left out: a box from -3 to 2 in x and -1 to 4 in y gives 4. Both fields are
  // zeroed first, so a model without such a group ends with 0.
  for (int i = 0; i < g_store.modelCount; ++i) {
    ModelEntry* e = &g_store.models[i];
    e->reach = e->halfSize = 0;
    const SubModelHeader* s = e->lodCount > 0 ? e->subModels[0] : nullptr;
    if (!s || s->groupCount < 1 || s->groups[0].vertexCount < 1) continue;
    const ModelGroup& g = s->groups[0];
    int64_t reach = 0;
    for (int k = 0; k < 2; ++k) {
      // Negated in 64 bits because the lowest 32-bit value has no positive counterpart in 32; its
      // magnitude is then cut to INT32_MAX below.
      const int64_t lo = g.boxMin[k] < 0 ? -int64_t(g.boxMin[k]) : g.boxMin[k];
      const int64_t hi = g.boxMax[k] < 0 ? -int64_t(g.boxMax[k]) : g.boxMax[k];
      if (lo > reach) reach = lo;
      if (hi > reach) reach = hi;
    }
    if (reach > INT32_MAX) reach = INT32_MAX;
    e->reach = static_cast<int32_t>(reach);
    e->halfSize = e->radius > e->reach ? e->radius : e->reach;
  }
}

namespace {

// Computes the mean colour of the textures from one index on, then the colour of the materials.
// Textures come first because materials copy their averages. Starting part-way works for a late
// model since its materials link to its own textures.
void average_Range(int firstTexture, int firstSub) {
  for (int i = firstTexture; i < g_store.textureCount; ++i) {
    TextureEntry* t = &g_store.textures[i];
    t->averageColour = 0;
    uint32_t texels = uint32_t(t->width) * t->height;
    if (t->size == 0 || texels == 0) continue;
    uint32_t step = t->size / texels;  // 2 for index-and-alpha textures: indices only
    uint32_t histogram[256] = {};
    for (uint32_t k = 0; k < texels; ++k) ++histogram[t->texels[size_t(k) * step]];
    // Each texel weighs 2^22 / texels, so shifting the sums right by 22 yields the mean: 4096
    // texels weigh 1024 each. The largest texture, 2048 by 2048, still gets a weight of 1. Where
    // the division isn't exact, the mean comes out slightly low.
    uint64_t unit = 0x400000u / texels, r = 0, g = 0, b = 0;
    for (int c = 0; c < 256; ++c) {
      if (!histogram[c]) continue;
      uint64_t w = histogram[c] * unit;
      uint32_t p = t->palette[c];
      r += w * ((p >> 16) & 0xFF);
      g += w * ((p >> 8) & 0xFF);
      b += w * (p & 0xFF);
    }
    uint32_t R = uint32_t(r >> 22), G = uint32_t(g >> 22), B = uint32_t(b >> 22);
    if (R > 255) R = 255;
    if (G > 255) G = 255;
    if (B > 255) B = 255;
    // The top byte is a weighted brightness with green counted twice: 200, 100, 40 gives (40 + 200
    // + 200) / 4 = 110.
    t->averageColour = ((B + 2 * G + R) >> 2) << 24 | R << 16 | G << 8 | B;
  }
  int v = g_store.variant;
  for (int s = firstSub; s < g_store.subCount; ++s) {
    SubModelHeader* sub = &g_store.subs[s];
    for (int m = 0; m < sub->materialCount; ++m) {
      ModelMaterial* mat = &sub->materials[m];
      // An alpha material uses its flat colour even when it has a texture, as does one whose
      // texture wasn't found.
      bool flat = (mat->flags & MATF_ALPHA) || !(mat->flags & MATF_TEXTURED) || mat->texture < 0;
      if (flat) {
        uint32_t R = mat->flat[v][0], G = mat->flat[v][1], B = mat->flat[v][2];
        mat->colour = ((R + 2 * G + B) >> 2) << 24 | R << 16 | G << 8 | B;
      } else {
        mat->colour = g_store.textures[mat->texture].averageColour;
      }
    }
  }
}

void adjust_Range(int firstTexture, int firstSub) {
  for (int i = firstTexture; i < g_store.textureCount; ++i) {
    TextureEntry* t = &g_store.textures[i];
    // A shared entry points at its owner's palette, so adjusting it too would apply the change
    // twice to the same colours.
    if ((t->flags & (TEXF_SHARED | TEXF_NO_ADJUST)) || !t->block) continue;
    for (int c = 0; c < 256; ++c) color_AdjustPixel(&t->palette[c]);
  }
  int v = g_store.variant;
  for (int s = firstSub; s < g_store.subCount; ++s) {
    SubModelHeader* sub = &g_store.subs[s];
    for (int m = 0; m < sub->materialCount; ++m) {
      // Only the current variant's flat colour changes; the others keep their file values.
      uint8_t* f = sub->materials[m].flat[v];
      color_AdjustRGB(&f[0], &f[1], &f[2]);
    }
  }
}

}  // namespace

// Recomputes everything from the current palettes, so it can be repeated. The flag makes later
// loads average their own entries.
void modelbin_AverageColours() {
  average_Range(0, 0);
  g_store.averaged = true;
}

// Works in place, so a second call adjusts colours that are already adjusted. Run it before
// modelbin_AverageColours, which reads the result.
void modelbin_AdjustPalettes() {
  adjust_Range(0, 0);
  g_store.adjusted = true;
}

// With null, modelbin_PrepareHwTextures still fills the driver states but uploads nothing.
void modelbin_SetHwUpload(ModelHwUploadFn fn) { g_store.upload = fn; }

// Fills the byte palettes, then builds each material's driver state and uploads it. Palettes must
// be finished first because the upload receives them, and material colours must have been averaged
// before the call because they are copied here.
void modelbin_PrepareHwTextures() {
  for (int i = 0; i < g_store.textureCount; ++i) {
    TextureEntry* t = &g_store.textures[i];
    if (!t->block) continue;  // a shared entry uses its owner's palette
    for (int c = 0; c < 256; ++c) {
      uint32_t p = t->palette[c];
      // Splits the packed word into red, green, blue bytes: 0x302010 becomes 0x30, 0x20, 0x10.
      t->hwPalette[3 * c] = uint8_t(p >> 16);
      t->hwPalette[3 * c + 1] = uint8_t(p >> 8);
      t->hwPalette[3 * c + 2] = uint8_t(p);
    }
  }
  for (int s = 0; s < g_store.subCount; ++s) {
    SubModelHeader* sub = &g_store.subs[s];
    for (int m = 0; m < sub->materialCount; ++m) {
      ModelMaterial* mat = &sub->materials[m];
      ModelHwState* hw = &mat->hw;
      // Starts from zero on each run, so texels or a mode from an earlier call don't linger when a
      // material no longer qualifies.
      std::memset(hw, 0, sizeof *hw);
      hw->colour = mat->colour;
      hw->uShift = uint8_t(mat->uShift);
      hw->vShift = uint8_t(mat->vShift);
      // The missing-texture flag is tested first, as such a material keeps its textured or alpha
      // flag but has no texels to offer. A plain untextured material meets none of the branches
      // and also stays at mode 0.
      if (mat->flags & MATF_NO_TEXTURE) {
        hw->mode = 0;
      } else if ((mat->flags & MATF_TEXTURED) && mat->palette) {
        hw->texels = mat->texels;
        hw->mode = (mat->flags & MATF_ALPHA) ? 0x11000009u : 9u;
      } else if ((mat->flags & MATF_ALPHA) && mat->alphaMap) {
        hw->texels = mat->alphaMap;
        hw->mode = 0x10020008u;
      }
      // Materials without texels are drawn from their colour and have nothing to upload. Materials
      // that use the same texture are passed one by one, each with its own state.
      if (g_store.upload && hw->texels) g_store.upload(hw, mat->hwPalette);
    }
  }
}
