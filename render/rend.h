// The model renderer: turns the groups of a loaded sub-model into screen
// polygons. Each group's vertices are carried into camera space by a matrix
// of the pose, its faces clipped against the view planes the object's sphere
// crosses, projected, back faces culled, lit from one directional light and
// emitted as PolyRecords: drawn at once by the rasteriser, or held in one of
// three lists (translucent, sorted back to front and drawn late; in list
// mode the scan converter's list and a direct list).
//
// rend_SelectLod picks the level of detail of a world object from its
// projected radius and calls that level's draw hook (render/mdl.h), which
// calls rend_DrawModel for its groups with the matrices of its pose.
//
// Per view: rend_BeginFrame, rend_ClearAnimCounters; list mode only while
// the near objects of the software pass are drawn; rend_FlushLists once
// after the terrain; rend_DrawTranslucent after the gun and at the end.
//
// Drawing reads the world and never writes it. Main thread only.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rast.h"

struct DCB;

// One record of a pose: a group's matrix (model to camera space when drawn,
// model to world space from a pose hook), three spare words and a word that
// is 1 for a group to leave out.
struct ModelPose {
  Matrix34 m;
  int32_t spare[3];
  int32_t hidden;
};

constexpr int REND_MAX_POLYS = 3000;       // PolyRecords per frame
constexpr int REND_MAX_FACES = 4000;       // working faces of one clipped group
constexpr int REND_MAX_VERTICES = 8192;    // transformed vertices of one group, with clipping's
constexpr int REND_ANIM_COUNTERS = 12;

// Light of rend_BeginFrame as the view renderer passes it.
constexpr int32_t REND_LIGHT_X = -46340, REND_LIGHT_Y = 0, REND_LIGHT_Z = 46340;
constexpr int32_t REND_AMBIENT = 0x8ccc;
constexpr int32_t REND_DIFFUSE = 0x8000;

// Selects the reduced-precision vertex transform (matrix terms >> 8, sums
// >> 6) instead of the plain one.
void rend_SetMmx(int on);
int rend_Mmx();

// The view the renderer projects into and takes its camera from; null (the
// start) is the main view.
void rend_SetView(const ViewRecord* view);
const ViewRecord* rend_View();

// Starts a frame: the world-space light (16.16 components) is rotated into
// camera space by the view's camera matrix; ambient and diffuse are
// 16.16 factors. Clears the polygon store, the three lists, the colour
// override, the additive switch and the counters. scale2, value3 and value4
// are kept and not used.
void rend_BeginFrame(const Point3* light, int32_t ambient, int32_t diffuse, int32_t scale2,
                     int32_t value3, int32_t value4);
// Zeroes the twelve animation counters.
void rend_ClearAnimCounters();

void rend_SetListMode(int on);
void rend_SetCountOnly(int on);
void rend_SetColourOverride(uint32_t argb);  // 0 = none
void rend_SetAdditive(int on);

// Animation counter k (0..11): a material with animation index k shows the
// frame it names. Values outside the material's frames show frame 0.
void rend_SetAnimCounter(int k, int32_t value);
int32_t rend_AnimCounter(int k);

// Picks the level of detail of a world object (its husk when wrecked, the
// body model of a player soldier) by its projected radius (16.16 pixels) and
// calls the level's draw hook. The sub-model drawn, or null.
SubModelHeader* rend_SelectLod(DCB* object, int32_t radius, uint32_t clipFlags);

// Draws group `group` of the sub-model with poses[matrixIndex].m (model to
// camera space); a group with flag bit 0 set takes for each vertex the pose
// of that vertex's group index instead. poseCount bounds every pose index
// (a vertex naming a pose outside it is not drawn). Clip flags are those of
// view_ProjectPoint; 0, or any value with bit 0x40, means no clipping.
void rend_DrawModel(const SubModelHeader* sub, int group, const ModelPose* poses, int poseCount,
                    uint32_t clipFlags, int matrixIndex);

// Draws the direct list, feeds the scan list to the scan converter and runs it.
void rend_FlushLists();
// Sorts the translucent list farthest first, draws it and empties it; the
// number of polygons drawn.
int rend_DrawTranslucent();

// Face clipping against one plane (a, b, c Q22, d 16.16) over the working
// faces and vertices of the group being drawn (exposed for tests).
struct RendVertex {
  int32_t x, y, z;     // camera space, 16.16 (x is depth)
  int32_t u, v;        // 16.16, for vertices made by clipping
  int32_t sx, sy;      // screen, 16.16
  int32_t made;        // 1 for a vertex made by clipping
};
// The working copy: faces index the working vertices (the group's own,
// then those made by clipping); a face with vertex[0] == -1 is removed.
struct RendWork {
  RendVertex* vertices; int32_t vertexCount, vertexCapacity;
  ModelFace* faces;     int32_t faceCount, faceCapacity;
  int32_t dropped;      // faces lost because a buffer was full
};
void rend_ClipFaces(RendWork* work, const int32_t plane[4]);
// The crossing point between vertices a and b with distances da and db; u and
// v between ua, va and ub, vb.
void rend_ClipVertex(const RendVertex* a, const RendVertex* b, int32_t da, int32_t db, int32_t ua,
                     int32_t va, int32_t ub, int32_t vb, RendVertex* out);

// The light value (0..0xFFFF) of a normal (int16 components, 0x4000 = 1)
// against the current group's light; back = 1 for the back of a
// double-sided face.
int32_t rend_Light(const ModelMaterial* material, const ModelNormal* normal, int back);

struct RendCounts {
  int32_t faces;        // faces considered
  int32_t polys;        // records filled this frame
  int32_t drawn;        // handed to the rasteriser at once
  int32_t translucent, direct, scan;  // list lengths
  int32_t dropped;      // faces not drawn for a full store or buffer
};
RendCounts rend_Counts();
// The records of the frame (tests).
const PolyRecord* rend_Polys();

// Test hook: called at the start of every rend_DrawModel with its arguments.
using RendDrawTestFn = void (*)(const SubModelHeader* sub, int group, const ModelPose* poses,
                                int poseCount, uint32_t clipFlags, int matrixIndex);
void rend_SetDrawTestHook(RendDrawTestFn fn);

// The camera orientation the billboard hooks turn to (the view's).
uint32_t rend_CameraYaw();
uint32_t rend_CameraPitch();

struct ModelEntry;
// A model drawn as a sprite facing the camera at a world point, scaled (16.16),
// at the level its projected size picks; nothing outside the view or when it
// projects too small.
void rend_DrawSprite(ViewRecord* view, ModelEntry* model, int32_t x, int32_t y, int32_t z, int32_t scale);
