// Writer of string-table files (".bin"), in the layout the game's reader
// takes: header, item records, texts, then the group directory with its
// names and item-name lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitStrItem {
  std::string name;
  std::string text;
};

struct KitStrGroup {
  std::string name;
  std::vector<KitStrItem> items;
};

// Builds the table image. False (with a reason) when a name or text holds a
// zero byte or the table would pass 4 GB.
bool kit_StrtblBuild(const std::vector<KitStrGroup>& groups, std::vector<uint8_t>* out,
                     std::string* error);
bool kit_StrtblWrite(const std::string& path, const std::vector<KitStrGroup>& groups,
                     std::string* error);
