// Stand-ins for the game types, scoring and server services until that
// module lands: each does the simplest thing that keeps a game playable.
#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "session/msg.h"

#include "session/rules.h"
#include "session/server.h"
#include "world/dcb.h"
#include "world/effects.h"
#include "world/group.h"
#include "world/wpn.h"

// The team records come with the scoring: no names to load yet.
__attribute__((weak)) void server_LoadTeamNames() {}

// Everyone plays for team 1.
__attribute__((weak)) bool server_AssignTeam(int slot, const char*, int32_t) {
  // A slot with no record gives false and changes nothing; otherwise the name and number passed in
  // play no part in the choice.
  PlayerSlot* s = server_Slot(slot);
  if (!s) return false;
  s->team = 1;
  s->teamAssigned = 1;
  return true;
}

// Soldiers start where the mission put them; the first spawn marker's place
// when there is one (kinds 6094 co-operative, then 6001).
__attribute__((weak)) void server_ChooseSpawnPoint(DCB* soldier, int slot) {
  if (!soldier) return;
  // Kinds are tried in this order, so a 6001 marker matters only when no 6094 marker counts. With
  // neither, the soldier keeps its position and heading.
  static const int32_t kinds[] = {6094, 6001};
  for (int32_t kind : kinds) {
    int count = 0;
    for (int32_t i = 0; i < dcb_Count(DCB_MARKERS); ++i) {
      const DCB* m = dcb_At(DCB_MARKERS, i);
      // This test must match the one in the second pass, or the wanted number could lie beyond the
      // markers found there.
      if (m && m->itemIndex && m->def && m->def->id == kind) ++count;
    }
    if (!count) continue;
    // Slots spread over the markers by remainder, a negative slot counting as 0: with 3 markers,
    // slot 5 gives 5 % 3 = 2, the third one.
    int want = (slot < 0 ? 0 : slot) % count, n = 0;
    for (int32_t i = 0; i < dcb_Count(DCB_MARKERS); ++i) {
      const DCB* m = dcb_At(DCB_MARKERS, i);
      // n++ comes last so that it counts only markers that passed the other tests.
      if (!m || !m->itemIndex || !m->def || m->def->id != kind || n++ != want) continue;
      soldier->x = m->x;
      soldier->y = m->y;
      soldier->z = m->z;
      soldier->heading = m->heading;
      return;
    }
  }
}

__attribute__((weak)) void server_SetLoadout(int slot, const uint8_t loadout[5]) {
  PlayerSlot* s = server_Slot(slot);
  if (!s || !loadout) return;
  for (int i = 0; i < 5; ++i) {
    const WeaponChoice* c = wpn_Choice(loadout[i]);
    // A number without a weapon choice is stored as 0, and the item loop below reads this checked
    // value, not the caller's.
    s->loadout[i] = c ? loadout[i] : 0;
  }
  // All ten items are cleared because only the first five are filled again; older entries would
  // otherwise still earn ammunition.
  for (int i = 0; i < 10; ++i) s->loadoutItems[i] = 0;
  for (int i = 0; i < 5; ++i) {
    const WeaponChoice* c = wpn_Choice(s->loadout[i]);
    s->loadoutItems[i] = c ? c->weapons[0] : 0;
  }
  // Must come last, since it works from the loadoutItems just written.
  server_GiveLoadoutAmmo(slot);
}

// Each loadout weapon's round kind gets its magazines' worth.
__attribute__((weak)) void server_GiveLoadoutAmmo(int slot) {
  PlayerSlot* s = server_Slot(slot);
  if (!s) return;
  // Counts start from zero, so a repeated call refills the ammunition instead of adding to it.
  std::memset(s->ammo, 0, sizeof s->ammo);
  for (int i = 0; i < 10; ++i) {
    const PlayerWeapon* w = wpn_Weapon(s->loadoutItems[i]);
    if (!w || s->loadoutItems[i] <= 0) continue;
    const RoundKind* r = wpn_Round(w->roundKind);
    if (!r || w->roundKind < 0 || w->roundKind >= kServerPlayerAmmo) continue;
    // Magazines of 30 rounds, 4 of them, give 30 * 4 + 1 = 121. The 64-bit product cannot overflow
    // before the cap of 100000 is applied.
    int64_t n = (int64_t)r->magazineSize * r->magazines + 1;
    // Weapons sharing a round kind add up: two worth 121 each leave 242. The cap holds for each
    // weapon, not for the sum.
    s->ammo[w->roundKind] += (int32_t)(n > 100000 ? 100000 : n);
  }
}

__attribute__((weak)) void server_RouteChat(int, int, const char*) {}
__attribute__((weak)) void server_Respawn(int) {}
__attribute__((weak)) void server_Service(int, int, const uint8_t*, int32_t) {}
__attribute__((weak)) void server_FireMissions() {}
__attribute__((weak)) void server_UpdateUnderwater() {}
__attribute__((weak)) void server_SendTeamScores() {}
__attribute__((weak)) void server_SendValueChecks() {}
__attribute__((weak)) void server_CheckRoundEnd() {}
__attribute__((weak)) void server_CheckFlagsAndScores() {}
__attribute__((weak)) void server_SendListing() {}
__attribute__((weak)) void server_SendFlagPositions() {}
__attribute__((weak)) void server_SendFireMissionsLeft() {}
__attribute__((weak)) void server_RecountGroups() { mission_CountGroups(); }
// The danger zones soldiers hear empty every 435 server ticks.
__attribute__((weak)) void server_ClearDangerZones() { dcb_ClearDangerZones(); }

// The settings from the session record.
__attribute__((weak)) void server_SendSettings(int slot) {
  PlayerSlot* s0 = server_Slot(0);
  MsgServerSettings m{};
  // snprintf cuts a name that is too long for its field and still ends it with a zero.
  std::snprintf(m.serverName, sizeof m.serverName, "%s", g_session.gameName);
  std::snprintf(m.missionFile, sizeof m.missionFile, "%s", g_session.missionFile);
  std::snprintf(m.hostName, sizeof m.hostName, "%s", s0 ? s0->name : "");
  m.timeLimit = g_session.timeLimit;
  m.hillLimit = g_session.hillLimit;
  // Clamped to 0..17, so 20 is sent as 17 and -3 as 0.
  m.maxPlayers = g_session.maxPlayers < 0 ? 0 : g_session.maxPlayers > 17 ? 17 : g_session.maxPlayers;
  m.replay = g_session.replay;
  // Outside 0..8 the type falls back to 0, not to the nearest limit: 9 is sent as 0.
  m.gameType = g_session.gameType < 0 || g_session.gameType > 8 ? 0 : g_session.gameType;
  m.teamLives = g_session.teamLives;
  m.maxKills = g_session.maxKills;
  m.startDelay = g_session.startDelay;
  m.destroyBuildings = g_session.destroyBuildings;
  m.deathMessages = g_session.deathMessages;
  m.gameFlags = g_session.gameOptions;
  uint8_t p[MsgServerSettings::kSize];
  server_QueueToSlot(slot, MsgServerSettings::kId, p, msg_Encode(m, p, sizeof p));
}
