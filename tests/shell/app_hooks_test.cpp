// The local player's feedback hooks that start-up installs for the combat
// code: a shot of the local player widens the reticle's recoil term only
// with the spread option of the game kind, up to the weapon's limit; a hit,
// a fall or a hazard hurting the local soldier flashes the view.
#include <gtest/gtest.h>

#include "core/session.h"
#include "shell/app.h"
#include "world/combat.h"
#include "world/move.h"
#include "world/player.h"
#include "world/wpn.h"

namespace {

class FeedbackHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = combat_Hooks();
    savedMove_ = move_Hooks();
    session_Reset();
    wpn_Reset();
    player_Reset();
    app_InstallWorldHooks();
  }
  void TearDown() override {
    combat_SetHooks(&saved_);
    move_SetHooks(&savedMove_);
    player_Reset();
    session_Reset();
  }
  CombatHooks saved_{};
  MoveHooks savedMove_{};
};

TEST_F(FeedbackHooks, RecoilGrowsByTheWeaponsStepOnlyWithTheSpreadOption) {
  int32_t weapon = 1;
  while (weapon < WPN_WEAPONS && !(wpn_Weapon(weapon) && wpn_Weapon(weapon)->recoilStep > 0 &&
                                   wpn_Weapon(weapon)->recoilLimit > wpn_Weapon(weapon)->recoilStep))
    ++weapon;
  ASSERT_LT(weapon, WPN_WEAPONS);
  const PlayerWeapon* w = wpn_Weapon(weapon);
  PlayerState* ps = player_State();
  ps->weapon = weapon;
  struct Row {
    int multiplayer;
    uint32_t options;
    bool grows;
  } rows[] = {{0, 0x1000, true}, {0, 0x800, false}, {1, 0x800, true}, {1, 0x1000, false}};
  for (const Row& r : rows) {
    g_session.multiplayer = r.multiplayer;
    g_session.gameOptions = r.options;
    ps->recoil = 0;
    combat_Hooks().recoil(nullptr);
    EXPECT_EQ(r.grows ? w->recoilStep : 0, ps->recoil) << r.multiplayer << " " << r.options;
  }
  g_session.multiplayer = 0;
  g_session.gameOptions = 0x1000;
  for (int shot = 0; shot < 1000 && ps->recoil < w->recoilLimit; ++shot) combat_Hooks().recoil(nullptr);
  combat_Hooks().recoil(nullptr);
  EXPECT_EQ(w->recoilLimit, ps->recoil);
}

TEST_F(FeedbackHooks, TwoHitsInATickFlashTheViewAt240) {
  combat_Hooks().hurtFeedback(nullptr);
  combat_Hooks().hurtFeedback(nullptr);
  EXPECT_EQ(240, player_State()->damageFlash);
  move_Hooks().hurtFeedback(nullptr);  // a fall or a hazard
  EXPECT_EQ(255, player_State()->damageFlash);
}

}  // namespace
