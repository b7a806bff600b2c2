// Object kinds: the think and move tables, binding, and object creation.
#include <cstring>

#include "tools/kit/deffile.h"
#include "world/ai.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

// Packs four characters with the first in the top byte, so "bldg" becomes 0x626c6467.
uint32_t word(const char* t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

TEST(ObjKinds, TablesInOrder) {
  const char* think[OBJ_THINK_KINDS] = {
      "null", "bld2", "boat", "loco", "org0", "org1", "plyr", "brrl", "clay", "cly2", "schg",
      "dec0", "ibom", "sgen", "smok", "snd0", "snd1", "snd2", "snd3", "slgt", "tree", "veh0",
      "helo", "spar", "sgul", "btre", "prnh", "vult", "mine", "gnrc", "gnrl", "cact", "lamp",
      "palm", "oakt", "wdsm", "wdmd", "wdlg", "bldg", "peng", "vtrg"};
  for (int i = 0; i < OBJ_THINK_KINDS; ++i) {
    const ObjKindEntry* e = obj_ThinkEntry(i);
    EXPECT_STREQ(think[i], e->tag);
    // Entry 1 has the tag "bld2" but carries the code of "bldg", the same as entry 38. The code
    // alone therefore does not tell the two apart, while a lookup by tag does.
    EXPECT_EQ(i == 1 ? word("bldg") : word(think[i]), e->code) << think[i];
    EXPECT_NE(nullptr, e->think);
  }
  const char* move[OBJ_MOVE_KINDS] = {"null", "boat", "herc", "carg", "loco", "smok", "smk2",
                                      "slgt", "veh0", "helo", "spar", "sgul", "prnh", "para",
                                      "vult", "gdeb", "lamp", "psec", "peng", "shck"};
  for (int i = 0; i < OBJ_MOVE_KINDS; ++i) {
    EXPECT_STREQ(move[i], obj_MoveEntry(i)->tag);
    EXPECT_NE(nullptr, obj_MoveEntry(i)->move);
  }
  // 41 and 20 are the first indices past the ends of the two tables, and they give null instead of
  // an entry.
  EXPECT_EQ(nullptr, obj_ThinkEntry(41));
  EXPECT_EQ(nullptr, obj_MoveEntry(20));
  EXPECT_EQ(obj_NothingThink, obj_ThinkEntry(4)->think);  // org0
  EXPECT_EQ(obj_Nothing, obj_MoveEntry(0)->move);
}

TEST(ObjKinds, LookupIgnoresCaseAndDefaultsToNull) {
  struct Case {
    const char* tag;
    // The same tag can have different indices in the two tables, or be in one of them alone:
    // "bldg" has no move entry and "para" no think entry. What is missing falls back to index 0,
    // the null kind.
    int32_t think, move;
  } cases[] = {{"HELO", 22, 9}, {"helo", 22, 9}, {"Veh0", 21, 8}, {"bldg", 38, 0},
               {"para", 0, 13}, {"zzzz", 0, 0},  {"", 0, 0},      {"Null", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.think, obj_FindThinkIndex(c.tag)) << c.tag;
    EXPECT_EQ(c.move, obj_FindMoveIndex(c.tag)) << c.tag;
  }
  EXPECT_EQ(obj_ThinkNull, obj_FindThinkHandler("nope"));
  EXPECT_EQ(obj_Nothing, obj_FindMoveHandler(nullptr));
}

struct Objects : WorldTest {
  // Writes a small definition file and loads it. Ids in the file are 100000 above the ones the
  // tests look up, so "id 104000" is found as 4000. The empty first item takes index 0, which
  // marks a free slot in the object tables.
  void SetUp() override {
    WorldTest::SetUp();
    std::string err;
    std::vector<std::string> lines = {"begin zero", "end"};
    for (int id : {5300, 5302, 5304, 5305, 5306, 5307, 5308, 5309})
      for (const std::string& l :
           {std::string("begin s") + std::to_string(id), "id " + std::to_string(100000 + id),
            std::string("type person"), std::string("hp 12"), std::string("ai_function PLYR"),
            std::string("end")})
        lines.push_back(l);
    for (const char* l :
         {"begin crate", "id 104000", "type object", "ai_function bogus", "move_function GDEB", "end",
          "begin camera", "id 104138", "type object", "end", "begin guard", "id 104001",
          "type object", "attrib: aidata", "end", "begin house", "id 103000", "type building", "end",
          "begin sound", "id 103001", "type object", "ambient wind 3", "end"})
      lines.push_back(l);
    ASSERT_TRUE(kit_DefFileWrite("items.def", lines, true, UTIL_DEF_KEY, &err)) << err;
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
    // The handlers come from the tags of the loaded items, so binding has to follow the load.
    obj_BindItems();
  }
  // Makes a source for obj_CopyToItems. The index and the definition pointer must name the same
  // item, and the references are set to none so that the copy is not tied to another object.
  DCB prepared(int32_t id) {
    DCB d{};
    d.itemIndex = item_FindById(id);
    d.def = item_Get(d.itemIndex);
    d.owner = d.carried = d.support = d.leader = d.trainLink = OBJREF_NONE;
    return d;
  }
};

TEST_F(Objects, BindingSetsHandlersFromTags) {
  const ItemDef* crate = item_Get(item_FindById(4000));
  EXPECT_EQ(obj_ThinkNull, crate->think);  // unknown tag
  EXPECT_EQ(obj_FindMoveHandler("gdeb"), crate->move);
  const ItemDef* house = item_Get(item_FindById(3000));
  EXPECT_EQ(obj_ThinkNull, house->think);  // empty tags bind "Null"
  EXPECT_EQ(obj_Nothing, house->move);
  EXPECT_EQ(0, item_Get(item_FindById(3001))->ambientSound[0]);  // no sound table loaded
  // An object bound to the null kind thinks once and never again.
  DCB d{};
  // The countdown starts at 0, so the value after one call can come from nowhere but the null
  // handler.
  d.countdown = 0;
  crate->think(&d, OBJ_EV_TICK);
  EXPECT_EQ(OBJ_COUNTDOWN_NEVER, d.countdown);
}

TEST_F(Objects, SoldierItemByWorldVariantNightAndAlt) {
  struct Case {
    // Variant 2 uses 5304 by day and 5308 by night, plus 1 for alt. The rows with other variants
    // start at 5300 by day, where alt adds 2, and at 5306 by night, where alt adds 1.
    int32_t variant, night, alt, id;
  } cases[] = {{2, 1, 1, 5309}, {2, 1, 0, 5308}, {2, 0, 1, 5305}, {2, 0, 0, 5304},
               {0, 1, 1, 5307}, {1, 1, 0, 5306}, {3, 0, 1, 5302}, {0, 0, 0, 5300}};
  for (const Case& c : cases) {
    // Emptying the world puts each row's soldier in slot 0, which the checks after the loop rely
    // on: they look at the soldier of the last row.
    dcb_ResetWorld();
    obj_SetSpawnLook(c.variant, c.night);
    DCB* s = obj_SpawnOrganic(17, c.alt);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.id, s->def->id);
    EXPECT_EQ(s->def, item_Get(s->itemIndex));
  }
  DCB* s = dcb_At(DCB_ORGANICS, 0);
  EXPECT_EQ(DCB_F_PLAYER_SOLDIER | DCB_F_OUT_OF_WORLD, s->flags);
  EXPECT_EQ(1, s->group);
  EXPECT_EQ(17, s->face);
  EXPECT_EQ(12, s->health);
  EXPECT_EQ(s->def->think, s->think);
  ASSERT_NE(nullptr, s->brain);
  EXPECT_EQ(s, s->brain->owner);
  EXPECT_EQ(nullptr, s->anim);  // the item has no skeleton
  EXPECT_EQ(1, dcb_Count(DCB_ORGANICS));
  // Faces run from 0 to 127. A value outside becomes 0 and is not clamped to the nearest end, and
  // the soldier is still created.
  EXPECT_EQ(0, obj_SpawnOrganic(128, 0)->face);
  EXPECT_EQ(0, obj_SpawnOrganic(-1, 0)->face);
  EXPECT_EQ(127, obj_SpawnOrganic(127, 0)->face);
}

TEST_F(Objects, A257thSoldierIsNotCreated) {
  // The mask keeps the face within 0 to 127 while i runs through all the slots, so a failure here
  // can only come from the table.
  for (int i = 0; i < DCB_MAX_ORGANICS; ++i) ASSERT_NE(nullptr, obj_SpawnOrganic(i & 127, 0)) << i;
  EXPECT_EQ(nullptr, obj_SpawnOrganic(0, 0));
  EXPECT_EQ(256, dcb_Count(DCB_ORGANICS));
}

TEST_F(Objects, SpawnNeedsTheSoldierItem) {
  // Without definitions there is no item to build the soldier from, so the spawn gives null.
  item_FreeDefs();
  EXPECT_EQ(nullptr, obj_SpawnOrganic(0, 0));
}

TEST_F(Objects, TheEffectRingWrapsAndOverwrites) {
  DCB src = prepared(4000);
  // A second argument of 1 sends the copy to the effect ring, which never refuses for lack of
  // room: after the last slot the position returns to 0 while the high-water mark stays at the
  // full size.
  for (int i = 0; i < DCB_MAX_EFFECTS; ++i) {
    src.serial = static_cast<uint32_t>(i);
    ASSERT_EQ(dcb_At(DCB_EFFECTS, i), obj_CopyToItems(&src, 1));
  }
  EXPECT_EQ(0, dcb_EffectRingPos());
  EXPECT_EQ(DCB_MAX_EFFECTS, dcb_EffectHighWater());
  // Taken before slot 0 is overwritten. The slot is in use again afterwards, yet the old reference
  // must give null and not the new effect.
  const ObjRef old = dcb_Ref(dcb_At(DCB_EFFECTS, 0));
  src.serial = 5000;
  DCB* e = obj_CopyToItems(&src, 1);
  EXPECT_EQ(dcb_At(DCB_EFFECTS, 0), e);
  EXPECT_EQ(5000u, e->serial);
  EXPECT_EQ(nullptr, dcb_Deref(old));
  EXPECT_EQ(1, dcb_EffectRingPos());
}

TEST_F(Objects, CopyToItemsTakesOnlyObjects) {
  DCB house = prepared(3000);
  // The house is a building, and freeSlot has item index 0. Both are refused, as is a null source.
  EXPECT_EQ(nullptr, obj_CopyToItems(&house, 0));
  DCB freeSlot{};
  EXPECT_EQ(nullptr, obj_CopyToItems(&freeSlot, 0));
  EXPECT_EQ(nullptr, obj_CopyToItems(&freeSlot, 1));
  EXPECT_EQ(nullptr, obj_CopyToItems(nullptr, 0));

  DCB crate = prepared(4000);
  crate.emitter = 9;
  DCB* a = obj_CopyToItems(&crate, 0);
  ASSERT_EQ(dcb_At(DCB_ITEMS, 0), a);
  EXPECT_EQ(0, a->emitter);  // the copy shares no sound of the source
  EXPECT_EQ(1, dcb_Count(DCB_ITEMS));
  DCB guard = prepared(4001);
  DCB* g = obj_CopyToItems(&guard, 0);
  ASSERT_NE(nullptr, g);
  ASSERT_NE(nullptr, g->brain);
  // The copy gets an AI record of its own that points back to the copy, not to the local source.
  EXPECT_EQ(g, g->brain->owner);
  // Starts at 2 because the crate and the guard hold slots 0 and 1. Once the table is full,
  // freeing slot 500 shows that the search finds a gap in the middle.
  for (int i = 2; i < DCB_MAX_ITEMS; ++i) ASSERT_NE(nullptr, obj_CopyToItems(&crate, 0)) << i;
  EXPECT_EQ(nullptr, obj_CopyToItems(&crate, 0));
  dcb_Free(dcb_At(DCB_ITEMS, 500));
  EXPECT_EQ(dcb_At(DCB_ITEMS, 500), obj_CopyToItems(&crate, 0));
}

TEST_F(Objects, AnAidataCopyWithoutAnAiRecordIsRefused) {
  DCB holders[AI_POOL_SIZE];
  // Uses up the AI pool, so the guard's copy finds no record. The refusal must leave its slot free
  // and the count at 0.
  for (DCB& h : holders) ASSERT_NE(nullptr, ai_AllocBrain(&h));
  DCB guard = prepared(4001);
  EXPECT_EQ(nullptr, obj_CopyToItems(&guard, 0));
  EXPECT_EQ(0, dcb_At(DCB_ITEMS, 0)->itemIndex);
  EXPECT_EQ(0, dcb_Count(DCB_ITEMS));
  // The records were given to objects local to this test, so they have to be released before those
  // go away.
  ai_ResetPool();
}

TEST_F(Objects, TheLocalPlayersCameraIsRemembered) {
  DCB* me = obj_SpawnOrganic(0, 0);
  DCB* other = obj_SpawnOrganic(1, 0);
  obj_SetLocalSoldier(me);
  DCB cam = prepared(4138);
  // The camera is remembered when its owner is the local soldier. This one belongs to another
  // soldier: it may be placed, but the reference stays empty.
  cam.owner = dcb_Ref(other);
  obj_CopyToItems(&cam, 0);
  EXPECT_EQ(0, obj_PlacedObject().id);
  cam.owner = dcb_Ref(me);
  cam.heading = 0x40000000;
  cam.pitch = 0x1000;
  DCB* placed = obj_CopyToItems(&cam, 0);
  EXPECT_EQ(placed, dcb_Deref(obj_PlacedObject()));
  EXPECT_EQ(0x40000000u, obj_PlacedHeading());
  EXPECT_EQ(0x1000u, obj_PlacedPitch());
  dcb_Free(placed);
  // Once the camera is freed, the remembered reference reads as none, so it cannot lead to
  // whatever takes the slot next.
  EXPECT_EQ(0, obj_PlacedObject().id);
}

}  // namespace
}  // namespace worldtest
