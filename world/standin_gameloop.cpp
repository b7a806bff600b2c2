// Stand-ins until the mission events, the command pipeline, the local player
// and the group actions land: what the Game Loop
// calls, doing the least that keeps a mission running. Weak, so the real
// definitions replace them.
#include "world/cmd.h"
#include "world/evt.h"
#include "world/group.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/player.h"

namespace {
PlayerState g_player;
}

__attribute__((weak)) void evt_RunStart() {}
__attribute__((weak)) void evt_RunEnd() {}
__attribute__((weak)) void evt_TickStaggered() {}

__attribute__((weak)) void cmd_SortTable() {}
__attribute__((weak)) void cmd_StartMission() {}
__attribute__((weak)) void cmd_Tick() {}
__attribute__((weak)) void cmd_ResetInput() {}

__attribute__((weak)) void player_EnableLoadout() {}
__attribute__((weak)) void player_Attach() { g_player = PlayerState{}; }
__attribute__((weak)) DCB* player_Soldier() { return obj_LocalSoldier(); }
__attribute__((weak)) PlayerState* player_State() { return &g_player; }
__attribute__((weak)) void player_SetAimOffset(uint32_t) {}
__attribute__((weak)) int player_ScopeActive() { return 0; }



__attribute__((weak)) void mission_InitGroups() {}
__attribute__((weak)) DCB* dcb_FindAlongRay(int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t) {
  return nullptr;
}
