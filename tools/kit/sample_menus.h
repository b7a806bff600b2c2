// The sample menus: "br2.mnu" with the menus of the single-player path
// (ChooseSoldier, Main, Campaign, QuickMission, MissionBriefing, ChangeGear,
// TeamGear), all their art, the click sounds and the menu string tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/mnu.h"
#include "tools/kit/pff.h"

// Every menu background is a 640x480 JPEG holding a solid signature block of
// its menu's own colour at this place (on the 8-pixel grid, so the decoded
// block is that colour within a step or two).
constexpr int KIT_MENU_SIG_X = 608, KIT_MENU_SIG_Y = 8, KIT_MENU_SIG_W = 24, KIT_MENU_SIG_H = 24;
// The signature colour (0x00RRGGBB) of a sample menu, 0 for another name.
uint32_t kit_MenuSignature(const std::string& menu);

// The push-button strips show these colours in their four frames (normal,
// hover, pressed, disabled), inside a one-pixel border of KIT_BUTTON_EDGE.
constexpr uint32_t KIT_BUTTON_FRAME[4] = {0x2850A0, 0x30A040, 0xC03030, 0x585858};
constexpr uint32_t KIT_BUTTON_EDGE = 0xE0E0E0;
// The cursor ("ImageCurTarg", 24x24, hot spot at its centre) is drawn in
// this colour.
constexpr uint32_t KIT_CURSOR_COLOUR = 0xFF40FF;
constexpr int KIT_CURSOR_SIZE = 24;

// The menu definitions as records, and as the file text.
const KitMnu& kit_SampleMnu();
// The button of the sample menus with that name (NULL for none).
const KitMnuButton* kit_SampleMnuButton(const std::string& name);
bool kit_SampleMnuText(std::string* out, std::string* error);

// Every menu file for "br2.pff": "br2.mnu", backgrounds, button strips,
// pictures, fonts, icons, sounds and the three menu string tables.
bool kit_SampleMenuFiles(std::vector<KitPffEntry>* out, std::string* error);

// The br2kit sub-command "mnu FILE": writes the sample "br2.mnu" there.
int kit_CmdMnu(int argc, char** argv);
