// The model side of collision: shapes and posed parts from the model store.
#include "render/mshape.h"

#include "render/losfaces.h"
#include "render/mdl.h"
#include "render/modelbin.h"
#include "world/dcb.h"

namespace {

// A non-null result has at least one group and a group array, so callers need test only the
// pointer.
const SubModelHeader* levelZero(const ModelEntry* model) {
  if (!model || model->lodCount < 1) return nullptr;
  const SubModelHeader* s = model->subModels[0];
  return s && s->groupCount > 0 && s->groups ? s : nullptr;
}

const ModelEntry* collidingModel(const DCB* object) {
  // A wrecked object with no husk keeps its ordinary model.
  if ((object->flags & DCB_F_WRECKED) && object->husk) return object->husk;
  return object->model;
}

}  // namespace

int mshape_Shape(const ModelEntry* model, MoveShape* out) {
  const SubModelHeader* s = levelZero(model);
  // The test of s comes first because it also rules out a null model before halfSize is read.
  if (!s || !out || model->halfSize <= 0) return 0;
  out->reach = model->reach;
  out->halfSize = model->halfSize;
  out->hullCount = 0;
  out->hulls = nullptr;
  out->partCount = s->groupCount;
  return 1;
}

// Once wrecked, p indexes the husk's groups, so a partCount taken from the intact model may not
// match.
int mshape_Part(const DCB* object, int32_t p, MovePart* out) {
  if (!object || !out) return 0;
  const SubModelHeader* s = levelZero(collidingModel(object));
  // The range test must precede groups[p]: with 4 groups, p may be 0 to 3.
  if (!s || p < 0 || p >= s->groupCount || s->groups[p].vertexCount < 1) return 0;
  // The class's pose (turned parts where they stand, hidden parts left out).
  if (!mdl_PartToWorld(object, p, object->heading, &out->toWorld)) return 0;
  const ModelGroup& g = s->groups[p];
  // The box stays unposed; only toWorld holds the pose, so use them together.
  out->boxMin = {g.boxMin[0], g.boxMin[1], g.boxMin[2]};
  out->boxMax = {g.boxMax[0], g.boxMax[1], g.boxMax[2]};
  out->hullCount = 0;
  out->hulls = nullptr;
  return 1;
}
