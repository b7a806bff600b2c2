// Item definitions: reading "items.def", lookups, names and phrase sounds.
#include <cstring>

#include "core/strtbl.h"
#include "tools/kit/deffile.h"
#include "tools/kit/items.h"
#include "tools/kit/strtbl.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

struct ItemDefs : WorldTest {
  // Writes the lines to items.def and reads them back through the real loader. A failed ASSERT
  // leaves only this helper; the calling test runs on.
  void load(const std::vector<std::string>& lines, bool keyed = true) {
    std::string err;
    ASSERT_TRUE(kit_DefFileWrite("items.def", lines, keyed, UTIL_DEF_KEY, &err)) << err;
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
  }
};

TEST_F(ItemDefs, ReadsEveryKeyOfAKeyedFile) {
  KitItem heli;
  heli.name = "Helicopter";
  heli.id = 2018;
  heli.type = "vehicle";
  heli.graphic = "heli.3di";
  heli.husk = "helidead.3di";
  heli.aiFunction = "helo";
  heli.moveFunction = "HELO";
  // Words become bits: 0x4200 holds two bits for the three words after aidata, so a word without a
  // bit is passed over.
  heli.attrib = {"aidata", "Snap", "4Team", "Sparkly"};
  heli.hp = {100, 50};
  heli.acceleration = 3;
  heli.turnRate = 90;
  heli.axleDist = "2.5";
  heli.phraseSet = 4;
  heli.faceSet = 2;
  heli.interruptSound = 77;
  heli.ambients = {{"rotor", 5}, {"engine", 0}};
  KitItem man;
  man.name = "Soldier";
  man.id = 5300;
  man.type = "person";
  man.chrFile = "soldier.ksa";
  man.animDef = "soldier.anm";
  man.hp = {8, 2, 1};
  man.axleDist = "-1.25";
  std::string err;
  ASSERT_TRUE(kit_ItemsWrite("items.def", {heli, man}, true, UTIL_DEF_KEY, &err)) << err;
  ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
  ASSERT_EQ(2, item_Count());

  const ItemDef* h = item_Get(0);
  EXPECT_STREQ("Helicopter", h->name);
  EXPECT_EQ(2018, h->id);
  EXPECT_EQ(ITEM_TYPE_VEHICLE, h->type);
  EXPECT_STREQ("heli.3di", h->graphic);
  EXPECT_STREQ("helidead.3di", h->husk);
  EXPECT_STREQ("helo", h->ai_function);
  EXPECT_STREQ("HELO", h->move_function);
  EXPECT_EQ(ITEM_ATTR_AIDATA | 0x4200u, h->attrib);
  EXPECT_EQ(100, h->hp[0]);
  EXPECT_EQ(50, h->hp[1]);
  EXPECT_EQ(0, h->hp[2]);
  EXPECT_EQ(3 * 1024, h->acceleration);
  // 90 degrees is 16384 of 65536 steps to the turn, and the shift by 6 leaves 256.
  EXPECT_EQ(((90 * 65536) / 360) >> 6, h->turn_rate);
  // Fractions are 16.16: 2.5 is 0x28000, and the -1.25 of the second item becomes -0x14000.
  EXPECT_EQ(0x28000, h->axle_dist);
  EXPECT_EQ(4, h->phrase_set);
  EXPECT_EQ(2, h->face_set);
  EXPECT_EQ(77, h->interrupt_sound_id);
  EXPECT_STREQ("rotor", h->ambient[0]);
  EXPECT_EQ(5, h->ambientValue[0]);
  EXPECT_STREQ("engine", h->ambient[1]);
  EXPECT_EQ(0, h->ambient[2][0]);
  EXPECT_EQ(nullptr, h->model);

  const ItemDef* m = item_Get(1);
  EXPECT_EQ(ITEM_TYPE_PERSON, m->type);
  EXPECT_STREQ("soldier.ksa", m->chr_file);
  EXPECT_STREQ("soldier.anm", m->anim_def);
  EXPECT_EQ(1, m->hp[2]);
  EXPECT_EQ(-0x14000, m->axle_dist);

  EXPECT_EQ(1, item_FindById(5300));
  EXPECT_EQ(2, item_FindById(5301));  // none: the count
  // The count returned for an unknown id is also an index that item_Get refuses, so a failed
  // lookup passed straight on gives null.
  EXPECT_EQ(nullptr, item_Get(2));
  EXPECT_EQ(nullptr, item_Get(-1));
}

TEST_F(ItemDefs, OnlyEndAdvancesTheRecord) {
  // Ids are stored less 100000, so 100001 becomes 1. A begin line names the current record without
  // clearing it, which is why the earlier id 100002 survives in b.
  load({"begin a", "id 100001", "end", "// between records", "id 100002", "begin b", "end",
        "begin c", "type object", "type gizmo", "end"});
  ASSERT_EQ(3, item_Count());
  EXPECT_EQ(1, item_Get(0)->id);
  EXPECT_STREQ("b", item_Get(1)->name);
  EXPECT_EQ(2, item_Get(1)->id);  // the line before "begin b" went to record 1
  EXPECT_EQ(ITEM_TYPE_OBJECT, item_Get(2)->type);  // an unknown type word leaves it
}

TEST_F(ItemDefs, AnUnknownKeyStopsTheFile) {
  load({"begin a", "id 100001", "end", "begin b", "id 100002", "colour red", "hp 5", "end",
        "begin c", "id 100003", "end"});
  // All three begin lines are counted although reading stops inside the second record. That one
  // keeps the id read before the bad key, and the third stays zeroed.
  ASSERT_EQ(3, item_Count());
  EXPECT_EQ(2, item_Get(1)->id);
  EXPECT_EQ(0, item_Get(1)->hp[0]);
  EXPECT_EQ(0, item_Get(2)->id);
  EXPECT_EQ(0, item_Get(2)->name[0]);
}

TEST_F(ItemDefs, TokensAreCutToTheirFields) {
  const std::string longName(40, 'n');
  load({"begin " + longName, "ai_function helicopter", "move_function vehiclemover",
        "ambient averyveryverylongsound 3", "graphic averyveryverylongname.3di", "husk ../up.3di",
        "chr_file dir/x.ksa", "anim_def ok.anm", "end"});
  // Words that are too long are shortened to fit: the name to 30 characters, the function names to
  // 7, the ambient to 11. File names are not shortened, as a cut one would name another file.
  const ItemDef* d = item_Get(0);
  EXPECT_EQ(std::string(30, 'n'), d->name);
  EXPECT_STREQ("helicop", d->ai_function);
  EXPECT_STREQ("vehicle", d->move_function);
  EXPECT_STREQ("averyveryve", d->ambient[0]);
  EXPECT_EQ(3, d->ambientValue[0]);
  // File names that do not fit or are not plain names are not taken.
  EXPECT_EQ(0, d->graphic[0]);
  EXPECT_EQ(0, d->husk[0]);
  EXPECT_EQ(0, d->chr_file[0]);
  EXPECT_STREQ("ok.anm", d->anim_def);
}

TEST_F(ItemDefs, SurplusEndLinesAndAFifthAmbientWriteNothing) {
  // The first end moves on to record 1 and the surplus ones go beyond the two records, so the id,
  // hp and name that follow have nowhere to go. Record 1 exists but stays zeroed.
  load({"begin a", "ambient s1", "ambient s2 2", "ambient s3", "ambient s4 4", "ambient s5 5", "end",
        "end", "end", "id 100009", "hp 1 2 3", "begin late", "end"});
  // Two "begin" lines make two records; what follows the surplus ends is dropped.
  ASSERT_EQ(2, item_Count());
  const ItemDef* a = item_Get(0);
  EXPECT_STREQ("s4", a->ambient[3]);
  EXPECT_EQ(4, a->ambientValue[3]);
  EXPECT_EQ(0, item_Get(1)->id);
  EXPECT_EQ(0, item_Get(1)->name[0]);
}

TEST_F(ItemDefs, NumbersAreDecimalIntegers) {
  load({"begin a", "id 1x", "hp -7 +3 zz", "acceleration 99999999999", "axle_dist .5", "end"});
  const ItemDef* a = item_Get(0);
  // A number ends at the first character that does not belong to it: 1x is 1, less 100000. A word
  // without digits, such as zz, gives 0, and an acceleration too large for int32 is held at
  // INT32_MAX.
  EXPECT_EQ(1 - 100000, a->id);
  EXPECT_EQ(-7, a->hp[0]);
  EXPECT_EQ(3, a->hp[1]);
  EXPECT_EQ(0, a->hp[2]);
  EXPECT_EQ(INT32_MAX, a->acceleration);
  EXPECT_EQ(0x8000, a->axle_dist);
}

TEST_F(ItemDefs, MissingFileLeavesTheArrayEmpty) {
  load({"begin a", "end"});
  ASSERT_EQ(1, item_Count());
  // A missing file is no failure: the call returns 1, but the records loaded before are released,
  // which the empty heap confirms.
  EXPECT_EQ(1, item_LoadDefs("nothere.def", UTIL_DEF_KEY));
  EXPECT_EQ(0, item_Count());
  EXPECT_EQ(0u, heapBlocks());
}

// 256 KiB is too little for the 1500 records asked for below, which could have at most 174 bytes
// each. Unlike a missing file, this makes the loader return 0.
struct SmallHeap : ItemDefs {
  uint32_t heapSize() const override { return 256u << 10; }
};

TEST_F(SmallHeap, OutOfMemoryIsLoggedAndTheArrayStaysEmpty) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) lines.push_back("begin");
  std::string err;
  ASSERT_TRUE(kit_DefFileWrite("items.def", lines, true, UTIL_DEF_KEY, &err)) << err;
  EXPECT_EQ(0, item_LoadDefs("items.def", UTIL_DEF_KEY));
  EXPECT_EQ(0, item_Count());
  EXPECT_NE(std::string::npos, errorLog().find("Item Defs - Out of Memory!"));
}

TEST_F(ItemDefs, NamesComeFromTheStringTable) {
  load({"begin one", "id 100007", "end", "begin two", "id 100012", "end"});
  std::vector<uint8_t> image;
  std::string err;
  const std::string longText(50, 't');
  // The key is STR_ITM with the stored id in four digits, so 7 finds STR_ITM0007. Id 12 has a text
  // only in another group, and STR_ITM0099 has no item.
  ASSERT_TRUE(kit_StrtblBuild({{"Item Names", {{"STR_ITM0007", "Jeep"}, {"STR_ITM0099", "x"}}},
                               {"Other", {{"STR_ITM0012", longText}}}},
                              &image, &err))
      << err;
  writeBytes("names.bin", image);
  StringTable* t = strtbl_Load("names.bin");
  ASSERT_NE(nullptr, t);
  item_LoadNames(t);
  EXPECT_STREQ("Jeep", item_Get(0)->name);
  EXPECT_STREQ("two", item_Get(1)->name);  // not in the group: kept
  strtbl_Free(t);
}

TEST_F(ItemDefs, ClearModelsDropsTheRuntimeReferences) {
  load({"begin a", "end"});
  ItemDef* a = item_Get(0);
  a->model = reinterpret_cast<ModelEntry*>(a);
  a->skeleton = reinterpret_cast<KsaFile*>(a);
  a->animTable = reinterpret_cast<PanimTable*>(a);
  item_ClearModels();
  EXPECT_EQ(nullptr, a->model);
  EXPECT_EQ(nullptr, a->skeleton);
  EXPECT_EQ(nullptr, a->animTable);
}

TEST(ItemPhrases, PhraseSoundsByEntryBoundedBothWays) {
  // For sets 1 to 12 the rows fit 150 + 11 x (set - 1) + event - 1: set 12, event 11 gives 281.
  // Events outside 1 to 11 must give 0, since by that sum event 12 of set 2 would be 172, the
  // first sound of set 3.
  struct Case {
    int32_t set, event, sound;
  } cases[] = {
      {0, 5, 0},     {1, 0, 0},     {1, 1, 150},   {12, 11, 281}, {13, 6, 0},   {13, 7, 401},
      {14, 9, 413},  {15, 11, 425}, {16, 1, 700},  {18, 11, 732}, {19, 1, 740}, {21, 11, 772},
      {22, 1, 0},    {-1, 11, 0},   {-5, 3, 0},    {2, 12, 0},    {2, -1, 0},
  };
  for (const Case& c : cases) {
    ItemDef d{};
    d.phrase_set = c.set;
    EXPECT_EQ(c.sound, item_PhraseSound(&d, c.event)) << c.set << "/" << c.event;
  }
  EXPECT_EQ(0, item_PhraseSound(nullptr, 1));
}

}  // namespace
}  // namespace worldtest
