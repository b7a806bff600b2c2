// Sample content of the command pipeline and the local player.
#include "tools/kit/sample_commands.h"

#include <algorithm>
#include <set>

#include "tools/kit/model3di.h"
#include "tools/kit/sample_mission.h"
#include "world/player.h"
#include "world/wpn.h"

namespace {

// Builds the items and models for the guns that players and computer soldiers carry, plus some
// command texts. The items come from the built-in weapon tables: gear choices lead to weapons, and
// weapons to gun and world item ids. Every gun item then shares one model file and every world
// item another, so these two names link the item list to the model list. The item function needs
// the other content's records first, because it leaves out ids already used there.
constexpr const char* kGunModel = "gun.3di";
constexpr const char* kGunWorldModel = "gunworld.3di";

// A barrel of the box's shape stretched along x, its vertex 0 at the front
// (the muzzle point the weapons name).
KitSubModel barrel(const char* name, int32_t half, int stretch) {
  // Only the first sub-model of the box is used; the rest of that model is dropped.
  KitSubModel s = kit_Model3diBox(name, half).subModels[0];
  s.name = name;
  // The minus sign mirrors the shape along x, which swaps its front and back. The result must fit
  // 16 bits: an x of -0x1000 with stretch 6 gives 0x6000, but stretch 8 would give 32768, one too
  // many.
  for (KitVertex& v : s.vertices) v.x = int16_t(-v.x * stretch);
  s.radius = half * 2 * stretch;
  return s;
}

// Appends a part to a sub-model as a group of its own (indices stay local to
// the group; materials follow the model's).
void appendGroup(KitSubModel* to, const KitSubModel& part) {
  // Counted before anything is appended, as this is the shift for the part's material numbers.
  // With one material already present, the part's material 0 becomes 1.
  const int32_t materials = int32_t(to->materials.size());
  for (const KitGroup& g : part.groups) to->groups.push_back(g);
  to->vertices.insert(to->vertices.end(), part.vertices.begin(), part.vertices.end());
  to->normals.insert(to->normals.end(), part.normals.begin(), part.normals.end());
  // Taken by value, so the shift changes the copy and leaves the part as it was.
  for (KitFace f : part.faces) {
    f.material += materials;
    to->faces.push_back(f);
  }
  to->materials.insert(to->materials.end(), part.materials.begin(), part.materials.end());
}

}  // namespace

std::vector<int32_t> kit_SampleGearChoices() { return {5, 10, 21, 1, 26, 19, 2, 35}; }

std::vector<KitItem> kit_SampleGunItems(const std::vector<KitItem>& existing) {
  // Sets drop the repeats that arise when choices share a weapon, and give the items in ascending
  // id order whatever the order of the choices.
  std::set<int32_t> guns, world, taken;
  for (const KitItem& it : existing) taken.insert(it.id);
  const WeaponChoice* choices = wpn_BuiltinChoices();
  const PlayerWeapon* weapons = wpn_BuiltinWeapons();
  for (int32_t c : kit_SampleGearChoices()) {
    if (c < 0 || c >= WPN_CHOICES) continue;
    for (int32_t w : choices[c].weapons) {
      // Weapon number 0 is skipped along with numbers outside the table, so it never reaches the
      // lookup.
      if (w <= 0 || w >= WPN_WEAPONS) continue;
      if (weapons[w].gunItem > 0) guns.insert(weapons[w].gunItem);
      if (weapons[w].worldItem > 0) world.insert(weapons[w].worldItem);
    }
  }
  // The computer soldiers fire from their gun's world model.
  for (int32_t w : kit_SampleMissionWeapons())
    if (w > 0 && w < WPN_WEAPONS && weapons[w].worldItem > 0) world.insert(weapons[w].worldItem);
  std::vector<KitItem> items;
  for (int32_t id : guns) {
    if (taken.count(id)) continue;
    KitItem it;
    it.name = "gun " + std::to_string(id);
    it.id = id;
    it.type = "object";
    it.graphic = kGunModel;
    items.push_back(it);
  }
  for (int32_t id : world) {
    // An id that is both a gun and a world item gets one record, the gun's, and so shows the gun
    // model.
    if (guns.count(id) || taken.count(id)) continue;
    KitItem it;
    it.name = "weapon " + std::to_string(id);
    it.id = id;
    it.type = "object";
    it.graphic = kGunWorldModel;
    items.push_back(it);
  }
  // The nav point obeys the same rule as the guns: an id already taken is not added again.
  if (taken.count(PLAYER_ITEM_WAYPOINT)) return items;
  KitItem waypoint;
  waypoint.name = "nav point";
  waypoint.id = PLAYER_ITEM_WAYPOINT;
  waypoint.type = "marker";
  items.push_back(waypoint);
  return items;
}

std::vector<KitSampleModel> kit_SampleGunModels() {
  KitModel gun = kit_Model3diBox("gun", 0x800);
  // The box serves only as a shell here; its sub-models give way to the gun at index 0 and the
  // flashes at 1 and 2.
  gun.subModels.clear();
  gun.subModels.push_back(barrel("gun", 0x800, 8));
  gun.subModels.push_back(barrel("flash1", 0x600, 1));
  gun.subModels.push_back(barrel("flash2", 0x400, 2));
  KitModel world = kit_Model3diBox("gunworld", 0x1000);
  world.subModels[0] = barrel("gunworld", 0x1000, 6);
  // Groups 1 and 2: the muzzle flashes a soldier's weapon shows as he fires,
  // centred on the muzzle (vertex 0).
  for (int k = 1; k <= 2; ++k) {
    KitSubModel flash = barrel(k == 1 ? "wflash1" : "wflash2", k == 1 ? 0x800 : 0x600, k);
    // Moves the flash from the origin to the muzzle. The barrel's vertex 0 can be read again in
    // the second round because appendGroup adds vertices at the end.
    for (KitVertex& v : flash.vertices) v.x = int16_t(v.x + world.subModels[0].vertices[0].x);
    appendGroup(&world.subModels[0], flash);
  }
  return {{kGunModel, gun}, {kGunWorldModel, world}};
}

// None of these names occurs in the "Misc" group of kit_SampleHudTexts, so the two lists can be
// joined without losing a text.
std::vector<KitStrItem> kit_SampleCommandMiscTexts() {
  return {
      {"STRMISC04", "Name tags: off"},
      {"STRMISC05", "Name tags: all"},
      {"STRMISC33", "Name tags: team"},
      {"STRMISC06", "Command:"},
      {"STRMISC09", "Y"},
      {"STRMISC10", "N"},
      {"STRMISC18", "Server locked"},
      {"STRMISC19", "Server open"},
      {"STRMISC20", "Verbose messages on"},
      {"STRMISC21", "Verbose messages off"},
      {"STRMISC22", "Say:"},
      {"STRMISC23", "Say to team:"},
      {"STRMISC24", "Say to red:"},
      {"STRMISC25", "Say to blue:"},
      {"STRMISC26", "Unlimited rounds"},
      {"STRMISC27", "Brightness $A"},
      {"STRMISC28", "Mouse scale $A"},
  };
}

std::vector<KitStrGroup> kit_SampleCommandTexts() {
  return {{"Fire Missions", {{"REQUESTED", "Fire mission requested"}}}};
}
