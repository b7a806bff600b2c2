// The server's rules of play: teams, spawn points, scores and the
// scoreboard, kills and their canned events, the round end of each game
// type and respawns.
//
// Targets of search and destroy (6) and attack and defend (7): every
// building or object (item types 5 and 6) with hit points placed with team 1
// or 2 is a target of the other team. In type 7 only team 2's objects count,
// so team 2 defends with a count of 0. Destroying a target adds one to the
// other team's tally and to the count of the player credited (a player's
// soldier of that team). A count of 0 never wins by tally, only by time-out.
#include "session/rules.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/math.h"
#include "core/util.h"
#include "session/limits.h"
#include "session/rules_internal.h"
#include "world/ai.h"
#include "world/mission.h"
#include "world/terrain.h"

using namespace rules;

namespace {

// Keeps the team tallies and round results in one static record and decides when a round ends and
// who wins it. Loading a mission counts its spawn markers, flags and targets; joining gives a slot
// its team, which then steers spawning and scoring. Kills add to the counters of the player slots,
// and server_SumTeamScores folds these into the team records, so it must run before a team score
// is read. server_CheckRoundEnd compares the tallies with the limits and calls server_EndRound,
// which sends the scoreboard and marks the round over; later checks then return at once.
struct RulesState {
  TeamRecord teams[kServerTeamRecords];
  int32_t spawnCounter;            // round-robin over all spawn choices
  int32_t spawnCount[16];          // markers of each spawn kind (index in kSpawnKinds)
  int32_t flags4035, flags4036;    // flags in the mission
  int32_t roundsPlayed;
  int32_t wins[5];
  int32_t lastWinner;  // the winner of the round that ended last
};

RulesState r;

// Spawn kinds: co-operative, one-player teams, teams 1..4; then the
// fall-back kinds in the same order.
constexpr int32_t kSpawnKinds[12] = {6094, 6095, 6096, 6097, 6098, 6099,
                                     6001, 6002, 6003, 6004, 6090, 6091};

// The position matters, not just the match: entry k + 6 is the fall-back of entry k, and
// server_ChooseSpawnPoint relies on that. Keep both halves of the table in the same order.
int kindIndex(int32_t id) {
  for (int i = 0; i < 12; ++i)
    if (kSpawnKinds[i] == id) return i;
  return -1;
}

bool isMarker(const DCB* d, int32_t id) { return d && d->itemIndex && d->def && d->def->id == id; }

// A team kill costs four points and a suicide one: 10 points with 2 team kills and 1 suicide give
// 10 - 8 - 1 = 1. The result can be negative.
int32_t slotScore(const PlayerSlot& s) {
  return (int32_t)((int64_t)s.points - 4 * (int64_t)s.teamKills - s.suicides);
}

int16_t clamp16(int64_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
uint8_t clamp8(int32_t v) { return (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v); }

bool teamInPlay(int t) { return t >= 1 && t <= server_NumTeams(); }

// The team strictly above every other team in play, else 0.
int strictlyHighest(const int64_t* values) {
  // Only entries 1 to n are read. A shared lead gives 0, as no team is then above all others: 5,
  // 3, 5, 1 returns 0, while 5, 3, 4, 1 returns 1.
  int n = server_NumTeams(), best = 0;
  for (int t = 1; t <= n; ++t) {
    bool above = true;
    for (int u = 1; u <= n; ++u)
      if (u != t && values[u] >= values[t]) above = false;
    if (above) best = t;
  }
  return best;
}

// A better player first: score, then more kills, then fewer deaths.
bool better(const PlayerSlot& a, const PlayerSlot& b, int ia, int ib) {
  // The slot numbers are needed because the score depends on the game type. A full tie returns
  // false, so ranking does not exchange the two.
  int32_t sa = server_PlayerScore(ia), sb = server_PlayerScore(ib);
  if (sa != sb) return sa > sb;
  if (a.kills != b.kills) return a.kills > b.kills;
  return a.deaths < b.deaths;
}

// Slots listed on the scoreboard, best first (a simple exchange sort).
int ranking(int* out, bool inGameOnly) {
  int n = 0;
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot* s = server_Slot(i);
    if (!s->inUse) continue;
    // Without a local player slot 0 stands for the server alone and is not listed.
    if (i == 0 && g_session.localPlayer == 0) continue;
    if (inGameOnly && !(inGame(s) || (i == 0 && s->soldier))) continue;
    out[n++] = i;
  }
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      if (better(*server_Slot(out[b]), *server_Slot(out[a]), out[b], out[a])) {
        int t = out[a];
        out[a] = out[b];
        out[b] = t;
      }
  return n;
}

void cannedEvent(int base, int variants, const DCB* killer, const DCB* victim) {
  int kind = base;
  // Scales a 16-bit random number to 0..variants - 1. With base 4, 3 variants and a random 40000,
  // 120000 >> 16 is 1, so the kind is 5.
  if (variants > 1) kind = base + (int)(((int64_t)math_Rand() * variants) >> 16);
  MsgCannedEvent m{};
  m.kind = (uint8_t)kind;
  int32_t k = organic(killer), v = organic(victim);
  // 255 stands for no soldier, for instance when nobody killed the victim.
  m.a = (uint8_t)(k < 0 ? 255 : k);
  m.b = (uint8_t)(v < 0 ? 255 : v);
  m.x16 = (int16_t)(victim ? victim->x >> 16 : 0);
  m.y16 = (int16_t)(victim ? victim->y >> 16 : 0);
  // The deathMessages setting silences these events only in a network game.
  if (!network() || g_session.deathMessages) toAll(m);
}

bool carriesFlag(const DCB* d) {
  const DCB* c = d ? dcb_Deref(d->carried) : nullptr;
  int32_t id = itemId(c);
  return id == 4035 || id == 4036 || id == 4128;
}

void clearTeams() {
  for (auto& t : r.teams) {
    char name[sizeof t.name];
    // Names come from server_LoadTeamNames and not from play, so they are carried over the
    // clearing.
    std::memcpy(name, t.name, sizeof name);
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.name, name, sizeof name);
  }
}

bool onHill(const DCB* d) {
  if (!live(d)) return false;
  for (int32_t i = 0; i < dcb_Count(DCB_MARKERS); ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, i);
    if (!isMarker(m, MISSION_ITEM_HILL) || m->speed <= 0) continue;
    // The marker's speed field serves as the radius of the hill. Height is ignored, so a soldier
    // above or below the circle counts as on it.
    int64_t dx = (int64_t)d->x - m->x, dy = (int64_t)d->y - m->y, rr = m->speed;
    // The box test comes first so that the squares below stay in range: with both distances within
    // a 32-bit radius, their sum fits 64 bits.
    if (dx < -rr || dx > rr || dy < -rr || dy > rr) continue;
    if (dx * dx + dy * dy <= rr * rr) return true;
  }
  return false;
}

// Each call adds one to the hill time of the players on a hill, so the limit of hillLimit * 60 is
// counted in calls: a hillLimit of 2 needs 120. In type 3 a player off the hill loses one per
// call, down to 0, and the first slot to reach the limit ends the round. In type 4 a player's time
// only grows here, while a team's time falls to 0 as soon as none of its players holds a hill.
void hillSeconds() {
  int32_t type = gameType();
  int64_t limit = (int64_t)g_session.hillLimit * 60;
  bool held[5] = {};
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    if (!inGame(s) && !(i == 0 && s->inUse && s->soldier)) continue;
    bool on = onHill(s->soldier);
    s->onHill = on ? 1 : 0;
    if (on) {
      ++s->hillTime;
      if (s->team >= 1 && s->team <= 4) held[s->team] = true;
    } else if (type == 3 && s->hillTime > 0) {
      --s->hillTime;
    }
    if (type == 3 && limit > 0 && s->hillTime >= limit) {
      server_EndRound(0);
      return;
    }
  }
  if (type != 4) return;
  for (int t = 1; t <= 4; ++t) {
    TeamRecord& tr = r.teams[t];
    tr.hillHeld = held[t] ? 1 : 0;
    tr.hillTime = held[t] ? tr.hillTime + 1 : 0;
  }
  // Teams are tested after all have been updated. Two teams can hold a hill at once, and if both
  // reach the limit in the same call, the lower number wins.
  for (int t = 1; t <= server_NumTeams(); ++t)
    if (limit > 0 && r.teams[t].hillTime >= limit) {
      server_EndRound(t);
      return;
    }
}

}  // namespace

// ---------------------------------------------------------------- teams

void server_LoadTeamNames() {
  for (int i = 0; i < kServerTeamRecords; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "TEAM%03i", i);
    std::snprintf(r.teams[i].name, sizeof r.teams[i].name, "%s", text("Team Names", key));
  }
}

const TeamRecord* server_Team(int team) {
  return team >= 0 && team < kServerTeamRecords ? &r.teams[team] : nullptr;
}

// Four teams need both the setting and a game type that allows them (2, 4 or 8). Every other case
// gives 2, even for types without real teams.
int server_NumTeams() {
  int32_t t = gameType();
  return (g_session.numTeams == 4 && (t == 2 || t == 4 || t == 8)) ? 4 : 2;
}

bool server_PasswordEquals(const char* a, const char* b, int size) {
  if (!a || !b || size <= 0) return false;
  // Over the whole field, no early exit; an empty password never matches.
  uint8_t diff = 0, endA = 0, endB = 0, any = 0;
  // Once a string has ended, its later bytes count as 0 and are not read, so leftovers behind the
  // terminator cause no mismatch. A shorter string still differs: "ab" and "abc" part at the third
  // byte, 0 against 'c'.
  for (int i = 0; i < size; ++i) {
    uint8_t ca = endA ? 0 : (uint8_t)a[i], cb = endB ? 0 : (uint8_t)b[i];
    endA |= (uint8_t)(ca == 0);
    endB |= (uint8_t)(cb == 0);
    diff |= (uint8_t)(ca ^ cb);
    any |= ca;
  }
  return diff == 0 && any != 0;
}

// Tries the choices in a fixed order: a matching squad password, then the requested team, then the
// team with the fewest players. Returns false, with the slot unchanged, when no team may take the
// player.
bool server_AssignTeam(int slot, const char* squadPassword, int32_t teamRequest) {
  PlayerSlot* s = server_Slot(slot);
  if (!s) return false;
  int32_t type = gameType();
  int team = 0;
  if (!network() || type == 0 || !squadPassword) {
    team = 1;
  } else if (type == 1 || type == 3) {
    // A team number of its own for each slot, from 5 up. Kills between players are then never team
    // kills, and the sums for teams 1 to 4 skip these players.
    team = slot + 5;
  } else {
    int n = server_NumTeams();
    bool hasPw[5] = {}, all = true;
    for (int t = 1; t <= n; ++t) {
      hasPw[t] = g_session.teamPasswords[t - 1][0] != 0;
      if (!hasPw[t]) all = false;
    }
    for (int t = 1; t <= n && !team; ++t)
      if (hasPw[t] && server_PasswordEquals(squadPassword, g_session.teamPasswords[t - 1],
                                            SESSION_SQUADPW_LEN))
        team = t;
    // With a password on every team, a player who matched none has nowhere to go.
    if (!team && all) return false;
    // A request counts only if the option bit is set, the team is in play and it has no password;
    // otherwise the player is placed by head count.
    if (!team && (g_session.gameOptions & 0x4) && teamInPlay(teamRequest) && !hasPw[teamRequest])
      team = teamRequest;
    if (!team) {
      int count[5] = {};
      for (int i = 0; i < kServerSlots; ++i) {
        const PlayerSlot* o = server_Slot(i);
        // The slot itself is left out, so a player who is assigned again does not weigh against
        // the team he is on.
        if (i == slot || !o->inUse || !o->teamAssigned || o->team < 1 || o->team > 4) continue;
        if (i == 0 && g_session.localPlayer == 0) continue;  // a dedicated server plays for no team
        ++count[o->team];
      }
      if (n == 4) {
        int best = 0;
        // The strict comparison gives ties to the lower number: counts 3, 1, 1, 2 choose team 2.
        // Teams with a password are passed over.
        for (int t = 1; t <= 4; ++t)
          if (!hasPw[t] && (!best || count[t] < count[best])) best = t;
        team = best;
      } else {
        // Equal counts choose team 1. If the smaller team has a password, 3 - team switches to the
        // other one, even if it is larger.
        team = (count[2] < count[1]) ? 2 : 1;
        if (hasPw[team]) team = 3 - team;
        if (hasPw[team]) team = 0;
      }
    }
    if (!team) return false;
  }
  s->team = team;
  s->teamAssigned = 1;
  // The soldier holds its own copy of the team, so an existing one must be kept in step with the
  // slot.
  if (s->soldier) {
    s->soldier->team = (int16_t)team;
    s->soldier->group = (int16_t)((type == 1 || type == 3) ? 0 : s->soldier->group);
  }
  return true;
}

// ---------------------------------------------------------------- spawn points

void server_CountSpawnPoints() {
  // Expects the mission's markers and items to be in their tables. Starts from zero, so a second
  // call does not add to the counts of the first.
  std::memset(r.spawnCount, 0, sizeof r.spawnCount);
  r.flags4035 = r.flags4036 = 0;
  r.spawnCounter = 0;
  for (int32_t i = 0; i < dcb_Count(DCB_MARKERS); ++i) {
    DCB* m = dcb_At(DCB_MARKERS, i);
    if (!m || !m->itemIndex || !m->def) continue;
    int k = kindIndex(m->def->id);
    if (k >= 0) ++r.spawnCount[k];
    if (k >= 0 || m->def->id == 6088 || m->def->id == 6098) {
      // A marker at least 99 << 16 above the ground gets the parachute flag here;
      // server_ChooseSpawnPoint later copies that flag to the soldier.
      int64_t above = (int64_t)m->z - terr_GroundHeight(m->x, m->y);
      if (above >= 0x630000) m->flags |= DCB_F_PARACHUTE;  // "high": bit 5
    }
  }
  for (int32_t i = 0; i < dcb_Count(DCB_ITEMS); ++i) {
    int32_t id = itemId(dcb_At(DCB_ITEMS, i));
    if (id == 4035) ++r.flags4035;
    if (id == 4036) ++r.flags4036;
  }
  server_ResetServices();
  const MissionHeader* h = mission_Header();
  server_SetFireMissions(h ? h->fireMissions : 0);
  server_CountTargets();
  if (network() && g_session.serverHere) {
    // Multiplied in 64 bits and capped, because a large startDelay would overflow the 32-bit
    // countdown.
    int64_t s = (int64_t)g_session.startDelay * 60;
    server_SetCountdown((int32_t)(s > 0x7FFFFFFF ? 0x7FFFFFFF : s));
    if (gameType() == 0) server_SetEventCounter(-3720);
  }
}

int server_SpawnKindCount(int32_t kind) {
  int k = kindIndex(kind);
  return k < 0 ? 0 : r.spawnCount[k];
}

int server_FlagCount(int32_t kind) { return kind == 4035 ? r.flags4035 : kind == 4036 ? r.flags4036 : 0; }

// Moves the soldier to a marker of the kind for the game type and team. Team t uses entry 1 + t,
// so team 3 uses entry 4, marker 6098; a team outside 1..4 is treated as team 1. With no marker of
// either kind, the soldier stays where it is and an error is logged.
void server_ChooseSpawnPoint(DCB* soldier, int slot) {
  if (!soldier) return;
  PlayerSlot* s = server_Slot(slot);
  int32_t type = gameType();
  int k;
  if (type == 0)
    k = 0;
  else if (type == 1 || type == 3)
    k = 1;
  else {
    int team = s ? s->team : 1;
    k = (team >= 1 && team <= 4) ? 1 + team : 2;
  }
  // Counts as they stand now, so a mission loaded by a test or the kit works too.
  auto count = [](int32_t kind) {
    int n = 0;
    for (int32_t i = 0; i < dcb_Count(DCB_MARKERS); ++i)
      if (isMarker(dcb_At(DCB_MARKERS, i), kind)) ++n;
    return n;
  };
  int32_t kind = kSpawnKinds[k];
  int n = count(kind);
  if (!n) {
    kind = kSpawnKinds[k + 6];
    n = count(kind);
  }
  if (!n) {
    util_ErrorLog("No spawn point for this game type and team");
    return;
  }
  int32_t pick;
  // In network co-operative play the slot number picks the marker, so a player returns to the same
  // one: slot 5 with 3 markers takes number 2. Otherwise the shared counter hands the markers out
  // in turn.
  if (type == 0 && network())
    pick = (slot < 0 ? 0 : slot) % n;
  else
    pick = (int32_t)((uint32_t)r.spawnCounter++ % (uint32_t)n);
  int at = 0;
  for (int32_t i = 0; i < dcb_Count(DCB_MARKERS); ++i) {
    const DCB* m = dcb_At(DCB_MARKERS, i);
    // at counts matching markers only, since the || skips the increment for all others.
    if (!isMarker(m, kind) || at++ != pick) continue;
    soldier->x = m->x;
    soldier->y = m->y;
    soldier->z = m->z;
    soldier->heading = m->heading;
    // The flag is cleared as well as set, or a soldier who last spawned high would keep it at a
    // marker near the ground.
    if (m->flags & DCB_F_PARACHUTE)
      soldier->flags |= DCB_F_PARACHUTE;
    else
      soldier->flags &= ~DCB_F_PARACHUTE;
    return;
  }
}

// ---------------------------------------------------------------- scores

int32_t server_PlayerScore(int slot) {
  // The same number ranks players on the scoreboard, so what counts as score follows the goal of
  // the game type: hill time, captures or targets destroyed, and points less penalties in the
  // rest.
  const PlayerSlot* s = server_Slot(slot);
  if (!s) return 0;
  switch (gameType()) {
    case 3: case 4: return s->hillTime;
    case 5: case 8: return s->captures;
    case 6: case 7: return s->targets;
    default: return slotScore(*s);
  }
}

// Rebuilds the sums from the slots, so it can be called any number of times. Points of a player
// who has left drop out of the team. Hill time, captures and target tallies are counted directly
// in the team record and stay untouched here.
void server_SumTeamScores() {
  for (int t = 0; t < 5; ++t) {
    TeamRecord& tr = r.teams[t];
    tr.points = tr.shots = tr.deaths = tr.kills = tr.teamKills = tr.suicides = 0;
  }
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot* s = server_Slot(i);
    if (!s->inUse || s->team < 1 || s->team > 4) continue;
    if (!inGame(s) && !(i == 0 && s->soldier)) continue;
    TeamRecord& tr = r.teams[s->team];
    tr.points += s->points;
    tr.shots += s->shots;
    tr.deaths += s->deaths;
    tr.kills += s->kills;
    tr.teamKills += s->teamKills;
    tr.suicides += s->suicides;
  }
}

// Reads the sums as the last server_SumTeamScores left them, so a kill since then is not yet
// included.
int32_t server_TeamScore(int team) {
  const TeamRecord* t = server_Team(team);
  if (!t) return 0;
  return (int32_t)((int64_t)t->points - 4 * (int64_t)t->teamKills - t->suicides);
}

void server_BuildScoreboard(uint8_t winner, MsgScoreboard* out) {
  server_SumTeamScores();
  MsgScoreboard& m = *out;
  // Clears the whole message first, as callers pass it uninitialised and only the listed players
  // are filled in.
  m = MsgScoreboard{};
  m.winner = winner <= 4 ? winner : 0;
  m.replay = (uint8_t)((network() && g_session.replay && !server_Locked()) ? 1 : 0);
  m.numTeams = (uint8_t)server_NumTeams();
  int order[kServerSlots];
  int n = ranking(order, false);
  m.count = (uint8_t)n;
  for (int k = 0; k < n; ++k) {
    const PlayerSlot* s = server_Slot(order[k]);
    int32_t o = organic(s->soldier);
    m.organic[k] = (uint8_t)(o < 0 ? 0 : o);
    // Message fields are narrower than the counters, so values are clamped and do not wrap: 300
    // kills show as 255.
    m.score[k] = clamp16(server_PlayerScore(order[k]));
    m.deaths[k] = clamp8(s->deaths);
    m.kills[k] = clamp8(s->kills);
  }
  for (int t = 0; t < 5; ++t) {
    const TeamRecord& tr = r.teams[t];
    m.teamScore[t] = clamp16(server_TeamScore(t));
    m.teamDeaths[t] = clamp16(tr.deaths);
    m.teamKills[t] = clamp16(tr.kills);
    m.teamShots[t] = tr.shots;
    m.teamCaptures[t] = clamp8(tr.captures);
  }
}

void server_SendTeamScores() {
  server_SumTeamScores();
  int32_t type = gameType();
  MsgTeamScores m{};
  for (int t = 1; t < 5; ++t) {
    const TeamRecord& tr = r.teams[t];
    // Types 6 and 7 first take the captures here and are then overwritten with the target tally;
    // types 5 and 8 keep the captures.
    int64_t v = (type >= 5) ? tr.captures : type == 4 ? tr.hillTime : server_TeamScore(t);
    if (type == 6 || type == 7) v = tr.tally;
    m.teamScore[t] = clamp16(v);
    m.teamHill[t] = (uint8_t)(type == 4 ? tr.hillHeld : 0);
  }
  if (type >= 5 && type <= 7) {
    // Each entry holds the number of flags the other team must capture: team 1 wins with the 4035
    // flags, whose count stands under team 2.
    m.teamFlags[1] = clamp8(r.flags4036);
    m.teamFlags[2] = clamp8(r.flags4035);
  }
  int order[kServerSlots];
  int n = ranking(order, true);
  for (int k = 0; k < n; ++k) {
    int32_t o = organic(server_Slot(order[k])->soldier);
    m.players[k] = (uint8_t)(o < 0 ? 0 : o);
    if (k < 8) {
      const PlayerSlot* s = server_Slot(order[k]);
      // Only the first eight players carry a score. In types 5 to 8 the order comes from captures
      // or targets while this shows points less penalties, so the numbers need not fall from one
      // entry to the next.
      m.best[k] = clamp16((type == 3 || type == 4) ? s->hillTime : slotScore(*s));
    }
  }
  m.numPlayers = (uint8_t)n;
  m.numTeams = (uint8_t)server_NumTeams();
  // Bit 0 is set for types 2 and 4 upward, bit 1 for the two hill types, so type 4 sends 3.
  m.flags = (uint8_t)(((type == 2 || type >= 4) ? 1 : 0) | ((type == 3 || type == 4) ? 2 : 0));
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot* s = server_Slot(i);
    if (!inGame(s) && i != 0) continue;
    // One message serves all players; just this field changes between sends.
    m.ownScore = clamp16((type == 3 || type == 4) ? s->hillTime : slotScore(*s));
    toSlot(i, m);
  }
}

// ---------------------------------------------------------------- kills

void server_ObjectKilled(DCB* victim, DCB* killer) {
  if (!victim) return;
  // Players need the fuller accounting of deaths, suicides and respawn waits. What follows handles
  // all other objects.
  if ((victim->flags & DCB_F_PLAYER_SOLDIER) || server_FindSlotByObject(victim) >= 0) {
    server_PlayerKilled(victim, killer);
    return;
  }
  MsgObjectKilled m{};
  int32_t index = dcb_ObjectIndex(victim);
  // An object without a valid index cannot be named in the message, so its death is neither
  // announced nor scored.
  if (index < 0 || index >= kNumObjects) return;
  m.object = (int16_t)index;
  m.life = (int16_t)(victim->life >= 0 && victim->life < kNumAnimSlots ? victim->life : 0);
  toActive(m);
  int ks = server_FindSlotByObject(killer);
  if (ks < 0) return;
  PlayerSlot* k = server_Slot(ks);
  if (victim->team == k->team) {
    ++k->teamKills;
  } else {
    ++k->kills;
    ++k->points;
  }
}

// Announces the death, starts the respawn wait, then sorts the death into suicide, team kill, kill
// by another player, kill by something else, or no killer at all. The first match decides the
// canned event and the points. Does nothing if the victim has no slot.
void server_PlayerKilled(DCB* victim, DCB* killer) {
  int vs = server_FindSlotByObject(victim);
  PlayerSlot* v = server_Slot(vs);
  if (!v) return;
  MsgObjectKilled m{};
  m.object = (int16_t)organic(victim);
  m.life = (int16_t)(victim->life >= 0 && victim->life < kNumAnimSlots ? victim->life : 0);
  toActive(m);
  ++v->deaths;
  v->respawnSeconds = g_session.multiplayer ? server_RespawnTime() : 0;
  int ks = killer ? server_FindSlotByObject(killer) : -1;
  bool flag = carriesFlag(victim);
  if (ks == vs) {
    ++v->suicides;
    cannedEvent(1, 3, killer, victim);
    // A suicide waits longer in network games other than type 0: a respawn time of 10 becomes 25.
    if (network() && gameType() != 0) v->respawnSeconds += 15;
  } else if (ks >= 0 && server_Slot(ks)->team == v->team) {
    ++server_Slot(ks)->teamKills;
    cannedEvent(7, 3, killer, victim);
  } else if (ks >= 0) {
    PlayerSlot* k = server_Slot(ks);
    ++k->kills;
    // The order sets the precedence: a carried flag comes before the kind of hit. The hit flags
    // are cleared once used, so they do not decide the event of a later death.
    if (flag) {
      cannedEvent(24, 1, killer, victim);
    } else if (victim->flags & DCB_F_HIT_PART2) {
      victim->flags &= ~DCB_F_HIT_PART2;
      cannedEvent(10, 3, killer, victim);
      k->points += 2;
    } else if (victim->flags & DCB_F_STUN_HIT) {
      victim->flags &= ~DCB_F_STUN_HIT;
      cannedEvent(13, 3, killer, victim);
      k->points += 3;
    } else {
      cannedEvent(4, 3, killer, victim);
      k->points += 1;
    }
    // onHill is the state found by the last hillSeconds call. The bonus can bring a player to the
    // hill limit, but the round ends only at the next check.
    if ((gameType() == 3 || gameType() == 4) && k->onHill) k->hillTime += 5;
  } else if (killer) {
    if (itemId(killer) == 1066) {
      cannedEvent(25, 1, killer, victim);
    } else if (victim->flags & DCB_F_MINOR_HIT) {
      victim->flags &= ~DCB_F_MINOR_HIT;
      cannedEvent(16, 3, killer, victim);
    } else {
      cannedEvent(22, 1, killer, victim);
    }
  } else {
    // Without a killer the cause is read from the victim's own state, and breathTicks is tested
    // before the hit and fall flags.
    if (v->breathTicks >= 2881) {
      cannedEvent(26, 1, nullptr, victim);
    } else if (victim->flags & DCB_F_MINOR_HIT) {
      victim->flags &= ~DCB_F_MINOR_HIT;
      cannedEvent(16, 3, nullptr, victim);
    } else if (victim->flags & DCB_F_FALL_HURT) {
      victim->flags &= ~DCB_F_FALL_HURT;
      cannedEvent(23, 1, nullptr, victim);
    } else {
      cannedEvent(22, 1, nullptr, victim);
    }
  }
}

// ---------------------------------------------------------------- targets

void server_CountTargets() {
  // Cleared before the type test, so that counts from an earlier mission do not linger in game
  // types without targets.
  for (int t = 0; t < 5; ++t) r.teams[t].targetCount = 0;
  int32_t type = gameType();
  if (type != 6 && type != 7) return;
  for (int tab : {DCB_ITEMS, DCB_DECORATIONS}) {
    for (int32_t i = 0; i < dcb_Count((DcbTable)tab); ++i) {
      const DCB* d = dcb_At((DcbTable)tab, i);
      if (!server_IsTarget(d)) continue;
      // 3 - team turns 1 into 2 and 2 into 1; server_IsTarget has already ruled out other team
      // numbers.
      ++r.teams[3 - d->team].targetCount;
    }
  }
}

bool server_IsTarget(const DCB* d) {
  int32_t type = gameType();
  if ((type != 6 && type != 7) || !d || !d->itemIndex || !d->def) return false;
  if (d->def->type != 5 && d->def->type != 6) return false;
  if (d->def->hp[0] <= 0 && d->def->hp[1] <= 0 && d->def->hp[2] <= 0) return false;
  if (d->team != 1 && d->team != 2) return false;
  return type == 6 || d->team == 2;
}

void server_TargetDestroyed(DCB* target, DCB* by) {
  if (!server_IsTarget(target)) return;
  int team = 3 - target->team;
  ++r.teams[team].tally;
  int ks = server_FindSlotByObject(by);
  if (ks >= 0 && server_Slot(ks)->team == team) ++server_Slot(ks)->targets;
}

void server_AddCapture(int team) {
  if (team >= 0 && team < 5) ++r.teams[team].captures;
}

// ---------------------------------------------------------------- round end

void server_CheckRoundEnd() {
  // Without this, a round that has ended would go on collecting hill time.
  if (server_RoundOver()) return;
  int32_t type = gameType();
  if (!network()) {
    const PlayerSlot* s = server_Slot(0);
    // Off the network the only end tested here is the death of the player's soldier, which counts
    // as a win for team 2.
    if (s->soldier && !live(s->soldier)) server_EndRound(2);
    return;
  }
  if (type == 0) return;
  bool timeOut = server_TimeLeft() == 0;
  int n = server_NumTeams();
  int32_t maxKills = g_session.maxKills;
  server_SumTeamScores();
  switch (type) {
    case 1:
      for (int i = 0; i < kServerSlots; ++i) {
        const PlayerSlot* s = server_Slot(i);
        // Team kills are not deducted here, unlike in the displayed score. A maxKills of 0 means
        // no limit.
        if (s->inUse && maxKills > 0 && (int64_t)s->points - s->suicides >= maxKills) {
          server_EndRound(0);
          return;
        }
      }
      if (timeOut) server_EndRound(0);
      return;
    case 2: {
      int64_t v[5] = {};
      for (int t = 1; t <= n; ++t) {
        // Depends on the sums made above. If two teams reach the limit in the same check, the
        // lower number wins.
        v[t] = server_TeamScore(t);
        if (maxKills > 0 && v[t] >= maxKills) {
          server_EndRound(t);
          return;
        }
      }
      if (timeOut) server_EndRound(strictlyHighest(v));
      return;
    }
    case 3:
    case 4: {
      hillSeconds();
      // hillSeconds may have ended the round itself; going on could only repeat that at time-out.
      if (server_RoundOver()) return;
      if (!timeOut) return;
      int64_t v[5] = {};
      for (int t = 1; t <= n; ++t) v[t] = r.teams[t].hillTime;
      server_EndRound(type == 4 ? strictlyHighest(v) : 0);
      return;
    }
    case 5: {
      // The count must be above 0, or a mission without these flags would be won at once by 0 >=
      // 0.
      if (r.flags4035 > 0 && r.teams[1].captures >= r.flags4035) return server_EndRound(1);
      if (r.flags4036 > 0 && r.teams[2].captures >= r.flags4036) return server_EndRound(2);
      if (!timeOut) return;
      // At time-out a team whose opponents' goal was the only one in the mission has held out:
      // with no 4036 flags, team 2 had nothing to capture and wins.
      if (!r.flags4036) return server_EndRound(2);
      if (!r.flags4035) return server_EndRound(1);
      int32_t a = r.teams[1].captures, b = r.teams[2].captures;
      return server_EndRound(a > b ? 1 : b > a ? 2 : 0);
    }
    case 6:
    case 7:
      for (int t = 1; t <= 2; ++t) {
        const TeamRecord& tr = r.teams[t];
        if (tr.targetCount > 0 && tr.tally >= tr.targetCount) return server_EndRound(t);
      }
      if (!timeOut) return;
      // Tested for team 2 first, so it also wins if neither team has a target. With targets on
      // both sides, a time-out is a draw.
      if (r.teams[2].targetCount == 0) return server_EndRound(2);
      if (r.teams[1].targetCount == 0) return server_EndRound(1);
      return server_EndRound(0);
    case 8: {
      int64_t v[5] = {};
      for (int t = 1; t <= n; ++t) {
        v[t] = r.teams[t].captures;
        // maxKills serves as the capture limit in this type.
        if (maxKills > 0 && v[t] >= maxKills) return server_EndRound(t);
      }
      if (timeOut) server_EndRound(strictlyHighest(v));
      return;
    }
    default: return;
  }
}

void server_EndRound(int team) {
  server_SetInMission(0);
  // Keeps a second call from sending another scoreboard and counting the round or the win twice.
  if (server_RoundOver()) return;
  MsgScoreboard m;
  r.lastWinner = team >= 0 && team <= 4 ? team : 0;
  server_BuildScoreboard((uint8_t)r.lastWinner, &m);
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    if (!s->inUse) continue;
    // Slots still being set up are taken out of that state before they get the scoreboard.
    // server_ScoreboardToStreams later serves those that enter it afterwards.
    if (s->state == SLOT_SETUP || s->state == SLOT_WORLD) s->state = SLOT_WAITING;
    toSlot(i, m);
  }
  int32_t type = gameType();
  if (type == 2 || type == 4 || type == 5) {
    ++r.roundsPlayed;
    if (team >= 1 && team <= 4) ++r.wins[team];
  }
  server_SetRoundOver(1);
}

void server_ScoreboardToStreams() {
  MsgScoreboard m;
  bool built = false;
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot* s = server_Slot(i);
    if (!s->inUse || (s->state != SLOT_SETUP && s->state != SLOT_WORLD)) continue;
    // Built on the first match only, then reused, with the winner that server_EndRound stored.
    if (!built) server_BuildScoreboard((uint8_t)r.lastWinner, &m);
    built = true;
    toSlot(i, m);
  }
}

void server_AbortRound() {
  server_EndRound(0);
  // Must follow server_EndRound, which may itself count the round being aborted.
  r.roundsPlayed = 0;
  std::memset(r.wins, 0, sizeof r.wins);
}

int32_t server_RoundsPlayed() { return r.roundsPlayed; }
int32_t server_TeamWins(int team) { return team >= 0 && team < 5 ? r.wins[team] : 0; }

void server_ResetRules() {
  // Names, rounds played and wins survive this; server_AbortRound is what clears the last two.
  clearTeams();
  r.spawnCounter = 0;
}

// ---------------------------------------------------------------- respawn

int32_t server_RespawnTime() { return g_session.timeout < 0 ? 0 : g_session.timeout; }

void server_Respawn(int slot) {
  PlayerSlot* s = server_Slot(slot);
  if (!s || !s->soldier) return;
  DCB* d = s->soldier;
  if (!network()) {
    server_SetNextGameState(4);
    return;
  }
  if (server_RoundOver()) return;
  // Only a dead soldier whose wait has run out comes back.
  if (!(d->flags & (DCB_F_DESTROYED | DCB_F_DYING)) || s->respawnSeconds > 0) return;
  // The position must be set before the message below is filled, as it carries the new coordinates
  // to the clients.
  server_ChooseSpawnPoint(d, slot);
  d->health = 8;
  // With these flags gone, another call for the same soldier stops at the test above.
  d->flags &= ~(DCB_F_DESTROYED | DCB_F_DYING);
  d->speed = 0;
  d->life = 0;
  d->pickupDelay = 640;
  MsgRespawn m{};
  m.organic = (int16_t)organic(d);
  m.animStart = 0;
  m.x = d->x;
  m.y = d->y;
  m.z = d->z;
  toAll(m);
  dcb_ClearTargetRefs(d);
  server_GiveLoadoutAmmo(slot);
}

uint64_t server_RulesDigest() {
  uint64_t h = 0x84222325cbf29ce4ull;
  // Mixes all eight bytes of a value, lowest first, by xor and multiply. The result depends on the
  // order, so moving or adding a mixed field changes the digest for the same state.
  auto mix = [&](int64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (uint8_t)(v >> (8 * k));
      h *= 0x100000001b3ull;
    }
  };
  mix(r.spawnCounter);
  for (int t = 0; t < 5; ++t) {
    const TeamRecord& tr = r.teams[t];
    for (int32_t v : {tr.hillTime, tr.hillHeld, tr.captures, tr.tally, tr.targetCount}) mix(v);
  }
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot* s = server_Slot(i);
    if (!s->inUse) continue;
    for (int32_t v : {s->breathTicks, s->hillTime, s->onHill, s->teamKills, s->suicides,
                      s->captures, s->returns, s->targets, s->voiceCooldown})
      mix(v);
  }
  mix((int64_t)server_ServicesDigest());
  return h;
}

void server_SendSettings(int slot) {
  PlayerSlot* s0 = server_Slot(0);
  MsgServerSettings m{};
  std::snprintf(m.serverName, sizeof m.serverName, "%s", g_session.gameName);
  std::snprintf(m.missionFile, sizeof m.missionFile, "%s", g_session.missionFile);
  std::snprintf(m.hostName, sizeof m.hostName, "%s", s0 ? s0->name : "");
  m.timeLimit = g_session.timeLimit;
  m.hillLimit = g_session.hillLimit;
  // Limits the number sent to 0..17; the session setting itself is not changed.
  m.maxPlayers = g_session.maxPlayers < 0 ? 0 : g_session.maxPlayers > 17 ? 17 : g_session.maxPlayers;
  m.replay = g_session.replay;
  m.gameType = gameType();
  m.teamLives = g_session.teamLives;
  m.maxKills = g_session.maxKills;
  m.respawnTime = server_RespawnTime();
  m.startDelay = g_session.startDelay;
  m.destroyBuildings = g_session.destroyBuildings;
  m.deathMessages = g_session.deathMessages;
  m.gameFlags = g_session.gameOptions;
  toSlot(slot, m);
}
