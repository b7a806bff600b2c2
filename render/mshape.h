// The model side of collision: the shapes the movement tests persons
// against, from the model store, installed as the world's movement hooks.
//
// A model's shape is its broad box (the half-size about the object's
// position on all three axes) and its parts, the groups of level 0 (of the
// husk once the object is wrecked and has one). The reach and half-size are
// the ones modelbin_PrepareCollision copied at mission preparation; a model
// not prepared has no shape. A part stands in the object's pose: the model
// class's pose hook decides which groups show and where they stand (the
// poses of line of sight, facing parts turned to the object's heading). Model files hold no
// collision hulls, so a part's box (its vertices' box in model space) is its
// solid.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/move.h"

// MoveHooks::modelShape: 1 and the shape of a prepared model with parts.
int mshape_Shape(const ModelEntry* model, MoveShape* out);
// MoveHooks::modelPart: 1 and part p in the object's pose; 0 when hidden,
// empty (no vertices) or outside the model.
int mshape_Part(const DCB* object, int32_t part, MovePart* out);
