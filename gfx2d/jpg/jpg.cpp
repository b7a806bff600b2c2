// Baseline JFIF decoder: markers, Huffman decoding, dequantisation, the
// integer IDCT (jpg_idct.cpp), replicated chroma and table colour conversion.
//
// Every length, count, id and index read from the file is checked before it
// is used; a refusal returns 0 and never leaves memory allocated. Work state
// lives on the stack of one call; the only heap block is the picture itself
// when the caller asks us to allocate it.
#include "gfx2d/jpg/jpg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx2d/jpg/jpg_idct.h"
#include "platform/plat.h"

namespace {

JpgMessageFn g_messageHook = nullptr;

void report(const char* text) {
  if (g_messageHook)
    g_messageHook(text);
  else
    plat_MessageBox("", text, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------- markers

enum : uint8_t {
  M_SOF0 = 0xC0, M_SOF1 = 0xC1, M_SOF2 = 0xC2, M_SOF3 = 0xC3, M_DHT = 0xC4,
  M_SOF5 = 0xC5, M_SOF6 = 0xC6, M_SOF7 = 0xC7, M_SOF9 = 0xC9, M_SOF10 = 0xCA,
  M_SOF11 = 0xCB, M_SOF13 = 0xCD, M_SOF14 = 0xCE, M_SOF15 = 0xCF,
  M_RST0 = 0xD0, M_RST7 = 0xD7, M_SOI = 0xD8, M_EOI = 0xD9, M_SOS = 0xDA,
  M_DQT = 0xDB, M_DRI = 0xDD, M_APP0 = 0xE0, M_TEM = 0x01,
};

bool isUnsupportedFrame(uint8_t m) {
  switch (m) {
    case M_SOF1: case M_SOF2: case M_SOF3: case M_SOF5: case M_SOF6: case M_SOF7:
    case M_SOF9: case M_SOF10: case M_SOF11: case M_SOF13: case M_SOF14: case M_SOF15:
      return true;
    default:
      return false;
  }
}

// Markers that stand alone, without a length.
bool isStandalone(uint8_t m) {
  return m == M_SOI || m == M_EOI || m == M_TEM || (m >= M_RST0 && m <= M_RST7);
}

inline int rd_u16be(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// Finds the next marker at or after *pos: skips bytes up to a 0xFF, fill
// bytes 0xFF, and stuffed 0xFF 0x00 pairs. Returns the marker code and leaves
// *pos after it, or -1 at the end of the buffer.
int nextMarker(const uint8_t* buf, size_t len, size_t* pos) {
  size_t p = *pos;
  for (;;) {
    while (p < len && buf[p] != 0xFF) ++p;
    while (p < len && buf[p] == 0xFF) ++p;
    if (p >= len) {
      *pos = len;
      return -1;
    }
    const uint8_t code = buf[p++];
    if (code != 0x00) {
      *pos = p;
      return code;
    }
  }
}

// A segment's payload [begin, end) after its 2-byte length; false when the
// length is below 2 (it would never advance) or runs past the buffer.
bool segmentBounds(size_t len, const uint8_t* buf, size_t pos, size_t* begin, size_t* end) {
  if (len - pos < 2) return false;
  const size_t segLen = size_t(rd_u16be(buf + pos));
  if (segLen < 2 || segLen > len - pos) return false;
  *begin = pos + 2;
  *end = pos + segLen;
  return true;
}

// ---------------------------------------------------------------- Huffman

constexpr int kLookBits = 8;

// Sign extension of an s-bit magnitude category value.
inline int32_t extend(uint32_t v, int s) {
  // Branch-free: the sign is random in real data, so a branch mispredicts.
  const uint32_t negative = (v >> (s - 1)) - 1;  // all ones when the top bit is 0
  return int32_t(v + (negative & (1u - (1u << s))));
}


struct HuffTable {
  bool defined;
  int count;                   // number of codes
  uint8_t lookLen[1 << kLookBits];  // code length for an 8-bit prefix, 0 = longer
  uint8_t lookVal[1 << kLookBits];
  // AC tables: an 8-bit prefix that holds a whole (run, size) code and its
  // value bits: value << 8 | run << 4 | bits used; 0 when it does not.
  int16_t fastAc[1 << kLookBits];
  int32_t maxCode[18];         // largest code of each length, -1 when none
  int32_t valOffset[17];       // index of a length's first value, minus its first code
  uint8_t values[256];
};

// Builds the derived decoding form from the 16 counts and the values; false
// when the counts describe codes that do not fit their lengths.
bool buildHuff(HuffTable* h, const uint8_t* counts, const uint8_t* values, int total) {
  std::memset(h, 0, sizeof *h);
  std::memcpy(h->values, values, size_t(total));
  h->count = total;
  int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    const int n = counts[l - 1];
    if (n) {
      h->valOffset[l] = k - code;
      for (int i = 0; i < n; ++i, ++k, ++code) {
        // Codes must fit their length, and the all-ones code is reserved.
        if (code > (int32_t(1) << l) - 2) return false;
        if (l <= kLookBits) {
          const int shift = kLookBits - l;
          const int first = code << shift;
          for (int j = 0; j < (1 << shift); ++j) {
            h->lookLen[first + j] = uint8_t(l);
            h->lookVal[first + j] = values[k];
          }
        }
      }
      h->maxCode[l] = code - 1;
    } else {
      h->maxCode[l] = -1;
    }
    code <<= 1;
  }
  h->maxCode[17] = 0x7FFFFFFF;
  h->defined = true;
  for (int look = 0; look < (1 << kLookBits); ++look) {
    const int l = h->lookLen[look];
    const int rs = h->lookVal[look];
    const int run = rs >> 4, size = rs & 15;
    if (!l || !size || l + size > kLookBits) continue;
    const uint32_t bitsV = uint32_t(look >> (kLookBits - l - size)) & ((1u << size) - 1);
    const int32_t v = extend(bitsV, size);
    h->fastAc[look] = int16_t(v * 256 + run * 16 + l + size);
  }
  return true;
}

// ---------------------------------------------------------------- bit reader

// Entropy-coded bytes into a left-aligned 64-bit accumulator. At a marker or
// at the end of the buffer it stops and supplies zero bits, counting them, so
// the scan loop can tell when the real data is used up.
struct BitReader {
  const uint8_t* buf;
  size_t len;
  size_t pos;       // next byte to read
  uint64_t acc;     // bits, most significant first
  int bits;         // bits held in acc (real and padding)
  int padding;      // zero bits supplied since the stop
  bool stopped;     // reached a marker or the end of the buffer

  void reset(size_t at) {
    pos = at;
    acc = 0;
    bits = 0;
    padding = 0;
    stopped = false;
  }

  // Fills to at least 57 bits.
  void fill() {
    if (bits > 56) return;
    if (!stopped && len - pos >= 8) {
      // Fast path: eight bytes without 0xFF go in at once.
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v = v << 8 | buf[pos + size_t(i)];
      if (((~v - 0x0101010101010101ull) & v & 0x8080808080808080ull) == 0) {
        const int n = (64 - bits) >> 3;  // whole bytes that fit, 1..8
        acc |= (v >> (64 - 8 * n)) << (64 - bits - 8 * n);
        bits += 8 * n;
        pos += size_t(n);
        if (bits > 56) return;
      }
    }
    while (bits <= 56) {
      uint32_t byte = 0;
      if (!stopped) {
        if (pos < len) {
          byte = buf[pos];
          if (byte == 0xFF) {
            if (pos + 1 < len && buf[pos + 1] == 0x00) {
              pos += 2;
            } else {
              stopped = true;  // a marker (or a lone 0xFF at the end): stays at pos
              byte = 0;
            }
          } else {
            ++pos;
          }
        } else {
          stopped = true;
        }
      }
      if (stopped) {
        // Pad the rest in one go.
        const int n = 64 - bits;
        padding += n;
        bits = 64;
        return;
      }
      acc |= uint64_t(byte) << (56 - bits);
      bits += 8;
    }
  }

  int realBits() const { return bits - padding; }

  uint32_t peek(int n) const { return uint32_t(acc >> (64 - n)); }
  void skip(int n) {
    acc <<= n;
    bits -= n;
  }
  // n in 1..16; the caller has filled.
  uint32_t get(int n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
};

// Decodes one symbol; -1 for a bit pattern that is no code. Needs 16 bits.
inline int decodeSymbol(BitReader& br, const HuffTable& h) {
  const uint32_t look = br.peek(kLookBits);
  const int l = h.lookLen[look];
  if (l) {
    br.skip(l);
    return h.lookVal[look];
  }
  for (int n = kLookBits + 1; n <= 16; ++n) {
    const int32_t code = int32_t(br.peek(n));
    if (code <= h.maxCode[n]) {
      const int32_t idx = h.valOffset[n] + code;
      if (idx < 0 || idx >= h.count) return -1;
      br.skip(n);
      return h.values[idx];
    }
  }
  return -1;
}

// ---------------------------------------------------------------- frame state

struct Component {
  int id;
  int h, v;          // sampling factors
  int quant;         // quantisation table id
  int hRatio, vRatio;  // max factor / own factor
  int dcTable, acTable;
  int32_t dcPred;
};

struct Decoder {
  const uint8_t* buf;
  size_t len;
  int allocate;
  int32_t* widthOut;
  int32_t* heightOut;
  uint32_t** pixelsOut;

  uint16_t quant[4][64];  // natural order
  bool quantDefined[4];
  HuffTable dc[4];
  HuffTable ac[4];

  bool haveFrame;
  int width, height;
  int compCount;
  Component comp[4];
  int hMax, vMax;
  int mcusAcross, mcusDown;
  int restartInterval;

  uint32_t* pixels;  // the picture being written
  bool allocated;    // pixels came from us
  bool scanDone;     // a scan was decoded
};

enum class ScanResult { Done, EndOfImage, Fail };

// ---------------------------------------------------------------- segments

bool readApp0(const uint8_t* p, size_t n) {
  if (n < 4 || std::memcmp(p, "JFIF", 4) != 0) {
    report("Could not find \"JFIF\" marker in JFIF M_APP0");
    return false;
  }
  if (n < 6 || p[5] != 1) {
    report("Got invalid version number in JFIF M_APP0");
    return false;
  }
  return true;
}

bool readDqt(Decoder& d, const uint8_t* p, size_t n) {
  const JpgTables& t = jpg_Tables();
  size_t i = 0;
  while (i < n) {
    const int pq = p[i] >> 4, tq = p[i] & 15;
    ++i;
    if (tq > 3) {
      report("Got invalid Quantization Table count in JFIF M_DQT");
      return false;
    }
    const size_t need = pq ? 128 : 64;
    if (n - i < need) return false;
    for (int k = 0; k < 64; ++k) {
      const uint16_t q = pq ? uint16_t(rd_u16be(p + i + 2 * k)) : p[i + k];
      d.quant[tq][t.natural[k]] = q;
    }
    d.quantDefined[tq] = true;
    i += need;
  }
  return true;
}

bool readDht(Decoder& d, const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (n - i < 17) return false;
    const int tc = p[i] >> 4, th = p[i] & 15;
    const uint8_t* counts = p + i + 1;
    int total = 0;
    for (int l = 0; l < 16; ++l) total += counts[l];
    i += 17;
    if (total > 256) {
      report("Got invalid Huffman Table bit count in JFIF M_DHT");
      return false;
    }
    if (tc > 1 || th > 3) {
      report("Got bad Huffman Table index in JFIF DHT segment");
      return false;
    }
    if (n - i < size_t(total)) return false;
    HuffTable* h = tc ? &d.ac[th] : &d.dc[th];
    if (!buildHuff(h, counts, p + i, total)) {
      report("Got invalid Huffman Table bit count in JFIF M_DHT");
      return false;
    }
    i += size_t(total);
  }
  return true;
}

bool readSof0(Decoder& d, const uint8_t* p, size_t n) {
  static const char* const kBadFrame = "Invalid or insufficient information in JFIF M_SOF0";
  if (d.haveFrame || n < 6) {
    report(kBadFrame);
    return false;
  }
  const int precision = p[0];
  const int height = rd_u16be(p + 1);
  const int width = rd_u16be(p + 3);
  const int count = p[5];
  if (precision != 8) return false;  // 12-bit samples: not baseline, refused quietly
  if (height == 0 || width == 0 || count == 0 || count > 4 || n < size_t(6 + 3 * count) ||
      int64_t(width) * height > JPG_MAX_PIXELS ||
      (!d.allocate && (width != *d.widthOut || height != *d.heightOut))) {
    report(kBadFrame);
    return false;
  }
  int hMax = 1, vMax = 1, blocks = 0;
  for (int c = 0; c < count; ++c) {
    Component& k = d.comp[c];
    k = Component{};
    k.id = p[6 + 3 * c];
    k.h = p[7 + 3 * c] >> 4;
    k.v = p[7 + 3 * c] & 15;
    k.quant = p[8 + 3 * c];
    for (int e = 0; e < c; ++e) {
      if (d.comp[e].id == k.id) {
        report(kBadFrame);
        return false;
      }
    }
    if (k.quant > 3) {
      report(kBadFrame);
      return false;
    }
    if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4) {
      report("Got invalid H/V Sample Factor in JFIF M_SOF0");
      return false;
    }
    hMax = k.h > hMax ? k.h : hMax;
    vMax = k.v > vMax ? k.v : vMax;
    blocks += k.h * k.v;
  }
  // An MCU holds at most 10 blocks, and every component must cover the MCU
  // by a whole number of repeats of its samples.
  bool ok = blocks <= 10;
  for (int c = 0; c < count; ++c) {
    Component& k = d.comp[c];
    if (hMax % k.h || vMax % k.v) ok = false;
    k.hRatio = hMax / (k.h ? k.h : 1);
    k.vRatio = vMax / (k.v ? k.v : 1);
  }
  if (!ok) {
    report("Got invalid H/V Sample Factor in JFIF M_SOF0");
    return false;
  }
  d.haveFrame = true;
  d.width = width;
  d.height = height;
  d.compCount = count;
  d.hMax = hMax;
  d.vMax = vMax;
  d.mcusAcross = (width - 1) / (8 * hMax) + 1;
  d.mcusDown = (height - 1) / (8 * vMax) + 1;
  return true;
}

bool readDri(Decoder& d, const uint8_t* p, size_t n) {
  if (n != 2) {
    report("Got bad M_DRI length in JFIF header");
    return false;
  }
  d.restartInterval = rd_u16be(p);
  return true;
}

// Checks the scan header against the frame and the tables defined so far.
bool readSos(Decoder& d, const uint8_t* p, size_t n) {
  static const char* const kBadOrder = "Got out-of-order AC/DC Table Number in JFIF SOS";
  if (n < 1) return false;
  const int count = p[0];
  if (count < 1 || count > 4) {
    report("Got invalid scan component count in JFIF M_SOS");
    return false;
  }
  if (n < size_t(1 + 2 * count + 3)) return false;
  if (!d.haveFrame) {
    report("Invalid or insufficient information in JFIF M_SOF0");
    return false;
  }
  // Scans must carry every component of the frame, in frame order: a scan of
  // a subset would need its own (non-interleaved) block order.
  if (count != d.compCount) {
    report(kBadOrder);
    return false;
  }
  for (int c = 0; c < count; ++c) {
    Component& k = d.comp[c];
    const int id = p[1 + 2 * c];
    const int td = p[2 + 2 * c] >> 4, ta = p[2 + 2 * c] & 15;
    if (id != k.id || td > 3 || ta > 3 || !d.dc[td].defined || !d.ac[ta].defined ||
        !d.quantDefined[k.quant]) {
      report(kBadOrder);
      return false;
    }
    k.dcTable = td;
    k.acTable = ta;
  }
  return true;
}

// ---------------------------------------------------------------- scan

// Huffman-decodes one block into dequantised coefficients (natural order)
// in blk, which must be all zero on entry. Returns the zig-zag index of the
// last coefficient written (0: only the DC term), or -1 for corrupt data.
int decodeBlock(BitReader& br, Component& k, const HuffTable& dct, const HuffTable& act,
                const uint16_t* q, const uint8_t* natural, int32_t* blk) {
  if (br.bits < 32) br.fill();
  const int s = decodeSymbol(br, dct);
  if (s < 0 || s > 15) return -1;
  int32_t diff = 0;
  if (s) diff = extend(br.get(s), s);
  // Coefficients are 16-bit quantities; the prediction wraps with them.
  k.dcPred = int16_t(k.dcPred + diff);
  blk[0] = k.dcPred * int32_t(q[0]);
  int last = 0;
  for (int i = 1; i < 64;) {
    if (br.bits < 32) br.fill();
    const int fast = act.fastAc[br.peek(kLookBits)];
    if (fast) {
      br.skip(fast & 15);
      i += (fast >> 4) & 15;
      if (i > 63) return -1;
      const int z = natural[i];
      blk[z] = (fast >> 8) * int32_t(q[z]);
      last = i;
      ++i;
      continue;
    }
    const int rs = decodeSymbol(br, act);
    if (rs < 0) return -1;
    const int run = rs >> 4, size = rs & 15;
    if (size) {
      i += run;
      if (i > 63) return -1;
      const int z = natural[i];
      blk[z] = extend(br.get(size), size) * int32_t(q[z]);
      last = i;
      ++i;
    } else {
      if (run != 15) break;  // end of block
      i += 16;
      if (i > 64) return -1;
    }
  }
  return last;
}

// Samples of one MCU, one plane per component: 8 × h wide, 8 × v high.
struct McuPlanes {
  alignas(16) uint8_t s[4][32 * 32];
  int stride[4];
};

inline uint32_t ycc(const JpgTables& t, int y, int cb, int cr) {
  const uint8_t* lim = t.colourLimit + 256;
  const uint32_t r = lim[y + t.crR[cr]];
  const uint32_t g = lim[y + ((t.cbG[cb] + t.crG[cr]) >> 16)];
  const uint32_t b = lim[y + t.cbB[cb]];
  return (r << 16) | (g << 8) | b;
}

inline uint32_t rgbFrom(const uint8_t* lim, int y, int dr, int dg, int db) {
  return uint32_t(lim[y + dr]) << 16 | uint32_t(lim[y + dg]) << 8 | lim[y + db];
}

// Full-resolution luma with one chroma sample for HR pixels across and, when
// Two, for two rows: the chroma terms are worked out once per sample.
template <int HR, bool Two>
void convertRows(const JpgTables& t, const uint8_t* py0, const uint8_t* py1, const uint8_t* pb,
                 const uint8_t* pr, uint32_t* out0, uint32_t* out1, int w) {
  const uint8_t* lim = t.colourLimit + 256;
  int x = 0, cx = 0;
  for (; x < w; x += HR, ++cx) {
    const int cb = pb[cx], cr = pr[cx];
    const int dr = t.crR[cr], dg = (t.cbG[cb] + t.crG[cr]) >> 16, db = t.cbB[cb];
    if (x + HR <= w) {
      for (int i = 0; i < HR; ++i) {
        out0[x + i] = rgbFrom(lim, py0[x + i], dr, dg, db);
        if (Two) out1[x + i] = rgbFrom(lim, py1[x + i], dr, dg, db);
      }
    } else {
      for (int i = x; i < w; ++i) {
        out0[i] = rgbFrom(lim, py0[i], dr, dg, db);
        if (Two) out1[i] = rgbFrom(lim, py1[i], dr, dg, db);
      }
    }
  }
}

void convertMcu(const Decoder& d, const McuPlanes& m, int x0, int y0) {
  const JpgTables& t = jpg_Tables();
  const int mw = 8 * d.hMax, mh = 8 * d.vMax;
  const int w = d.width - x0 < mw ? d.width - x0 : mw;
  const int h = d.height - y0 < mh ? d.height - y0 : mh;
  const Component* c = d.comp;
  const size_t pitch = size_t(d.width);
  uint32_t* base = d.pixels + size_t(y0) * pitch + size_t(x0);

  if (d.compCount < 3) {
    // Greyscale (a second plane, if any, carries no colour we show).
    for (int y = 0; y < h; ++y) {
      uint32_t* out = base + size_t(y) * pitch;
      const uint8_t* py = m.s[0] + (y / c[0].vRatio) * m.stride[0];
      for (int x = 0; x < w; ++x) out[x] = uint32_t(py[x / c[0].hRatio]) * 0x010101u;
    }
    return;
  }

  const int hr = c[1].hRatio, vr = c[1].vRatio;
  const bool common = c[0].hRatio == 1 && c[0].vRatio == 1 && c[2].hRatio == hr &&
                      c[2].vRatio == vr && hr <= 2 && vr <= 2;
  if (common) {
    for (int y = 0; y < h; y += vr) {
      const uint8_t* py0 = m.s[0] + y * m.stride[0];
      const uint8_t* pb = m.s[1] + (y / vr) * m.stride[1];
      const uint8_t* pr = m.s[2] + (y / vr) * m.stride[2];
      uint32_t* out0 = base + size_t(y) * pitch;
      if (vr == 2 && y + 1 < h) {
        const uint8_t* py1 = py0 + m.stride[0];
        uint32_t* out1 = out0 + pitch;
        if (hr == 2)
          convertRows<2, true>(t, py0, py1, pb, pr, out0, out1, w);
        else
          convertRows<1, true>(t, py0, py1, pb, pr, out0, out1, w);
      } else if (hr == 2) {
        convertRows<2, false>(t, py0, nullptr, pb, pr, out0, nullptr, w);
      } else {
        convertRows<1, false>(t, py0, nullptr, pb, pr, out0, nullptr, w);
      }
    }
    return;
  }

  for (int y = 0; y < h; ++y) {
    uint32_t* out = base + size_t(y) * pitch;
    const uint8_t* py = m.s[0] + (y / c[0].vRatio) * m.stride[0];
    const uint8_t* pb = m.s[1] + (y / c[1].vRatio) * m.stride[1];
    const uint8_t* pr = m.s[2] + (y / c[2].vRatio) * m.stride[2];
    for (int x = 0; x < w; ++x)
      out[x] = ycc(t, py[x / c[0].hRatio], pb[x / c[1].hRatio], pr[x / c[2].hRatio]);
  }
}

// Reads the marker where the entropy data stopped; returns its code (leaving
// the reader's position after it) or -1 at the end of the buffer.
int markerAtStop(BitReader& br) {
  size_t p = br.pos;
  const int m = nextMarker(br.buf, br.len, &p);
  br.pos = p;
  return m;
}

ScanResult decodeScan(Decoder& d, size_t start, size_t* end) {
  const JpgTables& t = jpg_Tables();
  BitReader br;
  br.buf = d.buf;
  br.len = d.len;
  br.reset(start);
  for (int c = 0; c < d.compCount; ++c) d.comp[c].dcPred = 0;

  McuPlanes m;
  for (int c = 0; c < d.compCount; ++c) m.stride[c] = 8 * d.comp[c].h;
  alignas(16) int32_t blk[64] = {};
  const int64_t total = int64_t(d.mcusAcross) * d.mcusDown;
  int64_t done = 0;
  int restartLeft = d.restartInterval;

  for (int my = 0; my < d.mcusDown; ++my) {
    for (int mx = 0; mx < d.mcusAcross; ++mx) {
      for (int c = 0; c < d.compCount; ++c) {
        Component& k = d.comp[c];
        const HuffTable& dct = d.dc[k.dcTable];
        const HuffTable& act = d.ac[k.acTable];
        const uint16_t* q = d.quant[k.quant];
        for (int by = 0; by < k.v; ++by) {
          for (int bx = 0; bx < k.h; ++bx) {
            const int last = decodeBlock(br, k, dct, act, q, t.natural, blk);
            if (last < 0) return ScanResult::Fail;
            uint8_t* out = m.s[c] + by * 8 * m.stride[c] + bx * 8;
            if (last == 0) {
              jpg_IdctDcOnly(blk[0], out, m.stride[c]);
              blk[0] = 0;
            } else {
              jpg_IdctBlock(blk, out, m.stride[c]);
              std::memset(blk, 0, sizeof blk);
            }
          }
        }
      }
      convertMcu(d, m, mx * 8 * d.hMax, my * 8 * d.vMax);
      if (++done == total) {
        // Whatever follows the last MCU is found by the marker loop.
        *end = br.pos;
        return ScanResult::Done;
      }

      if (d.restartInterval && --restartLeft == 0) {
        // The interval is over: only padding bits may be left before RSTn.
        br.fill();
        if (!br.stopped || br.realBits() >= 8) return ScanResult::Fail;
        const int mk = markerAtStop(br);
        if (mk < 0) return ScanResult::Fail;
        if (mk == M_EOI) return ScanResult::EndOfImage;
        if (mk < M_RST0 || mk > M_RST7) {
          report("Unhandled marker in JPG data stream");
          return ScanResult::Fail;
        }
        br.reset(br.pos);
        for (int c = 0; c < d.compCount; ++c) d.comp[c].dcPred = 0;
        restartLeft = d.restartInterval;
      } else if (br.stopped && br.realBits() < 8) {
        // The data stopped with MCUs still to come.
        const int mk = markerAtStop(br);
        if (mk < 0) return ScanResult::Fail;
        if (mk == M_EOI) return ScanResult::EndOfImage;
        if (mk >= M_RST0 && mk <= M_RST7) {
          report(d.restartInterval ? "Got M_RST with MCUs left" : "Got M_RST in non-DRI image?");
        } else {
          report("Unhandled marker in JPG data stream");
        }
        return ScanResult::Fail;
      }
    }
  }
  *end = br.pos;
  return ScanResult::Done;
}

// ---------------------------------------------------------------- marker loop

bool startPicture(Decoder& d) {
  if (d.pixels) return true;
  if (d.allocate) {
    d.pixels = static_cast<uint32_t*>(std::calloc(size_t(d.width) * size_t(d.height), 4));
    if (!d.pixels) return false;
    d.allocated = true;
  } else {
    d.pixels = *d.pixelsOut;
  }
  return true;
}

int decode(Decoder& d) {
  size_t pos = 0;
  for (;;) {
    const int m = nextMarker(d.buf, d.len, &pos);
    if (m < 0) return 0;  // ran out without EOI
    if (m == M_EOI) {
      // A picture without a decoded scan has no pixels: that is no success.
      if (!d.scanDone) return 0;
      return 1;
    }
    if (isStandalone(uint8_t(m))) continue;
    if (isUnsupportedFrame(uint8_t(m))) return 0;
    size_t begin, end;
    if (!segmentBounds(d.len, d.buf, pos, &begin, &end)) return 0;
    const uint8_t* p = d.buf + begin;
    const size_t n = end - begin;
    pos = end;
    switch (m) {
      case M_APP0:
        if (!readApp0(p, n)) return 0;
        break;
      case M_DQT:
        if (!readDqt(d, p, n)) return 0;
        break;
      case M_DHT:
        if (!readDht(d, p, n)) return 0;
        break;
      case M_SOF0:
        if (!readSof0(d, p, n)) return 0;
        break;
      case M_DRI:
        if (!readDri(d, p, n)) return 0;
        break;
      case M_SOS: {
        if (!readSos(d, p, n)) return 0;
        if (!startPicture(d)) return 0;
        size_t after = end;
        const ScanResult r = decodeScan(d, end, &after);
        if (r == ScanResult::Fail) return 0;
        d.scanDone = true;
        if (r == ScanResult::EndOfImage) return 1;
        pos = after;
        break;
      }
      default:
        break;  // other segments are skipped by their length
    }
  }
}

bool argsOk(const char* fn, const uint8_t* buffer, int32_t length, const int32_t* width,
            const int32_t* height) {
  char text[96];
  const char* what = nullptr;
  if (!buffer)
    what = "Cannot pass NULL source buffer to %s";
  else if (length < 1)
    what = "Cannot pass <= 0 source buflen to %s";
  else if (!width)
    what = "Cannot pass NULL source width  to %s";
  else if (!height)
    what = "Cannot pass NULL source height to %s";
  if (!what) return true;
  std::snprintf(text, sizeof text, what, fn);
  report(text);
  return false;
}

}  // namespace

void jpg_SetMessageHook(JpgMessageFn fn) { g_messageHook = fn; }

int jpg_GetDimensions(const uint8_t* buffer, int32_t length, int32_t* width, int32_t* height) {
  if (!argsOk("jpg_GetDimensions", buffer, length, width, height)) return 0;
  jpg_Tables();
  *width = 0;
  *height = 0;
  const size_t len = size_t(length);
  size_t pos = 0;
  bool jfif = false;
  for (;;) {
    const int m = nextMarker(buffer, len, &pos);
    if (m < 0 || m == M_EOI || m == M_SOS) return 0;
    if (isStandalone(uint8_t(m))) continue;
    size_t begin, end;
    if (!segmentBounds(len, buffer, pos, &begin, &end)) return 0;
    const uint8_t* p = buffer + begin;
    const size_t n = end - begin;
    pos = end;
    if (m == M_APP0 && n >= 4 && std::memcmp(p, "JFIF", 4) == 0) {
      jfif = true;
    } else if (m == M_SOF0 && jfif) {
      if (n < 5) return 0;
      const int h = rd_u16be(p + 1), w = rd_u16be(p + 3);
      if (w == 0 || h == 0 || int64_t(w) * h > JPG_MAX_PIXELS) return 0;
      *width = w;
      *height = h;
      return 1;
    }
  }
}

int jpg_JPGToRGB(const uint8_t* buffer, int32_t length, int32_t* width, int32_t* height,
                 uint32_t** pixels, int allocate) {
  if (!argsOk("jpg_JPGToRGB", buffer, length, width, height)) return 0;
  if (!pixels || (!allocate && !*pixels)) {
    report("Cannot pass NULL dest   buffer to jpg_JPGToRGB");
    return 0;
  }
  if (allocate) {
    *width = 0;
    *height = 0;
    *pixels = nullptr;
  }
  jpg_Tables();

  // The decoder's state is large (Huffman look-ahead tables); it stays on the
  // stack of this one call.
  Decoder d;
  std::memset(&d, 0, sizeof d);
  d.buf = buffer;
  d.len = size_t(length);
  d.allocate = allocate;
  d.widthOut = width;
  d.heightOut = height;
  d.pixelsOut = pixels;

  const int ok = decode(d);
  if (!ok) {
    if (d.allocated) std::free(d.pixels);
    return 0;
  }
  if (allocate) *pixels = d.pixels;
  *width = d.width;
  *height = d.height;
  return 1;
}
