/*
 * Checks the text, file mode and failure handling of the crash report. Most tests fill in a
 * PlatFault by hand and pass it to sys_DumpException, and some then to sys_CrashHandler, inside
 * the test process. The last two fork a child that really faults under plat_GuardedRun, and the
 * parent judges it by its wait status and the report it left. Report and handler each act only
 * once until they are reset, so the fixture resets the state around each test, and a test that
 * loops must reset the guard itself.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/plat.h"
#include "shell/sys.h"
#include "tests/shell/shell_env.h"
#include "tests/common/test_dir.h"

namespace fs = std::filesystem;

namespace {

// Empty lines are kept, because the report's layout is checked by line index. A final newline adds
// no entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string todayUtc(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[64];
  // tm_mon counts from 0 and tm_year from 1900, hence the additions. Neither month nor day is
  // zero-padded.
  std::snprintf(buf, sizeof buf, "%d/%d/%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return buf;
}

// Pads to 16 digits, so 0x5000 becomes 0000000000005000.
std::string hex16(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    sys_InitState();
    // The trailing comma and space belong to the title. The report adds its own space before the
    // bracket, which is why the expected header has two.
    sys_config.title = "Brisalt 2, ";
    sys_config.version = "V1.03.01";
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    file_ = (dir_ / "SYSDUMP.TXT").string();
  }
  void TearDown() override {
    sys_ResetForTests();
    tmp_.remove();
  }
  TestDir tmp_{"br2_crash_"};
  fs::path dir_;
  std::string file_;
};

// Register values that tell the lines apart.
PlatFault makeFault(uint64_t rip, uint64_t rsp) {
  PlatFault f{};
  f.signal = SIGSEGV;
  f.haveRegs = true;
  // Walks the registers as an array of 20 words from rax, which relies on PlatFaultRegs holding
  // that many 64-bit fields in a row.
  uint64_t* r = &f.regs.rax;
  // The factor runs from 1 to 15, giving 0x1111111111111111 up to 0xFFFFFFFFFFFFFFFF without
  // overflow, and starts again at 1 for the sixteenth word.
  for (int i = 0; i < 20; ++i) r[i] = 0x1111111111111111ull * static_cast<uint64_t>(i % 15 + 1);
  // Set after the loop so that the pattern cannot overwrite them.
  f.regs.rip = rip;
  f.regs.rsp = rsp;
  return f;
}

TEST_F(CrashTest, ReportLayout) {
  alignas(8) uint8_t code[48];
  // RIP will point at code[16], so the report shows code[0] to code[31]. Their values run from 0
  // to 31 * 7 = 217 (d9), with code[16] = 112 (70) as the first byte at RIP.
  for (int i = 0; i < 48; ++i) code[i] = static_cast<uint8_t>(i * 7);
  uint64_t stack[64];
  for (int i = 0; i < 64; ++i) stack[i] = 0xA000000000000000ull + static_cast<uint64_t>(i);
  PlatFault f = makeFault(reinterpret_cast<uint64_t>(&code[16]), reinterpret_cast<uint64_t>(stack));

  // Midnight UTC may pass while the report is written, so the date from before or after the call
  // is accepted.
  time_t before = time(nullptr);
  sys_DumpException(&f, file_.c_str());
  time_t after = time(nullptr);

  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string text = test_ReadFile(file_);
  const std::vector<std::string> l = lines(text);
  ASSERT_GE(l.size(), 26u) << text;
  std::string date = l[0].substr(0, l[0].size());
  EXPECT_TRUE(l[0] == "Context dump of Brisalt 2,  (V1.03.01) on " + todayUtc(before) + " " ||
              l[0] == "Context dump of Brisalt 2,  (V1.03.01) on " + todayUtc(after) + " ")
      << l[0];
  const PlatFaultRegs& r = f.regs;
  // The layout is uneven on purpose: a space follows the first colon but not the second, a tab
  // parts the two halves, and a literal 0 precedes the 16 digits.
  auto pair = [](const char* a, uint64_t va, const char* b, uint64_t vb) {
    return std::string(a) + ": 0" + hex16(va) + "h\t" + b + ":0" + hex16(vb) + "h";
  };
  const std::vector<std::string> expected = {
      "",
      pair("RAX", r.rax, "RBX", r.rbx),
      pair("RCX", r.rcx, "RDX", r.rdx),
      pair("RSI", r.rsi, "RDI", r.rdi),
      "",
      pair("RBP", r.rbp, "RSP", r.rsp),
      pair("R8", r.r8, "R9", r.r9),
      pair("R10", r.r10, "R11", r.r11),
      pair("R12", r.r12, "R13", r.r13),
      pair("R14", r.r14, "R15", r.r15),
      "",
      pair("RIP", r.rip, "EFlags", r.eflags),
      "SegCS: 0" + hex16(r.cs) + "h",
      "SegSs: 0" + hex16(r.ss) + "h",
      "",
      "Code bytes before RIP: 0  7  e 15 1c 23 2a 31 38 3f 46 4d 54 5b 62 69 ",
      "Code bytes at RIP:    70 77 7e 85 8c 93 9a a1 a8 af b6 bd c4 cb d2 d9 ",
      "",
      "Stack:",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l[i + 1], expected[i]) << "line " << i + 1;
  for (int row = 0; row < 8; ++row) {
    std::string want;
    for (int k = 0; k < 8; ++k) want += hex16(stack[row * 8 + k]) + " ";
    EXPECT_EQ(l[size_t(20 + row)], want) << "stack row " << row;
  }
  // One header line, 19 fixed lines and 8 stack rows.
  EXPECT_EQ(l.size(), 28u);

  // Once per process: a second report writes nothing.
  fs::remove(file_);
  sys_DumpException(&f, file_.c_str());
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(CrashTest, ReportOverAnOlderReadableFileIsOwnerOnly) {
  // A report left by an earlier run (or made by someone else) may be
  // world-readable; the new one holds stack words and must not stay so.
  {
    std::ofstream old(file_);
    old << "an older report\n";
  }
  ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
  uint64_t stack[8] = {};
  PlatFault f = makeFault(reinterpret_cast<uint64_t>(&stack[0]), reinterpret_cast<uint64_t>(stack));
  sys_DumpException(&f, file_.c_str());
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The old text must be gone, so the report replaces the file's content and does not append to
  // it.
  EXPECT_EQ(test_ReadFile(file_).find("an older report"), std::string::npos);
}

TEST_F(CrashTest, UnreadableCodeAndStackEndTheirLists) {
  const long page = sysconf(_SC_PAGESIZE);
  // [readable][no access][readable][no access]
  auto* mem = static_cast<uint8_t*>(
      mmap(nullptr, size_t(page) * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, size_t(page), PROT_NONE), 0);
  ASSERT_EQ(mprotect(mem + 3 * page, size_t(page), PROT_NONE), 0);
  // RIP at the start of the inaccessible page: the bytes before it read, the
  // bytes at it do not. The stack runs into the other inaccessible page after
  // ten words.
  std::memset(mem, 0x90, size_t(page));
  // The ten words fill the last 80 bytes of the third page, so an eleventh would be read from the
  // inaccessible page after it.
  auto* stackTop = reinterpret_cast<uint64_t*>(mem + 3 * page) - 10;
  for (int i = 0; i < 10; ++i) stackTop[i] = 0x5000 + static_cast<uint64_t>(i);
  PlatFault f = makeFault(reinterpret_cast<uint64_t>(mem + page), reinterpret_cast<uint64_t>(stackTop));
  sys_DumpException(&f, file_.c_str());
  const std::string text = test_ReadFile(file_);
  EXPECT_NE(text.find("Code bytes before RIP:90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 \n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Code bytes at RIP:    <IP ERROR>\n\n"), std::string::npos) << text;
  std::string stack = "Stack:\n";
  // A row holds eight words, so the ninth (i == 8) starts a new line and the error line follows
  // the tenth.
  for (int i = 0; i < 10; ++i) stack += (i == 8 ? "\n" : "") + hex16(0x5000 + uint64_t(i)) + " ";
  stack += "\nSTACK ERROR\n";
  EXPECT_NE(text.find(stack), std::string::npos) << text;
  munmap(mem, size_t(page) * 4);
}

// Counts calls of the crash hook. The hooks set here capture nothing, so the counter has to be
// global, and a test clears it before use.
int g_savedBoxes = 0;

TEST_F(CrashTest, UnopenableFileWritesNothingAndTheHandlerSaysSo) {
  PlatFault f = makeFault(0, 0);
  std::string bad = (dir_ / "no_such_dir" / "SYSDUMP.TXT").string();
  g_savedBoxes = 0;
  sys_SetCrashHook([] { ++g_savedBoxes; });
  sys_DumpException(&f, bad.c_str());
  EXPECT_FALSE(fs::exists(bad));
  // The handler reports on the dump attempted just before, so the order of the two calls matters.
  // After a failed dump it shows one box and does not call the hook.
  sys_CrashHandler(&f);
  ASSERT_EQ(plat_HeadlessBoxCount(), 1);  // only that: the report was not saved
  EXPECT_STREQ(plat_HeadlessBox(0), "SysMgr sys_DumpException: System Dump file could not be opened.");
  EXPECT_EQ(g_savedBoxes, 0);
  // The handler runs once.
  plat_HeadlessClearBoxes();
  sys_CrashHandler(&f);
  EXPECT_EQ(plat_HeadlessBoxCount(), 0);
}

TEST_F(CrashTest, LinksFifosAndFoldersUnderTheNameAreLeftAlone) {
  const fs::path victim = dir_ / "victim.txt";
  {
    std::ofstream v(victim);
    v << "keep me\n";
  }
  ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
  struct Case {
    const char* what;
    // Puts the obstacle at file_. An ASSERT inside it leaves only the lambda, not the test.
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link to a file", [&] { ASSERT_EQ(symlink(victim.c_str(), file_.c_str()), 0); }},
      {"dangling link", [&] { ASSERT_EQ(symlink((dir_ / "new.txt").c_str(), file_.c_str()), 0); }},
      {"fifo", [&] { ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(file_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the dump and the handler would do nothing after the first round, and the box
    // count below would be 0.
    sys_ResetCrashGuard();
    plat_HeadlessClearBoxes();
    g_savedBoxes = 0;
    sys_SetCrashHook([] { ++g_savedBoxes; });
    // Clears what the last round planted, including a folder. It removes a link itself and not its
    // target, so the victim file survives.
    fs::remove_all(file_);
    c.plant();
    uint64_t stack[8] = {};
    PlatFault f = makeFault(reinterpret_cast<uint64_t>(&stack[0]), reinterpret_cast<uint64_t>(stack));
    sys_DumpException(&f, file_.c_str());  // returns at once, even for the FIFO
    sys_CrashHandler(&f);
    ASSERT_EQ(plat_HeadlessBoxCount(), 1);
    EXPECT_STREQ(plat_HeadlessBox(0), "SysMgr sys_DumpException: System Dump file could not be opened.");
    EXPECT_EQ(g_savedBoxes, 0);
    EXPECT_EQ(test_ReadFile(victim), "keep me\n");
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Creating the report through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(dir_ / "new.txt"));
  }
  fs::remove_all(file_);
}

int g_crashHookCalls = 0;

int faultingMain(void*) {
  // The volatile target keeps the compiler from dropping the store, so the fault really happens.
  volatile int* p = nullptr;
  *p = 42;
  return 0;
}

// The call must jump straight to the target: the sanitizer's check of the
// callee's type would read the unreadable memory first.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int jumpToNowhere(void* target) {
  auto fn = reinterpret_cast<int (*)()>(target);
  return fn();
}

// Runs fn inside the guarded block in a child, as the process start does;
// returns the child's wait status.
int runCrashingChild(const fs::path& dir, int (*fn)(void*), void* arg) {
  // The exit codes name the step that went wrong: 90 for the folder, 91 for a run that ended
  // without a fault, 92 for a hook not called exactly once. The hook counter changes only in the
  // child's copy of memory.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    sys_config.title = "Brisalt 2, ";
    sys_config.version = "V1.03.01";
    sys_SetCrashHook([] { ++g_crashHookCalls; });
    int result = 0;
    PlatFault fault{};
    if (plat_GuardedRun(fn, arg, &result, sys_FaultWriter, nullptr, &fault)) _exit(91);
    // The parent waits with no time limit, so a handler that hangs is ended by SIGALRM, which the
    // tests tell apart from the expected SIGSEGV.
    alarm(5);
    sys_CrashHandler(&fault);
    if (g_crashHookCalls != 1) _exit(92);
    plat_ContinueCrash(fault);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(CrashTest, FaultInTheGuardedRunWritesTheReportAndDiesOfTheSignal) {
  int status = runCrashingChild(dir_, faultingMain, nullptr);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string text = test_ReadFile(file_);
  const std::vector<std::string> l = lines(text);
  ASSERT_GE(l.size(), 28u) << text;
  EXPECT_EQ(l[0].rfind("Context dump of Brisalt 2,  (V1.03.01) on ", 0), 0u);
  // The real code bytes are not known beforehand, so only their shape is checked: 16 groups of two
  // characters and a space, where the first character may be a space for values below 10 hex.
  EXPECT_TRUE(std::regex_match(l[16], std::regex("Code bytes before RIP:([ 0-9a-f][0-9a-f] ){16}"))) << l[16];
  EXPECT_TRUE(std::regex_match(l[17], std::regex("Code bytes at RIP:    ([ 0-9a-f][0-9a-f] ){16}"))) << l[17];
  for (int row = 0; row < 8; ++row)
    EXPECT_TRUE(std::regex_match(l[size_t(20 + row)], std::regex("([0-9a-f]{16} ){8}"))) << l[size_t(20 + row)];
}

TEST_F(CrashTest, JumpToUnreadableMemoryGivesIpErrorWithTheStack) {
  const long page = sysconf(_SC_PAGESIZE);
  // Mapped before the fork, so the child has the same inaccessible pages at the same address.
  void* mem = mmap(nullptr, size_t(page) * 3, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  // The middle page has an inaccessible neighbour on each side, so the bytes before RIP are as
  // unreadable as those at it.
  void* target = static_cast<uint8_t*>(mem) + page;
  int status = runCrashingChild(dir_, jumpToNowhere, target);
  munmap(mem, size_t(page) * 3);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string text = test_ReadFile(file_);
  EXPECT_NE(text.find("RIP: 0" + hex16(reinterpret_cast<uint64_t>(target)) + "h"), std::string::npos) << text;
  EXPECT_NE(text.find("Code bytes before RIP:<IP ERROR>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Code bytes at RIP:    <IP ERROR>\n\n"), std::string::npos) << text;
  const std::vector<std::string> l = lines(text);
  auto it = std::find(l.begin(), l.end(), "Stack:");
  ASSERT_NE(it, l.end());
  // The heading and its eight rows must all be there before the loop steps past the iterator.
  ASSERT_GE(l.end() - it, 9);
  for (int row = 1; row <= 8; ++row)
    EXPECT_TRUE(std::regex_match(*(it + row), std::regex("([0-9a-f]{16} ){8}"))) << *(it + row);
}

}  // namespace
