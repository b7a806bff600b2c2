/*
 * Exercises the model renderer end to end: small models are built in memory, drawn through
 * rend_DrawModel and its helpers, and judged by the polygon records a Recorder collects or by the
 * counters in rend_Counts. A MainView comes before the draws, since it supplies the view and
 * starts the frame's polygon store. List mode, MMX mode, animation counters, additive drawing, the
 * colour override and the draw hook live in the renderer and outlast a single draw, so tests that
 * switch modes put them back. The last part reimplements the model pass in namespace plain and
 * compares it with the real one on random models.
 */
#include "render/rend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "model_fixture.h"
#include "world/dcb.h"

namespace {

using mtest::MainView;
using mtest::Model;
using mtest::Recorder;

// A triangle 4 units ahead that faces the camera.
void FrontTriangle(Model& m, int depth = 1024, int32_t material = 0, int16_t normal = -1) {
  // Screen x falls as y grows and screen y falls as z grows, so the corners run top left, bottom,
  // top right. That order gives a negative signed screen area, which counts as the front.
  int16_t a = m.V(depth, 256, 256), b = m.V(depth, 0, -256), c = m.V(depth, -256, 256);
  m.F(a, b, c, material, normal);
}
void BackTriangle(Model& m, int32_t material = 0) {
  // The same three points as the front triangle with the last two swapped, which turns the sign of
  // the screen area positive and makes this the back.
  int16_t a = m.V(1024, 256, 256), b = m.V(1024, -256, 256), c = m.V(1024, 0, -256);
  m.F(a, b, c, material);
}

// With one identity pose, model coordinates are camera coordinates: x is depth, y is left and z is
// up. Tests can therefore place vertices directly relative to the camera.
void Draw(SubModelHeader* sub, uint32_t clip = 0, int group = 0) {
  ModelPose p = mtest::Identity();
  rend_DrawModel(sub, group, &p, 1, clip, 0);
}

TEST(Rend, FrontDrawnBackCulledEdgeOnDrawn) {
  struct Case { const char* name; int kind; size_t drawn; };
  // Only a strictly positive screen area is culled. The edge-on face has z = 0 at every corner, so
  // its area is exactly 0 and it still yields a record.
  const Case cases[] = {{"front", 0, 1}, {"back single-sided", 1, 0}, {"edge-on", 2, 1}};
  for (const Case& c : cases) {
    MainView view;
    Recorder rec;
    Model m;
    m.Group();
    if (c.kind == 0) FrontTriangle(m);
    if (c.kind == 1) BackTriangle(m);
    if (c.kind == 2) {
      int16_t a = m.V(1024, 256, 0), b = m.V(1024, 0, 0), d = m.V(1024, -256, 0);
      m.F(a, b, d);
    }
    Draw(m.Build());
    EXPECT_EQ(c.drawn, Recorder::List().size()) << c.name;
  }
}

// Screen positions at depths that are powers of two (where 2^32 / depth
// divides exactly) and beside them, against the projection in 64 bits.
TEST(Rend, ProjectionAtAndBesidePowerOfTwoDepths) {
  // The reciprocal is truncated, so neighbours of a power of two show rounding. Depth 16 gives x =
  // 4096 and exactly 1048576, while depth 17 gives x = 4352 and 986895 with a remainder of 256.
  // 32767 is the largest depth an int16_t holds.
  const int depths[] = {16, 17, 31, 32, 33, 255, 256, 257, 1024, 4095, 4096, 4097, 32767};
  for (int d : depths) {
    MainView view;
    Recorder rec;
    Model m;
    m.Group();
    int16_t a = m.V(d, 3, 5), b = m.V(d, 0, -4), c = m.V(d, -3, 5);
    m.F(a, b, c);
    Draw(m.Build());
    ASSERT_EQ(1u, Recorder::List().size()) << d;
    const ViewRecord* v = view_Main();
    const int32_t ys[3] = {3, 0, -3}, zs[3] = {5, -4, 5};
    for (int k = 0; k < 3; ++k) {
      // Model units carry 8 fraction bits and camera space carries 16, hence the factor 256.
      const int64_t x = int64_t{d} * 256, y = int64_t{ys[k]} * 256, z = int64_t{zs[k]} * 256;
      // Divides first and multiplies by the focal length after, because the truncation must happen
      // at the same point as in the renderer. For y = 3 at depth 16, 768 * 1048576 >> 16 is 12288,
      // or 3/16 in 16.16, times the focal length.
      const int64_t s = static_cast<int64_t>((uint64_t{1} << 32) / static_cast<uint64_t>(x)) * v->focal;
      const int64_t sx = std::clamp<int64_t>(int64_t{v->centreX} * 65536 - ((y * s) >> 16), -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD);
      const int64_t sy = std::clamp<int64_t>(int64_t{v->centreY} * 65536 - ((z * s) >> 16), -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD);
      EXPECT_EQ(sx, Recorder::List()[0].v[k].sx) << "depth " << d << " vertex " << k;
      EXPECT_EQ(sy, Recorder::List()[0].v[k].sy) << "depth " << d << " vertex " << k;
    }
  }
}

TEST(Rend, DoubleSidedBackIsReversedAndTakesTheNextMaterial) {
  MainView view;
  Recorder rec;
  Model m;
  m.materials[0].flags = MATF_TWO_SIDED;
  m.materials[0].animIndex = MODELBIN_ANIM_BACKSIDE;
  // Copied after the two-sided flag is set, so the material used for the back carries the flag
  // too. The POLY_TWO_SIDED check below relies on that.
  ModelMaterial back = m.materials[0];
  back.colour = 0x00FF0000;
  back.animIndex = 0;
  m.materials.push_back(back);
  m.Group();
  BackTriangle(m);
  SubModelHeader* sub = m.Build();
  Draw(sub);
  ASSERT_EQ(1u, Recorder::List().size());
  const auto& p = Recorder::List()[0];
  EXPECT_EQ(&sub->materials[1], p.material);
  EXPECT_TRUE(p.flags & POLY_TWO_SIDED);
  // Vertex 1 of the polygon is the face's vertex 2 (the bottom one).
  EXPECT_GT(p.v[1].sy, p.v[0].sy);
  EXPECT_EQ(p.v[2].sy, p.v[0].sy);

  // The last material has no next one: it draws itself.
  MainView view2;
  // A fresh Recorder is expected to begin with an empty list, which is why the size below is 1
  // again and not 2.
  Recorder rec2;
  Model m2;
  m2.materials[0].flags = MATF_TWO_SIDED;
  m2.materials[0].animIndex = MODELBIN_ANIM_BACKSIDE;
  m2.Group();
  BackTriangle(m2);
  SubModelHeader* sub2 = m2.Build();
  Draw(sub2);
  ASSERT_EQ(1u, Recorder::List().size());
  EXPECT_EQ(&sub2->materials[0], Recorder::List()[0].material);
}

TEST(Rend, StoreHoldsThreeThousandPolygonsAFrame) {
  MainView view;
  Recorder rec;
  Model m;
  m.Group();
  FrontTriangle(m);
  SubModelHeader* sub = m.Build();
  // Each draw adds one face, so the last of the REND_MAX_POLYS + 1 draws meets a full store. It
  // must be counted as dropped and leave no record.
  for (int i = 0; i < REND_MAX_POLYS + 1; ++i) Draw(sub);
  EXPECT_EQ(size_t(REND_MAX_POLYS), Recorder::List().size());
  EXPECT_EQ(1, rend_Counts().dropped);
  // A new frame starts an empty store.
  MainView next;
  Draw(sub);
  // The new view empties the store but not the Recorder, so the list keeps the full first frame
  // and gains one polygon.
  EXPECT_EQ(size_t(REND_MAX_POLYS) + 1, Recorder::List().size());
}

TEST(Rend, NearClippingSplitsOrShrinksFaces) {
  struct Case { const char* name; int behind; uint32_t clip; size_t polys; };
  // Cutting one corner off a triangle leaves a quadrilateral, stored as two triangles; cutting two
  // leaves one smaller triangle. Without clipping, or with 0x40 set, which turns clipping off, a
  // single corner behind the near plane rejects the whole face.
  const Case cases[] = {
      {"one behind", 1, VIEW_CLIP_NEAR, 2},
      {"two behind", 2, VIEW_CLIP_NEAR, 1},
      {"all behind", 3, VIEW_CLIP_NEAR, 0},
      {"one behind, not clipped", 1, 0, 0},  // never drawn from unprojected points
      {"clip flags with 0x40", 1, VIEW_CLIP_NEAR | 0x40, 0},
  };
  for (const Case& c : cases) {
    MainView view;
    Recorder rec;
    Model m;
    m.Group();
    int x[3] = {1024, 1024, 1024};
    // -256 model units is one world unit behind the camera, well beyond any rounding at the near
    // plane.
    for (int i = 0; i < c.behind; ++i) x[i] = -256;
    int16_t a = m.V(x[0], 256, 256), b = m.V(x[1], 0, -256), d = m.V(x[2], -256, 256);
    m.F(a, b, d);
    Draw(m.Build(), c.clip);
    ASSERT_EQ(c.polys, Recorder::List().size()) << c.name;
    // Vertices made on the near plane come from fixed-point interpolation, so a depth slightly
    // under VIEW_NEAR is tolerated.
    for (const auto& p : Recorder::List())
      for (const auto& v : p.v) EXPECT_GE(v.depth, VIEW_NEAR - 64) << c.name;
  }
}

TEST(Rend, ClipVertexLiesOnThePlaneWithInterpolatedUv) {
  RendVertex a{}, b{};
  a.x = -0x10000;
  b.x = 0x30000;
  b.y = 0x40000;
  RendVertex out{};
  // Distances to the plane x = 0: -1 and 3.
  rend_ClipVertex(&a, &b, -0x10000, 0x30000, 0, 0x10000, 0x40000, 0x50000, &out);
  // The crossing lies at 1 / (1 + 3), a quarter of the way from a to b. So x = -1 + 4/4 = 0, y =
  // 4/4 = 1, u goes from 0 towards 4 and reaches 1, and v goes from 1 towards 5 and reaches 2.
  EXPECT_NEAR(0, out.x, 2);
  EXPECT_NEAR(0x10000, out.y, 2);
  EXPECT_NEAR(0x10000, out.u, 2);
  EXPECT_NEAR(0x20000, out.v, 2);
  // A positive mark tells a vertex created by clipping from a model vertex; the model pass uses a
  // negative one for a vertex that has no valid pose.
  EXPECT_EQ(1, out.made);
}

TEST(Rend, ClipFacesKeepsVerticesInsideThePlane) {
  RendVertex vs[8] = {};
  ModelFace fs[4] = {};
  vs[0].x = -0x10000;  // outside x >= 0
  vs[1].x = 0x20000;
  vs[1].y = 0x10000;
  vs[2].x = 0x20000;
  vs[2].y = -0x10000;
  fs[0].vertex[0] = 0, fs[0].vertex[1] = 1, fs[0].vertex[2] = 2;
  fs[0].u[0] = 0, fs[0].u[1] = 0x30000, fs[0].u[2] = 0x30000;
  // In order: vertices, their count and capacity, faces, their count and capacity, and the dropped
  // count. The spare room is needed because clipping appends new vertices and faces to the same
  // arrays.
  RendWork w{vs, 3, 8, fs, 1, 4, 0};
  // Only the x coefficient is set and the offset is 0, so the sign of a vertex's x alone decides
  // which side it is on.
  const int32_t plane[4] = {1 << 22, 0, 0, 0};
  rend_ClipFaces(&w, plane);
  // Vertex 0 is outside, so both edges that meet there are cut. The two new vertices bring 3 to 5,
  // and the remaining quadrilateral takes two faces.
  EXPECT_EQ(2, w.faceCount);
  EXPECT_EQ(5, w.vertexCount);
  for (int f = 0; f < w.faceCount; ++f)
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(vs[fs[f].vertex[i]].x, -2);
    }
  EXPECT_NEAR(0x10000, vs[3].u, 4);  // a third of the way from u = 0 to 3
  // Full buffers: the face is dropped, never written past.
  RendWork full{vs, 3, 3, fs, 1, 1, 0};
  // The first clip rewrote face 0 in place, so its indices are restored before the second run.
  fs[0].vertex[0] = 0, fs[0].vertex[1] = 1, fs[0].vertex[2] = 2;
  rend_ClipFaces(&full, plane);
  EXPECT_EQ(1, full.dropped);
  // A first index of -1 marks a removed face, which the model pass skips.
  EXPECT_EQ(-1, fs[0].vertex[0]);
}

TEST(Rend, TranslucentDrawsFarthestFirst) {
  MainView view;
  Recorder rec;
  Model m;
  m.materials[0].flags = MATF_BLENDED;
  m.materials[0].alpha = 128;
  // The depths are out of order, so draw order alone would fail the check. 1024 appears twice,
  // which is why neighbours are compared with >= and not >.
  const int depths[] = {512, 1536, 1024, 768, 1280, 1024};
  for (int d : depths) {
    m.Group();
    FrontTriangle(m, d);
  }
  SubModelHeader* sub = m.Build();
  for (int g = 0; g < 6; ++g) Draw(sub, 0, g);
  // Blended polygons are held back when the model is drawn and reach the Recorder only through
  // rend_DrawTranslucent. That call returns how many it drew and leaves nothing for a second call.
  EXPECT_TRUE(Recorder::List().empty());
  EXPECT_EQ(6, rend_Counts().translucent);
  EXPECT_EQ(6, rend_DrawTranslucent());
  ASSERT_EQ(6u, Recorder::List().size());
  for (size_t i = 1; i < 6; ++i)
    EXPECT_GE(Recorder::List()[i - 1].v[0].depth, Recorder::List()[i].v[0].depth);
  EXPECT_EQ(0, rend_DrawTranslucent());
}

TEST(Rend, ListModeRoutes) {
  MainView view;
  Recorder rec;
  Model m;
  ModelMaterial direct = m.materials[0];
  direct.flags = MATF_DIRECT_LIST;
  ModelMaterial blend = m.materials[0];
  blend.flags = MATF_ALPHA;
  m.materials.push_back(direct);
  m.materials.push_back(blend);
  m.Group();
  FrontTriangle(m, 1024, 0);
  FrontTriangle(m, 1024, 1);
  FrontTriangle(m, 1024, 2);
  // List mode sorts polygons into lists and draws nothing at once, so each of the three materials
  // must raise a different counter while the Recorder stays empty. The mode is put back to 0
  // straight after the draw, since later tests expect direct drawing.
  rend_SetListMode(1);
  Draw(m.Build());
  rend_SetListMode(0);
  RendCounts c = rend_Counts();
  EXPECT_EQ(1, c.scan);
  EXPECT_EQ(1, c.direct);
  EXPECT_EQ(1, c.translucent);
  EXPECT_TRUE(Recorder::List().empty());
}

TEST(Rend, Lighting) {
  // Normals use 0x4000 for 1.0, so a component of 11585 on two axes makes a unit vector at 45
  // degrees.
  const int32_t k = 11585;  // 0x4000 * 0.707
  struct Case { const char* name; int nx, ny, nz; int back; int32_t lo, hi; };
  // A normal at right angles to the light gets exactly the ambient level, and one turned away
  // still gets a little more than that. With back set the normal counts as reversed, so the away
  // normal is lit fully.
  const Case cases[] = {
      {"facing the light", -k, 0, k, 0, 0xFFFF, 0xFFFF},
      {"away: a quarter", k, 0, -k, 0, REND_AMBIENT + 0x2000 - 64, REND_AMBIENT + 0x2000 + 64},
      {"edge-on", 0, 0x4000, 0, 0, REND_AMBIENT, REND_AMBIENT},
      {"back of a double-sided face", k, 0, -k, 1, 0xFFFF, 0xFFFF},
  };
  MainView view;
  Model m;
  m.Group();
  FrontTriangle(m);
  ModelPose p = mtest::Identity();
  // rend_Light reads light state that rend_DrawModel sets up for the group, so one draw has to
  // come first. Count-only mode lets it run without drawing, as this test has no Recorder.
  rend_SetCountOnly(1);
  rend_DrawModel(m.Build(), 0, &p, 1, 0, 0);  // sets the group's light
  rend_SetCountOnly(0);
  for (const Case& c : cases) {
    ModelNormal n{static_cast<int16_t>(c.nx), static_cast<int16_t>(c.ny), static_cast<int16_t>(c.nz), 0};
    int32_t l = rend_Light(&m.materials[0], &n, c.back);
    EXPECT_GE(l, c.lo) << c.name;
    EXPECT_LE(l, c.hi) << c.name;
  }
  ModelMaterial fixed = m.materials[0];
  fixed.flags = MATF_FIXED_LIGHT;
  fixed.light = 0x1234;
  ModelNormal n{-k, 0, k, 0};
  // The normal faces the light and would give full brightness, so getting 0x1234 shows that the
  // material's own value wins.
  EXPECT_EQ(0x1234, rend_Light(&fixed, &n, 0));
}

TEST(Rend, VertexNormalsCloseTogetherLightFlat) {
  struct Case { const char* name; int spread; bool lerp; };
  const Case cases[] = {{"same", 0, false}, {"close", 20, false}, {"apart", 6000, true}};
  for (const Case& c : cases) {
    MainView view;
    Recorder rec;
    Model m;
    m.Group();
    int16_t n0 = m.N(0, 0x4000, 0);
    // Only the middle normal tilts towards the light, so the spread alone controls how far its
    // light departs from that of the other two.
    int16_t n1 = m.N(-c.spread, 0x4000, c.spread);
    int16_t n2 = m.N(0, 0x4000, 0);
    FrontTriangle(m);
    ModelFace& f = m.faces.back();
    f.flags = FACEF_VERTEX_NORMALS;
    f.vertexNormal[0] = n0, f.vertexNormal[1] = n1, f.vertexNormal[2] = n2;
    Draw(m.Build());
    ASSERT_EQ(1u, Recorder::List().size());
    const auto& p = Recorder::List()[0];
    EXPECT_EQ(c.lerp, (p.flags & POLY_LIGHT_LERP) != 0) << c.name;
    // Lights that are nearly equal are collapsed to the first vertex's value, so the slightly
    // tilted normal must leave no trace in the record.
    if (!c.lerp) {
      EXPECT_EQ(p.v[0].light, p.v[1].light) << c.name;
    }
  }
}

TEST(Rend, AnimatedMaterialFramesAreBounded) {
  struct Case { int32_t counter; int frame; };
  // With three frames only counters 0 to 2 select a frame. A counter of 3, a negative one or a
  // huge one falls back to frame 0 and must not index past the materials.
  const Case cases[] = {{0, 0}, {2, 2}, {3, 0}, {-1, 0}, {1000000, 0}};
  for (const Case& c : cases) {
    MainView view;
    Recorder rec;
    Model m;
    m.materials[0].flags = MATF_ANIMATED;
    m.materials[0].animIndex = 5;
    m.materials[0].frames = 3;
    m.materials[0].period = 1;
    m.materials.push_back(m.materials[0]);
    m.materials.push_back(m.materials[0]);
    m.Group();
    FrontTriangle(m);
    SubModelHeader* sub = m.Build();
    rend_SetAnimCounter(5, c.counter);
    Draw(sub);
    ASSERT_EQ(1u, Recorder::List().size());
    EXPECT_EQ(&sub->materials[c.frame], Recorder::List()[0].material) << c.counter;
  }
}

TEST(Rend, BadIndicesDrawNothing) {
  MainView view;
  Recorder rec;
  Model m;
  m.Group();
  FrontTriangle(m);
  // There is a single material, so index 7 is out of range. The second face gets a valid material
  // but a vertex index far past the group, so each face fails for its own reason.
  m.faces.back().material = 7;
  FrontTriangle(m);
  m.faces.back().vertex[2] = 99;
  SubModelHeader* sub = m.Build();
  Draw(sub);
  // Group 5 does not exist in a model with one group.
  Draw(sub, 0, 5);
  ModelPose p = mtest::Identity();
  // Matrix index 1 with a pose count of 1 is one past the end.
  rend_DrawModel(sub, 0, &p, 1, 0, 1);
  EXPECT_TRUE(Recorder::List().empty());
}

int g_levelDrawn = -1;
// Every level shares the same submodel, so the level number passed to the hook is the only way to
// see which one was chosen.
void LevelHook(SubModelHeader*, uint32_t, DCB*, int level) { g_levelDrawn = level; }

TEST(Rend, SelectLodByProjectedRadius) {
  Model m;
  m.Group();
  SubModelHeader* sub = m.Build();
  ModelEntry e{};
  e.lodCount = 4;
  const int32_t thresholds[4] = {20 << 16, 8 << 16, 3 << 16, 0};
  for (int i = 0; i < 4; ++i) {
    e.thresholds[i] = thresholds[i];
    e.subModels[i] = sub;
    e.drawHooks[i] = LevelHook;
  }
  DCB d{};
  d.model = &e;
  struct Case { int32_t r; int level; };
  // Levels are tried from the finest, and the first whose threshold lies below the radius wins: 10
  // is under 20 but over 8, so level 1. A radius of 2 falls through to the last level with
  // threshold 0. At 0x8000, half a pixel, or less, nothing is drawn, and 0x8001 is just enough.
  const Case cases[] = {{30 << 16, 0}, {10 << 16, 1}, {2 << 16, 3}, {0x8001, 3}, {0x8000, -1}, {0, -1}};
  for (const Case& c : cases) {
    g_levelDrawn = -1;
    rend_SelectLod(&d, c.r, 0);
    EXPECT_EQ(c.level, g_levelDrawn) << c.r;
  }
  // A wrecked object with a husk draws the husk.
  ModelEntry husk = e;
  // With this threshold at 0 the husk answers level 0 for a radius of 10, where the ordinary model
  // would answer 1. The result therefore tells which entry was used.
  husk.thresholds[0] = 0;
  d.husk = &husk;
  d.flags = DCB_F_WRECKED;
  g_levelDrawn = -1;
  rend_SelectLod(&d, 10 << 16, 0);
  EXPECT_EQ(0, g_levelDrawn);
  d.model = nullptr;
  d.husk = nullptr;
  EXPECT_EQ(nullptr, rend_SelectLod(&d, 10 << 16, 0));
}

TEST(Rend, MmxTransformIsCloseToThePlainOne) {
  MainView view;
  Recorder rec;
  Model m;
  m.Group();
  FrontTriangle(m);
  SubModelHeader* sub = m.Build();
  Draw(sub);
  // Both draws land in one Recorder list, the plain one at index 0 and the MMX one at index 1. The
  // switch is global and is cleared after the draw.
  rend_SetMmx(1);
  Draw(sub);
  rend_SetMmx(0);
  ASSERT_EQ(2u, Recorder::List().size());
  for (int i = 0; i < 3; ++i) {
    // The MMX path drops the low 8 bits of each matrix entry, so exact equality can't be expected.
    // The limits are 2 pixels on screen and 1/64 unit in depth, both in 16.16.
    EXPECT_NEAR(Recorder::List()[0].v[i].sx, Recorder::List()[1].v[i].sx, 0x20000);
    EXPECT_NEAR(Recorder::List()[0].v[i].depth, Recorder::List()[1].v[i].depth, 0x400);
  }
}

// Snow draws a model as a sprite: turned to the camera whatever way the camera
// looks, scaled, at the level its size picks, and nothing behind the camera.
std::vector<Matrix34> g_spriteDraws;
// Copies the matrix out, so the test does not depend on how long the caller's pose array lives.
void RecordSprite(const SubModelHeader*, int, const ModelPose* poses, int, uint32_t, int index) {
  g_spriteDraws.push_back(poses[index].m);
}

TEST(Rend, SpritesFaceTheCameraAtTheirScale) {
  Model m;
  m.Group();
  // The triangle lies flat in the plane x = 0, so its front looks along the x axis, the direction
  // of view.
  int16_t a = m.V(0, 64, 64), b = m.V(0, 0, -64), c = m.V(0, -64, 64);
  m.F(a, b, c);
  SubModelHeader* sub = m.Build();
  ModelEntry e{};
  e.lodCount = 1;
  e.subModels[0] = sub;
  e.radius = 0x8000;
  rend_SetDrawTestHook(RecordSprite);
  struct Case {
    int32_t yaw;      // the camera's
    double x, y;      // the sprite, world units
    int32_t scale;
    size_t draws;
  };
  // Angles use the full 32-bit range for one turn, so 0x40000000 is a quarter and 0x80000000 a
  // half. The first case must stay ahead of the half-scale one, which is compared with ahead[0].
  const Case cases[] = {
      {0, 5, 0, 2 << 16, 1},
      {0x40000000, 0, 5, 2 << 16, 1},           // the camera turned a quarter: the sprite ahead again
      {int32_t(0x80000000u), -5, 0, 2 << 16, 1},
      {0, -5, 0, 2 << 16, 0},                   // behind the camera
      {0, 5, 0, 1 << 16, 1},
      {0, 4000, 0, 1 << 16, 0},                 // too small to see
  };
  std::vector<Matrix34> ahead;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.yaw);
    MainView view(k.yaw);
    g_spriteDraws.clear();
    rend_DrawSprite(view_Main(), &e, int32_t(k.x * 65536), int32_t(k.y * 65536), 0, k.scale);
    ASSERT_EQ(k.draws, g_spriteDraws.size());
    if (k.draws && k.scale == (2 << 16)) ahead.push_back(g_spriteDraws[0]);
    if (k.draws && k.scale == (1 << 16)) {
      // Half the size: every rotation entry halves (to within rounding).
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
          EXPECT_NEAR(ahead[0].m[r][col] / 2.0, g_spriteDraws[0].m[r][col], 2.0);
    }
  }
  // Straight ahead of three differently turned cameras the sprite looks the
  // same in camera space.
  ASSERT_EQ(3u, ahead.size());
  // Column 3, the position, is compared as well, because each sprite stands 5 units straight ahead
  // of its camera.
  for (size_t i = 1; i < ahead.size(); ++i)
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) EXPECT_NEAR(ahead[0].m[r][col], ahead[i].m[r][col], 64.0) << r << col;
  // The hook is global and would otherwise go on receiving the draws of later tests.
  rend_SetDrawTestHook(nullptr);
}


// ------------------------------------------------------------------------
// The model pass against the plain form it was first written in (every
// face copied and clipped against each flagged plane, every vertex looked
// at per face): the same records, in the same order, and the same counts.
namespace plain {

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Sat32(int64_t v) { return static_cast<int32_t>(Clamp64(v, INT32_MIN, INT32_MAX)); }

// Brings a vertex to 16.16 camera space in either arithmetic the renderer has. In MMX mode a
// rotation entry of 1 << 22 becomes 16384; times 1024 and shifted by 6 that is 0x40000, or 4.0.
// The other path widens the vertex by 256 and leaves the work to mat_TransformPoint.
void Transform(const Matrix34* m, const ModelVertex* v, RendVertex* out) {
  *out = RendVertex{};
  const int64_t p[3] = {v->x, v->y, v->z};
  int32_t r[3];
  for (int i = 0; i < 3; ++i) {
    if (rend_Mmx()) {
      int64_t s = 0;
      for (int j = 0; j < 3; ++j) s += static_cast<int64_t>(m->m[i][j] >> 8) * p[j];
      r[i] = Sat32((s >> 6) + m->m[i][3]);
    } else {
      const Point3 q{v->x * 256, v->y * 256, v->z * 256};
      Point3 o;
      mat_TransformPoint(m, &q, &o);
      r[i] = i == 0 ? o.x : (i == 1 ? o.y : o.z);
    }
  }
  out->x = r[0], out->y = r[1], out->z = r[2];
}

// A vertex nearer than VIEW_NEAR keeps screen position 0, 0. That is harmless only because
// DrawModel rejects each face that uses one.
void Project(const ViewRecord* view, RendVertex* v) {
  if (v->x < VIEW_NEAR) return;
  const int64_t s = static_cast<int64_t>((uint64_t{1} << 32) / static_cast<uint32_t>(v->x)) * view->focal;
  const int64_t sx = static_cast<int64_t>(view->centreX) * 65536 - ((static_cast<int64_t>(v->y) * s) >> 16);
  const int64_t sy = static_cast<int64_t>(view->centreY) * 65536 - ((static_cast<int64_t>(v->z) * s) >> 16);
  v->sx = static_cast<int32_t>(Clamp64(sx, -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD));
  v->sy = static_cast<int32_t>(Clamp64(sy, -VIEW_SCREEN_GUARD, VIEW_SCREEN_GUARD));
}

// Returns the material index for the current frame. A counter outside the frame count means frame
// 0, and a frame past the last material falls back to the starting index: index 4 of 6 with
// counter 2 would be 6, so 4 is kept.
int32_t Animated(const SubModelHeader* sub, int32_t index) {
  const ModelMaterial* mat = &sub->materials[index];
  if (!(mat->flags & MATF_ANIMATED) || mat->animIndex > 10) return index;
  const int32_t c = rend_AnimCounter(mat->animIndex);
  const int32_t next = index + ((c >= 0 && c < mat->frames) ? c : 0);
  return next < sub->materialCount ? next : index;
}

// The index counts from the group's first normal. It is checked against the group and then, as a
// 64-bit sum that can't overflow, against the whole submodel; a failure at either gives null.
const ModelNormal* Normal(const SubModelHeader* sub, const ModelGroup* g, int32_t index) {
  if (index < 0 || index >= g->normalCount) return nullptr;
  const int64_t at = static_cast<int64_t>(g->firstNormal) + index;
  return (at < 0 || at >= sub->normalCount) ? nullptr : &sub->normals[at];
}

struct Out {
  std::vector<PolyRecord> polys;
  int32_t faces = 0, dropped = 0;
};

// The light state must be the group's already (the real pass sets it).
void DrawModel(const SubModelHeader* sub, int group, const ModelPose* poses, int poseCount, uint32_t clipFlags,
               int matrixIndex, int32_t stored, bool additive, uint32_t argb, Out* out) {
  const ModelGroup* g = &sub->groups[group];
  const ViewRecord* view = rend_View();
  // Static, so the arrays keep the contents of the previous call. Only entries below the current
  // counts are valid.
  static RendVertex vertices[REND_MAX_VERTICES];
  static ModelFace faces[REND_MAX_FACES];
  const Matrix34* m = &poses[matrixIndex].m;
  const ModelVertex* src = &sub->vertices[g->firstVertex];
  for (int32_t i = 0; i < g->vertexCount; ++i) {
    const Matrix34* vm = m;
    // In a skinned group each vertex names its own pose. One with a pose outside the array is
    // marked with made = -1, so the faces that use it are skipped while the rest of the group
    // still draws.
    if (g->flags & 1u) {
      const int32_t pi = src[i].group;
      if (pi < 0 || pi >= poseCount) {
        vertices[i] = RendVertex{};
        vertices[i].made = -1;
        continue;
      }
      vm = &poses[pi].m;
    }
    Transform(vm, &src[i], &vertices[i]);
  }
  RendWork w{vertices, g->vertexCount, REND_MAX_VERTICES, nullptr, 0, REND_MAX_FACES, 0};
  if (clipFlags != 0 && !(clipFlags & 0x40)) {
    // Clipping rewrites faces in place, so it works on a copy and leaves the model untouched.
    // Faces beyond the copy's capacity are counted as dropped.
    const int32_t copy = g->faceCount < REND_MAX_FACES ? g->faceCount : REND_MAX_FACES;
    std::memcpy(faces, &sub->faces[g->firstFace], sizeof(ModelFace) * static_cast<size_t>(copy));
    w.faces = faces;
    w.faceCount = copy;
    w.dropped = g->faceCount - copy;
    // The order of the planes is part of the result: it decides which vertices and faces are
    // created and where they are appended, and the records are compared one by one.
    const struct { uint32_t flag; int plane; } order[5] = {
        {VIEW_CLIP_NEAR, VIEW_PLANE_NEAR}, {VIEW_CLIP_LEFT, VIEW_PLANE_LEFT}, {VIEW_CLIP_RIGHT, VIEW_PLANE_RIGHT},
        {VIEW_CLIP_BOTTOM, VIEW_PLANE_BOTTOM}, {VIEW_CLIP_TOP, VIEW_PLANE_TOP}};
    for (const auto& p : order)
      if (clipFlags & p.flag) rend_ClipFaces(&w, view->planes[p.plane]);
    // Looks only at vertices that clipping added. Rounding can leave one just short of the near
    // plane, and without this nudge the depth test below would throw its face away.
    for (int32_t i = g->vertexCount; i < w.vertexCount; ++i)
      if (vertices[i].x < VIEW_NEAR && vertices[i].x >= VIEW_NEAR - 256) vertices[i].x = VIEW_NEAR;
  } else {
    w.faces = &sub->faces[g->firstFace];
    w.faceCount = g->faceCount;
  }
  out->dropped += w.dropped;
  for (int32_t i = 0; i < w.vertexCount; ++i)
    if (vertices[i].made >= 0) Project(view, &vertices[i]);
  for (int32_t fi = 0; fi < w.faceCount; ++fi) {
    const ModelFace* f = &w.faces[fi];
    if (f->vertex[0] == -1) continue;
    // Counted before the validity and culling tests, so the total includes faces that never become
    // records.
    ++out->faces;
    // A full store ends the pass: one drop is counted, and the faces after it are neither counted
    // nor examined.
    if (stored + static_cast<int32_t>(out->polys.size()) >= REND_MAX_POLYS) {
      ++out->dropped;
      return;
    }
    if (f->material < 0 || f->material >= sub->materialCount) continue;
    int32_t matIndex = Animated(sub, f->material);
    const ModelMaterial* mat = &sub->materials[matIndex];
    if (mat->flags & MATF_NO_TEXTURE) continue;
    const RendVertex* v[3];
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const int32_t vi = f->vertex[i];
      if (vi < 0 || vi >= w.vertexCount) { ok = false; break; }
      v[i] = &vertices[vi];
      if (v[i]->made < 0 || v[i]->x < VIEW_NEAR) ok = false;
    }
    if (!ok) continue;
    // Twice the signed area, with 8 fraction bits. Edges of 32 pixels across and 16 down become
    // 131072 and 65536, whose product shifted by 16 is 131072, that is 512 * 256. Each product is
    // shifted on its own, which can differ in the last bit from shifting the difference.
    const int64_t x10 = (static_cast<int64_t>(v[1]->sx) - v[0]->sx) >> 4;
    const int64_t y10 = (static_cast<int64_t>(v[1]->sy) - v[0]->sy) >> 4;
    const int64_t x20 = (static_cast<int64_t>(v[2]->sx) - v[0]->sx) >> 4;
    const int64_t y20 = (static_cast<int64_t>(v[2]->sy) - v[0]->sy) >> 4;
    const int64_t area = ((x10 * y20) >> 16) - ((y10 * x20) >> 16);
    bool back = false;
    if (area > 0) {
      if (!(mat->flags & MATF_TWO_SIDED)) continue;
      back = true;
      // Moves on from the material already chosen by animation, and keeps it when no next one
      // exists. The flags, light and record below all use the new choice.
      if (mat->animIndex == MODELBIN_ANIM_BACKSIDE && matIndex + 1 < sub->materialCount) mat = &sub->materials[++matIndex];
    }
    PolyRecord rec{};
    for (int i = 0; i < 3; ++i) {
      rec.v[i].sx = v[i]->sx;
      rec.v[i].sy = v[i]->sy;
      rec.v[i].depth = v[i]->x;
      rec.v[i].u = f->u[i];
      rec.v[i].v = f->v[i];
    }
    int32_t flags = 0;
    // With 8 fraction bits, 65536 stands for 256 square pixels of doubled area.
    if (area > 65536 || area < -65536) flags |= POLY_LARGE;
    if (mat->flags & MATF_TWO_SIDED) flags |= POLY_TWO_SIDED;
    flags |= (mat->flags & MATF_TEXTURED) ? POLY_TEXTURED : POLY_FLAT;
    if (mat->flags & MATF_ALPHA) flags |= POLY_ALPHA_MAP;
    if (mat->flags & MATF_BLENDED) flags |= POLY_BLEND;
    if (additive) flags |= POLY_ADDITIVE;
    if ((f->flags & FACEF_VERTEX_NORMALS) && !(mat->flags & MATF_FIXED_LIGHT)) {
      int32_t l[3];
      for (int i = 0; i < 3; ++i) l[i] = rend_Light(mat, Normal(sub, g, f->vertexNormal[i]), back);
      // Only neighbouring pairs are compared, so lights of 0, 200 and 400 still count as flat and
      // all take 0, though the ends differ by 400.
      const int32_t d01 = l[0] - l[1], d12 = l[1] - l[2];
      const bool flat = d01 > -256 && d01 < 256 && d12 > -256 && d12 < 256;
      for (int i = 0; i < 3; ++i) rec.v[i].light = static_cast<uint32_t>(flat ? l[0] : l[i]);
      if (!flat) flags |= POLY_LIGHT_LERP;
    } else {
      const uint32_t l = static_cast<uint32_t>(rend_Light(mat, Normal(sub, g, f->normal), back));
      for (auto& pv : rec.v) pv.light = l;
    }
    // Done last, so texture coordinates and light travel with their vertices. Swapping two corners
    // turns the back face into front order.
    if (back) std::swap(rec.v[1], rec.v[2]);
    rec.flags = flags;
    rec.material = mat;
    rec.argb = argb;
    out->polys.push_back(rec);
  }
}

}  // namespace plain

// Also compares ix, iy and light2, which the plain pass never sets, so the real pass must leave
// them at their initial values too.
bool SamePoly(const PolyRecord& a, const PolyRecord& b) {
  if (a.flags != b.flags || a.material != b.material || a.argb != b.argb) return false;
  for (int i = 0; i < 3; ++i) {
    const PolyVertex &p = a.v[i], &q = b.v[i];
    if (p.sx != q.sx || p.sy != q.sy || p.depth != q.depth || p.u != q.u || p.v != q.v || p.ix != q.ix ||
        p.iy != q.iy || p.light != q.light || p.light2 != q.light2)
      return false;
  }
  return true;
}

struct Lcg {
  uint64_t s;
  uint32_t Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  // Both ends are included: Range(-1, 4) takes the remainder by 6, giving 0 to 5, and shifts it to
  // -1 to 4. It needs hi >= lo.
  int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// Random groups around and across the view's planes (a few far behind or
// beside it, a few reaching past it), skinned or not, with faces naming
// missing vertices, materials and normals, every material kind, and poses
// turned any way; clip flags of every plane set, none, or "no clipping".
TEST(Rend, ModelPassMatchesThePlainPass) {
  // The fixed seed repeats the same sequence, so a failing trial number can be run again. An extra
  // draw from it anywhere changes all that follows.
  Lcg rng{2024};
  const uint32_t clipCases[] = {0u, 0x3Eu, 0x40u | 0x3Eu, VIEW_CLIP_NEAR, VIEW_CLIP_LEFT | VIEW_CLIP_RIGHT,
                                VIEW_CLIP_TOP | VIEW_CLIP_BOTTOM, VIEW_CLIP_NEAR | VIEW_CLIP_BOTTOM, 0x01u};
  const uint32_t kinds[] = {0, MATF_TEXTURED, MATF_TWO_SIDED, MATF_TWO_SIDED | MATF_TEXTURED, MATF_FIXED_LIGHT,
                            MATF_BLENDED, MATF_ALPHA, MATF_ALPHA | MATF_TEXTURED, MATF_NO_TEXTURE, MATF_ANIMATED};
  int compared = 0, clippedAway = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    MainView view(static_cast<int32_t>(rng.Next()));
    rend_SetMmx(trial % 5 == 4);
    for (int k = 0; k < REND_ANIM_COUNTERS; ++k) rend_SetAnimCounter(k, rng.Range(-1, 4));
    Model m;
    m.materials.clear();
    for (int i = 0; i < 6; ++i) {
      ModelMaterial mat{};
      mat.flags = kinds[rng.Next() % 10];
      mat.colour = rng.Next() & 0xFFFFFF;
      mat.alpha = static_cast<uint8_t>(rng.Next());
      mat.light = rng.Range(-100, 0x12000);
      mat.frames = static_cast<uint8_t>(rng.Range(1, 3));
      // The range reaches 11, one past the last index that the animation lookup accepts, so that
      // limit is tested too.
      mat.animIndex = rng.Next() % 4 == 0 ? MODELBIN_ANIM_BACKSIDE : static_cast<uint8_t>(rng.Range(0, 11));
      m.materials.push_back(mat);
    }
    const bool skinned = trial % 3 == 1;
    m.Group(-1, skinned ? 1u : 0u);
    // Near, mid or far from the view, spread wide or tight; now and then a
    // tight group well inside the view with more faces than clipping's
    // working copy holds.
    const bool many = trial % 50 == 7;
    const int32_t reach = many || rng.Next() % 2 ? 600 : 6000;
    const int32_t ahead = many ? 8000 : rng.Range(-2000, 9000);
    const int vertexCount = rng.Range(3, 40);
    // Pose indices run from -1 to 3 while three poses are passed, so both ends are invalid when
    // the group is skinned.
    for (int i = 0; i < vertexCount; ++i)
      m.V(ahead + rng.Range(-reach, reach), rng.Range(-reach, reach), rng.Range(-reach, reach),
          static_cast<int16_t>(rng.Range(-1, 3)));
    for (int i = 0; i < 6; ++i) m.N(rng.Range(-0x4000, 0x4000), rng.Range(-0x4000, 0x4000), rng.Range(-0x4000, 0x4000));
    // Now and then more faces than clipping's working copy holds.
    const int faceCount = many ? REND_MAX_FACES + 100 : rng.Range(1, 60);
    for (int i = 0; i < faceCount; ++i) {
      auto vertex = [&] {
        // About one index in 50 is one past the end and another is -5. The negative case avoids
        // -1, which in the first slot would mean a removed face and not a bad index.
        const uint32_t r = rng.Next() % 50;
        return static_cast<int16_t>(r == 0 ? vertexCount : (r == 1 ? -5 : rng.Range(0, vertexCount - 1)));
      };
      const int16_t a = vertex(), b = vertex(), c = vertex();
      // Six materials and six normals exist, so -1 and 6 miss on either side.
      ModelFace& f = m.F(a, b, c, rng.Range(-1, 6), static_cast<int16_t>(rng.Range(-1, 6)));
      if (rng.Next() % 60 == 0) f.vertex[0] = -1;
      if (rng.Next() % 2) f.flags |= FACEF_VERTEX_NORMALS;
      for (int k = 0; k < 3; ++k) {
        f.vertexNormal[k] = static_cast<int16_t>(rng.Range(-1, 6));
        f.u[k] = rng.Range(0, 0x10000);
        f.v[k] = rng.Range(0, 0x10000);
      }
    }
    SubModelHeader* sub = m.Build();
    ModelPose poses[3];
    for (ModelPose& p : poses) {
      p = mtest::Identity();
      const PosAngles pa{rng.Range(-0x20000, 0x20000), rng.Range(-0x20000, 0x20000), rng.Range(-0x20000, 0x20000),
                         rng.Next() % 3 ? 0u : rng.Next(), rng.Next() % 3 ? 0u : rng.Next(), rng.Next() % 3 ? 0u : rng.Next()};
      Matrix34 world;
      mat_FromOrientation(&world, &pa);
      // The camera is applied after the model's own placement, so the pose takes vertices straight
      // to camera space, where the clip planes apply.
      mat_Multiply(&view_Main()->camera, &world, &p.m);
    }
    const uint32_t clip = many ? 0x3Eu : clipCases[rng.Next() % 8];
    const bool additive = trial % 7 == 3;
    const uint32_t argb = trial % 11 == 5 ? 0x80402010u : 0u;
    rend_SetAdditive(additive);
    rend_SetColourOverride(argb);
    Recorder record;
    rend_DrawModel(sub, 0, poses, 3, clip, trial % 3);
    plain::Out want;
    // Runs after the real pass, whose group light rend_Light still holds. The stored count is 0
    // because each trial's new view begins with an empty store.
    plain::DrawModel(sub, 0, poses, 3, clip, trial % 3, 0, additive, argb, &want);
    const RendCounts got = rend_Counts();
    // Stops the trial on a mismatch, so the loop below never indexes beyond the real pass's
    // records.
    ASSERT_EQ(static_cast<int32_t>(want.polys.size()), got.polys);
    EXPECT_EQ(want.faces, got.faces);
    EXPECT_EQ(want.dropped, got.dropped);
    for (size_t i = 0; i < want.polys.size(); ++i) ASSERT_TRUE(SamePoly(want.polys[i], rend_Polys()[i])) << "poly " << i;
    compared += got.polys;
    // Takes in each face that gave no record, whether culled, malformed or clipped.
    clippedAway += got.faces - got.polys;
  }
  rend_SetMmx(0);
  rend_SetAdditive(0);
  rend_SetColourOverride(0);
  // Guards against a test that passes because almost nothing was drawn or rejected.
  EXPECT_GT(compared, 2000);  // the cases reach the records
  EXPECT_GT(clippedAway, 500);
}

}  // namespace
