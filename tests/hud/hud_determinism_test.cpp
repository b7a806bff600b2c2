// The HUD changes nothing of the game: the sample mission ticked with zero,
// one and two HUD frames per tick hashes equal every tick.
#include <gtest/gtest.h>

#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "gfx2d/surf.h"
#include "hud/font.h"
#include "hud/hud.h"
#include "render/modelbin.h"
#include "shell/app.h"
#include "core/util.h"
#include "hud/hud_internal.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"
#include "tools/kit/sample.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/hash.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/los.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// Runs the sample mission three times from a fresh load and compares the hashes tick by tick.
// SetUp starts the heaps and writes the sample files into a temporary directory; loadWorld resets
// the world modules and loads archives, items, mission and terrain in that order; run then ticks,
// draws and unloads. The world lives in globals, so a run is comparable only if the resets and the
// random seed put back the same start.
class HudDeterminism : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    std::string error;
    ASSERT_TRUE(kit_WriteSample(tmp_.str(), &error)) << error;
    saved_ = app_display;
  }
  void TearDown() override {
    // Much of this repeats the cleanup at the end of run, because a failed assertion leaves run
    // early. The frees must therefore be harmless when there is nothing left to free.
    move_SetHooks(nullptr);
    los_SetObjectTest(nullptr);
    mission_ClearWorld();
    ksa_FreeCache();
    modelbin_FreeAll();
    item_FreeDefs();
    terr_Free();
    hud_FreeFonts();
    hud_ClearImages();
    app_display = saved_;
    game_SetViewRows(0, 0);
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }
  ::testing::AssertionResult loadWorld() {
    session_Reset();
    ksa_InitCache();
    modelbin_Reset();
    dcb_ResetWorld();
    obj_Reset();
    wpn_Reset();
    move_Reset();
    app_InstallWorldHooks();
    // The same seed for each run gives the same random sequence, and the hashes depend on it.
    math_SetSeed(MATH_RAND_SEED);
    // Success is 0 here, but 1 for item_LoadDefs and terr_Load.
    if (pff_OpenPair("br2.pff", "terrains.pff", "") != 0) return ::testing::AssertionFailure() << "archives";
    if (item_LoadDefs("items.def", UTIL_DEF_KEY) != 1) return ::testing::AssertionFailure() << "items.def";
    obj_BindItems();
    // Turns the file names in the item definitions into pointers. An empty name is passed over,
    // while a name that cannot be resolved fails the load.
    for (int32_t i = 1; i < item_Count(); i++) {
      ItemDef* d = item_Get(i);
      if (d->graphic[0] && !(d->model = modelbin_Find(d->graphic, 0, nullptr)))
        return ::testing::AssertionFailure() << d->graphic;
      if (d->chr_file[0] && (!(d->skeleton = ksa_Get(d->chr_file)) || !d->skeleton->data))
        return ::testing::AssertionFailure() << d->chr_file;
      if (d->anim_def[0] && !(d->animTable = panim_Get(d->anim_def, UTIL_DEF_KEY)))
        return ::testing::AssertionFailure() << d->anim_def;
    }
    if (!mission_LoadWorld(KIT_SAMPLE_MISSION, nullptr, 0)) return ::testing::AssertionFailure() << "mission";
    if (terr_Load(mission_Header()->terrain, 0, 0, nullptr) != 1) return ::testing::AssertionFailure() << "terrain";
    game_SettleObjects();
    for (int32_t s = 0; s < dcb_Count(DCB_ORGANICS); s++) {
      DCB* d = dcb_At(DCB_ORGANICS, s);
      // A slot with itemIndex 0 is empty; its def is not looked at.
      if (d->itemIndex && d->def->skeleton) d->anim = ksa_NewPlayer(d->def->skeleton);
    }
    modelbin_PrepareCollision();
    return ::testing::AssertionSuccess();
  }
  void run(int framesPerTick, std::vector<uint64_t>* hashes) {
    ASSERT_TRUE(loadWorld());
    app_display.width = 640;
    app_display.height = 480;
    hud_LoadFonts(640);
    hud_Load(640);
    hud_ResetMission();
    hud_InitColours();
    DCB* soldier = dcb_At(DCB_ORGANICS, 0);
    soldier->control = 1u << DCB_C_GAIT_SHIFT;
    obj_SetLocalSoldier(soldier);
    HudFlags* f = hud_Flags();
    // Opens the optional boxes so that their drawing code is covered by the comparison too.
    f->oldMessages = f->audioMacros = f->goals = f->escapeBox = 1;
    std::vector<uint32_t> px(640 * 480);
    DrawSurface* s = new DrawSurface;
    surf_Clear(s);
    ASSERT_TRUE(surf_Bind(s, DrawSurfaceDesc{640, 480, 640 * 4, px.data(), nullptr}));
    move_GatherAll();
    for (int32_t t = 1; t <= 90; t++) {
      move_WorldTick(t);
      for (int k = 0; k < framesPerTick; k++) hud_DrawOn(s);
      // The next random number goes into the upper 32 bits, so a HUD frame that drew from the
      // shared generator would show even if no object changed. The call itself advances the
      // generator once per tick in all runs.
      hashes->push_back(hash_World() ^ uint64_t(math_Rand()) << 32);
    }
    delete s;
    // Unloads everything so that the next run does not start on top of this world.
    mission_ClearWorld();
    terr_Free();
    item_FreeDefs();
    modelbin_FreeAll();
    ksa_FreeCache();
    hud_FreeFonts();
    file_Reset();
  }
  TestDir tmp_{"br2_huddet_"};
  AppDisplay saved_{};
};

TEST_F(HudDeterminism, ZeroOneAndTwoFramesPerTickHashEqual) {
  std::vector<uint64_t> zero, one, two;
  ASSERT_NO_FATAL_FAILURE(run(0, &zero));
  ASSERT_NO_FATAL_FAILURE(run(1, &one));
  ASSERT_NO_FATAL_FAILURE(run(2, &two));
  ASSERT_EQ(zero.size(), 90u);
  for (size_t i = 0; i < zero.size(); i++) {
    ASSERT_EQ(zero[i], one[i]) << "tick " << i + 1;
    ASSERT_EQ(zero[i], two[i]) << "tick " << i + 1;
  }
}

}  // namespace
