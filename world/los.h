// Line of sight: whether one object sees another, by a segment test against
// the terrain and then against the models of the decorations and the items.
// Results: 1 a clear view; 2 or more a view through see-through faces or
// across the water surface; 0 or less blocked (minus the hit distance).
//
// The terrain test and the object test (los_TestObjects) live here. The
// object test reads the models through LosGeometry, a small set of functions
// that the model side provides (render/ sits above world/, so world never
// reads a model itself). The model side installs the object pass over the
// two tables with los_SetObjectTest; until then no object is in the way.
#pragma once
#include <cstdint>

#include "core/math.h"

struct DCB;

constexpr int32_t LOS_MAX_RANGE = 800 << 16;  // 800.0

// Material flags that matter to sight.
constexpr uint32_t LOS_MAT_TWO_SIDED = 0x2;
constexpr uint32_t LOS_MAT_IGNORED = 0x800;
constexpr uint32_t LOS_MAT_SEE_THROUGH = 0x868C;

// The segment of one test.
struct LosSegment {
  Point3 start, end;
  Point3 direction;     // unit vector, 16.16
  int32_t length;       // 16.16
  Point3 boxMin, boxMax;
  const DCB* exclude[2];  // the viewer and the target
  // Result.
  int32_t hit;          // 1 when an opaque face blocked the view
  uint32_t material;
  int32_t distance;     // 16.16 along the segment (the length when nothing was hit)
  int32_t slot;         // slot index of the blocking object in its table, -1 for none
  int32_t part;         // the struck part (group of the model), -1 for none; may be 32 or
                        // more, so check it before it indexes brokenParts
  const DCB* object;    // the blocking object, null for none
};

enum : int { LOS_DECORATIONS = 0, LOS_ITEMS = 1 };

// One face of a model part as the object test sees it, in part space.
// Plane value of a 16.16 point p: ((4 n . p) >> 16) + 256 d, positive on the
// front side.
struct LosFace {
  Point3 v[3];          // 16.16
  int16_t normal[3];    // unit normal, 0x4000 = 1.0, towards the front
  int32_t distance;     // 1/256 unit
  Point3 boxMin, boxMax;
  int projection;       // for los_InPolygon: 0 (x, y), 1 (x, z), 2 (y, z)
  uint32_t material;    // material flags
};

// How the object test reaches the models. Integers only, and nothing that
// depends on a camera or a drawn frame: the answers feed the world.
struct LosGeometry {
  // 1 with the model's half-size (16.16) and part count when the object has
  // a model to test, else 0. For the decorations it answers from the
  // object's model, husk and wrecked flag alone (world/objgrid.h).
  int (*model)(const DCB* object, int32_t* halfSize, int32_t* partCount);
  // 1 with the part's part-to-world matrix in the object's current pose,
  // 0 when the pose hides the part.
  int (*part)(const DCB* object, int32_t part, Matrix34* toWorld);
  int32_t (*faceCount)(const DCB* object, int32_t part);
  // 1 with the face, 0 for a face that takes no part (removed, degenerate).
  int (*face)(const DCB* object, int32_t part, int32_t index, LosFace* out);
};

// The object test over count objects from first: 0 when blocked (the hit
// recorded in the segment), else 1 + the number of see-through faces
// crossed. Free slots, the two excluded objects and objects out of the world
// are passed over. An object counts only where it is: a crossing outside its
// extent (its half-size and a sixteenth about its position, in each axis)
// is passed over. The nearest opaque face wins, of equal ones the first in
// slot, part and face order; a segment that arrives already blocked only
// takes hits nearer than the one it holds, and stays blocked.
int32_t los_TestObjects(const DCB* first, int32_t count, LosSegment* segment, const LosGeometry* geometry);

// The same answer as los_TestObjects over the whole decoration table, from
// the decorations near the segment (world/objgrid.h), gathered in pieces of
// 8.0 from its start and tested nearest first: once blocked, the objects
// whose extent begins past the hit are not posed, and the pieces past it
// are not gathered.
int32_t los_TestDecorations(LosSegment* segment, const LosGeometry* geometry);

// The plane value of a point (see LosFace), kept within 32 bits.
int32_t los_PlaneValue(const LosFace* face, const Point3* p);

// The object pass over one table (LOS_DECORATIONS or LOS_ITEMS): 0 when
// blocked (the hit recorded in the segment), else 1 + the number of
// see-through faces crossed. NULL restores the default (nothing in the way).
using LosObjectTestFn = int32_t (*)(int table, LosSegment* segment);
void los_SetObjectTest(LosObjectTestFn fn);

// Visibility from a point of the viewer to a point of the target, with the
// fog limit and the surface-height terrain test.
int32_t los_Between(const DCB* viewer, const Point3* from, const DCB* target, const Point3* to);
// The same without the fog limit, with the ground-height terrain test.
int32_t los_BetweenPoints(const DCB* viewer, const Point3* from, const DCB* target, const Point3* to);

// Builds the segment from a to b: length (1/32 metre resolution), direction,
// box. 0 when the points coincide, -1 when they are 800.0 or more apart
// (the segment then holds only the ends), else 1.
int los_BuildSegment(const Point3* a, const Point3* b, LosSegment* segment);

// The inside test of a crossing point: projection 0 takes (x, y), 1 (x, z),
// 2 (y, z); even-odd crossings of the triangle's three edges.
int los_InPolygon(const Point3* point, const Point3* v0, const Point3* v1, const Point3* v2, int projection);

// Whether a face is crossed from plane value u at the start to v at the end
// (u > 0 >= v; either way for a two-sided face), and where: *t is the
// fraction along the segment with 1.0 = 0x40000000. A sum |u| + |v| that does
// not fit a signed 32-bit value is logged ("Check Divide Error: %i / %i") and gives 0x40000000.
int los_CrossFraction(int32_t u, int32_t v, int twoSided, int32_t* t);
