/*
 * Drives the class draw and pose hooks with small models built in memory and checks which groups
 * come out, and with what matrices, counters and hidden marks. A Hooked object installs Record in
 * the renderer, and the draws that follow end as Call entries in one static list that the tests
 * read back. A MainView is set up before the draws, as they go through the renderer's current
 * view. Pose hooks return an array indexed by group instead, which the tests read directly. The
 * last test compares bone matrices with the general orientation matrix byte by byte.
 */
#include "render/mdl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/math.h"
#include "model_fixture.h"
#include "render/cam.h"
#include "render/losfaces.h"
#include "world/dcb.h"
#include "world/hash.h"
#include "world/ksa.h"

namespace {

using mtest::MainView;
using mtest::Model;

// One unit in 16.16 fixed point. Vertices use 1/256 units instead, so a pivot at kOne matches a
// vertex coordinate of 256.
constexpr int32_t kOne = 0x10000;

// Holds copies, not pointers, so a record stays valid whatever later happens to the pose array and
// the counters.
struct Call {
  int group;
  Matrix34 m;
  int32_t counters[5];
  int poseCount;
};
// The hook is a plain function with no user pointer, so the list it fills has to be reachable
// without an object.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
// Reads the counters during the draw: a class hook may set them just for this call and clear them
// again before it returns, as the bomb does.
void Record(const SubModelHeader*, int group, const ModelPose* poses, int poseCount, uint32_t, int index) {
  Call c{group, poses[index].m, {}, poseCount};
  for (int i = 0; i < 5; ++i) c.counters[i] = rend_AnimCounter(i);
  Calls().push_back(c);
}
// Only one should be alive at a time, because the destructor takes the hook off altogether and
// does not restore an earlier one. The list is emptied on construction.
struct Hooked {
  Hooked() {
    Calls().clear();
    rend_SetDrawTestHook(Record);
  }
  ~Hooked() { rend_SetDrawTestHook(nullptr); }
  // Keeps the order of the draws, so comparing with a list checks the sequence as well as the set.
  static std::vector<int> Groups() {
    std::vector<int> g;
    for (const Call& c : Calls()) g.push_back(c.group);
    return g;
  }
};

// A model of n groups (one triangle each), p pivots one unit apart along x.
Model Parts(int n, int pivots) {
  Model m;
  for (int g = 0; g < n; ++g) {
    m.Group();
    int16_t a = m.V(0, 64, 64), b = m.V(0, 0, -64), c = m.V(0, -64, 64);
    m.F(a, b, c);
  }
  // Pivot 0 lies at x = 1 unit, not at the origin, so a turn about the wrong point shows up as a
  // shift.
  for (int i = 0; i < pivots; ++i) m.Pivot((i + 1) * kOne, 0, 0);
  return m;
}

// The default place is ten units along +x, straight ahead of a MainView with yaw 0. Fields not set
// here are zero, so there is no animation player and no broken part.
DCB Object(int32_t x = 10 * kOne) {
  DCB d{};
  d.x = x;
  d.heldItem = -1;
  return d;
}

TEST(Mdl, TableAndLookup) {
  const ModelClassEntry* t = mdl_Classes();
  EXPECT_STREQ("null", t[0].name);
  // The first letter goes into the top byte: 'b' is 0x62, 'r' 0x72, 'd' 0x64 and 'm' 0x6d.
  EXPECT_EQ(0x6272646du, mdl_Code("brdm"));
  for (int i = 0; i < MDL_CLASS_COUNT; ++i) {
    EXPECT_EQ(mdl_Code(reinterpret_cast<const char(&)[5]>(t[i].name)), t[i].code) << t[i].name;
    EXPECT_EQ(t[i].draw, mdl_FindDrawHook(t[i].code));
  }
  // An unknown code gives hooks that do nothing, not null, so a caller can call the result without
  // a check.
  EXPECT_EQ(&obj_Nothing, mdl_FindDrawHook(mdl_Code("zzzz")));
  EXPECT_EQ(&sys_ReturnZero, mdl_FindPoseHook(mdl_Code("zzzz")));
  EXPECT_EQ(&mdl_DrawHelo, mdl_FindDrawHook(mdl_Code("helo")));
}

// The cases sit on both sides of a limit: org0 binds with 15 groups but not 14, and helo needs 5
// groups and 3 pivots together.
TEST(Mdl, BindingNeedsTheClassesGroupsAndPivots) {
  struct Case { const char* cls; int groups, pivots; bool bound; };
  const Case cases[] = {
      {"org0", 15, 0, true}, {"org0", 14, 0, false}, {"helo", 5, 3, true}, {"helo", 5, 2, false},
      {"helo", 4, 3, false}, {"bldg", 1, 0, true},   {"tree", 3, 2, true}, {"tree", 3, 1, false},
      {"zzzz", 5, 5, false},
  };
  for (const Case& c : cases) {
    Model m = Parts(c.groups, c.pivots);
    ModelEntry e{};
    e.lodCount = 2;
    e.subModels[0] = m.Build();
    e.subModels[1] = nullptr;
    // Both levels get the same code, so only the null sub-model can make level 1 bind differently.
    // The cast works because a four-letter literal with its terminator is exactly five chars.
    e.classCodes[0] = e.classCodes[1] = mdl_Code(reinterpret_cast<const char(&)[5]>(*c.cls));
    mdl_BindHooks(&e);
    EXPECT_EQ(c.bound, e.drawHooks[0] != &obj_Nothing) << c.cls << " " << c.groups << " " << c.pivots;
    EXPECT_EQ(c.bound, e.poseHook != &sys_ReturnZero) << c.cls;
    EXPECT_EQ(&obj_Nothing, e.drawHooks[1]);  // no sub-model at that level
    // A level bound to nothing draws nothing.
    MainView view;
    Hooked h;
    DCB d = Object();
    e.drawHooks[0](e.subModels[0], 0, &d, 0);
    if (!c.bound) {
      EXPECT_TRUE(Calls().empty()) << c.cls;
    }
  }
}

// k[0] picks between groups 1 and 2, and k[2] between groups 3 and 4. The change comes at
// 0xC000000 itself: one less still draws group 1.
TEST(Mdl, HelicopterRotorsSwitchToDiscsAtSpeed) {
  struct Case { int32_t k0, k2; std::vector<int> groups; };
  const Case cases[] = {
      {0xC000000 - 1, 0, {0, 1, 3}},
      {0xC000000, 0, {0, 2, 3}},
      {0xC000000, 0xC000000, {0, 2, 4}},
  };
  Model m = Parts(5, 3);
  SubModelHeader* sub = m.Build();
  for (const Case& c : cases) {
    MainView view;
    Hooked h;
    DCB d = Object();
    d.k[0] = c.k0;
    d.k[2] = c.k2;
    mdl_DrawHelo(sub, 0, &d, 0);
    EXPECT_EQ(c.groups, Hooked::Groups()) << c.k0;
  }
  // The main rotor turns by k1 about pivot 0: the pivot itself stays put.
  MainView view;
  Hooked h;
  DCB d = Object();
  // A quarter turn, as a full circle is 2^32. k[0] is zero here, so call 0 is the body and call 1
  // the rotor in group 1.
  d.k[1] = 0x40000000;
  mdl_DrawHelo(sub, 0, &d, 0);
  const Point3 pivot{kOne, 0, 0};
  Point3 a, b;
  mat_TransformPoint(&Calls()[0].m, &pivot, &a);
  mat_TransformPoint(&Calls()[1].m, &pivot, &b);
  EXPECT_NEAR(a.x, b.x, 4);
  EXPECT_NEAR(a.y, b.y, 4);
  // This point is one unit from the pivot, so a quarter turn moves it about kOne sideways, well
  // past the half unit asked for below.
  const Point3 off{2 * kOne, 0, 0};
  mat_TransformPoint(&Calls()[0].m, &off, &a);
  mat_TransformPoint(&Calls()[1].m, &off, &b);
  EXPECT_GT(std::abs(a.y - b.y), kOne / 2);  // a quarter turn moves the tip sideways
}

TEST(Mdl, BuildingLeavesOutBrokenParts) {
  Model m = Parts(6, 0);
  SubModelHeader* sub = m.Build();
  MainView view;
  Hooked h;
  DCB d = Object();
  // Bit g stands for group g, so 0b110 leaves out groups 1 and 2.
  d.brokenParts = 0b110;
  mdl_DrawBuilding(sub, 0, &d, 0);
  EXPECT_EQ((std::vector<int>{0, 3, 4, 5}), Hooked::Groups());
  // Group 0 always shows; the pose hides the same parts.
  d.brokenParts = 0xFFFFFFFFu;
  const ModelPose* p = mdl_PoseBuilding(sub, &d, 0);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, p[1].hidden);
  EXPECT_EQ(1, p[0].hidden);  // the pose follows the mask whole
}

// Each counter is ten less the digit, with 0 for digit 0. 754 seconds are 12:34, which gives 9, 8,
// 7, 6; 6599 seconds are 109:59, so the first place holds 10 and its counter is 0.
TEST(Mdl, BombShowsItsDigits) {
  struct Case { int32_t seconds; int32_t c[4]; };
  const Case cases[] = {
      {754, {9, 8, 7, 6}},  // 1, 2, 3, 4
      {0, {0, 0, 0, 0}},
      {-5, {0, 0, 0, 0}},
      {100000, {0, 1, 5, 1}},  // held at 6599: 10, 9, 5, 9
  };
  Model m = Parts(2, 0);
  SubModelHeader* sub = m.Build();
  for (const Case& c : cases) {
    MainView view;
    Hooked h;
    DCB d = Object();
    d.countdown = c.seconds;
    mdl_DrawBomb(sub, 0, &d, 0);
    ASSERT_EQ(2u, Calls().size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.c[i], Calls()[0].counters[1 + i]) << c.seconds << " " << i;
    // The counters are shared by the whole renderer, so digits left behind would change the next
    // object drawn.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(0, rend_AnimCounter(i));
  }
}

// A skeleton in memory: one sequence of `frames` frames, angles set per test.
struct Skeleton {
  // Starts zeroed, so every bone angle is zero until a test writes one. The file points into this
  // buffer and the player points at the file, so a Skeleton must not be copied or moved.
  std::vector<uint8_t> data;
  KsaFile file{};
  AnimPlayer player{};
  explicit Skeleton(int frames) : data(KSA_SEQUENCE_SIZE + KSA_FRAME_SIZE * frames) {
    wr_u32le(data.data(), uint32_t(frames));
    // Offset of the first frame from the start of the data: the frames follow right after the
    // single sequence record.
    wr_u32le(data.data() + 4, KSA_SEQUENCE_SIZE);
    std::strcpy(file.name, "test.ksa");
    file.version = 1;
    file.size = int32_t(data.size());
    file.sequenceCount = 1;
    file.data = data.data();
    player.skeleton = &file;
  }
  uint8_t* Frame(int f) { return data.data() + KSA_SEQUENCE_SIZE + KSA_FRAME_SIZE * f; }
};

// A soldier of 15 bones in a chain up the z axis, each a quarter unit on.
Model Soldier() {
  Model m;
  for (int g = 0; g < MDL_ORGANIC_BONES; ++g) {
    m.Group(g == 0 ? -1 : g - 1);
    ModelGroup& grp = m.groups.back();
    // The pivot counts from the model's origin but the offset from the parent, so bone 14 has its
    // pivot at 3.5 units and an offset of a quarter.
    grp.pivot[2] = g * kOne / 4;
    grp.offset[2] = g == 0 ? 0 : kOne / 4;
    int16_t a = m.V(0, 32, 0, int16_t(g)), b = m.V(0, -32, 0, int16_t(g)), c = m.V(0, 0, 60, int16_t(g));
    m.F(a, b, c);
  }
  m.materials[0].flags = MATF_TWO_SIDED;
  return m;
}

TEST(Mdl, OwnSoldierHiddenInFirstPersonDrawnByTheChaseCamera) {
  Model m = Soldier();
  SubModelHeader* sub = m.Build();
  dcb_ResetWorld();
  // The followed soldier is a real slot of the object pool, with the pool's count raised to cover
  // it.
  DCB* d = dcb_At(DCB_ORGANICS, 0);
  ASSERT_NE(nullptr, d);
  d->itemIndex = 1;
  dcb_RaiseCount(DCB_ORGANICS, 1);
  d->x = 10 * kOne;
  d->heldItem = -1;
  struct Case { int32_t mode; size_t draws; };
  const Case cases[] = {{CAM_EYE, 0}, {CAM_CHASE, 15}, {CAM_FIXED, 15}};
  for (const Case& c : cases) {
    cam_Reset();
    cam_Follow(d, c.mode);
    MainView view;
    Hooked h;
    mdl_DrawOrganic(sub, 0, d, 0);
    EXPECT_EQ(c.draws, Calls().size()) << c.mode;
  }
  cam_Reset();
  // Another soldier is drawn in first person.
  DCB other = Object();
  cam_Follow(d, CAM_EYE);
  MainView view;
  Hooked h;
  mdl_DrawOrganic(sub, 0, &other, 0);
  EXPECT_EQ(15u, Calls().size());
  EXPECT_EQ(15, Calls()[0].poseCount);
  // Resets the camera before the world, so it does not go on following a slot that has been
  // cleared.
  cam_Reset();
  dcb_ResetWorld();
}

TEST(Mdl, OrganicPoseFollowsTheFrameAndSightSeesTheArm) {
  Model m = Soldier();
  SubModelHeader* sub = m.Build();
  Skeleton sk(2);
  // A bone takes four bytes and byte 1 is its Y angle, at 256 steps to a turn, so 0x40 is 90
  // degrees.
  sk.Frame(1)[4 * 3 + 1] = 0x40;  // bone 3 turned a quarter about Y in frame 1
  DCB d = Object();
  d.anim = &sk.player;
  // Frame 0: every bone straight up the chain.
  const ModelPose* p = mdl_PoseOrganic(sub, &d, 0);
  ASSERT_NE(nullptr, p);
  const Point3 origin{0, 0, 0};
  Point3 top;
  mat_TransformPoint(&p[14].m, &origin, &top);
  EXPECT_NEAR(10 * kOne, top.x, 4);
  EXPECT_NEAR(14 * kOne / 4, top.z, 4);
  // Frame 1: bone 3 leans, its children follow its pose.
  sk.player.frame = 1;
  p = mdl_PoseOrganic(sub, &d, 0);
  Point3 bent;
  mat_TransformPoint(&p[14].m, &origin, &bent);
  // The lean is not added to the bones above: they have zero angles and stand upright again. Bone
  // 14 is therefore out by bone 4's quarter unit alone; inherited turns would put it 11 quarters
  // out.
  EXPECT_NEAR(kOne / 4, std::abs(bent.x - 10 * kOne), 64);  // bone 4 moves out a quarter unit
  // Sight stands the soldier's parts in the same pose.
  ModelEntry e{};
  e.lodCount = 1;
  e.subModels[0] = sub;
  e.radius = 4 * kOne;
  e.classCodes[0] = mdl_Code("org0");
  mdl_BindHooks(&e);
  d.model = &e;
  const LosGeometry* geo = losfaces_Geometry();
  int32_t half = 0, parts = 0;
  ASSERT_EQ(1, geo->model(&d, &half, &parts));
  EXPECT_EQ(MDL_ORGANIC_BONES, parts);
  Matrix34 seen;
  ASSERT_EQ(1, geo->part(&d, 4, &seen));
  Point3 armAt;
  mat_TransformPoint(&seen, &origin, &armAt);
  EXPECT_NEAR(kOne / 4, std::abs(armAt.x - 10 * kOne), 64);
  // Nothing is rebuilt after the frame changes, so sight must work out the part from the player at
  // each call.
  sk.player.frame = 0;
  ASSERT_EQ(1, geo->part(&d, 4, &seen));
  mat_TransformPoint(&seen, &origin, &armAt);
  EXPECT_NEAR(10 * kOne, armAt.x, 64);
  // Without a player every pose is the identity relative to the object.
  Matrix34 bones[MDL_ORGANIC_BONES];
  d.anim = nullptr;
  ASSERT_EQ(MDL_ORGANIC_BONES, mdl_OrganicBones(sub, &d, bones, MDL_ORGANIC_BONES));
  Matrix34 id;
  mat_Identity(&id);
  EXPECT_EQ(0, std::memcmp(&id, &bones[5], sizeof id));
}

TEST(Mdl, PosesAreTheSameWhateverIsDrawn) {
  struct Class { const char* cls; int groups, pivots; };
  const Class classes[] = {{"helo", 7, 5}, {"bldg", 4, 0}, {"tree", 3, 2}, {"palm", 6, 2}, {"tire", 4, 3},
                           {"fish", 6, 5}, {"peng", 6, 5}, {"lamp", 3, 1}, {"face", 1, 0}, {"bld2", 3, 0}};
  std::vector<Model> models;
  std::vector<ModelEntry> entries(sizeof classes / sizeof classes[0]);
  std::vector<DCB> objects;
  for (size_t i = 0; i < entries.size(); ++i) models.push_back(Parts(classes[i].groups, classes[i].pivots));
  // Build runs in a second loop because its result points inside the Model, and growing the vector
  // would move the models. The entries are sized up front for the same reason, as the objects keep
  // pointers to them.
  for (size_t i = 0; i < entries.size(); ++i) {
    ModelEntry& e = entries[i];
    e.lodCount = 1;
    e.subModels[0] = models[i].Build();
    e.classCodes[0] = mdl_Code(reinterpret_cast<const char(&)[5]>(*classes[i].cls));
    mdl_BindHooks(&e);
    DCB d = Object(int32_t(i + 5) * kOne);
    d.model = &e;
    d.k[0] = 0xD000000;
    d.k[1] = 0x12345678;
    d.brokenParts = 0b10;
    d.flags = DCB_F_DESTROYED;
    d.speed = 5;
    objects.push_back(d);
  }
  auto poseAll = [&]() {
    std::vector<uint8_t> out;
    for (DCB& d : objects) {
      int n = 0;
      const ModelPose* p = mdl_PoseOf(&d, 0x1000000, &n);
      const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
      if (p) out.insert(out.end(), b, b + sizeof(ModelPose) * size_t(n));
    }
    return out;
  };
  const std::vector<uint8_t> before = poseAll();
  // Drawing differs between machines and views, so it must not use up the shared random sequence
  // or change the world hash.
  const uint32_t seed = math_GetSeed();
  const uint64_t hash = hash_World();
  std::vector<DCB> copy = objects;
  for (int frame = 0; frame < 4; ++frame) {
    // Steps the view by an eighth of a turn, 0 to 135 degrees, so the same objects are drawn from
    // different directions.
    MainView view(frame * 0x20000000);
    mtest::Recorder rec;
    for (DCB& d : objects) d.model->drawHooks[0](d.model->subModels[0], 0, &d, 0);
  }
  EXPECT_EQ(before, poseAll());
  EXPECT_EQ(seed, math_GetSeed());
  EXPECT_EQ(hash, hash_World());
  EXPECT_EQ(0, std::memcmp(copy.data(), objects.data(), sizeof(DCB) * copy.size()));
}

TEST(Mdl, PoseHooksHideWhatTheirClassHides) {
  // Bit g of hiddenMask is group g: 0x28 hides groups 3 and 5, and 0x3C hides groups 2 to 5.
  struct Case { ModelPoseHook hook; int groups; int32_t k0; unsigned hiddenMask; };
  const Case cases[] = {
      {mdl_PoseHelo, 6, 0, 0x28},        {mdl_PoseHelo, 6, 0xC000000, 0x14},
      {mdl_PoseLamp, 3, 0, 0x4},         {mdl_PoseFish, 6, 0, 0x3C},
      {mdl_PosePenguin, 6, 0, 0x3E},     {mdl_TirePartHook, 4, 0, 0x2},
      {mdl_PosePalm, 6, 1, 0x36},        {mdl_PoseTree, 3, 0, 0},
  };
  for (const Case& c : cases) {
    // The hooks are called without mdl_BindHooks and its count check, so the model itself must
    // bring enough pivots.
    Model m = Parts(c.groups, 5);
    DCB d = Object();
    d.k[0] = c.k0;
    const ModelPose* p = c.hook(m.Build(), &d, 0);
    ASSERT_NE(nullptr, p);
    unsigned mask = 0;
    for (int g = 0; g < c.groups; ++g) mask |= unsigned(p[g].hidden) << g;
    EXPECT_EQ(c.hiddenMask, mask) << c.groups << " " << c.k0;
  }
  Model m = Parts(2, 0);
  DCB d = Object();
  EXPECT_EQ(nullptr, sys_ReturnZero(m.Build(), &d, 0));
}

TEST(Mdl, EffectBillboardSetsAndClearsItsState) {
  Model m = Parts(1, 0);
  SubModelHeader* sub = m.Build();
  MainView view;
  Hooked h;
  DCB d = Object();
  d.size = kOne;
  d.colour = 0x123456;
  d.alpha = 0x80;
  mdl_DrawEfct(sub, 0, &d, 0);
  ASSERT_EQ(1u, Calls().size());
  EXPECT_EQ(0, rend_AnimCounter(1));
  // Facing the camera: the model's x axis points back at the viewer.
  EXPECT_LT(Calls()[0].m.m[0][0], -(1 << 21));
}

TEST(Mdl, WeaponAndFlagMatrices) {
  mdl_InitWeaponMatrix();
  mdl_InitFlagMatrix();
  // Pure rotations without translation.
  EXPECT_NEAR(1 << 22, mat_Determinant(mdl_WeaponMatrix()), 1 << 12);
  EXPECT_NEAR(1 << 22, mat_Determinant(mdl_FlagMatrix()), 1 << 12);
  EXPECT_EQ(0, mdl_FlagMatrix()->m[0][3]);
  // Half a turn about Z first: the flag's x axis points backwards.
  EXPECT_LT(mdl_FlagMatrix()->m[0][0], -(1 << 21));
}

}  // namespace

namespace {

// The bone matrix against mat_FromOrientation on random positions and angles,
// with each angle zero in turn and the quarter turns where sines are exact.
TEST(MdlBoneMatrix, MatchesTheOrientationMatrix) {
  math_InitSinTable();
  // Must not be zero, as this shift and xor generator would then give zeros for ever. The fixed
  // seed makes a failing case repeatable.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  auto next = [&s]() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  };
  const uint32_t turns[] = {0, 0x40000000u, 0x80000000u, 0xC0000000u, 1u, 0xFFFFFFFFu};
  for (int t = 0; t < 4000; ++t) {
    PosAngles pa{static_cast<int32_t>(next()), static_cast<int32_t>(next()), static_cast<int32_t>(next()),
                 next(), next(), next()};
    // A quarter of the cases keep three random angles and the rest walk through the table: t = 9
    // has remainder 1 and 9 / 4 = 2, so angleX is half a turn.
    if (t % 4 == 1) pa.angleX = turns[(t / 4) % 6];
    if (t % 4 == 2) pa.angleY = turns[(t / 4) % 6], pa.angleZ = 0;
    if (t % 4 == 3) pa.angleZ = turns[(t / 4) % 6], pa.angleX = 0;
    Matrix34 want, got;
    mat_FromOrientation(&want, &pa);
    // Fills the target with a pattern, so an entry the function leaves unwritten fails the
    // comparison.
    std::memset(&got, 0x5A, sizeof got);
    mdl_BoneMatrix(&got, &pa);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "case " << t;
  }
}

}  // namespace
