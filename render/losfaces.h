// The model side of line of sight: the object pass over the decorations and
// the items, reading their models' faces for the world's object test.
//
// Faces come from level 0 of the object's model (its husk once it is
// wrecked and has one); a face's vertex and normal indices count within its
// group's own lists. The plane's normal is the face's stored normal (its
// index into the group's normals, the one the renderer lights it with), so
// the front is the side that normal points to, whatever the vertex winding
// says. What the file has no place for is derived from the vertices: the
// plane's distance (through the first vertex), the box, and the inside-test
// projection (from the winding's cross product). A face with no area is
// passed over.
//
// Poses for sight: the pose hook of the model's class (render/mdl.h) decides
// which groups show and where they stand, from the object's state words,
// integers only; parts that face a direction turn to the segment's.
// Effect-like classes, unknown codes and models short of their class's
// groups or pivots have no pose (nothing to see).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/los.h"

// Installs losfaces_ObjectTest as the line-of-sight object pass (start-up).
void losfaces_Install();
// The object pass over LOS_DECORATIONS or LOS_ITEMS.
int32_t losfaces_ObjectTest(int table, LosSegment* segment);
// The geometry the pass hands to los_TestObjects.
const LosGeometry* losfaces_Geometry();
// 1 when group p of level 0 of the object's model (its husk once wrecked)
// shows in the object's pose; 0 for a hidden part, a part outside the model,
// or a model whose class has no pose. Collision uses the same poses.
int losfaces_PartShown(const DCB* object, int32_t part);
