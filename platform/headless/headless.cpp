// The headless back end: a virtual window and display, a virtual clock with
// synchronous timers, frame capture, the input script, recorded message boxes
// and a null audio sink. Used by the tests, CI and the dedicated server.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/blit.h"
#include "platform/common/internal.h"
#include "platform/headless/script.h"
#include "platform/keymap.h"
#include "platform/plat.h"

using namespace platint;

namespace {

// ---- clock
bool g_virtual = true;
// Moved by AdvanceTo, plat_HeadlessSetTime and ResetState and by nothing else, so virtual time
// stands still while the program computes. Atomic, so other threads can read it without a lock.
std::atomic<uint64_t> g_now{0};  // virtual ms
// Set while AdvanceTo runs, so that a call from inside a timer callback is recognised.
bool g_advancing = false;

// A periodic timer on the virtual clock. next is the absolute time of its next call, which
// AdvanceTo makes on the thread that advances time.
struct VTimer {
  int id;
  uint32_t period;
  uint64_t next;
  PlatTimerFn fn;
  void* user;
};
// Guards g_vtimers only. It is released before a callback runs, so a callback may start or stop
// timers.
std::mutex g_vtMutex;
std::vector<VTimer> g_vtimers;  // in creation order

// ---- window and display
struct Window {
  bool exists = false;
  std::string title;
  int x = 0, y = 0, w = 0, h = 0;  // client area at x, y (no frame)
  bool minimized = false;
  // Lets a focus line of the script that changes nothing be ignored.
  bool focused = false;
} g_win;
int g_deskW = 1920, g_deskH = 1080;
bool g_fullscreen = false;
// Size of the last mode set. It replaces the window's size in the queries only while g_fullscreen
// is true.
int g_modeW = 0, g_modeH = 0;
std::vector<PlatMode> g_modes;

// ---- frames
std::vector<uint32_t> g_lastFrame;
int g_lastW = 0, g_lastH = 0;
// Presents since the last reset, and so also the index of the next frame.
int g_frameCount = 0;
// Empty means that no frames are written.
std::string g_captureDir;
int g_captureEvery = 1;
uint32_t g_frameMs = 0;  // virtual time each present takes (a slow frame)

// ---- input state (for MK_ flags, repeats and system keys)
bool g_keyDown[256] = {};
uint32_t g_buttons = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
int g_mouseX = 0, g_mouseY = 0;
// Decides whether a loss of focus also queues WM_CAPTURECHANGED.
bool g_captured = false;
bool g_relative = false;

// ---- script
std::vector<ScriptEvent> g_script;
// Index of the first event not yet queued.
size_t g_scriptPos = 0;
std::string g_scriptError;
bool g_scriptRefused = false;  // BR2_INPUT_SCRIPT named a script that was refused

// ---- audio
std::recursive_mutex g_audioMutex;
// The callback runs with g_audioMutex held; the mutex is recursive so that it may call HlAudioLock
// itself.
PlatAudioFn g_audioFn = nullptr;
void* g_audioUser = nullptr;
bool g_audioOpen = false;
bool g_audioPaused = false;
// The sink is pulled as the clock advances, 22050 frames a second from the
// time the device opened, so sounds start and end as on a device.
constexpr uint64_t kAudioRate = 22050;
// When off, the clock no longer pulls, and sound is produced only by direct calls of
// plat_HeadlessAudioPull.
bool g_autoPull = true;
uint64_t g_audioBase = 0;      // clock (ms) at open
uint64_t g_audioPulled = 0;    // frames pulled by the clock since then
// BR2_AUDIO_CAPTURE: every pulled frame goes into a 16-bit stereo WAV.
std::FILE* g_capture = nullptr;
uint64_t g_captureFrames = 0;

uint64_t Now() { return g_virtual ? g_now.load() : RealNowMs(); }

// Stores the low byte first, as WAV needs on any host: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The 44-byte header of a 16-bit stereo file at 22050 Hz holding frames.
void CaptureHeader(unsigned char* h, uint64_t frames) {
  const uint64_t bytes64 = frames * 4;
  // A frame is two 16-bit samples, 4 bytes. The cap keeps the sum 36 + bytes below from wrapping:
  // 0xFFFFFFD3 + 36 = 0xFFFFFFF7 still fits in 32 bits.
  const uint32_t bytes = bytes64 > 0xFFFFFFD3u ? 0xFFFFFFD3u : static_cast<uint32_t>(bytes64);
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 remaining header bytes plus the data.
  Put32(h + 4, 36 + bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  h[20] = 1, h[21] = 0;  // PCM
  h[22] = 2, h[23] = 0;  // stereo
  Put32(h + 24, static_cast<uint32_t>(kAudioRate));
  Put32(h + 28, static_cast<uint32_t>(kAudioRate * 4));
  // Bytes per frame, followed by bits per sample.
  h[32] = 4, h[33] = 0;
  h[34] = 16, h[35] = 0;
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, bytes);
}

void CaptureOpen() {
  const char* path = std::getenv("BR2_AUDIO_CAPTURE");
  // A file that is already open is kept, so a second HlInit does not truncate it.
  if (!path || !*path || g_capture) return;
  g_capture = std::fopen(path, "wb");
  if (!g_capture) {
    std::fprintf(stderr, "audio capture: cannot create %s\n", path);
    return;
  }
  unsigned char h[44];
  // A header for zero frames makes the file valid before any sound arrives and reserves the 44
  // bytes that CaptureWrite rewrites.
  CaptureHeader(h, 0);
  std::fwrite(h, 1, sizeof h, g_capture);
  std::fflush(g_capture);
  g_captureFrames = 0;
}

// Appends frames and keeps the header's sizes current, so the file is whole
// after any write.
void CaptureWrite(const int16_t* frames, int count) {
  if (!g_capture || count <= 0) return;
  // Room for 2205 frames, a tenth of a second; longer input goes through in pieces.
  unsigned char buf[4 * 2205];
  int done = 0;
  while (done < count) {
    const int n = count - done > 2205 ? 2205 : count - done;
    for (int i = 0; i < 2 * n; ++i) {
      // Samples are split by hand, low byte first, so the host's byte order does not matter.
      const uint16_t v = static_cast<uint16_t>(frames[2 * done + i]);
      buf[2 * i] = static_cast<unsigned char>(v);
      buf[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    std::fwrite(buf, 1, static_cast<size_t>(n) * 4, g_capture);
    done += n;
  }
  g_captureFrames += static_cast<uint64_t>(count);
  unsigned char h[44];
  CaptureHeader(h, g_captureFrames);
  // Rewrites the header in place, then returns to the end, where the next call must append.
  std::fseek(g_capture, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, g_capture);
  std::fseek(g_capture, 0, SEEK_END);
  std::fflush(g_capture);
}

void CaptureClose() {
  if (g_capture) std::fclose(g_capture);
  g_capture = nullptr;
}

// Pulls the sink up to the clock's time.
void PullAudioTo(uint64_t now) {
  // The time check matters after plat_HeadlessSetTime jumps back: the unsigned subtraction below
  // would wrap to a huge count.
  if (!g_autoPull || !g_audioOpen || now < g_audioBase) return;
  // Counted from the opening and not per step, so rounding does not add up: 16 ms is 352 frames
  // and 32 ms is 705, where two separate steps would give 704.
  const uint64_t due = (now - g_audioBase) * kAudioRate / 1000;
  int16_t frames[2 * 2205];
  while (g_audioPulled < due) {
    const uint64_t left = due - g_audioPulled;
    const int n = left > 2205 ? 2205 : static_cast<int>(left);
    plat_HeadlessAudioPull(frames, n);
    g_audioPulled += static_cast<uint64_t>(n);
  }
}

bool ParseSize(const char* s, int* w, int* h) {
  int a = 0, b = 0;
  char tail = 0;
  // The extra %c detects trailing text: 640x480 converts two items, 640x480p three, and is
  // refused. The outputs are written only on success.
  if (std::sscanf(s, "%dx%d%c", &a, &b, &tail) != 2) return false;
  if (a <= 0 || b <= 0 || a > 8192 || b > 8192) return false;
  *w = a;
  *h = b;
  return true;
}

void DefaultModes() { g_modes.assign(std::begin(kStandardModes), std::end(kStandardModes)); }

void ReadModes() {
  // Set first, so that the early returns below leave the standard modes in place.
  DefaultModes();
  const char* env = std::getenv("BR2_HEADLESS_MODES");
  if (!env || !*env) return;
  std::vector<PlatMode> modes;
  std::string s(env);
  size_t start = 0;
  // The test includes the end of the string, so a trailing comma yields an empty last item, which
  // is a bad mode. After a normal last item start is one past the end and the loop stops. At most
  // 64 modes are taken.
  while (start <= s.size() && modes.size() < 64) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    int w = 0, h = 0;
    if (!ParseSize(s.substr(start, comma - start).c_str(), &w, &h)) {
      std::fprintf(stderr, "BR2_HEADLESS_MODES: bad mode \"%s\"; using the standard modes\n",
                   s.substr(start, comma - start).c_str());
      return;
    }
    modes.push_back({w, h, 32});
    start = comma + 1;
  }
  g_modes = modes;
}

bool KeyHeld(uint32_t vk) { return g_keyDown[vk & 0xFF]; }

// The wParam flags of a mouse message, taken from the state at the moment it is queued.
uint32_t MkFlags() {
  uint32_t mk = g_buttons;
  if (KeyHeld(VK_SHIFT)) mk |= MK_SHIFT;
  if (KeyHeld(VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

// Goes through the same plat_Headless functions a test calls, so script input updates the held
// keys, buttons and mouse position too.
void QueueScriptEvent(const ScriptEvent& ev) {
  switch (ev.kind) {
    case SCRIPT_KEY: plat_HeadlessKey(ev.vk, ev.down, ev.ext); break;
    case SCRIPT_CHAR: plat_HeadlessChar(ev.ch); break;
    case SCRIPT_TYPE:
      for (char c : ev.text) {
        const uint32_t vk = plat_VkForChar(c);
        // A typed character is key down, WM_CHAR, key up. Shift is not pressed for it, so 'a' and
        // 'A' differ only in WM_CHAR; a character without a key sends WM_CHAR alone.
        if (vk) plat_HeadlessKey(vk, true, false);
        plat_HeadlessChar(static_cast<unsigned char>(c));
        if (vk) plat_HeadlessKey(vk, false, false);
      }
      break;
    case SCRIPT_MOVE: plat_HeadlessMouseMove(ev.x, ev.y); break;
    case SCRIPT_BUTTON: plat_HeadlessMouseButton(ev.button, ev.down, ev.x, ev.y); break;
    case SCRIPT_WHEEL: plat_HeadlessWheel(ev.delta); break;
    case SCRIPT_FOCUS:
      if (ev.down != g_win.focused) {
        // Must come before the capture is dropped, because g_captured decides which messages are
        // queued.
        PostFocus(ev.down, g_captured && !ev.down);
        if (!ev.down) g_captured = false;
        g_win.focused = ev.down;
      }
      break;
    case SCRIPT_CLOSE: plat_HeadlessClose(); break;
  }
}

// Queues the lines due by now, including those at exactly that time, and stops at the first later
// one, so it relies on events sorted by time.
void QueueDueScript(uint64_t now) {
  while (g_scriptPos < g_script.size() && g_script[g_scriptPos].time <= now)
    QueueScriptEvent(g_script[g_scriptPos++]);
}

// Moves virtual time to target, firing due timers and script lines in time
// order (at equal times: timers first, in creation order, then the script).
void AdvanceTo(uint64_t target) {
  if (g_advancing) {  // a timer callback sleeping: time moves, nothing fires
    if (target > g_now.load()) g_now.store(target);
    return;
  }
  g_advancing = true;
  for (;;) {
    const uint64_t now = g_now.load();
    // One past the target, so that a timer due exactly at the target passes the strict comparison.
    // The same strictness keeps the earlier created timer on a tie.
    uint64_t best = target + 1;
    // 0 stands for no timer found, so timer ids must not be 0.
    int bestId = 0;
    PlatTimerFn fn = nullptr;
    void* user = nullptr;
    {
      std::lock_guard<std::mutex> lk(g_vtMutex);
      for (const VTimer& t : g_vtimers)
        if (t.next < best) {
          best = t.next;
          bestId = t.id;
        }
    }
    const bool scriptDue = g_scriptPos < g_script.size() && g_script[g_scriptPos].time <= target;
    const uint64_t scriptTime = scriptDue ? g_script[g_scriptPos].time : 0;
    if (bestId && (!scriptDue || best <= scriptTime)) {
      {
        // The lock was released since the search, so the timer is looked up again by id. If it was
        // stopped meanwhile, fn stays null and nothing is called.
        std::lock_guard<std::mutex> lk(g_vtMutex);
        for (VTimer& t : g_vtimers)
          if (t.id == bestId) {
            // Counted from the due time and not from the clock, so a period of 16 fires at 16, 32,
            // 48 without drift, and late calls are made up one by one.
            t.next += t.period;
            fn = t.fn;
            user = t.user;
          }
      }
      // A callback that slept may have moved the clock past this due time already; the clock must
      // not go back.
      if (best > now) g_now.store(best);
      // Sound up to this moment is pulled before the callback, so what the callback starts begins
      // at the right frame.
      PullAudioTo(g_now.load());
      if (fn) fn(user);
      continue;
    }
    if (scriptDue) {
      if (scriptTime > now) g_now.store(scriptTime);
      // Takes every line up to the clock, which can be more than one if a callback slept.
      QueueDueScript(g_now.load());
      continue;
    }
    break;
  }
  // Covers the stretch after the last event, unless a sleeping callback already went beyond the
  // target.
  if (target > g_now.load()) g_now.store(target);
  PullAudioTo(g_now.load());
  g_advancing = false;
}

void WritePpm(const uint32_t* px, int w, int h, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%06d.ppm", index);
  const std::string path = g_captureDir + "/" + name;
  std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const size_t head = data.size();
  // PPM has 3 bytes per pixel, red, green, blue; the top byte of each source pixel is dropped.
  data.resize(head + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  char* o = &data[head];
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
    *o++ = static_cast<char>((px[i] >> 16) & 0xFF);
    *o++ = static_cast<char>((px[i] >> 8) & 0xFF);
    *o++ = static_cast<char>(px[i] & 0xFF);
  }
  // A plain write: captures are many and not precious (no fsync per frame).
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A short write counts as a failure, and so does a failed fclose, which may be where buffered
  // data meets a full disk. The failure is only reported; the run goes on.
  const bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if ((f && std::fclose(f) != 0) || !ok) std::fprintf(stderr, "frame capture: cannot write %s\n", path.c_str());
}

// Parses into a local list first, so a bad script leaves the loaded one and its position untouched
// and only sets g_scriptError.
bool LoadScriptBytes(const char* text, size_t size) {
  std::vector<ScriptEvent> events;
  std::string error;
  if (!script_Parse(text, size, &events, &error)) {
    g_scriptError = error;
    return false;
  }
  g_scriptError.clear();
  g_script = std::move(events);
  g_scriptPos = 0;
  return true;
}

// Reads the script named by BR2_INPUT_SCRIPT. It is outside input: only a
// regular file is read (a FIFO or device is never waited on or read without
// end), and at most the size limit. A refused script is reported on
// standard error and remembered, and the program then ends.
void LoadEnvScript() {
  const char* path = std::getenv("BR2_INPUT_SCRIPT");
  if (!path || !*path) return;
  auto refuse = [path](const std::string& why) {
    std::fprintf(stderr, "input script %s: %s\n", path, why.c_str());
    std::fflush(stderr);
    g_scriptRefused = true;
  };
  auto refuseLine = [path]() {
    // "PATH: input script line N: reason"
    std::fprintf(stderr, "%s: %s\n", path, g_scriptError.c_str());
    std::fflush(stderr);
    g_scriptRefused = true;
  };
  std::FILE* f = plat_OpenRegularFile(path, "rb");
  if (!f) {
    // Saved at once, since later library calls may change errno.
    const int why = errno;
    refuse(why == EINVAL || why == EISDIR ? std::string("not a regular file") : "cannot open (" + std::string(std::strerror(why)) + ")");
    return;
  }
  std::string text;
  char buf[65536];
  size_t n;
  // One byte past the limit tells a longer file; nothing more is read.
  while (text.size() <= kScriptMaxBytes &&
         (n = std::fread(buf, 1, std::min(sizeof buf, kScriptMaxBytes + 1 - text.size()), f)) > 0)
    text.append(buf, n);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return refuse("read error");
  if (text.size() > kScriptMaxBytes) return refuse("larger than " + std::to_string(kScriptMaxBytes) + " bytes");
  if (!LoadScriptBytes(text.data(), text.size())) refuseLine();
}

// Returns the run state to its start: timers, clocks, window, input, script, audio, queue and
// boxes. Settings read from the environment and an open audio capture file are kept.
void ResetState() {
  {
    std::lock_guard<std::mutex> lk(g_vtMutex);
    g_vtimers.clear();
  }
  RealTimerStopAll();
  g_now.store(0);
  RealClockReset();
  g_advancing = false;
  g_win = Window();
  g_fullscreen = false;
  g_modeW = g_modeH = 0;
  g_lastFrame.clear();
  g_lastW = g_lastH = 0;
  g_frameCount = 0;
  std::memset(g_keyDown, 0, sizeof g_keyDown);
  g_buttons = 0;
  g_mouseX = g_mouseY = 0;
  g_captured = false;
  g_relative = false;
  g_script.clear();
  g_scriptPos = 0;
  g_scriptError.clear();
  g_scriptRefused = false;
  {
    std::lock_guard<std::recursive_mutex> lk(g_audioMutex);
    g_audioFn = nullptr;
    g_audioUser = nullptr;
    g_audioOpen = false;
    g_audioPaused = false;
    g_autoPull = true;
    g_audioBase = 0;
    g_audioPulled = 0;
  }
  QueueClear();
  BoxesClear();
  CursorReset();
}

}  // namespace

namespace platint {

void HlInit() {
  const char* clock = std::getenv("BR2_CLOCK");
  // Any value but exactly "real" selects the virtual clock.
  g_virtual = !(clock && std::strcmp(clock, "real") == 0);
  const char* desk = std::getenv("BR2_HEADLESS_DESKTOP");
  // The default is written again on failure because an earlier HlInit may have changed the size.
  if (!desk || !ParseSize(desk, &g_deskW, &g_deskH)) {
    g_deskW = 1920;
    g_deskH = 1080;
  }
  ReadModes();
  const char* dir = std::getenv("BR2_CAPTURE_DIR");
  g_captureDir = dir ? dir : "";
  const char* every = std::getenv("BR2_CAPTURE_EVERY");
  g_captureEvery = every ? std::atoi(every) : 1;
  // atoi gives 0 for text that is not a number, and HlPresent divides by this value.
  if (g_captureEvery < 1) g_captureEvery = 1;
  // Frames that take time on the virtual clock: the screen machine then runs
  // several 16-ms ticks per frame, as on a slow machine.
  const char* frameMs = std::getenv("BR2_FRAME_MS");
  const long ms = frameMs ? std::strtol(frameMs, nullptr, 10) : 0;
  // Accepts 1 to 1000 ms; anything else turns the feature off.
  g_frameMs = ms > 0 && ms <= 1000 ? static_cast<uint32_t>(ms) : 0;
  // Must come before LoadEnvScript, since it clears the script and the refused flag.
  ResetState();
  LoadEnvScript();
  CaptureOpen();
}

void HlShutdown() {
  ResetState();
  CaptureClose();
}

void HlPump() {
  QueueDueScript(Now());
  // On the virtual clock AdvanceTo pulls the sound; on the real clock nothing else does, so each
  // pump catches up.
  if (!g_virtual) PullAudioTo(Now());
}

void HlWaitIdle() {
  if (!g_virtual) {
    // A short wait, so that the caller soon pumps again and script lines are queued close to their
    // time.
    QueueWait(5);
    return;
  }
  // Nothing queued: the next script line is what the program waits for, so
  // time runs to it; otherwise let a little time pass while other threads
  // get the chance to post.
  if (g_scriptPos < g_script.size()) {
    // A line that is already overdue must not turn the clock back; advancing to the present time
    // still queues it.
    AdvanceTo(g_script[g_scriptPos].time > g_now.load() ? g_script[g_scriptPos].time : g_now.load());
    return;
  }
  // Waits up to 10 ms of real time and returns early on a message; virtual time moves by 10 ms
  // either way.
  QueueWait(10);
  AdvanceTo(g_now.load() + 10);
}

bool HlClockVirtual() { return g_virtual; }
// Reads the virtual clock only, cut to 32 bits, so it wraps after about 49.7 days like the Win32
// tick count.
uint32_t HlTickCount() { return static_cast<uint32_t>(g_now.load()); }

void HlSleep(uint32_t ms) {
  if (!g_virtual) {
    if (ms == 0)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  // A sleep of 0 still moves time by 1 ms, so a loop that polls with it makes progress.
  AdvanceTo(g_now.load() + (ms ? ms : 1));
}

void HlYield() {
  if (!g_virtual) {
    std::this_thread::yield();
    return;
  }
  // Time stays where it is, but timers and script lines already due are handled.
  AdvanceTo(g_now.load());
}

// The first call comes one full period from now. periodMs must be at least 1, because AdvanceTo
// leaves its loop only once next has passed the target.
int HlTimerStart(uint32_t periodMs, PlatTimerFn fn, void* user) {
  const int id = NextTimerId();
  std::lock_guard<std::mutex> lk(g_vtMutex);
  g_vtimers.push_back({id, periodMs, g_now.load() + periodMs, fn, user});
  return id;
}

// May be called from the timer's own callback: AdvanceTo has copied fn and user and holds no lock
// then. An unknown id gives false.
bool HlTimerStop(int id) {
  std::lock_guard<std::mutex> lk(g_vtMutex);
  for (auto it = g_vtimers.begin(); it != g_vtimers.end(); ++it)
    if (it->id == id) {
      g_vtimers.erase(it);
      return true;
    }
  return false;
}

bool HlCreateWindow(const char* title, int x, int y, int w, int h) {
  // There is one window at a time, and its sides must be 1 to 8192.
  if (g_win.exists || w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  g_win.exists = true;
  g_win.title = title ? title : "";
  g_win.x = x;
  g_win.y = y;
  g_win.w = w;
  g_win.h = h;
  g_win.minimized = false;
  g_win.focused = true;
  // A new window starts focused, so the program gets the same messages as when the desktop
  // activates it.
  PostFocus(true, false);
  return true;
}

void HlDestroyWindow() {
  g_win = Window();
  g_captured = false;
}

bool HlWindowExists() { return g_win.exists; }

void HlSetWindowTitle(const char* title) { g_win.title = title ? title : ""; }
// The pointer is good only until the title changes or the window is destroyed.
const char* HlGetWindowTitle() { return g_win.title.c_str(); }

void HlGetDesktopSize(int* w, int* h) {
  if (w) *w = g_deskW;
  if (h) *h = g_deskH;
}

void HlGetWindowRect(PlatRect* r) {
  if (!r) return;
  if (g_fullscreen)
    *r = {0, 0, g_modeW, g_modeH};
  else
    *r = {g_win.x, g_win.y, g_win.x + g_win.w, g_win.y + g_win.h};
}

void HlGetClientSize(int* w, int* h) {
  if (w) *w = g_fullscreen ? g_modeW : g_win.w;
  if (h) *h = g_fullscreen ? g_modeH : g_win.h;
}

void HlMoveWindow(const PlatRect& r) {
  // Computed in 64 bits because the difference of two extreme int coordinates would overflow.
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  if (!g_win.exists || g_fullscreen || w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
  g_win.x = r.left;
  g_win.y = r.top;
  g_win.w = static_cast<int>(w);
  g_win.h = static_cast<int>(h);
}

void HlMinimizeWindow() { g_win.minimized = true; }
void HlRestoreWindow() { g_win.minimized = false; }

int HlEnumDisplayModes(PlatMode* modes, int max) {
  int n = 0;
  for (const PlatMode& m : g_modes) {
    if (n >= max) break;
    modes[n++] = m;
  }
  return n;
}

// Fullscreen accepts only a listed size and otherwise returns -1 with nothing changed. Windowed
// mode takes any size.
int HlSetDisplayMode(int w, int h, bool fullscreen) {
  if (fullscreen) {
    bool found = false;
    for (const PlatMode& m : g_modes) found = found || (m.width == w && m.height == h);
    if (!found) return -1;
  }
  g_modeW = w;
  g_modeH = h;
  g_fullscreen = fullscreen;
  return 0;
}

bool HlIsFullscreen() { return g_fullscreen; }

void HlPresent(const uint32_t* pixels, int w, int h, int pitch) {
  g_lastFrame.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Stores the rows without gaps, w * 4 bytes each, whatever the source pitch is.
  plat_CopyFrame32(g_lastFrame.data(), w * 4, pixels, pitch, w, h);
  g_lastW = w;
  g_lastH = h;
  // Counts every present, so with BR2_CAPTURE_EVERY at 3 the files are numbered 0, 3, 6.
  const int index = g_frameCount++;
  if (!g_captureDir.empty() && index % g_captureEvery == 0) WritePpm(g_lastFrame.data(), w, h, index);
  // Done last, so timers that fire during the frame's time already see this frame as stored.
  if (g_virtual && g_frameMs) AdvanceTo(g_now.load() + g_frameMs);
}

// Only records the position, which later wheel messages use; no WM_MOUSEMOVE is queued.
void HlSetCursorPos(int x, int y) {
  g_mouseX = x;
  g_mouseY = y;
}

void HlSetCapture(bool on) { g_captured = on; }
void HlSetRelativeMouse(bool on) { g_relative = on; }

// The requested rate and buffer size are ignored: the sink runs at kAudioRate, counted from this
// moment.
bool HlAudioOpen(int, int, PlatAudioFn fn, void* user) {
  std::lock_guard<std::recursive_mutex> lk(g_audioMutex);
  g_audioFn = fn;
  g_audioUser = user;
  g_audioOpen = true;
  g_audioPaused = false;
  g_audioBase = Now();
  g_audioPulled = 0;
  return true;
}

// Taking the mutex waits for a callback running on another thread, so user is no longer in use
// when this returns.
void HlAudioClose() {
  std::lock_guard<std::recursive_mutex> lk(g_audioMutex);
  g_audioFn = nullptr;
  g_audioUser = nullptr;
  g_audioOpen = false;
}

bool HlAudioIsOpen() { return g_audioOpen; }
// Holds off the callback until HlAudioUnlock, which the same thread must call once for each lock.
void HlAudioLock() { g_audioMutex.lock(); }
void HlAudioUnlock() { g_audioMutex.unlock(); }
void HlAudioPause(bool paused) {
  std::lock_guard<std::recursive_mutex> lk(g_audioMutex);
  g_audioPaused = paused;
}

}  // namespace platint

// ---------------------------------------------------------------- headless API

void plat_HeadlessAdvance(uint32_t ms) {
  if (g_virtual) AdvanceTo(g_now.load() + ms);
}

void plat_HeadlessSetTime(uint32_t ms) {
  if (!g_virtual) return;
  // A jump, not a run: nothing fires on the way; timers count their periods
  // afresh from the new time.
  g_now.store(ms);
  std::lock_guard<std::mutex> lk(g_vtMutex);
  // Widened before adding, so a time near the 32-bit limit does not wrap.
  for (VTimer& t : g_vtimers) t.next = ms + static_cast<uint64_t>(t.period);
}

int plat_HeadlessFrameCount() { return g_frameCount; }

// The pointer is valid until the next present or reset; before the first frame it is null and the
// size 0 by 0.
const uint32_t* plat_HeadlessLastFrame(int* width, int* height) {
  if (width) *width = g_lastW;
  if (height) *height = g_lastH;
  return g_lastFrame.empty() ? nullptr : g_lastFrame.data();
}

bool plat_HeadlessLoadScript(const char* text) { return LoadScriptBytes(text, text ? std::strlen(text) : 0); }

bool plat_InputScriptRefused() { return g_scriptRefused; }

const char* plat_HeadlessScriptError() { return g_scriptError.c_str(); }

void plat_HeadlessKey(uint32_t vk, bool down, bool extended) {
  vk &= 0xFF;
  if (!vk) return;
  const bool wasDown = g_keyDown[vk];
  // Stored before alt is read, so pressing Alt counts as Alt held and releasing it does not.
  g_keyDown[vk] = down;
  const bool alt = KeyHeld(VK_MENU);
  const bool ctrl = KeyHeld(VK_CONTROL);
  PlatKey k{vk, plat_ScanForVk(vk), extended, false, 0};
  k.sys = plat_IsSysKey(vk, alt, ctrl);
  const uint32_t msg = down ? (k.sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (k.sys ? WM_SYSKEYUP : WM_KEYUP);
  // A press of a key that is already down is marked as a repeat.
  plat_PostMessage(msg, vk, static_cast<intptr_t>(plat_KeyLParam(k, !down, down && wasDown, alt)));
}

void plat_HeadlessChar(uint32_t ch) {
  // 0 is no character, and WM_CHAR is limited to one byte here.
  if (ch == 0 || ch > 0xFF) return;
  plat_PostMessage(WM_CHAR, ch, 1);
}

void plat_HeadlessMouseMove(int x, int y) {
  g_mouseX = x;
  g_mouseY = y;
  plat_PostMessage(WM_MOUSEMOVE, MkFlags(), MouseLParam(x, y));
}

void plat_HeadlessMouseButton(int button, bool down, int x, int y) {
  if (button < 0 || button > 2) return;
  g_mouseX = x;
  g_mouseY = y;
  // Updated before MkFlags, so the down message includes its own button and the up message does
  // not, as in Win32.
  if (down)
    g_buttons |= kButtonFlag[button];
  else
    g_buttons &= ~kButtonFlag[button];
  plat_PostMessage(down ? kButtonDown[button] : kButtonUp[button], MkFlags(), MouseLParam(x, y));
}

void plat_HeadlessWheel(int delta) {
  // A wheel turn has no position of its own and uses the last known one.
  plat_PostMessage(WM_MOUSEWHEEL, WheelWParam(delta, MkFlags()), MouseLParam(g_mouseX, g_mouseY));
}

void plat_HeadlessClose() { plat_PostMessage(WM_CLOSE, 0, 0); }

int plat_HeadlessAudioPull(int16_t* out, int frames) {
  if (!out || frames <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lk(g_audioMutex);
  if (!g_audioOpen || !g_audioFn || g_audioPaused) {
    std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
    // Silence of a paused device is recorded too, so the capture keeps its timing. A closed device
    // gives zeros, returns 0 and records nothing.
    if (g_audioOpen) CaptureWrite(out, frames);
    return g_audioOpen ? frames : 0;
  }
  g_audioFn(g_audioUser, out, frames);
  CaptureWrite(out, frames);
  return frames;
}

void plat_HeadlessAudioAutoPull(bool on) {
  std::lock_guard<std::recursive_mutex> lk(g_audioMutex);
  g_autoPull = on;
  // Restarts the count, so time that passed with pulling off is not delivered in one burst.
  g_audioBase = Now();
  g_audioPulled = 0;
}

// Does not read the environment again, so a script from BR2_INPUT_SCRIPT is gone afterwards.
void plat_HeadlessReset() {
  ResetState();
}
