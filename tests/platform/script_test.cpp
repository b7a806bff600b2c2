/*
 * Follows input scripts from their text to the window messages they cause. The ScriptParse tests
 * call script_Parse alone and look at the events or the error text. The ScriptRun tests load a
 * script, move the simulated clock and drain the queue, and the InjectTest ones look at the bits
 * of injected mouse, key and focus messages. The clock stands still until a call moves it, so
 * message times can be compared exactly.
 */
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/plat.h"
#include "tests/platform/helpers.h"

namespace {

std::vector<ScriptEvent> ParseOk(const std::string& text) {
  std::vector<ScriptEvent> ev;
  std::string err;
  // This has to be an EXPECT: the ASSERT macros return without a value, which a function with a
  // result does not allow.
  EXPECT_TRUE(script_Parse(text.data(), text.size(), &ev, &err)) << err;
  return ev;
}

}  // namespace

TEST(ScriptParse, EveryEventKind) {
  const auto ev = ParseOk(
      "# a comment\n"
      "\n"
      "   \t\n"
      "100 key down ESCAPE\r\n"
      "120 key up 0x1B\n"
      "121 key down rcontrol\n"
      "122 key down control ext\n"
      "125 key down q\n"
      "130 char a\n"
      "131 char space\n"
      "132 char 0xE9\n"
      "140 type Hello  world \n"
      "200 mouse move 320 240\n"
      "210 mouse down left -5 +7\n"
      "220 mouse up middle 32767 -32768\n"
      "230 wheel -120\n"
      "240 focus out\n"
      "240 focus in\n"
      "5000\tclose   \n");
  // The text has 19 lines; the comment, the empty line and the one with only white space give no
  // event. A carriage return before the line end, a tab after the time and blanks after the last
  // word are accepted.
  ASSERT_EQ(ev.size(), 16u);
  EXPECT_EQ(ev[0].time, 100u);
  EXPECT_EQ(ev[0].kind, SCRIPT_KEY);
  EXPECT_TRUE(ev[0].down);
  EXPECT_EQ(ev[0].vk, static_cast<uint32_t>(VK_ESCAPE));
  // Lines are counted from 1, and those that give no event count too, so an error points at the
  // place seen in an editor.
  EXPECT_EQ(ev[0].line, 4);
  EXPECT_FALSE(ev[1].down);
  EXPECT_EQ(ev[1].vk, 0x1Bu);
  EXPECT_EQ(ev[2].vk, static_cast<uint32_t>(VK_RCONTROL));
  // The name rcontrol has a key code of its own and leaves the flag clear; on the next line the
  // plain control key gets it from the word ext.
  EXPECT_FALSE(ev[2].ext);
  EXPECT_EQ(ev[3].vk, static_cast<uint32_t>(VK_CONTROL));
  EXPECT_TRUE(ev[3].ext);
  EXPECT_EQ(ev[4].vk, static_cast<uint32_t>('Q'));
  EXPECT_EQ(ev[5].kind, SCRIPT_CHAR);
  EXPECT_EQ(ev[5].ch, static_cast<uint32_t>('a'));
  EXPECT_EQ(ev[6].ch, static_cast<uint32_t>(' '));
  EXPECT_EQ(ev[7].ch, 0xE9u);
  EXPECT_EQ(ev[8].kind, SCRIPT_TYPE);
  // The type event takes the rest of its line as it stands, so the double space and the one at the
  // end are both kept.
  EXPECT_EQ(ev[8].text, "Hello  world ");
  EXPECT_EQ(ev[9].kind, SCRIPT_MOVE);
  EXPECT_EQ(ev[9].x, 320);
  EXPECT_EQ(ev[9].y, 240);
  EXPECT_EQ(ev[10].kind, SCRIPT_BUTTON);
  EXPECT_EQ(ev[10].button, 0);
  EXPECT_EQ(ev[10].x, -5);
  EXPECT_EQ(ev[10].y, 7);
  // Buttons go by number, with left as 0 and middle as 2.
  EXPECT_EQ(ev[11].button, 2);
  EXPECT_FALSE(ev[11].down);
  // These are the limits of a signed 16-bit number, which is all that half of an lParam can hold.
  // The failing cases below include 40000 for that reason.
  EXPECT_EQ(ev[11].x, 32767);
  EXPECT_EQ(ev[11].y, -32768);
  EXPECT_EQ(ev[12].kind, SCRIPT_WHEEL);
  EXPECT_EQ(ev[12].delta, -120);
  EXPECT_EQ(ev[13].kind, SCRIPT_FOCUS);
  // For focus events the down field holds the direction: false for out, true for in.
  EXPECT_FALSE(ev[13].down);
  EXPECT_TRUE(ev[14].down);
  EXPECT_EQ(ev[15].kind, SCRIPT_CLOSE);
  EXPECT_EQ(ev[15].time, 5000u);
}

TEST(ScriptParse, BadLinesNameTheLineAndTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The time 4294967296 is 2 to the power 32, one more than 32 bits can hold. Key and character
  // codes must fit in one byte, so 0x100 is refused, and key code 0 is refused too. Two events may
  // share a time, as the lines at 240 in the test above do, but a later line may not go back from
  // 200 to 100.
  const Case cases[] = {
      {"abc close", "line 1: bad time"},
      {"-5 close", "line 1: bad time"},
      {"4294967296 close", "line 1: bad time"},
      {"100", "line 1: missing event"},
      {"100 jump", "line 1: unknown event \"jump\""},
      {"100 key sideways A", "line 1: key wants"},
      {"100 key down", "line 1: key wants a key name"},
      {"# ok\n100 key down NOSUCHKEY", "line 2: unknown key \"NOSUCHKEY\""},
      {"100 key down 0x100", "line 1: unknown key"},
      {"100 key down 0x00", "line 1: unknown key"},
      {"100 key down A extended", "line 1: unexpected \"extended\""},
      {"100 char", "line 1: char wants"},
      {"100 char ab", "line 1: char wants"},
      {"100 char 0x100", "line 1: char wants"},
      {"100 type", "line 1: type wants text"},
      {"100 type caf\xC3\xA9", "line 1: type takes printable ASCII"},
      {"100 mouse move 1", "line 1: mouse wants two coordinates"},
      {"100 mouse move 1 40000", "line 1: mouse wants two coordinates"},
      {"100 mouse move 1 2 3", "line 1: unexpected text"},
      {"100 mouse down thumb 1 2", "line 1: mouse button must be"},
      {"100 mouse hover 1 2", "line 1: mouse wants move"},
      {"100 wheel", "line 1: wheel wants"},
      {"100 wheel 1e3", "line 1: wheel wants"},
      {"100 focus maybe", "line 1: focus wants"},
      {"100 close now", "line 1: unexpected text"},
      {"200 close\n100 close", "line 2: time 100 is before the previous event's 200"},
  };
  for (const Case& c : cases) {
    // Starts with one element so that a parser that clears the list before failing is caught, as
    // well as one that leaves half its events in it.
    std::vector<ScriptEvent> ev(1);
    std::string err;
    EXPECT_FALSE(script_Parse(c.text, std::strlen(c.text), &ev, &err)) << c.text;
    // The expected text only has to occur in the message, so most cases pin down the line number
    // and the start of the reason and leave the rest of the wording free.
    EXPECT_NE(err.find(std::string("input script ") + c.error), std::string::npos) << c.text << " -> " << err;
    EXPECT_EQ(ev.size(), 1u);  // untouched on failure
  }
}

TEST(ScriptParse, LimitsAndOddBytes) {
  std::string err;
  // The length is given because a plain C string would end at the NUL. The first line takes 10
  // bytes and the second another 10, the NUL among them.
  const std::string nul("100 close\n200 cl\0se\n", 20);
  // The event list may be null; the text is then only checked.
  EXPECT_FALSE(script_Parse(nul.data(), nul.size(), nullptr, &err));
  EXPECT_NE(err.find("line 2: NUL byte"), std::string::npos);
  // The nine characters of "100 type " come on top of kScriptMaxLine, so the line stays too long
  // if that limit is changed.
  const std::string longLine = "100 type " + std::string(kScriptMaxLine, 'x');
  EXPECT_FALSE(script_Parse(longLine.data(), longLine.size(), nullptr, &err));
  EXPECT_NE(err.find("line too long"), std::string::npos);
  // An empty script is valid, even as a null pointer with length 0.
  EXPECT_TRUE(script_Parse(nullptr, 0, nullptr, &err));
  EXPECT_TRUE(script_Parse("100 close", 9, nullptr, &err));  // no final newline
}

using ScriptRun = HeadlessTest;

TEST_F(ScriptRun, EventsArriveWhenTheClockReachesThem) {
  ASSERT_TRUE(plat_HeadlessLoadScript(
      "0 mouse move 5 6\n"
      "100 key down ESCAPE\n"
      "100 char 0x1B\n"
      "120 key up ESCAPE\n"
      "200 close\n"));
  EXPECT_STREQ(plat_HeadlessScriptError(), "");
  // An event at time 0 is due at once and needs no advance of the clock.
  auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, static_cast<uint32_t>(WM_MOUSEMOVE));
  // Stops one tick short of the events at 100, which shows that nothing arrives early.
  plat_HeadlessAdvance(99);
  EXPECT_TRUE(Drain().empty());
  plat_HeadlessAdvance(1);
  msgs = Drain();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, static_cast<uint32_t>(WM_KEYDOWN));
  EXPECT_EQ(msgs[0].wParam, static_cast<uintptr_t>(VK_ESCAPE));
  EXPECT_EQ(msgs[0].time, 100u);
  EXPECT_EQ(msgs[1].message, static_cast<uint32_t>(WM_CHAR));
  EXPECT_EQ(msgs[1].wParam, 27u);
  // Sleeping moves the simulated clock as well, here from 100 to 300. The two events passed on the
  // way keep their own times, 120 and 200, instead of the time at which the sleep ended.
  plat_Sleep(200);
  msgs = Drain();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, static_cast<uint32_t>(WM_KEYUP));
  EXPECT_EQ(msgs[0].time, 120u);
  EXPECT_EQ(msgs[1].message, static_cast<uint32_t>(WM_CLOSE));
  EXPECT_EQ(msgs[1].time, 200u);
}

TEST_F(ScriptRun, TypeSendsKeyCharKeyPerCharacter) {
  ASSERT_TRUE(plat_HeadlessLoadScript("0 type a!\n"));
  const auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 6u);
  const uint32_t kinds[6] = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  // The key messages carry the key and WM_CHAR the character, so '!' arrives between a press and a
  // release of the 1 key. No Shift message is sent for it, which is why two characters make six
  // messages.
  const uintptr_t params[6] = {'A', 'a', 'A', '1', '!', '1'};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(msgs[i].message, kinds[i]) << i;
    EXPECT_EQ(msgs[i].wParam, params[i]) << i;
  }
}

TEST_F(ScriptRun, ABadScriptIsRefusedAndTheOldOneKept) {
  ASSERT_TRUE(plat_HeadlessLoadScript("50 close\n"));
  EXPECT_FALSE(plat_HeadlessLoadScript("10 close\n20 key down\n"));
  EXPECT_STREQ(plat_HeadlessScriptError(), "input script line 2: key wants a key name");
  plat_HeadlessAdvance(50);
  const auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  // The time shows which script ran: the refused one also had a valid close, at 10, and not even
  // that line was taken over.
  EXPECT_EQ(msgs[0].time, 50u);
}

TEST_F(ScriptRun, TimersAndScriptLinesInterleaveByTime) {
  // The timer takes a plain function pointer, so the lambda cannot capture and needs a static to
  // write to. A static outlives the test, hence the clear in case the test is run again in the
  // same process.
  static std::vector<uint32_t> seen;
  seen.clear();
  const int id = plat_TimerStart(
      25, [](void*) { seen.push_back(plat_GetTickCount()); }, nullptr);
  ASSERT_TRUE(plat_HeadlessLoadScript("60 close\n"));
  plat_HeadlessAdvance(100);
  plat_TimerStop(id);
  // The callback reads the clock itself. Had the advance jumped straight to 100, all four entries
  // would be 100; instead the clock halts at each due time, and a timer due exactly at the end
  // still runs.
  EXPECT_EQ(seen, (std::vector<uint32_t>{25, 50, 75, 100}));
  const auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].time, 60u);
}

using InjectTest = HeadlessTest;

TEST_F(InjectTest, MouseMessagesCarryFlagsAndSignedClientCoordinates) {
  plat_HeadlessKey(VK_SHIFT, true, false);
  plat_HeadlessMouseButton(0, true, -3, 470);
  plat_HeadlessMouseButton(1, true, 10, 20);
  plat_HeadlessMouseMove(11, 21);
  plat_HeadlessMouseButton(0, false, 12, 22);
  plat_HeadlessWheel(-240);
  const auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 6u);
  EXPECT_EQ(msgs[1].message, static_cast<uint32_t>(WM_LBUTTONDOWN));
  // Index 0 is the Shift key press. The flags show the state after the change, so a button is
  // already part of its own press message and, further down, no longer part of its own release.
  EXPECT_EQ(msgs[1].wParam, static_cast<uintptr_t>(MK_LBUTTON | MK_SHIFT));
  // The coordinates are packed as 16-bit halves, where -3 is stored as 0xFFFD. Only the cast to a
  // signed 16-bit type brings the sign back.
  EXPECT_EQ(static_cast<int16_t>(msgs[1].lParam & 0xFFFF), -3);
  EXPECT_EQ(static_cast<int16_t>((msgs[1].lParam >> 16) & 0xFFFF), 470);
  EXPECT_EQ(msgs[2].message, static_cast<uint32_t>(WM_RBUTTONDOWN));
  EXPECT_EQ(msgs[3].message, static_cast<uint32_t>(WM_MOUSEMOVE));
  EXPECT_EQ(msgs[3].wParam, static_cast<uintptr_t>(MK_LBUTTON | MK_RBUTTON | MK_SHIFT));
  EXPECT_EQ(msgs[4].message, static_cast<uint32_t>(WM_LBUTTONUP));
  EXPECT_EQ(msgs[4].wParam, static_cast<uintptr_t>(MK_RBUTTON | MK_SHIFT));
  EXPECT_EQ(msgs[5].message, static_cast<uint32_t>(WM_MOUSEWHEEL));
  // The high half of wParam holds the signed wheel delta, with -240 stored as 0xFF10, and the low
  // half holds the same button and Shift flags as other mouse messages.
  EXPECT_EQ(static_cast<int16_t>((msgs[5].wParam >> 16) & 0xFFFF), -240);
  EXPECT_EQ(msgs[5].wParam & 0xFFFF, static_cast<uintptr_t>(MK_RBUTTON | MK_SHIFT));
}

TEST_F(InjectTest, KeyMessagesFollowTheDesktopsBits) {
  plat_HeadlessKey('A', true, false);
  plat_HeadlessKey('A', true, false);  // auto-repeat
  plat_HeadlessKey('A', false, false);
  plat_HeadlessKey(VK_CONTROL, true, true);
  plat_HeadlessKey(VK_CONTROL, false, true);
  plat_HeadlessKey(VK_MENU, true, false);
  plat_HeadlessKey('X', true, false);
  plat_HeadlessKey(VK_MENU, false, false);
  plat_HeadlessKey(VK_F10, true, false);
  const auto m = Drain();
  ASSERT_EQ(m.size(), 9u);
  auto bits = [](const PlatMsg& x) { return static_cast<uint32_t>(x.lParam); };
  EXPECT_EQ(m[0].message, static_cast<uint32_t>(WM_KEYDOWN));
  EXPECT_EQ(bits(m[0]) & 0xFFFF, 1u);
  EXPECT_EQ((bits(m[0]) >> 16) & 0xFF, 0x1Eu);
  EXPECT_EQ(bits(m[0]) & (KF_REPEAT_BIT | KF_UP_BIT), 0u);
  // The second press had no release before it, and that alone marks it as a repeat.
  EXPECT_EQ(bits(m[1]) & KF_REPEAT_BIT, KF_REPEAT_BIT);
  EXPECT_EQ(m[2].message, static_cast<uint32_t>(WM_KEYUP));
  EXPECT_EQ(bits(m[2]) & KF_UP_BIT, KF_UP_BIT);
  EXPECT_EQ(bits(m[3]) & KF_EXTENDED_BIT, KF_EXTENDED_BIT);
  EXPECT_EQ(m[5].message, static_cast<uint32_t>(WM_SYSKEYDOWN));
  // X becomes a system key because Alt went down in the call before and is still held; no flag is
  // passed for it. F10 at the end is one without Alt.
  EXPECT_EQ(m[6].message, static_cast<uint32_t>(WM_SYSKEYDOWN));
  EXPECT_EQ(bits(m[6]) & KF_ALTDOWN_BIT, KF_ALTDOWN_BIT);
  EXPECT_EQ(m[7].message, static_cast<uint32_t>(WM_SYSKEYUP));
  EXPECT_EQ(m[8].message, static_cast<uint32_t>(WM_SYSKEYDOWN));
}

TEST_F(InjectTest, FocusLossFromTheScriptReleasesCapture) {
  ASSERT_TRUE(plat_CreateWindow("w", 0, 0, 640, 480));
  // Removes the two focus messages that creating the window queues, so the indexes below count
  // from the script's own.
  Drain();
  plat_SetCapture();
  ASSERT_TRUE(plat_HeadlessLoadScript("0 focus out\n0 focus out\n0 focus in\n"));
  const auto m = Drain();
  // The second "focus out" finds the focus already gone and adds nothing. The first gives three
  // messages, with the loss of capture ahead of the focus change, and "focus in" gives two.
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].message, static_cast<uint32_t>(WM_CAPTURECHANGED));
  EXPECT_EQ(m[1].message, static_cast<uint32_t>(WM_ACTIVATEAPP));
  EXPECT_EQ(m[1].wParam, 0u);
  EXPECT_EQ(m[2].message, static_cast<uint32_t>(WM_KILLFOCUS));
  EXPECT_EQ(m[3].message, static_cast<uint32_t>(WM_ACTIVATEAPP));
  EXPECT_EQ(m[3].wParam, 1u);
  EXPECT_EQ(m[4].message, static_cast<uint32_t>(WM_SETFOCUS));
}
