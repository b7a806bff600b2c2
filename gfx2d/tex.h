// Game image records and their loaders: 8-bit palette images from PCX files
// (TexImage8) and true-colour images from TGA files (TexImage32), plus the
// nearest-neighbour stretch of an 8-bit image into 32-bit pixels.
#pragma once
#include <cstddef>
#include <cstdint>

// Loader results.
enum : int {
  TEX_OK = 0,
  TEX_NOT_FOUND = 1,
  TEX_NO_MEMORY = 2,
  TEX_NOT_8BIT = 3,   // PCX with other than 8 bits per pixel or other than one plane
  TEX_BAD_FILE = 4,   // header or sizes unusable (short file, size <= 0, too large)
};

// Largest image a loader accepts, in pixels (4096 x 4096); each side must
// also fit the int16 size fields.
constexpr int64_t TEX_MAX_PIXELS = int64_t(1) << 24;

// Flags of TexImage8.
enum : int {
  TEX_HAS_ZERO = 0x01,  // at least one pixel has index 0
  TEX_POW2 = 0x10,      // width and height are powers of two
};

struct TexImage8 {
  char name[9];       // file name without folders and extension, at most 8
  int user;           // left alone by the loaders
  int pixelCount;     // width * height
  int flags;
  int xMask, yMask;   // 2^log2 - 1, for tiling
  int16_t width, height;
  int16_t log2Width, log2Height;
  uint8_t* pixels;    // width * height bytes, rows top-down; the block start
  uint32_t* palette;  // 256 entries 0x00RRGGBB, in the same block after the pixels
};

struct TexImage32 {
  char name[9];
  int user;
  int pixelCount;
  int flags;          // always 0
  int xMask, yMask;
  int16_t width, height;
  int16_t log2Width, log2Height;
  uint32_t* pixels;   // 0xAARRGGBB, rows top-down; the block start
};

void tex_ClearPcx(TexImage8* image);
void tex_ClearTga(TexImage32* image);
void tex_FreePcx(TexImage8* image);
void tex_FreeTga(TexImage32* image);

// Loads through the file module's search order. Results as above.
int tex_LoadPcx(TexImage8* image, const char* fileName);
int tex_LoadTga(TexImage32* image, const char* fileName);

// The same from a file image already in memory (the loaders above call these).
// The old block of the record is freed first.
int tex_DecodePcx(TexImage8* image, const uint8_t* data, size_t size, const char* fileName);
int tex_DecodeTga(TexImage32* image, const uint8_t* data, size_t size, const char* fileName);

// Name, log2 sizes, masks and flags of a loaded 8-bit image.
void tex_SetNameAndMasks(TexImage8* image, const char* fileName);
// The name part alone: after the last '\' or '/', up to the first '.', at most 8.
void tex_SetName(char name[9], const char* fileName);

// Writes outW * outH pixels (rows outW apart) of the image, stretched by
// nearest neighbour in 16.16 steps.
void tex_ScaleImage8To32(const TexImage8* image, int outW, int outH, uint32_t* dest);
