// What the menu-music stand-in was asked to do (tests read it). Goes away
// with the stand-in.
#pragma once
#include <string>
#include <vector>

struct MenuMusicRecord {
  std::vector<std::string> calls;  // "start", "stop", "var 0 0", "volume 70"
};
MenuMusicRecord& msnd_StandinRecord();
