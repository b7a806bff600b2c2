// The mission briefing: the default gear from the mission header, the
// scrollable text, the map (the mission's ".JPG" picture tiled 4 x 4, the
// route and the objects), and the spoken briefing played slot by slot while
// the menu music is turned down.
#include "frontend/mb.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/samp.h"
#include "audio/sbf.h"
#include "audio/snd.h"
#include "core/file.h"
#include "platform/plat.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "frontend/cg.h"
#include "frontend/cs.h"
#include "frontend/fe_draw.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/pre.h"
#include "frontend/tbox.h"
#include "gfx2d/vfont.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "world/mission.h"

// Runs the briefing from one shared state that outlives a visit to the screen. The caller names
// the mission with mb_SetMission; mb_Init then takes over its default gear, loads text and map,
// and starts the speech. On each frame mb_Update eases the map sliders towards their targets,
// lowers the music and afterwards plays the speech slots. Button handlers record a choice, which
// mb_Update turns into the next screen. mb_Exit frees the picture and the sample and restores the
// music level.
MbState mb_state;

namespace {

// Subtracted from the wrapped line count to get the scroll range: 40 lines give 15 steps, 25 or
// fewer give none.
constexpr int kTextLinesShown = 25;
constexpr uint32_t kRouteColour = 0xFFFFE000u;
// Wraps the map picture for the button and shares its pixels with mb_state.map, so the button must
// not keep pointing here once the map is freed.
MnuImage g_mapImage{};
char g_text[TEXT_BOX_MAX + 1];

// strnlen stops at six characters or at the terminator, so shorter names are used whole.
std::string key6(const char* name) { return std::string(name, strnlen(name, 6)); }

MnuButton* find(const char* n) { return MNU_FINDBUTTONS(n); }

int clampTo(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

bool readHeader(MissionHeader* h) {
  return mb_state.onDisk ? mission_ReadHeaderPlain(mb_state.mission, h) != 0 : mission_ReadHeader(mb_state.mission, h) != 0;
}

void setReplayText(const char* key) {
  MNU_SETBUTTONTEXT(find("but_mb_rbbtn"), MNU_GETTEXT(mnu_MenuTable(), "Menu", key));
}

// Without a current profile the level is 255.
int musicLevel() {
  const uint8_t* p = cs_CurrentProfile();
  return p ? cs_Get(p, CS_OFS_MUSIC_LEVEL) : 255;
}

// The sound is stopped before the sample it plays is freed. speechStarted is left set on purpose
// of the callers: the speech does not start by itself on the next visit.
void stopSpeech() {
  if (mb_state.sound) snd_StopSound(SoundHandle(mb_state.sound));
  mb_state.sound = 0;
  if (mb_state.sample) snd_FreeSample(mb_state.sample);
  mb_state.sample = nullptr;
  mb_state.remaining = 0;
  mb_state.next = 0;
  mb_state.speaking = 0;
  setReplayText("PLAY_BRIEFING");
}

void startSpeech() {
  if (mb_state.speechStarted) return;
  // Set before the search, so a mission without speech files is not searched again on later
  // visits.
  mb_state.speechStarted = 1;
  mb_FindSpeech();
  if (mb_state.found == 0) return;
  mb_state.speaking = 1;
  mb_state.sound = 0;
  mb_state.remaining = mb_state.found;
  mb_state.next = 0;
  const int level = musicLevel();
  mb_state.fadeFrames = 60;
  mb_state.fadeLevel = level;
  mb_state.fadeTarget = 70;
  // Integer division, and zero when the level is already 70 or lower. From 255 the step is -185 /
  // 60 = -3, so sixty frames bring the music to 75.
  mb_state.fadeStep = (70 - level < 0 ? 70 - level : 0) / 60;
  setReplayText("STOP_BRIEFING");
}

// Starts at most one sample per call and waits while one is playing. A sample that fails to load
// leaves sound at 0, so the next call moves on.
void stepSpeech() {
  if (!mb_state.speaking) return;
  const bool playing = mb_state.sound && snd_IsPlaying(SoundHandle(mb_state.sound));
  if (mb_state.remaining == 0) {
    // The last sample may still be sounding when nothing remains; cleaning up earlier would cut it
    // off.
    if (!playing) stopSpeech();
    return;
  }
  if (playing) return;
  if (mb_state.sample) snd_FreeSample(mb_state.sample);
  mb_state.sample = nullptr;
  mb_state.sound = 0;
  mb_state.remaining--;
  const int slot = mb_state.next++;
  if (slot < 0 || slot >= MB_SPEECH_SLOTS || !mb_state.slots[slot][0]) return;  // an empty slot: no sound
  mb_state.sample = snd_LoadSample(mb_state.slots[slot]);
  if (mb_state.sample) mb_state.sound = uint32_t(snd_PlaySample(mb_state.sample, 0, 255, 65536));
}

// Moves each slider at most 10 pixels per update towards its target: from 0 to 25 it goes 10, 20,
// 25. Code that sets a slider directly must set the target too, or this pulls it back.
void moveSliders() {
  MnuButton* h = find("but_mb_mphsl");
  MnuButton* v = find("but_mb_mpvsl");
  auto step = [](MnuButton* s, int target) {
    if (!s) return;
    int d = target - s->p2;
    if (d > 10) d = 10;
    if (d < -10) d = -10;
    if (d) {
      s->p2 += d;
      s->changed = 1;
    }
  };
  step(h, mb_state.targetX);
  step(v, mb_state.targetY);
}

// Only records the choice. mb_Update acts on it once the menu has left, except for choice 3, which
// ends the screen at once.
int32_t leave(int32_t m, int32_t choice) {
  if (m == MNUMSG_CLICK) {
    mb_state.choice = choice;
    MNU_LEAVEMENU();
  }
  return 0;
}

// Moves slider and target together, so moveSliders finds no distance left to cover.
int32_t mapStep(int32_t m, const char* slider, int delta, int32_t* target) {
  MnuButton* s = find(slider);
  if (m != MNUMSG_CLICK || !s) return 0;
  s->p2 = clampTo(s->p2 + delta, s->p1);
  *target = s->p2;
  s->changed = 1;
  return 0;
}

bool inRect(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

const ScreenRecord kScreen = {"MissionBriefing", mb_Init, mb_Update, MNU_DRAWSCREEN, mb_Exit};

}  // namespace

const ScreenRecord* mb_Screen() { return &kScreen; }

void mb_Reset() {
  // The picture is freed first, because clearing the state would lose the pointer to its pixels.
  VBLIT_FREEIMAGE(&mb_state.map);
  std::memset(&mb_state, 0, sizeof mb_state);
  mb_state.defaults[0] = 5;
  mb_state.defaults[1] = 10;
  mb_state.defaults[2] = 21;
  mb_state.defaults[3] = 1;
}

void mb_SetMission(const char* name, int onDisk, const ScreenRecord* returnTo) {
  // Names longer than the field are cut, and null becomes an empty name. A null returnTo makes
  // mb_Update go back to the main menu.
  std::snprintf(mb_state.mission, sizeof mb_state.mission, "%s", name ? name : "");
  mb_state.onDisk = onDisk;
  mb_state.returnTo = returnTo;
}

void mb_ResetTextPosition() {
  mb_state.textLine = 0;
  if (MnuButton* s = MNU_FINDBUTTONS("but_mb_brvsl")) s->p2 = 0;
}

// Lets the next mb_Init start the speech again, for example after the mission has changed.
void mb_ClearSpeechStarted() { mb_state.speechStarted = 0; }

// Collects the archive entries named by the mission's first six characters and a two-digit number,
// ignoring case. A mission name shorter than six characters matches none.
void mb_FindSpeech() {
  std::memset(mb_state.slots, 0, sizeof mb_state.slots);
  mb_state.found = 0;
  PffArchive* a = pff_MainArchive();
  if (!a) return;
  const size_t n6 = strnlen(mb_state.mission, 6);
  for (uint32_t i = 0; i < a->count; ++i) {
    const char* e = a->entries[i].name;
    const char* dot = std::strchr(e, '.');
    // The dot must be at index 8 or later, which also makes reading the two digits at 6 and 7
    // valid below.
    if (!dot || strcasecmp(dot, ".WAV") != 0 || dot - e < 8) continue;
    if (n6 < 6 || strncasecmp(e, mb_state.mission, 6) != 0) continue;
    if (e[6] < '0' || e[6] > '9' || e[7] < '0' || e[7] > '9') continue;
    const int num = (e[6] - '0') * 10 + (e[7] - '0');
    // Numbers start at 1 and slots at 0: "ABCDEF03.WAV" goes to slots[2], while 00 and 20 are
    // dropped.
    if (num < 1 || num > MB_SPEECH_SLOTS) continue;
    std::snprintf(mb_state.slots[num - 1], sizeof mb_state.slots[0], "%s", e);
    mb_state.found++;
  }
}

void mb_LoadText() {
  MissionHeader h;
  const char* text;
  if (mb_state.onDisk)
    text = readHeader(&h) ? h.briefing : "";
  else
    text = MNU_GETTEXT(mnu_BriefTable(), "MBBRIEF", key6(mb_state.mission).c_str());
  // On disk the text lies in the local header, so it is copied out before the function returns.
  // Text beyond TEXT_BOX_MAX is cut.
  std::snprintf(g_text, sizeof g_text, "%s", text);
  MnuButton* b = find("but_mb_mbrct");
  MNU_SETBUTTONTEXT(b, g_text);
  if (MnuButton* s = find("but_mb_brvsl")) {
    // The width less 10 must match what mb_TextBrief draws with, or the count and the wrapped
    // lines would disagree.
    const int lines = b && b->font ? text_CountLines(b->x2 - b->x - 10, g_text, b->font->font) : 0;
    s->p1 = lines - kTextLinesShown > 0 ? lines - kTextLinesShown : 0;
    // Restores the line read last, limited to the new range in case this text is shorter.
    s->p2 = clampTo(mb_state.textLine, s->p1);
    mb_state.textLine = s->p2;
    s->changed = 1;
  }
  mb_LoadMap();
}

// Clears picture, points and sliders before reading anything, so every early return leaves an
// empty map and not the previous mission's.
void mb_LoadMap() {
  MnuButton* b = find("but_mb_mpimg");
  MnuButton* h = find("but_mb_mphsl");
  MnuButton* v = find("but_mb_mpvsl");
  VBLIT_FREEIMAGE(&mb_state.map);
  mb_state.pointCount = 0;
  mb_state.specialX = mb_state.specialY = 0;
  if (b) b->image = nullptr;
  for (MnuButton* s : {h, v})
    if (s) s->p1 = s->p2 = 0, s->changed = 1;
  mb_state.targetX = mb_state.targetY = 0;
  // The mission's own file: its first six characters + ".BMS" would give
  // other names no map, or another mission's.
  MissionHeader hdr;
  if (!readHeader(&hdr)) return;
  MissionPreviewPoint pts[MB_POINTS];
  int32_t sx = 0, sy = 0;
  int n = 0;
  if (mb_state.onDisk) {
    char path[1024];
    if (plat_ResolvePath(mb_state.mission, path, sizeof path)) {
      // The call hands back the previous setting, which is restored right after the read so that
      // other file access is not affected.
      const int disk = file_SetDiskFirst(1);
      n = mission_ReadPreviewPoints(mb_state.mission, pts, MB_POINTS, &sx, &sy);
      file_SetDiskFirst(disk);
    }
  } else {
    const int disk = file_SetDiskFirst(0);
    n = mission_ReadPreviewPoints(mb_state.mission, pts, MB_POINTS, &sx, &sy);
    file_SetDiskFirst(disk);
  }
  for (int i = 0; i < n && i < MB_POINTS; ++i) mb_state.points[i] = {pts[i].icon, pts[i].x, pts[i].y, pts[i].team};
  // The count is capped to the array, as the loop above copies no more than that.
  mb_state.pointCount = n < MB_POINTS ? n : MB_POINTS;
  mb_state.specialX = sx;
  mb_state.specialY = sy;
  // The picture name is mission data; a separator or ".." in it could lead to another directory.
  if (!hdr.mapPicture[0] || std::strchr(hdr.mapPicture, '/') || std::strchr(hdr.mapPicture, '\\') ||
      std::strstr(hdr.mapPicture, ".."))
    return;  // a plain file name only
  char pic[32];
  std::snprintf(pic, sizeof pic, "%s.JPG", hdr.mapPicture);
  // A missing or unreadable picture is an accepted case, so error boxes are off during the attempt
  // and then put back.
  const int boxes = file_SetErrorBoxes(0);
  const int ok = file_Exists(pic) && VBLIT_LOADJPG("{VMS}BriefMap", pic, &mb_state.map);
  file_SetErrorBoxes(boxes);
  if (!ok) return;
  if (!VBLIT_TILEIMAGE(&mb_state.map, 4, 3)) {
    VBLIT_FREEIMAGE(&mb_state.map);
    return;
  }
  std::memset(&g_mapImage, 0, sizeof g_mapImage);
  std::snprintf(g_mapImage.name, sizeof g_mapImage.name, "BriefMap");
  g_mapImage.picture = mb_state.map;
  g_mapImage.frames = 1;
  if (b) {
    b->image = &g_mapImage;
    b->changed = 1;
    // The range is the part of the picture that does not fit the view: 1024 pixels in a view of
    // 300 give 724, and a smaller picture gives 0.
    if (h) h->p1 = mb_state.map.width - (b->x2 - b->x) > 0 ? mb_state.map.width - (b->x2 - b->x) : 0;
    if (v) v->p1 = mb_state.map.height - (b->y2 - b->y) > 0 ? mb_state.map.height - (b->y2 - b->y) : 0;
  }
  // Must follow the slider ranges, since centring clamps to them.
  mb_CenterMap(sx, sy, 0);
}

// Puts the map point in the middle of the view, as far as the edges allow. With a view 301 wide, x
// = 500 gives 500 - 150 = 350. A smooth move sets just the targets and leaves the sliders to
// moveSliders.
void mb_CenterMap(int x, int y, int smooth) {
  MnuButton* b = find("but_mb_mpimg");
  MnuButton* h = find("but_mb_mphsl");
  MnuButton* v = find("but_mb_mpvsl");
  if (!b) return;
  const int w = b->x2 - b->x, hh = b->y2 - b->y;
  mb_state.targetX = clampTo(x - (w - 1) / 2, h ? h->p1 : 0);
  mb_state.targetY = clampTo(y - (hh - 1) / 2, v ? v->p1 : 0);
  if (!smooth) {
    if (h) h->p2 = mb_state.targetX, h->changed = 1;
    if (v) v->p2 = mb_state.targetY, v->changed = 1;
  }
}

void mb_FillSession() {
  // The operative's name, body, gear and chat texts first.
  settings_ToSession();
  // These fields are written after the settings, so the single-player values win.
  GameSession& s = g_session;
  s.multiplayer = 0;
  s.serverHere = 1;
  s.localPlayer = 1;
  s.gameType = 0;
  std::snprintf(s.missionFile, sizeof s.missionFile, "%s", mb_state.mission);
  s.missionOnDisk = mb_state.onDisk;
  if (const uint8_t* p = cs_CurrentProfile())
    for (int i = 0; i < SESSION_LOADOUT; ++i) s.loadout[i] = cs_Get(p, CS_OFS_GEAR + 4 * i);
}

void mb_Init() {
  mb_state.choice = 0;
  mb_state.fadeFrames = 0;
  mb_state.sample = nullptr;
  mb_state.defaults[0] = 5;
  mb_state.defaults[1] = 10;
  mb_state.defaults[2] = 21;
  mb_state.defaults[3] = 1;
  MissionHeader h;
  uint8_t* p = cs_CurrentProfileMutable();
  if (readHeader(&h))
    for (int i = 0; i < MISSION_GEAR; ++i) {
      // Zero means the header sets nothing for this entry, so the default and the profile's gear
      // stay.
      const int g = h.defaultGear[i];
      // Only a gear index the gear table holds enters the profile.
      if (g == 0 || g >= CS_GEAR_CHOICES) continue;
      mb_state.defaults[i] = g;
      if (p) cs_Set(p, CS_OFS_GEAR + 4 * i, g);
    }
  MNU_SETMENU(MNU_FINDMENUS("MissionBriefing"));
  MNU_PLAYSOUND(mnu_rt.sndTran, 0);
  setReplayText(mb_state.speaking ? "STOP_BRIEFING" : "PLAY_BRIEFING");
  mb_LoadText();
  // Does nothing if the speech was already started for this mission, so coming back from another
  // screen stays silent.
  startSpeech();
}

int32_t mb_Update() {
  moveSliders();
  if (MNU_UPDATE() == MNU_LEFT) {
    switch (mb_state.choice) {
      case 1: state_SetNext(mb_state.returnTo ? mb_state.returnTo : mm_Screen()); break;
      case 2:
        // The session must be filled before the screen that follows takes over.
        mb_FillSession();
        state_SetNext(pre_MenuScreen());
        break;
      case 4:
        cg_SetReturnTo(mb_Screen());
        state_SetNext(cg_Screen());
        break;
      case 5: state_SetNext(tg_Screen()); break;
      default: break;
    }
  }
  // Tested after the switch, so quitting overrides a screen chosen in the same update.
  if (sys_config.quit || sys_QuitSeen(nullptr) || mb_state.choice == 3) {
    state_SetNext(nullptr);
    return 1;
  }
  // Speech waits for the fade: startSpeech sets 60 frames, and stepSpeech first runs once they are
  // used up.
  if (mb_state.fadeFrames > 0) {
    mb_state.fadeFrames--;
    mb_state.fadeLevel += mb_state.fadeStep;
    if (mb_state.fadeLevel < mb_state.fadeTarget) mb_state.fadeLevel = mb_state.fadeTarget;
    sbf_SetVolume(mb_state.fadeLevel);
  } else {
    stepSpeech();
  }
  return state_GetNext() != nullptr;
}

void mb_Exit() {
  // The button lets go of the picture before its pixels are freed.
  if (MnuButton* b = find("but_mb_mpimg")) b->image = nullptr;
  VBLIT_FREEIMAGE(&mb_state.map);
  stopSpeech();
  sbf_SetVolume(musicLevel());
}

int32_t mb_Back(MnuButton*, int32_t m) { return leave(m, 1); }
int32_t mb_StartMission(MnuButton*, int32_t m) { return leave(m, 2); }
int32_t mb_ExitGame(MnuButton*, int32_t m) { return leave(m, 3); }
int32_t mb_ChangeGear(MnuButton*, int32_t m) { return leave(m, 4); }
int32_t mb_TeamGear(MnuButton*, int32_t m) { return leave(m, 5); }

int32_t mb_BriefUp(MnuButton*, int32_t m) {
  MnuButton* s = find("but_mb_brvsl");
  if (m != MNUMSG_CLICK || !s) return 0;
  s->p2 = clampTo(s->p2 - 1, s->p1);
  // The line is also kept in mb_state, from which mb_LoadText restores it on the next visit.
  mb_state.textLine = s->p2;
  s->changed = 1;
  return 0;
}

int32_t mb_BriefDown(MnuButton*, int32_t m) {
  MnuButton* s = find("but_mb_brvsl");
  if (m != MNUMSG_CLICK || !s) return 0;
  s->p2 = clampTo(s->p2 + 1, s->p1);
  mb_state.textLine = s->p2;
  s->changed = 1;
  return 0;
}

int32_t mb_MapUp(MnuButton*, int32_t m) { return mapStep(m, "but_mb_mpvsl", -10, &mb_state.targetY); }
int32_t mb_MapDown(MnuButton*, int32_t m) { return mapStep(m, "but_mb_mpvsl", 10, &mb_state.targetY); }
int32_t mb_MapLeft(MnuButton*, int32_t m) { return mapStep(m, "but_mb_mphsl", -10, &mb_state.targetX); }
int32_t mb_MapRight(MnuButton*, int32_t m) { return mapStep(m, "but_mb_mphsl", 10, &mb_state.targetX); }

int32_t mb_MapHSlide(MnuButton* b, int32_t m) {
  // The target follows the dragged slider, otherwise moveSliders would draw it back.
  if (m == MNUMSG_SLIDER) mb_state.targetX = b->p2;
  return 0;
}
int32_t mb_MapVSlide(MnuButton* b, int32_t m) {
  if (m == MNUMSG_SLIDER) mb_state.targetY = b->p2;
  return 0;
}

int32_t mb_MapCenter(MnuButton*, int32_t m) {
  if (m == MNUMSG_CLICK) mb_CenterMap(mb_state.specialX, mb_state.specialY, 1);
  return 0;
}

int32_t mb_Replay(MnuButton*, int32_t m) {
  if (m != MNUMSG_CLICK) return 0;
  if (mb_state.speaking) {
    stopSpeech();
  } else {
    // startSpeech returns at once while this flag is set.
    mb_state.speechStarted = 0;
    stopSpeech();
    startSpeech();
  }
  return 0;
}

int32_t mb_TextBrief(MnuButton* b, int32_t m) {
  if (m == MNUMSG_DRAW || m == 11 || m == MNUMSG_DRAWLEAVING) {
    const MnuButton* s = find("but_mb_brvsl");
    fe_DrawBrief(b, 5, 5, -10, -5, s ? s->p2 : 0);
  }
  return 0;
}

int32_t mb_Map(MnuButton* b, int32_t m) {
  const MnuButton* h = find("but_mb_mphsl");
  const MnuButton* v = find("but_mb_mpvsl");
  const int sx = h ? h->p2 : 0, sy = v ? v->p2 : 0;
  const int ax = b->ap ? b->ap->curX : 0, ay = b->ap ? b->ap->curY : 0;
  const int x = ax + b->x, y = ay + b->y, x2 = ax + b->x2, y2 = ay + b->y2;
  if (m == MNUMSG_PRESS) {
    const int mx = input_mouse.reportedX, my = input_mouse.reportedY;
    // Turns the mouse position into a map position: with the view at x = 100 scrolled by 200, a
    // press at 150 centres on 250.
    mb_CenterMap(mx - x + sx, my - y + sy, 1);
    return 0;
  }
  if ((m != MNUMSG_DRAW && m != 11 && m != MNUMSG_DRAWLEAVING) || !mb_state.map.pixels) return 0;
  VBLIT_DRAWRECT(x, y, x2, y2, b->state == MNU_DISABLED ? 0x00844030u : 0x00CA4409u);
  VBLIT_BLITREGION(x + 1, y + 1, sx, sy, x2 - x - 1, y2 - y - 1, &mb_state.map);
  // Map to screen, the reverse of the press above; both must use the same scroll values.
  auto px = [&](int i) { return x + mb_state.points[i].x - sx; };
  auto py = [&](int i) { return y + mb_state.points[i].y - sy; };
  // The route: points of kinds 1 to 3 in order.
  int last = -1;
  for (int i = 0; i < mb_state.pointCount; ++i) {
    const int k = mb_state.points[i].kind;
    if (k < 1 || k > 3) continue;
    // Points of other kinds are skipped without breaking the route, and the line is clipped to the
    // view.
    if (last >= 0) MNU_DRAWLINE(px(last), py(last), px(i), py(i), x, y, x2, y2, kRouteColour);
    last = i;
  }
  // Objects; a kind outside 1..8 has no frame.
  static const int kTeamIcon[4] = {1, 2, 0, 3};  // sides green, blue, red, yellow → icons red, green, blue, yellow
  for (int i = 0; i < mb_state.pointCount; ++i) {
    const MbPoint& p = mb_state.points[i];
    // Route points are drawn later. The side test guards the index into the four-entry icon table.
    if ((p.kind >= 1 && p.kind <= 3) || p.kind < 1 || p.kind > 8 || p.side < 0 || p.side > 3) continue;
    const BMImage& icon = mnu_rt.teamIcons[kTeamIcon[p.side]];
    // The blit gets no clip rectangle, so icons whose centre is near the border are left out.
    if (!icon.pixels || !inRect(px(i), py(i), x + 8, y + 8, x2 - 8, y2 - 8)) continue;
    // The strip holds eight frames side by side, so width / 16 is half a frame: a 128 x 16 strip
    // is shifted by 8 and 8.
    VBLIT_BLITIMAGEFRAME(px(i) - icon.width / 16, py(i) - icon.height / 2, 8, p.kind - 1, &icon);
  }
  const MnuFont* f = MNU_FINDFONT("LCD10S");
  int number = 0;
  for (int i = 0; i < mb_state.pointCount; ++i) {
    const MbPoint& p = mb_state.points[i];
    if (p.kind < 1 || p.kind > 3) continue;
    // Counted before the visibility test, so a point keeps its number when others are scrolled out
    // of view.
    ++number;
    if (f && f->font && inRect(px(i), py(i), x + 16, y + 4, x2 - 16, y2 - 4)) {
      char t[16];
      std::snprintf(t, sizeof t, "%d", number);
      FONT_BLITTEXT(f->font, t, px(i) + 4, py(i) - 5, f->normal ? f->normal->colour : 0x00FFFFFFu);
    }
    const BMImage& icon = mnu_rt.teamIcons[3];
    if (icon.pixels && inRect(px(i), py(i), x + 4, y + 4, x2 - 4, y2 - 4))
      VBLIT_BLITIMAGEFRAME(px(i) - icon.width / 16, py(i) - icon.height / 2, 8, p.kind - 1, &icon);
  }
  MNU_ADDDIRTYRECT(x, y, x2 + 1, y2 + 1);
  return 0;
}
