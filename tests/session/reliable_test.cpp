// Reliable slots: send schedule, delay, acknowledgement, duplicates, limits,
// and delivery over a lossy in-memory network.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "session/com.h"
#include "session/reliable.h"
#include "core/session.h"

namespace {

// Blocks the client sends to the server, as a network client would.
std::vector<std::vector<uint8_t>> g_sent;

const ComTransport kCapture = {
    nullptr,
    [](const uint8_t* d, int32_t n) {
      g_sent.push_back(std::vector<uint8_t>(d, d + n));
      return 0;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

class ReliableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    com_ResetQueues();
    com_InitMessageTable();
    rel_SetDelay(0);
    rel_ResetClient();
    g_sent.clear();
    session_Reset();  // a network client
    g_session.multiplayer = 1;
    g_session.localPlayer = 1;
    com_SetTransport(&kCapture);
  }
  void TearDown() override { com_SetTransport(nullptr); }

  // Sequence numbers of the messages with that id in a block.
  static std::vector<int> seqsOf(const std::vector<uint8_t>& b, int id) {
    std::vector<int> out;
    int32_t pos = 0;
    ComMessage m;
    while (com_NextMessage(b.data(), (int32_t)b.size(), &pos, &m))
      if (m.id == id) out.push_back(m.hasSeq ? m.seq : -1);
    return out;
  }
  // Flushes once; returns the block sent (empty when nothing went out).
  static std::vector<uint8_t> flush() {
    size_t before = g_sent.size();
    client_FlushMessages();
    return g_sent.size() > before ? g_sent.back() : std::vector<uint8_t>{};
  }
};

TEST_F(ReliableTest, ReliableMessageGoesOutEverySecondFlushUntilAcknowledged) {
  uint8_t p[2] = {5, 0};
  client_SendMessage(16, p, 2);
  EXPECT_EQ(seqsOf(flush(), 16), std::vector<int>{1});
  EXPECT_TRUE(seqsOf(flush(), 16).empty());
  EXPECT_EQ(seqsOf(flush(), 16), std::vector<int>{1});
  EXPECT_TRUE(seqsOf(flush(), 16).empty());
  rel_Acknowledge(rel_ClientTable(), 7);  // a number no slot holds
  EXPECT_EQ(rel_SlotsInUse(rel_ClientTable()), 1);
  EXPECT_EQ(seqsOf(flush(), 16), std::vector<int>{1});
  rel_Acknowledge(rel_ClientTable(), 1);
  EXPECT_EQ(rel_SlotsInUse(rel_ClientTable()), 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(seqsOf(flush(), 16).empty());
}

TEST_F(ReliableTest, DelayHoldsTheFirstSend) {
  rel_SetDelay(3);
  uint8_t p[2] = {};
  client_SendMessage(16, p, 2);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(seqsOf(flush(), 16).empty()) << "flush " << i;
  EXPECT_EQ(seqsOf(flush(), 16).size(), 1u);
  rel_SetDelay(500);
  EXPECT_EQ(rel_GetDelay(), 100);
}

TEST_F(ReliableTest, SendCountsByFlags) {
  // Semi-reliable is only in a received table; give one id that flag.
  com_MessageTable()[23].flags = MSGF_SEMIRELIABLE;
  struct Case {
    int id;
    int flushes;
    int sends;
  };
  const Case cases[] = {{16, 1001, 501}, {23, 45, 23}, {9, 1, 1}};
  for (const Case& c : cases) {
    rel_ResetClient();
    uint8_t p[16] = {};
    client_SendMessage(c.id, p, com_GetDef(c.id).size);
    int sends = 0, flushes = 0;
    while (rel_SlotsInUse(rel_ClientTable()) > 0 && flushes < 5000) {
      sends += (int)seqsOf(flush(), c.id).size();
      ++flushes;
    }
    EXPECT_EQ(flushes, c.flushes) << "id " << c.id;
    EXPECT_EQ(sends, c.sends) << "id " << c.id;
  }
}

TEST_F(ReliableTest, FullTableDropsTheSixtyFifthMessage) {
  uint8_t p[2] = {};
  for (int i = 0; i < 65; ++i) client_SendMessage(16, p, 2);
  std::vector<int> seqs = seqsOf(flush(), 16);
  ASSERT_EQ(seqs.size(), 64u);
  EXPECT_EQ(seqs.front(), 1);
  EXPECT_EQ(seqs.back(), 64);
  // A freed slot takes a new message; it keeps its own every-second-flush
  // schedule, and the older ones stay in order.
  rel_Acknowledge(rel_ClientTable(), 3);
  client_SendMessage(16, p, 2);
  EXPECT_EQ(seqsOf(flush(), 16), std::vector<int>{65});  // the dropped one used no number
  seqs = seqsOf(flush(), 16);
  ASSERT_EQ(seqs.size(), 63u);
  EXPECT_EQ(seqs[2], 4);
  EXPECT_EQ(seqs.back(), 64);
}

TEST_F(ReliableTest, RefusedMessagesTakeNoSlot) {
  std::vector<uint8_t> big(603, 0);
  EXPECT_FALSE(rel_Queue(rel_ClientTable(), 18, big.data(), 603));
  EXPECT_TRUE(rel_Queue(rel_ClientTable(), 18, big.data(), 602));
  EXPECT_FALSE(rel_Queue(rel_ClientTable(), 0, nullptr, 0));
  EXPECT_FALSE(rel_Queue(rel_ClientTable(), 16, nullptr, 2));
  EXPECT_EQ(rel_SlotsInUse(rel_ClientTable()), 1);
}

TEST_F(ReliableTest, SequenceCounterWrapsAfter32000) {
  ReliableTable t;
  rel_ResetTable(&t);
  t.counter = 31999;
  uint8_t p[2] = {};
  for (int i = 0; i < 3; ++i) rel_Queue(&t, 16, p, 2);
  EXPECT_EQ(t.slots[0].seq, 31999);
  EXPECT_EQ(t.slots[1].seq, 32000);
  EXPECT_EQ(t.slots[2].seq, 1);
  EXPECT_EQ(t.counter, 2);
}

TEST_F(ReliableTest, QueueOverflowKeepsTheMessageInItsSlot) {
  // 14 chat messages of 600 bytes fill the 8192-byte queue; the rest wait.
  std::vector<uint8_t> chat(600, 'x');
  chat[0] = 600 & 0xFF;
  chat[1] = 600 >> 8;
  for (int i = 0; i < 16; ++i) client_SendMessage(18, chat.data(), 600);
  size_t first = seqsOf(flush(), 18).size();
  EXPECT_LT(first, 16u);
  EXPECT_EQ(rel_SlotsInUse(rel_ClientTable()), 16);
  for (int i = 1; i <= (int)first; ++i) rel_Acknowledge(rel_ClientTable(), (uint16_t)i);
  flush();  // the even flush sends none
  EXPECT_EQ(seqsOf(flush(), 18).size(), 16 - first);
}

TEST_F(ReliableTest, DuplicatesAreAcknowledgedAndHandledOnce) {
  struct Case {
    int historySize;
  };
  for (Case c : {Case{kRelClientHistory}, Case{kRelServerHistory}}) {
    ReliableTable reply;
    SeqHistory h;
    rel_ResetTable(&reply);
    rel_ResetHistory(&h, c.historySize);
    EXPECT_TRUE(rel_Receive(&reply, &h, 500));
    EXPECT_FALSE(rel_Receive(&reply, &h, 500));
    EXPECT_EQ(rel_SlotsInUse(&reply), 2);  // acknowledged both times
    EXPECT_EQ(reply.slots[1].id, kAckId);
    EXPECT_EQ(reply.slots[1].payload[0], 500 & 0xFF);
    EXPECT_EQ(reply.slots[1].payload[1], 500 >> 8);
    // One history's worth of other numbers pushes 500 out; it then counts
    // as new again.
    for (int i = 0; i < c.historySize - 1; ++i) EXPECT_TRUE(rel_CheckHistory(&h, (uint16_t)(1000 + i)));
    EXPECT_FALSE(rel_CheckHistory(&h, 500)) << c.historySize;
    EXPECT_TRUE(rel_CheckHistory(&h, 999));
    EXPECT_TRUE(rel_CheckHistory(&h, 500)) << c.historySize;
  }
  // 0 is never a valid number: an empty history already holds it.
  SeqHistory h;
  rel_ResetHistory(&h, kRelClientHistory);
  EXPECT_FALSE(rel_CheckHistory(&h, 0));
}

TEST_F(ReliableTest, ServerFlushCountsSlotsAndSendsToThePlayer) {
  static std::vector<int32_t> dests;
  dests.clear();
  const ComTransport ops = {
      [](int32_t player, const uint8_t*, int32_t) {
        dests.push_back(player);
        return 0;
      },
      nullptr, nullptr, [] { return (int32_t)1; }, [] { return (int32_t)1; }, nullptr, nullptr,
  };
  com_SetTransport(&ops);
  ReliableTable t;
  rel_ResetTable(&t);
  uint8_t p[4] = {};
  server_QueueMessage(&t, 28, p, 4);  // unreliable: one send
  server_QueueMessage(&t, 17, p, 4);
  EXPECT_EQ(rel_FlushServer(&t, 42), (1 + 4) + (1 + 2 + 4));
  EXPECT_EQ(t.slotsInUse, 2);
  EXPECT_EQ(rel_SlotsInUse(&t), 1);
  EXPECT_EQ(t.slots[0].id, 17);  // compacted to the front
  ASSERT_EQ(dests.size(), 1u);
  EXPECT_EQ(dests[0], 42);
}

// A hosting machine: what its client flushes in a tick its server parses in
// the same tick; what the server flushes to its own client arrives in the
// client's next tick.
TEST_F(ReliableTest, HostingMachineTickOrder) {
  const ComTransport host = {nullptr, nullptr, nullptr, [] { return (int32_t)1; },
                             [] { return (int32_t)1; }, nullptr, nullptr};
  com_SetTransport(&host);
  g_session.serverHere = 1;
  ReliableTable own;  // the server's slots for its own player
  rel_ResetTable(&own);
  uint8_t p[4] = {};
  for (int tick = 1; tick <= 2; ++tick) {
    // Client frame.
    bool clientGot = com_ClientReceive() != nullptr;
    EXPECT_EQ(clientGot, tick == 2) << "tick " << tick;
    if (tick == 1) client_SendMessage(17, p, 4);
    client_FlushMessages();
    // Server frame.
    bool serverGot = com_ServerReceive() != nullptr;
    EXPECT_EQ(serverGot, tick == 1) << "tick " << tick;
    if (serverGot) {
      EXPECT_EQ(com_CurrentBlock().sender, 1);
    }
    if (tick == 1) server_QueueMessage(&own, 17, p, 4);
    rel_FlushServer(&own, 1);
  }
}

// ---------------------------------------------------------------- lossy network

uint32_t g_rng;
uint32_t rnd() {  // xorshift32
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 17;
  g_rng ^= g_rng << 5;
  return g_rng;
}
bool chance(int percent) { return (int)(rnd() % 100) < percent; }

struct InFlight {
  int due;
  std::vector<uint8_t> data;
};

struct Net {
  int lossPct = 0, dupPct = 0, maxLag = 0;
  int now = 0;
  std::vector<InFlight> toServer, toClient;
  std::vector<uint8_t> held;
  bool serverSide = false;  // which side is receiving
  int transmissions = 0;
  void send(std::vector<InFlight>& ch, const uint8_t* d, int32_t n) {
    ++transmissions;
    int copies = chance(dupPct) ? 2 : 1;
    for (int i = 0; i < copies; ++i)
      if (!chance(lossPct)) ch.push_back({now + 1 + (int)(rnd() % (unsigned)(maxLag + 1)), {d, d + n}});
  }
  bool receive(std::vector<InFlight>& ch, const uint8_t** d, int32_t* n) {
    for (size_t i = 0; i < ch.size(); ++i) {
      if (ch[i].due > now) continue;
      held = ch[i].data;
      ch.erase(ch.begin() + (long)i);
      *d = held.data();
      *n = (int32_t)held.size();
      return true;
    }
    return false;
  }
};
Net* g_lossy;
constexpr int32_t kClientNetId = 2;
constexpr int32_t kServerNetId = 1;

const ComTransport kLossyOps = {
    [](int32_t, const uint8_t* d, int32_t n) {
      g_lossy->send(g_lossy->toClient, d, n);
      return 0;
    },
    [](const uint8_t* d, int32_t n) {
      g_lossy->send(g_lossy->toServer, d, n);
      return 0;
    },
    [](int32_t* sender, const uint8_t** d, int32_t* n) {
      *sender = g_lossy->serverSide ? kClientNetId : kServerNetId;
      return g_lossy->receive(g_lossy->serverSide ? g_lossy->toServer : g_lossy->toClient, d, n);
    },
    [] { return kServerNetId; },
    [] { return kClientNetId; }, nullptr, nullptr,
};

// One side's bookkeeping: what it handled, by message number.
struct Side {
  ReliableTable* table;
  SeqHistory* history;
  std::map<uint32_t, int> handled;
  void parse(const ComBlock& b) {
    int32_t pos = 0;
    ComMessage m;
    while (com_NextMessage(b.data, b.length, &pos, &m)) {
      if (m.id == kAckId) {
        rel_Acknowledge(table, (uint16_t)(m.payload[0] | (m.payload[1] << 8)));
        continue;
      }
      if (m.hasSeq && !rel_Receive(table, history, m.seq)) continue;
      uint32_t n = (uint32_t)m.payload[0] | ((uint32_t)m.payload[1] << 8) |
                   ((uint32_t)m.payload[2] << 16) | ((uint32_t)m.payload[3] << 24);
      ++handled[n];
    }
  }
};

struct NetRun {
  int lossPct, dupPct, maxLag;
  uint32_t seed;
  int msgId;  // 17 reliable (4 bytes); 26 made semi-reliable below
};

// Both sides send `total` numbered messages, up to two a tick, and run until
// every slot is free.
void runNetwork(const NetRun& r, int total, Side& client, Side& server, Net& net) {
  g_rng = r.seed;
  net.lossPct = r.lossPct;
  net.dupPct = r.dupPct;
  net.maxLag = r.maxLag;
  g_lossy = &net;
  com_SetTransport(&kLossyOps);
  uint32_t nextC = 0, nextS = 0;
  for (net.now = 0; net.now < 20000; ++net.now) {
    // Client frame.
    net.serverSide = false;
    while (com_ClientReceive()) client.parse(com_CurrentBlock());
    for (int k = 0; k < 2 && nextC < (uint32_t)total; ++k) {
      uint8_t p[4] = {(uint8_t)nextC, (uint8_t)(nextC >> 8), 0, 0};
      if (!rel_Queue(client.table, r.msgId, p, 4)) break;
      ++nextC;
    }
    rel_FlushClient(client.table);
    // Server frame.
    net.serverSide = true;
    while (com_ServerReceive()) server.parse(com_CurrentBlock());
    for (int k = 0; k < 2 && nextS < (uint32_t)total; ++k) {
      uint8_t p[4] = {(uint8_t)nextS, (uint8_t)(nextS >> 8), 1, 0};
      if (!rel_Queue(server.table, r.msgId, p, 4)) break;
      ++nextS;
    }
    rel_FlushServer(server.table, kClientNetId);
    if (nextC == (uint32_t)total && nextS == (uint32_t)total && rel_SlotsInUse(client.table) == 0 &&
        rel_SlotsInUse(server.table) == 0 && net.toServer.empty() && net.toClient.empty())
      break;
  }
}

class LossyNetworkTest : public ::testing::TestWithParam<NetRun> {
 protected:
  ReliableTable serverTable;
  SeqHistory serverHistory;
  Side client{rel_ClientTable(), rel_ClientHistory(), {}};
  Side server{&serverTable, &serverHistory, {}};
  Net net;
  void SetUp() override {
    com_ResetQueues();
    com_InitMessageTable();
    com_MessageTable()[26].flags = MSGF_SEMIRELIABLE;
    rel_SetDelay(0);
    rel_ResetClient();
    rel_ResetTable(&serverTable);
    rel_ResetHistory(&serverHistory, kRelServerHistory);
    session_Reset();
    g_session.multiplayer = 1;
    g_session.localPlayer = 1;
  }
  void TearDown() override { com_SetTransport(nullptr); }
};

TEST_P(LossyNetworkTest, EveryReliableMessageArrivesExactlyOnce) {
  const int total = 300;
  NetRun r = GetParam();
  runNetwork(r, total, client, server, net);
  EXPECT_EQ(rel_SlotsInUse(client.table), 0);
  EXPECT_EQ(rel_SlotsInUse(server.table), 0);
  ASSERT_EQ(server.handled.size(), (size_t)total);
  ASSERT_EQ(client.handled.size(), (size_t)total);
  for (auto& [n, count] : server.handled) EXPECT_EQ(count, 1) << "to server " << n;
  for (auto& [n, count] : client.handled) EXPECT_EQ(count, 1) << "to client " << (n & 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LossyNetworkTest,
                         ::testing::Values(NetRun{0, 0, 0, 1u, 17}, NetRun{20, 10, 2, 0x9E3779B9u, 17},
                                           NetRun{40, 20, 3, 12345u, 17}, NetRun{50, 5, 1, 777u, 17},
                                           NetRun{30, 30, 4, 0xC0FFEEu, 17}));

TEST_F(ReliableTest, SemiReliableMessagesGiveUpAfterFortyFiveFlushes) {
  // Nothing gets through: each side transmits every message 23 times, then
  // frees it.
  ReliableTable serverTable;
  SeqHistory serverHistory;
  rel_ResetTable(&serverTable);
  rel_ResetHistory(&serverHistory, kRelServerHistory);
  com_MessageTable()[26].flags = MSGF_SEMIRELIABLE;
  Side client{rel_ClientTable(), rel_ClientHistory(), {}};
  Side server{&serverTable, &serverHistory, {}};
  Net net;
  runNetwork(NetRun{100, 0, 0, 5u, 26}, 1, client, server, net);
  EXPECT_TRUE(client.handled.empty());
  EXPECT_TRUE(server.handled.empty());
  EXPECT_EQ(rel_SlotsInUse(client.table), 0);
  EXPECT_EQ(net.now, 44);  // the 45th flush (tick 44) frees them
  EXPECT_EQ(net.transmissions, 2 * 23);

  // With nearly every block lost a few arrive (once each) and the rest are
  // given up long before a reliable message would be.
  rel_ResetClient();
  rel_ResetTable(&serverTable);
  rel_ResetHistory(&serverHistory, kRelServerHistory);
  Side c2{rel_ClientTable(), rel_ClientHistory(), {}};
  Side s2{&serverTable, &serverHistory, {}};
  Net net2;
  runNetwork(NetRun{97, 0, 0, 99u, 26}, 100, c2, s2, net2);
  EXPECT_LT(s2.handled.size(), 100u);
  for (auto& [n, count] : s2.handled) EXPECT_EQ(count, 1) << n;
  EXPECT_LT(net2.now, 1000);
  EXPECT_EQ(rel_SlotsInUse(c2.table), 0);
}

}  // namespace
