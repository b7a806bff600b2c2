// The model store: polygon models loaded from "3di" files, kept in three fixed
// tables (models, textures, sub-models) for the length of a mission.
//
// A model has up to four levels of detail, each a sub-model with its own
// vertices, normals, faces, groups and materials. Textures are shared between
// the levels of one model and, when identical, between models.
//
// File layout (little-endian):
//   header, 124 bytes: +0 "3DI", +3 version (>= 8), +4 name[16],
//     +20 level count (1..4), +24 four thresholds (16.16 pixels of projected
//     radius), +40 four class codes (int32 each; the code 'brdm' is the
//     number 0x6272646d), +56 68 bytes not read.
//   int32 texture count, then each texture: a 52-byte header, `size` texel
//     bytes, 256 palette entries of four bytes (B, G, R, unused).
//     texture header: +0 name[12], +12 second name[12], +28 size, +32 id
//     (uint16), +34 flags, +36 width, +38 height (uint16 each).
//   for each level: a 192-byte sub-model header, then its data block of
//     `dataSize` bytes: vertices (8 bytes), normals (8), faces (72),
//     groups (112), 12-byte records, 8-byte records, 80-byte records,
//     materials (120), with the counts at header +128, +136, +144, +152,
//     +160, +176, +184 and +168.
//
// Everything is checked when a file is loaded: counts against dataSize and
// the file, every index (a face's vertex and normal indices against its
// group's own counts, group, parent, material, record ranges of the groups;
// parents must not form a loop), terminated names,
// texture sizes (at most 2048 a side, size = width × height or twice that),
// animation values (a sub-model's frame count and period at least 1, an
// animated material's frames and period at least 1, animation indices 0..10
// or the back-side mark with a next material), vertices that stay in range
// when moved to their pivots.
// A file with any fault is refused and leaves the tables as they were. The
// faults that stop a mission start (a used texture of a size that is not a
// power of two, a bad material name, an animation running past the
// materials, a face with a bad material) are also kept as the message that
// modelbin_IntegrityCheck returns.
//
// In memory a sub-model's arrays are decoded into the records below, in one
// heap block per sub-model; cross references are indices into the arrays of
// the same sub-model (checked at load), texture links are indices into the
// texture table.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MODELBIN_MAX_MODELS = 500;
constexpr int MODELBIN_MAX_TEXTURES = 2500;
constexpr int MODELBIN_MAX_SUBMODELS = 600;
constexpr int MODELBIN_MAX_LODS = 4;
constexpr int MODELBIN_VARIANTS = 3;
constexpr int MODELBIN_MIN_VERSION = 8;
// Largest texture side we take; textures are at most 2048 texels a side.
constexpr int MODELBIN_MAX_TEXTURE_SIDE = 2048;
// Longest name Find takes (before its extension is set).
constexpr int MODELBIN_MAX_FILE_NAME = 63;

// File record sizes.
constexpr int MODELBIN_HEADER_SIZE = 124;
constexpr int MODELBIN_TEXTURE_HEADER_SIZE = 52;
constexpr int MODELBIN_PALETTE_SIZE = 1024;
constexpr int MODELBIN_SUBMODEL_HEADER_SIZE = 192;
constexpr int MODELBIN_VERTEX_SIZE = 8;
constexpr int MODELBIN_NORMAL_SIZE = 8;
constexpr int MODELBIN_FACE_SIZE = 72;
constexpr int MODELBIN_GROUP_SIZE = 112;
constexpr int MODELBIN_REC12_SIZE = 12;
constexpr int MODELBIN_REC8_SIZE = 8;
constexpr int MODELBIN_REC80_SIZE = 80;
constexpr int MODELBIN_MATERIAL_SIZE = 120;
// The run-time area after each texture's texels: the 1024-byte palette
// (256 native 0x00RRGGBB words) and the driver's 768-byte palette.
constexpr int MODELBIN_TEXTURE_EXTRA = 1792;

// Texture flags.
enum : uint8_t {
  TEXF_VARIANT0 = 0x01,
  TEXF_VARIANT1 = 0x02,
  TEXF_VARIANT2 = 0x04,
  TEXF_ALL_VARIANTS = 0x08,
  TEXF_NO_ADJUST = 0x10,   // its palette keeps its colours (AdjustPalettes)
  TEXF_MAT_FLAG = 0x20,    // its materials get MATF_FROM_TEXTURE
  TEXF_SHARED = 0x80,      // run time: the texels belong to another entry
};

// Material flags.
enum : uint32_t {
  MATF_TEXTURED = 0x01,
  MATF_TWO_SIDED = 0x02,
  MATF_FIXED_LIGHT = 0x20,
  MATF_BLENDED = 0x80,
  MATF_FROM_TEXTURE = 0x200,
  MATF_DIRECT_LIST = 0x400,
  MATF_NO_TEXTURE = 0x800,   // its texture is missing: its faces are not drawn
  MATF_ANIMATED = 0x4000,    // the frames are the following materials
  MATF_ALPHA = 0x8000,       // with TEXTURED: index and alpha per texel; else an alpha map
  MATF_MARK_GROUP = 0x10000000u,
};

// Animation index of a material whose next material is its back side.
constexpr uint8_t MODELBIN_ANIM_BACKSIDE = 127;
constexpr int MODELBIN_ANIM_COUNTERS = 11;  // animation indices 0..10

// Sub-model header flag: vertices are stored in model space.
constexpr uint32_t SUBF_MODEL_SPACE = 0x01;
// Group flag set at load for a group with a MATF_MARK_GROUP face.
constexpr uint32_t GROUPF_MARKED = 0x02;
// Face flag: light from the three vertex normals.
constexpr uint8_t FACEF_VERTEX_NORMALS = 0x01;

struct TextureEntry {
  char name[13];            // at most 12 characters, terminated
  char name2[13];
  uint32_t averageColour;   // 0xLLRRGGBB, from modelbin_AverageColours
  uint32_t size;            // texel bytes: width × height, or twice that (index, alpha)
  uint16_t id;              // matched by the materials' texture id bytes
  uint8_t flags;            // TEXF_*
  uint8_t tag;              // the byte passed to modelbin_Find
  uint16_t width, height;
  uint8_t* texels;          // size bytes
  uint32_t* palette;        // 256 entries 0x00RRGGBB
  uint8_t* hwPalette;       // 768 bytes R, G, B for the hardware driver
  void* block;              // this entry's own heap block; NULL when shared
};

struct ModelVertex {
  int16_t x, y, z;          // 1/256 unit
  int16_t group;
};

struct ModelNormal {
  int16_t x, y, z;          // 0x4000 = unit length
  int16_t spare;
};

// A face's indices count within its group's own lists: vertex i of the
// face is vertices[group.firstVertex + vertex[i]], its normals likewise from
// group.firstNormal (checked against the group's counts at load).
struct ModelFace {
  uint8_t flags;            // FACEF_*
  int16_t normal;           // face normal index, into the group's normals
  int32_t u[3], v[3];       // 16.16, 1.0 = the whole texture
  int16_t vertex[3];        // into the group's vertices; vertex[0] == -1: a removed face
  int16_t vertexNormal[3];  // into the group's normals
  uint8_t extra[28];        // file bytes 40..67, kept for the renderer
  int32_t material;         // index into the sub-model's materials
};

struct ModelGroup {
  uint32_t flags;           // GROUPF_*
  int32_t vertexCount, firstVertex;
  int32_t faceCount, firstFace;
  int32_t normalCount, firstNormal;
  int32_t rec80Count, firstRec80;
  int32_t parent;           // -1 for a root group
  int32_t offset[3];        // pivot minus the parent's pivot (the pivot for a root)
  int32_t pivot[3];         // 16.16
  int32_t values[12];       // file bytes 64..111, for the renderer and the pose hooks
  int32_t boxMin[3], boxMax[3];  // its vertices' box in model space (16.16; 0 without vertices)
};

struct ModelRec12 { uint8_t raw[12]; };
struct ModelRec8 { uint8_t raw[8]; };
struct ModelRec80 {
  uint8_t raw[72];          // file bytes 0..71
  int32_t rec8Count, firstRec8;
};

// The driver's texture state of a material (filled by PrepareHwTextures).
struct ModelHwState {
  const uint8_t* texels;    // the alpha map for alpha-map materials without texture
  uint32_t colour;
  uint8_t uShift, vShift;
  uint32_t mode;
};

struct ModelMaterial {
  char name[13];            // terminated (the file allows at most 11 characters)
  uint32_t flags;           // MATF_*
  uint32_t colour;          // 0xLLRRGGBB, from modelbin_AverageColours
  int16_t texture;          // texture table index, -1 for none
  int16_t period;           // animation period in ticks (>= 1 when animated)
  uint8_t frames;           // animation frame count (>= 1 when animated)
  uint8_t animIndex;        // 0..10, or MODELBIN_ANIM_BACKSIDE
  uint16_t uShift, vShift, uMask, vMask;
  uint8_t flat[MODELBIN_VARIANTS][3];   // R, G, B per world variant
  int8_t textureId[MODELBIN_VARIANTS];
  uint8_t alphaMapId;
  int32_t light;            // fixed light value (MATF_FIXED_LIGHT)
  uint8_t alpha;
  const uint8_t* texels;
  const uint8_t* alphaMap;
  const uint32_t* palette;
  ModelHwState hw;
  const uint8_t* hwPalette;
  bool nameTooLong;         // load: the file's name did not end within 12 bytes
};

struct SubModelHeader {
  char name[16];            // file name without extension + "-H", "-M", "-L", "-T"
  uint32_t flags;           // SUBF_*
  uint32_t dataSize;        // bytes of the file's data block
  void* data;               // the heap block holding the arrays below
  uint8_t values[100];      // file bytes 28..127, read by the renderer and the hooks
  int32_t vertexCount;   ModelVertex* vertices;
  int32_t normalCount;   ModelNormal* normals;
  int32_t faceCount;     ModelFace* faces;
  int32_t groupCount;    ModelGroup* groups;
  int32_t rec12Count;    ModelRec12* rec12;
  int32_t materialCount; ModelMaterial* materials;
  int32_t rec8Count;     ModelRec8* rec8;
  int32_t rec80Count;    ModelRec80* rec80;
};

// Values of the sub-model's 100-byte block.
int32_t modelbin_SubRadius(const SubModelHeader* sub);   // file offset 36
int16_t modelbin_SubFrames(const SubModelHeader* sub);   // file offset 66 (>= 1)
int16_t modelbin_SubPeriod(const SubModelHeader* sub);   // file offset 90 (>= 1)

struct DCB;
struct ModelPose;
using ModelDrawHook = void (*)(SubModelHeader* sub, uint32_t clipFlags, DCB* object, int level);
using ModelPoseHook = const ModelPose* (*)(SubModelHeader* sub, DCB* object, uint32_t yaw);

struct ModelEntry {
  char name[17];            // header name, terminated; compared without regard to case
  char fileName[MODELBIN_MAX_FILE_NAME + 1];  // the name it was found by
  uint8_t version;
  int32_t lodCount;
  int32_t thresholds[MODELBIN_MAX_LODS];
  uint32_t classCodes[MODELBIN_MAX_LODS];
  ModelDrawHook drawHooks[MODELBIN_MAX_LODS];
  ModelPoseHook poseHook;
  SubModelHeader* subModels[MODELBIN_MAX_LODS];  // NULL for missing levels
  int32_t radius;           // from level 0
  int16_t firstTexture, endTexture;
  int32_t longestAnimation; // frames × period over level 0's materials of index 1..7
  // Collision, copied by modelbin_PrepareCollision (0 until then): the
  // horizontal reach of the first part (group 0 of level 0) and the
  // half-size of the broad box (the bounding radius).
  int32_t reach, halfSize;
};

// ---------------------------------------------------------------- tables

// Clears the three tables without freeing (start-up), the integrity message
// and the last load error. The variant, sharing and driver hook stay set.
// Installs modelbin_SetWorldVariant as the mission loader's variant hook.
void modelbin_Reset();
// Frees every texel block not marked shared and every sub-model block, then
// clears the tables (mission end).
void modelbin_FreeAll();

int modelbin_ModelCount();
int modelbin_TextureCount();
int modelbin_SubModelCount();
ModelEntry* modelbin_Model(int index);        // NULL outside the table
TextureEntry* modelbin_Texture(int index);    // NULL outside the table
SubModelHeader* modelbin_SubModel(int index); // NULL outside the table

// ---------------------------------------------------------------- loading

// The loaded model of that name (header name or the name it was found by,
// without regard to case; isNew 0), else loads "<name>.3di" through the file
// module (the archive that holds it, then the main archive again; isNew 1).
// NULL for a name that is not a plain file name, a full table, or a missing or
// bad file (the tables are then unchanged).
ModelEntry* modelbin_Find(const char* name, uint8_t tag, int* isNew);
// Loads a model file image into the next entry, exactly as Find does after
// reading the file; fileName names the sub-models. NULL when refused.
ModelEntry* modelbin_LoadMemory(const uint8_t* data, size_t size, const char* fileName,
                                uint8_t tag);
// Why the last load was refused ("" after a success or a reset).
const char* modelbin_LastError();

// True for a plain file name: not empty, at most MODELBIN_MAX_FILE_NAME
// characters, no '/', '\\' or "..", no control characters.
bool modelbin_IsPlainName(const char* name);

void modelbin_SetWorldVariant(int variant);   // 0..2; others select 0
int modelbin_WorldVariant();
void modelbin_SetShareTextures(int on);

// ---------------------------------------------------------------- mission start

// NULL, or the first integrity message: the one a refused load kept, else
// the first fault found in the tables.
const char* modelbin_IntegrityCheck();
// Mission preparation: every loaded model that has a first part (group 0 of
// level 0, with vertices) gets its reach from that part's box (the largest
// horizontal distance of the box from the model's origin) and its half-size
// from the bounding radius (at least the reach); others keep 0.
void modelbin_PrepareCollision();
// Texture averages and every material's colour. Once it has run (until the
// next reset), a model loaded later gets its own averages at load.
void modelbin_AverageColours();
// Colour adjustment (gfx2d/color.h) of every palette not shared and not
// TEXF_NO_ADJUST, and of the current variant's flat colour of every material.
// Once it has run (until the next reset), a model loaded later is adjusted at
// load, before its averages.
void modelbin_AdjustPalettes();

// Hardware driver upload: installed by the driver while it is active.
using ModelHwUploadFn = void (*)(ModelHwState* state, const uint8_t* hwPalette);
void modelbin_SetHwUpload(ModelHwUploadFn fn);
// Fills every material's driver state (and the driver palettes) and uploads
// them through the installed hook, if any.
void modelbin_PrepareHwTextures();
