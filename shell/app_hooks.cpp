// The one place that wires the world to the modules above it. The world
// simulation sits below the renderer, the session, the HUD and the sound
// modules, so it reaches them through hook tables that start-up fills here:
// the movement hooks (copied whole by move_SetHooks) and the line-of-sight
// geometry. Each module adds its own entries to this file when it lands.
#include "render/losfaces.h"
#include "render/mshape.h"
#include "session/client.h"
#include "shell/app.h"
#include "world/move.h"

void app_InstallWorldHooks() {
  losfaces_Install();  // line of sight sees the models of decorations and items

  client_InstallFireHooks();  // fired rounds and aim points reach the client

  MoveHooks h{};
  h.modelShape = mshape_Shape;  // persons collide with the models of decorations and items
  h.modelPart = mshape_Part;
  move_SetHooks(&h);
}
