// The quick-mission screen: the list of single-player missions (loose
// "*.bms" files in name order, then the archive's "K06" missions), the rows
// and their slider, the map picture and the brief text.
#include "frontend/qm.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/state.h"
#include "core/strtbl.h"
#include "frontend/cs.h"
#include "frontend/fe_draw.h"
#include "frontend/mb.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "frontend/tbox.h"
#include "platform/plat.h"
#include "shell/sys.h"
#include "world/mission.h"

// Keeps the quick-mission screen's list, selection and scroll row in one shared record, qm_state,
// that outlives a visit. qm_Init rebuilds the list, corrects the remembered selection and row
// against it, then showMap and fillRows copy the result into the menu's buttons; the click
// handlers change qm_state or the slider and refill the same way. In the slider, p2 is the first
// list entry shown and p1 the largest value it may take. A leaving click only records a choice,
// which qm_Update acts on when MNU_UPDATE reports MNU_LEFT.
QmState qm_state;

namespace {

// Owned here: freed when it is replaced, on qm_Exit and on qm_Reset.
BMImage g_picture{};  // the mission's own ".TGA" picture while shown
char g_brief[mission_hdr::BRIEFING_SIZE + 1];

// The part from the first point, compared without regard to case.
bool sameExtension(const char* name, const char* ext) {
  // "A.B.bms" yields ".B.bms" and does not match ".bms", while isBms, which looks at the last four
  // characters, accepts it.
  const char* dot = std::strchr(name, '.');
  return dot && strcasecmp(dot, ext) == 0;
}

// The length must exceed 4, so a bare ".bms" is refused.
bool isBms(const char* name, void*) {
  const size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".bms") == 0;
}

// One network bit is enough to exclude a mission: a mask of 0x01000000 passes, 0x03000000 does
// not.
bool singlePlayer(const MissionHeader& h) { return (h.gameTypeMask & QM_NETWORK_TYPES) == 0; }

// Entries beyond QM_MAX are dropped. Loose files are added first, so it is archive missions that
// lose their place to them.
void add(const char* name, int onDisk) {
  if (qm_state.count >= QM_MAX) return;
  QmEntry& e = qm_state.list[qm_state.count++];
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.file, sizeof e.file, "%s", name);
  e.onDisk = onDisk;
}

// The first six characters of a name, as a text key.
std::string key6(const char* name) { return std::string(name, strnlen(name, 6)); }

const char* briefText(const char* group, const char* name) {
  return MNU_GETTEXT(mnu_BriefTable(), group, key6(name).c_str());
}

MnuButton* slider() { return MNU_FINDBUTTONS("but_qm_vsl"); }

// Rewrites every row, the brief and the briefing button from qm_state; to be called after any
// change of selection or scroll position.
void fillRows() {
  MnuButton* s = slider();
  const int first = s ? s->p2 : 0;
  for (int r = 1; r <= QM_ROWS; ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "but_qm_%d", r);
    MnuButton* b = MNU_FINDBUTTONS(name);
    if (!b) continue;
    // x2 is the row's offset within the window: with p2 at 5, a row with x2 of 2 shows entry 7.
    // Rows past the end get an empty text.
    const int i = first + b->x2;
    const char* text = "";
    if (i >= 0 && i < qm_state.count)
      text = qm_state.list[i].onDisk ? qm_state.list[i].file : briefText("TITLE", qm_state.list[i].file);
    MNU_SETBUTTONTEXT(b, text);
    b->selected = qm_state.selected >= 0 && i == qm_state.selected;
    b->changed = 1;
  }
  const char* brief = "";
  if (qm_state.selected >= 0 && qm_state.selected < qm_state.count) {
    const QmEntry& e = qm_state.list[qm_state.selected];
    if (e.onDisk) {
      MissionHeader h;
      g_brief[0] = 0;
      // Copied into g_brief because h ends with this block, while the text is still needed for the
      // button below.
      if (mission_ReadHeaderPlain(e.file, &h)) std::snprintf(g_brief, sizeof g_brief, "%s", h.briefing);
      brief = g_brief;
    } else {
      brief = briefText("QMBRIEF", e.file);
    }
  }
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_qm_brtxt"), brief);
  if (MnuButton* go = MNU_FINDBUTTONS("but_qm_mbtxt")) {
    // Nothing selected: nothing to brief.
    if (go->state != MNU_INACTIVE) go->state = qm_state.selected >= 0 ? MNU_NORMAL : MNU_DISABLED;
    go->changed = 1;
  }
}

// Puts the stock image back first, so every early return leaves the button with a valid picture.
void showMap() {
  MnuButton* b = MNU_FINDBUTTONS("but_qm_map");
  if (!b) return;
  VBLIT_FREEIMAGE(&g_picture);  // the last picture goes when it is replaced
  b->image = MNU_FINDIMAGES("ImageMap1");
  b->changed = 1;
  if (qm_state.selected < 0 || qm_state.selected >= qm_state.count) return;
  char name[72];
  // "NAME.bms" becomes "NAME.TGA". A file entry holds at most 63 characters, so the 72 bytes have
  // room for the new ending.
  std::snprintf(name, sizeof name, "%s", qm_state.list[qm_state.selected].file);
  if (char* dot = std::strrchr(name, '.')) *dot = 0;
  std::strncat(name, ".TGA", sizeof name - std::strlen(name) - 1);
  // Static because the button keeps a pointer to it after this function returns.
  static MnuImage own{};
  // A mission without a picture is normal, so error boxes are off during the attempt; the former
  // setting is put back before the result is tested.
  const int boxes = file_SetErrorBoxes(0);
  const int ok = file_Exists(name) && VBLIT_LOADTGA("{VMS}QuickMap", name, &g_picture);
  file_SetErrorBoxes(boxes);
  if (!ok) return;
  std::memset(&own, 0, sizeof own);
  std::snprintf(own.name, sizeof own.name, "QuickMap");
  own.picture = g_picture;
  own.frames = 1;
  b->image = &own;
}

// Shared by the three leaving buttons. Choice 1 is the main menu, 2 the briefing, and 3 ends in
// qm_Update's default case.
int32_t leave(int32_t message, int32_t choice) {
  if (message == MNUMSG_CLICK) {
    qm_state.choice = choice;
    MNU_LEAVEMENU();
  }
  return 0;
}

const ScreenRecord kScreen = {"QuickMission", qm_Init, qm_Update, MNU_DRAWSCREEN, qm_Exit};

}  // namespace

const ScreenRecord* qm_Screen() { return &kScreen; }

// Selection needs -1, since the zero from memset would mean the first entry. With visited cleared,
// the next qm_Init selects afresh.
void qm_Reset() {
  std::memset(&qm_state, 0, sizeof qm_state);
  qm_state.selected = -1;
  VBLIT_FREEIMAGE(&g_picture);
}

void qm_BuildList() {
  qm_state.count = 0;
  std::vector<std::string> files;
  plat_ListFiles(".", isBms, nullptr, &files);
  for (const std::string& f : files) {
    // A longer name does not fit the session's mission name; cut, it would
    // name another file.
    if (f.size() >= 32) continue;
    MissionHeader h;
    if (mission_ReadHeaderPlain(f.c_str(), &h) && singlePlayer(h)) add(f.c_str(), 1);
  }
  if (PffArchive* a = pff_MainArchive()) {
    for (uint32_t i = 0; i < a->count; ++i) {
      const char* n = a->entries[i].name;
      // Of the archive only names beginning with "K06" in either case are taken, and their headers
      // are read by mission_ReadHeader instead of the plain reader.
      if (!sameExtension(n, ".bms") || strncasecmp(n, "K06", 3) != 0) continue;
      MissionHeader h;
      if (mission_ReadHeader(n, &h) && singlePlayer(h)) add(n, 0);
    }
  }
  if (MnuButton* s = slider()) {
    // The last full window: 20 missions in 8 rows allow first rows 0 to 12, while 8 or fewer
    // cannot scroll at all.
    s->p1 = qm_state.count > QM_ROWS ? qm_state.count - QM_ROWS : 0;
    if (s->p2 > s->p1) s->p2 = s->p1;
  }
}

void qm_Init() {
  qm_state.count = 0;
  // Makes Post Menu return to this screen after a single-player mission.
  pre_fromCampaign = 0;
  cs_campaignMission = -1;
  qm_state.choice = 0;
  MNU_SETMENU(MNU_FINDMENUS("QuickMission"));
  // Must come before the selection and slider steps, which rely on the new count and p1.
  qm_BuildList();
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  if (!qm_state.visited) {
    qm_state.visited = 1;
    // An empty list selects nothing.
    qm_state.selected = qm_state.count > 0 ? 0 : -1;
    mb_ResetTextPosition();
  }
  // The list may have shrunk since the last visit; a selection past its end goes to the first
  // entry, or to none.
  if (qm_state.selected >= qm_state.count) qm_state.selected = qm_state.count > 0 ? 0 : -1;
  if (MnuButton* s = slider()) {
    // Restores the row saved by qm_Exit, held within 0 and the new p1.
    s->p2 = qm_state.firstRow < 0 ? 0 : qm_state.firstRow > s->p1 ? s->p1 : qm_state.firstRow;
    s->changed = 1;
  }
  showMap();
  fillRows();
}

int32_t qm_Update() {
  const int32_t stage = MNU_UPDATE();
  if (stage == MNU_LEFT) {
    switch (qm_state.choice) {
      case 1: state_SetNext(mm_Screen()); break;
      case 2:
        if (qm_state.selected >= 0 && qm_state.selected < qm_state.count) {
          const QmEntry& e = qm_state.list[qm_state.selected];
          mb_SetMission(e.file, e.onDisk, qm_Screen());
          state_SetNext(mb_Screen());
        } else {
          // No valid selection: the screen opens itself again instead of briefing nothing.
          state_SetNext(qm_Screen());
        }
        break;
      default: state_SetNext(nullptr); return 1;
    }
  }
  if (sys_config.quit || sys_QuitSeen(nullptr)) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

void qm_Exit() {
  if (MnuButton* s = slider()) qm_state.firstRow = s->p2;
  // The button may point at the mission's own picture, so it gets the stock image back before that
  // picture is freed.
  if (MnuButton* b = MNU_FINDBUTTONS("but_qm_map")) b->image = MNU_FINDIMAGES("ImageMap1");
  VBLIT_FREEIMAGE(&g_picture);
}

int32_t qm_Back(MnuButton*, int32_t m) { return leave(m, 1); }
int32_t qm_MissionBriefing(MnuButton*, int32_t m) {
  // A briefing without a selection stays here.
  if (qm_state.selected < 0) return 0;
  return leave(m, 2);
}
int32_t qm_ExitGame(MnuButton*, int32_t m) { return leave(m, 3); }

int32_t qm_SelMis(MnuButton* b, int32_t m) {
  if (m == MNUMSG_DRAW || m == 11 || m == MNUMSG_DRAWLEAVING) {
    fe_DrawRow(b);
    return 0;
  }
  if (m != MNUMSG_CLICK) return 0;
  MnuButton* s = slider();
  const int i = (s ? s->p2 : 0) + b->x2;
  if (i < 0 || i >= qm_state.count) return 0;  // rows past the end
  // Clicking the selected row again leaves the speech mark alone; only a different mission clears
  // it.
  if (i != qm_state.selected) mb_ClearSpeechStarted();
  qm_state.selected = i;
  mb_ResetTextPosition();
  showMap();
  fillRows();
  return 0;
}

// Stops at row 0, as qm_ScrollDown stops at p1; at the end of the range the rows are simply
// refilled unchanged.
int32_t qm_ScrollUp(MnuButton*, int32_t m) {
  MnuButton* s = slider();
  if (m != MNUMSG_CLICK || !s) return 0;
  if (s->p2 > 0) s->p2--;
  s->changed = 1;
  fillRows();
  return 0;
}

int32_t qm_ScrollDown(MnuButton*, int32_t m) {
  MnuButton* s = slider();
  if (m != MNUMSG_CLICK || !s) return 0;
  if (s->p2 < s->p1) s->p2++;
  s->changed = 1;
  fillRows();
  return 0;
}

// A refill is enough, because fillRows takes the first row from the slider itself.
int32_t qm_Slide(MnuButton*, int32_t m) {
  if (m == MNUMSG_SLIDER) fillRows();
  return 0;
}

int32_t qm_Brief(MnuButton* b, int32_t m) {
  if (m == MNUMSG_DRAW || m == 11 || m == MNUMSG_DRAWLEAVING) fe_DrawBrief(b, 5, 3, -5, -2, 0);
  return 0;
}
