// World object tables, references and freeing.
#include "world/dcb.h"

#include <cstring>

#include "audio/sdef.h"
#include "world/ai.h"
#include "world/effects.h"
#include "world/evt.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/objgrid.h"
#include "world/obj.h"
#include "world/round.h"

namespace {

DCB g_organics[DCB_MAX_ORGANICS];
DCB g_items[DCB_MAX_ITEMS];
DCB g_effects[DCB_MAX_EFFECTS];
DCB g_decorations[DCB_MAX_DECORATIONS];
DCB g_markers[DCB_MAX_MARKERS];
DCB g_waypoints[DCB_MAX_WAYPOINTS];
DCB g_rounds[DCB_MAX_ROUNDS];

// Describes one table, so that code which treats all objects alike can loop over kTables instead
// of naming seven arrays.
struct TableInfo {
  DCB* base;
  int32_t size;
  int32_t first;  // world slot number of slot 0
};

// Each start is the sum of the sizes before it, which makes world slots one unbroken range over
// all tables. With this order, item 2 has world slot DCB_MAX_ORGANICS + 2.
constexpr int32_t kFirst[DCB_TABLE_COUNT] = {
    0,
    DCB_MAX_ORGANICS,
    DCB_MAX_ORGANICS + DCB_MAX_ITEMS,
    DCB_MAX_ORGANICS + DCB_MAX_ITEMS + DCB_MAX_EFFECTS,
    DCB_MAX_ORGANICS + DCB_MAX_ITEMS + DCB_MAX_EFFECTS + DCB_MAX_DECORATIONS,
    DCB_MAX_ORGANICS + DCB_MAX_ITEMS + DCB_MAX_EFFECTS + DCB_MAX_DECORATIONS + DCB_MAX_MARKERS,
    DCB_MAX_ORGANICS + DCB_MAX_ITEMS + DCB_MAX_EFFECTS + DCB_MAX_DECORATIONS + DCB_MAX_MARKERS +
        DCB_MAX_WAYPOINTS,
};

// Indexed by DcbTable, so the order must follow that enum, and the starts must rise for
// dcb_FromWorldSlot to find the right table.
const TableInfo kTables[DCB_TABLE_COUNT] = {
    {g_organics, DCB_MAX_ORGANICS, kFirst[0]},       {g_items, DCB_MAX_ITEMS, kFirst[1]},
    {g_effects, DCB_MAX_EFFECTS, kFirst[2]},         {g_decorations, DCB_MAX_DECORATIONS, kFirst[3]},
    {g_markers, DCB_MAX_MARKERS, kFirst[4]},         {g_waypoints, DCB_MAX_WAYPOINTS, kFirst[5]},
    {g_rounds, DCB_MAX_ROUNDS, kFirst[6]},
};

// High-water marks, not numbers of live objects: freeing an object does not lower them, and only
// dcb_ResetWorld sets them back to 0.
int32_t g_counts[DCB_TABLE_COUNT];
int32_t g_ringPos = 0;
uint32_t g_firstThink = 0;
// Reuse generation of every world slot: grows each time a slot's object is
// freed or cleared, so references taken before no longer match.
uint32_t g_generation[DCB_WORLD_SLOTS];

bool valid_table(DcbTable t) { return t >= 0 && t < DCB_TABLE_COUNT; }

// Called after the slot has been zeroed. The generation lives outside the DCB so that the zeroing
// cannot wipe it.
void retire(DCB* dcb) {
  const int32_t s = dcb_WorldSlot(dcb);
  if (s >= 0) ++g_generation[s];
  objgrid_SlotChanged(dcb);  // a decoration freed or about to be made
}

// Clears ref when it names the live object target (compared field by field,
// so that freeing stays a plain pass over the tables).
void clear_ref_if(ObjRef& ref, const ObjRef& target) {
  if (ref.id == target.id && ref.serial == target.serial && ref.generation == target.generation)
    ref = OBJREF_NONE;
}

}  // namespace

// Empties every table and the state tied to it. Generations restart at 0 too, so an ObjRef must
// not be carried over a reset.
void dcb_ResetWorld() {
  for (const TableInfo& t : kTables)
    for (int32_t i = 0; i < t.size; ++i)
      if (t.base[i].anim) ksa_FreePlayer(t.base[i].anim);
  // Runs after the players are freed, since it wipes the only pointers to them read here. It also
  // requires DCB to stay plain data, valid when all bytes are zero.
  for (const TableInfo& t : kTables) std::memset(t.base, 0, sizeof(DCB) * static_cast<size_t>(t.size));
  std::memset(g_counts, 0, sizeof g_counts);
  std::memset(g_generation, 0, sizeof g_generation);
  g_ringPos = 0;
  g_firstThink = 0;
  ai_ResetPool();
  objgrid_Invalidate();
  obj_ForgetPlacedObject();
  // What the combat code keeps beside the tables starts empty with them.
  round_ResetState();
  evt_Clear();
  mission_ResetGroups();
  dcb_ClearDangerZones();
  obj_DamageAmount = 0;
  obj_DamagePart = 0;
}

DCB* dcb_Table(DcbTable table) { return valid_table(table) ? kTables[table].base : nullptr; }
int32_t dcb_TableSize(DcbTable table) { return valid_table(table) ? kTables[table].size : 0; }

// Gives the slot whether or not it is in use; a free one has itemIndex 0.
DCB* dcb_At(DcbTable table, int32_t slot) {
  if (!valid_table(table) || slot < 0 || slot >= kTables[table].size) return nullptr;
  return &kTables[table].base[slot];
}

int32_t dcb_Count(DcbTable table) { return valid_table(table) ? g_counts[table] : 0; }

void dcb_RaiseCount(DcbTable table, int32_t count) {
  if (!valid_table(table)) return;
  if (count > kTables[table].size) count = kTables[table].size;
  if (count > g_counts[table]) g_counts[table] = count;
}

int32_t dcb_EffectRingPos() { return g_ringPos; }
// A position outside the effects table restarts the ring at 0.
void dcb_SetEffectRingPos(int32_t pos) {
  g_ringPos = (pos >= 0 && pos < DCB_MAX_EFFECTS) ? pos : 0;
}
int32_t dcb_EffectHighWater() { return g_counts[DCB_EFFECTS]; }

int32_t dcb_WorldSlot(const DCB* dcb) {
  if (!dcb) return -1;
  // Compared as integers because ordering pointers into different arrays has no defined result in
  // C++.
  const uintptr_t p = reinterpret_cast<uintptr_t>(dcb);
  for (const TableInfo& t : kTables) {
    const uintptr_t b = reinterpret_cast<uintptr_t>(t.base);
    const uintptr_t e = b + sizeof(DCB) * static_cast<size_t>(t.size);
    // The remainder test rejects an address inside an object, so only the exact start of a DCB
    // gets a slot number.
    if (p >= b && p < e && (p - b) % sizeof(DCB) == 0)
      return t.first + static_cast<int32_t>((p - b) / sizeof(DCB));
  }
  return -1;
}

DCB* dcb_FromWorldSlot(int32_t slot) {
  if (slot < 0 || slot >= DCB_WORLD_SLOTS) return nullptr;
  for (const TableInfo& t : kTables)
    if (slot < t.first + t.size) return &t.base[slot - t.first];
  return nullptr;
}

int32_t dcb_ObjectIndex(const DCB* dcb) {
  const int32_t s = dcb_WorldSlot(dcb);
  return (s >= 0 && s < DCB_OBJECT_INDICES) ? s : -1;
}

DCB* dcb_FromObjectIndex(int32_t index) {
  return (index >= 0 && index < DCB_OBJECT_INDICES) ? dcb_FromWorldSlot(index) : nullptr;
}

// Only a live object can be referenced; a null, foreign or empty one gives OBJREF_NONE.
ObjRef dcb_Ref(const DCB* dcb) {
  const int32_t s = dcb_WorldSlot(dcb);
  if (s < 0 || dcb->itemIndex == 0) return OBJREF_NONE;
  // The id is the slot plus one, so slot 0 becomes id 1 and an id of 0 is left to mean no object.
  return ObjRef{s + 1, dcb->serial, g_generation[s]};
}

DCB* dcb_Deref(const ObjRef& ref) {
  const int32_t slot = ref.id - 1;
  DCB* d = dcb_FromWorldSlot(slot);
  // The null test must come first: it also covers slots out of range, such as -1 from id 0, before
  // g_generation is indexed. After that, a slot that was reused fails on its serial or generation.
  if (!d || d->itemIndex == 0 || d->serial != ref.serial || g_generation[slot] != ref.generation)
    return nullptr;
  return d;
}

bool dcb_RefersTo(const ObjRef& ref, const DCB* dcb) {
  return dcb != nullptr && dcb_Deref(ref) == dcb;
}

// Must run while the object is still live. Once its slot is zeroed, dcb_Ref gives no id and this
// returns without clearing anything.
void dcb_ClearTargetRefs(const DCB* dcb) {
  const ObjRef target = dcb_Ref(dcb);
  if (target.id == 0) return;
  for (const TableInfo& t : kTables)
    for (int32_t i = 0; i < t.size; ++i) {
      DCB& o = t.base[i];
      if (o.itemIndex == 0 || &o == dcb) continue;
      clear_ref_if(o.carried, target);
      clear_ref_if(o.owner, target);
      clear_ref_if(o.support, target);
      clear_ref_if(o.leader, target);
      clear_ref_if(o.trainLink, target);
    }
  for (int32_t i = 0; i < AI_POOL_SIZE; ++i) {
    AIBrain* b = ai_Brain(i);
    if (!b->owner || b->owner == dcb) continue;
    // The flag describes the target, so it goes only when the reference was really cleared. A
    // stale reference to an earlier object in the same slot has the same id but does not match,
    // and keeps both.
    if (b->target.id == target.id) {
      clear_ref_if(b->target, target);
      if (b->target.id == 0) b->flags &= ~AI_F_TARGET_DEAD;
    }
    clear_ref_if(b->follow, target);
  }
}

// Releases what the object holds and what points to it first, because those steps read its fields;
// zeroing and the new generation follow. A slot that is already empty is still zeroed and gets a
// new generation.
void dcb_Free(DCB* dcb) {
  if (!dcb || dcb_WorldSlot(dcb) < 0) return;
  if (dcb->itemIndex != 0) {
    if (dcb->def && dcb->def->type == ITEM_TYPE_PERSON) {
      dcb_DropCarried(dcb);
      ksa_FreePlayer(dcb->anim);
      dcb->anim = nullptr;
    }
    if (dcb->brain) ai_FreeBrain(dcb->brain);
    dcb_ClearTargetRefs(dcb);
    if (dcb_RefersTo(obj_PlacedObject(), dcb)) obj_ForgetPlacedObject();
  }
  std::memset(dcb, 0, sizeof *dcb);
  retire(dcb);
  sdef_DetachAll(dcb);
}

// Unlike dcb_Free, releases no animation player or brain and leaves references in other objects
// alone. Those stop resolving because the generation has grown.
void dcb_ClearSlot(DCB* dcb) {
  if (!dcb || dcb_WorldSlot(dcb) < 0) return;
  std::memset(dcb, 0, sizeof *dcb);
  retire(dcb);
}

// Steps by 11 modulo 60: 0, 11, 22, 33, 44, 55, 6 and so on. As 11 and 60 share no factor, all 60
// values come up before one repeats, which spreads objects made in a row.
int32_t dcb_NextFirstThink() {
  const int32_t v = static_cast<int32_t>(g_firstThink % 60u);
  g_firstThink += 11u;
  return v;
}

// Visits empty slots too, in world slot order, so the callback must test itemIndex itself if it
// wants live objects.
void dcb_Walk(DcbWalkFn fn, void* user) {
  if (!fn) return;
  for (const TableInfo& t : kTables)
    for (int32_t i = 0; i < t.size; ++i) fn(t.first + i, t.base[i], user);
}
