// Skeleton cache and animation players.
#include "world/ksa.h"

#include <cstring>
#include <strings.h>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"
#include "world/dcb.h"
#include "world/item.h"
#include "world/panim.h"
#include "world/textnum.h"

namespace {

// Skeleton files are loaded once by name into one fixed table, and players from a second fixed
// table point into it. ksa_Get finds or loads a record, ksa_NewPlayer attaches a player to it, and
// each step reads its frame straight from the record's block. An empty name marks a free record
// and a null skeleton a free player, so zeroing an entry releases it. Loading proves the sequence
// links and frame ranges once, and stepping relies on that. ksa_FreeCache empties both tables
// together, so no player or record pointer may be used across it.
KsaFile g_files[KSA_MAX_FILES];
AnimPlayer g_players[KSA_MAX_PLAYERS];

const uint8_t* seq_Record(const KsaFile* k, int32_t s) {
  // The queries on sequences come through here, so a record without data or an index out of range
  // ends as their 0 or null.
  if (!k || !k->data || s < 0 || s >= k->sequenceCount) return nullptr;
  return k->data + static_cast<size_t>(s) * KSA_SEQUENCE_SIZE;
}

void clear_all() {
  std::memset(g_files, 0, sizeof g_files);
  std::memset(g_players, 0, sizeof g_players);
  panim_Reset();
}

// Checks the sequence records of a data block and fills their frame offsets.
bool check_block(uint8_t* data, int32_t size, int32_t count) {
  // 64-bit sums, so a huge frame count from the file cannot wrap past the size tests.
  const int64_t table = static_cast<int64_t>(count) * KSA_SEQUENCE_SIZE;
  if (table > size) return false;
  int64_t offset = table;
  for (int32_t s = 0; s < count; ++s) {
    uint8_t* rec = data + static_cast<size_t>(s) * KSA_SEQUENCE_SIZE;
    const int32_t frames = rd_s32le(rec);
    if (frames < 1) return false;
    const int64_t bytes = static_cast<int64_t>(frames) * KSA_FRAME_SIZE;
    if (offset + bytes > size) return false;
    // Replaces whatever the file held here. With two sequences of 3 and 5 frames the table takes
    // 56 bytes, so the offsets are 56 and 56 + 3 x 88 = 320, and the block needs at least 760
    // bytes.
    wr_s32le(rec + 4, static_cast<int32_t>(offset));
    offset += bytes;
  }
  for (int32_t s = 0; s < count; ++s) {
    const uint8_t* rec = data + static_cast<size_t>(s) * KSA_SEQUENCE_SIZE;
    const int32_t next = rd_s32le(rec + 8);
    const int32_t start = rd_s32le(rec + 12);
    // With the link and its start frame proven here, ksa_StepPlayer can switch sequences and use
    // the new frame without a null test.
    if (next < 0 || next >= count) return false;
    const int32_t nextFrames = rd_s32le(data + static_cast<size_t>(next) * KSA_SEQUENCE_SIZE);
    if (start < 0 || start >= nextFrames) return false;
  }
  return true;
}

void take_frame(AnimPlayer* p, const uint8_t* f, bool motion) {
  if (motion) {
    // From 1/4096 units to 16.16: 4096 in the file becomes 65536, which is 1.0.
    p->rootX = rd_s16le(f + 72) * 16;
    p->rootY = rd_s16le(f + 74) * 16;
    p->rootZ = rd_s16le(f + 76) * 16;
    p->frameValue = rd_s32le(f + 84);
  } else {
    p->rootX = p->rootY = p->rootZ = 0;
    p->frameValue = 0;
  }
}

}  // namespace

void ksa_InitCache() { clear_all(); }

void ksa_FreeCache() {
  // The blocks go first, since clearing the table loses the only pointers to them.
  for (KsaFile& k : g_files)
    if (k.data) mem_FreeMem(k.data);
  clear_all();
}

int ksa_Load(KsaFile* record, const char* name) {
  if (!record) return 0;
  // Nothing is freed here, so the record must not own a block, and name must not point into the
  // record.
  std::memset(record, 0, sizeof *record);
  if (!textnum_IsPlainName(name, KSA_NAME_SIZE)) return 0;
  const int64_t fileSize = file_FileSizeEx(name);
  if (fileSize < KSA_HEADER_SIZE) return 0;
  if (file_OpenEx(name) < 0) return 0;
  uint8_t head[KSA_HEADER_SIZE];
  const bool gotHead = file_Read(head, KSA_HEADER_SIZE) == KSA_HEADER_SIZE;
  const int32_t version = rd_s32le(head + 4);
  const int32_t size = rd_s32le(head + 44);
  const int32_t count = rd_s32le(head + 52);
  if (!gotHead || head[0] != 'K' || head[1] != 'S' || head[2] != 'A' || version != 1 ||
      size < KSA_SEQUENCE_SIZE || size > fileSize - KSA_HEADER_SIZE || count < 1 ||
      count > KSA_MAX_SEQUENCES) {
    file_Close();
    return 0;
  }
  // The block is tagged with the record's own copy of the name.
  textnum_CopyField(record->name, KSA_NAME_SIZE, name);
  uint8_t* data = static_cast<uint8_t*>(mem_GetMemEx(static_cast<uint64_t>(size), 16, 0, record->name));
  if (!data) {
    file_Close();
    std::memset(record, 0, sizeof *record);
    return 0;
  }
  const bool gotData = file_Read(data, size) == size;
  file_Close();
  // The block is checked only after a complete read; the header fields enter the record only once
  // both succeed.
  if (!gotData || !check_block(data, size, count)) {
    mem_FreeMem(data);
    std::memset(record, 0, sizeof *record);
    return 0;
  }
  record->version = version;
  record->size = size;
  record->sequenceCount = count;
  record->data = data;
  return 1;
}

KsaFile* ksa_Get(const char* name) {
  if (!name) return nullptr;
  char fileName[KSA_NAME_SIZE + 8];
  textnum_CopyField(fileName, sizeof fileName, name);
  // A name of 40 characters or more is refused, so its cut copy cannot match another file.
  if (std::strlen(name) >= sizeof fileName || !util_SetExtension(fileName, sizeof fileName, "ksa"))
    return nullptr;
  if (!textnum_IsPlainName(fileName, KSA_NAME_SIZE)) return nullptr;
  // The whole table is searched before a free record is taken, which keeps one record per name.
  for (KsaFile& k : g_files)
    if (k.name[0] && strcasecmp(k.name, fileName) == 0) return &k;
  for (KsaFile& k : g_files) {
    if (k.name[0]) continue;
    // A missing or bad file still takes the record, empty (no data, no
    // sequences): it is found again by name, and its objects get players
    // without frames.
    if (!ksa_Load(&k, fileName)) textnum_CopyField(k.name, KSA_NAME_SIZE, fileName);
    return &k;
  }
  return nullptr;  // all 64 records taken
}

int32_t ksa_CachedCount() {
  int32_t n = 0;
  for (const KsaFile& k : g_files) n += k.name[0] ? 1 : 0;
  return n;
}

int32_t ksa_FrameCount(const KsaFile* skeleton, int32_t sequence) {
  const uint8_t* rec = seq_Record(skeleton, sequence);
  return rec ? rd_s32le(rec) : 0;
}

int32_t ksa_NextSequence(const KsaFile* skeleton, int32_t sequence) {
  const uint8_t* rec = seq_Record(skeleton, sequence);
  return rec ? rd_s32le(rec + 8) : 0;
}

int32_t ksa_StartFrame(const KsaFile* skeleton, int32_t sequence) {
  const uint8_t* rec = seq_Record(skeleton, sequence);
  return rec ? rd_s32le(rec + 12) : 0;
}

const uint8_t* ksa_Frame(const KsaFile* skeleton, int32_t sequence, int32_t frame) {
  const uint8_t* rec = seq_Record(skeleton, sequence);
  if (!rec || frame < 0 || frame >= rd_s32le(rec)) return nullptr;
  // Continuing the offsets above, frame 2 of the second sequence starts at 320 + 2 x 88 = 496.
  return skeleton->data + rd_s32le(rec + 4) + static_cast<size_t>(frame) * KSA_FRAME_SIZE;
}

AnimPlayer* ksa_NewPlayer(KsaFile* skeleton) {
  // The name is tested, not the data, so a record whose load failed still gives out players.
  if (!skeleton || !skeleton->name[0]) return nullptr;
  for (AnimPlayer& p : g_players) {
    if (p.skeleton) continue;
    std::memset(&p, 0, sizeof p);
    p.skeleton = skeleton;
    return &p;
  }
  return nullptr;
}

void ksa_FreePlayer(AnimPlayer* player) {
  if (player) std::memset(player, 0, sizeof *player);
}

int32_t ksa_PlayerIndex(const AnimPlayer* player) {
  // Comparing addresses one by one gives a defined answer for a pointer from outside the table.
  for (int32_t i = 0; i < KSA_MAX_PLAYERS; ++i)
    if (&g_players[i] == player) return i;
  return -1;
}

const uint8_t* ksa_PlayerFrame(const AnimPlayer* player) {
  return player ? ksa_Frame(player->skeleton, player->sequence, player->frame) : nullptr;
}

int32_t ksa_StepPlayer(AnimPlayer* p) {
  if (!p || !p->skeleton) return 0;
  const KsaFile* k = p->skeleton;
  const int32_t count = ksa_FrameCount(k, p->sequence);
  if (count == 0) return 0;  // not on a sequence of its skeleton
  const int32_t next = p->frame + 1;
  if (next < count) {
    p->frame = next;
    const uint8_t* f = ksa_Frame(k, p->sequence, p->frame);
    take_frame(p, f, true);
    // The code is signed: a byte of 0xFF returns -1.
    return static_cast<int8_t>(f[78]);
  }
  const int32_t seq = ksa_NextSequence(k, p->sequence);
  // The start frame belongs to the finished sequence's record, so it is read before the sequence
  // changes. If sequence 0 has 3 frames, next sequence 1 and start frame 2, a step from frame 2
  // lands on sequence 1, frame 2.
  p->frame = ksa_StartFrame(k, p->sequence);
  p->sequence = seq;
  const uint8_t* f = ksa_Frame(k, p->sequence, p->frame);
  take_frame(p, f, false);
  // The landing frame's event still counts, although its motion is dropped.
  return static_cast<int8_t>(f[78]);
}

int32_t ksa_Step(DCB* object) { return object ? ksa_StepPlayer(object->anim) : 0; }

void ksa_StartSequence(DCB* object, int32_t slot, int32_t frame) {
  if (!object || !object->anim || !object->anim->skeleton || !object->def) return;
  const PanimTable* table = object->def->animTable;
  if (!table || slot < 0 || slot >= PANIM_SLOTS) return;
  const int32_t seq = table->slots[slot].sequence;
  const int32_t frames = ksa_FrameCount(object->anim->skeleton, seq);
  if (frames == 0) return;
  object->anim->sequence = seq;
  // The starting frame's event code is not reported, because the next step already moves past it.
  object->anim->frame = (frame >= 0 && frame < frames) ? frame : 0;
}
