// The server's typed-command words: the built-in records, this machine's
// table of them, the send of a matched line and the server's acts.
#include "session/cmdwords.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "core/util.h"
#include "session/client.h"
#include "session/msg.h"
#include "session/rules.h"
#include "session/server.h"
#include "world/cmd.h"

namespace {

// An entry's position in kBuiltin is the id that message 64 carries, so reordering the entries
// without CmdWordId would make a typed word run another word's act.
struct Builtin {
  uint8_t level;  // the command level a player needs
  const char* word;
  int params;     // numbers after the word
};

// Indexed by CmdWordId.
const Builtin kBuiltin[CMDWORDS_BUILTIN] = {
    {1, "abort", 0}, {1, "missions", 1}, {2, "delay", 1},
    {2, "lock", 0},  {3, "kick", 1},     {3, "kickban", 1},
};

// Records lie in the order they were stored and only the first count rows are valid. A word's id
// is byte 0 of its record and is independent of the row.
struct Table {
  uint8_t records[CMDWORDS_TABLE][CMDWORDS_RECORD];
  int count;
};
Table g_table;

// The word of a record as text (its field need not be terminated).
void recordWord(const uint8_t* r, char out[CMDWORDS_WORD_CHARS + 1]) {
  std::memcpy(out, r + 1, CMDWORDS_WORD_CHARS);
  // A nine-character word fills its whole field, so the terminator needs the extra byte of out.
  out[CMDWORDS_WORD_CHARS] = 0;
}

bool caseBlindEqual(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  // The loop stops where the shorter word ends. Both must end there, or "kick" would match
  // "kickban".
  return *a == *b;
}

// An optional sign and one to ten digits, nothing else.
bool parseNumber(const char* s, int32_t* out) {
  const char* p = s;
  if (*p == '-' || *p == '+') ++p;
  const size_t n = std::strlen(p);
  // The sign is not counted: "-5" has one digit, while a lone "-" has none and is refused.
  if (n == 0 || n > 10) return false;
  for (const char* q = p; *q; ++q)
    if (*q < '0' || *q > '9') return false;
  *out = cmd_ParseNumber(s);
  return true;
}

}  // namespace

bool cmdwords_Builtin(int k, uint8_t* level, uint8_t record[CMDWORDS_RECORD]) {
  if (k < 0 || k >= CMDWORDS_BUILTIN) return false;
  if (level) *level = kBuiltin[k].level;
  if (record) {
    // Clearing first supplies the zero padding that cmdwords_Store insists on: "kick" fills bytes
    // 1 to 4 and 5 to 9 stay zero.
    std::memset(record, 0, CMDWORDS_RECORD);
    record[0] = (uint8_t)k;
    std::memcpy(record + 1, kBuiltin[k].word, std::strlen(kBuiltin[k].word));
  }
  return true;
}

void cmdwords_Clear() { std::memset(&g_table, 0, sizeof g_table); }

bool cmdwords_Store(const uint8_t* record, int32_t length) {
  if (!record || length < CMDWORDS_RECORD || g_table.count >= CMDWORDS_TABLE) return false;
  if (record[0] >= CMDWORDS_TABLE || record[1] == 0) return false;
  // Letters and digits, then only zeros.
  int i = 1;
  while (i < CMDWORDS_RECORD && record[i] && std::isalnum(record[i])) ++i;
  // For "lock" the scan stops at 5, and bytes 5 to 9 must be zero. A space inside a word also
  // stops the scan, but is itself non-zero, so the record is refused.
  for (int k = i; k < CMDWORDS_RECORD; ++k)
    if (record[k]) return false;
  // The first record stored for an id stays until cmdwords_Clear; a later one does not replace it.
  for (int k = 0; k < g_table.count; ++k)
    if (g_table.records[k][0] == record[0]) return false;
  std::memcpy(g_table.records[g_table.count++], record, CMDWORDS_RECORD);
  return true;
}

int cmdwords_Count() { return g_table.count; }

int32_t cmdwords_Find(const char* word) {
  if (!word || !*word) return -1;
  // The built-in words are tried first, so on the server's machine they win over a stored record
  // with the same word.
  if (g_session.serverHere)
    for (int k = 0; k < CMDWORDS_BUILTIN; ++k)
      if (caseBlindEqual(kBuiltin[k].word, word)) return k;
  for (int k = 0; k < g_table.count; ++k) {
    char w[CMDWORDS_WORD_CHARS + 1];
    recordWord(g_table.records[k], w);
    if (caseBlindEqual(w, word)) return g_table.records[k][0];
  }
  return -1;
}

void cmdwords_Send(int32_t wordId, const char* rest) {
  if (wordId < 0 || wordId >= CMDWORDS_TABLE) return;
  MsgTypedCommand m{};
  m.wordId = (uint8_t)wordId;
  // The rest travels as its plain bytes.
  const size_t n = rest ? strnlen(rest, kMsgMaxText) : 0;
  // A null rest sends no text, and text beyond kMsgMaxText bytes is cut off.
  std::memcpy(m.rest, rest, n);
  m.restLength = (int32_t)n;
  uint8_t p[3 + kMsgMaxText + 1];
  const int len = msg_EncodeTypedCommand(m, p, sizeof p);
  if (len > 0) client_SendMessage(MsgTypedCommand::kId, p, len);
}

bool cmdwords_ServerAct(int slot, const uint8_t* payload, int32_t length) {
  const PlayerSlot* s = server_Slot(slot);
  if (!s || !s->inUse) return false;
  MsgTypedCommand m;
  if (!msg_DecodeTypedCommand(payload, length, &m)) return false;
  // This bound must come before the lookup below: a client's table allows ids up to 15, but
  // kBuiltin has only six entries.
  if (m.wordId >= CMDWORDS_BUILTIN) return false;
  const Builtin& w = kBuiltin[m.wordId];
  if (s->commandLevel < w.level) return false;
  const TokenList t = util_Tokenise((const char*)m.rest);
  // The count must match exactly, so "abort now" and a bare "delay" both fail. It also guarantees
  // that tokens[0] exists for the one-number words.
  if (t.count != w.params) return false;
  int32_t n = 0;
  if (w.params == 1 && !parseNumber(t.tokens[0], &n)) return false;
  switch (m.wordId) {
    case CMDWORD_ABORT: return server_HostAbort();
    // The range is tested first, so "missions 1001" returns false without reaching the server
    // call.
    case CMDWORD_MISSIONS: return n >= 0 && n <= 1000 && server_HostSetFireMissions(n);
    case CMDWORD_DELAY: return n >= 0 && n <= 100 && server_SetDelay(n);
    case CMDWORD_LOCK: return server_HostLock();
    case CMDWORD_KICK: return server_HostKick(n);
    case CMDWORD_KICKBAN: return server_HostBan(n);
    default: return false;
  }
}
