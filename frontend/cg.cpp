// The gear screens. ChangeGear steps each of the operative's four weapon
// slots through the weapon choices of its category and the grenade between
// its two kinds; TeamGear only leads back.
#include "frontend/cg.h"

#include <cstdio>

#include "core/state.h"
#include "frontend/cs.h"
#include "frontend/mb.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "shell/sys.h"
#include "world/wpn.h"

namespace {

// Shows the current profile's gear and lets buttons change it. An arrow click goes through step()
// or grenade(), which write the new index straight into the profile and call cg_Refresh to rebuild
// the pictures and texts from it, so no second copy of the gear is kept here. Navigation buttons
// just store a number, which cg_Update or tg_Update turns into the next screen. cg_SetReturnTo has
// to run before cg_Init, because the return screen decides whether a mission can be started from
// here.
struct Row {
  int32_t index;
  CgDisplay d;
};
// A sparse table: an index without a row, such as 26, gets the empty row from cg_Display. The
// numbers are magazine and range, and a 0 leaves that text blank.
const Row kDisplay[] = {
    {1, {"ImageAmmo", 0, 0}},       {5, {"Image45Silnce", 10, 50}}, {6, {"Image45Pistol", 10, 50}},
    {9, {"ImageM4Grenad", 30, 500}}, {10, {"ImageM4Shotgn", 30, 500}}, {11, {"ImageSAW", 200, 800}},
    {12, {"ImageBarret", 8, 1500}}, {15, {"ImageHKMP5", 30, 100}},  {20, {"ImageLAW80", 1, 400}},
    {21, {"ImageSatchel", 0, 0}},   {23, {"ImageM40Rifle", 5, 800}}, {24, {"ImageClaymore", 0, 0}},
    {28, {"ImageH20Pistl", 5, 15}}, {29, {"ImageH20Rifle", 26, 100}}, {31, {"ImageKevlar", 0, 0}},
    {32, {"ImageGhillie", 0, 0}},   {33, {"ImageRebreath", 0, 0}},  {35, {"ImageBinoculr", 0, 0}},
    {36, {"ImageCamera", 0, 0}},
};

// Profile gear slots: sidearm, primary, secondary, accessory, grenade.
enum { SLOT_SA = 0, SLOT_PW = 1, SLOT_SW = 2, SLOT_AG = 3, SLOT_GN = 4 };
struct SlotButtons {
  int slot;
  const char* pic;
  const char* txt;
  const char* rnd;
  const char* rng;
};
// Row order differs from slot numbers, so the profile offset must come from the slot field, not
// the row position. The grenade has no row; cg_Refresh sets its single text after the loop.
const SlotButtons kSlots[] = {
    {SLOT_PW, "but_cg_pwpic", "but_cg_pwtxt", "but_cg_pwrnd", "but_cg_pwrng"},
    {SLOT_SW, "but_cg_swpic", "but_cg_swtxt", "but_cg_swrnd", "but_cg_swrng"},
    {SLOT_SA, "but_cg_sapic", "but_cg_satxt", "but_cg_sarnd", "but_cg_sarng"},
    {SLOT_AG, "but_cg_agpic", "but_cg_agtxt", "but_cg_agrnd", "but_cg_agrng"},
};

int32_t g_choice = 0;
int32_t g_tgChoice = 0;
// Where Back leads; null means mm_Screen(). cg_Init leaves it alone, so it lasts until
// cg_SetReturnTo or cg_Reset.
const ScreenRecord* g_returnTo = nullptr;

const char* text(const char* key) { return MNU_GETTEXT(mnu_MenuTable(), "Menu", key); }

bool fits(int32_t index, int slot) {
  const WeaponChoice* c = wpn_Choice(index);
  if (!c) return false;
  switch (slot) {
    case SLOT_PW: return c->category == WPN_CAT_PRIMARY;
    case SLOT_SW: return c->category == WPN_CAT_SECONDARY;
    case SLOT_SA: return c->category == WPN_CAT_SIDEARM;
    // The accessory slot also takes secondary weapons, so one item can be reached from both slots.
    case SLOT_AG: return c->category == WPN_CAT_SECONDARY || c->category == WPN_CAT_ACCESSORY;
    default: return false;
  }
}

int32_t step(int slot, int direction, int32_t message) {
  uint8_t* p = cs_CurrentProfileMutable();
  if (message != MNUMSG_CLICK || !p) return 0;
  // Gear indexes are four bytes apart: the primary slot 1 lies at 696 + 4 = 700.
  cs_Set(p, CS_OFS_GEAR + 4 * slot, cg_StepGear(cs_Get(p, CS_OFS_GEAR + 4 * slot), slot, direction));
  cg_Refresh();
  return 0;
}

int32_t grenade(int32_t message) {
  uint8_t* p = cs_CurrentProfileMutable();
  if (message != MNUMSG_CLICK || !p) return 0;
  // With two kinds, left and right do the same. Any value other than 26 turns into 26.
  cs_Set(p, CS_OFS_GEAR + 4 * SLOT_GN, cs_Get(p, CS_OFS_GEAR + 4 * SLOT_GN) == 26 ? 37 : 26);
  cg_Refresh();
  return 0;
}

int32_t leave(int32_t message, int32_t choice) {
  if (message == MNUMSG_CLICK) {
    // Stored before leaving, since cg_Update reads it once MNU_UPDATE reports MNU_LEFT.
    g_choice = choice;
    MNU_LEAVEMENU();
  }
  return 0;
}

// Unlike leave(), this keeps the menu open; tg_Update looks at the number on each call. There
// MNU_LEFT means quitting.
int32_t record(int32_t message, int32_t choice) {
  if (message == MNUMSG_CLICK) g_tgChoice = choice;
  return 0;
}

const ScreenRecord kChange = {"ChangeGear", cg_Init, cg_Update, MNU_DRAWSCREEN, nullptr};
const ScreenRecord kTeam = {"TeamGear", tg_Init, tg_Update, MNU_DRAWSCREEN, nullptr};

}  // namespace

CgDisplay cg_Display(int32_t index) {
  for (const Row& r : kDisplay)
    if (r.index == index) return r.d;
  return {nullptr, 0, 0};
}

const ScreenRecord* cg_Screen() { return &kChange; }
const ScreenRecord* tg_Screen() { return &kTeam; }
void cg_SetReturnTo(const ScreenRecord* screen) { g_returnTo = screen; }
void cg_Reset() {
  g_choice = g_tgChoice = 0;
  g_returnTo = nullptr;
}

int32_t cg_StepGear(int32_t index, int slot, int direction) {
  int32_t i = index;
  // One full turn at most: no record of the category leaves the index.
  for (int n = 0; n < CS_GEAR_CHOICES; ++n) {
    i += direction;
    // Wraps at both ends: from 0 a step of -1 lands on 38, and from 38 a step of 1 lands on 0. If
    // the starting index is the sole fit, the last of the 39 steps finds it again.
    if (i < 0) i = CS_GEAR_CHOICES - 1;
    if (i >= CS_GEAR_CHOICES) i = 0;
    if (fits(i, slot)) return i;
  }
  return index;
}

void cg_Refresh() {
  const uint8_t* p = cs_CurrentProfile();
  if (!p) return;
  char line[128];
  for (const SlotButtons& s : kSlots) {
    const int32_t g = cs_Get(p, CS_OFS_GEAR + 4 * s.slot);
    const CgDisplay d = cg_Display(g);
    if (MnuButton* b = MNU_FINDBUTTONS(s.pic)) {
      // An item without a picture must clear the image, or the previous item's picture would stay
      // on the button.
      b->image = d.image ? MNU_FINDIMAGES(d.image) : nullptr;
      b->changed = 1;
    }
    const WeaponChoice* c = wpn_Choice(g);
    MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(s.txt), c ? c->longName : "");
    // Index 20 has a magazine of 1 and takes the singular ROUND; index 10 has 30 and takes ROUNDS.
    std::snprintf(line, sizeof line, "%s: %d %s", text("MAGAZINE"), int(d.magazine),
                  text(d.magazine == 1 ? "ROUND" : "ROUNDS"));
    MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(s.rnd), d.magazine ? line : "");
    std::snprintf(line, sizeof line, "%s: %d %s", text("RANGE"), int(d.range), text("METERS"));
    MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(s.rng), d.range ? line : "");
  }
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_cg_gntxt"),
                    text(cs_Get(p, CS_OFS_GEAR + 4 * SLOT_GN) == 26 ? "FRAGMENTATION" : "DELAYED_FRAGMENTATION"));
}

void cg_Init() {
  g_choice = 0;
  if (MnuButton* b = MNU_FINDBUTTONS("but_cg_smtxt")) {
    // Starting a mission is offered only when Back leads to the mb screen.
    b->state = g_returnTo == mb_Screen() ? MNU_NORMAL : MNU_INACTIVE;
    b->changed = 1;
  }
  MNU_SETMENU(MNU_FINDMENUS("ChangeGear"));
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  cg_Refresh();
}

int32_t cg_Update() {
  if (MNU_UPDATE() == MNU_LEFT) {
    switch (g_choice) {
      case 5:
        // The session is filled before the switch to the next screen.
        mb_FillSession();
        state_SetNext(pre_MenuScreen());
        break;
      case 6: state_SetNext(mb_Screen()); break;
      case 7: state_SetNext(tg_Screen()); break;
      case 8: state_SetNext(g_returnTo ? g_returnTo : mm_Screen()); break;
      // Takes choice 9 from cg_ExitGame, and also 0, when the menu was left without a navigation
      // click. A null next screen with a return of 1 ends the run of screens.
      default: state_SetNext(nullptr); return 1;
    }
  }
  // Checked after the choice, so a quit request overrides a screen picked in the same call.
  if (sys_config.quit || sys_QuitSeen(nullptr)) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

void tg_Init() {
  g_tgChoice = 0;
  MNU_SETMENU(MNU_FINDMENUS("TeamGear"));
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
}

int32_t tg_Update() {
  if (MNU_UPDATE() == MNU_LEFT || sys_config.quit || sys_QuitSeen(nullptr)) {
    state_SetNext(nullptr);
    return 1;
  }
  switch (g_tgChoice) {
    case 6:
      // Set before the switch so that cg_Init already sees it: Back then returns to the mb screen
      // and the start button is active.
      cg_SetReturnTo(mb_Screen());
      state_SetNext(cg_Screen());
      break;
    case 7: case 8: state_SetNext(mb_Screen()); break;
    case 9: state_SetNext(nullptr); return 1;
    default: break;
  }
  return state_GetNext() != nullptr;
}

int32_t cg_PWLeft(MnuButton*, int32_t m) { return step(SLOT_PW, -1, m); }
int32_t cg_PWRight(MnuButton*, int32_t m) { return step(SLOT_PW, 1, m); }
int32_t cg_SWLeft(MnuButton*, int32_t m) { return step(SLOT_SW, -1, m); }
int32_t cg_SWRight(MnuButton*, int32_t m) { return step(SLOT_SW, 1, m); }
int32_t cg_SALeft(MnuButton*, int32_t m) { return step(SLOT_SA, -1, m); }
int32_t cg_SARight(MnuButton*, int32_t m) { return step(SLOT_SA, 1, m); }
int32_t cg_AGLeft(MnuButton*, int32_t m) { return step(SLOT_AG, -1, m); }
int32_t cg_AGRight(MnuButton*, int32_t m) { return step(SLOT_AG, 1, m); }
int32_t cg_GNLeft(MnuButton*, int32_t m) { return grenade(m); }
int32_t cg_GNRight(MnuButton*, int32_t m) { return grenade(m); }

int32_t cg_DefaultGear(MnuButton*, int32_t m) {
  uint8_t* p = cs_CurrentProfileMutable();
  if (m != MNUMSG_CLICK || !p) return 0;
  // The first four slots come from mb_state.defaults; the grenade is not among them and is set to
  // 26 below.
  for (int i = 0; i < 4; ++i) cs_Set(p, CS_OFS_GEAR + 4 * i, mb_state.defaults[i]);
  cs_Set(p, CS_OFS_GEAR + 4 * SLOT_GN, 26);
  cg_Refresh();
  return 0;
}

// These numbers are the cases of cg_Update. The tg_ handlers below use their own set for
// tg_Update, where 6 means changing gear and 7 the mission brief.
int32_t cg_TeamGear(MnuButton*, int32_t m) { return leave(m, 7); }
int32_t cg_MissionBrief(MnuButton*, int32_t m) { return leave(m, 6); }
int32_t cg_Back(MnuButton*, int32_t m) { return leave(m, 8); }
int32_t cg_StartMission(MnuButton*, int32_t m) { return leave(m, 5); }
int32_t cg_ExitGame(MnuButton*, int32_t m) { return leave(m, 9); }
int32_t tg_ChangeGear(MnuButton*, int32_t m) { return record(m, 6); }
int32_t tg_MissionBrief(MnuButton*, int32_t m) { return record(m, 7); }
int32_t tg_Back(MnuButton*, int32_t m) { return record(m, 8); }
int32_t tg_ExitGame(MnuButton*, int32_t m) { return record(m, 9); }
