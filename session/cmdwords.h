// The server's typed-command words. A typed line whose first word is one of
// them goes to the server as message 64 instead of the command table; the
// server acts on it when the sender's command level reaches the word's.
// The server hands each player the records its level allows (message 63);
// on the machine that runs the server every built-in word is known, so only
// the host's own player types them unless a player's level is raised.
#pragma once
#include <cstdint>

constexpr int CMDWORDS_BUILTIN = 6;
constexpr int CMDWORDS_TABLE = 16;       // records a client keeps
constexpr int CMDWORDS_RECORD = 10;      // bytes of one record
constexpr int CMDWORDS_WORD_CHARS = 9;   // a word's characters at most

// The built-in words, by id: "abort" (end the round without a winner),
// "missions N" (fire missions left, 0..1000), "delay N" (the server's
// message delay, 0..100), "lock" (toggle the server lock), "kick SLOT" and
// "kickban SLOT" (slots 1..16 in use).
enum CmdWordId : uint8_t {
  CMDWORD_ABORT = 0,
  CMDWORD_MISSIONS,
  CMDWORD_DELAY,
  CMDWORD_LOCK,
  CMDWORD_KICK,
  CMDWORD_KICKBAN,
};

// Record layout: 0 uint8 word id; 1..9 the word, zero-padded (a word of nine
// characters has no terminator).
// Built-in record k (0..5): the level it needs and its record; false outside.
bool cmdwords_Builtin(int k, uint8_t* level, uint8_t record[CMDWORDS_RECORD]);

// This machine's table (the client's).
void cmdwords_Clear();
// Stores one record (message 63): refused when shorter than a record, with
// an id outside 0..15, an empty word or one holding anything but letters and
// digits, an id already stored, or a full table.
bool cmdwords_Store(const uint8_t* record, int32_t length);
int cmdwords_Count();  // records stored
// The id of a word, without regard to case, among the stored records and,
// where the server runs here, the built-in ones; -1 for none.
int32_t cmdwords_Find(const char* word);

// Sends a matched line: the word's id and the rest of the line (message 64).
void cmdwords_Send(int32_t wordId, const char* rest);

// The server's side of message 64 from a player slot: decodes it, checks
// the slot (in use, its level against the word's) and the numbers, and acts.
// True when the word acted.
bool cmdwords_ServerAct(int slot, const uint8_t* payload, int32_t length);
