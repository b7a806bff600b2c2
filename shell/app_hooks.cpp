// The one place that wires the world to the modules above it. The world
// simulation sits below the renderer, the session, the HUD and the sound
// modules, so it reaches them through hook tables that start-up fills here:
// the movement hooks (copied whole by move_SetHooks) and the line-of-sight
// geometry. Each module adds its own entries to this file when it lands.
#include "audio/sdef.h"
#include "core/session.h"
#include "frontend/pre.h"
#include "hud/font.h"
#include "platform/blit.h"
#include "render/combatmodels.h"
#include "render/gun.h"
#include "render/losfaces.h"
#include "render/mshape.h"
#include "render/workers.h"
#include "session/client.h"
#include "session/cmdwords.h"
#include "session/rules.h"
#include "session/server.h"
#include "shell/app.h"
#include "world/announce.h"
#include "world/cmd.h"
#include "world/effects.h"
#include "world/chat.h"
#include "world/combat.h"
#include "world/demo.h"
#include "world/evt.h"
#include "world/fire.h"
#include "world/game.h"
#include "world/group.h"
#include "world/item.h"
#include "world/move.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/round.h"
#include "world/wpn.h"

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

// Touch rules that reach the server's services.
void ammoRefill(DCB* player, DCB*) { server_NotifyAmmoRefill(player); }
void itemRefill(DCB* player, DCB*) { server_NotifyItemRefill(player); }
// A death, credited to the object that struck the victim last.
void killed(DCB* victim) { server_ObjectKilled(victim, victim ? dcb_Deref(victim->owner) : nullptr); }

// The local player's shot widens the reticle while the spread option is on:
// the recoil value grows by the weapon's step up to its limit, timed from
// the client's unpaused ticks.
void recoil(DCB*) {
  if (!(g_session.gameOptions & (g_session.multiplayer ? 0x800u : 0x1000u))) return;
  PlayerState* ps = player_State();
  const PlayerWeapon* w = ps ? wpn_Weapon(ps->weapon) : nullptr;
  if (!w) return;
  ps->recoil = ps->recoil + w->recoilStep > w->recoilLimit ? w->recoilLimit : ps->recoil + w->recoilStep;
  ps->recoilBase = int32_t(client_FrameCount(1));
}
void hurtFlash(DCB*) { player_DamageFlash(); }  // the local soldier was hit

// The local player's sounds: its own, and those heard at its soldier.
void playerSound(int32_t id) { sdef_Play(id); }

// The host acts of the typed commands, through the server's own checks.
void hostKick(int32_t slot) { server_HostKick(slot); }
void hostBan(int32_t slot) { server_HostBan(slot); }
void hostDelay(int32_t value) { server_SetDelay(value); }
void hostResetGames() { server_HostResetGames(); }
int slotInUse(int32_t slot) { return server_Slot(slot) && server_Slot(slot)->inUse; }

void installPlayerAndCommands() {
  PlayerHooks p{};
  p.sound = playerSound;
  p.soundAt = sdef_PlayAt;
  p.soundDelayed = sdef_PlayAtDelayed;
  p.placeObject = client_SendPlaceObject;
  p.removePlaced = client_SendRemovePlacedObjects;
  p.fireMissionRequest = client_SendFireMissionRequest;
  p.chatLine = msglog_AddChat;
  p.systemLine = msglog_AddSystem;
  p.drawGunModel = gun_Draw;
  player_SetHooks(&p);
  CmdHooks c{};
  c.record = demo_RecordHook;      // each executed command, reverse bit and all
  c.playback = demo_PlaybackHook;  // the playback's due records
  c.serverWord = cmdwords_Find;    // a line starting with a server word goes to the server
  c.sendTyped = cmdwords_Send;
  c.kick = hostKick;
  c.ban = hostBan;
  c.netDelay = hostDelay;
  c.resetGames = hostResetGames;
  c.slotInUse = slotInUse;
  cmd_SetHooks(&c);
}
// The logs wrap with the small HUD font. Until the HUD's layout points give
// each log's area, both logs wrap at the frame width.
int logWrapWidth(int) { return app_display.width; }
int logCountWrapped(char* text, int width) { return font_CountWrappedLines(hud_FontSmall(), text, width, 0); }

// The spam filter and the chat wait count the client's ticks.
int32_t chatTicks() { return int32_t(client_FrameCount(0)); }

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
  installPlayerAndCommands();  // the commands and the local player reach sounds, the client and the logs
  losfaces_Install();  // line of sight sees the models of decorations and items
  combatmodels_Install();  // rounds and blasts see models, persons' parts, muzzles
  plat_SetRowRunner(workers_Rows);  // the present's frame copy spreads over the drawing threads

  client_InstallFireHooks();  // fired rounds and aim points reach the client
  CombatHooks c{};
  c.soundAt = sdef_PlayAt;
  c.soundDelayed = sdef_PlayAtDelayed;
  c.soundOwn = sdef_Play;
  c.soundRange = sdef_GetRange;
  c.attachAmbient = attachAmbient;
  c.broadcastExplosion = server_BroadcastExplosion;  // explosions and attached effects reach every player
  c.broadcastObjectSpawn = server_BroadcastObjectSpawn;
  c.destroyBuildings = server_DestroyBuildings;
  c.recoil = recoil;
  c.hurtFeedback = hurtFlash;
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
  h.hurtFeedback = hurtFlash;  // falls and hazards flash the local player's view
  h.broadcastActivated = server_BroadcastActivated;
  h.healPlayer = server_HealPlayer;
  h.ammoRefill = ammoRefill;
  h.itemRefill = itemRefill;
  h.mineExplosion = server_MineExplosion;
  h.flagReturned = server_AnnounceFlagReturned;
  h.flagCaptured = server_FlagCaptured;
  h.stance = cmd_StanceHook;  // the local player's crouch, prone and stand requests
  h.pickUp = dcb_PickUp;
  h.returnToStart = group_ReturnToStartHook;
  move_SetHooks(&h);

  AnnounceHooks a{};  // destroyed targets reach the server's rules
  a.targetDestroyed = server_TargetDestroyed;
  announce_SetHooks(&a);

  ScriptHooks e{};
  e.triggeredText = game_ShowTriggeredText;  // action 6
  e.systemMessage = scriptSystemMessage;
  e.gameText = scriptGameText;
  e.debugBits = scriptDebugBits;
  e.endRound = server_EndRound;  // actions 8, 9, 10
  e.objectKilled = killed;       // kills, credited to whoever struck last
  e.playerKilled = killed;
  e.eventSound = server_BroadcastEventSound;
  e.flagTaken = server_AnnounceFlagTaken;
  e.objectRemoved = server_BroadcastObjectRemoved;
  evt_SetHooks(&e);

  GameHooks g{};
  g.postMenu = pre_PostMenuScreen();            // the screen after a mission
  g.recordMissionResult = pre_RecordMissionResult;  // the operative's statistics
  g.applyKeyBindings = pre_ApplyKeyBindings;        // the operative's keys
  game_SetHooks(&g);

  MsglogHooks ml{};
  ml.wrapWidth = logWrapWidth;
  ml.countWrapped = logCountWrapped;
  msglog_SetHooks(&ml);

  ChatHooks ch{};
  ch.send = client_SendChat;  // message 18 to the server
  ch.ticks = chatTicks;
  chat_SetHooks(&ch);
}
