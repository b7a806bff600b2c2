#include "tools/kit/sample.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/util.h"
#include "tools/kit/deffile.h"
#include "tools/kit/items.h"
#include "tools/kit/pff.h"
#include "tools/kit/strtbl.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> table(const std::vector<KitStrGroup>& groups, std::string* error) {
  std::vector<uint8_t> out;
  if (!kit_StrtblBuild(groups, &out, error)) out.clear();
  return out;
}

// The texts of the error table.
std::vector<KitStrGroup> errorGroups() {
  return {{"Errors",
           {{"STRERR001", "A file the game needs could not be read."},
            {"STRERR002", "There is not enough memory for this mission."},
            {"STRERR003", "The mission file is damaged."}}}};
}

// The texts the start-up and the session read from the game table.
std::vector<KitStrGroup> gameGroups() {
  return {
      {"Server", {{"STRSRV16", "The connection to the game was lost."}, {"STRSRV19", "Server"}}},
      {"Team Names", {{"TEAM001", "Red"}, {"TEAM002", "Blue"}, {"TEAM003", "Yellow"}, {"TEAM004", "Violet"}}},
      {"Misc", {{"STRMISC001", "Loading"}}},
      {"Item Names", {{"STR_ITM0001", "Operative"}, {"STR_ITM0100", "Supply crate"}}},
  };
}

// The item types of the sample world.
std::vector<KitItem> sampleItems() {
  KitItem soldier;
  soldier.name = "soldier";
  soldier.id = 1;
  soldier.type = "person";
  soldier.attrib = {"good", "aidata", "flesh"};
  soldier.hp = {100};
  KitItem crate;
  crate.name = "crate";
  crate.id = 100;
  crate.type = "object";
  crate.hp = {50};
  return {soldier, crate};
}

std::vector<KitStrGroup> weaponGroups() {
  return {{"Weapons", {{"STRWPN001", "Rifle"}, {"STRWPN002", "Pistol"}}}};
}

bool writeText(const fs::path& p, const std::string& text, std::string* error) {
  std::ofstream f(p, std::ios::binary);
  f << text;
  if (!f) {
    if (error) *error = "cannot write " + p.string();
    return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& kit_SampleEarlyErrors() {
  static const std::vector<std::string> lines = {
      "This processor lacks MMX; the game will use its plain code paths.",
      "",
      "Not enough memory could be reserved to start the game.",
      "The game archives br2.pff and terrains.pff could not be opened.",
      "The error texts in br2error.bin are missing; the game carries on without them.",
  };
  return lines;
}

bool kit_WriteSample(const std::string& dir, const KitSampleOptions& options, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path base(dir);

  if (options.earlyErrors) {
    std::string text;
    for (const std::string& line : kit_SampleEarlyErrors()) text += line + "\n";
    if (!writeText(base / "earlyerr.txt", text, error)) return false;
  }

  std::vector<KitPffEntry> main;
  auto add = [&](const char* name, std::vector<uint8_t> data) {
    KitPffEntry e;
    e.name = name;
    e.data = std::move(data);
    main.push_back(std::move(e));
  };
  if (options.errorTable) add("br2error.bin", table(errorGroups(), error));
  if (options.gameTable) add("br2game.bin", table(gameGroups(), error));
  add("br2wpn.bin", table(weaponGroups(), error));
  if (options.items)
    add("items.def", kit_DefFileBuild(kit_DefFileText(kit_ItemsLines(sampleItems())), true, UTIL_DEF_KEY));
  for (const KitPffEntry& e : main)
    if (e.data.empty()) return false;
  if (!kit_PffWrite((base / "br2.pff").string(), main, error)) return false;

  // The terrain archive: no terrains yet, only a note of what it will hold.
  KitPffEntry note;
  note.name = "terrains.txt";
  const std::string text = "Terrain definitions and their maps go here.\r\n";
  note.data.assign(text.begin(), text.end());
  return kit_PffWrite((base / "terrains.pff").string(), {note}, error);
}

bool kit_WriteSample(const std::string& dir, std::string* error) {
  return kit_WriteSample(dir, KitSampleOptions{}, error);
}

int kit_CmdSample(int argc, char** argv) {
  if (argc < 1) return 2;
  std::string error;
  if (!kit_WriteSample(argv[0], &error)) {
    std::fprintf(stderr, "br2kit sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
