/*
 * Runs the application's one window, its timer and its message queue around the shared records
 * sys_config and sys_timer. Messages taken out by the pumps go to sys_WndProc, which passes input
 * on, tracks focus and calls the hooks and services that other modules registered. The timer
 * callback advances a tick counter and a 120 Hz clock, and it reads the focus flag through
 * atomics. Closing destroys the window, which stops a timer in use, calls the destroy hook, sets
 * the quit flag and posts WM_QUIT. sys_InitState has to come before sys_StartTimer, since it
 * resets the timer record.
 */
#include "shell/sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "shell/input.h"
#include "shell/vid.h"

SysConfig sys_config;
SysTimer sys_timer;

namespace {

// An empty slot means the service is absent and is skipped, so passing null to sys_SetService
// removes one.
void (*g_services[SYS_SERVICE_COUNT])() = {};

// Cleared by WM_CLOSE, so a deactivation while the window closes never
// minimises it.
bool g_minimiseOnDeactivate = true;

// The first WM_QUIT the pump took out of the queue, kept for the final loop.
bool g_quitSeen = false;
int g_quitCode = 0;

std::string g_commandLine;

void runService(SysService which) {
  if (g_services[which]) g_services[which]();
}

}  // namespace

void sys_ZeroConfig() {
  // The record holds atomics and so cannot be assigned; it is destroyed and built again in place.
  // Pointers to it stay valid, but its hooks are gone.
  sys_config.~SysConfig();
  new (&sys_config) SysConfig{};
}

static void zeroTimer() {
  sys_timer.~SysTimer();
  new (&sys_timer) SysTimer{};
}

void sys_SetService(SysService which, void (*fn)()) {
  if (which >= 0 && which < SYS_SERVICE_COUNT) g_services[which] = fn;
}

// ---------------------------------------------------------------- timer

void sys_ComputeClockStep(uint32_t periodMs, uint32_t* high, uint32_t* low) {
  // period * 120 / 1000 whole units in 32.32; the division keeps 24 fraction
  // bits, the low 8 stay zero.
  int64_t q = static_cast<int64_t>(static_cast<uint64_t>(periodMs) * 0x78000000u) / 1000;
  *high = static_cast<uint32_t>(static_cast<uint64_t>(q) >> 24);
  *low = static_cast<uint32_t>(static_cast<uint64_t>(q) << 8);
}

// Relaxed order is enough, because the counter stands alone and no other data is published through
// it.
uint32_t sys_Clock120() {
  return static_cast<uint32_t>(sys_timer.clock.load(std::memory_order_relaxed) >> 32);
}

uint32_t sys_GetTicks() { return sys_timer.ticks.load(std::memory_order_relaxed); }

void sys_InitState() {
  zeroTimer();
  // Counts as focused from the start, so the timer can advance before the first focus message
  // arrives.
  sys_config.active.store(1);
  sys_timer.ticksPerEvent = 1;
  input_ResetMouse();
  sys_timer.baseTime = plat_GetTickCount();
  sys_config.dumpFileName = nullptr;
  sys_config.dumpStackWords = 64;
  sys_config.dumpOn = 1;
}

void sys_TimerProc(void*) {
  // Without focus both counters stand still, so time measured by them pauses, unless
  // runInBackground is set.
  if (sys_config.active.load(std::memory_order_relaxed) == 0 &&
      sys_config.runInBackground.load(std::memory_order_relaxed) == 0)
    return;
  sys_timer.ticks.fetch_add(sys_timer.ticksPerEvent, std::memory_order_relaxed);
  // The two halves form one 32.32 step, so fractions add up in the low word: at 10 ms, five events
  // advance the clock by about 6 units.
  uint64_t step = (static_cast<uint64_t>(sys_timer.stepHigh) << 32) | sys_timer.stepLow;
  sys_timer.clock.fetch_add(step, std::memory_order_relaxed);
}

void sys_StartTimer() {
  // The platform timers run at millisecond resolution.
  sys_timer.resolution = 1;
  if (sys_config.timerPeriod != 0) {
    // Step and clock must be ready before the timer starts, because the callback reads them on its
    // own thread.
    sys_ComputeClockStep(sys_config.timerPeriod, &sys_timer.stepHigh, &sys_timer.stepLow);
    sys_timer.clock.store(0);
    sys_timer.timerId = plat_TimerStart(sys_config.timerPeriod, sys_TimerProc, &sys_timer.baseTime);
  } else {
    // No step is computed here, so after sys_InitState the ticks advance while the 120 Hz clock
    // stays where it is.
    sys_timer.timerId = plat_TimerStart(25, sys_TimerProc, &sys_timer.baseTime);
  }
  sys_timer.running = 1;
}

void sys_StopTimer() {
  // A second call finds running at 0 and does nothing, so the stop in sys_OnDestroy may follow an
  // earlier one.
  if (!sys_config.useTimer || !sys_timer.running) return;
  if (sys_timer.timerId > 0) plat_TimerStop(sys_timer.timerId);
  sys_timer.timerId = 0;
  sys_timer.running = 0;
}

// ---------------------------------------------------------------- window

int sys_CreateWindow() {
  char title[600] = "";
  // The title stays empty unless both parts are set, and a longer one is cut to fit the buffer.
  if (sys_config.title && sys_config.version)
    std::snprintf(title, sizeof title, "%s %s", sys_config.title, sys_config.version);
  int dw = 0, dh = 0;
  plat_GetDesktopSize(&dw, &dh);
  // Centres the 640x480 client size: a 1920x1080 desktop gives left 640 and top 300.
  int left = (dw >> 1) - 320;
  int top = (dh >> 1) - 240;
  if (!plat_CreateWindow(title, left, top, 640, 480)) return 0;
  // Used as plain non-zero marks, not as real handles.
  sys_config.window = 1;
  sys_config.instance = 1;
  PlatRect r{};
  plat_GetWindowRect(&r);
  sys_config.windowLeft = r.left;
  sys_config.windowRight = r.right;
  sys_config.windowTop = r.top;
  sys_config.windowBottom = r.bottom;
  return 1;
}

void sys_DestroyWindow() {
  // Returns only when both the record and the platform say there is no window, so calling it again
  // after a finished close has no effect.
  if (!sys_config.window && !plat_WindowExists()) return;
  plat_DestroyWindow();
  sys_WndProc(WM_DESTROY, 0, 0);
}

// Stops the timer before the destroy hook runs. The quit flag set at the end is what lets
// sys_WaitKey leave its loop.
void sys_OnDestroy() {
  sys_StopTimer();
  if (sys_config.destroyHook) sys_config.destroyHook();
  sys_config.quit = 1;
}

void sys_SetDestroyHook(void (*fn)()) { sys_config.destroyHook = fn; }
void sys_SetCrashHook(void (*fn)()) { sys_config.crashHook = fn; }
void sys_CallCrashHook() {
  if (sys_config.crashHook) sys_config.crashHook();
}
// Keeps the pointer and not the text, so the string must live as long as a dump may use it.
void sys_SetDumpFileName(const char* name) { sys_config.dumpFileName = name; }
void sys_SetDumpStackDwords(uint32_t n) { sys_config.dumpStackWords = n; }
void sys_EnableDump(uint32_t flag) { sys_config.dumpOn = flag; }

void sys_CaptureMouse() {
  // The wish is stored apart from the actual state: losing capture clears only captured, and
  // WM_SETFOCUS then takes the mouse again.
  sys_config.captureWanted = 1;
  sys_config.captured = 1;
  plat_SetCapture();
}

void sys_ReleaseMouse() {
  // Dropping the wish as well keeps the next focus message from capturing again.
  sys_config.captureWanted = 0;
  sys_config.captured = 0;
  plat_ReleaseCapture();
}

// ---------------------------------------------------------------- messages

static void noteQuit(const PlatMsg& msg) {
  // The first exit code wins; a later WM_QUIT does not change it.
  if (!g_quitSeen) {
    g_quitSeen = true;
    g_quitCode = static_cast<int>(static_cast<intptr_t>(msg.wParam));
  }
}

bool sys_QuitSeen(int* exitCode) {
  // The exit code is written only once a quit was seen, so the caller's own default survives
  // otherwise.
  if (g_quitSeen && exitCode) *exitCode = g_quitCode;
  return g_quitSeen;
}

void sys_PumpMessages() {
  PlatMsg msg;
  while (plat_PeekMessage(&msg, true)) {
    if (msg.message == WM_QUIT) {
      noteQuit(msg);
      return;
    }
    sys_WndProc(msg.message, msg.wParam, msg.lParam);
  }
  // The idle services run once per call, after the queue is empty, and not once per message.
  runService(SYS_IDLE_CDA);
  runService(SYS_IDLE_WAVSTREAM);
  runService(SYS_IDLE_MIDIWATCHDOG);
}

void sys_PumpOsEvents() {
  // Everything below WM_CLOSE, then from just above WM_QUIT up to the last
  // mouse message: input, focus, paint and activation, but never WM_CLOSE,
  // WM_QUIT, MM_WOM_DONE or WM_USER.
  static const uint32_t ranges[][2] = {{0x0000, WM_CLOSE - 1}, {WM_QUIT + 1, MM_WOM_DONE - 1}};
  PlatMsg msg;
  for (const auto& r : ranges) {
    while (plat_PeekMessageRange(&msg, r[0], r[1], true))
      sys_WndProc(msg.message, msg.wParam, msg.lParam);
  }
}

void sys_PostFunction(SysUserFn fn, intptr_t arg) {
  // The function travels as an integer in wParam and sys_WndProc casts it back. A null function
  // would reach userMessageHook instead.
  plat_PostMessage(WM_USER, reinterpret_cast<uintptr_t>(fn), arg);
}

// Returns 1 when the command is to be swallowed. The low four bits of a system command are
// reserved for the system and masked off, so 0xF022 still counts as SC_MINIMIZE, 0xF020.
int sys_FilterSysCommand(uintptr_t wParam) {
  switch (static_cast<uint32_t>(wParam) & 0xFFF0) {
    // Swallowed without a setting, so the menu key cannot start menu handling.
    case SC_KEYMENU: return 1;
    case SC_MINIMIZE: return sys_config.blockMinimise ? 1 : 0;
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
    case SC_TASKLIST: return sys_config.blockTaskSwitch ? 1 : 0;
    case SC_SCREENSAVE: return sys_config.blockScreenSaver ? 1 : 0;
    default: return 0;
  }
}

intptr_t sys_DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t) {
  // What the desktop does for a message the game leaves alone. The desktop
  // itself owns task switching and the screen saver here, so those commands
  // have nothing to act on.
  if (message == WM_SYSCOMMAND) {
    switch (static_cast<uint32_t>(wParam) & 0xFFF0) {
      case SC_MINIMIZE: plat_MinimizeWindow(); break;
      case SC_RESTORE: plat_RestoreWindow(); break;
      case SC_CLOSE: sys_WndProc(WM_CLOSE, 0, 0); break;
      default: break;
    }
  }
  return 0;
}

// Non-client messages carry a hit-test code in wParam and no button flags, so the held buttons are
// tracked here. The bits equal MK_LBUTTON, MK_RBUTTON and MK_MBUTTON, which gives handlers one
// format for both kinds of message.
static void setNonClientButton(uint32_t message) {
  uint32_t& b = input_mouse.buttons;
  switch (message) {
    case WM_NCLBUTTONDOWN: b |= 0x01; break;
    case WM_NCLBUTTONUP: b &= ~0x01u; break;
    case WM_NCRBUTTONDOWN: b |= 0x02; break;
    case WM_NCRBUTTONUP: b &= ~0x02u; break;
    case WM_NCMBUTTONDOWN: b |= 0x10; break;
    case WM_NCMBUTTONUP: b &= ~0x10u; break;
    default: break;
  }
}

intptr_t sys_WndProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_DESTROY:
      sys_OnDestroy();
      // The quit is posted and not acted on here, so the loop that reads the queue finds it later.
      plat_PostQuitMessage(0);
      sys_config.window = 0;
      return 0;
    case WM_SETFOCUS:
      sys_config.active.store(1);
      if (sys_config.captureWanted && !sys_config.captured) sys_CaptureMouse();
      if (sys_config.focusGainedHook) sys_config.focusGainedHook();
      return 0;
    case WM_KILLFOCUS:
      // Keys released while another window has the focus send no key-up here; without the clearing
      // they would stay held.
      input_ClearKeyMap();
      sys_config.active.store(0);
      if (sys_config.focusLostHook) sys_config.focusLostHook();
      return 0;
    case WM_COMMAND:
      return 0;
    case WM_PAINT:
      vid_Repaint();
      return 0;
    case WM_CLOSE:
      // Set before the window goes, because destroying it can bring a deactivation with it.
      g_minimiseOnDeactivate = false;
      sys_DestroyWindow();
      return 0;
    case WM_ACTIVATEAPP:
      if (wParam) {
        // Goes through WM_SYSCOMMAND so that sys_FilterSysCommand has its say; for the minimise
        // below, blockMinimise can stop it.
        if (plat_IsFullscreen()) sys_WndProc(WM_SYSCOMMAND, SC_RESTORE, 0);
        runService(SYS_MIDI_RESUME);
      } else {
        if (plat_IsFullscreen() && g_minimiseOnDeactivate)
          sys_WndProc(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        runService(SYS_MIDI_PAUSE);
      }
      return 0;
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN: case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN: case WM_NCMBUTTONUP:
      setNonClientButton(message);
      // The tracked bits take the place of wParam, and the 0 tells the translator to keep the last
      // client position.
      input_OnMouse(input_mouse.buttons, lParam, message, 0);
      return sys_DefWindowProc(message, wParam, lParam);
    case WM_KEYDOWN:
      input_KeyDown(static_cast<uint32_t>(wParam), lParam);
      return 0;
    case WM_KEYUP:
      input_KeyUp(static_cast<uint32_t>(wParam), lParam);
      return 0;
    case WM_CHAR:
      input_OnChar(static_cast<uint32_t>(wParam));
      return 0;
    case WM_SYSKEYDOWN:
      input_KeyDown(static_cast<uint32_t>(wParam), lParam);
      // Alt combinations are recorded like other keys and then still get the default handling.
      return sys_DefWindowProc(message, wParam, lParam);
    case WM_SYSKEYUP:
      input_KeyUp(static_cast<uint32_t>(wParam), lParam);
      return sys_DefWindowProc(message, wParam, lParam);
    case WM_SYSCOMMAND:
      if (sys_FilterSysCommand(wParam)) return 0;
      return sys_DefWindowProc(message, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
      input_OnMouse(wParam, lParam, message, 1);
      return 0;
    case WM_CAPTURECHANGED:
      // Leaves captureWanted alone, so the capture can come back with the focus.
      sys_config.captured = 0;
      return 0;
    case MM_WOM_DONE:
      runService(SYS_WAVEOUT_DONE);
      return 0;
    case WM_USER:
      if (wParam) {
        // Runs on the thread that pumps messages, whichever thread posted the function.
        reinterpret_cast<SysUserFn>(wParam)(lParam);
      } else if (sys_config.userMessageHook) {
        PlatMsg msg{message, wParam, lParam, plat_GetTickCount()};
        if (sys_config.userMessageHook(0, lParam, &msg)) return static_cast<intptr_t>(msg.message);
      }
      return 0;
    default:
      return sys_DefWindowProc(message, wParam, lParam);
  }
}

void sys_WaitKey() {
  // Older presses are thrown away first, so only a key pressed from now on ends the wait. That key
  // is consumed as well.
  input_FlushKeys();
  while (input_GetKey() == 0) {
    sys_PumpMessages();
    if (sys_config.quit) break;  // a closed window sends no more keys
    plat_Sleep(10);
  }
}

void sys_FatalExit() {
  // The window goes first, so the destroy hook runs while the platform layer is still up.
  sys_DestroyWindow();
  plat_Shutdown();
  std::exit(-1);
}

// ---------------------------------------------------------------- command line

std::string sys_BuildCommandLine(int argc, const char* const* argv) {
  std::string cmd;
  for (int i = 0; i < argc; ++i) {
    if (i) cmd += ' ';
    const char* a = argv[i] ? argv[i] : "";
    // Empty arguments are quoted so they stay visible: the arguments game, a b and an empty one
    // become game "a b" "".
    bool quote = !*a || std::strpbrk(a, " \t,");
    if (quote) cmd += '"';
    cmd += a;
    if (quote) cmd += '"';
  }
  return cmd;
}

void sys_SetCommandLine(const char* cmdLine) { g_commandLine = cmdLine ? cmdLine : ""; }
// Hands out the stored buffer itself; the pointer holds until sys_SetCommandLine runs again.
char* sys_GetCommandLine() { return g_commandLine.data(); }

// ---------------------------------------------------------------- processor

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

void cpu_Probe(uint32_t* cls, uint32_t* fpu, uint32_t* mmx) {
#if defined(__x86_64__) || defined(__i386__)
  // The alignment-check and ID bits of EFLAGS always toggle on these
  // processors, so the class is the CPUID one.
  *cls = 0x586;
  // Bit 23 of EDX from CPUID leaf 1 reports MMX; if the leaf is not available, the answer is 0.
  unsigned a = 0, b = 0, c = 0, d = 0;
  *mmx = __get_cpuid(1, &a, &b, &c, &d) ? ((d >> 23) & 1) : 0;
  // The preset is non-zero on purpose: only a unit that really stores its status after the reset
  // turns the low byte to 0.
  uint16_t status = 0x5A5A;
  __asm__ volatile("fninit\n\tfnstsw %0" : "=m"(status));
  *fpu = (status & 0xFF) == 0 ? 1 : 0;
#else
  // Other processors have a floating-point unit and SIMD that does the work
  // of the MMX paths.
  *cls = 0x586;
  *fpu = 1;
  *mmx = 1;
#endif
}

void cpu_Detect(uint32_t* cls, uint32_t* fpu, uint32_t* mmx) { cpu_Probe(cls, fpu, mmx); }

// ---------------------------------------------------------------- tests

void sys_ResetForTests() {
  // Stops the timer directly, because sys_StopTimer does nothing when useTimer is 0. It has to
  // happen before zeroTimer, which wipes the id and rebuilds the record the callback uses. The
  // stored command line is kept.
  if (sys_timer.running && sys_timer.timerId > 0) plat_TimerStop(sys_timer.timerId);
  sys_ZeroConfig();
  zeroTimer();
  for (auto& s : g_services) s = nullptr;
  g_minimiseOnDeactivate = true;
  g_quitSeen = false;
  g_quitCode = 0;
  sys_ResetCrashGuard();
}
