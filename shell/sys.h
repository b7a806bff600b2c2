// The application shell: the process-wide configuration record, the one
// window and its window procedure, the periodic timer with its 120 Hz clock,
// the message pump, the system-command filter, the crash report and the
// processor probe.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/plat.h"

struct SysConfig {
  const char* title;    // set by the configure hook
  const char* version;
  uint32_t timerPeriod;  // ms between timer events; 0: the 25 ms timer with step 0
  uint32_t useTimer;
  uint32_t mainHeapSize;
  uint32_t tempHeapSize;
  uint32_t sysHeapSize;
  uintptr_t window;      // non-zero while the window exists
  uintptr_t instance;
  std::atomic<uint32_t> active;  // 1 while the window has the focus (read by the timer)
  uint32_t captureWanted;
  uint32_t captured;
  int32_t windowLeft, windowRight, windowTop, windowBottom;  // as created
  uint32_t cpuClass;     // 0x386, 0x486 or 0x586
  uint32_t fpuPresent;
  uint32_t mmxPresent;
  uint32_t waitKeyOnCrash;
  uint32_t blockTaskSwitch;
  uint32_t blockMinimise;
  uint32_t blockScreenSaver;
  std::atomic<uint32_t> runInBackground;  // read by the timer
  uint32_t dumpOn;
  const char* dumpFileName;  // NULL: "SYSDUMP.TXT"
  uint32_t dumpStackWords;
  uint32_t quit;             // 1 once the window is destroyed
  void (*destroyHook)();
  void (*crashHook)();
  void (*exitHook)();
  void (*focusLostHook)();
  void (*focusGainedHook)();
  // WM_USER without a function: (0, lParam, the message); non-zero result
  // makes the window procedure return the message number.
  int (*userMessageHook)(uintptr_t wParam, intptr_t lParam, const PlatMsg* msg);
};
extern SysConfig sys_config;

struct SysTimer {
  int timerId;
  uint32_t resolution;
  std::atomic<uint32_t> ticks;
  uint32_t ticksPerEvent;
  std::atomic<uint64_t> clock;  // 120 Hz clock, 32.32: high word whole 1/120 s
  uint32_t stepHigh;
  uint32_t stepLow;
  uint32_t baseTime;
  uint32_t running;
};
extern SysTimer sys_timer;

// Zeroes SysConfig (hooks included), as the process start does first.
void sys_ZeroConfig();

// Step of the 120 Hz clock per timer event of the given period, 32.32.
void sys_ComputeClockStep(uint32_t periodMs, uint32_t* high, uint32_t* low);
uint32_t sys_Clock120();   // whole 1/120 s units (the clock's high word)
uint32_t sys_GetTicks();   // the timer's tick counter

void sys_InitState();
void sys_StartTimer();
void sys_StopTimer();
void sys_TimerProc(void* user);  // the timer callback (timer thread)

// Creates the window: client 640x480 centred on the desktop, titled
// "title version". 1 on success, 0 on failure.
int sys_CreateWindow();
// Destroys the window and runs the WM_DESTROY handling at once, as a
// synchronous send would.
void sys_DestroyWindow();

// Dispatches every waiting message, then runs the idle services. A WM_QUIT
// returns at once (idle services skipped) and is remembered with its exit
// code, so the final loop still ends with it.
void sys_PumpMessages();
// Only input, focus and window events: no posted functions, no close or
// destroy, no sound-buffer messages, no idle services. For waits inside
// code that must not be re-entered (send retries).
void sys_PumpOsEvents();
bool sys_QuitSeen(int* exitCode);

// WM_USER with a function in wParam runs it on the main thread with lParam.
using SysUserFn = void (*)(intptr_t arg);
void sys_PostFunction(SysUserFn fn, intptr_t arg);  // thread-safe

intptr_t sys_WndProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t sys_DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
int sys_FilterSysCommand(uintptr_t wParam);
void sys_OnDestroy();

// Services of higher modules that the shell calls when they are set.
enum SysService : int {
  SYS_IDLE_CDA = 0,        // idle: CD-audio repeat check
  SYS_IDLE_WAVSTREAM,      // idle: WAV stream refill
  SYS_IDLE_MIDIWATCHDOG,   // idle: MIDI watchdog
  SYS_MIDI_PAUSE,          // the application is deactivated
  SYS_MIDI_RESUME,         // the application is activated
  SYS_WAVEOUT_DONE,        // MM_WOM_DONE
  SYS_SERVICE_COUNT
};
void sys_SetService(SysService which, void (*fn)());

void sys_SetDestroyHook(void (*fn)());
void sys_SetCrashHook(void (*fn)());
void sys_CallCrashHook();
void sys_SetDumpFileName(const char* name);
void sys_SetDumpStackDwords(uint32_t n);
void sys_EnableDump(uint32_t flag);

void sys_WaitKey();
void sys_CaptureMouse();
void sys_ReleaseMouse();
[[noreturn]] void sys_FatalExit();

// The crash report writer. Async-signal-safe: runs inside the fault handler.
// Writes once per process (later calls return at once).
void sys_DumpException(const PlatFault* fault, const char* fileName);
// The writer as plat_GuardedRun wants it (user is ignored).
void sys_FaultWriter(const PlatFault* fault, void* user);
// The part of crash handling that is not signal-safe, run after the guarded
// block has been left: display back to a 640x480 window, cursor, timer,
// crash hook. Once per process.
void sys_CrashHandler(const PlatFault* fault);
// Allows the writer and the crash handler to run again (tests only).
void sys_ResetCrashGuard();

// The command line from the program's arguments: joined by blanks, an
// argument that is empty or holds a blank, tab or comma in double quotes.
std::string sys_BuildCommandLine(int argc, const char* const* argv);
// The process command line as the entry built it.
void sys_SetCommandLine(const char* cmdLine);
char* sys_GetCommandLine();

// The process start and end: configure, processor probe, window, timer, the
// game main inside the guarded block, then the final message loop. Returns
// the exit code.
int sys_WinMain(const char* cmdLine, int (*configure)(), int (*gameMain)(char* cmdLine));

void cpu_Probe(uint32_t* cls, uint32_t* fpu, uint32_t* mmx);
void cpu_Detect(uint32_t* cls, uint32_t* fpu, uint32_t* mmx);

// Back to the zero state for tests: config, timer (stopped), services,
// quit record, static flags.
void sys_ResetForTests();
