/*
 * Checks the file calls against a real temporary folder: finding names regardless of case,
 * replacing a file in one step, and opening regular files while refusing anything else. Each
 * fixture test gets its own folder, builds the files it needs with Touch, and afterwards looks at
 * the contents, modes and number of entries on disk. The system information test at the end stands
 * apart and needs no folder.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/plat.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.str();
  }
  void TearDown() override { tmp_.remove(); }
  // Makes the missing parent folders first, then creates or overwrites the file, so "a/b/c.txt"
  // works in an empty folder.
  void Touch(const std::string& rel, const std::string& text = "x") {
    fs::create_directories(fs::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel) << text;
  }
  std::string Read(const std::string& path) { return test_ReadFile(path); }
  // Counts the top level only, without going into subfolders. That is enough to notice a temporary
  // file left next to its target.
  int CountEntries() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      (void)e;
      ++n;
    }
    return n;
  }
  TestDir tmp_{"br2files"};
  std::string dir_;
};

TEST_F(FilesTest, ResolvesEachComponentWithoutRegardToCase) {
  Touch("Data/Sounds/Shot.WAV");
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"data\\sounds\\shot.wav", "Data/Sounds/Shot.WAV"},
      {"DATA/SOUNDS/SHOT.WAV", "Data/Sounds/Shot.WAV"},
      {"Data/Sounds/Shot.WAV", "Data/Sounds/Shot.WAV"},
      {"data/sounds/new.wav", "Data/Sounds/new.wav"},       // missing file kept as given
      {"data/MISSING/x/Shot.wav", "Data/MISSING/x/Shot.wav"},  // and everything after it
      {"data//sounds\\\\shot.wav", "Data/Sounds/Shot.WAV"},
      {"data/./sounds/../sounds/shot.wav", "Data/./Sounds/../Sounds/Shot.WAV"},
  };
  for (const Case& c : cases) {
    char out[512];
    ASSERT_TRUE(plat_ResolvePath((dir_ + "/" + c.in).c_str(), out, sizeof out)) << c.in;
    // The folder prefix must come back unchanged as well, so the whole path is compared.
    EXPECT_EQ(std::string(out), dir_ + "/" + c.out) << c.in;
  }
}

TEST_F(FilesTest, ResolvesRelativeNamesFromTheWorkingDirectory) {
  Touch("Br2.PFF");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory belongs to the whole process. Both results are kept in variables and
  // checked after the change back, because a failing ASSERT in between would leave later tests
  // inside a folder that gets removed.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  char out[64];
  const bool ok = plat_ResolvePath("br2.pff", out, sizeof out);
  // Uses the second half of the same buffer, so both answers are still there to check. Neither
  // file nor folder exists here; only the backslash changes.
  const bool okMissing = plat_ResolvePath("demos\\run1.brr", out + 32, 32);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(out, "Br2.PFF");
  ASSERT_TRUE(okMissing);
  EXPECT_STREQ(out + 32, "demos/run1.brr");
}

TEST_F(FilesTest, ResolveRefusesWhatDoesNotFit) {
  char out[8];
  EXPECT_TRUE(plat_ResolvePath("abc/def", out, 8));  // 7 characters and the end
  EXPECT_STREQ(out, "abc/def");
  // Eight characters leave no room for the terminator. The output becomes an empty string rather
  // than a shortened path.
  EXPECT_FALSE(plat_ResolvePath("abc/defg", out, 8));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(plat_ResolvePath(nullptr, out, 8));
  EXPECT_FALSE(plat_ResolvePath("a", out, 0));
}

TEST_F(FilesTest, AtomicWriteReplacesTheFileWithTheAskedMode) {
  const std::string path = dir_ + "/br2.cfg";
  Touch("br2.cfg", "old");
  // Starts from 0644, so the 0600 found later must come from the write and not from the old file.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const char data[] = "password = \"x\"\n";
  // The size leaves out the terminating zero of the array.
  ASSERT_EQ(plat_WriteFileAtomic(path.c_str(), data, sizeof data - 1, 0600), 0);
  EXPECT_EQ(Read(path), data);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(CountEntries(), 1);  // no temporary left behind
  // A null pointer is accepted with length 0 and leaves an empty file.
  ASSERT_EQ(plat_WriteFileAtomic(path.c_str(), nullptr, 0, 0644), 0);
  EXPECT_EQ(Read(path), "");
}

TEST_F(FilesTest, AFailedWriteLeavesTheOldContentsAndNoTemporary) {
  // The target is a directory holding a file: the rename fails.
  Touch("scores.txt/keep", "old");
  const std::string path = dir_ + "/scores.txt";
  // By the time the rename fails, new data may already sit in a temporary file; the entry count
  // below shows it was removed.
  EXPECT_EQ(plat_WriteFileAtomic(path.c_str(), "new", 3, 0644), -1);
  EXPECT_EQ(Read(path + "/keep"), "old");
  EXPECT_EQ(CountEntries(), 1);
  // A folder that doesn't exist.
  EXPECT_EQ(plat_WriteFileAtomic((dir_ + "/nope/file").c_str(), "new", 3, 0644), -1);
  EXPECT_EQ(CountEntries(), 1);
  EXPECT_EQ(plat_WriteFileAtomic("", "x", 1, 0644), -1);
}

TEST_F(FilesTest, OnlyRegularFilesOpenAndNothingWaitsOnAFifo) {
  Touch("plain.txt", "abc");
  fs::create_directory(dir_ + "/folder");
  // A plain open of a FIFO for one direction waits for the other end, so a wrong implementation
  // would hang here instead of failing an expectation.
  ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir_ + "/plain.txt").c_str(), (dir_ + "/link.txt").c_str()), 0);
  // A link is judged by what it leads to: link.txt opens, this one is refused.
  ASSERT_EQ(symlink((dir_ + "/pipe").c_str(), (dir_ + "/pipelink").c_str()), 0);
  struct Case {
    std::string path;
    const char* mode;
    bool opens;
  };
  const Case cases[] = {
      {dir_ + "/plain.txt", "rb", true},
      {dir_ + "/link.txt", "r", true},  // a link to a regular file is that file
      {dir_ + "/folder", "rb", false},
      {dir_ + "/folder", "w", false},
      {dir_ + "/pipe", "rb", false},
      {dir_ + "/pipe", "r", false},
      {dir_ + "/pipe", "w", false},
      {dir_ + "/pipe", "a", false},
      {dir_ + "/pipelink", "rb", false},
      {"/dev/null", "rb", false},
      {"/dev/zero", "r", false},
      {dir_ + "/missing.txt", "rb", false},
      {"", "rb", false},
  };
  for (const Case& c : cases) {
    std::FILE* f = plat_OpenRegularFile(c.path.c_str(), c.mode);
    EXPECT_EQ(f != nullptr, c.opens) << c.path << " " << c.mode;
    if (f) std::fclose(f);
  }
  // The pipe was never truncated or written.
  struct stat st;
  // lstat inspects the name without opening it, so the check can't block on the FIFO.
  ASSERT_EQ(lstat((dir_ + "/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(FilesTest, RegularFileModesWriteAppendAndCreateExclusively) {
  const std::string path = dir_ + "/log.txt";
  std::FILE* f = plat_OpenRegularFile(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("one\n", f);
  std::fclose(f);
  f = plat_OpenRegularFile(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("two\n", f);
  std::fclose(f);
  EXPECT_EQ(Read(path), "one\ntwo\n");
  // Truncates the two lines written before and allows reading back.
  f = plat_OpenRegularFile(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  // C requires a reposition or flush between writing and reading the same stream.
  std::rewind(f);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  EXPECT_EQ(Read(path), "x");
  // The x flag demands a new file, and log.txt already exists.
  EXPECT_EQ(plat_OpenRegularFile(path.c_str(), "wbx"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  f = plat_OpenRegularFile((dir_ + "/new.txt").c_str(), "wbx");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(SysInfo, ReportsTheMachine) {
  PlatSysInfo info;
  plat_GetSysInfo(&info);
  EXPECT_GT(info.physTotal, 0u);
  EXPECT_LE(info.physAvail, info.physTotal);
  EXPECT_GE(info.cpuCount, 1);
  EXPECT_STREQ(info.osName, "Linux");
  EXPECT_GT(std::strlen(info.osRelease), 0u);
}
