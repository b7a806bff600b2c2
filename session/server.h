// The server: player slots, ban list and team names used at start-up and
// shutdown.
#pragma once

void server_Init();
void server_SaveBans();       // writes "banned.txt" when the list changed
void server_LoadTeamNames();  // from the game string table
