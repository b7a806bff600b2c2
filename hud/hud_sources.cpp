// The HUD's readings of the game, with the default sources.
#include "hud/hud_internal.h"

#include "session/client.h"
#include "session/server.h"
#include "world/cmd.h"
#include "world/evt.h"
#include "world/game_frame.h"
#include "world/move.h"
#include "world/msglog.h"
#include "world/player.h"

namespace {

// Routes the HUD's readings of the game through one replaceable table of function pointers:
// hud_Src() hands out the active copy, which starts as kDefaults, and hud_SetSources swaps the
// table as a whole, so a caller's own table must fill in every entry the HUD will call.
void weapon(PlayerWeaponReadout* out) { *out = player_WeaponInfo(); }
int paused() { return move_Paused() ? 1 : 0; }

// Entries match the HudSources fields by position, so both orders must change together.
const HudSources kDefaults = {
    weapon,
    player_NavPoint,
    msglog_Line,
    msglog_PromptOpen,
    msglog_PromptTitle,
    msglog_PromptText,
    evt_GetObjectiveBits,
    client_GetBreathTicks,
    client_GetRespawnSeconds,
    client_GetStartCountdown,
    client_GetSilenceSeconds,
    client_GameEnded,
    client_Scoreboard,
    server_HostLeftFlag,
    paused,
    cmd_RunLine,
    game_SetVideoMode,
};
HudSources g_src = kDefaults;

}  // namespace

const HudSources& hud_Src() { return g_src; }
void hud_SetSources(const HudSources* sources) { g_src = sources ? *sources : kDefaults; }
