// Stand-ins for what the HUD reads from modules still being written: the
// local player's weapon read-out and navigation point, the command line
// runner, the message logs and prompt, and the map view. Weak, so the real
// definitions replace them.
#include "hud/mapv.h"
#include "world/cmd.h"
#include "world/msglog.h"
#include "world/player.h"

__attribute__((weak)) PlayerWeaponReadout player_WeaponInfo() { return PlayerWeaponReadout{"", 0, 0, 0, 0, 0, 0}; }
__attribute__((weak)) DCB* player_NavPoint() { return nullptr; }
__attribute__((weak)) void cmd_RunLine(const char*) {}
__attribute__((weak)) const char* msglog_Line(int, int, uint32_t*) { return nullptr; }
__attribute__((weak)) int msglog_PromptOpen() { return 0; }
__attribute__((weak)) const char* msglog_PromptTitle() { return ""; }
__attribute__((weak)) const char* msglog_PromptText() { return ""; }
__attribute__((weak)) void mapv_Draw(DrawSurface*, int, int, int, int, int32_t, int, int) {}
