// The local player: the class routines, bursts and reloads, the zero limits,
// slot cycling, the eye height, the damage flash, waypoints and navigation.
#include "world/player.h"

#include "combat_scene.h"
#include "core/session.h"
#include "platform/winmsg.h"
#include "shell/input.h"
#include "world/cmd.h"
#include "tests/world/world_fixture.h"
#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "world/mission.h"

namespace combattest {
namespace {

// The sound hook is a plain function with no context argument, so the ids go into a list shared by
// all the tests; SetUp and arm empty it.
std::vector<int32_t>& ownSounds() {
  static std::vector<int32_t> v;
  return v;
}
void recOwn(int32_t id) { ownSounds().push_back(id); }

struct Player : CombatScene {
  void SetUp() override {
    CombatScene::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // setup would go on with a scene that is not complete.
    if (HasFatalFailure()) return;
    NetFireHooks h{};
    h.sendRound = recSend;
    netfire_SetHooks(&h);
    PlayerHooks p{};
    p.sound = recOwn;
    player_SetHooks(&p);
    ownSounds().clear();
    session_Reset();
    input_ClearAll();
    cmd_ResetTable();
    cmd_StartMission();
    player_Reset();
    me_ = person(0, 0, 0, 40 * kOne);
    me_->serial = 0;
    // The soldier is made the local one and tied to the player state after the resets, so that
    // none of them can undo the link.
    obj_SetLocalSoldier(me_);
    player_State()->object = dcb_Ref(me_);
  }
  void TearDown() override {
    player_SetHooks(nullptr);
    netfire_SetHooks(nullptr);
    player_Reset();
    input_ClearAll();
    cmd_ResetInput();
    CombatScene::TearDown();
  }
  // Puts a weapon in slot 3 and selects it with the given counters.
  PlayerState* arm(int32_t weapon, int32_t chambered, int32_t magazine, int32_t spare) {
    PlayerState* ps = player_State();
    ps->slots[3] = weapon;
    // The counters are indexed by the weapon's round kind, not by slot or weapon number.
    const int32_t k = wpn_Weapon(weapon)->roundKind;
    ps->chambered[k] = chambered;
    ps->magazine[k] = magazine;
    ps->spare[k] = spare;
    player_SelectSlot(3);
    // Cleared after the selection, so a test counts just the sounds and rounds that follow its own
    // trigger pull.
    ownSounds().clear();
    sent().clear();
    return ps;
  }
  static int32_t kind(int32_t weapon) { return wpn_Weapon(weapon)->roundKind; }
  DCB* me_ = nullptr;
};

TEST_F(Player, EachClassRoutineUsesItsCountersDelayAndSound) {
  struct Row {
    int32_t weapon;
    int32_t chambered, magazine, spare;            // before
    int32_t chamberedAfter, magazineAfter, spareAfter;
    int32_t delay;
    std::vector<int32_t> sounds;
    size_t rounds;
  };
  // The magazine does not change at the pull, because the next round is chambered during later
  // ticks. An empty rifle still gets its delay of 5, but the empty launcher gets 0, even though
  // the row before left 150. The knife uses up its chambered count yet sends no round.
  const Row rows[] = {
      {6, 1, 30, 11, 0, 30, 11, 5, {}, 1},      // magazine rifle: no bolt sound
      {6, 0, 30, 11, 0, 30, 11, 5, {85}, 0},    // nothing chambered: the empty click
      {15, 1, 8, 3, 0, 8, 3, 55, {}, 1},        // the heavy rifle
      {10, 1, 1, 5, 0, 1, 5, 150, {113}, 1},    // launcher: the bolt sound
      {10, 0, 1, 0, 0, 1, 0, 0, {114}, 0},      // launcher empty: the click, no delay
      {1, 1, 0, 0, 0, 0, 0, 70, {}, 0},         // knife: its delay
  };
  for (const Row& r : rows) {
    PlayerState* ps = arm(r.weapon, r.chambered, r.magazine, r.spare);
    player_PullTrigger(CMD_ATTACK_1);
    const int32_t k = kind(r.weapon);
    EXPECT_EQ(r.chamberedAfter, ps->chambered[k]) << r.weapon;
    EXPECT_EQ(r.magazineAfter, ps->magazine[k]) << r.weapon;
    EXPECT_EQ(r.spareAfter, ps->spare[k]) << r.weapon;
    EXPECT_EQ(r.delay, ps->fireDelay) << r.weapon;
    EXPECT_EQ(r.sounds, ownSounds()) << r.weapon;
    EXPECT_EQ(r.rounds, sent().size()) << r.weapon;
  }
}

TEST_F(Player, NoWeaponAndNoLocalPlayerFireNothing) {
  PlayerState* ps = arm(6, 1, 30, 1);
  ps->slots[3] = 0;
  player_SelectSlot(3);
  player_PullTrigger(CMD_ATTACK_1);
  EXPECT_TRUE(sent().empty());
  arm(6, 1, 30, 1);
  g_session.multiplayer = 1;
  // In multiplayer a local player of 0 has no soldier to fire with, so a loaded weapon sends
  // nothing.
  g_session.localPlayer = 0;
  player_PullTrigger(CMD_ATTACK_1);
  EXPECT_TRUE(sent().empty());
  g_session.multiplayer = 0;
}

TEST_F(Player, HeldAutomaticFireEmptiesTheMagazineThenReloads) {
  PlayerState* ps = arm(6, 1, 4, 2);
  const int32_t k = kind(6);
  // The key has to pass through the input queue and a poll before the command counts as held, and
  // held fire depends on that.
  input_KeyDown(VK_CONTROL, 0);
  input_FlushKeys();
  cmd_Poll(1);
  ASSERT_TRUE(cmd_IsHeld(CMD_ATTACK_1));
  player_PullTrigger(CMD_ATTACK_1);
  // Forty ticks are enough for four shots at a delay of 5 and for the reload to begin, but not for
  // it to finish.
  for (int t = 0; t < 40; t++) player_Tick();
  // One chambered and four in the magazine: four shots; the last round
  // taken from the magazine stays chambered while the reload runs.
  EXPECT_EQ(4u, sent().size());
  EXPECT_EQ(1, ps->chambered[k]);
  EXPECT_EQ(0, ps->magazine[k]);
  EXPECT_GT(ps->reloadTimer, 0);
  EXPECT_EQ(1, std::count(ownSounds().begin(), ownSounds().end(), 83));  // the reload sound
  // The reload takes one spare magazine, 2 to 1, and fills the magazine to 30. The chambered round
  // is kept, so 31 rounds are ready.
  for (int t = 0; t < PLAYER_RELOAD_TICKS; t++) player_Tick();
  EXPECT_EQ(0, ps->reloadTimer);
  EXPECT_EQ(1, ps->spare[k]);
  EXPECT_EQ(30, ps->magazine[k]);
  EXPECT_EQ(1, ps->chambered[k]);
  EXPECT_EQ(4u, sent().size());  // the trigger was not pulled again
}

TEST_F(Player, ReleasedTriggerFiresOneShotAndChambersTheNext) {
  PlayerState* ps = arm(6, 1, 10, 2);
  const int32_t k = kind(6);
  cmd_Poll(1);  // nothing held
  player_PullTrigger(CMD_ATTACK_1);
  // Twenty ticks outlast the delay of 5 several times over, so a second shot would have shown. One
  // round moves from the magazine to the chamber, 10 to 9.
  for (int t = 0; t < 20; t++) player_Tick();
  EXPECT_EQ(1u, sent().size());
  EXPECT_EQ(1, ps->chambered[k]);
  EXPECT_EQ(9, ps->magazine[k]);
}

TEST_F(Player, ReloadTakesTheTimeAndAFullMagazineDoesNothing) {
  PlayerState* ps = arm(6, 1, 30, 2);
  const int32_t k = kind(6);
  player_Reload();
  EXPECT_EQ(0, ps->reloadTimer);
  EXPECT_TRUE(ownSounds().empty());
  // A reload drops what is left: the 3 rounds are gone as soon as it starts. The spare counter
  // holds whole magazines and goes down by one when the reload ends.
  ps->magazine[k] = 3;
  player_Reload();
  EXPECT_EQ(PLAYER_RELOAD_TICKS, ps->reloadTimer);
  EXPECT_EQ(0, ps->magazine[k]);
  // One tick short of the reload time the magazine must still be empty; the next tick fills it.
  for (int t = 0; t < PLAYER_RELOAD_TICKS - 1; t++) player_Tick();
  EXPECT_EQ(0, ps->magazine[k]);
  player_Tick();
  EXPECT_EQ(30, ps->magazine[k]);
  EXPECT_EQ(1, ps->spare[k]);
}

TEST_F(Player, UnlimitedRoundsNeverLowerTheCounters) {
  PlayerState* ps = arm(6, 1, 5, 2);
  const int32_t k = kind(6);
  player_SetUnlimited(1);
  player_PullTrigger(CMD_ATTACK_1);
  // Long enough for the delay to pass and the next round to be chambered. With limited rounds the
  // magazine would have dropped to 4.
  for (int t = 0; t < 10; t++) player_Tick();
  EXPECT_EQ(1, ps->chambered[k]);
  EXPECT_EQ(5, ps->magazine[k]);
  // Turned off again so that the setting cannot reach a later test.
  player_SetUnlimited(0);
}

TEST_F(Player, ZeroStaysWithinItsLimits) {
  struct Row {
    int32_t weapon;
    int32_t high;
  };
  // Twenty steps pass both upper limits, 15 and 10, and twenty steps back are enough to reach 0
  // from either.
  const Row rows[] = {{15, 15}, {6, 10}};
  for (const Row& r : rows) {
    PlayerState* ps = arm(r.weapon, 1, 1, 1);
    ps->scopeOn = 1;
    ASSERT_EQ(1, player_ScopeActive()) << r.weapon;
    for (int i = 0; i < 20; i++) player_StepZero(1);
    EXPECT_EQ(r.high, ps->zeroSetting[0]) << r.weapon;
    EXPECT_EQ(r.high, ps->zeroSetting[2]) << r.weapon;
    // A step also stores the zero in the session, not just in the player state.
    EXPECT_EQ(r.high, g_session.defaultZero) << r.weapon;
    for (int i = 0; i < 20; i++) player_StepZero(-1);
    EXPECT_EQ(0, ps->zeroSetting[1]) << r.weapon;
  }
  // Without the scope shown the zero stays.
  PlayerState* ps = arm(6, 1, 1, 1);
  ps->scopeOn = 0;
  // The loop left the zero at 0, so a step that counted would give 1.
  player_StepZero(1);
  EXPECT_EQ(0, ps->zeroSetting[0]);
}

TEST_F(Player, CyclingWrapsOverTheSlotsThatHoldWeapons) {
  PlayerState* ps = player_State();
  // Slots 0, 1, 3, 6 and 10 hold weapons. A step forward from 10 wraps to 0, but a step back from
  // 0 is expected to give 6, although slot 10 is filled.
  const int32_t slots[PLAYER_SLOTS] = {1, 5, 0, 6, 0, 0, 33, 0, 0, 0, 47};
  std::memcpy(ps->slots, slots, sizeof slots);
  struct Row {
    int32_t from, d, to;
  };
  const Row rows[] = {{3, 1, 6}, {6, 1, 10}, {10, 1, 0}, {0, -1, 6}, {1, -1, 0}, {3, -1, 1}};
  for (const Row& r : rows) {
    player_SelectSlot(r.from);
    player_CycleSlot(r.d);
    EXPECT_EQ(r.to, ps->currentSlot) << r.from << " " << r.d;
  }
  // With 11 slots, 11 and -1 are just outside either end, and the selection stays as it was.
  player_SelectSlot(11);
  player_SelectSlot(-1);
  EXPECT_EQ(1, ps->currentSlot);  // the last row ended on slot 1
}

TEST_F(Player, EyeHeightApproachesItsTarget) {
  // Nine tenths of the distance to the target remain after a step. The start is 19661 above 26214,
  // of which 17694 is kept, and 26214 + 17694 = 43908, or 0xab84.
  EXPECT_EQ(0xab84, player_EyeStep(0xb333, 0x6666));
  // Here the distance is -26215 and nine tenths of it is -23593.5. Cut towards zero that is
  // -23593, which gives 22282, or 0x570a; rounding down would give one less.
  EXPECT_EQ(0x570a, player_EyeStep(0x4ccc, 0xb333));  // truncating division of a negative step
  EXPECT_EQ(0xb333, player_EyeStep(0xb333, 0xb333));
  // Being prone lowers the target to 0x6666. At a tenth of the distance per tick, 200 ticks leave
  // next to nothing.
  me_->control |= DCB_C_PRONE;
  for (int t = 0; t < 200; t++) player_Tick();
  EXPECT_LE(std::abs(player_EyeHeight() - 0x6666), 16);
}

TEST_F(Player, DamageFlashAddsAndFades) {
  player_DamageFlash();
  player_DamageFlash();
  EXPECT_EQ(240, player_State()->damageFlash);
  // Each hit adds 120, so the third would make 360 and is held at 255. A tick then takes off 2.
  player_DamageFlash();
  EXPECT_EQ(255, player_State()->damageFlash);
  player_Tick();
  EXPECT_EQ(253, player_State()->damageFlash);
}

TEST_F(Player, PhraseEntriesOutsideTheTableAreNone) {
  EXPECT_EQ(150, player_PhraseSound(1, 1));
  // Either index can be out of range at either end, and each case gives 0 instead of reading past
  // the table.
  EXPECT_EQ(0, player_PhraseSound(-1, 1));
  EXPECT_EQ(0, player_PhraseSound(1, 12));
  EXPECT_EQ(0, player_PhraseSound(22, 1));
  EXPECT_EQ(0, player_PhraseSound(1, -1));
}

TEST_F(Player, LoadoutChoicesOutOfRangeGiveNoWeapon) {
  // These choices lie outside their lists, on both sides. Each must leave its slot empty instead
  // of picking up a value next to the list.
  player_SetLoadout(-1, 39, 1000, -7, 77);
  const PlayerState* ps = player_State();
  EXPECT_EQ(0, ps->slots[2]);
  EXPECT_EQ(0, ps->slots[3]);
  EXPECT_EQ(0, ps->slots[6]);
  EXPECT_EQ(0, ps->slots[7]);
  EXPECT_EQ(0, ps->slots[9]);
  EXPECT_NE(0, ps->slots[10]);  // the binoculars are fixed
}

}  // namespace
}  // namespace combattest


namespace {

std::vector<std::string>& systemLines() {
  static std::vector<std::string> v;
  return v;
}

class Waypoints : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    if (HasFatalFailure()) return;
    // This item takes index 0, so that the waypoint item gets a non-zero one. count() below treats
    // index 0 as a free slot.
    KitItem none;
    none.name = "none";
    none.type = "marker";
    KitItem nav;
    nav.name = "nav";
    nav.id = PLAYER_ITEM_WAYPOINT;
    nav.type = "marker";
    std::string err;
    ASSERT_TRUE(kit_ItemsWrite("items.def", {none, nav}, true, UTIL_DEF_KEY, &err)) << err;
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
    player_Reset();
    systemLines().clear();
    PlayerHooks h{};
    h.systemLine = [](const char* text, int32_t) { systemLines().push_back(text); };
    // Slot 3 alone has a name. Its "%n" would be consumed if the name were used as a format, so it
    // must show up unchanged in the log line.
    h.playerName = [](int32_t slot) -> const char* { return slot == 3 ? "Ranger%n" : nullptr; };
    player_SetHooks(&h);
  }
  void TearDown() override {
    player_SetHooks(nullptr);
    player_Reset();
    WorldTest::TearDown();
  }
  static int32_t count() {
    int32_t n = 0;
    for (int32_t i = 0; i < dcb_TableSize(DCB_WAYPOINTS); i++) n += dcb_At(DCB_WAYPOINTS, i)->itemIndex != 0;
    return n;
  }
};

TEST_F(Waypoints, AnotherPlayersWaypointReplacesItsOlderOneAndIsLoggedSafely) {
  ASSERT_NE(nullptr, player_AddWaypoint(0x10000, 0x20000, "first", 3));
  // The sender, slot 3, already has a waypoint, so this one takes its place and the count stays 1.
  // Both arrivals are logged.
  DCB* w = player_AddWaypoint(0x30000, 0x20000, "a very long name that goes on %s%s", 3);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(1, count());
  EXPECT_STREQ("a very long nam", w->name);  // cut to 15 and terminated
  ASSERT_EQ(2u, systemLines().size());
  EXPECT_EQ("Waypoint \"a very long nam\" received from Ranger%n.", systemLines()[1]);
  // Own waypoints stay; an empty name is "Unknown".
  DCB* own = player_AddWaypoint(0, 0, "", 0);
  ASSERT_NE(nullptr, own);
  EXPECT_STREQ("Unknown", own->name);
  EXPECT_EQ(2, count());
  EXPECT_EQ(2u, systemLines().size());
  // A sender outside the slots places nothing.
  EXPECT_EQ(nullptr, player_AddWaypoint(0, 0, "x", 17));
  EXPECT_EQ(nullptr, player_AddWaypoint(0, 0, "x", -2));
}

TEST_F(Waypoints, TheTableFillsAtOneHundredAndTwentyEight) {
  // Slot 0 is the player's own, whose waypoints add up. Points from another player would replace
  // each other and never fill the table.
  for (int i = 0; i < DCB_MAX_WAYPOINTS; i++) ASSERT_NE(nullptr, player_AddWaypoint(i, 0, "p", 0));
  EXPECT_EQ(nullptr, player_AddWaypoint(0, 0, "p", 0));
}

TEST_F(Waypoints, NavigationStepsWrapAndSkipPointsWithoutAnItem) {
  DCB* pts[3];
  for (int i = 0; i < 3; i++) pts[i] = player_AddWaypoint(i * 0x100000, 0, "p", 0);
  player_SetNavigation(pts, 3);
  EXPECT_EQ(pts[0], player_NavPoint());
  player_NextWaypoint(1);
  EXPECT_EQ(pts[1], player_NavPoint());
  player_NextWaypoint(-1);
  // The first step back goes from point 1 to 0, the second wraps from 0 to 2.
  player_NextWaypoint(-1);
  EXPECT_EQ(pts[2], player_NavPoint());
  dcb_Free(pts[0]);
  // From point 2 the step wraps to 0, which no longer has an item, and so goes on to 1.
  player_NextWaypoint(1);
  EXPECT_EQ(pts[1], player_NavPoint());  // the freed point is skipped
}

TEST_F(Waypoints, ANightMissionAttachesWithNightVisionOn) {
  for (uint32_t flags : {uint32_t(MISSION_F_NIGHT), 0u}) {
    KitBmsMission m;
    m.terrain = "t";
    m.flags = flags;
    std::vector<uint8_t> image;
    std::string err;
    ASSERT_TRUE(kit_BmsBuild(m, &image, &err, nullptr)) << err;
    // The mission has to be loaded before player_Attach, which takes the night flag from it.
    ASSERT_EQ(1, mission_LoadWorldMemory(image.data(), image.size(), nullptr));
    player_State()->nightVision = 1 - player_State()->nightVision;  // attach clears what was before
    player_Attach();
    EXPECT_EQ(flags ? 1 : 0, player_State()->nightVision) << flags;
    // Clears the world so that the mission without the flag is loaded into an empty one.
    mission_ClearWorld();
  }
}

}  // namespace
