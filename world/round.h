// Rounds: every projectile (bullet, pellet, grenade, rocket, shell,
// fragment) is a DCB of the 512-record rounds ring. Firing fills a slot; the
// world tick flies every live round in up to 20 passes against the terrain,
// the decorations, the items, the soldiers and the water, applies damage,
// penetration and ricochets, raises effects, sounds and noise, and queues
// blasts, which are applied once per tick after the rounds. Tracer segments
// are view state: the flight adds them, the view ages and draws them.
//
// A round's record: position, heading and pitch, velocity (16.16 per tick),
// flags (its kind's flags, ROUND_F_*), owner, life (the slot is free when 0
// or less), tracer colour in `colour`, and in the kind words: k0 initial
// life, k1 round kind, k2 mass, k3 and k4 the kind's two round values.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/combat.h"
#include "world/dcb.h"

constexpr int32_t ROUND_RING = DCB_MAX_ROUNDS;  // 512
constexpr int32_t ROUND_TRACERS = 2048;
constexpr int32_t ROUND_BLASTS = 30;
constexpr int32_t ROUND_PASSES = 20;
constexpr int32_t ROUND_PELLETS = 12;
constexpr int32_t ROUND_TRACER_AGE = 30;

// Kinds the flight knows by number.
enum : int32_t {
  ROUND_KIND_PELLETS = 19,
  ROUND_KIND_FRAGMENT = 31,
  ROUND_KIND_SPEAR = 33,  // slowed under water
};

// Round flags (the kind's flags).
enum : uint32_t {
  ROUND_F_ROCKET = 0x10000,      // model 4001; explodes on impact after 8 ticks
  ROUND_F_RIFLE = 0x20000,       // FiredA on the owner
  ROUND_F_SHOT = 0x40000,        // FiredB on the owner
  ROUND_F_LIGHT = 0x80000,
  ROUND_F_SHELL = 0x100000,      // model 4033; explodes on impact at once
  ROUND_F_OWNER_HIT = 0x200000,  // does not ignore its owner
  ROUND_F_MISSILE = 0x400000,    // model 4042 with its ambient sound; no gravity
  ROUND_F_QUIET = 0x800000,      // no Prominent on the owner
  ROUND_F_NO_AK = 0x1000000,     // harms no "NoAK" item
  ROUND_F_HEAVY = 0x4000000,
  ROUND_F_BLAST3 = 0x8000000,    // with ROUND_F_MISSILE: blast 3 on impact
  ROUND_F_GRENADE = 0x10000000,
};

// The round's kind words.
enum : int { ROUND_K_LIFE0 = 0, ROUND_K_KIND = 1, ROUND_K_MASS = 2, ROUND_K_VALUE_A = 3, ROUND_K_VALUE_B = 4 };

// Item ids of the round models.
enum : int32_t { ROUND_ITEM_ROCKET = 4001, ROUND_ITEM_GRENADE = 4033, ROUND_ITEM_MISSILE = 4042 };

// Blast kinds.
enum : int32_t { BLAST_NONE = 0, BLAST_SMALL = 1, BLAST_STUN = 2, BLAST_HEAVY = 3, BLAST_MINOR = 4, BLAST_BIG = 5 };

struct RoundTracer {
  int32_t x0, y0, z0, x1, y1, z1;
  int32_t age;  // 0 or less: free
  int32_t colour;
};

struct RoundBlast {
  int32_t x, y, z;
  int32_t kind;
  ObjRef owner;
};

// Mission start: clears the tracers, the blast queue and the ring, and
// enables the three round models.
void round_InitAll();
// The ring position, the blast queue and the tracers back to empty (the
// world reset calls it with the tables).
void round_ResetState();

// Fires one round of kind 0..38 (kind 19: twelve pellets) from the shot's
// point and angles; the owner may be null. The ring index of the (last)
// round, or -1 when refused (a kind outside the table, an owner that is not
// a live object).
int32_t round_Fire(const CombatShot* shot, DCB* owner, int32_t kind);
// A fragment (kind 31) at a speed (velocity = direction * (speed >> 6)).
int32_t round_FireFragment(const CombatShot* shot, DCB* owner, int32_t speed);

// The per-tick flight of every slot. The object and soldier tests go
// through a grid that gives exactly the linear scan's answer; off, they scan
// the tables (tests compare the two).
void round_UpdateAll();
void round_SetIndexed(bool on);
// Queues a blast (dropped beyond 30 a tick); applies and empties the queue.
void round_QueueBlast(int32_t kind, int32_t x, int32_t y, int32_t z, const DCB* owner);
void round_ApplyBlasts();
int32_t round_BlastCount();
const RoundBlast* round_Blast(int32_t i);

// The nearest hit of a segment from start along a unit direction (16.16)
// over a length, as a round's flight finds it: the terrain, the decorations'
// and items' faces, the soldiers' parts and the water surface, passing over
// the two objects given. 0 when nothing is hit within the length.
enum : int32_t { ROUND_HIT_NONE = 0, ROUND_HIT_TERRAIN, ROUND_HIT_OBJECT, ROUND_HIT_SOLDIER, ROUND_HIT_WATER };
struct RoundHit {
  int32_t kind;
  int32_t distance;  // 16.16 along the segment
  DCB* object;
  int32_t part;
  Point3 normal;  // the struck face's world normal (16.16 unit), objects only
};
int round_NearestHit(const Point3* start, const Point3* direction, int32_t length, const DCB* ignoreA,
                     const DCB* ignoreB, RoundHit* out);

// Damage of a round to an object struck at a part: 0 when the round goes
// on, 1 when the object stopped it.
int round_DamageObject(DCB* object, DCB* round, int32_t part);
// mass * |v|^2 (16.16, 64 bits) and its damage in whole hit points.
int64_t round_Energy(const DCB* round);
int32_t round_EnergyDamage(const DCB* round);
// Penetration loss at resistance r (16.16) against value w: 1 when the
// round keeps some speed, 0 when it stopped.
int round_Penetrate(DCB* round, int32_t resistance, int32_t value);

// The ring index of the last round fired.
int32_t round_RingIndex();
DCB* round_At(int32_t slot);

// Tracers: the next slot gets age 30. The view ages them by the ticks that
// passed and frees those of age 3 or less.
void round_AddTracer(const Point3* from, const Point3* to, int32_t colour);
void round_AgeTracers(int32_t ticks);
const RoundTracer* round_Tracer(int32_t i);
int32_t round_TracerIndex();

// The per-tick world hook entries (MoveHooks::rounds and ::blasts).
void round_TickHook(int32_t tick);
void round_BlastHook();
