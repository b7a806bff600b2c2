// World object tables: numbering, references, freeing and the world reset.
#include "tools/kit/deffile.h"
#include "tools/kit/ksa.h"
#include "world/ai.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

// Checks how world objects are numbered, referenced, freed and reset, against a small item table
// that is written and loaded afresh for each test. Persons come from obj_SpawnOrganic, which also
// gives them a brain and an animation player; other objects are made live by writing a nonzero
// item index into a table slot. The indices follow the order of the definitions: 0 nothing, 1
// soldier, 2 box, 3 flag. SetUp has to write and load the table before it binds the items and
// hands the soldier its skeleton.
struct Dcbs : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    std::string err;
    ASSERT_TRUE(kit_KsaWrite("man.ksa", {{{KitKsaFrame{}, KitKsaFrame{}}, 0, 0}}, &err)) << err;
    ASSERT_TRUE(kit_DefFileWrite("items.def",
                                 {"begin nothing", "end", "begin soldier", "id 105300", "type person",
                                  "hp 8", "ai_function plyr", "attrib: aidata", "end", "begin box",
                                  "id 104000", "type object", "end", "begin flag", "id 104035",
                                  "type object", "end"},
                                 true, UTIL_DEF_KEY, &err));
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
    obj_BindItems();
    item_Get(1)->skeleton = ksa_Get("man");
  }
  // A live item in item slot s.
  DCB* placeItem(int32_t s, uint32_t serial) {
    DCB* d = dcb_At(DCB_ITEMS, s);
    d->itemIndex = 2;
    d->def = item_Get(2);
    d->serial = serial;
    // The count has to reach past slot s even when lower slots are free: slot 5 asks for a count
    // of 6.
    dcb_RaiseCount(DCB_ITEMS, s + 1);
    return d;
  }
};

// Object indices run through the 256 organics and then the 1024 items, so item 1023 is 256 + 1023
// = 1279. Other tables have no object index and give -1, though they do have world slots, of which
// the last belongs to round 511.
TEST_F(Dcbs, ObjectIndexCoversOrganicsThenItems) {
  EXPECT_EQ(0, dcb_ObjectIndex(dcb_At(DCB_ORGANICS, 0)));
  EXPECT_EQ(255, dcb_ObjectIndex(dcb_At(DCB_ORGANICS, 255)));
  EXPECT_EQ(256, dcb_ObjectIndex(dcb_At(DCB_ITEMS, 0)));
  EXPECT_EQ(1279, dcb_ObjectIndex(dcb_At(DCB_ITEMS, 1023)));
  EXPECT_EQ(-1, dcb_ObjectIndex(dcb_At(DCB_DECORATIONS, 0)));
  EXPECT_EQ(-1, dcb_ObjectIndex(nullptr));
  // A record on the stack lies in no table, so it has no world slot.
  DCB outside{};
  EXPECT_EQ(-1, dcb_WorldSlot(&outside));
  EXPECT_EQ(dcb_At(DCB_ITEMS, 1023), dcb_FromObjectIndex(1279));
  EXPECT_EQ(nullptr, dcb_FromObjectIndex(1280));
  EXPECT_EQ(nullptr, dcb_FromObjectIndex(-1));
  EXPECT_EQ(nullptr, dcb_At(DCB_MARKERS, 512));
  EXPECT_EQ(dcb_At(DCB_ROUNDS, 511), dcb_FromWorldSlot(DCB_WORLD_SLOTS - 1));
  EXPECT_EQ(nullptr, dcb_FromWorldSlot(DCB_WORLD_SLOTS));
}

TEST_F(Dcbs, FreeingKeepsTheCountAndTheSlotIsReused) {
  DCB* a = obj_SpawnOrganic(1, 0);
  DCB* b = obj_SpawnOrganic(2, 0);
  DCB* c = obj_SpawnOrganic(3, 0);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(3, dcb_Count(DCB_ORGANICS));
  EXPECT_EQ(3, ai_BrainsInUse());
  dcb_Free(b);
  EXPECT_EQ(0, b->itemIndex);
  // The count marks how far the table is used, not how many objects live: c still sits in slot 2,
  // so a loop up to a count of 2 would miss it.
  EXPECT_EQ(3, dcb_Count(DCB_ORGANICS));
  EXPECT_EQ(2, ai_BrainsInUse());
  // The spawn fills the gap in slot 1 instead of taking slot 3, and its brain and animation player
  // are again number 1.
  EXPECT_EQ(b, obj_SpawnOrganic(4, 0));
  EXPECT_EQ(4, b->face);
  EXPECT_EQ(0, ai_BrainIndex(a->brain));
  EXPECT_EQ(1, ai_BrainIndex(b->brain));  // the freed record came back
  EXPECT_EQ(1, ksa_PlayerIndex(b->anim));
  EXPECT_EQ(-1, ai_BrainIndex(nullptr));
  EXPECT_EQ(-1, ksa_PlayerIndex(nullptr));
}

TEST_F(Dcbs, ReferencesGoStaleWhenTheSlotIsReused) {
  DCB* box = placeItem(5, 77);
  const ObjRef ref = dcb_Ref(box);
  EXPECT_EQ(box, dcb_Deref(ref));
  dcb_Free(box);
  EXPECT_EQ(nullptr, dcb_Deref(ref));
  // A match of slot and serial is not enough to revive an old reference, as both are equal here.
  placeItem(5, 77);  // same slot, same serial: still another object
  EXPECT_EQ(nullptr, dcb_Deref(ref));
  EXPECT_EQ(nullptr, dcb_Deref(OBJREF_NONE));
  // A zeroed record's references name nothing, even with organic 0 alive
  // and its serial 0.
  ASSERT_EQ(dcb_At(DCB_ORGANICS, 0), obj_SpawnOrganic(0, 0));
  DCB zeroed{};
  EXPECT_EQ(nullptr, dcb_Deref(zeroed.owner));
  // The box is live again, so this reference is good until its serial is changed; the serial alone
  // makes it fail.
  ObjRef wrongSerial = dcb_Ref(box);
  wrongSerial.serial = 78;
  EXPECT_EQ(nullptr, dcb_Deref(wrongSerial));
  ObjRef outside{DCB_WORLD_SLOTS + 1, 0, 0};
  EXPECT_EQ(nullptr, dcb_Deref(outside));
  EXPECT_EQ(0, dcb_Ref(dcb_At(DCB_ITEMS, 9)).id);  // a free slot has no reference
}

TEST_F(Dcbs, FreeingClearsEveryReferenceToTheObject) {
  DCB* victim = obj_SpawnOrganic(1, 0);
  DCB* hunter = obj_SpawnOrganic(2, 0);
  DCB* box = placeItem(0, 10);
  // The decoration and the round are made live without raising their tables' counts, so the
  // clearing of references must not stop at a count.
  DCB* deco = dcb_At(DCB_DECORATIONS, 3);
  deco->itemIndex = 3;
  DCB* round = dcb_At(DCB_ROUNDS, 7);
  round->itemIndex = 3;
  ASSERT_NE(nullptr, hunter->brain);
  hunter->brain->target = dcb_Ref(victim);
  // Two flags are set to show that only the one about the target goes when the target is freed.
  hunter->brain->flags = AI_F_TARGET_DEAD | AI_F_HOLD_GROUND;
  hunter->brain->follow = dcb_Ref(victim);
  hunter->carried = dcb_Ref(victim);
  box->owner = dcb_Ref(victim);
  box->support = dcb_Ref(victim);
  deco->leader = dcb_Ref(victim);
  deco->trainLink = dcb_Ref(victim);
  round->owner = dcb_Ref(victim);
  box->carried = dcb_Ref(hunter);  // a reference to someone else stays
  // Kept before the free, because the check afterwards needs the player itself and not the freed
  // record's pointer to it.
  AnimPlayer* player = victim->anim;
  ASSERT_NE(nullptr, player);

  dcb_Free(victim);
  EXPECT_EQ(0, hunter->brain->target.id);
  EXPECT_EQ(AI_F_HOLD_GROUND, hunter->brain->flags);
  EXPECT_EQ(0, hunter->brain->follow.id);
  EXPECT_EQ(0, hunter->carried.id);
  EXPECT_EQ(0, box->owner.id);
  EXPECT_EQ(0, box->support.id);
  EXPECT_EQ(0, deco->leader.id);
  EXPECT_EQ(0, deco->trainLink.id);
  EXPECT_EQ(0, round->owner.id);
  EXPECT_EQ(hunter, dcb_Deref(box->carried));
  EXPECT_EQ(nullptr, player->skeleton);  // its animation player is free
  EXPECT_EQ(1, ai_BrainsInUse());
  // Freeing null must simply return; there is nothing to compare afterwards.
  dcb_Free(nullptr);
}

TEST_F(Dcbs, AFreedCarrierPutsDownWhatItCarries) {
  DCB* soldier = obj_SpawnOrganic(1, 0);
  // placeItem gives this the box's definition, so being put down does not depend on the flag item.
  DCB* flag = placeItem(2, 4);
  flag->flags = DCB_F_OUT_OF_WORLD;
  soldier->carried = dcb_Ref(flag);
  // In 16.16 fixed point this is 5.0, so a put-down 2.0 ahead lands at 7.0, which is 0x70000.
  soldier->x = 0x50000;
  dcb_Free(soldier);
  EXPECT_EQ(0u, flag->flags & DCB_F_OUT_OF_WORLD);
  EXPECT_NE(0u, flag->flags & DCB_F_CHANGED);
  // A living carrier puts it down 2.0 ahead along its heading (heading 0: +x).
  EXPECT_NEAR(0x70000, flag->x, 1);
  EXPECT_EQ(0, flag->y);
}

// Each value is 11 more than the one before, modulo 60: after 55 comes 66 - 60 = 6. The reset must
// restart the series, so that a world's first thinks do not depend on the worlds before it.
TEST_F(Dcbs, FirstThinksRestartWithEachWorld) {
  const std::vector<int32_t> expected = {0, 11, 22, 33, 44, 55, 6, 17, 28};
  std::vector<int32_t> got;
  for (size_t i = 0; i < expected.size(); ++i) got.push_back(dcb_NextFirstThink());
  EXPECT_EQ(expected, got);
  dcb_ResetWorld();
  EXPECT_EQ(0, dcb_NextFirstThink());
  EXPECT_EQ(11, dcb_NextFirstThink());
}

TEST_F(Dcbs, ResetClearsTablesCountsAndPlayers) {
  DCB* s = obj_SpawnOrganic(1, 0);
  AnimPlayer* p = s->anim;
  ASSERT_NE(nullptr, p);
  placeItem(4, 1);
  // The reset empties the slots in place, so s and p can still be read. Unlike a free, it also
  // takes the counts back to 0.
  dcb_ResetWorld();
  EXPECT_EQ(0, s->itemIndex);
  EXPECT_EQ(nullptr, p->skeleton);
  EXPECT_EQ(0, dcb_Count(DCB_ORGANICS));
  EXPECT_EQ(0, dcb_Count(DCB_ITEMS));
  EXPECT_EQ(0, ai_BrainsInUse());
}

// Every visit adds a pair with -1, and a live slot adds its item index just before that. The one
// list thus holds both the order of the visits and the live objects, told apart by sign.
void record_slot(int32_t slot, const DCB& dcb, void* user) {
  auto* seen = static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user);
  if (dcb.itemIndex) seen->push_back({slot, dcb.itemIndex});
  seen->push_back({slot, -1});
}

TEST_F(Dcbs, WalkVisitsEverySlotInWorldOrder) {
  // No count is raised for these three, so a walk that stopped at the table counts would miss
  // them.
  dcb_At(DCB_ROUNDS, 0)->itemIndex = 3;
  dcb_At(DCB_ORGANICS, 1)->itemIndex = 1;
  dcb_At(DCB_WAYPOINTS, 127)->itemIndex = 2;
  std::vector<std::pair<int32_t, int32_t>> seen;
  dcb_Walk(record_slot, &seen);
  std::vector<std::pair<int32_t, int32_t>> live;
  int32_t last = -1, visits = 0;
  for (const auto& s : seen) {
    if (s.second >= 0) {
      live.push_back(s);
      continue;
    }
    // With last starting at -1, the first visit must be slot 0 and no slot may be skipped or
    // repeated.
    EXPECT_EQ(last + 1, s.first);
    last = s.first;
    ++visits;
  }
  EXPECT_EQ(DCB_WORLD_SLOTS, visits);
  const int32_t waypoint = dcb_WorldSlot(dcb_At(DCB_WAYPOINTS, 127));
  const int32_t round = dcb_WorldSlot(dcb_At(DCB_ROUNDS, 0));
  // Waypoint 127 is the last of its table, and the rounds follow it directly.
  EXPECT_EQ(waypoint + 1, round);
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {waypoint, 2}, {round, 3}}), live);
}

}  // namespace
}  // namespace worldtest
