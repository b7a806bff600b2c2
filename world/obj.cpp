// Think and move tables, item binding, object creation.
#include "world/obj.h"

#include <cstring>
#include <strings.h>

#include "audio/sdef.h"
#include "world/ai.h"
#include "world/effects.h"
#include "world/ksa.h"

int16_t obj_DamageAmount = 0;
int32_t obj_DamagePart = 0;

void obj_ThinkNull(DCB* dcb, int32_t /*event*/) {
  if (dcb) dcb->countdown = OBJ_COUNTDOWN_NEVER;
}
void obj_Nothing(DCB* /*dcb*/) {}
void obj_NothingThink(DCB* /*dcb*/, int32_t /*event*/) {}

namespace {

constexpr uint32_t code(const char (&t)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// The kinds' own handlers come with the AI, vehicles, effects, destructibles
// and creatures; until then every tag binds the "null" handlers, so such an
// object thinks once and rests. The comment names each kind's handler.
#define THINK(tag, codeTag) {tag, code(codeTag), obj_ThinkNull, nullptr}
const ObjKindEntry kThink[OBJ_THINK_KINDS] = {
    {"null", code("null"), obj_ThinkNull, nullptr},
    THINK("bld2", "bldg"),  // obj_ThinkBld2: collapsing building
    THINK("boat", "boat"),  // obj_ThinkBoat: path-following boat
    THINK("loco", "loco"),  // obj_ThinkLoco: locomotive
    {"org0", code("org0"), obj_NothingThink, nullptr},  // inert person
    {"org1", code("org1"), obj_ThinkOrg1, nullptr},  // AI soldier
    {"plyr", code("plyr"), obj_ThinkPlyr, nullptr},  // human player's soldier
    THINK("brrl", "brrl"),  // obj_ThinkBrrl: explosive barrel
    THINK("clay", "clay"),  // obj_ThinkClay: claymore
    THINK("cly2", "cly2"),  // obj_ThinkCly2: claymore with proximity trigger
    THINK("schg", "schg"),  // obj_ThinkSchg: satchel charge
    THINK("dec0", "dec0"),  // obj_ThinkDec0: decoration with interrupt sound
    THINK("ibom", "ibom"),  // obj_ThinkIbom: destructible that blows up
    THINK("sgen", "sgen"),  // obj_ThinkSgen: smoke and debris generator
    THINK("smok", "smok"),  // obj_ThinkSmok: destructible that smokes
    THINK("snd0", "snd0"),  // obj_ThinkSnd0: ambient sound source
    THINK("snd1", "snd1"),  // obj_ThinkSnd1
    THINK("snd2", "snd2"),  // obj_ThinkSnd2
    THINK("snd3", "snd3"),  // obj_ThinkSnd3: interval from the item
    THINK("slgt", "slgt"),  // obj_ThinkSlgt: searchlight
    THINK("tree", "tree"),  // obj_ThinkTree
    THINK("veh0", "veh0"),  // obj_ThinkVeh0: ground vehicle
    THINK("helo", "helo"),  // obj_ThinkHelo: helicopter
    THINK("spar", "spar"),  // obj_ThinkSpar: sparrow
    THINK("sgul", "sgul"),  // obj_ThinkSgul: seagull
    THINK("btre", "btre"),  // obj_ThinkBtre: tree that releases birds
    THINK("prnh", "prnh"),  // obj_ThinkPrnh: piranha
    THINK("vult", "vult"),  // obj_ThinkVult: vulture
    THINK("mine", "mine"),  // obj_ThinkMine
    THINK("gnrc", "gnrc"),  // obj_ThinkGnrc: generic destructible, effect by item id
    THINK("gnrl", "gnrl"),  // obj_ThinkGnrl: generic destructible
    THINK("cact", "cact"),  // obj_ThinkCact: cactus
    THINK("lamp", "lamp"),  // obj_ThinkLamp
    THINK("palm", "palm"),  // obj_ThinkPalm
    THINK("oakt", "oakt"),  // obj_ThinkOakt: oak tree
    THINK("wdsm", "wdsm"),  // obj_ThinkWdsm: small wooden structure
    THINK("wdmd", "wdmd"),  // obj_ThinkWdmd: medium wooden structure
    THINK("wdlg", "wdlg"),  // obj_ThinkWdlg: large wooden structure
    THINK("bldg", "bldg"),  // obj_ThinkBldg: building
    THINK("peng", "peng"),  // obj_ThinkPeng: penguin
    THINK("vtrg", "vtrg"),  // obj_ThinkVtrg: trigger that destroys the nearest item 3062
};
#undef THINK

#define MOVE(tag) {tag, code(tag), nullptr, obj_Nothing}
const ObjKindEntry kMove[OBJ_MOVE_KINDS] = {
    MOVE("null"),
    MOVE("boat"),  // obj_MoveBoat
    MOVE("herc"),  // obj_MoveHerc
    MOVE("carg"),  // obj_MoveCarg
    MOVE("loco"),  // obj_MoveLoco
    MOVE("smok"),  // obj_MoveSmok
    {"smk2", code("smk2"), nullptr, obj_MoveSmk2},
    MOVE("slgt"),  // obj_MoveSlgt
    MOVE("veh0"),  // obj_MoveVeh0
    MOVE("helo"),  // obj_MoveHelo
    MOVE("spar"),  // obj_MoveSpar
    MOVE("sgul"),  // obj_MoveSgul
    MOVE("prnh"),  // obj_MovePrnh
    MOVE("para"),  // obj_MovePara
    MOVE("vult"),  // obj_MoveVult
    {"gdeb", code("gdeb"), nullptr, obj_MoveGdeb},
    MOVE("lamp"),  // obj_MoveLamp
    MOVE("psec"),  // obj_MovePsec
    MOVE("peng"),  // obj_MovePeng
    {"shck", code("shck"), nullptr, obj_MoveShck},
};
#undef MOVE

int32_t find_index(const ObjKindEntry* table, int n, const char* tag) {
  if (!tag) return 0;
  for (int i = 0; i < n; ++i)
    if (strcasecmp(table[i].tag, tag) == 0) return i;
  return 0;
}

int32_t g_spawnVariant = 0;
int32_t g_spawnNight = 0;
ObjRef g_localSoldier = OBJREF_NONE;
ObjRef g_placed = OBJREF_NONE;
uint32_t g_placedHeading = 0;
uint32_t g_placedPitch = 0;

constexpr int32_t kPlaceableItem = 4138;

}  // namespace

const ObjKindEntry* obj_ThinkEntry(int32_t i) { return (i >= 0 && i < OBJ_THINK_KINDS) ? &kThink[i] : nullptr; }
const ObjKindEntry* obj_MoveEntry(int32_t i) { return (i >= 0 && i < OBJ_MOVE_KINDS) ? &kMove[i] : nullptr; }
int32_t obj_FindThinkIndex(const char* tag) { return find_index(kThink, OBJ_THINK_KINDS, tag); }
int32_t obj_FindMoveIndex(const char* tag) { return find_index(kMove, OBJ_MOVE_KINDS, tag); }
ObjThinkFn obj_FindThinkHandler(const char* tag) { return kThink[obj_FindThinkIndex(tag)].think; }
ObjMoveFn obj_FindMoveHandler(const char* tag) { return kMove[obj_FindMoveIndex(tag)].move; }

void obj_BindItems() {
  for (int32_t i = 0; i < item_Count(); ++i) {
    ItemDef* d = item_Get(i);
    d->think = obj_FindThinkHandler(d->ai_function[0] ? d->ai_function : "Null");
    d->move = obj_FindMoveHandler(d->move_function[0] ? d->move_function : "Null");
    for (int s = 0; s < ITEM_AMBIENTS; ++s) d->ambientSound[s] = sdef_FindSound(d->ambient[s]);
  }
}

void obj_SetSpawnLook(int32_t worldVariant, int32_t night) {
  g_spawnVariant = worldVariant;
  g_spawnNight = night ? 1 : 0;
}

DCB* obj_SpawnOrganic(int32_t face, int32_t alt) {
  int32_t id;
  if (g_spawnVariant == 2)
    id = g_spawnNight ? (alt ? 5309 : 5308) : (alt ? 5305 : 5304);
  else
    id = g_spawnNight ? (alt ? 5307 : 5306) : (alt ? 5302 : 5300);
  // Item index 0 would read as a free slot, so that record cannot be used.
  const int32_t index = item_FindById(id);
  ItemDef* def = item_Get(index);
  if (!def || index == 0) return nullptr;
  DCB* table = dcb_Table(DCB_ORGANICS);
  for (int32_t s = 0; s < DCB_MAX_ORGANICS; ++s) {
    DCB* d = &table[s];
    if (d->itemIndex != 0) continue;
    dcb_ClearSlot(d);
    d->itemIndex = index;
    d->def = def;
    d->model = def->model;
    d->husk = nullptr;
    d->heldItem = -1;
    d->leader = d->carried = d->trainLink = d->owner = d->support = OBJREF_NONE;
    d->anim = ksa_NewPlayer(def->skeleton);
    ai_AllocBrain(d);
    d->flags = DCB_F_PLAYER_SOLDIER | DCB_F_OUT_OF_WORLD;
    d->group = 1;
    d->face = (face >= 0 && face <= 127) ? face : 0;  // faces 0..127
    d->think = def->think;
    d->move = def->move;
    d->health = static_cast<int16_t>(def->hp[0] > INT16_MAX ? INT16_MAX
                                     : def->hp[0] < INT16_MIN ? INT16_MIN
                                                              : def->hp[0]);
    dcb_RaiseCount(DCB_ORGANICS, s + 1);
    return d;
  }
  return nullptr;
}

DCB* obj_CopyToItems(const DCB* src, int32_t ring) {
  if (!src || src->itemIndex == 0) return nullptr;
  DCB* d = nullptr;
  if (ring) {
    const int32_t pos = dcb_EffectRingPos();
    d = dcb_At(DCB_EFFECTS, pos);
    if (d == src) return nullptr;  // the ring slot to overwrite is the source itself
    dcb_ClearSlot(d);
    dcb_SetEffectRingPos((pos + 1) % DCB_MAX_EFFECTS);
    dcb_RaiseCount(DCB_EFFECTS, pos + 1);  // the ring's high-water mark
    *d = *src;
  } else {
    if (!src->def || src->def->type != ITEM_TYPE_OBJECT) return nullptr;
    DCB* table = dcb_Table(DCB_ITEMS);
    int32_t s = 0;
    while (s < DCB_MAX_ITEMS && table[s].itemIndex != 0) ++s;
    if (s == DCB_MAX_ITEMS) return nullptr;
    d = &table[s];
    dcb_ClearSlot(d);
    *d = *src;
    d->brain = nullptr;
    d->anim = nullptr;
    d->emitter = 0;
    if (src->def->attrib & ITEM_ATTR_AIDATA) {
      if (!ai_AllocBrain(d)) {
        dcb_ClearSlot(d);
        return nullptr;
      }
    }
    dcb_RaiseCount(DCB_ITEMS, s + 1);
    DCB* local = obj_LocalSoldier();
    if (local && dcb_RefersTo(src->owner, local) && src->def->id == kPlaceableItem) {
      g_placed = dcb_Ref(d);
      g_placedHeading = d->heading;
      g_placedPitch = d->pitch;
    }
    return d;
  }
  // A ring copy owns no AI record, animation player or sound of the source.
  d->brain = nullptr;
  d->anim = nullptr;
  d->emitter = 0;
  return d;
}

void obj_SetLocalSoldier(const DCB* soldier) { g_localSoldier = dcb_Ref(soldier); }
DCB* obj_LocalSoldier() { return dcb_Deref(g_localSoldier); }
ObjRef obj_PlacedObject() { return g_placed; }
uint32_t obj_PlacedHeading() { return g_placedHeading; }
uint32_t obj_PlacedPitch() { return g_placedPitch; }
void obj_ForgetPlacedObject() {
  g_placed = OBJREF_NONE;
  g_placedHeading = g_placedPitch = 0;
}

void obj_Reset() {
  g_spawnVariant = g_spawnNight = 0;
  g_localSoldier = OBJREF_NONE;
  obj_ForgetPlacedObject();
  obj_DamageAmount = 0;
  obj_DamagePart = 0;
}
