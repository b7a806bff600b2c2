// The one-line text prompt of the chat and typed command lines: a title, the
// text being typed (at most 100 characters), and the routine that receives
// the finished text (null on cancel). While it is open the command pipeline
// hands it every key.
#pragma once
#include <cstdint>

using PromptDone = void (*)(const char* text);

// Nothing without a callback or with a maximum <= 0; the maximum is cut to 100.
void prompt_Start(const char* title, const char* initial, PromptDone done, int maximum);
void prompt_Close();
bool prompt_IsActive();
// The buffers, or null while closed.
const char* prompt_GetTitle();
const char* prompt_GetText();
// A key while open: Backspace, Enter (the callback gets the text), Escape
// (the callback gets null), other printable characters appended.
void prompt_OnKey(uint32_t character, uint32_t virtualKey);
