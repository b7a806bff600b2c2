// The text prompt: title, text being typed, history of five sent texts.
#include "world/prompt.h"

#include <cstring>

#include "core/session.h"
#include "platform/winmsg.h"

namespace {

// Keeps the state of one global prompt: prompt_Start fills it, prompt_OnKey edits it while it is
// open, and prompt_Close empties it. Enter and Escape both close the prompt before they run the
// callback, so the callback finds it closed and may start another. Sent texts outlive the closing:
// Up recalls the last one and Down steps through the history until prompt_ResetHistory wipes them.
struct Prompt {
  char title[PROMPT_TEXT];
  char text[PROMPT_TEXT];
  int maximum = PROMPT_TEXT;
  PromptDone callback = nullptr;
  int open = 0;
  char history[PROMPT_HISTORY][PROMPT_TEXT];
  int cursor = -1;
  char last[PROMPT_TEXT];
};

Prompt g_prompt{};

void copyText(char* out, const char* text, size_t cap) {
  size_t n = 0;
  if (text)
    while (n + 1 < cap && text[n]) n++;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// The text is set from a stored one, cut to the prompt's maximum.
void setText(const char* from, size_t cap) {
  // The limit counts the terminator: a maximum of 10 gives 11, so at most 10 characters are kept.
  // The source may fill all of its cap bytes without a terminator, so the loop below tests n < cap
  // before it reads from[n].
  size_t limit = size_t(g_prompt.maximum) + 1;
  if (limit > cap + 1) limit = cap + 1;
  if (limit > PROMPT_TEXT) limit = PROMPT_TEXT;
  char tmp[PROMPT_TEXT];
  size_t n = 0;
  while (n + 1 < limit && n < cap && from[n]) n++;
  std::memcpy(tmp, from, n);
  tmp[n] = '\0';
  std::memcpy(g_prompt.text, tmp, n + 1);
}

void enter() {
  char sent[PROMPT_TEXT];
  // prompt_Close clears both the text and the callback, so they are copied out first. The
  // callback's pointer refers to this local buffer and is valid only during the call.
  std::memcpy(sent, g_prompt.text, sizeof sent);
  const PromptDone cb = g_prompt.callback;
  prompt_Close();
  bool known = false;
  for (auto& h : g_prompt.history)
    if (std::strcmp(h, sent) == 0) known = true;
  // A repeated text keeps its old place instead of moving to the front. An empty text also counts
  // as known while a history slot is still empty.
  if (!known) {
    std::memmove(g_prompt.history[1], g_prompt.history[0], sizeof(g_prompt.history[0]) * (PROMPT_HISTORY - 1));
    std::memcpy(g_prompt.history[0], sent, sizeof sent);
  }
  std::memcpy(g_prompt.last, sent, sizeof sent);
  if (cb) cb(sent);
}

}  // namespace

void prompt_Start(const char* title, const char* text, PromptDone callback, int maximum) {
  if (!callback || maximum <= 0) return;
  g_prompt.maximum = maximum < PROMPT_TEXT - 1 ? maximum : PROMPT_TEXT - 1;
  copyText(g_prompt.title, title, sizeof g_prompt.title);
  copyText(g_prompt.text, text, size_t(g_prompt.maximum) + 1);
  g_prompt.callback = callback;
  g_prompt.open = 1;
}

void prompt_Close() {
  g_prompt.open = 0;
  g_prompt.maximum = PROMPT_TEXT - 1;
  g_prompt.title[0] = g_prompt.text[0] = '\0';
  g_prompt.callback = nullptr;
  g_prompt.cursor = -1;
}

bool prompt_IsActive() { return g_prompt.open != 0; }
const char* prompt_GetTitle() { return g_prompt.open ? g_prompt.title : nullptr; }
const char* prompt_GetText() { return g_prompt.open ? g_prompt.text : nullptr; }

void prompt_OnKey(uint32_t character, uint32_t virtualKey) {
  if (!g_prompt.open) return;
  if (virtualKey == VK_UP) {
    setText(g_prompt.last, sizeof g_prompt.last);
  } else if (virtualKey == VK_DOWN) {
    // The cursor starts at -1, so the first Down shows slot 0, the newest text, and after the last
    // slot it wraps to 0.
    g_prompt.cursor = g_prompt.cursor + 1 >= PROMPT_HISTORY ? 0 : g_prompt.cursor + 1;
    setText(g_prompt.history[g_prompt.cursor], PROMPT_TEXT);
  } else if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
    // The operative's chat macros, bounded: the profile may hold any bytes.
    setText(g_session.chatTexts[virtualKey - VK_F1], SESSION_CHAT_LEN);
  } else if (virtualKey == VK_BACK) {
    const size_t n = std::strlen(g_prompt.text);
    if (n) g_prompt.text[n - 1] = '\0';
  } else if (virtualKey == VK_RETURN) {
    enter();
  } else if (virtualKey == VK_ESCAPE) {
    const PromptDone cb = g_prompt.callback;
    prompt_Close();
    if (cb) cb(nullptr);
  } else if (character >= 32 && character < 256 && character != 127) {
    const size_t n = std::strlen(g_prompt.text);
    // The maximum is at most PROMPT_TEXT - 1, so the new character and its terminator both fit.
    if (int(n) < g_prompt.maximum) {
      g_prompt.text[n] = char(character);
      g_prompt.text[n + 1] = '\0';
    }
  }
}

const char* prompt_History(int index) {
  return index >= 0 && index < PROMPT_HISTORY ? g_prompt.history[index] : "";
}
const char* prompt_LastSent() { return g_prompt.last; }

void prompt_ResetHistory() {
  std::memset(g_prompt.history, 0, sizeof g_prompt.history);
  g_prompt.last[0] = '\0';
  g_prompt.cursor = -1;
}
