// The sample's combat items and models.
#include "tools/kit/sample_combat.h"

#include <string>

#include "tools/kit/model3di.h"
#include "tools/kit/sample_models.h"

namespace {

// Supplies the sample's combat content as three separate pieces: item records, the models they
// show, and one barrier placed in a mission. Nothing is shared in memory, so the pieces are tied
// by values alone. An item's graphic has to equal a file name in the model list, and the placed
// record has to carry the id of the barrier item. The functions can run in any order, but a
// renamed model or changed id must be altered on both sides.
KitItem item(const std::string& name, int32_t id, const char* type, const std::string& graphic = "") {
  KitItem it;
  it.name = name;
  it.id = id;
  it.type = type;
  it.graphic = graphic;
  return it;
}

}  // namespace

std::vector<KitItem> kit_CombatItems() {
  std::vector<KitItem> v;
  v.push_back(item("rocket", 4001, "object", "rocket.3di"));
  v.push_back(item("grenade", 4033, "object", "grenade.3di"));
  // Shares the rocket's model file, so the model list has no entry of its own for it.
  KitItem missile = item("missile", 4042, "object", "rocket.3di");
  missile.ambients = {{"missile", 0}};
  v.push_back(missile);
  v.push_back(item("attached fire", 4046, "object"));
  v.push_back(item("charge", 4051, "object"));
  // Seven records, "part 4064" to "part 4070", all with an empty graphic.
  for (int32_t id = 4064; id <= 4070; ++id) v.push_back(item("part " + std::to_string(id), id, "object"));
  v.push_back(item("flare", 4075, "object"));
  // The bodies of the two-variant soldiers share the soldier's files.
  for (int32_t id : {5310, 5311, 5312, 5313}) {
    KitItem body = item("body " + std::to_string(id), id, "person", "soldier.3di");
    body.chrFile = KIT_SAMPLE_SKELETON;
    body.animDef = KIT_SAMPLE_ANIM_TABLE;
    v.push_back(body);
  }
  // Effects: the ones that show get a small animated quad.
  struct Fx {
    int32_t id;
    const char* graphic;
  };
  // Only a lookup from id to model file: a row here creates no item unless its id is also in the
  // ids list below.
  const Fx shown[] = {{7001, "puff.3di"},  {7013, "blast.3di"}, {7014, "splash.3di"}, {7015, "splash.3di"},
                      {7023, "blast.3di"}, {7030, "blast.3di"}, {7047, "chip.3di"},   {7048, "chip.3di"},
                      {7049, "chip.3di"},  {7051, "smoke.3di"}, {7052, "ember.3di"},
                      {7037, "canopy.3di"}, {7038, "canopy2.3di"}};
  auto graphicOf = [&shown](int32_t id) -> std::string {
    for (const Fx& f : shown)
      if (f.id == id) return f.graphic;
    // An id without a row still becomes an item, just with no graphic; 7002 is one.
    return "";
  };
  // The ids are listed in ascending order without repeats, and each one yields exactly one record.
  std::vector<int32_t> ids;
  for (int32_t id = 7001; id <= 7018; ++id) ids.push_back(id);
  for (int32_t id : {7023, 7030, 7037, 7038}) ids.push_back(id);
  for (int32_t id = 7039; id <= 7044; ++id) ids.push_back(id);
  for (int32_t id = 7047; id <= 7053; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    KitItem fx = item("effect " + std::to_string(id), id, "effect", graphicOf(id));
    if (id == 7037) fx.attrib = {"pfoil"};
    if (id >= 7047 && id <= 7049) fx.moveFunction = "gdeb";  // a blown-off part's pieces fly and fall
    v.push_back(fx);
  }
  KitItem barrier = item("barrier", KIT_SAMPLE_BARRIER_ID, "decoration", "barrier.3di");
  barrier.hp = {80, 10, 0};
  v.push_back(barrier);
  return v;
}

std::vector<KitSampleModel> kit_CombatModels() {
  return {{"rocket.3di", kit_Model3diBox("rocket", 0x1000)},
          {"grenade.3di", kit_Model3diBox("grenade", 0x1000)},
          {"puff.3di", kit_Model3diEffect("puff", 4, 6, 200, 190, 170)},
          {"blast.3di", kit_Model3diEffect("blast", 6, 8, 255, 160, 40)},
          {"splash.3di", kit_Model3diEffect("splash", 4, 8, 170, 200, 255)},
          {"chip.3di", kit_Model3diEffect("chip", 1, 60, 120, 100, 80)},
          {"smoke.3di", kit_Model3diEffect("smoke", 4, 15, 110, 110, 110)},
          {"ember.3di", kit_Model3diEffect("ember", 3, 10, 255, 200, 64)},
          {"barrier.3di", kit_Model3diBreakable("barrier")},
          {"canopy.3di", kit_ModelCanopy("canopy", true)},
          {"canopy2.3di", kit_ModelCanopy("canopy2", false)}};
}

// Appends to m, which must not be null. A second call would add a second barrier with the same
// serial.
void kit_CombatMission(KitBmsMission* m) {
  KitBmsRecord barrier;
  barrier.itemId = KIT_SAMPLE_BARRIER_ID;
  barrier.serial = 310;
  // Off the crates' and the patrol's reach, so their near lists stay as they are.
  barrier.x = 110 << 16;
  // Positions keep whole units above the low 16 bits, so 165 is stored as 10813440.
  barrier.y = 165 << 16;
  barrier.z = 0;  // on the ground
  m->decorations.push_back(barrier);
}
