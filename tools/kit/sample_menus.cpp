/*
 * Builds a complete menu set in memory: the menu description, its pictures, fonts, sounds and
 * string tables. A Builder gathers records and file bytes side by side, first from addArt, then
 * from the layout functions of the screens. sample() runs this once, on first use, and keeps the
 * result for the rest of the run; the public functions read from it. kit_SampleMenuFiles checks
 * the set against the names the front end requires before it adds archive entries, while
 * kit_CmdMnu writes just the description text to a path.
 */
#include "tools/kit/sample_menus.h"
#include "tools/kit/sample_menupath.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <strings.h>

#include "frontend/mnu.h"
#include "tools/kit/jpgenc.h"
#include "tools/kit/pcx.h"
#include "tools/kit/sample.h"
#include "tools/kit/strtbl.h"
#include "tools/kit/tga.h"
#include "tools/kit/wav.h"

namespace {

// Builder::button puts this name into each button, and sample() defines it as the single entry of
// aps. Both sides must use the same constant, or the buttons would refer to an undefined name.
const char kAp[] = "AP_Origin";

// One row feeds four places: the background file, its image record, the menu record and the lookup
// in kit_MenuSignature. A new screen therefore starts with a row here.
struct MenuDef {
  const char* name;
  const char* background;  // image name
  const char* file;
  uint32_t signature;
  uint32_t tint;
};
// The signatures differ from row to row, so that a screen can be told by the colour of its block.
// The first column must match the menu name the layout functions give their buttons.
const MenuDef kMenus[] = {
    {"ChooseSoldier", "ImageBgSoldier", "bgsoldr.jpg", 0xE02020, 0x182838},
    {"Main", "ImageBgMain", "bgmain.jpg", 0x20E020, 0x202838},
    {"Campaign", "ImageBgCampaign", "bgcamp.jpg", 0x2020E0, 0x283020},
    {"QuickMission", "ImageBgQuick", "bgquick.jpg", 0xE0E020, 0x302820},
    {"MissionBriefing", "ImageBgBriefing", "bgbrief.jpg", 0xE020E0, 0x202030},
    {"ChangeGear", "ImageBgGear", "bggear.jpg", 0x20E0E0, 0x282020},
    {"TeamGear", "ImageBgTeamGear", "bgteam.jpg", 0xF08020, 0x202020},
};

// Texts of group "Menu" of "br2.bin": the button texts and the screens' own.
const std::vector<KitStrItem>& menuTexts() {
  // Built on the first call and kept, so the returned reference stays valid. The keys are what the
  // layouts put into a button's text; a new key used there needs its entry here.
  static const std::vector<KitStrItem> t = {
      {"MM_TITLE", "Brisalt 2"}, {"MM_QUICK", "&Quick mission"}, {"MM_CAMPAIGN", "&Campaign"},
      {"MM_OPERATIVE", "&Operative"}, {"MM_ONLINE", "O&nline"}, {"MM_MULTI", "&Multiplayer"},
      {"MM_OPTIONS", "O&ptions"}, {"MM_CREDITS", "C&redits"}, {"MM_UPDATE", "&Update"}, {"MM_EXIT", "E&xit"},
      {"MM_QMHELP", "Play one mission of your choice."}, {"MM_CAHELP", "Fight through the campaigns."},
      {"MM_HNHELP", "Find games on the online service."}, {"MM_MPHELP", "Host or join a network game."},
      {"MM_OPHELP", "Change the game settings."}, {"MM_CSHELP", "Choose or create an operative."},
      {"MM_CRHELP", "See who made the game."}, {"MM_UPHELP", "Look for a newer version."},
      {"BACK", "&Back"}, {"EXIT_GAME", "E&xit game"}, {"MAIN_MENU", "&Main menu"}, {"DELETE", "&Delete"},
      {"EDIT_NAME", "&Edit name"}, {"PREV", "<"}, {"NEXT", ">"}, {"UP", "Up"}, {"DOWN", "Down"},
      {"LEFT", "Left"}, {"RIGHT", "Right"}, {"CENTRE", "Centre"}, {"BRIEFING", "B&riefing"},
      {"START_MISSION", "&Start mission"}, {"CHANGE_GEAR", "Change &gear"}, {"TEAM_GEAR", "&Team gear"},
      {"DEFAULT_GEAR", "&Default gear"}, {"CAMPAIGN_1", "Campaign one"}, {"CAMPAIGN_2", "Campaign two"},
      {"OPERATIVE_NAME", "Operative"}, {"CAMPAIGN_KILLS", "Campaign kills"},
      {"COMPLETED_MISSIONS", "Completed missions"}, {"MULTIPLAYER_KILLS", "Multiplayer kills"},
      {"MULTIPLAYER_DEATHS", "Multiplayer deaths"}, {"MULTIPLAYER_TEAM_GAMES_WON", "Team games won"},
      {"NEW_OPERATIVE", "New operative"}, {"CS_DEFAULTNAME", "Recruit"}, {"MAGAZINE", "Magazine"},
      {"ROUND", "round"}, {"ROUNDS", "rounds"}, {"RANGE", "Range"}, {"METERS", "meters"},
      {"FRAGMENTATION", "Fragmentation"}, {"DELAYED_FRAGMENTATION", "Delayed fragmentation"},
      {"STOP_BRIEFING", "Stop briefing"}, {"PLAY_BRIEFING", "Play briefing"}, {"MENU_EMPTY", " "},
  };
  return t;
}

// A failed build gives an empty vector. kit_SampleMenuFiles relies on this: its last loop treats
// an entry without data as an error.
std::vector<uint8_t> table(const std::vector<KitStrGroup>& groups, std::string* error) {
  std::vector<uint8_t> out;
  if (!kit_StrtblBuild(groups, &out, error)) out.clear();
  return out;
}

// A 640x480 background: a soft vertical ramp of the menu's tint, a frame
// and the signature block.
std::vector<uint8_t> backgroundFile(const MenuDef& m) {
  std::vector<uint32_t> px(640u * 480u);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      // The ramp adds 0 at the top and 47 in the last row, since 479 * 48 / 480 is 47 in whole
      // numbers. A blue tint of 0x38 (56) thus ends at 103.
      const uint32_t k = uint32_t(y) * 48 / 480;
      // Each channel is limited to 255 before it is shifted back; without the limit a bright tint
      // would carry into the next channel.
      auto ch = [&](int shift) { return std::min<uint32_t>(255, ((m.tint >> shift) & 0xFF) + k) << shift; };
      uint32_t c = ch(16) | ch(8) | ch(0);
      if (x < 4 || y < 4 || x >= 636 || y >= 476) c = 0x909090;
      // Tested after the ramp and the frame, so the block wins wherever they overlap. JPEG is
      // lossy, so the decoded pixels may differ slightly from the exact signature.
      if (x >= KIT_MENU_SIG_X && x < KIT_MENU_SIG_X + KIT_MENU_SIG_W && y >= KIT_MENU_SIG_Y &&
          y < KIT_MENU_SIG_Y + KIT_MENU_SIG_H)
        c = m.signature;
      px[size_t(y) * 640 + size_t(x)] = c;
    }
  return kit_EncodeJpeg(px.data(), 640, 480, 95);
}

// A four-frame button strip (TGA with alpha): each frame filled with its
// state's colour inside a light border.
std::vector<uint8_t> stripFile(int w, int h, const uint32_t colours[4]) {
  KitTga t;
  t.width = w;
  t.height = h * 4;
  t.topDown = false;  // the game flips every TGA: bottom-up files come out upright
  t.pixels.resize(size_t(w) * size_t(h) * 4);
  // The border test uses y within the frame, which gives each of the four frames a border of its
  // own. Only the target row counts through the whole strip: with h = 24, row 5 of frame 2 lands
  // in row 53.
  for (int f = 0; f < 4; f++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        t.pixels[size_t(f * h + y) * size_t(w) + size_t(x)] = 0xFF000000u | (edge ? KIT_BUTTON_EDGE : colours[f]);
      }
  return kit_EncodeTga(t);
}

// A one-frame picture: a solid field with a diagonal, in a colour of its own.
std::vector<uint8_t> pictureFile(int w, int h, uint32_t colour) {
  KitTga t;
  t.width = w;
  t.height = h;
  t.topDown = false;  // the game flips every TGA: bottom-up files come out upright
  t.pixels.resize(size_t(w) * size_t(h));
  // The diagonal is white where x * h / w equals y. In a 64x40 picture column 32 gives row 20.
  // When h is greater than w some rows are skipped: at 64x80, columns 3 and 4 give rows 3 and 5,
  // so the line has gaps.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      t.pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | (x * h / w == y ? 0xFFFFFF : colour);
  return kit_EncodeTga(t);
}

// The cursor: a ring and a cross hair, transparent elsewhere.
std::vector<uint8_t> cursorFile() {
  KitTga t;
  const int n = KIT_CURSOR_SIZE, c = n / 2;
  t.width = t.height = n;
  t.topDown = false;  // the game flips every TGA: bottom-up files come out upright
  // Zero also clears the alpha byte, which makes the whole cursor transparent until a pixel is
  // drawn below.
  t.pixels.assign(size_t(n) * size_t(n), 0);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // The squared distance avoids a square root. The range 64 to 100 is a ring with a radius
      // from 8 to 10 pixels, while the cross hair runs the full width and height through c.
      const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
      if (x == c || y == c || (d2 >= 64 && d2 <= 100)) t.pixels[size_t(y) * size_t(n) + size_t(x)] = 0xFF000000u | KIT_CURSOR_COLOUR;
    }
  return kit_EncodeTga(t);
}

// A team-colour icon: eight 16x16 frames stacked, a square of the colour
// growing with the frame.
std::vector<uint8_t> iconFile(uint32_t colour) {
  KitImage8 im;
  im.width = 16;
  im.height = 128;
  im.pixels.assign(16u * 128u, 0);
  // Pixels use two indexes: 0 for the empty area and 1 for the square. Only entry 1 takes the team
  // colour.
  im.palette[1] = colour;
  // The square reaches f + 1 pixels from (8, 8). Frame 0 covers 7 to 9, so 3x3 pixels; in frame 7
  // the reach of 8 covers 0 to 15 and fills the frame.
  for (int f = 0; f < 8; f++)
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        if (std::abs(x - 8) <= f + 1 && std::abs(y - 8) <= f + 1) im.pixels[size_t(f * 16 + y) * 16 + size_t(x)] = 1;
  return kit_EncodePcx8(im);
}

// A failed build returns no bytes and leaves its reason in error. addArt still stores the empty
// file; the reason ends up in Sample::error, which makes kit_SampleMenuFiles refuse the whole set.
std::vector<uint8_t> clickFile(int frequency, int ms, std::string* error) {
  std::vector<uint8_t> out;
  if (!kit_WavBuild16(kit_WavTone(frequency, ms, 22050, 8000), 1, 22050, &out, error)) out.clear();
  return out;
}

// Collects the menu records and the files they name. The button methods return a reference into
// m.buttons, and adding another button may move that storage. Finish all changes to one button
// before creating the next, as the layouts do.
struct Builder {
  KitMnu m;
  // Keyed by name, so storing a file name twice replaces the first data, and the archive entries
  // later come out in name order.
  std::map<std::string, std::vector<uint8_t>> files;  // archive entries by name

  // Records the image only. The caller must also store the bytes under the same file name in
  // files, as nothing here compares the two.
  void image(const std::string& name, const std::string& file, const std::string& flags, int frames, int preload) {
    m.images.push_back({name, file, flags, frames, preload});
  }
  // Fills in what the button kinds share and returns the stored copy, not the local b, so later
  // edits by the caller reach the menu.
  KitMnuButton& button(const std::string& name, const std::string& menu, int kind, int x, int y) {
    KitMnuButton b;
    b.name = name;
    b.menu = menu;
    b.ap = kAp;
    b.kind = kind;
    b.x = x;
    b.y = y;
    b.font = "LCD10N";
    m.buttons.push_back(b);
    return m.buttons.back();
  }
  // A push button on the standard strip, text centred.
  KitMnuButton& push(const std::string& name, const std::string& menu, const std::string& text,
                     const std::string& callback, int x, int y, int state = 1) {
    KitMnuButton& b = button(name, menu, 1, x, y);
    b.flags = "F";
    b.text = text;
    b.callback = callback;
    b.image = "ImageBtnStd";
    b.state = state;
    return b;
  }
  // Goes through push and then swaps the picture, so flags, kind and the default state of 1 stay
  // those of a push button.
  KitMnuButton& small(const std::string& name, const std::string& menu, const std::string& text,
                      const std::string& callback, int x, int y) {
    KitMnuButton& b = push(name, menu, text, callback, x, y);
    b.image = "ImageBtnSmall";
    return b;
  }
  // A text label (left-aligned box), or a rectangle with no text.
  KitMnuButton& label(const std::string& name, const std::string& menu, int x, int y, int x2, int y2,
                      const std::string& flags = "D", const std::string& callback = "NULL") {
    // x2 and y2 are the right and bottom edges in screen coordinates, p1 and p2 the size derived
    // from them: 60, 264, 340, 420 gives 280 by 156. Other layouts put plain numbers into x2 or
    // y2, so this meaning holds for labels and not for buttons in general.
    KitMnuButton& b = button(name, menu, 0, x, y);
    b.flags = flags;
    b.callback = callback;
    b.x2 = x2;
    b.y2 = y2;
    b.p1 = x2 - x;
    b.p2 = y2 - y;
    return b;
  }
  KitMnuButton& slider(const std::string& name, const std::string& menu, bool vertical, int x, int y, int length,
                       const std::string& callback) {
    // Kind 3 is the vertical slider and kind 2 the horizontal one. p3 takes the length of the
    // track in either direction.
    KitMnuButton& b = button(name, menu, vertical ? 3 : 2, x, y);
    b.image = "ImageThumb";
    b.callback = callback;
    b.p1 = 0;
    b.p3 = length;
    return b;
  }
};

// Stores each picture and adds its record in the same step, so names and files stay together. Here
// error is filled by the sounds alone; the picture encoders have no way to report one.
void addArt(Builder* B, std::string* error) {
  auto& f = B->files;
  for (const MenuDef& m : kMenus) {
    f[m.file] = backgroundFile(m);
    B->image(m.background, m.file, "0", 1, 0);
  }
  f["cursor.tga"] = cursorFile();
  B->image("ImageCurTarg", "cursor.tga", "A", 1, 1);
  f["btnstd.tga"] = stripFile(200, 24, KIT_BUTTON_FRAME);
  B->image("ImageBtnStd", "btnstd.tga", "A", 4, 1);
  f["btnsmall.tga"] = stripFile(32, 24, KIT_BUTTON_FRAME);
  B->image("ImageBtnSmall", "btnsmall.tga", "A", 4, 1);
  const uint32_t rowColours[4] = {0x203040, 0x305070, 0x607090, 0x303030};
  f["btnrow.tga"] = stripFile(300, 24, rowColours);
  B->image("ImageBtnRow", "btnrow.tga", "A", 4, 1);
  f["thumb.tga"] = pictureFile(16, 16, 0xD0D0D0);
  B->image("ImageThumb", "thumb.tga", "A", 1, 1);
  // Faces and flags.
  for (int i = 1; i <= 15; i++) {
    char file[16], name[32];
    std::snprintf(file, sizeof file, "face%02d.tga", i);
    std::snprintf(name, sizeof name, "IMAGEFACE%02d", i);
    // The step per picture gives each face its own colour without carrying between channels:
    // number 15 reaches 0xD67A00. More faces or larger steps would need that checked again.
    f[file] = pictureFile(64, 80, 0x402000u + uint32_t(i) * 0x0A0600u);
    B->image(name, file, "A", 1, 1);
  }
  for (int i = 1; i <= 29; i++) {
    char file[16], name[32];
    std::snprintf(file, sizeof file, "flag%02d.tga", i);
    std::snprintf(name, sizeof name, "IMAGEFLAG%02d", i);
    // The same scheme for the flags; number 29 reaches 0xDB57D1, so here too each channel stays
    // below 256.
    f[file] = pictureFile(64, 40, 0x100040u + uint32_t(i) * 0x070305u);
    B->image(name, file, "A", 1, 1);
  }
  // Campaign regions, their buttons and the mission buttons.
  const char* regions[5][2] = {{"Antarctica", "ant"}, {"Uganda", "uga"}, {"Georgia", "geo"}, {"Chad", "cha"},
                               {"Kazakhstan", "kaz"}};
  for (int r = 0; r < 5; r++) {
    // The short key names three files: "ant" gives rgant.tga for the region picture, rbant.tga for
    // its button and rbantb.tga for the second button picture, whose image name ends in "B".
    // addCampaign spells out the resulting image names, so a renamed region must change there too.
    const std::string key = regions[r][1];
    f["rg" + key + ".tga"] = pictureFile(280, 200, 0x304020u + uint32_t(r) * 0x101008u);
    B->image(std::string("Image") + regions[r][0], "rg" + key + ".tga", "A", 1, 1);
    f["rb" + key + ".tga"] = stripFile(120, 20, KIT_BUTTON_FRAME);
    B->image(std::string("ImageBtn") + regions[r][0], "rb" + key + ".tga", "A", 4, 1);
    const uint32_t done[4] = {0x806020, 0xA08030, 0xC0A040, 0x585858};
    f["rb" + key + "b.tga"] = stripFile(120, 20, done);
    B->image(std::string("ImageBtn") + regions[r][0] + "B", "rb" + key + "b.tga", "A", 4, 1);
  }
  f["btn36.tga"] = stripFile(20, 20, KIT_BUTTON_FRAME);
  B->image("ImageBtn36", "btn36.tga", "A", 4, 1);
  const uint32_t doneMission[4] = {0x806020, 0xA08030, 0xC0A040, 0x585858};
  // Takes the same four colours as the regions' "B" buttons, so both kinds of second button
  // picture look alike.
  f["btn37.tga"] = stripFile(20, 20, doneMission);
  B->image("ImageBtn37", "btn37.tga", "A", 4, 1);
  f["map1.tga"] = pictureFile(240, 180, 0x204030);
  B->image("ImageMap1", "map1.tga", "A", 1, 1);
  // Gear pictures.
  const char* gear[] = {"ImageAmmo", "Image45Silnce", "Image45Pistol", "ImageM4Grenad", "ImageM4Shotgn",
                        "ImageSAW", "ImageBarret", "ImageHKMP5", "ImageLAW80", "ImageSatchel", "ImageM40Rifle",
                        "ImageClaymore", "ImageH20Pistl", "ImageH20Rifle", "ImageKevlar", "ImageGhillie",
                        "ImageRebreath", "ImageBinoculr", "ImageCamera"};
  int g = 0;
  // File name and colour follow from the position in the list, while the image name is fixed.
  // Reordering the list changes files and colours but breaks no reference; the last one, g = 18,
  // has the colour 0x8AAED2.
  for (const char* name : gear) {
    char file[16];
    std::snprintf(file, sizeof file, "gear%02d.tga", g);
    f[file] = pictureFile(120, 48, 0x303030u + uint32_t(g) * 0x050709u);
    B->image(name, file, "A", 1, 1);
    g++;
  }
  // Fonts and colours.
  const std::vector<uint8_t> font = kit_SampleMenuFontFile();
  // Both fonts share the same glyph picture. They differ in their first colour, ColNormal against
  // ColSelect, and the colour names must exist in argbs.
  f["lcd10n.pcx"] = font;
  f["lcd10s.pcx"] = font;
  B->m.argbs = {{"ColNormal", 255, 208, 208, 208}, {"ColHover", 255, 255, 224, 64},
                {"ColDisabled", 255, 112, 112, 112}, {"ColSelect", 255, 255, 160, 32}};
  B->m.fonts = {{"LCD10N", "lcd10n.pcx", "ColNormal", "ColHover", "ColDisabled"},
                {"LCD10S", "lcd10s.pcx", "ColSelect", "ColHover", "ColDisabled"}};
  // Team-colour icons.
  f["red_icon.pcx"] = iconFile(0xFF2020);
  f["grn_icon.pcx"] = iconFile(0x20FF20);
  f["blu_icon.pcx"] = iconFile(0x2040FF);
  f["yel_icon.pcx"] = iconFile(0xFFFF20);
  // Sounds.
  f["mnu_tran.wav"] = clickFile(440, 120, error);
  f["btn_slct.wav"] = clickFile(880, 40, error);
  f["btn_roll.wav"] = clickFile(660, 25, error);
  // This assignment replaces the whole list, so it has to stay ahead of the loop that appends the
  // key clicks.
  B->m.sounds = {{"mnu_tran", "mnu_tran.wav", "0", 200}, {"btn_slct", "btn_slct.wav", "0", 220},
                 {"btn_roll", "btn_roll.wav", "0", 160}};
  // Nine clicks of 8 ms, each 150 Hz above the last, from 1950 to 3150 Hz.
  for (int i = 1; i <= 9; i++) {
    char file[16], name[16];
    std::snprintf(file, sizeof file, "tty_clk%d.wav", i);
    std::snprintf(name, sizeof name, "TTY_CLK%d", i);
    f[file] = clickFile(1800 + 150 * i, 8, error);
    B->m.sounds.push_back({name, file, "0", 96});
  }
}

// Layouts. Connector lines of ChooseSoldier run at x 41 and 357, the main
// menu's help lines from x 155: buttons sit between and to the right of them.
void addChooseSoldier(Builder* B) {
  const std::string m = "ChooseSoldier";
  // Five operative slots, 36 pixels apart from y 72 to 216. They start with the same text and
  // callback and differ in name and position, and their flags replace the "F" that push sets.
  for (int i = 0; i < 5; i++) {
    KitMnuButton& b = B->push("but_cs_" + std::to_string(i), m, "NEW_OPERATIVE", "cs_GetName", 80, 72 + i * 36);
    b.flags = "D";
    b.x2 = 8;
  }
  B->label("but_cs_oirct", m, 60, 264, 340, 420, "CG", "mm_Rect");
  const char* stats[] = {"but_cs_ontxt", "but_cs_cktxt", "but_cs_cmtxt", "but_cs_mktxt", "but_cs_mdtxt",
                         "but_cs_mwtxt"};
  // Six lines of 18 pixels, 24 apart. The last runs from y 392 to 410 and so stays inside the box
  // above, which ends at 420.
  for (int i = 0; i < 6; i++) B->label(stats[i], m, 68, 272 + i * 24, 332, 290 + i * 24);
  B->label("but_cs_fcrct", m, 380, 96, 560, 200, "CG", "mm_Rect");
  // The 64x80 face covers x 438 to 502 and y 112 to 192. That keeps it inside its box and clear of
  // the 32 pixel wide arrows at 392 and 516; a larger face would need all of them moved.
  KitMnuButton& face = B->button("but_cs_fcimg", m, 4, 438, 112);
  face.image = "IMAGEFACE01";
  face.flags = "J";
  B->small("but_cs_pfbtn", m, "PREV", "cs_PrevFace", 392, 136);
  B->small("but_cs_nfbtn", m, "NEXT", "cs_NextFace", 516, 136);
  B->label("but_cs_aprct", m, 380, 220, 560, 316, "CG", "mm_Rect");
  KitMnuButton& flag = B->button("but_cs_apimg", m, 4, 438, 248);
  flag.image = "IMAGEFLAG01";
  flag.flags = "J";
  B->small("but_cs_pgbtn", m, "PREV", "cs_PrevFlag", 392, 256);
  B->small("but_cs_ngbtn", m, "NEXT", "cs_NextFlag", 516, 256);
  KitMnuButton& main = B->push("but_cs_mmtxt", m, "MAIN_MENU", "cs_MainMenu", 400, 340);
  // In these layouts key1 is 13 on the button that leads on and 27 on the one that goes back or
  // leaves. Keep each value on one button per screen.
  main.key1 = 13;
  B->push("but_cs_edbtn", m, "EDIT_NAME", "cs_EditName", 400, 372);
  B->push("but_cs_dlbtn", m, "DELETE", "cs_DeleteSoldier", 400, 404);
  KitMnuButton& exit = B->push("but_cs_exbtn", m, "EXIT_GAME", "cs_ExitGame", 400, 436);
  exit.key1 = 27;
  KitMnuButton& title = B->label("but_cs_title", m, 24, 32, 320, 60, "CG", "cs_Title");
  title.text = "MM_TITLE";
}

void addMain(Builder* B) {
  const std::string m = "Main";
  struct Row {
    const char* name;
    const char* text;
    const char* callback;
    int state;
  };
  // Buttons whose screens are not built yet start disabled.
  const Row rows[] = {{"but_mm_qmb", "MM_QUICK", "mm_QuickMission", 1}, {"but_mm_cab", "MM_CAMPAIGN", "mm_Campaign", 1},
                      {"but_mm_reb", "MM_OPERATIVE", "mm_NewSoldier", 1}, {"but_mm_hnb", "MM_ONLINE", "mm_Halvnet", 4},
                      {"but_mm_mpb", "MM_MULTI", "mm_Multiplayer", 4}, {"but_mm_opb", "MM_OPTIONS", "mm_Options", 4},
                      {"but_mm_crb", "MM_CREDITS", "mm_Credits", 4}, {"but_mm_upb", "MM_UPDATE", "mm_Update", 4},
                      {"but_mm_qtb", "MM_EXIT", "mm_Quit", 1}};
  // Nine rows, 32 pixels apart, put the last button at y 336. With its height of 24 it ends at
  // 360, above the help box at 384; one more row would still end at 392 and run into that box.
  int y = 80;
  for (const Row& r : rows) {
    KitMnuButton& b = B->push(r.name, m, r.text, r.callback, 180, y, r.state);
    // The name is turned into a std::string because comparing two char pointers with == would
    // compare addresses instead of text.
    if (std::string(r.name) == "but_mm_qtb") b.key1 = 27;
    y += 32;
  }
  B->label("but_mm_hlrct", m, 180, 384, 620, 464, "CG", "mm_Rect");
  KitMnuButton& title = B->label("but_mm_title", m, 24, 32, 320, 60, "CG", "mm_Title");
  title.text = "MM_TITLE";
}

void addCampaign(Builder* B) {
  const std::string m = "Campaign";
  KitMnuButton& c1 = B->push("but_ca_c1btn", m, "CAMPAIGN_1", "ca_ChooseCampaign", 24, 72);
  // On these two buttons y2 holds the campaign number, counted from 1, and not a bottom edge.
  c1.y2 = 1;
  KitMnuButton& c2 = B->push("but_ca_c2btn", m, "CAMPAIGN_2", "ca_ChooseCampaign", 24, 104);
  c2.y2 = 2;
  const char* regions[5][2] = {{"but_ca_anbtn", "ImageBtnAntarctica"}, {"but_ca_ugbtn", "ImageBtnUganda"},
                               {"but_ca_gabtn", "ImageBtnGeorgia"}, {"but_ca_chbtn", "ImageBtnChad"},
                               {"but_ca_kabtn", "ImageBtnKazakhstan"}};
  for (int r = 0; r < 5; r++) {
    // push serves for the common fields, then picture and text are replaced. y2 takes the region's
    // index from 0, in the same order as the regions in addArt.
    KitMnuButton& b = B->push(regions[r][0], m, "MENU_EMPTY", "ca_ChooseRegion", 24, 152 + r * 28);
    b.image = regions[r][1];
    b.text = "NULL";
    b.y2 = r;
  }
  KitMnuButton& rg = B->button("but_ca_rgimg", m, 1, 300, 72);
  rg.image = "ImageAntarctica";
  rg.flags = "CGJ";
  rg.callback = "ca_DrawRegion";
  rg.text = "NULL";
  // Pairs of campaign and mission number, fourteen for each campaign. Number 14 is left out in
  // both, so 15 follows 13, and the names are built from these numbers and not from the position.
  const int missions[][2] = {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10},
                             {3, 11}, {3, 12}, {3, 13}, {3, 15}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6},
                             {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}, {5, 12}, {5, 13}, {5, 15}};
  int i = 0;
  for (const auto& ms : missions) {
    char name[32];
    std::snprintf(name, sizeof name, "but_ca_%02d%02d", ms[0], ms[1]);
    // A grid of seven columns and four rows. Mission {5, 3} has i = 16, so column 2 and row 2,
    // which is x 386 and y 176. The % 4 has no effect for 28 missions, but a 29th would land on
    // top of the first.
    KitMnuButton& b = B->button(name, m, 1, 310 + (i % 7) * 38, 96 + (i / 7 % 4) * 40);
    b.image = "ImageBtn36";
    b.callback = "ca_ChooseMission";
    b.state = 0;
    b.priority = 1;
    // The index in the list, running on across both campaigns, so inserting a pair shifts the
    // value of all later buttons.
    b.y2 = i;
    i++;
  }
  B->label("but_ca_brtxt", m, 300, 290, 620, 420, "G", "ca_CampaignBrief");
  // State 4 is the one addMain gives its disabled buttons, so the briefing cannot be chosen at the
  // start.
  KitMnuButton& mb = B->push("but_ca_mbtxt", m, "BRIEFING", "ca_MissionBriefing", 420, 436, 4);
  mb.key1 = 13;
  KitMnuButton& back = B->push("but_ca_back", m, "BACK", "ca_Back", 24, 436);
  back.key1 = 27;
  B->small("but_ca_exit", m, "EXIT_GAME", "ca_ExitGame", 240, 436).image = "ImageBtnSmall";
}

void addQuick(Builder* B) {
  const std::string m = "QuickMission";
  B->slider("but_qm_vsl", m, true, 332, 72, 200, "qm_Slide");
  // The names count from 1, but x2 holds the row from 0. Rows start at y 76 and end at 296 with
  // the 24 pixel strip, and their width of 300 ends at x 324, just left of the slider.
  for (int i = 1; i <= 8; i++) {
    KitMnuButton& b = B->button("but_qm_" + std::to_string(i), m, 1, 24, 48 + i * 28);
    b.image = "ImageBtnRow";
    b.flags = "G";
    b.callback = "qm_SelMis";
    b.x2 = i - 1;
  }
  B->small("but_qm_upbtn", m, "UP", "qm_ScrollUp", 332, 40);
  B->small("but_qm_dnbtn", m, "DOWN", "qm_ScrollDown", 332, 288);
  KitMnuButton& map = B->button("but_qm_map", m, 4, 376, 72);
  map.image = "ImageMap1";
  B->label("but_qm_brtxt", m, 24, 320, 620, 420, "G", "qm_Brief");
  KitMnuButton& back = B->push("but_qm_back", m, "BACK", "qm_Back", 24, 436);
  back.key1 = 27;
  KitMnuButton& go = B->push("but_qm_mbtxt", m, "BRIEFING", "qm_MissionBriefing", 420, 436);
  go.key1 = 13;
  B->small("but_qm_exit", m, "EXIT_GAME", "qm_ExitGame", 240, 436);
}

void addGear(Builder* B) {
  const std::string m = "ChangeGear";
  const char* slots[4][3] = {{"pw", "cg_PWLeft", "cg_PWRight"}, {"sw", "cg_SWLeft", "cg_SWRight"},
                             {"sa", "cg_SALeft", "cg_SARight"}, {"ag", "cg_AGLeft", "cg_AGRight"}};
  // Each slot's short key yields five button names: "pw" gives but_cg_pwpic, but_cg_pwtxt,
  // but_cg_pwrnd, but_cg_pwrng and the two arrows' but_cg_pwlft and but_cg_pwrgt make it six
  // records. The three text lines take 58 of the 80 pixels between slots.
  for (int s = 0; s < 4; s++) {
    const int y = 60 + s * 80;
    const std::string k = slots[s][0];
    KitMnuButton& pic = B->button("but_cg_" + k + "pic", m, 4, 64, y);
    pic.image = "ImageAmmo";
    B->label("but_cg_" + k + "txt", m, 200, y, 600, y + 18);
    B->label("but_cg_" + k + "rnd", m, 200, y + 20, 600, y + 38);
    B->label("but_cg_" + k + "rng", m, 200, y + 40, 600, y + 58);
    B->small("but_cg_" + k + "lft", m, "PREV", slots[s][1], 24, y + 12);
    B->small("but_cg_" + k + "rgt", m, "NEXT", slots[s][2], 156, y + 12);
  }
  // The fifth choice has one text line and two arrows but no picture, so it stays outside the
  // loop.
  B->label("but_cg_gntxt", m, 200, 384, 600, 402);
  B->small("but_cg_gnlft", m, "PREV", "cg_GNLeft", 24, 380);
  B->small("but_cg_gnrgt", m, "NEXT", "cg_GNRight", 156, 380);
  B->push("but_cg_smtxt", m, "START_MISSION", "cg_StartMission", 420, 436);
  B->push("but_cg_dgbtn", m, "DEFAULT_GEAR", "cg_DefaultGear", 420, 404);
  B->push("but_cg_tgbtn", m, "TEAM_GEAR", "cg_TeamGear", 220, 404);
  B->push("but_cg_mbbtn", m, "BRIEFING", "cg_MissionBrief", 220, 436);
  KitMnuButton& back = B->push("but_cg_back", m, "BACK", "cg_Back", 24, 436);
  back.key1 = 27;
  B->small("but_cg_exit", m, "EXIT_GAME", "cg_ExitGame", 24, 404);

  const std::string t = "TeamGear";
  B->push("but_tg_cgbtn", t, "CHANGE_GEAR", "tg_ChangeGear", 220, 436);
  B->push("but_tg_mbbtn", t, "BRIEFING", "tg_MissionBrief", 420, 436);
  KitMnuButton& tback = B->push("but_tg_back", t, "BACK", "tg_Back", 24, 436);
  tback.key1 = 27;
  B->small("but_tg_exit", t, "EXIT_GAME", "tg_ExitGame", 24, 404);
  B->push("but_tg_dgbtn", t, "DEFAULT_GEAR", "tg_DefaultGear", 420, 404);
  const char* arrows[8] = {"tg_A1Left", "tg_A1Right", "tg_A2Left", "tg_A2Right",
                           "tg_C1Left", "tg_C1Right", "tg_C2Left", "tg_C2Right"};
  // Even numbers are left arrows at x 24, odd ones right arrows at x 156, and each pair shares a
  // row. i = 5 gives tg_C1Right at x 156, y 200, so the callback list must keep its left and right
  // order.
  for (int i = 0; i < 8; i++)
    B->small("but_tg_ar" + std::to_string(i), t, i % 2 ? "NEXT" : "PREV", arrows[i], 24 + (i % 2) * 132,
             80 + (i / 2) * 60);
}

void addBriefing(Builder* B) {
  const std::string m = "MissionBriefing";
  B->label("but_mb_mbrct", m, 24, 60, 300, 400, "G", "mb_TextBrief");
  // The callback passed in is replaced at once through the returned reference, which leaves
  // scrolling the text to the two arrow buttons below.
  B->slider("but_mb_brvsl", m, true, 304, 80, 300, "mb_BriefUp").callback = "NULL";
  B->small("but_mb_brup", m, "UP", "mb_BriefUp", 304, 56);
  B->small("but_mb_brdn", m, "DOWN", "mb_BriefDown", 304, 384);
  // The map area has no image of its own. Its size must agree with its edges, 604 - 344 = 260 and
  // 320 - 60 = 260, and with the length of the two sliders beside and below it.
  KitMnuButton& map = B->button("but_mb_mpimg", m, 1, 344, 60);
  map.flags = "G";
  map.callback = "mb_Map";
  map.p1 = 260;
  map.p2 = 260;
  map.x2 = 604;
  map.y2 = 320;
  B->slider("but_mb_mphsl", m, false, 344, 324, 260, "mb_MapHSlide");
  B->slider("but_mb_mpvsl", m, true, 608, 60, 260, "mb_MapVSlide");
  B->small("but_mb_mplft", m, "PREV", "mb_MapLeft", 344, 344);
  B->small("but_mb_mprgt", m, "NEXT", "mb_MapRight", 380, 344);
  B->small("but_mb_mpup", m, "UP", "mb_MapUp", 416, 344);
  B->small("but_mb_mpdn", m, "DOWN", "mb_MapDown", 452, 344);
  B->small("but_mb_mpctr", m, "CENTRE", "mb_MapCenter", 488, 344);
  B->push("but_mb_rbbtn", m, "PLAY_BRIEFING", "mb_Replay", 344, 372);
  KitMnuButton& go = B->push("but_mb_smbtn", m, "START_MISSION", "mb_StartMission", 420, 436);
  go.key1 = 13;
  B->push("but_mb_cgbtn", m, "CHANGE_GEAR", "mb_ChangeGear", 220, 404);
  B->push("but_mb_tgbtn", m, "TEAM_GEAR", "mb_TeamGear", 420, 404);
  KitMnuButton& back = B->push("but_mb_back", m, "BACK", "mb_Back", 24, 436);
  back.key1 = 27;
  B->small("but_mb_exit", m, "EXIT_GAME", "mb_ExitGame", 240, 436);
}

struct Sample {
  KitMnu mnu;
  std::map<std::string, std::vector<uint8_t>> files;
  std::string error;
};

// The static is initialised on the first call, once even with several threads, and is never
// changed afterwards. References and pointers into it therefore stay valid while the program runs
// normally.
const Sample& sample() {
  static const Sample s = [] {
    Builder B;
    Sample out;
    addArt(&B, &out.error);
    for (const MenuDef& m : kMenus) {
      KitMnuMenu menu;
      menu.name = m.name;
      menu.background = m.background;
      B.m.menus.push_back(menu);
    }
    B.m.aps = {{kAp, 0, 0}};
    addChooseSoldier(&B);
    addMain(&B);
    addCampaign(&B);
    addQuick(&B);
    addGear(&B);
    addBriefing(&B);
    // Moved out only after the last layout function has run; B is empty from here on and must not
    // be used again.
    out.mnu = std::move(B.m);
    out.files = std::move(B.files);
    return out;
  }();
  return s;
}

}  // namespace

// Compares with exact case and returns 0 for an unknown menu, a value that no row of kMenus uses.
uint32_t kit_MenuSignature(const std::string& menu) {
  for (const MenuDef& m : kMenus)
    if (menu == m.name) return m.signature;
  return 0;
}

const KitMnu& kit_SampleMnu() { return sample().mnu; }

// Returns a pointer into the kept sample, so the caller must not free it, or null when no button
// has the name. Case matters here, unlike in the check of kit_SampleMenuFiles.
const KitMnuButton* kit_SampleMnuButton(const std::string& name) {
  for (const KitMnuButton& b : sample().mnu.buttons)
    if (b.name == name) return &b;
  return nullptr;
}

bool kit_SampleMnuText(std::string* out, std::string* error) { return kit_MnuBuild(sample().mnu, out, error); }

bool kit_SampleMenuFiles(std::vector<KitPffEntry>* out, std::string* error) {
  const Sample& s = sample();
  // The art is built just once, so a failure from that time is reported again on each call.
  if (!s.error.empty()) {
    if (error) *error = s.error;
    return false;
  }
  // Every name the screens look up must be in the sample.
  int n = 0;
  const MnuRequiredName* names = mnu_RequiredNames(&n);
  for (int i = 0; i < n; i++) {
    // A generic lambda, because the lists hold different record types that share only a name
    // field. Case is ignored, so "ImageAmmo" would satisfy a lookup of "IMAGEAMMO".
    auto has = [&](const auto& list) {
      for (const auto& r : list)
        if (strcasecmp(r.name.c_str(), names[i].name) == 0) return true;
      return false;
    };
    bool found = false;
    // A kind without a case leaves found false and fails with the message below, so a new kind
    // must be added here.
    switch (names[i].kind) {
      case MNUN_MENU: found = has(s.mnu.menus); break;
      case MNUN_BUTTON: found = has(s.mnu.buttons); break;
      case MNUN_IMAGE: found = has(s.mnu.images); break;
      case MNUN_SOUND: found = has(s.mnu.sounds); break;
      case MNUN_FONT: found = has(s.mnu.fonts); break;
      case MNUN_AP: found = has(s.mnu.aps); break;
    }
    if (!found) {
      if (error) *error = std::string("the sample menus lack ") + names[i].name + " of screen " + names[i].screen;
      return false;
    }
  }
  std::string text;
  // Up to this point nothing has been added to out, so the failures so far leave the caller's list
  // as it was; later ones do not.
  if (!kit_SampleMnuText(&text, error)) return false;
  out->push_back({"br2.mnu", std::vector<uint8_t>(text.begin(), text.end())});
  for (const auto& [name, data] : s.files) out->push_back({name, data});
  // The menu string tables. One group "Menu" also serves lookups of "MENU".
  out->push_back({"br2.bin", table({{"Menu", menuTexts()}}, error)});
  out->push_back({"br2mis.bin", table({{"Mission Names", {{"SAMPLE", "Sample Patrol"}}}}, error)});
  std::vector<KitStrItem> titles = {{"C03", "Campaign one"}, {"C05", "Campaign two"}, {"SAMPLE", "Sample Patrol"}};
  std::vector<KitStrItem> cabrief = {{"C03", "The first campaign: three regions, fourteen missions."},
                                     {"C05", "The second campaign: two regions, fourteen missions."}};
  std::vector<KitStrItem> mbbrief = {{"SAMPLE", "Walk the route past the depot and back."}};
  // The copy must be taken before the loops below. After them it would already hold the "MBBRIEF"
  // items, and the mission keys would appear twice in "QMBRIEF".
  std::vector<KitStrItem> qmbrief = mbbrief;
  for (const KitStrItem& i : kit_SampleBriefItems("TITLE")) titles.push_back(i);
  for (const KitStrItem& i : kit_SampleBriefItems("MBBRIEF")) mbbrief.push_back(i);
  for (const KitStrItem& i : kit_SampleBriefItems("QMBRIEF")) qmbrief.push_back(i);
  out->push_back({"br2brief.bin", table({{"TITLE", titles}, {"CABRIEF", cabrief}, {"MBBRIEF", mbbrief},
                                         {"QMBRIEF", qmbrief}},
                                        error)});
  // Catches tables that came back empty. It walks the whole list, so an empty entry the caller had
  // added earlier fails too. The general message is used only when error holds no text, which
  // keeps a more exact reason from table().
  for (const KitPffEntry& e : *out)
    if (e.data.empty()) {
      if (error && error->empty()) *error = "cannot build " + e.name;
      return false;
    }
  return true;
}

// argv[0] is the output path, not the program name. Returns 2 when it is missing, 1 when building
// or writing fails and 0 on success.
int kit_CmdMnu(int argc, char** argv) {
  if (argc < 1) return 2;
  std::string text, error;
  // The || stops at a failed build, so the file is written only when the text is complete.
  if (!kit_SampleMnuText(&text, &error) ||
      !kit_WriteBytes(argv[0], std::vector<uint8_t>(text.begin(), text.end()), &error)) {
    std::fprintf(stderr, "br2kit mnu: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
