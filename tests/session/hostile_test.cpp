// Hostile clients: every message gated by the sender's state, and a table of
// attacks that must leave every honest player exactly as a control run where
// the hostile client idles.
#include <gtest/gtest.h>

#include <functional>

#include "tests/session/hub.h"

using namespace sesstest;

namespace {

class HostileTest : public SessionTest {};

// A fake that does only what the test tells it.
class Manual : public FakeClient {
 public:
  using FakeClient::FakeClient;
  // Empty, so the base class does not log in or send anything by itself.
  void script(int) override {}
  void handle(const ComMessage& m) override {
    // Only these ids reach the base class; other messages leave the fake as it is.
    if (m.id == 20 || m.id == 35 || m.id == 13 || m.id == 25) {
      // Read before the base class handles the message, since the reply to 13 or 25 is removed
      // only when this message was the first to complete its stream.
      bool was13 = setupDone, was25 = worldDone;
      FakeClient::handle(m);
      // Keep the automatic replies out: undo what the base queued.
      if (m.id == 35 || (m.id == 13 && !was13) || (m.id == 25 && !was25)) out_.pop_back();
    }
  }
};

// What a message may change on the server, without the traffic counters.
struct SlotView {
  int16_t state, setupStep, worldStep, worldIndex;
  uint8_t setupDone, worldDone, joinSeen, loginSeen;
  int32_t team, positionCounter, shots, deadSeconds;
  int32_t ammo[kServerPlayerAmmo];
  int32_t loadout[5];
  char planName[32];
  uint8_t mute[kServerSlots];
  int32_t sx, sy, sz, sflags, shealth;
  uint32_t sheading;
  bool hasSoldier;
  // Compares raw bytes, padding included, so both views have to come from view(), which zeroes the
  // whole object first.
  bool operator==(const SlotView& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Copies plain values out of the slot and its soldier, so a view can still be compared after the
// world has been reset. A slot not in use gives all zeros.
SlotView view(int slot) {
  SlotView v;
  std::memset(&v, 0, sizeof v);
  const PlayerSlot* s = server_Slot(slot);
  if (!s || !s->inUse) return v;
  v.state = s->state;
  v.setupStep = s->setupStep;
  v.worldStep = s->worldStep;
  v.worldIndex = s->worldIndex;
  v.setupDone = s->setupDone;
  v.worldDone = s->worldDone;
  v.joinSeen = s->joinSeen;
  v.loginSeen = s->loginSeen;
  v.team = s->team;
  v.positionCounter = s->positionCounter;
  v.shots = s->shots;
  v.deadSeconds = s->deadSeconds;
  std::memcpy(v.ammo, s->ammo, sizeof v.ammo);
  std::memcpy(v.loadout, s->loadout, sizeof v.loadout);
  std::memcpy(v.planName, s->planName, sizeof v.planName);
  std::memcpy(v.mute, s->mute, sizeof v.mute);
  if (s->soldier) {
    // Tells a soldier whose values are all zero from no soldier at all.
    v.hasSoldier = true;
    v.sx = s->soldier->x;
    v.sy = s->soldier->y;
    v.sz = s->soldier->z;
    v.sflags = (int32_t)s->soldier->flags;
    v.shealth = s->soldier->health;
    v.sheading = s->soldier->heading;
  }
  return v;
}

// Starts from zeros in the size the table gives and fills in the messages that need more. For a
// variable message the table gives no usable size, so chat makes its own room and cuts it to the
// encoded length.
std::vector<uint8_t> payloadFor(int id) {
  MessageDef d = com_GetDef(id);
  std::vector<uint8_t> p((size_t)(d.size > 0 ? d.size : 0), 0);
  switch (id) {
    case 18: {
      MsgChat c{};
      c.channel = 1;
      std::snprintf(c.text, sizeof c.text, "hello");
      p.resize(kRelPayload);
      p.resize((size_t)msg_EncodeChat(c, p.data(), (int)p.size()));
      break;
    }
    case 34: {
      MsgLogin m{};
      m.version = kProtocolVersion;
      msg_Encode(m, p.data(), (int)p.size());
      break;
    }
    case 42: wr_u16le(p.data(), 4014); break;
    case 67: wr_u16le(p.data(), 1); break;
    case 10: wr_u32le(p.data(), 1000); break;  // a fresh position counter
    case 81: std::memcpy(p.data(), "plan", 4); break;
    default: break;
  }
  return p;
}

// The slot states each client message is allowed in (the rest must change nothing).
bool allowedIn(int id, int16_t state, bool setupDone, bool worldDone) {
  switch (id) {
    case 34: return state == SLOT_CONNECTED;
    case 2: return state != SLOT_CONNECTED && state != SLOT_IN_GAME;
    case 4: return setupDone && (state == SLOT_LOGGED_IN || state == SLOT_WORLD);
    case 11: return worldDone && state == SLOT_LOGGED_IN;
    case 18: case 50: case 69: case 89: return state != SLOT_CONNECTED;
    case 9: case 10: case 19: case 23: case 33: case 40: case 42: case 44: case 47: case 67:
    case 76: case 78: case 81: case 85: case 88:
      return state == SLOT_IN_GAME;
    default: return false;  // 20, 64 and 70 change nothing that is kept
  }
}

TEST_F(HostileTest, EveryMessageOutOfItsStatesChangesNothing) {
  buildWorld(3, 1, 3, 2);
  // Each way into a state: the messages and ticks that bring a fresh fake there.
  struct Path {
    const char* name;
    std::vector<int> sends;  // sent one per step; -1 lets a stream run out
    int16_t state;
  };
  // Each path is the one before it with a step added, so a join that breaks early also fails the
  // longer paths.
  const Path paths[] = {{"connected", {}, SLOT_CONNECTED},
                        {"logged in", {34}, SLOT_LOGGED_IN},
                        {"set-up", {34, 2}, SLOT_SETUP},
                        {"after set-up", {34, 2, -1}, SLOT_LOGGED_IN},
                        {"world", {34, 2, -1, 4}, SLOT_WORLD},
                        {"after world", {34, 2, -1, 4, -1}, SLOT_LOGGED_IN},
                        {"in game", {34, 2, -1, 4, -1, 11}, SLOT_IN_GAME},
                        {"waiting", {34, 2, -1, 4, -1, 11, 50}, SLOT_WAITING}};
  int refused = 0;
  // 23 ids on 8 paths make 184 probes.
  const int ids[] = {2, 4, 9, 10, 11, 18, 19, 23, 33, 34, 40, 42, 44, 47, 50, 67, 69, 76, 78, 81, 85, 88, 89};
  int32_t net = 800;
  for (const Path& path : paths) {
    for (int id : ids) {
      SCOPED_TRACE(std::string(path.name) + " id " + std::to_string(id));
      // Each probe gets a new server, hub and net id, so nothing carries over from the message
      // tried before.
      server_Init();
      server_SetInMission(1);
      Hub hub;
      hub.install();
      // Streams send on each tick while the path is walked; the interval is raised again before
      // the probe.
      g_session.sendInterval = 1;
      ++net;
      Manual* f = hub.connect<Manual>(net, (uint32_t)net);
      hub.step();
      for (int s : path.sends) {
        if (s == 34) {
          f->login();
        } else if (s == 11) {
          MsgJoinInfo j{};
          f->sendMsg(j);
        } else if (s > 0) {
          f->send(s, nullptr, 0);
        }
        // -1 sends nothing and waits 80 steps for the stream to end; a message needs just 2.
        hub.run(s == -1 ? 80 : 2);
      }
      int slot = server_FindSlotByNetId(f->netId());
      // Slot 0 is the host's, so a client must be found at 1 or above.
      ASSERT_GE(slot, 1);
      // No streaming in the probe's tick: only the message acts.
      g_session.sendInterval = 1000;
      PlayerSlot* s = server_Slot(slot);
      // Without this a join that stopped halfway would have the probe judged against the wrong
      // state.
      ASSERT_EQ(path.state, s->state);
      // Worked out before the message is sent, as an allowed one may change the state itself.
      bool allowed = allowedIn(id, s->state, s->setupDone, s->worldDone);
      refused += !allowed;
      SlotView before = view(slot);
      // Rounds are not part of the slot's view, so they are compared on their own.
      int rounds = server_RoundCount();
      std::vector<uint8_t> p = payloadFor(id);
      // Names the sender's own soldier in the round; with the zero left there it could point to
      // another object.
      if (id == 9 && s->soldier) wr_u16le(p.data() + 8, (uint16_t)dcb_ObjectIndex(s->soldier));
      for (int k = 0; k < kServerPlayerAmmo; ++k) s->ammo[k] = 5;
      // Taken again because the ammunition just written is part of the view; the earlier one would
      // differ even when the message is refused.
      before = view(slot);
      f->send(id, p.data(), (int)p.size());
      hub.step();
      if (!allowed) {
        EXPECT_TRUE(before == view(slot));
        EXPECT_EQ(rounds, server_RoundCount());
      }
      // An allowed message may have changed the world, so the next probe gets a new one built the
      // same way.
      dcb_ResetWorld();
      buildWorld(3, 1, 3, 2);
    }
  }
  // An allowed message is not compared, so a rule that became too generous would quietly skip its
  // checks. This count catches that.
  EXPECT_GT(refused, 100);
}

// A hostile fake: joins like anyone, then runs one attack.
class Hostile : public FakeClient {
 public:
  // A null attack makes the idle client of the control run.
  Hostile(Hub* hub, int32_t netId, uint32_t seed, std::function<void(Hostile&, int)> attack)
      : FakeClient(hub, netId, seed), attack_(std::move(attack)) {}
  // The object index of this client's soldier, or -1 until message 7 brings a record whose serial
  // is its own net id.
  int own = -1;
  void handle(const ComMessage& m) override {
    FakeClient::handle(m);
    if (m.id == 7) {
      MsgSoldierRecord r;
      if (msg_Decode(m.payload, m.length, &r) && r.serial == netId()) own = r.organic;
    }
  }
  // Calls the attack with -1 and -2 in the first two ticks and with 1, 2, 3 and so on once in
  // game, so an attack tells the two phases apart by the sign. The base script runs in between in
  // either case, which keeps the join the same as in the control run.
  void script(int) override {
    ++ticks_;
    if (attack_ && ticks_ < 3) attack_(*this, -ticks_);  // before the login
    FakeClient::script(ticks_);
    if (attack_ && inGame && own >= 0) attack_(*this, ++inGameTicks_);
  }
  // Puts the bytes on the link as they are, with no queue or framing, so a block can be malformed.
  void raw(const std::vector<uint8_t>& b) { up.send(netId(), b.data(), (int32_t)b.size()); }
  // Writes a sequence number whatever the table says about the id, unlike enc() below.
  void seqMsg(int id, uint16_t seq, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b{(uint8_t)id, (uint8_t)seq, (uint8_t)(seq >> 8)};
    b.insert(b.end(), payload.begin(), payload.end());
    raw(b);
  }
  // The fixed seed gives the same random blocks in each run.
  Rng rng{12345};

 private:
  std::function<void(Hostile&, int)> attack_;
  int ticks_ = 0, inGameTicks_ = 0;
};

// A honest fake that walks and fires.
class Walker : public FakeClient {
 public:
  using FakeClient::FakeClient;
  int own = -1;
  void handle(const ComMessage& m) override {
    FakeClient::handle(m);
    if (m.id == 7) {
      MsgSoldierRecord r;
      if (msg_Decode(m.payload, m.length, &r) && r.serial == netId()) own = r.organic;
    }
  }
  void script(int tick) override {
    FakeClient::script(tick);
    // Stays silent until the client knows its soldier.
    if (!inGame || own < 0) return;
    MsgOwnPosition p{};
    p.counter = posCounter_++;
    // The position depends on the tick and the net id alone, so two runs give the same path. Each
    // tick adds 1024 to x, a 64th of 1 << 16, and each net id lies 4096 further along y.
    PackedPos pp = msg_PackPosition((30 << 16) + (tick << 10), (31 << 16) + (netId() << 12), 0);
    p.px = pp.x;
    p.py = pp.y;
    p.heading8 = (uint8_t)(tick * 3);
    sendMsg(p);
  }
};

struct Outcome {
  std::vector<SlotView> honest;
  std::vector<Tables> seen;
};

// Plays one whole session and returns how the honest players ended. The result can be compared
// because ids, seeds and the number of steps are the same in each call.
Outcome play(SessionTest&, std::function<void(Hostile&, int)> attack) {
  Hub hub;
  hub.install();
  server_Init();
  server_SetInMission(1);
  std::vector<Walker*> walkers;
  // The honest players come in one at a time and before the hostile one, so its attack cannot
  // change the order in which they join.
  for (int i = 0; i < 3; ++i) {
    walkers.push_back(hub.connect<Walker>(900 + i, 50 + i, 5));
    hub.run(3);
  }
  Hostile* h = hub.connect<Hostile>(950, 99, 0, attack);
  hub.run(400);
  Outcome r;
  for (Walker* w : walkers) {
    r.honest.push_back(view(server_FindSlotByNetId(w->netId())));
    // A player missing from both runs would give two equal views of zeros; this check rules that
    // out.
    EXPECT_TRUE(w->inGame);
  }
  // An attack in game starts only when both conditions hold, so without them the case would pass
  // untested.
  EXPECT_TRUE(h->inGame);
  EXPECT_GE(h->own, 0);
  return r;
}

// Adds the sequence number only where the table asks for one: a message 10 with 16 bytes becomes
// 17 bytes long, and its seq is ignored.
std::vector<uint8_t> enc(int id, std::vector<uint8_t> payload, uint16_t seq = 0) {
  std::vector<uint8_t> b{(uint8_t)id};
  if (com_HasSeq(id)) {
    b.push_back((uint8_t)seq);
    b.push_back((uint8_t)(seq >> 8));
  }
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST_F(HostileTest, AttacksLeaveEveryHonestPlayerAsInAControlRun) {
  struct Case {
    const char* what;
    std::function<void(Hostile&, int)> attack;
  };
  // Runs f a single time, since each in-game tick number comes up once. Both values are captured
  // by copy because the returned lambda outlives the call.
  auto once = [](int at, std::function<void(Hostile&)> f) {
    return [at, f](Hostile& h, int tick) {
      if (tick == at) f(h);
    };
  };
  const Case cases[] = {
      {"11 and 85 before login", [](Hostile& h, int tick) {
         if (tick != -1) return;
         h.seqMsg(11, 9000, std::vector<uint8_t>(178, 0));
         h.seqMsg(85, 9001, std::vector<uint8_t>(6, 1));
         h.seqMsg(4, 9002, {});
       }},
      {"34 twice", once(10, [](Hostile& h) {
         MsgLogin m{};
         m.version = 32;
         h.sendMsg(m);
       })},
      {"a round of another shooter", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         if (tick % 5) return;
         MsgRoundFired r{};
         // Picks index 1 when its own is 0, and 0 otherwise, so the shooter is never its own
         // soldier.
         r.shooter = (int16_t)(h.own == 0 ? 1 : 0);
         r.roundKind = 1;
         h.sendMsg(r);
       }},
      {"a round far from its soldier", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         if (tick % 5) return;
         MsgRoundFired r{};
         PackedPos p = msg_PackPosition(500 << 16, 500 << 16, 0);
         r.px = p.x;
         r.py = p.y;
         r.shooter = (int16_t)h.own;
         r.roundKind = 1;
         h.sendMsg(r);
       }},
      {"an old position counter", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         MsgOwnPosition p{};
         p.counter = 0;
         p.px = tick << 16;
         h.sendMsg(p);
       }},
      {"others' acknowledgement numbers", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         // Forty numbers a tick, in a window that moves on by one each tick. The cast wraps at
         // 256, so the numbers stay within one byte.
         for (int s = 0; s < 40; ++s) {
           uint8_t a[2] = {(uint8_t)(tick + s), 0};
           h.send(20, a, 2);
         }
       }},
      {"its captured stream replayed", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         if (tick % 7) return;
         for (auto& b : h.sentBlocks) h.raw(b);
       }},
      {"cut-off and random blocks", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         std::vector<uint8_t> b = enc(10, std::vector<uint8_t>(16, 0xFF));
         // A whole message is 17 bytes, and tick % 17 gives 0 to 16, so each block is too short
         // and some are empty.
         b.resize((size_t)(tick % (int)b.size()));
         h.raw(b);
         std::vector<uint8_t> r((size_t)(h.rng.next() % 300));
         for (auto& x : r) {
           x = (uint8_t)h.rng.next();
           // Read as message ids these would take the soldier out of the game, and play() expects
           // the hostile client to be in game at the end.
           if (x == 50 || x == 2) x = 0;  // keep the hostile's own soldier in game
         }
         h.raw(r);
       }},
      {"a 32 KB chat", once(20, [](Hostile& h) {
         std::vector<uint8_t> p(32767, 'A');
         // 0xFF 0x7F is 32767, so the prefix agrees with the payload and the size alone is what is
         // extreme.
         p[0] = 0xFF;
         p[1] = 0x7F;
         p[2] = 1;
         h.raw(enc(18, p, 7777));
       })},
      {"a flood", [](Hostile& h, int tick) {
         if (tick <= 0) return;
         std::vector<uint8_t> b;
         for (int i = 0; i < 1000; ++i) {
           // The numbers 20000 to 20999 come again in each tick's block.
           std::vector<uint8_t> m = enc(23, {(uint8_t)i, 0}, (uint16_t)(20000 + i));
           b.insert(b.end(), m.begin(), m.end());
         }
         h.raw(b);
       }},
  };
  buildWorld(10, 3, 6, 4);
  // One control run serves all the cases, so the world below must be built with the same
  // arguments.
  Outcome control = play(*this, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dcb_ResetWorld();
    buildWorld(10, 3, 6, 4);
    Outcome r = play(*this, c.attack);
    ASSERT_EQ(control.honest.size(), r.honest.size());
    for (size_t i = 0; i < r.honest.size(); ++i) EXPECT_TRUE(control.honest[i] == r.honest[i]) << i;
  }
}

}  // namespace
