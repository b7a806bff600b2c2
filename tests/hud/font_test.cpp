// The in-game font: band scan, measuring, drawing and the word-wrap count.
#include "hud/font.h"

#include <memory>

#include "gfx2d/surf.h"
#include "gfx2d/tex.h"
#include "tests/gfx2d/gfx2d_env.h"
#include "tools/kit/fontimg.h"

namespace {

constexpr int kBandH = 6;

struct Font : GfxEnv {
  HudFont font;
  std::vector<uint32_t> px;
  std::vector<int32_t> depth;
  std::unique_ptr<DrawSurface> s = std::make_unique<DrawSurface>();

  void SetUp() override {
    GfxEnv::SetUp();
    font_Clear(&font);
    font_Clear(hud_FontSmall());
    font_Clear(hud_FontLarge());
    surf_Clear(surf_Frame());
    px.assign(64 * 16, 0);
    depth.assign(64 * 16, -1);
    surf_Clear(s.get());
    ASSERT_TRUE(surf_Bind(s.get(), DrawSurfaceDesc{64, 16, 64 * 4, px.data(), depth.data()}));
  }
  void TearDown() override {
    font_Free(&font);
    hud_FreeFonts();
    GfxEnv::TearDown();
  }
  void adopt(const KitImage8& im, int flags) {
    std::vector<uint8_t> f = kit_EncodePcx8(im);
    TexImage8 tex;
    tex_ClearPcx(&tex);
    ASSERT_EQ(tex_DecodePcx(&tex, f.data(), f.size(), "font.pcx"), TEX_OK);
    ASSERT_EQ(font_Adopt(&font, &tex, flags), 1);
    EXPECT_EQ(tex.pixels, nullptr);
  }
  // Glyph widths 3, 2, 4 of ink 4 in band 0 (codes 0, 1, 2), then optional bands.
  void standard(int flags = FONT_HAS_GLYPHS, int extraBands = 0) {
    std::vector<std::vector<KitGlyph>> bands = {
        {kit_SolidGlyph(3, 4, 4, 1), kit_SolidGlyph(2, 5, 4), kit_SolidGlyph(4, 1, 3, 5)}};
    for (int b = 0; b < extraBands; b++) bands.push_back({kit_SolidGlyph(1 + b % 3, 2, 4)});
    adopt(kit_HudFontImage(bands, kBandH, 4), flags);
  }
  uint32_t& at(int x, int y) { return px[size_t(y) * 64 + size_t(x)]; }
  int count(uint32_t c) { return int(std::count(px.begin(), px.end(), c)); }
};

TEST_F(Font, ScanFindsGlyphsPerBand) {
  standard(FONT_HAS_GLYPHS, 9);
  ASSERT_NE(font.glyphs, nullptr);
  EXPECT_EQ(font.glyphCount, 3 + 9);
  EXPECT_EQ(font.markerRow, 4);
  const GlyphEntry& g0 = font.glyphs[0];
  EXPECT_EQ(g0.x, 1);
  EXPECT_EQ(g0.width, 3);
  EXPECT_EQ(g0.height, kBandH);
  EXPECT_EQ(g0.y, 0);
  EXPECT_EQ(font.glyphs[1].x, 5);
  EXPECT_EQ(font.glyphs[2].width, 4);  // a box made of index 3 only
  // Band b holds codes 16b..; band 8 (codes 128..) has one glyph.
  EXPECT_TRUE(font.glyphs[16].present);
  EXPECT_EQ(font.glyphs[16].y, kBandH + 2);
  EXPECT_TRUE(font.glyphs[128].present);
  EXPECT_EQ(font.glyphs[128].y, 8 * (kBandH + 2));
  EXPECT_FALSE(font.glyphs[129].present);
  EXPECT_FALSE(font.glyphs[3].present);
  // Markers 2 and box ink 3 are cleared.
  for (int i = 0; i < font.width * font.height; i++) ASSERT_TRUE(font.pixels[i] != 2 && font.pixels[i] != 3);
}

TEST_F(Font, ScanLimitsAndEdges) {
  // 18 glyphs in a band: 16 kept. A glyph touching the last column is dropped.
  std::vector<KitGlyph> many(18, kit_SolidGlyph(1, 1, 9));
  KitImage8 im = kit_HudFontImage({many}, 3, -1);
  for (int y = 0; y < im.height; y++) im.pixels[size_t(y * im.width + im.width - 1)] = 9;
  adopt(im, FONT_HAS_GLYPHS);
  EXPECT_EQ(font.glyphCount, 16);
  EXPECT_FALSE(font.glyphs[16].present);
  // 17 bands: the scan stops after 16.
  font_Free(&font);
  std::vector<std::vector<KitGlyph>> bands(17, {kit_SolidGlyph(1, 1, 9)});
  adopt(kit_HudFontImage(bands, 2, -1), FONT_HAS_GLYPHS);
  EXPECT_EQ(font.glyphCount, 16);
  // Without flag 2 there is no table: nothing measures or draws.
  font_Free(&font);
  standard(0);
  EXPECT_EQ(font.glyphs, nullptr);
  EXPECT_EQ(font_TextWidth(&font, "abc"), 0);
  font_DrawText(&font, 0, 0, 0, "\x01", s->rows, nullptr, nullptr, 7);
  EXPECT_EQ(count(7), 0);
}

TEST_F(Font, WidthCountsMissingGlyphsAsGlyphZero) {
  standard();
  EXPECT_EQ(font_TextWidth(&font, "\x01\x02"), 3 + 5);
  EXPECT_EQ(font_TextWidth(&font, "\x01zz"), 3 + 4 + 4);
  EXPECT_EQ(font_TextWidth(nullptr, "a"), 0);
  EXPECT_EQ(font_TextWidth(&font, ""), 0);
}

TEST_F(Font, SolidDrawWritesColourAndDepthAndCutsAtTheClip) {
  standard();
  const int clip[4] = {0, 0, 10, 16};
  // Glyph 1 (2 wide) at 0, 3, 6: the third would reach 8 < 10 and is drawn;
  // a fourth at 9 would touch the edge, so it and all after it are dropped.
  font_DrawText(&font, 0, 2, 55, "\x01\x01\x01\x01\x01", s->rows, s->depthRows, clip, 0xABCDEF);
  EXPECT_EQ(at(0, 2), 0xABCDEFu);
  EXPECT_EQ(at(7, 2), 0xABCDEFu);
  EXPECT_EQ(at(9, 2), 0u);
  EXPECT_EQ(count(0xABCDEF), 3 * 2 * 5);
  EXPECT_EQ(depth[2 * 64 + 0], 55);
  EXPECT_EQ(depth[2 * 64 + 2], -1);
  // A glyph that starts left of the clip is skipped whole; the pen still moves.
  std::fill(px.begin(), px.end(), 0u);
  const int clip2[4] = {2, 0, 64, 16};
  font_DrawText(&font, 0, 0, 0, "\x01\x01", s->rows, nullptr, clip2, 0x1);
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(3, 0), 0x1u);
  EXPECT_EQ(count(0x1), 2 * 5);
  // Rows outside the clip are skipped.
  std::fill(px.begin(), px.end(), 0u);
  const int clip3[4] = {0, 3, 64, 5};
  font_DrawText(&font, 0, 0, 0, "\x01", s->rows, nullptr, clip3, 0x2);
  EXPECT_EQ(count(0x2), 2 * 2);
}

// A glyph with holes in every row: ink 9 where (x * 3 + y) % 4 != 0.
KitGlyph ragged(int width, int height) {
  KitGlyph g = kit_SolidGlyph(width, height, 9);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if ((x * 3 + y) % 4 == 0) g.ink[size_t(y * width + x)] = 0;
  return g;
}

TEST_F(Font, SolidDrawWritesExactlyTheGlyphsInk) {
  // Solid, ragged, wider than 64 columns, one column; code 4 given glyph 1's
  // entry after the font was built. Each draws the ink of its entry and
  // nothing else, with depth on the same pixels.
  const std::vector<KitGlyph> glyphs = {kit_SolidGlyph(58, 5, 9), ragged(11, 5), ragged(70, 5), ragged(1, 5),
                                        kit_SolidGlyph(3, 5, 9)};
  adopt(kit_HudFontImage({glyphs}, 7, 6), FONT_HAS_GLYPHS);
  font.glyphs[4] = font.glyphs[1];
  std::vector<uint32_t> wide(160 * 10, 0);
  std::vector<int32_t> wideDepth(wide.size(), -1);
  DrawSurface ws{};
  surf_Clear(&ws);
  ASSERT_TRUE(surf_Bind(&ws, DrawSurfaceDesc{160, 10, 160 * 4, wide.data(), wideDepth.data()}));
  const int clip[4] = {0, 0, 160, 10};
  for (int code = 0; code < 5; code++) {
    SCOPED_TRACE(code);
    std::fill(wide.begin(), wide.end(), 0u);
    std::fill(wideDepth.begin(), wideDepth.end(), -1);
    // Glyph 0 through a code without a glyph of its own.
    const char text[2] = {code ? char(code) : '\x7f', 0};
    font_DrawText(&font, 3, 2, 77, text, ws.rows, ws.depthRows, clip, 0xC0FFEE);
    const GlyphEntry& g = font.glyphs[code];
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 160; x++) {
        const int gx = x - 3, gy = y - 2;
        const bool ink = gx >= 0 && gx < g.width && gy >= 0 && gy < g.height &&
                         font.pixels[size_t(g.y + gy) * size_t(font.width) + size_t(g.x + gx)] != 0;
        ASSERT_EQ(wide[size_t(y) * 160 + size_t(x)], ink ? 0xC0FFEEu : 0u) << x << "," << y;
        ASSERT_EQ(wideDepth[size_t(y) * 160 + size_t(x)], ink ? 77 : -1) << x << "," << y;
      }
  }
}

TEST_F(Font, BlendedDrawUsesBlueForOpacity) {
  standard(FONT_HAS_GLYPHS | FONT_BLENDED);
  at(5, 0) = 0x00000000;
  const int clip[4] = {0, 0, 64, 16};
  font_DrawText(&font, 5, 0, 9, "\x01", s->rows, s->depthRows, clip, 0x00FF8000);
  // Index 4 is white: blue 255 gives 127/128 of the colour; no depth.
  EXPECT_EQ(at(5, 0), uint32_t((255 * 127) >> 7) << 16 | uint32_t((128 * 127) >> 7) << 8);
  EXPECT_EQ(depth[5], -1);
}

TEST_F(Font, AlignmentThroughTheSurface) {
  standard();
  surf_SetClip(s.get(), 0, 0, 63, 15);
  surf_DrawText(s.get(), 20, 0, 0, "\x01", &font, 0x5, 0);
  EXPECT_EQ(at(20, 0), 0x5u);
  surf_DrawText(s.get(), 40, 0, 0, "\x01", &font, 0x6, 1);  // right edge at 40: left 37
  EXPECT_EQ(at(37, 0), 0x6u);
  EXPECT_EQ(at(39, 0), 0u);
  surf_DrawText(s.get(), 30, 8, 0, "\x01", &font, 0x7, 2);  // centred: 30 - 3/2 = 29
  EXPECT_EQ(at(29, 8), 0x7u);
  surf_DrawText(s.get(), 10, 8, 0, "\x01", &font, 0x8, 3);  // unknown mode
  EXPECT_EQ(count(0x8), 0);
  // The clip on the whole virtual screen still keeps inside the 64x16 surface.
  surf_ResetClip(s.get());
  surf_DrawText(s.get(), 50, 12, 0, "\x01\x01\x01\x01\x01", &font, 0x9, 0);
  EXPECT_EQ(at(50, 12), 0x9u);
  EXPECT_EQ(at(59, 15), 0x9u);
  EXPECT_EQ(count(0x9), 4 * 2 * 4);  // rows 12..15 only; the glyph at 62 would reach 64
}

TEST_F(Font, WrapCount) {
  // Glyph 0 is 3 wide; make ' ' and letters glyphs of their own.
  standard();
  font.glyphs[int(' ')] = font.glyphs[1];  // 2 wide
  font.glyphs[int('a')] = font.glyphs[0];  // 3 wide
  char fits[] = "aa aa";
  EXPECT_EQ(font_CountWrappedLines(&font, fits, 100, 0), 1);
  // Each "aaa" is 12 wide, a blank 3: two words and a blank take 27.
  char three[] = "aaa aaa aaa";
  EXPECT_EQ(font_CountWrappedLines(&font, three, 28, 0), 2);
  EXPECT_STREQ(three, "aaa aaa");
  EXPECT_STREQ(three + 8, "aaa");
  // Continuation lines are walked from an indent of two blank widths (4):
  // the second line then breaks after one word, not two.
  char again[] = "aaa aaa aaa aaa aaa";
  EXPECT_EQ(font_CountWrappedLines(&font, again, 28, 0), 3);
  EXPECT_STREQ(again, "aaa aaa");
  EXPECT_STREQ(again + 8, "aaa");
  EXPECT_STREQ(again + 12, "aaa aaa");
  // A long word without a blank before the limit: one line, not cut.
  char word[] = "aaaaaaaaaaaa bb";
  EXPECT_EQ(font_CountWrappedLines(&font, word, 10, 0), 1);
  EXPECT_STREQ(word, "aaaaaaaaaaaa bb");
  // Characters without a glyph step by 1 in the walk (not by glyph 0).
  char missing[] = "zzzzzzzz zzzzzzzz";
  EXPECT_EQ(font_CountWrappedLines(&font, missing, 12, 0), 2);
}

TEST_F(Font, LoadFacesForTheScreenWidth) {
  writeFile("f_sml800.pcx", kit_EncodePcx8(kit_HudFontImage({{kit_SolidGlyph(2, 2, 4)}}, 3, 0)));
  writeFile("f_LG800.pcx", kit_EncodePcx8(kit_HudFontImage({{kit_SolidGlyph(3, 3, 4)}}, 4, 0)));
  EXPECT_EQ(hud_LoadFonts(1024), 2);
  EXPECT_EQ(hud_FontSmall()->flags, FONT_HAS_GLYPHS);
  EXPECT_EQ(hud_FontLarge()->flags, FONT_HAS_GLYPHS | FONT_BLENDED);
  EXPECT_EQ(hud_FontLarge()->glyphs[0].width, 3);
  EXPECT_EQ(hud_LoadFonts(640), 0);  // no 640 faces: both stay empty
  EXPECT_EQ(hud_FontSmall()->pixels, nullptr);
  EXPECT_EQ(font_Load(&font, "missing.pcx", 2, 0), 0);
  EXPECT_EQ(font.pixels, nullptr);
}

TEST_F(Font, NullClipKeepsToTheFrameSurface) {
  standard();
  std::vector<uint32_t> frame(8 * 4, 0);
  ASSERT_TRUE(surf_Bind(surf_Frame(), DrawSurfaceDesc{8, 4, 8 * 4, frame.data(), nullptr}));
  font_DrawText(&font, 0, 0, 0, "\x01\x01\x01\x01", surf_Frame()->rows, nullptr, nullptr, 0x3);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x3u), 2 * 2 * 4);  // glyphs at 0 and 3; 6 would reach 8
}

}  // namespace
