// The platform layer: everything the game needs from the operating system,
// behind one small interface. Two back ends serve it: SDL2 (a real window,
// display, mouse, keyboard and audio device) and headless (a virtual clock,
// frame capture, a scripted input source and a null audio sink, for tests, CI
// and the dedicated server). Nothing above platform/ includes SDL or POSIX
// headers for these services.
//
// The back end is chosen by plat_Init from the environment variable
// BR2_PLATFORM ("sdl" or "headless"; default "sdl"); when SDL cannot open a
// display, headless is used. All functions are called from the main thread
// unless their comment says otherwise.
//
// Headless settings from the environment: BR2_CLOCK=real (real clock and
// timer threads), BR2_HEADLESS_DESKTOP ("WxH", default 1920x1080),
// BR2_HEADLESS_MODES, BR2_CAPTURE_DIR, BR2_CAPTURE_EVERY, BR2_INPUT_SCRIPT.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/winmsg.h"

// ---------------------------------------------------------------- start, end

enum PlatBackend : int { PLAT_NONE = 0, PLAT_SDL = 1, PLAT_HEADLESS = 2 };

// Installs the SIGINT/SIGTERM handlers: each signal becomes one WM_CLOSE at
// the next look at the queue, also one that arrived before plat_Init. The
// process entry calls it first of all, so that no early signal kills the
// program before it can save its settings; plat_Init calls it too.
void plat_InstallCloseSignals();
// Selects and starts the back end; safe to call more than once (later calls
// return the back end already chosen). Installs the SIGINT/SIGTERM handlers
// (when not yet installed).
PlatBackend plat_Init();
PlatBackend plat_Backend();
// Closes the window, the display, the audio device and the timers.
void plat_Shutdown();

// ---------------------------------------------------------------- messages

struct PlatMsg {
  uint32_t message;
  uintptr_t wParam;  // wide enough for a function pointer (WM_USER)
  intptr_t lParam;
  uint32_t time;     // plat_GetTickCount() when queued
};

// Takes the oldest message; false when none is waiting. Pending back-end
// events (SDL events, due input-script lines, a SIGINT/SIGTERM close request)
// are translated into the queue first. remove = false leaves it queued.
bool plat_PeekMessage(PlatMsg* msg, bool remove);
// Same, restricted to messages numbered first..last (inclusive).
bool plat_PeekMessageRange(PlatMsg* msg, uint32_t first, uint32_t last, bool remove);
// Waits for a message (sleeping, never spinning); returns false for WM_QUIT
// (which is still stored in msg), true otherwise. Headless on the virtual
// clock, waiting lets virtual time pass: straight to the next input-script
// line when there is one, else 10 ms per (real) 10 ms wait.
bool plat_GetMessage(PlatMsg* msg);
// Appends a message to the queue. Thread-safe: other threads use it to run a
// function on the main thread (WM_USER with a function in wParam).
void plat_PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues WM_QUIT with the exit code in wParam.
void plat_PostQuitMessage(int exitCode);

// ---------------------------------------------------------------- window

struct PlatRect { int left, top, right, bottom; };

// Creates the one top-level window with a client area of the given size at the
// given desktop position; false when it cannot be made. In headless mode a
// virtual window is "created". The window is active (focused) once created,
// and WM_SETFOCUS / WM_ACTIVATEAPP are queued as the desktop would send them.
bool plat_CreateWindow(const char* title, int x, int y, int clientWidth, int clientHeight);
// Destroys the window (no message is queued: the caller runs its own
// WM_DESTROY handling, as a synchronous send would).
void plat_DestroyWindow();
bool plat_WindowExists();
void plat_SetWindowTitle(const char* title);
// The window's title as set (for tests).
const char* plat_GetWindowTitle();
void plat_GetDesktopSize(int* width, int* height);
// The window's rectangle is that of its client area on the desktop (the
// frame's size varies with the desktop and may be known only later), so
// plat_MoveWindow(the rectangle from plat_GetWindowRect) puts the window back
// exactly.
void plat_GetWindowRect(PlatRect* r);
void plat_GetClientSize(int* width, int* height);
void plat_MoveWindow(const PlatRect& r);
void plat_MinimizeWindow();
void plat_RestoreWindow();

// ---------------------------------------------------------------- display

struct PlatMode { int width, height, bpp; };

// Fills up to max display modes (32-bit modes, plus any others the display
// reports) and returns how many it wrote. Headless: 320x240 … 1280x960 at
// 32 bits, or the list in BR2_HEADLESS_MODES ("640x480,800x600,…").
int plat_EnumDisplayModes(PlatMode* modes, int max);
// Sets the picture size the game draws (width × height, 32-bit pixels) and
// the presentation: windowed (the window keeps its client size and the
// picture is stretched into it) or full screen at that mode. 0 on success,
// -1 when the mode cannot be set (then nothing changes).
int plat_SetDisplayMode(int width, int height, bool fullscreen);
bool plat_IsFullscreen();
// Shows a frame of 32-bit 0x00RRGGBB pixels, width × height, pitch in bytes
// (the window stretches it). Headless: the frame is captured (see below).
void plat_Present(const uint32_t* pixels, int width, int height, int pitchBytes);

// ---------------------------------------------------------------- cursor, mouse

// Win32 display-counter semantics: each show adds one, each hide subtracts
// one; the cursor is visible while the counter is >= 0 (it starts at 0).
// Returns the new counter.
int plat_ShowCursor(bool show);
// Moves the pointer to a client-area position.
void plat_SetCursorPos(int clientX, int clientY);
void plat_SetCapture();
void plat_ReleaseCapture();
// Relative mode: the pointer is hidden and held, motion still arrives as
// WM_MOUSEMOVE with the accumulated client position.
void plat_SetRelativeMouse(bool on);

// ---------------------------------------------------------------- time

// Milliseconds since plat_Init, wrapping at 2^32.
uint32_t plat_GetTickCount();
void plat_Sleep(uint32_t ms);
void plat_Yield();

// A periodic timer whose callback runs on a timer thread (SDL) or from within
// plat_Sleep / plat_HeadlessAdvance as virtual time passes (headless). Returns
// an id > 0, or 0 on failure. Stop waits until no callback is running.
using PlatTimerFn = void (*)(void* user);
int plat_TimerStart(uint32_t periodMs, PlatTimerFn fn, void* user);
void plat_TimerStop(int id);

// ---------------------------------------------------------------- message boxes

// Shows a modal box and returns the button pressed (IDOK, IDCANCEL, IDYES,
// IDNO). In headless mode, and whenever a box cannot be shown, writes
// "CAPTION: TEXT" as one line to standard error, records it, and returns the
// default button (the first of the style).
int plat_MessageBox(const char* caption, const char* text, uint32_t style);

// ---------------------------------------------------------------- audio device

// 16-bit signed interleaved stereo at the requested rate. The callback runs on
// the audio thread (SDL) or when a test pulls frames (headless); it must fill
// frames × 2 samples. Returns false when no device could be opened (sound off).
using PlatAudioFn = void (*)(void* user, int16_t* out, int frames);
bool plat_AudioOpen(int rate, int framesPerCallback, PlatAudioFn fn, void* user);
void plat_AudioClose();
bool plat_AudioIsOpen();
// Holds the device lock: the callback does not run between the two.
void plat_AudioLock();
void plat_AudioUnlock();
void plat_AudioPause(bool paused);

// ---------------------------------------------------------------- files

// Turns a game file name ('\' or '/' separators, any letter case) into a host
// path: '\' becomes '/', and each component is matched against the directory
// without regard to case. A component that does not exist is kept as given
// (so the result can name a file to create). Returns false when the result
// does not fit outSize.
bool plat_ResolvePath(const char* gameName, char* out, size_t outSize);

// Opens a host file as fopen(path, mode) does ("r", "w", "a", with "+" and
// "b"; "x" creates exclusively), but only a regular file: a directory, FIFO,
// device or socket gives NULL with errno EISDIR or EINVAL, opening never
// waits on one, and a file opened for writing is truncated ("w") only once it
// is known to be regular. The result is closed with fclose.
std::FILE* plat_OpenRegularFile(const char* path, const char* mode);

// Writes data to path through a temporary file in the same folder and a
// rename, so a crash never leaves a half-written file. mode is the file's
// permission bits (0600 for files that hold passwords). 0 on success, -1 on
// failure with errno saying why (the old file is then untouched).
int plat_WriteFileAtomic(const char* path, const void* data, size_t size, unsigned mode);

// The regular files of a host directory ("" or NULL: the working directory)
// that accept takes (all when NULL), in byte order of their names (directory
// order differs between machines). Their count, or -1 when the directory
// cannot be read.
// Starts the program argv[0] (an absolute path; no shell) with argv, its
// standard output in a private temporary file. With wait, polls until it
// ends, calling poll between checks (a non-zero answer stops waiting), and
// stores its exit code when asked. 0, or -1 when it cannot start.
int plat_RunProcess(const char* const* argv, int wait, int* exitCode, int (*poll)());

int plat_ListFiles(const char* directory, bool (*accept)(const char* name, void* user), void* user,
                   std::vector<std::string>* out);

// ---------------------------------------------------------------- system

struct PlatSysInfo {
  uint64_t physTotal, physAvail;  // bytes
  uint64_t swapTotal, swapAvail;  // bytes
  int cpuCount;
  char osName[64];     // e.g. "Linux"
  char osRelease[64];  // e.g. "6.1.0"
};
void plat_GetSysInfo(PlatSysInfo* info);

// ---------------------------------------------------------------- faults

// Register set of a fault, x86-64 names (zero where the machine has no such
// register).
struct PlatFaultRegs {
  uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t rip, eflags, cs, ss;
};
struct PlatFault {
  int signal;         // SIGSEGV, SIGBUS, SIGFPE, SIGILL, or SIGABRT for std::terminate
  PlatFaultRegs regs;
  bool haveRegs;
};

// Called in signal context: only async-signal-safe work (the crash report).
using PlatFaultWriter = void (*)(const PlatFault* fault, void* user);

// Runs fn(arg) with fault handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL on
// an alternate signal stack, and std::terminate routed the same way. On a
// fault the writer runs once per process in signal context, then control
// leaves fn (siglongjmp) and plat_GuardedRun returns false with *fault set;
// the caller does its non-signal-safe clean-up and calls plat_ContinueCrash.
// A second fault during that clean-up ends the process with the first signal.
bool plat_GuardedRun(int (*fn)(void*), void* arg, int* result,
                     PlatFaultWriter writer, void* writerUser, PlatFault* fault);
// Re-raises the fault's signal with its default action, so the process dies
// of it (the exit status says so). Does not return.
[[noreturn]] void plat_ContinueCrash(const PlatFault& fault);
// Copies n bytes from addr into out without faulting; false when any byte
// cannot be read. Async-signal-safe.
bool plat_SafeRead(const void* addr, void* out, size_t n);

// Async-signal-safe helpers for the crash writer. CreateFile opens path for
// writing (created or truncated) with exactly the given permission bits and
// returns a handle >= 0, or -1; it never follows a symbolic link at path and
// takes only a regular file (-1 for a link, FIFO, device or folder, which
// are left as they are). WriteFile writes all n bytes (false on
// failure). UtcDate gives today's date from the system clock.
int plat_SafeCreateFile(const char* path, unsigned mode);
bool plat_SafeWriteFile(int handle, const void* data, size_t n);
void plat_SafeCloseFile(int handle);
void plat_SafeUtcDate(int* year, int* month, int* day);

// Bounds the clean-up after a fault: when it has not called
// plat_ContinueCrash within the given seconds (a lock held by the faulting
// code, a hung device), the process ends with the fault's signal anyway.
// Call it right after plat_GuardedRun returned false.
void plat_CrashCleanupDeadline(unsigned seconds);

// ---------------------------------------------------------------- headless

// Virtual clock: headless time moves only through these and plat_Sleep (which
// advances it by max(ms, 1), so polling loops make progress). Due timer
// callbacks and input-script lines fire as time passes. BR2_CLOCK=real makes
// the headless back end use the real clock instead (dedicated server).
// SetTime jumps (for tick wrap tests): nothing fires on the way, and running
// timers count their periods afresh from the new time.
void plat_HeadlessAdvance(uint32_t ms);
void plat_HeadlessSetTime(uint32_t ms);

// Frame capture: every present is kept as the last frame; with BR2_CAPTURE_DIR
// set, every Nth present (BR2_CAPTURE_EVERY, default 1) is also written there
// as "frameNNNNNN.ppm".
int plat_HeadlessFrameCount();
// The last presented frame (0x00RRGGBB, width × height, no padding); NULL
// when nothing was presented.
const uint32_t* plat_HeadlessLastFrame(int* width, int* height);

// Message boxes shown so far ("CAPTION: TEXT"), oldest first; Clear forgets them.
int plat_HeadlessBoxCount();
const char* plat_HeadlessBox(int index);
void plat_HeadlessClearBoxes();

// Input script: BR2_INPUT_SCRIPT names a text file of timed events that are
// queued when the (virtual or real) clock reaches their time. Tests may also
// load one from memory (replacing the current script; times count from the
// start of the clock). The format is given in the README. A bad line rejects
// the whole script: false, and the reason ("input script line N: ...") is
// kept for plat_HeadlessScriptError ("" after a good load).
bool plat_HeadlessLoadScript(const char* text);
const char* plat_HeadlessScriptError();
// True when plat_Init refused the script BR2_INPUT_SCRIPT names (missing, not
// a regular file, larger than 16 MB, or a bad line such as one holding a NUL
// byte); the reason has been written to standard error as "input script
// PATH: ...". The program then ends with exit code 1: a run without its
// input would only wait.
bool plat_InputScriptRefused();

// Test injection: queue an event as the back end would translate it.
void plat_HeadlessKey(uint32_t vk, bool down, bool extended);
void plat_HeadlessChar(uint32_t ch);
void plat_HeadlessMouseMove(int clientX, int clientY);
void plat_HeadlessMouseButton(int button, bool down, int clientX, int clientY);  // 0 left, 1 right, 2 middle
void plat_HeadlessWheel(int delta);
void plat_HeadlessClose();  // as the user closing the window

// Null audio sink: runs the audio callback for frames and copies the result.
// With BR2_AUDIO_CAPTURE=FILE every pulled frame is also written to FILE, a
// 16-bit stereo WAV at 22050 Hz.
int plat_HeadlessAudioPull(int16_t* out, int frames);
// As the clock advances the sink is pulled by itself, 22050 frames a second
// from when the device opened (on by default, and after a reset); tests that
// pull by hand turn it off.
void plat_HeadlessAudioAutoPull(bool on);

// Resets every headless record (queue, boxes, frames, clock, script) for a
// fresh test.
void plat_HeadlessReset();
