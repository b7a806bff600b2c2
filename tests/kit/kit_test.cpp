// The kit's archive and string-table writers, and the br2kit command.
#include "tools/kit/pff.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/strtbl.h"
#include "tools/kit/strtbl.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The entries go in as b, A and must come out sorted by upper-cased name, both in the data and in
// the directory.
TEST(KitPff, WritesTheExactLayout) {
  std::vector<uint8_t> out;
  std::string err;
  ASSERT_TRUE(kit_PffBuild({{"b.txt", bytes_of("BB"), false}, {"A.Txt", bytes_of("a"), true}}, &out, &err)) << err;
  // A 20-byte header, 1 + 2 bytes of data and two 32-byte directory records make 87.
  ASSERT_EQ(out.size(), 20u + 3u + 64u);
  EXPECT_EQ(rd_u32le(&out[0]), 20u);
  EXPECT_EQ(rd_u32le(&out[8]), 2u);
  // The directory starts right after the data, at 20 + 3.
  EXPECT_EQ(rd_u32le(&out[16]), 23u);
  uint8_t a = 'a';
  // Scrambles the expected byte in place; only the entry flagged true is stored this way, so 'B'
  // below stays readable.
  pff_Scramble(&a, 1, 0);
  EXPECT_EQ(out[20], a);
  EXPECT_EQ(out[21], 'B');
  const uint8_t* r0 = &out[23];
  const uint8_t* r1 = &out[23 + 32];
  // In a record, byte 2 is the scramble flag, the words at 4 and 8 are the data's offset and size,
  // and the name starts at 16.
  EXPECT_EQ(r0[2], 1);
  EXPECT_EQ(rd_u32le(r0 + 4), 20u);
  EXPECT_EQ(rd_u32le(r0 + 8), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r0 + 16)), "A.TXT");
  EXPECT_EQ(r1[2], 0);
  EXPECT_EQ(rd_u32le(r1 + 4), 21u);
  EXPECT_EQ(rd_u32le(r1 + 8), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r1 + 16)), "B.TXT");
  // The rest of the 16-byte name field after "B.TXT" must be zero, not leftover bytes.
  for (int i = 16 + 5; i < 32; ++i) EXPECT_EQ(r1[i], 0);
}

TEST(KitPff, RefusesNamesTheGameCannotStore) {
  // Sixteen characters would fill the name field and leave no room for its terminator. The last
  // pair differs only in case, so it collides once upper-cased.
  const std::vector<std::vector<KitPffEntry>> bad = {
      {{"", {}, false}},
      {{"sixteen_chars.ab", {}, false}},
      {{"dir\\file.txt", {}, false}},
      {{"dir/file.txt", {}, false}},
      {{"same.txt", {}, false}, {"SAME.TXT", {}, false}},
  };
  for (const auto& entries : bad) {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_FALSE(kit_PffBuild(entries, &out, &err)) << entries[0].name;
    EXPECT_FALSE(err.empty());
  }
  EXPECT_EQ(kit_PffEntryName("/tmp/x/br2Game.bin"), "BR2GAME.BIN");
  EXPECT_EQ(kit_PffEntryName("plain.txt"), "PLAIN.TXT");
}

TEST(KitStrtbl, WritesTheExactLayout) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(kit_StrtblBuild({{"G", {{"a", "x"}, {"b", "yz"}}}}, &out, nullptr));
  // header 16, two records 32, texts "x\0yz\0" (5) padded to 4, directory.
  EXPECT_EQ(rd_u32le(&out[12]), 2u);
  EXPECT_EQ(rd_u32le(&out[16]), 0u);
  // Each 16-byte record begins with its text's offset within the text block: "x" and its
  // terminator take 2 bytes, so "yz" starts at 2.
  EXPECT_EQ(rd_u32le(&out[32]), 2u);
  EXPECT_EQ(std::memcmp(&out[48], "x\0yz\0", 5), 0);
  const uint32_t dir = rd_u32le(&out[4]);
  // 16 + 32 + 5 is 53, rounded up to a multiple of 4.
  EXPECT_EQ(dir, 56u);
  EXPECT_EQ(rd_u32le(&out[dir]), 1u);
  EXPECT_EQ(rd_u32le(&out[dir + 8]), 2u);
  EXPECT_EQ(std::memcmp(&out[dir + 12], "G\0", 2), 0);
  // The offset word, the count word and "G" with its terminator take 4 + 4 + 2 = 10 bytes.
  EXPECT_EQ(rd_u32le(&out[dir + 4]), 10u);  // list after the names, from dir + 4
  EXPECT_EQ(std::memcmp(&out[dir + 4 + 10], "a\0b\0", 4), 0);
  EXPECT_EQ(out.size(), dir + 4 + 10 + 4u);
  // Names are stored zero-terminated, so one with a zero inside can't be kept whole. The explicit
  // length 3 stops the constructor from cutting it to "a".
  EXPECT_FALSE(kit_StrtblBuild({{std::string("a\0b", 3), {}}}, &out, nullptr));
}

// Runs the br2kit command; returns its exit status.
int run_kit(const std::string& args) {
  std::string cmd = std::string(BR2_BINARY_DIR) + "/br2kit " + args + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // -1 can't be confused with a real exit status, which is 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command's statuses are 2 for wrong usage, 1 for a build that fails and 0 for success; the
// archive test below covers the other two.
TEST(Br2kit, UsageOnMissingOrUnknownCommands) {
  EXPECT_EQ(run_kit(""), 2);
  EXPECT_EQ(run_kit("no-such-command"), 2);
  EXPECT_EQ(run_kit("pff"), 2);
}

TEST(Br2kit, PffCommandBuildsAReadableArchive) {
  TestDir tmp("br2_kit_");
  ASSERT_TRUE(tmp.ok());
  const fs::path dir = tmp.path();
  // The temporary stream closes at the end of the statement, so the contents are on disk before
  // br2kit reads them.
  std::ofstream(dir / "Loop.def") << "loop definitions";
  std::ofstream(dir / "br2.mnu") << "menus";
  std::string archive = (dir / "out.pff").string();
  EXPECT_EQ(run_kit(archive + " x"), 2);  // not a command
  EXPECT_EQ(run_kit("pff " + archive + " " + (dir / "Loop.def").string() + " " + (dir / "br2.mnu").string()), 0);
  // A missing input must fail without spoiling the archive just built, since the same file is
  // opened below.
  EXPECT_EQ(run_kit("pff " + archive + " " + (dir / "missing").string()), 1);

  // The memory system is brought up before the file layer and the archive, and the end of the test
  // takes them down in the opposite order.
  mem_ResetAll();
  ASSERT_EQ(mem_Init(), 0);
  ASSERT_EQ(mem_InitSysMem(), 0);
  file_Reset();
  PffArchive* a = pff_Open(archive.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 2u);
  // Loop.def was given first, but the directory is sorted by name.
  EXPECT_STREQ(a->entries[0].name, "BR2.MNU");
  EXPECT_STREQ(a->entries[1].name, "LOOP.DEF");
  file_SetCurrentArchive(a);
  // The lower-case lookup must find LOOP.DEF and report the 16 bytes of "loop definitions".
  EXPECT_EQ(file_FileSizeEx("loop.def"), 16);
  pff_Close(a);
  file_Reset();
  mem_ResetAll();
}

}  // namespace
