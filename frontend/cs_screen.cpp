// The ChooseSoldier screen: create, name, select and delete operatives and
// pick their face and flag pictures.
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "frontend/cs.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"
#include "shell/sys.h"

namespace {

// Keeps the ChooseSoldier menu in step with the profiles held in cs_state. Click handlers change
// the current slot or its bytes, then call the refresh helpers, which copy name, pictures and
// statistics into the buttons. Screen changes are indirect: a handler stores a number in
// cs_state.choice and cs_Update turns it into the next screen. cs_Init loads the profiles before
// it refreshes, and cs_Exit saves them, so edits made here live in memory until the screen is
// left. An empty first name byte marks a free slot.
char* nameOf(int slot) { return reinterpret_cast<char*>(cs_state.profiles[slot] + CS_OFS_NAME); }
uint8_t* cur() { return cs_state.profiles[cs_state.current]; }
bool named(int slot) { return nameOf(slot)[0] != 0; }

// The button name carries the slot as a decimal number, so slot 2 is "but_cs_2"; slotOf reads it
// back. The result can be null, and callers test for that.
MnuButton* slotButton(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "but_cs_%d", slot);
  return MNU_FINDBUTTONS(name);
}

const char* text(const char* key) { return MNU_GETTEXT(mnu_MenuTable(), "Menu", key); }

void showPicture(const char* button, const char* image) {
  if (MnuButton* b = MNU_FINDBUTTONS(button)) {
    b->image = MNU_FINDIMAGES(image);
    b->changed = 1;
  }
}

// The remainder brings a stored number of CS_FACES or more back inside the picture table.
void refreshFace() { showPicture("but_cs_fcimg", cs_faces[cs_Get(cur(), CS_OFS_FACE) % CS_FACES].image); }
void refreshFlag() { showPicture("but_cs_apimg", cs_flags[cs_Get(cur(), CS_OFS_FLAG) % CS_FLAGS].image); }

void refreshSlots() {
  for (int s = 0; s < CS_PROFILES; ++s) {
    MnuButton* b = slotButton(s);
    if (!b) continue;
    // The button being edited keeps its text, otherwise a refresh would overwrite what the player
    // is typing.
    if (mnu_rt.edit != b) MNU_SETBUTTONTEXT(b, named(s) ? nameOf(s) : text("NEW_OPERATIVE"));
    b->selected = s == cs_state.current;
    b->changed = 1;
  }
  if (MnuButton* b = MNU_FINDBUTTONS("but_cs_mmtxt")) {
    // The main menu button stays disabled until the current slot has a name.
    b->state = named(cs_state.current) ? MNU_NORMAL : MNU_DISABLED;
    b->changed = 1;
  }
}

void refreshStats() {
  struct Stat {
    const char* button;
    const char* key;
    int offset;
  };
  static const Stat kStats[] = {
      {"but_cs_cktxt", "CAMPAIGN_KILLS", CS_OFS_CA_KILLS},
      {"but_cs_cmtxt", "COMPLETED_MISSIONS", CS_OFS_COMPLETED},
      {"but_cs_mktxt", "MULTIPLAYER_KILLS", CS_OFS_MP_KILLS},
      {"but_cs_mdtxt", "MULTIPLAYER_DEATHS", CS_OFS_MP_DEATHS},
      {"but_cs_mwtxt", "MULTIPLAYER_TEAM_GAMES_WON", CS_OFS_MP_TEAMWINS},
  };
  // Without a name the lines are blanked instead of showing zero counts for an operative that does
  // not exist.
  const bool has = named(cs_state.current);
  char line[128];
  // The typed name is an argument, never a format.
  std::snprintf(line, sizeof line, "%s: %s", text("OPERATIVE_NAME"), nameOf(cs_state.current));
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_cs_ontxt"), has ? line : "");
  for (const Stat& s : kStats) {
    std::snprintf(line, sizeof line, "%s: %d", text(s.key), int(cs_Get(cur(), s.offset)));
    MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(s.button), has ? line : "");
  }
}

void refreshAll() {
  refreshFace();
  refreshFlag();
  refreshSlots();
  refreshStats();
}

// Inverse of slotButton. It reads just the last character, so it works for one-digit slots:
// "but_cs_3" gives 3, while an empty name or another last character gives -1.
int slotOf(const MnuButton* b) {
  const size_t n = std::strlen(b->name);
  const int d = n ? b->name[n - 1] - '0' : -1;
  return d >= 0 && d < CS_PROFILES ? d : -1;
}

// Steps a picture number and wraps at both ends. With count 10, stepping back from 0 gives -1 and
// then 9, and stepping on from 9 gives 10 and then 0.
void stepField(int offset, int delta, int count) {
  int32_t v = cs_Get(cur(), offset) + delta;
  if (v < 0) v = count - 1;
  if (v >= count) v = 0;
  cs_Set(cur(), offset, v);
}

void lineTo(int x1, int y1, int x2, int y2, uint32_t colour) {
  MNU_DRAWLINE(x1, y1, x2, y2, 0, 0, VBLIT_W - 1, VBLIT_H - 1, colour);
  // The corners are sorted because lines may run up or left, and the far edges get one more pixel.
  // A line from (41, 200) to (41, 150) marks (41, 150, 42, 201).
  MNU_ADDDIRTYRECT(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 > x2 ? x1 : x2) + 1, (y1 > y2 ? y1 : y2) + 1);
}

// Joins the current slot to the other panels through a vertical line at x = 357. The positions
// come from the buttons, so the lines follow the selection; the colour tells a named slot from a
// free one.
void drawLines() {
  const MnuButton* s = slotButton(cs_state.current);
  const MnuButton* o = MNU_FINDBUTTONS("but_cs_oirct");
  if (!s || !o) return;
  const uint32_t c = named(cs_state.current) ? 0x00CA4409u : 0x00844030u;
  const int m = s->y + s->height / 2;
  const int oy = o->y + (o->y2 - o->y) / 2;
  lineTo(357, 80, 357, 326, c);
  lineTo(41, m, s->x, m, c);
  lineTo(41, m, 41, oy, c);
  lineTo(41, oy, s->x, oy, c);
  lineTo(s->x + s->width, m, 357, m, c);
  if (const MnuButton* f = MNU_FINDBUTTONS("but_cs_fcrct")) {
    const int cx = f->x + (f->x2 - f->x) / 2;
    lineTo(357, 80, cx, 80, c);
    lineTo(cx, 80, cx, f->y, c);
  }
  if (const MnuButton* a = MNU_FINDBUTTONS("but_cs_aprct")) {
    const int cx = a->x + (a->x2 - a->x) / 2;
    lineTo(357, 326, cx, 326, c);
    lineTo(cx, 326, cx, a->y2, c);
  }
}

const ScreenRecord kScreen = {"ChooseSoldier", cs_Init, cs_Update, cs_Draw, cs_Exit};

}  // namespace

const ScreenRecord* cs_Screen() { return &kScreen; }

void cs_Init() {
  cs_state.choice = 0;
  MNU_SETMENU(MNU_FINDMENUS("ChooseSoldier"));
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  // Only the first entry reads the file: gear chosen since would be lost.
  if (!cs_state.loaded) cs_LoadProfiles();
  // A current slot outside the table, such as -1 or CS_PROFILES, falls back to 0 on first entry.
  // Later entries keep the player's selection.
  if (!cs_state.chosen) {
    cs_state.chosen = 1;
    cs_state.current = cs_state.current >= 0 && cs_state.current < CS_PROFILES ? cs_state.current : 0;
  }
  refreshAll();
}

int32_t cs_Update() {
  const int32_t stage = MNU_UPDATE();
  // Leaving the menu counts as quitting here and is tested before the choice, so quitting wins
  // over a pending switch to the main menu.
  if (stage == MNU_LEFT || sys_config.quit || sys_QuitSeen(nullptr)) {
    MNU_FREEALL();
    state_SetNext(nullptr);
    return 1;
  }
  // A choice is acted on as soon as it is seen, without waiting for MNU_LEFT.
  if (cs_state.choice == 1) {
    state_SetNext(mm_Screen());
    return 1;
  }
  if (cs_state.choice == 2) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

void cs_Draw() {
  MNU_DRAW();
  // The lines go over the finished menu and must be drawn before the frame is presented.
  drawLines();
  VBLIT_PRESENT();
}

void cs_Exit() {
  cs_SaveProfiles();
  cs_state.chosen = 1;
}

int32_t cs_MainMenu(MnuButton*, int32_t message) {
  if (message == MNUMSG_CLICK) {
    cs_state.choice = 1;
    MNU_LEAVEMENU();
  }
  return 0;
}

int32_t cs_ExitGame(MnuButton*, int32_t message) {
  if (message == MNUMSG_CLICK) {
    cs_state.choice = 2;
    MNU_LEAVEMENU();
  }
  return 0;
}

int32_t cs_GetName(MnuButton* b, int32_t message) {
  const int slot = slotOf(b);
  if (slot < 0) return 0;
  if (message == MNUMSG_CLICK) {
    cs_state.current = slot;
    refreshSlots();
    refreshStats();
    // Editing starts after refreshSlots, which has by then put the placeholder text on the free
    // slot's button.
    if (!named(slot)) MNU_STARTEDIT(b, CS_NAME_MAX, 0, 1);
    refreshFace();
    refreshFlag();
  } else if (message == MNUMSG_EDITOK) {
    char* name = nameOf(slot);
    // strncpy adds no terminator when the text fills CS_NAME_MAX, so the field is zeroed first.
    // This needs CS_NAME_MAX to stay below 16.
    std::memset(name, 0, 16);
    if (b->text) std::strncpy(name, b->text, CS_NAME_MAX);
    cs_state.current = slot;
    refreshSlots();
    refreshStats();
  }
  return 0;
}

int32_t cs_EditName(MnuButton*, int32_t message) {
  if (message != MNUMSG_CLICK) return 0;
  MnuButton* b = slotButton(cs_state.current);
  // An edit already running on this button is left alone, so a second click does not restart it.
  if (b && mnu_rt.edit != b) MNU_STARTEDIT(b, CS_NAME_MAX, 0, named(cs_state.current) ? 0 : 1);
  return 0;
}

int32_t cs_DeleteSoldier(MnuButton*, int32_t message) {
  if (message != MNUMSG_CLICK || !named(cs_state.current)) return 0;
  // The slot is reset in place and the others do not move. Name, pictures and statistics may all
  // differ afterwards, hence the full refresh.
  cs_DefaultProfile(cur());
  refreshAll();
  return 0;
}

int32_t cs_PrevFace(MnuButton*, int32_t m) {
  // The comma operator puts both calls under the condition; splitting them into two statements
  // needs braces.
  if (m == MNUMSG_CLICK) stepField(CS_OFS_FACE, -1, CS_FACES), refreshFace();
  return 0;
}
int32_t cs_NextFace(MnuButton*, int32_t m) {
  if (m == MNUMSG_CLICK) stepField(CS_OFS_FACE, 1, CS_FACES), refreshFace();
  return 0;
}
int32_t cs_PrevFlag(MnuButton*, int32_t m) {
  if (m == MNUMSG_CLICK) stepField(CS_OFS_FLAG, -1, CS_FLAGS), refreshFlag();
  return 0;
}
int32_t cs_NextFlag(MnuButton*, int32_t m) {
  if (m == MNUMSG_CLICK) stepField(CS_OFS_FLAG, 1, CS_FLAGS), refreshFlag();
  return 0;
}

// The page title of ChooseSoldier and the options pages.
int32_t cs_Title(MnuButton* b, int32_t m) {
  if ((m != MNUMSG_DRAW && m != 11 && m != MNUMSG_DRAWLEAVING) || !b->text || !b->font || !b->font->font) return 0;
  const uint32_t colour = b->font->normal ? b->font->normal->colour : 0x00FFFFFFu;
  VFONT_BLITTEXTJITTER(b->font->font, b->text, b->x, b->y, colour, 723, 1, 2);
  int w = 0, h = 0;
  VFONT_GETMETRIX(b->font->font, b->text, &w, &h);
  // The rectangle is larger than the measured text: 100 x 12 pixels at (50, 20) marks (49, 18,
  // 152, 35).
  MNU_ADDDIRTYRECT(b->x - 1, b->y - 2, b->x + w + 2, b->y + h + 3);
  return 0;
}
