// An in-memory network for the session tests: a host (the real server, with
// the real client on the loop-back when it has a local player) and
// protocol-level fake clients, each with its own slot table, history, block
// builder and copy of the world's object tables. Each link has its own seeded
// loss, duplication and reordering, so what one client sends never changes
// what another one's link does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "session/client.h"
#include "session/com.h"
#include "session/limits.h"
#include "session/msg.h"
#include "session/reliable.h"
#include "session/server.h"
#include "tests/world/world_fixture.h"
#include "tools/kit/items.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/terrain.h"

namespace sesstest {

// Runs a session one tick at a time: each Hub::step lets the fakes script and flush into their up
// links, moves those blocks to the host's queue, runs server_Frame, and lets the fakes parse what
// reached their down links. The server meets the hub through the function table set by install(),
// whose static callbacks find their hub in g_hub, so install() must come before anything is sent.
// Fakes answer the login and set-up messages themselves and build tables from the records they
// get, for comparison with serverTables().
constexpr int32_t kHostId = 1;

// Xorshift generator: the same state gives the same run of numbers, so a failing test repeats. A
// state of zero would yield zeros forever.
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // With percent at 0 or below no number is drawn, so a fault that is switched off does not shift
  // the later draws. At 30, remainders 0 to 29 count as a hit.
  bool chance(int percent) { return percent > 0 && (int)(next() % 100) < percent; }
};

struct Packet {
  int32_t from;
  std::vector<uint8_t> data;
};

// One direction of a link.
struct Link {
  Rng rng;
  int loss = 0, dup = 0, reorder = 0;
  std::deque<Packet> queue;
  // Loss is decided first, so a lost packet makes no further draws. A reordered packet goes in
  // just before the last one waiting: with A and B queued, P gives A, P, B, and its duplicate then
  // goes to the end: A, P, B, P.
  void send(int32_t from, const uint8_t* d, int32_t n) {
    if (rng.chance(loss)) return;
    Packet p{from, std::vector<uint8_t>(d, d + n)};
    if (!queue.empty() && rng.chance(reorder))
      queue.insert(queue.end() - 1, p);
    else
      queue.push_back(p);
    if (rng.chance(dup)) queue.push_back(p);
  }
};

// A world object as the wire carries it, for comparing tables.
struct WireObject {
  int32_t itemId = 0;
  int32_t x = 0, y = 0, z = 0;
  int32_t heading16 = 0;
  int32_t team = 0;
  uint32_t serial = 0;
  std::string name;
  // Compares every member, so a field added here must be filled alike by serverTables() and
  // FakeClient::handle().
  bool operator==(const WireObject&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const WireObject& w) {
  return o << "{id " << w.itemId << " at " << w.x << "," << w.y << "," << w.z << " h "
           << w.heading16 << " team " << w.team << " serial " << w.serial << " '" << w.name << "'}";
}

using Tables = std::map<int, WireObject>;  // key: table * 10000 + slot

// Dividing by 10000 gives the table back, which atUpdatePrecision() relies on; slots must
// therefore stay below 10000.
inline int key(int table, int slot) { return table * 10000 + slot; }

// The server's tables at the wire's precision.
inline Tables serverTables() {
  Tables t;
  for (DcbTable tab : {DCB_ORGANICS, DCB_ITEMS, DCB_DECORATIONS, DCB_MARKERS})
    for (int32_t i = 0; i < dcb_TableSize(tab); ++i) {
      const DCB* d = dcb_At(tab, i);
      // An empty slot gets no entry at all, just as the fakes erase a row when a record comes with
      // a zero item.
      if (!d || !d->itemIndex || !d->def) continue;
      WireObject w;
      w.itemId = d->def->id;
      w.x = d->x;
      w.y = d->y;
      w.z = d->z;
      w.heading16 = (int32_t)(d->heading >> 16);
      // The fakes store team 0 for a marker, so the server's value is left out here too.
      w.team = tab == DCB_MARKERS ? 0 : d->team;
      if (tab == DCB_ORGANICS || tab == DCB_ITEMS) w.name = std::string(d->name, strnlen(d->name, 15));
      if (tab == DCB_ORGANICS) w.serial = d->serial;
      t[key(tab, i)] = w;
    }
  return t;
}

// Soldier updates carry headings in 8 bits: organics compare at that precision.
inline Tables atUpdatePrecision(Tables t) {
  // Clears the low byte, so 0x0369 becomes 0x0300. Use it on both sides of a comparison, since a
  // row filled by a full record still has all 16 bits.
  for (auto& [k, w] : t)
    if (k / 10000 == DCB_ORGANICS) w.heading16 &= 0xFF00;
  return t;
}

class Hub;

// A protocol-level client.
class FakeClient {
 public:
  // Both directions start from one seed but with different factors, so each link draws its own
  // sequence.
  FakeClient(Hub* hub, int32_t netId, uint32_t seed) : hub_(hub), netId_(netId) {
    up.rng.s = seed * 2654435761u + 1;
    down.rng.s = seed * 40503u + 7;
  }
  virtual ~FakeClient() = default;

  int32_t netId() const { return netId_; }
  Link up, down;  // to the server, from the server
  bool dropped = false;
  int32_t loginCode = 0;
  bool setupDone = false, worldDone = false, inGame = false;
  int rounds = 0, updates = 0, kicked = 0;
  Tables tables;
  std::vector<std::vector<uint8_t>> received;    // every block, for replays
  std::vector<std::vector<uint8_t>> sentBlocks;  // the first blocks it sent
  uint32_t crc[8] = {};

  // Queues a message; reliable ones are kept and resent until acknowledged.
  void send(int id, const void* payload, int length) {
    Out o;
    o.id = id;
    // Ids without a sequence number carry 0 and do not use one up.
    o.seq = com_HasSeq(id) ? nextSeq_++ : 0;
    // After 32000 the count starts again at 1, so 0 is not handed out as a sequence number.
    if (nextSeq_ > 32000) nextSeq_ = 1;
    o.payload.assign((const uint8_t*)payload, (const uint8_t*)payload + length);
    out_.push_back(o);
  }
  template <class T>
  void sendMsg(const T& m) {
    uint8_t p[T::kSize > 0 ? T::kSize : 1];
    int n = msg_Encode(m, p, T::kSize);
    send(T::kId, p, n);
  }
  void sendRaw(const std::vector<uint8_t>& block);

  // One flush: every pending message goes into one block.
  void flush();
  // Parses every block that has arrived.
  void receive();
  // What the fake does each tick.
  virtual void script(int tick);
  // Handles one server message; the base applies it to the tables.
  virtual void handle(const ComMessage& m);

  void login() {
    MsgLogin m{};
    m.version = kProtocolVersion;
    sendMsg(m);
  }

 protected:
  struct Out {
    int id;
    uint16_t seq;
    std::vector<uint8_t> payload;
    bool sent = false;
  };
  Hub* hub_;
  int32_t netId_;
  std::vector<Out> out_;
  uint16_t nextSeq_ = 1;
  std::vector<uint16_t> history_;
  int32_t posCounter_ = 1;
  bool joinSent_ = false;
};

class Hub {
 public:
  explicit Hub() { g_hub = this; }
  // The transport is taken away first, because its callbacks use g_hub without testing it.
  ~Hub() {
    com_SetTransport(nullptr);
    g_hub = nullptr;
  }

  std::vector<std::unique_ptr<FakeClient>> fakes;
  std::deque<Packet> toHost;
  std::vector<int32_t> dropCalls;
  int tick = 0;

  void install() { com_SetTransport(&ops_); }

  // Returns null when no fake has that id, which the callbacks rely on to ignore such players.
  FakeClient* find(int32_t id) {
    for (auto& f : fakes)
      if (f->netId() == id) return f.get();
    return nullptr;
  }

  template <class F = FakeClient, class... A>
  F* connect(int32_t netId, uint32_t seed, int loss = 0, A&&... a) {
    auto f = std::make_unique<F>(this, netId, seed, std::forward<A>(a)...);
    f->up.loss = f->down.loss = loss;
    F* raw = f.get();
    // The fake must be findable before server_PlayerAdded() runs, or a packet sent to it during
    // that call would be thrown away by sendTo().
    fakes.push_back(std::move(f));
    uint8_t join[32] = {};
    join[13] = 3;  // a primary weapon choice
    std::string name = "Player" + std::to_string(netId);
    server_PlayerAdded(netId, name.c_str(), join, sizeof join);
    return raw;
  }

  // One game tick: fakes send, the server runs, fakes receive.
  void step() {
    ++tick;
    for (auto& f : fakes)
      if (!f->dropped) {
        f->script(tick);
        f->flush();
        while (!f->up.queue.empty()) {
          toHost.push_back(f->up.queue.front());
          f->up.queue.pop_front();
        }
      }
    server_Frame();
    // The host's own client reads the loop-back.
    if (g_session.localPlayer)
      client_Frame();
    else
      while (com_ClientReceive()) {
      }
    // Acknowledgements made here wait in out_ until the next step's flush(), so a message the
    // server sends in tick 5 is acknowledged in tick 6 at the earliest.
    for (auto& f : fakes) f->receive();  // what was sent before a drop still arrives
  }

  void run(int ticks) {
    for (int i = 0; i < ticks; ++i) step();
  }

  // The hub that the static callbacks work on. A second Hub would take the place of the first, so
  // keep one alive at a time.
  static Hub* g_hub;

 private:
  static int sendTo(int32_t player, const uint8_t* d, int32_t n) {
    FakeClient* f = g_hub->find(player);
    if (f && !f->dropped) f->down.send(kHostId, d, n);
    return 0;
  }
  static bool receive(int32_t* sender, const uint8_t** data, int32_t* length) {
    // Keeps the bytes alive after the return: the caller's pointer stays good until the next call
    // that delivers a packet.
    static std::vector<uint8_t> held;
    if (g_hub->toHost.empty()) return false;
    Packet p = std::move(g_hub->toHost.front());
    g_hub->toHost.pop_front();
    held = std::move(p.data);
    *sender = p.from;
    *data = held.data();
    *length = (int32_t)held.size();
    return true;
  }
  static void drop(int32_t player) {
    g_hub->dropCalls.push_back(player);
    if (FakeClient* f = g_hub->find(player)) f->dropped = true;
  }
  static uint32_t address(int32_t player) { return 0x0100000Au + ((uint32_t)player << 24); }
  const ComTransport ops_ = {sendTo,
                             nullptr,
                             receive,
                             [] { return kHostId; },
                             [] { return kHostId; },
                             drop,
                             address};
};

inline Hub* Hub::g_hub = nullptr;

// Goes past out_ and sentBlocks: the block meets the link's faults but is not resent.
inline void FakeClient::sendRaw(const std::vector<uint8_t>& block) {
  up.send(netId_, block.data(), (int32_t)block.size());
}

// Each message is written as its id, then its sequence number, low byte first, if it has one, then
// the payload.
inline void FakeClient::flush() {
  std::vector<uint8_t> b;
  std::vector<Out> keep;
  for (Out& o : out_) {
    // A message that would take the block past 8000 bytes waits for a later flush, while smaller
    // ones behind it may still go. With 7990 bytes used, a 10-byte payload needs 8003 and waits; a
    // 7-byte one just fits.
    if (b.size() + 3 + o.payload.size() > 8000) {
      keep.push_back(o);
      continue;
    }
    b.push_back((uint8_t)o.id);
    if (com_HasSeq(o.id)) {
      b.push_back((uint8_t)o.seq);
      b.push_back((uint8_t)(o.seq >> 8));
    }
    b.insert(b.end(), o.payload.begin(), o.payload.end());
    if (com_HasSeq(o.id)) keep.push_back(o);  // until acknowledged
  }
  out_ = std::move(keep);
  if (b.empty()) return;
  if (sentBlocks.size() < 64) sentBlocks.push_back(b);
  up.send(netId_, b.data(), (int32_t)b.size());
}

inline void FakeClient::receive() {
  while (!down.queue.empty()) {
    Packet p = std::move(down.queue.front());
    down.queue.pop_front();
    received.push_back(p.data);
    int32_t pos = 0;
    ComMessage m;
    while (com_NextMessage(p.data.data(), (int32_t)p.data.size(), &pos, &m)) {
      if (m.hasSeq) {
        // Comes before the check for repeats: a repeat may mean that the first acknowledgement was
        // lost, and silence would leave the message unconfirmed.
        uint8_t ack[2] = {(uint8_t)m.seq, (uint8_t)(m.seq >> 8)};
        send(20, ack, 2);
        bool seen = false;
        for (uint16_t h : history_) seen |= h == m.seq;
        if (seen) continue;
        // Newest first, so the number that falls out after 256 is the oldest.
        history_.insert(history_.begin(), m.seq);
        if (history_.size() > 256) history_.pop_back();
      }
      handle(m);
    }
  }
}

// The replies drive the login on: an accepted 35 sends 2, the first 13 sends 4, and the first 25
// sends the join info and puts the fake in the game. A record that does not decode leaves the
// tables as they were.
inline void FakeClient::handle(const ComMessage& m) {
  switch (m.id) {
    case 20: {
      uint16_t seq = (uint16_t)(m.payload[0] | (m.payload[1] << 8));
      // Messages without a sequence number hold 0 in seq, so the com_HasSeq() test keeps an
      // acknowledgement of 0 from removing them.
      std::erase_if(out_, [seq](const Out& o) { return o.seq == seq && com_HasSeq(o.id); });
      break;
    }
    case 35: {
      MsgLoginReply r;
      if (msg_Decode(m.payload, m.length, &r)) loginCode = r.result;
      if (loginCode == LOGIN_ACCEPTED) send(2, nullptr, 0);
      break;
    }
    case 13:
      if (!setupDone) {
        setupDone = true;
        send(4, nullptr, 0);
      }
      break;
    case 25:
      if (!worldDone) {
        worldDone = true;
        MsgJoinInfo j{};
        for (int i = 0; i < 8; ++i) j.crc[i] = crc[i];
        sendMsg(j);
        inGame = true;
      }
      break;
    case 68: ++kicked; break;
    case 7: {
      MsgSoldierRecord r;
      if (!msg_Decode(m.payload, m.length, &r)) break;
      // The cast to unsigned before the shift keeps headings from 0x80000000 up positive, as in
      // serverTables().
      WireObject w{r.itemId, r.x, r.y, r.z, (int32_t)((uint32_t)r.heading >> 16), r.team,
                   (uint32_t)r.serial, std::string(r.name)};
      tables[key(DCB_ORGANICS, r.organic)] = w;
      break;
    }
    case 24: {
      MsgObjectRecord r;
      if (!msg_Decode(m.payload, m.length, &r)) break;
      // Organics and items share one number range: objects below kNumOrganics are organics, and
      // kNumOrganics + 3 is item slot 3.
      bool organic = r.object < kNumOrganics;
      int k = organic ? key(DCB_ORGANICS, r.object) : key(DCB_ITEMS, r.object - kNumOrganics);
      if (r.itemType == 0) {
        tables.erase(k);
        break;
      }
      WireObject w{r.itemId, r.x, r.y, r.z, (int32_t)(uint16_t)r.heading16, r.team,
                   organic ? (uint32_t)r.serial : 0u, std::string(r.name)};
      tables[k] = w;
      break;
    }
    case 8: {
      MsgItemRecord r;
      if (!msg_Decode(m.payload, m.length, &r)) break;
      WireObject w{r.itemId, r.x, r.y, r.z, (int32_t)(uint16_t)r.heading16, r.team, 0,
                   std::string(r.name)};
      tables[key(DCB_ITEMS, r.item)] = w;
      break;
    }
    case 12: {
      MsgDecorationBatch b;
      if (!msg_Decode(m.payload, m.length, &b)) break;
      for (int n = 0; n < b.count; ++n) {
        const DecorationRec& r = b.rec[n];
        int k = key(DCB_DECORATIONS, b.first + n);
        if (!r.itemId) {
          tables.erase(k);
          continue;
        }
        tables[k] = WireObject{r.itemId, r.x, r.y, r.z, (int32_t)(uint16_t)r.heading16, r.team, 0, ""};
      }
      break;
    }
    case 38: {
      MsgMarkerBatch b;
      if (!msg_Decode(m.payload, m.length, &b)) break;
      for (int n = 0; n < b.count; ++n) {
        const MarkerRec& r = b.rec[n];
        int k = key(DCB_MARKERS, b.first + n);
        if (!r.itemId) {
          tables.erase(k);
          continue;
        }
        tables[k] = WireObject{r.itemId, r.x, r.y, r.z, r.heading16, 0, 0, ""};
      }
      break;
    }
    case 15: {
      MsgSoldierUpdate u;
      if (!msg_Decode(m.payload, m.length, &u)) break;
      ++updates;
      auto it = tables.find(key(DCB_ORGANICS, u.organic));
      // Without a row there is nothing to update, so the fake asks for the whole record and drops
      // this update.
      if (it == tables.end()) {
        MsgObjectQuery q{(int16_t)u.organic};
        sendMsg(q);
        break;
      }
      int32_t x, y, h;
      msg_UnpackPosition(PackedPos{u.px, u.py}, true, &x, &y, &h);
      it->second.x = x;
      it->second.y = y;
      // The packed height counts from the ground, so x and y must be unpacked first to find the
      // ground below them.
      it->second.z = math_WrapAdd(terr_GroundHeight(x, y), h);
      it->second.heading16 = (int32_t)(msg_AngleFrom8(u.heading8) >> 16);
      break;
    }
    case 16: {
      MsgObjectRemoved r;
      if (!msg_Decode(m.payload, m.length, &r)) break;
      tables.erase(r.object < kNumOrganics ? key(DCB_ORGANICS, r.object)
                                           : key(DCB_ITEMS, r.object - kNumOrganics));
      break;
    }
    case 9: ++rounds; break;
    default: break;
  }
}

// Logs in on the first call and then stays quiet. A derived script that replaces it must log in
// itself.
inline void FakeClient::script(int) {
  if (!joinSent_) {
    joinSent_ = true;
    login();
  }
}

// A world with soldiers, items, decorations and markers, and a server for it.
class SessionTest : public worldtest::WorldTest {
 protected:
  static constexpr int32_t kSoldierId = 5300;
  static constexpr int32_t kCrateId = 2000;
  static constexpr int32_t kDecorationId = 1001;
  static constexpr int32_t kStartMarkerId = 6094;
  static constexpr int32_t kDeathmatchMarkerId = 6095;

  void SetUp() override {
    WorldTest::SetUp();
    // Index 0 is a dummy, because item index 0 marks an empty slot.
    std::vector<KitItem> items(6);
    items[0].name = "none";
    items[0].type = "marker";
    items[1].name = "soldier";
    items[1].id = kSoldierId;
    items[1].type = "person";
    items[1].attrib = {"good", "aidata", "flesh"};
    items[1].hp = {100};
    items[2].name = "crate";
    items[2].id = kCrateId;
    items[2].type = "object";
    items[2].hp = {50};
    items[3].name = "wall";
    items[3].id = kDecorationId;
    items[3].type = "decoration";
    items[4].name = "start";
    items[4].id = kStartMarkerId;
    items[4].type = "marker";
    items[5].name = "spawn";
    items[5].id = kDeathmatchMarkerId;
    items[5].type = "marker";
    std::string error;
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
    ASSERT_EQ(1, item_LoadDefs("items.def", 0));
    // These modules keep their state outside the fixture, so each test starts them afresh.
    ai_ResetPool();
    move_Reset();
    com_ResetQueues();
    com_InitMessageTable();
    rel_SetDelay(0);
    session_Reset();
    g_session.multiplayer = 1;
    g_session.serverHere = 1;
    g_session.localPlayer = 0;  // a dedicated server
    g_session.maxPlayers = 16;
    g_session.sendInterval = 1;
    g_session.gameType = 1;
    std::snprintf(g_session.gameName, sizeof g_session.gameName, "Test Game");
    std::snprintf(g_session.missionFile, sizeof g_session.missionFile, "net.bms");
    server_Init();
    client_Reset();
  }

  void TearDown() override {
    com_ResetQueues();
    WorldTest::TearDown();
  }

  // itemId must be one that SetUp() wrote. The slot is filled in place and returned, so a test can
  // change it further.
  DCB* place(DcbTable table, int32_t slot, int32_t itemId, int32_t x, int32_t y, int32_t z) {
    DCB* d = dcb_At(table, slot);
    int32_t index = item_FindById(itemId);
    d->itemIndex = index;
    d->def = item_Get(index);
    d->x = x;
    d->y = y;
    d->z = z;
    // Spreads the headings and fills bits below the wire's precision: slot 3 gets 0x0369D035,
    // which travels as 0x0369.
    d->heading = (uint32_t)(slot * 0x01234567u);
    d->heldItem = -1;
    if (table == DCB_ORGANICS) {
      d->serial = 9000 + (uint32_t)slot;
      d->team = 2;
      std::snprintf(d->name, sizeof d->name, "Guard%d", slot);
      ai_AllocBrain(d);
    }
    // The count has to reach past this slot: slot 4 needs 5.
    dcb_RaiseCount(table, slot + 1);
    return d;
  }

  // The network mission of the sample: more items than reliable slots.
  void buildWorld(int items = 80, int organics = 20, int markers = 25, int decorations = 30) {
    for (int i = 0; i < decorations; ++i) place(DCB_DECORATIONS, i, kDecorationId, i << 18, 5 << 16, 0);
    for (int i = 0; i < items; ++i) place(DCB_ITEMS, i, kCrateId, i << 17, 9 << 16, 1 << 15);
    for (int i = 0; i < organics; ++i) place(DCB_ORGANICS, i, kSoldierId, i << 18, 20 << 16, 0);
    // Slots 0 to 4 get the deathmatch marker, and the other 20 of the default 25 the start marker.
    for (int i = 0; i < markers; ++i)
      place(DCB_MARKERS, i, i < 5 ? kDeathmatchMarkerId : kStartMarkerId, (30 + i) << 16, 30 << 16, 0);
    server_SetInMission(1);
  }
};

}  // namespace sesstest
