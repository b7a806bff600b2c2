/*
 * Builds a sound bank in two passes over the same nested lists. The first pass adds up record
 * sizes to find where each layer, member and recording will sit; the second writes the records and
 * fills in those positions as file offsets. Both passes must walk sets, layers and members in the
 * same order and with the same sizes, or the offsets would point at the wrong bytes.
 */
#include "tools/kit/pwf.h"

#include <cstring>

#include "core/bytes.h"

namespace {

constexpr uint32_t kHeader = 28, kSound = 52, kSection = 20, kSet = 80, kLayer = 48, kMember = 28;

// Writes no terminator. The callers rely on the 23-character limit and the zero-filled buffer,
// which leave at least one zero in the 24-byte field.
void putName(uint8_t* p, const std::string& name) { std::memcpy(p, name.data(), name.size()); }

}  // namespace

// Compares exactly, case included, and the first of several equal names wins.
int kit_PwfSoundIndex(const KitPwfBank& bank, const std::string& name) {
  for (size_t i = 0; i < bank.sounds.size(); ++i)
    if (bank.sounds[i].name == name) return int(i);
  return -1;
}

bool kit_PwfBuild(const KitPwfBank& bank, std::vector<uint8_t>* out, std::string* error) {
  for (const auto& s : bank.sounds)
    if (s.name.size() > 23) {
      if (error) *error = "sound name too long: " + s.name;
      return false;
    }
  for (const auto& s : bank.sets)
    if (s.name.size() > 23) {
      if (error) *error = "set name too long: " + s.name;
      return false;
    }
  const uint64_t soundTable = kHeader;
  const uint64_t section = soundTable + uint64_t(kSound) * bank.sounds.size();
  const uint64_t setTable = section + kSection;
  // With one sound and one set of one layer and one member, the section is at 80, the set table at
  // 100, the layer at 180, the member at 228 and the recording at 256.
  uint64_t at = setTable + uint64_t(kSet) * bank.sets.size();
  // Layer and member records after the set table, set by set.
  std::vector<std::vector<uint64_t>> layerAt(bank.sets.size());
  std::vector<std::vector<std::vector<uint64_t>>> memberAt(bank.sets.size());
  for (size_t s = 0; s < bank.sets.size(); ++s) {
    const auto& layers = bank.sets[s].layers;
    memberAt[s].resize(layers.size());
    for (size_t l = 0; l < layers.size(); ++l) {
      layerAt[s].push_back(at);
      at += kLayer;
      for (size_t m = 0; m < layers[l].members.size(); ++m) {
        memberAt[s][l].push_back(at);
        at += kMember;
      }
    }
  }
  std::vector<uint64_t> fileAt;
  for (const auto& snd : bank.sounds) {
    fileAt.push_back(at);
    at += snd.file.size();
  }
  if (at > 0xFFFFFFFFull) {
    if (error) *error = "bank too large";
    return false;
  }
  std::vector<uint8_t>& b = *out;
  // Zero-fills the image, so fields that are not written below read as 0.
  b.assign(size_t(at), 0);
  wr_u32le(&b[0], kHeader);
  wr_u32le(&b[8], uint32_t(bank.sounds.size()));
  wr_u32le(&b[12], 0);
  wr_u32le(&b[16], uint32_t(section));
  for (size_t i = 0; i < bank.sounds.size(); ++i) {
    uint8_t* r = &b[size_t(soundTable + kSound * i)];
    putName(r, bank.sounds[i].name);
    wr_u32le(r + 24, bank.sounds[i].file.empty() ? 0 : uint32_t(fileAt[i]));
    wr_u32le(r + 28, uint32_t(bank.sounds[i].file.size()));
    // An empty recording is skipped because its position can equal the buffer's size, where
    // indexing would be out of range.
    if (!bank.sounds[i].file.empty())
      std::memcpy(&b[size_t(fileAt[i])], bank.sounds[i].file.data(), bank.sounds[i].file.size());
  }
  wr_u32le(&b[size_t(section)], kSection);
  wr_u32le(&b[size_t(section + 4)], uint32_t(bank.sets.size()));
  wr_u32le(&b[size_t(section + 8)], uint32_t(setTable));
  for (size_t s = 0; s < bank.sets.size(); ++s) {
    const KitPwfSet& set = bank.sets[s];
    uint8_t* r = &b[size_t(setTable + kSet * s)];
    putName(r + 4, set.name);
    wr_s32le(r + 28, set.pitchBase);
    wr_s32le(r + 32, set.pitchRange);
    wr_u32le(r + 36, uint32_t(set.layers.size()));
    // The eight offset slots fill bytes 40 to 71. A ninth would overwrite the range at 72, so
    // further layers are written and counted but get no offset.
    for (size_t l = 0; l < set.layers.size() && l < 8; ++l) wr_u32le(r + 40 + 4 * l, uint32_t(layerAt[s][l]));
    wr_u32le(r + 72, set.range);
    wr_u32le(r + 76, set.flags);
    for (size_t l = 0; l < set.layers.size(); ++l) {
      const KitPwfLayer& layer = set.layers[l];
      uint8_t* lr = &b[size_t(layerAt[s][l])];
      wr_u16le(lr + 0, uint16_t(layer.members.size()));
      wr_u32le(lr + 4, layer.range);
      wr_u32le(lr + 8, layer.flags);
      for (size_t m = 0; m < layer.members.size(); ++m) {
        // Eight slots from byte 16 end exactly at the 48-byte record's end; a ninth would run into
        // the record that follows.
        if (m < 8) wr_u32le(lr + 16 + 4 * m, uint32_t(memberAt[s][l][m]));
        const KitPwfMember& mem = layer.members[m];
        uint8_t* mr = &b[size_t(memberAt[s][l][m])];
        wr_u32le(mr + 0, mem.sound);
        wr_s32le(mr + 4, mem.pitchBase);
        wr_s32le(mr + 8, mem.pitchRange);
        wr_s32le(mr + 12, mem.volume);
        wr_s32le(mr + 16, mem.maximum);
      }
    }
  }
  return true;
}
