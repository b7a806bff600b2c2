// Writers of skeleton files (".ksa") and animation tables (".anm") in the
// layouts the game's animation code reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitKsaFrame {
  int16_t height = 0;            // pose byte 68, 1/256 metre
  int16_t rootX = 0, rootY = 0, rootZ = 0;  // 1/4096 units
  int8_t event = 0;
  int32_t value = 0;
  uint8_t poseFill = 0;          // the other pose bytes
  std::vector<uint8_t> pose;     // the first pose bytes (four per bone: Z, Y, X angle, spare)
};

struct KitKsaSequence {
  std::vector<KitKsaFrame> frames;
  int32_t next = 0;
  int32_t startFrame = 0;
};

// The file image: the 100-byte header (version 1, the data block's size and
// the sequence count), the sequence records, then the frames.
std::vector<uint8_t> kit_KsaBuild(const std::vector<KitKsaSequence>& sequences);
bool kit_KsaWrite(const std::string& path, const std::vector<KitKsaSequence>& sequences,
                  std::string* error);

struct KitAnmLine {
  std::string slotName;  // a built-in slot entry name
  int32_t sequence = 0;
  std::string speed;     // decimal text, empty for none
  bool override = false;
};

std::vector<std::string> kit_AnmLines(const std::vector<KitAnmLine>& lines);
bool kit_AnmWrite(const std::string& path, const std::vector<KitAnmLine>& lines, bool keyed,
                  uint32_t key, std::string* error);
