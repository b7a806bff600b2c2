// Fault handling for the game's main function: SIGSEGV, SIGBUS, SIGFPE and
// SIGILL (and std::terminate) are caught on an alternate stack, the crash
// writer runs once per process in signal context, and control leaves the
// guarded function by siglongjmp so the caller can clean up and then die of
// the same signal. Also the fault-free memory read the crash writer uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <exception>

#include "platform/common/internal.h"
#include "platform/plat.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kNumFaultSignals = 4;

sigjmp_buf g_jmp;
volatile sig_atomic_t g_guardActive = 0;  // fn of a guarded run is running
volatile sig_atomic_t g_writerDone = 0;   // the writer runs once per process
volatile sig_atomic_t g_cleanup = 0;      // a fault was taken; clean-up runs
volatile sig_atomic_t g_firstSignal = 0;
volatile pid_t g_guardTid = 0;
PlatFault g_fault;
PlatFaultWriter g_writer = nullptr;
void* g_writerUser = nullptr;

bool g_installed = false;
struct sigaction g_oldActions[kNumFaultSignals];
std::terminate_handler g_oldTerminate = nullptr;

alignas(64) unsigned char g_altStack[128 * 1024];

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Ends the process with sig's default action. Async-signal-safe.
[[noreturn]] void DieOf(int sig) {
  if (sig <= 0 || sig >= NSIG) sig = SIGABRT;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void FillRegs(PlatFault* f, const void* ctx) {
  std::memset(&f->regs, 0, sizeof f->regs);
  f->haveRegs = false;
#if defined(__x86_64__) && defined(__linux__)
  if (!ctx) return;
  const auto* uc = static_cast<const ucontext_t*>(ctx);
  const greg_t* g = uc->uc_mcontext.gregs;
  PlatFaultRegs& r = f->regs;
  r.rax = static_cast<uint64_t>(g[REG_RAX]);
  r.rbx = static_cast<uint64_t>(g[REG_RBX]);
  r.rcx = static_cast<uint64_t>(g[REG_RCX]);
  r.rdx = static_cast<uint64_t>(g[REG_RDX]);
  r.rsi = static_cast<uint64_t>(g[REG_RSI]);
  r.rdi = static_cast<uint64_t>(g[REG_RDI]);
  r.rbp = static_cast<uint64_t>(g[REG_RBP]);
  r.rsp = static_cast<uint64_t>(g[REG_RSP]);
  r.r8 = static_cast<uint64_t>(g[REG_R8]);
  r.r9 = static_cast<uint64_t>(g[REG_R9]);
  r.r10 = static_cast<uint64_t>(g[REG_R10]);
  r.r11 = static_cast<uint64_t>(g[REG_R11]);
  r.r12 = static_cast<uint64_t>(g[REG_R12]);
  r.r13 = static_cast<uint64_t>(g[REG_R13]);
  r.r14 = static_cast<uint64_t>(g[REG_R14]);
  r.r15 = static_cast<uint64_t>(g[REG_R15]);
  r.rip = static_cast<uint64_t>(g[REG_RIP]);
  r.eflags = static_cast<uint64_t>(g[REG_EFL]);
  const uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
  r.cs = csgsfs & 0xFFFF;
  r.ss = (csgsfs >> 48) & 0xFFFF;
  f->haveRegs = true;
#else
  (void)ctx;
#endif
}

// The common path of a signal and of std::terminate. Async-signal-safe.
void TakeFault(int sig, const void* ctx) {
  if (g_cleanup) DieOf(g_firstSignal);  // a second fault during clean-up
  const bool mine = g_guardActive && g_guardTid == CurrentTid();
  g_fault.signal = sig;
  FillRegs(&g_fault, ctx);
  if (g_guardActive && !g_writerDone) {
    g_writerDone = 1;
    if (g_writer) g_writer(&g_fault, g_writerUser);
  }
  if (!mine) DieOf(sig);  // outside the guarded function: nothing to return to
  g_firstSignal = sig;
  g_cleanup = 1;
  g_guardActive = 0;
  siglongjmp(g_jmp, 1);
}

extern "C" void plat_FaultSignal(int sig, siginfo_t*, void* ctx) { TakeFault(sig, ctx); }

void OnTerminate() {
#if defined(__x86_64__) && defined(__linux__)
  ucontext_t uc;
  if (getcontext(&uc) == 0) {
    TakeFault(SIGABRT, &uc);
    return;
  }
#endif
  TakeFault(SIGABRT, nullptr);
}

void InstallHandlers() {
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
  if (g_installed) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = plat_FaultSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kFaultSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int i = 0; i < kNumFaultSignals; ++i) sigaction(kFaultSignals[i], &sa, &g_oldActions[i]);
  g_oldTerminate = std::set_terminate(OnTerminate);
  g_installed = true;
}

void RemoveHandlers() {
  if (!g_installed) return;
  for (int i = 0; i < kNumFaultSignals; ++i) sigaction(kFaultSignals[i], &g_oldActions[i], nullptr);
  std::set_terminate(g_oldTerminate);
  g_installed = false;
}

}  // namespace

bool plat_GuardedRun(int (*fn)(void*), void* arg, int* result, PlatFaultWriter writer, void* writerUser,
                     PlatFault* fault) {
  if (!fn) return false;
  if (g_guardActive) {  // nested: the outer run guards it already
    const int r = fn(arg);
    if (result) *result = r;
    return true;
  }
  g_cleanup = 0;  // a new guarded run: any earlier clean-up is over
  g_writer = writer;
  g_writerUser = writerUser;
  InstallHandlers();
  g_guardTid = CurrentTid();
  if (sigsetjmp(g_jmp, 1) != 0) {
    // Back from a fault. The handlers stay in place: a second fault during
    // the caller's clean-up ends the process with this one's signal.
    if (fault) *fault = g_fault;
    return false;
  }
  g_guardActive = 1;
  const int r = fn(arg);
  g_guardActive = 0;
  RemoveHandlers();
  if (result) *result = r;
  return true;
}

void plat_ContinueCrash(const PlatFault& fault) { DieOf(fault.signal); }

namespace {
extern "C" void plat_CleanupExpired(int) { DieOf(g_firstSignal ? g_firstSignal : SIGABRT); }
}  // namespace

void plat_CrashCleanupDeadline(unsigned seconds) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = plat_CleanupExpired;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(seconds ? seconds : 1);
}

int plat_SafeCreateFile(const char* path, unsigned mode) {
  if (!path || !*path) return -1;
  // A symbolic link planted under the name is not followed, and a FIFO or
  // device is neither waited on nor written: only a regular file (new or
  // old) takes the report.
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      static_cast<mode_t>(mode & 0777));
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  fchmod(fd, static_cast<mode_t>(mode & 0777));  // an existing file keeps no wider bits
  return fd;
}

bool plat_SafeWriteFile(int handle, const void* data, size_t n) {
  if (handle < 0 || (!data && n)) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = write(handle, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void plat_SafeCloseFile(int handle) {
  if (handle >= 0) close(handle);
}

void plat_SafeUtcDate(int* year, int* month, int* day) {
  struct timespec ts;
  int64_t days = 0;
  if (clock_gettime(CLOCK_REALTIME, &ts) == 0) days = static_cast<int64_t>(ts.tv_sec) / 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  if (year) *year = static_cast<int>(y);
  if (month) *month = static_cast<int>(m);
  if (day) *day = static_cast<int>(d);
}

namespace platint {

bool SafeReadViaPipe(const void* addr, void* out, size_t n) {
  // Lets the kernel check the bytes by writing them into a pipe and reading
  // them back: write() fails with EFAULT instead of faulting.
  int p[2];
  if (pipe(p) != 0) return false;
  bool ok = true;
  const auto* src = static_cast<const unsigned char*>(addr);
  auto* dst = static_cast<unsigned char*>(out);
  while (ok && n > 0) {
    const size_t chunk = n < 4096 ? n : 4096;
    const ssize_t w = write(p[1], src, chunk);
    if (w != static_cast<ssize_t>(chunk)) {
      ok = false;
      break;
    }
    size_t done = 0;
    while (done < chunk) {
      const ssize_t r = read(p[0], dst + done, chunk - done);
      if (r <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(r);
    }
    src += chunk;
    dst += chunk;
    n -= chunk;
  }
  close(p[0]);
  close(p[1]);
  return ok;
}

}  // namespace platint

bool plat_SafeRead(const void* addr, void* out, size_t n) {
  if (n == 0) return true;
  if (!out || !addr) return false;
  const int savedErrno = errno;
  struct iovec local = {out, n};
  struct iovec remote = {const_cast<void*>(addr), n};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  bool ok;
  if (got >= 0 || errno == EFAULT)
    ok = got == static_cast<ssize_t>(n);
  else
    ok = platint::SafeReadViaPipe(addr, out, n);  // not allowed here (a sandbox)
  errno = savedErrno;
  return ok;
}
