// The server's rules of play and gameplay services that the server frame
// and dispatcher call: team assignment, spawn points, loadouts and
// ammunition, chat routing, respawns, the per-message services and the
// periodic rules. The slot is always the sender's slot, already checked.
#pragma once
#include <cstdint>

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
