// The model side of line of sight: the object pass over the decorations and
// the items, reading their models' faces for the world's object test.
//
// Faces come from level 0 of the object's model (its husk once it is
// wrecked and has one). Each face's plane, box and inside-test projection
// are computed from its three vertices, so a face always lies in its own
// plane whatever the file's normals say; a face with no area is passed over.
// The front is the side the renderer draws (vertex order 0, 1, 2
// anticlockwise seen from outside).
//
// Poses for sight: the model's class (of level 0) decides which groups show,
// from the object's state words, integers only. Effect-like classes and
// unknown codes have no pose (nothing to see); buildings hide the groups
// whose bit is set in brokenParts; helicopters, lamps, fish, penguins, palms
// and tires hide the groups their class hides. Every shown group stands at
// the object's position and orientation.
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
