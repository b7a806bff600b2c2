// String tables.
#include "core/strtbl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/plat.h"
#include "tools/kit/strtbl.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

// The groups hold 2, 0, 3 and 1 items, so table-wide item numbers are 0-1 for the first, 2-4 for
// WEAPONS and 5 for the last. The first and last names differ only in case, which puts the last
// group out of reach of a search by name. The tests below rely on these positions.
std::vector<KitStrGroup> sample_groups() {
  return {
      {"Misc", {{"hello", "Hello there"}, {"Bye", "Goodbye"}}},
      {"empty", {}},
      {"WEAPONS", {{"m16", "M16 rifle"}, {"knife", "Combat knife"}, {"ak47", "AK-47"}}},
      {"misc", {{"later", "Shadowed text"}}},
  };
}

// Starts each test with reset heaps and file state. The two helpers chain: build() turns groups
// into the bytes of a table, load() turns bytes into a usable StringTable, and some tests damage
// the bytes in between.
struct Tables : ::testing::Test {
  void SetUp() override {
    mem_ResetAll();
    mem_SetHeapSizes(1 << 20, 64 << 10, 64 << 10);
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysMem(), 0);
    file_Reset();
    // Boxes of earlier tests would otherwise add to the count of 1 that LoadThroughTheFileModule
    // expects.
    plat_HeadlessClearBoxes();
  }
  void TearDown() override {
    file_Reset();
    mem_ResetAll();
  }
  // A table image copied into a heap block and prepared, as a load would.
  StringTable* load(const std::vector<uint8_t>& image) {
    // The table lives in this block and not in the vector, so a test may change or drop its image
    // afterwards. The caller owns the result and gives it back with strtbl_Free.
    void* block = mem_GetMemEx(image.size(), 4, 0, "test table");
    if (!block) return nullptr;
    // data() of an empty vector may be null, which memcpy must not be given even for 0 bytes.
    if (!image.empty()) std::memcpy(block, image.data(), image.size());
    auto* t = static_cast<StringTable*>(block);
    // A refused image must not leak its block: BadStructureIsRefused counts what is left after its
    // failed loads. Null from load() means either no heap room or a refused table.
    if (strtbl_Relocate(t, image.size()) != 0) {
      mem_FreeMem(block);
      return nullptr;
    }
    return t;
  }
  std::vector<uint8_t> build(const std::vector<KitStrGroup>& groups) {
    std::vector<uint8_t> image;
    std::string err;
    // EXPECT and not ASSERT, because ASSERT leaves with a plain return and this function has a
    // result.
    EXPECT_TRUE(kit_StrtblBuild(groups, &image, &err)) << err;
    return image;
  }
};

TEST_F(Tables, LookupsIgnoreCaseBothWays) {
  StringTable* t = load(build(sample_groups()));
  ASSERT_NE(t, nullptr);
  struct Case { const char* group; const char* item; const char* text; };
  const Case cases[] = {
      {"MISC", "HELLO", "Hello there"}, {"misc", "bye", "Goodbye"},
      {"weapons", "M16", "M16 rifle"},  {"Weapons", "AK47", "AK-47"},
      {"WEAPONS", "knife", "Combat knife"},
  };
  for (const Case& c : cases) {
    const StrItem* item = strtbl_Find(t, c.group, c.item);
    ASSERT_NE(item, nullptr) << c.group << "/" << c.item;
    EXPECT_STREQ(strtbl_ItemText(t, item), c.text);
    // The one-step lookup has to agree with Find followed by ItemText.
    EXPECT_STREQ(strtbl_Text(t, c.group, c.item), c.text);
  }
  // 2 + 0 + 3 + 1 items. The empty group and the second "misc" both count as groups, so equal
  // names are not merged.
  EXPECT_EQ(strtbl_ItemCount(t), 6u);
  EXPECT_EQ(strtbl_GroupCount(t), 4u);
  EXPECT_STREQ(strtbl_GroupName(t, 2), "WEAPONS");
  EXPECT_EQ(strtbl_GroupItemCount(t, 2), 3u);
  // Items of later groups follow those of the earlier ones.
  EXPECT_EQ(strtbl_Find(t, "weapons", "knife"), strtbl_GetItem(t, 3));
  strtbl_Free(t);
}

TEST_F(Tables, MissesGiveNullAndTheEmptyText) {
  StringTable* t = load(build(sample_groups()));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(strtbl_Find(t, "nogroup", "hello"), nullptr);
  EXPECT_EQ(strtbl_Find(t, "misc", "nothing"), nullptr);
  EXPECT_EQ(strtbl_Find(t, "empty", ""), nullptr);  // a group of 0 items finds nothing
  // A miss gives "" and not null, so the result can be used as a C string without a check.
  EXPECT_STREQ(strtbl_Text(t, "misc", "nothing"), "");
  // Only the first group of a name is searched.
  EXPECT_EQ(strtbl_Find(t, "MISC", "later"), nullptr);
  // The last argument is a table-wide item number. Item 5 is the only one of group 3, as 2 + 0 + 3
  // items come before it, so a search by group number reaches what a search by name cannot.
  EXPECT_NE(strtbl_FindInGroup(t, 3, "later", 5), nullptr);
  EXPECT_EQ(strtbl_FindInGroup(t, 3, "later", 6), nullptr);  // index N
  EXPECT_EQ(strtbl_FindInGroup(t, 9, "later", 0), nullptr);
  EXPECT_NE(strtbl_GetItem(t, 5), nullptr);
  EXPECT_EQ(strtbl_GetItem(t, 6), nullptr);
  EXPECT_EQ(strtbl_GetItem(nullptr, 0), nullptr);
  EXPECT_EQ(strtbl_Find(nullptr, "misc", "hello"), nullptr);
  EXPECT_STREQ(strtbl_ItemText(t, nullptr), "");
  EXPECT_STREQ(strtbl_ItemText(t, reinterpret_cast<const StrItem*>("elsewhere")), "");
  strtbl_Free(t);
}

TEST_F(Tables, NoGroupsFindsNothing) {
  StringTable* t = load(build({}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(strtbl_GroupCount(t), 0u);
  EXPECT_EQ(strtbl_Find(t, "misc", "hello"), nullptr);
  EXPECT_EQ(strtbl_Find(t, "", ""), nullptr);
  strtbl_Free(t);
}

TEST_F(Tables, BadStructureIsRefused) {
  const std::vector<uint8_t> good = build(sample_groups());
  const uint32_t dir = rd_u32le(good.data() + 4);
  // Lambdas without captures convert to plain function pointers, so the directory offset has to
  // come in as an argument.
  struct Case { const char* what; void (*edit)(std::vector<uint8_t>&, uint32_t dir); };
  // Three counts are chosen to wrap in 32 bits: 0x10000000 items * 16 bytes, 0x20000000 groups * 8
  // bytes and 0xFFFFFFFF * 16 + 16 all come to 0, so a size check in 32-bit arithmetic would let
  // them pass. Size - 3 leaves the directory 3 bytes, too few for its 4-byte group count.
  const Case cases[] = {
      {"shorter than a header", [](std::vector<uint8_t>& b, uint32_t) { b.resize(15); }},
      {"item count past the file", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data() + 12, 0x10000000u); }},
      {"item count wraps 16N", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data() + 12, 0xFFFFFFFFu); }},
      {"directory past the file", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data() + 4, static_cast<uint32_t>(b.size() - 3)); }},
      {"directory over the header", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data() + 4, 0); }},
      {"group count past the file", [](std::vector<uint8_t>& b, uint32_t d) { wr_u32le(b.data() + d, 0x20000000u); }},
  };
  for (const Case& c : cases) {
    // A fresh copy each time, so that a case has just its own fault.
    std::vector<uint8_t> bad = good;
    c.edit(bad, dir);
    EXPECT_EQ(load(bad), nullptr) << c.what;
  }
  // The one block left is the heap's base block, which shows that the failed loads gave theirs
  // back.
  uint32_t blocks;
  mem_GetStats(&blocks, nullptr, nullptr);
  EXPECT_EQ(blocks, 1u);
}

// Damage inside single entries does not refuse the table as damage to its structure does. It
// loads, and the lookups have to cope with the bad offset or count.
TEST_F(Tables, DamagedOffsetsGiveMissingTextsNeverStrayReads) {
  std::vector<uint8_t> image = build(sample_groups());
  const uint32_t dir = rd_u32le(image.data() + 4);
  // Items take 16 bytes each after the 16-byte header, and the first word of an item is its text
  // offset.
  wr_u32le(image.data() + 16 + 0 * 16, 0xFFFFFF00u);                 // misc/hello text
  // Directory entries take 8 bytes after the 4-byte group count, list offset first and item count
  // at + 4. Group 2 therefore starts at dir + 4 + 16.
  wr_u32le(image.data() + dir + 4 + 8 * 2, 0x7FFFFFFFu);             // WEAPONS list
  wr_u32le(image.data() + dir + 4 + 8 * 3 + 4, 0xFFFFFFFFu);         // misc (2nd) count
  StringTable* t = load(image);
  ASSERT_NE(t, nullptr);
  // The item's name does not depend on the damaged text offset, so the item is found and just its
  // text is missing.
  EXPECT_NE(strtbl_Find(t, "misc", "hello"), nullptr);
  EXPECT_STREQ(strtbl_Text(t, "misc", "hello"), "");
  EXPECT_STREQ(strtbl_Text(t, "misc", "bye"), "Goodbye");
  EXPECT_EQ(strtbl_Find(t, "weapons", "m16"), nullptr);
  EXPECT_EQ(strtbl_FindInGroup(t, 3, "no such name", 0), nullptr);  // runs out of names, stops
  strtbl_Free(t);

  // A last text without its terminator stays out of reach: here the
  // directory (G = 0) sits in the text area and the text "abc" ends the file.
  std::vector<uint8_t> raw(16 + 16 + 4, 0);
  // The directory goes to 16 + 16 = 32, right after the single item, where the text area begins
  // too. Text offsets count from there, so offset 4 is byte 36, the 'a', and the image ends at 39
  // with no zero after the text.
  wr_u32le(raw.data() + 4, 32);
  wr_u32le(raw.data() + 12, 1);
  wr_u32le(raw.data() + 16, 4);
  raw.insert(raw.end(), {'a', 'b', 'c'});
  StringTable* u = load(raw);
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(strtbl_ItemText(u, strtbl_GetItem(u, 0)), "");
  wr_u32le(raw.data() + 16, 1);  // the same bytes read from inside the zeros: an empty text
  strtbl_Free(u);
  u = load(raw);
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(strtbl_ItemText(u, strtbl_GetItem(u, 0)), "");
  strtbl_Free(u);
}

TEST_F(Tables, LoadThroughTheFileModule) {
  TestDir tmp("br2_strtbl_", TestDir::Enter);
  ASSERT_TRUE(tmp.ok());
  std::string err;
  ASSERT_TRUE(kit_StrtblWrite("BR2GAME.BIN", sample_groups(), &err)) << err;

  // Written in capitals and opened in small letters, so the name has to match without regard to
  // case. The second argument becomes the owner of the table's block.
  StringTable* t = strtbl_LoadEx("br2game.bin", 0x1234);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(mem_GetOwner(t), 0x1234u);
  EXPECT_STREQ(strtbl_Text(t, "weapons", "knife"), "Combat knife");
  StringTable* u = strtbl_Load("br2game.bin");
  ASSERT_NE(u, nullptr);
  EXPECT_GE(mem_GetOwner(u), MEM_FIRST_SERIAL);  // -1 keeps the serial
  // A table is one heap block, so the plain block release works on it as well.
  EXPECT_EQ(mem_FreeMem(u), 0);
  strtbl_Free(t);

  // With boxes switched on, a failed open has to report itself once besides returning null.
  file_SetErrorBoxes(1);
  EXPECT_EQ(strtbl_Load("br2error.bin"), nullptr);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "file_LoadFileEx: Cannot open file br2error.bin");
}

}  // namespace

// Tables written by tests/core/fixtures/make_fixtures.py, an independent
// writer of the layout (directory before or after the texts).
namespace {

std::string fixture(const char* name) {
  return std::string(BR2_SOURCE_DIR) + "/tests/core/fixtures/" + name;
}

TEST_F(Tables, IndependentlyWrittenTablesRead) {
  for (const char* name : {"good.bin", "good_tail.bin"}) {
    StringTable* t = strtbl_Load(fixture(name).c_str());
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(strtbl_ItemCount(t), 5u);
    EXPECT_STREQ(strtbl_Text(t, "overlays", "paused"), "Game paused") << name;
    EXPECT_STREQ(strtbl_Text(t, "OVERLAYS", "saved"), "Game saved") << name;
    EXPECT_STREQ(strtbl_Text(t, "Misc", "no"), "No") << name;
    EXPECT_EQ(strtbl_Find(t, "misc", "yes"), strtbl_GetItem(t, 2)) << name;
    EXPECT_EQ(strtbl_Find(t, "misc", "maybe"), nullptr) << name;  // second "MISC" is never searched
    EXPECT_EQ(strtbl_Find(t, "nothing", "yes"), nullptr) << name;
    // Access by number still reaches the item that the search by name passes over.
    EXPECT_STREQ(strtbl_ItemText(t, strtbl_GetItem(t, 4)), "Never found") << name;
    strtbl_Free(t);
  }
  for (const char* name : {"bad_count.bin", "bad_dir.bin"})
    EXPECT_EQ(strtbl_Load(fixture(name).c_str()), nullptr) << name;
}

}  // namespace
