// Message logs: the chat log and the system log the HUD shows. Each log keeps
// the last 40 messages as given (raw) and the last 40 display lines they wrap
// into at the width of the log's HUD area (wrapped). Index 0 is the newest.
//
// Texts come from the network, the profile and the mission: they are copied
// bounded and terminated, and never used as formats.
#pragma once
#include <cstdint>

constexpr int MSGLOG_LINES = 40;
constexpr int MSGLOG_TEXT = 120;  // at most 119 characters and the terminator

enum MsgLogId : int { MSGLOG_CHAT = 0, MSGLOG_SYSTEM = 1 };

struct MsgLine {
  char text[MSGLOG_TEXT];
  int32_t colour;  // 0x00RRGGBB (the high byte is kept); -1 draws in the log's own colour
};

// What the logs need from the HUD, installed at start-up. Without them the
// width is the frame's and every character counts six pixels.
struct MsglogHooks {
  // The wrap width in pixels of a log's HUD area.
  int (*wrapWidth)(int log);
  // Lines the text takes word-wrapped at the width; writes a terminator over
  // each blank where a line breaks (the small HUD font's word-wrap).
  int (*countWrapped)(char* text, int width);
};
void msglog_SetHooks(const MsglogHooks* hooks);

// Adds a message to the chat log.
void msglog_AddChat(const char* text, int32_t colour);
// Adds a message to the system log.
void msglog_AddSystem(const char* text, int32_t colour);
// Rebuilds both wrapped buffers from the raw ones (resolution or HUD change).
void msglog_Rewrap();
// Clears the four message-log buffers (mission start).
void msglog_Clear();

// For the HUD and the commander's map: the 40 lines of a log, raw or
// wrapped, newest first; empty lines have an empty text.
const MsgLine* msglog_Lines(int log, int wrapped);
// Line `age` (0 the newest) of a log (0 chat, 1 system) and its colour; null
// when the log holds fewer lines.
const char* msglog_Line(int log, int age, uint32_t* colour);
// The text prompt: open, its title and the text typed so far.
int msglog_PromptOpen();
const char* msglog_PromptTitle();
const char* msglog_PromptText();
