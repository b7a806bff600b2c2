// The game main: start-up in its fixed order, the screens, shutdown.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "audio/cda.h"
#include "audio/sbf.h"
#include "audio/snd.h"
#include "core/file.h"
#include "core/math.h"
#include "core/mem.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/strtbl.h"
#include "core/util.h"
#include "frontend/cs.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "gfx2d/vblit.h"
#include "hud/cmap.h"
#include "platform/plat.h"
#include "render/rast.h"
#include "render/tview.h"
#include "session/client.h"
#include "session/com.h"
#include "session/net.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/input.h"
#include "world/cmd.h"
#include "render/modelbin.h"
#include "render/mdl.h"
#include "render/rend.h"
#include "audio/sdef.h"
#include "shell/sys.h"
#include "shell/vid.h"
#include "world/game.h"
#include "world/item.h"
#include "world/ksa.h"
#include "world/terrain.h"
#include "world/wpn.h"

namespace {

// app_ResetStartup leaves this alone, so a trace set before app_Init sees its steps from the first
// one.
void (*g_trace)(const char*) = nullptr;
int g_shutdownDone = 0;
StringTable* g_errorTable = nullptr;
StringTable* g_gameTable = nullptr;
StringTable* g_weaponTable = nullptr;
// Each call of app_InstallDataPath rewrites this buffer, so a caller that keeps the result must
// copy it.
char g_installPath[256];

void step(const char* name) {
  if (g_trace) g_trace(name);
}

// A missing table is logged and returned as null; the caller decides whether the user is told.
StringTable* loadTable(const char* name) {
  StringTable* t = strtbl_Load(name);
  if (!t) {
    char text[96];
    std::snprintf(text, sizeof text, "String table %s missing", name);
    util_ErrorLog(text);
  }
  return t;
}

}  // namespace

// Drops the table pointers without freeing them. Clearing the shutdown flag lets app_Shutdown do
// its work again after a second app_Init.
void app_ResetStartup() {
  g_shutdownDone = 0;
  g_errorTable = g_gameTable = g_weaponTable = nullptr;
  std::memset(&app_display, 0, sizeof app_display);
}

void app_SetStepTrace(void (*fn)(const char*)) { g_trace = fn; }
int app_ShutdownDone() { return g_shutdownDone; }
StringTable* app_ErrorTable() { return g_errorTable; }
StringTable* app_GameTable() { return g_gameTable; }
StringTable* app_WeaponTable() { return g_weaponTable; }

// An unset variable gives an empty string, which app_Init takes as "use the relative folder". A
// path over 255 characters is cut.
const char* app_InstallDataPath() {
  const char* env = std::getenv("BR2_INSTALL_PATH");
  std::snprintf(g_installPath, sizeof g_installPath, "%s", env ? env : "");
  return g_installPath;
}

// The order of the steps matters: heaps come first, then the archives, then the tables and
// definitions read through the file module. Failure of the heaps or the archives ends the program;
// later failures are reported and start-up continues.
void app_Init() {
  app_ResetStartup();
  // Archives of an earlier start live in the heaps about to be made anew.
  file_Reset();

  step("mem_Init");
  mem_SetHeapSizes(sys_config.mainHeapSize, sys_config.tempHeapSize, sys_config.sysHeapSize);
  // Zero means success. The message comes from earlyerr.txt, as the string tables are not loaded
  // yet; lines there count from 0, so 2 is the third line.
  if (mem_Init() != 0) {
    app_EarlyErrorBox(2);
    sys_FatalExit();
  }
  step("mem_InitTempMem");
  mem_InitTempMem();
  mem_InitSysMem();

  step("tview_AllocTiles");
  tview_AllocTiles(app_physicalMemMB >= 90 ? 9 : 8, 0);

  step("math_InitSinTable");
  math_InitSinTable();
  input_ClearAll();
  step("vid_Init");
  vid_Init();
  file_Reset();
  joy_InitDefault();
  sys_PumpMessages();

  step("ksa_InitCache");
  ksa_InitCache();
  step("com_InitMessageTable");
  com_InitMessageTable();
  step("server_Init");
  server_Init();
  client_Reset();
  mdl_InitWeaponMatrix();
  mdl_InitFlagMatrix();

  step("app_InitColorCurves");
  app_InitColorCurves();

  step("snd_InitDefault");
  snd_InitDefault();
  snd_SetEffect(3, 1);
  // The buffer path mixes anew when a buffer comes back: the window
  // procedure hands MM_WOM_DONE to this service. The stream refill runs
  // with the other idle services.
  sys_SetService(SYS_WAVEOUT_DONE, [] { snd_OnWaveOutDone(MM_WOM_DONE); });
  sys_SetService(SYS_IDLE_WAVSTREAM, snd_WavStreamUpdate);
  step("cmd_SortTable");
  cmd_SortTable();

  sys_config.blockScreenSaver = 1;

  step("pff_OpenPair");
  char setupDir[PFF_PATH_SIZE];
  const char* install = app_InstallDataPath();
  if (install[0]) {
    // A joined path that does not fit leaves the folder empty, and pff_OpenPair is still tried
    // with it.
    if (!file_JoinPath(setupDir, sizeof setupDir, install, "BR2SETUP")) setupDir[0] = 0;
  } else {
    std::snprintf(setupDir, sizeof setupDir, "%s", "BR2SETUP");
  }
  if (pff_OpenPair("br2.pff", "terrains.pff", setupDir) != 0) {
    app_EarlyErrorBox(3);
    sys_FatalExit();
  }
  file_SetErrorBoxes(1);
  // Puts the /d switch, which app_Configure only recorded, into effect before the settings and
  // tables are loaded.
  if (app_switches.diskFirst) file_SetDiskFirst(1);

  step("settings_Load");
  settings_Load();

  step("strtbl_Load");
  // A missing table has its own report (line 4, or none), not the file
  // module's box.
  const int boxes = file_SetErrorBoxes(0);
  g_errorTable = loadTable("br2error.bin");
  g_gameTable = loadTable("br2game.bin");
  g_weaponTable = loadTable("br2wpn.bin");
  file_SetErrorBoxes(boxes);
  // Only the error table's absence brings up a box; the other two are just logged.
  if (!g_errorTable) app_EarlyErrorBox(4);

  step("sdef_Init");
  sdef_Init("loop.def");
  step("item_LoadDefs");
  // Uses the key set in app_Configure. A failed read is logged and does not stop start-up.
  if (!item_LoadDefs("items.def", util_GetDefFileKey())) util_ErrorLog("items.def could not be read");
  // Both name calls read g_gameTable, so they must stay below the table loading.
  item_LoadNames(g_gameTable);
  wpn_InitNames(g_gameTable);
  modelbin_Reset();
  modelbin_SetShareTextures(1);
  app_InstallWorldHooks();

  step("app_ClearHudFonts");
  app_ClearHudFonts();
  // Item records are bound by handler tags and sound names, so this follows sdef_Init and
  // item_LoadDefs.
  app_BindItemHandlers();

  step("rast_InitSpanReciprocals");
  rast_InitSpanReciprocals();
  rend_SetMmx(0);  // the setting word nothing sets: the plain transform
  server_LoadTeamNames();
  cmap_Init();

  step("app_DetectDisplayModes");
  app_DetectDisplayModes();

  // From here on, destroying the window runs app_Shutdown, even if app_Main has not reached its
  // own call.
  sys_SetDestroyHook(app_Shutdown);
  sys_SetCrashHook(app_SysdumpSavedBox);
  terr_SetFatalHook(app_FatalMessage);
  VBLIT_SETPRESENTHOOK(app_PresentFrame);

  step("app_SetVideoMode");
  vid_SetDepth(32);
  app_SetVideoMode(0, 4, 0);

  input_HideCursor();
  step("ready");
}

void app_Shutdown() {
  // The destroy hook and the end of the game main both call it; the first
  // call stops everything, so a second finds nothing left to do.
  if (g_shutdownDone) return;
  // Set before the work, not after it: if a step below leads back here through the destroy hook,
  // the nested call returns at once and no step runs twice.
  g_shutdownDone = 1;
  step("cs_SaveProfiles");
  cs_SaveProfiles();
  step("cda_Stop");
  cda_Stop();
  step("snd_StopAll");
  snd_StopAll();
  sbf_Close();
  plat_Sleep(500);
  step("snd_Shutdown");
  snd_Shutdown();
  plat_Sleep(500);
  step("vid_SetMode");
  vid_SetMode(640, 480, true);
  // vid_SetMode was called directly, so app_display is brought into line by hand.
  // settings_SetMenuVideoMode compares against these fields to decide whether a mode change is
  // needed.
  app_display.renderer = 0;
  app_display.resolution = 4;
  app_display.width = 640;
  app_display.height = 480;
  step("vid_Shutdown");
  vid_Shutdown();
  step("net_Shutdown");
  net_Shutdown();
  step("server_SaveBans");
  server_SaveBans();
  step("tview_FreeTiles");
  tview_FreeTiles();
  input_ShowCursor();
  // The menu screen's update checks this flag and ends when it is set.
  app_gameEnded = 1;
  step("done");
}

int app_Main(char* cmdLine) {
  // The text is changed in place, so it must be writable; null is accepted. The cast to unsigned
  // char is needed because toupper is undefined for negative values other than EOF.
  if (cmdLine)
    for (char* p = cmdLine; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  app_Init();
  // Test aids: BR2_MISSION starts that mission in single player straight
  // away; BR2_HASH_LOG writes the world hash of every game tick.
  mm_Reset();
  cs_Reset();
  const ScreenRecord* first = mm_Screen();
  const char* mission = std::getenv("BR2_MISSION");
  // If the mission is unset, empty or cannot be prepared, the main menu stays the first screen.
  if (mission && mission[0] && game_PrepareSinglePlayer(mission))
    first = g_session.multiplayer ? pre_MenuScreen() : game_LoopScreen();
  game_OpenHashLog(std::getenv("BR2_HASH_LOG"));
  state_Run(first);
  game_CloseHashLog();
  MNU_SHUTDOWN();
  // Stored after the last screen has ended, so changes made in the screens are included.
  settings_Save();
  app_Shutdown();
  return 0;
}
