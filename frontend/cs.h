// Operative profiles.
#pragma once
#include <cstdint>

// An operative profile is a 1768-byte record of little-endian int32 values
// and texts; the byte offsets the rest of the program reads:
constexpr int CS_PROFILE_SIZE = 1768;
constexpr int CS_OFS_NAME = 4;            // 16 bytes, at most 15 characters
constexpr int CS_OFS_CAMPAIGN = 40;       // campaign number
constexpr int CS_OFS_PROGRESS = 168;      // 16 progress masks, one per campaign number
constexpr int CS_OFS_CHAT = 232;          // ten 40-byte chat texts
constexpr int CS_OFS_FACE = 632;          // face picture number 0..14
constexpr int CS_OFS_GEAR = 696;          // five gear indexes
constexpr int CS_OFS_MOUSE_SENS = 1456;
constexpr int CS_OFS_MOUSE_AXIS = 1460;
constexpr int CS_OFS_EFFECTS_VOL = 1464;
constexpr int CS_OFS_DIALOGUE_VOL = 1472;
constexpr int CS_OFS_PLAYER_VALUE = 1476;

// Writes "br2plyrs.sav"; 1, or 0 when it cannot be written.
int cs_SaveProfiles();
// The current operative's record (CS_PROFILE_SIZE bytes), NULL before one is chosen.
const uint8_t* cs_CurrentProfile();
// The number field of the face table for a face picture (0 for none).
int cs_FaceNumber(int picture);
