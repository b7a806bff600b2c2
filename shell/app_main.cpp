// TEMPORARY: the "MainMenu" screen until the main menu's own screen lands.
// It starts the menu system in the menus' video mode and runs the menu
// "Main" through the menu runtime until the window closes or the menu's exit
// button (or Escape, its key) is clicked. The main menu replaces this file.
#include "core/settings.h"
#include "core/state.h"
#include "frontend/mnu.h"
#include "shell/app.h"
#include "shell/sys.h"

namespace {

bool g_running = false;

int32_t onExit(MnuButton*, int32_t message) {
  if (message == MNUMSG_CLICK) MNU_LEAVEMENU();
  return 0;
}

void menuInit() {
  settings_SetMenuVideoMode();
  g_running = MNU_INITIALIZE() != 0;
  if (!g_running) return;  // the fatal box has been shown and the quit posted
  MNU_SETMENU(MNU_FINDMENUS("Main"));
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  if (MnuButton* b = MNU_FINDBUTTONS("but_mm_qtb")) b->callback = onExit;
}

int32_t menuUpdate() {
  if (!g_running) return 1;
  const int32_t stage = MNU_UPDATE();
  if (sys_config.quit || sys_QuitSeen(nullptr) || app_gameEnded) return 1;
  return stage == MNU_LEFT ? 1 : 0;
}

void menuDraw() {
  if (g_running) MNU_DRAWSCREEN();
}

void menuExit() {
  MNU_SHUTDOWN();
  g_running = false;
}

}  // namespace

const ScreenRecord app_mainMenuScreen = {"MainMenu", menuInit, menuUpdate, menuDraw, menuExit};
