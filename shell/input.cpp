/*
 * Turns window messages into state that screens can poll: a map of held keys, a ring of key
 * presses and one mouse record. A key press sets the map and then queues an event, and the
 * character message that follows is merged into that same event. Readers take events out oldest
 * first. Mouse messages update the record and go on to the installed handler as event bits.
 */
#include "shell/input.h"

#include <cstring>

#include "platform/plat.h"

MouseState input_mouse;
JoyState input_joy;

namespace {

// One byte per virtual-key code (codes are masked to 0..255; the upper half
// stays unused).
uint8_t g_keyMap[512];

struct KeyRing {
  KeyEvent events[kKeyRingSize];
  int read;
  int write;
  // The count is what tells a full ring from an empty one, since read equals write in both cases.
  int count;      // unread events; the ring is full at kKeyRingSize
  int newest;     // slot of the newest event, -1 when none (or it was dropped)
  bool disabled;
};
KeyRing g_ring;
VmsKey g_vmsKey;

}  // namespace

void input_KeyDown(uint32_t vk, intptr_t lParam) {
  // The map is set before the event is built, so pressing Shift or Control queues an event that
  // already carries its own flag.
  g_keyMap[vk & 0xFF] = 1;
  input_AddKeyEvent(vk, lParam);
}

void input_KeyUp(uint32_t vk, intptr_t) { g_keyMap[vk & 0xFF] = 0; }

void input_AddKeyEvent(uint32_t vk, intptr_t lParam) {
  if (g_ring.disabled) return;
  if (g_ring.count >= kKeyRingSize) {
    // Full: this press is lost, and so is any character that follows it (it
    // must not land on an older press).
    g_ring.newest = -1;
    return;
  }
  // Shift and A give 0x02000041; when the character A arrives, input_OnChar makes it 0x02004141.
  KeyEvent ev = vk & 0xFF;
  if (g_keyMap[VK_CONTROL]) ev |= KEYEV_CONTROL;
  if (g_keyMap[VK_SHIFT]) ev |= KEYEV_SHIFT;
  if (static_cast<uint32_t>(lParam) & KF_EXTENDED_BIT) ev |= KEYEV_EXTENDED;
  g_ring.events[g_ring.write] = ev;
  g_ring.newest = g_ring.write;
  g_ring.write = (g_ring.write + 1) % kKeyRingSize;
  g_ring.count++;
}

void input_OnChar(uint32_t ch) {
  if (g_ring.newest < 0) return;
  KeyEvent& ev = g_ring.events[g_ring.newest];
  // The old character byte is cleared first, so a second character for the same press replaces the
  // first.
  ev = (ev & ~0xFF00u) | ((ch & 0xFF) << 8);
}

KeyEvent input_GetKey() {
  if (g_ring.count == 0) return 0;
  KeyEvent ev = g_ring.events[g_ring.read];
  // Once the newest event has been read, a late character has no press to join. Without this it
  // would be written into a slot that was already consumed.
  if (g_ring.read == g_ring.newest) g_ring.newest = -1;
  g_ring.read = (g_ring.read + 1) % kKeyRingSize;
  g_ring.count--;
  return ev;
}

int input_KeyCount() { return g_ring.count; }

void input_FlushKeys() {
  g_ring.read = g_ring.write = 0;
  g_ring.count = 0;
  g_ring.newest = -1;
}

void input_ClearKeyMap() { std::memset(g_keyMap, 0, sizeof g_keyMap); }

// The disabled switch outlives the clearing, and newest must become -1 because a zero would name
// slot 0 as a real event.
void input_ClearAll() {
  input_ClearKeyMap();
  bool disabled = g_ring.disabled;
  std::memset(&g_ring, 0, sizeof g_ring);
  g_ring.newest = -1;
  g_ring.disabled = disabled;
}

void input_SetRingDisabled(bool disabled) { g_ring.disabled = disabled; }

int vms_KeyDown(uint32_t vk) { return g_keyMap[vk & 0xFF]; }

// Splits one event: 0x02004141 gives character 0x41, virtual key 0x41 and flags 0x0200. The record
// is shared, so the next call overwrites it.
const VmsKey* vms_GetKey() {
  KeyEvent ev = input_GetKey();
  g_vmsKey.character = (ev >> 8) & 0xFF;
  g_vmsKey.virtualKey = ev & 0xFF;
  g_vmsKey.flags = ev >> 16;
  return &g_vmsKey;
}

// ---------------------------------------------------------------- mouse

void input_ResetMouse() { std::memset(&input_mouse, 0, sizeof input_mouse); }

void input_SetMouseOffset(int x, int y) {
  input_mouse.offsetX = x;
  input_mouse.offsetY = y;
}

void input_SetMouseHandler(MouseHandler handler) { input_mouse.handler = handler; }

static uint32_t mouseEventBits(uint32_t message) {
  switch (message) {
    case WM_MOUSEMOVE: return MOUSEEV_MOVE;
    case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: return MOUSEEV_LDOWN;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: return MOUSEEV_LUP;
    case WM_RBUTTONDOWN: case WM_NCRBUTTONDOWN: return MOUSEEV_RDOWN;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: return MOUSEEV_RUP;
    case WM_MBUTTONDOWN: case WM_NCMBUTTONDOWN: return MOUSEEV_MDOWN;
    case WM_MBUTTONUP: case WM_NCMBUTTONUP: return MOUSEEV_MUP;
    default: return message;
  }
}

void input_OnMouse(uintptr_t wParam, intptr_t lParam, uint32_t message, int fromClient) {
  MouseState& m = input_mouse;
  if (fromClient) {
    uint32_t lp = static_cast<uint32_t>(lParam);
    // The halves are read as signed 16-bit values, so a pointer left of or above the client area
    // gives negative positions: 0xFFFF becomes -1.
    m.x = static_cast<int16_t>(lp & 0xFFFF);
    m.y = static_cast<int16_t>(lp >> 16);
  }
  m.reportedX = m.offsetX + m.x;
  m.reportedY = m.offsetY + m.y;
  m.buttons = static_cast<uint32_t>(wParam);
  // Position and buttons are already up to date here, but without a handler wheel movement is not
  // collected.
  if (!m.handler) return;
  if (!m.suspended) m.handler(mouseEventBits(message), m.buttons);
  if (message == WM_MOUSEWHEEL) {
    m.wheel += static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    // A full step is 120 units and the rest is carried over: two messages of 80 make one wheel-up
    // call and leave 40.
    while (m.wheel > 119) {
      m.wheel -= 120;
      // The handler is tested again on every step, because the call before may have replaced or
      // removed it.
      if (m.handler && !m.suspended) m.handler(MOUSEEV_WHEELUP, m.buttons);
    }
    while (m.wheel < -119) {
      m.wheel += 120;
      if (m.handler && !m.suspended) m.handler(MOUSEEV_WHEELDOWN, m.buttons);
    }
  }
}

void input_ReadRelativeMouse() {
  PlatMsg msg;
  while (plat_PeekMessageRange(&msg, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, true))
    input_OnMouse(msg.wParam, msg.lParam, msg.message, 1);
  int w = 0, h = 0;
  plat_GetClientSize(&w, &h);
  plat_SetCursorPos(w / 2, h / 2);
  // Movement is the last stored position minus the centre: x = 330 in a client 640 wide gives dx =
  // 10. The record keeps the position from before the pointer was moved back.
  input_mouse.dx = input_mouse.x - w / 2;
  input_mouse.dy = input_mouse.y - h / 2;
}

void input_SetRelativeMode(bool on) { plat_SetRelativeMouse(on); }

void input_ShowCursor() { plat_ShowCursor(true); }
void input_HideCursor() { plat_ShowCursor(false); }

// ---------------------------------------------------------------- joystick

void joy_SetAxes(uint32_t mask) { input_joy.axisMask = mask; }

// Clears the axis mask too, so a joy_SetAxes call has to come after this one to last.
void joy_Init(int) {
  std::memset(&input_joy, 0, sizeof input_joy);
  // The platform layer reaches no joystick device: the probe fails, exactly
  // as on a machine with none attached, and nothing reads the axes.
  input_joy.noJoystick = 1;
}

void joy_InitDefault() { joy_Init(1024); }
