// The process start and end.

#include <cstring>
#include <string>

#include "shell/sys.h"

namespace {

struct GameCall {
  int (*gameMain)(char*);
  char* cmdLine;
};

int runGame(void* arg) {
  auto* call = static_cast<GameCall*>(arg);
  return call->gameMain(call->cmdLine);
}

}  // namespace

int sys_WinMain(const char* cmdLine, int (*configure)(), int (*gameMain)(char* cmdLine)) {
  sys_SetCommandLine(cmdLine);
  // The window class of the desktop has no counterpart here: the platform
  // layer owns the one window. Starting it is the registration step.
  if (plat_Init() == PLAT_NONE) return 0;
  // A refused input script has been reported; a run without it would only
  // wait for input that never comes.
  if (plat_InputScriptRefused()) return 1;

  sys_ZeroConfig();
  sys_config.mainHeapSize = 0xF00000;
  sys_config.tempHeapSize = 0x100000;
  sys_config.sysHeapSize = 0x100000;
  sys_config.useTimer = 1;

  if (configure && configure() == 0) return 0;

  cpu_Detect(&sys_config.cpuClass, &sys_config.fpuPresent, &sys_config.mmxPresent);

  if (!sys_CreateWindow()) return 0;

  sys_InitState();
  if (sys_config.useTimer) sys_StartTimer();

  // The game main gets its own copy of the command line: it may rewrite it.
  std::string line = sys_GetCommandLine();
  GameCall call{gameMain, line.data()};
  int result = 0;
  PlatFault fault{};
  bool ok = gameMain ? plat_GuardedRun(runGame, &call, &result, sys_FaultWriter, nullptr, &fault) : true;
  if (!ok) {
    // Out of the fault handler now. The clean-up is not signal-safe and may
    // hang on a broken program: the deadline ends the process with the
    // fault's own signal if it does.
    plat_CrashCleanupDeadline(5);
    sys_CrashHandler(&fault);
    plat_ContinueCrash(fault);
  }
  if (sys_config.exitHook) sys_config.exitHook();
  sys_StopTimer();

  // The final loop: close the window and take messages until the quit.
  int code = 0;
  if (sys_QuitSeen(&code) && !sys_config.window && !plat_WindowExists()) return code;
  if (sys_config.window || plat_WindowExists()) plat_PostMessage(WM_CLOSE, 0, 0);
  PlatMsg msg{};
  while (plat_GetMessage(&msg)) sys_WndProc(msg.message, msg.wParam, msg.lParam);
  // An earlier quit (a fatal error's exit code) wins over the close's 0.
  if (sys_QuitSeen(&code)) return code;
  return static_cast<int>(static_cast<intptr_t>(msg.wParam));
}
