// Menu fonts: glyph scanning of the font image, metrics and drawing.
#include "gfx2d/vfont.h"

#include "tests/gfx2d/gfx2d_env.h"
#include "tools/kit/fontimg.h"

namespace {

// Builds small font images in memory, encodes them as PCX, parses them back and checks glyph
// boxes, text metrics and pixels drawn into a 640 by 480 buffer. The fixture points the global
// blitter at screen before a test starts, and TearDown frees font before the environment goes
// down, so a test stores its parse result in font. The scan numbers glyphs from 0 in reading
// order, so tests that draw text first copy an entry to the character code they need.
struct VFontTest : GfxEnv {
  std::vector<uint32_t> screen = std::vector<uint32_t>(640 * 480, 0);
  VFont* font = nullptr;
  void SetUp() override {
    GfxEnv::SetUp();
    VBLIT_SETSCREEN(screen.data());
  }
  void TearDown() override {
    // A test may have freed the font itself and left null here, so the free has to accept null.
    VFONT_FREEFONT(font);
    VBLIT_CLEARSCREEN();
    GfxEnv::TearDown();
  }
  VFont* parse(const KitImage8& im) {
    std::vector<uint8_t> f = kit_EncodePcx8(im);
    return VFONT_PARSEFONT(f.data(), f.size());
  }
};

// Both rows are 9, 0, 9. The middle column has no ink in either row, so the column scan takes it
// for a gap between two glyphs.
KitGlyph holed() {
  KitGlyph g;
  g.width = 3;
  g.height = 2;
  g.ink = {9, 0, 9, 9, 0, 9};
  return g;
}

TEST_F(VFontTest, GlyphBoxesInReadingOrder) {
  std::vector<std::vector<KitGlyph>> bands = {
      {kit_SolidGlyph(3, 5, 200), kit_SolidGlyph(2, 4, 3, 1)},
      {kit_SolidGlyph(4, 2, 255, 2)},
  };
  KitImage8 im = kit_MenuFontImage(bands);
  font = parse(im);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->glyphCount, 3);
  const VFontGlyph& a = font->glyphs[0];
  EXPECT_EQ(a.x0, 2);
  // Both corners are inclusive: columns 2 to 4 make width 3, and rows 0 to 4 make height 5.
  EXPECT_EQ(a.x1, 4);
  EXPECT_EQ(a.y0, 0);
  EXPECT_EQ(a.y1, 4);
  EXPECT_EQ(a.yOffset, -3);  // top ink row is the band's first row
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.height, 5);
  EXPECT_EQ(font->glyphs[1].x0, 6);
  // The offset is the number of blank rows above the ink minus 3; this glyph was built with one
  // blank row, giving -2.
  EXPECT_EQ(font->glyphs[1].yOffset, 1 - 3);
  EXPECT_EQ(font->glyphs[1].height, 4);
  // Band 1 starts below the separator row (row 5).
  EXPECT_EQ(font->glyphs[2].y0, 6 + 2);
  EXPECT_EQ(font->glyphs[2].yOffset, 2 - 3);
  // Markers and the box-only ink (3) are background after loading.
  for (int i = 0; i < font->width * font->height; i++) ASSERT_TRUE(font->pixels[i] == 0 || font->pixels[i] > 7);
}

TEST_F(VFontTest, BandWithoutStartMarkerEndsTheScan) {
  KitImage8 im = kit_MenuFontImage({{kit_SolidGlyph(2, 2, 50)}, {kit_SolidGlyph(2, 2, 50)}, {kit_SolidGlyph(2, 2, 50)}});
  // Band 1 starts at row 3; remove its start marker.
  ASSERT_EQ(im.pixels[size_t(3 * im.width + 1)], 2);
  im.pixels[size_t(3 * im.width + 1)] = 0;
  font = parse(im);
  ASSERT_NE(font, nullptr);
  // Band 2 still has its marker but adds no glyph, because the scan stops at the damaged band
  // instead of skipping it.
  EXPECT_EQ(font->glyphCount, 1);
}

TEST_F(VFontTest, HoleColumnSplitsAGlyphAndLastBandNeedsASeparator) {
  KitImage8 im = kit_MenuFontImage({{holed()}, {kit_SolidGlyph(2, 2, 50)}});
  // Drop the last separator: the last band is not scanned.
  std::fill(im.pixels.end() - im.width, im.pixels.end(), uint8_t(0));
  font = parse(im);
  ASSERT_NE(font, nullptr);
  // Both glyphs come from the holed band; the band without its separator adds none.
  ASSERT_EQ(font->glyphCount, 2);
  EXPECT_EQ(font->glyphs[0].width, 1);
  EXPECT_EQ(font->glyphs[1].x0, font->glyphs[0].x0 + 2);
}

TEST_F(VFontTest, MetricsAndAlignment) {
  font = parse(kit_MenuFontImage({{kit_SolidGlyph(3, 5, 200), kit_SolidGlyph(4, 7, 200)}}));
  ASSERT_NE(font, nullptr);
  // Code 0 cannot be in a text: codes 1 and 2 get copies of the glyphs.
  int w = -1, h = -1;
  VFONT_GETMETRIX(font, "", &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  font->glyphs[1] = font->glyphs[0];  // code 1: the 3-wide glyph
  font->glyphs[2] = font->glyphs[0];
  font->glyphs[2].width = 4;
  font->glyphs[2].height = 7;
  VFONT_GETMETRIX(font, "\x01\x02", &w, &h);
  // Each glyph advances by its width plus 2, so the text takes (3 + 2) + (4 + 2) = 11 columns. The
  // height is the larger of 5 and 7.
  EXPECT_EQ(w, 3 + 4 + 4);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(VFONT_TEXTWIDTH(font, "\x01zz"), 3 + 2 + 2 + 2);  // undefined glyphs advance 2
}

TEST_F(VFontTest, DrawBlendsWithPaletteOpacityAndClipsToTheScreen) {
  font = parse(kit_MenuFontImage({{kit_SolidGlyph(3, 5, 200)}}));
  ASSERT_NE(font, nullptr);
  font->glyphs[int('A')] = font->glyphs[0];
  FONT_BLITTEXT(font, "AA", 10, 20, 0x00FF8040);
  // Takes the upper seven bits of bits 16 to 23 of the palette entry, an opacity from 0 to 127.
  const int a = int((font->palette[200] >> 17) & 0x7F);
  const uint32_t want = VBLIT_BLEND(0, 0x00FF8040, a);
  // The pen row is 20 and the glyph's offset is -3, so the first ink row is 17.
  EXPECT_EQ(screen[size_t((20 - 3) * 640 + 10)], want);
  EXPECT_EQ(screen[size_t((20 - 3) * 640 + 15)], want);  // second glyph at 10 + 3 + 2
  EXPECT_EQ(screen[size_t((20 - 3) * 640 + 13)], 0u);
  // Off every edge: nothing outside the screen (ASan watches), nothing wraps.
  FONT_BLITTEXT(font, "AAAAAAAA", 630, 478, 0xFFFFFF);
  FONT_BLITTEXT(font, "AAAA", -7, -1, 0xFFFFFF);
  FONT_BLITTEXT(font, "AAAA", 2000000000, 0, 0xFFFFFF);
  EXPECT_NE(screen[size_t(477 * 640 + 630)], 0u);
  // A write to column -1 of row 1 would land on this pixel, the last one of row 0.
  EXPECT_EQ(screen[size_t(0 * 640 + 639)], 0u);
  FONT_BLITTEXT(nullptr, "A", 0, 0, 1);
  FONT_BLITTEXT(font, nullptr, 0, 0, 1);
  VFONT_BLITTEXTALIGN(font, "A", 100, 100, 0xFFFFFF, 2);  // ends at 100
  EXPECT_NE(screen[size_t(97 * 640 + 97)], 0u);
  EXPECT_EQ(screen[size_t(97 * 640 + 100)], 0u);
  VBLIT_SETCLIP(0, 0, 639, 479);
  // The box is given as left, right, top, bottom: 100 wide and 11 high.
  VFONT_BLITTEXTALIGNBOX(font, "A", VRect{200, 300, 200, 211}, 0xFFFFFF, 4);
  // x = 200 + (100 - 5) / 2 = 247, y = 200 + (11 - 5) / 2 = 203, minus 3 for the offset.
  EXPECT_NE(screen[size_t(200 * 640 + 247)], 0u);
  EXPECT_EQ(screen[size_t(200 * 640 + 246)], 0u);
}

TEST_F(VFontTest, RunTimeGeneratorAndJitterRepeat) {
  vfont_SeedRand(1);
  EXPECT_EQ(vfont_Rand(), 41);
  EXPECT_EQ(vfont_Rand(), 18467);
  EXPECT_EQ(vfont_Rand(), 6334);
  font = parse(kit_MenuFontImage({{kit_SolidGlyph(3, 5, 200)}}));
  ASSERT_NE(font, nullptr);
  font->glyphs[int('x')] = font->glyphs[0];
  VFONT_BLITTEXTJITTER(font, "xxxx", 100, 100, 0xFFFFFF, 1234, 3, 2);
  // Keep a copy and clear the screen before drawing again. Drawing blends with what is there, so a
  // second pass over the first would differ even with equal positions.
  std::vector<uint32_t> first = screen;
  std::fill(screen.begin(), screen.end(), 0u);
  VFONT_BLITTEXTJITTER(font, "xxxx", 100, 100, 0xFFFFFF, 1234, 3, 2);
  EXPECT_EQ(screen, first);
  std::fill(screen.begin(), screen.end(), 0u);
  VFONT_BLITTEXTJITTER(font, "xxxx", 100, 100, 0xFFFFFF, 99, 3, 2);
  EXPECT_NE(screen, first);
}

TEST_F(VFontTest, LoadFromFileAndRefusals) {
  writeFile("f.pcx", kit_EncodePcx8(kit_MenuFontImage({{kit_SolidGlyph(3, 5, 200)}})));
  font = VFONT_LOADFONT("f.pcx");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphCount, 1);
  EXPECT_EQ(VFONT_LOADFONT("missing.pcx"), nullptr);
  writeFile("short.pcx", std::vector<uint8_t>(300, 0));
  EXPECT_EQ(VFONT_LOADFONT("short.pcx"), nullptr);
  // Freed by hand so that the pointer count can be read, then set to null so that TearDown does
  // not free it again. The count reaches 0 only if the two refused loads also left nothing behind.
  VFONT_FREEFONT(font);
  font = nullptr;
  EXPECT_EQ(VMM_GETSTATS().livePointers, 0u);
}

TEST_F(VFontTest, AtMost512Glyphs) {
  // 3 bands of 200 make 600 glyphs, above the limit of 512. Entry 511 is the 112th glyph of the
  // third band, since two full bands use up 400.
  std::vector<std::vector<KitGlyph>> bands(3, std::vector<KitGlyph>(200, kit_SolidGlyph(1, 1, 9)));
  font = parse(kit_MenuFontImage(bands));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphCount, VFONT_MAX_GLYPHS);
  EXPECT_EQ(font->glyphs[511].y0, 4);  // the third band, rows 4 and 5 with its separator
}

}  // namespace
