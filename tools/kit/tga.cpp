// TGA writer.
#include "tools/kit/tga.h"

#include "core/bytes.h"

namespace {

// Writes the low byte first, which turns 0xAARRGGBB into the blue, green, red order of TGA:
// 0x80112233 becomes 33 22 11, then 80 at depth 32.
void putPixel(std::vector<uint8_t>& out, uint32_t v, int depth) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v >> 16));
  if (depth == 32) out.push_back(uint8_t(v >> 24));
}

}  // namespace

std::vector<uint8_t> kit_EncodeTga(const KitTga& t) {
  std::vector<uint8_t> out(18, 0);
  out[0] = uint8_t(t.id.size());
  out[1] = t.type == 1 ? 1 : 0;
  out[2] = uint8_t(t.type);
  if (t.type == 1) {
    wr_u16le(&out[5], uint16_t(t.colourMap.size()));
    out[7] = 24;
  }
  wr_u16le(&out[12], uint16_t(t.width));
  wr_u16le(&out[14], uint16_t(t.height));
  // Types 1 and 3 ignore the depth field, so its default of 32 does no harm there.
  const int depth = (t.type == 1 || t.type == 3) ? 8 : t.depth;
  out[16] = uint8_t(depth);
  out[17] = uint8_t((t.topDown ? 0x20 : 0) | (depth == 32 ? 8 : 0));
  for (char c : t.id) out.push_back(uint8_t(c));
  for (uint32_t c : t.colourMap) putPixel(out, c, 24);

  // Pixels are held top-down, so a bottom-up file starts with the last row: with height 4, file
  // row 0 is source row 3.
  auto srcRow = [&](int r) { return t.topDown ? r : t.height - 1 - r; };
  for (int r = 0; r < t.height; r++) {
    const size_t base = size_t(srcRow(r)) * size_t(t.width);
    if (t.type == 1) {
      for (int x = 0; x < t.width; x++) out.push_back(t.indices[base + x]);
    } else if (t.type == 3) {
      for (int x = 0; x < t.width; x++) out.push_back(uint8_t(t.pixels[base + x]));
    } else if (t.type == 2) {
      for (int x = 0; x < t.width; x++) putPixel(out, t.pixels[base + x], depth);
    } else if (t.type == 10) {
      // Packets within a row: runs of equal pixels, else raw stretches.
      const uint32_t mask = depth == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu;
      for (int x = 0; x < t.width;) {
        int run = 1;
        while (run < 128 && x + run < t.width &&
               (t.pixels[base + x + run] & mask) == (t.pixels[base + x] & mask))
          run++;
        if (run > 1) {
          out.push_back(uint8_t(0x80 | (run - 1)));
          putPixel(out, t.pixels[base + x], depth);
          x += run;
          continue;
        }
        // A raw stretch ends before a pixel that equals its successor, leaving it to start a run.
        // A B C C C D becomes 01 A B, 82 C, 00 D. The width test comes first so the look-ahead
        // never leaves the row.
        int raw = 1;
        while (raw < 128 && x + raw < t.width &&
               (x + raw + 1 >= t.width ||
                (t.pixels[base + x + raw] & mask) != (t.pixels[base + x + raw + 1] & mask)))
          raw++;
        out.push_back(uint8_t(raw - 1));
        for (int i = 0; i < raw; i++) putPixel(out, t.pixels[base + x + i], depth);
        x += raw;
      }
    }
  }
  return out;
}
