// The screen machine: every menu screen, the hand-over screens and the game
// loop run as a ScreenRecord on a fixed 16 ms update step, with one draw per
// pass, until a screen leaves without naming a successor.
#pragma once
#include <cstdint>

struct ScreenRecord {
  char name[32];            // a label only; the machine never reads it
  void (*init)();           // once when the screen becomes current; may be NULL
  int32_t (*update)();      // non-zero leaves the screen; NULL leaves after init
  void (*draw)();           // once per pass with updates; may be NULL
  void (*exit)();           // once when the screen leaves; may be NULL
};

// Runs the machine from first; returns when a screen leaves with no next
// screen set. A NULL first screen returns at once. Not re-entrant.
void state_Run(const ScreenRecord* first);
// The screen to run after the current one leaves (NULL ends the machine).
void state_SetNext(const ScreenRecord* next);
const ScreenRecord* state_GetNext();
// The screen that runs now (NULL outside state_Run).
const ScreenRecord* state_GetCurrent();
// Milliseconds spent in draw passes and music refills since the last call.
uint32_t state_TakeTime();

// Called after the draw of every pass that ran updates (also on the pass
// whose update left the screen): the menu music installs its screen-music
// and stream-refill service here. Skipped when unset.
void state_SetMusicHook(void (*fn)());

// A pass with nothing due sleeps until about 1 ms before the next update is
// due (on: the default), or only yields with a zero sleep (off). The update
// times are the same either way; the sleep just keeps idle screens and the
// dedicated server from spinning a core.
void state_SetIdleSleep(bool on);

// Back to the idle state (no current or next screen, no hooks, counter 0,
// idle sleep on). For tests.
void state_Reset();
