// A fight in the real program, headless, on the kit's sample mission: input
// scripts beside the test walk the player where the guards see him and shoot
// at the supply crate. The program runs in this process so that a watcher on
// the world tick can see the rounds, tracers, effects and soldiers; the
// captured frames show the tracers, and the same script run as a separate
// program gives the same hash log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/inprocess_play.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/round.h"

namespace fs = std::filesystem;
namespace km = kit_mission;

namespace {

constexpr int32_t kOne = 0x10000;
constexpr uint32_t kEnemyTracer = 0xb9ffa0a0u;  // team 2's tracer colour

// A round seen leaving: when, by whom, of which kind, and at whom its
// shooter aimed.
struct Shot {
  int32_t tick;
  int32_t shooterSlot;
  int16_t group;
  int32_t kind;
  bool atPlayer;  // the shooter's target was the player
  bool byPlayer;
};

// What the watcher saw over the whole run.
struct FightLog {
  std::vector<Shot> shots;
  int32_t enemyTracersMost = 0;   // live tracers of team 2's colour at once
  int32_t impacts = 0;            // hit effects raised (puffs, dust, blood)
  int32_t impactsAtCrate = 0;     // hit effects raised within 2 of the first crate
  int32_t firstPatrolAlarm = -1;  // the first tick a looping patrol soldier is alarmed
  int32_t reserveSent = -1;       // the first tick a reserve soldier is on its path
  int64_t reserveNearestStart = -1, reserveNearestEnd = -1;  // to the depot, 16.16
  std::vector<int16_t> crateHealth;  // the first crate's health, each change once
  bool crateDestroyed = false;
  int32_t firstPlayerShot = -1;
};

FightLog g_log;
uint32_t g_roundSerial[ROUND_RING];
std::map<int32_t, uint32_t> g_effectSerial;

int32_t idOf(const DCB* d) { return d && d->itemIndex > 0 && d->def ? d->def->id : -1; }

int64_t distance(int64_t dx, int64_t dy) { return int64_t(std::hypot(double(dx), double(dy))); }

int64_t toDepot(const DCB* d) {
  const int64_t cx = int64_t(km::DEPOT_X0 + km::DEPOT_X1) * kOne / 2, cy = int64_t(km::DEPOT_Y0 + km::DEPOT_Y1) * kOne / 2;
  return distance(d->x - cx, d->y - cy);
}

DCB* firstCrate() {
  for (int32_t i = 0; i < dcb_Count(DCB_ITEMS); i++)
    if (idOf(dcb_At(DCB_ITEMS, i)) == km::CRATE) return dcb_At(DCB_ITEMS, i);
  return nullptr;
}

// Runs after the world's rounds each tick (the movement hook it wraps).
void watch(int32_t tick) {
  FightLog& L = g_log;
  const DCB* me = obj_LocalSoldier();
  for (int32_t i = 0; i < ROUND_RING; i++) {
    const DCB* r = round_At(i);
    if (!r || r->life <= 0 || r->serial == g_roundSerial[i]) continue;
    g_roundSerial[i] = r->serial;
    const DCB* o = dcb_Deref(r->owner);
    if (!o) continue;
    const DCB* target = o->brain ? dcb_Deref(o->brain->target) : nullptr;
    L.shots.push_back({tick, dcb_WorldSlot(o), o->group, r->k[ROUND_K_KIND], me && target == me, o == me});
    if (o == me && L.firstPlayerShot < 0) L.firstPlayerShot = tick;
  }
  int32_t tracers = 0;
  for (int32_t i = 0; i < ROUND_TRACERS; i++)
    if (round_Tracer(i)->age > 0 && uint32_t(round_Tracer(i)->colour) == kEnemyTracer) tracers++;
  L.enemyTracersMost = std::max(L.enemyTracersMost, tracers);
  const DCB* crate = firstCrate();
  for (int32_t i = 0; i < dcb_Count(DCB_EFFECTS); i++) {
    const DCB* e = dcb_At(DCB_EFFECTS, i);
    const int32_t id = idOf(e);
    if (id < 7001 || id > 7012) continue;  // the hit effects; not rain or smoke
    auto seen = g_effectSerial.find(i);
    if (seen != g_effectSerial.end() && seen->second == e->serial) continue;
    g_effectSerial[i] = e->serial;
    L.impacts++;
    if (crate && distance(e->x - crate->x, e->y - crate->y) < 2 * kOne) L.impactsAtCrate++;
  }
  if (crate) {
    if (L.crateHealth.empty() || L.crateHealth.back() != crate->health) L.crateHealth.push_back(crate->health);
    L.crateDestroyed = L.crateDestroyed || (crate->flags & DCB_F_DESTROYED) || crate->health <= 0;
  }
  int64_t nearest = -1;
  for (int32_t i = 0; i < dcb_Count(DCB_ORGANICS); i++) {
    const DCB* d = dcb_At(DCB_ORGANICS, i);
    if (!d->itemIndex || !d->brain) continue;
    if (d->group == km::LOOP_PATROL_GROUP && d->brain->alertState == 2 && L.firstPatrolAlarm < 0)
      L.firstPatrolAlarm = tick;
    if (d->group != km::RESERVE_GROUP) continue;
    if (d->brain->path == km::RESERVE_PATH && L.reserveSent < 0) L.reserveSent = tick;
    const int64_t n = toDepot(d);
    if (nearest < 0 || n < nearest) nearest = n;
  }
  if (L.reserveNearestStart < 0) L.reserveNearestStart = nearest;
  L.reserveNearestEnd = nearest;
}

using progrun::Frame;

// Pixels of the view near its centre in the player's tracer colour (a pale
// blue, 0xa0a0ff blended over the scene: red and green alike, blue well
// above both).
int tracerPixels(const Frame& f) {
  if (f.w != 640 || f.h != 480) return 0;
  int n = 0;
  for (int y = 212 - 40; y < 212 + 40; y++)
    for (int x = 320 - 60; x < 320 + 60; x++) {
      const uint8_t* p = &f.rgb[(size_t(y) * 640 + size_t(x)) * 3];
      if (std::abs(int(p[0]) - int(p[1])) <= 8 && p[2] > p[0] + 25) n++;
    }
  return n;
}

class FightPath : public progrun::InProcessPlay {
 protected:
  FightPath() : InProcessPlay("br2_fight_") {}
  // The sample mission with a script in this process, the watcher on the
  // world tick; frames every `every` presents.
  void play(const char* script, int every) {
    g_log = FightLog{};
    std::memset(g_roundSerial, 0, sizeof g_roundSerial);
    g_effectSerial.clear();
    playWatchingTicks(script, every, watch);
  }
};

// The player runs up to the depot and across the guards' view: the guards
// fire three-round bursts at him, their tracers fly and their rounds raise
// hit effects where they come down (the player never fires here); the
// looping patrol's alarm sends the reserve along its path toward the depot.
TEST_F(FightPath, TheGuardsFireBurstsAndTheAlarmSendsTheReserve) {
  ASSERT_NO_FATAL_FAILURE(play("fight_guards.txt", 64));
  const FightLog L = g_log;

  // Bursts: each guard's rounds come in kinds 8, 9, 9 (the weapon's burst).
  std::map<int32_t, std::vector<int32_t>> byGuard;
  bool guardAtPlayer = false;
  for (const Shot& s : L.shots)
    if (s.group == km::GUARD_GROUP) {
      byGuard[s.shooterSlot].push_back(s.kind);
      guardAtPlayer = guardAtPlayer || s.atPlayer;
    }
  ASSERT_FALSE(byGuard.empty()) << "the guards never fired";
  for (const auto& [slot, kinds] : byGuard) {
    SCOPED_TRACE(slot);
    ASSERT_GE(kinds.size(), 3u);
    for (size_t i = 0; i + 2 < kinds.size(); i += 3)
      EXPECT_EQ((std::vector<int32_t>{kinds[i], kinds[i + 1], kinds[i + 2]}), (std::vector<int32_t>{8, 9, 9})) << i;
  }
  EXPECT_TRUE(guardAtPlayer);
  EXPECT_GT(L.enemyTracersMost, 0);
  EXPECT_GT(L.impacts, 0);  // where the rounds came down

  // The reserve waits at its start until the patrol's alarm, then moves up.
  ASSERT_GE(L.firstPatrolAlarm, 0);
  ASSERT_GE(L.reserveSent, 0);
  EXPECT_GE(L.reserveSent, L.firstPatrolAlarm);
  EXPECT_LT(L.reserveNearestEnd, L.reserveNearestStart - 20 * kOne);

  // The same script as a program of its own plays the same world.
  const std::vector<std::string> here = hashLog();
  ASSERT_GT(here.size(), 1000u);
  EXPECT_EQ(here, replayOutside("fight_guards.txt"));
}

// The player turns to the supply crate and fires seven single shots: his
// tracers show in the frames, every round strikes the crate with a hit
// effect at it, its health falls round by round and it breaks.
TEST_F(FightPath, ThePlayersRoundsStrikeTheCrateUntilItBreaks) {
  ASSERT_NO_FATAL_FAILURE(play("fight_crate.txt", 4));
  const FightLog L = g_log;
  int playerShots = 0;
  for (const Shot& s : L.shots) playerShots += s.byPlayer ? 1 : 0;
  EXPECT_EQ(playerShots, 7);
  ASSERT_GE(L.firstPlayerShot, 0);

  // 50 hit points, 9 a round: down in steps to below zero.
  ASSERT_GE(L.crateHealth.size(), 7u);
  EXPECT_EQ(L.crateHealth.front(), 50);
  for (size_t i = 1; i < L.crateHealth.size(); i++) EXPECT_LT(L.crateHealth[i], L.crateHealth[i - 1]) << i;
  EXPECT_TRUE(L.crateDestroyed);
  EXPECT_GE(L.impactsAtCrate, 6);

  // Frames: no tracer before the first shot, a tracer soon after it. The
  // hash log has one line a tick from tick 1, frames about one a tick.
  const std::vector<std::string> here = hashLog();
  ASSERT_GT(here.size(), size_t(L.firstPlayerShot));
  int before = 0, after = 0;
  for (const auto& [number, f] : frames()) {
    const int n = tracerPixels(f);
    if (number < L.firstPlayerShot - 30) before += n;
    if (number > L.firstPlayerShot && number < L.firstPlayerShot + 60) after += n;
  }
  EXPECT_EQ(before, 0);
  EXPECT_GT(after, 0);
  EXPECT_EQ(here, replayOutside("fight_crate.txt"));
}

}  // namespace
