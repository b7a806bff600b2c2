// The process entry: the arguments as one command line, then the shell's
// start and end.
#include "platform/plat.h"
#include "shell/app.h"
#include "shell/sys.h"

int main(int argc, char** argv) {
  // First of all: a SIGINT or SIGTERM from now on closes the window and the
  // program shuts down (and saves its settings) as on any close.
  plat_InstallCloseSignals();
  std::string cmd = sys_BuildCommandLine(argc, argv);
  int code = sys_WinMain(cmd.c_str(), app_Configure, app_Main);
  plat_Shutdown();
  return code;
}
