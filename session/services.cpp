// The server's gameplay services: loadouts and ammunition, fire missions,
// placed objects, chat routing and mutes, voice phrases, waypoints, the
// flag events, breath, value checks, host commands and the broadcasts of
// world events. All run on the machine that runs the server.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/math.h"
#include "core/util.h"
#include "session/com.h"
#include "session/limits.h"
#include "session/reliable.h"
#include "session/rules.h"
#include "session/rules_internal.h"
#include "world/ai.h"
#include "world/announce.h"
#include "world/combat.h"
#include "world/effects.h"
#include "world/group.h"
#include "world/item.h"
#include "world/move.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/terrain.h"
#include "world/wpn.h"

using namespace rules;

namespace {

// Gameplay requests reach server_Service, which hands each payload to a handler that decodes it,
// tests it against the sender's slot and soldier, and only then changes the slot or the shared
// state v. A second group of functions is called repeatedly and advances the countdowns in v: fire
// missions, breath, value checks and flag carrying. A third group announces world events, sending
// a message to the players and in many cases applying the same event on this machine. Chat and
// waypoints are copied to each receiver through relay, which may drop a copy. server_ResetServices
// must run before a new mission, because missions, pending checks and activation marks stay in v
// until then.
constexpr int kFireMissions = 16;
// Counted in calls of server_FireMissions: the sound at 107 left comes 1173 calls after the grant,
// the explosion on call 1280.
constexpr int32_t kFireTicks = 1280;
constexpr int32_t kFireSoundAt = 107;
// server_FireMissions lowers the value before testing it, so one designation steers for 63 calls.
constexpr int32_t kDesignatedFresh = 64;
constexpr int32_t kDesignatorWeapon = 27;
// 1001 world units in 16.16 fixed point, held in 64 bits because onDesignate squares it.
constexpr int64_t kDesignatorReach = 1001LL << 16;
constexpr int32_t kPointTolerance = 8 << 16;  // as for relayed rounds
constexpr int kRelayRoom = 16;                // free reliable slots a relay leaves
// Consecutive calls of server_CheckFlagsAndScores during which a player may hold a flag; the 600th
// one acts.
constexpr int32_t kCarryChecks = 600;

struct FireMission {
  int16_t slot;  // requester's slot, -1 none
  int32_t x, y, countdown;
};

// Cleared as raw bytes by server_ResetServices, so members must stay plain data for which all zero
// bits is a valid empty state.
struct ServicesState {
  FireMission fire[kFireMissions];
  // One pool for all players, lowered when a mission is granted and not when it lands.
  int32_t missionsLeft;
  // Indexed by the requester's slot. The point means something only while fresh is above zero, and
  // it steers all running missions of that slot together.
  int32_t designatedX[kServerSlots], designatedY[kServerSlots], fresh[kServerSlots];
  // Flips between 1 (weapon check) and 0 (round kind check) on each call of
  // server_SendValueChecks.
  int32_t valueToggle;
  // The check each slot must answer: 0 none, 75 weapon, 77 round kind.
  int32_t pendingCheck[kServerSlots], pendingValue[kServerSlots];
  // Checks in a row that found the slot carrying a flag; one check without a flag sets it back to
  // 0.
  int32_t carryChecks[kServerSlots];
  int32_t relaysDropped;
  uint8_t activated[kNumObjects];  // objects announced as activated this mission
};

ServicesState v;

// Null both for a slot out of range and for a slot without a soldier, so callers need to test only
// the result.
DCB* soldierOf(int slot) {
  PlayerSlot* s = server_Slot(slot);
  return s ? s->soldier : nullptr;
}

int freeRoom(const PlayerSlot* s) { return kRelSlots - rel_SlotsInUse(&s->rel); }

// A relay a receiver has no room for is dropped for it and counted, so the
// game's own messages always fit.
void relay(int slot, int id, const uint8_t* p, int n) {
  PlayerSlot* s = server_Slot(slot);
  if (!s || !s->inUse) return;
  // With 16 free entries the relay still goes out, with 15 it is dropped. Slot 0 skips this test.
  if (slot != 0 && freeRoom(s) < kRelayRoom) {
    ++v.relaysDropped;
    return;
  }
  server_QueueToSlot(slot, id, p, n);
}

// Tests a box, not a sphere: with t at 8 units, a point 8 units off on each of the three axes
// still passes, though it is almost 14 units away. The differences are taken in 64 bits because
// two int32 coordinates can lie further apart than an int32 holds.
bool near(const DCB* d, int32_t x, int32_t y, int32_t z, int64_t t) {
  int64_t dx = (int64_t)x - d->x, dy = (int64_t)y - d->y, dz = (int64_t)z - d->z;
  return dx >= -t && dx <= t && dy >= -t && dy <= t && dz >= -t && dz <= t;
}

// Lines too long for the message are cut, and a line that does not encode is not sent. Delivery
// goes through relay, so a chat line can be lost for a crowded receiver.
void sendChatTo(int slot, int channel, const char* line) {
  MsgChat m{};
  m.channel = (uint8_t)channel;
  std::snprintf(m.text, sizeof m.text, "%s", line);
  uint8_t p[kMsgMaxText + 8];
  int n = msg_EncodeChat(m, p, sizeof p);
  if (n > 0) relay(slot, MsgChat::kId, p, n);
}

// A choice fits a loadout position when it exists and has that position's
// category; the grenade position takes only choices 26 and 37.
bool choiceFits(int pos, int32_t choice) {
  const WeaponChoice* c = wpn_Choice(choice);
  if (!c || choice < 0 || choice >= kNumWeaponChoices) return false;
  switch (pos) {
    case 0: return c->category == WPN_CAT_SIDEARM;
    case 1: return c->category == WPN_CAT_PRIMARY;
    case 2: return c->category == WPN_CAT_SECONDARY;
    case 3: return c->category == WPN_CAT_SECONDARY || c->category == WPN_CAT_ACCESSORY;
    case 4: return c->category == WPN_CAT_GRENADE && (choice == 26 || choice == 37);
    default: return false;
  }
}

// k picks one of the weapons of a choice; server_SetLoadout asks for 1 and 2 to get the further
// weapons of the primary. An unknown choice gives 0, which fullAmmo treats as no weapon.
int32_t firstWeapon(int32_t choice, int k = 0) {
  const WeaponChoice* c = wpn_Choice(choice);
  return c ? c->weapons[k] : 0;
}

// Rounds of a full load, or -1 when the weapon has no countable ammunition. A magazine size of 30
// with 6 magazines gives 180, and weapon class 1 adds one for 181. A result of 0 or more also
// proves that the weapon exists and that its round kind is a valid index into PlayerSlot::ammo,
// which callers rely on.
int32_t fullAmmo(int32_t weapon) {
  const PlayerWeapon* w = wpn_Weapon(weapon);
  if (!w || weapon <= 0) return -1;
  const RoundKind* r = wpn_Round(w->roundKind);
  if (!r || w->roundKind < 0 || w->roundKind >= kServerPlayerAmmo) return -1;
  int64_t n = (int64_t)r->magazineSize * r->magazines + (w->weaponClass == 1 ? 1 : 0);
  return (int32_t)(n < 0 ? 0 : n > 100000 ? 100000 : n);
}

// Reads the choices stored in the slot, so it must run after server_SetLoadout; the team then sees
// what was accepted, not what was asked for.
void relayLoadout(int slot) {
  PlayerSlot* s = server_Slot(slot);
  MsgLoadoutRelay m{};
  int32_t o = organic(s->soldier);
  m.organic = (uint8_t)(o < 0 ? 0 : o);
  for (int k = 0; k < 5; ++k) m.loadout[k] = (uint8_t)s->loadout[k];
  toTeam(s->team, m);
}

// ---------------------------------------------------------------- message handlers

void onLoadout(int slot, const uint8_t* p, int32_t n) {
  MsgLoadout m;
  if (!msg_Decode(p, n, &m)) return;
  DCB* d = soldierOf(slot);
  // A loadout may change while the soldier has flag bit 24 set, or for everybody during the
  // pre-game countdown. At other times the request is ignored without an answer.
  bool window = (d && (d->flags & (1u << 24))) || server_Countdown() > 0;
  if (!window) return;
  server_SetLoadout(slot, m.loadout);
  relayLoadout(slot);
}

// Grants or denies a fire mission for a living soldier, and answers the requester either way. A
// request from a dead player gets no answer.
void onFireRequest(int slot) {
  if (!live(soldierOf(slot))) return;
  DCB* d = soldierOf(slot);
  int free = -1;
  // Stops at the first free entry; free stays -1 when all 16 are running.
  for (int k = 0; k < kFireMissions && free < 0; ++k)
    if (v.fire[k].countdown == 0) free = k;
  // A denial costs nothing: neither the pool nor the table has been touched yet.
  if (v.missionsLeft <= 0 || free < 0) {
    server_QueueToSlot(slot, MsgFireMissionDenied::kId, nullptr, 0);
    return;
  }
  FireMission& f = v.fire[free];
  f.slot = (int16_t)slot;
  // The target starts at the requester's own position. Unless onDesignate supplies points that
  // pull it away, the explosion comes down where the request was made.
  f.x = d->x;
  f.y = d->y;
  f.countdown = kFireTicks;
  --v.missionsLeft;
  server_QueueToSlot(slot, MsgFireMissionGranted::kId, nullptr, 0);
}

void onDesignate(int slot, const uint8_t* p, int32_t n) {
  MsgDesignatedPoint m;
  if (!msg_Decode(p, n, &m)) return;
  DCB* d = soldierOf(slot);
  // The designating weapon must be in the soldier's hands at the moment the message is handled.
  if (!live(d) || d->weapon != kDesignatorWeapon) return;
  bool armed = false;
  // Only a player with a running mission of their own may steer, so a designation cannot be stored
  // ahead of a request.
  for (const auto& f : v.fire)
    if (f.countdown > 0 && f.slot == slot) armed = true;
  if (!armed) return;
  // The message carries whole units; the shift puts them into 16.16 with a zero fraction.
  int32_t x = (int32_t)m.x16 << 16, y = (int32_t)m.y16 << 16;
  int64_t dx = (int64_t)x - d->x, dy = (int64_t)y - d->y;
  // Comparing squares avoids a root. Height is left out, so the reach is measured on the map
  // plane.
  if (dx * dx + dy * dy > kDesignatorReach * kDesignatorReach) return;
  v.designatedX[slot] = x;
  v.designatedY[slot] = y;
  v.fresh[slot] = kDesignatedFresh;
}

// Fills the first empty entry of the item table and returns it, or null when the id is unknown or
// the table is full. The owner must not be null, as its team and reference are copied into the
// item.
DCB* placeItem(int32_t id, int32_t x, int32_t y, int32_t z, uint32_t heading, DCB* owner) {
  int32_t index = item_FindById(id);
  ItemDef* def = item_Get(index);
  // Index 0 counts as not found, since an itemIndex of 0 is what marks an entry as empty in the
  // loop below.
  if (!def || index == 0) return nullptr;
  for (int32_t i = 0; i < kNumItems; ++i) {
    DCB* d = dcb_At(DCB_ITEMS, i);
    if (!d || d->itemIndex) continue;
    dcb_ClearSlot(d);
    d->itemIndex = index;
    d->def = def;
    d->model = def->model;
    d->heldItem = -1;
    d->think = def->think;
    d->move = def->move;
    // The definition's hit points are wider than the health field, so they are held to 0..32767
    // instead of wrapping to a negative value.
    d->health = (int16_t)(def->hp[0] > 32767 ? 32767 : def->hp[0] < 0 ? 0 : def->hp[0]);
    d->x = x;
    d->y = y;
    d->z = z;
    d->heading = heading;
    d->team = owner->team;
    d->owner = dcb_Ref(owner);
    d->flags |= DCB_F_PLACED | DCB_F_CHANGED;
    if ((def->attrib & ITEM_ATTR_AIDATA)) ai_AllocBrain(d);
    // Loops elsewhere run up to dcb_Count, so the count must cover entry i or the new item would
    // not be visited.
    dcb_RaiseCount(DCB_ITEMS, i + 1);
    return d;
  }
  return nullptr;
}

void onPlace(int slot, const uint8_t* p, int32_t n) {
  MsgPlaceObject m;
  if (!msg_Decode(p, n, &m)) return;
  PlayerSlot* s = server_Slot(slot);
  DCB* d = s->soldier;
  // The object must lie within 8 units of the soldier on each axis, and nothing can be placed
  // before the countdown has ended.
  if (!live(d) || server_Countdown() > 0 || !near(d, m.x, m.y, m.z, kPointTolerance)) return;
  // Picks the ammunition counter that pays: 10 for items 4014 and 4040, 2 for item 4020, and 38
  // for the rest.
  int kind = (m.itemId == 4014 || m.itemId == 4040) ? 10 : m.itemId == 4020 ? 2 : 38;
  // Slot 0 and games without a network place objects without using up the server's count.
  bool pays = network() && slot != 0;
  if (pays && s->ammo[kind] <= 0) return;
  if (pays) --s->ammo[kind];
  // A player has at most one item 4138: earlier ones with the same owner are removed before the
  // new one is made. Doing it afterwards would remove the new one too.
  if (m.itemId == 4138) {
    for (int32_t i = 0; i < dcb_Count(DCB_ITEMS); ++i) {
      DCB* o = dcb_At(DCB_ITEMS, i);
      if (itemId(o) == 4138 && dcb_RefersTo(o->owner, d)) server_BroadcastObjectRemoved(o);
    }
  }
  int32_t z = terr_GroundHeight(m.x, m.y);
  // The item rests on the ground unless the requested height is less than 8 units above it. With
  // ground at 10, a request of 14 is kept, while 20 or 5 both give 10.
  if (m.z > z) z = m.z < (int64_t)z + kPointTolerance ? m.z : z;
  // heading8 becomes the top byte of the 32-bit heading, so 64 turns into 0x40000000.
  DCB* it = placeItem(m.itemId, m.x, m.y, z, (uint32_t)m.heading8 << 24, d);
  if (!it) return;
  MsgObjectSpawned o{};
  // The message carries an item number, which is the object index less 256: object 300 goes out as
  // item 44.
  o.item = (int16_t)dcb_ObjectIndex(it) >= 256 ? (int16_t)(dcb_ObjectIndex(it) - 256) : 0;
  o.itemId = (int16_t)m.itemId;
  std::memcpy(o.name, d->name, 15);
  o.flags = (int32_t)it->flags;
  o.x = it->x;
  o.y = it->y;
  o.z = it->z;
  o.heading16 = (int16_t)(it->heading >> 16);
  o.owner = (int16_t)organic(d);
  o.team = (uint8_t)(it->team >= 0 && it->team <= kMaxTeam ? it->team : 0);
  toAll(o);
}

// Frees nothing itself. Each item 4020 or 4040 owned by the sender's soldier gets a blast event
// and its own think routine decides the rest; other placed items are left alone. The soldier need
// not be alive.
void onRemovePlaced(int slot) {
  DCB* d = soldierOf(slot);
  if (!d) return;
  for (int32_t i = 0; i < dcb_Count(DCB_ITEMS); ++i) {
    DCB* o = dcb_At(DCB_ITEMS, i);
    int32_t id = itemId(o);
    if ((id == 4020 || id == 4040) && dcb_RefersTo(o->owner, d) && o->think) o->think(o, OBJ_EV_BLAST);
  }
}

void onVoice(int slot, const uint8_t* p, int32_t n) {
  MsgVoicePhrase m;
  if (!msg_Decode(p, n, &m)) return;
  PlayerSlot* s = server_Slot(slot);
  if (!live(s->soldier) || s->voiceCooldown > 0) return;
  MsgVoiceSound o{};
  // The second body has its own set of sounds ten higher: phrase 3 is sound 453 or 463.
  o.sound = (int16_t)((s->secondBody ? 460 : 450) + m.phrase);
  o.organic = (uint8_t)organic(s->soldier);
  toAll(o);
  // Set only after a phrase went out, so requests refused during the cooldown do not prolong it.
  s->voiceCooldown = 2;
}

// The flag lives in the slot of the player who mutes, indexed by the muted one. Chat and waypoints
// therefore test the receiver's mute array with the sender's slot. Slot 0 and the player's own
// slot cannot be muted.
void toggleMute(int slot, int target) {
  PlayerSlot* s = server_Slot(slot);
  PlayerSlot* t = server_Slot(target);
  if (target < 1 || target > 16 || !t || !t->inUse || target == slot) return;
  s->mute[target] = s->mute[target] ? 0 : 1;
  char line[96];
  // Chosen after the flip, so the line reports the new state.
  std::snprintf(line, sizeof line, "%s %s", text("Server", s->mute[target] ? "STRSRV21" : "STRSRV22"),
                t->name);
  sendChatTo(slot, 0, line);
}

void onMute(int slot, const uint8_t* p, int32_t n) {
  MsgTextMute m;
  if (msg_Decode(p, n, &m)) toggleMute(slot, m.player);
}

void onMuteBySoldier(int slot, const uint8_t* p, int32_t n) {
  MsgMuteBySoldier m;
  if (!msg_Decode(p, n, &m)) return;
  // Here m.player is a net id, while in onMute it is a slot number. Both "not found" (-1) and slot
  // 0 are refused below.
  int target = server_FindSlotByNetId(m.player);
  if (target > 0) toggleMute(slot, target);
}

void onWaypoint(int slot, const uint8_t* p, int32_t n) {
  MsgWaypoint m;
  if (!msg_Decode(p, n, &m)) return;
  PlayerSlot* s = server_Slot(slot);
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* o = server_Slot(i);
    // Teammates only, without the sender and without anyone who muted the sender.
    if (i == slot || !o->inUse || o->team != s->team || o->mute[slot]) continue;
    if (!inGame(o) && i != 0) continue;
    // A negative recipient means the whole team; otherwise only the soldier with that organic
    // index gets it.
    if (m.recipient >= 0 && organic(o->soldier) != m.recipient) continue;
    relay(i, MsgWaypoint::kId, p, MsgWaypoint::kSize);
  }
}

void onWeaponAnswer(int slot, const uint8_t* p, int32_t n) {
  MsgWeaponAnswer m;
  // An answer counts only when a weapon check is pending for this slot and it names the weapon
  // that was asked about. Anything else is ignored and leaves the check pending.
  if (!msg_Decode(p, n, &m) || v.pendingCheck[slot] != 75 || m.weapon != v.pendingValue[slot]) return;
  v.pendingCheck[slot] = 0;
  const PlayerWeapon* w = wpn_Weapon(m.weapon);
  if (!w) return;
  // The table values are cut to the width they have in the message before comparing. Without the
  // casts, a value too wide for its field would differ even for a player with identical tables.
  bool same = m.roundKind == (uint8_t)w->roundKind && m.fireDelay == (int16_t)w->fireDelay &&
              m.scopePower == (uint8_t)w->scopePower && m.flags == (int16_t)w->flags;
  if (!same) server_KickPlayer(slot);
}

void onRoundAnswer(int slot, const uint8_t* p, int32_t n) {
  MsgRoundKindAnswer m;
  // Same gate as for the weapon answer, but for check 77, so an answer of one sort cannot settle a
  // check of the other.
  if (!msg_Decode(p, n, &m) || v.pendingCheck[slot] != 77 || m.roundKind != v.pendingValue[slot]) return;
  v.pendingCheck[slot] = 0;
  const RoundKind* r = wpn_Round(m.roundKind);
  if (r && m.magazineSize != (int16_t)r->magazineSize) server_KickPlayer(slot);
}

// ---------------------------------------------------------------- flags

DCB* carriedFlag(const DCB* d) {
  DCB* c = d ? dcb_Deref(d->carried) : nullptr;
  int32_t id = itemId(c);
  return (id == 4035 || id == 4036 || id == 4128) ? c : nullptr;
}

// Index 255 stands for a missing participant. The position is that of a, or of b when a is null,
// or 0, 0 when both are.
void canned(int kind, const DCB* a, const DCB* b) {
  MsgCannedEvent m{};
  m.kind = (uint8_t)kind;
  int32_t oa = organic(a), ob = organic(b);
  m.a = (uint8_t)(oa < 0 ? 255 : oa);
  m.b = (uint8_t)(ob < 0 ? 255 : ob);
  const DCB* at = a ? a : b;
  m.x16 = (int16_t)(at ? at->x >> 16 : 0);
  m.y16 = (int16_t)(at ? at->y >> 16 : 0);
  toAll(m);
}

}  // namespace

// ---------------------------------------------------------------- loadouts

void server_SetLoadout(int slot, const uint8_t loadout[5]) {
  PlayerSlot* s = server_Slot(slot);
  if (!s || !loadout) return;
  // A choice that does not fit its position is replaced by 0, and the other positions are still
  // accepted.
  for (int k = 0; k < 5; ++k) s->loadout[k] = choiceFits(k, loadout[k]) ? loadout[k] : 0;
  int32_t fixed0 = network() ? 0 : 19;
  int32_t* it = s->loadoutItems;
  // Entries 0 to 4 follow the five positions, 5 to 7 come from fixed choices, and 8 and 9 are the
  // second and third weapon of the primary choice.
  for (int k = 0; k < 5; ++k) it[k] = firstWeapon(s->loadout[k]);
  it[5] = firstWeapon(fixed0);
  it[6] = firstWeapon(2);
  it[7] = firstWeapon(0);
  it[8] = firstWeapon(s->loadout[1], 1);
  it[9] = firstWeapon(s->loadout[1], 2);
  // Must come last, because the ammunition is computed from the ten items filled in above.
  server_GiveLoadoutAmmo(slot);
}

void server_GiveLoadoutAmmo(int slot) {
  PlayerSlot* s = server_Slot(slot);
  if (!s) return;
  // Starts from zero, so this sets a full load and does not add to what was left.
  std::memset(s->ammo, 0, sizeof s->ammo);
  for (int k = 0; k < 10; ++k) {
    int32_t n = fullAmmo(s->loadoutItems[k]);
    if (n < 0) continue;
    int32_t kind = wpn_Weapon(s->loadoutItems[k])->roundKind;
    // Weapons that share a round kind add up: loads of 180 and 45 give 225 in the same counter.
    int64_t sum = (int64_t)s->ammo[kind] + n;
    s->ammo[kind] = (int32_t)(sum > 1000000 ? 1000000 : sum);
  }
}

void server_RefillItems(int slot) {
  PlayerSlot* s = server_Slot(slot);
  if (!s) return;
  for (int k = 0; k < 10; ++k) {
    int32_t w = s->loadoutItems[k];
    // Only weapons 33, 34 and 49 are refilled here; other counters keep what they hold.
    if (w != 33 && w != 34 && w != 49) continue;
    int32_t n = fullAmmo(w);
    if (n < 0) continue;
    int32_t kind = wpn_Weapon(w)->roundKind;
    // Raises the counter to a full load and never lowers it: with a load of 5, a count of 2
    // becomes 5 and a count of 7 stays 7.
    if (s->ammo[kind] < n) s->ammo[kind] = n;
  }
}

// The player is told and the server's own count is refilled in the same step, which keeps the two
// in agreement. A soldier that belongs to no slot is ignored.
void server_NotifyAmmoRefill(DCB* player) {
  int slot = server_FindSlotByObject(player);
  if (slot < 0) return;
  server_QueueToSlot(slot, MsgAmmoRefilled::kId, nullptr, 0);
  server_GiveLoadoutAmmo(slot);
}

void server_NotifyItemRefill(DCB* player) {
  int slot = server_FindSlotByObject(player);
  if (slot < 0) return;
  server_QueueToSlot(slot, MsgItemsRefilled::kId, nullptr, 0);
  server_RefillItems(slot);
}

// ---------------------------------------------------------------- dispatch

void server_Service(int slot, int id, const uint8_t* payload, int32_t length) {
  // The handlers use server_Slot(slot) without a null test and depend on this check.
  if (!server_Slot(slot)) return;
  switch (id) {
    case 40: onRemovePlaced(slot); break;
    case 42: onPlace(slot, payload, length); break;
    case 44: onFireRequest(slot); break;
    case 47: onDesignate(slot, payload, length); break;
    case 67: onVoice(slot, payload, length); break;
    case 69: onMute(slot, payload, length); break;
    case 76: onWeaponAnswer(slot, payload, length); break;
    case 78: onRoundAnswer(slot, payload, length); break;
    case 85: onLoadout(slot, payload, length); break;
    case 88: onWaypoint(slot, payload, length); break;
    case 89: onMuteBySoldier(slot, payload, length); break;
    default: break;
  }
}

// ---------------------------------------------------------------- chat

bool server_ChatAllowed(int) { return true; }

void server_RouteChat(int slot, int channel, const char* textIn) {
  PlayerSlot* s = server_Slot(slot);
  if (!s || !textIn) return;
  // Channel 0 is used for the server's own notices, such as those from toggleMute, so players
  // cannot write to it.
  if (channel == 0) return;
  // Channels 4 and 5 address one team from outside it and are open to slot 0 only.
  if ((channel == 4 || channel == 5) && slot != 0) return;
  // The server names the sender; our own client's "name: " is not doubled.
  const char* body = textIn;
  size_t nl = std::strlen(s->name);
  // With the name "Ann", the text "Ann: hi" is cut to "hi", so the finished line reads "Ann: hi"
  // and not "Ann: Ann: hi". The test of nl matters for an empty name, which would match any text
  // and strip a leading ": ".
  if (nl && std::strncmp(body, s->name, nl) == 0 && body[nl] == ':' && body[nl + 1] == ' ')
    body += nl + 2;
  char line[120];
  std::snprintf(line, sizeof line, "%s: %s", s->name, body);
  // Receivers know only two channels: 2 for lines to one team and 1 for lines to all.
  int outChannel = (channel == 2 || channel == 4 || channel == 5) ? 2 : 1;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* o = server_Slot(i);
    if (!o->inUse || o->mute[slot]) continue;
    // With local player 0, slot 0 also gets the lines meant for one team, whatever team it is on.
    bool dedicatedCopy = i == 0 && g_session.localPlayer == 0;
    if (!inGame(o) && i != 0) continue;
    bool to;
    // Channel 2 goes to the sender's team, 4 to team 2 and 5 to team 1; note that the last two
    // cross over.
    if (channel == 2)
      to = o->team == s->team || dedicatedCopy;
    else if (channel == 4)
      to = o->team == 2 || dedicatedCopy;
    else if (channel == 5)
      to = o->team == 1 || dedicatedCopy;
    else
      to = true;
    if (to) sendChatTo(i, outChannel, line);
  }
}

// Mutes do not apply to announcements, and slot 0 receives them in any state.
void server_Announce(const char* line) {
  if (!line) return;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* o = server_Slot(i);
    if (o->inUse && (i == 0 || inGame(o))) sendChatTo(i, 1, line);
  }
}

// ---------------------------------------------------------------- fire missions

void server_SetFireMissions(int32_t count) { v.missionsLeft = count < 0 ? 0 : count > 1000 ? 1000 : count; }
int32_t server_FireMissionsLeft() { return v.missionsLeft; }

// Advances all running missions by one step: move the target towards a fresh designation, play the
// sound at 107 left, explode at 0.
void server_FireMissions() {
  for (int i = 0; i < kServerSlots; ++i)
    if (v.fresh[i] > 0) --v.fresh[i];
  for (auto& f : v.fire) {
    if (f.countdown <= 0) continue;
    --f.countdown;
    int s = f.slot;
    if (s >= 0 && s < kServerSlots && v.fresh[s] > 0) {
      int64_t dx = (int64_t)v.designatedX[s] - f.x, dy = (int64_t)v.designatedY[s] - f.y;
      int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
      // An estimate of the distance without a root: the larger part plus half the smaller. For 3
      // and 4 it gives 5.5 instead of 5, so it never falls short and a step is at most one unit
      // long.
      int64_t dist = ax > ay ? ax + ay / 2 : ay + ax / 2;
      // Further away than one unit, the target moves about one unit per call. Closer, it is set on
      // the point, which prevents overshooting and also keeps a distance of 0 out of the division.
      if (dist > 0x10000) {
        f.x = (int32_t)(f.x + dx * 0x10000 / dist);
        f.y = (int32_t)(f.y + dy * 0x10000 / dist);
      } else {
        f.x = v.designatedX[s];
        f.y = v.designatedY[s];
      }
    }
    int32_t ground = terr_GroundHeight(f.x, f.y);
    if (f.countdown == kFireSoundAt) server_BroadcastSound(435, f.x, f.y, ground);
    if (f.countdown == 0) {
      // 6553 is a tenth of a unit in 16.16, which lifts the explosion just off the ground.
      int64_t z = (int64_t)ground + 6553;
      const TerrainState* t = terr_State();
      int32_t water = t && t->loaded ? t->def.water_height : 0;
      // Over water the explosion is raised to at least a quarter unit above the surface, so it
      // does not go off on the bottom.
      if (water > 0 && z < (int64_t)water + 0x4000) z = (int64_t)water + 0x4000;
      // The soldier is looked up at impact, not at the request, so the credit goes to whatever
      // soldier the slot has now, or to none.
      server_BroadcastBigExplosion(soldierOf(s), f.x, f.y, (int32_t)z);
      f.slot = -1;
    }
  }
}

void server_SendFireMissionsLeft() {
  if (!network() || gameType() != 0) return;
  // The message has one byte for the count, so anything above 255 is shown as 255 while the pool
  // itself can reach 1000.
  MsgFireMissionsLeft m{(uint8_t)(v.missionsLeft > 255 ? 255 : v.missionsLeft)};
  toActive(m);
}

// ---------------------------------------------------------------- breath

void server_UpdateUnderwater() {
  const TerrainState* t = terr_State();
  // While the countdown runs or the game is paused, the breath counters stand still; they are not
  // cleared.
  if (!t || !t->loaded || t->def.water_height <= 0 || server_Countdown() > 0 || move_Paused())
    return;
  int32_t level = t->def.water_height;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    DCB* d = s->soldier;
    if (!s->inUse || !d || !(inGame(s) || i == 0)) continue;
    // A dead soldier, or one with choice 33 in loadout position 3, uses no breath.
    if (!live(d) || s->loadout[3] == 33) {
      s->breathTicks = 0;
      continue;
    }
    // Counts as under water from half a unit below the surface: with water at 10, a z of 9.5 or
    // less.
    if ((int64_t)d->z <= (int64_t)level - 0x8000) {
      ++s->breathTicks;
      // Three warnings 192 ticks apart. The exact comparison plays each one once while the counter
      // climbs.
      if (s->breathTicks == 2303 || s->breathTicks == 2495 || s->breathTicks == 2687)
        server_BroadcastSound(802, d->x, d->y, d->z);
      // On tick 2881 the health is set to 0 and the normal damage event is raised, so the death
      // takes the same route as one by damage.
      if (s->breathTicks > 2880) {
        d->health = 0;
        d->flags |= DCB_F_HIT;
        if (d->think) d->think(d, OBJ_EV_DAMAGE);
      }
    } else {
      // Above the line the counter is cleared only when it exceeds 60. After a dip of 40 ticks it
      // stays at 40, and the next dive goes on from there without a surfacing sound.
      if (s->breathTicks > 60) {
        server_BroadcastSound(801, d->x, d->y, d->z);
        s->breathTicks = 0;
      }
    }
  }
}

// ---------------------------------------------------------------- periodic checks

void server_SendValueChecks() {
  // Calls alternate between asking for the data of the weapon in hand and for that of its round
  // kind.
  v.valueToggle ^= 1;
  for (int i = 1; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    if (!inGame(s) || !s->soldier) continue;
    int32_t w = s->soldier->weapon;
    const PlayerWeapon* pw = wpn_Weapon(w);
    if (!pw || w < 0 || w >= kNumPlayerWeapons) continue;
    if (v.valueToggle) {
      MsgWeaponCheck m{(uint8_t)w};
      // The expected answer is noted before the question goes out. A new check overwrites one that
      // is still unanswered.
      v.pendingCheck[i] = 75;
      v.pendingValue[i] = w;
      toSlot(i, m);
    } else {
      if (pw->roundKind < 0 || pw->roundKind >= kNumRoundKinds) continue;
      MsgRoundKindCheck m{(uint8_t)pw->roundKind};
      v.pendingCheck[i] = 77;
      v.pendingValue[i] = pw->roundKind;
      toSlot(i, m);
    }
  }
}

void server_CheckFlagsAndScores() {
  for (int i = 1; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    // A team kill costs 4 and a suicide 1. Two team kills and one suicide with 0 points make -9
    // and a kick; with 1 point it is -8 and the player stays. Slot 0 is not examined.
    if (s->inUse && (int64_t)s->points - 4 * (int64_t)s->teamKills - s->suicides <= -9) server_KickPlayer(i);
  }
  int32_t type = gameType();
  if (type != 5 && type != 8) return;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    DCB* f = s->inUse ? carriedFlag(s->soldier) : nullptr;
    if (!f) {
      v.carryChecks[i] = 0;
      continue;
    }
    if (++v.carryChecks[i] < kCarryChecks) continue;
    v.carryChecks[i] = 0;
    DCB* d = s->soldier;
    // The flag is taken off the carrier before it is sent back and before the carrier is killed,
    // so the death handling no longer finds it carried.
    dcb_DropCarried(d);
    int32_t ox = 0, oy = 0, oz = 0;
    const MoveHooks& h = move_Hooks();
    if (h.returnToStart && h.returnToStart(f, &ox, &oy, &oz)) f->flags |= DCB_F_CHANGED;
    // Zero health plus a damage event makes the carrier die in the ordinary way.
    d->health = 0;
    d->flags |= DCB_F_HIT;
    if (d->think) d->think(d, OBJ_EV_DAMAGE);
  }
}

void server_SendFlagPositions() {
  if (gameType() != 5) return;
  for (int32_t i = 0; i < dcb_Count(DCB_ITEMS); ++i) {
    const DCB* d = dcb_At(DCB_ITEMS, i);
    int32_t id = itemId(d);
    if (id != 4035 && id != 4036 && id != 4128) continue;
    MsgFlagPosition m{};
    m.x = d->x;
    m.y = d->y;
    m.z = d->z;
    // An index into the item table, unlike the object index that the removal and destruction
    // messages carry.
    m.item = (int16_t)i;
    m.flags = (uint8_t)(d->flags & 0xFF);
    toActive(m);
  }
}

void server_SendListing() {}
void server_RecountGroups() { mission_CountGroups(); }
// The danger zones soldiers hear empty every 435 server ticks.
void server_ClearDangerZones() { dcb_ClearDangerZones(); }

// ---------------------------------------------------------------- flag events

void server_AnnounceFlagTaken(DCB* taker, DCB* flag) {
  if (!taker || !flag) return;
  // The event names only the taker; the flag is required but not sent.
  canned(20, taker, nullptr);
}

// The returner's slot counts the return; the event names the returner.
void server_AnnounceFlagReturned(DCB* flag, DCB* returner, int32_t, int32_t, int32_t) {
  if (!flag) return;
  int slot = server_FindSlotByObject(returner);
  // A returner without a slot gets no count, yet the event still goes out.
  if (slot >= 0) ++server_Slot(slot)->returns;
  canned(21, returner, nullptr);
}

void server_FlagCaptured(DCB* carrier, DCB*, DCB* flag) {
  if (!carrier || !flag) return;
  int32_t id = itemId(flag);
  // Flag 4035 scores for team 1 and flag 4036 for team 2; any other flag scores for the carrier's
  // team.
  int team = id == 4035 ? 1 : id == 4036 ? 2 : carrier->team;
  server_AddCapture(team);
  canned(19, carrier, nullptr);
  int slot = server_FindSlotByObject(carrier);
  if (slot >= 0) ++server_Slot(slot)->captures;
  if (gameType() == 5) {
    // In game type 5 a captured flag is gone for good: this call frees the object, so flag must
    // not be used after it. In other types it goes back to its start.
    server_BroadcastObjectRemoved(flag);
  } else {
    int32_t ox = 0, oy = 0, oz = 0;
    const MoveHooks& h = move_Hooks();
    if (h.returnToStart) h.returnToStart(flag, &ox, &oy, &oz);
    flag->flags |= DCB_F_CHANGED;
  }
}

// ---------------------------------------------------------------- other operations

void server_HealPlayer(DCB* player) {
  if (!player || !player->def) return;
  int32_t hp = player->def->hp[0];
  player->health = (int16_t)(hp > 32767 ? 32767 : hp < 0 ? 0 : hp);
  player->flags |= DCB_F_CHANGED;
  server_BroadcastSound(357, player->x, player->y, player->z);
}

// The box includes its borders, and the first corner must hold the smaller values, because nothing
// sorts them.
void server_DamageInBox(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
  auto inside = [&](const DCB* d) {
    return d->x >= x0 && d->x <= x1 && d->y >= y0 && d->y <= y1 && d->z >= z0 && d->z <= z1;
  };
  for (int tab : {DCB_ORGANICS, DCB_ITEMS, DCB_DECORATIONS}) {
    for (int32_t i = 0; i < dcb_Count((DcbTable)tab); ++i) {
      DCB* d = dcb_At((DcbTable)tab, i);
      if (!d || !d->itemIndex || !inside(d)) continue;
      // Organics with a running pickupDelay are spared.
      if (tab == DCB_ORGANICS && d->pickupDelay != 0) continue;
      const int32_t before = d->health;
      // Each call takes 100 points and may go below zero: 50 becomes -50. The announcement needs
      // both the old and the new health, so it follows the subtraction and comes before think.
      d->health = (int16_t)(d->health - 100 < -32768 ? -32768 : d->health - 100);
      announce_Damaged(d, before, nullptr);
      d->flags |= DCB_F_HIT;
      if (d->think) d->think(d, OBJ_EV_DAMAGE);
    }
  }
}

void server_BroadcastSound(int32_t sound, int32_t x, int32_t y, int32_t z) {
  if (sound < 0 || sound >= kNumSoundIds) return;
  MsgSound m{};
  m.sound = (int16_t)sound;
  // Positions travel as whole units; the local hook below gets the full 16.16 values.
  m.x16 = (int16_t)(x >> 16);
  m.y16 = (int16_t)(y >> 16);
  m.z16 = (int16_t)(z >> 16);
  m.positioned = 1;
  toActive(m);
  // Other players hear the sound through the message, this machine through the hook, which may be
  // unset.
  const MoveHooks& h = move_Hooks();
  if (h.sound) h.sound(sound, x, y, z);
}

void server_BroadcastEventSound(DCB* object, int32_t event) {
  int32_t o = organic(object);
  if (o < 0 || event < 0 || event >= kNumPhraseEvents) return;
  MsgEventSound m{(uint8_t)o, (uint8_t)event};
  toActive(m);
  const MoveHooks& h = move_Hooks();
  if (h.phraseSound) h.phraseSound(object, event);
}

void server_BroadcastDialogueLine(const char* name, int32_t line) {
  if (!name || line < 0 || line > 32767) return;
  MsgDialogueLine m{};
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.line = (int16_t)line;
  toActive(m);
}

void server_BroadcastActivated(DCB* object) {
  int32_t index = object ? dcb_ObjectIndex(object) : -1;
  if (index < 0 || index >= kNumObjects || v.activated[index]) return;  // once per object
  // Only server_ResetServices clears the mark, so an object is announced once per mission.
  v.activated[index] = 1;
  MsgObjectActivated m{(int16_t)index};
  toActive(m);
}

void server_BroadcastObjectDestroyed(DCB* object, int32_t part) {
  int32_t index = object ? dcb_ObjectIndex(object) : -1;
  if (index < 0 || index >= kNumObjects) return;
  // A part number outside the range of model parts is sent as -1.
  MsgObjectDestroyed m{(int16_t)index, (int16_t)(part >= -1 && part <= kMaxModelPart ? part : -1)};
  toActive(m);
}

void server_BroadcastObjectRemoved(DCB* object) {
  int32_t index = object ? dcb_ObjectIndex(object) : -1;
  if (index < 0 || index >= kNumObjects) return;
  MsgObjectRemoved m{(int16_t)index};
  toActive(m);
  // Freed last, as the index has to be taken and sent while the object still exists. Callers must
  // not use the pointer afterwards.
  dcb_Free(object);
}

void server_BroadcastEffect(int32_t effect, int32_t sound, int32_t x, int32_t y, int32_t z) {
  if (effect < 0 || effect >= kNumEffectKinds || sound < 0 || sound >= kNumSoundIds) return;
  MsgEffectSound m{x, y, z, (int16_t)effect, (int16_t)sound};
  toActive(m);
  dcb_SpawnEffect(effect, x, y, z);
}

namespace {
void sendExplosion(int kind, DCB* owner, const CombatShot& shot, int32_t strength) {
  MsgExplosion m{};
  int32_t o = owner ? dcb_ObjectIndex(owner) : -1;
  // An object index, not an organic one, so items can own explosions as well; -1 means no owner.
  m.object = (int16_t)(o >= 0 && o < kNumObjects ? o : -1);
  m.x = shot.x;
  m.y = shot.y;
  m.z = shot.z;
  m.heading16 = (int16_t)(shot.heading >> 16);
  m.kind = (uint8_t)kind;
  // One byte on the wire, so the caller must already have limited the strength to 0..255.
  m.strength = (uint8_t)strength;
  toActive(m);
}
constexpr int32_t kBigExplosionShrapnel = 200;
constexpr int32_t kMineShrapnel = 40;
}  // namespace

void server_BroadcastBigExplosion(DCB* owner, int32_t x, int32_t y, int32_t z) {
  const CombatShot shot{x, y, z, 0, 0};
  server_BroadcastExplosion(2, owner, &shot, kBigExplosionShrapnel);
}

void server_BroadcastExplode(DCB* owner, const CombatShot* shot, int32_t count) {
  server_BroadcastExplosion(0, owner, shot, count);
}

void server_BroadcastGrenadeExplosion(DCB* owner, const CombatShot* shot) {
  server_BroadcastExplosion(1, owner, shot, 0);
}

void server_BroadcastExplosion(int32_t kind, DCB* owner, const CombatShot* shot, int32_t count) {
  // Kinds are 0 for an exploding object, 1 for a grenade and 2 for the big explosion. On a machine
  // that is not the host the call does nothing.
  if (!shot || kind < 0 || kind > 2 || !combat_IsHost()) return;
  CombatShot at = *shot;
  at.heading &= 0xFFFF0000u;  // the wire's precision, so every machine fires alike
  at.pitch = 0;
  // Kind 0 keeps its count within the byte of the message, kind 2 has a fixed 200 whatever was
  // passed, and kind 1 uses none. The limited count is also used locally, so both sides work with
  // the same number.
  count = kind == 0 ? (count < 0 ? 0 : count > 255 ? 255 : count) : kind == 2 ? kBigExplosionShrapnel : 0;
  sendExplosion(kind, owner, at, count);
  if (kind == 0) obj_Explode(owner, &at, count);
  else if (kind == 1) dcb_GrenadeExplosion(owner, &at);
  else dcb_BigExplosion(owner, &at, count);
}

void server_BroadcastObjectSpawn(DCB* parent, int32_t x, int32_t y, int32_t z) {
  if (!combat_IsHost()) return;
  // Spawned before anything is sent, because the message needs the index and fields of the new
  // object. If no item results, nothing goes out.
  DCB* it = dcb_SpawnAttachedEffect(parent, x, y, z);
  const int32_t index = it ? dcb_ObjectIndex(it) : -1;
  if (index < kNumOrganics || index >= kNumObjects || !it->def) return;
  MsgObjectSpawned o{};
  o.item = (int16_t)(index - kNumOrganics);
  o.itemId = (int16_t)it->def->id;
  std::memcpy(o.name, it->name, 15);
  o.flags = (int32_t)it->flags;
  o.x = it->x;
  o.y = it->y;
  o.z = it->z;
  o.heading16 = (int16_t)(it->heading >> 16);
  o.pitch16 = (int16_t)(it->pitch >> 16);
  const int32_t owner = organic(parent);
  o.owner = (int16_t)(owner >= 0 && owner < kNumOrganics ? owner : -1);
  o.team = (uint8_t)(it->team >= 0 && it->team <= kMaxTeam ? it->team : 0);
  toActive(o);
}

int server_DestroyBuildings() { return g_session.destroyBuildings != 0; }

// A touched mine explodes credited to whoever stepped on it, and its
// attached effect rises half a unit above it.
void server_MineExplosion(DCB* mine, DCB* toucher) {
  if (!mine) return;
  const CombatShot shot{mine->x, mine->y, mine->z, 0, 0};
  server_BroadcastExplode(toucher, &shot, kMineShrapnel);
  // Added in 64 bits and limited, since half a unit on top of a very high z would wrap to a
  // negative height.
  const int64_t above = (int64_t)mine->z + 0x8000;
  server_BroadcastObjectSpawn(mine, mine->x, mine->y, (int32_t)(above > INT32_MAX ? INT32_MAX : above));
}

// ---------------------------------------------------------------- host commands

namespace {
// A game without a network counts as hosted here, so the host commands work in it too.
bool hostHere() { return g_session.serverHere || !network(); }
bool remoteSlot(int slot) {
  const PlayerSlot* s = server_Slot(slot);
  return slot >= 1 && slot <= 16 && s && s->inUse;
}
}  // namespace

// Like the other host commands, false means refused with nothing changed.
bool server_HostKick(int slot) {
  if (!hostHere() || !remoteSlot(slot)) return false;
  server_KickPlayer(slot);
  return true;
}

bool server_BanPlayer(int slot) {
  if (!hostHere() || !remoteSlot(slot)) return false;
  int sv = g_session.service;
  // A ban is stored by address, so it is offered only with the TCP/IP and online services.
  if (sv != SESSION_SERVICE_TCPIP && sv != SESSION_SERVICE_ONLINE) return false;
  PlayerSlot* s = server_Slot(slot);
  // Address and name are read before the kick, because the slot is given up by it.
  server_AddBan(com_PlayerAddress(s->netId), s->name);
  char line[96];
  std::snprintf(line, sizeof line, "%s %s", text("Server", "STRSRV18"), s->name);
  msglog_AddSystem(line, (int32_t)0xFFFFFFFF);
  server_KickPlayer(slot);
  return true;
}

bool server_HostBan(int slot) { return server_BanPlayer(slot); }

// Stricter than the other host commands: it needs a network game as well as the server on this
// machine.
bool server_SetDelay(int32_t delay) {
  if (!network() || !g_session.serverHere) return false;
  delay = delay < 0 ? 0 : delay > kMaxDelay ? kMaxDelay : delay;
  // The limited value is set here and sent to the players, so both sides use the same delay.
  rel_SetDelay(delay);
  MsgDelay m{delay};
  toActive(m);
  // Converts send intervals to milliseconds at 62 ticks a second: a delay of 2 with an interval of
  // 3 is 6000 / 62, shown as 96 ms. An interval below 1 counts as 1.
  int64_t ms = (int64_t)delay * (g_session.sendInterval < 1 ? 1 : g_session.sendInterval) * 1000 / 62;
  char line[64];
  std::snprintf(line, sizeof line, "Delay set to %ims", (int)ms);
  server_Announce(line);
  return true;
}

bool server_HostLock() {
  if (!hostHere()) return false;
  // A toggle: a second call unlocks the game again.
  server_ToggleLocked();
  return true;
}

bool server_HostAbort() {
  if (!hostHere()) return false;
  server_AbortRound();
  return true;
}

bool server_HostSetFireMissions(int32_t count) {
  if (!hostHere()) return false;
  server_SetFireMissions(count);
  return true;
}

// Does the same as server_HostAbort.
bool server_HostResetGames() {
  if (!hostHere()) return false;
  server_AbortRound();
  return true;
}

// ---------------------------------------------------------------- state

void server_ResetServices() {
  std::memset(&v, 0, sizeof v);
  // The clearing leaves 0 in the field, which is a real slot, so unused entries get -1 explicitly.
  for (auto& f : v.fire) f.slot = -1;
}

int32_t server_RelaysDropped() { return v.relaysDropped; }

// Hashes the state that must agree between runs. The order of the calls is part of the result, and
// so is the set of fields: designated points, expected answers, activation marks and dropped
// relays are not included.
uint64_t server_ServicesDigest() {
  uint64_t h = 0x100000001b3ull;
  auto mix = [&](int64_t x) {
    // Takes the value byte by byte from the low end, so the result does not depend on the
    // machine's byte order.
    for (int k = 0; k < 8; ++k) {
      h ^= (uint8_t)(x >> (8 * k));
      h *= 0x100000001b3ull;
    }
  };
  for (const auto& f : v.fire) {
    mix(f.slot);
    mix(f.x);
    mix(f.y);
    mix(f.countdown);
  }
  mix(v.missionsLeft);
  for (int i = 0; i < kServerSlots; ++i) {
    mix(v.fresh[i]);
    mix(v.carryChecks[i]);
    mix(v.pendingCheck[i]);
  }
  mix(v.valueToggle);
  return h;
}
