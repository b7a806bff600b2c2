// The quick-mission screen "QuickMission": the single-player missions on
// disk and the "K06" missions of the archive, with a map picture and a brief.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct MnuButton;

constexpr int QM_MAX = 128;
constexpr int QM_ROWS = 8;
// Game types other than co-operative: a mission allowing one is not listed.
constexpr uint32_t QM_NETWORK_TYPES = 0xFE800000u;

struct QmEntry {
  char file[64];
  int32_t onDisk;
};
struct QmState {
  QmEntry list[QM_MAX];
  int32_t count;
  int32_t selected;  // -1 none
  int32_t firstRow;
  int32_t visited;
  int32_t choice;
};
extern QmState qm_state;

const ScreenRecord* qm_Screen();
void qm_Reset();
void qm_BuildList();
void qm_Init();
int32_t qm_Update();
void qm_Exit();

int32_t qm_Back(MnuButton* b, int32_t message);
int32_t qm_MissionBriefing(MnuButton* b, int32_t message);
int32_t qm_ExitGame(MnuButton* b, int32_t message);
int32_t qm_SelMis(MnuButton* b, int32_t message);
int32_t qm_ScrollUp(MnuButton* b, int32_t message);
int32_t qm_ScrollDown(MnuButton* b, int32_t message);
int32_t qm_Slide(MnuButton* b, int32_t message);
int32_t qm_Brief(MnuButton* b, int32_t message);
