// The server's rules of play and gameplay services that the server frame
// and dispatcher call: team assignment, spawn points, loadouts and
// ammunition, chat routing, respawns, the per-message services and the
// periodic rules. The slot is always the sender's slot, already checked.
#pragma once
#include <cstdint>

struct CombatShot;

struct DCB;

// Team for a slot being added: sets the slot's team; false when no team
// could be assigned (the login is then refused with 7).
bool server_AssignTeam(int slot, const char* squadPassword, int32_t teamRequest);
// Places a soldier on a spawn marker for its slot's team.
void server_ChooseSpawnPoint(DCB* soldier, int slot);
// The slot's loadout from five WeaponChoice bytes, and its ammunition.
void server_SetLoadout(int slot, const uint8_t loadout[5]);
void server_GiveLoadoutAmmo(int slot);
// Message 18 from a slot: channel and text (already cut and terminated).
void server_RouteChat(int slot, int channel, const char* text);
// Message 19 from a slot with a soldier.
void server_Respawn(int slot);
// Messages 40, 42, 44, 47, 67, 69, 76, 78, 85, 88, 89 from a slot, decoded
// and checked for form: the payload as received.
void server_Service(int slot, int id, const uint8_t* payload, int32_t length);
// Server frame step 3: fire missions, then the breath timers.
void server_FireMissions();
void server_UpdateUnderwater();
// Periodic rules of step 4.
void server_SendTeamScores();      // every 311 ticks (message 21)
void server_SendValueChecks();     // every 311 ticks
void server_CheckRoundEnd();       // every 63 ticks
void server_CheckFlagsAndScores(); // every 63 ticks
void server_SendListing();         // every 1861 ticks
void server_SendFlagPositions();   // every 1861 ticks
void server_SendFireMissionsLeft();// every 63 ticks (message 48)
void server_RecountGroups();       // every 63 ticks
void server_ClearDangerZones();    // every 435 ticks
// Message 87 (the server settings) to one slot.
void server_SendSettings(int slot);

// ---------------------------------------------------------------- teams and scores

struct MsgScoreboard;

constexpr int kServerTeamRecords = 70;

// A team's record: its name and this round's values. Teams 1 to 4 play in
// team games; the sums are recomputed by server_SumTeamScores before use.
struct TeamRecord {
  char name[32];
  int32_t hillTime, hillHeld;
  int32_t points, shots, deaths, kills, teamKills, suicides;
  int32_t captures;
  int32_t tally;        // targets of the other team destroyed (types 6 and 7)
  int32_t targetCount;  // targets the team must destroy
};
const TeamRecord* server_Team(int team);  // null outside 0..69
int server_NumTeams();                    // 2 or 4
// Compares two passwords over the whole field without an early exit; an
// empty password never matches.
bool server_PasswordEquals(const char* a, const char* b, int size);
int32_t server_PlayerScore(int slot);  // the measure of the game type
int32_t server_TeamScore(int team);    // points - 4 x team kills - suicides
void server_SumTeamScores();
void server_BuildScoreboard(uint8_t winner, MsgScoreboard* out);
int32_t server_RespawnTime();  // seconds

// Mission start: spawn kinds, flags, high markers, fire missions, targets,
// the countdown.
void server_CountSpawnPoints();
int server_SpawnKindCount(int32_t kind);
int server_FlagCount(int32_t kind);  // 4035 or 4036
void server_CountTargets();
bool server_IsTarget(const DCB* object);

// World events (called inside the tick).
void server_ObjectKilled(DCB* victim, DCB* killer);  // players' soldiers go on to PlayerKilled
void server_PlayerKilled(DCB* victim, DCB* killer);
void server_TargetDestroyed(DCB* target, DCB* by);
void server_AddCapture(int team);

// Round end.
void server_EndRound(int team);
void server_AbortRound();
// Before the mission is played again: the scoreboard to slots still in the
// set-up or world stream.
void server_ScoreboardToStreams();
int32_t server_RoundsPlayed();
int32_t server_TeamWins(int team);
// Teams lose their round values (names kept); called with the round reset.
void server_ResetRules();
// The rules' and services' counters for the game-session digest.
uint64_t server_RulesDigest();

// ---------------------------------------------------------------- services

void server_NotifyAmmoRefill(DCB* player);
void server_NotifyItemRefill(DCB* player);
void server_RefillItems(int slot);
void server_HealPlayer(DCB* player);
void server_DamageInBox(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
void server_AnnounceFlagTaken(DCB* taker, DCB* flag);
void server_AnnounceFlagReturned(DCB* flag, DCB* returner, int32_t oldX, int32_t oldY, int32_t oldZ);
void server_FlagCaptured(DCB* carrier, DCB* base, DCB* flag);
void server_SetFireMissions(int32_t count);
int32_t server_FireMissionsLeft();
bool server_ChatAllowed(int slot);
// Broadcasts of world events; each also acts here where the server needs it.
void server_BroadcastSound(int32_t sound, int32_t x, int32_t y, int32_t z);
void server_BroadcastActivated(DCB* object);
void server_BroadcastEventSound(DCB* object, int32_t event);         // 37, and the phrase here
void server_BroadcastDialogueLine(const char* name, int32_t line);  // 60
void server_BroadcastObjectDestroyed(DCB* object, int32_t part);
void server_BroadcastObjectRemoved(DCB* object);
void server_BroadcastEffect(int32_t effect, int32_t sound, int32_t x, int32_t y, int32_t z);
void server_BroadcastBigExplosion(DCB* owner, int32_t x, int32_t y, int32_t z);
// Explosions (39) and the attached effect (43), in the shape of the combat
// hooks (world/combat.h): the recipe runs here and on every client. On a
// machine that does not run the server they do nothing: the server's message
// brings them. Kind 0 explodes with count shrapnel (held to 255, the wire's
// limit, so every machine fires the same), 1 is the grenade, 2 the big one.
void server_BroadcastExplode(DCB* owner, const CombatShot* shot, int32_t count);
void server_BroadcastGrenadeExplosion(DCB* owner, const CombatShot* shot);
void server_BroadcastExplosion(int32_t kind, DCB* owner, const CombatShot* shot, int32_t count);
void server_BroadcastObjectSpawn(DCB* parent, int32_t x, int32_t y, int32_t z);
// The session's destroy-buildings setting.
int server_DestroyBuildings();
void server_MineExplosion(DCB* mine, DCB* toucher);
// A line from the server to every player (channel 1).
void server_Announce(const char* text);
uint64_t server_ServicesDigest();
void server_ResetServices();

// Host commands: act only on the machine that runs the server, on remote
// slots 1..16 in use (never slot 0). False when refused.
bool server_HostKick(int slot);
bool server_HostBan(int slot);
bool server_SetDelay(int32_t delay);  // 0..100 flushes, network server only
bool server_HostLock();
bool server_HostAbort();
bool server_HostSetFireMissions(int32_t count);
bool server_HostResetGames();
bool server_BanPlayer(int slot);
