// Files, the search order and PFF archives.
#include "core/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/mem.h"
#include "core/util.h"
#include "platform/plat.h"
#include "tools/kit/pff.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace fs = std::filesystem;

namespace {

// The string's terminating NUL is not copied, so an entry is as long as its visible text: "archive
// items" gives 13 bytes, the count the read tests expect.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Opening the stream this way truncates an existing file, so a test can rewrite a name with
// shorter data. The stream closes on return, which flushes the bytes before the code under test
// opens the file.
void write_file(const fs::path& p, const std::vector<uint8_t>& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Builds the image behind open_sample. The names are out of order and in mixed case,
// FIFTEEN_CHARS.X with its NUL fills a 16-byte name field, and the flag on secret.bin has its data
// stored scrambled. Tests rely on exact text lengths, such as 13 for items.def and 31 for
// secret.bin.
std::vector<uint8_t> sample_archive() {
  std::vector<KitPffEntry> e = {
      {"items.def", bytes_of("archive items"), false},
      {"FIFTEEN_CHARS.X", bytes_of("fifteen"), false},
      {"secret.bin", bytes_of("scrambled text that reads plain"), true},
      {"mission.bms", bytes_of("0123456789abcdef"), false},
  };
  std::vector<uint8_t> out;
  std::string err;
  // ASSERT_ macros return without a value, so a function that returns one has to use EXPECT_ and
  // carry on after a failed build.
  EXPECT_TRUE(kit_PffBuild(e, &out, &err)) << err;
  return out;
}

// Gives each test fresh heaps, no recorded message boxes and a temporary working directory. Tests
// write through the full path in dir but open by bare name, which works only because SetUp has
// entered that directory.
struct Files : ::testing::Test {
  TestDir tmp_{"br2_file_"};
  fs::path dir;
  void SetUp() override {
    // A fatal failure inside a helper leaves only the helper; the wrapper makes SetUp stop as
    // well. The largest heap size given here is 1 MiB, which WholeLooseFileLoads relies on when it
    // loads a 2 MiB file.
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(1 << 20, 64 << 10, 256 << 10));
    plat_HeadlessClearBoxes();
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir = tmp_.path();
  }
  void TearDown() override {
    // The file layer is reset while the heaps still exist, because open archives hold blocks in
    // them. The directory goes last, once nothing should be using its files.
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  // Writes the sample image under the given name and opens it by that bare name. The result may be
  // null after a failed EXPECT_, so a test that reads its fields asserts the pointer first.
  PffArchive* open_sample(const char* name = "br2.pff") {
    write_file(dir / name, sample_archive());
    PffArchive* a = pff_Open(name);
    EXPECT_NE(a, nullptr);
    return a;
  }
};

TEST_F(Files, LooseFileOpenReadSeekWithoutRegardToCase) {
  write_file(dir / "Data.TXT", bytes_of("hello, world"));
  int h = file_OpenEx("DATA.txt");
  // The handle tells where a file was found: 2 or more for a loose file, 1 for an archive entry,
  // -1 for a failure.
  ASSERT_GE(h, 2);
  char buf[16] = {};
  EXPECT_EQ(file_Read(buf, 5), 5);
  EXPECT_STREQ(buf, "hello");
  // The second argument is the origin: 0 start, 1 current position, 2 end. Here 12 - 5 = 7, so the
  // next read asks for 16 bytes and gets the 5 that are left.
  EXPECT_EQ(file_Seek(-5, 2), 7);
  EXPECT_EQ(file_Read(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  file_Close();
  // A read with no open file returns 0, the same as at the end of a file, and not -1.
  EXPECT_EQ(file_Read(buf, 4), 0);
  EXPECT_EQ(file_FileSizeEx("data.txt"), 12);
  EXPECT_EQ(file_Exists("DATA.TXT"), 1);
  EXPECT_EQ(file_Exists("nothing.txt"), 0);
}

TEST_F(Files, MissingFilesShowTheBoxOnlyWhenBoxesAreOn) {
  // The caption doubles as the expected start of the box text, so it must match the name of the
  // function called. The lambdas capture nothing, which lets them convert to plain function
  // pointers.
  struct Case { const char* caption; bool (*fails)(); };
  const Case cases[] = {
      {"file_OpenEx", [] { return file_OpenEx("gone.txt") == -1; }},
      {"file_FileSizeEx", [] { return file_FileSizeEx("gone.txt") == -1; }},
      {"file_LoadFileEx", [] { return file_LoadFileEx("gone.txt") == nullptr; }},
      {"file_RawLoaderEx", [] { return file_RawLoaderEx("gone.txt", nullptr) == -1; }},
  };
  for (const Case& c : cases) {
    plat_HeadlessClearBoxes();
    file_SetErrorBoxes(0);
    EXPECT_TRUE(c.fails()) << c.caption;
    EXPECT_EQ(plat_HeadlessBoxCount(), 0) << c.caption;
    // The setter returns the previous value, so this line turns boxes on and also checks that they
    // were off during the first half of the round.
    EXPECT_EQ(file_SetErrorBoxes(1), 0);
    EXPECT_TRUE(c.fails()) << c.caption;
    ASSERT_EQ(plat_HeadlessBoxCount(), 1) << c.caption;
    EXPECT_EQ(std::string(plat_HeadlessBox(0)), std::string(c.caption) + ": Cannot open file gone.txt");
  }
  plat_HeadlessClearBoxes();
  EXPECT_EQ(file_Exists("gone.txt"), 0);  // never a box
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
}

TEST_F(Files, WholeLooseFileLoads) {
  write_file(dir / "whole.dat", bytes_of("0123456789"));
  auto* p = static_cast<char*>(file_LoadFileEx("whole.dat"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 10), "0123456789");
  EXPECT_EQ(file_LoadedSize(), 10u);
  // The walk callback is a plain function pointer, so the result travels through the void pointer.
  // The block is picked by its size of 10; if no block matches, tag stays null and the comparison
  // below fails.
  const char* tag = nullptr;
  mem_WalkHeap(MEM_HEAP_MAIN, [](const MemBlockInfo& b, void* u) {
    if (b.size == 10) *static_cast<const char**>(u) = b.tag;
  }, &tag);
  EXPECT_STREQ(tag, "LOADED FILE");
  EXPECT_EQ(mem_FreeMem(p), 0);
  char buf[10];
  // A null buffer asks only for the size. The second call, with a buffer of that size, copies the
  // data.
  EXPECT_EQ(file_RawLoaderEx("whole.dat", nullptr), 10);
  EXPECT_EQ(file_RawLoaderEx("whole.dat", buf), 10);
  EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
  // No heap room: NULL without a box.
  std::vector<uint8_t> big(2 << 20, 7);
  // 2 MiB cannot fit in heaps of at most 1 MiB. Boxes are switched on first, so a count of 0 shows
  // that running out of heap room is silent by itself and not because boxes were off.
  write_file(dir / "big.dat", big);
  file_SetErrorBoxes(1);
  EXPECT_EQ(file_LoadFileEx("big.dat"), nullptr);
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
}

TEST_F(Files, ArchiveLookupIgnoresCaseAndBoundsNameLength) {
  PffArchive* a = open_sample();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 4u);
  // Bisection needs the names in ascending byte order. Strictly less also rules out duplicate
  // names.
  for (uint32_t i = 1; i < a->count; ++i) EXPECT_LT(std::strcmp(a->entries[i - 1].name, a->entries[i].name), 0);
  const PffEntry* lower = pff_FindEntry("items.def", a);
  const PffEntry* upper = pff_FindEntry("ITEMS.DEF", a);
  ASSERT_NE(lower, nullptr);
  // Equal pointers show that both spellings reach the same table entry, whose stored name is upper
  // case.
  EXPECT_EQ(lower, upper);
  EXPECT_STREQ(lower->name, "ITEMS.DEF");
  EXPECT_EQ(a->notFound, 0);
  EXPECT_NE(pff_FindEntry("fifteen_chars.x", a), nullptr);
  // A name of 31 characters is searched for and missed, which raises notFound and leaves current
  // null. For 32 characters and for the empty name only the null result is checked, not the
  // counter.
  EXPECT_EQ(pff_FindEntry(std::string(31, 'A').c_str(), a), nullptr);
  EXPECT_EQ(a->notFound, 1);
  EXPECT_EQ(a->current, nullptr);
  EXPECT_EQ(pff_FindEntry(std::string(32, 'A').c_str(), a), nullptr);
  EXPECT_EQ(pff_FindEntry("", a), nullptr);
  pff_Close(a);
}

TEST_F(Files, ManyEntriesAreAllFoundByBisection) {
  std::vector<KitPffEntry> entries;
  // The fixed seed gives the same names on every run. The random part scatters them in sort order,
  // and the index after the underscore keeps them unique even if a number repeats. The longest
  // possible name has 12 characters, within the 15 that a name field can hold.
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    std::string name = "F" + std::to_string(rng() % 100000) + "_" + std::to_string(i) + ".x";
    // Each entry contains its own name, so a search that lands on a neighbour is caught by
    // comparing the data read back.
    entries.push_back({name, bytes_of(name), false});
  }
  std::vector<uint8_t> image;
  ASSERT_TRUE(kit_PffBuild(entries, &image, nullptr));
  PffArchive* a = pff_OpenMemory(image.data(), image.size(), "mem.pff");
  ASSERT_NE(a, nullptr);
  for (const KitPffEntry& e : entries) {
    std::string lower = e.name;
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const PffEntry* hit = pff_FindEntry(lower.c_str(), a);
    ASSERT_NE(hit, nullptr) << e.name;
    std::string got(hit->size, '\0');
    EXPECT_EQ(pff_ReadEntry(a, hit, 0, got.data(), got.size()), got.size());
    EXPECT_EQ(got, e.name);
  }
  // The underscore sorts after the digits, so this name lies beyond the last entry and drives the
  // bisection to the upper end of the table.
  EXPECT_EQ(pff_FindEntry("F_missing.x", a), nullptr);
  pff_Close(a);
}

TEST_F(Files, SearchOrderBetweenArchiveAndDisk) {
  PffArchive* a = open_sample();
  // The same name now exists in both places with different texts, so the bytes read reveal which
  // source was used.
  write_file(dir / "ITEMS.DEF", bytes_of("loose items"));
  write_file(dir / "only_loose.txt", bytes_of("x"));
  file_SetCurrentArchive(a);
  char buf[32] = {};

  // An archive is current: the loose file is ignored, even when the archive misses.
  EXPECT_EQ(file_OpenEx("items.def"), 1);
  EXPECT_EQ(file_Read(buf, sizeof buf), 13);
  EXPECT_EQ(std::string(buf, 13), "archive items");
  EXPECT_EQ(file_Exists("only_loose.txt"), 0);

  // Disk first: the loose file wins; what is not on disk comes from the archive.
  EXPECT_EQ(file_SetDiskFirst(1), 0);
  EXPECT_GE(file_OpenEx("items.def"), 2);
  EXPECT_EQ(file_Read(buf, sizeof buf), 11);
  EXPECT_EQ(std::string(buf, 11), "loose items");
  file_Close();
  // mission.bms exists only in the archive, so its size of 16 proves the fallback, while
  // only_loose.txt is now visible although an archive is current.
  EXPECT_EQ(file_FileSizeEx("mission.bms"), 16);
  EXPECT_EQ(file_Exists("only_loose.txt"), 1);

  // No archive: loose files only.
  file_SetDiskFirst(0);
  file_SetCurrentArchive(nullptr);
  EXPECT_EQ(file_Exists("mission.bms"), 0);
  EXPECT_EQ(file_Exists("only_loose.txt"), 1);
}

TEST_F(Files, EntryReadsStopAtTheEntryEnd) {
  PffArchive* a = open_sample();
  file_SetCurrentArchive(a);
  ASSERT_EQ(file_OpenEx("mission.bms"), 1);
  char buf[64] = {};
  // The entry sits just before a neighbour; nothing of the neighbour leaks out.
  EXPECT_EQ(file_Read(buf, sizeof buf), 16);
  EXPECT_EQ(std::string(buf, 16), "0123456789abcdef");
  EXPECT_EQ(file_Read(buf, sizeof buf), 0);
  EXPECT_EQ(file_Seek(-4, 2), 12);
  // The archive keeps the position relative to the entry, not to the archive file: 16 - 4 = 12.
  EXPECT_EQ(a->position, 12u);
  EXPECT_EQ(file_Read(buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(file_Seek(2, 0), 2);
  EXPECT_EQ(file_Seek(3, 1), 5);
  EXPECT_EQ(file_Seek(-6, 1), -1);  // before the start: refused, position kept
  EXPECT_EQ(a->position, 5u);
  EXPECT_EQ(file_Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "567");
  file_Close();  // nothing for an entry: the archive stays usable
  // The three bytes read from 5 left the position at 8, so eight bytes of the entry remain and the
  // full two are returned.
  EXPECT_EQ(file_Read(buf, 2), 2);
}

TEST_F(Files, EntrySeeksFarPastTheEndNeverWrap) {
  PffArchive* a = open_sample();
  file_SetCurrentArchive(a);
  ASSERT_EQ(file_OpenEx("mission.bms"), 1);
  // INT64_MAX is 2^63 - 1, so half is 2^62 - 1 and twice that is 2^63 - 2, one below the maximum.
  // The second seek therefore still fits and a third cannot.
  const int64_t half = INT64_MAX / 2;
  EXPECT_EQ(file_Seek(half, 0), half);
  EXPECT_EQ(file_Seek(half, 1), 2 * half);
  // One more relative step would pass the largest position: refused, kept.
  EXPECT_EQ(file_Seek(half, 1), -1);
  // A relative seek by 0 changes nothing and serves as a query of the position.
  EXPECT_EQ(file_Seek(0, 1), 2 * half);
  char buf[4];
  // With the position far beyond the 16-byte entry, the bytes left must count as none. A seek back
  // to 1 then works as usual.
  EXPECT_EQ(file_Read(buf, sizeof buf), 0);
  EXPECT_EQ(file_Seek(1, 0), 1);
}

TEST_F(Files, ScrambledEntriesReadPlain) {
  std::vector<uint8_t> image = sample_archive();
  std::string plain = "scrambled text that reads plain";
  // std::search returns the end when there is no match. This shows that the stored data really is
  // scrambled; otherwise the reads below would prove nothing.
  EXPECT_EQ(std::search(image.begin(), image.end(), plain.begin(), plain.end()), image.end());
  write_file(dir / "s.pff", image);
  // The archive itself is also found without regard to case: it was written as s.pff.
  PffArchive* a = pff_Open("S.PFF");
  ASSERT_NE(a, nullptr);
  file_SetCurrentArchive(a);
  auto* p = static_cast<char*>(file_LoadFileEx("SECRET.BIN"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, plain.size()), plain);
  EXPECT_EQ(a->loadedSize, plain.size());
  const char* tag = nullptr;
  mem_WalkHeap(MEM_HEAP_MAIN, [](const MemBlockInfo& b, void* u) {
    // 31 is the length of the plain text. The tag separates a block loaded from an archive from
    // one loaded from a loose file, which is tagged LOADED FILE.
    if (b.tag && b.size == 31) *static_cast<const char**>(u) = b.tag;
  }, &tag);
  EXPECT_STREQ(tag, "PFF LOADED FILE");
  // Piecewise reads from any position give the same bytes.
  ASSERT_EQ(file_OpenEx("secret.bin"), 1);
  std::string pieces;
  char buf[5];
  // 31 bytes in pieces of 5 make six full reads, one of a single byte and then 0, which ends the
  // loop. The pieces start at 0, 5, 10 and so on, so each must be unscrambled by its position in
  // the entry.
  for (int64_t n; (n = file_Read(buf, 5)) > 0;) pieces.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(pieces, plain);
  file_Seek(9, 0);
  EXPECT_EQ(file_Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), plain.substr(9, 4));
}

TEST_F(Files, ScrambleIsItsOwnInverseAtAnyPosition) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> whole = data;
  pff_Scramble(whole.data(), whole.size(), 0);
  // Without this check a scramble that did nothing would pass the rest of the test.
  EXPECT_NE(whole, data);
  std::vector<uint8_t> parts = data;
  // Cuts the 1000 bytes into [0,3), [3,10), [10,511), [511,999) and [999,1000). Each piece is
  // scrambled with its own start as the position, and together they must equal the single pass.
  // Reads of part of an entry depend on this.
  for (size_t at : {0u, 3u, 10u, 511u, 999u}) {
    size_t end = at == 999 ? 1000 : (at == 0 ? 3 : (at == 3 ? 10 : (at == 10 ? 511 : 999)));
    pff_Scramble(parts.data() + at, end - at, at);
  }
  EXPECT_EQ(parts, whole);
  pff_Scramble(whole.data(), whole.size(), 0);
  EXPECT_EQ(whole, data);
}

// Each broken image must be refused; the good one must open.
TEST_F(Files, BadArchivesAreRefused) {
  const std::vector<uint8_t> good = sample_archive();
  // The edits below use this layout: header size at 0, entry count at 8 and table offset at 16 of
  // a 20-byte header. A table entry has 32 bytes, with the data offset at 4, the size at 8 and a
  // 16-byte name at 16.
  const uint32_t table = rd_u32le(good.data() + 16);
  struct Case { const char* what; void (*edit)(std::vector<uint8_t>&, uint32_t table); };
  // The count case shows why a 32-bit product is not enough: 0x08000001 * 32 is 0x100000020, which
  // wraps to 32 and would look like a table of one entry. The table ends the file, so moving it by
  // one byte or dropping the last byte already breaks the bounds.
  const Case cases[] = {
      {"header size 19", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data(), 19); }},
      {"header size past the file", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data(), 1u << 30); }},
      {"shorter than a header", [](std::vector<uint8_t>& b, uint32_t) { b.resize(19); }},
      {"empty file", [](std::vector<uint8_t>& b, uint32_t) { b.clear(); }},
      {"count wraps N*32", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data() + 8, 0x08000001u); }},
      {"table past the end", [](std::vector<uint8_t>& b, uint32_t t) { wr_u32le(b.data() + 16, t + 1); }},
      {"table offset huge", [](std::vector<uint8_t>& b, uint32_t) { wr_u32le(b.data() + 16, 0xFFFFFFF0u); }},
      {"entry data past the end", [](std::vector<uint8_t>& b, uint32_t t) {
         // The second entry gets the whole file's length as its size. Its data starts after the
         // header, so it must run past the end.
         wr_u32le(b.data() + t + 32 + 8, static_cast<uint32_t>(b.size())); }},
      {"entry offset wraps", [](std::vector<uint8_t>& b, uint32_t t) {
         // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would pass a check on the sum alone.
         wr_u32le(b.data() + t + 4, 0xFFFFFFF0u); wr_u32le(b.data() + t + 8, 0x20u); }},
      {"unterminated name", [](std::vector<uint8_t>& b, uint32_t t) {
         // Fills the fourth entry's name field completely, leaving no NUL for string functions to
         // stop at.
         std::memset(b.data() + t + 3 * 32 + 16, 'N', 16); }},
      {"truncated table", [](std::vector<uint8_t>& b, uint32_t) { b.pop_back(); }},
  };
  write_file(dir / "good.pff", good);
  PffArchive* ok = pff_Open("good.pff");
  ASSERT_NE(ok, nullptr);
  pff_Close(ok);
  uint32_t blocks0;
  // The baseline is taken after the good archive is closed, so any block above it was left behind
  // by a refused one.
  mem_GetSysMemStats(&blocks0, nullptr, nullptr);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.edit(bad, table);
    write_file(dir / "bad.pff", bad);
    EXPECT_EQ(pff_Open("bad.pff"), nullptr) << c.what;
    // The same bytes must be refused from a file and from memory. In the empty case the size is 0
    // and data() may be null.
    EXPECT_EQ(pff_OpenMemory(bad.data(), bad.size(), "bad"), nullptr) << c.what;
    uint32_t blocks;
    mem_GetSysMemStats(&blocks, nullptr, nullptr);
    EXPECT_EQ(blocks, blocks0) << c.what << ": a refused archive leaves nothing in SysMem";
  }
  EXPECT_EQ(pff_Open("missing.pff"), nullptr);
  EXPECT_EQ(pff_Open(std::string(300, 'p').c_str()), nullptr);
}

TEST_F(Files, EmptyArchiveOpensAndFindsNothing) {
  std::vector<uint8_t> image;
  ASSERT_TRUE(kit_PffBuild({}, &image, nullptr));
  // Without entries the image is just the 20-byte header, and the table offset points at the end
  // of the data.
  ASSERT_EQ(image.size(), 20u);
  PffArchive* a = pff_OpenMemory(image.data(), image.size(), "empty");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(pff_FindEntry("A", a), nullptr);
  pff_Close(a);
}

// Adds a builder for one-entry archives whose entry holds its own name. Missing parent folders are
// created, so a test can place archives anywhere below its directory.
struct Pair : Files {
  void make(const fs::path& p, const char* entry) {
    fs::create_directories(p.parent_path());
    std::vector<uint8_t> image;
    ASSERT_TRUE(kit_PffBuild({{entry, bytes_of(entry), false}}, &image, nullptr));
    write_file(p, image);
  }
};

TEST_F(Pair, SecondArchiveFromTheSetupFolderAndSelection) {
  make(dir / "br2.pff", "main.txt");
  make(dir / "install" / "BR2SETUP" / "terrains.pff", "land.trn");
  // The folder on disk is BR2SETUP, while the path uses a backslash and lower case. Opening must
  // therefore translate the separator and match the folder without regard to case.
  std::string setup = (dir / "install").string() + "\\br2setup";
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", setup.c_str()), 0);
  ASSERT_NE(pff_MainArchive(), nullptr);
  ASSERT_NE(pff_SecondArchive(), nullptr);
  EXPECT_EQ(pff_MainArchive()->reportErrors, 0);
  // The stored path is the joined one as given, not the spelling found on disk.
  EXPECT_EQ(std::string(pff_SecondArchive()->path), setup + "\\terrains.pff");
  EXPECT_EQ(file_CurrentArchive(), pff_MainArchive());

  // Selection makes the archive that holds the name current and returns 1. If neither holds it,
  // the result is 0 and the main archive becomes current.
  EXPECT_EQ(pff_SelectForFile("LAND.TRN"), 1);
  EXPECT_EQ(file_CurrentArchive(), pff_SecondArchive());
  EXPECT_EQ(pff_SelectForFile("main.txt"), 1);
  EXPECT_EQ(file_CurrentArchive(), pff_MainArchive());
  // Moves to the second archive first, so that the return to the main one after the miss can be
  // seen.
  pff_SelectForFile("land.trn");
  EXPECT_EQ(pff_SelectForFile("neither.txt"), 0);
  EXPECT_EQ(file_CurrentArchive(), pff_MainArchive());
  pff_SelectForFile("land.trn");
  pff_SelectMain();
  EXPECT_EQ(file_CurrentArchive(), pff_MainArchive());
}

TEST_F(Pair, SecondArchiveInTheWorkingDirectoryComesFirst) {
  make(dir / "br2.pff", "main.txt");
  make(dir / "terrains.pff", "here.trn");
  make(dir / "setup" / "terrains.pff", "there.trn");
  ASSERT_EQ(pff_OpenPair("br2.pff", "terrains.pff", (dir / "setup").c_str()), 0);
  // Both places hold a terrains.pff. The bare path and the entry here.trn identify the copy from
  // the working directory.
  EXPECT_EQ(std::string(pff_SecondArchive()->path), "terrains.pff");
  EXPECT_EQ(pff_SelectForFile("here.trn"), 1);
}

TEST_F(Pair, MissingOrBadArchivesFailThePair) {
  make(dir / "br2.pff", "main.txt");
  EXPECT_EQ(pff_OpenPair("br2.pff", "terrains.pff", dir.c_str()), 1);
  // Here the second archive exists and the main one does not; a pair opens only if both do.
  EXPECT_EQ(pff_OpenPair("nothere.pff", "br2.pff", dir.c_str()), 1);
  // A directory so long that the join does not fit.
  EXPECT_EQ(pff_OpenPair("br2.pff", "terrains.pff", std::string(400, 'd').c_str()), 1);
  std::vector<uint8_t> bad = sample_archive();
  // A header size of 19 is one below the 20-byte header, so this second archive exists but is
  // refused. The null setup folder leaves only the working directory to search.
  wr_u32le(bad.data(), 19);
  write_file(dir / "terrains.pff", bad);
  EXPECT_EQ(pff_OpenPair("br2.pff", "terrains.pff", nullptr), 1);
}

TEST_F(Pair, FifosAndFoldersNamedAsArchivesOrFilesAreNotFound) {
  // Nothing here may wait for a writer: each open returns at once.
  struct Case {
    const char* main;
    const char* second;
    bool fifo;  // else a folder
  };
  // Each row names the one archive replaced by a FIFO or a folder and leaves the other null. The
  // other is built as a valid archive, so only the odd one can make the pair fail.
  const Case cases[] = {
      {"br2.pff", nullptr, true},
      {nullptr, "terrains.pff", true},
      {"br2.pff", nullptr, false},
      {nullptr, "terrains.pff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.main ? c.main : c.second) + (c.fifo ? " fifo" : " folder"));
    // remove_all accepts a FIFO, a folder, a file or nothing at all, which clears whatever the
    // previous round left.
    fs::remove_all(dir / "br2.pff");
    fs::remove_all(dir / "terrains.pff");
    make(dir / (c.main ? "terrains.pff" : "br2.pff"), "x.txt");
    const fs::path odd = dir / (c.main ? c.main : c.second);
    if (c.fifo)
      ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
    else
      fs::create_directory(odd);
    EXPECT_EQ(pff_OpenPair("br2.pff", "terrains.pff", nullptr), 1);
  }
  // The second half checks loose names, so the state left by the pairs is dropped first.
  file_Reset();
  ASSERT_EQ(mkfifo((dir / "items.def").c_str(), 0600), 0);
  file_SetErrorBoxes(1);
  EXPECT_EQ(file_Exists("items.def"), 0);
  EXPECT_EQ(file_ExistsOnDisk("items.def"), 0);
  EXPECT_EQ(file_OpenEx("items.def"), -1);
  EXPECT_EQ(file_LoadFileEx("items.def"), nullptr);
  EXPECT_EQ(file_Create("items.def"), -1);
  // Several of the calls above may raise a box, so only a minimum is required. Box 0 coming from
  // file_OpenEx shows that the two existence checks before it raised none.
  ASSERT_GE(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "file_OpenEx: Cannot open file items.def");
}

TEST_F(Files, LooseWritersCreateWriteReadBack) {
  ASSERT_GE(file_Create("out.cfg"), 2);
  EXPECT_EQ(file_WriteOnDisk("abcdef", 6), 6);
  file_CloseOnDisk();
  EXPECT_EQ(file_ExistsOnDisk("OUT.CFG"), 1);
  ASSERT_GE(file_OpenOnDisk("out.cfg"), 2);
  // Skipping 2 of the 6 bytes leaves "cdef". The zeroed buffer supplies the NUL for the string
  // comparison.
  EXPECT_EQ(file_SeekOnDisk(2, 0), 2);
  char buf[8] = {};
  EXPECT_EQ(file_ReadOnDisk(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  file_CloseOnDisk();
  EXPECT_EQ(file_OpenOnDisk("missing.cfg"), -1);
  EXPECT_EQ(file_ExistsOnDisk("missing.cfg"), 0);

  file_SetErrorBoxes(1);
  EXPECT_EQ(file_Create("no_such_dir/out.cfg"), -1);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);
  EXPECT_STREQ(plat_HeadlessBox(0), "file_Create: Cannot open file no_such_dir/out.cfg");
  // The file comes first and the caption second, the reverse of their order in the text.
  file_ReportOpenError("x.sav", "profiles");
  EXPECT_STREQ(plat_HeadlessBox(1), "profiles: Cannot open file x.sav");
}

TEST_F(Files, FailedLooseWritesSayWhichFileAndWhy) {
  struct Case {
    const char* what;
    const char* name;
    int writeBytes;  // 0: only the create
    bool sizeLimit;  // files may not grow past 1 KB, as on a full disk
    const char* line;
  };
  const Case cases[] = {
      {"no folder", "no_such_dir/scores.txt", 0, false, "Cannot save no_such_dir/scores.txt: No such file or directory"},
      {"a folder", "folder", 0, false, "Cannot save folder: Is a directory"},
      {"write", "scores.txt", 8192, true, "Cannot save scores.txt: File too large"},
      {"close", "scores.txt", 2000, true, "Cannot save scores.txt: File too large"},  // still buffered
  };
  fs::create_directory(dir / "folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous round's log, so the line found at its start belongs to this case.
    fs::remove(dir / "errorlog.txt");
    // fork copies unflushed stdio buffers, so they are emptied first and the child starts with no
    // pending output of the parent.
    std::fflush(nullptr);
    // The redirected stderr, the ignored signal and the file size limit apply to a whole process.
    // Setting them in a child keeps them away from the test runner and the later tests.
    const pid_t pid = fork();
    if (pid == 0) {
      // The codes 90 to 92 tell a failed preparation from the expected failure under test, which
      // ends with 0.
      if (!std::freopen("err.txt", "w", stderr)) _exit(90);
      util_ErrorLogEnable(1);
      if (c.sizeLimit) {
        // By default SIGXFSZ kills the process that passes the limit. When it is ignored the write
        // fails with "File too large" instead, which is the error the case wants to see reported.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {1024, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(91);
      }
      // For rows with 0 bytes a failed create is the expected outcome. For the others the create
      // must work, since the failure should come from the write or the close.
      if (file_Create(c.name) < 0) _exit(c.writeBytes ? 92 : 0);
      std::vector<char> data(size_t(c.writeBytes), 'x');
      file_WriteOnDisk(data.data(), c.writeBytes);
      file_CloseOnDisk();
      // _exit skips exit handlers, so the child does not run the test runner's own cleanup.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test_ReadFile(dir / "err.txt"), std::string(c.line) + "\n");  // one line, once
    // rfind with position 0 can match only at the start, so this is a prefix check; what follows
    // the dash is left open.
    EXPECT_EQ(test_ReadFile(dir / "errorlog.txt").rfind(std::string(c.line) + " - ", 0), 0u);
  }
}

TEST(ErrorLog, ItsOwnFailureGoesToStandardErrorOnce) {
  TestDir tmp("br2_log_");
  ASSERT_TRUE(tmp.ok());
  tmp.enter();
  util_ErrorLogEnable(1);
  fs::create_directory(UTIL_ERRORLOG_NAME);  // the log cannot be opened
  testing::internal::CaptureStderr();
  EXPECT_EQ(util_ErrorLog("first"), 0);
  EXPECT_EQ(util_ErrorLog("second"), 0);
  // Two failed calls produce a single line, so a broken log cannot flood standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot save errorlog.txt: Is a directory\n");
  // The switch is global to the process, so it is turned off again for the tests that follow.
  util_ErrorLogEnable(0);
  fs::remove(UTIL_ERRORLOG_NAME);
}

TEST(FileJoin, BoundedJoin) {
  char out[16];
  EXPECT_TRUE(file_JoinPath(out, sizeof out, "data", "br2.pff"));
  EXPECT_STREQ(out, "data\\br2.pff");
  EXPECT_FALSE(file_JoinPath(out, sizeof out, "datadata", "br2.pff"));  // 16 with the NUL
  EXPECT_STREQ(out, "");
  // 7 + 1 + 7 characters and the NUL fill the 16 bytes exactly. One more character in the
  // directory, as above, fails and leaves an empty string instead of a cut path.
  EXPECT_TRUE(file_JoinPath(out, sizeof out, "datadat", "br2.pff"));
}

TEST(FileJoin, EmptyDirectoryIsTheWorkingDirectory) {
  // "" joined by a plain "%s\%s" would name the file system's root.
  char out[32];
  EXPECT_TRUE(file_JoinPath(out, sizeof out, "", "BR2SETUP"));
  EXPECT_STREQ(out, "BR2SETUP");
  // A null directory behaves like an empty one: no separator is put in front of the name.
  EXPECT_TRUE(file_JoinPath(out, sizeof out, nullptr, "terrains.pff"));
  EXPECT_STREQ(out, "terrains.pff");
}

}  // namespace

// Archives written by tests/core/fixtures/make_fixtures.py, an independent
// writer of the layout.
namespace {

// Fixtures are located from the source directory, because the fixture class has already changed
// the working directory to a temporary one.
std::string fixture(const char* name) {
  return std::string(BR2_SOURCE_DIR) + "/tests/core/fixtures/" + name;
}

TEST_F(Files, IndependentlyWrittenArchivesRead) {
  for (const char* name : {"good.pff", "good_tail.pff"}) {
    PffArchive* a = pff_Open(fixture(name).c_str());
    ASSERT_NE(a, nullptr) << name;
    ASSERT_EQ(a->count, 5u);
    const char* order[] = {"ALPHA.DEF", "EMPTY.DAT", "FIFTEEN_CHARS.X", "HIDDEN.BIN", "ZETA.TXT"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(a->entries[i].name, order[i]) << name;
    file_SetCurrentArchive(a);
    struct Want { const char* entry; const char* text; };
    for (const Want& w : {Want{"alpha.def", "first in order"}, Want{"ZETA.txt", "last in order"},
                          Want{"Fifteen_Chars.X", "15"},
                          Want{"hidden.bin", "the scrambled entry reads plain"},
                          Want{"empty.dat", ""}}) {
      // Loading the zero-length entry must still give a non-null pointer, since null means
      // failure. The text length comes from file_LoadedSize, which is 0 in that case.
      auto* p = static_cast<char*>(file_LoadFileEx(w.entry));
      ASSERT_NE(p, nullptr) << name << " " << w.entry;
      EXPECT_EQ(std::string(p, file_LoadedSize()), w.text) << name << " " << w.entry;
      mem_FreeMem(p);
    }
    pff_Close(a);
  }
}

TEST_F(Files, IndependentlyWrittenBadArchivesAreRefused) {
  for (const char* name : {"bad_header19.pff", "bad_count_wraps.pff", "bad_name.pff", "bad_range.pff"})
    EXPECT_EQ(pff_Open(fixture(name).c_str()), nullptr) << name;
}

}  // namespace
