// The one place that wires the world to the modules above it. The world
// simulation sits below the renderer, the session, the HUD and the sound
// modules, so it reaches them through hook tables that start-up fills here:
// the movement hooks (copied whole by move_SetHooks) and the line-of-sight
// geometry. Each module adds its own entries to this file when it lands.
#include "render/combatmodels.h"
#include "render/losfaces.h"
#include "shell/app.h"
#include "world/effects.h"
#include "world/fire.h"
#include "world/move.h"
#include "world/round.h"

void app_InstallWorldHooks() {
  losfaces_Install();  // line of sight sees the models of decorations and items
  combatmodels_Install();  // rounds and blasts see models, persons' parts, muzzles

  MoveHooks h{};
  h.rounds = round_TickHook;
  h.blasts = round_BlastHook;
  h.effect = fx_EffectHook;
  h.noise = fx_NoiseHook;
  h.attachedEffect = fx_AttachedEffectHook;
  h.dropParachute = fx_DropParachuteHook;
  h.deathSlot = fire_DeathSlotHook;
  move_SetHooks(&h);
}
