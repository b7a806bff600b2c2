// The names the front-end screens look up in "br2.mnu" and use without
// testing for none: operative choice, main menu, campaign, quick mission,
// gear and briefing screens, and the menu runtime itself. Start-up refuses a
// file that lacks any of them.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/mnu.h"

namespace {

// Builds, once, the list of menu names that must exist and checks it against the loaded menu data.
// The build step collects each text together with its kind and screen, and sets the name pointers
// after the last text is in place. The check walks the list in order, calls the lookup that fits
// each kind, and stops at the first name not found. The list entries point into the strings held
// beside them, so both vectors must live and move together.
struct NameStore {
  std::vector<std::string> texts;  // owns the generated names
  // Entry i belongs to texts[i]; its name pointer is borrowed from that string, so a copied
  // NameStore would still point into the original's texts.
  std::vector<MnuRequiredName> list;
};

// Both vectors grow by one here, which keeps their indexes equal. The name stays null for now
// because a later push_back may move the strings, and short strings keep their characters inside
// the moved object.
void add(NameStore* s, MnuNameKind kind, const std::string& name, const char* screen) {
  s->texts.push_back(name);
  s->list.push_back({kind, nullptr, screen});
}

NameStore build() {
  NameStore s;
  // This only avoids regrowth: the 199 names added below fit, and more than 400 would still work
  // because the pointers are taken at the end.
  s.texts.reserve(400);
  // The buffer is reused for each numbered name, since add stores its own copy. snprintf would cut
  // a name that is too long, and the cut name would then be looked up.
  char buf[MNU_NAME];
  // The runtime: its cursor and standard sounds, the teletype clicks.
  add(&s, MNUN_IMAGE, "ImageCurTarg", "menus");
  for (const char* n : {"mnu_tran", "btn_slct", "btn_roll"}) add(&s, MNUN_SOUND, n, "menus");
  for (int i = 1; i <= 9; i++) {
    std::snprintf(buf, sizeof buf, "TTY_CLK%d", i);
    add(&s, MNUN_SOUND, buf, "MainMenu");
  }
  // ChooseSoldier.
  add(&s, MNUN_MENU, "ChooseSoldier", "ChooseSoldier");
  for (int i = 0; i < 5; i++) {
    std::snprintf(buf, sizeof buf, "but_cs_%d", i);
    add(&s, MNUN_BUTTON, buf, "ChooseSoldier");
  }
  for (const char* n : {"but_cs_fcimg", "but_cs_apimg", "but_cs_ontxt", "but_cs_cktxt", "but_cs_cmtxt", "but_cs_mktxt",
                        "but_cs_mdtxt", "but_cs_mwtxt", "but_cs_mmtxt", "but_cs_oirct", "but_cs_fcrct", "but_cs_aprct"})
    add(&s, MNUN_BUTTON, n, "ChooseSoldier");
  // Two digits with a leading zero: 1 gives IMAGEFACE01 and 15 gives IMAGEFACE15.
  for (int i = 1; i <= 15; i++) {
    std::snprintf(buf, sizeof buf, "IMAGEFACE%02d", i);
    add(&s, MNUN_IMAGE, buf, "ChooseSoldier");
  }
  for (int i = 1; i <= 29; i++) {
    std::snprintf(buf, sizeof buf, "IMAGEFLAG%02d", i);
    add(&s, MNUN_IMAGE, buf, "ChooseSoldier");
  }
  // Main menu.
  add(&s, MNUN_MENU, "Main", "MainMenu");
  for (const char* n : {"but_mm_cab", "but_mm_reb", "but_mm_qmb", "but_mm_hlrct"}) add(&s, MNUN_BUTTON, n, "MainMenu");
  add(&s, MNUN_FONT, "LCD10N", "MainMenu");
  // Campaign.
  add(&s, MNUN_MENU, "Campaign", "Campaign");
  for (const char* n : {"but_ca_c1btn", "but_ca_c2btn", "but_ca_anbtn", "but_ca_ugbtn", "but_ca_gabtn", "but_ca_chbtn",
                        "but_ca_kabtn", "but_ca_rgimg", "but_ca_brtxt", "but_ca_mbtxt"})
    add(&s, MNUN_BUTTON, n, "Campaign");
  // Pairs of numbers that form the button names. Both groups jump from 13 to 15, so a plain
  // counting loop would demand two names ending in 14.
  const int missions[][2] = {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10},
                             {3, 11}, {3, 12}, {3, 13}, {3, 15}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6},
                             {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}, {5, 12}, {5, 13}, {5, 15}};
  for (const auto& m : missions) {
    // Each half is padded to two digits, so {3, 1} gives but_ca_0301 and {5, 15} gives
    // but_ca_0515.
    std::snprintf(buf, sizeof buf, "but_ca_%02d%02d", m[0], m[1]);
    add(&s, MNUN_BUTTON, buf, "Campaign");
  }
  // Three images for each region; Chad gives ImageChad, ImageBtnChad and ImageBtnChadB.
  for (const char* r : {"Antarctica", "Uganda", "Georgia", "Chad", "Kazakhstan"}) {
    add(&s, MNUN_IMAGE, std::string("Image") + r, "Campaign");
    add(&s, MNUN_IMAGE, std::string("ImageBtn") + r, "Campaign");
    add(&s, MNUN_IMAGE, std::string("ImageBtn") + r + "B", "Campaign");
  }
  add(&s, MNUN_IMAGE, "ImageBtn36", "Campaign");
  add(&s, MNUN_IMAGE, "ImageBtn37", "Campaign");
  add(&s, MNUN_FONT, "LCD10N", "Campaign");
  // A font used by several screens is listed for each of them. The repeat costs one more lookup,
  // and a missing font is reported for the screen listed first.
  add(&s, MNUN_FONT, "LCD10S", "Campaign");
  // Quick mission.
  add(&s, MNUN_MENU, "QuickMission", "QuickMission");
  add(&s, MNUN_BUTTON, "but_qm_vsl", "QuickMission");
  for (int i = 1; i <= 8; i++) {
    std::snprintf(buf, sizeof buf, "but_qm_%d", i);
    add(&s, MNUN_BUTTON, buf, "QuickMission");
  }
  add(&s, MNUN_BUTTON, "but_qm_map", "QuickMission");
  add(&s, MNUN_BUTTON, "but_qm_brtxt", "QuickMission");
  add(&s, MNUN_IMAGE, "ImageMap1", "QuickMission");
  // Gear.
  add(&s, MNUN_MENU, "ChangeGear", "ChangeGear");
  // Four slots times four parts make 16 buttons, from but_cg_pwpic to but_cg_agrng.
  for (const char* slot : {"pw", "sw", "sa", "ag"})
    for (const char* part : {"pic", "txt", "rnd", "rng"}) add(&s, MNUN_BUTTON, std::string("but_cg_") + slot + part, "ChangeGear");
  add(&s, MNUN_BUTTON, "but_cg_gntxt", "ChangeGear");
  add(&s, MNUN_BUTTON, "but_cg_smtxt", "ChangeGear");
  for (const char* n : {"ImageAmmo", "Image45Silnce", "Image45Pistol", "ImageM4Grenad", "ImageM4Shotgn", "ImageSAW",
                        "ImageBarret", "ImageHKMP5", "ImageLAW80", "ImageSatchel", "ImageM40Rifle", "ImageClaymore",
                        "ImageH20Pistl", "ImageH20Rifle", "ImageKevlar", "ImageGhillie", "ImageRebreath",
                        "ImageBinoculr", "ImageCamera"})
    add(&s, MNUN_IMAGE, n, "ChangeGear");
  add(&s, MNUN_MENU, "TeamGear", "TeamGear");
  // Briefing.
  add(&s, MNUN_MENU, "MissionBriefing", "MissionBriefing");
  for (const char* n : {"but_mb_mbrct", "but_mb_brvsl", "but_mb_mpimg", "but_mb_mphsl", "but_mb_mpvsl", "but_mb_rbbtn"})
    add(&s, MNUN_BUTTON, n, "MissionBriefing");
  add(&s, MNUN_FONT, "LCD10S", "MissionBriefing");
  // No text is added after this point, so the pointers stay valid. Returning s moves or constructs
  // it in place, and a moved vector keeps its elements where they are.
  for (size_t i = 0; i < s.list.size(); i++) s.list[i].name = s.texts[i].c_str();
  return s;
}

const char* kindText(MnuNameKind k) {
  switch (k) {
    case MNUN_MENU: return "menu";
    case MNUN_BUTTON: return "button";
    case MNUN_IMAGE: return "image";
    case MNUN_SOUND: return "sound";
    case MNUN_FONT: return "font";
    case MNUN_AP: return "anchor";
  }
  // Reached only by a value outside the cases above, so the message still has a word to print.
  return "name";
}

}  // namespace

// The list belongs to the static store and lasts until the program ends; callers must not free it.
// A null count is accepted.
const MnuRequiredName* mnu_RequiredNames(int* count) {
  static const NameStore store = build();
  if (count) *count = int(store.list.size());
  return store.list.data();
}

// Returns 1 when all names are found and leaves out untouched. At the first miss it returns 0 with
// a message, so later missing names are not reported.
int mnu_CheckRequired(char* out, int outSize) {
  int n = 0;
  const MnuRequiredName* list = mnu_RequiredNames(&n);
  for (int i = 0; i < n; i++) {
    const MnuRequiredName& r = list[i];
    // Stays false for a kind without a case, which then counts as missing.
    bool found = false;
    switch (r.kind) {
      case MNUN_MENU: found = MNU_FINDMENUS(r.name); break;
      case MNUN_BUTTON: found = MNU_FINDBUTTONS(r.name); break;
      case MNUN_IMAGE: found = MNU_FINDIMAGES(r.name); break;
      case MNUN_SOUND: found = MNU_FINDSOUND(r.name); break;
      case MNUN_FONT: found = MNU_FINDFONT(r.name); break;
      case MNUN_AP: found = MNU_FINDAP(r.name); break;
    }
    if (!found) {
      // A caller that wants only the result may pass no buffer. A long message is cut to outSize,
      // terminator included.
      if (out && outSize > 0)
        std::snprintf(out, size_t(outSize), "br2.mnu: %s \"%s\" of screen %s is missing", kindText(r.kind), r.name,
                      r.screen);
      return 0;
    }
  }
  return 1;
}
