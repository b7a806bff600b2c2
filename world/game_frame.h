// The game frame: the view rows the HUD strips leave free, the frame's depth
// buffer, one drawn frame with its reticle, the video-mode change during play,
// the screenshot and the fog copy for the hardware renderer.
//
// Nothing here changes the world: the camera forcing runs in the tick
// (game_TickCamera), the frame only computes the camera and draws.
#pragma once
#include <cstdint>

struct DrawSurface;
struct DCB;

struct GameViewRows {
  int32_t top, bottom;          // pixels: first view row, first row of the bottom strip
  int32_t top768, bottom768;    // the same scaled to 768 lines
  int32_t lines;                // 768
};
const GameViewRows* game_ViewRows();
void game_SetViewRows(int32_t top, int32_t bottomHeight);

// Bytes of the depth buffer of a resolution index 1..7 (0 otherwise).
int32_t game_DepthBytes(int32_t resolution);
// Allocates the depth buffer for a resolution index (only when it changes;
// the previous block is freed first). The buffer and its index.
int32_t* game_DepthBuffer();
int32_t game_DepthResolution();
int game_ReallocDepth(int32_t resolution);
// Counts allocations (tests see that an unchanged index allocates nothing).
int32_t game_DepthAllocations();
void game_FreeDepth();

// Binds the frame surface to the display's frame buffer: null without one.
DrawSurface* game_BeginFrame(DrawSurface* surface);
void game_RenderFrame();
void game_Present();
// The reticle; the object under the crosshair.
DCB* game_DrawReticle();
void game_SetVideoMode(int32_t renderer, int32_t resolution, int32_t flag);
// The message game_SetVideoMode adds, for a renderer and the render and screen widths.
void game_VideoModeText(char* out, int size, int32_t renderer, int32_t width, int32_t height,
                        int32_t screenWidth);
int game_SaveScreenshot();
// The status panel toggle of a local player on a server.
int game_StatusPanelShown();
void game_ToggleStatusPanel();

// The camera's forcing for a dead local player or the pre-game countdown,
// and first-person-only games (once per game tick).
void game_TickCamera();

// The fog blend of one pixel channel set: f = min(depth >> ((level + 8) & 31), 255)
// (the clamp keeps far pixels at the fog colour), out = c + f × (fog − c) / 256.
uint32_t game_FogPixel(uint32_t colour, int32_t depth, int32_t level, uint32_t fog);
// Blends rows [first, last) of a frame (width pixels a row, packed) toward the fog.
void game_FogRows(const uint32_t* source, const int32_t* depth, uint32_t* dest, int32_t width, int32_t first,
                  int32_t last, int32_t level, uint32_t fog);
// The frame copy for the hardware renderer.
void game_PresentFrame();

// The reticle's spread terms (pixels), exposed for tests.
struct GameReticle {
  int32_t arm, gap, move, recoil;
  int32_t moveClass, moveBase;
};
const GameReticle* game_Reticle();
void game_ResetReticle();
// One frame's update of the spread terms for a width and the current counts.
void game_UpdateSpread(int32_t width, int32_t moveClass, int32_t ticksNotPaused);
// The view's own generator (never the world's).
uint32_t game_ViewRand();
