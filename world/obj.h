// Object kinds: the think and move tables that bind an item's kind tags
// ("helo", "veh0", ...) to handlers, the binding of the item definitions,
// and creating objects in the organic, item and effect tables.
//
// Think protocol: the world tick calls an object's think handler with event
// OBJ_EV_TICK when its countdown has run out, and damage, blasts and the
// server's destruction notice call it at once with the other events; the
// handler sets the next countdown itself. The move handler runs every tick
// (not when it is obj_Nothing or null).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/dcb.h"

// Think events.
enum : int32_t {
  OBJ_EV_TICK = 0,
  OBJ_EV_DAMAGE = 1,  // health already lowered; amount and part in obj_DamageAmount/obj_DamagePart
  OBJ_EV_BLAST = 2,
  OBJ_EV_STUN_BLAST = 3,
  OBJ_EV_DESTROYED = 4,  // announced by the server
  OBJ_EV_MINOR_BLAST = 5,
};

// Countdown values shared by the think handlers.
constexpr int32_t OBJ_COUNTDOWN_NEVER = 0x1000000;
constexpr int32_t OBJ_COUNTDOWN_INTACT = 1920;
constexpr int32_t OBJ_COUNTDOWN_FINISHED = 1024;

constexpr int OBJ_THINK_KINDS = 41;
constexpr int OBJ_MOVE_KINDS = 20;

struct ObjKindEntry {
  char tag[8];    // four letters, NUL-padded
  uint32_t code;  // the four letters as one word, first letter highest (nothing reads it)
  ObjThinkFn think;  // think table entries
  ObjMoveFn move;    // move table entries
};

// The two shared values a damage event reads: the damage amount and the
// model part the last round struck.
extern int16_t obj_DamageAmount;
extern int32_t obj_DamagePart;

// Sets the countdown so that the object never thinks again (the "null" kind).
void obj_ThinkNull(DCB* dcb, int32_t event);
// The shared empty handlers: "org0" thinks, the "null" move.
void obj_Nothing(DCB* dcb);
void obj_NothingThink(DCB* dcb, int32_t event);

// Table entries in table order; null outside.
const ObjKindEntry* obj_ThinkEntry(int32_t index);
const ObjKindEntry* obj_MoveEntry(int32_t index);
// Case-blind lookup of a tag from entry 0 upwards; no match gives entry 0.
ObjThinkFn obj_FindThinkHandler(const char* tag);
ObjMoveFn obj_FindMoveHandler(const char* tag);
// The entry index a tag binds to (0 for none); for tests and tools.
int32_t obj_FindThinkIndex(const char* tag);
int32_t obj_FindMoveIndex(const char* tag);
// Binds every item definition: think and move handlers from its tags (an
// empty tag binds "Null"), ambient sound ids from its ambient names.
void obj_BindItems();

// The look of the human players' soldiers for obj_SpawnOrganic: the mission
// header's world variant and night flag (the mission loader sets it).
void obj_SetSpawnLook(int32_t worldVariant, int32_t night);
// Creates a human player's soldier in the first free organic slot; null when
// all 256 are taken or the soldier item is not defined. A face outside
// 0..127 gives face 0.
DCB* obj_SpawnOrganic(int32_t face, int32_t alt);
// Copies a prepared record into the effect ring (ring set; never refuses) or
// into the first free item slot (only objects of item type 6). Null when the
// source is null or free, the type is not object, the items are full, or an
// "aidata" item finds no AI record.
DCB* obj_CopyToItems(const DCB* src, int32_t ring);

// The local player's soldier (set by the local player at mission start).
void obj_SetLocalSoldier(const DCB* soldier);
DCB* obj_LocalSoldier();
// The local player's placed object (item 4138) and its angles when placed.
ObjRef obj_PlacedObject();
uint32_t obj_PlacedHeading();
uint32_t obj_PlacedPitch();
void obj_ForgetPlacedObject();

// Clears the spawn look, the local soldier, the placed object and the
// shared damage values (tests call it first).
void obj_Reset();
