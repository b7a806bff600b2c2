// PCX and TGA loaders for the game's own image records.
#include "gfx2d/tex.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"

namespace {

// Turns PCX and TGA file bytes into pixel blocks held by the caller's image record, and stretches
// 8-bit images into 32-bit pixels. A load call reads the file into a temporary buffer, passes it
// to the matching decode call and releases the buffer. Decoding frees the record's old block
// before it looks at the new data, so a rejected file leaves the record without pixels, while a
// file that merely ends early leaves the missing pixels 0. A record must be cleared before its
// first load, because the stored pixel pointer is what gets freed.
constexpr size_t kPcxHeader = 128;
constexpr size_t kPcxPalette = 769;  // marker byte + 256 RGB triples
constexpr size_t kTgaHeader = 18;

// Checks a signed width and height and returns the pixel count, or -1.
int64_t checkedPixels(int w, int h) {
  // The upper side limit is the range of the int16 size fields. The product is then checked
  // separately: 4096 x 4096 just passes, 4097 x 4096 does not.
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return -1;
  int64_t n = int64_t(w) * int64_t(h);
  return n > TEX_MAX_PIXELS ? -1 : n;
}

// The palette starts on the next 4-byte boundary after the pixels.
size_t paletteOffset(int64_t pixels) { return (size_t(pixels) + 3) & ~size_t(3); }

// The palette lives inside the pixel block, so it is only forgotten here. Name, sizes and flags
// keep their old values.
void freePcxBlock(TexImage8* image) {
  if (image->pixels) mem_FreeMem(image->pixels);
  image->pixels = nullptr;
  image->palette = nullptr;
}

void freeTgaBlock(TexImage32* image) {
  if (image->pixels) mem_FreeMem(image->pixels);
  image->pixels = nullptr;
}

// 0 doubles as "not a power of two": 256 gives 8, 300 gives 0. A side of 1 also gives 0, and the
// resulting mask of 0 suits a single pixel.
int log2Exact(int v) {
  for (int n = 1; n <= 14; n++)
    if (v == (1 << n)) return n;
  return 0;
}

// Reads a whole file into a block from get(); nullptr (and *result set) on failure.
template <class Get>
uint8_t* loadWhole(const char* fileName, size_t* size, int* result, Get get) {
  if (!fileName || !file_Exists(fileName)) {
    *result = TEX_NOT_FOUND;
    return nullptr;
  }
  // Called without a buffer for the size. The second call below must deliver exactly this many
  // bytes.
  int64_t n = file_RawLoaderEx(fileName, nullptr);
  if (n < 0) {
    *result = TEX_NOT_FOUND;
    return nullptr;
  }
  // An empty file still asks for one byte, so that a null block can only mean that memory ran out.
  uint8_t* buf = static_cast<uint8_t*>(get(size_t(n) ? size_t(n) : 1));
  if (!buf) {
    *result = TEX_NO_MEMORY;
    return nullptr;
  }
  if (file_RawLoaderEx(fileName, buf) != n) {
    *result = TEX_NOT_FOUND;
    // The block goes back even though the read failed; the caller has to release it whatever the
    // result says.
    return buf;
  }
  *size = size_t(n);
  *result = TEX_OK;
  return buf;
}

}  // namespace

void tex_ClearPcx(TexImage8* image) {
  if (image) std::memset(image, 0, sizeof *image);
}

void tex_ClearTga(TexImage32* image) {
  if (image) std::memset(image, 0, sizeof *image);
}

void tex_FreePcx(TexImage8* image) {
  if (!image) return;
  freePcxBlock(image);
  tex_ClearPcx(image);
}

void tex_FreeTga(TexImage32* image) {
  if (!image) return;
  freeTgaBlock(image);
  tex_ClearTga(image);
}

void tex_SetName(char name[9], const char* fileName) {
  std::memset(name, 0, 9);
  if (!fileName) return;
  const char* s = fileName;
  // Separators are searched before the dot, so a dot in a folder does no harm:
  // "a.b/longname12.pcx" gives "longname". The ninth byte stays 0 as terminator.
  for (const char* p = fileName; *p; p++)
    if (*p == '\\' || *p == '/') s = p + 1;
  for (int i = 0; i < 8 && s[i] && s[i] != '.'; i++) name[i] = s[i];
}

void tex_SetNameAndMasks(TexImage8* image, const char* fileName) {
  tex_SetName(image->name, fileName);
  // A size that is not a power of two gets log2 0 (mask 0): a stale log2 from
  // an earlier image would make the wrap masks reach past the pixels.
  image->log2Width = int16_t(log2Exact(image->width));
  image->log2Height = int16_t(log2Exact(image->height));
  // Flags are only added here, so the decoder sets them to 0 beforehand.
  if (image->log2Width && image->log2Height) image->flags |= TEX_POW2;
  image->xMask = (1 << image->log2Width) - 1;
  image->yMask = (1 << image->log2Height) - 1;
  if (image->pixels && image->pixelCount > 0 &&
      std::memchr(image->pixels, 0, size_t(image->pixelCount)))
    image->flags |= TEX_HAS_ZERO;
}

int tex_DecodePcx(TexImage8* image, const uint8_t* data, size_t size, const char* fileName) {
  freePcxBlock(image);
  if (!data || size < kPcxHeader) return TEX_BAD_FILE;
  if (data[3] != 8 || data[65] != 1) return TEX_NOT_8BIT;
  // The header stores inclusive bounds, hence the + 1: 0 to 639 is 640 pixels.
  int w = int(rd_s16le(data + 8)) - int(rd_s16le(data + 4)) + 1;
  int h = int(rd_s16le(data + 10)) - int(rd_s16le(data + 6)) + 1;
  int64_t count = checkedPixels(w, h);
  // The palette sits in the last 769 bytes, after the image data.
  if (count < 0 || size < kPcxHeader + kPcxPalette) return TEX_BAD_FILE;
  const unsigned bpl = rd_u16le(data + 66);

  // Rounding up keeps the 32-bit palette entries aligned: 5 pixels put the palette at offset 8.
  size_t palOff = paletteOffset(count);
  uint8_t* block = static_cast<uint8_t*>(mem_GetMemEx(uint32_t(palOff + 1024), 32, 0, nullptr));
  if (!block) return TEX_NO_MEMORY;
  std::memset(block, 0, palOff);
  image->pixels = block;
  image->palette = reinterpret_cast<uint32_t*>(block + palOff);
  image->width = int16_t(w);
  image->height = int16_t(h);
  image->pixelCount = int(count);
  image->flags = 0;

  const uint8_t* pal = data + size - 768;
  for (int i = 0; i < 256; i++)
    image->palette[i] = uint32_t(pal[3 * i]) << 16 | uint32_t(pal[3 * i + 1]) << 8 | pal[3 * i + 2];

  // Row by row; a run is cut at the end of its row, pad bytes are dropped.
  size_t src = kPcxHeader;
  // A stored row may be wider than the picture. With a width of 5 and 6 bytes per line the sixth
  // byte is decoded but not kept; a shorter stored row leaves its right end 0.
  const unsigned keep = bpl < unsigned(w) ? bpl : unsigned(w);
  for (int row = 0; row < h && bpl && src < size; row++) {
    uint8_t* out = block + size_t(row) * size_t(w);
    unsigned x = 0;
    while (x < bpl && src < size) {
      uint8_t b = data[src++];
      unsigned n = 1;
      // Two set top bits mark a run whose length is in the low six bits: 0xC5 followed by 7 stands
      // for five pixels of index 7. A length of 0 writes nothing.
      if (b >= 192) {
        n = b & 0x3F;
        if (src >= size) break;
        b = data[src++];
      }
      for (; n && x < bpl; n--, x++)
        if (x < keep) out[x] = b;
    }
  }
  tex_SetNameAndMasks(image, fileName);
  return TEX_OK;
}

int tex_LoadPcx(TexImage8* image, const char* fileName) {
  if (!image) return TEX_NOT_FOUND;
  size_t size = 0;
  int result;
  uint8_t* buf = loadWhole(fileName, &size, &result,
                           [](size_t n) { return mem_GetTempMem(uint32_t(n)); });
  if (result != TEX_OK) {
    if (buf) mem_FreeTempMem(buf);
    // Running out of memory drops the old picture, whereas a missing or unreadable file leaves it
    // in the record.
    if (result == TEX_NO_MEMORY) freePcxBlock(image);
    return result;
  }
  result = tex_DecodePcx(image, buf, size, fileName);
  mem_FreeTempMem(buf);
  return result;
}

namespace {

uint32_t bgr(const uint8_t* p) { return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
// The bytes blue, green, red, alpha read as a little-endian word are already 0xAARRGGBB: 10 20 30
// FF (hex) becomes 0xFF302010.
uint32_t bgra(const uint8_t* p) { return rd_u32le(p); }

}  // namespace

int tex_DecodeTga(TexImage32* image, const uint8_t* data, size_t size, const char* fileName) {
  tex_SetName(image->name, fileName);
  freeTgaBlock(image);
  if (!data || size < kTgaHeader) return TEX_BAD_FILE;
  const int w = rd_s16le(data + 12), h = rd_s16le(data + 14);
  int64_t count = checkedPixels(w, h);
  if (count < 0) return TEX_BAD_FILE;
  // The pixel limit of 2^24 keeps the byte count at 2^26 or less, so the cast to 32 bits loses
  // nothing.
  uint32_t* px = static_cast<uint32_t*>(mem_GetMemEx(uint32_t(count * 4), 32, 0, nullptr));
  if (!px) return TEX_NO_MEMORY;
  std::memset(px, 0, size_t(count) * 4);
  image->pixels = px;
  image->width = int16_t(w);
  image->height = int16_t(h);
  image->pixelCount = int(count);
  image->flags = 0;

  const uint8_t type = data[2], depth = data[16];
  // Byte 0 is the length of an id field between header and data; a length of 10 moves the start to
  // 28.
  size_t pos = kTgaHeader + data[0];
  const size_t n = size_t(count);
  // Every read below is bounded by the file; pixels with no data stay 0.
  switch (type) {
    case 1:
      if (data[7] == 24) {
        const unsigned mapLen = rd_u16le(data + 5);
        const size_t map = pos;
        if (bytes_InRange(map, size_t(mapLen) * 3, size)) {
          pos = map + size_t(mapLen) * 3;
          for (size_t i = 0; i < n && pos + i < size; i++) {
            unsigned idx = data[pos + i];
            // An index beyond the colour map leaves its pixel 0 instead of reading past the map.
            if (idx < mapLen) px[i] = bgr(data + map + 3 * idx);
          }
        }
      }
      break;
    case 2:
      if (depth == 24 || depth == 32) {
        const size_t bpp = depth / 8;
        for (size_t i = 0; i < n && bytes_InRange(pos + i * bpp, bpp, size); i++)
          px[i] = bpp == 3 ? bgr(data + pos + i * 3) : bgra(data + pos + i * 4);
      }
      break;
    case 3:
      if (depth == 8) {
        for (size_t i = 0; i < n && pos + i < size; i++) {
          uint32_t g = data[pos + i];
          px[i] = 0xFF000000u | g << 16 | g << 8 | g;
        }
      }
      break;
    case 10:
      if (depth == 24 || depth == 32) {
        const size_t bpp = depth / 8;
        size_t i = 0;
        while (i < n && pos < size) {
          uint8_t hdr = data[pos++];
          // The low seven bits hold the length minus one: 0x83 repeats one pixel four times, 0x03
          // is followed by four separate pixels. Packets may run on into the next row.
          size_t run = (hdr & 0x7F) + 1u;
          if (hdr & 0x80) {
            if (!bytes_InRange(pos, bpp, size)) break;
            uint32_t v = bpp == 3 ? bgr(data + pos) : bgra(data + pos);
            pos += bpp;
            for (; run && i < n; run--) px[i++] = v;
          } else {
            for (; run && i < n && bytes_InRange(pos, bpp, size); run--, pos += bpp)
              px[i++] = bpp == 3 ? bgr(data + pos) : bgra(data + pos);
            // The file ended inside a literal packet. Without this exit, left-over bytes of a
            // partial pixel would be taken for the next packet header.
            if (run && i < n) break;
          }
        }
      }
      break;
    default:
      break;  // 9, 11 and unknown types: black
  }

  // Rows are always swapped top for bottom: bottom-up files come out upright.
  for (int j = 0; j < h / 2; j++) {
    uint32_t* a = px + size_t(j) * size_t(w);
    uint32_t* b = px + size_t(h - 1 - j) * size_t(w);
    for (int x = 0; x < w; x++) {
      uint32_t t = a[x];
      a[x] = b[x];
      b[x] = t;
    }
  }
  return TEX_OK;
}

int tex_LoadTga(TexImage32* image, const char* fileName) {
  if (!image) return TEX_NOT_FOUND;
  size_t size = 0;
  int result;
  uint8_t* buf = loadWhole(fileName, &size, &result, [](size_t n) { return std::malloc(n); });
  if (result != TEX_OK) {
    // The buffer may be set or null here, and std::free accepts both.
    std::free(buf);
    if (result == TEX_NO_MEMORY) {
      tex_SetName(image->name, fileName);
      freeTgaBlock(image);
    }
    return result;
  }
  result = tex_DecodeTga(image, buf, size, fileName);
  std::free(buf);
  return result;
}

void tex_ScaleImage8To32(const TexImage8* image, int outW, int outH, uint32_t* dest) {
  if (!image || !image->pixels || !image->palette || !dest || outW <= 0 || outH <= 0) return;
  const int w = image->width, h = image->height;
  if (w <= 0 || h <= 0) return;
  const uint8_t* src = image->pixels;
  const uint32_t* pal = image->palette;
  if (outW == w && outH == h) {
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; i++) dest[i] = pal[src[i]];
    return;
  }
  // Rounding the steps down keeps the last sample inside the source: 3 columns stretched to 7 give
  // a step of 28086, and 6 * 28086 >> 16 is column 2.
  const int64_t colStep = (int64_t(w) << 16) / outW, rowStep = (int64_t(h) << 16) / outH;
  int64_t ry = 0;
  for (int r = 0; r < outH; r++, ry += rowStep) {
    const uint8_t* line = src + size_t(ry >> 16) * size_t(w);
    uint32_t* out = dest + size_t(r) * size_t(outW);
    int64_t cx = 0;
    for (int c = 0; c < outW; c++, cx += colStep) out[c] = pal[line[cx >> 16]];
  }
}
