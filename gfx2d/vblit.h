// The menus' 640x480 drawing screen (32-bit pixels, rows 2560 bytes apart):
// clip rectangle, pixel, rectangle and line primitives with their blends, the
// BMImage record and its loaders (PCX, JPEG, TGA), and the image blits. Every
// blit keeps to the screen whatever position it is given.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VBLIT_W = 640;
constexpr int VBLIT_H = 480;

struct BMImage {
  int32_t width, height;
  uint32_t* palette;   // 8-bit images: 256 entries 0xFFRRGGBB, entry 0 = 0; else NULL
  int32_t bpp;         // 8 or 32
  void* pixels;        // width * height bytes or 32-bit words, rows top-down
};

struct VRect {
  int left, right, top, bottom;
};

// Screen.
void VBLIT_SETSCREEN(uint32_t* pixels);
void VBLIT_SETSURFACE(uint32_t* pixels);
void VBLIT_CLEARSCREEN();
void VBLIT_SETCLIP(int left, int top, int right, int bottom);
const BMImage* VBLIT_GETSCREEN();
// Presents the finished menu frame through the hook the start-up installs.
void VBLIT_PRESENT();
void VBLIT_SETPRESENTHOOK(void (*present)());

// Pixels and shapes.
void VBLIT_PUTPIXEL(int x, int y, uint32_t colour);
void VBLIT_PUTPIXELSCREEN(int x, int y, uint32_t colour);
void VBLIT_GETPIXEL(int x, int y, uint32_t* out);
void VBLIT_BLENDPIXEL(int x, int y, uint32_t colour, uint32_t alphaWord);
// VBLIT_BLENDPIXEL for a row of n palette indexes from (x, y): each non-zero
// index i blends the colour with the alpha word palette[i] (the font blit's
// inner loop, with the screen and clip tests taken once per row).
void VBLIT_BLENDINDEXROW(int64_t x, int y, const uint8_t* indexes, int n, const uint32_t* palette, uint32_t colour);
void VBLIT_FILLRECT(int x1, int y1, int x2, int y2, uint32_t colour);
void VBLIT_TINTRECT(int x1, int y1, int x2, int y2, uint32_t colour);
void VBLIT_DRAWLINE(int x1, int y1, int x2, int y2, uint32_t colour);
void VBLIT_DRAWSHADELINE(int x1, int y1, int x2, int y2, uint32_t colour);
void VBLIT_DRAWRECT(int x1, int y1, int x2, int y2, uint32_t colour);
void VBLIT_DRAWSHADERECT(int x1, int y1, int x2, int y2, uint32_t colour);

// One byte of a blend: old + ((a * (new - old)) >> 7), saturated (a 0..128).
uint32_t VBLIT_BLEND(uint32_t oldPixel, uint32_t newPixel, int a);
// The same over a row of n pixels: dst[i] = blend(dst[i], src[i], a). The
// scalar form is the reference of the vector one.
void VBLIT_BLENDROW(uint32_t* dst, const uint32_t* src, int n, int a);
void VBLIT_BLENDROWSCALAR(uint32_t* dst, const uint32_t* src, int n, int a);

// Loaders: 1 on success, 0 on failure with the image left empty.
int VBLIT_LOADPCX(const char* tag, const char* fileName, BMImage* image);
int VBLIT_LOADPCX32(const char* tag, const char* fileName, BMImage* image);
int VBLIT_LOADJPG(const char* tag, const char* fileName, BMImage* image);
int VBLIT_LOADTGA(const char* tag, const char* fileName, BMImage* image);
void VBLIT_FREEIMAGE(BMImage* image);
int VBLIT_TILEIMAGE(BMImage* image, int n, int flags);

// The PCX reader over a file image in memory (used by the loaders and the
// menu fonts): width = bytes per line, height = ymax - ymin + 1, one
// run-length stream, 8-bit images get the palette. Only 8-bit, one-plane
// images are accepted. 1 or 0.
int VBLIT_DECODEPCX(const uint8_t* data, size_t size, const char* tag, BMImage* image);
// The 256 palette words of an 8-bit PCX file image (0x00RRGGBB); false when
// the file is too short to hold them.
bool VBLIT_PCXPALETTE(const uint8_t* data, size_t size, uint32_t out[256]);

// Blits (y is taken modulo 2^23, as the menu data expect; clipped to the screen).
int VBLIT_BLITIMAGE(int x, int y, const BMImage* image);
int VBLIT_BLITIMAGEKEY(int x, int y, const BMImage* image);
int VBLIT_BLITIMAGEKEYCLIP(int x, int y, const BMImage* image);
int VBLIT_BLITFRAME8(int x, int y, int frame, int frameCount, const BMImage* image);
int VBLIT_BLITIMAGEFRAME(int x, int y, int frameCount, int frame, const BMImage* image);
int VBLIT_BLITIMAGEFRAMEHALF(int x, int y, int frameCount, int frame, const BMImage* image);
int VBLIT_BLITREGION(int dstX, int dstY, int srcX, int srcY, int width, int height, const BMImage* image);
int VBLIT_BLITIMAGEAB(int x, int y, const BMImage* image, int a);
int VBLIT_FULLSCREENBLITIMAGE(const BMImage* image);
void VBLIT_RESTORERECT(int x1, int y1, int x2, int y2, const uint32_t* backing);
void VBLIT_RESTORERECTFAST(int x1, int y1, int x2, int y2, const uint32_t* backing);
