// Message logs: the chat log and the system log the HUD shows.
//
// Only the call the sound module makes is declared while the message-log
// module is being written; world/standin_msglog.cpp answers it until then.
#pragma once
#include <cstdint>

// Adds a line to the chat log; colour -1 uses the log's own colour.
void msglog_AddChat(const char* text, int32_t colour);
// Adds a line to the system log.
void msglog_AddSystem(const char* text, int32_t colour);
// Clears the four message-log buffers (mission start).
void msglog_Clear();

// Line `age` (0 the newest) of a log (0 chat, 1 system) and its colour; null
// when the log holds fewer lines.
const char* msglog_Line(int log, int age, uint32_t* colour);
// The text prompt: open, its title and the text typed so far.
int msglog_PromptOpen();
const char* msglog_PromptTitle();
const char* msglog_PromptText();
