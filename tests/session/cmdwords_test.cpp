// The server's typed-command words: the records a client keeps, the words
// the host's own line matches, and the server's acts with their checks.
#include <gtest/gtest.h>

#include <string>

#include "session/cmdwords.h"
#include "session/rules.h"
#include "tests/session/hub.h"
#include "world/cmd.h"

using namespace sesstest;

namespace {

// Lays out a stored word as the id byte followed by the letters, padded with zeros. The copy stops
// at CMDWORDS_RECORD - 1 letters, so a word that fills the record carries no terminator.
std::vector<uint8_t> record(int id, const char* word) {
  std::vector<uint8_t> r(CMDWORDS_RECORD, 0);
  r[0] = (uint8_t)id;
  std::memcpy(r.data() + 1, word, std::min<size_t>(std::strlen(word), CMDWORDS_RECORD - 1));
  return r;
}

// Encodes the payload of a typed command, without the message id or sequence number. The buffer
// starts at the largest size and is then cut to the length the encoder reports. The copy into
// m.rest has no bound of its own, so rest has to fit there.
std::vector<uint8_t> typed(int wordId, const char* rest) {
  MsgTypedCommand m{};
  m.wordId = (uint8_t)wordId;
  m.restLength = (int32_t)std::strlen(rest);
  std::memcpy(m.rest, rest, (size_t)m.restLength);
  std::vector<uint8_t> p(3 + kMsgMaxText + 1);
  p.resize((size_t)msg_EncodeTypedCommand(m, p.data(), (int)p.size()));
  return p;
}

class CmdWordsTest : public SessionTest {
 protected:
  // Created in SetUp after the base set-up and the world, and deleted in TearDown before the base
  // takes its part down.
  Hub* hub = nullptr;
  void SetUp() override {
    SessionTest::SetUp();
    buildWorld(10, 4, 8, 2);
    hub = new Hub;
    hub->install();
    for (int i = 0; i < 3; ++i) {
      // One step after each connection brings the clients in one by one. They fill slots 1 to 3,
      // and slot 0 stays the host's.
      hub->connect(500 + i, 70 + i);
      hub->step();
    }
    // Gives the joins time to finish. The tests use slots 1 to 3 directly, so a failed assertion
    // here keeps the test body from running.
    hub->run(100);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(SLOT_IN_GAME, server_Slot(i)->state);
  }
  void TearDown() override {
    delete hub;
    // The last test installs hooks that write through a pointer to one of its local vectors.
    // Clearing them keeps a later typed line from reaching that vector after it is gone.
    cmd_SetHooks(nullptr);
    SessionTest::TearDown();
  }
  // Hands the payload straight to the server's act, past the queues and the parser, and returns
  // whether the server acted.
  bool act(int slot, int word, const char* rest) {
    const std::vector<uint8_t> p = typed(word, rest);
    return cmdwords_ServerAct(slot, p.data(), (int32_t)p.size());
  }
};

TEST_F(CmdWordsTest, StoredRecordsAreCheckedAndFoundWithoutRegardToCase) {
  g_session.serverHere = 0;  // a network client: only what the server sent
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool stored;
  };
  std::vector<uint8_t> shortRecord = record(7, "short");
  shortRecord.pop_back();
  // The id is byte 0, "ab" takes bytes 1 and 2, and the terminator is byte 3. Byte 5 therefore
  // lies behind the end of the word.
  std::vector<uint8_t> gap = record(8, "ab");
  gap[5] = 'x';  // letters after the terminator
  // The rows share one table and run in order: "the same id again" is refused because the first
  // row has already taken id 3.
  const Case cases[] = {
      {"a word", record(3, "lock"), true},
      {"nine letters, no terminator", record(9, "abcdefghi"), true},
      {"the same id again", record(3, "other"), false},
      {"short", shortRecord, false},
      {"id past the table", record(16, "far"), false},
      {"empty word", record(4, ""), false},
      {"not a plain word", record(5, "%s%n"), false},
      {"bytes after its end", gap, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.stored, cmdwords_Store(c.bytes.data(), (int32_t)c.bytes.size())) << c.what;
  // The two accepted rows, ids 3 and 9. A refused record must not count.
  EXPECT_EQ(2, cmdwords_Count());
  EXPECT_EQ(3, cmdwords_Find("LoCk"));
  // This word fills its record, so the comparison has to end at the record's size and not look for
  // a terminator.
  EXPECT_EQ(9, cmdwords_Find("ABCDEFGHI"));
  EXPECT_EQ(-1, cmdwords_Find("kick"));  // built-in words only where the server runs
  // The whole word must match: a stored word that is a prefix of the typed one is not enough.
  EXPECT_EQ(-1, cmdwords_Find("lock2"));
  EXPECT_EQ(-1, cmdwords_Find(""));
  // Fills the rest of the table. Ids 3 and 9 are taken, so "w3" and "w9" are refused and the old
  // words stay, yet the count still reaches the full table.
  for (int id = 0; id < CMDWORDS_TABLE; ++id) {
    const std::string w = "w" + std::to_string(id);
    cmdwords_Store(record(id, w.c_str()).data(), CMDWORDS_RECORD);
  }
  EXPECT_EQ(CMDWORDS_TABLE, cmdwords_Count());
  EXPECT_EQ(15, cmdwords_Find("W15"));
  // The same lookup now finds the built-in words too, even with the table full of stored ones.
  g_session.serverHere = 1;
  EXPECT_EQ(CMDWORD_KICK, cmdwords_Find("Kick"));
  EXPECT_EQ(CMDWORD_KICKBAN, cmdwords_Find("KICKBAN"));
}

TEST_F(CmdWordsTest, RemotePlayersGetOnlyTheWordsTheirLevelAllows) {
  for (int k = 0; k < CMDWORDS_BUILTIN; ++k) {
    uint8_t level = 0, r[CMDWORDS_RECORD];
    ASSERT_TRUE(cmdwords_Builtin(k, &level, r));
    EXPECT_GE(level, 1);  // a player's level starts at 0: no word reaches a remote player
    EXPECT_EQ(k, r[0]);
    EXPECT_TRUE(cmdwords_Store(r, CMDWORDS_RECORD)) << "a built-in record passes the client's checks";
  }
  // The index one past the last word must be refused before either output is written, as both
  // pointers are null.
  EXPECT_FALSE(cmdwords_Builtin(CMDWORDS_BUILTIN, nullptr, nullptr));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(0, server_Slot(i)->commandLevel);
}

struct ActCase {
  const char* what;
  int slot, word;
  const char* rest;
  bool acts;
};

TEST_F(CmdWordsTest, TheServerActsOnlyForALevelThatReachesTheWordAndOnNumbersInRange) {
  // Slots 1 and 3 keep level 0. Slot 2 reaches the level-2 words but not the level-3 ones.
  server_Slot(2)->commandLevel = 2;
  // The rows run against one server, so accepted ones leave their values behind for the checks
  // after the loop. 99999999999 does not fit in 32 bits and must be refused, not wrapped.
  const ActCase cases[] = {
      {"delay in range", 0, CMDWORD_DELAY, "5", true},
      {"delay above 100", 0, CMDWORD_DELAY, "101", false},
      {"delay below 0", 0, CMDWORD_DELAY, "-1", false},
      {"delay not a number", 0, CMDWORD_DELAY, "5x", false},
      {"delay without its number", 0, CMDWORD_DELAY, "", false},
      {"delay with two numbers", 0, CMDWORD_DELAY, "5 6", false},
      {"delay, a huge number", 0, CMDWORD_DELAY, "99999999999", false},
      {"missions", 0, CMDWORD_MISSIONS, "7", true},
      {"missions past 1000", 0, CMDWORD_MISSIONS, "1001", false},
      {"lock with a number", 0, CMDWORD_LOCK, "1", false},
      {"kick the host's own slot", 0, CMDWORD_KICK, "0", false},
      {"kick a slot not in use", 0, CMDWORD_KICK, "9", false},
      {"kick past the slots", 0, CMDWORD_KICK, "17", false},
      {"a word id past the built-in ones", 0, CMDWORDS_BUILTIN, "", false},
      {"a word id past the table", 0, 255, "", false},
      {"a remote player at level 0", 1, CMDWORD_ABORT, "", false},
      {"a remote player at level 2, a level-2 word", 2, CMDWORD_DELAY, "3", true},
      {"a remote player at level 2, a level-3 word", 2, CMDWORD_KICK, "3", false},
      {"a slot not in use", 9, CMDWORD_ABORT, "", false},
      {"a slot outside the table", 40, CMDWORD_ABORT, "", false},
  };
  for (const ActCase& c : cases) EXPECT_EQ(c.acts, act(c.slot, c.word, c.rest)) << c.what;
  // The delay was set to 5 by the host and then to 3 by slot 2; the refused values in between left
  // no trace.
  EXPECT_EQ(3, rel_GetDelay());
  EXPECT_EQ(7, server_FireMissionsLeft());
  // Slot 3 was the target of the level-2 player's refused kick.
  EXPECT_TRUE(server_Slot(3)->inUse);
  // Lock is a toggle, so the test compares with the value before it and not with a fixed one.
  const int locked = server_Locked();
  EXPECT_TRUE(act(0, CMDWORD_LOCK, ""));
  EXPECT_NE(locked, server_Locked());
  EXPECT_FALSE(cmdwords_ServerAct(0, nullptr, 0));
  const uint8_t shortFrame[3] = {9, 0, 2};  // length past the payload
  EXPECT_FALSE(cmdwords_ServerAct(0, shortFrame, 3));
}

TEST_F(CmdWordsTest, HostActsDoNothingWhereTheServerDoesNotRun) {
  // SetUp ran with the three players in game, so slot 1 could be kicked; the cleared flag is what
  // makes these acts fail.
  g_session.serverHere = 0;
  EXPECT_FALSE(act(0, CMDWORD_DELAY, "5"));
  EXPECT_FALSE(act(0, CMDWORD_LOCK, ""));
  EXPECT_FALSE(act(0, CMDWORD_KICK, "1"));
  EXPECT_TRUE(server_Slot(1)->inUse);
}

TEST_F(CmdWordsTest, KickAndKickbanDropThePlayerOnce) {
  g_session.service = SESSION_SERVICE_TCPIP;  // bans need an address
  // The net ids are read first, because the slots are given up by the kicks while the drop calls
  // are counted by net id.
  const int32_t kickedId = server_Slot(1)->netId;
  const int32_t bannedId = server_Slot(2)->netId;
  EXPECT_TRUE(act(0, CMDWORD_KICK, "1"));
  EXPECT_FALSE(server_Slot(1)->inUse);
  // The slot is no longer in use, so a repeated kick is refused and makes no second drop call.
  EXPECT_FALSE(act(0, CMDWORD_KICK, "1"));
  const int bans = server_BanCount();
  // A leading plus sign is accepted as part of the number.
  EXPECT_TRUE(act(0, CMDWORD_KICKBAN, "+2"));
  EXPECT_FALSE(server_Slot(2)->inUse);
  EXPECT_EQ(bans + 1, server_BanCount());
  EXPECT_EQ(1, (int)std::count(hub->dropCalls.begin(), hub->dropCalls.end(), kickedId));
  EXPECT_EQ(1, (int)std::count(hub->dropCalls.begin(), hub->dropCalls.end(), bannedId));
}

TEST_F(CmdWordsTest, MessageSixtyFourFromAPlayerGoesThroughTheLevelCheck) {
  PlayerSlot* s = server_Slot(1);
  // Frames the payload as a client's block: id 64, the sequence number with its low byte first,
  // then the payload. The parser finds the slot from the net id passed along.
  auto send = [&](uint16_t seq, const std::vector<uint8_t>& p) {
    std::vector<uint8_t> block{64, (uint8_t)seq, (uint8_t)(seq >> 8)};
    block.insert(block.end(), p.begin(), p.end());
    server_ParseIncomingMessage(block.data(), (int32_t)block.size(), s->netId);
  };
  const int locked = server_Locked();
  send(0x3000, typed(CMDWORD_LOCK, ""));
  EXPECT_EQ(locked, server_Locked());  // level 0
  s->commandLevel = 2;
  send(0x3001, typed(CMDWORD_LOCK, ""));
  EXPECT_NE(locked, server_Locked());
}

// The host's own typed line: the word goes out as message 64 over the
// loop-back, the server acts on it for slot 0.
TEST_F(CmdWordsTest, TheHostsTypedWordReachesItsServerAndOtherLinesStayLocal) {
  std::vector<std::pair<int32_t, std::string>> sent;
  // sendTyped is a lambda without captures, so it reaches the vector through this static pointer.
  static std::vector<std::pair<int32_t, std::string>>* g_sent;
  g_sent = &sent;
  CmdHooks h{};
  h.serverWord = cmdwords_Find;
  h.sendTyped = [](int32_t w, const char* rest) {
    g_sent->push_back({w, rest});
    // Passes the word on after noting it; without this call the server would not get to act.
    cmdwords_Send(w, rest);
  };
  cmd_SetHooks(&h);
  server_SetHostInfo("Host", 0, 0, nullptr);  // slot 0 is this machine's player
  cmd_ResetTable();
  cmd_ResetInput();
  cmd_RunLine("DELAY 12");
  // The run of spaces between the word and its number is dropped: the hook receives "3".
  cmd_RunLine("kick   3");
  cmd_RunLine("gamma 200");  // a command of the table: queued here
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ((std::pair<int32_t, std::string>{CMDWORD_DELAY, "12"}), sent[0]);
  EXPECT_EQ((std::pair<int32_t, std::string>{CMDWORD_KICK, "3"}), sent[1]);
  EXPECT_EQ(1, cmd_QueueCount());
  // The kick is still waiting in the client's queue, so nothing has happened to slot 3 yet.
  EXPECT_TRUE(server_Slot(3)->inUse);
  // The client's queue crosses the loop-back to slot 0.
  client_FlushMessages();
  hub->run(2);
  EXPECT_EQ(12, rel_GetDelay());
  EXPECT_FALSE(server_Slot(3)->inUse);
}

}  // namespace
