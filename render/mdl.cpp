// Model class table, draw hooks and pose hooks.
#include "render/mdl.h"

#include <cstring>

#include "core/bytes.h"
#include "core/session.h"
#include "render/cam.h"
#include "render/view.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/fire.h"
#include "world/game.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/panim.h"

namespace {

// Picks a draw hook and a pose hook for a model from its class code, and holds the hooks
// themselves. Both kinds place a part by multiplying the object's matrix with a turn about a
// pivot; ToCamera takes this into camera space for drawing, while pose hooks stay in world space
// for sight, collision and combat. Pose hooks answer through one shared array, so a result lasts
// only until the next pose call. mdl_BindHooks resolves the codes ahead of use, and the weapon and
// flag matrices must be set up before a soldier is drawn.
constexpr int32_t kFastRotor = 0xC000000;

// Draw overwrites entry 0 on each call, so a caller that fills the whole array must finish with it
// before drawing anything through Draw.
ModelPose g_draw[MDL_MAX_POSES];  // matrices handed to the renderer
ModelPose g_pose[MDL_MAX_POSES];  // the shared pose array of the pose hooks
Matrix34 g_weapon, g_flag;
int32_t g_ticks = -1;  // -1: the game's tick count

int32_t Ticks() { return g_ticks >= 0 ? g_ticks : g_game.tick; }
int32_t g_flicker;
uint32_t g_shake = 0x2545F491u;  // the renderer's own generator (never the world's)

// Returns the upper 16 bits, 0 to 65535, because the low bits of a generator of this kind repeat
// after short cycles.
uint32_t ShakeRand() {
  g_shake = g_shake * 1664525u + 1013904223u;
  return g_shake >> 16;
}

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
// Negates in unsigned arithmetic, so the most negative angle wraps onto itself where a signed
// negation would overflow.
uint32_t Neg(int32_t v) { return 0u - static_cast<uint32_t>(v); }
// v times 2^n without signed overflow (angles wrap).
uint32_t Shl(int32_t v, int n) { return static_cast<uint32_t>(v) << n; }

int GroupCount(const SubModelHeader* sub) { return sub ? sub->groupCount : 0; }

// The angles come separately from the object because some callers replace them: soldiers pass a
// pitch of 0, and the penguin adds a sway to its heading.
void ObjectMatrix(const DCB* o, uint32_t heading, uint32_t pitch, uint32_t roll, Matrix34* out) {
  const PosAngles pa{o->x, o->y, o->z, heading, pitch, roll};
  mat_FromOrientation(out, &pa);
}

// Multiplies in place, so it relies on mat_Multiply taking its output as an input too. A current
// view must exist, since the result of rend_View is used without a test.
void ToCamera(Matrix34* m) { mat_Multiply(&rend_View()->camera, m, m); }

void Base(const DCB* o, Matrix34* out) {
  ObjectMatrix(o, o->heading, o->pitch, o->roll, out);
  ToCamera(out);
}

// R(pivot point p; aZ, aY, aX): rotation about p in model space.
void RotAbout(const Point3& p, uint32_t aZ, uint32_t aY, uint32_t aX, Matrix34* out) {
  // The pivot goes in negated, the same sign that Moved uses.
  const PosAngles pa{-p.x, -p.y, -p.z, aZ, aY, aX};
  mat_FromOrientationPivot(out, &pa);
}

void Part(const Matrix34& b, const SubModelHeader* sub, int pivot, uint32_t aZ, uint32_t aY, uint32_t aX,
          Matrix34* out) {
  Matrix34 r;
  RotAbout(mdl_Pivot(sub, pivot), aZ, aY, aX, &r);
  // The turn stands on the right, so it acts on model-space points first and the object's
  // placement follows. The result is in whichever space b leads to: camera for draw hooks, world
  // for pose hooks.
  mat_Multiply(&b, &r, out);
}

void Moved(const Matrix34& b, const Point3& p, Matrix34* out) {
  Matrix34 t;
  // The shift happens before b, so model point p lands on the object's origin: with p = (0, 0, 5),
  // vertex (0, 0, 7) is placed as (0, 0, 2).
  mat_Translation(&t, -p.x, -p.y, -p.z);
  mat_Multiply(&b, &t, out);
}

void Draw(SubModelHeader* sub, int group, const Matrix34& m, uint32_t clip) {
  // A null sub-model counts as having no groups and stops here too, so hooks may name a group that
  // a model lacks.
  if (group < 0 || group >= GroupCount(sub)) return;
  g_draw[0].m = m;
  g_draw[0].hidden = 0;
  rend_DrawModel(sub, group, g_draw, 1, clip, 0);
}

void DrawAll(SubModelHeader* sub, const Matrix34& m, uint32_t clip) {
  for (int g = 0; g < GroupCount(sub); ++g) Draw(sub, g, m, clip);
}

// A triangle wave for phases from 0 up to 0x2000000: 0 gives -0x800000, 0x800000 gives 0,
// 0x1000000 gives the peak 0x800000, and 0x1800000 is back at 0. Callers mask the phase into this
// range first.
int32_t Tri(int32_t x) { return x < 0x1000000 ? x - 0x800000 : 0x1800000 - x; }
// The same wave without the negative half: it climbs from 0 to 0x1000000 and falls again, so
// 0x1800000 gives 0x800000.
int32_t Fold(int32_t x) { return x < 0x1000000 ? x : 0x2000000 - x; }

int32_t PositiveMod(int64_t a, int32_t n) {
  if (n <= 0) return 0;
  int64_t r = a % n;
  // The remainder takes the sign of a, so -1 with n = 4 leaves -1 and becomes frame 3.
  if (r < 0) r += n;
  return static_cast<int32_t>(r);
}

int32_t Frames(const SubModelHeader* sub) {
  const int32_t f = modelbin_SubFrames(sub);
  return f >= 1 ? f : 1;
}
int32_t Period(const SubModelHeader* sub) {
  const int32_t p = modelbin_SubPeriod(sub);
  // At least 1, because callers divide tick counts and countdowns by it.
  return p >= 1 ? p : 1;
}

// ---------------------------------------------------------------- poses

int PoseCount(const SubModelHeader* sub) {
  const int n = GroupCount(sub);
  // Groups past the array's end get no pose, so mdl_PartToWorld answers 0 for them.
  return n < MDL_MAX_POSES ? n : MDL_MAX_POSES;
}

// Every group at the object's orientation, shown.
const ModelPose* RestPose(const SubModelHeader* sub, const DCB* o, uint32_t heading) {
  Matrix34 m;
  ObjectMatrix(o, heading, o->pitch, o->roll, &m);
  for (int g = 0; g < PoseCount(sub); ++g) {
    // Clearing the entry also drops the hidden mark that the previous object's pose may have left.
    // With no groups nothing is written, so hooks that read entry 0 afterwards depend on the
    // class's minimum group count.
    g_pose[g] = ModelPose{};
    g_pose[g].m = m;
  }
  return g_pose;
}

void Hide(const SubModelHeader* sub, int g) {
  if (g >= 0 && g < PoseCount(sub)) g_pose[g].hidden = 1;
}

bool PalmShows(int32_t state, int g) {
  // The drawing and the pose both ask here, so a palm's visible parts and the parts that sight can
  // meet stay the same. A state not listed shows no part at all.
  switch (state) {
    case 0: return g == 0 || g == 1 || g == 2;
    case 1: return g == 0 || g == 3;
    case 2: return g == 0 || g == 1 || g == 5;
    case 16: return g == 1 || g == 2 || g == 4;
    case 32: return g == 1 || g == 4;
    case 17: return g == 2;
    default: return false;
  }
}

// The matrix of a palm's part in its state, from the object's matrix b.
void PalmMatrix(const SubModelHeader* sub, int32_t state, const Matrix34& b, Matrix34* out) {
  // States 16 and 32 put pivot 0 at the object's position and state 17 puts pivot 1 there; the
  // other states keep the model's own origin.
  if (state == 16 || state == 32) {
    Moved(b, mdl_Pivot(sub, 0), out);
  } else if (state == 17) {
    Moved(b, mdl_Pivot(sub, 1), out);
  } else {
    *out = b;
  }
}

// The frame an organic pose reads, or null.
const uint8_t* OrganicFrame(const DCB* o) {
  const AnimPlayer* a = o->anim;
  if (!a || !a->skeleton) return nullptr;
  // A living soldier in the air holds frame 0 of a fixed sequence. When that sequence yields no
  // frame, the player's current one is used instead.
  if ((o->flags & DCB_F_AIRBORNE) && !(o->flags & DCB_F_DYING) && o->def && o->def->animTable) {
    const int32_t seq = o->def->animTable->slots[MDL_AIRBORNE_SLOT].sequence;
    const uint8_t* f = ksa_Frame(a->skeleton, seq, 0);
    if (f) return f;
  }
  return ksa_PlayerFrame(a);
}

// ---------------------------------------------------------------- table

const ModelClassEntry kClasses[MDL_CLASS_COUNT] = {
    {"null", mdl_Code("null"), obj_Nothing, sys_ReturnZero, 0, 0},
    {"brdm", mdl_Code("brdm"), mdl_DrawBrdm, mdl_PoseRigid, 6, 5},
    {"bird", mdl_Code("bird"), mdl_DrawBird, mdl_PoseRigid, 3, 2},
    {"bldg", mdl_Code("bldg"), mdl_DrawBuilding, mdl_PoseBuilding, 1, 0},
    {"bld2", mdl_Code("bld2"), mdl_DrawBuilding2, mdl_PoseBuilding, 1, 0},
    {"bmb0", mdl_Code("bmb0"), mdl_DrawBomb, mdl_PoseRigid, 1, 0},
    {"efct", mdl_Code("efct"), mdl_DrawEfct, sys_ReturnZero, 1, 0},
    {"ef3d", mdl_Code("ef3d"), mdl_DrawEffect3D, sys_ReturnZero, 1, 0},
    {"face", mdl_Code("face"), mdl_DrawFace, mdl_PoseFace, 1, 0},
    {"fish", mdl_Code("fish"), mdl_DrawFish, mdl_PoseFish, 6, 5},
    {"gnrc", mdl_Code("gnrc"), mdl_DrawGeneric, mdl_PoseRigid, 1, 0},
    {"helo", mdl_Code("helo"), mdl_DrawHelo, mdl_PoseHelo, 5, 3},
    {"hind", mdl_Code("hind"), mdl_DrawHind, mdl_PoseHelo, 5, 3},
    {"ka29", mdl_Code("ka29"), mdl_DrawKa29, mdl_PoseHelo, 5, 1},
    {"lamp", mdl_Code("lamp"), mdl_DrawLamp, mdl_PoseLamp, 2, 1},
    {"org0", mdl_Code("org0"), mdl_DrawOrganic, mdl_PoseOrganic, MDL_ORGANIC_BONES, 0},
    {"palm", mdl_Code("palm"), mdl_DrawPalm, mdl_PosePalm, 6, 2},
    {"peng", mdl_Code("peng"), mdl_DrawPenguin, mdl_PosePenguin, 6, 5},
    {"pung", mdl_Code("pung"), mdl_DrawPung, mdl_PoseRigid, 1, 0},
    {"pwp0", mdl_Code("pwp0"), mdl_DrawPwp, sys_ReturnZero, 1, 0},
    {"shrk", mdl_Code("shrk"), mdl_DrawShark, sys_ReturnZero, 1, 0},
    {"tank", mdl_Code("tank"), mdl_DrawTank, mdl_PoseRigid, 3, 1},
    {"tire", mdl_Code("tire"), mdl_DrawTire, mdl_TirePartHook, 4, 3},
    {"tree", mdl_Code("tree"), mdl_DrawTree, mdl_PoseTree, 1, 0},
};

const ModelClassEntry* FindClass(uint32_t code) {
  for (const ModelClassEntry& c : kClasses)
    if (c.code == code) return &c;
  return nullptr;
}

// Whether a sub-model has what its class's hooks name.
bool Fits(const ModelClassEntry* c, const SubModelHeader* sub) {
  if (!c || !sub) return false;
  // The hooks count on these minimums. With too few pivots mdl_Pivot would answer the origin and
  // parts would turn about the wrong point.
  if (sub->groupCount < c->minGroups || sub->rec12Count < c->minPivots) return false;
  // Each leaf group past the trunk turns about its own pivot.
  if (c->draw == mdl_DrawTree && sub->rec12Count < sub->groupCount - 1) return false;
  return true;
}

}  // namespace

const ModelClassEntry* mdl_Classes() { return kClasses; }

ModelDrawHook mdl_FindDrawHook(uint32_t code) {
  const ModelClassEntry* c = FindClass(code);
  // An unknown code gets the hook that does nothing instead of null, so the result can be called
  // without a test.
  return c ? c->draw : obj_Nothing;
}
ModelPoseHook mdl_FindPoseHook(uint32_t code) {
  const ModelClassEntry* c = FindClass(code);
  return c ? c->pose : sys_ReturnZero;
}

void mdl_BindHooks(ModelEntry* model) {
  if (!model) return;
  // Runs over all the slots, not just the used ones, so the slots past lodCount hold a callable
  // hook as well.
  for (int i = 0; i < MODELBIN_MAX_LODS; ++i) {
    const ModelClassEntry* c = FindClass(model->classCodes[i]);
    // Levels are judged one by one: a coarse level with too few groups loses its own drawing while
    // the others keep theirs. The level test must come first, as it keeps Fits from reading an
    // unused slot.
    const bool ok = i < model->lodCount && Fits(c, model->subModels[i]);
    model->drawHooks[i] = ok ? c->draw : obj_Nothing;
    // Poses come from level 0 alone, so what can be seen or hit does not change with the level
    // being drawn.
    if (i == 0) model->poseHook = ok ? c->pose : sys_ReturnZero;
  }
}

void mdl_InitWeaponMatrix() {
  const PosAngles pa{0, 0, 0, 0xeaab0000u, 0xd1c80000u, 0xeaab0000u};
  // The position is zero, so this is a pure turn, applied between the hand bone and the weapon
  // model. Until it has run, g_weapon is all zeros and would flatten the weapon to a point.
  mat_FromOrientation(&g_weapon, &pa);
}
void mdl_InitFlagMatrix() {
  const PosAngles pa{0, 0, 0, 0x80000000u, 0xee390000u, 0xf5560000u};
  mat_FromOrientation(&g_flag, &pa);
}
const Matrix34* mdl_WeaponMatrix() { return &g_weapon; }
const Matrix34* mdl_FlagMatrix() { return &g_flag; }
// A value of 0 or more freezes model animation at that tick; a negative one returns to the game's
// own count.
void mdl_SetTickCount(int32_t ticks) { g_ticks = ticks; }

Point3 mdl_Pivot(const SubModelHeader* sub, int k) {
  // A pivot that is not there reads as the model's origin, so a part that names it still gets a
  // usable matrix.
  if (!sub || !sub->rec12 || k < 0 || k >= sub->rec12Count) return Point3{0, 0, 0};
  const uint8_t* r = sub->rec12[k].raw;
  return Point3{rd_s32le(r), rd_s32le(r + 4), rd_s32le(r + 8)};
}

const ModelPose* mdl_PoseOf(const DCB* object, uint32_t yaw, int* count) {
  // Cleared before any early return, so a null pose always comes with a count of 0.
  if (count) *count = 0;
  if (!object) return nullptr;
  ModelEntry* m = object->model;
  if ((object->flags & DCB_F_WRECKED) && object->husk) m = object->husk;
  if (!m || m->lodCount < 1 || !m->subModels[0]) return nullptr;
  ModelPoseHook hook = m->poseHook;
  if (!hook) {
    // Not bound through the loader: the class of level 0, when it fits.
    const ModelClassEntry* c = FindClass(m->classCodes[0]);
    hook = Fits(c, m->subModels[0]) ? c->pose : sys_ReturnZero;
  }
  // The cast only serves the hook's signature; the pose hooks here read the object and assign
  // nothing to it.
  const ModelPose* p = hook(m->subModels[0], const_cast<DCB*>(object), yaw);
  if (p && count) *count = PoseCount(m->subModels[0]);
  return p;
}

int mdl_PartToWorld(const DCB* object, int32_t part, uint32_t yaw, Matrix34* out) {
  int n = 0;
  const ModelPose* pose = mdl_PoseOf(object, yaw, &n);
  // On 0 the output is left untouched, so a caller must test the result and supply its own matrix
  // if it wants one.
  if (!pose || part < 0 || part >= n || pose[part].hidden) return 0;
  *out = pose[part].m;
  // Repeats the choice mdl_PoseOf made, so the flags and pivots below belong to the model that was
  // posed. A pose was returned, so this model and its level 0 exist.
  ModelEntry* m = object->model;
  if ((object->flags & DCB_F_WRECKED) && object->husk) m = object->husk;
  const SubModelHeader* sub = m->subModels[0];
  // Bones place pivot-relative vertices; a store that keeps model space
  // hands out its positions with the pivot added back.
  if ((sub->flags & SUBF_MODEL_SPACE) && m->classCodes[0] == mdl_Code("org0")) {
    const int32_t* pv = sub->groups[part].pivot;
    // Takes the pivot off again before the bone acts: with a pivot of (0, 0, 10), vertex (1, 0, 2)
    // is handed out as (1, 0, 12), and the shift brings it back to (1, 0, 2).
    Moved(*out, Point3{pv[0], pv[1], pv[2]}, out);
  }
  return 1;
}

void mdl_BoneMatrix(Matrix34* out, const PosAngles* p) {
  int32_t m[3][3] = {{MATH_ONE, 0, 0}, {0, MATH_ONE, 0}, {0, 0, MATH_ONE}};
  // About X, then Y, then Z; each turn mixes two rows (a, b) and leaves the
  // third: row a = c * a - s * b, row b = s * a + c * b. A product's terms
  // with a zero factor add nothing, and one by 1.0 is exact.
  const uint32_t angles[3] = {p->angleX, p->angleY, p->angleZ};
  // The Y pair is (0, 2), so a positive Y angle lifts forward to up: for a quarter turn s = 1 and
  // c = 0, and point (1, 0, 0) goes to (0, 0, 1).
  static const int kRows[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    if (angles[axis] == 0) continue;
    int32_t s, c;
    math_SinCos(angles[axis], &s, &c);
    const int32_t ns = math_WrapNeg(s);
    int32_t* ra = m[kRows[axis][0]];
    int32_t* rb = m[kRows[axis][1]];
    for (int j = 0; j < 3; ++j) {
      // Both old values are kept because the second row needs a as it was before the first row was
      // written.
      const int32_t a = ra[j], b = rb[j];
      ra[j] = math_WrapAdd(math_MulQ22(c, a), math_MulQ22(ns, b));
      rb[j] = math_WrapAdd(math_MulQ22(s, a), math_MulQ22(c, b));
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->m[i][j] = m[i][j];
  out->m[0][3] = p->x;
  out->m[1][3] = p->y;
  out->m[2][3] = p->z;
}

int mdl_OrganicBones(const SubModelHeader* sub, const DCB* o, Matrix34* bones, int count) {
  if (!sub || !o || !bones) return 0;
  int n = GroupCount(sub) < count ? GroupCount(sub) : count;
  // The caller's count is cut to the class's bone number as well, which bounds the reads from the
  // frame.
  if (n > MDL_ORGANIC_BONES) n = MDL_ORGANIC_BONES;
  const uint8_t* frame = OrganicFrame(o);
  for (int i = 0; i < n; ++i) {
    // Without an animation frame the bones are identity matrices, so the parts are placed by the
    // object's matrix alone.
    if (!frame) {
      mat_Identity(&bones[i]);
      continue;
    }
    const ModelGroup& g = sub->groups[i];
    Point3 pos;
    // A parent must come earlier in the list, since its matrix has to be finished before it can
    // carry a child. A group that breaks this is treated as a root and stands at its own pivot.
    if (i == 0 || g.parent < 0 || g.parent >= i) {
      pos = Point3{g.pivot[0], g.pivot[1], g.pivot[2]};
    } else {
      const Point3 off{g.offset[0], g.offset[1], g.offset[2]};
      // Only the joint's position comes from the parent. The angles are not inherited, so turning
      // one bone moves its children without tilting them.
      mat_TransformPoint(&bones[g.parent], &off, &pos);
    }
    // Each bone has four bytes in the frame, of which three are angles in 1/256 of a turn: 64
    // becomes 0x40000000, a quarter turn.
    uint32_t aZ = static_cast<uint32_t>(frame[4 * i]) << 24;
    uint32_t aY = static_cast<uint32_t>(frame[4 * i + 1]) << 24;
    const uint32_t aX = static_cast<uint32_t>(frame[4 * i + 2]) << 24;
    // The torso follows the aim.
    const int32_t pitch = static_cast<int32_t>(o->pitch);
    if (i == 1) aY += static_cast<uint32_t>(pitch / 4);
    // The product needs 64 bits, as a quarter turn times 3 no longer fits in 32. For a pitch of
    // 0x20000000 bone 1 gets 0x08000000 and bone 2 gets 0x18000000; the shares are set separately
    // because bones do not inherit turns.
    if (i == 2) aY += static_cast<uint32_t>(static_cast<int32_t>((static_cast<int64_t>(pitch) * 3) / 4));
    const PosAngles pa{pos.x, pos.y, pos.z, aZ, aY, aX};
    mdl_BoneMatrix(&bones[i], &pa);
  }
  return n;
}

// ---------------------------------------------------------------- pose hooks

const ModelPose* sys_ReturnZero(SubModelHeader*, DCB*, uint32_t) { return nullptr; }

const ModelPose* mdl_PoseRigid(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  // Moving parts are posed unturned: a tank's turret tests at its rest direction whatever angle it
  // is drawn at.
  return RestPose(sub, o, o->heading);
}

const ModelPose* mdl_PoseBuilding(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  // The mask has 32 bits, and a shift by 32 or more would be undefined, so later groups cannot be
  // marked broken.
  for (int g = 0; g < PoseCount(sub) && g < 32; ++g)
    if ((o->brokenParts >> g) & 1u) g_pose[g].hidden = 1;
  return g_pose;
}

const ModelPose* mdl_PoseFace(SubModelHeader* sub, DCB* o, uint32_t yaw) {
  if (!sub || !o) return nullptr;
  // Adds half a turn less one unit, so the face looks back along the direction it is tested from.
  return RestPose(sub, o, yaw + 0x7FFFFFFFu);
}

const ModelPose* mdl_PoseFish(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  // The groups drawn as moving fins are left out, so sight meets just the body and the unturned
  // tail.
  for (int g = 2; g <= 5; ++g) Hide(sub, g);
  return g_pose;
}

const ModelPose* mdl_PoseHelo(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  if (o->k[0] < kFastRotor) {
    Hide(sub, 3);
    Hide(sub, 5);
  } else {
    Hide(sub, 2);
    Hide(sub, 4);
  }
  return g_pose;
}

const ModelPose* mdl_PoseLamp(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  Hide(sub, 2);
  return g_pose;
}

const ModelPose* mdl_PoseOrganic(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  Matrix34 bones[MDL_ORGANIC_BONES];
  const int n = mdl_OrganicBones(sub, o, bones, MDL_ORGANIC_BONES);
  Matrix34 b;
  // The pitch is 0 here because mdl_OrganicBones already gives it to bones 1 and 2; using it again
  // would tip the whole body over.
  ObjectMatrix(o, o->heading, 0, o->roll, &b);
  for (int g = 0; g < PoseCount(sub); ++g) {
    g_pose[g] = ModelPose{};
    if (g < n) {
      mat_Multiply(&b, &bones[g], &g_pose[g].m);
    } else {
      g_pose[g].m = b;
      // A group without a bone has no place of its own, so it is hidden rather than tested at the
      // object's origin.
      g_pose[g].hidden = 1;
    }
  }
  return g_pose;
}

const ModelPose* mdl_PosePalm(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  const Matrix34 b = g_pose[0].m;
  Matrix34 m;
  PalmMatrix(sub, o->k[0], b, &m);
  for (int g = 0; g < PoseCount(sub); ++g) {
    g_pose[g].m = m;
    g_pose[g].hidden = PalmShows(o->k[0], g) ? 0 : 1;
  }
  return g_pose;
}

const ModelPose* mdl_PosePenguin(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  for (int g = 1; g <= 5; ++g) Hide(sub, g);
  return g_pose;
}

const ModelPose* mdl_TirePartHook(SubModelHeader* sub, DCB* o, uint32_t) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  const Matrix34 b = g_pose[0].m;
  Hide(sub, 1);
  // The pairing is crossed, group 2 with pivot 2 and group 3 with pivot 1, and matches
  // mdl_DrawTire. The angle is read from the weapon field.
  if (PoseCount(sub) > 2) Part(b, sub, 2, U(o->weapon), 0, 0, &g_pose[2].m);
  if (PoseCount(sub) > 3) Part(b, sub, 1, U(o->weapon), 0, 0, &g_pose[3].m);
  return g_pose;
}

const ModelPose* mdl_PoseTree(SubModelHeader* sub, DCB* o, uint32_t yaw) {
  if (!sub || !o) return nullptr;
  RestPose(sub, o, o->heading);
  const Matrix34 b = g_pose[0].m;
  // The object's matrix already holds the heading, so only the difference is added: with a heading
  // of 90 degrees and a yaw of 120, a turn of 30 leaves the leaf facing 120. Unsigned subtraction
  // wraps correctly past zero.
  for (int g = 1; g < PoseCount(sub); ++g) Part(b, sub, g - 1, yaw - o->heading, 0, 0, &g_pose[g].m);
  return g_pose;
}

// ---------------------------------------------------------------- draw hooks

void obj_Nothing(SubModelHeader*, uint32_t, DCB*, int) {}

void mdl_DrawHelo(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m1, m2, m3;
  Base(o, &b);
  Part(b, sub, 0, U(o->k[1]), 0, 0, &m1);
  Part(b, sub, 2, 0, U(o->k[3]), 0, &m2);
  // The class demands just three pivots, so the fifth is optional; without it m3 is never filled
  // and group 5 must not be drawn.
  const bool turret = sub->rec12Count > 4;
  if (turret) Part(b, sub, 4, U(o->k[11]), U(o->k[12]), 0, &m3);
  Draw(sub, 0, b, clip);
  // At kFastRotor and above another group stands in for the slow rotor, with the same matrix, so
  // the angle carries on across the change.
  Draw(sub, o->k[0] >= kFastRotor ? 2 : 1, m1, clip);
  Draw(sub, o->k[2] >= kFastRotor ? 4 : 3, m2, clip);
  if (sub->groupCount > 5 && turret) Draw(sub, 5, m3, clip);
  if (sub->groupCount > 6) Draw(sub, 6, b, clip);
}

void mdl_DrawHind(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m1, m2;
  Base(o, &b);
  Part(b, sub, 1, U(o->k[1]), 0, 0, &m1);
  Part(b, sub, 2, 0, U(o->k[3]), 0, &m2);
  Draw(sub, 0, b, clip);
  Draw(sub, o->k[0] >= kFastRotor ? 2 : 1, m1, clip);
  Draw(sub, o->k[2] >= kFastRotor ? 4 : 3, m2, clip);
}

void mdl_DrawKa29(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, up, low;
  Base(o, &b);
  Part(b, sub, 0, U(o->k[1]), 0, 0, &up);
  // Both rotors share pivot 0 and one angle; negating it makes the second turn the opposite way in
  // step with the first.
  Part(b, sub, 0, Neg(o->k[1]), 0, 0, &low);
  Draw(sub, 0, b, clip);
  Draw(sub, o->k[0] >= kFastRotor ? 3 : 1, up, clip);
  Draw(sub, o->k[2] >= kFastRotor ? 4 : 2, low, clip);
}

void mdl_DrawBird(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  Part(b, sub, 0, 0, 0, U(o->k[0]), &m);
  Draw(sub, 1, m, clip);
  // The second wing takes the negated angle about its own pivot, so the two beat as mirror images.
  Part(b, sub, 1, 0, 0, Neg(o->k[0]), &m);
  Draw(sub, 2, m, clip);
}

void mdl_DrawLamp(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  Part(b, sub, 0, 0, 0, U(o->k[0]), &m);
  Draw(sub, 1, m, clip);
  if (sub->groupCount >= 3) Draw(sub, 2, m, clip);
}

void mdl_DrawTank(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  Part(b, sub, 0, U(o->k[1]), U(o->k[2]), 0, &m);
  Draw(sub, 1, m, clip);
  Draw(sub, 2, m, clip);
}

void mdl_DrawBrdm(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, t, gun, r, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  Part(b, sub, 0, U(o->k[1]), 0, 0, &t);
  const Point3 p0 = mdl_Pivot(sub, 0), p4 = mdl_Pivot(sub, 4);
  // The gun's turn is multiplied onto the turret's, so it follows k[1] and adds k[2]. Its pivot is
  // given as an offset from the turret's: (14, 0, 22) against (10, 0, 20) becomes (4, 0, 2).
  RotAbout(Point3{p4.x - p0.x, p4.y - p0.y, p4.z - p0.z}, 0, U(o->k[2]), 0, &r);
  mat_Multiply(&t, &r, &gun);
  Draw(sub, 1, t, clip);
  Draw(sub, 2, gun, clip);
  Draw(sub, 3, b, clip);
  Part(b, sub, 2, U(o->weapon), 0, 0, &m);
  Draw(sub, 4, m, clip);
  Part(b, sub, 3, U(o->weapon), 0, 0, &m);
  Draw(sub, 5, m, clip);
  // The flash shows while k6 is set; the vehicle's tick clears it.
  if (sub->groupCount > 6 && o->k[6]) Draw(sub, 6, gun, clip);
}

void mdl_DrawTire(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  Part(b, sub, 2, U(o->weapon), 0, 0, &m);
  Draw(sub, 2, m, clip);
  Part(b, sub, 1, U(o->weapon), 0, 0, &m);
  Draw(sub, 3, m, clip);
}

void mdl_DrawFish(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  // One phase drives all the fins. The first pair beats at half the tail's rate and the last pair
  // at twice it, because of the shifts applied before the mask.
  const int32_t p = o->k[3];
  const int32_t tail = Tri(p & 0x1ff0000);
  // The wave's peak of 0x800000 shifted by 6 is 0x20000000, so the tail swings an eighth of a turn
  // to either side.
  Part(b, sub, 0, Shl(tail, 6), 0, 0, &m);
  Draw(sub, 1, m, clip);
  const int32_t fin = Tri((p >> 1) & 0x1ff0000);
  Part(b, sub, 1, 0, 0, Shl(fin, 4), &m);
  Draw(sub, 2, m, clip);
  Part(b, sub, 2, 0, 0, 0u - Shl(fin, 4), &m);
  Draw(sub, 3, m, clip);
  const int32_t t = Tri(static_cast<int32_t>(Shl(p & 0xff8000, 1)));
  Part(b, sub, 3, Shl(t, 2), Shl(t, 3), 0, &m);
  Draw(sub, 4, m, clip);
  Part(b, sub, 4, 0u - Shl(t, 2), 0u - Shl(t, 3), 0, &m);
  Draw(sub, 5, m, clip);
}

void mdl_DrawShark(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b;
  Base(o, &b);
  DrawAll(sub, b, clip);
}

void mdl_DrawPenguin(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  int32_t a = Fold(o->k[0] & 0x1ff0000);
  const int32_t c = Fold(o->k[2] & 0x1ff0000);
  int32_t bb = Tri(o->k[1] & 0x1ff0000);
  // The sway reads the same phase as the feet, an eighth of a cycle behind. Subtracting as
  // unsigned lets a phase near 0 wrap: 0 becomes 0x1c00000, which Tri turns into -0x400000.
  int32_t e = Tri(static_cast<int32_t>((U(o->k[1]) - 0x400000u) & 0x1ff0000u));
  if (e > 0x600000) e = 0x600000;
  if (e < -0x600000) e = -0x600000;
  // In this state the first pair of parts is held out by a further eighth of a turn (0x4000000
  // shifted by 3) and bb swings both ways at double width; otherwise its negative half is cut off.
  if (o->k[4] == 2) {
    a += 0x4000000;
    bb *= 2;
  } else if (bb < 0) {
    bb = 0;
  }
  Matrix34 b, m;
  ObjectMatrix(o, o->heading - Shl(e, 4), o->pitch, o->roll, &b);
  ToCamera(&b);
  Draw(sub, 0, b, clip);
  Part(b, sub, 0, 0, 0, Shl(a, 3), &m);
  Draw(sub, 1, m, clip);
  Part(b, sub, 1, 0, 0, 0u - Shl(a, 3), &m);
  Draw(sub, 2, m, clip);
  Part(b, sub, 2, 0, Shl(bb, 4), 0, &m);
  Draw(sub, 3, m, clip);
  Part(b, sub, 3, 0, 0u - Shl(bb, 4), 0, &m);
  Draw(sub, 4, m, clip);
  Part(b, sub, 4, 0, 0u - Shl(c, 4), 0, &m);
  Draw(sub, 5, m, clip);
}

void mdl_DrawPalm(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  const int32_t state = o->k[0];
  PalmMatrix(sub, state, b, &m);
  for (int g = 0; g < GroupCount(sub) && g <= 5; ++g)
    if (PalmShows(state, g)) Draw(sub, g, m, clip);
}

void mdl_DrawBuilding(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b;
  Base(o, &b);
  // For tick 108 with a period of 8 and 4 frames, 108 / 8 = 13 and the building shows frame 1.
  rend_SetAnimCounter(1, PositiveMod(Ticks() / Period(sub), Frames(sub)));
  for (int g = 0; g < GroupCount(sub); ++g) {
    // Group 0 is drawn whatever its bit says, and the test against 32 keeps the shift in range.
    if (g > 0 && g < 32 && ((o->brokenParts >> g) & 1u)) continue;
    Draw(sub, g, b, clip);
  }
  rend_SetAnimCounter(1, 0);
}

void mdl_DrawBuilding2(SubModelHeader* sub, uint32_t clip, DCB* o, int level) {
  if (!sub || !o) return;
  if (!(o->flags & DCB_F_DESTROYED) || o->speed < 1 || o->speed > 11) {
    mdl_DrawBuilding(sub, clip, o, level);
    return;
  }
  // A shake while it falls: drawn from a copy, the object stays as it is.
  DCB shaken = *o;
  // The speed field scales the shake. At its highest value here, 11, an angle moves by at most 11
  // * 65535 * 32, a little under two degrees, and in the positive direction only.
  const uint32_t t = static_cast<uint32_t>(o->speed);
  shaken.heading += t * ShakeRand() * 32u;
  shaken.pitch += t * ShakeRand() * 32u;
  mdl_DrawBuilding(sub, clip, &shaken, level);
}

void mdl_DrawBomb(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  int32_t s = o->countdown;
  if (s < 0) s = 0;
  if (s > 6599) s = 6599;
  // Splits seconds into minutes and seconds: 754 gives 1, 2, 3 and 4, shown as 12:34.
  const int32_t digits[4] = {s / 600, (s / 60) % 10, (s % 60) / 10, s % 10};
  // Digit 0 is frame 0 and the others run backwards from frame 9, so 1, 2, 3, 4 select frames 9,
  // 8, 7, 6. Each digit has its own counter.
  for (int i = 0; i < 4; ++i) rend_SetAnimCounter(1 + i, digits[i] == 0 ? 0 : 10 - digits[i]);
  Matrix34 b;
  Base(o, &b);
  DrawAll(sub, b, clip);
  for (int i = 1; i <= 4; ++i) rend_SetAnimCounter(i, 0);
}

void mdl_DrawEfct(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  const uint32_t heading = rend_CameraYaw() + 0x7FFFFFFFu;
  // An effect with a nonzero vx also tilts towards the camera; the others keep their own pitch and
  // turn about the vertical only.
  const uint32_t pitch = o->vx != 0 ? 0u - rend_CameraPitch() - 0x80000000u : o->pitch;
  const PosAngles pa{o->x, o->y, o->z, heading, pitch, o->roll};
  Matrix34 m;
  mat_FromOrientationScaled(&m, &pa, o->size);
  ToCamera(&m);
  rend_SetAnimCounter(1, PositiveMod(o->countdown / Period(sub), Frames(sub)));
  // The colour and blend settings stay in the renderer after the draw, so both are put back below
  // or later models would be tinted too.
  rend_SetColourOverride((o->colour & 0xFFFFFFu) | (U(o->alpha) << 24));
  rend_SetAdditive(o->move == obj_ParticleUpdate);
  Draw(sub, 0, m, clip);
  rend_SetAnimCounter(1, 0);
  rend_SetColourOverride(0);
  rend_SetAdditive(0);
}

void mdl_DrawEffect3D(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  const PosAngles pa{o->x, o->y, o->z, o->heading, o->pitch, o->roll};
  Matrix34 m;
  mat_FromOrientationScaled(&m, &pa, o->size);
  ToCamera(&m);
  int32_t frame = o->countdown / Period(sub);
  // Unlike the flat effect, the animation does not loop: a frame out of range falls back to frame
  // 0.
  if (frame >= Frames(sub) || frame < 0) frame = 0;
  rend_SetAnimCounter(1, frame);
  DrawAll(sub, m, clip);
  rend_SetAnimCounter(1, 0);
}

void mdl_DrawFace(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  const PosAngles pa{o->x, o->y, o->z, rend_CameraYaw() + 0x7FFFFFFFu, o->pitch, o->roll};
  Matrix34 m;
  mat_FromOrientationScaled(&m, &pa, o->size);
  ToCamera(&m);
  Draw(sub, 0, m, clip);
}

void mdl_DrawGeneric(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  const PosAngles pa{o->x, o->y, o->z, o->heading, o->pitch, o->roll};
  Matrix34 m;
  // A size of 0 stands for unscaled; passed on as a scale it would shrink the model to nothing.
  if (o->size != 0) {
    mat_FromOrientationScaled(&m, &pa, o->size);
  } else {
    mat_FromOrientation(&m, &pa);
  }
  ToCamera(&m);
  rend_SetAnimCounter(1, PositiveMod(Ticks() / Period(sub), Frames(sub)));
  DrawAll(sub, m, clip);
  rend_SetAnimCounter(1, 0);
}

void mdl_DrawPung(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b;
  Base(o, &b);
  rend_SetAnimCounter(1, o->speed != 0 ? 1 : 0);
  DrawAll(sub, b, clip);
  rend_SetAnimCounter(1, 0);
}

void mdl_DrawPwp(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 m;
  ObjectMatrix(o, o->heading, o->pitch, o->roll, &m);
  DrawAll(sub, m, clip);
}

void mdl_DrawTree(SubModelHeader* sub, uint32_t clip, DCB* o, int) {
  if (!sub || !o) return;
  Matrix34 b, m;
  Base(o, &b);
  Draw(sub, 0, b, clip);
  // Works as in mdl_PoseTree, but the leaves turn to the camera instead of the tested segment.
  const uint32_t turn = rend_CameraYaw() - o->heading;
  for (int g = 1; g < GroupCount(sub); ++g) {
    Part(b, sub, g - 1, turn, 0, 0, &m);
    Draw(sub, g, m, clip);
  }
}

namespace {

SubModelHeader* LevelOf(ModelEntry* m, int level) {
  if (!m || m->lodCount < 1) return nullptr;
  int l = level < m->lodCount ? level : m->lodCount - 1;
  if (l < 0) l = 0;
  while (l > 0 && !m->subModels[l]) --l;
  // Asking past the last level gives the last one, and an empty slot falls back to a finer level.
  // The answer may still be null, which Draw and DrawAll accept.
  return m->subModels[l];
}

ModelEntry* ItemModel(int32_t id) {
  const ItemDef* def = item_Get(item_FindById(id));
  return def ? def->model : nullptr;
}

// The flag a soldier carries, or null.
ModelEntry* CarriedFlag(const DCB* o) {
  // The object really being carried decides first. The flag bit is the fallback and picks a model
  // by game type and then by team; any other team gets none.
  const DCB* carried = dcb_Deref(o->carried);
  if (carried && carried->def) {
    const int32_t id = carried->def->id;
    if (id == MDL_FLAG_TEAM1 || id == MDL_FLAG_TEAM2 || id == MDL_FLAG_ANY) return carried->def->model;
  }
  if (o->flags & DCB_F_CARRIES_FLAG) {
    if (g_session.gameType == 8) return ItemModel(MDL_FLAG_ANY);
    if (o->team == 1) return ItemModel(MDL_FLAG_TEAM1);
    if (o->team == 2) return ItemModel(MDL_FLAG_TEAM2);
  }
  return nullptr;
}

}  // namespace

void mdl_DrawOrganic(SubModelHeader* sub, uint32_t clip, DCB* o, int level) {
  if (!sub || !o) return;
  const CameraState* cam = cam_State();
  // Seen from his own eyes, the soldier's body and held weapon are left out, while a carried flag
  // and an open canopy are still drawn.
  const bool firstPerson = cam_Target() == o && cam->mode == CAM_EYE;
  rend_SetAnimCounter(1, o->face >= 0 && o->face <= 127 ? o->face : 0);
  if (g_session.numTeams > 0 && (o->flags & DCB_F_PLAYER_SOLDIER)) {
    const int32_t gt = g_session.gameType, team = o->team;
    const bool four = gt == 2 || gt == 4 || gt == 8;
    const bool two = gt == 5 || gt == 6 || gt == 7;
    if ((four && team >= 1 && team <= 4) || (two && team >= 1 && team <= 2)) rend_SetAnimCounter(3, team - 1);
  }
  Matrix34 b;
  ObjectMatrix(o, o->heading, 0, o->roll, &b);
  ToCamera(&b);
  Matrix34 bones[MDL_ORGANIC_BONES];
  const int n = mdl_OrganicBones(sub, o, bones, MDL_ORGANIC_BONES);
  // Fills the entries past n as well, so the hand and bone 1 can be read below even when the model
  // has fewer groups.
  for (int i = 0; i < MDL_ORGANIC_BONES; ++i) {
    g_draw[i] = ModelPose{};
    if (i < n) {
      mat_Multiply(&b, &bones[i], &g_draw[i].m);
    } else {
      g_draw[i].m = b;
    }
  }
  const Matrix34 bone1 = g_draw[1].m, hand = g_draw[MDL_HAND_BONE].m;
  // The body must go before the flag, canopy and weapon, as drawing those replaces entry 0 of
  // g_draw, the first bone.
  if (!firstPerson) {
    const int groups = GroupCount(sub);
    for (int g = 0; g < groups && g < MDL_ORGANIC_BONES; ++g) rend_DrawModel(sub, g, g_draw, n, clip, g);
  }
  if (ModelEntry* flag = CarriedFlag(o)) {
    Matrix34 m;
    mat_Multiply(&bone1, &g_flag, &m);
    DrawAll(LevelOf(flag, level), m, clip);
  }
  if (o->flags & DCB_F_PARACHUTE) {
    Draw(LevelOf(dcb_CanopyModel(o), level), 0, b, clip);
  } else if (!firstPerson) {
    const ItemDef* weapon = item_Get(o->heldItem);
    SubModelHeader* ws = weapon ? LevelOf(weapon->model, level) : nullptr;
    if (ws) {
      Matrix34 m;
      mat_Multiply(&hand, &g_weapon, &m);
      Draw(ws, 0, m, clip);
      for (int k = 0; k < 2; ++k) {
        if (!(o->flags & (k == 0 ? DCB_F_FIRED_A : DCB_F_FIRED_B))) continue;
        // Steps through 0, 1 and 2 for each flash drawn, with one counter shared by all soldiers,
        // so the flicker follows drawing and not game ticks.
        g_flicker = g_flicker >= 2 ? 0 : g_flicker + 1;
        rend_SetAnimCounter(1, g_flicker);
        Draw(ws, 1 + k, m, clip);
        rend_SetAnimCounter(1, 0);
      }
    }
  }
  // Clears the face and team choices, which would otherwise select frames in the next model drawn.
  for (int i = 1; i <= 3; ++i) rend_SetAnimCounter(i, 0);
}
