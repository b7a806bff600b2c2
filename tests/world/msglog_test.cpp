// The message logs, the text prompt and chat lines.
#include "world/msglog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/session.h"
#include "platform/winmsg.h"
#include "world/chat.h"
#include "world/prompt.h"

namespace {

// The widthOf hook hands this value to the log for either log number. A test sets it before adding
// lines, or before msglog_Rewrap when the lines are already stored.
int g_width = 100;
// Ten pixels a character; breaks at the last blank that fits, continuation
// lines start two characters in (the font's rule with a fixed glyph width).
int tenPixels(char* text, int width) {
  // Splits the text in place: the blank at each break becomes a terminator, so the pieces lie one
  // after another in the caller's buffer and the return value says how many there are. pos holds
  // the pixels already used on the current line.
  int lines = 0, pos = 0;
  for (;;) {
    lines++;
    // At 100 px the rest "cccc" needs 40 px plus the 20 px indent, so it fits and ends the loop.
    if (int(std::strlen(text)) * 10 + pos <= width) return lines;
    char* blank = nullptr;
    char* q = text;
    for (; *q; q++) {
      // The blank is noted before its own ten pixels are added, so a break needs no room for the
      // blank itself. At 60 px an indented "xxxx" fills the line exactly and still breaks after
      // its last x.
      if (*q == ' ') blank = q;
      pos += 10;
      if (pos > width) break;
    }
    // With no blank to break at, the rest stays one piece however wide it is. Going on without a
    // blank would write through a null pointer.
    if (!*q || !blank) return lines;
    *blank = '\0';
    text = blank + 1;
    pos = 20;
  }
}
int widthOf(int) { return g_width; }

struct LogFixture : ::testing::Test {
  void SetUp() override {
    MsglogHooks h{widthOf, tenPixels};
    msglog_SetHooks(&h);
    msglog_Clear();
    g_width = 100;
  }
  void TearDown() override { msglog_SetHooks(nullptr); }
  // Collects the display lines from index 0, the newest, so the pieces of one message come out
  // last piece first. An empty text ends the list.
  static std::vector<std::string> wrapped(int log) {
    std::vector<std::string> out;
    const MsgLine* l = msglog_Lines(log, 1);
    for (int i = 0; i < MSGLOG_LINES && l[i].text[0]; i++) out.push_back(l[i].text);
    return out;
  }
};

TEST_F(LogFixture, WrapsIntoPiecesFirstOldestIndented) {
  msglog_AddSystem("aaaa bbbb cccc", 0x123456);
  // 100 px: "aaaa bbbb" fits (90), then "  cccc".
  const auto w = wrapped(MSGLOG_SYSTEM);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1], "aaaa bbbb");
  // tenPixels merely reserves 20 px for the indent; the two blanks seen here are put in by the
  // log.
  EXPECT_EQ(w[0], "  cccc");
  EXPECT_EQ(msglog_Lines(MSGLOG_SYSTEM, 1)[0].colour, 0x123456);
  EXPECT_STREQ(msglog_Lines(MSGLOG_SYSTEM, 0)[0].text, "aaaa bbbb cccc");
  EXPECT_TRUE(wrapped(MSGLOG_CHAT).empty());
}

// Gives exactly n characters of repeated "word ". At 119 or 59 characters the cut falls at the end
// of a word, so no trailing blank upsets the comparisons below.
std::string longLine(int n) {
  std::string s;
  while (int(s.size()) < n) s += "word ";
  s.resize(size_t(n));
  return s;
}

struct WidthCase {
  int width;
  size_t lines;
};

// The 119 characters kept are 24 words. At 200 px the first piece holds 4 words and the indented
// ones 3, so 4 + 6 * 3 + 2 makes 8 pieces. At 600 px it is 12 + 11 + 1, which makes 3.
TEST_F(LogFixture, LongLineStoredRawAt119AndWrappedByWidth) {
  const std::string text = longLine(130);
  for (const WidthCase c : {WidthCase{200, 8}, WidthCase{600, 3}}) {
    msglog_Clear();
    g_width = c.width;
    msglog_AddSystem(text.c_str(), 1);
    EXPECT_EQ(std::strlen(msglog_Lines(MSGLOG_SYSTEM, 0)[0].text), 119u);
    const auto w = wrapped(MSGLOG_SYSTEM);
    EXPECT_EQ(w.size(), c.lines) << c.width;
    // Every character of the raw line is in some piece, in order.
    std::string joined;
    // Walks from the highest index, the oldest piece, down to the newest. Each later piece loses
    // its two indent blanks and gets back the one blank that the break replaced.
    for (size_t i = w.size(); i-- > 0;) joined += (i + 1 == w.size() ? w[i] : " " + w[i].substr(2));
    EXPECT_EQ(joined, text.substr(0, 119)) << c.width;
  }
}

TEST_F(LogFixture, UnterminatedTextIsCopiedBounded) {
  char raw[300];
  std::memset(raw, 'x', sizeof raw);  // no terminator, no blanks
  // The zero stands far beyond the 119 characters the log keeps, so the stored length shows the
  // log's own limit and not the end of the source.
  raw[299] = 0;
  msglog_AddChat(raw, 2);
  EXPECT_EQ(std::strlen(msglog_Lines(MSGLOG_CHAT, 0)[0].text), 119u);
  EXPECT_EQ(wrapped(MSGLOG_CHAT).size(), 1u);  // no blank: one piece
  msglog_AddChat("%s%n%s", 2);  // a text, never a format
  EXPECT_STREQ(msglog_Lines(MSGLOG_CHAT, 0)[0].text, "%s%n%s");
  // A null text still takes a line: the newest raw entry becomes empty instead of keeping the
  // format-like text.
  msglog_AddChat(nullptr, 2);
  EXPECT_STREQ(msglog_Lines(MSGLOG_CHAT, 0)[0].text, "");
}

TEST_F(LogFixture, OneMessageTakesAtMostTheDisplayLines) {
  // At 45 px "a a" takes 30 px, but an indented line has room for one letter before the third
  // character passes the edge. The 59 letters give 1 + 57 = 58 pieces, more than the log displays,
  // and the later ones are dropped.
  g_width = 45;  // "a a", then pieces of one word each
  std::string text;
  for (int i = 0; i < 59; i++) text += "a ";
  msglog_AddSystem(text.c_str(), 1);
  const MsgLine* l = msglog_Lines(MSGLOG_SYSTEM, 1);
  EXPECT_STREQ(l[MSGLOG_LINES - 1].text, "a a");  // its first pieces are kept
  EXPECT_STREQ(l[0].text, "  a");
}

TEST_F(LogFixture, RawBufferKeepsTheLast40) {
  // Index i of the raw log holds message 44 - i, so index 39 is message 5 and messages 0 to 4 have
  // fallen out.
  for (int i = 0; i < 45; i++) msglog_AddChat(std::to_string(i).c_str(), i);
  const MsgLine* raw = msglog_Lines(MSGLOG_CHAT, 0);
  EXPECT_STREQ(raw[0].text, "44");
  EXPECT_STREQ(raw[39].text, "5");
}

TEST_F(LogFixture, RewrapKeepsTheNewestLines) {
  g_width = 600;
  for (int i = 0; i < 30; i++) msglog_AddSystem(("m" + std::to_string(i) + " xxxx yyyy").c_str(), i);
  // At 600 px each message is one line; at 60 px each takes three.
  EXPECT_EQ(wrapped(MSGLOG_SYSTEM).size(), 30u);
  g_width = 60;
  // Changing g_width does not touch lines already wrapped; this call splits the stored messages
  // again at the new width.
  msglog_Rewrap();
  const auto w = wrapped(MSGLOG_SYSTEM);
  ASSERT_EQ(w.size(), 40u);
  EXPECT_EQ(w[2], "m29");
  EXPECT_EQ(w[1], "  xxxx");
  EXPECT_EQ(w[0], "  yyyy");
  // 13 whole messages (39 lines), then the newest piece of the 14th.
  EXPECT_EQ(w[38], "m17");
  EXPECT_EQ(w[39], "  yyyy");
  // The colour was set to the message number, so it shows that the last slot belongs to message
  // 16, whose two older pieces no longer fit.
  EXPECT_EQ(msglog_Lines(MSGLOG_SYSTEM, 1)[39].colour, 16);
}

// The prompt.
const char* g_got = nullptr;
std::string g_gotText;
int g_calls = 0;
// Turns a null text into "(null)", so that a cancelled prompt can be told from one that sent
// nothing or has not called back. The copy in g_gotText stays readable after the prompt's own
// buffer changes.
void record(const char* t) {
  g_calls++;
  g_got = t;
  g_gotText = t ? t : "(null)";
}

struct PromptFixture : ::testing::Test {
  // Also called directly by the table test to start each row fresh. The history is reset because
  // it outlives a closed prompt.
  void SetUp() override {
    prompt_Close();
    prompt_ResetHistory();
    g_calls = 0;
    g_gotText.clear();
  }
  static void type(const char* s) {
    // A typed character and the key it came from (letters are their upper-case codes).
    for (; *s; s++) {
      const char c = *s;
      // 'a' is 97 and gives key 65. Characters other than small letters and the blank pass key 0,
      // so they reach the prompt as text alone.
      const uint32_t vk = c >= 'a' && c <= 'z' ? uint32_t(c - 32) : c == ' ' ? VK_SPACE : 0u;
      prompt_OnKey(uint32_t(uint8_t(c)), vk);
    }
  }
  // Return closes the prompt and puts the line in the history, so each call has to open a new
  // prompt.
  static void send(const char* s) {
    prompt_Start("Say", "", record, 60);
    type(s);
    prompt_OnKey(0, VK_RETURN);
  }
};

TEST_F(PromptFixture, StartNeedsACallbackAndAMaximum) {
  struct Case {
    PromptDone cb;
    int maximum;
    bool open;
  };
  for (const Case c : {Case{nullptr, 60, false}, Case{record, 0, false}, Case{record, -3, false},
                       Case{record, 1, true}, Case{record, 500, true}}) {
    // Closes what the row before left open; otherwise a refused start could look like a successful
    // one.
    prompt_Close();
    prompt_Start("T", "init", c.cb, c.maximum);
    EXPECT_EQ(prompt_IsActive(), c.open) << c.maximum;
    if (!c.open) {
      EXPECT_EQ(prompt_GetText(), nullptr);
    }
  }
  EXPECT_STREQ(prompt_GetTitle(), "T");
  EXPECT_STREQ(prompt_GetText(), "init");
}

TEST_F(PromptFixture, KeysTable) {
  struct Case {
    const char* typed;
    uint32_t key;
    const char* text;  // the text after the key; null: closed
    const char* got;
  };
  // Backspace and an empty start never call back, so got stays empty. Escape calls back with null
  // and Return with the typed text.
  const Case cases[] = {
      {"abc", VK_BACK, "ab", ""},
      {"", VK_BACK, "", ""},
      {"hi", VK_ESCAPE, nullptr, "(null)"},
      {"hello", VK_RETURN, nullptr, "hello"},
  };
  for (const Case& c : cases) {
    SetUp();
    prompt_Start("Say", "", record, 60);
    type(c.typed);
    prompt_OnKey(0, c.key);
    if (c.text) {
      EXPECT_STREQ(prompt_GetText(), c.text) << c.typed;
    } else {
      EXPECT_FALSE(prompt_IsActive());
    }
    EXPECT_EQ(g_gotText, c.got) << c.typed;
  }
}

TEST_F(PromptFixture, RefusesCharactersBeyondTheMaximum) {
  prompt_Start("Say", "", record, 60);
  type(longLine(70).c_str());
  EXPECT_EQ(std::strlen(prompt_GetText()), 60u);
  // A maximum of 1000 is more than the buffer holds, so here the buffer is the limit: PROMPT_TEXT
  // - 1 characters and the terminator.
  prompt_Start("Cmd", "", record, 1000);
  type(longLine(150).c_str());
  EXPECT_EQ(std::strlen(prompt_GetText()), size_t(PROMPT_TEXT - 1));
}

TEST_F(PromptFixture, UpRecallsTheLastLineDownCyclesTheHistory) {
  for (const char* s : {"one", "two", "three", "four", "five"}) send(s);
  send("three");  // already in the history: not added again
  EXPECT_STREQ(prompt_History(0), "five");
  EXPECT_STREQ(prompt_LastSent(), "three");
  prompt_Start("Say", "", record, 60);
  // Up takes the last line sent, "three", even though "five" is the newest history entry. It does
  // not move the place Down starts from, so the first Down still gives "five".
  prompt_OnKey(0, VK_UP);
  EXPECT_STREQ(prompt_GetText(), "three");
  // Down goes from the newest entry to older ones and returns to the newest after "one".
  const char* expected[] = {"five", "four", "three", "two", "one", "five"};
  for (const char* e : expected) {
    prompt_OnKey(0, VK_DOWN);
    EXPECT_STREQ(prompt_GetText(), e);
  }
  send("six");
  EXPECT_STREQ(prompt_History(0), "six");
  EXPECT_STREQ(prompt_History(4), "two");
}

TEST_F(PromptFixture, FunctionKeysTakeTheMacrosBounded) {
  // Filling the whole table leaves its entries without a terminator, so a macro has to be cut at
  // SESSION_CHAT_LEN when it is read. Entry 1 is then made a normal string.
  std::memset(g_session.chatTexts, 'm', sizeof g_session.chatTexts);  // unterminated
  std::strcpy(g_session.chatTexts[1], "go go go");
  prompt_Start("Say", "", record, 60);
  // F2 takes entry 1, since the entries count from F1. F10 below replaces this text: appending
  // would give more than SESSION_CHAT_LEN characters.
  prompt_OnKey(0, VK_F1 + 1);
  EXPECT_STREQ(prompt_GetText(), "go go go");
  prompt_OnKey(0, VK_F10);
  EXPECT_EQ(std::strlen(prompt_GetText()), size_t(SESSION_CHAT_LEN));
  prompt_Start("Say", "", record, 10);
  prompt_OnKey(0, VK_F1);
  EXPECT_EQ(std::strlen(prompt_GetText()), 10u);
  // The session is global, so the unterminated macros must not stay behind for later tests.
  std::memset(g_session.chatTexts, 0, sizeof g_session.chatTexts);
}

// Chat lines.
struct Sent {
  int channel;
  std::string line;
};
std::vector<Sent> g_sent;
int32_t g_now = 0;
void sendHook(int channel, const char* line) { g_sent.push_back({channel, line}); }
int32_t ticksHook() { return g_now; }

// Builds on the log fixture because a repeated line that is held back goes to the chat log instead
// of the send hook.
struct ChatFixture : LogFixture {
  void SetUp() override {
    LogFixture::SetUp();
    ChatHooks h{sendHook, ticksHook};
    chat_SetHooks(&h);
    chat_ResetSpam();
    g_sent.clear();
    g_now = 1000;
    std::strcpy(g_session.playerName, "Kestrel");
    // A non-zero local player keeps channels 4 and 5 shut; the test for them sets it to 0.
    g_session.localPlayer = 1;
  }
  void TearDown() override {
    chat_SetHooks(nullptr);
    LogFixture::TearDown();
  }
};

TEST_F(ChatFixture, SendsNameAndTextOnTheChannel) {
  chat_SendAll("hello");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].channel, 1);
  EXPECT_EQ(g_sent[0].line, "Kestrel: hello");
  EXPECT_EQ(chat_SentTick(), 1000);
  chat_SendAll("");
  chat_SendAll(nullptr);
  EXPECT_EQ(g_sent.size(), 1u);
}

// A repeat is held back up to and including 1280 ticks after the first send. The player then sees
// the bare text, without the name, in the colour of its channel: 0x00ff00 for team and 0x1040ff
// for all.
TEST_F(ChatFixture, SpamFilterAt1280And1281Ticks) {
  struct Case {
    int32_t later;
    size_t sent;
  };
  for (const Case c : {Case{0, 1}, Case{1280, 1}, Case{1281, 2}}) {
    SetUp();
    chat_SendTeam("again");
    g_now += c.later;
    chat_SendTeam("again");
    EXPECT_EQ(g_sent.size(), c.sent) << c.later;
    if (c.sent == 1) {
      EXPECT_STREQ(msglog_Lines(MSGLOG_CHAT, 0)[0].text, "again");
      EXPECT_EQ(msglog_Lines(MSGLOG_CHAT, 0)[0].colour, 0x00ff00);
    }
  }
  SetUp();
  chat_SendAll("x");
  chat_SendAll("x");
  EXPECT_EQ(msglog_Lines(MSGLOG_CHAT, 0)[0].colour, 0x1040ff);
}

TEST_F(ChatFixture, SpamFilterAcrossTheTickLimit) {
  g_now = INT32_MAX - 100;
  chat_SendAll("wrap");
  g_now = INT32_MIN + 100;  // 201 ticks later
  chat_SendAll("wrap");
  EXPECT_EQ(g_sent.size(), 1u);
  // This is 1301 ticks after the first send but 1100 after the repeat that was held back. The line
  // goes out, so a held repeat does not restart the wait.
  g_now = INT32_MIN + 1200;
  chat_SendAll("wrap");
  EXPECT_EQ(g_sent.size(), 2u);
}

TEST_F(ChatFixture, SpamFilterForgetsTheOldestOf16) {
  for (int i = 0; i < 17; i++) chat_SendAll(("line " + std::to_string(i)).c_str());
  chat_SendAll("line 0");  // pushed out: sent again
  chat_SendAll("line 2");  // still held
  EXPECT_EQ(g_sent.size(), 18u);
}

TEST_F(ChatFixture, LongLinesAreCutTo59) {
  const std::string text = longLine(130);
  chat_SendAll(text.c_str());
  ASSERT_EQ(g_sent.size(), 1u);
  // The limit of 59 applies to the text alone; the name and colon are added on top.
  EXPECT_EQ(g_sent[0].line, "Kestrel: " + text.substr(0, 59));
  // The same first 59 characters count as the same line.
  chat_SendAll((text.substr(0, 59) + "zzz").c_str());
  EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(ChatFixture, TeamChannelsOnlyWithoutALocalPlayer) {
  chat_SendChannel4("red");
  EXPECT_TRUE(g_sent.empty());
  g_session.localPlayer = 0;
  // The text differs from the refused "red", so the spam filter cannot affect the result.
  chat_SendChannel4("red 2");
  chat_SendChannel5("blue");
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].channel, 4);
  EXPECT_EQ(g_sent[1].channel, 5);
}

}  // namespace
