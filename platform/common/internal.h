// Shared state and helpers of the platform layer's own files (not for callers
// above platform/): the message queue, the clocks, the real timer threads,
// the message-box fallback and the two back ends' entry points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include <csignal>
#include <pthread.h>

#include "platform/plat.h"

namespace platint {

// Signals that must reach the main thread only: every thread the platform
// starts (timers, audio) blocks them, so kill() of the process and Ctrl+C are
// taken by the main thread's handlers.
void BlockedSignals(sigset_t* set);

// Blocks those signals on the calling thread for its lifetime, so that threads
// created meanwhile (by us or by SDL) inherit the mask.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

template <class F>
std::thread SpawnThread(F&& f) {
  SignalBlock block;
  return std::thread(std::forward<F>(f));
}

// The fallback of plat_SafeRead where process_vm_readv is not permitted.
bool SafeReadViaPipe(const void* addr, void* out, size_t n);

// Message queue.
void QueueClear();
// Waits until the queue is not empty or ms have passed (real time).
void QueueWait(uint32_t ms);

// Real clock: milliseconds since plat_Init (steady clock).
uint64_t RealNowMs();
void RealClockReset();

// Real timer threads (SDL, and headless with BR2_CLOCK=real).
int RealTimerStart(uint32_t periodMs, PlatTimerFn fn, void* user);
bool RealTimerStop(int id);
void RealTimerStopAll();
int NextTimerId();

// Message boxes that cannot be shown: one line on stderr, recorded.
int BoxDefaultButton(uint32_t style);
int BoxFallback(const char* caption, const char* text, uint32_t style);
void BoxesClear();

// The cursor display counter (Win32 semantics), shared by both back ends.
int CursorCounter();
void CursorReset();

// Queues the messages of a focus change in the order the desktop sends them:
// gained: WM_ACTIVATEAPP(1), WM_SETFOCUS; lost: WM_CAPTURECHANGED (when the
// mouse was captured), WM_ACTIVATEAPP(0), WM_KILLFOCUS.
void PostFocus(bool gained, bool captured);

// Packs client coordinates into a mouse message's lParam.
inline intptr_t MouseLParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
}

// Mouse buttons 0 left, 1 right, 2 middle: their MK_ flag and messages.
constexpr uint32_t kButtonFlag[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
constexpr uint32_t kButtonDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr uint32_t kButtonUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};

// WM_MOUSEWHEEL's wParam: the signed delta in the high word, MK_ flags low.
inline uintptr_t WheelWParam(int delta, uint32_t mk) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | (mk & 0xFFFF);
}

// The picture sizes every back end offers (32-bit).
constexpr PlatMode kStandardModes[] = {{320, 240, 32}, {400, 300, 32},  {512, 384, 32}, {640, 480, 32},
                                       {800, 600, 32}, {1024, 768, 32}, {1280, 960, 32}};

// ---- headless back end
void HlInit();
void HlShutdown();
void HlPump();
void HlWaitIdle();  // GetMessage found nothing: let (virtual) time pass
bool HlClockVirtual();
uint32_t HlTickCount();
void HlSleep(uint32_t ms);
void HlYield();
int HlTimerStart(uint32_t periodMs, PlatTimerFn fn, void* user);
bool HlTimerStop(int id);
bool HlCreateWindow(const char* title, int x, int y, int w, int h);
void HlDestroyWindow();
bool HlWindowExists();
void HlSetWindowTitle(const char* title);
const char* HlGetWindowTitle();
void HlGetDesktopSize(int* w, int* h);
void HlGetWindowRect(PlatRect* r);
void HlGetClientSize(int* w, int* h);
void HlMoveWindow(const PlatRect& r);
void HlMinimizeWindow();
void HlRestoreWindow();
int HlEnumDisplayModes(PlatMode* modes, int max);
int HlSetDisplayMode(int w, int h, bool fullscreen);
bool HlIsFullscreen();
void HlPresent(const uint32_t* pixels, int w, int h, int pitch);
void HlSetCursorPos(int x, int y);
void HlSetCapture(bool on);
void HlSetRelativeMouse(bool on);
bool HlAudioOpen(int rate, int frames, PlatAudioFn fn, void* user);
void HlAudioClose();
bool HlAudioIsOpen();
void HlAudioLock();
void HlAudioUnlock();
void HlAudioPause(bool paused);

#if BR2_HAVE_SDL
// ---- SDL back end
bool SdlInit();  // false: no display (fall back to headless)
void SdlShutdown();
void SdlPump();
bool SdlCreateWindow(const char* title, int x, int y, int w, int h);
void SdlDestroyWindow();
bool SdlWindowExists();
void SdlSetWindowTitle(const char* title);
const char* SdlGetWindowTitle();
void SdlGetDesktopSize(int* w, int* h);
void SdlGetWindowRect(PlatRect* r);
void SdlGetClientSize(int* w, int* h);
void SdlMoveWindow(const PlatRect& r);
void SdlMinimizeWindow();
void SdlRestoreWindow();
int SdlEnumDisplayModes(PlatMode* modes, int max);
int SdlSetDisplayMode(int w, int h, bool fullscreen);
bool SdlIsFullscreen();
void SdlPresent(const uint32_t* pixels, int w, int h, int pitch);
void SdlApplyCursor(bool visible);
void SdlSetCursorPos(int x, int y);
void SdlSetCapture(bool on);
void SdlSetRelativeMouse(bool on);
int SdlMessageBox(const char* caption, const char* text, uint32_t style);
bool SdlAudioOpen(int rate, int frames, PlatAudioFn fn, void* user);
void SdlAudioClose();
bool SdlAudioIsOpen();
void SdlAudioLock();
void SdlAudioUnlock();
void SdlAudioPause(bool paused);
#endif

}  // namespace platint
