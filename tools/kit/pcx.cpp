// 8-bit PCX writer.
#include "tools/kit/pcx.h"


#include "core/bytes.h"

std::vector<uint8_t> kit_EncodePcx8(const KitImage8& im) {
  std::vector<uint8_t> out(128, 0);
  // Rounds the row length up to an even count: a width of 5 gives 6 bytes, and the fill loop sets
  // the spare byte to 0.
  const unsigned bpl = unsigned(im.width + 1) & ~1u;
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  wr_u16le(&out[8], uint16_t(im.width - 1));
  wr_u16le(&out[10], uint16_t(im.height - 1));
  wr_u16le(&out[12], 72);
  wr_u16le(&out[14], 72);
  out[65] = 1;
  wr_u16le(&out[66], uint16_t(bpl));
  wr_u16le(&out[68], 1);
  std::vector<uint8_t> row(bpl);
  for (int y = 0; y < im.height; y++) {
    for (unsigned x = 0; x < bpl; x++)
      row[x] = x < unsigned(im.width) ? im.pixels[size_t(y) * size_t(im.width) + x] : 0;
    for (unsigned x = 0; x < bpl;) {
      const uint8_t v = row[x];
      unsigned run = 1;
      while (run < 63 && x + run < bpl && row[x + run] == v) run++;
      // A count byte has both top bits set and the run in its low six bits, hence the limit of 63.
      // Three 5s become C3 05; a lone C1 must go out as C1 C1, as it would otherwise read as a
      // count.
      if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | run));
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(0x0C);
  for (int i = 0; i < 256; i++) {
    out.push_back(uint8_t(im.palette[i] >> 16));
    out.push_back(uint8_t(im.palette[i] >> 8));
    out.push_back(uint8_t(im.palette[i]));
  }
  return out;
}

