/*
 * Checks the helpers of core/util.h, from the tokeniser up to the readers that split a definition
 * or text file into lines and hand the tokens of each line to a callback. The reader tests share
 * record_line, which writes its calls as strings into g_seen and can stop a read through g_stopAt;
 * they clear g_seen, read, then compare the list. Tests that need heaps and the file module use
 * the DefFiles fixture. Several helpers depend on global switches or keys, which the tests put
 * back when they end.
 */
#include "core/util.h"

#include "core/file.h"
#include "core/mem.h"
#include "tools/kit/deffile.h"
#include "tools/kit/pff.h"
#include "tests/common/test_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies the tokens into strings, so one comparison covers both their number and their content.
std::vector<std::string> tokens_of(const char* line) {
  TokenList l = util_Tokenise(line);
  std::vector<std::string> out;
  for (int i = 0; i < l.count; ++i) out.emplace_back(l.tokens[i]);
  return out;
}

// Binary mode keeps "\r\n" and a lone "\n" exactly as the test wrote them.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the line callback saw, as "n:tok|tok" strings, "n:END" for the final call.
std::vector<std::string> g_seen;
// Line at which record_line returns 42. Lines count from 1, so 0 means never stop. A test that
// sets it must put 0 back, or later reads would end early.
int g_stopAt = 0;

int record_line(TokenList* list, int line) {
  std::string s = std::to_string(line) + ":";
  if (list == nullptr) {
    g_seen.push_back(s + "END");
    return 0;
  }
  for (int i = 0; i < list->count; ++i) s += (i ? "|" : "") + std::string(list->tokens[i]);
  g_seen.push_back(s);
  return (g_stopAt && line == g_stopAt) ? 42 : 0;
}

// Runs the reader over a writable copy of the text and returns the calls it made. The reader's own
// result is dropped, which is why NonZeroResultStops also calls util_ParseDefBuffer directly.
std::vector<std::string> parse(std::string text, uint32_t key = 0) {
  g_seen.clear();
  std::vector<uint8_t> buf(text.begin(), text.end());
  util_ParseDefBuffer(buf.data(), buf.size(), record_line, key);
  return g_seen;
}

}  // namespace

// ---------------------------------------------------------------- tokeniser

TEST(Tokenise, SplitsAndGroups) {
  // Separators in a row count as one and leading ones are skipped, but a separator or closing
  // quote at the very end of the line opens one more, empty token. So "two words " gives three
  // tokens, not two.
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {"a, \"b c\",d", {"a", "b c", "d"}},
      {"two words ", {"two", "words", ""}},
      {"tab\tsep,comma", {"tab", "sep", "comma"}},
      {"\"in, quotes\" x", {"in, quotes", "x"}},
      {"\"\" x", {"x"}},              // an empty pair of quotes gives no token
      {"end \"quoted\"", {"end", "quoted", ""}},  // a closing quote at the end
      {"  lead", {"lead"}},
      {"\"open quote, never closed", {"open quote, never closed"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, tokens_of(c.line)) << c.line;
  EXPECT_EQ(0, util_Tokenise(nullptr).count);
}

TEST(Tokenise, OnlyFirstThousandCharacters) {
  // 995 characters and a space make 996, which leaves 4 more up to the limit of 1000: "abcd".
  std::string line(995, 'x');
  line += " abcdefghij";  // the second token is cut at character 1000
  line += std::string(200, 'y');
  auto t = tokens_of(line.c_str());
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ(995u, t[0].size());
  EXPECT_EQ("abcd", t[1]);
}

TEST(Tokenise, DropsTokensAfterThirty) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "t" + std::to_string(i) + " ";
  auto t = tokens_of(line.c_str());
  ASSERT_EQ(30u, t.size());
  EXPECT_EQ("t29", t[29]);  // the last kept token still ends at its separator
}

TEST(Tokenise, BoundedLengthVariantStopsAtLength) {
  const char text[] = {'a', 'b', ' ', 'c', 'd'};  // not terminated
  // Length 4 ends after the 'c', so the 'd' is not taken. The tokens come back terminated although
  // the input has no zero.
  TokenList l = util_TokeniseN(text, 4);
  ASSERT_EQ(2, l.count);
  EXPECT_STREQ("ab", l.tokens[0]);
  EXPECT_STREQ("c", l.tokens[1]);
}

// ---------------------------------------------------------------- definition reader

TEST(DefReader, LinesCommentsAndFinalCall) {
  auto seen = parse("first 1\r\n// comment\r\n\r\n/also comment\r\nlast \"a b\"");
  std::vector<std::string> want = {"1:first|1", "5:last|a b|", "6:END"};
  EXPECT_EQ(want, seen);
}

TEST(DefReader, TrailingLineEndAddsNoLine) {
  EXPECT_EQ((std::vector<std::string>{"1:a", "2:b", "3:END"}), parse("a\r\nb\r\n"));
  // An empty text has no lines, so the final call comes alone and with number 1.
  EXPECT_EQ((std::vector<std::string>{"1:END"}), parse(""));
}

TEST(DefReader, LoneLineFeedAlsoEndsALine) {
  EXPECT_EQ((std::vector<std::string>{"1:a", "2:b", "3:END"}), parse("a\nb\n"));
}

TEST(DefReader, NonZeroResultStops) {
  g_stopAt = 2;
  auto seen = parse("a\r\nb\r\nc\r\n");
  g_stopAt = 0;
  EXPECT_EQ((std::vector<std::string>{"1:a", "2:b"}), seen);
  std::vector<uint8_t> buf = {'a', '\r', '\n', 'b'};
  g_stopAt = 2;
  // The callback's value comes back unchanged as the reader's result.
  EXPECT_EQ(42, util_ParseDefBuffer(buf.data(), buf.size(), record_line, 0));
  g_stopAt = 0;
}

TEST(DefReader, KeyedFileIsUnscrambled) {
  const std::string plain = "begin rifle\r\nrange 300\r\n";
  std::vector<uint8_t> body(plain.begin(), plain.end());
  // Only the body is scrambled, in place. The head is put in front of it as it is and tells a
  // keyed file from a plain one, so the plain text below reads the same with a key.
  util_Scramble(body.data(), body.size(), UTIL_DEF_KEY);
  EXPECT_NE(0, std::memcmp(body.data(), plain.data(), plain.size()));  // really hidden
  // The explicit size keeps the head from being taken for a zero-terminated string.
  std::string keyed(reinterpret_cast<const char*>(UTIL_DEF_HEAD), UTIL_DEF_HEAD_SIZE);
  keyed.append(body.begin(), body.end());

  std::vector<std::string> want = {"1:begin|rifle", "2:range|300", "3:END"};
  EXPECT_EQ(want, parse(keyed, UTIL_DEF_KEY));
  // A plain file read with a key stays plain.
  EXPECT_EQ(want, parse(plain, UTIL_DEF_KEY));
  // A keyed file read with the wrong key does not give the text back.
  EXPECT_NE(want, parse(keyed, UTIL_DEF_KEY ^ 1));
}

TEST(DefReader, KeySetterAndGetter) {
  util_SetDefFileKey(0);
  EXPECT_EQ(0u, util_GetDefFileKey());
  util_SetDefFileKey(UTIL_DEF_KEY);
  EXPECT_EQ(UTIL_DEF_KEY, util_GetDefFileKey());
  // The key is global and would otherwise carry over into later tests.
  util_SetDefFileKey(0);
}

// The file-module side: heaps and files reset, working in a temporary folder.
struct DefFiles : ::testing::Test {
  // As a member it is built before SetUp and destroyed after TearDown, so it outlives the file
  // module's work in the folder.
  TestDir dir{"br2_util_"};
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    mem_ResetAll();
    mem_SetHeapSizes(256 << 10, 64 << 10, 256 << 10);
    ASSERT_EQ(0, mem_Init());
    ASSERT_EQ(0, mem_InitSysMem());
    file_Reset();
    dir.enter();
  }
  void TearDown() override {
    file_Reset();
    mem_ResetAll();
  }
};

TEST_F(DefFiles, ReadsLooseFileWithoutRegardToCase) {
  write_file("Test.Def", "x 1\r\ny 2");
  g_seen.clear();
  EXPECT_EQ(0, util_ReadDefFile("TEST.DEF", record_line, 0));
  EXPECT_EQ((std::vector<std::string>{"1:x|1", "2:y|2", "3:END"}), g_seen);
  EXPECT_EQ(1, util_ReadDefFile("missing.def", record_line, 0));
  uint32_t blocks = 0;
  mem_GetStats(&blocks, nullptr, nullptr);
  EXPECT_EQ(1u, blocks);  // only the base block: the file's block was freed
}

TEST_F(DefFiles, KeyedFileFromTheKitInAnArchive) {
  std::vector<std::string> lines = {"// items", "begin \"Assault Rifle\"", "model rifle.3di", "end"};
  std::vector<KitPffEntry> entries = {
      {"items.def", kit_DefFileBuild(kit_DefFileText(lines), true, UTIL_DEF_KEY), false}};
  std::vector<uint8_t> image;
  std::string err;
  ASSERT_TRUE(kit_PffBuild(entries, &image, &err)) << err;
  PffArchive* a = pff_OpenMemory(image.data(), image.size(), "br2.pff");
  ASSERT_NE(nullptr, a);
  file_SetCurrentArchive(a);
  g_seen.clear();
  EXPECT_EQ(0, util_ReadDefFile("items.def", record_line, UTIL_DEF_KEY));
  EXPECT_EQ((std::vector<std::string>{"2:begin|Assault Rifle|", "3:model|rifle.3di", "4:end", "5:END"}), g_seen);
  // Unset before the close, so that the file module is not left with a closed archive as its
  // current one.
  file_SetCurrentArchive(nullptr);
  pff_Close(a);
}

TEST_F(DefFiles, KitWritesFilesTheReaderReads) {
  std::string err;
  ASSERT_TRUE(kit_DefFileWrite("loop.def", {"version 2", "wind wind.wav 200"}, false, 0, &err)) << err;
  // The last line gets its "\r\n" too, and by the reader's rule that adds no extra line.
  EXPECT_EQ("version 2\r\nwind wind.wav 200\r\n", read_file("loop.def"));
  ASSERT_TRUE(kit_DefFileWrite("keyed.def", {"version 2"}, true, UTIL_DEF_KEY, &err)) << err;
  g_seen.clear();
  EXPECT_EQ(0, util_ReadDefFile("keyed.def", record_line, UTIL_DEF_KEY));
  EXPECT_EQ((std::vector<std::string>{"1:version|2", "2:END"}), g_seen);
  EXPECT_FALSE(kit_DefFileWrite("no/such/dir/x.def", {"a"}, false, 0, &err));
}

TEST_F(DefFiles, NoHeapRoom) {
  write_file("big.def", std::string(300 << 10, 'a'));  // larger than the 256 KB heap
  // Result 2 sets lack of heap room apart from the 1 of a missing file.
  EXPECT_EQ(2, util_ReadDefFile("big.def", record_line, 0));
}

TEST(TextReader, LinesAndLongLines) {
  TestDir dir("br2_util_");
  ASSERT_TRUE(dir.ok());
  fs::path p = dir.path() / "T.txt";
  // A piece holds at most 699 characters, so 750 become 699 + 51. The skipped line is number 2,
  // the pieces are 3 and 4, and "last" moves on to 5.
  std::string longLine(750, 'z');
  write_file(p, "one two\r\n/skip\n" + longLine + "\nlast");
  g_seen.clear();
  // The names differ in case on purpose: on a case-sensitive file system a plain open would fail
  // here.
  EXPECT_EQ(0, util_ReadTextFile((dir.path() / "t.TXT").c_str(), record_line));  // case-blind
  ASSERT_EQ(5u, g_seen.size());
  EXPECT_EQ("1:one|two", g_seen[0]);
  EXPECT_EQ("3:" + std::string(699, 'z'), g_seen[1]);  // cut into pieces that count as lines
  EXPECT_EQ("4:" + std::string(51, 'z'), g_seen[2]);
  EXPECT_EQ("5:last", g_seen[3]);
  EXPECT_EQ("6:END", g_seen[4]);
  EXPECT_EQ(1, util_ReadTextFile((dir.path() / "nope.txt").c_str(), record_line));
  // Only a regular file is read: a FIFO is not waited on, a folder not read.
  ASSERT_EQ(mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a reader
  // that tried would hang the test.
  EXPECT_EQ(1, util_ReadTextFile((dir.path() / "pipe.txt").c_str(), record_line));
  EXPECT_EQ(1, util_ReadTextFile(dir.path().c_str(), record_line));
}

// ---------------------------------------------------------------- CRC-32

TEST(Crc32, KnownValues) {
  // This CRC takes the top bit first and does not invert its result, so it differs from zlib's
  // CRC-32, which gives 0xCBF43926 for the same digits.
  EXPECT_EQ(0x0376E6E7u, util_Crc32("123456789", 9));
  // With no input and no final inversion, the start value itself comes back.
  EXPECT_EQ(0xFFFFFFFFu, util_Crc32("", 0));
  // Independent bitwise computation over every byte value.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : all) {
    // The byte enters at the top of the register because bits leave there; each step folds in the
    // polynomial when the bit shifted out was 1.
    crc ^= static_cast<uint32_t>(b) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  EXPECT_EQ(crc, util_Crc32(all.data(), all.size()));
}

// ---------------------------------------------------------------- error log

TEST(ErrorLog, OffByDefaultThenAppends) {
  TestDir dir("br2_util_");
  ASSERT_TRUE(dir.ok());
  // Entered so that the log is created and deleted inside the temporary folder.
  dir.enter();
  util_ErrorLogEnable(0);
  EXPECT_EQ(0, util_ErrorLog("ignored"));
  EXPECT_FALSE(fs::exists(UTIL_ERRORLOG_NAME));

  util_ErrorLogEnable(1);
  // If this text were used as a printf format, %s and %n would reach for arguments that were not
  // passed.
  EXPECT_EQ(1, util_ErrorLog("Unable to load %s %n items.def"));
  EXPECT_EQ(1, util_ErrorLog("second"));
  std::string log = read_file(UTIL_ERRORLOG_NAME);
  // The text is written as it is; the stamp is " - m/d/yyyy, h:mm:ss".
  std::string first = log.substr(0, log.find('\n'));
  EXPECT_EQ(0u, first.find("Unable to load %s %n items.def - "));
  int mo, d, y, h, mi, s;
  // The time of the run is not known beforehand, so the stamp is checked for its shape: all 6
  // numbers must parse.
  ASSERT_EQ(6, std::sscanf(first.c_str() + std::strlen("Unable to load %s %n items.def - "),
                           "%d/%d/%d, %d:%d:%d", &mo, &d, &y, &h, &mi, &s));
  EXPECT_GE(y, 2000);
  EXPECT_NE(std::string::npos, log.find("\nsecond - "));

  // Enabling again starts a fresh log.
  util_ErrorLogEnable(1);
  // The old log is deleted, not just emptied, so no file exists until something is logged again.
  EXPECT_FALSE(fs::exists(UTIL_ERRORLOG_NAME));
  util_ErrorLogEnable(0);
}

// ---------------------------------------------------------------- extensions

TEST(SetExtension, Cases) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"demo", "demo.brr"},
      {"demo.tar.gz", "demo.brr"},
      {"../demos/run1", "../demos/run1.brr"},
      {"my.dir/run1.old", "my.dir/run1.brr"},
      {"C:\\games.x\\demo", "C:\\games.x\\demo.brr"},
      {"", ".brr"},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.name);
    EXPECT_EQ(1, util_SetExtension(buf, sizeof buf, "brr")) << c.name;
    EXPECT_STREQ(c.want, buf);
  }
}

TEST(SetExtension, RefusesWhatDoesNotFit) {
  char buf[9] = "demo.x";
  EXPECT_EQ(1, util_SetExtension(buf, sizeof buf, "brr"));  // "demo.brr" + terminator = 9
  EXPECT_STREQ("demo.brr", buf);
  // "demo.brr" needs 9 bytes and there are 8, so the call returns 0 and leaves the name as it was
  // instead of cutting it short.
  char small[8] = "demo";
  EXPECT_EQ(0, util_SetExtension(small, sizeof small, "brr"));
  EXPECT_STREQ("demo", small);
  // Without a zero inside the given size there is no complete name. The search for its end has to
  // stay within the buffer and then refuse.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(0, util_SetExtension(unterminated, sizeof unterminated, "x"));
}

// ---------------------------------------------------------------- system info

TEST(SystemInfoTest, CacheDescriptors) {
  // Starting at -1 shows which outputs a call leaves alone: nothing in the first value describes
  // l2, so it stays -1.
  int32_t d = -1, c = -1, l2 = -1;
  util_DecodeCacheDescriptors(0x0C0A0806u, &d, &c, &l2);  // bytes 06, 08, 0A, 0C
  EXPECT_EQ(16, d);
  EXPECT_EQ(16, c);
  EXPECT_EQ(-1, l2);
  util_DecodeCacheDescriptors(0x00004300u, &d, &c, &l2);
  EXPECT_EQ(512, l2);
  // l2 keeps the 512 of the call before, so an ignored value writes nothing rather than resetting
  // the outputs.
  util_DecodeCacheDescriptors(0x80000045u, &d, &c, &l2);  // bit 31: ignored
  EXPECT_EQ(512, l2);
}

TEST(SystemInfoTest, FillsTheRecord) {
  SystemInfo info;
  // Non-zero filling means that the terminators behind the strlen checks have to come from the
  // call.
  std::memset(&info, 0x5A, sizeof info);
  util_GetSystemInfo(&info);
  EXPECT_GE(info.cpuCount, 1);
  EXPECT_GT(info.physTotal, 0u);
  EXPECT_LE(info.physAvail, info.physTotal);
  EXPECT_LT(std::strlen(info.vendor), sizeof info.vendor);
  EXPECT_LT(std::strlen(info.servicePack), sizeof info.servicePack);
  EXPECT_EQ(UTIL_OS_OTHER, info.platformId);
#if defined(__x86_64__)
  // CPUID delivers the vendor name in three registers of 4 bytes, which makes 12 characters.
  EXPECT_EQ(12u, std::strlen(info.vendor));
  if (std::strcmp(info.vendor, "GenuineIntel") == 0 || std::strcmp(info.vendor, "AuthenticAMD") == 0) {
    EXPECT_EQ(1, info.mmx);  // every x86-64 processor has it
  }
#else
  EXPECT_EQ(1, info.mmx);  // no probe: present, as the shell's probe says
#endif
}

TEST(SystemInfoTest, WithoutTheProbeMmxIsPresent) {
  // Only MMX changes: start-up shows line 0 of "earlyerr.txt" for a record
  // without it, and the shell's probe reports it present on such machines.
  SystemInfo info;
  // From an all-zero record, the 1 in mmx can only be the call's work, and the other checked
  // fields show that it left them alone.
  std::memset(&info, 0, sizeof info);
  util_FillCpuWithoutProbe(&info);
  EXPECT_EQ(1, info.mmx);
  EXPECT_EQ(0, info.threeDNow);
  EXPECT_EQ(0, info.simd);
  EXPECT_STREQ("", info.vendor);
}

// ---------------------------------------------------------------- blocks

TEST(Blocks, WordPathsLeaveTheRemainder) {
  // At 0 the copy works in 4-byte words: 70 bytes hold 17 words = 68 bytes, and the last 2 stay
  // uncopied. A caller whose size is not a multiple has to copy the rest itself.
  g_utilMmx = 0;
  std::vector<uint8_t> src(70), dst(70, 0);
  // The values run from 1 to 70, so a byte that is still 0 in dst was not written.
  for (int i = 0; i < 70; ++i) src[i] = static_cast<uint8_t>(i + 1);
  util_CopyBlocks(src.data(), dst.data(), 70);
  EXPECT_EQ(0, std::memcmp(src.data(), dst.data(), 68));
  EXPECT_EQ(0, dst[68]);

  std::vector<uint32_t> words(5, 0);
  // The size is given in bytes, not words: 18 bytes hold 4 whole words, so the fifth keeps its 0.
  util_Fill32(words.data(), 0xDEADBEEFu, 18);
  EXPECT_EQ((std::vector<uint32_t>{0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0}), words);

  // With the switch on, the same call stops at 64 of the 70 bytes, so the size of the remainder
  // depends on the path in use.
  g_utilMmx = 1;
  // Without this, bytes 64 to 67 would still hold the first copy and the check of dst[64] would
  // fail.
  std::fill(dst.begin(), dst.end(), 0);
  util_CopyBlocks(src.data(), dst.data(), 70);
  EXPECT_EQ(0, std::memcmp(src.data(), dst.data(), 64));
  EXPECT_EQ(0, dst[64]);
  g_utilMmx = 0;
}
