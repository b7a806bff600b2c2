// The heads-up display: its layout for the screen width ("hud.def"), its
// images, its colours, the two strips with their read-outs, and the boxes
// and pages drawn over the view.
//
// Drawing reads the game and never changes it. Layout places are pixels of
// the loaded screen width; boxes are virtual 1024x768 units. Every place is
// clipped to the surface, whatever "hud.def" says.
#pragma once
#include <cstddef>
#include <cstdint>

struct DCB;
struct DrawSurface;
struct TokenList;

constexpr int HUD_POINTS = 256;
constexpr int HUD_GUN_NAME_LEN = 32;
constexpr int HUD_GUN_SLOTS = 64;

// Buffer sizes of the images: a larger image is not loaded.
constexpr int HUD_STRIP_PIXELS = 184320;
constexpr int HUD_WEAP_BYTES = 187680;
constexpr int HUD_POS_BYTES = 19200;
constexpr int HUD_ITM_BYTES = 22400;
constexpr int HUD_RAD_BYTES = 40000;

struct HudLayout {
  int32_t x[HUD_POINTS], y[HUD_POINTS];
  int32_t draw;
  int32_t width;  // the screen width whose block is read
  int32_t block;  // the block being read
};
const HudLayout* hud_Layout();

// Loads "hud.def" and the HUD images for the screen width; sets the view
// rows from the strip heights.
void hud_Load(int screenWidth);
// One line of "hud.def" (null at the end of the file).
int hud_ReadLayoutLine(TokenList* list, int lineNumber);
// Reads a "hud.def" image for a width (the loader and the fuzz target).
void hud_ParseLayout(uint8_t* data, size_t size, int screenWidth);
// The X value of point n in both outputs (0 outside 0..255).
void hud_GetLayoutPoint(int n, int* a, int* b);

// The whole HUD of one frame on the frame surface, or on a given one.
void hud_Draw();
void hud_DrawOn(DrawSurface* s);
// Drawn frames (the prompt's blink).
uint32_t hud_FrameCounter();

void hud_ResetMission();
void hud_InitColours();

// Colours.
struct HudColours {
  uint32_t table[6];
  int32_t index;  // 0..5, stepped by "hudcolor"
  uint32_t selected, green, red, orange, brown, darkBrown;
};
const HudColours* hud_Colours();
void hud_StepColour();
uint32_t hud_SideColour(int32_t side);
// The colour of system texts.
uint32_t hud_SystemTextColour();

// Page flags (0 or 1), cleared per mission.
struct HudFlags {
  int32_t escapeBox, oldMessages, audioMacros, goals, help, bigMap;
  int32_t scorePage;
  int32_t savedResolution;
};
HudFlags* hud_Flags();
void hud_ToggleEscapeBox();
void hud_CloseEscapeBox();
void hud_ToggleOldMessages();
void hud_ToggleAudioMacros();
void hud_ToggleMissionGoals();
// "BigMap": opens the map at resolution 4 at least, and back.
void hud_ToggleMapMode();
void hud_SetScorePage(int32_t page);

// The object under the crosshair, kept as the current target.
void hud_SetTarget(DCB* object);
DCB* hud_Target();

// Drawing helpers.
void hud_PrintBelowTop(DrawSurface* s, int x, int y, const char* text, uint32_t colour, int mode);
void hud_FillBar(DrawSurface* s, uint32_t colour, int x0, int y0, int x1, int y1);
void hud_FillBarVirtual(DrawSurface* s, uint32_t colour, int x0, int y0, int x1, int y1);
const char* hud_CompassName(int32_t degrees);
// Icon rows: by player weapon number and by loadout choice; -1 for none.
int32_t hud_GunIcon(int32_t playerWeapon);
int32_t hud_GunIconByChoice(int32_t choice);
void hud_DrawGunIconByType(DrawSurface* s, int32_t choice, int x, int y);
// The HudGuns name of a slot 0..63 ("" outside).
const char* hud_GunName(int32_t slot);

// The background of every box: halved pixels (zero under the server view),
// with an optional HUD-orange outline. Virtual units.
void game_DrawPanel(DrawSurface* s, int x0, int y0, int x1, int y1, int unused, int outline);

// Boxes and pages (the server status screen draws some of them too).
void hud_DrawRecentSystemMessages(DrawSurface* s, int x, int y);
void hud_DrawEscapeBox(DrawSurface* s);
void hud_DrawOldMessages(DrawSurface* s);
void hud_DrawChatInput(DrawSurface* s, int x, int y);
void hud_DrawBoxes(DrawSurface* s);  // steps 2 and 4 to 7 of the frame
// The highest hill value 0..100 around the local player, -1 when none counts.
int32_t hud_HillValue();
