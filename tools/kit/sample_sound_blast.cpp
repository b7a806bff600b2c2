#include "tools/kit/sample_sound_blast.h"

#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "tools/kit/sample_nav.h"

namespace km = kit_mission;

std::vector<KitItem> kit_SampleSoundItems() {
  KitItem mine;
  mine.name = "mine";
  mine.id = KIT_SAMPLE_MINE_ID;
  mine.type = "object";
  mine.graphic = "crate.3di";
  mine.attrib = {"movecb"};
  mine.hp = {1};  // armed: a mine with no health left has gone off
  return {mine};
}

KitBmsMission kit_SampleBlastMission() {
  KitBmsMission m = kit_SampleMission();
  // Without the documents case near the spawn: with it there, the near
  // blast's sound carries on into the quiet between the two blasts that the
  // sound tests listen to.
  std::erase_if(m.items, [](const KitBmsRecord& r) { return r.itemId == uint32_t(KIT_SAMPLE_CASE_ID); });
  const int8_t group = int8_t(m.groups.size());  // a group of their own, outside every event
  m.groups.resize(m.groups.size() + 1);
  uint32_t serial = 900;
  for (int32_t x : {KIT_SAMPLE_NEAR_MINE_X, KIT_SAMPLE_FAR_MINE_X}) {
    KitBmsRecord mine;
    mine.itemId = KIT_SAMPLE_MINE_ID;
    mine.serial = serial++;
    mine.x = x << 16;
    mine.y = KIT_SAMPLE_SPAWN_Y << 16;
    m.items.push_back(mine);
    KitBmsRecord soldier;
    soldier.itemId = uint32_t(km::AI_SOLDIER);
    soldier.serial = serial++;
    soldier.x = x << 16;
    soldier.y = KIT_SAMPLE_SPAWN_Y << 16;
    soldier.heading = 270;
    soldier.team = km::ENEMY_TEAM;
    soldier.group = group;
    soldier.weapon = km::ENEMY_WEAPON;
    m.organics.push_back(soldier);
  }
  return m;
}
