// Keyboard, mouse and joystick input. The window procedure feeds key and
// mouse messages in here: a key-down map tells which virtual keys are held,
// a ring of KeyEvent words holds key presses until screens read them, and the
// mouse translator keeps one mouse state record and calls the current
// screen's mouse handler with event bits.
#pragma once
#include <cstdint>

// KeyEvent: bits 0-7 virtual key, bits 8-15 the character typed for that
// press (0 when none), bits 16-31 flags.
using KeyEvent = uint32_t;
enum : uint32_t {
  KEYEV_EXTENDED = 0x01000000u,  // flag 0x0100: extended key
  KEYEV_SHIFT = 0x02000000u,     // flag 0x0200: shift held
  KEYEV_CONTROL = 0x08000000u,   // flag 0x0800: control held
};

// The ring holds up to this many unread events; while it is full, new key
// presses are dropped (the unread ones are kept).
constexpr int kKeyRingSize = 128;

// Key-down map and key ring.
void input_KeyDown(uint32_t vk, intptr_t lParam);  // WM_KEYDOWN, WM_SYSKEYDOWN
void input_KeyUp(uint32_t vk, intptr_t lParam);    // WM_KEYUP, WM_SYSKEYUP
void input_AddKeyEvent(uint32_t vk, intptr_t lParam);
void input_OnChar(uint32_t ch);                    // WM_CHAR
KeyEvent input_GetKey();                           // 0 when empty
int input_KeyCount();                              // unread events
void input_FlushKeys();
void input_ClearKeyMap();
void input_ClearAll();
void input_SetRingDisabled(bool disabled);  // nothing in the game sets it

int vms_KeyDown(uint32_t vk);
struct VmsKey {
  uint32_t character;
  uint32_t virtualKey;
  uint32_t flags;  // 0x0100 extended, 0x0200 shift, 0x0800 control
};
// Pops the oldest event into a static record (zeros when the ring is empty).
const VmsKey* vms_GetKey();

// Mouse.
enum : uint32_t {
  MOUSEEV_MOVE = 1,
  MOUSEEV_LDOWN = 2,
  MOUSEEV_LUP = 4,
  MOUSEEV_RDOWN = 8,
  MOUSEEV_RUP = 16,
  MOUSEEV_MDOWN = 32,
  MOUSEEV_MUP = 64,
  MOUSEEV_WHEELUP = 256,
  MOUSEEV_WHEELDOWN = 512,
};
using MouseHandler = void (*)(uint32_t events, uint32_t buttons);

struct MouseState {
  int32_t x, y;            // client position from the last client-area message
  uint32_t buttons;        // MK_ flags, or the shell's non-client button bits
  int32_t dx, dy;          // movement from input_ReadRelativeMouse
  int32_t reportedX, reportedY;  // client position plus offset
  int32_t offsetX, offsetY;
  int32_t wheel;           // partial wheel steps carried between messages
  int32_t suspended;       // handler calls skipped while set; nothing sets it
  MouseHandler handler;
};
extern MouseState input_mouse;

void input_ResetMouse();
void input_SetMouseOffset(int x, int y);
void input_SetMouseHandler(MouseHandler handler);
// The translator: fromClient is 1 for client-area messages (their lParam
// carries the position), 0 for the non-client buttons.
void input_OnMouse(uintptr_t wParam, intptr_t lParam, uint32_t message, int fromClient);
// Takes the waiting mouse messages through the translator, puts the pointer
// back at the client centre and stores the movement from it.
void input_ReadRelativeMouse();
// Hides and holds the pointer while on (mouse look); motion still arrives as
// mouse messages, which input_ReadRelativeMouse turns into movement.
void input_SetRelativeMode(bool on);
void input_ShowCursor();
void input_HideCursor();

// Joystick: probed at start-up only. The platform offers no joystick, so the
// probe always reports none.
struct JoyState {
  int32_t noJoystick;
  int32_t hasPov;
  uint32_t axisMask;  // 1 X, 2 Y, 4 Z, 8 R
  uint32_t half[4];
  uint32_t scale[4];
};
extern JoyState input_joy;
void joy_Init(int scale);
void joy_InitDefault();
void joy_SetAxes(uint32_t mask);
