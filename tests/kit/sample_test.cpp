// The sample data set, read back through the game's own readers.
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"
#include "hud/font.h"
#include "render/modelbin.h"
#include "world/ai.h"
#include "shell/app.h"
#include "tools/kit/deffile.h"
#include "tools/kit/terrain.h"
#include "world/dcb.h"
#include "world/evt.h"
#include "world/game.h"
#include "world/group.h"
#include "world/hash.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/los.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "world/wpn.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace fs = std::filesystem;

namespace {

// Writes the sample set and reads it back through the game's own readers, from texts, fonts and
// terrain up to a running world. SampleTest supplies a temporary folder and heaps; SampleWorldTest
// adds the written set and loadWorld(), which loads in the order of a mission start. Most checks
// compare the loaded data with the structures the kit wrote it from, and some pin plain numbers.
// freeWorld(), file_Reset() and resetWorld() let one test load twice, which the checks for
// repeatable runs depend on.
class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));  // room for a terrain
  }
  void TearDown() override {
    // These calls run after every test, also when it loaded no terrain, font or item, so each must
    // accept having nothing to free. They come before mem_ResetAll, which clears the heaps their
    // data lies in.
    terr_Free();
    // Taken off here and not in the terrain test, so that the hook goes even when an assertion
    // ends that test early.
    terr_SetFatalHook(nullptr);
    hud_FreeFonts();
    item_FreeDefs();
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  TestDir tmp_{"br2_sample_"};
  fs::path dir_;
};

TEST_F(SampleTest, ArchivesAndTablesReadBack) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "data").string(), &error)) << error;
  // The archives are opened by bare names, so the working directory moves to where they were
  // written.
  fs::current_path(dir_ / "data");
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", "BR2SETUP"), 0);
  struct Case {
    const char* file;
    const char* group;
    const char* item;
    const char* text;
  };
  const Case cases[] = {
      {"br2error.bin", "Errors", "STRERR001", "A file the game needs could not be read."},
      {"br2game.bin", "Server", "STRSRV19", "Server"},
      {"br2game.bin", "team names", "team004", "Violet"},  // names without regard to case
      {"br2wpn.bin", "Weapons", "STRWPN002", "Pistol"},
      // One group's texts come from two parts of the kit.
      {"br2game.bin", "Fire Missions", "REQUESTED", "Fire mission requested"},
      {"br2game.bin", "Fire Missions", "REQUESTOK", "Fire mission on its way."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    StringTable* t = strtbl_Load(c.file);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(strtbl_Text(t, c.group, c.item), c.text);
    strtbl_Free(t);
  }
  // A look-up takes the first group of a name (in any case), so a name
  // given twice would hide the second group's texts.
  for (const char* file : {"br2error.bin", "br2game.bin", "br2wpn.bin"}) {
    StringTable* t = strtbl_Load(file);
    ASSERT_NE(t, nullptr) << file;
    std::set<std::string> names;
    for (uint32_t g = 0; g < strtbl_GroupCount(t); g++) {
      std::string name = strtbl_GroupName(t, g);
      // tolower is undefined for negative values, and a plain char may be negative, hence the
      // cast.
      for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      // insert reports false when the name is already there, so "Server" and "SERVER" in one file
      // would fail.
      EXPECT_TRUE(names.insert(name).second) << file << ": " << name;
    }
    strtbl_Free(t);
  }
  EXPECT_EQ(pff_SelectForFile("terrains.txt"), 1);  // found in the terrain archive
}

// The terrain loader reports through a plain function, which can carry no state, so the texts are
// gathered in a global that the terrain test empties before use.
std::vector<std::string> g_fatal;
void captureFatal(const char* text) { g_fatal.emplace_back(text); }

TEST_F(SampleTest, ItemsPictureAndFontsLoadThroughTheirReaders) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  for (const char* loose : {KIT_SAMPLE_PICTURE, KIT_SAMPLE_MENU_FONT, "f_sml640.pcx"})
    EXPECT_FALSE(fs::exists(dir_ / loose)) << loose;  // all of them come from the archive

  ASSERT_EQ(item_LoadDefs("items.def", UTIL_DEF_KEY), 1);  // the key the start-up sets
  EXPECT_EQ(item_Count(), int32_t(kit_SampleItems().size()));

  BMImage pic{};
  ASSERT_EQ(VBLIT_LOADJPG("test", KIT_SAMPLE_PICTURE, &pic), 1);
  EXPECT_EQ(pic.width, KIT_SAMPLE_PICTURE_W);
  EXPECT_EQ(pic.height, KIT_SAMPLE_PICTURE_H);
  ASSERT_EQ(pic.bpp, 32);
  // The frame, the four panels and the ramp's ends, each near its colour.
  struct Spot {
    int x, y;
    uint32_t rgb;
  };
  const int w = KIT_SAMPLE_PICTURE_W, h = KIT_SAMPLE_PICTURE_H;
  // The panel spots are taken from the picture's size and lie well inside their areas, because
  // JPEG compression smears colours across edges.
  const Spot spots[] = {{3, 3, 0xE0E0E0},         {w / 4, 30, 0xC02020},   {3 * w / 4, 30, 0x20A040},
                        {w / 4, 70, 0x2040C0},    {3 * w / 4, 70, 0xD0B020}, {12, h - 20, 0x121212},
                        {w - 12, h - 20, 0xEDEDED}};
  for (const Spot& sp : spots) {
    // The pixels lie row after row without padding, so spot (3, 3) is at index 3 * w + 3.
    const uint32_t got = static_cast<const uint32_t*>(pic.pixels)[sp.y * w + sp.x];
    // Compares the three low bytes one by one and leaves the top byte out. A difference of 8 is
    // allowed because JPEG is lossy: 0xC0 is 192, so 184 to 200 passes.
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_NEAR(int((got >> sh) & 255), int((sp.rgb >> sh) & 255), 8) << sp.x << "," << sp.y;
  }
  VBLIT_FREEIMAGE(&pic);

  VFont* menu = VFONT_LOADFONT(KIT_SAMPLE_MENU_FONT);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->glyphCount, 128);
  EXPECT_EQ(menu->glyphs[int('A')].width, 6);
  EXPECT_EQ(menu->glyphs[int('a')].width, 6);
  EXPECT_EQ(menu->glyphs[int(' ')].width, 4);
  // Each letter advances by its width of 6 and a gap of 2, and the last letter's gap counts too,
  // which gives 16.
  EXPECT_EQ(VFONT_TEXTWIDTH(menu, "AB"), 6 + 2 + 6 + 2);
  VFONT_FREEFONT(menu);

  // The game asks for the screen width, at most 800.
  for (int width : {320, 400, 512, 640, 800, 1024, 1280}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(hud_LoadFonts(width), 2);
    for (HudFont* f : {hud_FontSmall(), hud_FontLarge()}) {
      ASSERT_NE(f->glyphs, nullptr);
      EXPECT_TRUE(f->glyphs[int('Z')].present);
      EXPECT_EQ(f->glyphs[int('Z')].width, 6);
      EXPECT_EQ(f->glyphs[int('Z')].height, 12);
      EXPECT_EQ(f->markerRow, 10);
      // Here the gap is 1: the letters and the digit advance by 6 + 1 and the blank by 5, which
      // makes 26.
      EXPECT_EQ(font_TextWidth(f, "HI 1"), 7 + 7 + 5 + 7);
    }
    EXPECT_TRUE(hud_FontLarge()->flags & FONT_BLENDED);
    EXPECT_FALSE(hud_FontSmall()->flags & FONT_BLENDED);
  }
}

TEST_F(SampleTest, TheSampleTerrainIsTheOneTheWriterNames) {
  const KitTerrain t = kit_SampleTerrain();
  // The terrain test writes the files of kit_SampleTerrain() but loads them by KIT_SAMPLE_TERRAIN,
  // so the two names have to agree.
  EXPECT_EQ(t.name, KIT_SAMPLE_TERRAIN);
  EXPECT_EQ(t.shape, KitTerrainShape::Water);
}

TEST_F(SampleTest, TerrainLoadsFromTheTerrainArchive) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample((dir_ / "data").string(), &error)) << error;
  // The archive holds exactly what the terrain writer makes.
  fs::create_directory(dir_ / "loose");
  // The loose copies lie outside the folder the test moves to next, so a look-up by bare name
  // cannot pick them up in place of the archive's.
  ASSERT_TRUE(kit_WriteSampleTerrain((dir_ / "loose").string()));
  fs::current_path(dir_ / "data");
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "loose")) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    // Selects the archive that holds the file before loading from it; pff_SelectMain below puts
    // the main archive back for the next round.
    ASSERT_EQ(pff_SelectForFile(name.c_str()), 1);
    auto* data = static_cast<uint8_t*>(file_LoadFileEx(name.c_str()));
    ASSERT_NE(data, nullptr);
    // file_LoadedSize takes no argument and speaks of the latest load, so it is read before
    // another file is loaded. The buffer belongs to the caller, who frees it next.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), file_LoadedSize()), test_ReadFile(e.path()));
    mem_FreeMem(data);
    pff_SelectMain();
    files++;
  }
  // Without this bound an empty folder would pass the loop unnoticed.
  EXPECT_GE(files, 9);

  g_fatal.clear();
  terr_SetFatalHook(captureFatal);
  // back() is undefined on an empty vector, so the message is taken from the list only when it
  // holds one.
  ASSERT_EQ(terr_Load(KIT_SAMPLE_TERRAIN, 0, 0, nullptr), 1) << (g_fatal.empty() ? "" : g_fatal.back());
  EXPECT_TRUE(g_fatal.empty());
  const TerrainState* t = terr_State();
  // Comparing with both flags together demands both; testing the masked value alone would pass
  // with one of them.
  EXPECT_EQ(t->flags & (TERR_HAS_SKY | TERR_HAS_WATER), TERR_HAS_SKY | TERR_HAS_WATER);
  // The basin lies below the plain around it.
  EXPECT_GT(terr_GroundHeight(100 << 16, 100 << 16), terr_GroundHeight(500 << 16, 500 << 16));
  // The basin's floor itself still lies above height 0.
  EXPECT_GT(terr_GroundHeight(500 << 16, 500 << 16), 0);
}

// The sample world, loaded as a mission start loads it: the archives, the
// item definitions with their handlers, every item type's model, skeleton
// and animation table, the terrain and the mission; then each soldier gets
// its animation player.
class SampleWorldTest : public SampleTest {
 protected:
  void SetUp() override {
    // The base class makes the folder and the heaps that the rest of this set-up writes to.
    SampleTest::SetUp();
    std::string error;
    ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
    // Leaves the tables empty and nothing loaded, so that a test can look at single loaders before
    // it calls loadWorld().
    resetWorld();
  }
  void TearDown() override {
    // The world goes first, while the heaps its parts were taken from still stand. The base class
    // then frees items and terrain once more, which must do no harm.
    freeWorld();
    SampleTest::TearDown();
  }
  // Brings the global state back to that of a fresh start but loads nothing. Call freeWorld()
  // before it when a world is loaded, since it resets tables and caches without that function's
  // freeing calls.
  void resetWorld() {
    session_Reset();
    ksa_InitCache();
    modelbin_Reset();
    dcb_ResetWorld();
    evt_ResetToggle();  // a fresh mission start
    obj_Reset();
    wpn_Reset();
    move_Reset();
    app_InstallWorldHooks();  // the movement and sight hooks start-up installs
    // The random numbers restart from the same seed, without which two runs in one test could draw
    // different numbers and drift apart.
    math_SetSeed(MATH_RAND_SEED);
  }
  // Takes the hooks off before anything they could reach is gone, then clears the world's records
  // ahead of the skeletons, models and definitions those point to. It is also called with no world
  // loaded, as at the start of a played run.
  void freeWorld() {
    move_SetHooks(nullptr);
    los_SetObjectTest(nullptr);
    mission_ClearWorld();
    ksa_FreeCache();
    modelbin_FreeAll();
    item_FreeDefs();
    terr_Free();
  }
  // Everything the mission start loads; false at the first part that fails.
  ::testing::AssertionResult loadWorld() {
    if (pff_OpenPair("br2.pff", "terrains.pff", "") != 0) return ::testing::AssertionFailure() << "archives";
    if (item_LoadDefs("items.def", UTIL_DEF_KEY) != 1) return ::testing::AssertionFailure() << "items.def";
    // The handlers are bound to the definitions before the mission creates records from them.
    obj_BindItems();
    // Starts at 1 because index 0 stands for a free world slot and is no usable item.
    for (int32_t i = 1; i < item_Count(); i++) {
      ItemDef* d = item_Get(i);
      // An empty file name means the item has no such part and is passed over. A name that is
      // given must load: the assignment inside the condition stores the pointer in the definition
      // and tests it at once, for the model, the skeleton and the animation table alike.
      if (d->graphic[0] && !(d->model = modelbin_Find(d->graphic, 0, nullptr)))
        return ::testing::AssertionFailure() << d->graphic << ": " << modelbin_LastError();
      // The skeleton's record alone is not enough, as it can be there without data; both are
      // tested.
      if (d->chr_file[0] && (!(d->skeleton = ksa_Get(d->chr_file)) || !d->skeleton->data))
        return ::testing::AssertionFailure() << d->chr_file;
      if (d->anim_def[0] && !(d->animTable = panim_Get(d->anim_def, UTIL_DEF_KEY)))
        return ::testing::AssertionFailure() << d->anim_def;
    }
    if (!mission_LoadWorld(KIT_SAMPLE_MISSION, nullptr, 0)) return ::testing::AssertionFailure() << "mission";
    // The mission's header names the terrain, so the mission has to be loaded before it.
    if (terr_Load(mission_Header()->terrain, 0, 0, nullptr) != 1) return ::testing::AssertionFailure() << "terrain";
    // Needs the terrain in place, because it adds the height of the ground below each object.
    game_SettleObjects();  // the mission's heights are above the ground
    for (int32_t s = 0; s < dcb_Count(DCB_ORGANICS); s++) {
      // Free slots are skipped through itemIndex before def is followed, and persons without a
      // skeleton get no player.
      DCB* d = dcb_At(DCB_ORGANICS, s);
      if (d->itemIndex && d->def->skeleton) d->anim = ksa_NewPlayer(d->def->skeleton);
    }
    modelbin_PrepareCollision();
    return ::testing::AssertionSuccess();
  }
  const ItemDef* soldierDef() { return item_Get(item_FindById(KIT_SAMPLE_SOLDIER_ID)); }
};

TEST_F(SampleWorldTest, ItemDefinitionsNameTheSoldiersFiles) {
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  ASSERT_EQ(item_LoadDefs("items.def", UTIL_DEF_KEY), 1);
  const std::vector<KitItem> items = kit_SampleItems();
  ASSERT_EQ(item_Count(), int32_t(items.size()));
  const int32_t soldier = item_FindById(KIT_SAMPLE_SOLDIER_ID);
  ASSERT_GT(soldier, 0);  // index 0 would read as a free world slot
  ASSERT_LT(soldier, item_Count());
  const ItemDef* d = item_Get(soldier);
  EXPECT_EQ(d->type, ITEM_TYPE_PERSON);
  // Compared for equality, so an attribute too many fails as well as a missing one.
  EXPECT_EQ(d->attrib, ITEM_ATTR_GOOD | ITEM_ATTR_AIDATA | ITEM_ATTR_FLESH);
  EXPECT_STREQ(d->chr_file, KIT_SAMPLE_SKELETON);
  EXPECT_STREQ(d->anim_def, KIT_SAMPLE_ANIM_TABLE);
  EXPECT_STREQ(d->graphic, "soldier.3di");
  EXPECT_EQ(d->hp[0], 100);
  // Every record as the kit wrote it, in file order; the game table names them.
  StringTable* names = strtbl_Load("br2game.bin");
  ASSERT_NE(names, nullptr);
  // The table is freed right after this while the names are checked further down, so the
  // definitions must not depend on the table's memory.
  item_LoadNames(names);
  strtbl_Free(names);
  // The position in the kit's list is used as the item index, which holds just as long as the
  // loader keeps the file's order.
  for (size_t i = 0; i < items.size(); i++) {
    SCOPED_TRACE(items[i].name);
    const ItemDef* r = item_Get(int32_t(i));
    EXPECT_EQ(r->id, items[i].id);
    EXPECT_STREQ(r->graphic, items[i].graphic.c_str());
  }
  EXPECT_STREQ(d->name, "Operative");
  EXPECT_STREQ(item_Get(item_FindById(KIT_SAMPLE_MAST_ID))->name, "Radio mast");
  EXPECT_EQ(item_Get(item_FindById(KIT_SAMPLE_MAST_ID))->type, ITEM_TYPE_BUILDING);
  EXPECT_EQ(item_Get(item_FindById(KIT_SAMPLE_CRATE_ID))->type, ITEM_TYPE_OBJECT);
}

// Each item id names one record (the loader finds the first, so a repeated
// id silently gives another item's model and values), and each placed record
// of the sample mission has its own serial.
TEST(SampleData, ItemIdsAndMissionSerialsAreUnique) {
  std::map<int32_t, std::string> ids;
  for (const KitItem& it : kit_SampleItems()) {
    // emplace keeps the first entry when the id is taken and returns it, so the message can name
    // both items that share the id.
    const auto [at, fresh] = ids.emplace(it.id, it.name);
    EXPECT_TRUE(fresh) << it.id << ": " << it.name << " and " << at->second;
  }
  const KitBmsMission m = kit_SampleMission();
  std::map<uint32_t, int> serials;
  for (const std::vector<KitBmsRecord>* table : {&m.organics, &m.items, &m.decorations, &m.markers})
    for (const KitBmsRecord& r : *table)
      if (r.serial != 0) {
        // The count is raised before it is compared: the first use of a serial gives 1 and passes,
        // a second gives 2 and fails. Serial 0 is left out and may repeat. The map spans all four
        // tables, so a marker may not share a serial with a person either.
        EXPECT_EQ(1, ++serials[r.serial]) << "serial " << r.serial << " of item " << r.itemId;
      }
}

TEST_F(SampleWorldTest, SoldierSkeletonLoopsThroughItsAnimationTable) {
  ASSERT_TRUE(loadWorld());
  const ItemDef* def = soldierDef();
  KsaFile* k = def->skeleton;
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(ksa_Get("SOLDIER.KSA"), k);  // one cache record, whatever the case
  const std::vector<KitKsaSequence> seqs = kit_SampleSkeleton();
  ASSERT_EQ(k->sequenceCount, int32_t(seqs.size()));
  for (int32_t s = 0; s < k->sequenceCount; s++) {
    EXPECT_EQ(ksa_FrameCount(k, s), int32_t(seqs[size_t(s)].frames.size()));
    // Ending in itself is what makes a sequence loop; the stepping further down relies on it.
    EXPECT_EQ(ksa_NextSequence(k, s), s);  // each loops into itself
  }

  const PanimTable* t = def->animTable;
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "soldier");
  EXPECT_EQ(t->slots[7].sequence, KIT_SAMPLE_SEQ_STAND);  // standing, nothing in hand
  for (int dir = 0; dir < 8; dir++) {
    SCOPED_TRACE(dir);
    // The eight walking directions lie on neighbouring slots, from 20 to 27 here.
    const PanimSlot& walk = t->slots[20 + dir];
    EXPECT_EQ(walk.sequence, KIT_SAMPLE_SEQ_WALK);
    // A full turn is 2 to the power 32, so the three top bits count eighths of a turn: direction 2
    // gives 0x40000000, a quarter turn.
    EXPECT_EQ(walk.direction, uint32_t(dir) << 29);
    // The speed is fixed point per step at 30 steps a second: 1.5 * 65536 is 98304, and a
    // thirtieth of it is 3276.8. The division here gives 3276, and the tolerance of 1 covers
    // either rounding.
    EXPECT_NEAR(walk.speed, 3 * 65536 / 2 / 30, 1);  // 1.5 a second
    EXPECT_EQ(t->slots[60 + dir].sequence, KIT_SAMPLE_SEQ_WALK);
    // A soldier that has fired walks and runs on the "_S_" slots: two-handed
    // and one-handed guns, walking and running.
    for (int32_t first : {44, 52, 84, 92}) {
      EXPECT_EQ(t->slots[first + dir].sequence, KIT_SAMPLE_SEQ_WALK) << first;
      EXPECT_GT(t->slots[first + dir].speed, 0) << first;
    }
  }

  // A soldier on the walking slot: past the last frame it is back on the
  // first, with that frame's step once it moves on.
  DCB* d = dcb_At(DCB_ORGANICS, 0);
  ASSERT_NE(d->anim, nullptr);
  // The second argument is a slot of the animation table and not a sequence: slot 23 is walking in
  // direction 3, and the table turns it into the walking sequence.
  ksa_StartSequence(d, 23, 0);
  ASSERT_EQ(d->anim->sequence, KIT_SAMPLE_SEQ_WALK);
  const int32_t frames = ksa_FrameCount(k, KIT_SAMPLE_SEQ_WALK);
  // The player starts on frame 0, so frames - 1 steps lead to the last frame. Each of them moves
  // the root by 205 * 16 = 3280, close to the 3276 a step that the table gives as walking speed.
  for (int32_t i = 1; i < frames; i++) {
    ksa_StepPlayer(d->anim);
    ASSERT_EQ(d->anim->frame, i);
    EXPECT_EQ(d->anim->rootX, 205 * 16);
  }
  // The frames carry values counted from 100, so the last of eight frames would hold 107.
  EXPECT_EQ(d->anim->frameValue, 100 + frames - 1);
  // This step wraps round to frame 0, which carries the footstep value and moves the root by
  // nothing.
  EXPECT_EQ(ksa_StepPlayer(d->anim), 64);  // the first frame's footstep
  EXPECT_EQ(d->anim->sequence, KIT_SAMPLE_SEQ_WALK);
  EXPECT_EQ(d->anim->frame, 0);
  EXPECT_EQ(d->anim->rootX, 0);
  ksa_StepPlayer(d->anim);
  EXPECT_EQ(d->anim->frame, 1);
  EXPECT_EQ(d->anim->rootX, 205 * 16);
  // Standing loops the same way.
  ksa_StartSequence(d, 7, 2);
  ASSERT_EQ(d->anim->sequence, KIT_SAMPLE_SEQ_STAND);
  ksa_StepPlayer(d->anim);
  ksa_StepPlayer(d->anim);
  EXPECT_EQ(d->anim->sequence, KIT_SAMPLE_SEQ_STAND);
  EXPECT_EQ(d->anim->frame, 0);
  // The frame's bone angles are the file's, the bytes past them its fill.
  const KitKsaFrame& first = seqs[KIT_SAMPLE_SEQ_STAND].frames[0];
  // With an empty pose the memcmp below would compare no bytes and pass.
  ASSERT_FALSE(first.pose.empty());
  EXPECT_EQ(0, std::memcmp(ksa_PlayerFrame(d->anim), first.pose.data(), first.pose.size()));
  EXPECT_EQ(ksa_PlayerFrame(d->anim)[66], first.poseFill);
}

TEST_F(SampleWorldTest, ModelsLoadAndPassTheIntegrityCheck) {
  // Only the archives are opened at first. Had loadWorld() run already, the models would be in the
  // cache and isNew would not be 1.
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  const std::vector<KitSampleModel> models = kit_SampleModels();
  for (const KitSampleModel& m : models) {
    SCOPED_TRACE(m.file);
    EXPECT_FALSE(fs::exists(dir_ / m.file));  // from the archive
    int isNew = 0;
    const ModelEntry* e = modelbin_Find(m.file.c_str(), 0, &isNew);
    ASSERT_NE(e, nullptr) << modelbin_LastError();
    EXPECT_EQ(isNew, 1);
    EXPECT_STREQ(e->name, m.model.name.c_str());
    EXPECT_EQ(e->lodCount, int32_t(m.model.subModels.size()));
    EXPECT_EQ(e->classCodes[0], m.model.classCodes[0]);
    EXPECT_EQ(e->subModels[0]->faceCount, int32_t(m.model.subModels[0].faces.size()));
    EXPECT_EQ(e->subModels[0]->groupCount, int32_t(m.model.subModels[0].groups.size()));
  }
  EXPECT_EQ(modelbin_ModelCount(), int(models.size()));
  EXPECT_EQ(modelbin_IntegrityCheck(), nullptr);
  // Every item's graphic is one of them.
  ASSERT_TRUE(loadWorld());
  // The count has not grown, so the items found the models already loaded and added none of their
  // own.
  EXPECT_EQ(modelbin_ModelCount(), int(models.size()));
  for (int32_t i = 1; i < item_Count(); i++)
    if (item_Get(i)->graphic[0]) {
      EXPECT_NE(item_Get(i)->model, nullptr) << item_Get(i)->graphic;
    }
}

TEST_F(SampleWorldTest, MissionFillsTheWorldTablesAsWritten) {
  ASSERT_TRUE(loadWorld());
  const KitBmsMission m = kit_SampleMission();
  EXPECT_STREQ(mission_Header()->name, m.name.c_str());
  EXPECT_STREQ(mission_Header()->terrain, KIT_SAMPLE_TERRAIN);
  struct Section {
    DcbTable table;
    const std::vector<KitBmsRecord>* records;
  };
  const Section sections[] = {{DCB_ITEMS, &m.items},
                              {DCB_DECORATIONS, &m.decorations},
                              {DCB_MARKERS, &m.markers},
                              {DCB_ORGANICS, &m.organics}};
  for (const Section& sec : sections) {
    SCOPED_TRACE(int(sec.table));
    ASSERT_FALSE(sec.records->empty());
    EXPECT_EQ(dcb_Count(sec.table), int32_t(sec.records->size()));
    for (size_t i = 0; i < sec.records->size(); i++) {
      const KitBmsRecord& r = (*sec.records)[i];
      const DCB* d = dcb_At(sec.table, int32_t(i));
      // Records keep the order of the kit's list, and the id from the file becomes an index into
      // the item definitions. The test stops on a mismatch, as def would then belong to another
      // item.
      ASSERT_EQ(d->itemIndex, item_FindById(int32_t(r.itemId))) << i;
      EXPECT_EQ(d->def->id, int32_t(r.itemId));
      EXPECT_EQ(d->x, r.x);
      EXPECT_EQ(d->y, r.y);
      // Heights above the ground, settled as the mission start does (persons 1.0 higher).
      const int32_t lift = sec.table == DCB_ORGANICS ? 0x10000 : 0;
      // With the ground at 5.0 and a file height of 0, a crate ends at 5.0 and a person at 6.0.
      EXPECT_EQ(d->z, terr_GroundHeight(d->x, d->y) + r.z + lift);
      EXPECT_EQ(d->serial, r.serial);
      EXPECT_EQ(d->team, r.team);
      EXPECT_EQ(d->group, r.group);
      EXPECT_EQ(d->model, d->def->model);
    }
  }
  // The soldier got its AI record on the path, and the health of its kind.
  const DCB* soldier = dcb_At(DCB_ORGANICS, 0);
  ASSERT_NE(soldier->brain, nullptr);
  EXPECT_EQ(soldier->brain->pathMode, 1);
  EXPECT_EQ(soldier->brain->path, m.organics[0].path);
  EXPECT_EQ(soldier->health, 100);
  EXPECT_NE(soldier->model, nullptr);

  for (size_t p = 0; p < m.paths.size(); p++) {
    const MissionPath* path = mission_Path(int32_t(p));
    ASSERT_EQ(path->count, int32_t(m.paths[p].points.size()));
    for (size_t i = 0; i < m.paths[p].points.size(); i++) EXPECT_EQ(path->points[i], m.paths[p].points[i]);
  }
  // A plain number next to the comparisons with the kit: those follow any change of the sample,
  // this one fails if the path itself changes.
  EXPECT_EQ(mission_Path(1)->count, 3);
  for (size_t g = 0; g < m.groups.size(); g++) {
    EXPECT_EQ(mission_Group(int32_t(g))->fileWord0, m.groups[g].word0);
    EXPECT_EQ(mission_Group(int32_t(g))->fileWord8, m.groups[g].word8);
  }
  EXPECT_EQ(mission_Group(1)->fileWord0, 1u);
  for (size_t n = 0; n < m.names.size(); n++) EXPECT_STREQ(mission_Name(int32_t(n)), m.names[n].c_str());
  // Asking one past the last name must give an empty text and not a null pointer.
  EXPECT_STREQ(mission_Name(int32_t(m.names.size())), "");
  int32_t events = 0, triggers = 0, actions = 0;
  mission_EventCounts(&events, &triggers, &actions);
  EXPECT_EQ(events, int32_t(m.events.size()));
  EXPECT_EQ(triggers, int32_t(m.triggers.size()));
  EXPECT_EQ(actions, int32_t(m.actions.size()));
}

TEST_F(SampleWorldTest, TicksFromAFreshLoadGiveTheSameHashes) {
  constexpr int32_t kTicks = 130;  // past two near-list rebuilds
  // The lambda returns nothing because the ASSERT macros leave by a bare return. That ends the
  // lambda alone, so the test asks HasFatalFailure() after each call before it uses the results.
  auto loadAndRun = [&](std::vector<uint64_t>* hashes, int32_t* soldierX) {
    ASSERT_TRUE(loadWorld());
    DCB* soldier = dcb_At(DCB_ORGANICS, 0);
    soldier->control = 1u << DCB_C_GAIT_SHIFT;  // walking ahead
    soldier->countdown = OBJ_COUNTDOWN_NEVER;  // driven by hand: its AI stays out
    const int32_t x0 = soldier->x, y0 = soldier->y;
    move_GatherAll();
    for (int32_t t = 1; t <= kTicks; t++) {
      move_WorldTick(t);
      // One hash is kept per tick, so a difference between the runs shows the tick at which it
      // begins.
      hashes->push_back(hash_World());
    }
    *soldierX = soldier->x;
    // The near lists hold the kit's models through the real hooks: each
    // crate has the other within its reach (the mast and the soldier's
    // route lie farther off).
    const DCB* crate0 = dcb_At(DCB_ITEMS, 0);
    const DCB* crate1 = dcb_At(DCB_ITEMS, 1);
    // Entry 0 is read next, so the test stops if the crate's list is not exactly one long.
    ASSERT_EQ(crate0->nearCount, 1);
    EXPECT_EQ(move_NearEntry(crate0, 0), crate1);
    EXPECT_EQ(move_NearEntry(crate1, 0), crate0);
    EXPECT_EQ(soldier->nearCount, 0);
    // Placed on the plain, it walks on it.
    EXPECT_NEAR(soldier->z, terr_GroundHeight(soldier->x, soldier->y), MOVE_AIR_GAP);
    EXPECT_EQ(soldier->flags & (DCB_F_AIRBORNE | DCB_F_SWIMMING | DCB_F_SLIDING), 0u);
    EXPECT_TRUE(soldier->x != x0 || soldier->y != y0);  // the ticks moved it
    EXPECT_EQ(soldier->anim->sequence, KIT_SAMPLE_SEQ_WALK);
  };
  std::vector<uint64_t> first, second;
  int32_t x1 = 0, x2 = 0;
  loadAndRun(&first, &x1);
  ASSERT_FALSE(HasFatalFailure());
  // A hash that took no notice of the moving soldier would make the comparison below worthless, so
  // the first and the last must differ.
  EXPECT_NE(first.front(), first.back());

  // Everything freed and read again from the files.
  freeWorld();
  // Drops the open archives, since loadWorld() opens them again; the second run thus starts from
  // the files and not from what the first left behind.
  file_Reset();
  resetWorld();
  loadAndRun(&second, &x2);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(x1, x2);
  ASSERT_EQ(first.size(), second.size());
  // Stops at the first mismatch, because the ticks after it would most likely differ too. Ticks
  // count from 1, hence i + 1.
  for (size_t i = 0; i < first.size(); i++) ASSERT_EQ(first[i], second[i]) << "tick " << i + 1;
}

TEST_F(SampleTest, EarlyErrorLinesAreTheOnesTheStartUpShows) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  const auto& lines = kit_SampleEarlyErrors();
  ASSERT_EQ(lines.size(), 5u);
  for (int n : {0, 2, 3, 4}) {
    char buf[1024];
    app_ReadEarlyError("earlyerr.txt", n, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), lines[size_t(n)]);
    EXPECT_FALSE(lines[size_t(n)].empty());
  }
  char buf[64];
  // The five lines are numbered 0 to 4, so 5 is one past the end and must give an empty text.
  app_ReadEarlyError("earlyerr.txt", 5, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(SampleTest, TextFilesEndEveryLineWithCrLf) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), &error)) << error;
  // Both conditions are needed: "a\nb\r\n" fails in the loop, and "a\r\nb" passes the loop but
  // fails on its unfinished last line. An empty text fails as well.
  auto crlf = [](const std::string& s) {
    for (size_t i = 0; i < s.size(); i++)
      if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    return s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0;
  };
  EXPECT_TRUE(crlf(test_ReadFile(dir_ / "earlyerr.txt")));
  EXPECT_TRUE(crlf(kit_DefFileText(kit_ItemsLines(kit_SampleItems()))));
  EXPECT_TRUE(crlf(kit_DefFileText(kit_AnmLines(kit_SampleAnimTable()))));
  int texts = 0;
  for (const KitTerrainFile& f : kit_TerrainFiles(kit_SampleTerrain())) {
    // Takes the last four characters, so each name must be at least that long or substr would
    // throw.
    const std::string ext = f.name.substr(f.name.size() - 4);
    if (ext != ".trn" && ext != ".cal") continue;
    EXPECT_TRUE(crlf(std::string(f.data.begin(), f.data.end()))) << f.name;
    texts++;
  }
  // Shows that the loop really met two text files and did not skip everything.
  EXPECT_EQ(texts, 2);
}

TEST_F(SampleTest, OptionsLeaveFilesOut) {
  KitSampleOptions o;
  o.errorTable = false;
  o.earlyErrors = false;
  o.picture = false;
  o.terrain = false;
  o.world = false;
  std::string error;
  ASSERT_TRUE(kit_WriteSample(dir_.string(), o, &error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / "earlyerr.txt"));
  // Both archives must still open with the terrain left out, so terrains.pff is written even
  // without the sample's terrain in it.
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", ""), 0);
  EXPECT_EQ(file_Exists("br2error.bin"), 0);
  // The game's text table and the menu font have no part in the options switched off above and
  // must stay.
  EXPECT_EQ(file_Exists("br2game.bin"), 1);
  EXPECT_EQ(file_Exists(KIT_SAMPLE_PICTURE), 0);
  EXPECT_EQ(file_Exists(KIT_SAMPLE_MENU_FONT), 1);
  EXPECT_EQ(file_Exists(KIT_SAMPLE_MISSION), 0);
  EXPECT_EQ(file_Exists(KIT_SAMPLE_SKELETON), 0);
  EXPECT_EQ(file_Exists("crate.3di"), 0);
  EXPECT_EQ(pff_SelectForFile("sample.trn"), 0);
  pff_SelectMain();
}

TEST_F(SampleTest, CommandWritesTheSameSet) {
  std::string error;
  // The files are compared byte for byte below, so the kit's output must depend neither on the
  // target folder nor on the moment of writing.
  ASSERT_TRUE(kit_WriteSample((dir_ / "direct").string(), &error)) << error;
  const std::string cmd = std::string(BR2_BINARY_DIR "/br2kit sample ") + (dir_ / "cmd").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"earlyerr.txt", "br2.pff", "terrains.pff"})
    EXPECT_EQ(test_ReadFile(dir_ / "cmd" / f), test_ReadFile(dir_ / "direct" / f)) << f;
  EXPECT_NE(std::system(BR2_BINARY_DIR "/br2kit sample 2>/dev/null"), 0);  // no folder given
}

}  // namespace

// The sample mission played headless from the player's spawn point: walking
// straight to the extraction wins (winner 1), standing still loses when the
// one-way patrol reaches the depot (winner 2), at the same tick on every run.
namespace {
// Collects the winner and the tick of each round end. It lives outside the test because the script
// hook is a plain function that cannot capture.
std::vector<std::pair<int32_t, int32_t>>& roundEnds() {
  static std::vector<std::pair<int32_t, int32_t>> v;
  return v;
}
int32_t g_playTick = 0;
// Reads the tick from g_playTick, which the playing loop uses as its counter, so the entry carries
// the tick during which the round ended.
void recordEnd(int32_t winner) { roundEnds().push_back({winner, g_playTick}); }
}  // namespace

TEST_F(SampleWorldTest, TheSampleMissionIsWonAtTheExtractionAndLostStandingStill) {
  namespace km = kit_mission;
  // Plays the mission once and returns the winner with the tick, or -1 twice if no round end
  // comes. It frees and reloads everything first, so that neither the set-up nor an earlier run
  // leaves traces in the next.
  auto play = [&](bool walk) -> std::pair<int32_t, int32_t> {
    freeWorld();
    file_Reset();
    resetWorld();
    roundEnds().clear();
    EXPECT_TRUE(loadWorld());
    ScriptHooks hooks{};
    hooks.endRound = recordEnd;
    evt_SetHooks(&hooks);
    DCB* me = obj_SpawnOrganic(0, 0);
    EXPECT_NE(me, nullptr);
    // The ASSERT macros cannot be used in a function that returns a value, so the missing soldier
    // is reported above and the run is left by hand.
    if (!me) return {-1, -1};
    me->x = km::SPAWN_X << 16;
    me->y = km::SPAWN_Y << 16;
    // Placed 1.0 above the ground, the same lift that settled persons get.
    me->z = terr_GroundHeight(me->x, me->y) + 0x10000;
    me->team = km::PLAYER_TEAM;
    me->group = km::PLAYER_GROUP;
    me->anim = ksa_NewPlayer(me->def->skeleton);
    obj_SetLocalSoldier(me);
    // The player has his place, team and group by now, so the near lists, the start events and the
    // groups are set up with him in the world.
    move_InitNearLists();
    evt_RunStart();
    mission_InitGroups();
    // The middle of the zone in whole units, then shifted to fixed point like the soldier's
    // position.
    const int32_t goalX = ((km::EXTRACTION_X0 + km::EXTRACTION_X1) / 2) << 16;
    const int32_t goalY = ((km::EXTRACTION_Y0 + km::EXTRACTION_Y1) / 2) << 16;
    // Stops at the first round end. The limit of 9000 ticks is 144 seconds at 62.5 ticks a second,
    // well beyond the minute or so the patrol needs, and keeps a mission that never ends from
    // hanging the test.
    for (g_playTick = 1; g_playTick <= 9000 && roundEnds().empty(); ++g_playTick) {
      if (walk) {
        // The heading is taken anew from the present position in each tick, so a push to the side
        // does not make him miss the zone.
        me->heading = math_Atan2(goalX - me->x, goalY - me->y);
        me->control = 1u << DCB_C_GAIT_SHIFT;
      }
      move_WorldTick(g_playTick);
      evt_TickStaggered();
      // The groups are counted every 63 ticks, about once a second.
      if (g_playTick % 63 == 0) mission_CountGroups();
    }
    // hooks exists just for this call, so the script lets go of it before the result is returned.
    evt_SetHooks(nullptr);
    return roundEnds().empty() ? std::pair<int32_t, int32_t>{-1, -1} : roundEnds().front();
  };
  const auto won = play(true);
  EXPECT_EQ(1, won.first);
  const auto lost = play(false);
  EXPECT_EQ(2, lost.first);
  // The patrol takes about a minute (62.5 ticks a second).
  EXPECT_GT(lost.second, 55 * 62) << lost.second;
  // With 62 as the whole number near 62.5, the end must fall between ticks 3410 and 4030; a full
  // minute is 3750.
  EXPECT_LT(lost.second, 65 * 62) << lost.second;
  // Comparing pairs demands the same winner and the same tick.
  EXPECT_EQ(won, play(true));
  EXPECT_EQ(lost, play(false));
}
