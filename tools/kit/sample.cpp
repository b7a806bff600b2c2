/*
 * Generates a complete set of sample game data and writes it to a directory. Small builders make
 * the texts, fonts, picture, items, animations, models and mission as plain structures;
 * kit_WriteSample encodes them, gathers the results as archive entries and writes two archives
 * beside a few loose files. The builders refer to each other by name and id, such as an item
 * naming its model file, so a change to one often needs a matching change in another. Options
 * leave out whole groups of entries.
 */
#include "tools/kit/sample.h"
#include "tools/kit/sample_models.h"
#include "tools/kit/sample_session.h"
#include "tools/kit/sample_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/util.h"
#include "tools/kit/deffile.h"
#include "tools/kit/demo.h"
#include "tools/kit/fontimg.h"
#include "tools/kit/items.h"
#include "tools/kit/jpgenc.h"
#include "tools/kit/pcx.h"
#include "tools/kit/pff.h"
#include "tools/kit/sample_menupath.h"
#include "tools/kit/sample_combat.h"
#include "tools/kit/sample_hud.h"
#include "tools/kit/sample_menus.h"
#include "tools/kit/sample_mission.h"
#include "tools/kit/sample_nav.h"
#include "tools/kit/sample_rules.h"
#include "tools/kit/sample_sound.h"
#include "tools/kit/sample_sound_blast.h"
#include "tools/kit/strtbl.h"
#include "tools/kit/terrain.h"
#include "tools/kit/terrain_hills.h"

namespace fs = std::filesystem;

namespace {

// Turns a failed build into an empty vector. kit_WriteSample finds empty entries before it writes
// the main archive, so its calls can pass the result straight on without testing each one.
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

// The list returned by the call lives until the loop ends, so its groups can be moved out instead
// of copied.
std::vector<KitStrGroup> errorGroupsAll() {
  std::vector<KitStrGroup> g = errorGroups();
  for (KitStrGroup& x : kit_SampleNetErrorGroups()) g.push_back(std::move(x));
  return g;
}

// The texts the start-up and the session read from the game table.
std::vector<KitStrGroup> gameGroups() {
  // The position of "Misc" in this list matters: texts are added to it below as groups[1], so a
  // group inserted before it would receive them instead.
  std::vector<KitStrGroup> groups = {
      {"Team Names", kit_RulesTeamNames()},
      {"Misc",
       {{"STRMISC001", "Loading"},
        {"STRMISC34", "Squad: no orders"},
        {"STRMISC35", "Squad: hold fire"},
        {"STRMISC36", "Squad: cover me"},
        {"STRMISC37", "Squad: hold position"}}},
      {"TeamOrders", {{"L_NONE", "NONE"}, {"L_HPHF", "HOLD FIRE"}, {"L_HPCM", "COVER ME"}, {"L_HP", "HOLD"}}},
      {"Item Names", {{"STR_ITM5300", "Operative"}, {"STR_ITM2000", "Supply crate"}, {"STR_ITM2010", "Radio mast"}, {"STR_ITM2020", "Barrier"}}},
  };
  for (KitStrGroup& g : kit_SessionTextGroups()) groups.push_back(g);
  for (KitStrItem& i : kit_RulesMiscTexts()) groups[1].items.push_back(i);
  for (KitStrGroup& g : groups)
    if (g.name == "Misc")
      for (KitStrItem& t : kit_SampleCommandMiscTexts()) g.items.push_back(t);
  kit_MergeTextGroups(&groups, kit_SampleCommandTexts());  // a group read twice would hide the second
  return groups;
}

// The loop's groups are appended as they are, while the HUD texts go through the merge so that
// they can join groups already in the list.
std::vector<KitStrGroup> gameGroupsAll() {
  std::vector<KitStrGroup> g = gameGroups();
  for (KitStrGroup& x : kit_SampleLoopTexts()) g.push_back(std::move(x));
  kit_MergeTextGroups(&g, kit_SampleHudTexts());
  return g;
}

std::vector<KitStrGroup> weaponGroups() {
  std::vector<KitStrGroup> g = {{"Weapons", {{"STRWPN001", "Rifle"}, {"STRWPN002", "Pistol"}}}};
  kit_MergeTextGroups(&g, kit_SampleHudWeaponTexts());
  return g;
}

// 3 x 5 shapes of the characters the sample fonts draw (rows top-down);
// lower case draws as upper case.
struct Shape {
  // The rows string holds 15 characters, three for each of five rows, and '1' marks ink. For 'A'
  // the rows read 010, 101, 111, 101, 101. Every string must have the full 15, since the drawing
  // loop indexes it without checking its length.
  char c;
  const char* rows;
};
const Shape kShapes[] = {
    {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"}, {'D', "110101101101110"},
    {'E', "111100110100111"}, {'F', "111100110100100"}, {'G', "011100101101011"}, {'H', "101101111101101"},
    {'I', "111010010010111"}, {'J', "001001001101010"}, {'K', "101101110101101"}, {'L', "100100100100111"},
    {'M', "101111111101101"}, {'N', "110101101101101"}, {'O', "010101101101010"}, {'P', "110101110100100"},
    {'Q', "010101101110011"}, {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
    {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"}, {'X', "101101010101101"},
    {'Y', "101101010010010"}, {'Z', "111001010100111"}, {'0', "111101101101111"}, {'1', "010110010010111"},
    {'2', "110001010100111"}, {'3', "110001010001110"}, {'4', "101101111001001"}, {'5', "111100110001110"},
    {'6', "011100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"},
    {'.', "000000000000010"}, {',', "000000000010100"}, {':', "000010000010000"}, {'-', "000000111000000"},
    {'!', "010010010000010"}, {'?', "110001010000010"}, {'\'', "010010000000000"},
    {'\1', "010111111111111"},  // the magazine symbol
    {'_', "000000000000111"}, {'<', "001010100010001"}, {'>', "100010001010100"},
};

// Each shape cell becomes a 2 x 2 block, so a 3 x 5 shape fills 6 x 10 pixels; the box-only row
// makes the glyph 11 high.
constexpr int kGlyphScale = 2;
constexpr uint8_t kInk = 255;      // full opacity in both fonts' palettes
constexpr uint8_t kBoxOnly = 3;    // widens a glyph box; never drawn

// Glyph of a character code: its shape doubled, over a row of box-only
// pixels that keeps every column of the glyph in one box. Codes without a
// shape get a narrow blank (a blank is wider).
KitGlyph sampleGlyph(int code) {
  const int up = code >= 'a' && code <= 'z' ? code - 32 : code;
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes)
    if (s.c == up) shape = &s;
  // Gives 6 pixels for a drawn character, 4 for a space and 2 for any other code without a shape.
  const int w = shape ? 3 * kGlyphScale : code == ' ' ? 4 : 2;
  const int h = 5 * kGlyphScale + 1;
  KitGlyph g = kit_SolidGlyph(w, h, 0);
  for (int x = 0; x < w; x++) g.ink[size_t(h - 1) * size_t(w) + size_t(x)] = kBoxOnly;
  // Dividing by the scale maps a pixel back to its shape cell: x 3, y 4 reads row 2, column 1,
  // which is character 7 of the string. The loop stops one row short to keep the box-only row
  // intact.
  if (shape)
    for (int y = 0; y < h - 1; y++)
      for (int x = 0; x < w; x++)
        if (shape->rows[(y / kGlyphScale) * 3 + x / kGlyphScale] == '1') g.ink[size_t(y) * size_t(w) + size_t(x)] = kInk;
  return g;
}

// Codes 0..127 in bands of 16.
std::vector<std::vector<KitGlyph>> sampleFontBands() {
  std::vector<std::vector<KitGlyph>> bands(8);
  // Codes without a shape still get a glyph, so a glyph's place keeps matching its code: 65 is the
  // second glyph of band 4.
  for (int code = 0; code < 128; code++) bands[size_t(code / 16)].push_back(sampleGlyph(code));
  return bands;
}

// The main menu's picture: four coloured panels in a light frame over a
// grey ramp, edges on the 8-pixel block grid.
std::vector<uint32_t> samplePicture() {
  const int w = KIT_SAMPLE_PICTURE_W, h = KIT_SAMPLE_PICTURE_H;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  static const uint32_t panels[4] = {0xC02020, 0x20A040, 0x2040C0, 0xD0B020};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c;
      // The frame is tested first, so it also covers the ends of the ramp and the outer edges of
      // the panels.
      if (x < 8 || y < 8 || x >= w - 8 || y >= h - 8) {
        c = 0xE0E0E0;
      } else if (y >= h - 32) {
        // Scales x so that the full width would run from 0 to 255, then uses the value for red,
        // green and blue alike. The frame hides the first and last 8 columns, so the darkest and
        // lightest steps do not show.
        const uint32_t v = uint32_t(x * 255 / (w - 1));
        c = v << 16 | v << 8 | v;
      } else {
        // Adds 1 for the right half and 2 for the lower half of the area above the ramp, so the
        // lower right quarter takes panels[3].
        c = panels[(x >= w / 2 ? 1 : 0) + (y >= (h - 32) / 2 ? 2 : 0)];
      }
      px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
  return px;
}

// Binary mode keeps the bytes exactly as given, which both the CR LF text and the demo file need.
// A stream that failed to open ignores the output, so the one test after it catches that case as
// well.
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

// The hand-made items come first, followed by those of the other sample parts. Graphic names here
// must match the file names in kit_SampleModels or come from another list of models, as the items
// and the models are joined by name.
std::vector<KitItem> kit_SampleItems() {
  KitItem none;  // index 0: a world slot holding item index 0 is free
  none.name = "none";
  none.id = 0;
  none.type = "marker";
  KitItem soldier;
  soldier.name = "soldier";
  soldier.id = KIT_SAMPLE_SOLDIER_ID;
  soldier.type = "person";
  soldier.graphic = "soldier.3di";
  soldier.chrFile = KIT_SAMPLE_SKELETON;
  soldier.animDef = KIT_SAMPLE_ANIM_TABLE;
  soldier.attrib = {"good", "aidata", "flesh"};
  soldier.hp = {100};
  KitItem crate;
  crate.name = "crate";
  crate.id = KIT_SAMPLE_CRATE_ID;
  crate.type = "object";
  crate.graphic = "crate.3di";
  crate.hp = {50, 5, 0};
  KitItem mast;
  mast.name = "mast";
  mast.id = KIT_SAMPLE_MAST_ID;
  mast.type = "building";
  mast.graphic = "mast.3di";
  mast.hp = {400, 200, 1};
  KitItem waypoint;
  waypoint.name = "waypoint";
  waypoint.id = KIT_SAMPLE_WAYPOINT_ID;
  waypoint.type = "marker";
  // Has to be set before the copies below, because the second body keeps this value while the
  // rifleman replaces it. A soldier field set after the copies would reach neither of them.
  soldier.aiFunction = "plyr";
  KitItem second = soldier;  // the second body of the player's pair
  second.name = "operative";
  second.id = kit_mission::PLAYER_ITEM_B;
  KitItem rifleman = soldier;  // the computer soldiers: same skeleton and model
  rifleman.name = "rifleman";
  rifleman.id = kit_mission::AI_SOLDIER;
  rifleman.aiFunction = "org1";
  KitItem coopStart;
  coopStart.name = "coop start";
  coopStart.id = KIT_SAMPLE_COOP_START_ID;
  coopStart.type = "marker";
  KitItem corner;
  corner.name = "area";
  corner.id = kit_mission::AREA_MARKER;
  corner.type = "marker";
  // The empty item must stay first to hold index 0.
  std::vector<KitItem> items = {none,      soldier,  crate, mast,   waypoint, kit_SampleLoopItem(),
                                coopStart, second,   corner, rifleman};
  for (KitItem& it : kit_CombatItems()) items.push_back(it);
  for (const KitItem& k : kit_SampleClassItems()) items.push_back(k);
  for (KitItem& i : kit_RulesItems()) items.push_back(i);
  for (KitItem& i : kit_SampleSoundItems()) items.push_back(i);
  // The gun items are built from the list as it stands here, with every item added above. The call
  // runs once, before the loop makes the list longer; the navigation items added afterwards are
  // not part of its input.
  for (KitItem& it : kit_SampleGunItems(items)) items.push_back(std::move(it));
  for (KitItem& i : kit_SampleNavItems()) items.push_back(i);
  return items;
}

// Makes two sequences, standing and walking, each naming itself as the next one so that it
// repeats. Their frame values and fill bytes do not overlap: 0 to 3 and 1 to 4 for standing, 100
// to 107 and 16 to 23 for walking, so a frame can be told apart by either number.
std::vector<KitKsaSequence> kit_SampleSkeleton() {
  // Frame heights stay 0: the movement code settles a person with its z plus
  // the frame height on the ground, so 0 keeps the feet where the mission
  // put them.
  KitKsaSequence stand;
  // All four frames hold the same pose; just the value and the fill byte change.
  for (int i = 0; i < 4; i++) {
    KitKsaFrame f;
    f.value = i;
    f.poseFill = uint8_t(1 + i);
    f.pose = kit_SoldierStandPose();
    stand.frames.push_back(f);
  }
  stand.next = KIT_SAMPLE_SEQ_STAND;
  KitKsaSequence walk;
  for (int i = 0; i < 8; i++) {
    KitKsaFrame f;
    // Eight such frames move the root about 0.4 in one cycle.
    f.rootX = 205;                          // 0.05 a frame
    // Frames 0 and 4 are half a cycle apart, which spaces the steps evenly when the sequence
    // repeats.
    f.event = int8_t(i == 0 ? 64 : i == 4 ? 65 : 0);  // footsteps, one foot then the other
    f.value = 100 + i;
    f.poseFill = uint8_t(16 + i);
    f.pose = kit_SoldierWalkPose(i);
    walk.frames.push_back(f);
  }
  walk.next = KIT_SAMPLE_SEQ_WALK;
  return {stand, walk};
}

// Maps stance names to the two sequences: 5 standing lines, then 8 directions by 4 holds by 2
// gaits, 69 lines in all.
std::vector<KitAnmLine> kit_SampleAnimTable() {
  std::vector<KitAnmLine> lines;
  // A soldier that has fired keeps the "_S_" stances, so they move as well.
  for (const char* name : {"Standing_1HW", "Standing_2HW", "Standing_KNIFE", "Standing_S_1HW", "Standing_S_2HW"})
    lines.push_back({name, KIT_SAMPLE_SEQ_STAND, "", false});
  for (int d = 0; d < 8; d++) {
    // The digit sits between gait and hold, as in "Walking3_S_2HW"; the empty hold gives the plain
    // "Walking3". Running reuses the walking sequence and differs in its name and in "3.0" where
    // walking has "1.5".
    const std::string n = std::to_string(d);
    for (const char* hold : {"", "_2HW", "_S_1HW", "_S_2HW"}) {
      lines.push_back({"Walking" + n + hold, KIT_SAMPLE_SEQ_WALK, "1.5", false});
      lines.push_back({"Running" + n + hold, KIT_SAMPLE_SEQ_WALK, "3.0", false});
    }
  }
  return lines;
}

// Pairs each model with the file name it gets in the archive. The box's half-size 0x8000 is 0.5 in
// 16.16, so the crate is one unit wide.
std::vector<KitSampleModel> kit_SampleModels() {
  std::vector<KitSampleModel> models = {{"crate.3di", kit_Model3diBox("crate", 0x8000)},
                                        {"mast.3di", kit_Model3diJointed("mast")},
                                        {"soldier.3di", kit_ModelSoldier("soldier")}};
  for (const KitSampleModel& m : kit_SampleClassModels()) models.push_back(m);
  for (KitSampleModel& m : kit_CombatModels()) models.push_back(m);
  for (KitSampleModel& m : kit_SampleGunModels()) models.push_back(std::move(m));
  return models;
}

// Places everything in whole units shifted left by 16, so 140 << 16 stands for 140 units. Records
// go into separate lists by kind: crates into items, the mast into decorations, the route and the
// start into markers, the soldier into organics.
KitBmsMission kit_SampleMissionBase() {
  constexpr int32_t kGround = 0;  // heights above the ground: on the plain
  KitBmsMission m;
  m.name = "Sample Patrol";
  m.terrain = KIT_SAMPLE_TERRAIN;
  m.win[0] = 1;
  m.lose[0] = 1;
  m.mapPicture = "sample";
  m.briefing = "Walk the route past the depot and back.";
  m.defaultGear[0] = 5;
  m.defaultGear[1] = 10;
  // The crates stand at x 120 and 123 with serials 200 and 201, the second turned by 30.
  for (int i = 0; i < 2; i++) {
    KitBmsRecord crate;
    crate.itemId = KIT_SAMPLE_CRATE_ID;
    crate.serial = uint32_t(200 + i);
    crate.x = (120 + 3 * i) << 16;
    crate.y = 140 << 16;
    crate.z = kGround;
    crate.heading = int16_t(30 * i);
    crate.mapIcon = 3;
    m.items.push_back(crate);
  }
  KitBmsRecord mast;
  mast.itemId = KIT_SAMPLE_MAST_ID;
  mast.serial = 300;
  mast.x = 150 << 16;
  mast.y = 150 << 16;
  mast.z = kGround;
  m.decorations.push_back(mast);
  // Both calls change the mission in place, after the mast is in and before the route markers are
  // added, so their position here affects the order of the records.
  kit_CombatMission(&m);
  kit_SampleClassDecorations(&m.decorations);
  const int32_t route[3][2] = {{100, 100}, {140, 100}, {140, 130}};
  for (int i = 0; i < 3; i++) {
    KitBmsRecord w;
    w.itemId = KIT_SAMPLE_WAYPOINT_ID;
    w.x = route[i][0] << 16;
    w.y = route[i][1] << 16;
    w.z = kGround;
    // Numbers the route points from 1, so the three carry 1, 2 and 3.
    w.paramB = uint32_t(i + 1);
    m.markers.push_back(w);
  }
  m.markers.push_back(kit_SampleLoopMarker());
  // The soldier's group and path are both 1, matching the entries filled in below. It starts 4
  // units from the first route point in y, at the same x.
  KitBmsRecord soldier;
  soldier.itemId = KIT_SAMPLE_SOLDIER_ID;
  soldier.serial = 100;
  soldier.x = 100 << 16;
  soldier.y = 96 << 16;
  soldier.z = kGround;
  soldier.heading = 90;
  soldier.team = 1;
  soldier.group = 1;
  soldier.path = 1;
  soldier.mapIcon = 5;
  m.organics.push_back(soldier);
  KitBmsRecord coopStart;  // where a co-operative player begins
  coopStart.itemId = KIT_SAMPLE_COOP_START_ID;
  coopStart.x = 104 << 16;
  coopStart.y = 92 << 16;
  coopStart.z = kGround;
  coopStart.heading = 90;
  m.markers.push_back(coopStart);
  // Size 2 makes index 1 valid; entry 0 keeps its defaults. Path 1 runs through points 0, 1 and 2.
  m.paths.resize(2);
  m.paths[1].points = {0, 1, 2};
  // Sized like the paths, so that the soldier's group number 1 has an entry to refer to.
  m.groups.resize(2);
  m.groups[1].word0 = 1;
  m.groups[1].word8 = 3;
  m.names = {"patrol", "depot"};
  // Declares one trigger and one action, and one default record of each is added below to match.
  // Raising a count needs another record in the list it counts.
  KitBmsEvent start;
  start.flags = 0x02;
  start.triggerCount = 1;
  start.actionCount = 1;
  m.events.push_back(start);
  m.triggers.push_back({});
  m.actions.push_back({});
  return m;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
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

// Gathers the main archive in memory before writing it, so a failed build leaves no new br2.pff.
// Files written earlier stay on disk when a later step fails. An option that is off leaves its
// entries out altogether instead of storing them empty.
bool kit_WriteSample(const std::string& dir, const KitSampleOptions& options, std::string* error) {
  // The error code keeps this call from throwing, and a directory that already exists is no error.
  // A directory that could not be made shows up when the first file in it is written.
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path base(dir);

  if (options.earlyErrors) {
    std::string text;
    // CR LF lines, as the game's own text files have.
    for (const std::string& line : kit_SampleEarlyErrors()) text += line + "\r\n";
    if (!writeText(base / "earlyerr.txt", text, error)) return false;
  }

  // Helpers from several sample parts add to this one list. Their names must differ even when
  // upper-cased and stay within 15 characters, or kit_PffWrite refuses the whole archive.
  std::vector<KitPffEntry> main;
  auto add = [&](const char* name, std::vector<uint8_t> data) {
    KitPffEntry e;
    e.name = name;
    e.data = std::move(data);
    main.push_back(std::move(e));
  };
  if (options.errorTable) add("br2error.bin", table(errorGroupsAll(), error));
  if (options.gameTable) add("br2game.bin", table(gameGroupsAll(), error));
  add("br2wpn.bin", table(weaponGroups(), error));
  if (options.items)
    add("items.def", kit_DefFileBuild(kit_DefFileText(kit_ItemsLines(kit_SampleItems())), true, UTIL_DEF_KEY));
  if (options.picture) add(KIT_SAMPLE_PICTURE, kit_SamplePictureFile());
  if (options.picture) add(kit_mission::WAIT_PICTURE, kit_EncodePcx8(kit_SampleWaitPicture()));
  if (options.fonts) {
    add(KIT_SAMPLE_MENU_FONT, kit_SampleMenuFontFile());
    // One image serves every size: it is encoded once and copied under two names for each of the
    // five widths, such as f_sml320.pcx and f_LG320.pcx.
    const std::vector<uint8_t> hud = kit_EncodePcx8(kit_HudFontImage(sampleFontBands(), 12, 10));
    for (int width : kit_SampleHudFontWidths()) {
      char name[32];
      std::snprintf(name, sizeof name, "f_sml%i.pcx", width);
      add(name, hud);
      std::snprintf(name, sizeof name, "f_LG%i.pcx", width);
      add(name, hud);
    }
  }
  if (options.world) {
    add(KIT_SAMPLE_SKELETON, kit_KsaBuild(kit_SampleSkeleton()));
    add(KIT_SAMPLE_ANIM_TABLE,
        kit_DefFileBuild(kit_DefFileText(kit_AnmLines(kit_SampleAnimTable())), true, UTIL_DEF_KEY));
    for (const KitSampleModel& m : kit_SampleModels()) {
      std::vector<uint8_t> image;
      // These builders report failure themselves, so the function stops at once with their reason
      // instead of waiting for the empty-entry check.
      if (!kit_Model3diBuild(m.model, &image, error)) return false;
      add(m.file.c_str(), std::move(image));
    }
    std::vector<uint8_t> mission;
    if (!kit_BmsBuild(kit_SampleMission(), &mission, error)) return false;
    // The same mission goes in under two names. The first call copies the bytes and the second
    // moves them; swapped around, the copy would be taken from a vector already emptied.
    add(kit_mission::MENU_FILE, mission);
    add(KIT_SAMPLE_MISSION, std::move(mission));
    add(kit_mission::TEXTS, table(kit_SampleMissionTexts(), error));
    if (!kit_SampleSoundEntries(&main, error)) return false;
    std::vector<uint8_t> net;
    if (!kit_BmsBuild(kit_SessionMission(), &net, error)) return false;
    add(KIT_SAMPLE_NET_MISSION, std::move(net));
    std::vector<uint8_t> arena;
    if (!kit_BmsBuild(kit_RulesMission(), &arena, error)) return false;
    add(KIT_SAMPLE_RULES_MISSION, std::move(arena));
    std::vector<uint8_t> blasts;
    if (!kit_BmsBuild(kit_SampleBlastMission(), &blasts, error)) return false;
    add(KIT_SAMPLE_BLAST_MISSION, std::move(blasts));
  }
  if (options.fonts) kit_SampleHudEntries(&main);
  if (options.menus && !kit_SampleMenuFiles(&main, error)) return false;
  // The menu path files need both the world and the menus, so either option being off skips them.
  // The first call adds archive entries, while the second works on the directory itself.
  if (options.world && options.menus) {
    if (!kit_SampleMenupathEntries(&main, error)) return false;
    if (!kit_SampleMenupathLoose(dir, error)) return false;
  }
  // Catches builders that signal failure with an empty result, among them the text tables. A
  // reason already in the error string is kept, so the caller should pass an empty string to get
  // the entry's name here.
  for (const KitPffEntry& e : main)
    if (e.data.empty()) {
      if (error && error->empty()) *error = "cannot build " + e.name;
      return false;
    }
  if (!kit_PffWrite((base / "br2.pff").string(), main, error)) return false;
  if (options.world) {
    // Demos live loose in the working directory.
    const std::vector<uint8_t> demo = kit_DemoBuild(kit_SampleDemo());
    if (!writeText(base / KIT_SAMPLE_DEMO, std::string(demo.begin(), demo.end()), error)) return false;
  }

  // The terrain archive: a note of what it holds, and the sample terrain.
  std::vector<KitPffEntry> terrains(1);
  terrains[0].name = "terrains.txt";
  const std::string text = "Terrain definitions and their maps.\r\n";
  terrains[0].data.assign(text.begin(), text.end());
  if (options.terrain) {
    // Both terrains go into one flat list of files, so their names must not clash. The name is
    // copied and the data moved, as the list is not used again.
    std::vector<KitTerrainFile> files = kit_TerrainFiles(kit_SampleTerrain());
    for (KitTerrainFile& f : kit_HillsTerrainFiles()) files.push_back(std::move(f));
    for (KitTerrainFile& f : files) {
      KitPffEntry e;
      e.name = f.name;
      e.data = std::move(f.data);
      terrains.push_back(std::move(e));
    }
  }
  return kit_PffWrite((base / "terrains.pff").string(), terrains, error);
}

// Uses the same glyph bands as the HUD fonts, so a change to a shape shows in both.
std::vector<uint8_t> kit_SampleMenuFontFile() { return kit_EncodePcx8(kit_MenuFontImage(sampleFontBands())); }

std::vector<uint8_t> kit_SamplePictureFile() {
  const std::vector<uint32_t> px = samplePicture();
  return kit_EncodeJpeg(px.data(), KIT_SAMPLE_PICTURE_W, KIT_SAMPLE_PICTURE_H, 90);
}

// Folds lower case as sampleGlyph does, so a test can compare drawn text with the same shapes. The
// result is null for a character without a shape, the space included; otherwise it points at
// static data that the caller must not free.
const char* kit_SampleGlyphShape(char c) {
  const char up = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  for (const Shape& s : kShapes)
    if (s.c == up) return s.rows;
  return nullptr;
}

// Each width here adds two font entries in kit_WriteSample.
const std::vector<int>& kit_SampleHudFontWidths() {
  static const std::vector<int> widths = {320, 400, 512, 640, 800};
  return widths;
}

// Writes the sample with the default options.
bool kit_WriteSample(const std::string& dir, std::string* error) {
  return kit_WriteSample(dir, KitSampleOptions{}, error);
}

// The first argument is the target directory, not the program name. Returns 2 when it is missing,
// 1 with the reason on stderr when writing fails, and 0 on success. The error string starts empty,
// as the check for empty entries needs.
int kit_CmdSample(int argc, char** argv) {
  if (argc < 1) return 2;
  std::string error;
  if (!kit_WriteSample(argv[0], &error)) {
    std::fprintf(stderr, "br2kit sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
