// The main menu: the hub screen "MainMenu" and the owner draws many menus use.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct MnuButton;

const ScreenRecord* mm_Screen();
// Back to the start-up state (first entry pending). For tests.
void mm_Reset();
// The choice the last click recorded (1 ChooseSoldier ... 9 quit).
int32_t mm_Choice();
// Updater starts tried (and ended) since the reset.
int32_t mm_UpdatesRun();

int32_t mm_Border(MnuButton* b, int32_t message);
int32_t mm_Rect(MnuButton* b, int32_t message);
int32_t mm_ShadeRect(MnuButton* b, int32_t message);
int32_t mm_BlackRect(MnuButton* b, int32_t message);
int32_t mm_Title(MnuButton* b, int32_t message);
int32_t mm_QuickMission(MnuButton* b, int32_t message);
int32_t mm_Campaign(MnuButton* b, int32_t message);
int32_t mm_Halvnet(MnuButton* b, int32_t message);
int32_t mm_Multiplayer(MnuButton* b, int32_t message);
int32_t mm_Options(MnuButton* b, int32_t message);
int32_t mm_NewSoldier(MnuButton* b, int32_t message);
int32_t mm_Credits(MnuButton* b, int32_t message);
int32_t mm_Update(MnuButton* b, int32_t message);
int32_t mm_Quit(MnuButton* b, int32_t message);
