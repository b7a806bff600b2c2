// The local player: slots, ammunition, the class routines, the reload, the
// scope and zero, the eye height, navigation and the HUD readout.
#include "world/player.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/math.h"
#include "core/session.h"
#include "render/cam.h"
#include "session/com.h"
#include "world/ai.h"
#include "world/cmd.h"
#include "world/combat.h"
#include "world/effects.h"
#include "world/fire.h"
#include "world/game.h"
#include "world/item.h"
#include "world/mission.h"
#include "world/obj.h"
#include "world/prompt.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// Ammunition is counted by round kind and not by slot, so two slots whose weapons share a round
// kind draw on the same chamber, magazine and spare counters.
PlayerState g_ps;
PlayerHooks g_hooks;
int g_unlimited = 0;

constexpr int32_t kKnifeChoice = 19, kSidearmFixed = 2, kSecondFixed = 21, kBinocChoice = 35;

// Weapon number 0 stands for an empty slot, so a bad choice number or a weapon number out of range
// simply leaves the slot empty.
int32_t firstWeapon(int32_t choice) {
  const WeaponChoice* c = (choice >= 0 && choice < WPN_CHOICES) ? wpn_Choice(choice) : nullptr;
  if (!c) return 0;
  const int32_t w = c->weapons[0];
  return (w > 0 && w < WPN_WEAPONS) ? w : 0;
}
int32_t choiceWeapon(int32_t choice, int i) {
  const WeaponChoice* c = (choice >= 0 && choice < WPN_CHOICES) ? wpn_Choice(choice) : nullptr;
  if (!c || i < 0 || i >= WPN_CHOICE_WEAPONS) return 0;
  const int32_t w = c->weapons[i];
  return (w > 0 && w < WPN_WEAPONS) ? w : 0;
}

const PlayerWeapon* weaponOf(int32_t n) { return (n > 0 && n < WPN_WEAPONS) ? wpn_Weapon(n) : nullptr; }

// The round kind of a weapon, -1 when it cannot index the counters.
int32_t kindOf(const PlayerWeapon* w) {
  // The result indexes both the round table and the counters in PlayerState, so it must be below
  // both limits. A null weapon gives -1 as well, which lets callers test the kind alone before
  // they use the weapon.
  if (!w || w->roundKind < 0 || w->roundKind >= WPN_ROUND_KINDS || w->roundKind >= PLAYER_ROUND_KINDS) return -1;
  return w->roundKind;
}

DCB* me() { return dcb_Deref(g_ps.object); }

void soundAtPlayer(int32_t id) {
  if (id <= 0) return;
  if (g_hooks.sound) g_hooks.sound(id);
}

// Without addToSpare the counters are overwritten: 5 magazines of 30 give 4 spare, 30 in the
// magazine and one more round in the chamber. With addToSpare the full number goes on top, so the
// same weapon in two slots with 3 each ends at 2 + 1 + 3 = 6.
void fillKind(int32_t k, bool addToSpare) {
  const RoundKind* rk = wpn_Round(k);
  if (!rk) return;
  if (addToSpare) {
    g_ps.spare[k] = math_WrapAdd(g_ps.spare[k], rk->magazines);
    return;
  }
  g_ps.spare[k] = rk->magazines - 1;
  g_ps.magazine[k] = rk->magazineSize;
  g_ps.chambered[k] = 1;
}

// These classes have no magazine: the round in hand is the chambered count and the rest are the
// spare count.
bool singleCount(int32_t cls) {
  return cls == WPN_CLASS_LAUNCHER || cls == WPN_CLASS_THROW || cls == WPN_CLASS_PLACE || cls == WPN_CLASS_GRENADE ||
         cls == WPN_CLASS_CAMERA;
}

// Starts the wait that player_Tick counts down; at its end continuedFire loads the next round.
// This needs a positive fireDelay in the weapon's record, since the tick acts just on a delay that
// it brings down to 0. A delay already running is not restarted.
void afterShot(const PlayerWeapon* w, bool boltSound) {
  if (g_ps.fireDelay == 0) {
    g_ps.fireDelay = w->fireDelay;
    const int32_t k = kindOf(w);
    if (boltSound && k >= 0) soundAtPlayer(wpn_Round(k)->boltSound);
  }
}

// Both offsets come from one random angle, so the gun jumps by the same length in a random
// direction. They are overwritten, not added to, so a caller that wants a further push must apply
// it after this call.
void randomSway() {
  const uint32_t r = math_Rand() << 16;
  int32_t s, c;
  math_SinCos(r, &s, &c);
  g_ps.swayX = math_MulShift(c, 1024, 22);
  g_ps.swayY = math_MulShift(s, 1024, 22);
}

// Drops the pending press, so that player_Tick does not pull the trigger of an empty weapon again
// in the same tick.
void releaseTrigger() { g_ps.trigger = 0; }

bool externalCamera() {
  const CameraState* c = cam_State();
  return c && c->mode != CAM_EYE;
}

// Fires the current weapon from the eye, the gun's muzzle or the weapon
// model's muzzle, by the camera and the class.
void fire(const PlayerWeapon* w, bool alwaysMuzzle) {
  // With alwaysMuzzle the shot leaves the gun's muzzle whatever the camera or the scope;
  // player_PullTrigger asks for this with the grenade class.
  DCB* d = me();
  if (!d) return;
  d->weapon = w->index;
  if (!alwaysMuzzle && externalCamera()) {
    dcb_FireFromMuzzle(d);
    return;
  }
  CombatShot shot{};
  if (!alwaysMuzzle && w->weaponClass == WPN_CLASS_MAGAZINE && player_ScopeActive()) {
    shot.x = d->x;
    shot.y = d->y;
    // A scoped shot starts 512 (1/128 in 16.16) below the eye and takes the soldier's own angles,
    // so the gun's mounting angles, kick and sway do not touch it.
    shot.z = math_WrapAdd(d->z, g_ps.eyeHeight - 512);
    shot.heading = d->heading;
    shot.pitch = d->pitch;
  } else {
    Point3 m;
    player_MuzzlePoint(&m);
    int32_t gx, gy, gz;
    uint32_t yaw, pitch, roll;
    // The muzzle point carries the current kick and sway, while the angles are the soldier's plus
    // the gun's mounting angles.
    player_GunPlacement(&gx, &gy, &gz, &yaw, &pitch, &roll);
    shot.x = m.x;
    shot.y = m.y;
    shot.z = m.z;
    shot.heading = yaw;
    shot.pitch = pitch;
  }
  dcb_FireWeapon(d, &shot);
}

// The heading alone sets the direction, so looking up or down does not change the spot, and the
// object gets the soldier's own height.
void placeAhead(int32_t itemId) {
  DCB* d = me();
  if (!d || !g_hooks.placeObject) return;
  int32_t s, c;
  math_SinCos(d->heading, &s, &c);
  const int32_t x = math_WrapAdd(d->x, math_MulShift(c, 0x10000, 22));
  const int32_t y = math_WrapAdd(d->y, math_MulShift(s, 0x10000, 22));
  g_hooks.placeObject(itemId, x, y, d->z, d->heading);
}

void reloadMagazine(const PlayerWeapon* w) {
  const int32_t k = kindOf(w);
  if (k < 0) return;
  const RoundKind* rk = wpn_Round(k);
  // A partly used magazine may be changed, but a full one, a running reload or a lack of spares
  // refuses it.
  if (g_ps.reloadTimer > 0 || g_ps.spare[k] <= 0 || g_ps.magazine[k] >= rk->magazineSize) return;
  soundAtPlayer(rk->reloadSound);
  // Rounds left in the old magazine are lost: with 12 of 30 left, the count goes to 0 now and
  // completeReload sets 30 when the timer ends. The chambered round stays and can still be fired
  // meanwhile. The spare is not taken until then, so a reload that is broken off costs no spare.
  g_ps.magazine[k] = 0;
  g_ps.reloadTimer = PLAYER_RELOAD_TICKS;
}

// Runs when the fire delay ends and makes the weapon ready again. It can call player_PullTrigger,
// which starts a new delay but never calls back into this function, so one tick gives at most one
// automatic shot from here.
void continuedFire() {
  const PlayerWeapon* w = player_Weapon();
  if (!w) return;
  const int32_t k = kindOf(w);
  if (k < 0) return;
  switch (w->weaponClass) {
    case WPN_CLASS_MAGAZINE: {
      // Must be read before the count drops, so that taking the last round from the magazine can
      // be told from finding it empty.
      const bool wasEmpty = g_ps.magazine[k] <= 0;
      if (!wasEmpty) {
        g_ps.chambered[k] = 1;
        if (!g_unlimited) g_ps.magazine[k]--;
        const int32_t cmd = CMD_ATTACK_1;
        // Automatic fire goes on while rounds remain in the magazine. With 2 left, one is
        // chambered and fired; at the next delay the last one is chambered but not fired, and the
        // reload starts with that round still in the chamber.
        if (g_ps.magazine[k] > 0 && (w->flags & WPN_F_AUTOMATIC) &&
            (cmd_IsHeld(cmd) || cmd_IsHeld(CMD_ATTACK_2)))
          player_PullTrigger(cmd);
      }
      if (wasEmpty || g_ps.magazine[k] <= 0) reloadMagazine(w);
      break;
    }
    case WPN_CLASS_LAUNCHER:
    case WPN_CLASS_THROW:
    case WPN_CLASS_PLACE:
    case WPN_CLASS_GRENADE:
    case WPN_CLASS_CAMERA:
      // Moves one round from the spares to the hand. The chamber test keeps a delay started by
      // player_Reload with a round already loaded from using up a second one.
      if (g_ps.spare[k] > 0 && !g_ps.chambered[k]) {
        g_ps.chambered[k] = 1;
        if (!g_unlimited) g_ps.spare[k]--;
      }
      break;
    case WPN_CLASS_MELEE:
      g_ps.chambered[k] = 1;
      break;
    case WPN_CLASS_DESIGNATOR:
      // The request goes out here, at the end of the delay, and not when the trigger is pulled.
      // Selecting another slot clears the delay and so cancels the request.
      if (g_hooks.fireMissionRequest) g_hooks.fireMissionRequest();
      g_ps.chambered[k] = 1;
      break;
    default:
      break;
  }
}

void completeReload() {
  const PlayerWeapon* w = player_Weapon();
  // A missing weapon gives a kind of -1, so the test below also guards the uses of w.
  const int32_t k = kindOf(w);
  if (k < 0) return;
  if (w->weaponClass == WPN_CLASS_MAGAZINE) {
    if (g_ps.spare[k] > 0) {
      g_ps.spare[k]--;
      g_ps.magazine[k] = wpn_Round(k)->magazineSize;
    }
    // An empty chamber is filled from the new magazine: 30 becomes 29 plus one chambered. If a
    // round was still chambered, the magazine stays at 30 and the gun holds 31.
    if (!g_ps.chambered[k] && g_ps.magazine[k] > 0) {
      g_ps.chambered[k] = 1;
      if (!g_unlimited) g_ps.magazine[k]--;
    }
  } else if (w->weaponClass == WPN_CLASS_LAUNCHER) {
    continuedFire();
  }
}

// Brings a recoil offset back by 128 a tick without crossing zero. The magazine class's kick of
// -2048 is gone after 16 ticks.
int32_t moveToward0(int32_t v) {
  if (v > 128) return v - 128;
  if (v < -128) return v + 128;
  return 0;
}

// An estimate without a square root: the larger of the two horizontal distances plus half the
// smaller, so 3 and 4 give 5.5 where the true length is 5. Height is ignored. The 64-bit
// differences keep far-apart points from overflowing, and the result is capped.
int32_t navDistance(const DCB* a, const DCB* b) {
  const int64_t dx = static_cast<int64_t>(a->x) - b->x, dy = static_cast<int64_t>(a->y) - b->y;
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const int64_t mx = ax > ay ? ax : ay, mn = ax > ay ? ay : ax;
  const int64_t r = mx + mn / 2;
  return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

bool navHasItem(int32_t i) {
  const DCB* p = dcb_Deref(g_ps.nav[i]);
  return p && p->def;
}

int32_t navItemId(int32_t i) {
  const DCB* p = dcb_Deref(g_ps.nav[i]);
  return p && p->def ? p->def->id : -1;
}

// Tries the entries one by one from the neighbour of the current one, with the current one last,
// and stays put when none is accepted. The accept argument is a plain function pointer, so the
// lambdas passed in cannot capture anything.
void stepNav(int32_t d, bool (*accept)(int32_t)) {
  if (g_ps.navCount < 2) return;
  bool any = false;
  for (int32_t i = 0; i < g_ps.navCount; i++) any = any || navHasItem(i);
  // When not one of the points still has an object, the list is emptied, and the calls that follow
  // return at the count test.
  if (!any) {
    g_ps.navCount = 0;
    g_ps.navCurrent = 0;
    return;
  }
  int32_t c = g_ps.navCurrent;
  for (int32_t n = 0; n < g_ps.navCount; n++) {
    // Adding navCount - 1 steps back without a negative remainder: from 0 of 4 it gives 3.
    c = d > 0 ? (c + 1) % g_ps.navCount : (c + g_ps.navCount - 1) % g_ps.navCount;
    if (navHasItem(c) && accept(c)) {
      g_ps.navCurrent = c;
      return;
    }
  }
}

int16_t myTeam() {
  const DCB* d = me();
  return d ? d->team : 0;
}

}  // namespace

PlayerState* player_State() { return &g_ps; }
DCB* player_Soldier() { return me(); }
// A height of 0 means that player_Reset has not run yet; the standing height is used then.
int32_t player_EyeHeight() { return g_ps.eyeHeight ? g_ps.eyeHeight : PLAYER_EYE_STAND; }
void player_SetHooks(const PlayerHooks* hooks) { g_hooks = hooks ? *hooks : PlayerHooks{}; }
const PlayerHooks& player_Hooks() { return g_hooks; }
void player_SetUnlimited(int on) { g_unlimited = on ? 1 : 0; }
int player_Unlimited() { return g_unlimited; }

void player_Reset() {
  g_ps = PlayerState{};
  g_ps.eyeHeight = PLAYER_EYE_STAND;
  g_ps.mapZoom = 0x10000;
  // No valid primary choice is -1, so the first loadout with one takes its zero settings from the
  // session default.
  g_ps.lastPrimary = -1;
  for (int i = 0; i < 3; i++) g_ps.zeroSetting[i] = 0;
  // player_Attach goes through here too, so unlimited ammunition has to be switched on again after
  // attaching.
  g_unlimited = 0;
}

const PlayerWeapon* player_Weapon() {
  if (g_ps.currentSlot < 0 || g_ps.currentSlot >= PLAYER_SLOTS) return nullptr;
  return weaponOf(g_ps.slots[g_ps.currentSlot]);
}

void player_EnableLoadout() {
  // Every weapon of the loadout's choices and of the fixed slots: its gun and
  // its model in the world; and the nav point.
  int32_t choices[SESSION_LOADOUT + 5];
  int n = 0;
  for (int i = 0; i < SESSION_LOADOUT; i++) choices[n++] = g_session.loadout[i];
  // The fixed choices that player_SetLoadout puts into slots, with 0 for its multiplayer variant
  // of slot 0. Their number must match the 5 extra places in the array, and a new fixed slot needs
  // its choice added here.
  for (int32_t c : {0, kKnifeChoice, kSidearmFixed, kSecondFixed, kBinocChoice}) choices[n++] = c;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < WPN_CHOICE_WEAPONS; j++) {
      const PlayerWeapon* w = weaponOf(choiceWeapon(choices[i], j));
      if (!w) continue;
      for (int32_t id : {w->gunItem, w->worldItem}) {
        // An id of 0 or less becomes item_Count(), which the range test on the next line rejects.
        const int32_t item = id > 0 ? item_FindById(id) : item_Count();
        if (item > 0 && item < item_Count()) dcb_EnableItemType(item);
      }
    }
  }
  const int32_t nav = item_FindById(PLAYER_ITEM_WAYPOINT);
  if (nav > 0 && nav < item_Count()) dcb_EnableItemType(nav);
}

void player_Attach() {
  // The last primary and the zero settings outlive the reset, so a player who comes back with the
  // same primary keeps the zero, as player_SetLoadout compares against them.
  const int32_t keepPrimary = g_ps.lastPrimary;
  int32_t keepZero[3];
  std::memcpy(keepZero, g_ps.zeroSetting, sizeof keepZero);
  player_Reset();
  g_ps.lastPrimary = keepPrimary;
  std::memcpy(g_ps.zeroSetting, keepZero, sizeof keepZero);
  const MissionHeader* h = mission_Header();
  if (h && (h->flags & MISSION_F_NIGHT)) g_ps.nightVision = 1;  // a night mission starts with it on
  // The first player-controlled soldier whose player id is this machine's.
  DCB* d = nullptr;
  const uint32_t mine = static_cast<uint32_t>(com_MyPlayerId());
  for (int32_t i = 0; i < dcb_TableSize(DCB_ORGANICS) && !d; i++) {
    DCB* o = dcb_At(DCB_ORGANICS, i);
    if (o && o->itemIndex && (o->flags & DCB_F_PLAYER_SOLDIER) && o->serial == mine) d = o;
  }
  // With no soldier found the state stays freshly reset, and functions that need the soldier
  // return early on the null reference.
  if (!d) return;
  obj_SetLocalSoldier(d);
  // Must be set before player_SetLoadout, because player_ResetAmmo reads the soldier's brain for
  // the extra magazines.
  g_ps.object = dcb_Ref(d);
  g_ps.selectedMate = g_ps.object;
  std::snprintf(d->name, sizeof d->name, "%s", g_session.playerName);
  int32_t a = -1, b = -1, c = -1, dd = -1, e = -1;
  // The two sources differ in order: the brain keeps the primary first and the sidearm fourth,
  // while the session keeps the sidearm first and the primary second.
  if (d->brain) {
    b = d->brain->loadout[0];
    c = d->brain->loadout[1];
    dd = d->brain->loadout[2];
    a = d->brain->loadout[3];
    e = d->brain->loadout[4];
  } else {
    a = g_session.loadout[0];
    b = g_session.loadout[1];
    c = g_session.loadout[2];
    dd = g_session.loadout[3];
    e = g_session.loadout[4];
  }
  player_SetLoadout(a, b, c, dd, e);
  // Slot 3 holds the first weapon of the primary choice. This comes after the loadout because
  // selecting looks at the slots and at the ammunition.
  player_SelectSlot(3);
}

void player_SetLoadout(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  g_ps.slots[0] = (g_session.multiplayer && g_session.gameType != 0) ? firstWeapon(0) : firstWeapon(kKnifeChoice);
  g_ps.slots[1] = firstWeapon(kSidearmFixed);
  g_ps.slots[2] = firstWeapon(a);
  // A primary choice fills three slots with its weapons, and slots 3 to 5 are also the ones with a
  // zero setting.
  for (int i = 0; i < 3; i++) g_ps.slots[3 + i] = choiceWeapon(b, i);
  g_ps.slots[6] = firstWeapon(c);
  g_ps.slots[7] = firstWeapon(d);
  g_ps.slots[8] = choiceWeapon(kSecondFixed, 1);
  g_ps.slots[9] = firstWeapon(e);
  g_ps.slots[10] = firstWeapon(kBinocChoice);
  // The zero goes back to the session default just when the primary changes; a default outside
  // 0..15 counts as 0.
  if (b != g_ps.lastPrimary) {
    const int32_t z = g_session.defaultZero >= 0 && g_session.defaultZero <= 15 ? g_session.defaultZero : 0;
    for (int i = 0; i < 3; i++) g_ps.zeroSetting[i] = z;
    g_ps.lastPrimary = b;
  }
  player_ResetAmmo();
}

void player_ResetAmmo() {
  std::memset(g_ps.chambered, 0, sizeof g_ps.chambered);
  std::memset(g_ps.magazine, 0, sizeof g_ps.magazine);
  std::memset(g_ps.spare, 0, sizeof g_ps.spare);
  // Slot 6 must come before slot 7: equal weapons there add their rounds together, and filling 6
  // later would overwrite the sum. Slots not listed get no rounds of their own, unless they share
  // a kind with a listed one.
  static const int kSlots[] = {2, 3, 4, 5, 6, 7, 9};
  for (int s : kSlots) {
    const int32_t k = kindOf(weaponOf(g_ps.slots[s]));
    if (k < 0) continue;
    fillKind(k, s == 7 && g_ps.slots[7] == g_ps.slots[6]);
  }
  const DCB* d = me();
  if (!d || !d->brain) return;
  const int32_t primary = d->brain->loadout[0];
  for (int i = 1; i <= 2; i++) {
    // Either secondary choice being 1 adds extra magazines to the primary's kind. If both are 1
    // they count twice, so extraMagazines of 3 adds 6. A soldier without a brain gets none.
    if (d->brain->loadout[i] != 1) continue;
    const int32_t k3 = kindOf(weaponOf(g_ps.slots[3]));
    if (k3 >= 0) g_ps.spare[k3] = math_WrapAdd(g_ps.spare[k3], wpn_Round(k3)->extraMagazines);
    if (primary == 9 || primary == 10) {
      const int32_t k4 = kindOf(weaponOf(g_ps.slots[4]));
      if (k4 >= 0) g_ps.spare[k4] = math_WrapAdd(g_ps.spare[k4], wpn_Round(k4)->extraMagazines);
    }
  }
}

// Sets the kinds of these weapons back to their starting counts and does not add to them, so a
// second call in a row gives nothing more.
void player_RefillItems() {
  for (int s = 0; s < PLAYER_SLOTS; s++) {
    const int32_t w = g_ps.slots[s];
    if (w != 33 && w != 34 && w != 49) continue;
    const int32_t k = kindOf(weaponOf(w));
    if (k >= 0) fillKind(k, false);
  }
}

void player_SelectSlot(int32_t s) {
  if (s < 0 || s >= PLAYER_SLOTS) return;
  g_ps.currentSlot = s;
  // Both timers must be cleared before the checks below, since reloadMagazine refuses while a
  // reload runs and afterShot does nothing while a delay runs. It also breaks off a reload; coming
  // back to an empty magazine starts it anew.
  g_ps.fireDelay = 0;
  g_ps.reloadTimer = 0;
  g_ps.weapon = g_ps.slots[s];
  const PlayerWeapon* w = player_Weapon();
  const int32_t k = kindOf(w);
  if (w && k >= 0) {
    if (w->weaponClass == WPN_CLASS_MAGAZINE && g_ps.magazine[k] <= 0 && g_ps.spare[k] > 0) {
      reloadMagazine(w);
    } else if ((w->weaponClass == WPN_CLASS_LAUNCHER || w->weaponClass == WPN_CLASS_THROW ||
                w->weaponClass == WPN_CLASS_PLACE || w->weaponClass == WPN_CLASS_GRENADE ||
                w->weaponClass == WPN_CLASS_CAMERA) &&
               !g_ps.chambered[k] && g_ps.spare[k] > 0) {
      // Nothing is in hand but spares remain: the weapon's fire delay runs first, then
      // continuedFire loads one.
      afterShot(w, true);
    }
  }
  if (DCB* d = me()) d->weapon = g_ps.slots[s];
  // A press made for the old weapon must not fire the new one in this tick.
  g_ps.trigger = 0;
}

// Skips empty slots and tries at most PLAYER_SLOTS steps, so with every slot empty the selection
// stays. A d of 0 counts as a step back.
void player_CycleSlot(int32_t d) {
  int32_t s = g_ps.currentSlot;
  for (int n = 0; n < PLAYER_SLOTS; n++) {
    if (d > 0) {
      s = s >= 10 ? 0 : s + 1;
    } else {
      s = s <= 0 ? 9 : s - 1;
    }
    if (g_ps.slots[s] > 0) {
      player_SelectSlot(s);
      return;
    }
  }
}

// Slot 10 is the binocular slot. If it was reached in some other way, the return goes to the slot
// remembered at the last toggle, or to slot 0 if there was none since the reset.
void player_ToggleBinoculars() {
  if (g_ps.currentSlot == 10) {
    player_SelectSlot(g_ps.returnSlot);
  } else {
    g_ps.returnSlot = g_ps.currentSlot;
    player_SelectSlot(10);
  }
}

// One switch serves every weapon. It can be on while the current weapon has no scope;
// player_ScopeActive then reports 0, and the scope is on again when a scoped weapon is selected.
void player_ToggleScope() { g_ps.scopeOn = !g_ps.scopeOn; }

int player_ScopeActive() {
  const PlayerWeapon* w = player_Weapon();
  return (w && (w->flags & WPN_F_SCOPE)) ? g_ps.scopeOn : 0;
}

int32_t player_ScopePower() {
  const PlayerWeapon* w = player_Weapon();
  return w ? w->scopePower : 0;
}

void player_StepZero(int32_t d) {
  if (!player_ScopeActive()) return;
  const int32_t s = g_ps.currentSlot;
  if (s < 3 || s > 5) return;
  // The limit depends on the weapon in the current slot while the value is shared by all three
  // slots. A zero of 15 set with weapon 15 therefore drops to 10 at the next step with another
  // weapon, in either direction.
  const int32_t hi = g_ps.slots[s] == 15 ? 15 : 10;
  int32_t z = g_ps.zeroSetting[s - 3] + (d > 0 ? 1 : -1);
  if (z < 0) z = 0;
  if (z > hi) z = hi;
  for (int i = 0; i < 3; i++) g_ps.zeroSetting[i] = z;
  // Kept in the session, so a later loadout with a different primary starts from this value.
  g_session.defaultZero = z;
}

// Fires or uses the current weapon once. Ammunition is not reloaded here: the classes that start a
// fire delay get their next round from continuedFire when it ends.
void player_PullTrigger(int32_t /*command*/) {
  if (g_session.multiplayer && !g_session.localPlayer) return;
  const PlayerWeapon* w = player_Weapon();
  DCB* d = me();
  if (!w || !d) return;
  const int32_t cls = w->weaponClass;
  int32_t k = kindOf(w);
  // Round kind 0 means no ammunition, which just these three classes can work with.
  if (w->roundKind == 0 && cls != WPN_CLASS_MELEE && cls != WPN_CLASS_DETONATOR && cls != WPN_CLASS_DESIGNATOR)
    return;
  if (g_ps.fireDelay > 0) return;
  // Keeps the counter index valid for a weapon without a usable round kind; counter 0 then takes
  // the writes.
  if (k < 0) k = 0;
  const RoundKind* rk = wpn_Round(k);
  switch (cls) {
    case WPN_CLASS_MAGAZINE:
      if (g_ps.chambered[k]) {
        // The shot must come before the kick and sway are changed, since the muzzle point depends
        // on them; otherwise the round would start from the already recoiled gun.
        fire(w, false);
        // Set and not added to, so automatic fire does not build up the kick, unlike the classes
        // below that subtract from what is left.
        g_ps.kick = -2048;
        randomSway();
        if (w->index == 15) {
          int32_t s, c;
          math_SinCos(d->heading, &s, &c);
          d->x = math_WrapSub(d->x, math_MulShift(c, 2048, 22));
          d->y = math_WrapSub(d->y, math_MulShift(s, 2048, 22));
        }
        if (!g_unlimited) g_ps.chambered[k] = 0;
        afterShot(w, false);
      } else {
        soundAtPlayer(rk ? rk->extraSound : 0);
        // A dry pull starts the delay too. If the chamber is empty but the magazine is not, as
        // after a slot change during the delay, continuedFire then chambers a round; with an empty
        // magazine it tries a reload.
        afterShot(w, false);
        releaseTrigger();
      }
      break;
    case WPN_CLASS_LAUNCHER:
    case WPN_CLASS_GRENADE:
      if (g_ps.chambered[k]) {
        fire(w, cls == WPN_CLASS_GRENADE);
        randomSway();
        g_ps.swayY -= cls == WPN_CLASS_GRENADE ? 8192 : 0x4000;
        // From rest, the launcher's 0x4000 takes 128 ticks to fade at 128 a tick, and the grenade
        // class's 4096 takes 32.
        g_ps.kick -= cls == WPN_CLASS_GRENADE ? 4096 : 0x4000;
        if (!g_unlimited) g_ps.chambered[k] = 0;
        afterShot(w, true);
      } else {
        soundAtPlayer(rk ? rk->extraSound : 0);
        releaseTrigger();
      }
      break;
    case WPN_CLASS_MELEE:
      fire(w, false);
      randomSway();
      g_ps.swayY -= 8192;
      g_ps.kick -= 8192;
      // A melee weapon never tests the chamber; the fire delay alone spaces its blows, so this
      // holds with unlimited ammunition as well.
      g_ps.chambered[k] = 0;
      g_ps.fireDelay = w->fireDelay;
      break;
    case WPN_CLASS_THROW:
    case WPN_CLASS_PLACE:
    case WPN_CLASS_CAMERA:
      if (!g_ps.chambered[k]) break;
      if (cls == WPN_CLASS_THROW)
        placeAhead(w->index == 37 ? 4014 : 4040);
      else if (cls == WPN_CLASS_PLACE)
        placeAhead(4020);
      else {
        g_ps.objectView = 1;
        placeAhead(4138);
      }
      randomSway();
      g_ps.swayY -= 8192;
      g_ps.kick -= 4096;
      if (!g_unlimited) g_ps.chambered[k] = 0;
      afterShot(w, true);
      break;
    case WPN_CLASS_DETONATOR:
      // Uses no round and starts no delay.
      if (g_hooks.removePlaced) g_hooks.removePlaced();
      break;
    case WPN_CLASS_DESIGNATOR:
      if (g_hooks.sound) g_hooks.sound(430);
      if (g_hooks.chatLine) g_hooks.chatLine(game_Text("Fire Missions", "REQUESTED"), 0xff0000);
      // This delay times the request itself, which continuedFire sends when it has run out.
      g_ps.fireDelay = w->fireDelay;
      break;
    default:
      break;
  }
}

// For the classes without a magazine this starts the fire delay, after which continuedFire loads a
// round if the hand is empty. With one already loaded it just costs the wait.
void player_Reload() {
  const PlayerWeapon* w = player_Weapon();
  if (!w) return;
  if (w->weaponClass == WPN_CLASS_MAGAZINE)
    reloadMagazine(w);
  else if (singleCount(w->weaponClass))
    afterShot(w, true);
}

int32_t player_EyeStep(int32_t old, int32_t target) {
  const int64_t diff = static_cast<int64_t>(old) - target;
  // About nine tenths of the difference remains after each step: going from standing (45875) to
  // prone (26214), the first step gives 43908. The division cuts toward zero, so the height
  // reaches the target exactly from both sides; a right shift would stay stuck 1 below it.
  return static_cast<int32_t>(target + diff * 0xe666 / 65536);
}

void player_Tick() {
  // Voice.
  if (g_session.multiplayer) {
    // An open prompt ends any transmission and keeps the talk key shut for 30 more ticks after it
    // closes. The hook is called on changes, not on every tick. All this runs before the soldier
    // test, so voice works without a soldier.
    if (prompt_IsActive()) {
      if (g_ps.transmitting && g_hooks.transmit) g_hooks.transmit(0);
      g_ps.transmitting = 0;
      g_ps.voiceDelay = 30;
    } else if (g_ps.voiceDelay > 0) {
      g_ps.voiceDelay--;
    } else {
      const int held = cmd_IsHeld(CMD_VONTALK) ? 1 : 0;
      if (held != g_ps.transmitting && g_hooks.transmit) g_hooks.transmit(held);
      g_ps.transmitting = held;
    }
  }
  DCB* d = me();
  if (!d) return;
  if (DCB* t = dcb_Deref(g_ps.turret); !t || (t->flags & DCB_F_DESTROYED)) {
    g_ps.turret = OBJREF_NONE;
  }
  if (g_ps.turretPitch < -0x20000001) g_ps.turretPitch = -0x20000001;
  if (g_ps.turretPitch > 0x20000000) g_ps.turretPitch = 0x20000000;
  g_ps.damageFlash = g_ps.damageFlash > 2 ? g_ps.damageFlash - 2 : 0;
  // The timers run before the trigger, so a round chambered in this tick can be fired by a press
  // in the same tick.
  if (g_ps.fireDelay > 0 && --g_ps.fireDelay == 0) continuedFire();
  if (g_ps.reloadTimer > 0 && --g_ps.reloadTimer == 0) completeReload();
  if (g_ps.trigger && g_ps.fireDelay <= 0) player_PullTrigger(CMD_ATTACK_1);
  // A press lasts one tick; one made during the fire delay is dropped and not saved up.
  g_ps.trigger = 0;
  g_ps.kick = moveToward0(g_ps.kick);
  g_ps.swayX = moveToward0(g_ps.swayX);
  g_ps.swayY = moveToward0(g_ps.swayY);
  int32_t target = PLAYER_EYE_STAND;
  if (d->flags & DCB_F_SWIMMING)
    target = PLAYER_EYE_SWIM;
  else if (d->control & DCB_C_PRONE)
    target = PLAYER_EYE_PRONE;
  g_ps.eyeHeight = player_EyeStep(g_ps.eyeHeight, target);
  // Navigation.
  if (g_session.gameType == 0 && !g_session.multiplayer) {
    if (g_ps.navCount == 1) {
      g_ps.navCurrent = 0;
    } else if (g_ps.navCount > 1) {
      // With several points, coming within the current point's size, or within 1.0 if it has none,
      // moves on to the next, and the last leads back to the first. A point whose object is gone
      // is not passed here.
      const DCB* p = dcb_Deref(g_ps.nav[g_ps.navCurrent]);
      if (p && p->def && navDistance(d, p) < (p->size > 0 ? p->size : 0x10000))
        g_ps.navCurrent = (g_ps.navCurrent + 1) % g_ps.navCount;
    }
  }
}

// Works out the gun from the soldier's current position and angles at each call. Without a soldier
// everything is 0; without a weapon the gun has no offsets of its own.
void player_GunPlacement(int32_t* x, int32_t* y, int32_t* z, uint32_t* yaw, uint32_t* pitch, uint32_t* roll) {
  const DCB* d = me();
  const PlayerWeapon* w = player_Weapon();
  if (!d) {
    *x = *y = *z = 0;
    *yaw = *pitch = *roll = 0;
    return;
  }
  const int32_t gx = w ? w->gunX : 0, gy = w ? w->gunY : 0, gz = w ? w->gunZ : 0;
  *yaw = d->heading + static_cast<uint32_t>(w ? w->gunYaw : 0);
  *pitch = d->pitch + static_cast<uint32_t>(w ? w->gunPitch : 0);
  *roll = d->roll + static_cast<uint32_t>(w ? w->gunRoll : 0);
  PosAngles pa{0, 0, 0, d->heading, d->pitch, 0};
  Matrix34 m;
  mat_FromOrientation(&m, &pa);
  // The record's offsets have 8 fraction bits, so 256 becomes 0x10000, or 1.0. Kick moves the gun
  // along its own x axis, swayX along y and swayY along z.
  Point3 off{math_WrapAdd(math_WrapMul(gx, 256), g_ps.kick), math_WrapAdd(math_WrapMul(gy, 256), g_ps.swayX),
             math_WrapAdd(math_WrapMul(gz, 256), g_ps.swayY)};
  Point3 r;
  // The offset turns with heading and pitch but not with roll. The eye height is added after the
  // turn, so the gun swings about the eye and not about the soldier's position.
  mat_RotatePoint(&m, &off, &r);
  *x = math_WrapAdd(d->x, r.x);
  *y = math_WrapAdd(d->y, r.y);
  *z = math_WrapAdd(math_WrapAdd(d->z, r.z), g_ps.eyeHeight);
}

void player_MuzzlePoint(Point3* out) {
  int32_t x, y, z;
  uint32_t yaw, pitch, roll;
  player_GunPlacement(&x, &y, &z, &yaw, &pitch, &roll);
  Point3 mp{0, 0, 0};
  const PlayerWeapon* w = player_Weapon();
  const CombatGeometry& geo = combat_Geometry();
  if (w && geo.muzzlePoint) {
    const int32_t item = item_FindById(w->gunItem);
    // Without a muzzle point in the model, the gun's own origin serves as the muzzle.
    if (item < item_Count() && !geo.muzzlePoint(item, w->muzzlePoint, &mp)) mp = Point3{0, 0, 0};
  }
  PosAngles pa{x, y, z, yaw, pitch, roll};
  Matrix34 m;
  mat_FromOrientation(&m, &pa);
  mat_TransformPoint(&m, &mp, out);
}

void player_DrawGun() {
  const PlayerWeapon* w = player_Weapon();
  DCB* d = me();
  if (!w || !d || w->gunItem <= 0) return;
  const int32_t k = kindOf(w);
  // Such a weapon disappears from the hands when its last round is gone; the stored placement then
  // keeps its former values.
  if ((w->flags & WPN_F_HIDE_WHEN_EMPTY) && k >= 0 && g_ps.spare[k] <= 0 && !g_ps.chambered[k]) return;
  // Stored before the display option is tested, so the placement stays current even when the gun
  // is not drawn.
  player_GunPlacement(&g_ps.gunX, &g_ps.gunY, &g_ps.gunZ, &g_ps.gunYaw, &g_ps.gunPitch, &g_ps.gunRoll);
  if (!g_cmdOpt.showGun || !g_hooks.drawGunModel) return;
  const int32_t item = item_FindById(w->gunItem);
  if (item >= item_Count()) return;
  g_hooks.drawGunModel(item, 0, 0, g_ps.gunX, g_ps.gunY, g_ps.gunZ, g_ps.gunYaw, g_ps.gunPitch, g_ps.gunRoll);
  if (d->flags & (DCB_F_FIRED_A | DCB_F_FIRED_B)) {
    // The flash cycles through frames 0, 1 and 2, one step for each drawn frame in which a fired
    // flag is set. If both flags are set, sub-model 1 is drawn.
    g_ps.muzzleFlash = (g_ps.muzzleFlash + 1) % 3;
    const int32_t sub = (d->flags & DCB_F_FIRED_A) ? 1 : 2;
    g_hooks.drawGunModel(item, sub, g_ps.muzzleFlash, g_ps.gunX, g_ps.gunY, g_ps.gunZ, g_ps.gunYaw, g_ps.gunPitch,
                         g_ps.gunRoll);
  }
}

PlayerWeaponReadout player_WeaponInfo() {
  PlayerWeaponReadout r{};
  const PlayerWeapon* w = player_Weapon();
  // The name is never left null by the code here, except if the weapon's info record itself holds
  // a null name.
  r.name = "";
  if (!w) return r;
  const PlayerWeaponInfo* info = wpn_Info(w->index);
  r.name = info ? info->name : "";
  r.weaponClass = w->weaponClass;
  const int32_t k = kindOf(w);
  if (k >= 0) {
    r.spare = g_ps.spare[k];
    r.magazine = g_ps.magazine[k];
    r.chambered = g_ps.chambered[k];
    r.magazineSize = wpn_Round(k)->magazineSize;
  }
  r.shown = 1;
  const int32_t c = w->weaponClass;
  if (c < 1 || c > 13 || (c >= 3 && c <= 5)) {
    r.name = "";
    r.shown = 0;
  } else if (c == 1) {
    // Class 1 is hidden during a reload and when magazine, chamber and spares are all empty.
    if (g_ps.reloadTimer > 0 || (r.magazine <= 0 && !r.chambered && r.spare <= 0)) r.shown = 0;
  } else if (c == 8) {
    r.shown = 1;
  } else if (c == 12) {
    const int32_t v = g_ps.viewMode;
    r.shown = v == PLAYER_VIEW_ZOOM_A || v == PLAYER_VIEW_ZOOM_B || v == PLAYER_VIEW_ZOOM_C;
  } else if (c != 10) {
    if (g_ps.fireDelay > 0 || (r.spare <= 0 && !r.chambered)) r.shown = 0;
  }
  return r;
}

// Sender 0 marks the player's own waypoint and 1 to 16 another player's. Another sender has one
// waypoint at a time, so its earlier one is freed first, while the player's own add up. Returns
// null for a bad sender, a missing item type or when no free entry is found.
DCB* player_AddWaypoint(int32_t x, int32_t y, const char* name, int32_t sender) {
  const bool fromOther = sender != 0;
  if (fromOther && (sender < 0 || sender > 16)) return nullptr;
  const int32_t item = item_FindById(PLAYER_ITEM_WAYPOINT);
  if (item >= item_Count()) return nullptr;
  char clean[DCB_NAME_SIZE];
  std::snprintf(clean, sizeof clean, "%s", (name && *name) ? name : "Unknown");
  if (fromOther) {
    for (int32_t i = 0; i < dcb_TableSize(DCB_WAYPOINTS); i++) {
      DCB* w = dcb_At(DCB_WAYPOINTS, i);
      if (w && w->itemIndex && w->k[0] == sender) dcb_Free(w);
    }
  }
  for (int32_t i = 0; i < dcb_TableSize(DCB_WAYPOINTS); i++) {
    DCB* w = dcb_At(DCB_WAYPOINTS, i);
    // An itemIndex of 0 marks a free entry.
    if (!w || w->itemIndex) continue;
    *w = DCB{};
    w->itemIndex = item;
    w->def = item_Get(item);
    w->x = x;
    w->y = y;
    w->z = terr_GroundHeight(x, y);
    w->heldItem = -1;
    std::memcpy(w->name, clean, sizeof clean);
    w->k[0] = sender;
    dcb_RaiseCount(DCB_WAYPOINTS, i + 1);
    if (fromOther && g_hooks.systemLine) {
      const char* who = g_hooks.playerName ? g_hooks.playerName(sender) : nullptr;
      char line[96];
      std::snprintf(line, sizeof line, "Waypoint \"%s\" received from %s.", clean, who ? who : "");
      g_hooks.systemLine(line, -1);
    }
    return w;
  }
  return nullptr;
}

void player_SetNavigation(DCB* const* points, int32_t count) {
  g_ps.navCount = 0;
  g_ps.navCurrent = 0;
  // Null points are skipped and the rest packed together; anything beyond PLAYER_NAV_POINTS is
  // dropped. A null array or a count of 0 empties the list.
  for (int32_t i = 0; points && i < count && g_ps.navCount < PLAYER_NAV_POINTS; i++)
    if (points[i]) g_ps.nav[g_ps.navCount++] = dcb_Ref(points[i]);
}

// Also null when the current point's object no longer exists, so callers need to test it even with
// a filled list.
DCB* player_NavPoint() { return g_ps.navCount > 0 ? dcb_Deref(g_ps.nav[g_ps.navCurrent]) : nullptr; }

void player_NextWaypoint(int32_t d) {
  stepNav(d, [](int32_t) { return true; });
}

// Team 1 steps among items 4035 and team 2 among items 4036; for any other team nothing is
// accepted and the current point stays.
void player_NextFlag(int32_t d) {
  if (g_session.gameType != 5) return;
  stepNav(d, [](int32_t i) {
    const int32_t id = navItemId(i);
    return (myTeam() == 1 && id == 4035) || (myTeam() == 2 && id == 4036);
  });
}

void player_NearestBase() {
  if (g_session.gameType != 5 && g_session.gameType != 8) return;
  const DCB* d = me();
  if (!d) return;
  // Indexed by team number 1 to 4; entry 0 just fills the place.
  static const int32_t kBase[5] = {0, 4043, 4044, 4137, 4136};
  const int16_t t = myTeam();
  if (t < 1 || t > 4) return;
  int64_t best = -1;
  for (int32_t i = 0; i < g_ps.navCount; i++) {
    const DCB* p = dcb_Deref(g_ps.nav[i]);
    if (!p || !p->def || p->def->id != kBase[t]) continue;
    // Whole units are enough to compare, and dropping the 16 fraction bits before squaring keeps
    // the sum within 64 bits. On a tie the earlier point wins.
    const int64_t dx = (static_cast<int64_t>(p->x) - d->x) >> 16, dy = (static_cast<int64_t>(p->y) - d->y) >> 16;
    const int64_t dist = dx * dx + dy * dy;
    if (best < 0 || dist < best) {
      best = dist;
      g_ps.navCurrent = i;
    }
  }
}

void player_SetTarget(DCB* o) {
  // A player's soldier of another team is refused and the former target stays; other objects are
  // accepted whatever their team.
  if (o && (o->flags & DCB_F_PLAYER_SOLDIER) && o->team != myTeam()) return;
  g_ps.target = dcb_Ref(o);
}

void player_NextMate() {
  const int32_t n = dcb_TableSize(DCB_ORGANICS);
  const DCB* cur = dcb_Deref(g_ps.selectedMate);
  int32_t start = cur ? dcb_ObjectIndex(cur) : -1;
  for (int32_t i = 1; i <= n; i++) {
    // Starts just after the current mate and comes to it last, so it can be chosen again if nobody
    // else fits. With no current mate the first index is (-1 + 1 + n) % n = 0.
    DCB* o = dcb_At(DCB_ORGANICS, ((start < 0 ? -1 : start) + i + n) % n);
    if (!o || !o->itemIndex || !o->def || o->team != myTeam()) continue;
    if (!(o->def->attrib & ITEM_ATTR_AIDATA) || o->health <= 0 || (o->flags & (DCB_F_DYING | DCB_F_DESTROYED)))
      continue;
    g_ps.selectedMate = dcb_Ref(o);
    return;
  }
  // No living team-mate with AI data was found, so a former selection is dropped too.
  g_ps.selectedMate = OBJREF_NONE;
}

// Hits add up to the cap: 120, 240, then 255. player_Tick takes off 2 a tick, so a single hit
// fades in 60 ticks.
void player_DamageFlash() { g_ps.damageFlash = g_ps.damageFlash + 120 > 255 ? 255 : g_ps.damageFlash + 120; }

// Sine and cosine of one angle put the offset on a circle of fixed size around the aim point, so
// the caller's angle changes its direction but not its size.
void player_SetAimOffset(uint32_t angle) {
  int32_t s, c;
  math_SinCos(angle, &s, &c);
  g_ps.aimOffsetYaw = static_cast<uint32_t>(math_WrapMul(c, 8));
  g_ps.aimOffsetPitch = static_cast<uint32_t>(math_WrapMul(s, 8));
}

int32_t player_PhraseSound(int32_t set, int32_t event) {
  if (set < 0 || event < 0 || event > 11) return 0;
  // A temporary item definition with just the phrase set filled in lets this use the same lookup
  // as obj_PlayPhraseSound.
  ItemDef def{};
  def.phrase_set = set;
  return item_PhraseSound(&def, event);
}

void obj_PlayPhraseSound(DCB* object, int32_t event) {
  if (!object || !object->def || object->def->phrase_set < 0) return;
  const int32_t id = item_PhraseSound(object->def, event);
  // The sound is placed 1.0 above the object's position; an id of 0 means that there is no phrase
  // for the event.
  if (id && g_hooks.soundDelayed) g_hooks.soundDelayed(id, object->x, object->y, math_WrapAdd(object->z, 0x10000));
}
