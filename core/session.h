// The game session record: the one record that describes the game about to be
// played or being played (who plays, what, how, and the display and control
// choices the game reads). The front end and the settings fill it, the game
// loop, the client and the server read it. It lives for the whole run.
#pragma once
#include <cstdint>

// Connection services (`service`).
enum : int32_t {
  SESSION_SERVICE_LAN = 0,
  SESSION_SERVICE_TCPIP = 1,
  SESSION_SERVICE_MODEM = 2,
  SESSION_SERVICE_SERIAL = 3,
  SESSION_SERVICE_ONLINE = 4,
};

// Renderers (`renderer`).
enum : int32_t {
  SESSION_RENDER_WINDOWED = 0,
  SESSION_RENDER_FULLSCREEN = 1,
  SESSION_RENDER_HARDWARE = 2,
};

constexpr int SESSION_NAME_LEN = 16;
constexpr int SESSION_MISSION_LEN = 32;
constexpr int SESSION_GAMENAME_LEN = 32;
constexpr int SESSION_PASSWORD_LEN = 32;
constexpr int SESSION_SQUADPW_LEN = 12;
constexpr int SESSION_TEAMS = 4;
constexpr int SESSION_COUNTRY_LEN = 4;
constexpr int SESSION_LOADOUT = 5;
constexpr int SESSION_CHAT_TEXTS = 10;
constexpr int SESSION_CHAT_LEN = 40;

// Texts are zero-terminated inside their fields.
struct GameSession {
  char playerName[SESSION_NAME_LEN];  // at most 15 characters
  int32_t bodyType;
  int32_t secondBody;  // 1 for the second (female) set of bodies
  char missionFile[SESSION_MISSION_LEN];
  int32_t missionOnDisk;  // 1 loose file, 0 in the archive
  char gameName[SESSION_GAMENAME_LEN];
  char gameName2[SESSION_GAMENAME_LEN];  // the copy the listing and status screen read
  char gamePassword[SESSION_PASSWORD_LEN];
  char squadPassword[SESSION_SQUADPW_LEN];                 // at most 10 characters
  char teamPasswords[SESSION_TEAMS][SESSION_SQUADPW_LEN];  // red, blue, yellow, violet
  char country[SESSION_COUNTRY_LEN];                       // 3 characters
  int32_t renderer;    // SESSION_RENDER_*
  int32_t resolution;  // 1 … 7
  int32_t brightness;  // 0 … 255, 128 neutral
  int32_t highestResolution;
  int32_t windowSize;
  int32_t mouseAxis;         // 0 inverts the vertical mouse movement
  int32_t mouseSensitivity;  // 0 … 512
  int32_t wheelMode;         // 0 the scope decides, 1 and 2 fixed commands
  int32_t crosshairs;
  int32_t hudWord1;
  int32_t hudWord2;
  int32_t picInPic;
  int32_t showGun;
  int32_t turbo;
  int32_t dialogueVolume;  // 0 … 256
  int32_t effectsVolume;   // 0 … 256
  int32_t multiplayer;     // 1 network game, 0 single player
  int32_t service;         // SESSION_SERVICE_*
  int32_t serverHere;      // 1 when this machine runs the server
  int32_t localPlayer;     // 0 on a dedicated server
  int32_t maxPlayers;
  int32_t replay;        // 0 none, 1 the selected mission again, 2 cycle
  int32_t sendInterval;  // position-message interval in ticks
  int32_t gameType;      // 0 co-operative … 8
  int32_t teamLives;
  int32_t maxKills;
  uint32_t gameOptions;  // game-option flag word
  int32_t teamRequest;
  int32_t timeLimit;
  int32_t hillLimit;
  int32_t timeout;
  int32_t numTeams;
  int32_t verbose;
  char joinName[SESSION_NAME_LEN];  // sent empty in the join message
  int32_t startDelay;
  int32_t destroyBuildings;
  int32_t deathMessages;
  int32_t mpWindMode;  // nothing sets it: a multiplayer mission uses its header's wind
  int32_t loadout[SESSION_LOADOUT];  // sidearm, primary, secondary, accessory, grenade
  int32_t playerValue;
  char chatTexts[SESSION_CHAT_TEXTS][SESSION_CHAT_LEN];  // F1 … F10 in the chat prompt
  uint32_t campaignProgress;
  int32_t gpsIcon;
  int32_t spWindMode;  // 0 the mission's wind, 1 no wind, 2 a random wind
  int32_t defaultZero; // the sight's zero step a new primary weapon starts with (the profile keeps it)
};

extern GameSession g_session;

// Back to the start-up state: every field zero, every text empty.
void session_Reset();

// The position-message interval for a connection service: 6 for LAN, 8 for a
// serial link, 13 for TCP/IP, modem and the online service, else 1.
int32_t session_SendIntervalFor(int32_t service);

// The player limit of a game: the maxplayers setting, one more on a dedicated
// server (which has no player of its own), at most 8 in a co-operative game
// (game type 0). A negative setting counts as 0.
int32_t session_PlayerLimit(int32_t maxPlayersSetting, bool dedicated, int32_t gameType);
