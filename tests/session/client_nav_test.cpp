// The client's start position (message 11) builds the local player's
// navigation list: the message's insertion points in a co-operative game,
// the world's flags, bases and route markers in the others.
#include <gtest/gtest.h>

#include "tests/session/hub.h"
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
  void receive(const MsgStartPosition& m) {
    uint8_t p[MsgStartPosition::kSize];
    msg_Encode(m, p, sizeof p);
    std::vector<uint8_t> b{(uint8_t)MsgStartPosition::kId};
    if (com_HasSeq(MsgStartPosition::kId)) b.insert(b.end(), {1, 0});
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

}  // namespace
