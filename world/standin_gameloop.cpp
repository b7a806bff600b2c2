// Stand-ins until the mission events, the command pipeline, the local player,
// the rounds, the demos, the message logs, the effects and the group actions
// land: what the Game Loop calls, doing the least that keeps a mission
// running. Weak, so the real definitions replace them.
#include "core/util.h"
#include "render/modelbin.h"
#include "world/cmd.h"
#include "world/demo.h"
#include "world/effects.h"
#include "world/evt.h"
#include "world/group.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/panim.h"
#include "world/player.h"
#include "world/round.h"

namespace {
PlayerState g_player;
}

__attribute__((weak)) void evt_RunStart() {}
__attribute__((weak)) void evt_RunEnd() {}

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

__attribute__((weak)) void round_InitAll() {}

__attribute__((weak)) int demo_OpenPlayback(const char*) { return 0; }
__attribute__((weak)) uint32_t demo_PlaybackFlags() { return 0; }
__attribute__((weak)) int demo_Playing() { return 0; }
__attribute__((weak)) void demo_ClosePlayback() {}
__attribute__((weak)) int demo_OpenRecording() { return 0; }
__attribute__((weak)) int demo_Recording() { return 0; }
__attribute__((weak)) void demo_CloseRecording() {}

__attribute__((weak)) void msglog_Clear() {}
__attribute__((weak)) void msglog_AddSystem(const char*, uint32_t) {}

// Loads what the item's files name, once: model, husk, skeleton, animation table.
__attribute__((weak)) void dcb_EnableItemType(ItemDef* def) {
  if (!def) return;
  if (def->graphic[0] && !def->model) def->model = modelbin_Find(def->graphic, 0, nullptr);
  if (def->husk[0] && !def->huskModel) def->huskModel = modelbin_Find(def->husk, 0, nullptr);
  if (def->chr_file[0] && !def->skeleton) def->skeleton = ksa_Get(def->chr_file);
  if (def->anim_def[0] && !def->animTable) def->animTable = panim_Get(def->anim_def, util_GetDefFileKey());
}
__attribute__((weak)) void dcb_EnableEffectItems() {}
__attribute__((weak)) void dcb_ClearDangerZones() {}
__attribute__((weak)) void dcb_SpawnEffect(int32_t, int32_t, int32_t, int32_t) {}

__attribute__((weak)) void mission_InitGroups() {}
__attribute__((weak)) DCB* dcb_FindAlongRay(int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t) {
  return nullptr;
}
