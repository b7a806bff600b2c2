// The server frame of a busy dedicated server on a kit-built ramp terrain:
// 16 players in game, 200 soldiers moving (16 players and 184 computer
// soldiers whose changes replicate), 100 changed items a tick and 100 rounds
// an interval, send interval 1. Every frame is timed on its own: the
// counters give the median and the 99th percentile in microseconds against
// the 16 ms tick (the goal is a p99 under 2 ms). Baseline: the world tick of
// the same world in the same run, so the ratio shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/bench_world.h"
#include "core/math.h"
#include "core/session.h"
#include "session/com.h"
#include "session/rules.h"
#include "session/server.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/terrain.h"

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int kPlayers = 16;
constexpr int kSoldiers = 200;
constexpr int kItems = 100;
constexpr int kRounds = 100;

int64_t g_bytes = 0;
int sendTo(int32_t, const uint8_t*, int32_t n) {
  g_bytes += n;
  return 0;
}
bool receiveNone(int32_t*, const uint8_t**, int32_t*) { return false; }
const ComTransport kOps = {sendTo, nullptr, receiveNone, [] { return (int32_t)1; },
                           [] { return (int32_t)1; }, nullptr, nullptr};

struct World {
  ItemDef person{}, thing{}, flag{}, hill{};
  int32_t tick = 1;

  World() {
    benchworld::Start("br2_bench_server", KitTerrainShape::Ramp, true);
    person.type = ITEM_TYPE_PERSON;
    person.id = 5300;
    thing.type = ITEM_TYPE_OBJECT;
    thing.id = 2000;
    flag.type = ITEM_TYPE_OBJECT;
    flag.id = 4035;
    hill.type = ITEM_TYPE_MARKER;
    hill.id = 6006;
    reset();
  }

  void place(DCB* d, ItemDef* def, int32_t x, int32_t y, uint32_t serial) {
    benchworld::Place(d, def, x, y, terr_GroundHeight(x, y), serial);
    d->health = 100;
    d->heldItem = -1;
    d->countdown = OBJ_COUNTDOWN_NEVER;
  }

  void reset() {
    dcb_ResetWorld();
    ai_ResetPool();
    move_Reset();
    math_SetSeed(MATH_RAND_SEED);
    MoveHooks hooks{};
    move_SetHooks(&hooks);
    com_ResetQueues();
    com_InitMessageTable();
    com_SetTransport(&kOps);
    g_session.multiplayer = 1;
    g_session.serverHere = 1;
    g_session.localPlayer = 0;
    g_session.maxPlayers = kPlayers;
    g_session.sendInterval = 1;
    g_session.gameType = 1;
    const int32_t x0 = 100 * kOne, y0 = 300 * kOne;
    for (int32_t i = 0; i < kSoldiers; ++i) {
      DCB* d = dcb_At(DCB_ORGANICS, i);
      place(d, &person, x0 + (i % 16) * 6 * kOne, y0 + (i / 16) * 6 * kOne, 1 + (uint32_t)i);
      d->heading = (uint32_t)i * 0x9E3779B9u;
      d->team = (int16_t)(1 + (i & 1));
      d->flags = i < kPlayers ? (uint32_t)DCB_F_PLAYER_SOLDIER : 0u;
      d->control = (uint32_t)(i & 7) | (1u << DCB_C_GAIT_SHIFT);
    }
    for (int32_t i = 0; i < kItems; ++i)
      place(dcb_At(DCB_ITEMS, i), &thing, x0 + (i % 20) * 3 * kOne, y0 + (i / 20) * 3 * kOne,
            1000 + (uint32_t)i);
    dcb_RaiseCount(DCB_ORGANICS, kSoldiers);
    dcb_RaiseCount(DCB_ITEMS, kItems);
    move_InitNearLists();
    server_Init();
    server_SetInMission(1);
    uint8_t join[32] = {};
    for (int i = 0; i < kPlayers; ++i) {
      server_PlayerAdded(100 + i, "Player", join, sizeof join);
      PlayerSlot* s = server_Slot(server_FindSlotByNetId(100 + i));
      s->state = SLOT_IN_GAME;
      s->soldier = dcb_At(DCB_ORGANICS, i);
      s->team = s->soldier->team;
    }
    tick = 1;
  }

  // Capture the flag with four carried flags, a hill and sixteen armed fire
  // missions, so the rules' per-tick and periodic work all runs.
  void rulesActive() {
    g_session.gameType = 5;
    for (int i = 0; i < 4; ++i) {
      DCB* f = dcb_At(DCB_ITEMS, kItems + i);
      place(f, &flag, dcb_At(DCB_ORGANICS, i)->x, dcb_At(DCB_ORGANICS, i)->y, 5000 + (uint32_t)i);
      dcb_At(DCB_ORGANICS, i)->carried = dcb_Ref(f);
    }
    dcb_RaiseCount(DCB_ITEMS, kItems + 4);
    DCB* h = dcb_At(DCB_MARKERS, 0);
    place(h, &hill, 120 * kOne, 320 * kOne, 6000);
    h->speed = 8 * kOne;
    dcb_RaiseCount(DCB_MARKERS, 1);
    server_CountSpawnPoints();
    server_SetCountdown(0);
    server_SetFireMissions(1000);
  }

  // Keeps every fire mission armed.
  void arm() {
    for (int i = 1; i <= kPlayers && i < kServerSlots; ++i) server_Service(i, 44, nullptr, 0);
  }

  // What the world does to the server's tables in a tick; the players
  // acknowledge everything they were sent.
  void change() {
    for (int i = 0; i < kServerSlots; ++i) {
      PlayerSlot* s = server_Slot(i);
      for (const ReliableSlot& r : s->rel.slots)
        if (r.inUse) rel_Acknowledge(&s->rel, (uint16_t)r.seq);
    }
    for (int32_t i = 0; i < kSoldiers; ++i) {
      DCB* d = dcb_At(DCB_ORGANICS, i);
      d->x = math_WrapAdd(d->x, (tick & 1) ? 2048 : -2048);
      d->heading += 0x01000000u;
      if (i >= kPlayers) d->flags |= DCB_F_CHANGED;
    }
    for (int32_t i = 0; i < kItems; ++i) {
      DCB* d = dcb_At(DCB_ITEMS, i);
      d->y = math_WrapAdd(d->y, (tick & 1) ? 1024 : -1024);
      d->flags |= DCB_F_CHANGED;
    }
    for (int r = 0; r < kRounds; ++r) {
      DCB* shooter = dcb_At(DCB_ORGANICS, r % kSoldiers);
      server_AddRound(shooter, shooter->x, shooter->y, shooter->z + kOne, shooter->heading, 0, 1);
    }
    ++tick;
  }
};

World& world() {
  static World w;
  return w;
}

template <typename Fn>
void timed(benchmark::State& state, Fn fn) {
  World& w = world();
  std::vector<double> us;
  us.reserve(1 << 14);
  benchtiming::Sample(state, us, [&w] { w.change(); }, fn);
  benchtiming::ReportBudget(state, us);
}

void BM_ServerFrame(benchmark::State& state) {
  World& w = world();
  w.reset();
  g_bytes = 0;
  timed(state, [] { server_Frame(); });
  state.counters["bytes_per_tick"] = (double)g_bytes / (double)state.iterations();
  int players = 0;
  for (int i = 1; i < kServerSlots; ++i) players += server_Slot(i)->inUse;
  state.counters["players_at_end"] = players;
}
BENCHMARK(BM_ServerFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The same with flags carried, a hill and fire missions active.
void BM_ServerFrameRulesActive(benchmark::State& state) {
  World& w = world();
  w.reset();
  w.rulesActive();
  g_bytes = 0;
  timed(state, [&w] {
    w.arm();
    server_Frame();
  });
  state.counters["bytes_per_tick"] = (double)g_bytes / (double)state.iterations();
  g_session.gameType = 1;
}
BENCHMARK(BM_ServerFrameRulesActive)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Baseline: the world tick of the same world.
void BM_WorldTickSameWorld(benchmark::State& state) {
  World& w = world();
  w.reset();
  timed(state, [&w] { move_WorldTick(w.tick); });
}
BENCHMARK(BM_WorldTickSameWorld)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
