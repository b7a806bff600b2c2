// Shared set-up of the movement and tick tests: a person kind with a one-
// sequence skeleton and an animation table whose walk and run slots move at
// fixed speeds, box-shaped models given through the model-shape hook, and
// kit-built terrains loaded from a temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "tools/kit/ksa.h"
#include "tools/kit/terrain.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/terrain.h"
#include "world/wpn.h"
#include "tests/common/test_dir.h"
#include "tests/common/test_heaps.h"

namespace movetest {

// Positions and speeds are 16.16 fixed point, so 10 * kOne is ten units and a speed is the
// distance added per tick.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kWalk = 3277;  // 0.05 a tick
constexpr int32_t kRun = 6554;   // 0.1 a tick

// Model tags: the shape hook tells boxes apart by these addresses.
struct FakeModel {
  MoveShape shape;
};

// Undoes the cast made in box(): the ModelEntry pointer really addresses a FakeModel, so nothing
// may read it as a ModelEntry. Records made by person() keep a null model, which this function
// would dereference.
inline int shapeOfFake(const ModelEntry* model, MoveShape* out) {
  *out = reinterpret_cast<const FakeModel*>(model)->shape;
  return 1;
}

// Fixture that rebuilds the world for each test. A test places records with person() and box(),
// calls move_GatherAll so that they find their neighbours, sets controls with walk() and then
// advances time with run().
class MoveScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    tmp_.enter();
    dir_ = tmp_.path();
    // A fatal assertion inside a helper leaves just that helper, so the wrapper is needed to stop
    // SetUp when the heaps fail to start.
    ASSERT_NO_FATAL_FAILURE(test_StartHeaps(96u << 20, 8u << 20, 1u << 20));
    terr_Free();
    session_Reset();
    ksa_InitCache();
    dcb_ResetWorld();
    obj_Reset();
    wpn_Reset();
    move_Reset();
    // A fixed seed makes random draws repeat, so exact expectations hold from run to run.
    math_SetSeed(MATH_RAND_SEED);
    // The braces zero the other hooks; a derived fixture adds its own on top of this set.
    MoveHooks hooks{};
    hooks.modelShape = shapeOfFake;
    move_SetHooks(&hooks);
    buildKinds();
  }
  void TearDown() override {
    move_SetHooks(nullptr);
    dcb_ResetWorld();
    terr_Free();
    ksa_FreeCache();
    file_Reset();
    mem_ResetAll();
    tmp_.remove();
  }

  // Builds the skeleton, the animation table and the two item kinds that person() and box() point
  // to. The records hold pointers into this fixture, so its members must outlive them.
  void buildKinds() {
    // One sequence of four frames, height 0 (the feet are at z).
    KitKsaSequence seq;
    seq.frames.resize(4);
    seq.frames[1].event = 0;
    const std::vector<uint8_t> image = kit_KsaBuild({seq});
    // The header is dropped, so the block starts with the sequence record and the frames follow at
    // KSA_SEQUENCE_SIZE.
    block_.assign(image.begin() + KSA_HEADER_SIZE, image.end());
    // The word at byte 4 gets the place where the frames begin, counted from the start of the
    // block.
    wr_s32le(block_.data() + 4, KSA_SEQUENCE_SIZE);
    std::memset(&skeleton_, 0, sizeof skeleton_);
    std::strcpy(skeleton_.name, "person.ksa");
    skeleton_.version = 1;
    skeleton_.size = static_cast<int32_t>(block_.size());
    skeleton_.sequenceCount = 1;
    // The skeleton points into block_, so block_ must not be resized from here on. Tests may patch
    // its bytes in place and the skeleton sees the change.
    skeleton_.data = block_.data();

    std::memset(&table_, 0, sizeof table_);
    std::strcpy(table_.name, "person");
    for (int d = 0; d < 8; ++d) {
      // A full turn is 2^32, so a step of 2^29 is an eighth of a turn: d = 2 gives 0x40000000, a
      // quarter.
      const uint32_t dir = static_cast<uint32_t>(d) << 29;
      // Each base starts a run of eight slots, one per direction, so walking in direction 3 from
      // base 20 uses slot 23. Slots outside these runs keep speed 0.
      for (int base : {20, 28, 36, 44, 52}) {
        table_.slots[base + d].direction = dir;
        table_.slots[base + d].speed = kWalk;
      }
      for (int base : {60, 68, 76, 84, 92}) {
        table_.slots[base + d].direction = dir;
        table_.slots[base + d].speed = kRun;
      }
    }
    std::memset(&person_, 0, sizeof person_);
    std::strcpy(person_.name, "soldier");
    person_.id = 1;
    person_.type = ITEM_TYPE_PERSON;
    person_.animTable = &table_;
    std::memset(&deco_, 0, sizeof deco_);
    std::strcpy(deco_.name, "crate");
    deco_.id = 2000;
    deco_.type = ITEM_TYPE_DECORATION;
  }

  // A person in an organic slot, standing at (x, y, z), heading along +x.
  DCB* person(int32_t slot, int32_t x, int32_t y, int32_t z, bool player = true) {
    // The slot is wiped first, so a test can place a person in the same slot again without
    // inheriting flags or speed.
    DCB* d = dcb_At(DCB_ORGANICS, slot);
    std::memset(d, 0, sizeof *d);
    d->itemIndex = 1;
    d->def = &person_;
    d->serial = static_cast<uint32_t>(100 + slot);
    d->anim = ksa_NewPlayer(&skeleton_);
    d->x = x;
    d->y = y;
    d->z = z;
    d->health = 100;
    // Weapon -1 means none is held; a test that needs a hold style sets an index itself.
    d->weapon = -1;
    d->team = 1;
    d->countdown = 1000;
    if (player) d->flags |= DCB_F_PLAYER_SOLDIER;
    dcb_RaiseCount(DCB_ORGANICS, slot + 1);
    return d;
  }

  // A box decoration of half-size h centred at (x, y, z).
  DCB* box(int32_t slot, int32_t x, int32_t y, int32_t z, int32_t half, const MoveHull* hulls = nullptr,
           int32_t hullCount = 0, ItemDef* def = nullptr, DcbTable table = DCB_DECORATIONS) {
    // Each shape is allocated on its own, so the addresses held by earlier boxes stay valid when
    // the vector grows.
    models_.push_back(std::make_unique<FakeModel>());
    // The hull pointer is stored as given, so the caller's hull array must live as long as the box
    // is used.
    models_.back()->shape = MoveShape{half, half, hullCount, hulls, 0};
    DCB* d = dcb_At(table, slot);
    std::memset(d, 0, sizeof *d);
    d->itemIndex = 1;
    d->def = def ? def : &deco_;
    d->serial = static_cast<uint32_t>(5000 + slot);
    d->model = reinterpret_cast<ModelEntry*>(models_.back().get());
    d->x = x;
    d->y = y;
    d->z = z;
    d->health = 10;
    d->countdown = 1000;
    dcb_RaiseCount(table, slot + 1);
    return d;
  }

  // Replaces just the direction and gait bits, so crouch or prone bits stay. Gait 0 stands, 1
  // walks and 2 runs.
  static void walk(DCB* d, int32_t direction = 0, int32_t gait = 1) {
    d->control = (d->control & ~(DCB_C_DIRECTION_MASK | DCB_C_GAIT_MASK)) |
                 static_cast<uint32_t>(direction) | (static_cast<uint32_t>(gait) << DCB_C_GAIT_SHIFT);
  }

  // A failed assertion here returns to the test, which then carries on without the new terrain,
  // though it is marked as failed.
  void loadTerrain(KitTerrainShape shape, const char* name) {
    KitTerrain t;
    t.name = name;
    t.shape = shape;
    ASSERT_TRUE(kit_WriteTerrain(dir_.string(), t));
    ASSERT_EQ(terr_Load(name, 0, 0, nullptr), 1);
  }

  // Runs ticks from to from + ticks - 1. The numbers matter because odd ticks compute the motion,
  // so a following call continues the count: run(1, 40), then run(41, 20).
  void run(int32_t from, int32_t ticks) {
    for (int32_t t = from; t < from + ticks; ++t) move_WorldTick(t);
  }

  TestDir tmp_{"br2_move_"};
  std::filesystem::path dir_;
  std::vector<uint8_t> block_;
  KsaFile skeleton_{};
  PanimTable table_{};
  ItemDef person_{}, deco_{};
  std::vector<std::unique_ptr<FakeModel>> models_;
};

}  // namespace movetest
