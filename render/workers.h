// Drawing threads: a small pool, made once and joined at exit, that splits a
// pass into tasks (column ranges, row ranges) and runs them on the pool and
// the calling thread together. Every task writes its own pixels and its own
// results, so a frame is the same bytes for any thread count.
#pragma once

#include <type_traits>

// Threads taking part in a run, the caller included (1: the caller alone,
// nothing spawned).
int workers_Count();
// Sets the count (1..64; 0 or less: the default). Waits for no run: call it
// between frames.
void workers_SetCount(int n);
// The default: BR2_RENDER_THREADS when set (1..64), otherwise the machine's
// hardware threads, at most 8 (1 on a single core).
int workers_DefaultCount();

// Runs fn(ctx, task, worker) once for each task in [0, tasks) and returns
// when all have finished. worker (0 .. workers_Count() - 1) tells the
// threads apart, for per-thread scratch or counters; 0 is the caller. With
// one thread or one task, when called from inside a run, or while another
// thread's run is going, the tasks run in order on the calling thread (inside
// a run, under that thread's index).
void workers_Run(int tasks, void (*fn)(void* ctx, int task, int worker), void* ctx);

// Keeps the pool's idle threads awake: between workers_Hold() and the
// matching workers_Release() they keep looking for work (yielding the
// processor between looks) rather than sleep, so the short passes of one
// frame start on every thread at once. Holds
// nest and may come from any thread. Outside a hold idle threads sleep
// after a brief spin, so nothing burns between frames.
void workers_Hold();
void workers_Release();

// The pool's threads (the caller not counted) not asleep just now: spinning
// for work or running it. For tests and diagnostics.
int workers_Awake();
// True while a hold is on.
bool workers_Held();

// Holds the threads awake for a scope.
struct WorkersHold {
  WorkersHold() { workers_Hold(); }
  ~WorkersHold() { workers_Release(); }
  WorkersHold(const WorkersHold&) = delete;
  WorkersHold& operator=(const WorkersHold&) = delete;
};

template <class F>
void workers_For(int tasks, F&& f) {
  using Fn = std::remove_reference_t<F>;
  workers_Run(
      tasks, [](void* ctx, int task, int worker) { (*static_cast<Fn*>(ctx))(task, worker); },
      const_cast<void*>(static_cast<const void*>(&f)));
}

// Splits [0, n) into tasks of contiguous pieces: task k of count covers
// [begin, end).
inline void workers_Piece(int n, int count, int k, int* begin, int* end) {
  *begin = int((long long)n * k / count);
  *end = int((long long)n * (k + 1) / count);
}

// Runs f(begin, end) over contiguous pieces of [0, n), about minPiece long at
// the least, two pieces per thread so that a slow thread holds up little of
// the pass.
template <class F>
void workers_Pieces(int n, int minPiece, F&& f) {
  if (n <= 0) return;
  const int most = minPiece > 0 ? (n + minPiece - 1) / minPiece : n;
  int tasks = workers_Count() * 2;
  if (tasks > most) tasks = most;
  if (tasks < 1) tasks = 1;
  workers_For(tasks, [&](int task, int) {
    int begin, end;
    workers_Piece(n, tasks, task, &begin, &end);
    if (begin < end) f(begin, end);
  });
}

// Runs fn(ctx, begin, end) over pieces of [0, rows) of at least 16 rows on
// the drawing threads while a hold is on (a frame being drawn), else on the
// caller alone, as waking sleeping threads would cost more than it saves:
// the frame copy's row runner (platform/blit.h).
void workers_Rows(int rows, void (*fn)(void* ctx, int begin, int end), void* ctx);
