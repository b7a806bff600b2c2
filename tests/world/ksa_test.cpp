// Skeleton cache, animation players and animation tables.
#include <cstring>

#include "core/bytes.h"
#include "tools/kit/deffile.h"
#include "tools/kit/ksa.h"
#include "world/panim.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

// rootY is the negative of rootX and rootZ is a constant, so a mixed-up axis shows in the tests.
KitKsaFrame frame(int16_t rx, int8_t event, int32_t value) {
  KitKsaFrame f;
  f.rootX = rx;
  f.rootY = static_cast<int16_t>(-rx);
  f.rootZ = 3;
  f.event = event;
  f.value = value;
  f.height = 400;
  return f;
}

// Sequence 0: three frames, then sequence 1 from frame 1; sequence 1: two
// frames that loop back to their own start.
std::vector<KitKsaSequence> two_sequences() {
  // The two numbers after the frames are the next sequence and the frame at which it is entered.
  KitKsaSequence a{{frame(10, 1, 100), frame(20, 2, 200), frame(30, -3, 300)}, 1, 1};
  KitKsaSequence b{{frame(40, 4, 400), frame(50, 5, 500)}, 1, 0};
  return {a, b};
}

struct Skeletons : WorldTest {
  void writeSkeleton(const std::string& name, const std::vector<KitKsaSequence>& seqs) {
    std::string err;
    ASSERT_TRUE(kit_KsaWrite(name, seqs, &err)) << err;
  }
};

TEST_F(Skeletons, StepsThroughFramesAndSequences) {
  writeSkeleton("soldier.ksa", two_sequences());
  KsaFile* k = ksa_Get("SOLDIER.KSA");
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(2, k->sequenceCount);
  EXPECT_EQ(3, ksa_FrameCount(k, 0));
  EXPECT_EQ(400, rd_s16le(ksa_Frame(k, 1, 1) + 68));

  AnimPlayer* p = ksa_NewPlayer(k);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0, p->sequence);
  EXPECT_EQ(0, p->frame);
  // A step moves first and then reads, so the first one returns the event of frame 1, and that of
  // frame 0 is not reported.
  EXPECT_EQ(2, ksa_StepPlayer(p));
  EXPECT_EQ(1, p->frame);
  // The player holds root motion times 16, so 20 becomes 320.
  EXPECT_EQ(20 * 16, p->rootX);
  EXPECT_EQ(-20 * 16, p->rootY);
  EXPECT_EQ(3 * 16, p->rootZ);
  EXPECT_EQ(200, p->frameValue);
  EXPECT_EQ(-3, ksa_StepPlayer(p));  // signed event codes
  // End of sequence 0: sequence 1 at its start frame 1, motion cleared.
  EXPECT_EQ(5, ksa_StepPlayer(p));
  EXPECT_EQ(1, p->sequence);
  EXPECT_EQ(1, p->frame);
  EXPECT_EQ(0, p->rootX);
  EXPECT_EQ(0, p->frameValue);
  // Sequence 1 names itself as next: it loops from its start frame.
  EXPECT_EQ(4, ksa_StepPlayer(p));
  EXPECT_EQ(1, p->sequence);
  EXPECT_EQ(0, p->frame);
  EXPECT_EQ(5, ksa_StepPlayer(p));
  EXPECT_EQ(500, p->frameValue);
}

TEST_F(Skeletons, OneCacheRecordPerNameWhateverTheCase) {
  writeSkeleton("guard.ksa", two_sequences());
  KsaFile* a = ksa_Get("guard");
  KsaFile* b = ksa_Get("GUARD.KSA");
  ASSERT_NE(nullptr, a);
  // Case and a missing extension are evened out before the lookup, so both spellings reach one
  // record under the name guard.ksa.
  EXPECT_EQ(a, b);
  EXPECT_EQ(1, ksa_CachedCount());
  EXPECT_STREQ("guard.ksa", a->name);
}

// Byte patches of a good file and whether the loader must refuse them.
// A bad or missing file keeps the checks and leaves an empty record of its
// name: found again, its players run without frames.
TEST_F(Skeletons, BadFilesLeaveAnEmptyRecord) {
  const std::vector<uint8_t> good = kit_KsaBuild(two_sequences());
  // Bytes 44 and 52 hold the block size and the sequence count; 100, 108 and 112 belong to the
  // first sequence: its frame count, next sequence and start frame.
  const uint32_t size = rd_u32le(&good[44]);
  // The range cases sit just past the limit: sequences 0 and 1 exist, so next sequence 2 is bad,
  // and sequence 1 has two frames, so start frame 2 is bad as well.
  struct Patch {
    const char* what;
    size_t offset;
    int32_t value;  // written as int32 (a single byte for offset 0)
  } patches[] = {
      {"letters", 0, 'X'},
      {"version", 4, 2},
      {"size past the file", 44, static_cast<int32_t>(size + 1)},
      {"size below one record", 44, 20},
      {"negative size", 44, -100},
      {"no sequences", 52, 0},
      {"sequence table past the block", 52, 100000},
      {"negative count", 52, -1},
      {"frame count zero", 100, 0},
      {"frames past the block", 100, 4},
      {"huge frame count", 100, 0x7fffffff},
      {"next sequence out of range", 108, 2},
      {"negative next sequence", 108, -1},
      {"start frame out of range", 112, 2},
      {"negative start frame", 112, -1},
  };
  int n = 0;
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = good;
    if (p.offset == 0)
      bad[0] = static_cast<uint8_t>(p.value);
    else
      wr_s32le(&bad[p.offset], p.value);
    // Each case needs a fresh name, because a cached record would be returned without reading the
    // new file. After the increment n also equals the number of records so far.
    const std::string name = "bad" + std::to_string(n++) + ".ksa";
    writeBytes(name, bad);
    KsaFile* k = ksa_Get(name.c_str());
    ASSERT_NE(nullptr, k) << p.what;
    EXPECT_EQ(nullptr, k->data) << p.what;
    EXPECT_EQ(0, k->sequenceCount) << p.what;
    EXPECT_EQ(k, ksa_Get(name.c_str())) << p.what;  // found again, not loaded again
    EXPECT_EQ(n, ksa_CachedCount()) << p.what;
    EXPECT_EQ(0u, heapBlocks()) << p.what;
  }
  std::vector<uint8_t> shortFile(good.begin(), good.begin() + 60);
  writeBytes("short.ksa", shortFile);
  KsaFile* empty = ksa_Get("short");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(nullptr, empty->data);
  KsaFile* missing = ksa_Get("missing");
  ASSERT_NE(nullptr, missing);
  EXPECT_EQ(nullptr, missing->data);
  // The short and the missing file take a record each, just like the patched ones.
  EXPECT_EQ(n + 2, ksa_CachedCount());
  // Names that are no plain file names never reach a file or a record.
  EXPECT_EQ(nullptr, ksa_Get("../soldier"));
  EXPECT_EQ(nullptr, ksa_Get(std::string(40, 'a').c_str()));
  EXPECT_EQ(n + 2, ksa_CachedCount());
  // A player of an empty record: no frame, no events, no motion.
  AnimPlayer* p = ksa_NewPlayer(missing);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(nullptr, ksa_PlayerFrame(p));
  EXPECT_EQ(0, ksa_StepPlayer(p));
  EXPECT_EQ(0, p->rootX);
  EXPECT_EQ(0u, heapBlocks());
}

TEST_F(Skeletons, A65thSkeletonIsRefused) {
  const std::vector<uint8_t> image = kit_KsaBuild(two_sequences());
  // One file more than fits is written, so the refusal of s64 comes from the full cache and not
  // from a missing file.
  for (int i = 0; i < KSA_MAX_FILES + 1; ++i) writeBytes("s" + std::to_string(i) + ".ksa", image);
  for (int i = 0; i < KSA_MAX_FILES; ++i)
    ASSERT_NE(nullptr, ksa_Get(("s" + std::to_string(i)).c_str())) << i;
  EXPECT_EQ(nullptr, ksa_Get("s64"));
  EXPECT_EQ(KSA_MAX_FILES, ksa_CachedCount());
  EXPECT_NE(nullptr, ksa_Get("s3"));  // cached ones are still found
  ksa_FreeCache();
  EXPECT_EQ(0, ksa_CachedCount());
  EXPECT_EQ(0u, heapBlocks());
}

TEST_F(Skeletons, PlayersRunOutAndComeBack) {
  writeSkeleton("p.ksa", two_sequences());
  KsaFile* k = ksa_Get("p");
  EXPECT_EQ(nullptr, ksa_NewPlayer(nullptr));
  std::vector<AnimPlayer*> players;
  for (int i = 0; i < KSA_MAX_PLAYERS; ++i) players.push_back(ksa_NewPlayer(k));
  EXPECT_EQ(nullptr, ksa_NewPlayer(k));
  // With the pool used up, the freed player is the only one to hand out, so the next request must
  // return that same pointer.
  ksa_FreePlayer(players[100]);
  EXPECT_EQ(players[100], ksa_NewPlayer(k));
}

struct AnimTables : Skeletons {
  void writeTable(const std::string& name, const std::vector<KitAnmLine>& lines) {
    std::string err;
    ASSERT_TRUE(kit_AnmWrite(name, lines, true, UTIL_DEF_KEY, &err)) << err;
  }
};

TEST_F(AnimTables, BuiltInSlotEntries) {
  // Factors are 16.16 numbers, so 0x8000 is 0.5 and 13107 about 0.2. For the walking and running
  // entries the direction is the digit in the name.
  struct Case {
    const char* name;
    int32_t slot, direction, f1, f2, hold;
  } cases[] = {
      {"Null", 0, 0, 0x10000, 0x10000, 0},
      {"Standing_KNIFE", 7, 0, 0x10000, 0x10000, 0},
      {"Standing_S_SCW", 13, 0, 0x10000, 0x10000, 2},
      {"Standing_S_KNIFE", 14, 0, 0x10000, 0x10000, 0},
      {"Ladder_Right", 19, 0, 0x10000, 0x10000, 0},
      {"Walking3_2HW", 39, 3, 0x20000, 0x20000, 0},
      {"Walking7_S_2HW", 59, 7, 0x20000, 0x20000, 0},
      {"Running5", 65, 5, 0x40000, 0x40000, 0},
      {"Running7_S_2HW", 99, 7, 0x40000, 0x40000, 0},
      {"Crouched_SWTCH", 105, 0, 0x8000, 0x10000, 0},
      {"Prone_KNIFE", 116, 0, 5242, 0x10000, 0},
      {"Crawling_CR7", 127, 0, 13107, 78643, 0},
      {"Jumping_S_2HW", 133, 0, 0x40000, 0x40000, 0},
      {"Swimming", 141, 0, 13107, 0x20000, 0},
      {"Parachute", 150, 0, 0x10000, 0x10000, 0},
      {"Death_B_P01DF", 170, 0, 0x10000, 0x10000, 0},
      {"Death_B_P15DR", 229, 0, 0x10000, 0x10000, 0},
      {"Death_G_DB", 232, 0, 0x10000, 0x10000, 1},
      {"Death_Fire", 235, 0, 0x10000, 0x10000, 1},
      {"Death_Splat", 237, 0, 0x10000, 0x10000, 0},
  };
  for (const Case& c : cases) {
    const PanimBuiltin* b = panim_Builtin(panim_FindBuiltin(c.name));
    ASSERT_NE(nullptr, b) << c.name;
    EXPECT_EQ(c.slot, b->slot) << c.name;
    EXPECT_EQ(c.direction, b->direction) << c.name;
    EXPECT_EQ(c.f1, b->factor1) << c.name;
    EXPECT_EQ(c.f2, b->factor2) << c.name;
    EXPECT_EQ(c.hold, b->holdKind) << c.name;
  }
  EXPECT_EQ(nullptr, panim_Builtin(PANIM_BUILTIN_COUNT));
  // Slots must be in range and not shared, or two names in one table would overwrite each other.
  bool seen[PANIM_SLOTS] = {};
  for (int i = 0; i < PANIM_BUILTIN_COUNT; ++i) {
    const PanimBuiltin* b = panim_Builtin(i);
    ASSERT_TRUE(b->slot >= 0 && b->slot < PANIM_SLOTS);
    EXPECT_FALSE(seen[b->slot]) << b->name;
    seen[b->slot] = true;
  }
}

TEST_F(AnimTables, LinesFillSlots) {
  std::string err;
  ASSERT_TRUE(kit_DefFileWrite("Soldier.anm",
                               {"walking3_2hw 1 1.5 override", "Running0 0 /3", "Standing_S_1HW 1 // x",
                                "Bogus 4", "Null -1", "Parachute", "Prone_1HW 7 0.75 /override"},
                               true, UTIL_DEF_KEY, &err))
      << err;
  PanimTable* t = panim_Get("soldier", UTIL_DEF_KEY);
  ASSERT_NE(nullptr, t);
  EXPECT_STREQ("soldier", t->name);  // the name asked for, without extension
  const PanimSlot& w = t->slots[39];
  // Direction 3 of the built-in entry becomes a 32-bit angle of three eighths of a turn, 3 << 29.
  EXPECT_EQ(3u << 29, w.direction);
  EXPECT_EQ(1, w.sequence);
  // Speed is the 16.16 number divided by 30: 1.5 is 0x18000, and 98304 / 30 gives 3276.
  EXPECT_EQ(0x18000 / 30, w.speed);
  EXPECT_EQ(1, w.override);
  EXPECT_EQ(0x20000, w.speedFactor1);
  EXPECT_EQ(0, t->slots[60].speed);  // a third word beginning with '/' is no speed
  // The hold kind and the speed factors are not in the file; they come from the built-in entry.
  EXPECT_EQ(2, t->slots[10].holdKind);
  EXPECT_EQ(0xC000 / 30, t->slots[110].speed);
  EXPECT_EQ(0, t->slots[110].override);
  const std::string log = errorLog();
  EXPECT_NE(std::string::npos, log.find("PlayAnim.Def - Error on line 4"));
  EXPECT_NE(std::string::npos, log.find("PlayAnim.Def - Error on line 5"));
  EXPECT_NE(std::string::npos, log.find("PlayAnim.Def - Error on line 6"));
  EXPECT_EQ(t, panim_Get("SOLDIER.ANM", UTIL_DEF_KEY));
  EXPECT_EQ(1, panim_LoadedCount());
}

TEST_F(AnimTables, A33rdTableAndMissingFilesAreRefused) {
  for (int i = 0; i < PANIM_MAX_TABLES + 1; ++i)
    writeTable("t" + std::to_string(i) + ".anm", {{"Null", 0, "", false}});
  for (int i = 0; i < PANIM_MAX_TABLES; ++i)
    ASSERT_NE(nullptr, panim_Get(("t" + std::to_string(i)).c_str(), UTIL_DEF_KEY)) << i;
  EXPECT_EQ(nullptr, panim_Get("t32", UTIL_DEF_KEY));
  // This empties the tables too. With the list still full, the next name could be refused for that
  // reason and not for its missing file.
  ksa_InitCache();
  EXPECT_EQ(nullptr, panim_Get("gone", UTIL_DEF_KEY));
  EXPECT_NE(std::string::npos, errorLog().find("Unable to load gone.anm"));
  EXPECT_EQ(nullptr, panim_Get("a_very_long_table_name", UTIL_DEF_KEY));
  // Failed loads leave no record here, unlike those of skeletons.
  EXPECT_EQ(0, panim_LoadedCount());
}

TEST_F(AnimTables, StartingASequenceChecksItAgainstTheSkeleton) {
  writeSkeleton("man.ksa", two_sequences());
  // Standing_1HW fills slot 1 with sequence 1, which the skeleton has; Walking0 fills slot 20 with
  // sequence 9, which it lacks.
  writeTable("man.anm", {{"Standing_1HW", 1, "", false}, {"Walking0", 9, "", false}});
  ItemDef def{};
  def.skeleton = ksa_Get("man");
  def.animTable = panim_Get("man", UTIL_DEF_KEY);
  ASSERT_NE(nullptr, def.skeleton);
  ASSERT_NE(nullptr, def.animTable);
  // A zeroed object with only def and anim set is enough: the table and skeleton are reached
  // through def, the player through anim.
  DCB obj{};
  obj.def = &def;
  obj.anim = ksa_NewPlayer(def.skeleton);
  // The 77 would be lost if starting a sequence cleared the motion, as stepping into the next
  // sequence does.
  obj.anim->rootX = 77;
  ksa_StartSequence(&obj, 1, 1);
  EXPECT_EQ(1, obj.anim->sequence);
  EXPECT_EQ(1, obj.anim->frame);
  EXPECT_EQ(77, obj.anim->rootX);  // motion kept
  ksa_StartSequence(&obj, 1, 5);    // past the sequence's end: from frame 0
  EXPECT_EQ(0, obj.anim->frame);
  ksa_StartSequence(&obj, 20, 0);   // sequence 9 is not in the skeleton
  EXPECT_EQ(1, obj.anim->sequence);
  // Slots 256 and -1 start nothing, and the player keeps its sequence.
  ksa_StartSequence(&obj, 256, 0);
  ksa_StartSequence(&obj, -1, 0);
  EXPECT_EQ(1, obj.anim->sequence);
  // The player still stands at frame 0 of sequence 1, so the step reaches frame 1 and its event 5.
  // An object without a player gives 0.
  EXPECT_EQ(5, ksa_Step(&obj));
  DCB none{};
  EXPECT_EQ(0, ksa_Step(&none));
}

}  // namespace
}  // namespace worldtest
