// br2kit: builds the game's data files. One table of sub-commands; adding a
// command is one line in kCommands.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/kit/demo.h"
#include "tools/kit/pff.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_menus.h"
#include "tools/kit/scene.h"

namespace {

// br2kit pff ARCHIVE FILE...: an archive of the files, named by their base names.
int cmd_Pff(int argc, char** argv) {
  // Returning 2 makes main print the usage text.
  if (argc < 1) return 2;
  std::vector<KitPffEntry> entries;
  // argv[0] is the archive, so files start at 1; with none given, an archive without entries is
  // written.
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "br2kit pff: cannot read %s\n", argv[i]);
      return 1;
    }
    KitPffEntry e;
    e.name = kit_PffEntryName(argv[i]);
    // Inputs are read completely before kit_PffWrite runs, so an unreadable one ends the command
    // before the archive is touched.
    e.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    entries.push_back(std::move(e));
  }
  std::string error;
  if (!kit_PffWrite(argv[0], entries, &error)) {
    std::fprintf(stderr, "br2kit pff: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

struct KitCommand {
  const char* name;
  const char* args;
  // Checked by main before run is called, counting the arguments after the command name.
  int minArgs;
  int (*run)(int argc, char** argv);  // the arguments after the command name
  const char* help;
};

const KitCommand kCommands[] = {
    {"pff", "ARCHIVE FILE...", 1, cmd_Pff, "write a PFF archive of the files (base names, upper-cased)"},
    {"sample", "DIR", 1, kit_CmdSample, "write the sample data set into DIR"},
    {"mnu", "FILE", 1, kit_CmdMnu, "write the sample menu definitions (br2.mnu) to FILE"},
    {"scene", "NAME FILE.ppm [WxH] | --list", 1, kit_CmdScene, "draw a renderer scene headless into a PPM"},
    {"demo", "FILE [KIND]", 1, kit_CmdDemo, "write the sample demo, or a damaged variant KIND, to FILE"},
};

// Lists the commands straight from the table, so a new row shows up without further work, and
// returns 2 for use as the exit code.
int usage() {
  std::fprintf(stderr, "usage: br2kit COMMAND [ARGUMENTS]\n");
  for (const KitCommand& c : kCommands)
    std::fprintf(stderr, "  br2kit %s %s\n      %s\n", c.name, c.args, c.help);
  return 2;
}

}  // namespace

// Finds the command by exact name and passes on the arguments after it, so argv[0] inside a
// command is its first argument. An unknown name ends in the usage text.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const KitCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (argc - 2 < c.minArgs) return usage();
    int r = c.run(argc - 2, argv + 2);
    // 2 is reserved for wrong arguments; other results become the exit code unchanged.
    return r == 2 ? usage() : r;
  }
  return usage();
}
