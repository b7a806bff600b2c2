// The model store: loading and checking model files, finding, sharing,
// variants, the integrity faults and the colour set-up.
#include "render/modelbin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "gfx2d/color.h"
#include "tools/kit/model3di.h"
#include "tools/kit/pff.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

// A failed build is reported but does not stop the test. The layout, when asked for, gives the
// byte offsets needed to damage single fields.
std::vector<uint8_t> build(const KitModel& m, KitModelLayout* layout = nullptr) {
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(kit_Model3diBuild(m, &out, &err, layout)) << err;
  return out;
}

// The number of live heap blocks; comparing it before and after shows whether a load or a free
// left one behind.
uint32_t heap_Blocks() {
  uint32_t blocks = 0;
  mem_GetStats(&blocks, nullptr, nullptr);
  return blocks;
}

// Each test starts with a fresh heap and an empty store. The variant, texture sharing and upload
// function are module settings that would carry over from the test before, so they are set back as
// well.
struct Models : ::testing::Test {
  void SetUp() override {
    mem_ResetAll();
    // The sizes must be set before mem_Init, which makes the heaps from them.
    mem_SetHeapSizes(24 << 20, 64 << 10, 256 << 10);
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysMem(), 0);
    file_Reset();
    modelbin_Reset();
    modelbin_SetWorldVariant(0);
    modelbin_SetShareTextures(1);
    modelbin_SetHwUpload(nullptr);
    color_Reset();
  }
  void TearDown() override {
    // The models go first, while the heap that holds their blocks still exists.
    modelbin_FreeAll();
    file_Reset();
    mem_ResetAll();
  }
  ModelEntry* load(const std::vector<uint8_t>& image, const char* name = "crate.3di") {
    // The tag 7 is an arbitrary mark that can be found again in the texture entries.
    return modelbin_LoadMemory(image.data(), image.size(), name, 7);
  }
};

TEST_F(Models, LoadsLevelsAndNamesThemFromTheFileName) {
  // The half size 0x8000 is half a unit, so the box's corners lie at 128 in 1/256 units.
  KitModel m = kit_Model3diBox("Crate", 0x8000);
  m.subModels.push_back(m.subModels[0]);
  m.thresholds[0] = 0x40000;
  m.thresholds[1] = 0x10000;
  ModelEntry* e = load(build(m), "crate.3di");
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  // The entry keeps the name stored in the model, while the levels below are named after the file
  // with a suffix for each level.
  EXPECT_STREQ(e->name, "Crate");
  EXPECT_EQ(e->lodCount, 2);
  EXPECT_EQ(e->thresholds[0], 0x40000);
  EXPECT_EQ(e->classCodes[0], 0x676e7263u);  // "gnrc"
  ASSERT_NE(e->subModels[0], nullptr);
  ASSERT_NE(e->subModels[1], nullptr);
  // Levels past lodCount are null, not copies of the last one.
  EXPECT_EQ(e->subModels[2], nullptr);
  EXPECT_EQ(e->subModels[3], nullptr);
  EXPECT_STREQ(e->subModels[0]->name, "crate-H");
  EXPECT_STREQ(e->subModels[1]->name, "crate-M");
  EXPECT_EQ(e->radius, 0x10000);
  const SubModelHeader* s = e->subModels[0];
  EXPECT_EQ(s->vertexCount, 8);
  EXPECT_EQ(s->faceCount, 12);
  EXPECT_EQ(s->groupCount, 1);
  EXPECT_EQ(s->groups[0].faceCount, 12);
  EXPECT_EQ(s->faces[11].material, 0);
  EXPECT_EQ(s->vertices[7].x, 128);
  EXPECT_EQ(modelbin_ModelCount(), 1);
  EXPECT_EQ(modelbin_SubModelCount(), 2);
  EXPECT_EQ(modelbin_IntegrityCheck(), nullptr);
}

TEST_F(Models, LongFileNamesStillFitTheLevelNames) {
  ModelEntry* e = load(build(kit_Model3diBox("x", 0x8000)), "averyveryverylongname.3di");
  ASSERT_NE(e, nullptr);
  // 13 letters and the two of the suffix make 15, which leaves one byte of a 16-byte name for the
  // terminator. The file name is cut, never the suffix.
  EXPECT_STREQ(e->subModels[0]->name, "averyveryvery-H");
}

TEST_F(Models, FindLoadsFromDiskOnceAndIgnoresCase) {
  // Enters the directory, as the lookup opens files by plain name relative to the current one.
  TestDir tmp("br2_models_", TestDir::Enter);
  ASSERT_TRUE(tmp.ok());
  std::string err;
  ASSERT_TRUE(kit_Model3diWrite("Crate.3DI", kit_Model3diBox("crate", 0x8000), &err)) << err;
  // Starts at a value Find does not give, so the checks show that it is written on every path.
  int isNew = -1;
  ModelEntry* a = modelbin_Find("CRATE", 3, &isNew);
  ASSERT_NE(a, nullptr) << modelbin_LastError();
  EXPECT_EQ(isNew, 1);
  ModelEntry* b = modelbin_Find("crate", 3, &isNew);
  // The same pointer comes back for a name in other case, and nothing is loaded a second time.
  EXPECT_EQ(b, a);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(modelbin_Find("missing", 3, &isNew), nullptr);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(modelbin_ModelCount(), 1);
}

// The tank is in the first archive and the rock in the second. Whichever one the search ended in,
// and also when it found nothing, the main archive must be current again, or later reads would
// look in the wrong place.
TEST_F(Models, FindReadsFromEitherArchiveAndSelectsTheMainOneAgain) {
  TestDir tmp("br2_models_", TestDir::Enter);
  ASSERT_TRUE(tmp.ok());
  std::string err;
  std::vector<uint8_t> a = build(kit_Model3diBox("tank", 0x8000)), b = build(kit_Model3diQuad("rock", 4));
  ASSERT_TRUE(kit_PffWrite("br2.pff", {{"tank.3di", a, true}}, &err)) << err;
  ASSERT_TRUE(kit_PffWrite("terrains.pff", {{"rock.3di", b, false}}, &err)) << err;
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", "."), 0);
  int isNew = 0;
  ModelEntry* tank = modelbin_Find("tank", 0, &isNew);
  ASSERT_NE(tank, nullptr) << modelbin_LastError();
  EXPECT_EQ(isNew, 1);
  EXPECT_STREQ(tank->subModels[0]->name, "tank-H");
  ModelEntry* rock = modelbin_Find("ROCK", 0, &isNew);
  ASSERT_NE(rock, nullptr) << modelbin_LastError();
  // endTexture is one past the last, so the difference is the number of textures.
  EXPECT_EQ(rock->endTexture - rock->firstTexture, 1);
  EXPECT_EQ(file_CurrentArchive(), pff_MainArchive());
  EXPECT_EQ(modelbin_Find("nothing", 0, &isNew), nullptr);
  EXPECT_EQ(file_CurrentArchive(), pff_MainArchive());
  // The directory object goes away at the end of this body, before TearDown, so the archives are
  // let go here first.
  file_Reset();
}

// Separators, drive colons, double dots, empty names and overlong ones are refused before a file
// is looked for, so a name cannot lead out of the game's directory. The long one here has 70
// characters.
TEST_F(Models, FindTakesOnlyPlainFileNames) {
  const char* names[] = {"", "../crate", "dir/crate", "dir\\crate", "a..b", "c:crate",
                         "namethatislongerthansixtythreecharactersnamethatislongerthansixtythree"};
  for (const char* n : names) {
    int isNew = -1;
    EXPECT_EQ(modelbin_Find(n, 0, &isNew), nullptr) << n;
    EXPECT_EQ(isNew, 0);
  }
  EXPECT_FALSE(modelbin_IsPlainName(nullptr));
  EXPECT_TRUE(modelbin_IsPlainName("crate.3di"));
}

// Damage to one field of a good file; every case must be refused and leave
// the tables and the heap as they were.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const KitModelLayout&)> apply;
};

TEST_F(Models, RefusesDamagedFilesAndLeavesNothingBehind) {
  KitModel good = kit_Model3diQuad("quad", 8);
  // The plain quad is given one such record, so that the record range case has something to
  // damage.
  good.subModels[0].rec80 = {1};
  good.subModels[0].rec8Count = 1;
  good.subModels[0].groups[0].rec80Count = 1;
  KitModelLayout L;
  std::vector<uint8_t> base = build(good, &L);
  // The undamaged file has to load, or the refusals below would prove nothing about the damage.
  ASSERT_NE(load(base), nullptr) << modelbin_LastError();
  modelbin_FreeAll();
  const size_t sh = L.subHeaders[0], sd = L.subData[0], th = L.textureHeaders[0];
  const KitModelLayout::Arrays a = L.arrays[0];
  // These return closures that hold the offset and value by copy, so they stay usable in the table
  // after the helper has returned.
  auto s32 = [](size_t off, int32_t v) {
    return [off, v](std::vector<uint8_t>& f, const KitModelLayout&) { wr_s32le(f.data() + off, v); };
  };
  auto s16 = [](size_t off, int16_t v) {
    return [off, v](std::vector<uint8_t>& f, const KitModelLayout&) { wr_s16le(f.data() + off, v); };
  };
  auto u8 = [](size_t off, uint8_t v) {
    return [off, v](std::vector<uint8_t>& f, const KitModelLayout&) { f[off] = v; };
  };
  // Most cases go just past a limit of this quad: it has 4 vertices, so vertex index 4 is the
  // first bad one, and an 8 by 8 texture holds 64 bytes, so a size of 65 is wrong. A group may not
  // name itself as its parent either.
  const Damage cases[] = {
      {"magic", u8(0, 'X')},
      {"version 7", u8(3, 7)},
      {"no levels", s32(20, 0)},
      {"five levels", s32(20, 5)},
      {"negative texture count", s32(124, -1)},
      {"too many textures", s32(124, 2501)},
      {"texture size", s32(th + 28, 65)},
      {"texture too wide", [th](std::vector<uint8_t>& f, const KitModelLayout&) {
         // 4096 times 0 is 0, which agrees with the stored size, so only a check of the width
         // itself can refuse this file.
         wr_u16le(f.data() + th + 36, 4096);
         wr_u16le(f.data() + th + 38, 0);
         wr_u32le(f.data() + th + 28, 0);
       }},
      {"data size", s32(sh + 20, int32_t(rd_u32le(base.data() + sh + 20) + 1))},
      {"negative vertex count", s32(sh + 128, -1)},
      {"sub-model frames 0", s16(sh + 66, 0)},
      {"sub-model period 0", s16(sh + 90, 0)},
      {"vertex group", s16(sd + a.vertices + 6, 1)},
      {"face vertex", s16(sd + a.faces + 30, 4)},
      {"face vertex negative", s16(sd + a.faces + 32, -2)},
      {"face normal", s16(sd + a.faces + 2, 1)},
      {"face vertex normal", s16(sd + a.faces + 38, 9)},
      {"group vertex sum", s32(sd + a.groups + 4, 5)},
      {"group negative faces", s32(sd + a.groups + 12, -1)},
      {"group parent", s32(sd + a.groups + 36, 1)},
      {"group parent self", s32(sd + a.groups + 36, 0)},
      {"record range", s32(sd + a.rec80 + 72, 2)},
      {"animation index", u8(sd + a.materials + 31, 11)},
      {"back side without next", u8(sd + a.materials + 31, 127)},
      {"animated without frames", [sd, a](std::vector<uint8_t>& f, const KitModelLayout&) {
         // Turns the animation on and gives a period but leaves the frame count at zero; the next
         // case does the reverse, so each lacks one thing only.
         wr_u32le(f.data() + sd + a.materials + 16, 0x4001);
         wr_s16le(f.data() + sd + a.materials + 28, 10);
       }},
      {"animated without period", [sd, a](std::vector<uint8_t>& f, const KitModelLayout&) {
         wr_u32le(f.data() + sd + a.materials + 16, 0x4001);
         f[sd + a.materials + 30] = 1;
       }},
      {"cut short", [](std::vector<uint8_t>& f, const KitModelLayout&) { f.resize(f.size() - 1); }},
      {"header only", [](std::vector<uint8_t>& f, const KitModelLayout&) { f.resize(124); }},
      {"empty", [](std::vector<uint8_t>& f, const KitModelLayout&) { f.clear(); }},
  };
  // Taken after the good model was freed, so it is the level each refused load must return to.
  uint32_t blocks = heap_Blocks();
  for (const Damage& c : cases) {
    // A fresh copy each time keeps the damage from adding up.
    std::vector<uint8_t> f = base;
    c.apply(f, L);
    EXPECT_EQ(load(f), nullptr) << c.what;
    EXPECT_STRNE(modelbin_LastError(), "") << c.what;
    EXPECT_EQ(modelbin_ModelCount(), 0) << c.what;
    EXPECT_EQ(modelbin_TextureCount(), 0) << c.what;
    EXPECT_EQ(modelbin_SubModelCount(), 0) << c.what;
    // A load can fail after some blocks were taken, and those must have been given back.
    EXPECT_EQ(heap_Blocks(), blocks) << c.what;
  }
  // Files refused for their structure leave no integrity message, unlike the content faults tested
  // further down.
  EXPECT_EQ(modelbin_IntegrityCheck(), nullptr);
}

// A face's indices count within its group's own vertices and normals: the
// child part's faces name vertices 0..7 and normals 0..5 of its group, and an
// index past its group is refused even where the level's lists are longer.
TEST_F(Models, FaceIndicesCountWithinTheirGroup) {
  // Two boxes joined: vertices 0 to 7 and faces 0 to 11 are the parent's, and the child has the
  // second half of each list.
  const KitModel good = kit_Model3diJointed("mast");
  ASSERT_EQ(good.subModels[0].groups.size(), 2u);
  for (size_t f = 12; f < 24; ++f)
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(good.subModels[0].faces[f].vertex[k], 8) << f;
      ASSERT_LT(good.subModels[0].faces[f].vertexNormal[k], 6) << f;
    }
  ModelEntry* e = load(build(good));
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  // Added to a face's own index to reach the level's list: index 3 in the child means vertex 11.
  EXPECT_EQ(e->subModels[0]->groups[1].firstVertex, 8);
  EXPECT_EQ(e->subModels[0]->groups[1].firstNormal, 6);
  modelbin_FreeAll();
  struct Case {
    const char* what;
    std::function<void(KitFace&)> damage;
    const char* error;
  } cases[] = {
      {"vertex past the group", [](KitFace& f) { f.vertex[1] = 8; }, "face with a bad vertex index"},
      {"normal past the group", [](KitFace& f) { f.normal = 6; }, "face with a bad normal index"},
      {"vertex normal past the group", [](KitFace& f) { f.vertexNormal[2] = 6; }, "face with a bad vertex normal index"},
  };
  for (const Case& c : cases) {
    KitModel bad = good;
    // Vertex 8 exists in the level's list of 16 but lies past the child's own 0 to 7, so a check
    // against the whole list would let it through.
    c.damage(bad.subModels[0].faces[12]);  // the child part's first face
    EXPECT_EQ(load(build(bad)), nullptr) << c.what;
    EXPECT_NE(std::string(modelbin_LastError()).find(c.error), std::string::npos) << c.what << ": " << modelbin_LastError();
    EXPECT_EQ(modelbin_ModelCount(), 0) << c.what;
  }
}

// These files are well formed, so the structure checks let them pass, but their content could not
// be drawn. The model is refused and the message is kept, so that whoever starts the mission can
// find it afterwards.
TEST_F(Models, IntegrityFaultsRefuseTheModelAndStopTheMissionStart) {
  struct Case {
    const char* what;
    std::function<void(KitModel&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"width 100", [](KitModel& m) {
         // The texel count is made to fit the new size, here 100 times 1 and below 8 times 3, so
         // that only the rule about the dimension is broken.
         m.textures[0].width = 100;
         m.textures[0].height = 1;
         m.textures[0].texels.assign(100, 1);
       }, "modelbin_IntegrityCheck(): quad-H, bad texture size_x: quadtexture"},
      {"height 3", [](KitModel& m) {
         m.textures[0].height = 3;
         m.textures[0].texels.assign(24, 1);
       }, "modelbin_IntegrityCheck(): quad-H, bad texture size_y: quadtexture"},
      {"material name of 12", [](KitModel& m) { m.subModels[0].materials[0].name = "twelvechars!"; },
       "modelbin_IntegrityCheck(): Bad material name in model quad-H"},
      {"animation overrun", [](KitModel& m) {
         KitMaterial& mat = m.subModels[0].materials[0];
         mat.flags |= 0x4000;
         // Frames are consecutive materials, so two frames starting at the only material run past
         // the end of the list.
         mat.frames = 2;
         mat.period = 50;
       }, "modelbin_IntegrityCheck(): Animation overrun in model quad-H"},
      {"face material", [](KitModel& m) { m.subModels[0].faces[1].material = 1; },
       "modelbin_IntegrityCheck(): Bad face->mat ptr in model quad-H"},
      {"no materials", [](KitModel& m) { m.subModels[0].materials.clear(); },
       "modelbin_IntegrityCheck(): Bad face->mat ptr in model quad-H"},
  };
  for (const Case& c : cases) {
    // Clears the message of the case before, which would otherwise hide the new one.
    modelbin_FreeAll();
    KitModel m = kit_Model3diQuad("quad", 8);
    // Twelve characters, of which the messages show eleven: the stored name keeps its last byte
    // for the terminator.
    m.textures[0].name = "quadtexture1";
    c.change(m);
    EXPECT_EQ(load(build(m), "quad.3di"), nullptr) << c.what;
    EXPECT_EQ(modelbin_TextureCount(), 0) << c.what;
    const char* msg = modelbin_IntegrityCheck();
    ASSERT_NE(msg, nullptr) << c.what;
    EXPECT_STREQ(msg, c.message) << c.what;
  }
  // The first fault stays the message; FreeAll clears it.
  KitModel bad = kit_Model3diQuad("quad", 8);
  bad.subModels[0].faces[0].material = -1;
  modelbin_FreeAll();
  EXPECT_EQ(load(build(bad), "first.3di"), nullptr);
  EXPECT_EQ(load(build(bad), "second.3di"), nullptr);
  EXPECT_STREQ(modelbin_IntegrityCheck(), "modelbin_IntegrityCheck(): Bad face->mat ptr in model first-H");
  modelbin_FreeAll();
  EXPECT_EQ(modelbin_IntegrityCheck(), nullptr);
}

// The dimension rule covers textures that a material links to. No material here names id 9, so its
// width of 100 does no harm.
TEST_F(Models, AnUnusedTextureOfAnyWidthIsKept) {
  KitModel m = kit_Model3diQuad("quad", 8);
  KitTexture odd = m.textures[0];
  odd.id = 9;
  odd.width = 100;
  odd.height = 1;
  odd.texels.assign(100, 1);
  m.textures.push_back(odd);
  ModelEntry* e = load(build(m));
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  EXPECT_EQ(e->endTexture - e->firstTexture, 2);
  EXPECT_EQ(modelbin_IntegrityCheck(), nullptr);
}

// The second model's texture points at the first one's block and carries the shared flag. The flag
// tells the freeing code who owns the block, so it is released once.
TEST_F(Models, IdenticalTexturesShareOneBlockFreedOnce) {
  uint32_t blocks = heap_Blocks();
  KitModel q = kit_Model3diQuad("quad", 8);
  q.textures[0].palette[200] = 0x123456;
  KitModel q2 = q;
  q2.textures[0].name = "QUAD";              // names compare without regard to case
  q2.textures[0].palette[200] = 0x654321;   // past entry 63: not compared
  ModelEntry* a = load(build(q), "a.3di");
  ModelEntry* b = load(build(q2), "b.3di");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  TextureEntry* ta = modelbin_Texture(a->firstTexture);
  TextureEntry* tb = modelbin_Texture(b->firstTexture);
  EXPECT_EQ(ta->flags & TEXF_SHARED, 0);
  EXPECT_EQ(tb->flags & TEXF_SHARED, TEXF_SHARED);
  EXPECT_EQ(tb->texels, ta->texels);
  EXPECT_EQ(tb->palette, ta->palette);
  EXPECT_EQ(b->subModels[0]->materials[0].texels, ta->texels);
  // Without sharing this would be four blocks, a texture block and a sub-model block for each
  // model.
  EXPECT_EQ(heap_Blocks(), blocks + 3);  // one texture block and two sub-model blocks

  // A difference in the first 64 palette entries, or sharing off: own blocks.
  KitModel q3 = q;
  // Entry 63 is the last of the 64 that are compared, so a change here is enough to part the
  // textures.
  q3.textures[0].palette[63] = 1;
  ModelEntry* c = load(build(q3), "c.3di");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(modelbin_Texture(c->firstTexture)->flags & TEXF_SHARED, 0);
  modelbin_SetShareTextures(0);
  ModelEntry* d = load(build(q), "d.3di");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(modelbin_Texture(d->firstTexture)->texels, ta->texels);
  modelbin_FreeAll();
  // Back at the starting count: shared blocks are neither left behind nor given back twice.
  EXPECT_EQ(heap_Blocks(), blocks);
}

TEST_F(Models, TexturesOfAnotherWorldVariantAreSteppedOver) {
  KitModel m = kit_Model3diQuad("quad", 16);
  // Bit v of the flags admits the texture to variant v, so 0x02 keeps it out of variant 0.
  m.textures[0].flags = 0x02;  // variant 1 only
  std::vector<uint8_t> image = build(m);
  ModelEntry* e = load(image, "v0.3di");
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  EXPECT_EQ(modelbin_TextureCount(), 0);
  // The model still loads: its material is marked as having no texture and gets index -1, and this
  // is not an integrity fault.
  const ModelMaterial& missing = e->subModels[0]->materials[0];
  EXPECT_EQ(missing.flags & MATF_NO_TEXTURE, MATF_NO_TEXTURE);
  EXPECT_EQ(missing.texture, -1);
  EXPECT_EQ(modelbin_IntegrityCheck(), nullptr);

  // The variant matters at load time, so the same image has to be loaded again for it to take
  // effect.
  modelbin_SetWorldVariant(1);
  e = load(image, "v1.3di");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(modelbin_TextureCount(), 1);
  const ModelMaterial& mat = e->subModels[0]->materials[0];
  EXPECT_EQ(mat.flags & MATF_NO_TEXTURE, 0u);
  EXPECT_EQ(mat.texture, 0);
  // Derived from the width of 16, which is 2 to the power 4; the mask is the height less one and
  // wraps a coordinate by a bitwise and.
  EXPECT_EQ(mat.uShift, 4);
  EXPECT_EQ(mat.vMask, 15);
  EXPECT_EQ(mat.texels, modelbin_Texture(0)->texels);
  EXPECT_EQ(modelbin_Texture(0)->tag, 7);
}

TEST_F(Models, TextureLinksFollowTheVariantIdsAndFlags) {
  KitModel m = kit_Model3diQuad("quad", 8);
  KitTexture second = m.textures[0];
  second.id = 5;
  second.width = 4;
  second.height = 2;
  second.flags = 0x08 | 0x20;
  // Four by two texels of two bytes each make 16.
  second.texels.assign(16, 1);  // index and alpha bytes
  m.textures.push_back(second);
  KitMaterial& mat = m.subModels[0].materials[0];
  // The index is the world variant, so this id counts in variant 2 and slot 0 in variant 0.
  mat.textureId[2] = 5;
  KitMaterial alpha = mat;
  alpha.flags = 0x01 | 0x8000;
  alpha.textureId[0] = 1;       // a texture without alpha bytes: not usable
  alpha.textureId[2] = 5;
  KitMaterial map = mat;
  map.flags = 0x8000;
  // Without the texture flag 0x01 the material has no colour texels, but its alpha map is linked
  // all the same.
  map.alphaMapId = 5;
  m.subModels[0].materials.push_back(alpha);
  m.subModels[0].materials.push_back(map);

  modelbin_SetWorldVariant(2);
  ModelEntry* e = load(build(m));
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  const ModelMaterial* mats = e->subModels[0]->materials;
  EXPECT_EQ(mats[0].texture, 1);
  EXPECT_EQ(mats[0].flags & MATF_FROM_TEXTURE, MATF_FROM_TEXTURE);
  // The shifts and masks come from the linked 4 by 2 texture, not from the 8 by 8 one: 4 is 2 to
  // the power 2.
  EXPECT_EQ(mats[0].uShift, 2);
  EXPECT_EQ(mats[0].vShift, 1);
  EXPECT_EQ(mats[0].uMask, 3);
  EXPECT_EQ(mats[1].texture, 1);
  EXPECT_EQ(mats[2].alphaMap, modelbin_Texture(1)->texels);
  EXPECT_EQ(mats[2].texels, nullptr);

  modelbin_FreeAll();
  modelbin_SetWorldVariant(0);
  e = load(build(m));
  ASSERT_NE(e, nullptr);
  // Fetched again, as the old pointer went with the freed models.
  mats = e->subModels[0]->materials;
  EXPECT_EQ(mats[0].texture, 0);
  EXPECT_EQ(mats[0].flags & MATF_FROM_TEXTURE, 0u);
  // Variant 0 offers only texture 1, which has no alpha bytes, so the material ends with none at
  // all.
  EXPECT_EQ(mats[1].flags & MATF_NO_TEXTURE, MATF_NO_TEXTURE);
}

TEST_F(Models, ModelSpaceVerticesMoveToTheirPivots) {
  ModelEntry* e = load(build(kit_Model3diJointed("tower")), "tower.3di");
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  const SubModelHeader* s = e->subModels[0];
  ASSERT_EQ(s->groupCount, 2);
  EXPECT_EQ(s->groups[1].firstVertex, 8);
  EXPECT_EQ(s->groups[1].firstFace, 12);
  EXPECT_EQ(s->groups[1].firstNormal, 6);
  // The child's corners were stored one unit up; its pivot is one unit up.
  EXPECT_EQ(s->vertices[8].z, -64);
  // Stored at 320, it loses the pivot's 256 and ends at 64. The root's pivot is at zero, so its
  // vertices keep their values.
  EXPECT_EQ(s->vertices[15].z, 64);
  EXPECT_EQ(s->vertices[0].z, -128);
  // The child's pivot less its parent's. A group without a parent has a zero offset.
  EXPECT_EQ(s->groups[1].offset[2], 0x10000);
  EXPECT_EQ(s->groups[0].offset[2], 0);
  EXPECT_EQ(s->groups[1].flags & GROUPF_MARKED, GROUPF_MARKED);
  EXPECT_EQ(s->groups[0].flags & GROUPF_MARKED, 0u);
}

TEST_F(Models, VerticesThatLeaveTheirRangeAtThePivotAreRefused) {
  KitModel m = kit_Model3diJointed("tower");
  m.subModels[0].groups[1].pivot[2] = -0x800000;  // 32767 + 256·128 does not fit
  // Vertex 8 is the first of the child part, so it is moved by the child's pivot. Wrapping round
  // would put it far from its place without notice.
  m.subModels[0].vertices[8].z = 32767;
  EXPECT_EQ(load(build(m)), nullptr);
  EXPECT_EQ(modelbin_SubModelCount(), 0);
}

// File periods count hundredths of a second and are turned into ticks, 62 to the second, for
// materials with the animation flag only. The longest animation is frames times ticks.
TEST_F(Models, AnimatedMaterialsGetTicksAndTheLongestAnimation) {
  KitModel m = kit_Model3diQuad("quad", 8);
  KitMaterial frame = m.subModels[0].materials[0];
  frame.flags |= 0x4000;
  frame.frames = 3;
  frame.period = 100;  // one second
  frame.animIndex = 2;
  KitMaterial other = frame;
  other.flags &= ~0x4000u;
  other.frames = 2;
  other.period = 10;
  other.animIndex = 8;  // not counted: index above 7
  // Three materials, because the first one's three frames need two more after it; fewer would be
  // refused as an overrun.
  m.subModels[0].materials = {frame, other, other};
  ModelEntry* e = load(build(m));
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  EXPECT_EQ(e->subModels[0]->materials[0].period, 62);
  // Without the flag the period stays as stored.
  EXPECT_EQ(e->subModels[0]->materials[1].period, 10);
  EXPECT_EQ(e->longestAnimation, 3 * 62);

  modelbin_FreeAll();
  m.subModels[0].materials[0].period = 1;  // below a tick: one tick
  e = load(build(m));
  ASSERT_NE(e, nullptr);
  // 1 hundredth is 0.62 of a tick and would round down to 0; a period of zero cannot be used to
  // step an animation, so it is raised to 1.
  EXPECT_EQ(e->subModels[0]->materials[0].period, 1);
}

TEST_F(Models, AverageColoursCountIndexBytesOnly) {
  KitModel m = kit_Model3diQuad("quad", 8);       // half red, half blue
  KitTexture alpha;
  alpha.name = "alpha";
  alpha.id = 2;
  alpha.width = alpha.height = 2;
  alpha.texels = {1, 255, 1, 255, 1, 255, 1, 255};  // index 1 (green), alpha 255
  alpha.palette[1] = 0x00FF00;
  // White under index 255 shows the mistake of counting alpha bytes: the average would no longer
  // be pure green.
  alpha.palette[255] = 0xFFFFFF;
  // A texture with no texels must give 0 and not divide by its empty size.
  KitTexture empty;
  empty.name = "empty";
  empty.id = 3;
  m.textures.push_back(alpha);
  m.textures.push_back(empty);
  KitMaterial flat = m.subModels[0].materials[0];
  flat.flags = 0;
  flat.flat[0][0] = 40;
  flat.flat[0][1] = 80;
  flat.flat[0][2] = 120;
  m.subModels[0].materials.push_back(flat);
  ModelEntry* e = load(build(m));
  ASSERT_NE(e, nullptr) << modelbin_LastError();
  modelbin_AverageColours();
  // Half of 255 is 127, or 0x7F, in red and blue. The top byte fits half the sum of the largest
  // and smallest component: (127 + 0) / 2 = 63, or 0x3F.
  EXPECT_EQ(modelbin_Texture(0)->averageColour, 0x3F7F007Fu);
  EXPECT_EQ(modelbin_Texture(1)->averageColour, 0x7F00FF00u);
  EXPECT_EQ(modelbin_Texture(2)->averageColour, 0u);
  EXPECT_EQ(e->subModels[0]->materials[0].colour, 0x3F7F007Fu);
  // An untextured material takes its own flat colour; here the top byte is (40 + 120) / 2 = 80.
  EXPECT_EQ(e->subModels[0]->materials[1].colour, (80u << 24) | 0x285078u);
}

TEST_F(Models, AdjustPalettesSkipsSharedAndUnadjustedTextures) {
  KitModel m = kit_Model3diQuad("quad", 8);
  m.textures[0].palette[1] = 0xC96433;  // 201, 100, 51
  KitTexture keep = m.textures[0];
  keep.name = "keep";
  keep.id = 4;
  keep.flags = 0x08 | 0x10;
  m.textures.push_back(keep);
  m.subModels[0].materials[0].flat[0][0] = 201;
  m.subModels[0].materials[0].flat[1][0] = 201;
  ASSERT_NE(load(build(m), "a.3di"), nullptr);
  ASSERT_NE(load(build(m), "b.3di"), nullptr);  // shares both textures
  // Four entries over two blocks: entries 2 and 3 point at the palettes of 0 and 1.
  ASSERT_EQ(modelbin_TextureCount(), 4);
  modelbin_AdjustPalettes();
  EXPECT_EQ(modelbin_Texture(0)->palette[1], 0xC86432u);  // adjusted once
  // Entry 2 reads the palette it shares with entry 0. It is skipped in the pass, or that palette
  // would go through the adjustment twice.
  EXPECT_EQ(modelbin_Texture(2)->palette[1], 0xC86432u);
  EXPECT_EQ(modelbin_Texture(1)->palette[1], 0xC96433u);  // flag 0x10: kept
  EXPECT_EQ(modelbin_SubModel(0)->materials[0].flat[0][0], 200);
  // Flat colours have a row for each variant and only the current one, 0, is changed.
  EXPECT_EQ(modelbin_SubModel(0)->materials[0].flat[1][0], 201);  // not the current variant
}

// A model enabled in the mission loads after the colour set-up: it gets the
// same adjustment and averages at load as the models loaded before, and no
// model is adjusted twice.
TEST_F(Models, ModelsLoadedAfterTheColourSetUpGetItAtLoad) {
  color_SetAdjust(100, 128, 128, 128, 128);  // a darker brightness: adjustment shows
  KitModel m = kit_Model3diQuad("quad", 8);
  m.textures[0].palette[1] = 0xC96433;
  KitMaterial flat = m.subModels[0].materials[0];
  flat.flags = 0;
  flat.flat[0][0] = 201, flat.flat[0][1] = 100, flat.flat[0][2] = 51;
  m.subModels[0].materials.push_back(flat);
  // With sharing on, the late model would point at the early one's adjusted palette, and the test
  // could not tell whether the load adjusts anything.
  modelbin_SetShareTextures(0);  // each load owns its texture
  ModelEntry* early = load(build(m), "early.3di");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->subModels[0]->materials[1].colour, 0u);  // no set-up yet
  modelbin_AdjustPalettes();
  modelbin_AverageColours();
  const uint32_t palette = modelbin_Texture(early->firstTexture)->palette[1];
  const uint32_t flatColour = early->subModels[0]->materials[1].colour;
  const uint32_t texColour = early->subModels[0]->materials[0].colour;
  // The comparisons below would also hold if the set-up had changed nothing, so that is ruled out
  // first.
  ASSERT_NE(palette, 0xC96433u);
  ASSERT_NE(flatColour, 0u);

  ModelEntry* late = load(build(m), "late.3di");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(modelbin_Texture(late->firstTexture)->palette[1], palette);
  EXPECT_EQ(late->subModels[0]->materials[1].colour, flatColour);
  EXPECT_EQ(late->subModels[0]->materials[0].colour, texColour);
  EXPECT_EQ(modelbin_Texture(early->firstTexture)->palette[1], palette);  // not adjusted twice
  EXPECT_EQ(early->subModels[0]->materials[1].colour, flatColour);

  // After a reset the next mission's set-up has not run yet.
  modelbin_FreeAll();
  // FreeAll also forgets that the colour set-up has run, so this load keeps the palette from the
  // file and a flat colour of 0.
  ModelEntry* reference = load(build(m), "fresh.3di");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(modelbin_Texture(reference->firstTexture)->palette[1], 0xC96433u);
  EXPECT_EQ(reference->subModels[0]->materials[1].colour, 0u);
}

// Two numbers for each upload: the mode, then the colour of palette entry 1. It is a global
// because the upload function is a plain function pointer.
std::vector<uint32_t> g_uploads;
void record_Upload(ModelHwState* state, const uint8_t* palette) {
  g_uploads.push_back(state->mode);
  // The driver's palette has three bytes an entry, so entry 1 starts at byte 3. A null palette is
  // recorded as 0.
  g_uploads.push_back(palette ? uint32_t(palette[3]) << 16 | uint32_t(palette[4]) << 8 | palette[5] : 0);
}

TEST_F(Models, HardwareTexturesGetModesAndDriverPalettes) {
  KitModel m = kit_Model3diQuad("quad", 8);
  KitMaterial flat = m.subModels[0].materials[0];
  flat.flags = 0;
  m.subModels[0].materials.push_back(flat);
  ModelEntry* e = load(build(m));
  ASSERT_NE(e, nullptr);
  g_uploads.clear();
  // Filling in the states does not depend on a driver, so they are right even before an upload
  // function is set.
  modelbin_PrepareHwTextures();  // no driver: states only
  EXPECT_TRUE(g_uploads.empty());
  EXPECT_EQ(e->subModels[0]->materials[0].hw.mode, 9u);
  EXPECT_EQ(e->subModels[0]->materials[0].hw.uShift, 3);
  EXPECT_EQ(e->subModels[0]->materials[1].hw.mode, 0u);
  modelbin_SetHwUpload(record_Upload);
  modelbin_PrepareHwTextures();
  // One upload of two numbers. The flat material keeps mode 0 and is not handed over.
  ASSERT_EQ(g_uploads.size(), 2u);  // the textured material only
  EXPECT_EQ(g_uploads[0], 9u);
  EXPECT_EQ(g_uploads[1], 0xFF0000u);  // palette entry 1 as R, G, B
  modelbin_SetHwUpload(nullptr);
}

TEST_F(Models, FullTablesRefuseFurtherModels) {
  std::vector<uint8_t> box = build(kit_Model3diBox("box", 0x8000));
  // The names differ so that single models can be looked up afterwards. The store starts empty and
  // fills in order, so "box17" ends at index 17.
  for (int i = 0; i < MODELBIN_MAX_MODELS; ++i)
    ASSERT_NE(load(box, ("box" + std::to_string(i)).c_str()), nullptr) << i;
  EXPECT_EQ(load(box, "onemore"), nullptr);
  int isNew = -1;
  EXPECT_EQ(modelbin_Find("onemore", 0, &isNew), nullptr);
  EXPECT_EQ(modelbin_ModelCount(), MODELBIN_MAX_MODELS);
  // The search comes before the check for room, so a full table still serves the models it holds.
  EXPECT_EQ(modelbin_Find("BOX17", 0, &isNew), modelbin_Model(17));  // found ones still are
  EXPECT_EQ(isNew, 0);

  modelbin_FreeAll();
  KitModel four = kit_Model3diBox("four", 0x8000);
  for (int i = 0; i < 3; ++i) four.subModels.push_back(four.subModels[0]);
  std::vector<uint8_t> image = build(four);
  // Loading from memory does not look for an existing name, so the same image adds four levels
  // every time until the table is exactly full.
  for (int i = 0; i < MODELBIN_MAX_SUBMODELS / 4; ++i) ASSERT_NE(load(image, "four"), nullptr);
  EXPECT_EQ(load(image, "four"), nullptr);
  EXPECT_EQ(modelbin_SubModelCount(), MODELBIN_MAX_SUBMODELS);

  // Textures: a model whose textures no longer fit is refused whole.
  modelbin_FreeAll();
  KitModel many = kit_Model3diBox("many", 0x8000);
  KitTexture tiny;
  tiny.name = "t";
  tiny.width = tiny.height = 1;
  tiny.texels = {0};
  // Leaves a single free place, so a model with two textures cannot fit.
  many.textures.assign(MODELBIN_MAX_TEXTURES - 1, tiny);
  ASSERT_NE(load(build(many), "many"), nullptr);
  KitModel two = kit_Model3diQuad("two", 4);
  two.textures.push_back(tiny);
  EXPECT_EQ(load(build(two), "two"), nullptr);
  // The refused model has not taken the last place for its first texture, and the one-texture
  // model below can still use it.
  EXPECT_EQ(modelbin_TextureCount(), MODELBIN_MAX_TEXTURES - 1);
  EXPECT_NE(load(build(kit_Model3diQuad("one", 4)), "one"), nullptr);
  EXPECT_EQ(modelbin_TextureCount(), MODELBIN_MAX_TEXTURES);
}

// An outside reader of the layout: Python's struct at the documented offsets,
// with the data size checked against the counts.
TEST(ModelLayout, KitFilesReadBackWithPythonStruct) {
  // Stays in the current directory, so the paths given to the script are built from the
  // directory's name.
  TestDir tmp("br2_model_layout_");
  ASSERT_TRUE(tmp.ok());
  const std::string dir = tmp.str();
  std::string err;
  KitModel m = kit_Model3diQuad("quad", 8);
  m.subModels.push_back(kit_Model3diJointed("quad").subModels[0]);
  ASSERT_TRUE(kit_Model3diWrite(dir + "/quad.3di", m, &err)) << err;
  // Walks the file from front to back: a 128-byte header, then each texture as 52 bytes, its
  // texels and a 1024-byte palette, then each level as 192 bytes and its data. It ends by checking
  // that the last step lands exactly on the end of the file.
  const std::string script =
      "import struct\n"
      "d=open('" + dir + "/quad.3di','rb').read()\n"
      "lods,=struct.unpack_from('<i',d,20)\n"
      "tc,=struct.unpack_from('<i',d,124)\n"
      "o=128\nout=[d[0:3].decode(),d[3],d[4:20].split(b'\\0')[0].decode(),lods,tc]\n"
      "for t in range(tc):\n"
      " size,=struct.unpack_from('<I',d,o+28); tid,fl,w,h=struct.unpack_from('<HBxHH',d,o+32)\n"
      " out+=[size,tid,w,h]; o+=52+size+1024\n"
      "for l in range(lods):\n"
      " ds,=struct.unpack_from('<I',d,o+20)\n"
      " v,n,f,g,a,mm,b,c=[struct.unpack_from('<i',d,o+k)[0] for k in range(128,192,8)]\n"
      " out+=[v,f,g,mm,ds==8*v+8*n+72*f+112*g+12*a+8*b+80*c+120*mm]; o+=192+ds\n"
      "out.append(o==len(d))\n"
      "print(*out)\n";
  std::ofstream(dir + "/layout.py") << script;
  ASSERT_EQ(0, std::system(("/usr/bin/python3 " + dir + "/layout.py > " + dir + "/out.txt").c_str()));
  std::ifstream in(dir + "/out.txt");
  std::string line;
  std::getline(in, line);
  // After the header fields and the one texture come vertices, faces, groups and materials for
  // each level, 4 2 1 1 for the quad and 16 24 2 2 for the jointed model, each with the result of
  // its size check.
  EXPECT_EQ(line, "3DI 8 quad 2 1 64 1 8 8 4 2 1 1 True 16 24 2 2 True True");
}

// The fuzz seeds are kit output; this rebuilds them and writes them when
// BR2_WRITE_SEEDS is set.
TEST(ModelSeeds, MatchTheKit) {
  KitModel jointed = kit_Model3diJointed("tower");
  jointed.subModels.push_back(kit_Model3diBox("tower", 0x4000).subModels[0]);
  KitModel animated = kit_Model3diQuad("anim", 4);
  KitMaterial f = animated.subModels[0].materials[0];
  f.flags |= 0x4000;
  f.frames = 2;
  f.period = 50;
  f.animIndex = 1;
  // Two copies, because two frames need two materials in a row.
  animated.subModels[0].materials = {f, f};
  const std::pair<const char*, KitModel> seeds[] = {
      {"box.3di", kit_Model3diBox("box", 0x8000)},
      {"quad.3di", kit_Model3diQuad("quad", 8)},
      {"tower.3di", jointed},
      {"anim.3di", animated},
  };
  for (const auto& [name, model] : seeds) {
    std::vector<uint8_t> image = build(model);
    // Compares whole files, so a change in what the kit writes fails here until the seeds are
    // written again.
    EXPECT_EQ(test_SeedFile("model3di", name, image), image) << name;
  }
}

}  // namespace
