// The client: a recorded server stream rebuilds the server's tables, the
// dispatcher's checks, and a game on the loop-back.
#include <gtest/gtest.h>

#include <fstream>

#include "gfx2d/color.h"
#include "session/rules.h"
#include "tests/session/hub.h"
#include "tests/shell/shell_env.h"
#include "world/combat.h"
#include "world/effects.h"
#include "world/hash.h"
#include "world/player.h"
#include "world/round.h"

using namespace sesstest;

namespace {

class ClientTest : public SessionTest {};

// A transport that replays recorded blocks to the client and keeps what the
// client sends.
struct Replay {
  std::deque<std::vector<uint8_t>> blocks;
  std::vector<std::vector<uint8_t>> sent;
  int32_t sender = kHostId;
  static Replay* g;
  const ComTransport ops = {
      nullptr,
      [](const uint8_t* d, int32_t n) {
        g->sent.push_back(std::vector<uint8_t>(d, d + n));
        return 0;
      },
      [](int32_t* s, const uint8_t** d, int32_t* n) {
        static std::vector<uint8_t> held;
        if (g->blocks.empty()) return false;
        held = std::move(g->blocks.front());
        g->blocks.pop_front();
        *s = g->sender;
        *d = held.data();
        *n = (int32_t)held.size();
        return true;
      },
      [] { return kHostId; },
      [] { return (int32_t)100; },
      nullptr,
      nullptr};
  Replay() { g = this; }
  ~Replay() {
    com_SetTransport(nullptr);
    g = nullptr;
  }
  std::vector<int> sentIds() const {
    std::vector<int> ids;
    for (const auto& b : sent) {
      int32_t pos = 0;
      ComMessage m;
      while (com_NextMessage(b.data(), (int32_t)b.size(), &pos, &m)) ids.push_back(m.id);
    }
    return ids;
  }
};
Replay* Replay::g = nullptr;

// Records a fake's join stream from a real server over the hub.
std::vector<std::vector<uint8_t>> recordJoin(SessionTest&, Tables* tables,
                                             std::vector<std::vector<uint8_t>>* sent = nullptr) {
  Hub hub;
  hub.install();
  FakeClient* f = hub.connect(100, 1);
  for (int t = 0; t < 600 && !f->inGame; ++t) hub.step();
  EXPECT_TRUE(f->inGame);
  *tables = serverTables();
  if (sent) *sent = f->sentBlocks;
  return f->received;
}

// A fuzz input of the dispatcher targets: options, then framed blocks.
std::vector<uint8_t> fuzzInput(uint8_t options, const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<uint8_t> in{options};
  for (const auto& b : blocks) {
    in.push_back((uint8_t)b.size());
    in.push_back((uint8_t)(b.size() >> 8));
    in.insert(in.end(), b.begin(), b.end());
  }
  return in;
}

void becomeNetworkClient() {
  g_session.serverHere = 0;
  g_session.multiplayer = 1;
  dcb_ResetWorld();
  ai_ResetPool();
  obj_Reset();
  client_Reset();
  com_InitMessageTable();
}

TEST_F(ClientTest, ARecordedServerStreamRebuildsTheServersTables) {
  buildWorld();
  Tables want;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::vector<uint8_t>> stream = recordJoin(*this, &want, &sent);
  ASSERT_GT(stream.size(), 10u);
  // Seeds of the dispatcher fuzz targets: the join stream each way.
  EXPECT_FALSE(test_SeedFile("client_dispatch", "join_stream", fuzzInput(0, stream)).empty());
  EXPECT_FALSE(test_SeedFile("client_dispatch", "join_stream_host", fuzzInput(1, stream)).empty());
  EXPECT_FALSE(test_SeedFile("server_dispatch", "join_new", fuzzInput(0, sent)).empty());
  EXPECT_FALSE(test_SeedFile("server_dispatch", "join_in_game", fuzzInput(1, sent)).empty());
  // Kept for the independent block reader (tests/session/golden_msgs.py).
  {
    std::ofstream out("join_stream.bin", std::ios::binary);
    for (const auto& b : stream) {
      uint8_t n[4];
      wr_u32le(n, (uint32_t)b.size());
      out.write((const char*)n, 4);
      out.write((const char*)b.data(), (std::streamsize)b.size());
    }
  }
  // The independent reader sees the same objects in the stream.
  {
    std::string cmd = "/usr/bin/python3 " + std::string(BR2_SOURCE_DIR) +
                      "/tests/session/golden_msgs.py blocks join_stream.bin";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    Tables read;
    int ends = 0;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
      int table, slot, item, x, y, z, h, team;
      unsigned serial;
      char name[32] = "";
      if (std::sscanf(line, "O %d %d %d %d %d %d %d %d %u %31s", &table, &slot, &item, &x, &y, &z,
                      &h, &team, &serial, name) >= 9)
        read[key(table, slot)] = WireObject{item, x, y, z, h, team, serial, name};
      std::sscanf(line, "E %d", &ends);
    }
    EXPECT_EQ(0, pclose(p));
    EXPECT_EQ(2, ends);
    EXPECT_EQ(atUpdatePrecision(want), atUpdatePrecision(read));
  }
  becomeNetworkClient();
  Replay replay;
  replay.blocks.assign(stream.begin(), stream.end());
  com_SetTransport(&replay.ops);
  EXPECT_EQ(0, client_Join());
  EXPECT_EQ(0, client_WaitReady());
  EXPECT_TRUE(client_SetupDone());
  EXPECT_TRUE(client_WorldDone());
  EXPECT_STREQ("Test Game", client_GetGameName());
  EXPECT_STREQ("net.bms", client_GetMissionFile());
  EXPECT_EQ(atUpdatePrecision(want), atUpdatePrecision(serverTables()));
  // The client asked for both streams and acknowledged what it got.
  std::vector<int> ids = replay.sentIds();
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 2));
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 4));
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 20));
  // Its own soldier is the one with its net id.
  ASSERT_NE(nullptr, obj_LocalSoldier());
  EXPECT_EQ(100u, obj_LocalSoldier()->serial);
}

TEST_F(ClientTest, OnlyTheServersBlocksAreParsed) {
  becomeNetworkClient();
  Replay replay;
  replay.sender = 55;  // not the server
  replay.blocks.push_back({13, 1, 0});
  com_SetTransport(&replay.ops);
  client_Frame();
  EXPECT_FALSE(client_SetupDone());
  replay.sender = kHostId;
  replay.blocks.push_back({13, 1, 0});
  client_Frame();
  EXPECT_TRUE(client_SetupDone());
}

std::vector<uint8_t> block(int id, uint16_t seq, const uint8_t* p, int n) {
  std::vector<uint8_t> b{(uint8_t)id};
  if (com_HasSeq(id)) {
    b.push_back((uint8_t)seq);
    b.push_back((uint8_t)(seq >> 8));
  }
  b.insert(b.end(), p, p + n);
  return b;
}

template <class T>
std::vector<uint8_t> block(const T& m, uint16_t seq = 0) {
  uint8_t p[T::kSize];
  msg_Encode(m, p, sizeof p);
  return block(T::kId, seq, p, T::kSize);
}

TEST_F(ClientTest, AnUpdateForAFreeSlotAsksOnceAndAReliableCopyIsHandledOnce) {
  becomeNetworkClient();
  MsgSoldierState s{};
  s.organic = 7;
  client_ParseIncomingMessage(block(s).data(), 19);
  client_ParseIncomingMessage(block(s).data(), 19);
  EXPECT_EQ(1, client_QueriesOutstanding());
  int queries = 0;
  const ReliableTable* t = rel_ClientTable();
  for (const auto& slot : t->slots) queries += slot.inUse && slot.id == 23;
  EXPECT_EQ(1, queries);

  MsgPlayerJoinLeft j{};
  std::snprintf(j.name, sizeof j.name, "%%s%%n");
  j.team = 1;
  j.kind = 1;
  std::vector<uint8_t> b = block(j, 5);
  rel_ResetClient();
  client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  EXPECT_EQ(2, t->ackCount);  // acknowledged twice
  EXPECT_EQ(5, t->pendingAcks[1]);
}

TEST_F(ClientTest, ASoldierIntoAUsedSlotIsRefusedAndTablesOnlyBeforeSetupEnd) {
  becomeNetworkClient();
  MsgSoldierRecord r{};
  r.organic = 3;
  r.itemId = (int16_t)kSoldierId;
  std::snprintf(r.name, sizeof r.name, "A");
  client_ParseIncomingMessage(block(r, 1).data(), 55);
  ASSERT_TRUE(dcb_At(DCB_ORGANICS, 3)->itemIndex);
  std::snprintf(r.name, sizeof r.name, "B");
  client_ParseIncomingMessage(block(r, 2).data(), 55);
  EXPECT_STREQ("A", dcb_At(DCB_ORGANICS, 3)->name);
  EXPECT_NE(std::string::npos, errorLog().find("ERROR! Tried to erase a DCB!!"));

  MsgTableChunk c{};
  c.chunk = 0;
  std::memset(c.data, 0xFF, sizeof c.data);
  client_ParseIncomingMessage(std::vector<uint8_t>{13, 3, 0}.data(), 3);
  client_ParseIncomingMessage(block(c, 4).data(), 135);
  EXPECT_EQ(1, com_GetDef(1).id);  // untouched after the set-up's end
}

// On a network client the server's explosion runs its recipe here, credited
// to the named object; an explosion the client's own world reaches waits for
// the server's message instead of running twice.
TEST_F(ClientTest, AServersExplosionRunsHereAndAClientsOwnWaitsForTheServer) {
  becomeNetworkClient();
  struct Restore {
    CombatHooks saved = combat_Hooks();
    ~Restore() { combat_SetHooks(&saved); }
  } restore;
  CombatHooks hooks = combat_Hooks();
  hooks.broadcastExplosion = server_BroadcastExplosion;
  hooks.broadcastObjectSpawn = server_BroadcastObjectSpawn;
  combat_SetHooks(&hooks);
  const CombatShot at{5 << 16, 5 << 16, 1 << 16, 0, 0};
  fx_Explosion(1, nullptr, &at, 0);
  fx_AttachedEffectHook(nullptr, 0);
  EXPECT_EQ(0, round_BlastCount());
  EXPECT_EQ(0, dcb_Count(DCB_ITEMS));

  place(DCB_ORGANICS, 4, kSoldierId, 0, 0, 0);
  MsgExplosion m{};
  m.object = 4;
  m.x = at.x;
  m.y = at.y;
  m.z = at.z;
  m.kind = 0;
  m.strength = 12;
  const int32_t ring = round_RingIndex();
  std::vector<uint8_t> b = block(m, 1);
  client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  EXPECT_EQ(1, round_BlastCount());
  EXPECT_EQ(dcb_At(DCB_ORGANICS, 4), dcb_Deref(round_Blast(0)->owner));
  EXPECT_NE(ring, round_RingIndex());
  b = block(m, 2);
  b[b.size() - 2] = 7;  // no such recipe
  client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  EXPECT_EQ(1, round_BlastCount());
}

// A transport on the headless platform's virtual clock: the server (or a
// stranger) sends one harmless block at each scheduled time, then nothing.
struct Timed {
  static std::vector<std::pair<uint32_t, int32_t>> due;  // time, sender
  static uint32_t lastServerBlock;
  static bool receive(int32_t* sender, const uint8_t** data, int32_t* length) {
    static const uint8_t kDelay[5] = {26, 0, 0, 0, 0};  // Delay 0
    if (due.empty() || plat_GetTickCount() < due.front().first) return false;
    *sender = due.front().second;
    if (*sender == kHostId) lastServerBlock = plat_GetTickCount();
    due.erase(due.begin());
    *data = kDelay;
    *length = sizeof kDelay;
    return true;
  }
  const ComTransport ops = {nullptr, [](const uint8_t*, int32_t) { return 0; }, receive,
                            [] { return kHostId; }, [] { return (int32_t)100; }, nullptr, nullptr};
};
std::vector<std::pair<uint32_t, int32_t>> Timed::due;
uint32_t Timed::lastServerBlock = 0;

// The join waits end after 30 s without a block from the server, counted on
// the platform's clock from the last one heard; a stranger's blocks do not
// keep the wait alive.
TEST_F(ClientTest, TheJoinWaitsEndAfterThirtySecondsOfSilenceFromTheServer) {
  shell_StartHeadless();
  becomeNetworkClient();
  Timed timed;
  com_SetTransport(&timed.ops);
  struct Row {
    const char* what;
    int (*wait)();
    std::vector<std::pair<uint32_t, int32_t>> blocks;  // offsets from the start
  } rows[] = {
      {"join, the server silent from the start", client_Join, {}},
      {"join, the server heard at 10 s and 25 s", client_Join, {{10000, kHostId}, {25000, kHostId}}},
      {"world stream, a stranger at 20 s", client_WaitReady, {{5000, kHostId}, {20000, 77}}},
  };
  for (const Row& r : rows) {
    const uint32_t start = plat_GetTickCount();
    Timed::due.clear();
    for (auto [at, sender] : r.blocks) Timed::due.push_back({start + at, sender});
    Timed::lastServerBlock = start;
    EXPECT_EQ(2, r.wait()) << r.what;
    const uint32_t silent = plat_GetTickCount() - Timed::lastServerBlock;
    EXPECT_GE(silent, 30000u) << r.what;
    EXPECT_LT(silent, 30300u) << r.what;
    EXPECT_TRUE(Timed::due.empty()) << r.what;
  }
  com_SetTransport(nullptr);
  plat_HeadlessReset();
}

// The start position (11) gives the local soldier its place and the local
// player its navigation list: the message's insertion markers in
// co-operative games, else the world's flags, bases, objective markers and
// decorations in that order; a point outside the marker table is skipped.
TEST_F(ClientTest, TheStartPositionBuildsTheNavigationList) {
  std::vector<KitItem> items;
  for (auto [id, type] : std::vector<std::pair<int32_t, const char*>>{
           {0, "marker"}, {kSoldierId, "person"}, {6088, "marker"}, {6026, "marker"}, {4036, "object"},
           {4043, "object"}, {3099, "decoration"}, {kCrateId, "object"}}) {
    KitItem k;
    k.name = "thing";
    k.id = id;
    k.type = type;
    items.push_back(k);
  }
  std::string error;
  ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
  ASSERT_EQ(1, item_LoadDefs("items.def", 0));
  struct Row {
    int type;
    std::vector<std::pair<DcbTable, int>> want;  // table, slot
  } rows[] = {
      {0, {{DCB_MARKERS, 3}, {DCB_MARKERS, 1}}},
      {5, {{DCB_ITEMS, 2}, {DCB_ITEMS, 0}, {DCB_MARKERS, 2}, {DCB_DECORATIONS, 1}}},
  };
  for (const Row& r : rows) {
    becomeNetworkClient();
    g_session.gameType = r.type;
    place(DCB_MARKERS, 0, 6088, 0, 0, 0);
    place(DCB_MARKERS, 1, 6088, 1 << 16, 0, 0);
    place(DCB_MARKERS, 2, 6026, 2 << 16, 0, 0);
    place(DCB_MARKERS, 3, 6088, 3 << 16, 0, 0);
    place(DCB_ITEMS, 0, 4043, 0, 0, 0);
    place(DCB_ITEMS, 1, kCrateId, 0, 0, 0);
    place(DCB_ITEMS, 2, 4036, 0, 0, 0);
    place(DCB_DECORATIONS, 0, kCrateId, 0, 0, 0);
    place(DCB_DECORATIONS, 1, 3099, 0, 0, 0);
    DCB* me = place(DCB_ORGANICS, 0, kSoldierId, 0, 0, 0);
    me->flags |= DCB_F_OUT_OF_WORLD;
    obj_SetLocalSoldier(me);
    MsgStartPosition m{};
    m.x = 40;
    m.y = -6;
    m.z = 2;
    m.count = 3;
    m.points[0] = 3;
    m.points[1] = 1000;  // no such marker
    m.points[2] = 1;
    std::vector<uint8_t> b = block(m, 1);
    client_ParseIncomingMessage(b.data(), (int32_t)b.size());
    EXPECT_EQ(40 << 15, me->x);
    EXPECT_EQ(-6 * (1 << 15), me->y);
    EXPECT_FALSE(me->flags & DCB_F_OUT_OF_WORLD);
    const PlayerState* ps = player_State();
    ASSERT_EQ((int32_t)r.want.size(), ps->navCount) << r.type;
    for (size_t k = 0; k < r.want.size(); ++k)
      EXPECT_EQ(dcb_At(r.want[k].first, r.want[k].second), dcb_Deref(ps->nav[k])) << r.type << " " << k;
    obj_SetLocalSoldier(nullptr);
  }
}

// The server's brightness table (61) is copied over the client's working one;
// a cut-off table leaves it as it was.
TEST_F(ClientTest, TheServersGammaTableReplacesTheOwn) {
  becomeNetworkClient();
  uint8_t* const keepUp = color_GammaUp();
  uint8_t* const keepDown = color_GammaDown();
  uint8_t up[256], down[256];
  for (int i = 0; i < 256; ++i) up[i] = down[i] = (uint8_t)i;
  color_SetGammaTables(up, down);
  MsgGammaTable m{};
  for (int i = 0; i < 256; ++i) m.data[i] = (uint8_t)(255 - i);
  std::vector<uint8_t> b = block(m, 1);
  std::vector<uint8_t> cut(b.begin(), b.end() - 1);
  cut[1] = 2;  // another sequence number
  client_ParseIncomingMessage(cut.data(), (int32_t)cut.size());
  EXPECT_EQ(0, up[0]);
  client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  EXPECT_EQ(0, std::memcmp(up, m.data, 256));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(i, down[i]);
  color_SetGammaTables(keepUp, keepDown);
}

// The server's effect and sound (58) shows the effect here too.
TEST_F(ClientTest, TheServersEffectAppearsOnANetworkClient) {
  std::vector<KitItem> items(2);
  items[0].name = "none";
  items[0].type = "marker";
  items[1].name = "puff";
  items[1].id = 7001;  // effect kind 5
  items[1].type = "effect";
  std::string error;
  ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
  ASSERT_EQ(1, item_LoadDefs("items.def", 0));
  becomeNetworkClient();
  dcb_PrepareEffects();
  MsgEffectSound m{3 << 16, 4 << 16, 5 << 16, 5, 0};
  std::vector<uint8_t> b = block(m);
  client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  ASSERT_EQ(1, dcb_Count(DCB_EFFECTS));  // into the effect ring
  const DCB* d = dcb_At(DCB_EFFECTS, 0);
  ASSERT_TRUE(d->itemIndex);
  EXPECT_EQ(7001, d->def->id);
  EXPECT_EQ(3 << 16, d->x);
  EXPECT_EQ(5 << 16, d->z);
  item_FreeDefs();
  dcb_PrepareEffects();  // no effect kinds left for the tests after this one
}

TEST_F(ClientTest, MissionNamesMustBePlain) {
  becomeNetworkClient();
  MsgNames n{};
  std::snprintf(n.gameName, sizeof n.gameName, "G");
  std::snprintf(n.missionFile, sizeof n.missionFile, "../evil.bms");
  client_ParseIncomingMessage(block(n, 1).data(), 67);
  EXPECT_STREQ("", client_GetMissionFile());
  std::snprintf(n.missionFile, sizeof n.missionFile, "K02M03.bms");
  client_ParseIncomingMessage(block(n, 2).data(), 67);
  EXPECT_STREQ("K02M03.bms", client_GetMissionFile());
}

TEST_F(ClientTest, ACampaignNumberComesOnlyFromAWellFormedName) {
  struct Case {
    const char* file;
    int32_t want;
  };
  const Case cases[] = {{"K02M03.bms", 2}, {"K02M01.bms", 0}, {"K02M00.bms", -1},
                        {"KxxMyy.bms", -1}, {"net.bms", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    becomeNetworkClient();
    g_session.gameType = 0;
    MsgNames n{};
    std::snprintf(n.missionFile, sizeof n.missionFile, "%s", c.file);
    Replay replay;
    replay.blocks.push_back(block(n, 1));
    replay.blocks.push_back({13, 2, 0});
    com_SetTransport(&replay.ops);
    EXPECT_EQ(0, client_Join());
    EXPECT_EQ(c.want, client_CampaignMission());
  }
}

// Single player: the server and the client on the loop-back.
void startSinglePlayer() {
  g_session.multiplayer = 0;
  g_session.serverHere = 1;
  g_session.localPlayer = 1;
  g_session.gameType = 0;
  server_Init();
  client_Reset();
  const uint8_t loadout[5] = {0, 3, 0, 0, 0};
  server_SetHostInfo("Me", 0, 0, loadout);
  server_SetInMission(1);
  server_CreatePlayerSoldiers();
  obj_SetLocalSoldier(server_Slot(0)->soldier);
  client_SendPlayerInfo();
}

TEST_F(ClientTest, ASinglePlayerGameRunsOnTheLoopBackWithoutErrors) {
  buildWorld(5, 2, 8, 3);
  startSinglePlayer();
  DCB* me = server_Slot(0)->soldier;
  ASSERT_NE(nullptr, me);
  // The co-operative start marker (the first of kind 6094).
  EXPECT_EQ(35 << 16, me->x);
  EXPECT_EQ(30 << 16, me->y);
  for (int t = 0; t < 200; ++t) {
    client_Frame();
    server_Frame();
  }
  EXPECT_EQ(SLOT_IN_GAME, server_Slot(0)->state);
  EXPECT_FALSE(me->flags & DCB_F_OUT_OF_WORLD);
  EXPECT_EQ(0, client_ErrorLines());
  EXPECT_EQ(0, server_ErrorLines());
  EXPECT_EQ("", errorLog());
}

uint64_t digestRun(SessionTest& t, int ticks, std::vector<uint64_t>* out) {
  (void)t;
  startSinglePlayer();
  DCB* me = server_Slot(0)->soldier;
  for (int k = 0; k < kServerPlayerAmmo; ++k) server_Slot(0)->ammo[k] = 50;
  for (int i = 0; i < ticks; ++i) {
    client_Frame();
    if (i % 9 == 0) client_SendRound(me, me->x, me->y, me->z, (uint32_t)i << 20, 0, 1);
    move_WorldTick(i);
    server_Frame();
    out->push_back(server_SessionDigest() ^ (hash_World() * 131));
  }
  return out->back();
}

TEST_F(ClientTest, ASessionRunTwiceGivesEqualDigestsEveryTick) {
  buildWorld(5, 2, 8, 3);
  std::vector<uint64_t> a, b;
  digestRun(*this, 300, &a);
  dcb_ResetWorld();
  ai_ResetPool();
  move_Reset();
  buildWorld(5, 2, 8, 3);
  digestRun(*this, 300, &b);
  EXPECT_EQ(a, b);
}

// A fired round flies on the shooter's own machine, whichever side it is:
// on the server machine it also joins the server's list for the others, on
// a remote client it goes to the server as message 9.
bool flies(const DCB* shooter) {
  const DCB* r = round_At(round_RingIndex());
  return r && r->life > 0 && dcb_RefersTo(r->owner, shooter);
}

TEST_F(ClientTest, ARoundSentOnTheServerMachineFliesThereAndJoinsTheServersList) {
  buildWorld(5, 2, 8, 3);
  startSinglePlayer();
  DCB* me = server_Slot(0)->soldier;
  ASSERT_NE(nullptr, me);
  client_SendRound(me, me->x, me->y, me->z + 0x10000, 0x40000000u, 0, 7);  // 5.56 mm
  EXPECT_EQ(1, server_RoundCount());
  EXPECT_TRUE(flies(me));
}

TEST_F(ClientTest, ARoundSentByARemoteClientFliesThereAndGoesToTheServer) {
  becomeNetworkClient();
  MsgSoldierRecord rec{};
  rec.organic = 2;
  rec.itemId = (int16_t)kSoldierId;
  rec.x = 30 << 16;
  rec.y = 30 << 16;
  client_ParseIncomingMessage(block(rec, 1).data(), 55);
  DCB* me = dcb_At(DCB_ORGANICS, 2);
  ASSERT_TRUE(me->itemIndex);
  Replay replay;
  com_SetTransport(&replay.ops);
  client_SendRound(me, me->x, me->y, me->z + 0x10000, 0x40000000u, 0, 7);  // 5.56 mm
  client_FlushMessages();
  const std::vector<int> ids = replay.sentIds();
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 9));
  EXPECT_TRUE(flies(me));
}

}  // namespace
