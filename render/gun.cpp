// The first-person gun drawn through the model renderer.
#include "render/gun.h"

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rend.h"
#include "render/view.h"
#include "world/item.h"

// Places one sub-model of an item's model from a world position and angles, carries it into camera
// space and submits each group with that single pose; a missing item, model, view or sub-model
// draws nothing.
void gun_Draw(int32_t itemIndex, int32_t subModel, int32_t frame, int32_t x, int32_t y, int32_t z, uint32_t yaw,
              uint32_t pitch, uint32_t roll) {
  const ItemDef* def = item_Get(itemIndex);
  const ModelEntry* model = def ? def->model : nullptr;
  const ViewRecord* view = rend_View();
  if (!model || !view || subModel < 0 || subModel >= MODELBIN_MAX_LODS || subModel >= model->lodCount) return;
  const SubModelHeader* sub = model->subModels[subModel];
  if (!sub) return;
  const PosAngles pa{x, y, z, yaw, pitch, roll};
  ModelPose pose{};
  mat_FromOrientation(&pose.m, &pa);
  mat_Multiply(&view->camera, &pose.m, &pose.m);
  // The gun sits at the eye: every plane clips it.
  const uint32_t clip = VIEW_CLIP_NEAR | VIEW_CLIP_LEFT | VIEW_CLIP_RIGHT | VIEW_CLIP_TOP | VIEW_CLIP_BOTTOM;
  rend_SetAnimCounter(1, frame);
  for (int g = 0; g < sub->groupCount; ++g) rend_DrawModel(sub, g, &pose, 1, clip, 0);
  // The counter is renderer state that outlives this call, so it goes back to 0 before another
  // model is drawn.
  rend_SetAnimCounter(1, 0);
}
