/*
 * Checks the message queue of the headless back end: order, range filters, time stamps, quit,
 * posts from other threads and the WM_CLOSE messages that signals cause. All tests but one use the
 * HeadlessTest fixture, which resets the back end first, so they start with an empty queue and the
 * clock at 0. The exception needs a process without a back end; it forks a child and reads the
 * result from its exit status.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/plat.h"
#include "tests/platform/helpers.h"

using QueueTest = HeadlessTest;

TEST_F(QueueTest, PeekKeepsOrRemovesInOrder) {
  plat_PostMessage(WM_USER, 1, 10);
  plat_PostMessage(WM_KEYDOWN, 'A', 20);
  PlatMsg m;
  ASSERT_TRUE(plat_PeekMessage(&m, false));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_USER));
  ASSERT_TRUE(plat_PeekMessage(&m, true));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_USER));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 10);
  ASSERT_TRUE(plat_PeekMessage(&m, true));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_KEYDOWN));
  EXPECT_FALSE(plat_PeekMessage(&m, true));
}

// Both ends of the range belong to it. The wParam values number the messages in posting order, so
// the two lists show directly that 2, 4 and 5 were taken and that 1, 3 and 6 kept their places.
TEST_F(QueueTest, RangePeekTakesOnlyMatchingAndKeepsTheRestInOrder) {
  plat_PostMessage(WM_KEYDOWN, 1, 0);
  plat_PostMessage(WM_MOUSEMOVE, 2, 0);
  plat_PostMessage(WM_CHAR, 3, 0);
  plat_PostMessage(WM_LBUTTONDOWN, 4, 0);
  plat_PostMessage(WM_MBUTTONDBLCLK, 5, 0);
  plat_PostMessage(WM_MOUSEWHEEL, 6, 0);  // just past the range
  PlatMsg m;
  std::vector<uintptr_t> got;
  while (plat_PeekMessageRange(&m, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, true)) got.push_back(m.wParam);
  EXPECT_EQ(got, (std::vector<uintptr_t>{2, 4, 5}));
  std::vector<uintptr_t> rest;
  for (const PlatMsg& r : Drain()) rest.push_back(r.wParam);
  EXPECT_EQ(rest, (std::vector<uintptr_t>{1, 3, 6}));
}

TEST_F(QueueTest, MessagesCarryTheTickWhenQueued) {
  plat_HeadlessAdvance(250);
  plat_PostMessage(WM_USER, 0, 0);
  PlatMsg m;
  ASSERT_TRUE(plat_PeekMessage(&m, true));
  EXPECT_EQ(m.time, 250u);
}

TEST_F(QueueTest, GetMessageReturnsFalseForQuitWithTheExitCode) {
  plat_PostMessage(WM_PAINT, 0, 0);
  plat_PostQuitMessage(3);
  PlatMsg m;
  EXPECT_TRUE(plat_GetMessage(&m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_PAINT));
  // The message is filled in even though the call returns false, which is how a message loop gets
  // at the exit code after it ends.
  EXPECT_FALSE(plat_GetMessage(&m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(QueueTest, PostsFromOtherThreadsAllArriveAndWakeGetMessage) {
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) plat_PostMessage(WM_USER, static_cast<uintptr_t>(t), i);
    });
  std::vector<int> next(kThreads, 0);
  // The posting threads may still be running, so plat_GetMessage has to wait whenever the queue
  // runs dry. The loop asks for exactly 4 * 250 = 1000 messages; one more call would wait for a
  // message that nobody posts.
  for (int n = 0; n < kThreads * kEach; ++n) {
    PlatMsg m;
    ASSERT_TRUE(plat_GetMessage(&m));
    ASSERT_EQ(m.message, static_cast<uint32_t>(WM_USER));
    // Each thread's messages keep their order.
    EXPECT_EQ(m.lParam, next[m.wParam]++);
  }
  // With the threads joined, no late post can slip in after the check for an empty queue.
  for (auto& th : threads) th.join();
  EXPECT_TRUE(Drain().empty());
}

TEST_F(QueueTest, GetMessageWaitsForALaterScriptLine) {
  ASSERT_TRUE(plat_HeadlessLoadScript("400 close\n"));
  PlatMsg m;
  // Nothing here advances the clock, so the call itself has to carry the time forward to 400 for
  // the close to arrive.
  ASSERT_TRUE(plat_GetMessage(&m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_CLOSE));
  EXPECT_GE(plat_GetTickCount(), 400u);
}

TEST_F(QueueTest, TermAndIntSignalsQueueOneCloseEach) {
  // In a single thread raise returns only after the handler has run, so both signals are recorded
  // by the time Drain looks. With the default action either one would end the test process.
  raise(SIGTERM);
  raise(SIGINT);
  std::vector<PlatMsg> msgs = Drain();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, static_cast<uint32_t>(WM_CLOSE));
  EXPECT_EQ(msgs[1].message, static_cast<uint32_t>(WM_CLOSE));
  EXPECT_TRUE(Drain().empty());
}

TEST(CloseSignals, ASignalBeforeTheBackEndStartsIsACloseOnceItDoes) {
  // As the process entry does: the handlers first, the back end later.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    plat_Shutdown();  // no back end, no handlers
    plat_InstallCloseSignals();
    raise(SIGTERM);  // survived: counted
    raise(SIGINT);
    setenv("BR2_PLATFORM", "headless", 1);
    if (plat_Init() != PLAT_HEADLESS) _exit(10);
    PlatMsg m;
    int closes = 0;
    while (plat_PeekMessage(&m, true)) closes += m.message == WM_CLOSE;
    // The exit code tells the outcomes apart: 0 for two closes, 11 for any other number and 10 for
    // a back end that did not come up headless. Leaving by _exit keeps the child from running the
    // exit handlers it inherited from the test program.
    _exit(closes == 2 ? 0 : 11);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit, so this must hold before it is read.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(QueueTest, CreatingTheWindowAnnouncesFocus) {
  ASSERT_TRUE(plat_CreateWindow("Brisalt", 10, 20, 640, 480));
  std::vector<PlatMsg> msgs = Drain();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, static_cast<uint32_t>(WM_ACTIVATEAPP));
  EXPECT_EQ(msgs[0].wParam, 1u);
  EXPECT_EQ(msgs[1].message, static_cast<uint32_t>(WM_SETFOCUS));
  EXPECT_STREQ(plat_GetWindowTitle(), "Brisalt");
  int w = 0, h = 0;
  plat_GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_FALSE(plat_CreateWindow("again", 0, 0, 640, 480));  // one window only
  plat_DestroyWindow();
  EXPECT_FALSE(plat_WindowExists());
  EXPECT_TRUE(Drain().empty());  // destroying queues nothing
}
