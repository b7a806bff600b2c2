// The settings file "br2.cfg": the user's display, control and multiplayer
// choices in one static record, read at start-up and written at the end.
//
// File layout: one setting a line, "key = value"; the key is matched without
// regard to case, the value is the third token (the second is the "=").
// Lines starting with '/' are comments, unknown keys are ignored, a missing
// file leaves the defaults. The written file has the keys padded with blanks
// to 17 columns, "= ", texts in double quotes, five section comments and a
// blank line after each section.
//
// What we add to the plain format, keeping every file written in the plain
// format reading exactly as before (such files always put text values in
// double quotes):
//  - A text value written WITHOUT quotes is in our escaped form: "%XX" (two
//    hex digits) stands for one byte. We write that form only for a text that
//    holds a double quote or a control character, which a quoted value
//    cannot carry.
//  - A non-empty password is written without quotes as '#' and hex digits:
//    the bytes XORed with a keystream made from SETTINGS_PASSWORD_KEY. This
//    is obfuscation against a glance over the shoulder, not protection: the
//    key is right here and anyone can reverse it. The file is therefore
//    created with mode 0600. A quoted (plain) password still reads as the
//    password.
//  - Numbers that index tables or reach the session are range-checked, an
//    out-of-range value reads as the default; a line without a value reads
//    as an empty value (0 for numbers); texts are cut to their fields.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* SETTINGS_FILE_NAME = "br2.cfg";
constexpr uint32_t SETTINGS_PASSWORD_KEY = 0x6B2E5A17u;
constexpr int SETTINGS_KEY_COLUMN = 17;

// Text fields hold their longest value plus the terminator.
struct Settings {
  // DISPLAY
  int32_t video_type, game_res, no_anim, window_size, music_volume, gamma, turbo;
  // CONTROLS
  int32_t crosshairs, showgun, picinpic;
  // MULTIPLAYER
  char login_password[32], game_password[32], squad_password[16];
  char game_name[32], phone_number[32], internet_address[32];
  int32_t mp_service, mp_gametype, maxplayers, dedicated, com_port, baud_rate;
  int32_t max_team_lives, max_kills, team_req, attributes, startdelay, destroybuild;
  int32_t deathmes, replay, time_limit, koth_limit, timeout, mp_numteams;
  int32_t gpsicon, sp_wind, showtags, contest;
  // MAP
  int32_t map_infrared, map_iff, map_AWAC;
  // SYSTEM
  int32_t preempt_pff, whichbrowser;
  char country[4];
  char red_password[16], blue_password[16], yellow_password[16], violet_password[16];
  int32_t mp_verbose;
  int32_t dual_cpu;  // read when present, never written; nothing uses it

  // Not in the file: values only the screens and the session exchange.
  int32_t highestResolution;  // the resolution keys step up to this index (6)
  int32_t teamRequest;        // written by the multiplayer screens
  int32_t hudWord1, hudWord2; // follow the session's HUD settings
};
extern Settings g_settings;

// Zeroes the record and applies the defaults.
void settings_Defaults();
// settings_Defaults, then reads "br2.cfg" from the working directory.
void settings_Load();
// Applies the lines of a settings file image (any bytes; lines end in LF or
// CR LF, and are read in pieces of 699 characters like every text file).
void settings_ParseText(const char* data, size_t size);
// Stores one line's value (the raw line, not terminated); the line is
// tokenised here.
void settings_ReadLine(const char* line, size_t len);
// The file image settings_Save writes.
std::string settings_BuildText();
// Writes "br2.cfg" through a temporary file and a rename, mode 0600.
// 1, or 0 when the file cannot be written (the old one is then untouched).
int settings_Save();

// The password form, exposed for tests and tools: "#" and hex digits, and
// back (false when text is not in that form or does not fit out).
std::string settings_ProtectPassword(const char* plain);
bool settings_UnprotectPassword(const char* text, char* out, size_t outSize);

// These three live with the start-up (shell/app_settings.cpp): they reach the
// profiles, the browser and the display.
// Fills the game session from the settings and the current operative profile.
void settings_ToSession();
// Copies back what a game may have changed.
void settings_FromSession();
// Switches to the menus' 640x480 mode and binds the draw surface and the menu
// screen to the frame buffer, which it returns.
void* settings_SetMenuVideoMode();
// The campaign text table that settings_ToSession loaded (NULL for none).
struct StringTable;
StringTable* settings_CampaignTable();
void settings_FreeCampaignTable();
