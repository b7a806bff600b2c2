// The drawing threads: every task runs once, under a worker index in range,
// whatever the thread count; one thread runs the tasks in order on the
// caller; a run started inside a run stays on its thread; a hold keeps the
// idle threads awake and they sleep again after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "render/workers.h"

namespace {

// Checks the worker pool by counting: a task bumps an atomic slot of its own, and the caller reads
// the slots once the run call has returned, so a run that returned early would show up as a
// missing count. The thread count is state shared by the whole pool, so each test sets the count
// it needs and TearDown puts the default back with 0. The caller is one of the counted threads,
// which is why a count of 4 shows at most 3 awake. Threads doze off and wake in their own time, so
// those tests poll the awake count.
struct Workers : ::testing::Test {
  void TearDown() override { workers_SetCount(0); }
};

TEST_F(Workers, EveryTaskRunsOnceForAnyThreadCount) {
  for (int threads : {1, 2, 3, 8, 13}) {
    workers_SetCount(threads);
    ASSERT_EQ(workers_Count(), threads);
    for (int tasks : {0, 1, 2, 7, 64, 1000}) {
      // Sized once at construction, because atomics can be neither copied nor moved when a vector
      // grows.
      std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
      std::atomic<int> badWorker{0};
      workers_For(tasks, [&](int task, int worker) {
        runs[size_t(task)].fetch_add(1);
        // The range holds even with fewer tasks than threads. Bad indices are counted here and
        // judged on the caller after the run.
        if (worker < 0 || worker >= threads) badWorker.fetch_add(1);
      });
      for (int k = 0; k < tasks; k++) EXPECT_EQ(runs[size_t(k)].load(), 1) << threads << " threads, task " << k;
      EXPECT_EQ(badWorker.load(), 0);
    }
  }
}

TEST_F(Workers, OneThreadRunsTheTasksInOrderOnTheCaller) {
  workers_SetCount(1);
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  workers_For(5, [&](int task, int worker) {
    // The plain vector and bool need no lock only because a single thread runs the tasks. Task 3
    // on worker 0 records 30; on worker 1 it would record 31.
    order.push_back(task * 10 + worker);
    elsewhere |= std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_FALSE(elsewhere);
}

TEST_F(Workers, ARunInsideARunStaysOnItsThread) {
  workers_SetCount(4);
  std::atomic<int> moved{0}, inner{0};
  workers_For(8, [&](int, int worker) {
    const std::thread::id self = std::this_thread::get_id();
    workers_For(3, [&](int, int innerWorker) {
      inner.fetch_add(1);
      if (std::this_thread::get_id() != self || innerWorker != worker) moved.fetch_add(1);
    });
  });
  // 8 outer tasks times 3 inner ones.
  EXPECT_EQ(inner.load(), 24);
  EXPECT_EQ(moved.load(), 0);
}

TEST_F(Workers, PiecesCoverTheRangeOnceInContiguousRuns) {
  for (int threads : {1, 3, 8}) {
    workers_SetCount(threads);
    for (const int n : {0, 1, 5, 31, 32, 33, 480, 767}) {
      for (const int minPiece : {1, 16, 32}) {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(n));
        workers_Pieces(n, minPiece, [&](int begin, int end) {
          // An empty piece fails here, so a range of 0 must make no call at all.
          EXPECT_LT(begin, end);
          for (int i = begin; i < end; i++) hits[size_t(i)].fetch_add(1);
        });
        for (int i = 0; i < n; i++) EXPECT_EQ(hits[size_t(i)].load(), 1) << n << " " << minPiece << " at " << i;
      }
    }
  }
}

// Waits (at most about ten seconds) until the pool has want threads awake.
bool AwakeComesTo(int want) {
  for (int i = 0; i < 10000; i++) {
    if (workers_Awake() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, since the count may have changed during the final sleep.
  return workers_Awake() == want;
}

void RunEveryTaskOnce(int tasks) {
  std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
  workers_For(tasks, [&](int task, int) { runs[size_t(task)].fetch_add(1); });
  // A failed ASSERT leaves only this helper; the calling test carries on.
  for (int k = 0; k < tasks; k++) ASSERT_EQ(runs[size_t(k)].load(), 1) << "task " << k;
}

TEST_F(Workers, AHoldKeepsIdleThreadsAwakeAndTheyFallAsleepAfterIt) {
  workers_SetCount(4);
  RunEveryTaskOnce(16);
  ASSERT_TRUE(AwakeComesTo(0)) << "idle threads outside a hold sleep";
  {
    const WorkersHold outer;
    RunEveryTaskOnce(16);  // wakes the threads; they stay up between runs
    ASSERT_TRUE(AwakeComesTo(3));
    // Gives idle threads time to doze off wrongly; a check made at once could miss that.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(workers_Awake(), 3);
    {
      const WorkersHold inner;
      // Task counts cycle through 0 to 8, so some runs are empty and some have fewer tasks than
      // threads.
      for (int k = 0; k < 50; k++) RunEveryTaskOnce(k % 9);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(workers_Awake(), 3) << "the outer hold is still on";
    std::thread other([] {  // a hold from another thread counts too
      workers_Hold();
      RunEveryTaskOnce(7);
      workers_Release();
    });
    other.join();
    RunEveryTaskOnce(5);
  }
  EXPECT_TRUE(AwakeComesTo(0)) << "after the last release the threads sleep again";
  RunEveryTaskOnce(33);
}

TEST_F(Workers, TheFirstHoldWakesSleepingThreadsBeforeAnyRun) {
  workers_SetCount(4);
  RunEveryTaskOnce(16);
  ASSERT_TRUE(AwakeComesTo(0));
  const WorkersHold hold;
  EXPECT_TRUE(AwakeComesTo(3)) << "spinning by the time the first pass comes";
}

TEST_F(Workers, RowsSpreadOnlyUnderAHoldAndCoverEveryRowOnce) {
  workers_SetCount(4);
  struct Seen {
    std::vector<std::atomic<int>> hits;
    std::atomic<int> calls{0};
    explicit Seen(int n) : hits(static_cast<size_t>(n)) {}
  };
  // Without captures the lambda converts to a plain function pointer, so its state travels through
  // ctx.
  auto fn = [](void* ctx, int begin, int end) {
    auto* seen = static_cast<Seen*>(ctx);
    seen->calls.fetch_add(1);
    for (int r = begin; r < end; r++) seen->hits[size_t(r)].fetch_add(1);
  };
  for (const bool held : {false, true}) {
    if (held) workers_Hold();
    for (const int rows : {1, 17, 480, 768}) {
      Seen seen(rows);
      workers_Rows(rows, fn, &seen);
      for (int r = 0; r < rows; r++) ASSERT_EQ(seen.hits[size_t(r)].load(), 1) << rows << " at " << r;
      if (!held) {
        EXPECT_EQ(seen.calls.load(), 1) << "no hold: the caller copies alone";
      } else if (rows >= 480) {
        // Only the large row counts must be split; for 1 and 17 rows under a hold either outcome
        // passes.
        EXPECT_GT(seen.calls.load(), 1);
      }
    }
    if (held) workers_Release();
  }
}

TEST_F(Workers, TheCountChangesUnderAHold) {
  const WorkersHold hold;
  // Grows, shrinks to the caller alone, then grows again, all within one hold.
  for (int threads : {3, 8, 1, 2}) {
    workers_SetCount(threads);
    RunEveryTaskOnce(40);
    EXPECT_EQ(workers_Count(), threads);
  }
}

TEST_F(Workers, CountIsClampedAndZeroGivesTheDefault) {
  workers_SetCount(1000);
  EXPECT_EQ(workers_Count(), 64);
  workers_SetCount(0);
  EXPECT_EQ(workers_Count(), workers_DefaultCount());
  EXPECT_GE(workers_DefaultCount(), 1);
}

}  // namespace
