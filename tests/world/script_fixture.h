// Shared set-up of the mission scripting tests: an items file with a soldier,
// area and insertion markers, a crate and a waypoint; missions built with the
// kit and loaded from memory; recorders for the script hooks.
#pragma once
#include <string>
#include <vector>

#include "core/session.h"
#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "world/evt.h"
#include "world/mission.h"
#include "world_fixture.h"

namespace worldtest {


// The recorders are plain functions with no object to write to, so the log is a function-local
// static. It outlives a single test and holds the numbers in call order until SetUp clears it.
inline std::vector<int32_t>& texts() {
  static std::vector<int32_t> v;
  return v;
}
inline std::vector<int32_t>& winners() {
  static std::vector<int32_t> v;
  return v;
}
inline void recText(int32_t n) { texts().push_back(n); }
inline void recWinner(int32_t w) { winners().push_back(w); }

// Positions are given in whole units and shifted to 16.16, so x = 3 is stored as 0x30000 and a
// fraction can't be expressed. Fields not set here keep the defaults of KitBmsRecord.
inline KitBmsRecord rec(uint32_t id, int32_t x, int32_t y, int8_t group = 0, int8_t team = 0) {
  KitBmsRecord r;
  r.itemId = id;
  r.x = x << 16;
  r.y = y << 16;
  r.group = group;
  r.team = team;
  return r;
}
// 6013 must stay the id of the "area" marker that SetUp writes to items.def. The number is
// narrowed to int8_t, so use at most 127.
inline KitBmsRecord area(int32_t number, int32_t x, int32_t y, int32_t z = 0) {
  KitBmsRecord r = rec(6013, x, y);
  r.pathPoint = int8_t(number);
  r.z = z << 16;
  return r;
}

inline KitBmsTrigger trig(int32_t type, int32_t subtype, int32_t a, int32_t b = 0, int32_t c = 0, uint32_t flags = 0) {
  KitBmsTrigger t;
  t.type = type;
  t.subtype = subtype;
  t.a = a;
  t.b = b;
  t.c = c;
  t.flags = flags;
  return t;
}
inline KitBmsAction act(int32_t type, int32_t a = 0, int32_t b = 0, int32_t valueType = 0) {
  KitBmsAction x;
  x.type = type;
  x.a = a;
  x.b = b;
  x.valueType = valueType;
  return x;
}
// An event over the next triggers and actions of the mission.
inline void addEvent(KitBmsMission& m, std::vector<KitBmsTrigger> t, std::vector<KitBmsAction> a, uint8_t flags = 0,
              int16_t delay = 0, int16_t rearm = 0) {
  KitBmsEvent e;
  e.flags = flags;
  // The start indices are the list sizes before the appends below: with 2 triggers present and 3
  // added, firstTrigger is 2 and triggerCount 3. Taken after the inserts, they would point past
  // the event's own entries.
  e.firstTrigger = int32_t(m.triggers.size());
  e.firstAction = int32_t(m.actions.size());
  e.triggerCount = uint8_t(t.size());
  // Narrower than the trigger count: 127 actions fit, against 255 triggers.
  e.actionCount = int8_t(a.size());
  e.delay = delay;
  e.rearmDelay = rearm;
  m.events.push_back(e);
  m.triggers.insert(m.triggers.end(), t.begin(), t.end());
  m.actions.insert(m.actions.end(), a.begin(), a.end());
}

struct ScriptTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    session_Reset();
    auto item = [](const char* name, int32_t id, const char* type, std::vector<std::string> attrib = {}) {
      KitItem it;
      it.name = name;
      it.id = id;
      it.type = type;
      it.attrib = std::move(attrib);
      return it;
    };
    std::vector<KitItem> items = {
        item("placeholder", 1, ""),        item("soldier", 5300, "person", {"aidata"}),
        item("area", 6013, "marker"),      item("insertion", 6088, "marker"),
        item("crate", 2000, "decoration"), item("waypoint", 6005, "marker"),
    };
    // Index 1 is the soldier, so these two lines depend on the order of the list above.
    items[1].aiFunction = "org0";
    items[1].hp = {40};
    std::string err;
    // Written and read back with the same key; a failure here ends SetUp before the items are
    // bound or the hooks set.
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, true, UTIL_DEF_KEY, &err)) << err;
    ASSERT_EQ(1, item_LoadDefs("items.def", UTIL_DEF_KEY));
    obj_BindItems();
    texts().clear();
    winners().clear();
    ScriptHooks h{};
    h.triggeredText = recText;
    h.endRound = recWinner;
    evt_SetHooks(&h);
    evt_ResetToggle();
    evt_SetMissionFlags(0);
  }
  // The hooks are detached first, so the recorders are out of the way while the world is cleared;
  // the base fixture goes last, mirroring SetUp.
  void TearDown() override {
    evt_SetHooks(nullptr);
    mission_ClearWorld();
    WorldTest::TearDown();
  }
  bool load(const KitBmsMission& m) {
    std::vector<uint8_t> image;
    std::string err;
    // A failed build marks the test as failed but doesn't stop it: the load still runs on whatever
    // the image holds.
    EXPECT_TRUE(kit_BmsBuild(m, &image, &err)) << err;
    return mission_LoadWorldMemory(image.data(), image.size(), nullptr) == 1;
  }
  // Returns only the first of the two words of objective bits; the second is dropped.
  static uint32_t objective0() {
    uint32_t a = 0, b = 0;
    evt_GetObjectiveBits(&a, &b);
    return a;
  }
};

}  // namespace worldtest
