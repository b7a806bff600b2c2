// The mission start's work on the loaded world: models, soldier weapons,
// special names, marker sounds, settling and snapping.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/bytes.h"
#include "core/math.h"
#include "core/session.h"
#include "render/modelbin.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/objgrid.h"
#include "world/player.h"
#include "world/terrain.h"

namespace {

// Indexed by mission weapon number. Entries 5 and 6 both give 23, so the translation cannot be
// reversed.
constexpr int32_t kWeaponTable[MISSION_WEAPONS] = {0, 8, 35, 36, 32, 23, 23, 20, 26, 5, 4};

struct SpecialName {
  int32_t id;
  const char* text;
};
constexpr SpecialName kSpecialNames[] = {
    {3099, "STROVER66"}, {4035, "STROVER19"}, {4036, "STROVER20"}, {4043, "STROVER21"}, {4044, "STROVER22"},
    {4128, "STROVER60"}, {4136, "STROVER68"}, {4137, "STROVER67"}, {6026, "STROVER23"}, {6027, "STROVER24"},
    {6028, "STROVER25"}, {6092, "STROVER69"}, {6093, "STROVER70"},
};

constexpr int32_t kSinglePlayerOnly[] = {5002, 5038, 5048, 5049};
constexpr uint32_t kHighPlacement = 0x640000;  // 100.0 above ground
constexpr uint32_t kSnapFlag = 0x200;
constexpr uint32_t kHighFlag = 0x20;
constexpr uint32_t kLinkAttribute = 0x800;
constexpr int32_t kLinkTarget = 2025;

// Index 0 stands for no item, as it does for an empty slot in forEach, so an id that is not found
// is ignored.
void enableId(int32_t id) {
  const int32_t i = item_FindById(id);
  if (i > 0 && i < item_Count()) dcb_EnableItemType(i);
}

// Items, decorations and organics: the tables whose objects have models.
constexpr DcbTable kModelTables[] = {DCB_ITEMS, DCB_DECORATIONS, DCB_ORGANICS};

// Visits the occupied slots in table order. The count is taken once and each slot is looked up
// afresh, so a callback may free the object it was given.
template <typename Fn>
void forEach(DcbTable table, Fn fn) {
  const int32_t n = dcb_Count(table);
  for (int32_t s = 0; s < n; s++) {
    DCB* d = dcb_At(table, s);
    if (d && d->itemIndex) fn(d);
  }
}

// Health is a 16-bit field, so a definition's 40000 becomes 32767 instead of wrapping to a
// negative number.
int16_t clampHp(int32_t v) { return int16_t(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v); }

}  // namespace

int32_t game_SoldierWeapon(int32_t w) { return w >= 0 && w < MISSION_WEAPONS ? kWeaponTable[w] : 0; }

// Must run once per loaded mission. A second pass would translate the results again: 1 becomes 8,
// and 8 would become 26.
void game_TranslateWeapons() {
  forEach(DCB_ORGANICS, [](DCB* d) {
    if (d->brain) d->brain->weapon = game_SoldierWeapon(d->brain->weapon);
  });
}

void game_LoadMissionModels() {
  const MissionHeader* h = mission_Header();
  const bool night = (h->flags & MISSION_F_NIGHT) != 0;
  const bool cold = h->worldVariant == 2;
  const int32_t pairs[4][2] = {{5300, 5302}, {5304, 5305}, {5306, 5307}, {5308, 5309}};
  // Night selects the second half of the table and cold the second entry of each half, so a cold
  // night gives 3, the pair 5308 and 5309.
  const int pair = (night ? 2 : 0) + (cold ? 1 : 0);
  enableId(pairs[pair][0]);
  enableId(pairs[pair][1]);
  player_EnableLoadout();
  dcb_PrepareEffects();
  // All types in use are enabled in a pass of their own before the next pass copies the model
  // pointers out of the definitions.
  for (DcbTable t : kModelTables) forEach(t, [](DCB* d) { dcb_EnableItemType(d->itemIndex); });
  for (DcbTable t : kModelTables)
    forEach(t, [t](DCB* d) {
      ItemDef* def = item_Get(d->itemIndex);
      d->def = def;
      if (!def) return;
      d->model = def->model;
      d->health = clampHp(def->hp[0]);
      if (t == DCB_ORGANICS) {
        // An object that already has an animation player gives it up first, otherwise binding
        // again would leak it.
        if (d->anim) ksa_FreePlayer(d->anim);
        d->anim = def->skeleton ? ksa_NewPlayer(def->skeleton) : nullptr;
      } else {
        d->husk = def->huskModel;
      }
    });
  objgrid_Invalidate();  // the decorations have their models now
  // Comes after the binding above, because the removal compares ids through d->def.
  if (g_session.multiplayer || (g_session.gameOptions & 0x20u))
    forEach(DCB_ORGANICS, [](DCB* d) {
      for (int32_t id : kSinglePlayerOnly)
        if (d->def && d->def->id == id) {
          dcb_Free(d);
          return;
        }
    });
  // A path follower starts at the speed of its path's first waypoint.
  forEach(DCB_ORGANICS, [](DCB* d) {
    if (!d->brain || d->brain->pathMode != 1) return;
    const MissionPath* path = mission_Path(d->brain->path);
    if (!path || path->count <= 0) return;
    // The path's points are slots of the marker table, and the marker found there supplies the
    // speed. An empty path or slot leaves the object's own speed.
    const DCB* first = dcb_At(DCB_MARKERS, path->points[0]);
    if (first && first->itemIndex) d->speed = first->speed;
  });
}

// Needs the definitions bound by game_LoadMissionModels; items without one keep their names.
void game_NameSpecialObjects() {
  forEach(DCB_ITEMS, [](DCB* d) {
    if (!d->def) return;
    for (const SpecialName& n : kSpecialNames)
      if (d->def->id == n.id) {
        std::snprintf(d->name, sizeof d->name, "%s", game_Text("Overlays", n.text));
        if (n.id == 3099 && d->k[0] == 0) d->k[0] = 6;
      }
  });
}

void game_SnapObject(DCB* object) {
  if (!object) return;
  // Squared distances carry 8 fraction bits here, so this limit is 256 square units: only points
  // less than 16 units away can win.
  int64_t best = 0x10000;
  int32_t bx = object->x, by = object->y, bz = object->z;
  bool any = false;
  auto consider = [&](DCB* other) {
    if (other == object || !other->model) return;
    const SubModelHeader* sub = other->model->subModels[0];
    if (!sub || sub->rec12Count <= 0 || !sub->rec12) return;
    PosAngles pa{other->x, other->y, other->z, other->heading, other->pitch, other->roll};
    Matrix34 m;
    mat_FromOrientation(&m, &pa);
    for (int32_t i = 0; i < sub->rec12Count; i++) {
      const uint8_t* r = sub->rec12[i].raw;
      Point3 p{int32_t(rd_u32le(r)), int32_t(rd_u32le(r + 4)), int32_t(rd_u32le(r + 8))}, w;
      mat_TransformPoint(&m, &p, &w);
      const int64_t dx = (int64_t(w.x) - object->x) >> 8, dy = (int64_t(w.y) - object->y) >> 8,
                    dz = (int64_t(w.z) - object->z) >> 8;
      // Points 256 units or more away on an axis are dropped early, which also keeps the squares
      // small.
      if (dx <= -0x10000 || dx >= 0x10000 || dy <= -0x10000 || dy >= 0x10000 || dz <= -0x10000 || dz >= 0x10000)
        continue;
      const int64_t d2 = (dx * dx + dy * dy + dz * dz) >> 8;
      // The strict test keeps the first of equally near points, and decorations are searched
      // before items.
      if (d2 < best) {
        best = d2;
        bx = w.x;
        by = w.y;
        bz = w.z;
        any = true;
      }
    }
  };
  forEach(DCB_DECORATIONS, consider);
  forEach(DCB_ITEMS, consider);
  if (any) {
    object->x = bx;
    object->y = by;
    object->z = bz;
  }
}

// Must run once per load, since it turns heights above ground into absolute ones in place; a
// second run would add the ground again.
void game_SettleObjects() {
  forEach(DCB_ORGANICS, [](DCB* d) {
    // Tested while z is still the height above ground.
    if (d->z >= int32_t(kHighPlacement)) d->flags |= kHighFlag;
    // Organics get 1.0 extra: ground 20.0 and height 3.0 give 24.0. The sums saturate instead of
    // wrapping.
    d->z = game_AddSaturated(game_AddSaturated(terr_GroundHeight(d->x, d->y), d->z), 0x10000);
    if (d->brain) d->brain->start[2] = d->z;
  });
  for (DcbTable t : {DCB_ITEMS, DCB_DECORATIONS, DCB_MARKERS})
    forEach(t, [](DCB* d) {
      d->z = game_AddSaturated(terr_GroundHeight(d->x, d->y), d->z);
      if (d->brain) d->brain->start[2] = d->z;
    });
  // Snapping waits until all tables are settled, because it compares absolute positions of objects
  // from different tables.
  for (DcbTable t : {DCB_ORGANICS, DCB_ITEMS, DCB_DECORATIONS, DCB_MARKERS})
    forEach(t, [](DCB* d) {
      if (d->flags & kSnapFlag) game_SnapObject(d);
    });
  forEach(DCB_ITEMS, [](DCB* d) {
    if (!d->def || !(d->def->attrib & kLinkAttribute)) return;
    bool firstFound = false;
    forEach(DCB_ITEMS, [&](DCB* other) {
      if (other == d || !other->def || other->def->id != kLinkTarget) return;
      const ObjRef r = dcb_Ref(other);
      if (!firstFound) {
        // The first matching item in table order becomes the leader. Each later one overwrites
        // trainLink, so with three matches the last remains there.
        d->leader = r;
        firstFound = true;
      } else {
        d->trainLink = r;
      }
    });
  });
}
