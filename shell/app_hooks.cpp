// The one place that wires the world to the modules above it. The world
// simulation sits below the renderer, the session, the HUD and the sound
// modules, so it reaches them through hook tables that start-up fills here:
// the movement hooks (copied whole by move_SetHooks) and the line-of-sight
// geometry. Each module adds its own entries to this file when it lands.
#include "frontend/pre.h"
#include "render/losfaces.h"
#include "shell/app.h"
#include "world/game.h"
#include "world/move.h"

void app_InstallWorldHooks() {
  losfaces_Install();  // line of sight sees the models of decorations and items

  MoveHooks h{};
  move_SetHooks(&h);

  GameHooks g{};
  g.postMenu = pre_PostMenuScreen();            // the screen after a mission
  g.recordMissionResult = pre_RecordMissionResult;  // the operative's statistics
  game_SetHooks(&g);
}
