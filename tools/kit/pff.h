// Writer of PFF archives, in exactly the layout the game's reader takes:
// a 20-byte header, the entries' data back to back, then the entry table
// sorted by upper-cased name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KitPffEntry {
  std::string name;           // at most 15 characters; stored upper-cased
  std::vector<uint8_t> data;
  bool scrambled = false;     // stored through the archive keystream (flag bit 0)
};

// Builds the archive image. False (with a reason) for an empty, too long or
// duplicate name, a name with a separator, or an archive past 4 GB.
bool kit_PffBuild(const std::vector<KitPffEntry>& entries, std::vector<uint8_t>* out,
                  std::string* error);
// Builds and writes the archive to a host path.
bool kit_PffWrite(const std::string& path, const std::vector<KitPffEntry>& entries,
                  std::string* error);
// The entry name the kit stores for a host file: its base name, upper-cased.
std::string kit_PffEntryName(const std::string& hostPath);
