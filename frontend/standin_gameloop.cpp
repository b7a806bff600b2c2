// Stand-in until "Post Menu" and the operative profiles land: after a
// mission the program goes back to the main menu screen, or ends on end code
// 2; no profile is kept. Weak, so the real definitions replace them.
#include "core/state.h"
#include "frontend/pre.h"
#include "shell/app.h"
#include "world/game.h"

namespace {
void postInit() { state_SetNext(g_game.endCode == GAME_END_QUIT ? nullptr : &app_mainMenuScreen); }
const ScreenRecord kPostMenu = {"Post Menu", postInit, nullptr, nullptr, nullptr};
}  // namespace

__attribute__((weak)) const ScreenRecord* pre_PostMenuScreen() { return &kPostMenu; }
__attribute__((weak)) void pre_RecordMissionResult() {}
