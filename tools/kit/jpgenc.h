// Writer of baseline JFIF pictures: 8-bit samples, three components at full
// resolution (4:4:4), the example quantisation tables of the JPEG baseline
// scaled by a quality, and the example Huffman tables. The forward DCT is the
// plain separable cosine sum in doubles; the kit runs offline, so exactness
// matters more than speed.
#pragma once
#include <cstdint>
#include <vector>

// The Huffman table of one class: code counts by length (1..16) and the
// symbols in code order.
struct KitJpegHuffman {
  uint8_t counts[16];
  std::vector<uint8_t> symbols;
};

// The example tables written into every picture.
const KitJpegHuffman& kit_JpegDcLuma();
const KitJpegHuffman& kit_JpegAcLuma();
const KitJpegHuffman& kit_JpegDcChroma();
const KitJpegHuffman& kit_JpegAcChroma();

// The quantisation table (natural order) of component class 0 (luma) or 1
// (chroma) at a quality 1..100 (values outside are clamped); 50 is the
// example table itself.
void kit_JpegQuantTable(int chroma, int quality, uint16_t out[64]);

// The file bytes of a picture of width x height pixels 0x00RRGGBB, rows
// top-down. Empty for a size outside 1..65535 or no pixels.
std::vector<uint8_t> kit_EncodeJpeg(const uint32_t* pixels, int width, int height, int quality = 90);
