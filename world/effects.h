// Effects, explosions and debris: short-lived objects of the effect ring
// (muzzle flashes, splashes, impact puffs, smoke, burning and thrown debris,
// shock waves) that age out by themselves; the effect-kind table; the
// explosion recipes; the debris of blown-off model parts; the danger zones
// that soldiers hear; and loading the models of an item type on first use.
//
// Explosion recipes seed the generator with 1532 first, so that every
// machine playing the same explosion fires the same shrapnel.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "world/combat.h"
#include "world/dcb.h"

constexpr int32_t FX_KINDS = 24;
constexpr int32_t FX_ZONES = 200;
constexpr uint32_t FX_ZONE_GUNFIRE = 0x2;
constexpr int32_t FX_SEED = 1532;

// Effect kinds the world raises by number.
enum : int32_t {
  FX_EXPLOSION = 3,
  FX_SPLASH = 4,
  FX_PUFF = 5,
  FX_BIG_EXPLOSION = 19,
  FX_BLAST = 20,
  FX_CANOPY_GLIDE = 21,
  FX_CANOPY_ROUND = 22,
};

struct DangerZone {
  uint32_t flags;
  int32_t team;
  int32_t xmin, xmax, ymin, ymax, zmin, zmax;
};

// How item types get their models: the model side installs these.
struct EffectsLoader {
  // The loaded model of that name for a model class (isNew 1 when loaded
  // now), null for none.
  ModelEntry* (*find)(const char* name, int32_t modelClass, int* isNew);
  // A model loaded for the first time gets its class's draw and pose hooks.
  void (*bindHooks)(ModelEntry* model);
  // The animation length of the model's first part, 0 when it has no parts.
  int32_t (*firstPartLength)(const ModelEntry* model);
};
void fx_SetLoader(const EffectsLoader* loader);  // copied; null clears

// Mission start: the effect-kind table and the items it enables.
void dcb_PrepareEffects();
// Item index of an effect kind, -1 for none or outside 0..23.
int32_t fx_KindItem(int32_t kind);
// Loads the models of an item type on first use.
void dcb_EnableItemType(int32_t itemIndex);
// The model class of an item type: vehicle 1, decoration 2, person 3,
// building 4, object 5, others 0.
int32_t fx_ModelClass(int32_t itemType);

DCB* dcb_SpawnEffect(int32_t kind, int32_t x, int32_t y, int32_t z);
DCB* dcb_SpawnAttachedEffect(DCB* parent, int32_t x, int32_t y, int32_t z);
DCB* dcb_SpawnSmoke(int32_t x, int32_t y, int32_t z, int32_t darkness);
DCB* dcb_SpawnDebris(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t darkness);
DCB* dcb_SpawnDebrisToward(int32_t x, int32_t y, int32_t z, int32_t kind, int32_t darkness, int32_t dx, int32_t dy);
void dcb_DropCanopy(DCB* person);
void dcb_ImpactEffect(int32_t x, int32_t y, int32_t z);
// Debris of a blown-off part; force is a unit direction (16.16).
void dcb_BreakModelPart(DCB* dcb, int32_t part, const Point3* force, int32_t x, int32_t y, int32_t z);
// a + ((b - a) * min(c, 255)) >> 8; a when c < 0.
int32_t dcb_Blend(int32_t a, int32_t b, int32_t c);

// Explosion recipes (run here on every machine).
void obj_Explode(DCB* owner, const CombatShot* shot, int32_t n);
void dcb_GrenadeExplosion(DCB* owner, const CombatShot* shot);
void dcb_BigExplosion(DCB* owner, const CombatShot* shot, int32_t n);
void dcb_SmallExplosion(DCB* owner, const CombatShot* shot, int32_t size);
// An explosion through the server's announcement when one is installed,
// else the recipe here (kind 0 obj_Explode with n, 1 grenade, 2 big).
void fx_Explosion(int32_t kind, DCB* owner, const CombatShot* shot, int32_t n);

// Danger zones (added only on the host; a full list ignores more).
void dcb_AddDangerZone(int32_t x, int32_t y, int32_t z, int32_t halfSize, int32_t team, uint32_t flags);
void dcb_ClearDangerZones();
int32_t fx_ZoneCount();
const DangerZone* fx_Zone(int32_t i);

// Move handlers.
void obj_MoveSmk2(DCB* dcb);
void obj_ParticleUpdate(DCB* dcb);
void obj_MoveGdeb(DCB* dcb);
void obj_MoveShck(DCB* dcb);

// The game tick count the smoke and particle handlers read (the rounds'
// tick hook sets it, so the effects, which move before the rounds, see the
// tick before).
void fx_SetTick(int32_t tick);

// MoveHooks entries: an effect, a noise zone, an animation slot's attached
// effect, a parachute's canopy.
void fx_EffectHook(int32_t kind, int32_t x, int32_t y, int32_t z);
void fx_NoiseHook(int32_t team, int32_t x, int32_t y, int32_t z, int32_t halfSize);
void fx_AttachedEffectHook(DCB* person, int32_t slot);
void fx_DropParachuteHook(DCB* person);
