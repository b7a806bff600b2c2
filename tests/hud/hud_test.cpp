// The HUD: "hud.def", the strips and icons, the read-outs, the boxes and
// the pages, read back from captured pixels and recorded texts.
#include "hud/hud.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/util.h"
#include "gfx2d/surf.h"
#include "hud/font.h"
#include "hud/hud_internal.h"
#include "session/msg.h"
#include "shell/app.h"
#include "tests/gfx2d/gfx2d_env.h"
#include "tools/kit/deffile.h"
#include "tools/kit/hud.h"
#include "tools/kit/items.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/item.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/wthr.h"

namespace {

// Feeds the HUD made-up game state and reads back what it paints and writes. The text hooks store
// each string in g_texts instead of drawing it, so the pixels in px show strips, icons, bars and
// panels without lettering, while kTestSources answers the HUD's questions from the running test's
// Feed. A test usually changes feed, the flags or the session, calls draw, and then checks at and
// find. Calling display in between clears the pixels and reloads the layout, so that one case
// leaves nothing for the next.
struct Text {
  std::string text;
  int x, y;
  uint32_t colour;
  int mode;
};
// Filled in drawing order, which the shadow test relies on.
std::vector<Text> g_texts;

// Stands in for font_DrawText and keeps the text, place and colour. The last number is the
// alignment as surf_DrawText counts it: 0 left, 1 right, 2 centred.
void recLeft(const HudFont*, int x, int y, int, const char* t, uint32_t* const*, int32_t* const*, const int*,
             uint32_t c) {
  g_texts.push_back({t, x, y, c, 0});
}
// The stored x is the right edge of the text, not its start.
void recRight(const HudFont*, int x, int y, int, const char* t, uint32_t* const*, int32_t* const*, const int*,
              uint32_t c) {
  g_texts.push_back({t, x, y, c, 1});
}
void recCentred(const HudFont*, int x, int y, int, const char* t, uint32_t* const*, int32_t* const*, const int*,
                uint32_t c) {
  g_texts.push_back({t, x, y, c, 2});
}

// What the tests feed the HUD.
struct Feed {
  // The second value is the weapon kind, the third the count shown as text, the fourth the loaded
  // rounds and the sixth the capacity. The last is 0 when the weapon cannot fire.
  PlayerWeaponReadout weapon{"", 0, 0, 0, 0, 0, 0};
  DCB* nav = nullptr;
  int32_t breath = 0, respawn = 0, countdown = 0, silence = 0;
  int roundOver = 0, hostLeft = 0, paused = 0, prompt = 0;
  uint32_t win = 0, lose = 0;
  MsgScoreboard board{};
  // Log 0 holds chat and log 1 system lines, both with the newest line last.
  std::vector<std::string> lines[2];
  std::vector<std::string> ran;
  int resolution = 0;
};
// The lambdas below capture nothing, so they reach the running test's feed through this pointer,
// which SetUp sets.
Feed* g_feed;

// Filled by position: the lambdas must stay in the order of the members of HudSources.
const HudSources kTestSources = {
    [](PlayerWeaponReadout* out) { *out = g_feed->weapon; },
    []() { return g_feed->nav; },
    [](int log, int age, uint32_t* colour) -> const char* {
      // A null return tells the HUD that there is no line of that age, so ages past the end need
      // no separate count.
      if (log < 0 || log > 1 || age < 0 || age >= int(g_feed->lines[log].size())) return nullptr;
      *colour = 0xabcdef;
      // Age 0 is the newest line: with four lines it reads index 3, and age 3 reads index 0.
      return g_feed->lines[log][g_feed->lines[log].size() - 1 - size_t(age)].c_str();
    },
    []() { return g_feed->prompt; },
    []() { return "Say"; },
    []() { return "hello"; },
    [](uint32_t* w, uint32_t* l) {
      *w = g_feed->win;
      *l = g_feed->lose;
    },
    []() { return g_feed->breath; },
    []() { return g_feed->respawn; },
    []() { return g_feed->countdown; },
    []() { return g_feed->silence; },
    []() { return g_feed->roundOver; },
    []() -> const MsgScoreboard* { return &g_feed->board; },
    []() { return g_feed->hostLeft; },
    []() { return g_feed->paused; },
    [](const char* line) { g_feed->ran.push_back(line); },
    [](int32_t, int32_t res, int32_t) {
      // Records the request and also applies it, so that a second toggle finds the new resolution
      // in app_display.
      g_feed->ran.push_back("mode " + std::to_string(res));
      app_display.resolution = res;
    },
};

constexpr int32_t kSoldier = 5300;
constexpr uint32_t kOrange = 0xff8000;
constexpr int kW = 640, kH = 480;

// Display, session, flags and text hooks are globals. SetUp puts them into a known state and
// TearDown restores or clears them, so tests do not depend on their order.
struct Hud : GfxEnv {
  Feed feed;
  std::vector<uint32_t> px;
  std::unique_ptr<DrawSurface> s = std::make_unique<DrawSurface>();
  AppDisplay savedDisplay{};
  GameSession savedSession{};
  DCB* me = nullptr;

  void SetUp() override {
    GfxEnv::SetUp();
    g_feed = &feed;
    hud_SetSources(&kTestSources);
    savedDisplay = app_display;
    savedSession = g_session;
    g_session = GameSession{};
    g_game.timeLeft = -1;
    surf_SetTextHooks(recLeft, recRight, recCentred);
    g_texts.clear();
    std::vector<KitItem> items;
    auto add = [&](const char* name, int32_t id, const char* type) {
      KitItem k;
      k.name = name;
      k.id = id;
      k.type = type;
      items.push_back(k);
    };
    add("none", 0, "marker");
    add("soldier", kSoldier, "person");
    add("hill", 6006, "marker");
    // These are the ids that the carried-icon cases place later.
    for (int32_t id : {4038, 4008, 4077, 4021, 4034, 4035}) add("thing", id, "object");
    std::string error;
    ASSERT_TRUE(kit_ItemsWrite("items.def", items, false, 0, &error)) << error;
    ASSERT_EQ(1, item_LoadDefs("items.def", 0));
    dcb_ResetWorld();
    obj_Reset();
    wthr_Clear();
    // The item definitions must be loaded by now, because place looks the id up in them.
    me = place(DCB_ORGANICS, 0, kSoldier, 0, 0);
    me->health = 100;
    obj_SetLocalSoldier(me);
    player_State()->weapon = 0;
    // The files have to exist before display, which calls hud_Load for the given width.
    writeHudFiles({640, 800});
    display(kW, kH);
    hud_InitColours();
    // The Escape box darkens the middle of the screen and hides the end box, so tests that need it
    // switch it on.
    hud_Flags()->escapeBox = 0;
  }
  void TearDown() override {
    // Takes the sources away before feed is destroyed with the fixture.
    hud_SetSources(nullptr);
    surf_SetTextHooks(font_DrawText, font_DrawTextRight, font_DrawTextCentred);
    app_display = savedDisplay;
    g_session = savedSession;
    game_SetViewRows(0, 0);
    *hud_Flags() = HudFlags{};
    hud_ClearImages();
    // The world goes before the item definitions, since its slots hold def pointers to them.
    dcb_ResetWorld();
    item_FreeDefs();
    GfxEnv::TearDown();
  }

  // Fills a world slot directly. Positions are fixed point with 16 fraction bits, so callers pass
  // metres shifted left by 16. Fields not set here, such as speed or control, keep their earlier
  // values when a slot is used again.
  DCB* place(DcbTable table, int slot, int32_t id, int32_t x, int32_t y) {
    DCB* d = dcb_At(table, slot);
    const int32_t index = item_FindById(id);
    d->itemIndex = index;
    d->def = item_Get(index);
    // Differs for each table and slot as long as slot numbers stay below 1000; slot 0 of the first
    // table would get 7000.
    d->serial = 7000 + uint32_t(slot) + uint32_t(table) * 1000;
    d->x = x;
    d->y = y;
    d->team = 1;
    std::snprintf(d->name, sizeof d->name, "Unit%d", slot);
    return d;
  }
  static void writeHudFiles(const std::vector<int>& widths) {
    for (KitHudFile& f : kit_HudFiles(widths)) writeFile(f.name, f.data);
  }
  void display(int w, int h) {
    app_display.width = w;
    app_display.height = h;
    // A plain grey whose top byte is 0. Halved it reads 0x00202020, so darkened and untouched
    // pixels are easy to tell apart.
    px.assign(size_t(w) * size_t(h), 0x00404040u);
    surf_Clear(s.get());
    ASSERT_TRUE(surf_Bind(s.get(), DrawSurfaceDesc{w, h, w * 4, px.data(), nullptr}));
    hud_Load(w);
  }
  // Assumes rows exactly width pixels apart, as display binds them.
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(s->width) + size_t(x)]; }
  // Clears the recorded texts but not the pixels, so what an earlier frame painted stays below the
  // new one.
  void draw() {
    g_texts.clear();
    hud_DrawOn(s.get());
  }
  // Gives the first match or null. The pointer is good until the next draw, which empties the
  // list.
  const Text* find(const std::string& t) const {
    for (const Text& x : g_texts)
      if (x.text == t) return &x;
    return nullptr;
  }
  int countOf(const std::string& t) const {
    int n = 0;
    for (const Text& x : g_texts) n += x.text == t;
    return n;
  }
  const HudLayout* L() const { return hud_Layout(); }
};

// Puts the brightness (r + 2g + b) / 4 into the top byte, as strip pixels carry it. For 0xff8000
// this is (255 + 256 + 0) >> 2 = 127, giving 0x7fff8000. The top byte of rgb must be 0, because
// the two are joined with OR.
uint32_t withL(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return ((b + 2 * g + r) >> 2) << 24 | rgb;
}

TEST_F(Hud, BlocksByWidthAreReadCaseBlindAndOnlyForTheLoadedWidth) {
  const std::string text = kit_DefFileText({"// comment", "gun_icon 1 2", "BEGIN 640", "GUN_ICON 10 20",
                                            "draw 1", "end", "begin 800", "Gun_Icon 30 40", "weapon_rounds 5",
                                            "map_radius 99999999999", "map 1 2 3 4", "unknown 7 7", "end",
                                            "pos_icon 77 77"});
  std::vector<uint8_t> bytes(text.begin(), text.end());
  hud_ParseLayout(bytes.data(), bytes.size(), 800);
  // Index 8 is gun_icon. A key with four numbers fills two neighbouring points, so map sets 5 and
  // 6 and weapon_rounds sets 14 and 15.
  EXPECT_EQ(L()->x[8], 30);
  EXPECT_EQ(L()->y[8], 40);
  EXPECT_EQ(L()->draw, 0);  // only the 640 block says "draw 1"
  EXPECT_EQ(L()->x[14], 5);
  EXPECT_EQ(L()->y[14], 0);  // missing numbers read 0
  EXPECT_EQ(L()->x[15], 0);
  EXPECT_EQ(L()->x[7], INT32_MAX);  // saturated
  EXPECT_EQ(L()->x[9], 0);          // outside any block
  EXPECT_EQ(L()->block, 0);
  int a = -1, b = -1;
  hud_GetLayoutPoint(5, &a, &b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // An index past the last point gives 0.
  hud_GetLayoutPoint(300, &a, &b);
  EXPECT_EQ(a, 0);
}

TEST_F(Hud, SampleBlocksAt800HoldThe800Places) {
  display(800, 600);
  const KitHudBlock block = kit_HudSampleBlock(800);
  EXPECT_EQ(L()->width, 800);
  EXPECT_EQ(L()->draw, 1);
  EXPECT_EQ(block.lines[4], "gun_icon " + std::to_string(L()->x[8]) + " " + std::to_string(L()->y[8]));
  // The view keeps the rows between the strips: it starts below the top strip and ends 600 minus
  // the height of the bottom one.
  EXPECT_EQ(game_ViewRows()->top, kit_HudTopHeight(800));
  EXPECT_EQ(game_ViewRows()->bottom, 600 - kit_HudBottomHeight(800));
  draw();
  const Text* wind = find("Wind: None");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->x, L()->x[24]);
  EXPECT_EQ(wind->y, L()->y[24]);
}

TEST_F(Hud, StripsAndMapAreaShowTheirColours) {
  draw();
  // Strip pixels carry their brightness in the top byte, hence withL; the untouched view keeps 0
  // there.
  EXPECT_EQ(at(5, 0), withL(KIT_HUD_TOP_COLOUR));
  EXPECT_EQ(at(kW - 1, kit_HudTopHeight(kW) - 1), withL(KIT_HUD_TOP_COLOUR));
  EXPECT_EQ(at(kW / 2, kit_HudTopHeight(kW) + 5), 0x00404040u);  // the view stays
  EXPECT_EQ(at(kW - 1, kH - 1), withL(KIT_HUD_BOTTOM_COLOUR));
  EXPECT_EQ(at(L()->x[5] + 2, L()->y[5] + 2), withL(KIT_HUD_MAP_COLOUR));
}

TEST_F(Hud, WithoutDrawOneNoStripsButBoxesStill) {
  // This layout has a block for the width but no "draw 1" line.
  writeFile("hud.def", kit_DefFileBuild(kit_DefFileText({"begin 640", "gun_icon 10 400", "end"}), false, 0));
  display(kW, kH);
  hud_Flags()->escapeBox = 1;
  draw();
  EXPECT_EQ(at(5, 0), 0x00404040u);
  EXPECT_EQ(at(kW - 1, kH - 1), 0x00404040u);
  EXPECT_EQ(find("Wind: None"), nullptr);
  EXPECT_EQ(at(kW / 2, 260), 0x00202020u);  // inside the Escape box: halved
  EXPECT_EQ(at(kW / 2, 100), 0x00404040u);
}

TEST_F(Hud, GunIconByPlayerWeapon) {
  // Several weapons can share a row, as 33 and 50 do, and -1 means no icon. No weapon in this list
  // gives row 18; the lookup by choice below does.
  struct Case {
    int32_t weapon, icon;
  } cases[] = {{33, 0}, {50, 0}, {27, 1}, {30, 2}, {15, 3}, {10, 4}, {28, 5}, {38, 6}, {4, 7},
               {14, 8}, {32, 9}, {5, 10}, {22, 11}, {1, 12}, {52, 13}, {47, 14}, {39, 15}, {41, 16},
               {48, 17}, {43, 19}, {45, 20}, {44, 21}, {0, -1}, {63, -1}, {-5, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(hud_GunIcon(c.weapon), c.icon) << c.weapon;
    player_State()->weapon = c.weapon;
    display(kW, kH);
    draw();
    // The icon is added onto the strip, so its own red is this pixel's red minus that of the bare
    // strip.
    const uint32_t p = at(L()->x[8] + 1, L()->y[8] + 1);
    const uint32_t base = withL(KIT_HUD_BOTTOM_COLOUR);
    // Icon row k holds index kit_HudIconIndex(k), whose ramp red is 255 * index / 256.
    if (c.icon < 0)
      EXPECT_EQ(p, base) << c.weapon;
    else
      EXPECT_EQ(int((p >> 16) & 0xff) - int((base >> 16) & 0xff), (255 * kit_HudIconIndex(c.icon)) >> 8) << c.weapon;
  }
  EXPECT_EQ(hud_GunIconByChoice(1), 18);
  EXPECT_EQ(hud_GunIconByChoice(36), 17);
  // Choice numbers are not weapon numbers: 4 has no icon as a choice but row 7 as a weapon.
  EXPECT_EQ(hud_GunIconByChoice(4), -1);
}

TEST_F(Hud, WeaponKindPicksCountAndBars) {
  // The kind alone decides what appears, since the readout is otherwise the same. Kind 6 shows NA
  // together with the chamber bar, and kinds 2 and 11 show a count without a rounds bar.
  struct Case {
    int32_t kind;
    bool na, count, rounds, chamber;
  } cases[] = {{0, true, false, false, false},  {8, true, false, false, false},  {12, true, false, false, false},
               {6, true, false, false, true},   {10, false, true, false, false}, {1, false, true, true, true},
               {13, false, true, true, true},   {2, false, true, false, true},   {11, false, true, false, true}};
  // The expected text is the character with code 1, a space and the count of 3 from the readout.
  const std::string countText = std::string(1, '\1') + " 3";
  for (const Case& c : cases) {
    feed.weapon = PlayerWeaponReadout{"x", c.kind, 3, 10, 1, 20, 1};
    display(kW, kH);
    draw();
    EXPECT_EQ(find("NA") != nullptr, c.na) << c.kind;
    EXPECT_EQ(find(countText) != nullptr, c.count) << c.kind;
    if (const Text* t = find(countText)) {
      EXPECT_EQ(t->mode, 2);
      EXPECT_EQ(t->x, L()->x[16]);
    }
    EXPECT_EQ(at(L()->x[14], L()->y[14]) == kOrange, c.rounds) << c.kind;
    EXPECT_EQ(at(L()->x[12], L()->y[12]) == kOrange, c.chamber) << c.kind;
  }
}

TEST_F(Hud, RoundsBarFollowsTheMagazine) {
  // num / den is the filled share of the bar: 10 of 20 is half. A capacity of 0 counts as full
  // instead of dividing by zero, 99 of 20 is held at full and -4 at empty.
  struct Case {
    int32_t rounds, capacity;
    int64_t num, den;
  } cases[] = {{10, 20, 1, 2}, {0, 20, 0, 1}, {20, 20, 1, 1}, {5, 0, 1, 1}, {99, 20, 1, 1}, {-4, 20, 0, 1}};
  for (const Case& c : cases) {
    feed.weapon = PlayerWeaponReadout{"x", 1, 2, c.rounds, 0, c.capacity, 1};
    draw();
    const int x0 = L()->x[14], x1 = L()->x[15], y = L()->y[14];
    const int len = int((x1 - x0) * c.num / c.den);
    int drawn = 0;
    // Looks two pixels past the end so that a bar that is too long fails as well.
    for (int x = x0; x < x1 + 2; x++) drawn += at(x, y) == kOrange;
    EXPECT_EQ(drawn, len) << c.rounds << "/" << c.capacity;
    display(kW, kH);
  }
}

TEST_F(Hud, GunNameInRedWhenTheWeaponCannotFire) {
  player_State()->weapon = 5;
  feed.weapon = PlayerWeaponReadout{"x", 1, 2, 3, 1, 10, 0};
  draw();
  bool red = false;
  // Looks for the place and the colour, not the wording of the gun's name.
  for (const Text& t : g_texts) red = red || (t.x == L()->x[11] && t.y == L()->y[11] && t.colour == 0xff0000);
  EXPECT_TRUE(red);
  EXPECT_EQ(at(L()->x[12], L()->y[12]), 0xff0000u);  // the chamber bar in the name's colour
}

TEST_F(Hud, WaypointRangeInMetresOrKilometres) {
  // Offsets are in metres from the soldier at the origin. 600 and 800 make exactly 1000, which
  // already reads as 1km+, while 999 stays in metres; 1500 is cut down to whole kilometres.
  struct Case {
    int32_t dx, dy;
    const char* range;
  } cases[] = {{999, 0, "  RANGE: 999m"}, {1500, 0, "  RANGE: 1km+"}, {600, 800, "  RANGE: 1km+"},
               {-300, -400, "  RANGE: 500m"}};
  for (const Case& c : cases) {
    DCB* wp = place(DCB_MARKERS, 3, 6006, c.dx << 16, c.dy << 16);
    wp->z = 12 << 16;
    std::snprintf(wp->name, sizeof wp->name, "Ridge");
    feed.nav = wp;
    draw();
    const Text* t = find(c.range);
    ASSERT_NE(t, nullptr) << c.range;
    EXPECT_EQ(t->x, L()->x[20]);
    EXPECT_EQ(t->y, L()->y[20]);
    EXPECT_NE(find("  ELEVATION: 12m"), nullptr);
    // Heading and grid read NA even with a waypoint; range and elevation are the values filled in.
    EXPECT_NE(find("  HEADING: NA"), nullptr);
    EXPECT_NE(find("  GRID: NA"), nullptr);
  }
  feed.nav = nullptr;
  draw();
  for (const char* t : {"NO WAYPOINT", "  HEADING: NA", "  GRID: NA", "  RANGE: NA", "  ELEVATION: NA"})
    EXPECT_NE(find(t), nullptr) << t;
}

TEST_F(Hud, WaypointNameLineNumbersThePointByItsPlaceInTheList) {
  // Slots 4 to 6 give the names Unit4 to Unit6, and the list position counts from 1. The fourth
  // point is left out of the list, so its line has no number.
  DCB* points[3];
  for (int i = 0; i < 3; i++) points[i] = place(DCB_MARKERS, 4 + i, 6006, (10 + i) << 16, 0);
  DCB* other = place(DCB_MARKERS, 8, 6006, 0, 10 << 16);
  player_SetNavigation(points, 3);
  // Looked up rather than written out, so the test does not depend on the wording of the text
  // table.
  const std::string word = game_Text("Overlays", "STROVER55");
  struct Case {
    DCB* nav;
    std::string line;
  } cases[] = {{points[0], word + "1: Unit4"}, {points[2], word + "3: Unit6"}, {other, word + ": Unit8"}};
  for (const Case& c : cases) {
    feed.nav = c.nav;
    draw();
    const Text* t = find(c.line);
    ASSERT_NE(t, nullptr) << c.line;
    EXPECT_EQ(t->x, L()->x[17]);
    EXPECT_EQ(t->y, L()->y[17]);
  }
  player_SetNavigation(nullptr, 0);
}

TEST_F(Hud, BearingDotSitsOnTheMapRadius) {
  DCB* wp = place(DCB_MARKERS, 3, 6006, 100 << 16, 0);  // due east
  feed.nav = wp;
  draw();
  // Points 5 and 6 are opposite corners of the map, so their mean is its centre. East is to the
  // right, at the distance held in x of point 7.
  const int cx = (L()->x[5] + L()->x[6]) / 2, cy = (L()->y[5] + L()->y[6]) / 2;
  EXPECT_EQ(at(cx + L()->x[7], cy), kOrange);
}

TEST_F(Hud, StanceAndCarriedIcons) {
  const uint32_t base = withL(KIT_HUD_BOTTOM_COLOUR);
  // The red that the icon adds to the bare strip, one pixel inside the given layout point.
  auto red = [&](int point) { return int((at(L()->x[point] + 1, L()->y[point] + 1) >> 16) & 0xff) - int((base >> 16) & 0xff); };
  // The ramp red of icon row k's index.
  auto rowRed = [](int k) { return (255 * kit_HudIconIndex(k)) >> 8; };
  struct Stance {
    // When both bits are set, prone wins over crouch.
    uint32_t control;
    int row;
  } stances[] = {{DCB_C_PRONE, 0}, {DCB_C_CROUCH, 1}, {0, 2}, {DCB_C_PRONE | DCB_C_CROUCH, 0}};
  for (const Stance& c : stances) {
    me->control = c.control;
    display(kW, kH);
    draw();
    EXPECT_EQ(red(9), rowRed(c.row)) << c.control;
  }
  // The last case carries something that has no icon, so the strip must stay bare. None of these
  // ids gives row 1.
  struct Carry {
    int32_t id, row;
  } carries[] = {{4038, 0}, {4008, 2}, {4077, 3}, {4021, 4}, {4034, 5}, {4035, 6}, {kSoldier, -1}};
  for (const Carry& c : carries) {
    DCB* thing = place(DCB_ITEMS, 2, c.id, 0, 0);
    me->carried = dcb_Ref(thing);
    display(kW, kH);
    draw();
    if (c.row < 0) {
      EXPECT_EQ(at(L()->x[22] + 1, L()->y[22] + 1), base) << c.id;
    } else {
      EXPECT_EQ(red(22), rowRed(c.row)) << c.id;
    }
  }
}

TEST_F(Hud, CompassNames) {
  // Each name covers 45 degrees around its direction, so the border between NW and N lies between
  // 337 and 338. Negative angles wrap: -100000 is 80 after whole turns, hence E, and INT32_MIN,
  // which cannot be negated, is 232, hence SW.
  struct Case {
    int32_t degrees;
    const char* name;
  } cases[] = {{0, "N"},   {338, "N"},    {337, "NW"}, {-68, "W"},  {-23, "NW"},
               {90, "E"},  {720, "N"},    {-100000, "E"}, {INT32_MIN, "SW"}, {202, "S"}, {203, "SW"}};
  for (const Case& c : cases) EXPECT_STREQ(hud_CompassName(c.degrees), c.name) << c.degrees;
}

TEST_F(Hud, WindLine) {
  wthr_SetWind(337, 12);
  draw();
  EXPECT_NE(find("Wind: NW, 12kph"), nullptr);
}

TEST_F(Hud, PanelRoundsDownAndHalvesWithItsOutline) {
  std::fill(px.begin(), px.end(), 0x80808080u);
  // 1024 virtual = 640 px: virtual 102 -> pixel 63 -> 60; 230 -> 143 -> 140.
  game_DrawPanel(s.get(), 102, 100, 230, 200, 10, 0);
  EXPECT_EQ(at(59, 100), 0x80808080u);
  EXPECT_EQ(at(60, 100), 0x40404040u);
  EXPECT_EQ(at(139, 100), 0x40404040u);
  EXPECT_EQ(at(140, 100), 0x80808080u);
  std::fill(px.begin(), px.end(), 0x80808080u);
  game_DrawPanel(s.get(), 102, 100, 230, 200, 10, 1);
  EXPECT_EQ(at(60, 62), kOrange);  // corner
  // Virtual row 200 is pixel row 200 * 480 / 768 = 125, which lies just outside, so the last row
  // of the panel is 124.
  EXPECT_EQ(at(139, 124), kOrange);
  EXPECT_EQ(at(100, 100), 0x40404040u);
  std::fill(px.begin(), px.end(), 0x80808080u);
  game_DrawPanel(s.get(), 100, 100, 102, 200, 10, 1);  // one column after rounding
  // Both edges round down to column 60, so the panel has no width and not even its outline may
  // appear.
  for (uint32_t p : px) ASSERT_EQ(p, 0x80808080u);
}

TEST_F(Hud, PanelHalvesEveryPixelOfRowsOfAnyLength) {
  // Virtual x ranges whose rounded pixel rows are 4 to 84 pixels long, so
  // every remainder after whole steps of several pixels is met; each pixel
  // differs, so a lane halved twice or left out shows.
  const struct {
    int x0, x1;  // virtual
  } cases[] = {{64, 71}, {64, 77}, {64, 84}, {64, 90}, {160, 192}, {160, 198}, {0, 135}, {512, 1023}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x0);
    // Multiplying by an odd number modulo 2 to the 32 gives each index a different value.
    for (size_t i = 0; i < px.size(); i++) px[i] = uint32_t(i * 2654435761u);
    const std::vector<uint32_t> old = px;
    game_DrawPanel(s.get(), c.x0, 100, c.x1, 140, 10, 0);
    // Clearing the two low bits rounds down to a multiple of four: virtual 71 is pixel 44, and
    // virtual 77 is pixel 48.
    const int p0 = (c.x0 * kW / 1024) & ~3, p1 = (c.x1 * kW / 1024) & ~3;
    ASSERT_GE(p1 - p0, 4);
    for (int y = 60; y < 90; y++)
      for (int x = 0; x < kW; x++) {
        const size_t i = size_t(y) * kW + size_t(x);
        // Virtual rows 100 and 140 are pixel rows 62 and 87, and the lower edge is exclusive.
        const bool inside = x >= p0 && x < p1 && y >= 62 && y < 87;
        // The mask removes the bit that the shift carries from one byte into the next lower one;
        // without it an odd red would add 0x80 to green.
        ASSERT_EQ(px[i], inside ? (old[i] >> 1) & 0x7f7f7f7fu : old[i]) << x << "," << y;
      }
  }
}

TEST_F(Hud, BreathBarAndLabel) {
  // The label appears in all cases, but by 2880 ticks it is red and the bar is gone.
  struct Case {
    int32_t ticks;
    uint32_t colour;
    bool bar;
  } cases[] = {{1440, 0x0000ffffu, true}, {2240, 0x0000ffffu, true}, {2880, 0xffff0000u, false},
               {5000, 0xffff0000u, false}};
  // A layout without strips leaves the background plain, so the count below finds bar pixels
  // alone.
  writeFile("hud.def", kit_DefFileBuild(kit_DefFileText({"begin 640", "end"}), false, 0));
  for (const Case& c : cases) {
    display(kW, kH);
    feed.breath = c.ticks;
    draw();
    const Text* t = find("Breath");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->colour, c.colour);
    // Virtual 512 +- e at y 20: 1440 ticks make e = 50, 100 units wide.
    const int row = (game_ViewRows()->top768 + 20) * kH / 768 + 2;
    int n = 0;
    for (int x = 0; x < kW; x++) n += at(x, row) == c.colour;
    if (c.ticks == 1440) {
      // 462 * 640 / 1024 is pixel 288 and 562 * 640 / 1024 is pixel 351, so the bar covers 63
      // pixels.
      EXPECT_EQ(n, 351 - 288);  // 462..562 virtual
    }
    EXPECT_EQ(n > 0, c.bar) << c.ticks;
  }
}

TEST_F(Hud, TheHighestOfTwoHills) {
  g_session.gameType = 3;
  DCB* a = place(DCB_MARKERS, 5, 6006, 5 << 16, 0);
  // For a hill, speed holds the radius. The value falls from 100 at the centre to 0 at the edge: 5
  // of 10 metres gives 50, and 2 of 10 gives 80.
  a->speed = 10 << 16;  // 50
  DCB* b = place(DCB_MARKERS, 6, 6006, 0, 2 << 16);
  b->speed = 10 << 16;  // 80
  DCB* c = place(DCB_MARKERS, 7, 6006, 0, 0);
  // The soldier stands exactly on this marker, so it would win with 100 if a negative radius
  // counted.
  c->speed = -5;  // ignored
  EXPECT_EQ(hud_HillValue(), 80);
  draw();
  EXPECT_NE(find(" 80%"), nullptr);
  // With a radius of 1 the soldier, 2 metres away, is outside; with the other radius at 0 no hill
  // is left and the value is -1.
  b->speed = 1 << 16;  // outside
  a->speed = 0;
  EXPECT_EQ(hud_HillValue(), -1);
}

TEST_F(Hud, EndBoxOrScoreboardByGameType) {
  // The scoreboard needs both a multiplayer session and one of the types 1, 2, 5 or 8. Type 0 and
  // type 9 get the end box even in multiplayer.
  struct Case {
    int multiplayer, type;
    bool board;
  } cases[] = {{0, 0, false}, {1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 5, true}, {1, 8, true}, {1, 9, false}};
  feed.roundOver = 1;
  feed.board.count = 2;
  // Both rows point at slot 0, the local soldier Unit0, so the rank tells the rows apart.
  feed.board.organic[0] = 0;
  feed.board.organic[1] = 0;
  for (const Case& c : cases) {
    g_session.multiplayer = c.multiplayer;
    g_session.gameType = c.type;
    draw();
    EXPECT_EQ(find(" 1 Unit0") != nullptr, c.board) << c.type;
  }
  hud_Flags()->escapeBox = 1;  // the Escape box hides the end box
  g_session.multiplayer = 0;
  draw();
  EXPECT_EQ(find(" 1 Unit0"), nullptr);
}

TEST_F(Hud, ScorePages) {
  g_session.multiplayer = 1;
  g_session.gameType = 1;
  feed.roundOver = 1;
  // The organic entries are all 0 from the start, so 20 rows read Unit0 with ranks 1 to 20. A page
  // holds 16, which leaves 17 to 20 for page 1.
  feed.board.count = 20;
  hud_SetScorePage(1);
  EXPECT_EQ(hud_Flags()->scorePage, 1);
  draw();
  EXPECT_EQ(find("16 Unit0"), nullptr);
  EXPECT_NE(find("17 Unit0"), nullptr);
  EXPECT_NE(find("20 Unit0"), nullptr);
  EXPECT_EQ(find("21 Unit0"), nullptr);
  // A page past the end is held at the last one and a negative page at 0.
  hud_SetScorePage(7);
  EXPECT_EQ(hud_Flags()->scorePage, 1);
  hud_SetScorePage(-1);
  EXPECT_EQ(hud_Flags()->scorePage, 0);
  // Exactly 16 rows fill page 0, so there is no page 1 to go to.
  feed.board.count = 16;
  hud_SetScorePage(1);
  EXPECT_EQ(hud_Flags()->scorePage, 0);
}

TEST_F(Hud, ServerBoxUnderTheEndBoxRunsExit) {
  feed.hostLeft = 1;
  // A lost host alone runs nothing; the round must be over as well.
  draw();
  EXPECT_TRUE(feed.ran.empty());
  feed.roundOver = 1;
  draw();
  ASSERT_EQ(feed.ran.size(), 1u);
  EXPECT_EQ(feed.ran[0], "exit");
}

TEST_F(Hud, GoalsDrawnTwiceWithAShadow) {
  // Without strips the recorded texts are those of the goals page, which makes the pairing below
  // possible.
  writeFile("hud.def", kit_DefFileBuild(kit_DefFileText({"begin 640", "end"}), false, 0));
  display(kW, kH);
  hud_Flags()->goals = 1;
  g_session.gameType = 1;  // goals show in co-operative games only
  draw();
  EXPECT_TRUE(g_texts.empty());
  g_session.gameType = 0;
  draw();
  ASSERT_EQ(g_texts.size() % 2, 0u);
  ASSERT_GE(g_texts.size(), 4u);  // the two headings at least
  // Texts come in pairs: first the dark shadow, one pixel right and down, then the text over it.
  // The other order would put the shadow on top.
  for (size_t i = 0; i < g_texts.size(); i += 2) {
    EXPECT_EQ(g_texts[i].colour, 0x402000u);
    EXPECT_EQ(g_texts[i].x, g_texts[i + 1].x + 1);
    EXPECT_EQ(g_texts[i].y, g_texts[i + 1].y + 1);
    EXPECT_EQ(g_texts[i + 1].mode, 1);
  }
  // Index 1 is the first real text; its right edge at virtual 1000 is pixel 625.
  EXPECT_EQ(g_texts[1].x, 1000 * kW / 1024);
  EXPECT_EQ(g_texts[1].colour, 0xffffffffu);
}

TEST_F(Hud, HostilePlacesWriteNothingOutsideTheSurface) {
  std::vector<std::string> lines = {"begin 320", "draw 1"};
  for (const char* k : {"chat_message", "sys_message", "map", "gun_icon", "pos_icon", "weapon_name",
                        "weapon_chamber", "weapon_rounds", "weapon_clips", "waypoint_name", "carrying_icon",
                        "extra1", "extra2", "map_radius"})
    lines.push_back(std::string(k) + " -100000 100000 100000 -100000");
  lines.push_back("end");
  writeFile("hud.def", kit_DefFileBuild(kit_DefFileText(lines), false, 0));
  writeHudFiles({320});
  // A 320x240 surface inside a guarded buffer with a wider pitch.
  const int pitch = 400;
  // 260 rows of 400 leave ten guard rows above and below the surface and 80 guard columns to its
  // right.
  std::vector<uint32_t> buf(size_t(pitch) * 260, 0x5a5a5a5au);
  // Set by hand because display would bind px with rows exactly as wide as the surface, leaving no
  // guard.
  app_display.width = 320;
  app_display.height = 240;
  surf_Clear(s.get());
  // The pitch is in bytes, and the first surface row is row 10 of the buffer.
  ASSERT_TRUE(surf_Bind(s.get(), DrawSurfaceDesc{320, 240, pitch * 4, buf.data() + pitch * 10, nullptr}));
  hud_Load(320);
  feed.weapon = PlayerWeaponReadout{"x", 1, 2, 3, 1, 10, 1};
  feed.nav = place(DCB_MARKERS, 3, 6006, 100000 << 8, 5);
  feed.breath = 100;
  feed.countdown = 5;
  feed.prompt = 1;
  feed.paused = 1;
  feed.roundOver = 1;
  feed.lines[0] = {"a", "b", "c"};
  hud_Flags()->oldMessages = hud_Flags()->audioMacros = hud_Flags()->goals = hud_Flags()->escapeBox = 1;
  player_State()->weapon = 33;
  // The recorders write no pixels, so the real text functions are put back to be checked as well.
  surf_SetTextHooks(font_DrawText, font_DrawTextRight, font_DrawTextCentred);
  hud_DrawOn(s.get());
  for (int y = 0; y < 260; y++)
    for (int x = 0; x < pitch; x++) {
      const bool inside = y >= 10 && y < 250 && x < 320;
      if (!inside) {
        ASSERT_EQ(buf[size_t(y) * pitch + size_t(x)], 0x5a5a5a5au) << x << "," << y;
      }
    }
}

TEST_F(Hud, MapToggleGoesToFourAndBack) {
  // Below 4 the toggle switches to 4 and remembers 2 for the way back.
  app_display.resolution = 2;
  hud_ToggleMapMode();
  EXPECT_EQ(hud_Flags()->bigMap, 1);
  EXPECT_EQ(app_display.resolution, 4);
  hud_ToggleMapMode();
  EXPECT_EQ(hud_Flags()->bigMap, 0);
  EXPECT_EQ(app_display.resolution, 2);
  ASSERT_EQ(feed.ran.size(), 2u);
  app_display.resolution = 5;  // at 4 or more the mode stays
  hud_ToggleMapMode();
  hud_ToggleMapMode();
  // The count is still 2, so neither of these toggles asked for a mode change.
  EXPECT_EQ(feed.ran.size(), 2u);
  g_session.multiplayer = 1;
  g_session.localPlayer = 0;  // a dedicated server
  // The two toggles before left bigMap at 0, so a refused toggle shows as an unchanged 0.
  hud_ToggleMapMode();
  EXPECT_EQ(hud_Flags()->bigMap, 0);
}

TEST_F(Hud, ChatAndSystemLinesAtTheirPlaces) {
  feed.lines[0] = {"one", "two", "three", "four"};
  feed.lines[1] = {"sys"};
  draw();
  const Text* two = find("two");
  const Text* four = find("four");
  ASSERT_NE(two, nullptr);
  ASSERT_NE(four, nullptr);
  // Three chat lines fit, so the oldest of the four is dropped and "two" takes the first place.
  EXPECT_EQ(find("one"), nullptr);
  EXPECT_EQ(two->x, L()->x[1] + 2);
  EXPECT_EQ(two->y, L()->y[1]);
  // Lines are 12 pixels apart at width 640, scaled with the width; "four" is two lines further
  // down, at 24.
  EXPECT_EQ(four->y, L()->y[1] + 2 * kW * 12 / 640);
  const Text* sys = find("sys");
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->x, L()->x[3] + 2);
}

TEST_F(Hud, PauseAndPromptBoxes) {
  feed.paused = 1;
  feed.prompt = 1;
  draw();
  EXPECT_NE(find("Say"), nullptr);
  // Bits 4 and 5 of the frame counter drive the cursor: in each 64 frames it is missing for 16 and
  // shown for 48.
  const bool blink = (hud_FrameCounter() & 0x30) != 0;
  EXPECT_NE(find(blink ? "hello_" : "hello"), nullptr);
}

TEST_F(Hud, ConvertReadsTheSameProbePixels) {
  // The comparison needs an outside program, so it is skipped where that is not installed.
  if (!haveConvert()) GTEST_SKIP() << "no /usr/bin/convert";
  feed.weapon = PlayerWeaponReadout{"x", 1, 2, 10, 1, 20, 1};
  player_State()->weapon = 27;
  draw();
  FILE* f = std::fopen("frame.ppm", "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
  for (uint32_t p : px) {
    // The PPM format wants red, green and blue bytes in this order; the top byte of the pixel is
    // dropped.
    const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  // Closed before the program starts, because unwritten buffered pixels would be missing from the
  // file.
  std::fclose(f);
  const int probes[][2] = {{5, 0}, {L()->x[8] + 1, L()->y[8] + 1}, {L()->x[14], L()->y[14]}, {L()->x[5] + 2, L()->y[5] + 2}};
  for (const auto& p : probes) {
    char cmd[256];
    // Doubled percent signs reach the command as single ones. The program reports channels from 0
    // to 1, so each is multiplied by 255 and rounded to get the byte back.
    std::snprintf(cmd, sizeof cmd, "/usr/bin/convert frame.ppm -format '%%[fx:round(255*p{%d,%d}.r)] %%[fx:round(255*p{%d,%d}.g)] %%[fx:round(255*p{%d,%d}.b)]' info: > probe.txt",
                  p[0], p[1], p[0], p[1], p[0], p[1]);
    ASSERT_EQ(std::system(cmd), 0);
    FILE* in = std::fopen("probe.txt", "r");
    ASSERT_NE(in, nullptr);
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(std::fscanf(in, "%d %d %d", &r, &g, &b), 3);
    std::fclose(in);
    const uint32_t v = at(p[0], p[1]);
    EXPECT_EQ(r, int((v >> 16) & 0xff));
    EXPECT_EQ(g, int((v >> 8) & 0xff));
    EXPECT_EQ(b, int(v & 0xff));
  }
}

}  // namespace
