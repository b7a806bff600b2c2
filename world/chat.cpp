// Chat: a typed line goes to the server unless it repeats a recent one.
#include "world/chat.h"

#include <cstdio>
#include <cstring>

#include "core/math.h"
#include "core/session.h"
#include "world/msglog.h"

namespace {

// These keep both hooks callable at any time, so callers need no null test.
void noSend(int, const char*) {}
int32_t noTicks() { return 0; }

ChatHooks g_hooks{noSend, noTicks};

struct SpamEntry {
  int32_t tick;
  char text[64];
};
SpamEntry g_spam[CHAT_SPAM_ENTRIES];  // oldest first
int32_t g_sentTick = 0;

// out must have room for CHAT_MAX_TEXT characters and the terminator.
void cut(char* out, const char* text) {
  size_t n = 0;
  while (n < CHAT_MAX_TEXT && text[n]) n++;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void send(const char* text, int channel) {
  if (!text || !text[0]) return;
  char line[CHAT_MAX_TEXT + 1];
  cut(line, text);
  const int32_t now = g_hooks.ticks();
  // The call itself stores the line, so one dropped by the channel test below still counts as
  // recent.
  if (chat_SpamAllowed(line, now)) {
    if ((channel == CHAT_RED || channel == CHAT_BLUE) && g_session.localPlayer) return;
    // The name is for display only: the server puts in the real sender.
    char msg[SESSION_NAME_LEN + 2 + CHAT_MAX_TEXT + 1];
    std::snprintf(msg, sizeof msg, "%.*s: %s", SESSION_NAME_LEN - 1, g_session.playerName, line);
    g_hooks.send(channel, msg);
    g_sentTick = now;
  } else {
    msglog_AddChat(line, channel == CHAT_TEAM ? 0x00ff00 : 0x1040ff);
  }
}

}  // namespace

void chat_SetHooks(const ChatHooks* hooks) {
  g_hooks.send = hooks && hooks->send ? hooks->send : noSend;
  g_hooks.ticks = hooks && hooks->ticks ? hooks->ticks : noTicks;
}

bool chat_SpamAllowed(const char* text, int32_t tick) {
  char t[CHAT_MAX_TEXT + 1];
  cut(t, text ? text : "");
  int found = -1;
  for (int i = 0; i < CHAT_SPAM_ENTRIES; i++)
    if (g_spam[i].text[0] && std::strcmp(g_spam[i].text, t) == 0) found = i;
  if (found >= 0) {
    // Wrap-safe age: the tick count may pass its limit between the two.
    const int32_t age = math_WrapSub(tick, g_spam[found].tick);
    // A refused repeat leaves the stored tick alone, so repeating a line does not lengthen its
    // wait: stored at 1000, it is refused up to 2280 and passes at 2281.
    if (age >= 0 && age <= CHAT_SPAM_TICKS) return false;
    // Closes the gap at found, which keeps the order by age and frees the last place: with found
    // 3, entries 4 to 15 move to 3 to 14.
    std::memmove(&g_spam[found], &g_spam[found + 1], sizeof(SpamEntry) * size_t(CHAT_SPAM_ENTRIES - 1 - found));
  } else {
    // A new text pushes out the oldest entry.
    std::memmove(&g_spam[0], &g_spam[1], sizeof(SpamEntry) * (CHAT_SPAM_ENTRIES - 1));
  }
  SpamEntry& e = g_spam[CHAT_SPAM_ENTRIES - 1];
  e.tick = tick;
  std::memcpy(e.text, t, sizeof t);
  return true;
}

void chat_ResetSpam() {
  // An empty text marks an unused entry, which the search in chat_SpamAllowed passes over.
  std::memset(g_spam, 0, sizeof g_spam);
  g_sentTick = 0;
}

int32_t chat_SentTick() { return g_sentTick; }
int32_t chat_Ticks() { return g_hooks.ticks(); }

void chat_SendAll(const char* text) { send(text, CHAT_ALL); }
void chat_SendTeam(const char* text) { send(text, CHAT_TEAM); }
void chat_SendChannel4(const char* text) { send(text, CHAT_RED); }
void chat_SendChannel5(const char* text) { send(text, CHAT_BLUE); }
