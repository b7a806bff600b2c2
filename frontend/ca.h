// The campaign screen "Campaign": two campaigns of regions and missions
// unlocked in a fixed order by the operative's progress.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct MnuButton;

constexpr int CA_REGIONS = 5;
constexpr int CA_MISSIONS = 28;

struct CaRegion {
  const char* image;
  const char* button;   // its button's image
  const char* buttonB;  // ... when every mission of the region is completed
  int32_t campaign;
  const char* name;     // the button
  int32_t available, missions, completed;
};
struct CaMission {
  const char* file;
  int32_t campaign, region;
  const char* button;
  int32_t available;
};
extern CaRegion ca_regions[CA_REGIONS];
extern CaMission ca_missions[CA_MISSIONS];

struct CaState {
  int32_t choice;
  int32_t selected;       // mission entry, -1 none
  int32_t region[3];      // selected region by campaign number 1, 2 (-1 none)
  int32_t blinking[3];    // blinking region by campaign (-1 none)
  int32_t countdown;
};
extern CaState ca_state;

const ScreenRecord* ca_Screen();
void ca_Reset();
void ca_BuildState();
void ca_Refresh();
void ca_Init();
int32_t ca_Update();

int32_t ca_Back(MnuButton* b, int32_t m);
int32_t ca_MissionBriefing(MnuButton* b, int32_t m);
int32_t ca_ExitGame(MnuButton* b, int32_t m);
int32_t ca_ChooseCampaign(MnuButton* b, int32_t m);
int32_t ca_ChooseRegion(MnuButton* b, int32_t m);
int32_t ca_ChooseMission(MnuButton* b, int32_t m);
int32_t ca_CampaignBrief(MnuButton* b, int32_t m);
int32_t ca_DrawRegion(MnuButton* b, int32_t m);
