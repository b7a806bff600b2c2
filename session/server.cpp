// The server: player slots, login, the set-up and world streams, the
// dispatcher of the players' messages and the server frame.
#include "session/server.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/math.h"
#include "core/session.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "session/cmdwords.h"
#include "session/client.h"
#include "session/com.h"
#include "session/limits.h"
#include "session/msg.h"
#include "session/rules.h"
#include "audio/sdef.h"
#include "world/msglog.h"
#include "world/player.h"
#include "world/round.h"
#include "world/evt.h"
#include "shell/app.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/group.h"
#include "world/los.h"
#include "world/mission.h"
#include "world/obj.h"
#include "world/terrain.h"

namespace {

// Bits of the slot states a message is allowed in.
constexpr uint8_t ST(int s) { return (uint8_t)(1u << (s == SLOT_IN_GAME ? 5 : s)); }
constexpr uint8_t kInGame = ST(SLOT_IN_GAME);
constexpr uint8_t kConnected = ST(SLOT_CONNECTED);
// The states a slot can be in once its login was accepted, in the game or not; SLOT_CONNECTED is
// left out, so a player cannot use these messages before message 34.
constexpr uint8_t kLoggedIn =
    ST(SLOT_LOGGED_IN) | ST(SLOT_WAITING) | ST(SLOT_SETUP) | ST(SLOT_WORLD) | ST(SLOT_IN_GAME);
constexpr uint8_t kNotInGame = ST(SLOT_LOGGED_IN) | ST(SLOT_WAITING) | ST(SLOT_SETUP) | ST(SLOT_WORLD);
// allowed() compares with this value before it looks at the state, so such rows are open in any
// state.
constexpr uint8_t kAny = 0xFF;

// Also the ceiling: everySecond() gives one line back a second until the budget is at 8 again.
constexpr int kLogBudget = 8;         // error-log lines a sender may cause at once
constexpr int kChatBudget = 6;        // chat, plan and waypoint lines a sender may send at once
// freeForStream() subtracts this, so acknowledged game messages still find room while items and
// soldiers are streaming.
constexpr int kKeepFree = 8;          // reliable slots the world stream leaves free
// 8 units in 16.16, tested on each axis by nearSoldier().
constexpr int32_t kRoundTolerance = 8 << 16;  // a relayed round starts this close to its shooter
// Counted down once per server frame in step 5. At 63 frames to the second used there, 1920 is
// about 30 seconds between the end of a round and the next game state.
constexpr int32_t kNextRoundTicks = 1920;
// The event counter starts here and rises by one a frame, so evt_TickStaggered() waits 3720
// frames, about 59 of the 63-frame seconds.
constexpr int32_t kCoopLateStart = -3720;
constexpr int32_t kFullTableFlushes = 620;  // a player whose reliable slots stay full is dropped

// Either field alone can match. Address 0 and the name "?" stand for unknown and match nobody, see
// server_IsBanned().
struct Ban {
  uint32_t address;
  char name[16];
};

// The whole state of the server in one object. server_Init() clears it with memset, so its members
// must stay plain data without constructors or owned resources.
struct ServerState {
  PlayerSlot slots[kServerSlots];
  int32_t chatTokens[kServerSlots];
  // Running sums of the current second; everySecond() copies them into the slot's per-second
  // fields and starts them again at 0.
  int32_t accSent[kServerSlots], accRecv[kServerSlots], accFlush[kServerSlots], accBlocks[kServerSlots];
  int inMission, roundOver, hostLeft, locked;
  int32_t nextRoundCounter, nextGameState;
  // countdown is in seconds and falls in everySecond(); timeLeft is in ticks, and a negative value
  // means that no time message is sent.
  int32_t countdown, timeLeft;
  ServerCounters c;
  // Set in step 1 of a network frame and used up after replicate() in step 9, so flagged changes
  // are sent before their flags are cleared.
  int pendingClear;
  // The rounds fired since the last send; step 8 offers them to each player in the game and then
  // empties the list.
  ServerRound rounds[kServerRoundList];
  int roundCount;
  // How many soldier updates and rounds one receiver may get in this send, worked out anew in step
  // 7.
  int budgetUpdates, budgetRounds;
  Ban bans[kServerBans];
  int banCount;
  int errorLines;
  int32_t globalLogBudget;
  int32_t dropped[8];  // players the server dropped itself, whose removal the transport reports
  // The next entry of the ring to write; after eight drops the oldest id is overwritten.
  int droppedNext;
};

ServerState g;

// ---------------------------------------------------------------- logging

void logText(const char* text) {
  util_ErrorLog(text);
  ++g.errorLines;
}

void logf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logf(const char* fmt, ...) {
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  logText(text);
}

// A line a peer causes: each sender has a small budget, refilled once a
// second, so a peer cannot fill the error log.
void peerLog(PlayerSlot* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void peerLog(PlayerSlot* s, const char* fmt, ...) {
  // A sender without a slot has no budget of its own, so unknown senders share the global one. At
  // 0 the line is dropped before it is formatted.
  int32_t* budget = s ? &s->logBudget : &g.globalLogBudget;
  if (*budget <= 0) return;
  --*budget;
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  logText(text);
}

// ---------------------------------------------------------------- helpers

int slotIndex(const PlayerSlot* s) { return (int)(s - g.slots); }

bool networkGame() { return g_session.multiplayer != 0; }

int playerLimit() {
  // The limit is held to 1..kServerSlots because server_PlayerAdded() uses it as the bound of its
  // loops over the slot array.
  int n = session_PlayerLimit(g_session.maxPlayers, g_session.localPlayer == 0, g_session.gameType);
  if (n < 1) n = 1;
  if (n > kServerSlots) n = kServerSlots;
  return n;
}

int sendInterval() {
  int n = g_session.sendInterval;
  // At least 1: with an interval of 1, step 5 lets each frame send.
  return n < 1 ? 1 : n;
}

bool alive(const DCB* d) {
  return d && d->itemIndex && !(d->flags & (DCB_F_DESTROYED | DCB_F_DYING));
}

// Unlike alive(), a destroyed or dying soldier passes: its state must still be sent to the others.
// What counts is that it has entered the world, which onJoinInfo() marks by clearing the flag.
bool joined(const DCB* d) { return d && d->itemIndex && !(d->flags & DCB_F_OUT_OF_WORLD); }

// A transport name as the slot keeps it: 15 characters, controls replaced.
void copyName(char out[16], const char* name) {
  const char* from = name ? name : "NULL ptr";
  int i = 0;
  for (; i < 15 && from[i]; ++i) {
    unsigned char ch = (unsigned char)from[i];
    out[i] = (ch < 32 || ch == 127) ? '?' : (char)ch;
  }
  // i is at most 15 here, so at least one zero follows the name. Filling the whole rest matters
  // because the 16 bytes are copied as a block into messages.
  std::memset(out + i, 0, (size_t)(16 - i));
}

const char* gameText(const char* group, const char* item) {
  return strtbl_Text(app_GameTable(), group, item);
}

void clearMutesFor(int slot) {
  // Clears the column of this slot in the tables of all slots, so the next player to take the slot
  // does not inherit a mute or an old priority.
  for (auto& s : g.slots) {
    s.mute[slot] = 0;
    s.priority[slot] = 0;
  }
}

void encodeAndQueue(int slot, int id, const uint8_t* p, int n) {
  // A length of 0 is queued only when the message table gives the id no body; for other ids it
  // means there is nothing valid to send.
  if (n > 0 || com_GetDef(id).size == 0) server_QueueToSlot(slot, id, p, n);
}

template <class T>
void queueMsg(int slot, const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  int n = msg_Encode(m, p, T::kSize);
  encodeAndQueue(slot, T::kId, p, n);
}

template <class T>
void broadcastAll(const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  int n = msg_Encode(m, p, T::kSize);
  server_SendToAll(T::kId, p, n);
}

template <class T>
void broadcastActive(const T& m) {
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  int n = msg_Encode(m, p, T::kSize);
  server_SendToActive(T::kId, p, n);
}

int32_t organicIndex(const DCB* d) {
  int32_t i = dcb_ObjectIndex(d);
  // Items lie above the organics in the object index, so they give -1 here.
  return (i >= 0 && i < kNumOrganics) ? i : -1;
}

void removeSoldier(PlayerSlot& s) {
  if (!s.soldier) return;
  // The index is read while the object still exists; after dcb_Free() the soldier can no longer be
  // asked for it, and the clients need it to remove their copy.
  int32_t index = dcb_ObjectIndex(s.soldier);
  dcb_Free(s.soldier);
  s.soldier = nullptr;
  if (index >= 0) {
    MsgObjectRemoved m{(int16_t)index};
    broadcastActive(m);
  }
}

void clearSlot(PlayerSlot& s) {
  int i = slotIndex(&s);
  // Zero is not the right start for all fields, so the reliable table, the history, the team
  // request and the budgets are set after the wipe. idleTicks falls to 0 too, which
  // server_ResetRound() works around.
  std::memset(&s, 0, sizeof s);
  rel_ResetTable(&s.rel);
  rel_ResetHistory(&s.history, kRelServerHistory);
  s.teamRequest = -1;
  s.logBudget = kLogBudget;
  g.chatTokens[i] = kChatBudget;
  g.accSent[i] = g.accRecv[i] = g.accFlush[i] = g.accBlocks[i] = 0;
}

// The removal steps shared by the transport's "player removed" and the drop
// path: 84 (left) to all, the soldier freed with 16, the slot and the mute
// entries that point to it cleared.
void removeSlot(PlayerSlot& s) {
  int i = slotIndex(&s);
  // A slot still in SLOT_CONNECTED was not announced by acceptPlayer(), so its leaving is not
  // announced either.
  if (s.state != SLOT_CONNECTED) {
    MsgPlayerJoinLeft m{};
    std::memcpy(m.name, s.name, sizeof m.name);
    m.team = (uint8_t)(s.team >= 0 && s.team <= kMaxTeam ? s.team : 0);
    m.kind = 2;
    s.inUse = 0;  // the leaving player gets no copy
    broadcastAll(m);
  }
  // inUse is already 0 for an announced player, so message 16 is not queued to the leaver either.
  // This must come before clearSlot(), which would wipe the soldier pointer and leave the object
  // behind.
  removeSoldier(s);
  clearSlot(s);
  clearMutesFor(i);
}

// ---------------------------------------------------------------- mission header

// A text into a header field: at most size-1 characters, zero-padded.
void putText(uint8_t* field, const char* text, int size) {
  // Writes no terminator itself: encodeHeader() has zeroed the buffer, and the last byte of the
  // field is left untouched.
  size_t n = strnlen(text, (size_t)size - 1);
  std::memcpy(field, text, n);
}

void encodeHeader(uint8_t out[MISSION_HEADER_SIZE]) {
  std::memset(out, 0, MISSION_HEADER_SIZE);
  const MissionHeader* h = mission_Header();
  // Without a mission the header stays all zero, without even the three letters at its start.
  if (!h) return;
  using namespace mission_hdr;
  out[0] = 'B';
  out[1] = 'M';
  out[2] = 'S';
  out[VERSION] = (uint8_t)h->version;
  putText(out + NAME, h->name, NAME_SIZE);
  putText(out + TERRAIN, h->terrain, TERRAIN_SIZE);
  putText(out + DIALOGUE, h->dialogue, DIALOGUE_SIZE);
  // Numbers are written byte by byte in little-endian order at fixed offsets, so the block does
  // not depend on the layout of MissionHeader in memory.
  wr_u32le(out + WORLD_VARIANT, (uint32_t)h->worldVariant);
  wr_u32le(out + FLAGS, h->flags);
  wr_u32le(out + UNLOCK_MASK, h->unlockMask);
  wr_u32le(out + GAME_TYPE_MASK, h->gameTypeMask);
  wr_u32le(out + FIRE_MISSIONS, (uint32_t)h->fireMissions);
  wr_u32le(out + TERRAIN_PARAM, (uint32_t)h->terrainParam);
  wr_u32le(out + FOG_LEVEL, (uint32_t)h->fogLevel);
  wr_u32le(out + FOG_COLOUR, (uint32_t)h->fogColour);
  wr_u32le(out + ITEM_COUNT, (uint32_t)h->itemCount);
  wr_u32le(out + DECORATION_COUNT, (uint32_t)h->decorationCount);
  wr_u32le(out + MARKER_COUNT, (uint32_t)h->markerCount);
  wr_u32le(out + ORGANIC_COUNT, (uint32_t)h->organicCount);
  wr_u32le(out + DEBUG_BOUND, (uint32_t)h->debugBound);
  wr_u32le(out + WEATHER, (uint32_t)h->weather);
  std::memcpy(out + WIN, h->win, 4);
  std::memcpy(out + LOSE, h->lose, 4);
  putText(out + APPEARANCE_A, h->appearance[0], APPEARANCE_SIZE);
  putText(out + APPEARANCE_B, h->appearance[1], APPEARANCE_SIZE);
  wr_u32le(out + APPEARANCE_VALUE_A, (uint32_t)h->appearanceValue[0]);
  wr_u32le(out + APPEARANCE_VALUE_B, (uint32_t)h->appearanceValue[1]);
  std::memcpy(out + APPEARANCE_BYTES, h->appearanceBytes, 5);
  wr_u32le(out + WIND_DIRECTION, (uint32_t)h->windDirection);
  wr_u32le(out + WIND_SPEED, (uint32_t)h->windSpeed);
  std::memcpy(out + DEFAULT_GEAR, h->defaultGear, 4);
  putText(out + MAP_PICTURE, h->mapPicture, MAP_PICTURE_SIZE);
  putText(out + BRIEFING, h->briefing, BRIEFING_SIZE);
}

// ---------------------------------------------------------------- object records

void fillSoldierRecord(const DCB* d, int receiver, MsgSoldierRecord* m) {
  *m = MsgSoldierRecord{};
  m->organic = (int16_t)organicIndex(d);
  m->itemId = (int16_t)(d->def ? d->def->id : 0);
  m->serial = (int32_t)d->serial;
  std::memcpy(m->name, d->name, sizeof m->name);
  m->name[15] = 0;
  m->flags = (int16_t)(d->flags & 0xFFFF);
  m->x = d->x;
  m->y = d->y;
  m->z = d->z;
  m->heading = (int32_t)d->heading;
  // A team outside 0..kMaxTeam goes out as 0, as in the other records, because the wire field is
  // one unsigned byte.
  m->team = (uint8_t)(d->team >= 0 && d->team <= kMaxTeam ? d->team : 0);
  m->face = (uint8_t)d->face;
  int32_t w = d->brain ? d->brain->weapon : 0;
  m->aiWeapon = (uint8_t)(w >= 0 && w < kNumPlayerWeapons ? w : 0);
  const PlayerSlot* to = server_Slot(receiver);
  // Only a receiver on the soldier's own team learns the loadout; for others the five bytes stay
  // 0. A player's soldier takes it from the slot, a computer soldier from its brain.
  if (to && to->team == d->team) {
    int owner = server_FindSlotByObject(d);
    for (int i = 0; i < 5; ++i) {
      int32_t v = 0;
      if (owner >= 0)
        v = g.slots[owner].loadout[i];
      else if (d->brain) {
        // The brain keeps the five choices in another order than the wire. Wire entry 0 is brain
        // entry 3 and wire entry 1 is brain entry 0; createSoldier() uses the same table to write
        // them.
        static const int fromBrain[5] = {3, 0, 1, 2, 4};  // sidearm .. grenade
        v = d->brain->loadout[fromBrain[i]];
      }
      m->loadout[i] = (uint8_t)(v >= 0 && v < kNumWeaponChoices ? v : 0);
    }
  }
  m->voice = 0;
  m->netId = d->netId;
}

void fillItemRecord(const DCB* d, MsgItemRecord* m) {
  *m = MsgItemRecord{};
  // The object index counts organics first, then items: index kNumOrganics + 5 is item 5.
  m->item = (int16_t)(dcb_ObjectIndex(d) - kNumOrganics);
  m->itemId = (int16_t)(d->def ? d->def->id : 0);
  std::memcpy(m->name, d->name, sizeof m->name);
  m->name[15] = 0;
  m->flags = (int32_t)d->flags;
  m->x = d->x;
  m->y = d->y;
  m->z = d->z;
  m->brokenParts = (int32_t)d->brokenParts;
  m->heading16 = (int16_t)msg_Angle16(d->heading);
  m->pitch16 = (int16_t)msg_Angle16(d->pitch);
  m->team = (uint8_t)(d->team >= 0 && d->team <= kMaxTeam ? d->team : 0);
  // k[0] is sent for item 4075 alone; other items send 0.
  m->k0 = (uint8_t)((d->def && d->def->id == 4075) ? d->k[0] : 0);
}

void sendObjectRecord(int slot, int32_t index) {
  MsgObjectRecord m{};
  m.object = (int16_t)index;
  const DCB* d = dcb_FromObjectIndex(index);
  // An empty or freed object still gets an answer, with its index and zeros in the other fields,
  // so the asker learns that nothing is there.
  if (d && d->itemIndex && d->def) {
    m.itemId = (int16_t)d->def->id;
    m.itemType = (uint8_t)d->def->type;
    m.team = (uint8_t)(d->team >= 0 && d->team <= kMaxTeam ? d->team : 0);
    m.flags = (int16_t)(d->flags & 0xFFFF);
    m.serial = (int32_t)d->serial;
    std::memcpy(m.name, d->name, sizeof m.name);
    m.name[15] = 0;
    m.x = d->x;
    m.y = d->y;
    m.z = d->z;
    m.heading16 = (int16_t)msg_Angle16(d->heading);
    m.pitch16 = (int16_t)msg_Angle16(d->pitch);
    m.face = (uint8_t)d->face;
    if (index < kNumOrganics) {
      // Built through the soldier record so that the same team rule decides whether the loadout is
      // shown.
      MsgSoldierRecord s;
      fillSoldierRecord(d, slot, &s);
      std::memcpy(m.loadout, s.loadout, 5);
    }
    m.netId = d->netId;
  }
  queueMsg(slot, m);
}

// ---------------------------------------------------------------- soldiers

void createSoldier(int i) {
  PlayerSlot& s = g.slots[i];
  // A second call does nothing, so both acceptPlayer() and server_CreatePlayerSoldiers() may call
  // this for a slot. When the spawn fails the slot stays without a soldier, which the handlers
  // test for.
  if (s.soldier || !s.inUse) return;
  DCB* d = obj_SpawnOrganic(s.bodyType, s.secondBody);
  if (!d) return;
  d->serial = (uint32_t)s.netId;
  d->team = (int16_t)s.team;
  d->netId = (uint8_t)i;
  std::memcpy(d->name, s.name, sizeof d->name);
  d->name[15] = 0;
  server_ChooseSpawnPoint(d, i);
  // The brain gets the player's loadout only when the slot is on the team of slot 0; otherwise it
  // keeps what the spawn gave it.
  if (d->brain && s.team == g.slots[0].team) {
    static const int toBrain[5] = {3, 0, 1, 2, 4};
    for (int k = 0; k < 5; ++k) d->brain->loadout[toBrain[k]] = (uint8_t)s.loadout[k];
  }
  s.soldier = d;
}

// ---------------------------------------------------------------- login

int loginCode(PlayerSlot& s, const MsgLogin& m) {
  // The first check that fails decides the code. Versions come first, so a player with another
  // protocol is told so even when the server is also locked or the team is missing.
  if (m.version < kProtocolVersion) return LOGIN_OLD_VERSION;
  if (m.version > kProtocolVersion) return LOGIN_NEW_VERSION;
  if (m.build == 2) return LOGIN_REFUSED_BUILD;
  if (!s.teamAssigned) return LOGIN_NO_TEAM;
  if (g.locked) return LOGIN_LOCKED;
  // Bans are looked up for the two internet services only; on the others the player goes through
  // without that check.
  if (g_session.service == SESSION_SERVICE_TCPIP || g_session.service == SESSION_SERVICE_ONLINE) {
    if (server_IsBanned(com_PlayerAddress(s.netId), s.name)) return LOGIN_BANNED;
  }
  return LOGIN_ACCEPTED;
}

void acceptPlayer(int i) {
  PlayerSlot& s = g.slots[i];
  s.state = SLOT_LOGGED_IN;
  // With no mission running the soldier is made later by server_CreatePlayerSoldiers().
  if (g.inMission) createSoldier(i);
  MsgPlayerJoinLeft m{};
  std::memcpy(m.name, s.name, sizeof m.name);
  m.team = (uint8_t)(s.team >= 0 && s.team <= kMaxTeam ? s.team : 0);
  m.kind = 1;
  // Goes to slot 0 and to players in the game. The new player is only logged in and gets no copy.
  broadcastAll(m);
}

// ---------------------------------------------------------------- dispatcher

using Handler = void (*)(int slot, const ComMessage& m);

// One entry of the dispatch table. A row with a null function has no handler, and its message is
// ignored.
struct Row {
  Handler fn;
  uint8_t states;  // ST() bits of the states the message is allowed in
};

// Starts the set-up stream from step 0, also for a player that was part way through. Clearing
// worldDone and joinSeen means that the world must be streamed again before a join is accepted.
void onSetupRequest(int i, const ComMessage&) {
  PlayerSlot& s = g.slots[i];
  s.state = SLOT_SETUP;
  s.setupStep = 0;
  s.setupDone = s.worldDone = s.joinSeen = 0;
}

// Needs a finished set-up stream. A second request during the world stream is allowed and starts
// it again from its first step.
void onWorldRequest(int i, const ComMessage&) {
  PlayerSlot& s = g.slots[i];
  if (!s.setupDone || s.state == SLOT_SETUP) return;
  s.state = SLOT_WORLD;
  s.worldStep = 0;
  s.worldIndex = 0;
  s.worldDone = 0;
}

// While the slot is in this state, streamToSlot() answers each send with message 51 as soon as a
// mission is running.
void onWaiting(int i, const ComMessage&) { g.slots[i].state = SLOT_WAITING; }

bool nearSoldier(const DCB* d, int32_t x, int32_t y, int32_t z) {
  // Two 32-bit coordinates can lie further apart than 32 bits hold, so the differences are taken
  // in 64 bits. The test is a box: exactly 8 units off on one axis passes, a single step more
  // fails.
  int64_t dx = (int64_t)x - d->x, dy = (int64_t)y - d->y, dz = (int64_t)z - d->z;
  int64_t t = kRoundTolerance;
  return dx >= -t && dx <= t && dy >= -t && dy <= t && dz >= -t && dz <= t;
}

int ammoKind(int kind) {
  // Some kinds share one ammunition count: 5 and 6 draw on count 4, 8 and 9 on count 7. A round of
  // kind 9 therefore lowers ammo[7].
  if (kind == 5 || kind == 6) return 4;
  if (kind == 8 || kind == 9) return 7;
  return kind;
}

void onRound(int i, const ComMessage& msg) {
  PlayerSlot& s = g.slots[i];
  MsgRoundFired m;
  if (!msg_Decode(msg.payload, msg.length, &m)) return;
  if (!s.soldier) {
    peerLog(&s, "NULL dcb in AddRound, server state %i", (int)s.state);
    return;
  }
  if (m.shooter != organicIndex(s.soldier)) return;  // only the sender's own soldier fires
  int32_t x, y, h;
  msg_UnpackPosition(PackedPos{m.px, m.py}, true, &x, &y, &h);
  // The wire carries the height above the ground, so the terrain height is added back. It must be
  // known before the distance to the soldier can be tested.
  int32_t z = math_WrapAdd(terr_GroundHeight(x, y), h);
  if (!nearSoldier(s.soldier, x, y, z)) return;
  int k = ammoKind(m.roundKind);
  // The kind comes from the message, so it is checked before it is used as an index.
  if (k < 0 || k >= kServerPlayerAmmo) return;
  // The server's own ammunition count decides. A soldier may be dead for up to 4 counted seconds
  // and still have rounds accepted.
  if (s.ammo[k] <= 0 || s.deadSeconds > 4) return;
  --s.ammo[k];
  uint32_t heading = msg_AngleFrom16(m.heading16), pitch = msg_AngleFrom16((uint16_t)m.pitch16);
  // Queues the round for the other players and counts the shot; with the list full it returns
  // false and the round is not fired here either.
  if (!server_AddRound(s.soldier, x, y, z, heading, pitch, m.roundKind)) return;
  const CombatShot shot{x, y, z, heading, pitch};
  round_Fire(&shot, s.soldier, m.roundKind);
}

void onOwnPosition(int i, const ComMessage& msg) {
  PlayerSlot& s = g.slots[i];
  MsgOwnPosition m;
  if (!msg_Decode(msg.payload, msg.length, &m)) return;
  DCB* d = s.soldier;
  // The counter must rise, so a repeated or late position is ignored. It is also left alone while
  // the soldier is dead, in the countdown or after the round, because the return comes before it
  // is stored.
  if (m.counter <= s.positionCounter || !alive(d) || g.roundOver || g.countdown > 0) return;
  s.positionCounter = m.counter;
  int32_t x, y, h;
  msg_UnpackPosition(PackedPos{m.px, m.py}, false, &x, &y, &h);
  d->x = x;
  d->y = y;
  d->z = math_WrapAdd(terr_GroundHeight(x, y), h);
  d->heading = msg_AngleFrom8(m.heading8);
  d->pitch = msg_AngleFrom8(m.pitch8);
  d->weapon = m.weapon;
  // Only the low byte comes from the player; the upper control bits belong to the server and are
  // kept.
  d->control = (d->control & ~0xFFu) | m.control;
}

// Team 1's insertion points: the insertion markers (6088) of the group of
// the first one in the marker table, at most 16, each named by its insertion
// number. The wire's point index is the marker's slot in the marker table.
void fillInsertionPoints(MsgStartPosition* r) {
  int32_t group = -1;
  for (int32_t i = 0; i < dcb_Count(DCB_MARKERS) && r->count < kMaxInsertionPoints; ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, i);
    if (!m || !m->itemIndex || !m->def || m->def->id != GROUP_ITEM_INSERTION) continue;
    // The first insertion marker in use fixes the group, and markers of other groups are skipped
    // from then on.
    if (group < 0) group = m->group;
    if (m->group != group) continue;
    r->points[r->count] = (int16_t)i;
    // On these markers the speed field holds the insertion number. It is held to 0..32767 to fit
    // 16 bits, so 40000 is sent as 32767.
    r->names[r->count] = (int16_t)(m->speed < 0 ? 0 : m->speed > 32767 ? 32767 : m->speed);
    ++r->count;
  }
}

void onJoinInfo(int i, const ComMessage& msg) {
  PlayerSlot& s = g.slots[i];
  if (s.joinSeen) return;
  // A remote player may join only after the whole world stream, when the state is back at
  // SLOT_LOGGED_IN. Slot 0 is on the server's machine and needs no stream.
  if (i != 0 && !(s.worldDone && s.state == SLOT_LOGGED_IN)) return;
  MsgJoinInfo m;
  if (!msg_Decode(msg.payload, msg.length, &m)) return;
  s.joinSeen = 1;
  s.state = SLOT_IN_GAME;
  // From here joined() holds for the soldier, so updates about it go to the others and it counts
  // in the send budget.
  if (s.soldier) s.soldier->flags &= ~DCB_F_OUT_OF_WORLD;
  std::memcpy(s.joinText2, m.name2, sizeof s.joinText2);
  std::memcpy(s.joinText1, m.name, sizeof s.joinText1);
  std::snprintf(s.planName, sizeof s.planName, "None");
  MsgStartPosition r{};
  if (s.soldier) {
    // Turns 16.16 into half units to fit 16 bits: 10.5 units are 688128, and shifted by 15 that
    // gives 21.
    r.x = (int16_t)(s.soldier->x >> 15);
    r.y = (int16_t)(s.soldier->y >> 15);
    r.z = (int16_t)(s.soldier->z >> 15);
    r.heading16 = msg_Angle16(s.soldier->heading);
    if (s.soldier->team == 1) fillInsertionPoints(&r);
  }
  queueMsg(i, r);
  server_GiveLoadoutAmmo(i);
  const TerrainState* t = terr_State();
  // Compares the player's terrain checksums with the server's and removes the player at the first
  // difference. The slot is empty after the kick, so the function must return at once.
  if (i != 0 && t && t->loaded) {
    for (int k = 0; k < 8 && k < TERR_CRC_COUNT; ++k)
      if (m.crc[k] != t->crc[k]) {
        server_KickPlayer(i);
        return;
      }
  }
}

// Chat, plan names and waypoints share one budget per sender, one line back
// a second.
bool takeChatToken(int i) {
  if (g.chatTokens[i] <= 0) return false;
  --g.chatTokens[i];
  return true;
}

void onChat(int i, const ComMessage& msg) {
  // One shared buffer for all senders: its text holds only until the next chat message, and the
  // handler must not be entered again while it runs.
  static MsgChat m;
  if (!msg_DecodeChat(msg.payload, msg.length, &m)) return;
  if (!takeChatToken(i)) return;
  server_RouteChat(i, m.channel, m.text);
}

void onRespawn(int i, const ComMessage&) {
  PlayerSlot& s = g.slots[i];
  if (!s.soldier) {
    peerLog(&s, "server_ParseIncomingMessage(): Restart, dcb == NULL, ID: %i!", (int)s.netId);
    return;
  }
  server_Respawn(i);
}

void onAck(int i, const ComMessage& msg) {
  MsgAck m;
  if (msg_Decode(msg.payload, msg.length, &m)) rel_Acknowledge(&g.slots[i].rel, m.seq);
}

void onQuery(int i, const ComMessage& msg) {
  MsgObjectQuery m;
  if (msg_Decode(msg.payload, msg.length, &m)) sendObjectRecord(i, m.object);
}

void onAimPoint(int i, const ComMessage& msg) {
  PlayerSlot& s = g.slots[i];
  MsgAimPoint m;
  if (!msg_Decode(msg.payload, msg.length, &m)) return;
  // The point must lie within 8 units of the sender's living soldier, and nothing is accepted
  // during the countdown.
  if (!alive(s.soldier) || g.countdown > 0 || !nearSoldier(s.soldier, m.x, m.y, m.z)) return;
  round_QueueBlast(2, m.x, m.y, m.z, s.soldier);
}

void onLogin(int i, const ComMessage& msg) {
  PlayerSlot& s = g.slots[i];
  // One login per connection. The mark is set after decoding, so a message that cannot be decoded
  // does not use it up.
  if (s.loginSeen) return;
  MsgLogin m;
  if (!msg_Decode(msg.payload, msg.length, &m)) return;
  s.loginSeen = 1;
  int code = loginCode(s, m);
  MsgLoginReply r{code};
  // Queued before the slot can be dropped: server_DropSlot() flushes the queue first, so a refused
  // player still gets the reason.
  queueMsg(i, r);
  if (code == LOGIN_ACCEPTED)
    acceptPlayer(i);
  else
    server_DropSlot(i);
}

void onPlanName(int i, const ComMessage& msg) {
  PlayerSlot& s = g.slots[i];
  MsgPlanName m;
  if (!msg_Decode(msg.payload, msg.length, &m)) return;
  if (!takeChatToken(i)) return;
  std::memcpy(s.planName, m.name, sizeof s.planName);
  MsgPlanRelay r{};
  // Without a soldier the relay names organic 0, since the field has to hold some index.
  r.organic = (int16_t)(s.soldier ? organicIndex(s.soldier) : 0);
  std::memcpy(r.name, m.name, sizeof r.name);
  uint8_t p[MsgPlanRelay::kSize];
  server_SendToTeam(s.team, MsgPlanRelay::kId, p, msg_Encode(r, p, sizeof p));
}

ServerServiceObserver g_observer = nullptr;

void service(int i, int id, const uint8_t* p, int32_t n) {
  // The observer sees the payload before the service acts on it, and for a waypoint after the
  // sender field was replaced.
  if (g_observer) g_observer(i, id, p, n);
  server_Service(i, id, p, n);
}

void onService(int i, const ComMessage& msg) {
  // Checks the form only; the raw bytes are passed on. It must come before the waypoint branch,
  // which copies a full MsgWaypoint::kSize bytes from the payload.
  if (!msg_DecodeById(msg.id, false, msg.payload, msg.length)) return;
  if (msg.id == MsgWaypoint::kId) {
    // The sender field is the sender's soldier, whatever the payload says.
    PlayerSlot& s = g.slots[i];
    if (!s.soldier || !takeChatToken(i)) return;
    uint8_t p[MsgWaypoint::kSize];
    std::memcpy(p, msg.payload, sizeof p);
    wr_u16le(p + 2, (uint16_t)organicIndex(s.soldier));
    service(i, msg.id, p, sizeof p);
    return;
  }
  service(i, msg.id, msg.payload, msg.length);
}

void onSkip(int, const ComMessage&) {}

// A typed server word: the words' module checks the sender's level and acts.
void onTyped(int i, const ComMessage& msg) { cmdwords_ServerAct(i, msg.payload, msg.length); }

// Indexed by message id and filled once at program start. Ids not named here keep a null function.
struct RowTable {
  Row rows[256];
  RowTable() {
    std::memset(rows, 0, sizeof rows);
    rows[2] = {onSetupRequest, kNotInGame};
    rows[4] = {onWorldRequest, ST(SLOT_LOGGED_IN) | ST(SLOT_WORLD)};
    rows[9] = {onRound, kInGame};
    rows[10] = {onOwnPosition, kInGame};
    rows[11] = {onJoinInfo, kLoggedIn};
    rows[18] = {onChat, kLoggedIn};
    rows[19] = {onRespawn, kInGame};
    // Open in all states, because messages waiting for an acknowledgement can exist in any of
    // them.
    rows[20] = {onAck, kAny};
    rows[23] = {onQuery, kInGame};
    rows[33] = {onAimPoint, kInGame};
    rows[34] = {onLogin, kConnected};
    rows[50] = {onWaiting, kLoggedIn};
    rows[64] = {onTyped, kLoggedIn};
    rows[70] = {onSkip, kAny};
    rows[81] = {onPlanName, kInGame};
    // These services need a player in the game; 69 and 89 below are also taken while the player is
    // still loading.
    for (int id : {40, 42, 44, 47, 67, 76, 78, 85, 88}) rows[id] = {onService, kInGame};
    for (int id : {69, 89}) rows[id] = {onService, kLoggedIn};
  }
};
const RowTable kRows;

bool allowed(const PlayerSlot& s, uint8_t states) {
  if (states == kAny) return true;
  int st = s.state;
  // ST() puts SLOT_IN_GAME on bit 5, so a raw state of 5 would pass for a player in the game. It
  // is refused before the bit is formed.
  if (st < 0 || st > 6 || st == 5) return false;
  return (states & ST(st)) != 0;
}

// ---------------------------------------------------------------- streams

void streamSetup(int i) {
  PlayerSlot& s = g.slots[i];
  int step = s.setupStep;
  // The message table goes out in eight pieces of 128 bytes: step 3 sends bytes 384 to 511.
  if (step >= 0 && step <= 7) {
    MsgTableChunk m{};
    m.chunk = step;
    uint8_t all[kMsgTableBytes];
    com_GetTableBytes(all);
    std::memcpy(m.data, all + step * 128, 128);
    queueMsg(i, m);
  } else if (step == 8) {
    int sv = g_session.service;
    // The 256-byte gamma table is sent on the LAN, modem and serial services only, and before the
    // names.
    if (networkGame() && (sv == SESSION_SERVICE_LAN || sv == SESSION_SERVICE_MODEM ||
                          sv == SESSION_SERVICE_SERIAL)) {
      const uint8_t* gamma = app_GammaUp();
      if (gamma) server_QueueToSlot(i, 61, gamma, 256);
    }
    MsgNames n{};
    std::snprintf(n.gameName, sizeof n.gameName, "%s", g_session.gameName);
    std::snprintf(n.missionFile, sizeof n.missionFile, "%s", g_session.missionFile);
    queueMsg(i, n);
  } else if (step == 9) {
    server_SendSettings(i);
  } else if (step >= 10 && step <= 15) {
    uint8_t level = 0, record[CMDWORDS_RECORD];  // the words this player's level allows
    // Steps 10 to 15 stand for words 0 to 5. A word above the player's level is not sent, but the
    // step still counts, so the stream goes on at the next call.
    if (cmdwords_Builtin(step - 10, &level, record) && s.commandLevel >= level)
      server_QueueToSlot(i, 63, record, CMDWORDS_RECORD);
  } else {
    // The last step: options, mission header and the end mark 13. The state falls back to
    // SLOT_LOGGED_IN with setupDone set, which is what onWorldRequest() asks for.
    MsgGameFlags f{g_session.gameOptions};
    queueMsg(i, f);
    MsgMissionHeader h;
    encodeHeader(h.header);
    queueMsg(i, h);
    server_QueueToSlot(i, 13, nullptr, 0);
    s.state = SLOT_LOGGED_IN;
    s.setupStep = 0;
    s.setupDone = 1;
    return;
  }
  // One step per call; streamToSlot() decides when the next may go.
  ++s.setupStep;
}

int freeForStream(const PlayerSlot& s) {
  // Can be negative when the table is nearly full; the loops that use it stop at 0 or below.
  return kRelSlots - rel_SlotsInUse(&s.rel) - kKeepFree;
}

void streamWorld(int i) {
  PlayerSlot& s = g.slots[i];
  // Decorations, items, soldiers and markers follow each other, then the end mark. worldStep and
  // worldIndex keep the place between calls, so each call goes on where the last one stopped.
  switch (s.worldStep) {
    case 0:
      s.worldStep = 1;
      s.worldIndex = 0;
      break;
    case 1: {
      int32_t count = dcb_Count(DCB_DECORATIONS);
      if (s.worldIndex >= count) {
        s.worldStep = 2;
        s.worldIndex = 0;
        break;
      }
      MsgDecorationBatch m{};
      m.first = s.worldIndex;
      int n = 0;
      for (; n < kMaxBatchRecords && s.worldIndex + n < count; ++n) {
        const DCB* d = dcb_At(DCB_DECORATIONS, s.worldIndex + n);
        DecorationRec& r = m.rec[n];
        // An empty entry still takes a record, left at zero, because the receiver gets a table
        // position from the first index plus the place in the batch.
        if (!d || !d->itemIndex || !d->def) continue;
        r.itemId = (int16_t)d->def->id;
        r.heading16 = (int16_t)msg_Angle16(d->heading);
        r.x = d->x;
        r.y = d->y;
        r.z = d->z;
        r.brokenParts = (int32_t)d->brokenParts;
        r.team = (uint8_t)(d->team >= 0 && d->team <= kMaxTeam ? d->team : 0);
        r.flags = (uint8_t)d->flags;
        int id = d->def->id;
        // k[0] is sent for these four item ids only; other decorations send 0.
        r.k0 = (uint8_t)((id == 1017 || id == 1018 || id == 1059 || id == 1060) ? d->k[0] : 0);
      }
      m.count = (int16_t)n;
      queueMsg(i, m);
      s.worldIndex = (int16_t)(s.worldIndex + n);
      // Moves on in the same call when the batch reached the end, so no empty batch follows.
      if (s.worldIndex >= count) {
        s.worldStep = 2;
        s.worldIndex = 0;
      }
      break;
    }
    case 2: {
      // Items, only as many as free reliable slots allow: every item arrives.
      int budget = freeForStream(s);
      int32_t count = dcb_Count(DCB_ITEMS);
      while (s.worldIndex < count && budget > 0) {
        const DCB* d = dcb_At(DCB_ITEMS, s.worldIndex);
        // Moves past the entry before it is tested, so empty ones are skipped without using
        // budget. With 12 free slots at most 12 items go out now, and the next call goes on from
        // here.
        s.worldIndex = (int16_t)(s.worldIndex + 1);
        if (!d || !d->itemIndex || !d->def) continue;
        MsgItemRecord m;
        fillItemRecord(d, &m);
        queueMsg(i, m);
        --budget;
      }
      if (s.worldIndex >= count) {
        s.worldStep = 3;
        s.worldIndex = 0;
      }
      break;
    }
    case 3: {
      // Same rule as for the items: stop when no free slot is left and resume from worldIndex
      // later.
      int budget = freeForStream(s);
      int32_t count = dcb_Count(DCB_ORGANICS);
      while (s.worldIndex < count && budget > 0) {
        const DCB* d = dcb_At(DCB_ORGANICS, s.worldIndex);
        s.worldIndex = (int16_t)(s.worldIndex + 1);
        if (!d || !d->itemIndex) continue;
        MsgSoldierRecord m;
        fillSoldierRecord(d, i, &m);
        queueMsg(i, m);
        --budget;
      }
      if (s.worldIndex >= count) {
        s.worldStep = 4;
        s.worldIndex = 0;
      }
      break;
    }
    case 4: {
      int32_t count = dcb_Count(DCB_MARKERS);
      if (s.worldIndex < count) {
        MsgMarkerBatch m{};
        m.first = s.worldIndex;
        int n = 0;
        for (; n < kMaxBatchRecords && s.worldIndex + n < count; ++n) {
          const DCB* d = dcb_At(DCB_MARKERS, s.worldIndex + n);
          MarkerRec& r = m.rec[n];
          if (!d || !d->itemIndex || !d->def) continue;
          r.itemId = (int16_t)d->def->id;
          r.x = d->x;
          r.y = d->y;
          r.z = d->z;
          r.heading16 = (int32_t)msg_Angle16(d->heading);
          r.team = 0;
          // Sent in full: on insertion markers this is the insertion number, see
          // fillInsertionPoints().
          r.speed = d->speed;
        }
        m.count = (int16_t)n;
        queueMsg(i, m);
        s.worldIndex = (int16_t)(s.worldIndex + n);
      }
      if (s.worldIndex >= count) {
        s.worldStep = 5;
        s.worldIndex = 0;
      }
      break;
    }
    default: {
      // Any step past 4 ends the stream. Message 25 marks the end; worldDone and the return to
      // SLOT_LOGGED_IN are the two things onJoinInfo() checks for a remote player.
      MsgVoiceServer v{};
      queueMsg(i, v);
      server_QueueToSlot(i, 25, nullptr, 0);
      s.state = SLOT_LOGGED_IN;
      s.worldDone = 1;
      break;
    }
  }
}

void streamToSlot(int i) {
  PlayerSlot& s = g.slots[i];
  if (!g.inMission) return;
  if (s.state == SLOT_WAITING) {
    server_QueueToSlot(i, 51, nullptr, 0);
  } else if (s.state == SLOT_SETUP || s.state == SLOT_WORLD) {
    // queuedCount is what was still waiting after the last flush. The next step waits until fewer
    // than two messages are unacknowledged, so a slow line is not flooded.
    if (s.queuedCount >= 2) return;
    if (s.state == SLOT_SETUP)
      streamSetup(i);
    else
      streamWorld(i);
  }
}

// ---------------------------------------------------------------- soldier updates

void fillUpdate(const DCB* d, MsgSoldierUpdate* m) {
  *m = MsgSoldierUpdate{};
  m->organic = (uint8_t)organicIndex(d);
  uint8_t f = (uint8_t)d->flags;
  const DCB* carried = dcb_Deref(d->carried);
  // The stored bit is not trusted to mean a flag: it is cleared and set again only when the
  // carried item has one of three ids. Carrying anything else shows no flag.
  f &= (uint8_t)~DCB_F_CARRIES_FLAG;
  if (carried && carried->def) {
    int id = carried->def->id;
    if (id == 4035 || id == 4036 || id == 4128) f |= DCB_F_CARRIES_FLAG;
  }
  m->flags = f;
  m->heading8 = msg_Angle8(d->heading);
  m->pitch8 = msg_Angle8(d->pitch);
  // Positions are packed with the height above the ground; the receiver adds its own terrain
  // height, which is why the terrain must be the same on both sides.
  int32_t h = math_WrapSub(d->z, terr_GroundHeight(d->x, d->y));
  PackedPos p = msg_PackPosition(d->x, d->y, h);
  m->px = p.x;
  m->py = p.y;
  // A dying soldier sends its sequence in the control byte, so the receiver must look at the dying
  // flag before it reads this field.
  m->control = (uint8_t)((d->flags & DCB_F_DYING) ? d->sequence : d->control);
  m->weapon = (uint8_t)(d->weapon & 63);
}

void sendUpdate(int to, const DCB* d) {
  MsgSoldierUpdate m;
  fillUpdate(d, &m);
  queueMsg(to, m);
}

bool inGameJoined(const PlayerSlot& s) {
  return s.inUse && s.state == SLOT_IN_GAME && joined(s.soldier);
}

int headingFactor(uint32_t angle) {
  // The top byte cuts the full circle into 256 parts, and values above 128 are folded to the other
  // side. A top byte of 250 becomes 6 and gives 4, the same as 6 parts the other way.
  uint32_t top = angle >> 24;
  if (top > 128) top = 256 - top;
  if (top <= 3) return 8;
  if (top < 32) return 4;
  if (top < 64) return 2;
  return 1;
}

// With the heading factor this gives at most 8 * 6 = 48 for one send.
int distanceFactor(int64_t units) {
  if (units < 16) return 6;
  if (units < 50) return 4;
  if (units < 150) return 3;
  if (units < 400) return 2;
  return 1;
}

// Squares of 16.16 values sum to a number whose integer root is 16.16 again, and the last shift
// drops the fraction. Points 3 and 4 units apart on two axes give 327680, which is 5 units.
int64_t distanceUnits(const DCB* a, const DCB* b) {
  int64_t dx = (int64_t)b->x - a->x, dy = (int64_t)b->y - a->y, dz = (int64_t)b->z - a->z;
  uint64_t sq = (uint64_t)(dx * dx) + (uint64_t)(dy * dy) + (uint64_t)(dz * dz);
  // Square root of a 64-bit value in 16.16 units, then whole units.
  uint64_t r = 0, bit = 1ull << 62;
  while (bit > sq) bit >>= 2;
  while (bit) {
    if (sq >= r + bit) {
      sq -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return (int64_t)(r >> 16);
}

void sendUpdates(int i) {
  PlayerSlot& s = g.slots[i];
  if (!s.soldier) {
    peerLog(&s, "NULL dcb (1) in UpdatePOrganic, player %i, server state %i", i, (int)s.state);
    return;
  }
  MsgOwnStatus st{};
  st.flags = (uint8_t)s.soldier->flags;
  // During the countdown the player is not shown as destroyed, and the seconds field holds the
  // countdown in place of the respawn time.
  if (g.countdown > 0) st.flags &= (uint8_t)~DCB_F_DESTROYED;
  const DCB* carried = dcb_Deref(s.soldier->carried);
  int32_t ci = carried ? dcb_ObjectIndex(carried) - kNumOrganics : -1;
  // One byte holds the carried item's index; 255 means none, and is also sent for an index that
  // does not fit.
  st.carried = (uint8_t)(ci >= 0 && ci < 255 ? ci : 255);
  if (g.countdown > 0)
    st.seconds = (uint8_t)(g.countdown > 255 ? 255 : g.countdown);
  else if (s.soldier->flags & DCB_F_DESTROYED)
    st.seconds = (uint8_t)(s.respawnSeconds > 255 ? 255 : s.respawnSeconds < 0 ? 0 : s.respawnSeconds);
  st.breath64 = (uint8_t)((s.breathTicks / 64) > 255 ? 255 : s.breathTicks / 64);
  queueMsg(i, st);

  int others = 0;
  for (int k = 0; k < kServerSlots; ++k)
    if (k != i && inGameJoined(g.slots[k])) ++others;
  // When the budget covers all the others, they are sent in slot order and the priorities stay as
  // they are.
  if (g.budgetUpdates >= others) {
    for (int k = 0; k < kServerSlots; ++k)
      if (k != i && inGameJoined(g.slots[k])) sendUpdate(i, g.slots[k].soldier);
    return;
  }
  // Too many soldiers for one send: each gains priority, the highest are sent and fall back to 0.
  // Those left out keep theirs and gain more, so within range they come up in later sends.
  server_UpdatePriorities(i);
  int order[kServerSlots], n = 0;
  for (int k = 0; k < kServerSlots; ++k)
    if (k != i && inGameJoined(g.slots[k])) order[n++] = k;
  // Stable exchange sort, highest priority first.
  for (int a = 1; a < n; ++a)
    for (int b = a; b > 0 && s.priority[order[b]] > s.priority[order[b - 1]]; --b) {
      int t = order[b];
      order[b] = order[b - 1];
      order[b - 1] = t;
    }
  for (int k = 0; k < n && k < g.budgetUpdates; ++k) {
    sendUpdate(i, g.slots[order[k]].soldier);
    s.priority[order[k]] = 0;  // restarts once sent
  }
}

// ---------------------------------------------------------------- rounds

void streamRounds(int i) {
  PlayerSlot& s = g.slots[i];
  const DCB* own = s.soldier;
  // -1 without a soldier, so no player's round is then taken for the receiver's own.
  int32_t ownIndex = own ? organicIndex(own) : -1;
  auto send = [&](const ServerRound& r) {
    MsgRoundFired m{};
    int32_t h = math_WrapSub(r.z, terr_GroundHeight(r.x, r.y));
    PackedPos p = msg_PackPosition(r.x, r.y, h);
    m.px = p.x;
    m.py = p.y;
    m.shooter = r.shooter;
    m.heading16 = msg_Angle16(r.heading);
    m.pitch16 = (int16_t)msg_Angle16(r.pitch);
    m.roundKind = r.kind;
    queueMsg(i, m);
  };
  // Everything fits, so no order is needed; the receiver's own rounds are left out because that
  // machine has already fired them.
  if (g.budgetRounds >= g.roundCount) {
    for (int k = 0; k < g.roundCount; ++k)
      if (g.rounds[k].shooter != ownIndex) send(g.rounds[k]);
    return;
  }
  int order[kServerRoundList];
  int32_t rel[kServerRoundList];
  for (int k = 0; k < g.roundCount; ++k) {
    order[k] = k;
    // The receiver's own rounds score -1 and sort behind the others, so they take no budget from
    // rounds that are sent.
    rel[k] = server_RoundRelevance(g.rounds[k], own);
  }
  for (int a = 1; a < g.roundCount; ++a)
    for (int b = a; b > 0 && rel[order[b]] > rel[order[b - 1]]; --b) {
      int t = order[b];
      order[b] = order[b - 1];
      order[b - 1] = t;
    }
  for (int k = 0; k < g.roundCount && k < g.budgetRounds; ++k)
    if (rel[order[k]] >= 0) send(g.rounds[order[k]]);
}

// ---------------------------------------------------------------- replication

const char* thinkTag(const DCB* d) { return d->def ? d->def->ai_function : ""; }

bool tagIs(const char* tag, const char* want) {
  // Looks at four characters at most. Only the object's tag is turned to lower case, so the wanted
  // tag must be given in lower case.
  for (int i = 0; i < 4; ++i) {
    char a = tag[i], b = want[i];
    if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
    if (a != b) return false;
    if (!a) return true;
  }
  return true;
}

// The first letters of the think function choose the message, because each kind of object needs
// other values to keep moving on the clients. An unknown tag sends position, heading and flags
// alone.
void replicateItem(DCB* d) {
  int32_t index = dcb_ObjectIndex(d) - kNumOrganics;
  MovingHead h{};
  h.item = (int16_t)index;
  h.x = d->x;
  h.y = d->y;
  h.z = d->z;
  h.heading8 = msg_Angle8(d->heading);
  h.flags = (uint8_t)d->flags;
  const char* tag = thinkTag(d);
  if (tagIs(tag, "veh0")) {
    // Speeds drop their low 8 bits to fit 16: 0x12345 is sent as 0x123.
    MsgVehicleMoved m{h, (int16_t)(d->speed >> 8), (int16_t)(d->targetSpeed >> 8),
                      msg_Angle8(d->targetHeading)};
    broadcastActive(m);
  } else if (tagIs(tag, "helo")) {
    MsgHelicopterMoved m{};
    m.h = h;
    m.speed8 = (int16_t)(d->speed >> 8);
    m.targetSpeed8 = (int16_t)(d->targetSpeed >> 8);
    m.targetHeading8 = msg_Angle8(d->targetHeading);
    // The shift and the byte cast together keep bits 22 to 29 of k[0].
    m.k0_22 = (uint8_t)((uint32_t)d->k[0] >> 22);
    m.k4 = (uint8_t)d->k[4];
    m.k13_24 = (uint8_t)((uint32_t)d->k[13] >> 24);
    m.k14_24 = (uint8_t)((uint32_t)d->k[14] >> 24);
    m.k5_4 = (int8_t)(d->k[5] >> 4);
    m.k6_4 = (int8_t)(d->k[6] >> 4);
    m.k15 = (uint8_t)d->k[15];
    broadcastActive(m);
  } else if (tagIs(tag, "sgul") || tagIs(tag, "vult") || tagIs(tag, "spar")) {
    MsgCreatureMoved m{};
    m.h = h;
    m.speed8 = (int16_t)(d->speed >> 8);
    m.targetSpeed8 = (int16_t)(d->targetSpeed >> 8);
    m.k3 = d->k[3];
    m.k4_4 = (int16_t)(d->k[4] >> 4);
    m.targetHeading8 = msg_Angle8(d->targetHeading);
    m.k2 = (uint8_t)d->k[2];
    broadcastActive(m);
  } else if (tagIs(tag, "prnh")) {
    MsgWaterCreatureMoved m{h, (int16_t)d->k[0], (int16_t)d->k[1], (uint8_t)d->k[4]};
    broadcastActive(m);
  } else if (tagIs(tag, "slgt")) {
    MsgSearchlightMoved m{h, msg_Angle8(d->targetHeading), (uint8_t)((uint32_t)d->k[4] >> 24),
                          (int16_t)(d->k[3] >> 8)};
    broadcastActive(m);
  } else if (tagIs(tag, "peng")) {
    MsgWalkerMoved m{d->x, d->y, d->z, (int16_t)index, h.heading8, h.flags,
                     msg_Angle8(d->targetHeading), (uint8_t)d->k[4]};
    broadcastActive(m);
  } else {
    MsgItemMoved m{h};
    broadcastActive(m);
  }
}

void replicate() {
  for (int32_t i = 0; i < dcb_Count(DCB_ORGANICS); ++i) {
    DCB* d = dcb_At(DCB_ORGANICS, i);
    // Players' soldiers are left out because sendUpdates() carries them. The changed flag asks for
    // one message and is cleared once that is queued.
    if (!d || !d->itemIndex || (d->flags & DCB_F_PLAYER_SOLDIER) || !(d->flags & DCB_F_CHANGED))
      continue;
    MsgSoldierState m{};
    m.heading16 = (int16_t)msg_Angle16(d->heading);
    m.organic = (int16_t)i;
    m.x = d->x;
    m.y = d->y;
    m.z = d->z;
    m.flags = (uint8_t)d->flags;
    m.speed = (uint8_t)d->speed;
    broadcastActive(m);
    d->flags &= ~DCB_F_CHANGED;
  }
  for (int32_t i = 0; i < dcb_Count(DCB_ITEMS); ++i) {
    DCB* d = dcb_At(DCB_ITEMS, i);
    if (!d || !d->itemIndex || !(d->flags & DCB_F_CHANGED)) continue;
    replicateItem(d);
    d->flags &= ~DCB_F_CHANGED;
  }
}

void clearObjectFlags() {
  // Goes over the full table size, not the count in use that replicate() goes by.
  for (DcbTable t : {DCB_ORGANICS, DCB_ITEMS})
    for (int32_t i = 0; i < dcb_TableSize(t); ++i) {
      DCB* d = dcb_At(t, i);
      if (d && d->itemIndex) d->flags &= ~DCB_F_CHANGED;
    }
}

// Periodic counter: incremented first, acts above its limit, restarts at 0.
bool tick(int32_t& counter, int32_t period) {
  // With a period of 63, calls 1 to 62 return false and the 63rd returns true. A counter set to 0
  // from outside therefore starts a full period again.
  if (++counter > period - 1) {
    counter = 0;
    return true;
  }
  return false;
}

void everySecond() {
  // The countdown runs in network games only; otherwise it is held at 0, so it cannot block
  // movement.
  if (networkGame()) {
    if (g.countdown > 0) --g.countdown;
  } else {
    g.countdown = 0;
  }
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    if (s.inUse) {
      // Publishes the sums of the past second, then restarts them. This must come before the kicks
      // below, which clear slots.
      s.bytesSentSec = g.accSent[i];
      s.bytesReceivedSec = g.accRecv[i];
      s.flushesSec = g.accFlush[i];
      s.blocksReceivedSec = g.accBlocks[i];
      g.accSent[i] = g.accRecv[i] = g.accFlush[i] = g.accBlocks[i] = 0;
      ++s.silenceSeconds;
      if (s.logBudget < kLogBudget) ++s.logBudget;
      if (g.chatTokens[i] < kChatBudget) ++g.chatTokens[i];
    }
    if (s.respawnSeconds > 0) --s.respawnSeconds;
  }
  if (g.globalLogBudget < kLogBudget) ++g.globalLogBudget;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    if (s.voiceCooldown > 0) --s.voiceCooldown;
    if (s.inUse && s.soldier && (s.soldier->flags & DCB_F_DESTROYED))
      ++s.deadSeconds;
    else
      s.deadSeconds = 0;
    // A remote player whose soldier has stayed destroyed for more than 360 seconds is removed; a
    // respawn in time sets the count back to 0.
    if (i > 0 && s.inUse && s.deadSeconds > 360) server_KickPlayer(i);
  }
}

void loginTimeouts() {
  for (int i = 1; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    // Counts frames, as it runs once in each server frame. A connection that has not logged in
    // within kServerLoginTicks is dropped; slot 0 is not looked at.
    if (s.inUse && s.state == SLOT_CONNECTED && ++s.loginTicks > kServerLoginTicks)
      server_DropSlot(i);
  }
}

void parseAll() {
  while (com_ServerReceive()) {
    const ComBlock& b = com_CurrentBlock();
    server_ParseIncomingMessage(b.data, b.length, b.sender);
  }
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void server_Init() {
  std::memset(&g, 0, sizeof g);
  // The wipe above is not enough: clearSlot() also sets the fields whose start value is not 0,
  // such as the budgets.
  for (auto& s : g.slots) clearSlot(s);
  PlayerSlot& s0 = g.slots[0];
  copyName(s0.name, gameText("Server", "STRSRV19"));
  s0.inUse = 1;
  // Excluded slots get no soldier updates or rounds, and server_SendToActive() passes them over:
  // slot 0 shares the world of the server.
  s0.excluded = 1;
  s0.state = SLOT_LOGGED_IN;
  s0.commandLevel = 3;
  s0.team = 1;
  s0.teamAssigned = 1;
  g.budgetUpdates = g.budgetRounds = 0;
  g.timeLeft = -1;
  g.globalLogBudget = kLogBudget;
  rel_SetDelay(0);
  server_ResetRules();
  server_ResetServices();
}

void server_SaveBans() {}

void server_SetHostInfo(const char* name, int32_t bodyType, int32_t secondBody,
                        const uint8_t loadout[5]) {
  PlayerSlot& s = g.slots[0];
  s.netId = com_MyPlayerId();
  copyName(s.name, name);
  // Seven bits of body type and a separate flag, the same split that server_PlayerAdded() makes of
  // byte 12 of the join data.
  s.bodyType = bodyType & 0x7F;
  s.secondBody = secondBody ? 1 : 0;
  if (loadout) server_SetLoadout(0, loadout);
  s.team = 1;
}

void server_SetInMission(int flag) {
  g.inMission = flag ? 1 : 0;
  // In a co-operative network game the staggered mission events start late.
  if (g.inMission) g.c.events = (networkGame() && g_session.gameType == 0) ? kCoopLateStart : 0;
  // The group recount changes the world: it starts with the mission, so an
  // in-place restart recounts at the ticks of a fresh start.
  if (g.inMission) g.c.second = 0;
}
int server_InMission() { return g.inMission; }

void server_CreatePlayerSoldiers() {
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    // A connection that has not logged in gets no soldier yet; acceptPlayer() makes one if the
    // mission is running by then.
    if (!s.inUse || s.state == SLOT_CONNECTED) continue;
    if (i == 0 && g_session.localPlayer == 0) continue;  // a dedicated server plays no soldier
    createSoldier(i);
  }
}

void server_ResetRound() {
  // Must come first: it looks for slots in the set-up or world stream, and the loop below ends
  // those states.
  server_ScoreboardToStreams();
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    if (!s.inUse) {
      // The idle time survives the wipe, because server_PlayerAdded() gives a new player the slot
      // that has been empty longest.
      int32_t idle = s.idleTicks;
      clearSlot(s);
      s.idleTicks = idle;
      continue;
    }
    // Players go back to logged in and have to ask for set-up and world again. Name, team and
    // loadout are kept, and an unfinished login stays unfinished.
    if (s.state != SLOT_CONNECTED) s.state = SLOT_LOGGED_IN;
    // Forgets the soldier without freeing or announcing it; createSoldier() makes a new one only
    // when this is null.
    s.soldier = nullptr;
    s.hillTime = s.deadSeconds = s.onHill = s.points = s.shots = s.deaths = s.kills = 0;
    s.teamKills = s.suicides = s.captures = s.returns = s.targets = 0;
    s.respawnSeconds = s.voiceCooldown = s.breathTicks = 0;
    s.setupStep = s.worldStep = s.worldIndex = 0;
    s.setupDone = s.worldDone = s.joinSeen = 0;
    // Position counters may start again from 1; with the old value kept, the new positions would
    // be ignored.
    s.positionCounter = 0;
  }
  g.roundOver = 0;
  g.roundCount = 0;
  g.nextGameState = 0;
  server_ResetRules();
}

// ---------------------------------------------------------------- transport calls

void server_PlayerAdded(int32_t netId, const char* name, const uint8_t* joinData, int32_t length) {
  logf("Player Added: ID %i", (int)netId);
  int pending = 0;
  for (int i = 1; i < kServerSlots; ++i)
    if (g.slots[i].inUse && g.slots[i].state == SLOT_CONNECTED) ++pending;
  // Short or missing join data reads as zeros, so the fixed offsets below can be used without
  // further length checks.
  uint8_t jd[32] = {};
  if (joinData && length > 0) std::memcpy(jd, joinData, (size_t)(length < 32 ? length : 32));
  int limit = playerLimit();
  for (int i = 1; i < limit; ++i) {
    PlayerSlot& s = g.slots[i];
    // A net id seen again means that the old entry is stale. It is cleared first, since a lookup
    // by net id would otherwise find the old slot.
    if (s.inUse && s.netId == netId) {
      logText("Addplayer(): error, old net ID found");
      removeSoldier(s);
      clearSlot(s);
      clearMutesFor(i);
    }
  }
  // Limits how many connections may wait for a login at once, so that they cannot take up all the
  // slots.
  if (pending >= kServerMaxPendingLogins) {
    com_DropPlayer(netId);
    return;
  }
  int best = -1;
  for (int i = 1; i < limit; ++i) {
    const PlayerSlot& s = g.slots[i];
    if (s.inUse) continue;
    // Picks the free slot that has been idle longest, and the lower one on a tie: idle times 10,
    // 500 and 500 give the second.
    if (best < 0 || s.idleTicks > g.slots[best].idleTicks) best = i;
  }
  if (best < 0) {
    logText("PlayerAddedCB(): Unable to find empty slot!?");
    com_DropPlayer(netId);
    return;
  }
  PlayerSlot& s = g.slots[best];
  clearSlot(s);
  s.inUse = 1;
  copyName(s.name, name);
  s.netId = netId;
  s.bodyType = jd[12] & 0x7F;
  s.secondBody = jd[12] >> 7;
  int32_t request = jd[18];
  // Four teams count only in game types 2, 4 and 8. A request for team 3 in another type becomes
  // -1, no wish.
  int teams = (g_session.numTeams == 4 &&
               (g_session.gameType == 2 || g_session.gameType == 4 || g_session.gameType == 8))
                  ? 4
                  : 2;
  s.teamRequest = (request >= 1 && request <= teams) ? request : -1;
  s.voicePort = rd_u16le(jd + 20);
  s.excluded = 0;
  s.state = SLOT_CONNECTED;
  // Byte 16 goes first, so the array has the order that createSoldier() and fillSoldierRecord()
  // expect, with the sidearm in front.
  const uint8_t loadout[5] = {jd[16], jd[13], jd[14], jd[15], jd[17]};
  server_SetLoadout(best, loadout);
  char squad[12];
  std::memcpy(squad, jd, 11);
  // The 11 bytes from the wire need not end in a zero.
  squad[11] = 0;
  // A failure is only noted here; the player is refused with LOGIN_NO_TEAM when the login message
  // arrives.
  s.teamAssigned = server_AssignTeam(best, squad, s.teamRequest) ? 1 : 0;
  std::memset(squad, 0, sizeof squad);
}

void server_PlayerRemoved(int32_t netId) {
  logf("Player Removed: ID %i", (int)netId);
  int i = server_FindSlotByNetId(netId);
  // No slot is expected for a player that the server dropped itself, so its id is looked up in the
  // ring before an error is logged. Entry value 0 means empty.
  if (i < 0) {
    for (int32_t& d : g.dropped)
      if (d == netId && netId != 0) {
        d = 0;  // already removed when the server dropped it
        return;
      }
  }
  if (i <= 0) {
    if (i < 0) logText("PlayerRemovedCB(): Unable to find player!?");
    return;
  }
  removeSlot(g.slots[i]);
}

void server_HostLeft() { g.hostLeft = 1; }

void server_SessionLost() {
  const char* t = gameText("Server", "STRSRV16");
  if (t && *t) msglog_AddSystem(t, 0xFFFFFFFF);
}

int server_HostLeftFlag() { return g.hostLeft; }

// ---------------------------------------------------------------- dispatcher

void server_ParseIncomingMessage(const uint8_t* block, int32_t length, int32_t sender) {
  int i = server_FindSlotByNetId(sender);
  if (i < 0) {
    peerLog(nullptr, "server_ParseIncomingMessage(): Unable to find player ID: %i!", (int)sender);
    return;
  }
  PlayerSlot& s = g.slots[i];
  s.bytesReceived += length;
  g.accRecv[i] += length;
  ++s.blocksReceived;
  ++g.accBlocks[i];
  // Any block from a known sender ends the silence, whatever it holds.
  s.silenceSeconds = 0;
  int32_t pos = 0;
  ComMessage m;
  while (com_NextMessage(block, length, &pos, &m)) {
    // Runs before the state check, so a repeated message is skipped and one that is refused for
    // its state has still been counted as received.
    if (m.hasSeq && !rel_ReceiveSeq(&s.rel, &s.history, m.seq)) continue;
    if (m.id < 0 || m.id > 255) continue;
    const Row& row = kRows.rows[m.id];
    if (!row.fn || !allowed(s, row.states)) continue;
    row.fn(i, m);
    // A handler can drop the sender, which clears the slot. The rest of the block must then not be
    // handled, or it would act on a slot that is empty or taken by another player.
    if (!s.inUse || s.netId != sender) return;  // dropped while handling
  }
}

void server_PumpQueues() {
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    if (!s.inUse) continue;
    int n = rel_FlushServer(&s.rel, s.netId);
    // The number still waiting after the flush; streamToSlot() uses it at the next send to hold
    // the streams back.
    s.queuedCount = (uint8_t)s.rel.slotsInUse;
    s.bytesSent += n;
    g.accSent[i] += n;
    ++s.flushes;
    ++g.accFlush[i];
    // A player that acknowledges nothing would lose traffic unseen: drop it.
    // Only messages waiting for an acknowledgement outlive a flush.
    s.fullFlushes = rel_SlotsInUse(&s.rel) >= kRelSlots ? s.fullFlushes + 1 : 0;
    if (i > 0 && s.fullFlushes > kFullTableFlushes) server_KickPlayer(i);
  }
}

// The order matters: messages are read before the rules run, the rules before the world is sent,
// and the queues are flushed last so that what this frame produced leaves in it. Steps 1 to 4 run
// in each frame, the rest only when the send interval is up.
void server_Frame() {
  ServerCounters& c = g.c;
  // On a client's machine there is nothing to serve; the changed flags are still cleared so that
  // they do not pile up.
  if (!g_session.serverHere && networkGame()) {
    if (tick(c.clearFlags, 497)) clearObjectFlags();
    return;
  }
  // 1. Replication flags; in a network game they go after the next pass.
  if (tick(c.clearFlags, 497)) {
    if (networkGame())
      g.pendingClear = 1;
    else
      clearObjectFlags();
  }
  // 2.
  parseAll();
  loginTimeouts();
  // 3.
  server_FireMissions();
  server_UpdateUnderwater();
  // 4. The staggered events wait out a late start, then run every tick.
  if (c.events < 0)
    ++c.events;
  else
    evt_TickStaggered();
  // Taken once and used three times, because a second call of tick() in the frame would advance
  // the counter again.
  bool second = tick(c.second, 63);
  if (second) server_RecountGroups();
  if (tick(c.scores, 311)) {
    server_SendTeamScores();
    server_SendValueChecks();
  }
  if (tick(c.danger, 435)) server_ClearDangerZones();
  if (second) {
    // Once the round is over it is not tested again, so it cannot end twice.
    if (!g.roundOver) server_CheckRoundEnd();
    server_CheckFlagsAndScores();
  }
  if (tick(c.listing, 1861)) {
    server_SendListing();
    server_SendFlagPositions();
  }
  if (second) {
    server_SendFireMissionsLeft();
    everySecond();
  }
  // 5.
  if (networkGame()) {
    // Reaches 0 once and then stays there. A locked server goes to state 3 even when replay is
    // set.
    if (g.roundOver && g.nextRoundCounter > 0 && --g.nextRoundCounter == 0)
      server_SetNextGameState((g_session.replay && !g.locked) ? 4 : 3);
    // With an interval of 3, two frames return here and the third sends. Rounds and changed flags
    // gather in the meantime.
    if (++c.sendInterval < sendInterval()) return;
    c.sendInterval = 0;
  }
  // 6.
  if (g.timeLeft >= 0) {
    // A tick counts as 16 ms: 3750 ticks are sent as 60 seconds.
    MsgTimeLeft t{(int16_t)((int64_t)g.timeLeft * 16 / 1000)};
    broadcastActive(t);
  }
  // 7.
  int players = 0;
  for (const auto& s : g.slots)
    if (inGameJoined(s)) ++players;
  // Counts only players whose soldier is in the world, since the others are not sent as updates.
  server_ComputeSendBudget(players, g.roundCount, &g.budgetUpdates, &g.budgetRounds);
  // 8.
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = g.slots[i];
    if (!s.inUse) {
      // Stops at 40000, long enough to compare idle slots without the counter running on.
      if (s.idleTicks < 40000) ++s.idleTicks;
      continue;
    }
    if (s.state == SLOT_IN_GAME) {
      if (!s.excluded && g.inMission) {
        sendUpdates(i);
        streamRounds(i);
      }
    } else if (s.state != SLOT_LOGGED_IN) {
      streamToSlot(i);
    }
  }
  // Cleared only after all slots were served; the next rounds gather from here until the next
  // send.
  g.roundCount = 0;
  // 9.
  if (networkGame()) {
    replicate();
    // Cleared here and not in step 1, so that replicate() has seen the flags of this frame.
    if (g.pendingClear) {
      clearObjectFlags();
      g.pendingClear = 0;
    }
  }
  // 10.
  server_PumpQueues();
}

int server_Poll() {
  int blocks = 0;
  while (com_ServerReceive()) {
    const ComBlock& b = com_CurrentBlock();
    ++blocks;
    // Outside a mission the blocks are still taken from the transport and counted but not handled,
    // so they do not wait there and act on the next mission.
    if (g.inMission) server_ParseIncomingMessage(b.data, b.length, b.sender);
  }
  server_PumpQueues();
  return blocks;
}

// ---------------------------------------------------------------- sending

void server_QueueToSlot(int slot, int id, const void* payload, int length) {
  PlayerSlot* s = server_Slot(slot);
  if (!s || !s->inUse) return;
  server_QueueMessage(&s->rel, id, payload, length);
}

void server_SendToAll(int id, const void* payload, int length) {
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot& s = g.slots[i];
    // Slot 0 gets the message in any state; the others only once they are in the game.
    if (s.inUse && (i == 0 || s.state == SLOT_IN_GAME)) server_QueueToSlot(i, id, payload, length);
  }
}

void server_SendToActive(int id, const void* payload, int length) {
  for (int i = 1; i < kServerSlots; ++i) {
    const PlayerSlot& s = g.slots[i];
    // Leaves out slot 0 and excluded slots: this is the path for world changes, which the server's
    // own machine already has.
    if (s.inUse && !s.excluded && s.state == SLOT_IN_GAME) server_QueueToSlot(i, id, payload, length);
  }
}

void server_SendToTeam(int team, int id, const void* payload, int length) {
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot& s = g.slots[i];
    if (s.inUse && s.team == team && (i == 0 || s.state == SLOT_IN_GAME))
      server_QueueToSlot(i, id, payload, length);
  }
}

void server_SendToNetId(int32_t netId, int id, const void* payload, int length) {
  int i = server_FindSlotByNetId(netId);
  if (i >= 0) server_QueueToSlot(i, id, payload, length);
}

// ---------------------------------------------------------------- players

PlayerSlot* server_Slot(int slot) {
  return (slot >= 0 && slot < kServerSlots) ? &g.slots[slot] : nullptr;
}

int server_FindSlotByObject(const DCB* soldier) {
  // Needed: slots without a soldier hold a null pointer and would match a null argument.
  if (!soldier) return -1;
  for (int i = 0; i < kServerSlots; ++i)
    if (g.slots[i].inUse && g.slots[i].soldier == soldier) return i;
  return -1;
}

int server_FindSlotByNetId(int32_t netId) {
  for (int i = 0; i < kServerSlots; ++i)
    if (g.slots[i].inUse && g.slots[i].netId == netId) return i;
  return -1;
}

void server_KickPlayer(int slot) {
  if (slot <= 0 || slot >= kServerSlots || !g.slots[slot].inUse) return;
  PlayerSlot& s = g.slots[slot];
  // Queued first and sent by the flush in server_DropSlot(). The name is also used before that
  // call, which clears it.
  server_QueueToSlot(slot, 68, nullptr, 0);
  char text[96];
  std::snprintf(text, sizeof text, "%s %s", gameText("Server", "STRSRV20"), s.name);
  msglog_AddSystem(text, 0xFFFFFFFF);
  server_DropSlot(slot);
}

void server_DropSlot(int slot) {
  if (slot <= 0 || slot >= kServerSlots) return;
  PlayerSlot& s = g.slots[slot];
  if (!s.inUse) return;
  // Kept in a local because removeSlot() wipes the slot.
  int32_t netId = s.netId;
  int n = rel_FlushServer(&s.rel, netId);  // the last words (35 or 68) go out first
  s.bytesSent += n;
  // Remembered so that the transport's later report of this removal is not logged as an unknown
  // player.
  g.dropped[g.droppedNext] = netId;
  g.droppedNext = (g.droppedNext + 1) % 8;
  com_DropPlayer(netId);
  removeSlot(s);
}

void server_SetServiceObserver(ServerServiceObserver fn) { g_observer = fn; }

int server_ToggleLocked() { return g.locked = !g.locked; }
int server_Locked() { return g.locked; }

// ---------------------------------------------------------------- rounds

bool server_AddRound(DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading,
                     uint32_t pitch, int32_t kind) {
  // With the list full the round is refused and the caller does not fire it, so the server's world
  // and what the players are told stay the same.
  if (g.roundCount >= kServerRoundList || !shooter) return false;
  ServerRound& r = g.rounds[g.roundCount++];
  r.shooter = (int16_t)organicIndex(shooter);
  r.x = x;
  r.y = y;
  r.z = z;
  r.heading = heading;
  r.pitch = pitch;
  r.kind = (uint8_t)kind;
  shooter->pickupDelay = 0;
  int slot = server_FindSlotByObject(shooter);
  // Shots are counted for players only; a computer soldier has no slot.
  if (slot >= 0) ++g.slots[slot].shots;
  return true;
}

int server_RoundCount() { return g.roundCount; }
const ServerRound* server_Round(int i) {
  return (i >= 0 && i < g.roundCount) ? &g.rounds[i] : nullptr;
}

void server_ComputeSendBudget(int players, int rounds, int* updates, int* roundsOut) {
  int A = players, R = rounds;
  int u, r;
  // A round costs 15 and a soldier update 14, and a receiver needs no update of itself. 3 players
  // and 2 rounds cost 15 * 2 + 14 * 2 = 58; when that is under the budget, all goes out.
  if (15 * R + 14 * A - 14 < kServerBudget) {
    u = A - 1;
    r = R;
  } else if (R > 4) {
    // Too much to send: four rounds (60) are set aside and the rest goes to updates. When that is
    // more than there are other players, the surplus goes back to rounds.
    u = (kServerBudget - 60) / 14;
    r = 4;
    if (u > A - 1) {
      u = A - 1;
      r = (kServerBudget - 14 * A + 14) / 15;
    }
    if (r > R) r = R;
  } else {
    // Up to four rounds are all sent, and the updates get what is left.
    r = R;
    u = (kServerBudget - 15 * R) / 14;
  }
  if (u > A - 1) u = A - 1;
  // With no players in the world A - 1 is -1, so the result is held at 0.
  if (u < 0) u = 0;
  if (r < 0) r = 0;
  *updates = u;
  *roundsOut = r;
}

int32_t server_RoundRelevance(const ServerRound& r, const DCB* receiver) {
  if (!receiver) return 0;
  if (r.shooter == organicIndex(receiver)) return -1;
  int32_t sn, cs;
  math_SinCos(r.heading, &sn, &cs);  // Q22
  // Dropped to 24.8 so that the products with the Q22 sine and cosine fit 64 bits.
  int64_t vx = ((int64_t)receiver->x - r.x) >> 8, vy = ((int64_t)receiver->y - r.y) >> 8;
  int64_t t = (vx * cs + vy * sn) >> 22;  // along the round's line, 24.8
  // A receiver behind the muzzle is measured from the muzzle itself, not from the line drawn
  // backwards.
  if (t < 0) t = 0;
  int64_t px = vx - ((t * cs) >> 22), py = vy - ((t * sn) >> 22);
  int64_t ax = px < 0 ? -px : px, ay = py < 0 ? -py : py;
  // The larger part plus half the smaller stands in for the root: 3 and 4 units give 5.5, cut to
  // 5.
  int64_t dist = (ax > ay ? ax + ay / 2 : ay + ax / 2) >> 8;  // whole units, estimated
  if (dist > 1023) return 0;
  int32_t v = (int32_t)(1024 - dist);
  // These two kinds count as 512 units closer. One passing at 600 units scores 424 + 512 = 936,
  // ahead of another kind at 100 units with 924.
  if (r.kind == 13 || r.kind == 27) v += 512;
  return v;
}

void server_UpdatePriorities(int slot) {
  PlayerSlot* me = server_Slot(slot);
  if (!me || !me->soldier) return;
  const DCB* a = me->soldier;
  for (int k = 0; k < kServerSlots; ++k) {
    if (k == slot) continue;
    const PlayerSlot& o = g.slots[k];
    if (!inGameJoined(o)) {
      me->priority[k] = 0;
      continue;
    }
    const DCB* b = o.soldier;
    int64_t units = distanceUnits(a, b);
    int add;
    // Beyond 1000 units nothing builds up, and what had built up is lost; such a soldier is sent
    // only when budget is left over.
    if (units >= 1001) {
      me->priority[k] = 0;
      continue;
    }
    // In the same spot there is no direction to work from, so a fixed high value is used.
    if (units < 1) {
      add = 96;
    } else {
      uint32_t dir = math_Atan2(math_WrapSub(b->x, a->x), math_WrapSub(b->y, a->y));
      // The unsigned difference wraps, so headings on both sides of zero compare correctly.
      // Straight ahead at 30 units gives 8 * 4 = 32; with the view blocked it is 8, and for
      // another team then 12.
      add = headingFactor(dir - a->heading) * distanceFactor(units);
      // Both ends of the sight line are raised by 3 units, so that it does not run along the
      // ground.
      Point3 e1{a->x, a->y, math_WrapAdd(a->z, 0x30000)}, e2{b->x, b->y, math_WrapAdd(b->z, 0x30000)};
      if (!los_Between(a, &e1, b, &e2)) add /= 4;
      if (o.team != me->team) add = add * 3 / 2;
    }
    int v = me->priority[k] + add;
    // The field has 8 bits: 100 + 48 is stored as 127 and does not turn negative.
    me->priority[k] = (int8_t)(v > 127 ? 127 : v);  // saturates; restarts at 0 once sent
  }
}

// ---------------------------------------------------------------- bans

void server_AddBan(uint32_t address, const char* name) {
  if (g.banCount >= kServerBans) {
    // A full list loses its oldest ban, so the newest one is kept.
    std::memmove(g.bans, g.bans + 1, sizeof(Ban) * (kServerBans - 1));
    --g.banCount;
  }
  Ban& b = g.bans[g.banCount++];
  b.address = address;
  std::memset(b.name, 0, sizeof b.name);
  // A name that is missing or too long for the field is stored as "?", which server_IsBanned()
  // skips; such a ban works by address alone.
  if (name && std::strlen(name) < 16) std::memcpy(b.name, name, std::strlen(name));
  else std::memcpy(b.name, "?", 1);
}

void server_ClearBans() { g.banCount = 0; }
int server_BanCount() { return g.banCount; }

bool server_IsBanned(uint32_t address, const char* name) {
  for (int i = 0; i < g.banCount; ++i) {
    const Ban& b = g.bans[i];
    // Address 0 means unknown, so two players without a known address do not match each other.
    if (address != 0 && b.address == address) return true;
    bool usable = b.name[0] && std::strcmp(b.name, "?") != 0;
    if (usable && name && std::strcmp(b.name, name) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------- state

int server_RoundOver() { return g.roundOver; }
void server_SetRoundOver(int flag) {
  g.roundOver = flag ? 1 : 0;
  // Starts the wait that step 5 counts down. Setting the flag again starts the full wait anew;
  // clearing it leaves the counter alone.
  if (g.roundOver && networkGame()) g.nextRoundCounter = kNextRoundTicks;
}
int32_t server_Countdown() { return g.countdown; }
void server_SetCountdown(int32_t seconds) { g.countdown = seconds < 0 ? 0 : seconds; }
int32_t server_TimeLeft() { return g.timeLeft; }
void server_SetTimeLeft(int32_t ticks) { g.timeLeft = ticks; }
int32_t server_NextGameState() { return g.nextGameState; }
// The game loop ends the mission with this end code at its next tick.
void server_SetNextGameState(int32_t state) {
  g.nextGameState = state;
  // State 0 only resets the server's own copy and does not touch the end code of the game loop.
  if (state) g_game.endCode = state;
}
const ServerCounters& server_Counters() { return g.c; }
void server_SetEventCounter(int32_t value) { g.c.events = value; }
int server_ErrorLines() { return g.errorLines; }

uint64_t server_Digest() {
  // A 64-bit FNV-1a hash that takes each value as 8 bytes, lowest first. The order of the values
  // is part of the result, so digests compare only between programs that mix the same fields in
  // the same order.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](int64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (uint8_t)(v >> (8 * k));
      h *= 0x100000001b3ull;
    }
  };
  for (const auto& s : g.slots) {
    mix(s.inUse);
    // A free slot adds just its inUse value, so leftovers such as idleTicks do not change the
    // digest.
    if (!s.inUse) continue;
    mix(s.netId);
    mix(s.state);
    mix(s.team);
    mix(s.positionCounter);
    mix(s.rel.counter);
    mix(s.shots);
    mix(s.points);
    mix(s.deaths);
    mix(s.kills);
    mix(s.deadSeconds);
    mix(s.respawnSeconds);
    mix(s.setupStep);
    mix(s.worldStep);
    mix(s.worldIndex);
    mix(s.soldier ? dcb_ObjectIndex(s.soldier) : -1);
    for (int32_t a : s.ammo) mix(a);
  }
  const ServerCounters& c = g.c;
  for (int32_t v : {c.clearFlags, c.events, c.second, c.scores, c.danger, c.listing, c.sendInterval})
    mix(v);
  mix(g.countdown);
  mix((int64_t)server_RulesDigest());
  mix(g.roundCount);
  for (int i = 0; i < g.roundCount; ++i) {
    const ServerRound& r = g.rounds[i];
    mix(r.shooter);
    mix(r.x);
    mix(r.y);
    mix(r.z);
    mix(r.heading);
    mix(r.pitch);
    mix(r.kind);
  }
  return h;
}

uint64_t server_SessionDigest() {
  uint64_t c = client_Digest();
  // The client's digest is rotated left by 17 bits first; two equal digests would otherwise cancel
  // to 0 in the exclusive or.
  return server_Digest() ^ ((c << 17) | (c >> 47));
}
