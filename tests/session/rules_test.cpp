// The game types over the in-memory hub: scripted games, one row per type,
// the scoreboard each fake receives read back by the independent block
// reader; refused requests that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/math.h"
#include "render/modelbin.h"
#include "session/rules.h"
#include "tests/session/hub.h"
#include "tools/kit/bms.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_rules.h"
#include "world/announce.h"
#include "world/combat.h"
#include "world/effects.h"
#include "world/group.h"
#include "world/mission.h"
#include "world/round.h"

namespace sesstest {
namespace {

constexpr int32_t kHill = 6006, kRedFlag = 4035, kBlueFlag = 4036, kBase1 = 4043, kBase2 = 4044;
constexpr int32_t kAttachedEffect = 4046;  // spawned on objects that burn or smoke
constexpr int32_t kMine = 4054;
constexpr int32_t kBunker = 2100;  // a building with hit points: a target in types 6 and 7

// A world made by hand instead of loaded from a mission: SetUp writes and loads a small item list,
// buildGame places the objects, join logs fakes in, and boards reads back what a fake received.
// The scripts and later tests address the placed items by their slot numbers.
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
    add("attached", kAttachedEffect, "object");
    add("insertion", 6088, "marker");
    add("mine", kMine, "object", {1});
    std::string error;
    // The definitions pass through a real file, written and then loaded, so that every id placed
    // below has a record. An id missing from the list above must be added there before a test can
    // place it.
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
    ASSERT_EQ(1, item_LoadDefs("items.def", 0));
  }

  // Spawn markers for every type, a hill, two red flags and one blue, bases
  // and one target for each team.
  void buildGame() {
    // m is the marker slot and also shifts x, so no two markers share a place: six kinds with two
    // markers each take slots 0 to 11 at x 40 to 51, all on y 40.
    int m = 0;
    for (int32_t id : {6094, 6095, 6096, 6097, 6098, 6099})
      for (int k = 0; k < 2; ++k, ++m) place(DCB_MARKERS, m, id, (40 + m) << 16, 40 << 16, 0);
    // The hill lands in marker slot 12 at (200, 200), well away from the spawn row, so the king of
    // the hill scripts have to move a soldier here before anyone scores.
    DCB* hill = place(DCB_MARKERS, m++, kHill, 200 << 16, 200 << 16, 0);
    hill->speed = 5 << 16;
    // The slot numbers below are a contract with the scripts, which call item(n): 0 and 1 are the
    // red flags, 2 the blue one, 3 and 4 the two bases, 5 team 1's bunker and 6 team 2's.
    // Renumbering breaks scripts without a compile error, and new items should start at 7.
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
    // Connecting one fake per step keeps the slots in order: fake 0 with net id 300 gets slot 1,
    // fake 1 gets slot 2, and so on, since slot 0 is the server's own. The team comments in the
    // tables rest on this order.
    for (int i = 0; i < n; ++i) {
      hub.connect(300 + i, 40 + i);
      hub.step();
    }
    // The wait ends as soon as all fakes are in game, and 600 steps is only the ceiling. A login
    // that never finishes leaves the loop normally and is reported by the assertions after it.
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
    // The net id in the name keeps the fakes of one test from overwriting each other's dump.
    std::string path = "fake_" + std::to_string(f.netId()) + ".bin";
    {
      // Each block is preceded by its length as four little-endian bytes, because the blocks vary
      // in size and the reader could not split them otherwise. The inner scope closes the stream,
      // so that all bytes are on disk before the script opens the file.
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
    // Without a reader the result is empty, which a row that expects a scoreboard reports as a
    // wrong count.
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p))
      if (line[0] == 'S') {
        // fgets keeps the newline, and the end of the line is trimmed of spaces as well, so that
        // the text can be compared character by character with what board() builds.
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        out.push_back(s);
      }
    pclose(p);
    return out;
  }
};

// What a script may touch: the fixture for placed items, the hub to let time pass, and the
// soldiers by slot number.
struct Ctx {
  RulesTest* t;
  Hub* hub;
  DCB* s(int slot) { return server_Slot(slot)->soldier; }
  // Killer 0 stands for no killer, so the server's own slot cannot be named as one here. Equal
  // numbers make a suicide. The death is reported straight to the rules, and neither health nor
  // flags are changed first.
  void kill(int victim, int killer) { server_ObjectKilled(s(victim), killer ? s(killer) : nullptr); }
};

// One scripted game. The script runs once everybody is in game, and want is called after the round
// has been played out because it reads deaths and kills from the live slots. An empty want means
// that the round must not end at all.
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
  // The score is the literal from the table, while deaths and kills are taken from the server. A
  // row therefore pins the score and the ranking, and for the other two checks that the wire
  // agrees with the slot.
  const PlayerSlot* p = server_Slot(slot);
  return std::to_string(dcb_ObjectIndex(p->soldier)) + ":" + std::to_string(score) + ":" +
         std::to_string(p->deaths) + ":" + std::to_string(p->kills);
}

// For board(0, {{1, 3}, {2, 1}}, 2, {0, 0, 0, 0, 0}) the line starts "S 0 2 0 2 ", followed by the
// two rows in ranking order, then " T" and the five team scores. Spacing matters, since the whole
// line is compared as text.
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
       // Neither a kill nor the end of the clock may finish this type, so both are tried in one
       // script.
       c.kill(2, 1);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return std::string(); }},
    {"deathmatch_max_kills_counts_points_minus_suicides", 1, 3,
     [](Ctx& c) {
       // Slot 1 goes 1, 2, back to 1 for the suicide, 2, and reaches the limit of 3 with the last
       // kill. If suicides cost nothing, the fourth kill in this list would already end the round
       // and slots 2 and 4 would have no point yet.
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
       // Slots 1, 3 and 4 all have 0 points, and the expected ranking puts slot 1 last because it
       // is the one that died.
       c.kill(1, 2);
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(0, {{2, 1}, {3, 0}, {4, 0}, {1, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"team_deathmatch_team_kills_cost_four", 2, 0,
     [](Ctx& c) {
       // Slot 1 earns two points and then loses four, giving -2, and slot 2 has 1. The team totals
       // follow as -2 and 1, so team 2 wins when the clock runs out.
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
       // The board carries five team scores and the unused ones stay at 0. If those took part in
       // the comparison, team 2 with its 0 would be tied with them and nobody would win.
       c.kill(1, 1);  // team 1 falls to -1; team 2 at 0 is strictly above it
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(2, {{2, 0}, {3, 0}, {4, 0}, {1, -1}}, 2, {0, -1, 0, 0, 0}); }},
    {"king_of_the_hill_time_out_ranks_by_hill_time", 3, 0,
     [](Ctx& c) {
       // The soldier stands on the hill's exact position for 189 steps, which the row expects to
       // be worth 4 points. The tied slots are listed as 2, 1, 4 and not by number: moving slot 3
       // to the front by exchanging it with slot 1 gives just that order.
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
       // Both red flags in the world are brought to item 3, one by each player of team 1. The
       // clock is left alone, so it is the second capture that has to end the round.
       server_FlagCaptured(c.s(1), c.t->item(3), c.t->item(0));
       server_FlagCaptured(c.s(3), c.t->item(3), c.t->item(1));
     },
     [](Ctx&) { return board(1, {{1, 1}, {3, 1}, {2, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"capture_the_flag_time_out_without_blue_flags_goes_to_team_two", 5, 0,
     [](Ctx& c) {
       // The recount has to come after the flag is freed and before the time runs out, because the
       // rules work from counted flags. Freeing the object alone would leave the old count of one
       // blue flag.
       dcb_Free(c.t->item(2));
       server_CountSpawnPoints();
       server_SetTimeLeft(0);
     },
     [](Ctx&) { return board(2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 2, {0, 0, 0, 0, 0}); }},
    {"capture_the_flag_killing_a_carrier_gives_no_points", 5, 0,
     [](Ctx& c) {
       // The carried reference must be set before the kill for slot 1 to count as a carrier. Slot
       // 2 then stays at 0 points, and slot 1 ranks last through its death.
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
       // The limit of 2 is reached by the team's sum and not by one player, since slots 2 and 4
       // bring in one capture each. The same blue flag serves for both calls.
       server_FlagCaptured(c.s(2), c.t->item(4), c.t->item(2));
       server_FlagCaptured(c.s(4), c.t->item(4), c.t->item(2));
     },
     [](Ctx&) { return board(2, {{2, 1}, {4, 1}, {3, 0}, {1, 0}}, 2, {0, 0, 0, 0, 0}); }},
};

class TypeTable : public RulesTest, public ::testing::WithParamInterface<TypeRow> {};

TEST_P(TypeTable, EveryFakeGetsTheScoreboard) {
  const TypeRow& r = GetParam();
  // The type and the limits are set before the fakes log in, because the teams are given out at
  // login and depend on the type.
  g_session.gameType = r.type;
  g_session.maxKills = r.maxKills;
  g_session.hillLimit = 0;
  g_session.deathMessages = 1;
  buildGame();
  Hub hub;
  hub.install();
  join(hub, 4);
  // Nothing was loaded from a mission, so the spawn points, flags and targets are counted here by
  // hand. This and the cleared countdown come before the script, whose calls rely on both.
  server_CountSpawnPoints();
  server_SetCountdown(0);
  Ctx c{this, &hub};
  r.script(c);
  // The end of a round is found by a check that comes about every 64 ticks. 130 steps leave time
  // for that check and for the scoreboard to travel to every fake.
  hub.run(130);
  std::string want = r.want(c);
  for (auto& f : hub.fakes) {
    std::vector<std::string> got = boards(*f);
    if (want.empty()) {
      EXPECT_TRUE(got.empty()) << f->netId();
      EXPECT_FALSE(server_RoundOver());
      continue;
    }
    // Exactly one board is required: a second one would mean that the round ended twice or that a
    // repeated message was handled again.
    ASSERT_EQ(1u, got.size()) << "fake " << f->netId();
    EXPECT_EQ(want, got[0]) << "fake " << f->netId();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, TypeTable, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

// Everything a request could change: every slot and soldier, the rules'
// counters, the random state, and what is queued for each player.
struct World {
  uint64_t server, rules;
  uint32_t seed;
  std::vector<int32_t> queued;
  std::vector<std::vector<int32_t>> soldiers;
  // The comparison goes over all members, so a field added to World takes part without further
  // work.
  bool operator==(const World&) const = default;
};

World snapshot() {
  World w{server_Digest(), server_RulesDigest(), math_GetSeed(), {}, {}};
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot* s = server_Slot(i);
    // Two values share one number: counter 5 with 3 slots in use gives 503. They cannot run into
    // each other because a table holds at most 64 slots, which is below 100. A free player slot is
    // marked with -1.
    w.queued.push_back(s->inUse ? s->rel.counter * 100 + rel_SlotsInUse(&s->rel) : -1);
    // The mutes of slots 0, 1 and 2 become separate bits, so muting slot 2 alone gives 2 and
    // muting slots 1 and 2 gives 3.
    w.queued.push_back(s->inUse ? s->mute[1] + 2 * s->mute[2] + 4 * s->mute[0] : -1);
    for (int k = 0; k < 10; ++k) w.queued.push_back(s->loadoutItems[k]);
  }
  for (int32_t i = 0; i < dcb_TableSize(DCB_ORGANICS); ++i) {
    const DCB* d = dcb_At(DCB_ORGANICS, i);
    // Table entries without an item are unused and are skipped. The index i is stored with each
    // soldier, so one that moves to another entry shows up as a change.
    if (d && d->itemIndex)
      w.soldiers.push_back({i, d->x, d->y, d->z, (int32_t)d->flags, d->health, d->pickupDelay, d->team});
  }
  // The number of items goes in as a row of its own, which catches an object that was placed
  // although the request should have been refused.
  w.soldiers.push_back({dcb_Count(DCB_ITEMS)});
  return w;
}

// setup arranges the world so that one condition stands in the way of the request. It runs before
// the first snapshot, so its own changes are not counted against the request.
struct Refused {
  const char* what;
  int type;
  std::function<void(RulesTest&, int slot)> setup;  // before the request
  int id;
  std::function<std::vector<uint8_t>(DCB* own)> payload;
};

template <class T>
std::vector<uint8_t> bytes(const T& m) {
  std::vector<uint8_t> p(T::kSize);
  msg_Encode(m, p.data(), T::kSize);
  return p;
}

std::vector<uint8_t> chat(int channel, const char* text) {
  MsgChat m{};
  m.channel = (uint8_t)channel;
  std::snprintf(m.text, sizeof m.text, "%s", text);
  // A chat message has no fixed size: it is encoded into a buffer with room to spare, and the
  // buffer is then cut to the length the encoder returns.
  std::vector<uint8_t> p(700);
  p.resize((size_t)msg_EncodeChat(m, p.data(), (int)p.size()));
  return p;
}

// This marks the soldier as dead and nothing more. Unlike Ctx::kill it reports nothing to the
// rules, so no score or death count moves.
void kill(DCB* d) { d->flags |= DCB_F_DESTROYED; }
void noop(RulesTest&, int) {}

const Refused kRefused[] = {
    {"chat on channel 0", 1, noop, 18, [](DCB*) { return chat(0, "system?"); }},
    {"chat to a team channel from a remote player", 2, noop, 18, [](DCB*) { return chat(4, "all of you"); }},
    {"respawn while alive", 1, noop, 19, [](DCB*) { return std::vector<uint8_t>(16, 0); }},
    {"respawn before the wait is over", 1,
     [](RulesTest&, int slot) {
       // The soldier is dead, so the request passes the test that the previous row fails, and the
       // three seconds still to wait are what refuses it.
       kill(server_Slot(slot)->soldier);
       server_Slot(slot)->respawnSeconds = 3;
     },
     19, [](DCB*) { return std::vector<uint8_t>(16, 0); }},
    {"place a mine without its ammunition", 1,
     [](RulesTest&, int slot) { server_Slot(slot)->ammo[2] = 0; }, 42,
     [](DCB* d) {
       MsgPlaceObject m{4020, d->x, d->y, d->z, 0};
       return bytes(m);
     }},
    {"place an item not on the list", 1, noop, 42,
     [](DCB* d) {
       MsgPlaceObject m{1234, d->x, d->y, d->z, 0};
       return bytes(m);
     }},
    {"place an item far away", 1, [](RulesTest&, int slot) { server_Slot(slot)->ammo[10] = 5; }, 42,
     [](DCB* d) {
       // The ammunition is there and the position is the soldier's own apart from x, which is 50
       // units off in 16.16 fixed point. The distance is thus the one thing to object to.
       MsgPlaceObject m{4014, d->x + (50 << 16), d->y, d->z, 0};
       return bytes(m);
     }},
    {"place an item while dead", 1,
     [](RulesTest&, int slot) {
       // Ammunition is handed out as well, so that the refusal comes from the death and not from
       // an empty supply.
       server_Slot(slot)->ammo[10] = 5;
       kill(server_Slot(slot)->soldier);
     },
     42,
     [](DCB* d) {
       MsgPlaceObject m{4014, d->x, d->y, d->z, 0};
       return bytes(m);
     }},
    {"a fire mission for a dead soldier", 0,
     [](RulesTest&, int slot) {
       // Three missions are left at this moment. Without them the request would be turned down for
       // lack of missions, and the row would say nothing about dead soldiers.
       server_SetFireMissions(3);
       kill(server_Slot(slot)->soldier);
     },
     44, [](DCB*) { return std::vector<uint8_t>(); }},
    {"a designated point without an armed mission", 0,
     [](RulesTest&, int slot) { server_Slot(slot)->soldier->weapon = 27; }, 47,
     [](DCB* d) {
       // The message carries whole units in 16 bits, so the fraction of the fixed-point position
       // is shifted out.
       MsgDesignatedPoint m{(int16_t)(d->x >> 16), (int16_t)(d->y >> 16)};
       return bytes(m);
     }},
    {"a loadout outside the re-equip window", 1, noop, 85,
     [](DCB*) {
       MsgLoadout m{};
       m.loadout[1] = 4;
       return bytes(m);
     }},
    {"a weapon answer nobody asked for", 1, noop, 76,
     [](DCB*) {
       MsgWeaponAnswer m{};
       m.weapon = 1;
       // A delay like this would fail the comparison with the server's own record and get the
       // player kicked. That the slot is still in use afterwards shows that an unasked answer is
       // not compared at all.
       m.fireDelay = 999;
       return bytes(m);
     }},
    {"a round-kind answer nobody asked for", 1, noop, 78,
     [](DCB*) {
       MsgRoundKindAnswer m{};
       m.magazineSize = 999;
       m.roundKind = 1;
       return bytes(m);
     }},
    {"a voice phrase while dead", 1, [](RulesTest&, int slot) { kill(server_Slot(slot)->soldier); },
     67,
     [](DCB*) {
       MsgVoicePhrase m{3, 0};
       return bytes(m);
     }},
    {"a mute of the server's slot", 1, noop, 69, [](DCB*) { return bytes(MsgTextMute{0}); }},
    {"a mute of an unused slot", 1, noop, 69, [](DCB*) { return bytes(MsgTextMute{12}); }},
    {"a waypoint for a player of another team", 1, noop, 88,
     [](DCB*) {
       MsgWaypoint m{};
       m.recipient = 1;  // slot 2's soldier: its own team in deathmatch
       m.sender = -1;
       return bytes(m);
     }},
};

class RefusedTable : public RulesTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedTable, SendsNothingAndChangesNothing) {
  const Refused& r = GetParam();
  g_session.gameType = r.type;
  buildGame();
  Hub hub;
  hub.install();
  join(hub, 3);
  hub.run(20);
  const int slot = 1;
  PlayerSlot* s = server_Slot(slot);
  r.setup(*this, slot);
  // Taken after setup and right before the parse. Nothing steps the hub between the two snapshots,
  // so a difference can come from this one request alone.
  World before = snapshot();
  std::vector<uint8_t> block{(uint8_t)r.id};
  // Messages with a sequence number carry it between the id and the payload, low byte first, so
  // these two bytes read as 0x1234. Leaving them out would shift the payload by two bytes.
  if (com_HasSeq(r.id)) {
    block.push_back(0x34);
    block.push_back(0x12);
  }
  std::vector<uint8_t> p = r.payload(s->soldier);
  block.insert(block.end(), p.begin(), p.end());
  // The block goes straight into the parser under the player's net id, as if it had arrived from
  // that player, without passing through the hub's queues.
  server_ParseIncomingMessage(block.data(), (int32_t)block.size(), s->netId);
  // A kick would also be a reaction, and it is told apart here before the snapshots are compared.
  ASSERT_TRUE(s->inUse);
  EXPECT_TRUE(before == snapshot()) << r.what;
}

// The same requests in their allowed form do change what the table compares.
TEST_F(RulesTest, AcceptedRequestsShowInTheSnapshot) {
  g_session.gameType = 1;
  buildGame();
  Hub hub;
  hub.install();
  join(hub, 3);
  hub.run(20);
  PlayerSlot* s = server_Slot(1);
  // Each request takes the next number, from 0x2000 on. With a repeated number the second request
  // would be dropped as a duplicate and would seem to have been refused.
  uint16_t seq = 0x2000;
  // Returns true when the request changed something. The first snapshot is taken inside, so
  // preparations made between two calls of ask are never mistaken for an effect.
  auto ask = [&](int id, std::vector<uint8_t> p) {
    World before = snapshot();
    std::vector<uint8_t> block{(uint8_t)id};
    if (com_HasSeq(id)) {
      block.push_back((uint8_t)seq);
      block.push_back((uint8_t)(seq++ >> 8));
    }
    block.insert(block.end(), p.begin(), p.end());
    server_ParseIncomingMessage(block.data(), (int32_t)block.size(), s->netId);
    return !(before == snapshot());
  };
  EXPECT_TRUE(ask(18, chat(1, "hello")));
  EXPECT_TRUE(ask(69, bytes(MsgTextMute{2})));
  // The order counts from here on: the fire mission needs a living soldier and the respawn needs a
  // dead one, so the kill stands between them.
  server_SetFireMissions(1);
  EXPECT_TRUE(ask(44, {}));
  kill(s->soldier);
  EXPECT_TRUE(ask(19, std::vector<uint8_t>(16, 0)));
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedTable, ::testing::ValuesIn(kRefused),
                         [](const auto& info) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so "chat on
                           // channel 0" becomes "chat_on_channel_0". Two descriptions that differ
                           // only in punctuation would clash.
                           for (const char* c = info.param.what; *c; ++c) n += std::isalnum((unsigned char)*c) ? *c : '_';
                           return n;
                         });

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

// What each fake gets as chat (18): channel and text.
class Listener : public FakeClient {
 public:
  using FakeClient::FakeClient;
  std::vector<std::pair<int, std::string>> chats;
  std::vector<std::pair<int, int>> events;  // canned events (32): kind, organic A
  void handle(const ComMessage& m) override {
    // The base class goes first, because it carries the login and the acknowledgements on which
    // being in game depends. The recording below only adds to it, and a message that fails to
    // decode is not recorded.
    FakeClient::handle(m);
    MsgChat c;
    if (m.id == 18 && msg_DecodeChat(m.payload, m.length, &c)) chats.push_back({c.channel, c.text});
    MsgCannedEvent e;
    if (m.id == 32 && msg_Decode(m.payload, m.length, &e)) events.push_back({e.kind, e.a});
    MsgStartPosition p;
    if (m.id == 11 && msg_Decode(m.payload, m.length, &p)) starts.push_back(p);
    MsgExplosion x;
    if (m.id == 39 && msg_Decode(m.payload, m.length, &x)) explosions.push_back(x);
    MsgObjectSpawned o;
    if (m.id == 43 && msg_Decode(m.payload, m.length, &o)) spawns.push_back(o);
  }
  std::vector<MsgStartPosition> starts;
  std::vector<MsgExplosion> explosions;
  std::vector<MsgObjectSpawned> spawns;
};

class ServicesTest : public RulesTest {
 protected:
  std::vector<Listener*> ls;
  Hub* hub = nullptr;
  // Sets the type, builds the world and logs in n listeners. Entry i of ls plays in slot i + 1, an
  // offset of one that the tests below use throughout.
  void start(int type, int n = 4) {
    g_session.gameType = type;
    buildGame();
    hub = new Hub;
    hub->install();
    for (int i = 0; i < n; ++i) {
      ls.push_back(hub->connect<Listener>(300 + i, 40 + i));
      hub->step();
    }
    hub->run(100);
    for (auto* l : ls) ASSERT_TRUE(l->inGame);
  }
  void TearDown() override {
    // Several tests never call start and work on the slots directly. hub is then still null, and
    // deleting a null pointer does nothing.
    delete hub;
    RulesTest::TearDown();
  }
};

TEST_F(ServicesTest, ChatGoesByChannelAndRightsWithTheRealSendersName) {
  start(2);  // slots 1 and 3 team 1, 2 and 4 team 2
  server_Slot(3)->mute[1] = 1;  // slot 3 muted slot 1
  // Channel 2 goes to the sender's team, slots 1 and 3, and slot 3 has muted the sender, so slot 1
  // alone sees the line. The text already starts with the real name, which must not be put in
  // front a second time.
  server_RouteChat(1, 2, "Player300: flank left");
  // An unknown channel is turned into 1, which goes to everybody, and the missing name is added.
  server_RouteChat(1, 7, "hello");
  server_RouteChat(2, 4, "to red");  // only the server's own machine may use 4 and 5
  server_RouteChat(1, 0, "fake system line");
  std::string long_(300, 'x');
  server_RouteChat(2, 1, long_.c_str());
  hub->run(10);
  using C = std::vector<std::pair<int, std::string>>;
  // The limit of 119 characters includes the name: "Player301: " takes 11, which leaves 108 of the
  // 300 letters.
  std::string cut = ("Player301: " + long_).substr(0, 119);
  EXPECT_EQ((C{{2, "Player300: flank left"}, {1, "Player300: hello"}, {1, cut}}), ls[0]->chats);
  EXPECT_EQ((C{{1, "Player300: hello"}, {1, cut}}), ls[1]->chats);
  EXPECT_EQ((C{{1, cut}}), ls[2]->chats);  // slot 3 muted slot 1
  EXPECT_EQ((C{{1, "Player300: hello"}, {1, cut}}), ls[3]->chats);
}

TEST_F(ServicesTest, AScoreOfMinusNineIsKickedAtTheNextCheck) {
  start(2);
  // A team kill costs four and a suicide one, so this slot stands at 2 * 4 + 1 = 9 below zero.
  // Slot 3 with 2 * 4 = 8 sits right next to the limit and must survive the same check.
  server_Slot(2)->teamKills = 2;
  server_Slot(2)->suicides = 1;  // -9
  server_Slot(3)->teamKills = 2;  // -8 stays
  hub->run(70);
  EXPECT_EQ(1, ls[1]->kicked);
  EXPECT_TRUE(ls[1]->dropped);
  EXPECT_FALSE(ls[2]->dropped);
}

TEST_F(ServicesTest, ADifferentWeaponRecordIsKickedOnlyWhenAsked) {
  start(1, 2);
  DCB* d = server_Slot(1)->soldier;
  d->weapon = 1;
  const PlayerWeapon* w = wpn_Weapon(1);
  // Every field is copied from the server's record except the fire delay, which is one too high.
  // That single difference has to be enough for the kick.
  MsgWeaponAnswer bad{};
  bad.weapon = 1;
  bad.roundKind = (uint8_t)w->roundKind;
  bad.fireDelay = (int16_t)(w->fireDelay + 1);
  bad.scopePower = (uint8_t)w->scopePower;
  bad.flags = (int16_t)w->flags;
  uint8_t p[MsgWeaponAnswer::kSize];
  msg_Encode(bad, p, sizeof p);
  server_Service(1, 76, p, sizeof p);  // unasked: nothing
  EXPECT_TRUE(server_Slot(1)->inUse);
  server_SendValueChecks();  // the weapon check goes out first
  server_Service(1, 76, p, sizeof p);
  EXPECT_FALSE(server_Slot(1)->inUse);
}

TEST_F(ServicesTest, FireMissionsAreDeniedWhenNoneAreLeftOrAllSixteenAreArmed) {
  start(0, 1);
  // Sixteen requests bring 17 down to 1. The next one leaves the 1 untouched, so it was refused
  // for the number of armed missions and not for lack of supply.
  server_SetFireMissions(17);
  for (int i = 0; i < 16; ++i) server_Service(1, 44, nullptr, 0);
  EXPECT_EQ(1, server_FireMissionsLeft());
  server_Service(1, 44, nullptr, 0);  // all sixteen armed
  EXPECT_EQ(1, server_FireMissionsLeft());
  server_SetFireMissions(0);
  server_Service(1, 44, nullptr, 0);
  EXPECT_EQ(0, server_FireMissionsLeft());
}

TEST_F(ServicesTest, HostCommandsActOnlyOnRemoteSlotsOnTheServersMachine) {
  start(1, 2);
  EXPECT_FALSE(server_HostKick(0));
  EXPECT_FALSE(server_HostKick(9));  // not in use
  // Slot 1 is a valid target, as the successful kick further down proves. The refusals in between
  // therefore come from this flag, which must be set back before the positive half.
  g_session.serverHere = 0;
  EXPECT_FALSE(server_HostKick(1));
  EXPECT_FALSE(server_SetDelay(5));
  EXPECT_FALSE(server_HostLock());
  g_session.serverHere = 1;
  EXPECT_TRUE(server_SetDelay(500));
  EXPECT_TRUE(server_HostKick(1));
  EXPECT_FALSE(server_Slot(1)->inUse);
  EXPECT_FALSE(server_HostKick(1));  // once
}

TEST_F(ServicesTest, LoadoutBytesOfTheWrongCategoryStayAtRecordZero) {
  PlayerSlot* s = server_Slot(1);
  s->inUse = 1;
  // The valid choice is stored first on purpose. When the bad bytes follow, the zeros show that
  // each of them replaced the earlier choice instead of leaving it in place.
  const uint8_t good[5] = {5, 7, 20, 31, 37};
  server_SetLoadout(1, good);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(good[k], s->loadout[k]) << k;
  EXPECT_EQ(8, s->loadoutItems[1]);
  EXPECT_EQ(9, s->loadoutItems[9]);  // the primary choice's third weapon
  // These are existing record numbers in the wrong positions: 7 and 5 are the first two of the
  // valid set exchanged, and 31 belongs in the fourth place, not the third.
  const uint8_t bad[5] = {7, 5, 31, 26, 24};
  server_SetLoadout(1, bad);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(0, s->loadout[k]) << k;
  const uint8_t out[5] = {200, 255, 39, 38, 36};
  server_SetLoadout(1, out);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(0, s->loadout[k]) << k;
}

TEST_F(ServicesTest, PasswordsMatchOnlyWholeAndNeverEmpty) {
  EXPECT_TRUE(server_PasswordEquals("red", "red", 12));
  EXPECT_FALSE(server_PasswordEquals("red", "Red", 12));
  EXPECT_FALSE(server_PasswordEquals("red", "redx", 12));
  // Two empty strings are equal as text and still do not match, so a player who gives no password
  // cannot pass for one who knows it.
  EXPECT_FALSE(server_PasswordEquals("", "", 12));
  // Team 1 has a password the player does not give: team 2 whatever the sizes.
  g_session.gameType = 2;
  std::snprintf(g_session.teamPasswords[0], 12, "secret");
  // All three land in team 2 although team 1 stays empty, so the password rule comes before any
  // evening out of team sizes.
  for (int i = 1; i <= 3; ++i) {
    server_Slot(i)->inUse = 1;
    ASSERT_TRUE(server_AssignTeam(i, "guess", -1));
    EXPECT_EQ(2, server_Slot(i)->team);
  }
  ASSERT_TRUE(server_AssignTeam(4, "secret", -1));
  EXPECT_EQ(1, server_Slot(4)->team);
  std::snprintf(g_session.teamPasswords[1], 12, "other");
  EXPECT_FALSE(server_AssignTeam(5, "guess", -1));  // every team has one: login code 7
}

TEST_F(ServicesTest, ASpawnKindWithNoMarkerLeavesTheSoldierWhereItIs) {
  g_session.gameType = 2;
  // buildGame is not called here, so there is no marker of any kind, and the soldier's odd
  // position is easy to recognise afterwards.
  DCB* d = place(DCB_ORGANICS, 0, kSoldierId, 7 << 16, 8 << 16, 0);
  server_Slot(1)->inUse = 1;
  server_Slot(1)->team = 3;
  server_ChooseSpawnPoint(d, 1);
  EXPECT_EQ(7 << 16, d->x);
  EXPECT_EQ(8 << 16, d->y);
}

TEST_F(ServicesTest, DamageInABoxSparesOrganicsOutsideItOrUnderPickupDelay) {
  g_session.gameType = 1;
  // The box spans 0 to 10 units in x and y and -1 to 1 in z. The second soldier stands exactly on
  // its border and is hit, the third is one unit past it, and the fourth is inside but protected
  // by its pickup delay.
  DCB* in = place(DCB_ORGANICS, 0, kSoldierId, 5 << 16, 5 << 16, 0);
  DCB* edge = place(DCB_ORGANICS, 1, kSoldierId, 10 << 16, 5 << 16, 0);
  DCB* out = place(DCB_ORGANICS, 2, kSoldierId, 11 << 16, 5 << 16, 0);
  DCB* spared = place(DCB_ORGANICS, 3, kSoldierId, 6 << 16, 5 << 16, 0);
  // With 150 points a hit of 100 leaves 50, so the amount can be read off. A smaller start value
  // could hide it behind a floor at zero.
  for (DCB* d : {in, edge, out, spared}) d->health = 150;
  spared->pickupDelay = 640;
  server_DamageInBox(0, 0, -(1 << 16), 10 << 16, 10 << 16, 1 << 16);
  EXPECT_EQ(50, in->health);
  EXPECT_EQ(50, edge->health);
  EXPECT_EQ(150, out->health);
  EXPECT_EQ(150, spared->health);
}

TEST_F(ServicesTest, KillEventsDrawInOrderAndRefusedKillsDrawNothing) {
  start(1, 2);
  // The random state is part of what must stay equal between runs. An accepted kill moves it on
  // from this known seed, while a call without a victim must leave it alone, or later draws would
  // shift.
  math_SetSeed(MATH_RAND_SEED);
  server_ObjectKilled(server_Slot(2)->soldier, server_Slot(1)->soldier);
  uint32_t after = math_GetSeed();
  EXPECT_NE(MATH_RAND_SEED, after);
  server_ObjectKilled(nullptr, server_Slot(1)->soldier);
  EXPECT_EQ(after, math_GetSeed());
  EXPECT_EQ(1, server_Slot(1)->points);
  EXPECT_EQ(1, server_Slot(2)->deaths);
}

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

class SampleArena : public SessionTest, public ::testing::WithParamInterface<int> {};

// The multiplayer sample mission, loaded in each type, has what each type's
// rules count.
TEST_P(SampleArena, HasSpawnsFlagsFireMissionsAndTargets) {
  std::string error;
  ASSERT_TRUE(kit_ItemsWrite("items.def", kit_SampleItems(), false, 0, &error)) << error;
  ASSERT_EQ(1, item_LoadDefs("items.def", 0));
  std::vector<uint8_t> image;
  ASSERT_TRUE(kit_BmsBuild(kit_RulesMission(), &image, &error)) << error;
  // The type is set before loading and counting because the number of targets depends on it, as
  // the expectations on the two teams show.
  g_session.gameType = GetParam();
  dcb_ResetWorld();
  ASSERT_EQ(1, mission_LoadWorldMemory(image.data(), image.size(), nullptr));
  server_CountSpawnPoints();
  for (int32_t kind : {6094, 6095, 6096, 6097, 6098, 6099}) EXPECT_EQ(2, server_SpawnKindCount(kind));
  for (int32_t kind : {6001, 6002, 6003, 6004, 6090, 6091}) EXPECT_EQ(1, server_SpawnKindCount(kind));
  EXPECT_EQ(1, server_FlagCount(4035));
  EXPECT_EQ(1, server_FlagCount(4036));
  EXPECT_EQ(2, server_FireMissionsLeft());
  int type = GetParam();
  // In type 6 each team has two targets to destroy. In type 7 team 1 is the attacker, so it has
  // two and the defending team 2 has none. In all other types the same objects count as nothing.
  EXPECT_EQ(type == 6 ? 2 : type == 7 ? 2 : 0, server_Team(1)->targetCount);
  EXPECT_EQ(type == 6 ? 2 : 0, server_Team(2)->targetCount);
  const MissionHeader* h = mission_Header();
  ASSERT_NE(nullptr, h);
  // Nine low bits stand for types 0 to 8, the same nine values the test is run with, since the end
  // of the range below is excluded.
  EXPECT_EQ(0x1FFu, h->gameTypeMask & 0x1FF);
}

INSTANTIATE_TEST_SUITE_P(Types, SampleArena, ::testing::Range(0, 9));

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

class SinglePlayer : public RulesTest {};

// The operative's soldier dies: the scoreboard names team 2; a respawn
// request restarts the mission in place (next game state 4). Two runs give
// equal digests tick by tick.
TEST_F(SinglePlayer, DeathEndsWithTeamTwoAndARestartReplaysEqually) {
  // The second run starts from whatever the first one left behind. Equal digests therefore show
  // both that the game is deterministic and that the calls at the top really set everything back.
  auto run = [this](std::vector<uint64_t>* digests) {
    dcb_ResetWorld();
    g_session.multiplayer = 0;
    g_session.localPlayer = 1;
    g_session.gameType = 0;
    // The seed is set before the server starts up and before soldiers are created, so that draws
    // made during set-up repeat as well.
    math_SetSeed(MATH_RAND_SEED);
    server_Init();
    buildGame();
    const uint8_t gear[5] = {5, 7, 0, 0, 26};
    server_SetHostInfo("Operative", 0, 0, gear);
    server_CreatePlayerSoldiers();
    server_CountSpawnPoints();
    DCB* d = server_Slot(0)->soldier;
    EXPECT_NE(nullptr, d);
    if (!d) return;
    for (int t = 0; t < 200; ++t) {
      // The death is applied before the frame of tick 70, so that tick's digest already contains
      // it. The 130 ticks left give the periodic check time to end the round.
      if (t == 70) {
        d->health = 0;
        d->flags |= DCB_F_DESTROYED;
        server_ObjectKilled(d, nullptr);
      }
      server_Frame();
      digests->push_back(server_SessionDigest());
    }
    EXPECT_TRUE(server_RoundOver());
    EXPECT_EQ(1, server_Slot(0)->deaths);
    MsgScoreboard b;
    server_BuildScoreboard(2, &b);
    EXPECT_EQ(1, b.count);
    server_Respawn(0);
    EXPECT_EQ(4, server_NextGameState());
  };
  std::vector<uint64_t> a, b;
  run(&a);
  run(&b);
  EXPECT_EQ(a, b);
  // The scoreboard the loop-back carries to our own client names team 2.
  const PlayerSlot* s0 = server_Slot(0);
  // The message can still be found in the slot because no client runs in this test and so nothing
  // acknowledges it. Its first payload byte is the winner.
  bool found = false;
  for (const ReliableSlot& r : s0->rel.slots)
    if (r.inUse && r.id == 30 && r.length >= 1 && r.payload[0] == 2) found = true;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

class Breath : public ServicesTest {
 protected:
  int32_t level = 0;
  DCB* d = nullptr;
  void wet() {
    start(1, 1);
    // Only the water level matters here: a loaded terrain with water at 12 units.
    TerrainState* t = const_cast<TerrainState*>(terr_State());
    t->loaded = 1;
    t->def.water_height = level = 12 << 16;
    d = server_Slot(1)->soldier;
    d->health = 100;
  }
  void TearDown() override {
    TerrainState* t = const_cast<TerrainState*>(terr_State());
    t->loaded = 0;
    t->def.water_height = 0;
    ServicesTest::TearDown();
  }
  void under(int ticks) {
    // Half a unit below the surface. The update is called directly, without hub steps, so ticks is
    // the exact number of updates made under water.
    d->z = level - 0x8000;
    for (int i = 0; i < ticks; ++i) server_UpdateUnderwater();
  }
  void surface() {
    d->z = level + 0x10000;
    server_UpdateUnderwater();
  }
};

TEST_F(Breath, ASoldierUnderWaterFor2881TicksDrowns) {
  wet();
  // The last tick that is survived and the first deadly one are tested separately, so moving the
  // limit by one in either direction is noticed.
  under(2880);
  EXPECT_EQ(100, d->health);
  under(1);
  EXPECT_EQ(0, d->health);
}

TEST_F(Breath, SurfacingAfterSixtyTicksKeepsTheCountAndLaterResetsIt) {
  wet();
  // The limit lies between 60 and 61. Surfacing at 60 leaves the count standing, one more tick
  // under water makes it 61, and the next surfacing clears it.
  under(60);
  surface();
  EXPECT_EQ(60, server_Slot(1)->breathTicks);
  under(1);
  surface();
  EXPECT_EQ(0, server_Slot(1)->breathTicks);
  // A rebreather in the fourth loadout position counts nothing.
  server_Slot(1)->loadout[3] = 33;
  under(100);
  EXPECT_EQ(0, server_Slot(1)->breathTicks);
}

}  // namespace
}  // namespace sesstest

namespace sesstest {
namespace {

TEST_F(ServicesTest, AFlagCarriedForSixHundredChecksIsDroppedAndItsCarrierDies) {
  start(5, 2);
  DCB* d = server_Slot(1)->soldier;
  d->health = 100;
  d->carried = dcb_Ref(item(2));
  // The check is called directly, so the count is exact: after 599 calls nothing has happened, and
  // the 600th takes both the flag and the carrier's life.
  for (int i = 0; i < 599; ++i) server_CheckFlagsAndScores();
  EXPECT_EQ(100, d->health);
  EXPECT_NE(nullptr, dcb_Deref(d->carried));
  server_CheckFlagsAndScores();
  EXPECT_EQ(0, d->health);
  EXPECT_EQ(nullptr, dcb_Deref(d->carried));
}

// A soldier touching its own team's flag away from its start sends it back:
// the return counts for the returner's slot and every player hears of it
// with the returner named; the same flag at its start is no return.
TEST_F(ServicesTest, ReturningTheOwnFlagCountsForTheReturner) {
  start(5, 2);  // slot 1 plays for team 1, whose flag is the blue one
  // The hooks are global. The destructor puts the saved ones back even when a failed assertion
  // leaves the test early, and it must be created before the hooks are changed.
  struct Restore {
    MoveHooks saved = move_Hooks();
    ~Restore() { move_SetHooks(&saved); }
  } restore;
  MoveHooks h = move_Hooks();
  h.returnToStart = group_ReturnToStartHook;
  h.flagReturned = server_AnnounceFlagReturned;
  move_SetHooks(&h);
  DCB* flag = item(2);
  // The start position lives in the brain, which a flag placed by hand lacks. It is filled with
  // the present position, so the first touch finds the flag at home.
  ai_AllocBrain(flag);
  flag->brain->start[0] = flag->x;
  flag->brain->start[1] = flag->y;
  flag->brain->start[2] = flag->z;
  flag->brain->startHeading = flag->heading;
  DCB* d = server_Slot(1)->soldier;
  ASSERT_EQ(1, server_Slot(1)->team);
  d->health = 100;
  move_Touch(d, flag);  // at its start
  EXPECT_EQ(0, server_Slot(1)->returns);
  const int32_t home = flag->x;
  // Thirty units away from its start the same touch is a return, and the flag has to land exactly
  // on the remembered x again.
  flag->x += 30 << 16;
  move_Touch(d, flag);
  EXPECT_EQ(home, flag->x);
  EXPECT_EQ(1, server_Slot(1)->returns);
  EXPECT_EQ(0, server_Slot(2)->returns);
  hub->run(3);
  // The event carries its kind and the object index of the returner, not the slot number. Each
  // listener must have it once.
  const std::pair<int, int> returned{21, dcb_ObjectIndex(d)};
  for (auto* l : ls) EXPECT_EQ(1, std::count(l->events.begin(), l->events.end(), returned)) << l->netId();
}

// Search and destroy through the world tick: a blast queued by team 2's
// player destroys team 1's bunker (its only target), which counts for that
// player and ends the round with team 2 as winner. A second blast on the
// wreck counts nothing more; team 1's own blast and the destroy-buildings
// setting off leave the bunker standing.
TEST_F(ServicesTest, ABlastThatDestroysATargetCreditsTheOtherTeam) {
  start(6);
  struct Restore {
    MoveHooks saved = move_Hooks();
    CombatHooks combat = combat_Hooks();
    CombatGeometry geometry = combat_Geometry();
    const LosGeometry* faces = combat_Faces();
    ~Restore() {
      move_SetHooks(&saved);
      combat_SetHooks(&combat);
      combat_SetGeometry(&geometry, faces);
      announce_SetHooks(nullptr);
    }
  } restore;
  MoveHooks h = move_Hooks();
  h.blasts = round_BlastHook;
  move_SetHooks(&h);
  CombatHooks c{};
  c.destroyBuildings = server_DestroyBuildings;
  combat_SetHooks(&c);
  combat_SetGeometry(nullptr, nullptr);  // the bunker is a bare box: no parts to blow off
  AnnounceHooks a{};
  a.targetDestroyed = server_TargetDestroyed;
  announce_SetHooks(&a);
  // Static storage starts out zeroed and stays alive after the test body ends, so the bunker never
  // points at a model that is gone.
  static ModelEntry shape{};
  DCB* bunker = item(5);  // team 1's, 200 hit points
  bunker->model = &shape;
  bunker->health = 200;
  server_CountSpawnPoints();
  server_SetCountdown(0);
  ASSERT_EQ(1, server_Team(2)->targetCount);
  DCB* own = server_Slot(1)->soldier;
  DCB* enemy = server_Slot(2)->soldier;
  g_session.destroyBuildings = 0;  // the host's setting spares buildings
  // Four blasts at the same spot follow, each with a world tick to set it off. The first two must
  // take no health at all, the third destroys, and the fourth must not raise the tally of 1 again.
  round_QueueBlast(BLAST_BIG, bunker->x, bunker->y, bunker->z, enemy);
  move_WorldTick(1);
  EXPECT_EQ(200, bunker->health);
  g_session.destroyBuildings = 1;
  round_QueueBlast(BLAST_BIG, bunker->x, bunker->y, bunker->z, own);
  move_WorldTick(2);
  EXPECT_EQ(200, bunker->health);
  round_QueueBlast(BLAST_BIG, bunker->x, bunker->y, bunker->z, enemy);
  move_WorldTick(3);
  EXPECT_LE(bunker->health, 0);
  round_QueueBlast(BLAST_BIG, bunker->x, bunker->y, bunker->z, enemy);
  move_WorldTick(4);
  EXPECT_EQ(1, server_Slot(2)->targets);
  EXPECT_EQ(1, server_Team(2)->tally);
  EXPECT_EQ(0, server_Team(1)->tally);
  hub->run(130);
  ASSERT_TRUE(server_RoundOver());
  for (auto* l : ls) {
    std::vector<std::string> got = boards(*l);
    ASSERT_EQ(1u, got.size()) << l->netId();
    // rfind with position 0 asks whether the line starts with this text. It names winner 2, four
    // rows and slot 2 on top with one point, and the closing space keeps a longer number from
    // matching.
    EXPECT_EQ(0, got[0].rfind("S 2 4 0 2 " + row(2, 1) + " ", 0)) << got[0];
  }
}

// The world's explosions and attached effects, through the combat hooks the
// program installs: the recipe runs on the server's machine and every player
// gets the message to run it too.
TEST_F(ServicesTest, ExplosionsAndAttachedEffectsReachEveryPlayer) {
  start(1, 2);
  struct Restore {
    CombatHooks saved = combat_Hooks();
    ~Restore() { combat_SetHooks(&saved); }
  } restore;
  CombatHooks c = combat_Hooks();
  c.broadcastExplosion = server_BroadcastExplosion;
  c.broadcastObjectSpawn = server_BroadcastObjectSpawn;
  combat_SetHooks(&c);
  DCB* a = server_Slot(1)->soldier;
  DCB* b = server_Slot(2)->soldier;
  // The heading has 32 bits here and 16 in the message, so the upper half 0x1234 is what must
  // arrive.
  const CombatShot at{a->x, a->y, a->z + (1 << 16), 0x12345678u, 0};
  const CombatShot far{b->x + (9 << 16), b->y, b->z, 0, 0};
  const int32_t ring = round_RingIndex();
  fx_Explosion(0, a, &at, 300);  // more shrapnel than the wire carries
  fx_Explosion(1, nullptr, &far, 0);
  fx_Explosion(2, b, &far, 0);
  fx_AttachedEffectHook(b, 0);
  // The attached effect is not an explosion, so four calls give three blasts.
  EXPECT_EQ(3, round_BlastCount());        // every recipe ran here
  EXPECT_NE(ring, round_RingIndex());      // and fired its shrapnel
  const int32_t items = dcb_Count(DCB_ITEMS);
  const DCB* effect = dcb_At(DCB_ITEMS, items - 1);
  ASSERT_EQ(kAttachedEffect, effect->def->id);
  EXPECT_TRUE(dcb_RefersTo(effect->owner, b));
  hub->run(3);
  struct Want {
    int object, kind, strength;
    int32_t x, heading16;
  };
  // The strength asked for is not always what is sent: 300 is held at 255, the most one byte can
  // carry, and kind 2 is sent with 200 although 0 was passed. A missing object travels as -1.
  const Want want[] = {{dcb_ObjectIndex(a), 0, 255, a->x, 0x1234},
                       {-1, 1, 0, far.x, 0},
                       {dcb_ObjectIndex(b), 2, 200, far.x, 0}};
  for (auto* l : ls) {
    ASSERT_EQ(3u, l->explosions.size()) << l->netId();
    for (size_t i = 0; i < 3; ++i) {
      const MsgExplosion& x = l->explosions[i];
      EXPECT_EQ(want[i].object, x.object) << i;
      EXPECT_EQ(want[i].kind, x.kind) << i;
      EXPECT_EQ(want[i].strength, x.strength) << i;
      EXPECT_EQ(want[i].x, x.x) << i;
      EXPECT_EQ(want[i].heading16, (uint16_t)x.heading16) << i;
    }
    ASSERT_EQ(1u, l->spawns.size());
    const MsgObjectSpawned& o = l->spawns[0];
    EXPECT_EQ(kAttachedEffect, o.itemId);
    EXPECT_EQ(items - 1, o.item);
    EXPECT_EQ(dcb_ObjectIndex(b), o.owner);
    EXPECT_EQ(b->x, o.x);
  }
}

// Team 1's start position lists the insertion markers of the first one's
// group, by marker slot, each named by its insertion number; a player of
// another team gets none.
class InsertionPoints : public ServicesTest, public ::testing::WithParamInterface<int> {};

TEST_P(InsertionPoints, GoToTeamOneFromTheFirstInsertionGroup) {
  const int type = GetParam();
  // start() is not used here because it would log the player in at once. The markers have to exist
  // before the login, as the start position with its list is sent during it.
  g_session.gameType = type;
  buildGame();
  const int32_t first = dcb_Count(DCB_MARKERS);
  // The first marker decides the group, which is 3, so the second one with group 4 is left out and
  // the list names the first, third and fourth. The number 40000 does not fit into 16 signed bits
  // and arrives as 32767.
  struct M {
    int32_t group, number;
  } const markers[] = {{3, 2}, {4, 1}, {3, 5}, {3, 40000}};
  for (int k = 0; k < 4; ++k) {
    DCB* m = place(DCB_MARKERS, first + k, 6088, (60 + k) << 16, 60 << 16, 0);
    m->group = markers[k].group;
    m->speed = markers[k].number;
  }
  hub = new Hub;
  hub->install();
  ls.push_back(hub->connect<Listener>(300, 40));
  hub->run(100);
  ASSERT_TRUE(ls[0]->inGame);
  ASSERT_EQ(1u, ls[0]->starts.size());
  const MsgStartPosition& p = ls[0]->starts[0];
  const DCB* d = server_Slot(1)->soldier;
  // The message counts in half units: a soldier at x 40 is sent as 80.
  EXPECT_EQ(d->x >> 15, p.x);
  if (server_Slot(1)->team != 1) {
    EXPECT_EQ(0, p.count);
    return;
  }
  ASSERT_EQ(3, p.count);
  const int16_t slots[] = {(int16_t)first, (int16_t)(first + 2), (int16_t)(first + 3)};
  const int16_t names[] = {2, 5, 32767};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(slots[k], p.points[k]) << k;
    EXPECT_EQ(names[k], p.names[k]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, InsertionPoints, ::testing::Values(0, 1));

// Stepping on a mine: the explosion is credited to the soldier who touched
// it, its attached effect rises half a unit above it, and every player gets
// both; a spent mine does nothing more.
TEST_F(ServicesTest, ATouchedMineExplodesCreditedToItsToucher) {
  start(1, 1);
  struct Restore {
    MoveHooks saved = move_Hooks();
    ~Restore() { move_SetHooks(&saved); }
  } restore;
  MoveHooks h = move_Hooks();
  h.mineExplosion = server_MineExplosion;
  move_SetHooks(&h);
  // Slot 7 is the first one after the items of buildGame. The mine lies one unit high, so the
  // effect half a unit above it is expected at 1.5 units.
  DCB* mine = place(DCB_ITEMS, 7, kMine, 80 << 16, 20 << 16, 1 << 16);
  mine->health = 1;
  DCB* d = server_Slot(1)->soldier;
  // The second touch meets a mine that is already destroyed. The single blast and the single
  // messages below show that it had no effect.
  move_Touch(d, mine);
  move_Touch(d, mine);
  EXPECT_TRUE(mine->flags & DCB_F_DESTROYED);
  EXPECT_EQ(1, round_BlastCount());
  EXPECT_EQ(d, dcb_Deref(round_Blast(0)->owner));
  hub->run(3);
  ASSERT_EQ(1u, ls[0]->explosions.size());
  EXPECT_EQ(dcb_ObjectIndex(d), ls[0]->explosions[0].object);
  EXPECT_EQ(40, ls[0]->explosions[0].strength);
  ASSERT_EQ(1u, ls[0]->spawns.size());
  EXPECT_EQ(kAttachedEffect, ls[0]->spawns[0].itemId);
  EXPECT_EQ((1 << 16) + 0x8000, ls[0]->spawns[0].z);
}

TEST_F(ServicesTest, AnObjectIsAnnouncedActivatedOnce) {
  start(1, 1);
  server_BroadcastActivated(item(3));
  server_BroadcastActivated(item(3));
  int seen = 0;
  hub->run(3);
  int32_t pos = 0;
  ComMessage m;
  for (const auto& b : ls[0]->received) {
    // The read position belongs to one block and starts again at 0 for the next, while seen adds
    // up over everything the player received.
    pos = 0;
    while (com_NextMessage(b.data(), (int32_t)b.size(), &pos, &m))
      if (m.id == 80) ++seen;
  }
  EXPECT_EQ(1, seen);
}

}  // namespace
}  // namespace sesstest
