// The server over the in-memory hub: slots, login, the streams, the
// dispatcher's state gates, the frame's budget, priorities and relays.
#include <gtest/gtest.h>

#include "session/rules.h"
#include "tests/session/hub.h"

using namespace sesstest;

// The services the dispatcher hands on, recorded (they belong to the rules).
struct ServiceCall {
  int slot, id;
  std::vector<uint8_t> payload;
};
static std::vector<ServiceCall> g_services;

// The payload is copied into the record, so a test can decode it after the callback has returned.
static void observe(int slot, int id, const uint8_t* payload, int32_t length) {
  g_services.push_back({slot, id, std::vector<uint8_t>(payload, payload + length)});
}

namespace {

class ServerTest : public SessionTest {};

int slotOf(int32_t netId) { return server_FindSlotByNetId(netId); }

// Connects fakes one after another (at most a few waiting for their login)
// and runs until every one is in game.
void joinAll(Hub& hub, int n, int loss, int maxTicks = 4000) {
  // Net ids run from 100 in order of connection, which callers use to look a fake up. Running out
  // of ticks is not reported here, so a caller that needs every fake in game has to assert it.
  int next = 0;
  for (int t = 0; t < maxTicks; ++t) {
    int pending = 0;
    // Counting starts at slot 1 because slot 0 holds the host's own player.
    for (int i = 1; i < kServerSlots; ++i)
      if (server_Slot(i)->inUse && server_Slot(i)->state == SLOT_CONNECTED) ++pending;
    // Staying below three pending logins keeps clear of the server's limit of four; a fifth
    // waiting player would be dropped and its fake would never get in game.
    if (next < n && pending < 3) {
      hub.connect(100 + next, 11 + next, loss);
      ++next;
    }
    hub.step();
    // Starting from next == n keeps the loop from ending while fakes are still to be connected,
    // even if those already present are all in game.
    bool all = next == n;
    for (auto& f : hub.fakes) all = all && f->inGame;
    if (all) break;
  }
}

TEST_F(ServerTest, FifteenFakesEndTheWorldStreamWithTheServersTables) {
  buildWorld();
  for (int loss : {0, 10}) {
    SCOPED_TRACE(loss);
    Hub hub;
    hub.install();
    server_Init();
    server_SetInMission(1);
    joinAll(hub, 15, loss);
    hub.run(200);  // queries for the soldiers that came later are answered
    // The server's tables are taken after the last step, so both sides are compared at the same
    // moment.
    Tables want = serverTables();
    ASSERT_EQ(15u, hub.fakes.size());
    for (auto& f : hub.fakes) {
      ASSERT_TRUE(f->inGame) << f->netId();
      EXPECT_EQ(atUpdatePrecision(want), atUpdatePrecision(f->tables)) << "fake " << f->netId();
    }
    // Let the next round start from a clean world: remove the players' soldiers.
    for (auto& f : hub.fakes) server_PlayerRemoved(f->netId());
  }
}

// A fake that walks and fires once it is in game.
class Mover : public FakeClient {
 public:
  using FakeClient::FakeClient;
  // Index of this fake's soldier among the organics, or -1 until its record has arrived.
  int own = -1;
  void handle(const ComMessage& m) override {
    FakeClient::handle(m);
    // Message 7 is a soldier record. Records of all players pass through here, and only the one
    // whose serial equals this fake's net id tells it which organic it controls.
    if (m.id == 7) {
      MsgSoldierRecord r;
      if (msg_Decode(m.payload, m.length, &r) && r.serial == netId()) own = r.organic;
    }
  }
  void script(int tick) override {
    FakeClient::script(tick);
    if (!inGame || own < 0) return;
    // Server and fakes share one process, so this is the server's own object and not the fake's
    // table. Each move therefore starts from where the server last put the soldier.
    DCB* d = dcb_At(DCB_ORGANICS, own);
    MsgOwnPosition p{};
    // The counter has to grow with each message, since the server ignores a position with an older
    // one.
    p.counter = posCounter_++;
    // Coordinates have 16 fraction bits, so 1 << 12 is a sixteenth of a unit. The step survives
    // the clearing of the low eight bits below.
    int32_t x = d->x + (1 << 12), y = d->y;
    PackedPos pp = msg_PackPosition(x & ~0xFF, y & ~0xFF, 0);
    p.px = pp.x;
    p.py = pp.y;
    p.heading8 = (uint8_t)tick;
    sendMsg(p);
    if (tick % 8 == 0) {
      MsgRoundFired r{};
      // The height is sent relative to the ground under the soldier, not as an absolute z.
      PackedPos rp = msg_PackPosition(d->x & ~0xFF, d->y & ~0xFF, d->z - terr_GroundHeight(d->x, d->y));
      r.px = rp.x;
      r.py = rp.y;
      r.shooter = (int16_t)own;
      r.roundKind = 1;
      sendMsg(r);
    }
  }
};

TEST_F(ServerTest, FakesSeeEachOtherMoveAndFire) {
  buildWorld(10, 2, 8, 4);
  Hub hub;
  hub.install();
  // Two steps after each connection let logins proceed before the next fake arrives, so that few
  // wait at once.
  for (int i = 0; i < 15; ++i) {
    hub.connect<Mover>(200 + i, 3 + i);
    hub.step();
    hub.step();
  }
  for (int t = 0; t < 400; ++t) {
    bool all = true;
    for (auto& f : hub.fakes) all = all && static_cast<Mover*>(f.get())->own >= 0 && f->inGame;
    if (all) break;
    hub.step();
  }
  // One round every eight ticks makes about 37 per fake over the 300 ticks below, so 1000 of each
  // kind cannot run out and stop the relaying.
  for (int i = 1; i < kServerSlots; ++i)
    for (int k = 0; k < kServerPlayerAmmo; ++k) server_Slot(i)->ammo[k] = 1000;
  hub.run(300);
  for (auto& f : hub.fakes) {
    auto* m = static_cast<Mover*>(f.get());
    ASSERT_TRUE(m->inGame);
    EXPECT_GT(m->updates, 100) << m->netId();
    // Fourteen others fire about 37 rounds each, some 518 in all. The bound of 50 leaves ample
    // room for rounds the send budget or their low relevance holds back.
    EXPECT_GT(m->rounds, 50) << m->netId();
    // Others' soldiers moved in this fake's table as they did on the server.
    int moved = 0;
    for (auto& o : hub.fakes) {
      auto* om = static_cast<Mover*>(o.get());
      if (om == m || om->own < 0) continue;
      const DCB* d = dcb_At(DCB_ORGANICS, om->own);
      auto it = m->tables.find(key(DCB_ORGANICS, om->own));
      ASSERT_NE(it, m->tables.end());
      if (it->second.x > (30 << 16)) ++moved;
      // The tolerance of 16 << 12 is one whole unit, or sixteen of the mover's steps, because a
      // fake's copy may trail the server by several updates.
      EXPECT_NEAR(d->x, it->second.x, 16 << 12);
    }
    EXPECT_EQ(14, moved);
  }
}

// One login attempt: the version and build the fake sends, the server's lock and ban settings, the
// service in use, and the code expected in the reply.
struct LoginCase {
  const char* what;
  int32_t version, build;
  bool locked, banned;
  int32_t service;
  int32_t want;
};

TEST_F(ServerTest, LoginCodesInOrderAndARefusalIsAnsweredThenDropped) {
  // The row "old before build" breaks every condition at once, with version 32, build 2, a lock
  // and a ban, yet expects the version's code. That fixes the version as the check that wins. The
  // last row shows that a ban does not apply to the LAN service.
  const LoginCase cases[] = {
      {"accepted", 33, 0, false, false, SESSION_SERVICE_TCPIP, LOGIN_ACCEPTED},
      {"old", 32, 0, false, false, SESSION_SERVICE_TCPIP, LOGIN_OLD_VERSION},
      {"new", 34, 0, false, false, SESSION_SERVICE_TCPIP, LOGIN_NEW_VERSION},
      {"build", 33, 2, false, false, SESSION_SERVICE_TCPIP, LOGIN_REFUSED_BUILD},
      {"old before build", 32, 2, true, true, SESSION_SERVICE_TCPIP, LOGIN_OLD_VERSION},
      {"locked", 33, 0, true, false, SESSION_SERVICE_TCPIP, LOGIN_LOCKED},
      {"banned", 33, 0, false, true, SESSION_SERVICE_TCPIP, LOGIN_BANNED},
      {"banned online", 33, 0, false, true, SESSION_SERVICE_ONLINE, LOGIN_BANNED},
      {"banned on LAN plays", 33, 0, false, true, SESSION_SERVICE_LAN, LOGIN_ACCEPTED},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.what);
    server_Init();
    server_SetInMission(1);
    server_ClearBans();
    g_session.service = c.service;
    if (c.locked) server_ToggleLocked();
    if (c.banned) server_AddBan(0, "Player300");
    Hub hub;
    hub.install();
    FakeClient* f = hub.connect(300, 1);
    MsgLogin m{};
    m.version = c.version;
    m.build = c.build;
    f->sendMsg(m);
    hub.step();
    hub.step();
    EXPECT_EQ(c.want, f->loginCode);
    int slot = slotOf(300);
    if (c.want == LOGIN_ACCEPTED) {
      ASSERT_GE(slot, 1);
      EXPECT_NE(SLOT_CONNECTED, server_Slot(slot)->state);
      ASSERT_NE(nullptr, server_Slot(slot)->soldier);
      EXPECT_TRUE(hub.dropCalls.empty());
    } else {
      // By the time the reply has arrived the slot is already free again, and the transport was
      // asked exactly once to drop the player.
      EXPECT_EQ(-1, slot);
      EXPECT_EQ(std::vector<int32_t>{300}, hub.dropCalls);
      // The transport's later report of the removal is no error.
      server_PlayerRemoved(300);
      EXPECT_EQ(std::string::npos, errorLog().find("Unable to find player"));
      EXPECT_EQ(0, dcb_Count(DCB_ORGANICS) > 0 && dcb_At(DCB_ORGANICS, 0)->itemIndex);
      // The reply (beside the acknowledgement of the login) was all it got.
      std::vector<int> ids;
      // One received block can hold several messages, so com_NextMessage walks it by advancing
      // pos. Id 20 is the acknowledgement and is left out, while 35 is the login reply.
      for (const auto& b : f->received) {
        int32_t pos = 0;
        ComMessage msg;
        while (com_NextMessage(b.data(), (int32_t)b.size(), &pos, &msg))
          if (msg.id != 20) ids.push_back(msg.id);
      }
      EXPECT_EQ(std::vector<int>{35}, ids);
    }
    // An accepted login leaves a soldier in the world, which must not carry over into the next
    // row.
    dcb_ResetWorld();
  }
}

TEST_F(ServerTest, BansWithoutAUsableNameMatchByAddressOnly) {
  server_AddBan(0x0500000A, "?");
  server_AddBan(0x0600000A, "Bob");
  EXPECT_TRUE(server_IsBanned(0x0500000A, "anyone"));
  // The ban on "?" holds for its address alone; otherwise every player with such a name would be
  // shut out. A usable name such as "Bob" is banned from other addresses too, with upper and lower
  // case kept apart.
  EXPECT_FALSE(server_IsBanned(0x0700000A, "?"));
  EXPECT_TRUE(server_IsBanned(0x0700000A, "Bob"));
  EXPECT_FALSE(server_IsBanned(0x0700000A, "bob"));
  // These entries share a name but differ in address, and each takes a place of its own. Together
  // with the two above they exceed the table by two, so the count stays at kServerBans.
  for (int i = 0; i < kServerBans; ++i) server_AddBan(0x01000000u + (uint32_t)i, "x");
  EXPECT_EQ(kServerBans, server_BanCount());
  EXPECT_FALSE(server_IsBanned(0x0500000A, "anyone"));  // the oldest fell out
}

TEST_F(ServerTest, AtMostFourAwaitALoginAndASlowOneIsDropped) {
  Hub hub;
  hub.install();
  for (int i = 0; i < 5; ++i) {
    uint8_t join[32] = {};
    // The players are added directly, without a fake behind them, so no login ever follows.
    server_PlayerAdded(400 + i, "P", join, sizeof join);
  }
  EXPECT_EQ(-1, slotOf(404));
  EXPECT_EQ(std::vector<int32_t>{404}, hub.dropCalls);
  for (int i = 0; i < 4; ++i) EXPECT_GE(slotOf(400 + i), 1);
  // A player may wait for exactly kServerLoginTicks frames and still keep the slot. The single
  // frame after that removes all four.
  for (int t = 0; t < kServerLoginTicks; ++t) server_Frame();
  EXPECT_GE(slotOf(400), 1);
  server_Frame();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(-1, slotOf(400 + i));
}

TEST_F(ServerTest, TheSlotFreeLongestIsTaken) {
  Hub hub;
  hub.install();
  uint8_t join[32] = {};
  server_PlayerAdded(500, "A", join, 32);
  server_PlayerAdded(501, "B", join, 32);
  int a = slotOf(500), b = slotOf(501);
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  server_PlayerRemoved(501);
  // The frame between the two removals gives the slots different ages. Slot 2 is freed one frame
  // before slot 1, so it is chosen although slot 1 has the lower index.
  server_Frame();
  server_PlayerRemoved(500);
  server_Frame();
  server_PlayerAdded(502, "C", join, 32);
  EXPECT_EQ(b, slotOf(502));
}

TEST_F(ServerTest, JoinDataIsReadAsZerosWhenShortAndNamesAreCut) {
  Hub hub;
  hub.install();
  // Only 13 bytes are given. The last one, 0x85, splits into body type 5 in its low bits and the
  // second-body flag in its top bit. The team request lies beyond the end, reads as zero and so
  // comes out as -1.
  const uint8_t join[13] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0, 0, 0, 0, 0, 0x85};
  server_PlayerAdded(600, "A name far longer\nthan fifteen", join, sizeof join);
  PlayerSlot* s = server_Slot(slotOf(600));
  ASSERT_NE(nullptr, s);
  // Names keep 15 characters, which here cuts before the line break. The tab in the next name
  // falls inside the limit and shows that control characters become '?'.
  EXPECT_STREQ("A name far long", s->name);
  EXPECT_EQ(5, s->bodyType);
  EXPECT_EQ(1, s->secondBody);
  EXPECT_EQ(-1, s->teamRequest);
  server_PlayerAdded(601, "tab\there", nullptr, 0);
  EXPECT_STREQ("tab?here", server_Slot(slotOf(601))->name);
  // Text carried in the join data must not reach the error log.
  EXPECT_EQ(std::string::npos, errorLog().find("secret"));
}

// The inputs are the number of players and of waiting rounds; the results are how many updates and
// rounds one frame may send.
struct BudgetCase {
  int players, rounds, updates, sent;
};

TEST_F(ServerTest, SendBudget) {
  // With 17 players and 2 rounds, both rounds go out beside 13 updates. At 5 or 10 rounds they
  // stop at 4 and the updates at 11, so a burst of fire cannot crowd out movement. With 2 players
  // there is just one other to update, and 13 of 20 rounds fit.
  const BudgetCase cases[] = {{3, 2, 2, 2}, {17, 10, 11, 4}, {17, 2, 13, 2}, {17, 5, 11, 4},
                              {1, 0, 0, 0}, {2, 20, 1, 13}};
  for (const BudgetCase& c : cases) {
    int u, r;
    server_ComputeSendBudget(c.players, c.rounds, &u, &r);
    EXPECT_EQ(c.updates, u) << c.players << " " << c.rounds;
    EXPECT_EQ(c.sent, r) << c.players << " " << c.rounds;
  }
}

TEST_F(ServerTest, PeriodicCountersActAtTheirPeriodAndRestartAtZero) {
  g_session.multiplayer = 0;
  server_Init();
  for (int t = 1; t <= 63; ++t) {
    server_Frame();
    // The counter shows 62 after 62 frames and is back at 0 after the 63rd, so its period is 63.
    if (t == 62) {
      EXPECT_EQ(62, server_Counters().second);
    }
  }
  EXPECT_EQ(0, server_Counters().second);
  for (int t = 64; t <= 497; ++t) server_Frame();
  // The flag clearing has a period of 497 and has just restarted. The scores counter, with a
  // period of 311, restarted once and stands at 186.
  EXPECT_EQ(0, server_Counters().clearFlags);
  EXPECT_EQ(497 % 311, server_Counters().scores);
}

TEST_F(ServerTest, TheNetworkGamesFlagClearingWaitsForTheReplicationPass) {
  buildWorld(4, 2, 1, 1);
  Hub hub;
  hub.install();
  joinAll(hub, 1, 0);
  FakeClient* f = hub.fakes[0].get();
  while (server_Counters().clearFlags != 496) hub.step();
  // The counter now stands at 496, so the next step is the one that clears the flags. The change
  // is made right before it to test the order: clearing ahead of replication would lose the
  // update.
  DCB* guard = dcb_At(DCB_ORGANICS, 0);
  guard->x = 77 << 16;
  guard->flags |= DCB_F_CHANGED;
  // Only blocks received after this point are searched, since earlier ones may hold object
  // updates, id 14, of their own.
  size_t before = f->received.size();
  hub.step();  // the clearing tick: the change still goes out
  EXPECT_FALSE(guard->flags & DCB_F_CHANGED);
  bool seen = false;
  for (size_t i = before; i < f->received.size(); ++i) {
    int32_t pos = 0;
    ComMessage m;
    while (com_NextMessage(f->received[i].data(), (int32_t)f->received[i].size(), &pos, &m))
      seen |= m.id == 14;
  }
  EXPECT_TRUE(seen);
}

TEST_F(ServerTest, ASetupStreamWaitsWhileTwoReliableMessagesAreUnacknowledged) {
  buildWorld(1, 0, 1, 1);
  Hub hub;
  hub.install();
  FakeClient* f = hub.connect(700, 1);
  f->down.loss = 100;  // nothing reaches it: nothing is acknowledged
  hub.run(3);
  int slot = slotOf(700);
  ASSERT_GE(slot, 1);
  // Only the downward link is dead, so message 2 still reaches the server and moves the slot into
  // setup.
  f->send(2, nullptr, 0);
  hub.run(10);
  PlayerSlot* s = server_Slot(slot);
  EXPECT_EQ(SLOT_SETUP, s->state);
  EXPECT_LE(s->setupStep, 2);
  // Once the link works again, the acknowledgements free the waiting stream and setup runs to its
  // end.
  f->down.loss = 0;
  hub.run(60);
  EXPECT_TRUE(f->setupDone);
}

TEST_F(ServerTest, AnOlderPositionCounterIsIgnored) {
  buildWorld(1, 0, 2, 1);
  Hub hub;
  hub.install();
  joinAll(hub, 1, 0);
  FakeClient* f = hub.fakes[0].get();
  PlayerSlot* s = server_Slot(slotOf(f->netId()));
  ASSERT_NE(nullptr, s->soldier);
  auto send = [&](int32_t counter, int32_t x) {
    MsgOwnPosition p{};
    p.counter = counter;
    PackedPos pp = msg_PackPosition(x, 0, 0);
    p.px = pp.x;
    p.py = pp.y;
    f->sendMsg(p);
    hub.step();
  };
  send(10, 40 << 16);
  EXPECT_EQ(40 << 16, s->soldier->x);
  // Counter 9 comes after 10, so the soldier stays at 40 units. The ignored message does not
  // disturb what follows, and 11 is accepted.
  send(9, 41 << 16);
  EXPECT_EQ(40 << 16, s->soldier->x);
  send(11, 42 << 16);
  EXPECT_EQ(42 << 16, s->soldier->x);
}

TEST_F(ServerTest, ARelayedRoundIsTheSendersOwnAndStartsNearIt) {
  buildWorld(1, 1, 2, 1);
  Hub hub;
  hub.install();
  joinAll(hub, 2, 0);
  FakeClient* a = hub.fakes[0].get();
  FakeClient* b = hub.fakes[1].get();
  PlayerSlot* sa = server_Slot(slotOf(a->netId()));
  for (int k = 0; k < kServerPlayerAmmo; ++k) sa->ammo[k] = 10;
  int own = dcb_ObjectIndex(sa->soldier);
  int other = dcb_ObjectIndex(server_Slot(slotOf(b->netId()))->soldier);
  // Returns how many rounds reached the other fake, counted across three steps so the shot can
  // travel to the server and on to it.
  auto fire = [&](int shooter, int32_t dx) {
    MsgRoundFired r{};
    PackedPos p = msg_PackPosition((sa->soldier->x + dx) & ~0xFF, sa->soldier->y & ~0xFF, 0);
    r.px = p.x;
    r.py = p.y;
    r.shooter = (int16_t)shooter;
    r.roundKind = 1;
    a->sendMsg(r);
    int before = b->rounds;
    hub.run(3);
    return b->rounds - before;
  };
  EXPECT_EQ(1, fire(own, 0));
  // A start 7 units from the soldier is accepted and one 9 units away is not, so the limit lies
  // between them. The last shot names the other player's soldier and is refused for that, although
  // its position is fine.
  EXPECT_EQ(1, fire(own, 7 << 16));
  EXPECT_EQ(0, fire(own, 9 << 16));
  EXPECT_EQ(0, fire(other, 0));
  // Just the two relayed shots use ammunition, from 10 down to 8, and count as shots; a refused
  // one costs nothing.
  EXPECT_EQ(8, sa->ammo[1]);
  EXPECT_EQ(2, sa->shots);
}

TEST_F(ServerTest, TheServerFillsTheWaypointsSender) {
  buildWorld(1, 0, 2, 1);
  Hub hub;
  hub.install();
  joinAll(hub, 1, 0);
  FakeClient* f = hub.fakes[0].get();
  PlayerSlot* s = server_Slot(slotOf(f->netId()));
  MsgWaypoint w{};
  w.recipient = -1;
  w.sender = 3;  // a lie
  // The record is global to all tests, so it is emptied before the observer is set, and the
  // observer is taken out again after the run.
  g_services.clear();
  server_SetServiceObserver(observe);
  f->sendMsg(w);
  hub.run(2);
  server_SetServiceObserver(nullptr);
  ASSERT_EQ(1u, g_services.size());
  EXPECT_EQ(88, g_services[0].id);
  MsgWaypoint got;
  ASSERT_TRUE(msg_Decode(g_services[0].payload.data(), (int32_t)g_services[0].payload.size(), &got));
  // The claimed sender 3 has been replaced by the index of the soldier that belongs to the sending
  // slot.
  EXPECT_EQ(dcb_ObjectIndex(s->soldier), got.sender);
}

TEST_F(ServerTest, CooperativeNetworkGamesStartTheMissionEventsLate) {
  g_session.gameType = 0;
  server_SetInMission(1);
  // The counter starts below zero and gains one each frame, so in game type 0 the events begin
  // after 3720 frames. Game type 1 starts at 0 without a delay.
  EXPECT_EQ(-3720, server_Counters().events);
  for (int t = 0; t < 3720; ++t) server_Frame();
  EXPECT_EQ(0, server_Counters().events);
  g_session.gameType = 1;
  server_SetInMission(1);
  EXPECT_EQ(0, server_Counters().events);
}

TEST_F(ServerTest, APlayerWhoseReliableSlotsStayFullIsDropped) {
  Hub hub;
  hub.install();
  FakeClient* f = hub.connect(950, 1);
  hub.run(5);
  int slot = slotOf(950);
  ASSERT_GE(slot, 1);
  f->down.loss = 100;  // it hears nothing, so it acknowledges nothing
  // None of these reliable messages can be acknowledged, so they pile up until the slot's room for
  // them is full.
  for (int i = 0; i < 70; ++i) {
    MsgObjectRemoved m{(int16_t)i};
    uint8_t p[2];
    msg_Encode(m, p, 2);
    server_QueueToSlot(slot, 16, p, 2);
  }
  // The player is still kept after 600 steps of a full queue and is gone within 40 more. The wait
  // gives a connection that stalls for a while the chance to recover.
  hub.run(600);
  EXPECT_EQ(slot, slotOf(950));
  hub.run(40);
  EXPECT_EQ(-1, slotOf(950));
  EXPECT_EQ(std::vector<int32_t>{950}, hub.dropCalls);
}

// Slots 1..n in game with soldiers at the given places (whole units).
void inGame(SessionTest&, const std::vector<std::pair<int, int>>& at) {
  for (size_t i = 0; i < at.size(); ++i) {
    // Slots run one ahead of the organics: the first place belongs to slot 1 and organic 0. The
    // state is written directly, with no login or stream, so these tests need no hub.
    PlayerSlot* s = server_Slot((int)i + 1);
    s->inUse = 1;
    s->state = SLOT_IN_GAME;
    s->team = 1;
    DCB* d = dcb_At(DCB_ORGANICS, (int)i);
    d->itemIndex = item_FindById(5300);
    d->def = item_Get(d->itemIndex);
    d->flags = DCB_F_PLAYER_SOLDIER;
    d->x = at[i].first << 16;
    d->y = at[i].second << 16;
    s->soldier = d;
  }
}

TEST_F(ServerTest, PrioritiesSaturateInsteadOfWrapping) {
  inGame(*this, {{10, 10}, {10, 10}, {400, 10}, {2000, 10}});
  // Five passes are enough to overflow. Without the limit the second would give 192, which a
  // signed byte holds as -64, and the nearest player would fall to the back.
  for (int k = 0; k < 5; ++k) server_UpdatePriorities(1);
  const PlayerSlot* s = server_Slot(1);
  EXPECT_EQ(127, s->priority[2]);  // closer than a unit: +96 each time, held at 127
  EXPECT_GT(s->priority[3], 0);
  EXPECT_LT(s->priority[3], 127);
  EXPECT_EQ(0, s->priority[4]);  // 1001 units or more away
  EXPECT_EQ(0, s->priority[5]);  // not in use
}

TEST_F(ServerTest, RoundRelevance) {
  inGame(*this, {{100, 100}, {300, 100}});
  const DCB* me = server_Slot(1)->soldier;
  ServerRound own{0, 90 << 16, 100 << 16, 0, 0, 0, 1};
  // A player's own round yields -1, which sets it apart from a round that is merely irrelevant and
  // yields 0.
  EXPECT_EQ(-1, server_RoundRelevance(own, me));
  ServerRound past{1, 0, 110 << 16, 0, 0, 0, 1};  // heading 0: along x, 10 units to the side
  int32_t r = server_RoundRelevance(past, me);
  // The round's path passes 10 units from the soldier, so the value is about 1024 - 10 = 1014; the
  // range allows for rounding.
  EXPECT_GE(r, 1024 - 12);
  EXPECT_LE(r, 1024 - 9);
  past.kind = 13;
  EXPECT_EQ(r + 512, server_RoundRelevance(past, me));
  // At 1900 units to the side the value stops at 0 and does not go negative, so it cannot be
  // mistaken for the own-round result.
  ServerRound far{1, 0, 2000 << 16, 0, 0, 0, 1};
  EXPECT_EQ(0, server_RoundRelevance(far, me));
}

TEST_F(ServerTest, ErrorLinesAPeerCausesAreRateLimited) {
  const uint8_t block[3] = {13, 1, 0};
  // No slot belongs to net id 4242, so every one of these blocks is an error, yet at most 8 lines
  // may be written.
  for (int i = 0; i < 200; ++i) server_ParseIncomingMessage(block, 3, 4242);
  EXPECT_LE(server_ErrorLines(), 8);
  // After 63 frames, one period of the second counter, the limit eases by at most one line and is
  // not restored in full.
  for (int t = 0; t < 63; ++t) server_Frame();
  for (int i = 0; i < 200; ++i) server_ParseIncomingMessage(block, 3, 4242);
  EXPECT_LE(server_ErrorLines(), 9);
  EXPECT_GE(server_ErrorLines(), 8);
}

TEST_F(ServerTest, ASlotsSequenceCounterSurvivesARoundReset) {
  buildWorld(2, 0, 2, 1);
  Hub hub;
  hub.install();
  joinAll(hub, 1, 0);
  PlayerSlot* s = server_Slot(slotOf(100));
  int32_t counter = s->rel.counter;
  EXPECT_GT(counter, 10);
  // The connection outlives the round, so its numbering has to go on; a restart would clash with
  // the numbers the peer has already seen. What belongs to the round is dropped: the slot goes
  // back to logged in and loses its soldier.
  server_ResetRound();
  EXPECT_EQ(counter, s->rel.counter);
  EXPECT_EQ(SLOT_LOGGED_IN, s->state);
  EXPECT_EQ(nullptr, s->soldier);
}

TEST_F(ServerTest, AHostsOwnPlayerPlaysOverTheLoopBesideRemotePlayers) {
  buildWorld(4, 1, 8, 2);
  Hub hub;
  hub.install();
  // The local player is set before server_Init, and the host's details before the mission starts,
  // so that slot 0 is filled when the soldiers are created. The client can send its player info
  // only after it knows its soldier.
  g_session.localPlayer = 1;
  server_Init();
  const uint8_t loadout[5] = {};
  server_SetHostInfo("Host", 0, 0, loadout);
  server_SetInMission(1);
  server_CreatePlayerSoldiers();
  DCB* host = server_Slot(0)->soldier;
  ASSERT_NE(nullptr, host);
  obj_SetLocalSoldier(host);
  client_SendPlayerInfo();
  joinAll(hub, 3, 0);
  EXPECT_EQ(SLOT_IN_GAME, server_Slot(0)->state);
  // The host's soldier is moved directly in the shared table; the remote fakes must learn of it
  // through the server's updates.
  host->x = 50 << 16;
  hub.run(5);
  int32_t index = dcb_ObjectIndex(host);
  for (auto& f : hub.fakes) {
    auto it = f->tables.find(key(DCB_ORGANICS, index));
    ASSERT_NE(it, f->tables.end());
    EXPECT_EQ(50 << 16, it->second.x);
    EXPECT_EQ("Host", it->second.name);
  }
  EXPECT_EQ(0, client_ErrorLines());
}

}  // namespace
