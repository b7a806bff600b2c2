// View composition: the draw lists of the visible world objects, the game
// state the frame routine hands the view, and the passes the composition
// runs after the terrain (culling, fog, the underwater tint, tracers).
#pragma once
#include <cstdint>

#include "render/view.h"

struct DCB;

constexpr int VIEW_NEAR_MAX = 4000;
constexpr int VIEW_FAR_MAX = 4000;
constexpr int VIEW_ORGANICS_MAX = 256;

struct DrawListEntry {
  DCB* object;       // null: skipped
  int32_t radius;    // projected, 16.16 pixels
  int32_t clipFlags;
  int32_t sx, sy;    // whole pixels
  int32_t depth;     // 16.16
};

struct DrawList {
  DrawListEntry entries[VIEW_FAR_MAX];
  int count;
  int capacity;
};

// What the frame routine tells the view each frame.
struct ViewFrameState {
  uint32_t tick;            // game tick count (sky drift, ripple)
  int32_t unpausedTicks;    // ticks run since the last drawn frame (tracer ageing)
  int fastTerrain;          // 4 near bands instead of 6
  int nameTagMode;          // 0 none, 1 names, 2 marker glyphs
  uint32_t settingsFlags;   // 0x400: no name tags
  int32_t viewerTeam;
  const DCB* cameraTarget;  // the camera's own soldier
  int firstPerson;
  int nightVision;          // the player's night-vision effect is on and the camera is the eye
};
ViewFrameState* view_FrameState();

// Text hooks of the overlays (the HUD installs them): a centred text at a
// virtual position in a colour; null draws no text.
using ViewTextFn = void (*)(int32_t x, int32_t y, uint32_t colour, const char* text);
extern ViewTextFn view_nameTagText;   // name tags (colour: the team's side colour)
extern ViewTextFn view_markerText;    // marker labels
using ViewTeamColourFn = uint32_t (*)(int32_t team);
extern ViewTeamColourFn view_teamColour;

// Objects drawn beside the world's tables (the kit's scenes, which leave the
// world alone); null for none.
void view_SetExtraObjects(DCB* objects, int32_t count);

DrawList* view_NearList();
DrawList* view_FarList();
DrawList* view_OrganicsList();

void view_GatherObjects();
void view_GatherTable(DCB* objects, int32_t count);
void view_CullBehindTerrain();
void view_DrawNearList();
void view_DrawVisible();
void view_Fog(ViewRecord* view);
void view_UnderwaterTint(ViewRecord* view, uint32_t colour, int32_t strength);
void view_DrawTracers(ViewRecord* view);

// One row of the fog (level f, colour F) and of the tint; the SSE2 forms
// give the same bytes as the scalar ones. view_SetSse2(0) selects scalar.
void view_SetSse2(int on);
int view_Sse2();
void view_FogRowScalar(uint32_t* colour, const int32_t* depth, int n, int32_t f, uint32_t fogColour);
void view_TintRowScalar(uint32_t* colour, int n, uint32_t tint, int32_t strength);
void view_FogRow(uint32_t* colour, const int32_t* depth, int n, int32_t f, uint32_t fogColour);
void view_TintRow(uint32_t* colour, int n, uint32_t tint, int32_t strength);

// The object reach of the gathering (16.16) at a fog level.
int32_t view_Reach(int32_t fogLevel);
