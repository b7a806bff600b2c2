// A grenade thrown in the real program, headless, on the kit's sample
// mission: the input script beside the test runs the player toward the
// barrier, takes the grenade, looks up a little and throws. The program runs
// in this process so that a watcher on the world tick sees the grenade's
// flight, the blast, the explosion effect and the barrier's top coming off
// as flying pieces; the captured frames show the explosion's and the
// pieces' colours where it happened, and the same script run as a separate
// program gives the same hash log.
#include <gtest/gtest.h>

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
#include "shell/app.h"
#include "shell/sys.h"
#include "tests/common/test_dir.h"
#include "tests/shell/program_run.h"
#include "tests/shell/inprocess_play.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_combat.h"
#include "tools/kit/sample_mission.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/round.h"

namespace fs = std::filesystem;
namespace km = kit_mission;

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int32_t kBarrierX = 110 * kOne, kBarrierY = 165 * kOne;  // where the kit puts it
constexpr int32_t kExplosionItem = 7030;  // the effect an impact grenade raises where it strikes
constexpr int32_t kImpactGrenade = 12;    // the round kind of the sample loadout's grenade

struct Point {
  int32_t x, y, z;
};

// A blown-off piece: where it started, how far it got, when it was gone.
struct Piece {
  int32_t tick;
  Point start;
  int64_t farthest = 0;
  int32_t gone = -1;
};

// What the watcher saw over the whole run.
struct GrenadeLog {
  int32_t thrown = -1, ended = -1;  // ticks the grenade was first and last in flight
  int32_t serial = 0, slot = -1;
  bool byPlayer = false;
  Point start{}, last{};
  int32_t highest = INT32_MIN;
  std::vector<std::pair<int32_t, RoundBlast>> blasts;
  std::vector<std::pair<int32_t, Point>> explosions;  // explosion effects raised
  std::map<uint64_t, Piece> pieces;                   // by effect slot and serial
  uint32_t barrierBroken = 0;
  int32_t barrierBrokenAt = -1;
  int16_t playerHealthStart = 0, playerHealthEnd = 0;
};

GrenadeLog g_log;

int32_t idOf(const DCB* d) { return d && d->itemIndex > 0 && d->def ? d->def->id : -1; }
int64_t distance(int64_t dx, int64_t dy, int64_t dz = 0) {
  return int64_t(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy) + double(dz) * double(dz)));
}

// The sample's barrier: the decoration of its id standing where the kit put it.
const DCB* barrier() {
  for (int32_t i = 0; i < dcb_Count(DCB_DECORATIONS); i++) {
    const DCB* d = dcb_At(DCB_DECORATIONS, i);
    if (idOf(d) == KIT_SAMPLE_BARRIER_ID && distance(d->x - kBarrierX, d->y - kBarrierY) < kOne) return d;
  }
  return nullptr;
}

// Runs after the world's rounds each tick (the movement hook it wraps), so
// the blasts of this tick are still queued.
void watch(int32_t tick) {
  GrenadeLog& L = g_log;
  const DCB* me = obj_LocalSoldier();
  if (me) {
    if (L.playerHealthStart == 0) L.playerHealthStart = me->health;
    L.playerHealthEnd = me->health;
  }
  if (L.thrown < 0) {
    for (int32_t i = 0; i < ROUND_RING; i++) {
      const DCB* r = round_At(i);
      if (!r || r->life <= 0 || r->k[ROUND_K_KIND] != kImpactGrenade) continue;
      L.thrown = tick;
      L.slot = i;
      L.serial = int32_t(r->serial);
      L.byPlayer = me && dcb_Deref(r->owner) == me;
      L.start = {r->x, r->y, r->z};
      break;
    }
  }
  if (L.thrown >= 0 && L.slot >= 0) {
    const DCB* r = round_At(L.slot);
    if (r && r->life > 0 && int32_t(r->serial) == L.serial) {
      L.ended = tick;
      L.last = {r->x, r->y, r->z};
      if (r->z > L.highest) L.highest = r->z;
    }
  }
  for (int32_t i = 0; i < round_BlastCount(); i++) L.blasts.push_back({tick, *round_Blast(i)});
  for (int32_t i = 0; i < dcb_Count(DCB_EFFECTS); i++) {
    const DCB* e = dcb_At(DCB_EFFECTS, i);
    const int32_t id = idOf(e);
    const uint64_t key = uint64_t(i) << 32 | e->serial;
    if (id == kExplosionItem && e->life > 0) {
      bool seen = false;
      for (const auto& [t, p] : L.explosions) seen = seen || (p.x == e->x && p.y == e->y && p.z == e->z);
      if (!seen) L.explosions.push_back({tick, {e->x, e->y, e->z}});
    }
    if (id < 7047 || id > 7049 || e->life <= 0) continue;
    auto it = L.pieces.find(key);
    if (it == L.pieces.end()) it = L.pieces.emplace(key, Piece{tick, {e->x, e->y, e->z}}).first;
    Piece& p = it->second;
    const int64_t d = distance(int64_t(e->x) - p.start.x, int64_t(e->y) - p.start.y, int64_t(e->z) - p.start.z);
    if (d > p.farthest) p.farthest = d;
  }
  for (auto& [key, p] : L.pieces) {
    if (p.gone >= 0) continue;
    const DCB* e = dcb_At(DCB_EFFECTS, int32_t(key >> 32));
    if (!e || e->life <= 0 || e->serial != uint32_t(key) || idOf(e) < 7047 || idOf(e) > 7049) p.gone = tick;
  }
  if (const DCB* b = barrier()) {
    if (b->brokenParts != L.barrierBroken && L.barrierBrokenAt < 0) L.barrierBrokenAt = tick;
    L.barrierBroken = b->brokenParts;
  }
}

// Pixels of a frame's region in a model's colour as the view shades it:
// each channel the same fraction (a quarter up to all) of the colour, within
// a small rounding margin.
int shadedPixels(const progrun::Frame& f, int x0, int y0, int x1, int y1, int r, int g, int b) {
  int n = 0;
  for (int y = y0; y < y1 && y < f.h; y++)
    for (int x = x0; x < x1 && x < f.w; x++) {
      const uint32_t p = f.at(x, y);
      const int pr = int(p >> 16), pg = int(p >> 8 & 0xff), pb = int(p & 0xff);
      const double k = double(pr) / r;
      if (k < 0.25 || k > 1.05) continue;
      if (std::abs(pg - k * g) <= 9 && std::abs(pb - k * b) <= 9) n++;
    }
  return n;
}

class GrenadePath : public progrun::InProcessPlay {
 protected:
  GrenadePath() : InProcessPlay("br2_grenade_") {}
  // The sample mission with a script in this process, the watcher on the
  // world tick; frames every `every` presents.
  void play(const char* script, int every) {
    g_log = GrenadeLog{};
    playWatchingTicks(script, every, watch);
  }
};

// The player runs toward the barrier, takes the grenade (9), looks up three
// steps and throws: the grenade leaves his hand, climbs and comes down some
// fifteen metres on, short of the barrier, and explodes where it strikes
// the ground: a small blast and the explosion effect at that point. The
// blast blows the barrier's breakable top off as pieces that fly away and
// come down. The player stands beyond the blast's reach and is not hurt.
TEST_F(GrenadePath, AThrownGrenadeExplodesAndBlowsTheBarriersTopOff) {
  ASSERT_NO_FATAL_FAILURE(play("fight_grenade.txt", 4));
  const GrenadeLog L = g_log;

  // The flight.
  ASSERT_GE(L.thrown, 0) << "the grenade never left the hand";
  EXPECT_TRUE(L.byPlayer);
  ASSERT_GT(L.ended, L.thrown + 20);
  EXPECT_GT(L.highest, L.start.z + kOne / 4);  // it climbed...
  EXPECT_LT(L.last.z, L.start.z);               // ...and came down
  const int64_t flown = distance(int64_t(L.last.x) - L.start.x, int64_t(L.last.y) - L.start.y);
  EXPECT_GT(flown, 10 * kOne);
  EXPECT_GT(L.last.y, L.start.y);  // toward the barrier

  // One small blast, the tick the grenade ended, where it was.
  ASSERT_EQ(L.blasts.size(), 1u);
  const auto& [blastTick, blast] = L.blasts[0];
  EXPECT_EQ(blast.kind, BLAST_SMALL);
  EXPECT_EQ(blastTick, L.ended + 1);
  EXPECT_LT(distance(int64_t(blast.x) - L.last.x, int64_t(blast.y) - L.last.y, int64_t(blast.z) - L.last.z), kOne);
  EXPECT_LT(distance(int64_t(blast.x) - kBarrierX, int64_t(blast.y) - kBarrierY), 10 * kOne);
  ASSERT_EQ(L.explosions.size(), 1u);
  EXPECT_EQ(L.explosions[0].first, blastTick);
  EXPECT_EQ(L.explosions[0].second.x, blast.x);
  EXPECT_EQ(L.explosions[0].second.y, blast.y);

  // The barrier's top (part 1) came off in that blast, as pieces that
  // started at the top, flew and landed.
  EXPECT_EQ(L.barrierBroken, 2u);
  EXPECT_EQ(L.barrierBrokenAt, blastTick + 1);  // the queued blast is applied after the rounds
  ASSERT_GE(L.pieces.size(), 3u);
  for (const auto& [key, p] : L.pieces) {
    SCOPED_TRACE(key);
    EXPECT_EQ(p.tick, blastTick + 1);
    EXPECT_LT(distance(int64_t(p.start.x) - kBarrierX, int64_t(p.start.y) - kBarrierY), kOne);
    EXPECT_GT(p.farthest, kOne);
    EXPECT_GE(p.gone, 0);
    EXPECT_LT(p.gone, p.tick + 120);
  }
  EXPECT_EQ(L.playerHealthEnd, L.playerHealthStart);

  // Frames: around the barrier (ahead of the player, a little below the
  // raised view's centre) neither the explosion's colour nor the pieces'
  // before the throw; both in the frames that follow the blast. The hash
  // log has one line a tick from tick 1, frames about one a tick.
  int blastBefore = 0, chipBefore = 0, blastAfter = 0, chipAfter = 0;
  for (const fs::path& p : progrun::capturedFrames(tmp_.path() / "frames")) {
    const int number = progrun::frameNumber(p);
    const bool before = number < L.thrown, after = number > blastTick && number < blastTick + 60;
    if (!before && !after) continue;
    const progrun::Frame f = progrun::readPpm(p);
    ASSERT_TRUE(f.ok()) << p;
    ASSERT_EQ(f.w, 640);
    const int blastPx = shadedPixels(f, 240, 230, 400, 320, 255, 160, 40);
    const int chipPx = shadedPixels(f, 240, 230, 400, 320, 120, 100, 80);
    (before ? blastBefore : blastAfter) += blastPx;
    (before ? chipBefore : chipAfter) += chipPx;
  }
  EXPECT_EQ(blastBefore, 0);
  EXPECT_EQ(chipBefore, 0);
  EXPECT_GT(blastAfter, 0);
  EXPECT_GT(chipAfter, 0);

  // The same script as a program of its own plays the same world.
  const std::vector<std::string> here = hashLog();
  ASSERT_GT(here.size(), size_t(blastTick));
  EXPECT_EQ(here, replayOutside("fight_grenade.txt"));
}

}  // namespace
