/*
 * Steps the platform clock by hand and checks the tick count and the timers against it. Due
 * callbacks have run by the time a sleep or an advance returns, so results are compared right
 * after the call. Record logs name@tick, which lets one list comparison check order, count and
 * firing time together.
 */
#include <string>
#include <vector>

#include "platform/plat.h"
#include "tests/platform/helpers.h"

namespace {

struct Log {
  std::vector<std::string> events;
};
struct Tagged {
  Log* log;
  const char* name;
};
void Record(void* user) {
  auto* t = static_cast<Tagged*>(user);
  t->log->events.push_back(std::string(t->name) + "@" + std::to_string(plat_GetTickCount()));
}

// Global because the id exists only once plat_TimerStart has returned, too late to pass it through
// the callback's user pointer.
int g_selfStopId = 0;
int g_selfStopCalls = 0;
void StopMyself(void*) {
  ++g_selfStopCalls;
  plat_TimerStop(g_selfStopId);
}

}  // namespace

using ClockTest = HeadlessTest;

TEST_F(ClockTest, StartsAtZeroAndSleepAlwaysMovesOn) {
  EXPECT_EQ(plat_GetTickCount(), 0u);
  plat_Sleep(0);
  EXPECT_EQ(plat_GetTickCount(), 1u);
  plat_Sleep(15);
  EXPECT_EQ(plat_GetTickCount(), 16u);
  plat_Yield();
  EXPECT_EQ(plat_GetTickCount(), 16u);
  // A polling loop on Sleep(0) ends.
  const uint32_t until = plat_GetTickCount() + 50;
  int spins = 0;
  while (plat_GetTickCount() < until) {
    plat_Sleep(0);
    ASSERT_LT(++spins, 1000);
  }
}

TEST_F(ClockTest, TimersFireInTimeOrderOncePerPeriod) {
  Log log;
  Tagged a{&log, "a"}, b{&log, "b"};
  const int ta = plat_TimerStart(50, Record, &a);
  const int tb = plat_TimerStart(30, Record, &b);
  ASSERT_GT(ta, 0);
  ASSERT_GT(tb, 0);
  EXPECT_NE(ta, tb);
  plat_HeadlessAdvance(100);
  // The end of the advance is included, so a@100 fires. Each callback sees its own due time, not
  // the final 100.
  EXPECT_EQ(log.events, (std::vector<std::string>{"b@30", "a@50", "b@60", "b@90", "a@100"}));
  log.events.clear();
  plat_TimerStop(ta);
  plat_HeadlessAdvance(60);
  EXPECT_EQ(log.events, (std::vector<std::string>{"b@120", "b@150"}));
  plat_TimerStop(tb);
  plat_TimerStop(tb);  // twice is harmless
  log.events.clear();
  plat_HeadlessAdvance(500);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(ClockTest, SleepRunsTheTimersItPasses) {
  Log log;
  Tagged a{&log, "t"};
  const int id = plat_TimerStart(10, Record, &a);
  plat_Sleep(35);
  EXPECT_EQ(log.events, (std::vector<std::string>{"t@10", "t@20", "t@30"}));
  plat_TimerStop(id);
}

TEST_F(ClockTest, ATimerMayStopItselfFromItsCallback) {
  g_selfStopCalls = 0;
  g_selfStopId = plat_TimerStart(5, StopMyself, nullptr);
  plat_HeadlessAdvance(100);
  EXPECT_EQ(g_selfStopCalls, 1);
}

TEST_F(ClockTest, BadTimerRequestsFail) {
  EXPECT_EQ(plat_TimerStart(0, Record, nullptr), 0);
  EXPECT_EQ(plat_TimerStart(10, nullptr, nullptr), 0);
}

TEST_F(ClockTest, TickCountWrapsAt32Bits) {
  plat_HeadlessSetTime(0xFFFFFFF0u);
  EXPECT_EQ(plat_GetTickCount(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which leaves 0x10 in 32 bits.
  plat_HeadlessAdvance(0x20);
  EXPECT_EQ(plat_GetTickCount(), 0x10u);
}

TEST_F(ClockTest, SetTimeJumpsWithoutFiring) {
  Log log;
  Tagged a{&log, "t"};
  const int id = plat_TimerStart(100, Record, &a);
  plat_HeadlessSetTime(100000);
  EXPECT_TRUE(log.events.empty());
  // The jump restarts the wait: the next firing is 100000 + 100, with no catching up on the
  // periods skipped.
  plat_HeadlessAdvance(100);
  EXPECT_EQ(log.events, (std::vector<std::string>{"t@100100"}));
  plat_TimerStop(id);
}
