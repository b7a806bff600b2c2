// The client's start position (message 11) builds the local player's
// navigation list: the message's insertion points in a co-operative game,
// the world's flags, bases and route markers in the others. The end-of-round
// scoreboard (message 30) fills the mission's result record and raises the
// round-over flag, which the next mission start clears.
#include <gtest/gtest.h>

#include "tests/session/hub.h"
#include "core/bytes.h"
#include "world/player.h"

using namespace sesstest;

namespace {

class ClientNav : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    std::vector<KitItem> items;
    auto add = [&](const char* name, int32_t id, const char* type) {
      KitItem k;
      k.name = name;
      k.id = id;
      k.type = type;
      items.push_back(k);
    };
    add("none", 0, "marker");
    add("soldier", kSoldierId, "person");
    add("crate", kCrateId, "object");
    for (int32_t id : {4035, 4036, 4043, 4137}) add("flag or base", id, "object");
    for (int32_t id : {6026, 6093, 6094}) add("marker", id, "marker");
    add("route post", 3099, "decoration");
    add("wall", kDecorationId, "decoration");
    std::string error;
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
    ASSERT_EQ(1, item_LoadDefs("items.def", 0));
    g_session.serverHere = 0;  // a network client
    g_session.multiplayer = 1;
    client_Reset();
    com_InitMessageTable();
    player_Reset();
    me = place(DCB_ORGANICS, 0, kSoldierId, 0, 0, 0);
    obj_SetLocalSoldier(me);
    player_State()->object = dcb_Ref(me);
  }
  void TearDown() override {
    player_Reset();
    SessionTest::TearDown();
  }
  template <class M>
  void receive(const M& m) {
    uint8_t p[M::kSize];
    msg_Encode(m, p, sizeof p);
    std::vector<uint8_t> b{(uint8_t)M::kId};
    if (com_HasSeq(M::kId)) b.insert(b.end(), {uint8_t(++seq_), 0});  // each message new
    b.insert(b.end(), p, p + sizeof p);
    client_ParseIncomingMessage(b.data(), (int32_t)b.size());
  }
  std::vector<DCB*> navList() {
    std::vector<DCB*> v;
    const PlayerState* ps = player_State();
    for (int32_t i = 0; i < ps->navCount; ++i) v.push_back(dcb_Deref(ps->nav[i]));
    return v;
  }
  DCB* me = nullptr;
  int seq_ = 0;
};

TEST_F(ClientNav, OtherGameTypesListTheWorldsFlagsBasesAndRouteMarkers) {
  g_session.gameType = 5;
  DCB* base = place(DCB_ITEMS, 0, 4137, 1 << 16, 0, 0);
  place(DCB_ITEMS, 1, kCrateId, 2 << 16, 0, 0);
  DCB* red = place(DCB_ITEMS, 2, 4035, 3 << 16, 0, 0);
  DCB* blue = place(DCB_ITEMS, 3, 4036, 4 << 16, 0, 0);
  DCB* post = place(DCB_DECORATIONS, 0, 3099, 5 << 16, 0, 0);
  place(DCB_DECORATIONS, 1, kDecorationId, 6 << 16, 0, 0);
  DCB* route = place(DCB_MARKERS, 0, 6093, 7 << 16, 0, 0);
  place(DCB_MARKERS, 1, 6094, 8 << 16, 0, 0);  // a start marker is not a navigation point
  DCB* route2 = place(DCB_MARKERS, 2, 6026, 9 << 16, 0, 0);
  receive(MsgStartPosition{});
  // Flags, then bases, then route markers, then route posts.
  EXPECT_EQ((std::vector<DCB*>{red, blue, base, route, route2, post}), navList());
  EXPECT_EQ(red, player_NavPoint());
  player_NextWaypoint(1);
  EXPECT_EQ(blue, player_NavPoint());
}

TEST_F(ClientNav, ACooperativeGameListsTheMessagesPointsAndSkipsUnusedIndices) {
  g_session.gameType = 0;
  // The message names insertion points by their slot in the marker table.
  DCB* a = place(DCB_MARKERS, 4, 6094, 1 << 16, 0, 0);
  DCB* b = place(DCB_MARKERS, 9, 6094, 2 << 16, 0, 0);
  place(DCB_MARKERS, 10, 6094, 3 << 16, 0, 0);  // a marker the message does not name
  std::snprintf(b->name, sizeof b->name, "Kept");
  MsgStartPosition m{};
  m.count = 3;
  const int16_t points[3] = {9, 7, 4};
  const int16_t names[3] = {1000, 2, 1};  // without the texts
  for (int i = 0; i < 3; ++i) {
    m.points[i] = points[i];
    m.names[i] = names[i];
  }
  m.points[3] = 10;  // past the count
  receive(m);
  // Slot 7 is free.
  EXPECT_EQ((std::vector<DCB*>{b, a}), navList());
  EXPECT_STREQ("Kept", b->name);  // a number without a text: the marker keeps its name
}

TEST_F(ClientNav, TheScoreboardFillsTheResultRecord) {
  struct Case {
    int32_t team;
    uint8_t winner;
    int32_t kills, deaths, shotsPerKill;  // of the own entry
  };
  const Case cases[] = {
      {1, 1, 4, 1, 3 * 65536 + 65536 / 2},  // a win: 14 shots for 4 kills
      {1, 2, 4, 1, 3 * 65536 + 65536 / 2},  // a loss
      {2, 1, 0, 2, -1},                     // no kills: no shots per kill
      {9, 0, 6, 3, -1},                     // a deathmatch player: his own row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    client_ClearResult();
    EXPECT_EQ(0, client_MissionResult());
    me->team = c.team;
    MsgScoreboard m{};
    m.winner = c.winner;
    m.numTeams = 2;
    m.count = 2;
    m.organic[0] = 5, m.kills[0] = 9;  // another player
    m.organic[1] = uint8_t(dcb_ObjectIndex(me)), m.kills[1] = 6, m.deaths[1] = 3, m.score[1] = 6;
    m.teamKills[1] = 4, m.teamDeaths[1] = 1, m.teamShots[1] = 14;
    m.teamKills[2] = 0, m.teamDeaths[2] = 2, m.teamShots[2] = 30;
    receive(m);
    const uint8_t* r = client_ResultRecord();
    EXPECT_EQ(c.team, rd_s32le(r));
    EXPECT_EQ(c.winner, rd_s32le(r + 4));
    EXPECT_EQ(c.winner, client_MissionResult());
    EXPECT_EQ(c.team, rd_s32le(r + 16));
    const uint8_t* e = r + CLIENT_RESULT_ENTRIES + CLIENT_RESULT_ENTRY_SIZE * c.team;
    EXPECT_EQ(c.kills, rd_s32le(e));
    EXPECT_EQ(c.deaths, rd_s32le(e + 4));
    EXPECT_EQ(c.shotsPerKill, rd_s32le(e + 8));
  }
  client_ClearResult();
  EXPECT_EQ(0, client_MissionResult());
}

TEST_F(ClientNav, TheNextMissionStartClearsTheRoundOverFlag) {
  EXPECT_EQ(0, client_RoundOver());
  MsgScoreboard m{};
  m.numTeams = 2;
  receive(m);
  EXPECT_EQ(1, client_RoundOver());
  EXPECT_EQ(1, client_GameEnded());
  client_ClearLocalFlags();
  EXPECT_EQ(0, client_RoundOver());
  EXPECT_EQ(0, client_GameEnded());
}

}  // namespace
