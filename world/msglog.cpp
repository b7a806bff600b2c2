// The two message logs: raw messages and their word-wrapped display lines.
#include "world/msglog.h"

#include <cstring>

#include "shell/app.h"
#include "world/prompt.h"

namespace {

struct Log {
  MsgLine raw[MSGLOG_LINES];
  MsgLine wrapped[MSGLOG_LINES];
};

Log g_logs[2];

int defaultWidth(int) { return app_display.width > 0 ? app_display.width : 640; }

// Six pixels a character, breaking at the last blank that fits.
int defaultCount(char* text, int width) {
  int lines = 0;
  int pos = 0;
  for (;;) {
    lines++;
    char* blank = nullptr;
    char* q = text;
    for (; *q; q++) {
      if (*q == ' ') blank = q;
      pos += 6;
      if (pos > width) break;
    }
    if (!*q || !blank) return lines;
    *blank = '\0';
    text = blank + 1;
    pos = 12;
  }
}

MsglogHooks g_hooks{defaultWidth, defaultCount};

// Copies at most 119 characters of a text that may be unterminated past them.
void copyBounded(char* out, const char* text) {
  size_t n = 0;
  if (text)
    while (n < MSGLOG_TEXT - 1 && text[n]) n++;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Splits the text into display pieces at the log's width; returns the count
// (at least 1, at most 40), the pieces in order, each after the first indented.
int wrapPieces(int log, const char* text, MsgLine* pieces, int32_t colour) {
  char buf[MSGLOG_TEXT];
  copyBounded(buf, text);
  const int len = int(std::strlen(buf));
  int n = g_hooks.countWrapped(buf, g_hooks.wrapWidth(log));
  if (n < 1) n = 1;
  if (n > MSGLOG_LINES) n = MSGLOG_LINES;
  int at = 0;
  int count = 0;
  for (; count < n && at <= len; count++) {
    char* out = pieces[count].text;
    size_t off = 0;
    if (count > 0) {
      out[0] = out[1] = ' ';
      off = 2;
    }
    const size_t pieceLen = std::strlen(buf + at);
    const size_t keep = pieceLen < MSGLOG_TEXT - 1 - off ? pieceLen : MSGLOG_TEXT - 1 - off;
    std::memcpy(out + off, buf + at, keep);
    out[off + keep] = '\0';
    pieces[count].colour = colour;
    at += int(pieceLen) + 1;
  }
  return count;
}

void add(int log, const char* text, int32_t colour) {
  Log& l = g_logs[log];
  std::memmove(&l.raw[1], &l.raw[0], sizeof(MsgLine) * (MSGLOG_LINES - 1));
  copyBounded(l.raw[0].text, text);
  l.raw[0].colour = colour;

  MsgLine pieces[MSGLOG_LINES];
  const int n = wrapPieces(log, l.raw[0].text, pieces, colour);
  std::memmove(&l.wrapped[n], &l.wrapped[0], sizeof(MsgLine) * (MSGLOG_LINES - n));
  // The first piece is the oldest of the message's lines.
  for (int i = 0; i < n; i++) l.wrapped[n - 1 - i] = pieces[i];
}

void rewrap(int log) {
  Log& l = g_logs[log];
  std::memset(l.wrapped, 0, sizeof l.wrapped);
  int filled = 0;
  for (int r = 0; r < MSGLOG_LINES && filled < MSGLOG_LINES; r++) {
    if (!l.raw[r].text[0]) continue;
    MsgLine pieces[MSGLOG_LINES];
    const int n = wrapPieces(log, l.raw[r].text, pieces, l.raw[r].colour);
    // A message that does not fit whole keeps its last pieces, next to the
    // newer lines; its start scrolls off as it would have on screen.
    const int room = MSGLOG_LINES - filled;
    const int keep = n < room ? n : room;
    for (int i = 0; i < keep; i++) l.wrapped[filled + i] = pieces[n - 1 - i];
    filled += keep;
  }
}

}  // namespace

void msglog_SetHooks(const MsglogHooks* hooks) {
  g_hooks.wrapWidth = hooks && hooks->wrapWidth ? hooks->wrapWidth : defaultWidth;
  g_hooks.countWrapped = hooks && hooks->countWrapped ? hooks->countWrapped : defaultCount;
}

void msglog_AddChat(const char* text, int32_t colour) { add(MSGLOG_CHAT, text, colour); }
void msglog_AddSystem(const char* text, int32_t colour) { add(MSGLOG_SYSTEM, text, colour); }

void msglog_Rewrap() {
  rewrap(MSGLOG_CHAT);
  rewrap(MSGLOG_SYSTEM);
}

void msglog_Clear() { std::memset(g_logs, 0, sizeof g_logs); }

const MsgLine* msglog_Lines(int log, int wrapped) {
  if (log != MSGLOG_CHAT && log != MSGLOG_SYSTEM) return nullptr;
  return wrapped ? g_logs[log].wrapped : g_logs[log].raw;
}

const char* msglog_Line(int log, int age, uint32_t* colour) {
  const MsgLine* lines = msglog_Lines(log, 1);
  if (!lines || age < 0 || age >= MSGLOG_LINES || !lines[age].text[0]) return nullptr;
  if (colour) *colour = static_cast<uint32_t>(lines[age].colour);
  return lines[age].text;
}

int msglog_PromptOpen() { return prompt_IsActive() ? 1 : 0; }
const char* msglog_PromptTitle() {
  const char* t = prompt_GetTitle();
  return t ? t : "";
}
const char* msglog_PromptText() {
  const char* t = prompt_GetText();
  return t ? t : "";
}
