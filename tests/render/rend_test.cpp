#include "render/rend.h"

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "world/dcb.h"

namespace {

using mtest::MainView;
using mtest::Model;
using mtest::Recorder;

// A triangle 4 units ahead that faces the camera.
void FrontTriangle(Model& m, int depth = 1024, int32_t material = 0, int16_t normal = -1) {
  int16_t a = m.V(depth, 256, 256), b = m.V(depth, 0, -256), c = m.V(depth, -256, 256);
  m.F(a, b, c, material, normal);
}
void BackTriangle(Model& m, int32_t material = 0) {
  int16_t a = m.V(1024, 256, 256), b = m.V(1024, -256, 256), c = m.V(1024, 0, -256);
  m.F(a, b, c, material);
}

void Draw(SubModelHeader* sub, uint32_t clip = 0, int group = 0) {
  ModelPose p = mtest::Identity();
  rend_DrawModel(sub, group, &p, 1, clip, 0);
}

TEST(Rend, FrontDrawnBackCulledEdgeOnDrawn) {
  struct Case { const char* name; int kind; size_t drawn; };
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

TEST(Rend, DoubleSidedBackIsReversedAndTakesTheNextMaterial) {
  MainView view;
  Recorder rec;
  Model m;
  m.materials[0].flags = MATF_TWO_SIDED;
  m.materials[0].animIndex = MODELBIN_ANIM_BACKSIDE;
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
  for (int i = 0; i < REND_MAX_POLYS + 1; ++i) Draw(sub);
  EXPECT_EQ(size_t(REND_MAX_POLYS), Recorder::List().size());
  EXPECT_EQ(1, rend_Counts().dropped);
  // A new frame starts an empty store.
  MainView next;
  Draw(sub);
  EXPECT_EQ(size_t(REND_MAX_POLYS) + 1, Recorder::List().size());
}

TEST(Rend, NearClippingSplitsOrShrinksFaces) {
  struct Case { const char* name; int behind; uint32_t clip; size_t polys; };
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
    for (int i = 0; i < c.behind; ++i) x[i] = -256;
    int16_t a = m.V(x[0], 256, 256), b = m.V(x[1], 0, -256), d = m.V(x[2], -256, 256);
    m.F(a, b, d);
    Draw(m.Build(), c.clip);
    ASSERT_EQ(c.polys, Recorder::List().size()) << c.name;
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
  EXPECT_NEAR(0, out.x, 2);
  EXPECT_NEAR(0x10000, out.y, 2);
  EXPECT_NEAR(0x10000, out.u, 2);
  EXPECT_NEAR(0x20000, out.v, 2);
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
  RendWork w{vs, 3, 8, fs, 1, 4, 0};
  const int32_t plane[4] = {1 << 22, 0, 0, 0};
  rend_ClipFaces(&w, plane);
  EXPECT_EQ(2, w.faceCount);
  EXPECT_EQ(5, w.vertexCount);
  for (int f = 0; f < w.faceCount; ++f)
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(vs[fs[f].vertex[i]].x, -2);
    }
  EXPECT_NEAR(0x10000, vs[3].u, 4);  // a third of the way from u = 0 to 3
  // Full buffers: the face is dropped, never written past.
  RendWork full{vs, 3, 3, fs, 1, 1, 0};
  fs[0].vertex[0] = 0, fs[0].vertex[1] = 1, fs[0].vertex[2] = 2;
  rend_ClipFaces(&full, plane);
  EXPECT_EQ(1, full.dropped);
  EXPECT_EQ(-1, fs[0].vertex[0]);
}

TEST(Rend, TranslucentDrawsFarthestFirst) {
  MainView view;
  Recorder rec;
  Model m;
  m.materials[0].flags = MATF_BLENDED;
  m.materials[0].alpha = 128;
  const int depths[] = {512, 1536, 1024, 768, 1280, 1024};
  for (int d : depths) {
    m.Group();
    FrontTriangle(m, d);
  }
  SubModelHeader* sub = m.Build();
  for (int g = 0; g < 6; ++g) Draw(sub, 0, g);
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
  const int32_t k = 11585;  // 0x4000 * 0.707
  struct Case { const char* name; int nx, ny, nz; int back; int32_t lo, hi; };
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
    if (!c.lerp) {
      EXPECT_EQ(p.v[0].light, p.v[1].light) << c.name;
    }
  }
}

TEST(Rend, AnimatedMaterialFramesAreBounded) {
  struct Case { int32_t counter; int frame; };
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
  m.faces.back().material = 7;
  FrontTriangle(m);
  m.faces.back().vertex[2] = 99;
  SubModelHeader* sub = m.Build();
  Draw(sub);
  Draw(sub, 0, 5);
  ModelPose p = mtest::Identity();
  rend_DrawModel(sub, 0, &p, 1, 0, 1);
  EXPECT_TRUE(Recorder::List().empty());
}

int g_levelDrawn = -1;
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
  const Case cases[] = {{30 << 16, 0}, {10 << 16, 1}, {2 << 16, 3}, {0x8001, 3}, {0x8000, -1}, {0, -1}};
  for (const Case& c : cases) {
    g_levelDrawn = -1;
    rend_SelectLod(&d, c.r, 0);
    EXPECT_EQ(c.level, g_levelDrawn) << c.r;
  }
  // A wrecked object with a husk draws the husk.
  ModelEntry husk = e;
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
  rend_SetMmx(1);
  Draw(sub);
  rend_SetMmx(0);
  ASSERT_EQ(2u, Recorder::List().size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Recorder::List()[0].v[i].sx, Recorder::List()[1].v[i].sx, 0x20000);
    EXPECT_NEAR(Recorder::List()[0].v[i].depth, Recorder::List()[1].v[i].depth, 0x400);
  }
}

// Snow draws a model as a sprite: turned to the camera whatever way the camera
// looks, scaled, at the level its size picks, and nothing behind the camera.
std::vector<Matrix34> g_spriteDraws;
void RecordSprite(const SubModelHeader*, int, const ModelPose* poses, int, uint32_t, int index) {
  g_spriteDraws.push_back(poses[index].m);
}

TEST(Rend, SpritesFaceTheCameraAtTheirScale) {
  Model m;
  m.Group();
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
  for (size_t i = 1; i < ahead.size(); ++i)
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) EXPECT_NEAR(ahead[0].m[r][col], ahead[i].m[r][col], 64.0) << r << col;
  rend_SetDrawTestHook(nullptr);
}

}  // namespace
