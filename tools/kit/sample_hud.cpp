// The sample's HUD files and texts.
#include "tools/kit/sample_hud.h"

#include <cstdio>
#include <string>

#include "tools/kit/hud.h"

// Produces the HUD's data in two forms: archive entries for the image widths listed here, and
// groups of named texts. The entries are generated from the width list and appended to the
// caller's list. The texts are returned as fresh groups, and the merge function at the end joins
// such groups by name, so several sources can add to one group without replacing each other's
// texts.
const std::vector<int>& kit_SampleHudWidths() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<int> widths = {320, 400, 512, 640, 800, 1024, 1280};
  return widths;
}

void kit_SampleHudEntries(std::vector<KitPffEntry>* out) {
  // The reference is not const so that the file's data can be moved into the entry instead of
  // copied.
  for (KitHudFile& f : kit_HudFiles(kit_SampleHudWidths())) {
    KitPffEntry e;
    e.name = f.name;
    e.data = std::move(f.data);
    out->push_back(std::move(e));
  }
}

namespace {
std::string id(const char* prefix, int n, int digits) {
  char b[32];
  // Pads with zeros to the given digits: "HG", 7 and 3 give "HG007". Output is cut at 31
  // characters; the longest name made here, "STRLOSECOND001", has 14.
  std::snprintf(b, sizeof b, "%s%0*i", prefix, digits, n);
  return b;
}
}  // namespace

std::vector<KitStrGroup> kit_SampleHudTexts() {
  KitStrGroup overlays{"Overlays", {}};
  static const char* const kOverlays[][2] = {
      {"STROVER1", "Mission accomplished"}, {"STROVER2", "Mission failed"},
      {"STROVER3", "Press Esc to leave"},   {"STROVER4", "Press R to try again"},
      {"STROVER5", "Press Esc again to leave the mission"},
      {"STROVER6", "The host has left the game"},
      {"STROVER7", "Paused"},
      {"STROVER28", "Co-operative"},        {"STROVER29", "Free for all"},
      {"STROVER30", "Hill"},                {"STROVER31", "Capture the flag"},
      {"STROVER32", "Red side wins"},       {"STROVER33", "Blue side wins"},
      {"STROVER34", "A draw"},              {"STROVER35", "Final scores"},
      {"STROVER36", "Player"},              {"STROVER37", "Captures"},
      {"STROVER38", "Time"},                {"STROVER39", "Score"},
      {"STROVER40", "Deaths"},              {"STROVER41", "Kills"},
      {"STROVER42", "Page keys show more rows"},
      {"STROVER43", "Old messages"},
      {"STROVER48", "Team hill"},           {"STROVER51", "Goals"},
      {"STROVER52", "Must not happen"},     {"STROVER53", "Zone"},
      {"STROVER54", "Waiting for the server"},
      {"STROVER55", "Waypoint"},            {"STROVER56", "Search and destroy"},
      {"STROVER57", "Attack and defend"},   {"STROVER58", "Flag ball"},
      {"STROVER59", "Starting in"},         {"STROVER61", "Yellow side wins"},
      {"STROVER62", "Violet side wins"},    {"STROVER63", "Get ready"},
      {"STROVER64", "Team free for all"},   {"STROVER65", "Returns"},
  };
  // The numbers in the table have gaps, so a text is identified by its name and not by its
  // position.
  for (const auto& o : kOverlays) overlays.items.push_back({o[0], o[1]});
  KitStrGroup misc{"Misc", {{"STRMISC11", "You are down"}, {"STRMISC12", "Back in"}}};
  KitStrGroup guns{"HudGuns", {}};
  static const char* const kKinds[8] = {"Rifle",  "Carbine", "Pistol", "Shotgun",
                                        "Marksman", "Launcher", "Grenade", "Machine gun"};
  // The eight kinds repeat through the 64 entries: for i = 13 the remainder is 5, giving "HG013"
  // the text "Launcher 13".
  for (int i = 0; i < 64; i++) guns.items.push_back({id("HG", i, 3), std::string(kKinds[i % 8]) + " " + std::to_string(i)});
  KitStrGroup male{"Male Audio Macros", {}}, female{"Female Audio Macros", {}};
  static const char* const kMacros[10] = {"Follow me", "Hold here", "Cover me", "Moving", "Contact",
                                          "Clear",     "Need help", "Yes",      "No",     "Fall back"};
  for (int i = 0; i < 10; i++) {
    // Names count from 1 while the array counts from 0, so "STRMAM_10" holds kMacros[9], "Fall
    // back". Both voices get the same words.
    male.items.push_back({id("STRMAM_", i + 1, 2), kMacros[i]});
    female.items.push_back({id("STRFAM_", i + 1, 2), kMacros[i]});
  }
  return {overlays, misc, guns, male, female};
}

std::vector<KitStrGroup> kit_SampleHudWeaponTexts() {
  KitStrGroup win{"WinConditions", {}}, lose{"LoseConditions", {}};
  // Goals are numbered 1 to 8, in the names as well as in the texts.
  for (int i = 1; i <= 8; i++) {
    win.items.push_back({id("STRWINCOND", i, 3), "Reach goal " + std::to_string(i)});
    lose.items.push_back({id("STRLOSECOND", i, 3), "Lose goal " + std::to_string(i)});
  }
  return {win, lose};
}

// Only adds: where a group and item name exist on both sides, the text already in into stays.
// Whichever source is merged first therefore wins.
void kit_MergeTextGroups(std::vector<KitStrGroup>* into, const std::vector<KitStrGroup>& more) {
  for (const KitStrGroup& g : more) {
    // Searched anew for each group, since push_back below may move the groups and leave an older
    // pointer dangling.
    KitStrGroup* same = nullptr;
    for (KitStrGroup& h : *into)
      if (h.name == g.name) same = &h;
    if (!same) {
      // A new group is copied whole, without checking its own items for repeats.
      into->push_back(g);
      continue;
    }
    for (const KitStrItem& item : g.items) {
      bool have = false;
      // Compares against the list as it grows, so a name repeated within g is also added just
      // once.
      for (const KitStrItem& x : same->items) have = have || x.name == item.name;
      if (!have) same->items.push_back(item);
    }
  }
}
