// The game types over the in-memory hub: scripted games, one row per type,
// the scoreboard each fake receives read back by the independent block
// reader; refused requests that must change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/math.h"
#include "session/rules.h"
#include "tests/session/hub.h"

namespace sesstest {
namespace {

constexpr int32_t kHill = 6006, kRedFlag = 4035, kBlueFlag = 4036, kBase1 = 4043, kBase2 = 4044;
constexpr int32_t kBunker = 2100;  // a building with hit points: a target in types 6 and 7

class RulesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    std::vector<KitItem> items;
    auto add = [&](const char* name, int32_t id, const char* type, std::vector<int32_t> hp = {}) {
      KitItem k;
      k.name = name;
      k.id = id;
      k.type = type;
      k.hp = hp;
      if (id == kSoldierId) k.attrib = {"good", "aidata", "flesh"};
      items.push_back(k);
    };
    add("none", 0, "marker");
    add("soldier", kSoldierId, "person", {100});
    add("crate", kCrateId, "object", {50});
    add("bunker", kBunker, "building", {200});
    add("wall", kDecorationId, "decoration");
    for (int32_t id : {6094, 6095, 6096, 6097, 6098, 6099, 6001, 6002, 6003, 6004, 6090, 6091, kHill})
      add("marker", id, "marker");
    for (int32_t id : {kRedFlag, kBlueFlag, 4128, kBase1, kBase2}) add("flag", id, "object");
    std::string error;
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
    ASSERT_EQ(1, item_LoadDefs("items.def", 0));
  }

  // Spawn markers for every type, a hill, two red flags and one blue, bases
  // and one target for each team.
  void buildGame() {
    int m = 0;
    for (int32_t id : {6094, 6095, 6096, 6097, 6098, 6099})
      for (int k = 0; k < 2; ++k, ++m) place(DCB_MARKERS, m, id, (40 + m) << 16, 40 << 16, 0);
    DCB* hill = place(DCB_MARKERS, m++, kHill, 200 << 16, 200 << 16, 0);
    hill->speed = 5 << 16;
    place(DCB_ITEMS, 0, kRedFlag, 10 << 16, 10 << 16, 0);
    place(DCB_ITEMS, 1, kRedFlag, 12 << 16, 10 << 16, 0);
    place(DCB_ITEMS, 2, kBlueFlag, 90 << 16, 90 << 16, 0);
    place(DCB_ITEMS, 3, kBase1, 5 << 16, 5 << 16, 0);
    place(DCB_ITEMS, 4, kBase2, 95 << 16, 95 << 16, 0);
    DCB* t1 = place(DCB_ITEMS, 5, kBunker, 30 << 16, 30 << 16, 0);
    t1->team = 1;
    DCB* t2 = place(DCB_ITEMS, 6, kBunker, 70 << 16, 70 << 16, 0);
    t2->team = 2;
    server_SetInMission(1);
  }

  DCB* soldier(int slot) { return server_Slot(slot)->soldier; }

 public:
  DCB* item(int slot) { return dcb_At(DCB_ITEMS, slot); }

 protected:

  // Connects n fakes and runs until all are in game.
  void join(Hub& hub, int n) {
    for (int i = 0; i < n; ++i) {
      hub.connect(300 + i, 40 + i);
      hub.step();
    }
    for (int t = 0; t < 600; ++t) {
      bool all = true;
      for (auto& f : hub.fakes) all = all && f->inGame;
      if (all) break;
      hub.step();
    }
    for (auto& f : hub.fakes) ASSERT_TRUE(f->inGame);
    for (int i = 1; i <= n; ++i) ASSERT_NE(nullptr, soldier(i));
  }

  // The scoreboard lines the independent reader finds in a fake's blocks.
  std::vector<std::string> boards(const FakeClient& f) {
    std::string path = "fake_" + std::to_string(f.netId()) + ".bin";
    {
      std::ofstream out(path, std::ios::binary);
      for (const auto& b : f.received) {
        uint8_t n[4];
        wr_u32le(n, (uint32_t)b.size());
        out.write((const char*)n, 4);
        out.write((const char*)b.data(), (std::streamsize)b.size());
      }
    }
    std::string cmd = "/usr/bin/python3 " + std::string(BR2_SOURCE_DIR) +
                      "/tests/session/golden_msgs.py blocks " + path;
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p))
      if (line[0] == 'S') {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        out.push_back(s);
      }
    pclose(p);
    return out;
  }
};

struct Ctx {
  RulesTest* t;
  Hub* hub;
  DCB* s(int slot) { return server_Slot(slot)->soldier; }
  void kill(int victim, int killer) { server_ObjectKilled(s(victim), killer ? s(killer) : nullptr); }
};

struct TypeRow {
  const char* name;
  int type;
  int maxKills;
  std::function<void(Ctx&)> script;
  // What every fake's scoreboard says: "S winner count replay teams rows T teams".
  std::function<std::string(Ctx&)> want;
};

// "organic:score:deaths:kills" of a slot.
std::string row(int slot, int score) {
  const PlayerSlot* p = server_Slot(slot);
  return std::to_string(dcb_ObjectIndex(p->soldier)) + ":" + std::to_string(score) + ":" +
         std::to_string(p->deaths) + ":" + std::to_string(p->kills);
}

std::string board(int winner, const std::vector<std::pair<int, int>>& rows, int teams,
                  const std::vector<int>& teamScores) {
  std::string s = "S " + std::to_string(winner) + " " + std::to_string(rows.size()) + " 0 " +
                  std::to_string(teams);
  for (auto [slot, score] : rows) s += " " + row(slot, score);
  s += " T";
  for (int v : teamScores) s += " " + std::to_string(v);
  return s;
}

// Slots 1 and 3 play for team 1, 2 and 4 for team 2 in the team types.
const TypeRow kTypes[] = {
    {"coop_never_ends_on_kills", 0, 0,
     [](Ctx& c) {
       c.kill(2, 1);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return std::string(); }},
    {"deathmatch_max_kills_counts_points_minus_suicides", 1, 3,
     [](Ctx& c) {
       c.kill(2, 1);
       c.kill(3, 1);
       c.kill(1, 1);  // a suicide
       c.kill(4, 1);
       c.kill(3, 2);
       c.kill(1, 4);
       c.kill(4, 1);
     },
     [](Ctx&) {
       return board(0, {{1, 3}, {2, 1}, {4, 1}, {3, 0}}, 2, {0, 0, 0, 0, 0});
     }},
    {"deathmatch_time_out_has_no_winner", 1, 0,
     [](Ctx& c) {
       c.kill(1, 2);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(0, {{2, 1}, {3, 0}, {4, 0}, {1, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"team_deathmatch_team_kills_cost_four", 2, 0,
     [](Ctx& c) {
       c.kill(2, 1);
       c.kill(4, 1);
       c.kill(3, 1);  // a team kill: -4 for slot 1
       c.kill(1, 2);
       server_SetTimeLeft(0);
     },
     [](Ctx&) {
       return board(2, {{2, 1}, {3, 0}, {4, 0}, {1, -2}}, 2, {0, -2, 1, 0, 0});
     }},
    {"team_deathmatch_time_out_tie_has_no_winner", 2, 0,
     [](Ctx& c) {
       c.kill(2, 1);
       c.kill(1, 2);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(0, {{1, 1}, {2, 1}, {3, 0}, {4, 0}}, 2, {0, 1, 1, 0, 0}); }},
    {"team_deathmatch_time_out_compares_only_the_teams_in_play", 2, 0,
     [](Ctx& c) {
       c.kill(1, 1);  // team 1 falls to -1; team 2 at 0 is strictly above it
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(2, {{2, 0}, {3, 0}, {4, 0}, {1, -1}}, 2, {0, -1, 0, 0, 0}); }},
    {"king_of_the_hill_time_out_ranks_by_hill_time", 3, 0,
     [](Ctx& c) {
       DCB* d = c.s(3);
       d->x = d->y = 200 << 16;
       c.hub->run(63 * 3);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(0, {{3, 4}, {2, 0}, {1, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"team_king_of_the_hill_strictly_highest_team", 4, 0,
     [](Ctx& c) {
       DCB* d = c.s(2);
       d->x = d->y = 200 << 16;
       c.hub->run(63 * 3);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(2, {{2, 4}, {1, 0}, {3, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"capture_the_flag_team_one_takes_both_red_flags", 5, 0,
     [](Ctx& c) {
       server_FlagCaptured(c.s(1), c.t->item(3), c.t->item(0));
       server_FlagCaptured(c.s(3), c.t->item(3), c.t->item(1));
     },
     [](Ctx&) { return board(1, {{1, 1}, {3, 1}, {2, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"capture_the_flag_time_out_without_blue_flags_goes_to_team_two", 5, 0,
     [](Ctx& c) {
       dcb_Free(c.t->item(2));
       server_CountSpawnPoints();
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"capture_the_flag_killing_a_carrier_gives_no_points", 5, 0,
     [](Ctx& c) {
       c.s(1)->carried = dcb_Ref(c.t->item(2));
       c.kill(1, 2);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(0, {{2, 0}, {3, 0}, {4, 0}, {1, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"search_and_destroy_team_two_destroys_its_target", 6, 0,
     [](Ctx& c) { server_TargetDestroyed(c.t->item(5), c.s(2)); },
     [](Ctx&) { return board(2, {{2, 1}, {1, 0}, {3, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"attack_and_defend_time_out_goes_to_the_defenders", 7, 0,
     [](Ctx& c) {
       server_TargetDestroyed(c.t->item(5), c.s(2));  // team 1's object is no target in type 7
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"attack_and_defend_attackers_win_by_tally", 7, 0,
     [](Ctx& c) { server_TargetDestroyed(c.t->item(6), c.s(3)); },
     [](Ctx&) { return board(1, {{3, 1}, {2, 0}, {1, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"flag_ball_first_to_max_captures", 8, 2,
     [](Ctx& c) {
       server_FlagCaptured(c.s(2), c.t->item(4), c.t->item(2));
       server_FlagCaptured(c.s(4), c.t->item(4), c.t->item(2));
     },
     [](Ctx&) { return board(2, {{2, 1}, {4, 1}, {3, 0}, {1, 0}}, 2, {0, 0, 0, 0, 0}); }},
};

class TypeTable : public RulesTest, public ::testing::WithParamInterface<TypeRow> {};

TEST_P(TypeTable, EveryFakeGetsTheScoreboard) {
  const TypeRow& r = GetParam();
  g_session.gameType = r.type;
  g_session.maxKills = r.maxKills;
  g_session.hillLimit = 0;
  g_session.deathMessages = 1;
  buildGame();
  Hub hub;
  hub.install();
  join(hub, 4);
  server_CountSpawnPoints();
  server_SetCountdown(0);
  Ctx c{this, &hub};
  r.script(c);
  hub.run(130);
  std::string want = r.want(c);
  for (auto& f : hub.fakes) {
    std::vector<std::string> got = boards(*f);
    if (want.empty()) {
      EXPECT_TRUE(got.empty()) << f->netId();
      EXPECT_FALSE(server_RoundOver());
      continue;
    }
    ASSERT_EQ(1u, got.size()) << "fake " << f->netId();
    EXPECT_EQ(want, got[0]) << "fake " << f->netId();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, TypeTable, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sesstest
