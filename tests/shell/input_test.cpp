/*
 * Feeds key, character, mouse and wheel messages to the input layer, through the window procedure
 * or by direct calls, and reads back what it kept. A press goes into a ring that input_GetKey and
 * vms_GetKey empty, while a separate map tells which keys are held. A character has no event of
 * its own: it is written into the press before it, so the order is press, character, read. The
 * mouse side keeps a shared position and button record and also calls a handler. This state
 * outlives a test, so the fixture clears it before each one.
 */
#include "shell/input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/plat.h"
#include "shell/sys.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable has to be set before plat_Init, which picks the platform by it.
    setenv("BR2_PLATFORM", "headless", 1);
    ASSERT_EQ(plat_Init(), PLAT_HEADLESS);
    plat_HeadlessReset();
    sys_ResetForTests();
    input_ClearAll();
    input_ResetMouse();
  }
};

// One window message as the platform delivers it.
struct Msg {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
constexpr intptr_t kExt = static_cast<intptr_t>(KF_EXTENDED_BIT);

struct KeyCase {
  const char* name;
  std::vector<Msg> messages;
  std::vector<KeyEvent> events;  // the ring's contents afterwards, oldest first
};

// An event packs the key code in bits 0-7, its character in bits 8-15 and the modifiers on top:
// 0x01000000 extended, 0x02000000 shift, 0x08000000 control. Shift A with its character is
// 0x02004141, and control C with character 3 is 0x08000343.
TEST_F(InputTest, KeyMessagesBecomeRingEvents) {
  const KeyCase cases[] = {
      {"shift A with its character",
       {{WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, 'A', 0}, {WM_CHAR, 'A', 0}, {WM_KEYUP, 'A', 0},
        {WM_KEYUP, VK_SHIFT, 0}},
       {0x02000000u | VK_SHIFT, 0x02000000u | (0x41u << 8) | 0x41u}},
      {"right control is extended and sets control on its own event",
       {{WM_KEYDOWN, VK_CONTROL, kExt}},
       {0x09000000u | VK_CONTROL}},
      {"control C with its control character",
       {{WM_KEYDOWN, VK_CONTROL, 0}, {WM_KEYDOWN, 'C', 0}, {WM_CHAR, 3, 0}},
       {0x08000000u | VK_CONTROL, 0x08000000u | (3u << 8) | 'C'}},
      {"a character before any key press goes nowhere",
       {{WM_CHAR, 'x', 0}},
       {}},
      {"a release adds no event",
       {{WM_KEYUP, 'Q', 0}},
       {}},
      {"system keys go in too",
       {{WM_SYSKEYDOWN, VK_MENU, 0}, {WM_SYSKEYDOWN, VK_F4, 0}, {WM_SYSKEYUP, VK_F4, 0}},
       {VK_MENU, VK_F4}},
      {"codes are kept to 8 bits",
       {{WM_KEYDOWN, 0x141, 0}},
       {0x41}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases end with control still held; without the clear its 0x08000000 would show up in
    // the events of later cases.
    input_ClearAll();
    for (const Msg& m : c.messages) sys_WndProc(m.message, m.wParam, m.lParam);
    std::vector<KeyEvent> got;
    for (KeyEvent ev; (ev = input_GetKey()) != 0;) got.push_back(ev);
    EXPECT_EQ(got, c.events);
  }
}

TEST_F(InputTest, KeyDownMapFollowsPressesAndFocusLoss) {
  sys_WndProc(WM_KEYDOWN, VK_CONTROL, kExt);
  sys_WndProc(WM_KEYDOWN, 'W', 0);
  EXPECT_EQ(vms_KeyDown(VK_CONTROL), 1);
  EXPECT_EQ(vms_KeyDown('W'), 1);
  sys_WndProc(WM_KEYUP, 'W', 0);
  EXPECT_EQ(vms_KeyDown('W'), 0);
  // Losing the focus releases the held keys in the map, as their release messages may go to
  // another window.
  sys_WndProc(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(vms_KeyDown(VK_CONTROL), 0);
  EXPECT_EQ(sys_config.active.load(), 0u);
  EXPECT_EQ(input_KeyCount(), 2);  // focus loss keeps the unread presses
}

// A full ring keeps what it holds and drops new presses (and their
// characters) until something is read.
TEST_F(InputTest, FullRingDropsNewPresses) {
  // Key and character both follow from i, so each slot can be checked for its own press: i = 45
  // gives key 0x35 and character 0x2D. A ring that overwrote its oldest entries would begin at a
  // later i.
  for (int i = 0; i < 130; ++i) {
    input_KeyDown(static_cast<uint32_t>(0x30 + i % 40), 0);
    input_OnChar(static_cast<uint32_t>(i & 0x7F));
  }
  EXPECT_EQ(input_KeyCount(), kKeyRingSize);
  for (int i = 0; i < kKeyRingSize; ++i) {
    KeyEvent ev = input_GetKey();
    ASSERT_EQ(ev & 0xFF, static_cast<uint32_t>(0x30 + i % 40)) << i;
    ASSERT_EQ((ev >> 8) & 0xFF, static_cast<uint32_t>(i & 0x7F)) << i;
  }
  EXPECT_EQ(input_GetKey(), 0u);

  // Room again after reading: the next press goes in normally.
  input_KeyDown('Z', 0);
  input_OnChar('z');
  EXPECT_EQ(input_GetKey(), (uint32_t('z') << 8) | 'Z');
}

// If the dropped press left the last stored one open for characters, that 'A' would read back as
// 0x6241 instead of 0x41.
TEST_F(InputTest, CharacterAfterADroppedPressDoesNotTouchAnOlderEvent) {
  for (int i = 0; i < kKeyRingSize; ++i) input_KeyDown('A', 0);
  input_KeyDown('B', 0);  // dropped
  input_OnChar('b');
  for (int i = 0; i < kKeyRingSize; ++i) ASSERT_EQ(input_GetKey(), uint32_t('A'));
}

TEST_F(InputTest, FlushClearAndVmsRecord) {
  input_KeyDown(VK_SHIFT, 0);
  input_KeyDown(VK_RETURN, 0);
  input_OnChar('\r');
  // Flushing empties the ring but not the map of held keys, so shift still counts as down below.
  input_FlushKeys();
  EXPECT_EQ(input_GetKey(), 0u);
  input_OnChar('x');  // the flushed press takes no character any more
  EXPECT_EQ(vms_KeyDown(VK_SHIFT), 1);

  input_AddKeyEvent(VK_RETURN, kExt);
  input_OnChar('\r');
  const VmsKey* k = vms_GetKey();
  EXPECT_EQ(k->character, uint32_t('\r'));
  EXPECT_EQ(k->virtualKey, VK_RETURN);
  // The record holds the upper half of the event: shift, still held, gives 0x0200 and the extended
  // key 0x0100.
  EXPECT_EQ(k->flags, 0x0300u);
  // An empty ring yields a record of zeros, not a null pointer.
  k = vms_GetKey();
  EXPECT_EQ(k->character, 0u);
  EXPECT_EQ(k->virtualKey, 0u);
  EXPECT_EQ(k->flags, 0u);

  input_KeyDown('A', 0);
  input_ClearAll();
  EXPECT_EQ(vms_KeyDown(VK_SHIFT), 0);
  EXPECT_EQ(input_GetKey(), 0u);
}

std::vector<std::pair<uint32_t, uint32_t>> g_mouseCalls;
void recordMouse(uint32_t events, uint32_t buttons) { g_mouseCalls.push_back({events, buttons}); }

// Packs a position as mouse messages do, x in the low 16 bits and y in the high 16. The masks keep
// a negative x from spilling into y: (-3, 470) becomes 0x01D6FFFD.
intptr_t clientPos(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// Non-client buttons share the bits of the client ones, and a message without a bit, such as the
// double click, is passed on as its own number.
TEST_F(InputTest, MouseTranslatorEventBits) {
  struct Case {
    uint32_t message;
    uint32_t bits;
  };
  const Case cases[] = {
      {WM_MOUSEMOVE, 1},   {WM_LBUTTONDOWN, 2},   {WM_LBUTTONUP, 4},  {WM_RBUTTONDOWN, 8},
      {WM_RBUTTONUP, 16},  {WM_MBUTTONDOWN, 32},  {WM_MBUTTONUP, 64}, {WM_NCLBUTTONDOWN, 2},
      {WM_NCRBUTTONUP, 16}, {WM_NCMBUTTONDOWN, 32}, {WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK},
  };
  input_SetMouseHandler(recordMouse);
  for (const Case& c : cases) {
    g_mouseCalls.clear();
    input_OnMouse(MK_LBUTTON, clientPos(1, 2), c.message, 1);
    ASSERT_EQ(g_mouseCalls.size(), 1u) << c.message;
    EXPECT_EQ(g_mouseCalls[0].first, c.bits) << c.message;
    EXPECT_EQ(g_mouseCalls[0].second, MK_LBUTTON) << c.message;
  }
  input_SetMouseHandler(nullptr);
}

TEST_F(InputTest, MousePositionSignExtendedWithOffsetAndWithoutHandler) {
  // The offset is added only to the reported pair: -3 + 100 = 97 and 470 - 50 = 420. The raw x
  // must come out as -3, not 65533.
  input_SetMouseOffset(100, -50);
  sys_WndProc(WM_MOUSEMOVE, MK_RBUTTON, clientPos(-3, 470));
  EXPECT_EQ(input_mouse.x, -3);
  EXPECT_EQ(input_mouse.y, 470);
  EXPECT_EQ(input_mouse.reportedX, 97);
  EXPECT_EQ(input_mouse.reportedY, 420);
  EXPECT_EQ(input_mouse.buttons, MK_RBUTTON);

  // Non-client buttons keep the client position and set the shell's bits.
  sys_WndProc(WM_NCLBUTTONDOWN, 0, clientPos(900, 900));
  EXPECT_EQ(input_mouse.x, -3);
  // The right button stays set although wParam is 0, because a non-client message changes just its
  // own bit.
  EXPECT_EQ(input_mouse.buttons, MK_RBUTTON | 0x01u);
  sys_WndProc(WM_NCLBUTTONUP, 0, 0);
  EXPECT_EQ(input_mouse.buttons, MK_RBUTTON);
}

// One step takes a delta of 120, and what is left over is carried to the next message with its
// sign: 60 and 60 make one step up, 119 and -119 cancel out.
TEST_F(InputTest, WheelStepsCarryPartialDeltas) {
  struct Case {
    std::vector<int> deltas;
    int ups, downs;
  };
  const Case cases[] = {
      {{60}, 0, 0},
      {{60, 60}, 1, 0},
      {{-240}, 0, 2},
      {{360, -120}, 3, 1},
      {{119, -119}, 0, 0},
  };
  input_SetMouseHandler(recordMouse);
  for (const Case& c : cases) {
    // Drops the carried remainder. With 60 left from an earlier case, -240 would come to -180 and
    // give one step down instead of two.
    input_ResetMouse();
    input_SetMouseHandler(recordMouse);
    g_mouseCalls.clear();
    for (int d : c.deltas) {
      // The delta is a signed 16-bit value in the high word: -240 is 0xFF10 there. Going through
      // uint16_t keeps the sign from filling the bits above it.
      uintptr_t wp = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(d))) << 16;
      sys_WndProc(WM_MOUSEWHEEL, wp, 0);
    }
    int ups = 0, downs = 0;
    for (auto& call : g_mouseCalls) {
      ups += call.first == MOUSEEV_WHEELUP;
      downs += call.first == MOUSEEV_WHEELDOWN;
    }
    EXPECT_EQ(ups, c.ups) << c.deltas.size() << " " << c.deltas[0];
    EXPECT_EQ(downs, c.downs) << c.deltas.size() << " " << c.deltas[0];
  }
  input_SetMouseHandler(nullptr);
}

TEST_F(InputTest, JoystickProbeReportsNone) {
  input_joy.axisMask = 0;
  joy_InitDefault();
  EXPECT_EQ(input_joy.noJoystick, 1);
}

}  // namespace
