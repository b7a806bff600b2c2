// The message layer: table sort, queues, loop-back routing and the parser.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "session/com.h"
#include "core/session.h"
#include "core/util.h"

namespace {

// A transport that records what is sent and hands out queued blocks.
struct FakeNet {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> sentTo;  // player, block
  std::vector<std::vector<uint8_t>> sentToServer;
  std::deque<std::pair<int32_t, std::vector<uint8_t>>> incoming;
  // Holds the block handed out last. The receive callback returns a pointer into it, which stays
  // good until the next block is taken.
  std::vector<uint8_t> current;
};
// The callbacks below have no captures, so they find the running test's FakeNet through this
// pointer, which SetUp sets.
FakeNet* g_net;

const ComTransport kFakeOps = {
    [](int32_t player, const uint8_t* d, int32_t n) {
      g_net->sentTo.push_back({player, std::vector<uint8_t>(d, d + n)});
      return 0;
    },
    [](const uint8_t* d, int32_t n) {
      g_net->sentToServer.push_back(std::vector<uint8_t>(d, d + n));
      return 0;
    },
    [](int32_t* sender, const uint8_t** data, int32_t* length) {
      // With nothing queued the outputs are left untouched.
      if (g_net->incoming.empty()) return false;
      *sender = g_net->incoming.front().first;
      // Copied before the pop, which destroys the queued block; a pointer into the queue would
      // dangle.
      g_net->current = g_net->incoming.front().second;
      g_net->incoming.pop_front();
      *data = g_net->current.data();
      *length = (int32_t)g_net->current.size();
      return true;
    },
    [] { return (int32_t)1000; },  // the server's own player
    [] { return (int32_t)1000; }, nullptr, nullptr,
};

class ComTest : public ::testing::Test {
 protected:
  FakeNet net;
  void SetUp() override {
    g_net = &net;
    com_ResetQueues();
    // Run before each test, as some of the tests load another table or overwrite entries.
    com_InitMessageTable();
    com_SetTransport(&kFakeOps);
    session_Reset();
  }
  // The callbacks write to net, which goes away with the fixture.
  void TearDown() override { com_SetTransport(nullptr); }
  // Sets the two flags that choose the way of a block: (1, 1) is a hosting machine, (1, 0) a
  // network client and (0, 1) single player.
  static void route(int multiplayer, int serverHere) {
    g_session.multiplayer = multiplayer;
    g_session.serverHere = serverHere;
  }
};

TEST_F(ComTest, SortPlacesEveryIdAtItsIndexFromAnyStoredOrder) {
  com_LoadBuiltinMessageTable();
  // 87 entries are the ids 1 to 90 without 6, 22 and 49. They are copied out because each load
  // below replaces the table.
  std::vector<MessageDef> stored(com_MessageTable(), com_MessageTable() + 87);
  std::vector<std::vector<MessageDef>> orders;
  orders.push_back(stored);
  orders.push_back(std::vector<MessageDef>(stored.rbegin(), stored.rend()));
  std::vector<MessageDef> mixed = stored;  // a fixed shuffle
  // Entry 0 trades places with entry 11, entry 1 with entry 48, and so on. Swapping keeps each
  // entry exactly once, and the order is the same in each run.
  for (size_t i = 0; i < mixed.size(); ++i) std::swap(mixed[i], mixed[(i * 37 + 11) % mixed.size()]);
  orders.push_back(mixed);
  for (const auto& order : orders) {
    com_LoadMessageTable(order.data(), (int)order.size());
    com_SortMessageTable();
    const MessageDef* t = com_MessageTable();
    for (int id = 0; id < kMsgTableEntries; ++id) {
      bool defined = id >= 1 && id <= 90 && id != 6 && id != 22 && id != 49;
      if (defined) {
        EXPECT_EQ(t[id].id, id);
      } else {
        // The ids without an entry must read as zero, with nothing left there from the order
        // loaded before.
        EXPECT_EQ(t[id].id, 0) << id;
        EXPECT_EQ(t[id].flags, 0) << id;
        EXPECT_EQ(t[id].size, 0) << id;
      }
    }
    // Two spot checks that size and flags moved together with their id.
    EXPECT_EQ(t[11].size, 178);
    EXPECT_EQ(t[18].flags, MSGF_RELIABLE | MSGF_VARIABLE);
  }
}

TEST_F(ComTest, MessagesAreFramedWithSequenceNumbersOnlyWhenReliable) {
  uint8_t pos[16] = {1, 2, 3};
  uint8_t join[178] = {9};
  // Message 10 is not reliable, so the number 77 is dropped: 1 byte of id and 16 of payload make
  // 17.
  com_ClientAddToMessageQueue(10, 77, pos, 16);
  EXPECT_EQ(com_ClientQueueLength(), 17);
  // Message 11 is reliable: 1 byte of id, 2 of sequence number and 178 of payload make 181.
  com_ClientAddToMessageQueue(11, 0x1234, join, 178);
  EXPECT_EQ(com_ClientQueueLength(), 17 + 181);
  const uint8_t* q = com_ClientQueueData();
  EXPECT_EQ(q[0], 10);
  // The payload starts right behind the id, where a sequence number would otherwise be.
  EXPECT_EQ(q[1], 1);
  EXPECT_EQ(q[17], 11);
  // The low byte of 0x1234 goes first.
  EXPECT_EQ(q[18], 0x34);
  EXPECT_EQ(q[19], 0x12);
  EXPECT_EQ(q[20], 9);
  // No payload pointer: only the id (and sequence number) go in.
  com_ClientAddToMessageQueue(13, 5, nullptr, 0);
  EXPECT_EQ(com_ClientQueueLength(), 17 + 181 + 3);
  EXPECT_EQ(com_ErrorLines(), 0);
}

TEST_F(ComTest, QueueKeepsSixteenBytesOfMargin) {
  // With 3 bytes of id and sequence number, the 7997-byte payload brings the queue to exactly
  // 8000. The length prefix in its first two bytes counts itself.
  std::vector<uint8_t> big(8000 - 3, 0);
  big[0] = (uint8_t)((8000 - 3) & 0xFF);
  big[1] = (uint8_t)((8000 - 3) >> 8);
  com_ServerAddToMessageQueue(18, 1, big.data(), (int)big.size());  // id, seq, payload
  ASSERT_EQ(com_ServerQueueLength(), 8000);
  // One byte decides: 8000 + 177 + 16 is 8193 and 8000 + 176 + 16 is 8192. The refused message
  // leaves nothing in the queue, not even its id.
  std::vector<uint8_t> p(177, 0);
  com_ServerAddToMessageQueue(18, 2, p.data(), 177);
  EXPECT_EQ(com_ServerQueueLength(), 8000);
  com_ServerAddToMessageQueue(18, 2, p.data(), 176);
  EXPECT_EQ(com_ServerQueueLength(), 8000 + 3 + 176);
}

TEST_F(ComTest, WrongFixedSizeIsLoggedOnceAndStillSent) {
  uint8_t p[20] = {};
  com_ServerAddToMessageQueue(16, 3, p, 5);  // 16 takes 2 bytes
  EXPECT_EQ(com_ErrorLines(), 1);
  // The bytes go in as given, 5 of them, and not cut to the size in the table.
  EXPECT_EQ(com_ServerQueueLength(), 1 + 2 + 5);
  com_ClientAddToMessageQueue(18, 3, p, 20);  // variable size: no check
  EXPECT_EQ(com_ErrorLines(), 1);
}

TEST_F(ComTest, WrongSizeLineGoesToTheErrorLog) {
  namespace fs = std::filesystem;
  // The process id keeps test runs side by side from sharing a directory, as the log has a fixed
  // file name in the current directory.
  fs::path dir = fs::temp_directory_path() / ("br2_com_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  util_ErrorLogEnable(1);
  uint8_t p[4] = {};
  com_ClientAddToMessageQueue(16, 1, p, 4);
  std::stringstream text;
  {
    // Read inside its own block, so the file is closed again before the log is switched off and
    // deleted.
    std::ifstream in(dir / "errorlog.txt");
    text << in.rdbuf();
  }
  util_ErrorLogEnable(0);  // also deletes the file
  // The old directory comes back first, so that the current one is not removed.
  fs::current_path(old);
  fs::remove_all(dir);
  // rfind from position 0 tests for a prefix; what follows the dash is left open.
  EXPECT_EQ(text.str().rfind("com_ClientAddToMessageQueue: incorrect size, id = 16 - ", 0), 0u)
      << text.str();
}

TEST_F(ComTest, HostingMachinePassesBlocksThroughTheLoopback) {
  route(1, 1);
  uint8_t pos[16] = {};
  // The client's flush reaches the server in the same tick.
  com_ClientAddToMessageQueue(10, 0, pos, 16);
  EXPECT_EQ(com_ClientFlush(), 17);
  EXPECT_EQ(com_LoopbackToServerLength(), 17);
  const uint8_t* b = com_ServerReceive();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(com_CurrentBlock().length, 17);
  // The sender is the server's own player, as the transport's callback reports it, so the host's
  // client looks like any other player to the server.
  EXPECT_EQ(com_CurrentBlock().sender, 1000);
  EXPECT_EQ(com_LoopbackToServerLength(), 0);
  EXPECT_EQ(com_ServerReceive(), nullptr);  // nothing on the transport either
  EXPECT_TRUE(net.sentToServer.empty());

  // The server's flush to its own player goes to the loop-back; to another
  // player, through the transport.
  uint8_t st[4] = {};
  com_ServerAddToMessageQueue(28, 0, st, 4);
  // 1000 is the server's own player, so these 5 bytes wait in the loop-back until the client
  // receives below.
  EXPECT_EQ(com_ServerFlush(1000), 5);
  com_ServerAddToMessageQueue(28, 0, st, 4);
  EXPECT_EQ(com_ServerFlush(7), 5);
  // A single entry proves that the flush to player 1000 did not go out as well.
  ASSERT_EQ(net.sentTo.size(), 1u);
  EXPECT_EQ(net.sentTo[0].first, 7);
  EXPECT_EQ(com_ServerFlush(7), 0);  // empty queue

  // The host's client reads the loop-back only, never the transport.
  net.incoming.push_back({5, {20, 1, 0}});
  ASSERT_NE(com_ClientReceive(), nullptr);
  EXPECT_EQ(com_CurrentBlock().length, 5);
  EXPECT_EQ(com_CurrentBlock().sender, 0);
  EXPECT_EQ(com_ClientReceive(), nullptr);
  EXPECT_EQ(net.incoming.size(), 1u);
}

TEST_F(ComTest, NetworkClientUsesTheTransport) {
  route(1, 0);
  uint8_t pos[16] = {};
  com_ClientAddToMessageQueue(10, 0, pos, 16);
  EXPECT_EQ(com_ClientFlush(), 17);
  ASSERT_EQ(net.sentToServer.size(), 1u);
  EXPECT_EQ(com_LoopbackToServerLength(), 0);
  net.incoming.push_back({1000, {20, 9, 0}});
  ASSERT_NE(com_ClientReceive(), nullptr);
  EXPECT_EQ(com_CurrentBlock().sender, 1000);
  EXPECT_EQ(com_CurrentBlock().length, 3);
  EXPECT_EQ(com_ClientReceive(), nullptr);
  // A receive that finds nothing also clears the current block, so the previous one cannot be read
  // a second time.
  EXPECT_EQ(com_CurrentBlock().length, 0);
}

TEST_F(ComTest, SinglePlayerNeverTouchesTheTransport) {
  route(0, 1);
  // Bait again: both receives have to return nothing and leave it in place.
  net.incoming.push_back({5, {20, 1, 0}});
  EXPECT_EQ(com_ServerReceive(), nullptr);
  EXPECT_EQ(com_ClientReceive(), nullptr);
  EXPECT_EQ(net.incoming.size(), 1u);
}

TEST_F(ComTest, FullLoopbackDropsTheWholeTransfer) {
  route(1, 1);
  // Each message is 3 + 4000 bytes long, so two flushes leave 8006 in the loop-back.
  std::vector<uint8_t> p(4000, 0);
  p[0] = 4000 & 0xFF;
  p[1] = 4000 >> 8;
  com_ClientAddToMessageQueue(18, 1, p.data(), 4000);
  com_ClientFlush();
  com_ClientAddToMessageQueue(18, 2, p.data(), 4000);
  com_ClientFlush();
  ASSERT_EQ(com_LoopbackToServerLength(), 8006);
  std::vector<uint8_t> q(182, 0);
  q[0] = 182;
  com_ClientAddToMessageQueue(18, 3, q.data(), 182);  // 8006 + 185 = 8191: fits
  EXPECT_EQ(com_ClientFlush(), 185);
  EXPECT_EQ(com_LoopbackToServerLength(), 8191);
  uint8_t ack[2] = {};
  com_ClientAddToMessageQueue(20, 0, ack, 2);  // would reach 8194: dropped
  // The flush reports the 3 bytes it took from the queue even though the full loop-back dropped
  // them; the return value does not reveal the loss.
  EXPECT_EQ(com_ClientFlush(), 3);
  EXPECT_EQ(com_LoopbackToServerLength(), 8191);
}

// Collects messages until the parser refuses one. The position carries over between the calls, so
// a wrong size would shift all the messages after it.
std::vector<ComMessage> parseAll(const std::vector<uint8_t>& block) {
  std::vector<ComMessage> out;
  int32_t pos = 0;
  ComMessage m;
  while (com_NextMessage(block.data(), (int32_t)block.size(), &pos, &m)) out.push_back(m);
  return out;
}

TEST_F(ComTest, ParserWalksMessagesByTheirTableSizes) {
  // 5, 73 and 79 are not handled by the client: skipped by their sizes.
  std::vector<uint8_t> b;
  b.push_back(5); b.push_back(1); b.push_back(0); b.insert(b.end(), 18, 0xAA);
  b.push_back(73); b.insert(b.end(), 256, 0xBB);
  b.push_back(79); b.push_back(2); b.push_back(0); b.insert(b.end(), 16, 0xCC);
  // The prefix 5 counts its own two bytes, the channel byte, the letter and the terminator.
  b.push_back(18); b.push_back(7); b.push_back(0); b.push_back(5); b.push_back(0); b.push_back(1); b.push_back('a'); b.push_back(0);
  // Message 20 has no sequence number; the two bytes are its payload.
  b.push_back(20); b.push_back(0x34); b.push_back(0x12);
  auto msgs = parseAll(b);
  ASSERT_EQ(msgs.size(), 5u);
  EXPECT_EQ(msgs[0].id, 5);
  EXPECT_EQ(msgs[0].seq, 1);
  EXPECT_EQ(msgs[0].length, 18);
  EXPECT_EQ(msgs[1].id, 73);
  EXPECT_FALSE(msgs[1].hasSeq);
  EXPECT_EQ(msgs[2].id, 79);
  EXPECT_EQ(msgs[3].id, 18);
  EXPECT_EQ(msgs[3].length, 5);
  // The payload begins with the length prefix, so the channel is at index 2.
  EXPECT_EQ(msgs[3].payload[2], 1);
  EXPECT_EQ(msgs[4].id, 20);
  EXPECT_EQ(msgs[4].payload[0], 0x34);
}

TEST_F(ComTest, CutOffOrMalformedMessagesEndTheBlock) {
  struct Case {
    std::vector<uint8_t> block;
    size_t whole;  // messages read before the parser stops
    const char* what;
  };
  // The block {20, 1, 0} is one whole message. The prefix 0xFE 0xFF reads as -2, and a prefix of 2
  // is the smallest valid one, since it counts itself. Ids 6, 22 and 49 take one byte each, so the
  // message 20 behind them is still found.
  const Case cases[] = {
      {{20, 1, 0, 20, 1}, 1, "fixed payload cut off"},
      {{20, 1, 0, 16, 5}, 1, "sequence number cut off"},
      {{20, 1, 0, 16}, 1, "only the id"},
      {{20, 1, 0, 18, 1, 0, 0xFE, 0xFF, 0}, 1, "negative length prefix"},
      {{18, 1, 0, 1, 0, 20, 1, 0}, 0, "length prefix below 2"},
      {{18, 1, 0, 9, 0, 1, 2}, 0, "length prefix past the end"},
      {{18, 1, 0, 2, 0, 20, 1, 0}, 2, "empty variable payload"},
      {{6, 22, 49, 20, 1, 0}, 4, "undefined ids carry nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseAll(c.block).size(), c.whole) << c.what;
  }
}

// Whatever sizes a received table (message 1) sets, a message never reaches
// past its block.
TEST_F(ComTest, ReceivedTableSizesNeverReachPastTheBlock) {
  uint8_t entry[4] = {20, 0, 0xFF, 0x7F};  // 20: 32767 bytes
  // An entry takes 4 bytes and sits at its id's index, so message 20 starts at byte 80.
  com_SetTableBytes(20 * 4, entry, 4);
  EXPECT_EQ(parseAll({20, 1, 0}).size(), 0u);
  // A negative size must end the block; added to the position it would send the parser backwards.
  uint8_t neg[4] = {20, 0, 0x00, 0x80};  // 20: -32768 bytes
  com_SetTableBytes(20 * 4, neg, 4);
  EXPECT_EQ(parseAll({20, 1, 0}).size(), 0u);
  // The flag gives message 20 a sequence number, so {20, 7, 0, 1, 0} now reads as id, number 7 and
  // two bytes of payload.
  uint8_t seq[4] = {20, MSGF_SEMIRELIABLE, 2, 0};
  com_SetTableBytes(20 * 4, seq, 4);
  auto m = parseAll({20, 7, 0, 1, 0});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].hasSeq);
  EXPECT_EQ(m[0].seq, 7);
  EXPECT_EQ(m[0].length, 2);
}

}  // namespace
