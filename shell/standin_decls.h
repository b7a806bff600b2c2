// Declarations of what the start-up calls in modules that are being written
// now on their own branches (the model store and
// renderer). Each block takes the module's real header as
// soon as it is in the tree; until then it declares the few functions the
// start-up needs, and <folder>/standin_startup.cpp serves them with weak
// stand-ins. Temporary: replaced by the real includes once the modules land.
#pragma once
#include <cstdint>

struct StringTable;

// Command pipeline: the command table's start-up ordering.
#include "world/cmd.h"

// Model store, model class hooks, model renderer.
#include "render/modelbin.h"
#include "render/mdl.h"
#include "render/rend.h"

// Sound definitions: start-up reads the ambient definitions ("loop.def").
#include "audio/sdef.h"
