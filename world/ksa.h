// Skeletal animation: the skeleton-file cache (".ksa"), the animation
// players that step through the frames once per tick, and starting a
// sequence through an item's animation table (world/panim.h).
//
// Skeleton file (little-endian):
//   0  "KSA"           3  unused        4  version, must be 1
//   8  32 bytes unused (the cache keeps the file name there)
//   40 unused          44 size of the data block after the header
//   48 unused          52 sequence count S
//   56 44 bytes unused
//   100 data block: S sequence records of 28 bytes, then the frames of
//       sequences 0, 1, ... S-1 (88 bytes each)
// Sequence record: 0 frame count, 4 frames offset (filled at load, from the
// block's start), 8 next sequence, 12 start frame in the next sequence,
// 16 12 bytes reserved.
// Frame: 0 pose data (72 bytes; int16 at 68 the height in 1/256 metre),
// 72/74/76 root motion x, y, z (int16, 1/4096 units), 78 event code (int8),
// 79 5 bytes reserved, 84 frame value (int32).
//
// Loading checks every count, offset, next sequence and start frame against
// the data, so the players never read outside a block.
//
// Main thread only.
#pragma once
#include <cstdint>

struct DCB;

constexpr int KSA_HEADER_SIZE = 100;
constexpr int KSA_SEQUENCE_SIZE = 28;
constexpr int KSA_FRAME_SIZE = 88;
constexpr int KSA_POSE_SIZE = 72;
constexpr int KSA_MAX_FILES = 64;
constexpr int KSA_MAX_PLAYERS = 256;
constexpr int KSA_NAME_SIZE = 32;
// Largest sequence count a skeleton may declare.
constexpr int32_t KSA_MAX_SEQUENCES = 4096;

// A cached skeleton file: its name, the header fields and the data block.
struct KsaFile {
  char name[KSA_NAME_SIZE];  // empty: free record
  int32_t version;
  int32_t size;           // bytes in the data block
  int32_t sequenceCount;  // S
  uint8_t* data;          // data block (main heap, tagged with the name)
};

// One animated object's position in its skeleton.
struct AnimPlayer {
  KsaFile* skeleton;  // null: free player
  int32_t sequence;   // sequence index
  int32_t frame;      // frame index within the sequence
  int32_t rootX, rootY, rootZ;  // root motion of the current frame, 16.16
  int32_t frameValue;
};

// Start-up: clears the cache, the players and the animation tables.
void ksa_InitCache();
// Game Loop exit: frees every cached data block, then clears as above.
void ksa_FreeCache();

// The cached skeleton of that name (its extension becomes "ksa"; compared
// without regard to case), else loads it into a free cache record. A file
// that is missing or bad, or finds no heap room, leaves an empty record of
// that name (data null, no sequences): its players have no frames. Null only
// when the name is not a plain file name or all 64 records are taken.
KsaFile* ksa_Get(const char* name);
// Reads and checks the file into the record. 1, or 0 (record left empty).
int ksa_Load(KsaFile* record, const char* name);
int32_t ksa_CachedCount();

// Sequence queries; 0 / null outside the skeleton.
int32_t ksa_FrameCount(const KsaFile* skeleton, int32_t sequence);
int32_t ksa_NextSequence(const KsaFile* skeleton, int32_t sequence);
int32_t ksa_StartFrame(const KsaFile* skeleton, int32_t sequence);
// The 88 bytes of a frame, or null.
const uint8_t* ksa_Frame(const KsaFile* skeleton, int32_t sequence, int32_t frame);

// The first free player, on sequence 0 frame 0; null when none is free or the
// skeleton is null or a free record. A player of an empty record has no frames.
AnimPlayer* ksa_NewPlayer(KsaFile* skeleton);
void ksa_FreePlayer(AnimPlayer* player);
// Index of a player among the 256, -1 for null or any other pointer.
int32_t ksa_PlayerIndex(const AnimPlayer* player);
// The current frame of a player, or null.
const uint8_t* ksa_PlayerFrame(const AnimPlayer* player);
// Advances the player one frame and returns the frame's event code. At the
// end of a sequence it switches to the next sequence at its start frame and
// clears the root motion and frame value.
int32_t ksa_StepPlayer(AnimPlayer* player);
// ksa_StepPlayer on the object's player; 0 when it has none.
int32_t ksa_Step(DCB* object);
// Plays the sequence that slot n (0..255) of the object's animation table
// names, from frame a (a frame outside the sequence starts at 0); the motion
// fields keep their values. Nothing when the object has no player or table,
// or the slot's sequence is not in the skeleton.
void ksa_StartSequence(DCB* object, int32_t slot, int32_t frame);
