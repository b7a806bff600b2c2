// The gear screens: "ChangeGear" (the five items the operative carries) and
// "TeamGear" (a menu only).
#pragma once
#include <cstdint>

struct ScreenRecord;
struct MnuButton;

struct CgDisplay {
  const char* image;  // NULL: no picture
  int32_t magazine;   // 0: none
  int32_t range;      // 0: none
};
// The display row of a gear index (an empty row outside the table).
CgDisplay cg_Display(int32_t index);

const ScreenRecord* cg_Screen();
const ScreenRecord* tg_Screen();
void cg_SetReturnTo(const ScreenRecord* screen);
void cg_Reset();
void cg_Init();
int32_t cg_Update();
void cg_Refresh();
void tg_Init();
int32_t tg_Update();
// The next index from index in that direction whose category fits the slot
// (0 sidearm, 1 primary, 2 secondary, 3 accessory); index itself after one
// full turn without a fit.
int32_t cg_StepGear(int32_t index, int slot, int direction);

int32_t cg_PWLeft(MnuButton* b, int32_t m);
int32_t cg_PWRight(MnuButton* b, int32_t m);
int32_t cg_SWLeft(MnuButton* b, int32_t m);
int32_t cg_SWRight(MnuButton* b, int32_t m);
int32_t cg_SALeft(MnuButton* b, int32_t m);
int32_t cg_SARight(MnuButton* b, int32_t m);
int32_t cg_AGLeft(MnuButton* b, int32_t m);
int32_t cg_AGRight(MnuButton* b, int32_t m);
int32_t cg_GNLeft(MnuButton* b, int32_t m);
int32_t cg_GNRight(MnuButton* b, int32_t m);
int32_t cg_DefaultGear(MnuButton* b, int32_t m);
int32_t cg_TeamGear(MnuButton* b, int32_t m);
int32_t cg_MissionBrief(MnuButton* b, int32_t m);
int32_t cg_Back(MnuButton* b, int32_t m);
int32_t cg_StartMission(MnuButton* b, int32_t m);
int32_t cg_ExitGame(MnuButton* b, int32_t m);
int32_t tg_ChangeGear(MnuButton* b, int32_t m);
int32_t tg_MissionBrief(MnuButton* b, int32_t m);
int32_t tg_Back(MnuButton* b, int32_t m);
int32_t tg_ExitGame(MnuButton* b, int32_t m);
