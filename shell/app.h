// The game's side of the application shell: the configure hook with the
// start-up switches, the title and version, the "/?" and "/sys" boxes, and
// the game main.
#pragma once
#include <cstdint>

// Start-up switches set by the configure hook.
struct AppSwitches {
  int diskFirst;      // "/d": resources from the directory before the archive
  int demoRecord;     // "/r"
  int demoPlayback;   // "/p name"
  char demoName[256]; // the demo to play, with the extension "brr"
  int saveScores;     // "/s"
};
extern AppSwitches app_switches;

// Set by the shutdown sequence; the game loop leaves when it sees it.
extern int app_gameEnded;

constexpr uint32_t kAppVersionWord = 0x01030100u;  // major, minor, build
extern uint32_t app_versionWord;
const char* app_Title();    // "Brisalt 2, "
const char* app_Version();  // "V1.03.01"

// Physical memory in MB from the system summary (read by the start-up).
extern int app_physicalMemMB;

// Reads the command line (sys_GetCommandLine) and configures SysConfig.
// 1 to go on, 0 to end the process (after "/sys" or "/?").
int app_Configure();
void app_ShowUsage();
void app_ShowSystemInfo();

// Texts of the boxes.
extern const char* const kAppUsageCaption;
extern const char* const kAppUsageText;
extern const char* const kAppSysInfoCaption;
extern const char* const kAppDemoNameTooLong;

// Line n (0-based) of "earlyerr.txt" in a box with an empty caption.
void app_EarlyErrorBox(int n);
// Copies line n of the file (with its line end) into buf (size bytes);
// "Error: Unable to open EARLYERR.TXT" when the file cannot be opened, empty
// when it has fewer lines.
void app_ReadEarlyError(const char* fileName, int n, char* buf, int size);

// The game main, run inside the guarded block.
int app_Main(char* cmdLine);

// Back to the state before configuration (tests).
void app_ResetForTests();
