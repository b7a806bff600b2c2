// The world in the program: start-up runs on the headless back end over the
// kit's sample data, and once it is ready the sample mission is put into the
// world tables the way a mission start puts it (each item type's model,
// skeleton and animation table, the terrain, the models' collision values)
// and the world ticks with the hooks start-up installed. Nothing in the
// program calls the world tick yet; this test stands in for that caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/file.h"
#include "core/mem.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/util.h"
#include "platform/plat.h"
#include "render/modelbin.h"
#include "shell/app.h"
#include "shell/sys.h"
#include "tools/kit/sample.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "tests/common/test_dir.h"
#include "tests/shell/shell_env.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kOne = 0x10000;

// What the ticks left, read after the program has ended.
struct WorldRun {
  bool loaded = false;
  std::string failure;
  int32_t crateX = 0, crateFace = 0, walkerX = 0, walkerStartX = 0;
  int32_t walkerNear = 0;
  bool walkerSupported = false;
  int32_t riderStartX = 0, riderX = 0, rideCrateStartX = 0, rideCrateX = 0;
  int32_t riderZ = 0, rideTop = 0;
  bool riderSupported = false;
};
WorldRun g_run;

void slide(DCB* d) { d->x += d->vx; }

bool loadSampleWorld() {
  for (int32_t i = 1; i < item_Count(); i++) {
    ItemDef* d = item_Get(i);
    if (d->graphic[0] && !(d->model = modelbin_Find(d->graphic, 0, nullptr))) {
      g_run.failure = std::string("model ") + d->graphic;
      return false;
    }
    if (d->chr_file[0]) d->skeleton = ksa_Get(d->chr_file);
    if (d->anim_def[0]) d->animTable = panim_Get(d->anim_def, UTIL_DEF_KEY);
  }
  if (!mission_LoadWorld(KIT_SAMPLE_MISSION, nullptr, 0)) {
    g_run.failure = "mission";
    return false;
  }
  if (terr_Load(mission_Header()->terrain, 0, 0, nullptr) != 1) {
    g_run.failure = "terrain";
    return false;
  }
  game_SettleObjects();  // the mission's heights are above the ground
  for (int32_t s = 0; s < dcb_Count(DCB_ORGANICS); s++) {
    DCB* d = dcb_At(DCB_ORGANICS, s);
    if (d->itemIndex && d->def->skeleton) d->anim = ksa_NewPlayer(d->def->skeleton);
  }
  modelbin_PrepareCollision();
  move_Reset();
  return true;
}

// Runs when start-up is complete: the soldier walks into the first crate,
// then stands on the second while it slides along.
void atReady(const char* step) {
  if (std::strcmp(step, "ready") != 0) return;
  g_run = WorldRun{};
  if (!loadSampleWorld()) return;
  g_run.loaded = true;
  DCB* soldier = dcb_At(DCB_ORGANICS, 0);
  DCB* crate = dcb_At(DCB_ITEMS, 0);
  DCB* ride = dcb_At(DCB_ITEMS, 1);
  int32_t tick = 1;

  soldier->x = crate->x - 3 * kOne;
  soldier->y = crate->y;
  soldier->z = terr_GroundHeight(soldier->x, soldier->y);
  soldier->heading = 0;  // along +x, towards the crate
  soldier->control = 1u << DCB_C_GAIT_SHIFT;  // walking ahead
  soldier->countdown = OBJ_COUNTDOWN_NEVER;  // driven by hand: its AI stays out
  g_run.walkerStartX = soldier->x;
  move_InitNearLists();
  g_run.walkerNear = soldier->nearCount;
  for (int32_t i = 0; i < 300; i++) move_WorldTick(tick++);
  g_run.crateX = crate->x;
  g_run.crateFace = crate->x - ride->def->model->reach;  // the crate's near side
  g_run.walkerX = soldier->x;
  g_run.walkerSupported = dcb_Deref(soldier->support) != nullptr;

  soldier->control = 0;  // standing
  soldier->x = ride->x;
  soldier->y = ride->y;
  g_run.rideTop = ride->z + ride->def->model->subModels[0]->groups[0].boxMax[2];
  soldier->z = g_run.rideTop + kOne / 4;
  soldier->vz = 0;
  move_GatherAll();
  for (int32_t i = 0; i < 60; i++) move_WorldTick(tick++);
  g_run.riderStartX = soldier->x;
  g_run.rideCrateStartX = ride->x;
  ride->vx = kOne / 16;
  ride->move = slide;
  for (int32_t i = 0; i < 32; i++) move_WorldTick(tick++);
  g_run.riderX = soldier->x;
  g_run.rideCrateX = ride->x;
  g_run.riderZ = soldier->z;
  g_run.riderSupported = dcb_Deref(soldier->support) == ride;

  mission_ClearWorld();
  terr_Free();
  ksa_FreeCache();
  modelbin_FreeAll();
}

class WorldInTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BR2_INSTALL_PATH");
    ASSERT_NO_FATAL_FAILURE(shell_StartHeadless());
    app_ResetForTests();
    state_Reset();
    util_ErrorLogEnable(0);
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    app_SetStepTrace(atReady);
  }
  void TearDown() override {
    app_SetStepTrace(nullptr);
    move_SetHooks(nullptr);
    settings_FreeCampaignTable();
    file_Reset();
    mem_ResetAll();
    sys_ResetForTests();
    app_ResetForTests();
    state_Reset();
    tmp_.remove();
  }
  TestDir tmp_{"br2_world_"};
};

TEST_F(WorldInTheProgram, ASoldierStopsAtTheCrateAndIsCarriedOnIt) {
  std::string error;
  ASSERT_TRUE(kit_WriteSample(tmp_.path().string(), KitSampleOptions{}, &error)) << error;
  ASSERT_TRUE(plat_HeadlessLoadScript("3000 close\n")) << plat_HeadlessScriptError();
  EXPECT_EQ(sys_WinMain("br2", app_Configure, app_Main), 0);
  ASSERT_TRUE(g_run.loaded) << g_run.failure;
  // Walking into the crate: the crate is in the soldier's near list, and the
  // soldier stops at its side (spheres of radius 0.5 sink at most 0.1 in).
  EXPECT_GE(g_run.walkerNear, 1);
  EXPECT_GT(g_run.walkerX, g_run.walkerStartX + kOne);
  EXPECT_LE(g_run.walkerX, g_run.crateFace - MOVE_SPHERE_RADIUS + MOVE_PUSH_LIMIT + kOne / 16);
  EXPECT_GE(g_run.walkerX, g_run.crateFace - MOVE_SPHERE_RADIUS - kOne / 4);
  EXPECT_FALSE(g_run.walkerSupported);
  // Standing on the other crate while it slides 2.0: carried along with it,
  // resting on its top.
  EXPECT_EQ(g_run.rideCrateX - g_run.rideCrateStartX, 2 * kOne);
  EXPECT_NEAR(g_run.riderX - g_run.riderStartX, 2 * kOne, 256);
  EXPECT_TRUE(g_run.riderSupported);
  EXPECT_NEAR(g_run.riderZ, g_run.rideTop - MOVE_REST_SINK, kOne / 16);
}

}  // namespace
