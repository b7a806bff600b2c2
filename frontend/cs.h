// Operative profiles ("br2plyrs.sav") and the ChooseSoldier screen.
#pragma once
#include <cstddef>
#include <cstdint>

struct ScreenRecord;

// An operative profile is a 1768-byte record of little-endian int32 values
// and texts; the byte offsets the rest of the program reads:
constexpr int CS_PROFILE_SIZE = 1768;
constexpr int CS_PROFILES = 5;
constexpr int CS_NAME_MAX = 15;
constexpr int CS_OFS_NAME = 4;            // 16 bytes, at most 15 characters
constexpr int CS_OFS_CAMPAIGN = 40;       // campaign number
constexpr int CS_OFS_DONE = 48;           // 28 mission-done flags
constexpr int CS_OFS_PROGRESS = 168;      // 16 progress masks, one per campaign number
constexpr int CS_OFS_CHAT = 232;          // ten 40-byte chat texts
constexpr int CS_OFS_FACE = 632;          // face picture number 0..14
constexpr int CS_OFS_FLAG = 636;          // flag picture number 0..28
constexpr int CS_OFS_MP_KILLS = 640;
constexpr int CS_OFS_MP_DEATHS = 648;
constexpr int CS_OFS_MP_SHOTS = 656;
constexpr int CS_OFS_MP_TEAMWINS = 660;
constexpr int CS_OFS_CA_KILLS = 668;
constexpr int CS_OFS_COMPLETED = 676;
constexpr int CS_OFS_CA_SHOTS = 684;
constexpr int CS_OFS_CA_DEATHS = 688;
constexpr int CS_OFS_GEAR = 696;          // five gear indexes
constexpr int CS_OFS_BINDINGS = 736;      // 58 bindings of 12 bytes
constexpr int CS_OFS_MOUSE_SENS = 1456;
constexpr int CS_OFS_MOUSE_AXIS = 1460;
constexpr int CS_OFS_EFFECTS_VOL = 1464;
constexpr int CS_OFS_MUSIC_LEVEL = 1468;
constexpr int CS_OFS_DIALOGUE_VOL = 1472;
constexpr int CS_OFS_PLAYER_VALUE = 1476;
constexpr int CS_OFS_VOICE_DUPLEX = 1480;
constexpr int CS_OFS_VOICE_GAIN = 1484;

constexpr int CS_BINDINGS = 58;
constexpr int CS_FACES = 15;
constexpr int CS_FLAGS = 29;
constexpr int CS_CAMPAIGN_MISSIONS = 28;
constexpr int CS_GEAR_CHOICES = 39;
constexpr int CS_FILE_VERSION = 12;
constexpr int CS_FILE_SIZE = 8 + CS_PROFILES * CS_PROFILE_SIZE;  // 8,848
constexpr const char* CS_FILE_NAME = "br2plyrs.sav";
constexpr const char* CS_BAD_FILE_NAME = "br2plyrs.sav.bad";

// A default key binding and the commands it drives (second may be NULL).
struct CsBinding {
  const char* command;
  const char* command2;
  int32_t key;    // virtual-key code
  int32_t mouse;  // 0 none, 1 left, 2 right, 3 middle
};
extern const CsBinding cs_defaultBindings[CS_BINDINGS];

// Picture tables: image name, file name, number.
struct CsPicture {
  const char* image;
  const char* file;
  int32_t number;
};
extern const CsPicture cs_faces[CS_FACES];
extern const CsPicture cs_flags[CS_FLAGS];

// The five profiles, the current index and whether a current pointer is set.
struct CsState {
  uint8_t profiles[CS_PROFILES][CS_PROFILE_SIZE];
  int32_t current;      // 0..4
  int32_t chosen;       // the current pointer is set (after the screen was left once)
  int32_t loaded;       // the file has been read this run
  int32_t keepAside;    // the file on disk was not readable: keep it before saving
  int32_t toldBad;      // the user was told about it
  int32_t choice;       // 1 main menu, 2 quit
};
extern CsState cs_state;

// How the file read went.
enum CsReadResult { CS_READ_OK = 0, CS_READ_MISSING = 1, CS_READ_BAD = 2 };

// Back to the start-up state (no profiles read, none current).
void cs_Reset();
// Resets one record to the default profile.
void cs_DefaultProfile(uint8_t* profile);
// Reads a file image into the five records: a short image, a wrong magic or
// a version outside 10..12 gives five default profiles and CS_READ_BAD; a
// readable one is upgraded by version and its bad fields mended.
CsReadResult cs_ReadProfilesImage(const uint8_t* data, size_t size);
// Builds the 8,848-byte file image of the five records.
void cs_BuildProfilesImage(uint8_t* out);
// Reads "br2plyrs.sav" and selects the first slot with a name (slot 0 named
// by "CS_DEFAULTNAME" when none has one).
void cs_LoadProfiles();
// Writes "br2plyrs.sav"; 1, or 0 when it cannot be written (reported; the
// old file stays).
int cs_SaveProfiles();
// The current operative's record (CS_PROFILE_SIZE bytes), NULL before one is chosen.
const uint8_t* cs_CurrentProfile();
uint8_t* cs_CurrentProfileMutable();
// The number field of the face table for a face picture (0 for none).
int cs_FaceNumber(int picture);
// Field helpers.
int32_t cs_Get(const uint8_t* profile, int offset);
void cs_Set(uint8_t* profile, int offset, int32_t value);

// Adds a finished mission's statistics (the 2,920-byte result record) to the
// current profile and saves the file.
constexpr size_t CS_RESULT_SIZE = 2920;
void settings_RecordMissionResult(const uint8_t* record, size_t size);
// The campaign mission the running mission was started as (-1: not from the
// campaign screen).
extern int32_t cs_campaignMission;

// The screen "ChooseSoldier".
const ScreenRecord* cs_Screen();
void cs_Init();
int32_t cs_Update();
void cs_Draw();
void cs_Exit();

// Button handlers.
int32_t cs_MainMenu(struct MnuButton* b, int32_t message);
int32_t cs_ExitGame(struct MnuButton* b, int32_t message);
int32_t cs_GetName(struct MnuButton* b, int32_t message);
int32_t cs_EditName(struct MnuButton* b, int32_t message);
int32_t cs_DeleteSoldier(struct MnuButton* b, int32_t message);
int32_t cs_PrevFace(struct MnuButton* b, int32_t message);
int32_t cs_NextFace(struct MnuButton* b, int32_t message);
int32_t cs_PrevFlag(struct MnuButton* b, int32_t message);
int32_t cs_NextFlag(struct MnuButton* b, int32_t message);
int32_t cs_Title(struct MnuButton* b, int32_t message);
