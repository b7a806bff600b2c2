// What the command-table stand-in was given (tests read it). Goes away with
// the stand-in.
#pragma once
#include <string>
#include <vector>

struct CmdTableEntry {
  std::string name;
  int key = 0;
  unsigned mouse = 0;
};
std::vector<CmdTableEntry>& cmd_StandinTable();
