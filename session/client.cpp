// The client: connection, login, the streams at mission start, the client
// frame, the senders and queries, and the dispatcher of the server's
// messages.
#include "session/client.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/math.h"
#include "core/session.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "platform/plat.h"
#include "platform/winmsg.h"
#include "session/com.h"
#include "session/limits.h"
#include "session/msg.h"
#include "session/reliable.h"
#include "session/server.h"
#include "audio/sdef.h"
#include "world/msglog.h"
#include "world/player.h"
#include "world/round.h"
#include "world/evt.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "world/ai.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/move.h"
#include "world/netfire.h"
#include "world/obj.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// Error lines logLine may still write after a client_Reset; a message that keeps failing then
// stops filling the log after the eighth line.
constexpr int kLogBudget = 8;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFFAFAFAF;
constexpr uint32_t kSilenceLimit = 30000;  // ms a join waits for a silent server

// All the client's state lives in one static instance that client_Reset fills with zero bytes. A
// new member must therefore be valid as all zeros, get its start value after that fill, or be
// released before it, as campaignTable is.
struct ClientState {
  // sendCounter counts network frames since the last send, silence counts client_Frame calls since
  // the last accepted block, and positionCounter numbers the positions sent, starting at 1.
  int32_t sendCounter, silence, positionCounter;
  // Latches set by the dispatcher. They are plain ints because waitFor takes the address of the
  // one it is to watch, and they stay set until client_Reset or, for roundOver,
  // client_SetRoundOver.
  int setupDone, worldDone, roundOver, leave, endCommand, nextState4;
  int32_t loginCode;
  uint8_t commandWords[16][10];
  int commandWordCount;
  uint8_t muted[256], receiveWaypoints[256];
  MsgTeamScores scores;
  MsgScoreboard scoreboard;
  // At most one of countdown and respawn holds the seconds of the last own-status message; that
  // handler clears the other.
  int32_t breath, countdown, respawn, carried, ownFlags;
  int32_t fireMissionsLeft;
  int32_t timeLeftSeconds;
  MsgServerSettings settings;
  char gameName[32], missionFile[32];
  uint8_t header[520];
  int haveHeader;
  int32_t bytesReceived;
  uint32_t frames[3];
  // One flag for each object index: 1 from the moment queryObject asks about it until an object
  // record for it arrives.
  uint8_t queried[kNumObjects];
  int campaign;
  StringTable* campaignTable;
  int logBudget, errorLines;
  int scoreboardMode;
  char planNames[kNumOrganics][32];
  MsgVoiceServer voiceServer;
  int32_t designatedX, designatedY;
  int designatedValid;
  int16_t insertionPoints[16], insertionNames[16];
  int insertionCount;
};

constexpr int32_t kDesignatorWeapon = 27;

ClientState c;

// True when the server runs on another machine. Where it runs here, the server already keeps the
// world objects up to date, so handlers that would create, free or fire things test this first.
bool remote() { return g_session.serverHere == 0; }
bool networkGame() { return g_session.multiplayer != 0; }

void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* fmt, ...) {
  // The state is zero before the first client_Reset, so nothing is logged until then. Lines
  // dropped here are not counted in errorLines either.
  if (c.logBudget <= 0) return;
  --c.logBudget;
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  util_ErrorLog(text);
  ++c.errorLines;
}

const char* gameText(const char* group, const char* item) {
  return strtbl_Text(app_GameTable(), group, item);
}

void playAt(int32_t sound, const DCB* d) {
  // A null object plays nothing, which lets the voice message handler pass the result of
  // liveOrganic unchecked.
  if (d) sdef_PlayAt(sound, d->x, d->y, d->z);
}

void playCentred(int32_t sound) {
  const DCB* me = obj_LocalSoldier();
  if (me)
    sdef_PlayAt(sound, me->x, me->y, me->z);
  else
    sdef_PlayAt(sound, 0, 0, 0);
}

template <class T>
void sendMsg(const T& m) {
  // A message without a payload still needs a buffer of one byte, as an array cannot have length
  // zero. Such a message is sent although its encoding yields no bytes; for the others a result of
  // 0 or less means the encoding failed, and nothing is sent.
  uint8_t p[T::kSize > 0 ? T::kSize : 1];
  int n = msg_Encode(m, p, T::kSize);
  if (n > 0 || T::kSize == 0) client_SendMessage(T::kId, p, n);
}

// Replaces "$A" and "$B" in a text with two names, bounded by the output.
void substitute(char* out, int cap, const char* text, const char* a, const char* b) {
  int n = 0;
  // Stops one short of cap to leave room for the terminator. "$A hit $B" with Ann and Bob gives
  // "Ann hit Bob". Names are copied without being scanned, so a "$B" inside a name stays as it is.
  for (const char* p = text; *p && n < cap - 1; ++p) {
    if (p[0] == '$' && (p[1] == 'A' || p[1] == 'B')) {
      const char* name = p[1] == 'A' ? a : b;
      for (; *name && n < cap - 1; ++name) out[n++] = *name;
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = 0;
}

// An empty name passes as well. onNames and onHeader drop their whole message when this fails,
// keeping the values they had.
bool plainName(const char* name) { return name[0] == 0 || terr_IsPlainName(name); }

// ---------------------------------------------------------------- objects

DCB* makeObject(DcbTable table, int32_t slot, int32_t itemId) {
  // The slot and the item are checked before anything is changed, so an unknown item id leaves the
  // old object in place. Index 0 is refused because an itemIndex of 0 marks an empty slot.
  DCB* d = dcb_At(table, slot);
  if (!d) return nullptr;
  int32_t index = item_FindById(itemId);
  ItemDef* def = item_Get(index);
  if (!def || index == 0) return nullptr;
  // An occupied slot must go through dcb_Free while its fields still describe the old object.
  // Clearing it first would lose them.
  if (d->itemIndex) dcb_Free(d);
  dcb_ClearSlot(d);
  d->itemIndex = index;
  d->def = def;
  d->model = def->model;
  d->heldItem = -1;
  d->think = def->think;
  d->move = def->move;
  d->countdown = OBJ_COUNTDOWN_NEVER;  // decisions are the server's
  // Health is 16 bits wide, so the item's hit points are clamped rather than cut: 40000 becomes
  // 32767 and -5 becomes 0.
  d->health = (int16_t)(def->hp[0] > INT16_MAX ? INT16_MAX : def->hp[0] < 0 ? 0 : def->hp[0]);
  if (def->type == ITEM_TYPE_PERSON && def->skeleton) d->anim = ksa_NewPlayer(def->skeleton);
  if ((def->attrib & ITEM_ATTR_AIDATA) && (table == DCB_ORGANICS || table == DCB_ITEMS))
    ai_AllocBrain(d);
  // The table's count must reach past this slot, as records need not fill the table from the
  // start: slot 9 asks for a count of at least 10.
  dcb_RaiseCount(table, slot + 1);
  return d;
}

void applySoldierRecord(const MsgSoldierRecord& m, bool refuseUsed) {
  DCB* d = dcb_At(DCB_ORGANICS, m.organic);
  if (!d) return;
  // Message 7 may only fill empty slots. The answer to a query passes false instead, since its
  // purpose is to replace whatever this machine holds in the slot.
  if (refuseUsed && d->itemIndex) {
    msglog_AddSystem("ERROR! Tried to erase a DCB!!", kWhite);
    logLine("ERROR! Tried to erase a DCB!!");
    return;
  }
  d = makeObject(DCB_ORGANICS, m.organic, m.itemId);
  if (!d) return;
  d->serial = (uint32_t)m.serial;
  std::memcpy(d->name, m.name, sizeof d->name);
  // The copied name may fill all its bytes, so the last one is forced to zero before the name is
  // used as a string.
  d->name[15] = 0;
  d->flags = (uint16_t)m.flags;
  d->x = m.x;
  d->y = m.y;
  d->z = m.z;
  d->heading = (uint32_t)m.heading;
  d->team = m.team;
  d->face = m.face & 0x7F;
  d->netId = m.netId;
  // makeObject gives a brain only to items with the AI attribute, but a soldier's weapon choice
  // and loadout are kept there, so one is made here for the rest.
  if (!d->brain) ai_AllocBrain(d);
  if (d->brain) {
    d->brain->weapon = m.aiWeapon;
    // Messages and brains order the five loadout entries differently: message entry 0 goes to
    // brain entry 3, entries 1 to 3 move down by one, and entry 4 stays. The loadout relay and
    // client_SelectLoadout hold the same table, so the three must change together.
    static const int toBrain[5] = {3, 0, 1, 2, 4};
    for (int i = 0; i < 5; ++i) d->brain->loadout[toBrain[i]] = m.loadout[i];
  }
  // A remote client finds its own soldier by the serial, which equals its player id. Until such a
  // record has come, obj_LocalSoldier may be null and its callers check for that.
  if ((d->flags & DCB_F_PLAYER_SOLDIER) && remote() && (int32_t)d->serial == com_MyPlayerId())
    obj_SetLocalSoldier(d);
}

void applyItemRecord(const MsgItemRecord& m) {
  DCB* d = makeObject(DCB_ITEMS, m.item, m.itemId);
  if (!d) return;
  std::memcpy(d->name, m.name, sizeof d->name);
  d->name[15] = 0;
  d->flags = (uint32_t)m.flags;
  d->x = m.x;
  d->y = m.y;
  d->z = m.z;
  d->brokenParts = (uint32_t)m.brokenParts;
  d->heading = msg_AngleFrom16((uint16_t)m.heading16);
  d->pitch = msg_AngleFrom16((uint16_t)m.pitch16);
  d->team = m.team;
  if (m.itemId == 4075) d->k[0] = m.k0;
}

void queryObject(int32_t index) {
  // Updates for an unknown object can arrive many times a second; the flag lets only the first of
  // them send a query. Soldier indices can be passed as they are, because organics come first in
  // the object numbering.
  if (index < 0 || index >= kNumObjects || c.queried[index]) return;
  c.queried[index] = 1;
  MsgObjectQuery q{(int16_t)index};
  sendMsg(q);
}

DCB* liveOrganic(int32_t index) {
  DCB* d = dcb_At(DCB_ORGANICS, index);
  return (d && d->itemIndex) ? d : nullptr;
}

DCB* liveItem(int32_t index) {
  DCB* d = dcb_At(DCB_ITEMS, index);
  return (d && d->itemIndex) ? d : nullptr;
}

const char* organicName(int32_t index) {
  const DCB* d = liveOrganic(index);
  return d ? d->name : gameText("Client", "STRCLI01");
}

// ---------------------------------------------------------------- handlers

void onCanned(const MsgCannedEvent& m) {
  // Indexed by the event kind. Kinds 7 to 9, 10 to 12 and 16 to 18 share a text, and the entries
  // for 19 to 21 are replaced below according to the team.
  static const char* const kText[27] = {
      "", "STRCND01", "STRCND02", "STRCND03", "STRCND04", "STRCND05", "STRCND06", "STRCND07",
      "STRCND07", "STRCND07", "STRCND08", "STRCND08", "STRCND08", "STRCND09", "STRCND10",
      "STRCND11", "STRCND12", "STRCND12", "STRCND12", "STRCND13", "STRCND15", "STRCND17",
      "STRCND19", "STRCND21", "STRCND22", "STRCND28", "STRCND29"};
  const DCB* me = obj_LocalSoldier();
  int32_t mine = me ? dcb_ObjectIndex(me) : -1;
  bool involved = m.a == mine || m.b == mine;
  const char* key = kText[m.kind];
  uint32_t colour = kWhite;
  const DCB* a = liveOrganic(m.a);
  // When the soldier is no longer in the table the team counts as 0, which selects the last
  // alternative in the team choices below.
  int team = a ? a->team : 0;
  // These kinds concern the two soldiers named: they show white to either of them, grey to others
  // in verbose mode, and otherwise not at all. Kind 24 is caught here, so the branch below handles
  // 22, 23, 25 and 26. The remaining kinds stay white for everybody.
  if ((m.kind >= 1 && m.kind <= 6) || (m.kind >= 10 && m.kind <= 15) || m.kind == 24) {
    if (!involved) {
      if (!g_session.verbose) return;
      colour = kGrey;
    }
  } else if (m.kind >= 22) {
    colour = m.a == mine ? kWhite : kGrey;
  }
  // For kinds 19 and 20 the soldier who caused the event hears a sound of his own; everybody else
  // hears one chosen by that soldier's team.
  if (m.kind == 19) {
    key = team == 2 ? "STRCND13" : team == 1 ? "STRCND14" : team == 3 ? "STRCND25" : "STRCND26";
    playCentred(m.a == mine ? 353 : team == 1 ? 354 : 355);
  } else if (m.kind == 20) {
    key = g_session.gameType == 8 ? "STRCND27" : team == 1 ? "STRCND15" : "STRCND16";
    playCentred(m.a == mine ? 350 : team == 1 ? 351 : 352);
  } else if (m.kind == 21) {
    key = team == 1 ? "STRCND17" : "STRCND18";
  }
  char text[192];
  substitute(text, sizeof text, gameText("Canned Msg", key), organicName(m.a), organicName(m.b));
  if (text[0]) msglog_AddSystem(text, colour);
}

void onJoinLeft(const MsgPlayerJoinLeft& m) {
  // This text serves every kind but 1. For kind 1 the game types 1 and 3 use one common text, and
  // the others choose by team; a team outside 1 to 4 leaves no key, and the line is then the bare
  // name.
  const char* key = "STRCLI16";
  if (m.kind == 1) {
    int type = g_session.gameType;
    if (type == 1 || type == 3)
      key = "STRCLI11";
    else if (m.team >= 1 && m.team <= 4) {
      static const char* const k[4] = {"STRCLI12", "STRCLI13", "STRCLI14", "STRCLI15"};
      key = k[m.team - 1];
    } else {
      key = nullptr;
    }
  }
  // The name goes where the text has "%s" (or "$A"), by substitution only.
  const char* templ = key ? gameText("Client", key) : "%s";
  char out[160];
  const char* mark = std::strstr(templ, "%s");
  // The table text is never used as a format itself: the part before the mark, the name and the
  // part after it are printed as strings. "%s is here" with Ann gives "Ann is here", and other
  // percent signs survive.
  if (mark)
    std::snprintf(out, sizeof out, "%.*s%s%s", (int)(mark - templ), templ, m.name, mark + 2);
  else
    substitute(out, sizeof out, templ, m.name, m.name);
  if (out[0]) msglog_AddSystem(out, kGrey);
}

void onChatText(const MsgChat& m) {
  switch (m.channel) {
    case 0: msglog_AddSystem(m.text, kWhite); break;
    case 1:
    case 4:
    case 5: msglog_AddChat(m.text, 0xFF1040FF); break;
    case 2: msglog_AddChat(m.text, 0xFFFF0000); break;
    case 3: msglog_AddChat(m.text, 0xFFFFFF00); break;
    default: msglog_AddSystem(m.text, 255); break;
  }
}

void applyMovingHead(DCB* d, const MovingHead& h) {
  d->x = h.x;
  d->y = h.y;
  d->z = h.z;
  d->heading = msg_AngleFrom8(h.heading8);
  // Only the low byte of the flags travels; the higher bits keep their local values. Flags 0x1234
  // with a received 0x56 become 0x1256.
  d->flags = (d->flags & ~0xFFu) | h.flags;
}

void onUpdate(const MsgSoldierUpdate& m) {
  DCB* d = liveOrganic(m.organic);
  // The query comes before the remote test, so an unknown soldier is asked about on either kind of
  // machine, while the fields below are written on a remote client only.
  if (!d) {
    queryObject(m.organic);
    return;
  }
  if (!remote()) return;
  d->flags = (d->flags & ~0xFFu) | m.flags;
  d->heading = msg_AngleFrom8(m.heading8);
  d->pitch = msg_AngleFrom8(m.pitch8);
  int32_t x, y, h;
  msg_UnpackPosition(PackedPos{m.px, m.py}, true, &x, &y, &h);
  d->x = x;
  d->y = y;
  // The packed height is relative to the ground, so the local terrain height at the unpacked point
  // is added back. Sender and receiver agree only if both have the same terrain.
  d->z = math_WrapAdd(terr_GroundHeight(x, y), h);
  // One message byte serves two fields: the speed of a dying soldier, otherwise the low byte of
  // the controls. The test has to follow the merging of the new flags above.
  if (d->flags & DCB_F_DYING)
    d->speed = m.control;
  else
    d->control = (d->control & ~0xFFu) | m.control;
  // The weapon is the low six bits of the byte: 0xC5 gives 5.
  d->weapon = m.weapon & 63;
}

void onObjectRecord(const MsgObjectRecord& m) {
  // Cleared before any return, so that the index can be queried again even if this record is not
  // applied.
  c.queried[m.object] = 0;
  if (!remote()) return;
  DCB* d = dcb_FromObjectIndex(m.object);
  if (!d) return;
  // Type 0 reports that the server has nothing in this slot, so a stale local object is freed.
  if (m.itemType == 0) {
    if (d->itemIndex) dcb_Free(d);
    return;
  }
  // Object indices run through the organics first and then the items, so index kNumOrganics is
  // item 0. The record is rewritten as one of the two mission-start records, and both paths share
  // the same code for filling a slot.
  if (m.object < kNumOrganics) {
    MsgSoldierRecord s{};
    s.organic = m.object;
    s.itemId = m.itemId;
    s.serial = m.serial;
    std::memcpy(s.name, m.name, 16);
    s.flags = m.flags;
    s.x = m.x;
    s.y = m.y;
    s.z = m.z;
    s.heading = (int32_t)msg_AngleFrom16((uint16_t)m.heading16);
    s.team = m.team;
    s.face = m.face;
    std::memcpy(s.loadout, m.loadout, 5);
    s.netId = m.netId;
    applySoldierRecord(s, false);
  } else {
    MsgItemRecord r{};
    r.item = (int16_t)(m.object - kNumOrganics);
    r.itemId = m.itemId;
    std::memcpy(r.name, m.name, 16);
    r.flags = m.flags;
    r.x = m.x;
    r.y = m.y;
    r.z = m.z;
    r.heading16 = m.heading16;
    r.pitch16 = m.pitch16;
    r.team = m.team;
    applyItemRecord(r);
  }
}

void onDecorations(const MsgDecorationBatch& m) {
  for (int n = 0; n < m.count; ++n) {
    const DecorationRec& r = m.rec[n];
    int32_t slot = m.first + n;
    // A record without an item empties its slot. Slots follow from the place in the batch: with
    // first at 40, the third record is slot 42, so empty records must still be counted.
    if (r.itemId == 0) {
      DCB* d = dcb_At(DCB_DECORATIONS, slot);
      if (d && d->itemIndex) dcb_ClearSlot(d);
      continue;
    }
    DCB* d = makeObject(DCB_DECORATIONS, slot, r.itemId);
    if (!d) continue;
    d->heading = msg_AngleFrom16((uint16_t)r.heading16);
    d->x = r.x;
    d->y = r.y;
    d->z = r.z;
    d->brokenParts = (uint32_t)r.brokenParts;
    d->team = r.team;
    d->flags = r.flags;
    d->k[0] = r.k0;
  }
}

void onMarkers(const MsgMarkerBatch& m) {
  for (int n = 0; n < m.count; ++n) {
    const MarkerRec& r = m.rec[n];
    int32_t slot = m.first + n;
    if (r.itemId == 0) {
      DCB* d = dcb_At(DCB_MARKERS, slot);
      if (d && d->itemIndex) dcb_ClearSlot(d);
      continue;
    }
    DCB* d = makeObject(DCB_MARKERS, slot, r.itemId);
    if (!d) continue;
    d->x = r.x;
    d->y = r.y;
    d->z = r.z;
    d->heading = msg_AngleFrom16((uint16_t)r.heading16);
    d->team = r.team;
    d->speed = r.speed;
  }
}

void onStartPosition(const MsgStartPosition& m) {
  DCB* me = obj_LocalSoldier();
  if (!me) return;
  // The short coordinates count half units: 3 becomes 98304, which is 1.5 in 16.16. The shift is
  // done unsigned so that a negative coordinate is not shifted as a signed value.
  me->x = (int32_t)((uint32_t)(int32_t)m.x << 15);
  me->y = (int32_t)((uint32_t)(int32_t)m.y << 15);
  me->z = (int32_t)((uint32_t)(int32_t)m.z << 15);
  me->heading = msg_AngleFrom16(m.heading16);
  me->pitch = 0;
  me->flags &= ~DCB_F_OUT_OF_WORLD;
  c.insertionCount = m.count;
  // Entries past the count are zeroed, because client_InsertionPoints copies all 16 and would
  // otherwise hand out those of an earlier message.
  for (int i = 0; i < 16; ++i) {
    c.insertionPoints[i] = i < m.count ? m.points[i] : 0;
    c.insertionNames[i] = i < m.count ? m.names[i] : 0;
  }
}

void onNames(const MsgNames& m) {
  if (!plainName(m.missionFile)) return;
  std::memcpy(c.gameName, m.gameName, sizeof c.gameName);
  std::memcpy(c.missionFile, m.missionFile, sizeof c.missionFile);
}

void onHeader(const MsgMissionHeader& m) {
  // The terrain name fills 16 bytes of the header and may lack a terminator, hence the seventeenth
  // byte. It is checked before the header is stored, so a refused header leaves the former one and
  // haveHeader untouched.
  char terrain[17];
  std::memcpy(terrain, m.header + 0x44, 16);
  terrain[16] = 0;
  if (!plainName(terrain)) return;
  std::memcpy(c.header, m.header, sizeof c.header);
  c.haveHeader = 1;
  obj_SetSpawnLook(m.worldVariant(), (rd_u32le(m.header + 0x78) >> 20) & 1);
}

void answerWeaponCheck(const MsgWeaponCheck& m) {
  const PlayerWeapon* w = wpn_Weapon(m.weapon);
  if (!w) return;
  MsgWeaponAnswer a{};
  a.weapon = m.weapon;
  // The answer reports this machine's own weapon table. A round kind outside the table is sent as
  // 0, so it always names a valid index; an unknown weapon gets no answer.
  a.roundKind = (uint8_t)(w->roundKind >= 0 && w->roundKind < kNumRoundKinds ? w->roundKind : 0);
  a.fireDelay = (int16_t)w->fireDelay;
  a.scopePower = (uint8_t)w->scopePower;
  a.flags = (int16_t)w->flags;
  sendMsg(a);
}

void answerRoundCheck(const MsgRoundKindCheck& m) {
  const RoundKind* r = wpn_Round(m.roundKind);
  if (!r) return;
  MsgRoundKindAnswer a{(int16_t)r->magazineSize, m.roundKind};
  sendMsg(a);
}

// Decodes the payload into a T and calls f only when that succeeds. A message that does not decode
// is dropped without a trace, so handlers run on complete values.
template <class T, class F>
void with(const ComMessage& msg, F f) {
  T m;
  if (msg_Decode(msg.payload, msg.length, &m)) f(m);
}

void dispatch(const ComMessage& msg) {
  const bool rem = remote();
  switch (msg.id) {
    case 1:
      // Table chunks count only during the setup; after message 13 they are ignored. Each chunk
      // has a fixed place, so their order does not matter: chunk 3 fills the 128 bytes from offset
      // 384.
      if (c.setupDone) return;
      with<MsgTableChunk>(msg, [](const MsgTableChunk& m) {
        com_SetTableBytes(m.chunk * 128, m.data, 128);
      });
      break;
    case 3: with<MsgMissionHeader>(msg, onHeader); break;
    case 7: if (rem) with<MsgSoldierRecord>(msg, [](const MsgSoldierRecord& m) { applySoldierRecord(m, true); }); break;
    case 8: if (rem) with<MsgItemRecord>(msg, applyItemRecord); break;
    case 43:
      with<MsgObjectSpawned>(msg, [rem](const MsgObjectSpawned& m) {
        DCB* d = nullptr;
        // A remote client has to build the object from the message first. On the server's machine
        // it is already in the table, and only the sound remains to be played.
        if (rem) {
          MsgItemRecord r{};
          r.item = m.item;
          r.itemId = m.itemId;
          std::memcpy(r.name, m.name, 16);
          r.flags = m.flags;
          r.x = m.x;
          r.y = m.y;
          r.z = m.z;
          r.heading16 = m.heading16;
          r.pitch16 = m.pitch16;
          r.team = m.team;
          applyItemRecord(r);
          d = liveItem(m.item);
          DCB* owner = m.owner >= 0 ? liveOrganic(m.owner) : nullptr;
          // The owner is linked after the object exists, since makeObject clears the slot. A
          // negative or vanished owner leaves the object without one.
          if (d && owner) d->owner = dcb_Ref(owner);
        } else {
          d = liveItem(m.item);
        }
        if (!d) return;
        if (m.itemId == 4014 || m.itemId == 4040) playAt(120, d);
        if (m.itemId == 4020) playAt(121, d);
      });
      break;
    case 9:
      with<MsgRoundFired>(msg, [rem](const MsgRoundFired& m) {
        DCB* shooter = liveOrganic(m.shooter);
        // An unknown shooter is queried, but the round is still fired with a null shooter, so that
        // the shot is not lost while the answer is on its way.
        if (!shooter) queryObject(m.shooter);
        if (!rem) return;  // the server fired it already
        int32_t x, y, h;
        msg_UnpackPosition(PackedPos{m.px, m.py}, true, &x, &y, &h);
        const CombatShot shot{x, y, math_WrapAdd(terr_GroundHeight(x, y), h), msg_AngleFrom16(m.heading16),
                              msg_AngleFrom16((uint16_t)m.pitch16)};
        round_Fire(&shot, shooter, m.roundKind);
      });
      break;
    case 11: with<MsgStartPosition>(msg, onStartPosition); break;
    case 12: if (rem) with<MsgDecorationBatch>(msg, onDecorations); break;
    case 38: if (rem) with<MsgMarkerBatch>(msg, onMarkers); break;
    case 13: c.setupDone = 1; break;
    case 25: c.worldDone = 1; break;
    case 14:
      with<MsgSoldierState>(msg, [rem](const MsgSoldierState& m) {
        DCB* d = liveOrganic(m.organic);
        if (!d) {
          queryObject(m.organic);
          return;
        }
        if (!rem) return;
        d->heading = msg_AngleFrom16((uint16_t)m.heading16);
        d->x = m.x;
        d->y = m.y;
        d->z = m.z;
        d->flags = (d->flags & ~0xFFu) | m.flags;
        d->speed = (d->speed & ~0xFF) | m.speed;
      });
      break;
    case 15: with<MsgSoldierUpdate>(msg, onUpdate); break;
    case 16:
      if (rem) with<MsgObjectRemoved>(msg, [](const MsgObjectRemoved& m) {
        DCB* d = dcb_FromObjectIndex(m.object);
        if (d && d->itemIndex) dcb_Free(d);
      });
      break;
    case 17:
      if (rem) with<MsgObjectKilled>(msg, [](const MsgObjectKilled& m) {
        DCB* d = dcb_FromObjectIndex(m.object);
        if (!d || !d->itemIndex) return;
        d->speed = m.life;
        d->flags |= DCB_F_DESTROYED;
      });
      break;
    case 18: {
      static MsgChat m;
      if (msg_DecodeChat(msg.payload, msg.length, &m)) onChatText(m);
      break;
    }
    case 19:
      with<MsgRespawn>(msg, [rem](const MsgRespawn& m) {
        DCB* d = liveOrganic(m.organic);
        if (!d || !rem) return;
        d->flags &= ~(DCB_F_DESTROYED | DCB_F_DYING);
        d->x = m.x;
        d->y = m.y;
        d->z = m.z;
      });
      break;
    case 20: with<MsgAck>(msg, [](const MsgAck& m) { rel_Acknowledge(rel_ClientTable(), m.seq); }); break;
    case 21: with<MsgTeamScores>(msg, [](const MsgTeamScores& m) { c.scores = m; }); break;
    case 24: with<MsgObjectRecord>(msg, onObjectRecord); break;
    case 26: if (rem) with<MsgDelay>(msg, [](const MsgDelay& m) { rel_SetDelay(m.delay); }); break;
    case 27: if (rem) with<MsgGameFlags>(msg, [](const MsgGameFlags& m) { g_session.gameOptions = m.flags; }); break;
    case 28:
      with<MsgOwnStatus>(msg, [](const MsgOwnStatus& m) {
        c.ownFlags = m.flags;
        c.carried = m.carried;
        // The seconds have two meanings: the wait for the respawn while the soldier is destroyed,
        // otherwise the start countdown. Clearing the other field keeps an old value from showing
        // after the state changes.
        if (m.flags & DCB_F_DESTROYED) {
          c.respawn = m.seconds;
          c.countdown = 0;
        } else {
          c.countdown = m.seconds;
          c.respawn = 0;
        }
        c.breath = m.breath64 * 64;
      });
      break;
    case 29:
    case 31:
      msglog_AddSystem(gameText("Misc", "STRMSIC17"), kWhite);
      playCentred(356);
      break;
    case 30:
      with<MsgScoreboard>(msg, [rem](const MsgScoreboard& m) {
        c.scoreboard = m;
        // Only a remote client ends its round from this message. On the server's machine
        // client_GameEnded asks the server directly.
        if (rem) c.roundOver = 1;
        const DCB* me = obj_LocalSoldier();
        if (me && m.winner != 0 && me->team == m.winner) playCentred(499);
      });
      break;
    case 32: with<MsgCannedEvent>(msg, onCanned); break;
    case 35: with<MsgLoginReply>(msg, [](const MsgLoginReply& m) { c.loginCode = m.result; }); break;
    case 36: if (rem) with<MsgTimeLeft>(msg, [](const MsgTimeLeft& m) { c.timeLeftSeconds = m.seconds; }); break;
    case 37:
      with<MsgEventSound>(msg, [](const MsgEventSound& m) {
        const DCB* d = liveOrganic(m.organic);
        if (d) playAt(item_PhraseSound(d->def, m.event), d);
      });
      break;
    case 41: with<MsgItemMoved>(msg, [](const MsgItemMoved& m) { if (DCB* d = liveItem(m.h.item)) applyMovingHead(d, m.h); }); break;
    case 52:
      with<MsgVehicleMoved>(msg, [](const MsgVehicleMoved& m) {
        DCB* d = liveItem(m.h.item);
        if (!d) return;
        applyMovingHead(d, m.h);
        d->speed = (int32_t)((uint32_t)(int32_t)m.speed8 << 8);
        d->targetSpeed = (int32_t)((uint32_t)(int32_t)m.targetSpeed8 << 8);
        d->targetHeading = msg_AngleFrom8(m.targetHeading8);
      });
      break;
    case 53: with<MsgHelicopterMoved>(msg, [](const MsgHelicopterMoved& m) { if (DCB* d = liveItem(m.h.item)) applyMovingHead(d, m.h); }); break;
    case 54: with<MsgCreatureMoved>(msg, [](const MsgCreatureMoved& m) { if (DCB* d = liveItem(m.h.item)) applyMovingHead(d, m.h); }); break;
    case 55: with<MsgWaterCreatureMoved>(msg, [](const MsgWaterCreatureMoved& m) { if (DCB* d = liveItem(m.h.item)) applyMovingHead(d, m.h); }); break;
    case 56: with<MsgSearchlightMoved>(msg, [](const MsgSearchlightMoved& m) { if (DCB* d = liveItem(m.h.item)) applyMovingHead(d, m.h); }); break;
    case 59:
      with<MsgWalkerMoved>(msg, [](const MsgWalkerMoved& m) {
        DCB* d = liveItem(m.item);
        if (!d) return;
        d->x = m.x;
        d->y = m.y;
        d->z = m.z;
        d->heading = msg_AngleFrom8(m.heading8);
        d->flags = (d->flags & ~0xFFu) | m.flags;
        d->targetHeading = msg_AngleFrom8(m.targetHeading8);
        d->k[4] = m.k4;
      });
      break;
    case 45:
    case 46:
      playCentred(msg.id == 45 ? 431 : 432);
      msglog_AddSystem(gameText("Fire Missions", msg.id == 45 ? "REQUESTOK" : "REQUESTDENIED"), kWhite);
      break;
    case 48: with<MsgFireMissionsLeft>(msg, [](const MsgFireMissionsLeft& m) { c.fireMissionsLeft = m.left; }); break;
    case 51: if (rem) c.nextState4 = 1; break;
    case 57:
      if (rem) with<MsgObjectDestroyed>(msg, [](const MsgObjectDestroyed& m) {
        DCB* d = dcb_FromObjectIndex(m.object);
        if (!d || !d->itemIndex) return;
        // The think call carries only the object and the event, so the damaged part travels in a
        // global that has to be set first.
        obj_DamagePart = m.part;
        if (d->think) d->think(d, OBJ_EV_DESTROYED);
      });
      break;
    case 58:
      if (rem) with<MsgEffectSound>(msg, [](const MsgEffectSound& m) { sdef_PlayAt(m.sound, m.x, m.y, m.z); });
      break;
    case 62:
      if (rem) with<MsgSoldierTeam>(msg, [](const MsgSoldierTeam& m) {
        DCB* d = liveOrganic(m.organic);
        if (!d) return;
        d->team = m.team;
        d->face = m.face & 0x7F;
      });
      break;
    case 63:
      // Takes the first 10 bytes of the payload; shorter messages, and any after the sixteenth,
      // are dropped.
      if (rem && msg.length >= 10 && c.commandWordCount < 16)
        std::memcpy(c.commandWords[c.commandWordCount++], msg.payload, 10);
      break;
    case 65:
    case 68: if (rem) c.leave = 1; break;
    case 66: if (rem) with<MsgNames>(msg, onNames); break;
    case 67:
      with<MsgVoiceSound>(msg, [](const MsgVoiceSound& m) { playAt(m.sound, liveOrganic(m.organic)); });
      break;
    case 70:
      // Sends the first 8 bytes straight back under the same id, so the server gets its own probe
      // returned unchanged.
      if (msg.length >= 8) client_SendMsg70(msg.payload);
      break;
    case 71: if (rem) c.endCommand = 1; break;
    case 72:
      with<MsgFlagPosition>(msg, [](const MsgFlagPosition& m) {
        DCB* d = liveItem(m.item);
        if (!d) return;
        d->x = m.x;
        d->y = m.y;
        d->z = m.z;
        d->flags = (d->flags & ~0xFFu) | m.flags;
      });
      break;
    case 75: if (rem) with<MsgWeaponCheck>(msg, answerWeaponCheck); break;
    case 77: if (rem) with<MsgRoundKindCheck>(msg, answerRoundCheck); break;
    case 80:
      if (rem) with<MsgObjectActivated>(msg, [](const MsgObjectActivated& m) {
        DCB* d = dcb_FromObjectIndex(m.object);
        if (d && d->itemIndex) d->speed = 1;
      });
      break;
    case 82:
      with<MsgPlanRelay>(msg, [](const MsgPlanRelay& m) {
        std::memcpy(c.planNames[m.organic], m.name, 32);
      });
      break;
    case 83: with<MsgVoiceServer>(msg, [](const MsgVoiceServer& m) { c.voiceServer = m; }); break;
    case 84: with<MsgPlayerJoinLeft>(msg, onJoinLeft); break;
    case 86:
      with<MsgLoadoutRelay>(msg, [](const MsgLoadoutRelay& m) {
        DCB* d = liveOrganic(m.organic);
        if (!d || !d->brain) return;
        static const int toBrain[5] = {3, 0, 1, 2, 4};
        for (int i = 0; i < 5; ++i) d->brain->loadout[toBrain[i]] = m.loadout[i];
        // Everybody's copy of the loadout is updated, but only the soldier's own player gets the
        // text and the sound.
        if (d == obj_LocalSoldier()) {
          msglog_AddSystem(gameText("Client", "STRCLI10"), kWhite);
          playCentred(356);
        }
      });
      break;
    case 87: with<MsgServerSettings>(msg, [](const MsgServerSettings& m) { c.settings = m; }); break;
    case 88: break;  // shared waypoints belong to the local player
    case 90:
      with<MsgSound>(msg, [](const MsgSound& m) {
        if (m.positioned)
          sdef_PlayAt(m.sound, (int32_t)((uint32_t)(int32_t)m.x16 << 16),
                      (int32_t)((uint32_t)(int32_t)m.y16 << 16), (int32_t)((uint32_t)(int32_t)m.z16 << 16));
        else
          playCentred(m.sound);
      });
      break;
    default: break;  // 10, 74 and the rest: skipped by their length
  }
}

// One receive-and-parse pass; true when a block came.
bool receiveAll() {
  bool any = false;
  // Blocks from other senders are skipped without setting the result, so they do not renew the
  // silence timer in waitFor.
  while (com_ClientReceive()) {
    const ComBlock& b = com_CurrentBlock();
    // A network client parses only what the server sent.
    if (remote() && networkGame() && b.sender != com_ServerPlayerId()) continue;
    client_ParseIncomingMessage(b.data, b.length);
    any = true;
  }
  return any;
}

// Waits for a flag set by the dispatcher: 0 when it came, 1 round over,
// 2 the server silent for 30 s, 3 escape or quit.
int waitFor(const int* flag) {
  // The callers have only queued their request, so it must go out before the wait begins.
  client_FlushMessages();
  uint32_t lastHeard = plat_GetTickCount();
  for (int pass = 0;; ++pass) {
    if (receiveAll()) lastHeard = plat_GetTickCount();
    // The flag is tested before the round's end, so when both arrive in one pass the wait still
    // counts as successful.
    if (*flag) return 0;
    if (c.roundOver) return 1;
    int code = 0;
    if (sys_QuitSeen(&code) || vms_KeyDown(VK_ESCAPE)) return 3;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (plat_GetTickCount() - lastHeard >= kSilenceLimit) return 2;
    client_FlushMessages();
    sys_PumpOsEvents();
    plat_Sleep(100);
  }
}

void fireHookRound(const DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading,
                   uint32_t pitch, int32_t kind) {
  client_SendRound(shooter, x, y, z, heading, pitch, kind);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void client_Reset() {
  // The table is owned here and must be freed before the fill below wipes the only pointer to it.
  if (c.campaignTable) strtbl_Free(c.campaignTable);
  std::memset(&c, 0, sizeof c);
  c.logBudget = kLogBudget;
  // No campaign mission is -1, as 0 stands for the first one.
  c.campaign = -1;
  c.positionCounter = 1;
  rel_ResetClient();
}

int client_Connect(int, const char*, int, const char*, int) {
  return 0;  // only the loop-back exists: no connection can be opened yet
}

void client_SendLogin(int32_t) {
  MsgLogin m{};
  m.version = kProtocolVersion;
  sendMsg(m);
  // Zero means no reply yet. Clearing it keeps client_PollLogin from returning the result of an
  // earlier login.
  c.loginCode = 0;
  client_FlushMessages();
}

int32_t client_PollLogin() {
  static int polls = 0;
  receiveAll();
  // Polling goes on without flushing except on every 63rd call, so a fast polling loop does not
  // send each time round.
  if (++polls >= 63) {
    polls = 0;
    client_FlushMessages();
  }
  return c.loginCode;
}

int client_Join() {
  client_SendMessage(2, nullptr, 0);
  int r = waitFor(&c.setupDone);
  if (r != 0) return r;
  if (g_session.gameType == 0) {
    const char* n = c.missionFile;
    // A campaign mission file is named K, two digits, M, two digits. K12M05 loads b2camp02.bin,
    // from the second digit, and gives campaign 4, as missions count from 0; M00 is refused. The
    // tests stop at the first mismatch, so a short name is not read past its end.
    bool digits = n[0] == 'K' && n[1] >= '0' && n[1] <= '9' && n[2] >= '0' && n[2] <= '9' &&
                  n[3] == 'M' && n[4] >= '0' && n[4] <= '9' && n[5] >= '0' && n[5] <= '9';
    int number = digits ? (n[4] - '0') * 10 + (n[5] - '0') : 0;
    if (digits && number >= 1) {
      char table[16];
      std::snprintf(table, sizeof table, "b2camp0%c.bin", n[2]);
      if (c.campaignTable) strtbl_Free(c.campaignTable);
      c.campaignTable = file_Exists(table) ? strtbl_Load(table) : nullptr;
      c.campaign = number - 1;
    }
  }
  return 0;
}

int client_WaitReady() {
  client_SendMessage(4, nullptr, 0);
  return waitFor(&c.worldDone);
}

void client_SendPlayerInfo() {
  if (!g_session.localPlayer) return;
  MsgJoinInfo m{};
  std::snprintf(m.name, sizeof m.name, "%s", g_session.joinName);
  std::snprintf(m.name2, sizeof m.name2, "%s", g_session.joinName);
  const TerrainState* t = terr_State();
  // Checksums beyond the terrain's count, or all of them when no terrain is loaded, go out as
  // zero.
  for (int i = 0; i < 8 && i < TERR_CRC_COUNT; ++i) m.crc[i] = t ? t->crc[i] : 0;
  sendMsg(m);
  client_FlushMessages();
}

// ---------------------------------------------------------------- per tick

void client_Frame() {
  ++c.silence;
  while (com_ClientReceive()) {
    const ComBlock& b = com_CurrentBlock();
    if (remote() && networkGame() && b.sender != com_ServerPlayerId()) continue;
    client_ParseIncomingMessage(b.data, b.length);
    c.silence = 0;
  }
  player_Tick();
  if (networkGame()) {
    int n = g_session.sendInterval < 1 ? 1 : g_session.sendInterval;
    // In a network game the frame ends here until the interval is reached: with an interval of 4,
    // each fourth frame sends. This holds back the designated point, the round-over message and
    // the flush below as well, not just the position.
    if (++c.sendCounter < n) return;
    c.sendCounter = 0;
    const DCB* mine = obj_LocalSoldier();
    if (remote() && mine && mine->itemIndex) {
      const DCB* me = mine;
      MsgOwnPosition m{};
      m.counter = c.positionCounter++;
      int32_t h = math_WrapSub(me->z, terr_GroundHeight(me->x, me->y));
      // A soldier below the ground is sent at height 0. The receiver adds its own ground height,
      // as in onUpdate.
      PackedPos p = msg_PackPosition(me->x, me->y, h < 0 ? 0 : h);
      m.px = p.x;
      m.py = p.y;
      m.heading8 = msg_Angle8(me->heading);
      m.pitch8 = msg_Angle8(me->pitch);
      m.weapon = (uint8_t)(me->weapon >= 0 && me->weapon < kNumPlayerWeapons ? me->weapon : 0);
      m.control = (uint8_t)me->control;
      sendMsg(m);
    }
  }
  const DCB* me = obj_LocalSoldier();
  if (me && me->itemIndex && me->weapon == kDesignatorWeapon && c.designatedValid)
    client_SendDesignatedPoint(c.designatedX, c.designatedY);
  // Repeated on each sending frame for as long as roundOver stays set; client_SetRoundOver(0) or a
  // reset ends it.
  if (remote() && c.roundOver) client_SendMessage(50, nullptr, 0);
  client_FlushMessages();
}

void client_ParseIncomingMessage(const uint8_t* block, int32_t length) {
  if (!block || length <= 0) return;
  c.bytesReceived += length;
  int32_t pos = 0;
  ComMessage m;
  while (com_NextMessage(block, length, &pos, &m)) {
    // A message with a sequence number is handled only if rel_ReceiveSeq accepts it, while one
    // without a number goes straight to the dispatcher.
    if (m.hasSeq && !rel_ReceiveSeq(rel_ClientTable(), rel_ClientHistory(), m.seq)) continue;
    dispatch(m);
  }
}

// ---------------------------------------------------------------- senders

void client_SendRound(const DCB* shooter, int32_t x, int32_t y, int32_t z, uint32_t heading,
                      uint32_t pitch, int32_t kind) {
  // Only a soldier can fire over the network: the index of any other object fails the range test
  // below, and the round is then neither sent nor flown locally.
  if (!shooter || kind < 0 || kind >= kNumRoundKinds) return;
  int32_t index = dcb_ObjectIndex(shooter);
  if (index < 0 || index >= kNumOrganics) return;
  if (!remote()) {
    // On the server machine the round goes straight into the server's list,
    // which relays it to the other players.
    server_AddRound(const_cast<DCB*>(shooter), x, y, z, heading, pitch, kind);
  } else {
    MsgRoundFired m{};
    int32_t h = math_WrapSub(z, terr_GroundHeight(x, y));
    PackedPos p = msg_PackPosition(x, y, h);
    m.px = p.x;
    m.py = p.y;
    m.shooter = (int16_t)index;
    m.heading16 = msg_Angle16(heading);
    m.pitch16 = (int16_t)msg_Angle16(pitch);
    m.roundKind = (uint8_t)kind;
    sendMsg(m);
  }
  // The relay skips the shooter's own machine: the round flies here.
  const CombatShot shot{x, y, z, heading, pitch};
  round_Fire(&shot, const_cast<DCB*>(shooter), kind);
}

void client_SendAimPoint(int32_t x, int32_t y, int32_t z) {
  if (!remote()) {
    round_QueueBlast(2, x, y, z, obj_LocalSoldier());
    return;
  }
  MsgAimPoint m{x, y, z};
  sendMsg(m);
}

void client_SendPlaceObject(int32_t itemId, int32_t x, int32_t y, int32_t z, uint32_t heading) {
  MsgPlaceObject m{(int16_t)itemId, x, y, z, msg_Angle8(heading)};
  if (m.check()) sendMsg(m);
}

void client_SendRemovePlacedObjects() {
  playCentred(124);
  client_SendMessage(40, nullptr, 0);
}

void client_SendFireMissionRequest() { client_SendMessage(44, nullptr, 0); }

void client_SendDesignatedPoint(int32_t x, int32_t y) {
  MsgDesignatedPoint m{(int16_t)(x >> 16), (int16_t)(y >> 16)};
  sendMsg(m);
}

void client_SendVoicePhrase(int32_t phrase) {
  if (phrase < 1 || phrase > kNumVoicePhrases) return;
  MsgVoicePhrase m{(int16_t)phrase, 0};
  sendMsg(m);
}

void client_SendMute(int32_t playerId) {
  if (playerId < 0 || playerId > 255) return;
  // The message names only the player, not the new state, so each call flips the setting: calling
  // twice restores it.
  c.muted[playerId] ^= 1;
  MsgTextMute m{(uint8_t)playerId};
  sendMsg(m);
}

void client_SendMuteObject(int32_t playerId) {
  if (playerId < 0 || playerId > 255) return;
  MsgMuteBySoldier m{(uint8_t)playerId};
  sendMsg(m);
}

void client_SendPlanName(const char* name) {
  MsgPlanName m{};
  std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
  sendMsg(m);
}

void client_SendWaypoint(int32_t recipient, const char* name, int32_t x, int32_t y, int32_t z) {
  MsgWaypoint m{};
  // A recipient who is not a valid soldier index becomes -1, and so does the sender when there is
  // no local soldier.
  m.recipient = (int16_t)(recipient < -1 || recipient >= kNumOrganics ? -1 : recipient);
  const DCB* me = obj_LocalSoldier();
  m.sender = (int16_t)(me ? dcb_ObjectIndex(me) : -1);
  std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
  m.x = x;
  m.y = y;
  m.z = z;
  sendMsg(m);
}

void client_SendLoadout(const uint8_t loadout[5]) {
  MsgLoadout m{};
  for (int i = 0; i < 5; ++i) {
    // One invalid entry cancels the whole loadout, so the server never receives a part of it.
    if (loadout[i] >= kNumWeaponChoices) return;
    m.loadout[i] = loadout[i];
  }
  sendMsg(m);
}

void client_SendChat(int channel, const char* text) {
  static MsgChat m;
  m.channel = (uint8_t)channel;
  std::snprintf(m.text, sizeof m.text, "%s", text ? text : "");
  uint8_t p[kRelPayload];
  int n = msg_EncodeChat(m, p, sizeof p);
  if (n > 0) client_SendMessage(MsgChat::kId, p, n);
}

void client_SendRespawnRequest() {
  uint8_t p[16] = {};
  client_SendMessage(19, p, 16);
}

void client_SendMsg70(const uint8_t probe[8]) { client_SendMessage(70, probe, 8); }

void client_SelectLoadout(const uint8_t choices[3]) {
  // All three choices are checked before anything is built, so the later wpn_Choice calls cannot
  // return null.
  for (int i = 0; i < 3; ++i)
    if (!wpn_Choice(choices[i]) || choices[i] >= kNumWeaponChoices) return;
  uint8_t loadout[5] = {};
  const DCB* me = obj_LocalSoldier();
  if (me && me->brain) {
    // Starts from the current loadout, turned from the brain's order into the message's, so
    // categories not chosen keep their weapon. Without a brain those entries are 0.
    static const int fromBrain[5] = {3, 0, 1, 2, 4};
    for (int i = 0; i < 5; ++i) loadout[i] = me->brain->loadout[fromBrain[i]];
  }
  for (int i = 0; i < 3; ++i) {
    // The category decides the position, not the order of the choices: category 4 fills position
    // 2. If two choices share a category the later one wins, and other categories are left out.
    int cat = wpn_Choice(choices[i])->category;
    // Categories 2, 3, 4, 5 and 6 fill positions 0, 1, 2, 3 and 4.
    if (cat >= 2 && cat <= 6) loadout[cat - 2] = choices[i];
  }
  client_SendLoadout(loadout);
}

void client_SetDesignatedPoint(int32_t x, int32_t y, int valid) {
  c.designatedX = x;
  c.designatedY = y;
  c.designatedValid = valid ? 1 : 0;
}

// ---------------------------------------------------------------- queries

int32_t client_GetBreathTicks() {
  // The server's machine gets no use from the message copy: its player is slot 0, and the value is
  // read there directly.
  if (!remote()) {
    const PlayerSlot* s = server_Slot(0);
    return s ? s->breathTicks : 0;
  }
  return c.breath;
}
int32_t client_GetRespawnSeconds() {
  if (!networkGame()) return 0;
  if (!remote()) {
    const PlayerSlot* s = server_Slot(0);
    return s ? s->respawnSeconds : 0;
  }
  return c.respawn;
}
int32_t client_GetStartCountdown() {
  if (!networkGame()) return 0;
  return remote() ? c.countdown : server_Countdown();
}
// Counts 16 ms for each silent client_Frame call, so 125 calls make 2 seconds. The product is
// taken in 64 bits so that a long silence cannot overflow it.
int32_t client_GetSilenceSeconds() { return (int32_t)((int64_t)c.silence * 16 / 1000); }
const char* client_GetGameName() { return c.gameName; }
const char* client_GetMissionFile() { return c.missionFile; }
// Reading resets the total, so there can be just one consumer; a second caller would see only what
// came since the first.
int32_t client_TakeBytesReceived() {
  int32_t n = c.bytesReceived;
  c.bytesReceived = 0;
  return n;
}
int client_GetMuted(int playerId) { return (playerId >= 0 && playerId < 256) ? c.muted[playerId] : 0; }
int client_GetReceive(int playerId) {
  return (playerId >= 0 && playerId < 256) ? c.receiveWaypoints[playerId] : 0;
}
void client_SetReceive(int playerId, int on) {
  if (playerId >= 0 && playerId < 256) c.receiveWaypoints[playerId] = on ? 1 : 0;
}
int client_CycleScoreboardMode() { return c.scoreboardMode = (c.scoreboardMode + 1) % 3; }
void client_ClearScores() {
  c.scores = MsgTeamScores{};
  c.scoreboard = MsgScoreboard{};
}
int client_InsertionPoints(int16_t points[16], int16_t names[16]) {
  for (int i = 0; i < 16; ++i) {
    if (points) points[i] = c.insertionPoints[i];
    if (names) names[i] = c.insertionNames[i];
  }
  return c.insertionCount;
}
int client_SetupDone() { return c.setupDone; }
int client_WorldDone() { return c.worldDone; }
int client_RoundOver() { return c.roundOver; }
// Unlike client_RoundOver, this follows the server's own state where the server runs here, since
// message 30 sets the flag on remote clients only.
int client_GameEnded() { return remote() ? c.roundOver : server_RoundOver(); }
const MsgScoreboard* client_Scoreboard() { return &c.scoreboard; }
void client_SetRoundOver(int flag) { c.roundOver = flag ? 1 : 0; }
int32_t client_LoginCode() { return c.loginCode; }
int32_t client_FireMissionsLeft() { return c.fireMissionsLeft; }
int32_t client_CampaignMission() { return c.campaign; }
void client_CountFrames() {
  ++c.frames[0];
  if (!move_Paused()) {
    ++c.frames[1];
    ++c.frames[2];  // the menu overlay is not part of the game yet
  }
}
uint32_t client_FrameCount(int which) { return (which >= 0 && which < 3) ? c.frames[which] : 0; }
int client_QueriesOutstanding() {
  int n = 0;
  // The flags are 0 or 1, so their sum is the number of queries still unanswered.
  for (uint8_t q : c.queried) n += q;
  return n;
}
int client_ErrorLines() { return c.errorLines; }

uint64_t client_Digest() {
  // A 64-bit FNV-1a hash. Values are widened to 64 bits and fed in low byte first, so the result
  // does not depend on the machine's byte order; adding or reordering the mix calls changes every
  // digest.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](int64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (uint8_t)(v >> (8 * k));
      h *= 0x100000001b3ull;
    }
  };
  mix(c.sendCounter);
  mix(c.positionCounter);
  mix(c.setupDone);
  mix(c.worldDone);
  mix(c.roundOver);
  mix(rel_ClientTable()->counter);
  mix(rel_SlotsInUse(rel_ClientTable()));
  mix(c.breath);
  mix(c.countdown);
  mix(c.respawn);
  return h;
}

void client_InstallFireHooks() {
  // Zeroed first, so a hook that is not assigned here is null rather than random.
  NetFireHooks h{};
  h.sendRound = fireHookRound;
  h.sendAimPoint = client_SendAimPoint;
  netfire_SetHooks(&h);
}
