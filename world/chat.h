// Chat lines: the four channels, the spam filter, message 18 to the server.
#pragma once
#include <cstdint>

enum ChatChannel : int { CHAT_ALL = 1, CHAT_TEAM = 2, CHAT_RED = 4, CHAT_BLUE = 5 };
constexpr int CHAT_MAX_TEXT = 59;       // a line of 60 or more characters is cut to 59
constexpr int CHAT_SPAM_ENTRIES = 16;
constexpr int32_t CHAT_SPAM_TICKS = 1280;  // an equal line this recent stays local

// What chat needs from the session, installed at start-up.
struct ChatHooks {
  // Sends "NAME: text" to the server as message 18 on the channel.
  void (*send)(int channel, const char* line);
  // The client's count of all ticks.
  int32_t (*ticks)();
};
void chat_SetHooks(const ChatHooks* hooks);

// The prompt callbacks of the chat commands (null is a cancelled prompt).
void chat_SendAll(const char* text);
void chat_SendTeam(const char* text);
void chat_SendChannel4(const char* text);
void chat_SendChannel5(const char* text);

// The spam filter: true when the text (cut to 59 characters) may be sent at
// the tick; it is then stored as the newest entry.
bool chat_SpamAllowed(const char* text, int32_t tick);
// Empties the spam filter.
void chat_ResetSpam();
// The tick of the last line sent; the chat commands wait 9 ticks after it.
int32_t chat_SentTick();
// The chat clock now (the client's count of all ticks).
int32_t chat_Ticks();
