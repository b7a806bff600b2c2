// The one-line text prompt of a mission: chat lines and typed commands. While
// it is open the command pipeline routes every key to prompt_OnKey.
#pragma once
#include <cstdint>

constexpr int PROMPT_TEXT = 100;    // buffer size; at most 99 characters typed
constexpr int PROMPT_HISTORY = 5;

// Receives the finished text, or null when the prompt was cancelled.
using PromptDone = void (*)(const char* text);

// Opens the prompt; nothing without a callback or with a maximum <= 0. The
// maximum is cut to what the buffer holds.
void prompt_Start(const char* title, const char* text, PromptDone callback, int maximum);
void prompt_Close();
bool prompt_IsActive();
// The HUD draws these; null while the prompt is closed.
const char* prompt_GetTitle();
const char* prompt_GetText();
// A key while the prompt is open: the character (0 for none) and the virtual key.
void prompt_OnKey(uint32_t character, uint32_t virtualKey);

// The sent-text history, newest first (for tests and the HUD), and the last sent text.
const char* prompt_History(int index);
const char* prompt_LastSent();
// Forgets the history and the last sent text (start-up).
void prompt_ResetHistory();
