// Stand-in until the command table lands: every name asked for gets an entry
// of its own that keeps the keys it is given.
#include <strings.h>

#include "world/cmd.h"
#include "world/standin_cmdtable.h"

std::vector<CmdTableEntry>& cmd_StandinTable() {
  static std::vector<CmdTableEntry> t;
  return t;
}

__attribute__((weak)) int cmd_FindCommand(const char* name) {
  if (!name) return -1;
  auto& t = cmd_StandinTable();
  for (size_t i = 0; i < t.size(); ++i)
    if (strcasecmp(t[i].name.c_str(), name) == 0) return int(i);
  t.push_back({name, 0, 0});
  return int(t.size() - 1);
}

__attribute__((weak)) void cmd_SetCommandKeys(int index, int key, unsigned mouseMask) {
  auto& t = cmd_StandinTable();
  if (index < 0 || size_t(index) >= t.size()) return;
  t[size_t(index)].key = key;
  t[size_t(index)].mouse = mouseMask;
}
