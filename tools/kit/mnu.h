// Writer of the menu definition file "br2.mnu": the seven sections with
// their record lines, CR LF after every line (the last too), labels in
// capitals. Names hold at most 31 characters; no field may hold a blank, a
// comma or ";" (the reader splits at them); an empty letter set is written
// as "0".
#pragma once
#include <string>
#include <vector>

struct KitMnuSound { std::string name, file, flags; int volume = 255; };
struct KitMnuArgb { std::string name; int alpha = 255, red = 0, green = 0, blue = 0; };
struct KitMnuFont { std::string name, file, normal, hover, disabled; };
struct KitMnuImage { std::string name, file, flags; int frames = 1, preload = 1; };
struct KitMnuMenu { std::string name, flags, background = "NULL"; int values[5] = {}; };
struct KitMnuAp { std::string name; int x = 0, y = 0; };
struct KitMnuButton {
  std::string name, menu, ap;
  int kind = 1;
  std::string flags;
  std::string text = "NULL";      // key in group "Menu" of "br2.bin"
  std::string callback = "NULL";
  int x = 0, y = 0;
  std::string font;
  std::string image = "NULL";
  int p1 = 0, p2 = 0, p3 = 0;
  int state = 1;
  int key1 = 0, key2 = 0;
  int priority = 0;
  int x2 = 0, y2 = 0;
};

struct KitMnu {
  std::vector<KitMnuSound> sounds;
  std::vector<KitMnuArgb> argbs;
  std::vector<KitMnuFont> fonts;
  std::vector<KitMnuImage> images;
  std::vector<KitMnuMenu> menus;
  std::vector<KitMnuAp> aps;
  std::vector<KitMnuButton> buttons;
};

// The file text; false (with the offending record in *error) for a name
// over 31 characters or a field that cannot be written.
bool kit_MnuBuild(const KitMnu& mnu, std::string* out, std::string* error);
