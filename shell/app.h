// The game's side of the application shell: the configure hook with the
// start-up switches, the title and version, the "/?" and "/sys" boxes, and
// the game main.
#pragma once
#include <cstddef>
#include <cstdint>

struct ScreenRecord;
struct StringTable;
struct VidMode;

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

// Line n (0-based) of "earlyerr.txt" in a box with an empty caption (and in
// the error log when it is on).
void app_EarlyErrorBox(int n);
// Copies line n (0-based) of the file into buf (size bytes), without its line
// end (LF or CR LF): a line is what ends at a newline, and one longer than
// 1023 characters is cut there. "Error: Unable to open EARLYERR.TXT" when the
// file cannot be opened, empty when it has fewer lines.
void app_ReadEarlyError(const char* fileName, int n, char* buf, int size);

// The game main, run inside the guarded block: upper-cases the command line,
// app_Init, the screens from "MainMenu", settings_Save, app_Shutdown.
int app_Main(char* cmdLine);
// The initialisation sequence. An early error that ends the program
// (no main heap, no archives) ends the process through sys_FatalExit.
void app_Init();
// The shutdown sequence; also the window's destroy hook. Only the first call
// after app_Init does the work: a second call finds everything stopped and
// leaves the same state.
void app_Shutdown();
int app_ShutdownDone();

// Each step of app_Init and app_Shutdown is reported by name to this
// function when set (tests follow the order with it).
void app_SetStepTrace(void (*fn)(const char* step));

// The install-data path, under which "BR2SETUP" holds the terrain archive:
// the environment variable BR2_INSTALL_PATH; unset or empty means the
// working directory.
const char* app_InstallDataPath();

// The string tables loaded at start-up (NULL when missing).
StringTable* app_ErrorTable();
StringTable* app_GameTable();
StringTable* app_WeaponTable();


// ---------------------------------------------------------------- display

constexpr int APP_RENDERERS = 3;       // 0 window, 1 full screen, 2 hardware driver
constexpr int APP_RESOLUTIONS = 10;    // indexes 1 ... 7 are used
struct AppDisplay {
  int32_t rendererAvailable[APP_RENDERERS];
  int32_t resAvailable[APP_RENDERERS][APP_RESOLUTIONS];
  int32_t renderer, resolution;  // current
  int32_t width, height;         // of the current resolution
};
extern AppDisplay app_display;

// Width and height of a resolution index 1 ... 7 (false for another index).
bool app_ResolutionSize(int resolution, int* width, int* height);
void app_DetectDisplayModes();
void app_ModeEnumCallback(const VidMode& mode, void* user);
// 1 on success or when nothing changes, 0 when refused or when the display
// cannot take the mode (then nothing changes).
int app_SetVideoMode(int renderer, int resolution, int force);
void app_PresentFrame();
// Rows [first, last) of 32-bit pixels, the current resolution's width per
// row, from a packed source into a destination of the given pitch (bytes;
// nothing when a row does not fit it).
void app_CopyFrameRows(const uint32_t* source, uint32_t* destination, int destinationPitch, int first,
                       int last);
// The terrain's fog colour (0x00RRGGBB) handed to the hardware driver at a
// renderer switch; the terrain loader sets it.
void app_SetFogColour(uint32_t colour);

// ---------------------------------------------------------------- services

// "SYSDUMP.TXT saved", caption "Program Error" (the crash hook).
void app_SysdumpSavedBox();
// Box with the text, caption "Program Error", then the shutdown; returns.
// The process then ends with exit code 1.
void app_FatalMessage(const char* text);
void app_FatalMessage2(const char* text);
// A box shown in a window of the current picture size; the display goes
// back to full screen afterwards when it was.
void app_MessageBoxWindowed(const char* caption, const char* text);
void app_BindItemHandlers();
// Fills the world's hook tables (movement, line of sight) from the modules
// above it; start-up calls it once the item types are read.
void app_InstallWorldHooks();
void app_ClearHudFonts();
// Fills the two intensity curves (x^1.25 and x^0.8 over 0..255) and hands
// them to the colour adjustment module.
void app_InitColorCurves();
const uint8_t* app_GammaUp();
const uint8_t* app_GammaDown();
void* app_Malloc(size_t size);
void app_Free(void* block);

// Back to the state before configuration (tests); app_ResetStartup is its
// part for the start-up's own state (shutdown flag, tables, trace, display).
void app_ResetForTests();
void app_ResetStartup();
