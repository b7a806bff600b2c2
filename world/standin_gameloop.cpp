// Stand-ins until the command pipeline, the local player, the demos and the
// message logs land: what the Game Loop
// calls, doing the least that keeps a mission running. Weak, so the real
// definitions replace them.
#include "world/cmd.h"
#include "world/demo.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/player.h"

namespace {
PlayerState g_player;
}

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

__attribute__((weak)) int demo_OpenPlayback(const char*) { return 0; }
__attribute__((weak)) uint32_t demo_PlaybackFlags() { return 0; }
__attribute__((weak)) int demo_Playing() { return 0; }
__attribute__((weak)) void demo_ClosePlayback() {}
__attribute__((weak)) int demo_OpenRecording() { return 0; }
__attribute__((weak)) int demo_Recording() { return 0; }
__attribute__((weak)) void demo_CloseRecording() {}

__attribute__((weak)) void msglog_Clear() {}
