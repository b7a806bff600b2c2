// The campaign screen: regions and missions of the two campaigns, unlocked
// by the operative's completed missions and progress masks; the first
// unfinished region blinks.
#include "frontend/ca.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/state.h"
#include "frontend/cs.h"
#include "frontend/fe_draw.h"
#include "frontend/mb.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "gfx2d/vblit.h"
#include "gfx2d/vfont.h"
#include "shell/sys.h"
#include "world/mission.h"

// A region's position is its number: ca_missions refers to it, region buttons carry it in y2, and
// pickRegion and pickBlink try the regions in this order. The three trailing zeroes are filled
// anew by ca_BuildState.
CaRegion ca_regions[CA_REGIONS] = {
    {"ImageAntarctica", "ImageBtnAntarctica", "ImageBtnAntarcticaB", 1, "but_ca_anbtn", 0, 0, 0},
    {"ImageUganda", "ImageBtnUganda", "ImageBtnUgandaB", 1, "but_ca_ugbtn", 0, 0, 0},
    {"ImageGeorgia", "ImageBtnGeorgia", "ImageBtnGeorgiaB", 1, "but_ca_gabtn", 0, 0, 0},
    {"ImageChad", "ImageBtnChad", "ImageBtnChadB", 2, "but_ca_chbtn", 0, 0, 0},
    {"ImageKazakhstan", "ImageBtnKazakhstan", "ImageBtnKazakhstanB", 2, "but_ca_kabtn", 0, 0, 0},
};

// A mission's position is also its index into the profile's done flags at CS_OFS_DONE, four bytes
// each, so inserting or reordering entries would move saved completions to other missions. The two
// numbers are campaign and region, and the first six characters of the file name serve as its text
// key.
CaMission ca_missions[CA_MISSIONS] = {
    {"K03M01.BMS", 1, 0, "but_ca_0301", 0}, {"K03M02.BMS", 1, 0, "but_ca_0302", 0},
    {"K03M03.BMS", 1, 1, "but_ca_0303", 0}, {"K03M04.BMS", 1, 1, "but_ca_0304", 0},
    {"K03M05.BMS", 1, 1, "but_ca_0305", 0}, {"K03M06.BMS", 1, 1, "but_ca_0306", 0},
    {"K03M07.BMS", 1, 1, "but_ca_0307", 0}, {"K03M08.BMS", 1, 1, "but_ca_0308", 0},
    {"K03M09.BMS", 1, 2, "but_ca_0309", 0}, {"K03M10.BMS", 1, 2, "but_ca_0310", 0},
    {"K03M11.BMS", 1, 2, "but_ca_0311", 0}, {"K03M12.BMS", 1, 2, "but_ca_0312", 0},
    {"K03M13.BMS", 1, 2, "but_ca_0313", 0}, {"K03M15.BMS", 1, 2, "but_ca_0315", 0},
    {"K05M01.BMS", 2, 3, "but_ca_0501", 0}, {"K05M02.BMS", 2, 3, "but_ca_0502", 0},
    {"K05M03.BMS", 2, 3, "but_ca_0503", 0}, {"K05M04.BMS", 2, 3, "but_ca_0504", 0},
    {"K05M05.BMS", 2, 3, "but_ca_0505", 0}, {"K05M06.BMS", 2, 4, "but_ca_0506", 0},
    {"K05M07.BMS", 2, 4, "but_ca_0507", 0}, {"K05M08.BMS", 2, 4, "but_ca_0508", 0},
    {"K05M09.BMS", 2, 4, "but_ca_0509", 0}, {"K05M10.BMS", 2, 4, "but_ca_0510", 0},
    {"K05M11.BMS", 2, 4, "but_ca_0511", 0}, {"K05M12.BMS", 2, 4, "but_ca_0512", 0},
    {"K05M13.BMS", 2, 4, "but_ca_0513", 0}, {"K05M15.BMS", 2, 4, "but_ca_0515", 0},
};

// -1 means nothing chosen or blinking. The region and blinking arrays are indexed by campaign
// number, 1 or 2, so slot 0 stays unused. The choices survive leaving the screen until ca_Reset
// clears them.
CaState ca_state = {0, -1, {-1, -1, -1}, {-1, -1, -1}, 0};

namespace {

uint8_t* profile() { return cs_CurrentProfileMutable(); }

// Yields 1 or 2 whatever the profile holds, and 1 without a profile, so the result can index the
// ca_state arrays without a check.
int32_t campaign() {
  const uint8_t* p = profile();
  const int32_t c = p ? cs_Get(p, CS_OFS_CAMPAIGN) : 1;
  return c == 2 ? 2 : 1;
}

bool done(int i) {
  const uint8_t* p = profile();
  return p && cs_Get(p, CS_OFS_DONE + 4 * i) != 0;
}

// Rests on the counts of ca_BuildState. Before its first run both are 0, and a region would pass
// as finished.
bool finished(int r) { return ca_regions[r].completed >= ca_regions[r].missions; }

bool open(int r, int c) { return ca_regions[r].available && ca_regions[r].campaign == c && !finished(r); }

void setImage(const char* button, const char* image) {
  if (MnuButton* b = MNU_FINDBUTTONS(button)) {
    b->image = image ? MNU_FINDIMAGES(image) : nullptr;
    b->changed = 1;
  }
}

void setState(MnuButton* b, int32_t state, int32_t selected) {
  if (!b) return;
  b->state = state;
  b->selected = selected;
  b->changed = 1;
}

std::string key6(const char* name) { return std::string(name, strnlen(name, 6)); }

// Takes the first open region in table order and waits 30 updates before its first blink. With
// none open, -1 keeps ca_Update from toggling anything.
void pickBlink() {
  const int c = campaign();
  ca_state.countdown = 0;
  ca_state.blinking[c] = -1;
  for (int r = 0; r < CA_REGIONS; ++r)
    if (open(r, c)) {
      ca_state.blinking[c] = r;
      ca_state.countdown = 30;
      return;
    }
}

// Leaves the region as it was when none is open; a -1 then matches no region or mission in
// ca_Refresh.
void pickRegion() {
  const int c = campaign();
  for (int r = 0; r < CA_REGIONS; ++r)
    if (open(r, c)) {
      ca_state.region[c] = r;
      return;
    }
}

// Button callbacks only record a choice here. The switch in ca_Update turns it into the next
// screen: 7 gives mm_Screen, 8 the briefing of the selected mission, 9 no further screen.
int32_t leave(int32_t m, int32_t choice) {
  if (m == MNUMSG_CLICK) {
    ca_state.choice = choice;
    MNU_LEAVEMENU();
  }
  return 0;
}

const ScreenRecord kScreen = {"Campaign", ca_Init, ca_Update, MNU_DRAWSCREEN, nullptr};

}  // namespace

const ScreenRecord* ca_Screen() { return &kScreen; }

void ca_Reset() { ca_state = {0, -1, {-1, -1, -1}, {-1, -1, -1}, 0}; }

void ca_BuildState() {
  uint8_t* p = profile();
  // Writes campaign 1 back when the stored number is neither 1 nor 2, so that the profile agrees
  // with what campaign() reports.
  if (p && campaign() != cs_Get(p, CS_OFS_CAMPAIGN)) cs_Set(p, CS_OFS_CAMPAIGN, 1);
  // The mission loop adds to these fields, so without the clearing a second visit would count the
  // missions twice.
  for (CaRegion& r : ca_regions) r.available = r.missions = r.completed = 0;
  for (int i = 0; i < CA_MISSIONS; ++i) {
    CaMission& m = ca_missions[i];
    CaRegion& r = ca_regions[m.region];
    m.available = 0;
    r.missions++;
    // A completed mission stays available without a look at its header or the progress mask.
    if (done(i)) {
      setImage(m.button, "ImageBtn37");
      r.completed++;
      r.available = m.available = 1;
      continue;
    }
    setImage(m.button, "ImageBtn36");
    MissionHeader h;
    // A mission whose header cannot be read is not offered: its start would fail.
    if (!mission_ReadHeader(m.file, &h)) continue;
    const uint32_t mask = p ? uint32_t(cs_Get(p, CS_OFS_PROGRESS + 4 * m.campaign)) : 0;
    // A zero mask is open from the start; otherwise one shared bit is enough, so a mask of 6 opens
    // with progress 4. One available mission makes its whole region available.
    if (h.unlockMask == 0 || (h.unlockMask & mask)) r.available = m.available = 1;
  }
  // Needs the final counts, hence after the mission loop. The first region has two missions and
  // gets its buttonB image once both are done.
  for (int r = 0; r < CA_REGIONS; ++r)
    setImage(ca_regions[r].name, finished(r) ? ca_regions[r].buttonB : ca_regions[r].button);
}

// Rewrites the screen's buttons from ca_state and the counts, so callbacks change the state first
// and call this last. It also overwrites the highlight that blinking may have left on a region
// button.
void ca_Refresh() {
  const int c = campaign();
  if (MnuButton* b = MNU_FINDBUTTONS("but_ca_c1btn")) b->selected = c == 1, b->changed = 1;
  if (MnuButton* b = MNU_FINDBUTTONS("but_ca_c2btn")) b->selected = c == 2, b->changed = 1;
  const char* key = ca_state.selected >= 0 ? nullptr : (c == 1 ? "C03" : "C05");
  const std::string k = key ? std::string(key) : key6(ca_missions[ca_state.selected].file);
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_ca_brtxt"), MNU_GETTEXT(mnu_BriefTable(), "CABRIEF", k.c_str()));
  // Cleared first because the loop sets a picture only for the chosen region, and there may be
  // none.
  setImage("but_ca_rgimg", nullptr);
  for (int r = 0; r < CA_REGIONS; ++r) {
    MnuButton* b = MNU_FINDBUTTONS(ca_regions[r].name);
    if (ca_regions[r].campaign != c) {
      setState(b, MNU_INACTIVE, 0);
      continue;
    }
    const bool sel = ca_state.region[c] == r;
    if (sel) setImage("but_ca_rgimg", ca_regions[r].image);
    setState(b, ca_regions[r].available ? MNU_NORMAL : MNU_INACTIVE, sel);
  }
  for (int i = 0; i < CA_MISSIONS; ++i) {
    const CaMission& m = ca_missions[i];
    // Missions of other regions become inactive, which also keeps their titles out of
    // ca_DrawRegion.
    const bool on = m.available && m.campaign == c && m.region == ca_state.region[c];
    setState(MNU_FINDBUTTONS(m.button), on ? MNU_NORMAL : MNU_INACTIVE, on && ca_state.selected == i);
  }
  if (MnuButton* b = MNU_FINDBUTTONS("but_ca_mbtxt")) {
    b->state = ca_state.selected >= 0 ? MNU_NORMAL : MNU_DISABLED;
    b->changed = 1;
  }
}

void ca_Init() {
  // A choice left from the last visit would otherwise make ca_Update leave again.
  ca_state.choice = 0;
  pre_fromCampaign = 1;
  MNU_SETMENU(MNU_FINDMENUS("Campaign"));
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  // Comes before the region choice below, which tests the completed counts.
  ca_BuildState();
  const int c = campaign();
  if (ca_state.region[c] < 0) pickRegion();
  // A region kept from an earlier visit may have been finished since; it stays chosen while an
  // open one blinks to draw the player on.
  if (ca_state.region[c] >= 0 && finished(ca_state.region[c])) pickBlink();
  if (ca_state.selected >= 0 && done(ca_state.selected)) ca_state.selected = -1;
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_ca_c1btn"), MNU_GETTEXT(mnu_BriefTable(), "TITLE", "C03"));
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS("but_ca_c2btn"), MNU_GETTEXT(mnu_BriefTable(), "TITLE", "C05"));
  ca_Refresh();
}

int32_t ca_Update() {
  if (MNU_UPDATE() == MNU_LEFT || sys_config.quit || sys_QuitSeen(nullptr)) {
    state_SetNext(nullptr);
    return 1;
  }
  const int c = campaign();
  // The countdown takes 30 updates to reach 0 and the next one toggles the highlight, so it
  // changes once in 31 updates.
  if (ca_state.countdown > 0) {
    ca_state.countdown--;
  } else if (ca_state.blinking[c] >= 0) {
    if (MnuButton* b = MNU_FINDBUTTONS(ca_regions[ca_state.blinking[c]].name)) b->selected = !b->selected, b->changed = 1;
    ca_state.countdown = 30;
  }
  switch (ca_state.choice) {
    case 7: state_SetNext(mm_Screen()); return 1;
    case 8:
      if (ca_state.selected < 0 || ca_state.selected >= CA_MISSIONS) return 0;
      cs_campaignMission = ca_state.selected;
      mb_SetMission(ca_missions[ca_state.selected].file, 0, ca_Screen());
      state_SetNext(mb_Screen());
      return 1;
    case 9: state_SetNext(nullptr); return 1;
    // Leaves as well when something else has already set a next screen.
    default: return state_GetNext() != nullptr;
  }
}

int32_t ca_Back(MnuButton*, int32_t m) { return leave(m, 7); }
int32_t ca_MissionBriefing(MnuButton*, int32_t m) {
  if (ca_state.selected < 0) return 0;
  return leave(m, 8);
}
int32_t ca_ExitGame(MnuButton*, int32_t m) { return leave(m, 9); }

int32_t ca_ChooseCampaign(MnuButton* b, int32_t m) {
  uint8_t* p = profile();
  if (m != MNUMSG_CLICK || !p || (b->y2 != 1 && b->y2 != 2) || b->y2 == campaign()) return 0;
  // Stored before campaign() is asked again below, so that c is the new campaign. ca_BuildState
  // need not run again, since its counts cover the regions of both campaigns.
  cs_Set(p, CS_OFS_CAMPAIGN, b->y2);
  // The selected mission belongs to the old campaign, whereas the region is remembered for each
  // campaign.
  ca_state.selected = -1;
  setImage("but_ca_rgimg", nullptr);
  const int c = campaign();
  if (ca_state.region[c] < 0) pickRegion();
  if (ca_state.region[c] >= 0 && finished(ca_state.region[c])) pickBlink();
  ca_Refresh();
  return 0;
}

int32_t ca_ChooseRegion(MnuButton* b, int32_t m) {
  const int c = campaign();
  const int r = b->y2;
  if (m != MNUMSG_CLICK || r < 0 || r >= CA_REGIONS || r == ca_state.region[c]) return 0;
  ca_state.region[c] = r;
  ca_state.selected = -1;
  // Once chosen, the region must stop blinking, or ca_Update would go on switching its highlight
  // off and on.
  if (ca_state.blinking[c] == r) {
    ca_state.blinking[c] = -1;
    ca_state.countdown = 0;
  }
  if (finished(r)) pickBlink();
  ca_Refresh();
  return 0;
}

int32_t ca_ChooseMission(MnuButton* b, int32_t m) {
  const int i = b->y2;
  // A click on the mission already selected ends here, so its briefing text position and speech
  // mark are not reset.
  if (m != MNUMSG_CLICK || i < 0 || i >= CA_MISSIONS || i == ca_state.selected) return 0;
  ca_state.selected = i;
  mb_ResetTextPosition();
  mb_ClearSpeechStarted();
  ca_Refresh();
  return 0;
}

int32_t ca_CampaignBrief(MnuButton* b, int32_t m) {
  if (m == MNUMSG_DRAW || m == 11 || m == MNUMSG_DRAWLEAVING) fe_DrawBrief(b, 5, 3, -5, -2, 0);
  return 0;
}

int32_t ca_DrawRegion(MnuButton* b, int32_t m) {
  // With no region chosen ca_Refresh has cleared the image, and then no titles are drawn either.
  if (m != MNUMSG_DRAW || !b->image || !b->image->picture.pixels) return 0;
  VBLIT_BLITIMAGE(b->x, b->y, &b->image->picture);
  MNU_ADDDIRTYRECT(b->x, b->y, b->x + b->image->picture.width, b->y + b->image->picture.height);
  const MnuFont* sel = MNU_FINDFONT("LCD10S");
  const MnuFont* nor = MNU_FINDFONT("LCD10N");
  const int c = campaign();
  const int region = ca_state.region[c];
  const MnuButton* rb = region >= 0 ? MNU_FINDBUTTONS(ca_regions[region].name) : nullptr;
  for (int i = 0; i < CA_MISSIONS; ++i) {
    const MnuButton* mbtn = MNU_FINDBUTTONS(ca_missions[i].button);
    if (!mbtn || mbtn->state == MNU_INACTIVE) continue;
    const MnuFont* f = i == ca_state.selected ? sel : nor;
    if (!f || !f->font) continue;
    const char* title = MNU_GETTEXT(mnu_BriefTable(), "TITLE", key6(ca_missions[i].file).c_str());
    const int w = VFONT_TEXTWIDTH(f->font, title);
    // Centres the title under its button, then shifts it into the region button's span. At x 100,
    // width 20 and a title 60 wide it starts at 110 - 30 = 80, and a region starting at 90 moves
    // it to 90. The right edge is tested last, so it wins when the title is wider than the region.
    int tx = mbtn->x + mbtn->width / 2 - w / 2;
    if (rb && tx < rb->x) tx = rb->x;
    if (rb && tx + w > rb->x2) tx = rb->x2 - w;
    const int ty = mbtn->y + mbtn->height + 4;
    FONT_BLITTEXT(f->font, title, tx, ty, f->normal ? f->normal->colour : 0x00FFFFFFu);
    MNU_ADDDIRTYRECT(tx, ty, tx + w, ty + 16);
  }
  return 0;
}
