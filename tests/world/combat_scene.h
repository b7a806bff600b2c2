// Shared set-up of the combat tests: the movement scene's heaps, persons and
// boxes, plus the item table the effects and rounds name, box faces for the
// round's face test, stacked person parts for the soldier test, and hooks
// that record every sound, sent round and group bit.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "core/session.h"
#include "core/util.h"
#include "tools/kit/items.h"
#include "world/ai.h"
#include "world/combat.h"
#include "world/effects.h"
#include "world/fire.h"
#include "world/listener.h"
#include "world/los.h"
#include "world/netfire.h"
#include "world/round.h"
#include "world/wthr.h"
#include "move_scene.h"

namespace combattest {

constexpr int32_t kOne = 0x10000;
// Person parts: part p is a ball of radius 0.1 centred 0.1 + 0.12 p above
// the feet.
constexpr int32_t kPartRadius = 6554;
inline int32_t partHeight(int32_t p) { return 6554 + p * 7864; }

struct SoundRec {
  int32_t id, x, y, z;
  bool delayed;
};
struct SentRound {
  int32_t kind;
  CombatShot shot;
};

inline std::vector<SoundRec>& sounds() {
  static std::vector<SoundRec> v;
  return v;
}
inline std::vector<SentRound>& sent() {
  static std::vector<SentRound> v;
  return v;
}
inline std::vector<std::pair<int32_t, int32_t>>& groupBits() {
  static std::vector<std::pair<int32_t, int32_t>> v;
  return v;
}

inline void recSound(int32_t id, int32_t x, int32_t y, int32_t z) { sounds().push_back({id, x, y, z, false}); }
inline void recDelayed(int32_t id, int32_t x, int32_t y, int32_t z) { sounds().push_back({id, x, y, z, true}); }
inline void recSend(const DCB*, int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, int32_t kind) {
  sent().push_back({kind, CombatShot{x, y, z, heading, pitch}});
}
inline void recGroupBit(int32_t a, int32_t b) { groupBits().push_back({a, b}); }

// Box faces: every object with a fake model is a cube of the shape's
// half-size about its position, turned by its heading; 12 one-sided faces.
inline int32_t halfOf(const DCB* o) {
  return reinterpret_cast<const movetest::FakeModel*>(o->model)->shape.halfSize;
}
inline int fakeModel(const DCB* o, int32_t* radius, int32_t* parts) {
  if (!o->model) return 0;
  *radius = halfOf(o) * 2;
  *parts = 1;
  return 1;
}
inline int fakePart(const DCB* o, int32_t part, Matrix34* m) {
  if (part != 0) return 0;
  const PosAngles pa{o->x, o->y, o->z, o->heading, 0, 0};
  mat_FromOrientation(m, &pa);
  return 1;
}
inline int32_t fakeFaceCount(const DCB*, int32_t part) { return part == 0 ? 12 : 0; }
inline int fakeFace(const DCB* o, int32_t, int32_t index, LosFace* f) {
  benchworld::CubeFace(halfOf(o), index, f);
  return 1;
}
inline const LosGeometry kFakeFaces = {fakeModel, fakePart, fakeFaceCount, fakeFace};

inline int32_t fakeParts(const DCB* p, CombatPart* parts, int32_t max) {
  const int32_t n = std::min<int32_t>(max, COMBAT_POSE_PARTS);
  for (int32_t i = 0; i < n; i++) {
    const PosAngles pa{p->x, p->y, p->z + partHeight(i), p->heading, p->pitch, 0};
    mat_FromOrientation(&parts[i].toWorld, &pa);
    parts[i].centre = {p->x, p->y, p->z + partHeight(i)};
    parts[i].radius = kPartRadius;
  }
  return n;
}
// Part 1 of every box is breakable: the upper half of the cube.
inline int fakePartBox(const DCB* o, int32_t part, Point3* mn, Point3* mx, uint32_t* flags) {
  if (!o->model || part < 0 || part > 1) return 0;
  const int32_t h = halfOf(o);
  *mn = {o->x - h, o->y - h, part == 1 ? o->z : o->z - h};
  *mx = {o->x + h, o->y + h, o->z + h};
  *flags = part == 1 ? COMBAT_PART_BREAKABLE : 0;
  return 1;
}
inline int32_t fakePartCount(const DCB* o) { return o->model ? 2 : 0; }
inline const CombatGeometry kFakeGeometry = {fakeParts, fakePartBox, fakePartCount, nullptr, nullptr};

class CombatScene : public movetest::MoveScene {
 protected:
  void SetUp() override {
    movetest::MoveScene::SetUp();
    if (HasFatalFailure()) return;
    sounds().clear();
    sent().clear();
    groupBits().clear();
    g_session.multiplayer = 0;
    g_session.serverHere = 0;
    g_session.gameOptions = 0;
    writeItems();
    wpn_InitNames(nullptr);
    CombatHooks h{};
    h.soundAt = recSound;
    h.soundDelayed = recDelayed;
    combat_SetHooks(&h);
    combat_SetGeometry(&kFakeGeometry, &kFakeFaces);
    listener_Set(0, 0, -1000 * kOne);  // far from everything
    wthr_Clear();
    MoveHooks mh = move_Hooks();
    mh.rounds = round_TickHook;
    mh.blasts = round_BlastHook;
    mh.deathSlot = fire_DeathSlotHook;
    move_SetHooks(&mh);
    round_InitAll();
    dcb_ClearDangerZones();
    dcb_PrepareEffects();
    person_.hp[1] = 0;
    deco_.hp[1] = 0;
  }
  void TearDown() override {
    combat_SetHooks(nullptr);
    netfire_SetHooks(nullptr);
    listener_Reset();
    combat_SetGeometry(nullptr, nullptr);
    fx_SetLoader(nullptr);
    g_session.gameOptions = 0;
    item_FreeDefs();
    movetest::MoveScene::TearDown();
  }

  // Items: the effect kinds' items, the round models, debris, bodies and
  // canopies (none with a graphic), effect life 60 where none loads.
  void writeItems() {
    std::vector<KitItem> items;
    KitItem none;
    none.name = "none";
    none.type = "marker";
    items.push_back(none);
    std::vector<int32_t> ids = {4001, 4033, 4042, 4046, 4058, 4048, 4051, 4075, 5310, 5311, 5312, 5313};
    for (int32_t id = 7001; id <= 7053; id++) ids.push_back(id);
    for (int32_t id : ids) {
      KitItem it;
      it.name = "item" + std::to_string(id);
      it.id = id;
      it.type = id >= 7000 ? "effect" : id == 4046 ? "object" : "object";
      if (id == 7037) it.attrib = {"pfoil"};
      items.push_back(it);
    }
    std::string err;
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, true, UTIL_DEF_KEY, &err)) << err;
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
  }

  // Item id of an effect in the ring slot, 0 when free.
  static int32_t effectId(int32_t slot) {
    const DCB* e = dcb_At(DCB_EFFECTS, slot);
    return e && e->itemIndex > 0 && e->def ? e->def->id : 0;
  }
  static std::vector<int32_t> effectIds() {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < dcb_Count(DCB_EFFECTS); i++)
      if (effectId(i)) v.push_back(effectId(i));
    return v;
  }
  static std::vector<int32_t> soundIds() {
    std::vector<int32_t> v;
    for (const SoundRec& s : sounds()) v.push_back(s.id);
    return v;
  }
  static int32_t countSound(int32_t id) {
    int32_t n = 0;
    for (const SoundRec& s : sounds()) n += s.id == id;
    return n;
  }
  static int32_t liveRounds() {
    int32_t n = 0;
    for (int32_t i = 0; i < ROUND_RING; i++)
      if (round_At(i)->itemIndex != 0) n++;
    return n;
  }

  // A shot from (x, y, z) along heading and pitch.
  static CombatShot shotAt(int32_t x, int32_t y, int32_t z, uint32_t heading = 0, uint32_t pitch = 0) {
    return CombatShot{x, y, z, heading, pitch};
  }
};

}  // namespace combattest
