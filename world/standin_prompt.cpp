// Stand-in until the chat and message-log module lands with the full text
// prompt (history, chat macros): the smallest prompt that takes a typed line.
#include <cstdio>
#include <cstring>

#include "platform/winmsg.h"
#include "world/prompt.h"

namespace {
// One prompt exists at a time. The text stays NUL-terminated within maximum bytes, terminator
// included, so a maximum of 10 takes nine characters.
struct {
  bool open;
  char title[100];
  char text[100];
  int maximum;
  PromptDone done;
} g_prompt;
}  // namespace

// Without a callback or a positive maximum the call changes nothing, so a prompt already open
// stays as it was. A larger maximum is cut to the 100 bytes of the text buffer.
__attribute__((weak)) void prompt_Start(const char* title, const char* initial, PromptDone done, int maximum) {
  if (!done || maximum <= 0) return;
  g_prompt.maximum = maximum > 100 ? 100 : maximum;
  std::snprintf(g_prompt.title, sizeof g_prompt.title, "%s", title ? title : "");
  std::snprintf(g_prompt.text, static_cast<size_t>(g_prompt.maximum), "%s", initial ? initial : "");
  g_prompt.done = done;
  g_prompt.open = true;
}

__attribute__((weak)) void prompt_Close() {
  g_prompt.open = false;
  g_prompt.maximum = 100;
  g_prompt.title[0] = g_prompt.text[0] = 0;
  g_prompt.done = nullptr;
}

__attribute__((weak)) bool prompt_IsActive() { return g_prompt.open; }
__attribute__((weak)) const char* prompt_GetTitle() { return g_prompt.open ? g_prompt.title : nullptr; }
__attribute__((weak)) const char* prompt_GetText() { return g_prompt.open ? g_prompt.text : nullptr; }

__attribute__((weak)) void prompt_OnKey(uint32_t character, uint32_t virtualKey) {
  if (!g_prompt.open) return;
  const size_t n = std::strlen(g_prompt.text);
  if (virtualKey == VK_BACK) {
    if (n) g_prompt.text[n - 1] = 0;
    return;
  }
  if (virtualKey == VK_RETURN || virtualKey == VK_ESCAPE) {
    char line[100];
    // The line is copied out because prompt_Close clears the text. Closing before the callback
    // lets the callback start a new prompt that stays open. The copy lives on the stack, so the
    // callback's pointer is good only during the call.
    std::memcpy(line, g_prompt.text, sizeof line);
    const PromptDone done = g_prompt.done;
    prompt_Close();
    if (done) done(virtualKey == VK_RETURN ? line : nullptr);
    return;
  }
  if (character >= 0x20 && character < 0x7f && n + 1 < static_cast<size_t>(g_prompt.maximum)) {
    g_prompt.text[n] = static_cast<char>(character);
    g_prompt.text[n + 1] = 0;
  }
}
