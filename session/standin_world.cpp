// Stand-ins for the rounds, message logs, positional sound and local player
// until those modules land: rounds and blasts do nothing, log lines go to
// nowhere, no sound plays and the local player does not act.
#include "session/standin_decls.h"

__attribute__((weak)) void round_Fire(DCB*, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {}
__attribute__((weak)) void round_QueueBlast(int32_t, int32_t, int32_t, int32_t, DCB*) {}
__attribute__((weak)) void msglog_AddChat(const char*, uint32_t) {}
__attribute__((weak)) void msglog_AddSystem(const char*, uint32_t) {}
__attribute__((weak)) void sdef_PlayAt(int32_t, int32_t, int32_t, int32_t) {}
__attribute__((weak)) void player_Tick() {}
__attribute__((weak)) void evt_TickStaggered() {}
