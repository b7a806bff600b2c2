// The main menu "MainMenu": the hub of the front end. Its first entry starts
// the menu system and passes straight to ChooseSoldier; afterwards it offers
// the other screens with a typed-out help text for the button under the
// pointer. Also the owner draws that buttons of many menus name.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/msnd.h"
#include "audio/sbf.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "frontend/ca.h"
#include "frontend/cs.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "frontend/qm.h"
#include "frontend/tbox.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"
#include "shell/sys.h"
#include "platform/plat.h"

namespace {

// Runs the hub screen and supplies the owner draws and click handlers that button lines bind to.
// On entry go resets the menu and session, update steps the menu each pass, and draw paints it and
// then the help on top. The handlers funnel into helpClick, which records a number in g_choice and
// starts the menu leaving; once MNU_UPDATE reports MNU_LEFT, update hands that number to
// nextScreen. g_helpButton ties the two halves together: enter and leave messages set it, and
// drawHelpLines reads it.
int32_t g_choice = 0;
int32_t g_firstEntry = 1;
MnuButton* g_helpButton = nullptr;
// Set while an updater runs, so a second click starts nothing. It stays set when a quit was seen
// as the updater ended.
int32_t g_updating = 0;
int32_t g_updates = 0;
TeletypeBox g_help;

void setState(const char* name, int32_t state) {
  if (MnuButton* b = MNU_FINDBUTTONS(name)) {
    b->state = state;
    b->changed = 1;
  }
}

void help(MnuButton* b, const char* text) {
  if (!b) {
    g_helpButton = nullptr;
    tty_Clear(&g_help);
    return;
  }
  // A repeated enter message for the same button must not restart the typing.
  if (b == g_helpButton) return;
  g_helpButton = b;
  const MnuButton* r = MNU_FINDBUTTONS("but_mm_hlrct");
  const MnuFont* font = MNU_FINDFONT("LCD10N");
  if (!r || !font) return;
  const uint32_t colour = r->font && r->font->normal ? r->font->normal->colour : 0x00FFFFFFu;
  // The text sits 5 pixels inside the rectangle: x from 100 to 300 gives a start at 105 and a
  // width of 190.
  tty_Start(text, r->x + 5, r->y + 5, r->x2 - r->x - 10, r->y2 - r->y - 10, font, 0, colour, &g_help, 0);
}

// A null key shows no help, and a choice of 0 shows help without ever leaving the menu; leave
// messages clear the help in both cases.
int32_t helpClick(MnuButton* b, int32_t message, const char* key, int32_t choice) {
  if (message == MNUMSG_ENTER && key) help(b, MNU_GETTEXT(mnu_MenuTable(), "Menu", key));
  if (message == MNUMSG_LEAVE) help(nullptr, nullptr);
  if (message == MNUMSG_CLICK && choice) {
    g_choice = choice;
    MNU_LEAVEMENU();
  }
  return 0;
}

// Draws a three-sided bracket at x 155 that joins the button's middle height to that of the help
// rectangle. A button at y 100 with height 20 gives 110; a rectangle from 300 to 340 gives 320.
void drawHelpLines() {
  const MnuButton* h = g_helpButton;
  const MnuButton* r = MNU_FINDBUTTONS("but_mm_hlrct");
  if (!h || !r) return;
  const uint32_t c = 0x00CA4409u;
  const int mid = h->y + h->height / 2;
  const int hy = r->y + (r->y2 - r->y) / 2;
  const int x = h->x - 2;
  MNU_DRAWLINE(155, mid, x, mid, 0, 0, VBLIT_W - 1, VBLIT_H - 1, c);
  MNU_DRAWLINE(155, mid, 155, hy, 0, 0, VBLIT_W - 1, VBLIT_H - 1, c);
  MNU_DRAWLINE(155, hy, x, hy, 0, 0, VBLIT_W - 1, VBLIT_H - 1, c);
  // The help rectangle may lie above or below the button, so the smaller height has to be picked
  // as the top.
  MNU_ADDDIRTYRECT(155, mid < hy ? mid : hy, x + 1, (mid > hy ? mid : hy) + 1);
}

const ScreenRecord* nextScreen(int32_t choice) {
  switch (choice) {
    case 1: return cs_Screen();
    case 2: return qm_Screen();
    case 3: return ca_Screen();
    case 9: return nullptr;
    default: return mm_Screen();  // screens not built yet lead back here
  }
}

void go() {
  if (g_firstEntry) {
    // Cleared before the start is tried, so a failed start is not repeated on a later entry.
    g_firstEntry = 0;
    if (!MNU_INITIALIZE()) {
      // The menus' own fatal box has named the fault and ended the start.
      plat_PostQuitMessage(1);
      return;
    }
    // No movie player exists here: the intro is skipped as with no_anim.
    settings_SetMenuVideoMode();
    msnd_StartMusic();
    sbf_SetScriptVar(0, 0);
    // The rest of go still runs; update then finds this screen queued and returns 1.
    state_SetNext(cs_Screen());
  }
  setState("but_mm_cab", MNU_NORMAL);
  setState("but_mm_reb", MNU_NORMAL);
  setState("but_mm_qmb", MNU_NORMAL);
  MNU_SETMENU(MNU_FINDMENUS("Main"));
  // A choice left from the last visit would otherwise steer the next leave.
  g_choice = 0;
  g_helpButton = nullptr;
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  if (uint8_t* p = cs_CurrentProfileMutable()) {
    cs_Set(p, CS_OFS_CAMPAIGN, 1);
    GameSession& s = g_session;
    s.multiplayer = 0;
    s.service = 0;
    s.serverHere = 1;
    s.localPlayer = 1;
    s.maxPlayers = 1;
    s.sendInterval = 1;
    s.gameType = 0;
    // Gives "K02M01.BMS".
    std::snprintf(s.missionFile, sizeof s.missionFile, "K%02iM%02i.BMS", 2, 1);
    for (int i = 0; i < SESSION_LOADOUT; ++i) s.loadout[i] = cs_Get(p, CS_OFS_GEAR + 4 * i);
    cs_campaignMission = -1;
  }
  tty_Clear(&g_help);
}

// Returns nonzero when this screen is done, with the successor, or null for the end, already
// queued.
int32_t update() {
  tty_Step(&g_help);
  if (!mnu_rt.loaded) return 1;  // the start failed: the fatal box ends the program
  if (MNU_UPDATE() == MNU_LEFT) state_SetNext(nextScreen(g_choice));
  // Quit queues no screen, so the final test alone would return 0 and keep the menu running.
  if (g_choice == 9 && state_GetNext() == nullptr && mnu_rt.stage == MNU_LEFT) return 1;
  if (sys_config.quit || sys_QuitSeen(nullptr)) {
    MNU_FREEALL();
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

// MNU_DRAW comes first because it restores and then resets the dirty rectangle; the area the help
// lines add afterwards is kept for the next frame's restore.
void draw() {
  MNU_DRAW();
  drawHelpLines();
  tty_Draw(&g_help);
  VBLIT_PRESENT();
}

const ScreenRecord kScreen = {"MainMenu", go, update, draw, nullptr};

struct Box {
  int x1, y1, x2, y2;
};
// Uses the anchor's current position: an anchor at 100 and a button from 10 to 60 give 110 to 160.
Box boxOf(const MnuButton* b) {
  const int ax = b->ap ? b->ap->curX : 0, ay = b->ap ? b->ap->curY : 0;
  return {ax + b->x, ay + b->y, ax + b->x2, ay + b->y2};
}
bool drawMessage(int32_t m) { return m == MNUMSG_DRAW || m == 11 || m == MNUMSG_DRAWLEAVING; }

}  // namespace

const ScreenRecord* mm_Screen() { return &kScreen; }
void mm_Reset() {
  g_choice = 0;
  g_firstEntry = 1;
  g_helpButton = nullptr;
  g_updating = 0;
  g_updates = 0;
  tty_Clear(&g_help);
}
int32_t mm_Choice() { return g_choice; }

// The numbers these handlers pass are the cases of nextScreen; 4 to 7 take its default and come
// back here.
int32_t mm_QuickMission(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_QMHELP", 2); }
int32_t mm_Campaign(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_CAHELP", 3); }
int32_t mm_Halvnet(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_HNHELP", 4); }
int32_t mm_Multiplayer(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_MPHELP", 5); }
int32_t mm_Options(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_OPHELP", 6); }
int32_t mm_NewSoldier(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_CSHELP", 1); }
int32_t mm_Credits(MnuButton* b, int32_t m) { return helpClick(b, m, "MM_CRHELP", 7); }
// The updater runs only when BR2_UPDATER names an absolute path; one at a time.
int32_t mm_Update(MnuButton* b, int32_t m) {
  helpClick(b, m, "MM_UPHELP", 0);
  if (m != MNUMSG_CLICK || g_updating) return 0;
  const char* updater = std::getenv("BR2_UPDATER");
  if (!updater || updater[0] != '/') return 0;
  g_updating = 1;
  char window[24];
  // An unsigned long of 64 bits has at most 20 digits, so 24 bytes hold it.
  std::snprintf(window, sizeof window, "%lu", static_cast<unsigned long>(sys_config.window));
  const char* argv[] = {updater, window, "/force", "/log", nullptr};
  int code = 0;
  pre_RunProcess(argv, 1, &code);
  if (sys_config.quit || sys_QuitSeen(nullptr)) return 0;
  g_updating = 0;
  g_updates++;
  return 0;
}

int32_t mm_UpdatesRun() { return g_updates; }
int32_t mm_Quit(MnuButton* b, int32_t m) { return helpClick(b, m, nullptr, 9); }

int32_t mm_Border(MnuButton* b, int32_t m) {
  if (m != MNUMSG_DRAW) return 0;
  const Box r = boxOf(b);
  // Three nested outlines: an edge from 100 to 200 is drawn as 99 to 201, 100 to 200 and 101 to
  // 199. The tint then starts 2 pixels in, clear of all three.
  for (int g = 1; g >= -1; --g) VBLIT_DRAWSHADERECT(r.x1 - g, r.y1 - g, r.x2 + g, r.y2 + g, 0xFF5555FFu);
  VBLIT_TINTRECT(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2, 0xFF000000u);
  MNU_ADDDIRTYRECT(r.x1 - 1, r.y1 - 1, r.x2 + 2, r.y2 + 2);
  return 0;
}

int32_t mm_Rect(MnuButton* b, int32_t m) {
  // MNU_DRAWBUTTONS sends draw messages to inactive buttons too, so the state has to be tested
  // here.
  if (!drawMessage(m) || b->state == MNU_INACTIVE) return 0;
  const Box r = boxOf(b);
  VBLIT_DRAWRECT(r.x1, r.y1, r.x2, r.y2, b->state == MNU_DISABLED ? 0x00844030u : 0x00CA4409u);
  MNU_ADDDIRTYRECT(r.x1, r.y1, r.x2 + 1, r.y2 + 1);
  return 0;
}

int32_t mm_ShadeRect(MnuButton* b, int32_t m) {
  if (!drawMessage(m)) return 0;
  const Box r = boxOf(b);
  VBLIT_TINTRECT(r.x1, r.y1, r.x2, r.y2, 0xFF000000u);
  // The outline follows the tint so that it keeps its full colour.
  VBLIT_DRAWRECT(r.x1, r.y1, r.x2, r.y2, 0x00CA4409u);
  MNU_ADDDIRTYRECT(r.x1, r.y1, r.x2 + 1, r.y2 + 1);
  return 0;
}

int32_t mm_BlackRect(MnuButton* b, int32_t m) {
  if (!drawMessage(m)) return 0;
  const Box r = boxOf(b);
  VBLIT_FILLRECT(r.x1, r.y1, r.x2, r.y2, 0xFF000000u);
  VBLIT_DRAWRECT(r.x1, r.y1, r.x2, r.y2, 0x00CA4409u);
  MNU_ADDDIRTYRECT(r.x1, r.y1, r.x2 + 1, r.y2 + 1);
  return 0;
}

int32_t mm_Title(MnuButton* b, int32_t m) {
  if (!drawMessage(m) || !b->text || !b->font || !b->font->font) return 0;
  const uint32_t colour = b->font->normal ? b->font->normal->colour : 0x00FFFFFFu;
  VFONT_BLITTEXTJITTER(b->font->font, b->text, b->x, b->y, colour, 8923, 1, 2);
  // This area is fixed, not measured from the text; a title placed elsewhere needs it changed too,
  // or the next frame does not restore what lies behind.
  MNU_ADDDIRTYRECT(0, 29, 310, 59);
  return 0;
}
