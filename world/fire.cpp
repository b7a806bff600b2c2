// Weapon fire, the muzzle, the death slot, body and canopy models.
#include "world/fire.h"

#include "core/math.h"
#include "world/ai.h"
#include "world/effects.h"
#include "world/item.h"
#include "world/move.h"
#include "world/netfire.h"
#include "world/obj.h"
#include "world/round.h"
#include "world/wpn.h"

namespace {

// Through the client when one is installed, else fired here.
void send(const CombatShot& shot, DCB* shooter, int32_t kind) {
  if (netfire_Hooks().sendRound)
    netfire_Hooks().sendRound(shooter, shot.x, shot.y, shot.z, shot.heading, shot.pitch, kind);
  else
    round_Fire(&shot, shooter, kind);
}

ModelEntry* modelOfItem(int32_t id) {
  const int32_t i = item_FindById(id);
  const ItemDef* def = item_Get(i);
  return def ? def->model : nullptr;
}

// Weapons outside this list launch no round from below the water level; dcb_FireWeapon plays their
// sound and stops.
bool firesUnderWater(int32_t weapon) {
  return weapon == 1 || weapon == 39 || weapon == 40 || weapon == 41 || weapon == 49;
}

// A burst weapon: counter 0 fires the first kind and sets the counter to
// `reload` (0 keeps it), otherwise the second kind and one less.
int32_t burst(int32_t* counter, int32_t first, int32_t second, int32_t reload) {
  // With reload 2 and a counter starting at 0, successive shots are first, second, second, first,
  // as the counter goes 0, 2, 1, 0. With reload 0 the first kind repeats until other code sets the
  // counter.
  if (*counter == 0) {
    if (reload) *counter = reload;
    return first;
  }
  --*counter;
  return second;
}

}  // namespace

void dcb_FireWeapon(DCB* d, const CombatShot* shotIn) {
  if (!d || !shotIn || d->weapon < 0 || d->weapon >= WPN_WEAPONS) return;
  const int32_t weapon = d->weapon;
  const PlayerWeapon* w = wpn_Weapon(weapon);
  const RoundKind* rk = w ? wpn_Round(w->roundKind) : nullptr;
  if (!w || !rk) return;
  CombatShot shot = *shotIn;
  const int32_t water = move_WaterLevel();
  const bool local = d == obj_LocalSoldier();
  // INT32_MIN means there is no water level. This exit comes before the recoil hook and the random
  // draws, so a drowned shot uses neither, and the local soldier's next burst starts over.
  if (water != INT32_MIN && shot.z < water && !firesUnderWater(weapon)) {
    combat_Sound(rk->fireSound, d->x, d->y, d->z);
    if (local && d->brain) d->brain->burst = 0;
    return;
  }
  if (local && combat_Hooks().recoil) combat_Hooks().recoil(d);
  // The spread comes from the weapon record's own round kind, even when the switch below picks
  // another. A value of 1 skips both draws; with 3 and a draw of 0x7000 the heading moves by 2 *
  // 0x1000 * 30 = 245760. The product is 64-bit and then wraps to the 32-bit angle.
  const int32_t k = rk->tracerEvery;
  if (k != 1) {
    const int64_t r1 = math_Rand(), r2 = math_Rand();
    shot.heading += uint32_t(int64_t(k - 1) * (0x8000 - r1) * 30);
    shot.pitch += uint32_t(int64_t(k - 1) * (0x8000 - r2) * 30);
  }
  // A shooter without an AI record keeps counter 0.
  int32_t spare = 0;
  // With the spare counter at 0, burst() gives its first kind on every shot.
  int32_t* counter = d->brain ? &d->brain->burst : &spare;
  int32_t kind = -1;
  switch (weapon) {
    // Weapon 1 launches no round: it reports the aim point and leaves a flag on the shooter.
    case 1:
      if (netfire_Hooks().sendAimPoint) netfire_Hooks().sendAimPoint(shot.x, shot.y, shot.z);
      d->flags |= DCB_F_DESIGNATING;
      return;
    case 4: case 5: case 10: case 11: case 28: case 33: case 49: kind = w->roundKind; break;
    case 6: case 51: case 8: kind = burst(counter, 8, 9, 2); break;
    case 7: case 52: case 9: kind = burst(counter, 7, 9, 0); break;
    case 12: case 13: kind = 14; break;
    case 15: kind = 15; break;
    case 20: case 22: kind = 4; break;
    case 21: kind = burst(counter, 5, 6, 2); break;
    case 32: kind = 22; break;
    case 35: kind = burst(counter, 23, 24, 2); break;
    case 36: kind = burst(counter, 25, 26, 2); break;
    case 39: kind = 28; break;
    case 40: case 41: kind = 29; break;
    // Consecutive weapons map to consecutive kinds: 55 gives 36.
    case 53: case 54: case 55: case 56: kind = 34 + (weapon - 53); break;
    default: return;
  }
  if (!d->brain) spare = 0;
  send(shot, d, kind);
}

void dcb_FireFromMuzzle(DCB* d) {
  if (!d || d->weapon <= 0 || d->weapon >= WPN_WEAPONS || !d->model) return;
  const PlayerWeapon* w = wpn_Weapon(d->weapon);
  const CombatGeometry& geo = combat_Geometry();
  if (!w || !geo.personParts || !geo.muzzlePoint) return;
  // The gun's world model gives the muzzle: loaded here on first use, so a
  // soldier fires the same whether or not anything has drawn its gun.
  const int32_t item = item_FindById(w->worldItem);
  const ItemDef* def = item_Get(item);
  if (def && !def->model) dcb_EnableItemType(item);
  // Tested again because the load above may leave the model null.
  if (!def || !def->model) return;
  Point3 muzzle;
  if (!geo.muzzlePoint(item, w->muzzlePoint, &muzzle)) return;
  // The pose is taken from a level copy, so pitch does not move the hand; the shot below still
  // uses the real pitch.
  DCB posed = *d;
  posed.pitch = 0;
  CombatPart parts[COMBAT_POSE_PARTS];
  if (geo.personParts(&posed, parts, COMBAT_POSE_PARTS) <= COMBAT_HAND_PART) return;
  const Matrix34& hand = parts[COMBAT_HAND_PART].toWorld;
  Matrix34 hold, m;
  if (geo.weaponHold)
    geo.weaponHold(&hold);
  else
    mat_Identity(&hold);
  // The muzzle point goes through the hold matrix first, then the hand's.
  mat_Multiply(&hand, &hold, &m);
  Point3 at;
  mat_TransformPoint(&m, &muzzle, &at);
  CombatShot shot{at.x, at.y, at.z, d->heading, d->pitch};
  // A destroyed shooter fires along the hand's first axis instead of its own heading and pitch.
  if (d->flags & DCB_F_DESTROYED) {
    const int32_t ax = hand.m[0][0], ay = hand.m[1][0], az = hand.m[2][0];
    shot.heading = math_Atan2(ax, ay);
    // The horizontal length of the Q22 axis: squares up to 2^45, taken down
    // to 31 bits for the root and scaled back.
    const uint64_t h2 = uint64_t(int64_t(ax) * ax) + uint64_t(int64_t(ay) * ay);
    // Shifting the square by 14 shifts the root by 7: for ax = 2^22 and ay = 0, 2^44 becomes 2^30,
    // its root 2^15, and the result 2^22 again.
    const int64_t h = int64_t(math_ISqrt(uint32_t(h2 >> 14))) << 7;
    shot.pitch = math_Atan2(int32_t(h), az);
  }
  dcb_FireWeapon(d, &shot);
}

int32_t dcb_DeathAnim(const DCB* d, int32_t part, int32_t direction, int32_t cause) {
  const int32_t water = move_WaterLevel();
  // Water overrides the cause, and a body exactly at the level counts as in it.
  if (d && water != INT32_MIN && d->z <= water) return 234;
  switch (cause) {
    // Each part owns four slots, one per direction 0 to 3: part 3, direction 2 gives 184.
    case FIRE_CAUSE_BULLET: return 170 + 4 * part + direction;
    case FIRE_CAUSE_BLAST: return 230 + direction;
    case FIRE_CAUSE_FIRE: return 235;
    case FIRE_CAUSE_FALL: return 210;
    case FIRE_CAUSE_DROWN: return 234;
    // An unlisted cause returns the direction itself as the slot.
    default: return direction;
  }
}

ModelEntry* dcb_BodyModel(const DCB* d) {
  if (!d || !d->brain) return nullptr;
  const bool alt = (d->flags & DCB_F_ALT_BODY) != 0;
  switch (d->brain->loadout[2]) {
    case 32: return modelOfItem(alt ? 5311 : 5310);
    case 33: return modelOfItem(alt ? 5313 : 5312);
    default: return d->model;
  }
}

ModelEntry* dcb_CanopyModel(const DCB* d) {
  // A missing object or item record gets the same canopy as the attribute does.
  if (!d || !d->def || (d->def->attrib & ITEM_ATTR_PFOIL)) return modelOfItem(7037);
  return modelOfItem(7038);
}

void fire_DeathSlotHook(DCB* person, int32_t cause) {
  // Part and direction are 0 here, so a bullet death out of water stores 170, replacing the
  // person's speed.
  if (person) person->speed = dcb_DeathAnim(person, 0, 0, cause);
}
