// Writer of "items.def": item records in the keyed definition-file form the
// game's item reader takes ("begin" name ... "end").
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct KitItem {
  std::string name;
  int32_t id = 0;            // the game's id; the file holds id + 100000
  std::string type;          // "person", "vehicle", ... (empty: no line)
  std::string graphic, husk, chrFile, animDef;
  std::string aiFunction, moveFunction;
  std::vector<std::string> attrib;  // attribute words
  std::vector<int32_t> hp;          // up to three values (empty: no line)
  int32_t acceleration = 0, turnRate = 0, phraseSet = 0, faceSet = 0, interruptSound = 0;
  std::string axleDist;             // decimal text (empty: no line)
  std::vector<std::pair<std::string, int32_t>> ambients;
};

// The file's lines for the items, in order.
std::vector<std::string> kit_ItemsLines(const std::vector<KitItem>& items);
// Writes the file (keyed with key when keyed is set); false with a reason
// when it cannot be written.
bool kit_ItemsWrite(const std::string& path, const std::vector<KitItem>& items, bool keyed,
                    uint32_t key, std::string* error);
