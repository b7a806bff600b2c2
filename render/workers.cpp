// The drawing thread pool. A run publishes its job under a new generation
// number; the threads that wake for it take tasks from a shared counter until
// none are left. Waiting spins briefly (a pass is often well under a
// millisecond) and then sleeps on the atomic, so idle threads cost nothing;
// while a hold is on, idle threads keep looking for the next pass, yielding
// the processor between looks.
#include "render/workers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__unix__)
#include <csignal>

#include <pthread.h>
#endif

namespace {

constexpr int kMaxThreads = 64;
constexpr int kSpins = 256;  // some microseconds

inline void relax() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// The worker index of the thread inside a run, -1 outside one.
thread_local int t_worker = -1;

// Holds on: outside the pool, so asking about them never starts its threads.
std::atomic<int> g_holds{0};

class Pool {
 public:
  ~Pool() { resize(1); }

  int count() const { return count_; }

  // True for the first hold (none was on).
  bool hold() { return g_holds.fetch_add(1, std::memory_order_relaxed) == 0; }
  void release() { g_holds.fetch_sub(1, std::memory_order_relaxed); }
  int awake() const { return count_ - 1 - sleepers_.load(std::memory_order_relaxed); }

  // Joins the threads there are and starts n - 1 new ones.
  void resize(int n) {
    n = std::clamp(n, 1, kMaxThreads);
    if (!threads_.empty()) {
      quit_.store(true, std::memory_order_relaxed);
      generation_.fetch_add(1, std::memory_order_seq_cst);
      generation_.notify_all();
      for (std::thread& t : threads_) t.join();
      threads_.clear();
      quit_.store(false, std::memory_order_relaxed);
    }
    count_ = n;
    const uint32_t gen = generation_.load(std::memory_order_relaxed);
#if defined(__unix__)
    // New threads start with every signal blocked (they inherit the mask),
    // so none lands on a thread before it could block it itself.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
#endif
    for (int w = 1; w < n; w++) threads_.emplace_back([this, w, gen] { loop(w, gen); });
#if defined(__unix__)
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
  }

  // A run is over when its tasks are: a thread that wakes late (the machine
  // is busy) finds the run closed and leaves the job alone, so nobody waits
  // for threads that took no task.
  void run(int tasks, void (*fn)(void*, int, int), void* ctx) {
    fn_ = fn;
    ctx_ = ctx;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint32_t gen = generation_.fetch_add(1, std::memory_order_seq_cst) + 1;
    generation_.notify_all();
    t_worker = 0;
    work(0);
    t_worker = -1;
    waitFor(done_, tasks);
    closed_.store(gen, std::memory_order_seq_cst);
    waitFor(active_, 0);
  }

 private:
  // Until v holds want: spins a little, then sleeps on it; under a hold it
  // keeps looking, giving the processor up between looks, so a busy machine
  // runs the threads that have work.
  void waitFor(std::atomic<int>& v, int want) const {
    for (int spin = 0;; spin++) {
      const int now = v.load(std::memory_order_acquire);
      if (now == want) return;
      if (spin < kSpins) relax();
      else if (g_holds.load(std::memory_order_relaxed) > 0) std::this_thread::yield();
      else v.wait(now, std::memory_order_acquire);
    }
  }

  void work(int worker) {
    for (;;) {
      const int task = next_.fetch_add(1, std::memory_order_relaxed);
      if (task >= tasks_) return;
      fn_(ctx_, task, worker);
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks_) done_.notify_one();
    }
  }

  void loop(int worker, uint32_t seen) {
#if defined(__unix__)
    // Signals (the close on SIGINT and SIGTERM) stay with the game's threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
    t_worker = worker;
    for (;;) {
      uint32_t now = seen;
      for (int spin = 0; now == seen; spin++) {
        if (spin < kSpins) relax();
        else if (g_holds.load(std::memory_order_relaxed) > 0) std::this_thread::yield();
        else {
          sleepers_.fetch_add(1, std::memory_order_relaxed);
          generation_.wait(seen, std::memory_order_acquire);
          sleepers_.fetch_sub(1, std::memory_order_relaxed);
        }
        now = generation_.load(std::memory_order_acquire);
      }
      seen = now;
      if (quit_.load(std::memory_order_relaxed)) return;
      // Joins the run unless it is over or another has begun since.
      active_.fetch_add(1, std::memory_order_seq_cst);
      if (generation_.load(std::memory_order_seq_cst) == seen && closed_.load(std::memory_order_seq_cst) != seen)
        work(worker);
      if (active_.fetch_sub(1, std::memory_order_acq_rel) == 1) active_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  int count_ = 1;
  void (*fn_)(void*, int, int) = nullptr;
  void* ctx_ = nullptr;
  int tasks_ = 0;
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> closed_{0};
  std::atomic<int> next_{0};
  std::atomic<int> done_{0};
  std::atomic<int> active_{0};
  std::atomic<bool> quit_{false};
  std::atomic<int> sleepers_{0};
};

Pool& pool() {
  static Pool p;
  static const bool started = (p.resize(workers_DefaultCount()), true);
  (void)started;
  return p;
}

}  // namespace

int workers_DefaultCount() {
  if (const char* env = std::getenv("BR2_RENDER_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1 && n <= kMaxThreads) return int(n);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw <= 1 ? 1 : int(std::min(hw, 8u));
}

int workers_Count() { return pool().count(); }

void workers_SetCount(int n) {
  Pool& p = pool();
  const int want = n <= 0 ? workers_DefaultCount() : std::min(n, kMaxThreads);
  if (want != p.count()) p.resize(want);
}

void workers_Hold() {
  Pool& p = pool();
  // The first hold wakes the sleeping threads with an empty run, so they are
  // spinning by the time the first pass comes rather than waking for it.
  if (p.hold() && p.awake() < p.count() - 1) workers_Run(p.count(), [](void*, int, int) {}, nullptr);
}

void workers_Release() { pool().release(); }

int workers_Awake() { return pool().awake(); }

bool workers_Held() { return g_holds.load(std::memory_order_relaxed) > 0; }

void workers_Run(int tasks, void (*fn)(void* ctx, int task, int worker), void* ctx) {
  if (tasks <= 0) return;
  Pool& p = pool();
  // A second thread starting a run while one is going draws alone.
  static std::atomic<bool> busy{false};
  if (tasks == 1 || p.count() == 1 || t_worker >= 0 || busy.exchange(true, std::memory_order_acquire)) {
    const int worker = std::max(t_worker, 0);
    for (int k = 0; k < tasks; k++) fn(ctx, k, worker);
    return;
  }
  p.run(tasks, fn, ctx);
  busy.store(false, std::memory_order_release);
}

void workers_Rows(int rows, void (*fn)(void* ctx, int begin, int end), void* ctx) {
  if (!workers_Held()) fn(ctx, 0, rows);
  else workers_Pieces(rows, 16, [&](int begin, int end) { fn(ctx, begin, end); });
}
