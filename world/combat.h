// The combat code's reach into modules above the world: sounds, the client
// and server, the local player's feedback, and
// the model geometry that rounds and blasts test against. Every hook may be
// null; an unset service is skipped or done here as each entry says.
//
// Also the posed parts of persons that the soldier test reads (integers
// only: nothing here may depend on a camera or a drawn frame, the answers
// feed the world). Fired rounds and aim points reach the client through
// world/netfire.h; the fly-by sounds read the listener of world/listener.h.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math.h"

struct DCB;
struct LosGeometry;

// Where a shot leaves and where it points.
struct CombatShot {
  int32_t x, y, z;
  uint32_t heading, pitch;
};

// One posed part of a person: part-to-world matrix, world centre and radius
// (16.16). Part 7 is the hand.
constexpr int32_t COMBAT_POSE_PARTS = 15;
constexpr int32_t COMBAT_HAND_PART = 7;
struct CombatPart {
  Matrix34 toWorld;
  Point3 centre;
  int32_t radius;
};

// Part flag of a model part that blasts blow off.
constexpr uint32_t COMBAT_PART_BREAKABLE = 0x2;

struct CombatHooks {
  // Sounds: at a point; at a point delayed by its distance; the local
  // player's own; the range of a sound's set as data (16.16, 0 for none:
  // the same with sound on, off or headless); a looping ambient sound that
  // follows an object.
  void (*soundAt)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*soundDelayed)(int32_t id, int32_t x, int32_t y, int32_t z);
  void (*soundOwn)(int32_t id);
  int32_t (*soundRange)(int32_t id);
  void (*attachAmbient)(DCB* object, int32_t soundId);
  // The server's announcements; each runs the recipe on every machine
  // (unset: the recipe runs here). Kind 0 obj_Explode with its count, 1 the
  // grenade, 2 the big explosion.
  void (*broadcastExplosion)(int32_t kind, DCB* owner, const CombatShot* shot, int32_t count);
  void (*broadcastObjectSpawn)(DCB* parent, int32_t x, int32_t y, int32_t z);
  // The destroy-buildings setting (unset: on).
  int (*destroyBuildings)();
  // The local player's recoil growth and damage flash.
  void (*recoil)(DCB* soldier);
  void (*hurtFeedback)(DCB* soldier);
  // The Game Loop's debug bits (unset: 0) and the camera being external.
  uint32_t (*debugBits)();
  int (*externalCamera)();
};

void combat_SetHooks(const CombatHooks* hooks);  // copied; null clears
const CombatHooks& combat_Hooks();

// The model side: face geometry of decorations and items (for rounds), the
// posed parts of persons, and the posed boxes of model parts (for blasts).
struct CombatGeometry {
  // The person's posed parts (at most max): their count, 0 for none.
  int32_t (*personParts)(const DCB* person, CombatPart* parts, int32_t max);
  // A model part's posed box in world space and its part flags; 0 when the
  // object has no such part.
  int (*partBox)(const DCB* object, int32_t part, Point3* boxMin, Point3* boxMax, uint32_t* flags);
  // Part count of the object's model (0 without one).
  int32_t (*partCount)(const DCB* object);
  // The muzzle point of a weapon item's model (16.16, model space): 0 when
  // it has none.
  int (*muzzlePoint)(int32_t itemIndex, int32_t point, Point3* out);
  // The fixed weapon-hold matrix of the model renderer.
  void (*weaponHold)(Matrix34* out);
};
void combat_SetGeometry(const CombatGeometry* geometry, const LosGeometry* faces);
const CombatGeometry& combat_Geometry();
const LosGeometry* combat_Faces();

// Whether this machine applies damage: single player or the server.
bool combat_IsHost();

// Runs one hook-routed sound; nothing while unset.
void combat_Sound(int32_t id, int32_t x, int32_t y, int32_t z);
void combat_SoundDelayed(int32_t id, int32_t x, int32_t y, int32_t z);
