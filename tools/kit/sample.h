// The sample data set: a small, complete set of game data in the real
// formats, written by the kit so the game starts and runs without the
// original data. It grows with every part of the game that reads data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/bms.h"
#include "tools/kit/items.h"
#include "tools/kit/ksa.h"
#include "tools/kit/model3di.h"

// What goes into the sample folder.
struct KitSampleOptions {
  bool errorTable = true;  // "br2error.bin" in "br2.pff"
  bool gameTable = true;   // "br2game.bin"
  bool earlyErrors = true; // "earlyerr.txt"
  bool items = true;       // "items.def" (keyed)
  bool picture = true;     // KIT_SAMPLE_PICTURE (JPEG) in "br2.pff"
  bool fonts = true;       // KIT_SAMPLE_MENU_FONT and the in-game fonts in "br2.pff"
  bool terrain = true;     // the sample terrain in "terrains.pff"
  bool world = true;       // the soldier's skeleton and animation table, the
                           // models and the mission, in "br2.pff"
  bool menus = true;       // "br2.mnu", the menu art, sounds and string tables
};

// The main menu's picture (baseline JPEG) and its size.
constexpr const char* KIT_SAMPLE_PICTURE = "mainmenu.jpg";
constexpr int KIT_SAMPLE_PICTURE_W = 160;
constexpr int KIT_SAMPLE_PICTURE_H = 120;
// The picture's file bytes, as stored.
std::vector<uint8_t> kit_SamplePictureFile();
// The menu font image. Both font images hold character codes 0..127 (bands
// of 16); letters, digits and . , : - ! ? ' _ < > have shapes (lower case as
// upper case), the rest are blanks.
constexpr const char* KIT_SAMPLE_MENU_FONT = "menufont.pcx";
std::vector<uint8_t> kit_SampleMenuFontFile();
// The in-game faces "f_sml%i.pcx" and "f_LG%i.pcx" are written for these
// screen widths (the game asks for the width, at most 800).
const std::vector<int>& kit_SampleHudFontWidths();
// The 3 x 5 shape a character has in the sample fonts (rows top-down, '1'
// for ink, each cell drawn 2 x 2 pixels); null for one without a shape.
const char* kit_SampleGlyphShape(char c);
// The sample terrain (the files kit_WriteSampleTerrain writes), by name
// "sample.trn" and its maps.
constexpr const char* KIT_SAMPLE_TERRAIN = "sample";

// The sample world. Item ids of its item types; the soldier is the one the
// game gives a human player in a day mission of world variant 0.
constexpr int32_t KIT_SAMPLE_SOLDIER_ID = 5300;
constexpr int32_t KIT_SAMPLE_CRATE_ID = 2000;
constexpr int32_t KIT_SAMPLE_MAST_ID = 2010;
constexpr int32_t KIT_SAMPLE_WAYPOINT_ID = 6005;
// File names of the world content (all in "br2.pff").
constexpr const char* KIT_SAMPLE_SKELETON = "soldier.ksa";
constexpr const char* KIT_SAMPLE_ANIM_TABLE = "soldier.anm";
constexpr const char* KIT_SAMPLE_MISSION = "sample.bms";
// The soldier's skeleton sequences: standing (four frames) and walking
// (eight frames with a forward step), each looping into itself.
constexpr int32_t KIT_SAMPLE_SEQ_STAND = 0;
constexpr int32_t KIT_SAMPLE_SEQ_WALK = 1;

// The item records of "items.def", in file order. Record 0 is a marker
// nothing places: item index 0 marks a free world slot. The local player's
// guns, weapons and nav point come last (tools/kit/sample_commands.h).
std::vector<KitItem> kit_SampleItems();
// The soldier's skeleton and its animation table (standing slots on the
// standing sequence, walking and running in all eight directions on the
// walking sequence).
std::vector<KitKsaSequence> kit_SampleSkeleton();
std::vector<KitAnmLine> kit_SampleAnimTable();
// The models the items name, with their file names ("crate.3di": a box,
// "mast.3di" and "soldier.3di": the jointed model).
struct KitSampleModel {
  std::string file;
  KitModel model;
};
std::vector<KitSampleModel> kit_SampleModels();
// The mission on the sample terrain (tools/kit/sample_mission.h): the base
// holds two crates (items), a mast (decoration), three waypoints forming path
// 1 and the soldier of group 1 walking it, the names "patrol" and "depot";
// the full mission adds the rest. Heights are above the ground.
KitBmsMission kit_SampleMissionBase();
KitBmsMission kit_SampleMission();

// The lines of "earlyerr.txt" (index = the line number the start-up shows).
const std::vector<std::string>& kit_SampleEarlyErrors();

// Writes the data set into dir (created when missing): "earlyerr.txt",
// "br2.pff" (the string tables, "items.def", the picture, the fonts, the
// skeleton, the animation table, the models and the mission) and
// "terrains.pff" (a note and the sample terrain). False (with a reason) when
// a file cannot be written.
bool kit_WriteSample(const std::string& dir, const KitSampleOptions& options, std::string* error);
bool kit_WriteSample(const std::string& dir, std::string* error);

// The br2kit sub-command "sample DIR" (argv[0] is DIR): 0, or 1 with the
// reason on standard error.
int kit_CmdSample(int argc, char** argv);
