/*
 * Checks crash handling by causing real faults: memory reads that must fail instead of crashing,
 * guarded runs that survive a signal, and the file and date calls used while writing a dump. Tests
 * that fault do so in a forked child, and the parent judges the outcome from its wait status,
 * either an exit code or the signal that killed it. In a guarded run the fault goes first to the
 * Writer callback, then back to the caller as a false result with a filled PlatFault, after which
 * plat_ContinueCrash ends the process with the original signal.
 */
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <exception>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/common/internal.h"
#include "platform/plat.h"

namespace {

// Runs body in a child process (no core file) and returns its wait status.
// body ends with _exit(code) or dies; returning from it means exit 0.
int InChild(const std::function<void()>& body) {
  // Empties the stdio buffers before the fork, so the child doesn't inherit text that is still
  // waiting to be printed and could print it again.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    body();
    // _exit rather than exit or return: the child must not run the parent's exit handlers or carry
    // on with the rest of the test program.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Volatile makes the compiler load the address at run time, so it can't see a constant bad pointer
// and drop or rearrange the write.
volatile uintptr_t g_wild = 0x10;  // an address that is never mapped
// Still 0 after a fault if control left the function at the faulting line instead of resuming
// behind it.
volatile int g_afterFault = 0;

int WildWrite(void*) {
  *reinterpret_cast<volatile int*>(g_wild) = 1;
  g_afterFault = 1;
  return 0;
}

// The signal number itself travels in the pointer argument; nothing is dereferenced.
int RaiseArg(void* sig) {
  raise(static_cast<int>(reinterpret_cast<intptr_t>(sig)));
  g_afterFault = 1;
  return 0;
}

int Terminate(void*) { std::terminate(); }

int Answer(void* arg) { return *static_cast<int*>(arg) * 2; }

struct WriterLog {
  int calls = 0;
  int signal = 0;
  int fd = -1;  // when set, one byte is written to it (async-signal-safe)
};

// Runs while a fault is being handled, so it keeps to plain stores and write(). The count shows
// whether it ran more than once.
void Writer(const PlatFault* f, void* user) {
  auto* log = static_cast<WriterLog*>(user);
  ++log->calls;
  log->signal = f->signal;
  if (log->fd >= 0) {
    const char b = 'w';
    (void)!write(log->fd, &b, 1);
  }
}

// A failed gtest check in the child would not reach the parent's results, so failures leave as
// exit codes. Each check within a test has its own code, which tells the parent which one failed.
#define CHILD_CHECK(cond, code) \
  do {                          \
    if (!(cond)) _exit(code);   \
  } while (0)

}  // namespace

TEST(SafeRead, ReadsMappedMemoryAndRefusesAnInaccessiblePage) {
  const long page = sysconf(_SC_PAGESIZE);
  auto* mem = static_cast<unsigned char*>(
      mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  // Each byte holds the low 8 bits of its offset, so a read from offset 16 must start with 16 and
  // end with 31.
  for (long i = 0; i < page; ++i) mem[i] = static_cast<unsigned char>(i);
  // Closing the second page gives a known border: the bytes before mem + page can be read, those
  // from there on can't.
  ASSERT_EQ(mprotect(mem + page, static_cast<size_t>(page), PROT_NONE), 0);
  unsigned char out[16] = {};
  EXPECT_TRUE(plat_SafeRead(mem + 16, out, 16));
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[15], 31);
  EXPECT_FALSE(plat_SafeRead(mem + page, out, 4));
  // Eight bytes are readable and eight are not; a partial read counts as failure.
  EXPECT_FALSE(plat_SafeRead(mem + page - 8, out, 16));  // runs into the page
  EXPECT_FALSE(plat_SafeRead(reinterpret_cast<const void*>(g_wild), out, 4));
  // A length of zero succeeds even at an unreadable address, since no byte is touched.
  EXPECT_TRUE(plat_SafeRead(mem + page, out, 0));
  // The pipe fallback used where process_vm_readv is not permitted.
  std::vector<unsigned char> big(6000);
  EXPECT_TRUE(platint::SafeReadViaPipe(mem + 100, out, 16));
  EXPECT_EQ(out[0], 100);
  EXPECT_FALSE(platint::SafeReadViaPipe(mem + page, out, 4));
  EXPECT_FALSE(platint::SafeReadViaPipe(mem + page - 8, out, 16));
  EXPECT_FALSE(platint::SafeReadViaPipe(mem, big.data(), big.size()));  // second chunk is unreadable
  munmap(mem, static_cast<size_t>(page) * 2);
}

TEST(GuardedRun, ReturnsTheResultWhenNothingGoesWrong) {
  int arg = 21, result = 0;
  WriterLog log;
  PlatFault fault{};
  EXPECT_TRUE(plat_GuardedRun(Answer, &arg, &result, Writer, &log, &fault));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(log.calls, 0);
}

TEST(GuardedRun, AWildWriteRunsTheWriterOnceAndLeavesTheFunction) {
  const int status = InChild([] {
    WriterLog log;
    PlatFault fault{};
    int result = -1;
    CHILD_CHECK(!plat_GuardedRun(WildWrite, nullptr, &result, Writer, &log, &fault), 10);
    CHILD_CHECK(log.calls == 1 && log.signal == SIGSEGV, 11);
    CHILD_CHECK(fault.signal == SIGSEGV, 12);
    // WildWrite sets this right after its bad store, so 0 proves the store was not skipped and
    // resumed.
    CHILD_CHECK(g_afterFault == 0, 13);
#if defined(__x86_64__)
    CHILD_CHECK(fault.haveRegs && fault.regs.rip != 0 && fault.regs.rsp != 0, 14);
#endif
    // Another run faults too: the writer does not run a second time.
    CHILD_CHECK(!plat_GuardedRun(RaiseArg, reinterpret_cast<void*>(intptr_t{SIGFPE}), &result, Writer, &log,
                                 &fault),
                15);
    // The fault record is filled anew for the second fault, while the writer's count stays at 1.
    CHILD_CHECK(log.calls == 1 && fault.signal == SIGFPE, 16);
    // After two faults a normal run must still work and return its result, here 2 * 2.
    int arg = 2;
    CHILD_CHECK(plat_GuardedRun(Answer, &arg, &result, Writer, &log, &fault) && result == 4, 17);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GuardedRun, ContinueCrashDiesOfTheFaultsSignal) {
  const int status = InChild([] {
    WriterLog log;
    PlatFault fault{};
    int result = 0;
    CHILD_CHECK(!plat_GuardedRun(WildWrite, nullptr, &result, Writer, &log, &fault), 10);
    // Must not return. If it did, InChild would exit with 0 and the WIFSIGNALED check below would
    // fail.
    plat_ContinueCrash(fault);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(GuardedRun, ASecondFaultDuringCleanUpEndsWithTheFirstSignal) {
  const int status = InChild([] {
    WriterLog log;
    PlatFault fault{};
    int result = 0;
    // SIGBUS differs from the SIGSEGV of the wild write below, so the wait status shows which of
    // the two faults decided the ending.
    CHILD_CHECK(!plat_GuardedRun(RaiseArg, reinterpret_cast<void*>(intptr_t{SIGBUS}), &result, Writer, &log,
                                 &fault),
                10);
    CHILD_CHECK(log.calls == 1, 11);
    *reinterpret_cast<volatile int*>(g_wild) = 1;  // clean-up faults
    _exit(12);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGBUS);
}

TEST(GuardedRun, TerminateTakesTheSamePath) {
  const int status = InChild([] {
    WriterLog log;
    PlatFault fault{};
    int result = 0;
    // The default terminate handler calls abort(), which is why the fault is expected as SIGABRT.
    CHILD_CHECK(!plat_GuardedRun(Terminate, nullptr, &result, Writer, &log, &fault), 10);
    CHILD_CHECK(log.calls == 1 && fault.signal == SIGABRT, 11);
    plat_ContinueCrash(fault);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

TEST(GuardedRun, ASegvSentFromOutsideGoesThroughTheWriter) {
  // The child's memory is invisible to the parent, so two pipes carry the news: ready says the
  // guarded function is running, wrote says the writer ran.
  int ready[2], wrote[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(wrote), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // Static because a lambda passed as a plain function pointer can't capture a local.
    static int readyFd;
    readyFd = ready[1];
    WriterLog log;
    log.fd = wrote[1];
    PlatFault fault{};
    int result = 0;
    const bool ok = plat_GuardedRun(
        [](void*) {
          const char b = 'r';
          (void)!write(readyFd, &b, 1);
          // Waits inside the guarded function, so the parent's signal arrives while the guard is
          // active.
          for (;;) pause();
          return 0;
        },
        nullptr, &result, Writer, &log, &fault);
    if (ok || fault.signal != SIGSEGV) _exit(10);
    plat_ContinueCrash(fault);
  }
  // The parent drops its write ends so that a child that dies without writing gives end of file;
  // otherwise the reads below would block forever.
  close(ready[1]);
  close(wrote[1]);
  char b = 0;
  // Waiting for this byte keeps the kill from arriving before the guarded run has begun.
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  kill(pid, SIGSEGV);
  int status = 0;
  waitpid(pid, &status, 0);
  char w = 0;
  // Reading after the child's death works because the pipe keeps the byte.
  EXPECT_EQ(read(wrote[0], &w, 1), 1);
  EXPECT_EQ(w, 'w');
  close(ready[0]);
  close(wrote[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(GuardedRun, AHungCleanUpStillEndsWithTheFaultsSignal) {
  const int status = InChild([] {
    WriterLog log;
    PlatFault fault{};
    int result = 0;
    CHILD_CHECK(!plat_GuardedRun(WildWrite, nullptr, &result, Writer, &log, &fault), 10);
    // Set before the endless loop, which never gives control back; the deadline alone has to end
    // the process.
    plat_CrashCleanupDeadline(1);
    for (;;) pause();  // clean-up never finishes
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(CrashFiles, CreateTakesOnlyARegularFileAndNeverFollowsALink) {
  char dir[] = "/tmp/br2dumpXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  {
    FILE* f = fopen((d + "/target").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("target", f);
    fclose(f);
  }
  ASSERT_EQ(symlink((d + "/target").c_str(), (d + "/link").c_str()), 0);
  ASSERT_EQ(symlink((d + "/nothing").c_str(), (d + "/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((d + "/folder").c_str(), 0700), 0);
  // Besides links, this tries a FIFO with no reader, where an ordinary open for writing would
  // block and hang the test.
  for (const char* name : {"/link", "/dangling", "/fifo", "/folder"}) {
    const int h = plat_SafeCreateFile((d + name).c_str(), 0600);
    EXPECT_EQ(h, -1) << name;
    plat_SafeCloseFile(h);
  }
  struct stat st;
  ASSERT_EQ(stat((d + "/target").c_str(), &st), 0);
  // Still the 6 bytes of "target": the file behind the link was not truncated.
  EXPECT_EQ(st.st_size, 6);
  // Creating through the dangling link would have made this file.
  EXPECT_NE(access((d + "/nothing").c_str(), F_OK), 0);
  for (const char* name : {"/link", "/dangling", "/fifo", "/target"}) unlink((d + name).c_str());
  rmdir((d + "/folder").c_str());
  rmdir(dir);
}

TEST(CrashFiles, CreateWritesWithExactModeAndDateIsToday) {
  char dir[] = "/tmp/br2dumpXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/SYSDUMP.TXT";
  {
    // The old file is longer (23 bytes) and has mode 0644, so the size of 6 and mode 0600 checked
    // later prove that an existing file is both truncated and given the new mode.
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("old and longer contents", f);
    fclose(f);
    chmod(path.c_str(), 0644);
  }
  const int h = plat_SafeCreateFile(path.c_str(), 0600);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(plat_SafeWriteFile(h, "EAX: 0", 6));
  plat_SafeCloseFile(h);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 6);
  EXPECT_EQ(plat_SafeCreateFile((std::string(dir) + "/no/such/dir").c_str(), 0600), -1);
  EXPECT_FALSE(plat_SafeWriteFile(-1, "x", 1));
  unlink(path.c_str());
  rmdir(dir);

  int y = 0, m = 0, d = 0;
  const time_t now = time(nullptr);
  plat_SafeUtcDate(&y, &m, &d);
  struct tm tmv;
  gmtime_r(&now, &tmv);
  // The two clock readings could fall on different days around midnight, so the last minute of the
  // UTC day is skipped.
  if (tmv.tm_hour == 23 && tmv.tm_min == 59) GTEST_SKIP() << "too close to midnight";
  // struct tm counts years from 1900 and months from 0.
  EXPECT_EQ(y, tmv.tm_year + 1900);
  EXPECT_EQ(m, tmv.tm_mon + 1);
  EXPECT_EQ(d, tmv.tm_mday);
}
