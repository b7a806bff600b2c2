// The settings' links to the rest of the program: the game session, the
// current operative profile, the browser's cookie and the menus' video mode.
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strtbl.h"
#include "frontend/cs.h"
#include "frontend/ibrowse.h"
#include "gfx2d/surf.h"
#include "gfx2d/vblit.h"
#include "shell/app.h"
#include "shell/vid.h"

namespace {

// Owned here and replaced by each settings_ToSession, so a pointer from settings_CampaignTable
// must not be kept across that call.
StringTable* g_campaignTable = nullptr;

// Copies at most maxChars characters and always terminates (field >= maxChars + 1).
void copyText(char* field, size_t fieldSize, const char* text, size_t maxChars) {
  // Without this test fieldSize - 1 would wrap round to a huge value. With a field of 16 and a
  // limit of 15, a text of 20 characters gives 15 characters and a zero at index 15.
  if (fieldSize == 0) return;
  size_t n = strnlen(text, maxChars);
  if (n > fieldSize - 1) n = fieldSize - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
}

// With no current profile each of these values reads as 0, so callers need no check of their own.
int32_t profileWord(const uint8_t* p, int offset) { return p ? rd_s32le(p + offset) : 0; }

}  // namespace

StringTable* settings_CampaignTable() { return g_campaignTable; }

// Clearing the pointer makes a repeated call harmless.
void settings_FreeCampaignTable() {
  if (g_campaignTable) strtbl_Free(g_campaignTable);
  g_campaignTable = nullptr;
}

// Builds the session from two sources: g_settings for the machine and game rules, and the current
// profile for the operative's own values. The profile may be null; its texts then become empty and
// its numbers 0.
void settings_ToSession() {
  const Settings& s = g_settings;
  GameSession& g = g_session;
  const uint8_t* p = cs_CurrentProfile();

  // 1. The operative's name, replaced by the online-service handle when the
  // browser has one: at most 15 printable characters.
  copyText(g.playerName, sizeof g.playerName,
           p ? reinterpret_cast<const char*>(p + CS_OFS_NAME) : "", 15);
  char handle[SESSION_NAME_LEN] = {};
  if (ibrowse_GetCookieValue("HANDLE", handle, 15)) {
    // Forces an end to the text so that the scan below stops inside the array.
    handle[sizeof handle - 1] = 0;
    bool printable = handle[0] != 0;
    for (const char* c = handle; *c; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7E) printable = false;
    // One character outside 0x20 to 0x7E rejects the whole handle, and the profile's name stays.
    if (printable) copyText(g.playerName, sizeof g.playerName, handle, 15);
  }

  // 2. Display and controls.
  g.brightness = s.gamma;
  g.renderer = s.video_type;
  g.resolution = s.game_res;
  g.turbo = s.turbo;
  g.highestResolution = s.highestResolution;
  g.windowSize = s.window_size;
  // Mouse and volume values belong to the profile, so settings_FromSession does not write them
  // back.
  g.mouseSensitivity = profileWord(p, CS_OFS_MOUSE_SENS);
  g.mouseAxis = profileWord(p, CS_OFS_MOUSE_AXIS);
  g.effectsVolume = profileWord(p, CS_OFS_EFFECTS_VOL);
  g.dialogueVolume = profileWord(p, CS_OFS_DIALOGUE_VOL);
  g.crosshairs = s.crosshairs;
  g.hudWord1 = s.hudWord1;
  g.hudWord2 = s.hudWord2;
  g.picInPic = s.picinpic;
  g.showGun = s.showgun;

  // 3. Players: one more for a dedicated server, at most 8 co-operative.
  g.maxPlayers = session_PlayerLimit(s.maxplayers, s.dedicated != 0, s.mp_gametype);

  // 4. Game rules.
  g.teamLives = s.max_team_lives;
  g.maxKills = s.max_kills;
  g.teamRequest = s.team_req;
  g.gameOptions = static_cast<uint32_t>(s.attributes);
  g.startDelay = s.startdelay;
  g.destroyBuildings = s.destroybuild;
  g.deathMessages = s.deathmes;
  g.replay = s.replay;
  g.timeLimit = s.time_limit;
  g.hillLimit = s.koth_limit;
  g.timeout = s.timeout;
  g.numTeams = s.mp_numteams;

  // 5. Squad password, gear, body, team request, progress.
  copyText(g.squadPassword, sizeof g.squadPassword, s.squad_password, 10);
  // The entries are 4 bytes apart: entry 3 is read at CS_OFS_GEAR + 12.
  for (int i = 0; i < SESSION_LOADOUT; ++i) g.loadout[i] = profileWord(p, CS_OFS_GEAR + 4 * i);
  const int face = profileWord(p, CS_OFS_FACE);
  const int number = cs_FaceNumber(face);
  // Faces from 10 up belong to the second body, whose types count from 0 again: a face number of
  // 12 becomes type 2.
  g.secondBody = face >= 10 ? 1 : 0;
  g.bodyType = face >= 10 ? number - 10 : number;
  g.teamRequest = s.teamRequest;
  const int campaign = profileWord(p, CS_OFS_CAMPAIGN);
  // The range check keeps the offset within 16 progress words. Campaign 3 reads CS_OFS_PROGRESS +
  // 12; one outside the range gets 0.
  g.campaignProgress =
      (campaign >= 0 && campaign < 16) ? static_cast<uint32_t>(profileWord(p, CS_OFS_PROGRESS + 4 * campaign)) : 0;
  g.gpsIcon = s.gpsicon;
  g.spWindMode = s.sp_wind;

  // 6. Texts.
  copyText(g.gameName, sizeof g.gameName, s.game_name, 31);
  copyText(g.gameName2, sizeof g.gameName2, s.game_name, 31);
  copyText(g.gamePassword, sizeof g.gamePassword, s.game_password, 31);
  copyText(g.country, sizeof g.country, s.country, 3);
  // The order here fixes which team index gets which password: red is 0, blue 1, yellow 2 and
  // violet 3.
  const char* teams[SESSION_TEAMS] = {s.red_password, s.blue_password, s.yellow_password, s.violet_password};
  for (int t = 0; t < SESSION_TEAMS; ++t) copyText(g.teamPasswords[t], sizeof g.teamPasswords[t], teams[t], 10);

  // 7. Verbose messages, the player value, the chat texts.
  g.verbose = s.mp_verbose;
  g.playerValue = profileWord(p, CS_OFS_PLAYER_VALUE);
  // The profile holds the texts in rows of SESSION_CHAT_LEN bytes; the last byte of a row is left
  // for the terminator.
  for (int i = 0; i < SESSION_CHAT_TEXTS; ++i)
    copyText(g.chatTexts[i], sizeof g.chatTexts[i],
             p ? reinterpret_cast<const char*>(p + CS_OFS_CHAT + SESSION_CHAT_LEN * i) : "", SESSION_CHAT_LEN - 1);

  // 8. The campaign's text table.
  settings_FreeCampaignTable();
  // The old table is already gone, so with no profile or no file the pointer stays null instead of
  // showing another campaign's texts. The range gives two-digit names: -1 gives brcamp00.bin and
  // 98 gives brcamp99.bin.
  if (p && campaign >= -1 && campaign < 99) {
    char name[32];
    std::snprintf(name, sizeof name, "brcamp%02i.bin", campaign + 1);
    if (file_Exists(name)) g_campaignTable = strtbl_Load(name);
  }
}

// Copies back only part of what settings_ToSession sets. The names, passwords and profile values
// are left out, and so is maxPlayers, which has already been through session_PlayerLimit and would
// be adjusted again on the next round.
void settings_FromSession() {
  Settings& s = g_settings;
  const GameSession& g = g_session;
  s.video_type = g.renderer;
  s.game_res = g.resolution;
  s.gamma = g.brightness;
  s.highestResolution = g.highestResolution;
  s.window_size = g.windowSize;
  s.crosshairs = g.crosshairs;
  s.picinpic = g.picInPic;
  s.showgun = g.showGun;
  s.hudWord1 = g.hudWord1;
  s.hudWord2 = g.hudWord2;
  s.max_team_lives = g.teamLives;
  s.max_kills = g.maxKills;
  s.team_req = g.teamRequest;
  s.attributes = static_cast<int32_t>(g.gameOptions);
  s.mp_numteams = g.numTeams;
  s.replay = g.replay;
  s.time_limit = g.timeLimit;
  s.koth_limit = g.hillLimit;
  s.timeout = g.timeout;
  s.mp_verbose = g.verbose;
}

void* settings_SetMenuVideoMode() {
  // The menus draw in software: the hardware renderer shows them full screen.
  int renderer = g_settings.video_type == 2 ? 1 : g_settings.video_type;
  // Type 2 has become 1 above; other values outside 0 and 1 fall back to 0, so both -1 and 5 give
  // 0.
  if (renderer < 0 || renderer > 1) renderer = 0;
  // Skips the mode change when the menus' mode is already set. If the wanted renderer fails,
  // renderer 0 is tried.
  if (app_display.renderer != renderer || app_display.resolution != 4) {
    if (!app_SetVideoMode(renderer, 4, 0)) app_SetVideoMode(0, 4, 0);
  }
  // Fetched after the mode change, because a pointer taken earlier could belong to the previous
  // mode.
  auto* fb = static_cast<uint32_t*>(vid_GetFrameBuffer());
  DrawSurfaceDesc desc{};
  desc.width = 640;
  desc.height = 480;
  // 640 pixels of 4 bytes make a row of 2560 bytes; this must change together with the width or
  // the pixel size.
  desc.pitch = 2560;
  desc.pixels = fb;
  desc.depth = nullptr;
  surf_Bind(surf_Frame(), desc);
  // The blitter gets the same buffer as the frame surface, so what is drawn and what is shown stay
  // the same memory.
  VBLIT_SETSURFACE(fb);
  return fb;
}
