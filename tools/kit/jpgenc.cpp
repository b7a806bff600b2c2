// Baseline JPEG writer.
#include "tools/kit/jpgenc.h"

#include <cmath>

namespace {

// The example tables of the baseline, natural (row-major) order.
const uint8_t kLumaQuant[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChromaQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// DC symbols are the size categories 0..11 in order, so they are generated here and the counts
// must add up to 12.
KitJpegHuffman makeDc(std::initializer_list<uint8_t> counts) {
  KitJpegHuffman h{};
  int i = 0;
  for (uint8_t c : counts) h.counts[i++] = c;
  for (int s = 0; s < 12; s++) h.symbols.push_back(uint8_t(s));
  return h;
}

// The counts must add up to the number of symbols (162 in both AC tables), and there may be at
// most 16 of them, as they fill h.counts without a check.
KitJpegHuffman make(std::initializer_list<uint8_t> counts, std::initializer_list<uint8_t> symbols) {
  KitJpegHuffman h{};
  int i = 0;
  for (uint8_t c : counts) h.counts[i++] = c;
  h.symbols.assign(symbols);
  return h;
}

// Zig-zag position k -> natural index, walking the anti-diagonals.
struct ZigZag {
  int natural[64];
  ZigZag() {
    int k = 0;
    for (int d = 0; d < 15; d++) {
      for (int i = 0; i <= d; i++) {
        // Diagonal 1 gives (0,1), (1,0) and diagonal 2 gives (2,0), (1,1), (0,2), so the walk
        // starts 0, 1, 8, 16, 9, 2.
        const int r = d & 1 ? i : d - i;  // odd diagonals run downwards
        const int c = d - r;
        // Diagonals past the seventh run outside the 8x8 square; dropping those cells leaves
        // exactly 64 entries.
        if (r < 8 && c < 8) natural[k++] = r * 8 + c;
      }
    }
  }
};
const ZigZag kZigZag;

// Code and length of every symbol of a table (canonical codes by length).
struct HuffCodes {
  uint16_t code[256] = {};
  // Zero marks a symbol without a code; BitWriter::put would write nothing for it.
  uint8_t length[256] = {};
  explicit HuffCodes(const KitJpegHuffman& h) {
    uint32_t next = 0;
    size_t k = 0;
    for (int len = 1; len <= 16; len++) {
      for (int n = 0; n < h.counts[len - 1] && k < h.symbols.size(); n++, k++) {
        // Codes of one length are consecutive, and the shift below moves on to the next length. In
        // the luma DC table symbol 0 gets 00, symbols 1..5 get 010..110 and symbol 6 gets 1110.
        code[h.symbols[k]] = uint16_t(next++);
        length[h.symbols[k]] = uint8_t(len);
      }
      next <<= 1;
    }
  }
};

// Packs codes into bytes, highest bit first, and appends them to the caller's vector. Up to seven
// bits wait in acc_ between calls, so finish() has to run before anything else is appended to that
// vector.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; i--) {
      acc_ = uint8_t(acc_ << 1 | ((bits >> i) & 1));
      if (++n_ == 8) flushByte();
    }
  }
  // Pads the last byte with one bits.
  void finish() {
    while (n_ != 0) put(1, 1);
  }

 private:
  void flushByte() {
    out_->push_back(acc_);
    // Without the zero a decoder would read 0xFF and the byte after it as a marker.
    if (acc_ == 0xFF) out_->push_back(0);  // stuffed zero after a data 0xFF
    acc_ = 0;
    n_ = 0;
  }
  std::vector<uint8_t>* out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

// JPEG stores its 16-bit numbers high byte first.
void put16(std::vector<uint8_t>& o, int v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}

// The length field counts its own two bytes but not the marker, hence the + 2: a payload of 14 is
// written as 16. The caller must then append exactly payload bytes.
void marker(std::vector<uint8_t>& o, uint8_t m, int payload) {
  o.push_back(0xFF);
  o.push_back(m);
  put16(o, payload + 2);
}

void writeHuffman(std::vector<uint8_t>& o, int tableClass, int id, const KitJpegHuffman& h) {
  marker(o, 0xC4, 1 + 16 + int(h.symbols.size()));
  // The high nibble is the class (0 DC, 1 AC), the low nibble the table id that the scan header
  // refers to.
  o.push_back(uint8_t(tableClass << 4 | id));
  for (uint8_t c : h.counts) o.push_back(c);
  for (uint8_t s : h.symbols) o.push_back(s);
}

// The number of bits in the magnitude of v: 0 gives 0, 1 and -1 give 1, 5 and -5 give 3.
int category(int v) {
  unsigned a = unsigned(v < 0 ? -v : v);
  int n = 0;
  while (a) {
    n++;
    a >>= 1;
  }
  return n;
}

// The bits that follow a category code. Negative values are shifted so that their top bit is 0:
// with size 3, 5 becomes 101 and -5 becomes -5 + 8 - 1 = 2, or 010. The decoder tells the sign
// from that top bit.
uint32_t valueBits(int v, int size) { return uint32_t(v >= 0 ? v : v + (1 << size) - 1); }

// Cosine factors c(u) cos((2x + 1) u pi / 16) / 2.
struct DctTable {
  double f[8][8];
  DctTable() {
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; u++)
      for (int x = 0; x < 8; x++) f[u][x] = (u ? 1.0 : std::sqrt(0.5)) * std::cos((2 * x + 1) * u * pi / 16) / 2;
  }
};
const DctTable kDct;

// Transforms the rows first and the columns of that result second, which gives the two-dimensional
// sum with far fewer products. Row v of the output is the vertical frequency and column u the
// horizontal one, the same natural order as the quantisation tables. A flat block of value s ends
// up with 8 * s in out[0] and zeros, up to rounding, elsewhere.
void forwardDct(const double in[64], double out[64]) {
  double rows[64];
  for (int y = 0; y < 8; y++)
    for (int u = 0; u < 8; u++) {
      double s = 0;
      for (int x = 0; x < 8; x++) s += kDct.f[u][x] * in[y * 8 + x];
      rows[y * 8 + u] = s;
    }
  for (int u = 0; u < 8; u++)
    for (int v = 0; v < 8; v++) {
      double s = 0;
      for (int y = 0; y < 8; y++) s += kDct.f[v][y] * rows[y * 8 + u];
      out[v * 8 + u] = s;
    }
}

// Transforms, quantises and entropy-codes one 8x8 block. lastDc belongs to one colour component
// and carries its DC value from block to block, so blocks must be passed in the order they are
// stored.
void encodeBlock(BitWriter& bw, const double samples[64], const uint16_t quant[64], int& lastDc,
                 const HuffCodes& dc, const HuffCodes& ac) {
  double coef[64];
  forwardDct(samples, coef);
  int q[64];
  for (int k = 0; k < 64; k++) {
    const int n = kZigZag.natural[k];
    // q is in zig-zag order while coef and quant are in natural order; n bridges the two.
    q[k] = int(std::lround(coef[n] / quant[n]));
  }
  // The DC value is coded as a difference from the component's previous block. Quantised with 1 it
  // lies within -1024..1020, so a difference needs at most 11 bits and stays inside the twelve DC
  // categories.
  const int diff = q[0] - lastDc;
  lastDc = q[0];
  const int ds = category(diff);
  bw.put(dc.code[ds], dc.length[ds]);
  if (ds) bw.put(valueBits(diff, ds), ds);
  int run = 0;
  for (int k = 1; k < 64; k++) {
    if (q[k] == 0) {
      run++;
      continue;
    }
    // A symbol has four bits for the run, so longer runs are split with 0xF0, which stands for 16
    // zeros: a run of 20 becomes one 0xF0 and a run of 4. Doing this just before a nonzero value
    // keeps trailing zeros from producing any.
    while (run > 15) {
      bw.put(ac.code[0xF0], ac.length[0xF0]);
      run -= 16;
    }
    const int s = category(q[k]);
    // Run in the high nibble, size in the low one: two zeros and then a 3 give 0x22, followed by
    // the bits 11.
    const int sym = run << 4 | s;
    bw.put(ac.code[sym], ac.length[sym]);
    bw.put(valueBits(q[k], s), s);
    run = 0;
  }
  // End of block, standing for the remaining zeros. If the last coefficient is nonzero, run is 0
  // and no end code is due, as the decoder already has its 64 values.
  if (run) bw.put(ac.code[0x00], ac.length[0x00]);
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid. The file's
// table segments and the encoder's codes both come from these accessors and so cannot differ.
const KitJpegHuffman& kit_JpegDcLuma() {
  static const KitJpegHuffman h = makeDc({0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  return h;
}

const KitJpegHuffman& kit_JpegDcChroma() {
  static const KitJpegHuffman h = makeDc({0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0});
  return h;
}

const KitJpegHuffman& kit_JpegAcLuma() {
  static const KitJpegHuffman h = make(
      {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
      {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
       0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
       0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
       0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
       0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
       0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
       0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
       0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
       0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
       0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
       0xF9, 0xFA});
  return h;
}

const KitJpegHuffman& kit_JpegAcChroma() {
  static const KitJpegHuffman h = make(
      {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
      {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
       0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
       0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
       0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
       0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
       0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
       0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
       0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
       0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
       0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
       0xF9, 0xFA});
  return h;
}

void kit_JpegQuantTable(int chroma, int quality, uint16_t out[64]) {
  quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  // A percentage: quality 50 gives 100, 25 gives 200 and 90 gives 20, which turns the entry 16
  // into (16 * 20 + 50) / 100 = 3.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  const uint8_t* base = chroma ? kChromaQuant : kLumaQuant;
  for (int i = 0; i < 64; i++) {
    int v = (base[i] * scale + 50) / 100;
    // Quality 100 scales everything to 0, and the lower limit of 1 prevents a division by zero in
    // encodeBlock; the upper limit keeps an entry within the single byte it is written as.
    out[i] = uint16_t(v < 1 ? 1 : v > 255 ? 255 : v);
  }
}

// Writes the headers first, then the coded blocks into the same vector, then the end marker. A
// decoder depends on the tables, component order and table ids announced in the headers, so a
// change there needs its match in the block loop.
std::vector<uint8_t> kit_EncodeJpeg(const uint32_t* pixels, int width, int height, int quality) {
  std::vector<uint8_t> o;
  // The frame header holds width and height in 16 bits.
  if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535) return o;
  uint16_t quant[2][64];
  kit_JpegQuantTable(0, quality, quant[0]);
  kit_JpegQuantTable(1, quality, quant[1]);

  o.push_back(0xFF);
  o.push_back(0xD8);
  // JFIF 1.01, no units, 1:1, no thumbnail.
  marker(o, 0xE0, 14);
  for (char c : {'J', 'F', 'I', 'F', '\0'}) o.push_back(uint8_t(c));
  for (uint8_t b : {1, 1, 0, 0, 1, 0, 1, 0, 0}) o.push_back(b);
  for (int t = 0; t < 2; t++) {
    marker(o, 0xDB, 65);
    o.push_back(uint8_t(t));
    // The file wants the table in zig-zag order, unlike the natural order that encodeBlock uses.
    for (int k = 0; k < 64; k++) o.push_back(uint8_t(quant[t][kZigZag.natural[k]]));
  }
  marker(o, 0xC0, 6 + 3 * 3);
  o.push_back(8);
  // Height comes before width in the frame header.
  put16(o, height);
  put16(o, width);
  o.push_back(3);
  for (int c = 0; c < 3; c++) {
    o.push_back(uint8_t(c + 1));
    // Sampling factors 1 by 1, the same for the three components, so no chroma is reduced.
    o.push_back(0x11);
    o.push_back(c ? 1 : 0);
  }
  writeHuffman(o, 0, 0, kit_JpegDcLuma());
  writeHuffman(o, 1, 0, kit_JpegAcLuma());
  writeHuffman(o, 0, 1, kit_JpegDcChroma());
  writeHuffman(o, 1, 1, kit_JpegAcChroma());
  marker(o, 0xDA, 1 + 3 * 2 + 3);
  o.push_back(3);
  for (int c = 0; c < 3; c++) {
    o.push_back(uint8_t(c + 1));
    // DC table id in the high nibble, AC table id in the low one: set 0 for luma, set 1 for both
    // chroma components.
    o.push_back(c ? 0x11 : 0x00);
  }
  // Coefficients 0 to 63 with no successive approximation, the fixed values of a baseline scan.
  o.push_back(0);
  o.push_back(63);
  o.push_back(0);

  const HuffCodes dc[2] = {HuffCodes(kit_JpegDcLuma()), HuffCodes(kit_JpegDcChroma())};
  const HuffCodes ac[2] = {HuffCodes(kit_JpegAcLuma()), HuffCodes(kit_JpegAcChroma())};
  BitWriter bw(&o);
  int lastDc[3] = {0, 0, 0};
  for (int by = 0; by < height; by += 8)
    for (int bx = 0; bx < width; bx += 8) {
      double block[3][64];
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          // Edge blocks repeat the last column and row.
          const int sx = bx + x < width ? bx + x : width - 1;
          const int sy = by + y < height ? by + y : height - 1;
          const uint32_t p = pixels[size_t(sy) * size_t(width) + size_t(sx)];
          const double r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
          // Subtracting 128 centres luma on zero, as the transform expects. The chroma weights add
          // up to zero, so those values are centred already: white gives 127, 0, 0.
          block[0][y * 8 + x] = 0.299 * r + 0.587 * g + 0.114 * b - 128;
          block[1][y * 8 + x] = -0.168736 * r - 0.331264 * g + 0.5 * b;
          block[2][y * 8 + x] = 0.5 * r - 0.418688 * g - 0.081312 * b;
        }
      // One block of Y, Cb and Cr in turn, matching the order of components in the scan header.
      for (int c = 0; c < 3; c++) encodeBlock(bw, block[c], quant[c ? 1 : 0], lastDc[c], dc[c ? 1 : 0], ac[c ? 1 : 0]);
    }
  // Must come before the end marker, or the last bits would be missing from the data.
  bw.finish();
  o.push_back(0xFF);
  o.push_back(0xD9);
  return o;
}
