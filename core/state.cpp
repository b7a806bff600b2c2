#include "core/state.h"

#include "platform/plat.h"

namespace {

constexpr uint32_t kStepMs = 16;

const ScreenRecord* g_current = nullptr;
const ScreenRecord* g_next = nullptr;
uint32_t g_drawTime = 0;
void (*g_musicHook)() = nullptr;
bool g_idleSleep = true;

}  // namespace

void state_SetNext(const ScreenRecord* next) { g_next = next; }
const ScreenRecord* state_GetNext() { return g_next; }
const ScreenRecord* state_GetCurrent() { return g_current; }

uint32_t state_TakeTime() {
  uint32_t t = g_drawTime;
  g_drawTime = 0;
  return t;
}

void state_SetMusicHook(void (*fn)()) { g_musicHook = fn; }
void state_SetIdleSleep(bool on) { g_idleSleep = on; }

void state_Reset() {
  g_current = nullptr;
  g_next = nullptr;
  g_drawTime = 0;
  g_musicHook = nullptr;
  g_idleSleep = true;
}

void state_Run(const ScreenRecord* first) {
  // Starts full once per run, so the first pass of the first screen updates
  // at once; left-over milliseconds carry from screen to screen.
  uint32_t acc = kStepMs;
  g_current = first;
  g_next = nullptr;
  while (g_current) {
    const ScreenRecord* screen = g_current;
    int32_t result = 0;
    if (screen->init) screen->init();
    // The reference is taken after init: time spent there is not counted.
    uint32_t last = plat_GetTickCount();
    if (screen->update) {
      for (;;) {
        uint32_t now = plat_GetTickCount();
        acc += now - last;  // unsigned: the tick-count wrap adds correctly
        last = now;
        if (acc < kStepMs) {
          // Nothing due. Waking 1 ms early keeps the update times exactly
          // those of a pure polling loop.
          uint32_t wait = kStepMs - acc;
          plat_Sleep(g_idleSleep && wait > 1 ? wait - 1 : 0);
          continue;
        }
        do {
          result = screen->update();
          if (result != 0) break;  // the step of a leaving update stays
          acc -= kStepMs;
        } while (acc > kStepMs - 1);
        if (screen->draw && result == 0) screen->draw();
        if (g_musicHook) g_musicHook();
        g_drawTime += plat_GetTickCount() - now;
        if (result != 0) break;
      }
    }
    if (screen->exit) screen->exit();
    g_current = g_next;
    g_next = nullptr;
  }
}
