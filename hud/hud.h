// The heads-up display: its layout for the screen width, its colours, the
// escape box, the score pages and the frame's drawing.
#pragma once
#include <cstdint>

struct DCB;

// Loads "hud.def" and the HUD images for the screen width; sets the view
// rows from the strip heights.
void hud_Load(int screenWidth);
void hud_Draw();
void hud_ResetMission();
void hud_InitColours();
void hud_SetScorePage(int32_t page);
void hud_CloseEscapeBox();
// The object under the crosshair, kept as the current target.
void hud_SetTarget(DCB* object);
// The colour of system texts.
uint32_t hud_SystemTextColour();
