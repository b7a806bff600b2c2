// The HUD's files: "hud.def" lines and the sample strips and icons.
#include "tools/kit/hud.h"

#include <cstdio>

#include "tools/kit/deffile.h"

namespace {

// Converts a measure of the 640-wide layout to another width, rounding toward zero: 30 at width
// 800 is 37. The product is taken in 64 bits so it cannot overflow.
int scale(int v, int width) { return int(int64_t(v) * width / 640); }

std::string line(const char* key, std::initializer_list<int> values) {
  std::string s = key;
  for (int v : values) s += " " + std::to_string(v);
  return s;
}

// The map rectangle in pixels of a width (inside the bottom strip).
void mapRect(int width, int* x0, int* y0, int* x1, int* y1) {
  // The screen is taken as 4:3. At width 640 it is 480 high with a strip of 96, so the map covers
  // x 8 to 88 and y 388 to 476.
  const int h = width * 3 / 4;
  const int b = kit_HudBottomHeight(width);
  *x0 = scale(8, width);
  *x1 = scale(88, width);
  *y0 = h - b + b * 4 / 96;
  *y1 = h - b * 4 / 96;
}

}  // namespace

int kit_HudTopHeight(int width) { return scale(40, width); }
int kit_HudBottomHeight(int width) {
  // The strip buffer holds 184320 pixels: the widest screens get a lower strip.
  const int h = scale(96, width);
  // At width 1600 the plain scale gives 240 rows but the buffer allows only 115, so 115 is used.
  // At 1024 the scaled 153 is below the limit of 180 and stands. The test on width avoids a
  // division by zero.
  const int most = width > 0 ? 184320 / width : 0;
  return h < most ? h : most;
}

// Wraps each block's lines between its begin and end lines. The lines are copied as they are, so a
// block must not bring its own begin or end.
std::vector<std::string> kit_HudDefLines(const std::vector<KitHudBlock>& blocks) {
  std::vector<std::string> out = {"// HUD places per screen width"};
  for (const KitHudBlock& b : blocks) {
    out.push_back("begin " + std::to_string(b.width));
    for (const std::string& l : b.lines) out.push_back(l);
    out.push_back("end");
  }
  return out;
}

KitHudBlock kit_HudSampleBlock(int w) {
  KitHudBlock b;
  b.width = w;
  const int h = w * 3 / 4;
  const int y = h - kit_HudBottomHeight(w);  // first row of the bottom strip
  int mx0, my0, mx1, my1;
  mapRect(w, &mx0, &my0, &mx1, &my1);
  auto s = [w](int v) { return scale(v, w); };
  const int bh = kit_HudBottomHeight(w);
  // Rows inside the strip scale with its real height, not with the width, because that height may
  // be capped. At width 1600 row 82 becomes 98 of 115, while s(82) would give 205, far below the
  // strip.
  auto v = [bh](int n) { return n * bh / 96; };
  b.lines = {
      line("chat_message", {s(4), s(4), s(420), s(40)}),
      line("sys_message", {s(330), s(4), s(636), s(40)}),
      line("map", {mx0, my0, mx1, my1}),
      line("map_radius", {s(30)}),
      line("gun_icon", {s(100), y + v(8)}),
      line("pos_icon", {s(580), y + v(8)}),
      line("weapon_name", {s(150), y + v(50)}),
      line("weapon_chamber", {s(100), y + v(70), s(108), y + v(78)}),
      line("weapon_rounds", {s(112), y + v(70), s(200), y + v(78)}),
      line("weapon_clips", {s(150), y + v(82)}),
      line("waypoint_name", {s(220), y + v(8)}),
      line("waypoint_heading", {s(220), y + v(22)}),
      line("waypoint_grid", {s(220), y + v(36)}),
      line("waypoint_dist", {s(220), y + v(50)}),
      line("waypoint_elev", {s(220), y + v(64)}),
      line("carrying_icon", {s(580), y + v(52)}),
      line("extra1", {s(400), y + v(8)}),
      line("extra2", {s(400), y + v(22)}),
      line("extra3", {s(400), y + v(36)}),
      line("extra4", {s(400), y + v(50)}),
      line("extra5", {s(400), y + v(64)}),
      "draw 1",
  };
  return b;
}

namespace {
// Fills the image with index 1 and also sets index 2 to the map colour, which kit_HudBottomStrip
// then paints with.
KitImage8 flat(int width, int height, uint32_t colour) {
  KitImage8 im;
  im.width = width;
  im.height = height;
  im.pixels.assign(size_t(width) * size_t(height), 1);
  im.palette[1] = colour;
  im.palette[2] = KIT_HUD_MAP_COLOUR;
  return im;
}
}  // namespace

KitImage8 kit_HudTopStrip(int width) { return flat(width, kit_HudTopHeight(width), KIT_HUD_TOP_COLOUR); }

KitImage8 kit_HudBottomStrip(int width) {
  const int bh = kit_HudBottomHeight(width);
  KitImage8 im = flat(width, bh, KIT_HUD_BOTTOM_COLOUR);
  int x0, y0, x1, y1;
  mapRect(width, &x0, &y0, &x1, &y1);
  // mapRect answers in screen rows, so the strip's first screen row is subtracted to get image
  // rows. At width 640 that is 384, and the map fills rows 4 to 91; the end values are exclusive.
  const int first = width * 3 / 4 - bh;
  for (int y = y0 - first; y < y1 - first; y++)
    for (int x = x0; x < x1; x++)
      if (y >= 0 && y < bh && x >= 0 && x < width) im.pixels[size_t(y) * size_t(width) + size_t(x)] = 2;
  return im;
}

// Stacks the icons from top to bottom in one image, each a solid block of the index
// kit_HudIconIndex gives for its row.
KitImage8 kit_HudIcons(int width, int height, int rows) {
  KitImage8 im;
  im.width = width;
  im.height = height * rows;
  im.pixels.resize(size_t(im.width) * size_t(im.height));
  for (int k = 0; k < rows; k++)
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) im.pixels[size_t(k * height + y) * size_t(width) + size_t(x)] = kit_HudIconIndex(k);
  // The multiplication repeats the index in all three colour bytes, so index 0x80 becomes the grey
  // 0x808080.
  for (int i = 0; i < 256; i++) im.palette[i] = uint32_t(i) * 0x010101u;
  return im;
}

KitImage8 kit_HudRadar(int size) {
  KitImage8 im;
  im.width = im.height = size;
  im.pixels.assign(size_t(size) * size_t(size), 0);
  // A radius one short of half the size keeps the ring inside the image: size 60 gives centre 30
  // and radius 29, so it spans 1 to 59.
  const int c = size / 2, r = size / 2 - 1;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
      // Comparing squared distances avoids a square root and marks pixels between r - 1 and r from
      // the centre.
      if (d2 <= r * r && d2 >= (r - 1) * (r - 1)) im.pixels[size_t(y) * size_t(size) + size_t(x)] = KIT_HUD_RADAR_INDEX;
      // The cross runs to the image edges and is not limited to the ring.
      if (x == c || y == c) im.pixels[size_t(y) * size_t(size) + size_t(x)] = KIT_HUD_RADAR_INDEX;
    }
  for (int i = 0; i < 256; i++) im.palette[i] = uint32_t(i) * 0x010101u;
  return im;
}

// Produces one "hud.def" with a block for every width, then six images per width, so two widths
// give 13 files. The blocks and strips share the same height functions, which keeps the listed
// places in line with the pictures.
std::vector<KitHudFile> kit_HudFiles(const std::vector<int>& widths) {
  std::vector<KitHudBlock> blocks;
  for (int w : widths) blocks.push_back(kit_HudSampleBlock(w));
  std::vector<KitHudFile> out;
  out.push_back({"hud.def", kit_DefFileBuild(kit_DefFileText(kit_HudDefLines(blocks)), false, 0)});
  for (int w : widths) {
    // Icon sizes kept inside the HUD's buffers at every width.
    const struct {
      // Holds exactly one %i, which takes the screen width when the name is formatted below.
      const char* pattern;
      KitImage8 image;
    } files[] = {
        {"DHT%iG.pcx", kit_HudTopStrip(w)},
        {"DHB%iG.pcx", kit_HudBottomStrip(w)},
        {"weap%i.pcx", kit_HudIcons(scale(40, w), scale(12, w), 22)},
        {"pos%i.pcx", kit_HudIcons(scale(20, w), scale(20, w), 3)},
        {"itm%i.pcx", kit_HudIcons(scale(20, w), scale(10, w), 7)},
        {"rad%i.pcx", kit_HudRadar(scale(60, w))},
    };
    for (const auto& f : files) {
      char name[32];
      std::snprintf(name, sizeof name, f.pattern, w);
      out.push_back({name, kit_EncodePcx8(f.image)});
    }
  }
  return out;
}
