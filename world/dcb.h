// World objects: the DCB record and its fixed tables.
//
// Every thing in the running world is a DCB in one of seven fixed tables:
// organics (256), items (1024), the effect ring (1024), decorations (1024),
// markers (512), waypoints (128) and the rounds ring (512). A slot is free
// while its itemIndex is 0. Nothing is allocated per object.
//
// Numbering: every slot of every table has a world slot number, the tables
// following each other in the order above (organics 0..255, items
// 256..1279, effects 1280..2303, ...). The first 1280 numbers are the object
// index the game protocol carries (organics 0..255, items 256..1279).
//
// References: a DCB never holds a raw pointer to another object. It holds an
// ObjRef (world slot number, the object's serial and the slot's reuse
// generation); dcb_Deref gives the object only while that same object still
// lives in the slot. Freeing an object also clears every reference to it in
// the tables and the AI records.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/item.h"

struct AIBrain;
struct AnimPlayer;

// A checked reference to an object. A zeroed reference is "none", so cleared
// records never name an object.
struct ObjRef {
  int32_t id;  // world slot number + 1; 0 for none
  uint32_t serial;
  uint32_t generation;
};
constexpr ObjRef OBJREF_NONE = {0, 0, 0};

constexpr int DCB_NAME_SIZE = 16;
constexpr int DCB_KIND_WORDS = 17;

struct DCB {
  int32_t itemIndex;  // 0: free slot
  ItemDef* def;
  uint32_t serial;
  AIBrain* brain;
  ModelEntry* model;
  ModelEntry* husk;
  AnimPlayer* anim;
  int32_t emitter;    // attached looping sound's emitter handle, 0 for none
  int32_t soundRate;  // 16.16, 0 for the normal rate
  int32_t x, y, z;    // 16.16
  uint32_t heading, pitch, roll;
  int32_t vx, vy, vz;  // 16.16 per tick
  char name[DCB_NAME_SIZE];
  uint32_t flags;  // DCB_F_*
  int16_t team;
  int16_t group;
  int16_t health;
  int16_t mapIcon;
  int32_t pickupDelay;
  uint32_t control;  // DCB_C_*
  uint32_t brokenParts;
  uint8_t netId;
  int32_t alpha;
  uint32_t colour;
  int32_t size;
  int32_t speed;
  int32_t sequence;
  int32_t life;
  int32_t targetSpeed;
  uint32_t targetHeading;  // vehicles and creatures
  int32_t heldItem;        // persons: item index of the weapon in hand (set by the view), -1 none
  ObjRef leader;           // train cars and engineless locomotives: the leading object
  ObjRef carried;          // persons: the object carried
  int32_t headingChange;   // vehicles and creatures: heading change applied this tick
  int32_t weapon;          // persons: player weapon number; ground vehicles: steering angle
  ObjRef trainLink;        // train cars: the second train link
  int32_t face;            // persons: 0..127
  int32_t k[DCB_KIND_WORDS];  // kind words k0..k16
  int32_t supportZ;
  ObjRef owner;
  int32_t countdown;
  ObjRef support;
  int32_t nearFirst;  // start of the near list in the near-list pool
  int32_t nearCount;
  ObjMoveFn move;
  ObjThinkFn think;
};

// flags
enum : uint32_t {
  DCB_F_PLAYER_SOLDIER = 1u << 0,
  DCB_F_OUT_OF_WORLD = 1u << 1,
  DCB_F_DESTROYED = 1u << 2,
  DCB_F_WRECKED = 1u << 3,
  DCB_F_CARRIES_FLAG = 1u << 4,
  DCB_F_PARACHUTE = 1u << 5,
  DCB_F_DYING = 1u << 6,
  DCB_F_CHANGED = 1u << 8,
  DCB_F_KILLED = 1u << 9,
  DCB_F_HIT = 1u << 10,
  DCB_F_FIRED_A = 1u << 11,
  DCB_F_FIRED_B = 1u << 12,
  DCB_F_AIRBORNE = 1u << 13,
  DCB_F_PROMINENT = 1u << 14,
  DCB_F_HIT_PART2 = 1u << 15,
  DCB_F_STUN_HIT = 1u << 16,
  DCB_F_SWIMMING = 1u << 17,
  DCB_F_SLIDING = 1u << 18,
  DCB_F_STEEP = 1u << 19,
  DCB_F_MINOR_HIT = 1u << 20,
  DCB_F_PLACED = 1u << 21,
  DCB_F_CLIMBING = 1u << 22,
  DCB_F_SURFACE6 = 1u << 24,
  DCB_F_FALL_HURT = 1u << 25,
  DCB_F_ALT_BODY = 1u << 26,
  DCB_F_DESIGNATING = 1u << 27,
};

// control bits (persons)
enum : uint32_t {
  DCB_C_DIRECTION_MASK = 0x7,  // 0..7, 0 forward
  DCB_C_GAIT_SHIFT = 3,        // 0 stand, 1 walk, 2 run
  DCB_C_GAIT_MASK = 0x18,
  DCB_C_PRONE = 1u << 5,
  DCB_C_CROUCH = 1u << 6,
  DCB_C_SCOPE = 1u << 7,
  DCB_C_SLOW_TURN = 1u << 11,
  DCB_C_TURN_LEFT = 1u << 12,
  DCB_C_TURN_RIGHT = 1u << 13,
  DCB_C_LOOK_UP = 1u << 14,
  DCB_C_LOOK_DOWN = 1u << 15,
  DCB_C_JUMP = 1u << 16,
};

enum DcbTable : int {
  DCB_ORGANICS = 0,
  DCB_ITEMS,
  DCB_EFFECTS,
  DCB_DECORATIONS,
  DCB_MARKERS,
  DCB_WAYPOINTS,
  DCB_ROUNDS,
  DCB_TABLE_COUNT
};

constexpr int32_t DCB_MAX_ORGANICS = 256;
constexpr int32_t DCB_MAX_ITEMS = 1024;
constexpr int32_t DCB_MAX_EFFECTS = 1024;
constexpr int32_t DCB_MAX_DECORATIONS = 1024;
constexpr int32_t DCB_MAX_MARKERS = 512;
constexpr int32_t DCB_MAX_WAYPOINTS = 128;
constexpr int32_t DCB_MAX_ROUNDS = 512;
constexpr int32_t DCB_OBJECT_INDICES = DCB_MAX_ORGANICS + DCB_MAX_ITEMS;  // 1280
constexpr int32_t DCB_WORLD_SLOTS = DCB_MAX_ORGANICS + DCB_MAX_ITEMS + DCB_MAX_EFFECTS +
                                    DCB_MAX_DECORATIONS + DCB_MAX_MARKERS + DCB_MAX_WAYPOINTS +
                                    DCB_MAX_ROUNDS;
constexpr int32_t DCB_NEAR_POOL = 2000;

// Clears every table, count, the effect ring position and its high-water
// mark, the reference generations, the AI records and the first-think
// counter, and gives back the animation players the objects held. Called
// when a mission world is loaded and when the Game Loop is left (and by
// tests first).
void dcb_ResetWorld();

// A table's slots and size; slot i of table t, null outside it.
DCB* dcb_Table(DcbTable table);
int32_t dcb_TableSize(DcbTable table);
DCB* dcb_At(DcbTable table, int32_t slot);
// Count of a table: one more than the highest slot filled this mission.
// Raising never lowers it.
int32_t dcb_Count(DcbTable table);
void dcb_RaiseCount(DcbTable table, int32_t count);
// Effect ring position (next slot to fill) and high-water mark (the effect
// table's count).
int32_t dcb_EffectRingPos();
void dcb_SetEffectRingPos(int32_t pos);
int32_t dcb_EffectHighWater();

// World slot numbers: -1 for a pointer that is not a slot of a table.
int32_t dcb_WorldSlot(const DCB* dcb);
DCB* dcb_FromWorldSlot(int32_t slot);
// Object index 0..1279 (organics and items), -1 for any other object.
int32_t dcb_ObjectIndex(const DCB* dcb);
// The organic or item of an object index; null outside 0..1279.
DCB* dcb_FromObjectIndex(int32_t index);

// References.
ObjRef dcb_Ref(const DCB* dcb);  // OBJREF_NONE for null or a free slot
DCB* dcb_Deref(const ObjRef& ref);  // null when stale
bool dcb_RefersTo(const ObjRef& ref, const DCB* dcb);

// Gives the slot back: a person first drops what it carries and returns its
// animation player; then its AI record is freed, every reference to it is
// cleared, the record is cleared (the slot is free), its sound emitters are
// detached and it is forgotten as the local player's placed object. Null is
// ignored.
void dcb_Free(DCB* dcb);
// Clears the record without the steps of dcb_Free (effects that age out),
// and retires the references to it.
void dcb_ClearSlot(DCB* dcb);
// Clears every reference to the object held in the tables and the AI
// records: AI targets (with their target-dead bit), followed objects,
// carried objects, owners, supports and train links.
void dcb_ClearTargetRefs(const DCB* dcb);
// Puts down what the object carries (belongs with the group actions).
void dcb_DropCarried(DCB* dcb);

// First think countdown of a mission object: the counter modulo 60, then the
// counter grows by 11. dcb_ResetWorld restarts it, so every mission (and a
// demo of it) spreads its first thinks the same way.
int32_t dcb_NextFirstThink();

// Visits every slot of every table in world slot order (free slots too).
using DcbWalkFn = void (*)(int32_t worldSlot, const DCB& dcb, void* user);
void dcb_Walk(DcbWalkFn fn, void* user);
