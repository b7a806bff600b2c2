// Back-end choice, the message queue, the close signals, the real clock and
// timer threads, the cursor counter and the message-box fallback. The calls
// that differ per back end are forwarded from here.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/internal.h"
#include "platform/plat.h"

namespace platint {

// Fills the set that SignalBlock masks: the two close signals and the four fault signals. On Linux
// a real fault in a thread that blocks its signal ends the process by the default action instead
// of entering a handler.
void BlockedSignals(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  sigaddset(set, SIGSEGV);
  sigaddset(set, SIGBUS);
  sigaddset(set, SIGFPE);
  sigaddset(set, SIGILL);
}

// Keeps the caller's previous mask in old_, and the destructor restores exactly that, so nested
// blocks work. A thread created while the object lives inherits the blocked set, which leaves
// SIGINT and SIGTERM to the other threads.
SignalBlock::SignalBlock() {
  sigset_t set;
  BlockedSignals(&set);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace platint

using namespace platint;

namespace {

PlatBackend g_backend = PLAT_NONE;

// ---- message queue
std::mutex g_qMutex;
// Notified after each push in plat_PostMessage. The signal handler does not notify it, so a waiter
// must also pump from time to time.
std::condition_variable g_qCond;
std::deque<PlatMsg> g_queue;

// ---- close signals: the handler only counts; the pump turns each count
// into one WM_CLOSE.
std::atomic<unsigned> g_closeSignals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "signal counter must be lock-free");
unsigned g_closeSeen = 0;
bool g_sigInstalled = false;
struct sigaction g_oldInt, g_oldTerm;

// Runs in signal context, where locking g_qMutex or allocating a queue entry could deadlock. One
// lock-free increment is all it does; Pump does the rest later.
extern "C" void plat_OnCloseSignal(int) { g_closeSignals.fetch_add(1, std::memory_order_relaxed); }

void InstallCloseSignals() {
  // A second installation would save our own handler into g_oldInt and g_oldTerm, and
  // RemoveCloseSignals could no longer restore what was there before.
  if (g_sigInstalled) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = plat_OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Signals counted before (under an earlier installation) are not replayed.
  g_closeSeen = g_closeSignals.load();
  sigaction(SIGINT, &sa, &g_oldInt);
  sigaction(SIGTERM, &sa, &g_oldTerm);
  g_sigInstalled = true;
}

void RemoveCloseSignals() {
  if (!g_sigInstalled) return;
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  g_sigInstalled = false;
}

// ---- real clock
std::atomic<int64_t> g_realBaseMs{0};

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- real timers
struct RealTimer {
  int id = 0;
  uint32_t period = 1;
  PlatTimerFn fn = nullptr;
  void* user = nullptr;
  // Guards stop and detached. The timer thread holds it except while it waits on cv or runs the
  // callback.
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  bool detached = false;  // stopped from its own callback: the thread frees it
  std::thread th;
};
std::mutex g_rtMutex;
std::map<int, std::unique_ptr<RealTimer>> g_realTimers;
std::atomic<int> g_nextTimerId{1};

// Each deadline is counted from the previous deadline, not from the end of the callback, so
// callback time adds no drift: with a period of 20 ms and a callback of 5 ms, calls still come at
// about 20, 40 and 60 ms.
void RealTimerBody(RealTimer* t) {
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(t->period);
  auto next = clock::now();
  std::unique_lock<std::mutex> lk(t->m);
  for (;;) {
    next += period;
    // After a long stall (a debugger, a suspended process) start afresh
    // rather than firing a burst of missed periods.
    const auto now = clock::now();
    // Lateness of up to one second is still made up: 300 ms behind with a 10 ms period gives about
    // 30 calls in quick succession.
    if (now - next > std::chrono::seconds(1)) next = now + period;
    if (t->cv.wait_until(lk, next, [t] { return t->stop; })) break;
    // The callback runs without t->m because it may stop its own timer, and RealTimerStop locks
    // the same mutex.
    lk.unlock();
    t->fn(t->user);
    lk.lock();
    if (t->stop) break;
  }
  // When this is false, the stopping thread owns the record and frees it after its join, so this
  // thread must not.
  const bool freeSelf = t->detached;
  lk.unlock();
  if (freeSelf) delete t;
}

// ---- message boxes recorded (headless, and boxes that could not be shown)
std::mutex g_boxMutex;
std::deque<std::string> g_boxes;
constexpr size_t kMaxBoxes = 4096;

// ---- cursor counter
std::atomic<int> g_cursorCount{0};

// Before plat_Init and after plat_Shutdown the back end is PLAT_NONE, for which this is false, so
// forwarded calls then go to the headless functions.
bool IsSdl() {
#if BR2_HAVE_SDL
  return g_backend == PLAT_SDL;
#else
  return false;
#endif
}

// Moves pending input into the queue on the caller's thread. The close counts are compared with !=
// so that a wrap of the unsigned counter does no harm; three signals since the last pump give
// three WM_CLOSE messages.
void Pump() {
  const unsigned n = g_closeSignals.load(std::memory_order_relaxed);
  while (g_closeSeen != n) {
    ++g_closeSeen;
    plat_PostMessage(WM_CLOSE, 0, 0);
  }
#if BR2_HAVE_SDL
  if (g_backend == PLAT_SDL) {
    SdlPump();
    return;
  }
#endif
  if (g_backend == PLAT_HEADLESS) HlPump();
}

}  // namespace

namespace platint {

void QueueClear() {
  std::lock_guard<std::mutex> lk(g_qMutex);
  g_queue.clear();
}

// Returns at once when a message is already queued, else after a post or after ms milliseconds. It
// removes nothing and does not tell which happened, so the caller has to look at the queue again.
void QueueWait(uint32_t ms) {
  std::unique_lock<std::mutex> lk(g_qMutex);
  g_qCond.wait_for(lk, std::chrono::milliseconds(ms), [] { return !g_queue.empty(); });
}

// The base can be reset by another thread between the two reads. A negative difference is then
// reported as 0 rather than as a huge unsigned time.
uint64_t RealNowMs() {
  const int64_t d = SteadyMs() - g_realBaseMs.load(std::memory_order_relaxed);
  return d < 0 ? 0 : static_cast<uint64_t>(d);
}

void RealClockReset() { g_realBaseMs.store(SteadyMs(), std::memory_order_relaxed); }

int NextTimerId() { return g_nextTimerId.fetch_add(1); }

// Returns the id, or 0 when no thread could be started; plat_TimerStop ignores 0, so a caller may
// pass a failed result on to it. The record is in g_realTimers before the thread starts, and the
// map owns it from then on.
int RealTimerStart(uint32_t periodMs, PlatTimerFn fn, void* user) {
  auto t = std::make_unique<RealTimer>();
  t->id = NextTimerId();
  t->period = periodMs;
  t->fn = fn;
  t->user = user;
  RealTimer* raw = t.get();
  {
    std::lock_guard<std::mutex> lk(g_rtMutex);
    g_realTimers[raw->id] = std::move(t);
  }
  try {
    raw->th = SpawnThread([raw] { RealTimerBody(raw); });
  } catch (...) {
    std::lock_guard<std::mutex> lk(g_rtMutex);
    g_realTimers.erase(raw->id);
    return 0;
  }
  return raw->id;
}

// The record leaves the map first, so of two callers with the same id one stops the timer and the
// other gets false. g_rtMutex is released before the join; otherwise a callback that starts or
// stops another timer would wait for it forever. When another thread calls this, a true result
// means the callback has finished and will not run again.
bool RealTimerStop(int id) {
  std::unique_ptr<RealTimer> t;
  {
    std::lock_guard<std::mutex> lk(g_rtMutex);
    auto it = g_realTimers.find(id);
    if (it == g_realTimers.end()) return false;
    t = std::move(it->second);
    g_realTimers.erase(it);
  }
  const bool self = t->th.get_id() == std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lk(t->m);
    t->stop = true;
    t->detached = self;
  }
  t->cv.notify_all();
  if (self) {
    // Stopped from its own callback: the thread ends (and frees the record)
    // when the callback returns; it must not join itself.
    t->th.detach();
    (void)t.release();
  } else if (t->th.joinable()) {
    t->th.join();
  }
  return true;
}

// The ids are copied first because RealTimerStop takes g_rtMutex itself and erases from the map,
// which would deadlock under the lock and break the iteration.
void RealTimerStopAll() {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lk(g_rtMutex);
    for (auto& kv : g_realTimers) ids.push_back(kv.first);
  }
  for (int id : ids) RealTimerStop(id);
}

int BoxDefaultButton(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    default:
      return IDOK;
  }
}

// Stands in for a box by logging it and answering with the default button. Caption "A" with text
// "x\r\ny" becomes "A: x y": the carriage return is dropped and the line feed turns into a space.
// Null strings count as empty.
int BoxFallback(const char* caption, const char* text, uint32_t style) {
  std::string line = caption ? caption : "";
  line += ": ";
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\r') continue;
    line += (*p == '\n') ? ' ' : *p;  // one line per box
  }
  {
    std::lock_guard<std::mutex> lk(g_boxMutex);
    // Past kMaxBoxes a box still goes to stderr but is no longer recorded. The copy is taken
    // before the newline is added, so recorded lines have none.
    if (g_boxes.size() < kMaxBoxes) g_boxes.push_back(line);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return BoxDefaultButton(style);
}

void BoxesClear() {
  std::lock_guard<std::mutex> lk(g_boxMutex);
  g_boxes.clear();
}

int CursorCounter() { return g_cursorCount.load(); }
void CursorReset() { g_cursorCount.store(0); }

// The order matters to a reader of the queue: on a loss, the end of the mouse capture is seen
// before the deactivation, and WM_KILLFOCUS comes last.
void PostFocus(bool gained, bool captured) {
  if (gained) {
    plat_PostMessage(WM_ACTIVATEAPP, 1, 0);
    plat_PostMessage(WM_SETFOCUS, 0, 0);
  } else {
    if (captured) plat_PostMessage(WM_CAPTURECHANGED, 0, 0);
    plat_PostMessage(WM_ACTIVATEAPP, 0, 0);
    plat_PostMessage(WM_KILLFOCUS, 0, 0);
  }
}

}  // namespace platint

// ---------------------------------------------------------------- start, end

void plat_InstallCloseSignals() { InstallCloseSignals(); }

// Does not return PLAT_NONE: when SDL is left out or fails to start, the headless back end is
// used. A repeated call returns the running back end without resetting the clock or reading the
// environment again.
PlatBackend plat_Init() {
  if (g_backend != PLAT_NONE) return g_backend;
  RealClockReset();
  InstallCloseSignals();
  const char* want = std::getenv("BR2_PLATFORM");
  const bool headless = want && std::strcmp(want, "headless") == 0;
  if (want && !headless && std::strcmp(want, "sdl") != 0)
    std::fprintf(stderr, "BR2_PLATFORM=%s is not \"sdl\" or \"headless\"; using sdl\n", want);
#if BR2_HAVE_SDL
  if (!headless) {
    if (SdlInit()) {
      g_backend = PLAT_SDL;
      return g_backend;
    }
    std::fprintf(stderr, "no display available: running headless\n");
  }
#else
  if (!headless && want) std::fprintf(stderr, "built without SDL: running headless\n");
#endif
  HlInit();
  g_backend = PLAT_HEADLESS;
  return g_backend;
}

PlatBackend plat_Backend() { return g_backend; }

void plat_Shutdown() {
  if (g_backend == PLAT_NONE) return;
  // Timers stop first, so that other threads' callbacks are over before the back end goes down.
  // g_backend is reset last because the tests below still need it; after that plat_Init can start
  // afresh.
  RealTimerStopAll();
#if BR2_HAVE_SDL
  if (g_backend == PLAT_SDL) SdlShutdown();
#endif
  if (g_backend == PLAT_HEADLESS) HlShutdown();
  RemoveCloseSignals();
  QueueClear();
  CursorReset();
  g_backend = PLAT_NONE;
}

// ---------------------------------------------------------------- messages

bool plat_PeekMessageRange(PlatMsg* msg, uint32_t first, uint32_t last, bool remove) {
  // Must come before the lock: Pump posts through plat_PostMessage, which takes g_qMutex, and a
  // std::mutex cannot be locked twice by one thread.
  Pump();
  std::lock_guard<std::mutex> lk(g_qMutex);
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    // Messages outside the range keep their place, so a filtered peek can overtake older ones:
    // with 5, 200, 7 queued and the range 100 to 300, 200 is found and 5, 7 stay.
    if (it->message < first || it->message > last) continue;
    if (msg) *msg = *it;
    if (remove) g_queue.erase(it);
    return true;
  }
  return false;
}

bool plat_PeekMessage(PlatMsg* msg, bool remove) {
  return plat_PeekMessageRange(msg, 0, UINT32_MAX, remove);
}

// Blocks until a message arrives. WM_QUIT is copied to msg like the others, but makes the result
// false. Outside headless mode the wait is cut into slices of 5 ms, since a close signal becomes a
// message only when the next peek pumps.
bool plat_GetMessage(PlatMsg* msg) {
  PlatMsg m;
  for (;;) {
    if (plat_PeekMessage(&m, true)) break;
    if (g_backend == PLAT_HEADLESS)
      HlWaitIdle();
    else
      QueueWait(5);
  }
  if (msg) *msg = m;
  return m.message != WM_QUIT;
}

void plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  PlatMsg m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = plat_GetTickCount();
  {
    std::lock_guard<std::mutex> lk(g_qMutex);
    g_queue.push_back(m);
  }
  g_qCond.notify_all();
}

void plat_PostQuitMessage(int exitCode) {
  // Going through intptr_t sign-extends the code, so -1 is still -1 when the reader converts
  // wParam back to int.
  plat_PostMessage(WM_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(exitCode)), 0);
}

// ---------------------------------------------------------------- forwarding

#if BR2_HAVE_SDL
#define PLAT_FORWARD(sdlCall, hlCall) \
  do {                                \
    if (IsSdl()) return sdlCall;      \
    return hlCall;                    \
  } while (0)
#else
// Naming IsSdl without calling it avoids an unused-function warning in a build without SDL.
#define PLAT_FORWARD(sdlCall, hlCall) \
  do {                                \
    (void)IsSdl;                      \
    return hlCall;                    \
  } while (0)
#endif

bool plat_CreateWindow(const char* title, int x, int y, int w, int h) {
  PLAT_FORWARD(SdlCreateWindow(title, x, y, w, h), HlCreateWindow(title, x, y, w, h));
}
void plat_DestroyWindow() { PLAT_FORWARD(SdlDestroyWindow(), HlDestroyWindow()); }
bool plat_WindowExists() { PLAT_FORWARD(SdlWindowExists(), HlWindowExists()); }
void plat_SetWindowTitle(const char* title) {
  PLAT_FORWARD(SdlSetWindowTitle(title), HlSetWindowTitle(title));
}
const char* plat_GetWindowTitle() { PLAT_FORWARD(SdlGetWindowTitle(), HlGetWindowTitle()); }
void plat_GetDesktopSize(int* w, int* h) { PLAT_FORWARD(SdlGetDesktopSize(w, h), HlGetDesktopSize(w, h)); }
void plat_GetWindowRect(PlatRect* r) { PLAT_FORWARD(SdlGetWindowRect(r), HlGetWindowRect(r)); }
void plat_GetClientSize(int* w, int* h) { PLAT_FORWARD(SdlGetClientSize(w, h), HlGetClientSize(w, h)); }
void plat_MoveWindow(const PlatRect& r) { PLAT_FORWARD(SdlMoveWindow(r), HlMoveWindow(r)); }
void plat_MinimizeWindow() { PLAT_FORWARD(SdlMinimizeWindow(), HlMinimizeWindow()); }
void plat_RestoreWindow() { PLAT_FORWARD(SdlRestoreWindow(), HlRestoreWindow()); }

int plat_EnumDisplayModes(PlatMode* modes, int max) {
  if (!modes || max <= 0) return 0;
  PLAT_FORWARD(SdlEnumDisplayModes(modes, max), HlEnumDisplayModes(modes, max));
}
int plat_SetDisplayMode(int w, int h, bool fullscreen) {
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return -1;
  PLAT_FORWARD(SdlSetDisplayMode(w, h, fullscreen), HlSetDisplayMode(w, h, fullscreen));
}
bool plat_IsFullscreen() { PLAT_FORWARD(SdlIsFullscreen(), HlIsFullscreen()); }
void plat_Present(const uint32_t* pixels, int w, int h, int pitch) {
  // With w limited to 16384 here, w * 4 in the next test is at most 65536 and cannot overflow.
  if (!pixels || w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
  if (pitch < w * 4) return;  // rows would overlap: not a frame
  PLAT_FORWARD(SdlPresent(pixels, w, h, pitch), HlPresent(pixels, w, h, pitch));
}

// Calls nest: from 0, two hides give -1 and -2, and it takes two shows to get back to 0, where the
// cursor is visible again. The atomic calls return the old value, hence the + 1 and - 1.
int plat_ShowCursor(bool show) {
  const int n = show ? g_cursorCount.fetch_add(1) + 1 : g_cursorCount.fetch_sub(1) - 1;
#if BR2_HAVE_SDL
  if (IsSdl()) SdlApplyCursor(n >= 0);
#endif
  return n;
}
void plat_SetCursorPos(int x, int y) { PLAT_FORWARD(SdlSetCursorPos(x, y), HlSetCursorPos(x, y)); }
void plat_SetCapture() { PLAT_FORWARD(SdlSetCapture(true), HlSetCapture(true)); }
void plat_ReleaseCapture() { PLAT_FORWARD(SdlSetCapture(false), HlSetCapture(false)); }
void plat_SetRelativeMouse(bool on) { PLAT_FORWARD(SdlSetRelativeMouse(on), HlSetRelativeMouse(on)); }

// ---------------------------------------------------------------- time

uint32_t plat_GetTickCount() {
  if (g_backend == PLAT_HEADLESS && HlClockVirtual()) return HlTickCount();
  // Cut to 32 bits, the count wraps to 0 after about 49.7 days; differences taken in uint32_t stay
  // right across one wrap.
  return static_cast<uint32_t>(RealNowMs());
}

void plat_Sleep(uint32_t ms) {
  if (g_backend == PLAT_HEADLESS) {
    HlSleep(ms);
    return;
  }
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void plat_Yield() {
  if (g_backend == PLAT_HEADLESS) {
    HlYield();
    return;
  }
  std::this_thread::yield();
}

int plat_TimerStart(uint32_t periodMs, PlatTimerFn fn, void* user) {
  if (!fn || periodMs == 0) return 0;
  if (g_backend == PLAT_HEADLESS && HlClockVirtual()) return HlTimerStart(periodMs, fn, user);
  return RealTimerStart(periodMs, fn, user);
}

void plat_TimerStop(int id) {
  if (id <= 0) return;
  // An id does not tell which kind of timer it names, so the headless timers are asked first and
  // the real ones when they do not know it.
  if (HlTimerStop(id)) return;
  RealTimerStop(id);
}

// ---------------------------------------------------------------- message boxes

int plat_MessageBox(const char* caption, const char* text, uint32_t style) {
#if BR2_HAVE_SDL
  if (IsSdl()) return SdlMessageBox(caption, text, style);
#endif
  return BoxFallback(caption, text, style);
}

// ---------------------------------------------------------------- audio

bool plat_AudioOpen(int rate, int frames, PlatAudioFn fn, void* user) {
  if (!fn || rate < 1000 || rate > 384000 || frames <= 0 || frames > 65536) return false;
  PLAT_FORWARD(SdlAudioOpen(rate, frames, fn, user), HlAudioOpen(rate, frames, fn, user));
}
void plat_AudioClose() { PLAT_FORWARD(SdlAudioClose(), HlAudioClose()); }
bool plat_AudioIsOpen() { PLAT_FORWARD(SdlAudioIsOpen(), HlAudioIsOpen()); }
void plat_AudioLock() { PLAT_FORWARD(SdlAudioLock(), HlAudioLock()); }
void plat_AudioUnlock() { PLAT_FORWARD(SdlAudioUnlock(), HlAudioUnlock()); }
void plat_AudioPause(bool paused) { PLAT_FORWARD(SdlAudioPause(paused), HlAudioPause(paused)); }

// ---------------------------------------------------------------- boxes record

int plat_HeadlessBoxCount() {
  std::lock_guard<std::mutex> lk(g_boxMutex);
  return static_cast<int>(g_boxes.size());
}

// The pointer stays valid while more boxes are recorded, because push_back on a deque does not
// move existing elements. BoxesClear ends its life.
const char* plat_HeadlessBox(int index) {
  std::lock_guard<std::mutex> lk(g_boxMutex);
  if (index < 0 || static_cast<size_t>(index) >= g_boxes.size()) return nullptr;
  return g_boxes[static_cast<size_t>(index)].c_str();
}

void plat_HeadlessClearBoxes() { BoxesClear(); }
