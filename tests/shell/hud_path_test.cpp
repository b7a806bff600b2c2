// The HUD through the real program: headless, straight into the kit's sample
// mission (BR2_MISSION), played by tests/shell/scripts/hud_mission.txt. Each
// read-out and box is looked for in the captured frames at the places the
// sample's "hud.def" gives for the frame's width, in the sample's flat strip
// colours, icon ramps and HUD text colours; texts are read whole, pixel by
// pixel, in the sample font's glyph shapes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_dir.h"
#include "core/math.h"
#include "tests/shell/program_run.h"
#include "tools/kit/hud.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_mission.h"
#include "tools/kit/sample_nav.h"
#include "tools/kit/sample_session.h"

namespace fs = std::filesystem;

namespace {

using namespace progrun;
namespace km = kit_mission;

constexpr uint32_t kOrange = 0xff8000, kWhite = 0xffffff, kGreen = 0x00ff00, kRed = 0xff0000;
constexpr int kTextRows = 12;  // the band height of the sample's HUD font

// The sample block's places for a width: key -> its numbers.
std::map<std::string, std::vector<int>> placesFor(int width) {
  std::map<std::string, std::vector<int>> out;
  for (const std::string& line : kit_HudSampleBlock(width).lines) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    for (int v; in >> v;) out[key].push_back(v);
  }
  return out;
}

// The icons' amber ramp of palette index i added to what lies under it.
uint32_t rampOver(uint32_t under, uint32_t i) {
  const uint32_t r = red(under) + ((255 * i) >> 8), g = green(under) + ((128 * i) >> 8);
  return (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | uint32_t(blue(under));
}
// An icon of row `row`, whose pixels the kit fills with kit_HudIconIndex(row).
uint32_t iconOver(uint32_t under, int row) { return rampOver(under, kit_HudIconIndex(row)); }
uint32_t radarOver(uint32_t under) { return rampOver(under, KIT_HUD_RADAR_INDEX); }

// Pixels of one colour in a rectangle (cut to the frame).
struct Ink {
  int n = 0, x0 = INT_MAX, x1 = -1;
  int width() const { return n ? x1 - x0 + 1 : 0; }
  int centre() const { return (x0 + x1) / 2; }
};
Ink inkIn(const Frame& f, int x0, int y0, int x1, int y1, uint32_t colour) {
  Ink k;
  for (int y = std::max(y0, 0); y < std::min(y1, f.h); y++)
    for (int x = std::max(x0, 0); x < std::min(x1, f.w); x++)
      if (f.at(x, y) == colour) {
        k.n++;
        k.x0 = std::min(k.x0, x);
        k.x1 = std::max(k.x1, x);
      }
  return k;
}
// A text line of the small font whose place is (x, y).
Ink textAt(const Frame& f, int x, int y, int span, uint32_t colour) {
  return inkIn(f, x - span, y, x + span, y + kTextRows, colour);
}

// The ink of a text line in the sample's HUD font, as offsets from its
// place: each glyph's 3 x 5 shape in cells of 2 x 2 pixels, glyphs 6 pixels
// wide (a blank 4, a code without a shape 2) and one pixel apart.
std::vector<std::pair<int, int>> textInk(const std::string& text, int* width) {
  std::vector<std::pair<int, int>> ink;
  int pen = 0;
  for (char c : text) {
    const char* shape = kit_SampleGlyphShape(c);
    if (shape)
      for (int r = 0; r < 5; r++)
        for (int col = 0; col < 3; col++)
          if (shape[r * 3 + col] == '1')
            for (int k = 0; k < 4; k++) ink.push_back({pen + 2 * col + k % 2, 2 * r + k / 2});
    pen += (shape ? 6 : c == ' ' ? 4 : 2) + 1;
  }
  *width = pen;
  return ink;
}

// Whether the frame shows exactly that text at (x, y) in that colour: every
// ink pixel of it, and no other pixel of the colour about the line.
bool showsText(const Frame& f, int x, int y, const std::string& text, uint32_t colour) {
  int width = 0;
  const std::vector<std::pair<int, int>> ink = textInk(text, &width);
  for (const auto& [dx, dy] : ink)
    if (x + dx >= f.w || y + dy >= f.h || f.at(x + dx, y + dy) != colour) return false;
  return inkIn(f, x - 6, y - 2, x + width + 6, y + kTextRows, colour).n == int(ink.size());
}

// The bearing dot: the HUD-orange pixels inside the map area, their centre
// and how far the farthest lies from it.
struct Dot {
  int n = 0;
  double x = 0, y = 0, spread = 0;
};
Dot dotIn(const Frame& f, const std::vector<int>& map) {
  Dot d;
  std::vector<std::pair<int, int>> px;
  for (int y = map[1]; y < map[3]; y++)
    for (int x = map[0]; x < map[2]; x++)
      if (f.at(x, y) == kOrange) px.push_back({x, y});
  d.n = int(px.size());
  for (const auto& [x, y] : px) {
    d.x += x;
    d.y += y;
  }
  if (d.n) {
    d.x /= d.n;
    d.y /= d.n;
  }
  for (const auto& [x, y] : px) d.spread = std::max(d.spread, std::hypot(x - d.x, y - d.y));
  return d;
}

// Where the dot's centre goes for a bearing from (x0, y0) to (x1, y1), 16.16
// world units, on a map area with that radius.
std::pair<int, int> dotPlace(const std::vector<int>& map, int radius, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t sine = 0, cosine = 0;
  math_SinCos(math_Atan2(x1 - x0, y1 - y0), &sine, &cosine);
  const int64_t cx = (int64_t(map[0]) + map[2]) / 2, cy = (int64_t(map[1]) + map[3]) / 2;
  return {int(cx + ((int64_t(radius) * cosine) >> 22)), int(cy - ((int64_t(radius) * sine) >> 22))};
}

// The angle in degrees (0 east, counter-clockwise, y up) of a point about
// the map area's centre, and its distance from it.
double dotAngle(const Dot& d, const std::vector<int>& map) {
  const double cx = (map[0] + map[2]) / 2, cy = (map[1] + map[3]) / 2;
  const double a = std::atan2(cy - d.y, d.x - cx) * 180 / M_PI;
  return a < 0 ? a + 360 : a;
}
double dotRadius(const Dot& d, const std::vector<int>& map) {
  const double cx = (map[0] + map[2]) / 2, cy = (map[1] + map[3]) / 2;
  return std::hypot(d.x - cx, d.y - cy);
}
double bearingDegrees(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const double a = std::atan2(double(y1 - y0), double(x1 - x0)) * 180 / M_PI;
  return a < 0 ? a + 360 : a;
}

// A virtual (1024x768) rectangle in the frame's pixels, as the panels place it.
struct Rect {
  int x0, y0, x1, y1;
};
Rect toPixels(const Frame& f, int x0, int y0, int x1, int y1) {
  return Rect{(x0 * f.w / 1024) & ~3, y0 * f.h / 768, (x1 * f.w / 1024) & ~3, y1 * f.h / 768};
}

uint32_t halved(uint32_t c) { return (c >> 1) & 0x7f7f7f; }

// The share of a grid of points inside r where `during` shows `before`
// halved (or, with `same`, unchanged); points of `skip` colours are text.
double shareHalved(const Frame& before, const Frame& during, const Rect& r, bool same) {
  int n = 0, hit = 0;
  for (int y = r.y0 + 2; y < r.y1 - 2; y += 5)
    for (int x = r.x0 + 4; x < r.x1 - 4; x += 6) {
      const uint32_t d = during.at(x, y);
      if (d == kGreen || d == kOrange) continue;
      ++n;
      hit += near(d, same ? before.at(x, y) : halved(before.at(x, y))) ? 1 : 0;
    }
  return n ? double(hit) / n : 0.0;
}

// The values one probe took over the frames, each run of equal values once.
template <class T>
void step(std::vector<T>* seq, const T& v) {
  if (seq->empty() || seq->back() != v) seq->push_back(v);
}

class HudPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    fs::create_directory(tmp_.path() / "frames");
    const std::string kit = std::string(BR2_BINARY_DIR "/br2kit sample ") + tmp_.str() + " >/dev/null";
    ASSERT_EQ(std::system(kit.c_str()), 0);
  }
  void TearDown() override { tmp_.remove(); }

  int run(const std::string& script, const std::string& mission = "sample.bms") {
    const std::string cmd = "cd " + tmp_.str() + " && BR2_PLATFORM=headless BR2_MISSION=" + mission +
                            " BR2_CAPTURE_DIR=frames"
                            " BR2_CAPTURE_EVERY=16 BR2_INPUT_SCRIPT=" BR2_SOURCE_DIR "/tests/shell/scripts/" +
                            script + " " BR2_BINARY_DIR "/br2 2>stderr.txt";
    return std::system(cmd.c_str());
  }
  TestDir tmp_{"br2_hud_path_"};
};

// What the strips show at every frame of the mission at a width: the strip
// heights, the map area with the radar overlay, the weapon, waypoint, wind
// and stance read-outs at their places; the rounds bar for the guns that
// have one (`bar`), none for the others.
void checkStrips(const Frame& f, const std::map<std::string, std::vector<int>>& p, bool bar) {
  SCOPED_TRACE(f.number);
  const int top = kit_HudTopHeight(f.w), bottom = kit_HudBottomHeight(f.w);
  for (int x : {0, f.w - 1}) {
    EXPECT_EQ(f.at(x, 0), KIT_HUD_TOP_COLOUR);
    EXPECT_EQ(f.at(x, top - 1), KIT_HUD_TOP_COLOUR);
    EXPECT_NE(f.at(x, top), KIT_HUD_TOP_COLOUR);
    EXPECT_EQ(f.at(x, f.h - bottom), KIT_HUD_BOTTOM_COLOUR);
    EXPECT_EQ(f.at(x, f.h - 1), KIT_HUD_BOTTOM_COLOUR);
    EXPECT_NE(f.at(x, f.h - bottom - 1), KIT_HUD_BOTTOM_COLOUR);
  }
  // The map area: its own colour inside, the radar's cross through its centre.
  const std::vector<int>& m = p.at("map");
  EXPECT_EQ(f.at(m[0], m[1]), KIT_HUD_MAP_COLOUR);
  EXPECT_EQ(f.at(m[2] - 1, m[3] - 1), KIT_HUD_MAP_COLOUR);
  EXPECT_EQ(f.at(m[0] - 1, m[1]), KIT_HUD_BOTTOM_COLOUR);
  const int cx = m[0] + (m[2] - m[0]) / 2, cy = m[1] + (m[3] - m[1]) / 2, arm = f.w * 20 / 640;
  EXPECT_EQ(f.at(cx, cy - arm), radarOver(KIT_HUD_MAP_COLOUR));
  EXPECT_EQ(f.at(cx + arm, cy), radarOver(KIT_HUD_MAP_COLOUR));
  EXPECT_EQ(f.at(cx + arm / 2, cy + arm / 2), KIT_HUD_MAP_COLOUR);
  // The rounds bar from its left end over its rows.
  const std::vector<int>& r = p.at("weapon_rounds");
  EXPECT_EQ(f.at(r[0], r[1]) == kOrange, bar);
  EXPECT_EQ(f.at(r[0], r[3] - 1) == kOrange, bar);
  EXPECT_NE(f.at(r[0], r[1] - 1), kOrange);
  EXPECT_NE(f.at(r[0], r[3]), kOrange);
  // The magazine count centred on its place.
  const std::vector<int>& clips = p.at("weapon_clips");
  const Ink count = textAt(f, clips[0], clips[1], f.w / 10, kOrange);
  EXPECT_GT(count.n, 0);
  EXPECT_NEAR(count.centre(), clips[0], 3);
  // The five waypoint lines start at their places ("NO WAYPOINT" on the
  // first), and so does the wind line.
  for (const char* key : {"waypoint_name", "waypoint_heading", "waypoint_grid", "waypoint_dist", "waypoint_elev"}) {
    SCOPED_TRACE(key);
    const std::vector<int>& w = p.at(key);
    EXPECT_GT(inkIn(f, w[0], w[1], w[0] + f.w / 3, w[1] + kTextRows, kOrange).n, 0);
    EXPECT_EQ(inkIn(f, w[0] - f.w / 40, w[1], w[0], w[1] + kTextRows, kOrange).n, 0);
  }
  const std::vector<int>& first = p.at("waypoint_name");
  EXPECT_EQ(inkIn(f, first[0] - 4, first[1], first[0] + f.w / 3, first[1] + kTextRows, kOrange).x0, first[0]);
  const std::vector<int>& wind = p.at("extra2");
  EXPECT_EQ(inkIn(f, wind[0] - 4, wind[1], wind[0] + f.w / 3, wind[1] + kTextRows, kOrange).x0, wind[0]);
}

TEST_F(HudPath, TheSampleMissionShowsTheHudAtTheLayoutPlaces) {
  EXPECT_EQ(run("hud_mission.txt"), 0);
  const auto p640 = placesFor(640), p800 = placesFor(800);

  std::vector<uint32_t> guns, stances;   // probe colours at 640
  std::vector<std::string> gunNames;     // in the same frames
  std::vector<int> bars;                 // while a gun with a rounds bar is shown
  // At both widths, in frame order: the waypoint named on the first line
  // (1 the rally point, 2 the extraction), the carried-item probe, whether
  // the newest chat row holds the fire-mission line.
  std::vector<int> navNames;
  std::vector<uint32_t> carried;
  std::vector<bool> chatLines;
  // Bearing dots drawn while the soldier stands at his spawn, facing east
  // (before the designator's shot) and turning or turned south-west (after
  // it), and while he runs.
  int spawnEast = 0, spawnTurned = 0, running = 0, designatorFrames = 0;
  const int32_t spawnX = km::SPAWN_X << 16, spawnY = km::SPAWN_Y << 16;
  const std::string word = "Waypoint";  // the sample's "Overlays" STROVER55
  const std::string names[2] = {word + "1: " + KIT_SAMPLE_RALLY_NAME, word + "2: " + KIT_SAMPLE_EXTRACTION_NAME};
  const int rallyDx = (KIT_SAMPLE_RALLY_X >> 16) - km::SPAWN_X, rallyDy = (KIT_SAMPLE_RALLY_Y >> 16) - km::SPAWN_Y;
  const std::string spawnRange = "  RANGE: " + std::to_string(int(std::sqrt(double(rallyDx * rallyDx + rallyDy * rallyDy)))) + "m";
  std::vector<std::string> boxes;        // "" none, "pause", "escape" at 640
  std::vector<int> sysLines;             // system lines shown at 640
  std::vector<bool> chambered;           // the chamber bar filled
  int fullBar = 0, bar800 = -1, fullBar800 = 0, checked640 = 0, checked800 = 0, endBoxes = 0;
  bool newestSystemLineAt800 = false;
  Frame before;  // the last frame without a box
  for (const fs::path& file : capturedFrames(tmp_.path() / "frames")) {
    Frame f = readPpm(file);
    f.number = frameNumber(file);
    ASSERT_TRUE(f.ok()) << file;
    if (f.at(0, 0) != KIT_HUD_TOP_COLOUR) continue;  // the wait picture, the loading texts
    const auto& p = f.w == 800 ? p800 : p640;
    ASSERT_TRUE(f.w == 640 || f.w == 800) << f.w;
    const std::vector<int>& g = p.at("gun_icon");
    const bool designator = f.at(g[0] + 2, g[1] + 2) == iconOver(KIT_HUD_BOTTOM_COLOUR, 1);
    // The first frame whose strips are wrong says enough: stop there.
    const bool failedBefore = HasFailure();
    checkStrips(f, p, !designator);
    if (!failedBefore && HasFailure()) return;
    // The waypoint's name line, numbered in the soldier's list; the bearing dot.
    const std::vector<int>& wn = p.at("waypoint_name");
    const int nav = showsText(f, wn[0], wn[1], names[0], kOrange) ? 1 : showsText(f, wn[0], wn[1], names[1], kOrange) ? 2 : 0;
    EXPECT_NE(nav, 0) << f.number;
    step(&navNames, nav);
    const std::vector<int>& map = p.at("map");
    const int radius = p.at("map_radius")[0];
    const Dot dot = dotIn(f, map);
    EXPECT_GT(dot.n, 20) << f.number;
    EXPECT_LE(dot.spread, 3.5) << f.number;  // one disc of radius 3
    // Carried item and chat.
    const std::vector<int>& ci = p.at("carrying_icon");
    step(&carried, f.at(ci[0] + 2, ci[1] + 2));
    const std::vector<int>& chat = p.at("chat_message");
    const int row = f.w * 12 / 640;
    for (int k = 0; k < 2; k++)
      EXPECT_EQ(inkIn(f, chat[0], chat[1] + k * row, chat[2], chat[1] + k * row + kTextRows, kRed).n, 0) << f.number;
    const bool chatLine = showsText(f, chat[0] + 2, chat[1] + 2 * row, "Fire mission requested", kRed);
    if (!chatLine) {
      EXPECT_EQ(inkIn(f, chat[0], chat[1] + 2 * row, chat[2], chat[1] + 2 * row + kTextRows, kRed).n, 0) << f.number;
    }
    step(&chatLines, chatLine);
    const std::vector<int>& wd = p.at("waypoint_dist");
    if (nav == 1 && showsText(f, wd[0], wd[1], spawnRange, kOrange) && f.w == 640) {
      // At the spawn: the dot exactly where the bearing to the rally point
      // puts it, whichever way he faces.
      const auto [x, y] = dotPlace(map, radius, spawnX, spawnY, KIT_SAMPLE_RALLY_X, KIT_SAMPLE_RALLY_Y);
      EXPECT_NEAR(dot.x, x, 0.01) << f.number;
      EXPECT_NEAR(dot.y, y, 0.01) << f.number;
      (chatLines.back() ? spawnTurned : spawnEast)++;
    } else if (nav != 0) {
      // Running straight for the rally point and straight on to the
      // extraction point (the mode change on the way turns him not at all):
      // on the map's radius, toward the point named.
      running++;
      const double want = nav == 1 ? bearingDegrees(spawnX, spawnY, KIT_SAMPLE_RALLY_X, KIT_SAMPLE_RALLY_Y)
                                   : bearingDegrees(KIT_SAMPLE_RALLY_X, KIT_SAMPLE_RALLY_Y, KIT_SAMPLE_EXTRACTION_POINT_X,
                                                    KIT_SAMPLE_EXTRACTION_POINT_Y);
      EXPECT_NEAR(dotRadius(dot, map), radius, 1.5) << f.number;
      EXPECT_NEAR(dotAngle(dot, map), want, 4.0) << f.number;
    }
    const std::vector<int>& r = p.at("weapon_rounds");
    int bar = 0;
    while (r[0] + bar < f.w && f.at(r[0] + bar, (r[1] + r[3]) / 2) == kOrange) bar++;
    const int step12 = f.w * 12 / 640;
    const std::vector<int>& sys = p.at("sys_message");
    auto sysLine = [&](int k) {
      const int y = sys[1] + k * step12;
      return inkIn(f, sys[0] + 2, y, sys[2], y + kTextRows, kWhite);
    };
    if (f.w == 800) {
      checked800++;
      fullBar800 = r[2] - r[0];
      bar800 = bar;
      // The mode change's own line is the newest, at the bottom of the three.
      newestSystemLineAt800 = newestSystemLineAt800 || (sysLine(2).x0 == sys[0] + 2 && sysLine(1).n > 0);
      EXPECT_EQ(f.at(g[0] + 2, g[1] + 2), iconOver(KIT_HUD_BOTTOM_COLOUR, 13)) << f.number;
      const std::vector<int>& s = p.at("pos_icon");
      EXPECT_EQ(f.at(s[0] + 2, s[1] + 2), iconOver(KIT_HUD_BOTTOM_COLOUR, 2)) << f.number;
      // The end box: its green title centred, the sky under the panel halved
      // beside untouched sky.
      const int top768 = kit_HudTopHeight(800) * 768 / 600;
      const Rect box = toPixels(f, 128, top768 + 20, 896, top768 + 150);
      const Ink title = inkIn(f, box.x0, box.y0, box.x1, box.y0 + (box.y1 - box.y0) / 3, kGreen);
      if (title.n == 0) continue;
      endBoxes++;
      EXPECT_NEAR(title.centre(), 400, 3) << f.number;
      int dark = 0, light = 0, n = 0;
      for (int y = box.y0 + 3; y < box.y1 - 3; y += 6) {
        n++;
        const uint32_t in = f.at(box.x0 + 6, y), out = f.at(box.x0 - 6, y);
        dark += red(in) < 0x80 && green(in) < 0x80 && blue(in) < 0x80 ? 1 : 0;
        light += blue(out) >= 150 ? 1 : 0;
      }
      EXPECT_EQ(dark, n) << f.number;
      EXPECT_GT(light, n * 3 / 4) << f.number;
      continue;
    }
    checked640++;
    fullBar = r[2] - r[0];
    step(&guns, f.at(g[0] + 2, g[1] + 2));
    if (gunNames.size() < guns.size()) {
      // The name centred on its place; its ink pattern tells one name from another.
      const std::vector<int>& name = p.at("weapon_name");
      const int span = f.w * 65 / 640;
      const Ink ink = textAt(f, name[0], name[1], span, kOrange);
      EXPECT_NEAR(ink.centre(), name[0], 3) << f.number;
      std::string pattern;
      for (int y = name[1]; y < name[1] + kTextRows; y++)
        for (int x = name[0] - span; x < name[0] + span; x++) pattern += f.at(x, y) == kOrange ? '#' : '.';
      gunNames.push_back(pattern);
    }
    if (designator) {
      designatorFrames++;
      EXPECT_EQ(bar, 0) << f.number;
    } else {
      step(&bars, bar);
    }
    const std::vector<int>& c = p.at("weapon_chamber");
    step(&chambered, f.at((c[0] + c[2]) / 2, (c[1] + c[3]) / 2) == kOrange);
    const std::vector<int>& s = p.at("pos_icon");
    step(&stances, f.at(s[0] + 2, s[1] + 2));
    // System lines: how many of the three rows hold one, and the newest
    // (bottom) row is always in use once there is a line.
    const int lines = (sysLine(0).n > 0) + (sysLine(1).n > 0) + (sysLine(2).n > 0);
    if (lines > 0) {
      EXPECT_EQ(sysLine(2).x0, sys[0] + 2) << f.number;
    }
    if (lines == 2) {
      EXPECT_GT(sysLine(1).width(), sysLine(2).width()) << f.number;  // "team", then "all"
    }
    step(&sysLines, lines);
    // The pause and Escape boxes share a place; their green texts differ in width.
    // (Their text's rows only, and not the columns of a team-mate's green
    // tag line coming down into them from the view behind the panel.)
    const Rect box = toPixels(f, 310, 330, 714, 438), line = toPixels(f, 310, 372, 714, 404);
    Ink text;
    for (int x = line.x0; x < line.x1; x++) {
      if (inkIn(f, x, line.y0 - 8, x + 1, line.y0, kGreen).n > 0) continue;
      const Ink col = inkIn(f, x, line.y0, x + 1, line.y1, kGreen);
      if (col.n == 0) continue;
      text.n += col.n;
      text.x0 = std::min(text.x0, x);
      text.x1 = std::max(text.x1, x);
    }
    const std::string kind = text.n == 0 ? "" : text.width() < 100 ? "pause" : "escape";
    if (!kind.empty()) {
      EXPECT_NEAR(text.centre(), 320, 3) << f.number;
      if (boxes.empty() || boxes.back() != kind) {
        // The first frame of a box: the view under it halved, beside it unchanged.
        ASSERT_TRUE(before.ok());
        EXPECT_GT(shareHalved(before, f, box, false), 0.85) << f.number << " " << kind;
        const Rect left{0, box.y0, box.x0 - 8, box.y1};
        EXPECT_GT(shareHalved(before, f, left, true), 0.85) << f.number << " " << kind;
      }
    } else {
      before = f;
    }
    step(&boxes, kind);
  }

  EXPECT_GT(checked640, 20);
  EXPECT_GT(checked800, 20);
  // Weapon 3, weapon 2, weapon 3, weapon 0, weapon 3 (the sample soldier's
  // player weapons 51, 4 and the designator 27): icon rows 13, 7, 13, 1, 13;
  // the names differ.
  const uint32_t shotgun = iconOver(KIT_HUD_BOTTOM_COLOUR, 13);
  EXPECT_EQ(guns, (std::vector<uint32_t>{shotgun, iconOver(KIT_HUD_BOTTOM_COLOUR, 7), shotgun,
                                         iconOver(KIT_HUD_BOTTOM_COLOUR, 1), shotgun}));
  ASSERT_EQ(gunNames.size(), 5u);
  EXPECT_NE(gunNames[0], gunNames[1]);
  EXPECT_EQ(gunNames[0], gunNames[2]);
  EXPECT_NE(gunNames[3], gunNames[0]);
  EXPECT_NE(gunNames[3], gunNames[1]);
  EXPECT_EQ(gunNames[0], gunNames[4]);
  EXPECT_GT(designatorFrames, 0);
  // The rounds bar: full, then shorter after each of the two shots.
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], fullBar);
  EXPECT_LT(bars[1], bars[0]);
  EXPECT_LT(bars[2], bars[1]);
  EXPECT_GT(bars[2], 0);
  // At 800 the bar keeps its share of the longer bar of the 800 block.
  EXPECT_NEAR(double(bar800) / fullBar800, double(bars[2]) / fullBar, 1.0 / fullBar800 + 1e-9);
  // A round in the chamber before the first shot.
  ASSERT_FALSE(chambered.empty());
  EXPECT_TRUE(chambered.front());
  // Standing, crouched, standing.
  EXPECT_EQ(stances, (std::vector<uint32_t>{iconOver(KIT_HUD_BOTTOM_COLOUR, 2), iconOver(KIT_HUD_BOTTOM_COLOUR, 1),
                                            iconOver(KIT_HUD_BOTTOM_COLOUR, 2)}));
  EXPECT_EQ(sysLines, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(newestSystemLineAt800);
  EXPECT_EQ(boxes, (std::vector<std::string>{"", "pause", "", "escape", ""}));
  EXPECT_GT(endBoxes, 3);
  // The navigation list from the mission's insertion points: the rally
  // point, then the extraction once he has passed the rally point.
  EXPECT_EQ(navNames, (std::vector<int>{1, 2}));
  EXPECT_GT(spawnEast, 3);
  EXPECT_GT(spawnTurned, 3);
  EXPECT_GT(running, 10);
  // Nothing carried, then the case he ran over (carry icon row 5).
  EXPECT_EQ(carried, (std::vector<uint32_t>{KIT_HUD_BOTTOM_COLOUR, iconOver(KIT_HUD_BOTTOM_COLOUR, 5)}));
  // No chat line, then the designator's request, newest at the bottom.
  EXPECT_EQ(chatLines, (std::vector<bool>{false, true}));
}

// A mission without insertion points: no waypoint, every waypoint line
// "NA", and no bearing dot on the map.
TEST_F(HudPath, WithoutInsertionPointsThereIsNoWaypoint) {
  EXPECT_EQ(run("hud_no_waypoint.txt", KIT_SAMPLE_NET_MISSION), 0);
  const auto p = placesFor(640);
  const char* const lines[5][2] = {{"waypoint_name", "NO WAYPOINT"},
                                   {"waypoint_heading", "  HEADING: NA"},
                                   {"waypoint_grid", "  GRID: NA"},
                                   {"waypoint_dist", "  RANGE: NA"},
                                   {"waypoint_elev", "  ELEVATION: NA"}};
  int checked = 0;
  for (const fs::path& file : capturedFrames(tmp_.path() / "frames")) {
    Frame f = readPpm(file);
    f.number = frameNumber(file);
    ASSERT_TRUE(f.ok()) << file;
    if (f.at(0, 0) != KIT_HUD_TOP_COLOUR) continue;
    ASSERT_EQ(f.w, 640);
    checked++;
    for (const auto& [key, text] : lines) {
      const std::vector<int>& at = p.at(key);
      EXPECT_TRUE(showsText(f, at[0], at[1], text, kOrange)) << f.number << " " << text;
    }
    EXPECT_EQ(dotIn(f, p.at("map")).n, 0) << f.number;
  }
  EXPECT_GT(checked, 3);
}

}  // namespace
