// The mission briefing "MissionBriefing": the briefing text, the map with
// the route and the mission's objects, and the spoken briefing.
#pragma once
#include <cstdint>

#include "gfx2d/vblit.h"

struct ScreenRecord;
struct MnuButton;
struct SampHeader;

constexpr int MB_SPEECH_SLOTS = 19;
constexpr int MB_POINTS = 50;

struct MbPoint {
  int32_t kind, x, y, side;
};

struct MbState {
  char mission[32];
  int32_t onDisk;
  const ScreenRecord* returnTo;
  int32_t speechStarted;
  int32_t defaults[4];  // sidearm, primary, secondary, accessory
  int32_t choice;
  // speech
  char slots[MB_SPEECH_SLOTS][20];
  int32_t found, remaining, next;
  SampHeader* sample;
  uint32_t sound;
  int32_t speaking;
  int32_t fadeFrames, fadeLevel, fadeTarget, fadeStep;
  // map
  BMImage map;
  MbPoint points[MB_POINTS];
  int32_t pointCount;
  int32_t specialX, specialY;
  int32_t targetX, targetY;
  int32_t textLine;
};
extern MbState mb_state;

const ScreenRecord* mb_Screen();
void mb_Reset();
// What the calling screen hands over.
void mb_SetMission(const char* name, int onDisk, const ScreenRecord* returnTo);
void mb_ResetTextPosition();
void mb_ClearSpeechStarted();
void mb_Init();
int32_t mb_Update();
void mb_Exit();
// Loads the map picture, points and sliders of the current mission.
void mb_LoadMap();
void mb_LoadText();
void mb_FindSpeech();
void mb_CenterMap(int x, int y, int smooth);
// Fills the session for a single-player start of the briefing's mission.
void mb_FillSession();

int32_t mb_Back(MnuButton* b, int32_t m);
int32_t mb_StartMission(MnuButton* b, int32_t m);
int32_t mb_ExitGame(MnuButton* b, int32_t m);
int32_t mb_ChangeGear(MnuButton* b, int32_t m);
int32_t mb_TeamGear(MnuButton* b, int32_t m);
int32_t mb_BriefUp(MnuButton* b, int32_t m);
int32_t mb_BriefDown(MnuButton* b, int32_t m);
int32_t mb_MapUp(MnuButton* b, int32_t m);
int32_t mb_MapDown(MnuButton* b, int32_t m);
int32_t mb_MapLeft(MnuButton* b, int32_t m);
int32_t mb_MapRight(MnuButton* b, int32_t m);
int32_t mb_MapHSlide(MnuButton* b, int32_t m);
int32_t mb_MapVSlide(MnuButton* b, int32_t m);
int32_t mb_MapCenter(MnuButton* b, int32_t m);
int32_t mb_Replay(MnuButton* b, int32_t m);
int32_t mb_TextBrief(MnuButton* b, int32_t m);
int32_t mb_Map(MnuButton* b, int32_t m);
