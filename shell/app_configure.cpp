/*
 * Turns the command line into app_switches and fills sys_config ahead of start-up. app_Configure
 * walks the tokens first: an information switch shows its box and returns 0 before any of the
 * configuration is written, while a normal run goes on to the heap sizes, title, version and
 * memory figure and returns 1. app_Init then reads the heap sizes, the memory figure and the disk
 * switch, so app_Configure has to run before it. The title and version buffers are static here and
 * are read through app_Title and app_Version.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/plat.h"
#include "frontend/mnu.h"
#include "shell/app.h"
#include "core/util.h"
#include "shell/sys.h"

AppSwitches app_switches;
int app_gameEnded = 0;
uint32_t app_versionWord = 0;
int app_physicalMemMB = 0;

const char* const kAppUsageCaption = "Command Line Parameters";
const char* const kAppUsageText =
    "/d             - Read resources form directory instead of pff.\n"
    "/r             - Record demo (single player only)\n"
    "/p filename    - Playback demo.\n"
    "/l             - Turn on error log.\n"
    "/s             - Turn on save scores mode.\n"
    "/sys           - Get system information.\n"
    "/?             - Show this list.";
const char* const kAppSysInfoCaption = "System Information";
const char* const kAppDemoNameTooLong =
    "The demo file name after /p is too long (at most 255 characters with its extension); "
    "the switch is ignored.";

namespace {

char g_title[256];
char g_version[256];

}  // namespace

const char* app_Title() { return g_title; }
const char* app_Version() { return g_version; }

void app_ShowUsage() { plat_MessageBox(kAppUsageCaption, kAppUsageText, MB_OK); }

void app_ShowSystemInfo() {
  SystemInfo si;
  util_GetSystemInfo(&si);
  char line[512];
  std::string text;
  // Another platformId empties the line, because it is appended next and nothing has been written
  // to it yet.
  if (si.platformId == 1)
    std::snprintf(line, sizeof line, "OS: Windows %i.%i, %s", si.osMajor, si.osMinor, si.servicePack);
  else if (si.platformId == 2)
    std::snprintf(line, sizeof line, "OS: NT %i.%i, %s", si.osMajor, si.osMinor, si.servicePack);
  else
    line[0] = 0;
  text += line;
  std::snprintf(line, sizeof line, "\nNum CPU's: %i", si.cpuCount);
  text += line;
  std::snprintf(line, sizeof line, "\nCPU Vendor: %s", si.vendor);
  text += line;
  std::snprintf(line, sizeof line, "\nCPU type/family/model/stepping: %i/%i/%i/%i", si.cpuType, si.family,
                si.model, si.stepping);
  text += line;
  if (si.cacheKnown)
    std::snprintf(line, sizeof line, "\nL1 chip cache: %iK/%iK (code/data)\nL2 chip cache: %iK", si.l1CodeKB,
                  si.l1DataKB, si.l2KB);
  else
    std::snprintf(line, sizeof line, "\nchip cache: unknown");
  text += line;
  std::snprintf(line, sizeof line, "\nMMX/3DNow/SIMD: %i/%i/%i", si.mmx, si.threeDNow, si.simd);
  text += line;
  // The shift by 10 divides by 1024, so 67108864 prints as 65536K. The cast matches %llu whatever
  // the field's own type.
  std::snprintf(line, sizeof line, "\nPhysical Mem: %lluK", static_cast<unsigned long long>(si.physTotal >> 10));
  text += line;
  std::snprintf(line, sizeof line, "\n  Available: %lluK", static_cast<unsigned long long>(si.physAvail >> 10));
  text += line;
  std::snprintf(line, sizeof line, "\nPage File Mem: %lluK", static_cast<unsigned long long>(si.pageTotal >> 10));
  text += line;
  std::snprintf(line, sizeof line, "\n  Available: %lluK", static_cast<unsigned long long>(si.pageAvail >> 10));
  text += line;
  plat_MessageBox(kAppSysInfoCaption, text.c_str(), MB_OK);
}

int app_Configure() {
  // The tokens point into the tokeniser's own copy of the line.
  TokenList tl = util_Tokenise(sys_GetCommandLine());
  // Token 0 is skipped. The tests ignore case, and a token that matches none of them is passed
  // over silently.
  for (int i = 1; i < tl.count; ++i) {
    const char* tok = tl.tokens[i];
    if (strcasecmp(tok, "/d") == 0) app_switches.diskFirst = 1;
    if (strcasecmp(tok, "/r") == 0) app_switches.demoRecord = 1;
    // A /p at the end of the line has no name after it and is passed over without a message.
    if (strcasecmp(tok, "/p") == 0 && i + 1 < tl.count) {
      // The name is examined as a switch too on the next round.
      // Only a name that fits the field with its extension is taken.
      char name[sizeof app_switches.demoName];
      const char* given = tl.tokens[i + 1];
      if (std::strlen(given) < sizeof name) std::memcpy(name, given, std::strlen(given) + 1);
      // The length is tested again so that util_SetExtension never gets an unfilled name. Playback
      // is switched on only when both checks pass.
      if (std::strlen(given) < sizeof name && util_SetExtension(name, sizeof name, "brr")) {
        app_switches.demoPlayback = 1;
        std::memcpy(app_switches.demoName, name, sizeof name);
      } else {
        plat_MessageBox("Error", kAppDemoNameTooLong, MB_OK | MB_ICONERROR);
      }
    }
    if (strcasecmp(tok, "/l") == 0) util_ErrorLogEnable(1);
    if (strcasecmp(tok, "/s") == 0) app_switches.saveScores = 1;
    if (strcasecmp(tok, "/sys") == 0) {
      app_ShowSystemInfo();
      return 0;
    }
    if (strcasecmp(tok, "/?") == 0) {
      app_ShowUsage();
      return 0;
    }
  }

  // The heaps are 52 MB, 2 MB and 1 MB; app_Init hands them to mem_SetHeapSizes.
  sys_config.mainHeapSize = 0x3400000;
  sys_config.tempHeapSize = 0x200000;
  sys_config.sysHeapSize = 0x100000;
  sys_config.timerPeriod = 50;
  sys_config.title = g_title;
  sys_config.version = g_version;
  sys_config.useTimer = 1;
  sys_timer.ticksPerEvent = 1;
  app_gameEnded = 0;

  // Must be set before app_Init, which fetches this key to load items.def.
  util_SetDefFileKey(UTIL_DEF_KEY);

  std::snprintf(g_title, sizeof g_title, "Brisalt 2, ");
  std::snprintf(g_version, sizeof g_version, "V%i.%02i.%02i", 1, 3, 1);
  app_versionWord = kAppVersionWord;

  SystemInfo si;
  util_GetSystemInfo(&si);
  // Adding half a megabyte rounds to the nearest one: 89.5 MB becomes 90, which is enough for
  // app_Init to ask for 9 instead of 8 in tview_AllocTiles.
  app_physicalMemMB = static_cast<int>((si.physTotal + 0x80000) >> 20);
  // Without MMX the user sees the first line of earlyerr.txt, and start-up still goes on.
  if (!si.mmx) app_EarlyErrorBox(0);
  return 1;
}

// Leaves sys_config and sys_timer as they are; a test that needs them fresh has to set them
// itself.
void app_ResetForTests() {
  mnu_SetTables(nullptr, nullptr, nullptr);  // the menu texts live in the heaps a test resets
  std::memset(&app_switches, 0, sizeof app_switches);
  app_gameEnded = 0;
  app_versionWord = 0;
  app_physicalMemMB = 0;
  g_title[0] = 0;
  g_version[0] = 0;
  app_ResetStartup();
}
