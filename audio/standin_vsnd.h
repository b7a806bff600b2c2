// What the menu-sound stand-in was asked to do (tests read it). Goes away
// with the stand-in.
#pragma once
#include <string>
#include <vector>

struct VsndRecord {
  std::vector<std::string> played;  // file names, in play order
  int inits = 0, shutdowns = 0, loads = 0, nukes = 0;
};
VsndRecord& vsnd_StandinRecord();
