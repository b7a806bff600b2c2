// Sizes of the world tables that game messages index into. The session code
// checks received indices and ids against these without reaching into the
// world modules; they are kept in this one place.
#pragma once
#include <cstdint>

constexpr int kNumOrganics = 256;      // soldiers and creatures
constexpr int kNumItems = 1024;        // items
constexpr int kNumObjects = kNumOrganics + kNumItems;  // object index 0..1279
constexpr int kNumDecorations = 1024;
constexpr int kNumMarkers = 512;
constexpr int kMaxItemId = 32767;      // item ids travel as int16; negatives are refused
constexpr int kNumSoundIds = 1024;     // built-in sound definitions
constexpr int kNumEffectKinds = 24;    // effect-kind table 0..23
constexpr int kNumPlayerWeapons = 57;  // PlayerWeapon records
constexpr int kNumRoundKinds = 39;     // RoundKind records
constexpr int kNumWeaponChoices = 39;  // WeaponChoice records (loadout bytes)
constexpr int kNumAnimSlots = 256;     // built-in animation slots
constexpr int kMaxModelPart = 31;      // struck model parts 0..31 (-1: palm break)
// Teams 0..4 in team play; in the one-player-per-team types a player's team
// is its slot index + 5, so 5..21.
constexpr int kMaxTeam = 21;
constexpr int kNumPlayerSlots = 17;
constexpr int kNumGameTypes = 9;       // 0..8
constexpr int kMaxDelay = 100;         // Delay setting in flushes
constexpr int kNumCannedEvents = 26;   // canned event kinds 1..26
constexpr int kNumPhraseEvents = 12;   // object event sounds 0..11
constexpr int kMaxBatchRecords = 10;   // decoration / marker batches
constexpr int kMaxInsertionPoints = 16;
constexpr int kMaxScorePlayers = 64;   // team-scores player list
constexpr int kMaxScoreboardRows = 70; // end-of-round scoreboard
constexpr int kNumVoicePhrases = 10;   // voice phrases 1..10
constexpr int kNumExplosionKinds = 3;  // 0 explosion, 1 grenade, 2 big
constexpr int kNumWorldVariants = 3;
