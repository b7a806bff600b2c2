// Sound banks: the checking reader, lazy recordings and set playing.
#include "audio/sbank.h"

#include <cstdio>
#include <cstring>

#include "audio/snd.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/util.h"

namespace {

// The volume curve: steep near the source, 0 at the edge of the range.
const int32_t kCurve[256] = {
    255, 238, 223, 211, 199, 190, 181, 172, 164, 158, 153, 148, 142, 137, 132, 127,
    124, 121, 118, 116, 113, 110, 108, 105, 102,  99,  97,  94,  91,  89,  86,  83,
     81,  79,  78,  77,  76,  75,  74,  72,  71,  70,  69,  68,  67,  65,  64,  63,
     62,  61,  60,  59,  57,  56,  55,  54,  53,  52,  50,  49,  48,  47,  46,  45,
     44,  43,  42,  42,  41,  41,  40,  40,  39,  39,  38,  38,  37,  37,  36,  36,
     35,  34,  34,  33,  33,  32,  32,  31,  31,  30,  30,  29,  29,  28,  28,  27,
     27,  26,  26,  26,  25,  25,  25,  24,  24,  24,  23,  23,  23,  22,  22,  22,
     22,  21,  21,  21,  20,  20,  20,  19,  19,  19,  18,  18,  18,  17,  17,  17,
     17,  16,  16,  16,  16,  15,  15,  15,  15,  15,  14,  14,  14,  14,  13,  13,
     13,  13,  13,  12,  12,  12,  12,  11,  11,  11,  11,  11,  10,  10,  10,  10,
     10,   9,   9,   9,   9,   9,   9,   9,   9,   8,   8,   8,   8,   8,   8,   8,
      8,   7,   7,   7,   7,   7,   7,   7,   7,   6,   6,   6,   6,   6,   6,   6,
      6,   5,   5,   5,   5,   5,   5,   5,   5,   5,   5,   4,   4,   4,   4,   4,
      4,   4,   4,   4,   4,   4,   3,   3,   3,   3,   3,   3,   3,   3,   3,   3,
      3,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,
      2,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   0,
};

// One generator serves member choice and pitch variation, so after sndtrig_ResetState the same
// calls give the same choices.
uint32_t g_random = SNDBANK_RANDOM_SEED;
// The entries of the latest sndtrig_PlaySet, which clears the list before anything else.
SndPlayEntry g_playList[SNDBANK_PLAY_LIST];

// n must be 1..31; at 0 the right shift would be by 32, which is undefined.
uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

int32_t clampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

int32_t sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Where a bank's bytes come from while it is read: the open current file, or
// an image in memory. Every read is checked against the bank's size first.
struct Source {
  // Null when the bytes come from the open file.
  const uint8_t* image;
  uint64_t size;
};

// Succeeds only when all n bytes were read; a failed seek or a short read gives false.
bool readAt(const Source& src, uint64_t offset, void* out, size_t n) {
  if (!bytes_InRange(offset, n, src.size)) return false;
  if (src.image) {
    std::memcpy(out, src.image + offset, n);
    return true;
  }
  if (file_Seek(static_cast<int64_t>(offset), SEEK_SET) != static_cast<int64_t>(offset)) return false;
  return file_Read(out, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
}

void copyName(char* dst, const uint8_t* src) {
  std::memcpy(dst, src, SNDBANK_NAME_SIZE);
  // A name that fills its whole field has no terminator in the file; its last byte is given up for
  // one.
  dst[SNDBANK_NAME_SIZE - 1] = 0;
}

void* allocOwned(uint64_t size, const char* tag, int32_t owner) {
  // A bank may hold no sounds at all. Asking for one byte keeps that case apart from a null
  // result, which the callers take as out of memory.
  if (size == 0) size = 1;
  return mem_GetMemOwned(size, 16, 0, tag, static_cast<uint32_t>(owner));
}

void refuse(const char* name, const char* why) {
  char text[SNDBANK_FILE_NAME_SIZE + 96];
  std::snprintf(text, sizeof text, "Sound bank %s refused: %s", name, why);
  util_ErrorLog(text);
}

// Works on a bank that was only partly opened. It must come before freeTables, since the sample
// pointers are in the sound table.
void freeSamples(SndBank* bank) {
  for (uint32_t i = 0; bank->sounds && i < bank->soundCount; ++i) {
    SndSound& s = bank->sounds[i];
    if (s.sample) snd_FreeSample(s.sample);
    s.sample = nullptr;
    s.state = SNDSOUND_UNLOADED;
  }
}

void freeTables(SndBank* bank) {
  if (bank->sounds) mem_FreeMem(bank->sounds);
  if (bank->sets) mem_FreeMem(bank->sets);
  if (bank->layers) mem_FreeMem(bank->layers);
  bank->sounds = nullptr;
  bank->sets = nullptr;
  bank->layers = nullptr;
}

// Loads a recording with the source open.
void loadSound(SndBank* bank, const Source& src, uint32_t index) {
  if (index >= bank->soundCount) return;
  SndSound& s = bank->sounds[index];
  // Loaded and failed recordings are left alone, and so are sounds whose data lay outside the
  // file, which openFrom marks with size 0.
  if (s.state != SNDSOUND_UNLOADED || s.size == 0) return;
  void* block = allocOwned(s.size, "SNDTRIG SOUND", bank->owner);
  if (!block) {
    s.sample = nullptr;  // out of memory: tried again at the next play
    return;
  }
  SampHeader* sample = nullptr;
  if (readAt(src, s.offset, block, s.size)) sample = snd_ConvertSample(block, s.size);
  // The conversion may hand back the same block or another one. The raw block is freed unless it
  // became the sample, which also covers a failed read or conversion, where sample is null.
  if (static_cast<void*>(sample) != block) mem_FreeMem(block);
  if (!sample) {
    s.state = SNDSOUND_FAILED;  // nothing to play; not read again until the bank reopens
    s.sample = nullptr;
    return;
  }
  // The sample may not be the block allocated above, so the bank's owner is set on it here.
  mem_SetOwner(sample, static_cast<uint32_t>(bank->owner));
  s.sample = sample;
  s.state = SNDSOUND_LOADED;
}

// Opens the bank's source for a recording read; false when the file is gone.
bool openSource(const SndBank* bank, Source* src) {
  // An image needs no opening. A file becomes the current file and must be closed again with
  // closeSource. The size is the one noted when the bank was opened.
  src->image = bank->image;
  src->size = bank->fileSize;
  if (bank->image) return true;
  return file_OpenEx(bank->fileName) >= 0;
}
void closeSource(const Source& src) {
  if (!src.image) file_Close();
}

// Reads one layer record into the layer; false when it or one of its
// members lies outside the file or names a sound past the table.
bool readLayer(const SndBank* bank, const Source& src, uint32_t offset, SndLayer* layer) {
  uint8_t r[SNDBANK_LAYER_RECORD];
  if (!readAt(src, offset, r, sizeof r)) return false;
  std::memset(layer, 0, sizeof *layer);
  uint32_t count = rd_u16le(r + 0);
  // Extra members are dropped rather than making the layer invalid.
  if (count > SNDBANK_MAX_MEMBERS) count = SNDBANK_MAX_MEMBERS;
  layer->memberCount = static_cast<uint16_t>(count);
  layer->range = rd_u32le(r + 4);
  // This bit is play state that sndtrig_PlaySet sets and clears, so a value from the file is not
  // taken over. The other play state, position and remembered, starts at 0 from the clearing
  // above.
  layer->flags = rd_u32le(r + 8) & ~SNDLAYER_IN_RUN;
  for (uint32_t m = 0; m < count; ++m) {
    uint8_t mr[SNDBANK_MEMBER_RECORD];
    if (!readAt(src, rd_u32le(r + 16 + 4 * m), mr, sizeof mr)) return false;
    SndMember& mem = layer->members[m];
    mem.sound = rd_u32le(mr + 0);
    // Checked once here, because sndtrig_PlaySet indexes the sound table with this number
    // directly.
    if (mem.sound >= bank->soundCount) return false;
    mem.pitchBase = rd_s32le(mr + 4);
    mem.pitchRange = rd_s32le(mr + 8);
    mem.volume = clampByte(rd_s32le(mr + 12));
    mem.maximum = clampByte(rd_s32le(mr + 16));
  }
  return true;
}

// The set section: the set table, each set's layers and members. False only
// for a section or table that does not fit the file (the bank is refused).
bool loadSets(SndBank* bank, const Source& src) {
  const uint32_t at = bank->header[4];
  // An offset of 0 means a bank without sets, which is still a good bank.
  if (at == 0) return true;
  uint8_t head[20] = {};
  uint8_t sizeBytes[4];
  if (!readAt(src, at, sizeBytes, 4)) return false;
  const uint32_t sectionSize = rd_u32le(sizeBytes);
  if (sectionSize < SNDBANK_SECTION_MIN || !bytes_InRange(at, sectionSize, src.size)) return false;
  // A section shorter than 20 bytes is read as far as it goes; its missing words stay 0.
  if (!readAt(src, at, head, sectionSize < sizeof head ? sectionSize : sizeof head)) return false;
  for (int i = 0; i < 5; ++i) bank->section[i] = rd_u32le(head + 4 * i);
  const uint32_t count = bank->section[1];
  const uint32_t table = bank->section[2];
  // This also bounds the count by the file's size before memory for the sets is asked for.
  if (!bytes_InRange(table, uint64_t(count) * SNDBANK_SET_RECORD, src.size)) return false;
  if (count == 0) return true;

  SndSet* sets = static_cast<SndSet*>(allocOwned(uint64_t(count) * sizeof(SndSet), "SNDTRIG SETS", bank->owner));
  if (!sets) return true;  // out of memory: the bank opens without sets
  std::memset(sets, 0, size_t(count) * sizeof(SndSet));
  // First the layer counts, so that all layers fit in one table.
  uint64_t layers = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t c[4];
    if (!readAt(src, uint64_t(table) + uint64_t(i) * SNDBANK_SET_RECORD + 36, c, 4)) {
      // The sets do not belong to the bank yet, so they are freed here. After they are attached
      // below, a false return leaves them to sndtrig_Close.
      mem_FreeMem(sets);
      return false;
    }
    const uint32_t n = rd_u32le(c);
    layers += n > SNDBANK_MAX_LAYERS ? SNDBANK_MAX_LAYERS : n;
  }
  SndLayer* layerTable = nullptr;
  if (layers) {
    layerTable = static_cast<SndLayer*>(allocOwned(layers * sizeof(SndLayer), "SET LAYERS", bank->owner));
    if (layerTable) std::memset(layerTable, 0, size_t(layers) * sizeof(SndLayer));
  }
  bank->sets = sets;
  bank->setCount = count;
  bank->layers = layerTable;
  // Stays 0 when there was no memory for the layers, so the preload loop below and sndtrig_Layer
  // find none.
  bank->layerCount = layerTable ? static_cast<uint32_t>(layers) : 0;

  uint32_t nextLayer = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t r[SNDBANK_SET_RECORD];
    if (!readAt(src, uint64_t(table) + uint64_t(i) * SNDBANK_SET_RECORD, r, sizeof r)) return false;
    SndSet& set = sets[i];
    copyName(set.name, r + 4);
    set.pitchBase = rd_s32le(r + 28);
    set.pitchRange = rd_s32le(r + 32);
    // Limited exactly as in the counting pass above, so nextLayer cannot run past the table. Sets
    // with 2 and 3 layers start at 0 and 2.
    uint32_t n = rd_u32le(r + 36);
    if (n > SNDBANK_MAX_LAYERS) n = SNDBANK_MAX_LAYERS;
    set.range = rd_u32le(r + 72);
    set.flags = rd_u32le(r + 76);
    set.firstLayer = static_cast<int32_t>(nextLayer);
    if (!layerTable) continue;  // out of memory: the set stays without layers
    bool good = true;
    for (uint32_t l = 0; l < n && good; ++l)
      good = readLayer(bank, src, rd_u32le(r + 40 + 4 * l), &layerTable[nextLayer + l]);
    if (!good) {
      // One bad layer rejects the whole set. Its layers are wiped, including those read well, so
      // that the preload loop finds no flags or members in them. The set keeps its name and index,
      // so later sets do not shift, but with layerCount 0 it plays nothing.
      for (uint32_t l = 0; l < n; ++l) std::memset(&layerTable[nextLayer + l], 0, sizeof(SndLayer));
      set.rejected = 1;
      set.range = 0;
      set.pitchBase = set.pitchRange = 0;
      set.flags = 0;
      char text[SNDBANK_FILE_NAME_SIZE + 64];
      std::snprintf(text, sizeof text, "Sound bank %s: set %u rejected", bank->fileName, i);
      util_ErrorLog(text);
    } else {
      set.layerCount = static_cast<int32_t>(n);
    }
    // Moves on past a rejected set's layers too, because the counting pass included them.
    nextLayer += n;
  }
  // Layers that ask for preloading mark their sounds (found again by name).
  for (uint32_t l = 0; l < bank->layerCount; ++l) {
    const SndLayer& layer = layerTable[l];
    if (!(layer.flags & SNDLAYER_PRELOAD)) continue;
    for (uint32_t m = 0; m < layer.memberCount; ++m) {
      const SndSound& s = bank->sounds[layer.members[m].sound];
      // The search returns the first sound of that name that has a recording, so of several sounds
      // with one name the first is marked. Marking is all that happens here; openFrom loads the
      // marked sounds afterwards.
      const int32_t found = sndtrig_FindSoundIndex(s.name, bank);
      if (found >= 0 && bank->sounds[found].state == SNDSOUND_UNLOADED) bank->sounds[found].preload = 1;
    }
  }
  return true;
}

// Fills the bank from an open source. On failure it returns 0 and leaves what it has allocated in
// the bank for the caller to release with sndtrig_Close.
int openFrom(SndBank* bank, const Source& src, const char* name, int32_t owner) {
  std::snprintf(bank->fileName, sizeof bank->fileName, "%s", name ? name : "");
  bank->owner = owner;
  bank->fileSize = src.size;
  bank->image = src.image;
  uint8_t h[28] = {};
  uint8_t sizeBytes[4];
  if (!readAt(src, 0, sizeBytes, 4)) {
    refuse(bank->fileName, "no header");
    return 0;
  }
  const uint32_t headerSize = rd_u32le(sizeBytes);
  if (headerSize < SNDBANK_HEADER_MIN || headerSize > src.size) {
    refuse(bank->fileName, "bad header size");
    return 0;
  }
  // A header shorter than 28 bytes leaves its last words 0; a missing fifth word therefore means
  // no set section.
  if (!readAt(src, 0, h, headerSize < sizeof h ? headerSize : sizeof h)) {
    refuse(bank->fileName, "short header");
    return 0;
  }
  for (int i = 0; i < 7; ++i) bank->header[i] = rd_u32le(h + 4 * i);
  const uint32_t sounds = bank->header[2];
  const uint32_t triggers = bank->header[3];
  // Worked out in 64 bits, so a huge count cannot wrap round to a small size and pass the range
  // check.
  const uint64_t soundBytes = uint64_t(sounds) * SNDBANK_SOUND_RECORD;
  if (!bytes_InRange(headerSize, soundBytes, src.size) ||
      !bytes_InRange(headerSize + soundBytes, uint64_t(triggers) * SNDBANK_TRIGGER_RECORD, src.size)) {
    refuse(bank->fileName, "sound or trigger table outside the file");
    return 0;
  }
  bank->sounds = static_cast<SndSound*>(allocOwned(uint64_t(sounds) * sizeof(SndSound), "SNDTRIG DATA", owner));
  if (!bank->sounds) {
    refuse(bank->fileName, "out of memory");
    return 0;
  }
  std::memset(bank->sounds, 0, size_t(sounds) * sizeof(SndSound));
  // Set after the table is allocated and cleared, so that closing after a later failure walks
  // entries that are valid.
  bank->soundCount = sounds;
  bank->triggerCount = triggers;
  for (uint32_t i = 0; i < sounds; ++i) {
    uint8_t r[SNDBANK_SOUND_RECORD];
    if (!readAt(src, headerSize + uint64_t(i) * SNDBANK_SOUND_RECORD, r, sizeof r)) {
      refuse(bank->fileName, "cannot read the sound table");
      return 0;
    }
    SndSound& s = bank->sounds[i];
    copyName(s.name, r);
    s.offset = rd_u32le(r + 24);
    s.size = rd_u32le(r + 28);
    // One sound with a bad range does not refuse the bank. Size 0 makes the name search and the
    // loader pass over it.
    if (!bytes_InRange(s.offset, s.size, src.size)) s.size = 0;  // no recording
  }
  if (!loadSets(bank, src)) {
    refuse(bank->fileName, "set section or set table outside the file");
    return 0;
  }
  // Comes after loadSets, which sets the preload marks, and uses the source while it is still
  // open. A recording that fails to load does not refuse the bank.
  for (uint32_t i = 0; i < sounds; ++i)
    if (bank->sounds[i].preload) loadSound(bank, src, i);
  // Set last: the load and play calls do nothing on a bank without it.
  bank->loaded = 1;
  return 1;
}

}  // namespace

int sndtrig_Open(const char* fileName, SndBank* bank, int32_t owner) {
  if (!bank) return 0;
  // The flag is read before anything is cleared, so a bank must start out zeroed. An open bank is
  // kept as it is, even when another file is named.
  if (bank->loaded) return 1;
  std::memset(bank, 0, sizeof *bank);
  if (!fileName) return 0;
  const int64_t size = file_FileSizeEx(fileName);
  if (size < 0 || file_OpenEx(fileName) < 0) return 0;
  Source src{nullptr, static_cast<uint64_t>(size)};
  const int ok = openFrom(bank, src, fileName, owner);
  // Closed on success as well; later recordings open the file again by its name, through
  // openSource.
  file_Close();
  if (!ok) {
    sndtrig_Close(bank);
    return 0;
  }
  snd_InstallDoneCallback();
  return 1;
}

int sndtrig_OpenDefault(const char* fileName, SndBank* bank) { return sndtrig_Open(fileName, bank, -1); }

// The image is not copied. It must stay valid until the bank is closed, because recordings are
// read from it when first played.
int sndtrig_OpenImage(const uint8_t* data, size_t size, const char* name, SndBank* bank, int32_t owner) {
  if (!bank) return 0;
  if (bank->loaded) return 1;
  std::memset(bank, 0, sizeof *bank);
  if (!data) return 0;
  Source src{data, size};
  if (!openFrom(bank, src, name, owner)) {
    sndtrig_Close(bank);
    return 0;
  }
  snd_InstallDoneCallback();
  return 1;
}

void sndtrig_Close(SndBank* bank) {
  if (!bank) return;
  freeSamples(bank);
  freeTables(bank);
  // Clears loaded and all settings, minVolume among them, so the bank can be opened again; closing
  // it twice does nothing more.
  std::memset(bank, 0, sizeof *bank);
}

// A linear search that respects case and skips sounds without a recording, so a usable sound is
// found behind an unusable one of the same name.
int32_t sndtrig_FindSoundIndex(const char* name, const SndBank* bank) {
  if (!name || !bank || !bank->sounds) return -1;
  for (uint32_t i = 0; i < bank->soundCount; ++i)
    if (bank->sounds[i].size != 0 && std::strcmp(bank->sounds[i].name, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

SndSound* sndtrig_FindSound(const char* name, SndBank* bank) {
  const int32_t i = sndtrig_FindSoundIndex(name, bank);
  return i < 0 ? nullptr : &bank->sounds[i];
}

void sndtrig_LoadSound(SndBank* bank, int32_t sound) {
  if (!bank || !bank->loaded || sound < 0 || uint32_t(sound) >= bank->soundCount) return;
  const SndSound& s = bank->sounds[sound];
  // The same test as in loadSound, made first so that a loaded or failed sound does not cost
  // opening the file.
  if (s.state != SNDSOUND_UNLOADED || s.size == 0) return;
  Source src;
  if (!openSource(bank, &src)) return;
  loadSound(bank, src, uint32_t(sound));
  closeSource(src);
}

// Loads the recording on first use and gives null when that fails. The bank keeps ownership: the
// pointer ends with sndtrig_UnloadSound or sndtrig_Close.
SampHeader* sndtrig_GetSample(const char* name, SndBank* bank) {
  const int32_t i = sndtrig_FindSoundIndex(name, bank);
  if (i < 0) return nullptr;
  sndtrig_LoadSound(bank, i);
  return bank->sounds[i].sample;
}

void sndtrig_UnloadSound(SndBank* bank, int32_t sound) {
  if (!bank || !bank->sounds || sound < 0 || uint32_t(sound) >= bank->soundCount) return;
  SndSound& s = bank->sounds[sound];
  if (s.sample) snd_FreeSample(s.sample);
  s.sample = nullptr;
  // A failed recording stays failed, so unloading does not cause it to be read again.
  if (s.state == SNDSOUND_LOADED) s.state = SNDSOUND_UNLOADED;
}

// Rejected sets are found as well, since they keep their names; playing one gives no entries.
int32_t sndtrig_FindSet(const char* name, const SndBank* bank) {
  if (!name || !bank || !bank->sets) return -1;
  for (uint32_t i = 0; i < bank->setCount; ++i)
    if (std::strcmp(bank->sets[i].name, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

SndSet* sndtrig_Set(SndBank* bank, int32_t set) {
  if (!bank || !bank->sets || set < 0 || uint32_t(set) >= bank->setCount) return nullptr;
  return &bank->sets[set];
}

const SndLayer* sndtrig_Layer(const SndBank* bank, const SndSet* set, int32_t layer) {
  if (!bank || !set || !bank->layers || layer < 0 || layer >= set->layerCount) return nullptr;
  const int64_t i = int64_t(set->firstLayer) + layer;
  // With the check of layer above, this keeps the index inside the table even if firstLayer does
  // not match it.
  if (i < 0 || i >= int64_t(bank->layerCount)) return nullptr;
  return &bank->layers[i];
}

// Scales one random byte to 0..n-1: with n = 3, byte 200 gives 600 >> 8 = 2. A range above 256 is
// thus hit at 256 points at most, and n = 0 gives 0 but still advances the generator.
int32_t sndtrig_Random(int32_t n) {
  g_random = rol(rol(g_random, 11) + g_random, 3);
  return static_cast<int32_t>((int64_t(g_random & 255) * n) >> 8);
}

// Distance and range must be in the same unit. At half the range the entry is kCurve[128] = 17, so
// volume 200 becomes 200 * 17 >> 8 = 13, then limited to maximum. Even at distance 0 volume 255
// gives 254.
int32_t sndtrig_DistanceVolume(int64_t distance, int64_t range, int32_t volume, int32_t maximum) {
  if (distance < 0) distance = 0;
  int32_t c;
  if (distance > range) {
    c = 0;
  } else if (range <= 0) {
    // A range below 0 was caught by the test above, so this is range 0 with distance 0, which
    // counts as right at the source.
    c = distance == 0 ? kCurve[0] : 0;
  } else {
    // The curve entry (distance * 65536 / range) >> 8, taken as
    // distance * 256 / range, with both scaled down until that product fits.
    while (range > (int64_t(1) << 48)) {
      range >>= 1;
      distance >>= 1;
    }
    const int64_t f = distance * 256 / range;
    // At distance == range f is 256, one past the table.
    c = f >= 256 ? 0 : kCurve[f];
  }
  int64_t v = (int64_t(volume) * c) >> 8;
  if (v > maximum) v = maximum;
  return static_cast<int32_t>(v);
}

const int32_t* sndtrig_Curve() { return kCurve; }

int sndtrig_PlaySet(int32_t setIndex, const SoundPlayParams& params, SndBank* bank) {
  // Done even when the set turns out not to exist, so handles of an earlier play do not linger in
  // the list.
  std::memset(g_playList, 0, sizeof g_playList);
  SndSet* set = sndtrig_Set(bank, setIndex);
  if (!set || !bank->loaded) return 0;
  int entries = 0;
  for (int32_t l = 0; l < set->layerCount && entries < SNDBANK_PLAY_LIST; ++l) {
    SndLayer& layer = bank->layers[set->firstLayer + l];
    if (layer.memberCount == 0) continue;
    if ((layer.flags & SNDBANK_LAYER_MASK & SNDLAYER_MASK_BITS) == 0) continue;
    // A set with this flag plays just the layers whose filter bits equal those of the layer mask.
    if ((set->flags & SNDSET_FILTER) && (layer.flags & SNDLAYER_FILTER) != (SNDBANK_LAYER_MASK & SNDLAYER_FILTER))
      continue;
    const uint32_t count = layer.memberCount;
    uint32_t pick;
    if (layer.flags & SNDLAYER_SEQUENTIAL) {
      // The position stays in the layer between plays, so each play takes the next member and
      // wraps at the end.
      pick = layer.position % count;
      layer.position = static_cast<uint16_t>((pick + 1) % count);
    } else if (!(layer.flags & SNDLAYER_RANDOM_RUN)) {
      pick = static_cast<uint32_t>(sndtrig_Random(static_cast<int32_t>(count)));
    } else if (!(layer.flags & SNDLAYER_IN_RUN)) {
      pick = static_cast<uint32_t>(sndtrig_Random(static_cast<int32_t>(count)));
      // Starts a run: the random pick is remembered, and later plays go through the members in
      // order from position until it comes back to that pick. With 4 members, position 0 and pick
      // 2, the plays are 2, 0, 1; position is then 2, the run ends and the next play picks at
      // random again.
      layer.remembered = static_cast<uint16_t>(pick);
      layer.flags |= SNDLAYER_IN_RUN;
    } else {
      pick = layer.position % count;
      layer.position = static_cast<uint16_t>((pick + 1) % count);
      // Compared after the advance, so the run ends before the remembered member would be
      // repeated.
      if (layer.position == layer.remembered) layer.flags &= ~SNDLAYER_IN_RUN;
    }
    if (pick >= count) pick = count - 1;
    const SndMember& member = layer.members[pick];
    // The first play of a recording may read the file here; later ones find it loaded.
    sndtrig_LoadSound(bank, static_cast<int32_t>(member.sound));
    // The entry is counted even if its recording is missing, so list and result show what was
    // chosen, not what sounds.
    SndPlayEntry& e = g_playList[entries++];
    e.used = 1;
    e.sample = bank->sounds[member.sound].sample;
    e.pan = (layer.flags & SNDLAYER_POSITIONAL) ? params.pan : 0;
    // Each factor held to 32 bits, so that the products fit in 64.
    const int64_t setPitch = sat32(int64_t(set->pitchBase) + sndtrig_Random(set->pitchRange));
    // Both pitch ranges draw from the generator for each layer, also when they are 0, so the
    // number of draws does not depend on them.
    const int64_t memberPitch = sat32(int64_t(member.pitchBase) + sndtrig_Random(member.pitchRange));
    // Pitches are 16.16, so each product is shifted back by 16. A set pitch of 0x10000, a member
    // pitch of 0x18000 and a caller pitch of 0x8000 give 0xC000, or 0.75.
    const int64_t pitch = sat32((setPitch * memberPitch) >> 16);
    const int64_t caller = params.pitch == 0 ? 0x10000 : params.pitch;
    e.pitch = sat32((pitch * caller) >> 16);
    // The layer's range is in whole units and is shifted to match the 16.16 distance. A layer
    // without a range takes the caller's volume, and the member's volume and maximum do not apply.
    e.volume = layer.range ? sndtrig_DistanceVolume(params.distance, int64_t(layer.range) << 16, member.volume,
                                                    member.maximum)
                           : params.volume;
  }
  // A second pass, so that the loading for all layers is finished before the first of them starts.
  for (int i = 0; i < entries; ++i) {
    SndPlayEntry& e = g_playList[i];
    if (!e.sample) continue;  // a recording that did not load: only its entry is skipped
    // Skipped entries keep handle 0. The sign is tested first, because a negative volume cast to
    // unsigned would pass as a very large one.
    if (e.volume < 0 || uint32_t(e.volume) < bank->minVolume) continue;
    e.handle = params.voice == -1 ? snd_PlaySample(e.sample, e.pan, e.volume, e.pitch)
                                  : snd_PlayOnVoice(params.voice, e.sample, e.pan, e.volume, e.pitch);
  }
  // The number of entries chosen, including those skipped above; the handles in the play list tell
  // which ones started.
  return entries;
}

// The list is overwritten by the next sndtrig_PlaySet, on whatever bank.
const SndPlayEntry* sndtrig_PlayList() { return g_playList; }

// Resets the generator and the list. Positions and runs are kept in the banks' layers and are not
// touched.
void sndtrig_ResetState() {
  g_random = SNDBANK_RANDOM_SEED;
  std::memset(g_playList, 0, sizeof g_playList);
}
