// The sample data set: a small, complete set of game data in the real
// formats, written by the kit so the game starts and runs without the
// original data. It grows with every part of the game that reads data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What goes into the sample folder.
struct KitSampleOptions {
  bool errorTable = true;  // "br2error.bin" in "br2.pff"
  bool gameTable = true;   // "br2game.bin"
  bool earlyErrors = true; // "earlyerr.txt"
  bool items = true;       // "items.def" (keyed)
  bool picture = true;     // KIT_SAMPLE_PICTURE (JPEG) in "br2.pff"
  bool fonts = true;       // KIT_SAMPLE_MENU_FONT and the in-game fonts in "br2.pff"
  bool terrain = true;     // the sample terrain in "terrains.pff"
};

// The main menu's picture (baseline JPEG) and its size.
constexpr const char* KIT_SAMPLE_PICTURE = "mainmenu.jpg";
constexpr int KIT_SAMPLE_PICTURE_W = 160;
constexpr int KIT_SAMPLE_PICTURE_H = 120;
// The picture's file bytes, as stored.
std::vector<uint8_t> kit_SamplePictureFile();
// The menu font image. Both font images hold character codes 0..127 (bands
// of 16); letters, digits and . , : - ! ? ' have shapes (lower case as
// upper case), the rest are blanks.
constexpr const char* KIT_SAMPLE_MENU_FONT = "menufont.pcx";
// The in-game faces "f_sml%i.pcx" and "f_LG%i.pcx" are written for these
// screen widths (the game asks for the width, at most 800).
const std::vector<int>& kit_SampleHudFontWidths();
// The sample terrain (the files kit_WriteSampleTerrain writes), by name
// "sample.trn" and its maps.
constexpr const char* KIT_SAMPLE_TERRAIN = "sample";

// The lines of "earlyerr.txt" (index = the line number the start-up shows).
const std::vector<std::string>& kit_SampleEarlyErrors();

// Writes the data set into dir (created when missing): "earlyerr.txt",
// "br2.pff" (the string tables, "items.def", the picture and the fonts) and
// "terrains.pff" (a note and the sample terrain). False (with a reason) when
// a file cannot be written.
bool kit_WriteSample(const std::string& dir, const KitSampleOptions& options, std::string* error);
bool kit_WriteSample(const std::string& dir, std::string* error);

// The br2kit sub-command "sample DIR" (argv[0] is DIR): 0, or 1 with the
// reason on standard error.
int kit_CmdSample(int argc, char** argv);
