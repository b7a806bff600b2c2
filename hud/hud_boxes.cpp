// The HUD's boxes and pages: the panel, the indicators, the mission goals,
// the Escape, server, pause and prompt boxes, the end box or the end
// scoreboard, the old messages and the audio macros.
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math.h"
#include "core/session.h"
#include "gfx2d/surf.h"
#include "hud/font.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "session/client.h"
#include "session/msg.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/input.h"
#include "world/cmd.h"
#include "world/dcb.h"
#include "world/evt.h"
#include "world/game.h"
#include "world/game_frame.h"
#include "world/item.h"
#include "world/mission.h"
#include "world/move.h"
#include "world/msglog.h"
#include "world/obj.h"
#include "world/textnum.h"

namespace {

// Draws the boxes, pages and status texts that lie over the view, and keeps the page flags that
// open and close them. The toggles only change g_flags; hud_DrawBoxes later reads those flags and
// the hud_Src() table, and each drawer either tests its own condition or is called behind one.
// Calls paint over what earlier calls left, so their order is the stacking order. game_DrawPanel
// darkens the pixels already on the surface, which is why a panel has to come before its own text.
HudFlags g_flags;

constexpr uint32_t kOrange = 0xff8000;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kBrown = 0x804000;
constexpr uint32_t kDarkBrown = 0x402000;

const HudFont* small() { return hud_FontSmall(); }
int32_t top() { return game_ViewRows()->top768; }
int32_t bottom() { return game_ViewRows()->bottom768; }

void print(DrawSurface* s, int x, int y, const char* text, uint32_t colour, int mode) {
  surf_PrintText(s, x, y, 0, text, small(), colour, mode);
}

const char* over(const char* id) { return game_Text("Overlays", id); }

int clampInt(int64_t v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

bool endShown() { return hud_Src().roundOver() != 0; }

// The bar's half-width falls from 100 to 0 virtual units as the ticks climb to 2880, so it shrinks
// from both ends: 720 ticks give 100 - 25 = 75, a bar from 437 to 587. Past 2240 ticks it turns
// red, and from 2880 on only the word is left. Zero ticks draw nothing.
void drawBreath(DrawSurface* s) {
  const int32_t ticks = hud_Src().breathTicks();
  if (ticks == 0) return;
  const int x = 512, y = top() + 20;
  const int64_t e = 100 - int64_t(ticks) * 100 / 2880;
  const uint32_t colour = ticks <= 2240 ? 0x0000ffffu : 0xffff0000u;
  if (e > 0) hud_FillBarVirtual(s, colour, int(x - e), y, int(x + e), y + 10);
  print(s, x, y + 20, "Breath", colour, 2);
}

void drawZonePercent(DrawSurface* s) {
  const int32_t t = g_session.gameType;
  if (t != 3 && t != 4) return;
  const int32_t v = hud_HillValue();
  // Only a negative value hides the panel; 0 is a real reading, from the very edge of a zone, and
  // is shown.
  if (v < 0) return;
  const int x = 700, y = top() + 20;
  game_DrawPanel(s, x, y, x + 300, y + 40, 10, 1);
  char text[96];
  std::snprintf(text, sizeof text, "%s %i%%", over("STROVER53"), int(v));
  print(s, x + 150, y + 10, text, kOrange, 2);
}

// Concerns a joined machine only, since one that runs the server has no remote server to wait for.
// Silence of up to 2 seconds passes without notice, so the text first appears at 3.
void drawConnectionWait(DrawSurface* s) {
  if (!g_session.multiplayer || g_session.serverHere || endShown()) return;
  const int32_t sec = hud_Src().silenceSeconds();
  if (sec <= 2) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s (%i)", over("STROVER54"), int(sec));
  print(s, 1000, top() + 70, text, kWhite, 1);
}

void drawCountdown(DrawSurface* s) {
  const int32_t c = hud_Src().startCountdown();
  if (c == 0) return;
  const int x = 512, y = 384;
  game_DrawPanel(s, x - 250, y - 40, x + 250, y + 40, 10, 1);
  char text[96];
  // Only exactly 0 hides the box: a negative count still opens it and reads 0:00, while 75 reads
  // 1:15.
  const int32_t sec = c > 0 ? c : 0;
  std::snprintf(text, sizeof text, "%s %i:%02i", over("STROVER59"), int(sec / 60), int(sec % 60));
  print(s, x, y - 20, text, kOrange, 2);
  print(s, x, y, over("STROVER63"), kOrange, 2);
}

void drawDead(DrawSurface* s) {
  const DCB* me = obj_LocalSoldier();
  if (!me || endShown()) return;
  // One sign of death is enough: health at zero or below, or either flag while health is still
  // positive.
  if (me->health > 0 && !(me->flags & (DCB_F_DYING | DCB_F_KILLED))) return;
  print(s, 512, top() + 20, game_Text("Misc", "STRMISC11"), hud_Colours()->selected, 2);
  const int32_t wait = hud_Src().respawnSeconds();
  if (wait != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %i", game_Text("Misc", "STRMISC12"), int(wait));
    print(s, 512, top() + 45, text, hud_Colours()->selected, 2);
  }
}

// Bit n + 1 of a 32-bit word; outside 0..31 counts as clear.
bool bitSet(uint32_t word, int32_t n) {
  // Widened before the addition so that the largest n cannot overflow, and range-checked because
  // shifting a 32-bit word by 32 or more is undefined. So n = -1 reads bit 0, n = 30 reads bit 31,
  // and n = 31 is already clear.
  const int64_t b = int64_t(n) + 1;
  return b >= 0 && b <= 31 && (word >> b) & 1u;
}

// Prints a dark copy first and the coloured text over it as a drop shadow. The place is converted
// to surface pixels before the offset is added, so the shadow is one real pixel off at every
// screen width.
void twice(DrawSurface* s, int x, int y, const char* text, uint32_t colour, int mode) {
  const int64_t px = int64_t(x), py = int64_t(y);
  int sx = clampInt(px, -100000, 100000), sy = clampInt(py, -100000, 100000);
  surf_ToSurface(s, &sx, &sy);
  surf_DrawText(s, sx + 1, sy + 1, 0, text, small(), kDarkBrown, mode);
  surf_DrawText(s, sx, sy, 0, text, small(), colour, mode);
}

// Lists the win conditions and, below them, the lose conditions of game type 0. Without a mission
// header both headings still appear, with no rows. With three win conditions the second heading
// lands at top + 20 + 75 + 35 = top + 130.
void drawGoals(DrawSurface* s) {
  if (!g_flags.goals || g_session.gameType != 0) return;
  const MissionHeader* h = mission_Header();
  uint32_t win = 0, lose = 0;
  hud_Src().objectiveBits(&win, &lose);
  const int x = 1000;
  int y = top() + 20;
  twice(s, x, y, over("STROVER51"), kWhite, 1);
  char id[24];
  // A zero entry ends the list before MISSION_CONDITIONS is reached. The number serves twice: 7
  // picks the text STRWINCOND007 and, through bitSet, bit 8 of the objective word.
  for (int i = 0; h && i < MISSION_CONDITIONS && h->win[i]; i++) {
    y += 25;
    std::snprintf(id, sizeof id, "STRWINCOND%03i", int(h->win[i]));
    twice(s, x, y, game_WeaponText("WinConditions", id), bitSet(win, h->win[i]) ? kBrown : kWhite, 1);
  }
  y += 35;
  twice(s, x, y, over("STROVER52"), kWhite, 1);
  for (int i = 0; h && i < MISSION_CONDITIONS && h->lose[i]; i++) {
    y += 25;
    std::snprintf(id, sizeof id, "STRLOSECOND%03i", int(h->lose[i]));
    twice(s, x, y, game_WeaponText("LoseConditions", id), bitSet(lose, h->lose[i]) ? kRed : kWhite, 1);
  }
}

void drawEndScoreboard(DrawSurface* s) {
  const MsgScoreboard* sb = hud_Src().scoreboard();
  const int32_t t = g_session.gameType;
  game_DrawPanel(s, 0, top(), 1023, bottom() - 1, 10, 1);
  const char* title = "STROVER35";
  // Types 1 and 3 keep the general title. The others here name a winner from 1 to 4; a missing
  // scoreboard or a winner outside that range falls back to entry 0, which also keeps the table
  // index in bounds.
  if (t == 2 || (t >= 4 && t <= 8)) {
    static const char* const kWin[5] = {"STROVER34", "STROVER32", "STROVER33", "STROVER61", "STROVER62"};
    title = sb && sb->winner >= 1 && sb->winner <= 4 ? kWin[sb->winner] : kWin[0];
  }
  hud_PrintBelowTop(s, 512, 20, over(title), kOrange, 2);
  hud_PrintBelowTop(s, 130, 60, over("STROVER36"), kOrange, 0);
  if (t == 5) {
    hud_PrintBelowTop(s, 400, 60, over("STROVER37"), kOrange, 2);
    hud_PrintBelowTop(s, 500, 60, over("STROVER65"), kOrange, 2);
  } else {
    hud_PrintBelowTop(s, 400, 60, over(t == 3 ? "STROVER38" : "STROVER39"), kOrange, 2);
  }
  hud_PrintBelowTop(s, 600, 60, over("STROVER40"), kOrange, 2);
  hud_PrintBelowTop(s, 700, 60, over("STROVER41"), kOrange, 2);
  // Capped to the size of the row arrays, whatever count was received; without a scoreboard it is
  // 0, so the loop breaks before sb is read.
  const int count = sb ? (sb->count < kMaxScoreboardRows ? sb->count : kMaxScoreboardRows) : 0;
  const int page = g_flags.scorePage == 1 ? 1 : 0;
  for (int i = 0; i < 16; i++) {
    // Page 1 starts at row 16, which is printed as place 17.
    const int r = page * 16 + i;
    if (r >= count) break;
    // The object may no longer resolve; its row then keeps its numbers but shows an empty name and
    // the colour of side 0.
    const DCB* o = dcb_FromObjectIndex(sb->organic[r]);
    char name[36];
    textnum_CopyField(name, sizeof name, o ? o->name : "");
    const uint32_t colour = t != 1 && t != 3 ? hud_SideColour(o ? o->team : 0) : kOrange;
    const int y = 90 + 25 * i;
    char text[64];
    std::snprintf(text, sizeof text, "%2i %s", r + 1, name);
    hud_PrintBelowTop(s, 130, y, text, colour, 0);
    const int v1 = sb->score[r];
    // In these two types the score is a time in seconds: 125 prints as 2:05, and a negative score
    // counts as 0.
    if (t == 3 || t == 4) {
      const int a = v1 < 0 ? 0 : v1;
      std::snprintf(text, sizeof text, "%2i:%02i", a / 60, a % 60);
    } else {
      std::snprintf(text, sizeof text, "%i", v1);
    }
    hud_PrintBelowTop(s, 400, y, text, colour, 2);
    if (t == 5) {
      std::snprintf(text, sizeof text, "%i", 0);
      hud_PrintBelowTop(s, 500, y, text, colour, 2);
    }
    std::snprintf(text, sizeof text, "%i", int(sb->deaths[r]));
    hud_PrintBelowTop(s, 600, y, text, colour, 2);
    std::snprintf(text, sizeof text, "%i", int(sb->kills[r]));
    hud_PrintBelowTop(s, 700, y, text, colour, 2);
  }
  print(s, 512, 500, over("STROVER42"), kOrange, 2);
}

// Gives way to the Escape box, so the two never overlap. Multiplayer types 1 to 8 get the full
// scoreboard; other games get the small box, where a missing scoreboard or soldier reads as not
// won.
void drawEndBox(DrawSurface* s) {
  if (!endShown() || g_flags.escapeBox) return;
  const int32_t t = g_session.gameType;
  if (g_session.multiplayer && t >= 1 && t <= 8) {
    drawEndScoreboard(s);
    return;
  }
  const int y = top();
  game_DrawPanel(s, 128, y + 20, 896, y + 150, 10, 1);
  const MsgScoreboard* sb = hud_Src().scoreboard();
  const DCB* me = obj_LocalSoldier();
  const bool won = sb && me && sb->winner == me->team;
  print(s, 512, y + 40, over(won ? "STROVER1" : "STROVER2"), kGreen, 2);
  if (!g_session.multiplayer) {
    print(s, 512, y + 80, over("STROVER3"), kGreen, 2);
    print(s, 512, y + 110, over("STROVER4"), kGreen, 2);
  } else if (t == 0) {
    print(s, 512, y + 80, over("STROVER3"), kGreen, 2);
  }
}

void drawAudioMacros(DrawSurface* s) {
  if (!g_flags.audioMacros) return;
  game_DrawPanel(s, 128, 200, 896, 560, 10, 1);
  const bool female = g_session.bodyType != 0;
  for (int i = 0; i < 10; i++) {
    char id[16];
    std::snprintf(id, sizeof id, "STRMAM_%02i", i + 1);
    // Overwrites the first M of the prefix, so STRMAM_01 becomes STRFAM_01 for the female texts.
    id[3] = female ? 'F' : 'M';
    const char* t = game_Text(female ? "Female Audio Macros" : "Male Audio Macros", id);
    char text[128];
    // The tenth entry is fetched as number 10 but labelled 0.
    if (i < 9)
      std::snprintf(text, sizeof text, "%i - %s", i + 1, t);
    else
      std::snprintf(text, sizeof text, "0 - %s", t);
    print(s, 200, 240 + 30 * i, text, kOrange, 0);
  }
}

void drawServerBox(DrawSurface* s) {
  game_DrawPanel(s, 310, 200, 714, 300, 10, 0);
  print(s, 512, 240, over("STROVER6"), kRed, 2);
}

void drawPauseBox(DrawSurface* s) {
  game_DrawPanel(s, 310, 330, 714, 438, 10, 0);
  print(s, 512, 380, over("STROVER7"), kGreen, 2);
}

// Halves every byte of n pixels, several pixels at a time (sixteen a step
// where the processor has 128-bit integer registers).
void halveRow(uint32_t* p, int n) {
  // Shifting the whole word moves each byte's lowest bit into the top of the byte below, and the
  // mask removes it: 0x80ff01 shifts to 0x407f80 and masks to 0x407f00, each byte halved by
  // itself.
  int i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x7f7f7f7f);
  for (; i + 16 <= n; i += 16) {
    __m128i* q = reinterpret_cast<__m128i*>(p + i);
    const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2),
                  d = _mm_loadu_si128(q + 3);
    _mm_storeu_si128(q, _mm_and_si128(_mm_srli_epi32(a, 1), mask));
    _mm_storeu_si128(q + 1, _mm_and_si128(_mm_srli_epi32(b, 1), mask));
    _mm_storeu_si128(q + 2, _mm_and_si128(_mm_srli_epi32(c, 1), mask));
    _mm_storeu_si128(q + 3, _mm_and_si128(_mm_srli_epi32(d, 1), mask));
  }
#else
  typedef uint32_t Quad __attribute__((vector_size(16)));
  for (; i + 4 <= n; i += 4) {
    Quad w;
    // Copying through memcpy allows a start that is not aligned to 16 bytes.
    std::memcpy(&w, p + i, sizeof w);
    w = (w >> 1) & 0x7f7f7f7fu;
    std::memcpy(p + i, &w, sizeof w);
  }
#endif
  // Takes the pixels left over when n is not a multiple of the block size.
  for (; i < n; i++) p[i] = (p[i] >> 1) & 0x7f7f7f7fu;
}

}  // namespace

HudFlags* hud_Flags() { return &g_flags; }
void hud_ToggleEscapeBox() { g_flags.escapeBox ^= 1; }
void hud_CloseEscapeBox() { g_flags.escapeBox = 0; }
void hud_ToggleOldMessages() { g_flags.oldMessages ^= 1; }
void hud_ToggleAudioMacros() { g_flags.audioMacros ^= 1; }
void hud_ToggleMissionGoals() { g_flags.goals ^= 1; }

void hud_ToggleMapMode() {
  if (!g_flags.bigMap) {
    // Returning here leaves both the flag and the mouse movement untouched.
    if (g_session.multiplayer && !g_session.localPlayer) return;
    g_flags.bigMap = 1;
    // Must be stored before the mode switch, which may change the current resolution. From
    // resolution 2 the map runs at 4 and closing returns to 2; from 6 no switch happens on
    // opening.
    g_flags.savedResolution = app_display.resolution;
    if (app_display.resolution < 4) hud_Src().setVideoMode(app_display.renderer, 4, 1);
  } else {
    g_flags.bigMap = 0;
    if (g_flags.savedResolution != app_display.resolution && g_flags.savedResolution > 0)
      hud_Src().setVideoMode(app_display.renderer, g_flags.savedResolution, 1);
  }
  // Drops movement gathered around the switch, so it does not turn into a jump afterwards.
  input_mouse.dx = 0;
  input_mouse.dy = 0;
}

void hud_SetScorePage(int32_t page) {
  const MsgScoreboard* sb = hud_Src().scoreboard();
  const int count = sb ? sb->count : 0;
  // Up to 16 rows fit on page 0, so a second page exists only from 17 on; requests beyond it stay
  // on page 1.
  g_flags.scorePage = count <= 16 || page < 0 ? 0 : (page > 1 ? 1 : page);
}

void game_DrawPanel(DrawSurface* s, int x0, int y0, int x1, int y1, int, int outline) {
  if (!s || !s->pixels) return;
  surf_ToSurface(s, &x0, &y0);
  surf_ToSurface(s, &x1, &y1);
  // Both sides round down to a multiple of 4 pixels, so 311 becomes 308; a panel left narrower
  // than 4 is skipped.
  x0 &= ~3;
  x1 &= ~3;
  if (x1 - x0 < 4) return;
  const bool zero = game_StatusPanelShown() != 0;
  const int cx0 = x0 < 0 ? 0 : x0, cx1 = x1 > s->width ? s->width : x1;
  const int cy0 = y0 < 0 ? 0 : y0, cy1 = y1 > s->height ? s->height : y1;
  for (int y = cy0; y < cy1; y++) {
    uint32_t* row = s->rows[y];
    if (zero) {
      std::memset(row + cx0, 0, size_t(cx1 - cx0) * 4);
      // Depth is cleared along with the colour, over the same span of pixels.
      if (s->depth) std::memset(s->depthRows[y] + cx0, 0, size_t(cx1 - cx0) * 4);
      continue;
    }
    halveRow(row + cx0, cx1 - cx0);
  }
  if (outline) {
    // The outline follows the unclipped corners, so an edge beyond the surface is not pulled in to
    // its border. It runs along the last pixels inside, x1 - 1 and y1 - 1.
    surf_DrawLine(s, x0, y0, 0, x1 - 1, y0, 0, kOrange);
    surf_DrawLine(s, x1 - 1, y0, 0, x1 - 1, y1 - 1, 0, kOrange);
    surf_DrawLine(s, x1 - 1, y1 - 1, 0, x0, y1 - 1, 0, kOrange);
    surf_DrawLine(s, x0, y1 - 1, 0, x0, y0, 0, kOrange);
  }
}

// Checks each marker with item id 6006, whose speed field holds the zone's radius, and keeps the
// best value where zones overlap. Only x and y count towards the distance.
int32_t hud_HillValue() {
  const DCB* me = obj_LocalSoldier();
  if (!me) return -1;
  int32_t best = -1;
  const int n = dcb_TableSize(DCB_MARKERS);
  for (int i = 0; i < n; i++) {
    const DCB* o = dcb_At(DCB_MARKERS, i);
    if (!o || !o->itemIndex) continue;
    const ItemDef* def = item_Get(o->itemIndex);
    if (!def || def->id != 6006) continue;
    const int64_t r = o->speed;
    if (r <= 0) continue;
    const int64_t dx = int64_t(o->x) - me->x, dy = int64_t(o->y) - me->y;
    // This cheap square test comes before the root and also bounds the differences that are
    // squared below.
    if (dx > r || dx < -r || dy > r || dy < -r) continue;
    // 16.16 units; the square of whole units keeps within 32 bits for the root.
    const int64_t wx = dx >> 8, wy = dy >> 8;
    const uint64_t sq = uint64_t(wx * wx + wy * wy);
    const int64_t d = int64_t(math_ISqrt(sq > 0xffffffffu ? 0xffffffffu : uint32_t(sq))) << 8;
    if (d > r) continue;
    // Falls evenly from 100 at the centre to 0 at the rim: radius 10 and distance 2.5 give 75.
    const int64_t v = (r * 100 - d * 100) / r;
    if (v > best) best = int32_t(v);
  }
  return best;
}

// Goes from age 2 down to 0, so the newest message is at the bottom; a missing one leaves its row
// blank.
void hud_DrawRecentSystemMessages(DrawSurface* s, int x, int y) {
  for (int k = 0; k < 3; k++) {
    uint32_t colour = 0;
    const char* t = hud_Src().logLine(1, 2 - k, &colour);
    if (t) print(s, x, y + 8 + 24 * k, t, colour, 0);
  }
}

void hud_DrawEscapeBox(DrawSurface* s) {
  game_DrawPanel(s, 310, 330, 714, 438, 10, 0);
  print(s, 512, 380, over("STROVER5"), kGreen, 2);
}

// Fills one column for each of the two logs, oldest line first. The panel and title use virtual
// units, but the columns start at layout points 1 and 3 and are therefore worked out in surface
// pixels, with offset and line step scaled by width: 1024 gives a step of 19, 640 gives 12.
void hud_DrawOldMessages(DrawSurface* s) {
  const int32_t t = top();
  game_DrawPanel(s, 0, t, 1024, bottom(), 10, 0);
  print(s, 512, t + 20, over("STROVER43"), kOrange, 2);
  const HudLayout* l = hud_Layout();
  const int64_t off = int64_t(game_ViewRows()->top) + int64_t(s->width) * 120 / 1024;
  const int64_t step = int64_t(s->width) * 12 / 640;
  for (int log = 0; log < 2; log++) {
    // Layout values come from a file, so the sums are kept in 64 bits and clamped before drawing.
    const int64_t x = int64_t(l->x[log ? 3 : 1]) + 2, y = int64_t(l->y[log ? 3 : 1]) + off;
    for (int k = 0; k < 16; k++) {
      uint32_t colour = 0;
      const char* text = hud_Src().logLine(log, 15 - k, &colour);
      if (!text) continue;
      surf_DrawText(s, int(textnum_Clamp32(x)), int(textnum_Clamp32(y + k * step)), 0, text, small(), colour, 0);
    }
  }
}

void hud_DrawChatInput(DrawSurface* s, int x, int y) {
  game_DrawPanel(s, x, y, 1024 - x, y + 80, 10, 0);
  const char* title = hud_Src().promptTitle();
  print(s, x + 10, y + 16, title ? title : "", kOrange, 0);
  char text[160];
  const char* typed = hud_Src().promptText();
  // The cursor is hidden for 16 frames of every 64 and shown for the other 48.
  std::snprintf(text, sizeof text, "%s%s", typed ? typed : "", (hud_FrameCounter() & 0x30) ? "_" : "");
  print(s, x + 10, y + 46, text, kOrange, 0);
}

void hud_DrawBoxes(DrawSurface* s) {
  drawBreath(s);
  drawZonePercent(s);
  drawConnectionWait(s);
  drawCountdown(s);
  drawDead(s);
  // The voice panel needs the voice client (not running here); the in-game
  // player scoreboard comes with the scoreboard module.
  drawGoals(s);
  // The help page keeps only its flag: nothing opens it.
  if (g_flags.escapeBox) hud_DrawEscapeBox(s);
  drawEndBox(s);
  if (g_flags.oldMessages) hud_DrawOldMessages(s);
  drawAudioMacros(s);
  // With the round over there is nothing left to wait for, so the "exit" command is run from here
  // instead of drawing the box.
  if (hud_Src().hostLeft()) {
    if (endShown())
      hud_Src().runLine("exit");
    else
      drawServerBox(s);
  }
  if (hud_Src().paused()) drawPauseBox(s);
  if (hud_Src().promptOpen()) hud_DrawChatInput(s, 50, bottom() - 160);
}
