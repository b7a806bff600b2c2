// The one place that wires the world to the modules above it. The world
// simulation sits below the renderer, the session, the HUD and the sound
// modules, so it reaches them through hook tables that start-up fills here:
// the movement hooks (copied whole by move_SetHooks) and the line-of-sight
// geometry. Each module adds its own entries to this file when it lands.
#include "audio/sdef.h"
#include "frontend/pre.h"
#include "render/combatmodels.h"
#include "render/losfaces.h"
#include "render/mshape.h"
#include "session/client.h"
#include "shell/app.h"
#include "world/effects.h"
#include "world/combat.h"
#include "world/evt.h"
#include "world/fire.h"
#include "world/game.h"
#include "world/group.h"
#include "world/item.h"
#include "world/move.h"
#include "world/obj.h"
#include "world/round.h"

namespace {

// The sound listener follows the local soldier (a camera that takes over the
// view will take over the listener when the cameras land).
void updateListener() {
  const DCB* d = obj_LocalSoldier();
  if (!d || d->itemIndex == 0) return;
  sdef_SetListener(d->x, d->y, d->z, d->heading, static_cast<int32_t>(d->pitch));
}

// A round's looping sound (item 4042's) follows it.
void attachAmbient(DCB* object, int32_t id) { sdef_AttachEmitter(object, id, 0, 0); }

// A person's phrase of its phrase set, one unit above it, at the speed of sound.
void phraseSound(DCB* person, int32_t event) {
  if (!person) return;
  const int32_t id = item_PhraseSound(person->def, event);
  if (id) sdef_PlayAtDelayed(id, person->x, person->y, person->z + 0x10000);
}

// The mission scripts' texts: the green line of a team order, and the game
// table's texts (a missing one reads as its key).
void scriptSystemMessage(uint32_t colour, const char* text) { game_SystemMessage(text, colour); }
const char* scriptGameText(const char* group, const char* key) {
  const char* t = game_Text(group, key);
  return t && t[0] ? t : nullptr;
}
uint32_t scriptDebugBits() { return g_game.debugFlags; }

}  // namespace

void app_InstallWorldHooks() {
  losfaces_Install();  // line of sight sees the models of decorations and items
  combatmodels_Install();  // rounds and blasts see models, persons' parts, muzzles

  client_InstallFireHooks();  // fired rounds and aim points reach the client
  CombatHooks c{};
  c.soundAt = sdef_PlayAt;
  c.soundDelayed = sdef_PlayAtDelayed;
  c.soundOwn = sdef_Play;
  c.soundRange = sdef_GetRange;
  c.attachAmbient = attachAmbient;
  combat_SetHooks(&c);

  MoveHooks h{};
  h.modelShape = mshape_Shape;  // persons collide with the models of decorations and items
  h.modelPart = mshape_Part;
  h.sound = sdef_PlayAt;
  h.phraseSound = phraseSound;
  h.updateListener = updateListener;
  h.rounds = round_TickHook;
  h.blasts = round_BlastHook;
  h.effect = fx_EffectHook;
  h.noise = fx_NoiseHook;
  h.attachedEffect = fx_AttachedEffectHook;
  h.dropParachute = fx_DropParachuteHook;
  h.deathSlot = fire_DeathSlotHook;
  h.pickUp = dcb_PickUp;
  h.returnToStart = group_ReturnToStartHook;
  move_SetHooks(&h);

  ScriptHooks e{};
  e.triggeredText = game_ShowTriggeredText;  // action 6
  e.systemMessage = scriptSystemMessage;
  e.gameText = scriptGameText;
  e.debugBits = scriptDebugBits;
  evt_SetHooks(&e);

  GameHooks g{};
  g.postMenu = pre_PostMenuScreen();            // the screen after a mission
  g.recordMissionResult = pre_RecordMissionResult;  // the operative's statistics
  game_SetHooks(&g);
}
