// The 2D draw surface of the game screen: a 32-bit pixel buffer with row
// tables, an optional depth buffer and a clip rectangle. Interface layouts use
// a virtual 1024x768 screen that the surface maps to pixels. Every primitive
// keeps to the bound surface, whatever its clip rectangle says.
#pragma once
#include <cstdint>

// Rows the tables hold: above the tallest mode the game sets (1280x960).
constexpr int SURF_MAX_ROWS = 2048;

struct DrawSurface {
  uint32_t* pixels;
  uint32_t* rows[SURF_MAX_ROWS];
  int32_t* depth;
  int32_t* depthRows[SURF_MAX_ROWS];
  int width, height;
  int pitch;  // bytes
  int clipLeft, clipTop, clipRight, clipBottom;  // inclusive
};

struct DrawSurfaceDesc {
  int width, height;
  int pitch;
  uint32_t* pixels;
  int32_t* depth;
};

struct SurfCircle {
  int x, y;
  int unused;
  int radius;
  uint32_t outline;  // 0: none
  uint32_t fill;     // 0: none
};

struct HudFont;

// The frame surface (one for the whole program).
DrawSurface* surf_Frame();

// Zeroes a surface (no buffers, clip on the virtual screen).
void surf_Clear(DrawSurface* s);
// Rebuilds the tables when the description differs. A description that
// cannot be drawn on (no pixels, size <= 0, more than SURF_MAX_ROWS rows, pitch
// below width * 4) leaves the surface empty and returns false.
bool surf_Bind(DrawSurface* s, const DrawSurfaceDesc& desc);

void surf_ToSurface(const DrawSurface* s, int* x, int* y);
void surf_ToVirtual(const DrawSurface* s, int* x, int* y);
void surf_ResetClip(DrawSurface* s);
void surf_SetClip(DrawSurface* s, int left, int top, int right, int bottom);

// Virtual units.
void surf_DrawLineVirtual(DrawSurface* s, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour);
void surf_PrintText(DrawSurface* s, int x, int y, int depth, const char* text, const HudFont* font,
                    uint32_t colour, int mode);

// Pixels.
void surf_DrawLine(DrawSurface* s, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour);
void surf_DrawLineBlend(DrawSurface* s, int x0, int y0, int x1, int y1, uint32_t colour);
void surf_DrawRect(DrawSurface* s, int x0, int y0, int x1, int y1, int depth, uint32_t colour);
void surf_FillRect(DrawSurface* s, int x0, int y0, int x1, int y1, int depth, uint32_t frame, uint32_t fill);
void surf_DrawCircle(DrawSurface* s, const SurfCircle& c);
void surf_DrawDiamond(DrawSurface* s, int x, int y, int depth, int size, uint32_t colour);
void surf_DrawTriangle(DrawSurface* s, int x, int y, int depth, int size, uint32_t colour);
void surf_DrawPlus(DrawSurface* s, int x, int y, int depth, int size, uint32_t colour);
void surf_DrawCross(DrawSurface* s, int x, int y, int depth, int size, uint32_t colour);
// mode 0 left edge at x, 1 right edge at x, 2 centred on x; others draw nothing.
void surf_DrawText(DrawSurface* s, int x, int y, int depth, const char* text, const HudFont* font,
                   uint32_t colour, int mode);
// Additive (per byte, saturating) blit of an 8-bit image through a 256-entry
// colour table; clipped, any width.
void surf_AddBlit8(DrawSurface* s, int x, int y, const uint8_t* image, int width, int height,
                   const uint32_t* palette);
// The same over one row of n pixels (the blit's inner loop; scalar reference).
void surf_AddRow8(uint32_t* dst, const uint8_t* src, int n, const uint32_t* palette);
void surf_AddRow8Scalar(uint32_t* dst, const uint8_t* src, int n, const uint32_t* palette);

// Writes the surface's picture to the first free "SS%0.4i.pcx" in the working
// directory. Returns the number used, or -1 when nothing was written (no free
// name, the file could not be made, no line buffer, a failed write; a file
// that was started is deleted again).
int surf_SaveScreenshot(const DrawSurface* s);
// The same in a folder ("" for the working directory).
int surf_SaveScreenshotIn(const DrawSurface* s, const char* folder);

// Text drawing lives with the in-game font; it installs these when it loads.
// clip is {left, top, right, bottom} in pixels.
using SurfTextFn = void (*)(const HudFont* font, int x, int y, int depth, const char* text,
                            uint32_t* const* rows, int32_t* const* depthRows, const int* clip,
                            uint32_t colour);
void surf_SetTextHooks(SurfTextFn left, SurfTextFn right, SurfTextFn centred);
