// The HUD: "hud.def", the images per screen width, the colours, and the two
// strips with the weapon, waypoint and information read-outs.
#include "hud/hud.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/math.h"
#include "core/session.h"
#include "core/util.h"
#include "gfx2d/surf.h"
#include "gfx2d/tex.h"
#include "hud/font.h"
#include "hud/hud_internal.h"
#include "hud/mapv.h"
#include "platform/blit.h"
#include "render/modelbin.h"
#include "shell/app.h"
#include "world/dcb.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/item.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/player.h"
#include "world/textnum.h"
#include "world/wthr.h"

namespace {

// Positions are kept by point number in x[] and y[], with kKeys mapping the names in the file to
// numbers. x[7] is an exception: it holds the map radius, not a column.
HudLayout g_layout;
HudColours g_colours;

// Fixed buffers for the decoded images. A size of zero marks an image as missing, and the drawing
// helpers then skip it.
struct Images {
  uint32_t top[HUD_STRIP_PIXELS];
  uint32_t bottom[HUD_STRIP_PIXELS];
  uint8_t weap[HUD_WEAP_BYTES];
  uint8_t pos[HUD_POS_BYTES];
  uint8_t itm[HUD_ITM_BYTES];
  uint8_t rad[HUD_RAD_BYTES];
  // These six must stay together in this order: hud_ClearImages wipes them with one memset
  // starting at topSize.
  HudImageSize topSize, bottomSize, weapSize, posSize, itmSize, radSize;
  // One ramp per icon image, in the order weap, pos, itm, rad.
  uint32_t ramp[4][256];
};
Images g_img;

// Filled by hud_ResetMission; the names are empty strings until then.
char g_gunNames[HUD_GUN_SLOTS][HUD_GUN_NAME_LEN];
uint32_t g_frames;
DCB* g_target;

constexpr uint32_t kOrange = 0xff8000;

// Compares without regard to ASCII case. The terminator test comes after the equality test, so
// reaching it means both strings ended together.
bool caseEq(const char* a, const char* b) {
  for (;; a++, b++) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    const int la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca, lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
    if (la != lb) return false;
    if (!ca) return true;
  }
}

// HUD icons by player weapon number (0..63).
int32_t iconOf(int32_t w) {
  // The result is a row of the weapon image, which holds 22 icons. Weapons without an icon give
  // -1, which drawIcon ignores.
  switch (w) {
    case 33: case 34: case 49: case 50: return 0;
    case 27: return 1;
    case 29: case 30: return 2;
    case 15: return 3;
    case 6: case 7: case 10: return 4;
    case 28: return 5;
    case 37: case 38: return 6;
    case 4: return 7;
    case 12: case 13: case 14: return 8;
    case 32: return 9;
    case 5: return 10;
    case 20: case 21: case 22: return 11;
    case 1: case 2: return 12;
    case 11: case 51: case 52: return 13;
    case 47: return 14;
    case 39: return 15;
    case 40: case 41: return 16;
    case 48: return 17;
    case 43: return 19;
    case 45: return 20;
    case 44: return 21;
    default: return -1;
  }
}

// Same icon rows as iconOf but reached from a different numbering: choice 5 and player weapon 4
// both give row 7. The two kinds of number must not be mixed.
int32_t iconOfChoice(int32_t c) {
  switch (c) {
    case 1: return 18;
    case 2: case 3: return 12;
    case 5: return 7;
    case 6: return 10;
    case 8: case 9: return 4;
    case 10: return 13;
    case 11: return 8;
    case 12: return 3;
    case 15: return 11;
    case 19: return 1;
    case 20: return 5;
    case 21: return 2;
    case 23: return 9;
    case 24: return 6;
    case 26: case 27: case 37: case 38: return 0;
    case 28: return 15;
    case 29: return 16;
    case 31: return 19;
    case 32: return 21;
    case 33: return 20;
    case 35: return 14;
    case 36: return 17;
    default: return -1;
  }
}

// Missing tokens read as 0, so a layout line with too few numbers puts the rest at 0.
int32_t num(const TokenList* list, int i) {
  if (i >= list->count || !list->tokens[i]) return 0;
  return textnum_Int(list->tokens[i]);
}

// Point numbers stay within the arrays.
void setPoint(int n, int32_t x, int32_t y) {
  if (n < 0 || n >= HUD_POINTS) return;
  g_layout.x[n] = x;
  g_layout.y[n] = y;
}

// A key with two pairs fills point first and the one after it, so the next key must leave that
// number free.
struct PointKey {
  const char* key;
  int first;
  int pairs;  // 1: x y, 2: x1 y1 x2 y2
};
// Number 7 is left out because map_radius uses its x. The drawing code addresses points by these
// literal numbers, so a renumbering has to be made in both places.
constexpr PointKey kKeys[] = {
    {"chat_message", 1, 2},   {"sys_message", 3, 2},      {"map", 5, 2},
    {"gun_icon", 8, 1},       {"pos_icon", 9, 1},         {"weapon_name", 11, 1},
    {"weapon_chamber", 12, 2}, {"weapon_rounds", 14, 2},  {"weapon_clips", 16, 1},
    {"waypoint_name", 17, 1}, {"waypoint_heading", 18, 1}, {"waypoint_grid", 19, 1},
    {"waypoint_dist", 20, 1}, {"waypoint_elev", 21, 1},   {"carrying_icon", 22, 1},
    {"extra1", 23, 1},        {"extra2", 24, 1},          {"extra3", 25, 1},
    {"extra4", 26, 1},        {"extra5", 27, 1},
};

// Loads an 8-bit image into a fixed buffer; false (buffer empty) when it is
// missing or larger than the buffer.
bool loadImage(const char* name, uint8_t* buffer, int limit, HudImageSize* size, TexImage8* keep) {
  TexImage8 tex;
  tex_ClearPcx(&tex);
  if (tex_LoadPcx(&tex, name) != TEX_OK) return false;
  // The pixel count is checked before the copy, as the buffers have a fixed size.
  const bool fits = tex.pixels && tex.width > 0 && tex.height > 0 && tex.pixelCount <= limit;
  if (fits) {
    std::memcpy(buffer, tex.pixels, size_t(tex.pixelCount));
    size->width = tex.width;
    size->height = tex.height;
    if (keep) {
      std::memcpy(keep->name, tex.name, sizeof keep->name);
      keep->palette = nullptr;
    }
  }
  if (fits && keep) {
    // The caller wants the palette: hand it over through a copy.
    static uint32_t palette[256];
    // Copied before tex_FreePcx, which releases the image the palette belongs to. The copy is
    // static: the next load that asks for a palette overwrites it, and the caller must not free
    // it.
    std::memcpy(palette, tex.palette, sizeof palette);
    keep->palette = palette;
  }
  tex_FreePcx(&tex);
  return fits;
}

void loadStrip(const char* name, uint32_t* buffer, HudImageSize* size) {
  // Static scratch space for the palette indexes, so this function cannot run on two threads at
  // once.
  static uint8_t indices[HUD_STRIP_PIXELS];
  TexImage8 pal{};
  *size = HudImageSize{};
  HudImageSize s{};
  if (!loadImage(name, indices, HUD_STRIP_PIXELS, &s, &pal) || !pal.palette) return;
  uint32_t lut[256];
  for (int i = 0; i < 256; i++) {
    const uint32_t c = pal.palette[i];
    const uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    // Brightness with green counted twice goes into the top byte. For 0xff8000 it is (0 + 256 +
    // 255) >> 2 = 127, giving 0x7fff8000.
    const uint32_t l = (b + 2 * g + r) >> 2;
    lut[i] = l << 24 | r << 16 | g << 8 | b;
  }
  const int n = s.width * s.height;
  // The size is stored after the pixels are converted, so a failed load leaves it at zero and the
  // strip is not drawn.
  for (int i = 0; i < n; i++) buffer[i] = lut[indices[i]];
  *size = s;
}

// Turns an 8-bit icon pixel into a shade of orange with its brightness in the top byte. Index 128
// gives red 127, green 64 and brightness (127 + 128) >> 2 = 63.
void buildRamp(uint32_t* ramp) {
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t r = (255 * i) >> 8, g = (128 * i) >> 8;
    const uint32_t l = (r + 2 * g) >> 2;
    ramp[i] = l << 24 | r << 16 | g << 8;
  }
}

// Copies a strip row by row from a first row, cut to the surface.
void copyStrip(DrawSurface* s, const uint32_t* pixels, const HudImageSize& size, int firstRow) {
  if (size.width <= 0 || size.height <= 0) return;
  const int w = size.width < s->width ? size.width : s->width;
  // firstRow is negative when the bottom strip is taller than the surface. The copy then starts at
  // surface row 0, and the source skips the rows that fell off the top.
  const int from = std::max(firstRow, 0), to = std::min(firstRow + size.height, s->height);
  if (from >= to) return;
  // The surface's rows lie a pitch apart: one frame copy, spread over the
  // drawing threads when big.
  plat_CopyFrame32(s->rows[from], s->pitch, pixels + size_t(from - firstRow) * size_t(size.width), size.width * 4, w,
                   to - from);
}

// Row `row` of an icon strip of `rows` rows, added at a pixel place.
void drawIcon(DrawSurface* s, const uint8_t* image, const HudImageSize& size, int rows, int row,
              int x, int y, const uint32_t* ramp) {
  // The row test also catches the -1 that the icon lookups return for "no icon".
  if (row < 0 || row >= rows || size.width <= 0 || size.height <= 0) return;
  // Icons are stacked with equal heights: an image of 440 rows with 22 icons has 20 rows each, and
  // icon 3 starts at row 60.
  const int h = size.height / rows;
  if (h <= 0) return;
  surf_AddBlit8(s, x, y, image + size_t(row) * size_t(h) * size_t(size.width), size.width, h, ramp);
}

const HudFont* small() { return hud_FontSmall(); }

// Pixel-place text (layout points): converted to virtual for the font call.
void textAtPixel(DrawSurface* s, int px, int py, const char* text, uint32_t colour, int mode) {
  // Far-off places draw nothing either way; held near the surface they keep
  // the font's own sums small.
  auto hold = [](int v) { return v < -65536 ? -65536 : v > 65536 ? 65536 : v; };
  surf_DrawText(s, hold(px), hold(py), 0, text, small(), colour, mode);
}

// Line spacing for the message logs, 12 pixels at a width of 640 and in proportion elsewhere: 800
// gives 15, 1024 gives 19.
int32_t step(const DrawSurface* s) { return int32_t(int64_t(s->width) * 12 / 640); }

void drawLogLines(DrawSurface* s, int log, int lines, int64_t x, int64_t y, int32_t dy) {
  for (int k = 0; k < lines; k++) {
    uint32_t colour = 0;
    // Indexes run backwards down the screen: of three lines the top one asks for entry 2 and the
    // bottom one for entry 0. An absent entry leaves its row empty.
    const char* t = hud_Src().logLine(log, lines - 1 - k, &colour);
    if (!t) continue;
    textAtPixel(s, int(textnum_Clamp32(x)), int(textnum_Clamp32(y + int64_t(k) * dy)), t, colour, 0);
  }
}

void drawTopStrip(DrawSurface* s) {
  copyStrip(s, g_img.top, g_img.topSize, 0);
  const int32_t d = step(s);
  // The left and top of each message box are used here, with the text set in by 2 pixels; the line
  // count is fixed at 3 whatever the box height.
  drawLogLines(s, 0, 3, int64_t(g_layout.x[1]) + 2, g_layout.y[1], d);
  drawLogLines(s, 1, 3, int64_t(g_layout.x[3]) + 2, g_layout.y[3], d);
}

bool multiplayer() { return g_session.multiplayer != 0; }

// Without a local soldier the side is 0, which ends in orange. Game types 2, 4 and 8 accept any
// side hud_SideColour knows, types 5 to 7 just sides 1 and 2.
uint32_t nameColour() {
  const DCB* me = obj_LocalSoldier();
  const int32_t t = g_session.gameType;
  const int32_t side = me ? me->team : 0;
  if (!multiplayer()) return kOrange;
  if (t == 2 || t == 4 || t == 8) return hud_SideColour(side);
  if ((t == 5 || t == 6 || t == 7) && (side == 1 || side == 2)) return hud_SideColour(side);
  return kOrange;
}

void drawWeaponTexts(DrawSurface* s) {
  const PlayerState* ps = player_State();
  // Without a player state the number is -1, for which the icon lookup draws nothing and
  // hud_GunName returns an empty string.
  const int32_t weapon = ps ? ps->weapon : -1;
  drawIcon(s, g_img.weap, g_img.weapSize, 22, iconOf(weapon), g_layout.x[8], g_layout.y[8], g_img.ramp[0]);
  PlayerWeaponReadout info{};
  hud_Src().weapon(&info);
  // The name and the chamber bar share this colour and turn red while the read-out is not marked
  // as shown; the count and rounds bar stay orange.
  const uint32_t colour = info.shown ? kOrange : 0xff0000;
  textAtPixel(s, g_layout.x[11], g_layout.y[11], hud_GunName(weapon), colour, 2);
  const int32_t kind = info.weaponClass;
  bool count = false, rounds = false, chamber = false, na = false;
  // The class selects which read-outs apply. Class 6 is the one that combines "NA" with the
  // chamber bar.
  switch (kind) {
    case 6: na = chamber = true; break;
    case 10: count = true; break;
    case 1: case 3: case 4: case 5: case 13: count = rounds = chamber = true; break;
    case 2: case 7: case 9: case 11: count = chamber = true; break;
    default: na = true; break;  // 0, 8, 12 and anything else
  }
  if (na) textAtPixel(s, g_layout.x[16], g_layout.y[16], "NA", kOrange, 2);
  if (count) {
    char text[24];
    // Two leading blanks are printed so that the first can be overwritten below: 5 spare gives the
    // symbol, a blank and "5".
    std::snprintf(text, sizeof text, "  %i", int(info.spare));
    text[0] = 1;  // the magazine symbol
    textAtPixel(s, g_layout.x[16], g_layout.y[16], text, kOrange, 2);
  }
  if (rounds) {
    // The bar shrinks with the magazine: from 100 to 160 with 15 of 30 rounds it ends at 130. A
    // size of zero or a full magazine keeps the full length, and an empty one gives a bar that
    // hud_FillBar skips.
    int64_t len = int64_t(g_layout.x[15]) - g_layout.x[14];
    if (info.magazineSize > 0 && info.magazine < info.magazineSize)
      len = len * (info.magazine > 0 ? info.magazine : 0) / info.magazineSize;
    hud_FillBar(s, kOrange, g_layout.x[14], g_layout.y[14], int(textnum_Clamp32(g_layout.x[14] + len)),
                g_layout.y[15]);
  }
  if (chamber && info.chambered)
    hud_FillBar(s, colour, g_layout.x[12], g_layout.y[12], g_layout.x[13], g_layout.y[13]);
}

// Positions carry 16 fraction bits; the shift drops them and rounds down, also below zero.
int32_t whole(int32_t v) { return v >> 16; }

void drawWaypointTexts(DrawSurface* s) {
  DCB* wp = hud_Src().navPoint();
  char lines[5][96];
  const DCB* me = obj_LocalSoldier();
  if (wp) {
    // Numbered from 1 when it is in the local player's list.
    const PlayerState* ps = player_State();
    int number = 0;
    // The first match ends the search, and the loop is bound by both the count and the array size.
    for (int32_t i = 0; ps && i < ps->navCount && i < PLAYER_NAV_POINTS && !number; i++)
      if (dcb_Deref(ps->nav[i]) == wp) number = int(i) + 1;
    if (number)
      std::snprintf(lines[0], sizeof lines[0], "%s%i: %s", game_Text("Overlays", "STROVER55"), number, wp->name);
    else
      std::snprintf(lines[0], sizeof lines[0], "%s: %s", game_Text("Overlays", "STROVER55"), wp->name);
    std::snprintf(lines[1], sizeof lines[1], "  HEADING: NA");
    std::snprintf(lines[2], sizeof lines[2], "  GRID: NA");
    // Range is measured to the object the waypoint refers to, if there is one, while the name and
    // elevation stay those of the waypoint.
    const DCB* target = dcb_Deref(wp->carried);
    if (!target) target = wp;
    const int64_t dx = me ? int64_t(whole(target->x)) - whole(me->x) : 0;
    const int64_t dy = me ? int64_t(whole(target->y)) - whole(me->y) : 0;
    const uint64_t sq = uint64_t(dx * dx) + uint64_t(dy * dy);
    // The squared distance is capped to 32 bits before the root, so the range tops out at 65535.
    // Offsets of 300 and 400 give a square of 250000 and a range of 500.
    const int32_t range = int32_t(math_ISqrt(sq > 0xffffffffu ? 0xffffffffu : uint32_t(sq)));
    // From 1000 up the range is cut to whole kilometres, so 1500 reads "1km+".
    if (range >= 1000)
      std::snprintf(lines[3], sizeof lines[3], "  RANGE: %ikm+", int(range / 1000));
    else
      std::snprintf(lines[3], sizeof lines[3], "  RANGE: %im", int(range));
    std::snprintf(lines[4], sizeof lines[4], "  ELEVATION: %im", int(whole(wp->z)));
  } else {
    std::snprintf(lines[0], sizeof lines[0], "NO WAYPOINT");
    std::snprintf(lines[1], sizeof lines[1], "  HEADING: NA");
    std::snprintf(lines[2], sizeof lines[2], "  GRID: NA");
    std::snprintf(lines[3], sizeof lines[3], "  RANGE: NA");
    std::snprintf(lines[4], sizeof lines[4], "  ELEVATION: NA");
  }
  // The five lines match points 17 to 21, waypoint_name to waypoint_elev, in the order they were
  // written.
  for (int i = 0; i < 5; i++) textAtPixel(s, g_layout.x[17 + i], g_layout.y[17 + i], lines[i], kOrange, 0);
  if (wp && me) {
    const DCB* target = dcb_Deref(wp->carried);
    uint32_t colour = kOrange;
    const DCB* aim = wp;
    if (target) {
      const ItemDef* def = item_Get(target->itemIndex);
      const int32_t id = def ? def->id : 0;
      // For these item ids the dot points at the carried object instead of the waypoint and turns
      // dark brown.
      if (id == 4035 || id == 4036 || id == 4128) {
        aim = target;
        colour = 0x402000;
      }
    }
    // Differences are passed x first, then y, and the sine and cosine below are taken of the same
    // angle.
    const uint32_t bearing = math_Atan2(aim->x - me->x, aim->y - me->y);
    int32_t sine = 0, cosine = 0;
    math_SinCos(bearing, &sine, &cosine);
    const int64_t r = g_layout.x[7];
    const int64_t cx = (int64_t(g_layout.x[5]) + g_layout.x[6]) / 2;
    const int64_t cy = (int64_t(g_layout.y[5]) + g_layout.y[6]) / 2;
    SurfCircle c{};
    // Places the dot on a circle of the map radius around the middle of the map box. The shift by
    // 22 takes out the scale of the sine and cosine, and the row is subtracted because rows grow
    // downwards.
    c.x = int(textnum_Clamp32(cx + ((r * cosine) >> 22)));
    c.y = int(textnum_Clamp32(cy - ((r * sine) >> 22)));
    c.radius = 3;
    c.outline = colour;
    c.fill = colour;
    surf_DrawCircle(s, c);
  }
}

void drawInfoTexts(DrawSurface* s) {
  char text[96];
  textAtPixel(s, g_layout.x[23], g_layout.y[23], g_session.playerName, nameColour(), 0);
  const WthrState* w = wthr_State();
  if (w && w->speed != 0)
    std::snprintf(text, sizeof text, "Wind: %s, %ikph", hud_CompassName(w->degrees), int(w->speed));
  else
    std::snprintf(text, sizeof text, "Wind: None");
  textAtPixel(s, g_layout.x[24], g_layout.y[24], text, kOrange, 0);
  const int32_t t = g_session.gameType;
  if (multiplayer()) {
    static const char* const kTypes[9] = {"STROVER28", "STROVER29", "STROVER64", "STROVER30", "STROVER48",
                                          "STROVER31", "STROVER56", "STROVER57", "STROVER58"};
    if (t >= 0 && t <= 8) textAtPixel(s, g_layout.x[25], g_layout.y[25], game_Text("Overlays", kTypes[t]), kOrange, 0);
    if (t >= 1 && t <= 8) {
      // The remaining time counts in units of 16 ms and a negative value shows as zero: 22500
      // units are 360 seconds, printed as 0:06:00.
      int64_t ms = g_game.timeLeft > 0 ? int64_t(g_game.timeLeft) * 16 : 0;
      const int64_t sec = ms / 1000;
      std::snprintf(text, sizeof text, "%i:%02i:%02i", int(sec / 3600), int(sec / 60 % 60), int(sec % 60));
      textAtPixel(s, g_layout.x[26], g_layout.y[26], text, kOrange, 0);
    }
  }
}

void drawStanceAndCarry(DrawSurface* s) {
  const DCB* me = obj_LocalSoldier();
  if (!me) return;
  // Prone is tested first, so it wins if both bits are set; neither bit gives row 2.
  const int row = (me->control & DCB_C_PRONE) ? 0 : (me->control & DCB_C_CROUCH) ? 1 : 2;
  drawIcon(s, g_img.pos, g_img.posSize, 3, row, g_layout.x[9], g_layout.y[9], g_img.ramp[1]);
  const DCB* carried = dcb_Deref(me->carried);
  if (!carried) return;
  const ItemDef* def = item_Get(carried->itemIndex);
  int icon = -1;
  // A missing definition becomes id 0, which matches no case and leaves the icon at -1, so nothing
  // is drawn.
  switch (def ? def->id : 0) {
    case 4038: icon = 0; break;
    case 4008: case 4018: icon = 2; break;
    case 4077: icon = 3; break;
    case 4021: icon = 4; break;
    case 4034: icon = 5; break;
    case 4035: case 4036: case 4128: icon = 6; break;
    default: break;
  }
  drawIcon(s, g_img.itm, g_img.itmSize, 7, icon, g_layout.x[22], g_layout.y[22], g_img.ramp[2]);
}

// Painted back to front: the strip image, the map, the rad image over the map's middle, then the
// icons and texts.
void drawBottomStrip(DrawSurface* s) {
  copyStrip(s, g_img.bottom, g_img.bottomSize, s->height - g_img.bottomSize.height);
  int x0 = g_layout.x[5], y0 = g_layout.y[5], x1 = g_layout.x[6], y1 = g_layout.y[6];
  // Layout points are surface pixels, while mapv_Draw is given its box in virtual coordinates.
  surf_ToVirtual(s, &x0, &y0);
  surf_ToVirtual(s, &x1, &y1);
  mapv_Draw(s, x0, y0, x1, y1, 1, 0, 0);
  // Keeps the drawing that follows from being bound by a clip left over from the map view.
  surf_ResetClip(s);
  // The middle is found in 64 bits, and half the image size is taken off so the image sits centred
  // on it.
  const int64_t cx = int64_t(g_layout.x[5]) + ((int64_t(g_layout.x[6]) - g_layout.x[5]) >> 1);
  const int64_t cy = int64_t(g_layout.y[5]) + ((int64_t(g_layout.y[6]) - g_layout.y[5]) >> 1);
  drawIcon(s, g_img.rad, g_img.radSize, 1, 0, int(textnum_Clamp32(cx - (g_img.radSize.width >> 1))),
           int(textnum_Clamp32(cy - (g_img.radSize.height >> 1))), g_img.ramp[3]);
  drawWeaponTexts(s);
  drawWaypointTexts(s);
  drawInfoTexts(s);
  drawStanceAndCarry(s);
}

}  // namespace

const HudLayout* hud_Layout() { return &g_layout; }
const HudImageSize* hud_StripSize(int bottom) { return bottom ? &g_img.bottomSize : &g_img.topSize; }

// Called once per line of the definition text; a null list just closes any open block. It relies
// on resetLayout having set the width first.
int hud_ReadLayoutLine(TokenList* list, int) {
  if (!list) {
    g_layout.block = 0;
    return 0;
  }
  if (list->count <= 0 || !list->tokens[0]) return 0;
  const char* key = list->tokens[0];
  if (caseEq(key, "begin")) {
    g_layout.block = num(list, 1);
    return 0;
  }
  // Tested before the width check, so that blocks for other screen widths are closed as well.
  if (caseEq(key, "end")) {
    g_layout.block = 0;
    return 0;
  }
  // Lines count just inside the block for the current screen width: at 800, those between "begin
  // 800" and "end". Outside a block the number is 0, which matches no real width.
  if (g_layout.block != g_layout.width) return 0;
  if (caseEq(key, "draw")) {
    g_layout.draw = num(list, 1);
    return 0;
  }
  if (caseEq(key, "map_radius")) {
    g_layout.x[7] = num(list, 1);
    return 0;
  }
  for (const PointKey& k : kKeys) {
    if (!caseEq(key, k.key)) continue;
    setPoint(k.first, num(list, 1), num(list, 2));
    if (k.pairs == 2) setPoint(k.first + 1, num(list, 3), num(list, 4));
    break;
  }
  return 0;
}

namespace {
// Also clears the draw switch, so a layout without a block for this width leaves both strips
// hidden.
void resetLayout(int screenWidth) {
  std::memset(&g_layout, 0, sizeof g_layout);
  g_layout.width = screenWidth;
}
}  // namespace

// Reads the layout from a buffer the way hud_Load does from "hud.def", without touching the
// images.
void hud_ParseLayout(uint8_t* data, size_t size, int screenWidth) {
  resetLayout(screenWidth);
  util_ParseDefBuffer(data, size, hud_ReadLayoutLine, 0);
}

void hud_GetLayoutPoint(int n, int* a, int* b) {
  const int32_t v = n >= 0 && n < HUD_POINTS ? g_layout.x[n] : 0;
  if (a) *a = v;
  if (b) *b = v;
}

// Leaves the ramps alone; the loaders rebuild them.
void hud_ClearImages() {
  std::memset(&g_img.topSize, 0, sizeof(HudImageSize) * 6);
  std::memset(g_img.top, 0, sizeof g_img.top);
  std::memset(g_img.bottom, 0, sizeof g_img.bottom);
  std::memset(g_img.weap, 0, sizeof g_img.weap);
  std::memset(g_img.pos, 0, sizeof g_img.pos);
  std::memset(g_img.itm, 0, sizeof g_img.itm);
  std::memset(g_img.rad, 0, sizeof g_img.rad);
}

void hud_Load(int screenWidth) {
  hud_ClearImages();
  char name[32];
  std::snprintf(name, sizeof name, "DHT%iG.pcx", screenWidth);
  loadStrip(name, g_img.top, &g_img.topSize);
  std::snprintf(name, sizeof name, "DHB%iG.pcx", screenWidth);
  loadStrip(name, g_img.bottom, &g_img.bottomSize);
  // Needs the heights of both strips, so it follows their loading. A strip that failed to load
  // counts as 0 rows.
  game_SetViewRows(g_img.topSize.height, g_img.bottomSize.height);
  struct Icon {
    const char* pattern;
    uint8_t* buffer;
    int limit;
    HudImageSize* size;
  };
  // The order matters: the index also selects the ramp built in the loop, and the drawing code
  // uses fixed ramp numbers.
  const Icon icons[4] = {{"weap%i.pcx", g_img.weap, HUD_WEAP_BYTES, &g_img.weapSize},
                         {"pos%i.pcx", g_img.pos, HUD_POS_BYTES, &g_img.posSize},
                         {"itm%i.pcx", g_img.itm, HUD_ITM_BYTES, &g_img.itmSize},
                         {"rad%i.pcx", g_img.rad, HUD_RAD_BYTES, &g_img.radSize}};
  for (int i = 0; i < 4; i++) {
    std::snprintf(name, sizeof name, icons[i].pattern, screenWidth);
    // A zero size makes drawIcon skip the image, so a missing file costs just that icon.
    if (!loadImage(name, icons[i].buffer, icons[i].limit, icons[i].size, nullptr)) *icons[i].size = HudImageSize{};
    buildRamp(g_img.ramp[i]);
  }
  // Must come before the file is read, since the line reader compares each block with the width
  // set here.
  resetLayout(screenWidth);
  util_ReadDefFile("hud.def", hud_ReadLayoutLine, 0);
}

// The six entries are top, bottom, weap, pos, itm and rad. Null images or null entries leave zero
// sizes, so those parts are not drawn. Unlike hud_Load it sets neither the view rows nor the
// layout.
void hud_LoadImagesFromMemory(const HudImageData* images) {
  hud_ClearImages();
  for (int i = 0; i < 4; i++) buildRamp(g_img.ramp[i]);
  if (!images) return;
  auto strip = [](const uint8_t* data, size_t size, uint32_t* out, HudImageSize* sz) {
    *sz = HudImageSize{};
    if (!data) return;
    TexImage8 tex;
    tex_ClearPcx(&tex);
    if (tex_DecodePcx(&tex, data, size, "strip.pcx") == TEX_OK && tex.pixels && tex.pixelCount <= HUD_STRIP_PIXELS &&
        tex.width > 0 && tex.height > 0) {
      // The same conversion as in loadStrip, with brightness in the top byte.
      for (int i = 0; i < tex.pixelCount; i++) {
        const uint32_t c = tex.palette[tex.pixels[i]];
        const uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
        out[i] = ((b + 2 * g + r) >> 2) << 24 | r << 16 | g << 8 | b;
      }
      sz->width = tex.width;
      sz->height = tex.height;
    }
    tex_FreePcx(&tex);
  };
  auto icon = [](const uint8_t* data, size_t size, uint8_t* out, int limit, HudImageSize* sz) {
    *sz = HudImageSize{};
    if (!data) return;
    TexImage8 tex;
    tex_ClearPcx(&tex);
    if (tex_DecodePcx(&tex, data, size, "icon.pcx") == TEX_OK && tex.pixels && tex.pixelCount <= limit &&
        tex.width > 0 && tex.height > 0) {
      std::memcpy(out, tex.pixels, size_t(tex.pixelCount));
      sz->width = tex.width;
      sz->height = tex.height;
    }
    tex_FreePcx(&tex);
  };
  strip(images->data[0], images->size[0], g_img.top, &g_img.topSize);
  strip(images->data[1], images->size[1], g_img.bottom, &g_img.bottomSize);
  icon(images->data[2], images->size[2], g_img.weap, HUD_WEAP_BYTES, &g_img.weapSize);
  icon(images->data[3], images->size[3], g_img.pos, HUD_POS_BYTES, &g_img.posSize);
  icon(images->data[4], images->size[4], g_img.itm, HUD_ITM_BYTES, &g_img.itmSize);
  icon(images->data[5], images->size[5], g_img.rad, HUD_RAD_BYTES, &g_img.radSize);
}

// ---------------------------------------------------------------- colours

void hud_InitColours() {
  modelbin_AverageColours();
  const uint32_t table[6] = {0xffffffffu, 0x01010101u, 0x00ff00u, 0x1040ffu, 0xffff00u, 0xff0000u};
  std::memcpy(g_colours.table, table, sizeof table);
  // The chosen index survives a repeated call and is reset just when it lies outside the table.
  if (g_colours.index < 0 || g_colours.index > 5) g_colours.index = 0;
  g_colours.selected = g_colours.table[g_colours.index];
  g_colours.green = 0x00ff00;
  g_colours.red = 0xff0000;
  g_colours.orange = kOrange;
  g_colours.brown = 0x804000;
  g_colours.darkBrown = 0x402000;
  mapv_BuildColourRamp();
}

const HudColours* hud_Colours() { return &g_colours; }

// Steps through the six colours and wraps from 5 to 0; an index out of range also restarts at 0.
void hud_StepColour() {
  g_colours.index = g_colours.index >= 5 || g_colours.index < 0 ? 0 : g_colours.index + 1;
  g_colours.selected = g_colours.table[g_colours.index];
}

// Sides 1 to 4 have fixed colours with the top byte set. Any other side, 0 included, gets the
// plain HUD orange.
uint32_t hud_SideColour(int32_t side) {
  switch (side) {
    case 1: return 0xff1040ffu;
    case 2: return 0xffff0000u;
    case 3: return 0xffffff00u;
    case 4: return 0xffff027fu;
    default: return kOrange;
  }
}

// The selection is 0 until hud_InitColours has run, and white stands in for it.
uint32_t hud_SystemTextColour() { return g_colours.selected ? g_colours.selected : 0xffffffffu; }

// ---------------------------------------------------------------- helpers

void hud_SetTarget(DCB* object) { g_target = object; }
DCB* hud_Target() { return g_target; }

void hud_PrintBelowTop(DrawSurface* s, int x, int y, const char* text, uint32_t colour, int mode) {
  // Shifts y by the height of the top strip from the view rows, so callers count from just below
  // it. The sum is made in 64 bits and clamped.
  surf_PrintText(s, x, int(textnum_Clamp32(int64_t(y) + game_ViewRows()->top768)), 0, text, small(), colour, mode);
}

// The right column and bottom row are not painted. Empty or reversed boxes draw nothing, and the
// rest is cut to the surface before rows are indexed.
void hud_FillBar(DrawSurface* s, uint32_t colour, int x0, int y0, int x1, int y1) {
  if (!s || !s->pixels || y0 >= y1 || x0 >= x1) return;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > s->width) x1 = s->width;
  if (y1 > s->height) y1 = s->height;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) s->rows[y][x] = colour;
}

// Both corners are converted separately, then hud_FillBar does the clipping.
void hud_FillBarVirtual(DrawSurface* s, uint32_t colour, int x0, int y0, int x1, int y1) {
  surf_ToSurface(s, &x0, &y0);
  surf_ToSurface(s, &x1, &y1);
  hud_FillBar(s, colour, x0, y0, x1, y1);
}

const char* hud_CompassName(int32_t degrees) {
  static const char* const kNames[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  // Brings negative and large angles into 0..359: -10 becomes 350.
  int64_t d = (int64_t(degrees) % 360 + 360) % 360;
  // Each name covers 45 degrees around its direction, hence the 22 added first: 350 gives 12 / 45
  // = 0, N, and 23 gives 45 / 45 = 1, NE.
  return kNames[((d + 22) % 360) / 45];
}

int32_t hud_GunIcon(int32_t playerWeapon) { return iconOf(playerWeapon); }
int32_t hud_GunIconByChoice(int32_t choice) { return iconOfChoice(choice); }

// Takes a choice number, not a player weapon number, and places the icon at x and y as given.
void hud_DrawGunIconByType(DrawSurface* s, int32_t choice, int x, int y) {
  drawIcon(s, g_img.weap, g_img.weapSize, 22, iconOfChoice(choice), x, y, g_img.ramp[0]);
}

// The HUD's gun name is picked by the current player weapon number (0..63).
const char* hud_GunName(int32_t slot) {
  // Numbers out of range, such as the -1 used without a player state, give an empty string, never
  // null.
  if (slot < 0 || slot >= HUD_GUN_SLOTS) return "";
  return g_gunNames[slot];
}

void hud_ResetMission() {
  HudFlags* f = hud_Flags();
  // Clears the four overlay flags, so none carries over into the new mission.
  f->help = f->bigMap = f->oldMessages = f->goals = 0;
  for (int i = 0; i < HUD_GUN_SLOTS; i++) {
    char id[8];
    // Slot 7 looks up "HG007". The text is copied into a fixed field, so names are limited to
    // HUD_GUN_NAME_LEN.
    std::snprintf(id, sizeof id, "HG%03i", i);
    textnum_CopyField(g_gunNames[i], HUD_GUN_NAME_LEN, game_Text("HudGuns", id));
  }
}

uint32_t hud_FrameCounter() { return g_frames; }

void hud_Draw() { hud_DrawOn(surf_Frame()); }

void hud_DrawOn(DrawSurface* s) {
  if (!s || !s->pixels) return;
  // Counts even when the layout hides the strips, but not when there is no surface to draw on.
  g_frames++;
  if (g_layout.draw) {
    drawTopStrip(s);
    drawBottomStrip(s);
  }
  // The boxes come last, on top of the strips, and do not depend on the layout's draw switch.
  hud_DrawBoxes(s);
}
