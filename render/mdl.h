// Model classes: every level of a model names a class by a four-letter code.
// The class's draw hook computes one matrix per part from the object's
// position, angles and state words and draws the groups through
// rend_DrawModel; its pose hook places the groups in the world for sight,
// hits and collision (integers only, no camera, frame or flicker state).
//
// Pivot k of a sub-model is its 12-byte record k (three int32, 16.16, model
// space). A part rotation about pivot k is mat_FromOrientationPivot with the
// position set to minus the pivot; the base matrix B of an object is its
// position and angles times the view's camera matrix, a part's matrix B × R.
//
// Drawing writes nothing into the world. Main thread only.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "render/modelbin.h"
#include "render/rend.h"

struct DCB;

constexpr int MDL_CLASS_COUNT = 24;
// Entries of the pose array every pose hook shares (valid until the next call).
constexpr int MDL_MAX_POSES = 64;
constexpr int MDL_ORGANIC_BONES = 15;
constexpr int MDL_HAND_BONE = 7;
// The animation slot whose first frame an airborne soldier holds
// ("Jumping_1HW").
constexpr int32_t MDL_AIRBORNE_SLOT = 130;
// Item ids of the carried flags.
constexpr int32_t MDL_FLAG_TEAM1 = 4035, MDL_FLAG_TEAM2 = 4036, MDL_FLAG_ANY = 4128;

struct ModelClassEntry {
  char name[8];          // four letters, NUL-padded
  uint32_t code;         // the letters as a big-endian number
  ModelDrawHook draw;
  ModelPoseHook pose;
  int32_t minGroups;     // the groups and pivots the hooks name
  int32_t minPivots;
};

const ModelClassEntry* mdl_Classes();  // MDL_CLASS_COUNT rows
// The class code of four letters.
constexpr uint32_t mdl_Code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}
// Linear search by code; an unknown code gives the null class's hook.
ModelDrawHook mdl_FindDrawHook(uint32_t code);
ModelPoseHook mdl_FindPoseHook(uint32_t code);
// Fills each level's draw hook and the model's pose hook (from level 0),
// binding the null class for a level short of its class's groups or pivots.
void mdl_BindHooks(ModelEntry* model);

// Start-up: the held-weapon and carried-flag matrices.
void mdl_InitWeaponMatrix();
void mdl_InitFlagMatrix();
const Matrix34* mdl_WeaponMatrix();
const Matrix34* mdl_FlagMatrix();

// The tick the animated classes count by: the game's tick count, or the
// value given here (scenes; -1 returns to the game's).
void mdl_SetTickCount(int32_t ticks);

// Bone poses of a soldier relative to the object (pitch 0), for the first
// `count` groups (at most MDL_ORGANIC_BONES); the number filled.
int mdl_OrganicBones(const SubModelHeader* sub, const DCB* object, Matrix34* bones, int count);
// mat_FromOrientation's matrix built without its products by the identity
// and by the translation (the same terms; the bones of every soldier take it).
void mdl_BoneMatrix(Matrix34* out, const PosAngles* p);
// A sub-model's pivot k (0 outside its records).
Point3 mdl_Pivot(const SubModelHeader* sub, int k);

// The pose of a model's level 0 for the object (through its bound pose
// hook), or null; count receives the entries (the groups).
const ModelPose* mdl_PoseOf(const DCB* object, uint32_t yaw, int* count);

// Part `part` of the object's level 0 in its pose: 1 and the matrix that
// takes the store's model-space positions of that part (render/modelbin.h:
// plus the group's pivot when the sub-model keeps model space) to the world;
// 0 when hidden, outside the pose, or without a pose. yaw turns the parts
// that face a direction (trees, faces): the simulation's, never the camera's.
int mdl_PartToWorld(const DCB* object, int32_t part, uint32_t yaw, Matrix34* out);

// Draw hooks.
void obj_Nothing(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawBrdm(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawBird(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawBuilding(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawBuilding2(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawBomb(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawEfct(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawEffect3D(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawFace(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawFish(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawGeneric(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawHelo(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawHind(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawKa29(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawLamp(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawOrganic(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawPalm(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawPenguin(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawPung(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawPwp(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawShark(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawTank(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawTire(SubModelHeader* sub, uint32_t clip, DCB* object, int level);
void mdl_DrawTree(SubModelHeader* sub, uint32_t clip, DCB* object, int level);

// Pose hooks: one record per group in model-to-world form, hidden = 1 for a
// group left out; null for no pose.
const ModelPose* sys_ReturnZero(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseRigid(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseBuilding(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseFace(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseFish(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseHelo(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseLamp(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseOrganic(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PosePalm(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PosePenguin(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_TirePartHook(SubModelHeader* sub, DCB* object, uint32_t yaw);
const ModelPose* mdl_PoseTree(SubModelHeader* sub, DCB* object, uint32_t yaw);
