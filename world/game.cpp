// The Game Loop screen: mission start, one tick, one frame, the end codes,
// the in-place restart and the exit.
#include "world/game.h"

#include <cstdio>
#include <cstring>

#include "audio/dlg.h"
#include "audio/sdef.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/math.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "gfx2d/surf.h"
#include "gfx2d/tex.h"
#include "hud/cmap.h"
#include "hud/font.h"
#include "hud/hud.h"
#include "hud/mapv.h"
#include "render/cam.h"
#include "render/modelbin.h"
#include "render/rast.h"
#include "render/tview.h"
#include "session/client.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "shell/vid.h"
#include "world/cmd.h"
#include "world/dcb.h"
#include "world/demo.h"
#include "world/effects.h"
#include "world/evt.h"
#include "world/game_frame.h"
#include "world/group.h"
#include "world/hash.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/round.h"
#include "world/terrain.h"
#include "world/wthr.h"

GameLoopState g_game;

namespace {

GameHooks g_hooks{};
StringTable* g_missionTable = nullptr;
FILE* g_hashLog = nullptr;

const char kWaitPicture[] = "br2_wait.pcx";
const char kLoadingGroup[] = "Loading Text";
const char kMissionLoadFailed[] = "Unable to load mission file!";

const ScreenRecord kGameLoopScreen = {"Game Loop", game_Enter, game_Tick, game_Draw, game_LoopExit};

bool isServer() { return !g_session.multiplayer || g_session.serverHere; }
bool isNetworkClient() { return g_session.multiplayer && !g_session.serverHere; }

const char* tableText(const StringTable* table, const char* group, const char* id) {
  if (!table) return "";
  if (g_game.debugFlags & GAME_DEBUG_TEXT_IDS) return "&";
  const char* t = strtbl_Text(table, group, id);
  return t ? t : "";
}

// Darkens every frame pixel to half and presents (exit and restart).
void darkenAndPresent() {
  uint32_t* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  if (!fb || app_display.width <= 0 || app_display.height <= 0) return;
  const size_t n = size_t(app_display.width) * size_t(app_display.height);
  for (size_t i = 0; i < n; i++) fb[i] = (fb[i] & 0xfefefefeu) >> 1;
  app_PresentFrame();
}

// The wait picture over the whole frame.
void showWaitScreen() {
  DrawSurface* s = game_BeginFrame(surf_Frame());
  if (!s) return;
  const int boxes = file_SetErrorBoxes(0);
  TexImage8 image;
  tex_ClearPcx(&image);
  if (file_Exists(kWaitPicture) && tex_LoadPcx(&image, kWaitPicture) == 0) {
    tex_ScaleImage8To32(&image, s->width, s->height, s->pixels);
    app_PresentFrame();
  }
  tex_FreePcx(&image);
  file_SetErrorBoxes(boxes);
}

void loadMissionTable() {
  if (g_missionTable) strtbl_Free(g_missionTable);
  g_missionTable = nullptr;
  // The table is named in the header of the mission about to load; the
  // loaded header is still the last mission's (or none) at this point.
  MissionHeader h{};
  const int got = g_session.missionOnDisk ? mission_ReadHeaderPlain(g_session.missionFile, &h)
                                          : mission_ReadHeader(g_session.missionFile, &h);
  char name[64];
  if (!got || !game_MissionTableName(h.dialogue, name, sizeof name)) return;
  const int boxes = file_SetErrorBoxes(0);
  if (file_Exists(name)) g_missionTable = strtbl_Load(name);
  file_SetErrorBoxes(boxes);
}

// Loads the mission file; a failure is fatal. False when the start must end.
bool loadMissionFile() {
  const int plain = g_session.missionOnDisk ? 1 : 0;
  if (mission_LoadWorld(g_session.missionFile, g_missionTable, plain)) return true;
  app_FatalMessage(kMissionLoadFailed);
  return false;
}

void setWindByMode(int32_t mode) {
  const MissionHeader* h = mission_Header();
  switch (mode) {
    case 0: wthr_SetWind(h->windDirection, h->windSpeed); break;
    case 1: wthr_SetWind(0, 0); break;
    case 2: wthr_SetRandomWind(); break;
    default: break;
  }
}

void loadTerrain() {
  const MissionHeader* h = mission_Header();
  uint32_t water = 0;
  if (h->flags & MISSION_F_TERRAIN_PARAM)
    water = 0x80000000u | (uint32_t(int64_t(h->terrainParam) * 32768) & 0x7fffffffu);
  TerrSkyOverride sky{};
  std::memcpy(sky.skyMap, h->appearance[0], sizeof sky.skyMap - 1);
  std::memcpy(sky.skyPalette, h->appearance[1], sizeof sky.skyPalette - 1);
  sky.skyHeight = h->appearanceValue[0];
  sky.horizon = h->appearanceValue[1];
  sky.gamma = h->appearanceBytes[0];
  sky.saturation = h->appearanceBytes[1];
  sky.filterRed = h->appearanceBytes[2];
  sky.filterGreen = h->appearanceBytes[3];
  sky.filterBlue = h->appearanceBytes[4];
  const int night = (h->flags & MISSION_F_NIGHT) ? 1 : 0;
  terr_Load(h->terrain, water, night, sky.skyMap[0] ? &sky : nullptr);
  if (h->flags & MISSION_F_FOG_LEVEL) terr_SetFogLevel(h->fogLevel);
  if (h->flags & MISSION_F_FOG_COLOUR) terr_SetFogColour(uint32_t(h->fogColour));
}

void setPrecipitation() {
  const MissionHeader* h = mission_Header();
  if (h->flags & MISSION_F_WEATHER) wthr_SetKind(h->weather);
}

void freeAnimPlayers() {
  for (int32_t s = 0; s < dcb_TableSize(DCB_ORGANICS); s++) {
    DCB* d = dcb_At(DCB_ORGANICS, s);
    if (d && d->anim) {
      ksa_FreePlayer(d->anim);
      d->anim = nullptr;
    }
  }
}

// The mission's end: end events, the carried flags, the profile, the
// settings.
//
// The session's renderer and resolution are left as they stand: they are
// the player's choice, which the resolution and full-screen keys update as
// the display takes each change. The mode shown now may be one the player
// never chose: the menus' 640x480 left over when the display refused the
// chosen mode at the start, the commander's map's 640x480, or the window
// the shutdown puts up when the program is closed mid-mission. Copying
// that back would overwrite the player's setting in "br2.cfg".
void recordMissionEnd() {
  if (isServer()) evt_RunEnd();
  g_game.missionFlags = evt_MissionFlags();
  if (!g_session.multiplayer && client_MissionResult() == 1) g_session.campaignProgress = g_game.missionFlags;
  if (g_hooks.recordMissionResult) g_hooks.recordMissionResult();
  settings_FromSession();
}

void writeHashLine() {
  if (!g_hashLog) return;
  std::fprintf(g_hashLog, "%d %016llx %016llx\n", int(g_game.tick), static_cast<unsigned long long>(hash_World()),
               static_cast<unsigned long long>(server_SessionDigest()));
}

void restartInPlace() {
  darkenAndPresent();
  sdef_RestartMission();  // every sound and loop stopped, far sounds still on their way dropped
  // Each run is its own demo: the next start opens a new recording.
  demo_CloseRecording();
  recordMissionEnd();
  server_ResetRound();
  freeAnimPlayers();
  mission_ClearWorld();
  // All that feeds the world starts as on a fresh start.
  g_session.gameOptions = g_game.savedGameFlags;
  wthr_Clear();
  g_game.restarts++;
  game_StartMission(1);
}

void ignoreMouse(uint32_t, uint32_t) {}

void takeStatistics() {
  const uint32_t now = sys_GetTicks();
  g_game.framesPerSecond = g_game.framesCounted;
  g_game.framesCounted = 0;
  g_game.timerTicksPerSecond = now - g_game.timerMark;
  g_game.timerMark = now;
  g_game.bytesPerSecond = client_TakeBytesReceived();
}

}  // namespace

const ScreenRecord* game_LoopScreen() { return &kGameLoopScreen; }

void game_SetHooks(const GameHooks* hooks) { g_hooks = hooks ? *hooks : GameHooks{}; }
const GameHooks& game_Hooks() { return g_hooks; }

const char* game_Text(const char* group, const char* id) { return tableText(app_GameTable(), group, id); }
const char* game_MissionText(const char* group, const char* id) { return tableText(g_missionTable, group, id); }
const char* game_WeaponText(const char* group, const char* id) { return tableText(app_WeaponTable(), group, id); }

void game_ShowTriggeredText(int32_t n) {
  char id[16];
  std::snprintf(id, sizeof id, "ID%03i", int(n));
  const char* t = game_MissionText("Triggered Text", id);
  if (t[0]) game_SystemMessage(t, 0xffffffffu);
}

void game_SystemMessage(const char* text, uint32_t colour) { msglog_AddSystem(text, int32_t(colour)); }

bool game_MissionTableName(const char* dialogue, char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  if (!dialogue) return false;
  const char* base = dialogue;
  for (const char* p = dialogue; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  if (!base[0] || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return false;
  const char* dot = std::strrchr(base, '.');
  const int stem = int(dot && dot != base ? dot - base : std::strlen(base));
  if (stem + 5 > size) return false;
  std::snprintf(out, size_t(size), "%.*s.bin", stem, base);
  return true;
}

void game_PrintLoading(const char* id) {
  DrawSurface* s = game_BeginFrame(surf_Frame());
  const int y = g_game.loadingY;
  g_game.loadingY += GAME_LOADING_STEP;
  if (!s) return;
  const char* t = game_Text(kLoadingGroup, id);
  if (!t[0]) return;
  surf_PrintText(s, GAME_LOADING_X, y, 0, t, hud_FontSmall(), GAME_LOADING_COLOUR, 0);
  app_PresentFrame();
}

void game_Enter() {
  g_game = GameLoopState{};
  game_StartMission(0);
}

void game_StartMission(int restart) {
  const bool fresh = restart == 0;
  // 1.
  server_SetInMission(0);
  math_SetSeed(GAME_RANDOM_SEED);
  math_SetSeed2(GAME_RANDOM_SEED);
  surf_ResetClip(surf_Frame());
  server_Poll();
  // 2.
  if (fresh) {
    settings_ToSession();
    g_game.nameTags = 1;
    // No profile gear at all (the mission started without the menus): the
    // briefing's defaults (sidearm, primary, secondary, accessory) and the
    // first grenade.
    bool gear = false;
    for (int32_t v : g_session.loadout) gear = gear || v != 0;
    if (!gear && !g_session.multiplayer) {
      static const int32_t kDefaultGear[SESSION_LOADOUT] = {5, 10, 21, 1, 26};
      for (int i = 0; i < SESSION_LOADOUT; i++) g_session.loadout[i] = kDefaultGear[i];
    }
    evt_ResetToggle();  // trigger 4 reads set only after a restart in place
  }
  // 4 before 3: a playback's header holds the carried flags the mission starts from.
  if (app_switches.demoPlayback && !demo_Playing()) {
    if (demo_OpenPlayback(app_switches.demoName)) g_session.campaignProgress = demo_PlaybackFlags();
  }
  // 3.
  g_game.missionFlags = g_session.campaignProgress;
  evt_SetMissionFlags(g_game.missionFlags);
  g_game.savedGameFlags = g_session.gameOptions;
  client_ClearResult();
  server_Poll();
  // 5.
  if (fresh) showWaitScreen();
  hud_LoadFonts(app_display.width);
  server_Poll();
  // 6.
  msglog_Clear();
  server_SetRoundOver(0);
  g_game.timeLeft = -1;
  g_game.loadingY = GAME_LOADING_Y;
  move_Reset();
  obj_Reset();
  // 7.
  if (restart) {
    if (!loadMissionFile()) return;
    game_TranslateWeapons();
    setWindByMode(g_session.spWindMode);
  } else if (isNetworkClient()) {
    game_PrintLoading("STRLTEXT2");
    int r = client_Join();
    if (r == 0) {
      game_PrintLoading("STRLTEXT3");
      r = client_WaitReady();
    }
    if (r == 1) {
      state_SetNext(&kGameLoopScreen);
      return;
    }
    if (r == 2 || r == 3) {
      g_game.endCode = GAME_END_EXIT;
      state_SetNext(g_hooks.postMenu);
      return;
    }
    wthr_SetWind(mission_Header()->windDirection, mission_Header()->windSpeed);
  } else {
    if (!g_session.multiplayer) {
      uint8_t loadout[SESSION_LOADOUT];
      for (int i = 0; i < SESSION_LOADOUT; i++) loadout[i] = uint8_t(g_session.loadout[i]);
      server_SetHostInfo(g_session.playerName, g_session.bodyType, g_session.secondBody, loadout);
    }
    game_PrintLoading("STRLTEXT1");
    loadMissionTable();
    if (!loadMissionFile()) return;
    game_TranslateWeapons();
    // 8.
    setWindByMode(g_session.multiplayer ? g_session.mpWindMode : g_session.spWindMode);
    if (g_session.multiplayer && g_session.gameType != 0 && g_session.timeLimit > 0)
      g_game.timeLeft = game_TimeLimitTicks(g_session.timeLimit);
  }
  server_SetTimeLeft(g_game.timeLeft);  // the server reports it to the players
  server_Poll();
  game_PrintLoading("STRLTEXT4");
  // 9.
  game_LoadMissionModels();
  modelbin_PrepareCollision();  // each model's reach and half-size for the near lists
  game_NameSpecialObjects();
  round_InitAll();
  server_Poll();
  // 10.
  if (fresh) {
    game_PrintLoading("STRLTEXT5");
    loadTerrain();
    if (app_gameEnded) return;
  }
  setPrecipitation();
  server_Poll();
  // 11.
  if (isServer()) game_SettleObjects();
  // 12.
  if (fresh) {
    game_PrintLoading("STRLTEXT6");
    tview_AdjustPalette();
    modelbin_AdjustPalettes();
    game_PrintLoading("STRLTEXT7");
    game_PrintLoading("STRLTEXT8");
    hud_InitColours();
    game_PrintLoading("STRLTEXT9");
    sdef_LoadBanks("br2.pwf", "new.pwf");
  }
  server_Poll();
  // 13.
  tview_InvalidateTiles();
  mapv_ClearItems();
  sdef_AttachMarkerSounds();
  dcb_ClearDangerZones();
  server_ClearReceivedScores();
  // 14.
  if (const char* fault = modelbin_IntegrityCheck()) {
    if (fault[0]) {
      app_FatalMessage(fault);
      return;
    }
  }
  server_Poll();
  // 15.
  if (fresh) {
    rast_InitSpanReciprocals();
    game_SetVideoMode(g_session.renderer, g_session.resolution, 0);
    game_BeginFrame(surf_Frame());
    modelbin_PrepareHwTextures();
    tview_SetupWater();
    game_SetViewRows(0, 0);
    hud_LoadFonts(app_display.width);
    hud_Load(app_display.width);
    hud_ResetMission();
  }
  server_Poll();
  // 16.
  client_SendPlayerInfo();
  input_SetMouseHandler(ignoreMouse);
  g_game.endCode = GAME_END_NONE;
  hud_CloseEscapeBox();
  g_game.debugFlags = 0;
  // 17.
  move_InitNearLists();
  if (isServer()) {
    evt_RunStart();
    mission_InitGroups();
    server_CountSpawnPoints();
  }
  // 18.
  hud_SetScorePage(0);
  cmd_StartMission();
  client_ClearLocalFlags();
  g_game.tick = 0;
  server_CreatePlayerSoldiers();
  player_Attach();
  // 19.
  if (g_session.multiplayer) {
    if (g_session.serverHere) server_StartVoice();
    client_RegisterVoice();
  }
  // 20.
  cmap_Close();
  cam_Follow(player_Soldier(), CAM_EYE);
  // 21.
  if (app_switches.demoRecord) demo_OpenRecording();  // a playback too: the played records are copied
  cmd_ResetInput();
  // 22.
  server_SetInMission(1);
  g_game.started = 1;
  g_game.timerMark = sys_GetTicks();
}

int32_t game_Tick() {
  // 1.
  if (state_GetNext()) return 1;
  // A start that ended in a fatal message has shut the program down: no tick
  // runs on a half-loaded world.
  if (app_gameEnded) {
    state_SetNext(nullptr);
    return 1;
  }
  // 2.
  dlg_Tick(g_game.frameDrawn);
  g_game.frameDrawn = 0;
  // 3.
  const int paused = move_Paused() ? 1 : 0;
  client_CountFrames();
  // 4.
  if (isServer() && !paused && !g_game.menuOverlay && server_Countdown() <= 0 && g_game.timeLeft > 0)
    g_game.timeLeft--;
  server_SetTimeLeft(g_game.timeLeft);
  // 5.
  util_ProfileSection(9);
  g_game.tick = math_WrapAdd(g_game.tick, 1);
  sys_PumpMessages();
  sdef_UpdateAmbient();
  // Nothing drawn changes the world: the muzzle flashes of the last tick end here.
  for (int32_t s = 0; s < dcb_TableSize(DCB_ORGANICS); s++) {
    DCB* d = dcb_At(DCB_ORGANICS, s);
    if (d && d->itemIndex) d->flags &= ~(DCB_F_FIRED_A | DCB_F_FIRED_B);
  }
  // 6.
  util_ProfileSection(10);
  cmd_Tick();
  // 7.
  util_ProfileSection(11);
  client_Frame();
  sdef_TickDelayed();
  // 8.
  util_ProfileSection(12);
  move_WorldTick(g_game.tick);
  if (const DCB* me = player_Soldier()) {
    wthr_Update(me->x, me->y, me->z);
  } else if (const DCB* t = cam_Target()) {
    wthr_Update(t->x, t->y, t->z);
  } else {
    wthr_Update(0, 0, 0);
  }
  // 9.
  util_ProfileSection(14);
  server_Frame();
  game_TickCamera();
  cam_Smooth();
  // 10.
  util_ProfileSection(15);
  if (++g_game.statTicks >= GAME_TICKS_PER_SECOND) {
    takeStatistics();
    g_game.statTicks -= GAME_TICKS_PER_SECOND;
  }
  writeHashLine();
  // 11.
  if (g_game.endCode == GAME_END_RESTART && !demo_Playing() && !app_gameEnded) {
    if (!g_session.multiplayer) {
      restartInPlace();
      return 0;
    }
    if (isNetworkClient() && g_session.gameType != 0) {
      state_SetNext(&kGameLoopScreen);
      return 1;
    }
  }
  if (app_gameEnded) {
    state_SetNext(nullptr);
    return 1;
  }
  if (g_game.endCode == GAME_END_NONE) return 0;
  state_SetNext(g_hooks.postMenu);
  return 1;
}

void game_Draw() {
  util_ProfileSection(7);
  if (g_session.multiplayer && g_session.serverHere && (!g_session.localPlayer || game_StatusPanelShown())) {
    server_DrawStatus();
  } else {
    game_RenderFrame();
  }
  g_game.framesCounted++;
  g_game.frameDrawn = 1;
  util_ProfileSection(15);
}

void game_LoopExit() {
  // 1.
  darkenAndPresent();
  // 2.
  const bool playedBack = demo_Playing() != 0;
  // 3 before 2: closing a playback puts the session's own values back,
  // the game options among them.
  g_session.gameOptions = g_game.savedGameFlags;
  demo_CloseRecording();
  demo_ClosePlayback();
  cmd_EndMission();
  if (playedBack) g_game.endCode = GAME_END_QUIT;
  server_Poll();
  sdef_Shutdown();
  wthr_Clear();
  // 4. A played mission leaves the settings file and the profile alone.
  if (g_game.started && !playedBack) recordMissionEnd();
  if (g_game.started && playedBack && isServer()) evt_RunEnd();
  // 5.
  server_ResetRound();
  hud_FreeFonts();
  terr_Free();
  freeAnimPlayers();
  mission_ClearWorld();
  modelbin_FreeAll();
  ksa_FreeCache();
  item_ClearModels();
  if (g_missionTable) strtbl_Free(g_missionTable);
  g_missionTable = nullptr;
  g_game.started = 0;
}

int32_t game_AddSaturated(int32_t a, int32_t b) {
  const int64_t v = int64_t(a) + int64_t(b);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

int32_t game_TimeLimitTicks(int32_t minutes) {
  const int64_t v = (int64_t(minutes) * 60000) >> 4;
  return v > INT32_MAX ? INT32_MAX : v < -1 ? -1 : int32_t(v);
}

void game_OpenHashLog(const char* path) {
  game_CloseHashLog();
  if (path && path[0]) g_hashLog = std::fopen(path, "w");
}

void game_CloseHashLog() {
  if (g_hashLog) std::fclose(g_hashLog);
  g_hashLog = nullptr;
}

bool game_PrepareSinglePlayer(const char* missionName) {
  if (!missionName || !missionName[0] || std::strlen(missionName) >= SESSION_MISSION_LEN) return false;
  for (const char* p = missionName; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') return false;
  if (std::strcmp(missionName, "..") == 0 || std::strcmp(missionName, ".") == 0) return false;
  settings_ToSession();
  std::snprintf(g_session.missionFile, sizeof g_session.missionFile, "%s", missionName);
  g_session.missionOnDisk = 0;
  if (g_settings.dedicated) {
    // A dedicated host: a network game served here with no local player,
    // its game type and service from the settings.
    g_session.multiplayer = 1;
    g_session.service = g_settings.mp_service;
    g_session.serverHere = 1;
    g_session.localPlayer = 0;
    g_session.gameType = g_settings.mp_gametype;
    return true;
  }
  g_session.multiplayer = 0;
  g_session.serverHere = 1;
  g_session.localPlayer = 1;
  g_session.gameType = 0;
  g_session.replay = 0;
  if (g_hooks.applyKeyBindings) g_hooks.applyKeyBindings();
  return true;
}
