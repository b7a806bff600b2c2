// Movement, collision and the world tick.
//
// move_WorldTick advances the whole world by one 16 ms tick, in a fixed
// order: near lists (rebuilt every 65th tick), the local player's turning
// step, the persons (walking, climbing, swimming, falling, parachuting) with
// their collisions, the think and move handlers of every table at their own
// rates, the rounds and the queued blasts, then decorations (every 8th tick)
// and markers (every 64th).
//
// Everything is 16.16 fixed point; trigonometric factors are Q22
// (core/math.h). Persons compute their motion on odd ticks and reuse it on
// even ticks.
//
// Work that belongs to other modules (rounds, blasts, sounds, effects, the
// server's announcements, pick-ups, model geometry) is reached through the
// hooks of MoveHooks; an unset hook is skipped.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "world/dcb.h"

// Distances and rates (16.16 per tick).
constexpr int32_t MOVE_ONE = 0x10000;
constexpr int32_t MOVE_GRAVITY = 167;
constexpr int32_t MOVE_PARACHUTE_SINK = -8738;
constexpr int32_t MOVE_JUMP_SPEED = 5461;
constexpr int32_t MOVE_JUMP_LIFT = 4096;
constexpr int32_t MOVE_SPHERE_RADIUS = 0x8000;   // 0.5
constexpr int32_t MOVE_PUSH_LIMIT = 6553;        // 0.1 of horizontal push taken as it is
constexpr int32_t MOVE_REST_SINK = 1310;         // 0.02 a person stays inside its support
constexpr int32_t MOVE_AIR_GAP = 2048;           // 0.03 above ground still counts as walking
constexpr int32_t MOVE_AIRBORNE_HEIGHT = 0x8000; // 0.5
constexpr int32_t MOVE_SLOPE_STEEP = 45874;      // 0.7
constexpr int32_t MOVE_SLOPE_UPHILL = 45875;
constexpr int32_t MOVE_SLOPE_SLIDE = 85196;      // 1.3
constexpr int32_t MOVE_SLIDE_FACTOR = 6554;      // 0.1
constexpr int32_t MOVE_SWIM_DAMP = 52428;        // 0.8
constexpr int32_t MOVE_SWIM_HEAD = 26214;        // 0.4
constexpr int32_t MOVE_FALL_STEP = 10354;        // vz per doubling of fall damage
constexpr int32_t MOVE_REACH_VEHICLE = 20 * MOVE_ONE;
constexpr int32_t MOVE_REACH_PERSON = 10 * MOVE_ONE;
constexpr int32_t MOVE_GATHER_PERIOD = 64;       // counter value that rebuilds the lists
constexpr uint32_t MOVE_TURN_STEP = 0x1FFFFFE;
constexpr uint32_t MOVE_TURN_STEP_SLOW = 0xFFFFFF;
constexpr int32_t MOVE_PITCH_MIN = -0x30000000;
constexpr int32_t MOVE_PITCH_MAX = 0x40000000;

// Sounds and effects the movement raises.
enum : int32_t {
  MOVE_SND_SPLASH = 138,
  MOVE_SND_WADE_A = 136,
  MOVE_SND_WADE_B = 137,
  MOVE_FX_SPLASH = 4,
  MOVE_FX_WADE = 23,
  MOVE_DEATH_CAUSE_FALL = 4,
};

// Surface bits of move_CollideModel.
enum : uint32_t {
  MOVE_SURF_LADDER = 1u << 0,
  MOVE_SURF_6 = 1u << 2,  // sets Surface6 ("bit 4" of the surface word)
};

// One collision hull plane: normal int16 x 3 (x 4 gives 16.16), distance
// int16 (x 256 gives 16.16). Planes face outwards.
struct MoveHullPlane {
  int16_t nx, ny, nz;
  int16_t d;
};
struct MoveHull {
  int32_t surface;  // 4 ladder, 6 surface 6, anything else solid
  int32_t planeCount;
  const MoveHullPlane* planes;
};

// The collision shape of a model, as the model store gives it: horizontal
// reach, half-size (the broad box is the half-size on all three axes, about
// the object's position), then either parts (partCount > 0: each one asked
// of the modelPart hook with the object's pose) or optional hulls in the
// object's own space (turned by its heading).
struct MoveShape {
  int32_t reach;
  int32_t halfSize;
  int32_t hullCount;
  const MoveHull* hulls;
  int32_t partCount;
};

// One part of a model in an object's pose: its matrix (the part's space to
// the world), its box in its own space, and its convex hulls (none: the box
// is the part's solid).
struct MovePart {
  Matrix34 toWorld;
  Point3 boxMin, boxMax;
  int32_t hullCount;
  const MoveHull* hulls;
};

struct MovePoint {
  int32_t x, y, z;
};

// The hooks of the tick into modules that come later. All may be null.
struct MoveHooks {
  // Model geometry: 1 and the shape, or 0 for no shape (the object is never
  // a candidate and never hit).
  int (*modelShape)(const ModelEntry* model, MoveShape* out);
  // Part p of the model the object collides with (its husk once wrecked)
  // in the object's pose: 1 and the part, or 0 for a hidden part.
  int (*modelPart)(const DCB* object, int32_t part, MovePart* out);
  // Rounds, then queued blasts, once per tick.
  void (*rounds)(int32_t tick);
  void (*blasts)();
  // The sound listener (odd ticks).
  void (*updateListener)();
  // The local player's stance requests (odd ticks, after the jump).
  void (*stance)(DCB* soldier);
  // A sound at a place; a phrase sound (event 7..11) of a person.
  void (*sound)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*phraseSound)(DCB* person, int32_t event);
  // An effect of a kind at a place; the attached effect of an animation slot.
  void (*effect)(int32_t kind, int32_t x, int32_t y, int32_t z);
  void (*attachedEffect)(DCB* person, int32_t slot);
  // A noise zone of a half-size for a team.
  void (*noise)(int32_t team, int32_t x, int32_t y, int32_t z, int32_t halfSize);
  // The parachute ends and is dropped.
  void (*dropParachute)(DCB* person);
  // The death slot for a cause; the local player's hurt feedback.
  void (*deathSlot)(DCB* person, int32_t cause);
  void (*hurtFeedback)(DCB* person);
  // Touch rules: the server's announcements and the group actions.
  void (*broadcastActivated)(DCB* object);
  void (*healPlayer)(DCB* player);
  void (*ammoRefill)(DCB* player, DCB* item);
  void (*itemRefill)(DCB* player, DCB* item);
  void (*mineExplosion)(DCB* mine, DCB* toucher);
  void (*pickUp)(DCB* person, DCB* item);
  // Moves a flag back to its start: 1 when it moved (old position out).
  int (*returnToStart)(DCB* flag, int32_t* oldX, int32_t* oldY, int32_t* oldZ);
  // A flag its own team's soldier sent back to its start.
  void (*flagReturned)(DCB* flag, DCB* returner, int32_t oldX, int32_t oldY, int32_t oldZ);
  void (*flagCaptured)(DCB* person, DCB* base, DCB* flag);
};

// Installs the hooks (copied; null clears them all).
void move_SetHooks(const MoveHooks* hooks);
const MoveHooks& move_Hooks();

// Clears the near lists and their counter, the stored displacements, the
// pause and freeze flags, the host flag (on) and the debug word. Called at
// mission start and by tests first.
void move_Reset();

// World flags.
void move_SetPaused(bool paused);
bool move_Paused();
void move_SetFreeze(bool freeze);
bool move_Freeze();
// Touch rules run only on the machine that runs the server.
void move_SetHost(bool host);
// Debug word bit 0x2 skips the local player's jump and turning.
void move_SetDebugWord(uint32_t word);

// The whole tick.
void move_WorldTick(int32_t tick);

// Near lists.
void move_GatherAll();
void move_InitNearLists();
void move_GatherNear(DCB* dcb);
int32_t move_NearPoolFill();
int32_t move_GatherCounter();
// Entry i of an object's near list, null outside it.
DCB* move_NearEntry(const DCB* dcb, int32_t i);
// The pool entry (for hashing), null outside the fill level.
DCB* move_PoolEntry(int32_t i);
// An organic slot's stored displacement.
MovePoint move_StoredDisplacement(int32_t organic);

// The water surface, or INT32_MIN when the terrain has none.
int32_t move_WaterLevel();

// 1 when any point touches the object; push (pointing into the object) and
// surface bits out. A point first passes the broad box; then, for a shape of
// parts, each shown part in turn: its box (grown by the radius) in the
// part's space, then its hulls, or the box itself for a part without hulls
// (the push out along the box's shallowest axis). A point's push is the sum
// over the hulls and boxes it is in (turned back into the world); for a
// shape without parts, over its object-space hulls, or the broad box's
// shallowest axis without hulls. Of several points, each axis takes the
// deepest.
int move_CollideModel(const MovePoint* points, const int32_t* radii, int32_t count, const DCB* object,
                      MovePoint* push, uint32_t* surface);
// Terrain height under the point raised to the highest object top of the
// object's near list within depth below the point; the object found becomes
// dcb's support (none when the ground is highest). An object's top is the
// top of the shown part under the point (for a shape of parts), else the top
// of its broad box.
int32_t move_SupportBelow(DCB* dcb, const MovePoint* point, int32_t depth);
void move_Touch(DCB* toucher, DCB* touched);
// Fall damage 2^n - 1, at most the health range; returns the damage taken.
int32_t move_FallDamage(DCB* dcb);
// The animation slot for the person's controls and flags; may move a
// climber's z.
int32_t move_SelectAnim(DCB* dcb);
void move_StepPerson(int32_t organic, DCB* dcb, int32_t tick);
// The local player's jump, stance and turning step.
void move_TurnStep(DCB* soldier);
// A footstep: splash in water, else the ground type's sound and noise.
void dcb_Footstep(int32_t firstOption, int32_t secondOption, DCB* dcb);
