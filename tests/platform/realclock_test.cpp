/*
 * Runs timers on the real clock and loads an input script named by an environment variable. The
 * settings take effect when the back end starts, so each test shuts it down, sets the variables
 * and calls plat_Init again. A Restart object at the top of each test undoes this on every way
 * out, a failed ASSERT included.
 */
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/plat.h"

namespace {

struct TimerProbe {
  std::atomic<int> calls{0};
  // Starts true and is only ever cleared, so a single callback that finds one of the signals open
  // is enough to fail the test.
  std::atomic<bool> signalsBlocked{true};
};

void Probe(void* user) {
  auto* p = static_cast<TimerProbe*>(user);
  sigset_t mask;
  // With a null new set the call changes nothing and just reads the mask of the calling thread,
  // which here is the one running the timer.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (int s : {SIGINT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    if (!sigismember(&mask, s)) p->signalsBlocked = false;
  p->calls.fetch_add(1);
}

void StartRealClock() {
  plat_Shutdown();
  setenv("BR2_PLATFORM", "headless", 1);
  setenv("BR2_CLOCK", "real", 1);
  ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
}

// Restores the default headless set-up for the tests that follow.
struct Restart {
  ~Restart() {
    unsetenv("BR2_CLOCK");
    unsetenv("BR2_INPUT_SCRIPT");
    plat_Shutdown();
  }
};

}  // namespace

TEST(RealClock, TimerThreadsRunBlockSignalsAndStopForGood) {
  Restart restart;
  // An ASSERT inside StartRealClock only leaves that function; this wrapper makes the failure end
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(StartRealClock());
  TimerProbe probe;
  const int id = plat_TimerStart(2, Probe, &probe);
  ASSERT_GT(id, 0);
  // Waits for three callbacks but gives up after 5000 sleeps, so a timer that never fires fails
  // the test instead of hanging it.
  for (int i = 0; i < 5000 && probe.calls.load() < 3; ++i) plat_Sleep(1);
  plat_TimerStop(id);
  const int seen = probe.calls.load();
  EXPECT_GE(seen, 3);
  plat_Sleep(20);
  EXPECT_EQ(probe.calls.load(), seen);  // no callback after stop returned
  EXPECT_TRUE(probe.signalsBlocked.load());
}

namespace {
std::atomic<int> g_selfId{0};
std::atomic<int> g_selfCalls{0};
void StopSelf(void*) {
  g_selfCalls.fetch_add(1);
  plat_TimerStop(g_selfId.load());
}
}  // namespace

TEST(RealClock, ATimerThreadMayStopItself) {
  Restart restart;
  ASSERT_NO_FATAL_FAILURE(StartRealClock());
  g_selfCalls = 0;
  // The callback may run before the id is stored: it then stops nothing
  // and runs again once the id is known.
  g_selfId = plat_TimerStart(1, StopSelf, nullptr);
  for (int i = 0; i < 5000 && g_selfCalls.load() == 0; ++i) plat_Sleep(1);
  // Leaves time for a second callback in case the first ran before the id was stored. Only then is
  // the count taken that must no longer change.
  plat_Sleep(20);
  const int calls = g_selfCalls.load();
  EXPECT_GE(calls, 1);
  plat_Sleep(20);
  EXPECT_EQ(g_selfCalls.load(), calls);
}

TEST(EnvScript, LoadedAtStartAndBadOnesReported) {
  Restart restart;
  char path[] = "/tmp/br2scriptXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string good = "10 key down ESCAPE\n";
  ASSERT_EQ(write(fd, good.data(), good.size()), static_cast<ssize_t>(good.size()));
  close(fd);
  plat_Shutdown();
  setenv("BR2_PLATFORM", "headless", 1);
  setenv("BR2_INPUT_SCRIPT", path, 1);
  ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
  EXPECT_FALSE(plat_InputScriptRefused());
  plat_HeadlessAdvance(10);
  PlatMsg m;
  ASSERT_TRUE(plat_PeekMessage(&m, true));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_KEYDOWN));

  FILE* f = fopen(path, "w");
  ASSERT_NE(f, nullptr);
  fputs("10 key down ESCAPE\n20 key hover\n", f);
  fclose(f);
  plat_Shutdown();
  testing::internal::CaptureStderr();
  // A bad script does not keep the back end from starting; the refusal shows up on stderr and in
  // plat_InputScriptRefused.
  ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("input script line 2: key wants"), std::string::npos) << err;
  EXPECT_TRUE(plat_InputScriptRefused());
  plat_HeadlessAdvance(100);
  // The first line of the file is well formed, yet its key at time 10 must not appear: a script is
  // refused as a whole.
  EXPECT_FALSE(plat_PeekMessage(&m, true));
  unlink(path);
}
