// Display output. The game draws every frame into one system-memory frame
// buffer; this module sets the display mode (a window, or full screen at a
// display mode), owns that frame buffer and presents bands of its rows
// through the platform's present.
#pragma once
#include <cstdint>

struct VidRect { int left, top, right, bottom; };

struct VidState {
  int pictureWidth, pictureHeight;  // the size the game draws
  int modeWidth, modeHeight;        // the display mode (>= the picture)
  int windowed;                     // 1 window, 0 full screen
  VidRect src, dst;                 // (0, 0, mode width, mode height)
  int modeX;                        // never set here: no planar modes
  int pitch;                        // bytes per frame-buffer row: the picture width's
  int modeSet;
  void (*prePresent)(int width, int height);   // never set
  void (*postPresent)(int width, int height);  // never set
  int flipChain;                    // never set
  int bpp;                          // frame buffer bits per pixel (8, 16, 32)
  uint32_t redMask, greenMask, blueMask, alphaMask;
  int firstRow, lastRow;            // band being presented
};
extern VidState vid_state;

struct VidMode { int width, height, bpp; };

void vid_Init();
void vid_SetDepth(int bpp);
// 0 on success, -1 when the display mode cannot be set (nothing changes).
int vid_SetModeRaw(int modeWidth, int modeHeight, int pictureWidth, int pictureHeight);
int vid_SetModeOrDouble(int width, int height);
// Sets the mode with the fallbacks 400x300 -> 512x384 -> 640x480 and
// 512x384 -> 640x480 (picture centred). 0 on success, -1 when no mode was set.
int vid_SetMode(int width, int height, bool windowed);
void* vid_GetFrameBuffer();
// The memory a present copies to: the frame buffer in a window, the
// full-screen surface otherwise. Its row pitch in bytes goes to *pitch. A
// 32-bit picture that fills its full-screen mode needs no copy: the frame
// buffer is the surface, and every present shows all of it.
void* vid_LockSurface(int* pitch);
void vid_UnlockSurface();
void vid_Present(int firstRow, int lastRow);
void vid_Repaint();
void vid_ClearBorders();
void vid_Shutdown();
// 8-bit frames: 256 RGB triples; entry 0 stays black and 255 white.
void vid_LoadPalette(const uint8_t* rgb768);
void vid_SetPaletteEntries(const uint8_t* rgb768);
void vid_RealizePalette();
// Calls fn for every display mode; 24-bit modes are reported as 32.
void vid_EnumModes(void (*fn)(const VidMode& mode, void* user), void* user);
// Packs count 32-bit 0x00RRGGBB pixels into 3-byte B, G, R triples. Any
// count; reads and writes nothing beyond the pixels.
void vid_ConvertRow32To24(const uint32_t* src, uint8_t* dst, int count);

// The full-screen surface as last presented (tests): its size and pitch.
// A 32-bit picture that fills its mode has the frame buffer as its surface.
const uint32_t* vid_Surface(int* width, int* height, int* pitchBytes);
